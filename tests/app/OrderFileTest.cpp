#include "app/OrderCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/CommandLine.h"
#include "workspace/OrderErrors.h"
#include "workspace/SettingsFiles.h"
#include "masterdata/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Registry.h"

namespace {

// Every test starts from a fresh program: an empty order, no hooks but the
// master data's (as the program installs them), scripted dialogs, the German
// number format and a registry in a temporary folder.
class OrderFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrderHooks() = OrderFileHooks();
        CommandHooks() = OrderCommandHooks();
        InstallOrderFileMasterDataCalls();
        MainSettings() = MainSettingsValues();
        CloseOrderFile();
        Order().Reset();
        SetOversizeRows({});
        ResetMaterialDataSlots();
        LastCustomerChoice().clear();
        OrderNameFromCustomer() = false;
        platform::setRegistryFolder(home.file("registry"));
    }
    void TearDown() override
    {
        CloseOrderFile();
        platform::setRegistryFolder(QString());
    }
    QString fixture() const { return testsupport::dataPath("orderfile/Kueche.WOP"); }

    testsupport::ProgramHome home;
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(OrderFileTest, FixtureLoadsEverySection)
{
    OrderFileRead(fixture());
    OrderModel& o = Order();
    const OrderHeader& h = o.Header;
    EXPECT_EQ(h.text("Kunde"), "Meier");
    EXPECT_EQ(h.text("Adresse"), "Hauptstraße 1\r\n12345 Musterstadt");
    EXPECT_EQ(h.text("Betreff"), "Küche Müller");
    ASSERT_EQ(o.Notiz1.RowCount(), 3);
    EXPECT_EQ(o.Notiz1.Cell(1, 2), "Anruf vorher");
    ASSERT_EQ(o.Notiz2.RowCount(), 2);
    EXPECT_EQ(o.Notiz2.Cell(1, 1), "Notiz zwei");
    EXPECT_EQ(h.text("auftragstext"), QString::fromUtf8("Zeile 1 des Auftragstextes\nZeile 2 – mit Gedankenstrich €"));
    // Part rows.
    ASSERT_EQ(o.SG_Quorix.RowCount(), 5);
    EXPECT_EQ(o.SG_Quorix.Cell(ColKennung, 1), "Seite links");
    EXPECT_EQ(o.SG_Quorix.Cell(ColLaenge, 2), "562,5");
    EXPECT_EQ(o.SG_Quorix.Cell(ColBemerkung, 3), "Front ä");
    EXPECT_EQ(o.SG_Quorix.Cell(ColFuge, 3), "T1");
    EXPECT_EQ(o.SG_Quorix.Cell(ColUebermassBreite, 3), "1");
    EXPECT_EQ(o.SG_Quorix.Cell(ColMenge, 4), "1");
    EXPECT_EQ(o.SG_Quorix.Cell(ColNichtOptimieren, 4), "N");
    // Extra items, the hand price without its "+" and with its colour.
    ASSERT_EQ(o.SG_Zusatz.RowCount(), 3);
    EXPECT_EQ(o.SG_Zusatz.Cell(4, 1), "12,50");
    EXPECT_EQ(o.SG_Zusatz.CellColour(4, 1), HandPriceColour());
    EXPECT_EQ(o.SG_Zusatz.Cell(4, 2), "1.234,50"); // thousands separator kept
    EXPECT_FALSE(o.SG_Zusatz.CellColour(4, 2).isValid());
    EXPECT_EQ(ParseFloat(o.SG_Zusatz.Cell(4, 2), 0), 1234.5);
    EXPECT_EQ(o.SG_Zusatz.Cell(5, 2), "S");
    EXPECT_EQ(o.SG_Zusatz.Cell(6, 1), QString()); // a file of five fields per item
    // Booking mark and summary line.
    EXPECT_TRUE(h.checked("Verbucht"));
    EXPECT_EQ(h.index("KalkAuswahl"), 1);
    EXPECT_EQ(h.text("Kalkulation_R"), "10");
    EXPECT_EQ(h.text("Kalkulation_V"), "5");
    EXPECT_TRUE(h.checked("ExportStatus"));
    EXPECT_EQ(h.hint("ExportStatus"), "CPOUT.001");
    EXPECT_EQ(h.index("Preisauswahl"), 1);
    const QVector<QStringList> oversize = CurrentOversizeRows();
    ASSERT_EQ(oversize.size(), 2);
    EXPECT_EQ(oversize.at(1).value(0), "MDF19");
    EXPECT_EQ(oversize.at(1).value(2), "3");
    EXPECT_EQ(h.text("Kante1"), "ABS2");
    EXPECT_EQ(h.text("Kante2"), "ABS1");
    EXPECT_EQ(h.text("Belag1"), "B1");
    EXPECT_EQ(h.text("Kante10"), "K10");
    EXPECT_EQ(o.PalletBoardList, QString("Platte1") + QChar(0xA6) + QChar(1));
    EXPECT_EQ(DueDateText(), "Fr 18.12.2026 14:00");
    EXPECT_EQ(o.SG_Quorix.CellColour(ColKennung, 1), QColor(255, 0, 0));
    EXPECT_EQ(o.SG_Quorix.CellColour(ColMaterial, 3), QColor(0, 255, 0));
    EXPECT_FALSE(o.SG_Quorix.CellColour(ColKennung, 2).isValid());
    // Result lines.
    ASSERT_EQ(o.OptimisationResult.size(), 3);
    EXPECT_EQ(o.OptimisationResult.at(0), "P|SP19|1|2800|2070|1|");
    EXPECT_EQ(o.OptimisationResult.at(2), "Z|0|0|");
    // Loaded, kept open, not modified.
    EXPECT_FALSE(o.OrderModified);
    EXPECT_TRUE(o.OrderFileOpen);
    EXPECT_EQ(h.text("Auftragsdatei"), "Kueche.WOP");
    EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join(" / ").toStdString();
}

