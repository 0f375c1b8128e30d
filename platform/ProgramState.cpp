/*
 * Holds the one program state, resolves the main settings file against the home folder, and
 * decides whether anyone can answer a dialog.
 */
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>

ProgramState& Program()
{
    static ProgramState state;
    return state;
}

QString MainIniFilePath()
{
    const ProgramState& p = Program();
    if (p.MainIniPath.isEmpty() || !QFileInfo(p.MainIniPath).isRelative() || p.HomeDirectory.isEmpty())
        return p.MainIniPath;
    return QDir(p.HomeDirectory).filePath(p.MainIniPath);
}

bool Unattended()
{
    return Program().BatchRunning || !platform::dialogs().interactive();
}
