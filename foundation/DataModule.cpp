/*
 * Holds the master tables of articles, boards, bars, edges, services, customers and remnants, in
 * text files or in an SQL database. Static maps turn each text-table column into a field position
 * of its database table, and a static schema list both names those fields and creates the tables a
 * database lacks. TDatenBank objects bind to SqlTable components of one data module, which pairs a
 * main cursor and a lookup cursor per schema on a single named Qt connection. The free functions
 * open that connection for SQLite, PostgreSQL or ODBC, reopen it when it drops, turn driver errors
 * into German texts, run SQL scripts and append to the database log. ImportDat moves a text file
 * into the database line by line, through MapColumn and the field kinds of the schema.
 */
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"

#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/CommandLine.h"
#include "foundation/LibFiles.h"
#include "foundation/MasterDataText.h"
#include "foundation/MasterTableFile.h"
#include "platform/ConnectionFiles.h"
#include "platform/DatabaseFolder.h"
#include "platform/FileHandle.h"
#include "platform/NameGate.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <pwd.h>
#include <unistd.h>

// --- column map ------------------------------------------------------------------

namespace {

// One pair for makeMap: a column of the text table and the 1-based field position it feeds.
struct MapEntry {
    int from;
    int to;
};

// Ranges: column -> field; a target of 0 means the column has no field.
using MapTable = std::map<int, int>;

// Later entries overwrite earlier ones with the same column, so only a repeated column makes the
// order of the list matter.
MapTable makeMap(std::initializer_list<MapEntry> entries)
{
    MapTable m;
    for (const MapEntry& e : entries)
        m[e.from] = e.to;
    return m;
}

// Gives columns from..to consecutive targets, advancing by step: addRange(t, 36, 42, 94) sets
// 36->94, 37->95, ... 42->100. Any entry already present for those columns is overwritten.
void addRange(MapTable& m, int from, int to, int target, int step = 1)
{
    for (int c = from; c <= to; ++c, target += step)
        m[c] = target;
}

// Built once, on the first call. A column outside 1..8 is not in the map, so MapColumn hands it
// back unchanged for this table.
const MapTable& artikelMap()
{
    static const MapTable m = makeMap({{1, 1}, {2, 2}, {3, 8}, {4, 6}, {5, 4}, {6, 5}, {7, 3}, {8, 7}});
    return m;
}

// Several columns share a field: 44 and 63 both go to 39, and 68..71 and 95..98 both go to 47..50.
// ImportDat's `written` map keeps the earlier value when the later column is empty. Column 49 maps
// to 0, so it has no field.
const MapTable& plattenMap()
{
    static const MapTable m = [] {
        MapTable t = makeMap({{1, 1}, {2, 61}, {3, 71}, {4, 4}, {5, 32}, {6, 22}, {7, 31}, {8, 62}, {9, 72},
                              {10, 63}, {11, 73}, {12, 40}, {13, 13}, {14, 101}, {15, 91}, {16, 92}, {17, 93},
                              {18, 5}, {19, 81}, {20, 82}, {21, 83}});
        // Read in pairs from column 22 on: 22->64, 23->74, 24->65, ... 34->70, 35->80.
        const int sizes[] = {64, 74, 65, 75, 66, 76, 67, 77, 68, 78, 69, 79, 70, 80};
        for (int i = 0; i < 14; ++i)
            t[22 + i] = sizes[i];
        addRange(t, 36, 42, 94);
        t[43] = 41; t[44] = 39; t[45] = 8; t[46] = 37; t[47] = 38; t[48] = 28; t[49] = 0;
        addRange(t, 50, 58, 102);
        t[59] = 33; t[60] = 34; t[61] = 36; t[62] = 35; t[63] = 39;
        t[64] = 43; t[65] = 44; t[66] = 45; t[67] = 46; t[68] = 47; t[69] = 48; t[70] = 49; t[71] = 50;
        addRange(t, 72, 81, 111);
        // 82->84 through 88->90.
        addRange(t, 82, 88, 84);
        addRange(t, 89, 92, 121);
        t[93] = 30;
        t[94] = 29; t[95] = 47; t[96] = 48; t[97] = 49; t[98] = 50; t[99] = 23; t[100] = 24; t[101] = 27;
        t[200] = 6; t[201] = 7;
        // 210->51 through 218->59; columns 102..199 are not in the map and keep their own number
        // in MapColumn.
        addRange(t, 210, 218, 51);
        return t;
    }();
    return m;
}

// Columns 28..37 are set to 0 and have no field, while 45..54 are left out of the map and so stay
// unchanged through MapColumn, because Stangen keeps other columns unchanged.
const MapTable& stangenMap()
{
    static const MapTable m = [] {
        MapTable t = makeMap({{1, 1}, {2, 60}, {3, 14}, {4, 21}, {5, 61}, {6, 62}, {7, 39}, {8, 12}, {9, 100},
                              {10, 90}, {11, 91}, {12, 92}, {13, 6}, {14, 80}, {15, 81}, {16, 82}, {17, 31},
                              {18, 40}, {19, 18}, {20, 7}});
        // 21->63 through 27->69.
        addRange(t, 21, 27, 63);
        for (int c = 28; c <= 37; ++c)
            t[c] = 0;
        addRange(t, 38, 44, 93);
        t[55] = 110; t[56] = 120; t[57] = 121; t[58] = 27; t[59] = 36; t[60] = 29;
        t[61] = 23; t[62] = 24; t[63] = 26;
        // 64->83 through 70->89.
        addRange(t, 64, 70, 83);
        return t;
    }();
    return m;
}

const MapTable& kantenMap()
{
    static const MapTable m = makeMap({{1, 1}, {2, 4}, {3, 10}, {4, 13}, {5, 12}, {6, 3}, {7, 7}, {8, 2},
                                       {9, 6}, {10, 11}});
    return m;
}

// MapColumn turns every column not listed here into 0 for Service, so only columns 1..6 reach a
// field.
const MapTable& serviceMap()
{
    static const MapTable m = makeMap({{1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 3}, {6, 5}});
    return m;
}

// Column 1 feeds field 2 and column 5 feeds field 1, the key field Suchwort of the Kunden schema.
const MapTable& kundenMap()
{
    static const MapTable m = makeMap({{1, 2}, {2, 5}, {3, 6}, {4, 3}, {5, 1}, {6, 7}, {7, 8}, {8, 9}, {9, 10},
                                       {10, 11}, {11, 12}, {12, 4}, {13, 14}, {14, 15}});
    return m;
}

// Like Service, Rest sends every column past 10 to 0 in MapColumn.
const MapTable& restMap()
{
    static const MapTable m = makeMap({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 9}, {7, 8}, {8, 10},
                                       {9, 11}, {10, 12}});
    return m;
}

// --- schema of the database tables -------------------------------------------------

// A field's type: text, whole number, number, a length in millimetres (a
// number the imports read with a unit), "J"/"N" flag.
enum class FT { T, I, F, L, B };

// One master table: `object` is the name TDatenBank and the data module look it up by, `table` the
// SQL table. Field i of `fields` is position i+1, and the first field becomes the primary key when
// Connect creates the table.
struct TableSchema {
    QString object;    // "Artikel", "Platten", ...
    QString table;     // database table
    QString key;       // key field
    QString sort;      // sort field of the first cursor
    // Sort field of the second (lookup) cursor the data module builds for the object.
    QString lookupSort;
    // Each field's name and type, in position order; index 0 is the key.
    std::vector<std::pair<QString, FT>> fields;
};

// Every position first gets a text field named by the stem and its number (Frei1, Frei2, ...);
// each named entry then replaces position pos-1, so a pos outside 1..count would write out of
// range.
std::vector<std::pair<QString, FT>> fieldList(int count, std::initializer_list<std::tuple<int, const char*, FT>> named,
                                              const char* fillStem = "Frei")
{
    std::vector<std::pair<QString, FT>> f(count);
    for (int i = 0; i < count; ++i)
        f[i] = {QString::fromLatin1(fillStem) + QString::number(i + 1), FT::T};
    for (const auto& [pos, name, type] : named)
        f[pos - 1] = {QString::fromUtf8(name), type};
    return f;
}