// The extra items keep the identification of the row that brought them
// (column 6) through a save and a load; an item without one is written with
// its five fields as before.
TEST_F(OrderFileTest, ExtraItemsKeepTheRowThatBroughtThem)
{
    OrderFileRead(fixture());
    OrderGrid& z = Order().SG_Zusatz;
    ASSERT_GE(z.ColCount(), 7);
    z.SetCell(6, 2, "Korpus links");
    const QStringList lines = OrderFileLines();
    EXPECT_TRUE(lines.contains("Scharnier|4|Stk|+12,50|A|"));
    EXPECT_TRUE(lines.contains("Montage|2|Std|1.234,50|S|Korpus links|"));
    ApplyOrderFileLines(lines, "Kopie.WOP", false);
    EXPECT_EQ(z.Cell(6, 2), "Korpus links");
    EXPECT_EQ(z.Cell(6, 1), QString());
    EXPECT_EQ(z.Cell(4, 1), "12,50");
}

TEST_F(OrderFileTest, ReadingTheCurrentFileNameItselfLoadsTheOrder)
{
    // Start-up passes CurrentOrderFile itself, which the reader empties first.
    Order().CurrentOrderFile = fixture();
    OrderFileRead(Order().CurrentOrderFile);
    EXPECT_EQ(Order().CurrentOrderFile, fixture());
    EXPECT_EQ(Order().Header.text("Kunde"), "Meier");
    EXPECT_GT(Order().SG_Quorix.RowCount(), 1);
}

TEST_F(OrderFileTest, WrittenFileRoundTripsByteForByte)
{
    const QByteArray original = fileBytes(fixture());
    OrderFileRead(fixture());
    EXPECT_EQ(OrderFileContent(), original);
    // Through the writer: a save under another name gives the same bytes, and
    // reading and saving that copy again changes nothing.
    Order().CurrentOrderFile = home.file("Kopie.WOP");
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_EQ(fileBytes(home.file("Kopie.WOP")), original);
    OrderFileRead(home.file("Kopie.WOP"));
    Order().CurrentOrderFile = home.file("Kopie2.WOP");
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_EQ(fileBytes(home.file("Kopie2.WOP")), original);
    EXPECT_EQ(codepage::fromAnsi(original).count(QString(QChar(0xA5)) + "\r\n"), 3);
}

// A copy cut anywhere after the line that ends the order's head loads
// without a question; one cut before it holds nothing of an order and is
// refused by name, as any file that is no order is.
TEST_F(OrderFileTest, EveryTruncatedCopyLoadsWithoutAQuestion)
{
    const QByteArray original = fileBytes(fixture());
    // The head ends with the first line that is 0xA5 or "|" alone.
    qsizetype headEnd = original.size();
    for (const char* line : {"\r\n\xA5\r\n", "\r\n|\r\n"})
        if (const qsizetype at = original.indexOf(line); at >= 0)
            headEnd = std::min(headEnd, at + 3);
    ASSERT_LT(headEnd, original.size());
    for (int n = 0; n <= original.size(); ++n) {
        ASSERT_TRUE(home.writeFile("Teil.WOP", original.left(n)));
        OrderFileRead(home.file("Teil.WOP"));
        ASSERT_FALSE(Order().OrderModified) << n;
        if (n < headEnd) {
            ASSERT_EQ(dialogs->asked().size(), 1) << n;
            EXPECT_TRUE(dialogs->asked().first().text.startsWith("Datei Teil.WOP ist keine Auftragsdatei und wird "
                                                                 "nicht geöffnet:\r\n"))
                << n << dialogs->asked().first().text.toStdString();
            EXPECT_EQ(Order().CurrentOrderFile, "") << n;
            EXPECT_FALSE(Order().OrderFileOpen) << n;
            dialogs->clearAsked();
        } else {
            ASSERT_TRUE(dialogs->asked().isEmpty()) << n;
            EXPECT_EQ(Order().CurrentOrderFile, home.file("Teil.WOP")) << n;
        }
    }
    // Cut right after the part rows: no extras, nothing booked, item 0, no result.
    const qsizetype cut = original.indexOf("\"---\"");
    ASSERT_TRUE(home.writeFile("Teil.WOP", original.left(cut)));
    OrderFileRead(home.file("Teil.WOP"));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 5);
    EXPECT_EQ(Order().SG_Zusatz.RowCount(), 1);
    EXPECT_FALSE(Order().Header.checked("Verbucht"));
    EXPECT_EQ(Order().Header.index("KalkAuswahl"), 0);
    EXPECT_TRUE(CurrentOversizeRows().isEmpty());
    EXPECT_EQ(Order().Header.text("Kante1"), "");
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

TEST_F(OrderFileTest, EmptyOrderWritesEmptySections)
{
    const QStringList lines = OrderFileLines();
    const QStringList expected = {"", "", QString(QChar(0xA5)), QString(QChar(0xA5)), QString(QChar(0xA5)), "", "|",
                                  "\"---\"", "\"---\"", "-",
                                  QString("0;;;;|0||") + QString(QChar(2)).repeated(4) + QChar(1) +
                                      QString(QChar(2)).repeated(4) + QChar(1) + QString(QChar(2)).repeated(4) + "||||"};
    EXPECT_EQ(lines, expected);
}

TEST_F(OrderFileTest, RowWithOnlyAQuantityWritesEveryField)
{
    Order().SG_Quorix.SetRowCount(2);
    Order().SG_Quorix.SetCell(ColMenge, 1, "3");
    const QStringList lines = OrderFileLines();
    const int i = int(lines.indexOf("|"));
    EXPECT_EQ(lines.at(i + 1), "|3|" + QString("|").repeated(29));
}

