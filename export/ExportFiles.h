#pragma once
// Writing and reporting the files of the machine and plan exports.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace atomicfile {
class FileSet;
}

// A relative export target (a stored path) taken in the home folder; an
// absolute one stays. What ran before (a document entering its folder) never
// moves an export's files.
QString ExportPathInHome(const QString& path);

// The name rule of an export's file: a name that names no file (empty, a
// folder, or only an extension: "out/.csv", "saw/", "<CSV_DATEINAME>" left
// empty) is refused with these words; empty when it names a file. A batch
// judges its output lines by it before it books.
QString ExportNameRefusal(const QString& fileName);
// An export's file name that names no file is refused with
// ReportExportRefused (ExportNameRefusal's words): nothing is written, no
// hidden ".csv" or ".0001.SAW".
bool ExportNameGiven(const QString& fileName);

// Makes the folder with the folders above it that are missing; false and
// the system's reason (in German) for the first that cannot be made.
bool MakeExportFolder(const QString& folder, QString* reason);

// Puts a set of files that belong together (the saw files of one run) in
// place as a whole: a file that could not be written or put in place keeps
// the old set, is reported (ReportFileWriteError) and answers false. The
// files of an earlier export the set retired and did not write again go
// with it, each named in a batch run's log.
bool CommitExportFiles(atomicfile::FileSet& set);

// Writes the bytes to path under a temporary name and renames it into place
// once every byte is flushed; an older file stays when that fails. On failure
// *error (when given) holds the reason.
bool WriteExportFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The lines, each ended by CR LF, in the system code page.
QByteArray ExportLineBytes(const QStringList& lines);
// The lines as above, written as above
// to the file (a stored path, found on disk without regard to case); a
// failure is reported (ReportFileWriteError) and answers false.
bool WriteExportLines(const QString& path, const QStringList& lines);

// "Fehler beim Speichern der Datei <name>", CR LF, the reason: a notice when
// someone can answer, an error line of the order (the batch line fails)
// otherwise.
void ReportFileWriteError(const QString& fileName, const QString& reason);
// The same told later, with the system's error text as it was when writing
// failed (LastErrorText() of the thread that wrote).
void ReportFileWriteError(const QString& fileName, const QString& reason, const QString& systemText);
// Any other failure of an export, reported the same way.
void ReportExportError(const QString& text);
// How many export failures were reported in this program run: the machine
// export marks an order as exported only when its writer reported none.
int& ReportedExportFailures();
// An export that does not write (the order not optimised, nothing to write)
// says so and counts as failed: a plain notice when someone can answer, an
// error line of the order otherwise (the batch line fails with the reason in
// its log).
void ReportExportRefused(const QString& text);

// The files put in place while a record stands (by WriteExportFile,
// CommitExportFiles and the spreadsheet output), in order: what one export
// wrote, for its note and to tell an export that wrote nothing from one that
// did. Records nest; each sees the files written while it stands.
class ExportFilesRecord {
public:
    ExportFilesRecord();
    ~ExportFilesRecord();
    ExportFilesRecord(const ExportFilesRecord&) = delete;
    ExportFilesRecord& operator=(const ExportFilesRecord&) = delete;
    const QStringList& files() const { return files_; }
    // The user cancelled the export (an option dialog closed without OK):
    // it wrote nothing and that is no failure.
    bool cancelled() const { return cancelled_; }

private:
    friend void RecordWrittenExportFile(const QString& path);
    friend void RecordExportCancelled();
    QStringList files_;
    bool cancelled_ = false;
    ExportFilesRecord* outer_;
};
// Called where a file of an export is put in place.
void RecordWrittenExportFile(const QString& path);
// Called where the user cancels an export.
void RecordExportCancelled();
// The export note of a file chosen for an export: that file when the export
// wrote it, else the files it wrote, one a line (the first twelve, then
// "und n weitere").
QString ExportNoteOf(const QString& chosen, const QStringList& written);

// The stock booking that follows an export (the setting
// "Restplatten_verbuchen" at 1 and the order not booked yet), looked at
// before the export writes. After an export that wrote, `finish` books; when
// the booking cannot happen (the order not optimised or not saved) it books
// nothing and says once what was written and why the stock was not booked.
class ExportBooking {
public:
    ExportBooking();
    // The booking is wanted and cannot happen: the export tells no success
    // of its own, finish says it.
    bool hindered() const { return wanted_ && !hindrance_.isEmpty(); }
    // `written`: what the export wrote, as the user is to read it (told
    // only when the booking cannot happen).
    void finish(const QString& written) const;

private:
    bool wanted_ = false;
    QString hindrance_;
};

// The files of a saw export's target while the export runs: its own files
// as an earlier run may have left them (e.g. "Auftrag.AC", "Auftrag_1.AC").
// While one stands, the first failure the export reports (ReportExportError,
// ReportExportRefused, WithOlderSawFiles) names those on disk, with their
// date: a refused or failed export never leaves older files for the saw
// without saying so.
class SawExportFiles {
public:
    explicit SawExportFiles(std::function<QStringList()> files);
    ~SawExportFiles();
    SawExportFiles(const SawExportFiles&) = delete;
    SawExportFiles& operator=(const SawExportFiles&) = delete;

private:
    friend QString WithOlderSawFiles(const QString& text);
    std::function<QStringList()> files_;
    SawExportFiles* outer_;
    bool told_ = false;
};
// The text and, the first time in a running saw export, the older files of
// its target that stay on disk (none: the text alone).
QString WithOlderSawFiles(const QString& text);
// "Diese älteren Dateien bleiben unverändert liegen:" and each existing file
// of `paths` with its date; empty when none exists.
QString OlderFilesText(const QStringList& paths);
// The files in `folder` whose names match `pattern` (without regard to case).
QStringList FilesMatching(const QString& folder, const QString& pattern);

// The save dialog of an export ("Text|mask|Text|mask" entries, numbered from
// 1; an empty caption gives the dialog's own title): the chosen path and
// entry; nullopt when cancelled or when it cannot be shown (no one there:
// cancelled unless a script answers). A name typed without extension gets
// defaultSuffix.
std::optional<std::pair<QString, int>> ChooseExportFile(const QString& caption, const QString& filter,
                                                        const QString& folder, const QString& name, int entry,
                                                        const QString& defaultSuffix = QString());
