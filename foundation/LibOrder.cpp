/*
 * Reads the current order only through the CurrentOrderAccess callbacks that SetCurrentOrderAccess
 * installs. Prices and storage places come from the master tables Kanten, Platten, Rest and
 * Stangen: each lookup locates a key and then reads a numbered field. Order stock is parsed from
 * the pallet board list text and filtered by the check the pallet window installs. The string-grid
 * helpers insert, copy and delete rows and keep column layouts in the [Spalten] section. The PDF
 * running number lives in a shared file: a hold opens and locks it, the caller writes the next
 * number, and ReleasePdfRunningNumber or CloseSharedFile ends the hold.
 */
#include "foundation/LibOrder.h"

#include "foundation/MasterTable.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "foundation/SharedFile.h"
#include "foundation/StringGrid.h"
#include "platform/ProgramState.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// The wait between two reads of a held counter lives in a function-local static, so it exists
// before any setter runs; SetPdfRetryWaitMs clamps it at 0.
int& retryWaitMs()
{
    static int ms = 10000;
    return ms;
}

// Empty until the settings dialog installs a resolver; until then ResolveFolderSetting returns its
// text unchanged.
PathMacroResolver& macroResolver()
{
    static PathMacroResolver r;
    return r;
}

// Empty until the pallet window installs it; while empty, GetOrderStockFrom never leaves a board
// out for its size.
PalletBoardCheck& palletCheck()
{
    static PalletBoardCheck c;
    return c;
}

// Every member is empty until SetCurrentOrderAccess runs, and each reader falls back on its own:
// an empty cell, kind 'A', no header index, no list, zero rates.
CurrentOrderAccess& orderAccess()
{
    static CurrentOrderAccess access;
    return access;
}

// With no Cell callback every cell reads "", so identifiers built from columns come out empty.
QString orderCell(int col, int row)
{
    return orderAccess().Cell ? orderAccess().Cell(col, row) : QString();
}

// True only when a HeaderIndex callback exists and reports item 0 for Preisauswahl; a missing
// callback or -1 selects the second price column.
bool firstPriceSelected()
{
    const auto& index = orderAccess().HeaderIndex;
    return index && index(QStringLiteral("Preisauswahl")) == 0;
}

// Shared lookup: it returns "" for a missing table, an empty key or a key that LocateKey cannot
// find, and otherwise the field of the record LocateKey positioned on.
QString fieldOf(TDatenBank* table, const QString& key, int column)
{
    if (!table || key.isEmpty() || !LocateKey(key, table))
        return {};
    return table->GetField(column);
}

} // namespace

QString TakeField(QString& source, const QString& separator)
{
    // Source is consumed in place, so repeated calls walk the fields from left to right.
    return FetchFieldStr(source, separator);
}

QString TakeBarField(QString& source)
{
    return TakeField(source, QStringLiteral("|"));
}

// For example "sp19" gives "SP" and "a3x" gives "A", because the upper-cased second character must
// fall in A to Z.
QString MaterialShortCode(const QString& material)
{
    if (material.isEmpty())
        return {};
    QString out(UpperChar(material.at(0)));
    if (material.size() > 1) {
        const QChar second = UpperChar(material.at(1));
        // The test runs after upper-casing, so lower-case letters count, while digits and letters
        // outside A to Z (such as Ä) are dropped.
        if (second >= QLatin1Char('A') && second <= QLatin1Char('Z'))
            out += second;
    }
    return out;
}

void SetCurrentOrderAccess(const CurrentOrderAccess& access)
{
    orderAccess() = access;
}

QChar RowKind(int row)
{
    // An empty row has no length: an article.
    return orderAccess().RowKind ? orderAccess().RowKind(row) : QLatin1Char('A');
}

QString IdentifierText(QChar kind, int row, int mode)
{
    // Reads the live order grid through orderCell, so every column reads "" until an access is
    // installed.
    return IdentifierText(kind, row, mode, orderCell);
}

