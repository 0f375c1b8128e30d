// The items the bands print: labels, texts, pictures and the table band.

#include "reports/ReportEngine.h"
#include "platform/FileHandle.h"

#include "platform/Clock.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/PdfText.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

platform::PdfAlignment pdfAlignment(TAlignment a)
{
    switch (a) {
    case taRightJustify: return platform::PdfAlignment::Right;
    case taCenter: return platform::PdfAlignment::Center;
    case taLeftJustify: break;
    }
    return platform::PdfAlignment::Left;
}

QColor fontColour(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Reorders every line of a text for right-to-left reading.
QString rightToLeft(const QString& text)
{
    if (!platform::RightToLeftText())
        return text;
    QStringList lines = text.split("\r\n");
    for (QString& line : lines)
        platform::ReorderRightToLeft(line);
    return lines.join("\r\n");
}

// Trims blanks and control characters at both ends.
QString trimControls(const QString& text)
{
    int start = 0;
    int end = int(text.size());
    while (start < end && text[start] <= QChar(' '))
        ++start;
    while (end > start && text[end - 1] <= QChar(' '))
        --end;
    return text.mid(start, end - start);
}

// A word that reads as a number (with its unit): never broken.
bool isNumberWord(const QString& word)
{
    return platform::PdfNumberWord(word);
}

// The words of a text as the text block keeps them on one line.
QStringList wordsOf(const QString& text)
{
    return platform::PdfTextWords(text);
}

// The type is made no smaller than this share of its designed size.
constexpr double SmallestType = 0.7;

platform::PdfRect pdfRect(const TRect& r, int pageHeight)
{
    return {double(r.Left), double(pageHeight - r.Top), double(r.Right), double(pageHeight - r.Bottom)};
}

} // namespace

// --------------------------------------------------------------------- items

TPRItem::TPRItem(TPRComponent* parent) : TPRComponent(nullptr)
{
    width_ = 100;
    height_ = 30;
    TPRItem::SetParent(parent);
}

void TPRItem::SetParent(TPRComponent* parent)
{
    if (parent && !dynamic_cast<TPRPanel*>(parent))
        throw EReportError("this component must set on TPRPanel");
    TPRComponent::SetParent(parent);
}

TPRPage* TPRItem::Page() const
{
    return PageOf(this);
}

void TPRItem::Print(TPRCanvas&, TRect) {}

bool TPRItem::IsPrintable() const
{
    return PrintableOnPage(Printable, PageSettings, Page());
}

// ------------------------------------------------------------ labels, texts

TPRCustomLabel::TPRCustomLabel(TPRComponent* parent) : TPRItem(parent) {}

void TPRCustomLabel::SetFontColor(TColor colour)
{
    if (colour > 0x0FFFFFFF)
        throw EPdfInvalidValue("the color you selected is not allowed.");
    fontColor_ = colour;
}

void TPRCustomLabel::SetFontSize(double points)
{
    if (points <= 0)
        return;
    fontSize2_ = points * 2;
}

void TPRCustomLabel::SetWordSpace(double v)
{
    if (v < 0)
        return;
    wordSpace_ = v;
}

QString PdfBaseFontName(TPRFontName font, bool bold, bool italic)
{
    static const char* const names[4][4] = {
        {"FixedWidth", "FixedWidth-Bold", "FixedWidth-Italic", "FixedWidth-BoldItalic"},
        {"Arial", "Arial-Bold", "Arial-Italic", "Arial-BoldItalic"},
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Script", "Script", "Script", "Script"},
    };
    const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    return names[font][style];
}

QString TPRCustomLabel::PdfFontName() const
{
    return PdfBaseFontName(FontName, FontBold, FontItalic);
}

QString TPRCustomLabel::ReplacePlaceholders(const QString& text)
{
    if (!text.contains(QChar(0x00AB)))
        return text;
    const QChar open(0x00AB), close(0x00BB);
    QString out;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (text[i] != open) {
            out += text[i++];
            continue;
        }
        int j = i + 1;
        QString name;
        while (j < n && text[j] != close && text[j] != '\r' && text[j] != '\n')
            name += text[j++];
        if (j < n)
            ++j;   // the terminator is consumed
        const bool optional = name.startsWith('?');
        if (optional)
            name.remove(0, 1);
        name = UpperText(name);
        QString value;
        if (name == "DATUM") {
            value = wallclock::Now().toString("dd.MM.yyyy");
        } else if (name == "UHRZEIT") {
            value = wallclock::Now().toString("HH:mm");
        } else if (name == "SEITE") {
            const TPRPage* page = Page();
            value = page && page->Report && page->Report->PageCount > 0 ? QString::number(page->Report->PageCount) : "1";
        } else {
            value = name;
            TPRPage* page = Page();
            if (page && page->OnReplaceVars)
                page->OnReplaceVars(this, value);
        }
        out += value;
        if (optional && value.isEmpty()) {
            const int cut = int(std::max(out.lastIndexOf('\r'), out.lastIndexOf('\n')));
            out.truncate(cut + 1);
            while (j < n && text[j] != '\r' && text[j] != '\n')
                ++j;
            if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
                j += 2;
            else if (j < n)
                ++j;
        }
        i = j;
    }
    return out;
}

bool TPRLabel::IsPrintable() const
{
    if (!PrintIfEmpty && Caption.isEmpty())
        return false;
    return TPRItem::IsPrintable();
}

