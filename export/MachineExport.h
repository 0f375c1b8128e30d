#pragma once
// The machine export: one command sends the optimised order to a saw, a CNC
// machine, a laser or another outside program. It asks for the target file
// (or builds the name itself in automatic mode), runs the writer of the
// chosen file type, marks the order as exported and, when the settings say
// so, books the stock.

#include <QString>
#include <QStringList>

// One entry of the file dialog "Maschinendaten exportieren" (numbered from 1).
struct MachineExportEntry {
    QString description;
    QString pattern;
};
const QList<MachineExportEntry>& MachineExportEntries();
// "Schelling-Säge|*.SCH|SYKAPLAN|*.UGS|..." for the file dialog.
QString MachineExportFilter();
// The extension of entry n's pattern (".PTX" for "*.PTX", ".XLS" for
// "_Opcut_Boma.XLS", ".*" for "*.*"); empty for an entry that does not exist.
QString MachineExportExtension(int entry);

// The folder the writers that write into the working folder (laser, scm,
// Schelling) take: the chosen file's folder, in automatic mode the workshop
// folder. Set by every export.
QString& MachineExportWorkingFolder();

// The target file of automatic mode: the dialog's file name with the entry's
// extension (unless ".*"), a name without folder taken in the workshop folder
// (Werkstattpfad, else the dialog's initial folder; the current folder when
// that cannot be entered). Sets MachineExportWorkingFolder(). Empty, with
// `refused` saying why, where the file that gave the folder's setting may
// not lead the export there (see settings::folderRefusal).
QString AutoExportFileName(QString* refused = nullptr);
