/*
 * Saves and restores every named control of a form in one section of a settings file, choosing how
 * by the exact class name. handledControls walks all children of the form and keeps those to which
 * kindOf gives a kind, dropping those that lie inside another handled control. SaveControlState
 * and LoadControlState then switch on the same kind, so both sides must agree on each key's
 * format. Grids go row by row through rowText and fillRow. readRows stops at the first missing row
 * key, which the saver provides by deleting the key after its last row.
 */
#include "workspace/ControlState.h"

#include "foundation/Grid.h"
#include "platform/Settings.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// None marks controls that are not stored; every other kind selects one case in the save switch
// and one in the load switch.
enum class Kind { None, Edit, Spin, Check, RadioGroup, Combo, List, CheckList, Grid, AlignGrid };

// A value no stored row ever has: the byte FF.
const QString Marker = QString(QChar(0x00FF));

bool isCheckList(const QListWidget* list)
{
    // A plain QListWidget becomes a check list only through its property; the class name
    // TCheckListBox makes it one on its own.
    return list->property("checkList").toBool() || QLatin1String(list->metaObject()->className()) == "TCheckListBox";
}

Kind kindOf(const QObject* o)
{
    // Unnamed objects and Qt's internal children (names starting "qt_") have no key to be stored
    // under.
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return Kind::None;
    const QLatin1String cls(o->metaObject()->className());
    if (cls == "QLineEdit" || cls == "TButtonEdit")
        return Kind::Edit;
    if (cls == "QSpinBox")
        return Kind::Spin;
    if (cls == "QCheckBox" || cls == "TImageCheckBox")
        return Kind::Check;
    if (cls == "QRadioButton") {
        // The buttons of a radio group are stored by the group.
        const QButtonGroup* g = static_cast<const QAbstractButton*>(o)->group();
        // A button in an unnamed group, or in no group, is stored on its own like a check box.
        return g && !g->objectName().isEmpty() ? Kind::None : Kind::Check;
    }
    if (cls == "QButtonGroup")
        return Kind::RadioGroup;
    if (cls == "QComboBox")
        return Kind::Combo;
    if (cls == "QListWidget" || cls == "TCheckListBox")
        return isCheckList(static_cast<const QListWidget*>(o)) ? Kind::CheckList : Kind::List;
    if (cls == "TMyGrid") {
        // PfadeGrid is excluded by name; every other TMyGrid is an align grid only when its
        // gridKind property says so.
        if (name == QLatin1String("PfadeGrid"))
            return Kind::None;
        return o->property("gridKind").toString() == QLatin1String("TStringAlignGrid") ? Kind::AlignGrid : Kind::Grid;
    }
    return Kind::None;
}

// Controls inside another handled control (the edit of a combo box or a spin
// box, the editor of a grid) belong to that control.
bool insideHandled(const QObject* o, const QObject* form)
{
    // Walks up to, but not including, the form. A handled ancestor means o is part of that
    // control; without this test, a combo box's line edit would be stored again as a separate Edit
    // key.
    for (const QObject* p = o->parent(); p && p != form; p = p->parent()) {
        const QLatin1String cls(p->metaObject()->className());
        if (cls == "QComboBox" || cls == "QSpinBox" || cls == "TMyGrid" || cls == "QListWidget")
            return true;
    }
    return false;
}

QList<QObject*> handledControls(const QObject* form)
{
    QList<QObject*> out;
    // findChildren searches recursively, so controls on nested pages and in group boxes are found
    // too.
    for (QObject* o : form->findChildren<QObject*>()) {
        if (kindOf(o) != Kind::None && !insideHandled(o, form))
            out << o;
    }
    return out;
}

// The key of one grid row, e.g. name "Name" and row 3 give "Name 3".
QString rowKey(const QString& name, int row) { return name + QLatin1Char(' ') + QString::number(row); }

QString rowText(const GridModel& m, int dataRow)
{
    QString s;
    // Columns start at 1, so column 0 is never stored. Every cell is followed by "|", e.g. cells
    // "A" and "" give "A||".
    for (int c = 1; c <= m.Cols(); ++c)
        s += m.CellText(c, dataRow) + QLatin1Char('|');
    return s;
}

