#include "platform/Codepage.h"
#include "platform/OutsideText.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace codepage;

TEST(Codepage, AnsiBytesRoundTripEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = fromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));     // euro sign
    EXPECT_EQ(text.at(0x8A), QChar(0x0160));     // Š
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));     // Ÿ
    EXPECT_EQ(text.at(0xE4), QChar(0x00E4));     // ä
    EXPECT_EQ(text.at(0x81), QChar(0x0081));     // unused byte kept as control character
    EXPECT_EQ(toAnsi(text), all);
}

TEST(Codepage, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(toAnsi(QStringLiteral("a\u0416b\u2026")), QByteArray("a?b\x85"));
    EXPECT_TRUE(isAnsiChar(QChar(0x20AC)));
    EXPECT_FALSE(isAnsiChar(QChar(0x0416)));
}

TEST(Codepage, OemIsCodePage850)
{
    struct Case { char16_t ch; unsigned char oem; };
    const Case cases[] = {{0xC4, 0x8E}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE4, 0x84}, {0xF6, 0x94},
                          {0xFC, 0x81}, {0xDF, 0xE1}, {0xB5, 0xE6}, {0x2500, 0xC4}, {0xA0, 0xFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(toOem(QString(QChar(c.ch))), QByteArray(1, char(c.oem))) << int(c.ch);
        EXPECT_EQ(fromOem(QByteArray(1, char(c.oem))), QString(QChar(c.ch)));
    }
    EXPECT_EQ(toOem(QStringLiteral("\u20AC")), QByteArray("?"));
}

TEST(Codepage, AnsiToOemAndBackHaveNoLengthLimit)
{
    const QString text = QString(5000, QChar(0xFC)) + QStringLiteral("Größe");
    const QString oem = AnsiToOemText(text);
    ASSERT_EQ(oem.size(), text.size());
    // The OEM text, read as 1252, holds the byte 81 for ü.
    EXPECT_EQ(toAnsi(oem).at(0), char(0x81));
    EXPECT_EQ(OemToAnsiText(oem), text);
}

TEST(Codepage, SplitLinesAcceptsEveryLineEnd)
{
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n\r\n")), (QStringList{"a", ""}));
    EXPECT_TRUE(splitLines(QString()).isEmpty());
}

TEST(Codepage, FilesAreWrittenAndReadIn1252)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("x.txt"));
    ASSERT_TRUE(writeAnsiLines(path, {QStringLiteral("MinLänge=5"), QStringLiteral("Preis=3 €")}));
    EXPECT_EQ(home.readFile(QStringLiteral("x.txt")), QByteArray("MinL\xE4nge=5\r\nPreis=3 \x80\r\n"));
    QStringList lines;
    ASSERT_TRUE(readAnsiLines(path, &lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("MinLänge=5"), QStringLiteral("Preis=3 €")}));
    EXPECT_FALSE(readAnsiLines(home.file(QStringLiteral("fehlt.txt")), &lines));
}

TEST(Utf8ToAnsi, ByteRulesOfTheImportReaders)
{
    struct Case { QByteArray in; QByteArray out; bool decoded; };
    const Case cases[] = {
        {QByteArray("\xC3\xA4"), QByteArray("\xE4"), true},             // ä from UTF-8
        {QByteArray("\xE4"), QByteArray("\xE4"), false},                // single-byte ä kept
        {QByteArray("\xE2\x82\xAC"), QByteArray("\xAC"), true},         // euro keeps its low 8 bits
        {QByteArray("\xC3\xBF"), QByteArray("\xDF"), true},             // code point 255 becomes ß
        {QByteArray("Gr\xC3\xB6\xC3\x9F" "e"), QByteArray("Gr\xF6\xDF" "e"), true},
        {QByteArray("\x80\xB2\xB3"), QByteArray("\x80\xB2\xB3"), false},
        {QByteArray("a\x85" "b"), QByteArray("a\x85" "b"), false},       // stray continuation byte
        {QByteArray("\xC5"), QByteArray("\x40"), true},                 // missing byte counts as 0
        {QByteArray("\xF0\x9F\x98\x80"), QByteArray("\x00", 1), true},  // U+1F600 keeps its low 8 bits
        {QByteArray("\xFE" "x"), QByteArray("\xFE" "x"), false},        // lead byte F8..FF copied
    };
    for (const Case& c : cases) {
        QByteArray t = c.in;
        EXPECT_EQ(Utf8ToAnsiText(t), c.decoded) << c.in.toHex().constData();
        EXPECT_EQ(t, c.out) << c.in.toHex().constData();
    }
}

