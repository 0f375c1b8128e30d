/*
 * Evaluates formula text to a QVariant value, or to a message when it fails, with a
 * recursive-descent parser over five precedence levels. EvaluateExpression cuts off a "//" comment
 * and runs one Parser over the rest. Parser::run calls level1, which descends through level2 to
 * level5 and then primary. Each operand begins in level5 by stepping past the character under the
 * cursor, so an operator or opening parenthesis is consumed by whoever reads the next operand.
 * Values are sorted into kinds by kindOf, and integer arithmetic stays integer until it overflows.
 * Thrown ComputeFailure messages and parse stops both end up in the message that run returns, and
 * names the parser does not know go to the caller's callback.
 */
#include "foundation/Evaluator.h"

#include "platform/Clock.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

// ---------------------------------------------------------------------------
// Clock and DEBUG output

QDateTime now()
{
    // Every date and time builtin (DATUM, UHRZEIT, JETZT and JETZT(format)) reads the clock
    // through this one function.
    return wallclock::Now();
}

// The DEBUG sink lives in a function-local static, empty until SetEvaluatorDebugOutput sets it.
// While it is empty, DEBUG falls back to platform::showMessage.
std::function<void(const QString&)>& debugOutput()
{
    static std::function<void(const QString&)> f;
    return f;
}

// ---------------------------------------------------------------------------
// Values

// A failure while computing; its message follows "Fehler: ".
struct ComputeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parser::run catches only this exception type and prefixes its text with "Fehler: ". Any other
// exception leaves EvaluateExpression uncaught.
[[noreturn]] void fail(const QString& message)
{
    throw ComputeFailure(message.toStdString());
}

// Shared message for domain failures: a power with no real value, an integer out of qint64 range,
// ARCSIN or ARCCOS outside -1..1, and the root of a negative number.
const char* const kInvalidOperation = "Ungültige Gleitkommaoperation";

// The coarse kinds that every operator and function dispatches on.
enum class Kind { Empty, Int, Double, Bool, Text, DateTime };

// Invalid and null variants are Empty, and all integer and character meta types are Int. Every
// type not listed, QString included, falls to Text.
Kind kindOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Kind::Empty;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Double;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return Kind::DateTime;
    default:
        return Kind::Text;
    }
}

// Date-times count as days since 30 December 1899 with the time as fraction.
const QDate kDayZero(1899, 12, 30);

// The day count comes from kDayZero and the time of day becomes a fraction of 86400000 ms. For
// example, noon on the day after day zero gives 1 + 0.5 = 1.5. Before day zero the fraction is
// subtracted, so 06:00 on the day before gives -1 - 0.25 = -1.25.
double dateTimeSerial(const QDateTime& dt)
{
    double days = double(kDayZero.daysTo(dt.date()));
    double fraction = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

// A plain QDate becomes midnight of that day, so it has a serial with no fraction.
QDateTime toDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QString conversionMessage(const QString& text)
{
    return QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text);
}

// A text as a number under the program's number format; false when it is none.
bool textToDouble(const QString& text, double& out)
{
    return StrictTextToFloat(text, &out);
}

// A value as a double; false when a text is no number. True counts as -1 (all
// bits set), as the variants of the stored formulas have always counted it.
bool tryDouble(const QVariant& v, double& out)
{
    // Every kind except Text always converts. An empty value counts as 0 and a date-time counts as
    // its serial.
    switch (kindOf(v)) {
    case Kind::Empty: out = 0; return true;
    case Kind::Int: out = double(v.toLongLong()); return true;
    case Kind::Double: out = v.toDouble(); return true;
    case Kind::Bool: out = v.toBool() ? -1.0 : 0.0; return true;
    case Kind::DateTime: out = dateTimeSerial(toDateTime(v)); return true;
    case Kind::Text: return textToDouble(v.toString(), out);
    }
    return false;
}

// Used wherever a number is required. A text that is no number aborts the whole evaluation with
// the text quoted in the message.
double toDouble(const QVariant& v)
{
    double d = 0;
    if (!tryDouble(v, d))
        fail(conversionMessage(v.toString()));
    return d;
}

qint64 toInteger(const QVariant& v)
{
    switch (kindOf(v)) {
    case Kind::Int: return v.toLongLong();
    case Kind::Bool: return v.toBool() ? -1 : 0;
    case Kind::Empty: return 0;
    default: break;
    }
    double d = toDouble(v);
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        fail(kInvalidOperation);
    return RoundHalfAway(d);
}

// Only genuine integer variants count. Number literals are always doubles, so integer results come
// from the callback or from integer-producing builtins.
bool isIntegral(const QVariant& v) { return kindOf(v) == Kind::Int; }

// The plain text form without rounding, as the routine library writes variants.
QString plainText(const QVariant& v) { return VarToTextDef(v, QString()); }

// Scales by 100000, rounds to a whole number and scales back, leaving five decimals. For example,
// 0.30000000000000004 scales to about 30000.000000000004, RoundHalfAway gives 30000, and the
// result is 0.3. Values too large to scale, and non-finite values, are returned unchanged so that
// RoundHalfAway always receives an in-range value.
double roundTo5(double d)
{
    double scaled = d * 100000.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
        return d;
    return double(RoundHalfAway(scaled)) / 100000.0;
}

