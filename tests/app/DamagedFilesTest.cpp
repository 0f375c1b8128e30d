// Damaged files as the workshop meets them, through the program a job
// runs: a master table cut short by a full disk, holding NUL bytes or the
// mark of another encoding; a booking record edited in place; a picture in
// PDF.INI that is a PNG, cut short or damaged. Each is named and never taken
// as data, and the run ends with its own exit code.

#include "app/Batch.h"
#include "app/StockBooking.h"
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "workspace/Booking.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "workspace/BatchState.h"
#include "workspace/FrameState.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

namespace {

class DamagedFilesTest : public ::testing::Test {
protected:
    struct Outcome {
        int exitCode = -1;
        bool crashed = false;
        QString log;
        QString errors; // the error channel
    };

    void SetUp() override { fresh(); }
    void fresh()
    {
        home = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(home->copyFrom(testsupport::demoPath()));
        const QByteArray optimised = testsupport::OptimisedDemoOrder();
        ASSERT_FALSE(optimised.isEmpty());
        ASSERT_TRUE(home->writeFile("Kueche.WOP", optimised));
    }
    // Runs a script in the data folder; with killAt, the run is killed after
    // that many of a booking's writes.
    Outcome run(const QString& script, int killAt = 0)
    {
        writeText(QStringLiteral("job.bat"), QStringLiteral("LOGFILE=QUORIX.LOG\r\n") + script);
        QFile::remove(home->file("QUORIX.LOG"));
        QProcess p;
        if (killAt > 0)
            qputenv("QUORIX_KILL_AT_BOOKING_STEP", QByteArray::number(killAt));
        // Where a crash report would be written.
        qputenv("TMPDIR", QFile::encodeName(reports.path()));
        testsupport::startBatchProgram(p, home->path(), QStringLiteral("job.bat"), home->path());
        qunsetenv("QUORIX_KILL_AT_BOOKING_STEP");
        qunsetenv("TMPDIR");
        Outcome o;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.crashed = p.exitStatus() == QProcess::CrashExit;
        o.exitCode = o.crashed ? -1 : p.exitCode();
        o.errors = QString::fromLocal8Bit(p.readAllStandardError());
        o.log = readText(QStringLiteral("QUORIX.LOG"));
        return o;
    }
    void writeText(const QString& name, const QString& text) { ASSERT_TRUE(home->writeFile(name, codepage::toAnsi(text))); }
    QString readText(const QString& name) const { return codepage::fromAnsi(home->readFile(name)); }
    // The bytes of the tables and the order.
    QMap<QString, QByteArray> kept() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(home->path()).entryList({QStringLiteral("*.DAT"), QStringLiteral("*.WOP")}))
            files.insert(name, home->readFile(name));
        return files;
    }
    QStringList crashReports() const { return QDir(reports.path()).entryList({QStringLiteral("Quorix-Fehler-*")}); }

    std::unique_ptr<testsupport::TempHome> home;
    testsupport::TempHome reports;
};

