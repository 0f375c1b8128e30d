#pragma once
// Small dialogs the routine library builds in code: a message dialog with the
// caller's button captions, a message that closes itself, choice dialogs
// (radio buttons, combo box, check list), the error notices used throughout
// the program and one floating hint window.
//
// Every dialog goes through the dialog seam (platform/Dialogs.h), so tests and
// batch runs answer them; the Qt dialogs (Arial 12, centred on the screen, OK
// and Cancel 120 pixels wide) show only when a person is there.

#include "platform/Dialogs.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTextEdit;
class QWidget;

// The type of a message dialog (its icon).
using DlgType = platform::Icon;

// A message dialog with as many buttons as there are captions, taken in the
// standard order Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to all,
// Yes to all, Help; an empty caption keeps the button's own. Each button is as
// wide as its caption + 20 pixels at least. Returns the 1-based number of the
// button pressed, 0 when the dialog was closed otherwise.
int MessageDlgCaptions(const QString& message, DlgType dlgType, const QStringList& captions);
// The standard buttons MessageDlgCaptions uses for N captions.
QList<platform::Button> CaptionButtons(int count);

// A message that closes itself after Seconds (a bar along its bottom shows the
// time running out). The button pressed, or Button::None when the time ran out.
// askedByScript: a batch script's own wait, shown in a batch run with a display.
platform::Button TimedMessageDlg(const QString& message, DlgType dlgType,
                                 const QList<platform::Button>& buttons, int seconds, bool askedByScript = false);

// Radio buttons of the items, DefaultIndex preselected: the index chosen on OK,
// -1 on Cancel or when Items is empty (then no dialog opens).
int ChooseFromList(int defaultIndex, const QStringList& items, const QString& caption);
// An editable combo box of the items holding Text: true and its text in Text on OK.
bool ChooseFromCombo(QString& text, const QStringList& items, int width, const QString& caption);
// A check list of the items, item i checked when i is in Selected: on OK true
// and Selected becomes the checked indices; on Cancel Selected stays. Indices
// above 255 can be neither preselected nor returned.
bool ChooseChecked(QSet<int>& selected, const QStringList& items, const QString& caption);

// Tab stops of a text field at the given pixel positions.
void SetMemoTabStops(QPlainTextEdit* memo, const QList<int>& tabs);
void SetMemoTabStops(QTextEdit* memo, const QList<int>& tabs);

// An error notice: Text and, inside a catch block, CR LF and the exception's message.
void ShowError(const QString& text);
// The message of the exception being handled; "" outside a catch block.
QString CurrentExceptionMessage();
// "" when the last system error (errno) is 0, else "Error <n> <system text>"
// (at most 255 characters, trailing control characters removed).
QString LastErrorText();
QString LastErrorText(int code);
// A notice: Text, CR LF (when Text is not empty), then LastErrorText or "No Error".
void ShowLastError(const QString& text);

// Shows Text in the one hint window at (X, Y) on the screen; X below 0 means
// half the screen width minus the hint's width, Y below 0 half the screen height.
void ShowHintAt(const QString& text, int x, int y);
// Frees the hint window; the next ShowHintAt creates it again.
void HideHint();
// The hint window while it exists (for tests), and where a hint of the given
// size goes on a screen of the given size.
QWidget* HintWindow();
QPoint HintPosition(int x, int y, const QSize& hint, const QSize& screen);
