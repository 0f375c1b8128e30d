// Reading .xls and .xlsx workbooks, writing .xlsx files, and what happens
// with damaged files.

#include "platform/Spreadsheet.h"
#include "platform/SpreadsheetFormats.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Workbooks.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::SheetData;
using platform::Workbook;

namespace {

QString fixture(const QString& name)
{
    return testsupport::dataPath(QStringLiteral("sheets/") + name);
}

void expectOrderWorkbook(const Workbook& book, bool datesAsText)
{
    ASSERT_EQ(book.sheetNames(), (QStringList{QStringLiteral("Teile"), QStringLiteral("Kanten")}));
    const SheetData* s = book.sheet(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rowCount(), 7);
    EXPECT_EQ(s->columnCount(), 5);
    EXPECT_EQ(s->cell(0, 2), QVariant(QStringLiteral("Länge")));
    EXPECT_EQ(s->cell(1, 0), QVariant(QStringLiteral("Tür")));
    EXPECT_EQ(s->cell(1, 1), QVariant(2.0));
    EXPECT_EQ(s->cell(1, 2), QVariant(1234.5));
    EXPECT_EQ(s->cell(1, 4), QVariant(QStringLiteral("1.234,5")));   // text stays text
    for (int c = 0; c < 5; ++c)
        EXPECT_FALSE(s->cell(2, c).isValid()) << "blank row, column " << c;
    EXPECT_EQ(s->cell(3, 0), QVariant(QStringLiteral("Größe Ü")));
    EXPECT_EQ(s->cell(3, 2), QVariant(60.55));
    EXPECT_EQ(s->cell(4, 0), QVariant(QStringLiteral("  ")));
    EXPECT_FALSE(s->cell(4, 1).isValid());   // an empty text is an empty cell
    EXPECT_EQ(s->cell(5, 2), QVariant(-7.0));
    EXPECT_EQ(s->cell(5, 3), QVariant(1e-05));
    EXPECT_EQ(s->cell(5, 4), QVariant(12345678901234.0));
    if (datesAsText)
        EXPECT_EQ(s->cell(6, 0), QVariant(QStringLiteral("12.12.2026")));
    else
        EXPECT_EQ(s->cell(6, 0), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(s->cell(6, 1).toBool(), true);
    EXPECT_FALSE(s->cell(99, 0).isValid());
    EXPECT_FALSE(s->cell(0, 99).isValid());
    const SheetData* k = book.sheet(1);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->cell(0, 0), QVariant(QStringLiteral("ABS weiß")));
    EXPECT_EQ(k->cell(0, 1), QVariant(2.0));
    EXPECT_EQ(k->cell(1, 27), QVariant(QStringLiteral("AB2")));
    EXPECT_EQ(k->rowCount(), 2);
    EXPECT_EQ(k->columnCount(), 28);
    EXPECT_EQ(book.sheetIndex(QStringLiteral("kanten")), 1);
    EXPECT_EQ(book.sheetIndex(QStringLiteral("Fehlt")), -1);
    EXPECT_EQ(book.sheet(2), nullptr);
}

} // namespace

TEST(Spreadsheet, ReadsTheBiffFixture)
{
    Workbook book;
    QString error;
    ASSERT_TRUE(book.load(fixture(QStringLiteral("Auftrag.xls")), &error)) << error.toStdString();
    expectOrderWorkbook(book, false);
}

TEST(Spreadsheet, WriterRoundTripReadsLikeTheBiffFile)
{
    testsupport::TempHome home;
    for (const bool inlineStrings : {false, true}) {
        SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
        const QString target = home.file(QStringLiteral("Auftrag.xlsx"));
        platform::XlsxWriter w;
        w.start(target, QStringLiteral("Teile"));
        w.setInlineStrings(inlineStrings);
        testsupport::FillOrderWorkbook(w);
        QString error;
        ASSERT_TRUE(w.finish(&error)) << error.toStdString();
        Workbook book;
        ASSERT_TRUE(book.load(target, &error)) << error.toStdString();
        expectOrderWorkbook(book, true);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(2) == "PK");
    }
    // Nothing is left behind under a temporary name.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Auftrag.xlsx")});
}

TEST(Spreadsheet, WorkbookToolReadsTheWrittenFile)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xlsx2csv"));
    if (tool.isEmpty())
        GTEST_SKIP() << "xlsx2csv fehlt (scripts/install-deps installiert es)";
    testsupport::TempHome home;
    const QString target = home.file(QStringLiteral("Liste.xlsx"));
    platform::XlsxWriter w;
    w.start(target);
    testsupport::FillOrderWorkbook(w);
    ASSERT_TRUE(w.finish());
    QProcess p;
    p.start(tool, {QStringLiteral("-d"), QStringLiteral(";"), target});
    ASSERT_TRUE(p.waitForFinished(30000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("Tür;2;1234.5;600;1.234,5"));
    EXPECT_EQ(lines[2].remove(QLatin1Char(';')), QString());   // the blank row
    EXPECT_EQ(lines[3], QStringLiteral("Größe Ü;3;60.55;0.5;ohne"));
}

