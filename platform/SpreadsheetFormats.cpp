/*
 * Turns number-format details into a DateKind and serials into Qt date values: a reader classifies
 * a cell's format by code (formatCodeKind) or built-in id (builtinFormatKind), then passes that
 * kind with the number to serialToDate.
 */
#include "platform/SpreadsheetFormats.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace platform::sheetformat {

QVariant serialToDate(double serial, DateKind kind)
{
    // Non-finite, negative or too-large serials come back unchanged as a double.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return serial;
    const QDate base(1899, 12, 30);
    const double whole = std::floor(serial);
    // Example: 2.5 gives whole 2, day 1900-01-01 and 43200000 ms, so a QDateTime at 12:00.
    const qint64 ms = qint64(std::llround((serial - whole) * 86400000.0));
    if (kind == DateKind::Time && whole == 0)
        return QTime(0, 0).addMSecs(int(ms % 86400000));
    const QDate day = base.addDays(qint64(whole));
    if (ms == 0 || kind == DateKind::Date)
        return day;
    return QDateTime(day, QTime(0, 0)).addMSecs(ms);
}

DateKind formatCodeKind(const QString& code)
{
    bool date = false, time = false;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // A backslash, underscore or asterisk makes the next character literal, so it is
            // skipped.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // An unclosed bracket ends the scan; only elapsed-time brackets such as [h] count, and
            // other brackets are skipped whole.
            const int end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                time = true;
            i = end;
        } else {
            // A bare m sets nothing, so "mm:ss" is a time only through its s.
            const QChar l = c.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('j') || l == QLatin1Char('t'))
                date = true;
            else if (l == QLatin1Char('h') || l == QLatin1Char('s'))
                time = true;
        }
    }
    if (date)
        return time ? DateKind::DateTime : DateKind::Date;
    return time ? DateKind::Time : DateKind::None;
}

DateKind builtinFormatKind(int id)
{
    if (id == 22)
        return DateKind::DateTime;   // "m/d/yy h:mm"
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return DateKind::Time;
    return DateKind::None;
}

} // namespace platform::sheetformat
