/*
 * Builds the label sheet page and fills it with labels of an order, of its optimisation result or
 * of the remnant table. PrintLabels sizes the page from the label layout form, resets the label
 * matrix and collects labels into it as string keys, first a run of blank labels for those already
 * used on the sheet. PrintPages then pulls one detail band per matrix row through OnNeedData, and
 * each of the eight text positions prints the designer's RTF with its own label's placeholders
 * filled by FillLabelText. Barcode, picture and edge placeholders place images of the first four
 * positions as a side effect of that filling. Problems with barcodes and pictures are gathered in
 * lists cleared per sheet and shown once after the pages are made, before the sheet is printed or
 * shown.
 */
#include "reports/LabelSheet.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/Services.h"
#include "workspace/ResultLine.h"
#include "platform/Barcode.h"
#include "platform/Dialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "platform/PictureFile.h"
#include "reports/DocumentFrame.h"
#include "reports/LabelFile.h"
#include "reports/LabelPrintDialog.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintFile.h"
#include "reports/RichTextItem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cmath>

namespace {

// Label positions across a row; only the first kImagePositions of them can carry images.
constexpr int kPositions = 8;
constexpr int kImagePositions = 4;

// Converts millimetres to sheet units, e.g. 70 mm gives 396.9, rounded to 397.
int mmToUnits(double mm) { return int(RoundHalfAway(mm * 5.67)); }

// The items of the page "Etiketten", built on first use.
struct TLabelPage {
    TPRPage* Page = nullptr;
    TPRLayoutPanel* ET_PageHeader = nullptr;
    TPRText* ET_ObererRand = nullptr;
    TPRLayoutPanel* ET_Etikett = nullptr;
    TPRText* ET_LinkerRand = nullptr;
    // The rich-text item of each position, index 0 being position 1.
    std::array<TPRRicheditText*, kPositions> Positions{};
    std::array<TPRImage*, kImagePositions> Barcodes{}, Edges{}, Pictures{};
    // Label size and left margin in sheet units, set by PrintLabels for each sheet.
    int LabelWidth = 0;
    int LabelHeight = 0;
    int LeftMargin = 0;
};

TLabelPage& labelPage()
{
    // One page for the whole program; buildLabelPage fills it once.
    static TLabelPage p;
    return p;
}

TPRImage* newImage(TPRComponent* band, const QString& name)
{
    auto* image = new TPRImage(band);
    image->Name = name;
    image->SharedImage = false;
    image->Stretch = smStretchProportional;
    // Zero size, so an image prints nothing until a placeholder places it.
    image->SetBounds(0, 0, 0, 0);
    return image;
}

// Empties every image and shrinks it to zero size where it stands, so a picture of one label row
// does not print again on the next.
void resetImages()
{
    TLabelPage& p = labelPage();
    for (int i = 0; i < kImagePositions; ++i)
        for (TPRImage* image : {p.Barcodes[i], p.Edges[i], p.Pictures[i]}) {
            // Images are null until buildLabelPage has run.
            if (!image)
                continue;
            image->SetPicture(QImage());
            image->SetBounds(image->Left(), image->Top(), 0, 0);
        }
}

TLabelPage& buildLabelPage()
{
    TLabelPage& p = labelPage();
    // Built once; later calls return the same items and PrintLabels only resizes them.
    if (p.Page)
        return p;
    TPDF_Form& form = PDF_Form();
    p.Page = &form.Etiketten;
    p.ET_PageHeader = new TPRLayoutPanel(p.Page);
    p.ET_PageHeader->Name = QStringLiteral("ET_PageHeader");
    p.ET_PageHeader->BandType = btPageHeader;
    p.ET_PageHeader->SetAlign(alTop);
    p.ET_PageHeader->AutoStretch = true;
    p.ET_ObererRand = new TPRText(p.ET_PageHeader);
    p.ET_ObererRand->Name = QStringLiteral("ET_ObererRand");
    p.ET_ObererRand->SetText(QStringLiteral("Seite «Seite»"));
    p.ET_ObererRand->SetFontSize(6);
    p.ET_ObererRand->FontName = fnArial;
    p.ET_ObererRand->SetBounds(0, 0, 300, 0);

    p.ET_Etikett = new TPRLayoutPanel(p.Page);
    p.ET_Etikett->Name = QStringLiteral("ET_Etikett");
    p.ET_Etikett->BandType = btDetail;
    p.ET_Etikett->SetAlign(alTop);
    p.ET_Etikett->AutoStretch = true;
    // Each band starts with no images, so only the placeholders expanded for this row place any.
    p.ET_Etikett->BeforePrint = [](TPRLayoutPanel*, TPRCanvas&, TRect) { resetImages(); };
    p.ET_LinkerRand = new TPRText(p.ET_Etikett);
    p.ET_LinkerRand->Name = QStringLiteral("ET_LinkerRand");
    for (int n = 1; n <= kPositions; ++n) {
        auto* item = new TPRRicheditText(p.ET_Etikett);
        item->Name = QStringLiteral("ET_Etikett%1").arg(n);
        item->Color = clWhite;
        item->Frame.FrameDrawTop = item->Frame.FrameDrawLeft = item->Frame.FrameDrawRight =
            item->Frame.FrameDrawBottom = true;
        item->Frame.FrameWidth = 0;
        // The designer's label text is the host of every position; each
        // position prints it with the placeholders of its own label.
        item->OnGetRichEdit = [](TPRRicheditText*, const QTextDocument*& document) {
            document = fo_etikettendef().Etiketten_text->document();
        };
        // DetailCount is the matrix row of the band being printed, so every position reads its own
        // cell of that row.
        item->OnGetRichEditText = [n](TPRRicheditText*, QString& rtf) {
            rtf = FillLabelText(n, labelPage().Page->DetailCount, fo_etikettendef().Etiketten_text->Rtf());
        };
        p.Positions[n - 1] = item;
    }
    for (int n = 1; n <= kImagePositions; ++n) {
        p.Barcodes[n - 1] = newImage(p.ET_Etikett, QStringLiteral("EtikettenImage%1").arg(n));
        p.Edges[n - 1] = newImage(p.ET_Etikett, QStringLiteral("KantenImage%1").arg(n));
        p.Pictures[n - 1] = newImage(p.ET_Etikett, QStringLiteral("BitmapImage%1").arg(n));
    }
    p.Page->OnNeedData = [](TPRPage*, bool& more, int detailCount) {
        // One band per matrix row: with 3 rows, bands 1 to 3 get data and the request for band 4
        // ends the pages.
        more = LabelMatrix().Rows.size() >= detailCount;
    };
    p.Page->OnPrintPage = [](TPRPage*, TPRCanvas&) { resetImages(); };
    return p;
}

Tfo_etikettendef& layout() { return fo_etikettendef(); }

QString positionLeftText(int position)
{
    // Position 3 with a margin of 57 and a label width of 397 starts at 57 + 2 * 397 = 851.
    return QString::number(labelPage().LeftMargin + (position - 1) * labelPage().LabelWidth);
}

// Splits "x/y/..." into integers (missing ones 0).
QList<int> slashNumbers(QString rest, int count)
{
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << ParseInt(TakeField(rest, QStringLiteral("/")).trimmed(), 0);
    return numbers;
}

int positionLeft(int position) { return ParseInt(positionLeftText(position), 0); }

// Pictures left out of the sheet being made because the file that named
// them may not lead there, in words.
QStringList& pictureRefusals()
{
    // Cleared by PrintLabels for each sheet; a reason is kept once however many labels name the
    // same file.
    static QStringList reasons;
    return reasons;
}

// Loads a picture into an image at (left, top); a file that cannot be loaded
// leaves the image empty. With `namedBy` the name came from a file of the
// folder (see picturefile::read): a picture its writers could not read
// themselves, or a link of another user, is left out and named.
void placePicture(TPRImage* image, const QString& path, int left, int top,
                  const filehandle::Writers* namedBy = nullptr)
{
    // The file is looked up without regard to case; if none is found the image stays empty.
    const QString disk = FindFileNoCase(path);
    QImage picture;
    if (!disk.isEmpty()) {
        const int error = picturefile::read(disk, picture, namedBy);
        // Only these two refusals are reported; any other read error just leaves the image empty.
        if (error == filehandle::kBeyondWriters || error == filehandle::kForeignLink) {
            const QString reason = picturefile::reason(error, disk);
            if (!pictureRefusals().contains(reason))
                pictureRefusals() << reason;
        }
    }
    if (picture.isNull()) {
        image->SetPicture(QImage());
        image->SetBounds(left, top, 0, 0);
        return;
    }
    image->SetPicture(picture);
    // The image is 4 units larger than the picture in each direction.
    image->SetBounds(left, top, picture.width() + 4, picture.height() + 4);
}

// Reasons of barcodes that could not be drawn on the sheet being made.
QStringList& barcodeFailures()
{
    static QStringList reasons;
    return reasons;
}

// Barcodes left out because they do not fit on their label.
struct TooWideBarcodes {
    // Every barcode left out is counted, but only the first is named in the notice.
    int Count = 0;
    QString First;
};

TooWideBarcodes& tooWideBarcodes()
{
    static TooWideBarcodes wide;
    return wide;
}

double& barcodeRatio()
{
    // Starts at 2.0 and is set by an R placeholder; PrintLabels does not reset it, so a set ratio
    // holds for later placeholders and sheets.
    static double ratio = 2.0;
    return ratio;
}

// The printer resolution the barcodes of the sheet being made are drawn for.
int& labelSheetDpi()
{
    // Set for each sheet from LabelPrinterDpi before any barcode is drawn.
    static int dpi = kLabelFallbackDpi;
    return dpi;
}

} // namespace

