#pragma once
// The main window's close query and the password questions.
//
// The close query runs in a fixed order: back to the home folder; nothing
// saved in view-only mode; the master tables saved once the settings password
// is confirmed; the selection window; the order question; the assemblies
// question; the settings files and the formula collection; the flaw data.
// Cancel in the order or the assemblies question keeps the program open, and
// so does "Nein" when a master table could not be saved (the person ended
// the wait for it, or its save failed): the question says the changes are
// lost when the program closes anyway.
// The master tables are written there but stay open and usable, so edits made
// after a cancelled exit are saved by the next one.

#include <QString>
#include <QStringList>

// The close query; true when the program may close.
bool FormCloseQuery();

// True when the master data may be saved on exit: no password set, or the
// set password (or the site's master password) given. Cancel gives false; a
// wrong answer asks again.
bool ConfirmSettingsPassword();

// Asks whether the program closes although the changes to `tables`
// ("Rest", "Artikel") were not saved; "Nein" (the default) keeps it open.
bool ConfirmCloseWithUnsavedTables(const QStringList& tables);

// The order in which the close query writes the master tables.
const QStringList& CloseTableOrder();