// Traced example: KennungFeldID "2", KennungFeldID2 "0", KennungFeldTrenn unset, row 5 and
// cell(2,5) "Door". The first field is "Door", the separator ", " follows, and the second field
// adds " 5", giving "Door,  5" with two spaces inside.
QString IdentifierText(QChar kind, int row, int mode, const std::function<QString(int col, int row)>& cell)
{
    // Row 0 gives "" before any setting is read.
    if (row == 0)
        return {};
    QString first, second, sepControl;
    switch (kind.unicode()) {
    case 'L':
        first = QStringLiteral("KennungFeldIDListe");
        second = QStringLiteral("KennungFeldIDListe2");
        sepControl = QStringLiteral("KennungFeldTrennListe");
        break;
    case 'P':
        first = QStringLiteral("KennungFeldID");
        second = QStringLiteral("KennungFeldID2");
        sepControl = QStringLiteral("KennungFeldTrenn");
        break;
    case 'S':
        first = QStringLiteral("KennungFeldIDProfile");
        second = QStringLiteral("KennungFeldIDProfile2");
        sepControl = QStringLiteral("KennungFeldTrennProfile");
        break;
    default:
        return {};
    }
    // An empty separator setting falls back to ", ", and that separator is also used inside the
    // joined columns 90 and 91.
    QString sep = settings::text(sepControl);
    if (sep.isEmpty())
        sep = QStringLiteral(", ");
    auto cellText = [&](int n) -> QString {
        if (n == 90)
            return cell(1, row) + sep + cell(3, row);
        if (n == 91)
            return cell(3, row) + sep + cell(1, row);
        return cell(n, row);   // a column outside the grid reads ""
    };
    auto field = [&](const QString& setting) -> QString {
        const int n = TextToInt(setting);
        // A setting that TextToInt reads as 0 yields a space and the row number; the trim at the
        // end removes that space only when it leads.
        return n != 0 ? cellText(n) : QStringLiteral(" ") + QString::number(row);
    };
    QString out;
    const QString one = settings::text(first);
    // Each field is added only when its setting is non-empty and the mode allows it; any mode
    // other than 0, 1 or 2 yields "".
    if ((mode == 0 || mode == 1) && !one.isEmpty())
        out += field(one);
    const QString two = settings::text(second);
    if ((mode == 0 || mode == 2) && !two.isEmpty()) {
        // The separator is inserted only between two fields, never before a lone second field.
        if (!out.isEmpty())
            out += sep;
        out += field(two);
    }
    return out.trimmed();
}

void GetEdgePrice(const QString& edgeKey, double& price, double& oversize)
{
    // Both outputs are zeroed first, so every early return reports 0 and 0.
    price = 0;
    oversize = 0;
    if (!Kanten || edgeKey.isEmpty() || !LocateKey(edgeKey, Kanten))
        return;
    // The price comes from field 3 or 10 depending on the price choice; the oversize always comes
    // from field 4.
    price = TextToFloat(Kanten->GetField(firstPriceSelected() ? 3 : 10));
    oversize = TextToFloat(Kanten->GetField(4));
}

double GetBoardPrice(const QString& material)
{
    if (!Platten || material.isEmpty() || !LocateKey(material, Platten))
        return 0;
    // Field 12 or 43 is chosen by the order's price choice; a missing table or key gives 0.
    return TextToFloat(Platten->GetField(firstPriceSelected() ? 12 : 43));
}

QString GetRemnantLocation(const QString& remnantId)
{
    // Field 7 of the remnant record, or "" when the table or the id is missing.
    return fieldOf(Rest, remnantId, 7);
}

QString GetBoardLocation(const QString& material, double length, double width)
{
    if (!Platten || material.isEmpty() || !LocateKey(material, Platten))
        return {};
    // Ten pairs of length and width fields, compared in this order; the first pair that matches
    // wins.
    static const int sizes[10][2] = {{2, 3},   {8, 9},   {10, 11}, {22, 23}, {24, 25},
                                     {26, 27}, {28, 29}, {30, 31}, {32, 33}, {34, 35}};
    // Length is compared only with the first field of each pair and width with the second, so a
    // swapped size such as 2070 x 2800 does not match a 2800 x 2070 entry. Any match returns the
    // same field 72.
    for (const auto& pair : sizes)
        if (SameWithin(TextToFloat(Platten->GetField(pair[0])), length, 0.00001)
            && SameWithin(TextToFloat(Platten->GetField(pair[1])), width, 0.00001))
            return Platten->GetField(72);
    return {};
}

