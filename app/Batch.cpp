#include "app/Batch.h"

#include "app/CloseQuery.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "foundation/PathLookup.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/PlanFiles.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/NameGate.h"
#include "platform/OpenForWriting.h"
#include "platform/SettingsOrigin.h"
#include "foundation/SharedFile.h"
#include "foundation/BookedLists.h"
#include "foundation/BookingJournal.h"
#include "foundation/SharedDatabase.h"
#include "app/StockBooking.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/SystemInfo.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
#include "reports/Services.h"

#if __has_include("optimiser/OptimisationRun.h")
#include "optimiser/OptimisationRun.h"
#include "optimiser/OptimisationProfiles.h"
#define QUORIX_HAS_RUN_OPTIMISATION 1
#else
#include "optimiser/NewEngineDriver.h"
#endif
#if __has_include("workspace/Booking.h")
#include "workspace/Booking.h"
#define QUORIX_HAS_BOOKING 1
#endif

#include <algorithm>

#include <QApplication>
#include <QStringDecoder>
#include "platform/Codepage.h"
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString CrLf = QStringLiteral("\r\n");
int exitCode = 0;

QString homeFolder()
{
    const QString home = Program().HomeDirectory;
    return home.isEmpty() ? QDir::currentPath() : DiskPath(home);
}

// What one run knows of its order's files and lists.
struct RunFiles {
    // The lists "IMPORT IMP" read from "CSV_DATEI" into the order now open:
    // a booking of it books them.
    QList<booking::BookedList> inOrder;
    // Every list the run imported: archived at its end.
    QList<booking::BookedList> toArchive;
    // The order files this run opened or wrote as the order now open
    // (absolute): only these may a save or a booking of the order write over.
    QStringList ownOrders;
    // The file the order now open was read from or last saved as
    // (absolute), empty for an order not saved yet: a return of its stock
    // marks that very file.
    QString orderFile;
    // The order files this run booked: none of them is returned by a later
    // line, or replaced by another order of the run.
    QStringList bookedOrders;
    // What the line running now wrote (for its "[OK]").
    QStringList written;
    // The lists this run booked, with the order file they were booked as.
    QHash<QString, QString> bookedAs;
    // The file each list was imported from, held open until the archive has
    // taken what was read of it.
    QHash<QString, std::shared_ptr<QFile>> held;
    // The archive folder and the lists' folders as the check before the
    // booking met them, held until the archive has taken the lists.
    std::vector<std::shared_ptr<ArchiveFolders>> archiveFolders;
    // The order files at whose name a booked order of an earlier run stood,
    // and the name this run kept that order under.
    QHash<QString, QString> keptAside;
    // The booked order whose job this run finishes (a list met booked by a
    // run that did not end): it is not optimised or booked again, and it is
    // saved at its own name only.
    QString finishing;
    // The script's lines, all of them.
    QStringList script;
    // The script's lines after the line running now, and the number of the
    // first of them.
    QStringList linesAfter;
    int firstAfter = 0;
};

// The name `path` stands for the file open in `file`.
bool nameHolds(const QString& path, const QFile& file)
{
    struct stat named {}, open {};
    return file.isOpen() && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           ::fstat(file.handle(), &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// What a file's size and time of change are now: a list another program
// writes into changes them.
struct ListState {
    off_t size = -1;
    struct timespec changed {};
    bool operator==(const ListState& o) const
    {
        return size == o.size && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};
ListState listState(const QFile& file)
{
    ListState state;
    struct stat st {};
    if (::fstat(file.handle(), &st) == 0) {
        state.size = st.st_size;
        state.changed = st.st_mtim;
    }
    return state;
}

// How long a list that is still being written is waited for, and how long
// it must have been still to count as written: longer than the pause of a
// CAD program that writes its lines one by one, opening the list anew for
// each (between its lines no one holds the list open).
constexpr int kListWaitMs = 30000;
constexpr int kListStillMs = 2000;

RunFiles& runFiles()
{
    static RunFiles files;
    return files;
}

QString absoluteFile(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The script the run reads and the users who could have written it: a name
// the script gives leads the run only as far as every one of them could go.
// A script only the running user could have written leads anywhere.
struct ScriptNames {
    QString script;
    filehandle::Writers writers;
    bool judged = false; // another user could have written the script
};
ScriptNames& scriptNames()
{
    static ScriptNames names;
    return names;
}

// How a name the script gives is used.
enum class NamedUse { Read, WriteFile, WriteFolder };

// Why the run does not use the name `path` the script gives as `use` (the
// name gate's judgement, see namegate::refusal): one of the users who could
// have written the script could not read that file (or see whether it is
// there), replace it (or make it), or write into that folder (one not
// there yet: the nearest above it that is) himself. Words that name the
// file, the script and that user; empty where every one of them could.
QString scriptNameRefusal(const QString& path, NamedUse use)
{
    const ScriptNames& names = scriptNames();
    if (!names.judged || path.trimmed().isEmpty())
        return {};
    const QString file = absoluteFile(path);
    if (settings::othersLinkOnTheWay(file))
        return {};
    const namegate::Named name =
        namegate::Named::from(QDir::toNativeSeparators(file), QString(), {names.script, names.writers},
                              QStringLiteral("der Batch-Datei "));
    switch (use) {
    case NamedUse::Read: return namegate::refusal(name, file, namegate::Use::Read);
    case NamedUse::WriteFolder: return namegate::refusal(name, file, namegate::Use::Folder);
    case NamedUse::WriteFile: break;
    }
    return namegate::refusal(name, file, namegate::Use::Replace);
}

} // namespace

bool BatchExportNamesFile(const QString& command)
{
    static const QStringList commands{QStringLiteral("EXPORT CSV"), QStringLiteral("EXPORT TEILELISTE"),
                                      QStringLiteral("EXPORT PLATTENLISTE"), QStringLiteral("EXPORT ALTENDORF"),
                                      QStringLiteral("EXPORT HOLZMA")};
    return commands.contains(command);
}

QString BatchScriptWriteRefusal(const QString& path, bool folder)
{
    return scriptNameRefusal(path, folder ? NamedUse::WriteFolder : NamedUse::WriteFile);
}

namespace {

// A name the script gives that the run does not use is named as the
// line's error; false then.
bool scriptNameUsable(const QString& path, NamedUse use)
{
    const QString refusal = scriptNameRefusal(path, use);
    if (refusal.isEmpty())
        return true;
    ReportOrderError(QStringLiteral("Name aus der Batch-Datei nicht verwendet:"), refusal);
    return false;
}

// Where "SPEICHERN" and "VERBUCHEN" save the order: the order's name with
// ".WOP", in the order folder.
QString orderSavePath()
{
    Order().CurrentOrderFile = WithExtension(Order().CurrentOrderFile, QStringLiteral(".WOP"));
    return absoluteFile(OrderFileSavePath(Order().CurrentOrderFile));
}

// A file at the order's name that this run did not open or write as its
// order: a booked order is never replaced by another, and a booking writes
// over no file that is not its own order. Empty when the path may be written.
QString foreignOrderFile(const QString& path, bool booking)
{
    if (runFiles().ownOrders.contains(path) || !QFileInfo::exists(path))
        return {};
    const QString native = QDir::toNativeSeparators(path);
    if (booking::OrderFileMarkedBooked(path))
        return QStringLiteral("Der Auftrag %1 ist bereits verbucht; er wird nicht durch einen anderen Auftrag ersetzt "
                              "und nicht noch einmal verbucht.")
            .arg(native);
    if (!booking)
        return {};
    return QStringLiteral("Unter dem Namen des Auftrags steht schon die Datei %1, die dieser Ablauf nicht als diesen "
                          "Auftrag geöffnet oder gespeichert hat; die Buchung schreibt nicht über sie.")
        .arg(native);
}

void logLine(const QString& text);

// Reads the list open in `file` whole into `bytes` (`read`: whether it
// could be read), once it is at rest: no other program holds it open for
// writing (see openwriters), written last a moment ago at least
// (kListStillMs, by its time of change, or - where that lies ahead of this
// computer's clock - by watching it), and not changed while it was read. A
// list another program is still writing into or holds open is waited for,
// and read again when it has stood still and been closed; one still being
// written after the wait is not read, and the reason says so. Empty when
// `bytes` hold the list at rest.
QString readListAtRest(const QFile& file, const QString& path, QByteArray& bytes, bool* read)
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer still; // since the list was last seen to change
    still.start();
    const ListState first = listState(file);
    ListState last = first;
    bool told = false;
    for (;;) {
        const openwriters::Writing writing = openwriters::writingNow(file.handle());
        const ListState before = listState(file);
        *read = filehandle::readAll(file.handle(), bytes) == 0;
        const ListState after = listState(file);
        if (!*read)
            return {};
        if (!(after == before) || !(after == last)) {
            last = after;
            still.restart();
        }
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 age = (qint64(now.tv_sec) - qint64(after.changed.tv_sec)) * 1000 +
                           (qint64(now.tv_nsec) - qint64(after.changed.tv_nsec)) / 1000000;
        // Closed by its writer before the read, and not written since.
        if (!writing.held && !openwriters::writingNow(file.handle()).held && after == before &&
            after == listState(file) && (age >= kListStillMs || still.elapsed() >= kListStillMs))
            return {};
        const QString holder = writing.by.isEmpty() ? QStringLiteral("einem anderen Programm") : writing.by;
        if (!told && (writing.held || !(after == first))) {
            logLine(writing.held ? QStringLiteral("Hinweis: Die Liste %1 ist von %2 zum Schreiben geöffnet; es wird "
                                                  "gewartet, bis sie fertig geschrieben und geschlossen ist.")
                                       .arg(QDir::toNativeSeparators(path), holder)
                                 : QStringLiteral("Hinweis: Die Liste %1 wird gerade geschrieben; es wird gewartet, bis "
                                                  "sie fertig geschrieben ist.")
                                       .arg(QDir::toNativeSeparators(path)));
            told = true;
        }
        if (waited.elapsed() >= kListWaitMs) {
            if (writing.held)
                return QStringLiteral("Die Liste %1 ist seit %2 Sekunden von %3 zum Schreiben geöffnet; sie wird nicht "
                                      "halb eingelesen. Der nächste Ablauf liest sie, wenn sie fertig geschrieben und "
                                      "geschlossen ist.")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(kListWaitMs / 1000)
                    .arg(holder);
            return QStringLiteral("Die Liste %1 wird seit %2 Sekunden geschrieben (ihre Größe oder Änderungszeit "
                                  "ändert sich noch); sie wird nicht halb eingelesen. Der nächste Ablauf liest sie, "
                                  "wenn sie fertig geschrieben ist.")
                .arg(QDir::toNativeSeparators(path))
                .arg(kListWaitMs / 1000);
        }
        QThread::msleep(age >= 0 && age < kListStillMs ? std::clamp<qint64>(kListStillMs - age, 10, 100) : 100);
    }
}

// Waits, as long as a list still being written is waited for at its
// import, until no other program holds the list open in `file` for
// writing; empty then, else who still holds it, in words.
QString waitUntilListClosed(const QFile& file)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const openwriters::Writing writing = openwriters::writingNow(file.handle());
        if (!writing.held)
            return {};
        if (waited.elapsed() >= kListWaitMs)
            return writing.by.isEmpty() ? QStringLiteral("einem anderen Programm") : writing.by;
        QThread::msleep(100);
    }
}

// Why a list of the order open no longer holds the bytes it was imported
// with (another program writes into it still), empty when each does. A
// list another program put at its name since (its next list) changes
// nothing: the list read is held open, and it is what is booked and
// archived.
QString listsChangedSinceImport()
{
    for (const booking::BookedList& list : std::as_const(runFiles().inOrder)) {
        const std::shared_ptr<QFile> held = runFiles().held.value(list.file);
        QByteArray bytes;
        if (held && filehandle::readAll(held->handle(), bytes) == 0 && digest::sha256(bytes) == list.digest) {
            // The bytes read, and no program has opened it to write on.
            const openwriters::Writing writing = openwriters::writingNow(held->handle());
            if (!writing.held)
                continue;
            return QStringLiteral("Die Liste %1 ist seit dem Einlesen von %2 zum Schreiben geöffnet worden; sie wird "
                                  "wohl noch geschrieben. Es wird nichts verbucht, damit die Liste nicht halb verbucht "
                                  "wird; der nächste Ablauf liest sie neu ein und verbucht sie einmal.")
                .arg(QDir::toNativeSeparators(list.file),
                     writing.by.isEmpty() ? QStringLiteral("einem anderen Programm") : writing.by);
        }
        return QStringLiteral("Die Liste %1 wurde nach dem Einlesen geändert; sie wird wohl noch geschrieben. Es wird "
                              "nichts verbucht, damit die Liste nicht halb verbucht wird; der nächste Ablauf liest sie "
                              "neu ein und verbucht sie einmal.")
            .arg(QDir::toNativeSeparators(list.file));
    }
    return {};
}

// The order open is done with: what the run knew of its files and lists is
// no more the next order's.
void forgetOrderFiles()
{
    RunFiles& files = runFiles();
    files.inOrder.clear();
    files.finishing.clear();
    files.ownOrders.clear();
    files.orderFile.clear();
}

// The run goes on with a new, empty order: the order open (booked, or
// ended by "ENDE") stands as it was saved, and no later line adds to it,
// returns its stock or saves it under another name.
void startNewOrder()
{
    Order().OrderModified = false;
    NewOrder(false);
    // An import brings its rows from the new order's first row on.
    ImportState().ImportRowCursor = 1;
    forgetOrderFiles();
}

// A booked order of an earlier run at the name this run's order is to take
// (a script that gives every list the same order number): it is kept under
// a free name beside it ("K1 (2).WOP"), said in the log, and the name is
// this order's. One a booking record still names stays where it is: the
// booking may yet need it there. Empty when the name is free now, else why
// it is not.
QString keepBookedOrderAside(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    // One this run booked is this run's: not renamed, not replaced.
    if (runFiles().bookedOrders.contains(path))
        return QStringLiteral("Der Auftrag %1 wurde in diesem Ablauf verbucht; ein anderer Auftrag des Ablaufs wird "
                              "nicht unter seinem Namen gespeichert oder verbucht. Bitte jedem Auftrag des Ablaufs "
                              "eine eigene AUFTRAGSNUMMER geben.")
            .arg(native);
    for (const QString& record : booking::JournalPaths()) {
        booking::Journal journal;
        const bool read = booking::ReadJournal(record, journal);
        if (read && QDir::cleanPath(journal.orderFile) != path)
            continue;
        return QStringLiteral("Der Auftrag %1 ist bereits verbucht, und die Buchungsaufzeichnung %2 %3; er wird nicht "
                              "umbenannt, nicht ersetzt und nicht noch einmal verbucht.")
            .arg(native, QDir::toNativeSeparators(record),
                 read ? QStringLiteral("nennt ihn noch") : QStringLiteral("kann nicht gelesen werden"));
    }
    // A list booked with it whose job did not end: a rerun of that job
    // opens this order at this name.
    if (const QList<bookedlists::Booked> lists = bookedlists::OfOrder(path); !lists.isEmpty())
        return QStringLiteral("Der Auftrag %1 wurde mit der Liste %2 verbucht, deren Ablauf nicht beendet wurde (die "
                              "Liste steht noch in ihrem Ordner); er wird nicht umbenannt und nicht ersetzt. Bitte den "
                              "Ablauf dieser Liste noch einmal starten: er beendet ihn ohne neue Buchung und archiviert "
                              "die Liste.")
            .arg(native, QDir::toNativeSeparators(lists.first().list.file));
    QString keptAs;
    if (const QString why = KeepUnderFreeName(path, &keptAs); !why.isEmpty())
        return QStringLiteral("Der Auftrag %1 ist bereits verbucht und kann nicht unter einem freien Namen erhalten "
                              "werden: %2; er wird nicht ersetzt.")
            .arg(native, why);
    logLine(QStringLiteral("Hinweis: Unter dem Namen %1 stand der verbuchte Auftrag eines früheren Ablaufs; er bleibt "
                           "als %2 erhalten, der Name gehört jetzt diesem Auftrag.")
                .arg(native, QDir::toNativeSeparators(keptAs)));
    runFiles().keptAside.insert(path, keptAs);
    return {};
}

// The booked order of an earlier run at the name the order now open is
// saved under - still there, or kept aside from there by this run: the
// files a line writes at this order's names may have been that order's.
// Words for the log, empty when there is none.
QString bookedOrderOfEarlierRun()
{
    const QString file = Order().CurrentOrderFile;
    if (FileNameNoExt(file).isEmpty())
        return {};
    const QString path = absoluteFile(OrderFileSavePath(WithExtension(file, QStringLiteral(".WOP"))));
    if (const QString kept = runFiles().keptAside.value(path); !kept.isEmpty())
        return QStringLiteral("der verbuchte Auftrag eines früheren Ablaufs stand unter dem Namen %1 und ist als %2 "
                              "erhalten")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(kept));
    if (!runFiles().ownOrders.contains(path) && booking::OrderFileMarkedBooked(path))
        return QStringLiteral("unter dem Namen %1 steht der verbuchte Auftrag eines früheren Ablaufs")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

// A list recorded as booked, in words: what happened, and what the user may do.
QString bookedListText(const bookedlists::Booked& b)
{
    const QString list = QDir::toNativeSeparators(b.list.file);
    const QString order = QDir::toNativeSeparators(b.orderFile);
    if (b.pending)
        return QStringLiteral("Die Liste %1 wird schon mit dem Auftrag %2 verbucht (Buchung %3, Buchungsprotokoll %4); "
                              "sie wird nicht ein zweites Mal verbucht.")
            .arg(list, order, b.bookingId, QDir::toNativeSeparators(b.record));
    return QStringLiteral("Die Liste %1 wurde %2als Auftrag %3 verbucht und steht noch in ihrem Ordner; sie wird nicht "
                          "noch einmal eingelesen und verbucht. Bitte den Auftrag %3 prüfen und die Liste aus dem "
                          "Ordner nehmen; soll sie doch ein zweites Mal verbucht werden, die Aufzeichnung %4 löschen.")
        .arg(list, b.time.isEmpty() ? QString() : QStringLiteral("am %1 ").arg(b.time), order,
             QDir::toNativeSeparators(b.record));
}

// A run that fails after its booking leaves each list it booked in its
// folder, for a rerun to end the job without booking it again (see the
// import); the bytes it booked go into the archive now, so that they are
// kept whatever comes to stand at the list's name before that rerun. A list
// whose bytes the archive holds already is left as it is.
void keepBookedBytes()
{
    for (const booking::BookedList& list : std::as_const(runFiles().toArchive)) {
        const QString order = runFiles().bookedAs.value(list.file);
        const std::shared_ptr<QFile> held = runFiles().held.value(list.file);
        if (order.isEmpty() || !held || list.digest.isEmpty())
            continue;
        const std::optional<bookedlists::Booked> booked = bookedlists::Find(list);
        if (booked && !booked->archivedCopy.isEmpty() &&
            bookedlists::ListOnDisk(booked->archivedCopy).digest == list.digest)
            continue;
        // The copy is noted in the list's record, or the rerun that ends the
        // job would archive the list a second time: a record that cannot
        // take the note gets no copy.
        QString why;
        if (!booked || booked->pending)
            why = QStringLiteral("die Liste ist nicht als verbucht aufgezeichnet.");
        else if (const QString hindrance = atomicfile::writeHindrance(booked->record); !hindrance.isEmpty())
            why = hindrance;
        QString copy;
        if (why.isEmpty())
            why = CopyListIntoArchive(list.file, ListAsRead{held->handle(), list.digest}, &copy);
        if (!why.isEmpty()) {
            const QString text = QStringLiteral("Der Auftrag %1 wurde verbucht; die verbuchte Liste %2 kann nicht ins "
                                                "Archiv kopiert werden: %3")
                                     .arg(QDir::toNativeSeparators(order), QDir::toNativeSeparators(list.file), why);
            logLine(QStringLiteral("FEHLER: ") + text);
            AddOrderErrorLine(BatchErrors, text);
            continue;
        }
        if (copy.isEmpty())
            continue; // no archive
        if (QString error; !bookedlists::NoteArchivedCopy(list, copy, &error)) {
            logLine(QStringLiteral("FEHLER: ") + error);
            AddOrderErrorLine(BatchErrors, error);
        }
        logLine(QStringLiteral("Hinweis: Der Auftrag %1 wurde verbucht, der Ablauf endet aber mit Fehlern: die Liste %2 "
                               "bleibt in ihrem Ordner, damit ein neuer Ablauf ihn beendet; die verbuchte Fassung steht "
                               "als %3 im Archiv.")
                    .arg(QDir::toNativeSeparators(order), QDir::toNativeSeparators(list.file),
                         QDir::toNativeSeparators(copy)));
    }
    runFiles().held.clear();
    runFiles().archiveFolders.clear();
}

// The steps of a run after which it may be cut off: each line done, the
// tables saved, the close, the archive. With QUORIX_KILL_AT_BATCH_STEP=N
// the program is killed after its N-th step (tests of a kill at each step).
void batchStep()
{
    static const int stopAt = qEnvironmentVariableIntValue("QUORIX_KILL_AT_BATCH_STEP");
    static int count = 0;
    if (stopAt > 0 && ++count == stopAt)
        ::raise(SIGKILL);
}

// The run marker of the data folder: made when a run starts, removed when
// it ends; found at the start of a run, it tells that the run before did
// not end (a kill, a crash, a power cut).
QString runMarkerPath() { return JoinDiskPath(homeFolder(), QStringLiteral("QUORIX.LAUF")); }

// The folders a run holds open from the moment it meets them (the home
// folder with its marker, the folders of its script and of its orders):
// what it writes or removes there later - the marker at its end, an error
// file of an earlier run - is written or removed in the folder it met,
// never in one another user swapped in by a rename meanwhile.
class RunFolders {
public:
    // Holds the folder of `file` (once); 0, or the error with its reason.
    int holdFolderOf(const QString& file, QString* reason = nullptr)
    {
        const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
        if (held_.contains(folder))
            return 0;
        if (refused_.contains(folder)) {
            if (reason)
                *reason = refused_.value(folder).second;
            return refused_.value(folder).first;
        }
        auto hold = std::make_unique<atomicfile::FolderHold>();
        QString why;
        if (const int error = hold->take(folder, &why); error != 0) {
            refused_.insert(folder, {error, why});
            if (reason)
                *reason = why;
            return error;
        }
        held_.insert(folder, hold.get());
        holds_.push_back(std::move(hold));
        return 0;
    }
    // The handle of the folder of `file`, -1 when it is not held.
    int handleOf(const QString& file) const
    {
        const atomicfile::FolderHold* hold = held_.value(QDir::cleanPath(QFileInfo(file).absolutePath()));
        return hold ? hold->handle() : -1;
    }

private:
    std::vector<std::unique_ptr<atomicfile::FolderHold>> holds_;
    QHash<QString, atomicfile::FolderHold*> held_;
    QHash<QString, std::pair<int, QString>> refused_;
};


// A log line; a log that cannot be written is closed, said on the error
// channel and counts as an error of the run (which goes on).
void logLine(const QString& text)
{
    if (!LogFileIsOpen())
        return;
    try {
        WriteLogLine(text, true);
    } catch (const LogWriteError& e) {
        CloseLogFile();
        const QString reason = QString::fromStdString(e.what());
        std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
        AddOrderErrorLine(BatchErrors, QStringLiteral("Das Protokoll kann nicht weiter geschrieben werden: ") + reason);
    }
}

// A text of several lines as one log line.
QString oneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line.trimmed();
}

