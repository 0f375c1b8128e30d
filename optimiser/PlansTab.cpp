/*
 * Builds the plans tab: a row of paging buttons, the material and display combos, read-only kerf
 * and grain fields and a hidden cut-board button, above a paint box that shows the pager's image.
 * Each paging handler first sets the plans per page from the display combo. It then lets the pager
 * move, copies the pager's button states onto the buttons and repaints, and finally fills the
 * material combo if it is empty. The constructor registers two hooks through which drawings set
 * the plan fields and the cut button, and the destructor clears them. BookCutBoard books the
 * current page's boards against the flaw list in two passes: a trial on a copy, then the real
 * marking with remnants and produced counts.
 */
#include "optimiser/PlansTab.h"

#include "workspace/OrderModel.h"
#include "optimiser/FlawList.h"
#include "platform/Clock.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "workspace/ResultLine.h"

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
    // The image is resized to the box on every paint. The page is redrawn only when there is a
    // result and a page is shown (CurrentPlanPage > 0); with no result the box is plain light
    // grey.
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

// Every paging button starts disabled; syncButtons enables them from the pager's states once a
// plan has been shown.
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
    // Kept so that addControl can insert controls of the main window before the stretch at the
    // row's end.
    row_ = row;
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
    // Hidden until ShowFirstPlan shows it in flaw mode outside truck mode; UpdateCutButton does
    // nothing while it is hidden.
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
    connect(previous_, &QPushButton::clicked, this, &PlansTab::BBSeiteZurueckClick);
    connect(next_, &QPushButton::clicked, this, &PlansTab::BBSeiteVorClick);
    // activated and textActivated fire on the user's choice only, so setting the combos from code
    // does not page.
    connect(darstellung_, &QComboBox::activated, this, [this](int) { DarstellungChange(); });
    connect(material_, &QComboBox::textActivated, this, &PlansTab::TE_PlattenartChange);
    connect(cut_, &QPushButton::clicked, this, &PlansTab::ZuschnittButtonClick);

    Hooks().showPlanFields = [this](const resultline::PlanHeader& h) { showPlanFields(h); };
    Hooks().updateCutButton = [this](int page) { UpdateCutButton(page); };
}

PlansTab::~PlansTab()
{
    Hooks().showPlanFields = {};
    Hooks().updateCutButton = {};
}

// The button is enabled first, then disabled as soon as any P line of the page names a board
// already marked cut. The id field is 12 in flaw mode, else 11; section counts from 0, so field 12
// is section 11.
void PlansTab::UpdateCutButton(int page)
{
    if (cut_->isHidden())
        return;
    cut_->setEnabled(true);
    FlawListAccess& flaws = FlawListHooks();
    // Without flaw data the button is hidden and stays so until the next ShowFirstPlan.
    if (!flaws.LoadFlawData || !flaws.LoadFlawData()) {
        cut_->hide();
        return;
    }
    int first = -1, last = -1;
    FindPlanLines(page, first, last);
    const QStringList& lines = PlanResult();
    const int idField = Program().FlawMode ? 12 : 11;
    // first is still -1 when the page has no lines; the start is clamped to 0 and the end to the
    // list size.
    for (int i = std::max(first, 0); i <= last && i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("P|")) &&
            FlawBoardMarked(lines.at(i).section(QLatin1Char('|'), idField - 1, idField - 1)))
            cut_->setEnabled(false);
    }
}

void PlansTab::ZuschnittButtonClick()
{
    BookCutBoard();
    cut_->setEnabled(false);
}

void PlansTab::showPlanFields(const resultline::PlanHeader& h)
{
    if (material_->currentText() != h.material) {
        // The blocker keeps the combo's signals quiet while code selects the plan's material.
        const QSignalBlocker block(material_);
        const int i = material_->findText(h.material);
        if (i >= 0)
            material_->setCurrentIndex(i);
        else
            material_->setEditText(h.material);
    }
    // The kerf is held in tenths of a millimetre: 32 becomes 3.2 before formatting. A kerf of 0
    // leaves the field empty.
    kerf_->setText(h.kerf == 0 ? QString() : FloatToStrGeneral(double(h.kerf) / 10.0) + QStringLiteral(" mm"));
    // A turnable board has no grain direction.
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
    // Schedules a repaint, whose paintEvent redraws the current page.
    zeichnen_->update();
}

