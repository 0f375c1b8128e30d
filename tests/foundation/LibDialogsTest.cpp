/*
 * Tests the dialog helpers through a scripted seam that records each dialog request and answers it
 * from a queue. Each test opens a ScriptedSeam guard and queues the buttons, indices, texts or
 * checked sets that the next dialogs shall return. It then calls a helper and inspects the
 * recorded requests: their kind, buttons, captions, texts and initial values. The hint window and
 * the memo tab stops are checked directly on the widgets.
 */
#include "foundation/LibDialogs.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cerrno>
#include <stdexcept>

using platform::Button;
using platform::DialogRequest;

namespace {
using SeamGuard = testsupport::ScriptedSeam;
} // namespace

// The captions are laid on the standard buttons in the order Yes, No, Ok. The result is the
// 1-based position of the pressed button, or 0 when the dialog closes with None.
TEST(MessageDlgCaptions, ButtonsInStandardOrderAnswerTheirNumber)
{
    SeamGuard g;
    const QStringList captions{"Rücksetzen", "", "Drittens"};
    g.seam->queueButton(Button::Yes);
    EXPECT_EQ(MessageDlgCaptions("Frage", DlgType::Question, captions), 1);
    g.seam->queueButton(Button::No);
    EXPECT_EQ(MessageDlgCaptions("Frage", DlgType::Question, captions), 2);
    g.seam->queueButton(Button::Ok);
    EXPECT_EQ(MessageDlgCaptions("Frage", DlgType::Question, captions), 3);
    // Closed otherwise.
    g.seam->queueButton(Button::None);
    EXPECT_EQ(MessageDlgCaptions("Frage", DlgType::Question, captions), 0);
    // asked() keeps the requests in call order. The first request carries the button list built
    // from the three captions.
    const DialogRequest& r = g.seam->asked().first();
    EXPECT_EQ(r.kind, DialogRequest::Kind::Confirm);
    EXPECT_EQ(r.buttons, QList<Button>({Button::Yes, Button::No, Button::Ok}));
    // The caption list is passed through unchanged, with the empty entry included.
    EXPECT_EQ(r.buttonCaptions, captions);   // the empty one keeps the standard caption
    // CaptionButtons gives the standard buttons for a caption count: eleven end with Help, and
    // twenty are capped at eleven buttons.
    EXPECT_EQ(CaptionButtons(11).last(), Button::Help);
    EXPECT_EQ(CaptionButtons(20).size(), 11);
}

TEST(TimedMessageDlg, TimeoutGivesNoneAButtonItself)
{
    SeamGuard g;
    // With nothing queued, the timed notice returns None. A queued Cancel comes back as the
    // pressed button. The first request records the 10-second timeout.
    EXPECT_EQ(TimedMessageDlg("Gleich weiter", DlgType::Information, {}, 10), Button::None);
    g.seam->queueButton(Button::Cancel);
    EXPECT_EQ(TimedMessageDlg("Abbrechen?", DlgType::Warning, {Button::Ok, Button::Cancel}, 3), Button::Cancel);
    EXPECT_EQ(g.seam->asked().first().kind, DialogRequest::Kind::TimedNotice);
    EXPECT_EQ(g.seam->asked().first().timeoutSeconds, 10);
}

TEST(ChoiceDialogs, ListComboAndChecked)
{
    SeamGuard g;
    // An empty item list returns -1 at once and opens no dialog.
    EXPECT_EQ(ChooseFromList(0, {}, "Leer"), -1);
    EXPECT_TRUE(g.seam->asked().isEmpty());   // no dialog for no items

    g.seam->queueIndex(2);
    // The queued index 2 is returned, and the radio list opens at the given index 0.
    EXPECT_EQ(ChooseFromList(0, {"a", "b", "c"}, "Wahl"), 2);
    EXPECT_EQ(g.seam->asked().last().kind, DialogRequest::Kind::RadioList);
    EXPECT_EQ(g.seam->asked().last().initialIndex, 0);
    // A Cancel answer throws away the queued index and gives -1.
    g.seam->queueIndex(1, Button::Cancel);
    EXPECT_EQ(ChooseFromList(0, {"a", "b"}, "Wahl"), -1);

    QString text = "vorher";
    g.seam->queueText("nachher");
    // ChooseFromCombo opens with the current text and, on OK, writes the answer back and returns
    // true. The width argument reaches the request.
    EXPECT_TRUE(ChooseFromCombo(text, {"x", "y"}, 250, "Combo"));
    EXPECT_EQ(text, "nachher");
    EXPECT_EQ(g.seam->asked().last().initialText, "vorher");
    EXPECT_EQ(g.seam->asked().last().width, 250);
    // On Cancel the function returns false and text keeps its previous value.
    g.seam->queueText("anders", Button::Cancel);
    EXPECT_FALSE(ChooseFromCombo(text, {"x"}, 250, "Combo"));
    EXPECT_EQ(text, "nachher");

    // 300 lies outside the four items, so the dialog is offered only 1 and 3 as checked. On Cancel
    // the set keeps all three values.
    QSet<int> selected{1, 3, 300};
    g.seam->queueChecked({0, 2}, Button::Cancel);
    EXPECT_FALSE(ChooseChecked(selected, {"a", "b", "c", "d"}, "Haken"));
    EXPECT_EQ(selected, QSet<int>({1, 3, 300}));   // unchanged on Cancel
    EXPECT_EQ(g.seam->asked().last().checked, QList<int>({1, 3}));
    // On OK the set is replaced by the answer, with the out-of-range 999 dropped.
    g.seam->queueChecked({0, 2, 999});
    EXPECT_TRUE(ChooseChecked(selected, {"a", "b", "c", "d"}, "Haken"));
    EXPECT_EQ(selected, QSet<int>({0, 2}));
    // Unattended: the check list is cancelled.
    EXPECT_FALSE(ChooseChecked(selected, {"a"}, "Haken"));
}

