// The records of .xls workbook streams built byte by byte: the forms no
// fixture holds (the older BIFF5 generation, texts that change their width
// in the next record, the 1904 date system, charts inside a sheet) and
// streams whose records do not hold together.

#include "platform/BiffReader.h"
#include "platform/Spreadsheet.h"

#include <QDate>

#include <cstring>

#include <gtest/gtest.h>

using platform::SheetData;
using platform::Workbook;
using platform::biff::Outcome;

namespace {

QByteArray u8(int v)
{
    return QByteArray(1, char(v));
}

QByteArray u16(int v)
{
    // Little-endian: u16(0x1234) gives the bytes 0x34 then 0x12, and u32 likewise puts its low
    // half first.
    return u8(v & 0xFF) + u8((v >> 8) & 0xFF);
}

QByteArray u32(quint32 v)
{
    return u16(int(v & 0xFFFF)) + u16(int(v >> 16));
}

QByteArray f64(double d)
{
    // The double's bit pattern is copied with memcpy and written low word first, so the reader
    // sees the eight bytes of the value in little-endian order.
    quint64 bits;
    std::memcpy(&bits, &d, sizeof d);
    return u32(quint32(bits)) + u32(quint32(bits >> 32));
}

QByteArray record(int type, const QByteArray& data)
{
    // Each record is a two-byte type, a two-byte length of its data, then the data; u16 keeps only
    // the low 16 bits of a larger length.
    return u16(type) + u16(int(data.size())) + data;
}

// Row, column and cell format of a cell record.
QByteArray at(int row, int column, int xf = 0)
{
    return u16(row) + u16(column) + u16(xf);
}

// A BIFF8 text of one-byte characters (Latin-1), its length in two bytes.
QByteArray text8(const QByteArray& latin1)
{
    // The length counts characters, and the zero option byte marks one byte per character, so
    // text8("ab") is 02 00 00 'a' 'b'.
    return u16(int(latin1.size())) + u8(0) + latin1;
}

QByteArray formulaResult(int kind, int value)
{
    // These are the eight result bytes of a formula whose result is no number: a kind byte and a
    // value byte, closed by 0xFFFF. The tests read kind 0 as a text that follows in its own
    // record, kind 1 with value 1 as true, kind 2 with 0x07 as "#DIV/0!", and kind 3 as an empty
    // cell. A numeric result passes f64()'s eight bytes instead.
    return u8(kind) + u8(0) + u8(value) + u8(0) + u8(0) + u8(0) + u16(0xFFFF);
}

// A FORMULA record: its stored result, options, and a formula of no tokens.
QByteArray formula(int row, int column, const QByteArray& result, int xf = 0)
{
    // The record holds the cell address, the eight result bytes, two option bytes, four zero bytes
    // and a formula length of zero.
    return record(0x0006, at(row, column, xf) + result + u16(0) + u32(0) + u16(0));
}

struct Sheet {
    QByteArray name;   // Latin-1
    int kind = 0;      // 0 worksheet, 2 chart
    QByteArray records;
    // Set to false to build a sheet that is missing its end, for the damaged-stream cases.
    bool ends = true;  // closed by its EOF record
};

// A workbook stream: BOF, the global records, the sheet list, EOF, then each sheet.
QByteArray stream(const QByteArray& globals, const QList<Sheet>& sheets, bool biff8 = true)
{
    // Every BOF carries this version, which makes the whole stream BIFF8 or BIFF5.
    const int version = biff8 ? 0x0600 : 0x0500;
    auto bof = [&](int kind) { return record(0x0809, u16(version) + u16(kind) + u16(0) + u16(0)); };
    // The sheet list must hold each sheet's absolute offset, and that offset depends on the length
    // of the head itself.
    auto head = [&](const QList<quint32>& offsets) {
        QByteArray out = bof(0x0005) + globals;
        for (int i = 0; i < sheets.size(); ++i) {
            // BIFF8 names carry an option byte after their length (0 means one byte per
            // character); BIFF5 names have only the length.
            const QByteArray name = biff8 ? u8(int(sheets[i].name.size())) + u8(0) + sheets[i].name
                                          : u8(int(sheets[i].name.size())) + sheets[i].name;
            out += record(0x0085, u32(offsets.value(i)) + u8(0) + u8(sheets[i].kind) + name);
        }
        return out + record(0x000A, {});
    };
    QList<quint32> offsets;
    // The head is first measured with no offsets. Each offset is a fixed four bytes, and
    // offsets.value() gives 0 for a missing one, so the head has the same length when it is built
    // again with the real offsets.
    quint32 position = quint32(head({}).size());
    QByteArray body;
    for (const Sheet& s : sheets) {
        offsets << position;
        // A sheet of kind 2 opens with the chart BOF kind 0x0020, and any other sheet with 0x0010.
        QByteArray part = bof(s.kind == 2 ? 0x0020 : 0x0010) + s.records;
        if (s.ends)
            part += record(0x000A, {});
        body += part;
        position += quint32(part.size());
    }
    return head(offsets) + body;
}

} // namespace

