#pragma once
// The plans tab "Schnittpläne" of the main window: the paint box
// `Zeichnen` with the paging buttons, the material and display combos, the
// plan fields and the cut-board button.

#include "optimiser/PlanPaging.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace plans {

class PlansTab : public QWidget {
    Q_OBJECT
public:
    explicit PlansTab(QWidget* parent = nullptr);
    // Takes its screen hooks back, so that later drawings do not call a gone tab.
    ~PlansTab() override;
    PlanPager& pager() { return pager_; }

    // After an optimisation, an order load or a change of the display mode.
    void ShowFirstPlan();
    // The forwarders of the tab's controls.
    void BBErsteSeiteClick();
    void BBLetzteSeiteClick();
    void BBMatZurueckClick();
    void BBMatVorClick();
    void BBSeiteVorClick();
    void BBSeiteZurueckClick();
    void DarstellungChange();
    // Acts only on a choice made by the user (the combo's own activation),
    // never when code fills the combo.
    void TE_PlattenartChange(const QString& material);
    void FillPlanMaterialCombo();
    void UpdatePlansPerPage();
    void showPlanFields(const resultline::PlanHeader& h);
    // Called by every screen drawing: the cut-board button is enabled unless
    // a board of the page is marked cut; hidden when there are no flaw data.
    void UpdateCutButton(int page);
    // "Platte wurde zugeschnitten": books the page's boards, then disables
    // the button.
    void ZuschnittButtonClick();
    // The display combo's item (0 one plan, 1 four plans).
    int DarstellungIndex() const;
    // Adds a control of the main window to the tab's button row.
    void addControl(QWidget* control);
    // Brings the buttons and the paint box in line with the pager.
    void refresh() { syncButtons(); }

private:
    void syncButtons();
    PlanPager pager_;
    QWidget* zeichnen_ = nullptr;
    QPushButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr, *matPrevious_ = nullptr,
                *matNext_ = nullptr, *cut_ = nullptr;
    QComboBox *material_ = nullptr, *darstellung_ = nullptr;
    QLineEdit *kerf_ = nullptr, *grain_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// The flaws of a board (tenths of a millimetre, board coordinates) that
// overlap the rectangle x, y, length, width, as "x1;x2;y1;y2|" records in
// millimetres relative to the rectangle.
struct FlawArea {
    qint64 x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
QString FlawsInside(const QList<FlawArea>& flaws, qint64 x, qint64 y, qint64 length, qint64 width);
// The flaw areas of a board of length x width (tenths) from its flaw records
// ("a;b;c;d|" in mm; y measured from the other long edge).
QList<FlawArea> FlawAreasOfRecords(const QString& records, qint64 length, qint64 width);

// Books the boards of the page shown (`CurrentPlanPage`) as cut: in flaw
// mode, outside truck mode, with the flaw data loaded. Every board of the
// page is checked first; when one is not in the flaw list or already cut,
// nothing is booked and the result is false. Otherwise the boards are marked
// cut, their offcuts become flaw-list remnants with the flaws inside them,
// and the parts add to the produced count of their order rows (column 20).
bool BookCutBoard();

// Builds the tab's controls into the main window's page "Schnittpläne".
PlansTab* BuildPlansTab(QWidget* page);

} // namespace plans
