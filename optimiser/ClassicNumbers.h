#pragma once
// Number reading and writing of the classic engine: short names over the
// routine library's number format.

#include <QString>
#include <cstdint>

namespace classic::text {

QChar decimalSeparator();
QChar thousandsSeparator();
// Tolerant reading: blanks trimmed, thousands separators removed; `def` when
// the text is not a number.
double parseFloat(const QString& text, double def = 0);
// Whole number; a text that is not one gives `def` (decimals are cut off).
int64_t parseInt(const QString& text, int64_t def = 0);
int64_t textToInt(const QString& text);
int64_t roundHalfAway(double v);
// Fixed decimals with thousands separators ("%0.*n").
QString formatNumber(double v, int decimals);

} // namespace classic::text
