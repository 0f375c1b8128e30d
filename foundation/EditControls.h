#pragma once
// Small edit controls of the program's forms: an edit with a button, a
// number edit with simple arithmetic, a combo box that fills its list when it
// drops down, a panel painted by its owner through an off-screen picture, and
// a guard that shows the hourglass while it lives.

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QToolButton;
class QPainter;
class QPlainTextEdit;
class QTextEdit;

// One-line edit with a button at its right end and optional number format.
class TButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int w);
    bool ButtonFlat() const { return true; }
    void SetButtonFlat(bool);
    QPixmap ButtonGlyph() const { return glyph_; }
    void SetButtonGlyph(const QPixmap& p);
    QString ButtonCaption() const { return caption_; }
    void SetButtonCaption(const QString& c);
    QFont ButtonFont() const { return buttonFont_; }
    void SetButtonFont(const QFont& f);
    QToolButton* Button() const { return button_; }

    // The content with trailing blanks and line breaks removed.
    QString Text() const;
    // Replaces the content when it differs, then applies the format again.
    void SetText(const QString& t);
    QString Format() const { return format_; }
    void SetFormat(const QString& f);
    QString UnitDesc() const { return unitDesc_; }
    void SetUnitDesc(const QString& u);
    bool ZeroSuppression() const { return zeroSuppression_; }
    void SetZeroSuppression(bool on);
    bool SelectOnEnter() const { return selectOnEnter_; }
    void SetSelectOnEnter(bool on) { selectOnEnter_ = on; }
    double Value() const;
    void SetValue(double v);
    // Value rounded to the nearest integer, ties to even.
    qint64 IntValue() const;
    void SetIntValue(qint64 v);

    // Applies the format to the shown text (also when the focus leaves).
    void ApplyFormat();

    std::function<void()> OnButtonClick;
    std::function<void()> OnEditLoaded;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void layoutButton();
    void showButtonFace();

    QToolButton* button_ = nullptr;
    int buttonWidth_ = 15;
    QPixmap glyph_;
    QString caption_ = QStringLiteral("6");
    QFont buttonFont_;
    QString format_;
    QString unitDesc_;
    bool zeroSuppression_ = false;
    bool selectOnEnter_ = false;
};

enum class TRealFormat { fNumber, fMoney, fFixed, fDateTime, fString };
enum TRealKey { KEY_UP = 1, KEY_DOWN = 2, KEY_RETURN = 4 };

// Numeric edit: formats its value, reads simple arithmetic and moves the
// focus with the cursor keys.
class TRealEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRealEdit(QWidget* parent = nullptr);

    TRealFormat FormatReal() const { return formatReal_; }
    void SetFormatReal(TRealFormat f);
    QString FormatSize() const { return formatSize_; }
    void SetFormatSize(const QString& s) { formatSize_ = s; }
    double Value() const;
    void SetValue(double v);
    QString unitDesc() const { return unitDesc_; }
    void SetUnitDesc(const QString& u);
    bool ZeroCompression() const { return zeroCompression_; }
    void SetZeroCompression(bool on) { zeroCompression_ = on; }
    int ProcessKey() const { return processKey_; }
    void SetProcessKey(int keys) { processKey_ = keys; }

    // The text of a value in this control's format.
    QString FormatValue(double v) const;
    // Reads a text as a chain of numbers and operators, left to right.
    static double EvaluateChain(const QString& text);

    // What entering and leaving the control do (the focus events call them).
    void EnterControl();
    void LeaveControl();
    // Asks OnGetValue for the value to show.
    void AskValue();
    QString RememberedText() const { return remembered_; }

    std::function<void(bool byUser)> OnModified;
    std::function<void(QVariant& value)> OnGetValue;
    std::function<void()> OnSetValue;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    TRealFormat formatReal_ = TRealFormat::fNumber;
    QString formatSize_ = QStringLiteral("0.2");
    QString unitDesc_;
    bool zeroCompression_ = true;
    int processKey_ = KEY_UP | KEY_DOWN;
    QString remembered_;
    int pressX_ = 0;
    bool asking_ = false;
};

// What a field of kind number takes. Sizes, counts and kerfs cannot be
// negative; a count is a whole number; a trim is one number or a minimum and
// a normal trim joined by "-".
enum class NumberRule { Any, NotNegative, WholeNotNegative, Trim };
// The German message for a text typed into a number field whose caption is
// given ("" when the text is right). An empty field is right; numbers are
// read in the program's number format (a thousands separator is allowed).
QString NumberFieldProblem(const QString& caption, const QString& text, NumberRule rule);

// A combo box told just before its list drops down (to fill it).
class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// A panel whose owner paints it in OnPaint through GetCanvas().
class TPanelCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TPanelCanvas(QWidget* parent = nullptr);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool on) { ownerDraw_ = on; }
    QColor Color() const { return color_; }
    void SetColor(const QColor& c) { color_ = c; update(); }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; update(); }

    // The painter to draw on during OnPaint: the off-screen picture's while a
    // buffered paint is under way, else the panel's own.
    QPainter* GetCanvas() const { return canvas_; }
    bool PaintingBuffered() const { return buffered_; }

    std::function<void(TPanelCanvas* sender)> OnPaint;

    // Panels up to this size paint through an off-screen picture.
    static constexpr int kMaxBufferedSide = 2000;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool transparent_ = false;
    bool ownerDraw_ = true;
    QColor color_;
    QString caption_;
    QPainter* canvas_ = nullptr;
    bool buffered_ = false;
};

// Shows the hourglass (then the given cursor) while it lives; when any guard
// is released the default cursor returns.
class TmyCursor {
public:
    explicit TmyCursor(Qt::CursorShape cursor);
    ~TmyCursor();
    TmyCursor(const TmyCursor&) = delete;
    TmyCursor& operator=(const TmyCursor&) = delete;
    static void RestoreDefault();
};

std::shared_ptr<TmyCursor> HoldCursor(Qt::CursorShape cursor = Qt::WaitCursor);

// Moves the focus from `from` to the next (or the previous) control that Tab
// would reach; nothing when there is none.
void MoveFocusOn(QWidget* from, bool next = true);
// Return or Enter that no control of the form took moves the focus to the
// next control, as Tab does, and is swallowed: a form typed through field by
// field is not closed by its default button. A push button takes the key
// itself (it clicks), and so do grids and memos; a check box moves on too. For the controls `stays` names
// Return has done its own work (a search field searches): the key is
// swallowed and the focus stays.
void EnterMovesFocus(QWidget* form, std::function<bool(QWidget* focused)> stays = {});

// Memos that show a field of a table or an order. A field may be endless (a
// damaged table, a pasted file), and laying out such a text can take the
// program for minutes: a memo shows at most MemoDisplayLimit characters,
// followed by a line saying the text was cut. A cut memo is read-only and
// MemoText still gives the whole value, so the cut text is never stored.
constexpr int MemoDisplayLimit = 10000;
// The text a memo shows for `text`; `cut` tells whether it was shortened.
QString MemoDisplayText(const QString& text, bool* cut = nullptr);
// Puts the text into the memo (see above); false when it was cut.
bool SetMemoText(QPlainTextEdit* memo, const QString& text);
bool SetMemoText(QTextEdit* memo, const QString& text);
// The memo's value: the whole text given to SetMemoText when it was cut,
// else what the memo holds.
QString MemoText(const QPlainTextEdit* memo);
QString MemoText(const QTextEdit* memo);
