// The rich-text editor frame: table, line spacing, tab stops, the ruler's
// markers, attributes of the selection or the defaults, pasting pictures and
// the round trip through the word processor.

#include "reports/RtfEditor.h"

#include "platform/AtomicFile.h"
#include "platform/LibText.h"
#include "platform/Process.h"
#include "platform/RichText.h"

#include "../support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QMimeData>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The program home is declared before the editor, so it is built first and torn down last; the
// editor is created and destroyed inside it.
class Editor : public ::testing::Test {
protected:
    testsupport::ProgramHome home;
    TRTFEditor editor;

    Editor()
    {
        editor.resize(700, 400);
        editor.show();
        // Lets the pending show and resize events run, so the ruler is resized and synced on a
        // laid-out window rather than on sizes that a later layout pass would overwrite.
        QApplication::processEvents();
        // A ruler 510 pixels wide puts the right marker at 500.
        editor.LinealPanel->resize(510, 35);
        editor.SyncRuler();
    }

    // Inserts at the editor's current cursor and hands the moved copy back, so the next call to
    // type and any cursor-based check start after the inserted text.
    void type(const QString& text)
    {
        QTextCursor c = editor.Text->textCursor();
        c.insertText(text);
        editor.Text->setTextCursor(c);
    }

    // A cursor's char format is that of the character before it, so the cursor is set one past the
    // position; formatAt(3) reads the fourth character, the first letter of "neu" after "alt".
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor c(editor.Text->document());
        c.setPosition(position + 1);
        return c.charFormat();
    }
};

} // namespace

TEST(RtfEditorRules, TableRtfAsTheEditorInsertsIt)
{
    // On a 500-pixel ruler, three columns give evenly spaced boundaries at 2300, 4600 and 6900,
    // one row with a gap of 100 and an indent of 100.
    EXPECT_EQ(rtfeditor::TableRtf(3, 500),
              "{\\rtf1\\ansi\\ansicpg1252 {\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
              "\\trowd\\trgaph100\r\n"
              "\\cellx2300\\pard\\intbl\r\n\\cellx4600\\pard\\intbl\r\n\\cellx6900\\pard\\intbl\r\n"
              "\\li100\r\\row\r\n\n\\pard\r\n}");
    // Column counts from 1 to 15 are accepted; 0 and 16 both yield an empty string instead of a
    // row.
    EXPECT_TRUE(rtfeditor::TableRtf(0, 500).isEmpty());
    EXPECT_TRUE(rtfeditor::TableRtf(16, 500).isEmpty());
    EXPECT_EQ(rtfeditor::TableRtf(15, 500).count("\\cellx"), 15);
    EXPECT_TRUE(rtfeditor::TableRtf(15, 500).contains("\\cellx400\\pard"));   // 71 / 15 = 4
}

TEST(RtfEditorRules, LineSpacingAnswersAndPresets)
{
    // While this scope lasts, numbers are read and written with a decimal comma, so "1,5" means
    // one and a half.
    ScopedNumberFormat german{QStringLiteral(",.")};
    struct Case {
        const char* answer;
        int rule;
        int spacing;
    } cases[] = {{"1 fach", 0, 20}, {"1,5 fach", 1, 30}, {"2", 2, 40}, {"1,2", 5, 24}, {"3 fach", 5, 60}};
    for (const Case& c : cases) {
        const auto choice = rtfeditor::LineSpacingFromAnswer(c.answer);
        ASSERT_TRUE(choice) << c.answer;
        EXPECT_EQ(choice->Rule, c.rule) << c.answer;
        EXPECT_EQ(choice->Spacing, c.spacing) << c.answer;
    }
    // Zero, negative, non-numeric and empty answers give no choice at all.
    for (const char* nothing : {"0", "-1", "abc", ""})
        EXPECT_FALSE(rtfeditor::LineSpacingFromAnswer(nothing)) << nothing;
    EXPECT_EQ(rtfeditor::LineSpacingPreset(0, 0), "1 fach");
    EXPECT_EQ(rtfeditor::LineSpacingPreset(1, 0), "1,5 fach");
    EXPECT_EQ(rtfeditor::LineSpacingPreset(2, 0), "2 fach");
    // Rule 5 turns back into its factor: 24 / 20 = 1,2, written with the decimal comma and "
    // fach".
    EXPECT_EQ(rtfeditor::LineSpacingPreset(5, 24), "1,2 fach");
}

