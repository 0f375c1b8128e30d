#pragma once
// Number and text routines of the routine library.
//
// Plain routines: none keeps state of its own, none throws, none shows a
// message. Numbers are parsed and formatted through the one number format of
// the process (NumberFormat below), never through the C locale: the decimal
// and thousands separators start as the system locale's and are replaced by
// the two characters of [Grundwerte] DezimalZeichen when that setting is set.
// Letter case follows the Windows-1252 upper-case mapping (umlauts included,
// "ß" has no capital), whatever the process locale is.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <functional>

// --- Number format ---------------------------------------------------------

struct NumberFormat {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QString CurrencyString = QStringLiteral("\u20AC");
    // Position of the symbol: 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €".
    int CurrencyFormat = 3;
    // Negative amounts, the sixteen forms of the Windows locale settings
    // (0 "(€1)", 1 "-€1", ... 8 "-1 €", ... 15 "(1 €)").
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;

    // The German format: "," decimal, "." thousands, "1.234,56 €".
    static NumberFormat german();
    // Separators and money format of a Qt locale (the C locale has no
    // currency symbol; "€" stands in then).
    static NumberFormat fromLocale(const QLocale& locale);
};

// The format in force; it starts as the system locale's.
const NumberFormat& CurrentNumberFormat();
void SetNumberFormat(const NumberFormat& format);
// [Grundwerte] DezimalZeichen: exactly two characters set the decimal and the
// thousands separator; any other length changes nothing (false).
bool ApplyDecimalSetting(const QString& twoChars);

// Puts a format in force for the lifetime of the object (tests, batch steps)
// and restores the previous one afterwards.
class ScopedNumberFormat {
public:
    explicit ScopedNumberFormat(const NumberFormat& format);
    // Decimal and thousands separator from a two-character text (",." ...),
    // the rest of the German format.
    explicit ScopedNumberFormat(const QString& separators);
    ~ScopedNumberFormat();
    ScopedNumberFormat(const ScopedNumberFormat&) = delete;
    ScopedNumberFormat& operator=(const ScopedNumberFormat&) = delete;
private:
    NumberFormat saved_;
};

// --- Text search primitives ------------------------------------------------

// 1-based position of Sub in S at or after StartPos; 0 when absent, when Sub
// is empty or longer than S.
int FindSubText(const QString& Sub, const QString& S, bool IgnoreCase = true, int StartPos = 1);
// Replaces every non-overlapping occurrence from left to right; returns the count.
int ReplaceAllText(const QString& Find, const QString& Replacement, QString& S, bool IgnoreCase = true);
int ReplaceAllCount(const QString& Find, const QString& Replacement, QString& S, bool IgnoreCase = false);
// CR LF <-> the character with code 1 (multi-line text on one line of a file).
QString EncodeLineBreaks(const QString& S);
QString DecodeLineBreaks(const QString& S);
// Cells of a line "cell|cell|" as the formula collection and the assembly
// files write them: inside a cell "\\" stands for "\", "\|" for "|", "\r" and
// "\n" for a carriage return and a line feed; any other character for
// itself. EncodeFormulaCell writes one cell text so; SplitFormulaCells gives
// the decoded cells of a line, false with the reason in why when the line
// breaks these rules.
QString EncodeFormulaCell(const QString& text);
bool SplitFormulaCells(const QString& line, QStringList& cells, QString& why);

// --- Number parsing --------------------------------------------------------

double ParseFloat(const QString& Text, double Default);
double TextToFloat(const QString& Text);
int32_t ParseInt(const QString& Text, int32_t Default);
int32_t TextToInt(const QString& Text);
bool JNToBool(const QString& Text, bool Default);
QString VarToTextDef(const QVariant& Value, const QString& Default);
int VarAsInt(const QVariant& Value, int Default);
void LocaliseDecimalSeparator(QString& S);
// What is written after the number at the start of a text, after its blanks:
// the unit of "12 mm", "0,5 m" or "12mm" ("mm", "m", "mm"); empty when
// nothing follows the number, and for a text that starts with no number.
// ParseFloat reads such a text by its number and drops the unit; a reader
// that knows the unit its numbers are in uses this to refuse another one.
QString NumberUnit(const QString& Text);

// Strict conversion with the current decimal separator: optional blanks,
// sign, digits with one decimal separator, optional exponent. False (and
// *value untouched) when the text is not such a number.
bool StrictTextToFloat(const QString& text, double* value);
// Strict 32-bit conversion: optional sign, decimal digits or "$" and
// hexadecimal digits ("0x" too); false on anything else or on overflow.
bool StrictTextToInt(const QString& text, int32_t* value);

// --- Number formatting -----------------------------------------------------