// --------------------------------------------------------------- keys

QString LabelKey(const TEtikett& item, int number)
{
    // Kind, row and count, for offcuts also material, id, sizes with one decimal, storage place
    // and origin, then the copy number: a part of row 12 with 3 copies gives "A|12|3|2" for its
    // second copy.
    QString key = QString(item.Kind) + QLatin1Char('|') + QString::number(item.Row) + QLatin1Char('|') +
                  QString::number(item.Count) + QLatin1Char('|');
    if (item.Kind == QLatin1Char('R'))
        key += item.Material + QLatin1Char('|') + item.RemnantId + QLatin1Char('|') + FloatToStrFixed(item.Length, 1) +
               QLatin1Char('|') + FloatToStrFixed(item.Width, 1) + QLatin1Char('|') + item.StoragePlace +
               QLatin1Char('|') + item.Origin + QLatin1Char('|');
    return key + QString::number(number);
}

bool ParseLabelKey(const QString& key, TEtikett& item, int& number)
{
    // An empty matrix cell gives no label.
    if (key.isEmpty())
        return false;
    QString rest = key;
    const QChar bar = QLatin1Char('|');
    // Starts from a default item, so fields a key does not carry keep their defaults.
    item = TEtikett();
    item.Kind = FetchChar(rest, bar, QLatin1Char(' '));
    item.Row = FetchInt(rest, bar, 0);
    item.Count = FetchInt(rest, bar, 0);
    if (item.Kind == QLatin1Char('R')) {
        item.Material = FetchField(rest, bar);
        item.RemnantId = FetchField(rest, bar);
        item.Length = FetchFloat(rest, bar, 0);
        item.Width = FetchFloat(rest, bar, 0);
        item.StoragePlace = FetchField(rest, bar);
        item.Origin = FetchField(rest, bar);
    }
    // What remains after the last bar is the copy number.
    number = ParseInt(rest, 0);
    return true;
}

// ------------------------------------------------------------- matrix

