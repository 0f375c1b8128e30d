#pragma once
// The one seam through which the program asks or tells the user anything.
//
// Every notice, confirmation, input prompt, timed notice and list choice goes
// through Dialogs::exec(). The interactive implementation shows Qt dialogs;
// ScriptedDialogs answers from a queue (tests) or by a fallback rule (batch
// runs, no display), so nothing ever waits for a person who is not there.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <deque>
#include <memory>
#include <optional>

namespace platform {

enum class Button { None = 0, Ok, Cancel, Abort, Retry, Ignore, Yes, No, All, NoToAll, YesToAll, Help, Close };
enum class Icon { None, Information, Warning, Error, Question };

struct DialogRequest {
    // RadioList: one of the items as radio buttons; ComboEdit: an editable combo
    // box of the items holding initialText; CheckList: items with check boxes,
    // `checked` holding the indices checked at the start.
    enum class Kind { Message, Confirm, Input, TimedNotice, Choice, RadioList, ComboEdit, CheckList };
    Kind kind = Kind::Message;
    QString caption;
    QString text;                  // message text or input prompt
    Icon icon = Icon::None;
    QList<Button> buttons;         // Confirm (and Message: {Ok})
    QStringList buttonCaptions;    // optional own captions, same order as buttons
    Button defaultButton = Button::None;
    QString initialText;           // Input
    bool masked = false;           // Input: password field
    QStringList items;             // Choice
    int initialIndex = -1;         // Choice, RadioList
    QList<int> checked;            // CheckList
    int width = 0;                 // ComboEdit: width of the dialog in pixels (0 = its own)
    int timeoutSeconds = 0;        // TimedNotice (and a Confirm that closes itself)
};

struct DialogAnswer {
    Button button = Button::None;  // the button that closed the dialog
    QString text;                  // Input: the text entered
    int index = -1;                // Choice, RadioList: the index chosen (-1 none)
    QList<int> checked;            // CheckList: the indices checked
    bool accepted() const { return button == Button::Ok || button == Button::Yes; }
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogAnswer exec(const DialogRequest& request) = 0;
    // True when a person can be asked (a display and no batch run).
    virtual bool interactive() const = 0;
};

// The seam in force. Defaults to ScriptedDialogs with the batch fallback until
// the application installs the Qt implementation.
Dialogs& dialogs();
// Installs a seam; the previous one is returned to the caller.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> seam);

// Answers without a person: each request takes the next queued answer, else the
// fallback. Every request is recorded, so tests can check what was asked.
class ScriptedDialogs : public Dialogs {
public:
    using Fallback = std::function<DialogAnswer(const DialogRequest&)>;
    ScriptedDialogs();
    explicit ScriptedDialogs(Fallback fallback);

    DialogAnswer exec(const DialogRequest& request) override;
    bool interactive() const override { return false; }

    void queue(const DialogAnswer& answer) { answers_.push_back(answer); }
    void queueButton(Button b) { queue(DialogAnswer{b, {}, -1, {}}); }
    void queueText(const QString& text, Button b = Button::Ok) { queue(DialogAnswer{b, text, -1, {}}); }
    void queueIndex(int index, Button b = Button::Ok) { queue(DialogAnswer{b, {}, index, {}}); }
    void queueChecked(const QList<int>& checked, Button b = Button::Ok) { queue(DialogAnswer{b, {}, -1, checked}); }
    int pending() const { return int(answers_.size()); }

    const QList<DialogRequest>& asked() const { return asked_; }
    QStringList askedTexts() const;
    void clearAsked() { asked_.clear(); }
    void setFallback(Fallback f) { fallback_ = std::move(f); }

    // The rule for unattended runs: a notice is acknowledged, a confirmation
    // takes its default button (else the first of Ok, Yes, Retry... in the
    // order given), an input prompt is cancelled, a choice keeps its initial
    // index (so does a radio list), an editable combo box and a check list are
    // cancelled.
    static DialogAnswer unattendedAnswer(const DialogRequest& request);

private:
    std::deque<DialogAnswer> answers_;
    QList<DialogRequest> asked_;
    Fallback fallback_;
};

// Convenience calls over the seam in force.
void showMessage(const QString& text, const QString& caption = {});
void showNotice(const QString& text, Icon icon, const QString& caption = {});
Button confirm(const QString& text, Icon icon, const QList<Button>& buttons,
               Button defaultButton = Button::None, const QString& caption = {});
bool confirmYesNo(const QString& text, const QString& caption = {});
std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                 const QString& initial = {}, bool masked = false);
void timedNotice(const QString& text, int seconds, const QString& caption = {});
int chooseItem(const QString& caption, const QString& prompt, const QStringList& items, int initial = -1);

// Caption of a standard button in German, as the message dialogs show it.
QString buttonCaption(Button b);

} // namespace platform
