#include "platform/QtBuiltDialogs.h"

#include "platform/ListRows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

namespace platform {

namespace {

QFont dialogFont()
{
    return QFont(QStringLiteral("Arial"), 12);
}

void centre(QWidget* w)
{
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

// OK and Cancel at the given height.
void addButtons(QDialog* dlg, int top)
{
    auto* ok = new QPushButton(buttonCaption(Button::Ok), dlg);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(10, top, 120, 30);
    ok->setDefault(true);
    auto* cancel = new QPushButton(buttonCaption(Button::Cancel), dlg);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(140, top, 120, 30);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

// A list dialog in the program's font with its caption, kept above the
// program's windows.
void dressListDialog(QDialog& dlg, const QString& caption)
{
    keepAboveProgramWindows(dlg);
    dlg.setFont(dialogFont());
    dlg.setWindowTitle(caption);
}

// OK and Abbrechen at `top` (the dialog ends 35 pixels below), the dialog
// `width` wide and centred, then run: true for OK, which goes into `a`.
bool runListDialog(QDialog& dlg, int top, int width, DialogAnswer& a)
{
    addButtons(&dlg, top);
    dlg.setFixedSize(width, top + 35);
    centre(&dlg);
    const bool ok = dlg.exec() == QDialog::Accepted;
    a.button = ok ? Button::Ok : Button::Cancel;
    return ok;
}

// 300 pixels wide, widened so that every item's text + 40 fits.
int listWidth(const QStringList& items, const QFont& font)
{
    const QFontMetrics fm(font);
    int w = 300;
    for (const QString& s : items)
        w = std::max(w, fm.horizontalAdvance(s) + 40);
    return w;
}

DialogAnswer radioList(const DialogRequest& r)
{
    DialogAnswer a;
    QDialog dlg(dialogParent());
    dressListDialog(dlg, r.caption);
    const int n = int(r.items.size());
    const int groupHeight = 22 * n + 22;
    const int width = listWidth(r.items, dlg.font());
    auto* group = new QGroupBox(&dlg);
    group->setGeometry(0, 0, width - 7, groupHeight);
    QButtonGroup buttons;
    for (int i = 0; i < n; ++i) {
        auto* rb = new QRadioButton(r.items.at(i), group);
        rb->setGeometry(8, 12 + 22 * i, width - 30, 22);
        rb->setChecked(i == r.initialIndex);
        buttons.addButton(rb, i);
    }
    const bool ok = runListDialog(dlg, groupHeight + 5, width, a);
    a.index = ok ? buttons.checkedId() : -1;
    return a;
}

DialogAnswer comboEdit(const DialogRequest& r)
{
    DialogAnswer a;
    QDialog dlg(dialogParent());
    dressListDialog(dlg, r.caption);
    const int width = r.width > 0 ? r.width : 300;
    auto* combo = new QComboBox(&dlg);
    combo->setEditable(true);
    FitRowsToAccents(*combo->view());
    combo->addItems(r.items);
    combo->setEditText(r.initialText);
    combo->setMaxVisibleItems(20);
    combo->setGeometry(2, 2, width - 7, 25);
    const bool ok = runListDialog(dlg, 30, width, a);
    a.text = ok ? combo->currentText() : r.initialText;
    return a;
}

DialogAnswer checkList(const DialogRequest& r)
{
    DialogAnswer a;
    QDialog dlg(dialogParent());
    dressListDialog(dlg, r.caption);
    const int n = int(r.items.size());
    // Rows of 22 pixels, higher where the font's accents need it.
    const int rowHeight = std::max(22, RowHeightForAccents(dlg.font()));
    const int listHeight = rowHeight * n + 10;
    const int width = listWidth(r.items, dlg.font());
    auto* list = new QListWidget(&dlg);
    list->setGeometry(0, 2, width, listHeight);
    FitRowsToAccents(*list);
    for (int i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem(r.items.at(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(r.checked.contains(i) ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(width - 20, rowHeight));
    }
    const bool ok = runListDialog(dlg, listHeight + 5, width, a);
    if (ok) {
        for (int i = 0; i < n && i <= 255; ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                a.checked << i;
    } else {
        a.checked = r.checked;
    }
    return a;
}

QMessageBox::Icon qtIcon(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A message with a bar along its bottom that fills in Seconds; shown on top
// without taking the focus; Button::None when the time ran out.
DialogAnswer timedMessage(const DialogRequest& r)
{
    DialogAnswer a;
    QMessageBox box(dialogParent());
    box.setWindowTitle(r.caption.isEmpty() ? QApplication::applicationName() : r.caption);
    box.setText(r.text);
    box.setIcon(qtIcon(r.icon));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    QList<QPushButton*> pushed;
    for (int i = 0; i < r.buttons.size(); ++i) {
        const QString text = i < r.buttonCaptions.size() && !r.buttonCaptions.at(i).isEmpty()
                                 ? r.buttonCaptions.at(i)
                                 : buttonCaption(r.buttons.at(i));
        QPushButton* pb = box.addButton(text, QMessageBox::AcceptRole);
        pb->setMinimumWidth(pb->fontMetrics().horizontalAdvance(text) + 20);
        pushed << pb;
    }
    if (pushed.isEmpty())
        box.setStandardButtons(QMessageBox::NoButton);
    auto* bar = new QProgressBar(&box);
    bar->setTextVisible(false);
    const int steps = std::max(1, r.timeoutSeconds * 10);
    bar->setRange(0, steps);
    bar->setFixedHeight(12);
    box.show();
    bar->setGeometry(0, box.height() - 12, box.width(), 12);
    box.setMinimumHeight(box.height() + 20);
    centre(&box);
    for (int i = 0; i < steps && box.isVisible() && !box.clickedButton(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
        bar->setValue(i + 1);
    }
    for (int i = 0; i < pushed.size(); ++i)
        if (box.clickedButton() == pushed.at(i))
            a.button = r.buttons.at(i);
    box.hide();
    return a;
}

} // namespace

namespace {

// A window stays on top by its own flags or by those its opener gave it
// when it was shown (StandInFrontOfOpener).
bool staysOnTop(const QWidget* w)
{
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return true;
    const QWindow* handle = w->windowHandle();
    return handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// dialogParent() as a dialog being shown (`shown`) sees it: the dialog
// itself, and windows of its own, are no place for it.
QWidget* openerOf(const QWidget* shown)
{
    const auto own = [shown](const QWidget* w) { return shown && (w == shown || shown->isAncestorOf(w)); };
    QWidget* onTop = nullptr;
    QWidget* main = nullptr;
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip || own(w))
            continue;
        // A small tool window (the selection window) is no place for a
        // dialog; a dialog that stays on top (a run's progress window) is a
        // better one than a window that does (the log).
        if (staysOnTop(w) && w->windowType() != Qt::Tool &&
            (!onTop || (!qobject_cast<QDialog*>(onTop) && qobject_cast<QDialog*>(w))))
            onTop = w;
        if (!main && !w->parentWidget() && w->windowType() == Qt::Window)
            main = w;
        if (!any)
            any = w;
    }
    QWidget* active = QApplication::activeWindow();
    if (active && active->windowType() == Qt::Tool && active->parentWidget())
        active = active->parentWidget()->window();
    if (active && own(active))
        active = nullptr;
    // A window that stays on top (the progress window of a run) covers every
    // window below it, and window managers keep a dialog in the layer of the
    // window it belongs to: a question over the main window would stand
    // behind it, unseen, and take the keys. It goes over that window.
    if (onTop && !(active && staysOnTop(active)))
        return onTop;
    if (active)
        return active;
    if (QWidget* w = QApplication::activeModalWidget(); w && !own(w))
        return w;
    return main ? main : any;
}

bool anotherStaysOnTop(const QWidget& dialog)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &dialog && !dialog.isAncestorOf(w) && w->isVisible() && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup && staysOnTop(w))
            return true;
    return false;
}

} // namespace

QWidget* dialogParent() { return openerOf(nullptr); }

void keepAboveProgramWindows(QWidget& dialog)
{
    if (anotherStaysOnTop(dialog))
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QWidget* StandInFrontOfOpener(QWidget& dialog)
{
    QWindow* window = dialog.windowHandle();
    if (!window || !dialog.isWindow() || dialog.windowType() == Qt::Popup || dialog.windowType() == Qt::ToolTip)
        return nullptr;
    QWidget* opener = openerOf(&dialog);
    QWindow* over = opener ? opener->windowHandle() : nullptr;
    if (over) {
        // Window managers follow the chain of windows a window belongs to;
        // a window opened earlier from this dialog, and still open, no
        // longer belongs to it once the dialog belongs to that window.
        for (QWindow* w = over; w; w = w->transientParent())
            if (w->transientParent() == window) {
                w->setTransientParent(nullptr);
                break;
            }
        window->setTransientParent(over);
    }
    // The dialog keeps the layer of the windows of the program that stay on
    // top; without one it is a plain dialog again.
    const bool onTop = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint) || anotherStaysOnTop(dialog);
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    return over ? opener : nullptr;
}

int titleBarWidth(const QWidget& window)
{
    QString title = window.windowTitle();
    if (title.isEmpty())
        return 0;
    // The title bar adds the program's name, as the windowing system shows it.
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.endsWith(program))
        title += QStringLiteral(" \u2014 ") + program;
    QFont font = window.font();
    font.setBold(true);
    // Title bars may set the title a little larger than the window's text,
    // and keep room for the icon, the buttons and the margins.
    const int width = QFontMetrics(font).horizontalAdvance(title) * 6 / 5 + 120;
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

void fitToTitle(QWidget& dialog)
{
    const int need = titleBarWidth(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid)
            return;
        // The box takes the width of its layout when shown: a row as wide as
        // the title.
        auto* spacer = static_cast<QSpacerItem*>(box->property("titleSpacer").value<void*>());
        if (!spacer) {
            spacer = new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
            box->setProperty("titleSpacer", QVariant::fromValue<void*>(spacer));
        } else {
            spacer->changeSize(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
            grid->invalidate();
        }
        return;
    }
    if (need <= dialog.width())
        return;
    if (dialog.minimumWidth() == dialog.maximumWidth())
        dialog.setFixedWidth(need);
    else
        dialog.setMinimumWidth(std::min(need, dialog.maximumWidth()));
    dialog.resize(std::min(need, dialog.maximumWidth()), dialog.height());
}

namespace {
// An application-wide filter that hands every dialog to `act` as it is
// about to be shown (with the show event): the show event comes after the
// window was made and before the window system is asked to show it, and
// before the dialog's own show handling, which centres it.
class OnDialogShow : public QObject {
public:
    OnDialogShow(QObject* parent, std::function<void(QWidget&, const QEvent&)> act)
        : QObject(parent), act_(std::move(act))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && qobject_cast<QDialog*>(w))
                act_(*w, *event);
        }
        return false;
    }

private:
    std::function<void(QWidget&, const QEvent&)> act_;
};

// Installs `filter` on the application once.
void installOnce(OnDialogShow*& filter, std::function<void(QWidget&, const QEvent&)> act)
{
    if (filter || !qApp)
        return;
    filter = new OnDialogShow(qApp, std::move(act));
    qApp->installEventFilter(filter);
}
} // namespace

void fitDialogsToTitles()
{
    static OnDialogShow* fit = nullptr;
    installOnce(fit, [](QWidget& dialog, const QEvent&) {
        if (!qobject_cast<QFileDialog*>(&dialog))
            fitToTitle(dialog);
    });
}

void putDialogsInFrontOfTheirOpeners()
{
    static OnDialogShow* filter = nullptr;
    installOnce(filter, [](QWidget& dialog, const QEvent& event) {
        if (!event.spontaneous())
            StandInFrontOfOpener(dialog);
    });
}

bool execBuiltDialog(const DialogRequest& request, DialogAnswer& answer)
{
    switch (request.kind) {
    case DialogRequest::Kind::RadioList: answer = radioList(request); return true;
    case DialogRequest::Kind::ComboEdit: answer = comboEdit(request); return true;
    case DialogRequest::Kind::CheckList: answer = checkList(request); return true;
    case DialogRequest::Kind::TimedNotice: answer = timedMessage(request); return true;
    default: return false;
    }
}

} // namespace platform
