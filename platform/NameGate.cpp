#include "platform/NameGate.h"

#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace namegate {

Named Named::own(const QString& value, const QString& key)
{
    Named n;
    n.value_ = value;
    n.key_ = key;
    return n;
}

Named Named::from(const QString& value, const QString& key, const Origin& origin, const QString& fileWords)
{
    Named n = own(value, key);
    n.origin_ = origin;
    n.fileWords_ = fileWords;
    return n;
}

Named Named::setting(const QString& control)
{
    Named n = own(settings::text(control), control);
    n.origin_ = settings::origin(control);
    return n;
}

Named Named::withText(const QString& value) const
{
    Named n = *this;
    n.value_ = value;
    return n;
}

std::vector<unsigned> trustedUsers()
{
    std::vector<unsigned> users;
    // Root trusts no one but root: a program he starts or a server he
    // connects to runs with, or answers for, every right of the system.
    if (::geteuid() == 0)
        return users;
    const QString home = Program().HomeDirectory;
    struct stat st {};
    if (!home.isEmpty() && ::stat(QFile::encodeName(home).constData(), &st) == 0)
        users.push_back(st.st_uid);
    return users;
}

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Who besides the trusted users could have written the program at `path`,
// or put another file at its name; empty where no one.
QString programWriter(const QString& path)
{
    const std::vector<unsigned> trusted = trustedUsers();
    filehandle::Writers writers;
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        writers.owner = unsigned(uid_t(-1));
        writers.everyone = true; // cannot tell: as anyone
    } else {
        writers = filehandle::writersOf(handle);
        ::close(handle);
    }
    if (QString who = filehandle::writerBesides(writers, trusted); !who.isEmpty())
        return who;
    // The whole way from the root: whoever may rename a folder on it (or
    // the program itself) can put his own in its place. The way as named
    // and the way its links lead to.
    const QString named = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString real = QFileInfo(named).canonicalFilePath();
    for (const QString& way : {named, real}) {
        for (QString at = way; !at.isEmpty() && at != QFileInfo(at).path(); at = QFileInfo(at).path())
            if (QString who = filehandle::writerBesides(filehandle::replacersOf(at), trusted); !who.isEmpty())
                return who;
    }
    return {};
}

QString programRefusal(const Named& name, const QString& path)
{
    if (name.origin()) {
        const Origin& from = *name.origin();
        if (const QString who = filehandle::writerBesides(from.writers, trustedUsers()); !who.isEmpty())
            return QStringLiteral("Das Programm %1 wird nicht gestartet: Es ist als %2 in %3 eingetragen, die auch "
                                  "ein anderer Benutzer schreiben darf (%4); ein Programm wird nur aus einer Datei "
                                  "gestartet, die nur Sie, root oder der Eigentümer des Datenordners schreiben dürfen")
                .arg(shown(name.text()), name.key(), shown(from.file), who);
    }
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    if (const QString who = programWriter(path); !who.isEmpty())
        return QStringLiteral("Das Programm %1 wird nicht gestartet: Auch ein anderer Benutzer darf es schreiben "
                              "oder eine andere Datei an seine Stelle setzen (%2); ein Programm wird nur gestartet, "
                              "wo das nur Sie, root oder der Eigentümer des Datenordners dürfen")
            .arg(shown(path), who);
    return {};
}

// The first of `writers` who could not himself use the database file
// `file` as the program does: read and write it and the files SQLite keeps
// beside it, and make those in its folder (and in the folder its links
// lead to). Where the folder is not theirs to write, the words are the
// same whether the file is there or not.
QString fileDatabaseWriterWhoMayNot(const filehandle::Writers& writers, const QString& file)
{
    const QString named = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QStringList folders{filehandle::nearestThere(QFileInfo(named).path())};
    if (const QString real = QFileInfo(named).canonicalFilePath(); !real.isEmpty())
        folders << QFileInfo(real).path();
    for (const QString& folder : folders)
        if (QString who = filehandle::writerWhoMayNot(writers, folder, filehandle::Access::Write); !who.isEmpty())
            return who;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString at = named + suffix;
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            continue;
        for (const filehandle::Access access : {filehandle::Access::Read, filehandle::Access::Write})
            if (QString who = filehandle::writerWhoMayNot(writers, at, access); !who.isEmpty())
                return who;
    }
    return {};
}

// The refusal of a database file the writers of its naming file could not
// use themselves (`who`: the first of them).
QString notTheirDatabase(const Named& name, const QString& who)
{
    return QStringLiteral("Die Datenbank wird nicht geöffnet: Sie ist als %1 in %2 eingetragen, die auch ein anderer "
                          "Benutzer schreiben darf (%3), der diese Datenbank selbst nicht lesen und schreiben darf")
        .arg(name.key(), shown(name.origin()->file), who);
}

