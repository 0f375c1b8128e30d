/*
 * Text and number helpers shared by the program: one number format for the whole process (decimal
 * and thousands separators, currency layout), letter case fitted to the Windows-1252 letters,
 * search and replace, parsing numbers written under the format in force or by other programs,
 * number and money formatting, rounding and comparison, fetching fields from separated records,
 * and a quicksort driven by callbacks. Parsing runs TrimText, then joinDigitGroups for blank or
 * apostrophe groups, then resolveThousands for the separator in force, then StrictTextToFloat or
 * valInt. Formatting turns a double into a digit string with toDecimal, then lays it out with
 * fixedParts, groupThousands or exponentForm. Every parser and formatter reads
 * CurrentNumberFormat, so SetNumberFormat, ApplyDecimalSetting and ScopedNumberFormat change their
 * results.
 */
#include "platform/LibText.h"
#include "platform/OutsideText.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

// --- Number format ---------------------------------------------------------

namespace {

// One NumberFormat object for the whole process, built from the system locale on the first call.
// It is returned by reference, so SetNumberFormat and ApplyDecimalSetting change it in place.
NumberFormat& formatInForce()
{
    static NumberFormat format = NumberFormat::fromLocale(QLocale::system());
    return format;
}

} // namespace

NumberFormat NumberFormat::german()
{
    // The values are those of NumberFormat's default member initialisers.
    return NumberFormat();
}

NumberFormat NumberFormat::fromLocale(const QLocale& locale)
{
    NumberFormat f;
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // A locale without a decimal point falls back to "."; one without a group separator falls back
    // to the no-break blank U+00A0.
    f.DecimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    f.ThousandSeparator = group.isEmpty() ? QChar(0xA0) : group.at(0);
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    // Without a currency symbol the euro sign is used, with the layouts that FormatMoneyText
    // writes as "n €" and "-n €".
    if (symbol.isEmpty()) {
        f.CurrencyString = QStringLiteral("\u20AC");
        f.CurrencyFormat = 3;
        f.NegCurrFormat = 8;
        return f;
    }
    f.CurrencyString = symbol;
    // Position of the symbol from the locale's own money text of 1.
    const QString sample = locale.toCurrencyString(1.0, symbol);
    const qsizetype at = sample.indexOf(symbol);
    const qsizetype one = sample.indexOf(QLatin1Char('1'));
    if (at >= 0 && one >= 0) {
        const bool before = at < one;
        const bool spaced = before ? one > at + symbol.size() : at > one + 1 + 3;
        // "1,00 €": the number ends at the last digit; look for a blank before the symbol.
        bool blank = spaced;
        if (!before && at > 0)
            blank = sample.at(at - 1).isSpace();
        // Worked cases: "1,00 €" has a blank before "€" at 5, giving CurrencyFormat 3 and
        // NegCurrFormat 8. "$1.00" has the symbol at 0 and the "1" at 1, nothing between, giving 0
        // and 1.
        f.CurrencyFormat = before ? (blank ? 2 : 0) : (blank ? 3 : 1);
        f.NegCurrFormat = before ? (blank ? 9 : 1) : (blank ? 8 : 5);
    }
    return f;
}

const NumberFormat& CurrentNumberFormat()
{
    return formatInForce();
}

void SetNumberFormat(const NumberFormat& format)
{
    formatInForce() = format;
}

bool ApplyDecimalSetting(const QString& twoChars)
{
    // Takes the decimal separator first, then the thousands separator, as in ",." for German. Any
    // other length changes nothing and returns false.
    if (twoChars.size() != 2)
        return false;
    NumberFormat& f = formatInForce();
    f.DecimalSeparator = twoChars.at(0);
    f.ThousandSeparator = twoChars.at(1);
    return true;
}

// Saves the format in force and puts `format` in its place. The destructor puts the saved one
// back, so nested scopes restore in reverse order.
ScopedNumberFormat::ScopedNumberFormat(const NumberFormat& format) : saved_(CurrentNumberFormat())
{
    SetNumberFormat(format);
}

ScopedNumberFormat::ScopedNumberFormat(const QString& separators) : saved_(CurrentNumberFormat())
{
    // The two characters (decimal, then thousands) go on top of german(). A text of any other
    // length leaves german() as it is.
    NumberFormat f = NumberFormat::german();
    if (separators.size() == 2) {
        f.DecimalSeparator = separators.at(0);
        f.ThousandSeparator = separators.at(1);
    }
    SetNumberFormat(f);
}

ScopedNumberFormat::~ScopedNumberFormat()
{
    SetNumberFormat(saved_);
}

// --- Letter case -------------------------------------------------------------

QChar UpperChar(QChar c)
{
    // Maps one UTF-16 unit to one unit, so an upper-cased text keeps its length and positions.
    // ReplaceAllText and TextEquals rely on this.
    const char16_t u = c.unicode();
    // ASCII: only a to z shift, by 32.
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
    if (u < 0x100) {
        // Latin-1 letters à to þ shift down by 0x20, except ÷ (0xF7), which is a sign; ÿ goes to Ÿ
        // at U+0178, outside Latin-1.
        if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
            return QChar(u - 0x20);
        if (u == 0xFF)
            return QChar(0x0178);
        return c;                       // ß, µ and the signs have no capital here
    }
    // š, œ and ž, the Windows-1252 lower-case letters above U+00FF, are mapped directly. Other
    // characters use Qt's mapping. A result beyond U+FFFF would not fit one QChar, so the
    // character stays as it is.
    switch (u) {
    case 0x0161: return QChar(0x0160);
    case 0x0153: return QChar(0x0152);
    case 0x017E: return QChar(0x017D);
    default: break;
    }
    const char32_t up = QChar::toUpper(char32_t(u));
    return up <= 0xFFFF ? QChar(char16_t(up)) : c;
}

QChar LowerChar(QChar c)
{
    // Mirror of UpperChar: A to Z, then À to Þ except × (0xD7), then Š, Œ, Ž and Ÿ by hand.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
    if (u < 0x100) {
        if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
            return QChar(u + 0x20);
        return c;
    }
    switch (u) {
    case 0x0160: return QChar(0x0161);
    case 0x0152: return QChar(0x0153);
    case 0x017D: return QChar(0x017E);
    case 0x0178: return QChar(0x00FF);
    default: break;
    }
    const char32_t low = QChar::toLower(char32_t(u));
    return low <= 0xFFFF ? QChar(char16_t(low)) : c;
}

bool IsUpperChar(QChar c)
{
    const char16_t u = c.unicode();
    // Same ranges as LowerChar: À to Þ without × count as capitals, and so do the four
    // Windows-1252 capitals above U+00FF; everything else goes by Qt.
    if (u < 0x80)
        return u >= 'A' && u <= 'Z';
    if (u < 0x100)
        return u >= 0xC0 && u <= 0xDE && u != 0xD7;
    switch (u) {
    case 0x0160: case 0x0152: case 0x017D: case 0x0178:
        return true;
    default:
        return c.isUpper();
    }
}

QString UpperText(const QString& S)
{
    QString out = S;
    QChar* d = out.data();
    // Changes the copy in place, one unit at a time; its length never changes.
    for (qsizetype i = 0; i < out.size(); ++i)
        d[i] = UpperChar(d[i]);
    return out;
}

QString LowerText(const QString& S)
{
    QString out = S;
    QChar* d = out.data();
    for (qsizetype i = 0; i < out.size(); ++i)
        d[i] = LowerChar(d[i]);
    return out;
}

QString TrimText(const QString& S)
{
    // Drops every code unit up to the blank (tabs, CR, LF and other controls) from both ends. The
    // no-break blank U+00A0 is above the blank and stays.
    qsizetype b = 0;
    qsizetype e = S.size();
    while (b < e && S.at(b).unicode() <= ' ')
        ++b;
    while (e > b && S.at(e - 1).unicode() <= ' ')
        --e;
    return S.mid(b, e - b);
}

// --- Text search primitives ------------------------------------------------