TEST(RtfEditorRules, TabStopsSortAsTheirTexts)
{
    QList<int> stops = {150, 20, 1000, 75, 0};
    rtfeditor::SortTabStops(stops);
    // The order is numeric: 1000 comes last even though the text "1000" sorts before "150".
    EXPECT_EQ(stops, (QList<int>{0, 20, 75, 150, 1000}));
}

TEST_F(Editor, InsertsATableRowOfTheChosenColumns)
{
    EXPECT_EQ(editor.RandRechts->x(), 500);
    auto* dialogs = home.dialogs.seam;
    // Each refused answer is asked for and then ignored; a valid "3" dismissed with Cancel also
    // inserts nothing, which makes four questions.
    for (const char* refused : {"0", "16", "abc"}) {
        dialogs->queueText(refused);
        editor.ToolButton26Click();
    }
    dialogs->queueText("3", platform::Button::Cancel);
    editor.ToolButton26Click();
    EXPECT_EQ(editor.Text->document()->toPlainText(), "");
    ASSERT_EQ(dialogs->asked().size(), 4);
    EXPECT_EQ(dialogs->asked()[0].caption, "Tabelle einfügen");
    EXPECT_EQ(dialogs->asked()[0].text, "Anzahl der Spalten");
    EXPECT_EQ(dialogs->asked()[0].initialText, "4");

    dialogs->queueText("3");
    editor.ToolButton26Click();
    // The inserted row becomes the first block; its boundaries are those of TableRtf(3, 500),
    // because the fixture's right marker stands at 500.
    const QTextBlockFormat row = editor.Text->document()->begin().blockFormat();
    EXPECT_TRUE(row.boolProperty(rtf::TableRowProperty));
    EXPECT_EQ(row.property(rtf::CellBoundariesProperty).value<QList<int>>(), (QList<int>{2300, 4600, 6900}));
    EXPECT_TRUE(editor.Rtf().contains("\\cellx2300\\cellx4600\\cellx6900"));
}

TEST_F(Editor, LineSpacingOfTheParagraph)
{
    auto* dialogs = home.dialogs.seam;
    type("Zeile");
    // "1,2" is rule 5 with spacing 24; the next answer, "0", is refused and leaves the paragraph
    // at 24.
    dialogs->queueText("1,2");
    editor.Zeilenabstand1Click();
    EXPECT_EQ(rtf::ParagraphLineSpacing(editor.Text->textCursor().blockFormat()).Rule, 5);
    EXPECT_EQ(rtf::ParagraphLineSpacing(editor.Text->textCursor().blockFormat()).Spacing, 24);
    dialogs->queueText("0");
    editor.Zeilenabstand1Click();
    EXPECT_EQ(rtf::ParagraphLineSpacing(editor.Text->textCursor().blockFormat()).Spacing, 24);
    ASSERT_EQ(dialogs->asked().size(), 2);
    // The prompt starts from the paragraph's current spacing: "1 fach" for a fresh paragraph, then
    // "1,2 fach" once it has been set.
    EXPECT_EQ(dialogs->asked()[0].initialText, "1 fach");
    EXPECT_EQ(dialogs->asked()[1].initialText, "1,2 fach");
    EXPECT_EQ(dialogs->asked()[1].caption, "Zeilenabstand");
    EXPECT_EQ(dialogs->asked()[1].text, "Zeilenabstand:");
    // In RTF, multiple spacing counts 240 per single line, so 1,2 lines is 24 x 12 = 288.
    EXPECT_TRUE(editor.Rtf().contains("\\sl288\\slmult1"));

    // EditorUpdating is static and shared by every editor and test, so it is reset right after;
    // while it is set the click asks nothing.
    TRTFEditor::EditorUpdating = true;
    editor.Zeilenabstand1Click();
    TRTFEditor::EditorUpdating = false;
    EXPECT_EQ(dialogs->asked().size(), 2);
}

