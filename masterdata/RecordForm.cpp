/*
 * Turns a JSON form description into a tree of TRecordFormControl values and then into Qt widgets
 * on a page panel. When the table has no form file or its file can't be read, a generated label
 * and edit per field is used instead. TRecordPage binds a control to each field by the name
 * "Edit<n>" or by the field's name, fills the controls with the current record in ShowRecord, and
 * writes typed changes back in StoreRecordPage. Before writing, every field is checked by the free
 * functions for required, key and number fields. StoreRecordPage writes only while the table still
 * stands on the record whose bookmark ShowRecord noted. In database mode extra fields come from a
 * table "<table>Zusatz" keyed by field 1, and combos whose first item names a role are refilled
 * from master data just before they drop down.
 */
#include "masterdata/RecordForm.h"

#include "masterdata/ImportReport.h"
#include "workspace/OrderErrors.h"
#include "workspace/PickLists.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/EditControls.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"
#include "platform/FileHandle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Kinds are compared in lower case, and any kind outside this list makes readControl fail.
// buildControl turns "button" and "bitbutton" into push buttons.
const QStringList& controlKinds()
{
    static const QStringList kinds{"form",     "label", "edit",  "combobox", "checkbox", "radiobutton",
                                   "memo",     "shape", "groupbox", "panel", "button",   "bitbutton"};
    return kinds;
}

// Only these kinds may carry a "controls" array.
bool isContainerKind(const QString& kind)
{
    return kind == QLatin1String("form") || kind == QLatin1String("groupbox") || kind == QLatin1String("panel");
}

// Reads one control and then, depth-first, its children. tab counts every control read in the
// whole tree, so a control without "taborder" gets its place in reading order: the form 0, its
// first child 1, and that child's first child 2. Missing numbers read as 0, "enabled" and
// "visible" default to true, and "checked" defaults to false. On the first problem found, error
// (when given) gets a German message and false is returned.
bool readControl(const QJsonObject& o, TRecordFormControl& c, int& tab, QString* error)
{
    c.Kind = o.value(QLatin1String("kind")).toString().toLower();
    c.Name = o.value(QLatin1String("name")).toString();
    if (!controlKinds().contains(c.Kind)) {
        if (error)
            *error = QStringLiteral("Unbekannte Steuerelementart \"%1\"").arg(o.value(QLatin1String("kind")).toString());
        return false;
    }
    if (c.Name.isEmpty()) {
        if (error)
            *error = QStringLiteral("Ein Steuerelement der Art \"%1\" hat keinen Namen").arg(c.Kind);
        return false;
    }
    c.X = o.value(QLatin1String("x")).toInt();
    c.Y = o.value(QLatin1String("y")).toInt();
    c.Width = o.value(QLatin1String("width")).toInt();
    c.Height = o.value(QLatin1String("height")).toInt();
    c.Caption = o.value(QLatin1String("caption")).toString();
    c.Text = o.value(QLatin1String("text")).toString();
    c.Hint = o.value(QLatin1String("hint")).toString();
    for (const QJsonValue& v : o.value(QLatin1String("items")).toArray())
        c.Items.append(v.toString());
    c.Enabled = o.value(QLatin1String("enabled")).toBool(true);
    c.Visible = o.value(QLatin1String("visible")).toBool(true);
    c.Checked = o.value(QLatin1String("checked")).toBool(false);
    c.TabOrder = o.contains(QLatin1String("taborder")) ? o.value(QLatin1String("taborder")).toInt() : tab;
    ++tab;
    const QJsonObject font = o.value(QLatin1String("font")).toObject();
    c.FontName = font.value(QLatin1String("name")).toString();
    c.FontSize = font.value(QLatin1String("size")).toInt();
    c.FontBold = font.value(QLatin1String("bold")).toBool();
    const QJsonValue children = o.value(QLatin1String("controls"));
    // A "controls" key on any other kind is refused, even when it is empty; a value that is not an
    // array gives no children.
    if (!children.isUndefined() && !isContainerKind(c.Kind)) {
        if (error)
            *error = QStringLiteral("\"%1\" kann keine Steuerelemente enthalten").arg(c.Name);
        return false;
    }
    for (const QJsonValue& v : children.toArray()) {
        if (!v.isObject()) {
            if (error)
                *error = QStringLiteral("Ungültiger Eintrag in \"%1\"").arg(c.Name);
            return false;
        }
        TRecordFormControl child;
        if (!readControl(v.toObject(), child, tab, error))
            return false;
        // Only the root may be a form, and ParseRecordForm checks that the root is one.
        if (child.Kind == QLatin1String("form")) {
            if (error)
                *error = QStringLiteral("Ein Formular kann nur oben stehen");
            return false;
        }
        c.Controls.append(child);
    }
    return true;
}