// Built once. The order of this list is the order in which the data module creates its cursors and
// Connect creates missing tables; a lookup by object name takes the last match.
const std::vector<TableSchema>& schemas()
{
    static const std::vector<TableSchema> s = [] {
        std::vector<TableSchema> v;
        v.push_back({"Artikel", "Artikel", "Artikel", "Artikel", "Artikel",
                     fieldList(12, {{1, "Artikel", FT::T}, {2, "Bezeichnung", FT::T}, {3, "Gruppe", FT::T},
                                    {4, "Bestellnr", FT::T}, {5, "Lieferant", FT::T}, {6, "Bestand", FT::F},
                                    {7, "Mengeneinheit", FT::T}, {8, "Preis", FT::F}, {9, "Preis2", FT::F},
                                    {10, "Arbeitszeit", FT::F}, {11, "Staffelpreise1", FT::T},
                                    {12, "Staffelpreise2", FT::T}})});
        {
            // 124 fields: the named ones sit at positions 1..50, and the loops below fill fixed
            // blocks after them (51..59, 61..124), overwriting the Frei names there; position 60
            // stays Frei60.
            auto f = fieldList(124, {{1, "Platten", FT::T}, {4, "Staerke", FT::L}, {5, "Gruppe", FT::T},
                                     {6, "Info1", FT::T}, {7, "Info2", FT::T}, {8, "Lieferant", FT::T},
                                     {13, "Gewicht", FT::F}, {22, "Schnittstaerke", FT::L}, {23, "Info3", FT::T},
                                     {24, "Info4", FT::T}, {27, "Info5", FT::T}, {28, "OptStufe", FT::I},
                                     {29, "Info6", FT::T}, {30, "Optimierungsart", FT::T}, {31, "Struktur", FT::B},
                                     {32, "Anschnitt", FT::L}, {33, "AnschnittLinks", FT::L},
                                     {34, "AnschnittRechts", FT::L}, {35, "AnschnittHinten", FT::L},
                                     {36, "AnschnittVorne", FT::L}, {37, "UebermassL", FT::L},
                                     {38, "UebermassB", FT::L}, {39, "Preisgruppe", FT::T}, {40, "Preis", FT::F},
                                     {41, "Preis2", FT::F}, {43, "Preis3", FT::F},
                                     {44, "MindestmengePreis3", FT::F}, {45, "Preis4", FT::F},
                                     {46, "Versiegeln", FT::T}, {47, "Preis5", FT::F},
                                     {48, "MindestmengePreis5", FT::F}, {49, "Preis6", FT::F},
                                     {50, "MindestmengePreis6", FT::F}});
            // Positions 51..59 become Zusatz1..Zusatz9.
            for (int i = 0; i < 9; ++i)
                f[50 + i] = {QStringLiteral("Zusatz%1").arg(i + 1), FT::T};
            // Ten blocks of ten: positions 61..70 Laenge1..10, 71..80 Breite1..10, 81..90,
            // 91..100, 101..110 and 111..120 likewise.
            for (int i = 0; i < 10; ++i) {
                f[60 + i] = {QStringLiteral("Laenge%1").arg(i + 1), FT::L};
                f[70 + i] = {QStringLiteral("Breite%1").arg(i + 1), FT::L};
                f[80 + i] = {QStringLiteral("Gr%1_deaktiviert").arg(i + 1), FT::B};
                f[90 + i] = {QStringLiteral("Bestand%1").arg(i + 1), FT::I};
                f[100 + i] = {QStringLiteral("Bestellnr%1").arg(i + 1), FT::T};
                f[110 + i] = {QStringLiteral("Lagerort%1").arg(i + 1), FT::T};
            }
            for (int i = 0; i < 4; ++i)
                f[120 + i] = {QStringLiteral("Leer%1").arg(i + 1), FT::T};
            v.push_back({"Platten", "Platten", "Platten", "Platten", "Platten", f});
        }
        {
            // 121 fields; the loops put Bestand11..20 at positions 45..54, Laenge1..10 at 60..69,
            // Gr1..10_deaktiviert at 80..89 and Bestand1..10 at 90..99, leaving the named
            // Bestellnr (100) and Lagerort (110) in place.
            auto f = fieldList(121, {{1, "Laengenwerkstoff", FT::T}, {6, "Gruppe", FT::T}, {7, "Lieferant", FT::T},
                                     {12, "Gewicht", FT::F}, {14, "Oberflaeche", FT::T}, {18, "Volumen", FT::F},
                                     {21, "Schnittstaerke", FT::L}, {23, "Info1", FT::T}, {24, "Info2", FT::T},
                                     {26, "Info3", FT::T}, {27, "OptStufe", FT::I}, {29, "Optimierungsart", FT::T},
                                     {31, "Anschnitt", FT::L}, {36, "UebermassL", FT::L}, {39, "Preis", FT::F},
                                     {40, "Preis2", FT::F}, {100, "Bestellnr", FT::T}, {110, "Lagerort", FT::T},
                                     {120, "Leer1", FT::T}, {121, "Leer2", FT::T}});
            for (int i = 0; i < 10; ++i) {
                f[44 + i] = {QStringLiteral("Bestand%1").arg(i + 11), FT::I};
                f[59 + i] = {QStringLiteral("Laenge%1").arg(i + 1), FT::L};
                f[79 + i] = {QStringLiteral("Gr%1_deaktiviert").arg(i + 1), FT::B};
                f[89 + i] = {QStringLiteral("Bestand%1").arg(i + 1), FT::I};
            }
            // Object "Stangen" lives in table "Laengenwerkstoff"; Connect may point its cursors at
            // "Längenwerkstoff" instead.
            v.push_back({"Stangen", "Laengenwerkstoff", "Laengenwerkstoff", "Laengenwerkstoff", "Laengenwerkstoff", f});
        }
        v.push_back({"Kanten", "Kanten", "Kante", "Kante", "Kante",
                     fieldList(13, {{1, "Kante", FT::T}, {2, "Bezeichnung", FT::T}, {3, "Gruppe", FT::T},
                                    {4, "Staerke", FT::L}, {6, "Bestellnummer", FT::T}, {7, "Lieferant", FT::T},
                                    {10, "Preis", FT::F}, {11, "Preis2", FT::F}, {12, "Arbeitszeit", FT::F},
                                    {13, "Uebermass", FT::L}})});
        v.push_back({"Service", "Service", "Service", "Service", "Service",
                     fieldList(6, {{1, "Service", FT::T}, {2, "Bezeichnung", FT::T}, {3, "Gruppe", FT::T},
                                   {4, "Preis", FT::F}, {5, "Info", FT::T}, {6, "Einheit", FT::T}})});
        v.push_back({"Kunden", "Adressen", "Suchwort", "Suchwort", "Suchwort",
                     fieldList(15, {{1, "Suchwort", FT::T}, {2, "Kunde", FT::T}, {3, "Vorname", FT::T},
                                    {4, "Kundennummer", FT::T}, {5, "Strasse", FT::T}, {6, "Ort", FT::T},
                                    {7, "Telefon", FT::T}, {8, "Telefax", FT::T}, {9, "EMail", FT::T},
                                    {10, "Typ", FT::T}, {11, "Ansprechpartner", FT::T}, {12, "Kalkulation", FT::T},
                                    {14, "Info1", FT::T}, {15, "Info2", FT::T}})});
        // The key is the integer ID; the main cursor sorts by material, the lookup cursor by ID.
        v.push_back({"Rest", "Rest", "ID", "Restmaterial", "ID",
                     fieldList(12, {{1, "ID", FT::I}, {2, "Restmaterial", FT::T}, {3, "Laenge", FT::L},
                                    {4, "Breite", FT::L}, {5, "Bestand", FT::I}, {8, "Lagerort", FT::T},
                                    {9, "Ursprung", FT::T}, {10, "Gesperrt", FT::B}, {11, "Info1", FT::T},
                                    {12, "Info2", FT::T}})});
        return v;
    }();
    return s;
}