// What the marker of a run that did not end says, with whose it is: the
// words of another user's marker are that user's.
QString previousRunNote(const QString& words, unsigned owner)
{
    QString text = words.left(1000).trimmed();
    text.replace(QLatin1String("\r\n"), QLatin1String(", "));
    text = oneLine(text);
    const QString said = owner == ::geteuid()
                             ? text
                             : QStringLiteral("nach der Laufmarke des Benutzers %1: %2")
                                   .arg(filehandle::userName(owner), text);
    return QStringLiteral("Hinweis: Der vorige Ablauf in diesem Ordner wurde nicht beendet (") + said +
           QStringLiteral("); was er nach seiner letzten Zeile im Protokoll getan hat, ist nicht gesichert.");
}

// What a batch run answered without anyone seeing it goes into its log; a
// message (anything but an information) is an error of the run: into the
// log and the error lines, with the script line it came from.
void tellUnattended(const platform::DialogRequest& r, const platform::DialogAnswer& a)
{
    using Kind = platform::DialogRequest::Kind;
    const QString caption = r.caption.isEmpty() ? QString() : r.caption + QStringLiteral(": ");
    const bool notice = r.kind == Kind::Message || r.kind == Kind::TimedNotice
                        || (r.kind == Kind::Confirm && r.buttons.size() <= 1);
    if (notice) {
        if (r.icon == platform::Icon::Information) {
            logLine(QStringLiteral("Hinweis: ") + caption + oneLine(r.text));
            return;
        }
        OrderErrorFlag = true;
        logLine(QStringLiteral("FEHLER: ") + caption + oneLine(r.text));
        AddOrderErrorLine(BatchErrors, QString(caption + r.text).replace(QLatin1Char('\n'), QLatin1String("\r\n"))
                                           .replace(QLatin1String("\r\r\n"), QLatin1String("\r\n")));
        return;
    }
    QString answer;
    switch (r.kind) {
    case Kind::Confirm:
        answer = platform::buttonCaption(a.button);
        break;
    case Kind::OpenFile:
    case Kind::SaveFile:
    case Kind::Folder:
        logLine(QStringLiteral("Dateiauswahl ohne Anzeige abgebrochen: ") + caption
                + QDir::toNativeSeparators(JoinDiskPath(r.folder, r.fileName)));
        return;
    default:
        answer = a.accepted() ? (a.text.isEmpty() && a.index >= 0 ? r.items.value(a.index) : a.text)
                              : QStringLiteral("abgebrochen");
        break;
    }
    logLine(QStringLiteral("Ohne Anzeige beantwortet: ") + caption + oneLine(r.text) + QStringLiteral(" -> ") + answer);
}

void showProgress()
{
    if (BatchHooks().ShowProgress)
        BatchHooks().ShowProgress(Batch().ProgressText);
}

// Whether a person may be at the display. While the run goes on nothing waits
// for them (Unattended() holds), except what the script itself asks for:
// MELDUNG, WARTEN and the self-closing report of a failed run. Without a
// display those go to the log.
bool displayThere()
{
    return platform::dialogs().interactive();
}

// The master tables the runner's commands work on; the start-up normally
// opens them, a run started without them opens them here.
void ensureMasterTables()
{
    if (Platten)
        return;
    CreateTables();
    for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest}) {
        if (t)
            t->Open();
    }
}

TDatenBank* tableNamed(const QString& name)
{
    for (TDatenBank* t : {Platten, Rest, Artikel, Service, Kanten, Kunden, Stangen}) {
        if (t && t->TableName() == name)
            return t;
    }
    return nullptr;
}

