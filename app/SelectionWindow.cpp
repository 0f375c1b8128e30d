/*
 * Holds the selection window's table and its file. Free functions read and write the bar-separated
 * file, clean cell texts, choose where the window goes beside the main window and work out its
 * Min/Max geometry. TSelectionGrid and Tausw_fenster connect these to Qt events. The window is
 * created once by ausw_fenster(), and loading, showing and saving all reach the same Cells model
 * through it. SelectionMinimised() is one process-wide flag read by SelectionModeGeometry,
 * SelectionCaption and ausw_fenster(), so every state change has to go through
 * SelectionModeGeometry to keep the flag and the Min/Max rectangles in MainSettings() in step.
 */
#include "app/SelectionWindow.h"

#include "foundation/PathLookup.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "app/ToolDialogs.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

QString SelectionFileName()
{
    // Built anew on each call, so a changed HomeDirectory is picked up.
    return JoinDiskPath(DiskPath(Program().HomeDirectory), QStringLiteral("Auswahl.DAT"));
}

QString SelectionCellText(const QString& text)
{
    QString s = text;
    // CR LF is replaced first so that a Windows line break becomes one blank, not two: "a\r\nb"
    // gives "a b", not "a  b".
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A "|" left in a cell would split it into two fields on the next load, so it becomes U+00A6.
    s.replace(QLatin1Char('|'), QChar(0x00A6));
    return s;
}

bool LoadSelectionFile(TMyStringGrid& grid, const QString& path)
{
    QStringList lines;
    if (!codepage::readAnsiLines(path, &lines))
        return false;
    // l starts at -1, so the first line is read as column widths and each later line fills grid
    // row l (0 for the heading row).
    int l = -1;
    for (const QString& line : lines) {
        QString rest = line;
        int f = 0;
        for (;;) {
            // Columns and rows are only ever added, never removed. Even an empty line goes once
            // through this body, so it still makes the grid hold row l before rest is found empty.
            if (grid.GetColCount() < f + 1)
                grid.SetColCount(f + 1);
            if (l >= 0 && grid.GetRowCount() < l + 1)
                grid.SetRowCount(l + 1);
            const QString field = TakeBarField(rest);
            if (l < 0) {
                int32_t width = 0;
                // A width that is not a strict integer is skipped, and that column keeps its
                // current width.
                if (StrictTextToInt(field.trimmed(), &width))
                    grid.SetColumnWidth(f, width);
            } else {
                grid.SetDisplayCell(f, l, field);
            }
            if (rest.isEmpty())
                break;
            ++f;
        }
        ++l;
    }
    return true;
}

bool SaveSelectionFile(const TMyStringGrid& grid, const QString& path, QString* error)
{
    QStringList lines;
    QString widths;
    for (int c = 0; c < grid.GetColCount(); ++c)
        widths += QString::number(grid.GetColumnWidth(c)) + QLatin1Char('|');
    lines << widths;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        QString line;
        for (int c = 0; c < grid.GetColCount(); ++c)
            line += SelectionCellText(grid.GetDisplayCell(c, r)) + QLatin1Char('|');
        lines << line;
    }
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    const atomicfile::WriteResult written = atomicfile::writeText(path, text);
    // The reason is stored only when the caller passed an error pointer. The result itself comes
    // from written.ok.
    if (!written && error)
        *error = written.reason;
    return written.ok;
}

bool SelectionHoldsSomething(const TMyStringGrid& grid)
{
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColCount(); ++c)
            if (!grid.GetDisplayCell(c, r).trimmed().isEmpty())
                return true;
    return false;
}

QRect SelectionWindowPlace(const QRect& window, const QRect& mainFrame, const QRect& fieldsArea, const QRect& gridArea,
                           const QRect& screen)
{
    // A window that does not overlap the fields area keeps its rectangle unchanged.
    if (!window.intersects(fieldsArea))
        return window;
    QRect r = window;
    // Right side first. For example, with the main frame's right edge at 1199, a 300-wide window
    // and the screen's right edge at 1919, 1499 <= 1919 holds, so the window moves to x 1200. Its
    // top is held at or below the screen top.
    if (mainFrame.right() + window.width() <= screen.right()) {
        r.moveTopLeft(QPoint(mainFrame.right() + 1, std::max(mainFrame.top(), screen.top())));
        return r;
    }
    // Left side only when the right side has no room; the window's right edge then touches the
    // main frame's left edge.
    if (mainFrame.left() - window.width() >= screen.left()) {
        r.moveTopLeft(QPoint(mainFrame.left() - window.width(), std::max(mainFrame.top(), screen.top())));
        return r;
    }
    // No room on either side, so the window's bottom-right corner is aligned with the grid area's.
    r.moveBottomRight(gridArea.bottomRight());
    // A grid smaller than the window: the window starts at the grid's top.
    if (r.top() < gridArea.top())
        r.moveTop(gridArea.top());
    return r;
}

