/*
 * A grid of cells held in memory, addressed 1-based by row and column, with row 0 holding the
 * column names. Columns are chosen by number, by name or by a single letter ("A" is column 1), all
 * through ColIndex. Cells are read as raw values, text, floats or ints, and writing a cell grows
 * the grid as needed. Find scans one column and keeps the hit in found_. Sort reorders whole rows
 * by one or two columns with a quicksort whose comparison falls back on row position.
 */
#include "foundation/MemoryTable.h"

#include "platform/LibText.h"
#include "foundation/MasterTableFile.h"

#include <cmath>

TMemGrid::TMemGrid(const QStringList& columnNames) : names_(columnNames) {}

TMemGrid::TMemGrid(std::initializer_list<const char*> columnNames)
{
    for (const char* n : columnNames)
        names_.append(QString::fromUtf8(n));
}

void TMemGrid::SetRows(int count)
{
    count = std::max(0, count);
    if (count < rows_.size())
        rows_.resize(count);
    while (rows_.size() < count)
        rows_.append(QVariantList());
}

void TMemGrid::SetCols(int count)
{
    count = std::max(0, count);
    if (count < names_.size())
        names_.resize(count);
    while (names_.size() < count)
        names_.append(QString());
}

// A non-text column is taken as its number, unchecked. A text matches a column name first, else a
// letter, e.g. "C" is column 3 only when at least three columns exist.
int TMemGrid::ColIndex(const QVariant& column) const
{
    if (column.typeId() != QMetaType::QString)
        return column.toInt();
    const QString text = column.toString();
    for (int c = 1; c <= names_.size(); ++c) {
        if (names_[c - 1] == text)
            return c;
        if (text.size() == 1 && text.at(0).unicode() == 64 + c)
            return c;
    }
    throw TMemGridRangeError(QStringLiteral("Invalid Col ") + text);
}

int TMemGrid::AddRow(const QVariantList& values)
{
    rows_.append(QVariantList());
    // The appended row is the last, so its 1-based number equals the new count.
    const int row = int(rows_.size());
    for (int i = 0; i < values.size(); ++i)
        SetValue(i + 1, row, values[i]);
    return row;
}

QVariant TMemGrid::GetValue(const QVariant& column, int row) const
{
    const int c = ColIndex(column);
    // Row 0 yields the column's name, or an invalid value for a column outside the names.
    if (row == 0)
        return c >= 1 && c <= names_.size() ? QVariant(names_[c - 1]) : QVariant();
    if (row < 1 || row > rows_.size() || c < 1)
        return {};
    const QVariantList& cells = rows_[row - 1];
    return c <= cells.size() ? cells[c - 1] : QVariant();
}

QString TMemGrid::GetText(const QVariant& column, int row) const
{
    return VarToTextDef(GetValue(column, row), QString());
}

static bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The text up to its first blank.
static QString numberPart(const QString& text)
{
    // "12.5 kg" gives "12.5", so a unit after a blank does not make the number unreadable.
    const int blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

double TMemGrid::GetFloat(const QVariant& column, int row) const
{
    const QVariant v = GetValue(column, row);
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumeric(v))
        return v.toDouble();
    const QString text = v.toString();
    if (text.isEmpty())
        return 0;
    double d = 0;
    return StrictTextToFloat(numberPart(text), &d) ? d : 0;
}

int TMemGrid::GetInt(const QVariant& column, int row) const
{
    const QVariant v = GetValue(column, row);
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumeric(v)) {
        const double d = v.toDouble();
        // Values that would not round into an int give 0. Rounding follows the current mode, so
        // under the default 2.5 gives 2.
        return std::fabs(d) < 2147483647.5 ? int(std::nearbyint(d)) : 0;
    }
    const QString text = v.toString();
    if (text.isEmpty())
        return 0;
    int32_t i = 0;
    return StrictTextToInt(numberPart(text), &i) ? i : 0;
}

