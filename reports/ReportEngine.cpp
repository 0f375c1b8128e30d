/*
 * Lays out, prints and saves report documents as PDF. Components form a parent tree whose aligned
 * children Realign places inside the parent's client rectangle. A TPRPage holds bands (TPRPanel,
 * TPRLayoutPanel, TPRGrid), and bands hold items that draw on the TPRCanvas around the PDF canvas
 * of the document TPReport owns between BeginDoc and EndDoc. A document runs BeginDoc,
 * StartNewPage, one PrintBand per band, the summary and footer bands, then EndDoc. All bands of a
 * page share its PrintPosition and PrintBottom, and NewPageBreak starts a new page when a band
 * would pass PrintBottom. EndDoc hands the document to a ReportFileWrite, which waits for a viewer
 * to let go of the file, writes it and tells the outcome.
 */
#include "reports/ReportEngine.h"

#include "workspace/OrderErrors.h"
#include "platform/Clock.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "foundation/SharedFile.h"
#include "platform/Dialogs.h"
#include "platform/PdfText.h"
#include "platform/Process.h"
#include "reports/PrintFile.h"
#include "export/PlanFiles.h"
#include "platform/FileHandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

// ------------------------------------------------------------------ colours

TColor ColorToRGB(TColor colour)
{
    // A negative colour is a system colour whose low byte picks the entry below; a colour of zero
    // or more is already RGB and comes back unchanged, as does any unknown code mapped to white.
    if (colour >= 0)
        return colour;
    switch (colour & 0xFF) {
    case 0: return 0xC8C8C8;          // scroll bar
    case 5: return clWhite;           // window
    case 8: return clBlack;           // window text
    case 13: return 0xD77800;         // highlight
    case 14: return clWhite;          // highlight text
    case 15: return 0xF0F0F0;         // button face
    case 16: return 0xA0A0A0;         // button shadow
    case 18: return clBlack;          // button text
    case 20: return clWhite;          // button highlight
    default: return clWhite;
    }
}

QColor TColorToQColor(TColor colour)
{
    const TColor c = ColorToRGB(colour);
    // TColor keeps red in the low byte and blue in the third, so the highlight value 0xD77800
    // gives red 0x00, green 0x78 and blue 0xD7.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {

QColor qColor(TColor colour) { return TColorToQColor(colour); }

// Sorts stably by a key.
template <typename Key>
std::vector<TPRComponent*> sortedBy(std::vector<TPRComponent*> list, Key key)
{
    // A stable sort keeps children with equal keys in the order they were added, which Realign and
    // PrintOrder rely on for ties.
    std::stable_sort(list.begin(), list.end(), [&](TPRComponent* a, TPRComponent* b) { return key(a) < key(b); });
    return list;
}

QString bandName(const TPRComponent& band)
{
    // An unnamed band is named by its class name in the messages about dropped bands.
    return band.Name.isEmpty() ? band.ClassName() : band.Name;
}

} // namespace

// ------------------------------------------------------------- parent tree

TPRComponent::TPRComponent(TPRComponent*) {}

TPRComponent::~TPRComponent()
{
    // The component leaves its parent's list first, so the parent never keeps a pointer to a
    // deleted child.
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The children are walked on a copy, and each child's parent is cleared before it is deleted,
    // so no child destructor erases itself from the list being walked.
    const std::vector<TPRComponent*> children = children_;
    for (TPRComponent* child : children) {
        child->parent_ = nullptr;
        delete child;
    }
}

// Moving a component realigns both parents: the old one so the gap it leaves closes, the new one
// so it takes its aligned place.
void TPRComponent::SetParent(TPRComponent* parent)
{
    if (parent == parent_)
        return;
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent_->Realign();
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        parent_->Realign();
    }
}

// An aligned child's new bounds are only a request, because the parent's Realign may overwrite
// them at once. A width change moves right-anchored children, and any size change lays out this
// component's own aligned children again.
void TPRComponent::SetBounds(int left, int top, int width, int height)
{
    const bool resized = width != width_ || height != height_;
    const bool widened = width != width_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (parent_ && align_ != alNone)
        parent_->Realign();
    if (widened)
        followRightEdge();
    if (resized)
        Realign();
}

// Works like SetBounds but never tells the parent. Realign and followRightEdge use it on children,
// so a parent's layout pass does not start the parent's layout again.
void TPRComponent::setBoundsQuiet(int left, int top, int width, int height)
{
    const bool resized = width != width_ || height != height_;
    const bool widened = width != width_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widened)
        followRightEdge();
    if (resized)
        Realign();
}

// Keeps the designed distance to the parent's right edge. With a designed parent width of 1000,
// left 800 and width 150, the gap is 50. In a parent 1200 wide, a plain child then moves to left
// 1000, while a stretched child keeps left 800 and grows to width 350.
void TPRComponent::AnchorRight(int designedParentWidth, bool stretch)
{
    anchorGap_ = std::max(0, designedParentWidth - (left_ + width_));
    anchorStretch_ = stretch;
    if (parent_)
        parent_->followRightEdge();
}

void TPRComponent::followRightEdge()
{
    for (TPRComponent* child : children_) {
        // A negative gap marks a child that follows no edge; aligned children get their places
        // from Realign instead.
        if (child->anchorGap_ < 0 || child->align_ != alNone)
            continue;
        const int right = width_ - child->anchorGap_;
        if (child->anchorStretch_)
            child->setBoundsQuiet(child->left_, child->top_, std::max(0, right - child->left_), child->height_);
        else
            child->setBoundsQuiet(right - child->width_, child->top_, child->width_, child->height_);
    }
}

void TPRComponent::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    // A newly aligned child goes after those aligned the same way already.
    if (align == alTop)
        top_ = 1000000;
    else if (align == alBottom)
        top_ = -1000000;
    else if (align == alLeft)
        left_ = 1000000;
    // Setting the alignment does not place the component; the parent's Realign does.
    if (parent_)
        parent_->Realign();
}