// Text columns become VARCHAR(255) on ODBC for every field and elsewhere only for the key, so a
// key column gets a bounded type; SQLite stores numbers as REAL, the other drivers as DOUBLE
// PRECISION. The final return is reached only for a value outside the enum.
QString sqlType(FT t, const QString& driver, bool key)
{
    const bool odbc = driver == QLatin1String("QODBC");
    switch (t) {
    case FT::I: return QStringLiteral("INTEGER");
    case FT::F:
    case FT::L: return driver == QLatin1String("QSQLITE") ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    case FT::B: return QStringLiteral("BOOLEAN");
    case FT::T: return odbc || key ? QStringLiteral("VARCHAR(255)") : QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// Function-local statics are built on first use, so these hooks exist before any caller sets them.
// An empty user function makes WriteDatabaseLog fall back to CurrentUserName.
std::function<QString()>& logUser()
{
    static std::function<QString()> u;
    return u;
}
namegate::Named& logFileName()
{
    static namegate::Named f;
    return f;
}
// An empty handler makes OpenDatabase end the program with exit code 1.
std::function<void()>& abortHandler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

// --- TDatenBank database operations ---------------------------------------------------

int TDatenBank::MapColumn(int column, bool showMessage) const
{
    // The map is chosen by the object name; a name not listed here leaves every column unchanged.
    // Service and Rest turn unmapped columns into 0, the other tables pass them through.
    const MapTable* map = nullptr;
    bool othersUnchanged = true;
    if (name_ == QLatin1String("Artikel")) map = &artikelMap();
    else if (name_ == QLatin1String("Platten")) map = &plattenMap();
    else if (name_ == QLatin1String("Stangen")) map = &stangenMap();
    else if (name_ == QLatin1String("Kanten")) map = &kantenMap();
    else if (name_ == QLatin1String("Service")) { map = &serviceMap(); othersUnchanged = false; }
    else if (name_ == QLatin1String("Kunden")) map = &kundenMap();
    else if (name_ == QLatin1String("Rest")) { map = &restMap(); othersUnchanged = false; }
    // Traced: Rest column 11 gives 0; Platten column 102 gives 102; Platten column 49 gives 0 and,
    // with showMessage, a message.
    int result = column;
    if (map) {
        auto it = map->find(column);
        if (it != map->end())
            result = it->second;
        else if (!othersUnchanged)
            result = 0;
    }
    // A column mapped to 0 counts as not found just like an unknown one.
    if (result <= 0 && showMessage)
        platform::showMessage(QStringLiteral("Datenbank-Feld nicht gefunden!\r\n%1 #%2").arg(name_).arg(column));
    return result;
}

// Names in position order for the schema whose object matches; an unknown name gives an empty
// list.
QStringList TDatenBank::DatabaseFieldNames(const QString& tableName)
{
    QStringList names;
    for (const TableSchema& s : schemas())
        if (s.object == tableName)
            for (const auto& f : s.fields)
                names << f.first;
    return names;
}

// In database mode `position` is a field of the opened table, matched to the schema by upper-cased
// name; otherwise it is a column of the text table and must have a caption before MapColumn turns
// it into a schema field. Anything unmatched is Text.
TDatenBank::FieldKind TDatenBank::KindOfField(int position) const
{
    const TableSchema* schema = nullptr;
    for (const TableSchema& s : schemas())
        if (s.object == name_)
            schema = &s;
    if (!schema || position < 1)
        return FieldKind::Text;
    int field = 0;
    if (DatabaseMode()) {
        // The database may order its fields otherwise: found by name.
        const QString name = mdtext::upper(FieldName(position));
        for (int i = 0; i < int(schema->fields.size()) && field == 0; ++i)
            if (mdtext::upper(schema->fields[i].first) == name)
                field = i + 1;
    } else if (position <= DatColumnNames(name_).size() && !DatColumnNames(name_).at(position - 1).isEmpty()) {
        // A column mapped to 0 or beyond the schema falls to Text at the range check below.
        field = MapColumn(position, false);
    }
    if (field < 1 || field > int(schema->fields.size()))
        return FieldKind::Text;
    switch (schema->fields[field - 1].second) {
    case FT::I: return FieldKind::Whole;
    case FT::F: return FieldKind::Number;
    case FT::L: return FieldKind::Length;
    case FT::B: return FieldKind::Flag;
    case FT::T: break;
    }
    return FieldKind::Text;
}

// Starts from the table's own field name. In database mode the first text column whose mapping
// reaches the same schema field lends its caption; without one the field name stays.
QString TDatenBank::FieldCaption(int position) const
{
    QString caption = FieldName(position);
    const TableSchema* schema = nullptr;
    for (const TableSchema& s : schemas())
        if (s.object == name_)
            schema = &s;
    if (DatabaseMode() && schema) {
        // The database may order its fields otherwise: found by name.
        int field = 0;
        const QString wanted = mdtext::upper(caption);
        for (int i = 0; i < int(schema->fields.size()) && field == 0; ++i)
            if (mdtext::upper(schema->fields[i].first) == wanted)
                field = i + 1;
        // The column of the text table that the field holds gives its caption.
        const QStringList captions = DatColumnNames(name_);
        for (int c = 1; field > 0 && c <= captions.size(); ++c)
            if (!captions.at(c - 1).isEmpty() && MapColumn(c, false) == field) {
                caption = captions.at(c - 1);
                break;
            }
    }
    if (!schema)
        return caption;
    // A name of the program's own tables that spells out its umlauts shows them.
    static const std::pair<const char*, const char*> umlauts[] = {
        {"Ae", "Ä"}, {"Oe", "Ö"}, {"Ue", "Ü"}, {"ae", "ä"}, {"oe", "ö"}, {"ue", "ü"}};
    // Applied to every caption of a known table, upper-case pairs first: "Staerke" shows as
    // "Stärke", "Laenge1" as "Länge1".
    for (const auto& [spelt, umlaut] : umlauts)
        caption.replace(QLatin1String(spelt), QString::fromUtf8(umlaut));
    return caption;
}

// Returns each position 1..FieldCount exactly once. In database mode the fields that a captioned
// text column reaches come first, in column order; all others follow ascending, and outside
// database mode that is the whole list.
QList<int> TDatenBank::FieldsInTableOrder() const
{
    const int count = FieldCount();
    QList<int> order;
    const TableSchema* schema = nullptr;
    for (const TableSchema& s : schemas())
        if (s.object == name_)
            schema = &s;
    if (DatabaseMode() && schema) {
        // The database may order its fields otherwise: each found by name.
        QHash<QString, int> positions;
        for (int p = 1; p <= count; ++p)
            positions.insert(mdtext::upper(FieldName(p)), p);
        const QStringList columns = DatColumnNames(name_);
        for (int c = 1; c <= columns.size(); ++c) {
            if (columns.at(c - 1).isEmpty())
                continue;
            const int field = MapColumn(c, false);
            if (field < 1 || field > int(schema->fields.size()))
                continue;
            const int p = positions.value(mdtext::upper(schema->fields[field - 1].first));
            // A field reached by two columns (Platten 68 and 95) is listed only at its first
            // column.
            if (p > 0 && !order.contains(p))
                order.append(p);
        }
    }
    for (int p = 1; p <= count; ++p)
        if (!order.contains(p))
            order.append(p);
    return order;
}

// Binds this object to the data module's component; lookup components are spelt with a lower-case
// "lookup" except Artikel and Rest, matching the names the module's constructor builds. An
// unlisted name leaves table_ untouched.
void TDatenBank::BindTable()
{
    static const std::pair<const char*, const char*> binds[] = {
        {"Artikel", "Artikel"}, {"Platten", "Platten"}, {"Rest", "Rest"}, {"Stangen", "Stangen"},
        {"Kanten", "Kanten"}, {"Service", "Service"}, {"Kunden", "Kunden"},
        {"ArtikelLookup", "ArtikelLookup"}, {"PlattenLookup", "Plattenlookup"}, {"RestLookup", "RestLookup"},
        {"StangenLookup", "Stangenlookup"}, {"KantenLookup", "Kantenlookup"}, {"ServiceLookup", "Servicelookup"}};
    for (const auto& [object, component] : binds)
        if (name_ == QLatin1String(object)) {
            table_ = QuorixDataModule().Component(QString::fromLatin1(component));
            // "PlattenLookup" becomes "Platten", so MapColumn and the schema lookups treat a
            // lookup object like its main table.
            if (name_.endsWith(QLatin1String("Lookup")))
                name_.chop(6);
            return;
        }
}

namespace {

// The text is a whole number as the number reader reads one.
bool wholeNumber(const QString& text)
{
    // Two calls with different defaults agree only when ParseInt actually read a number, so a text
    // that makes it fall back to its default is refused.
    return ParseInt(text, 0) == ParseInt(text, 1);
}

// Why a field of the kind cannot take the text ("" when it can): a number
// field takes only a number, a whole-number field a whole number, a flag
// "J" or "N".
QString fieldKindProblem(SqlTable::Kind kind, const QString& text)
{
    // The Float case passes NaN as default, so an unreadable text fails isfinite, as does an
    // infinite value; Text takes anything.
    switch (kind) {
    case SqlTable::Kind::Integer:
        return wholeNumber(text) ? QString() : QStringLiteral("ist keine ganze Zahl");
    case SqlTable::Kind::Float:
        return std::isfinite(ParseFloat(text, std::nan(""))) ? QString() : QStringLiteral("ist keine Zahl");
    case SqlTable::Kind::Boolean:
        return IsFlagText(text) ? QString() : QStringLiteral("ist weder \"J\" noch \"N\"");
    case SqlTable::Kind::Text:
        break;
    }
    return {};
}

// A remnant as a second conversion finds it again when its line has no ID:
// by its material and size.
QString remnantLook(const QString& material, double length, double width)
{
    // A remnant's match key: trimmed, upper-cased material and both sizes at three decimals, so "
    // abc", 1200, 600 gives "ABC|1200.000|600.000". The same key is built for database rows and
    // for file lines, so they meet.
    return mdtext::upper(material.trimmed()) + QLatin1Char('|') + QString::number(length, 'f', 3) + QLatin1Char('|')
           + QString::number(width, 'f', 3);
}

} // namespace

// Spaces and letter case are ignored; an empty text counts as a flag, and "Y" is taken beside "J"
// and "N".
bool IsFlagText(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    return t.isEmpty() || t == QLatin1String("J") || t == QLatin1String("Y") || t == QLatin1String("N");
}

// Reads NAME.DAT from the master data folder into a memory table and writes each line as one
// record of the bound SQL table, editing the record with the same key or appending one. Returns
// true only when every line was taken whole; refused lines and cells go to `problems`, remnants
// given an ID to `notes`.
bool TDatenBank::ImportDat(QStringList* problems, QStringList* notes, const ConvertValue& convert)
{
    // Without a bound table nothing is read and nothing is reported.
    if (!table_)
        return false;
    QStringList told, noted;
    // The text table's name (in database mode the object keeps none).
    const QString datName = name_ + QStringLiteral(".DAT");
    // Names a line for messages, e.g. "Rest.DAT, Zeile 3".
    const auto name = [&datName](int line) { return QStringLiteral("%1, Zeile %2").arg(datName).arg(line); };
    // Run as an immediately called lambda so each early return still reaches the hand-over of
    // `told` and `noted` below.
    const bool done = [&] {
        TMemoryDataBase memory;
        const QStringList names = DatColumnNames(name_);
        // The text table's captions become the memory table's field names.
        for (int i = 0; i < names.size(); ++i)
            memory.SetFieldName(i, names[i]);
        const QString wanted = QDir(MasterDataFolder()).filePath(datName);
        const QString found = FindFileNoCase(wanted);
        if (found.isEmpty()) {
            told << QStringLiteral("%1 fehlt; die Tabelle %2 wurde nicht übernommen.").arg(datName, name_);
            return false;
        }
        QString error;
        if (!mastertable::loadTable(memory, found, &error)) {
            told << filehandle::aboutFile(QStringLiteral("Fehler beim Lesen von %1:\r\n%2"), found, error);
            return false;
        }
        const bool customers = name_ == QLatin1String("Kunden");
        const bool remnants = isRemnantTable();
        const int keyColumn = KeyColumn();
        // The keys taken over, as the database compares them, with their line.
        QHash<QString, int> taken;
        bool whole = true;
        // An empty file is a complete import with nothing written.
        if (!memory.First())
            return true;
        // A first pass shows every non-empty cell that reaches a field to the observer before
        // anything is converted or written, then rewinds. Cells past the header's count are
        // included because a row may be longer.
        if (convert.observe) {
            for (bool more = true; more; more = memory.Next())
                for (int i = 1; i <= std::max(memory.FieldCount(), memory.RowSize(memory.CurrentRow())); ++i)
                    if (const int pos = MapColumn(i, false); pos > 0 && !memory.AsText(i - 1).isEmpty())
                        convert.observe(i, pos, memory.AsText(i - 1));
            memory.First();
        }
        // The value a column gives its field, and why it gives none.
        auto valueOf = [&](int column, int pos, QString* problem) {
            const QString text = memory.AsText(column - 1);
            problem->clear();
            if (text.isEmpty())
                return text;
            if (convert.convert)
                return convert.convert(column, pos, text, name(memory.CurrentRow() + 1), problem);
            *problem = fieldKindProblem(table_->FieldKind(pos - 1), text);
            return problem->isEmpty() ? text : QString();
        };
        // Remnants: a line without an ID is given the lowest ID neither the
        // database nor a line of the file holds, and named; a conversion
        // that finds such a remnant in the database already (one without
        // an ID of the file, of the same material and size, each taken
        // once) takes the line over into it rather than adding it again.
        QSet<qlonglong> ids;
        QHash<QString, QList<qlonglong>> unnamed;
        if (remnants) {
            for (bool more = memory.First(); more; more = memory.Next())
                if (const QString id = CleanText(memory.AsText(keyColumn - 1), 2); wholeNumber(id) && ParseInt(id, 0) >= 1)
                    ids.insert(ParseInt(id, 0));
            // Snapshot before database IDs are added: a database remnant whose ID no file line
            // names is a candidate for a line without ID.
            const QSet<qlonglong> fileIds = ids;
            try {
                if (!table_->Active())
                    table_->Open();
                // Text columns 2, 3 and 4 of the remnant table, turned into field positions to
                // read material, length and width from each database row.
                const int material = MapColumn(2, false), length = MapColumn(3, false), width = MapColumn(4, false);
                for (table_->First(); !table_->Eof(); table_->Next()) {
                    // Field 0 is the ID, the first field of the Rest schema.
                    const qlonglong id = table_->Value(0).toLongLong();
                    ids.insert(id);
                    if (!fileIds.contains(id))
                        unnamed[remnantLook(table_->Value(material - 1).toString(), table_->Value(length - 1).toDouble(),
                                            table_->Value(width - 1).toDouble())]
                            << id;
                }
            } catch (const SqlError& e) {
                told << QStringLiteral("%1: %2").arg(datName, e.text);
                return false;
            }
            // Ascending, so takeFirst below hands out the lowest matching ID first.
            for (QList<qlonglong>& l : unnamed)
                std::sort(l.begin(), l.end());
            memory.First();
        }
        // Kept across lines, so each new remnant gets the next free ID after the previous one.
        qlonglong nextId = 1;
        // A do-while, because memory sits on its first row after First() above; a `continue` jumps
        // to memory.Next().
        do {
            const int line = memory.CurrentRow() + 1;
            const QString* raw = memory.RawText(memory.CurrentRow());
            const QString text = raw ? *raw : QString();
            if (text.isEmpty())
                continue; // an empty line holds nothing to take over
            // A line the program never writes (control characters from a
            // damaged file) is no record.
            if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; })) {
                told << name(line) + QStringLiteral(" ist kein Datensatz (sie enthält Steuerzeichen); nicht übernommen.");
                whole = false;
                continue;
            }
            QString key = memory.AsText(keyColumn - 1);
            // A customer without key takes the first column's text, written back into the key
            // column so the record carries it.
            if (customers && key.isEmpty()) {
                key = memory.AsText(0);
                memory.SetText(keyColumn - 1, key);
            }
            // Cut and cleaned as every look-up and write of a key does.
            key = CleanText(key.left(MasterKeyLength), 2);
            // A remnant may have no key, since it gets an ID below; every other table needs one.
            if (key.contains(u'\t') || (key.isEmpty() && !remnants)) {
                told << name(line)
                            + (key.isEmpty() ? QStringLiteral(" hat keinen Schlüssel; nicht übernommen.")
                                             : QStringLiteral(" ist kein Datensatz (ihr Schlüssel enthält einen Tabulator); "
                                                              "nicht übernommen."));
                whole = false;
                continue;
            }
            // A remnant's ID is a whole number from 1 on; none is empty or 0
            // (a text table writes it "0000"). A remnant with any other (a
            // word, digits beyond what the database holds) is named, as the
            // remnant list names it, and not given another one.
            const bool withoutId = remnants && (key.isEmpty() || (wholeNumber(key) && ParseInt(key, 0) == 0));
            if (remnants && !withoutId && !(wholeNumber(key) && ParseInt(key, 0) >= 1)) {
                told << name(line)
                            + QStringLiteral(": die ID \"%1\" ist keine ganze Zahl von 1 bis 2147483647; nicht übernommen.").arg(key);
                whole = false;
                continue;
            }
            // Remnants compare by number, so "0007" and "7" are the same key; other tables compare
            // upper-cased text.
            const QString same = remnants ? QString::number(ParseInt(key, 0)) : mdtext::upper(key);
            // A remnant without an ID: the one the database holds for it, else a new one.
            QString shownRemnant;
            // The material comes from memory column 2 and the sizes go through valueOf, so a
            // convert callback reads them as it reads any cell; an unreadable size counts as 0. A
            // matched database ID is removed from its list, so two alike file lines do not both
            // land on one record.
            if (withoutId) {
                QString p;
                const QString material = memory.AsText(1);
                const double length = ParseFloat(valueOf(3, MapColumn(3, false), &p), 0);
                const double width = ParseFloat(valueOf(4, MapColumn(4, false), &p), 0);
                shownRemnant = QStringLiteral("%1, %2 x %3").arg(material, FloatToStrGeneral(length), FloatToStrGeneral(width));
                QList<qlonglong>& candidates = unnamed[remnantLook(material, length, width)];
                if (!candidates.isEmpty()) {
                    key = QString::number(candidates.takeFirst());
                } else {
                    while (ids.contains(nextId))
                        ++nextId;
                    ids.insert(nextId);
                    key = QString::number(nextId);
                }
            } else {
                // Of two lines with the same key the first is kept and each later one is refused.
                // Lines without ID are never checked here.
                if (const auto it = taken.constFind(same); it != taken.constEnd()) {
                    told << name(line)
                                + QStringLiteral(": der Schlüssel \"%1\" steht schon in Zeile %2; übernommen wurde die "
                                                 "Zeile %2, diese nicht.")
                                      .arg(key)
                                      .arg(*it);
                    whole = false;
                    continue;
                }
                taken.insert(same, line);
            }
            try {
                if (!table_->Active())
                    table_->Open();
                // The key picks the record: found means it is edited, otherwise a new one is
                // appended.
                const bool found = table_->LocateFirstFields({QVariant(key)});
                if (found)
                    Edit();
                else
                    Append();
                const int columns = std::max(memory.FieldCount(), memory.RowSize(memory.CurrentRow()));
                // The record as the problems name it: its line and key.
                const QString record = name(line) + (key.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(key));
                // A column that shares its field with an earlier one writes it
                // only when it holds a value, so the earlier value stays.
                QMap<int, bool> written;
                QStringList cells;
                for (int i = 1; i <= columns; ++i) {
                    const int pos = MapColumn(i, false);
                    if (pos <= 0)
                        continue;
                    // A field takes what it can hold as it holds it: any
                    // other text is named, and the field stays empty.
                    QString problem;
                    // The key column writes the cleaned key or the assigned ID, never the raw
                    // cell.
                    const QString value = i == keyColumn ? key : valueOf(i, pos, &problem);
                    if (!problem.isEmpty()) {
                        // The problem names the column by its caption when it has one, else by the
                        // database field.
                        const QString column = i <= names.size() && !names.at(i - 1).isEmpty() ? names.at(i - 1)
                                                                                                 : table_->FieldName(pos - 1);
                        cells << record + QStringLiteral(", %1: \"%2\" %3; das Feld bleibt leer.")
                                              .arg(column, memory.AsText(i - 1).trimmed(), problem);
                    }
                    if (written.value(pos) && value.isEmpty())
                        continue;
                    SetFieldByIndex(pos, value);
                    written[pos] = written.value(pos) || !value.isEmpty();
                }
                Post();
                // `found` tells whether a line without ID matched a database remnant or got a new
                // ID.
                if (withoutId)
                    noted << name(line)
                                 + (found ? QStringLiteral(": der Rest ohne ID (%1) steht schon als ID %2 in der Datenbank; "
                                                           "er wurde dorthin übernommen, nicht noch einmal angelegt.")
                                          : QStringLiteral(": der Rest (%1) hat keine ID; er wurde mit der ID %2 übernommen."))
                                       .arg(shownRemnant, key);
                if (!cells.isEmpty()) {
                    told << cells;
                    whole = false;
                }
            } catch (const SqlError& e) {
                // Drops the half-written record; the import goes on with the next line.
                table_->Cancel();
                told << name(line) + QStringLiteral(" (\"%1\"): %2").arg(key, e.text);
                whole = false;
            }
        } while (memory.Next());
        return whole;
    }();
    if (problems)
        *problems << told;
    if (notes)
        *notes << noted;
    return done;
}

