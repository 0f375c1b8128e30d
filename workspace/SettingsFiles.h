#pragma once
// The main settings file (QUORIX.INI, shared by the users of a home folder)
// and the per-user settings file (USER.INI): read once at start
// (ReadSettings), written once by the close query (WriteSettings).
//
// Most settings are the controls of the settings forms (the settings dialog
// FO_Grundwerte, the set-up dialog OptForm, the print dialog FO_Drucken and the
// print selection Formularauswahl), stored by the control-state walker under
// the control names. A form that does not exist yet is skipped by the walker;
// its keys are then put into the settings seam (platform/Settings.h) as they
// stand in the file, so code can read them by control name, and the file
// keeps them unchanged at close.
// The explicit keys below are read into MainSettings(). Keys that only the
// reader knows (passwords, [Version], [Optimierung], ...) are never written.

#include "platform/FileHandle.h"
#include "platform/IniFile.h"
#include "platform/NameGate.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class GridModel;
class QButtonGroup;
class QListWidget;
class QWidget;

// The settings forms, once they exist (their owners register them).
struct SettingsFormsRegistry {
    QWidget* FO_Grundwerte = nullptr;  // [Grundwerte]
    QWidget* OptForm = nullptr;        // [Grundwerte], written last
    QWidget* FO_Drucken = nullptr;     // [Drucker]
    QWidget* Formularauswahl = nullptr; // per-user [Formulare]
};
SettingsFormsRegistry& SettingsForms();

// File name and filter index of the main window's file dialogs, kept by the
// settings files ([Grundwerte] Importdatei and Importindex, Exportdatei and
// Exportindex, MaschinenExportdatei and MaschinenExportindex).
struct TExportDialogState {
    QString FileName;
    int FilterIndex = 1;
    QString InitialDir; // the folder the dialog opens in when the name has none
    // The settings file that named FileName; none where the worker chose it.
    std::optional<settings::Origin> From;
};
// The import file dialog: the file and the import type chosen last. Its
// folder is what the path macro "$IMPORT" stands for.
TExportDialogState& import_dialog();
TExportDialogState& export_dialog();
TExportDialogState& MaschinenExportDialog();
// Controls of the settings dialog by name; null while the dialog does not
// exist or has no such control.
GridModel* SettingsGrid(const QString& name);
QListWidget* SettingsList(const QString& name);
QButtonGroup* SettingsRadioGroup(const QString& name);

// One toolbar button as [Office], [Reports] and [Tools] configure it.
struct ToolButtonSetting {
    QString Name;          // control name, e.g. "ToolButton10"
    QString DesignCaption; // caption of the design
    int DesignTag = 0;
    QString Caption;
    int Tag = 0;
    bool Visible = true;
    QString Hint;
};
// Configures one button from a settings value: empty hides it (shown with
// its design caption in test mode); "c1+c2:Caption" sets the Tag
// (Tag * 10000 + c + 1 per code) and the caption; a value without ":" is the
// caption. Tags that would not fit into 32 bits keep the design Tag.
void ConfigureToolButton(ToolButtonSetting& button, const QString& value);

struct ColourRule {
    int Colour = (1 << 29) - 1; // 2^29 - 1: no colour
    QString SearchText;
};

