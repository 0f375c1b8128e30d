// Master tables: open, 10,000 locates by key and save of a board table of
// 20,000 records, in the text tables, in SQLite and (with QUORIX_PG_* set)
// in PostgreSQL.
//
//   build/bench/bench_masterdata [--benchmark_filter=Text]

#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/MasterTableFile.h"
#include "platform/ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

namespace {

// Records is the number of board rows written to Platten.DAT and inserted into each database.
// Locates is both the number of keys searched per locate run and the found count that run must
// reach.
constexpr int Records = 20000;
constexpr int Locates = 10000;

// Decors has 8 entries and Kinds 6; boardKey and boardRow index them with i % 6 and (i / 6) % 8,
// so those moduli must follow the array sizes.
const char* const Decors[] = {"WEISS", "EICHE", "BUCHE", "ANTHRAZIT", "NUSSBAUM", "AHORN", "GRAU", "SCHWARZ"};
const char* const Kinds[] = {"SPANPLATTE", "MDF", "MELAMIN", "HDF", "MULTIPLEX", "SPERRHOLZ"};

// Builds the unique key of board i from kind, thickness, decor and the index padded to five
// digits. For example, i = 7 gives "MDF 14 EICHE 00007": Kinds[1], 8 + 2*3, Decors[1]. The padded
// index alone keeps the keys distinct for all 20,000 rows.
QString boardKey(int i)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(Kinds[i % 6]))
        .arg(8 + (i % 5) * 3)
        .arg(QLatin1String(Decors[(i / 6) % 8]))
        .arg(i, 5, 10, QLatin1Char('0'));
}

// One board row as the text table holds it (93 columns).
QStringList boardRow(int i)
{
    // Starts with 93 empty strings so any index up to 92 can be assigned. Every index that is set
    // gets a non-empty value for every i, so row 0 shows which columns all rows fill.
    QStringList v;
    for (int c = 0; c < 93; ++c)
        v.append(QString());
    v[0] = boardKey(i);
    v[1] = QStringLiteral("2800");
    v[2] = QStringLiteral("2070");
    v[3] = QString::number(8 + (i % 5) * 3);
    v[4] = QStringLiteral("10");
    v[5] = QStringLiteral("4,4");
    v[6] = i % 3 == 0 ? QStringLiteral("J") : QStringLiteral("N");
    v[7] = QStringLiteral("5600");
    v[8] = QStringLiteral("2070");
    // A price with a decimal comma. For i = 123, 5 + 3 and 123 % 100 = 23 give "8,23".
    v[11] = QStringLiteral("%1,%2").arg(5 + i % 20).arg(i % 100, 2, 10, QLatin1Char('0'));
    v[12] = QStringLiteral("13,3");
    v[13] = QStringLiteral("BN-%1").arg(i);
    v[14] = QString::number(i % 40);
    v[15] = QString::number(i % 7);
    v[17] = QLatin1String(Kinds[i % 6]);
    v[44] = QStringLiteral("Holzhandel Berger");
    v[62] = QStringLiteral("m²");
    v[71] = QStringLiteral("Regal %1").arg(i % 50);
    return v;
}

// Built once through data(). The constructor sets the German number format, points the program's
// home directory at the temporary directory, writes Platten.DAT there and draws the search keys.
struct Data {
    QTemporaryDir dir;
    QStringList keys; // the keys searched, in a fixed random order
    Data()
    {
        SetNumberFormat(NumberFormat::german());
        Program().HomeDirectory = dir.path();
        // Each field is followed by '|'. Empty fields wait in pending and are written only when a
        // non-empty field follows, so trailing empty columns are dropped. For example, "a", "",
        // "b", "" gives "a||b|".
        QStringList lines;
        for (int i = 0; i < Records; ++i) {
            const QStringList v = boardRow(i);
            QString line, pending;
            for (const QString& s : v) {
                pending += s + u'|';
                if (!s.isEmpty()) {
                    line += pending;
                    pending.clear();
                }
            }
            lines.append(line);
        }
        mastertable::sortLines(lines);
        codepage::writeAnsiLines(QDir(dir.path()).filePath("Platten.DAT"), lines);
        // The fixed seed gives the same key sequence on every run, so text, SQLite and PostgreSQL
        // search identical keys. Keys are drawn with replacement, so some repeat, but each one
        // exists.
        std::mt19937 rng(4711);
        std::uniform_int_distribution<int> pick(0, Records - 1);
        for (int i = 0; i < Locates; ++i) {
            QString k = boardKey(pick(rng));
            // Half the keys are lower-cased. Since found must equal Locates, a locate that
            // compared case would fail the benchmark.
            if (i % 2)
                k = k.toLower(); // keys are found without regard to case
            keys.append(k);
        }
    }
};

