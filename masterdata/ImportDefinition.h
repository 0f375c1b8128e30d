#pragma once
// Import definitions (*.IMP): a separated text file of another program read
// into the order grid as a small settings file describes it.
//
//   [System]  Datei=<data file, "*" opens a file dialog>  Trennzeichen=<any text>
//             Startzeile=<first line, default 1>
//   [Felder]  Feld1=<target>  Feld2=<target> ...
//
// A target is an order-grid column (its number, or its heading), "S_<name>"
// (a field of the row's material, created on request) or "Stammdaten.<name>"
// (created silently); "target=default" gives the value of an empty field.

#include <QString>

// ImportByDefinition and QuickImportByDefinition: masterdata/Services.h.

// Applies one field value to the row ImportRowCursor.
void ImportDefinitionField(const QString& value, const QString& target);
void ImportMasterDataTarget(const QString& name, const QString& value);
void ImportSilentMasterDataTarget(const QString& name, const QString& value);

// The row after the order's last filled row: where an import that is not
// started from the import dialog begins, so that it never writes over a row.
int RowAfterLastFilledRow();

// Auftragsdatei (and the caption) show a file's name without folder and
// extension plus ".WOP"; CurrentOrderFile is left as it is.
void ShowImportedFileName(const QString& fileName);
