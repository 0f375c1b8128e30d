#pragma once
// The program's settings files (QUORIX.INI, USER.INI, language files,
// optimisation profiles): sections in brackets, one "key=value" line per key.
//
//  - Files are Windows-1252; every byte of a line the program does not touch
//    is written back unchanged, and nothing is escaped.
//  - Section and key names are compared without regard to case (umlauts
//    included: "MinLänge" finds "minlänge"), and without surrounding blanks.
//  - Every change is written to the file at once. A key that exists keeps its
//    place and its spelling; a new key goes after the last line of its
//    section; a new section goes to the end of the file. Section order, hand-
//    kept keys, comments and blank lines stay as they are.
//  - Values are read trimmed; one pair of enclosing double or single quotes is
//    removed. A line break inside a written value is written as a blank, so a
//    value can never start another key or section.
//  - Reading follows changes that other programs or users made to the file
//    (the file is read again when its size or time changed). A change is
//    made under an exclusive lock on the file, so two programs that write the
//    same file at the same moment do not lose each other's keys. The changed
//    file is written beside the old one and renamed into place, so a full
//    disk or a kill during the write leaves the old file whole.
//  - A file name that does not exist with its exact letter case is looked up
//    in its folder without regard to case (a link is no other spelling).
//  - The file is read through filehandle::openToRead: a link another user
//    planted at its name is not read (the file reads as empty, ReadError()
//    says why), nor is it rewritten (a change is refused, LastError()).
//  - A file rewritten keeps its owner, group and mode: one the running user
//    could not keep so (another user's above all, see KeepHindrance) is
//    left as it is, and the change is refused (LastRefusal()).
// Write operations return false when the file cannot be written; LastError()
// then holds the German message.

#include "platform/FileHandle.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace platform {

class IniFile {
public:
    explicit IniFile(const QString& fileName);
    // How the file's bytes are read: Windows-1252 (the program's own files),
    // or as a file another program wrote (codepage::fromOutsideBytes: UTF-8,
    // UTF-16 and the DOS code page recognised), for files that are only read.
    enum class Text { Ansi, Outside };
    IniFile(const QString& fileName, Text text);

    // The path in use (after the case-insensitive lookup).
    QString FileName() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal digits, "$" or "0x" and hexadecimal digits; anything else: def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // "0" is no, any other number yes; a value that is not a number: def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // A number with the current decimal separator; empty or not a number: def.
    double ReadFloat(const QString& section, const QString& key, double def) const;

    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);   // "1" / "0"
    bool WriteFloat(const QString& section, const QString& key, double value);

    // Names of the sections, in file order.
    QStringList ReadSections() const;
    // Names of the keys of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of a section (values as read).
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);
    // Changes are already on disk; kept for callers that flush explicitly.
    bool UpdateFile() { return true; }

    // A save of many keys: between BeginUpdate and EndUpdate changes are made
    // in memory (reads see them) and EndUpdate writes the file once, under the
    // lock, applying the changes to the file as it is at that moment (so keys
    // another program wrote meanwhile are kept). Calls may nest; the outermost
    // EndUpdate writes. EndUpdate gives false when the file cannot be
    // written; LastError() then says why and the file is left as it was.
    void BeginUpdate();
    bool EndUpdate();
    // Inside an update: the keys whose values the update changes, as they
    // stand in memory now (a key the update removes with `removed`).
    struct Change {
        QString section;
        QString key;
        QString value;
        bool removed = false;
    };
    QList<Change> PendingChanges() const;
    // Ends an update without writing anything: the file stays as it is.
    void CancelUpdate();

    // Why the running user leaves the settings file `path` as it stands
    // rather than write it, in German (the file's name left to the caller's
    // words; a folder is named); empty where he may. A file is written anew
    // and renamed over the old one, so the new file is his: he writes only
    // a file he could keep as it is - one of his own, writable, in a folder
    // he may write, whose group he may give the new file - or makes a
    // missing one in a folder he may write. Root keeps every file's owner,
    // group and mode. Another user's file is never taken over, whatever its
    // rights: a settings file of the administrator's, group-writable or not,
    // stays his. A fault (a full disk, a link of another user at the name,
    // a missing folder) is no hindrance: the write meets and names it.
    static QString KeepHindrance(const QString& path);

    QString LastError() const { return lastError_; }
    // After a change that failed: the hindrance (see KeepHindrance) when the
    // change was not made because the running user may not write the file
    // as it stands, rather than by a fault; empty otherwise. LastError()
    // says the same, naming the file.
    QString LastRefusal() const { return lastRefusal_; }
    // Why the file that is there could not be read (it then reads as empty):
    // the German reason, e.g. that it is a link of another user; empty when
    // it was read or is not there.
    QString ReadError() const
    {
        refresh();
        return readError_;
    }
    // The users who could have written the file as it was read (nobody
    // else's where it is not there): a name it gives leads only as far as
    // each of them could go (see filehandle::openNamedToRead).
    filehandle::Writers Writers() const
    {
        refresh();
        return writers_;
    }

private:
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && size == o.size && modified == o.modified;
        }
    };
    Stamp stampOfFile() const;
    void refresh() const;
    void resolvePath() const;
    using LineEdit = std::function<bool(QStringList&)>;
    // Runs an edit of the lines: at once under the file lock (writing the
    // result), or, inside BeginUpdate/EndUpdate, in memory for EndUpdate.
    bool change(const LineEdit& edit);
    bool commit(const LineEdit& edit);

    mutable QString path_;
    Text text_ = Text::Ansi;
    mutable QStringList lines_;
    mutable QString eol_ = QStringLiteral("\r\n");
    mutable Stamp stamp_;
    mutable bool loaded_ = false;
    mutable QString readError_;
    mutable filehandle::Writers writers_;
    QString lastError_;
    QString lastRefusal_;
    int updateDepth_ = 0;
    QStringList updateBase_;        // the lines as the update found them
    QVector<LineEdit> pending_;     // the changes of the update, in order
};

} // namespace platform