// A function-local static, created on first call and shared by every benchmark. Each benchmark
// calls it first so the format, home directory and data file exist before tables are created.
Data& data()
{
    static Data d;
    return d;
}

// Frees the tables and disconnects before clearing database mode, so CreateTables rebuilds them
// over the text files.
void useText()
{
    FreeTables();
    QuorixDataModule().Disconnect();
    Program().DatabaseMode = false;
    Program().DatabaseString.clear();
    CreateTables();
}

// Returns empty when QUORIX_PG_HOST is unset, which makes the PostgreSQL benchmarks skip with "no
// database". The port defaults to 5432.
QString postgresConnection()
{
    const QString host = qEnvironmentVariable("QUORIX_PG_HOST");
    if (host.isEmpty())
        return {};
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4")
        .arg(host, qEnvironmentVariable("QUORIX_PG_PORT", "5432"), qEnvironmentVariable("QUORIX_PG_DB"),
             qEnvironmentVariable("QUORIX_PG_USER"));
}

// Connects to the database and fills its board table once, in one
// transaction (the benchmark measures reading, locating and posting).
bool useDatabase(const QString& connection)
{
    // Holds the connection last filled. All three benchmarks of one backend call this, but the
    // rows are inserted only once per process; a different connection string fills again.
    static QString filled;
    data();
    FreeTables();
    QuorixDataModule().Disconnect();
    Program().DatabaseMode = true;
    Program().DatabaseString = connection;
    CreateTables();
    // Returns false when the board table was not created or the connection failed.
    if (!Platten || !QuorixDataModule().Connected())
        return false;
    if (filled == connection)
        return true;
    QSqlDatabase db = QSqlDatabase::database(QuorixDataModule().ConnectionName());
    QSqlQuery q(db);
    db.transaction();
    // Clears earlier rows so a database kept from a previous process still ends with exactly
    // Records rows.
    q.exec(QStringLiteral("DELETE FROM \"Platten\""));
    TDatenBank* boards = Platten;
    boards->Open();
    // Field positions of the text columns, through the column map.
    const QStringList probe = boardRow(0);
    QList<int> cols, positions;
    // Columns are 1-based, hence probe[c - 1]. A column is inserted when row 0 fills it, or it is
    // column 17, and MapColumn gives it a positive field position.
    for (int c = 1; c <= 93; ++c)
        if (!probe[c - 1].isEmpty() || c == 17)
            if (const int p = boards->MapColumn(c, false); p > 0) {
                cols.append(c);
                positions.append(p);
            }
    QStringList names, marks;
    for (int p : positions) {
        // Field positions are 1-based and FieldName takes a 0-based index. The driver quotes each
        // name in its own dialect.
        names.append(db.driver()->escapeIdentifier(boards->Table()->FieldName(p - 1), QSqlDriver::FieldName));
        marks.append(QStringLiteral("?"));
    }
    // One prepared statement is reused for all 20,000 rows inside the single transaction opened
    // above.
    q.prepare(QStringLiteral("INSERT INTO \"Platten\" (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')));
    for (int i = 0; i < Records; ++i) {
        const QStringList v = boardRow(i);
        for (int k = 0; k < cols.size(); ++k) {
            const QString& t = v[cols[k] - 1];
            // Empty integer, float and text values bind as NULL. A boolean is true only for "J",
            // so empty binds false. Numbers such as "4,4" are read by ParseFloat with the format
            // Data set.
            switch (boards->Table()->FieldKind(positions[k] - 1)) {
            case SqlTable::Kind::Integer: q.addBindValue(t.isEmpty() ? QVariant() : QVariant(ParseInt(t, 0))); break;
            case SqlTable::Kind::Float: q.addBindValue(t.isEmpty() ? QVariant() : QVariant(ParseFloat(t, 0))); break;
            case SqlTable::Kind::Boolean: q.addBindValue(QVariant(t == QLatin1String("J"))); break;
            case SqlTable::Kind::Text: q.addBindValue(t.isEmpty() ? QVariant() : QVariant(t)); break;
            }
        }
        q.exec();
    }
    db.commit();
    filled = connection;
    // Recreates the tables after the commit so Platten starts afresh over the filled table.
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    return true;
}

// --- text tables -------------------------------------------------------------------------

void BM_TextOpenAndSave(benchmark::State& state)
{
    data();
    useText();
    for (auto _ : state) {
        Platten->Open();
        Platten->SetField(12, QStringLiteral("7,00")); // a change, so Close writes
        benchmark::DoNotOptimize(Platten->Close());
    }
    // Read from the in-memory table after the last Close.
    state.counters["records"] = Platten->Memory()->RecordCount();
}
BENCHMARK(BM_TextOpenAndSave)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TextOpen(benchmark::State& state)
{
    data();
    useText();
    for (auto _ : state)
        Platten->Open();
}
BENCHMARK(BM_TextOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TextLocate10000(benchmark::State& state)
{
    Data& d = data();
    useText();
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Platten->Open(); // a fresh table: the first locate builds the index
        state.ResumeTiming();
        found = 0;
        for (const QString& k : d.keys)
            found += LocateKey(k, Platten) ? 1 : 0;
    }
    // found is reset each iteration, so this checks the last pass. Every key exists, so any
    // shortfall means a locate failed.
    if (found != Locates)
        state.SkipWithError("a key was not found");
}
BENCHMARK(BM_TextLocate10000)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- databases ---------------------------------------------------------------------------

void databaseOpen(benchmark::State& state, const QString& connection)
{
    if (connection.isEmpty() || !useDatabase(connection)) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        // Closes the SQL table first so each Open opens it anew.
        Platten->Table()->Close();
        Platten->Open();
    }
    state.counters["records"] = Platten->Table()->RecordCount();
}

void databaseLocate(benchmark::State& state, const QString& connection)
{
    if (connection.isEmpty() || !useDatabase(connection)) {
        state.SkipWithError("no database");
        return;
    }
    Data& d = data();
    Platten->Open();
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Platten->Table()->Refresh(); // fresh rows: the first locate builds the index
        state.ResumeTiming();
        found = 0;
        for (const QString& k : d.keys)
            found += LocateKey(k, Platten) ? 1 : 0;
    }
    if (found != Locates)
        state.SkipWithError("a key was not found");
}

