#pragma once
// The packing constraints of the program's special modes, as the classic
// engine consults them while it packs a board:
//  - flaws of the flaw board (or the parts already on a truck) that no part may
//    cover: the rectangle is filled around a flaw at its corner, and blocks
//    shrink before a flawed piece;
//  - machine safety zones at the board edges that no block may lie in wholly;
//  - the limit on the sequence of cut directions ([Optimierung] Schnittfolge);
//  - the raster of the GFK mode;
//  - series parts that fill the offcuts of a packed board;
//  - the part choices of the truck-loading variant (priority levels) and of
//    the variant "WELLE" (placement rules of order columns 25 and 27).
//
// The small rules are free functions so they can be checked one by one; the
// ProgramConstraints class binds them to the engine and the flaw data.

#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/FlawData.h"

#include <QList>
#include <QString>
#include <map>
#include <memory>

namespace classic {

// A flaw area in packing coordinates (inside the trims).
struct FlawRect {
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    QString name;
};

// The first flaw whose open area meets the rectangle (x, y, dx, dy); -1 none.
int FindFlawInRect(const QList<FlawRect>& flaws, int32_t dx, int32_t dy, int32_t x, int32_t y);
// Shrinks a block of nx x ny pieces (a x b, kerf between them) at the corner
// of r before its first flawed piece: columns go when fewer pieces are lost
// that way, rows otherwise.
void LimitClusterAtFlaws(const QList<FlawRect>& flaws, int32_t a, int32_t b, const Rect& r, int32_t kerf, int32_t& nx,
                         int32_t& ny);

// Letters of the safety zones a block lies in wholly ("U", "O", "R", "L", in
// this order); zone width v on the board being packed (length x width).
QString SafetyZoneLetters(int32_t x, int32_t y, int32_t w, int32_t h, int32_t length, int32_t width, int32_t v,
                          bool bottom, bool top, bool right, bool left);

// The cut text after a cut in direction `letter` ("S"/"s" vertical, "W"/"w"
// horizontal; upper case the cut of the block, lower case the other one).
// Empty while no sequence is set.
QString CutSequenceText(const QString& sequence, const QString& text, QChar letter);
// May a rectangle with this cut text be filled?
bool CutSequenceAllowed(const QString& sequence, const QString& text);

// a raised to the next multiple of b (b <= 0: a).
int32_t RoundUpToMultiple(int32_t a, int32_t b);
// The rectangle starts on the raster; it shrinks by what its start moved.
void AlignToRaster(Rect& r, int32_t rasterX, int32_t rasterY);

// Truck-loading variant: a part type with priority level r > 0 waits while a
// part type with a smaller level has pieces left.
bool PriorityAllows(const std::vector<uint8_t>& levels, const int32_t* remaining, int count, int partType);

class ProgramConstraints : public ClassicConstraints {
public:
    ProgramConstraints(const RunSettings& settings, const cutsize::OrderRows& order,
                       flaw::FlawData& data = flaw::ProgramFlawData());

    bool splitAroundFlaw(ClassicEngine& engine, int32_t a, int32_t b, const Rect& r, TPlanRec& blockPlan,
                         int32_t* quantities) override;
    void limitClusterAtFlaws(int32_t a, int32_t b, const Rect& r, int32_t kerf, int32_t& nx, int32_t& ny) override;
    bool addFlawBoards(const QString& material, TBestandArray& stock) override;
    void useFlawBoardOf(ClassicEngine& engine, int stockIndex, const std::array<int32_t, 4>& trims) override;
    int truckLargestPartMm() override { return largestPartMm_; }
    void clearFlawBoard() override;
    int flawUtilisation() override;
    void writeFlawLines(QStringList& result, bool truckMode) override;
    QString blockInSafetyZone(ClassicEngine& engine, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void cutSequenceText(const char* text, char letter, char* out11) override;
    bool cutSequenceAllowed(const char* text) override;
    void alignToRaster(ClassicEngine& engine, Rect& r) override;
    void addSeriesRegions(ClassicEngine& engine, TPlanRec& plan) override;
    bool priorityAllows(ClassicEngine& engine, int partType) override;
    int chooseNextWebPart(ClassicEngine& engine, Rect& r, bool& turnedOnly, int previous) override;

    // Fills an offcut with series parts; false when no series part applies.
    bool FillSeriesParts(ClassicEngine& engine, const Rect& offcut, TPlanRec& plan);

    // The flaws in force (packing coordinates).
    const QList<FlawRect>& flaws() const { return flaws_; }

private:
    void selectLine(int line);

    RunSettings settings_;
    const cutsize::OrderRows& order_;
    flaw::FlawData& data_;
    QString sequence_;                 // Schnittfolge, upper case
    QList<FlawRect> flaws_;
    std::map<int, int> stockToLine_;   // stock entry -> line of the flaw list
    int largestPartMm_ = 0;
};

// The constraints the program packs with under these settings.
std::unique_ptr<ClassicConstraints> MakeProgramConstraints(const RunSettings& settings, const cutsize::OrderRows& order);

} // namespace classic
