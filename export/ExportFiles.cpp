/*
 * Writes the files of an export and reports its failures. WriteExportFile and CommitExportFiles
 * put files in place and record each path in a program-wide list and in every ExportFilesRecord
 * that currently stands. ExportFilesRecord and SawExportFiles each push themselves onto a static
 * innermost pointer when built and restore the outer one when destroyed, so they nest only as
 * scoped objects destroyed in reverse order. ReportExportError and ReportExportRefused count every
 * failure, add the older saw files once, and show a dialog, or write an order error line when
 * Unattended(). RunBatchExport judges a writer by that counter, OrderErrorFlag and a record of
 * what it wrote.
 */
#include "export/ExportFiles.h"
#include "export/Services.h"

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <cstring>

bool WriteExportFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // The bytes are placed through the atomic writer; a WriteResult that tests false carries the
    // reason and the errno of the failure.
    const atomicfile::WriteResult written = atomicfile::writeBytes(path, bytes);
    if (written) {
        RecordWrittenExportFile(path);
        return true;
    }
    if (error)
        *error = written.reason;
    // The system's error of the failure, for the report that follows
    // (LastErrorText), not that of cleaning up after it.
    errno = written.error;
    return false;
}

int& ReportedExportFailures()
{
    // Never reset here: callers compare a value taken before an export with the value after it, as
    // RunBatchExport does.
    static int count = 0;
    return count;
}

namespace {

// Head of the chain of standing records; each record's outer_ links to the one that stood before
// it.
ExportFilesRecord*& innermostRecord()
{
    static ExportFilesRecord* record = nullptr;
    return record;
}

QStringList& writtenExportFiles()
{
    static QStringList files;
    return files;
}

} // namespace

// The record takes the current head as its outer and becomes the head. The destructor restores
// that outer, which is only correct when records are destroyed in reverse order of construction.
ExportFilesRecord::ExportFilesRecord() : outer_(innermostRecord())
{
    innermostRecord() = this;
}

ExportFilesRecord::~ExportFilesRecord()
{
    innermostRecord() = outer_;
}

const QStringList& WrittenExportFiles()
{
    return writtenExportFiles();
}

void RecordWrittenExportFile(const QString& path)
{
    // The program-wide list keeps absolute paths, while the records below keep the path as it was
    // passed.
    writtenExportFiles() << QFileInfo(path).absoluteFilePath();
    // Every standing record gets the path, so a file written under a nested record also appears in
    // each record around it.
    for (ExportFilesRecord* r = innermostRecord(); r; r = r->outer_)
        r->files_ << path;
}

void RecordExportCancelled()
{
    for (ExportFilesRecord* r = innermostRecord(); r; r = r->outer_)
        r->cancelled_ = true;
}

bool RunBatchExport(const QString& what, const std::function<void()>& writer)
{
    // A writer fails if it raises OrderErrorFlag or reports any export failure. The flag is
    // cleared first so that an error from before the call does not count against it.
    const int failuresBefore = ReportedExportFailures();
    const ExportFilesRecord written;
    OrderErrorFlag = false;
    writer();
    if (OrderErrorFlag || ReportedExportFailures() != failuresBefore)
        return false;
    // The writer reported nothing and yet placed no file. This is a failure whatever the record's
    // cancelled flag says.
    if (written.files().isEmpty()) {
        ReportOrderError(QStringLiteral("Keine Datei geschrieben:"), what);
        return false;
    }
    return true;
}

QString ExportNoteOf(const QString& chosen, const QStringList& written)
{
    // The chosen name is resolved on disk and compared case-insensitively by absolute path. On a
    // match the name is returned as the caller gave it.
    const QString target = QFileInfo(ToDiskPath(chosen)).absoluteFilePath();
    for (const QString& file : written)
        if (QFileInfo(file).absoluteFilePath().compare(target, Qt::CaseInsensitive) == 0)
            return chosen;
    // A screenful at most, as the notices name files.
    constexpr int Shown = 12;
    // For example, 15 written files give the first 12 lines and then "und 3 weitere".
    QStringList lines = written.mid(0, Shown);
    if (written.size() > Shown)
        lines << QStringLiteral("und %1 weitere").arg(written.size() - Shown);
    return lines.join(QStringLiteral("\r\n"));
}

namespace {

SawExportFiles*& runningSawExport()
{
    static SawExportFiles* running = nullptr;
    return running;
}

} // namespace

SawExportFiles::SawExportFiles(std::function<QStringList()> files)
    : files_(std::move(files)), outer_(runningSawExport())
{
    runningSawExport() = this;
}