// Builds the widget for c with its children inside it, so a child's coordinates are relative to
// its parent.
QWidget* buildControl(const TRecordFormControl& c, QWidget* parent)
{
    QWidget* w = nullptr;
    if (c.Kind == QLatin1String("form") || c.Kind == QLatin1String("panel")) {
        auto* f = new QFrame(parent);
        if (c.Kind == QLatin1String("panel"))
            f->setFrameShape(QFrame::StyledPanel);
        w = f;
    } else if (c.Kind == QLatin1String("groupbox")) {
        w = new QGroupBox(c.Caption, parent);
    } else if (c.Kind == QLatin1String("label")) {
        w = new QLabel(c.Caption, parent);
    } else if (c.Kind == QLatin1String("edit")) {
        w = new QLineEdit(c.Text, parent);
    } else if (c.Kind == QLatin1String("combobox")) {
        auto* cb = new QComboBox(parent);
        // Editable, so text outside the items can be typed; the text is set after the items so
        // that it is what the box shows.
        cb->setEditable(true);
        platform::FitRowsToAccents(*cb->view());
        cb->addItems(c.Items);
        cb->setEditText(c.Text);
        w = cb;
    } else if (c.Kind == QLatin1String("checkbox")) {
        auto* cb = new QCheckBox(c.Caption, parent);
        cb->setChecked(c.Checked);
        w = cb;
    } else if (c.Kind == QLatin1String("radiobutton")) {
        auto* rb = new QRadioButton(c.Caption, parent);
        rb->setChecked(c.Checked);
        w = rb;
    } else if (c.Kind == QLatin1String("memo")) {
        w = new QPlainTextEdit(c.Text, parent);
    } else if (c.Kind == QLatin1String("shape")) {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        w = f;
    } else {
        w = new QPushButton(c.Caption, parent);
    }
    w->setObjectName(c.Name);
    w->setToolTip(c.Hint);
    w->setEnabled(c.Enabled);
    // ShowRecord reads this property to give focus to the enabled bound control with the lowest
    // tab order.
    w->setProperty("taborder", c.TabOrder);
    // The font is touched only when the file gives one of its values, and then bold is set either
    // way.
    if (!c.FontName.isEmpty() || c.FontSize > 0 || c.FontBold) {
        QFont f = w->font();
        if (!c.FontName.isEmpty())
            f.setFamily(c.FontName);
        if (c.FontSize > 0)
            f.setPointSize(c.FontSize);
        f.setBold(c.FontBold);
        w->setFont(f);
    }
    const QSize hint = w->sizeHint();
    // A width or height of 0 or less takes the widget's size hint.
    w->setGeometry(c.X, c.Y, c.Width > 0 ? c.Width : hint.width(), c.Height > 0 ? c.Height : hint.height());
    for (const TRecordFormControl& child : c.Controls)
        buildControl(child, w);
    // Hidden after its children are built; widgets not hidden here show along with their parent.
    if (!c.Visible)
        w->hide();
    return w;
}

// Direct children first, then depth-first through every child.
QWidget* findByName(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    const QList<QWidget*> children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w->objectName() == name)
            return w;
    for (QWidget* w : children)
        if (QWidget* found = findByName(w, name))
            return found;
    return nullptr;
}

int groupColumnOf(const QString& table)
{
    // Column of the group field for each table; any other table gets 0, for which distinctValues
    // returns nothing, so its group combo stays empty.
    if (table == QLatin1String("Platten")) return 18;
    if (table == QLatin1String("Stangen")) return 13;
    if (table == QLatin1String("Artikel")) return 7;
    if (table == QLatin1String("Kanten")) return 6;
    if (table == QLatin1String("Service")) return 5;
    return 0;
}

int supplierColumnOf(const QString& table)
{
    // Column of the supplier field; "Service" and any other table get 0.
    if (table == QLatin1String("Platten")) return 45;
    if (table == QLatin1String("Stangen")) return 20;
    if (table == QLatin1String("Artikel")) return 6;
    if (table == QLatin1String("Kanten")) return 7;
    return 0;
}

} // namespace

