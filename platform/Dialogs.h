#pragma once
// The one seam through which the program asks or tells the user anything.
//
// Every notice, confirmation, input prompt, timed notice, list choice and file
// choice goes through Dialogs::exec(). The interactive implementation shows Qt
// dialogs; ScriptedDialogs answers from a queue (tests) or by a fallback rule
// (batch runs, no display), so nothing ever waits for a person who is not
// there. While a batch runs, exec() gives the unattended answer without showing
// anything even when a display is there, except for what the script itself
// asks for.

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
    //
    // OpenFile, SaveFile: a file chosen in the file dialog. `filter` is the
    // filter list "Text|mask|Text|mask" (several masks of one entry separated
    // by ";"), initialIndex the entry shown first (0-based); the dialog starts
    // in `folder` with `fileName`, which may be a mask such as "*.WOP" (then it
    // only narrows the list). The answer's text is the chosen path on disk, its
    // index the filter entry in force. Folder: a folder chosen, starting at
    // `folder`; the answer's text is the folder.
    enum class Kind { Message, Confirm, Input, TimedNotice, Choice, RadioList, ComboEdit, CheckList,
                      OpenFile, SaveFile, Folder };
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
    QString filter;                // OpenFile, SaveFile
    QString folder;                // OpenFile, SaveFile, Folder
    QString fileName;              // OpenFile, SaveFile
    QString defaultSuffix;         // SaveFile: added to a name typed without one ("WOP")
    bool multiple = false;         // OpenFile: several files; the answer's text has one path per line
    // The button a Confirm takes when no one can answer; None: the default
    // button. A question whose Yes would create or change master data says No.
    Button unattendedButton = Button::None;
    // Asked for by the batch script itself ("MELDUNG", "WARTEN") or the run's
    // self-closing end report: shown in a batch run when a display is there.
    bool askedByScript = false;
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
    // Asks, unless a batch runs and the seam would show a dialog: then the
    // request takes ScriptedDialogs::unattendedAnswer unless askedByScript.
    DialogAnswer exec(const DialogRequest& request);
    // True when the seam shows its requests to a person (a display is there).
    // Whether anyone can answer now is Unattended() (platform/ProgramState.h).
    virtual bool interactive() const = 0;

protected:
    virtual DialogAnswer answer(const DialogRequest& request) = 0;
};

// Told of every request a batch run answers without showing it to anyone
// (all but what the script asks for), with the answer it took: the batch
// runner puts them into its log and its error lines. Empty: nobody is told.
using UnattendedAnswers = std::function<void(const DialogRequest& request, const DialogAnswer& answer)>;
UnattendedAnswers& unattendedAnswers();

// While this program holds what the other programs of the workshop wait
// for - a write transaction of the master-data database, the lock of a
// shared table - nothing may wait for a person: every other booking would
// wait with it, and be refused after its wait. While a HoldingOthers lives
// (they nest), the seam shows nothing: a notice (a message, a timed notice)
// is kept and shown once the last hold has ended (with the notices of a
// NoticesTogether that lives then, at its end); a question takes the answer
// a run no one attends would take (ScriptedDialogs::unattendedAnswer) and
// is named among the notices kept, so that no question can come to wait
// there on any road. A batch run shows nothing anyway, and is not concerned.
class HoldingOthers {
public:
    HoldingOthers();
    ~HoldingOthers();
    HoldingOthers(const HoldingOthers&) = delete;
    HoldingOthers& operator=(const HoldingOthers&) = delete;
    // Whether one lives now.
    static bool active();
    // How many questions were answered without being asked because one
    // lived (in the program's life).
    static int questionsNotAsked();
};

// One piece of work whose notices are shown once, together, at its end (a
// booking with its tries): while one lives (they nest), every notice told
// is kept - questions are still asked - and the end of the outermost, once
// no HoldingOthers lives either, shows the notices kept as one notice: each
// text once, in the order told, under the first caption given, with the
// gravest icon among them.
class NoticesTogether {
public:
    NoticesTogether();
    ~NoticesTogether();
    NoticesTogether(const NoticesTogether&) = delete;
    NoticesTogether& operator=(const NoticesTogether&) = delete;
};

// The seam in force. Defaults to ScriptedDialogs with the batch fallback until
// the application installs the Qt implementation.
Dialogs& dialogs();
// Installs a seam; the previous one is returned to the caller.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> seam);
// Counts the seams installed: something told later (the end of a program
// started for the user) is told only while the seam it was started under is
// still in force.
int dialogsSeamNumber();

// Answers without a person: each request takes the next queued answer, else the
// fallback. Every request is recorded, so tests can check what was asked.
class ScriptedDialogs : public Dialogs {
public:
    using Fallback = std::function<DialogAnswer(const DialogRequest&)>;
    ScriptedDialogs();
    explicit ScriptedDialogs(Fallback fallback);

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
    // takes its unattendedButton, else its default button, else the first
    // button given; an input prompt is cancelled, a choice keeps its initial
    // index (so does a radio list), an editable combo box, a check list and
    // every file or folder choice are cancelled.
    static DialogAnswer unattendedAnswer(const DialogRequest& request);

protected:
    DialogAnswer answer(const DialogRequest& request) override;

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
// A Yes/No question whose Yes creates or changes master data: No when no one
// can answer.
bool confirmMasterDataChange(const QString& text, const QString& caption = {});
std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                 const QString& initial = {}, bool masked = false);
void timedNotice(const QString& text, int seconds, const QString& caption = {});
int chooseItem(const QString& caption, const QString& prompt, const QStringList& items, int initial = -1);

// A file chosen in the open or save dialog: its path on disk and the index
// (0-based) of the filter entry in force.
struct FileChoice {
    QString path;
    int filterIndex = 0;
};
// The open dialog ("Öffnen" when caption is empty); nullopt when cancelled
// or when no one can answer. filter, folder and fileName as in DialogRequest.
std::optional<FileChoice> chooseOpenFile(const QString& caption, const QString& filter, const QString& folder,
                                         const QString& fileName = {}, int filterIndex = 0);
// The open dialog allowing several files; empty when cancelled.
QStringList chooseOpenFiles(const QString& caption, const QString& filter, const QString& folder,
                            const QString& fileName = {});
// The save dialog ("Speichern unter" when caption is empty); it asks before
// an existing file is overwritten.
std::optional<FileChoice> chooseSaveFile(const QString& caption, const QString& filter, const QString& folder,
                                         const QString& fileName = {}, int filterIndex = 0,
                                         const QString& defaultSuffix = {});
// A folder chosen ("Verzeichnis auswählen" when caption is empty).
std::optional<QString> chooseFolder(const QString& caption, const QString& start);
// "Text|mask;mask|Text|mask" as the entries of Qt's file dialog:
// "Text (mask mask)", "*.*" as "*"; an odd last part is left out.
QStringList fileDialogFilters(const QString& filter);

// The name a save dialog suggests: a name without an extension gets the one
// of the filter entry in force (0-based index, its first mask "*.CSV"), so
// that it never stands for a folder of the same name; a name with an
// extension, a mask and an entry for every file ("*.*") keep the name.
QString SaveNameWithExtension(const QString& name, const QString& filter, int index);

// Caption of a standard button in German, as the message dialogs show it.
QString buttonCaption(Button b);

} // namespace platform