// The master tables as the close query saves them. A table that could not
// be saved fails the run: the log and the error file say which and why.
void saveMasterTables()
{
    ProgramState& p = Program();
    StartHooks& h = Hooks();
    TableWaitOperation saving;
    for (const QString& table : CloseTableOrder()) {
        if (table == QLatin1String("Platten") && p.BoardDataReadOnly) {
            logLine(QStringLiteral("Plattendaten werden nicht gespeichert"));
            continue;
        }
        TDatenBank* t = tableNamed(table);
        const bool saved = h.SaveTable ? h.SaveTable(table) : !t || t->Close();
        if (!saved && t) {
            // The table stays as it was on disk.
            const QString reason = t->LastSaveError();
            ReportOrderError(QStringLiteral("Tabelle ") + table + QStringLiteral(" konnte nicht gespeichert werden:"),
                             reason.isEmpty() ? QStringLiteral("Unbekannter Fehler") : reason);
            Batch().Failed = true;
        }
    }
}

// The close query's saving, without a single question.
void defaultCloseMainWindow()
{
    ProgramState& p = Program();
    StartHooks& h = Hooks();
    QDir::setCurrent(homeFolder());
    if (p.ViewOnlyMode)
        return;
    if (!Frame().SettingsPassword.isEmpty())
        logLine(QStringLiteral("Passwortabfrage zum Speichern der Grund-Daten im automatischen Ablauf übergangen"));
    saveMasterTables();
    if (Frame().SelectionModified && h.SaveSelectionWindow)
        h.SaveSelectionWindow();
    OrderModel& order = Order();
    if (order.OrderModified && !order.CurrentOrderFile.isEmpty()) {
        if (!OrderFileWrite(false, false, false))
            logLine(QStringLiteral("FEHLER: Auftrag konnte nicht gespeichert werden"));
    }
    CloseOrderFile();
    if (AssemblyModifiedFlags().Formulas || AssemblyModifiedFlags().Data)
        logLine(QStringLiteral("Änderungen der Baugruppen im automatischen Ablauf nicht gespeichert"));
    if (h.WriteSettings)
        h.WriteSettings();
    if (h.SaveFormulaCollection)
        h.SaveFormulaCollection();
    if (p.FlawMode && p.IniVersion != QLatin1String("LFT") && h.SaveFlawData)
        h.SaveFlawData();
}

void defaultOptimise()
{
    ensureMasterTables();
#ifdef QUORIX_HAS_RUN_OPTIMISATION
    LoadOptimisationProfile(QString());
    RunOptimisation();
#else
    optneu::RunNewOptimiser();
#endif
}

void defaultShowOrderTab()
{
#ifdef QUORIX_HAS_RUN_OPTIMISATION
    if (RunHooksInUse().showOrderTab)
        RunHooksInUse().showOrderTab();
#endif
}

bool defaultBookStock(bool unbook, bool quiet)
{
    ensureMasterTables();
#ifdef QUORIX_HAS_BOOKING
    return BookStock(unbook, quiet);
#else
    (void)unbook;
    (void)quiet;
    ReportNotAvailable(QStringLiteral("Lagerbuchung"));
    return false;
#endif
}

// Runs an operation that reports its errors through ReportOrderError; the
// line fails when it reported one.
bool withoutReportedError(const std::function<void()>& operation)
{
    OrderErrorFlag = false;
    operation();
    return !OrderErrorFlag;
}

// Why an order number names no order file, in German; empty when it does.
QString OrderNumberRefusal(const QString& number)
{
    QString name = number;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (number.trimmed().isEmpty())
        return QStringLiteral("Die Auftragsnummer ist leer; sie nennt keine Auftragsdatei.");
    for (const QChar c : number)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("Die Auftragsnummer \"%1\" enthält ein Steuerzeichen (0x%2).")
                .arg(number)
                .arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    // What is left of the name without its dots and blanks is no name:
    // ".", "..", a folder alone, an extension alone.
    QString stem = name;
    stem.remove(QLatin1Char('.')).remove(QLatin1Char(' '));
    if (stem.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("Die Auftragsnummer \"%1\" nennt keine Auftragsdatei (\"%2\").")
            .arg(number, WithExtension(name, QStringLiteral(".WOP")));
    return {};
}

// What a command takes after its "=".
enum class Takes {
    Nothing,  // no argument
    Name,     // a name it cannot do without
    Text,     // anything, also nothing
    Seconds,  // a number of seconds, none for "until OK"
    LogName,  // the log's name, on the first line only
};

// The commands of a script and what each takes: the one list the run
// dispatches by and judges its lines by.
const QHash<QString, Takes>& scriptCommands()
{
    static const QHash<QString, Takes> commands{
        {QStringLiteral("LOGFILE"), Takes::LogName},
        {QStringLiteral("ÖFFNEN"), Takes::Name},
        {QStringLiteral("AUFTRAGSNUMMER"), Takes::Text},
        {QStringLiteral("CSV_DATEI"), Takes::Text},
        {QStringLiteral("IMPORT IMP"), Takes::Name},
        {QStringLiteral("OPTIMIEREN"), Takes::Nothing},
        {QStringLiteral("SPEICHERN"), Takes::Nothing},
        {QStringLiteral("MELDUNG"), Takes::Text},
        {QStringLiteral("EXPORT CSV"), Takes::Name},
        {QStringLiteral("EXPORT TEILELISTE"), Takes::Name},
        {QStringLiteral("EXPORT PLATTENLISTE"), Takes::Name},
        {QStringLiteral("EXPORT DXF"), Takes::Text},
        {QStringLiteral("EXPORT JPG"), Takes::Text},
        {QStringLiteral("EXPORT ALTENDORF"), Takes::Name},
        {QStringLiteral("EXPORT HOLZMA"), Takes::Name},
        {QStringLiteral("PDF DIR"), Takes::Text},
        {QStringLiteral("PDF SCHNITTPLAN"), Takes::Nothing},
        {QStringLiteral("PDF MENGENLISTE"), Takes::Nothing},
        {QStringLiteral("PDF STATISTIK"), Takes::Nothing},
        {QStringLiteral("PDF PLATTENBEDARF"), Takes::Text},
        {QStringLiteral("VERBUCHEN"), Takes::Nothing},
        {QStringLiteral("DATEI KOPIEREN"), Takes::Name},
        {QStringLiteral("WARTEN"), Takes::Seconds},
        {QStringLiteral("ENDE"), Takes::Nothing},
    };
    return commands;
}

// What a line that is not written as its command takes it does.
enum class Verdict {
    Runs,     // as written
    Ignored,  // the line runs without its argument
    Skipped,  // the line does nothing
    Fails,    // the line fails
};
struct LineJudgement {
    Verdict verdict = Verdict::Runs;
    QString caption; // the error the line is named with, empty when it runs as written
    QString detail;
};

// How the line `line` (with its argument `argument` as it will run, the
// placeholders replaced) runs; `first`: it is the script's first command.
// The one judge of a line: the run asks it before each line it runs, and a
// booking asks it for every line of the script before it books.
// `placeholdersKnown` false: the placeholders may stand for other values
// when the line runs (a line of a later order); the name of an export's
// file is then judged as the script writes it, a placeholder counting as a
// name (what it stands for is judged when the line's order is booked or
// the line runs).
LineJudgement judgeScriptLine(const QString& line, const QString& argument, bool first, bool placeholdersKnown = true)
{
    LineJudgement j;
    if (IsScriptComment(line))
        return j;
    const BatchScriptLine parsed = ParseScriptLine(line);
    const auto named = [&](Verdict verdict, const QString& caption, const QString& detail) {
        j.verdict = verdict;
        j.caption = caption;
        j.detail = detail;
        return j;
    };
    const auto found = scriptCommands().constFind(parsed.command);
    // A line that names no command does nothing, but is named: the run did
    // not do what its script says.
    if (found == scriptCommands().cend())
        return named(Verdict::Skipped, QStringLiteral("Unbekannter Befehl:"), line);
    switch (*found) {
    case Takes::Nothing:
        // One given is named, and the command runs as it stands.
        if (!parsed.argument.isEmpty())
            return named(Verdict::Ignored, QStringLiteral("Unbekanntes Argument:"),
                         QStringLiteral("%1 (%2 nimmt kein Argument; die Zeile läuft ohne es)").arg(line, parsed.command));
        break;
    case Takes::Name:
        if (parsed.argument.trimmed().isEmpty())
            return named(Verdict::Fails, QStringLiteral("Argument fehlt:"),
                         QStringLiteral("%1 (%2 braucht einen Namen nach \"=\")").arg(line, parsed.command));
        // The name rule the export names its file by: a name that names no
        // file ("saw/", "listen/.csv") fails the line, in the export's words.
        if (BatchExportNamesFile(parsed.command)) {
            if (const QString refusal = ExportNameRefusal(placeholdersKnown ? argument : parsed.argument);
                !refusal.isEmpty())
                return named(Verdict::Fails, refusal, QString());
        }
        break;
    case Takes::Text:
        break;
    case Takes::Seconds: {
        // A number of seconds, 0 (or none) for "until OK": anything else
        // is named and waits for nothing.
        const QString given = argument.trimmed();
        const int seconds = given.isEmpty() ? 0 : ParseInt(given, -1);
        if (seconds != (given.isEmpty() ? 0 : ParseInt(given, -2)) || seconds < 0)
            return named(Verdict::Skipped, QStringLiteral("Unbekanntes Argument:"),
                         QStringLiteral("%1 (WARTEN nimmt eine Zahl von Sekunden, 0 für \"bis OK\"; es wird nicht "
                                        "gewartet)")
                             .arg(line));
        break;
    }
    case Takes::LogName:
        // The log is named by the first line alone: a later one changes
        // nothing, and says so.
        if (!first)
            return named(Verdict::Skipped, QStringLiteral("LOGFILE nicht in der ersten Zeile:"),
                         QStringLiteral("%1 (nur die erste Zeile eines Ablaufs benennt das Protokoll; diese Zeile "
                                        "ändert nichts)")
                             .arg(line));
        // A name that is empty (or a placeholder that leaves nothing) is
        // no "N": the log goes where it goes by default.
        if (argument.trimmed().isEmpty())
            return named(Verdict::Skipped, QStringLiteral("LOGFILE ohne Dateinamen:"),
                         QStringLiteral("das Protokoll wird in %1 geschrieben").arg(QStringLiteral("QUORIX.LOG")));
        return named(Verdict::Skipped, QString(), QString());
    }
    return j;
}

// The lines of the script that will not run as they are written, each with
// its number and why: judged as the run judges them when it comes to them.
QStringList scriptLineFaults(const QStringList& lines)
{
    QStringList faults;
    const auto firstLine = std::find_if_not(lines.begin(), lines.end(), IsScriptComment);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QString argument = ParseScriptLine(line).argument;
        const LineJudgement j = judgeScriptLine(
            line, argument.isEmpty() ? argument : ReplaceBatchPlaceholders(argument), i == firstLine - lines.begin(), false);
        if (!j.caption.isEmpty())
            faults << QStringLiteral("Zeile %1 (%2): %3 %4").arg(i + 1).arg(line.trimmed(), j.caption, j.detail).trimmed();
    }
    return faults;
}