// root is replaced only when the whole text parses and its top control is a form. Otherwise root
// stays as it was, and error names the problem, with the character offset for bad JSON.
bool ParseRecordForm(const QByteArray& content, TRecordFormControl& root, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("Fehler bei Zeichen %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("Die Datei beschreibt kein Formular");
        return false;
    }
    TRecordFormControl parsed;
    int tab = 0;
    if (!readControl(doc.object(), parsed, tab, error))
        return false;
    if (parsed.Kind != QLatin1String("form")) {
        if (error)
            *error = QStringLiteral("Die Datei beschreibt kein Formular");
        return false;
    }
    root = parsed;
    return true;
}

// For example "Form_Platten.DDF" for the table "Platten".
QString RecordFormFileName(const QString& table) { return QStringLiteral("Form_") + table + QStringLiteral(".DDF"); }

QString RecordFormPath(const QString& table)
{
    // Looked up in the home directory without regard to case; callers take an empty result as no
    // file.
    return FindFileNoCase(QDir(Program().HomeDirectory).filePath(RecordFormFileName(table)));
}

// False when there is no file, it can't be opened or it does not parse; the parsed form itself is
// dropped.
bool RecordFormParses(const QString& table)
{
    const QString path = RecordFormPath(table);
    if (path.isEmpty())
        return false;
    QFile f;
    if (filehandle::openToRead(f, path) != 0)
        return false;
    TRecordFormControl root;
    return ParseRecordForm(f.readAll(), root, nullptr);
}

QWidget* BuildRecordFormWidget(const TRecordFormControl& root, QWidget* parent) { return buildControl(root, parent); }

namegate::Named FormDesignerName()
{
    // [Programme] FormDesigner of the main settings file may name another designer.
    const namegate::Named configured = ConfiguredProgram(QStringLiteral("FormDesigner"));
    // Without a configured program the designer is "FD.EXE".
    return configured.isEmpty() ? namegate::Named::own(QStringLiteral("FD.EXE"), QStringLiteral("FormDesigner"))
                                : configured;
}

QString FormDesignerPath()
{
    const QString path = ToDiskPath(FormDesignerName().text());
    // A relative path is taken from the home directory.
    const QString full = QFileInfo(path).isRelative() ? QDir(Program().HomeDirectory).filePath(path) : path;
    return FindFileNoCase(full);
}

ComboRole ComboRoleOf(const QString& firstEntry)
{
    // Upper-cased first, so "Plattenauswahl" and "PLATTENAUSWAHL" both give Board; any other word
    // gives None.
    const QString w = UpperText(firstEntry);
    if (w == QLatin1String("MATERIALAUSWAHL")) return ComboRole::Material;
    if (w == QLatin1String("PLATTENAUSWAHL")) return ComboRole::Board;
    if (w == QLatin1String("STANGENAUSWAHL")) return ComboRole::Bar;
    if (w == QLatin1String("ARTIKELAUSWAHL")) return ComboRole::Article;
    if (w == QLatin1String("GRUPPENAUSWAHL")) return ComboRole::Group;
    if (w == QLatin1String("GRUPPENAUSWAHL1")) return ComboRole::Group1;
    if (w == QLatin1String("GRUPPENAUSWAHL2")) return ComboRole::Group2;
    if (w == QLatin1String("LIEFERANTENAUSWAHL")) return ComboRole::Supplier;
    return ComboRole::None;
}

// ------------------------------------------------------------------ page

TRecordPage::TRecordPage(QWidget* panel) : panel_(panel) {}

TRecordPage::~TRecordPage() = default;

void TRecordPage::clear()
{
    if (!panel_)
        return;
    // Deletes every direct child of the panel, which is either the built form with all it holds or
    // the generated labels and edits. Resetting the bookmark makes StoreRecordPage write nothing
    // until ShowRecord runs again.
    const QList<QWidget*> children = panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        delete w;
    form_ = nullptr;
    shownBookmark_.reset();
}

// True only when a form file was built. It is false when the default form was generated instead:
// with no table or no file, or, after a warning, when the file could not be opened or parsed.
bool TRecordPage::LoadRecordForm()
{
    clear();
    const QString path = table_ ? RecordFormPath(table_->TableName()) : QString();
    if (path.isEmpty()) {
        GenerateRecordForm();
        return false;
    }
    TRecordFormControl root;
    QString error;
    QFile f;
    const int opened = filehandle::openToRead(f, path);
    bool ok = opened == 0;
    if (!ok)
        error = filehandle::openReason(opened, path);
    else
        ok = ParseRecordForm(f.readAll(), root, &error);
    if (!ok) {
        platform::showNotice(QStringLiteral("Das Formular %1 kann nicht gelesen werden:\r\n%2\r\n"
                                            "Es wird das Standardformular verwendet.")
                                 .arg(QDir::toNativeSeparators(path), error),
                             platform::Icon::Warning);
        GenerateRecordForm();
        return false;
    }
    QWidget* form = BuildRecordFormWidget(root, panel_);
    form->move(0, 0);
    // The panel takes the form's height and never gets narrower.
    panel_->setMinimumHeight(form->height());
    panel_->resize(qMax(panel_->width(), form->width()), form->height());
    form->show();
    form_ = form;
    // Combos are hooked only now, once they exist.
    HookRecordFormCombos(form);
    return true;
}

