/*
 * Small helpers that create the print forms' controls, each with its objectName set from the given
 * name. Every control is parented to the given widget and added to the layout at once. Callers get
 * the control back and connect it themselves. setTickedItems refills a list made by checkList.
 */
#include "reports/FormControls.h"

#include "workspace/ControlState.h"
#include "platform/ListRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace formcontrols {

QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* name, const QString& caption)
{
    // The parent owns the box; the layout only places it.
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    layout->addWidget(c);
    return c;
}

QPushButton* pushButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

QButtonGroup* radioGroup(QWidget* parent, QLayout* layout, const char* name, const QString& title,
                         const QStringList& items)
{
    auto* g = new QGroupBox(title, parent);
    auto* v = new QVBoxLayout(g);
    // The button group is a child of the group box and so is destroyed with it; each radio
    // button's id is its index in items.
    auto* group = new QButtonGroup(g);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), g);
        group->addButton(r, i);
        v->addWidget(r);
    }
    // The first item starts out chosen, so items must not be empty.
    group->button(0)->setChecked(true);
    layout->addWidget(g);
    return group;
}

QComboBox* choiceList(QWidget* parent, QLayout* layout, const char* name, const QString& caption,
                      const QStringList& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setCurrentIndex(0);
    // Stores 0 under kChoiceWhenNone, the index that stands for the choice when a settings file
    // names none of the items.
    combo->setProperty(kChoiceWhenNone, 0);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(combo);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(combo, 1);
    // A box layout takes the caption row as a nested layout; any other layout gets it as a plain
    // layout item.
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->addLayout(row);
    else
        layout->addItem(row);
    return combo;
}

QListWidget* checkList(QWidget* parent, QLayout* layout, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Rows are made tall enough that accented letters are not clipped.
    platform::FitRowsToAccents(*list);
    layout->addWidget(list);
    return list;
}

void setTickedItems(QListWidget* list, const QStringList& items)
{
    // Clearing first means the list holds exactly the given items, in order.
    list->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        // The items are checkable by the user as well as selectable, and each starts ticked.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

} // namespace formcontrols
