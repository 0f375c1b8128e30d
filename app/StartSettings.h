#pragma once
// What the start needs of the settings files, for as long as the full
// settings reader is not wired into the start hooks.

#include <QString>

// Reads the start values of the main settings file: [Version] Quorix_Version
// (a missing file or key: "Ich kann die Datei "<file>" nicht finden" and the
// program ends after start-up), Kunde; [Grundwerte] Passwort,
// GrundwertePasswort, StammdatenPasswort, RestePasswort, MasterPasswort,
// Startfenster; [Optimierung] Fehlstellen, UserIni; and the column layouts of
// [Spalten].
void ReadStartSettings();