void TRecordPage::GenerateRecordForm()
{
    clear();
    if (!table_ || !panel_)
        return;
    // One label and one edit "Edit<i>" per field, the rows 2 pixels apart. For three fields 20
    // pixels high, the rows start at 8, 30 and 52, and the panel becomes 82 high and at least 328
    // wide (the right end of the edits plus 8).
    int y = 8;
    const int n = table_->FieldCount();
    for (int i = 1; i <= n; ++i) {
        auto* label = new QLabel(table_->FieldCaption(i), panel_);
        label->setObjectName(QStringLiteral("Label%1").arg(i));
        auto* edit = new QLineEdit(panel_);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i));
        edit->setProperty("taborder", i);
        const int h = edit->sizeHint().height();
        label->setGeometry(8, y, 100, h);
        edit->setGeometry(120, y, 200, h);
        // Widgets added to a panel that is already visible stay hidden until they are shown.
        label->show();
        edit->show();
        y += h + 2;
    }
    panel_->setMinimumHeight(y + 8);
    panel_->resize(qMax(panel_->width(), 328), y + 8);
}

QWidget* TRecordPage::ControlByName(const QString& name) const { return findByName(panel_, name); }

bool TRecordPage::IsBindable(QWidget* c)
{
    return qobject_cast<QLineEdit*>(c) || qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QComboBox*>(c) ||
           qobject_cast<QCheckBox*>(c);
}

QWidget* TRecordPage::BoundControl(int field) const
{
    // A control named "Edit<n>" is tried first; when it is missing or holds no value, a control
    // with the field's name is tried.
    QWidget* c = ControlByName(QStringLiteral("Edit%1").arg(field));
    if ((!c || !IsBindable(c)) && table_)
        c = ControlByName(table_->FieldName(field));
    // Null when neither control is a line edit, memo, combo or check box.
    return c && IsBindable(c) ? c : nullptr;
}

QString TRecordPage::ControlValue(QWidget* c)
{
    // Texts are trimmed, a check box gives BoolToJN of its state, and any other kind gives an
    // empty text.
    if (auto* e = qobject_cast<QLineEdit*>(c))
        return e->text().trimmed();
    if (auto* m = qobject_cast<QPlainTextEdit*>(c))
        return MemoText(m).trimmed();
    if (auto* cb = qobject_cast<QComboBox*>(c))
        return cb->currentText().trimmed();
    if (auto* ch = qobject_cast<QCheckBox*>(c))
        return BoolToJN(ch->isChecked());
    return QString();
}

void TRecordPage::SetControlValue(QWidget* c, const QString& text)
{
    // A check box takes JNToBool of the text, with false as the fallback.
    if (auto* e = qobject_cast<QLineEdit*>(c))
        e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(c))
        SetMemoText(m, text);
    else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // Showing a value emits none of the combo's signals.
        const QSignalBlocker block(cb);
        cb->setEditText(text);
    } else if (auto* ch = qobject_cast<QCheckBox*>(c))
        ch->setChecked(JNToBool(text, false));
}

void TRecordPage::ShowRecord()
{
    if (!table_)
        return;
    QWidget* first = nullptr;
    int firstTab = 0;
    const int n = table_->FieldCount();
    for (int i = 1; i <= n; ++i) {
        QWidget* c = BoundControl(i);
        if (!c)
            continue;
        SetControlValue(c, table_->GetFieldByIndex(i));
        const int tab = c->property("taborder").toInt();
        // Focus goes to the enabled control with the lowest tab order; on a tie, the one of the
        // lower field wins.
        if (c->isEnabled() && (!first || tab < firstTab)) {
            first = c;
            firstTab = tab;
        }
    }
    // Noted before the extra fields are read, so ShowsCurrentRecord already holds for this record.
    NoteShownRecord();
    // Focus is set only while the panel is visible.
    if (first && panel_ && panel_->isVisible())
        first->setFocus();
    for (const QString& name : std::as_const(extraNames_))
        if (QWidget* c = ControlByName(name); c && IsBindable(c))
            SetControlValue(c, ReadExtraField(name));
}

