/*
 * Draws a state picture, the state's word and a caption in one widget, and advances the state on a
 * left click or Space. state_ changes only in SetState, which repaints and calls OnClick whether a
 * click, Click(), SetChecked or SetAllowGrayed caused the change. The picture is drawn fresh by
 * builtIn for each paint, according to kind_, until an image setter switches kind_ to Owner; the
 * three stored pixmaps are used from then on. Hover and focus events only trigger repaints, so
 * that paintEvent can draw the hot-track frame.
 */
#include "foundation/ImageCheckBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TImageCheckBox::TImageCheckBox(QWidget* parent) : QWidget(parent)
{
    resize(120, 17);
    setMinimumHeight(17);
    setFocusPolicy(Qt::StrongFocus);
}

void TImageCheckBox::SetState(CheckState s)
{
    // Setting the current state again neither repaints nor calls OnClick.
    if (s == state_)
        return;
    state_ = s;
    update();
    if (OnClick)
        OnClick();
}

void TImageCheckBox::SetAllowGrayed(bool on)
{
    allowGrayed_ = on;
    // Turning grayed off while grayed falls back to unchecked, which runs OnClick like any state
    // change.
    if (!on && state_ == CheckState::Grayed)
        SetState(CheckState::Unchecked);
}

void TImageCheckBox::SetKind(ImageKind k)
{
    kind_ = k;
    // Only raises the minimum height to fit the built-in picture (17 for the slider, 22 for the
    // button); Owner leaves it alone.
    if (k == ImageKind::Slider)
        setMinimumHeight(std::max(minimumHeight(), 17));
    else if (k == ImageKind::Button)
        setMinimumHeight(std::max(minimumHeight(), 22));
    if (height() < minimumHeight())
        resize(width(), minimumHeight());
    update();
}

void TImageCheckBox::setImage(int index, const QPixmap& p)
{
    images_[index] = p;
    // Setting any one image switches to Owner pictures; a state without an image then draws no
    // picture.
    kind_ = ImageKind::Owner;
    if (height() < p.height()) {
        setMinimumHeight(p.height());
        resize(width(), p.height());
    }
    update();
}

void TImageCheckBox::Click()
{
    switch (state_) {
    case CheckState::Unchecked: SetState(CheckState::Checked); break;
    case CheckState::Checked: SetState(allowGrayed_ ? CheckState::Grayed : CheckState::Unchecked); break;
    case CheckState::Grayed: SetState(CheckState::Unchecked); break;
    }
}

QPixmap TImageCheckBox::builtIn(CheckState s) const
{
    // The built-in sets: a slider of 43 x 8 and a button of 20 x 20 pixels.
    const bool slider = kind_ == ImageKind::Slider;
    QPixmap pm(slider ? QSize(43, 8) : QSize(20, 20));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on(0x30, 0xA0, 0x30), off(0xA0, 0xA0, 0xA0), grey(0xD0, 0xC0, 0x60);
    const QColor c = s == CheckState::Checked ? on : s == CheckState::Grayed ? grey : off;
    if (slider) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0, 0, 43, 8), 4, 4);
        p.setBrush(Qt::white);
        // The knob sits left for unchecked, in the middle for grayed and right for checked; 29 +
        // 13 ends inside the 43-pixel track.
        const qreal x = s == CheckState::Checked ? 29 : s == CheckState::Grayed ? 15 : 1;
        p.drawRoundedRect(QRectF(x, 1, 13, 6), 3, 3);
    } else {
        p.setPen(QPen(c.darker(130), 1));
        p.setBrush(c);
        p.drawEllipse(QRectF(1, 1, 18, 18));
    }
    return pm;
}

QPixmap TImageCheckBox::StateImage(CheckState s) const
{
    if (kind_ == ImageKind::Owner)
        return images_[int(s)];
    return builtIn(s);
}

void TImageCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // The state-word slot is as wide as the widest of the three words, so the picture and caption
    // stay put when the state changes.
    const int widest = std::max({fm.horizontalAdvance(texts_[0]), fm.horizontalAdvance(texts_[1]),
                                 fm.horizontalAdvance(texts_[2])});
    QPixmap img = StateImage(state_);
    QSize size = img.size();
    if (stretch_ && !img.isNull() && img.height() > 0) {
        const int h = std::max(1, height() - 2);
        // Stretching keeps the aspect ratio: at height 17, a 43 x 8 slider is drawn 80 x 15.
        size = QSize(img.width() * h / img.height(), h);
    }
    // Example for right alignment: width 120, widest word 20 and picture 43 give x = 53, a caption
    // width of 49, and the word starting at 100.
    const int x = (alignment_ & Qt::AlignLeft) ? 0 : width() - widest - size.width() - 4;
    const int y = stretch_ ? 1 : (height() - size.height()) / 2;
    const QRect imgRect(QPoint(x, y), size);
    if (!img.isNull())
        p.drawPixmap(imgRect, img);
    const int textHeight = fm.boundingRect(QStringLiteral("Wg")).height();
    const int ty = (height() - textHeight) / 2;
    QRect captionRect = (alignment_ & Qt::AlignLeft)
        ? QRect(imgRect.right() + 4 + widest + 4, ty, width(), textHeight)
        : QRect(0, ty, std::max(0, x - 4), textHeight);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, Caption());
    p.drawText(QRect(imgRect.right() + 1 + 4, ty, widest + 4, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
               texts_[int(state_)]);
    if (hotTrack_ && (hover_ || hasFocus())) {
        p.setPen(QColor(72, 216, 251));
        p.setBrush(Qt::NoBrush);
        p.drawRect(imgRect.adjusted(-1, -1, 0, 0));
    }
}

void TImageCheckBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a release inside the widget counts, so dragging off cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        Click();
    }
    QWidget::mouseReleaseEvent(e);
}

void TImageCheckBox::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat releases are ignored, so holding Space toggles only once.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        Click();
    QWidget::keyReleaseEvent(e);
}

void TImageCheckBox::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    update();
    QWidget::enterEvent(e);
}

void TImageCheckBox::leaveEvent(QEvent* e)
{
    hover_ = false;
    update();
    QWidget::leaveEvent(e);
}

void TImageCheckBox::focusInEvent(QFocusEvent* e)
{
    // Focus changes only repaint, for the hot-track frame.
    update();
    QWidget::focusInEvent(e);
}

void TImageCheckBox::focusOutEvent(QFocusEvent* e)
{
    update();
    QWidget::focusOutEvent(e);
}