void TPRComponent::Realign()
{
    // This guard stops a nested Realign of the same component while its children are being placed.
    if (realigning_)
        return;
    realigning_ = true;
    // Each alignment group takes its slice from the remaining client rectangle, in this order:
    // top, bottom, left, right, and client last. For example, top children 100 and 50 high in a
    // client starting at 0 go to 0 and 100, and the next group starts at 150.
    TRect c = ClientRect();
    auto of = [this](TAlign a) {
        std::vector<TPRComponent*> list;
        for (TPRComponent* child : children_)
            if (child->align_ == a)
                list.push_back(child);
        return list;
    };
    for (TPRComponent* child : sortedBy(of(alTop), [](TPRComponent* x) { return x->top_; })) {
        child->setBoundsQuiet(c.Left, c.Top, c.Width(), child->height_);
        c.Top += child->height_;
    }
    // The key is the negated bottom edge, so the child placed lowest is put first at the very
    // bottom and later ones stack upward from it.
    for (TPRComponent* child : sortedBy(of(alBottom), [](TPRComponent* x) { return -(x->top_ + x->height_); })) {
        child->setBoundsQuiet(c.Left, c.Bottom - child->height_, c.Width(), child->height_);
        c.Bottom -= child->height_;
    }
    // Side by side from the left: an item of no width stands before the one
    // that starts where it does (it was laid out first), so that the order
    // of the items never changes however their widths do.
    for (TPRComponent* child :
         sortedBy(of(alLeft), [](TPRComponent* x) { return std::pair(x->left_, x->width_ > 0 ? 1 : 0); })) {
        child->setBoundsQuiet(c.Left, c.Top, child->width_, c.Height());
        // A negative width never moves the edge back to the left.
        c.Left += std::max(0, child->width_);
    }
    for (TPRComponent* child : sortedBy(of(alRight), [](TPRComponent* x) { return -(x->left_ + x->width_); })) {
        child->setBoundsQuiet(c.Right - child->width_, c.Top, child->width_, c.Height());
        c.Right -= child->width_;
    }
    // Every client-aligned child gets the same remaining rectangle; when top and bottom children
    // overlap, the width and height clamp to zero.
    for (TPRComponent* child : of(alClient))
        child->setBoundsQuiet(c.Left, c.Top, std::max(0, c.Width()), std::max(0, c.Height()));
    realigning_ = false;
}

std::vector<TPRComponent*> PrintOrder(const TPRComponent& parent)
{
    // Only items are filtered by printability here; child panels always stay in the list and check
    // their own printability when printed.
    std::vector<TPRComponent*> list;
    for (TPRComponent* child : parent.Children()) {
        if (auto* item = dynamic_cast<TPRItem*>(child); item && !item->IsPrintable())
            continue;
        list.push_back(child);
    }
    return sortedBy(list, [](TPRComponent* x) { return x->Top(); });
}

bool PrintableOnPage(bool printable, int pageSettings, const TPRPage* page)
{
    // PageCount counts the pages already added to the report, so a count of 1 means the first page
    // is being printed. A component on no page, or on a page outside a report, prints whatever its
    // page settings are.
    if (!printable)
        return false;
    if (pageSettings == AllPagesSettings || !page || !page->Report)
        return true;
    if (page->Report->PageCount == 1)
        return pageSettings & prPrintOnFirstPage;
    return pageSettings & prPrintOnContinuationPages;
}

TPRPage* PageOf(const TPRComponent* component)
{
    // Walks up the parents to the nearest page, and returns null for a component not placed on a
    // page.
    for (TPRComponent* p = component->Parent(); p; p = p->Parent())
        if (auto* page = dynamic_cast<TPRPage*>(p))
            return page;
    return nullptr;
}

// ------------------------------------------------------------------- canvas

int TPRCanvas::PageHeight() const
{
    return PdfCanvas ? PdfCanvas->PageHeight() : 0;
}

void TPRCanvas::SetFont(const QString& name, double size)
{
    if (PdfCanvas)
        PdfCanvas->SetFont(name, size);
}

void TPRCanvas::TextOut(int x, int y, const QString& text)
{
    // Report coordinates count down from the top of the page, while PDF coordinates count up from
    // the bottom. Subtracting 0.85 times the font size puts the baseline so the text's top sits at
    // y. For example, a page 1684 high with y 100 and a 10-point font gives a baseline at 1575.5.
    if (PdfCanvas)
        PdfCanvas->TextOut(x, PageHeight() - y - 0.85 * PdfCanvas->FontSize(), text);
}

void TPRCanvas::TextOutAt(double x, double y, const QString& text)
{
    if (PdfCanvas)
        PdfCanvas->TextOut(x, PageHeight() - y - 0.85 * PdfCanvas->FontSize(), text);
}

void TPRCanvas::TextRect(const TRect& rect, const QString& text)
{
    if (!PdfCanvas)
        return;
    const int h = PageHeight();
    // Both edges of the box are flipped into PDF coordinates, so the top edge gets the larger y
    // value.
    platform::PdfTextBox(*PdfCanvas, {double(rect.Left), double(h - rect.Top), double(rect.Right), double(h - rect.Bottom)},
                         text);
}

// ------------------------------------------------------------------- report

TPReport::TPReport()
{
    // A report that names no file writes to default.pdf in the temporary folder; the creation date
    // is taken once, when the report is built.
    FileName = TempFolder() + "default.pdf";
    creationDate_ = wallclock::Now();
}

TPReport::~TPReport() = default;

void TPReport::checkClosed(const char* what) const
{
    // Document properties can only change while no document is open, that is before BeginDoc or
    // after EndDoc or AbortDoc; calling a setter in between throws.
    if (doc_)
        throw EPdfInvalidOperation(QString("%1 --invalid operation.").arg(what));
}