QString EmptyKeyMessage(const TDatenBank* table)
{
    return EmptyFieldMessage(table, table ? table->KeyFieldIndex() : 0);
}

QString EmptyFieldMessage(const TDatenBank* table, int field)
{
    // The field's caption, or "Der Suchbegriff" when there is no table, no field or an empty
    // caption.
    QString name = table && field >= 1 ? table->FieldCaption(field) : QString();
    if (name.isEmpty())
        name = QStringLiteral("Der Suchbegriff");
    return name + QStringLiteral(" darf nicht leer sein.");
}

// A customer needs its name (column 1) and a remnant its material (column 2). In database mode the
// column is mapped to the database column and skipped when the mapping gives none. The key field
// comes last unless already listed, so a customer text table keyed on column 1 gives just [1].
QList<int> RequiredFields(const TDatenBank* table)
{
    QList<int> fields;
    if (!table)
        return fields;
    // A customer is found by the name as well: the order takes it as its
    // file name, the address its first line.
    if (table->TableName() == QLatin1String("Kunden")) {
        const int name = table->DatabaseMode() ? table->MapColumn(1, false) : 1;
        if (name >= 1)
            fields.append(name);
    }
    // A remnant is of a material: without one no run can take it and no
    // list can say what it is.
    if (table->TableName() == QLatin1String("Rest")) {
        const int material = table->DatabaseMode() ? table->MapColumn(2, false) : 2;
        if (material >= 1)
            fields.append(material);
    }
    if (const int key = table->KeyFieldIndex(); key >= 1 && !fields.contains(key))
        fields.append(key);
    return fields;
}

QString EmptiedKeyProblem(const TDatenBank* table, int field, const QString& oldText, const QString& newText)
{
    if (!table || field < 1 || !RequiredFields(table).contains(field))
        return {};
    // Only emptying counts: a required field that was already blank may stay blank.
    if (!newText.trimmed().isEmpty() || oldText.trimmed().isEmpty())
        return {};
    return EmptyFieldMessage(table, field);
}

QString HeldKeyProblem(const TDatenBank* table, int field, const QString& newText, bool currentToo)
{
    // Only the key field is checked: KeyNotHeldMessage comes first, then whether another record
    // holds the key.
    if (!table || field < 1 || field != table->KeyFieldIndex())
        return {};
    if (QString notHeld = KeyNotHeldMessage(table, newText); !notHeld.isEmpty())
        return notHeld;
    if (!KeyHeldByAnotherRecord(table, newText, currentToo))
        return {};
    return KeyHeldMessage(table, newText);
}

bool RefuseKeyNotHeld(const TDatenBank* table, const QString& key)
{
    const QString message = KeyNotHeldMessage(table, key);
    if (message.isEmpty())
        return false;
    // The message goes to the running import report, else to the order errors when unattended,
    // else to a message box; true means the key was refused.
    if (ImportReport::current())
        ImportReport::note(message);
    else if (Unattended())
        ReportOrderError(message, QString());
    else
        platform::showMessage(message);
    return true;
}

// Every required field that valueOf gives blank gets its message, and then the key is checked for
// being held. The messages are joined by line breaks, and the result is empty when there are none.
QString NewRecordProblem(const TDatenBank* table, const std::function<QString(int)>& valueOf)
{
    QStringList problems;
    for (int field : RequiredFields(table))
        if (valueOf(field).trimmed().isEmpty())
            problems.append(EmptyFieldMessage(table, field));
    if (table)
        if (const int key = table->KeyFieldIndex(); key >= 1)
            if (const QString held = HeldKeyProblem(table, key, valueOf(key)); !held.isEmpty())
                problems.append(held);
    return problems.join(QLatin1Char('\n'));
}

QString FieldNumberProblem(const TDatenBank* table, int field, const QString& newText)
{
    if (!table || field < 1)
        return {};
    // Only number, length and whole-number fields are checked.
    const TDatenBank::FieldKind kind = table->KindOfField(field);
    if (kind != TDatenBank::FieldKind::Number && kind != TDatenBank::FieldKind::Length
        && kind != TDatenBank::FieldKind::Whole)
        return {};
    const QString name = table->FieldName(field);
    // Whole-number fields must be whole and not negative, and the others not negative. "Anschnitt"
    // in a text table follows the trim rule, and any "Preis..." field may be any number. In
    // database mode "Anschnitt" keeps the default rule.
    NumberRule rule = kind == TDatenBank::FieldKind::Whole ? NumberRule::WholeNotNegative : NumberRule::NotNegative;
    // A text table holds a trim as "a-b"; a database field holds one number.
    if (name.compare(QLatin1String("Anschnitt"), Qt::CaseInsensitive) == 0 && !table->DatabaseMode())
        rule = NumberRule::Trim;
    else if (name.startsWith(QLatin1String("Preis"), Qt::CaseInsensitive))
        rule = NumberRule::Any;
    return NumberFieldProblem(table->FieldCaption(field), newText, rule);
}