// Writes one line "p = FieldName" per field, followed by "   [caption]" of the first text column
// that maps to it, into NAME.TXT in the temp folder, and opens it. Returns that path, or empty
// when there is no table or the file cannot be written.
QString TDatenBank::ShowFieldList()
{
    if (!table_)
        return QString();
    const QStringList names = DatColumnNames(name_);
    QStringList lines;
    const int n = FieldCount();
    for (int p = 1; p <= n; ++p) {
        QString line = QStringLiteral("%1 = %2").arg(p).arg(table_->FieldName(p - 1));
        for (int c = 1; c <= names.size(); ++c)
            if (MapColumn(c, false) == p) {
                line += QStringLiteral("   [%1]").arg(names[c - 1]);
                break;
            }
        lines.append(line);
    }
    const QString file = QDir(TempFolder()).filePath(name_ + QStringLiteral(".TXT"));
    if (!codepage::writeAnsiLines(file, lines)) {
        platform::showMessage(QStringLiteral("Fehler beim Speichern von %1").arg(file));
        return QString();
    }
    OpenInWordPad(file, false);
    return file;
}

// --- the data module -------------------------------------------------------------------

TQuorixDataModule::TQuorixDataModule()
    : connectionName_(QStringLiteral("quorix-master-%1").arg(QUuid::createUuid().toString(QUuid::Id128)))
{
    // Each schema gets two SqlTable cursors on the same table, differing only in name and sort
    // field, both on this module's connection. The UUID in the connection name keeps two modules
    // from sharing one Qt connection.
    for (const TableSchema& s : schemas()) {
        auto first = std::make_unique<SqlTable>(s.object, s.table, s.key, s.sort);
        // These names must match the component names BindTable asks for.
        QString lookupName = s.object + QStringLiteral("lookup");
        if (s.object == QLatin1String("Artikel") || s.object == QLatin1String("Rest"))
            lookupName = s.object + QStringLiteral("Lookup");
        auto second = std::make_unique<SqlTable>(lookupName, s.table, s.key, s.lookupSort);
        first->SetConnectionName(connectionName_);
        second->SetConnectionName(connectionName_);
        // Both Rest cursors fill a missing ID before posting.
        if (s.object == QLatin1String("Rest")) {
            first->BeforePost = [this](SqlTable& t) { RestBeforePost(t); };
            second->BeforePost = [this](SqlTable& t) { RestBeforePost(t); };
        }
        components_[s.object] = std::move(first);
        components_[lookupName] = std::move(second);
    }
    // Repeating, but idle until SetRefreshSeconds starts it.
    RefreshTimer.setSingleShot(false);
    QObject::connect(&RefreshTimer, &QTimer::timeout, this, &TQuorixDataModule::RefreshTimerTimer);
}

