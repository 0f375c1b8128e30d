/*
 * Wraps the program's message and choice dialogs. Each function fills a platform::DialogRequest,
 * passes it to platform::dialogs().exec, and turns the DialogAnswer back into a plain result,
 * rejecting answers outside what was offered. Around these sit helpers for memo tab stops and for
 * turning the current exception or an errno code into text. One shared tooltip-style hint label is
 * kept in a static QPointer.
 */
#include "foundation/LibDialogs.h"

#include "platform/CrashReport.h"
#include "platform/AtomicFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTextOption>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

using platform::Button;
using platform::DialogAnswer;
using platform::DialogRequest;

namespace {

QString captionOf(DlgType type)
{
    switch (type) {
    case DlgType::Warning: return QStringLiteral("Warnung");
    case DlgType::Error: return QStringLiteral("Fehler");
    case DlgType::Information: return QStringLiteral("Information");
    case DlgType::Question: return QStringLiteral("Bestätigen");
    case DlgType::None: break;
    }
    return {};
}

// Keeps the indices from 0 to 255 that are below count, drops duplicates and sorts. Example: {5,
// 2, 2, 300} with count 4 gives {2}.
QList<int> validIndices(const QList<int>& indices, qsizetype count)
{
    QList<int> out;
    for (int i : indices)
        if (i >= 0 && i <= 255 && i < count && !out.contains(i))
            out << i;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

QList<Button> CaptionButtons(int count)
{
    // Captions are assigned to these buttons in this order, so at most 11 captions can be offered.
    static const Button order[] = {Button::Yes,    Button::No,  Button::Ok,      Button::Cancel,
                                   Button::Abort,  Button::Retry, Button::Ignore, Button::All,
                                   Button::NoToAll, Button::YesToAll, Button::Help};
    QList<Button> out;
    for (int i = 0; i < count && i < int(std::size(order)); ++i)
        out << order[i];
    return out;
}

int MessageDlgCaptions(const QString& message, DlgType dlgType, const QStringList& captions)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Confirm;
    r.caption = captionOf(dlgType);
    r.text = message;
    r.icon = dlgType;
    r.buttons = CaptionButtons(int(captions.size()));
    r.buttonCaptions = captions.mid(0, r.buttons.size());
    const DialogAnswer a = platform::dialogs().exec(r);
    const qsizetype i = r.buttons.indexOf(a.button);
    // Returns the 1-based caption position of the answer, or 0 when the answer is none of the
    // offered buttons. Example: three captions map to Yes, No and Ok, so answering No gives 2.
    return i < 0 ? 0 : int(i) + 1;
}

Button TimedMessageDlg(const QString& message, DlgType dlgType, const QList<Button>& buttons, int seconds,
                       bool askedByScript)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::TimedNotice;
    r.caption = captionOf(dlgType);
    r.text = message;
    r.icon = dlgType;
    r.buttons = buttons;
    r.timeoutSeconds = seconds;
    r.askedByScript = askedByScript;
    const DialogAnswer a = platform::dialogs().exec(r);
    // Any answer outside buttons becomes Button::None.
    return buttons.contains(a.button) ? a.button : Button::None;
}

int ChooseFromList(int defaultIndex, const QStringList& items, const QString& caption)
{
    if (items.isEmpty())
        return -1;
    DialogRequest r;
    r.kind = DialogRequest::Kind::RadioList;
    r.caption = caption;
    r.items = items;
    // A default outside the list means no entry is preselected.
    r.initialIndex = defaultIndex >= 0 && defaultIndex < items.size() ? defaultIndex : -1;
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = platform::dialogs().exec(r);
    // Cancel and an index the list does not have both give -1, the same as an empty list.
    if (a.button != Button::Ok || a.index < 0 || a.index >= items.size())
        return -1;
    return a.index;
}

bool ChooseFromCombo(QString& text, const QStringList& items, int width, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::ComboEdit;
    r.caption = caption;
    r.items = items;
    r.initialText = text;
    r.width = width;
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = platform::dialogs().exec(r);
    if (a.button != Button::Ok)
        return false;
    text = a.text;
    return true;
}

