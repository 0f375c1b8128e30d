#pragma once
// The plans tab "Schnittpläne" of the main window: the paint box
// `Zeichnen` with the paging buttons, the material and display combos, the
// plan fields and the cut-board button.

#include "optimiser/PlanPaging.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace plans {

class PlansTab : public QWidget {
    Q_OBJECT
public:
    explicit PlansTab(QWidget* parent = nullptr);
    PlanPager& pager() { return pager_; }

    // After an optimisation, an order load or a change of the display mode.
    void ShowFirstPlan();
    // The forwarders of the tab's controls.
    void BBErsteSeiteClick();
    void BBLetzteSeiteClick();
    void BBMatZurueckClick();
    void BBMatVorClick();
    void DarstellungChange();
    // Acts only on a choice made by the user (the combo's own activation),
    // never when code fills the combo.
    void TE_PlattenartChange(const QString& material);
    void FillPlanMaterialCombo();
    void UpdatePlansPerPage();
    void showPlanFields(const resultline::PlanHeader& h);

private:
    void syncButtons();
    PlanPager pager_;
    QWidget* zeichnen_ = nullptr;
    QPushButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr, *matPrevious_ = nullptr,
                *matNext_ = nullptr, *cut_ = nullptr;
    QComboBox *material_ = nullptr, *darstellung_ = nullptr;
    QLineEdit *kerf_ = nullptr, *grain_ = nullptr;
};

// Builds the tab's controls into the main window's page "Schnittpläne".
PlansTab* BuildPlansTab(QWidget* page);

} // namespace plans