QString GetBarLocation(const QString& material)
{
    // Field 55 of the bar record, or "" when the table or the material is missing.
    return fieldOf(Stangen, material, 55);
}

void GetCalculationRates(double& rate1, double& rate2, double& rate3)
{
    const auto& rates = orderAccess().CalculationRates;
    // The callback gives whole numbers, which are widened to double; with no callback all three
    // rates are 0.
    const std::array<int, 3> r = rates ? rates() : std::array<int, 3>{};
    rate1 = r[0];
    rate2 = r[1];
    rate3 = r[2];
}

void SetPalletBoardSelectedCheck(const PalletBoardCheck& check)
{
    palletCheck() = check;
}

// Traced example: the row "SP19¦2800¦2070¦3¦0¦¦0¦" for material SP19 gives Length 2800, Width
// 2070, Count 3 and Reorder false, and is appended. Items are only appended, never cleared.
void GetOrderStockFrom(const QString& palletBoardList, const QString& material, TAuftragsBestand& items)
{
    const QChar cellEnd(0x00A6);
    // SkipEmptyParts keeps a trailing or doubled row separator from producing an empty row.
    const QStringList rows = palletBoardList.split(QChar(1), Qt::SkipEmptyParts);
    // Each row is taken by value because FetchField consumes it field by field.
    for (QString row : rows) {
        if (!TextEquals(FetchField(row, cellEnd), material))
            continue;
        QString l = FetchField(row, cellEnd);
        QString w = FetchField(row, cellEnd);
        // Both sizes are brought to the local decimal separator before ParseFloat reads them;
        // unreadable text gives 0.
        LocaliseDecimalSeparator(l);
        LocaliseDecimalSeparator(w);
        TAuftragsBestandItem item;
        item.Length = ParseFloat(l, 0);
        item.Width = ParseFloat(w, 0);
        item.Count = FetchInt(row, cellEnd, 0);
        const int reorder = FetchInt(row, cellEnd, 0);
        FetchField(row, cellEnd);   // need: not read
        // A locked flag of 1 drops the row, whatever its sizes.
        if (FetchInt(row, cellEnd, 0) == 1)
            continue;               // locked
        if (item.Length <= 0)
            continue;
        // A row with count 0 or less survives only with reorder 1, as in a count of 0 with reorder
        // 1, which is kept with Reorder true.
        if (item.Count <= 0 && reorder != 1)
            continue;
        // Only boards with a width are checked against the pallet window, so a bar row (width 0)
        // is never left out here.
        if (Program().PalletMode && item.Width > 0 && palletCheck() && palletCheck()(item.Length, item.Width))
            continue;
        item.Reorder = reorder == 1;
        items.append(item);
    }
}

void GetOrderStock(const QString& material, TAuftragsBestand& items)
{
    // With no PalletBoardList callback the list is empty and nothing is appended.
    GetOrderStockFrom(orderAccess().PalletBoardList ? orderAccess().PalletBoardList() : QString(), material, items);
}

bool HasOrderStock(const QString& material)
{
    // A fresh vector is used so that earlier contents cannot make the answer true.
    TAuftragsBestand items;
    GetOrderStock(material, items);
    return !items.isEmpty();
}

// A row is appended only when the current display row is the last one; otherwise the call just
// moves one row down.
void InsertRowAfter(TMyStringGrid& grid, bool copyRow)
{
    const int currentDisplay = grid.Selection().currentRow;
    const int currentData = grid.CurrentDataRow();
    if (currentDisplay == grid.Rows()) {
        const int fresh = grid.AppendRow();
        // Columns 2 through Cols are copied from the current data row, so column 1 of the new row
        // stays empty. When there is no current data row (0 or less), nothing is written.
        if (currentData > 0)
            for (int c = 2; c <= grid.Cols(); ++c)
                grid.SetCell(c, fresh, copyRow ? grid.Cell(c, currentData) : QVariant());
    }
    // The new current row is the next display row, in the first column after the fixed ones.
    grid.SetCurrentCell(grid.FixedCols() + 1, currentDisplay + 1);
}

void DeleteCurrentRow(TMyStringGrid& grid)
{
    // The row is deleted by its data index, not by its display position.
    grid.DeleteDataRow(grid.CurrentDataRow());
}

