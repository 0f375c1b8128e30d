#include "platform/Dialogs.h"

namespace platform {

namespace {
std::unique_ptr<Dialogs>& current()
{
    static std::unique_ptr<Dialogs> seam = std::make_unique<ScriptedDialogs>();
    return seam;
}
} // namespace

Dialogs& dialogs() { return *current(); }

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> seam)
{
    std::unique_ptr<Dialogs> old = std::move(current());
    current() = seam ? std::move(seam) : std::make_unique<ScriptedDialogs>();
    return old;
}

ScriptedDialogs::ScriptedDialogs() : fallback_(&ScriptedDialogs::unattendedAnswer) {}
ScriptedDialogs::ScriptedDialogs(Fallback fallback) : fallback_(std::move(fallback)) {}

DialogAnswer ScriptedDialogs::exec(const DialogRequest& request)
{
    asked_.push_back(request);
    if (!answers_.empty()) {
        DialogAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return fallback_ ? fallback_(request) : unattendedAnswer(request);
}

QStringList ScriptedDialogs::askedTexts() const
{
    QStringList out;
    for (const auto& r : asked_)
        out << r.text;
    return out;
}

DialogAnswer ScriptedDialogs::unattendedAnswer(const DialogRequest& request)
{
    DialogAnswer a;
    switch (request.kind) {
    case DialogRequest::Kind::Message:
    case DialogRequest::Kind::TimedNotice:
        a.button = Button::Ok;
        break;
    case DialogRequest::Kind::Confirm:
        if (request.defaultButton != Button::None)
            a.button = request.defaultButton;
        else if (!request.buttons.isEmpty())
            a.button = request.buttons.first();
        else
            a.button = Button::Ok;
        break;
    case DialogRequest::Kind::Input:
        a.button = Button::Cancel;
        a.text = request.initialText;
        break;
    case DialogRequest::Kind::ComboEdit:
        a.button = Button::Cancel;
        a.text = request.initialText;
        break;
    case DialogRequest::Kind::CheckList:
        a.button = Button::Cancel;
        a.checked = request.checked;
        break;
    case DialogRequest::Kind::Choice:
    case DialogRequest::Kind::RadioList:
        a.button = request.initialIndex >= 0 ? Button::Ok : Button::Cancel;
        a.index = request.initialIndex;
        break;
    }
    return a;
}

void showMessage(const QString& text, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Message;
    r.text = text;
    r.caption = caption;
    r.buttons = {Button::Ok};
    dialogs().exec(r);
}

void showNotice(const QString& text, Icon icon, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Message;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = {Button::Ok};
    dialogs().exec(r);
}

Button confirm(const QString& text, Icon icon, const QList<Button>& buttons, Button defaultButton,
               const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Confirm;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return dialogs().exec(r).button;
}

bool confirmYesNo(const QString& text, const QString& caption)
{
    return confirm(text, Icon::Question, {Button::Yes, Button::No}, Button::Yes, caption) == Button::Yes;
}

std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial,
                                 bool masked)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Input;
    r.caption = caption;
    r.text = prompt;
    r.initialText = initial;
    r.masked = masked;
    r.buttons = {Button::Ok, Button::Cancel};
    DialogAnswer a = dialogs().exec(r);
    if (a.button != Button::Ok)
        return std::nullopt;
    return a.text;
}

void timedNotice(const QString& text, int seconds, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::TimedNotice;
    r.text = text;
    r.caption = caption;
    r.timeoutSeconds = seconds;
    r.buttons = {Button::Ok};
    dialogs().exec(r);
}

int chooseItem(const QString& caption, const QString& prompt, const QStringList& items, int initial)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Choice;
    r.caption = caption;
    r.text = prompt;
    r.items = items;
    r.initialIndex = initial;
    r.buttons = {Button::Ok, Button::Cancel};
    DialogAnswer a = dialogs().exec(r);
    return a.button == Button::Ok ? a.index : -1;
}

QString buttonCaption(Button b)
{
    switch (b) {
    case Button::Ok: return QStringLiteral("OK");
    case Button::Cancel: return QStringLiteral("Abbrechen");
    case Button::Abort: return QStringLiteral("Abbrechen");
    case Button::Retry: return QStringLiteral("Wiederholen");
    case Button::Ignore: return QStringLiteral("Ignorieren");
    case Button::Yes: return QStringLiteral("Ja");
    case Button::No: return QStringLiteral("Nein");
    case Button::All: return QStringLiteral("Alle");
    case Button::NoToAll: return QStringLiteral("Alle Nein");
    case Button::YesToAll: return QStringLiteral("Alle Ja");
    case Button::Help: return QStringLiteral("Hilfe");
    case Button::Close: return QStringLiteral("Schließen");
    case Button::None: break;
    }
    return {};
}

} // namespace platform
