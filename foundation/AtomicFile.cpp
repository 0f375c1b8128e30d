/*
 * Saves files through QSaveFile so that a failed write leaves any existing target untouched, and
 * turns system and Qt error strings into German reasons. writeText encodes the text and hands it
 * to writeBytes. writeBytes and copyFile each open a QSaveFile, write to it, and share finish,
 * which flushes, consults an optional fault hook and commits. Every failure goes through failed,
 * which fills both the bare reason and a message naming the path with native separators.
 */
#include "foundation/AtomicFile.h"

#include "foundation/Codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace atomicfile {

namespace {

// Process-wide hook kept in a function-local static. While it is set, any path for which it
// returns true fails in finish as if the disk were full.
std::function<bool(const QString&)>& writeFault()
{
    static std::function<bool(const QString&)> fault;
    return fault;
}

struct ReasonText {
    int code;
    const char* german;
};

// The system's reasons a save meets, in German.
const ReasonText kReasons[] = {
    {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
    {EDQUOT, "Das Speicherkontingent ist überschritten"},
    {EACCES, "Zugriff verweigert"},
    {EPERM, "Vorgang nicht erlaubt"},
    {EROFS, "Das Dateisystem ist schreibgeschützt"},
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {ENOTDIR, "Ein Teil des Pfades ist kein Verzeichnis"},
    {EISDIR, "Der Name bezeichnet ein Verzeichnis"},
    {EIO, "Ein-/Ausgabefehler"},
    {EFBIG, "Die Datei ist zu groß"},
    {ENAMETOOLONG, "Der Dateiname ist zu lang"},
    {EMFILE, "Zu viele offene Dateien"},
    {EBUSY, "Das Gerät oder die Datei ist belegt"},
    {EXDEV, "Umbenennen über Laufwerksgrenzen nicht möglich"},
};

// Texts Qt's own file classes give without a system error behind them.
struct QtText {
    const char* english;
    const char* german;
};
const QtText kQtTexts[] = {
    {"is not writable", "Die vorhandene Datei ist schreibgeschützt"},
    {"Filename refers to a directory", "Der Name bezeichnet ein Verzeichnis"},
    {"No file engine available", "Die Datei kann nicht geöffnet werden"},
};

WriteResult failed(const QString& path, const QString& reason)
{
    WriteResult r;
    // An empty reason becomes "Unbekannter Fehler", so the message never ends in a bare colon.
    r.reason = reason.isEmpty() ? QStringLiteral("Unbekannter Fehler") : reason;
    r.message = QStringLiteral("Fehler beim Speichern von %1: %2").arg(QDir::toNativeSeparators(path), r.reason);
    return r;
}

WriteResult cancelled(QSaveFile& file, const QString& path)
{
    // The reason is read from the file first; cancelWriting then discards the temporary file, so
    // the old target stays in place.
    const QString reason = germanReason(file.errorString());
    file.cancelWriting();
    return failed(path, reason);
}

// QSaveFile::write only fills Qt's buffer: the real write of a small file
// happens in commit(), and a failure there (a full disk) still renames the
// short temporary file over the target. So the buffer is flushed and checked
// here, while cancelling still keeps the old file.
WriteResult finish(QSaveFile& file, const QString& path)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return cancelled(file, path);
    // The hook is asked after the flush has succeeded and before commit, so a simulated failure
    // still cancels and the old file survives.
    if (writeFault() && writeFault()(path)) {
        file.cancelWriting();
        return failed(path, germanReason(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
    if (!file.commit())
        return failed(path, germanReason(file.errorString()));
    WriteResult ok;
    ok.ok = true;
    return ok;
}

} // namespace

QString germanReason(const QString& errorString)
{
    // The two tables are searched in order and the first hit wins. Each system reason is matched
    // as the local strerror text anywhere in the error string, ignoring case. An empty strerror
    // text is skipped, because it would otherwise match every string.
    for (const ReasonText& t : kReasons) {
        const QString sys = QString::fromLocal8Bit(std::strerror(t.code));
        if (!sys.isEmpty() && errorString.contains(sys, Qt::CaseInsensitive))
            return QString::fromUtf8(t.german);
    }
    for (const QtText& t : kQtTexts) {
        if (errorString.contains(QLatin1String(t.english), Qt::CaseInsensitive))
            return QString::fromUtf8(t.german);
    }
    if (errorString.isEmpty() || errorString == QLatin1String("Unknown error"))
        return QStringLiteral("Unbekannter Fehler");
    // A text that matches nothing is passed through unchanged rather than lost.
    return errorString;
}

WriteResult writeBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("Kein Dateiname"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, germanReason(file.errorString()));
    if (file.write(bytes) != bytes.size())
        return cancelled(file, path);
    return finish(file, path);
}

WriteResult copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    // The source is opened before the target name is checked, so an unreadable source is reported
    // first, as a reading error that names the source and not the target.
    if (!source.open(QIODevice::ReadOnly)) {
        WriteResult r = failed(to, germanReason(source.errorString()));
        r.message = QStringLiteral("Fehler beim Lesen von %1: %2").arg(QDir::toNativeSeparators(from), r.reason);
        return r;
    }
    if (to.isEmpty())
        return failed(to, QStringLiteral("Kein Dateiname"));
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly))
        return failed(to, germanReason(file.errorString()));
    // Copies in 1 MiB chunks, so a large file is never held whole in memory. A read error discards
    // the partial temporary file.
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (source.error() != QFileDevice::NoError) {
            WriteResult r = failed(to, germanReason(source.errorString()));
            file.cancelWriting();
            return r;
        }
        if (file.write(chunk) != chunk.size())
            return cancelled(file, to);
    }
    return finish(file, to);
}

WriteResult writeText(const QString& path, const QString& text, Encoding encoding)
{
    return writeBytes(path, encoding == Encoding::Utf8 ? text.toUtf8() : codepage::toAnsi(text));
}

void setWriteFault(std::function<bool(const QString& path)> fails)
{
    writeFault() = std::move(fails);
}

} // namespace atomicfile