QByteArray demoBytes(const char* name)
{
    QFile f(testsupport::demoPath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// The demo's tables damaged as the workshop meets them, then the job that
// opens, optimises, books and saves the kitchen: the run fails before its
// first line naming the table and the line, books nothing and writes no
// table and no order.
TEST_F(DamagedFilesTest, ADamagedTableStopsTheJobBeforeItReadsOrWritesAnything)
{
    const QByteArray boards = demoBytes("Platten.DAT");
    const qsizetype birch = boards.indexOf("MULTIPLEX 18 BIRKE|25");
    ASSERT_GT(birch, 0);
    const QByteArray remnants = demoBytes("Rest.DAT");
    QByteArray articles = demoBytes("Artikel.DAT");
    articles.insert(articles.indexOf('\n') + 1, QByteArray(64, '\0') + "\r\n");
    const int boardLines = int(codepage::splitLines(codepage::fromAnsi(boards.left(birch))).size()) + 1;
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QString damage;
    } cases[] = {
        {"the boards cut after \"MULTIPLEX 18 BIRKE|25\"", "Platten.DAT", boards.left(birch + 21),
         QStringLiteral("Die letzte Zeile (Zeile %1) hat kein Zeilenende").arg(boardLines)},
        {"the remnants cut inside their last line", "Rest.DAT", remnants.left(remnants.size() - 9),
         QStringLiteral("Die letzte Zeile (Zeile %1) hat kein Zeilenende")
             .arg(codepage::splitLines(codepage::fromAnsi(remnants)).size())},
        {"a line of NULs among the articles", "Artikel.DAT", articles,
         QStringLiteral("Zeile 2 enthält NUL-Bytes: die Datei ist beschädigt")},
        {"the boards saved with a UTF-8 mark", "Platten.DAT", QByteArray("\xEF\xBB\xBF") + boards,
         QStringLiteral("Sie beginnt mit der Kennung einer UTF-8-Datei (Byte Order Mark)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const QString file = QString::fromLatin1(c.file);
        ASSERT_TRUE(home->writeFile(file, c.bytes));
        const QMap<QString, QByteArray> before = kept();
        const Outcome o = run(QStringLiteral("ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n"));
        EXPECT_FALSE(o.crashed);
        EXPECT_EQ(o.exitCode, 1) << o.log.toStdString();
        const QString refusal = home->file(file) + QStringLiteral(" wird nicht gelesen: ") + c.damage;
        EXPECT_TRUE(o.log.contains(QStringLiteral("Stammdaten konnten nicht gelesen werden:"))) << o.log.toStdString();
        EXPECT_TRUE(o.log.contains(refusal)) << o.log.toStdString();
        EXPECT_FALSE(o.log.contains(QStringLiteral("VERBUCHEN="))) << o.log.toStdString();
        const QString errorFile = readText(QStringLiteral("job.ERR"));
        EXPECT_TRUE(errorFile.contains(refusal)) << errorFile.toStdString();
        EXPECT_EQ(kept(), before);
    }
}

// A booking cut off after its record was written, whose record is then
// edited in place - a stock figure of its boards changed, a line of them
// taken out: the next run reads the record as damaged, sets it aside and
// names it, and applies nothing of it; the boards stay as they were. The
// same record written anew with other blanks says the same words and is
// finished.
TEST_F(DamagedFilesTest, ABookingRecordEditedInPlaceIsSetAsideNeverApplied)
{
    const QString booking = QStringLiteral("ÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n");
    struct Case {
        const char* name;
        std::function<void(QJsonArray& after)> edit;
        bool compact;  // written without its line breaks
        bool damaged;
    } cases[] = {
        {"a stock figure changed",
         [](QJsonArray& after) {
             QStringList fields = after.at(0).toString().split(QLatin1Char('|'));
             fields[14] = QString::number(fields[14].toInt() + 40);
             after[0] = fields.join(QLatin1Char('|'));
         },
         false, true},
        {"a line taken out", [](QJsonArray& after) { after.removeAt(0); }, false, true},
        {"the same words without line breaks", [](QJsonArray&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const QByteArray boardsBefore = home->readFile("Platten.DAT");
        const Outcome killed = run(booking, 1);
        ASSERT_TRUE(killed.crashed);
        const QStringList records = QDir(home->path()).entryList({QStringLiteral("Buchung-*.JNL")});
        ASSERT_EQ(records.size(), 1);
        ASSERT_EQ(home->readFile("Platten.DAT"), boardsBefore);
        QJsonObject record = QJsonDocument::fromJson(home->readFile(records.first())).object();
        ASSERT_TRUE(record.contains(QStringLiteral("pruefsumme")));
        QJsonArray tables = record.value(QStringLiteral("tabellen")).toArray();
        bool edited = false;
        for (int i = 0; i < tables.size(); ++i) {
            QJsonObject table = tables.at(i).toObject();
            if (table.value(QStringLiteral("tabelle")).toString() != QLatin1String("Platten"))
                continue;
            QJsonArray after = table.value(QStringLiteral("neu")).toArray();
            ASSERT_FALSE(after.isEmpty());
            c.edit(after);
            table[QStringLiteral("neu")] = after;
            tables[i] = table;
            edited = true;
        }
        ASSERT_TRUE(edited);
        record[QStringLiteral("tabellen")] = tables;
        ASSERT_TRUE(home->writeFile(records.first(), QJsonDocument(record).toJson(c.compact ? QJsonDocument::Compact
                                                                                            : QJsonDocument::Indented)));

        const Outcome o = run(booking);
        EXPECT_FALSE(o.crashed);
        const bool booked = codepage::splitLines(readText(QStringLiteral("Kueche.WOP"))).contains(QStringLiteral("Verbucht"));
        if (!c.damaged) {
            EXPECT_EQ(o.exitCode, 0) << o.log.toStdString();
            EXPECT_TRUE(booked);
            EXPECT_NE(home->readFile("Platten.DAT"), boardsBefore);
            continue;
        }
        EXPECT_EQ(o.exitCode, 1) << o.log.toStdString();
        EXPECT_TRUE(o.log.contains(QStringLiteral("Das Buchungsprotokoll %1.pruefen des Auftrags Kueche.WOP ist beschädigt")
                                       .arg(records.first())))
            << o.log.toStdString();
        EXPECT_TRUE(QFile::exists(home->file(records.first() + QStringLiteral(".pruefen"))));
        EXPECT_EQ(home->readFile("Platten.DAT"), boardsBefore);
        EXPECT_FALSE(booked);
    }
}

// A picture PDF.INI names at the head of the statistics: a PNG logo is
// printed, and the run ends well; a JPEG cut short, one damaged and a file
// that is no picture fail the line with the reason, and the run ends with
// its own exit code 1 - no crash, no crash report.
TEST_F(DamagedFilesTest, AHeaderPictureThatIsNoWholeJpegFailsTheLineAndTheRunEndsWithItsCode)
{
    QImage logo(240, 60, QImage::Format_RGB32);
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y * 4));
    QByteArray jpeg, png;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(logo.save(&buffer, "JPG", 90));
    }
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(logo.save(&buffer, "PNG"));
    }
    QByteArray damaged = jpeg;
    damaged.insert((jpeg.indexOf("\xFF\xDA") + jpeg.size()) / 2, "\xFF\xD9");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason; // empty: printed
    } cases[] = {
        {"a PNG logo", png, {}},
        {"a JPEG cut short", jpeg.left(jpeg.size() / 2),
         QStringLiteral("Kein lesbares JPEG-Bild: die Datei endet vor dem Ende des Bildes, sie ist unvollständig")},
        {"a damaged JPEG", damaged, QStringLiteral("Kein lesbares JPEG-Bild: ")},
        {"no picture", QByteArray("RV QUORIX\r\n"),
         QStringLiteral("Die Datei ist kein JPEG-Bild und auch kein anderes Bild, das gelesen werden kann")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_TRUE(home->writeFile("kopf.bild", c.bytes));
        writeText(QStringLiteral("PDF.INI"), QStringLiteral("[Statistik-P]\r\nKopf=%1\r\n").arg(home->file("kopf.bild")));
        const Outcome o = run(QStringLiteral("ÖFFNEN=Kueche.WOP\r\nPDF STATISTIK\r\n"));
        EXPECT_FALSE(o.crashed) << o.errors.toStdString();
        EXPECT_TRUE(crashReports().isEmpty()) << crashReports().join(' ').toStdString();
        EXPECT_FALSE(o.errors.contains(QStringLiteral("Programmfehler"))) << o.errors.toStdString();
        if (c.reason.isEmpty()) {
            EXPECT_EQ(o.exitCode, 0) << o.log.toStdString();
            const QByteArray pdf = home->readFile("Kueche_Statistik.PDF");
            EXPECT_TRUE(pdf.startsWith("%PDF"));
            EXPECT_TRUE(pdf.contains("/Subtype /Image")) << "no picture in the document";
            continue;
        }
        EXPECT_EQ(o.exitCode, 1) << o.log.toStdString();
        EXPECT_TRUE(o.log.contains(QStringLiteral("FEHLER: Die Bilddatei %1 kann nicht gelesen werden. %2")
                                       .arg(home->file("kopf.bild"), c.reason)))
            << o.log.toStdString();
        EXPECT_FALSE(QFile::exists(home->file("Kueche_Statistik.PDF")));
    }
}

// No memory left for a line (the optimisation of a huge order): the line
// fails, the log and the error lines say it in German.
TEST(DamagedFilesBatch, NoMemoryLeftIsToldInGerman)
{
    testsupport::ProgramHome home;
    Program().reset();
    Program().HomeDirectory = home.path();
    Frame().reset();
    Batch() = BatchState();
    Order().Reset();
    QDir::setCurrent(home.path());
    ResetBatchHooks();
    BatchHooks().Optimise = [] { throw std::bad_alloc(); };
    BatchHooks().CloseMainWindow = [] {};
    ASSERT_TRUE(home.writeFile("a.bat", "LOGFILE=QUORIX.LOG\r\nOPTIMIEREN\r\n"));
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    EXPECT_EQ(BatchExitCode(), 1);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QStringLiteral("FEHLER: Der Arbeitsspeicher reicht für diesen Schritt nicht aus")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("bad_alloc"))) << log.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Der Arbeitsspeicher reicht für diesen Schritt nicht aus")))
        << BatchErrors.toStdString();
    ResetBatchHooks();
    Program().BatchRunning = false;
}

