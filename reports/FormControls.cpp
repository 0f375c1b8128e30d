#include "reports/FormControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace formcontrols {

QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* name, const QString& caption)
{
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
    auto* group = new QButtonGroup(g);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), g);
        group->addButton(r, i);
        v->addWidget(r);
    }
    group->button(0)->setChecked(true);
    layout->addWidget(g);
    return group;
}

void setTickedItems(QListWidget* list, const QStringList& items)
{
    list->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

} // namespace formcontrols
