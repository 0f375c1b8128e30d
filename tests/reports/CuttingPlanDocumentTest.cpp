// The cutting-plan document: plan walk, page breaks, the parts list counts,
// sizes, placeholders, the barcode and the per-board files.

#include "tests/reports/PrintFixture.h"

#include "workspace/BatchState.h"
#include "bench/OrderGenerator.h"
#include "workspace/OrderErrors.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "foundation/SharedFile.h"
#include "optimiser/PlanDrawing.h"
#include "workspace/ResultLine.h"
#include "platform/PdfWriter.h"
#include "reports/CuttingPlanDocument.h"
#include "workspace/QuantityLists.h"
#include "tests/support/OutsideTools.h"

#include <QPainter>
#include <QStandardPaths>

using namespace resultline;

namespace {

PlanHeader planHeader(const QString& material, int count = 1, qint64 length = 28000, qint64 width = 20700)
{
    PlanHeader h;
    h.material = material;
    h.thickness = 19;
    h.length = length;
    h.width = width;
    h.kerf = 40;
    h.count = count;
    return h;
}

QString plan(const QString& material, int count = 1, qint64 length = 28000, qint64 width = 20700)
{
    return planLine(planHeader(material, count, length, width));
}

QString remnantPlan(const QString& material, const QString& id)
{
    PlanHeader h = planHeader(material, 1, 14000, 10000);
    h.remnant = true;
    h.remnantId = id;
    return planLine(h);
}

// The board and remnant tables of a test, freed at its end.
struct Tables {
    Tables(const testsupport::TempHome& home, const QByteArray& boards, const QByteArray& remnants = {})
    {
        home.writeFile("Platten.DAT", boards);
        home.writeFile("Rest.DAT", remnants);
        CreateTables();
        for (TDatenBank* t : {Platten, Rest})
            t->Open();
    }
    ~Tables() { FreeTables(); }
};

QString part(int row, int nx, int ny, qint64 x = 0, qint64 y = 0)
{
    return partLine(Engine::Classic, row, QStringLiteral("P"), QString(), x, y, nx, ny, 5000, 3000, false, 0, false,
                    QString(), QString());
}

} // namespace

class CuttingPlanTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterCuttingPlanDocument();
        settings::set("Listendruck", true);
        settings::set("BarcodeDrucken", false);
        settings::set("MassCM", false);
        settings::set("LaengeBreiteOption", "Fertigmaß");
        MainSettings().SchnittplanEinzelneSeiten = false;
        MainSettings().SchnittplanBarcode = "<Dateiname>";
        FO_Drucken().PlansContinuous = false;
        Batch() = BatchState();
        OrderErrorFlag = false;
    }
    void TearDown() override
    {
        CloseSharedFile();
        MainSettings().SchnittplanEinzelneSeiten = false;
        MainSettings().SchnittplanBarcode = "<Dateiname>";
        FO_Drucken().PlansContinuous = false;
        Batch() = BatchState();
        Program().BatchRunning = false;
        PrintTest::TearDown();
    }

    // Order rows: (material, quantity) each 500 x 300.
    void rows(const QList<std::pair<QString, int>>& list)
    {
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(int(list.size()) + 1);
        int r = 0;
        for (const auto& [material, quantity] : list) {
            ++r;
            g.SetCell(2, r, QString::number(quantity));
            g.SetCell(4, r, material);
            g.SetCell(5, r, "500");
            g.SetCell(6, r, "300");
        }
    }
    QString print()
    {
        PrintCuttingPlans(QStringLiteral("$"));
        return QDir(pdfFolder).absoluteFilePath("Meier_Schnittplan.PDF");
    }
    int pages(const QString& file)
    {
        const auto r = testsupport::runTool("pdfinfo", {file});
        const QString line = r.output.split('\n').filter(QRegularExpression("^Pages:")).value(0);
        return line.mid(6).trimmed().toInt();
    }
    QString text(const QString& file)
    {
        return testsupport::runTool("pdftotext", {"-layout", file, "-"}).output;
    }
};

TEST_F(CuttingPlanTest, PlansOfOneMaterialFollowEachOtherOnlyWhenContinuous)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    rows({{"A", 3}, {"B", 1}});
    Order().OptimisationResult = {plan("A"), part(1, 1, 1), plan("A"), part(1, 1, 1),
                                  plan("A"), part(1, 1, 1), plan("B"), part(2, 1, 1)};
    const QString file = print();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(pages(file), 4);

    FO_Drucken().PlansContinuous = true;
    QFile::remove(file);
    print();
    // A, A on the first page, the third A on the second, B starts the third.
    EXPECT_EQ(pages(file), 3);
}