TEST(Utf8ToAnsi, LongTextsStayUnchanged)
{
    QByteArray exact = QByteArray(998, 'a') + QByteArray("\xC3\xA4");
    EXPECT_TRUE(Utf8ToAnsiText(exact));
    EXPECT_EQ(exact.size(), 999);
    QByteArray longer = QByteArray(999, 'a') + QByteArray("\xC3\xA4");
    EXPECT_FALSE(Utf8ToAnsiText(longer));
    EXPECT_EQ(longer.size(), 1001);

    QString asRead = fromAnsi(QByteArray("M\xC3\xBC" "ller"));   // UTF-8 read as 1252
    EXPECT_TRUE(Utf8ToAnsiText(asRead));
    EXPECT_EQ(asRead, QStringLiteral("Müller"));
}

TEST(Utf8ToAnsi, UmlautsToUtf8AndFullConversions)
{
    QByteArray t("Gr\xF6\xDF" "e");
    UmlautsToUtf8(t);
    EXPECT_EQ(t, QByteArray("\x47\x72\xC3\xB6\xC3\x9F\x65"));

    QByteArray u("\xE2\x82\xAC 5 \xC3\x84");
    EXPECT_EQ(DecodeUtf8InPlace(u), 5);
    EXPECT_EQ(u, QByteArray("\x80 5 \xC4"));
    EXPECT_EQ(EncodeUtf8InPlace(u), 8);
    EXPECT_EQ(u, QByteArray("\xE2\x82\xAC 5 \xC3\x84"));

    char buffer[16] = "\xC3\xA4x";
    EXPECT_EQ(DecodeUtf8Buffer(buffer), 2);
    EXPECT_STREQ(buffer, "\xE4x");
}

TEST(OutsideText, Utf8IsRecognisedEverythingElseIs1252)
{
    struct Case { QByteArray bytes; const char* text; bool utf8; };
    const Case cases[] = {
        {QByteArray("T\xC3\xBCr;2\r\n"), "Tür;2\r\n", true},                 // valid UTF-8 with a sequence
        {QByteArray("\xEF\xBB\xBFSeite;1"), "Seite;1", true},                   // byte-order mark, dropped
        {QByteArray("T\xFCr;2"), "Tür;2", false},                                // 1252
        {QByteArray("Stra\xDF" "e \xC3"), "Stra\u00DFe \u00C3", false},                   // broken sequence: 1252
        {QByteArray("plain;1"), "plain;1", false},                                 // ASCII: either
        {QByteArray("\xE2\x82\xAC 5"), "€ 5", true},
        {QByteArray("\xED\xA0\x80"), "í\u00A0€", false},                       // a surrogate is no UTF-8
    };
    for (const Case& c : cases) {
        const codepage::OutsideText t = codepage::fromOutsideBytes(c.bytes);
        EXPECT_EQ(t.Text, QString::fromUtf8(c.text)) << c.bytes.toHex().toStdString();
        EXPECT_EQ(t.Utf8, c.utf8) << c.bytes.toHex().toStdString();
        EXPECT_FALSE(t.Binary);
    }
}