void TPReport::SetAuthor(const QString& v) { checkClosed("SetAuthor"); author_ = v; }
void TPReport::SetCreator(const QString& v) { checkClosed("SetCreator"); creator_ = v; }
void TPReport::SetTitle(const QString& v) { checkClosed("SetTitle"); title_ = v; }
void TPReport::SetSubject(const QString& v) { checkClosed("SetSubject"); subject_ = v; }
void TPReport::SetKeywords(const QString& v) { checkClosed("SetKeyWords"); keywords_ = v; }
void TPReport::SetCreationDate(const QDateTime& v) { checkClosed("SetCreationDate"); creationDate_ = v; }
void TPReport::SetModDate(const QDateTime& v) { checkClosed("SetModDate"); modDate_ = v; }
void TPReport::SetPageLayout(platform::PdfPageLayout v) { checkClosed("SetPageLayout"); pageLayout_ = v; }
void TPReport::SetPageMode(platform::PdfPageMode v) { checkClosed("SetPageMode"); pageMode_ = v; }
void TPReport::SetNonFullScreenPageMode(platform::PdfPageMode v)
{
    checkClosed("SetNonFullScreenPageMode");
    // Full screen is not accepted as the mode for leaving full screen. It becomes UseNone, which
    // BeginDoc then does not pass on.
    nonFullScreenPageMode_ = v == platform::PdfPageMode::FullScreen ? platform::PdfPageMode::UseNone : v;
}
void TPReport::SetUseOutlines(bool v) { checkClosed("SetUseOutlines"); useOutlines_ = v; }
void TPReport::SetViewerPreference(int v) { checkClosed("SetViewerPreference"); viewerPreference_ = v; }

void TPReport::BeginDoc()
{
    // Any unfinished document is discarded without saving. The canvas pointer is cleared because
    // it pointed at a page of that document.
    doc_.reset();
    canvas_.PdfCanvas = nullptr;
    doc_ = std::make_unique<platform::PdfDocument>(useOutlines_, CompressionFlate);
    doc_->SetPageMode(pageMode_);
    doc_->SetPageLayout(pageLayout_);
    if (nonFullScreenPageMode_ != platform::PdfPageMode::UseNone)
        doc_->SetNonFullScreenPageMode(nonFullScreenPageMode_);
    if (viewerPreference_ != 0)
        doc_->SetViewerPreference(viewerPreference_);
    const std::pair<const char*, const QString*> texts[] = {
        {"Author", &author_}, {"Creator", &creator_}, {"Keywords", &keywords_}, {"Subject", &subject_}, {"Title", &title_}};
    // Empty info texts are left out of the document rather than written as empty entries.
    for (const auto& [key, value] : texts)
        if (!value->isEmpty())
            doc_->SetInfo(key, *value);
    doc_->SetInfoDate("CreationDate", creationDate_);
    doc_->SetInfoDate("ModDate", modDate_);
    // DroppedBands and PageCount start from zero for every document, so the failure report in
    // finishDoc covers this document only.
    DroppedBands.clear();
    PageCount = 0;
    if (BeforePrint)
        BeforePrint(this);
}

bool TPReport::EndDoc()
{
    // Writes and tells on the calling thread. EndDocForWriting leaves the Write to the caller, who
    // must still call Tell on this thread.
    return finishDoc(true).Written();
}

ReportFileWrite TPReport::EndDocForWriting()
{
    return finishDoc(false);
}

ReportFileWrite TPReport::finishDoc(bool write)
{
    if (!doc_)
        throw EInvalidOperation("document is null..");
    // Each page's layout records are copied before the document is released, because they live
    // inside its pages.
    if (RecordLayout) {
        RecordedPages.clear();
        for (int i = 0; i < doc_->PageCount(); ++i)
            RecordedPages.append(doc_->Page(i)->Records);
    }
    canvas_.PdfCanvas = nullptr;
    ReportFileWrite file;
    // Any exception from naming, writing or telling is swallowed, so the document is still
    // released and AfterPrint still runs.
    try {
        // takeFile moves the document into the file when the place is accepted. The reset below
        // therefore only discards a document whose file was refused.
        file = takeFile();
        if (write) {
            file.Write();
            file.Tell();
        }
    } catch (...) {
    }
    doc_.reset();
    if (AfterPrint)
        AfterPrint(this);
    // Bands that failed while printing are listed after the document is done: a batch run writes
    // them to its log line by line, and a person sees a single warning.
    if (!DroppedBands.isEmpty()) {
        const QString text = QString("Im Dokument %1 fehlen Teile, die nicht gedruckt werden konnten:").arg(FileName);
        if (Program().BatchRunning) {
            WriteBatchLogLine(text);
            for (const QString& line : DroppedBands)
                WriteBatchLogLine(line);
        } else {
            platform::showNotice(text + "\r\n" + DroppedBands.join("\r\n"), platform::Icon::Warning);
        }
    }
    return file;
}

void TPReport::AbortDoc()
{
    // Discards the document without saving it and without calling AfterPrint.
    doc_.reset();
    canvas_.PdfCanvas = nullptr;
}

void TPReport::SetOpenAction(int pageIndex, double top, double zoom)
{
    if (!doc_)
        throw EPdfInvalidOperation("SetOpenAction --invalid operation.");
    // The viewer opens at pageIndex with the top edge at `top`, in PDF coordinates counted from
    // the bottom, and with zoom as a factor. AddReportPage passes the page height, which is the
    // top of the page.
    doc_->SetOpenActionXYZ(pageIndex, 0, top, zoom);
}

bool TPReport::HasOpenAction() const
{
    if (!doc_)
        throw EPdfInvalidOperation("GetOpenAction --invalid operation.");
    return doc_->HasOpenAction();
}

void TPReport::AddOutline(const QString& title)
{
    if (!doc_ || !doc_->Canvas())
        return;
    // The bookmark points to the top of the page added last; without a document or a page nothing
    // happens.
    doc_->AddOutline(title, doc_->PageCount() - 1, doc_->Canvas()->PageHeight());
}

// --------------------------------------------------------------------- page

TPRPage::TPRPage() : TPRComponent(nullptr)
{
    // A new page is 1192 by 1684, the size PageSize reports as A4 portrait.
    width_ = 1192;
    height_ = 1684;
}

TRect TPRPage::ClientRect() const
{
    return {marginLeft_, marginTop_, width_ - marginRight_, height_ - marginBottom_};
}

void TPRPage::setMargin(int& margin, int v)
{
    // A negative margin, an unchanged margin, or one of half the page width or more is ignored; an
    // accepted margin lays out the bands again in the new client area.
    if (v == margin || v < 0 || v >= width_ / 2)
        return;
    margin = v;
    Realign();
}

void TPRPage::SetMarginTop(int v) { setMargin(marginTop_, v); }
void TPRPage::SetMarginLeft(int v) { setMargin(marginLeft_, v); }
void TPRPage::SetMarginRight(int v) { setMargin(marginRight_, v); }
void TPRPage::SetMarginBottom(int v) { setMargin(marginBottom_, v); }