QString TLabelMatrix::Cell(int position, int row) const
{
    // Row and position are 1-based; a cell outside the matrix is empty, and FillLabelText then
    // prints nothing there.
    if (row < 1 || row > Rows.size() || position < 1 || position > kPositions)
        return {};
    return Rows.at(row - 1).at(position - 1);
}

TLabelMatrix& LabelMatrix()
{
    static TLabelMatrix m;
    return m;
}

void ResetLabelMatrix()
{
    TLabelMatrix& m = LabelMatrix();
    // Everything is cleared, then the layout's counts across and down and the print direction
    // (index 1 meaning column by column) are read.
    m = TLabelMatrix();
    m.Across = ParseInt(layout().ET_horizontal->text().trimmed(), 0);
    m.Down = ParseInt(layout().ET_vertikal->text().trimmed(), 0);
    m.ColumnWise = layout().EtikettenDruckrichtung->currentIndex() == 1;
}

void AddLabelToMatrix(const TEtikett& item)
{
    TLabelMatrix& m = LabelMatrix();
    // Each copy takes one cell and gets its copy number 1 to Count in its key.
    for (int number = 1; number <= item.Count; ++number) {
        // Positions beyond the eighth do not exist: their labels are lost.
        if (m.Column >= 1 && m.Column <= kPositions && m.Row >= 1) {
            // Missing rows are added with eight empty cells and running numbers 0.
            while (m.Rows.size() < m.Row) {
                m.Rows << QStringList(kPositions, QString());
                m.Running << QList<int>(kPositions, 0);
            }
            m.Rows[m.Row - 1][m.Column - 1] = LabelKey(item, number);
            // Blank labels get running number 0; every other label takes the next number of the
            // sheet.
            m.Running[m.Row - 1][m.Column - 1] = item.Kind == QLatin1Char(' ') ? 0 : ++m.Counted;
        }
        // Row by row: with 3 across the cells go (1,1), (2,1), (3,1), then (1,2).
        if (!m.ColumnWise) {
            if (++m.Column > m.Across) {
                ++m.Row;
                m.Column = 1;
            }
        } else {
            // Column by column: after each Down rows the next column starts Down rows back up;
            // after the last column it goes on below in column 1. With 2 across and 3 down: rows 1
            // to 3 of column 1, rows 1 to 3 of column 2, then row 4 of column 1.
            const int old = m.Row++;
            if (m.Down > 0 && old % m.Down == 0) {
                if (++m.Column > m.Across)
                    m.Column = 1;
                else
                    m.Row -= m.Down;
            }
        }
    }
}

QString& UsedLabelCount()
{
    // Set through AskUsedLabels and back to "0" by the Reset that RegisterLabelPrinting installs.
    static QString s = QStringLiteral("0");
    return s;
}

bool& LabelSheetTestMode()
{
    // Set by PrintLabels for the "ETIKETT-TEST" document, which draws a 2-wide frame round each
    // position.
    static bool b = false;
    return b;
}

int RunningLabelNumber(int position, int row)
{
    const TLabelMatrix& m = LabelMatrix();
    // 0 for cells outside the matrix, as for blank labels.
    if (row < 1 || row > m.Running.size() || position < 1 || position > kPositions)
        return 0;
    return m.Running.at(row - 1).at(position - 1);
}

// ------------------------------------------------------------ collecting

void AddRemnantTableLabel()
{
    // Without a remnant table there is no label to add.
    if (!Rest)
        return;
    TEtikett item;
    item.Kind = QLatin1Char('R');
    // Remnant-table labels take row -1, so column placeholders treat them as offcuts.
    item.Row = -1;
    item.Count = ParseInt(Rest->GetField(5), 0);
    item.Material = Rest->GetField(2);
    item.Length = TextToFloat(Rest->GetField(3));
    item.Width = TextToFloat(Rest->GetField(4));
    item.RemnantId = Rest->GetField(1);
    item.StoragePlace = Rest->GetField(7);
    item.Origin = Rest->GetField(6);
    AddLabelToMatrix(item);
}

void ForEachLabelResultLine(const std::function<void(const TLabelResultLine& line)>& visit)
{
    // A 'P' line starts a plan; the 'T' and 'R' block lines after it are visited with that plan's
    // material and repeat count.
    const QStringList& result = Order().OptimisationResult;
    // One line object is reused, so each block gets the values of the last plan line before it.
    TLabelResultLine line;
    for (int index = 0; index < result.size(); ++index) {
        const QString& text = result.at(index);
        if (text.startsWith(QLatin1Char('P'))) {
            // A plan line that cannot be parsed still counts as a plan but keeps the previous
            // material and count.
            if (const auto plan = resultline::parsePlanLine(text)) {
                line.Material = plan->material;
                line.Repeat = plan->count;
            }
            ++line.Plan;
        } else if (text.startsWith(QLatin1Char('T')) || text.startsWith(QLatin1Char('R'))) {
            // Block lines that cannot be parsed are skipped.
            if (const auto block = resultline::parseBlockLine(text)) {
                line.Index = index;
                line.Block = *block;
                visit(line);
            }
        }
    }
}