int FindSubText(const QString& Sub, const QString& S, bool IgnoreCase, int StartPos)
{
    // Positions are 1-based and 0 means not found. An empty Sub always gives 0. A StartPos below 1
    // counts as 1. Example: Sub "b", S "abcb", StartPos 3 gives from = 2, and the "b" at index 3
    // gives 4.
    if (Sub.isEmpty() || Sub.size() > S.size())
        return 0;
    const qsizetype from = std::max(StartPos, 1) - 1;
    if (from >= S.size())
        return 0;
    if (!IgnoreCase) {
        const qsizetype at = S.indexOf(Sub, from);
        return at < 0 ? 0 : int(at + 1);
    }
    // Compared character by character through the upper-case mapping, so
    // that field splitting allocates nothing.
    const qsizetype m = Sub.size();
    const QChar* s = S.constData();
    const QChar* sub = Sub.constData();
    const QChar first = UpperChar(sub[0]);
    // Each start is first checked on its first character alone. A full compare runs only where
    // that matches, and the first match from the left wins.
    for (qsizetype i = from; i + m <= S.size(); ++i) {
        if (UpperChar(s[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < m && UpperChar(s[i + k]) == UpperChar(sub[k]))
            ++k;
        if (k == m)
            return int(i + 1);
    }
    return 0;
}

int ReplaceAllText(const QString& Find, const QString& Replacement, QString& S, bool IgnoreCase)
{
    if (Find.isEmpty() || S.isEmpty())
        return 0;
    // The search runs on upper-cased copies, but the pieces are cut from S itself. This works
    // because upper-casing keeps every index, so the original spelling of the text between matches
    // survives.
    const QString hay = IgnoreCase ? UpperText(S) : S;
    const QString needle = IgnoreCase ? UpperText(Find) : Find;
    QString out;
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = hay.indexOf(needle, from);
        if (at < 0)
            break;
        out += QStringView(S).mid(from, at - from);
        out += Replacement;
        // The search goes on after the replaced text, so matches never overlap: "aaa" with Find
        // "aa" gives one replacement. The replacement itself is never searched again.
        from = at + needle.size();
        ++count;
    }
    // With no match S is left untouched and 0 is returned. Otherwise the number of replacements is
    // returned.
    if (count == 0)
        return 0;
    out += QStringView(S).mid(from);
    S = out;
    return count;
}

int ReplaceAllCount(const QString& Find, const QString& Replacement, QString& S, bool IgnoreCase)
{
    return ReplaceAllText(Find, Replacement, S, IgnoreCase);
}

QString EncodeLineBreaks(const QString& S)
{
    QString out = S;
    // Only CR LF pairs become the character U+0001; a lone CR or LF stays. DecodeLineBreaks turns
    // every U+0001 back into CR LF, so a U+0001 that was already in the text comes back as CR LF
    // too.
    out.replace(QStringLiteral("\r\n"), QString(QChar(1)));
    return out;
}

QString DecodeLineBreaks(const QString& S)
{
    QString out = S;
    out.replace(QChar(1), QStringLiteral("\r\n"));
    return out;
}

// Each cell must end with "|". "a|b|" gives ["a", "b"] and true; "a|b" gives false. An empty line
// gives no cells and true. On failure `why` holds the German reason and `cells` keeps the cells
// read so far.
bool SplitFormulaCells(const QString& line, QStringList& cells, QString& why)
{
    cells.clear();
    QString cell;
    bool open = false; // a cell has begun and has no "|" yet
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Escapes inside a cell: "\\\\" for a backslash, "\\|" for a bar, "\\r" and "\\n" for CR
        // and LF. Any other character after a backslash, or a backslash at the line's end, fails.
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= line.size()) {
                why = QStringLiteral("\"\\\" am Zeilenende");
                return false;
            }
            const QChar n = line.at(++i);
            if (n == QLatin1Char('\\'))
                cell += QLatin1Char('\\');
            else if (n == QLatin1Char('|'))
                cell += QLatin1Char('|');
            else if (n == QLatin1Char('r'))
                cell += QLatin1Char('\r');
            else if (n == QLatin1Char('n'))
                cell += QLatin1Char('\n');
            else {
                why = QStringLiteral("unbekannte Zeichenfolge \"\\") + n + QLatin1Char('"');
                return false;
            }
            open = true;
        } else if (c == QLatin1Char('|')) {
            cells << cell;
            cell.clear();
            open = false;
        } else {
            cell += c;
            open = true;
        }
    }
    if (open) {
        why = QStringLiteral("die Zeile endet nicht mit \"|\"");
        return false;
    }
    return true;
}

QString EncodeFormulaCell(const QString& text)
{
    // Inverse of SplitFormulaCells: each encoded cell followed by "|" reads back to the same text.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('|'))
            out += QStringLiteral("\\|");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// --- Number parsing --------------------------------------------------------

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Blanks a number text may hold: the blank, the no-break blanks and the thin blank.
bool isNumberBlank(QChar c)
{
    const char16_t u = c.unicode();
    // The blank, the no-break blanks U+00A0 and U+202F, and the thin blank U+2009.
    return u == ' ' || u == 0x00A0 || u == 0x202F || u == 0x2009;
}

// Marks that group thousands where no "." or "," does: the blanks and the apostrophes.
bool isGroupMark(QChar c)
{
    return isNumberBlank(c) || c == QLatin1Char('\'') || c == QChar(0x2019);
}

// Where the digits of a number text begin: after its blanks and its sign.
qsizetype afterBlanksAndSign(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Skips control characters, blanks and the number blanks, then one "+" or "-". Only one sign
    // is skipped.
    while (i < n && (s.at(i).unicode() <= ' ' || isNumberBlank(s.at(i))))
        ++i;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    return i;
}

enum class DigitGroups { None, Joined, Split };

// The number at the start of a text (after blanks and a sign) as spreadsheet
// programs of many languages write it: a first group of one to three digits
// (not starting with 0), then groups of three, each after the same blank,
// no-break blank or apostrophe ("1 000", "1 200,5", "12'345.50"). Such marks
// are removed (Joined). A blank that divides digits any other way ("1 2",
// "2 40", "1 2345") leaves no number: Split. A blank before anything else
// ("12 mm") ends the number as it always did.
DigitGroups joinDigitGroups(QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = afterBlanksAndSign(s);
    const qsizetype start = i;
    while (i < n && isAsciiDigit(s.at(i)))
        ++i;
    DigitGroups result = DigitGroups::None;
    const qsizetype first = i - start;
    // A group run may only start after 1 to 3 leading digits that do not begin with 0. "0 123" and
    // "1234 567" are never joined.
    if (first >= 1 && first <= 3 && s.at(start) != QLatin1Char('0') && i < n && isGroupMark(s.at(i))) {
        const QChar mark = s.at(i);
        auto groupAt = [&](qsizetype k) {
            // A group needs the same mark as the first one, then exactly three digits, not
            // followed by a fourth digit. "1 2345" fails here and is later found Split.
            if (k + 3 >= n || s.at(k) != mark)
                return false;
            for (qsizetype d = k + 1; d <= k + 3; ++d)
                if (!isAsciiDigit(s.at(d)))
                    return false;
            return k + 4 == n || !isAsciiDigit(s.at(k + 4));
        };
        qsizetype k = i;
        QString digits = s.mid(start, first);
        while (groupAt(k)) {
            digits += QStringView(s).mid(k + 1, 3);
            k += 4;
        }
        if (k > i) {
            // Worked case "1 000 mm": the groups after index 1 give the digits "1000", s becomes
            // "1000 mm", and i stops at the blank, so the result is Joined.
            s = s.left(start) + digits + s.mid(k);
            i = start + digits.size();
            result = DigitGroups::Joined;
        }
    }
    if (i == start)
        return result;
    // The rest of the number (a decimal mark and its digits), then what follows it.
    while (i < n && (isAsciiDigit(s.at(i)) || s.at(i) == QLatin1Char('.') || s.at(i) == QLatin1Char(',')))
        ++i;
    qsizetype j = i;
    while (j < n && isNumberBlank(s.at(j)))
        ++j;
    // Blanks followed by a digit after the number, as in "1 2" or "2 40", mean the digits were
    // split in an unknown way, and no number is read. Blanks followed by anything else, as in "12
    // mm", only end the number.
    if (j > i && j < n && isAsciiDigit(s.at(j)))
        return DigitGroups::Split;
    return result;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The integer conversion of the library: leading blanks, a sign, decimal
// digits or "$" and hexadecimal digits, nothing after them. *errorPos is 0 on
// success, otherwise the 1-based position of the first character that cannot
// be used (an overflowing digit included). *value is 0 on failure.
void valInt(const QString& s, int32_t* value, int* errorPos)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    *value = 0;
    // Only the plain blank is skipped before the number, not tabs. Blanks after it are not allowed
    // either.
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    uint64_t acc = 0;
    qsizetype digitsStart = i;
    // "$" takes up to eight hex digits as an unsigned 32-bit value, then reinterprets it as
    // signed: "$FFFFFFFF" gives -1, and a "-" before the "$" negates that.
    if (i < n && s.at(i) == QLatin1Char('$')) {
        ++i;
        digitsStart = i;
        while (i < n && hexValue(s.at(i)) >= 0) {
            acc = acc * 16 + uint64_t(hexValue(s.at(i)));
            if (acc > 0xFFFFFFFFull) {
                *errorPos = int(i + 1);
                return;
            }
            ++i;
        }
        // No digits, or anything left after the digits, fails at that character: "" fails at 1,
        // "-" at 2, "12a" at 3.
        if (i == digitsStart || i < n) {
            *errorPos = int(i + 1);
            return;
        }
        int32_t v = int32_t(uint32_t(acc));
        *value = negative ? int32_t(0u - uint32_t(v)) : v;
        *errorPos = 0;
        return;
    }
    // The negative limit is one higher, so "-2147483648" is read while "2147483648" fails at its
    // last digit.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    while (i < n && isAsciiDigit(s.at(i))) {
        acc = acc * 10 + uint64_t(s.at(i).unicode() - '0');
        // The position given on overflow is that of the digit that pushed the value past the
        // limit.
        if (acc > limit) {
            *errorPos = int(i + 1);
            return;
        }
        ++i;
    }
    if (i == digitsStart || i < n) {
        *errorPos = int(i + 1);
        return;
    }
    *value = negative ? int32_t(-int64_t(acc)) : int32_t(acc);
    *errorPos = 0;
}

} // namespace

