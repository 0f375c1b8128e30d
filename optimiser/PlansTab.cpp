#include "optimiser/PlansTab.h"

#include "foundation/LibText.h"
#include "foundation/ProgramState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace plans {

namespace {

// The paint box: redraws the shown page before it paints, because printing
// shares the drawing state.
class PaintBox : public QWidget {
public:
    PaintBox(PlansTab* tab, QWidget* parent) : QWidget(parent), tab_(tab)
    {
        setObjectName(QStringLiteral("Zeichnen"));
        setMinimumSize(200, 150);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        PlanPager& pager = tab_->pager();
        pager.resize(width(), height());
        if (!PlanResult().isEmpty() && DrawState().CurrentPlanPage > 0)
            pager.RedrawPlan();
        QPainter p(this);
        if (PlanResult().isEmpty())
            p.fillRect(rect(), QColor(Qt::lightGray));
        else
            p.drawImage(0, 0, pager.image());
    }
private:
    PlansTab* tab_;
};

QPushButton* button(QWidget* parent, QBoxLayout* l, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(false);
    l->addWidget(b);
    return b;
}

} // namespace

PlansTab::PlansTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlansTab"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    first_ = button(this, row, "BBErsteSeite", QStringLiteral("Erste Seite"));
    previous_ = button(this, row, "BBSeiteZurueck", QStringLiteral("Seite zurück"));
    next_ = button(this, row, "BBSeiteVor", QStringLiteral("Seite vor"));
    last_ = button(this, row, "BBLetzteSeite", QStringLiteral("Letzte Seite"));
    matPrevious_ = button(this, row, "BBMatZurueck", QStringLiteral("Material zurück"));
    matNext_ = button(this, row, "BBMatVor", QStringLiteral("Material vor"));
    material_ = new QComboBox(this);
    material_->setObjectName(QStringLiteral("TE_Plattenart"));
    material_->setMinimumWidth(180);
    row->addWidget(material_);
    kerf_ = new QLineEdit(this);
    kerf_->setObjectName(QStringLiteral("TE_Schnittstaerke"));
    kerf_->setReadOnly(true);
    kerf_->setMaximumWidth(80);
    row->addWidget(kerf_);
    grain_ = new QLineEdit(this);
    grain_->setObjectName(QStringLiteral("TE_Struktur"));
    grain_->setReadOnly(true);
    grain_->setMaximumWidth(110);
    row->addWidget(grain_);
    darstellung_ = new QComboBox(this);
    darstellung_->setObjectName(QStringLiteral("Darstellung"));
    darstellung_->addItems({QStringLiteral("1 Plan"), QStringLiteral("4 Pläne")});
    row->addWidget(darstellung_);
    cut_ = new QPushButton(QStringLiteral("Platte wurde zugeschnitten"), this);
    cut_->setObjectName(QStringLiteral("ZuschnittButton"));
    cut_->hide();
    row->addWidget(cut_);
    row->addStretch(1);
    v->addLayout(row);
    zeichnen_ = new PaintBox(this, this);
    v->addWidget(zeichnen_, 1);

    connect(first_, &QPushButton::clicked, this, &PlansTab::BBErsteSeiteClick);
    connect(last_, &QPushButton::clicked, this, &PlansTab::BBLetzteSeiteClick);
    connect(matPrevious_, &QPushButton::clicked, this, &PlansTab::BBMatZurueckClick);
    connect(matNext_, &QPushButton::clicked, this, &PlansTab::BBMatVorClick);
    connect(previous_, &QPushButton::clicked, this, [this] {
        pager_.ShowPreviousPage();
        syncButtons();
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        pager_.ShowNextPage();
        syncButtons();
    });
    connect(darstellung_, &QComboBox::activated, this, [this](int) { DarstellungChange(); });
    connect(material_, &QComboBox::textActivated, this, &PlansTab::TE_PlattenartChange);
    // The cut-board booking needs the flaw list, which is not available yet.
    connect(cut_, &QPushButton::clicked, this, [] {});

    Hooks().showPlanFields = [this](const resultline::PlanHeader& h) { showPlanFields(h); };
}

void PlansTab::showPlanFields(const resultline::PlanHeader& h)
{
    if (material_->currentText() != h.material) {
        const QSignalBlocker block(material_);
        const int i = material_->findText(h.material);
        if (i >= 0)
            material_->setCurrentIndex(i);
        else
            material_->setEditText(h.material);
    }
    kerf_->setText(h.kerf == 0 ? QString() : FloatToStrGeneral(double(h.kerf) / 10.0) + QStringLiteral(" mm"));
    grain_->setText(h.turnable ? QStringLiteral("Ohne Struktur") : QStringLiteral("Mit Struktur"));
}

void PlansTab::syncButtons()
{
    const PagingButtons& b = pager_.buttons();
    first_->setEnabled(b.first);
    previous_->setEnabled(b.previous);
    next_->setEnabled(b.next);
    last_->setEnabled(b.last);
    matPrevious_->setEnabled(b.materialPrevious);
    matNext_->setEnabled(b.materialNext);
    zeichnen_->update();
}

void PlansTab::UpdatePlansPerPage() { plans::UpdatePlansPerPage(darstellung_->currentIndex()); }

void PlansTab::ShowFirstPlan()
{
    {
        const QSignalBlocker block(material_);
        material_->clear();
    }
    cut_->setVisible(Program().FlawMode && !Program().TruckMode);
    pager_.resize(std::max(1, zeichnen_->width()), std::max(1, zeichnen_->height()));
    pager_.ShowFirstPlan();
    syncButtons();
}

void PlansTab::FillPlanMaterialCombo()
{
    if (material_->count() > 0)
        return;
    const QSignalBlocker block(material_);
    material_->addItems(PlanMaterials(PlanResult()));
    const int page = DrawState().CurrentPlanPage;
    int first, last;
    FindPlanLines(page, first, last);
    material_->setCurrentIndex(material_->findText(GetPlanMaterial(PlanResult(), first)));
}

void PlansTab::BBErsteSeiteClick()
{
    UpdatePlansPerPage();
    ShowFirstPlan();
    FillPlanMaterialCombo();
}

void PlansTab::BBLetzteSeiteClick()
{
    UpdatePlansPerPage();
    pager_.ShowLastPage();
    syncButtons();
    FillPlanMaterialCombo();
}

void PlansTab::BBMatZurueckClick()
{
    UpdatePlansPerPage();
    pager_.ShowPreviousMaterial();
    syncButtons();
    FillPlanMaterialCombo();
}

void PlansTab::BBMatVorClick()
{
    UpdatePlansPerPage();
    pager_.ShowNextMaterial();
    syncButtons();
    FillPlanMaterialCombo();
}

void PlansTab::DarstellungChange()
{
    UpdatePlansPerPage();
    ShowFirstPlan();
    FillPlanMaterialCombo();
}

void PlansTab::TE_PlattenartChange(const QString& material)
{
    UpdatePlansPerPage();
    pager_.ShowPlanOfMaterial(material);
    syncButtons();
}

PlansTab* BuildPlansTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tab = new PlansTab(page);
    layout->addWidget(tab);
    return tab;
}

} // namespace plans