QString FieldEditProblem(const TDatenBank* table, int field, const QString& oldText, const QString& newText)
{
    // A value left as it was stays, whatever the file holds.
    if (newText == oldText)
        return {};
    // The first problem found wins: an emptied required field, then a held key, then a bad number.
    if (QString key = EmptiedKeyProblem(table, field, oldText, newText); !key.isEmpty())
        return key;
    if (QString held = HeldKeyProblem(table, field, newText); !held.isEmpty())
        return held;
    return FieldNumberProblem(table, field, newText);
}

QString TextNotKeptInTable(const TDatenBank* table, const QString& record, int field, const QString& text)
{
    // Empty when the table holds the text unchanged.
    if (!table || field < 1 || table->HeldText(text) == text)
        return {};
    return TextNotKeptLine(QStringLiteral("Datensatz \"%1\", %2").arg(record, table->FieldCaption(field).trimmed()), text);
}

void TellTextsNotKeptInTable(const TDatenBank* table, const QStringList& lines)
{
    if (table && !lines.isEmpty())
        TellTextsNotKept(QStringLiteral("Die Tabelle ") + table->TableName(), lines);
}

void SetGivenText(TDatenBank* table, int column, const QString& text)
{
    if (!table)
        return;
    table->SetField(column, text);
    // In database mode no check follows.
    if (table->DatabaseMode())
        return;
    const QString line = TextNotKeptInTable(table, table->GetField(table->KeyColumn()), column, text);
    if (line.isEmpty())
        return;
    // During an import the lines go into its report instead of a message.
    if (ImportReport::current()) {
        const QStringList lines = TextsNotKeptLines(QStringLiteral("Die Tabelle ") + table->TableName(), {line});
        for (const QString& l : lines)
            ImportReport::note(l);
        return;
    }
    TellTextsNotKeptInTable(table, {line});
}

// Returns true when nothing had to be written or all of it was, and false after showing problems.
// Only fields whose control text differs from the stored text are checked and written.
bool TRecordPage::StoreRecordPage()
{
    if (!table_)
        return true;
    // A page showing another record than the current one (the table was
    // read again or moved without the page) is never written into it.
    if (!ShowsCurrentRecord())
        return true;
    // Every field is checked before anything is written: one refused field
    // writes none, and the message comes when no table is in edit.
    struct Change {
        int field;
        QString value;
    };
    QList<Change> changes;
    QStringList problems;
    const int n = table_->FieldCount();
    for (int i = 1; i <= n; ++i)
        if (QWidget* c = BoundControl(i)) {
            const QString value = ControlValue(c);
            const QString stored = table_->GetFieldByIndex(i);
            if (value == stored)
                continue;
            const QString problem = FieldEditProblem(table_, i, stored, value);
            if (problem.isEmpty()) {
                changes.append({i, value});
                continue;
            }
            problems.append(problem);
            // The refused control shows the stored value again; the others
            // keep what was typed. A key another record holds stays as
            // typed, to be changed into one of its own.
            if (HeldKeyProblem(table_, i, value).isEmpty())
                SetControlValue(c, stored);
        }
    if (!problems.isEmpty()) {
        const QString text = problems.join(QLatin1Char('\n'));
        // ShowProblem, when set, takes the message instead of a message box.
        if (ShowProblem)
            ShowProblem(text);
        else
            platform::showMessage(text);
        return false;
    }
    QStringList notKept;
    if (!changes.isEmpty()) {
        table_->Edit();
        for (const Change& c : std::as_const(changes))
            table_->SetFieldByIndex(c.field, c.value);
        // A text the table holds in another form is shown as it is held.
        const QString key = table_->GetFieldByIndex(table_->KeyFieldIndex());
        for (const Change& c : std::as_const(changes))
            if (const QString line = TextNotKeptInTable(table_, key, c.field, c.value); !line.isEmpty()) {
                notKept << line;
                if (QWidget* control = BoundControl(c.field))
                    SetControlValue(control, table_->GetFieldByIndex(c.field));
            }
    }
    // Extra fields are written even when no main field changed, each only when its control differs
    // from the stored value.
    for (const QString& name : std::as_const(extraNames_))
        if (QWidget* c = ControlByName(name); c && IsBindable(c)) {
            const QString value = ControlValue(c);
            if (value != ReadExtraField(name))
                WriteExtraField(name, value);
        }
    TellTextsNotKeptInTable(table_, notKept);
    return true;
}

