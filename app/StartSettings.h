#pragma once
// What the start needs of the settings files, the order files and a new
// order, for as long as the full settings-file and order-file handling is not
// wired into the start hooks.

#include <QString>

// Reads the start values of the main settings file: [Version] Quorix_Version
// (a missing file or key: "Ich kann die Datei "<file>" nicht finden" and the
// program ends after start-up), Kunde; [Grundwerte] Passwort,
// GrundwertePasswort, StammdatenPasswort, RestePasswort, MasterPasswort,
// Startfenster; [Optimierung] Fehlstellen, UserIni; and the column layouts of
// [Spalten].
void ReadStartSettings();
// The value of one key of a settings file (sections and keys without regard
// to case); Default when the file, the section or the key is missing.
QString ReadIniValue(const QString& file, const QString& section, const QString& key, const QString& def = {});

// An empty, unnamed order with one empty row.
void NewEmptyOrder();
// Order files cannot be read or written yet: says so.
void ReportNotAvailableOrderFiles();
// The order was changed but cannot be saved yet: asks whether to end anyway.
// False when the user keeps the program open.
bool ConfirmUnsavedOrder(bool withCancel);
