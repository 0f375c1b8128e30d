/*
 * Answers the settings seam by control name from the live controls of registered forms: a name is
 * looked up among each form's setting controls, and the control found is read or written as a
 * QVariant; a name no form holds goes to a fallback provider. RegisterSettingsForm installs the
 * live provider on first use, with the provider that was in place as its fallback, and adds the
 * form. Lookups are cached by upper-case name, misses too, and both caches are dropped whenever a
 * form is added or removed. Values are a line edit's text, a combo box's choice, a grid's rows, a
 * spin box's number, a button's check state, a group's checked index, or a list's choice or J/N
 * letters.
 */
#include "workspace/SettingsProvider.h"

#include "foundation/Grid.h"
#include "platform/LibText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Only these control kinds count as settings; other children of the same name are passed over by
// lookup and listing.
bool isSetting(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QComboBox*>(o)
        || qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QButtonGroup*>(o)
        || qobject_cast<const QSpinBox*>(o) || qobject_cast<const QListWidget*>(o) || qobject_cast<const TMyGrid*>(o);
}

// A list widget whose dynamic property "checkList" is true is kept as one J/N letter per item
// instead of a choice.
bool isCheckList(const QListWidget* l)
{
    return l->property("checkList").toBool();
}

// A trimmed string counts as true only for "1", "J" or "true", ignoring case: "j" gives true,
// "yes" false; other types go by QVariant::toBool.
bool truthy(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toBool();
}

} // namespace

// Without a fallback, an in-memory store keeps the names no form holds.
LiveControlsProvider::LiveControlsProvider(std::unique_ptr<settings::Provider> fallback)
    : fallback_(fallback ? std::move(fallback) : std::make_unique<settings::MemoryProvider>())
{
}

// Both caches are cleared because a new form may now hold a name that was cached as missing or
// found elsewhere.
void LiveControlsProvider::addForm(QObject* form)
{
    if (form && !forms_.contains(form))
        forms_.append(form);
    cache_.clear();
    missing_.clear();
}

// Clearing the caches keeps no name pointing into the removed form.
void LiveControlsProvider::removeForm(QObject* form)
{
    forms_.removeAll(form);
    cache_.clear();
    missing_.clear();
}

QObject* LiveControlsProvider::findControl(const QObject* form, const QString& name)
{
    if (!form || name.isEmpty())
        return nullptr;
    // An exact name match wins; only then is a case-insensitive match over all children tried, and
    // the first setting control found is taken.
    for (QObject* o : form->findChildren<QObject*>(name))
        if (isSetting(o))
            return o;
    for (QObject* o : form->findChildren<QObject*>())
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0 && isSetting(o))
            return o;
    return nullptr;
}

QObject* LiveControlsProvider::find(const QString& name) const
{
    // The key is upper-cased, so "ed_x" and "ED_X" share one cache entry.
    const QString key = UpperText(name);
    // A name known to be missing is not searched again until a form is added or removed.
    if (missing_.contains(key))
        return nullptr;
    const auto hit = cache_.constFind(key);
    // A cached control that has since been destroyed is searched for again.
    if (hit != cache_.constEnd() && !hit.value().isNull())
        return hit.value();
    // Forms are searched in the order they were registered, so the first form holding the name
    // answers.
    for (const QPointer<QObject>& f : forms_)
        if (QObject* c = findControl(f, name)) {
            cache_.insert(key, c);
            return c;
        }
    missing_.insert(key);
    return nullptr;
}

std::optional<QVariant> LiveControlsProvider::readControl(const QObject* o)
{
    if (auto* e = qobject_cast<const QLineEdit*>(o))
        return QVariant(e->text());
    if (auto* c = qobject_cast<const QComboBox*>(o))
        return settings::choiceValue(c->currentIndex(), c->currentText());
    if (auto* g = qobject_cast<const TMyGrid*>(o)) {
        settings::Rows rows;
        if (const GridModel* m = g->Model()) {
            // A grid the user fills answers by its filled rows, not the one
            // it offers to type into.
            QList<int> shown;
            if (m->HasOption(TMyGridOption::opEmptyLastRow))
                shown = m->FilledRows();
            else
                for (int r = 1; r <= m->Rows(); ++r)
                    shown.append(m->DataRowAt(r));
            for (int data : std::as_const(shown)) {
                // Each row starts with an empty cell so that column c lands at index c: three
                // columns give ["", a, b, c].
                QStringList cells{QString()};
                for (int c = 1; c <= m->Cols(); ++c)
                    cells.append(m->CellText(c, data));
                rows.append(cells);
            }
        }
        return settings::rowsValue(rows);
    }
    if (auto* s = qobject_cast<const QSpinBox*>(o))
        return QVariant(s->value());
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return QVariant(b->isChecked());
    // With no checked button, indexOf(nullptr) gives -1.
    if (auto* g = qobject_cast<const QButtonGroup*>(o))
        return QVariant(int(g->buttons().indexOf(g->checkedButton())));
    if (auto* l = qobject_cast<const QListWidget*>(o)) {
        if (!isCheckList(l)) {
            // A list box: its items as the settings file keeps them, and the
            // index of its current item.
            QString items;
            // Every item is followed by '|', so items A and B give "A|B|".
            for (int i = 0; i < l->count(); ++i)
                items += l->item(i)->text() + QLatin1Char('|');
            return settings::choiceValue(l->currentRow(), items);
        }
        QString letters;
        // Three items checked, unchecked, checked give "JNJ".
        for (int i = 0; i < l->count(); ++i)
            letters += l->item(i)->checkState() == Qt::Checked ? QLatin1Char('J') : QLatin1Char('N');
        return QVariant(letters);
    }
    return std::nullopt;
}

