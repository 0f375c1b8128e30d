#pragma once

class CommandLine;

// Runs the program: start-up, the message loop (or the batch run) and shutdown.
int QuorixMain(int argc, char** argv);

// The program's forms in their order (the start window, the main window,
// the settings dialog, the set-up dialog, the print dialogs) and the calls
// between the parts of the program filled in, as start-up needs them; then
// the main window's creation step. StartUp(line, *Form1) follows.
void CreateProgram(const CommandLine& line);
// Deletes what CreateProgram made (tests; the program ends with its windows).
void DestroyProgram();

// True when a display is there to show windows on.
bool DisplayAvailable();
