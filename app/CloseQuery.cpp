#include "app/CloseQuery.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/PathLookup.h"
#include "foundation/SharedDatabase.h"
#include "app/StartUp.h"
#include "platform/ProgramState.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QStringList>

const QStringList& CloseTableOrder()
{
    static const QStringList order = {"Platten", "Rest", "Artikel", "Service", "Kanten", "Kunden", "Stangen"};
    return order;
}

namespace {
bool sameUpper(const QString& a, const QString& b)
{
    return a.toUpper() == b.toUpper();
}
} // namespace

bool ConfirmSettingsPassword()
{
    const QString password = Frame().SettingsPassword;
    if (password.isEmpty())
        return true;
    const QString master = Frame().MasterPassword;
    QString previous;
    for (;;) {
        const auto answer = platform::inputText(QStringLiteral("Passwort zum Speichern der Grund-Daten"),
                                                QStringLiteral("Passwort"), previous, true);
        if (!answer)
            return false;
        if (PasswordMatches(password, *answer) || (!master.isEmpty() && sameUpper(*answer, master)))
            return true;
        previous = *answer;
    }
}

bool ConfirmCloseWithUnsavedTables(const QStringList& tables)
{
    const QString which = tables.size() == 1
                              ? QStringLiteral("der Tabelle %1").arg(tables.first())
                              : QStringLiteral("den Tabellen %1").arg(tables.join(QStringLiteral(", ")));
    const QString text = QStringLiteral("Die Änderungen an %1 sind nicht gespeichert.\r\n\r\n"
                                        "Programm trotzdem beenden? Die Änderungen gehen dann verloren.\r\n"
                                        "Mit \"Nein\" bleibt das Programm mit den Änderungen geöffnet; beim "
                                        "nächsten Beenden werden sie wieder gespeichert.")
                             .arg(which);
    return platform::confirm(text, platform::Icon::Warning, {platform::Button::Yes, platform::Button::No},
                             platform::Button::No, QStringLiteral("Programm beenden")) == platform::Button::Yes;
}

bool FormCloseQuery()
{
    ProgramState& p = Program();
    StartHooks& h = Hooks();
    OrderModel& order = Order();

    // 1. Back to the home folder.
    QDir::setCurrent(DiskPath(p.HomeDirectory));
    // 2. View only: nothing is saved.
    if (p.ViewOnlyMode)
        return true;
    // The master-data editor shown in the window keeps what it shows
    // (or the person keeps the program open to mend it).
    if (StammdatenFormExists() && !StammdatenForm().LeaveEditor())
        return false;
    // 3. The master tables, written but kept open.
    if (ConfirmSettingsPassword()) {
        QStringList unsaved;
        {
            // One "Abbrechen" in a wait for a table ends the saving of them
            // all (the notices are shown when the operation ends).
            TableWaitOperation saving;
            for (const QString& table : CloseTableOrder()) {
                if (table == QLatin1String("Platten") && p.BoardDataReadOnly) {
                    platform::showMessage(QStringLiteral("Plattendaten werden nicht gespeichert"));
                    continue;
                }
                if (h.SaveTable && !h.SaveTable(table))
                    unsaved << table;
            }
        }
        // A table not saved keeps its changes in the program only while it
        // runs: closing now would lose them, so that is asked, "Nein" first.
        if (!unsaved.isEmpty() && !ConfirmCloseWithUnsavedTables(unsaved))
            return false;
    }
    // 4. The selection window.
    if (Frame().SelectionModified && h.SaveSelectionWindow)
        h.SaveSelectionWindow();
    // 5. The order: Cancel keeps the program open.
    if (order.OrderModified) {
        if (h.OrderFileWrite && !h.OrderFileWrite(true, true, false))
            return false;
        if (h.CloseOrderFile)
            h.CloseOrderFile();
    }
    // 6. The assemblies: Cancel keeps the program open.
    if (!QuerySaveAssembly(AssemblyModifiedFlags().Formulas, AssemblyModifiedFlags().Data))
        return false;
    // 7. Settings files and formula collection.
    if (h.WriteSettings)
        h.WriteSettings();
    if (h.SaveFormulaCollection)
        h.SaveFormulaCollection();
    // 8. The flaw data, except in the edition "LFT".
    if (p.FlawMode && p.IniVersion != QLatin1String("LFT") && h.SaveFlawData)
        h.SaveFlawData();
    return true;
}