TEST_F(OrderFileTest, TextsThatWouldEndTheirSectionStayInTheirSection)
{
    OrderModel& o = Order();
    o.SG_Quorix.SetRowCount(3);
    o.SG_Quorix.SetCell(ColKennung, 1, "\"Zitat\" Seite");
    o.SG_Quorix.SetCell(ColKennung, 2, "zweite");
    o.SG_Quorix.SetCell(ColBemerkung, 2, "a|b");
    o.Notiz1.SetColCount(2);
    o.Notiz1.SetRowCount(2);
    o.Notiz1.SetCell(1, 1, "|");
    o.Header.set("auftragstext", QString(QChar(0xA5)) + "\nText");
    o.Header.set("Betreff", "|");
    const QStringList written = OrderFileLines();
    ApplyOrderFileLines(written, "x.WOP", false);
    EXPECT_EQ(o.SG_Quorix.RowCount(), 3);
    EXPECT_EQ(o.SG_Quorix.Cell(ColKennung, 1), "\"Zitat\" Seite");
    EXPECT_EQ(o.SG_Quorix.Cell(ColBemerkung, 2), "a/b");
    EXPECT_EQ(o.SG_Quorix.Cell(ColMaterial, 2), "");
    EXPECT_EQ(o.Notiz1.Cell(1, 1), " |");
    EXPECT_EQ(o.Header.text("auftragstext"), QString(" ") + QChar(0xA5) + "\nText");
    // Read and written again, the lines stay (the empty flag column reads "N").
    const QStringList again = OrderFileLines();
    ApplyOrderFileLines(again, "x.WOP", false);
    EXPECT_EQ(OrderFileLines(), again);
    // Entry refuses them with a German message.
    EXPECT_FALSE(OrderEntryProblem(OrderEntryKind::Note, "|").isEmpty());
    EXPECT_FALSE(OrderEntryProblem(OrderEntryKind::OrderText, QString("a\n") + QChar(0xA5)).isEmpty());
    EXPECT_FALSE(OrderEntryProblem(OrderEntryKind::ExtraItem, "\"Artikel").isEmpty());
    EXPECT_FALSE(OrderEntryProblem(OrderEntryKind::PartCell, "a|b").isEmpty());
    EXPECT_TRUE(OrderEntryProblem(OrderEntryKind::PartIdentifier, "\"Zitat\"").isEmpty());
    EXPECT_TRUE(OrderEntryProblem(OrderEntryKind::Note, "| Notiz").isEmpty());
}

TEST_F(OrderFileTest, DecimalPointsOfAnotherLocale)
{
    const QString row = "Teil|1.5|1.5|SP19|2400.5|600|||||||N|N|n|";
    const QStringList lines = {"K", "B", "|", row, "\"---\"", "Art|2.5|Stk|3.25|A|", "\"---\""};
    ApplyOrderFileLines(lines, "a.WOP", false);
    const OrderGrid& q = Order().SG_Quorix;
    EXPECT_EQ(q.Cell(ColMenge, 1), "1,5");
    EXPECT_EQ(q.Cell(ColBemerkung, 1), "1.5");
    EXPECT_EQ(q.Cell(ColLaenge, 1), "2400,5");
    EXPECT_EQ(q.Cell(ColNichtOptimieren, 1), "N");
    EXPECT_EQ(Order().SG_Zusatz.Cell(2, 1), "2,5");
    EXPECT_EQ(Order().SG_Zusatz.Cell(4, 1), "3,25");
    {
        ScopedNumberFormat point(QStringLiteral(".,"));
        ApplyOrderFileLines({"K", "B", "|", "T|1,5||X|1.200,5|600|"}, "a.WOP", false);
        EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 1), "1.5");
        EXPECT_EQ(Order().SG_Quorix.Cell(ColLaenge, 1), "1.200,5"); // holds the separator: unchanged
    }
}

TEST_F(OrderFileTest, HeaderEdgeCases)
{
    // First line "|": no customer; the second line is the subject.
    ApplyOrderFileLines({"|", "Betreff", QString(QChar(0xA5))}, "a.WOP", false);
    EXPECT_EQ(Order().Header.text("Kunde"), "");
    EXPECT_EQ(Order().Header.text("Betreff"), "Betreff");
    // Customer without address: the address comes from the customer table.
    int filled = 0;
    OrderHooks().FillAddressFromCustomer = [&] { ++filled; };
    ApplyOrderFileLines({"Meier", "S", "|"}, "a.WOP", false);
    EXPECT_EQ(Order().Header.text("Kunde"), "Meier");
    EXPECT_EQ(filled, 1);
}

TEST_F(OrderFileTest, MaterialDataLinesFillSizeSlotsAndAddNoNotes)
{
    const QStringList lines = {"K", "B", QString(QChar(0xA5)), "n1", QString(QChar(0xA5)),
                               "MaterialDaten1=SP19|2800 mm|2070|x|Eiche|10|4.4", "materialdaten2=SP19|4100|2070||||",
                               "Notiz", QString(QChar(0xA5)), "", "|"};
    ApplyOrderFileLines(lines, "a.WOP", false);
    EXPECT_EQ(Order().Notiz2.RowCount(), 2);
    EXPECT_EQ(Order().Notiz2.Cell(1, 1), "Notiz");
    ResetMaterialDataSlots();
    EXPECT_EQ(ApplyMaterialDataLine("MaterialDaten1=SP19|2800|2070||||"), 1);
    EXPECT_EQ(ApplyMaterialDataLine("MaterialDaten2=SP19|4100|2070||||"), 2);
    EXPECT_EQ(ApplyMaterialDataLine("MaterialDaten3=MDF19|2800|2070||||"), 1);
    EXPECT_EQ(ApplyMaterialDataLine("MaterialDaten1=MDF19|2800|2070||||"), 1);
}

TEST_F(OrderFileTest, AssemblyFileEmptiesTheOversizeGrid)
{
    const QByteArray bytes = fileBytes(fixture());
    ASSERT_TRUE(home.writeFile("Schrank.WOG", bytes));
    OrderFileRead(home.file("Schrank.WOG"));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 5);
    EXPECT_TRUE(CurrentOversizeRows().isEmpty());
}

