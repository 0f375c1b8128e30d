#pragma once
// Program-wide state set during start-up and read everywhere.

#include "platform/SettingsOrigin.h"

#include <QString>
#include <QStringList>
#include <optional>

struct ProgramState {
    QString HomeDirectory;     // the data folder ("/HOME"), current folder after start-up
    QString MainIniPath;       // main settings file (default "QUORIX.INI")
    QString UserDirectory;     // per-user folder
    QString UserIniPath;       // per-user settings file ("USER.INI")
    QString IniVersion;        // [Version] Quorix_Version
    QString CurrentLanguage;
    QString DatabaseString;    // connection text "Provider=...;Data Source=..."
    // The settings file that gave the connection text, with its writers (none:
    // the running user's own); a database is connected to only where the
    // name gate lets it (see DatabaseRefusal).
    std::optional<settings::Origin> DatabaseFrom;
    bool DatabaseMode = false; // master data in a database instead of text tables
    bool TruckMode = false;
    bool WaveMode = false;
    bool FlawMode = false;
    bool PalletMode = false;
    bool ViewOnlyMode = false;   // "/ANZEIGE"
    bool BoardDataReadOnly = false; // "/DAT"
    bool BatchRunning = false;
    bool TestMode = false;       // "/TESTDB" or Alt held at start
    bool DebugMode = false;      // "/DEBUG"
    int LengthDivisor = 1000;    // 100 when all input is in centimetres
    int AreaDivisor = 1000000;   // 10000 when all input is in centimetres

    void reset() { *this = ProgramState(); }
};

// The one instance.
ProgramState& Program();

// The main settings file on disk: MainIniPath, a relative name taken in the
// home folder; empty when no settings file is set.
QString MainIniFilePath();

// True when no one can answer a question: a batch runs, or the dialog seam has
// no person behind it (no display, tests). Every question, notice and dialog
// asks this one rule; in a batch only the script's own MELDUNG and WARTEN wait.
bool Unattended();
