/*
 * Shows one shared, lazily created list of matching entries under whatever control is being typed
 * into, and puts the chosen entry back into that control. The list is reparented to the window of
 * the control asking for it, placed by GetLookupPlacement and filled by the caller's procedure.
 * Releasing an editing key restarts a single-shot timer, whose expiry shows the list for the last
 * control seen. While the list is visible, key-down handles Return, Escape, Up and Down, and a
 * left click or Return copies the selected entry back through PutLookupText. The lookup query
 * builds a prepared SELECT with at most one bound value and uses TOP or LIMIT depending on the
 * driver.
 */
#include "foundation/LookupList.h"

#include "foundation/DataModule.h"
#include "foundation/EditControls.h"
#include "foundation/Grid.h"
#include "platform/ListRows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

namespace {

// A QPointer, so it reads as null once the window it was reparented to deletes it;
// CreateLookupList then builds a new one.
QPointer<TMyListBox> g_list;
// The control that last showed the list: MouseUp accepts into it and AcceptLookupEntry gives it
// back the focus.
QPointer<QWidget> g_owner;
int g_delayMs = 40;
// Created on the first delayed key release and parented to the application object, so it lasts for
// the run.
QTimer* g_timer = nullptr;
// Overwritten by every key release, so only the last control and fill are shown when the timer
// fires; a destroyed control reads as null and shows nothing.
QPointer<QWidget> g_pendingControl;
LookupFillProc g_pendingFill;

// The control that holds the text: a windowed control with child controls
// (other than an edit with a button) is served through its first child.
QWidget* textControl(QWidget* control)
{
    // Item views are handled by GetLookupPlacement and PutLookupText before this is reached;
    // button edits are served by the control itself.
    if (!control || qobject_cast<QAbstractItemView*>(control) || qobject_cast<TButtonEdit*>(control))
        return control;
    // An editable combo is served through its line edit; a non-editable one stays itself and
    // controlText reads its current text.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit() ? static_cast<QWidget*>(combo->lineEdit()) : control;
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control))
        return control;
    // Any other widget falls back to its first direct child widget, or to itself when it has none.
    const auto children = control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? control : children.first();
}

QString controlText(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return le->text();
    if (auto* te = qobject_cast<QTextEdit*>(w))
        return te->toPlainText();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return pe->toPlainText();
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentText();
    return w->windowTitle();
}

void caretToEnd(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        // The caret goes to the end with nothing selected, so the next typed key extends the text
        // instead of replacing it.
        le->setCursorPosition(le->text().size());
        le->deselect();
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->moveCursor(QTextCursor::End);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->moveCursor(QTextCursor::End);
    }
}

void setControlText(QWidget* w, const QString& text)
{
    // Widgets of none of these types are left unchanged.
    if (auto* le = qobject_cast<QLineEdit*>(w))
        le->setText(text);
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        te->setPlainText(text);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(text);
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        cb->setEditText(text);
}

} // namespace

// ---------------------------------------------------------------------------
// The list

TMyListBox::TMyListBox(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("LookupList"));
    // Mouse tracking lets the selection follow the pointer with no button pressed; NoFocus keeps
    // the keyboard focus, and so the typing, in the edited control.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    QPalette pal = palette();
    // Tooltip colours are used for the background and the text.
    pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    setPalette(pal);
    setFrameShape(QFrame::Box);
    platform::FitRowsToAccents(*this);
}

void TMyListBox::MouseMove(const QPoint& pos)
{
    if (QListWidgetItem* it = itemAt(pos))
        setCurrentItem(it);
}

void TMyListBox::MouseUp()
{
    AcceptLookupEntry(g_owner);
}

void TMyListBox::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(e->position().toPoint());
    QListWidget::mouseMoveEvent(e);
}

void TMyListBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class handles the release first; only a left-button release accepts the entry.
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        MouseUp();
}

TMyListBox* CreateLookupList()
{
    if (!g_list) {
        // Created without a parent and hidden; ShowLookupList reparents it to the window it is
        // shown in.
        g_list = new TMyListBox(nullptr);
        g_list->hide();
    }
    return g_list;
}

TMyListBox* LookupListBox()
{
    return g_list;
}

QWidget* LookupListOwner()
{
    return g_owner;
}

