/*
 * Reads the program's settings from the main settings file and an optional per-user file into
 * MainSettings, the program and frame state, the order grids and the settings forms, and writes
 * them back through the same forms and grids. ReadSettings reads the main file, then the per-user
 * file, and records each file's origin for the name gate. It then runs writeMain on the main file
 * without saving, to note what the program fills in by itself. WriteSettings saves the per-user
 * file before the main file; settingsBlock does every save, and where a file cannot be kept it
 * names the lost changes once per run. The grid font functions carry the [Schriftart] font to both
 * order grids and the font field.
 */
#include "workspace/SettingsFiles.h"

#include "foundation/CommandLine.h"
#include "workspace/ControlState.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/PathLookup.h"
#include "workspace/FrameState.h"
#include "workspace/HeaderValues.h"

#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/FileHandle.h"
#include "platform/SettingsOrigin.h"
#include "platform/Dialogs.h"
#include "platform/Digest.h"
#include "platform/IniFile.h"
#include "platform/PrinterSetup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QListWidget>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <algorithm>

// One instance for the whole program, made on first use; ReadSettings resets it to defaults before
// every reading.
MainSettingsValues& MainSettings()
{
    static MainSettingsValues values;
    return values;
}

// The registry of settings forms; each of its form pointers may be null, and every reader and
// writer here checks before use.
SettingsFormsRegistry& SettingsForms()
{
    static SettingsFormsRegistry forms;
    return forms;
}

// Import, export and machine export each keep their own dialog state; readMain fills the file
// names and filter indexes, writeMain writes them back.
TExportDialogState& import_dialog()
{
    static TExportDialogState state;
    return state;
}

TExportDialogState& export_dialog()
{
    static TExportDialogState state;
    return state;
}

TExportDialogState& MaschinenExportDialog()
{
    static TExportDialogState state;
    return state;
}

// Looks the grid up by object name among the descendants of FO_Grundwerte; null when that form is
// not made or holds no such grid.
GridModel* SettingsGrid(const QString& name)
{
    QWidget* form = SettingsForms().FO_Grundwerte;
    TMyGrid* grid = form ? form->findChild<TMyGrid*>(name) : nullptr;
    return grid ? grid->Model() : nullptr;
}

QListWidget* SettingsList(const QString& name)
{
    QWidget* form = SettingsForms().FO_Grundwerte;
    return form ? form->findChild<QListWidget*>(name) : nullptr;
}

QButtonGroup* SettingsRadioGroup(const QString& name)
{
    QWidget* form = SettingsForms().FO_Grundwerte;
    return form ? form->findChild<QButtonGroup*>(name) : nullptr;
}

// Callbacks that the windows set; every call site here checks that a hook is set before calling
// it.
SettingsFileHooks& SettingsHooks()
{
    static SettingsFileHooks hooks;
    return hooks;
}

// ------------------------------------------------------------ small parts

void ConfigureToolButton(ToolButtonSetting& b, const QString& value)
{
    // An empty value hides the button, except in test mode, and restores the design caption; the
    // Tag is left as it is.
    if (value.isEmpty()) {
        b.Visible = Program().TestMode;
        b.Caption = b.DesignCaption;
        return;
    }
    QString caption = value;
    // A value "codes:caption" sets the Tag from the codes; a value without a colon is only a
    // caption and keeps the design Tag.
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        QString codes = value.left(colon);
        caption = value.mid(colon + 1);
        qint64 tag = 0;
        bool fits = true;
        // The codes are taken one by one up to each "+": "3+12:Etiketten" gives a Tag of 3+1 = 4,
        // then 4 x 10000 + 12 + 1 = 40013, and the caption "Etiketten". A code of 0 still adds 1,
        // so no code is lost as a zero.
        while (fits && !codes.isEmpty()) {
            const int c = FetchInt(codes, QLatin1Char('+'), 0);
            // Each code takes four decimal places of the Tag, from 1 upwards.
            fits = c >= 0 && c <= 9998;
            tag = tag * 10000 + c + 1;
            if (tag > 0x7FFFFFFF)
                fits = false;
        }
        // A Tag beyond 32 bits, or a code that does not fit its four places,
        // would name other documents: the design Tag stays.
        b.Tag = fits ? int(tag) : b.DesignTag;
    } else {
        b.Tag = b.DesignTag;
    }
    b.Visible = true;
    b.Caption = caption;
    // A hint already set is kept; only a button without one takes the caption as its hint.
    if (b.Hint.isEmpty())
        b.Hint = caption;
}

QString DataSourceOfConnection(const QString& connection)
{
    const qsizetype at = connection.indexOf(QLatin1String("Source="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // The +7 skips "Source=" itself, and "Data Source=" matches as well since only "Source=" is
    // searched. "Provider=P;Data Source=C:\q.mdb;Mode=R" gives "C:\q.mdb"; without a ";" after it,
    // the rest of the string. No "Source=" gives an empty text.
    const qsizetype start = at + 7;
    const qsizetype semi = connection.indexOf(QLatin1Char(';'), start);
    return semi < 0 ? connection.mid(start) : connection.mid(start, semi - start);
}

QString MaskConnectionPassword(const QString& connection)
{
    // Items are split at ";" and joined again in their order, so only the values of password keys
    // change.
    QStringList items = connection.split(QLatin1Char(';'));
    for (QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed();
        // The key is compared trimmed and ignoring case: "Pwd=abc" becomes "Pwd=****", while an
        // item without "=" is left untouched.
        if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0)
            item = item.left(eq + 1) + QStringLiteral("****");
    }
    return items.join(QLatin1Char(';'));
}

QString ChooseDatabase(const QString& datenbank, const QString& datenbank2)
{
    const QString s1 = DataSourceOfConnection(datenbank);
    const QString s2 = DataSourceOfConnection(datenbank2);
    const bool e1 = !s1.isEmpty() && DiskFileExists(s1);
    const bool e2 = !s2.isEmpty() && DiskFileExists(s2);
    // Only when both data sources exist as files is the user asked; the second button chooses the
    // second connection.
    if (e1 && e2) {
        platform::DialogRequest r;
        r.kind = platform::DialogRequest::Kind::Confirm;
        r.text = QStringLiteral("Datenbank auswahlen:\r\n1=") + s1 + QStringLiteral("\r\n2=") + s2;
        r.icon = platform::Icon::Question;
        r.buttons = {platform::Button::Yes, platform::Button::No};
        r.buttonCaptions = {QStringLiteral("Datenbank 1"), QStringLiteral("Datenbank 2")};
        r.defaultButton = platform::Button::Yes;
        return platform::dialogs().exec(r).button == platform::Button::No ? datenbank2 : datenbank;
    }
    // With just the second file present it is used; in every other case, also when neither exists,
    // the first connection stays.
    if (!e1 && e2)
        return datenbank2;
    return datenbank;
}

namespace {

struct ColourName {
    const char* name;
    int value;
};
const ColourName kColours[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x000080},     {"clGreen", 0x008000},   {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080},     {"clTeal", 0x808000},    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},        {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},    {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},  {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},  {"clDefault", 0x20000000},
};

} // namespace

