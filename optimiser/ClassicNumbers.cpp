/*
 * Forwards the classic engine's number reading and writing to the routine library. The separators
 * come from the number format in force at each call, not from one captured at start.
 */
#include "optimiser/ClassicNumbers.h"

#include "platform/LibText.h"

namespace classic::text {

QChar decimalSeparator() { return CurrentNumberFormat().DecimalSeparator; }
QChar thousandsSeparator() { return CurrentNumberFormat().ThousandSeparator; }
double parseFloat(const QString& text, double def) { return ParseFloat(text, def); }
int64_t parseInt(const QString& text, int64_t def) { return ParseInt(text, int32_t(def)); }
int64_t textToInt(const QString& text) { return TextToInt(text); }
int64_t roundHalfAway(double v) { return RoundHalfAway(v); }
QString formatNumber(double v, int decimals) { return FormatNumber(v, decimals); }

} // namespace classic::text