TEST_F(Editor, TabStopsOnTheRuler)
{
    type("a\tb");
    // A click at 100 pixels sets a stop at 75 points, since 100 x 0.75 = 75.
    editor.LinealPanelMouseDown(100);
    EXPECT_EQ(editor.TabStops(), QList<int>{75});
    editor.LinealPanelMouseMove(104, 10);   // within 6 pixels: the stop moves
    EXPECT_EQ(editor.TabStops(), QList<int>{78});
    editor.LinealPanelMouseDown(40);        // a new one, sorted before it
    EXPECT_EQ(editor.TabStops(), (QList<int>{30, 78}));
    editor.LinealPanelMouseMove(41, 40);    // below the ruler: the stop goes to 0
    EXPECT_EQ(editor.TabStops(), (QList<int>{0, 78}));
    // Stops are written in twips: 78 points x 20 = 1560.
    EXPECT_TRUE(editor.Rtf().contains("\\tx0\\tx1560"));

    QList<int> full;
    for (int i = 1; i <= 32; ++i)
        full << i * 10;
    editor.SetTabStops(full);
    // 32 stops is the most the editor takes; a click far from every stop adds nothing once the
    // list is full.
    editor.SetTabAt(600);                   // a 33rd stop is not taken
    EXPECT_EQ(editor.TabStops(), full);
    // 320 / 0.75 = 426.7 rounds to 427, and 2 more is 429 pixels, only 2 pixels from the last
    // stop, so that stop moves and the count stays at 32.
    editor.SetTabAt(int(std::lround(320 / 0.75)) + 2);   // near the last: moves it
    EXPECT_EQ(editor.TabStops().size(), 32);
}

TEST_F(Editor, MarkersSetTheIndentsBothWays)
{
    type("Absatz");
    editor.RandLinksMouseMove(editor.RandLinks2, 45);   // first line at 40 pixels
    editor.RandLinksMouseMove(editor.RandLinks1, 85);   // the following lines at 80
    // The box under the left markers follows the following-lines marker to 80.
    EXPECT_EQ(editor.RandLinks0->x(), 80);
    QTextBlockFormat bf = editor.Text->textCursor().blockFormat();
    EXPECT_DOUBLE_EQ(bf.leftMargin(), 60 / 0.75);        // 60 points
    EXPECT_DOUBLE_EQ(bf.leftMargin() + bf.textIndent(), 30 / 0.75);   // 30 points
    // Left indent 60 points = 1200 twips; first line at 30 points means an indent of 30 - 60 = -30
    // points = -600 twips.
    EXPECT_TRUE(editor.Rtf().contains("\\fi-600\\li1200"));

    // Read back, the markers stand where they were put.
    editor.RandLinks1->move(0, editor.RandLinks1->y());
    editor.RandLinks2->move(0, editor.RandLinks2->y());
    editor.SyncRuler();
    EXPECT_EQ(editor.RandLinks2->x(), 40);
    EXPECT_EQ(editor.RandLinks1->x(), 80);

    // The right marker stays inside the ruler and 30 pixels right of both left ones.
    editor.RandRechtsMouseMove(900);
    EXPECT_EQ(editor.RandRechts->x(), 500);
    editor.RandRechtsMouseMove(50);
    // 50 is pulled up to 80 + 30 = 110, the nearest place 30 pixels right of the left markers.
    EXPECT_EQ(editor.RandRechts->x(), 110);
    bf = editor.Text->textCursor().blockFormat();
    EXPECT_DOUBLE_EQ(bf.rightMargin(), 293 / 0.75);   // (510 - 10 - 110) x 0.75 = 292.5 -> 293

    // The box moves both left markers; none comes closer than 30 to the right one.
    editor.RandLinks0MouseMove(205);
    EXPECT_EQ(editor.RandLinks1->x(), 80);
    EXPECT_EQ(editor.RandLinks0->x(), 200);
}

