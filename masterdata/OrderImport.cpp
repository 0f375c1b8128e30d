#include "masterdata/OrderImport.h"
#include "platform/ConnectionFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/NameGate.h"
#include "platform/Digest.h"
#include "platform/OutsideText.h"
#include "platform/DialogCount.h"

#include "workspace/SettingsFiles.h"
#include "foundation/Grid.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderReading.h"
#include "workspace/PathMacros.h"
#include "workspace/FrameState.h"
#include "workspace/Translation.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "masterdata/ExcelImport.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/ImportForm.h"
#include "masterdata/ImportReport.h"
#include "masterdata/ImportText.h"
#include "masterdata/CadSheetImport.h"
#include "masterdata/PanelPlannerImport.h"
#include "masterdata/ProfileImport.h"
#include "masterdata/SeparatedImport.h"
#include "masterdata/WebOrderImport.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/OpenForWriting.h"

#include <QApplication>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QProgressDialog>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>

#include <climits>
#include <memory>
#include <vector>

namespace {

const QString kImportKey = QStringLiteral("Software\\Tavmark\\Quorix");
const QChar kMaterialSeparator(0x2022);   // the character 0x95 of Windows-1252

} // namespace

TImportState& ImportState()
{
    static TImportState state;
    return state;
}

double& ImportQuantityFactor()
{
    static double factor = 0;
    return factor;
}

const QStringList& ImportTypeTable()
{
    static const QStringList table = {
        QStringLiteral("01 Andere Auftragsdateien|*.IMP"),
        QStringLiteral("02 AO/TP-Files|*.CSV"),
        QStringLiteral("03 Excel-Import|*.XLS*"),
        QStringLiteral("25 Excel-Import (Adresse)|*.XLS*"),
        QStringLiteral("26 Excel-Import (Auswahl)|*.XLS*"),
        QStringLiteral("14 Visio Aufträge|SPlaner.OPT"),
        QStringLiteral("17 Visio Profile2|*.XLS"),
        QStringLiteral("-"),
        QStringLiteral("04 Kuhnle Fertigmaß|*.OPT"),
        QStringLiteral("05 Kuhnle Zuschnittsmaß|*.OPT"),
        QStringLiteral("06 Kuhnle Rohmaße|*.OPT"),
        QStringLiteral("07 Kuhnle 2008 Fertigmaß|*.OPT"),
        QStringLiteral("08 Kuhnle 2008 Zuschnittsmaß|*.OPT"),
        QStringLiteral("09 Kuhnle 2008 Optimierungsmaß|*.OPT"),
        QStringLiteral("-"),
        QStringLiteral("16 HSP-Aufträge|*.TLL"),
        QStringLiteral("10 OSD-Aufträge Teile|KATeile.TXT"),
        QStringLiteral("11 OSD-Aufträge Pos|KAPos.TXT"),
        QStringLiteral("13 S-Plus|*.OPT"),
        QStringLiteral("-"),
        QStringLiteral("22 DYNALOG|*.bzf"),
        QStringLiteral("23 DYNALOG Projekt|*.bzf"),
        QStringLiteral("19 MegaCAD ZM|*.XLS"),
        QStringLiteral("12 Palette CAD|*.txt"),
        QStringLiteral("15 Vectorworks interiorcad|*.CSV"),
        QStringLiteral("20 TrunCAD (F)|*.XLS"),
        QStringLiteral("21 TrunCAD (Z2)|*.XLS"),
        QStringLiteral("25 SmartWOP|*.XLSX"),
        QStringLiteral("-"),
        QStringLiteral("24 Online (.WEB)|*.WEB"),
        QStringLiteral("18 Pellomar|*.XLS"),
    };
    return table;
}

QString ImportTypeNameOfFilter(const QString& filter, int filterIndex)
{
    if (filterIndex <= 0)
        return {};
    const QStringList parts = filter.split(QLatin1Char('|'));
    const int at = (filterIndex - 1) * 2;
    return at < parts.size() ? parts.at(at) : QString();
}

QString BuildImportFilter(const QStringList& importTypes)
{
    QString filter;
    for (const QString& entry : importTypes) {
        if (entry == QLatin1String("-"))
            filter += QStringLiteral(" |-|");
        else
            filter += entry.mid(3) + QLatin1Char('|');
    }
    return filter;
}

int ImportCodeOfFilter(const QString& filter, int filterIndex, int* entry)
{
    if (entry)
        *entry = -1;
    if (filterIndex <= 0)
        return -1;
    const QString name = ImportTypeNameOfFilter(filter, filterIndex);
    const QStringList& table = ImportTypeTable();
    for (int i = 0; i < table.size(); ++i) {
        const QString head = table.at(i).section(QLatin1Char('|'), 0, 0);
        if (head.size() <= 4)
            continue;
        if (head.mid(3) != name)
            continue;
        if (entry)
            *entry = i;
        int32_t code = 0;
        if (!StrictTextToInt(head.left(2), &code))
            code = 0;
        return code;
    }
    return -1;
}

// --- readers ------------------------------------------------------------------

ImportReader& ImportReaderOfEntry(int entry)
{
    static std::vector<ImportReader> readers = [] {
        std::vector<ImportReader> r(size_t(ImportTypeTable().size()));
        r[0] = [](const QString& file) { ImportByDefinition(file, QString()); };
        r[2] = [](const QString& file) { ImportExcelByDefinition(file, 0); };
        r[3] = [](const QString& file) { ImportExcelByDefinition(file, 1); };
        r[4] = [](const QString& file) { ImportExcelByDefinition(file, 2); };
        r[1] = ImportAoTpCsv;
        r[5] = ImportVisioOrders;
        r[8] = [](const QString& file) { ImportKuhnleOpt(file, QLatin1Char('F')); };
        r[9] = [](const QString& file) { ImportKuhnleOpt(file, QLatin1Char('Z')); };
        r[10] = [](const QString& file) { ImportKuhnleOpt(file, QLatin1Char('R')); };
        r[11] = [](const QString& file) { ImportKuhnle2008(file, QLatin1Char('F')); };
        r[12] = [](const QString& file) { ImportKuhnle2008(file, QLatin1Char('Z')); };
        r[13] = [](const QString& file) { ImportKuhnle2008(file, QLatin1Char('R')); };
        r[15] = ImportHspTll;
        r[16] = [](const QString& file) { ImportOsdParts(file, nullptr); };
        r[17] = ImportOsdPositions;
        r[18] = [](const QString& file) { ImportKuhnleOpt(file, QLatin1Char('F')); };
        r[20] = [](const QString& file) { ImportDynalog(file, 1); };
        r[21] = ImportDynalogProject;
        r[23] = ImportPaletteCad;
        r[24] = ImportInteriorcadCsv;
        r[6] = ImportVisioProfile2;
        r[22] = ImportMegaCad;
        r[25] = ImportTrunCadF;
        r[26] = ImportTrunCadZ2;
        r[27] = ImportSmartWop;
        r[29] = ImportWebOrder;
        r[30] = ImportPellomarSheet;
        return r;
    }();
    static ImportReader none;
    if (entry < 0 || entry >= int(readers.size())) {
        none = nullptr;
        return none;
    }
    return readers[size_t(entry)];
}

namespace {

// A row a reader filled from a line of separators only: something was
// written (a quantity 0, a flag), but it names no part: no identifier,
// remark or material, no quantity and no size. A row left blank on purpose
// (readers that place parts by their number leave gaps) is no such row.
bool emptyImportRow(const OrderGrid& g, int row)
{
    for (int c : {ColKennung, ColBemerkung, ColMaterial})
        if (!g.GetCells(c, row).trimmed().isEmpty())
            return false;
    for (int c : {ColMenge, ColLaenge, ColBreite})
        if (ParseFloat(g.GetCells(c, row), 0) != 0)
            return false;
    for (int c = 1; c < g.GetColCount(); ++c)
        if (!g.GetCells(c, row).trimmed().isEmpty())
            return true;
    return false;
}

bool partRow(const OrderGrid& g, int row)
{
    for (int c : {ColKennung, ColBemerkung, ColMaterial})
        if (!g.GetCells(c, row).trimmed().isEmpty())
            return true;
    for (int c : {ColMenge, ColLaenge, ColBreite})
        if (ParseFloat(g.GetCells(c, row), 0) != 0)
            return true;
    return false;
}

} // namespace

