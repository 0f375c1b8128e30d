#pragma once
// The report engine: every printed document is laid out here and written as
// one PDF file.
//
// Developer's guide
// -----------------
// A document is a page component (TPRPage) holding bands (TPRLayoutPanel,
// TPRGrid) that hold items (TPRLabel, TPRText, TPRImage). All are plain
// objects in a parent tree: a child is created with its parent, which owns it.
// Positions and sizes are layout units of half a point (A4 is 1192 x 1684);
// font sizes are points.
//
//     TPReport report;                                    // one per document kind, kept
//     report.FileName = folder + "/Liste.pdf";
//     report.Title = "Liste";
//     TPRPage page;                                       // margins 32, A4 portrait
//     auto* title = new TPRLayoutPanel(&page);            // a band on the page
//     title->BandType = btTitle; title->SetAlign(alTop); title->SetHeight(60);
//     auto* caption = new TPRLabel(title);                // an item on the band
//     caption->SetBounds(0, 0, 600, 40); caption->SetFontSize(14);
//     caption->Caption = "Liste vom «DATUM»";
//     auto* footer = new TPRLayoutPanel(&page);
//     footer->BandType = btPageFooter; footer->SetAlign(alBottom); footer->SetHeight(40);
//     auto* number = new TPRText(footer);
//     number->SetBounds(0, 0, 300, 30); number->SetText("Seite «SEITE»");
//     auto* grid = new TPRGrid(&page);                    // the detail table
//     grid->SetAlign(alTop); grid->SetCols(2); grid->PrintHeading = true;
//     grid->TextColumn(1)->SetText("Teil");  grid->SetColWidth(grid->Column(1), 400);
//     for (int row = 1; row <= n; ++row) grid->SetCells(1, row, names[row - 1]);
//     page.OnReplaceVars = [&](TPRItem*, QString& name) { if (name == "KUNDE") name = customer; };
//     bool written = PrintPages(report, {&page});         // lays out, pages, saves
//
// Bands print by BandType: btTitle on the first page, btPageHeader on every
// page, btDetail once per OnNeedData call that leaves MoreData true (or once
// without a handler), btSummary after the last detail, btPageFooter at every
// page break and at the end. Top-aligned bands stack from the top margin and
// break the page when they do not fit (prAllowPageBreak lets the band's items
// break it themselves); bottom-aligned footers stay where they were designed
// and keep the details above them. A grid band prints all its rows, breaking
// pages between rows and repeating its heading.
//
// A builder that places bands itself calls BeginPageDocument(report, page),
// then PrintBand / EnsurePageSpace / NewPageBreak, and EndPageDocument, which
// saves. Pictures are QImage (plans from the plan drawing); background JPEG
// files are embedded unchanged. Texts may hold «DATUM», «UHRZEIT», «SEITE»
// and any «NAME» the page's OnReplaceVars answers; «?NAME» with an empty value
// removes its line.
//
// EndDoc (and so PrintPages, EndPageDocument) saves to FileName: a bare name
// goes to the temp folder; the result is false when the file was not
// written. Then ShowReportFile shows it, OutputReportFile shows it ("Monitor")
// or prints it on a printer. A band that failed while printing is left out;
// the document is still saved and one notice after saving names page and
// band (a batch line in a batch run).

#include "platform/FileHandle.h"
#include "platform/PdfWriter.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// ------------------------------------------------------------ basic types

// A colour as $00BBGGRR; negative values are system colours.
using TColor = int;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clWindow = int(0xFF000005);
constexpr TColor clWindowText = int(0xFF000008);
constexpr TColor clBtnFace = int(0xFF00000F);
// The RGB value of a colour, system colours resolved.
TColor ColorToRGB(TColor colour);
// The colour for drawing with Qt (system colours resolved).
QColor TColorToQColor(TColor colour);

