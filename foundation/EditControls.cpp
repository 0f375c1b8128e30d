/*
 * Implements the edit controls, memo helpers and focus helpers that the forms use. TButtonEdit
 * keeps a tool button inside its own right text margin, and it rewrites its text through
 * grid::formatPattern whenever the format, unit, zero suppression or text changes, and when the
 * focus leaves. TRealEdit turns a double into text according to its format kind and reads typed
 * text back as left-to-right arithmetic. Its focus and paint events drive OnGetValue, OnModified
 * and OnSetValue. The memo helpers keep a cut text's full value in a dynamic property.
 * EnterMovesFocus installs an application-wide event filter that sees a Return at the focused
 * control and again when it reaches the form.
 */
#include "foundation/EditControls.h"

#include "platform/LibText.h"
#include "foundation/Grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

// Drops every trailing character whose code is 32 or below, so blanks, tabs and line breaks all
// go: "ab \r\n" becomes "ab", and an empty or all-blank text becomes empty.
QString trimRightControls(const QString& s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1).unicode() <= 32)
        --n;
    return s.left(n);
}

// Date-time value as a day count (days since 30 Dec 1899, the fraction the time of day) <-> QDateTime.
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0));

// Turns the control's date pattern into a Qt one: 'm' (month) becomes 'M' and 'n' (minutes)
// becomes 'm', so "dd.mm.yyyy hh:nn" becomes "dd.MM.yyyy hh:mm"; every other character passes
// unchanged.
QString qtDatePattern(const QString& p)
{
    QString out;
    for (QChar c : p) {
        if (c == QLatin1Char('m'))
            out += QLatin1Char('M');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('m');
        else
            out += c;
    }
    return out;
}

// The unit follows after exactly one blank; the readers chop the unit length plus one for that
// reason.
QString withUnit(const QString& text, const QString& unit)
{
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

} // namespace

// ---------------------------------------------------------------------------
// TButtonEdit

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    // The button's height and the text margin in layoutButton are derived from this height.
    setFixedHeight(21);
    // showButtonFace draws the default caption as a Qt arrow only while the font family is still
    // this one.
    buttonFont_ = QFont(QStringLiteral("Marlett"), 9);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("Button"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setAutoRaise(true);
    // The click is forwarded only while OnButtonClick is set; the button takes no focus, so the
    // edit keeps it.
    connect(button_, &QToolButton::clicked, this, [this] {
        if (OnButtonClick)
            OnButtonClick();
    });
    showButtonFace();
    layoutButton();
}

void TButtonEdit::showButtonFace()
{
    // A glyph takes precedence over the caption; clearing the glyph brings the caption or arrow
    // back.
    if (!glyph_.isNull()) {
        button_->setArrowType(Qt::NoArrow);
        button_->setIcon(glyph_);
        button_->setText(QString());
        return;
    }
    button_->setIcon(QIcon());
    // "6" in the symbol font is the down arrow.
    if (caption_ == QLatin1String("6") && buttonFont_.family() == QLatin1String("Marlett")) {
        button_->setArrowType(Qt::DownArrow);
        button_->setText(QString());
    } else {
        button_->setArrowType(Qt::NoArrow);
        button_->setFont(buttonFont_);
        button_->setText(caption_);
    }
}

void TButtonEdit::layoutButton()
{
    // Worked example: width 100 and button width 15 give x = 100 - 4 - 15 + 2 = 83, a button 17 px
    // high for a 21 px edit, and a right text margin of 100 - 83 + 2 = 19, so typed text never
    // runs under the button.
    const int h = std::max(0, height() - 4);
    const int x = width() - 4 - buttonWidth_ + 2;
    button_->setGeometry(x, 2, buttonWidth_, h);
    setTextMargins(0, 0, width() - x + 2, 0);
}

void TButtonEdit::SetButtonWidth(int w)
{
    // Negative widths are clamped to 0.
    buttonWidth_ = std::max(0, w);
    layoutButton();
}

void TButtonEdit::SetButtonFlat(bool)
{
    // The flag is not stored; the button stays auto-raised and is only laid out again.
    layoutButton();
}

void TButtonEdit::SetButtonGlyph(const QPixmap& p)
{
    glyph_ = p;
    showButtonFace();
}

void TButtonEdit::SetButtonCaption(const QString& c)
{
    caption_ = c;
    showButtonFace();
}

void TButtonEdit::SetButtonFont(const QFont& f)
{
    buttonFont_ = f;
    showButtonFace();
}