void TPRLabel::Print(TPRCanvas& canvas, TRect rect)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf)
        return;
    PrintFrame(canvas, Frame, rect, Color);
    if (Caption.isEmpty())
        return;
    pdf->SetFont(PdfFontName(), fontSize2_);
    pdf->SetRGBFillColor(fontColour(fontColor_));
    pdf->SetWordSpace(wordSpace_);
    pdf->SetCharSpace(CharSpace);
    const TRect inner = InsetByFrame(rect, Frame, 0, 0, 0, 0);
    const QString text = rightToLeft(ReplacePlaceholders(Caption));
    platform::PdfTextBox(*pdf, pdfRect(inner, canvas.PageHeight()), text);
}

bool TPRText::AutoStretch() const
{
    if (auto* grid = dynamic_cast<TPRGrid*>(Parent()))
        return grid->AutoStretch;
    return autoStretch_;
}

void TPRText::SetAutoStretch(bool v)
{
    if (dynamic_cast<TPRGrid*>(Parent()))
        return;
    autoStretch_ = v;
}

double TPRText::Leading() const
{
    return leading_ == 0 ? fontSize2_ : leading_;
}

void TPRText::SetLeading(double v)
{
    if (v < 0)
        return;
    leading_ = v == fontSize2_ ? 0 : v;
}

QString TPRText::Text() const
{
    return trimControls(Lines.join("\r\n"));
}

void TPRText::SetText(const QString& text)
{
    Lines = text.split(QRegularExpression("\r\n|\r|\n"));
    if (!Lines.isEmpty() && Lines.last().isEmpty() && !text.isEmpty())
        Lines.removeLast();
    if (text.isEmpty())
        Lines.clear();
    PreparedText = text;
    PreparedLines.clear();
    linesPrepared_ = false;
}

void TPRText::selectText(platform::PdfCanvas& canvas, double typeShare) const
{
    canvas.SetFont(PdfFontName(), fontSize2_ * typeShare);
    canvas.SetLeading(Leading());
    canvas.SetWordSpace(wordSpace_);
    canvas.SetCharSpace(CharSpace);
}