SawExportFiles::~SawExportFiles()
{
    runningSawExport() = outer_;
}

QString WithOlderSawFiles(const QString& text)
{
    // Only the innermost running saw export is asked, and told_ keeps its files to the first
    // failure; an outer one is never asked while an inner one stands.
    SawExportFiles* running = runningSawExport();
    if (!running || running->told_)
        return text;
    running->told_ = true;
    // The list is built only now, so it shows what is on disk at the time of the failure.
    const QString older = OlderFilesText(running->files_());
    return older.isEmpty() ? text : text + QStringLiteral("\r\n") + older;
}

QString OlderFilesText(const QStringList& paths)
{
    // The oldest of them is as telling as the newest: all are named, up to
    // a screenful.
    constexpr int Shown = 12;
    QStringList lines;
    int more = 0;
    QStringList sorted = paths;
    // Sorting comes before removeDuplicates, which compares case-sensitively, so paths that differ
    // only in case both stay.
    sorted.sort(Qt::CaseInsensitive);
    sorted.removeDuplicates();
    for (const QString& path : sorted) {
        const QFileInfo info(path);
        // Paths that are not existing files are skipped before counting, so "more" counts only
        // files that exist. For example, 15 existing files give 12 lines and "und 3 weitere".
        if (!info.isFile())
            continue;
        if (lines.size() == Shown) {
            ++more;
            continue;
        }
        lines << QDir::toNativeSeparators(info.absoluteFilePath()) + QStringLiteral(" vom ")
                + info.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    if (lines.isEmpty())
        return QString();
    if (more > 0)
        lines << QStringLiteral("und %1 weitere").arg(more);
    return QStringLiteral("Diese älteren Dateien bleiben unverändert liegen:\r\n") + lines.join(QStringLiteral("\r\n"));
}

QStringList FilesMatching(const QString& folder, const QString& pattern)
{
    // The pattern is a regular expression anchored at both ends, so it must match the whole file
    // name. Literal parts must be escaped by the caller, as ExportGiben does.
    const QRegularExpression match(QLatin1Char('^') + pattern + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    QStringList files;
    // QDir::Files without QDir::Hidden leaves out folders and hidden files.
    for (const QString& name : dir.entryList(QDir::Files))
        if (match.match(name).hasMatch())
            files << dir.filePath(name);
    return files;
}

namespace {

// No one to tell: the first line and the rest as an error line of the order.
void reportAsOrderError(const QString& text)
{
    // The text is split at its first CR LF, and the later line breaks become spaces. "A\r\nB\r\nC"
    // gives the error "A" with the detail "B C".
    const qsizetype cut = text.indexOf(QLatin1String("\r\n"));
    if (cut < 0)
        ReportOrderError(text, QString());
    else
        ReportOrderError(text.left(cut), text.mid(cut + 2).replace(QLatin1String("\r\n"), QLatin1String(" ")));
}

} // namespace

bool MakeExportFolder(const QString& folder, QString* reason)
{
    // The folder helper answers 0 on success.
    return filehandle::makeFolder(ToDiskPath(folder), reason) == 0;
}

// Whether to book is decided at construction, before the export writes. The hindrance is looked up
// only when booking is wanted.
ExportBooking::ExportBooking()
    : wanted_(settings::index(QStringLiteral("Restplatten_verbuchen")) == 1
              && !Order().Header.checked(QStringLiteral("Verbucht")))
{
    if (wanted_)
        hindrance_ = StockBookingHindrance();
}

void ExportBooking::finish(const QString& written) const
{
    if (!wanted_)
        return;
    // An empty hindrance means the booking can happen; otherwise only the message is shown and
    // nothing is booked.
    if (hindrance_.isEmpty())
        BookStock(false, false);
    else
        TellOrLog(written + QStringLiteral("\r\nDer Lagerbestand wurde nicht verbucht: ") + hindrance_);
}

void ReportExportRefused(const QString& refusal)
{
    // The count rises before anything is shown, so RunBatchExport sees the failure even if the
    // message fails.
    ++ReportedExportFailures();
    const QString text = WithOlderSawFiles(refusal);
    if (Unattended())
        reportAsOrderError(text);
    else
        platform::showMessage(text);
}

void ReportExportError(const QString& errorText)
{
    ++ReportedExportFailures();
    const QString text = WithOlderSawFiles(errorText);
    if (Unattended())
        reportAsOrderError(text);
    else
        platform::showNotice(text, platform::Icon::Error);
}

// Every line, the last one included, ends with CR LF; an empty list gives empty text.
QByteArray ExportLineBytes(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return codepage::toAnsi(text);
}

bool WriteExportLines(const QString& path, const QStringList& lines)
{
    QString error;
    // The file is written at its on-disk path, but the error names the stored path.
    if (WriteExportFile(ToDiskPath(path), ExportLineBytes(lines), &error))
        return true;
    ReportFileWriteError(path, error);
    return false;
}

QString ExportPathInHome(const QString& path)
{
    // An empty or absolute path is returned unchanged.
    if (path.isEmpty() || !IsRelativePath(path))
        return path;
    return JoinPath(Program().HomeDirectory, path);
}

QString ExportNameRefusal(const QString& fileName)
{
    const QString name = FileNameOnly(fileName.trimmed());
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // "saw/.." names a folder as "saw/" does.
    if (!(dot < 0 ? name : name.left(dot)).trimmed().isEmpty() && !QString(name).remove(QLatin1Char('.')).trimmed().isEmpty())
        return {};
    return QStringLiteral("Der Dateiname \"%1\" nennt keine Datei (leer oder nur eine Endung): nichts geschrieben.")
        .arg(fileName);
}

bool ExportNameGiven(const QString& fileName)
{
    const QString refusal = ExportNameRefusal(fileName);
    if (refusal.isEmpty())
        return true;
    ReportExportRefused(refusal);
    return false;
}

bool CommitExportFiles(atomicfile::FileSet& set)
{
    const QStringList targets = set.targets();
    // The files of an earlier export the set leaves out, as they stand now.
    QStringList leaving;
    // A retired file is kept in this list only if it exists and is not also a target, compared by
    // exact absolute path.
    for (const QString& path : set.retired()) {
        const QString file = QFileInfo(path).absoluteFilePath();
        if (QFileInfo(file).isFile() && std::none_of(targets.begin(), targets.end(), [&](const QString& t) {
                return QFileInfo(t).absoluteFilePath() == file;
            }))
            leaving << file;
    }
    // The notes are told whether or not the commit succeeded.
    const atomicfile::WriteResult placed = set.commit();
    // What putting the folder's interrupted sets in order left to say (a
    // record another user planted there, put aside) is told, not dropped.
    for (const QString& note : set.notes()) {
        if (Unattended())
            WriteBatchLogLine(note);
        else
            platform::showNotice(note, platform::Icon::Warning);
    }
    if (placed) {
        for (const QString& target : targets)
            RecordWrittenExportFile(target);
        // What went with the set is named in a batch run's log.
        for (const QString& file : std::as_const(leaving))
            if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
                WriteBatchLogLine(QStringLiteral("Datei eines früheren Exports entfernt: ") +
                                  QDir::toNativeSeparators(file));
        return true;
    }
    // The path and error come from the failing file, with the system text taken from the errno
    // recorded when it failed.
    ReportFileWriteError(placed.path, placed.reason, LastErrorText(placed.error));
    return false;
}

void ReportFileWriteError(const QString& fileName, const QString& reason)
{
    // LastErrorText() is read at this call, so this overload must follow the failing write before
    // errno changes; WriteExportFile restores errno for this.
    ReportFileWriteError(fileName, reason, LastErrorText());
}

void ReportFileWriteError(const QString& fileName, const QString& reason, const QString& systemText)
{
    QString text = filehandle::aboutFile(QStringLiteral("Fehler beim Speichern der Datei %1\r\n%2"), fileName, reason);
    // The system's error ("Fehler 28 Kein Speicherplatz mehr auf dem Gerät")
    // only where the reason does not say it already, nor names the file or
    // a folder on its way (a link there that is not followed: the system's
    // words would only blur what was refused).
    static const QRegularExpression numbered(QStringLiteral("^Fehler \\d+ "));
    // "Fehler 28 Kein Speicherplatz mehr auf dem Gerät" is reduced to "Kein Speicherplatz mehr auf
    // dem Gerät" before testing whether the reason already contains it.
    const QString message = QString(systemText).remove(numbered);
    if (!systemText.isEmpty() && !reason.contains(message) &&
        filehandle::reasonNames(fileName, reason) == filehandle::ReasonNames::Neither)
        text += QStringLiteral("\r\n") + systemText;
    ReportExportError(text);
}

std::optional<std::pair<QString, int>> ChooseExportFile(const QString& caption, const QString& filter,
                                                        const QString& folder, const QString& name, int entry,
                                                        const QString& defaultSuffix)
{
    const std::optional<platform::FileChoice> choice =
        platform::chooseSaveFile(caption, filter, folder, name, entry - 1, defaultSuffix);
    if (!choice)
        return std::nullopt;
    return std::make_pair(choice->path, choice->filterIndex + 1);
}
