/*
 * Routes every request to the user through one installed seam. Each exec counts the request; while
 * a HoldingOthers or NoticesTogether lives outside a batch run, it keeps notices, and under a hold
 * it answers questions by the unattended rule and adds a note naming them. Otherwise the request
 * goes to the seam's answer, or to the unattended rule in a batch run with a display. When the
 * last hold and gathering end, showKept merges the kept notices into one message. The convenience
 * calls build a DialogRequest and read back its button, text or index, and two helpers turn
 * "Text|mask" filter strings into names and Qt filter entries.
 */
#include "platform/Dialogs.h"
#include "platform/DialogCount.h"

#include "platform/FileHandle.h"
#include "platform/ProgramState.h"

#include <QFileInfo>
#include <QtGlobal>
#include <QRegularExpression>

#include <utility>

namespace platform {

namespace {
std::unique_ptr<Dialogs>& current()
{
    // A function-local static, so a seam exists on first use whatever the order of static
    // initialisation; until setDialogs runs, it is a ScriptedDialogs that answers by
    // unattendedAnswer.
    static std::unique_ptr<Dialogs> seam = std::make_unique<ScriptedDialogs>();
    return seam;
}
} // namespace

Dialogs& dialogs() { return *current(); }

namespace {
int seamsInstalled = 0;
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> seam)
{
    std::unique_ptr<Dialogs> old = std::move(current());
    // A null seam is replaced by a fresh ScriptedDialogs, so dialogs() always has an object to
    // return; the count still rises, also for a null seam.
    current() = seam ? std::move(seam) : std::make_unique<ScriptedDialogs>();
    ++seamsInstalled;
    return old;
}

int dialogsSeamNumber() { return seamsInstalled; }

namespace {
int requestsMade = 0;
}

int dialogRequestCount() { return requestsMade; }

UnattendedAnswers& unattendedAnswers()
{
    static UnattendedAnswers told;
    return told;
}

namespace {

// The holds and gatherings that live now, and the notices kept meanwhile.
struct Keeping {
    // Depth of the living HoldingOthers objects; each constructor adds one and each destructor
    // takes it away again.
    int holds = 0;
    int gatherings = 0;
    // Counts for the program's whole life and is never reset.
    int questionsNotAsked = 0;
    QList<DialogRequest> kept;
};

Keeping& keeping()
{
    static Keeping k;
    return k;
}

// Ranks icons so that showKept can take the gravest one: for kept Information (1) and Warning (3)
// the merged notice shows Warning, and None (0) loses to any icon.
int gravity(Icon icon)
{
    switch (icon) {
    case Icon::Error: return 4;
    case Icon::Warning: return 3;
    case Icon::Question: return 2;
    case Icon::Information: return 1;
    case Icon::None: break;
    }
    return 0;
}

// Once nothing holds or gathers any more: the notices kept, as one.
void showKept()
{
    Keeping& k = keeping();
    // Nested holds and gatherings end inner first, so only the end of the outermost one, with
    // nothing else still living, shows the kept notices.
    if (k.holds > 0 || k.gatherings > 0 || k.kept.isEmpty())
        return;
    // The list is emptied before exec runs, so a notice kept later starts a new list instead of
    // joining one already shown.
    const QList<DialogRequest> kept = std::exchange(k.kept, {});
    DialogRequest together;
    together.kind = DialogRequest::Kind::Message;
    together.buttons = {Button::Ok};
    QStringList texts;
    for (const DialogRequest& r : kept) {
        // Equal texts appear once: two kept "Datei fehlt" notices and one other give two
        // paragraphs, in the order they were told.
        if (!texts.contains(r.text))
            texts << r.text;
        // The first non-empty caption wins, because a later caption is only taken while the merged
        // one is still empty.
        if (together.caption.isEmpty())
            together.caption = r.caption;
        if (gravity(r.icon) > gravity(together.icon))
            together.icon = r.icon;
    }
    // Paragraphs are separated by one blank line.
    together.text = texts.join(QStringLiteral("\r\n\r\n"));
    dialogs().exec(together);
}

} // namespace

HoldingOthers::HoldingOthers() { ++keeping().holds; }

HoldingOthers::~HoldingOthers()
{
    --keeping().holds;
    showKept();
}

bool HoldingOthers::active() { return keeping().holds > 0; }

int HoldingOthers::questionsNotAsked() { return keeping().questionsNotAsked; }

NoticesTogether::NoticesTogether() { ++keeping().gatherings; }

NoticesTogether::~NoticesTogether()
{
    --keeping().gatherings;
    showKept();
}

DialogAnswer Dialogs::exec(const DialogRequest& request)
{
    ++requestsMade;
    Keeping& k = keeping();
    // A batch run and anything the script asks for skip keeping and go straight to the normal path
    // below.
    if ((k.holds > 0 || k.gatherings > 0) && !Program().BatchRunning && !request.askedByScript) {
        if (request.kind == DialogRequest::Kind::Message || request.kind == DialogRequest::Kind::TimedNotice) {
            k.kept << request;
            // A kept notice is acknowledged with Ok at once, so the caller goes on without
            // waiting.
            return DialogAnswer{Button::Ok, {}, -1, {}};
        }
        // Under a NoticesTogether alone, a question falls through and is still asked.
        if (k.holds > 0) {
            // Asked now, the question would keep every other booking of
            // the workshop waiting for the answer.
            const DialogAnswer given = ScriptedDialogs::unattendedAnswer(request);
            ++k.questionsNotAsked;
            qWarning("Frage nicht gestellt, solange Tabellen oder die Datenbank gesperrt sind: %s",
                     qUtf8Printable(request.text));
            DialogRequest note;
            note.kind = DialogRequest::Kind::Message;
            note.caption = request.caption;
            note.icon = Icon::Warning;
            note.text = QStringLiteral("Diese Frage wurde nicht gestellt, weil das Programm gerade Tabellen oder die "
                                       "Datenbank für andere Programme gesperrt hielt; es wurde \"%1\" angenommen: %2")
                            .arg(given.button == Button::None ? buttonCaption(Button::Cancel) : buttonCaption(given.button),
                                 request.text);
            // The note joins the kept notices and is shown with them when the hold ends; an answer
            // with no button is reported under the Cancel caption.
            k.kept << note;
            return given;
        }
    }
    // A message that names a link a read refused tells it: the window says
    // it no second time.
    if (!Unattended())
        filehandle::refusedLinksTold(request.text);
    // A batch run with a display: nothing waits but what the script asks for.
    const DialogAnswer given = interactive() && Unattended() && !request.askedByScript
                                   ? ScriptedDialogs::unattendedAnswer(request)
                                   : answer(request);
    // Only requests of a batch run that the script did not ask for are reported, whether the
    // unattended rule or the seam's own answer gave them, and only when a callback is set.
    if (Program().BatchRunning && !request.askedByScript && unattendedAnswers())
        unattendedAnswers()(request, given);
    return given;
}

// Without an explicit fallback, requests beyond the queued answers take the unattended rule.
ScriptedDialogs::ScriptedDialogs() : fallback_(&ScriptedDialogs::unattendedAnswer) {}
ScriptedDialogs::ScriptedDialogs(Fallback fallback) : fallback_(std::move(fallback)) {}

DialogAnswer ScriptedDialogs::answer(const DialogRequest& request)
{
    // Every request is recorded before it is answered, also those answered from the queue, so
    // asked() reflects the full order of requests.
    asked_.push_back(request);
    if (!answers_.empty()) {
        DialogAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    // An empty fallback, as setFallback can install, also ends in the unattended rule.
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
        // Precedence: unattendedButton, then defaultButton, then the first button, then Ok. For
        // buttons {Yes, No} with default Yes and unattended No, the answer is No.
        if (request.unattendedButton != Button::None)
            a.button = request.unattendedButton;
        else if (request.defaultButton != Button::None)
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
        // An initial index of 2 gives Ok with index 2; no initial index (-1) gives Cancel with -1,
        // which chooseItem returns as -1.
        a.button = request.initialIndex >= 0 ? Button::Ok : Button::Cancel;
        a.index = request.initialIndex;
        break;
    case DialogRequest::Kind::OpenFile:
    case DialogRequest::Kind::SaveFile:
    case DialogRequest::Kind::Folder:
        a.button = Button::Cancel;
        break;
    }
    return a;
}

void showMessage(const QString& text, const QString& caption)
{
    showNotice(text, Icon::None, caption);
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
    // The default Yes is also what a run no one attends answers.
    return confirm(text, Icon::Question, {Button::Yes, Button::No}, Button::Yes, caption) == Button::Yes;
}

bool confirmMasterDataChange(const QString& text, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Confirm;
    r.text = text;
    r.caption = caption;
    r.icon = Icon::Question;
    r.buttons = {Button::Yes, Button::No};
    r.defaultButton = Button::Yes;
    // Unlike confirmYesNo, a run no one attends answers No, so no master data is created or
    // changed without a person.
    r.unattendedButton = Button::No;
    return dialogs().exec(r).button == Button::Yes;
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
    // An unattended answer is Cancel, so here it yields nullopt rather than the initial text.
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
    // The index is returned only when the dialog closed with Ok; any other button gives -1.
    return a.button == Button::Ok ? a.index : -1;
}

namespace {
std::optional<FileChoice> chooseFile(DialogRequest::Kind kind, const QString& caption, const QString& filter,
                                     const QString& folder, const QString& fileName, int filterIndex,
                                     const QString& defaultSuffix)
{
    DialogRequest r;
    r.kind = kind;
    r.caption = caption;
    r.filter = filter;
    r.initialIndex = filterIndex;
    r.folder = folder;
    r.fileName = fileName;
    r.defaultSuffix = defaultSuffix;
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = dialogs().exec(r);
    // Ok with an empty path counts as no choice.
    if (a.button != Button::Ok || a.text.isEmpty())
        return std::nullopt;
    // A seam that does not report the filter entry (index -1) keeps the entry that was asked for.
    return FileChoice{a.text, a.index >= 0 ? a.index : filterIndex};
}
} // namespace

std::optional<FileChoice> chooseOpenFile(const QString& caption, const QString& filter, const QString& folder,
                                         const QString& fileName, int filterIndex)
{
    return chooseFile(DialogRequest::Kind::OpenFile, caption.isEmpty() ? QStringLiteral("Öffnen") : caption, filter,
                      folder, fileName, filterIndex, {});
}

QStringList chooseOpenFiles(const QString& caption, const QString& filter, const QString& folder,
                            const QString& fileName)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.caption = caption.isEmpty() ? QStringLiteral("Öffnen") : caption;
    r.filter = filter;
    // The several-files dialog always starts on the first filter entry.
    r.initialIndex = 0;
    r.folder = folder;
    r.fileName = fileName;
    r.multiple = true;
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = dialogs().exec(r);
    if (a.button != Button::Ok)
        return {};
    // The answer's text holds one path per line; empty lines are dropped, so an empty text gives
    // an empty list.
    return a.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<FileChoice> chooseSaveFile(const QString& caption, const QString& filter, const QString& folder,
                                         const QString& fileName, int filterIndex, const QString& defaultSuffix)
{
    return chooseFile(DialogRequest::Kind::SaveFile, caption.isEmpty() ? QStringLiteral("Speichern unter") : caption,
                      filter, folder, fileName, filterIndex, defaultSuffix);
}

std::optional<QString> chooseFolder(const QString& caption, const QString& start)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Folder;
    r.caption = caption.isEmpty() ? QStringLiteral("Verzeichnis auswählen") : caption;
    r.folder = start;
    r.buttons = {Button::Ok, Button::Cancel};
    const DialogAnswer a = dialogs().exec(r);
    if (a.button != Button::Ok || a.text.isEmpty())
        return std::nullopt;
    return a.text;
}