TPageSize TPRPage::PageSize() const
{
    if (width_ == 1192 && height_ == 1684)
        return psA4Portrait;
    if (width_ == 1684 && height_ == 1192)
        return psA4Landscape;
    return psUserDefined;
}

void TPRPage::SetPageSize(TPageSize size)
{
    // Any other size leaves the bounds as they are.
    if (size == psA4Portrait)
        SetBounds(left_, top_, 1192, 1684);
    else if (size == psA4Landscape)
        SetBounds(left_, top_, 1684, 1192);
}

// Prints the whole page in one pass, outside the band cycle of StartNewPage and PrintBand;
// PrintDuplexPage uses it for the back page.
void TPRPage::Print(TPRCanvas& canvas)
{
    if (canvas.PdfCanvas)
        canvas.PdfCanvas->SetPageSize(width_, height_);
    PrintPosition = marginTop_ + 1;
    // PrintBottom ends above the highest printable footer or summary band, whatever that band's
    // alignment.
    PrintBottom = height_ - marginBottom_;
    for (TPRComponent* child : children_) {
        auto* band = dynamic_cast<TPRPanel*>(child);
        if (band && band->IsPrintable() && (band->BandType == btPageFooter || band->BandType == btSummary))
            PrintBottom = std::min(PrintBottom, band->Top());
    }
    if (OnPrintPage)
        OnPrintPage(this, canvas);
    for (TPRComponent* child : children_)
        if (auto* panel = dynamic_cast<TPRPanel*>(child))
            panel->Print(canvas, panel->BoundsRect());
    // The frame is drawn last, so it lies over what the bands printed.
    PrintFrame(canvas, Frame, {marginLeft_, marginTop_, width_ - marginRight_, height_ - marginBottom_}, clNone);
}

// -------------------------------------------------------------------- panel

TPRPanel::TPRPanel(TPRComponent* parent) : TPRComponent(nullptr)
{
    // TPRPanel's own SetParent is called, so a parent that is neither a page nor a panel throws
    // even during construction.
    height_ = 100;
    TPRPanel::SetParent(parent);
}

void TPRPanel::SetParent(TPRComponent* parent)
{
    if (parent && !dynamic_cast<TPRPage*>(parent) && !dynamic_cast<TPRPanel*>(parent))
        throw EReportError("TPRPage can not set on " + parent->ClassName());
    TPRComponent::SetParent(parent);
}

TPRPage* TPRPanel::Page() const
{
    return PageOf(this);
}

bool TPRPanel::IsPrintable() const
{
    return PrintableOnPage(Printable, PageSettings, Page());
}

namespace {

// The heights a band's children print with: a text as many as its lines
// need (prepared here, on the canvas), a table placed in the band as its
// rows need (measured here when measure is set, else as last measured),
// anything else as designed.
std::vector<int> preparedHeights(const std::vector<TPRComponent*>& children, TPRCanvas& canvas, bool measure)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    std::vector<int> heights;
    for (TPRComponent* child : children) {
        auto* text = dynamic_cast<TPRText*>(child);
        auto* grid = dynamic_cast<TPRGrid*>(child);
        if (text && text->IsPrintable() && pdf) {
            // PrepareText lays out the text's lines for the current font and width and leaves
            // their height in StretchHeight.
            text->PrepareText(*pdf, text->Text());
            heights.push_back(text->StretchHeight);
        } else if (grid && grid->IsPrintable() && grid->Align() == alNone && pdf) {
            if (measure)
                grid->MeasureRows(canvas);
            // A table that has never been measured counts with its designed height.
            heights.push_back(grid->Measured() ? grid->MeasuredTotal() : grid->Height());
        } else {
            heights.push_back(child->Height());
        }
    }
    return heights;
}

// How far each child of a band moves down: a text whose lines need more room
// than designed pushes what the design placed under it (below its bottom,
// within its width) down by as much, and that pushes what stands under it in
// turn, so no text prints over another. Aligned children keep their places.
std::vector<int> flowShifts(const std::vector<TPRComponent*>& children, const std::vector<int>& heights)
{
    // Each child is compared with every child before it in print order. For example, a text at top
    // 0, 20 high, that needs 50 pushes by 30. A text at top 20 under it gets a shift of 30, and
    // one under that text gets 30 plus that text's own growth.
    std::vector<int> shift(children.size(), 0);
    for (size_t i = 0; i < children.size(); ++i) {
        const TPRComponent* c = children[i];
        if (c->Align() != alNone)
            continue;
        for (size_t j = 0; j < i; ++j) {
            const TPRComponent* p = children[j];
            if (p->Align() != alNone)
                continue;
            const int push = shift[j] + std::max(0, heights[j] - p->Height());
            // A child whose top reaches up to 4 points into the other child's bottom still counts
            // as under it.
            const bool under = c->Top() >= p->Top() + p->Height() - 4;
            const bool within = p->Left() < c->Left() + c->Width() && c->Left() < p->Left() + p->Width();
            if (push > 0 && under && within)
                shift[i] = std::max(shift[i], push);
        }
    }
    return shift;
}

} // namespace