bool StrictTextToInt(const QString& text, int32_t* value)
{
    int32_t v = 0;
    int pos = 0;
    valInt(text, &v, &pos);
    // On failure *value is left untouched; a null value only checks the text.
    if (pos != 0)
        return false;
    if (value)
        *value = v;
    return true;
}

bool StrictTextToFloat(const QString& text, double* value)
{
    // Only the decimal separator in force is accepted as the decimal mark; "1.5" fails while ","
    // is in force. Thousands separators are not accepted here.
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    std::string ascii;
    ascii.reserve(size_t(n) + 2);
    // A "+" is left out of the ASCII copy because std::from_chars does not take a leading plus
    // sign for a number.
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        if (text.at(i) == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    int digits = 0;
    while (i < n && isAsciiDigit(text.at(i))) {
        ascii += char(text.at(i).unicode());
        ++i;
        ++digits;
    }
    // Digits before and after the mark together must number at least one, so ",5" and "5," are
    // read while "," alone is not.
    if (i < n && text.at(i) == dec) {
        ascii += '.';
        ++i;
        while (i < n && isAsciiDigit(text.at(i))) {
            ascii += char(text.at(i).unicode());
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    bool negativeExponent = false;
    // An "e" needs at least one digit after its optional sign; "1e" fails. The exponent's own "+"
    // is passed on, which from_chars accepts.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            ascii += char(text.at(i).unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < n && isAsciiDigit(text.at(i))) {
            ascii += char(text.at(i).unicode());
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i != n)
        return false;
    double v = 0;
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    // Out of range: with a positive exponent the number is too large and the result is false. With
    // a negative exponent it is too small and reads as 0, so "1e-400" gives 0.
    if (ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false;             // too large for a double
        v = 0;                        // too small: zero
    } else if (ec != std::errc() || ptr != last) {
        return false;
    }
    if (value)
        *value = v;
    return true;
}

namespace {

// The thousands separator in force stands only between groups of three
// digits, before the decimal separator ("1.234,5", "1,234,567.5"): there it
// is dropped. A text whose separator stands anywhere else is no number with
// thousands. When that separator is a point or a comma standing once, and
// the text has no decimal separator, it is the decimal mark the text was
// written with ("4,8" under "." as the decimal separator is 4,8, never 48;
// a table or cell written under the other setting is read as it was
// meant); any other such text is no number (false). Only the number at the
// start of the text (after a sign) is looked at; what follows it stays.
bool resolveThousands(QString& s)
{
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    const QChar sep = CurrentNumberFormat().ThousandSeparator;
    // Blank and apostrophe groups were already joined by joinDigitGroups. A separator equal to the
    // decimal mark cannot be told apart, so nothing is done for either.
    if (sep == dec || isGroupMark(sep))
        return true;   // blank groups were joined before
    qsizetype begin = 0;
    while (begin < s.size() && s.at(begin).unicode() <= ' ')
        ++begin;
    if (begin < s.size() && (s.at(begin) == QLatin1Char('-') || s.at(begin) == QLatin1Char('+')))
        ++begin;
    qsizetype end = begin, decimalAt = -1;
    int separators = 0;
    // Scans the number after the sign: separators are counted, and the first decimal mark is
    // noted. A second decimal mark or any other character ends the scan.
    for (; end < s.size(); ++end) {
        const QChar c = s.at(end);
        if (c == sep)
            ++separators;
        else if (c == dec && decimalAt < 0)
            decimalAt = end;
        else if (!isAsciiDigit(c))
            break;
    }
    if (separators == 0)
        return true;
    const qsizetype integralEnd = decimalAt < 0 ? end : decimalAt;
    if (decimalAt >= 0 && QStringView(s).mid(decimalAt, end - decimalAt).contains(sep))
        return false;   // a thousands separator after the decimal one
    const QStringView integral = QStringView(s).mid(begin, integralEnd - begin);
    const auto groups = integral.split(sep);
    bool grouped = !groups.first().isEmpty() && groups.first().size() <= 3 && !groups.first().startsWith(QLatin1Char('0'));
    for (qsizetype g = 1; grouped && g < groups.size(); ++g)
        grouped = groups.at(g).size() == 3;
    // With "," in force and "." for thousands: "1.234,5" is grouped and becomes "1234,5". Plain
    // "1.234" is grouped too and reads as 1234.
    if (grouped) {
        QString joined = s.left(begin);
        for (const QStringView g : groups)
            joined += g;
        s = joined + s.mid(integralEnd);
        return true;
    }
    // With "," in force, "4.8" does not group (its second group has one digit), has one point and
    // no comma, so it becomes "4,8". "1.23.4" has two separators, so the result is false.
    if (separators == 1 && decimalAt < 0 && (sep == QLatin1Char('.') || sep == QLatin1Char(','))) {
        // `integral` starts at `begin`, so its index is moved back into s.
        s[integral.indexOf(sep) + begin] = dec;
        return true;
    }
    return false;
}

// The end of the number at the start of a text whose digit groups were
// joined: after blanks and a sign, its digits and marks ("." "," and the
// separators in force) and an exponent.
qsizetype numberEnd(const QString& s)
{
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    const QChar sep = CurrentNumberFormat().ThousandSeparator;
    const qsizetype n = s.size();
    qsizetype i = afterBlanksAndSign(s);
    const qsizetype start = i;
    // Takes digits, "." and ",", the decimal separator in force and a thousands separator that is
    // not a blank. A number blank would already have ended the number.
    while (i < n && (isAsciiDigit(s.at(i)) || s.at(i) == QLatin1Char('.') || s.at(i) == QLatin1Char(',')
                     || s.at(i) == dec || (s.at(i) == sep && !isNumberBlank(sep))))
        ++i;
    if (i == start)
        return start;
    // An "e" belongs to the number only when a digit follows it, with an optional sign between; in
    // "12 em" the "e" is left to the unit.
    if (i + 1 < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        qsizetype e = i + 1;
        if (s.at(e) == QLatin1Char('-') || s.at(e) == QLatin1Char('+'))
            ++e;
        if (e < n && isAsciiDigit(s.at(e))) {
            while (e < n && isAsciiDigit(s.at(e)))
                ++e;
            i = e;
        }
    }
    return i;
}

} // namespace

// Returns the text after the number. "12,5 mm" gives "mm", "1 000 kg" gives "kg" after joining,
// and "12" gives an empty text. A text with no digit in its number, or with split digits ("1 2
// mm"), also gives an empty text.
QString NumberUnit(const QString& Text)
{
    QString s = TrimText(Text);
    if (joinDigitGroups(s) == DigitGroups::Split)
        return {};
    const qsizetype end = numberEnd(s);
    if (std::none_of(s.cbegin(), s.cbegin() + end, isAsciiDigit))
        return {};
    qsizetype u = end;
    while (u < s.size() && (s.at(u).unicode() <= ' ' || isNumberBlank(s.at(u))))
        ++u;
    return u >= s.size() ? QString() : TrimText(s.mid(u));
}

double ParseFloat(const QString& Text, double Default)
{
    QString s = TrimText(Text);
    if (s.isEmpty())
        return Default;
    // Order matters: blank groups must be joined before the cut at the first number blank, or "1
    // 000" would read as 1.
    if (joinDigitGroups(s) == DigitGroups::Split)
        return Default;
    // Everything from the first number blank on is dropped, so "12,5 mm" reads as 12,5. A unit
    // written without a blank, as in "12mm", makes the whole text no number.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isNumberBlank(s.at(i))) {
            s.truncate(i);
            break;
        }
    if (!resolveThousands(s))
        return Default;
    // Exactly "NAN" reads as NaN, the text specialText writes for it.
    if (s == QLatin1String("NAN"))
        return std::nan("");
    double v = 0;
    // Worked case with "," in force and "." for thousands: "1.234,5 €" is cut to "1.234,5",
    // resolved to "1234,5", and read as 1234.5.
    return StrictTextToFloat(s, &v) ? v : Default;
}

namespace {

// Groups of a number written with a thousands separator: a first group of
// one to three digits that does not start with 0, then groups of three.
bool groupedDigits(QStringView digits, QChar separator)
{
    // Same rule as the grouping check in resolveThousands, here for any separator.
    const auto groups = digits.split(separator);
    if (groups.first().isEmpty() || groups.first().size() > 3 || groups.first().startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype g = 1; g < groups.size(); ++g)
        if (groups.at(g).size() != 3)
            return false;
    return true;
}

struct OutsideNumber {
    // NoSeparator: the number has neither "." nor ",". Bad: it has one but cannot be read. Read:
    // integral and fraction hold its digits.
    enum class Kind { NoSeparator, Bad, Read } kind = Kind::NoSeparator;
    NumberForm form = NumberForm::None;
    QString original;               // the text as it came
    QString text;                   // the text, its digit groups joined ("1 000" is "1000")
    // Positions in `text`, which is the joined text and not the original.
    qsizetype begin = 0, end = 0;   // the digits and marks after blanks and a sign
    QString integral, fraction;     // digits only
};

// The number at the start of a text written by another program, read with
// the decimal mark of its file where the text alone does not tell.
OutsideNumber readOutsideNumber(const QString& original, DecimalMark mark)
{
    OutsideNumber n;
    n.original = original;
    n.text = original;
    // Digits split by blanks make the text Bad, so localNumberText gives it back unchanged.
    if (joinDigitGroups(n.text) == DigitGroups::Split) {
        n.kind = OutsideNumber::Kind::Bad;
        return n;
    }
    const QString& text = n.text;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= ' ')
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    n.begin = i;
    qsizetype points = 0, commas = 0, lastPoint = -1, lastComma = -1, digits = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            ++points;
            lastPoint = i;
        } else if (c == QLatin1Char(',')) {
            ++commas;
            lastComma = i;
        } else if (isAsciiDigit(c)) {
            ++digits;
        } else {
            break;
        }
    }
    n.end = i;
    // Without "." or "," the text stays NoSeparator; it needs no mark and is read as it is.
    if (points == 0 && commas == 0)
        return n;
    n.kind = OutsideNumber::Kind::Bad;
    if (digits == 0)
        return n;
    const QStringView number = QStringView(text).mid(n.begin, n.end - n.begin);
    auto onlyDigits = [](QStringView v) {
        QString out;
        out.reserve(v.size());
        for (QChar c : v)
            if (isAsciiDigit(c))
                out += c;
        return out;
    };
    const QChar point(QLatin1Char('.')), comma(QLatin1Char(','));
    // Example "1.234,56": the comma is last and occurs once, so it is the decimal mark. "1.234"
    // groups by points, giving integral "1234", fraction "56" and form Comma. "1.2,3" fails the
    // grouping and is Bad.
    if (points > 0 && commas > 0) {
        // Both marks: the last one is the decimal mark, the other groups thousands.
        const bool pointLast = lastPoint > lastComma;
        const QChar decimal = pointLast ? point : comma;
        if ((pointLast ? points : commas) != 1)
            return n;
        const qsizetype at = (pointLast ? lastPoint : lastComma) - n.begin;
        if (!groupedDigits(number.left(at), pointLast ? comma : point))
            return n;
        n.integral = onlyDigits(number.left(at));
        n.fraction = number.mid(at + 1).toString();
        n.form = decimal == point ? NumberForm::Point : NumberForm::Comma;
    } else if (points > 1 || commas > 1) {
        // One mark several times: it groups thousands.
        const QChar separator = points > 1 ? point : comma;
        // Example "1.234.567": the points group thousands, giving integral "1234567" with no
        // fraction. The form is Comma, the decimal mark the text implies.
        if (!groupedDigits(number, separator))
            return n;
        n.integral = onlyDigits(number);
        n.form = separator == point ? NumberForm::Comma : NumberForm::Point;
    } else {
        const QChar separator = points > 0 ? point : comma;
        const qsizetype at = number.indexOf(separator);
        const QStringView left = number.left(at), right = number.mid(at + 1);
        bool decimal = true;
        // Only 1 to 3 leading digits without a leading 0 and exactly three after the mark are
        // ambiguous. "12.50", "0,250" and ".5" all read the mark as decimal.
        if (!left.isEmpty() && left.size() <= 3 && !left.startsWith(QLatin1Char('0')) && right.size() == 3) {
            // 1.250 or 1,250: a decimal mark or a thousands separator.
            n.form = NumberForm::Ambiguous;
            // The file's mark decides. Without one, the decimal separator in force decides: under
            // "." the text "1.250" is 1.25 and "1,250" is 1250.
            if (mark == DecimalMark::Point)
                decimal = separator == point;
            else if (mark == DecimalMark::Comma)
                decimal = separator == comma;
            else
                decimal = CurrentNumberFormat().DecimalSeparator == point ? separator == point : separator == comma;
        } else {
            n.form = separator == point ? NumberForm::Point : NumberForm::Comma;
        }
        n.integral = decimal ? left.toString() : left.toString() + right.toString();
        n.fraction = decimal ? right.toString() : QString();
    }
    n.kind = OutsideNumber::Kind::Read;
    return n;
}