int ReadColourEntry(platform::IniFile& ini, const QString& key, int def)
{
    const QString v = ini.ReadString(QStringLiteral("Farben"), key, QString());
    if (v.isEmpty())
        return def;
    // A colour name from the table, matched ignoring case, gives its listed value; any other text
    // is read as an integer, 0 when it is not one.
    for (const ColourName& c : kColours)
        if (v.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    return ParseInt(v, 0);
}

void ParsePrintOrder(const QString& text)
{
    QStringList& list = MainSettings().PrintOrderList;
    // The list is cleared first, so a new reading replaces the order and does not add to it.
    list.clear();
    QString s = UpperText(text);
    while (!s.isEmpty())
        list << FetchField(s, QLatin1Char(' ')).trimmed();
}

QString HashPassword(const QString& password, const QString& salt)
{
    // The password is upper-cased before hashing, so the hashed form ignores case just like the
    // plain comparison in PasswordMatches. The result reads "SHA256:" + salt + ":" + the hex
    // digest.
    const QByteArray digest =
        digest::sha256((salt + UpperText(password)).toUtf8()).toHex();
    return QStringLiteral("SHA256:") + salt + QLatin1Char(':') + QString::fromLatin1(digest);
}

bool AskPassword(const QString& password)
{
    // An empty stored password lets everyone through without a prompt.
    if (password.isEmpty())
        return true;
    const auto answer = platform::inputText(QStringLiteral("Passwort"), QStringLiteral("Passwort"), QString(), true);
    // A dismissed prompt gives no answer and fails like a wrong password, with the same message.
    if (answer && PasswordMatches(password, *answer))
        return true;
    platform::showMessage(QStringLiteral("Ungültiges Passwort"));
    return false;
}

bool PasswordMatches(const QString& stored, const QString& answer)
{
    if (stored.startsWith(QLatin1String("SHA256:"))) {
        // The salt is the text between the first and second ":"; the answer is hashed with it and
        // compared ignoring case, so upper- or lower-case hex both match.
        const QString salt = stored.section(QLatin1Char(':'), 1, 1);
        return HashPassword(answer, salt).compare(stored, Qt::CaseInsensitive) == 0;
    }
    // A stored password without the hash prefix is plain text and compared upper-cased.
    return UpperText(stored) == UpperText(answer);
}

// ------------------------------------------------------------------ reading

namespace {

// Section names used throughout reading and writing.
const QString V = QStringLiteral("Version");
const QString G = QStringLiteral("Grundwerte");
const QString O = QStringLiteral("Optimierung");

QVector<ToolButtonSetting> designButtons()
{
    // Section, key, control name, design caption.
    struct D {
        const char* name;
        const char* caption;
    };
    // Each group must hold exactly six buttons: the loop below takes six, and readMain finds a
    // button at index group x 6 + key - 1.
    static const D office[] = {{"ToolButton1", "Neu"},  {"ToolButton2", "Öffnen"},     {"ToolButton3", "Speichern"},
                               {"ToolButton8", "Grundwerte"}, {"ToolButton10", "Optimieren"}, {"ToolButton5", "Drucken"}};
    static const D reports[] = {{"Report1", "Kalkulation"}, {"Report2", "Mengenliste"}, {"Report3", "Preisliste"},
                                {"Report4", "Lieferschein"}, {"Report5", ""}, {"Report6", ""}};
    static const D tools[] = {{"Etiketten", "Etiketten"}, {"ToolButton16", "Setzen"}, {"ImportTB", ""},
                              {"ExportTB", ""}, {"MaschinendatenTB", ""}, {"ToolButton9", ""}};
    QVector<ToolButtonSetting> out;
    // The order Office, Reports, Tools is the order of the sections readMain reads.
    for (const D* group : {office, reports, tools})
        for (int i = 0; i < 6; ++i) {
            ToolButtonSetting b;
            b.Name = QString::fromUtf8(group[i].name);
            b.DesignCaption = QString::fromUtf8(group[i].caption);
            b.Caption = b.DesignCaption;
            out << b;
        }
    return out;
}

void loadForm(QObject* form, platform::IniFile& ini, const QString& section)
{
    // With the form made its controls take the section; without it the section is loaded into the
    // settings store instead.
    if (form)
        LoadControlState(form, ini, section);
    else
        LoadSectionIntoSettings(ini, section);
}

void loadLayout(platform::IniFile& ini, OrderGrid& grid)
{
    const QString sp = QStringLiteral("Spalten");
    const QString name = grid.layoutName();
    // A grid whose column 0 has no layout key keeps its designed columns.
    if (ini.ReadString(sp, GridLayoutKey(name, 0), QString()).isEmpty())
        return;   // no layout: the designed columns stay
    // The grid is cut to one column before loading; each call of LoadGridLayout loads one data
    // column, until it reports none left.
    grid.SetColCount(1);
    const QString order = ini.ReadString(sp, name + QStringLiteral("-Anordnung"), QString());
    if (!order.isEmpty())
        grid.SetColumnOrder(order);
    for (int dataCol = 0; LoadGridLayout(name, ini, grid, dataCol); ++dataCol) {
    }
    // Designed columns the file did not name are added again after the loaded ones.
    grid.AddMissingDesignedColumns();
}

void readNotes(platform::IniFile& ini, const QString& section, OrderGrid& grid, bool& visible)
{
    int n = 0;
    QStringList values;
    // Keys "0", "1", ... are read up to the first empty or missing one.
    for (;; ++n) {
        const QString v = ini.ReadString(section, QString::number(n), QString());
        if (v.isEmpty())
            break;
        values << v;
    }
    // The notes count as visible only with a heading and at least one line: "0"=Title, "1"=A,
    // "2"=B gives heading "Title", rows 1 and 2 holding A and B, three rows and visible notes.
    visible = n >= 2;
    if (values.isEmpty())
        return;
    // Column 1 carries the heading, column 0 the lines, so the grid needs at least two columns.
    if (grid.ColCount() < 2)
        grid.SetColCount(2);
    grid.SetHeading(1, values.at(0));
    grid.SetRowCount(int(values.size()));
    for (int r = 1; r < values.size(); ++r)
        grid.SetCell(0, r, values.at(r));
}

void readMain(platform::IniFile& ini, const CommandLine& line)
{
    ProgramState& p = Program();
    FrameState& f = Frame();
    MainSettingsValues& s = MainSettings();
    // [Version]
    p.IniVersion = ini.ReadString(V, QStringLiteral("Quorix_Version"), QStringLiteral("?"));
    if (p.IniVersion == QLatin1String("?")) {
        // A file there that could not be read (a link of another user) says why.
        const QString why = ini.ReadError();
        platform::showMessage(QStringLiteral("Ich kann die Datei \"") + p.MainIniPath + QStringLiteral("\" nicht finden") +
                              (why.isEmpty() ? QString() : QStringLiteral(":\r\n") + why));
        // Reading goes on with defaults; the termination is only requested here.
        f.TerminateRequested = true;
    }
    f.CaptionBase = QStringLiteral("Morvi [") + p.IniVersion + QLatin1Char(']');
    // The edition code is the first two characters of the version text.
    s.EditionCode = p.IniVersion.left(2);
    p.TruckMode = p.IniVersion.startsWith(QLatin1String("LFT"));
    // Wave mode is only switched on here, never off.
    if (p.IniVersion.startsWith(QLatin1String("WELLE")))
        p.WaveMode = true;
    p.DatabaseString = ini.ReadString(V, QStringLiteral("Datenbank"), QString());
    const QString db2 = ini.ReadString(V, QStringLiteral("Datenbank2"), QString());
    // The choice between two databases comes only when a second connection is given.
    if (!db2.isEmpty())
        p.DatabaseString = ChooseDatabase(p.DatabaseString, db2);
    f.CustomerName = ini.ReadString(V, QStringLiteral("Kunde"), QString());
    s.RefreshSeconds = ini.ReadInteger(V, QStringLiteral("Refresh"), 0);
    // The data module re-reads the master tables every that many seconds.
    QuorixDataModule().SetRefreshSeconds(s.RefreshSeconds);
    // Whether the timer runs is taken from the data module after the refresh time was set, not
    // from the number read.
    s.RefreshTimerEnabled = QuorixDataModule().RefreshTimer.isActive();
    // Database mode is decided on the connection text before the "<DB>" placeholder is replaced.
    p.DatabaseMode = !p.DatabaseString.isEmpty();
    // Connected to only where the name gate lets it (DatabaseRefusal).
    p.DatabaseFrom.reset();
    if (p.DatabaseMode)
        p.DatabaseFrom = settings::Origin{p.MainIniPath, ini.Writers()};
    if (p.DatabaseString.contains(QLatin1String("<DB>"), Qt::CaseInsensitive))
        p.DatabaseString.replace(QLatin1String("<DB>"), line.switchValue(QStringLiteral("/DB")));
    s.DatenbankID.clear();
    if (p.DatabaseMode) {
        // Shown on screen: never with its password.
        s.DatenbankID = MaskConnectionPassword(p.DatabaseString);
        if (s.RefreshTimerEnabled)
            s.DatenbankID += QStringLiteral("\r\nRefresh=") + QString::number(s.RefreshSeconds) + QStringLiteral(" Sec");
    }
    // [AO_TP]
    s.SerieA = ini.ReadString(QStringLiteral("AO_TP"), QStringLiteral("SerieA"), QString());
    s.SerieP = ini.ReadString(QStringLiteral("AO_TP"), QStringLiteral("SerieP"), QString());
    // [Spalten]
    loadLayout(ini, Order().SG_Quorix);
    loadLayout(ini, Order().SG_Zusatz);
    // [Grundwerte], first part
    s.Genauigkeit = ini.ReadInteger(G, QStringLiteral("Genauigkeit"), 8);
    if (SettingsHooks().SetAccuracyPosition)
        SettingsHooks().SetAccuracyPosition(s.Genauigkeit);
    loadForm(SettingsForms().FO_Grundwerte, ini, G);
    // The set-up form reads the same [Grundwerte] section as FO_Grundwerte, after it.
    if (SettingsForms().OptForm)
        LoadControlState(SettingsForms().OptForm, ini, G);
    loadForm(SettingsForms().FO_Drucken, ini, QStringLiteral("Drucker"));
    import_dialog().FileName = ini.ReadString(G, QStringLiteral("Importdatei"), QString());
    import_dialog().From = settings::Origin{p.MainIniPath, ini.Writers()};
    import_dialog().FilterIndex = ini.ReadInteger(G, QStringLiteral("Importindex"), 1);
    export_dialog().FileName = ini.ReadString(G, QStringLiteral("Exportdatei"), QString());
    export_dialog().FilterIndex = ini.ReadInteger(G, QStringLiteral("Exportindex"), 1);
    MaschinenExportDialog().FileName = ini.ReadString(G, QStringLiteral("MaschinenExportdatei"), QString());
    MaschinenExportDialog().FilterIndex = ini.ReadInteger(G, QStringLiteral("MaschinenExportindex"), 1);
    s.Darstellung = ini.ReadInteger(G, QStringLiteral("Darstellung"), 0);
    s.MitnehmenTage = ini.ReadInteger(G, QStringLiteral("MitnehmenTage"), 3);
    s.MitnehmenVerzeichnis = ini.ReadString(G, QStringLiteral("MitnehmenVerzeichnis"), QString());
    s.SchnittplanEinzelneSeiten = ini.ReadBool(G, QStringLiteral("SchnittplanEinzelneSeiten"), false);
    s.Sondereinstellung = ini.ReadString(G, QStringLiteral("Sondereinstellung"), QString());
    const QString roll = ini.ReadString(G, QStringLiteral("RollenBerechnungAufschlag"), QString());
    // An absent key gives -2.0, which differs from any written 0.
    s.RollenBerechnungAufschlag = roll.isEmpty() ? -2.0 : ParseFloat(roll, 0);
    s.RollenberechnungDurchschnittswert = ini.ReadFloat(G, QStringLiteral("RollenberechnungDurchschnittswert"), 1.0);
    s.KantenExport = ini.ReadString(G, QStringLiteral("KantenExport"), QString());
    s.KundeEingeben = ini.ReadBool(G, QStringLiteral("KundeEingeben"), true);
    s.KalkulationEingeben = ini.ReadBool(G, QStringLiteral("KalkulationEingeben"), true);
    s.PreisEingeben = ini.ReadBool(G, QStringLiteral("PreisEingeben"), true);
    s.AListe = ini.ReadString(G, QStringLiteral("AListe"), QStringLiteral("AListe_"));
    s.ZListe = ini.ReadString(G, QStringLiteral("ZListe"), QStringLiteral("ZListe_"));
    s.REFAListe = ini.ReadString(G, QStringLiteral("REFAListe"), QStringLiteral("REFA_"));
    s.Umleimer = ini.ReadString(G, QStringLiteral("Umleimer"), QStringLiteral("Uml"));
    f.SettingsPassword = ini.ReadString(G, QStringLiteral("Passwort"), QString());
    s.AutoExport = ini.ReadBool(G, QStringLiteral("AutoExport"), false);
    f.Startfenster = ini.ReadInteger(G, QStringLiteral("Startfenster"), 2000);
    s.SchnittplanBarcode = ini.ReadString(G, QStringLiteral("SchnittplanBarcode"), QStringLiteral("<Dateiname>"));
    s.DezimalZeichen = ini.ReadString(G, QStringLiteral("DezimalZeichen"), QString());
    // The decimal setting takes effect at once, right after it is read.
    ApplyDecimalSetting(s.DezimalZeichen);
    s.RasterStueckliste = ini.ReadString(G, QStringLiteral("RasterStückliste"), QStringLiteral("RasterStückliste"));
    s.RasterStueckliste2 = ini.ReadString(G, QStringLiteral("RasterStückliste2"), QStringLiteral("RasterStückliste2"));
    s.LaserDateiExtension = ini.ReadString(G, QStringLiteral("LaserDateiExtension"), QStringLiteral(".LCF"));
    s.DruckenZusatz = ini.ReadBool(G, QStringLiteral("DruckenZusatz"), false);
    s.BAZUebermass = ini.ReadFloat(G, QStringLiteral("BAZ-Übermaß"), 0);
    // [Drucker]
    s.PDF = ini.ReadBool(QStringLiteral("Drucker"), QStringLiteral("PDF"), false);
    ParsePrintOrder(ini.ReadString(QStringLiteral("Drucker"), QStringLiteral("Druckreihenfolge"), QString()));
    // [Office], [Reports], [Tools]
    s.ToolButtons = designButtons();
    const QString sections[3] = {QStringLiteral("Office"), QStringLiteral("Reports"), QStringLiteral("Tools")};
    for (int g = 0; g < 3; ++g)
        for (int k = 1; k <= 6; ++k) {
            ToolButtonSetting& b = s.ToolButtons[g * 6 + k - 1];
            // The design caption is the default: a missing key for "Neu" gives a visible button
            // captioned "Neu" with its design Tag, while a missing key for a button without design
            // caption hides it outside test mode.
            ConfigureToolButton(b, ini.ReadString(sections[g], QString::number(k), b.DesignCaption));
        }
    // [CPOUT], [Barcode], [Barcode2]
    s.Schnittplaene = ini.ReadInteger(QStringLiteral("CPOUT"), QStringLiteral("Schnittpläne"), 9999);
    s.BarcodeFields.clear();
    s.Barcode2Fields.clear();
    for (int i = 1; i <= 6; ++i) {
        s.BarcodeFields << ini.ReadString(QStringLiteral("Barcode"), QStringLiteral("Feld%1").arg(i), QString());
        s.Barcode2Fields << ini.ReadString(QStringLiteral("Barcode2"), QStringLiteral("Feld%1").arg(i), QString());
    }
    // [Optimierung]
    s.MinCluster = ini.ReadString(O, QStringLiteral("MinCluster"), QStringLiteral("3"));
    s.MaxCluster = ini.ReadString(O, QStringLiteral("MaxCluster"), QStringLiteral("99"));
    s.Cluster = ini.ReadBool(O, QStringLiteral("Cluster"), true);
    s.MaxClusterPrz = ini.ReadInteger(O, QStringLiteral("MaxClusterPrz"), 100);
    s.MinClusterPrz = ini.ReadInteger(O, QStringLiteral("MinClusterPrz"), 0);
    s.Genauigkeitsliste = ini.ReadString(O, QStringLiteral("Genauigkeitsliste"), QString());
    s.PlattenEinzelnOptimieren = ini.ReadBool(O, QStringLiteral("PlattenEinzelnOptimieren"), false);
    s.Schnittrichtung_Waagerecht = ini.ReadBool(O, QStringLiteral("Schnittrichtung_Waagerecht"), true);
    s.Ueberlieferung_Prz = ini.ReadInteger(O, QStringLiteral("Überlieferung_Prz"), 0);
    s.Ueberlieferung_Stk = ini.ReadInteger(O, QStringLiteral("Überlieferung_Stk"), 0);
    s.MinFlaechePrz = ini.ReadInteger(O, QStringLiteral("MinFlächePrz"), 10);
    s.Nicht_Opt_Prz = ini.ReadInteger(O, QStringLiteral("Nicht_Opt_Prz"), 0);
    s.Max_Tiefe = ini.ReadString(O, QStringLiteral("Max_Tiefe"), QStringLiteral("10"));
    s.Schnittfolge = ini.ReadString(O, QStringLiteral("Schnittfolge"), QString());
    s.Rollenoptimierung = ini.ReadBool(O, QStringLiteral("Rollenoptimierung"), false);
    s.RollenoptimierungRastermass = ini.ReadInteger(O, QStringLiteral("RollenoptimierungRastermass"), 0);
    s.GenauigkeitAusPlattenSpalte = ini.ReadInteger(O, QStringLiteral("GenauigkeitAusPlattenSpalte"), 0);
    // The file holds a percentage; 50 is kept as 0.5.
    s.GrossePlattenProzent = ini.ReadInteger(O, QStringLiteral("GroßePlattenProzent"), 0) / 100.0;
    // Only a value of exactly "J" switches these on; anything else, empty included, reads as off.
    p.FlawMode = ini.ReadString(O, QStringLiteral("Fehlstellen"), QStringLiteral("N")) == QLatin1String("J");
    s.GewebeBahn = ini.ReadString(O, QStringLiteral("GewebeBahn"), QStringLiteral("N")) == QLatin1String("J");
    s.AlternativeOptimierung =
        ini.ReadString(O, QStringLiteral("AlternativeOptimierung"), QStringLiteral("N")) == QLatin1String("J");
    p.PalletMode = ini.ReadBool(O, QStringLiteral("Palettenoptimierung"), false);
    s.GruppenReihenfolge = ini.ReadString(O, QStringLiteral("GruppenReihenfolge"), QString());
    s.PalettenAnzahl = ini.ReadInteger(O, QStringLiteral("PalettenAnzahl"), 2);
    // Without its own key, the stacking count follows the pallet count read just before.
    s.PalettenAblageAnzahl = ini.ReadInteger(O, QStringLiteral("PalettenAblageAnzahl"), s.PalettenAnzahl);
    s.Verschnitt = ini.ReadString(O, QStringLiteral("Verschnitt"), QString());
    s.VerschnittKurzbezeichnung1 = ini.ReadString(O, QStringLiteral("VerschnittKurzbezeichnung1"), QStringLiteral("Verschnitt"));
    s.VerschnittKurzbezeichnung0 = ini.ReadString(O, QStringLiteral("VerschnittKurzbezeichnung0"), QStringLiteral("Verschnitt"));
    s.VerschnittMindestGroesse = ParseFloat(ini.ReadString(O, QStringLiteral("VerschnittMindestGröße"), QString()), 0);
    s.NachReihenfolge = ini.ReadString(O, QStringLiteral("NachReihenfolge"), QString());
    s.Gitterrostraster = ini.ReadBool(O, QStringLiteral("Gitterrostraster"), false);
    s.Timeout = ini.ReadInteger(O, QStringLiteral("Timeout"), 20);
    s.TimeoutStangen = ini.ReadInteger(O, QStringLiteral("TimeoutStangen"), 2);
    s.MitRestflaeche = ini.ReadInteger(O, QStringLiteral("MitRestfläche"), 0);
    for (int i = 0; i <= 10; ++i) {
        // Keys "Genauigkeit_Prz0" to "Genauigkeit_Prz10" and their "Anz" partners; the masks keep
        // 8 and 16 bits, so a written 300 becomes 44.
        s.GenauigkeitPrz[i] = ini.ReadInteger(O, QString::asprintf("Genauigkeit_Prz%1d", i), 100) & 0xFF;
        s.GenauigkeitAnz[i] = ini.ReadInteger(O, QString::asprintf("Genauigkeit_Anz%1d", i), 5) & 0xFFFF;
    }
    s.UserIni = ini.ReadString(O, QStringLiteral("UserIni"), QString());
    // The per-user file counts as used unless the key is exactly "N"; an empty key counts as used.
    f.UserIniUsed = s.UserIni != QLatin1String("N");
    s.Nachoptimierung = ini.ReadString(O, QStringLiteral("Nachoptimierung"), QString());
    // [Grundwerte], second part
    f.SettingsDialogPassword = ini.ReadString(G, QStringLiteral("GrundwertePasswort"), QString());
    f.MasterDataPassword = ini.ReadString(G, QStringLiteral("StammdatenPasswort"), QString());
    f.RemnantsPassword = ini.ReadString(G, QStringLiteral("RestePasswort"), QString());
    // An absent key keeps the master password set before.
    f.MasterPassword = ini.ReadString(G, QStringLiteral("MasterPasswort"), f.MasterPassword);
    // The remnant file name carries the main file and its writers as origin, for the name gate's
    // later judgement.
    s.ResteDateiname = namegate::Named::from(ini.ReadString(G, QStringLiteral("ResteDateiname"), QString()),
                                             QStringLiteral("ResteDateiname"), {p.MainIniPath, ini.Writers()});
    s.FertigSymbol = ini.ReadString(G, QStringLiteral("FertigSymbol"), QStringLiteral("#"));
    s.DatenbankLogfile = ini.ReadString(G, QStringLiteral("DatenbankLogfile"), QString());
    // The database log: OPEN, CLOSE and DEL of the master tables, each line
    // with date, time and the user (empty: no log).
    SetDatabaseLogFile(namegate::Named::from(s.DatenbankLogfile, QStringLiteral("DatenbankLogfile"),
                                             {p.MainIniPath, ini.Writers()}));
    // MinLänge in mm is kept in tenths (x10); Minfläche is scaled by 100, the number of square
    // tenths in a square millimetre.
    s.MinLaenge = ini.ReadInteger(G, QStringLiteral("MinLänge"), 0) * 10;
    s.Minflaeche = ini.ReadInteger(G, QStringLiteral("Minfläche"), 0) * 100;
    s.PTXExportMitRest = ini.ReadBool(G, QStringLiteral("PTXExportMitRest"), false);
    s.PTXAnschnitt = ini.ReadString(G, QStringLiteral("PTXAnschnitt"), QStringLiteral("LLQQQ"));
    // [Import]
    s.XlsStart = ini.ReadInteger(QStringLiteral("Import"), QStringLiteral("XLS START"), 3);
    s.KuhnleImportSortiert = ini.ReadBool(QStringLiteral("Import"), QStringLiteral("KuhnleImportSortiert"), false);
    // [Farben]: all 16 rules the colour table writes
    s.ColourRules.clear();
    // Exactly sixteen rules are always made, read or not, so each rule keeps its place by number.
    for (int n = 1; n <= 16; ++n) {
        ColourRule r;
        r.Colour = ReadColourEntry(ini, QStringLiteral("Farbe%1").arg(n), (1 << 29) - 1);
        r.SearchText = ini.ReadString(QStringLiteral("Farben"), QStringLiteral("Suchbegriff%1").arg(n), QString());
        s.ColourRules << r;
    }
    // [Schriftart]
    s.FontName = ini.ReadString(QStringLiteral("Schriftart"), QStringLiteral("Name"), QString());
    s.FontSize = ini.ReadInteger(QStringLiteral("Schriftart"), QStringLiteral("Größe"), 0);
    // Only a positive size changes the grid: 10 points at 96 dpi give 13 pixels, so rows 21 pixels
    // high.
    if (s.FontSize > 0) {
        Order().SG_Quorix.SetFontSize(s.FontSize);
        Order().SG_Quorix.SetDefaultRowHeight(FontPixelHeight(s.FontSize) + 8);
    }
    // [Sprachen]
    s.Languages = QStringList{QStringLiteral("Deutsch")};
    for (int k = 1; k <= 20; ++k) {
        const QString lang = ini.ReadString(QStringLiteral("Sprachen"), QString::number(k), QString());
        if (!lang.isEmpty())
            s.Languages << lang;
    }
    p.CurrentLanguage = settings::text(QStringLiteral("Sprachen"));
    // The current language is added when the file does not list it, so the list always holds it.
    if (!p.CurrentLanguage.isEmpty() && !s.Languages.contains(p.CurrentLanguage))
        s.Languages << p.CurrentLanguage;
    // Applied after the font size, so SG_Zusatz takes SG_Quorix's size and row height.
    ApplyGridFont();
    // [Auswahl]
    const QString a = QStringLiteral("Auswahl");
    s.Breite_Min = ini.ReadInteger(a, QStringLiteral("Breite_Min"), 100);
    s.Breite_Max = ini.ReadInteger(a, QStringLiteral("Breite_Max"), 640);
    s.Hoehe_Min = ini.ReadInteger(a, QStringLiteral("Höhe_Min"), 100);
    s.Hoehe_Max = ini.ReadInteger(a, QStringLiteral("Höhe_Max"), 640);
    s.AuswahlAktiv = ini.ReadBool(a, QStringLiteral("aktiv"), true);
    s.Oben_Max = ini.ReadInteger(a, QStringLiteral("Oben_Max"), 100);
    s.Links_Max = ini.ReadInteger(a, QStringLiteral("Links_Max"), 100);
    s.Oben_Min = ini.ReadInteger(a, QStringLiteral("Oben_Min"), 100);
    s.Links_Min = ini.ReadInteger(a, QStringLiteral("Links_Min"), 100);
    s.AuswahlTitel = ini.ReadString(a, QStringLiteral("Titel"), QStringLiteral("Auswahlfenster"));
    // [NOTIZ1], [NOTIZ2]
    readNotes(ini, QStringLiteral("NOTIZ1"), Order().Notiz1, s.Notiz1Visible);
    readNotes(ini, QStringLiteral("NOTIZ2"), Order().Notiz2, s.Notiz2Visible);
    s.NotesTabVisible = s.Notiz1Visible || s.Notiz2Visible;
    // [Baugruppe]
    s.AssemblyLabels.clear();
    // Keys 21 to 50 always give thirty labels, empty ones included, so label k-21 belongs to key
    // k, as writeMain writes them.
    for (int k = 21; k <= 50; ++k)
        s.AssemblyLabels << ini.ReadString(QStringLiteral("Baugruppe"), QString::number(k), QString());
    // [ExcelImport]
    QString info = ini.ReadString(QStringLiteral("ExcelImport"), QStringLiteral("INFO"), QString());
    QString def = ini.ReadString(QStringLiteral("ExcelImport"), QStringLiteral("DEFAULT"), QString());
    // The first ";" field of INFO is the unit number, the rest the info fields; writeMain writes
    // them back in that layout.
    s.ExcelEinheit = ParseInt(FetchField(info, QLatin1Char(';')), 0);
    s.ExcelInfo.clear();
    s.ExcelDefault.clear();
    while (!info.isEmpty())
        s.ExcelInfo << FetchField(info, QLatin1Char(';'));
    while (!def.isEmpty())
        s.ExcelDefault << FetchField(def, QLatin1Char(';'));
    // [Anzeige]
    s.AdressPanel = ini.ReadInteger(QStringLiteral("Anzeige"), QStringLiteral("Adresse"), 0);
    s.Kante1Panel = ini.ReadInteger(QStringLiteral("Anzeige"), QStringLiteral("Kanten1"), 0);
    s.Kante2Panel = ini.ReadInteger(QStringLiteral("Anzeige"), QStringLiteral("Kanten2"), 0);
    s.BelagPanel = ini.ReadInteger(QStringLiteral("Anzeige"), QStringLiteral("Oberfläche"), 0);
}

void readUser(platform::IniFile& ini, const CommandLine& line)
{
    MainSettingsValues& s = MainSettings();
    // The order the last run named; ReadSettings may clear it after the name gate's judgement.
    Order().CurrentOrderFile = ini.ReadString(V, QStringLiteral("Aktuelle Datei"), QString());
    s.Drucker = ini.ReadString(G, QStringLiteral("Drucker"), QString());
    // The printer of that name is the current printer wherever the program
    // asks for it (platform::CurrentPrinter); a name the print system does
    // not know leaves the system's default.
    platform::SelectPrinter(s.Drucker);
    loadForm(SettingsForms().Formularauswahl, ini, QStringLiteral("Formulare"));
    // The user header lines of the documents (the start window's memo).
    QStringList& userLines = UserHeaderLines();
    userLines.clear();
    // Lines are read while key 1, 2, ... exists, so empty lines are kept, unlike the notes that
    // stop at the first empty value.
    for (int k = 1; ini.ValueExists(QStringLiteral("Nutzer"), QString::number(k)); ++k)
        userLines << ini.ReadString(QStringLiteral("Nutzer"), QString::number(k), QString());
    const QString w = QStringLiteral("Fenster");
    s.WindowSectionRead = ini.SectionExists(w);
    // Without [Fenster] the window rectangle is 0, 0, 400 x 400; WindowSectionRead tells whether
    // the section was there.
    s.MainWindow = QRect(ini.ReadInteger(w, QStringLiteral("Links"), 0), ini.ReadInteger(w, QStringLiteral("Oben"), 0),
                         ini.ReadInteger(w, QStringLiteral("Breite"), 400), ini.ReadInteger(w, QStringLiteral("Höhe"), 400));
    s.Zusatzhoehe = ini.ReadInteger(w, QStringLiteral("Zusatzhöhe"), 1);
    // An absent key gives 1, while a written 0 becomes 10.
    if (s.Zusatzhoehe == 0)
        s.Zusatzhoehe = 10;
    s.BGRhoehe = ini.ReadInteger(w, QStringLiteral("BGRhöhe"), 500);
    s.BildAnordnung = ini.ReadInteger(w, QStringLiteral("BildAnordnung"), 0);
    // With "/NOUSERINI" or UserIni "N" the set-up values stay as the main file gave them.
    if (!line.hasSwitch(QStringLiteral("/NOUSERINI")) && s.UserIni != QLatin1String("N")) {
        // The user's own state of the set-up dialog, once the program has
        // kept one: a user's first start (no [Grundwerte] in the per-user
        // file yet) keeps what the main file gave, rather than unticking it.
        if (ini.SectionExists(G))
            loadForm(SettingsForms().OptForm, ini, G);
        // Once the per-user file is used, accuracy and both order keys come from it, with their
        // defaults when absent; the pallet count keeps the main file's value when absent.
        s.Genauigkeit = ini.ReadInteger(G, QStringLiteral("Genauigkeit"), 8);
        if (SettingsHooks().SetAccuracyPosition)
            SettingsHooks().SetAccuracyPosition(s.Genauigkeit);
        s.GruppenReihenfolge = ini.ReadString(O, QStringLiteral("GruppenReihenfolge"), QString());
        s.NachReihenfolge = ini.ReadString(O, QStringLiteral("NachReihenfolge"), QString());
        s.PalettenAnzahl = ini.ReadInteger(O, QStringLiteral("PalettenAnzahl"), s.PalettenAnzahl);
    }
}

} // namespace

namespace {

// Whether the per-user file gives the set-up dialog's values back at the
// next start (no "/NOUSERINI", [Grundwerte] UserIni not "N"), as the last
// reading of the settings found.
bool& userFileGivesSetUp()
{
    // True until a reading with a per-user file says otherwise; without a per-user path it is left
    // as it was.
    static bool gives = true;
    return gives;
}

// What was said in this run of settings a file did not take: by file, the
// keys named.
QHash<QString, QSet<QString>>& settingsNamedNotKept()
{
    // Keys are fileId values, entries changeId values; ReadSettings clears it, tellNotKept fills
    // it.
    static QHash<QString, QSet<QString>> named;
    return named;
}

// A settings file by its cleaned absolute path.
QString fileId(const QString& path)
{
    // Two spellings of one path give the same key.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString changeId(const platform::IniFile::Change& c)
{
    // Section and key are trimmed and upper-cased, so changes differing only in case or blanks
    // have one id.
    return UpperText(c.section.trimmed()) + QLatin1Char('\n') + UpperText(c.key.trimmed());
}

// A change as its value, or that the key goes.
QString changeValue(const platform::IniFile::Change& c)
{
    return c.removed ? QStringLiteral("\x01") : c.value;
}

// By file, the changes the program would have written into it right after
// it read it: values it fills in where the file holds none, the same at
// every start. A file the user may not write does not lose them: they are
// not named.
QHash<QString, QHash<QString, QString>>& settingsFilledIn()
{
    static QHash<QString, QHash<QString, QString>> filled;
    return filled;
}

// Declared ahead because ReadSettings uses it before its definition.
void fillMain(platform::IniFile& ini);

// Why the order `name`, which "Aktuelle Datei" of the settings file `from`
// names, is not opened at the start (the name gate's judgement): one of the
// users beside the running one who could also have written that file could
// not read the order himself, or could not replace it (or make it, where it
// is not there) - the order opened is saved back at that name. German words
// that name the order, the file and that user; empty where the order may be
// opened.
QString currentOrderRefusal(const QString& name, const settings::Origin& from)
{
    // A blank order name is never refused.
    if (name.trimmed().isEmpty())
        return {};
    const QString disk = QDir::cleanPath(QFileInfo(OrderFileDiskPath(name)).absoluteFilePath());
    const namegate::Named order = namegate::Named::from(disk, QStringLiteral("Aktuelle Datei"), from);
    const QFileInfo there(disk);
    // The read check is made only for a file that is there, or a link even when its target is not;
    // the replace check is made in every case.
    QString refused = there.exists() || there.isSymLink() ? namegate::refusal(order, disk, namegate::Use::Read) : QString();
    if (refused.isEmpty())
        refused = namegate::refusal(order, disk, namegate::Use::Replace);
    if (refused.isEmpty())
        return {};
    // The refusal text is led by the order's path in the system's own separators.
    return QStringLiteral("Der Auftrag %1 wird nicht geöffnet:\r\n").arg(QDir::toNativeSeparators(disk)) + refused;
}

} // namespace

namegate::Named ConfiguredProgram(const QString& key)
{
    // Without a main settings file there is no configured program, nor for a blank entry.
    if (MainIniFilePath().isEmpty())
        return {};
    // The main file is read anew on every call, so an entry changed on disk is seen.
    const platform::IniFile ini(MainIniFilePath());
    const QString value = ini.ReadString(QStringLiteral("Programme"), key, QString());
    if (value.trimmed().isEmpty())
        return {};
    // The program carries the main file and its writers as origin for the name gate.
    return namegate::Named::from(value, key, {MainIniFilePath(), ini.Writers()});
}

void ReadSettings(const CommandLine& line)
{
    ProgramState& p = Program();
    MainSettingsValues& s = MainSettings();
    // Values of an earlier reading do not linger: every field starts from its default.
    s = MainSettingsValues();
    // A new reading starts the settings afresh: what a file does not take
    // is said again.
    settingsNamedNotKept().clear();
    {
        platform::IniFile main(DiskPath(p.MainIniPath));
        // The main file is read first, so the per-user file overrides it where both give a value.
        readMain(main, line);
        // The folders it names lead only as far as each of its writers could go.
        settings::setOrigin({p.MainIniPath, main.Writers()});
    }
    if (!p.UserIniPath.isEmpty()) {
        platform::IniFile user(DiskPath(p.UserIniPath));
        readUser(user, line);
        // The order it names, and the values of the set-up dialog it gives,
        // lead only as far as each of its writers could go.
        const settings::Origin from{p.UserIniPath, user.Writers()};
        // The order name is judged by the per-user file's writers, not the main file's.
        settings::setOrigin(QStringLiteral("Aktuelle Datei"), from);
        userFileGivesSetUp() = !line.hasSwitch(QStringLiteral("/NOUSERINI")) && s.UserIni != QLatin1String("N");
        // Keys of the per-user [Grundwerte] take this file as origin only when it gives the set-up
        // values at all.
        if (userFileGivesSetUp())
            for (const QString& key : user.ReadSection(G))
                settings::setOrigin(key, from);
        // A refused order is forgotten, so the start does not open it.
        if (const QString refused = currentOrderRefusal(Order().CurrentOrderFile, from); !refused.isEmpty()) {
            Order().CurrentOrderFile.clear();
            platform::showNotice(refused, platform::Icon::Warning);
        }
        // Read as empty when it is there but cannot be read (a link of
        // another user): said, the user's settings take their defaults.
        if (const QString why = user.ReadError(); !why.isEmpty())
            platform::showNotice(why, platform::Icon::Warning);
    }
    // The panel shows only with a NachReihenfolge, and then the group order is handed to it as the
    // pallet order.
    s.ReihenfolgePanelVisible = !s.NachReihenfolge.isEmpty();
    if (s.ReihenfolgePanelVisible)
        settings::set(QStringLiteral("Palettenreihenfolge"), s.GruppenReihenfolge);
    // Truck and wave mode are set again from the version, as readMain did.
    p.TruckMode = p.IniVersion.startsWith(QLatin1String("LFT"));
    if (p.IniVersion.startsWith(QLatin1String("WELLE")))
        p.WaveMode = true;
    // The windows take the values just read through the hook.
    if (SettingsHooks().ApplyToWindows)
        SettingsHooks().ApplyToWindows();
    // What the program fills in now is noted, so that where the main file
    // is not the user's to write only what changes in this run is named as
    // not kept (see SaveSettingsFile).
    settingsFilledIn().clear();
    if (!p.MainIniPath.isEmpty()) {
        const QString main = DiskPath(p.MainIniPath);
        platform::IniFile ini(main);
        // A dry run: writeMain fills the main file inside an update, its pending changes are noted
        // by id and value, and CancelUpdate drops them without writing. settingsBlock later leaves
        // out changes with exactly these values.
        ini.BeginUpdate();
        fillMain(ini);
        QHash<QString, QString>& filled = settingsFilledIn()[fileId(main)];
        for (const platform::IniFile::Change& c : ini.PendingChanges())
            filled.insert(changeId(c), changeValue(c));
        ini.CancelUpdate();
    }
}

// Reads with the switches of the running program's command line.
void ReadSettings() { ReadSettings(CommandLine::fromArguments(QCoreApplication::arguments())); }

// ------------------------------------------------------------ grid font

namespace {

// Every widget of this class and object name in the program's windows.
template <typename W>
QList<W*> widgetsNamed(const QString& name)
{
    QList<W*> out;
    // Without a widget application there are no windows to search, and the list is empty.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A top-level window of that class and name counts as well as its descendants.
        if (auto* w = qobject_cast<W*>(top); w && top->objectName() == name)
            out << w;
        out << top->findChildren<W*>(name);
    }
    return out;
}

} // namespace

int FontPixelHeight(int pointSize)
{
    // 96 dpi is used without a GUI application or screen.
    qreal dpi = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // Points become pixels, rounded half away from zero: 12 points at 96 dpi give 16.
    return int(RoundHalfAway(pointSize * dpi / 72.0));
}

QFont OrderGridFont()
{
    const QList<QTableView*> views = widgetsNamed<QTableView>(QStringLiteral("SG_Quorix"));
    // The first SG_Quorix view's font is the base, or the default font when no view exists.
    QFont font = views.isEmpty() ? QFont() : views.first()->font();
    if (!MainSettings().FontName.isEmpty())
        font.setFamily(MainSettings().FontName);
    // A grid size of 0 or less leaves the base font's size.
    if (Order().SG_Quorix.FontSize() > 0)
        font.setPointSize(Order().SG_Quorix.FontSize());
    return font;
}

void ApplyGridFont()
{
    OrderGrid& quorix = Order().SG_Quorix;
    OrderGrid& zusatz = Order().SG_Zusatz;
    // SG_Zusatz always takes SG_Quorix's font size and row height.
    zusatz.SetFontSize(quorix.FontSize());
    zusatz.SetDefaultRowHeight(quorix.DefaultRowHeight());
    const QFont font = OrderGridFont();
    // Without [Schriftart] the views keep the font they were built with.
    const bool fontSet = !MainSettings().FontName.isEmpty() || MainSettings().FontSize > 0;
    for (const QString& name : {QStringLiteral("SG_Quorix"), QStringLiteral("SG_Zusatz")}) {
        for (QTableView* view : widgetsNamed<QTableView>(name)) {
            if (fontSet) {
                view->setFont(font);
                view->horizontalHeader()->setFont(font);
            }
        }
    }
    // The views take the row heights, and their headings the new font's
    // height, as after any change of the column layout.
    for (OrderGrid* grid : {&quorix, &zusatz}) {
        // ColumnChanged on the first data column re-applies the layout; a grid without columns has
        // its view laid out directly.
        if (grid->Cols() > 0)
            grid->ColumnChanged(grid->DataColAt(1));
        else if (TMyGrid* view = grid->View())
            view->applyLayout();
    }
    // The font field shows family and size, e.g. "Arial 10".
    const QString text = font.family() + QLatin1Char(' ') + QString::number(font.pointSize());
    QList<QLineEdit*> fields;
    // The field on FO_Grundwerte is preferred; only without it are all windows searched.
    if (SettingsForms().FO_Grundwerte)
        fields = SettingsForms().FO_Grundwerte->findChildren<QLineEdit*>(QStringLiteral("ED_Schriftart"));
    if (fields.isEmpty())
        fields = widgetsNamed<QLineEdit>(QStringLiteral("ED_Schriftart"));
    for (QLineEdit* field : fields)
        field->setText(text);
}

// ------------------------------------------------------------------ writing

namespace {

// The keys of one block of a settings file, made inside its update (see
// SaveSettingsFile); the first failed change ends the block.
class Writer {
public:
    explicit Writer(platform::IniFile& ini) : ini_(ini) {}
    void str(const QString& section, const QString& key, const QString& value)
    {
        // After the first failed change ok_ stays false and every later call does nothing.
        if (ok_ && !ini_.WriteString(section, key, value))
            fail();
    }
    void num(const QString& section, const QString& key, int value)
    {
        if (ok_ && !ini_.WriteInteger(section, key, value))
            fail();
    }
    void flag(const QString& section, const QString& key, bool value)
    {
        if (ok_ && !ini_.WriteBool(section, key, value))
            fail();
    }
    // The lines as keys "1", "2", ...; keys after the last line go.
    void lines(const QString& section, const QStringList& values)
    {
        // Lines go to keys "1" onwards.
        for (int k = 1; k <= values.size(); ++k)
            str(section, QString::number(k), values.at(k - 1));
        // Keys after the last line are deleted while they follow on without a gap: 3 lines over 5
        // old keys delete keys 4 and 5.
        for (int k = int(values.size()) + 1; ok_ && ini_.ValueExists(section, QString::number(k)); ++k)
            if (!ini_.DeleteKey(section, QString::number(k)))
                fail();
    }
    void form(const QObject* form, const QString& section)
    {
        if (!ok_ || !form)
            return;
        SaveControlState(form, ini_, section);
        // A form's or grid's failure is seen only through the file's last error.
        if (!ini_.LastError().isEmpty())
            fail();
    }
    void layout(const OrderGrid& grid, int displayCol)
    {
        if (!ok_)
            return;
        SaveGridLayout(grid.layoutName(), ini_, grid, displayCol);
        if (!ini_.LastError().isEmpty())
            fail();
    }
    platform::IniFile& ini() { return ini_; }

private:
    void fail() { ok_ = false; }
    platform::IniFile& ini_;
    bool ok_ = true;
};

void saveLayout(Writer& w, const OrderGrid& grid)
{
    // One layout call per display column, from 0 to ColCount - 1.
    for (int p = 0; p < grid.ColCount(); ++p)
        w.layout(grid, p);
}

void writeMain(Writer& w)
{
    MainSettingsValues& s = MainSettings();
    saveLayout(w, Order().SG_Quorix);
    saveLayout(w, Order().SG_Zusatz);
    // The font the order grids show, whether it came from here, from the
    // font dialog or is the views' own.
    const QFont font = OrderGridFont();
    w.str(QStringLiteral("Schriftart"), QStringLiteral("Name"), font.family());
    // A font sized in pixels has no point size; the grid's size is written instead.
    w.num(QStringLiteral("Schriftart"), QStringLiteral("Größe"),
          font.pointSize() > 0 ? font.pointSize() : Order().SG_Quorix.FontSize());
    w.form(SettingsForms().FO_Grundwerte, G);
    w.form(SettingsForms().FO_Drucken, QStringLiteral("Drucker"));
    w.str(G, QStringLiteral("Importdatei"), import_dialog().FileName);
    w.num(G, QStringLiteral("Importindex"), import_dialog().FilterIndex);
    w.str(G, QStringLiteral("Exportdatei"), export_dialog().FileName);
    w.num(G, QStringLiteral("Exportindex"), export_dialog().FilterIndex);
    w.str(G, QStringLiteral("MaschinenExportdatei"), MaschinenExportDialog().FileName);
    w.num(G, QStringLiteral("MaschinenExportindex"), MaschinenExportDialog().FilterIndex);
    w.num(G, QStringLiteral("Darstellung"), s.Darstellung);
    // "Deutsch" goes to key 0, which readMain does not read and adds back first; the other
    // languages go to keys 1 onward, where readMain reads them.
    for (int k = 0; k < s.Languages.size(); ++k)
        w.str(QStringLiteral("Sprachen"), QString::number(k), s.Languages.at(k));
    const QString a = QStringLiteral("Auswahl");
    w.num(a, QStringLiteral("Breite_Min"), s.Breite_Min);
    w.num(a, QStringLiteral("Breite_Max"), s.Breite_Max);
    w.num(a, QStringLiteral("Höhe_Min"), s.Hoehe_Min);
    w.num(a, QStringLiteral("Höhe_Max"), s.Hoehe_Max);
    w.flag(a, QStringLiteral("aktiv"), s.AuswahlAktiv);
    w.num(a, QStringLiteral("Oben_Max"), s.Oben_Max);
    w.num(a, QStringLiteral("Links_Max"), s.Links_Max);
    w.num(a, QStringLiteral("Oben_Min"), s.Oben_Min);
    w.num(a, QStringLiteral("Links_Min"), s.Links_Min);
    w.str(a, QStringLiteral("Titel"), s.AuswahlTitel);
    // Thirty keys 21 to 50, empty for labels not held.
    for (int k = 0; k < 30; ++k)
        w.str(QStringLiteral("Baugruppe"), QString::number(21 + k), s.AssemblyLabels.value(k));
    w.num(G, QStringLiteral("MitnehmenTage"), s.MitnehmenTage);
    w.str(G, QStringLiteral("MitnehmenVerzeichnis"), s.MitnehmenVerzeichnis);
    // INFO is the unit number followed by each info field, every part ending in ";".
    QString info = QString::number(s.ExcelEinheit) + QLatin1Char(';');
    for (const QString& v : s.ExcelInfo)
        info += v + QLatin1Char(';');
    QString def;
    for (const QString& v : s.ExcelDefault)
        def += v + QLatin1Char(';');
    w.str(QStringLiteral("ExcelImport"), QStringLiteral("INFO"), info);
    w.str(QStringLiteral("ExcelImport"), QStringLiteral("DEFAULT"), def);
    // The set-up dialog last: its values win on keys both forms have.
    w.form(SettingsForms().OptForm, G);
}

void writeUser(Writer& w)
{
    MainSettingsValues& s = MainSettings();
    // The order the next start opens: only one that is on disk (not the name
    // of an order never saved, such as an import whose saving was declined).
    const QString current = Order().CurrentOrderFile;
    w.str(V, QStringLiteral("Aktuelle Datei"),
          !current.isEmpty() && QFileInfo(OrderFileDiskPath(current)).isFile() ? current : QString());
    // The hook copies the main window's geometry into MainWindow; it must run before [Fenster] is
    // written.
    if (SettingsHooks().TakeFromMainWindow)
        SettingsHooks().TakeFromMainWindow();
    const QString f = QStringLiteral("Fenster");
    w.num(f, QStringLiteral("Höhe"), s.MainWindow.height());
    w.num(f, QStringLiteral("Breite"), s.MainWindow.width());
    w.num(f, QStringLiteral("Oben"), s.MainWindow.top());
    w.num(f, QStringLiteral("Links"), s.MainWindow.left());
    // Every data row of SG_Quorix has the grid's row height.
    s.Zeilenhoehe = Order().SG_Quorix.DefaultRowHeight();
    w.num(f, QStringLiteral("Zeilenhöhe"), s.Zeilenhoehe);
    w.num(f, QStringLiteral("Zusatzhöhe"), s.Zusatzhoehe);
    w.num(f, QStringLiteral("BGRhöhe"), s.BGRhoehe);
    w.num(f, QStringLiteral("BildAnordnung"), s.BildAnordnung);
    const QString printer = platform::CurrentPrinter();
    // Without a current printer the key is left as the file has it.
    if (!printer.isEmpty())
        w.str(G, QStringLiteral("Drucker"), printer);
    w.form(SettingsForms().Formularauswahl, QStringLiteral("Formulare"));
    w.lines(QStringLiteral("Nutzer"), UserHeaderLines());
    // The accuracy control's position, taken through the hook when set, is what gets written.
    if (SettingsHooks().AccuracyPosition)
        s.Genauigkeit = SettingsHooks().AccuracyPosition();
    w.num(G, QStringLiteral("Genauigkeit"), s.Genauigkeit);
    // The set-up form last: its values win over the keys written before it in [Grundwerte].
    w.form(SettingsForms().OptForm, G);
}

// Says that the settings `changes` are not written into the file `path`
// for `reason`, once for each setting in a run.
void tellNotKept(const QString& path, const QString& reason, const QList<platform::IniFile::Change>& changes)
{
    // Only changes not yet named in this run trigger a notice, but the notice then lists all of
    // the changes.
    QSet<QString>& named = settingsNamedNotKept()[fileId(path)];
    bool news = false;
    for (const platform::IniFile::Change& c : changes)
        news = !named.contains(changeId(c)) || news;
    if (!news)
        return;
    for (const platform::IniFile::Change& c : changes)
        named.insert(changeId(c));
    // By section, in the file's order: "[Grundwerte] A, B; [Farben] C".
    QStringList sections;
    QHash<QString, QStringList> keys;
    for (const platform::IniFile::Change& c : changes) {
        const QString section = c.section.trimmed();
        if (!keys.contains(section))
            sections << section;
        keys[section] << c.key.trimmed();
    }
    QStringList groups;
    for (const QString& section : std::as_const(sections))
        groups << QStringLiteral("[%1] %2").arg(section, keys.value(section).join(QStringLiteral(", ")));
    const QString which = groups.join(QStringLiteral("; "));
    // One change gets the singular text, several the plural; the reason follows the text.
    const bool one = changes.size() == 1;
    const QString text =
        (one ? QStringLiteral("Die Einstellung %1 wird nicht in der Datei %2 gespeichert; sie gilt nur, bis das Programm "
                              "endet. ")
             : QStringLiteral("Die Einstellungen %1 werden nicht in der Datei %2 gespeichert; sie gelten nur, bis das "
                              "Programm endet. "))
            .arg(which, QDir::toNativeSeparators(path)) +
        reason;
    platform::showNotice(text, platform::Icon::Information);
}

// The one road of SaveSettingsFile; with `write` false only what a save
// would meet is said (nothing is written).
SettingsSave settingsBlock(const QString& path, const std::function<void(platform::IniFile&)>& fill,
                           const std::function<bool(const platform::IniFile::Change&)>& keptElsewhere, bool write)
{
    SettingsSave out;
    // Judged before anything is made, and again on the file locked for the
    // write (another program may change it meanwhile).
    QString hindrance = platform::IniFile::KeepHindrance(path);
    // A file that can be kept needs no dry run: nothing is said, and nothing is made.
    if (hindrance.isEmpty() && !write)
        return out;
    platform::IniFile ini(path);
    ini.BeginUpdate();
    fill(ini);
    QList<platform::IniFile::Change> changes = ini.PendingChanges();
    // Nothing to change counts as Unchanged, whether writing or not.
    if (changes.isEmpty()) {
        ini.CancelUpdate();
        out.outcome = SettingsSave::Unchanged;
        return out;
    }
    if (hindrance.isEmpty() && write) {
        // A failed write with a refusal is treated like a file that cannot be kept; without one it
        // is a plain failure with its error.
        if (ini.EndUpdate()) {
            out.outcome = SettingsSave::Written;
            return out;
        }
        hindrance = ini.LastRefusal();
        if (hindrance.isEmpty()) {
            out.outcome = SettingsSave::Failed;
            out.error = ini.LastError();
            return out;
        }
    } else {
        // A file that cannot be kept gets its changes dropped unwritten.
        ini.CancelUpdate();
    }
    if (hindrance.isEmpty()) {
        out.outcome = SettingsSave::Unchanged;
        return out;
    }
    // The changes count for this session only, and the hindrance is the reason given.
    out.outcome = SettingsSave::ForSession;
    out.error = hindrance;
    // Changes another file keeps are not named as lost.
    if (keptElsewhere)
        changes.erase(std::remove_if(changes.begin(), changes.end(), keptElsewhere), changes.end());
    const QHash<QString, QString> filled = settingsFilledIn().value(fileId(path));
    // Values the program fills in by itself at every start, with the value noted at reading, are
    // not named either.
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [&filled](const platform::IniFile::Change& c) {
                                     const auto at = filled.constFind(changeId(c));
                                     return at != filled.cend() && *at == changeValue(c);
                                 }),
                  changes.end());
    if (!changes.isEmpty())
        tellNotKept(path, hindrance, changes);
    return out;
}