TQuorixDataModule::~TQuorixDataModule()
{
    // The cursors go first, so none is left on the connection that Disconnect then removes;
    // Disconnect's own close loop then finds nothing.
    components_.clear();
    Disconnect();
}

TQuorixDataModule& QuorixDataModule()
{
    // Created on first use and never deleted, so its destructor does not run at program exit.
    static TQuorixDataModule* module = new TQuorixDataModule();
    return *module;
}

SqlTable* TQuorixDataModule::Component(const QString& name) const
{
    auto it = components_.find(name);
    return it == components_.end() ? nullptr : it->second.get();
}

bool TQuorixDataModule::Connected() const
{
    // Checked by name first; database(name, false) does not try to open the connection.
    if (!QSqlDatabase::contains(connectionName_))
        return false;
    return QSqlDatabase::database(connectionName_, false).isOpen();
}

// Splits at ';', skips pieces without '=', trims keys and values, upper-cases keys and strips one
// pair of matching quotes: "Provider=SQLite; Data Source='x.db'" gives PROVIDER=SQLite and DATA
// SOURCE=x.db. A repeated key keeps its last value.
QMap<QString, QString> ParseConnectionText(const QString& text)
{
    QMap<QString, QString> parts;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        const int eq = piece.indexOf(u'=');
        if (eq < 0)
            continue;
        QString value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"'))
                                  || (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2);
        parts.insert(mdtext::upper(piece.left(eq).trimmed()), value);
    }
    return parts;
}

// Decided only by the upper-cased Provider value: containing SQLITE gives QSQLITE, a PostgreSQL
// name or a value starting "PG" gives QPSQL, and anything else, including no provider, goes to
// ODBC.
QString DriverOfConnection(const QString& text)
{
    const QString provider = mdtext::upper(ParseConnectionText(text).value(QStringLiteral("PROVIDER")));
    if (provider.contains(QLatin1String("SQLITE")))
        return QStringLiteral("QSQLITE");
    if (provider.contains(QLatin1String("POSTGRES")) || provider.contains(QLatin1String("PGSQL"))
        || provider.contains(QLatin1String("NPGSQL")) || provider.startsWith(QLatin1String("PG")))
        return QStringLiteral("QPSQL");
    return QStringLiteral("QODBC");
}

namespace {

// Keep-alive probes of the connection: after this many seconds of silence,
// one every kKeepAliveInterval seconds, given up after kKeepAliveCount.
constexpr int kKeepAliveIdle = 10;
constexpr int kKeepAliveInterval = 5;
constexpr int kKeepAliveCount = 3;

// What every connection gets once it is open.
void prepareOpenedConnection(QSqlDatabase& db)
{
    // set_config with false sets each value for the whole session; the values are passed as text
    // because set_config takes text. A failed query is not checked, leaving the server's defaults.
    if (db.driverName() == QLatin1String("QPSQL")) {
        // The session names who runs it, and the server ends it when the
        // program is gone: by its own keep-alive probes, and when its
        // transaction sits idle too long.
        QSqlQuery session(db);
        session.prepare(QStringLiteral("SELECT set_config('application_name', ?, false), "
                                       "set_config('idle_in_transaction_session_timeout', ?, false), "
                                       "set_config('tcp_keepalives_idle', ?, false), "
                                       "set_config('tcp_keepalives_interval', ?, false), "
                                       "set_config('tcp_keepalives_count', ?, false)"));
        session.addBindValue(DatabaseApplicationName());
        session.addBindValue(QString::number(DatabaseIdleTransactionLimitMs()));
        session.addBindValue(QString::number(kKeepAliveIdle));
        session.addBindValue(QString::number(kKeepAliveInterval));
        session.addBindValue(QString::number(kKeepAliveCount));
        session.exec();
    }
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // A write-ahead log: each posted row is one short transaction, which
        // would otherwise wait for the disk every time.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
}

// The folders of the SQLite files the connections have open, by connection
// name: held from the open to the release, so that a connection opened
// again (ReopenLostDatabaseConnection) finds the very folder it judged.
std::map<QString, databasefolder::Place>& heldFolders()
{
    static std::map<QString, databasefolder::Place> places;
    return places;
}

// Does nothing for a connection that holds no folder.
void releaseHeldFolder(const QString& connectionName)
{
    const auto it = heldFolders().find(connectionName);
    if (it == heldFolders().end())
        return;
    databasefolder::release(it->second);
    heldFolders().erase(it);
}

// A copy of an SQLite database made by SQLite itself, on a connection of
// its own: what is committed, whole, without any other handle of the file
// (whose close would drop the locks of the program's connection). The copy
// reads through the database's folder as a connection holds it.
bool copySqliteDatabase(const QString& database, const QString& to, QString* reason)
{
    // Each copy opens its own numbered connection, read-only, with the same five-second busy wait
    // as the program's own connection. The inner block ends the QSqlDatabase handle before
    // removeDatabase, and the folder is released on every path after it was reached.
    static int counter = 0;
    const QString name = QStringLiteral("quorix-kopie-%1").arg(++counter);
    bool ok = false;
    databasefolder::Place place;
    if (databasefolder::reach(database, place, reason) != 0)
        return false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasefolder::sqliteName(place));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!db.open()) {
            if (reason)
                *reason = DatabaseErrorText(db.lastError());
        } else {
            QSqlQuery q(db);
            // VACUUM INTO writes a complete copy of the committed database to `to` while reading
            // only.
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(to);
            ok = q.exec();
            if (!ok && reason)
                *reason = QStringLiteral("Die Datenbank %1 kann nicht kopiert werden: %2")
                              .arg(QDir::toNativeSeparators(database), DatabaseErrorText(q.lastError()));
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    databasefolder::release(place);
    return ok;
}

// The gate's judgement of the database file of `connectionText` through
// the folder held for it: the program's database as a settings file named
// it (Program().DatabaseFrom); another text is the running user's own.
QString refusalThroughFolder(const QString& connectionText, const databasefolder::Place& place)
{
    // Only the database text the settings file named is judged; any other text gives no refusal.
    const ProgramState& p = Program();
    if (!p.DatabaseFrom || connectionText != p.DatabaseString)
        return {};
    return namegate::databaseRefusalAt(namegate::Named::from(p.DatabaseString, QStringLiteral("Datenbank"), *p.DatabaseFrom),
                                       place.folder, place.name);
}

} // namespace