QString TRecordPage::PageValue(int field) const
{
    if (!table_)
        return {};
    // The typed value when the field has a bound control, else the stored one.
    if (QWidget* c = BoundControl(field))
        return ControlValue(c);
    return table_->GetFieldByIndex(field);
}

bool TRecordPage::ShowsCurrentRecord() const
{
    // False until ShowRecord has noted a record, and false again after clear.
    return table_ && shownBookmark_ && *shownBookmark_ == table_->GetBookmark();
}

void TRecordPage::NoteShownRecord()
{
    if (table_)
        shownBookmark_ = table_->GetBookmark();
    else
        shownBookmark_.reset();
}

// ------------------------------------------------------------ extra fields

void TRecordPage::LoadExtraFieldNames(const QString& tableName)
{
    // Extra fields exist only in database mode with a connection. Otherwise, or when the table
    // "<tableName>Zusatz" can't be opened, there are none.
    extraNames_.clear();
    extra_.reset();
    if (!Program().DatabaseMode || !QuorixDataModule().Connected())
        return;
    auto t = std::make_unique<SqlTable>(QStringLiteral("Zusatz"), tableName + QStringLiteral("Zusatz"), QString(), QString());
    t->SetConnectionName(QuorixDataModule().ConnectionName());
    try {
        t->Open();
    } catch (const SqlError&) {
        return;
    }
    // Column 0 holds the record's key, so the names start at column 1.
    for (int i = 1; i < t->FieldCount(); ++i)
        extraNames_.append(t->FieldName(i));
    extra_ = std::move(t);
}

bool TRecordPage::positionExtra()
{
    if (!extra_ || !table_)
        return false;
    // Field 1 of the record is the key looked for in column 0 of the extra table.
    const QString key = table_->GetFieldByIndex(1);
    // The row that is already current is reused when its key matches without regard to case.
    if (!extra_->IsEmpty() && !extra_->Eof() &&
        SqlTable::ValueText(extra_->Value(0), extra_->FieldKind(0)).compare(key, Qt::CaseInsensitive) == 0)
        return true;
    try {
        // False when no row has the key or the search fails.
        return extra_->LocateFirstFields({QVariant(key)});
    } catch (const SqlError&) {
        return false;
    }
}

QString TRecordPage::ReadExtraField(const QString& name)
{
    if (!positionExtra())
        return QString();
    const int i = extra_->FieldIndex(name);
    return i < 0 ? QString() : SqlTable::ValueText(extra_->Value(i), extra_->FieldKind(i));
}

void TRecordPage::WriteExtraField(const QString& name, const QString& text)
{
    if (!extra_ || !table_)
        return;
    const int i = extra_->FieldIndex(name);
    if (i < 0)
        return;
    try {
        // Without a row for this record, a new one is appended with the key in column 0.
        if (!positionExtra()) {
            extra_->Append();
            extra_->SetValue(0, table_->GetFieldByIndex(1));
        } else {
            extra_->Edit();
        }
        // An empty text is stored as null.
        extra_->SetValue(i, text.isEmpty() ? QVariant() : QVariant(text));
        extra_->Post();
    } catch (const SqlError& e) {
        // A failed write is cancelled and shown in a message; the caller is not told.
        extra_->Cancel();
        platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
    }
}

// ---------------------------------------------------------------- combos

QStringList TRecordPage::distinctValues(int column)
{
    QStringList values;
    if (!table_ || column <= 0)
        return values;
    // A table "<name>Lookup", when there is one, is read instead so the page's table keeps its
    // place. When the page's own table is read, its bookmark is restored afterwards.
    TDatenBank* twin = MasterTableByName(table_->TableName() + QStringLiteral("Lookup"));
    if (!twin)
        twin = table_;
    if (SqlTable* t = twin->Table()) {
        try {
            // Refresh errors are ignored, and the values come from whatever the table holds.
            if (t->Active())
                t->Refresh();
        } catch (const SqlError&) {
        }
    }
    twin->Open();
    const QString bookmark = twin == table_ ? table_->GetBookmark() : QString();
    if (twin->First()) {
        do {
            const QString v = twin->GetField(column);
            // Empty values and duplicates are left out, and the list is sorted at the end.
            if (!v.isEmpty() && !values.contains(v))
                values.append(v);
        } while (twin->Next());
    }
    if (twin == table_)
        table_->SetBookmark(bookmark);
    values.sort();
    return values;
}