TEST(OutsideText, MostlyControlCharactersIsNoText)
{
    QByteArray binary;
    for (int i = 0; i < 4000; ++i)
        binary.append(char((i * 37 + 11) & 0xFF));
    EXPECT_TRUE(codepage::fromOutsideBytes(binary).Binary);
    EXPECT_TRUE(codepage::fromOutsideBytes(QByteArray("PK\x03\x04\x14\x00\x06\x00", 8)).Binary);
    // A text with a stray control character in one of many lines is text.
    EXPECT_FALSE(codepage::fromOutsideBytes("A;1\r\nB;2\x01\r\nC;3\r\nD\t4\f\r\n").Binary);
}

// The "Unicode text" that spreadsheet programs export: UTF-16 with its
// byte-order mark, either byte order, is text; its zero bytes make no
// binary file. Control characters in most of its lines still do.
TEST(OutsideText, Utf16WithItsByteOrderMarkIsText)
{
    const QString text = QStringLiteral("Teil\tAnzahl\r\nTür\t2\r\nD\u0105b\t1\r\n");
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    for (QChar c : text) {
        little.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    for (const QByteArray& bytes : {little, big}) {
        const codepage::OutsideText t = codepage::fromOutsideBytes(bytes);
        EXPECT_EQ(t.Text, text);
        EXPECT_TRUE(t.Utf16);
        EXPECT_FALSE(t.Binary);
    }
    QByteArray junk("\xFF\xFE");
    for (int i = 0; i < 400; ++i)
        junk.append(char(i % 7)).append('\0');
    EXPECT_TRUE(codepage::fromOutsideBytes(junk).Binary);
}

// Characters 1252 lacks, in their close Latin form where they have one;
// those without one are named (each once, as they first appear).
TEST(Codepage, CloseLatinFormsOfWhatTheCodePageLacks)
{
    struct Case { const char* text; const char* form; QStringList lacking; };
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    const Case cases[] = {
        {"Dąb", "Dab", {}},           {"Łódź", "Lódz", {}},          {"Černý", "Cerný", {}},
        {"Gdańsk", "Gdansk", {}},     {"Őrség", "Orség", {}},         {"ﬁnish", "finish", {}},
        {"Ａ①", "A1", {}},            {"ıđħ", "idh", {}},
        {"Tür Straße € – …", "Tür Straße € – …", {}},
        {"価格", "??", {u("価"), u("格")}},  {"Ωmega", "?mega", {u("Ω")}},
        {"Smile 😀!", "Smile ?!", {u("😀")}},
        {"ΠΛΑΚΑ 19", "????? 19", {u("Π"), u("Λ"), u("Α"), u("Κ")}},
        {"МДФ 16", "??? 16", {u("М"), u("Д"), u("Ф")}},
        // A "?" of the text itself is held as it is.
        {"Was? 19", "Was? 19", {}},
        // Never a character files are built of: "?" where the close form
        // would be ASCII punctuation or "¥"; letters, digits and blanks stay.
        {"Eiche｜roh；natur", "Eiche?roh?natur", {u("｜"), u("；")}},
        {"＂Teil＂ ＋5 ＝ ，", "?Teil? ?5 ? ?", {u("＂"), u("＋"), u("＝"), u("，")}},
        {"￥ ﹔ ; ／ ＼ ［", "? ? ? ? ? ?", {u("￥"), u("﹔"), u(";"), u("／"), u("＼"), u("［")}},
        {"℅ ⑴ ㏇", "? ? ?", {u("℅"), u("⑴"), u("㏇")}},   {"ａｂ　①", "ab 1", {}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(codepage::ansiForm(text), QString::fromUtf8(c.form)) << c.text;
        EXPECT_EQ(codepage::ansiHolds(text), text == QString::fromUtf8(c.form)) << c.text;
        EXPECT_EQ(codepage::charactersWithoutForm(text), c.lacking) << c.text;
    }
}

// For a 1252 log, what the code page lacks is named by its code.
TEST(Codepage, CharactersTheCodePageLacksByTheirCodes)
{
    EXPECT_EQ(codepage::ansiWithCodes(QString::fromUtf8("Tür € Dąb")), QString::fromUtf8("Tür € D<U+0105>b"));
    EXPECT_EQ(codepage::ansiWithCodes(QString::fromUtf8("Łódź 😀")), QString::fromUtf8("<U+0141>ód<U+017A> <U+1F600>"));
    EXPECT_TRUE(codepage::ansiHolds(codepage::ansiWithCodes(QString::fromUtf8("価格 Ωmega"))));
}

namespace {

// The records of a file as SeparatedRecords gives them, with their numbers.
QList<QStringList> recordsOf(const testsupport::TempHome& home, const QByteArray& bytes, const QString& separator,
                             QList<int>* numbers = nullptr)
{
    home.writeFile(QStringLiteral("liste.csv"), bytes);
    codepage::OutsideTextStream text;
    EXPECT_TRUE(text.open(home.file(QStringLiteral("liste.csv"))));
    codepage::SeparatedRecords records(text, separator);
    QList<QStringList> out;
    QStringList fields;
    while (records.next(&fields)) {
        out << fields;
        if (numbers)
            *numbers << records.record();
    }
    return out;
}

} // namespace

// Quoted fields as spreadsheet programs write them: a field that begins
// with a quote runs to its closing quote, "" is one quote, separators and
// line breaks inside belong to it; quotes elsewhere are characters, and a
// quote that never closes is one too. Files without quotes read as lines.
TEST(OutsideText, QuotedFieldsOfSpreadsheetPrograms)
{
    testsupport::TempHome home;
    const QByteArray english = "Teil,Anzahl,Material,L\xE4nge\r\n"
                               "\"Seite, links\",\"1,000.00\",MDF 19,\"1,235.50\"\r\n";
    EXPECT_EQ(recordsOf(home, english, QStringLiteral(",")),
              (QList<QStringList>{{"Teil", "Anzahl", "Material", "Länge"}, {"Seite, links", "1,000.00", "MDF 19", "1,235.50"}}));
    QList<int> numbers;
    const QByteArray german = "\"mit; Zeichen\";2;\"Er sagt \"\"Hallo\"\"\";720\r\n"
                              "\"erste Zeile\r\nzweite Zeile\";3;MDF 19;600\r\n"
                              "B;1;a\"b;560;\r\n"
                              "C;;\"\"\r\n"
                              "\"offen;4;MDF 19\r\n"
                              "D;5\r\n";
    EXPECT_EQ(recordsOf(home, german, QStringLiteral(";"), &numbers),
              (QList<QStringList>{{"mit; Zeichen", "2", "Er sagt \"Hallo\"", "720"},
                                  {"erste Zeile zweite Zeile", "3", "MDF 19", "600"},
                                  {"B", "1", "a\"b", "560"},
                                  {"C", "", ""},
                                  {"\"offen", "4", "MDF 19"},
                                  {"D", "5"}}));
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4, 5, 6}));
    // Any separator, found without regard to case; none: a line is one field.
    EXPECT_EQ(recordsOf(home, "a<TAB>\"b<tab>c\"<Tab>d\nx", QStringLiteral("<TAB>")),
              (QList<QStringList>{{"a", "b<tab>c", "d"}, {"x"}}));
    EXPECT_EQ(recordsOf(home, "\"a;b\";c\r\n", QString()), (QList<QStringList>{{"\"a;b\";c"}}));
}