TEST_F(OrderFileTest, ViewOnlyModeWritesNothing)
{
    Program().ViewOnlyMode = true;
    Order().CurrentOrderFile = home.file("x.WOP");
    Order().OrderModified = true;
    EXPECT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_FALSE(QFileInfo::exists(home.file("x.WOP")));
}

TEST_F(OrderFileTest, FailedSaveReportsFailureAndKeepsTheOrder)
{
    ASSERT_TRUE(home.writeFile("keinOrdner", "x"));
    OrderFileRead(fixture());
    Order().CurrentOrderFile = home.file("keinOrdner/Auftrag.WOP");
    Order().MarkOrderModified(false);
    BatchErrors.clear();
    EXPECT_FALSE(OrderFileWrite(false, false, false));
    EXPECT_TRUE(Order().OrderModified);
    // No one can answer here: the failure and its own reason become an
    // error line of the order (a batch logs it and writes it to the .ERR file).
    EXPECT_TRUE(BatchErrors.startsWith("Fehler beim Speichern von " + home.file("keinOrdner/Auftrag.WOP")))
        << BatchErrors.toStdString();
    EXPECT_TRUE(BatchErrors.contains("Ein Teil des Pfades ist kein Verzeichnis")) << BatchErrors.toStdString();
    // The registry still gets the name.
    EXPECT_EQ(ReadLastFileName(), home.file("keinOrdner/Auftrag.WOP"));
    // A new order after "Ja" in the save question keeps the rows when the save fails.
    dialogs->queueButton(platform::Button::Yes);
    EXPECT_FALSE(NewOrder(false));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 5);
    // The close query's question: Cancel gives false too, "Nein" true.
    dialogs->queueButton(platform::Button::Cancel);
    EXPECT_FALSE(OrderFileWrite(true, true, false));
    dialogs->queueButton(platform::Button::No);
    EXPECT_TRUE(OrderFileWrite(true, true, false));
}

TEST_F(OrderFileTest, SaveReplacesTheOldFileAndKeepsItOpen)
{
    ASSERT_TRUE(home.writeFile("Auftrag.WOP", "alter Inhalt\r\n"));
    OrderFileRead(fixture());
    Order().CurrentOrderFile = home.file("Auftrag.WOP");
    Order().MarkOrderModified(false);
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_EQ(fileBytes(home.file("Auftrag.WOP")), fileBytes(fixture()));
    EXPECT_TRUE(Order().OrderFileOpen);
    EXPECT_FALSE(Order().OrderModified);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 1); // no temporary file left
    CloseOrderFile();
    EXPECT_FALSE(Order().OrderFileOpen);
}

namespace {
// Scripted answers, but as if a person sat in front of the window.
class AttendedDialogs : public platform::ScriptedDialogs {
public:
    bool interactive() const override { return true; }
};
} // namespace

// A full disk (injected): the old order file stays byte for byte, the save
// fails, and the reason reaches whoever can read it: the person in a notice,
// an unattended run as an error line of the order.
TEST_F(OrderFileTest, SaveOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    ASSERT_TRUE(home.writeFile("Auftrag.WOP", "alter Inhalt\r\n"));
    OrderFileRead(fixture());
    Order().CurrentOrderFile = home.file("Auftrag.WOP");
    Order().MarkOrderModified(false);
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("Auftrag.WOP"); });
    BatchErrors.clear();
    EXPECT_FALSE(OrderFileWrite(false, false, false));
    EXPECT_TRUE(BatchErrors.contains("Kein Speicherplatz mehr auf dem Gerät")) << BatchErrors.toStdString();

    auto attended = std::make_unique<AttendedDialogs>();
    AttendedDialogs* seen = attended.get();
    std::unique_ptr<platform::Dialogs> previous = platform::setDialogs(std::move(attended));
    BatchErrors.clear();
    EXPECT_FALSE(OrderFileWrite(false, false, false));
    const std::unique_ptr<platform::Dialogs> done = platform::setDialogs(std::move(previous)); // keeps `seen`
    atomicfile::setWriteFault({});
    ASSERT_EQ(seen->asked().size(), 1);
    EXPECT_EQ(seen->asked().front().text, "Fehler beim Speichern von " + home.file("Auftrag.WOP") +
                                              "\r\nKein Speicherplatz mehr auf dem Gerät");
    EXPECT_TRUE(BatchErrors.isEmpty());

    EXPECT_EQ(fileBytes(home.file("Auftrag.WOP")), QByteArray("alter Inhalt\r\n"));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 1);
}

// The same on a real file system without room, with a small order that
// fits into Qt's write buffer (the case that used to empty the file).
TEST_F(OrderFileTest, SaveOnARealFullDiskKeepsTheOldFile)
{
    testsupport::SmallDisk disk(128);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QByteArray old = fileBytes(fixture());
    QFile f(disk.file("Kueche.WOP"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(old), old.size());
    f.close();
    OrderFileRead(disk.file("Kueche.WOP"));
    Order().Header.set("Betreff", QStringLiteral("geändert"));
    Order().MarkOrderModified(false);
    ASSERT_TRUE(disk.fill());
    BatchErrors.clear();
    EXPECT_FALSE(OrderFileWrite(false, false, false));
    CloseOrderFile();
    EXPECT_EQ(fileBytes(disk.file("Kueche.WOP")), old);
    EXPECT_TRUE(BatchErrors.contains("Kein Speicherplatz")) << BatchErrors.toStdString();
}

TEST_F(OrderFileTest, BareNameIsWrittenIntoTheOrderFolder)
{
    QDir(home.path()).mkdir("Auftraege");
    settings::set("Datenpfad", home.file("Auftraege"));
    const QString before = QDir::currentPath();
    Order().CurrentOrderFile = "Meier.WOP";
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_TRUE(QFileInfo::exists(home.file("Auftraege/Meier.WOP")));
    EXPECT_EQ(QDir::currentPath(), before); // the process folder is not moved
}

// A folder or a pipe at the order's name is no order: the message says what
// stands there, and the order does not keep the name.
TEST_F(OrderFileTest, UnreadableFileDoesNotKeepItsName)
{
    QDir(home.path()).mkdir("Ordner.WOP"); // exists, cannot be read as a file
    OrderFileRead(home.file("Ordner.WOP"));
    EXPECT_EQ(Order().CurrentOrderFile, "");
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().text,
              "Datei Ordner.WOP kann nicht geöffnet werden\r\nDer Name bezeichnet ein Verzeichnis");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("Rohr.WOP")).constData(), 0666), 0);
    OrderFileRead(home.file("Rohr.WOP"));
    EXPECT_EQ(Order().CurrentOrderFile, "");
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked().last().text, "Datei Rohr.WOP kann nicht geöffnet werden\r\nUnter diesem Namen steht "
                                            "keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)");
    dialogs->clearAsked();
    // A name that names no file yet is kept (a new order of that name).
    OrderFileRead(home.file("Neu.WOP"));
    EXPECT_EQ(Order().CurrentOrderFile, home.file("Neu.WOP"));
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 1);
}