void CollectLabelItems(bool remnantTable)
{
    TEtikett blank;
    // The used labels go first as blank items, e.g. "5" leaves the first five positions of the
    // sheet empty.
    blank.Count = ParseInt(UsedLabelCount(), 0);
    AddLabelToMatrix(blank);
    // Remnant-table labels replace the order's labels: each selected bookmark is made current in
    // turn, and without a selection only the current record is labelled.
    if (remnantTable) {
        const QStringList selection = RemnantLabelSelection();
        if (selection.isEmpty()) {
            AddRemnantTableLabel();
        } else {
            for (const QString& bookmark : selection) {
                if (Rest)
                    Rest->SetBookmark(bookmark);
                AddRemnantTableLabel();
            }
        }
        return;
    }
    Tfo_etikettendef& d = layout();
    const QStringList& result = Order().OptimisationResult;
    // "Nur Restetiketten" skips part labels; offcuts are still added below.
    if (!d.NurRestetiketten->isChecked()) {
        if (d.ItemIndex(d.Etiketten_sortierung) == 1) {
            // Not optimised only gives a notice: there are no result lines, so no part labels
            // follow.
            if (result.isEmpty())
                FrameNotice(QStringLiteral("Der Auftrag wurde noch nicht optimiert"));
            ForEachLabelResultLine([](const TLabelResultLine& line) {
                // Only part blocks of materials that are printed give labels.
                if (line.Block.kind != QLatin1Char('T') || MaterialExcludedFromPrint(line.Material))
                    return;
                TEtikett item;
                item.Kind = QLatin1Char('A');
                item.Row = ParseInt(line.Block.field3, 0);
                item.Count = line.Repeat * line.Block.pieces();
                AddLabelToMatrix(item);
            });
        } else {
            QStringList refused;
            for (int row = 1; row <= orderreading::LastRow(); ++row) {
                if (MaterialExcludedFromPrint(orderreading::Cell(4, row)) ||
                    (ParseFloat(orderreading::Cell(5, row), 0) == 0 && ParseFloat(orderreading::Cell(6, row), 0) == 0))
                    continue;
                if (const QString r = RefusedLabelRow(row); !r.isEmpty()) {
                    refused << r;
                    continue;
                }
                TEtikett item;
                item.Kind = QLatin1Char('A');
                item.Row = row;
                // The quantity is rounded, e.g. 2.5 gives 3 labels.
                item.Count = int(RoundHalfAway(ParseFloat(orderreading::Cell(2, row), 0)));
                AddLabelToMatrix(item);
            }
            if (!refused.isEmpty())
                FrameNotice(QStringLiteral("Für diese Zeilen werden keine Etiketten gedruckt, da ihre Teile nicht optimiert werden:\r\n") +
                            refused.join(QStringLiteral("\r\n")));
        }
    }
    // Offcut labels are taken from the result lines in both sort modes, with row 0.
    if (d.Restetiketten->isChecked()) {
        ForEachLabelResultLine([](const TLabelResultLine& line) {
            if (line.Block.kind != QLatin1Char('R'))
                return;
            TEtikett item;
            item.Kind = QLatin1Char('R');
            item.Row = 0;
            item.Count = line.Repeat;
            item.Material = line.Material;
            item.RemnantId = line.Block.field3;
            item.Length = line.Block.length / 10.0;
            // A bar's offcut has no width: its field holds the bar marker.
            item.Width = line.Block.width <= 1 ? 0 : line.Block.width / 10.0;
            AddLabelToMatrix(item);
        });
    }
}

// ---------------------------------------------------------- label texts

