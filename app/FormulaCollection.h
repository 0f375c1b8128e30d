#pragma once
// The formula collection FormelsammlungForm: a two-column list of named
// formulas ("Beschreibung", "Formel") that the user keeps at hand and drags
// into the formula grid of the assemblies.
//
// It lives in "Formelsammlung.DAT" in the home folder, a text file in UTF-8
// with CR LF line ends:
//   line 1: "Formelsammlung|1|"           (the kind of file and its version)
//   line 2: the width of every column in pixels, each followed by "|"
//   then one line per row: every cell text followed by "|".
// Inside a cell "\" is written "\\", "|" is written "\|", a carriage return
// "\r" and a line feed "\n"; any other character stands for itself. A file
// that does not follow these rules is never overwritten: before the next
// save it is renamed to "Formelsammlung_defekt.DAT" (or "..._defekt2.DAT",
// ... when that exists), and the user is told so when it is read.

#include "foundation/Grid.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

struct FormulaFile {
    QVector<int> widths;
    QVector<QStringList> rows;
};
// The file's text; the grid's data rows (blank rows at the end left out).
QString FormatFormulaFile(const GridModel& grid);
// Parses a file's text; false with the reason (and the line) in *error.
bool ParseFormulaFile(const QString& text, FormulaFile& file, QString* error = nullptr);

// "Formelsammlung.DAT" in the home folder (on disk).
QString FormulaFileName();

enum class FormulaLoad { Missing, Loaded, Damaged };
// Reads the file into the grid (its rows replaced; one empty row to type in
// at the end). A damaged file leaves the grid with one empty row.
FormulaLoad LoadFormulaFile(GridModel& grid, const QString& path, QString* error = nullptr);
// Writes the grid (replacing the file as a whole). A file there that cannot be
// parsed is first renamed to a backup; when that fails nothing is written.
// False with the reason in *error.
bool SaveFormulaFile(const GridModel& grid, const QString& path, QString* error = nullptr);
// The name a damaged file gets: the first of "<name>_defekt.DAT",
// "<name>_defekt2.DAT", ... that does not exist.
QString DamagedFormulaBackupName(const QString& path);

class TFormelsammlungForm : public QWidget {
    Q_OBJECT
public:
    explicit TFormelsammlungForm(QWidget* parent = nullptr);
    GridModel* Formulas = nullptr;
    TMyGrid* FormelGrid = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
};
// The form once it was created (null before).
TFormelsammlungForm* FormelsammlungForm();

// Shows the collection (not modal), creating it and reading its file on first use.
void ShowFormulaCollection();
// Stores the window position and writes the file; nothing when the window was
// never created. A failure is reported; false then.
bool SaveFormulaCollection();