bool runCommand(const QString& command, const QString& argument, const QString& line)
{
    BatchState& b = Batch();
    OrderModel& order = Order();
    if (command == QStringLiteral("ÖFFNEN")) {
        if (!DiskFileExists(argument)) {
            // Something that is no file at the name (a folder, a pipe) is
            // named for what it is.
            const QString what = filehandle::whatStandsAt(DiskPath(argument));
            if (!what.isEmpty()) {
                logLine(QStringLiteral("Fehler: %1 ist keine Datei, sondern %2!").arg(argument, what));
                AddOrderErrorLine(BatchErrors,
                                  OrderErrorLine(QStringLiteral("Keine Datei, sondern %1:").arg(what), argument));
                return false;
            }
            logLine(QStringLiteral("Fehler: Datei ist nicht vorhanden!"));
            AddOrderErrorLine(BatchErrors, OrderErrorLine(QStringLiteral("Datei ist nicht vorhanden:"), argument));
            return false;
        }
        if (!scriptNameUsable(OrderFileDiskPath(argument), NamedUse::Read))
            return false;
        OrderErrorFlag = false;
        const bool opened = OrderFileRead(argument);
        Frame().BatchImportName = FileNameNoExt(argument);
        // A file that is there but could not be read, or is no order file,
        // is not the order: what follows must not optimise or save the order
        // open before as if it were. The reader's message names the reason.
        if (!opened || !order.OrderFileOpen) {
            if (!OrderErrorFlag)
                ReportOrderError(QStringLiteral("Datei kann nicht geöffnet werden:"), argument);
            return false;
        }
        // The order now open is this file: a list imported before is none of
        // it, and the files of the order before are not its own.
        forgetOrderFiles();
        runFiles().orderFile = absoluteFile(OrderFileDiskPath(argument));
        runFiles().ownOrders << runFiles().orderFile;
        return true;
    }
    if (command == QLatin1String("AUFTRAGSNUMMER")) {
        // A number becomes the order's file name: one that names no file
        // ("..", a folder, "COPY(" that leaves nothing) is refused, and the
        // order keeps the number it had.
        if (!argument.isEmpty()) {
            const QString before = Frame().BatchOrderNumber;
            SetBatchOrderNumber(argument);
            const QString number = Frame().BatchOrderNumber;
            if (const QString refusal = OrderNumberRefusal(number); !refusal.isEmpty()) {
                Frame().BatchOrderNumber = before;
                ReportOrderError(QStringLiteral("Auftragsnummer nicht möglich:"),
                                 argument == number ? refusal : refusal + QStringLiteral(" (%1)").arg(argument));
                return false;
            }
            // The number names the order the run saves and its error file,
            // which a later run removes: as every other name of the script,
            // only where every writer of the script could replace them.
            for (const QString& path : {OrderFileDiskPath(WithExtension(number, QStringLiteral(".WOP"))),
                                        BatchErrorFilePath(number, QString())}) {
                if (!scriptNameUsable(absoluteFile(path), NamedUse::WriteFile)) {
                    Frame().BatchOrderNumber = before;
                    return false;
                }
            }
        }
        SetBatchOrderNumber(argument);
        b.ProgressText += QStringLiteral(" ") + Frame().BatchOrderNumber;
        return true;
    }
    if (command == QLatin1String("CSV_DATEI")) {
        if (!argument.trimmed().isEmpty() && !scriptNameUsable(absoluteFile(ToDiskPath(argument)), NamedUse::Read))
            return false;
        b.CsvFile = argument;
        return true;
    }
    if (command == QLatin1String("IMPORT IMP")) {
        // The definition the line names is read only where every writer of
        // the script could read it, and so is the list it names.
        if (const QString definition = ImportDefinitionOnDisk(argument);
            !definition.isEmpty() && !scriptNameUsable(absoluteFile(definition), NamedUse::Read))
            return false;
        if (BatchHooks().HideProgress)
            BatchHooks().HideProgress();
        // A list is never added to a booked order: it is read into a new one.
        if (order.Header.checked(QStringLiteral("Verbucht"))) {
            logLine(QStringLiteral("Hinweis: Der Auftrag %1 ist verbucht; die Liste wird in einen neuen Auftrag "
                                   "eingelesen.")
                        .arg(QDir::toNativeSeparators(runFiles().orderFile.isEmpty() ? order.CurrentOrderFile
                                                                                     : runFiles().orderFile)));
            startNewOrder();
        }
        ImportQuantityFactor() = 1;
        const qsizetype errorsBefore = BatchErrors.size();
        // A list booked by an earlier run that did not get to archive it is
        // not imported again: this run ends that job with the order booked.
        booking::BookedList list;
        // The list is held open from here: what is booked and archived is
        // this file with the bytes read now.
        auto held = std::make_shared<QFile>();
        if (!b.CsvFile.isEmpty()) {
            const QString path = absoluteFile(ToDiskPath(b.CsvFile));
            if (filehandle::openToRead(*held, path) == 0) {
                QByteArray bytes;
                bool read = false;
                if (const QString busy = readListAtRest(*held, path, bytes, &read); !busy.isEmpty()) {
                    ReportOrderError(QStringLiteral("Liste wird noch geschrieben:"), busy);
                    return false;
                }
                if (read)
                    list = booking::BookedList{path, digest::sha256(bytes), bytes.size()};
                // A list written on after its booking holds the booked lines
                // and more: neither is booked again, the user decides.
                if (const std::optional<bookedlists::Booked> begun = read && !bookedlists::Find(list)
                                                                         ? bookedlists::WrittenOn(path, bytes)
                                                                         : std::nullopt) {
                    ReportOrderError(
                        QStringLiteral("Liste bereits verbucht:"),
                        QStringLiteral("Die Liste %1 beginnt mit der Liste, die %2als Auftrag %3 verbucht wurde, und wurde "
                                       "danach weiter geschrieben; sie wird nicht noch einmal verbucht, und ihr Rest "
                                       "nicht in einen eigenen Auftrag. Bitte den Auftrag %3 prüfen, die Zeilen nach den "
                                       "verbuchten als eigene Liste ablegen und die Liste aus dem Ordner nehmen; soll sie "
                                       "doch ganz verbucht werden, die Aufzeichnung %4 löschen.")
                            .arg(QDir::toNativeSeparators(path),
                                 begun->time.isEmpty() ? QString() : QStringLiteral("am %1 ").arg(begun->time),
                                 QDir::toNativeSeparators(begun->orderFile), QDir::toNativeSeparators(begun->record)));
                    return false;
                }
            }
            if (const std::optional<bookedlists::Booked> booked = bookedlists::Find(list)) {
                if (!booked->pending) {
                    // The job that booked it did not end: this run ends it
                    // with the order it booked.
                    const QString orderFile = QDir::cleanPath(booked->orderFile);
                    if (!booking::OrderFileMarkedBooked(orderFile)) {
                        ReportOrderError(QStringLiteral("Liste bereits verbucht:"),
                                         bookedListText(*booked) +
                                             QStringLiteral(" Der verbuchte Auftrag %1 ist nicht mehr als verbuchter "
                                                            "Auftrag vorhanden; sein Ablauf kann nicht beendet werden.")
                                                 .arg(QDir::toNativeSeparators(orderFile)));
                        return false;
                    }
                    OrderErrorFlag = false;
                    if (!OrderFileRead(orderFile) || !order.OrderFileOpen || OrderErrorFlag ||
                        !order.Header.checked(QStringLiteral("Verbucht"))) {
                        ReportOrderError(QStringLiteral("Liste bereits verbucht:"),
                                         bookedListText(*booked) +
                                             QStringLiteral(" Der verbuchte Auftrag %1 kann nicht geöffnet werden; der "
                                                            "Ablauf der Liste kann nicht beendet werden.")
                                                 .arg(QDir::toNativeSeparators(orderFile)));
                        return false;
                    }
                    logLine(QStringLiteral("Hinweis: Die Liste %1 wurde %2als Auftrag %3 verbucht, ihr Ablauf aber "
                                           "nicht beendet. Dieser Ablauf beendet ihn: er öffnet den verbuchten Auftrag, "
                                           "optimiert und verbucht ihn nicht noch einmal, führt die übrigen Zeilen aus "
                                           "und archiviert die Liste.")
                                .arg(QDir::toNativeSeparators(list.file),
                                     booked->time.isEmpty() ? QString() : QStringLiteral("am %1 ").arg(booked->time),
                                     QDir::toNativeSeparators(orderFile)));
                    Frame().BatchImportName = FileNameNoExt(orderFile);
                    b.ProgressText += QStringLiteral(" ") + b.CsvFile;
                    runFiles().finishing = orderFile;
                    runFiles().orderFile = orderFile;
                    runFiles().ownOrders << orderFile;
                    runFiles().inOrder = {list};
                    runFiles().toArchive << list;
                    runFiles().held.insert(list.file, held);
                    runFiles().bookedAs.insert(list.file, orderFile);
                    return true;
                }
                // A booking of it that was cut off is finished by the booking
                // of the same order, never booked a second time.
                logLine(QStringLiteral("Hinweis: ") + bookedListText(*booked) +
                        QStringLiteral(" Eine Buchung als Auftrag %1 schließt die unterbrochene Buchung ab.")
                            .arg(QDir::toNativeSeparators(booked->orderFile)));
            }
        }
        // The line is judged by what the import brought, not by the rows an
        // order opened before it holds.
        const int rows =
            ImportByDefinition(argument, b.CsvFile, scriptNames().judged ? &scriptNames().writers : nullptr);
        b.ProgressText += QStringLiteral(" ") + b.CsvFile;
        if (rows > 0 && !list.file.isEmpty()) {
            // What is booked and archived is the list as it was imported.
            if (!nameHolds(list.file, *held) || bookedlists::ListOnDisk(list.file).digest != list.digest) {
                ReportOrderError(QStringLiteral("Liste während des Imports geändert:"),
                                 QStringLiteral("%1 wurde geändert, während sie eingelesen wurde; der Auftrag ist "
                                                "nicht sicher die Liste.")
                                     .arg(QDir::toNativeSeparators(list.file)));
                return false;
            }
            runFiles().inOrder << list;
            runFiles().toArchive << list;
            runFiles().held.insert(list.file, held);
        }
        if (rows > 0)
            return true;
        if (BatchErrors.size() == errorsBefore)
            ReportOrderError(QStringLiteral("Import ohne Teile:"),
                             QStringLiteral("%1 mit der Import-Definition %2 ergab keine Auftragszeile")
                                 .arg(b.CsvFile.isEmpty() ? QStringLiteral("Die Datei der Import-Definition") : b.CsvFile, argument));
        return false;
    }
    // The booked order whose job this run finishes keeps the result it was
    // booked with, and its name.
    const QString finishing = runFiles().finishing;
    const auto notFinishedElsewhere = [&](const QString& what) {
        if (finishing.isEmpty() || orderSavePath() == finishing)
            return true;
        ReportOrderError(what, QStringLiteral("Dieser Ablauf beendet den Ablauf des verbuchten Auftrags %1; er würde "
                                              "ihn als %2 speichern. Der Auftrag wird nur unter seinem Namen "
                                              "gespeichert.")
                                   .arg(QDir::toNativeSeparators(finishing),
                                        QDir::toNativeSeparators(orderSavePath())));
        return false;
    };
    if (command == QLatin1String("OPTIMIEREN") && !finishing.isEmpty()) {
        logLine(QStringLiteral("Optimierung übergangen: der Auftrag %1 ist verbucht und behält das Ergebnis, mit dem er "
                               "verbucht wurde")
                    .arg(QDir::toNativeSeparators(finishing)));
        return true;
    }
    if (command == QLatin1String("OPTIMIEREN")) {
        if (order.Header.checked(QStringLiteral("Verbucht"))) {
            // What this run booked stays booked: no later line returns it.
            if (runFiles().bookedOrders.contains(runFiles().orderFile)) {
                ReportOrderError(QStringLiteral("Optimierung nicht möglich:"),
                                 QStringLiteral("Der Auftrag %1 wurde in diesem Ablauf verbucht; er wird nicht "
                                                "zurückgebucht und nicht neu optimiert.")
                                     .arg(QDir::toNativeSeparators(runFiles().orderFile)));
                return false;
            }
            // A booked order the run opened is returned as the file it was
            // read from, whatever order number the script set since.
            if (!runFiles().orderFile.isEmpty())
                order.CurrentOrderFile = runFiles().orderFile;
        }
        OrderErrorFlag = false;
        if (BatchHooks().Optimise)
            BatchHooks().Optimise();
        const QString subject = BatchLogSubject(Frame().BatchImportName);
        if (OrderErrorFlag || order.OptimisationResult.isEmpty()) {
            logLine(subject + QStringLiteral(":   Fehler in der Optimierung"));
            return false;
        }
        if (BatchHooks().ShowOrderTab)
            BatchHooks().ShowOrderTab();
        logLine(subject + QStringLiteral(":   OPTIMIERUNG OK"));
        return true;
    }
    if (command == QLatin1String("SPEICHERN")) {
        // No order name (no order open, or its file could not be read):
        // nothing is written, not even a nameless ".WOP".
        if (FileNameNoExt(order.CurrentOrderFile).isEmpty()) {
            ReportOrderError(QStringLiteral("Speichern nicht möglich:"),
                             QStringLiteral("Der Auftrag hat keinen Namen (kein Auftrag geöffnet, keine Auftragsnummer)."));
            return false;
        }
        if (!notFinishedElsewhere(QStringLiteral("Speichern nicht möglich:")))
            return false;
        // The booked order of the job this run ends stands as its booking
        // saved it; nothing of this run changed it.
        if (!finishing.isEmpty()) {
            logLine(QStringLiteral("Auftrag ist verbucht und gespeichert: %1").arg(QDir::toNativeSeparators(finishing)));
            return true;
        }
        // The order number may lead anywhere ("../x"); the log shows where.
        const QString path = orderSavePath();
        logLine(QStringLiteral("Auftrag speichern: ") + path);
        if (!scriptNameUsable(path, NamedUse::WriteFile))
            return false;
        if (const QString foreign = foreignOrderFile(path, false); !foreign.isEmpty()) {
            if (const QString refusal = keepBookedOrderAside(path); !refusal.isEmpty()) {
                ReportOrderError(QStringLiteral("Speichern nicht möglich:"), refusal);
                return false;
            }
        }
        if (!OrderFileWrite(false, false, false))
            return false;
        // A save that wrote nothing (no file) is a failed save here.
        if (!QFileInfo::exists(path) || order.OrderModified)
            return false;
        runFiles().ownOrders << path;
        runFiles().orderFile = path;
        runFiles().written << path;
        return true;
    }
    if (command == QLatin1String("MELDUNG")) {
        if (!displayThere()) {
            logLine(QStringLiteral("Meldung ohne Anzeige mit OK beantwortet: ") + argument);
            return true;
        }
        platform::DialogRequest r;
        r.kind = platform::DialogRequest::Kind::Confirm;
        r.text = argument;
        r.icon = platform::Icon::Information;
        r.buttons = {platform::Button::Ok, platform::Button::Abort};
        r.askedByScript = true;
        return platform::dialogs().exec(r).button != platform::Button::Abort;
    }
    // An export line is done when its writer put a file in place; a refusal
    // (the order not optimised) or a failure fails it with the reason logged.
    const QString exportLine = command + QLatin1Char('=') + argument;
    if (!argument.trimmed().isEmpty()) {
        static const QStringList lists{QStringLiteral("EXPORT CSV"), QStringLiteral("EXPORT TEILELISTE"),
                                       QStringLiteral("EXPORT PLATTENLISTE")};
        static const QStringList sawFiles{QStringLiteral("EXPORT ALTENDORF"), QStringLiteral("EXPORT HOLZMA")};
        static const QStringList planFolders{QStringLiteral("EXPORT DXF"), QStringLiteral("EXPORT JPG")};
        if (lists.contains(command) && !scriptNameUsable(ListTargetPath(ListHomeFolder(), argument), NamedUse::WriteFile))
            return false;
        if (sawFiles.contains(command) && !scriptNameUsable(ToDiskPath(ExportPathInHome(argument)), NamedUse::WriteFile))
            return false;
        if (planFolders.contains(command) &&
            !scriptNameUsable(ToDiskPath(IsRelativePath(argument) ? JoinPath(Program().HomeDirectory, argument) : argument),
                              NamedUse::WriteFolder))
            return false;
    }
    if (command == QLatin1String("EXPORT CSV")) {
        return RunBatchExport(exportLine, [&] {
            if (MainSettings().Sondereinstellung == QLatin1String("RIR"))
                ExportRawMaterialListCsv(argument);
            else
                ExportPurchaseListCsv(argument);
        });
    }
    if (command == QLatin1String("EXPORT TEILELISTE"))
        return RunBatchExport(exportLine, [&] { ExportPartsListCsv(argument); });
    if (command == QLatin1String("EXPORT PLATTENLISTE"))
        return RunBatchExport(exportLine, [&] { ExportBoardFeedbackList(argument); });
    if (command == QLatin1String("EXPORT DXF")) {
        b.DxfExportDir = argument;
        return true;
    }
    if (command == QLatin1String("EXPORT JPG")) {
        b.JpgExportDir = argument;
        return true;
    }
    if (command == QLatin1String("EXPORT ALTENDORF")) {
        return RunBatchExport(exportLine, [&] {
            ExportAltendorf(argument, settings::checked(QStringLiteral("PlanGespiegeltH")),
                            settings::checked(QStringLiteral("PlanGespiegelt")), true);
        });
    }
    if (command == QLatin1String("EXPORT HOLZMA"))
        return RunBatchExport(exportLine, [&] { ExportPtxOrScm(argument, QStringLiteral("PTX"), true); });
    if (command == QLatin1String("PDF DIR")) {
        // A folder the documents cannot go to is refused, and never stored
        // in the settings for later runs.
        // Empty, as the line stands in the script, is the settings' own
        // default: the documents go into the home folder. A placeholder that
        // leaves nothing names no folder.
        if (ParseScriptLine(line).argument.isEmpty()) {
            settings::set(QStringLiteral("PDF_Pfad"), QString());
            logLine(QStringLiteral("PDF-Pfad: keiner, die Dokumente kommen in das Home-Verzeichnis ") + homeFolder());
            return true;
        }
        const QString folder = argument == QLatin1String("$USER") ? Program().UserDirectory : argument;
        const QString resolved = ResolvePathMacros(folder);
        const QString disk = ToDiskPath(IsRelativePath(resolved) ? JoinPath(homeFolder(), resolved) : resolved);
        if (folder.trimmed().isEmpty() || !QFileInfo(disk).isDir()) {
            ReportOrderError(QStringLiteral("PDF-Pfad nicht gefunden:"),
                             folder.isEmpty() ? ParseScriptLine(line).argument : folder);
            return false;
        }
        if (!scriptNameUsable(disk, NamedUse::WriteFolder))
            return false;
        settings::set(QStringLiteral("PDF_Pfad"), folder);
        // The folder is now the script's word, judged by its writers.
        settings::setOrigin(QStringLiteral("PDF_Pfad"), {scriptNames().script, scriptNames().writers});
        return true;
    }
    // A document is of the order open: without one (none opened, or closed
    // by "ENDE") it would be a document of nothing, "Auftrag_...PDF".
    static const QStringList documents{QStringLiteral("PDF SCHNITTPLAN"), QStringLiteral("PDF MENGENLISTE"),
                                       QStringLiteral("PDF STATISTIK"), QStringLiteral("PDF PLATTENBEDARF")};
    if (documents.contains(command) && FileNameNoExt(order.CurrentOrderFile).isEmpty()) {
        ReportOrderError(QStringLiteral("Kein Dokument:"),
                         QStringLiteral("%1: Es ist kein Auftrag geöffnet (kein Auftrag geöffnet oder importiert, keine "
                                        "Auftragsnummer).")
                             .arg(command));
        return false;
    }
    if (command == QLatin1String("PDF SCHNITTPLAN")) {
        // Plans are drawn from the optimisation's result: without one there
        // is nothing to print, as for the board list.
        if (order.OptimisationResult.isEmpty()) {
            ReportOrderError(QStringLiteral("Keine Schnittpläne:"), QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
            return false;
        }
        if (!OrderHasPartKind(QStringLiteral("P")) && !OrderHasPartKind(QStringLiteral("S"))) {
            ReportOrderError(QStringLiteral("Keine Schnittpläne:"),
                             QStringLiteral("Der Auftrag enthält weder Platten- noch Profilteile."));
            return false;
        }
        // The plan files "EXPORT DXF" and "EXPORT JPG" asked for come with the
        // board plans; without any, the log says why there are none.
        if ((!b.DxfExportDir.isEmpty() || !b.JpgExportDir.isEmpty()) && !OrderHasPartKind(QStringLiteral("P")))
            logLine(QStringLiteral("Keine DXF-/JPG-Schnittpläne: der Auftrag hat keine Plattenschnittpläne"));
        // The line's documents and plan files are one set: a line that
        // fails leaves every file as it was.
        // The plan files of the order an earlier print left go with the set:
        // a folder holds the plans of this print alone.
        return WriteAsOneSet([&] { return withoutReportedError([&] {
            RetireEarlierBoardPlanFiles(FileNameNoExt(order.CurrentOrderFile));
            if (OrderHasPartKind(QStringLiteral("P")))
                PrintCuttingPlans(-1, QStringLiteral("$"));
            if (OrderHasPartKind(QStringLiteral("S")))
                PrintBarCuttingPlan(-1, QStringLiteral("$"));
        }); });
    }
    if (command == QLatin1String("PDF MENGENLISTE"))
        return withoutReportedError([&] { PrintQuantityList(-1, QStringLiteral("$"), 0, false); });
    // The statistics and the board demand are made of the optimisation's
    // result: without one they would show no board.
    if (command == QLatin1String("PDF STATISTIK")) {
        if (order.OptimisationResult.isEmpty()) {
            ReportOrderError(QStringLiteral("Keine Statistik:"), QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
            return false;
        }
        return withoutReportedError([&] { PrintStatistics(-1, QStringLiteral("$"), 1, false); });
    }
    if (command == QLatin1String("PDF PLATTENBEDARF")) {
        if (order.OptimisationResult.isEmpty()) {
            ReportOrderError(QStringLiteral("Kein Plattenbedarf:"), QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
            return false;
        }
        return withoutReportedError([&] { PrintQuantityListAs(-1, QStringLiteral("$"), argument); });
    }
    if (command == QLatin1String("VERBUCHEN")) {
        if (!notFinishedElsewhere(QStringLiteral("Lagerbestand wurde nicht verbucht:")))
            return false;
        // A booked order is not booked a second time.
        if (order.Header.checked(QStringLiteral("Verbucht"))) {
            logLine(QStringLiteral("Auftrag ist bereits verbucht"));
            return true;
        }
        if (const QString hindrance = StockBookingHindrance(); !hindrance.isEmpty()) {
            ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), hindrance);
            return false;
        }
        // The booking saves the order where "SPEICHERN" saves it, and never
        // over a file that is not this order of this run.
        const QString path = orderSavePath();
        if (!scriptNameUsable(path, NamedUse::WriteFile))
            return false;
        // A booked order of an earlier run there is kept aside once nothing
        // else stands in the way of this booking.
        const QString foreign = foreignOrderFile(path, true);
        const bool bookedThere = !foreign.isEmpty() && booking::OrderFileMarkedBooked(path);
        if (!foreign.isEmpty() && !bookedThere) {
            ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), foreign);
            return false;
        }
        // The lists of the order: still the bytes imported (a list another
        // program writes into is not booked half), none booked before, and
        // each one that the archive can take - a list that stays behind
        // booked would be read again by the next run.
        if (const QString changed = listsChangedSinceImport(); !changed.isEmpty()) {
            ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), changed);
            return false;
        }
        bool cutOff = false;
        for (const booking::BookedList& list : std::as_const(runFiles().inOrder)) {
            // A booking of the list that was cut off may be finished into
            // this order when it booked the same order; any other is refused.
            if (const std::optional<bookedlists::Booked> booked = bookedlists::Find(list); booked) {
                if (!booked->pending || QDir::cleanPath(booked->orderFile) != path) {
                    ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), bookedListText(*booked));
                    return false;
                }
                cutOff = true;
            }
            auto folders = std::make_shared<ArchiveFolders>();
            if (const QString archive = ArchiveHindrance(list.file, folders.get()); !archive.isEmpty()) {
                ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"),
                                 QStringLiteral("Die Liste %1 kann nach dem Ablauf nicht archiviert werden: %2 Es wird "
                                                "nichts verbucht, damit die Liste nicht ein zweites Mal verbucht wird.")
                                     .arg(QDir::toNativeSeparators(list.file), archive));
                return false;
            }
            runFiles().archiveFolders.push_back(std::move(folders));
        }
        // Every line of the script runs as it is written: a run that books
        // and then meets a line that fails ends with errors, its booked list
        // left in its folder. Each is named with its number.
        if (const QStringList faults = scriptLineFaults(runFiles().script); !faults.isEmpty()) {
            ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"),
                             QStringLiteral("Zeilen dieses Ablaufs laufen nicht so, wie sie geschrieben sind; es wird "
                                            "nichts verbucht.") +
                                 CrLf + faults.join(CrLf));
            return false;
        }
        // What the booking and the lines after it write for this order must
        // be writable before anything is booked: a run that books and then
        // cannot write its outputs leaves a booked order half done.
        if (const QStringList outputs = BatchOutputHindrances(path, runFiles().linesAfter, runFiles().firstAfter);
            !outputs.isEmpty()) {
            ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"),
                             QStringLiteral("Was dieser Ablauf nach der Buchung schreiben muss, kann nicht geschrieben "
                                            "werden; es wird nichts verbucht.") +
                                 CrLf + outputs.join(CrLf));
            return false;
        }
        if (bookedThere) {
            if (const QString refusal = keepBookedOrderAside(path); !refusal.isEmpty()) {
                ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), refusal);
                return false;
            }
        }
        // The booking's record names the lists it books; a booking cut off
        // is this order's only when it booked these very lists.
        struct ListsOfTheBooking {
            explicit ListsOfTheBooking(const QList<booking::BookedList>& lists)
            {
                bookedlists::ListsOfThisBooking() = lists;
                bookedlists::ListsChangedSinceImport() = listsChangedSinceImport;
            }
            ~ListsOfTheBooking()
            {
                bookedlists::ListsOfThisBooking().clear();
                bookedlists::ListsChangedSinceImport() = {};
            }
        } listsOfTheBooking(runFiles().inOrder);
        // The booking cut off is finished into this order, which is then
        // booked; one this program cannot finish (a record another user
        // left, stock the tables do not bear out) holds the order: booking it
        // now would book the list a second time.
        if (cutOff) {
            MasterTableLocks tables;
            QString error;
            if (!Program().DatabaseMode && !tables.Take(booking::BookingTables(), &error)) {
                ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"), error);
                return false;
            }
            bool current = false;
            bool currentUnbook = false;
            for (const QString& note : FinishInterruptedBookings(&current, &currentUnbook))
                logLine(note);
            if (current && !currentUnbook) {
                runFiles().ownOrders << path;
                runFiles().orderFile = path;
                runFiles().bookedOrders << path;
                runFiles().written << path;
                for (const booking::BookedList& list : std::as_const(runFiles().inOrder))
                    runFiles().bookedAs.insert(list.file, path);
                return true;
            }
            for (const booking::BookedList& list : std::as_const(runFiles().inOrder)) {
                if (const std::optional<bookedlists::Booked> booked = bookedlists::Find(list)) {
                    ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"),
                                     bookedListText(*booked) +
                                         QStringLiteral(" Die unterbrochene Buchung kann von diesem Ablauf nicht "
                                                        "abgeschlossen werden; das Protokoll sagt, warum."));
                    return false;
                }
            }
        }
        // A booking that did not happen (not optimised, not saved, not
        // available) fails the line instead of passing for a booked order.
        // The booking reports what happened itself when it got that far.
        OrderErrorFlag = false;
        const bool booked = BatchHooks().BookStock && BatchHooks().BookStock(false, true);
        if (booked) {
            runFiles().ownOrders << path;
            runFiles().orderFile = path;
            runFiles().bookedOrders << path;
            runFiles().written << path;
            for (const booking::BookedList& list : std::as_const(runFiles().inOrder))
                runFiles().bookedAs.insert(list.file, path);
        }
        if (!booked) {
            // A quiet booking tells nobody why it did not book: the run does.
            if (!OrderErrorFlag) {
                const QString hindrance = StockBookingHindrance();
                ReportOrderError(QStringLiteral("Lagerbestand wurde nicht verbucht:"),
                                 hindrance.isEmpty() ? QStringLiteral("Die Buchung wurde nicht ausgeführt.") : hindrance);
            }
            return false;
        }
        return true;
    }
    if (command == QLatin1String("DATEI KOPIEREN")) {
        QString target;
        const bool copied = CopyFileCommand(argument, &target);
        if (copied)
            runFiles().written << target;
        return copied;
    }
    if (command == QLatin1String("WARTEN")) {
        WaitSeconds(argument);
        return true;
    }
    if (command == QLatin1String("ENDE")) {
        order.OrderModified = false;
        order.CurrentOrderFile.clear();
        if (BatchHooks().CloseMainWindow)
            BatchHooks().CloseMainWindow();
        // The order is ended: the lines after it work on a new one.
        startNewOrder();
        return true;
    }
    // Every command of the list is run above; the judge of the line has
    // named any other.
    return true;
}

} // namespace