void InsertRowAtCurrent(TMyStringGrid& grid)
{
    // With no current row (0 or less) the insert goes to row 1, and the current column is handed
    // on unchanged.
    const int at = grid.Selection().currentRow > 0 ? grid.Selection().currentRow : 1;
    grid.InsertRowAt(at, grid.Selection().currentCol);
}

void DuplicateCurrentRow(TMyStringGrid& grid, int col)
{
    // The data row of the source is taken before InsertRowAt makes the new row current.
    const int source = grid.CurrentDataRow();
    const int at = grid.Selection().currentRow > 0 ? grid.Selection().currentRow : 1;
    const int fresh = grid.InsertRowAt(at, grid.Selection().currentCol);
    if (source > 0)
        for (int p = grid.FixedCols() + 1; p <= grid.Cols(); ++p) {
            const int dc = grid.DataColAt(p);
            if (dc > 0)
                grid.SetCell(dc, fresh, grid.Cell(dc, source));
        }
    grid.SetCol(col);
}

QString GridLayoutKey(const QString& gridName, int dataCol)
{
    // "Auftrag" with 5 gives "Auftrag 5" and with 12 gives "Auftrag12"; rightJustified never
    // truncates, so 123 gives "Auftrag123".
    return gridName + QString::number(dataCol).rightJustified(2, QLatin1Char(' '));
}

bool LoadGridLayout(const QString& gridName, const platform::IniFile& settings, TMyStringGrid& grid, int dataCol)
{
    // A data column not shown in the grid uses its own number as its display position.
    int p = grid.DisplayColOf(dataCol);
    if (p < 0)
        p = dataCol;   // a column beyond the grid keeps its own position
    QString value = settings.ReadString(QStringLiteral("Spalten"), GridLayoutKey(gridName, dataCol), QString());
    // A missing or empty entry returns false before the grid is touched.
    if (value.isEmpty())
        return false;
    // When the position lies beyond the grid, the grid grows to p + 1 columns and the width the
    // column before p had is set again.
    if (p >= grid.GetColCount()) {
        const int keptWidth = p > 0 ? grid.GetColumnWidth(p - 1) : 0;
        grid.SetColCount(p + 1);
        if (p > 0)
            grid.SetColumnWidth(p - 1, keptWidth);
    }
    // Traced example: "Länge|2|80|255|" sets the heading Länge, format 2, width 80 and colour 255.
    // A colour of 0 leaves the grid's own colour.
    grid.SetDisplayCell(p, 0, TakeBarField(value));
    const int format = ParseInt(TakeBarField(value), 0);
    const int width = ParseInt(TakeBarField(value), 0);
    if (p != 0) {
        grid.SetColumnFormat(p, format);
        grid.SetColumnWidth(p, width);
        const int colour = ParseInt(TakeBarField(value), 0);
        if (colour != 0)
            grid.SetColumnColor(p, quint32(colour));
    } else {
        // Position 0 always gets bit 4 added to its format, and no colour is read for it.
        grid.SetColumnFormat(0, format | 4);
        grid.SetColumnWidth(0, width);
    }
    return true;
}

void SaveGridLayout(const QString& gridName, platform::IniFile& settings, const TMyStringGrid& grid, int displayCol)
{
    const QString section = QStringLiteral("Spalten");
    // The column order is written only for position 0, so a save loop that starts at 0 writes it
    // exactly once.
    if (displayCol == 0)
        settings.WriteString(section, gridName + QStringLiteral("-Anordnung"), grid.GetColumnOrder());
    const int dataCol = grid.DataColOf(displayCol);
    // A position without a data column writes nothing more, although for position 0 the order is
    // already written.
    if (dataCol < 0)
        return;
    // Only the low 8 bits of the format are stored.
    QString value = grid.GetDisplayCell(displayCol, 0) + QLatin1Char('|')
                    + QString::number(grid.GetColumnFormat(displayCol) & 0xFF) + QLatin1Char('|')
                    + QString::number(grid.GetColumnWidth(displayCol)) + QLatin1Char('|');
    const quint32 colour = grid.GetColumnColor(displayCol);
    // White is left out, so LoadGridLayout reads a colour of 0 and keeps the grid's default.
    if (colour != grid::kColorWhite)
        value += QString::number(colour) + QLatin1Char('|');
    settings.WriteString(section, GridLayoutKey(gridName, dataCol), value);
}

