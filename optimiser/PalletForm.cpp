/*
 * Builds and runs the pallet window: a size-label grid beside a board grid backed by a
 * PalletBoardModel, a summary label and two buttons. The board data lives in the order.
 * PrepareShow rebuilds the grid from Order().PalletBoardList and the master data, and StoreToOrder
 * writes it back; ShowPalletOptimisation calls both around the modal exec or, when unattended,
 * around a direct run. A run switches the pallet and order options off in the set-up dialog and in
 * the settings, reloads the optimisation ini values and calls the replaceable starter. It then
 * simulates stacking if a pallet order is set and refreshes the demand column. One window instance
 * is kept and reused.
 */
#include "optimiser/PalletForm.h"

#include "workspace/OrderModel.h"
#include "foundation/LibOrder.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/Palletising.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// A QPointer, so the stored window reads as null once the dialog object is destroyed; being
// function-local, it is created on the first call.
QPointer<TPalettenForm>& formInstance()
{
    static QPointer<TPalettenForm> f;
    return f;
}

// The main window is found by its object name "Form1". Null when no top-level widget has that
// name; the pallet window then gets no parent and is not centred.
QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1"))
            return w;
    return nullptr;
}

// Lengths and widths are kept as plain numbers and shown as "%0.1f mm".
class MillimetreDelegate : public TGridCellDelegate {
public:
    using TGridCellDelegate::TGridCellDelegate;
    // Text that is empty or not a strict number is shown unchanged; otherwise it gets one decimal
    // and the unit, so "2800" shows as "2800.0 mm". The stored cell text stays the plain number.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        const QString text = value.toString();
        double d = 0;
        if (text.isEmpty() || !grid::strictFloat(text, d))
            return text;
        return grid::formatPattern(QStringLiteral("%0.1f mm"), d);
    }
};

} // namespace