// A change of the main file's [Grundwerte] that is a value of the set-up
// dialog, which the per-user file keeps as well and gives back at the next
// start.
bool setUpValueOfUserFile(const platform::IniFile::Change& c)
{
    const QObject* setUp = SettingsForms().OptForm;
    // Only a value set, not a removal, of the main file's [Grundwerte] counts, and only when a
    // per-user file gives the set-up values back.
    if (Program().UserIniPath.isEmpty() || !userFileGivesSetUp() || !setUp || c.removed ||
        !TextEquals(c.section.trimmed(), G))
        return false;
    // A control's key, or a grid's row ("<grid> <row>").
    const QString key = c.key.trimmed();
    const qsizetype blank = key.lastIndexOf(QLatin1Char(' '));
    bool row = false;
    // A key "SG_Opt 3" ends in a row number after its last blank, so the grid "SG_Opt" is searched
    // instead; a blank at the very start does not count.
    if (blank > 0)
        key.mid(blank + 1).toInt(&row);
    return setUp->findChild<QObject*>(key) || (row && setUp->findChild<QObject*>(key.left(blank)));
}

// Such a value the per-user file holds now (it was written first).
bool keptInUserFile(const platform::IniFile::Change& c)
{
    if (!setUpValueOfUserFile(c))
        return false;
    // The per-user file is read from disk as it is now, so this holds only after it was written.
    const platform::IniFile user(DiskPath(Program().UserIniPath));
    return user.ValueExists(G, c.key) && user.ReadString(G, c.key, QString()) == c.value;
}

