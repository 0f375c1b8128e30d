#pragma once
// Seeded benchmark orders shared by the engine benchmarks: parts of one
// board material on 2800 x 2070 mm boards, kerf 4.4 mm, trims 10 mm, with or
// without grain. The same seed always gives the same order.

#include <cstdint>
#include <random>
#include <vector>

namespace benchorders {

struct Row {
    int row = 0;           // order row, from 1
    int material = 0;      // 0 unless the order has several materials
    int quantity = 0;
    int lengthTenths = 0;  // cut size in tenths of a millimetre
    int widthTenths = 0;
    char rotation = ' ';   // ' ' may turn unless the material has grain
};

struct Order {
    std::vector<Row> rows;
    int pieces = 0;                    // sum of the quantities
    bool grain = false;
    int boardLengthTenths = 28000;
    int boardWidthTenths = 20700;
    int kerfTenths = 44;
    int trimTenths = 100;              // on every side

    // Usable board area and total part area in square millimetres.
    double usableAreaMm2() const
    {
        return double(boardLengthTenths - 2 * trimTenths) * double(boardWidthTenths - 2 * trimTenths) / 100.0;
    }
    double partAreaMm2() const
    {
        double a = 0;
        for (const Row& r : rows)
            a += double(r.quantity) * r.lengthTenths * r.widthTenths / 100.0;
        return a;
    }
    // Lower bound of the boards needed by area alone.
    int areaBound() const
    {
        const double n = partAreaMm2() / usableAreaMm2();
        const int b = int(n);
        return b < n ? b + 1 : b;
    }
};

// An order of `pieces` pieces in rows of 1 to 8 pieces: mostly cabinet parts
// (150 to 1400 mm long, 80 to 900 mm wide, whole millimetres), every tenth
// row a large panel (up to 2400 x 1200 mm).
inline Order generate(std::uint32_t seed, int pieces, bool grain)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) { return lo + int(rng() % std::uint32_t(hi - lo + 1)); };
    Order o;
    o.grain = grain;
    int row = 0;
    while (o.pieces < pieces) {
        Row r;
        r.row = ++row;
        r.quantity = std::min(uniform(1, 8), pieces - o.pieces);
        if (row % 10 == 0) {
            r.lengthTenths = uniform(1200, 2400) * 10;
            r.widthTenths = uniform(500, 1200) * 10;
        } else {
            r.lengthTenths = uniform(150, 1400) * 10;
            r.widthTenths = uniform(80, 900) * 10;
        }
        o.pieces += r.quantity;
        o.rows.push_back(r);
    }
    return o;
}

// An order of `rows` rows drawn as above, each row in one of `materials`
// materials chosen at random (the parts' measures are those of generate).
inline Order generateRows(std::uint32_t seed, int rows, int materials)
{
    Order o = generate(seed, rows * 8, false);   // at least `rows` rows (at most 8 pieces each)
    o.rows.resize(std::size_t(rows));
    std::mt19937 rng(seed ^ 0x9e3779b9u);
    o.pieces = 0;
    for (Row& r : o.rows) {
        r.material = int(rng() % std::uint32_t(materials));
        o.pieces += r.quantity;
    }
    return o;
}

} // namespace benchorders