// A file that is no order - an import definition, a list, a binary file,
// an empty file - is refused by name: the open order stays as it was, but
// never with the refused file's name (the file read before and now no
// order), so no save writes over that file as if it were this order.
// An order file of another program's writing (LF line ends, no notes) is
// one.
TEST_F(OrderFileTest, AFileThatIsNoOrderIsRefusedByName)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason; // empty: an order file
    } cases[] = {
        {"definition", "[System]\r\nDatei=*.csv\r\nTrennzeichen=;\r\n[Felder]\r\nFeld1=1\r\n",
         "Es fehlt die Zeile \"|\" (oder \"\u00A5\" allein), die den Kopf eines Auftrags von seinen Teilen trennt."},
        {"list", "T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n",
         "Es fehlt die Zeile \"|\" (oder \"\u00A5\" allein), die den Kopf eines Auftrags von seinen Teilen trennt."},
        {"binary", QByteArray("WOP\x00\x01|\r\n", 8), "Zeile 1 enthält NUL-Bytes: die Datei ist keine Textdatei."},
        {"control character", "Kunde\r\nBe\x07treff\r\n|\r\n", "Zeile 2 enthält das Steuerzeichen 0x07."},
        {"empty", "", "Die Datei ist leer."},
        {"LF line ends", "Kunde\nBetreff\n\xA5\n\xA5\n\xA5\n\n|\nT1|2|\n", ""},
        {"no notes, the head ended by a bar", "Kunde\r\nBetreff\r\n|\r\nT1|2|\r\n", ""},
        {"a DOS end mark", "Kunde\r\nBetreff\r\n|\r\nT1|2|\r\n\x1A", "Zeile 5 enthält das Steuerzeichen 0x1a."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrderFileRefusal(c.bytes), QString::fromUtf8(c.reason));
        ASSERT_TRUE(home.writeFile("X.WOP", c.bytes));
        dialogs->clearAsked();
        const int rowsBefore = Order().SG_Quorix.RowCount();
        OrderFileRead(home.file("X.WOP"));
        if (*c.reason) {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_EQ(dialogs->asked().first().text,
                      "Datei X.WOP ist keine Auftragsdatei und wird nicht geöffnet:\r\n" + QString::fromUtf8(c.reason));
            EXPECT_EQ(Order().CurrentOrderFile, "");
            EXPECT_FALSE(Order().OrderFileOpen);
            EXPECT_EQ(Order().SG_Quorix.RowCount(), rowsBefore);
        } else {
            EXPECT_TRUE(dialogs->asked().isEmpty());
            EXPECT_TRUE(Order().OrderFileOpen);
            EXPECT_EQ(Order().SG_Quorix.Cell(1, 1), "T1");
        }
    }
}

TEST_F(OrderFileTest, LoadRunsTheMasterDataCheckUnlessTruckMode)
{
    int edges = 0, cleared = 0;
    OrderHooks().CheckNewEdges = [&](int) { ++edges; };
    OrderHooks().ClearBoardQuestionAnswer = [&] { ++cleared; };
    OrderFileRead(fixture());
    EXPECT_EQ(edges, 4);
    EXPECT_EQ(cleared, 1);
    Program().TruckMode = true;
    OrderFileRead(fixture());
    EXPECT_EQ(edges, 4);
}

TEST_F(OrderFileTest, OutdatedCalculationIsShownOnce)
{
    // The first scheme without the settings dialog: the built-in rates 50 and 100.
    settings::set("AnzeigeKalkulationNichtAktuell", true);
    ApplyCalculationField("0;50;100;;");
    EXPECT_TRUE(dialogs->asked().isEmpty());
    ApplyCalculationField("0;50;5;;");
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().text,
              "Achtung: Die Kalkulation ist nicht mehr aktuell!\r\nBitte die Kalkulation aktualisieren!");
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    // Without the setting nothing is said.
    settings::set("AnzeigeKalkulationNichtAktuell", false);
    ApplyCalculationField("0;10;5;;");
    EXPECT_EQ(dialogs->asked().size(), 1);
}

TEST_F(OrderFileTest, ExportNoteWithLineBreaksStaysOnTheSummaryLine)
{
    Order().Header.set("ExportStatus", true);
    Order().Header.setHint("ExportStatus", "CPOUT.001\r\nCPOUT.002");
    const QString field = CalculationFieldText();
    EXPECT_FALSE(field.contains('\n'));
    Order().Header.setHint("ExportStatus", "");
    ApplyCalculationField(field);
    EXPECT_EQ(Order().Header.hint("ExportStatus"), "CPOUT.001\r\nCPOUT.002");
}

TEST_F(OrderFileTest, LastFileNameRoundTrips)
{
    WriteLastFileName("C:\\Auftraege\\Meier.WOP");
    EXPECT_EQ(ReadLastFileName(), "C:\\Auftraege\\Meier.WOP");
}

