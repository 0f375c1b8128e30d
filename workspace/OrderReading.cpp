/*
 * Helpers over the order grids and master tables: grid accessors take (column, row), numbers parse
 * with non-finite values turned into 0, and table lookups give an empty result for a null table,
 * an empty key or a key not found. ProgramLookup and GridRows adapt these to the cutsize
 * interfaces as process-wide statics, and CutSizeMm runs a part row through cutsize::PartCutSize
 * in tenths.
 */
#include "workspace/OrderReading.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"

#include <cmath>

namespace orderreading {

int LastRow() { return Order().SG_Quorix.DataRowCount(); }
QString Cell(int col, int row) { return Order().SG_Quorix.Cell(col, row); }
int LastExtraRow() { return Order().SG_Zusatz.DataRowCount(); }
QString ExtraCell(int col, int row) { return Order().SG_Zusatz.Cell(col, row); }

double Number(const QString& text)
{
    // Parses with 0 as the fallback; NaN or infinity also become 0, so callers always get a finite
    // value.
    const double v = ParseFloat(text, 0);
    return std::isfinite(v) ? v : 0;
}

bool Locate(TDatenBank* table, const QString& key)
{
    // A null table or empty key answers false without calling LocateKey.
    return table && !key.isEmpty() && LocateKey(key, table);
}

QString Field(TDatenBank* table, int column) { return table ? table->GetField(column) : QString(); }
double FieldNumber(TDatenBank* table, int column) { return Number(Field(table, column)); }

QString FieldOf(TDatenBank* table, const QString& key, int column)
{
    // Locate moves the table's current record, so the field read is that of the located key.
    return Locate(table, key) ? table->GetField(column) : QString();
}

double FieldNumberOf(TDatenBank* table, const QString& key, int column)
{
    return Number(FieldOf(table, key, column));
}

namespace {

// The master tables when they exist; else only the header's codes.
class ProgramLookup : public cutsize::Lookup {
public:
    std::optional<QString> edgeThicknessText(const QString& edgeName) const override
    {
        if (Locate(Kanten, edgeName))
            return Kanten->GetField(2);
        return std::nullopt;
    }
    std::optional<std::pair<QString, QString>> boardOversizeText(const QString& material) const override
    {
        if (Locate(Platten, material))
            return std::make_pair(Platten->GetField(46), Platten->GetField(47));
        return std::nullopt;
    }
    QString edgeNameOfCode(const QString& text) const override { return ::EdgeNameOfCode(text); }
    QString coatingNameOfCode(const QString& text) const override { return ::CoatingNameOfCode(text); }
    bool isBoardMaterial(const QString& material) const override { return Locate(Platten, material.trimmed()); }
};

class GridRows : public cutsize::OrderRows {
public:
    int lastRow() const override { return LastRow(); }
    // Swaps the argument order: cutsize asks (row, column), the grid takes (column, row).
    QString cell(int row, int column) const override { return Cell(column, row); }
};

} // namespace

const cutsize::Lookup& Lookup()
{
    static ProgramLookup lookup;
    return lookup;
}

const cutsize::OrderRows& Rows()
{
    static GridRows rows;
    return rows;
}

void CutSizeMm(int row, const cutsize::Options& options, double& length, double& width)
{
    // Grid values are scaled by 10 and rounded half away from zero: "12.35" gives 123.5, then 124,
    // and 12.4 after PartCutSize unless it changes the value.
    int l = int(RoundHalfAway(Number(Cell(5, row)) * 10));
    int w = int(RoundHalfAway(Number(Cell(6, row)) * 10));
    cutsize::PartCutSize(l, w, Rows(), row, QLatin1Char('P'), options, Lookup());
    length = l / 10.0;
    width = w / 10.0;
}

} // namespace orderreading