// Each child's designed rectangle is moved by its flow shift, top-aligned children are stacked
// from the band's top, and the result is offset by the band's rectangle. Texts get the height they
// prepared, and nested panels print recursively.
void TPRPanel::Print(TPRCanvas& canvas, TRect rect)
{
    if (!IsPrintable())
        return;
    PrintFrame(canvas, Frame, rect, Color);
    TPRPage* page = Page();
    int stack = 0;
    const std::vector<TPRComponent*> children = PrintOrder(*this);
    const std::vector<int> heights = preparedHeights(children, canvas, false);
    const std::vector<int> shifts = flowShifts(children, heights);
    // Comparing with this count shows whether a nested panel started a new page while printing.
    const int pagesBefore = page && page->Report ? page->Report->PageCount : 0;
    for (size_t i = 0; i < children.size(); ++i) {
        TPRComponent* child = children[i];
        TRect r = child->BoundsRect();
        if (dynamic_cast<TPRText*>(child))
            r.Bottom = r.Top + heights[i];
        r.Top += shifts[i];
        r.Bottom += shifts[i];
        if (child->Align() == alTop) {
            const int h = r.Height();
            r.Top = stack;
            r.Bottom = stack + h;
            stack = r.Bottom;
        }
        r.Left += rect.Left;
        r.Right += rect.Left;
        r.Top += rect.Top;
        r.Bottom += rect.Top;
        if (auto* panel = dynamic_cast<TPRPanel*>(child)) {
            // A table placed in the band starts at its own place on the same
            // page: beside one this band printed before it, not below the
            // other's rows; below texts, where the design put it.
            const int reached = page ? page->PrintPosition : 0;
            const bool samePage = page && page->Report && page->Report->PageCount == pagesBefore;
            if (samePage && dynamic_cast<TPRGrid*>(child) && child->Align() == alNone)
                page->PrintPosition = r.Top;
            panel->Print(canvas, r);
            // When no new page was started, PrintPosition is kept at least where it was, so a
            // short table beside another never moves it back up. After a page break, the nested
            // panel's position stands.
            if (samePage && page->Report->PageCount == pagesBefore)
                page->PrintPosition = std::max(page->PrintPosition, reached);
            continue;
        }
        auto* item = dynamic_cast<TPRItem*>(child);
        if (!item || !item->IsPrintable())
            continue;
        // Only a top-aligned band breaks inside itself. The item and every later child move up by
        // d, so the rest of the band continues at the new page's PrintPosition.
        if (page && Align() == alTop && r.Bottom > page->PrintBottom) {
            NewPageBreak(*page);
            const int d = r.Top - page->PrintPosition;
            r.Top -= d;
            r.Bottom -= d;
            // Later children are offset by rect.Top, so moving it moves all of them by the same d.
            rect.Top -= d;
        }
        item->Print(canvas, r);
        // An image aligned to the left does not push PrintPosition down, so text placed beside it
        // starts at the same height.
        const bool leftImage = dynamic_cast<TPRImage*>(item) && item->Align() == alLeft;
        if (page && !leftImage)
            page->PrintPosition = std::max(page->PrintPosition, r.Bottom);
    }
}

// ------------------------------------------------------------ document cycle

void ComputePrintBottom(TPRPage& page)
{
    // Unlike TPRPage::Print, only bottom-aligned layout bands of type page footer or summary
    // reserve room at the bottom.
    page.PrintBottom = page.Height() - page.MarginBottom();
    for (TPRComponent* child : page.Children()) {
        auto* band = dynamic_cast<TPRLayoutPanel*>(child);
        if (band && band->IsPrintable() && (band->BandType == btPageFooter || band->BandType == btSummary) &&
            band->Align() == alBottom)
            page.PrintBottom = std::min(page.PrintBottom, band->Top());
    }
}

void AddReportPage(TPRPage& page, TPReport& report)
{
    // The duplex back page is printed before every page except the first, so each front page is
    // followed by its back.
    if (report.PageCount > 0)
        PrintDuplexPage(page, report);
    page.Report = &report;
    // Printing starts one point below the top margin on every new page.
    page.PrintPosition = page.MarginTop() + 1;
    // The page is made in the page component's size from the start, so that
    // what OnPrintPage draws is placed on the page it will have.
    platform::PdfCanvas& pdf = report.Document()->AddPage(page.Width(), page.Height());
    ++report.PageCount;
    pdf.Recording = report.RecordLayout;
    report.Canvas().PdfCanvas = &pdf;
    // Only the first page added sets the open action, with ViewerDefaultZoom as a percentage: for
    // example, 150 becomes a zoom factor of 1.5.
    if (!report.Document()->HasOpenAction() && report.ViewerDefaultZoom > 0)
        report.SetOpenAction(report.Document()->PageCount() - 1, page.Height(), report.ViewerDefaultZoom / 100.0);
    if (page.OnPrintPage)
        page.OnPrintPage(&page, report.Canvas());
    PrintFrame(report.Canvas(), page.Frame,
               {page.MarginLeft(), page.MarginTop(), page.Width() - page.MarginRight(), page.Height() - page.MarginBottom()},
               clNone);
    // The bottom is computed again after OnPrintPage, which may have changed which footer bands
    // are printable.
    ComputePrintBottom(page);
}

void BeginReportPage(TPRPage& page, TPReport& report)
{
    page.DetailCount = 0;
    AddReportPage(page, report);
}

namespace {

void printBackgroundImage(TPRPage& page, TPReport& report, const QString& fileName, bool top)
{
    // An empty name means no image; a file that cannot be opened or read throws an EReportError
    // naming the file.
    if (fileName.isEmpty())
        return;
    QFile file;
    if (const int opened = filehandle::openNamedToRead(page.ImagesNamedBy, file, ToDiskPath(fileName)); opened != 0)
        throw EReportError(QString("Die Bilddatei %1 kann nicht gelesen werden: %2")
                               .arg(fileName, filehandle::openReason(opened, ToDiskPath(fileName))));
    TPRJpegImage image;
    image.Name = top ? "_BackgroundImageTop" : "_BackgroundImageBottom";
    image.SharedImage = false;
    image.Stretch = smStretchProportional;
    QString error;
    if (!image.SetJpeg(file.readAll(), &error))
        throw EReportError(QString("Die Bilddatei %1 kann nicht gelesen werden.\r\n%2").arg(fileName, error));
    const int w = page.Width();
    // The image takes the full page width and keeps its proportions. For example, a picture 2000
    // by 500 has a ratio of 4, so on a page 1192 wide it is 298 high, placed at the top edge or
    // against the bottom edge.
    const double ratio = double(image.PictureWidth()) / image.PictureHeight();
    const int h = int(RoundHalfAway(w / ratio));
    image.SetBounds(0, 0, w, h);
    const TRect r = top ? TRect{0, 0, w, h} : TRect{0, page.Height() - h, w, page.Height()};
    image.Print(report.Canvas(), r);
}

} // namespace

