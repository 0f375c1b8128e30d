#include "platform/ListRows.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

class AccentRowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        return {base.width(), std::max(base.height(), RowHeightForAccents(item.font))};
    }
};

} // namespace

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
    view.setItemDelegate(new AccentRowsDelegate(&view));
}

} // namespace platform
