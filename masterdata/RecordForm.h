#pragma once
// The record page of the master-data editor: one record of the edited table
// shown as a form, either a record form the user designed for the table or a
// generated column of label and edit pairs.
//
// Record form file "Form_<Table>.DDF" in the home folder (found without
// regard to case), a JSON text (UTF-8) describing one form and its controls:
//
//   { "kind": "form", "name": "Form1", "width": 400, "height": 300,
//     "controls": [
//       { "kind": "edit", "name": "Edit1", "x": 120, "y": 8, "width": 200 },
//       { "kind": "combobox", "name": "Gruppe", "x": 120, "y": 40,
//         "items": ["GRUPPENAUSWAHL"] },
//       { "kind": "groupbox", "name": "Preise", "caption": "Preise",
//         "x": 8, "y": 80, "width": 300, "height": 100,
//         "controls": [ ... ] } ] }
//
// Kinds: "form" (the root, only there), "label", "edit", "combobox",
// "checkbox", "radiobutton", "memo", "shape", "groupbox", "panel", "button",
// "bitbutton". Properties of every control: "name" (required, the binding
// name), "x", "y", "width", "height", "caption" (label, check box, radio
// button, group box, panel, buttons), "text" (edit, memo, combo box),
// "items" (combo box list), "hint", "enabled" (default true), "visible"
// (default true), "taborder" (default: order in the file), "checked"
// (check box, radio button), "font" ({"name", "size", "bold"}). Only the
// three container kinds (form, group box, panel) have "controls".
//
// Binding: field n of the table goes to the control "Edit<n>", else to the
// control named as the field; extra field f to the control named f. Names are
// searched through the whole page: direct children first, then depth-first.

#include "platform/NameGate.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QWidget;
class SqlTable;
class TDatenBank;

struct TRecordFormControl {
    QString Kind;
    QString Name;
    int X = 0, Y = 0, Width = 0, Height = 0;
    QString Caption, Text, Hint;
    QStringList Items;
    bool Enabled = true, Visible = true, Checked = false;
    int TabOrder = -1;
    QString FontName;
    int FontSize = 0;
    bool FontBold = false;
    QList<TRecordFormControl> Controls;
};

// Reads a record form text; false with a German reason when it does not
// parse or its root is no form.
bool ParseRecordForm(const QByteArray& content, TRecordFormControl& root, QString* error);
// The record form file of a table on disk ("" when there is none).
QString RecordFormPath(const QString& table);
// The name the designer is given ("Form_<Table>.DDF").
QString RecordFormFileName(const QString& table);
// True when the table's record form file exists and parses.
bool RecordFormParses(const QString& table);
// Builds the widgets of a parsed form (the root becomes a plain widget).
QWidget* BuildRecordFormWidget(const TRecordFormControl& root, QWidget* parent);

// The fields (positions) a record of the table cannot be kept without: its
// key, for a customer the name ("Kunde") as well, for a remnant its
// material ("Restmaterial").
QList<int> RequiredFields(const TDatenBank* table);
// "<field name> darf nicht leer sein." for a field position.
QString EmptyFieldMessage(const TDatenBank* table, int field);
// A record that holds a key never loses it by an edit: the edit of field
// (a field position) from oldText to newText is refused when the field is
// one the record needs (RequiredFields) and the new text is empty while the
// old one was not. The German message ("<key> darf nicht leer sein."), or
// "" when the edit may be written.
QString EmptiedKeyProblem(const TDatenBank* table, int field, const QString& oldText, const QString& newText);
// A new record is kept only with every field it needs and a key of its
// own: the messages for those that valueOf (a field position to the text the
// record will hold) gives empty, and for a key another record holds, one a
// line; "" when the record may be kept.
QString NewRecordProblem(const TDatenBank* table, const std::function<QString(int)>& valueOf);
// A number field of a master table takes numbers only: the edit of field
// (a field position) to newText is refused when the field holds numbers
// and the text is none, or is negative where the field cannot be (every
// number but the prices; a board's trim may be "a-b" in a text table;
// counts are whole).
// The German message, or "" when the text may be written.
QString FieldNumberProblem(const TDatenBank* table, int field, const QString& newText);
// A key names one record: the edit of field (a field position) to newText
// is refused when the field is the table's key and another record than the
// current one holds the text (KeyHeldByAnotherRecord; currentToo: the
// current record too, for a record not added yet). The German message
// naming the key, or "".
// A key the table cannot hold (KeyNotHeldMessage: a text table lacks some of
// its characters, not even in a close form) is refused first.
QString HeldKeyProblem(const TDatenBank* table, int field, const QString& newText, bool currentToo = false);
// A key an order, an import or a list gives for a new record that the table
// cannot hold (KeyNotHeldMessage) is refused by name: in the report of the
// import in progress, in a batch as an order error, else as a message.
// True when refused: the caller writes nothing.
bool RefuseKeyNotHeld(const TDatenBank* table, const QString& key);
// Every check of an edit of a master-table field: the emptied key, the key
// another record holds, then the number; the first message, or "".
QString FieldEditProblem(const TDatenBank* table, int field, const QString& oldText, const QString& newText);
// A text a text table holds in another form than it was given
// (TDatenBank::HeldText), named with its record (the key the table holds)
// and field as the lists name such texts ('Datensatz "LODZ 19",
// Bezeichnung: "Łódź Płyty" wird als "Lodz Plyty" gespeichert'); "" when
// the table holds the text as given (always in a database). Every writer of
// a text the user gave (typing, pasting, the record page, the imports, the
// remnant list) names these texts once the write is done.
QString TextNotKeptInTable(const TDatenBank* table, const QString& record, int field, const QString& text);
// The notice naming such texts ("Die Tabelle Platten hält ihre Texte in der
// Codepage Windows-1252; ..."); nothing for no lines.
void TellTextsNotKeptInTable(const TDatenBank* table, const QStringList& lines);
// Writes a text another program or the order gave into a field (a
// text-table column number, as TDatenBank::SetField) and names it when the
// table holds it in another form: with the import's report when one is
// open, else at once.
void SetGivenText(TDatenBank* table, int column, const QString& text);
// The message for an empty key of the table.
QString EmptyKeyMessage(const TDatenBank* table);

