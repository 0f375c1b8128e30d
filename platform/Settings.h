#pragma once
// Read access to the program's settings by control name.
//
// The settings are the controls of the settings forms (the settings dialog,
// the optimisation set-up dialog, the print dialogs). Code reads them through
// this seam by the control's name: the value is the live value of the control
// once the forms exist; before that (and in tests) an in-memory store answers.
// Values: text of an edit or combo box as QString, a check box as bool, the
// item index of a radio group or list as int.

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace settings {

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

std::optional<QVariant> value(const QString& control);
QString text(const QString& control, const QString& def = {});
bool checked(const QString& control, bool def = false);
int index(const QString& control, int def = -1);
void set(const QString& control, const QVariant& value);

} // namespace settings