// A rectangle whose Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TPRBandType { btUndefined, btTitle, btPageHeader, btDetail, btPageFooter, btSummary };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPageSize { psUserDefined, psA4Portrait, psA4Landscape };
enum TPRFontName { fnFixedWidth, fnArial, fnTimesRoman, fnScript };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TStretchMode { smNone, smStretch, smStretchProportional };
// Page settings, combined as flags.
enum TPageSetting {
    prPrintOnFirstPage = 1,
    prPrintOnLastPage = 2,
    prPrintOnContinuationPages = 4,
    prAllowPageBreak = 8
};
constexpr int AllPagesSettings = prPrintOnFirstPage | prPrintOnLastPage | prPrintOnContinuationPages;

// Failures of the engine, carrying the texts the program shows.
class EReportError : public std::runtime_error {
public:
    explicit EReportError(const QString& message) : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};
class EPdfInvalidOperation : public EReportError {
    using EReportError::EReportError;
};
class EInvalidOperation : public EReportError {
    using EReportError::EReportError;
};
class EPdfInvalidValue : public EReportError {
    using EReportError::EReportError;
};

class TPReport;
class TPRCanvas;
class TPRPage;
class TPRPanel;
class TPRLayoutPanel;
class TPRGrid;
class TPRItem;
class TPRText;

// Frame of a page, band or item.
struct TPRFrame {
    TColor FrameColor = clBlack;
    bool FrameDrawTop = false;
    bool FrameDrawLeft = false;
    bool FrameDrawRight = false;
    bool FrameDrawBottom = false;
    TPenStyle FrameStyle = psSolid;
    int FrameWidth = 1;
};

// ------------------------------------------------------- the parent tree

class TPRComponent {
public:
    explicit TPRComponent(TPRComponent* parent = nullptr);
    virtual ~TPRComponent();
    TPRComponent(const TPRComponent&) = delete;
    TPRComponent& operator=(const TPRComponent&) = delete;
    virtual QString ClassName() const = 0;

    QString Name;
    // Free text of the component; the document frame keeps a text's unscaled
    // size here so that scaling a document twice never shrinks it twice.
    QString Hint;

    TPRComponent* Parent() const { return parent_; }
    // Moves the component under another parent (which then owns it); nullptr
    // leaves it to the caller. Wrong parents raise EReportError.
    virtual void SetParent(TPRComponent* parent);
    const std::vector<TPRComponent*>& Children() const { return children_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // Lays the aligned children out in the client area.
    void Realign();

    // Ties an unaligned item to its parent's right edge, as designed for a
    // parent designedParentWidth wide: whenever the parent's width changes
    // (a band on a landscape page is wider) the item keeps its distance to
    // the right edge, stretching (stretch) or moving.
    void AnchorRight(int designedParentWidth, bool stretch);
    bool AnchoredRight() const { return anchorGap_ >= 0; }
    virtual TRect ClientRect() const { return {0, 0, width_, height_}; }

protected:
    // While false, bounds change without realigning (used by Realign).
    void setBoundsQuiet(int left, int top, int width, int height);

    TPRComponent* parent_ = nullptr;
    std::vector<TPRComponent*> children_;
    int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
    TAlign align_ = alNone;
    bool realigning_ = false;
    int anchorGap_ = -1;   // distance to the parent's right edge; -1 not anchored
    bool anchorStretch_ = false;
    // Places the right-anchored children after a change of width.
    void followRightEdge();
};

// ------------------------------------------------------------------ canvas

// The canvas handed to events: the PDF canvas of the current page.
class TPRCanvas {
public:
    platform::PdfCanvas* PdfCanvas = nullptr;
    int PageHeight() const;
    void SetFont(const QString& name, double size);
    // Baseline 0.85 x font size below y (layout units, y downwards).
    void TextOut(int x, int y, const QString& text);
    // The same at a place between whole layout units.
    void TextOutAt(double x, double y, const QString& text);
    // One line of text into a rectangle (layout units, y downwards), clipped.
    void TextRect(const TRect& rect, const QString& text);
};

// ------------------------------------------------------------------ report

// A finished document on its way to its file. Its place has been checked on
// the main thread (no folder there; a viewer holding the file closed, waited
// for or given up); Write makes the file through the atomic writer (a file not
// written completely never replaces the old one) on any thread, once, and
// frees the document; Tell tells on the main thread what went wrong, the way
// every document tells it: "Der Report kann nicht erstellt werden." with the
// reason and the file (an order error in a batch run), and the file among the
// unsaved ones.
class ReportFileWrite {
public:
    ReportFileWrite();
    ReportFileWrite(ReportFileWrite&&) noexcept;
    ReportFileWrite& operator=(ReportFileWrite&&) noexcept;
    ~ReportFileWrite();