bool LiveControlsProvider::writeControl(QObject* o, const QVariant& v)
{
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        e->setText(v.toString());
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        // A choice or a number chooses the item of that index; a text the
        // item of that text (an editable box shows any text).
        if (v.metaType() == QMetaType::fromType<settings::Choice>()) {
            const settings::Choice choice = v.value<settings::Choice>();
            c->setCurrentIndex(choice.index);
            // An editable box given index -1 shows the choice's text instead.
            if (c->isEditable() && choice.index < 0)
                c->setEditText(choice.text);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt) {
            // A number past the last item clears the choice (-1).
            c->setCurrentIndex(v.toInt() < c->count() ? v.toInt() : -1);
        } else if (c->isEditable()) {
            c->setEditText(v.toString());
        } else {
            // Text that matches no item gives -1 and clears the choice.
            c->setCurrentIndex(c->findText(v.toString()));
        }
        return true;
    }
    if (auto* g = qobject_cast<TMyGrid*>(o)) {
        GridModel* m = g->Model();
        if (!m)
            return false;
        const QVariantList rows = v.toList();
        // The grid gets one row per value; cells.value(c) skips the leading empty cell, and
        // missing cells become empty.
        m->SetRows(int(rows.size()));
        for (int r = 1; r <= rows.size(); ++r) {
            const QStringList cells = rows.at(r - 1).toStringList();
            for (int c = 1; c <= m->Cols(); ++c)
                m->SetCellText(c, m->DataRowAt(r), cells.value(c));
        }
        return true;
    }
    if (auto* s = qobject_cast<QSpinBox*>(o)) {
        s->setValue(v.toInt());
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setChecked(truthy(v));
        return true;
    }
    if (auto* g = qobject_cast<QButtonGroup*>(o)) {
        const int i = v.toInt();
        const QList<QAbstractButton*> buttons = g->buttons();
        if (i >= 0 && i < buttons.size()) {
            buttons.at(i)->setChecked(true);
        } else if (QAbstractButton* checked = g->checkedButton()) {
            const bool exclusive = g->exclusive();
            g->setExclusive(false);
            checked->setChecked(false);
            g->setExclusive(exclusive);
        }
        return true;
    }
    if (auto* l = qobject_cast<QListWidget*>(o)) {
        if (!isCheckList(l)) {
            if (v.metaType() == QMetaType::fromType<settings::Choice>()) {
                l->setCurrentRow(v.value<settings::Choice>().index);
            } else if (v.typeId() == QMetaType::QString) {
                QStringList items = v.toString().split(QLatin1Char('|'));
                // The empty item after the trailing '|' is dropped, so "A|B|" gives two items.
                if (!items.isEmpty() && items.last().isEmpty())
                    items.removeLast();
                l->clear();
                l->addItems(items);
            } else {
                l->setCurrentRow(v.toInt());
            }
            return true;
        }
        const QString letters = v.toString();
        // Items beyond the last letter are unchecked.
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(i < letters.size() && letters.at(i).toUpper() == QLatin1Char('J') ? Qt::Checked
                                                                                                        : Qt::Unchecked);
        return true;
    }
    return false;
}

std::optional<QVariant> LiveControlsProvider::get(const QString& control) const
{
    if (QObject* c = find(control))
        return readControl(c);
    return fallback_->get(control);
}

bool LiveControlsProvider::listValues(QHash<QString, QVariant>& values) const
{
    // Stored values come first and controls overwrite them, keyed by lower-case name; if the
    // fallback cannot list, nothing is listed.
    if (!fallback_->listValues(values))
        return false;
    // A control answers for its name before the store; the first form that
    // has it, as find() looks.
    QSet<QString> answered;
    for (const QPointer<QObject>& form : forms_) {
        if (!form)
            continue;
        for (QObject* o : form->findChildren<QObject*>()) {
            const QString key = o->objectName().toLower();
            if (key.isEmpty() || answered.contains(key) || !isSetting(o))
                continue;
            answered.insert(key);
            if (const std::optional<QVariant> v = readControl(o))
                values.insert(key, *v);
            else
                values.remove(key);
        }
    }
    return true;
}

bool LiveControlsProvider::set(const QString& control, const QVariant& value)
{
    if (QObject* c = find(control))
        return writeControl(c, value);
    return fallback_->set(control, value);
}

void RegisterSettingsForm(QObject* form)
{
    // When the current provider is not the live one, a memory store is swapped in briefly to take
    // back the current provider, which becomes the fallback of the new live provider.
    auto* live = dynamic_cast<LiveControlsProvider*>(&settings::provider());
    if (!live) {
        std::unique_ptr<settings::Provider> previous =
            settings::setProvider(std::make_unique<settings::MemoryProvider>());
        auto created = std::make_unique<LiveControlsProvider>(std::move(previous));
        live = created.get();
        settings::setProvider(std::move(created));
    }
    live->addForm(form);
}

void UnregisterSettingsForm(QObject* form)
{
    // When the live provider was never installed, nothing happens.
    if (auto* live = dynamic_cast<LiveControlsProvider*>(&settings::provider()))
        live->removeForm(form);
}