bool DropIntoSelection(TMyStringGrid& grid, const QString& text, int col, int row)
{
    // Row 0 is the heading row and cannot take a drop. Indices outside the grid are rejected and
    // leave it unchanged.
    if (row <= 0 || row >= grid.GetRowCount() || col < 0 || col >= grid.GetColCount())
        return false;
    grid.SetDisplayCell(col, row, SelectionCellText(text));
    return true;
}

bool& SelectionMinimised()
{
    // Starts true to match the Min geometry that ausw_fenster() gives a new window. It is returned
    // by reference so callers can set it.
    static bool minimised = true;
    return minimised;
}

std::optional<QRect> SelectionModeGeometry(const QString& mode, const QRect& current)
{
    MainSettingsValues& s = MainSettings();
    bool& minimised = SelectionMinimised();
    // The mode is compared case-insensitively, so "max" also works.
    if (mode.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0) {
        // OnMouseOver calls this on every mouse move. Returning nullopt while the window is
        // already Max keeps the stored Min rectangle from being overwritten with Max geometry.
        if (!minimised)
            return std::nullopt;
        // The geometry being left is stored as the Min rectangle before the flag flips, and the
        // stored Max rectangle is returned.
        s.Breite_Min = current.width();
        s.Hoehe_Min = current.height();
        s.Oben_Min = current.top();
        s.Links_Min = current.left();
        minimised = false;
        return QRect(s.Links_Max, s.Oben_Max, s.Breite_Max, s.Hoehe_Max);
    }
    if (mode.compare(QLatin1String("MIN"), Qt::CaseInsensitive) == 0) {
        if (minimised)
            return std::nullopt;
        s.Breite_Max = current.width();
        s.Hoehe_Max = current.height();
        s.Oben_Max = current.top();
        s.Links_Max = current.left();
        minimised = true;
        return QRect(s.Links_Min, s.Oben_Min, s.Breite_Min, s.Hoehe_Min);
    }
    // Any other mode string changes neither the flag nor the settings.
    return std::nullopt;
}

QString SelectionCaption()
{
    return MainSettings().AuswahlTitel + (SelectionMinimised() ? QStringLiteral(" [Min]") : QStringLiteral(" [Max]"));
}

// ---------------------------------------------------------------------------

namespace {

// The text of the source's current cell.
QString currentCellOf(QObject* source)
{
    // Only a TMyGrid with a model has a current cell; anything else yields an empty text.
    auto* view = qobject_cast<TMyGrid*>(source);
    if (!view || !view->Model())
        return {};
    const QModelIndex idx = view->currentIndex();
    if (!idx.isValid())
        return {};
    GridModel* m = view->Model();
    // The view's index is mapped through the model's data column and row, so the text comes from
    // the data cell shown at that position.
    return m->CellText(m->dataColOfIndex(idx.column()), m->dataRowOfIndex(idx.row()));
}

} // namespace