TEST_F(CuttingPlanTest, SkipsExcludedMaterialsAndBarPlansAndPrintsNothingWithoutPlans)
{
    rows({{"A", 1}, {"B", 1}});
    Order().OptimisationResult = {plan("B"), part(2, 1, 1), plan("STANGE", 1, 30000, 1), part(1, 1, 1)};
    auto* item = new QListWidgetItem("B", FO_Drucken().Druck_platten);
    item->setCheckState(Qt::Unchecked);
    const QString file = print();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(asked().isEmpty());

    item->setCheckState(Qt::Checked);
    print();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(CuttingPlanTest, QuantityCellCountsThePiecesPlacedSoFar)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    rows({{"A", 10}, {"A", 6}});
    // Row 1: 6 pieces in plan 1, 4 in plan 2; row 2: a plan on 3 boards with 2 pieces.
    Order().OptimisationResult = {plan("A"), part(1, 3, 2), plan("A"), part(1, 2, 2), plan("A", 3), part(2, 2, 1)};
    const QString out = text(print());
    const int first = out.indexOf("6 / 10");
    const int second = out.indexOf("10 / 10#");
    EXPECT_GE(first, 0) << qPrintable(out);
    EXPECT_GT(second, first);
    EXPECT_FALSE(out.contains("6 / 10#"));
    EXPECT_TRUE(out.contains("6 / 6#"));
    EXPECT_EQ(PrintedCount(2), 6);
}

TEST_F(CuttingPlanTest, PrintedSizesFollowTheSizeOptionAndCentimetres)
{
    rows({{"A", 1}});
    Order().SG_Quorix.SetCell(5, 1, "1234,5");
    double l = 0, w = 0;
    PrintedPartSize(1, "A", l, w);
    EXPECT_DOUBLE_EQ(l, 1234.5);
    EXPECT_DOUBLE_EQ(w, 300);
    EXPECT_EQ(PrintedSizeText(l, 1), "1.234,5");
    settings::set("MassCM", true);
    EXPECT_EQ(PrintedSizeText(l, 1), "123,45");
    settings::set("MassCM", false);
}

// The list's size option reaches every choice: the finished size, the net
// size (edges deducted) and the cut size (oversize added, edges deducted).
TEST_F(CuttingPlanTest, TheSizeOptionPrintsFinishedNetOrCutSizes)
{
    const Tables tables(home, testsupport::MasterTableLine({{1, "A"}, {2, "2800"}, {3, "2070"}, {46, "2"}, {47, "3,5"}}));
    rows({{"A", 1}});
    OrderGrid& g = Order().SG_Quorix;
    g.SetCell(5, 1, "596");
    g.SetCell(6, 1, "176,5");
    for (int c = 7; c <= 10; ++c)
        g.SetCell(c, 1, "ABS 2MM WEISS");
    settings::set("Mit_Uebermass", true);
    settings::set("Kantenstaerke", true);
    struct Case {
        const char* option;
        double length, width;
    };
    for (const Case& k : {Case{"Fertigmaß", 596, 176.5}, Case{"Nettomaß", 592, 172.5}, Case{"Zuschnittsmaß", 594, 176}}) {
        settings::set("LaengeBreiteOption", QString::fromUtf8(k.option));
        double l = 0, w = 0;
        PrintedPartSize(1, "A", l, w);
        EXPECT_DOUBLE_EQ(l, k.length) << k.option;
        EXPECT_DOUBLE_EQ(w, k.width) << k.option;
    }
    settings::set("Mit_Uebermass", false);
    settings::set("Kantenstaerke", false);
}