// Joins the database's and the driver's texts (the driver's only when the first lacks it),
// flattens line breaks to "; " and puts a German heading before them chosen by error type and
// code. Empty when there is neither text nor code.
QString DatabaseErrorText(const QSqlError& error)
{
    QString said = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (said.isEmpty())
        said = driver;
    else if (!driver.isEmpty() && !said.contains(driver))
        said += QStringLiteral("; ") + driver;
    QStringList lines;
    for (const QString& line : said.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    said = lines.join(QStringLiteral("; "));
    const QString code = error.nativeErrorCode().trimmed();
    if (said.isEmpty() && code.isEmpty())
        return {};
    // PostgreSQL names its errors by SQLSTATE (five characters), SQLite by
    // its result code.
    QString what = QStringLiteral("Die Datenbank meldet einen Fehler");
    // The order decides: a connection error wins whatever the code, "23505" is caught before the
    // general "23" prefix, and "42501" before "42". Example: code "23505" with text "duplicate
    // key" gives "Der Schlüssel ist in der Tabelle schon vorhanden (Code 23505): duplicate key".
    if (error.type() == QSqlError::ConnectionError || code.startsWith(QLatin1String("08")) ||
        code.startsWith(QLatin1String("57P")))
        what = QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen oder kam nicht zustande");
    else if (code == QLatin1String("40P01"))
        what = QStringLiteral("Die Datenbank hat zwei Programme gefunden, die aufeinander warten, und diese Änderung "
                              "abgebrochen");
    else if (code == QLatin1String("40001"))
        what = QStringLiteral("Die Datenbank hat diese Änderung wegen einer gleichzeitigen Änderung eines anderen "
                              "Programms abgebrochen");
    else if (code == QLatin1String("55P03") || code == QLatin1String("5") || code == QLatin1String("6"))
        what = QStringLiteral("Die Daten sind von einem anderen Programm gesperrt");
    else if (code == QLatin1String("23505") || code == QLatin1String("1555") || code == QLatin1String("2067"))
        what = QStringLiteral("Der Schlüssel ist in der Tabelle schon vorhanden");
    else if (code.startsWith(QLatin1String("23")) || code == QLatin1String("19"))
        what = QStringLiteral("Die Datenbank nimmt diesen Wert nicht an");
    else if (code == QLatin1String("42501") || code == QLatin1String("8"))
        what = QStringLiteral("Die Datenbank erlaubt diese Änderung nicht");
    else if (code.startsWith(QLatin1String("53")) || code == QLatin1String("13"))
        what = QStringLiteral("Die Datenbank hat keinen Platz mehr");
    else if (code.startsWith(QLatin1String("42")))
        what = QStringLiteral("Die Datenbank versteht den Befehl nicht");
    return code.isEmpty() ? QStringLiteral("%1: %2").arg(what, said)
                          : QStringLiteral("%1 (Code %2): %3").arg(what, code, said);
}

// The handle lives in its own block so it is gone before removeDatabase. The file hold and the
// held folder are released even when no Qt connection of that name exists.
void ReleaseDatabaseConnection(const QString& connectionName)
{
    if (QSqlDatabase::contains(connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
    connectionfiles::Release(connectionName);
    releaseHeldFolder(connectionName);
}

// SQLite was given a name inside the held folder; this returns the real path instead, but only
// while the connection still opens that very name.
QString SqliteFileOfConnection(const QSqlDatabase& db)
{
    // The held folder's path only while the connection still opens its
    // file through that folder.
    const auto it = heldFolders().find(db.connectionName());
    return it != heldFolders().end() && it->second.folder >= 0 && db.databaseName() == databasefolder::sqliteName(it->second)
               ? it->second.path
               : db.databaseName();
}

// Empty for a connection that is not SQLite. The file is the first non-empty of Data Source,
// Database and Filename; a relative one lies in the master data folder, so "Data Source=stamm.db"
// becomes that folder's stamm.db.
QString DatabaseFileOfConnection(const QString& connectionText)
{
    if (DriverOfConnection(connectionText) != QLatin1String("QSQLITE"))
        return {};
    const QMap<QString, QString> parts = ParseConnectionText(connectionText);
    QString file;
    for (const char* k : {"DATA SOURCE", "DATABASE", "FILENAME"})
        if (file = parts.value(QString::fromLatin1(k)); !file.isEmpty())
            break;
    if (!file.isEmpty() && IsRelativePath(file))
        file = QDir(MasterDataFolder()).filePath(file);
    return ToDiskPath(file);
}

// Registers the connection under `connectionName` and opens it; the caller releases any earlier
// one of that name first, as Connect does through Disconnect. Returns false with the reason in
// `error`.
bool OpenDatabaseConnection(const QString& connectionText, const QString& connectionName, QString* error)
{
    const QMap<QString, QString> parts = ParseConnectionText(connectionText);
    const QString driver = DriverOfConnection(connectionText);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
    // The first key of the list with a non-empty value.
    auto first = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            const QString v = parts.value(QString::fromLatin1(k));
            if (!v.isEmpty())
                return v;
        }
        return QString();
    };
    if (driver == QLatin1String("QSQLITE")) {
        // The file's folder is reached once and held; it is judged, and
        // SQLite opens the file, through that handle.
        releaseHeldFolder(connectionName);
        // Another program holding the file briefly makes a statement wait
        // instead of failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI"));
        databasefolder::Place place;
        QString refused;
        // The gate judges only when the folder was reached (0); a failed reach leaves its own
        // reason in `refused`.
        if (databasefolder::reach(DatabaseFileOfConnection(connectionText), place, &refused) == 0)
            refused = refusalThroughFolder(connectionText, place);
        // The connection stays registered but unopened, and no folder is held for it.
        if (!refused.isEmpty()) {
            // Not opened, nor ever opened again under this name.
            databasefolder::release(place);
            db.setDatabaseName(databasefolder::sqliteName(place));
            if (error)
                *error = refused;
            return false;
        }
        db.setDatabaseName(databasefolder::sqliteName(place));
        // Held before the open, so a failed open leaves it held until ReleaseDatabaseConnection.
        heldFolders()[connectionName] = place;
    } else if (driver == QLatin1String("QPSQL")) {
        // Without a Port key a host "server1:5433" is split into host "server1" and port 5433; a
        // colon at the start is not split. A port that is no number becomes 0.
        QString host = first({"HOST", "SERVER", "DATA SOURCE"});
        QString port = first({"PORT"});
        const int colon = host.lastIndexOf(u':');
        if (port.isEmpty() && colon > 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
        db.setHostName(host);
        if (!port.isEmpty())
            db.setPort(port.toInt());
        db.setDatabaseName(first({"INITIAL CATALOG", "DATABASE", "DBNAME"}));
        db.setUserName(first({"USER ID", "USER", "UID", "USERNAME"}));
        db.setPassword(first({"PASSWORD", "PWD"}));
        // A server that does not answer is given up after a while, on the
        // way there and once connected.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=%1;"
                                            "keepalives_interval=%2;keepalives_count=%3")
                                 .arg(kKeepAliveIdle)
                                 .arg(kKeepAliveInterval)
                                 .arg(kKeepAliveCount));
    } else {
        // ODBC gets the whole text minus its Provider pieces as its connection string.
        QStringList odbc;
        for (const QString& piece : connectionText.split(u';', Qt::SkipEmptyParts)) {
            const QString k = mdtext::upper(piece.section(u'=', 0, 0).trimmed());
            if (k != QLatin1String("PROVIDER"))
                odbc.append(piece.trimmed());
        }
        db.setDatabaseName(odbc.join(u';'));
    }
    if (!db.open()) {
        if (error)
            *error = DatabaseErrorText(db.lastError());
        return false;
    }
    // Registers the open file and the copy function with connectionfiles only after a successful
    // open.
    if (driver == QLatin1String("QSQLITE")) {
        // From now on nothing else of the program opens the file.
        connectionfiles::Hold(connectionName, heldFolders()[connectionName].path);
        connectionfiles::SetCopier(copySqliteDatabase);
    }
    prepareOpenedConnection(db);
    return true;
}

// A positive whole number in the environment variable replaces the default of 40000 ms; anything
// else keeps the default.
int DatabaseIdleTransactionLimitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORIX_DB_IDLE_TRANSACTION_MS", &ok);
    return ok && ms > 0 ? ms : 40000;
}

// The effective user's name, or its number when it has no account entry, and the host: "QUORIX
// name@host". Characters outside printable ASCII become '?' before the cut to 63.
QString DatabaseApplicationName()
{
    const struct passwd* account = ::getpwuid(::geteuid());
    const QString user = account ? QString::fromLocal8Bit(account->pw_name) : QString::number(::geteuid());
    QString name = QStringLiteral("QUORIX %1@%2").arg(user, QSysInfo::machineHostName());
    // The server keeps 63 characters of it, and only plain ones.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            c = QLatin1Char('?');
    return name.left(63);
}

// By default shows the text as a notice, except in a batch run; callers may replace it through the
// returned reference, and ReopenLostDatabaseConnection calls it only when it is set.
std::function<void(const QString&)>& DatabaseConnectionNoticeSink()
{
    static std::function<void(const QString&)> sink = [](const QString& text) {
        if (!Program().BatchRunning)
            platform::showNotice(text, platform::Icon::Information);
    };
    return sink;
}