    // The file as the report names it.
    const QString& FileName() const { return fileName_; }
    // False when the file was not written (or its place was refused).
    bool Write();
    bool Written() const { return written_; }
    // Names what was not written; a written file goes into the saved documents.
    void Tell() const;

private:
    friend class TPReport;
    std::unique_ptr<platform::PdfDocument> document_;
    QString fileName_, path_, reason_;
    std::function<void()> refused_; // the place's failure, told by Tell
    bool written_ = false;
};

class TPReport {
public:
    TPReport();
    ~TPReport();

    // Output path; the constructor sets the temp folder + "default.pdf".
    QString FileName;
    QString Author() const { return author_; }
    void SetAuthor(const QString& v);
    QString Creator() const { return creator_; }
    void SetCreator(const QString& v);
    QString Title() const { return title_; }
    void SetTitle(const QString& v);
    QString Subject() const { return subject_; }
    void SetSubject(const QString& v);
    QString Keywords() const { return keywords_; }
    void SetKeywords(const QString& v);
    QDateTime CreationDate() const { return creationDate_; }
    void SetCreationDate(const QDateTime& v);
    QDateTime ModDate() const { return modDate_; }
    void SetModDate(const QDateTime& v);
    platform::PdfPageLayout PageLayout() const { return pageLayout_; }
    void SetPageLayout(platform::PdfPageLayout v);
    platform::PdfPageMode PageMode() const { return pageMode_; }
    void SetPageMode(platform::PdfPageMode v);
    platform::PdfPageMode NonFullScreenPageMode() const { return nonFullScreenPageMode_; }
    void SetNonFullScreenPageMode(platform::PdfPageMode v);
    bool UseOutlines() const { return useOutlines_; }
    void SetUseOutlines(bool v);
    int ViewerPreference() const { return viewerPreference_; }
    void SetViewerPreference(int v);
    // Flate for the page contents.
    bool CompressionFlate = true;
    // Percent; > 0 opens the document at the top of its first page at this zoom.
    int ViewerDefaultZoom = 0;
    int Copies = 1;
    int PrinterIndex = -1;
    // Printed after every page (an empty back page for two-sided copies).
    TPRPage* DuplexPrintPage = nullptr;
    std::function<void(TPReport*)> BeforePrint;
    std::function<void(TPReport*)> AfterPrint;

    TPRCanvas& Canvas() { return canvas_; }
    int PageCount = 0;
    // The open document; none outside BeginDoc .. EndDoc.
    platform::PdfDocument* Document() const { return doc_.get(); }

    void BeginDoc();
    // Saves (checks the place, writes, tells a failure), frees the document
    // and fires AfterPrint; true when the file was written. Raises
    // EInvalidOperation without a document.
    bool EndDoc();
    // EndDoc without the writing: the place is checked here, and the
    // document is handed back to be written (on any thread) and told (on
    // this one) by the caller.
    ReportFileWrite EndDocForWriting();
    void AbortDoc();

    // The open action: the document opens at the top of page index.
    void SetOpenAction(int pageIndex, double top, double zoom);
    bool HasOpenAction() const;
    // With UseOutlines: an entry of the outline pointing at the top of the
    // current page.
    void AddOutline(const QString& title);