TEST_F(CuttingPlanTest, PlaceholdersComeFromThePlanThenFromTheOrder)
{
    Order().Header.set("Kante10", "ABS weiss 2mm");
    Order().Header.set("Belag3", "HPL");
    Order().Header.set("Betreff", "Küche");
    PdfFrame().PlanDescription = "Plattenart=SPAN19\r\nIstPlatte=J\r\n";
    auto value = [](const QString& name) {
        QString v = name;
        SchnittplanReplaceVars(nullptr, v);
        return v;
    };
    EXPECT_EQ(value("K10"), "KA10=ABS weiss 2mm");
    EXPECT_EQ(value("K1"), "KA 1=");
    EXPECT_EQ(value("B3"), "OF 3=HPL");
    EXPECT_EQ(value("FU2"), "FU 2=");
    EXPECT_EQ(value("PLATTENART"), "SPAN19");
    EXPECT_EQ(value("BETREFF"), "Küche");
    EXPECT_EQ(value("UNBEKANNT"), "UNBEKANNT");
    // A value that is a later name is replaced again.
    Order().Header.set("Betreff", "K10");
    EXPECT_EQ(value("BETREFF"), "KA10=ABS weiss 2mm");
    EXPECT_FALSE(IsBarPlan());
    EXPECT_TRUE(SupplierAddressText().isEmpty());
    CurrentSupplier() = "L99";
    EXPECT_EQ(SupplierAddressText(), "L99");
    CurrentSupplier().clear();
}

TEST_F(CuttingPlanTest, ThePlanPictureIsDrawnAtPrintResolution)
{
    SKIP_WITHOUT_TOOL("pdfimages");
    rows({{"A", 1}, {"A", 1}});
    Order().OptimisationResult = {plan("A"), part(1, 2, 1), part(2, 1, 1, 10000, 0)};
    const QString file = print();
    ASSERT_TRUE(QFile::exists(file));
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QStringList lines = testsupport::runTool("pdfimages", {"-list", file}).output.split('\n');
    QStringList widest;
    for (const QString& line : lines) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() >= 14 && f[2] == "image" && (widest.isEmpty() || f[3].toInt() > widest[3].toInt()))
            widest = f;
    }
    ASSERT_FALSE(widest.isEmpty()) << qPrintable(lines.join('\n'));
    EXPECT_NEAR(widest[12].toInt(), 300, 1) << qPrintable(widest.join(' '));
    EXPECT_NEAR(widest[13].toInt(), 300, 1) << qPrintable(widest.join(' '));

    // The sharper picture shows the same plan: what is drawn covers the same
    // part of the picture as a picture of one pixel a unit.
    const auto drawnBox = [](QImage image) {
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            plans::TPlanCanvasRec rec;
            plans::PreparePlanBitmap(image, painter, rec);
            plans::DrawPlan(1, rec);
        }
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    box |= QRect(x, y, 1, 1);
        const double ratio = image.devicePixelRatio();
        return QRectF(box.x() / ratio, box.y() / ratio, box.width() / ratio, box.height() / ratio);
    };
    QImage sharp(1128 * 300 / 144, 700 * 300 / 144, QImage::Format_RGB32);
    sharp.setDevicePixelRatio(300.0 / 144);
    const QRectF plain = drawnBox(QImage(1128, 700, QImage::Format_RGB32));
    const QRectF fine = drawnBox(sharp);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_NEAR(fine.left(), plain.left(), 3);
    EXPECT_NEAR(fine.top(), plain.top(), 3);
    EXPECT_NEAR(fine.right(), plain.right(), 3);
    EXPECT_NEAR(fine.bottom(), plain.bottom(), 3);
}

TEST_F(CuttingPlanTest, BarcodeOfThePlanIsReadBack)
{
    SKIP_WITHOUT_TOOL("zbarimg");
    SKIP_WITHOUT_TOOL("pdftoppm");
    Order().CurrentOrderFile = "meier.wop";
    MainSettings().SchnittplanBarcode = "<Dateiname>_<Schnittplan><>>";
    CuttingPlanWalk().PlanNumber = 3;
    EXPECT_EQ(PlanBarcodeText(), "MEIER_0003>");

    settings::set("BarcodeDrucken", true);
    rows({{"A", 1}});
    Order().OptimisationResult = {plan("A"), part(1, 1, 1), plan("A"), part(1, 1, 1), plan("A"), part(1, 1, 1)};
    PrintCuttingPlans(QStringLiteral("$"));
    const QString file = QDir(pdfFolder).absoluteFilePath("meier_Schnittplan.PDF");
    ASSERT_TRUE(QFile::exists(file));
    const QString png = home.file("page3");
    testsupport::runTool("pdftoppm", {"-f", "3", "-l", "3", "-r", "150", "-png", "-singlefile", file, png});
    const auto r = testsupport::runTool("zbarimg", {"-q", png + ".png"});
    EXPECT_TRUE(r.output.contains("CODE-128:MEIER_0003>")) << qPrintable(r.output);
}

