#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "platform/OutsideText.h"
#include "platform/LibText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// "[Name]" (blanks around allowed; a missing "]" ends the name at the line end).
bool sectionNameOf(const QString& line, QString* name)
{
    const QString t = TrimText(line);
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        close = t.size();
    *name = TrimText(t.mid(1, close - 1));
    return true;
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// "key=value": a line with "=" whose key is not empty and that is no comment.
bool keyOf(const QString& line, QString* key, QString* value = nullptr)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    const QString k = TrimText(line.left(eq));
    if (k.isEmpty() || k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('[')))
        return false;
    *key = k;
    if (value)
        *value = unquote(TrimText(line.mid(eq + 1)));
    return true;
}

int findSection(const QStringList& lines, const QString& section)
{
    const QString wanted = TrimText(section);
    QString name;
    for (int i = 0; i < lines.size(); ++i)
        if (sectionNameOf(lines.at(i), &name) && TextEquals(name, wanted))
            return i;
    return -1;
}

int sectionEnd(const QStringList& lines, int header)
{
    QString name;
    for (int i = header + 1; i < lines.size(); ++i)
        if (sectionNameOf(lines.at(i), &name))
            return i;
    return int(lines.size());
}

// The keys of a section in the file's order, with `values` as
// "key=value" each; none for a section not there.
QStringList sectionEntries(const QStringList& lines, const QString& section, bool values)
{
    QStringList out;
    const int header = findSection(lines, section);
    if (header < 0)
        return out;
    const int end = sectionEnd(lines, header);
    QString key, value;
    for (int i = header + 1; i < end; ++i)
        if (keyOf(lines.at(i), &key, values ? &value : nullptr))
            out << (values ? key + QLatin1Char('=') + value : key);
    return out;
}

int findKey(const QStringList& lines, const QString& section, const QString& key, QString* value = nullptr)
{
    const int header = findSection(lines, section);
    if (header < 0)
        return -1;
    const QString wanted = TrimText(key);
    const int end = sectionEnd(lines, header);
    QString k;
    for (int i = header + 1; i < end; ++i)
        if (keyOf(lines.at(i), &k, value) && TextEquals(k, wanted))
            return i;
    return -1;
}

QString detectEol(const QString& text)
{
    if (text.contains(QStringLiteral("\r\n")))
        return QStringLiteral("\r\n");
    if (text.contains(QLatin1Char('\n')))
        return QStringLiteral("\n");
    return QStringLiteral("\r\n");
}

QString oneLine(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

IniFile::IniFile(const QString& fileName) : path_(fileName)
{
    resolvePath();
}

IniFile::IniFile(const QString& fileName, Text text) : path_(fileName), text_(text)
{
    resolvePath();
}

void IniFile::resolvePath() const
{
    const QFileInfo info(path_);
    if (info.exists())
        return;
    const QDir dir = info.absoluteDir();
    const QString name = info.fileName();
    // A link is never taken for another spelling (see ToDiskPath).
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            path_ = dir.filePath(entry);
            return;
        }
    }
}

QString IniFile::FileName() const
{
    return path_;
}

IniFile::Stamp IniFile::stampOfFile() const
{
    Stamp s;
    QFileInfo info(path_);
    if (!info.exists())
        return s;
    s.exists = true;
    s.size = info.size();
    s.modified = info.lastModified();
    return s;
}