void SetPdfRetryWaitMs(int ms)
{
    // Negative waits are stored as 0.
    retryWaitMs() = ms < 0 ? 0 : ms;
}

int PdfRetryWaitMs()
{
    return retryWaitMs();
}

void SetPathMacroResolver(const PathMacroResolver& resolver)
{
    macroResolver() = resolver;
}

QString ResolveFolderSetting(const QString& text)
{
    return macroResolver() ? macroResolver()(text) : text;
}

namespace {

// The PDF folder: the setting PDF_Pfad, else folderWhenUnset (empty: the
// current folder).
QString pdfCounterFolder(const QString& folderWhenUnset)
{
    // The counter is read in the PDF folder without changing the current
    // folder of the process.
    const QString setting = settings::text(QStringLiteral("PDF_Pfad"));
    // The folder starts as folderWhenUnset only when PDF_Pfad is empty. A set path replaces it
    // only when it is found, is a folder and is not refused; every other outcome shows a message
    // and leaves "", that is, the current folder.
    QString folder = setting.isEmpty() ? folderWhenUnset : QString();
    if (!setting.isEmpty()) {
        const QString disk = FindFileNoCase(ResolveFolderSetting(setting));
        // The refusal is asked only for a path that was found on disk.
        const QString refused = disk.isEmpty() ? QString() : settings::folderRefusal(QStringLiteral("PDF_Pfad"), disk);
        if (disk.isEmpty() || !QFileInfo(disk).isDir())
            platform::showMessage(QStringLiteral("PDF-Pfad nicht gefunden:\r\n") + setting);
        else if (!refused.isEmpty())
            platform::showMessage(QStringLiteral("PDF-Pfad wird nicht verwendet:\r\n") + refused);
        else
            folder = disk;
    }
    return folder;
}

QString pdfCounterName(const QString& folder)
{
    // With an empty folder the name stays relative and is resolved against the current folder.
    return folder.isEmpty() ? QStringLiteral("PDF.LFD") : JoinPath(folder, QStringLiteral("PDF.LFD"));
}

// Reads the counter file and holds it, waiting while another user holds it.
bool holdPdfCounter(const QString& name, QString& text)
{
    // Only a file that another user holds is read again: 1 first read plus at most 100 retries,
    // 101 reads in all; any other error ends at once.
    int failedReads = 0;
    bool ok = ReadSharedFile(name, false, text);
    while (!ok && SharedFileError == SharedHeld) {
        if (++failedReads >= 101)
            break;
        QElapsedTimer clock;
        clock.start();
        // The notice closes itself after 10 seconds; whatever is left of retryWaitMs is then
        // slept, so each round lasts at least that wait.
        TimedMessageDlg(QStringLiteral("PDF.LFD wird von einem anderen Benutzer gesperrt"), DlgType::Information, {},
                        10);
        // The notice is the wait; when it came back earlier (no person to see
        // it), the rest of the wait is slept.
        const qint64 rest = qint64(retryWaitMs()) - clock.elapsed();
        if (rest > 0)
            QThread::msleep(static_cast<unsigned long>(rest));
        ok = ReadSharedFile(name, false, text);
    }
    return ok;
}

} // namespace

int ReadPdfRunningNumber(const QString& folderWhenUnset)
{
    // On success the file stays open and held for the caller's write.
    const QString name = pdfCounterName(pdfCounterFolder(folderWhenUnset));
    QString text;
    // A failed hold shows the shared-file error code and gives 0.
    if (!holdPdfCounter(name, text)) {
        platform::showMessage(QStringLiteral("Fehler beim Lesen der PDF.LFD: Error %1").arg(SharedFileError));
        return 0;
    }
    return TextToInt(text);
}

namespace {

// The counter this program made for the hold in force (absolute), while it
// may still be empty; empty when the hold found one.
QString& madeCounter()
{
    // Holds the absolute name of the counter this hold created, so that ReleasePdfRunningNumber
    // removes only a file this program made.
    static QString name;
    return name;
}

} // namespace