QString TButtonEdit::Text() const
{
    return trimRightControls(text());
}

void TButtonEdit::SetText(const QString& t)
{
    // The comparison uses the trimmed content, so a text that differs only in trailing blanks is
    // not written; the format is applied in every case.
    if (t != Text())
        setText(t);
    ApplyFormat();
}

void TButtonEdit::SetFormat(const QString& f)
{
    format_ = f;
    ApplyFormat();
}

void TButtonEdit::SetUnitDesc(const QString& u)
{
    unitDesc_ = u;
    ApplyFormat();
}

void TButtonEdit::SetZeroSuppression(bool on)
{
    zeroSuppression_ = on;
    ApplyFormat();
}

double TButtonEdit::Value() const
{
    QString t = Text();
    // A text such as "12.50 mm" with the unit "mm" loses the unit and its blank, leaving "12.50";
    // a text that grid::strictFloat rejects reads as 0.
    if (!unitDesc_.isEmpty() && t.endsWith(unitDesc_))
        t.chop(unitDesc_.size() + 1);
    double v = 0;
    return grid::strictFloat(t, v) ? v : 0;
}

void TButtonEdit::SetValue(double v)
{
    SetText(grid::generalFloat(v));
}

qint64 TButtonEdit::IntValue() const
{
    return qint64(std::nearbyint(Value()));
}

void TButtonEdit::SetIntValue(qint64 v)
{
    SetText(QString::number(v));
}

void TButtonEdit::ApplyFormat()
{
    // Without a format the text is left exactly as typed.
    if (format_.isEmpty())
        return;
    // The value is read back from the current text with the unit removed; with zero suppression a
    // value of 0 shows as an empty field instead of a formatted zero.
    const double v = Value();
    QString t;
    if (!(zeroSuppression_ && v == 0))
        t = withUnit(grid::formatPattern(format_, v), unitDesc_);
    // Writing only on a real change avoids a needless setText, which would reset the cursor and
    // emit the text signals.
    if (t != text())
        setText(t);
}

void TButtonEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    layoutButton();
}

void TButtonEdit::paintEvent(QPaintEvent* e)
{
    // While unfocused, every paint first lets the owner refresh the content through OnEditLoaded;
    // while the user edits, this is skipped.
    if (!hasFocus() && OnEditLoaded)
        OnEditLoaded();
    QLineEdit::paintEvent(e);
}

void TButtonEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // The select-all is deferred by a zero timer so that it runs after the current event;
    // otherwise the click that gave the focus would place the cursor over the selection.
    if (selectOnEnter_)
        QTimer::singleShot(0, this, [this] { selectAll(); });
}

void TButtonEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    ApplyFormat();
}

// ---------------------------------------------------------------------------
// TRealEdit

