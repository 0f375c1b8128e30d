// The data module over an SQLite file: column map, conversion of text
// tables, remnant identifiers on posting, refresh, scripts, field list,
// connection failures and the database log.

#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"

#include <QSqlError>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fixture for the data module tests: each test gets a temporary home holding a copy of the master
// data fixture folder, with dialogs replaced by a scripted seam that records every question and
// answers from a queue of buttons.
class DatenModulTest : public testing::Test {
protected:
    testsupport::TempHome home;
    // Non-owning pointer to the scripted dialogs. Ownership passes to platform::setDialogs in
    // SetUp, so the pointer is used only until TearDown puts the earlier dialogs back.
    platform::ScriptedDialogs* seam = nullptr;
    // The dialogs that were installed before this test. They are handed back in TearDown.
    std::unique_ptr<platform::Dialogs> previousSeam;
    // Holds the ",." number format for the whole test, so number text read back from fields is
    // compared under one fixed format.
    std::unique_ptr<ScopedNumberFormat> format;

    void SetUp() override
    {
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        // The seam goes in before the program state is reset and the data is copied, so every
        // question raised from here on is recorded rather than shown.
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        // If the copy fails, ASSERT_TRUE ends SetUp and gtest skips the test body, so no test runs
        // on a half-filled home.
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath("masterdata")));
    }

    void TearDown() override
    {
        // Tables are freed before the connection is dropped. The tests that restart the module use
        // the same order.
        FreeTables();
        QuorixDataModule().Disconnect();
        // Empty values clear the log file, log user and abort handler that LogLines and
        // ConnectionFailureAsksAbortOrRetry set, so none of them reaches the next test.
        SetDatabaseLogFile({});
        SetDatabaseLogUser({});
        SetDatabaseAbortHandler({});
        Program().reset();
        platform::setDialogs(std::move(previousSeam));
    }

    // Switches the program to database mode with an SQLite connection text, then builds the master
    // tables over it. A failing ASSERT_NE returns only from this helper, which is why later tests
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void useSqlite()
    {
        Program().DatabaseMode = true;
        Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stamm.db3");
        CreateTables();
        ASSERT_NE(Rest, nullptr);
    }

    // Runs one statement on the data module's own connection and returns the first column of the
    // first row. A failing statement or an empty result gives an invalid QVariant, which toInt()
    // reads as 0 and toString() as "".
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
};

} // namespace

// MapColumn turns a text-table column into a database field index, and 0 means no field. Several
// columns can share one field: Platten columns 44 and 63 both map to field 39, and 68 and 95 both
// map to 47.
TEST_F(DatenModulTest, ColumnMapSpotChecks)
{
    const struct {
        const char* table;
        int column;
        int field;
    } cases[] = {
        {"Platten", 1, 1},   {"Platten", 2, 61},   {"Platten", 3, 71},   {"Platten", 22, 64},  {"Platten", 23, 74},
        {"Platten", 35, 80}, {"Platten", 36, 94},  {"Platten", 44, 39},  {"Platten", 63, 39},  {"Platten", 49, 0},
        {"Platten", 68, 47}, {"Platten", 95, 47},  {"Platten", 93, 30},  {"Platten", 200, 6},  {"Platten", 218, 59},
        {"Platten", 300, 300}, {"Artikel", 3, 8},  {"Artikel", 11, 11},  {"Stangen", 2, 60},   {"Stangen", 30, 0},
        {"Stangen", 45, 45}, {"Stangen", 64, 83},  {"Kanten", 2, 4},     {"Kanten", 10, 11},   {"Service", 6, 5},
        {"Service", 7, 0},   {"Kunden", 5, 1},     {"Kunden", 1, 2},     {"Kunden", 14, 15},   {"Rest", 8, 10},
        {"Rest", 10, 12},    {"Rest", 11, 0},
    };
    for (const auto& c : cases) {
        // Each table is built from its name alone, with no CreateTables and no connection, so the
        // column map is checked without any database.
        TDatenBank t(QString::fromLatin1(c.table));
        EXPECT_EQ(t.MapColumn(c.column, false), c.field) << c.table << " #" << c.column;
    }
    // With false, an unmapped column such as Platten #49 returns 0 silently. With true, the same
    // lookup shows one message naming the table and the column.
    EXPECT_TRUE(seam->asked().isEmpty());
    TDatenBank boards(QStringLiteral("Platten"));
    EXPECT_EQ(boards.MapColumn(49, true), 0);
    EXPECT_EQ(seam->askedTexts(), QStringList({"Datenbank-Feld nicht gefunden!\r\nPlatten #49"}));
}

