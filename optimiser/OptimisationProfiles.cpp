/*
 * Loads named optimiser profiles from settings files, remembers the last one read in a
 * function-local store, and copies its values into the settings in force. It also builds the
 * proposed pallet order text from the order grid. ReadOptimisationProfile parses one file and
 * falls back to defaults for missing keys. LoadOptimisationProfile reads a file only when nothing
 * is loaded or the name changes, and it applies the remembered values on every call.
 * ForgetOptimisationProfile empties the store, so the next load reads the file again.
 */
#include "optimiser/OptimisationProfiles.h"

#include "workspace/OrderModel.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The last profile read and the name it was read under. loaded tells a store still holding
// defaults from one filled by a read.
struct Remembered {
    bool loaded = false;
    QString name;
    OptimisationProfile profile;
};
Remembered& remembered()
{
    static Remembered r;
    return r;
}

// Empty text gives def. After trimming and upper-casing, only "0", "FALSE" or text starting with N
// gives false. For example, "nein" becomes "NEIN" and is false, while "J", "1" or "yes" are true.
bool yesNo(const QString& text, bool def)
{
    const QString v = UpperText(text.trimmed());
    if (v.isEmpty())
        return def;
    return !(v == QLatin1String("0") || v.startsWith(QLatin1Char('N')) || v == QLatin1String("FALSE"));
}

// Writes every field under "Optimierung/<key>", overwriting whatever an earlier run left there.
// The bool is written as "1" or "0" and the numbers as decimal text.
void apply(const OptimisationProfile& p)
{
    auto put = [](const char* key, const QString& value) {
        settings::set(QStringLiteral("Optimierung/") + QString::fromUtf8(key), value);
    };
    put("NeueOptimierung", p.neueOptimierung);
    put("MinCluster", p.minCluster);
    put("Cluster", p.cluster ? QStringLiteral("1") : QStringLiteral("0"));
    put("MaxClusterPrz", QString::number(p.maxClusterPrz));
    put("Überlieferung_Prz", QString::number(p.ueberlieferungPrz));
    put("Überlieferung_Stk", QString::number(p.ueberlieferungStk));
    put("MinFlächePrz", QString::number(p.minFlaechePrz));
    put("Nicht_Opt_Prz", QString::number(p.nichtOptPrz));
    put("Max_Tiefe", p.maxTiefe);
    put("Schnittfolge", p.schnittfolge);
}

} // namespace

OptimisationProfile ReadOptimisationProfile(const QString& fileName)
{
    OptimisationProfile p;
    if (!QFileInfo::exists(fileName)) {
        // The settings-file class finds the name without regard to case.
        platform::IniFile probe(fileName);
        // When neither spelling exists, the defaults come back untouched and name stays empty.
        if (!QFileInfo::exists(probe.FileName()))
            return p;
    }
    platform::IniFile ini(fileName);
    const QString sec = QStringLiteral("Optimierung");
    auto str = [&](const char* key, const QString& def) {
        return ini.ReadString(sec, QString::fromUtf8(key), def);
    };
    // ParseInt gets def as its fallback, so a missing or empty key yields the default.
    auto num = [&](const char* key, int def) { return int(ParseInt(str(key, QString()), def)); };
    // List values such as "3,4" stay text, and only blank text takes the default.
    auto list = [&](const char* key, const QString& def) {
        const QString v = str(key, QString()).trimmed();
        return v.isEmpty() ? def : v;
    };
    p.neueOptimierung = str("NeueOptimierung", QStringLiteral("N"));
    p.minCluster = list("MinCluster", QStringLiteral("3"));
    // A missing Cluster key reads as empty and therefore as true.
    p.cluster = yesNo(str("Cluster", QString()), true);
    p.maxClusterPrz = num("MaxClusterPrz", 100);
    p.ueberlieferungPrz = num("Überlieferung_Prz", 0);
    p.ueberlieferungStk = num("Überlieferung_Stk", 0);
    p.minFlaechePrz = num("MinFlächePrz", 10);
    p.nichtOptPrz = num("Nicht_Opt_Prz", 0);
    p.maxTiefe = list("Max_Tiefe", QStringLiteral("10"));
    p.schnittfolge = str("Schnittfolge", QString());
    return p;
}