void StartNewPage(TPReport& report, TPRPage& page)
{
    AddReportPage(page, report);
    // The first page gets the title bands and the page header only when PrintFirstPageHeader is
    // set; every later page gets the page header. Bands of undefined type print on every page.
    if (report.PageCount == 1) {
        printBackgroundImage(page, report, page.FirstPageTopImage, true);
        printBackgroundImage(page, report, page.FirstPageBottomImage, false);
        PrintBandsOfType(page, report, btTitle);
        if (page.PrintFirstPageHeader)
            PrintBandsOfType(page, report, btPageHeader);
    } else {
        printBackgroundImage(page, report, page.OtherPagesTopImage, true);
        printBackgroundImage(page, report, page.OtherPagesBottomImage, false);
        PrintBandsOfType(page, report, btPageHeader);
    }
    PrintBandsOfType(page, report, btUndefined);
}

// Returns the height the band needs, counted from its top. A table band starts with its rows plus
// its top, capped at the room left on the page. Each text and inner table then ends at its stacked
// or shifted top plus its height, and the lowest end wins.
int MeasureBand(TPRPage& page, TPReport& report, TPRLayoutPanel& band)
{
    platform::PdfCanvas* pdf = report.Canvas().PdfCanvas;
    const int room = page.PrintBottom - page.PrintPosition;
    int h = 0;
    auto* grid = dynamic_cast<TPRGrid*>(&band);
    if (grid && grid->IsPrintable()) {
        h = grid->MeasureRows(report.Canvas()) + band.Top();
        // The cap keeps a table band from being measured taller than the room left; its rows then
        // continue through the page break in the band's printing.
        if (h > room)
            h = room;
    }
    int stack = 0;
    const std::vector<TPRComponent*> children = PrintOrder(band);
    const std::vector<int> heights = preparedHeights(children, report.Canvas(), true);
    const std::vector<int> shifts = flowShifts(children, heights);
    for (size_t i = 0; i < children.size(); ++i) {
        TPRComponent* child = children[i];
        if (auto* text = dynamic_cast<TPRText*>(child)) {
            if (!text->IsPrintable() || !pdf)
                continue;
            const int c = (text->Align() == alTop ? stack : text->Top() + shifts[i]) + heights[i];
            stack = c;
            h = std::max(h, c);
        } else if (auto* inner = dynamic_cast<TPRGrid*>(child)) {
            const bool measured = inner->Align() == alNone && inner->IsPrintable() && pdf;
            const int rows = measured ? heights[i] : inner->MeasureRows(report.Canvas());
            const int c = (inner->Align() == alTop ? stack : inner->Top() + shifts[i]) + rows;
            stack = c;
            h = std::max(h, c);
            if (h > room)
                h = room;
        } else {
            // What a grown text pushed down makes the band that much higher.
            h = std::max(h, child->Height() + (shifts[i] > 0 ? child->Top() + shifts[i] : 0));
        }
    }
    return h;
}

// A table band that is not printable is skipped entirely, AfterPrint included. A band measured at
// zero height prints nothing but still gets AfterPrint.
void PrintBand(TPRPage& page, TPReport& report, TPRLayoutPanel& band)
{
    TPRCanvas& canvas = report.Canvas();
    if (canvas.PdfCanvas)
        canvas.PdfCanvas->SetPageSize(page.Width(), page.Height());
    auto* grid = dynamic_cast<TPRGrid*>(&band);
    if (grid && !grid->Printable)
        return;
    TRect r = band.BoundsRect();
    // BeforePrint runs before measuring, so it can still change what the band holds. A
    // client-aligned band gets it only once its rectangle on the page is known.
    if (band.Align() != alClient && band.BeforePrint)
        band.BeforePrint(&band, canvas, r);
    const int measured = MeasureBand(page, report, band);
    int h = band.AutoStretch ? measured : band.Height();
    if (h > 0) {
        switch (band.Align()) {
        case alTop:
            // For example, with PrintPosition 1500, PrintBottom 1600 and a band 150 high: with
            // prAllowPageBreak the band is cut to 100 and placed at 1500 to 1600, and without it a
            // new page starts first.
            if (page.PrintPosition + h > page.PrintBottom) {
                if (band.PageSettings & prAllowPageBreak)
                    h = page.PrintBottom - page.PrintPosition;
                else
                    NewPageBreak(page);
            }
            r.Top = page.PrintPosition;
            r.Bottom = page.PrintPosition + h;
            break;
        case alClient:
            // A client-aligned band fills the rest of the page, and its height is set to match for
            // its own layout.
            h = page.PrintBottom - page.PrintPosition;
            r.Top = page.PrintPosition;
            r.Bottom = r.Top + h;
            band.SetHeight(h);
            if (band.BeforePrint)
                band.BeforePrint(&band, canvas, r);
            break;
        // Bands with other alignments print at their designed place.
        default:
            break;
        }
        band.Print(canvas, r);
    }
    if (band.AfterPrint)
        band.AfterPrint(&band, canvas, r);
}

void PrintBandsOfType(TPRPage& page, TPReport& report, TPRBandType type)
{
    for (TPRComponent* child : PrintOrder(page)) {
        auto* band = dynamic_cast<TPRLayoutPanel*>(child);
        if (!band || band->BandType != type)
            continue;
        // A band that fails is listed in DroppedBands with its page and name, and the rest of the
        // document still prints; finishDoc then reports the list.
        try {
            PrintBand(page, report, *band);
        } catch (const EReportError& e) {
            report.DroppedBands << QString("Seite %1, Band %2: %3").arg(report.PageCount).arg(bandName(*band), e.Message);
        } catch (const std::exception& e) {
            report.DroppedBands << QString("Seite %1, Band %2: %3")
                                       .arg(report.PageCount)
                                       .arg(bandName(*band), QString::fromLocal8Bit(e.what()));
        }
    }
}

void NewPageBreak(TPRPage& page)
{
    // A page not yet started in a report has no page to break.
    if (!page.Report)
        return;
    PrintBandsOfType(page, *page.Report, btPageFooter);
    StartNewPage(*page.Report, page);
}

bool EnsurePageSpace(TPRPage& page, int height)
{
    // Returns whether a new page was started, so the caller knows its positions now refer to that
    // page.
    if (page.PrintBottom - page.PrintPosition < height) {
        NewPageBreak(page);
        return true;
    }
    return false;
}

