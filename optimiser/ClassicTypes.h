#pragma once
// Types shared by the parts of the classic engine: the stock list, the
// material record, the part table and the cutting plan.
//
// Lengths are integer tenths of a millimetre, areas square millimetres
// (64-bit). A width of 1 tenth marks a bar.

#include "foundation/CutSize.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace classic {

// One stock board size, remnant or flaw board of the material being optimised.
struct TBestandRec {
    int32_t length = 0;
    int32_t width = 0;      // 1 for a bar
    int32_t count = 0;      // 999999 = unlimited
    int32_t used = 0;
    QString name;           // remnant id; for a flaw board its own index as text
    QString text;           // flaw board identifier
    bool remnant = false;
    bool special = false;   // preferred board
};
using TBestandArray = std::vector<TBestandRec>;

constexpr int32_t UnlimitedCount = 999999;
// No board, bar or remnant is longer or wider (mm); a size beyond is a
// damaged record. Sizes are held in tenths of a millimetre in 32 bits.
constexpr double MaxStockSizeMm = cutsize::MaxSizeMm;

// The material record of the classic engine.
struct stamm_platten_rec {
    QString name;                    // upper case, with "-QUER" for a cross roll
    bool turnable = false;           // parts may turn (no grain)
    bool notOptimised = false;       // Struktur "B"
    int32_t kerf = 0;
    std::array<int32_t, 4> trims{};        // in force: left, right, top, bottom
    std::array<int32_t, 4> normalTrims{};  // as read
    int32_t reducedTrim = -1;        // negative: none
    int thickness = 0;               // whole mm, 0 when not a number or above 255
    int32_t oversizeLength = 0, oversizeWidth = 0;
    bool crossRoll = false;
    bool isBar = false;
    TBestandArray stock;
    int32_t currentEntry = -1;
    int32_t stackCount = 0;          // board column 94
};

enum TrimSide { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// One part type: an order row and kind of part.
struct TPartTypeRec {
    int row = 0;
    QChar kind = QLatin1Char('P');   // 'P', '1', '2'
    int sourceRow = 0;
    QString identifier;
    int32_t quantity = 0;
    int32_t length = 0;              // cut size, tenths
    int32_t width = 0;               // 1 for a bar part
    QString material;
    int thickness = 0;
    std::array<QString, 4> edges;    // front, left, back, right
    std::array<QString, 2> coatings; // top, bottom
    QString veneerText;              // orientation letter + group code (<= 4 chars)
    bool priority = false;
    QChar turnCode = QLatin1Char(' ');
};

constexpr int MaxPartTypes = 5000;
constexpr int MaxPlanEntries = 400;
constexpr int MaxDepth = 100;

// One placed block, offcut or series region.
struct TPlanEntryRec {
    int32_t x = 0, y = 0;
    int32_t partType = 0;            // > 0 part type, 0 offcut, < 0 minus the series-table row
    int32_t nx = 1, ny = 1;          // pieces along x and y (never wrap)
    int32_t length = 0, width = 0;   // offcut / region size
    bool turned = false;
    bool stripAlongY = false;
    int32_t stripSize = 0;
    char stripText[11] = {0};
    int64_t used = 0;                // this entry's share of the plan's used area
    int64_t score = 0;               // and of its score
};

struct TPlanRec {
    int64_t usedArea = 0;
    int64_t largestEmpty = 0;
    int64_t score = 0;
    int32_t boardLength = 0, boardWidth = 0;
    int32_t stockIndex = -1;
    bool remnant = false;
    std::array<int32_t, 4> trims{};
    int count = 0;
    std::array<TPlanEntryRec, MaxPlanEntries> entries;

    void clear()
    {
        usedArea = largestEmpty = score = 0;
        boardLength = boardWidth = 0;
        stockIndex = -1;
        remnant = false;
        trims = {};
        count = 0;
    }
    bool hasEntries() const { return count > 0; }
};

struct Rect {
    int32_t x = 0, y = 0, dx = 0, dy = 0;
};

// AreaMm2: 0 when a side is not positive, else length / 100 x width rounded
// half away from zero (tenths x tenths / 100 = mm²). Inline: the packing
// asks it for every trial.
inline int64_t AreaMm2(int64_t length, int64_t width)
{
    if (length <= 0 || width <= 0)
        return 0;
    return (length * width + 50) / 100;
}

} // namespace classic