TRealEdit::TRealEdit(QWidget* parent) : QLineEdit(parent)
{
    resize(121, 25);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TRealEdit::SetFormatReal(TRealFormat f)
{
    formatReal_ = f;
    // Only the string kind is left aligned; all number kinds align right.
    setAlignment((f == TRealFormat::fString ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

QString TRealEdit::FormatValue(double v) const
{
    // With zero compression a 0 shows as an empty field in every format kind.
    if (v == 0 && zeroCompression_)
        return {};
    QString t;
    switch (formatReal_) {
    case TRealFormat::fNumber:
        // The pattern is built as "%" + FormatSize + letter; the default size "0.2" gives "%0.2n".
        t = grid::formatPattern(QStringLiteral("%") + formatSize_ + QStringLiteral("n"), v);
        break;
    case TRealFormat::fFixed:
        t = grid::formatPattern(QStringLiteral("%") + formatSize_ + QStringLiteral("f"), v);
        break;
    case TRealFormat::fMoney:
        // Amounts above 1e13 are not formatted and show grid::kUndefinedAmountText instead.
        t = v <= 1e13 ? grid::formatPattern(QStringLiteral("%") + formatSize_ + QStringLiteral("m"), v)
                      : grid::kUndefinedAmountText;
        break;
    case TRealFormat::fDateTime: {
        // The day count becomes milliseconds from kEpoch: 1.5 gives 129600000 ms, that is 31 Dec
        // 1899 12:00.
        const qint64 ms = qint64(std::llround(v * 86400000.0));
        t = kEpoch.addMSecs(ms).toString(qtDatePattern(formatSize_));
        break;
    }
    case TRealFormat::fString:
        t = grid::generalFloat(v);
        break;
    }
    return withUnit(t, unitDesc_);
}

double TRealEdit::EvaluateChain(const QString& text)
{
    // Everything from the first blank on is cut, which drops a unit suffix. "10+5*2 mm" becomes
    // "10+5*2" and is evaluated as ((0+10)+5)*2 = 30, with no operator precedence.
    QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        t = t.left(blank);
    double acc = 0;
    QChar op = QLatin1Char('+');
    QString number;
    const QChar dec = grid::decimalSeparator();
    // Applies the pending operator to the collected number, which counts as 0 when empty. A
    // leading "-5" therefore adds 0, then subtracts 5. Dividing by 0 gives 0.
    auto apply = [&] {
        double n = 0;
        // A malformed number part (two decimal separators) counts as 0.
        if (!number.isEmpty() && !grid::strictFloat(number, n))
            n = 0;
        number.clear();
        if (op == QLatin1Char('+'))
            acc += n;
        else if (op == QLatin1Char('-'))
            acc -= n;
        else if (op == QLatin1Char('*'))
            acc *= n;
        else if (op == QLatin1Char('/'))
            acc = n != 0 ? acc / n : 0;
    };
    for (QChar c : t) {
        if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('/')) {
            apply();
            op = c;
        } else if ((c.isDigit() && c.unicode() < 128) || c == dec) {
            number += c;
        }
    }
    apply();
    return acc;
}

double TRealEdit::Value() const
{
    QString t = text();
    // An empty field is 0 in every format kind.
    if (t.isEmpty())
        return 0;
    if (formatReal_ == TRealFormat::fDateTime) {
        if (!unitDesc_.isEmpty() && t.endsWith(unitDesc_))
            t.chop(unitDesc_.size() + 1);
        const QDateTime dt = QDateTime::fromString(t.trimmed(), qtDatePattern(formatSize_));
        if (!dt.isValid())
            return 0;
        // The millisecond distance from kEpoch divided by a day's milliseconds gives the day count
        // back, with the time of day as the fraction; a text the pattern cannot parse reads as 0.
        return kEpoch.msecsTo(dt) / 86400000.0;
    }
    // The string kind is evaluated as a number chain too.
    return EvaluateChain(t);
}

void TRealEdit::SetValue(double v)
{
    // When the text already reads as v, nothing changes, and the remembered text is not updated
    // either.
    if (v == Value())
        return;
    const QString t = FormatValue(v);
    if (t != text()) {
        setText(t);
        // false tells OnModified that the program, not the user, changed the text.
        if (OnModified)
            OnModified(false);
    }
    remembered_ = t;
}

void TRealEdit::SetUnitDesc(const QString& u)
{
    // The value is read while the old unit is still set, because the old unit has to be stripped
    // before the text can be rebuilt with the new one.
    const double v = Value();
    unitDesc_ = u;
    const QString t = FormatValue(v);
    if (t != text())
        setText(t);
    remembered_ = t;
}

void TRealEdit::AskValue()
{
    // asking_ blocks a nested call while OnGetValue runs or its result is being written back.
    if (!OnGetValue || asking_)
        return;
    asking_ = true;
    // The handler receives the text for the string kind and the number otherwise, and it may
    // replace the variant. A string result is shown as it is; a number result goes through
    // SetValue and is therefore formatted.
    QVariant v = formatReal_ == TRealFormat::fString ? QVariant(text()) : QVariant(Value());
    OnGetValue(v);
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() != text())
            setText(v.toString());
    } else if (v.canConvert<double>() && v.isValid()) {
        if (v.toDouble() != Value())
            SetValue(v.toDouble());
    }
    asking_ = false;
}

void TRealEdit::EnterControl()
{
    selectAll();
    AskValue();
    // The text is remembered after AskValue, so Escape and the modification check in LeaveControl
    // both refer to what was shown on entry.
    remembered_ = text();
}

void TRealEdit::LeaveControl()
{
    // Leaving rewrites a number in its format, for example turning "10+5" into the formatted 15.
    // OnModified(true) fires only when the result differs from the text on entry, while OnSetValue
    // fires every time.
    if (formatReal_ != TRealFormat::fString) {
        const QString t = FormatValue(Value());
        if (t != text())
            setText(t);
    }
    if (text() != remembered_ && OnModified)
        OnModified(true);
    if (OnSetValue)
        OnSetValue();
}

void TRealEdit::keyPressEvent(QKeyEvent* e)
{
    const QChar thousands = grid::thousandSeparator();
    // In number kinds a typed thousands separator is inserted as the decimal separator, so either
    // key gives a decimal point.
    if (formatReal_ != TRealFormat::fString && e->text().size() == 1 && e->text().at(0) == thousands) {
        insert(QString(grid::decimalSeparator()));
        e->accept();
        return;
    }
    auto move = [this](bool next) {
        QWidget* w = this;
        // The focus move waits for the event loop, so this key event finishes on this control
        // first.
        QTimer::singleShot(0, w, [w, next] { MoveFocusOn(w, next); });
    };
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // processKey_ is a bit set of TRealKey. With the default KEY_UP | KEY_DOWN, Return goes to
        // QLineEdit unless KEY_RETURN is set.
        if (processKey_ & KEY_RETURN) {
            move(true);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        if (processKey_ & KEY_UP) {
            move(false);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (processKey_ & KEY_DOWN) {
            move(true);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape always restores the text remembered on entry and is consumed even when nothing
        // changed.
        setText(remembered_);
        e->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
}

void TRealEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    EnterControl();
}

void TRealEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    LeaveControl();
}

void TRealEdit::mousePressEvent(QMouseEvent* e)
{
    pressX_ = int(e->position().x());
    QLineEdit::mousePressEvent(e);
}

void TRealEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    // A click that moved less than 5 px horizontally selects everything; a longer drag keeps the
    // normal mouse selection.
    if (std::abs(int(e->position().x()) - pressX_) < 5)
        selectAll();
}

void TRealEdit::paintEvent(QPaintEvent* e)
{
    if (!hasFocus())
        AskValue();
    QLineEdit::paintEvent(e);
    const QString hint = toolTip();
    // The tool tip is drawn as a grey italic hint inside an empty, enabled field, but only when it
    // fits with 10 px to spare.
    if (text().isEmpty() && isEnabled() && !hint.isEmpty()) {
        QPainter p(this);
        QFont f = font();
        f.setItalic(true);
        p.setFont(f);
        const QFontMetrics fm(f);
        if (width() >= fm.horizontalAdvance(hint) + 10) {
            p.setPen(QColor(0xC0, 0xC0, 0xC0));
            p.drawText(QRect(7, 1, width() - 7, height() - 1), Qt::AlignLeft | Qt::AlignTop, hint);
        }
    }
}

// ---------------------------------------------------------------------------
// TPanelCanvas

TPanelCanvas::TPanelCanvas(QWidget* parent) : QWidget(parent)
{
    // The fill color is taken from the palette once, at construction.
    color_ = palette().color(QPalette::Window);
}

void TPanelCanvas::SetTransparent(bool on)
{
    transparent_ = on;
    setAttribute(Qt::WA_NoSystemBackground, on);
    setAttribute(Qt::WA_TranslucentBackground, on);
    update();
}

void TPanelCanvas::paintEvent(QPaintEvent*)
{
    // Without OnPaint, an opaque panel shows its color and caption, and a transparent one draws
    // nothing.
    if (!OnPaint) {
        if (!transparent_) {
            QPainter p(this);
            p.fillRect(rect(), color_);
            if (!caption_.isEmpty())
                p.drawText(rect(), Qt::AlignCenter, caption_);
        }
        return;
    }
    // Panels up to kMaxBufferedSide on both sides are painted into a pixmap that is prefilled with
    // the color; GetCanvas returns the pixmap's painter until OnPaint returns.
    if (width() <= kMaxBufferedSide && height() <= kMaxBufferedSide) {
        QPixmap buffer(size());
        buffer.fill(color_);
        bool ok = true;
        {
            // The pixmap's painter lives in this inner block so that it has ended before the
            // pixmap is drawn onto the panel.
            QPainter bp(&buffer);
            canvas_ = &bp;
            buffered_ = true;
            try {
                OnPaint(this);
            } catch (...) {
                // When OnPaint throws, the canvas is still reset and the partly drawn picture is
                // dropped, not shown.
                ok = false;
            }
            canvas_ = nullptr;
        }
        buffered_ = false;
        if (ok) {
            QPainter p(this);
            p.drawPixmap(0, 0, buffer);
        }
        return;
    }
    // Larger panels are painted directly; an exception from OnPaint is swallowed, and whatever was
    // drawn so far stays.
    QPainter p(this);
    p.fillRect(rect(), color_);
    canvas_ = &p;
    try {
        OnPaint(this);
    } catch (...) {
    }
    canvas_ = nullptr;
    // The frame and caption are added only in this unbuffered path, and only when ownerDraw_ is
    // off.
    if (!ownerDraw_) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (!caption_.isEmpty())
            p.drawText(rect(), Qt::AlignCenter, caption_);
    }
}