void IniFile::refresh() const
{
    // Inside an update the lines in memory hold changes not yet written.
    if (updateDepth_ > 0 && loaded_)
        return;
    Stamp now = stampOfFile();
    if (!now.exists) {
        resolvePath();
        now = stampOfFile();
    }
    if (loaded_ && now == stamp_)
        return;
    loaded_ = true;
    stamp_ = now;
    readError_.clear();
    writers_ = filehandle::Writers();
    writers_.owner = ::geteuid();
    QString text;
    if (!now.exists || (text_ == Text::Ansi && !codepage::readAnsiFile(path_, &text, &readError_, &writers_))) {
        lines_.clear();
        return;
    }
    if (text_ == Text::Outside) {
        codepage::OutsideText outside;
        // A file another program wrote (a definition): what it names leads
        // only as far as each of those who could have written it could go.
        if (!codepage::readOutsideFile(path_, &outside, &readError_, &writers_)) {
            writers_.everyone = true;
            lines_.clear();
            return;
        }
        text = std::move(outside.Text);
    }
    eol_ = detectEol(text);
    lines_ = codepage::splitLines(text);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    refresh();
    QString value;
    return findKey(lines_, section, key, &value) >= 0 ? value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    QString text = ReadString(section, key, QString());
    if (text.size() > 2 && text.at(0) == QLatin1Char('0')
        && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')))
        text = QLatin1Char('$') + text.mid(2);
    int32_t v = 0;
    return StrictTextToInt(text, &v) ? v : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    double v = 0;
    return StrictTextToFloat(text, &v) ? v : def;
}

bool IniFile::change(const LineEdit& edit)
{
    if (updateDepth_ == 0)
        return commit(edit);
    lastError_.clear();
    if (edit(lines_))
        pending_ << edit;
    return true;
}

void IniFile::BeginUpdate()
{
    if (updateDepth_++ > 0)
        return;
    loaded_ = false;
    resolvePath();
    refresh();
    updateBase_ = lines_;
    pending_.clear();
}

void IniFile::CancelUpdate()
{
    if (updateDepth_ == 0)
        return;
    updateDepth_ = 0;
    pending_.clear();
    updateBase_.clear();
    loaded_ = false;
}

namespace {

// "SECTION\nKEY" of a key, for comparing keys as the file does (without
// regard to case or surrounding blanks).
QString keyId(const QString& section, const QString& key)
{
    return UpperText(TrimText(section)) + QLatin1Char('\n') + UpperText(TrimText(key));
}

// Every key of the lines with its section and value, in file order.
QList<IniFile::Change> keysOf(const QStringList& lines)
{
    QList<IniFile::Change> out;
    QString section, name, key, value;
    for (const QString& line : lines) {
        if (sectionNameOf(line, &name))
            section = name;
        else if (keyOf(line, &key, &value))
            out.append({section, key, value, false});
    }
    return out;
}

} // namespace

QList<IniFile::Change> IniFile::PendingChanges() const
{
    QList<Change> out;
    if (updateDepth_ == 0 || pending_.isEmpty())
        return out;
    QHash<QString, QString> before;
    for (const Change& c : keysOf(updateBase_))
        before.insert(keyId(c.section, c.key), c.value);
    QSet<QString> after;
    for (const Change& c : keysOf(lines_)) {
        const QString id = keyId(c.section, c.key);
        after.insert(id);
        const auto was = before.constFind(id);
        if (was == before.cend() || *was != c.value)
            out << c;
    }
    for (const Change& c : keysOf(updateBase_))
        if (!after.contains(keyId(c.section, c.key)))
            out.append({c.section, c.key, c.value, true});
    return out;
}

bool IniFile::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return true;
    const QVector<LineEdit> edits = std::move(pending_);
    pending_.clear();
    const QStringList base = std::move(updateBase_);
    updateBase_.clear();
    const QStringList edited = lines_;
    loaded_ = false;
    if (edits.isEmpty())
        return true;
    return commit([&](QStringList& lines) {
        // Unchanged since the update began: the edited lines are the result.
        if (lines == base) {
            lines = edited;
            return true;
        }
        bool any = false;
        for (const LineEdit& e : edits)
            any = e(lines) || any;
        return any;
    });
}

namespace {

// True when the open file is still the one the path names: another writer
// may have renamed a new file into place while this one waited for the lock.
bool stillInPlace(int fd, const QString& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

namespace {

// Whether the running user may give a file he owns the group `group`.
bool inGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count), gid_t(0));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == group)
            return true;
    return false;
}

QString groupName(gid_t group)
{
    if (const struct group* g = ::getgrgid(group))
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(group);
}

