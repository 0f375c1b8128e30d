/*
 * Keeps the tool-window parent and an optional dialog runner in function-local statics, created on
 * first use.
 */
#include "workspace/ToolDialogRunner.h"

#include "platform/ProgramState.h"

#include <QPointer>
#include <QWidget>

namespace {

ToolDialogRunner& runnerSlot()
{
    static ToolDialogRunner runner;
    return runner;
}

QPointer<QWidget>& parentSlot()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* ToolWindowParent()
{
    return parentSlot();
}

void SetToolWindowParent(QWidget* window)
{
    parentSlot() = window;
}

void SetToolDialogRunner(ToolDialogRunner runner)
{
    runnerSlot() = std::move(runner);
}

// A runner that has been set always decides the result; otherwise Unattended() rejects at once,
// and only then does exec() run modally.
int RunToolDialog(QDialog& dialog)
{
    if (runnerSlot())
        return runnerSlot()(dialog);
    if (Unattended())
        return QDialog::Rejected;
    return dialog.exec();
}
