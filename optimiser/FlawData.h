#pragma once
// Flaw boards and truck load areas.
//
// In flaw mode the classic engine cuts single boards with flaws (knots,
// damaged areas). Each such board is a line of "Fehlstellen.DAT" in the home
// folder: its size and its flaw rectangles; "Fehlstellen.INI" holds the
// utilisation rules. In truck mode the same machinery loads trucks: the
// "boards" are the load areas of "LKW_Daten.DAT" and the parts already placed
// on a truck (order column 9) take the place of the flaws.
//
// The flaw file is shared by the workstations of a workshop. From the load
// until it is saved it is held open exclusively (a record lock that every
// other process opening it through the shared-file routines respects), and it
// is read and written through that very handle, so no other workstation can
// slip in between. Cut marks are written back as soon as a booking makes them,
// not only when the program ends.

#include "foundation/CutSize.h"
#include "foundation/SharedFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace flaw {

// "Fehlstellen.INI".
struct FlawSettings {
    int utilisation = 80;      // [Prozent] Ausnutzung
    int edgeDeduction = 3;     // [Prozent] FehlstellenRand
    int innerDeduction = 5;    // [Prozent] FehlstellenMitte
    int level = 10;            // [OptimierStufe] Stufe (no effect)
    int level1 = 0;            // [OptimierStufe] 1 (no effect)
    double level2 = 0;         // [OptimierStufe] 2 (no effect)
};

// One flaw area in tenths of a millimetre, board coordinates: x along the
// length, y from the board's upper long edge. Name "Fehler", or for a part
// already on a truck its order row.
struct TFehlstellen {
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    QString name;
};

// The flaw board (or truck) the engine works on.
struct FlawBoard {
    int index = -1;               // line of the flaw list, -1 none
    QString id;
    QString material;
    bool locked = true;
    bool marked = false;
    bool cut = false;
    double lengthMm = 0, widthMm = 0;
    int minUtilisation = 0;       // per cent
    QString cutNote;
    double timeStamp = 0;         // days since 30 December 1899
    std::array<double, 5> truckNumbers{}; // truck fields 5 to 9 (8: front axle, 9: rear axle)
    double largestPartMm = 0;     // truck field 12
    QList<TFehlstellen> flaws;

    // Offered to the optimisation of `material` (upper case)?
    bool offeredFor(const QString& material) const;
    double frontAxle() const { return truckNumbers[3]; }
    double rearAxle() const { return truckNumbers[4]; }
};

// A flaw board line taken apart. `settings` gives the computed minimum
// utilisation when field 6 is 0 or empty.
FlawBoard ParseFlawBoardLine(const QString& line, int index, const FlawSettings& settings);
// A truck line taken apart, with the parts placed on it by the order rows.
FlawBoard ParseTruckLine(const QString& line, int index, const cutsize::OrderRows& order, double nowDays);

// Adds a weight at a position along the load area to the front and rear axle
// loads and to the total. With both axles at one position the weight is split
// equally; the result is then false, so the caller can say so.
bool AddAxleLoad(double& front, double& rear, double& total, double weight, double position, double frontAxle,
                 double rearAxle);
// The notice for that case.
QString EqualAxlesText();

// Now as a day number (days since 30 December 1899, with the time as fraction).
double DayNumberNow();

class FlawData {
public:
    // --- the list of lines ("Fehlstellen.DAT" or "LKW_Daten.DAT") ----------
    bool loaded() const { return list_.has_value(); }
    QStringList& lines();
    const QStringList& lines() const;
    // Puts lines in place without any file (tests, and data built in memory).
    void setLines(const QStringList& lines, bool truck = false);
    bool truckData() const { return truck_; }

    // --- files in the home folder ------------------------------------------------
    // Full paths of the three files; an existing file is found without regard
    // to case, whatever the current folder is.
    static QString flawFilePath();
    static QString flawSettingsPath();
    static QString truckFilePath();

    // Loads the flaw list once, holding the file. A held file asks
    // "<path> wird von einem anderen Benutzer bearbeitet" with Abort and
    // Retry; a missing file says so. False when nothing was loaded.
    bool LoadFlawData();
    // Loads the truck list once (no lock). An unreadable file is reported and
    // leaves the list unloaded, so a later run reads the mended file.
    bool LoadTruckData();
    // Opens the file exclusively and keeps it (see LoadFlawData for the
    // questions). True once it is held.
    bool OpenFlawLock(const QString& fileName);
    void CloseFlawLock();
    bool lockHeld() const { return lock_.isOpen(); }
    // Writes the flaw list back and keeps holding the file (after a booking).
    bool WriteFlawData();
    // At program end: writes the flaw list and lets the file go. Nothing
    // happens for truck data or a list never loaded.
    bool SaveFlawData();
    // "Fehlstellen.INI" into `settings`.
    void ReadFlawSettings();

    // --- the current board -------------------------------------------------------
    void SelectFlawBoard(int index);
    void SelectTruck(int index, const cutsize::OrderRows& order);
    void ClearFlawBoard();
    // Axle loads of the current truck (see the free function).
    bool AddAxleLoad(double& front, double& rear, double& total, double weight, double position) const
    {
        return flaw::AddAxleLoad(front, rear, total, weight, position, board.frontAxle(), board.rearAxle());
    }

    // Forgets everything (tests).
    void reset();

    FlawSettings settings;
    FlawBoard board;

private:
    bool writeThroughLock();
    std::optional<QStringList> list_;
    bool truck_ = false;
    SharedFileHandle lock_;
};

// The program's flaw data (loaded once, kept until the program ends).
FlawData& ProgramFlawData();

// Installs the loaders of the optimisation run and booking's access to the
// flaw list. (The program's end saves the list: the start-up's hooks call
// ProgramFlawData().SaveFlawData().)
void InstallFlawHooks();

} // namespace flaw