void NoteImportedMasterRecord(const QString& record)
{
    ImportState().MasterRecordsAdded << record;
}

void DropEmptyImportRows(int firstRow)
{
    OrderGrid& g = Order().SG_Quorix;
    TImportState& state = ImportState();
    // Rows placed by their numbers stay where the numbers say.
    if (state.RowsByNumber)
        return;
    // The last row stays even when empty: the grid keeps one row to type in.
    for (int row = g.GetRowCount() - 1; row >= std::max(1, firstRow); --row) {
        if (!emptyImportRow(g, row) || g.GetRowCount() <= 2)
            continue;
        g.RemoveDataRow(row);
        if (state.ImportRowCursor > row)
            --state.ImportRowCursor;
    }
}

void DropImportedRows(int firstRow, int rowCountBefore)
{
    OrderGrid& g = Order().SG_Quorix;
    firstRow = std::max(1, firstRow);
    for (int row = firstRow; row < g.GetRowCount(); ++row)
        for (int c = 1; c < g.GetColCount(); ++c)
            if (!g.GetCells(c, row).isEmpty())
                g.SetCells(c, row, QString());
    g.SetRowCount(std::max(rowCountBefore, 2));
    ImportState().ImportRowCursor = firstRow;
}

long long& ImportedRowBytes()
{
    // An order row with its cells, its index entries and what the checks
    // keep of it: 100,000 imported lines of six fields take about 85 MB
    // (the grid holds a row's cells up to its last filled one); the
    // estimate leaves room for longer texts and more fields.
    static long long bytes = 2 * 1024;
    return bytes;
}

bool ImportRowsFit(const QString& fileName, long long rows)
{
    const long long needed = rows * ImportedRowBytes();
    const long long left = platform::MemoryLeft();
    if (left < 0 || needed + (64LL << 20) <= left)
        return true;
    const QLocale german(QLocale::German);
    platform::showMessage(QStringLiteral("Die Datei \"%1\" wird nicht importiert: Ihre %2 Zeilen brauchen im Auftrag "
                                         "etwa %3 MB Arbeitsspeicher, frei sind nur %4 MB. Bitte die Datei in kleinere "
                                         "Dateien teilen.")
                              .arg(QDir::toNativeSeparators(fileName), german.toString(rows),
                                   german.toString(needed >> 20), german.toString(left >> 20)));
    return false;
}

void TellImportOutOfMemory(const QString& fileName)
{
    platform::GiveBackFreedMemory();
    platform::showMessage(QStringLiteral("Der Arbeitsspeicher reicht für den Import von \"%1\" nicht aus; aus der "
                                         "Datei wurde nichts übernommen.")
                              .arg(QDir::toNativeSeparators(fileName)));
}

int PartRowsFrom(int firstRow)
{
    const OrderGrid& g = Order().SG_Quorix;
    int n = 0;
    for (int row = std::max(1, firstRow); row < g.GetRowCount(); ++row)
        n += partRow(g, row) ? 1 : 0;
    return n;
}

QString AddedRowsLine(int parts, int firstRow, int extras)
{
    QStringList came;
    if (parts > 0)
        came << (parts == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(parts));
    if (extras > 0)
        came << (extras == 1 ? QStringLiteral("1 Zusatzposition") : QStringLiteral("%1 Zusatzpositionen").arg(extras));
    QString line = came.join(QStringLiteral(" und ")) +
                   (parts + extras == 1 ? QStringLiteral(" wurde") : QStringLiteral(" wurden")) +
                   QStringLiteral(" an den Auftrag angehängt");
    if (parts > 0)
        line += QStringLiteral(" (ab Auftragszeile %1)").arg(firstRow);
    return line + QStringLiteral("; die Zeilen des Auftrags bleiben, wie sie waren.");
}

bool RunImportEntry(int entry, const QString& fileName)
{
    const ImportReader& reader = ImportReaderOfEntry(entry);
    if (reader) {
        OrderModel& order = Order();
        auto partRows = [&order] {
            int n = 0;
            for (int row = 1; row < order.SG_Quorix.GetRowCount(); ++row)
                n += partRow(order.SG_Quorix, row) ? 1 : 0;
            return n;
        };
        auto extraRows = [&order] {
            int n = 0;
            for (int row = 1; row < order.SG_Zusatz.GetRowCount(); ++row)
                for (int c = 1; c < order.SG_Zusatz.GetColCount(); ++c)
                    if (!order.SG_Zusatz.GetCells(c, row).trimmed().isEmpty()) {
                        ++n;
                        break;
                    }
            return n;
        };
        auto filledRows = [&] { return partRows() + extraRows(); };
        const int firstRow = std::min(std::max(1, ImportState().ImportRowCursor), order.SG_Quorix.GetRowCount());
        const int partsBefore = partRows();
        const int extrasBefore = extraRows();
        const int before = partsBefore + extrasBefore;
        const int told = platform::dialogRequestCount();
        // What the reader left out or could not read is told once, for the whole file.
        ImportReport report(fileName);
        ImportState().RowsNamed = false;
        ImportState().RowsByNumber = false;
        ImportState().MasterRecordsAdded.clear();
        reader(fileName);
        DropEmptyImportRows(firstRow);
        if (!ImportState().RowsNamed)
            for (int row = firstRow; row < order.SG_Quorix.GetRowCount(); ++row)
                NameImportedRowProblems(row, QStringLiteral("Auftragszeile %1").arg(row));
        // Rows added to an order that held rows come below them, perhaps
        // out of sight: the notice says what came in.
        if (before > 0 && filledRows() > before) {
            int first = firstRow;
            while (first < order.SG_Quorix.GetRowCount() - 1 && !partRow(order.SG_Quorix, first))
                ++first;
            ImportReport::cameIn(AddedRowsLine(partRows() - partsBefore, first, extraRows() - extrasBefore));
        }
        report.tell();
        if (filledRows() > before)
            return true;
        // Nothing came of the file into the order: say so, unless the reader
        // has said why, and name what it made in the master data.
        if (platform::dialogRequestCount() == told) {
            const QStringList& made = ImportState().MasterRecordsAdded;
            platform::showMessage(made.isEmpty()
                                      ? QStringLiteral("Die Datei ") + fileName
                                            + QStringLiteral(" enthält keine Teile. Es wurde nichts importiert.")
                                      : QStringLiteral("Die Datei ") + fileName
                                            + QStringLiteral(" enthält keine Teile; in den Auftrag wurde nichts "
                                                             "übernommen. Neu in den Stammdaten: ")
                                            + made.join(QStringLiteral(", ")) + QLatin1Char('.'));
        }
        return false;
    }
    const QString head = ImportTypeTable().value(entry).section(QLatin1Char('|'), 0, 0);
    ReportNotAvailable(head.mid(3));
    return false;
}

// --- file names ---------------------------------------------------------------