void TPRText::PrepareText(platform::PdfCanvas& canvas, const QString& text)
{
    PreparedText = ReplacePlaceholders(text);
    // A number is never broken: one wider than the box takes a smaller type.
    selectText(canvas);
    preparedType_ = 1;
    const TRect inner =
        InsetByFrame({0, 0, Width(), Height()}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    const double room = inner.Right - inner.Left;
    for (const QString& word : wordsOf(PreparedText))
        if (isNumberWord(word) && room > 0 && canvas.TextWidth(word) > room)
            preparedType_ = std::min(preparedType_, room / canvas.TextWidth(word) * 0.98);
    selectText(canvas, preparedType_);
    // The lines are counted once and written as counted: a line wider than
    // the box goes on below also without word wrap.
    PreparedLines = textLines(canvas, PreparedText);
    linesPrepared_ = true;
    if (WordWrap) {
        QStringList trimmed = PreparedLines;
        for (QString& line : trimmed)
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
        PreparedText = trimmed.join(QStringLiteral("\r\n"));
    }
    // A text that does not stretch keeps its height unless that would lose
    // lines.
    const int lines = int(PreparedLines.size());
    StretchHeight = AutoStretch() ? HeightOfLines(lines) : HeightHolding(lines, Height());
}

int TPRText::HeightHolding(int lines, int height) const
{
    // The text block begins a line only while a full leading fits above the
    // box's bottom; the first line is always written.
    const TRect inner =
        InsetByFrame({0, 0, Width(), height}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    const double leading = Leading();
    const int fit = leading > 0 ? std::max(1, int(std::floor((inner.Bottom - inner.Top) / leading + 1e-9))) : lines;
    return lines <= fit ? height : std::max(height, HeightOfLines(lines));
}

QStringList TPRText::textLines(const platform::PdfCanvas& canvas, const QString& text) const
{
    const TRect inner =
        InsetByFrame({0, 0, Width(), Height()}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    return platform::PdfTextLines(canvas, text, inner.Right - inner.Left);
}

QStringList TPRText::LinesOf(platform::PdfCanvas& canvas, const QString& text) const
{
    selectText(canvas);
    return textLines(canvas, text);
}

QString TPRText::WrapText(platform::PdfCanvas& canvas, const QString& text) const
{
    // The lines of the text block itself, each without the blanks it ends
    // with: what is measured here is what prints.
    QStringList lines = textLines(canvas, text);
    for (QString& line : lines)
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    return lines.join(QStringLiteral("\r\n"));
}

int TPRText::HeightOfLines(int n) const
{
    if (n == 0)
        return 0;
    int h = int(RoundHalfAway(Leading() * n)) + 5 + BoderWidthTop + BoderWidthBottom;
    if (Frame.FrameDrawTop)
        h += Frame.FrameWidth;
    if (Frame.FrameDrawBottom)
        h += Frame.FrameWidth;
    return h;
}

int TPRText::NeededHeight(platform::PdfCanvas& canvas, const QString& text) const
{
    return HeightOfLines(int(LinesOf(canvas, text).size()));
}

int TPRText::HorizontalPadding() const
{
    const TRect inner =
        InsetByFrame({0, 0, 1000, 1000}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    return 1000 - (inner.Right - inner.Left) + 4;
}

int TPRText::GetStretchHeight(const QString& text) const
{
    if (!AutoStretch())
        return Height();
    return HeightOfLines(text.isEmpty() ? 0 : int(text.count('\n')) + 1);
}

bool TPRText::IsPrintable() const
{
    if (!PrintIfEmpty && Text().isEmpty())
        return false;
    return TPRItem::IsPrintable();
}

void TPRText::Print(TPRCanvas& canvas, TRect rect)
{
    if (linesPrepared_)
        printLines(canvas, rect, PreparedLines, preparedType_);
    else
        PrintText(canvas, rect, PreparedText);
}

void TPRText::PrintText(TPRCanvas& canvas, TRect rect, const QString& text)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf || !Printable || (!PrintIfEmpty && text.isEmpty()))
        return;
    PrintLines(canvas, rect, LinesOf(*pdf, text));
}

void TPRText::PrintLines(TPRCanvas& canvas, TRect rect, const QStringList& lines)
{
    printLines(canvas, rect, lines, 1);
}

void TPRText::printLines(TPRCanvas& canvas, TRect rect, const QStringList& lines, double typeShare)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf || !Printable || (!PrintIfEmpty && lines.isEmpty()))
        return;
    selectText(*pdf, typeShare);
    if (AutoStretch())
        rect.Bottom = rect.Top + StretchHeight;
    PrintFrame(canvas, Frame, rect, Color);
    const TRect inner = InsetByFrame(rect, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    pdf->SetRGBFillColor(fontColour(fontColor_));
    const TPRPage* page = Page();
    const int pageHeight = page ? page->Height() : canvas.PageHeight();
    if (!platform::RightToLeftText()) {
        platform::PdfTextBlockLines(*pdf, pdfRect(inner, pageHeight), lines, pdfAlignment(Alignment));
        return;
    }
    QStringList reordered = lines;
    for (QString& line : reordered)
        platform::ReorderRightToLeft(line);
    platform::PdfTextBlockLines(*pdf, pdfRect(inner, pageHeight), reordered, pdfAlignment(Alignment));
}

// ------------------------------------------------------------------ pictures

TPRImage::TPRImage(TPRComponent* parent) : TPRItem(parent)
{
    seed_ = std::random_device{}();
}

void TPRImage::SetPicture(const QImage& picture)
{
    picture_ = picture;
    prepared_.reset();
}

void TPRImage::SetPreparedPicture(std::shared_ptr<const platform::PdfPicture> picture)
{
    picture_ = QImage();
    prepared_ = picture && !picture->isNull() ? std::move(picture) : nullptr;
}

void TPRImage::LoadPicture(const QString& fileName)
{
    prepared_.reset();
    if (fileName.isEmpty()) {
        picture_ = QImage();
        return;
    }
    const QString path = ToDiskPath(fileName);
    QFile file;
    if (const int opened = filehandle::openToRead(file, path); opened != 0)
        throw EReportError(QString("Die Bilddatei %1 kann nicht gelesen werden: %2")
                               .arg(fileName, filehandle::openReason(opened, path)));
    QImageReader reader(&file);
    const QByteArray format = reader.format().toLower();
    if (!format.isEmpty() && format != "bmp")
        throw EReportError("only bitmap image is allowed.");
    QImage image = reader.read();
    if (image.isNull())
        throw EReportError(QString("Die Bilddatei %1 kann nicht gelesen werden.").arg(fileName));
    picture_ = image;
}

void TPRImage::FitPicture(TStretchMode mode, int pictureWidth, int pictureHeight, int& x, int& y, int& w, int& h)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || mode == smNone) {
        w = pictureWidth;
        h = pictureHeight;
        return;
    }
    double sx = double(w) / pictureWidth;
    double sy = double(h) / pictureHeight;
    if (mode == smStretchProportional)
        sx = sy = std::min(sx, sy);
    const int dw = int(RoundHalfAway(pictureWidth * sx));
    const int dh = int(RoundHalfAway(pictureHeight * sy));
    x += (w - dw) / 2;
    y += (h - dh) / 2;
    w = dw;
    h = dh;
}

void TPRImage::addToDocument(platform::PdfDocument& doc, const QString& name)
{
    if (prepared_)
        doc.AddPicture(name, prepared_);
    else
        doc.AddImage(name, picture_);
}

QString TPRImage::unsharedName(platform::PdfDocument& doc)
{
    const QString base = Name.isEmpty() ? ClassName() : Name;
    std::minstd_rand random(seed_);
    seed_ = random();
    int n = int(random() % 65534);
    for (int tries = 0; tries < 65535; ++tries) {
        const QString name = base + QString::number(n);
        if (!doc.HasImage(name))
            return name;
        n = n >= 65534 ? 0 : n + 1;
    }
    return base;
}