TPalettenForm::TPalettenForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PalettenForm"));
    setWindowTitle(QStringLiteral("Paletten-Optimierung"));
    setModal(true);
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout();
    Label1 = new QLabel(QStringLiteral("Optimierung "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPointSize(18);
    big.setBold(true);
    Label1->setFont(big);
    top->addWidget(Label1);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    BitBtn2->setIconSize(QSize(32, 32));
    top->addWidget(BitBtn2);
    top->addStretch(1);
    main->addLayout(top);

    AnzahlPalettenUndTeile = new QLabel(this);
    AnzahlPalettenUndTeile->setObjectName(QStringLiteral("AnzahlPalettenUndTeile"));
    main->addWidget(AnzahlPalettenUndTeile);

    auto* grids = new QHBoxLayout();
    grids->setSpacing(0);
    // A separate one-column, read-only grid placed directly left of the board grid with no
    // spacing, labelling each of the PalletBoardRows rows as "Größe n". Its rows are not tied to
    // the board model.
    RowHeading = new TMyGrid(this);
    RowHeading->setObjectName(QStringLiteral("RowHeading"));
    GridModel* rh = RowHeading->Model();
    rh->SetCols(1);
    rh->SetHeading(1, QStringLiteral("Größe"));
    rh->Column(1).readOnly = true;
    rh->ColumnChanged(1);
    rh->SetRows(PalletBoardRows);
    for (int r = 1; r <= PalletBoardRows; ++r)
        rh->SetCellText(1, r, QStringLiteral("Größe ") + QString::number(r));
    RowHeading->setFixedWidth(90);
    RowHeading->verticalHeader()->hide();
    grids->addWidget(RowHeading);

    boards_ = new PalletBoardModel(this);
    SetUpPalletBoardGrid(*boards_);
    PlattenGrid = new TMyGrid(boards_, this);
    PlattenGrid->setObjectName(QStringLiteral("PlattenGrid"));
    PlattenGrid->verticalHeader()->hide();
    // Grid column constants are 1-based and view columns 0-based, hence the -1. Plattenart and
    // Nachbestellen stay in the model and in the stored list but are not shown.
    PlattenGrid->setColumnHidden(PalPlattenart - 1, true);
    PlattenGrid->setColumnHidden(PalNachbestellen - 1, true);
    auto* mm = new MillimetreDelegate(PlattenGrid);
    PlattenGrid->setItemDelegateForColumn(PalLaenge - 1, mm);
    PlattenGrid->setItemDelegateForColumn(PalBreite - 1, mm);
    // Mouse releases on the cells reach eventFilter, which refreshes the lock display of the
    // current row after a click on the Gesperrt check box.
    PlattenGrid->viewport()->installEventFilter(this);
    grids->addWidget(PlattenGrid, 1);
    main->addLayout(grids, 1);

    auto* bottom = new QHBoxLayout();
    BestandEinlesen = new QPushButton(QStringLiteral("Bestand Einlesen"), this);
    BestandEinlesen->setObjectName(QStringLiteral("BestandEinlesen"));
    bottom->addWidget(BestandEinlesen);
    bottom->addStretch(1);
    main->addLayout(bottom);

    // Replaces the callback installed by SetUpPalletBoardGrid, so that end-of-edit goes through
    // the form's handler to the same PalletGridEndCellEdit.
    boards_->OnEndCellEdit = [this](int col, int row) { PlattenGridEndCellEdit(col, row); };
    connect(BitBtn2, &QPushButton::clicked, this, &TPalettenForm::BitBtn2Click);
    connect(BestandEinlesen, &QPushButton::clicked, this, &TPalettenForm::BestandEinlesenClick);
    resize(620, 380);
    FormCreate();
}

void TPalettenForm::FormCreate()
{
    BitBtn2->setToolTip(QStringLiteral("Optimierung\nohne Palettierung\nohne Reihenfolge"));
}

// The order of steps matters. The master record's sizes overwrite the restored grid and set stock
// to unlimited. The demand needs those sizes to match result lines. The stock cells are emptied
// last, so the window opens with blank stock.
void TPalettenForm::PrepareShow(bool closeAfterRun)
{
    OrderModel& order = Order();
    RestoreBoardGrid(*boards_, order.PalletBoardList);
    const QString material = FirstOrderMaterial(order.SG_Quorix);
    SetBoardMaterial(*boards_, material);
    ReadBoardSizes(*boards_, material);
    AnzahlPalettenUndTeile->setText(PalletSummaryText(order.SG_Quorix));
    ComputeBoardDemand(*boards_, order.OptimisationResult);
    EmptyStockCells(*boards_);
    closeAfterRun_ = closeAfterRun;
}

// StoreBoardGrid also changes the grid itself: it clears the reorder flags and fills the blank
// stock of unlocked rows before encoding.
void TPalettenForm::StoreToOrder() { Order().PalletBoardList = StoreBoardGrid(*boards_); }

void TPalettenForm::BitBtn2Click() { RunPalletOptimisation(); }

void TPalettenForm::BestandEinlesenClick() { ReadBoardSizes(*boards_, FirstOrderMaterial(Order().SG_Quorix)); }

void TPalettenForm::PlattenGridEndCellEdit(int col, int row) { PalletGridEndCellEdit(*boards_, col, row); }

void TPalettenForm::PlattenGridMouseUp() { ShowRowLock(*boards_, boards_->CurrentDataRow()); }

bool TPalettenForm::eventFilter(QObject* watched, QEvent* event)
{
    if (PlattenGrid && watched == PlattenGrid->viewport() && event->type() == QEvent::MouseButtonRelease)
        PlattenGridMouseUp();
    return QDialog::eventFilter(watched, event);
}

void TPalettenForm::RunPalletOptimisation()
{
    // Storing first puts the current grid into the order before the run starts.
    StoreToOrder();
    // The run from here goes without pallet and without order in the set-up
    // dialog; its pallet order only decides whether the simulation follows.
    if (TOptForm* f = OptForm()) {
        f->OptimierungNachPalette->setChecked(false);
        f->ReihenfolgeAufsteigend->setCurrentIndex(1);
        f->OptimierungNachReihenfolge->setChecked(false);
    }
    // The settings are set as well, because the engines read the settings in force and not the
    // dialog's widgets.
    settings::set(QStringLiteral("OptimierungNachPalette"), false);
    settings::set(QStringLiteral("ReihenfolgeAufsteigend"), 1);
    settings::set(QStringLiteral("OptimierungNachReihenfolge"), false);
    // Re-reads the [Optimierung] section of the main ini, so values written there since start-up
    // apply to this run.
    ReloadOptimisationSettings();
    // An empty starter runs nothing; the simulation and the demand below then work on the order's
    // existing result.
    if (PalletOptimisationStarter())
        PalletOptimisationStarter()();
    if (!settings::text(QStringLiteral("Palettenreihenfolge")).isEmpty())
        PalletSimulation();
    // The demand column is recomputed from the result the run left in the order.
    ComputeBoardDemand(*boards_, Order().OptimisationResult);
    // done() ends the modal exec started by ShowPalletOptimisation with the result Accepted.
    if (closeAfterRun_)
        done(QDialog::Accepted);
}

TPalettenForm* PalettenForm() { return formInstance().data(); }

std::function<void()>& PalletOptimisationStarter()
{
    // The default starter is the set-up dialog's run; returning a reference lets it be replaced.
    static std::function<void()> start = [] { StartOptimisationFromSetup(); };
    return start;
}

bool IsPalletBoardSelected(double length, double width)
{
    TPalettenForm* f = PalettenForm();
    return f && BoardSizeLocked(*f->boards(), length, width);
}

void ShowPalletOptimisation(bool closeAfterRun)
{
    QPointer<TPalettenForm>& f = formInstance();
    if (!f) {
        // The first creation also registers IsPalletBoardSelected through
        // SetPalletBoardSelectedCheck. That check stays false until this window exists.
        f = new TPalettenForm(mainWindow());
        SetPalletBoardSelectedCheck([](double length, double width) { return IsPalletBoardSelected(length, width); });
    }
    f->PrepareShow(closeAfterRun);
    if (!Unattended()) {
        if (QWidget* w = mainWindow())
            f->move(w->geometry().center() - f->rect().center());
        f->exec();
    } else {
        f->RunPalletOptimisation();
    }
    // f is null if the window was destroyed while it was open, and then nothing is stored.
    if (f)
        f->StoreToOrder();
}