TSelectionGrid::TSelectionGrid(TMyStringGrid* model, QWidget* parent) : TMyGrid(model, parent)
{
    // Tracking on both the widget and its viewport makes mouseMoveEvent fire with no button held,
    // so hovering alone can grow the window.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void TSelectionGrid::dragEnterEvent(QDragEnterEvent* e)
{
    // Only drags coming from a TMyGrid are taken. Entering also grows the window to Max so the
    // drop lands on the full-size grid.
    if (qobject_cast<TMyGrid*>(e->source())) {
        e->acceptProposedAction();
        if (OnMouseOver)
            OnMouseOver();
        return;
    }
    e->ignore();
}

void TSelectionGrid::dragMoveEvent(QDragMoveEvent* e)
{
    // The move must be accepted too, or Qt refuses the drop.
    if (qobject_cast<TMyGrid*>(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSelectionGrid::dropEvent(QDropEvent* e)
{
    // A drag that starts in this grid is ignored and is not handled as a drop.
    if (!qobject_cast<TMyGrid*>(e->source()) || e->source() == this) {
        e->ignore();
        return;
    }
    int displayCol = 0, displayRow = 0;
    auto* cells = static_cast<TMyStringGrid*>(Model());
    if (CellAt(e->position().toPoint(), displayCol, displayRow)
        && DropIntoSelection(*cells, currentCellOf(e->source()), displayCol - 1, cells->DataRowAt(displayRow))) {
        Frame().SelectionModified = true;
    }
    // The drop is accepted even when no cell was set.
    e->acceptProposedAction();
}

void TSelectionGrid::mousePressEvent(QMouseEvent* e)
{
    // Any click marks the content as changed, before the base class handles it.
    Frame().SelectionModified = true;
    TMyGrid::mousePressEvent(e);
}

void TSelectionGrid::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseOver)
        OnMouseOver();
    TMyGrid::mouseMoveEvent(e);
}

void TSelectionGrid::keyPressEvent(QKeyEvent* e)
{
    // Typing begins an edit of the cell.
    if (!e->text().isEmpty())
        Frame().SelectionModified = true;
    TMyGrid::keyPressEvent(e);
}

Tausw_fenster::Tausw_fenster(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ausw_fenster"));
    // Closing this window does not count toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Auswahl Fenster"));
    Cells = new TMyStringGrid(this);
    Cells->setObjectName(QStringLiteral("auswahl_grid"));
    Cells->SetColCount(1);
    // Two rows: the heading row 0 and one empty data row.
    Cells->SetRowCount(2);
    Cells->SetOptions(TMyGridOption::opDragDrop | TMyGridOption::opAlwaysSelectCell);
    Cells->SetRowBarOn(false);
    // A line is added when the last one receives text.
    Cells->OnEndCellEdit = [this](int dataCol, int dataRow) {
        const QString text = Cells->CellText(dataCol, dataRow);
        // Typed text is cleaned only when it holds a bar or a line break, so that the file can
        // keep it.
        if (SelectionCellText(text) != text)
            Cells->SetCellText(dataCol, dataRow, SelectionCellText(text));
        Frame().SelectionModified = true;
        // An edit that leaves text in the last data row (rows are numbered 1 to Rows()) appends an
        // empty row to type into.
        if (dataRow == Cells->Rows() && !text.isEmpty())
            Cells->AppendRow();
    };
    auswahl_grid = new TSelectionGrid(Cells, this);
    auswahl_grid->setObjectName(QStringLiteral("auswahl_grid"));
    auswahl_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    auswahl_grid->horizontalHeader()->setSectionsMovable(true);
    auswahl_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Hovering over the grid asks for the Max state; losing activation (changeEvent) returns it to
    // Min.
    auswahl_grid->OnMouseOver = [this] { SetSelectionWindowMode(QStringLiteral("MAX")); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(auswahl_grid);
}

void Tausw_fenster::SetSelectionWindowMode(const QString& mode)
{
    const QRect current(pos(), size());
    if (const auto g = SelectionModeGeometry(mode, current)) {
        move(g->topLeft());
        resize(g->size());
        // The caption changes only when the state actually changed.
        setWindowTitle(SelectionCaption());
    }
    // On MAX a visible window is activated even if it is already Max, so that a later loss of
    // activation can shrink it again.
    if (mode.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 && isVisible())
        activateWindow();
}

void Tausw_fenster::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The base handler runs first. Deactivation shrinks the window to Min.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        SetSelectionWindowMode(QStringLiteral("MIN"));
}

Tausw_fenster& ausw_fenster()
{
    // The QPointer becomes null if the window is destroyed, so the next call builds a new one.
    static QPointer<Tausw_fenster> form;
    if (!form) {
        form = new Tausw_fenster(ToolWindowParent());
        // The window starts small.
        const MainSettingsValues& s = MainSettings();
        // A new window starts from the Min geometry, whatever state an earlier instance left in
        // the shared flag.
        SelectionMinimised() = true;
        form->move(s.Links_Min, s.Oben_Min);
        form->resize(s.Breite_Min, s.Hoehe_Min);
        form->setWindowTitle(SelectionCaption());
    }
    return *form;
}

TMyStringGrid& SelectionGrid()
{
    return *ausw_fenster().Cells;
}

void LoadSelectionWindow()
{
    Tausw_fenster& w = ausw_fenster();
    // The wait cursor is restored right after the read, on success and on failure alike.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = LoadSelectionFile(*w.Cells, SelectionFileName());
    QGuiApplication::restoreOverrideCursor();
    if (loaded) {
        // Column widths from the file are applied, and the content counts as unchanged, only after
        // a successful read.
        w.auswahl_grid->applyLayout();
        Frame().SelectionModified = false;
    }
    // An empty window is not shown; "Auswahlfenster" of the menu shows it.
    if (MainSettings().AuswahlAktiv && !Unattended() && SelectionHoldsSomething(*w.Cells))
        ShowSelectionWindow();
}

void ShowSelectionWindow()
{
    Tausw_fenster& w = ausw_fenster();
    // Never over the main window's fields.
    if (QWidget* main = ToolWindowParent(); main && main->isVisible()) {
        const QRect frame = main->frameGeometry();
        QRect fields = frame;
        QRect grid = main->geometry();
        // When the named grid child of the main window is visible, its global rectangle becomes
        // the grid area and the fields area is the frame above it. Otherwise the fields area is
        // the whole frame, so any overlap moves the window.
        if (auto* view = main->findChild<QWidget*>(QStringLiteral("SG_Quorix")); view && view->isVisible()) {
            grid = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
            fields.setBottom(grid.top() - 1);
        }
        // Falls back to the primary screen, and to the main frame itself when no screen is known.
        QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        const QRect place = SelectionWindowPlace(w.frameGeometry(), frame, fields, grid,
                                                 screen ? screen->availableGeometry() : frame);
        // The window is moved only when a different place came out.
        if (place != w.frameGeometry())
            w.move(place.topLeft());
    }
    w.show();
    w.raise();
}

bool SaveSelectionWindow()
{
    QString error;
    if (!SaveSelectionFile(SelectionGrid(), SelectionFileName(), &error)) {
        platform::showMessage(QStringLiteral("Das Auswahlfenster konnte nicht gespeichert werden:\r\n")
                              + SelectionFileName() + QStringLiteral("\r\n") + error);
        return false;
    }
    // The changed mark is cleared only after a successful write.
    Frame().SelectionModified = false;
    return true;
}