void PrintDuplexPage(TPRPage& page, TPReport& report)
{
    TPRPage* back = report.DuplexPrintPage;
    // Inside StartNewPage for the back page, AddReportPage calls this function again with the back
    // page itself; the check on the same page ends that nesting.
    if (!back || back == &page)
        return;
    StartNewPage(report, *back);
    // The back page prints whole through TPRPage::Print, not through the band cycle.
    back->Print(report.Canvas());
}

bool PrintPages(TPReport& report, const QList<TPRPage*>& pages)
{
    report.BeginDoc();
    for (TPRPage* page : pages) {
        page->DetailCount = 0;
        // PageCount starts again for each page component, so each one's first output page gets the
        // title bands and the first-page settings.
        report.PageCount = 0;
        if (page->OnBeforePrintPage)
            page->OnBeforePrintPage(page, report.Canvas());
        // OnBeforePrintPage runs even for a page that is then skipped, so it can decide the page's
        // visibility.
        if (!page->Visible)
            continue;
        ComputePrintBottom(*page);
        if (page->OnNeedData) {
            bool more = false;
            // OnNeedData is called with a running record number. The page is started only after
            // the first call, so the handler can prepare its data first, and the detail bands
            // print once for each call that reports more. When the first call reports none, the
            // page still starts but holds no detail.
            do {
                more = false;
                ++page->DetailCount;
                page->OnNeedData(page, more, page->DetailCount);
                if (page->DetailCount == 1)
                    StartNewPage(report, *page);
                if (more)
                    PrintBandsOfType(*page, report, btDetail);
            } while (more);
        } else {
            StartNewPage(report, *page);
            PrintBandsOfType(*page, report, btDetail);
        }
        PrintBandsOfType(*page, report, btSummary);
        if (page->PrintLastPageFooter)
            PrintBandsOfType(*page, report, btPageFooter);
        if (page->Report)
            PrintDuplexPage(*page, *page->Report);
    }
    return report.EndDoc();
}

// Splits the cycle of PrintPages for a single page: the caller prints its bands between this and
// EndPageDocument.
void BeginPageDocument(TPReport& report, TPRPage& page)
{
    report.BeginDoc();
    page.DetailCount = 0;
    if (page.OnBeforePrintPage)
        page.OnBeforePrintPage(&page, report.Canvas());
    ComputePrintBottom(page);
    StartNewPage(report, page);
}

bool EndPageDocument(TPReport& report, TPRPage& page)
{
    PrintBandsOfType(page, report, btSummary);
    if (page.PrintLastPageFooter)
        PrintBandsOfType(page, report, btPageFooter);
    PrintDuplexPage(page, report);
    return report.EndDoc();
}

// ------------------------------------------------------------------- frames

TRect InsetByFrame(TRect rect, const TPRFrame& frame, int top, int left, int right, int bottom)
{
    // The content rectangle leaves out the drawn frame sides, the given padding, and one more
    // point on each side. For example, 0 to 100 with frame width 2 and padding 3 gives 6 to 94.
    if (frame.FrameDrawTop)
        rect.Top += frame.FrameWidth;
    if (frame.FrameDrawLeft)
        rect.Left += frame.FrameWidth;
    if (frame.FrameDrawRight)
        rect.Right -= frame.FrameWidth;
    if (frame.FrameDrawBottom)
        rect.Bottom -= frame.FrameWidth;
    rect.Left += left + 1;
    rect.Top += top + 1;
    rect.Right -= right + 1;
    rect.Bottom -= bottom + 1;
    return rect;
}

void PrintFrame(TPRCanvas& canvas, const TPRFrame& frame, TRect rect, TColor background)
{
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf)
        return;
    const int H = canvas.PageHeight();
    const int L = rect.Left;
    // Right and bottom edges are exclusive, so the last column and the last row drawn are one
    // point inside them.
    const int R = rect.Right - 1;
    const int y1 = H - rect.Top;
    const int y2 = H - rect.Bottom + 1;
    auto resolve = [](TColor c) {
        // White is treated like no colour, so a white background is not filled and a white frame
        // is not drawn.
        if (c == clNone)
            return clNone;
        const TColor rgb = ColorToRGB(c);
        return rgb == clWhite ? clNone : rgb;
    };
    const TColor fill = resolve(background);
    if (fill != clNone) {
        pdf->SetRGBFillColor(qColor(fill));
        pdf->Rectangle(L, y2, R - L, y1 - y2);
        pdf->Fill();
    }
    const TColor stroke = resolve(frame.FrameColor);
    if (stroke == clNone || frame.FrameStyle == psClear || frame.FrameWidth < 1)
        return;
    // Lines move inward by half the frame width, so a thick frame stays inside the rectangle; a
    // width of 3 moves each line by 1.
    const int w = (frame.FrameWidth - 1) / 2;
    QVector<double> dash;
    switch (frame.FrameStyle) {
    case psDash: dash = {16, 8}; break;
    case psDot: dash = {3}; break;
    case psDashDot: dash = {8, 7, 2, 7}; break;
    case psDashDotDot: dash = {8, 4, 2, 4, 2, 4}; break;
    default: break;
    }
    auto line = [&](double xa, double ya, double xb, double yb) {
        // Dash, colour and width are set anew for each side, so each stroke is drawn with them
        // whatever the canvas state was before.
        pdf->SetDash(dash, 0);
        pdf->MoveTo(xa, ya);
        pdf->SetRGBStrokeColor(qColor(stroke));
        pdf->SetLineWidth(frame.FrameWidth - 0.9);
        pdf->LineTo(xb, yb);
        pdf->Stroke();
    };
    if (frame.FrameDrawTop)
        line(L, y1 - w, R, y1 - w);
    if (frame.FrameDrawLeft)
        line(L + w, y1, L + w, y2);
    if (frame.FrameDrawRight)
        line(R - w, y1, R - w, y2);
    if (frame.FrameDrawBottom)
        line(L, y2 + w, R, y2 + w);
}

// ------------------------------------------------------------------- saving

namespace {

// Whether another program holds the file and denies writing it (the way a
// viewer keeps a document open).
bool fileHeldByOther(const QString& path)
{
    SharedFileHandle probe;
    // Opens the file for writing while allowing others to read and write; the result SharedHeld
    // means another program refuses that sharing.
    return OpenSharedHandle(path, SharedWrite, SharedRead | SharedWrite, false, probe) == SharedHeld;
}

} // namespace