QString FormatNumber(double Value, int Decimals, bool BlankZero = false, const QString& UnitText = QString());
QString FormatMm(double Value, bool KeepZero = false);
QString FloatToStrGeneral(double Value);
QString FloatToStrFixed(double Value, int Decimals, QChar DecimalChar = QLatin1Char(' '));
QString FloatToFixedText(double Value, int Width, int Decimals);
QString FloatToText(double Value, int Width, int Decimals);
// Money amounts: an amount above 10^13 is undefined.
QString FormatCurrencyText(double Value, bool KeepZero = false);
QString MoneyText(double Value, bool Force = false);
QString HexText(int Digits, int64_t Value);
QString BoolToJN(bool Value);

// "%0.*n": thousands separators, Decimals places, the current separators.
QString FormatNumberText(double value, int decimals);
// "%m": the money format of the current number format.
QString FormatMoneyText(double value);
// Integer with thousands separators ("%d" passed through "%n").
QString FormatIntText(int64_t value);

// --- Rounding, comparison and geometry -------------------------------------

int64_t RoundHalfAway(double x);
int64_t TruncInt64(double x);
double RoundDecimals(double Value, int Decimals, const QString& Mode = QString());
double RoundTo2(double x);
bool SameWithin(double A, double B, double Tolerance);
bool CompareByOperator(const QString& Op, double Left, double Right, double Tolerance);
bool RangesOverlap(bool Sort, double A1, double B1, double A2, double B2, double MinOverlap);
bool IsNaNValue(double x);
void FitKeepingAspect(int BoxWidth, int BoxHeight, double SourceWidth, double SourceHeight,
                      int& Width, int& Height);

// --- Fields of separated records -------------------------------------------
// S loses what is taken. Separators are found without regard to case.

QString FetchField(QString& S, QChar Sep);
QString FetchFieldStr(QString& S, const QString& Sep);
QString FetchLine(QString& S);
double FetchFloat(QString& S, QChar Sep, double Default);
int32_t FetchInt(QString& S, QChar Sep, int32_t Default);
bool FetchBool(QString& S, QChar Sep, bool Default);
QChar FetchChar(QString& S, QChar Sep, QChar Default);

// --- Characters and texts --------------------------------------------------

QChar CharAt(const QString& S, int Pos);
QChar LastChar(const QString& S);
QString RightChars(const QString& S, int Count);
bool IsDigitOrIn(QChar Ch, const QString& Extra);
bool IsAllDigitsOrIn(const QString& S, const QString& Extra);
// Flags: 1 case-sensitive, 2 trim both texts first. Mode: 0 starts with,
// 1 contains, 2 ends with, other: whole text.
bool MatchText(const QString& Sub, const QString& S, int Mode, int Flags = 0);
bool StartsWithText(const QString& Prefix, const QString& S, int Flags = 0);
bool TextEquals(const QString& A, const QString& B);
bool MatchWildcard(const QString& S, const QString& Mask, bool IgnoreCase = true);
// Flags: 1 leading blanks, 2 trailing blanks, 4 characters below the blank.
QString CleanText(const QString& S, int Flags);
QString TransliterateUmlauts(const QString& S);
// Umlauts to their plain letters for file names: "Ä" "A", "ö" "o", "ß" "ss".
QString AsciiFoldUmlauts(const QString& S);
QString UpperText(const QString& S);
QChar UpperChar(QChar c);
QString LowerText(const QString& S);
QChar LowerChar(QChar c);
// The upper-case test of the Windows-1252 letters.
bool IsUpperChar(QChar c);
// Trims characters up to the blank (control characters too) at both ends.
QString TrimText(const QString& S);

// --- Arrays and sorting ----------------------------------------------------

using StringArray = QStringList;
using IntArray = QVector<int32_t>;

void ClearStringArray(StringArray& Arr);
int AddToStringArray(StringArray& Arr, const QString& S, bool Unique);
int AddToIntArray(IntArray& Arr, int32_t Value, bool Unique);
int IndexInIntArray(const IntArray& Arr, int32_t Value);
void ExchangeInts(int& A, int& B);
void ExchangeDoubles(double& A, double& B);

// Compare(I, J): negative, 0 or positive; Exchange(I, J) swaps two entries.
// The caller's data travel in the callables.
using SortCompare = std::function<int(int I, int J)>;
using SortExchange = std::function<void(int I, int J)>;
void QuickSortRange(const SortCompare& Compare, const SortExchange& Exchange, int Lo, int Hi);
void QuickSortCount(const SortCompare& Compare, const SortExchange& Exchange, int Count);
void SortListByNumber(QStringList& List, bool Descending = false);
