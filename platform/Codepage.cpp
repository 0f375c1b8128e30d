/*
 * Converts between Unicode and two single-byte code pages, 1252 and 850, using fixed tables for
 * the bytes 80 and up, and gives close Latin forms or visible codes for characters 1252 lacks.
 * ansiByte and isAnsiChar decide what 1252 holds; closeForm and formChar build replacements for
 * the rest, which ansiForm, charactersWithoutForm and ansiWithCodes use. File and line helpers
 * read bytes as 1252 and split them at any line end. The functions after the namespace work on
 * bytes: they repair UTF-8 that was read as 1252 and convert between the two code pages.
 */
#include "platform/Codepage.h"
#include "platform/OutsideText.h"

#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

namespace codepage {

namespace {

// 1252 bytes 80..9F; the five unused bytes map to the C1 control characters.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 850, bytes 80..FF.
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2,
    0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4,
    0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD,
    0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0,
    0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Reverse lookup of a 128-entry high table: character -> byte, 0 when absent.
char reverseHigh(const char16_t* table, int count, int firstByte, char16_t c)
{
    // A linear search; example: U+2026 is found at index 5 of the 1252 table and gives byte 0x85.
    for (int i = 0; i < count; ++i)
        if (table[i] == c)
            return char(firstByte + i);
    // 0 can mean "absent" because every byte this search returns is at least firstByte (0x80).
    return 0;
}

char ansiByte(char16_t c, bool* ok)
{
    *ok = true;
    // Below 0x80 and from A0 to FF, the 1252 byte equals the character code; only 80..9F go
    // through the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    if (char b = reverseHigh(kAnsiHigh, 32, 0x80, c))
        return b;
    *ok = false;
    // ok is false here, and callers that ignore it get '?' in the byte string.
    return '?';
}

// What a close form may be made of: the letters, digits and blank of ASCII
// and the characters of 1252 beyond ASCII, except the byte A5 ("¥"). The
// other ASCII characters and A5 are what the program's files are built of
// (separators, quotes, marks, line ends, the section line of the order
// file): a character the code page lacks never becomes one of them, so a
// "｜" typed into a cell cannot shift the fields of its line.
bool formChar(QChar d)
{
    const char16_t u = d.unicode();
    if (u < 0x80)
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u' ';
    // Requiring at least A0 keeps out the C1 controls U+0080..U+009F, even though the 1252 table
    // maps five of them to its unused bytes.
    return u >= 0xA0 && u != 0xA5 && isAnsiChar(d);
}

} // namespace

bool isAnsiChar(QChar c)
{
    bool ok = false;
    ansiByte(c.unicode(), &ok);
    return ok;
}

bool ansiHolds(const QString& text)
{
    for (QChar c : text)
        if (!isAnsiChar(c))
            return false;
    return true;
}

namespace {

// The close Latin form of a character 1252 lacks; empty when it has none.
QString closeForm(char32_t c)
{
    // Letters whose Latin form is no decomposition of theirs.
    static const QHash<char32_t, QString> own = {
        {U'ł', QStringLiteral("l")}, {U'Ł', QStringLiteral("L")}, {U'đ', QStringLiteral("d")},
        {U'Đ', QStringLiteral("D")}, {U'ħ', QStringLiteral("h")}, {U'Ħ', QStringLiteral("H")},
        {U'ı', QStringLiteral("i")}, {U'ŧ', QStringLiteral("t")}, {U'Ŧ', QStringLiteral("T")},
        {U'ŀ', QStringLiteral("l")}, {U'Ŀ', QStringLiteral("L")},
    };
    // These letters have no decomposition to a base letter, so the NFKD path below would return
    // them unchanged, and formChar would then reject them.
    if (const auto o = own.constFind(c); o != own.constEnd())
        return *o;
    // The base letters of the compatibility decomposition, without the
    // marks; one that gives a separator ("｜" "|", "；" ";") has none.
    QString latin;
    // Example: 'é' decomposes to 'e' plus a combining acute, and the mark is dropped, giving "e";
    // the ligature U+FB01 gives "fi".
    for (QChar d : QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD)) {
        if (d.isMark())
            continue;
        if (!formChar(d))
            return {};
        latin += d;
    }
    return latin;
}

// Characters above the BMP never fit in one 1252 byte, so they always go through closeForm.
bool heldAsIs(char32_t c) { return c < 0x10000 && isAnsiChar(QChar(char16_t(c))); }

} // namespace