TEST_F(DatenModulTest, ConnectionTextChoosesTheDriver)
{
    // The driver follows the Provider value: SQLite gives QSQLITE, a PostgreSQL provider gives
    // QPSQL, and a Jet provider falls to QODBC.
    EXPECT_EQ(DriverOfConnection("Provider=SQLite;Data Source=x.db3"), "QSQLITE");
    EXPECT_EQ(DriverOfConnection("Provider=PostgreSQL OLE DB Provider;Data Source=srv"), "QPSQL");
    EXPECT_EQ(DriverOfConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\x.mdb"), "QODBC");
    // Keys come back upper-cased. Spaces around keys and values are trimmed, quotes are stripped,
    // and a trailing ";" adds no entry.
    const auto parts = ParseConnectionText("Provider=SQLOLEDB; Data Source = srv ;Initial Catalog=\"Quorix\";");
    EXPECT_EQ(parts.value("DATA SOURCE"), "srv");
    EXPECT_EQ(parts.value("INITIAL CATALOG"), "Quorix");
}

TEST_F(DatenModulTest, SecondCursorsTakeTheBaseName)
{
    useSqlite();
    EXPECT_EQ(PlattenLookup->TableName(), "Platten");
    EXPECT_EQ(RestLookup->TableName(), "Rest");
    // A lookup cursor has its own table object but the same base table name. Stangen and Kunden
    // read database tables whose names differ from the program's names.
    EXPECT_NE(PlattenLookup->Table(), Platten->Table());
    EXPECT_EQ(PlattenLookup->Table()->TableName(), "Platten");
    EXPECT_EQ(Stangen->Table()->TableName(), "Laengenwerkstoff");
    EXPECT_EQ(Kunden->Table()->TableName(), "Adressen");
}

TEST_F(DatenModulTest, ImportOfTextTables)
{
    useSqlite();
    Kunden->ImportDat();
    Platten->ImportDat();
    Platten->ImportDat(); // a second run updates the rows
    // After two imports there are still 5 rows, so the second import updates rows by key instead
    // of adding duplicates.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"Platten\"").toInt(), 5);
    EXPECT_EQ(scalar("SELECT \"Laenge1\" FROM \"Platten\" WHERE \"Platten\"='MDF 19'").toDouble(), 2800.0);
    EXPECT_EQ(scalar("SELECT \"Bestellnr10\" FROM \"Platten\" WHERE \"Platten\"='MDF 19'").toString(), "BNR10");
    // A customer without "Suchwort" is keyed by its name.
    EXPECT_EQ(scalar("SELECT \"Ort\" FROM \"Adressen\" WHERE \"Suchwort\"='Ohne Suchwort'").toString(), "Ulm");
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("\n").toStdString();

    // Price group and price unit share one field: an empty price unit
    // keeps the price group.
    home.writeFile("Platten.DAT", codepage::toAnsi(QStringLiteral("P1|1|1|") + QString(40, u'|') + "A|\r\n"));
    // In "P1|1|1|" followed by 40 "|" and "A|", the value A falls in column 44, the price group.
    // Column 63, the price unit, is empty. Both map to field 39, and the empty unit must not
    // overwrite A.
    Platten->ImportDat();
    EXPECT_EQ(scalar("SELECT \"Preisgruppe\" FROM \"Platten\" WHERE \"Platten\"='P1'").toString(), "A");
}

TEST_F(DatenModulTest, RemnantWithIdZeroTakesTheLowestFreeId)
{
    useSqlite();
    Platten->ImportDat();
    Rest->ImportDat(); // identifiers 1, 2, 3, 5, 12
    Rest->Open();
    LocateKey("2", Rest);
    Rest->Append();
    Rest->SetField(2, "MDF 19");
    // No identifier was set, so posting takes the lowest free one: 4 fills the gap among 1, 2, 3,
    // 5, 12.
    Rest->TryPost();
    EXPECT_EQ(Rest->GetField(1), "4");
    Rest->Append();
    // An explicit "0" counts as no identifier. With 4 now taken, the lowest free one is 6.
    Rest->SetField(1, "0");
    Rest->SetField(2, "MDF 19");
    Rest->TryPost();
    EXPECT_EQ(Rest->GetField(1), "6");
    // Field 10 holds the board's order number, which posting copies from Platten for MDF 19.
    EXPECT_EQ(Rest->GetField(10), "BNR10"); // filled from the board on posting
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"Rest\" WHERE \"ID\" IN (4, 6)").toInt(), 2);
    // An empty table: 0 becomes 1.
    QSqlQuery(QSqlDatabase::database(QuorixDataModule().ConnectionName())).exec("DELETE FROM \"Rest\"");
    // The rows were deleted outside this table's cursor, so Refresh must run before posting for
    // the table to see that no identifiers are left and hand out 1.
    Rest->Table()->Refresh();
    Rest->Append();
    Rest->SetField(2, "X");
    Rest->TryPost();
    EXPECT_EQ(Rest->GetField(1), "1");
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("\n").toStdString();
}

