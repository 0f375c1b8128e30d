#include "platform/ListRows.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QEvent>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

// Stands before the view's own delegate: the rows grow to the accents' room,
// everything else is the own delegate's (drawing, editors, check boxes).
class AccentRowsDelegate : public QAbstractItemDelegate {
public:
    AccentRowsDelegate(QAbstractItemDelegate* own, QObject* parent) : QAbstractItemDelegate(parent), own_(own)
    {
        connect(own, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData);
        connect(own, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor);
        connect(own, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = own_ ? own_->sizeHint(option, index) : QSize();
        QFont font = option.font;
        if (const QVariant f = index.data(Qt::FontRole); f.canConvert<QFont>())
            font = qvariant_cast<QFont>(f).resolve(option.font);
        return {base.width(), std::max(base.height(), RowHeightForAccents(font))};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (own_)
            own_->paint(painter, option, index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return own_ ? own_->createEditor(parent, option, index) : nullptr;
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (own_)
            own_->destroyEditor(editor, index);
        else
            QAbstractItemDelegate::destroyEditor(editor, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (own_)
            own_->setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (own_)
            own_->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        if (own_)
            own_->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        return own_ && own_->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        return own_ && own_->helpEvent(event, view, option, index);
    }
    QList<int> paintingRoles() const override { return own_ ? own_->paintingRoles() : QList<int>(); }
    // The view filters its editors' keys (Tab, Enter, Escape) through the
    // delegate it holds: they go on to the own one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return own_ && static_cast<QObject*>(own_.data())->eventFilter(watched, event);
    }

private:
    QPointer<QAbstractItemDelegate> own_;
};

// A list that drops down is as wide as its widest entry: widened as it
// opens, as far as the screen allows, and kept on the screen.
class DropDownWidth : public QObject {
public:
    explicit DropDownWidth(QAbstractItemView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::Show)
            FitDropDownToEntries(*view_);
        return false;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

int DropDownWidthForEntries(const QAbstractItemView& view, int popupWidth)
{
    const QAbstractItemModel* model = view.model();
    if (!model)
        return popupWidth;
    const QWidget* popup = view.window();
    // The room the popup takes around the entries: its frame and the view's,
    // and a scroll bar where not every entry is in sight.
    int around = popup->width() - view.viewport()->width();
    if (!view.verticalScrollBar()->isVisible() && view.sizeHintForRow(0) > 0 &&
        model->rowCount(view.rootIndex()) * view.sizeHintForRow(0) > view.viewport()->height())
        around += view.verticalScrollBar()->sizeHint().width();
    const auto* list = qobject_cast<const QListView*>(&view);
    return std::max(popupWidth, view.sizeHintForColumn(list ? list->modelColumn() : 0) + around);
}

void FitDropDownToEntries(QAbstractItemView& view)
{
    QWidget* popup = view.window();
    if (!popup || popup == &view || !(popup->windowFlags() & Qt::Popup))
        return;
    const int width = DropDownWidthForEntries(view, popup->width());
    if (width <= popup->width())
        return;
    QRect place = popup->geometry();
    place.setWidth(width);
    if (const QScreen* screen = popup->screen()) {
        const QRect area = screen->availableGeometry();
        place.setWidth(std::min(width, area.width()));
        if (place.right() > area.right())
            place.moveRight(area.right());
        if (place.left() < area.left())
            place.moveLeft(area.left());
    }
    popup->setGeometry(place);
}

int RowHeightForGlyphs(int ascent, int descent, int highestRise, int lowestDrop)
{
    // The line stands in the middle of the row: the margin above it is the
    // margin below it, the greater of what sticks out on either side.
    const int margin = std::max({0, highestRise - ascent, lowestDrop - descent});
    return ascent + descent + 2 * margin;
}

int RowHeightForAccents(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QRect high = metrics.tightBoundingRect(QStringLiteral("ÄÖÜÅÉÈÂÊÎÔÛÑ"));
    const QRect low = metrics.tightBoundingRect(QStringLiteral("gjpqyÇ"));
    return RowHeightForGlyphs(metrics.ascent(), metrics.descent(), -high.top(), low.top() + low.height());
}

void FitRowsToAccents(QAbstractItemView& view)
{
    QAbstractItemDelegate* own = view.itemDelegate();
    if (dynamic_cast<AccentRowsDelegate*>(own))
        return;
    if (!own)
        own = new QStyledItemDelegate(&view);
    // The own delegate stays the view's child (a combo box's is the combo
    // box's): it lives as long as the view.
    view.setItemDelegate(new AccentRowsDelegate(own, &view));
    new DropDownWidth(&view);
}

} // namespace platform