void LoadOptimisationProfile(const QString& nameIn)
{
    QString name = nameIn.trimmed();
    if (name.isEmpty() || name == QLatin1String("QUORIX-Skala"))
        name = QStringLiteral("QUORIX");
    Remembered& r = remembered();
    // The file is read only on the first load or on a change of name. Loading the same name again
    // reuses the remembered values, even if the file has changed since.
    if (!r.loaded || r.name != name) {
        QString home = Program().HomeDirectory;
        // A separator is added only when home is non-empty and lacks one. An empty home leaves a
        // bare file name.
        if (!home.isEmpty() && !home.endsWith(QLatin1Char('/')) && !home.endsWith(QLatin1Char('\\')))
            home += QLatin1Char('/');
        r.profile = ReadOptimisationProfile(home + name + QStringLiteral(".INI"));
        // The file reading leaves name empty, so it is set from the resolved name.
        r.profile.name = name;
        r.name = name;
        r.loaded = true;
    }
    apply(r.profile);
}

const OptimisationProfile& CurrentOptimisationProfile() { return remembered().profile; }

void ForgetOptimisationProfile() { remembered() = Remembered(); }

QString PalletOrderText(const OrderGrid& grid, int n)
{
    struct Group {
        QString key;
        double perimeter = 0, area = 0;
        int64_t pieces = 0;
    };
    QList<Group> groups;
    // Rows without a remark, or with a non-positive length, width or quantity, join no group.
    // Groups keep the order in which their remark first appears.
    for (int row = 1; row <= grid.DataRowCount(); ++row) {
        const QString key = grid.Cell(ColBemerkung, row);
        const double L = ParseFloat(grid.Cell(ColLaenge, row), 0);
        const double W = ParseFloat(grid.Cell(ColBreite, row), 0);
        const int q = int(ParseInt(grid.Cell(ColMenge, row), 0));
        if (key.isEmpty() || L <= 0 || W <= 0 || q <= 0)
            continue;
        int g = 0;
        while (g < groups.size() && groups[g].key != key)
            ++g;
        if (g == groups.size())
            groups.append(Group{key});
        // Sums over all pieces of the group, with the perimeter divided by 1000 and the area by
        // 1000000.
        groups[g].perimeter += (L + W) * 2.0 * q / 1000.0;
        groups[g].area += L * W * q / 1000000.0;
        groups[g].pieces += q;
    }
    QStringList lines;
    for (const Group& g : groups) {
        // Example: one row with L=1000, W=500, q=2 gives perimeter 1500*2*2/1000=6, area
        // 1000*500*2/1000000=1 and pieces 2. The ratio is 6/1/2=3.
        const double ratio = g.perimeter / g.area / double(g.pieces);
        lines.append(FloatToStrGeneral(ratio) + QLatin1Char('=') + MaterialShortCode(g.key));
    }
    // Each line begins with its ratio, so the numeric sort orders the groups by it. Only the part
    // after '=' is emitted.
    SortListByNumber(lines, true);
    QString out;
    for (int j = 0; j < lines.size(); ++j) {
        // A comma goes before codes j = n, 2n, … only when n is 2 or more.
        if (n - 1 > 0 && j > 0 && j % n == 0)
            out += QLatin1Char(',');
        const QString code = lines[j].mid(lines[j].indexOf(QLatin1Char('=')) + 1);
        // A hyphen follows only a letter A–Z. Codes "AB","CD","EF","GH" with n=2 give
        // "AB-CD,EF-GH", because after a comma no hyphen is added. A code ending in a digit is
        // joined without one: "A1" then "B" gives "A1B".
        if (!out.isEmpty() && out.back() >= QLatin1Char('A') && out.back() <= QLatin1Char('Z'))
            out += QLatin1Char('-');
        out += code;
    }
    return out;
}

void ComputePalletOrder(int groupsPerPallet)
{
    // The text is shown in the set-up dialog only if that dialog exists, but it is always stored
    // in the settings.
    const QString text = PalletOrderText(Order().SG_Quorix, groupsPerPallet);
    if (TOptForm* f = OptForm())
        f->setPalletOrder(text);
    settings::set(QStringLiteral("Palettenreihenfolge"), text);
}