TEST_F(CuttingPlanTest, EveryBoardGetsItsOwnNumberedFilesAndTheCounterMovesOn)
{
    rows({{"A", 4}, {"B", 1}});
    Order().OptimisationResult = {plan("A", 2), part(1, 2, 1), plan("B"), part(2, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    home.writeFile("pdf/PDF.LFD", "17");
    Batch().DxfExportDir = "dxf";
    Batch().JpgExportDir = home.file("jpg");
    print();
    EXPECT_EQ(pdfFiles(pdfFolder),
              QStringList({"Meier-17_Schnittplan.PDF", "Meier-18_Schnittplan.PDF", "Meier-19_Schnittplan.PDF"}));
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("20"));
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_TRUE(QFile::exists(home.file("dxf/Meier-17.DXF")));
    EXPECT_TRUE(QFile::exists(home.file("dxf/Meier-18.DXF")));
    EXPECT_TRUE(QFile::exists(home.file("jpg/Meier-19.JPG")));
    EXPECT_TRUE(opened(0).isEmpty());
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_FALSE(OrderErrorFlag);
    // Each file is one board: its pieces count once.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        const QRegularExpression first("\\s2 ?/ ?4\\s"), second("\\s4 ?/ ?4#");
        EXPECT_TRUE(text(QDir(pdfFolder).absoluteFilePath("Meier-17_Schnittplan.PDF")).contains(first));
        EXPECT_TRUE(text(QDir(pdfFolder).absoluteFilePath("Meier-18_Schnittplan.PDF")).contains(second));
    }
}

TEST_F(CuttingPlanTest, WithoutTheCounterFileTheBoardFilesStartAfterThoseThereAndABadOneIsRefused)
{
    rows({{"A", 1}});
    Order().OptimisationResult = {plan("A"), part(1, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    // A folder without PDF.LFD: the numbering follows the plan files there.
    home.writeFile("pdf/Alt-7_Schnittplan.PDF", "alt");
    print();
    EXPECT_FALSE(OrderErrorFlag);
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("9"));
    EXPECT_EQ(pdfFiles(pdfFolder).size(), 2); // Alt-7 and the new board file 8
    EXPECT_EQ(home.readFile("pdf/Alt-7_Schnittplan.PDF"), QByteArray("alt"));

    // A counter without a number is refused: no file, the counter kept.
    QFile::remove(home.file("pdf/Alt-7_Schnittplan.PDF"));
    for (const QString& f : pdfFiles(pdfFolder))
        QFile::remove(pdfFolder + QLatin1Char('/') + f);
    home.writeFile("pdf/PDF.LFD", "XII");
    OrderErrorFlag = false;
    print();
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("XII"));
}

