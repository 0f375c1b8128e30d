#pragma once
// What both workbook readers share about cell formats: whether a number
// format shows a date or a time, and the day a serial number stands for.

#include <QString>
#include <QVariant>

namespace platform::sheetformat {

// What a number format shows: no date, a day alone, a time alone, or both.
enum class DateKind { None, Date, Time, DateTime };

// A serial number of the 1900 date system as a QDate (whole days, and the
// day alone for a format that shows no time, as the spreadsheet program
// shows it), a QDateTime (a day and a time) or a QTime (a time alone, for a
// time format); the number itself when it is no day the calendar holds.
QVariant serialToDate(double serial, DateKind kind);

// Whether a number format code shows a date or a time: its letters outside
// quoted texts, brackets and escaped characters.
DateKind formatCodeKind(const QString& code);

// The same for the built-in formats, which have a number and no code in the file.
DateKind builtinFormatKind(int id);

} // namespace platform::sheetformat
