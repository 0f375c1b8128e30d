#pragma once
// The rich-text editor frame: a tool bar, a ruler with indent markers and tab
// stops, and the rich text itself. The label text editor puts the label's RTF
// into Text and reads it back when it closes; the frame stores nothing.
//
//     auto* editor = new TRTFEditor(form);
//     rtf::Read(labelRtf, editor->Text->document());
//     ...
//     labelRtf = rtf::Write(editor->Text->document());
//
// Character commands work on the selection, or on the default attributes of
// the text (the format of what is typed next) when nothing is selected. Indents and tab stops are whole points; the ruler works in pixels
// (points / 0.75). The upper left marker RandLinks2 is the first line's
// indent, the lower one RandLinks1 the indent of the lines that follow.

#include <QColor>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QSpinBox;
class QToolBar;
class QToolButton;
class TRTFEditor;

namespace rtfeditor {

// The rich text of the editor: it pastes pictures and RTF, offers RTF when
// copying, shows table rows framed, pops its menu up on the right button and
// takes drops.
class RichTextEdit : public QTextEdit {
public:
    explicit RichTextEdit(TRTFEditor* editor);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TRTFEditor* editor_;
};

// A marker on the ruler (11 x 9 pixels).
class RulerMarker : public QWidget {
public:
    enum Shape { Down, Up, Box };
    RulerMarker(QWidget* ruler, const QString& name, Shape shape, int top, TRTFEditor* editor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Shape shape_;
    TRTFEditor* editor_;
};

class Ruler : public QWidget {
public:
    Ruler(QWidget* parent, TRTFEditor* editor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TRTFEditor* editor_;
};

// The RTF of an empty table row of n columns (1 to 15) for a right marker at
// rightMarker pixels; empty for any other n.
QString TableRtf(int columns, int rightMarker);

// Line spacing: the preset text of a rule and spacing, and the rule and
// spacing of an answer (nullopt: the answer changes nothing).
struct LineSpacingChoice {
    int Rule = 0;
    int Spacing = 0;
};
QString LineSpacingPreset(int rule, int spacing);
std::optional<LineSpacingChoice> LineSpacingFromAnswer(const QString& answer);

// Sorts tab stops as the texts "%6.0d" of their positions.
void SortTabStops(QList<int>& stops);

} // namespace rtfeditor

class TRTFEditor : public QWidget {
public:
    explicit TRTFEditor(QWidget* owner = nullptr);

    // True while an editor itself changes its tool bar or paragraph; one flag
    // for every editor of the program.
    static bool EditorUpdating;

    // The rich edit; callers read and write its RTF (platform/RichText.h).
    QTextEdit* Text = nullptr;
    void SetRtf(const QString& rtf);
    QString Rtf() const;
    // Two grey marks over the text: a vertical line x pixels from the left of
    // the text area and a horizontal one y pixels from its top (< 0: none).
    void SetExtentMarks(int x, int y);
    int ExtentMarkX() const { return markX_; }
    int ExtentMarkY() const { return markY_; }
    QMenu* RTFPopupMenu = nullptr;
    // The menu the right mouse button shows over the text (RTFPopupMenu at first).
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* PopupMenu() const { return popup_; }

    bool OnlyPDFFonts() const { return onlyPdfFonts_; }
    void SetOnlyPDFFonts(bool v);
    // A text a drop from outside onto the editor inserts (RTF or plain).
    QString DropText;
    // Chooses the text colour, starting on the current one (the colour
    // dialog when unset; nullopt: cancelled).
    std::function<std::optional<QColor>(const QColor&)> ColourChooser;

    QToolBar* StandardToolBar = nullptr;
    QToolButton *CutButton = nullptr, *CopyButton = nullptr, *PasteButton = nullptr, *UndoButton = nullptr;
    QComboBox* FontName = nullptr;
    QSpinBox* FontSize = nullptr;
    QToolButton *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr, *ColorButton = nullptr;
    QToolButton *LeftAlign = nullptr, *CenterAlign = nullptr, *RightAlign = nullptr, *BulletsButton = nullptr;
    QToolButton *ToolButton26 = nullptr, *ToolButton32 = nullptr, *ToolButton1 = nullptr;
    QFrame* LinealParent = nullptr;
    QWidget* LinealPanel = nullptr;
    QWidget *RandLinks2 = nullptr, *RandLinks1 = nullptr, *RandLinks0 = nullptr, *RandRechts = nullptr;

    void Reset();
    void FillFontList();

    // Tool bar and menu.
    void CutButtonClick();
    void CopyButtonClick();
    void PasteButtonClick();
    void UndoButtonClick();
    void FontNameChange();
    void FontSizeChange();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void ColorButtonClick();
    void LeftAlignClick();
    void CenterAlignClick();
    void RightAlignClick();
    void BulletsButtonClick();
    void ToolButton26Click();   // "Tabelle einfügen"
    void ToolButton32Click();   // "Bild einfügen"
    void ToolButton1Click();    // "In MSWord bearbeiten"
    void Zeilenabstand1Click();
    void TextSelectionChange();
    void TextChange();
    // Something dragged from outside over the text at a position (viewport
    // pixels): the text takes the focus, the caret goes under the mouse.
    void TextDragOver(const QPoint& position);
    // A drop from outside: DropText goes in over the selection.
    void TextDragDrop();

    // Pastes the clipboard; a picture on it is pasted alone.
    void PasteWithPicture();
    // Loads a picture file, puts it on the clipboard and pastes it; false
    // when the file holds no picture.
    bool InsertPicture(const QString& fileName);

    // The ruler.
    void SyncRuler();
    void ApplyRuler();
    int RulerWidth() const;
    void RandLinksMouseMove(QWidget* marker, int x);   // RandLinks1 and RandLinks2
    void RandLinks0MouseMove(int x);
    void RandRechtsMouseMove(int x);
    void LinealPanelMouseDown(int x);
    void LinealPanelMouseMove(int x, int y);
    void SetTabAt(int x);
    void RemoveTabAt(int x);
    // Tab stops of the paragraph at the cursor, in points from the text's left.
    QList<int> TabStops() const;
    void SetTabStops(const QList<int>& points);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class rtfeditor::RichTextEdit;
    friend class rtfeditor::Ruler;
    // Applies a character format to the selection, or to the default attributes.
    void applyCharFormat(const QTextCharFormat& format);
    QTextCharFormat currentFormat() const;
    void placeRuler();

    bool onlyPdfFonts_ = false;
    int markX_ = -1, markY_ = -1;
    QPointer<QMenu> popup_;
};
