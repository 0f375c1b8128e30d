#pragma once
// Single-byte code pages of the program's files.
//
// Every text file the program reads or writes is Windows-1252 ("ANSI"); files
// for DOS-era machine programs use code page 850 ("OEM"). Both tables are our
// own, so nothing depends on ICU or on the process locale. Inside the program
// text is QString; a QString "in OEM" (see AnsiToOemText) holds characters
// whose 1252 bytes are the OEM bytes, exactly as the text would be seen when
// the OEM file is read as 1252.
//
// Bytes 81, 8D, 8F, 90 and 9D have no character in 1252; they map to the
// control characters U+0081 ... U+009D and back, so every byte survives a round
// trip. Characters that 1252 (or 850) cannot hold are written as "?".

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace codepage {

// Windows-1252.
QString fromAnsi(const QByteArray& bytes);
QByteArray toAnsi(const QString& text);
// True when the character has a byte in 1252.
bool isAnsiChar(QChar c);
// The text in characters 1252 holds: a character it lacks becomes its close
// Latin form where it has one ("ą" a, "ł" l, "Č" C, "ő" o, "ﬁ" fi), and "?"
// where it has none (a whole character, also one of two UTF-16 units). A
// close form is made of letters, digits and blanks and of what 1252 holds
// beyond ASCII, never of ASCII punctuation, a control character or "¥", of
// which files are built: "｜" "；" "＂" "￥" become "?", not "|" ";" '"' "¥".
// Each character is converted on its own, so a text converted in pieces
// gives what it gives whole.
QString ansiForm(const QString& text);
// The characters of the text that ansiForm writes as "?" (those 1252 lacks
// and that have no close form), each once, in the order they first appear;
// empty when ansiForm keeps every character or a form of it.
QStringList charactersWithoutForm(const QString& text);
// True when every character of the text has a byte in 1252.
bool ansiHolds(const QString& text);
// The text for a 1252 file that names what it could not hold (a log): a
// character 1252 lacks is written as its code, "D<U+0105>b", and so is a
// control character other than a tab or a line break ("<U+0000>"), which a
// reader of the file would not see or would take for the file's own.
QString ansiWithCodes(const QString& text);

// Code page 850 (the "OEM" code page).
QString fromOem(const QByteArray& bytes);
QByteArray toOem(const QString& text);

// Splits text at CR LF, LF or a lone CR. A line break at the very end does
// not start another line; an empty text has no lines.
QStringList splitLines(const QString& text);

// Whole files in 1252. Reading fails (false) when the file cannot be opened
// (it is opened by filehandle::openToRead: a link another user planted at
// the name is not read through) or read, with the reason in German in
// `reason`; writing replaces the file only once it was written completely
// (see platform/AtomicFile.h) and fails otherwise, keeping the old file.
bool readAnsiFile(const QString& path, QString* text, QString* reason = nullptr);
bool writeAnsiFile(const QString& path, const QString& text);
// Lines of a 1252 file (see splitLines); written lines end with `eol`,
// the last one too.
bool readAnsiLines(const QString& path, QStringList* lines, QString* reason = nullptr);
bool writeAnsiLines(const QString& path, const QStringList& lines,
                    const QString& eol = QStringLiteral("\r\n"));

} // namespace codepage

// Text between the ANSI (1252) and the OEM (850) code page, of any length.
QString AnsiToOemText(const QString& s);
QString OemToAnsiText(const QString& s);

// UTF-8 conversions on raw bytes.
//
// Utf8ToAnsiText converts a text of at most 1000 bytes in place by the byte
// rules of the import readers: bytes below 80 hex are copied; the bytes 80,
// B2, B3, C4, D6, DC, DF, E4, F6 and FC are kept as they are (an already
// single-byte German text stays intact); any other byte starts a sequence
// (10xxxxxx: copied alone; 110xxxxx, 1110xxxx, 11110xxx: one, two or three
// following bytes, not checked, missing ones count as 0); code point 255
// becomes 223, every other code point is written as its low eight bits (so
// the euro sign E2 82 AC becomes AC). Lead bytes F8 to FF are copied.
// Returns true when at least one multi-byte sequence was decoded; a longer
// text stays unchanged and gives false (noting it is left to the caller).
bool Utf8ToAnsiText(QByteArray& text);
// The same on a text whose characters stand for 1252 bytes (as read from a
// 1252 file that in truth holds UTF-8).
bool Utf8ToAnsiText(QString& text);
// Replaces the single-byte Ä Ö Ü ä ö ü ß by their two-byte UTF-8 forms;
// every other byte stays.
void UmlautsToUtf8(QByteArray& text);
// UTF-8 bytes to 1252 bytes through full decoding; returns the character count.
int DecodeUtf8InPlace(QByteArray& text);
// DecodeUtf8InPlace on a zero-terminated buffer; the result is written back
// (zero-terminated) only when its length changed. The result is never longer
// than the input, so it always fits.
int DecodeUtf8Buffer(char* buffer);
// 1252 bytes to UTF-8; returns the byte count.
int EncodeUtf8InPlace(QByteArray& text);