QString localNumberText(const OutsideNumber& n)
{
    if (n.kind == OutsideNumber::Kind::Bad)
        return n.original;
    if (n.kind != OutsideNumber::Kind::Read)
        return n.text;
    // Any blanks and sign before the number, its digits without thousands marks, the decimal
    // separator in force and the fraction, then the rest of the text. With "," in force, "1,234.5
    // kg" becomes "1234,5 kg".
    QString local = n.text.left(n.begin) + n.integral;
    if (!n.fraction.isEmpty())
        local += CurrentNumberFormat().DecimalSeparator + n.fraction;
    return local + n.text.mid(n.end);
}

// A text read with its file's mark; *doubt: only the number format in force
// could tell how, or the mark made a fraction of what may be a number with
// a thousands mark.
OutsideNumber readMarked(const QString& text, DecimalMark mark, NumberDoubt* doubt)
{
    const OutsideNumber n = readOutsideNumber(text, mark);
    if (doubt) {
        *doubt = NumberDoubt::None;
        // Undecided: without a file mark the format in force chose. AsDecimal: the file's mark
        // read "1.250" as 1.25. When the mark read it as thousands, the fraction is empty and
        // nothing is in doubt.
        if (n.kind == OutsideNumber::Kind::Read && n.form == NumberForm::Ambiguous)
            *doubt = mark == DecimalMark::Unknown ? NumberDoubt::Undecided
                     : !n.fraction.isEmpty()      ? NumberDoubt::AsDecimal
                                                  : NumberDoubt::None;
    }
    return n;
}

DecimalMark markOfCounts(qint64 point, qint64 comma)
{
    // A mark counts only when it was the only one seen. Both kinds seen, or neither, gives
    // Unknown.
    if (point > 0 && comma == 0)
        return DecimalMark::Point;
    if (comma > 0 && point == 0)
        return DecimalMark::Comma;
    return DecimalMark::Unknown;
}

} // namespace

NumberForm OutsideNumberForm(const QString& Text)
{
    const OutsideNumber n = readOutsideNumber(Text, DecimalMark::Unknown);
    // Bad and NoSeparator texts both give None.
    return n.kind == OutsideNumber::Kind::Read ? n.form : NumberForm::None;
}

QString OutsideNumberText(const QString& Text, DecimalMark Mark)
{
    return localNumberText(readOutsideNumber(Text, Mark));
}

double ParseOutsideFloat(const QString& Text, double Default, DecimalMark Mark)
{
    const OutsideNumber n = readOutsideNumber(Text, Mark);
    // The number is first rewritten in the format in force, without thousands marks, and then read
    // by ParseFloat. Only a Bad text gives the default directly.
    return n.kind == OutsideNumber::Kind::Bad ? Default : ParseFloat(localNumberText(n), Default);
}

