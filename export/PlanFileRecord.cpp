/*
 * Keeps a record file per folder and effective user, ".plandateien.<uid>", naming the plan files a
 * print or export wrote together with each file's inode, size and modification time, so a later
 * run of the same group can find and remove them. RecordedPlanFiles reads every record in a
 * group's folder and keeps entries of the group whose name fits the group's pattern and whose file
 * is unchanged since it was recorded; it sorts them into files to retire and files that stay, with
 * a reason. RecordPlanFiles rewrites the running user's record in each folder written, dropping
 * stale entries and those of renewed groups and adding the new files, retrying when the record
 * changes during the rewrite. A record is a header line and then one tab-separated line of seven
 * fields per file.
 */
#include "export/PlanFileRecord.h"

#include "platform/FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of every record; a file with any other first line yields no entries.
const QByteArray kHeader = QByteArrayLiteral("RV QUORIX Plandateien 1");
const QString kRecordPrefix = QStringLiteral(".plandateien.");

QByteArray kindField(bool print)
{
    return print ? QByteArrayLiteral("druck") : QByteArrayLiteral("export");
}

// One file of a record.
struct Entry {
    // `print` selects the kind field "druck", otherwise "export"; `identity` is what the file was
    // when it was recorded.
    bool print = true;
    QString base;
    QString extension;
    QString name; // a plain name of the record's folder
    atomicfile::FileIdentity identity;
};

// Folders are not compared here: both callers only pass entries from the record of the group's own
// folder.
bool sameGroup(const Entry& e, const PlanFileGroup& g)
{
    return e.print == g.print && e.base.compare(g.base, Qt::CaseInsensitive) == 0 &&
           e.extension.compare(g.extension, Qt::CaseInsensitive) == 0;
}