// ---------------------------------------------------------------------------
// Cursor guard

TmyCursor::TmyCursor(Qt::CursorShape cursor)
{
    // Without a GUI application there is no cursor to change, so the guard does nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // This pushes one entry onto Qt's override cursor stack and then replaces that top entry with
    // the requested shape.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::changeOverrideCursor(cursor);
}

TmyCursor::~TmyCursor()
{
    RestoreDefault();
}

void TmyCursor::RestoreDefault()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Every override entry is popped, including entries pushed by other guards or by other code.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

std::shared_ptr<TmyCursor> HoldCursor(Qt::CursorShape cursor)
{
    // Copies of the shared pointer keep the cursor until the last one is released.
    return std::make_shared<TmyCursor>(cursor);
}

// ----------------------------------------------------------------- memos

namespace {

// These are the dynamic property names on a memo. The full text property is valid exactly while
// the memo shows a cut text.
const char* const kFullText = "quorixFullText";
const char* const kReadOnlyBefore = "quorixReadOnlyBefore";
const char* const kToolTipBefore = "quorixToolTipBefore";

template <typename Memo>
bool setMemo(Memo* memo, const QString& text)
{
    // A null memo counts as not cut.
    if (!memo)
        return true;
    bool cut = false;
    const QString shown = MemoDisplayText(text, &cut);
    const bool wasCut = memo->property(kFullText).isValid();
    // The memo's own read-only flag and tool tip are saved only on the first cut, so a second long
    // text does not overwrite them with the cut state; a later text that fits restores them.
    if (cut && !wasCut) {
        memo->setProperty(kReadOnlyBefore, memo->isReadOnly());
        memo->setProperty(kToolTipBefore, memo->toolTip());
        memo->setReadOnly(true);
        memo->setToolTip(QStringLiteral("Der Text ist zu lang für die Anzeige und wurde gekürzt; "
                                        "er bleibt vollständig gespeichert."));
    } else if (!cut && wasCut) {
        memo->setReadOnly(memo->property(kReadOnlyBefore).toBool());
        memo->setToolTip(memo->property(kToolTipBefore).toString());
    }
    // An invalid QVariant removes the full text property, which marks the memo as uncut again.
    memo->setProperty(kFullText, cut ? QVariant(text) : QVariant());
    memo->setPlainText(shown);
    return !cut;
}

template <typename Memo>
QString memoText(const Memo* memo)
{
    if (!memo)
        return {};
    const QVariant full = memo->property(kFullText);
    return full.isValid() ? full.toString() : memo->toPlainText();
}

} // namespace