struct MainSettingsValues {
    // [Version]
    // (IniVersion, the modes and the database text are in ProgramState; the
    // caption base, [Version] Kunde, the passwords and Startfenster in the
    // frame's state, FrameState.)
    QString EditionCode; // first two characters of IniVersion
    int RefreshSeconds = 0;
    bool RefreshTimerEnabled = false;
    QString DatenbankID; // the connection text as shown (password masked)
    // [AO_TP]
    QString SerieA, SerieP;
    // [Grundwerte]
    int Genauigkeit = 8;
    int Darstellung = 0;
    int MitnehmenTage = 3;
    QString MitnehmenVerzeichnis;
    bool SchnittplanEinzelneSeiten = false;
    QString Sondereinstellung;
    double RollenBerechnungAufschlag = -2.0;
    double RollenberechnungDurchschnittswert = 1.0;
    QString KantenExport;
    bool KundeEingeben = true, KalkulationEingeben = true, PreisEingeben = true;
    QString AListe = QStringLiteral("AListe_"), ZListe = QStringLiteral("ZListe_"), REFAListe = QStringLiteral("REFA_");
    QString Umleimer = QStringLiteral("Uml");
    bool AutoExport = false;
    QString SchnittplanBarcode = QStringLiteral("<Dateiname>");
    QString DezimalZeichen;
    QString RasterStueckliste = QStringLiteral("RasterStückliste");
    QString RasterStueckliste2 = QStringLiteral("RasterStückliste2");
    QString LaserDateiExtension = QStringLiteral(".LCF");
    bool DruckenZusatz = false;
    double BAZUebermass = 0;
    // The remnant list "Restbestand einlesen" reads, with the settings file
    // that named it: read only where the name gate lets it.
    namegate::Named ResteDateiname;
    QString FertigSymbol = QStringLiteral("#");
    QString DatenbankLogfile;
    int MinLaenge = 0;   // tenths of a millimetre (key value x 10)
    int Minflaeche = 0;  // key value x 100
    bool PTXExportMitRest = false;
    QString PTXAnschnitt = QStringLiteral("LLQQQ");
    // [Drucker]
    bool PDF = false;
    QStringList PrintOrderList;
    // [Office], [Reports], [Tools]: six buttons each
    QVector<ToolButtonSetting> ToolButtons;
    // [CPOUT]
    int Schnittplaene = 9999;
    // [Barcode], [Barcode2]
    QStringList BarcodeFields, Barcode2Fields;
    // [Optimierung]
    QString MinCluster = QStringLiteral("3"), MaxCluster = QStringLiteral("99");
    bool Cluster = true;
    int MaxClusterPrz = 100, MinClusterPrz = 0;
    QString Genauigkeitsliste;
    bool PlattenEinzelnOptimieren = false, Schnittrichtung_Waagerecht = true;
    int Ueberlieferung_Prz = 0, Ueberlieferung_Stk = 0, MinFlaechePrz = 10, Nicht_Opt_Prz = 0;
    QString Max_Tiefe = QStringLiteral("10"), Schnittfolge;
    bool Rollenoptimierung = false;
    int RollenoptimierungRastermass = 0, GenauigkeitAusPlattenSpalte = 0;
    double GrossePlattenProzent = 0; // fraction (key value / 100)
    bool GewebeBahn = false, AlternativeOptimierung = false;
    QString GruppenReihenfolge;
    int PalettenAnzahl = 2, PalettenAblageAnzahl = 2;
    QString Verschnitt, VerschnittKurzbezeichnung1, VerschnittKurzbezeichnung0;
    double VerschnittMindestGroesse = 0;
    QString NachReihenfolge;
    bool Gitterrostraster = false;
    int Timeout = 20, TimeoutStangen = 2, MitRestflaeche = 0;
    int GenauigkeitPrz[11] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    int GenauigkeitAnz[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    QString UserIni, Nachoptimierung;
    bool ReihenfolgePanelVisible = false;
    // [Import]
    int XlsStart = 3;
    bool KuhnleImportSortiert = false;
    // [Farben]
    QVector<ColourRule> ColourRules;
    // [Schriftart]: the order grid's font (empty / 0: the grid keeps its
    // own). The font dialog of the order grid sets both and calls ApplyGridFont.
    QString FontName;
    int FontSize = 0;
    // [Sprachen]: "Deutsch" and the languages of keys 1 to 20
    QStringList Languages;
    // [Auswahl]
    int Breite_Min = 100, Breite_Max = 640, Hoehe_Min = 100, Hoehe_Max = 640;
    bool AuswahlAktiv = true;
    int Oben_Max = 100, Links_Max = 100, Oben_Min = 100, Links_Min = 100;
    QString AuswahlTitel = QStringLiteral("Auswahlfenster");
    // [NOTIZ1], [NOTIZ2]
    bool Notiz1Visible = false, Notiz2Visible = false, NotesTabVisible = false;
    // [Baugruppe]: captions of Label21 to Label50 (index 0 = Label21)
    QStringList AssemblyLabels;
    // [ExcelImport]
    int ExcelEinheit = 0;
    QStringList ExcelInfo, ExcelDefault;
    // [Anzeige]
    int AdressPanel = 0, Kante1Panel = 0, Kante2Panel = 0, BelagPanel = 0;
    // Per-user file
    QString Drucker;
    QRect MainWindow = QRect(0, 0, 400, 400);
    int Zusatzhoehe = 1, BGRhoehe = 500, BildAnordnung = 0, Zeilenhoehe = 0;
    // The per-user file has a [Fenster] section: without one (a user's first
    // start) the windows keep their own size and arrangement.
    bool WindowSectionRead = false;
};
MainSettingsValues& MainSettings();

// The window side of the settings files. The set-up dialog fills the accuracy
// pair when it is created, the program's windows the other two at start-up.
struct SettingsFileHooks {
    std::function<int()> AccuracyPosition;           // SB_Genauigkeit
    std::function<void(int)> SetAccuracyPosition;
    // After reading: the windows show what the files say (the main window's
    // place and size, the heights of SG_Zusatz and BGRPanel, the drawing
    // arrangement, the header fields that may be typed into, the notes, the
    // connection text; the set-up dialog's and the print dialog's parts).
    std::function<void()> ApplyToWindows;
    // Before writing: the main window's place, size and arrangement as the
    // user left them, into MainSettings().
    std::function<void()> TakeFromMainWindow;
};
SettingsFileHooks& SettingsHooks();

// The program the key `key` of [Programme] in the main settings file
// names, with that file and its writers (see namegate): empty where the
// key is not there. It is started only through StartProgram.
namegate::Named ConfiguredProgram(const QString& key);

// "Source=" of a connection text up to the next ";".
QString DataSourceOfConnection(const QString& connection);
// The connection text with the value of a "Password=" or "Pwd=" item masked.
QString MaskConnectionPassword(const QString& connection);
// Datenbank or Datenbank2, asked when both data sources exist.
QString ChooseDatabase(const QString& datenbank, const QString& datenbank2);
int ReadColourEntry(platform::IniFile& ini, const QString& key, int def);
void ParsePrintOrder(const QString& text);

// A password as the settings files keep it: the plain value, or the salted
// hash form "SHA256:<salt>:<hex digest of salt + upper-case password>".
bool PasswordMatches(const QString& stored, const QString& answer);
QString HashPassword(const QString& password, const QString& salt);
// The general password question before protected dialogs: an empty password
// gives true; otherwise asked once, a wrong answer or cancel shows
// "Ungültiges Passwort" and gives false.
bool AskPassword(const QString& password);

// The absolute height in pixels of a font of this point size on the screen.
int FontPixelHeight(int pointSize);
// The order grid's font: [Schriftart] Name (when set) on the grid view's
// own font, in the size of SG_Quorix.
QFont OrderGridFont();
// SG_Zusatz takes the font, heading font and default row height of
// SG_Quorix; the views of both grids (found by their object names) show the
// font; the settings dialog's ED_Schriftart shows the font name, a blank and
// the size.
void ApplyGridFont();

// How a save of a settings file ended (see SaveSettingsFile).
struct SettingsSave {
    enum Outcome {
        Written,    // the changes are in the file
        Unchanged,  // the file held them already
        ForSession, // not written: the running user may not write the file
                    // as it stands; the changes hold till the program ends
        Failed,     // a fault; `error` says it, naming the file
    };
    Outcome outcome = Unchanged;
    // Failed: the German message; ForSession: why the file is not written.
    QString error;
};
// The one road of every change the program writes into a settings file
// (QUORIX.INI, USER.INI): `fill` makes the changes (one block, written at
// once, over the file as it is then). Where the running user may not write
// the file as it stands - another user's file above all, which would
// become his (platform::IniFile::KeepHindrance) - it stays untouched: the
// changes hold in the program till it ends, and a notice (a "Hinweis" line
// in a batch run's log) names the file, the settings and why, once for each
// setting in a run. Named are the settings changed in this run: a value the
// program fills in where the main file holds none is filled in again at
// every start, so nothing of it is lost (noted by ReadSettings); nor is a
// change `keptElsewhere` says another file keeps. A fault is left to the
// caller to report (Failed).
SettingsSave SaveSettingsFile(const QString& path, const std::function<void(platform::IniFile&)>& fill,
                              const std::function<bool(const platform::IniFile::Change&)>& keptElsewhere = {});
// Says now (as the close would, once for each setting) which settings the
// main settings file will not take, where the running user may not write
// it: for the settings dialog closed, so that what the worker set is not
// lost without a word. A value of the set-up dialog the per-user file will
// take at the close is not named: it is not lost.
void TellSettingsNotKept();

// Reads both files (the main file first). The command line gives "/DB" and
// "/NOUSERINI"; without one the program's arguments are taken.
class CommandLine;
void ReadSettings(const CommandLine& line);
void ReadSettings();
// Writes both files (the per-user file first), each through
// SaveSettingsFile; a fault is reported and ends only the block of that
// file.
void WriteSettings();