// The name a file of the group has: "<base>-<n><ext>" for a print (the
// number without leading zeros), "<base>-<nnn><ext>" for an export.
bool namedAsGroup(const QString& name, const PlanFileGroup& g)
{
    // Base and extension are escaped so dots match only dots. Example: base "Plan", extension
    // ".pdf": a print matches "Plan-12.pdf" but not "Plan-012.pdf", and an export needs three
    // digits or more, "Plan-007.pdf".
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(g.base) +
                                         (g.print ? QStringLiteral("-[1-9][0-9]*") : QStringLiteral("-[0-9]{3,}")) +
                                         QRegularExpression::escape(g.extension) + QLatin1Char('$'),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// What the plain file `name` of `folder` is now (a link, a folder or
// nothing: not there).
atomicfile::FileIdentity standing(const QString& folder, const QString& name)
{
    atomicfile::FileIdentity id;
    struct stat st {};
    // lstat does not follow a link, so a link, a folder or a missing file all read as not
    // existing; the modification time is kept in nanoseconds.
    if (::lstat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.exists = true;
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

bool stillAsRecorded(const QString& folder, const Entry& e)
{
    // Inode, size and time must all match, so a file replaced, rewritten or touched since it was
    // recorded no longer counts as the recorded one.
    const atomicfile::FileIdentity now = standing(folder, e.name);
    return now.exists && now.inode == e.identity.inode && now.size == e.identity.size &&
           now.modifiedNs == e.identity.modifiedNs;
}

// A record's entries; a line that is not one (another program's words, a
// name with a folder in it) is no entry.
QList<Entry> parse(const QByteArray& bytes)
{
    QList<Entry> entries;
    // The closing newline leaves an empty last piece, which is skipped because it does not have
    // seven fields.
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).split('\t');
        if (f.size() != 7 || (f[0] != kindField(true) && f[0] != kindField(false)))
            continue;
        Entry e;
        e.print = f[0] == kindField(true);
        e.base = QString::fromUtf8(f[1]);
        e.extension = QString::fromUtf8(f[2]);
        e.name = QString::fromUtf8(f[3]);
        bool ok1 = false, ok2 = false, ok3 = false;
        e.identity.exists = true;
        e.identity.inode = f[4].toULongLong(&ok1);
        e.identity.size = f[5].toLongLong(&ok2);
        e.identity.modifiedNs = f[6].toLongLong(&ok3);
        // A name with "/" or one that is "." or ".." is refused, so an entry can only name a file
        // directly in the record's folder; any number that does not parse drops the line.
        if (!ok1 || !ok2 || !ok3 || e.name.isEmpty() || e.name.contains(QLatin1Char('/')) ||
            e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        entries << e;
    }
    return entries;
}

QByteArray text(const QList<Entry>& entries)
{
    // Writes the same header and field order that parse reads back.
    QByteArray out = kHeader + '\n';
    for (const Entry& e : entries)
        out += kindField(e.print) + '\t' + e.base.toUtf8() + '\t' + e.extension.toUtf8() + '\t' + e.name.toUtf8() +
               '\t' + QByteArray::number(e.identity.inode) + '\t' + QByteArray::number(e.identity.size) + '\t' +
               QByteArray::number(e.identity.modifiedNs) + '\n';
    return out;
}

// Why the running user may not take the file `path` away now (or should
// not: a file made read-only), in words; empty where he may.
QString runningUserMayNot(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat dir {}, file {};
    // Removing a file needs write and search rights on its folder, checked with the effective ids
    // (AT_EACCESS); a folder or file that cannot be examined counts as a refusal too.
    if (::stat(folder.constData(), &dir) != 0 || ::lstat(QFile::encodeName(path).constData(), &file) != 0 ||
        ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("in ihrem Ordner darf dieser Benutzer keine Dateien entfernen.");
    // Made read-only since it was written: kept on purpose, as a write
    // over it would be refused.
    if (!(file.st_mode & S_IWUSR))
        return QStringLiteral("sie ist schreibgeschützt.");
    const uid_t me = ::geteuid();
    // In a sticky folder only root, the file's owner or the folder's owner may remove the file.
    if ((dir.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && dir.st_uid != me)
        return QStringLiteral("sie gehört dem Benutzer %1, und ihr Ordner lässt sie nur ihn entfernen.")
            .arg(filehandle::userName(file.st_uid));
    return {};
}

} // namespace

bool PlanFileGroup::operator==(const PlanFileGroup& o) const
{
    // Folders are compared after cleanPath, so "a/b/" equals "a/b"; base and extension are
    // compared ignoring case.
    return print == o.print && QDir::cleanPath(folder) == QDir::cleanPath(o.folder) &&
           base.compare(o.base, Qt::CaseInsensitive) == 0 && extension.compare(o.extension, Qt::CaseInsensitive) == 0;
}

QString PlanFileRecordName(unsigned uid)
{
    // Each effective user has a record of his own: RecordPlanFiles writes only the one of
    // geteuid(), and RecordedPlanFiles reads every record whose name fits this prefix.
    return kRecordPrefix + QString::number(uid);
}

EarlierPlanFiles RecordedPlanFiles(const PlanFileGroup& group)
{
    EarlierPlanFiles out;
    const QDir dir(group.folder);
    // A group without a base, or a folder that does not exist, gives nothing to retire and nothing
    // staying.
    if (group.base.isEmpty() || !dir.exists())
        return out;
    const QString earlier = group.print ? QStringLiteral("eines früheren Drucks") : QStringLiteral("eines früheren Exports");
    // A file named by several records is taken once, decided by the first record in name order.
    QStringList met; // each file once, whichever records name it
    static const QRegularExpression recordName(QStringLiteral("^\\.plandateien\\.[0-9]+$"));
    // Hidden files are listed because record names start with a dot.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!recordName.match(name).hasMatch())
            continue;
        const QString record = dir.filePath(name);
        QByteArray bytes;
        filehandle::Writers writers;
        // An unreadable record is skipped; `writers` tells who could have written it.
        if (filehandle::readFile(record, bytes, &writers) != 0)
            continue;
        const bool onlyMine = filehandle::onlyRunningUser(writers);
        for (const Entry& e : parse(bytes)) {
            // An entry has to match the group, fit its name pattern, be new to `met` and still be
            // unchanged on disk.
            if (!sameGroup(e, group) || !namedAsGroup(e.name, group) || met.contains(e.name, Qt::CaseSensitive) ||
                !stillAsRecorded(group.folder, e))
                continue;
            met << e.name;
            const QString path = dir.filePath(e.name);
            const QString native = QDir::toNativeSeparators(path);
            // A record another user could have written leads only as far as
            // each of its writers could go himself.
            if (!onlyMine) {
                if (const QString who = filehandle::writerWhoMayNotReplace(writers, path); !who.isEmpty()) {
                    out.staying << QStringLiteral("Die Plandatei %1 %2 bleibt stehen: ihre Aufzeichnung %3 kann auch %4 "
                                                  "geschrieben haben, der sie nicht entfernen darf.")
                                       .arg(native, earlier, QDir::toNativeSeparators(record), who);
                    continue;
                }
            }
            if (const QString why = runningUserMayNot(path); !why.isEmpty()) {
                out.staying << QStringLiteral("Die Plandatei %1 %2 bleibt stehen: %3").arg(native, earlier, why);
                continue;
            }
            // The identity is read again now and handed on with the path, for the later removal.
            out.retire.append({path, standing(group.folder, e.name)});
        }
    }
    return out;
}

QStringList RecordPlanFiles(const QList<PlanFilesWritten>& written)
{
    QStringList failures;
    QStringList folders;
    // One record is written per distinct cleaned folder.
    for (const PlanFilesWritten& w : written)
        if (!folders.contains(QDir::cleanPath(w.group.folder)))
            folders << QDir::cleanPath(w.group.folder);
    for (const QString& folder : std::as_const(folders)) {
        const QString record = QDir(folder).filePath(PlanFileRecordName(::geteuid()));
        atomicfile::WriteResult result;
        // Read, change, replace: the record's identity at reading goes to replaceShared. A failure
        // with `changed` set retries up to kReplaceAttempts times; any other outcome ends the
        // loop.
        for (int attempt = 0; attempt < atomicfile::kReplaceAttempts; ++attempt) {
            QByteArray bytes;
            atomicfile::FileIdentity found;
            QString reason;
            // A record that cannot be read ends the attempts for this folder, with its reason.
            if (!atomicfile::readIdentified(record, bytes, found, &reason)) {
                result.reason = reason;
                break;
            }
            QList<Entry> entries;
            for (const Entry& e : parse(bytes)) {
                // Every entry of a group written again as renewed is dropped; other entries stay
                // only while their file is unchanged.
                const bool renewed = std::any_of(written.begin(), written.end(), [&](const PlanFilesWritten& w) {
                    return w.renewed && QDir::cleanPath(w.group.folder) == folder && sameGroup(e, w.group);
                });
                if (!renewed && stillAsRecorded(folder, e))
                    entries << e;
            }
            for (const PlanFilesWritten& w : written) {
                if (QDir::cleanPath(w.group.folder) != folder)
                    continue;
                for (const QString& file : w.files) {
                    // Each written file is recorded by its plain name and its current identity,
                    // replacing any entry of the same name; a file not there now is left out.
                    Entry e{w.group.print, w.group.base, w.group.extension, QFileInfo(file).fileName(), {}};
                    e.identity = standing(folder, e.name);
                    if (!e.identity.exists)
                        continue;
                    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                                 [&](const Entry& o) { return o.name == e.name; }),
                                  entries.end());
                    entries << e;
                }
            }
            result = atomicfile::replaceShared(record, text(entries), &found, filehandle::Kind::Output);
            if (result || !result.changed)
                break;
        }
        // A failure is reported per folder, and the remaining folders are still written.
        if (!result)
            failures << QStringLiteral("Die Aufzeichnung %1 der geschriebenen Plandateien kann nicht geschrieben werden: "
                                       "%2; ein späterer Druck nimmt diese Plandateien nicht weg.")
                            .arg(QDir::toNativeSeparators(record), result.reason);
    }
    return failures;
}