TEST_F(DatenModulTest, FailedPostIsReportedAndCancelled)
{
    useSqlite();
    Service->ImportDat();
    Service->Open();
    Service->Append();
    Service->SetField(1, "BOHREN"); // the key exists already
    Service->SetField(2, "doppelt");
    // BOHREN already exists, so the post fails. One database error is shown, the pending change is
    // dropped, and the table keeps its 3 rows.
    Service->TryPost();
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().startsWith("Datenbank-Fehler:"));
    EXPECT_FALSE(Service->Table()->HasPendingChange());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"Service\"").toInt(), 3);
}

TEST_F(DatenModulTest, RefreshKeepsTheCurrentRow)
{
    useSqlite();
    for (TDatenBank* t : {Artikel, Service})
        t->ImportDat();
    // The tables and the connection are rebuilt after the import, so Service opens from what the
    // database holds.
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    Service->Open();
    LocateKey("MONTAGE", Service);
    // This row is added directly on the connection, so only a refresh brings it into the open
    // table.
    QSqlQuery(QSqlDatabase::database(QuorixDataModule().ConnectionName()))
        .exec("INSERT INTO \"Service\" (\"Service\", \"Preis\") VALUES ('ANFAHRT', 30)");
    const QString mark = Service->GetBookmark();
    // Calls the timer's handler directly, as the timer would. The cursor stays on MONTAGE
    // afterwards.
    QuorixDataModule().RefreshTimerTimer();
    EXPECT_EQ(Service->GetField(1), "MONTAGE");
    Service->First();
    Service->SetBookmark(mark); // bookmarks hold across a refresh
    EXPECT_EQ(Service->GetField(1), "MONTAGE");
    // The key was inserted as 'ANFAHRT' and is found by "anfahrt", so LocateKey ignores case here.
    EXPECT_TRUE(LocateKey("anfahrt", Service));
    EXPECT_EQ(Service->GetField(3), "30");
    // The timer runs only above 100 ms.
    QuorixDataModule().SetRefreshSeconds(0);
    EXPECT_FALSE(QuorixDataModule().RefreshTimer.isActive());
    QuorixDataModule().SetRefreshSeconds(30);
    EXPECT_TRUE(QuorixDataModule().RefreshTimer.isActive());
    // 30 seconds gives an interval of 30000 ms.
    EXPECT_EQ(QuorixDataModule().RefreshTimer.interval(), 30000);
    // Switched off again so the timer cannot fire after this test.
    QuorixDataModule().SetRefreshSeconds(0);
}