QString folderPathOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The hindrance (see IniFile::KeepHindrance) for the file at `disk`, what
// stands there being `there` (none: nothing does).
QString keepHindranceOf(const QString& disk, const struct stat* there)
{
    const uid_t me = ::geteuid();
    if (me == 0)
        return {};
    const QString folder = folderPathOf(disk);
    const QByteArray folderName = QFile::encodeName(folder);
    // A folder the user may not write (anything else there is a fault).
    const auto closedFolder = [&] {
        struct stat in {};
        return ::stat(folderName.constData(), &in) == 0 && S_ISDIR(in.st_mode) &&
               ::faccessat(AT_FDCWD, folderName.constData(), W_OK | X_OK, AT_EACCESS) != 0 &&
               (errno == EACCES || errno == EPERM);
    };
    if (!there)
        return closedFolder() ? atomicfile::folderWriteHindrance(folder) : QString();
    if (!S_ISREG(there->st_mode))
        return {};
    if (there->st_uid != me)
        return QStringLiteral("Die Datei gehört dem Benutzer %1; nur er (oder root) kann sie neu schreiben, ohne dass "
                              "sie danach einem anderen Benutzer gehört. Soll eine Einstellung dort stehen, muss er (oder "
                              "root) sie eintragen.")
            .arg(filehandle::userName(there->st_uid));
    if (::faccessat(AT_FDCWD, QFile::encodeName(disk).constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return atomicfile::writeProtectedReason(disk, me, false) + QLatin1Char('.');
    if (closedFolder())
        return atomicfile::folderWriteHindrance(folder);
    // The new file gets the folder's group (a setgid folder) or the
    // writer's; it is given the old one's, which only a member may.
    struct stat in {};
    if (::stat(folderName.constData(), &in) != 0)
        return {};
    const gid_t made = (in.st_mode & S_ISGID) ? in.st_gid : ::getegid();
    if (there->st_gid != made && !inGroup(there->st_gid))
        return QStringLiteral("Die Datei gehört der Gruppe %1, der der Benutzer %2 nicht angehört; neu geschrieben "
                              "bekäme sie die Gruppe %3.")
            .arg(groupName(there->st_gid), filehandle::userName(me), groupName(made));
    return {};
}

// The file written at `disk` (still the one just written, by its bytes)
// keeps the group of the file it replaced (`old`; none where the write
// made the file): by the folder's rule it would get the folder's group (a
// setgid folder) or the writer's. Run as root, a settings file saved
// through a link the folder was set up with stays as its owner would have
// it: it gets the owner of the file it replaced - or, made new, the link's
// owner - so that whoever set the folder up may still save it himself.
void keepOwnership(const QString& path, const struct stat* old, const QString& disk, const QByteArray& bytes)
{
    uid_t owner = uid_t(-1);
    gid_t group = old ? old->st_gid : gid_t(-1);
    if (::geteuid() == 0 && disk != path) {
        struct stat link {};
        if (old)
            owner = old->st_uid;
        else if (::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode))
            owner = link.st_uid;
    }
    if (owner == uid_t(-1) && group == gid_t(-1))
        return;
    int handle = -1;
    if (filehandle::openPlain(disk, filehandle::Open::Read, filehandle::Missing::Fail, &handle) != 0)
        return;
    QByteArray now;
    struct stat st {};
    if (filehandle::readAll(handle, now) == 0 && now == bytes && ::fstat(handle, &st) == 0 &&
        ((owner != uid_t(-1) && st.st_uid != owner) || (group != gid_t(-1) && st.st_gid != group)))
        (void)::fchown(handle, owner, group);
    ::close(handle);
}

} // namespace

QString IniFile::KeepHindrance(const QString& path)
{
    const IniFile file(path);
    QString disk;
    filehandle::LinkRefusal refused;
    if (filehandle::writeTarget(file.FileName(), &disk, &refused) != 0)
        return {};
    struct stat st {};
    if (::lstat(QFile::encodeName(disk).constData(), &st) != 0)
        return errno == ENOENT ? keepHindranceOf(disk, nullptr) : QString();
    return keepHindranceOf(disk, &st);
}