TEST(Spreadsheet, ReadsTheXmlFormsOfOtherPrograms)
{
    Workbook book;
    QString error;
    ASSERT_TRUE(book.load(fixture(QStringLiteral("Formen.xlsx")), &error)) << error.toStdString();
    ASSERT_EQ(book.sheetNames(), (QStringList{QStringLiteral("Zweites"), QStringLiteral("Erstes")}));
    const SheetData* z = book.sheet(0);
    EXPECT_EQ(z->cell(2, 27), QVariant(QStringLiteral("AB3")));
    EXPECT_EQ(z->rowCount(), 3);
    const SheetData* s = book.sheet(1);
    EXPECT_EQ(s->cell(0, 0), QVariant(QStringLiteral("Kante")));
    EXPECT_EQ(s->cell(0, 1), QVariant(QStringLiteral("Größe")));       // inline string
    EXPECT_EQ(s->cell(0, 2), QVariant(QStringLiteral("Über")));        // inline runs
    EXPECT_EQ(s->cell(1, 0), QVariant(QStringLiteral("Tür links")));   // runs, phonetic text left out
    EXPECT_EQ(s->cell(1, 1), QVariant(1234.5));
    EXPECT_EQ(s->cell(1, 2), QVariant(QStringLiteral("Kantex")));      // cached formula value
    EXPECT_EQ(s->cell(1, 3), QVariant(true));
    EXPECT_EQ(s->cell(1, 4), QVariant(QStringLiteral("#DIV/0!")));
    EXPECT_FALSE(s->cell(1, 5).isValid());                              // formatted, no value
    EXPECT_EQ(s->cell(3, 0), QVariant(QDate(2026, 12, 12)));            // custom date format
    EXPECT_EQ(s->cell(3, 1), QVariant(QDate(2026, 12, 12)));           // a date format shows the day alone
    EXPECT_EQ(s->cell(3, 2), QVariant(QTime(18, 0)));
    EXPECT_EQ(s->cell(3, 3), QVariant(QStringLiteral("a\rb")));
    // A row and cells without references follow the previous ones.
    EXPECT_EQ(s->cell(4, 0), QVariant(7.0));
    EXPECT_EQ(s->cell(4, 1), QVariant(QStringLiteral("ohne Adresse")));
    EXPECT_EQ(s->rowCount(), 5);   // row 9 holds only a format
}