// Quotes as spreadsheet programs read them: a quote closes a field only
// where a separator or the line's end follows it (blanks between them
// belong to the field); an opening quote without such a close, on its line
// or on any after it, is a character of its field, which ends at the next
// separator. A quoted field that finds its close on a later line takes in
// the lines between, unless a line ends after a lone quote inside it, and
// the record tells which lines it stands on.
TEST(OutsideText, QuotesCloseOnlyBeforeASeparatorOrTheLineEnd)
{
    struct Case {
        QByteArray bytes;
        QList<QStringList> records;
        QList<QPair<int, int>> lines;   // first and last line of each record
    };
    const Case cases[] = {
        // An order list whose texts open a quote and never close it: three parts, none takes another's sizes.
        {"A1;1;\"Zoll Schublade;MDF 19;700;300\r\nA2;2;\"Zoll Blende;MDF 19;500;200\r\nA3;3;Korpus;MDF 19;400;100\r\n",
         {{"A1", "1", "\"Zoll Schublade", "MDF 19", "700", "300"},
          {"A2", "2", "\"Zoll Blende", "MDF 19", "500", "200"},
          {"A3", "3", "Korpus", "MDF 19", "400", "100"}},
         {{1, 1}, {2, 2}, {3, 3}}},
        // A quote that closes before a separator on a later line takes the lines up to it.
        {"A2;2;\"Zoll Blende;MDF 19\r\nA3;3;\"Zoll Korpus\";MDF 19;400\r\n",
         {{"A2", "2", "Zoll Blende;MDF 19 A3;3;\"Zoll Korpus", "MDF 19", "400"}}, {{1, 2}}},
        {"a;\"b\"c;d\r\n", {{"a", "\"b\"c", "d"}}, {{1, 1}}},
        {"a;\"b;c\"x;d\r\n", {{"a", "\"b", "c\"x", "d"}}, {{1, 1}}},
        {"a;\"multi\r\nline\";d\r\ne;f\r\n", {{"a", "multi line", "d"}, {"e", "f"}}, {{1, 2}, {3, 3}}},
        {"a;\"b\r\n\r\nc\";d\r\n", {{"a", "b  c", "d"}}, {{1, 3}}},
        {"a;\"never closed\r\nb;c\r\n", {{"a", "\"never closed"}, {"b", "c"}}, {{1, 1}, {2, 2}}},
        {"a;\"x\r\ny\"z;w\r\nq;r\r\n", {{"a", "\"x"}, {"y\"z", "w"}, {"q", "r"}}, {{1, 1}, {2, 2}, {3, 3}}},
        {"a;b\"c;d\r\n", {{"a", "b\"c", "d"}}, {{1, 1}}},
        {"a;x\"y\"z;\"q\"\r\n", {{"a", "x\"y\"z", "q"}}, {{1, 1}}},
        {"a;\"b\"\"c\";d\r\n", {{"a", "b\"c", "d"}}, {{1, 1}}},
        {"a;\"b\"c\";d\r\n", {{"a", "b\"c", "d"}}, {{1, 1}}},
        {"a;\"b\"\"\"c\";d\r\n", {{"a", "b\"\"c", "d"}}, {{1, 1}}},
        {"a;\"x\"\";b\r\nc;d\r\n", {{"a", "\"x\"\"", "b"}, {"c", "d"}}, {{1, 1}, {2, 2}}},
        {"a;\"\";d;\"\"\"\"\r\n", {{"a", "", "d", "\""}}, {{1, 1}}},
        {"a; \"b;c\" ;d\r\n", {{"a", "b;c ", "d"}}, {{1, 1}}},
        {"a;  \"b\";c\r\n", {{"a", "b", "c"}}, {{1, 1}}},
        {"a;\"b\"  \r\nd;e\r\n", {{"a", "b  "}, {"d", "e"}}, {{1, 1}, {2, 2}}},
        {"a;\"b\"\r\n\"c\";d\r\n", {{"a", "b"}, {"c", "d"}}, {{1, 1}, {2, 2}}},
        {"a;\"b\"\r\nc\";d\r\n", {{"a", "b"}, {"c\"", "d"}}, {{1, 1}, {2, 2}}},
        {"\"a", {{"\"a"}}, {{1, 1}}},
        // A line that ends after a quote which neither closes nor is doubled
        // ends the search: the opening quote was a character, as an inch mark.
        {"A1;\"x;1\r\nA2;\"z;2\r\nA3;y\";3\r\n", {{"A1", "\"x", "1"}, {"A2", "z;2 A3;y", "3"}}, {{1, 1}, {2, 3}}},
        {"A1;\"x;1\r\nA2;z \"w\r\nA3;y\";3\r\n", {{"A1", "\"x", "1"}, {"A2", "z \"w"}, {"A3", "y\"", "3"}},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"a;\"x \"y;1\r\nb\";2\r\n", {{"a", "\"x \"y", "1"}, {"b\"", "2"}}, {{1, 1}, {2, 2}}},
        {"a;\"x \"\"y;1\r\nb\";2\r\n", {{"a", "x \"y;1 b", "2"}}, {{1, 2}}},
    };
    testsupport::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        home.writeFile(QStringLiteral("liste.csv"), c.bytes);
        codepage::OutsideTextStream text;
        ASSERT_TRUE(text.open(home.file(QStringLiteral("liste.csv"))));
        codepage::SeparatedRecords records(text, QStringLiteral(";"));
        QList<QStringList> got;
        QList<QPair<int, int>> lines;
        QStringList fields;
        while (records.next(&fields)) {
            got << fields;
            lines << qMakePair(records.firstLine(), records.lastLine());
        }
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(records.fault(), codepage::SeparatedRecords::Fault::None);
    }
}