TEST(BiffReader, OlderGenerationReadsTextsInTheWorkbooksCodePage)
{
    // Code page 1252; a date format of its own at index 164 and two cell formats.
    const QByteArray globals = record(0x0042, u16(1252)) + record(0x041E, u16(164) + u8(10) + "DD.MM.YYYY")
                               + record(0x00E0, u16(0) + u16(0) + QByteArray(12, '\0'))
                               + record(0x00E0, u16(0) + u16(164) + QByteArray(12, '\0'));
    Sheet s{"Bl\xe4tter", 0, {}};
    // A BIFF5 text cell holds a two-byte length and its bytes, with no option byte. The formula
    // with result kind 0 takes its text, "Größe", from the record right after it. (1234 << 2) | 2
    // stores the whole number above two low flag bits, and the test expects 1234.0.
    s.records = record(0x0204, at(0, 0) + u16(3) + "T\xfcr")
                + formula(0, 1, formulaResult(0, 0)) + record(0x0207, u16(5) + "Gr\xf6\xdf" "e")
                + record(0x0203, at(0, 2, 1) + f64(46368))            // 12.12.2026
                + record(0x027E, at(1, 0) + u32((1234 << 2) | 2));    // a whole number
    Workbook book;
    // Passing false builds BIFF5, so the one-byte texts must be decoded through the code page
    // record, 1252.
    ASSERT_EQ(platform::biff::readWorkbookStream(stream(globals, {s}, false), &book), Outcome::Read);
    ASSERT_EQ(book.sheetNames(), QStringList{QStringLiteral("Blätter")});
    const SheetData* sheet = book.sheet(0);
    EXPECT_EQ(sheet->cell(0, 0), QVariant(QStringLiteral("Tür")));
    EXPECT_EQ(sheet->cell(0, 1), QVariant(QStringLiteral("Größe")));
    // Cell format 1 points at format 164, a date pattern, so this number comes back as a QDate and
    // not as a double.
    EXPECT_EQ(sheet->cell(0, 2), QVariant(QDate(2026, 12, 12)));
    EXPECT_EQ(sheet->cell(1, 0), QVariant(1234.0));
}