QString ansiForm(const QString& text)
{
    // The fast path returns the text unchanged when every UTF-16 unit is already a 1252 character.
    if (ansiHolds(text))
        return text;
    QString out;
    out.reserve(text.size());
    // toUcs4 joins surrogate pairs, so a character outside the BMP gives one "?" rather than two.
    // Example: "Łódź" becomes "Lódz", because Ł comes from the table, ó is kept, and ź loses its
    // mark.
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        if (heldAsIs(c)) {
            out += QChar(char16_t(c));
            continue;
        }
        const QString latin = closeForm(c);
        out += latin.isEmpty() ? QStringLiteral("?") : latin;
    }
    return out;
}

QStringList charactersWithoutForm(const QString& text)
{
    QStringList lacking;
    if (ansiHolds(text))
        return lacking;
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        if (heldAsIs(c) || !closeForm(c).isEmpty())
            continue;
        // Each lacking character is listed once, in the order it first appears.
        if (const QString one = QString::fromUcs4(&c, 1); !lacking.contains(one))
            lacking << one;
    }
    return lacking;
}

QString ansiWithCodes(const QString& text)
{
    const auto control = [](uint code) {
        // Tab, CR and LF pass through. The other C0 controls, DEL and the C1 range are written as
        // codes, even though 1252 can encode some of them.
        return (code < 0x20 && code != '\t' && code != '\r' && code != '\n') || code == 0x7F ||
               (code >= 0x80 && code < 0xA0);
    };
    if (ansiHolds(text) && std::none_of(text.begin(), text.end(), [&](QChar c) { return control(c.unicode()); }))
        return text;
    QString out;
    for (const uint code : text.toUcs4()) {
        if (code < 0x10000 && !control(code) && isAnsiChar(QChar(char16_t(code))))
            out += QChar(char16_t(code));
        else
            out += QStringLiteral("<U+%1>").arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // One byte gives one character: byte 0x80 gives U+20AC, and bytes from A0 up give the
        // Latin-1 character of the same code.
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kAnsiHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toAnsi(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    bool ok = false;
    // Each UTF-16 unit gives one byte, so the sizes match; units 1252 lacks (and each half of a
    // surrogate pair) become '?'.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = ansiByte(text[i].unicode(), &ok);
    return out;
}

QString fromOem(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Unlike 1252, every high byte of 850 goes through the table, all 128 of them.
        d[i] = b >= 0x80 ? QChar(kOemHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toOem(const QString& text)
{
    // Reverse table built once for the Latin-1 range; the rest is looked up.
    static const std::array<unsigned char, 256> latin = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 128; ++i)
            t[i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 128; ++i)
            if (kOemHigh[i] < 256)
                t[kOemHigh[i]] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 256) {
            // Checking c < 0x80 lets U+0000 map to byte 0 even though its entry is 0.
            if (c < 0x80 || latin[c] != 0)
                b = char(latin[c]);
        } else if (char r = reverseHigh(kOemHigh, 128, 0x80, c)) {
            b = r;
        }
        out[i] = b;
    }
    return out;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines << text.mid(start, i - start);
            // A CR followed by LF is one break. A lone CR or LF is also a break, so "a\r\nb\n"
            // gives ["a","b"] and "a\n\nb" gives ["a","","b"].
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A text ending in a line break gives no empty last line; an empty text gives an empty list.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool readAnsiFile(const QString& path, QString* text, QString* reason)
{
    QByteArray bytes;
    if (const int error = filehandle::readFile(path, bytes); error != 0) {
        // reason is filled only on failure, and only when given.
        if (reason)
            *reason = filehandle::openReason(error, path);
        return false;
    }
    if (text)
        *text = fromAnsi(bytes);
    return true;
}

bool writeAnsiFile(const QString& path, const QString& text)
{
    return atomicfile::writeText(path, text, atomicfile::Encoding::Ansi).ok;
}

bool readAnsiLines(const QString& path, QStringList* lines, QString* reason)
{
    QString text;
    if (!readAnsiFile(path, &text, reason))
        return false;
    if (lines)
        *lines = splitLines(text);
    return true;
}

bool writeAnsiLines(const QString& path, const QStringList& lines, const QString& eol)
{
    QString text;
    qsizetype size = 0;
    // The exact size is computed first so that the text is allocated only once; eol also follows
    // the last line.
    for (const QString& l : lines)
        size += l.size() + eol.size();
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += eol;
    }
    return writeAnsiFile(path, text);
}

} // namespace codepage