int LookupListHeight(int entries, int itemHeight)
{
    // For example, 5 entries of 18 px give 94, and 20 entries give 364, which is capped at 240.
    return std::min(entries * itemHeight + 4, 240);
}

void SetLookupListDelay(int ms)
{
    g_delayMs = std::max(0, ms);
}

bool GetLookupPlacement(QWidget* control, QString& text, QRect& place)
{
    // The outputs are cleared first, so a false return leaves empty text and a null rectangle.
    text.clear();
    place = QRect();
    if (!control)
        return false;
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        const QModelIndex idx = view->currentIndex();
        if (!idx.isValid())
            return false;
        // Grid cells are read through the model's data column and row mapping and its cell text,
        // not through the view index's data.
        if (auto* g = qobject_cast<TMyGrid*>(view))
            text = g->Model()->CellText(g->Model()->dataColOfIndex(idx.column()), g->Model()->dataRowOfIndex(idx.row()));
        else
            text = idx.data(Qt::EditRole).toString();
        const QRect cell = view->visualRect(idx);
        // One pixel below the cell's bottom-left corner; a 100×20 cell gives a rectangle 122 wide
        // and 20 high.
        const QPoint corner = view->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
        place = QRect(corner, QSize(cell.width() + 2 + 20, cell.height()));
        return true;
    }
    QWidget* w = textControl(control);
    // The text is capped at 4096 characters; a control of zero width gets no list.
    text = controlText(w).left(4096);
    if (w->width() == 0)
        return false;
    // The corner is 3 px above the control's bottom edge; the height kept in place is later used
    // to flip the list above the control.
    const QPoint corner = w->mapToGlobal(QPoint(0, w->height() - 3));
    place = QRect(corner, QSize(w->width() + 20, w->height()));
    return true;
}

void PutLookupText(QWidget* control, const QString& text)
{
    if (!control)
        return;
    // Grids are checked before the general item-view case. The cell is written through the model,
    // its editor is opened, and the caret goes to the end of the index widget or of any line edit
    // inside the grid.
    if (auto* g = qobject_cast<TMyGrid*>(control)) {
        GridModel* m = g->Model();
        const QModelIndex idx = g->currentIndex();
        if (!idx.isValid())
            return;
        m->SetCellText(m->dataColOfIndex(idx.column()), m->dataRowOfIndex(idx.row()), text);
        g->edit(idx);
        if (auto* le = qobject_cast<QLineEdit*>(g->indexWidget(idx)))
            caretToEnd(le);
        else if (QWidget* ed = g->findChild<QLineEdit*>())
            caretToEnd(ed);
        return;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        const QModelIndex idx = view->currentIndex();
        if (!idx.isValid())
            return;
        view->model()->setData(idx, text, Qt::EditRole);
        view->edit(idx);
        return;
    }
    QWidget* w = textControl(control);
    // Focus comes first, so the text lands in the control that will receive the next keys.
    w->setFocus();
    setControlText(w, text);
    caretToEnd(w);
}

void HideLookupList()
{
    // The list never takes the focus (NoFocus), so this normally hides it.
    if (g_list && !g_list->hasFocus())
        g_list->hide();
}

bool LookupListVisible()
{
    return g_list && g_list->isVisible();
}

void ShowLookupList(QWidget* control, const LookupFillProc& fill, bool force, int width)
{
    QString text;
    QRect place;
    if (!control || !GetLookupPlacement(control, text, place)) {
        HideLookupList();
        return;
    }
    // Empty text hides the list unless force is set.
    if (text.isEmpty() && !force) {
        HideLookupList();
        return;
    }
    TMyListBox* list = CreateLookupList();
    QWidget* form = control->window();
    // Reparenting to the control's window lets positions map into that window; setParent leaves
    // the widget hidden.
    if (list->parentWidget() != form) {
        list->setParent(form);
        list->hide();
    }
    // Cleared, and its owner recorded, before the fill runs; the width is set before the fill so
    // the fill can measure against it.
    list->clear();
    g_owner = control;
    const int w = width > 0 ? width : place.width();
    QPoint topLeft = form->mapFromGlobal(place.topLeft());
    list->move(topLeft);
    list->resize(w, list->height());
    if (fill)
        fill(control, list, text);
    // When nothing was filled, the list stays hidden while g_owner still names the control.
    if (list->count() == 0) {
        list->hide();
        return;
    }
    // The row height comes from the first row's size hint, or from the font height when that is
    // not positive.
    int itemHeight = list->sizeHintForRow(0);
    if (itemHeight <= 0)
        itemHeight = list->fontMetrics().height();
    const int h = LookupListHeight(list->count(), itemHeight);
    list->resize(w, h);
    // The list flips above the control when it would overflow the window. Example: window 400
    // high, y 350, h 94, control 20 high gives 444 > 400, so above.y = 236 is used. If above.y
    // would be negative, the list stays below.
    if (topLeft.y() + h > form->height()) {
        QPoint above(topLeft.x(), topLeft.y() - h - place.height());
        if (above.y() >= 0)
            topLeft = above;
    }
    list->move(topLeft);
    // Selecting the first row when none is selected gives Return something to accept.
    if (!list->currentItem())
        list->setCurrentRow(0);
    list->raise();
    list->show();
}

