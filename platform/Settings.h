#pragma once
// Read access to the program's settings by control name.
//
// The settings are the controls of the settings forms (the settings dialog,
// the optimisation set-up dialog, the print dialogs). Code reads them through
// this seam by the control's name: the value is the live value of the control
// once the forms exist; before that (and in tests) an in-memory store answers.
// Values: text of an edit as QString, a check box as bool, the item index of
// a radio group or list as int, a combo box as a Choice (its item index and
// its text), a grid as its rows (a QVariantList of QStringList).
//
// Each read asks for what the reader wants, and the value answers it by its
// kind: index() of a combo box is its item index, text() its text; rows() of
// a grid its rows, also where the settings file's "Name 1", "Name 2", ...
// keys stand in for a grid whose form does not exist.

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace settings {

// What a combo box holds: the index of the item chosen (-1 for none) and the
// text shown.
struct Choice {
    int index = -1;
    QString text;
    bool operator==(const Choice&) const = default;
};

// A grid's rows in display order; each row its cells by column, cell 0 the
// row's own number column (empty), cell c the grid's column c.
using Rows = QList<QStringList>;

class Provider {
public:
    virtual ~Provider() = default;
    virtual std::optional<QVariant> get(const QString& control) const = 0;
    virtual bool set(const QString& control, const QVariant& value) = 0;
    // Every setting with its present value, under its lower-cased name;
    // false when this provider cannot list them.
    virtual bool listValues(QHash<QString, QVariant>& values) const
    {
        (void)values;
        return false;
    }
};

// The provider in force (an in-memory store until the forms install theirs).
Provider& provider();
std::unique_ptr<Provider> setProvider(std::unique_ptr<Provider> p);

// In-memory store: names are compared without regard to case.
class MemoryProvider : public Provider {
public:
    MemoryProvider();
    std::optional<QVariant> get(const QString& control) const override;
    bool set(const QString& control, const QVariant& value) override;
    bool listValues(QHash<QString, QVariant>& values) const override;
    void clear();
private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

// The present value of every setting, taken on the thread that owns the
// forms, for work on other threads (null when the provider in force cannot
// list its settings).
std::shared_ptr<const Provider> TakeSnapshot();

// While it lives, this thread's reads are answered by `snapshot` (a worker
// thread never touches the forms).
class ReadOnThisThreadFrom {
public:
    explicit ReadOnThisThreadFrom(const Provider* snapshot);
    ~ReadOnThisThreadFrom();
    ReadOnThisThreadFrom(const ReadOnThisThreadFrom&) = delete;
    ReadOnThisThreadFrom& operator=(const ReadOnThisThreadFrom&) = delete;

private:
    const Provider* previous_;
};

// The value as it stands (a Choice for a combo box, rows for a grid); none
// when nothing answers the name.
std::optional<QVariant> value(const QString& control);
// The text of an edit or a combo box; a number as its text.
QString text(const QString& control, const QString& def = {});
bool checked(const QString& control, bool def = false);
// The item index of a radio group, a list or a combo box; a number.
int index(const QString& control, int def = -1);
// The rows of a grid (none when nothing answers the name).
Rows rows(const QString& control);
// Whether a control, a value set in code or a settings file answers the
// name (a grid also by its "Name 1" key).
bool answers(const QString& control);
void set(const QString& control, const QVariant& value);

// A QVariant holding a combo box's choice; the rows as a QVariant.
QVariant choiceValue(int index, const QString& text);
QVariant rowsValue(const Rows& rows);

} // namespace settings

Q_DECLARE_METATYPE(settings::Choice)