BatchRunHooks& BatchHooks()
{
    static BatchRunHooks hooks = [] {
        BatchRunHooks h;
        h.Optimise = defaultOptimise;
        h.BookStock = defaultBookStock;
        h.CloseMainWindow = defaultCloseMainWindow;
        h.ShowProgress = [](const QString& text) {
            if (!displayThere())
                return;
            QWidget* main = QApplication::activeWindow();
            const QPoint at = main ? main->pos() : QPoint(0, 0);
            ShowHintAt(text, at.x() + 50, at.y() + 350);
        };
        h.HideProgress = [] { HideHint(); };
        h.ShowOrderTab = defaultShowOrderTab;
        return h;
    }();
    return hooks;
}

void ResetBatchHooks()
{
    BatchRunHooks fresh;
    fresh.Optimise = defaultOptimise;
    fresh.BookStock = defaultBookStock;
    fresh.CloseMainWindow = defaultCloseMainWindow;
    fresh.ShowProgress = [](const QString&) {};
    BatchHooks() = fresh;
}

QStringList ScriptLines(const QByteArray& bytes, QString* refusal)
{
    // A script saved as UTF-16 (an editor's "Unicode") says so by its byte
    // order mark and is read as such.
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = utf16.decode(bytes);
        QStringList lines = codepage::splitLines(text);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Without it NUL bytes are no text: run as Windows-1252 they would be
    // lines no one wrote.
    if (bytes.contains('\0')) {
        if (refusal)
            *refusal = QStringLiteral("sie enthält NUL-Bytes und ist kein Text, wie ein Ablauf ihn braucht "
                                      "(Windows-1252, UTF-8, oder UTF-16 mit Byte-Order-Mark)");
        return {};
    }
    // Scripts are Windows-1252 text; one written in UTF-8 is taken as such.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    bool nonAscii = false;
    for (char c : bytes)
        nonAscii = nonAscii || (static_cast<unsigned char>(c) >= 0x80);
    if (utf8.hasError() || !nonAscii)
        text = codepage::fromAnsi(bytes);
    QStringList lines = codepage::splitLines(text);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int BatchExitCode()
{
    return exitCode;
}

void SetBatchOrderNumber(const QString& value)
{
    QString number = value;
    if (value.startsWith(QLatin1String("COPY("))) {
        QString rest = value.mid(5);
        const QString text = TakeField(rest, QStringLiteral(","));
        const int start = ParseInt(TakeField(rest, QStringLiteral(",")), 0);
        const int count = ParseInt(TakeField(rest, QStringLiteral(",")), 0);
        number = (start >= 1 && count > 0) ? text.mid(start - 1, count) : QString();
    }
    Frame().BatchOrderNumber = number;
}

QString ReplaceBatchPlaceholders(const QString& argument)
{
    QString s = argument;
    s.replace(QStringLiteral("<AUFTRAGSNUMMER>"), Frame().BatchOrderNumber, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<DATEINAME>"), Frame().BatchImportName, Qt::CaseInsensitive);
    s.replace(QStringLiteral("<CSV_DATEINAME>"), Batch().CsvFile, Qt::CaseInsensitive);
    return s;
}

CopyFileArgument ParseCopyFileArgument(const QString& argument)
{
    CopyFileArgument copy;
    const QString arg = argument.trimmed();
    QString target;
    if (arg.startsWith(QLatin1Char('"'))) {
        // A name in double quotes may hold blanks.
        const int close = arg.indexOf(QLatin1Char('"'), 1);
        if (close < 0) {
            copy.refusal = QStringLiteral("Das Anführungszeichen um die Quelle wird nicht geschlossen.");
            return copy;
        }
        copy.source = arg.mid(1, close - 1);
        target = arg.mid(close + 1).trimmed();
    } else {
        const int blank = argument.indexOf(QLatin1Char(' '));
        if (blank < 0) {
            copy.refusal = QStringLiteral("Nach der Quelle fehlt das Ziel.");
            return copy;
        }
        copy.source = argument.left(blank);
        target = argument.mid(blank + 1);
    }
    if (target.startsWith(QLatin1Char('"')) && target.endsWith(QLatin1Char('"')) && target.size() >= 2)
        target = target.mid(1, target.size() - 2);
    if (copy.source.isEmpty())
        copy.refusal = QStringLiteral("Die Quelle fehlt.");
    else if (target.trimmed().isEmpty())
        copy.refusal = QStringLiteral("Das Ziel fehlt.");
    else
        copy.target = target;
    return copy;
}

bool CopyFileCommand(const QString& argument, QString* copiedTo)
{
    const CopyFileArgument copy = ParseCopyFileArgument(argument);
    const auto refused = [&](const QString& reason) {
        ReportOrderError(QStringLiteral("Datei kopieren nicht möglich:"), reason + QStringLiteral(" (") + argument + QLatin1Char(')'));
        return false;
    };
    if (!copy.refusal.isEmpty())
        return refused(copy.refusal);
    const QString from = DiskPath(copy.source);
    if (!QFileInfo(from).isFile())
        return refused(QStringLiteral("Die Quelle %1 ist nicht vorhanden.").arg(copy.source));
    const QString to = DiskPath(copy.target);
    if (!scriptNameUsable(from, NamedUse::Read) || !scriptNameUsable(to, NamedUse::WriteFile))
        return false;
    // The copy replaces the target only once it is complete: a failed copy
    // keeps the old target.
    const atomicfile::WriteResult copied = atomicfile::copyFile(from, to);
    if (copied && copiedTo)
        *copiedTo = QFileInfo(to).absoluteFilePath();
    if (!copied)
        ReportOrderError(QStringLiteral("Fehler beim Kopieren von ") + copy.source + QStringLiteral(" nach ") +
                             copy.target + QLatin1Char(':'),
                         copied.reason);
    return copied.ok;
}

void WaitSeconds(const QString& argument)
{
    int seconds = ParseInt(argument, 0);
    if (seconds <= 0)
        seconds = 99999;
    const QString text = QStringLiteral("Warten...") + argument + QStringLiteral(" Sek");
    if (!displayThere()) {
        logLine(text + QStringLiteral(" ohne Anzeige übergangen"));
        return;
    }
    TimedMessageDlg(text, platform::Icon::Error, {platform::Button::Ok}, seconds, true);
}

QString BatchLogSubject(const QString& name)
{
    int boardLines = 0;
    const QString boards = FindFileNoCase(QStringLiteral("Platten.Dat"));
    if (!boards.isEmpty()) {
        QFile f;
        if (filehandle::openToRead(f, boards) == 0) {
            QString line;
            while (ReadStreamLine(f, line))
                ++boardLines;
        }
    }
    const OrderGrid& g = Order().SG_Quorix;
    bool hasBoards = false;
    bool hasBars = false;
    for (int r = 1; r < g.RowCount(); ++r) {
        if (ParseInt(g.Cell(ColMenge, r), 0) <= 0 || ParseFloat(g.Cell(ColLaenge, r), 0) <= 0)
            continue;
        if (ParseFloat(g.Cell(ColBreite, r), 0) > 0)
            hasBoards = true;
        else
            hasBars = true;
    }
    QString kind;
    if (hasBoards && hasBars)
        kind = QStringLiteral("PlaProf ");
    else if (hasBoards)
        kind = QStringLiteral("Platten ");
    else if (hasBars)
        kind = QStringLiteral("Profile ");
    return QStringLiteral("%1 %2 ").arg(boardLines, 3, 10, QLatin1Char('0')).arg(g.RowCount(), 3, 10, QLatin1Char('0')) +
           kind + FileNameNoExt(name);
}

QString BatchErrorFilePath(const QString& orderFile, const QString& scriptFile)
{
    // A run without an order (one that failed before its first line, or
    // never named one) names the error file after its script: "LAUF.BAT"
    // writes "LAUF.ERR" beside itself.
    if (orderFile.isEmpty())
        return scriptFile.isEmpty() ? QString() : WithExtension(ToDiskPath(scriptFile), QStringLiteral(".ERR"));
    return OrderFileDiskPath(WithExtension(orderFile, QStringLiteral(".ERR")));
}

namespace {

bool writeErrorFileAt(const QString& path, const QString& text, QString* reason)
{
    // Read by whoever looks after the runs on this folder, whatever the
    // umask of the user the run ran as; the run's own (a good run removes it
    // again wherever its user may remove it).
    atomicfile::WriteResult written =
        atomicfile::replaceShared(path, codepage::toAnsi(text), nullptr, filehandle::Kind::Run);
    // A set of files left half written in the folder, which cannot be put in
    // order, stops every set written there - and may be the very reason the
    // run failed: the error file, which names it, is written alone.
    if (!written && !written.changed && atomicfile::setRecordsIn(QFileInfo(path).absolutePath()))
        written = atomicfile::replaceAlone(path, codepage::toAnsi(text), filehandle::Kind::Run);
    if (!written && reason)
        *reason = written.message;
    return written.ok;
}

} // namespace

bool WriteBatchErrorFile(const QString& orderFile, const QString& text, const QString& scriptFile, QString* writtenTo)
{
    const QString path = BatchErrorFilePath(orderFile, scriptFile);
    if (path.isEmpty())
        return false;
    QString reason = DataFolderRefusal(path, filehandle::Access::Write);
    if (reason.isEmpty() && writeErrorFileAt(path, text, &reason)) {
        if (writtenTo)
            *writtenTo = path;
        return true;
    }
    std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
    // An order folder that cannot take it (missing, read-only, a name too
    // long): the error file stands beside the script, as for a run without
    // an order, and says where it belonged.
    const QString besideScript = BatchErrorFilePath(QString(), scriptFile);
    if (besideScript.isEmpty() || QFileInfo(besideScript).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return false;
    const QString moved =
        filehandle::aboutFile(QStringLiteral("Die Fehlerdatei %1 kann nicht geschrieben werden: %2"), path, reason) +
        CrLf + text;
    QString second;
    if (!writeErrorFileAt(besideScript, moved, &second)) {
        std::fprintf(stderr, "%s\n", second.toLocal8Bit().constData());
        return false;
    }
    if (writtenTo)
        *writtenTo = besideScript;
    return true;
}

bool IsScriptComment(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
        t.startsWith(QLatin1String("//")) || t.startsWith(QLatin1String("::")))
        return true;
    // "REM" as a word of its own, as batch files write it.
    return t.startsWith(QLatin1String("REM"), Qt::CaseInsensitive) && (t.size() == 3 || t.at(3).isSpace());
}

BatchScriptLine ParseScriptLine(const QString& line)
{
    // Blanks around the command word and around "=" are no part of either.
    BatchScriptLine parsed;
    const int eq = int(line.indexOf(QLatin1Char('=')));
    parsed.command = (eq >= 0 ? line.left(eq) : line).trimmed().toUpper();
    parsed.argument = eq >= 0 ? line.mid(eq + 1).trimmed() : QString();
    return parsed;
}

QStringList& BatchStartNotes()
{
    static QStringList notes;
    return notes;
}

QList<booking::Finished>& BatchHeldBookings()
{
    static QList<booking::Finished> held;
    return held;
}

QStringList& BatchStartErrors()
{
    static QStringList errors;
    return errors;
}

bool RunBatchScript(const QString& scriptFile)
{
    BatchState& b = Batch();
    OrderModel& order = Order();
    b = BatchState();
    exitCode = 0;
    Program().BatchRunning = true;
    scriptNames() = ScriptNames();

    // 1. The script.
    const QString scriptPath = QFileInfo(DiskPath(scriptFile)).absoluteFilePath();
    b.ScriptFile = scriptPath;
    // A link another user planted in the script's place is not read: its
    // lines would be run and written into the log.
    QFile script;
    if (const int error = filehandle::openToRead(script, scriptPath); error != 0) {
        std::fprintf(stderr, "Batch-Datei %s kann nicht gelesen werden%s\n", scriptPath.toLocal8Bit().constData(),
                     error == filehandle::kForeignLink
                         ? (QStringLiteral(": ") + filehandle::openReason(error, scriptPath)).toLocal8Bit().constData()
                         : "");
        exitCode = 2;
        return false;
    }
    QString refusal;
    const QStringList lines = ScriptLines(script.readAll(), &refusal);
    {
        ScriptNames& names = scriptNames();
        names.script = scriptPath;
        names.writers = filehandle::writersOf(script.handle());
        names.judged = !filehandle::onlyRunningUser(names.writers);
    }
    script.close();
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "Batch-Datei %s wird nicht ausgeführt: %s\n", scriptPath.toLocal8Bit().constData(),
                     refusal.toLocal8Bit().constData());
        exitCode = 2;
        return false;
    }
    runFiles() = RunFiles();
    runFiles().script = lines;
    BatchErrors.clear();
    b.ProgressText = QStringLiteral("Automatischer Programmablauf") + CrLf + QString(47, QLatin1Char('=')) + CrLf;

    // 2. Unattended output.
    TPrintOutputSettings& out = PrintOutputSettings();
    out.OutputMode = 2;
    out.Orientation = QStringLiteral("H");
    out.Target.clear();
    out.Merge = false;
    SetBatchLogWriter([](const QString& text) { logLine(text); });

    // 3. The lock shared with other runs on this data folder.
    b.LogFile = QStringLiteral("QUORIX.LOG");
    b.ProgressText += QStringLiteral("Warten auf PDF.LOCK...");
    showProgress();
    QDir::setCurrent(homeFolder());
    SharedFileHandle lock;
    QString lockReason;
    // Another run's lock is waited for as long as it runs; a lock that
    // cannot be taken for any other reason (no rights, a full disk) ends the
    // run: unlocked it could book beside another run.
    // Every wait for another program's lock is told in the log, with its
    // holder: the lines of a wait before the log opens are kept till then.
    QStringList waitLines;
    const auto logOrKeep = [&waitLines](const QString& text) {
        if (LogFileIsOpen())
            logLine(text);
        else
            waitLines << text;
    };
    const auto writeKept = [&waitLines] {
        for (const QString& line : std::as_const(waitLines))
            logLine(line);
        waitLines.clear();
    };
    // A link another user planted in a shared folder and that was therefore
    // not read (a settings file, a table, an order) is named in the log,
    // unless an error line of the run names it already.
    QStringList refusedLinks; // named in this run's log already
    const auto logRefusedLinks = [&refusedLinks] {
        for (const QString& text : filehandle::takeRefusedLinks()) {
            if (refusedLinks.contains(text))
                continue;
            refusedLinks << text;
            if (!BatchErrors.contains(text))
                logLine(text);
        }
    };
    struct RestoreWaitLog {
        std::function<void(const QString&)> before = TableLockWaitLog();
        ~RestoreWaitLog() { TableLockWaitLog() = before; }
    } restoreWaitLog;
    TableLockWaitLog() = logOrKeep;
    // A connection to the database opened again after the server or the
    // network dropped it is said in the log.
    struct RestoreConnectionNotes {
        std::function<void(const QString&)> before = DatabaseConnectionNoticeSink();
        ~RestoreConnectionNotes() { DatabaseConnectionNoticeSink() = before; }
    } restoreConnectionNotes;
    DatabaseConnectionNoticeSink() = logOrKeep;
    LockWaitLog batchWait(QStringLiteral("PDF.LOCK"), logOrKeep);
    bool holderShown = false;
    const int lockCode = TakeLockFile(JoinDiskPath(homeFolder(), QStringLiteral("PDF.LOCK")), lock, -1, &lockReason,
                                      [&](const QString& holder) {
                                          batchWait.held(holder);
                                          if (!holderShown && !holder.isEmpty()) {
                                              holderShown = true;
                                              b.ProgressText += QStringLiteral(" (") + holder + QStringLiteral(")");
                                              showProgress();
                                          }
                                          return true;
                                      });
    batchWait.ended(lockCode);
    const bool locked = lockCode == SharedOk;
    b.ProgressText += (locked ? QStringLiteral("[OK]") : QStringLiteral("[FEHLER]")) + CrLf;
    showProgress();
    // The log opens before the first line: "QUORIX.LOG" unless that line is
    // "LOGFILE". Its first line names the script; a log that cannot be opened
    // is said on the error channel and the run does not start its lines.
    // Comments before it do not count.
    const auto firstLine = std::find_if_not(lines.begin(), lines.end(), IsScriptComment);
    const int firstCommand = int(firstLine - lines.begin());
    bool logNameMissing = false;
    if (firstLine != lines.end()) {
        const BatchScriptLine first = ParseScriptLine(*firstLine);
        if (first.command == QLatin1String("LOGFILE")) {
            // A name that is empty (or a placeholder that leaves nothing) is
            // no "N": the log goes where it goes by default, and the line
            // says why.
            const QString name = first.argument.isEmpty() ? first.argument : ReplaceBatchPlaceholders(first.argument);
            logNameMissing = name.trimmed().isEmpty();
            if (!logNameMissing)
                b.LogFile = name;
        }
    }
    QString logError;
    if (!b.LogFile.isEmpty() && b.LogFile.toUpper() != QLatin1String("N")) {
        const QString name = ToDiskPath(b.LogFile);
        const QString path = IsRelativePath(name) ? JoinDiskPath(homeFolder(), name) : name;
        if (const QString refused = scriptNameRefusal(path, NamedUse::WriteFile); !refused.isEmpty()) {
            logError = refused;
            std::fprintf(stderr, "%s\n", logError.toLocal8Bit().constData());
        } else {
            AppendLogFile(path, true, false);
        }
        if (logError.isEmpty() && !LogFileIsOpen()) {
            logError = QStringLiteral("Protokolldatei %1 kann nicht geöffnet werden: %2").arg(path, LogOpenError());
            std::fprintf(stderr, "%s\n", logError.toLocal8Bit().constData());
        }
    }
    logLine(QStringLiteral("START QuorixBatch=") + scriptPath);
    writeKept();
    // A run that cannot start fails before its first line.
    const auto failBeforeLines = [&](const QString& text, const QString& detail) {
        ReportOrderError(text, detail);
        b.Stop = true;
        b.Failed = true;
    };
    if (!logError.isEmpty())
        failBeforeLines(QStringLiteral("Der Ablauf wurde nicht gestartet:"), logError);
    else if (!locked)
        failBeforeLines(QStringLiteral("PDF.LOCK kann nicht gesperrt werden:"), lockReason);
    else if (Program().DatabaseMode && !DatabaseOpenError().isEmpty())
        failBeforeLines(QStringLiteral("Die Datenbank kann nicht geöffnet werden:"), DatabaseOpenError());
    // Every message answered without anyone seeing it is told in the log
    // and, but for an information, counts as an error of its line.
    struct RestoreUnattended {
        platform::UnattendedAnswers before = platform::unattendedAnswers();
        ~RestoreUnattended() { platform::unattendedAnswers() = before; }
    } restoreUnattended;
    platform::unattendedAnswers() = tellUnattended;
    const std::function<void(const QString&)> screenNotices = MasterTableNoticeSink();
    MasterTableNoticeSink() = [](const QString& text) {
        ReportOrderError(QStringLiteral("Stammdaten:"), text);
        Batch().Failed = true;
    };
    // Notes on tables brought up to date go to the log; a booking an earlier
    // run left unfinished is finished before this run reads its tables and
    // its order.
    const std::function<void(const QString&)> screenRecoveryNotes = booking::RecoveryNoticeSink();
    booking::RecoveryNoticeSink() = [](const QString& text) { logLine(text); };
    QStringList recoveryNotes = BatchStartNotes();
    BatchStartNotes().clear();
    // What an earlier run left half done and this one could not finish: no
    // table it may stand for is read or written.
    if (locked && !b.Failed && !BatchStartErrors().isEmpty())
        failBeforeLines(QStringLiteral("Unterbrochenes Speichern kann nicht abgeschlossen werden:"),
                        BatchStartErrors().join(CrLf));
    BatchStartErrors().clear();
    // A booking that holds its order (it cannot be finished now, or the
    // program cannot tell whether it happened) fails the run until the
    // user has decided; the run's other lines go on. A line that meets it
    // (the booking of its order) names it with what it did not do; the
    // others are named where the run started, once the run is over.
    QList<booking::Finished>& heldAtStart = BatchHeldBookings();
    heldAtStart.clear();
    qsizetype heldAt = 0;
    if (locked && !b.Failed && booking::InterruptedBookingsWaiting()) {
        MasterTableLocks tables;
        QString error;
        if (Program().DatabaseMode || tables.Take(booking::BookingTables(), &error)) {
            QList<booking::Finished> held;
            for (const QString& note : FinishInterruptedBookings(nullptr, nullptr, &held))
                if (std::none_of(held.begin(), held.end(), [&](const booking::Finished& f) { return f.note == note; }))
                    recoveryNotes << note;
            heldAtStart << held;
        } else if (booking::BookingRunningElsewhere()) {
            recoveryNotes << QStringLiteral("Eine Buchung eines anderen Programms läuft gerade: ") + error;
        } else {
            recoveryNotes << error;
        }
    }
    // The tables were read before the lock was ours: what a run before this
    // one booked is read now. A table both changed is told in the log and
    // the error lines; a run that cannot read its tables, or finds one gone
    // that was there, does not go on.
    if (locked && !b.Failed) {
        QString error;
        if (!RefreshMasterTablesFromDatabase(&error))
            failBeforeLines(QStringLiteral("Stammdaten konnten nicht gelesen werden:"), error);
    }
    // A record that stays is named once a run, however often it is met.
    for (const QString& note : std::as_const(recoveryNotes))
        if (booking::FirstTelling(note))
            logLine(note);
    // A booking held for the user fails every run, each batch run of a
    // program too; later looks at the folder in this run do not repeat it.
    heldAt = BatchErrors.size();
    for (const booking::Finished& f : std::as_const(heldAtStart)) {
        booking::FirstTelling(f.note);
        logLine(QStringLiteral("FEHLER: ") + OrderErrorLine(QStringLiteral("Unterbrochene Buchung:"), f.note));
    }
    logRefusedLinks();
    // A run before this one on the folder that did not end (killed, the
    // machine stopped) left its marker; this run's marker goes at its end.
    // The folders the run works in are held from here on: the home folder
    // and the script's folder (the place of an error file without an order).
    RunFolders runFolders;
    bool marked = false;
    atomicfile::FileIdentity markedAs; // the marker this run wrote
    const QString marker = runMarkerPath();
    if (locked) {
        QString reason;
        if (runFolders.holdFolderOf(marker, &reason) != 0) {
            logLine(QStringLiteral("Hinweis: Die Laufmarke kann nicht geschrieben werden: ") + reason);
        } else {
            int handle = -1;
            if (const int error = filehandle::openToReadAt(runFolders.handleOf(marker), QStringLiteral("QUORIX.LAUF"),
                                                           &handle);
                error == 0) {
                // Another user's marker speaks that user's words: it is named
                // with its owner.
                QFile previous;
                const unsigned owner = filehandle::writersOf(handle).owner;
                if (previous.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                    logLine(previousRunNote(QString::fromUtf8(previous.read(4096)), owner));
                else
                    ::close(handle);
            } else if (error != ENOENT) {
                logLine(QStringLiteral("Hinweis: ") +
                        filehandle::aboutFile(QStringLiteral("Die Laufmarke %1 kann nicht gelesen werden: %2"), marker,
                                              filehandle::openReason(error, marker)));
            }
            const QString mark =
                QStringLiteral("QuorixBatch=%1\r\nBenutzer=%2\r\nRechner=%3\r\nProzess=%4\r\nStart=%5\r\n")
                    .arg(scriptPath, platform::loginName(), platform::computerName())
                    .arg(::getpid())
                    .arg(wallclock::Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
            const atomicfile::WriteResult written =
                atomicfile::replaceShared(marker, mark.toUtf8(), nullptr, filehandle::Kind::Run);
            marked = written.ok;
            if (marked)
                markedAs = atomicfile::identityOnDisk(marker);
            else
                logLine(QStringLiteral("Hinweis: Die Laufmarke kann nicht geschrieben werden: ") + written.message);
        }
    }
    // Lists recorded as booked that have left their folder since need no
    // record any more.
    if (locked && !b.Failed)
        for (const QString& note : bookedlists::Prune())
            logLine(QStringLiteral("Hinweis: ") + note);

    // Every place this run's error file would have stood: a good run leaves
    // no error file of an earlier run there.
    // Each place's folder is held from the moment the run meets it, and the
    // error file is looked for there at the end.
    QStringList errorFiles;
    const auto noteErrorFile = [&](const QString& path) {
        if (path.isEmpty() || errorFiles.contains(path))
            return;
        errorFiles << path;
        runFolders.holdFolderOf(path);
    };
    noteErrorFile(BatchErrorFilePath(QString(), scriptPath));

    // 4. The lines.
    for (int i = 0; i < lines.size() && !b.Stop; ++i) {
        const QString& line = lines.at(i);
        // Empty lines and comments do nothing.
        if (IsScriptComment(line))
            continue;
        b.ProgressText += line + QStringLiteral(" ...");
        showProgress();
        const BatchScriptLine parsed = ParseScriptLine(line);
        const QString& command = parsed.command;
        const QString argument = parsed.argument.isEmpty() ? parsed.argument : ReplaceBatchPlaceholders(parsed.argument);
        if (!Frame().BatchOrderNumber.isEmpty()) {
            order.CurrentOrderFile = Frame().BatchOrderNumber;
            order.Header.set(QStringLiteral("Auftragsdatei"), OrderFileShortName(order.CurrentOrderFile));
        }
        logLine(command + QLatin1Char('=') + argument);
        // What this line reports goes into the error lines under its number.
        const qsizetype errorsBefore = BatchErrors.size();
        // What this line writes is named with its result.
        runFiles().written.clear();
        const qsizetype documentsBefore = SavedDocuments().size();
        const qsizetype exportsBefore = WrittenExportFiles().size();
        // The files a booked order of an earlier run may have left at this
        // order's names, as they stand before the line: one the line
        // replaces is named, as that order keeps no copy of it.
        const QString earlierOrder = bookedOrderOfEarlierRun();
        QList<std::pair<QString, atomicfile::FileIdentity>> standing;
        if (!earlierOrder.isEmpty())
            for (const QString& target : BatchOutputTargets({line}))
                if (QFileInfo(target).isFile())
                    standing.append({target, atomicfile::identityOnDisk(target)});
        bool ok = true;
        try {
            // A line not written as its command takes it is named; it runs
            // as the judge of lines says.
            const LineJudgement judged = judgeScriptLine(line, argument, i == firstCommand);
            if (!judged.caption.isEmpty())
                ReportOrderError(judged.caption, judged.detail);
            if (judged.verdict == Verdict::Fails) {
                ok = false;
            } else if (judged.verdict != Verdict::Skipped) {
                runFiles().linesAfter = lines.mid(i + 1);
                runFiles().firstAfter = i + 2;
                ok = runCommand(command, argument, line);
            }
        } catch (const std::exception& e) {
            const QString what = QString::fromLocal8Bit(e.what());
            logLine(QStringLiteral("FEHLER: ") + what);
            AddOrderErrorLine(BatchErrors, what);
            ok = false;
        }
        for (const auto& [target, before] : std::as_const(standing)) {
            const atomicfile::FileIdentity now = atomicfile::identityOnDisk(target);
            // Gone (an export's set removed it, and said so) or as it was.
            if (!now.exists ||
                (now.inode == before.inode && now.size == before.size && now.modifiedNs == before.modifiedNs))
                continue;
            logLine(QStringLiteral("Hinweis: Zeile %1 hat die Datei %2 ersetzt, die vor diesem Ablauf dort stand; %3, und "
                                   "sie kann zu ihm gehört haben.")
                        .arg(i + 1)
                        .arg(QDir::toNativeSeparators(target), earlierOrder));
        }
        logRefusedLinks();
        ++b.LinesRun;
        noteErrorFile(BatchErrorFilePath(order.CurrentOrderFile, scriptPath));
        const bool reported = BatchErrors.size() > errorsBefore;
        if (reported || !ok)
            BatchErrors.insert(errorsBefore, QStringLiteral("Fehler in Zeile %1: %2").arg(i + 1).arg(line) + CrLf);
        if (!ok) {
            b.ProgressText += QStringLiteral(" [FEHLER]") + CrLf;
            logLine(QStringLiteral("[FEHLER]"));
            b.Stop = true;
            b.Failed = true;
        } else {
            // The files this line wrote, and nothing of a line before.
            QStringList written = runFiles().written;
            written << SavedDocuments().mid(documentsBefore) << WrittenExportFiles().mid(exportsBefore);
            written.removeDuplicates();
            // The script goes on after errors; the run has failed all the same.
            const QString result = reported ? QStringLiteral("[MIT FEHLERN]") : QStringLiteral("[OK]");
            b.ProgressText += QLatin1Char(' ') + result + CrLf;
            logLine(result + QLatin1Char(' ') + written.join(QStringLiteral(", ")));
        }
        showProgress();
        batchStep();
    }

    // The records that held an order when the run started, or that a line
    // met beside the order it booked, and that no line named (with the note,
    // or with the record's name where a line decided it again): named once,
    // where the run started. They fail the run, not the lines that met them.
    {
        QString named;
        for (const booking::Finished& f : std::as_const(heldAtStart)) {
            const QString record = QFileInfo(f.journal.path).fileName();
            if (!BatchErrors.contains(f.note) && (record.isEmpty() || !BatchErrors.contains(record)))
                AddOrderErrorLine(named, OrderErrorLine(QStringLiteral("Unterbrochene Buchung:"), f.note));
        }
        BatchErrors.insert(std::min(heldAt, BatchErrors.size()), named);
    }

    // 5. End of the run, while the log is open and the lock held: what it
    // saves and what fails there still counts. The end saves what the close
    // query saves without asking for the settings password; the log says so.
    const qsizetype errorsBeforeEnd = BatchErrors.size();
    if (!Frame().SettingsPassword.isEmpty())
        logLine(QStringLiteral("Passwortabfrage zum Speichern der Grund-Daten im automatischen Ablauf übergangen"));
    // The tables are saved while the lock is held, so the next run reads
    // what this one booked.
    if (locked && !Program().ViewOnlyMode)
        saveMasterTables();
    batchStep();
    // The close of the main window: its saving (settings files among it)
    // without questions.
    const QString orderFile = order.CurrentOrderFile;
    order.OrderModified = false;
    order.CurrentOrderFile.clear();
    if (BatchHooks().CloseMainWindow)
        BatchHooks().CloseMainWindow();
    batchStep();
    // Last, when everything else of the run has been done: the lists it
    // imported go into the archive. One that cannot be archived fails the
    // run; one that was booked is known as booked to the next run.
    if (!b.Failed && BatchErrors.isEmpty()) {
        QList<booking::BookedList> lists = runFiles().toArchive;
        // "CSV_DATEI" names the list to archive also without an import of it.
        if (!b.CsvFile.isEmpty()) {
            const QString csv = absoluteFile(ToDiskPath(b.CsvFile));
            if (std::none_of(lists.begin(), lists.end(), [&](const booking::BookedList& l) { return l.file == csv; }))
                lists << booking::BookedList{csv, {}};
        }
        for (const booking::BookedList& list : std::as_const(lists)) {
            QString archivedAs;
            QString stays;
            const std::shared_ptr<QFile> held = runFiles().held.value(list.file);
            const QString bookedAs = runFiles().bookedAs.value(list.file);
            // A list booked and then opened again by its writer, or written
            // on: what was booked may not be all of it. It stays in its
            // folder, recorded as booked, and the run fails and says so.
            const auto cutAfterBooking = [&](const QString& what) {
                const QString text =
                    QStringLiteral("Der Auftrag %1 wurde mit der Liste %2 verbucht, wie sie eingelesen wurde; %3 Sie "
                                   "wird nicht archiviert, bleibt in ihrem Ordner und ist als verbucht aufgezeichnet: "
                                   "ein neuer Ablauf verbucht sie nicht noch einmal. Bitte prüfen, ob der Auftrag "
                                   "alle Zeilen der Liste hat.")
                        .arg(QDir::toNativeSeparators(bookedAs), QDir::toNativeSeparators(list.file), what);
                logLine(QStringLiteral("FEHLER: ") + text);
                AddOrderErrorLine(BatchErrors, text);
            };
            // The archive moves only a list no other program holds open
            // for writing: one its writer still writes into is waited for.
            if (held) {
                if (const QString holder = waitUntilListClosed(*held); !holder.isEmpty()) {
                    if (!bookedAs.isEmpty()) {
                        cutAfterBooking(QStringLiteral("seitdem ist sie von %1 zum Schreiben geöffnet, auch nach %2 "
                                                       "Sekunden noch.")
                                            .arg(holder)
                                            .arg(kListWaitMs / 1000));
                    } else {
                        logLine(QStringLiteral("Hinweis: Die Liste %1 ist von %2 zum Schreiben geöffnet; sie wird nicht "
                                               "archiviert und bleibt für den nächsten Ablauf in ihrem Ordner.")
                                    .arg(QDir::toNativeSeparators(list.file), holder));
                    }
                    continue;
                }
            }
            // A run that failed after booking it put its bytes into the
            // archive already: the list only leaves its folder.
            const std::optional<bookedlists::Booked> record =
                list.digest.isEmpty() ? std::nullopt : bookedlists::Find(list);
            const ListAsRead asRead{held ? held->handle() : -1, list.digest};
            const QString archivedCopy = record ? record->archivedCopy : QString();
            if (!ArchiveImportedFile(list.file, false, &archivedAs, nullptr, held ? &asRead : nullptr, &stays,
                                     archivedCopy)) {
                // The booking stands: whoever reads the error must not take
                // the run for one that booked nothing.
                if (const QString& order = bookedAs; !order.isEmpty()) {
                    const QString text = QStringLiteral("Der Auftrag %1 wurde verbucht; nur die Liste %2 wurde nicht "
                                                        "archiviert. Sie ist als verbucht aufgezeichnet und wird nicht "
                                                        "ein zweites Mal verbucht.")
                                             .arg(QDir::toNativeSeparators(order), QDir::toNativeSeparators(list.file));
                    logLine(QStringLiteral("FEHLER: ") + text);
                    AddOrderErrorLine(BatchErrors, text);
                }
                continue;
            }
            if (!stays.isEmpty()) {
                // The list booked is still at its name, but its bytes are not
                // the ones booked (or its writer opened it again): the
                // booking may lack lines.
                if (!bookedAs.isEmpty() && held && nameHolds(list.file, *held)) {
                    QByteArray now;
                    const bool same =
                        filehandle::readAll(held->handle(), now) == 0 && digest::sha256(now) == list.digest;
                    cutAfterBooking(same ? QStringLiteral("danach hat ein anderes Programm sie zum Schreiben geöffnet.")
                                         : QStringLiteral("danach wurde sie weiter geschrieben oder geändert."));
                    continue;
                }
                // What stands at the list's name now is not what this run
                // read: it is left for the next run. Bytes equal to the
                // booked list's keep its record: they are not booked twice.
                logLine(QStringLiteral("Hinweis: ") + stays);
                if (!list.digest.isEmpty() && bookedlists::ListOnDisk(list.file).digest == list.digest) {
                    logLine(QStringLiteral("Hinweis: Die Datei %1 gleicht der verbuchten Liste; sie bleibt als verbucht "
                                           "aufgezeichnet und wird nicht ein zweites Mal verbucht.")
                                .arg(QDir::toNativeSeparators(list.file)));
                    continue;
                }
            } else if (archivedAs.isEmpty()) {
                continue;
            } else if (archivedAs == archivedCopy) {
                logLine(QStringLiteral("Liste aus ihrem Ordner genommen: %1 (die verbuchte Fassung steht schon als %2 "
                                       "im Archiv)")
                            .arg(QDir::toNativeSeparators(list.file), QDir::toNativeSeparators(archivedAs)));
            } else {
                logLine(QStringLiteral("Liste archiviert: %1 -> %2")
                            .arg(QDir::toNativeSeparators(list.file), QDir::toNativeSeparators(archivedAs)));
            }
            QString error;
            if (!list.digest.isEmpty() && !bookedlists::Forget(list, &error))
                logLine(QStringLiteral("Hinweis: ") + error);
        }
        runFiles().held.clear();
        runFiles().archiveFolders.clear();
        batchStep();
    } else {
        keepBookedBytes();
    }
    if (BatchErrors.size() > errorsBeforeEnd)
        BatchErrors.insert(errorsBeforeEnd, QStringLiteral("Fehler am Ende des Ablaufs:") + CrLf);
    logRefusedLinks();
    MasterTableNoticeSink() = screenNotices;
    booking::RecoveryNoticeSink() = screenRecoveryNotes;

    // 6. The report: the exit code, the log and the error file agree.
    if (!BatchErrors.isEmpty())
        b.Failed = true;
    if (!b.Failed) {
        // An error file of an earlier run would be read as this run's: it
        // goes wherever this run's user may remove it - his own, and another
        // user's where the folder lets him (a group folder that is not
        // sticky), as any file the run replaces there - in the folder the
        // run met, and only a plain file (never a link's target). What stays
        // (a file the folder keeps from him, a folder or a link at the name,
        // a place the script's writers could not remove from) is said in the
        // log and on the standard output, and fails no run.
        const auto staysStanding = [](const QString& text) {
            logLine(QStringLiteral("Hinweis: ") + text);
            std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
            std::fflush(stdout);
        };
        for (const QString& path : std::as_const(errorFiles)) {
            QString reason;
            if (const int held = runFolders.holdFolderOf(path, &reason); held != 0) {
                if (held != ENOENT)
                    staysStanding(QStringLiteral("Eine Fehlerdatei eines früheren Ablaufs wird nicht gesucht: %1: %2")
                                      .arg(path, reason));
                continue;
            }
            struct stat standingThere {};
            if (::fstatat(runFolders.handleOf(path), QFile::encodeName(QFileInfo(path).fileName()).constData(),
                          &standingThere, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // nothing there (or nothing to be seen)
            // A folder, a link, a pipe: no error file, never removed.
            if (!S_ISREG(standingThere.st_mode)) {
                staysStanding(QStringLiteral("%1 wird nicht entfernt: unter dem Namen der Fehlerdatei steht %2, keine "
                                             "Fehlerdatei.")
                                  .arg(path, atomicfile::standingWords(standingThere)));
                continue;
            }
            if (QString refused = DataFolderRefusal(path, filehandle::Access::Write);
                !refused.isEmpty() || !(refused = scriptNameRefusal(path, NamedUse::WriteFile)).isEmpty()) {
                staysStanding(QStringLiteral("Die Fehlerdatei eines früheren Ablaufs wird nicht entfernt: ") + refused);
                continue;
            }
            QString standing;
            unsigned owner = ::geteuid();
            const int error = atomicfile::removePlainFile(path, &standing, &owner);
            const QString whose = owner == ::geteuid()
                                      ? QString()
                                      : QStringLiteral(" (des Benutzers %1)").arg(filehandle::userName(owner));
            if (error == 0) {
                logLine(QStringLiteral("Fehlerdatei eines früheren Ablaufs entfernt: ") + path + whose);
            } else if (error == EPERM && !standing.isEmpty()) {
                staysStanding(QStringLiteral("%1 wird nicht entfernt: unter dem Namen der Fehlerdatei steht %2, keine "
                                             "Fehlerdatei.")
                                  .arg(path, standing));
            } else if (error == EACCES || error == EPERM) {
                // The folder keeps it from this user: it stays, his run
                // went through all the same.
                struct stat folder {};
                const bool sticky =
                    ::fstat(runFolders.handleOf(path), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0;
                staysStanding(QStringLiteral("Die Fehlerdatei %1 eines früheren Ablaufs%2 wird nicht entfernt: %3")
                                  .arg(path, whose,
                                       sticky ? QStringLiteral("ihr Ordner lässt sie nur ihren Besitzer entfernen.")
                                              : QStringLiteral("in ihrem Ordner darf dieser Benutzer keine Dateien "
                                                               "entfernen.")));
            } else if (error != ENOENT) {
                AddOrderErrorLine(BatchErrors, QStringLiteral("Die Fehlerdatei eines früheren Ablaufs kann nicht "
                                                              "entfernt werden: %1: %2")
                                                   .arg(path, filehandle::openReason(error, path)));
                b.Failed = true;
            }
        }
    }
    if (b.Failed) {
        QString written;
        if (WriteBatchErrorFile(orderFile, BatchErrors, scriptPath, &written))
            logLine(QStringLiteral("Fehlerdatei: ") + written);
        else
            logLine(QStringLiteral("FEHLER: Die Fehlerdatei kann nicht geschrieben werden"));
        exitCode = 1;
    }
    // The run ends here: its marker goes - the one it wrote, in the folder
    // it wrote it into.
    if (marked) {
        QString standing;
        const int error = atomicfile::removeOwnFile(marker, &standing, &markedAs);
        if (error == EPERM && !standing.isEmpty())
            logLine(QStringLiteral("Hinweis: Die Laufmarke %1 wird nicht entfernt: an ihrem Platz steht %2")
                        .arg(marker, standing));
        else if (error != 0 && error != ENOENT)
            logLine(QStringLiteral("Hinweis: Die Laufmarke %1 kann nicht entfernt werden: %2")
                        .arg(marker, filehandle::openReason(error, marker)));
    }
    logLine(b.Failed ? QStringLiteral("Ablauf mit Fehlern beendet (Exit-Code 1)")
                     : QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)"));
    logLine(QStringLiteral("ENDE QuorixBatch=") + scriptPath);
    CloseLogFile();
    // The next waiting run may start.
    lock.close();
    if (b.Failed) {
        const QString text = QStringLiteral("In der automatischen Optimierung ist ein Fehler aufgetreten.") + CrLf +
                             QStringLiteral("Der automatische Ablauf wird beendet") + CrLf + BatchErrors;
        if (displayThere())
            TimedMessageDlg(text, platform::Icon::Error, {platform::Button::Ok}, 4, true);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }

    // 7. The program ends.
    HideHint();
    return !b.Failed;
}