QString DatabaseConnectionLostText()
{
    return QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen; sie wird bei der nächsten Arbeit mit der "
                          "Datenbank neu geöffnet.");
}

namespace {

// Why a connection could not be opened again: the server (or the file)
// cannot be reached, and the next database work tries again.
QString unreachableText(const QSqlDatabase& db, const QString& reason)
{
    // A server without host shows as "localhost", with its port only when one is set.
    QString what;
    if (db.driverName() == QLatin1String("QPSQL")) {
        QString server = db.hostName().isEmpty() ? QStringLiteral("localhost") : db.hostName();
        if (db.port() > 0)
            server += QStringLiteral(":%1").arg(db.port());
        what = QStringLiteral("Der Datenbankserver %1 ist nicht zu erreichen").arg(server);
    } else if (db.driverName() == QLatin1String("QSQLITE")) {
        what = QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden")
                   .arg(QDir::toNativeSeparators(SqliteFileOfConnection(db)));
    } else {
        what = QStringLiteral("Die Datenbank ist nicht zu erreichen");
    }
    return what + QStringLiteral(" (") + (reason.isEmpty() ? QStringLiteral("Unbekannter Fehler") : reason) +
           QStringLiteral("). Die Verbindung wird bei der nächsten Arbeit mit der Datenbank wieder versucht; das "
                          "Programm muss dafür nicht neu gestartet werden.");
}

} // namespace

// True when the connection answered or was reopened.
bool EnsureDatabaseConnection(QString* error)
{
    return ReopenLostDatabaseConnection(error) != DatabaseConnection::Lost;
}