void fillRow(GridModel& m, int dataRow, const QString& value)
{
    // pos walks the stored text field by field; once it passes the end, the remaining columns are
    // set empty, so a shorter row clears old cells. Example: "A|B|" in three columns gives "A",
    // "B" and "". Fields beyond Cols are dropped.
    qsizetype pos = 0;
    for (int c = 1; c <= m.Cols(); ++c) {
        QString field;
        if (pos < value.size()) {
            qsizetype bar = value.indexOf(QLatin1Char('|'), pos);
            if (bar < 0)
                bar = value.size();
            field = value.mid(pos, bar - pos);
            pos = bar + 1;
        }
        m.SetCellText(c, dataRow, field);
    }
}

// The rows of a grid as saved, the first on till one is missing; with
// `byPosition` each into the row shown at its number.
void readRows(const platform::IniFile& ini, const QString& section, const QString& name, GridModel& m,
              bool byPosition)
{
    // d counts stored rows from 1 with no upper bound; only the first missing key ends the loop.
    for (int d = 1;; ++d) {
        const QString value = ini.ReadString(section, rowKey(name, d), Marker);
        if (value == Marker)
            break;
        // Grows the grid to hold row d but never shrinks it.
        if (m.Rows() < d)
            m.SetRows(d);
        // byPosition writes stored row d into the data row shown at position d, the same order in
        // which a display grid is saved.
        fillRow(m, byPosition ? m.DataRowAt(d) : d, value);
    }
}

} // namespace

void SaveControlState(const QObject* form, platform::IniFile& ini, const QString& section)
{
    // A null form stores nothing.
    if (!form)
        return;
    for (QObject* o : handledControls(form)) {
        const QString name = o->objectName();
        switch (kindOf(o)) {
        case Kind::Edit:
            ini.WriteString(section, name, static_cast<QLineEdit*>(o)->text());
            break;
        case Kind::Spin:
            ini.WriteInteger(section, name, static_cast<QSpinBox*>(o)->value());
            break;
        case Kind::Check:
            ini.WriteBool(section, name, static_cast<QAbstractButton*>(o)->isChecked());
            break;
        case Kind::RadioGroup: {
            auto* g = static_cast<QButtonGroup*>(o);
            // When no button is ticked, indexOf gives -1 and that is stored; loading -1 unticks
            // the group.
            ini.WriteInteger(section, name, int(g->buttons().indexOf(g->checkedButton())));
            break;
        }
        case Kind::Combo:
            ini.WriteString(section, name, static_cast<QComboBox*>(o)->currentText());
            break;
        case Kind::List: {
            auto* l = static_cast<QListWidget*>(o);
            QString s;
            // Every item, the last one included, is followed by "|", so an empty list stores ""
            // and the loader drops one trailing empty piece.
            for (int i = 0; i < l->count(); ++i)
                s += l->item(i)->text() + QLatin1Char('|');
            ini.WriteString(section, name, s);
            break;
        }
        case Kind::CheckList: {
            auto* l = static_cast<QListWidget*>(o);
            QString s;
            for (int i = 0; i < l->count(); ++i)
                s += l->item(i)->checkState() == Qt::Checked ? QLatin1Char('J') : QLatin1Char('N');
            ini.WriteString(section, name, s);
            break;
        }
        case Kind::Grid:
        case Kind::AlignGrid: {
            const GridModel* m = static_cast<TMyGrid*>(o)->Model();
            // A grid without a model writes nothing and leaves its old keys in place.
            if (!m)
                break;
            // Only a display grid saves its rows in on-screen order; an align grid saves data rows
            // 1..Rows as they are.
            const bool display = kindOf(o) == Kind::Grid;
            // A grid the user fills stores its filled rows, not the one it
            // offers to type into.
            QList<int> rows;
            if (m->HasOption(TMyGridOption::opEmptyLastRow))
                rows = m->FilledRows();
            else
                for (int r = 1; r <= m->Rows(); ++r)
                    rows.append(display ? m->DataRowAt(r) : r);
            // Stored keys are numbered from 1 in the order of the list, whatever data row each one
            // came from.
            for (int i = 0; i < rows.size(); ++i)
                ini.WriteString(section, rowKey(name, i + 1), rowText(*m, rows.at(i)));
            // Deleting the key after the last row cuts off the rest of a longer earlier save,
            // because readRows stops at the first missing key.
            ini.DeleteKey(section, rowKey(name, int(rows.size()) + 1));
            break;
        }
        case Kind::None:
            break;
        }
    }
}