// A file of one endless line is read in time proportional to its length:
// the records end at the first line longer than any order list holds, which
// is named; the lines before it are read, and the file never lies in
// memory whole. How far reading got is told by the stream's bytes.
TEST(OutsideText, ALineTooLongEndsTheRecordsByName)
{
    testsupport::TempHome home;
    QByteArray bytes = "A;1;600;400\r\nB;2;700;300\r\n";
    bytes += QByteArray(codepage::SeparatedRecords::MaxLine + 10, 'x');
    bytes += "\r\nC;3;800;200\r\n";
    home.writeFile(QStringLiteral("lang.csv"), bytes);
    codepage::OutsideTextStream text;
    ASSERT_TRUE(text.open(home.file(QStringLiteral("lang.csv"))));
    codepage::SeparatedRecords records(text, QStringLiteral(";"));
    QList<QStringList> got;
    QStringList fields;
    while (records.next(&fields))
        got << fields;
    EXPECT_EQ(got, (QList<QStringList>{{"A", "1", "600", "400"}, {"B", "2", "700", "300"}}));
    EXPECT_EQ(records.fault(), codepage::SeparatedRecords::Fault::LineTooLong);
    EXPECT_EQ(records.faultLine(), 3);
    // A line just at the bound is still a line; a quote that opens on it and never closes is a character.
    bytes = "\"" + QByteArray(codepage::SeparatedRecords::MaxLine - 1, 'y') + "\r\nD;4\r\n";
    home.writeFile(QStringLiteral("grenze.csv"), bytes);
    ASSERT_TRUE(text.open(home.file(QStringLiteral("grenze.csv"))));
    codepage::SeparatedRecords bound(text, QStringLiteral(";"));
    got.clear();
    while (bound.next(&fields))
        got << QStringList{QString::number(fields.size()), fields.value(0).left(2), fields.last().right(1)};
    EXPECT_EQ(got, (QList<QStringList>{{"1", "\"y", "y"}, {"2", "D", "4"}}));
    EXPECT_EQ(bound.fault(), codepage::SeparatedRecords::Fault::None);
}