// Such a value the per-user file will take when the settings are written
// (the user may write it): before the close it is not lost either.
bool goesToUserFile(const platform::IniFile::Change& c)
{
    // Before the close, a set-up value counts as going to the per-user file if it is there already
    // or that file can be kept.
    return setUpValueOfUserFile(c) &&
           (keptInUserFile(c) || platform::IniFile::KeepHindrance(DiskPath(Program().UserIniPath)).isEmpty());
}

void fillMain(platform::IniFile& ini)
{
    // The same writeMain does the dry run at reading, the warning before the close and the save.
    Writer w(ini);
    writeMain(w);
}

} // namespace

SettingsSave SaveSettingsFile(const QString& path, const std::function<void(platform::IniFile&)>& fill,
                              const std::function<bool(const platform::IniFile::Change&)>& keptElsewhere)
{
    // The save writes; only a file that cannot be kept gives a notice naming its lost changes.
    return settingsBlock(path, fill, keptElsewhere, true);
}

void TellSettingsNotKept()
{
    // Without a main file there is nothing to warn about.
    if (Program().MainIniPath.isEmpty())
        return;
    // A dry run on the main file: nothing is written, and only changes that will not reach the
    // per-user file are named.
    settingsBlock(DiskPath(Program().MainIniPath), fillMain, goesToUserFile, false);
}

void WriteSettings()
{
    ProgramState& p = Program();
    // The per-user file first: what it keeps of the main file's settings
    // (the set-up dialog's) is not named as lost with the main file.
    if (!p.UserIniPath.isEmpty()) {
        const SettingsSave user = SaveSettingsFile(DiskPath(p.UserIniPath), [](platform::IniFile& ini) {
            Writer w(ini);
            writeUser(w);
        });
        // Only a plain failure gets a message here; a file that cannot be kept was already told
        // about inside settingsBlock.
        if (user.outcome == SettingsSave::Failed)
            platform::showMessage(QStringLiteral("Fehler beim Schreiben der UserINI (") + p.UserIniPath +
                                  QStringLiteral(")\r\n") + user.error);
    }
    // The main file leaves out set-up values the per-user file now holds, as just written.
    const SettingsSave main = SaveSettingsFile(DiskPath(p.MainIniPath), fillMain, keptInUserFile);
    if (main.outcome == SettingsSave::Failed)
        platform::showMessage(QStringLiteral("Fehler beim Schreiben der Quorix.INI (") + p.MainIniPath +
                              QStringLiteral(")\r\n") + main.error);
}