void LoadControlState(QObject* form, platform::IniFile& ini, const QString& section)
{
    // A null form is left as it is.
    if (!form)
        return;
    for (QObject* o : handledControls(form)) {
        const QString name = o->objectName();
        switch (kindOf(o)) {
        case Kind::Edit:
            // A missing key empties the edit.
            static_cast<QLineEdit*>(o)->setText(ini.ReadString(section, name, QString()));
            break;
        case Kind::Spin:
            // A missing key gives 8; setValue then clamps the value to the box's range.
            static_cast<QSpinBox*>(o)->setValue(ini.ReadInteger(section, name, 8));
            break;
        case Kind::Check:
            static_cast<QAbstractButton*>(o)->setChecked(ini.ReadBool(section, name, false));
            break;
        case Kind::RadioGroup: {
            auto* g = static_cast<QButtonGroup*>(o);
            // A missing key gives 0, the first button of the group.
            const int index = ini.ReadInteger(section, name, 0);
            const QList<QAbstractButton*> buttons = g->buttons();
            // An index out of range, including the -1 saved when no button was ticked, unticks the
            // group.
            if (index >= 0 && index < buttons.size()) {
                buttons.at(index)->setChecked(true);
            } else if (QAbstractButton* b = g->checkedButton()) {
                // An exclusive group does not let its checked button be unticked, so exclusiveness
                // is switched off for that step and then restored.
                const bool exclusive = g->exclusive();
                g->setExclusive(false);
                b->setChecked(false);
                g->setExclusive(exclusive);
            }
            break;
        }
        case Kind::Combo: {
            auto* c = static_cast<QComboBox*>(o);
            const QString text = ini.ReadString(section, name, QString());
            // An editable combo takes any text, even one that is not in its list.
            if (c->isEditable()) {
                c->setEditText(text);
                break;
            }
            int index = c->findText(text, Qt::MatchExactly);
            // A list whose program reads "nothing chosen" as one of its
            // items shows that item: the choice in force.
            if (const QVariant none = c->property(kChoiceWhenNone); index < 0 && none.isValid())
                index = none.toInt();
            // An index of -1 clears the selection when the text matches no item and the combo has
            // no kChoiceWhenNone.
            c->setCurrentIndex(index);
            break;
        }
        case Kind::List: {
            auto* l = static_cast<QListWidget*>(o);
            const QString value = ini.ReadString(section, name, QString());
            // The list is rebuilt from the stored text; a missing key leaves it empty.
            l->clear();
            QStringList pieces = value.split(QLatin1Char('|'));
            // The trailing "|" of the saved form leaves an empty last piece. For example, "a|b|"
            // splits into "a", "b" and "", and only "a" and "b" are added.
            if (!pieces.isEmpty() && pieces.last().isEmpty())
                pieces.removeLast();
            l->addItems(pieces);
            break;
        }
        case Kind::CheckList: {
            // Without the key the ticks stay as they are, unlike a plain list, which is cleared.
            if (!ini.ValueExists(section, name))
                break;
            auto* l = static_cast<QListWidget*>(o);
            const QString value = ini.ReadString(section, name, QString());
            // Letters beyond the item count are ignored, and items beyond the letters keep their
            // tick. "Y" is accepted as well as "J", in either case.
            for (int i = 0; i < value.size() && i < l->count(); ++i) {
                const QChar ch = value.at(i).toUpper();
                l->item(i)->setCheckState(ch == QLatin1Char('J') || ch == QLatin1Char('Y') ? Qt::Checked : Qt::Unchecked);
            }
            break;
        }
        case Kind::Grid: {
            GridModel* m = static_cast<TMyGrid*>(o)->Model();
            if (!m)
                break;
            // KalkulationsGrid keeps its rows and is read by position; every other display grid is
            // emptied first, so only the stored rows remain.
            const bool keepRows = name == QLatin1String("KalkulationsGrid");
            if (!keepRows)
                m->SetRows(0);
            readRows(ini, section, name, *m, keepRows);
            break;
        }
        case Kind::AlignGrid: {
            GridModel* m = static_cast<TMyGrid*>(o)->Model();
            if (!m)
                break;
            // An align grid restarts from one row, which readRows then grows as needed.
            m->SetRows(1);
            readRows(ini, section, name, *m, false);
            break;
        }
        case Kind::None:
            break;
        }
    }
}

void LoadSectionIntoSettings(platform::IniFile& ini, const QString& section)
{
    // Each key of the section is read as text; settings whose keys are not in the section are left
    // untouched.
    for (const QString& key : ini.ReadSection(section))
        settings::set(key, ini.ReadString(section, key, QString()));
}