bool LookupListKeyDown(QWidget* control, int& key, Qt::KeyboardModifiers)
{
    if (!LookupListVisible())
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        AcceptLookupEntry(control);
        // Setting the key to 0 tells the caller the key is used up.
        key = 0;
        return true;
    case Qt::Key_Escape:
        g_list->hide();
        key = 0;
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Up ? -1 : 1;
        // The row is clamped, so Up on row 0 or Down on the last row stays put; the highlighted
        // text is written into the control at once through PreviewLookupEntry.
        const int row = std::clamp(g_list->currentRow() + step, 0, g_list->count() - 1);
        g_list->setCurrentRow(row);
        PreviewLookupEntry(control);
        key = 0;
        return true;
    }
    default:
        return false;
    }
}

int LookupVirtualKey(int qtKey, Qt::KeyboardModifiers mods)
{
    // Keypad digits map to 96–105, apart from the top-row digits.
    if (mods & Qt::KeypadModifier && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    // Qt's codes for 0–9 and A–Z equal the virtual codes 48–57 and 65–90.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // the same codes
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Down: return 40;
    case Qt::Key_Up: return 38;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    // Punctuation keys of the German layout and their US counterparts.
    case Qt::Key_Udiaeresis: case Qt::Key_Semicolon: return 186;
    case Qt::Key_Plus: case Qt::Key_Equal: case Qt::Key_Asterisk: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 189;
    case Qt::Key_Period: case Qt::Key_Colon: return 190;
    case Qt::Key_NumberSign: case Qt::Key_Slash: return 191;
    case Qt::Key_Odiaeresis: case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_ssharp: case Qt::Key_BracketLeft: case Qt::Key_Question: return 219;
    case Qt::Key_AsciiCircum: case Qt::Key_Backslash: case Qt::Key_Dead_Circumflex: return 220;
    case Qt::Key_acute: case Qt::Key_BracketRight: case Qt::Key_Dead_Acute: return 221;
    case Qt::Key_Adiaeresis: case Qt::Key_Apostrophe: return 222;
    case Qt::Key_Less: case Qt::Key_Greater: case Qt::Key_Bar: return 226;
    default: return 0;
    }
}

bool IsLookupEditingKey(int vk, Qt::KeyboardModifiers mods, bool listVisible)
{
    // Ctrl without Alt never counts as editing; Ctrl with Alt (AltGr) falls through to the code
    // checks.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))
        return false;
    // Alt+Down counts only while the list is hidden, so it can open the list; Down alone is not in
    // the editing set.
    if (vk == 40 && (mods & Qt::AltModifier))
        return !listVisible;
    return vk == 8 || vk == 32 || vk == 46 || (vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)
        || (vk >= 96 && vk <= 105) || (vk >= 186 && vk <= 192) || (vk >= 219 && vk <= 222) || vk == 226;
}

void LookupListKeyUp(QWidget* control, int& key, Qt::KeyboardModifiers shift, const LookupFillProc& fill)
{
    // The shift argument serves as the full set of modifiers.
    if (!IsLookupEditingKey(LookupVirtualKey(key, shift), shift, LookupListVisible()))
        return;
    if (g_delayMs == 0) {
        ShowLookupList(control, fill, false, 0);
        return;
    }
    // Shown once the user pauses: every further key release starts the wait again.
    if (!g_timer) {
        g_timer = new QTimer(QCoreApplication::instance());
        g_timer->setSingleShot(true);
        QObject::connect(g_timer, &QTimer::timeout, [] {
            if (g_pendingControl)
                ShowLookupList(g_pendingControl, g_pendingFill, false, 0);
        });
    }
    g_pendingControl = control;
    g_pendingFill = fill;
    g_timer->start(g_delayMs);
}