int HoldPdfRunningNumber(const QString& folderWhenUnset, const std::function<int(const QString& folder)>& firstFree,
                         QString* reason)
{
    // The folder is chosen through PDF_Pfad, the same way ReadPdfRunningNumber chooses it, and the
    // work is then done by HoldPdfRunningNumberIn.
    return HoldPdfRunningNumberIn(pdfCounterFolder(folderWhenUnset), firstFree, reason);
}

QString PdfRunningNumberFile(const QString& folder)
{
    return pdfCounterName(folder);
}

int HoldPdfRunningNumberIn(const QString& folder, const std::function<int(const QString& folder)>& firstFree,
                           QString* reason)
{
    // The name left by an earlier hold is cleared first, so a later release cannot remove a
    // counter this hold did not create.
    madeCounter().clear();
    const QString name = pdfCounterName(folder);
    // The reasons name the counter with its folder: which of the users'
    // folders it is matters to whoever mends it.
    auto named = [&name](const QString& path) {
        // An empty path stands for the counter name, and either one is reported as an absolute
        // path with native separators.
        return QDir::toNativeSeparators(QFileInfo(ToDiskPath(path.isEmpty() ? name : path)).absoluteFilePath());
    };
    QString found;
    QString text;
    bool made = false;
    // A counter another user made and took away again (its number could not
    // be written) is made anew; a few rounds of that are a guard.
    for (int round = 0;; ++round) {
        made = false;
        if (FindFileNoCase(name).isEmpty()) {
            // A folder without a counter gets one; of two users making it at
            // the same moment one makes it, both then read it in turn below.
            SharedFileHandle handle;
            const int code = OpenSharedHandle(name, SharedRead | SharedWrite, SharedRead | SharedWrite, true, handle);
            if (code != SharedOk) {
                if (reason)
                    *reason = named(QString()) + QStringLiteral(" kann nicht angelegt werden: ") + SharedFileReason();
                return -1;
            }
            made = true;
        }
        found = FindFileNoCase(name);
        // Between the creation and the search the file can disappear; the plain name is then read,
        // and its failure decides the round.
        if (holdPdfCounter(found.isEmpty() ? name : found, text))
            break;
        if (SharedFileError == SharedNotFound && round < 3)
            continue;
        if (reason) {
            // Held for writing, the counter may fail where it could be read
            // (a read-only folder): the reason then names the write.
            const QString why = SharedFileReason();
            QFile probe(ToDiskPath(found.isEmpty() ? name : found));
            // The read-only probe is tried only when access was denied, so only that case is
            // reported as a failed write.
            const bool readable = SharedFileError == SharedAccessDenied && probe.open(QIODevice::ReadOnly);
            *reason = named(found)
                      + (readable ? QStringLiteral(" kann nicht geschrieben werden: ")
                                  : QStringLiteral(" kann nicht gelesen werden: "))
                      + why;
        }
        return -1;
    }
    // An empty counter (just made) starts after the numbers already used in
    // the folder, taken now that the file is held.
    if (text.trimmed().isEmpty()) {
        // Only a counter created in this round is recorded; an empty counter made by another user
        // is held but never removed by the release.
        if (made)
            madeCounter() = SharedFileName();
        // The hold stays in force. firstFree receives the folder, or the current folder when the
        // folder is empty; without firstFree the number is 0.
        return firstFree ? firstFree(folder.isEmpty() ? QDir::currentPath() : folder) : 0;
    }
    bool number = false;
    // Text such as "12\n" gives 12. Text such as "abc" or "-3" closes the hold and gives -1 with
    // up to 40 characters of the content.
    const int n = text.trimmed().toInt(&number);
    if (!number || n < 0) {
        CloseSharedFile();
        if (reason)
            *reason = named(found) + QStringLiteral(" enthält keine Zahl: ") + text.trimmed().left(40);
        return -1;
    }
    // The file stays held for the caller, who writes the next number and then releases.
    return n;
}

void ReleasePdfRunningNumber()
{
    // A counter made for this hold that never got its number goes again: the
    // folder is left as it was found, and the next hold starts after the
    // files there as this one did.
    if (!madeCounter().isEmpty() && SharedFileName() == madeCounter())
        RemoveSharedFileWhenEmpty();
    madeCounter().clear();
    CloseSharedFile();
}