QString MemoDisplayText(const QString& text, bool* cut)
{
    // With the limit of 10000, a text of 12000 characters shows its first 10000 and then a line
    // naming 10000 and 12000; `cut` may be null.
    const bool tooLong = text.size() > MemoDisplayLimit;
    if (cut)
        *cut = tooLong;
    if (!tooLong)
        return text;
    return text.left(MemoDisplayLimit)
         + QStringLiteral("\r\n[... gekürzt: %1 von %2 Zeichen werden angezeigt]")
               .arg(MemoDisplayLimit)
               .arg(text.size());
}

bool SetMemoText(QPlainTextEdit* memo, const QString& text) { return setMemo(memo, text); }
bool SetMemoText(QTextEdit* memo, const QString& text) { return setMemo(memo, text); }
QString MemoText(const QPlainTextEdit* memo) { return memoText(memo); }
QString MemoText(const QTextEdit* memo) { return memoText(memo); }

// ---------------------------------------------------------------------------
// Number fields

namespace {
bool strictNumber(const QString& text, double& value)
{
    // The text is tried as given first. Only when removing thousands separators changes it is it
    // tried again, so "1.234,5" becomes "1234,5" where '.' groups thousands.
    if (grid::strictFloat(text, value))
        return true;
    QString plain = text;
    plain.remove(grid::thousandSeparator());
    return plain != text && grid::strictFloat(plain, value);
}
} // namespace

