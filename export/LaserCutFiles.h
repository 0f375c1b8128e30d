#pragma once
// Laser cut files: one small text file per physical board with the board's
// material and size and every piece with its position and size, written into
// the machine export's working folder.

#include "export/BoardDataList.h"

#include <QString>
#include <QStringList>

// The name without extension of the k-th (from 1) identical board of an
// entry: the stock number + (k - 1), or "R" + remnant identifier + (k - 1).
QString LaserFileBaseName(const TPlattenDaten& board, int k);
// The lines of one board's file (without line ends); `name` is the file's
// name without extension.
QStringList LaserCutLines(const TPlattenDaten& board, const QString& name);

// Writes the files of the current order into MachineExportWorkingFolder();
// the file name chosen in the dialog is not used. False when a file could
// not be written (reported; files written before stay) or nothing was
// optimised.
bool ExportLaserCut(const QString& fileName);
