#pragma once
// Where the values of the settings came from: a folder a value names leads
// the program only as far as every user who could have written the file
// that gave the value could go.

#include "platform/FileHandle.h"

#include <QString>
#include <optional>

namespace settings {

// Where a value came from: the file it was read from and the users who
// could have written that file. A folder a value names leads the program
// only as far as every one of them could go: a file of a shared folder that
// another user may write names no folder for the running user's outputs
// where that user could not write himself.
struct Origin {
    QString file;
    filehandle::Writers writers;
};
// The file the settings were read from (the main settings file), for every
// value; a value another file gave (setOrigin with a name) keeps its own
// until the settings are read anew.
void setOrigin(const Origin& origin);
// The file that gave the value of `control` (a script line that set it).
void setOrigin(const QString& control, const Origin& origin);
// Forgets every origin: the values are the running user's own.
void clearOrigins();
// Where the value of `control` came from; none where no file gave it.
std::optional<Origin> origin(const QString& control);
// Why nothing is written into `folder`, which the value of `control` names
// (the name gate's judgement for a folder, see namegate::refusal): a user
// who could have written the file that gave the value could not write
// into that folder himself (a folder not there yet: the nearest one above
// it that is, where it would be made). German words that name the folder,
// the setting, the file and that user; empty where every one of them
// could, and where only the running user could have written the file. A
// path with a link on the way that the rule for links refuses is left to
// that rule (see othersLinkOnTheWay).
QString folderRefusal(const QString& control, const QString& folder);

// Why the program `program` the value of `control` names is not started
// (the name gate's judgement for a program, see namegate::refusal): the
// file that gave the value (`from`; without it, the one origin() knows)
// could have been written by another user than the running one, root and
// the owner of the data folder, or the program itself could have been
// written or replaced by one. German words that name the program, the
// setting, the file and that user; empty where the program may start.
QString programRefusal(const QString& control, const QString& program);
QString programRefusal(const QString& control, const QString& program, const Origin& from);

// Whether a link of another user than the running one, and than the owner
// of the folder it stands in, stands on the way to `path` (a part of it
// that is there): the rule for links refuses to follow it and the reader
// or writer names that link itself. A link of the folder's owner is
// followed where he could go himself; a path through it is judged like
// any other.
bool othersLinkOnTheWay(const QString& path);

} // namespace settings