bool IniFile::commit(const LineEdit& edit)
{
    lastError_.clear();
    lastRefusal_.clear();
    resolvePath();
    const auto fail = [this](const QString& reason) {
        lastError_ = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                         .arg(QDir::toNativeSeparators(path_), reason);
        loaded_ = false;
        return false;
    };
    // Not written because the running user may not (see KeepHindrance).
    const auto refuse = [&](const QString& reason) {
        lastRefusal_ = reason;
        return fail(reason);
    };
    // The lock on the file in place guards reading, editing and replacing
    // it, so two programs writing at the same moment keep each other's keys.
    // The new content is renamed into place (a full disk or a kill leaves the
    // old file whole); a writer that waited for the lock of a file replaced
    // meanwhile takes the lock again on the file now in place.
    // A link the folder was set up with (the user's own, or the folder
    // owner's, to a file that user may replace himself) leads to the file
    // that is read and replaced, in its own folder. Any other link found at
    // the name is refused, so that neither the file it points to nor its
    // content ends up in the settings file written in its place.
    QString disk;
    filehandle::LinkRefusal refused;
    if (const int error = filehandle::writeTarget(path_, &disk, &refused); error != 0)
        return fail(error == filehandle::kForeignLink ? filehandle::refusalReason(refused, filehandle::Access::Write)
                                                      : filehandle::openReason(error, path_));
    QFile file;
    bool created = false;
    struct stat replaced {};
    for (;;) {
        struct stat before {};
        const bool exists = ::lstat(QFile::encodeName(disk).constData(), &before) == 0;
        int handle = -1;
        // A file that is there is opened without asking to make one: in a
        // folder whose sticky bit is set the system refuses that for a file
        // of another user, which is read all the same (its replacing says
        // why it cannot be).
        if (const int error = filehandle::openPlain(disk, filehandle::Open::Read,
                                                    exists ? filehandle::Missing::Fail : filehandle::Missing::Create,
                                                    &handle);
            error != 0) {
            // Not made in a folder the user may not write; another user's
            // file he may not even read is not his to write either.
            if (const QString hindrance = keepHindranceOf(disk, exists ? &before : nullptr); !hindrance.isEmpty())
                return refuse(hindrance);
            return fail(filehandle::openReason(error, disk));
        }
        if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(handle);
            return fail(atomicfile::germanReason(file.errorString()));
        }
        created = !exists;
        ::flock(file.handle(), LOCK_EX);
        if (stillInPlace(file.handle(), disk) && ::fstat(file.handle(), &replaced) == 0)
            break;
        file.close();
    }
    const QString text = codepage::fromAnsi(file.readAll());
    QString eol = text.isEmpty() ? eol_ : detectEol(text);
    QStringList lines = codepage::splitLines(text);
    if (edit(lines)) {
        // A file the user could not keep as it is (another user's, above
        // all) stays as it is, judged by the file locked.
        if (const QString hindrance = created ? QString() : keepHindranceOf(disk, &replaced); !hindrance.isEmpty()) {
            file.close();
            return refuse(hindrance);
        }
        QString out;
        for (const QString& l : std::as_const(lines)) {
            out += l;
            out += eol;
        }
        const QByteArray bytes = codepage::toAnsi(out);
        const atomicfile::WriteResult written = atomicfile::writeBytes(disk, bytes);
        if (!written) {
            // A file this write created stays no empty remnant.
            if (created && text.isEmpty())
                filehandle::removeFile(disk);
            return fail(written.reason);
        }
        keepOwnership(path_, created ? nullptr : &replaced, disk, bytes);
    }
    file.close();
    lines_ = lines;
    eol_ = eol;
    stamp_ = stampOfFile();
    loaded_ = true;
    return true;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString v = oneLine(value);
    return change([section, key, v](QStringList& lines) {
        const int at = findKey(lines, section, key);
        if (at >= 0) {
            const QString& line = lines.at(at);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString updated = line.left(eq + 1) + v;
            if (updated == line)
                return false;
            lines[at] = updated;
            return true;
        }
        const QString entry = TrimText(key) + QLatin1Char('=') + v;
        const int header = findSection(lines, section);
        if (header < 0) {
            lines << QLatin1Char('[') + TrimText(section) + QLatin1Char(']') << entry;
            return true;
        }
        int last = sectionEnd(lines, header) - 1;
        while (last > header && TrimText(lines.at(last)).isEmpty())
            --last;
        lines.insert(last + 1, entry);
        return true;
    });
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    return WriteString(section, key, FloatToStrGeneral(value));
}

QStringList IniFile::ReadSections() const
{
    refresh();
    QStringList out;
    QString name;
    for (const QString& line : std::as_const(lines_))
        if (sectionNameOf(line, &name))
            out << name;
    return out;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    refresh();
    return sectionEntries(lines_, section, false);
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    refresh();
    return sectionEntries(lines_, section, true);
}

bool IniFile::SectionExists(const QString& section) const
{
    refresh();
    return findSection(lines_, section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    refresh();
    return findKey(lines_, section, key) >= 0;
}

bool IniFile::EraseSection(const QString& section)
{
    resolvePath();
    if (updateDepth_ == 0 && !stampOfFile().exists)
        return true;
    return change([section](QStringList& lines) {
        const int header = findSection(lines, section);
        if (header < 0)
            return false;
        lines.erase(lines.begin() + header, lines.begin() + sectionEnd(lines, header));
        return true;
    });
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    resolvePath();
    if (updateDepth_ == 0 && !stampOfFile().exists)
        return true;
    return change([section, key](QStringList& lines) {
        const int at = findKey(lines, section, key);
        if (at < 0)
            return false;
        lines.removeAt(at);
        return true;
    });
}

} // namespace platform