void OutsideNumbers::observe(const QString& text, int column)
{
    const NumberForm form = OutsideNumberForm(text);
    // Only texts whose mark is certain are counted; ambiguous ones like "1.250" do not count.
    if (form != NumberForm::Point && form != NumberForm::Comma)
        return;
    // Each count goes both to its column and to the whole file.
    Seen& c = columns_[column];
    (form == NumberForm::Point ? c.point : c.comma) += 1;
    (form == NumberForm::Point ? file_.point : file_.comma) += 1;
}

DecimalMark OutsideNumbers::markOf(int column) const
{
    // A column with certain marks of one kind only uses its own mark. Otherwise, or for a column
    // never seen, the file's counts decide.
    const auto it = columns_.constFind(column);
    if (it != columns_.constEnd())
        if (const DecimalMark own = markOfCounts(it->point, it->comma); own != DecimalMark::Unknown)
            return own;
    return markOfCounts(file_.point, file_.comma);
}

QString OutsideNumbers::localText(const QString& text, int column, NumberDoubt* doubt) const
{
    return localNumberText(readMarked(text, markOf(column), doubt));
}

double OutsideNumbers::parse(const QString& text, double def, int column, NumberDoubt* doubt) const
{
    const OutsideNumber n = readMarked(text, markOf(column), doubt);
    return n.kind == OutsideNumber::Kind::Bad ? def : ParseFloat(localNumberText(n), def);
}

double TextToFloat(const QString& Text)
{
    return ParseFloat(Text, 0);
}

int32_t ParseInt(const QString& Text, int32_t Default)
{
    // Blank and thousands groups are resolved first, as in ParseFloat, so "1.234" with "." as
    // thousands separator gives 1234.
    QString s = TrimText(Text);
    if (s.isEmpty())
        return Default;
    if (joinDigitGroups(s) == DigitGroups::Split || !resolveThousands(s))
        return Default;
    // Trailing characters that are not digits are dropped, so "12 mm" and "-5%" read as 12 and -5.
    // A text still holding a decimal mark, like "12,5", fails and gives Default. Hex texts after
    // "$" are kept whole because their last digit may be a letter.
    if (!s.startsWith(QLatin1Char('$'))) {
        while (!s.isEmpty() && !isAsciiDigit(s.back()))
            s.chop(1);
    }
    int32_t v = 0;
    return StrictTextToInt(s, &v) ? v : Default;
}

int32_t TextToInt(const QString& Text)
{
    QString s = TrimText(Text);
    // Only the part before the first blank is read.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s.truncate(blank);
    int32_t v = 0;
    int pos = 0;
    valInt(s, &v, &pos);
    // On an error the text is cut before the bad character and read again. "12abc" fails at 3 and
    // reads "12"; "abc" reads "" and gives 0. An overflowing "9999999999" fails at its 10th digit
    // and gives 999999999.
    if (pos > 0) {
        s.truncate(pos - 1);
        valInt(s, &v, &pos);
    }
    return v;
}

bool JNToBool(const QString& Text, bool Default)
{
    const QString t = Text.toUpper();   // ASCII letters only matter here
    // Exactly one letter: "J" or "Y" is yes and "N" is no, in either case. Anything else, "Ja" or
    // " J" included, gives Default.
    if (t == QLatin1String("J") || t == QLatin1String("Y"))
        return true;
    if (t == QLatin1String("N"))
        return false;
    return Default;
}

QString VarToTextDef(const QVariant& Value, const QString& Default)
{
    if (!Value.isValid() || Value.isNull())
        return Default;
    switch (Value.typeId()) {
    case QMetaType::QString:
        return Value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating values follow FloatToStrGeneral and so use the decimal separator in force.
        return FloatToStrGeneral(Value.toDouble());
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::SChar: case QMetaType::Long: case QMetaType::ULong:
        return Value.toString();
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = Value.toDateTime();
        // A date and time at exactly midnight is written as the date alone.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::QTime:
        return Value.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        break;
    }
    if (Value.canConvert<QString>())
        return Value.toString();
    return Default;
}

int VarAsInt(const QVariant& Value, int Default)
{
    if (!Value.isValid() || Value.isNull())
        return Default;
    switch (Value.typeId()) {
    case QMetaType::QString: {
        const QString s = Value.toString();
        if (s.isEmpty())
            return Default;
        int32_t i = 0;
        // A text is tried as an integer first, then as a number with the decimal separator in
        // force, rounded to the nearest integer. "2,5" gives 2 and "3,5" gives 4 under the default
        // rounding mode.
        if (StrictTextToInt(s, &i))
            return i;
        double d = 0;
        // The bound keeps the rounded value inside int; 2147483647.4 still gives 2147483647.
        if (StrictTextToFloat(s, &d) && std::fabs(d) < 2147483647.5)
            return int(std::nearbyint(d));
        return Default;
    }
    case QMetaType::Bool:
        return Value.toBool() ? -1 : 0;       // a variant's true is -1
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = Value.toDouble();
        if (std::isnan(d) || std::fabs(d) >= 2147483647.5)
            return Default;
        return int(std::nearbyint(d));        // variants round half to even
    }
    default: {
        bool ok = false;
        // Other variant types are read as 64-bit integers and must fit int, or the result is
        // Default.
        const qlonglong v = Value.toLongLong(&ok);
        if (!ok || v < INT_MIN || v > INT_MAX)
            return Default;
        return int(v);
    }
    }
}

void LocaliseDecimalSeparator(QString& S)
{
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    // Every "." or "," becomes the separator in force; thousands marks are not told apart, so
    // "1.234,5" under "," becomes "1,234,5". A separator in force that is neither character leaves
    // S unchanged.
    if (dec == QLatin1Char(','))
        S.replace(QLatin1Char('.'), QLatin1Char(','));
    else if (dec == QLatin1Char('.'))
        S.replace(QLatin1Char(','), QLatin1Char('.'));
}

// --- Number formatting -----------------------------------------------------

namespace {

// A value as decimal digits: value = 0.digits x 10^exponent. The digits are
// first taken to 18 significant places (as the number formatter does), then
// rounded half away from zero to at most `precision` significant digits and
// to at most `decimals` places after the point. No trailing zeros; no digits
// means zero.
struct Decimal {
    // Negative zero and values that round to zero keep negative false, so formatting never shows
    // "-0".
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double v, int precision, int decimals)
{
    Decimal d;
    if (v == 0 || !std::isfinite(v))
        return d;
    d.negative = v < 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    *res.ptr = '\0';
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 17);
    // The exponent is raised by one to change d.ddd × 10^e into 0.dddd × 10^(e+1).
    int exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    // Summed in long long, so a large `decimals` such as INT_MAX / 4 cannot overflow.
    const long long keepLong = std::min<long long>(precision, (long long)exponent + decimals);
    if (keepLong < 0)
        return Decimal();
    const int keep = int(keepLong);
    if (keep < int(digits.size())) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            int k = keep - 1;
            while (k >= 0 && digits[size_t(k)] == '9') {
                digits[size_t(k)] = '0';
                --k;
            }
            if (k < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[size_t(k)];
            }
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return Decimal();
    d.digits = digits;
    d.exponent = exponent;
    return d;
}

QString specialText(double v)
{
    // Spelled the way ParseFloat reads "NAN" back.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Integer and fraction part of a decimal with `places` places after the point.
void fixedParts(const Decimal& d, int places, QString* intPart, QString* fracPart)
{
    QString ip;
    // The integer part is the first `exponent` digits, padded with zeros. Digits "12" with
    // exponent 4 give "1200"; an exponent of 0 or less gives "0".
    if (d.exponent <= 0 || d.digits.empty()) {
        ip = QStringLiteral("0");
    } else {
        for (int k = 0; k < d.exponent; ++k)
            ip += QLatin1Char(k < int(d.digits.size()) ? d.digits[size_t(k)] : '0');
    }
    QString fp;
    // Fraction digits start at index `exponent`. A negative index is a leading zero: digits "5"
    // with exponent -1 and 3 places give "050", so 0.05 is written 0.050.
    for (int k = 0; k < places; ++k) {
        const int idx = d.exponent + k;
        fp += QLatin1Char(idx >= 0 && idx < int(d.digits.size()) ? d.digits[size_t(idx)] : '0');
    }
    *intPart = ip;
    *fracPart = fp;
}

QString groupThousands(const QString& intPart, QChar sep)
{
    QString out;
    const qsizetype n = intPart.size();
    for (qsizetype k = 0; k < n; ++k) {
        // A separator goes before each digit with a multiple of three digits left after it:
        // "1234567" gives "1.234.567".
        if (k > 0 && (n - k) % 3 == 0)
            out += sep;
        out += intPart.at(k);
    }
    return out;
}

// Digits of the exponent form: "d.dddE-x" (no "+" and no leading zeros).
QString exponentForm(const Decimal& d, QChar dec)
{
    QString s;
    if (d.negative)
        s += QLatin1Char('-');
    // Needs at least one digit. Callers reach it only with a nonzero value.
    s += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1) {
        s += dec;
        s += QString::fromLatin1(d.digits.data() + 1, qsizetype(d.digits.size() - 1));
    }
    s += QLatin1Char('E');
    // One less than the stored exponent, for the d.ddd form; QString::number writes a negative
    // exponent with "-" and a positive one with no sign. Digits "15" with exponent 21 and "," give
    // "1,5E20".
    s += QString::number(d.exponent - 1);
    return s;
}

