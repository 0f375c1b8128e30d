/*
 * Pages through the cutting plans of the result for the plans tab. A PlanPager keeps a bitmap,
 * draws one page into it through the thread's shared drawing state, then sets its paging buttons
 * from that state. Pages are found by asking FindPlanLines for page 1, 2, … until it reports no P
 * line, so counts and searches rescan the result each time. Stepping forward relies on
 * DrawState().CurrentLine and NextLine as the previous drawing left them.
 */
#include "optimiser/PlanPaging.h"

#include "platform/ProgramState.h"

#include <QPainter>

namespace plans {

namespace {
bool isPlanLine(const QString& line) { return line.startsWith(QLatin1String("P|")); }
} // namespace

// The material is the second field of the P line: the first call takes the leading field, the
// second returns the next one. An index outside the list gives an empty string.
QString GetPlanMaterial(const QStringList& lines, int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        return QString();
    QString rest = lines[lineIndex];
    resultline::TakeBarField(rest);
    return resultline::TakeBarField(rest);
}

// Each material appears once, in the order of its first P line; plans of A, B, A give A, B.
QStringList PlanMaterials(const QStringList& lines)
{
    QStringList out;
    for (int i = 0; i < lines.size(); ++i)
        if (isPlanLine(lines[i])) {
            const QString m = GetPlanMaterial(lines, i);
            if (!out.contains(m))
                out.append(m);
        }
    return out;
}

// Finds the index of the n-th P line, then walks pages from 1 until one spans that index. Gives 0
// when n < 1, when plan n does not exist, or when the pages run out first.
int PageOfPlan(const QStringList& lines, int n, int plansPerPage)
{
    if (n < 1)
        return 0;
    int seen = 0, index = -1;
    for (int i = 0; i < lines.size() && index < 0; ++i)
        if (isPlanLine(lines[i]) && ++seen == n)
            index = i;
    if (index < 0)
        return 0;
    for (int page = 1;; ++page) {
        int first, last;
        FindPlanLines(lines, page, first, last, plansPerPage);
        if (first < 0)
            return 0;
        if (index >= first && index <= last)
            return page;
    }
}

void PlanPager::resize(int width, int height)
{
    // An unchanged size keeps the bitmap and its picture; a size below 1 in either direction is
    // ignored.
    if (width < 1 || height < 1 || (image_.width() == width && image_.height() == height))
        return;
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(Qt::lightGray);
}

// Every drawing goes onto the pager's bitmap in screen mode; the painter ends when this returns.
template <class F> void PlanPager::draw(F&& f)
{
    QPainter p(&image_);
    TPlanCanvasRec rec;
    PreparePlanPaintBox(image_.width(), image_.height(), p, rec);
    f(rec);
}

QString PlanPager::materialOfPage(int page) const
{
    int first, last;
    FindPlanLines(page, first, last);
    return first < 0 ? QString() : GetPlanMaterial(PlanResult(), first);
}

// Three pages give n = 3: pages 1 to 3 have a P line, page 4 has none.
int PlanPager::pageCount() const
{
    int n = 0;
    for (;;) {
        int first, last;
        FindPlanLines(n + 1, first, last);
        if (first < 0)
            return n;
        ++n;
    }
}

void PlanPager::ShowFirstPlan()
{
    buttons_.previous = buttons_.next = false;
    // In flaw mode, pages hold one plan each.
    if (Program().FlawMode)
        SetPlansPerPage(1);
    DrawState().CurrentPlanPage = 1;
    ShowPage(1);
}

void PlanPager::ShowPage(int n)
{
    draw([n](TPlanCanvasRec& rec) { DrawPlan(n, rec); });
    UpdatePagingButtons();
}

void PlanPager::ShowPreviousPage() { ShowPage(DrawState().CurrentPlanPage - 1); }

void PlanPager::ShowNextPage()
{
    PlanDrawState& st = DrawState();
    // CurrentLine below 0 means the last drawing stopped at no further P line, so there is nothing
    // to step to.
    if (st.CurrentLine < 0)
        return;
    ++st.CurrentPlanPage;
    // Continues from where the previous drawing stopped instead of searching for the page again,
    // after clearing the bitmap to the background grey.
    draw([](TPlanCanvasRec& rec) {
        rec.Canvas->fillRect(QRect(0, 0, rec.Right, rec.Bottom), QColor(Qt::lightGray));
        DrawCurrentPlan(rec);
    });
    UpdatePagingButtons();
}

// An empty result still asks for page 1.
void PlanPager::ShowLastPage() { ShowPage(std::max(1, pageCount())); }

void PlanPager::ShowPreviousMaterial()
{
    const QString shown = materialOfPage(DrawState().CurrentPlanPage);
    // Shows the nearest earlier page whose material differs; nothing happens when there is none.
    for (int page = DrawState().CurrentPlanPage - 1; page >= 1; --page)
        if (materialOfPage(page) != shown) {
            ShowPage(page);
            return;
        }
}

void PlanPager::ShowNextMaterial()
{
    const QString shown = materialOfPage(DrawState().CurrentPlanPage);
    const int count = pageCount();
    for (int page = DrawState().CurrentPlanPage + 1; page <= count; ++page)
        if (materialOfPage(page) != shown) {
            ShowPage(page);
            return;
        }
}

void PlanPager::ShowPlanOfMaterial(const QString& material)
{
    const int count = pageCount();
    for (int page = 1; page <= count; ++page)
        if (materialOfPage(page) == material) {
            ShowPage(page);
            return;
        }
}

void PlanPager::ShowPlanOfPart(int row)
{
    const QStringList& lines = PlanResult();
    const int count = pageCount();
    for (int page = 1; page <= count; ++page) {
        int first, last;
        FindPlanLines(page, first, last);
        for (int i = first; i <= last; ++i) {
            const auto b = resultline::parseBlockLine(lines[i]);
            // Only blocks of kind T count as parts; the first page holding the row is shown.
            if (b && b->kind == QLatin1Char('T') && b->row() == row) {
                ShowPage(page);
                return;
            }
        }
    }
}

void PlanPager::ShowPlanNumber(int n)
{
    // The page that holds plan n, also where material changes make pages shorter.
    const int page = PageOfPlan(PlanResult(), n, PlansPerPage());
    // When no page holds plan n, page n itself is asked for.
    ShowPage(page > 0 ? page : n);
}

void PlanPager::RedrawPlan()
{
    const int page = DrawState().CurrentPlanPage;
    draw([page](TPlanCanvasRec& rec) { DrawPlan(page, rec); });
    UpdatePagingButtons();
}

void PlanPager::UpdatePagingButtons()
{
    buttons_.previous = DrawState().CurrentPlanPage >= 2;
    // Next needs the last drawing to have stopped at a P line with lines still unread; the first
    // and last buttons and the material buttons follow previous and next.
    buttons_.next = DrawState().CurrentLine >= 0 && DrawState().NextLine < PlanResult().size();
    buttons_.first = buttons_.materialPrevious = buttons_.previous;
    buttons_.last = buttons_.materialNext = buttons_.next;
}

} // namespace plans
