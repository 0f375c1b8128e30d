/*
 * Measures whether list rows draw umlaut dots whole, by grabbing one row with "ÜÜÜÜ" and with
 * "UUUU" and counting the pixels that differ, first at the row's own height and then in a row
 * raised to three font lines. It also names the lists whose item delegates size a probe row lower
 * than platform::RowHeightForAccents asks. UmlautDotsDrawn changes the row's text and size hint,
 * the list's sorting and its uniform sizing while it measures, and restores them before returning.
 */
#include "tests/support/UmlautDots.h"

#include "platform/ListRows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>

namespace testsupport {

namespace {

QImage rowPicture(QAbstractItemView& list, const QModelIndex& index, const QString& text)
{
    // Setting the text, laying out and processing events first makes the grab show the row painted
    // with the new text.
    list.model()->setData(index, text, Qt::DisplayRole);
    list.doItemsLayout();
    QCoreApplication::processEvents();
    // Both pictures get one format, so pixel() in dotPixels compares like with like.
    return list.viewport()->grab(list.visualRect(index)).toImage().convertToFormat(QImage::Format_RGB32);
}

int dotPixels(QAbstractItemView& list, const QModelIndex& index)
{
    // The differing pixels are the ones the dots add; only the area both grabs share is compared.
    const QImage with = rowPicture(list, index, QStringLiteral("ÜÜÜÜ"));
    const QImage without = rowPicture(list, index, QStringLiteral("UUUU"));
    int count = 0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            count += with.pixel(x, y) != without.pixel(x, y);
    return count;
}

} // namespace

DotsDrawn UmlautDotsDrawn(QAbstractItemView& list, int row)
{
    DotsDrawn drawn;
    QAbstractItemModel* model = list.model();
    auto* listView = qobject_cast<QListView*>(&list);
    // A QListView shows one model column; other views are read at column 0.
    const int column = listView ? listView->modelColumn() : 0;
    const QModelIndex index = model ? model->index(row, column, list.rootIndex()) : QModelIndex();
    // An empty DotsDrawn means no such row or no model.
    if (!index.isValid())
        return drawn;
    // Each stacked widget above the list turns to the page that holds it, so the row is actually
    // painted.
    for (QWidget* w = &list; w->parentWidget(); w = w->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget()))
            pages->setCurrentWidget(w);
    if (!list.isVisible())
        list.window()->show();
    QCoreApplication::processEvents();
    // Kept so that the text and height can be put back once both measurements are done.
    const QVariant text = index.data(Qt::DisplayRole);
    const QVariant height = index.data(Qt::SizeHintRole);
    auto* widget = qobject_cast<QListWidget*>(&list);
    const bool sorting = widget && widget->isSortingEnabled();
    if (widget)
        widget->setSortingEnabled(false); // the row stays where it is
    // A list of rows alike takes every row's height from its first: here the
    // row measured is made higher alone.
    const bool uniform = listView && listView->uniformItemSizes();
    if (uniform)
        listView->setUniformItemSizes(false);
    list.scrollTo(index);
    drawn.inRow = dotPixels(list, index);
    // For example, with 15-pixel font lines the row becomes 45 pixels high, room enough for the
    // dots.
    model->setData(index, QSize(list.viewport()->width(), 3 * list.fontMetrics().height()), Qt::SizeHintRole);
    list.scrollTo(index);
    drawn.whole = dotPixels(list, index);
    model->setData(index, height, Qt::SizeHintRole);
    model->setData(index, text, Qt::DisplayRole);
    if (widget)
        widget->setSortingEnabled(sorting);
    if (uniform)
        listView->setUniformItemSizes(true);
    // A fresh layout brings the row back to its old height.
    list.doItemsLayout();
    return drawn;
}

QStringList ListsCuttingAccents(const QList<QWidget*>& widgets)
{
    QStringList cut;
    QStandardItemModel probe(1, 1);
    probe.setItem(0, 0, new QStandardItem(QStringLiteral("HDF 8 RÜCKWAND")));
    for (QWidget* w : widgets) {
        auto* list = qobject_cast<QListView*>(w);
        if (!list)
            continue;
        QComboBox* combo = nullptr;
        for (QObject* o = list->parent(); o && !combo; o = o->parent())
            combo = qobject_cast<QComboBox*>(o);
        // The list of a combo box that cannot be edited is skipped.
        if (combo && !combo->isEditable())
            continue;
        // A style option built as a view builds it for one text-only row, so sizeHint gives the
        // height a real row gets.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.font = list->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
        option.features = QStyleOptionViewItem::HasDisplay;
        const int height = list->itemDelegate()->sizeHint(option, probe.index(0, 0)).height();
        if (height >= platform::RowHeightForAccents(list->font()))
            continue;
        QWidget* named = combo ? static_cast<QWidget*>(combo) : list;
        QWidget* window = combo ? combo->window() : list->window();
        cut << window->objectName() + QLatin1Char('/') + named->objectName();
    }
    // Sorting keeps the result independent of the order of the widgets.
    cut.sort();
    return cut;
}

} // namespace testsupport