TEST(ErrorNotices, ShowErrorAddsTheExceptionShowLastErrorTheSystemText)
{
    SeamGuard g;
    // Outside a catch block ShowError shows only its text. Inside a handler it appends the current
    // exception's message after CR LF. Once the handler is left, CurrentExceptionMessage is empty
    // again.
    ShowError("Datei defekt");
    try {
        throw std::runtime_error("kaputt");
    } catch (...) {
        EXPECT_EQ(CurrentExceptionMessage(), "kaputt");
        ShowError("Datei defekt");
    }
    EXPECT_EQ(CurrentExceptionMessage(), "");
    // With errno 0, ShowLastError still shows the no-error text, alone for an empty context or
    // after the context and CR LF. ENOENT adds "Fehler", the number 2 and the German text.
    errno = 0;
    ShowLastError("");
    ShowLastError("Kontext");
    errno = ENOENT;
    ShowLastError("Kontext");
    EXPECT_EQ(g.seam->askedTexts(), QStringList({"Datei defekt", "Datei defekt\r\nkaputt", "Kein Fehler",
                                                 "Kontext\r\nKein Fehler",
                                                 "Kontext\r\nFehler 2 Datei oder Verzeichnis nicht gefunden"}));
    EXPECT_EQ(g.seam->asked().first().icon, platform::Icon::Error);
    errno = 0;
    // The form without an argument reads errno, and zero gives an empty text, although
    // ShowLastError shows a message for it.
    EXPECT_EQ(LastErrorText(), "");
    // In German, whatever language the system speaks.
    EXPECT_EQ(LastErrorText(EACCES), "Fehler 13 Zugriff verweigert");
    EXPECT_EQ(LastErrorText(ENOSPC), "Fehler 28 Kein Speicherplatz mehr auf dem Gerät");
}

TEST(HintWindow, CentredWhenNegativeFreedByHideHint)
{
    // A negative coordinate centres the hint on that axis. Across, (1920 - 100) / 2 = 860. Down,
    // the result is 540, half of 1080 with the hint height of 20 not subtracted. A non-negative
    // coordinate is used as given.
    EXPECT_EQ(HintPosition(-1, 40, QSize(100, 20), QSize(1920, 1080)), QPoint(860, 40));
    EXPECT_EQ(HintPosition(5, -1, QSize(100, 20), QSize(1920, 1080)), QPoint(5, 540));
    ShowHintAt("Ergebnis verworfen", 30, 40);
    ASSERT_NE(HintWindow(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(HintWindow())->text(), "Ergebnis verworfen");
    EXPECT_EQ(HintWindow()->pos(), QPoint(30, 40));
    // A second ShowHintAt reuses the same window. HideHint frees it, after which HintWindow
    // returns null.
    QWidget* first = HintWindow();
    ShowHintAt("Zweiter", 1, 2);
    EXPECT_EQ(HintWindow(), first);   // one window for the program
    HideHint();
    EXPECT_EQ(HintWindow(), nullptr);
}

TEST(MemoTabStops, AtThePixelPositions)
{
    QPlainTextEdit memo;
    // The tab stops land at the given pixel positions, and the Tab key keeps inserting tabs
    // instead of moving focus.
    SetMemoTabStops(&memo, {50, 120});
    const auto tabs = memo.document()->defaultTextOption().tabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs.at(1).position, 120.0);
    EXPECT_FALSE(memo.tabChangesFocus());
}