TEST_F(Editor, AttributesGoToTheSelectionElseToTheDefaults)
{
    type("alt");
    // Nothing is selected, so bold goes into the defaults for what is typed next: "neu" is bold
    // and "alt" is not.
    editor.BoldButton->setChecked(true);
    editor.BoldButtonClick();
    type("neu");
    // The first character may carry no bold setting of its own, so its font is resolved against
    // the document's default font before testing.
    EXPECT_FALSE(formatAt(0).font().resolve(editor.Text->document()->defaultFont()).bold());
    EXPECT_TRUE(formatAt(3).font().bold());
    // Either form is accepted, because the writer may or may not close the bold before the
    // paragraph end.
    EXPECT_TRUE(editor.Rtf().contains(" alt\\b neu\\b0\\par") || editor.Rtf().contains(" alt\\b neu\\par"))
        << editor.Rtf().toStdString();

    QTextCursor c = editor.Text->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    editor.Text->setTextCursor(c);
    editor.FontName->setEditText("Times New Roman");
    editor.FontNameChange();
    // No change handler is called here; setting the spin box's value alone applies the size to the
    // selection.
    editor.FontSize->setValue(20);
    EXPECT_EQ(formatAt(0).fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_DOUBLE_EQ(formatAt(1).fontPointSize(), 20);
    // Only the first two characters were selected, so the third keeps its family.
    EXPECT_NE(formatAt(2).fontFamilies().toStringList().value(0), "Times New Roman");

    // The selection shows its attributes on the tool bar.
    c.setPosition(3);
    c.setPosition(4, QTextCursor::KeepAnchor);
    editor.Text->setTextCursor(c);
    // The selected character is one of the bold "neu", so the bold button shows as checked.
    EXPECT_TRUE(editor.BoldButton->isChecked());
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    editor.Text->setTextCursor(c);
    EXPECT_FALSE(editor.BoldButton->isChecked());
    EXPECT_EQ(editor.FontSize->value(), 20);
    EXPECT_EQ(editor.FontName->currentText(), "Times New Roman");

    // While the frame updates itself, the tool bar changes nothing.
    TRTFEditor::EditorUpdating = true;
    editor.ItalicButton->setChecked(true);
    editor.ItalicButtonClick();
    TRTFEditor::EditorUpdating = false;
    // The check happened while the flag was set, so the first character did not become italic.
    EXPECT_FALSE(formatAt(0).fontItalic());

    // The chooser is replaced so no dialog opens; red goes to the selection, which is still the
    // first character.
    editor.ColourChooser = [](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); };
    editor.ColorButtonClick();
    EXPECT_EQ(formatAt(0).foreground().color(), QColor(255, 0, 0));
}

TEST_F(Editor, PastesAPictureAloneAndKeepsItOnTheClipboard)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // setMimeData takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText("Text daneben");
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    editor.PasteWithPicture();
    EXPECT_EQ(editor.Text->document()->characterAt(0), QChar::ObjectReplacementCharacter);
    // Only the picture is pasted; the text offered beside it is left out.
    EXPECT_FALSE(editor.Text->document()->toPlainText().contains("Text daneben"));
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->hasImage());
    // After the paste the clipboard holds the picture alone, without the text.
    EXPECT_FALSE(after->hasText());
    // The picture is stored in the RTF as PNG, with its size of 8 by 6.
    EXPECT_TRUE(editor.Rtf().contains("{\\pict\\pngblip\\picw8\\pich6"));

    // An empty clipboard pastes nothing.
    QGuiApplication::clipboard()->clear();
    editor.Text->clear();
    editor.PasteWithPicture();
    EXPECT_TRUE(editor.Text->document()->isEmpty());
}