TEST_F(OrderFileTest, DemoKitchenOpensAndRoundTrips)
{
    // With the demo folder's settings (its notes rows and number format).
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    Program().MainIniPath = home.file("QUORIX.INI");
    ReadSettings(CommandLine(QStringList{}));
    const QString demo = home.file("Kueche.WOP");
    OrderFileRead(demo);
    EXPECT_EQ(Order().Notiz1.Heading(1), "Hinweise");
    EXPECT_EQ(Order().Notiz1.RowCount(), 3);
    EXPECT_TRUE(dialogs->asked().isEmpty()) << dialogs->askedTexts().join(" / ").toStdString();
    EXPECT_EQ(Order().Header.text("Kunde"), "Meier");
    EXPECT_EQ(Order().SG_Quorix.RowCount(), 18);
    EXPECT_EQ(Order().RowKind(13), QChar('P'));
    EXPECT_EQ(Order().RowKind(14), QChar('S'));
    EXPECT_EQ(Order().RowKind(16), QChar('A'));
    EXPECT_EQ(Order().SG_Zusatz.CellColour(4, 5), HandPriceColour());
    EXPECT_EQ(OrderFileContent(), fileBytes(demo));
}

TEST_F(OrderFileTest, ViewsFollowALoad)
{
    QTableView view;
    view.setModel(&Order().SG_Quorix);
    view.resize(400, 300);
    view.show();
    OrderFileRead(fixture());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalHeader()->count(), Order().SG_Quorix.rowCount());
    EXPECT_EQ(view.model()->index(0, ColKennung).data().toString(), "Seite links");
    NewOrder(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalHeader()->count(), Order().SG_Quorix.rowCount());
}

// Texts of the order that the order file (Windows-1252) cannot hold: before
// the save says which rows and fields, and that a letter with a close Latin
// form is written in it ("Dąb" as "Dab", not "D?b"); other characters are
// written as "?". The save succeeds; a batch run names them in its log.
TEST_F(OrderFileTest, TextsTheFileCannotHoldAreNamedBeforeTheSave)
{
    OrderModel& o = Order();
    o.SG_Quorix.SetRowCount(3);
    o.SG_Quorix.SetCell(ColKennung, 1, QStringLiteral("Seite"));
    o.SG_Quorix.SetCell(ColMaterial, 1, QString::fromUtf8("Dąb 19"));
    o.SG_Quorix.SetCell(ColLaenge, 1, QStringLiteral("720"));
    o.SG_Quorix.SetCell(ColBemerkung, 2, QString::fromUtf8("Łódź 価格"));
    o.SG_Quorix.SetCell(ColKennung, 2, QString::fromUtf8("Tür"));   // 1252 holds it: not named
    o.Header.set(QStringLiteral("Betreff"), QString::fromUtf8("Kuchyně Černý"));
    o.CurrentOrderFile = home.file("Polen.WOP");
    o.MarkOrderModified(false);
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    ASSERT_EQ(dialogs->askedTexts().size(), 1);
    const QString notice = dialogs->askedTexts().first();
    const QString material = o.SG_Quorix.Heading(ColMaterial), remark = o.SG_Quorix.Heading(ColBemerkung);
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Betreff: \"Kuchyně Černý\" wird als \"Kuchyne Cerný\" gespeichert")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Zeile 1, %1: \"Dąb 19\" wird als \"Dab 19\" gespeichert").arg(material)))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Zeile 2, %1: \"Łódź 価格\" wird als \"Lódz ??\" gespeichert").arg(remark)))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QString::fromUtf8("Tür")));
    const QByteArray bytes = fileBytes(home.file("Polen.WOP"));
    EXPECT_TRUE(bytes.contains("|Dab 19|"));
    EXPECT_TRUE(bytes.contains(codepage::toAnsi(QString::fromUtf8("L\u00F3dz ??"))));
    OrderFileRead(home.file("Polen.WOP"));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMaterial, 1), QStringLiteral("Dab 19"));
    EXPECT_EQ(Order().SG_Quorix.Cell(ColKennung, 2), QString::fromUtf8("Tür"));

    // A batch run: the same lines in its log, no notice, the file written.
    dialogs->clearAsked();
    QStringList logged;
    SetBatchLogWriter([&](const QString& line) { logged << line; });
    Program().BatchRunning = true;
    Order().SG_Quorix.SetCell(ColMaterial, 1, QString::fromUtf8("Dąb 19"));
    Order().MarkOrderModified(false);
    const bool saved = OrderFileWrite(false, false, false);
    Program().BatchRunning = false;
    SetBatchLogWriter({});
    EXPECT_TRUE(saved);
    EXPECT_TRUE(dialogs->askedTexts().isEmpty());
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Die Auftragsdatei Polen.WOP")));
    EXPECT_TRUE(logged.last().contains(QStringLiteral("\"D<U+0105>b 19\" wird als \"Dab 19\" gespeichert")))
        << logged.last().toStdString();
    EXPECT_TRUE(fileBytes(home.file("Polen.WOP")).contains("|Dab 19|"));
}