TEST_F(DatenModulTest, ScriptsRunWholeOrNotAtAll)
{
    useSqlite();
    Service->ImportDat();
    // The first statement ends in a "--" comment, and the second has a ";" inside a quoted value.
    // Both must run as written, so the script is split only at ";" outside quotes and comments.
    home.writeFile("Upgrade.SQL", "UPDATE \"Service\" SET \"Preis\" = 1; -- all prices\n"
                                  "INSERT INTO \"Service\" (\"Service\") VALUES ('A;B');\n");
    // An existing .DONE file is replaced by the script that just ran, as the check on its first
    // word shows.
    home.writeFile("Upgrade.SQL.DONE", "old");
    // The Ok answers the question that comes before the script runs. Without a queued Ok the
    // script is not run.
    seam->queueButton(platform::Button::Ok);
    EXPECT_TRUE(RunSqlScript(home.file("Upgrade.SQL")));
    EXPECT_EQ(seam->askedTexts().last(), QString::fromUtf8("Die Änderungen wurden durchgeführt!"));
    EXPECT_FALSE(QFileInfo::exists(home.file("Upgrade.SQL")));
    EXPECT_TRUE(home.readFile("Upgrade.SQL.DONE").startsWith("UPDATE"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"Service\" WHERE \"Service\"='A;B'").toInt(), 1);

    // A failing statement undoes the statements before it.
    seam->clearAsked();
    // The UPDATE succeeds but the INSERT names a missing table. MAX(Preis) staying at 1 shows the
    // UPDATE was undone too.
    home.writeFile("Bad.SQL", "UPDATE \"Service\" SET \"Preis\" = 2;\nINSERT INTO \"Gibtsnicht\" VALUES (1);\n");
    seam->queueButton(platform::Button::Ok);
    EXPECT_FALSE(RunSqlScript(home.file("Bad.SQL")));
    // Three messages appear: the confirmation, the database error naming the missing table, and
    // the closing failure note. The failed script stays in place.
    ASSERT_EQ(seam->askedTexts().size(), 3);
    EXPECT_TRUE(seam->askedTexts()[1].startsWith("Datenbak-Fehler:"));
    EXPECT_TRUE(seam->askedTexts()[1].contains("Gibtsnicht"));
    EXPECT_EQ(seam->askedTexts()[2], QString::fromUtf8("FEHLER! Die Änderungen wurden NICHT durchgeführt!"));
    EXPECT_EQ(scalar("SELECT MAX(\"Preis\") FROM \"Service\"").toDouble(), 1.0);
    EXPECT_TRUE(QFileInfo::exists(home.file("Bad.SQL")));

    // Cancel runs nothing.
    seam->queueButton(platform::Button::Cancel);
    // With Cancel nothing runs, false is returned, and the script file is kept.
    EXPECT_FALSE(RunSqlScript(home.file("Bad.SQL")));
    EXPECT_TRUE(QFileInfo::exists(home.file("Bad.SQL")));
}

TEST_F(DatenModulTest, FieldListNamesTheTextColumns)
{
    useSqlite();
    // The list is written into the temporary folder, the test's own here.
    const testsupport::ScopedTempFolder temp;
    // The document opener is set to the command "true", which exits at once, so writing the list
    // opens no viewer. It is reset right after.
    platform::setDocumentOpener(QStringLiteral("true"));
    const QString file = Service->ShowFieldList();
    EXPECT_TRUE(file.startsWith(temp.path())) << qPrintable(file);
    platform::setDocumentOpener({});
    QStringList lines;
    ASSERT_TRUE(codepage::readAnsiLines(file, &lines));
    EXPECT_EQ(QFileInfo(file).fileName(), "Service.TXT");
    // Each line is "number = field name", followed by the field's label in brackets where it has
    // one. Service has 6 lines.
    EXPECT_EQ(lines.value(0), "1 = Service   [Suchbegriff]");
    EXPECT_EQ(lines.value(3), "4 = Preis   [Preis]");
    EXPECT_EQ(lines.value(4), "5 = Info");
    EXPECT_EQ(lines.size(), 6);
}

TEST_F(DatenModulTest, ConnectionFailureAsksAbortOrRetry)
{
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=/nonexistent-folder/x/y.db3");
    int aborted = 0;
    SetDatabaseAbortHandler([&] { ++aborted; });
    // Two answers are queued: Retry makes a second attempt, and Abort then calls the abort handler
    // once. This gives two messages, each offering Abort and Retry.
    seam->queueButton(platform::Button::Retry);
    seam->queueButton(platform::Button::Abort);
    EXPECT_FALSE(OpenDatabase());
    EXPECT_EQ(aborted, 1);
    ASSERT_EQ(seam->askedTexts().size(), 2);
    EXPECT_TRUE(seam->askedTexts()[0].startsWith(QString::fromUtf8("Fehler beim Öffnen der Datenbank:\r\n")));
    EXPECT_TRUE(seam->askedTexts()[0].contains("\r\nERROR = "));
    EXPECT_EQ(seam->asked()[0].buttons, QList<platform::Button>({platform::Button::Abort, platform::Button::Retry}));
    // Text mode needs no connection.
    Program().DatabaseMode = false;
    // In text mode OpenDatabase returns true without touching the unreachable data source.
    EXPECT_TRUE(OpenDatabase());
}

