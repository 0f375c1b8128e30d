/*
 * Builds the assemblies tab: a splitter with the material and values grids above, the formula and
 * parts-list grids below, and a panel of two pictures beside them. The workspace's Changed
 * callback carries file names and pictures from the workspace into the page's widgets, and it is
 * cleared again when the page is destroyed. A GridWatcher filters the events of the three main
 * grids: it sets the modified flags on key presses and drops, opens the pick list, routes drops
 * onto the formula grid and gives hints. Each grid's popup menu gets shortcuts, and one extra
 * item, every time it opens.
 */
#include "app/AssembliesTab.h"

#include "app/FormulaCollection.h"
#include "app/SettingsDialogBehaviour.h"
#include "app/MainCommands.h"
#include "workspace/OrderFile.h"
#include "foundation/LibFiles.h"
#include "foundation/LookupList.h"
#include "foundation/Logs.h"
#include "masterdata/Services.h"
#include "reports/Services.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A picture of the tab; a double click edits its file.
class DrawingImage : public QLabel {
public:
    explicit DrawingImage(const QString& name, QWidget* parent) : QLabel(parent)
    {
        // The object name is the label's name on the page, as the caller passes it.
        setObjectName(name);
        setAlignment(Qt::AlignCenter);
        setMinimumSize(40, 40);
        setFrameShape(QFrame::StyledPanel);
        setStatusTip(QStringLiteral("Doppellick zum Ändern"));
    }
    QString fileName;
    // A picture that is there and cannot be shown says why in its place.
    void show(const QImage& image, const QString& path, const QString& problem)
    {
        fileName = path;
        // The tool tip names the problem where there is one, else the picture's path.
        setToolTip(problem.isEmpty() ? fileName : problem);
        setWordWrap(true);
        // An image takes precedence over the problem text, and with neither an empty pixmap clears
        // what was shown. The image is scaled once, to the label's size at the time of the call,
        // keeping its aspect ratio.
        if (!image.isNull())
            setPixmap(QPixmap::fromImage(image).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else if (!problem.isEmpty())
            setText(problem);
        else
            setPixmap(QPixmap());
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        // The editor has returned: the picture is what its file holds now.
        if (EditDrawing(fileName))
            ReloadShownPicture(fileName);
    }
};

// Key presses and drops set the modified flags; hints and drops on the
// formula grid.
class GridWatcher : public QObject {
public:
    // Both each grid and its viewport are watched: in a Qt scroll area, key presses reach the
    // grid, while drops and tool tip events reach the viewport. The viewports are kept here so
    // that eventFilter never has to ask a grid for them.
    GridWatcher(TMyGrid* material, TMyGrid* values, TMyGrid* formulas, QObject* parent)
        : QObject(parent), material_(material), values_(values), formulas_(formulas),
          valuesView_(values->viewport()), formulasView_(formulas->viewport())
    {
        for (TMyGrid* g : {material, values, formulas}) {
            g->installEventFilter(this);
            g->viewport()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The viewports are compared as kept: while a grid is being destroyed its
        // children still send events here, and the grid may not be asked then.
        const bool formula = watched == formulas_ || watched == formulasView_;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The cast gives null for a viewport, so only a key press at the grid itself opens the
            // pick list.
            auto* view = qobject_cast<TMyGrid*>(watched);
            if (view && (key->key() == Qt::Key_F4 ||
                         (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)))) {
                ShowAssemblyPickList(view);
                return true;
            }
            // Any other key, arrows included, marks the grid's part as changed and still goes on
            // to the grid, because the filter returns false.
            if (formula)
                AssemblyModifiedFlags().Formulas = true;
            else
                AssemblyModifiedFlags().Data = true;
        } else if (event->type() == QEvent::Drop) {
            // Drops on the material or values grids only set the data flag; the grid handles the
            // drop itself.
            if (!formula) {
                AssemblyModifiedFlags().Data = true;
                return false;
            }
            auto* drop = static_cast<QDropEvent*>(event);
            int col = 0, row = 0;
            // A drop outside any cell falls back to the grid's own handling.
            if (!formulas_->CellAt(drop->position().toPoint(), col, row))
                return false;
            GridModel& g = *formulas_->Model();
            // The view's column and row become model data coordinates, because DropOnFormulaGrid
            // works on the data cell.
            const int dataCol = g.DataColAt(col), dataRow = g.DataRowAt(row);
            QObject* source = drop->source();
            // The drag source may be the grid or its viewport, a direct child, so both count as
            // that grid.
            if (source == material_ || (source && source->parent() == material_))
                DropOnFormulaGrid(AssemblyDropSource::MaterialGrid, {}, dataCol, dataRow);
            else if (source == values_ || (source && source->parent() == values_))
                DropOnFormulaGrid(AssemblyDropSource::ValuesGrid, {}, dataCol, dataRow);
            else if (drop->mimeData()->hasText())
                DropOnFormulaGrid(AssemblyDropSource::OtherText, drop->mimeData()->text(), dataCol, dataRow);
            // Every drop inside a cell is accepted and consumed. A source that is neither grid and
            // carries no text drops nothing.
            drop->acceptProposedAction();
            return true;
        } else if (event->type() == QEvent::ToolTip && watched == valuesView_) {
            auto* help = static_cast<QHelpEvent*>(event);
            int col = 0, row = 0;
            const GridModel& g = *values_->Model();
            QString hint;
            // Only a non-empty cell in data column 5 gets a hint: the absolute path made from its
            // text. The event is consumed in every case, so the grid's own tool tip never shows.
            if (values_->CellAt(help->pos(), col, row) && g.DataColAt(col) == 5 &&
                !g.CellText(5, g.DataRowAt(row)).isEmpty())
                hint = AbsoluteFromKelvaPath(g.CellText(5, g.DataRowAt(row)));
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, values_);
            return true;
        } else if (event->type() == QEvent::ToolTip && watched == formulasView_) {
            auto* help = static_cast<QHelpEvent*>(event);
            int col = 0, row = 0;
            QString hint;
            if (formulas_->CellAt(help->pos(), col, row)) {
                const GridModel& g = *formulas_->Model();
                // The hint text comes from FormulaGridHint for the data cell under the pointer; an
                // empty hint hides any tip.
                hint = FormulaGridHint(g.DataColAt(col), g.DataRowAt(row));
            }
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, formulas_);
            return true;
        }
        return false;
    }

