#pragma once
// The settings seam (platform/Settings.h) answered by the live controls of
// the settings forms: no copy of a setting is kept, a read gives the value
// the control holds at that moment, hidden or shown, and a write changes the
// control. Forms are asked in the order they were registered (the settings
// dialog first), so where the set-up dialog has a control of the same name
// the settings dialog's control answers. A name no form has goes to the
// provider that was in force before (it keeps the keys of forms that do not
// exist yet).
//
// Values by control: QLineEdit its text (QString); QComboBox its choice
// (settings::Choice: the item index for index(), the text for text());
// QCheckBox and a single QRadioButton checked (bool); QButtonGroup (a radio
// group) the index of the checked button, -1 for none (int); QSpinBox its
// value (int); QListWidget with the property "checkList" one "J"/"N" per item
// (QString), another QListWidget its choice (the items each followed by "|"
// for text(), the index of its current item for index()); a grid (TMyGrid)
// its rows in display order (settings::rows()).

#include "platform/Settings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>

class QObject;

class LiveControlsProvider : public settings::Provider {
public:
    explicit LiveControlsProvider(std::unique_ptr<settings::Provider> fallback);
    std::optional<QVariant> get(const QString& control) const override;
    bool set(const QString& control, const QVariant& value) override;
    bool listValues(QHash<QString, QVariant>& values) const override;

    void addForm(QObject* form);
    void removeForm(QObject* form);
    settings::Provider* fallback() const { return fallback_.get(); }

    // The control of a form that holds the setting (null when none).
    static QObject* findControl(const QObject* form, const QString& name);
    static std::optional<QVariant> readControl(const QObject* control);
    static bool writeControl(QObject* control, const QVariant& value);

private:
    QObject* find(const QString& name) const;
    std::unique_ptr<settings::Provider> fallback_;
    QList<QPointer<QObject>> forms_;
    // Controls found by name (upper-cased); a null entry: no form has it.
    mutable QHash<QString, QPointer<QObject>> cache_;
    mutable QSet<QString> missing_;
};

// Makes the form's controls answer the settings seam (installs the live
// provider when another one is in force).
void RegisterSettingsForm(QObject* form);
void UnregisterSettingsForm(QObject* form);