    // With RecordLayout every page records what is drawn on it; EndDoc keeps
    // the records of the last document here, one list per page.
    bool RecordLayout = false;
    QList<QList<platform::PdfCanvasRecord>> RecordedPages;

    // Bands dropped for a failure since BeginDoc ("Seite n, Band name: reason").
    QStringList DroppedBands;

private:
    void checkClosed(const char* what) const;
    ReportFileWrite finishDoc(bool write);
    ReportFileWrite takeFile();
    QString author_, creator_, title_, subject_, keywords_;
    QDateTime creationDate_, modDate_;
    platform::PdfPageLayout pageLayout_ = platform::PdfPageLayout::SinglePage;
    platform::PdfPageMode pageMode_ = platform::PdfPageMode::UseNone;
    platform::PdfPageMode nonFullScreenPageMode_ = platform::PdfPageMode::UseNone;
    bool useOutlines_ = false;
    int viewerPreference_ = 0;
    TPRCanvas canvas_;
    std::unique_ptr<platform::PdfDocument> doc_;
};

// -------------------------------------------------------------------- page

class TPRPage : public TPRComponent {
public:
    TPRPage();
    QString ClassName() const override { return "TPRPage"; }

    int MarginTop() const { return marginTop_; }
    int MarginLeft() const { return marginLeft_; }
    int MarginRight() const { return marginRight_; }
    int MarginBottom() const { return marginBottom_; }
    // Ignored when equal, negative or not below half the page width.
    void SetMarginTop(int v);
    void SetMarginLeft(int v);
    void SetMarginRight(int v);
    void SetMarginBottom(int v);
    TRect ClientRect() const override;

    TPRFrame Frame;
    bool PrintFirstPageHeader = true;
    bool PrintLastPageFooter = true;
    bool Visible = true;
    TPageSize PageSize() const;
    void SetPageSize(TPageSize size);

    // Before the first PDF page of this page component exists.
    std::function<void(TPRPage*, TPRCanvas&)> OnBeforePrintPage;
    // On every new PDF page, before its bands.
    std::function<void(TPRPage*, TPRCanvas&)> OnPrintPage;
    std::function<void(TPRPage*, bool& moreData, int detailCount)> OnNeedData;
    // Asked for every placeholder name that is not built in.
    std::function<void(TPRItem*, QString& variable)> OnReplaceVars;

    QString FirstPageTopImage, OtherPagesTopImage, FirstPageBottomImage, OtherPagesBottomImage;
    // The users who could have written the file that named these pictures
    // (PDF.INI): a picture is printed only where each of them could read it.
    filehandle::Writers ImagesNamedBy;

    int DetailCount = 0;
    int PrintPosition = 0;
    int PrintBottom = 0;
    TPReport* Report = nullptr;

    // Prints the page at its designed places (a back page).
    void Print(TPRCanvas& canvas);

private:
    void setMargin(int& margin, int v);
    int marginTop_ = 32, marginLeft_ = 32, marginRight_ = 32, marginBottom_ = 32;
};

// ------------------------------------------------------------ bands

class TPRPanel : public TPRComponent {
public:
    explicit TPRPanel(TPRComponent* parent = nullptr);
    QString ClassName() const override { return "TPRPanel"; }
    void SetParent(TPRComponent* parent) override;

    TPRFrame Frame;
    TPRBandType BandType = btUndefined;
    TColor Color = clWindow;
    int BorderWidth = 0;
    bool Printable = true;
    int PageSettings = AllPagesSettings;

