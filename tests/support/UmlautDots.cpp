#include "tests/support/UmlautDots.h"

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QStackedWidget>

namespace testsupport {

namespace {

QImage rowPicture(QListWidget& list, QListWidgetItem* item, const QString& text)
{
    item->setText(text);
    list.doItemsLayout();
    QCoreApplication::processEvents();
    return list.viewport()->grab(list.visualItemRect(item)).toImage().convertToFormat(QImage::Format_RGB32);
}

int dotPixels(QListWidget& list, QListWidgetItem* item)
{
    const QImage with = rowPicture(list, item, QStringLiteral("ÜÜÜÜ"));
    const QImage without = rowPicture(list, item, QStringLiteral("UUUU"));
    int count = 0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            count += with.pixel(x, y) != without.pixel(x, y);
    return count;
}

} // namespace

DotsDrawn UmlautDotsDrawn(QListWidget& list, int row)
{
    DotsDrawn drawn;
    QListWidgetItem* item = list.item(row);
    if (!item)
        return drawn;
    for (QWidget* w = &list; w->parentWidget(); w = w->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget()))
            pages->setCurrentWidget(w);
    list.window()->show();
    QCoreApplication::processEvents();
    const QString text = item->text();
    const QVariant height = item->data(Qt::SizeHintRole);
    const bool sorting = list.isSortingEnabled();
    list.setSortingEnabled(false); // the row stays where it is
    list.scrollToItem(item);
    drawn.inRow = dotPixels(list, item);
    item->setSizeHint(QSize(list.viewport()->width(), 3 * list.fontMetrics().height()));
    list.scrollToItem(item);
    drawn.whole = dotPixels(list, item);
    item->setData(Qt::SizeHintRole, height);
    item->setText(text);
    list.setSortingEnabled(sorting);
    list.doItemsLayout();
    return drawn;
}

} // namespace testsupport
