/*
 * Declares a three-state check box that keeps one word and one picture per state in arrays indexed
 * by the CheckState order, plus display options whose setters mostly repaint at once. The
 * protected event overrides implement clicking, hover and focus tracking.
 */
#pragma once
// A check box that shows its state as a picture and a word ("Ein", "Aus",
// "Auto") beside its caption. Only its Checked state is read by other code.

#include <QPixmap>
#include <QWidget>
#include <functional>

class TImageCheckBox : public QWidget {
    Q_OBJECT
public:
    // The enumerator order is the array index used by texts_ and images_: 0 unchecked, 1 checked,
    // 2 grayed.
    enum class CheckState { Unchecked, Checked, Grayed };
    enum class ImageKind { Slider, Button, Owner };

    explicit TImageCheckBox(QWidget* parent = nullptr);

    // A null caption_ falls back to the object name; SetCaption with an empty text shows no
    // caption.
    QString Caption() const { return caption_.isNull() ? objectName() : caption_; }
    void SetCaption(const QString& c) { caption_ = c; update(); }
    CheckState State() const { return state_; }
    void SetState(CheckState s);
    bool Checked() const { return state_ == CheckState::Checked; }
    void SetChecked(bool on) { SetState(on ? CheckState::Checked : CheckState::Unchecked); }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool on);
    QString TextChecked() const { return texts_[1]; }
    QString TextUnchecked() const { return texts_[0]; }
    QString TextGrayed() const { return texts_[2]; }
    void SetTextChecked(const QString& t) { texts_[1] = t; update(); }
    void SetTextUnchecked(const QString& t) { texts_[0] = t; update(); }
    void SetTextGrayed(const QString& t) { texts_[2] = t; update(); }
    void SetImageChecked(const QPixmap& p) { setImage(1, p); }
    void SetImageUnchecked(const QPixmap& p) { setImage(0, p); }
    void SetImageGrayed(const QPixmap& p) { setImage(2, p); }
    ImageKind Kind() const { return kind_; }
    void SetKind(ImageKind k);
    bool StretchImage() const { return stretch_; }
    void SetStretchImage(bool on) { stretch_ = on; update(); }
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment a) { alignment_ = a; update(); }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool on) { hotTrack_ = on; update(); }

    // Advances the state as a click does: unchecked, checked, (grayed).
    void Click();
    // The picture of a state as it is drawn.
    QPixmap StateImage(CheckState s) const;

    // Called on every state change, including those made by SetChecked or SetAllowGrayed, not only
    // on clicks.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setImage(int index, const QPixmap& p);
    QPixmap builtIn(CheckState s) const;

    QString caption_;
    CheckState state_ = CheckState::Unchecked;
    bool allowGrayed_ = false;
    QString texts_[3] = {QStringLiteral("Aus"), QStringLiteral("Ein"), QStringLiteral("Auto")};
    // Null until set; StateImage uses them only once kind_ is Owner.
    QPixmap images_[3];
    ImageKind kind_ = ImageKind::Slider;
    bool stretch_ = false;
    // paintEvent tests only the AlignLeft bit; any other value places the picture and word at the
    // right.
    Qt::Alignment alignment_ = Qt::AlignRight;
    bool hotTrack_ = true;
    bool hover_ = false;
};