void TRecordPage::FillRoleCombo(QComboBox* combo, ComboRole role)
{
    const QString table = table_ ? table_->TableName() : QString();
    QStringList entries;
    // A combo text starting with '>' is passed as the group, and the entries come out in the order
    // of the sorting list widget.
    auto grouped = [&](const QString& kind) {
        QListWidget list;
        list.setSortingEnabled(true);
        const QString text = combo->currentText();
        const QString group = text.startsWith(QLatin1Char('>')) ? text : QString();
        FillGroupedLookupList(&list, group, QString(), kind, text);
        for (int i = 0; i < list.count(); ++i)
            entries.append(list.item(i)->text());
    };
    switch (role) {
    case ComboRole::None: return;
    case ComboRole::Material: {
        // SaveEditorRecord, when set, runs before the table's field is read.
        if (SaveEditorRecord)
            SaveEditorRecord();
        bool bar = false;
        // A board record whose field 3 is 0, or a remnant whose field 4 is 0, lists bars ("S");
        // any other record lists boards ("P"). A text that does not parse counts as 0.
        if (table == QLatin1String("Platten"))
            bar = ParseFloat(table_->GetField(3), 0) == 0;
        else if (table == QLatin1String("Rest"))
            bar = ParseFloat(table_->GetField(4), 0) == 0;
        grouped(bar ? QStringLiteral("S") : QStringLiteral("P"));
        break;
    }
    case ComboRole::Board: grouped(QStringLiteral("P")); break;
    case ComboRole::Bar: grouped(QStringLiteral("S")); break;
    case ComboRole::Article: grouped(QStringLiteral("A")); break;
    case ComboRole::Group: entries = distinctValues(groupColumnOf(table)); break;
    case ComboRole::Group1:
        // Columns 200 and 201 exist only for Platten; for other tables these combos are emptied.
        if (table == QLatin1String("Platten"))
            entries = distinctValues(200);
        break;
    case ComboRole::Group2:
        if (table == QLatin1String("Platten"))
            entries = distinctValues(201);
        break;
    case ComboRole::Supplier: entries = distinctValues(supplierColumnOf(table)); break;
    }
    // The typed text survives the refill, and no signal fires while the combo changes.
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(entries);
    combo->setEditText(text);
}

namespace {
// A combo box whose list is filled just before it drops down.
class RoleComboFilter : public QObject {
public:
    // Parented to the combo, so it is deleted along with it.
    RoleComboFilter(QComboBox* combo, std::function<void()> fill) : QObject(combo), fill_(std::move(fill)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Fills the list on a mouse press, F4 or the Down key.
        if (e->type() == QEvent::MouseButtonPress || (e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F4 ||
                                                                                          static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down)))
            fill_();
        // The event still goes on to the combo, which then drops down the fresh list.
        return false;
    }
private:
    std::function<void()> fill_;
};
} // namespace

void TRecordPage::HookRecordFormCombos(QWidget* form)
{
    // Only combos that are direct children of the form are hooked.
    const QList<QComboBox*> combos = form->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly);
    for (QComboBox* combo : combos) {
        // The first item names the role, for example "Plattenauswahl" for boards. It is removed,
        // so the list stays empty until it is filled, and the role is kept in the property
        // "comborole".
        const ComboRole role = combo->count() > 0 ? ComboRoleOf(combo->itemText(0)) : ComboRole::None;
        combo->setProperty("comborole", int(role));
        if (role != ComboRole::None) {
            {
                const QSignalBlocker block(combo);
                combo->clear();
            }
            combo->installEventFilter(new RoleComboFilter(combo, [this, combo, role] { FillRoleCombo(combo, role); }));
        }
        QObject::connect(combo, &QComboBox::textActivated, combo, [this, combo, role](const QString& text) {
            // An entry starting with '>' is a group: the combo shows it, refills with that group,
            // and drops down again once the current popup has closed.
            if (text.startsWith(QLatin1Char('>'))) {
                if (role != ComboRole::None) {
                    {
                        const QSignalBlocker block(combo);
                        combo->setEditText(text);
                    }
                    FillRoleCombo(combo, role);
                    QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
                }
                return;
            }
            // Any other chosen entry saves the record through SaveEditorRecord, when set.
            if (SaveEditorRecord)
                SaveEditorRecord();
        });
    }
}
