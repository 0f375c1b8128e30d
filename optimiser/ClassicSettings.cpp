/*
 * Builds the RunSettings snapshot from three sources: named controls, keys read as
 * "Optimierung/<key>", and the program state. The [Optimierung] values fall back to the main
 * settings file as read at start-up. A few fields are derived after the rest: GFK mode switches
 * clustering off, the minimum strip length depends on the edition code, and the precision position
 * starts from the bar precision.
 */
#include "optimiser/ClassicSettings.h"

#include "workspace/SettingsFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/LibText.h"
#include "optimiser/ClassicNumbers.h"

#include <QDir>

namespace classic {

namespace {

// A key of [Optimierung] as the run publishes it (optimisation profiles may
// have put their own value there).
QString opt(const char* name, const QString& def = {})
{
    return settings::text(QStringLiteral("Optimierung/") + QString::fromUtf8(name), def);
}
// A missing or non-numeric key gives `def`, because parseInt returns its default for text that is
// not a number.
int optInt(const char* name, int def) { return int(text::parseInt(opt(name), def)); }
bool optYes(const char* name, bool def)
{
    // Upper-cased and trimmed, so "ja" becomes "JA" and counts as yes. "0" or "nein" counts as no,
    // and an empty value keeps `def`.
    const QString v = UpperText(opt(name).trimmed());
    if (v.isEmpty())
        return def;
    return v.startsWith(QLatin1Char('J')) || v.startsWith(QLatin1Char('1')) || v.startsWith(QLatin1Char('Y')) ||
           v == QLatin1String("TRUE");
}
int ctlInt(const char* name) { return int(text::textToInt(settings::text(QString::fromUtf8(name)))); }
bool ctlChecked(const char* name, bool def = false) { return settings::checked(QString::fromUtf8(name), def); }

// The series-part table's rows by its own columns (cell 0 length).
QList<QStringList> seriesRows()
{
    QList<QStringList> rows;
    // Each row is a copy, so removeFirst leaves the stored grid untouched. Dropping the first grid
    // cell shifts every column down by one.
    for (QStringList r : settings::rows(QStringLiteral("SerienteileGrid"))) {
        r.removeFirst();
        rows.append(r);
    }
    return rows;
}

} // namespace

const QStringList* RunSettings::materialRow(const QString& material) const
{
    // The first row whose column 1 matches, ignoring case, wins. The pointer points into cutSize,
    // so it is valid only while this RunSettings lives unchanged.
    const QString m = UpperText(material);
    for (const QStringList& r : cutSize.oversizeGrid)
        if (UpperText(r.value(1)) == m)
            return &r;
    return nullptr;
}

RunSettings ReadRunSettings()
{
    RunSettings s;
    s.stackHeight = ctlInt("TE_Schnitthoehe");
    s.overQuantityPercent = ctlInt("TE_Uebermenge");
    s.withCoatings = ctlChecked("CB_furnier_optimieren");
    // The setting is multiplied by 1000000 and rounded half away from zero: 0.25 gives 250000.
    s.remnantMinArea = text::roundHalfAway(text::parseFloat(settings::text(QStringLiteral("Restflaeche")), 0) * 1000000.0);
    // The control value is multiplied by 10 to get tenths: 50 gives 500.
    s.remnantMinLength = ctlInt("Restlaenge") * 10;
    s.barRemnantMinLength = ctlInt("Reststangen") * 10;
    s.remnantMinWidth = ctlInt("Restbreite") * 10;
    // Only the low 16 bits are kept. A result of zero, from 0 or from 65536, becomes 1.
    s.remnantUtilisation = ctlInt("Ausnutzung") & 0xFFFF;
    if (s.remnantUtilisation == 0)
        s.remnantUtilisation = 1;
    s.barRemnantUtilisation = ctlInt("Ausnutzung_Stange") & 0xFFFF;
    if (s.barRemnantUtilisation == 0)
        s.barRemnantUtilisation = 1;
    // An empty or non-numeric text gives -1.
    s.reducedTrimMm = int(text::parseInt(settings::text(QStringLiteral("VerringerterAnschnitt")), -1));
    s.remnantsWithTrim = ctlChecked("ResteMitAnschnitt");
    s.preferHorizontalCut = ctlChecked("SchnittrichtungWaagerecht");
    // When the combo box is unset it is treated as index 1, which is not the homogeneous mode.
    s.homogeneousModeChosen = settings::index(QStringLiteral("OptimierungsModus"), 1) == 0;
    s.useRemnants = ctlChecked("Restplatten_optimieren");
    s.reorder = ctlChecked("CB_Nachbestellen");
    s.manageStock = ctlChecked("Plattenbestand", true);
    s.kerfBoardsMm = settings::text(QStringLiteral("SchnittstaerkePlatten"));
    s.kerfBarsMm = settings::text(QStringLiteral("SchnittstaerkeStangen"));
    s.trimLeft = ctlChecked("Anschnitt_links", true);
    s.trimRight = ctlChecked("Anschnitt_Rechts", true);
    s.trimBottom = ctlChecked("Anschnitt_Unten", true);
    s.trimTop = ctlChecked("Anschnitt_oben", true);
    s.barTrimLeft = ctlChecked("AnschnittStangenLinks");
    s.barTrimRight = ctlChecked("AnschnittStangenRechts");
    s.safetyZoneMm = ctlInt("MaschinenSicherheitsbereich");
    s.safetyLeft = ctlChecked("Sicherheitsbereich_Links");
    s.safetyTop = ctlChecked("Sicherheitsbereich_oben");
    s.safetyRight = ctlChecked("Sicherheitsbereich_Rechts");
    s.safetyBottom = ctlChecked("Sicherheitsbereich_unten");
    s.seriesParts = ctlChecked("CB_Serienteile");
    s.seriesTable = seriesRows();
    s.veneerForBoards = ctlChecked("FUG_Platten");
    s.veneerForCoatings = ctlChecked("FUG_Oberflaechen");
    // Without a stored index, the main settings' Genauigkeit is used.
    s.trackBarPrecision = settings::index(QStringLiteral("SB_Genauigkeit"), MainSettings().Genauigkeit);
    s.cutSize = cutsize::Options::fromSettings();

    // The main settings file's keys as read at start-up; a value of the same
    // name under "Optimierung/<key>" takes precedence.
    const MainSettingsValues& m = MainSettings();
    // For a list such as "4,6,8" only the first entry counts, giving 4. A non-numeric first entry
    // gives `def`.
    auto firstOfList = [](const QString& list, int def) {
        return int(text::parseInt(list.section(QLatin1Char(','), 0, 0), def));
    };
    s.cluster = optYes("Cluster", m.Cluster);
    s.minCluster = optInt("MinCluster", firstOfList(m.MinCluster, 3));
    s.maxCluster = optInt("MaxCluster", firstOfList(m.MaxCluster, 99));
    s.minClusterPercent = optInt("MinClusterPrz", m.MinClusterPrz);
    s.maxClusterPercent = optInt("MaxClusterPrz", m.MaxClusterPrz);
    s.maxDepth = optInt("Max_Tiefe", firstOfList(m.Max_Tiefe, 10));
    s.notOptimisedPercent = optInt("Nicht_Opt_Prz", m.Nicht_Opt_Prz);
    s.cutSequence = opt("Schnittfolge", m.Schnittfolge);
    s.timeoutSeconds = optInt("Timeout", m.Timeout);
    s.timeoutBarsSeconds = optInt("TimeoutStangen", m.TimeoutStangen);
    s.withRemnantAreaPercent = optInt("MitRestfläche", m.MitRestflaeche);
    // There are eleven steps, 0 to 10. The accuracy is masked to 0..255, so 300 becomes 44.
    for (int i = 0; i <= 10; ++i) {
        s.precision[i].accuracy =
            int(text::parseInt(settings::text(QStringLiteral("Optimierung/Genauigkeit_Prz") + QString::number(i)), m.GenauigkeitPrz[i])) & 0xFF;
        s.precision[i].countdown =
            int(text::parseInt(settings::text(QStringLiteral("Optimierung/Genauigkeit_Anz") + QString::number(i)), m.GenauigkeitAnz[i]));
    }
    s.precisionList = opt("Genauigkeitsliste", m.Genauigkeitsliste);
    s.precisionFromBoardColumn = optInt("GenauigkeitAusPlattenSpalte", m.GenauigkeitAusPlattenSpalte);
    // The main settings value is multiplied by 100 to give per cent: 0.25 gives 25.
    s.largeBoardPercent = text::parseFloat(opt("GroßePlattenProzent"), m.GrossePlattenProzent * 100.0);
    s.boardsSingly = optYes("PlattenEinzelnOptimieren", m.PlattenEinzelnOptimieren);
    s.rollOptimisation = optYes("Rollenoptimierung", m.Rollenoptimierung);
    s.rollRasterMm = optInt("RollenoptimierungRastermass", m.RollenoptimierungRastermass);
    // Unlike optYes, only the exact text "J" counts after trimming and upper-casing; "JA" gives
    // false.
    s.webMode = UpperText(opt("GewebeBahn", m.GewebeBahn ? QStringLiteral("J") : QStringLiteral("N")).trimmed()) == QLatin1String("J");
    // These are integer divisions that drop the remainder: 125 gives 12, and 1550 gives 15.
    s.minLengthMm = m.MinLaenge / 10;
    s.minAreaMm2 = m.Minflaeche / 100;

    const ProgramState& p = Program();
    s.editionCode = UpperText(p.IniVersion.left(2));
    s.flawMode = p.FlawMode;
    s.truckMode = p.TruckMode;
    s.waveMode = p.WaveMode;
    s.batchRunning = p.BatchRunning;
    s.testMode = p.TestMode;
    // An empty home directory falls back to the process's current directory.
    s.testTracePath = QDir(p.HomeDirectory.isEmpty() ? QDir::currentPath() : p.HomeDirectory)
                          .filePath(QStringLiteral("TEST/QUORIX_DEBUG.TXT"));
    // Both the control and the key must be yes. This line must come after the Cluster key is read,
    // because GFK mode overrides clustering.
    s.gfkMode = ctlChecked("GFK") && optYes("Gitterrostraster", m.Gitterrostraster);
    if (s.gfkMode)
        s.cluster = false;
    // Only edition "BA" reads a minimum strip length, with 80 when the text is not a number. Every
    // other edition gets 0.
    s.minimumStripLength =
        s.editionCode == QLatin1String("BA") ? int(text::parseInt(settings::text(QStringLiteral("BAMindestlaenge")), 80)) : 0;
    // The precision position starts equal to trackBarPrecision, so it has to be assigned after
    // that field.
    s.precisionPosition = s.trackBarPrecision;
    // Each placeholder value is upper-cased and trimmed; an unset key gives an empty material.
    auto placeholder = [](const char* name) { return UpperText(opt(name).trimmed()); };
    s.carcassMaterial = placeholder("MaterialKorpus");
    s.shelfMaterial = placeholder("MaterialFach");
    s.frontMaterial = placeholder("MaterialFront");
    s.plinthMaterial = placeholder("MaterialSockel");
    return s;
}

} // namespace classic
