#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "foundation/MasterTableFile.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace mastertable;

namespace {

struct Notices {
    platform::ScriptedDialogs* seam;
    std::unique_ptr<platform::Dialogs> previous;
    Notices()
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        previous = platform::setDialogs(std::move(s));
    }
    ~Notices() { platform::setDialogs(std::move(previous)); }
};

void nameColumns(TMemoryDataBase& t, int n)
{
    for (int i = 0; i < n; ++i)
        t.SetFieldName(i, QStringLiteral("F%1").arg(i + 1));
}

QByteArray ansi(const char* utf8) { return codepage::toAnsi(QString::fromUtf8(utf8)); }

} // namespace

TEST(MasterTableFile, ValuesReadAndWriteInTheFileForm)
{
    testsupport::TempHome home;
    home.writeFile("T.DAT", QByteArray("A||C|\r\nB|x\nD|E|||\r\n\r\n"));
    TMemoryDataBase t;
    nameColumns(t, 5);
    ASSERT_TRUE(loadTable(t, home.file("T.DAT")));
    ASSERT_EQ(t.RecordCount(), 4);
    t.SetCurrentRow(0);
    EXPECT_EQ(t.AsText(0), "A");
    EXPECT_EQ(t.AsText(1), "");
    EXPECT_EQ(t.AsText(2), "C");
    t.SetCurrentRow(1);
    EXPECT_EQ(t.AsText(1), "x"); // a last value without a trailing separator
    ASSERT_TRUE(saveTable(t, home.file("T.DAT"), false));
    // The empty row sorts first; "A|B" gains its separator; trailing empty
    // values are dropped.
    EXPECT_EQ(home.readFile("T.DAT"), QByteArray("\r\nA||C|\r\nB|x|\r\nD|E|\r\n"));
    EXPECT_EQ(t.CurrentRow(), 3); // the last row after writing
}

TEST(MasterTableFile, RemnantIdsArePaddedAndExtraColumnsAreNotWritten)
{
    testsupport::TempHome home;
    TMemoryDataBase t;
    nameColumns(t, 3);
    t.Append();
    t.SetText(0, "7");
    t.SetText(1, "MDF 19");
    t.SetText(9, "kept in memory only");
    t.Append();
    t.SetText(0, "12345");
    EXPECT_EQ(t.FieldCount(), 3);
    ASSERT_TRUE(saveTable(t, home.file("Rest.DAT"), true));
    EXPECT_EQ(home.readFile("Rest.DAT"), QByteArray("0007|MDF 19|\r\n12345|\r\n"));
    t.SetCurrentRow(0);
    EXPECT_EQ(t.AsText(9), "kept in memory only");
    // The same for rows as read from a file.
    home.writeFile("Rest.DAT", QByteArray("7|MDF 19|1|2|3|\r\n|\r\n"));
    ASSERT_TRUE(loadTable(t, home.file("Rest.DAT")));
    t.First();
    EXPECT_EQ(t.AsText(3), "2");
    EXPECT_EQ(t.AsText(4), "3"); // beyond the named columns: read, not written
    ASSERT_TRUE(saveTable(t, home.file("Rest.DAT"), true));
    EXPECT_EQ(home.readFile("Rest.DAT"), QByteArray("0000|\r\n0007|MDF 19|1|\r\n"));
}

TEST(MasterTableFile, SeparatorAndLineBreaksInValuesCannotShiftColumns)
{
    testsupport::TempHome home;
    TMemoryDataBase t;
    nameColumns(t, 3);
    t.Append();
    t.SetText(0, "K");
    t.SetText(1, QString::fromUtf8("a|b\r\nc\nd"));
    t.SetText(2, "Z");
    ASSERT_TRUE(saveTable(t, home.file("X.DAT"), false));
    EXPECT_EQ(home.readFile("X.DAT"), ansi("K|a¦b c d|Z|\r\n"));
    ASSERT_TRUE(loadTable(t, home.file("X.DAT")));
    t.First();
    EXPECT_EQ(t.AsText(2), "Z");
}

TEST(MasterTableFile, MissingFileIsAnEmptyTable)
{
    testsupport::TempHome home;
    TMemoryDataBase t;
    nameColumns(t, 2);
    t.Append();
    EXPECT_TRUE(loadTable(t, home.file("Nothing.DAT")));
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.CurrentRow(), -1);
}