// After a save the grids show what the file holds ("BIRKE Ł 18" as "BIRKE L
// 18", "ΔΟΚΟΣ 19" as "????? 19"), as reading the order again would: the next
// run looks for the material the file names. The save keeps the run's
// result and leaves the order unchanged; a text the file holds as it is
// stays as it was.
TEST_F(OrderFileTest, AfterTheSaveTheGridsShowWhatTheFileHolds)
{
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    OrderModel& o = Order();
    o.SG_Quorix.SetRowCount(3);
    o.SG_Quorix.SetCell(ColMaterial, 1, u("BIRKE Ł 18"));
    o.SG_Quorix.SetCell(ColLaenge, 1, QStringLiteral("720"));
    o.SG_Quorix.SetCell(ColMaterial, 2, u("ΔΟΚΟΣ 19"));
    o.SG_Quorix.SetCell(ColKennung, 2, u("Tür"));
    o.SG_Zusatz.SetRowCount(2);
    o.SG_Zusatz.SetCell(1, 1, u("Uchwyt Ł"));
    o.Notiz1.SetColCount(2);
    o.Notiz1.SetRowCount(2);
    o.Notiz1.SetCell(1, 1, u("Łata"));
    const QStringList result{u("P|BIRKE Ł 18|18|2800|2070|1||T|1|F|5S"), QStringLiteral("Z|0,001|N|N")};
    o.OptimisationResult = result;
    o.CurrentOrderFile = home.file("Birke.WOP");
    o.MarkOrderModified(false);
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    EXPECT_FALSE(o.OrderModified);
    EXPECT_EQ(o.OptimisationResult, result);
    struct Shown {
        OrderGrid* grid;
        int col, row;
        const char* text;
    };
    const Shown shown[] = {{&o.SG_Quorix, ColMaterial, 1, "BIRKE L 18"}, {&o.SG_Quorix, ColMaterial, 2, "????? 19"},
                           {&o.SG_Quorix, ColKennung, 2, "Tür"},        {&o.SG_Quorix, ColLaenge, 1, "720"},
                           {&o.SG_Zusatz, 1, 1, "Uchwyt L"},            {&o.Notiz1, 1, 1, "Lata"}};
    for (const Shown& s : shown)
        EXPECT_EQ(s.grid->Cell(s.col, s.row), u(s.text)) << s.text;
    OrderFileRead(home.file("Birke.WOP"));
    for (const Shown& s : shown)
        EXPECT_EQ(s.grid->Cell(s.col, s.row), u(s.text)) << "read again: " << s.text;
}

// Characters the order file cannot hold whose close Latin form would be one
// of its separators, quotes or marks ("｜" as "|", "；" as ";", "＂" as a
// leading quote, "￥" as the section mark 0xA5, "＋" as the hand-price mark):
// through a real save and read-back every cell, note, text and result line
// comes back in its own place, each such character as "?", while letters
// keep their close form ("Ａ" as "A"). The save names each text as before.
TEST_F(OrderFileTest, NoTextTurnsIntoASeparatorOfTheFile)
{
    struct Case { char32_t character; const char* written; };
    const Case cases[] = {
        {U'\uFF5C', "?"}, {U'\uFF1B', "?"}, {U'\uFE54', "?"}, {U'\u037E', "?"}, {U'\uFF02', "?"},
        {U'\uFFE5', "?"}, {U'\uFF0B', "?"}, {U'\uFF1D', "?"}, {U'\uFF0C', "?"}, {U'\u2028', "?"},
        {U'\u0085', "?"}, {U'\uFF21', "A"}, {U'\u3000', " "},
    };
    const int n = int(std::size(cases));
    auto filled = [](const QString& pattern, const QString& s) { return pattern.contains("%1") ? pattern.arg(s) : pattern; };
    auto typed = [&](const QString& pattern, int i) { return filled(pattern, QString::fromUcs4(&cases[i].character, 1)); };
    auto written = [&](const QString& pattern, int i) { return filled(pattern, QString::fromUtf8(cases[i].written)); };
    auto all = [&](const QString& pattern, auto each) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += each(pattern, i);
        return s;
    };
    // Per row of each grid: column and the pattern of its text.
    const QList<QPair<int, QString>> partCells = {{ColKennung, "%1Teil"},     {ColMenge, "2"},
                                                  {ColBemerkung, "a%1b"},     {ColMaterial, "MDF%119"},
                                                  {ColLaenge, "700"},         {ColBreite, "300"},
                                                  {ColKanteVorne, "ABS%1"},   {ColInfo, "Ende"}};
    const QList<QPair<int, QString>> itemCells = {{1, "%1Griff"}, {2, "2"}, {3, "Stk%1"}, {4, "%15"}, {5, "A"}};
    OrderModel& o = Order();
    o.SG_Quorix.SetRowCount(n + 1);
    o.SG_Zusatz.SetRowCount(n + 1);
    o.Notiz1.SetColCount(2);
    o.Notiz1.SetRowCount(n + 1);
    o.Notiz2.SetColCount(2);
    o.Notiz2.SetRowCount(n + 1);
    QStringList text;
    for (int i = 0; i < n; ++i) {
        for (const auto& [col, pattern] : partCells)
            o.SG_Quorix.SetCell(col, i + 1, typed(pattern, i));
        for (const auto& [col, pattern] : itemCells)
            o.SG_Zusatz.SetCell(col, i + 1, typed(pattern, i));
        o.Notiz1.SetCell(1, i + 1, typed("%1", i));
        o.Notiz2.SetCell(1, i + 1, typed("x%1", i));
        text << typed("%1", i);
        o.OptimisationResult << typed("P|MDF%119|1|2800|2070|1|", i);
    }
    o.Header.set("Kunde", all("Meier%1", typed));
    o.Header.set("Adresse", all("Weg%1\r\n", typed) + "Ort");
    o.Header.set("Betreff", all("B%1", typed));
    o.Header.set("auftragstext", text.join('\n'));
    o.Header.set("Verbucht", true);
    SetDueDate(all("Fr%1", typed));
    o.CurrentOrderFile = home.file("Zeichen.WOP");
    o.MarkOrderModified(false);
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    ASSERT_EQ(dialogs->askedTexts().size(), 1);
    const QString notice = dialogs->askedTexts().first();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(notice.contains(QStringLiteral("\r\nNotiz 1, Zeile %1: \"%2\" wird als \"%3\" gespeichert\r\n")
                                        .arg(i + 1)
                                        .arg(typed("%1", i), written("%1", i))))
            << i << notice.toStdString();

    OrderFileRead(home.file("Zeichen.WOP"));
    ASSERT_EQ(o.SG_Quorix.RowCount(), n + 1);
    ASSERT_EQ(o.SG_Zusatz.RowCount(), n + 1);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(QString::number(uint(cases[i].character), 16).toStdString());
        for (int col = 1; col < o.SG_Quorix.ColCount(); ++col) {
            QString expected = col == ColNichtOptimieren ? "N" : "";
            for (const auto& [c, pattern] : partCells)
                if (c == col)
                    expected = written(pattern, i).trimmed();
            EXPECT_EQ(o.SG_Quorix.Cell(col, i + 1), expected) << "column " << col;
        }
        for (int col = 1; col < o.SG_Zusatz.ColCount(); ++col) {
            QString expected;
            for (const auto& [c, pattern] : itemCells)
                if (c == col)
                    expected = written(pattern, i);
            EXPECT_EQ(o.SG_Zusatz.Cell(col, i + 1), expected) << "item column " << col;
        }
        EXPECT_FALSE(o.SG_Zusatz.CellColour(4, i + 1).isValid());
        EXPECT_EQ(o.Notiz1.Cell(1, i + 1), written("%1", i));
        EXPECT_EQ(o.Notiz2.Cell(1, i + 1), written("x%1", i));
        EXPECT_EQ(o.OptimisationResult.value(i), written("P|MDF%119|1|2800|2070|1|", i));
    }
    EXPECT_EQ(o.Notiz1.RowCount(), n + 1);
    EXPECT_EQ(o.Notiz2.RowCount(), n + 1);
    EXPECT_EQ(o.OptimisationResult.size(), n);
    QStringList textWritten;
    for (int i = 0; i < n; ++i)
        textWritten << written("%1", i);
    EXPECT_EQ(o.Header.text("Kunde"), all("Meier%1", written));
    EXPECT_EQ(o.Header.text("Adresse"), all("Weg%1\r\n", written) + "Ort");
    EXPECT_EQ(o.Header.text("Betreff"), all("B%1", written));
    EXPECT_EQ(o.Header.text("auftragstext"), textWritten.join('\n'));
    EXPECT_TRUE(o.Header.checked("Verbucht"));
    EXPECT_EQ(DueDateText(), all("Fr%1", written));
}