// Fixed form with `places` places, optional thousands separator.
QString fixedText(double v, int precision, int places, QChar dec, QChar thousands, bool grouped)
{
    if (!std::isfinite(v))
        return specialText(v);
    const Decimal d = toDecimal(v, precision, places);
    // More integer digits than the precision cannot be written in fixed form; 1e20 at precision 18
    // has exponent 21. The value is rounded again without the places limit, so only the precision
    // cuts its digits.
    if (d.exponent > precision) {
        // Beyond the digits the format can hold: the exponent form.
        return exponentForm(toDecimal(v, precision, INT_MAX / 4), dec);
    }
    QString ip, fp;
    fixedParts(d, places, &ip, &fp);
    QString s;
    if (d.negative)
        s += QLatin1Char('-');
    s += grouped ? groupThousands(ip, thousands) : ip;
    if (places > 0) {
        s += dec;
        s += fp;
    }
    return s;
}

} // namespace

QString FormatNumberText(double value, int decimals)
{
    const NumberFormat& f = CurrentNumberFormat();
    // Precision 18 with thousands grouping, and negative decimals count as 0. With "," and "." in
    // force, 1234567.891 with 2 decimals gives "1.234.567,89".
    return fixedText(value, 18, std::max(decimals, 0), f.DecimalSeparator, f.ThousandSeparator, true);
}

QString FormatIntText(int64_t value)
{
    // The magnitude is taken as -(value+1)+1 in unsigned arithmetic, so INT64_MIN has no signed
    // overflow.
    QString digits = QString::number(value < 0 ? -(value + 1) + uint64_t(1) : uint64_t(value));
    QString s = groupThousands(digits, CurrentNumberFormat().ThousandSeparator);
    return value < 0 ? QLatin1Char('-') + s : s;
}

QString FormatMoneyText(double value)
{
    const NumberFormat& f = CurrentNumberFormat();
    if (!std::isfinite(value))
        return specialText(value);
    // The number is laid out from the digits of its magnitude; the sign comes only from the layout
    // below. A value that rounds to zero uses the positive layout.
    const int places = std::max(f.CurrencyDecimals, 0);
    const Decimal d = toDecimal(value, 18, places);
    QString ip, fp;
    fixedParts(d, places, &ip, &fp);
    QString n = groupThousands(ip, f.ThousandSeparator);
    if (places > 0)
        n += f.DecimalSeparator + fp;
    const QString& c = f.CurrencyString;
    if (!d.negative) {
        // Positive layouts: 0 is symbol then number, 1 is number then symbol, 2 and 3 add a blank,
        // and any other code behaves as 3. With 2 places, "," for decimals, "." for thousands and
        // "€", 1234.5 in layout 3 gives "1.234,50 €".
        switch (f.CurrencyFormat) {
        case 0: return c + n;
        case 1: return n + c;
        case 2: return c + QLatin1Char(' ') + n;
        default: return n + QLatin1Char(' ') + c;
        }
    }
    const QString sp = QStringLiteral(" ");
    // Negative layouts by NegCurrFormat. Code 8 and unknown codes fall to the last form, so
    // -1234.5 gives "-1.234,50 €".
    switch (f.NegCurrFormat) {
    case 0: return QLatin1Char('(') + c + n + QLatin1Char(')');
    case 1: return QLatin1Char('-') + c + n;
    case 2: return c + QLatin1Char('-') + n;
    case 3: return c + n + QLatin1Char('-');
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + n + c;
    case 6: return n + QLatin1Char('-') + c;
    case 7: return n + c + QLatin1Char('-');
    case 9: return QLatin1Char('-') + c + sp + n;
    case 10: return n + sp + c + QLatin1Char('-');
    case 11: return c + sp + n + QLatin1Char('-');
    case 12: return c + sp + QLatin1Char('-') + n;
    case 13: return n + QLatin1Char('-') + sp + c;
    case 14: return QLatin1Char('(') + c + sp + n + QLatin1Char(')');
    case 15: return QLatin1Char('(') + n + sp + c + QLatin1Char(')');
    default: return QLatin1Char('-') + n + sp + c;
    }
}

QString FormatNumber(double Value, int Decimals, bool BlankZero, const QString& UnitText)
{
    // The check is exact: any value other than zero is written, however small.
    if (Value == 0 && BlankZero)
        return QString();
    QString s;
    if (Decimals >= 0) {
        s = FormatNumberText(Value, Decimals);
    } else {
        // A negative Decimals writes at most -Decimals places, then drops trailing zeros and a
        // bare separator: 2.50 with -2 gives "2,5" and 3.0 gives "3".
        s = FormatNumberText(Value, -Decimals);
        if (std::isfinite(Value)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(CurrentNumberFormat().DecimalSeparator))
                s.chop(1);
        }
    }
    if (!UnitText.isEmpty())
        s += QLatin1Char(' ') + UnitText;
    return s;
}

QString FormatMm(double Value, bool KeepZero)
{
    if (Value == 0 && !KeepZero)
        return QString();
    // Always one decimal place, grouped, followed by " mm"; zero is empty unless KeepZero.
    return FormatNumberText(Value, 1) + QStringLiteral(" mm");
}

QString FloatToStrGeneral(double Value)
{
    if (!std::isfinite(Value))
        return specialText(Value);
    // Rounded to 15 significant digits with no limit on places.
    const Decimal d = toDecimal(Value, 15, INT_MAX / 4);
    if (d.digits.empty())
        return QStringLiteral("0");
    const QChar dec = CurrentNumberFormat().DecimalSeparator;
    // The exponent form is used for values of 1e15 and more or below 1e-4. 0.0001 has exponent -3
    // and stays "0.0001", while 0.00001 gives "1E-5".
    if (d.exponent > 15 || d.exponent < -3)
        return exponentForm(d, dec);
    QString ip, fp;
    // Exactly as many places as significant digits after the point: 1.25 has digits "125" and
    // exponent 1, so 2 places. There is no thousands grouping.
    const int places = std::max(0, int(d.digits.size()) - d.exponent);
    fixedParts(d, places, &ip, &fp);
    QString s;
    if (d.negative)
        s += QLatin1Char('-');
    s += ip;
    if (places > 0)
        s += dec + fp;
    return s;
}