TEST(MasterTableFile, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    testsupport::TempHome home;
    home.writeFile("T.DAT", QByteArray("OLD|\r\n"));
    home.writeFile("plain", QByteArray("a file, not a folder"));
    TMemoryDataBase t;
    nameColumns(t, 1);
    t.Append();
    t.SetText(0, "NEW");
    QString error;
    EXPECT_FALSE(saveTable(t, home.file("plain/T.DAT"), false, &error));
    EXPECT_FALSE(error.isEmpty());
    // The table file is replaced only by a complete new one.
    ASSERT_TRUE(saveTable(t, home.file("T.DAT"), false));
    EXPECT_EQ(home.readFile("T.DAT"), QByteArray("NEW|\r\n"));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

TEST(MasterTableFile, LineOrder)
{
    // Each pair: the first sorts before the second.
    const std::pair<const char*, const char*> cases[] = {
        {"", "A|"},
        {"A|x|", "AB|x|"},           // the separator before any letter
        {"A|", "b|"},                // case ignored
        {"a|", "A|"},                // equal but for case: lower case first
        {"1|", "10|"},
        {"10|", "2|"},
        {"9|", "A|"},                // digits before letters
        {"MDF 19|", "MDF19|"},       // blank before digit
        {"Apfel|", "Äpfel|"},        // the umlaut only breaks the tie
        {"Äpfel|", "Apfelbaum|"},
        {"Ärger|", "B|"},            // "Ä" counts as "A"
        {"Masse|", "Maße|"},         // "ß" counts as "ss"
        {"Maße|", "Massel|"},
        {"ALU U-PROFIL|", "ALU UPROFILE|"}, // hyphen ignored
        {"CO-OP|", "COOPER|"},
        {"COOP|", "CO-OP|"},         // hyphen decides only a tie
    };
    for (const auto& [a, b] : cases) {
        const QString qa = QString::fromUtf8(a), qb = QString::fromUtf8(b);
        EXPECT_LT(compareLines(qa, qb), 0) << a << " vs " << b;
        EXPECT_GT(compareLines(qb, qa), 0) << b << " vs " << a;
        EXPECT_EQ(masterTableLineLess(qa, qb), collationKey(qa) < collationKey(qb));
    }
    EXPECT_LT(compareLines(QString::fromUtf8("Ö|"), QStringLiteral("P|")), 0);
    EXPECT_EQ(compareTextNoCase(QString::fromUtf8("äRGER"), QString::fromUtf8("Ärger")), 0);

    // The comparison and the sort key agree on random texts.
    const QString alphabet = QString::fromUtf8("aAbBsSßäÄoöÖ1 0|-'é");
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    for (int n = 0; n < 3000; ++n) {
        QString a, b;
        for (int k = int(next() % 6); k > 0; --k)
            a += alphabet.at(int(next() % alphabet.size()));
        for (int k = int(next() % 6); k > 0; --k)
            b += alphabet.at(int(next() % alphabet.size()));
        const std::u16string ka = collationKey(a), kb = collationKey(b);
        const int byKey = ka < kb ? -1 : (kb < ka ? 1 : 0);
        ASSERT_EQ(compareLines(a, b), byKey) << a.toStdString() << " / " << b.toStdString();
        const std::u16string na = collationKey(a, false), nb = collationKey(b, false);
        ASSERT_EQ(compareTextNoCase(a, b), na < nb ? -1 : (nb < na ? 1 : 0)) << a.toStdString() << " / " << b.toStdString();
    }
    EXPECT_EQ(compareLines(QStringLiteral("X|"), QStringLiteral("X|")), 0);
}

TEST(MasterTableFile, CanonicalFilesRoundTripByteForByte)
{
    const QStringList tables{"Artikel", "Platten", "Stangen", "Kanten", "Service", "Kunden", "Rest"};
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    for (const QString& name : tables) {
        const QString file = name + ".DAT";
        const QByteArray before = home.readFile(file);
        ASSERT_FALSE(before.isEmpty()) << file.toStdString();
        TMemoryDataBase t;
        nameColumns(t, 93);
        ASSERT_TRUE(loadTable(t, home.file(file)));
        ASSERT_TRUE(saveTable(t, home.file(file), name == "Rest"));
        EXPECT_EQ(home.readFile(file), before) << file.toStdString();
    }
}

TEST(MemoryDataBase, CursorAndCells)
{
    Notices n;
    TMemoryDataBase t;
    EXPECT_FALSE(t.First());
    EXPECT_EQ(t.CurrentRow(), -1);
    nameColumns(t, 2);
    for (const char* k : {"A", "K", "P"}) {
        t.Append();
        t.SetText(0, k);
    }
    EXPECT_TRUE(t.First());
    EXPECT_TRUE(t.Next());
    EXPECT_TRUE(t.Next());
    EXPECT_FALSE(t.Next()); // stays on the last row
    EXPECT_EQ(t.CurrentRow(), 2);
    EXPECT_TRUE(t.Prior());
    EXPECT_EQ(t.AsText(QStringLiteral("F1")), "K");
    EXPECT_EQ(t.FieldIndex(QStringLiteral("f1")), -1); // exact case
    EXPECT_EQ(n.seam->askedTexts().value(0), QStringLiteral("Feld nicht gefunden: \"f1\""));

    t.FindNearest(0, QStringLiteral("m"), true);
    EXPECT_EQ(t.AsText(0), "P");
    t.FindNearest(0, QStringLiteral("Z"), true);
    EXPECT_EQ(t.CurrentRow(), 2);
    t.FindNearest(0, QStringLiteral("K"), true);
    EXPECT_EQ(t.CurrentRow(), 1);

    t.Last();
    t.Delete();
    EXPECT_EQ(t.CurrentRow(), 2); // one past the end
    EXPECT_FALSE(t.GetValue(0).isValid());
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST(MemoryDataBase, LocateFindsTheFirstRowAndStaysInStepWithChanges)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    TMemoryDataBase t;
    nameColumns(t, 2);
    for (const char* k : {"0012", "abc", "7", "ABC", "0012"}) {
        t.Append();
        t.SetText(0, k);
    }
    EXPECT_TRUE(t.Locate(0, QStringLiteral("12"), false, true));
    EXPECT_EQ(t.CurrentRow(), 0);
    EXPECT_TRUE(t.Locate(0, QStringLiteral("Abc"), true, false));
    EXPECT_EQ(t.CurrentRow(), 1);
    EXPECT_FALSE(t.Locate(0, QStringLiteral("Abc"), false, false)); // exact without flags
    EXPECT_TRUE(t.Locate(0, QStringLiteral("abc"), false, false));

    // Change the key of row 1: the next match is row 3.
    t.SetCurrentRow(1);
    t.SetText(0, "xyz");
    EXPECT_TRUE(t.Locate(0, QStringLiteral("ABC"), true, false));
    EXPECT_EQ(t.CurrentRow(), 3);
    // Delete row 0: the other "0012" moves up to row 3.
    t.SetCurrentRow(0);
    t.Delete();
    EXPECT_TRUE(t.Locate(0, QStringLiteral("12,0"), false, true));
    EXPECT_EQ(t.CurrentRow(), 3);
    EXPECT_TRUE(t.Locate(0, QStringLiteral("XYZ"), true, false));
    EXPECT_EQ(t.CurrentRow(), 0);
    // Append: found at its new row; a miss leaves the cursor.
    t.Append();
    t.SetText(0, "new");
    t.SetCurrentRow(1);
    EXPECT_TRUE(t.Locate(0, QStringLiteral("NEW"), true, false));
    EXPECT_EQ(t.CurrentRow(), 4);
    EXPECT_FALSE(t.Locate(0, QStringLiteral("none"), true, false));
    EXPECT_EQ(t.CurrentRow(), 4);
    // A text that is no number compares as 0.
    EXPECT_TRUE(t.Locate(0, QStringLiteral("0"), false, true));
    EXPECT_EQ(t.CurrentRow(), 0);
}

// Finds on several threads at once on a table read a moment ago: the key
// indexes, built on the first find of each kind, are built once and every
// find gives the row a find alone gives; the cursor stays where it was.
TEST(MemoryDataBase, FindsOnSeveralThreadsBuildTheIndexOnceAndMoveNoCursor)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    TMemoryDataBase t;
    nameColumns(t, 3);
    constexpr int kRows = 3000;
    for (int r = 0; r < kRows; ++r)
        t.AppendLine(QStringLiteral("Platte %1|%2|Regal %3|").arg(r).arg(r, 4, 10, QLatin1Char('0')).arg(r % 7));
    t.SetCurrentRow(5);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&t, &wrong, k] {
            for (int i = 0; i < kRows; i += 7) {
                const int r = (i + k * 613) % kRows;
                if (t.FindRow(0, QStringLiteral("PLATTE %1").arg(r), true, false) != r)
                    ++wrong;
                if (t.FindRow(1, QString::number(r), false, true) != r)
                    ++wrong;
                if (t.FindRow(0, QStringLiteral("Platte x"), true, false) != -1)
                    ++wrong;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(t.CurrentRow(), 5);
    // The indexes the threads built follow the table's changes.
    t.SetCurrentRow(12);
    t.SetText(0, QStringLiteral("Platte neu"));
    EXPECT_EQ(t.FindRow(0, QStringLiteral("PLATTE NEU"), true, false), 12);
    EXPECT_EQ(t.FindRow(0, QStringLiteral("PLATTE 12"), true, false), -1);
    EXPECT_TRUE(t.Locate(1, QStringLiteral("2999"), false, true));
    EXPECT_EQ(t.CurrentRow(), 2999);
}