// The form designer: [Programme] FormDesigner of the main settings file
// (with that file, see namegate), default "FD.EXE" in the home folder.
namegate::Named FormDesignerName();
// The designer found on disk; "" when it does not exist. It starts only
// through StartProgram, where the name gate lets it.
QString FormDesignerPath();

// Role of a combo box of a record form: its first list entry, upper-cased.
enum class ComboRole { None, Material, Board, Bar, Article, Group, Group1, Group2, Supplier };
ComboRole ComboRoleOf(const QString& firstEntry);

class TRecordPage {
public:
    explicit TRecordPage(QWidget* panel);
    ~TRecordPage();

    void SetTable(TDatenBank* table)
    {
        table_ = table;
        shownBookmark_.reset();
    }
    TDatenBank* Table() const { return table_; }
    QWidget* Panel() const { return panel_; }

    // Builds the page for the table: true when a record form file was loaded.
    // A file that does not parse gives the generated form and a notice.
    bool LoadRecordForm();
    void GenerateRecordForm();
    // The loaded form (nullptr for the generated one).
    QWidget* LoadedForm() const { return form_; }

    // The control bound to field n (1-based physical number) or to a name.
    QWidget* BoundControl(int field) const;
    QWidget* ControlByName(const QString& name) const;

    void ShowRecord();
    // Writes the bound controls into the current record. Every field is
    // checked first: when one is refused nothing is written, the refused
    // controls show the stored values again, one message names them all and
    // the result is false. A page that does not show the current record
    // writes nothing.
    bool StoreRecordPage();
    // The text field n (1-based physical number) will hold once the page is
    // stored: the bound control's value, else the stored value.
    QString PageValue(int field) const;
    // How the page says why it refused a field (the editor shows it while no
    // row of the table is pending); platform::showMessage when not set.
    std::function<void(const QString&)> ShowProblem;
    // The current record is the one the page shows (after it was posted).
    void NoteShownRecord();
    bool ShowsCurrentRecord() const;

    // Extra fields (database mode): the table "<Table>Zusatz".
    void LoadExtraFieldNames(const QString& tableName);
    const QStringList& ExtraFieldNames() const { return extraNames_; }
    QString ReadExtraField(const QString& name);
    void WriteExtraField(const QString& name, const QString& text);

    // Assigns roles and change handlers to the combo boxes directly on the form.
    void HookRecordFormCombos(QWidget* form);
    // The drop-down filling of a role combo box.
    void FillRoleCombo(QComboBox* combo, ComboRole role);

    // The editor's "store the record page and post" step, run by combos.
    std::function<void()> SaveEditorRecord;

    // Control values: text of an edit, memo or combo box; "J"/"N" of a check box.
    static QString ControlValue(QWidget* control);
    static void SetControlValue(QWidget* control, const QString& text);
    static bool IsBindable(QWidget* control);

private:
    void clear();
    bool positionExtra();
    QStringList distinctValues(int column);

    QPointer<QWidget> panel_;
    QPointer<QWidget> form_;
    TDatenBank* table_ = nullptr;
    QStringList extraNames_;
    std::unique_ptr<SqlTable> extra_;
    // The bookmark of the record the controls show; none before a record
    // was shown on the page.
    std::optional<QString> shownBookmark_;
};