void TPRImage::Print(TPRCanvas& canvas, TRect rect)
{
    if (BeforePrint)
        BeforePrint(this);
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf || !hasPicture())
        return;
    platform::PdfDocument& doc = *pdf->Document();
    QString name = Name.isEmpty() ? ClassName() : Name;
    if (!SharedImage)
        name = unsharedName(doc);
    if (!doc.HasImage(name))
        addToDocument(doc, name);
    const int H = canvas.PageHeight();
    const int pw = pictureWidth();
    const int ph = pictureHeight();
    if (DotPitch > 0) {
        // An eighth of a dot in from either side: the numbers of the file
        // round a hair either way, and a renderer that takes the dots a
        // picture touches would take one more; each dot's centre stays in.
        pdf->DrawImage(name, std::round(rect.Left / DotPitch) * DotPitch + DotPitch / 8, H - rect.Top - Height(),
                       pw * DotPitch - DotPitch / 4, Height());
        return;
    }
    if (Stretch == smNone) {
        pdf->GSave();
        pdf->Rectangle(rect.Left, H - rect.Top - Height(), Width(), Height());
        pdf->Clip();
        pdf->DrawImage(name, rect.Left, H - rect.Top - ph, pw, ph);
        pdf->GRestore();
        return;
    }
    int x = rect.Left;
    int y = H - rect.Bottom;
    int w = Width();
    int h = Height();
    FitPicture(Stretch, pw, ph, x, y, w, h);
    pdf->DrawImage(name, x, y, w, h);
}

bool TPRJpegImage::SetJpeg(const QByteArray& data, QString* error)
{
    platform::PdfDocument probe;
    if (!probe.AddJpegImage("probe", data, error))
        return false;
    jpeg_ = data;
    width_px_ = probe.ImageWidth("probe");
    height_px_ = probe.ImageHeight("probe");
    return true;
}

void TPRJpegImage::addToDocument(platform::PdfDocument& doc, const QString& name)
{
    doc.AddJpegImage(name, jpeg_);
}

// ---------------------------------------------------------------------- grid

namespace {

// The heading row in its own type (TPRGrid::HeadingFontScale) while it is
// measured or printed; the column's type again afterwards.
class HeadingType {
public:
    HeadingType(const TPRGrid& grid, TPRText& text, int row) : text_(text)
    {
        if (row != 0 || grid.HeadingFontScale == 1)
            return;
        active_ = true;
        size_ = text.FontSize();
        leading_ = text.Leading();
        follows_ = text.LeadingFollowsFont();
        text.SetFontSize(size_ * grid.HeadingFontScale);
        if (!follows_)
            text.SetLeading(leading_ * grid.HeadingFontScale);
    }
    ~HeadingType()
    {
        if (!active_)
            return;
        text_.SetFontSize(size_);
        text_.SetLeading(follows_ ? 0 : leading_);
    }
    HeadingType(const HeadingType&) = delete;
    HeadingType& operator=(const HeadingType&) = delete;

private:
    TPRText& text_;
    bool active_ = false;
    bool follows_ = true;
    double size_ = 0, leading_ = 0;
};

} // namespace

TPRGrid::TPRGrid(TPRComponent* parent) : TPRLayoutPanel(parent)
{
    BandType = btDetail;
    width_ = 300;
    height_ = 30;
}

namespace {

// Column n (from 1) of the columns in their order, or none.
TPRItem* columnAt(const std::vector<TPRItem*>& columns, int n)
{
    return n >= 1 && n <= int(columns.size()) ? columns[size_t(n - 1)] : nullptr;
}

} // namespace

std::vector<TPRItem*> TPRGrid::columns() const
{
    std::vector<TPRItem*> list;
    for (TPRComponent* child : children_)
        if (auto* item = dynamic_cast<TPRItem*>(child))
            list.push_back(item);
    // Laid out side by side, the columns mostly stand in order already; a
    // hidden column (no width) stands before the one that starts where it
    // does, as the layout placed it.
    const auto byLeft = [](TPRItem* a, TPRItem* b) {
        return std::pair(a->Left(), a->Width() > 0 ? 1 : 0) < std::pair(b->Left(), b->Width() > 0 ? 1 : 0);
    };
    if (!std::is_sorted(list.begin(), list.end(), byLeft))
        std::stable_sort(list.begin(), list.end(), byLeft);
    return list;
}

int TPRGrid::Cols() const
{
    return int(children_.size());
}

void TPRGrid::SetCols(int n)
{
    const int present = Cols();
    for (int k = present + 1; k <= n; ++k) {
        auto* text = new TPRText(this);
        text->SetAlign(alLeft);
        text->SetLeft(99999);
        text->SetText("COL" + QString::number(k));
        text->Name = Name + "COL" + QString::number(k);
        text->SetFontSize(12);
    }
    while (Cols() > std::max(0, n))
        delete children_.back();
    Realign();
}

TPRItem* TPRGrid::Column(int n) const
{
    if (n < 1 || n > Cols())
        return nullptr;
    return columnAt(columns(), n);
}

TPRText* TPRGrid::TextColumn(int n) const
{
    return dynamic_cast<TPRText*>(Column(n));
}

void TPRGrid::SetColWidth(TPRItem* column, int width)
{
    // A width below 0 (a user's column definition) hides the column as 0
    // does; it never moves the columns after it.
    if (column)
        column->SetWidth(std::max(0, width));
    Realign();
}

QString TPRGrid::Cells(int col, int row) const
{
    if (col < 1 || row < 1 || row > RowCount())
        return {};
    const QStringList& r = cells_[size_t(row - 1)];
    return col <= r.size() ? r[col - 1] : QString();
}

void TPRGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 1 || row < 1)
        return;
    if (RowCount() < row)
        cells_.resize(size_t(row));
    QStringList& r = cells_[size_t(row - 1)];
    while (r.size() < col)
        r.append(QString());
    r[col - 1] = text;
}