namespace {

// The stock booking of the window, on tables of one board, one bar and
// three remnants.
class DamagedBookingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        QDir::setCurrent(home.path());
        for (const char* name : {"Plattenbestand", "Restbestand"})
            settings::set(QString::fromLatin1(name), true);
        for (const char* name : {"LagerortAbfrage", "EigeneResteID", "NeueResteSperren", "NeueResteManuellErfassen"})
            settings::set(QString::fromLatin1(name), false);
        ASSERT_TRUE(home.writeFile("Platten.DAT", boards));
        ASSERT_TRUE(home.writeFile("Stangen.DAT", "LEISTE|2500|||||||||20|\r\n"));
        ASSERT_TRUE(home.writeFile("Rest.DAT", remnants));
        ASSERT_TRUE(home.writeFile("Artikel.DAT", "GRIFF|Griff|4,20|80|\r\n"));
        CreateTables();
        for (TDatenBank* t : {Artikel, Platten, Stangen, Rest})
            ASSERT_TRUE(t->Open());
        Order().Reset();
        Order().CurrentOrderFile = home.file("Auftrag1.WOP");
        previousHandler = SetBookStockHandler(RunStockBooking);
    }
    void TearDown() override
    {
        booking::SetDurableStepHook({});
        SetBookStockHandler(previousHandler);
        FreeTables();
        Order().Reset();
        platform::setDialogs(std::move(previousSeam));
        Program().reset();
    }
    static QString stockOf(TDatenBank* table, const QString& key, int column)
    {
        return LocateKey(key, table) ? table->GetField(column) : QStringLiteral("<fehlt>");
    }

    testsupport::TempHome home;
    std::unique_ptr<ScopedNumberFormat> format;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> previousSeam;
    BookStockHandler previousHandler;
    // The stock of the first size, 7, in column 15.
    const QByteArray boards = "SPAN19|2800|2070|19|||||||||||7|\r\n";
    const QByteArray remnants = "0001|SPAN19|1250|830|2|Alt|Lager 1|\r\n0002|SPAN19|600|400|5|Alt|Lager 1|\r\n";
};

} // namespace