QString AnsiToOemText(const QString& s)
{
    // Example: "Ç" becomes 850 byte 0x80, which is read back as the 1252 character U+20AC. The
    // result holds the 1252 characters whose bytes equal the 850 bytes of the input.
    return codepage::fromAnsi(codepage::toOem(s));
}

QString OemToAnsiText(const QString& s)
{
    return codepage::fromOem(codepage::toAnsi(s));
}

namespace {

bool keptAsIs(unsigned char b)
{
    switch (b) {
    // These high bytes are copied as single bytes instead of being read as UTF-8 lead or
    // continuation bytes; for example, C4 would otherwise start a two-byte sequence.
    case 0x80: case 0xB2: case 0xB3: case 0xC4: case 0xD6:
    case 0xDC: case 0xDF: case 0xE4: case 0xF6: case 0xFC:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Utf8ToAnsiText(QByteArray& text)
{
    const qsizetype n = text.size();
    // Longer texts come back unchanged, with false.
    if (n > 1000)
        return false; // too long for the import readers' rule: left as it is
    QByteArray out;
    out.reserve(n);
    bool decoded = false;
    qsizetype i = 0;
    auto byteAt = [&](qsizetype k) -> unsigned { return k < n ? static_cast<unsigned char>(text[k]) : 0u; };
    while (i < n) {
        const unsigned b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 || keptAsIs(static_cast<unsigned char>(b))) {
            out += char(b);
            ++i;
            continue;
        }
        int follow = -1;
        unsigned code = 0;
        // Lead bytes F8..FF match no pattern below and are also copied alone.
        if ((b & 0xC0) == 0x80) {
            follow = -1;              // a stray continuation byte: copied alone
        } else if ((b & 0xE0) == 0xC0) {
            follow = 1; code = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            follow = 2; code = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            follow = 3; code = b & 0x07;
        }
        if (follow < 0) {
            out += char(b);
            ++i;
            continue;
        }
        // The following bytes are not checked; each gives its low six bits, and a position past
        // the end counts as 0. Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        for (int k = 1; k <= follow; ++k)
            code = (code << 6) | (byteAt(i + k) & 0x3F);
        // Code 255 is written as byte 223. Any other code keeps only its low eight bits, so U+20AC
        // (E2 82 AC) gives byte AC.
        out += char(code == 255 ? 223 : (code & 0xFF));
        decoded = true;
        i += 1 + follow;
    }
    text = out;
    // True when at least one multi-byte sequence was decoded, even if the text ends up the same
    // length.
    return decoded;
}

bool Utf8ToAnsiText(QString& text)
{
    // Characters 1252 lacks become '?' before decoding, and the text is replaced only when
    // something was decoded.
    QByteArray bytes = codepage::toAnsi(text);
    const bool decoded = Utf8ToAnsiText(bytes);
    if (decoded)
        text = codepage::fromAnsi(bytes);
    return decoded;
}

void UmlautsToUtf8(QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (char ch : std::as_const(text)) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case 0xC4: case 0xD6: case 0xDC: case 0xE4: case 0xF6: case 0xFC: case 0xDF:
            out += char(0xC3);
            // Example: byte C4 becomes the two bytes C3 84; other bytes are copied unchanged.
            out += char(b - 0x40);
            break;
        default:
            out += ch;
        }
    }
    text = out;
}

int DecodeUtf8InPlace(QByteArray& text)
{
    // Invalid UTF-8 decodes to U+FFFD, which toAnsi then writes as '?'.
    const QString wide = QString::fromUtf8(text);
    text = codepage::toAnsi(wide);
    return int(text.size());
}

int DecodeUtf8Buffer(char* buffer)
{
    if (!buffer)
        return 0;
    QByteArray text(buffer);
    const qsizetype before = text.size();
    const int count = DecodeUtf8InPlace(text);
    // The buffer is written only when the length changed. The new text is never longer than the
    // old one, so the copy and its terminator fit within the old string.
    if (text.size() != before) {
        // UTF-8 decoding never makes a text longer than its bytes.
        memcpy(buffer, text.constData(), size_t(text.size()));
        buffer[text.size()] = '\0';
    }
    return count;
}

int EncodeUtf8InPlace(QByteArray& text)
{
    // The returned byte count can exceed the input, since each byte from 80 up takes two or three
    // UTF-8 bytes.
    text = codepage::fromAnsi(text).toUtf8();
    return int(text.size());
}