    // The page component above this panel; nullptr when there is none.
    TPRPage* Page() const;
    bool IsPrintable() const;
    virtual void Print(TPRCanvas& canvas, TRect rect);
};

class TPRLayoutPanel : public TPRPanel {
public:
    explicit TPRLayoutPanel(TPRComponent* parent = nullptr) : TPRPanel(parent) {}
    QString ClassName() const override { return "TPRLayoutPanel"; }
    bool AutoStretch = false;
    std::function<void(TPRLayoutPanel*, TPRCanvas&, TRect)> BeforePrint;
    std::function<void(TPRLayoutPanel*, TPRCanvas&, TRect)> AfterPrint;
};

// --------------------------------------------------------------- items

class TPRItem : public TPRComponent {
public:
    explicit TPRItem(TPRComponent* parent = nullptr);
    void SetParent(TPRComponent* parent) override;
    bool Printable = true;
    int PageSettings = AllPagesSettings;
    TPRPage* Page() const;
    virtual void Print(TPRCanvas& canvas, TRect rect);
    virtual bool IsPrintable() const;
};

// The PDF base font of a font of the report forms in a style.
QString PdfBaseFontName(TPRFontName font, bool bold, bool italic);

class TPRCustomLabel : public TPRItem {
public:
    explicit TPRCustomLabel(TPRComponent* parent = nullptr);
    bool Visible = true;
    TColor Color = clNone;
    TColor FontColor() const { return fontColor_; }
    // A value above $0FFFFFFF raises EPdfInvalidValue.
    void SetFontColor(TColor colour);
    TPRFontName FontName = fnArial;
    // Points; held doubled (layout units).
    double FontSize() const { return fontSize2_ / 2; }
    void SetFontSize(double points);
    double FontSizeUnits() const { return fontSize2_; }
    bool FontBold = false;
    bool FontItalic = false;
    double CharSpace = 0;
    double WordSpace() const { return wordSpace_; }
    void SetWordSpace(double v);
    TPRFrame Frame;
    bool PrintIfEmpty = true;
    // The PDF font name of FontName, FontBold and FontItalic.
    QString PdfFontName() const;
    // Placeholders replaced as the item prints.
    QString ReplacePlaceholders(const QString& text);

protected:
    TColor fontColor_ = clBlack;
    double fontSize2_ = 12;
    double wordSpace_ = 0;
};

// One line from the left.
class TPRLabel : public TPRCustomLabel {
public:
    explicit TPRLabel(TPRComponent* parent = nullptr) : TPRCustomLabel(parent) {}
    QString ClassName() const override { return "TPRLabel"; }
    QString Caption;
    void Print(TPRCanvas& canvas, TRect rect) override;
    bool IsPrintable() const override;
};

// Lines of text with alignment, word wrap and stretching.
class TPRText : public TPRCustomLabel {
public:
    explicit TPRText(TPRComponent* parent = nullptr) : TPRCustomLabel(parent) {}
    QString ClassName() const override { return "TPRText"; }

    TAlignment Alignment = taLeftJustify;
    bool AutoStretch() const;
    void SetAutoStretch(bool v);
    // Layout units; 0 means the font size.
    double Leading() const;
    void SetLeading(double v);
    bool WordWrap = false;
    QStringList Lines;
    // The lines joined by CR LF, trimmed.
    QString Text() const;
    void SetText(const QString& text);
    // Inner border widths (spelled as the report forms name them).
    int BoderWidthTop = 1, BoderWidthLeft = 1, BoderWidthRight = 1, BoderWidthBottom = 1;