// The program itself in a batch run imports a list as workshops get them:
// a header line, a line of separators only, a size in centimetres, a NUL
// byte in a text. The import names the size by its line in the file
// ("Datei-Zeile 4"), the run by the order row it became ("Zeile 2"), so
// the log never gives one part two numbers of one kind; neither cuts it.
// The saved order holds no empty row and no control character.
TEST(OrderFileBatchTest, ABatchImportOfAListNamesFileLinesAndOrderRowsApart)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    home.writeFile("liste.csv", QByteArray("Teil;Anzahl;Material;L\xE4nge;Breite;Bemerkung\r\n"
                                           "A1;2;MDF 19;700;300;gut\r\n"
                                           ";;;;;\r\n"
                                           "A2;1;MDF 19;12 cm;300;Einheit\r\n"
                                           "A3;1;MDF 19;600;400;a\0b\r\n",
                                           133));
    home.writeFile("liste.IMP", "[System]\r\nDatei=liste.csv\r\nTrennzeichen=;\r\nStartzeile=2\r\n[Felder]\r\n"
                                "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\nFeld6=3\r\n");
    home.writeFile("l.bat", "LOGFILE=QUORIX.LOG\r\nIMPORT IMP=liste.IMP\r\nAUFTRAGSNUMMER=LISTE\r\nSPEICHERN\r\n"
                            "OPTIMIEREN\r\n");
    QProcess p;
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("l.bat"), home.path());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(log.contains(QStringLiteral("Datei-Zeile 4: Länge \"12 cm\" ist in \"cm\" angegeben; Größen des Auftrags "
                                            "sind in mm. Das Teil wird nicht optimiert.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Zeile 2: Länge \"12 cm\" ist in \"cm\" angegeben; Größen des Auftrags sind in mm.")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Zeile 3: Länge"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Steuerzeichen (NUL) in Datei-Zeile 5"))) << log.toStdString();
    const QByteArray saved = home.readFile("LISTE.WOP");
    ASSERT_FALSE(saved.isEmpty()) << log.toStdString();
    EXPECT_FALSE(saved.contains('\0'));
    EXPECT_TRUE(saved.contains("|ab|")) << saved.constData();
    EXPECT_TRUE(saved.contains("|12 cm|")) << saved.constData();
    // Three part rows, none empty: no row of separators only.
    int rows = 0;
    for (const QByteArray& line : saved.split('\n'))
        rows += line.contains("|MDF 19|") ? 1 : 0;
    EXPECT_EQ(rows, 3) << saved.constData();
    EXPECT_FALSE(saved.contains("\n|||||||||")) << saved.constData();
}

// The program itself in a batch run: a list in UTF-8 brings Polish letters
// into the order, "SPEICHERN" names them in the log, writes their close
// Latin forms into the file and the line succeeds.
TEST(OrderFileBatchTest, ABatchSaveLogsTheTextsTheFileCannotHold)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    home.writeFile("polen.csv", QString::fromUtf8("Dąb;2;Łata ściana;MDF 10;600;400\r\n").toUtf8());
    home.writeFile("polen.IMP", "[System]\r\nDatei=polen.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                                "Feld1=1\r\nFeld2=2\r\nFeld3=3\r\nFeld4=4\r\nFeld5=5\r\nFeld6=6\r\n");
    home.writeFile("p.bat", "LOGFILE=QUORIX.LOG\r\nIMPORT IMP=polen.IMP\r\nAUFTRAGSNUMMER=POLEN\r\nSPEICHERN\r\n");
    QProcess p;
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("p.bat"), home.path());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Die Auftragsdatei POLEN.WOP"))) << log.toStdString();
    // The log is Windows-1252 too: it names the characters it cannot hold by their codes.
    EXPECT_TRUE(log.contains(QStringLiteral("\"D<U+0105>b\" wird als \"Dab\" gespeichert"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"<U+0141>ata <U+015B>ciana\" wird als \"Lata sciana\" gespeichert")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("D?b")));
    const QByteArray saved = home.readFile("POLEN.WOP");
    EXPECT_TRUE(saved.contains("Dab|")) << saved.constData();
    EXPECT_TRUE(saved.contains("Lata sciana")) << saved.constData();
    EXPECT_FALSE(saved.contains("D?b"));
}