TColor TPRGrid::CellColors(int col, int row) const
{
    if (cellColors_.empty() || col < 1)
        return clNone;
    const std::vector<TColor>& list =
        row < 0 || row >= int(cellColors_.size()) ? cellColors_[0] : cellColors_[size_t(row)];
    return col <= int(list.size()) ? list[size_t(col - 1)] : clNone;
}

void TPRGrid::SetCellColors(int col, int row, TColor colour)
{
    if (row < 0 || col < 1)
        return;
    if (int(cellColors_.size()) <= row)
        cellColors_.resize(size_t(row + 1));
    std::vector<TColor>& list = cellColors_[size_t(row)];
    if (int(list.size()) < col)
        list.resize(size_t(col), clNone);
    list[size_t(col - 1)] = colour;
}

TColor TPRGrid::RowColors(int row) const
{
    if (row < 1 || row > int(rowColors_.size()))
        return clNone;
    const TColor c = rowColors_[size_t(row - 1)];
    return c == 0 ? clNone : c;
}

void TPRGrid::SetRowColors(int row, TColor colour)
{
    if (row < 1)
        return;
    if (int(rowColors_.size()) < row)
        rowColors_.resize(size_t(row), 0);
    rowColors_[size_t(row - 1)] = colour;
}

int TPRGrid::RowHeights(int row) const
{
    return row >= 0 && row < int(rowHeights_.size()) ? rowHeights_[size_t(row)] : 0;
}

void TPRGrid::SetRowHeights(int row, int height)
{
    if (row < 0)
        return;
    if (int(rowHeights_.size()) <= row)
        rowHeights_.resize(size_t(row + 1), 0);
    rowHeights_[size_t(row)] = height;
}

void TPRGrid::Clear()
{
    cells_.clear();
    cellColors_.clear();
    rowColors_.clear();
}

int TPRGrid::MeasureRows(TPRCanvas& canvas)
{
    if (SideBySideTexts) {
        Clear();
        const std::vector<TPRItem*> items = columns();
        for (int c = 1; c <= Cols(); ++c)
            if (auto* text = dynamic_cast<TPRText*>(columnAt(items, c)))
                SetCells(c, 1, text->ReplacePlaceholders(text->Text()));
    }
    if (FittedToPage)
        fitColumns(canvas);
    measured_.assign(size_t(RowCount() + 1), 0);
    measuredLines_.assign(size_t(RowCount() + 1), {});
    measuredCells_.assign(size_t(RowCount() + 1), {});
    measuredTotal_ = 0;
    for (int row = PrintHeading ? 0 : 1; row <= RowCount(); ++row) {
        measuredLines_[size_t(row)] = measureRow(canvas.PdfCanvas, row);
        int h = 0;
        for (int line : measuredLines_[size_t(row)])
            h += line;
        measured_[size_t(row)] = h;
        measuredTotal_ += h;
    }
    return measuredTotal_;
}

QString TPRGrid::cellText(const TPRText& text, int col, int row) const
{
    return row > 0 ? Cells(col, row) : text.Text();
}

std::vector<int> TPRGrid::measureRow(platform::PdfCanvas* canvas, int row)
{
    std::vector<std::vector<int>> lines = lines_;
    if (lines.empty()) {
        lines.emplace_back();
        for (int c = 1; c <= Cols(); ++c)
            lines.back().push_back(c);
    }
    std::vector<int> heights;
    const int fixed = RowHeights(row);
    // The columns in their order, looked up once for the row.
    const std::vector<TPRItem*> items = columns();
    std::vector<MeasuredCell>& cells = measuredCells_[size_t(row)];
    cells.assign(size_t(Cols() + 1), MeasuredCell());
    for (const std::vector<int>& line : lines) {
        if (fixed > 0) {
            heights.push_back(fixed);
            continue;
        }
        if (!canvas) {
            heights.push_back(Height());
            continue;
        }
        // A stretching table takes the height its texts need; any other
        // row keeps its designed height and grows only for lines its texts
        // would otherwise lose. The lines counted here are the lines the
        // row prints.
        int h = AutoStretch ? 0 : Height();
        for (int c : line) {
            // A column of no width is hidden: its text neither prints nor
            // takes room.
            TPRText* text = dynamic_cast<TPRText*>(columnAt(items, c));
            if (!text || !text->Printable || text->Width() <= 0)
                continue;
            MeasuredCell& cell = cells[size_t(c)];
            cell.text = cellText(*text, c, row);
            {
                HeadingType heading(*this, *text, row);
                cell.lines = text->LinesOf(*canvas, cell.text);
                cell.valid = true;
                const int n = int(cell.lines.size());
                h = std::max(h, AutoStretch ? text->HeightOfLines(n) : text->HeightHolding(n, Height()));
            }
        }
        heights.push_back(h);
    }
    return heights;
}


void TPRGrid::UndoFit()
{
    for (const FitChange& change : FitChanges) {
        TPRItem* item = Column(change.column);
        if (!item)
            continue;
        if (change.fittedWidth >= 0 && item->Width() == change.fittedWidth)
            item->SetWidth(change.designedWidth);
        auto* text = dynamic_cast<TPRText*>(item);
        if (text && change.fittedFontSize >= 0 && text->FontSize() == change.fittedFontSize) {
            text->SetFontSize(change.designedFontSize);
            text->SetLeading(change.leadingFollowsFont ? 0 : change.designedLeading);
        }
    }
    FitChanges.clear();
    lines_.clear();
    places_.clear();
    Realign();
}