    QString PreparedText;
    // The lines the text block writes of the prepared text, counted and
    // written from this one wrap.
    QStringList PreparedLines;
    int StretchHeight = 0;
    // Selects the font on the canvas, replaces the placeholders, wraps (once)
    // and measures (PreparedText, PreparedLines, StretchHeight).
    virtual void PrepareText(platform::PdfCanvas& canvas, const QString& text);
    virtual int GetStretchHeight(const QString& text) const;
    // Wraps text to the inner rectangle with the canvas's widths, into the
    // lines the text block writes (a word wider than the box in pieces).
    QString WrapText(platform::PdfCanvas& canvas, const QString& text) const;
    void Print(TPRCanvas& canvas, TRect rect) override;
    bool IsPrintable() const override;
    // Prints text into rect (grid cells), wrapped to the item's width.
    void PrintText(TPRCanvas& canvas, TRect rect, const QString& text);
    // Prints lines LinesOf made into rect.
    void PrintLines(TPRCanvas& canvas, TRect rect, const QStringList& lines);
    // The lines the text block writes of a text at the item's width, in the
    // item's font (selected on the canvas); placeholders stay as they are.
    QStringList LinesOf(platform::PdfCanvas& canvas, const QString& text) const;
    // The height n lines need.
    int HeightOfLines(int n) const;
    // The given height when n lines fit into a box of it, else the height
    // the lines need.
    int HeightHolding(int n, int height) const;
    // The height a text needs at the item's width: every line the text block
    // writes of it.
    int NeededHeight(platform::PdfCanvas& canvas, const QString& text) const;
    // Selects the item's font, leading and spacing on the canvas.
    void SelectTextState(platform::PdfCanvas& canvas) const { selectText(canvas); }
    // Units the text box takes from the item's width (borders, frame, and
    // room for the right-aligned text's distance to its edge).
    int HorizontalPadding() const;
    // True while the leading follows the font size.
    bool LeadingFollowsFont() const { return leading_ == 0; }

private:
    // The item's text state, its type at a share of its size.
    void selectText(platform::PdfCanvas& canvas, double typeShare = 1) const;
    void printLines(TPRCanvas& canvas, TRect rect, const QStringList& lines, double typeShare);
    QStringList textLines(const platform::PdfCanvas& canvas, const QString& text) const;
    // The share of its type the prepared text prints in (a number wider
    // than the box takes a smaller one).
    double preparedType_ = 1;
    bool autoStretch_ = false;
    double leading_ = 0;
    // PreparedLines belong to PreparedText (SetText since changed it).
    bool linesPrepared_ = false;
};

class TPRImage : public TPRItem {
public:
    explicit TPRImage(TPRComponent* parent = nullptr);
    QString ClassName() const override { return "TPRImage"; }
    const QImage& Picture() const { return picture_; }
    // Size of the picture in pixels (0 without one).
    int PictureWidth() const { return pictureWidth(); }
    int PictureHeight() const { return pictureHeight(); }
    void SetPicture(const QImage& picture);
    // A picture already made ready for the document (drawn and compressed
    // ahead, on another thread); SetPicture and LoadPicture replace it.
    void SetPreparedPicture(std::shared_ptr<const platform::PdfPicture> picture);
    // Loads a bitmap file; any other kind of picture raises EReportError
    // "only bitmap image is allowed."; an empty name clears the picture.
    void LoadPicture(const QString& fileName);
    bool SharedImage = true;
    TStretchMode Stretch = smStretchProportional;
    // Above 0: the picture is drawn one pixel to a printer dot of this
    // width (layout units), its pixels on the page's grid of such dots
    // (the picture's edges an eighth of a dot inside them), as high as the
    // item: a barcode whose bars are whole dots.
    double DotPitch = 0;
    std::function<void(TPRImage*)> BeforePrint;
    void Print(TPRCanvas& canvas, TRect rect) override;

