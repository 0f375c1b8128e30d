#pragma once
// Text and numbers of files other programs wrote: the code page they were
// written in and the decimal point they use.

#include <QByteArray>
#include <QString>
#include <QStringList>

// A number written by another program, in the form of the number format in
// force. A "." groups thousands only where every group after it has exactly
// three digits, the first group does not start with 0 and a decimal comma,
// if any, stands after the last group (1.250, 1.234.567, 1.234,5); any other
// single "." is the decimal point (1234.5, 60.5, 0.500). Texts that are no
// such number come back unchanged.
QString OutsideNumberText(const QString& Text);
// ParseFloat of OutsideNumberText: the number parsing of every reader of
// other programs' files.
double ParseOutsideFloat(const QString& Text, double Default);

namespace codepage {
// Files written by other programs. UTF-8 is recognised by its byte-order
// mark, or by bytes that are valid UTF-8 and hold at least one multi-byte
// sequence; every other text is taken as 1252 (a reader of DOS-era files
// converts such text from 850 itself).
struct OutsideText {
    QString Text;
    bool Utf8 = false;
    // Most of the lines hold control characters: a binary file, no text.
    bool Binary = false;
};
OutsideText fromOutsideBytes(const QByteArray& bytes);
// The lines of such a file; false when it cannot be opened.
bool readOutsideLines(const QString& path, QStringList* lines, OutsideText* info = nullptr);

} // namespace codepage