void TPRGrid::fitColumns(TPRCanvas& canvas)
{
    lines_.clear();
    places_.clear();
    TPRPage* page = Page();
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!page || !pdf)
        return;
    // A table that prints nothing needs no widths, and a table whose items
    // the design placed itself rather than side by side keeps their places.
    if (RowCount() == 0 && !PrintHeading)
        return;
    for (TPRItem* item : columns())
        if (item->Printable && item->Align() != alLeft)
            return;
    int left = 0;
    for (const TPRComponent* c = this; c && c != page; c = c->Parent())
        left += c->Left();
    int available = page->ClientRect().Right - left;
    if (available <= 0)
        return;

    struct Col {
        int column;
        TPRItem* item;
        TPRText* text;
        size_t fit;   // its entry among the fit changes
        int design;
        int pad;
        double words;     // the widest word, heading and cells (designed type)
        double numbers;   // the widest number among the cells
        double digits;    // two digits: what a column that holds nothing keeps
        bool empty;       // no cell holds anything
        bool bare;        // nor does its printed heading
    };
    std::vector<Col> cols;
    for (int c = 1; c <= Cols(); ++c) {
        TPRItem* item = Column(c);
        if (!item || !item->Printable)
            continue;
        auto* text = dynamic_cast<TPRText*>(item);
        auto it = std::find_if(FitChanges.begin(), FitChanges.end(), [c](const FitChange& f) { return f.column == c; });
        if (it == FitChanges.end()) {
            FitChanges.push_back({c, item->Width(), -1, text ? text->FontSize() : 0, -1,
                                  text ? text->Leading() : 0, text && text->LeadingFollowsFont()});
            it = FitChanges.end() - 1;
        }
        const size_t fitIndex = size_t(it - FitChanges.begin());
        FitChange& fit = *it;
        // A width or type the document set since the last fit is its design.
        if (fit.fittedWidth < 0 || item->Width() != fit.fittedWidth)
            fit.designedWidth = item->Width();
        if (text && (fit.fittedFontSize < 0 || text->FontSize() != fit.fittedFontSize)) {
            fit.designedFontSize = text->FontSize();
            fit.designedLeading = text->Leading();
            fit.leadingFollowsFont = text->LeadingFollowsFont();
        }
        item->SetWidth(fit.designedWidth);
        fit.fittedWidth = fit.designedWidth;
        if (text) {
            text->SetFontSize(fit.designedFontSize);
            text->SetLeading(fit.leadingFollowsFont ? 0 : fit.designedLeading);
            fit.fittedFontSize = text->FontSize();
        }
        if (fit.designedWidth <= 0)
            continue;   // a hidden column stays hidden
        Col col{c, item, text, fitIndex, fit.designedWidth, 0, 0, 0, 0, true, true};
        if (text) {
            text->SelectTextState(*pdf);
            col.pad = text->HorizontalPadding();
            col.digits = pdf->TextWidth(QStringLiteral("00"));
            // The heading counts only where it prints, in its own type.
            if (PrintHeading) {
                for (const QString& word : wordsOf(text->Text())) {
                    col.words = std::max(col.words, pdf->TextWidth(word) * HeadingFontScale);
                    col.bare = false;
                }
            }
            for (int r = 1; r <= RowCount(); ++r) {
                for (const QString& word : wordsOf(Cells(c, r))) {
                    const double w = pdf->TextWidth(word);
                    col.words = std::max(col.words, w);
                    if (isNumberWord(word))
                        col.numbers = std::max(col.numbers, w);
                    col.empty = col.bare = false;
                }
            }
        } else {
            col.empty = col.bare = false;
        }
        cols.push_back(col);
    }
    if (cols.empty())
        return;
    // Texts side by side: a right-aligned last text stays at the table's
    // right edge (on a wider page too).
    if (SideBySideTexts && cols.back().text && cols.back().text->Alignment == taRightJustify) {
        int before = 0;
        for (size_t i = 0; i + 1 < cols.size(); ++i)
            before += cols[i].design;
        cols.back().design = std::max(cols.back().design, Width() - before);
    }
    // A table inside a band shares it with the band's other items: it keeps
    // to the room its design gives it.
    if (Parent() != page) {
        int designed = 0;
        for (const Col& c : cols)
            designed += c.design;
        available = std::min(available, std::max(Width(), designed));
    }

    // Widths at a share of the designed type: a text column's words shrink
    // with the type, its borders do not; other items keep their width.
    const auto words = [](const Col& c, double scale) {
        return c.text ? int(std::ceil(c.pad + c.words * scale)) : c.design;
    };
    std::vector<int> widths(cols.size());
    // Every column as wide as its widest word, as designed where the page
    // has room; the room above the words goes first where columns hold
    // nothing, then from all in proportion. False when the words alone do
    // not fit.
    const auto spread = [&](double scale) {
        int sum = 0, need = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            widths[i] = std::max(cols[i].design, words(cols[i], scale));
            sum += widths[i];
            need += words(cols[i], scale);
        }
        if (sum <= available)
            return true;
        if (need > available)
            return false;
        int excess = sum - available;
        // Columns with nothing to print give first, then those with a
        // heading alone.
        for (const bool headingToo : {false, true}) {
            for (size_t i = 0; i < cols.size() && excess > 0; ++i) {
                if (!(headingToo ? cols[i].empty && !cols[i].bare : cols[i].bare))
                    continue;
                const int take = std::min(excess, widths[i] - words(cols[i], scale));
                widths[i] -= take;
                excess -= take;
            }
        }
        int surplus = 0;
        for (size_t i = 0; i < cols.size(); ++i)
            surplus += widths[i] - words(cols[i], scale);
        if (excess > 0 && surplus > 0) {
            const double keep = 1.0 - double(excess) / surplus;
            for (size_t i = 0; i < cols.size(); ++i) {
                const int need = words(cols[i], scale);
                widths[i] = need + int(std::floor((widths[i] - need) * keep));
            }
        }
        return true;
    };

    double scale = 1;
    if (!spread(1)) {
        // A smaller type, in steps of five per cent, before any word breaks.
        double pads = 0, wordWidths = 0, fixedWidths = 0;
        for (const Col& c : cols) {
            if (c.text) {
                pads += c.pad + 1;
                wordWidths += c.words;
            } else {
                fixedWidths += c.design;
            }
        }
        double fitting = wordWidths > 0 ? (available - fixedWidths - pads) / wordWidths : 0;
        fitting = std::floor(fitting * 20 + 1e-9) / 20;
        if (fitting >= SmallestType && spread(fitting)) {
            scale = fitting;
        } else if (MayFoldRows) {
            // Rows of several lines: the columns in their order, as many on
            // a line as their words let the page hold, each line spread over
            // the page's width; in the designed type unless a word alone
            // needs a smaller one to fit the page's width.
            scale = 1;
            const auto fitsAlone = [&](double s) {
                for (const Col& c : cols)
                    if (words(c, s) > available)
                        return false;
                return true;
            };
            while (scale > SmallestType + 1e-9 && !fitsAlone(scale))
                scale = std::max(SmallestType, scale - 0.05);
            std::vector<int> line;
            int sum = 0;
            places_.assign(size_t(Cols() + 1), Place());
            const auto closeLine = [&] {
                if (line.empty())
                    return;
                int x = 0;
                const int room = available - sum;
                for (int i : line) {
                    const int w = std::min(words(cols[size_t(i)], scale), available);
                    const int width = w + (sum > 0 ? int(std::floor(double(room) * w / sum)) : 0);
                    places_[size_t(cols[size_t(i)].column)] = {x, width};
                    widths[size_t(i)] = width;
                    x += width;
                }
                std::vector<int> columns;
                for (int i : line)
                    columns.push_back(cols[size_t(i)].column);
                lines_.push_back(columns);
                line.clear();
                sum = 0;
            };
            for (size_t i = 0; i < cols.size(); ++i) {
                const int w = std::min(words(cols[i], scale), available);
                if (!line.empty() && sum + w > available)
                    closeLine();
                line.push_back(int(i));
                sum += w;
            }
            closeLine();
        } else {
            // The smallest type, and still not every word has room on one
            // line: numbers keep theirs whole (the type gets smaller still
            // where they need it), then every column gets its widest word,
            // its heading's too, but those whose widest words are the widest
            // of all, which share what is left and alone break.
            scale = SmallestType;
            std::vector<int> low(cols.size());
            const auto lows = [&](double s) {
                int sum = 0;
                for (size_t i = 0; i < cols.size(); ++i) {
                    const Col& c = cols[i];
                    low[i] = c.text ? int(std::ceil(c.pad + std::max(c.numbers, c.digits) * s)) : c.design;
                    low[i] = std::min(low[i], words(c, s));
                    sum += low[i];
                }
                return sum;
            };
            while (lows(scale) > available && scale > 0.3 + 1e-9)
                scale -= 0.05;
            const int lowSum = lows(scale);
            if (lowSum > available) {
                for (size_t i = 0; i < cols.size(); ++i)
                    widths[i] = std::max(1, int(double(low[i]) * available / lowSum));
            } else {
                int room = available - lowSum;
                for (size_t i = 0; i < cols.size(); ++i)
                    widths[i] = low[i];
                // Water filling: the smallest wishes are met whole, the
                // widest share what is left equally.
                std::vector<size_t> order;
                for (size_t i = 0; i < cols.size(); ++i)
                    if (words(cols[i], scale) > low[i])
                        order.push_back(i);
                std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                    return words(cols[a], scale) - low[a] < words(cols[b], scale) - low[b];
                });
                size_t k = 0;
                for (; k < order.size(); ++k) {
                    const size_t i = order[k];
                    const int wish = words(cols[i], scale) - low[i];
                    const int share = room / int(order.size() - k);
                    if (wish > share)
                        break;
                    widths[i] += wish;
                    room -= wish;
                }
                for (size_t rest = k; rest < order.size(); ++rest) {
                    const int share = room / int(order.size() - rest);
                    widths[order[rest]] += share;
                    room -= share;
                }
            }
        }
    }

    for (size_t i = 0; i < cols.size(); ++i) {
        Col& c = cols[i];
        FitChange& fit = FitChanges[c.fit];
        c.item->SetWidth(std::max(1, widths[i]));
        fit.fittedWidth = c.item->Width();
        if (c.text && scale < 1) {
            c.text->SetFontSize(fit.designedFontSize * scale);
            if (!fit.leadingFollowsFont)
                c.text->SetLeading(fit.designedLeading * scale);
            fit.fittedFontSize = c.text->FontSize();
        }
    }
    Realign();
}