    // Fits a picture of the given size into the box (x, y bottom, w, h).
    static void FitPicture(TStretchMode mode, int pictureWidth, int pictureHeight, int& x, int& y, int& w, int& h);

protected:
    virtual bool hasPicture() const { return prepared_ || !picture_.isNull(); }
    virtual int pictureWidth() const { return prepared_ ? prepared_->width : picture_.width(); }
    virtual int pictureHeight() const { return prepared_ ? prepared_->height : picture_.height(); }
    virtual void addToDocument(platform::PdfDocument& doc, const QString& name);
    QString unsharedName(platform::PdfDocument& doc);
    QImage picture_;
    std::shared_ptr<const platform::PdfPicture> prepared_;
    unsigned seed_;
};

// A picture kept as JPEG data and embedded unchanged.
class TPRJpegImage : public TPRImage {
public:
    explicit TPRJpegImage(TPRComponent* parent = nullptr) : TPRImage(parent) {}
    QString ClassName() const override { return "TPRJpegImage"; }
    // False with a reason when the data is no JPEG.
    bool SetJpeg(const QByteArray& data, QString* error = nullptr);
    const QByteArray& Jpeg() const { return jpeg_; }

protected:
    bool hasPicture() const override { return !jpeg_.isEmpty(); }
    int pictureWidth() const override { return width_px_; }
    int pictureHeight() const override { return height_px_; }
    void addToDocument(platform::PdfDocument& doc, const QString& name) override;

private:
    QByteArray jpeg_;
    int width_px_ = 0;
    int height_px_ = 0;
};

// ---------------------------------------------------------------- grid

// A table band: its columns are its child items from left to right; rows come
// from the document.
class TPRGrid : public TPRLayoutPanel {
public:
    explicit TPRGrid(TPRComponent* parent = nullptr);
    QString ClassName() const override { return "TPRGrid"; }

    int Cols() const;
    void SetCols(int n);
    bool PrintHeading = false;
    TColor HeadingColor = clBtnFace;
    // The heading row's type as a share of its column's (1: the same).
    double HeadingFontScale = 1;
    std::function<void(TPRGrid*, int col, int row, TRect cell, TPRCanvas&)> OnPrintCell;

    TPRItem* Column(int n) const;
    TPRText* TextColumn(int n) const;
    void SetColWidth(TPRItem* column, int width);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int RowCount() const { return int(cells_.size()); }
    TColor CellColors(int col, int row) const;
    void SetCellColors(int col, int row, TColor colour);
    TColor RowColors(int row) const;
    void SetRowColors(int row, TColor colour);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    // Empties texts and colours; fixed row heights stay.
    void Clear();
    int PrintingRow = 0;
    // Every table is fitted to its page: whenever its rows are measured,
    // the columns take the widths their words need (the printed heading's
    // and the cells'), the designed widths being where they start, as far as
    // the page gives room; columns with room to spare give it first, then a
    // smaller type (down to seven tenths) comes before a broken word, and a
    // number is never broken. Off only for a table whose items the design
    // places itself.
    bool FittedToPage = true;
    // When even the smaller type leaves the words no room on one line, a
    // row takes more than one line of columns (the heading too), so that
    // only a word wider than the page breaks. Without it the columns whose
    // widest words are the widest of all share what the others leave and
    // alone break.
    bool MayFoldRows = true;
    // Texts side by side (a header's title, file name and customer): the
    // table's one row is its columns' own texts with their placeholders
    // answered, made again whenever the table is measured, so that the
    // texts share the row the way the columns of every table share the page;
    // a right-aligned last column ends at the table's right edge.
    bool SideBySideTexts = false;
    // What fitting changed, so that the next document starts from the table
    // as its document laid it out: per column the width and font size
    // before the fit and those the fit set (-1: not set).
    struct FitChange {
        int column;
        int designedWidth;
        int fittedWidth;
        double designedFontSize;
        double fittedFontSize;
        double designedLeading;
        bool leadingFollowsFont;
    };
    std::vector<FitChange> FitChanges;
    // Puts back what the fits changed and forgets them.
    void UndoFit();
    // Lines of columns per row (1 unless the rows are folded).
    int RowLines() const { return int(lines_.size()) > 1 ? int(lines_.size()) : 1; }
    // A table without rows prints its heading (when it has one) and nothing
    // else: the designed column texts are no content of the document.