private:
    TMyGrid* material_;
    TMyGrid* values_;
    TMyGrid* formulas_;
    QWidget* valuesView_;
    QWidget* formulasView_;
};

} // namespace

void ShowAssemblyPickList(TMyGrid* view)
{
    const GridModel* m = view->Model();
    // The cell is fixed when the list opens, so later moves of the current cell do not change what
    // the fill procedure looks up for the typed text.
    const int col = m->CurrentDataCol(), row = m->CurrentDataRow();
    const LookupFillProc fill = [m, col, row](QWidget*, QListWidget* list, const QString& text) {
        FillAssemblyPickList(*m, col, row, list, text);
    };
    ShowLookupList(view, fill, true, 0);
}

namespace {

QToolButton* toolButton(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QLineEdit* fileNameEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Read-only: the field only shows the workspace's file name, set through Changed.
    e->setReadOnly(true);
    return e;
}

// "Farbe ändern" joins a grid's menu on its first right click.
// The grid's own items 1, 3 and 5 get their shortcuts whenever the menu opens.
void setMenuShortcuts(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    // Indices 0, 2 and 4 are the menu's first, third and fifth items. A menu with fewer items gets
    // only the shortcuts of the items it has.
    const std::pair<int, QKeySequence> keys[] = {{0, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
                                                 {2, QKeySequence(Qt::CTRL | Qt::Key_E)},
                                                 {4, QKeySequence(Qt::CTRL | Qt::Key_D)}};
    for (const auto& [index, key] : keys)
        if (index < items.size())
            items.at(index)->setShortcut(key);
}

void addColourItem(TMyGrid* view)
{
    // OnPopup runs on each opening, so the shortcuts are set again every time.
    view->OnPopup = [view] {
        QMenu* menu = view->PopupMenu();
        if (!menu)
            return;
        setMenuShortcuts(menu);
        // The item is found by its object name on later openings, so it is added only once.
        if (menu->findChild<QAction*>(QStringLiteral("FarbeAendern")))
            return;
        QAction* a = menu->addAction(QStringLiteral("Farbe ändern"));
        a->setObjectName(QStringLiteral("FarbeAendern"));
        QObject::connect(a, &QAction::triggered, view, [view] {
            GridModel* m = view->Model();
            const int row = m->CurrentDataRow();
            // Data rows below 1 take no colour.
            if (row < 1)
                return;
            // The colour dialog starts at white; a cancelled dialog changes nothing.
            const std::optional<QColor> c = ChooseColour(QColor(Qt::white), view);
            if (!c)
                return;
            // The colour goes to data column 1 of the current row only, and counts as a change of
            // the assembly data.
            m->SetCellColor(1, row, grid::fromQColor(*c));
            AssemblyModifiedFlags().Data = true;
        });
    };
}

} // namespace

// The page, its splitter of pictures (through imagePanel) and the workspace's Changed callback are
// set up together. Changed is called once at the end, so the widgets show the workspace's state
// from the start.
QWidget* BuildAssembliesPage(QSplitter*& imagePanel)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet9"));
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Anordnung der Zeichnungen"), page));
    auto* arrange = new QComboBox(page);
    arrange->setObjectName(QStringLiteral("Anordnung"));
    arrange->addItems({QStringLiteral("Einzeln"), QStringLiteral("Neben"), QStringLiteral("Über")});
    top->addWidget(arrange);
    top->addStretch(1);
    layout->addLayout(top);