QString FloatToStrFixed(double Value, int Decimals, QChar DecimalChar)
{
    // A blank DecimalChar asks for the separator in force.
    const QChar dec = DecimalChar == QLatin1Char(' ') ? CurrentNumberFormat().DecimalSeparator : DecimalChar;
    QString s = fixedText(Value, 15, std::abs(Decimals), dec, QChar(), false);
    // A negative Decimals trims trailing zeros as FormatNumber does, but not in the exponent form.
    if (Decimals < 0 && std::isfinite(Value) && s.contains(dec) && !s.contains(QLatin1Char('E'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(dec))
            s.chop(1);
    }
    return s;
}

QString FloatToFixedText(double Value, int Width, int Decimals)
{
    const int places = std::max(Decimals, 0);
    // Width counts the integer part and sign only; the places and the mark are added to it.
    // 3.14159 with Width 4 and Decimals 2 is padded to 7 characters, "   3.14", with the separator
    // in force.
    if (Decimals > 0)
        Width += Decimals + 1;
    QString s = fixedText(Value, 18, places, QLatin1Char('.'), QChar(), false);
    if (s.size() < Width)
        s = QString(Width - s.size(), QLatin1Char(' ')) + s;
    s.replace(QLatin1Char('.'), CurrentNumberFormat().DecimalSeparator);
    return s;
}

QString FloatToText(double Value, int Width, int Decimals)
{
    return FloatToFixedText(Value, Width, Decimals);
}

QString FormatCurrencyText(double Value, bool KeepZero)
{
    if (Value == 0 && !KeepZero)
        return QString();
    // Amounts above 1e13 are shown as dashes in the money layout, built from the text for 1: each
    // "1" becomes "---" and each "0" becomes "-". For example "1,00 €" gives "---,-- €".
    if (Value > 1e13) {
        QString s = FormatMoneyText(1);
        s.replace(QLatin1Char('1'), QStringLiteral("---"));
        s.replace(QLatin1Char('0'), QLatin1Char('-'));
        return s;
    }
    return FormatMoneyText(Value);
}

QString MoneyText(double Value, bool Force)
{
    if (Value == 0 && !Force)
        return QString();
    return FormatMoneyText(Value);
}

QString HexText(int Digits, int64_t Value)
{
    // A negative value is written as its 64-bit two's complement, so -1 gives sixteen "F"s. Zeros
    // are padded up to Digits, and a longer result is never cut.
    QString s = QString::number(quint64(Value), 16).toUpper();
    if (s.size() < Digits)
        s = QString(Digits - s.size(), QLatin1Char('0')) + s;
    return s;
}

QString BoolToJN(bool Value)
{
    return Value ? QStringLiteral("J") : QStringLiteral("N");
}

// --- Rounding, comparison and geometry -------------------------------------

namespace {

int64_t clampToInt64(double t)
{
    if (std::isnan(t))
        return 0;
    // 9223372036854775807.0 is the double 2^63, so everything not representable saturates. NaN
    // gives 0.
    if (t >= 9223372036854775807.0)
        return INT64_MAX;
    if (t <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(t);
}

} // namespace

int64_t RoundHalfAway(double x)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (x > 0)
        return clampToInt64(std::trunc(x + 0.5));
    if (x < 0)
        return clampToInt64(std::trunc(x - 0.5));
    return 0;
}

int64_t TruncInt64(double x)
{
    return clampToInt64(std::trunc(x));
}

double RoundDecimals(double Value, int Decimals, const QString& Mode)
{
    if (std::isnan(Value))
        return 0;
    // A number of 2^52 or more has no fraction left to round; it stays the
    // number it is (1E308 is never cut to the largest whole number of 64 bits).
    if (!std::isfinite(Value) || std::abs(Value) >= 4503599627370496.0)
        return Value;
    // The nudge of 1e-10 away from zero lets a value stored just below a half round as the half it
    // shows. 1.005, stored as 1.00499…, gives 1.01 at 2 decimals.
    const double nudged = Value >= 0 ? Value + 1e-10 : Value - 1e-10;
    double offset = 0;
    // "+" moves the value toward plus infinity by one step: 1.21 at 1 decimal gives 12.1 +
    // 0.4999999, which rounds half away to 13, so 1.3; -1.21 gives -1.2. "-" mirrors this toward
    // minus infinity. Any other Mode rounds half away from zero.
    if (Mode == QLatin1String("+"))
        offset = 0.4999999;
    else if (Mode == QLatin1String("-"))
        offset = -0.4999999;
    // Half away from zero, counted in doubles: a scaled number may pass the whole numbers of 64 bits.
    auto halfAway = [](double x) { return x > 0 ? std::trunc(x + 0.5) : x < 0 ? std::trunc(x - 0.5) : 0.0; };
    if (Decimals >= 1 && Decimals <= 6) {
        const double scale = std::pow(10.0, Decimals);
        return halfAway(offset + nudged * scale) / scale;
    }
    // A Decimals of 0, below 0 or above 6 rounds to a whole number.
    return halfAway(offset + nudged);
}

double RoundTo2(double x)
{
    // Scaled by 100 and rounded half away: 1.234 gives 123.4, then 123, then 1.23.
    return double(RoundHalfAway(x * 100)) / 100;
}

bool SameWithin(double A, double B, double Tolerance)
{
    // The bound is strict: a difference equal to Tolerance is not the same.
    return std::fabs(A - B) < Tolerance;
}

bool CompareByOperator(const QString& Op, double Left, double Right, double Tolerance)
{
    // A difference of exactly Tolerance is neither "=" nor "<>". With Tolerance 0.01, Left 1.005
    // and Right 1.0: "=" and ">=" are true, ">" is false. An unknown operator always gives false.
    if (Op == QLatin1String("="))
        return std::fabs(Left - Right) < Tolerance;
    if (Op == QLatin1String("<>"))
        return std::fabs(Left - Right) > Tolerance;
    if (Op == QLatin1String(">"))
        return Left - Right > Tolerance;
    if (Op == QLatin1String(">="))
        return Left - Right > -Tolerance;
    if (Op == QLatin1String("<"))
        return Right - Left > Tolerance;
    if (Op == QLatin1String("<="))
        return Right - Left > -Tolerance;
    return false;
}

bool RangesOverlap(bool Sort, double A1, double B1, double A2, double B2, double MinOverlap)
{
    // A NaN end turns the second range into the single point A2.
    if (std::isnan(B2))
        B2 = A2;
    if (Sort) {
        if (A1 > B1)
            std::swap(A1, B1);
        if (A2 > B2)
            std::swap(A2, B2);
    }
    // Each range's end must lie at least MinOverlap past the other's start. With 0, touching
    // ranges count: [0,1] and [1,2] give 1 - 1 = 0. Without Sort the ends must already be in
    // order.
    return MinOverlap <= B1 - A2 && MinOverlap <= B2 - A1;
}

bool IsNaNValue(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // A NaN has every exponent bit set and a nonzero mantissa; infinities have a zero mantissa.
    // The test reads the bits and does not depend on how comparisons treat NaN.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

void FitKeepingAspect(int BoxWidth, int BoxHeight, double SourceWidth, double SourceHeight,
                      int& Width, int& Height)
{
    // The height fills the box first; if the width then exceeds the box, the width fills it
    // instead. Box 200×100 with source 400×100 gives ratio 4, width 400 > 200, so 200×50.
    if (SourceWidth != 0 && SourceHeight != 0) {
        const double ratio = SourceWidth / SourceHeight;
        Height = BoxHeight;
        Width = int(RoundHalfAway(BoxHeight * ratio));
        if (Width > BoxWidth) {
            Width = BoxWidth;
            Height = int(RoundHalfAway(BoxWidth / ratio));
        }
        return;
    }
    // With a zero source side, each side with a positive source size takes the box's size and any
    // other side takes 0.
    Width = SourceWidth > 0 ? BoxWidth : 0;
    Height = SourceHeight > 0 ? BoxHeight : 0;
}

// --- Fields of separated records -------------------------------------------

QString FetchFieldStr(QString& S, const QString& Sep)
{
    // The separator is found regardless of case. The field and the separator are removed from S:
    // "a;b;c" gives "a" and leaves "b;c". Without a separator, including an empty Sep, the whole
    // rest is returned and S becomes empty.
    const int pos = FindSubText(Sep, S, true, 1);
    if (pos == 0) {
        QString all = S;
        S.clear();
        return all;
    }
    QString field = S.left(pos - 1);
    S.remove(0, pos - 1 + Sep.size());
    return field;
}

QString FetchField(QString& S, QChar Sep)
{
    return FetchFieldStr(S, QString(Sep));
}

QString FetchLine(QString& S)
{
    // Lines end at LF, and a CR just before it is dropped. A last line without LF is returned
    // whole, with a trailing CR kept.
    const qsizetype lf = S.indexOf(QLatin1Char('\n'));
    if (lf < 0) {
        QString all = S;
        S.clear();
        return all;
    }
    QString line = S.left(lf);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    S.remove(0, lf + 1);
    return line;
}

double FetchFloat(QString& S, QChar Sep, double Default)
{
    // An empty field or one that is no number gives Default.
    return ParseFloat(FetchField(S, Sep), Default);
}

int32_t FetchInt(QString& S, QChar Sep, int32_t Default)
{
    return ParseInt(FetchField(S, Sep), Default);
}

bool FetchBool(QString& S, QChar Sep, bool Default)
{
    const QString f = FetchField(S, Sep);
    if (f.isEmpty())
        return Default;
    // Only exactly "J" is true; "j", "Y" and every other non-empty field are false.
    return f == QLatin1String("J");
}

QChar FetchChar(QString& S, QChar Sep, QChar Default)
{
    const QString f = FetchField(S, Sep);
    return f.isEmpty() ? Default : f.at(0);
}

// --- Characters and texts --------------------------------------------------

QChar CharAt(const QString& S, int Pos)
{
    // Positions are 1-based; any position outside the text gives the null character.
    if (Pos < 1 || Pos > S.size())
        return QChar(0);
    return S.at(Pos - 1);
}

QChar LastChar(const QString& S)
{
    return S.isEmpty() ? QChar(0) : S.back();
}

QString RightChars(const QString& S, int Count)
{
    if (Count <= 0)
        return QString();
    // A Count beyond the text's length gives the whole text.
    return S.right(Count);
}

bool IsDigitOrIn(QChar Ch, const QString& Extra)
{
    // The character is looked up case-insensitively among the digits and Extra, so an Extra of "A"
    // also admits "a".
    return FindSubText(QString(Ch), QStringLiteral("0123456789") + Extra, true, 1) > 0;
}

bool IsAllDigitsOrIn(const QString& S, const QString& Extra)
{
    // An empty text never counts as all digits.
    if (S.isEmpty())
        return false;
    for (QChar c : S)
        if (!IsDigitOrIn(c, Extra))
            return false;
    return true;
}

bool TextEquals(const QString& A, const QString& B)
{
    // Equal in size and equal after UpperChar, so "Maß" equals "MAß" but not "MASS".
    return A.size() == B.size() && UpperText(A) == UpperText(B);
}

bool MatchText(const QString& Sub, const QString& S, int Mode, int Flags)
{
    QString a = Sub;
    QString b = S;
    // Flags bit 1 compares exact case; bit 2 trims both texts first.
    if (Flags & 2) {
        a = TrimText(a);
        b = TrimText(b);
    }
    const bool exact = Flags & 1;
    // Mode 0 compares Sub with the start of S, mode 2 with its end, mode 1 searches anywhere, and
    // any other mode compares the whole texts. An empty Sub matches in modes 0 and 2 but never in
    // mode 1, where FindSubText gives 0 for it.
    switch (Mode) {
    case 0:
        b = b.left(a.size());
        break;
    case 2:
        b = b.right(a.size());
        break;
    case 1:
        if (exact)
            return FindSubText(a, b, false, 1) > 0;
        return FindSubText(UpperText(a), UpperText(b), false, 1) > 0;
    default:
        break;
    }
    return exact ? a == b : TextEquals(a, b);
}

bool StartsWithText(const QString& Prefix, const QString& S, int Flags)
{
    return MatchText(Prefix, S, 0, Flags);
}

bool MatchWildcard(const QString& S, const QString& Mask, bool IgnoreCase)
{
    // "*" stands for any run of characters, including none, and "?" for exactly one. An empty mask
    // matches only an empty text.
    const QString s = IgnoreCase ? UpperText(S) : S;
    const QString m = IgnoreCase ? UpperText(Mask) : Mask;
    qsizetype i = 0;
    qsizetype k = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    while (i < s.size()) {
        if (k < m.size() && m.at(k) == QLatin1Char('*')) {
            star = k++;
            mark = i;
        } else if (k < m.size() && (m.at(k) == QLatin1Char('?') || m.at(k) == s.at(i))) {
            ++i;
            ++k;
        } else if (star >= 0) {
            k = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest, so "abc" matches "abc*".
    while (k < m.size() && m.at(k) == QLatin1Char('*'))
        ++k;
    return k == m.size();
}

QString CleanText(const QString& S, int Flags)
{
    QString s = S;
    // Bit 1 drops leading blanks and bit 2 trailing ones, plain blanks only. Bit 4 removes every
    // character below the blank anywhere, tabs and line breaks included.
    if (Flags & 1) {
        qsizetype b = 0;
        while (b < s.size() && s.at(b) == QLatin1Char(' '))
            ++b;
        s.remove(0, b);
    }
    if (Flags & 2) {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
    }
    if (Flags & 4) {
        QString out;
        out.reserve(s.size());
        for (QChar c : std::as_const(s))
            if (c.unicode() >= ' ')
                out += c;
        s = out;
    }
    return s;
}

QString AsciiFoldUmlauts(const QString& S)
{
    QString out;
    out.reserve(S.size() + 4);
    for (const QChar c : S) {
        switch (c.unicode()) {
        case 0xC4: out += QLatin1Char('A'); break;
        case 0xD6: out += QLatin1Char('O'); break;
        case 0xDC: out += QLatin1Char('U'); break;
        case 0xE4: out += QLatin1Char('a'); break;
        case 0xF6: out += QLatin1Char('o'); break;
        case 0xFC: out += QLatin1Char('u'); break;
        // ß becomes "ss"; the six umlauts lose their dots and keep their case.
        case 0xDF: out += QLatin1String("ss"); break;
        default: out += c;
        }
    }
    return out;
}

QString TransliterateUmlauts(const QString& S)
{
    QString out;
    out.reserve(S.size() + 8);
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        // Neighbours are looked at in the original text.
        const bool capBefore = i > 0 && IsUpperChar(S.at(i - 1));
        const bool capAfter = i + 1 < n && IsUpperChar(S.at(i + 1));
        switch (c.unicode()) {
        case 0xE4: out += QLatin1String("ae"); break;
        case 0xF6: out += QLatin1String("oe"); break;
        case 0xFC: out += QLatin1String("ue"); break;
        // A capital umlaut next to another capital is written all in capitals: "ÄRGER" gives
        // "AERGER", while "Äpfel" gives "Aepfel".
        case 0xC4: out += (capBefore || capAfter) ? QLatin1String("AE") : QLatin1String("Ae"); break;
        case 0xD6: out += (capBefore || capAfter) ? QLatin1String("OE") : QLatin1String("Oe"); break;
        case 0xDC: out += (capBefore || capAfter) ? QLatin1String("UE") : QLatin1String("Ue"); break;
        // ß becomes "SS" only after a capital: "STRAßE" gives "STRASSE".
        case 0xDF: out += capBefore ? QLatin1String("SS") : QLatin1String("ss"); break;
        default: out += c; break;
        }
    }
    return out;
}

// --- Arrays and sorting ----------------------------------------------------

void ClearStringArray(StringArray& Arr)
{
    Arr.clear();
}

int AddToStringArray(StringArray& Arr, const QString& S, bool Unique)
{
    // Unique compares exactly, case included, and returns the index of the first equal entry
    // without adding.
    if (Unique) {
        const qsizetype at = Arr.indexOf(S);
        if (at >= 0)
            return int(at);
    }
    Arr.append(S);
    return int(Arr.size() - 1);
}

int AddToIntArray(IntArray& Arr, int32_t Value, bool Unique)
{
    if (Unique) {
        const qsizetype at = Arr.indexOf(Value);
        if (at >= 0)
            return int(at);
    }
    Arr.append(Value);
    return int(Arr.size() - 1);
}

int IndexInIntArray(const IntArray& Arr, int32_t Value)
{
    return int(Arr.indexOf(Value));
}

void ExchangeInts(int& A, int& B)
{
    std::swap(A, B);
}

void ExchangeDoubles(double& A, double& B)
{
    std::swap(A, B);
}

// Compare(i, j) and Exchange(i, j) work on indices, and Hi is inclusive. Compare returns below 0,
// 0 or above 0. Equal items are swapped as well, so their order is not kept.
void QuickSortRange(const SortCompare& Compare, const SortExchange& Exchange, int Lo, int Hi)
{
    if (Hi <= Lo)
        return;
    int I = Lo;
    do {
        I = Lo;
        int J = Hi;
        // P follows the pivot's index while Exchange moves items, so every comparison is against
        // the same pivot item.
        int P = (Lo + Hi) / 2;
        do {
            while (Compare(I, P) < 0)
                ++I;
            while (Compare(J, P) > 0)
                --J;
            if (I <= J) {
                Exchange(I, J);
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        // The left part is sorted by recursion; the right part by the next turn of the outer loop,
        // which starts again at I.
        if (Lo < J)
            QuickSortRange(Compare, Exchange, Lo, J);
        Lo = I;
    } while (I < Hi);
}

void QuickSortCount(const SortCompare& Compare, const SortExchange& Exchange, int Count)
{
    // A Count of 0 or less sorts nothing.
    if (Count < 1)
        return;
    QuickSortRange(Compare, Exchange, 0, Count - 1);
}

void SortListByNumber(QStringList& List, bool Descending)
{
    auto key = [&List](int i) {
        const QString& line = List.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key is the number before the first "=" of the line, or the whole line. A text that
        // is no number sorts as 0. It is read again for every comparison, under the number format
        // in force.
        return ParseFloat(eq < 0 ? line : line.left(eq), 0);
    };
    QuickSortCount(
        [&](int i, int j) {
            const double a = key(i);
            const double b = key(j);
            const int c = a < b ? -1 : (a > b ? 1 : 0);
            return Descending ? -c : c;
        },
        [&List](int i, int j) { List.swapItemsAt(i, j); },
        int(List.size()));
}