// Looking at the bytes of a long file for their code page tells its
// progress piece by piece and can be stopped.
TEST(OutsideText, OpeningALongFileShowsProgressAndCanBeStopped)
{
    testsupport::TempHome home;
    home.writeFile(QStringLiteral("gross.csv"), QByteArray(3 * 1024 * 1024, 'a'));
    codepage::OutsideTextStream text;
    QList<qint64> told;
    EXPECT_FALSE(text.open(home.file(QStringLiteral("gross.csv")), [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, 3 * 1024 * 1024);
        told << done;
        return done < 1024 * 1024;
    }));
    EXPECT_TRUE(text.stopped());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), 1024 * 1024);
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_LE(told[i] - told[i - 1], 256 * 1024);
}

// One routine reads a whole file of another program: a file that cannot
// be read (here one whose first read fails) is false, never an empty text.
TEST(OutsideText, AFileThatCannotBeReadIsNoText)
{
    testsupport::TempHome home;
    home.writeFile(QStringLiteral("gut.txt"), "T\xFCr;1\r\n");
    codepage::OutsideText text;
    ASSERT_TRUE(codepage::readOutsideFile(home.file(QStringLiteral("gut.txt")), &text));
    EXPECT_EQ(text.Text, QStringLiteral("Tür;1\r\n"));
    EXPECT_FALSE(codepage::readOutsideFile(home.file(QStringLiteral("fehlt.txt")), &text));
    // The memory of the process at address 0 cannot be read: the read fails after the file opened.
    ASSERT_TRUE(QFile(QStringLiteral("/proc/self/mem")).open(QIODevice::ReadOnly));
    EXPECT_FALSE(codepage::readOutsideFile(QStringLiteral("/proc/self/mem"), &text));
    EXPECT_TRUE(text.Text.isEmpty());
    QStringList lines{QStringLiteral("alt")};
    EXPECT_FALSE(codepage::readOutsideLines(QStringLiteral("/proc/self/mem"), &lines));
}

