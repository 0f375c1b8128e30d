#pragma once
// Small master data, orders and settings for the classic engine tests.

#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"

namespace classictest {

// A board material: one size, count, trims on all sides, kerf, grain "J"/"N".
inline classic::MasterRecord board(const QString& name, int lengthMm, int widthMm, int count, const QString& trim,
                                   const QString& kerf, const QString& grain, int thickness = 19)
{
    return classic::PlainMasterData::record({{1, name}, {2, QString::number(lengthMm)}, {3, QString::number(widthMm)},
                                             {4, QString::number(thickness)}, {5, trim}, {6, kerf}, {7, grain},
                                             {15, QString::number(count)}});
}

inline classic::MasterRecord bar(const QString& name, int lengthMm, int count, const QString& kerf)
{
    return classic::PlainMasterData::record(
        {{1, name}, {2, QString::number(lengthMm)}, {4, kerf}, {10, QString::number(count)}});
}

// A remnant record: id, material, length, width, stock.
inline classic::MasterRecord remnant(const QString& id, const QString& material, int lengthMm, int widthMm, int count = 1)
{
    return classic::PlainMasterData::record({{1, id}, {2, material}, {3, QString::number(lengthMm)},
                                             {4, QString::number(widthMm)}, {5, QString::number(count)}});
}

// Appends an order row: identifier, quantity, material, length, width.
inline int addPart(cutsize::PlainOrderRows& order, const QString& id, int quantity, const QString& material,
                   const QString& length, const QString& width, const QList<std::pair<int, QString>>& more = {})
{
    QList<std::pair<int, QString>> cells{{1, id}, {2, QString::number(quantity)}, {4, material}, {5, length}, {6, width}};
    cells += more;
    return order.addRow(cells);
}

// Settings as the program starts with them, no stock management limits.
inline classic::RunSettings defaults()
{
    classic::RunSettings s;
    s.manageStock = true;
    s.trackBarPrecision = 8;
    s.precisionPosition = 8;
    return s;
}

} // namespace classictest
