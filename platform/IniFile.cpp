#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "platform/OutsideText.h"
#include "platform/LibText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Run as root, a settings file saved through a link the folder was set up
// with stays as its owner would have it: the file written (still the one
// just written, by its bytes) gets the owner and group of the file it
// replaced - or, made new, the link's owner - so that whoever set the folder
// up may still save it himself.
namespace {

void keepOwnerThroughLink(const QString& path, int replaced, bool created, const QString& disk, const QByteArray& bytes)
{
    struct stat old {}, link {};
    if (::geteuid() != 0 || disk == path || ::fstat(replaced, &old) != 0)
        return;
    if (created) {
        if (::lstat(QFile::encodeName(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return;
        old.st_uid = link.st_uid;
        old.st_gid = gid_t(-1);
    }
    int handle = -1;
    if (filehandle::openPlain(disk, filehandle::Open::Read, filehandle::Missing::Fail, &handle) != 0)
        return;
    QByteArray now;
    if (filehandle::readAll(handle, now) == 0 && now == bytes)
        (void)::fchown(handle, old.st_uid, old.st_gid);
    ::close(handle);
}

} // namespace

bool IniFile::commit(const LineEdit& edit)
{
    lastError_.clear();
    resolvePath();
    const auto fail = [this](const QString& reason) {
        lastError_ = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                         .arg(QDir::toNativeSeparators(path_), reason);
        loaded_ = false;
        return false;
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
            error != 0)
            return fail(filehandle::openReason(error, disk));
        if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(handle);
            return fail(atomicfile::germanReason(file.errorString()));
        }
        created = !exists;
        ::flock(file.handle(), LOCK_EX);
        if (stillInPlace(file.handle(), disk))
            break;
        file.close();
    }
    const QString text = codepage::fromAnsi(file.readAll());
    QString eol = text.isEmpty() ? eol_ : detectEol(text);
    QStringList lines = codepage::splitLines(text);
    if (edit(lines)) {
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
        keepOwnerThroughLink(path_, file.handle(), created, disk, bytes);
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