QString SaveNameWithExtension(const QString& name, const QString& filter, int index)
{
    // A name with a wildcard is a mask that narrows the list, so it gets no extension.
    if (name.isEmpty() || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        return name;
    if (!QFileInfo(name).suffix().isEmpty())
        return name;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Entry i's masks sit at part 2i+1, and a negative index counts as 0. For
    // "CSV|*.CSV;*.TXT|Alle|*.*" with index 0 the mask is "*.CSV", so "Liste" becomes "Liste.CSV";
    // an index past the end gives an empty mask and the name unchanged.
    const QString mask = parts.value(2 * qsizetype(std::max(index, 0)) + 1).split(QLatin1Char(';')).value(0).trimmed();
    // Only a plain "*.ext" is appended: "*.*" has a second star at position 2, so index 1 above
    // keeps the name.
    if (!mask.startsWith(QLatin1String("*.")) || mask.indexOf(QLatin1Char('*'), 1) >= 0 || mask.contains(QLatin1Char('?')))
        return name;
    return name + mask.mid(1);
}

QStringList fileDialogFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Captions and masks go in pairs, so a last caption without masks is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks) {
            m = m.trimmed();
            // "*.*" means every file, also one without a dot in its name.
            if (m == QLatin1String("*.*"))
                m = QStringLiteral("*");
        }
        const QString shown = QStringLiteral("(") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
        // A caption that already names its masks, "Textdateien (*.TXT)", is
        // not followed by them a second time.
        const QString caption = parts.at(i);
        const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
        if (open >= 0 && caption.endsWith(QLatin1Char(')'))) {
            // Takes the masks written inside the caption's last parentheses; with the entry
            // "Textdateien (*.TXT)|*.txt" the two agree case-insensitively, and the result is
            // "Textdateien (*.txt)", with the masks once.
            QStringList written = caption.mid(open + 1, caption.size() - open - 2)
                                      .split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);
            for (QString& m : written)
                if (m == QLatin1String("*.*"))
                    m = QStringLiteral("*");
            if (written.join(QLatin1Char(' ')).compare(masks.join(QLatin1Char(' ')), Qt::CaseInsensitive) == 0) {
                out << caption.left(open) + shown;
                continue;
            }
        }
        // Captions that name no masks, or other ones, get them appended: "Alle|*.*" becomes "Alle
        // (*)".
        out << caption + QLatin1Char(' ') + shown;
    }
    return out;
}

QString buttonCaption(Button b)
{
    switch (b) {
    case Button::Ok: return QStringLiteral("OK");
    case Button::Cancel: return QStringLiteral("Abbrechen");
    // Abort and Cancel show the same caption.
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
    // Button::None has no caption and yields an empty string.
    return {};
}

} // namespace platform