    // Measures the heading (with PrintHeading) and the data rows; the total.
    int MeasureRows(TPRCanvas& canvas);
    int MeasuredTotal() const { return measuredTotal_; }
    // True when the rows as they stand were measured.
    bool Measured() const { return int(measured_.size()) == RowCount() + 1; }
    void Print(TPRCanvas& canvas, TRect rect) override;
    // Loads the picture of an image column from the file named in the cell.
    void LoadCellPicture(TPRImage* image, const QString& fileName);
    // Prints one row (0 the heading) at the print position, breaking the
    // page first when it does not fit; rect.Top follows onto a new page.
    void PrintRow(TPRCanvas& canvas, TRect& rect, int row);

private:
    std::vector<TPRItem*> columns() const;
    std::vector<QStringList> cells_;
    std::vector<std::vector<TColor>> cellColors_;
    std::vector<TColor> rowColors_;
    std::vector<int> rowHeights_;
    // Lays the columns out by their contents (FittedToPage).
    void fitColumns(TPRCanvas& canvas);
    // Heights of one row's lines of columns (one line unless folded).
    std::vector<int> measureRow(platform::PdfCanvas* canvas, int row);
    // Prints a row's lines of cells, each at the print position.
    void printLines(TPRCanvas& canvas, const TRect& rect, int row, const std::vector<int>& heights);
    // A column's place in a folded row: left edge and width in the row.
    struct Place {
        int left = 0;
        int width = 0;
    };
    // The columns of each line of a folded row, with their places.
    std::vector<std::vector<int>> lines_;
    std::vector<Place> places_;   // by column number, index 0 unused
    std::vector<int> measured_;
    std::vector<std::vector<int>> measuredLines_;
    // The lines each cell was measured with (by row, then column), printed
    // as they were counted.
    struct MeasuredCell {
        bool valid = false;
        QString text;
        QStringList lines;
    };
    std::vector<std::vector<MeasuredCell>> measuredCells_;
    // The text of a cell of the text column `text` (column `col`); row 0 the
    // heading.
    QString cellText(const TPRText& text, int col, int row) const;
    int measuredTotal_ = 0;
    int pageTop_ = -1;   // print position right after the last page break of this grid
};

// ------------------------------------------------------- document cycle

bool PrintPages(TPReport& report, const QList<TPRPage*>& pages);
void BeginPageDocument(TPReport& report, TPRPage& page);
bool EndPageDocument(TPReport& report, TPRPage& page);
void BeginReportPage(TPRPage& page, TPReport& report);
void AddReportPage(TPRPage& page, TPReport& report);
void StartNewPage(TPReport& report, TPRPage& page);
void PrintBand(TPRPage& page, TPReport& report, TPRLayoutPanel& band);
void PrintBandsOfType(TPRPage& page, TPReport& report, TPRBandType type);
void NewPageBreak(TPRPage& page);
bool EnsurePageSpace(TPRPage& page, int height);
void PrintDuplexPage(TPRPage& page, TPReport& report);
void ComputePrintBottom(TPRPage& page);
int MeasureBand(TPRPage& page, TPReport& report, TPRLayoutPanel& band);
// Background and frame of a rectangle (layout units, y downwards).
void PrintFrame(TPRCanvas& canvas, const TPRFrame& frame, TRect rect, TColor background);
// The rectangle inside the frame and the border widths.
TRect InsetByFrame(TRect rect, const TPRFrame& frame, int top, int left, int right, int bottom);

// The file names the reports could not save, in order (see Services.h).
QStringList& UnsavedReportFiles();
// The files of documents saved, in order, since the program started.
QStringList& SavedReportFiles();
// Opens the saved file maximised, with the desktop's document opener.
void ShowReportFile(TPReport& report);
// "Monitor" shows the file; anything else is a printer name.
void OutputReportFile(TPReport& report, const QString& target);

// The rule of bands and items: not printable when Printable is off;
// printable on every page with all page settings, outside a document or
// without a page; else on page 1 with prPrintOnFirstPage and on later pages
// with prPrintOnContinuationPages.
bool PrintableOnPage(bool printable, int pageSettings, const TPRPage* page);
// The page component above a band or item; nullptr when there is none.
TPRPage* PageOf(const TPRComponent* component);

// The children of a parent in print order: ascending top, equal tops in
// child order; items not printable on this page left out.
std::vector<TPRComponent*> PrintOrder(const TPRComponent& parent);