TEST(BiffReader, RecordFormsOfTheCurrentGeneration)
{
    // Shared texts: the second one goes on in a CONTINUE record whose
    // characters take two bytes each.
    const QByteArray sst = record(0x00FC, u32(2) + u32(2) + text8("Kante") + u16(4) + u8(0) + "T\xfc")
                           + record(0x003C, u8(1) + u16(0x0072) + u16(0x03A9));
    // The second shared text has four characters: "T" and "ü" as single bytes in the shared-text
    // record, then the CONTINUE record opens with option byte 1, so 'r' and Ω follow as two bytes
    // each, giving "TürΩ". Cell format 1 uses format 14, and the 1904 system turns day 0 into 1
    // January 1904.
    const QByteArray globals = record(0x0022, u16(1))   // the 1904 date system
                               + record(0x00E0, u16(0) + u16(0) + QByteArray(16, '\0'))
                               + record(0x00E0, u16(0) + u16(14) + QByteArray(16, '\0')) + sst;
    Sheet s{"Teile", 0, {}};
    // A chart embedded in the worksheet has its own BOF and EOF. Its cell at (9,9) must not reach
    // the sheet, and its EOF must not end the worksheet, since later cells are still read.
    const QByteArray chart = record(0x0809, u16(0x0600) + u16(0x0020) + u16(0) + u16(0))
                             + record(0x0203, at(9, 9) + f64(99)) + record(0x000A, {});
    // The ten-byte 0x04BC record sits between the formula at (1,4) and its text record. "abcd"
    // shows the reader still pairs the two, with the text running on in a CONTINUE record of
    // two-byte characters.
    s.records = record(0x00FD, at(0, 0) + u32(0)) + record(0x00FD, at(0, 1) + u32(1))
                + formula(1, 0, formulaResult(1, 1)) + formula(1, 1, formulaResult(2, 0x07))
                + formula(1, 2, formulaResult(3, 0)) + formula(1, 3, f64(682))
                + formula(1, 4, formulaResult(0, 0)) + record(0x04BC, QByteArray(10, '\0'))
                + record(0x0207, u16(4) + u8(0) + "ab") + record(0x003C, u8(1) + u16('c') + u16('d'))
                + formula(1, 5, f64(0), 1)   // day 0 of 1904
                + record(0x0205, at(2, 0) + u8(0) + u8(0)) + record(0x0205, at(2, 1) + u8(0x2A) + u8(1))
                + chart   // an embedded chart: its own records are no cells of the sheet
                + record(0x00BD, u16(3) + u16(1) + u16(0) + u32(4 << 2 | 2) + u16(0) + u32(0x3FF00000 | 1) + u16(2))
                + record(0x0204, at(4, 0) + text8(""));
    Sheet chartSheet{"Diagramm", 2, {}};
    Workbook book;
    ASSERT_EQ(platform::biff::readWorkbookStream(stream(globals, {s, chartSheet}), &book), Outcome::Read);
    ASSERT_EQ(book.sheetNames(), (QStringList{QStringLiteral("Teile"), QStringLiteral("Diagramm")}));
    const SheetData* sheet = book.sheet(0);
    EXPECT_EQ(sheet->cell(0, 0), QVariant(QStringLiteral("Kante")));
    EXPECT_EQ(sheet->cell(0, 1), QVariant(QStringLiteral("Tür") + QChar(0x03A9)));
    EXPECT_EQ(sheet->cell(1, 0), QVariant(true));
    EXPECT_EQ(sheet->cell(1, 1), QVariant(QStringLiteral("#DIV/0!")));
    // A formula result of kind 3 leaves no value in the cell.
    EXPECT_FALSE(sheet->cell(1, 2).isValid());
    EXPECT_EQ(sheet->cell(1, 3), QVariant(682.0));
    EXPECT_EQ(sheet->cell(1, 4), QVariant(QStringLiteral("abcd")));
    EXPECT_EQ(sheet->cell(1, 5), QVariant(QDate(1904, 1, 1)));
    EXPECT_EQ(sheet->cell(2, 0), QVariant(false));
    EXPECT_EQ(sheet->cell(2, 1), QVariant(QStringLiteral("#N/A")));
    // The run of numbers starts at row 3, column 1, and its two encoded values become 4.0 at (3,1)
    // and 0.01 at (3,2).
    EXPECT_EQ(sheet->cell(3, 1), QVariant(4.0));
    EXPECT_EQ(sheet->cell(3, 2), QVariant(0.01));
    EXPECT_FALSE(sheet->cell(4, 0).isValid());
    EXPECT_FALSE(sheet->cell(9, 9).isValid());
    // Rows 0 to 3 count: the empty text at row 4 makes no cell and so no row, and the chart's row
    // 9 never enters the sheet.
    EXPECT_EQ(sheet->rowCount(), 4);
    // The chart sheet is listed by name but holds no rows.
    EXPECT_EQ(book.sheet(1)->rowCount(), 0);
}