    auto* body = new QSplitter(Qt::Horizontal, page);
    // Above: the assembly's material and values (BGRPanel, whose height the
    // per-user file keeps); below: its formulas.
    auto* left = new QSplitter(Qt::Vertical, body);
    left->setObjectName(QStringLiteral("BGRSplitter"));
    left->setChildrenCollapsible(false);
    auto* bgrPanel = new QWidget(left);
    bgrPanel->setObjectName(QStringLiteral("BGRPanel"));
    auto* ll = new QVBoxLayout(bgrPanel);
    ll->setContentsMargins(0, 0, 0, 0);
    // Material and values.
    auto* dataBar = new QHBoxLayout;
    auto* open1 = toolButton(QStringLiteral("SpeedButton1"), QStringLiteral("Öffnen"), QStringLiteral("Baugruppen-Daten lesen"), bgrPanel);
    auto* save1 = toolButton(QStringLiteral("SpeedButton2"), QStringLiteral("Speichern"), QStringLiteral("Baugruppen-Daten speichern"), bgrPanel);
    auto* new1 = toolButton(QStringLiteral("SpeedButton3"), QStringLiteral("Neu"), QStringLiteral("Neue Baugruppen-Daten"), bgrPanel);
    auto* dataName = fileNameEdit(QStringLiteral("BGRDatenDateiname"), bgrPanel);
    for (QWidget* x : {static_cast<QWidget*>(open1), static_cast<QWidget*>(save1), static_cast<QWidget*>(new1),
                       static_cast<QWidget*>(dataName)})
        dataBar->addWidget(x);
    ll->addLayout(dataBar);
    auto* dataGrids = new QSplitter(Qt::Horizontal, bgrPanel);
    auto* materialView = new TMyGrid(&w.BgrMaterialGrid, dataGrids);
    materialView->setObjectName(QStringLiteral("BgrMaterialGrid"));
    auto* valuesView = new TMyGrid(&w.BgrWerteGrid, dataGrids);
    valuesView->setObjectName(QStringLiteral("BgrWerteGrid"));
    dataGrids->addWidget(materialView);
    dataGrids->addWidget(valuesView);
    ll->addWidget(dataGrids, 1);
    // Formulas.
    auto* formulaPart = new QWidget(left);
    auto* fl = new QVBoxLayout(formulaPart);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* formulaBar = new QHBoxLayout;
    auto* open2 = toolButton(QStringLiteral("SpeedButton4"), QStringLiteral("Öffnen"), QStringLiteral("Baugruppen-Formeln lesen"), formulaPart);
    auto* save2 = toolButton(QStringLiteral("SpeedButton5"), QStringLiteral("Speichern"), QStringLiteral("Baugruppen-Formeln speichern"), formulaPart);
    auto* new2 = toolButton(QStringLiteral("SpeedButton6"), QStringLiteral("Neu"), QStringLiteral("Neue Baugruppen-Formeln"), formulaPart);
    auto* print = toolButton(QStringLiteral("SpeedButton7"), QStringLiteral("Drucken"), QStringLiteral("Formeln drucken"), formulaPart);
    auto* formulaName = fileNameEdit(QStringLiteral("BGRFormelnDateiname"), formulaPart);
    for (QWidget* x : {static_cast<QWidget*>(open2), static_cast<QWidget*>(save2), static_cast<QWidget*>(new2),
                       static_cast<QWidget*>(print), static_cast<QWidget*>(formulaName)})
        formulaBar->addWidget(x);
    fl->addLayout(formulaBar);
    auto* formulaPages = new QTabWidget(formulaPart);
    formulaPages->setObjectName(QStringLiteral("FormelSeiten"));
    auto* formulaView = new TMyGrid(&w.BGRFormelGrid, formulaPages);
    formulaView->setObjectName(QStringLiteral("BGRFormelGrid"));
    formulaPages->addTab(formulaView, QStringLiteral("Formeln"));
    auto* listsView = new TMyGrid(&w.StuecklistenGrid, formulaPages);
    listsView->setObjectName(QStringLiteral("StuecklistenGrid"));
    formulaPages->addTab(listsView, QStringLiteral("Mehrere Stücklisten"));
    fl->addWidget(formulaPages, 2);
    auto* importBar = new QHBoxLayout;
    auto* import1 = new QPushButton(QStringLiteral("Stückliste importieren"), formulaPart);
    import1->setObjectName(QStringLiteral("BitBtn1"));
    auto* import2 = new QPushButton(QStringLiteral("CAD importieren"), formulaPart);
    import2->setObjectName(QStringLiteral("BitBtn2"));
    auto* import3 = new QPushButton(QStringLiteral("Alle Stückliste importieren"), formulaPart);
    import3->setObjectName(QStringLiteral("BitBtn3"));
    importBar->addWidget(import1);
    importBar->addWidget(import2);
    importBar->addWidget(import3);
    importBar->addStretch(1);
    fl->addLayout(importBar);
    left->addWidget(bgrPanel);
    left->addWidget(formulaPart);
    // The formulas part takes twice the height of the material and values part when space is
    // shared out.
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 2);
    body->addWidget(left);

    imagePanel = new QSplitter(Qt::Horizontal, body);
    imagePanel->setObjectName(QStringLiteral("ImagePanel"));
    auto* image1 = new DrawingImage(QStringLiteral("BGRImage"), imagePanel);
    auto* image2 = new DrawingImage(QStringLiteral("BGRImage2"), imagePanel);
    imagePanel->addWidget(image1);
    imagePanel->addWidget(image2);
    // The second picture starts hidden; ArrangeDrawings shows or places it by the combo's index
    // (Einzeln, Neben, Über).
    image2->hide();
    body->addWidget(imagePanel);
    // The grids take three parts of the width and the pictures one.
    body->setStretchFactor(0, 3);
    body->setStretchFactor(1, 1);
    layout->addWidget(body, 1);
    QSplitter* panel = imagePanel;
    QObject::connect(arrange, &QComboBox::activated, page, [panel, image2](int mode) { ArrangeDrawings(panel, image2, mode); });

    // Refresh of file names and pictures.
    w.Changed = [dataName, formulaName, image1, image2] {
        TAssemblyWorkspace& ws = AssemblyWorkspace();
        dataName->setText(ws.BGRDatenDateiname);
        formulaName->setText(ws.BGRFormelnDateiname);
        image1->show(ws.BGRImage, ws.BGRImageHint, ws.BGRImageProblem);
        image2->show(ws.BGRImage2, ws.BGRImage2Hint, ws.BGRImage2Problem);
    };
    // Cleared on destruction, so that the workspace never calls into deleted widgets.
    QObject::connect(page, &QObject::destroyed, [] { AssemblyWorkspace().Changed = nullptr; });

    QObject::connect(open1, &QToolButton::clicked, page, [] { OpenAssemblyData(); });
    QObject::connect(save1, &QToolButton::clicked, page, [] { SaveAssemblyData(); });
    QObject::connect(new1, &QToolButton::clicked, page, [] { NewAssemblyData(); });
    QObject::connect(open2, &QToolButton::clicked, page, [] { OpenAssemblyFormulas(); });
    QObject::connect(save2, &QToolButton::clicked, page, [] { SaveAssemblyFormulas(); });
    QObject::connect(new2, &QToolButton::clicked, page, [] { NewAssemblyFormulas(); });
    QObject::connect(print, &QToolButton::clicked, page, [] {
        TPrinterChoice choice;
        // The dialog fills choice; an action of "Abbruch" leaves the sheet unprinted.
        ShowPrinterChoiceDialog(QStringLiteral("KELVAFormeln"), choice);
        if (choice.Action != QLatin1String("Abbruch"))
            PrintAssemblyFormulaSheet(choice);
    });
    const auto showOrder = [] {
        // Without a ShowOrderPage hook a successful import shows nothing.
        if (OrderHooks().ShowOrderPage)
            OrderHooks().ShowOrderPage();
    };
    // The parts-list and CAD buttons both run ImportAssemblyPartsList; either one moves to the
    // order page only when it returns true.
    QObject::connect(import1, &QPushButton::clicked, page, [showOrder] {
        if (ImportAssemblyPartsList())
            showOrder();
    });
    QObject::connect(import2, &QPushButton::clicked, page, [showOrder] {
        if (ImportAssemblyPartsList())
            showOrder();
    });
    QObject::connect(import3, &QPushButton::clicked, page, [showOrder] {
        if (ExpandPartsLists())
            showOrder();
    });
    // Cell buttons: a double click on the cell.
    QObject::connect(valuesView, &QAbstractItemView::doubleClicked, page, [](const QModelIndex& i) {
        const GridModel& g = AssemblyWorkspace().BgrWerteGrid;
        // Only data column 5 of the values grid chooses a picture; a double click on any other
        // column does nothing.
        if (g.dataColOfIndex(i.column()) == 5)
            ChooseValuePicture(g.dataRowOfIndex(i.row()));
    });
    QObject::connect(formulaView, &QAbstractItemView::doubleClicked, page, [](const QModelIndex& i) {
        const GridModel& g = AssemblyWorkspace().BGRFormelGrid;
        // In the formula grid only the BgrBibliothek column chooses a library file, while the
        // lists grid reacts to any column.
        if (g.dataColOfIndex(i.column()) == BgrBibliothek)
            ChooseLibraryFile(g.dataRowOfIndex(i.row()));
    });
    QObject::connect(listsView, &QAbstractItemView::doubleClicked, page, [](const QModelIndex& i) {
        ChoosePartsLists(AssemblyWorkspace().StuecklistenGrid.dataRowOfIndex(i.row()));
    });
    // Moving the current cell of the values grid shows the picture of its new row.
    QObject::connect(valuesView->selectionModel(), &QItemSelectionModel::currentChanged, page,
                     [](const QModelIndex& i) { ShowValuePicture(AssemblyWorkspace().BgrWerteGrid.dataRowOfIndex(i.row())); });
    // For each inserted view row, first to last, the row is converted to its data row.
    // AssemblyRowInserted runs only where data column 4 is still empty, so rows that come in with
    // text there are left as they are.
    QObject::connect(&w.BgrMaterialGrid, &QAbstractItemModel::rowsInserted, page, [](const QModelIndex&, int first, int last) {
        GridModel& g = AssemblyWorkspace().BgrMaterialGrid;
        for (int r = first; r <= last; ++r)
            if (g.CellText(4, g.dataRowOfIndex(r)).isEmpty())
                AssemblyRowInserted(g, g.dataRowOfIndex(r));
    });
    QObject::connect(&w.BgrWerteGrid, &QAbstractItemModel::rowsInserted, page, [](const QModelIndex&, int first, int last) {
        GridModel& g = AssemblyWorkspace().BgrWerteGrid;
        for (int r = first; r <= last; ++r)
            if (g.CellText(4, g.dataRowOfIndex(r)).isEmpty())
                AssemblyRowInserted(g, g.dataRowOfIndex(r));
    });
    addColourItem(materialView);
    addColourItem(valuesView);
    // As with the colour item, the Formelsammlung item is added once and the shortcuts are set on
    // every opening.
    formulaView->OnPopup = [formulaView] {
        QMenu* menu = formulaView->PopupMenu();
        if (!menu)
            return;
        setMenuShortcuts(menu);
        if (menu->findChild<QAction*>(QStringLiteral("Formelsammlung")))
            return;
        QAction* a = menu->addAction(QStringLiteral("Formelsammlung"));
        a->setObjectName(QStringLiteral("Formelsammlung"));
        QObject::connect(a, &QAction::triggered, formulaView, [] { ShowFormulaCollection(); });
    };
    // Parented to the page, the watcher is deleted with it.
    new GridWatcher(materialView, valuesView, formulaView, page);
    // The hook empties the parts-list grid by setting its rows to zero.
    OrderHooks().ClearAssemblyList = [] { AssemblyWorkspace().StuecklistenGrid.SetRows(0); };
    w.Changed();
    return page;
}