// A file is read in pieces: a line break split between two pieces (CR at
// the end of one, LF at the start of the next) is one line break.
TEST(OutsideText, PiecesOfALargeFile)
{
    testsupport::TempHome home;
    QByteArray bytes;
    int lines = 0;
    while (bytes.size() < 256 * 1024 - 40) {
        bytes += "T" + QByteArray::number(++lines) + ";1;600;400\r\n";
    }
    bytes += QByteArray(256 * 1024 - 1 - bytes.size(), 'x');
    bytes += "\r\nLETZTE;1\r\n";
    ASSERT_EQ(bytes.at(256 * 1024 - 1), '\r');
    const QList<QStringList> records = recordsOf(home, bytes, QStringLiteral(";"));
    ASSERT_EQ(records.size(), lines + 2);
    EXPECT_EQ(records.last(), (QStringList{"LETZTE", "1"}));
    EXPECT_EQ(records.at(lines).first().right(3), QStringLiteral("xxx"));
}

// A file of the DOS code page 850 (its umlauts where 1252 has signs) is
// read as 850; 1252 texts, also of other languages, stay 1252.
TEST(OutsideText, DosCodePageIsTold)
{
    struct Case { QByteArray bytes; const char* text; bool oem; };
    const Case cases[] = {
        {QByteArray("T\x81r;Gr\x94\xE1" "e;\x8E" "rger\r\n"), "Tür;Größe;Ärger\r\n", true},
        {QByteArray("T\xFCr;Gr\xF6\xDF" "e\r\n"), "Tür;Größe\r\n", false},
        {QByteArray("M\xE1laga;\x84" "Zitat\x94 \x84" "Ja\x93\r\n"), "Málaga;„Zitat” „Ja“\r\n", false},
        {QByteArray("\x8A" "koda;\x9A" "pek;\xED\r\n"), "Škoda;špek;í\r\n", false},
        {QByteArray("plain;1"), "plain;1", false},
    };
    testsupport::TempHome home;
    for (const Case& c : cases) {
        const codepage::OutsideText t = codepage::fromOutsideBytes(c.bytes);
        EXPECT_EQ(t.Text, QString::fromUtf8(c.text)) << c.bytes.toHex().toStdString();
        EXPECT_EQ(t.Oem, c.oem) << c.bytes.toHex().toStdString();
        home.writeFile(QStringLiteral("dos.txt"), c.bytes);
        codepage::OutsideTextStream stream;
        ASSERT_TRUE(stream.open(home.file(QStringLiteral("dos.txt"))));
        EXPECT_EQ(stream.info().Oem, c.oem);
        QString piece, all;
        while (stream.read(&piece))
            all += piece;
        EXPECT_EQ(all, QString::fromUtf8(c.text));
    }
}
