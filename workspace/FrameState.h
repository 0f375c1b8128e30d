#pragma once
// Program-wide values of the main window that the rest of the program reads:
// the caption, the batch's order number and import, the customer name, the
// passwords of the settings, the import filter and the order folder. The
// settings files fill them; start-up, the batch and the windows use them.

#include <QString>

// Program-wide values of the main window besides ProgramState.
struct FrameState {
    QString CaptionBase = QStringLiteral("Morvi"); // + " [" + IniVersion + "]" after the settings
    QString BatchOrderNumber;   // "/ORDER"
    QString BatchImportName;    // "/IMPORT"
    QString HelpFile;           // home folder + "/QUORIX"
    QString CustomerName;       // [Version] Kunde
    // Passwords of [Grundwerte]: Passwort, GrundwertePasswort, StammdatenPasswort, RestePasswort.
    QString SettingsPassword;
    QString SettingsDialogPassword;
    QString MasterDataPassword;
    QString RemnantsPassword;
    // The site's master password ([Grundwerte] MasterPasswort), accepted by the
    // question before the master tables are saved; empty: none.
    QString MasterPassword = QStringLiteral("TRAVOLN");
    int Startfenster = 2000;     // ms the start window stays; negative: not shown
    bool UserIniUsed = true;     // [Optimierung] UserIni is not "N"
    bool TerminateRequested = false; // the settings asked the program to end
    bool SelectionModified = false;  // the selection window's content changed
    QString ImportFilter;        // filter of the import file dialog
    QString OrderOpenFolder;     // folder the order open dialog starts in

    void reset() { *this = FrameState(); }
};
FrameState& Frame();