void TPRGrid::LoadCellPicture(TPRImage* image, const QString& fileName)
{
    if (image)
        image->LoadPicture(fileName);
}

void TPRGrid::Print(TPRCanvas& canvas, TRect rect)
{
    if (!IsPrintable())
        return;
    // A table without rows prints its heading (when it has one) and nothing
    // else: the designed column texts are no content of the document.
    if (RowCount() == 0 && !PrintHeading)
        return;
    TPRPage* page = Page();
    if (!page)
        return;
    if (int(measured_.size()) != RowCount() + 1)
        MeasureRows(canvas);
    pageTop_ = -1;
    if (PrintHeading)
        PrintRow(canvas, rect, 0);
    for (int row = 1; row <= RowCount(); ++row)
        PrintRow(canvas, rect, row);
    page->PrintPosition += 1;
    TRect frame = rect;
    frame.Bottom = page->PrintPosition;
    PrintFrame(canvas, Frame, frame, clNone);
}

void TPRGrid::PrintRow(TPRCanvas& canvas, TRect& rect, int row)
{
    TPRPage* page = Page();
    std::vector<int> heights;
    if (row < int(measuredLines_.size()))
        heights = measuredLines_[size_t(row)];
    if (heights.empty())
        heights.assign(size_t(RowLines()), Height());
    int h = 0;
    for (int line : heights)
        h += line;
    // A row taller than a whole fresh page is printed there all the same;
    // the lines of a folded row stay together.
    const bool freshPage = page->PrintPosition == pageTop_;
    if (page->PrintPosition + h > page->PrintBottom && !freshPage && page->Report) {
        TRect frame = rect;
        frame.Bottom = page->PrintPosition;
        PrintFrame(canvas, Frame, frame, clNone);
        PrintBandsOfType(*page, *page->Report, btPageFooter);
        StartNewPage(*page->Report, *page);
        rect.Top = page->PrintPosition;
        pageTop_ = page->PrintPosition;
        if (PrintHeading && row != 0)
            PrintRow(canvas, rect, 0);
        pageTop_ = page->PrintPosition;
    }
    PrintingRow = row;
    if (BeforePrint) {
        const int pages = page->Report ? page->Report->PageCount : 0;
        BeforePrint(this, canvas, rect);
        // A page the handler began (a group that starts a page of its own)
        // shows the heading above the row, as every page of the table does.
        if (page->Report && page->Report->PageCount != pages) {
            rect.Top = page->PrintPosition;
            pageTop_ = page->PrintPosition;
            if (PrintHeading && row != 0) {
                PrintRow(canvas, rect, 0);
                pageTop_ = page->PrintPosition;
                PrintingRow = row;
            }
        }
    }
    printLines(canvas, rect, row, heights);
    if (AfterPrint)
        AfterPrint(this, canvas, rect);
}