QString NumberFieldProblem(const QString& caption, const QString& text, NumberRule rule)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QStringList parts{t};
    // A trim may be "minimum-normal"; a leading "-" is a sign.
    if (rule == NumberRule::Trim && t.indexOf(QLatin1Char('-'), 1) > 0)
        parts = {t.left(t.indexOf(QLatin1Char('-'), 1)), t.mid(t.indexOf(QLatin1Char('-'), 1) + 1)};
    for (const QString& part : std::as_const(parts)) {
        double value = 0;
        if (!strictNumber(part.trimmed(), value))
            return caption + QStringLiteral(": \"") + t + QStringLiteral("\" ist keine Zahl.");
        if (rule != NumberRule::Any && value < 0)
            return caption + QStringLiteral(" darf nicht negativ sein.");
        if (rule == NumberRule::WholeNotNegative && value != std::floor(value))
            return caption + QStringLiteral(": bitte eine ganze Zahl eingeben.");
    }
    return {};
}

void TDropDownCombo::showPopup()
{
    // OnDropDown runs before the list opens, so the entries it adds are already there.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

// ------------------------------------------------------------ Enter moves on

void MoveFocusOn(QWidget* from, bool next)
{
    if (!from)
        return;
    // The walk skips widgets without Tab focus, hidden or disabled ones, and parts of `from`
    // itself; it stops when it wraps back to `from`, and then the focus stays.
    QWidget* target = next ? from->nextInFocusChain() : from->previousInFocusChain();
    // A control's own parts (the line of a combo box) are no next control.
    while (target && target != from &&
           (!(target->focusPolicy() & Qt::TabFocus) || !target->isVisible() || !target->isEnabled() ||
            from->isAncestorOf(target) || target->focusProxy() == from))
        target = next ? target->nextInFocusChain() : target->previousInFocusChain();
    if (target && target != from)
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

namespace {

// Watches the key events of the whole program for the form: a Return or
// Enter is first delivered to the control that has the focus (remembered
// here), and reaches the form only when that control did not take it.
class EnterMovesFocusFilter : public QObject {
public:
    // The filter is a child of the form, so it is deleted with the form.
    EnterMovesFocusFilter(QWidget* form, std::function<bool(QWidget*)> stays)
        : QObject(form), form_(form), stays_(std::move(stays))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        // Only Return and Enter count, with no modifier other than the keypad flag.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != form_ && !form_->isAncestorOf(widget))
            return false;
        // Deliveries to widgets between the focused control and the form are passed on untouched;
        // the form itself is the first receiver only when it holds the focus.
        if (widget != form_ || widget == QApplication::focusWidget()) {
            if (widget != QApplication::focusWidget())
                return false; // on its way up to the form
            // The first delivery: to the control with the focus.
            event_ = e;
            target_ = widget;
            // An editable combo box keeps Return for itself while its list is closed.
            if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !stays(widget)) {
                MoveFocusOn(combo, true);
                return true;
            }
            if (widget != form_)
                return false;
        }
        // At the form, only the remembered key press is handled; any other key press sent to the
        // form passes through.
        if (e != event_)
            return false;
        event_ = nullptr;
        // No control took the key: the form's default button does not get it.
        QWidget* from = target_;
        // target_ turns null when the focused control was deleted meanwhile, and then the key goes
        // on to the form unchanged.
        if (!from || ownsReturn(from))
            return false;
        // For a control that `stays` names, the key is still swallowed but the focus does not
        // move.
        if (!stays(from))
            MoveFocusOn(from, true);
        return true;
    }

private:
    // Push buttons click on Return; grids and memos take it as their own.
    // A check box is filled in as a field is: Return moves on from it.
    bool ownsReturn(QWidget* w) const
    {
        // The walk stops below the form, so a push button or view among the form's ancestors does
        // not count.
        for (; w && w != form_; w = w->parentWidget())
            if (qobject_cast<QPushButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
                return true;
        return false;
    }
    bool stays(QWidget* w) const { return stays_ && stays_(w); }

    QWidget* form_;
    std::function<bool(QWidget*)> stays_;
    const QEvent* event_ = nullptr;
    QPointer<QWidget> target_;
};

} // namespace

void EnterMovesFocus(QWidget* form, std::function<bool(QWidget* focused)> stays)
{
    // Nothing is installed without a form or an application; each call adds one more filter.
    if (form && qApp)
        qApp->installEventFilter(new EnterMovesFocusFilter(form, std::move(stays)));
}