TEST(BiffReader, RecordsThatDoNotHoldTogetherAreRefused)
{
    const QByteArray sst = record(0x00FC, u32(1) + u32(1) + text8("Kante"));
    const QByteArray cell = record(0x0203, at(0, 0) + f64(1));
    struct Case {
        const char* name;
        QByteArray bytes;
        Outcome expected;
    };
    const QByteArray good = stream(sst, {{"Teile", 0, cell}});
    QByteArray noGlobalsEnd = stream(sst, {{"Teile", 0, cell}});
    // The stream is cut where the first EOF record's bytes occur, which drops the end of the
    // globals and everything after it.
    noGlobalsEnd.truncate(noGlobalsEnd.indexOf(record(0x000A, {})));
    QByteArray farSheet = good;
    // The sheet list's offset (right after the record header and the BOF and SST records) set past the end.
    const int offsetAt = int(record(0x0809, QByteArray(8, '\0')).size() + sst.size() + 4);
    // The sheet's offset is made to point ten bytes past the end of the stream.
    farSheet.replace(offsetAt, 4, u32(quint32(good.size() + 10)));
    const Case cases[] = {
        {"a good stream", good, Outcome::Read},
        {"an empty stream", QByteArray(), Outcome::Damaged},
        {"no workbook start", cell + good, Outcome::Damaged},
        {"a third-generation start", record(0x0409, u16(0) + u16(0x0010)) + good.mid(12), Outcome::Damaged},
        {"the globals never end", noGlobalsEnd, Outcome::Damaged},
        {"encrypted", stream(record(0x002F, u16(1) + QByteArray(52, '\0')) + sst, {{"Teile", 0, cell}}),
         Outcome::Password},
        {"a sheet past the end", farSheet, Outcome::Damaged},
        {"a sheet that never ends", stream(sst, {{"Teile", 0, cell, false}}), Outcome::Damaged},
        {"a record cut off", good.left(good.size() - 2), Outcome::Damaged},
        {"no sheet", stream(sst, {}), Outcome::Damaged},
        {"only a chart", stream(sst, {{"Diagramm", 2, {}}}), Outcome::Damaged},
        {"a shared text that is not there", stream(sst, {{"Teile", 0, record(0x00FD, at(0, 0) + u32(1))}}),
         Outcome::Damaged},
        {"a column past the last", stream(sst, {{"Teile", 0, record(0x0203, at(0, 256) + f64(1))}}),
         Outcome::Damaged},
        {"a number record too short", stream(sst, {{"Teile", 0, record(0x0203, at(0, 0) + u32(0))}}),
         Outcome::Damaged},
        {"a run of numbers of odd length",
         stream(sst, {{"Teile", 0, record(0x00BD, u16(0) + u16(0) + u16(0) + u32(2) + u8(0) + u16(0))}}),
         Outcome::Damaged},
        {"a shared text longer than its records",
         stream(record(0x00FC, u32(1) + u32(1) + u16(500) + u8(0) + "kurz"), {{"Teile", 0, cell}}),
         Outcome::Damaged},
        {"a text cut in a character",
         stream(sst, {{"Teile", 0, record(0x0204, at(0, 0) + u16(2) + u8(1) + "a")}}), Outcome::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book;
        EXPECT_EQ(platform::biff::readWorkbookStream(c.bytes, &book), c.expected);
        // Only a full read adds the sheet; every refused stream leaves the workbook with no
        // sheets, not a half-filled one.
        EXPECT_EQ(book.sheetCount(), c.expected == Outcome::Read ? 1 : 0);
    }
}
