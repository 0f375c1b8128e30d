#pragma once
// The record of the plan files this program wrote into a folder.
//
// A print of the cutting plans with "EXPORT DXF" / "EXPORT JPG" writes the
// order's board files ("<order>-<n>.DXF", "<order>-<n>.JPG"), the window's
// export of all plans the numbered files of its name ("<name>-001.DXF").
// The next print or export of the same order or name replaces them as a
// whole, and takes away those it does not write again. Only files this
// program wrote are taken away: each writer keeps a hidden record in the
// folder (".plandateien.<uid>", one for each user, written by him alone)
// of the files he wrote there, each with what it was when written (its
// inode, size and time of change). A file of the same kind of name that no
// record names - a customer's drawing "Kueche-2024.DXF", a photo
// "Kueche-07.JPG" - or one changed or replaced since it was written is
// never taken away.
//
// A record found in a folder may have been written by any user its rights
// let write it: a file it names is taken away only where every one of them
// could have taken it away himself (see filehandle::writersMayReplace),
// and only where the running user may (a folder he may write into, no
// sticky bit that keeps another user's file from him) and the file is not
// write-protected (made read-only since: a write over it would be refused
// too); any other stays and is named.

#include "platform/AtomicFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The files one print or export of plans writes into one folder.
struct PlanFileGroup {
    QString folder;    // on disk, absolute
    QString base;      // the order's name (a print), the file's name without its extension (an export)
    QString extension; // ".DXF", ".JPG"
    bool print = true; // a print's board files "<base>-<n>", else an export's "<base>-<nnn>"
    bool operator==(const PlanFileGroup& o) const;
};

// The files of the group that an earlier print or export of it recorded
// and that are still the very files written: those the running user may
// take away (`retire`, each as it stands now, see atomicfile::FileSet's
// retire), and, in words for the user, those that stay (`staying`).
struct EarlierPlanFiles {
    QList<std::pair<QString, atomicfile::FileIdentity>> retire;
    QStringList staying;
};
EarlierPlanFiles RecordedPlanFiles(const PlanFileGroup& group);

// What one print or export wrote of a group: a group `renewed` (its
// earlier files retired) is recorded as these files alone; otherwise they
// are added to what is recorded of it.
struct PlanFilesWritten {
    PlanFileGroup group;
    bool renewed = false;
    QStringList files;
};
// Records the files, as they stand now, in the running user's record of
// each folder (entries that no longer stand as recorded go with it). Each
// record that could not be written, in words; empty when all were.
QStringList RecordPlanFiles(const QList<PlanFilesWritten>& written);

// The name of user `uid`'s record in a plan folder.
QString PlanFileRecordName(unsigned uid);