QString EscapeRtfText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Backslash and braces are escaped for RTF, e.g. "{x}" becomes "\{x\}".
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (!codepage::isAnsiChar(c)) {
            out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
// Undoes only the three escapes EscapeRtfText writes; any other backslash sequence and a trailing
// backslash stay as they are.
QString unescapeRtf(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

QString FillLabelText(int position, int matrixRow, const QString& rtf)
{
    TLabelContext label;
    label.Position = position;
    label.MatrixRow = matrixRow;
    // An empty cell or a blank label prints no text at that position.
    if (!ParseLabelKey(LabelMatrix().Cell(position, matrixRow), label.Item, label.Number) ||
        label.Item.Kind == QLatin1Char(' '))
        return {};
    QString out;
    out.reserve(rtf.size());
    const qsizetype n = rtf.size();
    qsizetype i = 0;
    // Text outside placeholders is copied unchanged; each "<" starts a placeholder that ends at
    // ">" or a blank.
    while (i < n) {
        const QChar c = rtf.at(i);
        if (c != QLatin1Char('<')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        QString placeholder;
        while (i < n && rtf.at(i) != QLatin1Char(' ') && rtf.at(i) != QLatin1Char('>')) {
            // Line ends inside the RTF source are no part of the text.
            if (rtf.at(i) != QLatin1Char('\r') && rtf.at(i) != QLatin1Char('\n'))
                placeholder += rtf.at(i);
            ++i;
        }
        // Only ">" is consumed; a blank that ends a placeholder stays in the output with the text
        // after it.
        if (i < n && rtf.at(i) == QLatin1Char('>'))
            ++i;
        // The placeholder is read in the RTF source, where braces and backslashes are escaped, so
        // it is unescaped before expanding and the result escaped again.
        out += ExpandLabelPlaceholder(unescapeRtf(placeholder), label);
    }
    return out;
}

QString LabelPlaceholderValue(const QString& placeholder, const TLabelContext& label)
{
    if (placeholder.isEmpty())
        return {};
    // The value is padded to the placeholder's width plus 2 for its angle brackets, so "<5>" takes
    // at least 3 characters.
    const int width = int(placeholder.size()) + 2;
    QString p = placeholder;
    // Underscores only widen the field: "5__" reads as key "5" but pads to 5 characters.
    p.replace(QLatin1Char('_'), QLatin1Char(' '));
    p = p.trimmed();
    const qsizetype colon = p.indexOf(QLatin1Char(':'));
    const QString key = colon >= 0 ? p.left(colon) : p;
    // After a colon comes the longest length, applied after padding: "4:10" is cut to 10
    // characters.
    const QString limit = colon >= 0 ? p.mid(colon + 1) : QString();
    const TEtikett& item = label.Item;
    QString text;
    const QChar first = key.isEmpty() ? QChar() : key.at(0);
    switch (first.unicode()) {
    case 'A': text = Order().Header.text(QStringLiteral("Auftragsdatei")); break;
    // Barcode, picture and edge keys place images and give no text, only padding blanks.
    case 'B': BuildLabelBarcode(key, label); break;
    case 'C': PlaceLabelPicture(key, label); break;
    case 'D': text = wallclock::Now().toString(QStringLiteral("dd.MM.yyyy")); break;
    case 'E': text = QString::number(label.Number); break;
    case 'G': break;
    case 'I': text = QString::number(RunningLabelNumber(label.Position, label.MatrixRow)); break;
    case 'K': text = Order().Header.text(QStringLiteral("Kunde")); break;
    case 'L': text = item.StoragePlace; break;
    // Up to ten characters after "R" set the barcode ratio for the placeholders that follow.
    case 'R': barcodeRatio() = TextToFloat(key.mid(1, 10)); break;
    case 'S': text = QString::number(PDF_Form().PDFReport.PageCount); break;
    case 'U': text = item.Origin; break;
    case 'b':
    // Keys starting with "b" or "r" print as themselves.
    case 'r': text = key; break;
    case 'c': PlaceEdgePictogram(key, label); break;
    default: {
        // An empty key (":3") is no column: it stays empty.
        if (key.isEmpty())
            break;
        QString rest = key;
        // A key like "5\Z" is column 5 with the size letters "Z"; column 0 prints the label's row
        // number.
        const int column = FetchInt(rest, QLatin1Char('\\'), 0);
        const QString letters = rest;
        if (column < 0 || column > 127) {
            text = QStringLiteral("FEHLER : \"") + key + QLatin1Char('"');
        } else if (column == 0) {
            text = QString::number(item.Row);
        } else if (item.Kind == QLatin1Char('R')) {
            switch (column) {
            case 1: text = QStringLiteral("R ") + item.RemnantId; break;
            case 2: text = QString::number(item.Count); break;
            case 3: text = QStringLiteral("Restplatte"); break;
            case 4: text = item.Material; break;
            case 5: text = FloatToStrGeneral(item.Length); break;
            case 6: text = FloatToStrGeneral(item.Width); break;
            default: break;
            }
        } else if (column == 5) {
            text = FloatToStrGeneral(AdjustLabelLength(letters, item.Row, ParseFloat(orderreading::Cell(5, item.Row), 0)));
        } else if (column == 6) {
            text = FloatToStrGeneral(AdjustLabelWidth(letters, item.Row, ParseFloat(orderreading::Cell(6, item.Row), 0)));
        } else {
            text = orderreading::Cell(column, item.Row);
        }
        break;
    }
    }
    if (text.size() < width)
        text = text.leftJustified(width, QLatin1Char(' '));
    const int cut = ParseInt(limit, 0);
    if (cut > 0)
        text.truncate(cut);
    return text;
}

QString ExpandLabelPlaceholder(const QString& placeholder, const TLabelContext& label)
{
    return EscapeRtfText(LabelPlaceholderValue(placeholder, label));
}

namespace {
// F keeps the value; Z or R deducts the edge thickness, and R alone then adds the oversize;
// without them the layout's cut-size option gives the part size with oversize. Unlike
// adjustCsvSize, Z here deducts edges and adds no oversize.
double adjustLabelSize(const QString& letters, int row, double value, bool length)
{
    const auto pick = [length](double l, double w) { return length ? l : w; };
    if (letters.contains(QLatin1Char('F')))
        return value;
    const double otherSize = ParseFloat(orderreading::Cell(length ? 6 : 5, row), 0);
    if (letters.contains(QLatin1Char('Z')) || letters.contains(QLatin1Char('R'))) {
        int l = int(RoundHalfAway((length ? value : otherSize) * 10));
        int w = int(RoundHalfAway((length ? otherSize : value) * 10));
        cutsize::DeductEdgeThickness(l, w, orderreading::Rows(), row, orderreading::Lookup());
        // With both letters, as in "ZR", Z wins: edges are deducted and no oversize is added.
        if (!letters.contains(QLatin1Char('Z')))
            cutsize::ApplyOversize(l, w, orderreading::Rows(), row, QLatin1Char('P'), cutsize::Options::fromSettings(),
                                   orderreading::Lookup());
        return pick(l, w) / 10.0;
    }
    if (layout().EtikettenZuschnittsmass->isChecked()) {
        double l = 0, w = 0;
        PartSizeWithOversize(row, QString(), l, w);
        return pick(l, w);
    }
    return value;
}
} // namespace

double AdjustLabelLength(const QString& letters, int row, double value)
{
    return adjustLabelSize(letters, row, value, true);
}

double AdjustLabelWidth(const QString& letters, int row, double value)
{
    return adjustLabelSize(letters, row, value, false);
}

// ------------------------------------------------------------- barcodes

QString BarcodeFieldValue(const TLabelContext& label, int field)
{
    const QStringList& defs = MainSettings().BarcodeFields;
    // Definitions are 1-based; a field number outside them gives an empty definition.
    const QString d = field >= 1 && field <= defs.size() ? defs.at(field - 1) : QString();
    // "<text>" is taken as it stands, and "<#nnn>" gives the one character with that code, e.g.
    // "<#65>" gives "A".
    if (d.startsWith(QLatin1Char('<'))) {
        const QString inner = d.mid(1, d.size() - 2);
        if (inner.startsWith(QLatin1Char('#')))
            return QString(QChar(ParseInt(inner.mid(1, 3), 0)));
        return inner;
    }
    QString rest = d;
    // The definition reads "column:width.decimals": "5:6.1" is column 5, 6 wide, one decimal.
    const QString columnText = TakeField(rest, QStringLiteral(":"));
    const int column = ParseInt(columnText.trimmed(), -1);
    int width = ParseInt(TakeField(rest, QStringLiteral(".")).trimmed(), 0);
    const bool withDecimals = d.contains(QLatin1Char('.'));
    const int decimals = withDecimals ? ParseInt(rest.trimmed(), 0) : 0;
    const TEtikett& item = label.Item;
    QString text;
    // A name instead of a column number chooses a label value; RESTID drops the id's first
    // character, and an unknown name gives only zeros.
    if (column == -1) {
        const QString name = UpperText(columnText.trimmed());
        if (name == QLatin1String("RESTID"))
            text = item.RemnantId.mid(1);
        else if (name == QLatin1String("RESTARTIKELNR"))
            text = item.Material;
        else if (name == QLatin1String("AUFTRAG"))
            text = FileNameNoExt(Order().CurrentOrderFile);
    } else if (column == 0) {
        // Column 0 is the row number without padding.
        return QString::number(item.Row);
    } else if (item.Row > 0) {
        text = orderreading::Cell(column, item.Row);
        // Size letters anywhere in the definition act on columns 5 and 6 as on labels.
        if (column == 2 || column == 5 || column == 6) {
            double value = TextToFloat(text);
            if (column == 5)
                value = AdjustLabelLength(d, item.Row, value);
            else if (column == 6)
                value = AdjustLabelWidth(d, item.Row, value);
            // 1200.5 with "5:6.1" gives "1200.5" padded to 8, "001200.5"; without decimals "5:6"
            // gives tenths, "012005".
            if (withDecimals) {
                text = QString::number(value, 'f', std::max(0, decimals));
                if (decimals > 0)
                    width += decimals + 1;
            } else {
                text = QString::number(RoundHalfAway(value * 10));
            }
        }
    }
    // rightJustified does not cut, so a value longer than its width is kept whole.
    return text.rightJustified(width, QLatin1Char('0'));
}

QString LabelBarcodeText(const TLabelContext& label)
{
    QString text;
    const QStringList& defs = MainSettings().BarcodeFields;
    // The first six definitions, empty ones skipped, are joined without separators.
    for (int f = 1; f <= 6; ++f)
        if (f <= defs.size() && !defs.at(f - 1).isEmpty())
            text += BarcodeFieldValue(label, f);
    return text;
}

void BuildLabelBarcode(const QString& key, const TLabelContext& label)
{
    QString text = LabelBarcodeText(label);
    // Only positions 1 to 4 have barcode images.
    if (label.Position > kImagePositions || label.Position < 1)
        return;
    TPRImage* image = buildLabelPage().Barcodes[label.Position - 1];
    if (!image)
        return;
    // "B10/5/40/2" sets left offset 10, top 5, height 40 and type number 2; height 0 means 30, and
    // type 0 means type index 3.
    const QList<int> n = slashNumbers(key.mid(1), 4);
    const int left = positionLeft(label.Position) + n[0];
    const int top = n[1];
    const int height = n[2] > 0 ? n[2] : 30;
    const int t = n[3];
    const platform::BarcodeType type = platform::BarcodeTypeFromIndex(t == 0 ? 3 : t - 1);
    image->SetPicture(QImage());
    image->SetBounds(left, top, 200, height);
    text = UpperText(text).trimmed();
    // An empty text leaves the image at zero size.
    if (text.isEmpty()) {
        image->SetBounds(left, top, 0, 0);
        return;
    }
    const int index = int(type);
    // For type indexes outside 3 to 6, blanks become zeros.
    if (index < 3 || index > 6)
        text.replace(QLatin1Char(' '), QLatin1Char('0'));
    // The bars are whole dots of the printer the labels go to, the picture
    // one pixel a dot: every bar prints as wide as drawn. The narrow bar is
    // the fewest dots a scanner reads on paper; a symbol that is wider than
    // its label then is left out.
    const int dpi = labelSheetDpi();
    // Sheet units per printer dot, e.g. 0.24 at 600 dpi.
    const double dot = 144.0 / dpi;
    // Room up to the label's right edge, and never beyond the page's.
    int room = labelPage().LabelWidth - n[0];
    if (room > 0 && labelPage().Page)
        room = std::min(room, labelPage().Page->Width() - left);
    const int narrow = LabelBarcodeDots(type, text, barcodeRatio(), room, dpi);
    if (narrow <= 0) {
        // Said once for the sheet, with the first of them.
        image->SetBounds(left, top, 0, 0);
        TooWideBarcodes& wide = tooWideBarcodes();
        // Counted each time; the first one is named once when the sheet is done.
        if (wide.Count++ == 0)
            wide.First = QStringLiteral("\"%1\" (%2)").arg(text, platform::BarcodeTypeName(type));
        return;
    }
    platform::BarcodeSpec symbol;
    symbol.type = type;
    symbol.text = text;
    symbol.moduleWidth = narrow;
    // From a ratio of 1.5 up the wide bar is whole dots: narrow 3 at ratio 2.5 gives 8 dots, a
    // ratio of 8/3.
    symbol.ratio = barcodeRatio() >= 1.5 ? double(WideBarcodeDots(narrow, barcodeRatio())) / narrow : barcodeRatio();
    // One row of dots, stretched to the barcode's height: a renderer draws
    // a picture enlarged that much dot for dot, where one at its own size
    // may be smoothed and its bars blurred.
    symbol.height = 1;
    QString error;
    // Drawing failures are collected once per reason and shown after the sheet.
    const QImage picture = platform::RenderBarcode(symbol, &error);
    if (picture.isNull()) {
        image->SetBounds(left, top, 0, 0);
        const QString reason = QStringLiteral("\"%1\" (%2): %3").arg(text, platform::BarcodeTypeName(type), error);
        if (!barcodeFailures().contains(reason))
            barcodeFailures() << reason;
        return;
    }
    image->SetPicture(picture);
    image->DotPitch = dot;
    // The picture's pixel width times the dot pitch, rounded up, is its width in sheet units.
    image->SetBounds(left, top, int(std::ceil(picture.width() * dot)), height);
}

int LabelPrinterDpi(const QString& letter)
{
    const QString printer = LabelPrinterName();
    // Only printing ("D") to a real printer asks its resolution; preview and "Monitor" use the
    // fallback.
    if (letter != QLatin1String("D") || printer == QLatin1String("Monitor"))
        return kLabelFallbackDpi;
    // Labels written to a file as printer 1 print on the current printer.
    const int dpi = platform::PrinterResolution(
        printer == QLatin1String("Ausgabe in Datei") ? platform::EffectivePrinter() : printer);
    // Resolutions outside 72 to 4800 dpi are not trusted and give the fallback.
    return dpi >= 72 && dpi <= 4800 ? dpi : kLabelFallbackDpi;
}

int NarrowestBarcodeDots(int dpi)
{
    // The narrowest readable bar in dots, rounded up; the small tolerance keeps a value that is
    // whole up to rounding error from going up a dot, and it is never below 2.
    return std::max(2, int(std::ceil(kNarrowestBarcodeMm * dpi / 25.4 - 1e-6)));
}

int WideBarcodeDots(int narrow, double ratio)
{
    // At least one dot wider than the narrow bar: narrow 2 at ratio 1.2 gives 3.
    return std::max(narrow + 1, int(RoundHalfAway(narrow * ratio)));
}

// Gives the narrow bar in dots if the symbol with its quiet zone fits the room, else 0.
int LabelBarcodeDots(platform::BarcodeType type, const QString& text, double ratio, int room, int dpi)
{
    if (dpi <= 0)
        dpi = kLabelFallbackDpi;
    const int narrow = NarrowestBarcodeDots(dpi);
    platform::Barcode symbol;
    platform::BarcodeSpec request;
    request.type = type;
    request.text = text;
    request.moduleWidth = narrow;
    request.ratio = ratio >= 1.5 ? double(WideBarcodeDots(narrow, ratio)) / narrow : ratio;
    request.height = 30;
    // A text the type cannot carry is reported when it is drawn.
    if (room <= 0 || !symbol.encode(request))
        return narrow;
    // The symbol and the quiet zone a scanner needs after it.
    return (symbol.size().width() + kBarcodeQuietModules * narrow) * 144.0 / dpi <= room ? narrow : 0;
}

void PlaceLabelPicture(const QString& key, const TLabelContext& label)
{
    // "C10/20/logo.bmp" places logo.bmp 10 right of the position's left edge and 20 down.
    QString rest = key.mid(1);
    if (rest.isEmpty() || label.Position > kImagePositions || label.Position < 1)
        return;
    TPRImage* image = buildLabelPage().Pictures[label.Position - 1];
    if (!image)
        return;
    const int x = ParseInt(TakeField(rest, QStringLiteral("/")).trimmed(), 0);
    const int y = ParseInt(TakeField(rest, QStringLiteral("/")).trimmed(), 0);
    QString file = rest.trimmed();
    // A name without any slash or backslash is taken from the home directory.
    if (!file.contains(QLatin1Char('\\')) && !file.contains(QLatin1Char('/')))
        file = JoinPath(Program().HomeDirectory, file);
    // The name stands in the label file: it leads only as far as its
    // writers could go.
    placePicture(image, file, positionLeft(label.Position) + x, y, LabelFileWriters());
}

QString EdgePictogramCode(int row)
{
    // One letter per filled edge column 7 to 10: with only 7 and 9 filled the code is "V-H-".
    QString code = QStringLiteral("----");
    const char letters[] = {'V', 'L', 'H', 'R'};
    for (int i = 0; i < 4; ++i)
        if (!orderreading::Cell(7 + i, row).isEmpty())
            code[i] = QLatin1Char(letters[i]);
    return code;
}

void PlaceEdgePictogram(const QString& key, const TLabelContext& label)
{
    // Offcuts have no order row and so no edge pictogram.
    if (label.Item.Row <= 0 || label.Position > kImagePositions || label.Position < 1)
        return;
    TPRImage* image = buildLabelPage().Edges[label.Position - 1];
    if (!image)
        return;
    const QList<int> n = slashNumbers(key.mid(1), 2);
    // The picture is the images directory's EtikettenKanten file for the code, e.g.
    // EtikettenKantenV-H-.BMP.
    placePicture(image,
                 JoinPath(ImagesDirectory(), QStringLiteral("EtikettenKanten") + EdgePictogramCode(label.Item.Row) +
                                                 QStringLiteral(".BMP")),
                 positionLeft(label.Position) + n[0], n[1]);
}

TLabelImages LabelImages(int position)
{
    // Built first, so the images exist even before any sheet was made.
    buildLabelPage();
    if (position < 1 || position > kImagePositions)
        return {};
    const TLabelPage& p = labelPage();
    return {p.Barcodes[position - 1], p.Edges[position - 1], p.Pictures[position - 1]};
}

// ------------------------------------------------------------- the sheet

namespace {
void outputLabelSheet(const QString& letter);
} // namespace

void PrintLabels(const QString& letter, const QString& documentName)
{
    Tfo_etikettendef& d = layout();
    const int across = ParseInt(d.ET_horizontal->text().trimmed(), 0);
    const int down = ParseInt(d.ET_vertikal->text().trimmed(), 0);
    // No sheet without at least one label across and down; the paper size is forgotten on this
    // path as after printing.
    if (across < 1 || down < 1) {
        FrameNotice(QStringLiteral("Die Etiketten können nicht gedruckt werden: es müssen mindestens ein Etikett "
                                   "nebeneinander und eines untereinander stehen."));
        ForgetLabelPaperSize();
        return;
    }
    TLabelPage& p = buildLabelPage();
    TPDF_Form& form = PDF_Form();
    TPRPage& page = *p.Page;
    BeginPdfDocument(letter, page);
    ResetLabelMatrix();
    LabelSheetTestMode() = documentName == QLatin1String("ETIKETT-TEST");

    // Margins and sizes are entered in mm and kept in sheet units.
    const int left = mmToUnits(ParseFloat(d.ET_linkerRand->text(), 0));
    const int top = mmToUnits(ParseFloat(d.ET_obererRand->text(), 0));
    const int h = mmToUnits(ParseFloat(d.ET_Hoehe->text(), 0));
    const int w = mmToUnits(ParseFloat(d.ET_Breite->text(), 0));
    p.LabelWidth = w;
    p.LabelHeight = h;
    p.LeftMargin = left;
    page.SetMarginTop(0);
    page.SetMarginLeft(0);
    page.SetMarginRight(0);
    page.SetMarginBottom(0);
    // With one row down the page is one label row, e.g. 3 across of 397 with margin 57 is 1248
    // wide; else A4 portrait.
    if (down == 1)
        page.SetBounds(0, 0, w * std::min(across, kPositions) + left, h + top + 2);
    else
        page.SetPageSize(psA4Portrait);
    p.ET_PageHeader->SetHeight(top);
    p.ET_ObererRand->SetBounds(0, 0, std::max(w, 300), top);
    p.ET_Etikett->SetHeight(h);
    p.ET_LinkerRand->SetBounds(0, 0, left, h);
    for (int n = 1; n <= kPositions; ++n) {
        TPRRicheditText* item = p.Positions[n - 1];
        // Positions beyond the count across stay placed but are not printed.
        item->Printable = n <= across;
        item->SetBounds(left + (n - 1) * w, 0, w, h);
        item->Frame.FrameWidth = LabelSheetTestMode() ? 2 : 0;
    }
    resetImages();
    // The resolution and the per-sheet lists are set before collecting, since barcodes and
    // pictures are drawn while PrintPages expands the texts.
    labelSheetDpi() = LabelPrinterDpi(letter);
    barcodeFailures().clear();
    pictureRefusals().clear();
    tooWideBarcodes() = {};
    // The "RESTETIKETT" document labels the remnant table instead of the order.
    CollectLabelItems(documentName == QLatin1String("RESTETIKETT"));
    const bool written = PrintPages(form.PDFReport, {&page});
    if (tooWideBarcodes().Count > 0)
        barcodeFailures() << QStringLiteral("%1 Barcodes sind auch mit den schmalsten lesbaren Strichen breiter als "
                                            "ihr Etikett von %2 mm und wurden weggelassen, zuerst %3")
                                 .arg(tooWideBarcodes().Count)
                                 .arg(FormatNumber(w / 5.67, 1), tooWideBarcodes().First);
    if (!barcodeFailures().isEmpty())
        FrameNotice(QStringLiteral("Diese Barcodes konnten nicht gedruckt werden:\r\n") +
                    barcodeFailures().join(QStringLiteral("\r\n")));
    if (!pictureRefusals().isEmpty())
        FrameNotice(QStringLiteral("Diese Bilder wurden nicht gedruckt:\r\n") +
                    pictureRefusals().join(QStringLiteral("\r\n")));
    // Nothing is printed or shown when the pages were not written.
    if (written)
        outputLabelSheet(letter);
    ForgetLabelPaperSize();
}

namespace {
void outputLabelSheet(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    // Printing to a printer other than "Monitor" sends the file to it; everything else shows the
    // file.
    if (letter == QLatin1String("D") && LabelPrinterName() != QLatin1String("Monitor")) {
        // Labels written to a file as printer 1 still print, on the current printer.
        const QString printer = LabelPrinterName();
        const bool toFile = printer == QLatin1String("Ausgabe in Datei");
        // A printer that is not installed gets a notice and no output.
        if (!toFile && !platform::IsInstalledPrinter(printer)) {
            FrameNotice(QStringLiteral("Drucker ") + printer + QStringLiteral(" nicht gefunden"));
            return;
        }
        // A printer that is there but does not take the job: the print
        // system's own words reach the user.
        QString reason;
        // An empty printer name sends "Ausgabe in Datei" to the current printer.
        if (!PrintDocumentFile(form.PDFReport.FileName, toFile ? QString() : printer, 1, &reason))
            PrintFailureNotice(toFile ? platform::EffectivePrinter() : printer, reason);
    } else {
        ShowReportFile(form.PDFReport);
    }
}
} // namespace

void RegisterLabelPrinting()
{
    TLabelPrinting& l = LabelPrinting();
    // Resetting clears the used-label count to "0".
    l.Reset = [](bool) { UsedLabelCount() = QStringLiteral("0"); };
    l.ReadLabelFile = [](const QString& file) { return ReadLabelFile(file); };
    l.FirstLabelPrinter = [] { return fo_etikettendef().Etikettendrucker->currentText(); };
    // Here the file name comes from the setting "EtikettenDatei" and is judged by the name gate
    // accordingly.
    l.ExportLabelsCsv = [] { ExportLabelsCsv(namegate::Named::setting(QStringLiteral("EtikettenDatei"))); };
    l.LabelsAcross = [] { return ParseInt(fo_etikettendef().ET_horizontal->text().trimmed(), 0); };
    l.LabelsDown = [] { return ParseInt(fo_etikettendef().ET_vertikal->text().trimmed(), 0); };
    l.AskUsedLabels = [] { return AskUsedLabels(UsedLabelCount(), FO_Drucken().VON_seite, FO_Drucken().Bis_Seite); };
    l.PrepareLabelPrinting = [](bool choose) { PrepareLabelPrinting(choose); };
    l.LabelPrinterName = [] { return LabelPrinterName(); };
    // Document builder 5 prints labels; a call without a document name prints "ETIKETT".
    RegisterDocumentBuilder(5, [](const TPrintCall& call) {
        PrintLabels(call.Letter, call.DocumentName.isEmpty() ? QStringLiteral("ETIKETT") : call.DocumentName);
    });
    // Connected once, so calling this again does not open the designer twice per click.
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(FO_Drucken().BitBtn3, &QPushButton::clicked, [] { ShowLabelDesigner(); });
    }
}
