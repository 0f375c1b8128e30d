// The items the bands print: labels, texts, pictures and the table band.

#include "reports/ReportEngine.h"

#include "platform/Clock.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/PdfText.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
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
        name = name.toUpper();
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
}

void TPRText::selectText(platform::PdfCanvas& canvas) const
{
    canvas.SetFont(PdfFontName(), fontSize2_);
    canvas.SetLeading(Leading());
    canvas.SetWordSpace(wordSpace_);
    canvas.SetCharSpace(CharSpace);
}

void TPRText::PrepareText(platform::PdfCanvas& canvas, const QString& text)
{
    selectText(canvas);
    PreparedText = ReplacePlaceholders(text);
    if (WordWrap)
        PreparedText = WrapText(canvas, PreparedText);
    StretchHeight = AutoStretch() ? GetStretchHeight(PreparedText) : Height();
}

QString TPRText::WrapText(platform::PdfCanvas& canvas, const QString& text) const
{
    const TRect inner =
        InsetByFrame({0, 0, Width(), Height()}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    const double L = inner.Left;
    const double R = inner.Right;
    const double blank = canvas.TextWidth(" ");
    int pos = 0;
    QString line = platform::NextPdfWord(text, pos);
    double x = L + canvas.TextWidth(line) + (line.endsWith(' ') ? wordSpace_ : 0);
    QString result;
    while (pos < text.size()) {
        const QString word = platform::NextPdfWord(text, pos);
        const double d = canvas.TextWidth(word);
        bool forced = false;
        if (line.endsWith("\r\n")) {
            line.chop(2);
            forced = true;
        }
        const double e = x + d - (word.endsWith(' ') ? blank : 0);
        if (e > R || forced) {
            while (line.endsWith(' '))
                line.chop(1);
            result += line + "\r\n";
            line.clear();
            x = L;
        }
        x += d + (word.endsWith(' ') ? wordSpace_ : 0);
        line += word;
    }
    return result + line;
}

int TPRText::GetStretchHeight(const QString& text) const
{
    if (!AutoStretch())
        return Height();
    const int n = text.isEmpty() ? 0 : int(text.count('\n')) + 1;
    if (n == 0)
        return 0;
    int h = int(RoundHalfAway(Leading() * n)) + 5 + BoderWidthTop + BoderWidthBottom;
    if (Frame.FrameDrawTop)
        h += Frame.FrameWidth;
    if (Frame.FrameDrawBottom)
        h += Frame.FrameWidth;
    return h;
}

bool TPRText::IsPrintable() const
{
    if (!PrintIfEmpty && Text().isEmpty())
        return false;
    return TPRItem::IsPrintable();
}

void TPRText::Print(TPRCanvas& canvas, TRect rect)
{
    PrintText(canvas, rect, PreparedText);
}

void TPRText::PrintText(TPRCanvas& canvas, TRect rect, const QString& text)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf || !Printable || (!PrintIfEmpty && text.isEmpty()))
        return;
    selectText(*pdf);
    if (AutoStretch())
        rect.Bottom = rect.Top + StretchHeight;
    PrintFrame(canvas, Frame, rect, Color);
    const TRect inner = InsetByFrame(rect, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    pdf->SetRGBFillColor(fontColour(fontColor_));
    const TPRPage* page = Page();
    const int pageHeight = page ? page->Height() : canvas.PageHeight();
    platform::PdfTextBlock(*pdf, pdfRect(inner, pageHeight), rightToLeft(text), pdfAlignment(Alignment), WordWrap);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QString("Die Bilddatei %1 kann nicht gelesen werden.").arg(fileName));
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

TPRGrid::TPRGrid(TPRComponent* parent) : TPRLayoutPanel(parent)
{
    BandType = btDetail;
    width_ = 300;
    height_ = 30;
}

std::vector<TPRItem*> TPRGrid::columns() const
{
    std::vector<TPRItem*> list;
    for (TPRComponent* child : children_)
        if (auto* item = dynamic_cast<TPRItem*>(child))
            list.push_back(item);
    std::stable_sort(list.begin(), list.end(), [](TPRItem* a, TPRItem* b) { return a->Left() < b->Left(); });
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
    const std::vector<TPRItem*> list = columns();
    return n <= int(list.size()) ? list[size_t(n - 1)] : nullptr;
}

TPRText* TPRGrid::TextColumn(int n) const
{
    return dynamic_cast<TPRText*>(Column(n));
}

void TPRGrid::SetColWidth(TPRItem* column, int width)
{
    if (column)
        column->SetWidth(width);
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
    measured_.assign(size_t(RowCount() + 1), 0);
    measuredTotal_ = 0;
    for (int row = PrintHeading ? 0 : 1; row <= RowCount(); ++row) {
        int h = RowHeights(row);
        if (h <= 0) {
            if (AutoStretch && canvas.PdfCanvas) {
                h = 0;
                for (int c = 1; c <= Cols(); ++c)
                    if (TPRText* text = TextColumn(c)) {
                        text->PrepareText(*canvas.PdfCanvas, row == 0 ? text->Text() : Cells(c, row));
                        h = std::max(h, text->StretchHeight);
                    }
            } else {
                h = Height();
            }
        }
        measured_[size_t(row)] = h;
        measuredTotal_ += h;
    }
    return measuredTotal_;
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
    if (RowCount() == 0 && !PrintHeading) {
        if (PrintsColumnsWhenEmpty)
            TPRPanel::Print(canvas, rect);
        return;
    }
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
    const int h = row < int(measured_.size()) ? measured_[size_t(row)] : Height();
    // A row taller than a whole fresh page is printed there all the same.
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
    if (BeforePrint)
        BeforePrint(this, canvas, rect);
    int lowest = page->PrintPosition + h;
    bool anyText = false;
    for (int c = 1; c <= Cols(); ++c) {
        TPRItem* item = Column(c);
        if (!item)
            continue;
        const TRect cell{rect.Left + item->Left(), page->PrintPosition, rect.Left + item->Left() + item->Width() + 1,
                         page->PrintPosition + h};
        if (OnPrintCell)
            OnPrintCell(this, c, row, cell, canvas);
        if (auto* text = dynamic_cast<TPRText*>(item)) {
            text->StretchHeight = h;
            if (row == 0) {
                text->Color = HeadingColor;
                text->PrintText(canvas, cell, text->Text());
            } else {
                TColor colour = CellColors(c, row);
                if (colour == clNone)
                    colour = RowColors(row);
                if (colour == clNone)
                    colour = Color;
                text->Color = colour;
                text->PrintText(canvas, cell, Cells(c, row));
            }
            lowest = anyText ? std::max(lowest, cell.Bottom) : cell.Bottom;
            anyText = true;
        } else if (item->Printable) {
            if (auto* image = dynamic_cast<TPRImage*>(item))
                LoadCellPicture(image, Cells(c, row));
            item->Print(canvas, cell);
        }
    }
    page->PrintPosition = lowest - 1;
    if (AfterPrint)
        AfterPrint(this, canvas, rect);
}