// Only doubles are rounded to five decimals before conversion. This is the text used when "&"
// joins operands, when "+" falls back to joining, and by ExpressionValueText.
QString valueText(const QVariant& v)
{
    if (kindOf(v) == Kind::Double)
        return FloatToStrGeneral(roundTo5(v.toDouble()));
    return plainText(v);
}

QVariant fromDouble(double d) { return QVariant(d); }

// Integer arithmetic stays integer unless it overflows.
QVariant addValues(const QVariant& a, const QVariant& b)
{
    // Two integers add exactly. On overflow, for example 9223372036854775807 + 1, the sum is
    // computed in double instead of wrapping.
    if (isIntegral(a) && isIntegral(b)) {
        qint64 r;
        if (!__builtin_add_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return fromDouble(toDouble(a) + toDouble(b));
}

QVariant subtractValues(const QVariant& a, const QVariant& b)
{
    // Same overflow rule as addValues: exact integer difference, or a double once qint64 would
    // wrap.
    if (isIntegral(a) && isIntegral(b)) {
        qint64 r;
        if (!__builtin_sub_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return fromDouble(toDouble(a) - toDouble(b));
}

QVariant multiplyValues(const QVariant& a, const QVariant& b)
{
    // Same overflow rule as addValues, so SQR and "*" of two integers stay integers while the
    // product fits.
    if (isIntegral(a) && isIntegral(b)) {
        qint64 r;
        if (!__builtin_mul_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return fromDouble(toDouble(a) * toDouble(b));
}

// The sum of SUMME: two texts are joined, anything else is added as numbers.
QVariant variantSum(const QVariant& a, const QVariant& b)
{
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Text && kb == Kind::Text)
        return QVariant(a.toString() + b.toString());
    if (ka == Kind::Empty)
        return b;
    if (kb == Kind::Empty)
        return a;
    return addValues(a, b);
}

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Orders two values: numbers by value, texts by their characters (case
// matters); a text against a number by value when the text reads as a number,
// else by text.
int compareValues(const QVariant& a, const QVariant& b)
{
    // The order of the checks matters. Two texts, then two empties, then any text, then two
    // integers, and finally everything else as doubles. For example, "10" against 9 reads the text
    // as 10 and gives 1, while "abc" against 9 compares the texts "abc" and "9".
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Text && kb == Kind::Text)
        return sign(QString::compare(a.toString(), b.toString(), Qt::CaseSensitive));
    if (ka == Kind::Empty && kb == Kind::Empty)
        return 0;
    if (ka == Kind::Text || kb == Kind::Text) {
        double x = 0, y = 0;
        if (tryDouble(a, x) && tryDouble(b, y))
            return sign(x - y);
        // Reached when at least one side is a text that does not read as a number. The other side
        // is compared through its plain text form.
        return sign(QString::compare(plainText(a), plainText(b), Qt::CaseSensitive));
    }
    if (ka == Kind::Int && kb == Kind::Int) {
        qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    double x = toDouble(a), y = toDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Exponents 0 to 3 are multiplied out, so they work for any base; 0^0 gives 1 and (-8)^3 gives
// -512. Positive bases use exp(e*log b). A negative or zero base with a whole exponent goes to
// std::pow, so (-2)^4 gives 16. A zero base fails for a negative exponent and gives 0 for a
// positive fraction. A negative base with a fractional exponent fails.
double power(double b, double e)
{
    if (e == 0) return 1;
    if (e == 1) return b;
    if (e == 2) return b * b;
    if (e == 3) return b * b * b;
    if (b > 0)
        return std::exp(e * std::log(b));
    // The logarithm has no value here; whole exponents still have a power.
    if (e == std::trunc(e)) {
        if (b == 0 && e < 0)
            fail(kInvalidOperation);
        return std::pow(b, e);
    }
    if (b == 0 && e > 0)
        return 0;
    fail(kInvalidOperation);
}

// ---------------------------------------------------------------------------
// Date-time formats of JETZT(format): d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm, a/p,
// c, "/" date separator, ":" time separator, quoted text.

const char* const kShortDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
// The day tables start with Monday because QDate::dayOfWeek runs from 1 for Monday to 7; they are
// indexed with that value minus one. The month tables are indexed with month minus one.
const char* const kLongDays[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kLongMonths[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                   "August", "September", "Oktober", "November", "Dezember"};

// rightJustified only pads and never truncates, so a value wider than the width is kept whole.
QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// Walks the format from left to right. An ASCII letter is taken as a whole run of the same letter,
// case-insensitively, and its length picks the form. If "am/pm" or "a/p" appears anywhere, hours
// are shown on a 12-hour clock. For example, at 14:05 the format "h:mm am/pm" gives "2", ":", "05"
// as minutes (because "mm" follows an hour), " ", and "pm", so "2:05 pm".
QString formatDateTime(const QString& format, const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool afterHour = false;
    bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                      || format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    int i = 0;
    const int n = format.size();
    auto run = [&](QChar c) {
        int j = i;
        while (j < n && format[j].toLower() == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        QChar c = format[i];
        QChar lc = c.toLower();
        // A quoted section ends only at the same quote character that opened it. An unterminated
        // quote copies the rest of the format literally.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = format.indexOf(c, i + 1);
            if (j < 0) j = n;
            out += format.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        // Non-letters and non-ASCII letters are taken one character at a time, so each separator
        // is handled on its own.
        int len = (lc.isLetter() && lc.unicode() < 128) ? run(lc) : 1;
        switch (lc.toLatin1()) {
        case 'y':
            // One or two "y" give the year modulo 100 padded to two digits. Three or more give
            // four digits.
            out += len <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            break;
        case 'm':
            // An "m" run counts as minutes only right after an hour and only when it is one or two
            // long. "hmmm" still gives the short month name.
            if (afterHour && len <= 2) {
                out += len == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            } else if (len == 1) {
                out += QString::number(d.month());
            } else if (len == 2) {
                out += pad(d.month(), 2);
            } else if (len == 3) {
                out += QString::fromUtf8(kShortMonths[d.month() - 1]);
            } else {
                out += QString::fromUtf8(kLongMonths[d.month() - 1]);
            }
            break;
        case 'd':
            // One or two "d" give the day number, three or four the short or long weekday. Five
            // give the date as dd.MM.yyyy, and six or more give the day, the long month name and
            // the year.
            if (len == 1) out += QString::number(d.day());
            else if (len == 2) out += pad(d.day(), 2);
            else if (len == 3) out += QString::fromUtf8(kShortDays[d.dayOfWeek() - 1]);
            else if (len == 4) out += QString::fromUtf8(kLongDays[d.dayOfWeek() - 1]);
            else if (len == 5) out += d.toString(QStringLiteral("dd.MM.yyyy"));
            else out += QString::number(d.day()) + QStringLiteral(". ") + QString::fromUtf8(kLongMonths[d.month() - 1])
                        + QLatin1Char(' ') + QString::number(d.year());
            break;
        case 'h': {
            int h = t.hour();
            if (twelveHour) {
                h %= 12;
                if (h == 0) h = 12;
            }
            // The hour is padded to two digits for any run longer than one.
            out += len == 1 ? QString::number(h) : pad(h, 2);
            break;
        }
        case 'n':
            out += len == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            break;
        case 's':
            out += len == 1 ? QString::number(t.second()) : pad(t.second(), 2);
            break;
        case 'z':
            // One or two "z" give the milliseconds unpadded. Three or more pad them to three
            // digits.
            out += len < 3 ? QString::number(t.msec()) : pad(t.msec(), 3);
            break;
        case 'c':
            out += dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            break;
        case '/':
            out += QLatin1Char('.');
            break;
        case ':':
            out += QLatin1Char(':');
            break;
        default:
            // Letters with no meaning here are copied as their whole run, so "xx" stays "xx".
            out += format.mid(i, len);
            break;
        }
        // Only an hour sets the flag, and any other letter, "m" included, clears it. Non-letters
        // leave it as it was, so in "h:mm" or "h mm" the "m" run still reads as minutes.
        if (lc == QLatin1Char('h'))
            afterHour = true;
        else if (lc.isLetter() && lc != QLatin1Char('m'))
            afterHour = false;
        else if (lc == QLatin1Char('m'))
            afterHour = false;
        i += len;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parser

bool isNameStart(QChar c)
{
    ushort u = c.unicode();
    // ASCII letters and underscore, plus seven further code points listed by value.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == 0xC4 || u == 0xD6 || u == 0xDC
           || u == 0xDF || u == 0xE4 || u == 0xF6 || u == 0xFC;
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Blanks and points count as name characters, so a name can contain them; trailing blanks are
// trimmed in name().
bool isNameChar(QChar c) { return isNameStart(c) || isDigit(c) || c == QLatin1Char('.') || c == QLatin1Char(' '); }

// One Parser evaluates one formula text once. The cursor, the message and the flags are never
// reset.
class Parser {
public:
    // The callback is held by reference, so it must outlive the parser. EvaluateExpression keeps
    // the parser inside its own call.
    Parser(const QString& text, const EvaluatorCallback& callback) : s_(text), n_(int(text.size())), cb_(callback) {}

    // A number was divided by 0 on the way.
    bool dividedByZero() const { return dividedByZero_; }

    // Starts at cur_ = -1, so the first advance in level5 lands on character 0.
    bool run(QVariant& result)
    {
        QVariant value;
        try {
            value = level1();
        } catch (const ComputeFailure& e) {
            // A ComputeFailure unwinds out of every level at once. Nesting guards restore depth_
            // on the way out.
            message_ = QStringLiteral("Fehler: ") + QString::fromStdString(e.what());
        }
        // A formula too deep keeps its own message: the text left over is
        // only the part that was never read.
        if (ch() != QChar(0) && !tooDeep_)
            message_ = QStringLiteral("Unvollständiger Ausdruck bei ") + rest();
        // A message from a caught failure, from stop, from an unknown variable, or from leftover
        // text makes result the message and the return value false.
        if (!message_.isEmpty()) {
            result = message_;
            return false;
        }
        result = value;
        return true;
    }

private:
    const QString s_;
    const int n_;
    // Stays within -1..n_. A value of n_ means ch() returns the QChar(0) end marker.
    int cur_ = -1;          // index of the current character; n_ at the end
    const EvaluatorCallback& cb_;
    // Written by stop, by run, and by variable. variable sets it without stopping, so parsing goes
    // on and the message survives to run.
    QString message_;
    bool dividedByZero_ = false;
    bool stopped_ = false;  // a failure that ends the parse
    // Starts at -1 so the top-level level1 guard brings it to 0.
    int depth_ = -1;        // levels open inside the top level
    bool tooDeep_ = false;

    // One more level inside the others (a parenthesis, a function argument,
    // the right side of "&", a sign); false, and the parse stopped, past
    // MaxFormulaDepth.
    class Nesting {
    public:
        // Each guard increments depth_ on construction and decrements it in the destructor, so
        // every exit path, thrown failures included, restores the count. Only the first overflow
        // writes its message, and the tooDeep_ flag then keeps run from replacing that message
        // with the leftover-text message.
        explicit Nesting(Parser& p) : p_(p)
        {
            ok_ = ++p_.depth_ <= MaxFormulaDepth;
            if (!ok_ && !p_.tooDeep_) {
                p_.tooDeep_ = true;
                p_.stop(QStringLiteral("Die Formel ist zu tief verschachtelt (mehr als %1 Klammern, "
                                       "Funktionen oder Vorzeichen ineinander)").arg(MaxFormulaDepth));
            }
        }
        ~Nesting() { --p_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        bool ok() const { return ok_; }

    private:
        Parser& p_;
        bool ok_ = true;
    };

    // QChar(0) outside the text is the end marker that every scanning loop tests for.
    QChar ch() const { return cur_ >= 0 && cur_ < n_ ? s_[cur_] : QChar(0); }
    QChar peek(int ahead = 1) const
    {
        int i = cur_ + ahead;
        return i >= 0 && i < n_ ? s_[i] : QChar(0);
    }
    // Never moves past n_, so repeated calls at the end leave the cursor there.
    void next()
    {
        if (cur_ < n_)
            ++cur_;
    }
    // Only spaces and tabs count as blanks.
    void skipBlanks()
    {
        while (ch() == QLatin1Char(' ') || ch() == QLatin1Char('\t'))
            next();
    }
    void advance()
    {
        next();
        skipBlanks();
    }
    // At most 999 characters from the cursor for messages; the max guards the -1 start position.
    // At the end of the text it is empty.
    QString rest() const { return cur_ < n_ ? s_.mid(std::max(cur_, 0), 999) : QString(); }

    void stop(const QString& message)
    {
        message_ = message;
        stopped_ = true;
    }

    // Level 1: comparisons, ODER/OR, UND/AND and LIKE, all of one precedence.
    QVariant level1()
    {
        const Nesting nesting(*this);
        if (!nesting.ok())
            return QVariant(qint64(0));
        QVariant left = level2();
        while (!stopped_) {
            // The operator token is a run of "<", "=" and ">" characters, or a run of name-start
            // characters. A token that matches none of the operators, such as "=<" or a lowercase
            // word, ends the level and is left for run to report as unread text.
            int end = cur_;
            QChar c = ch();
            if (c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>')) {
                while (end < n_ && (s_[end] == QLatin1Char('<') || s_[end] == QLatin1Char('=') || s_[end] == QLatin1Char('>')))
                    ++end;
            } else if (isNameStart(c)) {
                while (end < n_ && isNameStart(s_[end]))
                    ++end;
            } else {
                break;
            }
            const QString op = s_.mid(cur_, end - cur_);
            enum { Eq, Gt, Lt, Le, Ge, Ne, Or, And, Like, None } kind = None;
            if (op == QLatin1String("=")) kind = Eq;
            else if (op == QLatin1String(">")) kind = Gt;
            else if (op == QLatin1String("<")) kind = Lt;
            else if (op == QLatin1String("<=")) kind = Le;
            else if (op == QLatin1String(">=")) kind = Ge;
            else if (op == QLatin1String("<>")) kind = Ne;
            else if (op == QLatin1String("ODER") || op == QLatin1String("OR")) kind = Or;
            else if (op == QLatin1String("UND") || op == QLatin1String("AND")) kind = And;
            else if (op == QLatin1String("LIKE")) kind = Like;
            if (kind == None)
                break;
            // Setting the cursor to the last operator character lets the advance in level5 land on
            // the character right after the operator.
            cur_ = end - 1;  // the operand reads on from the last character of the operator
            QVariant right = level2();
            // Once parsing has stopped, the right operand is dropped and left is returned
            // unchanged.
            if (stopped_)
                return left;
            switch (kind) {
            case Eq: left = compareValues(left, right) == 0; break;
            case Gt: left = compareValues(left, right) > 0; break;
            case Lt: left = compareValues(left, right) < 0; break;
            case Le: left = compareValues(left, right) <= 0; break;
            case Ge: left = compareValues(left, right) >= 0; break;
            case Ne: left = compareValues(left, right) != 0; break;
            // Both sides are turned into integers and combined bitwise before the nonzero test. So
            // 2 AND 1 is 2 & 1 = 0 and gives false. A Bool true counts as -1, so true AND 1 gives
            // 1 and is true.
            case Or: left = (toInteger(left) | toInteger(right)) != 0; break;
            case And: left = (toInteger(left) & toInteger(right)) != 0; break;
            case Like: left = MatchWildcard(plainText(left), plainText(right), true); break;
            case None: break;
            }
        }
        return left;
    }

    // A "%" right after the second operand of "+" or "-" makes it a percentage
    // of the first.
    void applyPercent(const QVariant& left, QVariant& right)
    {
        if (ch() == QLatin1Char('%')) {
            right = fromDouble(toDouble(left) * toDouble(right) / 100.0);
            advance();
        }
    }

    // Level 2: "&", "+" and "-".
    QVariant level2()
    {
        QVariant left = level3();
        while (!stopped_) {
            QChar c = ch();
            if (c == QLatin1Char('&')) {
                // The right side of "&" reads a whole level-1 expression. Comparisons and further
                // "&" after it therefore bind into the right operand.
                QVariant right = level1();
                if (stopped_)
                    return left;
                // Both sides use valueText, so doubles join in their five-decimal form; 1/3 joins
                // as the text of 0.33333.
                left = valueText(left) + valueText(right);
            } else if (c == QLatin1Char('+')) {
                QVariant right = level3();
                if (stopped_)
                    return left;
                // Two texts are joined before any percent is applied.
                if (kindOf(left) == Kind::Text && kindOf(right) == Kind::Text) {
                    left = left.toString() + right.toString();
                    continue;
                }
                applyPercent(left, right);
                double a = 0, b = 0;
                // The sum is always a double, even for two integers. When either side is not a
                // number, the texts are joined instead, so "a" + 1 gives "a1".
                if (tryDouble(left, a) && tryDouble(right, b))
                    left = fromDouble(a + b);
                else
                    left = valueText(left) + valueText(right);
            } else if (c == QLatin1Char('-')) {
                QVariant right = level3();
                if (stopped_)
                    return left;
                applyPercent(left, right);
                // Unlike "+", a text that does not read as a number fails with the conversion
                // message.
                left = subtractValues(left, right);
            } else {
                break;
            }
        }
        return left;
    }

    // Level 3: "*" and "/". A division that fails, by zero included, gives 0.
    QVariant level3()
    {
        QVariant left = level4();
        while (!stopped_) {
            QChar c = ch();
            if (c == QLatin1Char('*')) {
                QVariant right = level4();
                if (stopped_)
                    return left;
                // Number literals are doubles, so the exact integer path applies only to integer
                // values such as callback results.
                left = multiplyValues(left, right);
            } else if (c == QLatin1Char('/')) {
                QVariant right = level4();
                if (stopped_)
                    return left;
                // A divisor of 0 and a non-number operand both give 0. Only the numeric case sets
                // the flag, so 1/0 gives 0 with the flag set and "a"/2 gives 0 without it. A
                // non-finite quotient such as 1e308/1e-308 also gives 0, without the flag.
                double a = 0, b = 0;
                const bool numbers = tryDouble(left, a) && tryDouble(right, b);
                if (numbers && b != 0) {
                    double q = a / b;
                    left = fromDouble(std::isfinite(q) ? q : 0.0);
                } else {
                    dividedByZero_ = dividedByZero_ || numbers;
                    left = fromDouble(0.0);
                }
            } else {
                break;
            }
        }
        return left;
    }

    // Level 4: "^", "²" and "³".
    QVariant level4()
    {
        QVariant left = level5();
        while (!stopped_) {
            QChar c = ch();
            if (c == QLatin1Char('^')) {
                QVariant right = level5();
                if (stopped_)
                    return left;
                left = fromDouble(power(toDouble(left), toDouble(right)));
            } else if (c == QChar(0x00B2)) {
                // The postfix squares have no operand of their own, so the cursor is moved past
                // the symbol here.
                advance();
                left = fromDouble(power(toDouble(left), 2));
            } else if (c == QChar(0x00B3)) {
                advance();
                left = fromDouble(power(toDouble(left), 3));
            } else {
                break;
            }
        }
        return left;
    }

    // Level 5: the sign. Every operand starts here by reading the next
    // character and skipping blanks.
    QVariant level5()
    {
        advance();
        if (ch() == QLatin1Char('+') || ch() == QLatin1Char('-')) {
            const bool minus = ch() == QLatin1Char('-');
            const Nesting nesting(*this);
            if (!nesting.ok())
                return QVariant(qint64(0));
            QVariant v = level5();
            if (!minus)
                return v;
            if (stopped_)
                return v;
            return negate(v);
        }
        return primary();
    }

    // The integer minimum cannot be negated and falls to double. A Bool true (-1) negates to 1 and
    // false to 0. Texts must read as numbers.
    static QVariant negate(const QVariant& v)
    {
        if (kindOf(v) == Kind::Int) {
            qint64 r;
            if (!__builtin_sub_overflow(qint64(0), v.toLongLong(), &r))
                return QVariant(r);
        }
        if (kindOf(v) == Kind::Bool)
            return QVariant(qint64(v.toBool() ? 1 : 0));
        return fromDouble(-toDouble(v));
    }

    // The first character picks the operand form. Anything else, including the end of the text
    // after an operator as in "1+", stops with a syntax error and yields 0.
    QVariant primary()
    {
        QChar c = ch();
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return textLiteral();
        if (c == QLatin1Char('(')) {
            // level1 steps past the "(" itself through level5.
            QVariant v = level1();
            if (stopped_)
                return v;
            if (ch() != QLatin1Char(')')) {
                stop(QStringLiteral("Falsche Klammern bei ") + rest());
                return v;
            }
            advance();
            return v;
        }
        if (isDigit(c))
            return numberLiteral();
        if (isNameStart(c))
            return name();
        stop(QStringLiteral("Syntax-Fehler bei ") + rest());
        return QVariant(qint64(0));
    }

    // Either quote character closes the text, whichever one opened it, so a text cannot contain
    // either quote. An unterminated text takes the rest of the formula.
    QVariant textLiteral()
    {
        next();
        int start = cur_;
        while (ch() != QChar(0) && ch() != QLatin1Char('"') && ch() != QLatin1Char('\''))
            next();
        QString text = s_.mid(start, cur_ - start);
        if (ch() != QChar(0))
            advance();
        return QVariant(text);
    }

    // Digits with the points and commas between them, and an exponent: the
    // number is read whole as every reader of the program reads one, so a
    // point is a thousands separator only before groups of three digits
    // ("1.000" is 1000, "2.5" is 2,5 under a German format) and a text no
    // such reading takes ("1.2.3") is refused by name.
    QVariant numberLiteral()
    {
        // A point, a comma or the format's decimal separator is taken only when a digit follows
        // it, and a trailing decimal separator is also taken. The exponent needs an uppercase "E",
        // so in "1e5" the "e5" is left over and reported as unread text. Any text ParseFloat
        // cannot read gives NaN and fails with the conversion message.
        const QChar decimal = CurrentNumberFormat().DecimalSeparator;
        QString digits;
        auto takeDigits = [&] {
            while (isDigit(ch())) {
                digits += ch();
                next();
            }
        };
        auto takeExponent = [&] {
            digits += ch();
            next();
            if (ch() == QLatin1Char('+') || ch() == QLatin1Char('-')) {
                digits += ch();
                next();
            }
            takeDigits();
        };
        for (;;) {
            takeDigits();
            const QChar c = ch();
            const bool mark = c == QLatin1Char('.') || c == QLatin1Char(',') || c == decimal;
            if (mark && isDigit(peek())) {
                digits += c;
                next();
                continue;
            }
            if (mark && c == decimal) {
                // "1," as the decimal separator in force: a number without decimals.
                digits += c;
                next();
            }
            break;
        }
        if (ch() == QLatin1Char('E'))
            takeExponent();
        skipBlanks();
        const double value = ParseFloat(digits, std::nan(""));
        if (!std::isfinite(value))
            fail(conversionMessage(digits));
        return fromDouble(value);
    }

    // The argument of a function that the evaluator does not take itself:
    // every ";" argument joined into one text.
    QVariant joinedArguments(const QVariant& first)
    {
        QVariant value = first;
        while (!stopped_ && ch() == QLatin1Char(';')) {
            QVariant next = level1();
            if (stopped_)
                break;
            value = plainText(value) + QLatin1Char(';') + plainText(next);
        }
        return value;
    }

    // Requires ")" right after the last argument and steps past it and any blanks.
    bool closeCall()
    {
        if (stopped_)
            return false;
        if (ch() != QLatin1Char(')')) {
            stop(QStringLiteral("Falsche Klammern bei ") + rest());
            return false;
        }
        advance();
        return true;
    }

    // Reads the further ";" arguments of a function that takes any number.
    QList<QVariant> moreArguments(const QVariant& first)
    {
        QList<QVariant> args{first};
        // Each ";" is consumed by the advance in level5 when level1 reads the next argument.
        while (!stopped_ && ch() == QLatin1Char(';')) {
            QVariant v = level1();
            if (stopped_)
                break;
            args << v;
        }
        return args;
    }

    // Skips one argument unread: up to a ";" or to the ")" that closes the
    // call, outside quotes and with the parentheses opened since balanced.
    // A quote opened by either quote character is closed by either, as a text
    // literal is read.
    void skipArgument()
    {
        int depth = 0;
        bool quoted = false;
        next();
        while (ch() != QChar(0)) {
            QChar c = ch();
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (c == QLatin1Char(';') && depth == 0)
                    break;
            }
            next();
        }
    }

    QVariant name()
    {
        int start = cur_;
        // Because blanks and points are name characters, a name followed by a blank and further
        // letters or points reads them into the same name.
        while (isNameChar(ch()))
            next();
        QString id = s_.mid(start, cur_ - start);
        while (id.endsWith(QLatin1Char(' ')))
            id.chop(1);
        skipBlanks();
        // Blanks between a name and "(" are allowed, so "SIN (30)" is a call.
        if (ch() == QLatin1Char('('))
            return function(id);
        return variable(id);
    }

    // The builtins are checked before the callback, so it cannot redefine PI, DATUM, UHRZEIT or
    // JETZT. DATUM and UHRZEIT return texts, while JETZT returns the QDateTime itself.
    QVariant variable(const QString& id)
    {
        if (id == QLatin1String("PI"))
            return fromDouble(3.1415926535897932385);
        if (id == QLatin1String("DATUM"))
            return now().date().toString(QStringLiteral("dd.MM.yyyy"));
        if (id == QLatin1String("UHRZEIT"))
            return now().time().toString(QStringLiteral("HH:mm"));
        if (id == QLatin1String("JETZT"))
            return now();
        QVariant value;
        bool found = false;
        // The callback gets the name, an output value and a found flag.
        if (cb_)
            cb_(id, value, found);
        if (found)
            return value;
        // An unknown variable does not stop the parse. Evaluation continues with 0, and run
        // reports this message unless a later one replaces it.
        message_ = QStringLiteral("Unbekannte Variable ") + id + QStringLiteral(" bei ") + rest();
        return QVariant(qint64(0));
    }

    static double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
    static double radians(double degrees) { return degrees / 180.0 * std::numbers::pi; }

    // The first argument is read before the name is checked, so every function needs at least one
    // argument. "F()" stops with a syntax error at ")". The single helper requires ")" right after
    // that one argument, so a second argument stops with "Falsche Klammern".
    QVariant function(const QString& id)
    {
        QVariant first = level1();
        if (stopped_)
            return first;
        QVariant result;
        auto single = [&](auto f) -> QVariant {
            if (!closeCall())
                return first;
            return f(first);
        };
        if (id == QLatin1String("VALUE")) {
            // ParseFloat falls back to 0 here, so a text that is no number gives 0 instead of
            // failing.
            return single([](const QVariant& x) { return fromDouble(ParseFloat(plainText(x), 0)); });
        }
        // The trigonometric functions take degrees, so SIN(30) computes sin(pi/6) = 0.5.
        if (id == QLatin1String("SIN"))
            return single([](const QVariant& x) { return fromDouble(std::sin(radians(toDouble(x)))); });
        if (id == QLatin1String("COS"))
            return single([](const QVariant& x) { return fromDouble(std::cos(radians(toDouble(x)))); });
        if (id == QLatin1String("TAN"))
            return single([](const QVariant& x) { return fromDouble(std::tan(radians(toDouble(x)))); });
        // The arc functions return degrees, and an argument outside -1..1 fails.
        if (id == QLatin1String("ARCSIN") || id == QLatin1String("ARCCOS")) {
            bool isSin = id == QLatin1String("ARCSIN");
            return single([isSin](const QVariant& x) {
                double d = toDouble(x);
                if (d < -1 || d > 1)
                    fail(kInvalidOperation);
                return fromDouble(degrees(isSin ? std::asin(d) : std::acos(d)));
            });
        }
        if (id == QLatin1String("ARCTAN"))
            return single([](const QVariant& x) { return fromDouble(degrees(std::atan(toDouble(x)))); });
        if (id == QLatin1String("WURZEL") || id == QLatin1String("SQRT")) {
            return single([](const QVariant& x) {
                double d = toDouble(x);
                if (d < 0)
                    fail(kInvalidOperation);
                return fromDouble(std::sqrt(d));
            });
        }
        if (id == QLatin1String("SQR"))
            return single([](const QVariant& x) { return multiplyValues(x, x); });
        if (id == QLatin1String("ABS")) {
            return single([](const QVariant& x) {
                // The qint64 minimum has no positive integer counterpart, so it goes to the double
                // branch.
                if (kindOf(x) == Kind::Int && x.toLongLong() != std::numeric_limits<qint64>::min())
                    return QVariant(qint64(std::llabs(x.toLongLong())));
                return fromDouble(std::fabs(toDouble(x)));
            });
        }
        if (id == QLatin1String("NICHT") || id == QLatin1String("NOT")) {
            return single([](const QVariant& x) {
                // Gives 1 only for an integer 0 or a Bool false. Every other kind gives 0.
                bool zero = (kindOf(x) == Kind::Int && x.toLongLong() == 0) || (kindOf(x) == Kind::Bool && !x.toBool());
                return QVariant(qint64(zero ? 1 : 0));
            });
        }
        if (id == QLatin1String("JETZT"))
            return single([](const QVariant& x) { return QVariant(formatDateTime(plainText(x), now())); });
        if (id == QLatin1String("DEBUG")) {
            QList<QVariant> args = moreArguments(first);
            if (!closeCall())
                return first;
            // The output starts with the whole formula text after comment removal, followed by
            // each argument's plain text on its own line. The call itself yields 0.
            QString text = s_;
            for (const QVariant& a : args)
                text += QLatin1Char('\n') + plainText(a);
            if (debugOutput())
                debugOutput()(text);
            else
                platform::showMessage(text);
            return QVariant(qint64(0));
        }
        if (id == QLatin1String("MAX") || id == QLatin1String("MIN")) {
            // Multiplying the comparison by want turns MAX into MIN. Ties keep the earlier
            // argument. Kinds may mix, so MAX(2;"10") returns the text "10", because it reads as
            // 10.
            int want = id == QLatin1String("MAX") ? 1 : -1;
            QList<QVariant> args = moreArguments(first);
            if (!closeCall())
                return first;
            QVariant best = args.first();
            for (int i = 1; i < args.size(); ++i)
                if (compareValues(args[i], best) * want > 0)
                    best = args[i];
            return best;
        }
        if (id == QLatin1String("SUMME")) {
            QList<QVariant> args = moreArguments(first);
            if (!closeCall())
                return first;
            QVariant sum = args.first();
            for (int i = 1; i < args.size(); ++i)
                sum = variantSum(sum, args[i]);
            return sum;
        }
        // Case-insensitive and 1-based: POS("b";"abc") gives 2, and a needle not found gives -1 +
        // 1 = 0. Fewer than two arguments or an empty needle also give 0.
        if (id == QLatin1String("POS")) {
            QList<QVariant> args = moreArguments(first);
            if (!closeCall())
                return first;
            if (args.size() < 2)
                return QVariant(qint64(0));
            QString needle = plainText(args[0]);
            if (needle.isEmpty())
                return QVariant(qint64(0));
            return QVariant(qint64(plainText(args[1]).indexOf(needle, 0, Qt::CaseInsensitive) + 1));
        }
        // The arguments are the key, a default, then pairs of threshold and value. Every pair is
        // scanned, and the last one whose threshold is at most the key wins. So
        // LOOKUP(15;"low";10;"mid";20;"high") gives "mid". An unpaired trailing argument is
        // ignored.
        if (id == QLatin1String("LOOKUP")) {
            QList<QVariant> args = moreArguments(first);
            if (!closeCall())
                return first;
            QVariant value = args.size() > 1 ? args[1] : QVariant();
            for (int i = 2; i + 1 < args.size(); i += 2)
                if (compareValues(args[i], args[0]) <= 0)
                    value = args[i + 1];
            return value;
        }
        if (id == QLatin1String("WENN") || id == QLatin1String("IF")) {
            // A Bool condition is used as it is. Any other value is true when it compares unequal
            // to integer 0.
            bool condition = kindOf(first) == Kind::Bool ? first.toBool() : compareValues(first, QVariant(qint64(0))) != 0;
            QVariant value;
            // Only the chosen branch is evaluated, and the other one is skipped unread. With no
            // else branch, a false condition yields an invalid variant, which counts as Empty.
            if (ch() == QLatin1Char(';')) {
                if (condition) {
                    value = level1();
                    if (stopped_)
                        return value;
                    if (ch() == QLatin1Char(';'))
                        skipArgument();
                } else {
                    skipArgument();
                    if (ch() == QLatin1Char(';')) {
                        value = level1();
                        if (stopped_)
                            return value;
                    }
                }
            }
            if (!closeCall())
                return value;
            return value;
        }
        // The step defaults to 1, and a step of 0 also counts as 1. ABRUNDEN(17;5) gives 5 *
        // trunc(3.4) = 15, and AUFRUNDEN(17;5) gives 5 * trunc(4.39999999) = 20.
        if (id == QLatin1String("RUNDEN") || id == QLatin1String("AUFRUNDEN") || id == QLatin1String("ABRUNDEN")) {
            QVariant stepValue;
            if (ch() == QLatin1Char(';')) {
                stepValue = level1();
                if (stopped_)
                    return stepValue;
            }
            if (!closeCall())
                return first;
            double x = toDouble(first);
            double step = stepValue.isValid() ? toDouble(stepValue) : 1.0;
            if (step == 0)
                step = 1;
            double q = x / step;
            if (id == QLatin1String("RUNDEN")) {
                // A quotient too large for RoundHalfAway returns the value unrounded.
                if (!std::isfinite(q) || std::fabs(q) >= 9.0e18)
                    return fromDouble(x);
                return fromDouble(step * double(RoundHalfAway(q)));
            }
            if (id == QLatin1String("AUFRUNDEN"))
                return fromDouble(step * std::trunc(q + 0.99999999));
            return fromDouble(step * std::trunc(q));
        }

        // Any other function belongs to the caller.
        QVariant value = joinedArguments(first);
        if (!closeCallKeepingMember())
            return value;
        QString full = id + member_;
        bool found = false;
        if (cb_)
            cb_(full + QLatin1Char('('), value, found);
        if (!found) {
            stop(QStringLiteral("Unbekannte Funktion ") + full);
            return QVariant(qint64(0));
        }
        return value;
    }

    // Set only by closeCallKeepingMember and cleared at each of its calls.
    QString member_;

    // Closes a call of the caller's function; a "." and a name right after its
    // ")" name a member of what the function returns.
    bool closeCallKeepingMember()
    {
        member_.clear();
        if (stopped_)
            return false;
        if (ch() != QLatin1Char(')')) {
            stop(QStringLiteral("Falsche Klammern bei ") + rest());
            return false;
        }
        // A member name takes only name-start characters, so digits, points and blanks end it. The
        // cursor is left after the member and its blanks.
        if (peek() == QLatin1Char('.') && isNameStart(peek(2))) {
            next();  // "."
            next();
            int start = cur_;
            while (isNameStart(ch()))
                next();
            member_ = QLatin1Char('.') + s_.mid(start, cur_ - start);
            skipBlanks();
            return true;
        }
        advance();
        return true;
    }
};

} // namespace

// The notes are reset before anything else, so they never carry values from an earlier call.
bool EvaluateExpression(const QString& text, QVariant& result, const EvaluatorCallback& callback, ExpressionNotes* notes)
{
    if (notes)
        *notes = ExpressionNotes();
    QString formula = text;
    // Everything from the first "//" on is dropped, wherever it stands in the text.
    int comment = formula.indexOf(QLatin1String("//"));
    if (comment >= 0)
        formula.truncate(comment);
    // A blank formula is not an error. It yields an empty string and true.
    if (formula.trimmed().isEmpty()) {
        result = QString();
        return true;
    }
    Parser parser(formula, callback);
    const bool ok = parser.run(result);
    if (notes)
        notes->dividedByZero = ok && parser.dividedByZero();
    return ok;
}

QString ExpressionValueText(const QVariant& value) { return valueText(value); }

QString ExpressionPlainText(const QVariant& value) { return plainText(value); }

// Bools and date-times are not numbers here, even though they convert to doubles.
bool ExpressionIsNumber(const QVariant& value)
{
    Kind k = kindOf(value);
    return k == Kind::Int || k == Kind::Double;
}


// Passing an empty function restores the platform::showMessage fallback for DEBUG.
void SetEvaluatorDebugOutput(std::function<void(const QString&)> output) { debugOutput() = std::move(output); }