// Reports Answered whenever there is nothing to check: outside database mode, before any
// connection exists, or while a write transaction is open.
DatabaseConnection ReopenLostDatabaseConnection(QString* error)
{
    const QString name = QuorixDataModule().ConnectionName();
    if (!Program().DatabaseMode || !QSqlDatabase::contains(name))
        return DatabaseConnection::Answered;
    // A connection that drops inside a write transaction has taken the
    // transaction with it: that is the failure of the work under way, not
    // something to open over without a word.
    if (MasterDataWriteTransaction::AnyOpen())
        return DatabaseConnection::Answered;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // A server's connection shows itself closed once the server or the
    // network dropped it; another answers a question, or has gone.
    if (db.isOpen()) {
        QSqlQuery probe(db);
        // A cheap question decides whether an open connection still answers.
        if (probe.exec(QStringLiteral("SELECT 1")))
            return DatabaseConnection::Answered;
    }
    // The connection keeps its settings (file, server, user, password)
    // through the close; the tables read through it keep their rows and
    // read again on it.
    db.close();
    if (!db.open()) {
        if (error)
            *error = unreachableText(db, DatabaseErrorText(db.lastError()).trimmed());
        return DatabaseConnection::Lost;
    }
    // A reopened session needs its session settings again.
    prepareOpenedConnection(db);
    if (DatabaseConnectionNoticeSink())
        DatabaseConnectionNoticeSink()(QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und wurde neu geöffnet."));
    return DatabaseConnection::Reopened;
}

// Starts from a closed connection, opens the new one, then creates each schema table the database
// lacks. Table names are compared upper-cased. On a failed CREATE the connection is closed and
// false returned; tables already created stay.
bool TQuorixDataModule::Connect(const QString& connectionText, QString* error)
{
    Disconnect();
    if (!OpenDatabaseConnection(connectionText, connectionName_, error))
        return false;
    const QString driver = DriverOfConnection(connectionText);
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // The master tables the database does not have yet.
    QStringList existing;
    for (const QString& t : db.tables())
        existing.append(mdtext::upper(t));
    for (const TableSchema& s : schemas()) {
        // A database may keep the bars under "Längenwerkstoff":
        // the bar cursors read that table, and no empty one is made beside it.
        if (s.object == QLatin1String("Stangen")) {
            const QString barsTableByItsOtherName = QStringLiteral("Längenwerkstoff");
            // Only when "Laengenwerkstoff" is missing and "Längenwerkstoff" exists do both bar
            // cursors read the latter, and no table is created; otherwise they read the schema's
            // table.
            const bool otherName = !existing.contains(mdtext::upper(s.table)) && existing.contains(mdtext::upper(barsTableByItsOtherName));
            for (const QString& name : {QStringLiteral("Stangen"), QStringLiteral("Stangenlookup")})
                if (SqlTable* table = Component(name))
                    table->SetTableName(otherName ? barsTableByItsOtherName : s.table);
            if (otherName)
                continue;
        }
        if (existing.contains(mdtext::upper(s.table)))
            continue;
        QStringList cols;
        for (int i = 0; i < int(s.fields.size()); ++i) {
            const auto& [name, type] = s.fields[i];
            // The first field is the key: a bounded text type where it is text, and PRIMARY KEY.
            QString col = db.driver()->escapeIdentifier(name, QSqlDriver::FieldName) + u' ' + sqlType(type, driver, i == 0);
            if (i == 0)
                col += QStringLiteral(" PRIMARY KEY");
            cols.append(col);
        }
        QSqlQuery q(db);
        const QString sql = QStringLiteral("CREATE TABLE %1 (%2)")
                                .arg(db.driver()->escapeIdentifier(s.table, QSqlDriver::TableName), cols.join(u','));
        if (!q.exec(sql)) {
            if (error)
                *error = DatabaseErrorText(q.lastError());
            db.close();
            return false;
        }
    }
    return true;
}

// Closes every cursor before the connection, file hold and folder are released.
void TQuorixDataModule::Disconnect()
{
    for (auto& [name, table] : components_)
        table->Close();
    ReleaseDatabaseConnection(connectionName_);
}

// Stops first, so a value of 0 or less leaves the timer off. Seconds are widened to 64 bits before
// multiplying: 30 gives 30000 ms, 3000000 gives 3000000000 ms, clamped to 2147483647.
void TQuorixDataModule::SetRefreshSeconds(int seconds)
{
    RefreshTimer.stop();
    const qint64 ms = qint64(seconds) * 1000;
    if (ms > 100) {
        RefreshTimer.setInterval(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
        RefreshTimer.start();
    }
}

// Runs only in database mode and never while a write transaction is open.
void TQuorixDataModule::RefreshTimerTimer()
{
    // A booking in progress keeps the rows it is working on.
    if (Program().DatabaseMode && !MasterDataWriteTransaction::AnyOpen())
        RefreshMasterTablesFromDatabase();
}

// A record that already has a non-zero ID keeps it. Otherwise the sorted IDs from 1 up are walked:
// `wanted` rises over each match and stops at the first gap, so IDs 1, 2, 4 give 3. A repeated ID
// below `wanted` is passed over; a failed query gives 1.
void TQuorixDataModule::RestBeforePost(SqlTable& table)
{
    const int idPos = 0;
    const QVariant id = table.Value(idPos);
    if (id.isValid() && !id.isNull() && id.toLongLong() != 0)
        return;
    // The lowest identifier not taken in the database, 1 when free.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString idName = db.driver()->escapeIdentifier(table.FieldName(idPos), QSqlDriver::FieldName);
    qlonglong wanted = 1;
    if (q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= 1 ORDER BY %1")
                   .arg(idName, db.driver()->escapeIdentifier(table.TableName(), QSqlDriver::TableName)))) {
        while (q.next()) {
            const qlonglong v = q.value(0).toLongLong();
            if (v > wanted)
                break;
            if (v == wanted)
                ++wanted;
        }
    }
    table.SetValue(idPos, QVariant(wanted));
}

// --- opening the database, creating the tables -------------------------------------------

QString& DatabaseOpenError()
{
    // The last reason the database could not be opened; empty after a successful connect.
    static QString error;
    return error;
}

// Empty unless the database text came from a settings file.
QString DatabaseRefusal()
{
    const ProgramState& p = Program();
    if (!p.DatabaseFrom)
        return {};
    return namegate::refusal(namegate::Named::from(p.DatabaseString, QStringLiteral("Datenbank"), *p.DatabaseFrom),
                             DatabaseFileOfConnection(p.DatabaseString), namegate::Use::Database);
}

// True outside database mode; false when already connected, so CreateTables leaves its tables as
// they are. A refusal or a failed connect returns false in a batch run with the reason in
// DatabaseOpenError; interactively a refusal is shown and the program ends through the abort
// handler, while a failed connect offers Retry until it succeeds or is aborted.
bool OpenDatabase()
{
    if (!Program().DatabaseMode)
        return true;
    TQuorixDataModule& dm = QuorixDataModule();
    if (dm.Connected())
        return false;
    if (const QString refused = DatabaseRefusal(); !refused.isEmpty()) {
        // Not connected at all: a batch run ends with the reason in its log
        // and error file, a window says it and ends as when the worker
        // gives up a database that cannot be opened.
        DatabaseOpenError() = refused;
        if (Program().BatchRunning || ProgramCommandLine().batchScript().has_value())
            return false;
        platform::showNotice(refused, platform::Icon::Error);
        if (abortHandler())
            abortHandler()();
        else
            std::exit(1);
        return false;
    }
    for (;;) {
        // Cleared before each attempt so the code reported belongs to this attempt only.
        errno = 0;
        QString error;
        if (dm.Connect(Program().DatabaseString, &error)) {
            DatabaseOpenError().clear();
            return true;
        }
        const int code = errno;
        // A batch run asks no one: it goes on without tables, and the batch
        // runner ends the run with the reason in its log and error file.
        if (Program().BatchRunning || ProgramCommandLine().batchScript().has_value()) {
            // E.g. "timeout (ERROR = 110)"; without errno only the reason.
            DatabaseOpenError() = code != 0 ? QStringLiteral("%1 (ERROR = %2)").arg(error).arg(code) : error;
            if (DatabaseOpenError().trimmed().isEmpty())
                DatabaseOpenError() = QStringLiteral("Unbekannter Fehler");
            return false;
        }
        const platform::Button b = platform::confirm(
            QStringLiteral("Fehler beim Öffnen der Datenbank:\r\n%1\r\nERROR = %2").arg(error).arg(code),
            platform::Icon::Error, {platform::Button::Abort, platform::Button::Retry}, platform::Button::Abort);
        if (b != platform::Button::Retry) {
            if (abortHandler())
                abortHandler()();
            else
                std::exit(1);
            return false;
        }
    }
}

// Nothing is rebuilt when OpenDatabase returns false; otherwise the old objects are deleted before
// the thirteen new ones are made, and each binds through its name.
void CreateTables()
{
    if (!OpenDatabase())
        return;
    FreeTables();
    Artikel = new TDatenBank(QStringLiteral("Artikel"));
    ArtikelLookup = new TDatenBank(QStringLiteral("ArtikelLookup"));
    Kunden = new TDatenBank(QStringLiteral("Kunden"));
    Platten = new TDatenBank(QStringLiteral("Platten"));
    PlattenLookup = new TDatenBank(QStringLiteral("PlattenLookup"));
    Stangen = new TDatenBank(QStringLiteral("Stangen"));
    StangenLookup = new TDatenBank(QStringLiteral("StangenLookup"));
    Kanten = new TDatenBank(QStringLiteral("Kanten"));
    KantenLookup = new TDatenBank(QStringLiteral("KantenLookup"));
    Service = new TDatenBank(QStringLiteral("Service"));
    ServiceLookup = new TDatenBank(QStringLiteral("ServiceLookup"));
    Rest = new TDatenBank(QStringLiteral("Rest"));
    RestLookup = new TDatenBank(QStringLiteral("RestLookup"));
}

void FreeTables()
{
    TDatenBank** all[] = {&Artikel, &ArtikelLookup, &Kunden, &Platten, &PlattenLookup, &Stangen, &StangenLookup,
                          &Kanten, &KantenLookup, &Service, &ServiceLookup, &Rest, &RestLookup};
    // Deleting a null pointer does nothing, and each pointer is reset, so repeated calls are
    // harmless.
    for (TDatenBank** p : all) {
        delete *p;
        *p = nullptr;
    }
}

void SetDatabaseAbortHandler(std::function<void()> handler) { abortHandler() = std::move(handler); }

// --- SQL scripts ---------------------------------------------------------------------------

QStringList SplitSqlScript(const QString& script)
{
    // Splits at each semicolon outside quotes. A doubled quote inside a string stays part of it,
    // "--" comments are dropped up to the line end, and block comments become a space. Example:
    // "INSERT INTO t VALUES ('a;b'); -- x\nSELECT 1" gives "INSERT INTO t VALUES ('a;b')" and
    // "SELECT 1".
    QStringList statements;
    QString current;
    const int n = int(script.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        if (c == u'\'' || c == u'"') {
            const QChar quote = c;
            current += c;
            for (++i; i < n; ++i) {
                current += script.at(i);
                if (script.at(i) == quote) {
                    if (i + 1 < n && script.at(i + 1) == quote) {
                        current += script.at(++i);
                        continue;
                    }
                    break;
                }
            }
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            // Stops on the newline; the for loop's ++i then steps past it, so the newline is added
            // here instead.
            while (i < n && script.at(i) != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            const int end = script.indexOf(QLatin1String("*/"), i + 2);
            // i lands on the closing '/', which the for loop steps past; a block comment without
            // end drops the rest of the script.
            i = end < 0 ? n : end + 1;
            current += u' ';
        } else if (c == u';') {
            // Empty statements such as ";;" are skipped.
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

bool RunSqlScript(const QString& fileName)
{
    // The file is found regardless of letter case, falling back to the path as given.
    const QString path = FindFileNoCase(fileName).isEmpty() ? ToDiskPath(fileName) : FindFileNoCase(fileName);
    QString script;
    if (!codepage::readAnsiFile(path, &script)) {
        platform::showMessage(QStringLiteral("Datenbak-Fehler:") + QStringLiteral("Datei nicht gefunden: ") + fileName);
        platform::showMessage(QStringLiteral("FEHLER! Die Änderungen wurden NICHT durchgeführt!"));
        return false;
    }
    bool ran = false;
    // The whole script is shown and must be confirmed; Cancel is the default.
    const platform::Button b = platform::confirm(script, platform::Icon::Warning,
                                                 {platform::Button::Ok, platform::Button::Cancel},
                                                 platform::Button::Cancel);
    if (b == platform::Button::Ok) {
        QString failure;
        // Its result is not used: whether the connection is open decides below.
        EnsureDatabaseConnection(&failure);
        QSqlDatabase db = QSqlDatabase::database(QuorixDataModule().ConnectionName(), false);
        // With transactions the script applies all or nothing; without them the statements before
        // a failure stay done.
        const bool transactional = db.isOpen() && db.driver()->hasFeature(QSqlDriver::Transactions);
        if (!db.isOpen()) {
            if (failure.isEmpty())
                failure = DatabaseConnectionLostText();
        } else {
            if (transactional)
                db.transaction();
            QSqlQuery q(db);
            // Stops at the first failing statement, whose text is added to the message.
            for (const QString& statement : SplitSqlScript(script)) {
                if (!q.exec(statement)) {
                    failure = DatabaseErrorText(q.lastError()) + QStringLiteral("\r\n") + statement;
                    break;
                }
            }
            if (transactional) {
                if (failure.isEmpty()) {
                    if (!db.commit())
                        failure = DatabaseErrorText(db.lastError());
                } else {
                    db.rollback();
                }
            }
        }
        if (!failure.isEmpty()) {
            platform::showMessage(QStringLiteral("Datenbak-Fehler:") + failure);
            if (!transactional && db.isOpen())
                platform::showMessage(QStringLiteral("Das Skript wurde bis vor dieser Anweisung ausgeführt."));
        } else {
            ran = true;
        }
    }
    if (ran) {
        // The script is renamed to NAME.DONE after success, so it is not found under its own name
        // again.
        const QString done = path + QStringLiteral(".DONE");
        filehandle::renameFile(path, done);
        platform::showMessage(QStringLiteral("Die Änderungen wurden durchgeführt!"));
    } else {
        platform::showMessage(QStringLiteral("FEHLER! Die Änderungen wurden NICHT durchgeführt!"));
    }
    return ran;
}

// --- database log ------------------------------------------------------------------------------

QString DatabaseLogFile() { return logFileName().text(); }
void SetDatabaseLogFile(const namegate::Named& fileName) { logFileName() = fileName; }
void SetDatabaseLogUser(std::function<QString()> user) { logUser() = std::move(user); }

// Appends "dd.MM.yyyy HH:mm:ss  user  text" with CRLF, encoded as Windows-1252, to the log file;
// nothing is written while no log file is set. A relative name lies in the master data folder.
void WriteDatabaseLog(const QString& text)
{
    // A copy, so the name judged is the one used for the rest of this call.
    const namegate::Named name = logFileName();
    const QString file = name.text();
    if (file.isEmpty())
        return;
    const QDateTime now = wallclock::Now();
    const QString user = logUser() ? logUser()() : CurrentUserName(false, true);
    const QString line = now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("  ") + user
                       + QStringLiteral("  ") + text + QStringLiteral("\r\n");
    QString path = ToDiskPath(file);
    if (IsRelativePath(file))
        path = QDir(MasterDataFolder()).filePath(ToDiskPath(file));
    // A log a settings file names leads only as far as each of its writers
    // could write; said once, like a log that cannot be written.
    static QString refusedTold;
    // A refusal is shown only when it differs from the last one shown.
    if (const QString refused = namegate::refusal(name, path, namegate::Use::Write); !refused.isEmpty()) {
        if (refusedTold != refused) {
            refusedTold = refused;
            platform::showMessage(QStringLiteral("Das Datenbank-Protokoll wird nicht geschrieben:\n") + refused);
        }
        return;
    }
    // Appended to by every user of the data (by its writer alone in a sticky
    // folder); the name itself, never a link planted there.
    int handle = -1;
    // Opened for appending, created when missing; the handle is closed whether the write succeeds
    // or not.
    int error = filehandle::openPlain(path, filehandle::Open::Append, filehandle::Missing::Shared, &handle);
    if (error == 0) {
        error = filehandle::writeAll(handle, mdtext::encode1252(line));
        ::close(handle);
    }
    const bool written = error == 0;
    // A log that cannot be written is said once, not at every table.
    static QString failedFile;
    // Each failing path is reported once; a later successful write to that path clears it, so a
    // new failure is reported again.
    if (!written && failedFile != path) {
        failedFile = path;
        platform::showMessage(QStringLiteral("Das Datenbank-Protokoll %1 kann nicht geschrieben werden:\n%2")
                                  .arg(path, filehandle::openReason(error, path)));
    } else if (written && failedFile == path) {
        failedFile.clear();
    }
}