QStringList& UnsavedReportFiles()
{
    // The list lives for the whole run and collects every document not written; nothing here
    // clears it.
    static QStringList files;
    return files;
}

QStringList& SavedReportFiles()
{
    static QStringList files;
    return files;
}

namespace {

// What a document not written tells: a batch run names it once, in its log
// and error lines; a person sees the message. A reason that names a folder
// on the document's way (a link there that is not followed) is the cause
// of every document of that folder: the run names it once.
void tellNotCreated(const QString& fileName, const QString& reason)
{
    // The file is listed as unsaved even when its message is suppressed as a repeat of a folder's
    // cause.
    UnsavedReportFiles() << fileName;
    if (Program().BatchRunning) {
        const filehandle::ReasonNames names = filehandle::reasonNames(fileName, reason);
        if (names == filehandle::ReasonNames::Folder && BatchErrors.contains(reason))
            return;
        ReportOrderError("Der Report kann nicht erstellt werden.",
                         filehandle::aboutFile(QStringLiteral("%1: %2"), fileName, reason));
    } else {
        platform::showMessage("Der Report kann nicht erstellt werden.\r\n" + reason + "\r\n" + fileName);
    }
}

} // namespace

// Names the file and checks its place; a place refused leaves its telling to
// the file's Tell.
ReportFileWrite TPReport::takeFile()
{
    // An empty name becomes Report.pdf in the temporary folder, and a name without a folder is
    // placed in that folder.
    if (FileName.isEmpty())
        FileName = TempFolder() + "Report.pdf";
    else if (!FileName.contains('\\') && !FileName.contains('/'))
        FileName = TempFolder() + FileName;
    ReportFileWrite file;
    const QString fileName = FileName;
    const QString path = ToDiskPath(fileName);
    const QString shortName = QFileInfo(path).fileName();
    file.fileName_ = fileName;
    // A refused file keeps its telling for Tell and carries no document, so finishDoc discards the
    // report's document.
    auto refuse = [&](std::function<void()> tell) {
        file.refused_ = std::move(tell);
        return std::move(file);
    };
    QElapsedTimer waited;
    waited.start();
    // The loop retries until the place is free or refused. A viewer closed by CloseViewerOfFile
    // leads to an immediate retry.
    for (;;) {
        const QFileInfo target(path);
        if (target.exists() && !target.isFile()) {
            // A folder (or anything else no file) in the document's place is
            // no viewer's doing: waiting cannot help.
            const QString reason = target.isDir() ? QStringLiteral("Der Name bezeichnet ein Verzeichnis")
                                                  : QStringLiteral("Der Name bezeichnet keine Datei");
            return refuse([fileName, reason] { tellNotCreated(fileName, reason); });
        }
        if (target.isFile() && fileHeldByOther(path)) {
            // A viewer holds the file and denies writing it.
            if (CloseViewerOfFile(path))
                continue;
            const QString held = QString("Die Datei %1 wird bereits angezeigt.").arg(shortName);
            if (Unattended()) {
                // Nobody can close the viewer: try for ten seconds, then fail.
                if (waited.elapsed() >= 10000) {
                    return refuse([fileName, held] {
                        UnsavedReportFiles() << fileName;
                        ReportOrderError(held, fileName);
                    });
                }
                QThread::msleep(1000);
                continue;
            }
            const platform::Button b =
                TimedMessageDlg(fileName + "\r\n" + held + "\r\nBitte die Anzeige schließen", DlgType::Error,
                                {platform::Button::Abort}, 1);
            // Only Abort gives up; any other result of the dialog tries again.
            if (b == platform::Button::Abort)
                return refuse([fileName] { UnsavedReportFiles() << fileName; });
            continue;
        }
        file.path_ = path;
        // The accepted file takes the document, leaving the report without one.
        file.document_ = std::move(doc_);
        return file;
    }
}

ReportFileWrite::ReportFileWrite() = default;
ReportFileWrite::ReportFileWrite(ReportFileWrite&&) noexcept = default;
ReportFileWrite& ReportFileWrite::operator=(ReportFileWrite&&) noexcept = default;
ReportFileWrite::~ReportFileWrite() = default;

bool ReportFileWrite::Write()
{
    // A refused file writes nothing. The document is dropped after the first Write, so a second
    // call also returns false.
    if (refused_ || !document_)
        return false;
    // The old file is replaced only once the new one is written
    // completely; a failed save keeps it. A document of a print whose files
    // belong together goes into their set, put in place with it.
    try {
        PlanFileSet* set = PlanFileSet::inForce();
        if (set && set->takesDocuments()) {
            const QByteArray bytes = document_->SaveToBytes(&reason_);
            // The bytes are added to the set only when the save to memory reported no reason; the
            // set then puts the file in place together with the others.
            written_ = reason_.isEmpty() && set->add(path_, bytes, &reason_);
        } else {
            written_ = document_->SaveToFile(path_, &reason_);
        }
    } catch (const std::exception& e) {
        written_ = false;
        reason_ = QString::fromLocal8Bit(e.what());
    }
    document_.reset();
    return written_;
}

// Told on the thread that asked for the document (Write may run on a worker
// of the board files): the list of saved documents is that thread's.
void ReportFileWrite::Tell() const
{
    // Exactly one outcome is told: the stored refusal, the saved path added to the saved list, or
    // the reason the document was not created.
    if (refused_)
        refused_();
    else if (written_)
        SavedReportFiles() << QFileInfo(path_).absoluteFilePath();
    else
        tellNotCreated(fileName_, reason_);
}

void ShowReportFile(TPReport& report)
{
    // The absolute path is stored back in FileName, so later use of the report sees the same file
    // that was opened.
    report.FileName = QFileInfo(ToDiskPath(report.FileName)).absoluteFilePath();
    OpenDocumentFile(report.FileName);
}

void OutputReportFile(TPReport& report, const QString& target)
{
    // The target "Monitor" opens the document for viewing; any other target prints the file to
    // that target.
    if (target == "Monitor") {
        ShowReportFile(report);
        return;
    }
    // The wait cursor is set only when a QApplication runs, since a console application has no
    // cursor.
    const bool cursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    PrintDocumentFile(report.FileName, target);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
}