TEST_F(Editor, EditsInTheWordProcessorThroughATemporaryFile)
{
    const QString script = home.file("schreiben.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script overwrites the file only if it already contains "vorher", so the result proves
    // the text went out to the file and came back. The C++ string's four backslashes become two in
    // the script, and printf writes {\rtf1 {\b nachher}\par}.
    f.write("#!/bin/sh\ngrep -q 'vorher' \"$1\" && printf '{\\\\rtf1 {\\\\b nachher}\\\\par}' > \"$1\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    // The opener is process-wide, so the old one is restored right after the single call that
    // needs the script.
    const QString oldOpener = platform::documentOpener();
    platform::setDocumentOpener(script);
    type("vorher");
    editor.ToolButton1Click();
    platform::setDocumentOpener(oldOpener);
    EXPECT_EQ(editor.Text->document()->toPlainText(), "nachher");
    EXPECT_TRUE(formatAt(0).font().bold());
    // The text area is enabled again once the word processor has finished.
    EXPECT_TRUE(editor.Text->isEnabled());

    // A file that cannot be written: the error, the text stays as it is.
    atomicfile::setWriteFault([](const QString&) { return true; });
    editor.ToolButton1Click();
    atomicfile::setWriteFault({});
    EXPECT_EQ(editor.Text->document()->toPlainText(), "nachher");
    EXPECT_TRUE(editor.Text->isEnabled());
    ASSERT_FALSE(home.dialogs.seam->asked().isEmpty());
    // The error shown names the editor; the text is not touched.
    EXPECT_TRUE(home.dialogs.seam->asked().last().text.contains("RTFEditor"));
}

TEST_F(Editor, ResetAndFontList)
{
    EXPECT_EQ(editor.FontSize->value(), 12);
    EXPECT_EQ(editor.FontName->currentText(), "Arial");
    EXPECT_DOUBLE_EQ(editor.Text->document()->defaultFont().pointSizeF(), 12);
    // With only PDF fonts, the list shrinks to the three families checked below.
    editor.SetOnlyPDFFonts(true);
    QStringList items;
    for (int i = 0; i < editor.FontName->count(); ++i)
        items << editor.FontName->itemText(i);
    EXPECT_EQ(items, (QStringList{"Arial", "Times New Roman", "Courier New"}));
    EXPECT_EQ(editor.findChild<QWidget*>("LinealPanel"), editor.LinealPanel);
    EXPECT_EQ(editor.findChild<QTextEdit*>("Text"), editor.Text);
    EXPECT_EQ(editor.BoldButton->toolTip(), "Fett");

    // "<K:3>" is kept as literal text, and \fs20 (in half points, so 10 points) is written back
    // unchanged.
    editor.SetRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 <K:3>\\par}");
    EXPECT_EQ(editor.Text->document()->toPlainText(), "<K:3>");
    EXPECT_TRUE(editor.Rtf().contains("\\f0\\fs20 <K:3>\\par"));
}

TEST_F(Editor, BulletsAndDropsFromOutside)
{
    type("Punkt");
    editor.BulletsButton->setChecked(true);
    // Checking the button and clicking it puts the paragraph into a bullet list; clicking it
    // unchecked removes the list again.
    editor.BulletsButtonClick();
    EXPECT_NE(editor.Text->textCursor().currentList(), nullptr);
    EXPECT_TRUE(editor.Rtf().contains("\\pnlvlblt"));
    editor.BulletsButton->setChecked(false);
    editor.BulletsButtonClick();
    EXPECT_EQ(editor.Text->textCursor().currentList(), nullptr);
    EXPECT_FALSE(editor.Rtf().contains("\\pnlvlblt"));

    // A drop from outside puts DropText in over the selection, as RTF when it is RTF.
    QTextCursor c = editor.Text->textCursor();
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    editor.Text->setTextCursor(c);
    // RTF in DropText replaces the selected "Punkt" with its formatted content, so "fett" comes in
    // bold.
    editor.DropText = "{\\rtf1 {\\b fett}}";
    editor.TextDragDrop();
    EXPECT_EQ(editor.Text->document()->toPlainText(), "fett");
    EXPECT_TRUE(formatAt(0).font().bold());
    editor.DropText = "<K>";
    // Dragging over the start of the text moves the cursor there, so the plain drop below lands
    // before "fett".
    editor.TextDragOver(editor.Text->cursorRect(QTextCursor(editor.Text->document())).center());
    EXPECT_EQ(editor.Text->textCursor().position(), 0);
    editor.TextDragDrop();
    EXPECT_EQ(editor.Text->document()->toPlainText(), "<K>fett");
}
