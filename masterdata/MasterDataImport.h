#pragma once
// Bulk loads of master data: boards and bars from a spreadsheet by a column
// mapping kept in the settings, the remnant stock from a ";"-separated text
// file, and the conversion of every text table into the database.

#include "platform/NameGate.h"
#include "masterdata/ImportReport.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDatenBank;

// One mapping row: the table's field, the spreadsheet column letters and
// the value taken for an empty cell. The first row is the key.
struct TImportMapping {
    QString Field;
    QString Column;
    QString Default;
};

struct TMasterImportSettings {
    // The file to import, with the settings file that named it: read and
    // renamed only where the name gate lets it.
    namegate::Named FileName;
    QString SheetFilter;          // empty: the first sheet
    bool ClearFirst = false;      // "Stammdaten vor Import löschen"
    bool RenameAfter = false;     // "Excel-Datei nach Importieren umbennen"
    int Unit = 2;                 // 0 m, 1 cm, 2 mm
    int StartRow = 1;             // "Excel-Einlesen ab Zeile"
    QList<TImportMapping> Fields; // the key first
};

// The settings of the import of a table ("SDPlatten" or "SDStangen").
TMasterImportSettings MasterImportSettings(const QString& prefix);

// Imports a workbook (.xls, .xlsx) or a list (.csv, .txt) into the table;
// true when records came in. The whole file is read and checked before the
// table changes: a file that gives no record (a key mapped to an empty
// column, a start row past the data, lines without separators where the
// mapping reads further columns) changes nothing and says so, naming the
// file and why. Only then is the table cleared (when the settings ask) and
// every record written, as one step: in a database one transaction, which a
// record the database refuses rolls back whole. A list is read with the
// separator it writes: ";", else the tab or "," that separates its fields.
// Number texts are read by the decimal mark the file shows, and named where
// it shows none. The import says how many records came in new, how many it
// updated and how many rows it left out.
bool ImportStammdatenExcel(TDatenBank* table, const TMasterImportSettings& settings);
// The editor's import for a table ("Platten" or "Stangen") with its settings.
void ImportStammdatenExcel(const QString& prefix);
// Writes one imported value into the current record. Sizes ("Laenge1" ..
// "Laenge9", "Breite1" .. "Breite9" in text order, so "Laenge10" too, or
// their text-table names) are converted from the unit to millimetres and
// written as the table writes its numbers ("2800"); a size written with
// another unit than the import's is none. A value a number field cannot
// take is not written: the field keeps what it held and the reason comes
// back ("" when the value was written).
QString SetImportedField(TDatenBank* table, const QString& name, const QString& text, int unit);
// The key a sheet's text gives: what no record keeps (control characters,
// "|", line breaks) taken out, blanks around it dropped, cut to the key
// length; *problem tells of a key that was cut. The look-up and the write
// both use it, so a second import finds the record the first one wrote.
QString ImportedKeyText(const QString& text, QString* problem = nullptr);
// The file name after a read import: "Platten.xlsx" -> "Platten_Eingelesen.XLSX".
QString ImportedFileName(const QString& fileName);
// The 1-based field of a table for a field name, by the name of the
// database or of the text table ("Laenge1" and "Länge", "Platten" and
// "Plattenart"), in either mode; -1 when the table has no such field.
int ImportFieldIndex(TDatenBank* table, const QString& name);

// One remnant of a remnant list, and the line it stands in (1-based).
struct TListedRemnant {
    int Line = 0;
    QString Material;
    int Count = 0;
    double Length = 0;
    double Width = 0;
    int Id = 0;
};
// A remnant list read whole: the remnants its lines give, and the lines
// that give none (blank lines aside), by why.
struct TRemnantList {
    QList<TListedRemnant> Remnants;
    QList<int> NoRemnant;     // count, length or width not a number above 0
    QList<int> FractionCount; // a count that is no whole number
    QList<int> BadId;         // an ID that is no whole number (or too large for one)
    QList<int> TakenId;       // an ID an earlier line has
    // Lines whose length or width gives no remnant, each with why ("Zeile 4:
    // Breite \"0,1\" ist zu klein (mindestens 0,2).", a unit that is no
    // length's).
    QStringList Refused;
    bool Blank = true;        // no line holds anything
    // The counts, lengths and widths of the remnants read with a doubt
    // (NumberDoubt), as the order imports name them.
    NumberDoubts Doubts;
    // The lines whose remnant got an ID of its own ("Zeile 3: ID 2").
    QStringList NewIds;
    // The materials the remnant table holds in another form (a text table:
    // Windows-1252), named as TextNotKeptLine names them.
    QStringList NotKept;
};
// Reads the lines of a remnant list (";" between the fields, double quotes
// ignored): material; (not read); count; length; width; ID. Counts, lengths
// and widths are read alike, as the order imports read numbers of other
// programs: by the decimal mark their column, else the list, shows; a
// reading that leaves a doubt is named. A length or width is in millimetres
// unless "m", "cm" or "mm" follows it; a line with another unit, a width
// below the narrowest board part (0,2), a length that rounds to nothing or
// a size beyond any board gives no remnant and is named (Refused). A line without an ID (empty or 0)
// gets the lowest ID no line of the list has. With the table the remnants
// go into, each material is taken in the form it holds.
TRemnantList ParseRemnantList(const QStringList& lines, const TDatenBank* table = nullptr);
// What the user is told of a remnant list named fileName: nothing when
// every line gave a remnant; the lines that gave none (how many, the first
// line numbers, why); and when none did, that the remnants stay as they are.
QString RemnantListReport(const TRemnantList& list, const QString& fileName);

// Replaces the remnant table by the remnants of the file ([Grundwerte]
// ResteDateiname when empty), after the whole file was read and checked: a
// file that cannot be read, or whose lines give no remnant (an empty file,
// a header alone, fields not separated by ";"), changes nothing and says
// so; lines that give no remnant are named. Remnants the table holds are
// replaced only after the question that names how many go and how many
// come ("Nein" the default; a run no one can answer keeps them); the notice
// then says how many were replaced. True when the remnants were replaced.
bool ReadRestbestand(const QString& fileName = QString());