// The counter is written as every file of the program: a write that fails
// keeps the number it had (never an empty or cut file), fails the line and
// names the counter with its folder. The board documents are written.
TEST_F(CuttingPlanTest, ACounterThatCannotBeWrittenKeepsItsNumberAndIsNamed)
{
    rows({{"A", 2}});
    Order().OptimisationResult = {plan("A", 2), part(1, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    Program().BatchRunning = true;
    home.writeFile("pdf/PDF.LFD", "17");
    const QString counter = QDir(pdfFolder).absoluteFilePath("PDF.LFD");
    atomicfile::setWriteFault([counter](const QString& path) { return path == counter; });
    BatchErrors.clear();
    print();
    atomicfile::setWriteFault({});
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("17"));
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Meier-17_Schnittplan.PDF", "Meier-18_Schnittplan.PDF"}));
    EXPECT_EQ(QDir(pdfFolder).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary left
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_TRUE(BatchErrors.contains(QDir::toNativeSeparators(counter)
                                     + QString::fromUtf8(" kann nicht geschrieben werden: Kein Speicherplatz mehr auf dem Gerät")))
        << BatchErrors.toStdString();
    EXPECT_FALSE(SharedFileIsOpen());
    // Written the next time: the counter goes on.
    BatchErrors.clear();
    OrderErrorFlag = false;
    print();
    EXPECT_FALSE(OrderErrorFlag) << BatchErrors.toStdString();
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("19"));
}

// The same on a real file system without room (a small tmpfs, where this
// test may mount one): PDF.LFD keeps its number, byte for byte, and a
// folder that had none is left without one (never an empty counter); the
// line names the missing room as for every other file.
TEST_F(CuttingPlanTest, OnAFullDiskTheCounterKeepsItsNumber)
{
    testsupport::SmallDisk disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    rows({{"A", 2}});
    Order().OptimisationResult = {plan("A", 2), part(1, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    Program().BatchRunning = true;
    pdfFolder = disk.path();
    settings::set(QStringLiteral("PDF_Pfad"), pdfFolder);
    for (const bool withCounter : {true, false}) {
        SCOPED_TRACE(withCounter ? "with PDF.LFD" : "without PDF.LFD");
        disk.unfill();
        QFile::remove(disk.file("PDF.LFD"));
        if (withCounter) {
            QFile f(disk.file("PDF.LFD"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write("17"), 2);
        }
        ASSERT_TRUE(disk.fill());
        BatchErrors.clear();
        OrderErrorFlag = false;
        print();
        if (withCounter) {
            QFile f(disk.file("PDF.LFD"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("17"));
        }
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  withCounter ? QStringList({".filler", "PDF.LFD"}) : QStringList{".filler"});
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_TRUE(BatchErrors.contains(QDir::toNativeSeparators(disk.file("PDF.LFD"))
                                         + QString::fromUtf8(" kann nicht geschrieben werden: Kein Speicherplatz mehr auf dem Gerät")))
            << BatchErrors.toStdString();
        EXPECT_FALSE(BatchErrors.contains(QString::fromUtf8("Ein-/Ausgabefehler"))) << BatchErrors.toStdString();
        EXPECT_FALSE(SharedFileIsOpen());
    }
}

// A read-only PDF folder: without a counter it cannot be made, with one it
// can be read but not written with the next number; either way the line
// fails naming the counter with its full path and what failed, and nothing
// is written.
TEST_F(CuttingPlanTest, InAReadOnlyFolderTheCounterIsNamedWithItsPath)
{
    testsupport::SmallDisk disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    rows({{"A", 1}});
    Order().OptimisationResult = {plan("A"), part(1, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    Program().BatchRunning = true;
    pdfFolder = disk.path();
    settings::set(QStringLiteral("PDF_Pfad"), pdfFolder);
    const QString counter = QDir::toNativeSeparators(disk.file("PDF.LFD"));
    for (const bool withCounter : {false, true}) {
        SCOPED_TRACE(withCounter ? "with PDF.LFD" : "without PDF.LFD");
        ASSERT_TRUE(disk.setReadOnly(false));
        if (withCounter) {
            QFile f(disk.file("PDF.LFD"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write("17"), 2);
        }
        ASSERT_TRUE(disk.setReadOnly(true));
        BatchErrors.clear();
        OrderErrorFlag = false;
        print();
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_TRUE(BatchErrors.contains(counter + (withCounter ? " kann nicht geschrieben werden: " : " kann nicht angelegt werden: ")
                                         + QString::fromUtf8("Das Dateisystem ist schreibgeschützt")))
            << BatchErrors.toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  withCounter ? QStringList{"PDF.LFD"} : QStringList{});
        EXPECT_FALSE(SharedFileIsOpen());
    }
    ASSERT_TRUE(disk.setReadOnly(false));
}

// Drawings that cannot be written fail the line, each board's in the order
// of the boards, the same whether the files are written one by one or side
// by side; the documents and the counter are still written, and no picture
// of the set is.
TEST_F(CuttingPlanTest, AFailedDrawingFailsTheLineAndTheCounterIsStillWritten)
{
    rows({{"A", 2}, {"B", 1}});
    Order().OptimisationResult = {plan("A", 2), part(1, 1, 1), plan("B"), part(2, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    // A file stands where the drawing's folder should be.
    home.writeFile("dxf", "kein Ordner");
    Batch().DxfExportDir = "dxf";
    Batch().JpgExportDir = home.file("jpg");
    QStringList errors;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        PlanPictureThreads() = threads;
        home.writeFile("pdf/PDF.LFD", "5");
        BatchErrors.clear();
        OrderErrorFlag = false;
        print();
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_EQ(pdfFiles(pdfFolder),
                  QStringList({"Meier-5_Schnittplan.PDF", "Meier-6_Schnittplan.PDF", "Meier-7_Schnittplan.PDF"}));
        // The drawings are one set: none of the pictures is written either.
        EXPECT_TRUE(QDir(home.file("jpg")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("8"));
        EXPECT_FALSE(SharedFileIsOpen());
        int at = -1;
        for (const char* board : {"Meier-5.DXF", "Meier-5", "Meier-6.DXF", "Meier-6", "Meier-7.DXF", "Meier-7"}) {
            const int next = BatchErrors.indexOf(QString(board), at + 1);
            EXPECT_GT(next, at) << board << "\n" << BatchErrors.toStdString();
            at = next;
        }
        errors << BatchErrors;
    }
    PlanPictureThreads() = 0;
    EXPECT_EQ(errors.value(0), errors.value(1));
}

// A board's document that cannot be written keeps the old file and fails the
// line with its file and reason, told in the order of the boards after that
// board's drawing, whether the documents are written one by one or on the
// writing threads; the other documents and the counter are written.
TEST_F(CuttingPlanTest, ABoardDocumentNotWrittenKeepsTheOldFileAndIsToldInOrder)
{
    rows({{"A", 2}, {"B", 1}});
    Order().OptimisationResult = {plan("A", 2), part(1, 1, 1), plan("B"), part(2, 1, 1)};
    MainSettings().SchnittplanEinzelneSeiten = true;
    PrintOutputSettings().OutputMode = 2;
    Program().BatchRunning = true;
    home.writeFile("dxf", "kein Ordner");
    Batch().DxfExportDir = "dxf";
    const QString failing = QDir(pdfFolder).absoluteFilePath("Meier-6_Schnittplan.PDF");
    atomicfile::setWriteFault([failing](const QString& path) { return path == failing; });
    QStringList errors;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        PlanPictureThreads() = threads;
        home.writeFile("pdf/PDF.LFD", "5");
        home.writeFile("pdf/Meier-6_Schnittplan.PDF", "alt");
        BatchErrors.clear();
        UnsavedReportFiles().clear();
        OrderErrorFlag = false;
        print();
        EXPECT_TRUE(OrderErrorFlag);
        EXPECT_EQ(home.readFile("pdf/Meier-6_Schnittplan.PDF"), QByteArray("alt"));
        for (const char* written : {"pdf/Meier-5_Schnittplan.PDF", "pdf/Meier-7_Schnittplan.PDF"})
            EXPECT_TRUE(home.readFile(written).startsWith("%PDF")) << written;
        EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("8"));
        EXPECT_EQ(UnsavedReportFiles(), QStringList({failing}));
        int at = -1;
        for (const QString& line : {QStringLiteral("Meier-5.DXF"), QStringLiteral("Meier-6.DXF"),
                                    failing + QStringLiteral(": Kein Speicherplatz mehr auf dem Gerät"),
                                    QStringLiteral("Datei nicht geschrieben:"), QStringLiteral("Meier-7.DXF")}) {
            const int next = BatchErrors.indexOf(line, at + 1);
            EXPECT_GT(next, at) << line.toStdString() << "\n" << BatchErrors.toStdString();
            at = next;
        }
        EXPECT_EQ(BatchErrors.count(QStringLiteral("Schnittplan.PDF")), 2) << BatchErrors.toStdString();
        errors << BatchErrors;
    }
    atomicfile::setWriteFault({});
    PlanPictureThreads() = 0;
    EXPECT_EQ(errors.value(0), errors.value(1));
}

// The page header of a plan gives the material's oversize when "Übermass
// berücksichtigen" is ticked: from the board table for one material, from
// the set-up dialog's grid for the other.
TEST_F(CuttingPlanTest, PageHeaderShowsTheMaterialsOversize)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    rows({{"A", 1}, {"B", 1}});
    const Tables tables(home, testsupport::MasterTableLine({{1, "A"}, {2, "2800"}, {3, "2070"}, {46, "2"}, {47, "3,5"}}));
    Order().OptimisationResult = {plan("A"), part(1, 1, 1), plan("B"), part(2, 1, 1)};
    settings::set("Mit_Uebermass", true);
    settings::set("UebermassGrid", QVariantList{QStringList{"", "B", "1", "0"}});
    const QString out = text(print());
    settings::set("Mit_Uebermass", false);
    settings::set("UebermassGrid", QVariantList());
    EXPECT_TRUE(out.contains(QRegularExpression("ÜbL: 2 mm\\s+ÜbB: 3,5 mm"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QRegularExpression("ÜbL: 1 mm\\s+ÜbB:\\s*\\n"))) << qPrintable(out);
}

TEST_F(CuttingPlanTest, DefinedColumnsPrintCentimetresAndTheQuantityCount)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    rows({{"A", 2}});
    Order().SG_Quorix.SetCell(5, 1, "1234,5");
    Order().OptimisationResult = {plan("A"), part(1, 1, 1)};
    home.writeFile("PDF.INI", codepage::toAnsi("[Schnittplan]\r\n0=Nr:10mm\r\n2=Stück:20mm:R\r\n5=Länge:30mm:R:1\r\n"));
    settings::set("MassCM", true);
    const QString out = text(print());
    settings::set("MassCM", false);
    EXPECT_TRUE(out.contains(QRegularExpression("Länge"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QRegularExpression("1\\s+1 ?/ ?2\\s+123,45"))) << qPrintable(out);
}

// A generated order of 40 rows, four rows to a plan, printed as one document
// and as one file per board with its DXF and JPEG, once drawn and written
// one by one and once drawn ahead side by side (two threads: fewer than the
// plans stay ahead; four): the drawings and pictures are the same byte for
// byte; every document (whose picture names are drawn at random) has the
// same text and the same pictures, pixel for pixel, and passes the checker.
// The boards lie in different storage places, shown in the plans' headers;
// PDF.INI puts a logo at the top of every document, so that the documents
// written on the board threads hold a picture read from a file as well.
TEST_F(CuttingPlanTest, OutputsOfAGeneratedOrderAreTheSameOnOneThreadAndOnSeveral)
{
    const benchorders::Order o = benchorders::generateRows(7, 40, 2);
    QList<std::pair<QString, int>> list;
    for (const benchorders::Row& r : o.rows)
        list.append({r.material ? QStringLiteral("MDF") : QStringLiteral("SPAN"), r.quantity});
    rows(list);
    using testsupport::MasterTableLine;
    const Tables tables(home,
                        MasterTableLine({{1, "SPAN"}, {2, "2800"}, {3, "2070"}, {72, "Regal 1"}})
                            + MasterTableLine({{1, "MDF"}, {2, "2500"}, {3, "1250"}, {8, "2800"}, {9, "2070"},
                                               {72, "Halle 2"}}),
                        MasterTableLine({{1, "0007"}, {2, "SPAN"}, {3, "1400"}, {4, "1000"}, {7, "Wagen 3"}})
                            + MasterTableLine({{1, "0012"}, {2, "MDF"}, {3, "1400"}, {4, "1000"}, {7, "Wagen 4"}}));
    QStringList result;
    for (int first = 0; first < int(o.rows.size()); first += 4) {
        const QString material = o.rows[size_t(first)].material ? "MDF" : "SPAN";
        if (first % 12 == 8)
            result << remnantPlan(material, material == "MDF" ? "12" : "7");
        else
            result << plan(material, 1 + first % 3);
        for (int k = 0; k < 4 && first + k < int(o.rows.size()); ++k) {
            const benchorders::Row& r = o.rows[size_t(first + k)];
            Order().SG_Quorix.SetCell(5, r.row, QString::number(r.lengthTenths / 10));
            Order().SG_Quorix.SetCell(6, r.row, QString::number(r.widthTenths / 10));
            result << partLine(Engine::Classic, r.row, QStringLiteral("P"), QString(), (k % 2) * 14000,
                               (k / 2) * 10000, 1, 1, r.lengthTenths, r.widthTenths, false, 0, false, QString(),
                               QString());
        }
    }
    Order().OptimisationResult = result;
    QString headers;
    for (const PlanView& p : parseResult(result).plans)
        headers += plans::PlanHeaderTextOfLines(result, p.lineIndex, false) + QLatin1Char('\n');
    for (const char* place : {"Regal 1 ", "Halle 2 ", "Wagen 3 ", "Wagen 4 "})
        EXPECT_TRUE(headers.contains(QStringLiteral("  Lager=") + place)) << place << "\n" << headers.toStdString();
    PrintOutputSettings().OutputMode = 2;
    Batch().DxfExportDir = home.file("out/dxf");
    Batch().JpgExportDir = home.file("out/jpg");
    const wallclock::ScopedFixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));

    QImage logo(300, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    ASSERT_TRUE(logo.save(home.file("logo.jpg"), "JPG"));
    home.writeFile("PDF.INI", codepage::toAnsi("[Schnittplan]\r\nKopf=" + home.file("logo.jpg") + "\r\n"));
    struct NoLogo {
        ~NoLogo() { PDF_Form().Schnittplan.FirstPageTopImage = PDF_Form().Schnittplan.OtherPagesTopImage = QString(); }
    } noLogo;

    // Pictures drawn where their pages are printed and compressed on one
    // thread; drawn ahead on several threads, each compressed on as many.
    auto printAll = [&](int threads) {
        platform::SetPictureCompressionThreads(threads);
        PlanPictureThreads() = threads;
        QDir(home.file("out")).removeRecursively();
        QDir(pdfFolder).removeRecursively();
        QDir().mkpath(pdfFolder);
        home.writeFile("pdf/PDF.LFD", "1");
        MainSettings().SchnittplanEinzelneSeiten = false;
        print();
        MainSettings().SchnittplanEinzelneSeiten = true;
        print();
        QMap<QString, QByteArray> files;
        for (const QString& folder : {pdfFolder, home.file("out/dxf"), home.file("out/jpg")})
            for (const QString& name : QDir(folder).entryList(QDir::Files)) {
                QFile f(QDir(folder).absoluteFilePath(name));
                EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
                files.insert(folder.section('/', -1) + "/" + name, f.readAll());
            }
        return files;
    };
    // The first plan document of the program is compared with those printed
    // after a print of one file per board: what a print leaves behind in the
    // parts table must not change the next one.
    PDF_Form().PDFReport.CompressionFlate = false;
    const QMap<QString, QByteArray> one = printAll(1);
    const QMap<QString, QByteArray> two = printAll(2);
    const QMap<QString, QByteArray> four = printAll(4);
    platform::SetPictureCompressionThreads(0);
    PlanPictureThreads() = 0;
    PDF_Form().PDFReport.CompressionFlate = true;
    EXPECT_FALSE(OrderErrorFlag) << BatchErrors.toStdString();
    // One document, a file per board (plans count their boards), a DXF and a
    // JPEG per board, the counter file.
    int boards = 0;
    for (const PlanView& p : parseResult(result).plans)
        boards += p.header.count;
    EXPECT_EQ(one.size(), 1 + 3 * boards + 1) << one.keys().join(' ').toStdString();
    EXPECT_EQ(one.keys(), two.keys());
    EXPECT_EQ(one.keys(), four.keys());
    for (auto it = one.cbegin(); it != one.cend(); ++it)
        if (!it.key().startsWith("pdf/")) {
            EXPECT_TRUE(it.value() == two.value(it.key())) << it.key().toStdString();
            EXPECT_TRUE(it.value() == four.value(it.key())) << it.key().toStdString();
        }
    // PDF bytes differ by the pictures' resource names (drawn at random per
    // print), and by what the names' lengths move: the streams' lengths, the
    // table of object places and the document's identifier. Without them the
    // documents are the same byte for byte (page contents written
    // uncompressed; pictures compressed the same way from the same pixels).
    auto normalised = [](const QByteArray& bytes) {
        QString text = QString::fromLatin1(bytes);
        text.truncate(text.lastIndexOf("\nxref\n"));
        text.replace(QRegularExpression("/(\\w+Image\\w*?)\\d+"), "/\\1");
        text.replace(QRegularExpression("/Length \\d+"), "/Length");
        return text;
    };
    int documents = 0;
    for (auto it = one.cbegin(); it != one.cend(); ++it) {
        if (!it.key().endsWith(".PDF"))
            continue;
        SCOPED_TRACE(it.key().toStdString());
        ++documents;
        const QString serial = normalised(it.value());
        EXPECT_GE(serial.count(" Do Q\n"), 2); // the plan's picture and the logo
        EXPECT_TRUE(serial == normalised(two.value(it.key())));
        EXPECT_TRUE(serial == normalised(four.value(it.key())));
    }
    EXPECT_EQ(documents, 1 + boards);
    SKIP_WITHOUT_TOOL("qpdf");
    for (const QString& name : {QStringLiteral("Meier_Schnittplan.PDF"), QStringLiteral("Meier-%1_Schnittplan.PDF").arg(boards)})
        EXPECT_EQ(testsupport::runTool("qpdf", {"--check", QDir(pdfFolder).absoluteFilePath(name)}).exitCode, 0);
}