// A table another program's save left cut short while the booking runs -
// before the booking wrote any table, or after it wrote the boards and
// before the remnants: the booking reads the file again before it writes
// it, refuses it naming the file and the line, takes back what it wrote,
// and writes nothing over the damaged file.
TEST_F(DamagedBookingTest, ATableCutWhileTheBookingRunsIsNotWrittenOver)
{
    const QStringList result{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|2|1|600|400|F|0|F|"),
                             QStringLiteral("Z|0,001|N|N")};
    struct Case {
        const char* name;
        int step;          // the booking's write after which the table is damaged; 0: the first after the
                           // boards hold the booking
        const char* table;
    } cases[] = {
        {"the boards, before any table is written", 1, "Platten.DAT"},
        {"the remnants, after the boards are written", 0, "Rest.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(home.writeFile("Platten.DAT", boards));
        ASSERT_TRUE(home.writeFile("Rest.DAT", remnants));
        FreeTables();
        CreateTables();
        for (TDatenBank* t : {Artikel, Platten, Stangen, Rest})
            ASSERT_TRUE(t->Open());
        Order().Reset();
        Order().CurrentOrderFile = home.file("Auftrag1.WOP");
        Order().OptimisationResult = result;
        const QString file = QString::fromLatin1(c.table);
        const QByteArray whole = home.readFile(file);
        const QByteArray cut = whole.left(whole.size() - 7);
        QString boardsAtTheDamage;
        // The steps are counted from the program's start: this booking's
        // first write is its step 1.
        int first = 0;
        booking::SetDurableStepHook([&](int step) {
            if (first == 0)
                first = step;
            const QString boardsNow =
                codepage::fromAnsi(home.readFile("Platten.DAT")).section(QLatin1Char('|'), 14, 14);
            if (!boardsAtTheDamage.isEmpty() ||
                (c.step > 0 ? step - first + 1 != c.step : boardsNow != QLatin1String("4")))
                return;
            boardsAtTheDamage = boardsNow;
            ASSERT_TRUE(home.writeFile(file, cut));
        });
        seam->clearAsked();
        EXPECT_FALSE(BookStock(false, true));
        booking::SetDurableStepHook({});
        // The boards were written by then, or not yet.
        EXPECT_EQ(boardsAtTheDamage, c.step > 0 ? QStringLiteral("7") : QStringLiteral("4"));
        EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
        EXPECT_EQ(home.readFile(file), cut);
        const QString told = seam->askedTexts().join(QStringLiteral("\n"));
        EXPECT_TRUE(told.contains(home.file(file) + QStringLiteral(" wird nicht gelesen: Die letzte Zeile (Zeile %1) hat "
                                                                    "kein Zeilenende")
                                                        .arg(codepage::splitLines(codepage::fromAnsi(whole)).size())))
            << told.toStdString();
        // The boards hold their stock as read: taken back where written.
        const QStringList boardLines = codepage::splitLines(codepage::fromAnsi(home.readFile("Platten.DAT")));
        if (file != QLatin1String("Platten.DAT")) {
            ASSERT_EQ(boardLines.size(), 1);
            EXPECT_EQ(boardLines.first().section(QLatin1Char('|'), 14, 14), QStringLiteral("7"))
                << boardLines.join('\n').toStdString() << "\n" << told.toStdString();
        }
        EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Buchung-*")}).isEmpty());
    }
}
