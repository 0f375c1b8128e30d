#pragma once
// Folder and file settings may hold macros that are resolved each time the
// setting is used:
//   "$IMPORT"   (the whole text) the folder of the file last chosen in the
//               import dialog (import_dialog(), workspace/SettingsFiles.h)
//   "$OPENDIR"  (the whole text) the folder of the current order file
//   "$USER"     anywhere in the text: the user folder name (UserDirectory);
//               when that folder does not exist the token is dropped together
//               with one separator next to it
// Every folder or file setting passes through ResolvePathMacros before use.

#include <QString>

// The folder or file name to use for a path setting. An empty path gives the
// home folder. A macro "$IMPORT" or "$OPENDIR" that has no folder yet gives
// the home folder too, after a notice (a line of the batch log in a batch),
// so output never lands in whatever the current folder happens to be. A
// relative path makes the home folder the current folder, so that it is taken
// from there.
QString ResolvePathMacros(const QString& path);

// The folder part of a file name including its last separator ("\" or "/");
// "" when the name has no folder.
QString FolderOfFile(const QString& fileName);