TEST(Spreadsheet, DamagedFilesGiveAMessageNamingTheFile)
{
    testsupport::TempHome home;
    QFile xls(fixture(QStringLiteral("Auftrag.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray biff = xls.readAll();
    const QString xlsxPath = home.file(QStringLiteral("ganz.xlsx"));
    platform::XlsxWriter w;
    w.start(xlsxPath);
    testsupport::FillOrderWorkbook(w);
    ASSERT_TRUE(w.finish());
    const QByteArray xlsx = home.readFile(QStringLiteral("ganz.xlsx"));
    ASSERT_FALSE(xlsx.isEmpty());

    QByteArray encrypted = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
    const QString stream = QStringLiteral("EncryptedPackage");
    encrypted += QByteArray(reinterpret_cast<const char*>(stream.utf16()), stream.size() * 2);

    QByteArray onlyRels = xlsx;
    struct Case {
        const char* name;
        QByteArray content;
        const char* expected;
    };
    const Case cases[] = {
        {"halb.xls", biff.left(biff.size() / 2), "beschädigt"},
        {"kurz.xls", biff.left(600), "beschädigt"},
        {"leer.xls", QByteArray(), "beschädigt"},
        {"text.xls", QByteArray("Bezeichnung;Menge\nTür;2\n"), "beschädigt"},
        {"halb.xlsx", xlsx.left(xlsx.size() / 2), "beschädigt"},
        {"ende.xlsx", xlsx.left(xlsx.size() - 30), "beschädigt"},
        {"bits.xlsx", QByteArray(4096, '\x5a'), "beschädigt"},
        {"geheim.xlsx", encrypted, "Kennwort"},
        {"geheim.xls", encrypted, "Kennwort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(home.writeFile(QString::fromLatin1(c.name), c.content));
        Workbook book;
        QString error;
        EXPECT_FALSE(book.load(home.file(QString::fromLatin1(c.name)), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.name))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
        EXPECT_EQ(book.sheetCount(), 0);
    }
    Workbook book;
    QString error;
    EXPECT_FALSE(book.load(home.file(QStringLiteral("fehlt.xlsx")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fehlt.xlsx")) && error.contains(QStringLiteral("nicht vorhanden")))
        << error.toStdString();
}

// Bytes flipped anywhere in a workbook: it loads with its sheets, or it is
// refused as damaged; never "loaded" with nothing in it.
TEST(Spreadsheet, FlippedBytesGiveSheetsOrTheDamagedMessage)
{
    testsupport::TempHome home;
    QFile xls(fixture(QStringLiteral("Auftrag.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray biff = xls.readAll();
    for (qsizetype at = 0; at < biff.size(); at += 97) {
        QByteArray flipped = biff;
        flipped[at] = char(~flipped.at(at));
        ASSERT_TRUE(home.writeFile(QStringLiteral("kipp.xls"), flipped));
        Workbook book;
        QString error;
        if (book.load(home.file(QStringLiteral("kipp.xls")), &error))
            EXPECT_GE(book.sheetCount(), 1) << "byte " << at;
        else
            EXPECT_TRUE(error.contains(QStringLiteral("kipp.xls"))) << "byte " << at << ": " << error.toStdString();
    }
}

TEST(Spreadsheet, BinaryWorkbookIsRefusedByName)
{
    // A zip whose workbook part is binary: the .xlsb format.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 fehlt";
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("Liste.xlsb"));
    QProcess p;
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import zipfile; z=zipfile.ZipFile('Liste.xlsb','w'); "
                            "z.writestr('_rels/.rels','<Relationships><Relationship Id=\"r\" "
                            "Type=\"http://x/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>'); "
                            "z.writestr('xl/workbook.bin','\\x83\\x01\\x00'); z.close()")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(path));
    Workbook book;
    QString error;
    EXPECT_FALSE(book.load(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Liste.xlsb")) && error.contains(QStringLiteral("XLSB")))
        << error.toStdString();
}

TEST(Spreadsheet, ReaderFollowsTheContentWhenTheExtensionLies)
{
    testsupport::TempHome home;
    QFile xls(fixture(QStringLiteral("Auftrag.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    ASSERT_TRUE(home.writeFile(QStringLiteral("alt.xlsx"), xls.readAll()));
    Workbook book;
    QString error;
    ASSERT_TRUE(book.load(home.file(QStringLiteral("alt.xlsx")), &error)) << error.toStdString();
    expectOrderWorkbook(book, false);
}

TEST(Spreadsheet, FailedWriteKeepsTheOldFile)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile(QStringLiteral("Liste.xlsx"), "alt"));
    platform::XlsxWriter w;
    w.start(home.file(QStringLiteral("Liste.xlsx")));
    w.setText(0, 0, QString(40000, QLatin1Char('x')));   // longer than a cell may hold
    QString error;
    EXPECT_FALSE(w.finish(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Liste.xlsx"))) << error.toStdString();
    EXPECT_EQ(home.readFile(QStringLiteral("Liste.xlsx")), QByteArray("alt"));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Liste.xlsx")});

    platform::XlsxWriter missing;
    missing.start(home.file(QStringLiteral("kein/Ordner.xlsx")));
    missing.setNumber(0, 0, 1);
    EXPECT_FALSE(missing.finish(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Ordner.xlsx"))) << error.toStdString();

    // A good write replaces the old file.
    platform::XlsxWriter good;
    good.start(home.file(QStringLiteral("Liste.xlsx")));
    good.setText(0, 0, QStringLiteral("neu"));
    ASSERT_TRUE(good.finish(&error)) << error.toStdString();
    Workbook book;
    ASSERT_TRUE(book.load(home.file(QStringLiteral("Liste.xlsx"))));
    EXPECT_EQ(book.sheet(0)->cell(0, 0), QVariant(QStringLiteral("neu")));
}

namespace {

// Two cells alike: the same kind of value and the same value; numbers within
// the last digits, since the XML file writes them with fewer digits than the
// binary file holds.
bool sameCell(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return std::abs(a.toDouble() - b.toDouble()) <= 1e-12 * std::max(1.0, std::abs(a.toDouble()));
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

// A workbook full of formulas saved by another spreadsheet program as .xls
// and as .xlsx: the stored results read alike from both, numbers, texts,
// yes/no and error values and dates.
TEST(Spreadsheet, FormulaResultsReadAlikeFromBothFormats)
{
    Workbook xls, xlsx;
    QString error;
    ASSERT_TRUE(xls.load(fixture(QStringLiteral("Formeln.xls")), &error)) << error.toStdString();
    ASSERT_TRUE(xlsx.load(fixture(QStringLiteral("Formeln.xlsx")), &error)) << error.toStdString();
    ASSERT_EQ(xls.sheetNames(), (QStringList{QStringLiteral("Teile"), QStringLiteral("Formen"), QStringLiteral("Liste")}));
    ASSERT_EQ(xls.sheetNames(), xlsx.sheetNames());
    for (int i = 0; i < xls.sheetCount(); ++i) {
        const SheetData* a = xls.sheet(i);
        const SheetData* b = xlsx.sheet(i);
        SCOPED_TRACE(a->name.toStdString());
        EXPECT_EQ(a->rowCount(), b->rowCount());
        EXPECT_EQ(a->columnCount(), b->columnCount());
        for (int r = 0; r < std::max(a->rowCount(), b->rowCount()); ++r)
            for (int c = 0; c < std::max(a->columnCount(), b->columnCount()); ++c)
                EXPECT_TRUE(sameCell(a->cell(r, c), b->cell(r, c)))
                    << "row " << r + 1 << ", column " << c + 1 << ": " << a->cell(r, c).toString().left(40).toStdString()
                    << " / " << b->cell(r, c).toString().left(40).toStdString();
    }

    // The results themselves, as the formulas of make_formula_sheets.py give them.
    const SheetData* t = xls.sheet(0);
    const QVariantList derived{QStringLiteral("Seite links"), 4.0, 682.0, 560.0, QStringLiteral("SP19"),
                               QStringLiteral("ABS1"), QStringLiteral("716")};
    for (int c = 0; c < derived.size(); ++c)
        EXPECT_EQ(t->cell(2, c), derived[c]) << "column " << c + 1;
    EXPECT_EQ(t->cell(3, 1), QVariant(2.0));
    EXPECT_EQ(t->cell(3, 3), QVariant(400.0));
    EXPECT_EQ(t->cell(3, 4), QVariant(QStringLiteral("MDF19")));
    EXPECT_EQ(t->cell(4, 4), QVariant(QStringLiteral("Größe Ü")));
    EXPECT_FALSE(t->cell(4, 5).isValid());   // a formula giving an empty text is an empty cell
    EXPECT_DOUBLE_EQ(t->cell(4, 6).toDouble(), 1.0 / 3);
    EXPECT_EQ(t->cell(5, 0), QVariant(QStringLiteral("FachFach")));

    const SheetData* f = xls.sheet(1);
    EXPECT_EQ(f->cell(0, 0), QVariant(true));
    EXPECT_EQ(f->cell(0, 1), QVariant(QStringLiteral("#DIV/0!")));
    EXPECT_EQ(f->cell(0, 2), QVariant(true));
    EXPECT_EQ(f->cell(0, 3), QVariant(QStringLiteral("#N/A")));
    EXPECT_EQ(f->cell(0, 4), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(f->cell(0, 5), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(f->cell(0, 6), QVariant(QStringLiteral("Ω Straße")));
    EXPECT_EQ(f->cell(0, 7), QVariant(QStringLiteral("Ω Straße")));
    // Texts longer than one record: a formula result and a shared text.
    EXPECT_EQ(f->cell(1, 0), QVariant(QStringLiteral("Abc").repeated(4000)));
    const QString longText = QStringLiteral("Länge über Maß ").repeated(700);
    EXPECT_EQ(f->cell(1, 1), QVariant(longText));
    EXPECT_EQ(f->cell(1, 2), QVariant(longText + QLatin1Char('!')));
    const QVariantList numbers{0.01, -7.0, 1e-05, 12345678901234.0, 1234.5};
    for (int c = 0; c < numbers.size(); ++c)
        EXPECT_EQ(f->cell(2, c), numbers[c]) << "column " << c + 1;
    EXPECT_DOUBLE_EQ(f->cell(2, 5).toDouble(), 0.1 + 0.2);
    EXPECT_EQ(f->cell(2, 6), QVariant(7000000.0));
    const QDateTime noon(QDate(2026, 12, 12), QTime(12, 0));
    EXPECT_EQ(f->cell(3, 0), QVariant(noon));
    EXPECT_EQ(f->cell(3, 1), QVariant(noon));
    EXPECT_EQ(f->cell(3, 2), QVariant(QTime(18, 0)));
    EXPECT_EQ(f->cell(3, 3), QVariant(false));
    EXPECT_EQ(f->cell(3, 4), QVariant(QStringLiteral("  ")));
    EXPECT_EQ(f->cell(3, 5), QVariant(0.0));

    const SheetData* l = xls.sheet(2);
    ASSERT_EQ(l->rowCount(), 301);
    for (int i = 1; i <= 300; ++i) {
        ASSERT_EQ(l->cell(i, 0), QVariant(QStringLiteral("Teil %1 Größe %2").arg(i, 3, 10, QLatin1Char('0')).arg(i * 7 % 13)));
        ASSERT_EQ(l->cell(i, 1), QVariant(double(i % 5 + 1)));
        ASSERT_EQ(l->cell(i, 4), QVariant(double((100 + i) * (50 + 2 * i))));
    }
}

// A workbook gets the permissions of every other output file: a new one
// what the process's umask leaves, not the owner-only mode of its temporary
// file; one that replaces a workbook keeps the rights of the old one.
TEST(Spreadsheet, WrittenWorkbookFollowsTheUmask)
{
    testsupport::TempHome home;
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        QFile::remove(home.file(QStringLiteral("Rechte.xlsx")));
        const mode_t old = ::umask(mask);
        platform::XlsxWriter w;
        w.start(home.file(QStringLiteral("Rechte.xlsx")));
        w.setNumber(0, 0, 1);
        QString error;
        const bool written = w.finish(&error);
        ::umask(old);
        ASSERT_TRUE(written) << error.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(home.file(QStringLiteral("Rechte.xlsx"))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(QStringLiteral("Rechte.xlsx"))).constData(), 0640), 0);
    platform::XlsxWriter w;
    w.start(home.file(QStringLiteral("Rechte.xlsx")));
    w.setNumber(0, 0, 2);
    QString error;
    ASSERT_TRUE(w.finish(&error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file(QStringLiteral("Rechte.xlsx"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A sheet keeps the cells that hold values and nothing for the rest: cells
// far apart, written in any order or twice, read back as written, and a
// file with one stray cell at XFD1048576 holds two cells, not a row of
// 16,384 or a million rows.
TEST(Spreadsheet, SheetsKeepOnlyTheirFilledCells)
{
    SheetData s;
    s.setCell(5, 3, QStringLiteral("spät"));
    s.setCell(0, 0, 1.5);
    s.setCell(5, 1, QStringLiteral("früh"));
    s.setCell(5, 3, QStringLiteral("neu"));      // written twice: the last value counts
    s.setCell(2, 16383, QStringLiteral("weit"));
    s.setCell(3, 2, QString());                  // an empty text stores nothing
    EXPECT_EQ(s.cells().size(), 4u);
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.columnCount(), 16384);
    EXPECT_EQ(s.cell(5, 3).toString(), QStringLiteral("neu"));
    EXPECT_EQ(s.cell(0, 0).toDouble(), 1.5);
    EXPECT_FALSE(s.cell(3, 2).isValid());
    EXPECT_FALSE(s.cell(2, 16382).isValid());
    const auto row5 = s.rowCells(5);
    ASSERT_EQ(row5.size(), 2u);
    EXPECT_EQ(row5[0].column, 1);
    EXPECT_EQ(row5[1].column, 3);
    EXPECT_TRUE(s.rowCells(4).empty());
    EXPECT_EQ(s.nextRowWithCells(1), 2);
    EXPECT_EQ(s.nextRowWithCells(3), 5);
    EXPECT_EQ(s.nextRowWithCells(6), -1);

    testsupport::TempHome home;
    platform::XlsxWriter w;
    w.start(home.file(QStringLiteral("weit.xlsx")));
    w.setText(0, 0, QStringLiteral("Teil"));
    w.setText(1048575, 16383, QStringLiteral("x"));
    ASSERT_TRUE(w.finish());
    EXPECT_LT(QFileInfo(home.file(QStringLiteral("weit.xlsx"))).size(), 10000);
    Workbook book;
    ASSERT_TRUE(book.load(home.file(QStringLiteral("weit.xlsx"))));
    const SheetData* read = book.sheet(0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->cells().size(), 2u);
    EXPECT_EQ(read->rowCount(), 1048576);
    EXPECT_EQ(read->columnCount(), 16384);
    EXPECT_EQ(read->cell(1048575, 16383).toString(), QStringLiteral("x"));
}

namespace {

// Small bounds for one test; the defaults again after it.
struct SmallBounds {
    explicit SmallBounds(const platform::WorkbookBounds& small) : saved(Workbook::Bounds()) { Workbook::Bounds() = small; }
    ~SmallBounds() { Workbook::Bounds() = saved; }
    platform::WorkbookBounds saved;
};

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

} // namespace

// A workbook made to cost (a few kilobytes that unpack to more texts, cells
// or nesting than any list) is refused by name and bound, holding nothing;
// one within the bounds reads as before.
TEST(Spreadsheet, AWorkbookPastItsBoundsIsRefusedByName)
{
    testsupport::TempHome home;
    const QByteArray oneCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    const QByteArray cells = "<row r=\"1\">" + repeated("<c t=\"n\"><v>1</v></c>", 11) + "</row>";
    const QByteArray deep = "<row r=\"1\"><c r=\"A1\"><v>1</v>" + repeated("<x>", 70) + repeated("</x>", 70) + "</c></row>";
    const QByteArray deepText = "<si>" + repeated("<r>", 70) + "<t>x</t>" + repeated("</r>", 70) + "</si>";
    const QByteArray longText = "<si><t>" + QByteArray(4000, 'x') + "</t></si>";
    platform::WorkbookBounds small;
    small.sharedStrings = 1000;
    small.cells = 10;
    small.depth = 64;
    small.memory = 200 * 1024;
    struct Case {
        const char* file;
        QByteArray sheet, shared;
        QString named;   // in the message; empty: the workbook is read
    } cases[] = {
        {"texte.xlsx", oneCell, repeated("<si><t/></si>", 1001), QStringLiteral("mehr als 1.000 gemeinsame Texte")},
        {"texte-genug.xlsx", oneCell, repeated("<si><t>a</t></si>", 1000), QString()},
        {"zellen.xlsx", cells, QByteArray(), QStringLiteral("mehr als 10 gefüllte Zellen")},
        {"zellen-genug.xlsx", "<row r=\"1\">" + repeated("<c t=\"n\"><v>1</v></c>", 10) + "</row>", QByteArray(),
         QString()},
        {"tief.xlsx", deep, QByteArray(), QStringLiteral("tiefer als 64 Stufen")},
        {"tief-text.xlsx", oneCell, deepText, QStringLiteral("tiefer als 64 Stufen")},
        {"lang.xlsx", oneCell, repeated(longText, 30), QStringLiteral("mehr als 200 KB Arbeitsspeicher")},
    };
    const SmallBounds bounds(small);
    for (const Case& c : cases) {
        const QString path = home.file(QString::fromLatin1(c.file));
        if (!testsupport::WriteRawXlsx(path, c.sheet, c.shared))
            GTEST_SKIP() << "python3 fehlt";
        Workbook book;
        QString error;
        const bool read = book.load(path, &error);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(read) << c.file << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(read) << c.file;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.file)) && error.contains(c.named)) << error.toStdString();
        EXPECT_EQ(book.sheetCount(), 0) << c.file;
        EXPECT_FALSE(book.cancelled());
    }
}

// A cell that names a shared text the table does not hold is named and holds
// no value (never an empty cell or a number: an import names it where it
// needs one); the rest of the sheet comes in, and a workbook written from it
// leaves the cell out.
TEST(Spreadsheet, ACellPointingPastTheSharedTextsIsNamed)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("verweis.xlsx"));
    if (!testsupport::WriteRawXlsx(path,
                                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c><c r=\"B2\"><v>600</v></c>"
                                   "<c r=\"C2\" t=\"s\"><v>-1</v></c></row>",
                                   "<si><t>Teil</t></si><si><t>Länge</t></si>"))
        GTEST_SKIP() << "python3 fehlt";
    Workbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    const SheetData* s = book.sheet(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cell(0, 1), QVariant(QStringLiteral("Länge")));
    EXPECT_EQ(s->cell(1, 1), QVariant(600.0));
    EXPECT_EQ(platform::CellWithoutValueText(s->cell(1, 0)), QStringLiteral("(Text 7 fehlt)"));
    EXPECT_EQ(platform::CellWithoutValueReason(s->cell(1, 0)),
              QStringLiteral("die Zelle verweist auf einen gemeinsamen Text, den die Arbeitsmappe nicht hält (Verweis 7)"));
    EXPECT_EQ(platform::CellWithoutValueText(s->cell(1, 2)), QStringLiteral("(Text -1 fehlt)"));
    EXPECT_EQ(platform::CellWithoutValueText(s->cell(1, 1)), QString());
    EXPECT_EQ(s->rowCount(), 2);
    ASSERT_EQ(book.notes().size(), 2) << book.notes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(book.notes().at(0), QStringLiteral("Blatt \"Tabelle1\", Zelle A2: verweist auf einen gemeinsamen Text, "
                                                 "den die Arbeitsmappe nicht hält (Verweis 7, sie hält 2 Texte); "
                                                 "die Zelle hat keinen Wert."));
    EXPECT_TRUE(book.notes().at(1).startsWith(QStringLiteral("Blatt \"Tabelle1\", Zelle C2:")));

    const QString copy = home.file(QStringLiteral("kopie.xlsx"));
    ASSERT_TRUE(platform::WriteXlsx(book, copy, &error)) << error.toStdString();
    Workbook written;
    ASSERT_TRUE(written.load(copy, &error)) << error.toStdString();
    EXPECT_FALSE(written.sheet(0)->cell(1, 0).isValid());
    EXPECT_EQ(written.sheet(0)->cell(1, 1), QVariant(600.0));

    // Read again, the notes are those of the file read last.
    Workbook other;
    ASSERT_TRUE(other.load(fixture(QStringLiteral("Formen.xlsx"))));
    EXPECT_TRUE(other.notes().isEmpty());
}

// Reading tells its progress as it goes, up to the whole; stopped, it holds
// nothing and says that it was stopped.
TEST(Spreadsheet, ReadingShowsItsProgressAndCanBeStopped)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("lang.xlsx"));
    QByteArray rows;
    for (int r = 1; r <= 3000; ++r)
        rows += QByteArrayLiteral("<row r=\"") + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c><c><v>"
            + QByteArray::number(r) + "</v></c></row>";
    if (!testsupport::WriteRawXlsx(path, rows, "<si><t>Teil</t></si>"))
        GTEST_SKIP() << "python3 fehlt";
    QList<std::pair<qint64, qint64>> told;
    Workbook book;
    book.setProgress([&](qint64 done, qint64 total) {
        told.push_back({done, total});
        return true;
    });
    ASSERT_TRUE(book.load(path));
    EXPECT_EQ(book.sheet(0)->cell(2999, 1), QVariant(3000.0));
    ASSERT_GE(told.size(), 3);
    const qint64 total = told.first().second;
    EXPECT_GT(total, 3000 * 40);
    for (int i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].second, total);
        EXPECT_LE(told[i].first, total);
        if (i > 0) {
            EXPECT_GE(told[i].first, told[i - 1].first);
        }
    }
    EXPECT_GT(told.last().first, total * 9 / 10);

    int asked = 0;
    book.setProgress([&](qint64, qint64) { return ++asked < 3; });
    QString error;
    EXPECT_FALSE(book.load(path, &error));
    EXPECT_TRUE(book.cancelled());
    EXPECT_EQ(error, QStringLiteral("Das Lesen der Datei \"%1\" wurde abgebrochen.").arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(book.sheetCount(), 0);
    EXPECT_EQ(asked, 3);
}

namespace {

// The largest step between two progress calls of a reading, and their number.
struct Told {
    qint64 widest = 0;
    int calls = 0;
    qint64 last = -1;
    void operator()(qint64 done)
    {
        if (last >= 0)
            widest = std::max(widest, done - last);
        last = done;
        ++calls;
    }
};

// Reads a workbook, telling every progress call to `told`.
bool loadTelling(Workbook& book, const QString& path, Told& told, QString* error)
{
    book.setProgress([&told](qint64 done, qint64) {
        told(done);
        return true;
    });
    return book.load(path, error);
}

} // namespace

// What a workbook holds is counted as it is read: a text and the blanks
// between elements count before they are whole, so a packed file of
// hundreds of megabytes of blanks or of one text is refused by a bound long
// before it costs that much; a part larger than the memory bound unpacked
// is refused by that bound, by name. Progress is told by the bytes read, a
// piece of 64 KB at most apart, whatever the bytes are (blanks, one long
// text), so that a stop acts at once.
TEST(Spreadsheet, BlanksAndTextsCountAsTheyAreRead)
{
    testsupport::TempHome home;
    const QByteArray first = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Teil</t></is></c></row>";
    const QByteArray second = "<row r=\"2\"><c r=\"A2\"><v>600</v></c></row>";
    const QByteArray blanks(900 * 1024, ' ');
    const QByteArray moreBlanks(3 * 1024 * 1024, ' ');
    const QByteArray text = "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>" + QByteArray(3 * 1024 * 1024, 'x')
                            + "</t></is></c></row>";
    QByteArray comments;
    while (comments.size() < 1536 * 1024)
        comments += "<!-- Kommentar -->";
    struct Case {
        const char* file;
        QByteArray sheet;
        platform::WorkbookBounds bounds;
        QString named;   // in the message; empty: the workbook is read
    };
    platform::WorkbookBounds littleMemory;
    littleMemory.memory = 4 * 1024 * 1024;
    littleMemory.text = 8 * 1024 * 1024;
    platform::WorkbookBounds smallParts;
    smallParts.memory = 1024 * 1024;
    const Case cases[] = {
        {"leer.xlsx", first + blanks + second, platform::WorkbookBounds(), QString()},
        {"leer-lang.xlsx", first + moreBlanks + second, platform::WorkbookBounds(),
         QStringLiteral("einen Text oder Leerraum von mehr als 1.048.576 Zeichen am Stück")},
        {"text-lang.xlsx", first + text, platform::WorkbookBounds(),
         QStringLiteral("einen Text oder Leerraum von mehr als 1.048.576 Zeichen")},
        {"text-speicher.xlsx", first + text, littleMemory, QStringLiteral("mehr als 4 MB Arbeitsspeicher")},
        {"teil.xlsx", first + comments + second, smallParts,
         QStringLiteral("Ihr Teil \"xl/worksheets/sheet1.xml\" ist entpackt größer als 1 MB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.file(QString::fromLatin1(c.file));
        if (!testsupport::WriteRawXlsx(path, c.sheet))
            GTEST_SKIP() << "python3 fehlt";
        const SmallBounds bounds(c.bounds);
        Told told;
        Workbook book;
        QString error;
        const bool read = loadTelling(book, path, told, &error);
        EXPECT_LE(told.widest, 64 * 1024);
        if (c.named.isEmpty()) {
            ASSERT_TRUE(read) << error.toStdString();
            EXPECT_EQ(book.sheet(0)->cell(1, 0), QVariant(600.0));
            EXPECT_GE(told.calls, 14);   // a call for each piece of the blanks
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
        EXPECT_FALSE(book.cancelled());
        EXPECT_EQ(book.sheetCount(), 0);
    }
    // Stopped in the middle of the blanks, reading ends at the next piece.
    const QString path = home.file(QStringLiteral("leer.xlsx"));
    Workbook book;
    int calls = 0;
    book.setProgress([&](qint64 done, qint64) { return ++calls < 20 && done < 512 * 1024; });
    EXPECT_FALSE(book.load(path));
    EXPECT_TRUE(book.cancelled());
    EXPECT_LE(calls, 20);
}

// A text made of runs (rich text) is one text: its runs are counted as they
// are joined, and each as its pieces arrive, so one that passes the bound
// on one text is refused by name at that point, before the rest of it is
// read, however short each run is; a text up to the bound comes in whole.
TEST(Spreadsheet, ATextOfManyRunsIsCountedAsOneText)
{
    testsupport::TempHome home;
    const qint64 bound = platform::WorkbookBounds().text;   // 1,048,576 characters
    auto runs = [](const QList<qint64>& sizes) {
        QByteArray item;
        char letter = 'a';
        for (const qint64 size : sizes)
            item += "<r><rPr><b/></rPr><t>" + QByteArray(size, letter++) + "</t></r>";
        return item;
    };
    auto inlineCell = [](const QByteArray& item) {
        return "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + item
               + "</is></c><c r=\"B2\"><v>600</v></c></row>";
    };
    const QByteArray sharedCell = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\">"
                                  "<v>0</v></c><c r=\"B2\"><v>600</v></c></row>";
    const QString refused = QStringLiteral("einen Text oder Leerraum von mehr als 1.048.576 Zeichen");
    struct Case {
        const char* file;
        QByteArray sheet, shared;
        qint64 expectedSize;   // of the text read; 0: the workbook is refused
    };
    const Case cases[] = {
        {"geteilt-zwei-laeufe.xlsx", sharedCell, "<si>" + runs({1000000, 1000000}) + "</si>", 0},
        {"zeile-zwei-laeufe.xlsx", inlineCell(runs({1000000, 1000000})), QByteArray(), 0},
        {"zeile-drei-laeufe.xlsx", inlineCell(runs({400000, 400000, 400000})), QByteArray(), 0},
        {"zeile-lang.xlsx", inlineCell("<t>" + QByteArray(1100000, 'x') + "</t>"), QByteArray(), 0},
        {"zeile-ein-zeichen-zu-viel.xlsx", inlineCell(runs({bound / 2, bound / 2 + 1})), QByteArray(), 0},
        {"formel-lang.xlsx",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>A2</f><v>" + QByteArray(1100000, 'x') + "</v></c></row>", QByteArray(), 0},
        {"zeile-genau.xlsx", inlineCell("<t>" + QByteArray(bound, 'x') + "</t>"), QByteArray(), bound},
        {"geteilt-genau.xlsx", sharedCell, "<si>" + runs({bound / 2, bound / 2}) + "</si>", bound},
        {"zeile-laeufe-genau.xlsx", inlineCell(runs({bound / 4, bound / 4, bound / 4, bound / 4})), QByteArray(), bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.file(QString::fromLatin1(c.file));
        if (!testsupport::WriteRawXlsx(path, c.sheet, c.shared))
            GTEST_SKIP() << "python3 fehlt";
        Told told;
        Workbook book;
        QString error;
        const bool read = loadTelling(book, path, told, &error);
        EXPECT_LE(told.widest, 64 * 1024);
        if (c.expectedSize > 0) {
            ASSERT_TRUE(read) << error.toStdString();
            const QVariant text = book.sheet(0)->cell(1, 0);
            EXPECT_EQ(text.toString().size(), c.expectedSize);
            EXPECT_EQ(book.sheet(0)->cell(1, 1), QVariant(600.0));
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.file)) && error.contains(refused)) << error.toStdString();
        EXPECT_EQ(book.sheetCount(), 0);
        // Refused as the text passed the bound, not once all of it was read.
        EXPECT_LT(told.last, bound + 3 * 64 * 1024);
    }
}

// The old binary format is read within the same bounds as the newer one,
// with its progress told by the bytes of its records and a stop that acts
// at the next 64 KB; a file larger than half the memory bound is not read.
TEST(Spreadsheet, TheOldFormatIsReadWithinBoundsAndShowsProgress)
{
    Told told;
    Workbook book;
    book.setProgress([&](qint64 done, qint64 total) {
        EXPECT_GT(total, 64 * 1024);
        told(done);
        return true;
    });
    QString error;
    ASSERT_TRUE(book.load(fixture(QStringLiteral("Formeln.xls")), &error)) << error.toStdString();
    EXPECT_GE(told.calls, 3);
    EXPECT_LE(told.widest, 64 * 1024 + 8224);   // 64 KB and a record

    int calls = 0;
    book.setProgress([&](qint64, qint64) { return ++calls < 2; });
    EXPECT_FALSE(book.load(fixture(QStringLiteral("Formeln.xls")), &error));
    EXPECT_TRUE(book.cancelled());
    EXPECT_EQ(error, QStringLiteral("Das Lesen der Datei \"%1\" wurde abgebrochen.")
                         .arg(QDir::toNativeSeparators(fixture(QStringLiteral("Formeln.xls")))));
    EXPECT_EQ(book.sheetCount(), 0);
    book.setProgress(nullptr);

    struct Case {
        const char* file;
        platform::WorkbookBounds bounds;
        const char* named;
    };
    platform::WorkbookBounds fewCells;
    fewCells.cells = 10;
    platform::WorkbookBounds fewTexts;
    fewTexts.sharedStrings = 3;
    platform::WorkbookBounds tiny;
    tiny.memory = 64 * 1024;
    const Case cases[] = {
        {"Auftrag.xls", fewCells, "mehr als 10 gefüllte Zellen"},
        {"Auftrag.xls", fewTexts, "mehr als 3 gemeinsame Texte"},
        {"Formeln.xls", tiny, "Sie ist größer als 32 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SmallBounds bounds(c.bounds);
        EXPECT_FALSE(book.load(fixture(QString::fromLatin1(c.file)), &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        EXPECT_FALSE(book.cancelled());
        EXPECT_EQ(book.sheetCount(), 0);
    }
}

// A format that shows a day alone gives the day alone, whatever time of the
// day the number holds (as the spreadsheet program shows it); one that shows
// a day and a time gives both.
TEST(Spreadsheet, DateFormatsGiveWhatTheyShow)
{
    using namespace platform::sheetformat;
    EXPECT_EQ(formatCodeKind(QStringLiteral("dd/mm/yyyy;@")), DateKind::Date);
    EXPECT_EQ(formatCodeKind(QStringLiteral("dd.mm.yyyy hh:mm")), DateKind::DateTime);
    EXPECT_EQ(formatCodeKind(QStringLiteral("[h]:mm")), DateKind::Time);
    EXPECT_EQ(formatCodeKind(QStringLiteral("0.00 \"Tage\"")), DateKind::None);
    EXPECT_EQ(builtinFormatKind(14), DateKind::Date);
    EXPECT_EQ(builtinFormatKind(22), DateKind::DateTime);
    EXPECT_EQ(serialToDate(46368.5, DateKind::Date), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(serialToDate(46368.5, DateKind::DateTime), QVariant(QDateTime(QDate(2026, 12, 12), QTime(12, 0))));
    EXPECT_EQ(serialToDate(46368, DateKind::DateTime), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(serialToDate(0.75, DateKind::Time), QVariant(QTime(18, 0)));
}
