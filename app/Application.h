#pragma once

// Runs the program: start-up, the message loop (or the batch run) and shutdown.
int QuorixMain(int argc, char** argv);

// True when a display is there to show windows on.
bool DisplayAvailable();