// Saving in a database posts each changed row: 1,000 edited rows, posted
// by the cursor moves as the program does it.
void databaseSave(benchmark::State& state, const QString& connection)
{
    if (connection.isEmpty() || !useDatabase(connection)) {
        state.SkipWithError("no database");
        return;
    }
    Data& d = data();
    Platten->Open();
    // round grows each iteration, so field 15 gets a new value and every located row really
    // changes.
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Uses the first 1000 keys. They may repeat, so slightly fewer distinct rows may be
        // edited.
        for (int i = 0; i < 1000; ++i) {
            LocateKey(d.keys[i], Platten);
            Platten->SetField(15, QString::number(round));
            Platten->TryPost();
        }
        Platten->Close();
    }
}

// All three SQLite benchmarks pass the same string, so useDatabase fills Bench.db3 only once.
void BM_SqliteOpen(benchmark::State& s) { databaseOpen(s, QStringLiteral("Provider=SQLite;Data Source=Bench.db3")); }
void BM_SqliteLocate10000(benchmark::State& s) { databaseLocate(s, QStringLiteral("Provider=SQLite;Data Source=Bench.db3")); }
void BM_SqliteSave1000Rows(benchmark::State& s) { databaseSave(s, QStringLiteral("Provider=SQLite;Data Source=Bench.db3")); }
void BM_PostgresOpen(benchmark::State& s) { databaseOpen(s, postgresConnection()); }
void BM_PostgresLocate10000(benchmark::State& s) { databaseLocate(s, postgresConnection()); }
void BM_PostgresSave1000Rows(benchmark::State& s) { databaseSave(s, postgresConnection()); }
BENCHMARK(BM_SqliteOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteLocate10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSave1000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostgresOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgresLocate10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostgresSave1000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists before any benchmark touches tables or databases.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown options end the run with exit code 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Frees the tables and closes the connection after every benchmark has run.
    FreeTables();
    QuorixDataModule().Disconnect();
    return 0;
}