QString FolderPart(const QString& path)
{
    const int cut = int(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString SplitSheetSuffix(const QString& fileName, QString* suffix)
{
    if (suffix)
        suffix->clear();
    // The suffix follows the workbook's extension: "#" and a sheet, as often
    // as sheets are named. A "#" before it belongs to the name ("Liste
    // #3.xlsx#1" is sheet 1 of "Liste #3.xlsx").
    static const QRegularExpression sheets(QStringLiteral("^(.*\\.xls[a-z]?)((?:#[^#.]*)+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString name = FileNameOnly(fileName);
    const QRegularExpressionMatch m = sheets.match(name);
    if (!m.hasMatch())
        return fileName;
    if (suffix)
        *suffix = m.captured(2).mid(1);
    return FolderPart(fileName) + m.captured(1);
}

QList<int> SheetIndexesOfSuffix(const QString& suffix)
{
    if (suffix.trimmed().isEmpty())
        return {0};
    QList<int> indexes;
    for (const QString& part : suffix.split(QLatin1Char('#'))) {
        if (part.trimmed().isEmpty())
            continue;
        indexes << ParseInt(part, 0);
    }
    return indexes.isEmpty() ? QList<int>{0} : indexes;
}

QString ChooseSheets(const QString& fileName, const QString& sheetFilter)
{
    QString file = SplitSheetSuffix(fileName);
    const QString ext = QFileInfo(FileNameOnly(file)).suffix().toUpper();
    if (ext != QLatin1String("XLS") && ext != QLatin1String("XLSX"))
        return file;
    ExcelZugriff::TExcel book;
    if (!book.Open(ToDiskPath(file)))
        return file;
    const QStringList names = book.SheetNames();
    book.Close();
    if (names.size() <= 1)
        return file;
    if (sheetFilter.startsWith(QLatin1Char('#')))
        return file + sheetFilter;
    QStringList items;
    for (int i = 0; i < names.size(); ++i)
        if (sheetFilter.isEmpty() || names.at(i).startsWith(sheetFilter, Qt::CaseInsensitive))
            items << QStringLiteral("#%1.%2").arg(i).arg(names.at(i));
    QSet<int> chosen;
    if (!ChooseChecked(chosen, items.mid(0, 256), QStringLiteral("Zeichenblatt auswählen")))
        return file;
    for (int i = 0; i < items.size(); ++i)
        if (chosen.contains(i))
            file += items.at(i).section(QLatin1Char('.'), 0, 0);
    return file;
}

void SetOrderNameFromFile(const QString& fileName)
{
    // A file without a name gives no order name (never ".WOP" alone).
    const QString name = FileNameNoExt(FileNameOnly(fileName)).trimmed();
    Order().CurrentOrderFile = name.isEmpty() ? QString() : name + QStringLiteral(".WOP");
    ShowOrderFileName();
}

bool CheckImportFile(const QString& fileName)
{
    const QString plain = SplitSheetSuffix(fileName);
    const QString name = FileNameOnly(plain);
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        platform::showMessage(QStringLiteral("Es wurde keine Import-Datei ausgewählt."));
        return false;
    }
    const QString onDisk = FindFileNoCase(plain);
    if (onDisk.isEmpty() || !QFileInfo(onDisk).isFile() || !QFileInfo(onDisk).isReadable()) {
        ShowCannotOpenFile(plain);
        return false;
    }
    // A file of the program's own database (or one SQLite keeps beside it)
    // is there, and is never opened: said why.
    if (connectionfiles::OwnedPath(onDisk)) {
        ShowCannotOpenFile(plain, connectionfiles::Refusal(onDisk));
        return false;
    }
    return true;
}

namespace {

// The archive a list goes into: its folder on disk, or empty when no
// archive is set.
QString archiveFolder()
{
    const QString archive = settings::text(QStringLiteral("Archivpfad"));
    return archive.trimmed().isEmpty() ? QString() : ToDiskPath(ResolvePathMacros(archive));
}

QString systemReason(int error) { return atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(error))); }

// An open handle closed when it goes.
struct OwnHandle {
    int fd = -1;
    OwnHandle() = default;
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    ~OwnHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether anything stands at `name` in the open folder `folder` (a link
// itself counts; a name that cannot be looked at counts as taken).
bool standsAt(int folder, const QString& name)
{
    struct stat st {};
    return ::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The plain file at `name` in the open folder `folder` is the one open as
// `handle`.
bool sameFileAt(int folder, const QString& name, int handle)
{
    struct stat named {}, held {};
    return ::fstatat(folder, QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(handle, &held) == 0 && S_ISREG(named.st_mode) && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Why `folder` cannot take the file `source` into the archive: it is not
// there, it is a file (or anything else but a folder), it is reached
// through a link the program does not follow to write (another user's, or
// the folder owner's to where that user could not write himself), the
// list's own folder cannot be reached so, or it is the very folder the
// file stands in - which would only give the file a second name beside
// itself. Empty when it can; both folders are then held in `held`, and
// everything the archiving does is done in the folders met here.
QString archiveFolderRefusal(const QString& folder, const QString& source, ArchiveFolders& held)
{
    const QString native = QDir::toNativeSeparators(folder);
    QString reason;
    if (const int error = held.archive.take(folder, &reason); error != 0) {
        if (error == filehandle::kForeignLink)
            return QStringLiteral("Der Archivordner %1 wird nicht benutzt: %2.").arg(native, reason);
        struct stat st {};
        if (error == ENOTDIR && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            const QString what = filehandle::whatStandsAt(folder);
            return QStringLiteral("Der Archivpfad %1 nennt keinen Ordner, sondern %2; bitte in den Einstellungen unter "
                                  "\"Archiv:\" einen Ordner eintragen.")
                .arg(native, what.isEmpty() ? QStringLiteral("eine Datei") : what);
        }
        if (error == ENOENT || error == ENOTDIR)
            return QStringLiteral("Der Archivordner %1 ist nicht vorhanden.").arg(native);
        return QStringLiteral("Der Archivordner %1 kann nicht erreicht werden: %2.").arg(native, reason);
    }
    if (const QString refused = settings::folderRefusal(QStringLiteral("Archivpfad"), folder); !refused.isEmpty())
        return refused;
    const QString dropFolder = QFileInfo(source).absolutePath();
    if (const int error = held.list.take(dropFolder, &reason); error != 0)
        return QStringLiteral("Die Datei %1 kann nicht aus ihrem Ordner genommen werden: %2.")
            .arg(QDir::toNativeSeparators(source), reason);
    struct stat archive {}, from {};
    if (::fstat(held.archive.handle(), &archive) == 0 && ::fstat(held.list.handle(), &from) == 0 &&
        from.st_dev == archive.st_dev && from.st_ino == archive.st_ino)
        return QStringLiteral("Der Archivordner %1 ist der Ordner, in dem %2 steht; eine Datei wird nicht in ihren "
                              "eigenen Ordner archiviert. Bitte in den Einstellungen unter \"Archiv:\" einen anderen "
                              "Ordner eintragen.")
            .arg(native, QDir::toNativeSeparators(source));
    return {};
}

// Renames the name `from` of the open folder `fromFolder` to the name `to`
// of the open folder `toFolder` without ever replacing what stands there:
// 0, EEXIST when the name is taken, EXDEV across file systems, or another
// error.
int renameAsNew(int fromFolder, const QString& from, int toFolder, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(fromFolder, source.constData(), toFolder, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so: a second name, then the first goes.
    if (::linkat(fromFolder, source.constData(), toFolder, target.constData(), 0) == 0) {
        ::unlinkat(fromFolder, source.constData(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    if (standsAt(toFolder, to))
        return EEXIST;
    return ::renameat(fromFolder, source.constData(), toFolder, target.constData()) == 0 ? 0 : errno;
}

// "auftrag 1.csv", "auftrag 1 (2).csv", "auftrag 1 (3).csv", ...
QString archiveName(const QString& name, int attempt) { return NumberedFileName(name, attempt); }

constexpr int kArchiveNames = 999;

struct Archived {
    QString reason;  // empty when the list is in the archive and gone from its folder
    QString target;  // the file in the archive (also when the list could not be removed after its copy)
    QString stays;   // the list at the name is not the one read: why it stays in its folder (no error)
    QStringList notes; // for a batch run's log: leftovers of earlier copies removed or found
};

// The whole content of an open file, read from its start.
int readHandle(int handle, QByteArray& bytes)
{
    bytes.clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(handle, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        bytes.append(buffer, got);
        at += got;
    }
}

// A copy on its way into an archive on another file system stands hidden
// beside the archive's names, ".<name>.<8 hex digits>.archiv", locked by the
// run that makes it until it has its name. One no run holds is what a run
// cut off on the way left, as are the names older copies took
// (".<name>.archiv", and "..<name>.archiv.<8 hex digits>.neu" while that
// was written).
const QRegularExpression& archiveCopyPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+(\\.[0-9a-f]{8}\\.archiv|\\.archiv|\\.archiv\\.[0-9a-f]{8}\\.neu)$"));
    return pattern;
}

// Removes the copies in the archive folder `folder`, held open as `held`,
// that runs of this user left on the way into the archive; what another
// user left, or a copy a run is making now, stays. What was found goes into
// `notes`.
void removeLeftCopies(int held, const QString& folder, QStringList& notes)
{
    QStringList names;
    {
        const int listing = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0)
                ::close(listing);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (archiveCopyPattern().match(name).hasMatch())
                names << name;
        }
        ::closedir(dir);
    }
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const QString path = QDir(folder).filePath(name);
        const QString native = QDir::toNativeSeparators(path);
        OwnHandle copy;
        copy.fd = ::openat(held, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (copy.fd < 0)
            continue;
        struct stat st {};
        const bool inUse = ::flock(copy.fd, LOCK_SH | LOCK_NB) != 0;
        if (inUse || ::fstat(copy.fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        atomicfile::FileIdentity identity;
        identity.exists = true;
        identity.inode = quint64(st.st_ino);
        // Looked up in the folder held (the hold of the folder is shared).
        QString standing;
        const int error = atomicfile::removeOwnFile(path, &standing, &identity);
        if (error == 0)
            notes << QStringLiteral("Rest eines abgebrochenen Archivierens entfernt: %1").arg(native);
        else if (error == EPERM && !standing.isEmpty())
            notes << QStringLiteral("Im Archivordner steht %1, der Rest eines abgebrochenen Archivierens (%2); er wird "
                                    "nicht entfernt.")
                         .arg(native, standing);
        else if (error != ENOENT)
            notes << QStringLiteral("Der Rest eines abgebrochenen Archivierens %1 kann nicht entfernt werden: %2")
                         .arg(native, systemReason(error));
    }
}

// A hidden copy of `bytes` in the archive folder held open as `folder`,
// synced and read back, held locked while it lives (see
// archiveCopyPattern); removed when it never got a name.
class ArchiveCopy {
public:
    explicit ArchiveCopy(int folder) : folder_(folder) {}
    ~ArchiveCopy()
    {
        // Only while the name still stands for this copy.
        if (!name_.isEmpty() && sameFileAt(folder_, name_, handle_))
            ::unlinkat(folder_, QFile::encodeName(name_).constData(), 0);
        if (handle_ >= 0)
            ::close(handle_);
    }
    ArchiveCopy(const ArchiveCopy&) = delete;
    ArchiveCopy& operator=(const ArchiveCopy&) = delete;
    // The reason why the copy could not be made, empty when it stands.
    QString make(const QString& name, const QByteArray& bytes, mode_t mode)
    {
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            name_ = QStringLiteral(".%1.%2.archiv")
                        .arg(name)
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            handle_ = ::openat(folder_, QFile::encodeName(name_).constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
            error = handle_ < 0 ? errno : 0;
        }
        if (error != 0) {
            name_.clear();
            return systemReason(error);
        }
        // Locked before anything is in it; a run that cleared it away in the
        // moment between is met by the check of the name below.
        if (::flock(handle_, LOCK_EX) != 0)
            return systemReason(errno);
        if (!sameFileAt(folder_, name_, handle_)) {
            name_.clear(); // what stands at the name now is not this copy
            return systemReason(ENOENT);
        }
        if (const int e = filehandle::writeAll(handle_, bytes); e != 0)
            return systemReason(e);
        if (::fdatasync(handle_) != 0)
            return systemReason(errno);
        QByteArray back;
        if (readHandle(handle_, back) != 0 || back != bytes)
            return QStringLiteral("die Kopie gleicht der Datei nicht");
        return {};
    }
    const QString& name() const { return name_; }
    // The copy took its name in the archive.
    void named() { name_.clear(); }

private:
    int folder_;
    QString name_;
    int handle_ = -1;
};

// Puts `bytes` into the archive folder `folder`, held open as `held`, under
// the first free name after `name`: "" with the target, or the reason.
QString copyIntoArchive(const QByteArray& bytes, mode_t mode, const QString& name, int held, const QString& folder,
                        const QString& native, QString* target)
{
    ArchiveCopy copy(held);
    if (const QString why = copy.make(name, bytes, mode); !why.isEmpty())
        return QStringLiteral("%1 kann nicht in den Archivordner %2 kopiert werden: %3")
            .arg(native, QDir::toNativeSeparators(folder), why);
    for (int attempt = 1; attempt <= kArchiveNames; ++attempt) {
        const QString at = archiveName(name, attempt);
        if (standsAt(held, at))
            continue;
        const int moved = renameAsNew(held, copy.name(), held, at);
        if (moved == EEXIST)
            continue;
        if (moved != 0)
            return QStringLiteral("%1 kann nicht in den Archivordner %2 kopiert werden: %3")
                .arg(native, QDir::toNativeSeparators(folder), systemReason(moved));
        copy.named();
        filehandle::syncFolderAt(held);
        *target = QDir(folder).filePath(at);
        return {};
    }
    return QStringLiteral("Im Archivordner %1 ist kein freier Name für %2 (bis \"%3\")")
        .arg(QDir::toNativeSeparators(folder), name, archiveName(name, kArchiveNames));
}

// The archive folder and the folder of `source`, taken into `held` as
// archiveFolderRefusal takes them (its reason when it refuses), with the
// copies a run cut off left in the archive removed (or named), in a batch
// run's log.
QString takeArchiveFolders(const QString& folder, const QString& source, ArchiveFolders& held)
{
    if (const QString refusal = archiveFolderRefusal(folder, source, held); !refusal.isEmpty())
        return refusal;
    QStringList notes;
    removeLeftCopies(held.archive.handle(), folder, notes);
    if (Program().BatchRunning)
        for (const QString& note : std::as_const(notes))
            WriteBatchLogLine(QStringLiteral("Hinweis: ") + note);
    return {};
}

// The archive folder `folder`, held open as `archive`, holds the file
// `copy` (a file of that folder) with the bytes of digest `digest`.
bool archiveHolds(int archive, const QString& folder, const QString& copy, const QByteArray& digest)
{
    if (QDir::cleanPath(QFileInfo(copy).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return false;
    OwnHandle opened;
    if (filehandle::openToReadAt(archive, QFileInfo(copy).fileName(), &opened.fd) != 0)
        return false;
    QByteArray bytes;
    return readHandle(opened.fd, bytes) == 0 && digest::sha256(bytes) == digest;
}

// Moves the file into the archive folder `folder` under its name, or the
// first free name after it; never over a file there. Both the archive and
// the list's folder are the ones `held` holds open: a folder renamed away
// since and replaced by a link or another folder is never where the list
// goes or whence it is taken. Across file systems the list leaves its
// folder only after a whole, synced copy stands in the archive under its
// name, checked byte for byte; a copy that cannot be made whole leaves
// nothing in the archive.
//
// With `asRead` only the bytes that were read are archived, and the list
// leaves its folder only while no other program holds it open for writing
// (none may open it to write while it is moved, see openwriters) and it is
// still the file read with those bytes:
// a list written into since stays (its bytes read are gone); a list another
// program put at the name since stays too, and the file read, held open by
// the caller, goes into the archive by a copy of its bytes.
Archived moveIntoArchive(const QString& source, const QString& folder, const ArchiveFolders& held,
                         const ListAsRead* asRead, const QString& archivedCopy, int tries = 2)
{
    Archived out;
    const int archive = held.archive.handle();
    const int drop = held.list.handle();
    removeLeftCopies(archive, folder, out.notes);
    const QString name = QFileInfo(source).fileName();
    const QString native = QDir::toNativeSeparators(source);
    QByteArray bytes;  // the list as it stands (without asRead: read when it is to be copied)
    mode_t mode = 0644;
    // No program may open the list to write on while it is moved: the
    // hold lasts to the end of the move. One that holds it open already
    // keeps it in its folder.
    OwnHandle probe;
    if (!asRead)
        filehandle::openToReadAt(drop, name, &probe.fd);
    const int listHandle = asRead ? asRead->handle : probe.fd;
    std::optional<openwriters::WritersKeptOut> writers;
    if (listHandle >= 0) {
        writers.emplace(listHandle);
        if (!writers->held() && writers->found().held) {
            const QString holder =
                writers->found().by.isEmpty() ? QStringLiteral("einem anderen Programm") : writers->found().by;
            if (asRead)
                out.stays = QStringLiteral("Die Liste %1 ist von %2 zum Schreiben geöffnet; sie wird nicht archiviert "
                                           "und bleibt für den nächsten Ablauf in ihrem Ordner.")
                                .arg(native, holder);
            else
                out.reason = QStringLiteral("%1 ist von %2 zum Schreiben geöffnet und wird nicht archiviert.")
                                 .arg(native, holder);
            return out;
        }
    }
    if (asRead) {
        struct stat st {};
        if (const int e = readHandle(asRead->handle, bytes); e != 0 || ::fstat(asRead->handle, &st) != 0) {
            out.reason = QStringLiteral("%1 kann nicht gelesen werden: %2").arg(native, systemReason(e != 0 ? e : errno));
            return out;
        }
        mode = st.st_mode & 0777;
        if (digest::sha256(bytes) != asRead->digest) {
            out.stays = QStringLiteral("Die Liste %1 wurde nach dem Einlesen geändert; sie wird nicht archiviert und "
                                       "bleibt für den nächsten Ablauf in ihrem Ordner. Die eingelesene Fassung ist nicht "
                                       "mehr vorhanden.")
                            .arg(native);
            return out;
        }
        // The archive holds these very bytes already (put there by an
        // earlier run that booked the list and failed): the list leaves its
        // folder without a second copy.
        if (const QString& copy = archivedCopy; !copy.isEmpty() && archiveHolds(archive, folder, copy, asRead->digest)) {
            out.target = copy;
            if (!sameFileAt(drop, name, asRead->handle)) {
                out.stays = QStringLiteral("Unter dem Namen der Liste %1 steht seit dem Einlesen eine andere Datei; sie "
                                           "wird nicht archiviert und bleibt für den nächsten Ablauf in ihrem Ordner. "
                                           "Die eingelesene Liste steht als %2 im Archiv.")
                                .arg(native, QDir::toNativeSeparators(copy));
                return out;
            }
            if (::unlinkat(drop, QFile::encodeName(name).constData(), 0) != 0) {
                out.reason = QStringLiteral("%1 steht als %2 im Archiv, kann aber nicht aus ihrem Ordner entfernt "
                                            "werden: %3")
                                 .arg(native, QDir::toNativeSeparators(copy), systemReason(errno));
                return out;
            }
            filehandle::syncFolderAt(drop);
            return out;
        }
        if (!sameFileAt(drop, name, asRead->handle)) {
            const bool another = standsAt(drop, name);
            out.reason = copyIntoArchive(bytes, mode, name, archive, folder, native, &out.target);
            if (!out.reason.isEmpty())
                return out;
            out.stays = another ? QStringLiteral("Unter dem Namen der Liste %1 steht seit dem Einlesen eine andere Datei; "
                                                 "sie wird nicht archiviert und bleibt für den nächsten Ablauf in ihrem "
                                                 "Ordner. Die eingelesene Liste steht als %2 im Archiv.")
                                      .arg(native, QDir::toNativeSeparators(out.target))
                                : QStringLiteral("Die Liste %1 wurde nach dem Einlesen aus ihrem Ordner genommen; die "
                                                 "eingelesene Liste steht als %2 im Archiv.")
                                      .arg(native, QDir::toNativeSeparators(out.target));
            return out;
        }
    }
    for (int attempt = 1; attempt <= kArchiveNames; ++attempt) {
        const QString targetName = archiveName(name, attempt);
        const QString target = QDir(folder).filePath(targetName);
        if (standsAt(archive, targetName))
            continue;
        const int moved = renameAsNew(drop, name, archive, targetName);
        if (moved == EEXIST)
            continue;
        if (moved == EXDEV) {
            // Another file system: a whole copy of the bytes first, then the
            // list leaves its folder - while it is still what was copied.
            OwnHandle opened;
            int list = asRead ? asRead->handle : -1;
            if (!asRead) {
                if (const int e = filehandle::openToReadAt(drop, name, &opened.fd); e != 0) {
                    out.reason = filehandle::aboutFile(QStringLiteral("%1 kann nicht gelesen werden: %2"), source,
                                                       filehandle::openReason(e, source));
                    return out;
                }
                list = opened.fd;
                struct stat st {};
                if (const int e = readHandle(list, bytes); e != 0 || ::fstat(list, &st) != 0) {
                    out.reason =
                        QStringLiteral("%1 kann nicht gelesen werden: %2").arg(native, systemReason(e != 0 ? e : errno));
                    return out;
                }
                mode = st.st_mode & 0777;
            }
            const QByteArray copied = digest::sha256(bytes);
            out.reason = copyIntoArchive(bytes, mode, name, archive, folder, native, &out.target);
            if (!out.reason.isEmpty())
                return out;
            QByteArray now;
            const bool same = sameFileAt(drop, name, list) && readHandle(list, now) == 0;
            if (!same || digest::sha256(now) != copied) {
                out.stays = QStringLiteral("Die Liste %1 wurde während des Archivierens geändert oder ersetzt; sie "
                                           "bleibt für den nächsten Ablauf in ihrem Ordner, im Archiv steht sie als %2 "
                                           "vor der Änderung.")
                                .arg(native, QDir::toNativeSeparators(out.target));
                if (!asRead) {
                    out.reason = out.stays;
                    out.stays.clear();
                }
                return out;
            }
            // A program that wants to write on it meanwhile waits for the
            // hold: the list stays for it, the copy holds what was read.
            if (writers && writers->writerWaiting()) {
                (asRead ? out.stays : out.reason) =
                    QStringLiteral("Die Liste %1 wurde während des Archivierens von einem anderen Programm zum "
                                   "Schreiben geöffnet; sie bleibt für den nächsten Ablauf in ihrem Ordner, im Archiv "
                                   "steht sie als %2, wie sie eingelesen wurde.")
                        .arg(native, QDir::toNativeSeparators(out.target));
                return out;
            }
            if (::unlinkat(drop, QFile::encodeName(name).constData(), 0) != 0) {
                out.reason = QStringLiteral("%1 wurde als %2 archiviert, kann aber nicht aus ihrem Ordner entfernt "
                                            "werden: %3")
                                 .arg(native, QDir::toNativeSeparators(out.target), systemReason(errno));
                return out;
            }
            filehandle::syncFolderAt(drop);
            return out;
        }
        if (moved != 0) {
            out.reason = QStringLiteral("%1 kann nicht in den Archivordner %2 verschoben werden: %3")
                             .arg(native, QDir::toNativeSeparators(folder), systemReason(moved));
            return out;
        }
        // What the rename took must be the file read, with the bytes read:
        // one put at the name or written into in the moment between goes
        // back to its folder, and the list is looked at again.
        // Without what was read: the file whose writers were asked about.
        QByteArray now;
        if ((asRead && (!sameFileAt(archive, targetName, asRead->handle) || readHandle(asRead->handle, now) != 0 ||
                        digest::sha256(now) != asRead->digest)) ||
            (!asRead && probe.fd >= 0 && !sameFileAt(archive, targetName, probe.fd))) {
            if (const int back = renameAsNew(archive, targetName, drop, name); back != 0) {
                out.reason = QStringLiteral("%1 wurde während des Archivierens ersetzt oder geändert und steht als %2 im "
                                            "Archiv, nicht mehr in ihrem Ordner: %3; sie ist nicht verbucht.")
                                 .arg(native, QDir::toNativeSeparators(target), systemReason(back));
                return out;
            }
            if (tries > 1) {
                Archived again = moveIntoArchive(source, folder, held, asRead, archivedCopy, tries - 1);
                again.notes = out.notes + again.notes;
                return again;
            }
            (asRead ? out.stays : out.reason) =
                QStringLiteral("Die Liste %1 wurde während des Archivierens geändert oder ersetzt; sie bleibt für den "
                               "nächsten Ablauf in ihrem Ordner.")
                    .arg(native);
            return out;
        }
        // A program that opened the list to write on while it was moved
        // (it waits for the hold, and then writes into the file it opened,
        // wherever that stands) gets it back at its name before the hold
        // goes; one that got to it in the moment the hold went, too.
        if (writers) {
            bool opened = writers->writerWaiting();
            if (!opened) {
                writers->release();
                QByteArray after;
                opened = openwriters::writingNow(listHandle).held ||
                         (asRead && (readHandle(asRead->handle, after) != 0 || digest::sha256(after) != asRead->digest));
            }
            if (opened) {
                if (const int back = renameAsNew(archive, targetName, drop, name); back != 0) {
                    out.reason = QStringLiteral("%1 wurde während des Archivierens von einem anderen Programm zum "
                                                "Schreiben geöffnet und steht als %2 im Archiv, nicht mehr in ihrem "
                                                "Ordner: %3")
                                     .arg(native, QDir::toNativeSeparators(target), systemReason(back));
                    return out;
                }
                filehandle::syncFolderAt(drop);
                const QString text = QStringLiteral("Die Liste %1 wurde während des Archivierens von einem anderen "
                                                    "Programm zum Schreiben geöffnet; sie wird nicht archiviert und "
                                                    "bleibt für den nächsten Ablauf in ihrem Ordner.")
                                         .arg(native);
                (asRead ? out.stays : out.reason) = text;
                return out;
            }
        }
        out.target = target;
        filehandle::syncFolderAt(archive);
        filehandle::syncFolderAt(drop);
        return out;
    }
    out.reason = QStringLiteral("Im Archivordner %1 ist kein freier Name für %2 (bis \"%3\")")
                     .arg(QDir::toNativeSeparators(folder), name, archiveName(name, kArchiveNames));
    return out;
}

} // namespace

QString KeepUnderFreeName(const QString& path, QString* keptAs)
{
    const QFileInfo info(path);
    const QString native = QDir::toNativeSeparators(path);
    // Renamed in the folder as it is met now, and only there.
    atomicfile::FolderHold folder;
    if (QString reason; folder.take(info.absolutePath(), &reason) != 0)
        return QStringLiteral("%1 kann nicht umbenannt werden: %2").arg(native, reason);
    for (int attempt = 2; attempt <= kArchiveNames; ++attempt) {
        const QString asideName = archiveName(info.fileName(), attempt);
        const QString aside = info.dir().filePath(asideName);
        if (standsAt(folder.handle(), asideName))
            continue;
        const int moved = renameAsNew(folder.handle(), info.fileName(), folder.handle(), asideName);
        if (moved == EEXIST)
            continue;
        if (moved != 0)
            return QStringLiteral("%1 kann nicht in %2 umbenannt werden: %3")
                .arg(native, QDir::toNativeSeparators(aside), systemReason(moved));
        filehandle::syncFolderAt(folder.handle());
        if (keptAs)
            *keptAs = aside;
        return {};
    }
    return QStringLiteral("Neben %1 ist kein freier Name (bis \"%2\")")
        .arg(native, archiveName(info.fileName(), kArchiveNames));
}

QString ArchiveHindrance(const QString& file, ArchiveFolders* keep)
{
    const QString folder = archiveFolder();
    if (folder.isEmpty())
        return {};
    const QString source = ToDiskPath(SplitSheetSuffix(file));
    const QFileInfo list(source);
    if (!list.isFile())
        return QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(QDir::toNativeSeparators(source));
    ArchiveFolders local;
    ArchiveFolders& held = keep ? *keep : local;
    // Copies a run cut off left there take room the list needs.
    if (const QString refusal = takeArchiveFolders(folder, source, held); !refusal.isEmpty())
        return refusal;
    if (::faccessat(held.archive.handle(), ".", W_OK | X_OK, 0) != 0)
        return QStringLiteral("In den Archivordner %1 kann nicht geschrieben werden: %2.")
            .arg(QDir::toNativeSeparators(folder), systemReason(errno));
    if (::faccessat(held.list.handle(), ".", W_OK | X_OK, 0) != 0)
        return QStringLiteral("Die Datei %1 kann nicht aus ihrem Ordner genommen werden: %2.")
            .arg(QDir::toNativeSeparators(source), systemReason(errno));
    // Across file systems the list is copied: the archive needs its room.
    struct stat at {}, in {};
    struct statvfs room {};
    if (::fstat(held.list.handle(), &at) == 0 && ::fstat(held.archive.handle(), &in) == 0 && at.st_dev != in.st_dev &&
        ::fstatvfs(held.archive.handle(), &room) == 0) {
        const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize);
        // The file's own blocks and one block for its name.
        const qint64 needed = list.size() + 2 * qint64(room.f_frsize);
        if (free < needed)
            return QStringLiteral("Im Archivordner %1 ist nicht genug Platz: %2 Bytes frei, %3 braucht %4.")
                .arg(QDir::toNativeSeparators(folder))
                .arg(free)
                .arg(QDir::toNativeSeparators(source))
                .arg(list.size());
    }
    return {};
}

bool ArchiveImportedFile(const QString& file, bool ask, QString* archivedAs, QString* why, const ListAsRead* asRead,
                         QString* stays, const QString& archivedCopy)
{
    const QString folder = archiveFolder();
    if (folder.isEmpty())
        return true;
    if (ask && !platform::confirmYesNo(QStringLiteral("In Archiv verschieben")))
        return true;
    // The sheets chosen behind the name are no part of the file's name.
    const QString source = ToDiskPath(SplitSheetSuffix(file));
    QString reason;
    Archived archived;
    ArchiveFolders held;
    if (!asRead && !QFileInfo(source).isFile())
        reason = QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(QDir::toNativeSeparators(source));
    else if (const QString refusal = archiveFolderRefusal(folder, source, held); !refusal.isEmpty())
        reason = refusal;
    else
        reason = (archived = moveIntoArchive(source, folder, held, asRead, archivedCopy)).reason;
    if (Program().BatchRunning)
        for (const QString& note : std::as_const(archived.notes))
            WriteBatchLogLine(QStringLiteral("Hinweis: ") + note);
    if (archivedAs)
        *archivedAs = archived.target;
    if (why)
        *why = reason;
    if (stays)
        *stays = archived.stays;
    if (reason.isEmpty()) {
        // A name the archive had already: the list took the next free one.
        if (!archived.target.isEmpty() && QFileInfo(archived.target).fileName() != QFileInfo(source).fileName()) {
            const QString note = QStringLiteral("Im Archiv steht schon eine Datei %1; %2 wurde als %3 archiviert.")
                                     .arg(QFileInfo(source).fileName(), QDir::toNativeSeparators(source),
                                          QDir::toNativeSeparators(archived.target));
            if (Program().BatchRunning)
                WriteBatchLogLine(note);
            else
                platform::showNotice(note, platform::Icon::Information);
        }
        return true;
    }
    platform::showMessage(QStringLiteral("Datei kann nicht archiviert werden!\r\n") + reason);
    return false;
}

QString CopyListIntoArchive(const QString& file, const ListAsRead& asRead, QString* archivedAs)
{
    const QString folder = archiveFolder();
    if (folder.isEmpty())
        return {};
    const QString source = ToDiskPath(SplitSheetSuffix(file));
    const QString native = QDir::toNativeSeparators(source);
    ArchiveFolders held;
    if (const QString refusal = takeArchiveFolders(folder, source, held); !refusal.isEmpty())
        return refusal;
    QByteArray bytes;
    struct stat st {};
    if (const int e = readHandle(asRead.handle, bytes); e != 0 || ::fstat(asRead.handle, &st) != 0)
        return QStringLiteral("%1 kann nicht gelesen werden: %2").arg(native, systemReason(e != 0 ? e : errno));
    if (digest::sha256(bytes) != asRead.digest)
        return QStringLiteral("Die Liste %1 wurde nach dem Einlesen geändert; die eingelesene Fassung ist nicht mehr "
                              "vorhanden.")
            .arg(native);
    QString target;
    const QString reason =
        copyIntoArchive(bytes, st.st_mode & 0777, QFileInfo(source).fileName(), held.archive.handle(), folder, native, &target);
    if (reason.isEmpty() && archivedAs)
        *archivedAs = target;
    return reason;
}

// --- the grid -------------------------------------------------------------------

namespace {

// Characters no cell keeps: the separator of the order file, line breaks,
// and the control characters (of ASCII and the C1 range: bytes no text of
// 1252 holds as a letter).
bool cellBreaker(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == '|';
}

} // namespace

QString ImportCellText(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), cellBreaker))
        return text;
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!cellBreaker(c)) {
            s += c;
        } else if (c == QLatin1Char('|')) {
            s += QChar(0x00A6);
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (!(c == QLatin1Char('\n') && i > 0 && text.at(i - 1) == QLatin1Char('\r')))
                s += QLatin1Char(' ');
        } else {
            // A control character reaches no cell, order file, list or
            // machine file: a tab becomes a blank, the rest go, and the
            // import's notice says so.
            if (c == QLatin1Char('\t'))
                s += QLatin1Char(' ');
            ImportReport::controlCharacter(c);
        }
    }
    return s;
}

void AppendImportRows()
{
    ImportState().ImportRowCursor = Order().SG_Quorix.GetRowCount();
}

QString ImportQuantityText(const QString& quantity, bool name)
{
    // A count the file leaves empty stays empty: the row is incomplete, and
    // the import's check of its rows names it (ImportedRowProblems).
    if (quantity.trimmed().isEmpty())
        return {};
    const double value = ParseOutsideFloat(quantity, std::nan(""));
    if (!std::isfinite(value)) {
        if (name)
            ImportReport::row(QStringLiteral("Auftragszeile %1").arg(ImportRow()),
                              QStringLiteral("Menge \"%1\" ist keine Zahl; die Menge ist 0.").arg(quantity.trimmed()));
        return FloatToStrGeneral(0);
    }
    return FloatToStrGeneral(value * ImportQuantityFactor());
}

void NameLineWithoutCount(const QString& where)
{
    ImportReport::row(where, QStringLiteral("Die Menge fehlt; die Zeile wurde ausgelassen."));
}

void NameImportedSize(const QString& written, const QString& stored, bool byFormat, const QString& where)
{
    const QString text = written.trimmed();
    if (OutsideNumberForm(text) != NumberForm::Ambiguous)
        return;
    const double read = ParseOutsideFloat(stored, std::nan(""));
    if (!std::isfinite(read))
        return;
    // The one mark stands between the digits: read as grouping thousands,
    // the text gives this.
    const bool point = text.contains(QLatin1Char('.'));
    const double thousands = ParseOutsideFloat(text, std::nan(""), point ? DecimalMark::Comma : DecimalMark::Point);
    const NumberDoubt doubt = !byFormat        ? NumberDoubt::Undecided
                              : read != thousands ? NumberDoubt::AsDecimal
                                                  : NumberDoubt::None;
    ImportReport::number(doubt, text, FloatToStrGeneral(read),
                         where.isEmpty() ? QStringLiteral("Auftragszeile %1").arg(ImportRow()) : where);
}

void SetImportedSize(int column, const QString& written)
{
    EnsureImportRow();
    NameImportedSize(written, written, false);
    SetImportCell(column, written);
}

double ImportedSheetSize(const ExcelZugriffNeu::TExcel& sheet, int column, const QString& where)
{
    const double value = sheet.CellFloat(column);
    if (sheet.CellValue(column).typeId() == QMetaType::QString)
        NameImportedSize(sheet.CellText(column), FloatToStrGeneral(value), false, where);
    return value;
}

void SetImportedHeader(const QString& control, const QString& value)
{
    OrderHeader& h = Order().Header;
    const QString old = h.text(control);
    const QString now = ImportCellText(value);
    if (old.trimmed().isEmpty() || old == now) {
        h.set(control, now);
        return;
    }
    h.set(control, now);
    const bool customer = control.compare(QLatin1String("Kunde"), Qt::CaseInsensitive) == 0;
    QString line = QStringLiteral("%1 des Auftrags \"%2\" wurde durch \"%3\" aus der Datei ersetzt.")
                       .arg(customer ? QStringLiteral("Der Kunde") : control, old, now);
    if (customer && !h.text(QStringLiteral("Adresse")).trimmed().isEmpty())
        line += QStringLiteral(" Die Adresse des Auftrags blieb, wie sie war (die des bisherigen Kunden).");
    ImportReport::note(line);
}

QStringList ImportedRowProblems(int row)
{
    const cutsize::OrderRows& rows = orderreading::Rows();
    // A row that names a part without a count: no piece of it would be cut
    // or listed.
    if (rows.cell(row, ColMenge).trimmed().isEmpty() && partRow(Order().SG_Quorix, row))
        return {QStringLiteral("Die Menge fehlt.")};
    if (PartNotOptimised(rows.cell(row, ColNichtOptimieren)))
        return {};
    return cutsize::OrderRowPartProblems(rows, row, orderreading::Lookup(), cutsize::Options::fromSettings(),
                                         QStringLiteral("Menge"));
}

void NameImportedRowProblems(int row, const QString& where)
{
    for (const QString& p : ImportedRowProblems(row))
        ImportReport::row(where, p + QStringLiteral(" Das Teil wird nicht optimiert."));
}

void EnsureImportRow()
{
    OrderGrid& g = Order().SG_Quorix;
    const int cursor = std::max(1, ImportState().ImportRowCursor);
    if (g.GetRowCount() < cursor + 1)
        g.SetRowCount(cursor + 1);
}

void SetImportCell(int column, const QString& text)
{
    EnsureImportRow();
    // Sizes come as the other program wrote them: a decimal point stays one.
    const bool size = column == ColLaenge || column == ColBreite || column == ColMenge;
    Order().SG_Quorix.SetCells(column, std::max(1, ImportState().ImportRowCursor),
                               ImportCellText(size ? OutsideNumberText(text) : text));
}

// --- the dialog -------------------------------------------------------------------

namespace {

GridModel* excelGrid()
{
    return SettingsGrid(QStringLiteral("ExcelGrid"));
}

void setComboText(QComboBox* combo, const QString& text)
{
    if (combo->isEditable()) {
        combo->setEditText(text);
        return;
    }
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

std::optional<std::pair<QString, int>> chooseImportFile(const QString& caption, const QString& filter,
                                                        const QString& folder, const QString& fileName,
                                                        int filterIndex)
{
    const auto chosen =
        platform::chooseOpenFile(caption, filter, ToDiskPath(folder), fileName, std::max(0, filterIndex - 1));
    if (!chosen)
        return std::nullopt;
    return std::make_pair(chosen->path, chosen->filterIndex + 1);
}

// The import's progress window (none while no one can answer).
bool showImportProgress(const QString& fileName, qint64 done, qint64 total)
{
    static QPointer<QProgressDialog> window;
    if (done < 0) {
        if (window) {
            // Its timer stops too: a window not shown yet would otherwise
            // come up later over the import's notice and block it.
            window->reset();
            window->hide();
            window->deleteLater();
            window = nullptr;
        }
        return true;
    }
    if (Unattended())
        return true;
    if (!window) {
        window = new QProgressDialog(QStringLiteral("Import von %1 ...").arg(FileNameOnly(fileName)),
                                     QStringLiteral("Abbrechen"), 0, int(std::min<qint64>(total, INT_MAX)),
                                     QApplication::activeWindow());
        window->setObjectName(QStringLiteral("ImportProgress"));
        window->setWindowTitle(QStringLiteral("Auftrag Importieren"));
        window->setWindowModality(Qt::ApplicationModal);
        window->setMinimumDuration(500);
        window->setAutoClose(false);
        window->setAutoReset(false);
        window->setValue(0);
    }
    window->setValue(int(std::min<qint64>(done, window->maximum())));
    QCoreApplication::processEvents();
    return !window->wasCanceled();
}

} // namespace

ImportHooks& ImportHooksInForce()
{
    static ImportHooks hooks = [] {
        ImportHooks h;
        h.ExecImportForm = [](TImportForm& form) {
            if (Unattended())
                return 2;
            // Centred on the main window.
            if (QWidget* main = QApplication::activeWindow()) {
                form.adjustSize();
                form.move(main->geometry().center() - form.rect().center());
            }
            return form.exec();
        };
        h.ChooseOpenFile = chooseImportFile;
        h.Progress = showImportProgress;
        return h;
    }();
    return hooks;
}

void PrepareImportForm(TImportForm& form, const TImportData& data)
{
    // 1. The full name is kept; the edit shows it without folder.
    form.FullFileName = data.FileName;
    form.ImportDateiDialog->setText(FileNameOnly(data.FileName));
    // 2. The type list of the main window's import dialog.
    form.FilterText = Frame().ImportFilter;
    form.FilterIndex = data.FilterIndex;
    QString refused;
    form.InitialFolder = ImportFolder(&refused);
    if (form.InitialFolder.isEmpty())
        form.InitialFolder = Program().HomeDirectory; // no import folder set, or its name refused
    if (!refused.isEmpty())
        platform::showMessage(refused);
    // 3. The defaults stored by "Als Vorgabe".
    const QString stored = RegReadString(RegRoot::CurrentUser, kImportKey, QStringLiteral("ImportData"));
    if (!stored.isEmpty()) {
        const QStringList f = stored.split(QLatin1Char('|'));
        form.AuftragHinzufuegen->setChecked(f.value(1) == QLatin1String("J"));
        setComboText(form.ExcelMaterial, f.value(2));
        setComboText(form.ExcelGenauigkeit, f.value(3));
    }
    // 4. Factor and append choice of the record.
    form.ImportAnzahl->setValue(data.Quantity);
    form.AuftragHinzufuegen->setChecked(data.Append);
    form.NeuerAuftrag->setChecked(!data.Append);
    // 5. The type label.
    form.UpdateImportTypeLabel();
    // 6. to 8. The spreadsheet import's settings.
    form.ExcelSheetFilter->setText(settings::text(QStringLiteral("ExcelSheetFilter")));
    QString defaults;
    if (const GridModel* m = excelGrid()) {
        for (int r = 1; r <= m->Rows(); ++r) {
            const QString title = m->CellText(1, r);
            if (title.contains(QLatin1String("(Platten)"), Qt::CaseInsensitive)
                || title.contains(QLatin1String("(Profile)"), Qt::CaseInsensitive))
                defaults += m->CellText(3, r) + kMaterialSeparator;
        }
    }
    form.ExcelMaterial->setEditText(defaults.section(kMaterialSeparator, 0, 0));
    form.ExcelProfile->setEditText(defaults.section(kMaterialSeparator, 1, 1));
    form.ExcelGenauigkeit->setCurrentIndex(settings::index(QStringLiteral("ExcelGenauigkeit")));
}

void TakeImportFormValues(const TImportForm& form, TImportData& data)
{
    data.FileName = form.FullFileName;
    data.Quantity = form.ImportAnzahl->value();
    data.Append = form.AuftragHinzufuegen->isChecked();
    data.FilterIndex = form.FilterIndex;
    settings::set(QStringLiteral("ExcelSheetFilter"), form.ExcelSheetFilter->text());
    if (GridModel* m = excelGrid()) {
        QString material = form.ExcelMaterial->currentText();
        if (!form.ExcelProfile->currentText().isEmpty())
            material += kMaterialSeparator + form.ExcelProfile->currentText();
        m->SetCellText(3, 5, material);
    }
    settings::set(QStringLiteral("ExcelGenauigkeit"), form.ExcelGenauigkeit->currentIndex());
}

void SaveImportDefaults(const TImportForm& form)
{
    const QString value = QString::number(form.FilterIndex) + QLatin1Char('|')
        + (form.AuftragHinzufuegen->isChecked() ? QStringLiteral("J") : QStringLiteral("N")) + QLatin1Char('|')
        + form.ExcelMaterial->currentText() + QLatin1Char('|') + form.ExcelGenauigkeit->currentText();
    RegWriteValue(RegRoot::CurrentUser, kImportKey, QStringLiteral("ImportData"), value);
    platform::showNotice(QStringLiteral("Einstellungen wurden gespeichert."), platform::Icon::Information);
}

QString ImportFolder(QString* refused)
{
    const QString setting = settings::text(QStringLiteral("Importpfad"));
    if (setting.trimmed().isEmpty())
        return {};
    const QString folder = ResolvePathMacros(setting);
    const QString why = namegate::refusal(namegate::Named::setting(QStringLiteral("Importpfad")).withText(folder),
                                          ToDiskPath(folder), namegate::Use::Read);
    if (refused)
        *refused = why;
    return why.isEmpty() ? folder : QString();
}

QString ImportFileRefusal()
{
    const TExportDialogState& dialog = import_dialog();
    if (!dialog.From || dialog.FileName.trimmed().isEmpty())
        return {};
    const namegate::Named name = namegate::Named::from(dialog.FileName, QStringLiteral("Importdatei"), *dialog.From);
    const QString disk = ToDiskPath(SplitSheetSuffix(dialog.FileName));
    QString refused = namegate::refusal(name, disk, namegate::Use::Read);
    if (refused.isEmpty() && !archiveFolder().isEmpty())
        refused = namegate::refusal(name, disk, namegate::Use::Replace);
    return refused;
}

int ShowImportDialog(TImportData& data)
{
    // Created on first use and kept for the life of the program (never
    // destroyed after the application object).
    static TImportForm* form = nullptr;
    if (!form)
        form = new TImportForm;
    PrepareImportForm(*form, data);
    const int result = ImportHooksInForce().ExecImportForm(*form);
    if (result == 1 || result == 6)
        TakeImportFormValues(*form, data);
    return result;
}

// --- the command ----------------------------------------------------------------

bool ImportAddsToOpenOrder()
{
    const OrderModel& order = Order();
    return !order.CurrentOrderFile.isEmpty() || !order.SG_Quorix.FilledRows().isEmpty()
           || !order.SG_Zusatz.FilledRows().isEmpty();
}

void RunOrderImport()
{
    TImportState& state = ImportState();
    // The file dialog's last file and type, kept by the settings files.
    TExportDialogState& dialog = import_dialog();
    const QString importFolder = ImportFolder();
    if (ImportQuantityFactor() == 0)
        ImportQuantityFactor() = 1;
    TImportData data;
    data.FileName = dialog.FileName;
    if (const QString refused = ImportFileRefusal(); !refused.isEmpty()) {
        // Neither read nor shown: the worker chooses.
        platform::showMessage(refused);
        data.FileName.clear();
    }
    data.FilterIndex = dialog.FilterIndex;
    data.Quantity = int(RoundHalfAway(ImportQuantityFactor()));
    // An open order (one with a name or with rows) is added to unless the
    // worker chooses a new one: "OK" alone never puts it aside.
    data.Append = ImportAddsToOpenOrder();
    if (!importFolder.isEmpty()) {
        const QString name = FileNameOnly(dialog.FileName);
        const int dot = int(name.lastIndexOf(QLatin1Char('.'), name.contains(QLatin1Char('#')) ? name.indexOf(QLatin1Char('#')) : -1));
        QString pattern = JoinPath(importFolder, QStringLiteral("*") + (dot < 0 ? QString() : name.mid(dot)));
        const int hash = int(pattern.indexOf(QLatin1Char('#')));
        if (hash >= 0)
            pattern.truncate(hash);
        data.FileName = pattern;
    }
    OrderModel& order = Order();
    int result = 0;
    do {
        result = ShowImportDialog(data);
        if (result != 1 && result != 6)
            return;
        // The file is checked before the open order is touched.
        if (!CheckImportFile(data.FileName))
            return;
        if (dialog.FileName != data.FileName)
            dialog.From.reset(); // the worker's own choice
        dialog.FileName = data.FileName;
        dialog.FilterIndex = data.FilterIndex;
        ImportQuantityFactor() = data.Quantity;
        state.ImportCustomerText = order.Header.text(QStringLiteral("Kunde"));
        if (OrderHooks().ShowOrderPage)
            OrderHooks().ShowOrderPage();
        int entry = -1;
        if (ImportCodeOfFilter(Frame().ImportFilter, data.FilterIndex, &entry) < 0)
            return;
        QString remembered;
        // The open order as it was, given back when the import brings nothing.
        const QStringList keptLines = data.Append ? QStringList() : OrderFileLines();
        const QString keptName = order.CurrentOrderFile;
        const bool keptModified = order.OrderModified;
        if (data.Append) {
            AppendImportRows();
            remembered = order.CurrentOrderFile;
        } else {
            // A modified order that could not be saved stays; nothing is imported into it.
            if (!NewOrder(false))
                return;
            state.ImportRowCursor = 1;
            SetOrderNameFromFile(data.FileName);
        }
        const QStringList beforeReading = OrderFileLines();
        const int rowsBefore = order.SG_Quorix.GetRowCount();
        const bool brought = RunImportEntry(entry, data.FileName);
        if (!brought || OrderFileLines() == beforeReading) {
            // Nothing was read (the reader has said why): the open order
            // stays as it was, and the file stays where it is.
            if (!data.Append) {
                ApplyOrderFileLines(keptLines, keptName, false);
                order.CurrentOrderFile = keptName;
            } else {
                // Rows a reader began without a part go again.
                if (order.SG_Quorix.GetRowCount() > rowsBefore)
                    DropImportedRows(rowsBefore, rowsBefore);
                order.CurrentOrderFile = remembered;
            }
            ShowOrderFileName();
            // Whatever else a reader changed in the order stays and marks it.
            if (data.Append && OrderFileLines() != beforeReading) {
                order.MarkOrderModified(false);
            } else {
                order.OrderModified = keptModified;
                emit order.modifiedChanged(keptModified);
            }
            return;
        }
        if (data.Append) {
            // A reader may have named the order after its file: the order keeps its name.
            order.CurrentOrderFile = remembered;
            ShowOrderFileName();
        } else {
            const QString edition = Program().IniVersion;
            if (edition != QLatin1String("KORVANT") && edition != QLatin1String("VURIVEV"))
                SetOrderNameFromFile(order.CurrentOrderFile);
        }
        order.MarkOrderModified(false);
        ArchiveImportedFile(data.FileName, true);
    } while (result == 6);
}