void PlansTab::UpdatePlansPerPage() { plans::UpdatePlansPerPage(darstellung_->currentIndex()); }

void PlansTab::ShowFirstPlan()
{
    {
        const QSignalBlocker block(material_);
        // Emptied under a blocker, because FillPlanMaterialCombo fills only an empty combo and
        // must refill it for the new result.
        material_->clear();
    }
    cut_->setVisible(Program().FlawMode && !Program().TruckMode);
    // At least 1 by 1, so that a box not yet laid out still gives an image to draw into.
    pager_.resize(std::max(1, zeichnen_->width()), std::max(1, zeichnen_->height()));
    pager_.ShowFirstPlan();
    syncButtons();
    // The first plan after a run names its material too.
    FillPlanMaterialCombo();
}

void PlansTab::FillPlanMaterialCombo()
{
    // Once filled, the list stays while paging; only ShowFirstPlan empties it.
    if (material_->count() > 0)
        return;
    const QSignalBlocker block(material_);
    material_->addItems(PlanMaterials(PlanResult()));
    const int page = DrawState().CurrentPlanPage;
    int first, last;
    FindPlanLines(page, first, last);
    // Selects the material of the current page's first line; when findText gives -1, the combo has
    // no current item.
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

void PlansTab::BBSeiteVorClick()
{
    UpdatePlansPerPage();
    pager_.ShowNextPage();
    syncButtons();
    FillPlanMaterialCombo();
}

void PlansTab::BBSeiteZurueckClick()
{
    UpdatePlansPerPage();
    pager_.ShowPreviousPage();
    syncButtons();
    FillPlanMaterialCombo();
}

int PlansTab::DarstellungIndex() const { return darstellung_->currentIndex(); }

void PlansTab::addControl(QWidget* control)
{
    // Before the stretch at the end of the row.
    row_->insertWidget(row_->count() - 1, control);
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
    // No FillPlanMaterialCombo here: a user's choice implies the combo is already filled.
    pager_.ShowPlanOfMaterial(material);
    syncButtons();
}

// Each record "a;b;c;d" gives x from a to b and y measured from the opposite long edge, so y is
// mirrored. For a width of 20700 with c and d parsed as 1000 and 5000, y runs from 15700 to 19700.
// A b of 0 reaches the board's end, and a d of 0 reaches y 0.
QList<FlawArea> FlawAreasOfRecords(const QString& records, qint64 length, qint64 width)
{
    QList<FlawArea> out;
    for (const QString& record : records.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList n = record.split(QLatin1Char(';'));
        // Records of blanks only are skipped.
        if (record.trimmed().isEmpty())
            continue;
        const qint64 a = resultline::parseTenths(n.value(0));
        const qint64 b = resultline::parseTenths(n.value(1));
        const qint64 c = resultline::parseTenths(n.value(2));
        const qint64 d = resultline::parseTenths(n.value(3));
        FlawArea f;
        f.x1 = a;
        f.x2 = b == 0 ? length : b;
        f.y1 = width - (d == 0 ? width : d);
        f.y2 = width - c;
        out.append(f);
    }
    return out;
}

QString FlawsInside(const QList<FlawArea>& flaws, qint64 x, qint64 y, qint64 length, qint64 width)
{
    QString out;
    auto mm = [](qint64 tenths) { return FloatToStrGeneral(double(tenths) / 10.0); };
    for (const FlawArea& f : flaws) {
        // Only flaws that overlap the rectangle count; one that merely touches an edge is skipped.
        if (x >= f.x2 || f.x1 >= x + length || y >= f.y2 || f.y1 >= y + width)
            continue;
        // Clipped to the rectangle and made relative to it. A flaw from x 1000 to 3000 against a
        // rectangle at x 2000 with length 5000 gives 0 to 1000 tenths, written "0;100" in
        // millimetres.
        out += mm(std::max<qint64>(0, f.x1 - x)) + QLatin1Char(';') + mm(std::min(length, f.x2 - x)) +
               QLatin1Char(';') + mm(std::max<qint64>(0, f.y1 - y)) + QLatin1Char(';') +
               mm(std::min(width, f.y2 - y)) + QLatin1Char('|');
    }
    return out;
}

bool BookCutBoard()
{
    const ProgramState& program = Program();
    FlawListAccess& access = FlawListHooks();
    // Nothing is booked in truck mode or without loaded flaw data.
    if (program.TruckMode || !access.LoadFlawData || !access.LoadFlawData())
        return false;
    QStringList* flawList = access.FlawList ? access.FlawList() : nullptr;
    if (!flawList)
        return false;
    int first = -1, last = -1;
    FindPlanLines(DrawState().CurrentPlanPage, first, last);
    // A page without lines has nothing to book and counts as booked.
    if (first < 0 || first > last)
        return true;
    const QStringList lines = PlanResult();
    // Keeps the loops within the result when the page's range runs past it.
    last = std::min<int>(last, int(lines.size()) - 1);
    const int idField = program.FlawMode ? 12 : 11;
    auto fieldOf = [](const QString& line, int n) { return line.section(QLatin1Char('|'), n - 1, n - 1); };

    // Every board of the page first: one that cannot be booked stops the
    // booking before anything has changed.
    {
        // The trial marks a copy of the flaw list, with one timestamp for every board, so a
        // refusal returns before the real list changes.
        QStringList trial = *flawList;
        const QDateTime now = wallclock::Now();
        for (int i = first; i <= last; ++i) {
            const QString& line = lines.at(i);
            if (!line.startsWith(QLatin1String("P|")))
                continue;
            const QString id = fieldOf(line, idField);
            // Field 9 is the board count of the plan, 0 when it does not parse.
            const int c = resultline::parseCount(fieldOf(line, 9), 0);
            if (const int refused = MarkFlawLineCut(trial, id, c, Order().CurrentOrderFile, now)) {
                TellFlawBoardRefusal(id, refused);
                return false;
            }
        }
    }

    OrderGrid& grid = Order().SG_Quorix;
    QString material;
    QString boardId;
    QList<FlawArea> boardFlaws;
    int c = 0;
    for (int i = first; i <= last; ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("P|"))) {
            // A P line sets the material, board id, count and flaw areas that the R and T lines
            // after it use.
            material = fieldOf(line, 2);
            boardId = fieldOf(line, idField);
            c = resultline::parseCount(fieldOf(line, 9), 0);
            // A nonzero result ends the booking with false.
            if (MarkFlawBoardCut(boardId, c) != 0)
                return false;
            boardFlaws = FlawAreasOfRecords(FlawRecordsOfBoard(*flawList, boardId),
                                            resultline::parseTenths(fieldOf(line, 4)),
                                            resultline::parseTenths(fieldOf(line, 5)));
        } else if (line.startsWith(QLatin1String("R|"))) {
            const auto r = resultline::parseBlockLine(line);
            if (!r)
                continue;
            const qint64 width = r->width == 1 ? 0 : r->width;
            // Lengths go from tenths to millimetres; the flaws passed are clipped to the remnant.
            AddFlawRemnant(material, boardId, c, double(r->length) / 10.0, double(width) / 10.0,
                           FlawsInside(boardFlaws, r->x, r->y, r->length, width));
        } else if (line.startsWith(QLatin1String("T|"))) {
            // Only parts of boards and bars are produced pieces of a row.
            const auto t = resultline::parseBlockLine(line);
            if (!t || t->field4 != QLatin1String("P"))
                continue;
            // Row numbers outside 1 to RowCount()-1 are skipped.
            const int row = t->row();
            if (row < 1 || row >= grid.RowCount())
                continue;
            // Produced pieces grow by the pieces per plan times the board count: 5 already made, 2
            // pieces and 3 boards give 11.
            const qint64 done = resultline::parseCount(grid.Cell(ColGefertigt, row), 0) + qint64(t->pieces()) * c;
            grid.SetCell(ColGefertigt, row, QString::number(done));
        }
    }
    // The result stays: the plans are still those of this order.
    Order().MarkOrderModified(false);
    return true;
}

PlansTab* BuildPlansTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    // No margins, so the tab fills the page.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tab = new PlansTab(page);
    layout->addWidget(tab);
    return tab;
}

} // namespace plans
