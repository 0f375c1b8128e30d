#pragma once
// How the workspace's tool dialogs are shown: modally when a person can be
// asked, rejected at once in a batch run, or through the runner a test puts
// in; and the window they belong to.

#include <QDialog>
#include <functional>

class QWidget;

// Shows a prepared tool dialog and returns its QDialog result code. Without a
// runner the dialog runs modally when a person can be asked; otherwise it is
// rejected at once. Tests put a runner in; an empty function restores the
// default.
// The window the workspace's tool windows belong to: the main window once it
// exists (so they stay with it and never keep the program running alone).
// The start-up names it when it has created the main window.
QWidget* ToolWindowParent();
void SetToolWindowParent(QWidget* window);

using ToolDialogRunner = std::function<int(QDialog& dialog)>;
void SetToolDialogRunner(ToolDialogRunner runner);
int RunToolDialog(QDialog& dialog);

// Result codes of the dialogs beyond Accepted/Rejected.
enum ToolDialogResult { ToolResultAbort = 0, ToolResultOk = 1, ToolResultYes = 2 };