void LookupListExit(QWidget*)
{
    // Stopping a pending timer keeps the list from popping up after the control is left.
    if (g_timer)
        g_timer->stop();
    HideLookupList();
}

void AcceptLookupEntry(QWidget* control)
{
    if (!LookupListVisible())
        return;
    // The text is read before the list is hidden; focus goes to g_owner, but the text is written
    // to the control passed in, and an empty entry writes nothing.
    QListWidgetItem* it = g_list->currentItem();
    const QString text = it ? it->text() : QString();
    if (g_owner)
        g_owner->setFocus();
    g_list->hide();
    if (!text.isEmpty())
        PutLookupText(control, text);
}

void PreviewLookupEntry(QWidget* control)
{
    if (!g_list)
        return;
    QListWidgetItem* it = g_list->currentItem();
    // Unlike accepting, previewing leaves the list visible.
    if (it && !it->text().isEmpty())
        PutLookupText(control, it->text());
}

// ---------------------------------------------------------------------------
// Lookup query

QString LookupQueryValue(const QString& value, int mode)
{
    switch (mode) {
    // For "ab", mode 1 binds "%ab%" and mode 2 binds "ab%".
    case 1: return QLatin1Char('%') + value + QLatin1Char('%');
    case 2: return value + QLatin1Char('%');
    default: return value;
    }
}

QString LookupQuerySql(const QString& table, const QString& quotedField, const QString& filter, int maxRows,
                       int mode, bool top)
{
    // A maxRows below 1 means no row limit. Example: mode 2, maxRows 10 and top false give "SELECT
    // F FROM T WHERE F LIKE ? ORDER BY F LIMIT 10".
    QString sql = top && maxRows >= 1
        ? QStringLiteral("SELECT TOP %1 %2 FROM %3").arg(maxRows).arg(quotedField, table)
        : QStringLiteral("SELECT %1 FROM %2").arg(quotedField, table);
    switch (mode) {
    case 0: sql += QStringLiteral(" WHERE ") + quotedField + QStringLiteral("=?"); break;
    case 1:
    case 2: sql += QStringLiteral(" WHERE ") + quotedField + QStringLiteral(" LIKE ?"); break;
    default: break;
    }
    if (!filter.isEmpty())
        sql += QStringLiteral(" AND (") + filter + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY ") + quotedField;
    if (!top && maxRows >= 1)
        sql += QStringLiteral(" LIMIT ") + QString::number(maxRows);
    return sql;
}

bool LookupQuery(const QString& table, const QString& field, const QString& value, const QString& filter,
                 int maxRows, int mode, QStringList* list, const QString& connectionName)
{
    // An unknown or closed connection returns false without running a query.
    const QString name = connectionName.isEmpty() ? QuorixDataModule().ConnectionName() : connectionName;
    if (!QSqlDatabase::contains(name))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name);
    if (!db.isOpen())
        return false;
    // TOP n for the ODBC back ends (their SQL dialects know no LIMIT), LIMIT n elsewhere.
    const bool top = db.driverName() == QLatin1String("QODBC");
    // Table and field names are quoted by the driver's own identifier rules.
    const QString quotedField = db.driver()->escapeIdentifier(field, QSqlDriver::FieldName);
    const QString quotedTable = db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    QSqlQuery q(db);
    if (!q.prepare(LookupQuerySql(quotedTable, quotedField, filter, maxRows, mode, top)))
        return false;
    // A value is bound only for the modes whose SQL holds a "?".
    if (mode >= 0 && mode <= 2)
        q.addBindValue(LookupQueryValue(value, mode));
    if (!q.exec())
        return false;
    bool any = false;
    // Any row makes the result true, even a null value that is not appended. The list is appended
    // to, never cleared, and may be null when only the existence of matches is wanted.
    while (q.next()) {
        any = true;
        if (list && !q.value(0).isNull())
            list->append(q.value(0).toString());
    }
    return any;
}