void TPRGrid::printLines(TPRCanvas& canvas, const TRect& rect, int row, const std::vector<int>& heights)
{
    TPRPage* page = Page();
    const bool folded = !lines_.empty();
    const size_t count = folded ? lines_.size() : 1;
    // The columns in their order, looked up once for the row (printing a
    // cell moves no column).
    const std::vector<TPRItem*> items = this->columns();
    for (size_t i = 0; i < count; ++i) {
        const int h = i < heights.size() ? heights[i] : Height();
        int lowest = page->PrintPosition + h;
        bool anyText = false;
        const int columns = folded ? int(lines_[i].size()) : Cols();
        for (int k = 0; k < columns; ++k) {
            const int c = folded ? lines_[i][size_t(k)] : k + 1;
            TPRItem* item = columnAt(items, c);
            if (!item)
                continue;
            const int left = folded ? places_[size_t(c)].left : item->Left();
            const int width = folded ? places_[size_t(c)].width : item->Width();
            if (width <= 0)
                continue;
            const TRect cell{rect.Left + left, page->PrintPosition, rect.Left + left + width + 1,
                             page->PrintPosition + h};
            if (OnPrintCell)
                OnPrintCell(this, c, row, cell, canvas);
            if (auto* text = dynamic_cast<TPRText*>(item)) {
                text->StretchHeight = h;
                HeadingType heading(*this, *text, row);
                if (row == 0) {
                    text->Color = HeadingColor;
                } else {
                    TColor colour = CellColors(c, row);
                    if (colour == clNone)
                        colour = RowColors(row);
                    // The lines of one folded row read together: every
                    // second row is shaded.
                    if (colour == clNone && folded && row % 2 == 0)
                        colour = TColor(0xF0F0F0);
                    if (colour == clNone)
                        colour = Color;
                    text->Color = colour;
                }
                // The lines the row was measured with, unless the cell
                // changed since.
                const QString content = cellText(*text, c, row);
                const MeasuredCell* measured =
                    row < int(measuredCells_.size()) && c < int(measuredCells_[size_t(row)].size())
                        ? &measuredCells_[size_t(row)][size_t(c)]
                        : nullptr;
                if (measured && measured->valid && measured->text == content)
                    text->PrintLines(canvas, cell, measured->lines);
                else
                    text->PrintText(canvas, cell, content);
                lowest = anyText ? std::max(lowest, cell.Bottom) : cell.Bottom;
                anyText = true;
            } else if (item->Printable) {
                if (auto* image = dynamic_cast<TPRImage*>(item))
                    LoadCellPicture(image, Cells(c, row));
                item->Print(canvas, cell);
            }
        }
        page->PrintPosition = lowest - 1;
    }
}