bool ChooseChecked(QSet<int>& selected, const QStringList& items, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::CheckList;
    r.caption = caption;
    r.items = items;
    // Both the incoming selection and the answer are filtered through validIndices; selected is
    // replaced only on OK.
    r.checked = validIndices(QList<int>(selected.begin(), selected.end()), items.size());
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = platform::dialogs().exec(r);
    if (a.button != Button::Ok)
        return false;
    const QList<int> chosen = validIndices(a.checked, items.size());
    selected = QSet<int>(chosen.begin(), chosen.end());
    return true;
}

namespace {
QList<QTextOption::Tab> tabsOf(const QList<int>& tabs)
{
    QList<QTextOption::Tab> out;
    for (int t : tabs)
        out << QTextOption::Tab(qreal(t), QTextOption::LeftTab);
    return out;
}
} // namespace

void SetMemoTabStops(QPlainTextEdit* memo, const QList<int>& tabs)
{
    if (!memo)
        return;
    // Tab must insert a tab character, not move focus, for the stops to be usable.
    memo->setTabChangesFocus(false);
    QTextOption opt = memo->document()->defaultTextOption();
    opt.setTabs(tabsOf(tabs));
    memo->document()->setDefaultTextOption(opt);
}

void SetMemoTabStops(QTextEdit* memo, const QList<int>& tabs)
{
    if (!memo)
        return;
    memo->setTabChangesFocus(false);
    QTextOption opt = memo->document()->defaultTextOption();
    opt.setTabs(tabsOf(tabs));
    memo->document()->setDefaultTextOption(opt);
}

QString CurrentExceptionMessage()
{
    std::exception_ptr e = std::current_exception();
    // Outside a catch handler there is no current exception, and the text is empty.
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return platform::ExceptionText(ex);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

void ShowError(const QString& text)
{
    QString msg = text;
    const QString ex = CurrentExceptionMessage();
    // When called inside a catch handler, the exception's text is added on a new line.
    if (!ex.isEmpty())
        msg += QStringLiteral("\r\n") + ex;
    platform::showNotice(msg, platform::Icon::Error, captionOf(DlgType::Error));
}

QString LastErrorText(int code)
{
    // Code 0 gives empty text, which ShowLastError shows as "Kein Fehler".
    if (code == 0)
        return {};
    // The system's message in the words of the program's other reasons.
    const QString sys = atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(code)));
    // The text is cut to 255 characters, and trailing control characters such as a line end are
    // removed.
    QString out = QStringLiteral("Fehler %1 %2").arg(code).arg(sys).left(255);
    while (!out.isEmpty() && out.back().unicode() < 32)
        out.chop(1);
    return out;
}

QString LastErrorText()
{
    return LastErrorText(errno);
}

void ShowLastError(const QString& text)
{
    // errno is read first, before other calls can change it.
    const QString err = LastErrorText(errno);
    QString msg = text;
    if (!msg.isEmpty())
        msg += QStringLiteral("\r\n");
    msg += err.isEmpty() ? QStringLiteral("Kein Fehler") : err;
    platform::showMessage(msg);
}

// ------------------------------------------------------------------ hint

namespace {
QPointer<QLabel>& hintLabel()
{
    static QPointer<QLabel> label;
    return label;
}
} // namespace

QPoint HintPosition(int x, int y, const QSize& hint, const QSize& screen)
{
    // A negative x puts the hint's right edge at the screen's middle, and a negative y puts its
    // top edge there. Example: a screen 1024 wide and a hint 200 wide give x 312.
    return QPoint(x < 0 ? screen.width() / 2 - hint.width() : x, y < 0 ? screen.height() / 2 : y);
}

void ShowHintAt(const QString& text, int x, int y)
{
    // Without a QApplication no widget can be created, so nothing is shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPointer<QLabel>& label = hintLabel();
    if (!label) {
        label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        label->setObjectName(QStringLiteral("HintWindow"));
        label->setForegroundRole(QPalette::ToolTipText);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setAutoFillBackground(true);
        label->setMargin(3);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    label->setText(text);
    label->adjustSize();
    // Fallback size for when there is no primary screen.
    QSize screen(1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->geometry().size();
    label->move(HintPosition(x, y, label->size(), screen));
    label->show();
    // Processes pending events so the hint is painted even when the caller keeps working without
    // returning to the event loop.
    QCoreApplication::processEvents();
}

void HideHint()
{
    // Deleting through data() is harmless when no hint exists; the reset makes the next ShowHintAt
    // create a new label.
    delete hintLabel().data();
    hintLabel() = nullptr;
}

QWidget* HintWindow()
{
    return hintLabel().data();
}