TEST_F(DatenModulTest, LogLines)
{
    useSqlite();
    Service->ImportDat();
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    // The log file is given by a plain name, and the test reads it back from the home folder.
    SetDatabaseLogFile(namegate::Named::own(QStringLiteral("quorix-db.log")));
    // A fixed clock makes the time stamp predictable: 2 January 2024 03:04:05 is written as
    // "02.01.2024 03:04:05".
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    SetDatabaseLogUser([] { return QStringLiteral("Ben"); });
    // The first Open creates the log, so it runs under umask 022 and the file is created with mode
    // 0644, as checked below.
    const mode_t mask = ::umask(022);
    Service->Open();
    ::umask(mask);
    // Opening a table that is already open writes no second OPEN line. The counts show the rows: 3
    // at OPEN and 2 at CLOSE, after the delete.
    Service->Open(); // already open: no second line
    LocateKey("BOHREN", Service);
    Service->Delete();
    Service->Close();
    EXPECT_EQ(home.readFile("quorix-db.log"), QByteArray("02.01.2024 03:04:05  Ben  OPEN Service 3\r\n"
                                                         "02.01.2024 03:04:05  Ben  DEL Service: BOHREN\r\n"
                                                         "02.01.2024 03:04:05  Ben  CLOSE Service 2\r\n"));
    // Every user who shares the folder appends to the log, whoever made it:
    // in a private folder its maker alone, in a group folder its group.
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file("quorix-db.log")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0644u);
    // The home folder becomes group-writable with the setgid bit. A log created in it under umask
    // 077 must still come out as 0664, keeping the group's write access.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 02775), 0);
    SetDatabaseLogFile(namegate::Named::own(QStringLiteral("quorix-gruppe.log")));
    ::umask(077);
    WriteDatabaseLog(QStringLiteral("Gruppe"));
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(home.file("quorix-gruppe.log")).constData(), &made), 0);
    // 07777 also covers the setuid, setgid and sticky bits, so the file must carry none of them.
    EXPECT_EQ(made.st_mode & 07777, 0664u);
}

TEST_F(DatenModulTest, OpeningReportsAMissingDatabaseTable)
{
    useSqlite();
    EXPECT_EQ(MasterTableByName("Laengenwerkstoff"), Stangen);
    // Tables can be found by their database names, without regard to case. An unknown name gives
    // nullptr.
    EXPECT_EQ(MasterTableByName("adressen"), Kunden);
    EXPECT_EQ(MasterTableByName("Nichts"), nullptr);
    // Points Stangen at a table name the database does not have. Open fails with one database
    // error, and with the name restored it opens again.
    Stangen->Table()->SetTableName(QString::fromUtf8("Längenwerkstoff"));
    EXPECT_FALSE(Stangen->Open());
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().startsWith("Datenbank-Fehler:"));
    Stangen->Table()->SetTableName(QStringLiteral("Laengenwerkstoff"));
    EXPECT_TRUE(Stangen->Open());
}

// A database's refusal is told as one line: the program's German sentence
// for what happened, then the database's own code and every line it wrote.
TEST(DatabaseErrorText, TheServersLinesFollowAGermanSentenceOnOneLine)
{
    struct Case {
        const char* code;
        const char* sentence;
    };
    // Each SQLSTATE code chooses its own German sentence. XX000 stands for codes without their own
    // sentence and gets the general one.
    const Case cases[] = {{"40P01", "Die Datenbank hat zwei Programme gefunden, die aufeinander warten"},
                          {"40001", "Die Datenbank hat diese Änderung wegen einer gleichzeitigen Änderung"},
                          {"55P03", "Die Daten sind von einem anderen Programm gesperrt"},
                          {"23505", "Der Schlüssel ist in der Tabelle schon vorhanden"},
                          {"57P01", "Die Verbindung zur Datenbank ist unterbrochen"},
                          {"XX000", "Die Datenbank meldet einen Fehler"}};
    for (const Case& c : cases) {
        const QSqlError error(QStringLiteral("QPSQL: Unable to create query"),
                              QStringLiteral("ERROR:  deadlock detected\nDETAIL:  Process 1 waits for ShareLock.\r\n"
                                             "HINT:  See server log for query details.\n"),
                              QSqlError::StatementError, QString::fromLatin1(c.code));
        const QString text = DatabaseErrorText(error);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.sentence))) << text.toStdString();
        // The server's lines follow "(Code …): " joined by "; ", with the driver text last. The
        // two spaces after each "ERROR:", "DETAIL:" and "HINT:" become one, and the mixed LF and
        // CRLF line ends are all dropped.
        EXPECT_TRUE(text.endsWith(QStringLiteral("(Code %1): ERROR: deadlock detected; DETAIL: Process 1 waits for "
                                                 "ShareLock.; HINT: See server log for query details.; QPSQL: Unable "
                                                 "to create query")
                                      .arg(QString::fromLatin1(c.code))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')));
    }
    // An empty QSqlError gives an empty text, not a sentence.
    EXPECT_EQ(DatabaseErrorText(QSqlError()), QString());
}

