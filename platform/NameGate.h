#pragma once
// The one gate for names read from files. A value read from a file - a
// settings file (QUORIX.INI, USER.INI, the per-user Quorix.INI), a list or
// help file of the data folder ("Online-Hilfe.txt"), a label file, an
// import or assembly definition, a script, an order - that names a file, a
// folder, a database or a program is opened, written, renamed, removed,
// connected to or started only after refusal() has judged it by the file
// it came from:
//   - a file or folder leads the program only as far as every user who
//     could have written that file could go himself (filehandle::writersOf
//     says who they are, filehandle::userMay what each may do);
//   - a program or a server database is taken only from a file that no
//     one but the running user, root and (for a running user other than
//     root) the owner of the data folder could have written - and a
//     program only where no one else could have written it or put another
//     file at its name or at a folder on its way from the root either;
//   - a database file (SQLite) another user's file names is used only
//     where every writer of that file could himself read and write it and
//     the files kept beside it, and make those in its folder.
// A name the running user gave himself (typed into a window, on the
// command line, built into the program) passes as it is, except that a
// program is still judged by who could have written or replaced it.
// A refusal says no more than the file's writers could learn themselves:
// its words are the same whether something is there or not, and never say
// what stands there.

#include "platform/SettingsOrigin.h"

#include <QString>
#include <optional>
#include <vector>

namespace namegate {

using Origin = settings::Origin;

// What a name is used for.
enum class Use {
    Read,     // a file that is read
    Write,    // a file written in place or appended to (a log), made where it is missing
    Replace,  // a file written whole beside its name and renamed over it, renamed or removed
    Folder,   // a folder that files are made, written or removed in
    Program,  // a program that is started
    Database, // a database that is connected to
};

// A name, and the file that gave it. Its text is for words only: the name
// reaches the disk, a database or a program through refusal() (or pass()).
class Named {
public:
    Named() = default;
    // A name the running user gave himself.
    static Named own(const QString& value, const QString& key = {});
    // A name the file `origin.file` gave, as the value of `key` (empty: a
    // name the file gives without a key, as a script line does); the words
    // call that file `fileWords` + its name ("der Batch-Datei ").
    static Named from(const QString& value, const QString& key, const Origin& origin,
                      const QString& fileWords = {});
    // The value of the setting `control` (settings::text), with the file
    // that gave it (settings::origin).
    static Named setting(const QString& control);

    bool isEmpty() const { return value_.trimmed().isEmpty(); }
    // The name as the file wrote it: for words, and to be found on disk
    // before it is judged.
    const QString& text() const { return value_; }
    const QString& key() const { return key_; }
    const std::optional<Origin>& origin() const { return origin_; }
    const QString& fileWords() const { return fileWords_; }
    // The same name with another text (macros resolved, a folder joined).
    Named withText(const QString& value) const;

private:
    QString value_;
    QString key_;
    std::optional<Origin> origin_;
    QString fileWords_;
};

// The one gate: why `path` - the file, folder, program or database that
// `name` leads to, found on disk - is not used for `use`. For a database
// `path` is its file (SQLite), empty for a server. German words that name
// the path (a database: the setting only), the setting, the file that gave
// it and the user who makes it so; empty where it may be used.
QString refusal(const Named& name, const QString& path, Use use);

// The rule for a database file (Use::Database) judged through the folder
// it stands in, held open as `folder` (see databasefolder::reach), for the
// file `fileName` there: a file another user's file names is used only
// where every writer of that file could get to that very folder, make
// files in it, and read and write the file and the files SQLite keeps
// beside it. SQLite then opens what was judged. The words of refusal();
// empty where it may be used.
QString databaseRefusalAt(const Named& name, int folder, const QString& fileName);

// The users trusted with programs and server databases besides the
// running user and root: for a running user other than root, the owner of
// the data folder (Program().HomeDirectory), as his links in it are; for
// root no one - root takes a program or a server database only from a
// file no one but root could have written, and starts only a program no
// one but root could have written or put in its place.
std::vector<unsigned> trustedUsers();

} // namespace namegate