void TMemGrid::SetValue(const QVariant& column, int row, const QVariant& value)
{
    const int c = ColIndex(column);
    if (c < 0 || row < 0)
        return;
    // Writing beyond the last row appends empty rows up to it, also for row 0 targets being a
    // no-op.
    while (rows_.size() < row)
        rows_.append(QVariantList());
    // A name is written only for an existing column. Row 0 never adds a column.
    if (row == 0) {
        if (c >= 1 && c <= names_.size())
            names_[c - 1] = VarToTextDef(value, QString());
        return;
    }
    if (c < 1)
        return;
    QVariantList& cells = rows_[row - 1];
    // A short row is padded with invalid cells up to column c.
    if (cells.size() < c)
        cells.resize(c);
    cells[c - 1] = value;
}

int TMemGrid::Find(const QVariant& column, const QVariant& value, bool asText)
{
    const int c = ColIndex(column);
    found_ = -1;
    const QString wanted = asText ? VarToTextDef(value, QString()) : QString();
    for (int r = 1; r <= rows_.size(); ++r) {
        bool hit;
        if (asText) {
            hit = TextEquals(GetText(c, r), wanted);
        } else {
            const QVariant cell = GetValue(c, r);
            // Numbers compare by value, so 1 and 1.0 match. An invalid cell matches only an
            // invalid search value. Mixed types compare by their text.
            if (isNumeric(cell) && isNumeric(value))
                hit = cell.toDouble() == value.toDouble();
            else if (!cell.isValid() || !value.isValid())
                hit = cell.isValid() == value.isValid();
            else
                hit = cell.typeId() == value.typeId() ? cell == value
                                                      : VarToTextDef(cell, QString()) == VarToTextDef(value, QString());
        }
        if (hit) {
            found_ = r;
            break;
        }
    }
    return found_;
}

int TMemGrid::compareRows(int a, int b, int c1, int c2, bool t1, bool t2) const
{
    auto compareBy = [&](int c, bool asText) -> int {
        if (asText)
            return mastertable::compareTextNoCase(GetText(c, a), GetText(c, b));
        const double d = GetFloat(c, a) - GetFloat(c, b);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    };
    int r = compareBy(c1, t1);
    if (r == 0 && c2 > 0)
        r = compareBy(c2, t2);
    // Equal keys fall back on row position, so two distinct rows never compare equal.
    if (r == 0)
        r = a - b;
    return r;
}

// Rows are exchanged whole, so cells written beyond the column count stay
// with their row.
void TMemGrid::exchangeRows(int a, int b)
{
    if (a == b)
        return;
    rows_.swapItemsAt(a - 1, b - 1);
}

// Partitions around the row at p and recurses on the left part, while the loop carries on with the
// right part.
void TMemGrid::quickSort(int l, int r, int c1, int c2, bool t1, bool t2)
{
    int i;
    do {
        i = l;
        int j = r;
        int p = (l + r) / 2;
        do {
            while (compareRows(i, p, c1, c2, t1, t2) < 0)
                ++i;
            while (compareRows(j, p, c1, c2, t1, t2) > 0)
                --j;
            if (i <= j) {
                if (compareRows(i, j, c1, c2, t1, t2) != 0)
                    exchangeRows(i, j);
                // An exchange moves the pivot row, so p follows it to keep comparing against the
                // same row.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            quickSort(l, j, c1, c2, t1, t2);
        l = i;
    } while (i < r);
}

void TMemGrid::Sort(const QVariant& first, const QVariant& second, bool firstAsText, bool secondAsText)
{
    const int c1 = ColIndex(first);
    if (c1 <= 0)
        throw TMemGridRangeError(QStringLiteral("Invalid Col ") + VarToTextDef(first, QString()));
    int c2 = 0;
    // A blank second column sorts by the first alone. An unknown second column is reported as Col2
    // rather than with ColIndex's message.
    if (!VarToTextDef(second, QString()).isEmpty()) {
        try {
            c2 = ColIndex(second);
        } catch (const TMemGridRangeError&) {
            c2 = 0;
        }
        if (c2 <= 0)
            throw TMemGridRangeError(QStringLiteral("Invalid Col2 ") + VarToTextDef(second, QString()));
    }
    if (!rows_.isEmpty())
        quickSort(1, int(rows_.size()), c1, c2, firstAsText, secondAsText);
}