QString databaseRefusal(const Named& name, const QString& file)
{
    if (!name.origin())
        return {};
    const Origin& from = *name.origin();
    const QString who = filehandle::writerBesides(from.writers, trustedUsers());
    if (who.isEmpty())
        return {};
    if (!file.isEmpty()) {
        // A database file leads no further than its writers could go.
        const QString notTheirs = fileDatabaseWriterWhoMayNot(from.writers, file);
        return notTheirs.isEmpty() ? QString() : notTheirDatabase(name, notTheirs);
    }
    // The connection text is not named: it may hold a password.
    return QStringLiteral("Die Datenbank wird nicht geöffnet: Sie ist als %1 in %2 eingetragen, die auch ein anderer "
                          "Benutzer schreiben darf (%3); eine Datenbank wird nur aus einer Datei geöffnet, die nur "
                          "Sie, root oder der Eigentümer des Datenordners schreiben dürfen")
        .arg(name.key(), shown(from.file), who);
}

// Where the name stands: "als <key> in <file>", or "in <file>".
QString standsIn(const Named& name)
{
    const QString file = name.fileWords() + shown(name.origin()->file);
    return name.key().isEmpty() ? QStringLiteral("in %1").arg(file) : QStringLiteral("als %1 in %2").arg(name.key(), file);
}

} // namespace

QString databaseRefusalAt(const Named& name, int folder, const QString& fileName)
{
    if (!name.origin())
        return {};
    const filehandle::Writers& writers = name.origin()->writers;
    if (filehandle::writerBesides(writers, trustedUsers()).isEmpty())
        return {};
    // The folder by its own way up from the root, as it is now: each of
    // them must get there and make files in it.
    QString who = filehandle::writerWhoMayNotAt(writers, folder, QString(), filehandle::Access::Write);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString at = fileName + suffix;
        struct stat st {};
        if (!who.isEmpty() || ::fstatat(folder, QFile::encodeName(at).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        for (const filehandle::Access access : {filehandle::Access::Read, filehandle::Access::Write})
            if (who.isEmpty())
                who = filehandle::writerWhoMayNotAt(writers, folder, at, access);
    }
    return who.isEmpty() ? QString() : notTheirDatabase(name, who);
}

QString refusal(const Named& name, const QString& path, Use use)
{
    if (use == Use::Program)
        return programRefusal(name, path);
    if (use == Use::Database)
        return databaseRefusal(name, path);
    if (!name.origin() || path.isEmpty() || filehandle::onlyRunningUser(name.origin()->writers))
        return {};
    const Origin& from = *name.origin();
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString who;
    switch (use) {
    case Use::Read:
        // The same words whether something is there or not.
        who = filehandle::writerWhoMayNotSee(from.writers, wanted);
        if (who.isEmpty())
            return {};
        return QStringLiteral("%1 wird nicht gelesen: Der Name steht %2, die auch ein anderer Benutzer schreiben darf "
                              "(%3), der diese Datei selbst nicht lesen darf")
            .arg(shown(name.text()), standsIn(name), who);
    case Use::Write:
    case Use::Replace:
        // Whether anything is there is told only where they could see it.
        who = filehandle::writerWhoMayNotSee(from.writers, QFileInfo(wanted).path());
        if (who.isEmpty())
            who = use == Use::Replace
                      ? filehandle::writerWhoMayNotReplace(from.writers, wanted)
                      : filehandle::writerWhoMayNot(from.writers, filehandle::nearestThere(wanted),
                                                    filehandle::Access::Write);
        if (who.isEmpty())
            return {};
        return QStringLiteral("%1 wird nicht geschrieben: Der Name steht %2, die auch ein anderer Benutzer schreiben "
                              "darf (%3), der %4")
            .arg(shown(name.text()), standsIn(name), who,
                 use == Use::Replace ? QStringLiteral("diese Datei selbst nicht ersetzen darf")
                                     : QStringLiteral("dort selbst nicht schreiben darf"));
    case Use::Folder:
        // A path with a link on the way that the rule for links refuses is
        // left to that rule.
        if (settings::othersLinkOnTheWay(wanted))
            return {};
        // A folder that is not there yet is made in the nearest one that is.
        who = filehandle::writerWhoMayNot(from.writers, filehandle::nearestThere(wanted), filehandle::Access::Write);
        if (who.isEmpty())
            return {};
        return QStringLiteral("In den Ordner %1 wird nicht geschrieben: %2, die auch ein anderer Benutzer schreiben "
                              "darf (%3), der selbst nicht in diesen Ordner schreiben darf")
            .arg(shown(wanted),
                 name.key().isEmpty() ? QStringLiteral("Der Name steht ") + standsIn(name)
                                      : QStringLiteral("Er ist ") + standsIn(name) + QStringLiteral(" eingetragen"),
                 who);
    case Use::Program:
    case Use::Database:
        break;
    }
    return {};
}

} // namespace namegate
