#pragma once
// Paging through the cutting plans of the plans tab: first, previous, next
// and last page, previous and next material, the page of a material, of an
// order row or of a plan number, and the enabled states of the paging
// buttons. The pages are drawn into the pager's own image, which the plans
// tab shows; the drawing state is shared with printing, so the tab redraws
// its page (RedrawPlan) before paging on.

#include "optimiser/PlanDrawing.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace plans {

struct PagingButtons {
    bool first = false, previous = false, next = false, last = false, materialPrevious = false, materialNext = false;
};

// The page (counted from 1) that holds plan n; 0 when there is no plan n.
int PageOfPlan(const QStringList& lines, int n, int plansPerPage);
// Materials of all P lines, each once, in result order.
QStringList PlanMaterials(const QStringList& lines);
// The second field of a result line.
QString GetPlanMaterial(const QStringList& lines, int lineIndex);

class PlanPager {
public:
    // The paint box's size; the image is (re)made at this size.
    void resize(int width, int height);
    const QImage& image() const { return image_; }
    const PagingButtons& buttons() const { return buttons_; }
    int currentPage() const { return DrawState().CurrentPlanPage; }

    void ShowFirstPlan();
    void ShowPage(int n);
    void ShowPreviousPage();
    void ShowNextPage();
    void ShowLastPage();
    void ShowPreviousMaterial();
    void ShowNextMaterial();
    void ShowPlanOfMaterial(const QString& material);
    void ShowPlanOfPart(int row);
    void ShowPlanNumber(int n);
    void RedrawPlan();
    void UpdatePagingButtons();

private:
    template <class F> void draw(F&& f);
    QString materialOfPage(int page) const;
    int pageCount() const;
    QImage image_{400, 300, QImage::Format_RGB32};
    PagingButtons buttons_;
};

} // namespace plans