namespace {

// While a write transaction is open, every other program's write waits for
// it: a notice is kept till its COMMIT or ROLLBACK, a question is not asked.
TEST_F(DatenModulTest, NothingIsAskedOrShownWhileAWriteTransactionIsOpen)
{
    // ASSERT_NO_FATAL_FAILURE stops the test when useSqlite's own assertion fails, since that
    // assertion returns only from the helper.
    ASSERT_NO_FATAL_FAILURE(useSqlite());
    // The held messages must come out the same way whether the transaction ends in COMMIT or
    // ROLLBACK.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "COMMIT" : "ROLLBACK");
        seam->clearAsked();
        MasterDataWriteTransaction transaction;
        QString error;
        ASSERT_TRUE(transaction.Begin(&error)) << error.toStdString();
        EXPECT_TRUE(platform::HoldingOthers::active());
        platform::showNotice(QStringLiteral("Tabelle Rest: Bestand reicht nicht mehr"), platform::Icon::Warning);
        // The question returns false without being shown.
        EXPECT_FALSE(platform::confirmMasterDataChange(QStringLiteral("Soll die Platte angelegt werden?")));
        EXPECT_TRUE(seam->asked().isEmpty());
        if (commit)
            EXPECT_TRUE(transaction.Commit(&error)) << error.toStdString();
        else
            transaction.Rollback();
        EXPECT_FALSE(platform::HoldingOthers::active());
        // Once the transaction ends, the held notice and the question text come out together as
        // one dialog.
        ASSERT_EQ(seam->asked().size(), 1);
        EXPECT_TRUE(seam->asked().at(0).text.startsWith(QStringLiteral("Tabelle Rest: Bestand reicht nicht mehr")));
        EXPECT_TRUE(seam->asked().at(0).text.contains(QStringLiteral("Soll die Platte angelegt werden?")));
    }
}

// The connection the server or the network dropped is opened again on the
// next use, never inside a write transaction; the worker is told once.
TEST_F(DatenModulTest, AClosedConnectionIsOpenedAgainOnItsNextUseAndToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(useSqlite());
    ASSERT_TRUE(Rest->Open());
    // Closes the module's connection directly, as a dropped server connection would leave it.
    QSqlDatabase::database(QuorixDataModule().ConnectionName(), false).close();
    {
        MasterDataWriteTransaction transaction;
        QString error;
        ASSERT_TRUE(transaction.Begin(&error)) << error.toStdString();
        // Inside the transaction nothing is opened over it.
        EXPECT_EQ(ReopenLostDatabaseConnection(&error), DatabaseConnection::Answered);
        transaction.Rollback();
    }
    const QStringList told = seam->askedTexts();
    EXPECT_EQ(told.join('\n').count(QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und wurde neu geöffnet.")), 1)
        << told.join('\n').toStdString();
    seam->clearAsked();
    // Dropped again: a table's refresh opens it.
    QSqlDatabase::database(QuorixDataModule().ConnectionName(), false).close();
    QString error;
    // The refresh opens the dropped connection and tells about it once. The next refresh, on a
    // live connection, tells nothing.
    EXPECT_TRUE(RefreshMasterTablesFromDatabase(&error)) << error.toStdString();
    EXPECT_EQ(seam->askedTexts(), QStringList{QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und wurde neu geöffnet.")});
    seam->clearAsked();
    EXPECT_TRUE(RefreshMasterTablesFromDatabase(&error)) << error.toStdString();
    EXPECT_TRUE(seam->asked().isEmpty());
    // A file that cannot be opened is named.
    QSqlDatabase db = QSqlDatabase::database(QuorixDataModule().ConnectionName(), false);
    const QString name = db.databaseName();
    db.close();
    // The module's connection is pointed at a file in a folder that does not exist, so reopening
    // must fail and name that file.
    db.setDatabaseName(home.file(QStringLiteral("fehlt/Stamm.db3")));
    EXPECT_FALSE(RefreshMasterTablesFromDatabase(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden").arg(home.file("fehlt/Stamm.db3"))))
        << error.toStdString();
    // The original database name is restored so the rest of the test and TearDown work on the real
    // file.
    db.setDatabaseName(name);
}

} // namespace
