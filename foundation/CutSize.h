#pragma once
// The size the saw must cut for an order row: edge thicknesses deducted,
// oversize for later machining added. Sizes are integer tenths of a
// millimetre; the order and the master data hold millimetres.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace cutsize {

// Read access to the part rows of an order: cell texts by row (1-based) and
// column number of the order grid (1 identifier, 2 quantity, 4 material,
// 5 length, 6 width, 7-10 edges front/left/back/right, 11-12 coatings, ...).
class OrderRows {
public:
    virtual ~OrderRows() = default;
    virtual int lastRow() const = 0;
    virtual QString cell(int row, int column) const = 0;
};

// A plain list of rows: rows()[0] is row 1, each a list of cells where
// cells[0] is column 0 (the running number).
class PlainOrderRows : public OrderRows {
public:
    PlainOrderRows() = default;
    explicit PlainOrderRows(QList<QStringList> rows) : rows_(std::move(rows)) {}
    int lastRow() const override { return int(rows_.size()); }
    QString cell(int row, int column) const override;
    void setCell(int row, int column, const QString& text);
    // Appends a row from (column, text) pairs; returns its row number.
    int addRow(const QList<std::pair<int, QString>>& cells);
    QList<QStringList>& rows() { return rows_; }
private:
    QList<QStringList> rows_;
};

// No part, board, bar or remnant is longer or wider than this (mm, or cm
// with "Alle Eingaben in cm"); sizes are held in tenths in 32 bits.
constexpr double MaxSizeMm = 100000;

// The unit of the order's sizes: "mm", or "cm" while all input is in
// centimetres (set by the optimisation run from its settings).
QString OrderSizeUnit();
// A length or width cell of an order row as the engines take it, in tenths:
// an empty cell is 0 (a length of 0 makes an article row, a width of 0 a bar
// part). nullopt when the text is no number, names a unit other than the
// order's after its number ("12 cm" in an order in mm), is negative or is
// larger than MaxSizeMm: such a part cannot be cut.
std::optional<int32_t> OrderSizeTenths(const QString& text);
// Why OrderSizeTenths refuses the text of the size named by caption
// ("Länge", "Breite"), in German: "Länge \"abc\" ist keine Zahl.", ""
// when the text is taken.
QString OrderSizeProblem(const QString& caption, const QString& text);
// Length and width of an order row (columns 5 and 6) in tenths; nullopt when
// either is refused.
std::optional<std::pair<int32_t, int32_t>> OrderRowSizeTenths(const OrderRows& order, int row);
class Lookup;
struct Options;
// The refused sizes of an order row, one text each ("Länge \"-5\" darf
// nicht negativ sein."). An article row (IsArticleRow) has none: its width
// is not judged; a length of 0 beside a width is refused
// (OrderZeroLengthProblem), and so is a part of a board material without a
// length (OrderMissingLengthProblem) or without a width the plan line can
// hold (OrderZeroWidthProblem), and a part whose cut size, by `options`, is
// none (OrderCutSizeProblem).
QStringList OrderRowSizeProblems(const OrderRows& order, int row, const Lookup& lookup, const Options& options);

// No row asks for more pieces than this.
constexpr int32_t MaxQuantity = 1000000;

// The quantity cell of an order row (column 2) as the engines take it: an
// empty cell is 0 (nothing to cut). nullopt when the text is no number, is
// negative, is no whole number ("1,5") or is larger than MaxQuantity: such a
// row cannot be cut.
std::optional<int32_t> OrderQuantity(const QString& text);
// Why OrderQuantity refuses the text, in German, with the caption of the
// quantity ("Stück \"x\" ist keine Zahl."); "" when it is taken.
QString OrderQuantityProblem(const QString& caption, const QString& text);
// A length that is empty or 0: the row is an article row (its quantity may
// be a fraction, "1,5" m) unless a width stands beside a 0 (IsArticleSize);
// any other length, one that is refused too, makes a part row, which the
// engines cut.
bool IsArticleLength(const QString& lengthText);
// An article row by its sizes: no length, or a length of 0 ("0", "-0")
// with no width or a width of 0. A length of 0 beside a width is a part
// no engine can cut.
bool IsArticleSize(const QString& lengthText, const QString& widthText);
// Why a length of 0 beside a width is refused ("Länge \"0\" muss größer als
// 0 sein."); "" for any other length and for an article row.
QString OrderZeroLengthProblem(const QString& lengthText, const QString& widthText);
// A material whose parts are always bar parts, whatever width a row gives
// ("PFG..."; letter case aside).
bool IsBarOnlyMaterial(const QString& material);
// The narrowest board part a plan line holds, in tenths: a width of one
// tenth is written "0" there, which marks a bar.
constexpr int32_t MinBoardPartWidthTenths = 2;
// A length beside a width that is empty or 0 ("0", "0,0", "-0") reads as a
// bar part. Only a bar material has bar parts: on a board material
// (Lookup::isBoardMaterial, not IsBarOnlyMaterial) the part has no width and
// no engine cuts it; nor does it cut one whose width rounds to a tenth
// ("0,1", "0,05"), which the plan line would write as a bar's. Why it is
// refused ("Breite \"0\" muss größer als 0 sein.", "Breite fehlt.",
// "Breite \"0,1\" ist zu klein (mindestens 0,2)."); "" for any other row.
QString OrderZeroWidthProblem(const QString& material, const QString& lengthText, const QString& widthText,
                              const Lookup& lookup);
// The same for an order row (columns 4, 5 and 6): true when no engine places
// its part for want of a width.
bool OrderRowMissesWidth(const OrderRows& order, int row, const Lookup& lookup);
// The size the saw cuts of a board part of an order row (PartCutSize, kind
// 'P'), when its typed sizes are taken: a cut length of 0 or less, or on a
// board part a cut width below MinBoardPartWidthTenths, is no part the plan
// line can hold ("Breite \"4\" ergibt das Schnittmaß -0,4 (Kanten und
// Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."); "" otherwise.
QString OrderCutSizeProblem(const OrderRows& order, int row, const Options& options, const Lookup& lookup);
// A row the engines leave off every plan for its sizes although it asks for
// a part: a board part without a width the plan line holds
// (OrderRowMissesWidth) or a cut size that is none (OrderCutSizeProblem).
// The run names it (OrderRowSizeProblems).
bool OrderRowSizeRefused(const OrderRows& order, int row, const Lookup& lookup, const Options& options);
// A material whose parts are board parts: one of the board table
// (Lookup::isBoardMaterial) that is not a bar-only material.
bool IsBoardPartMaterial(const QString& material, const Lookup& lookup);
// No length beside a width on a board material (Lookup::isBoardMaterial,
// not IsBarOnlyMaterial): a part whose length is missing, not an article
// (an article has no width). Why it is refused ("Länge fehlt."); "" for any
// other row.
QString OrderMissingLengthProblem(const QString& material, const QString& lengthText, const QString& widthText,
                                  const Lookup& lookup);
// An article row: by its sizes (IsArticleSize), unless it is a part of a
// board material whose length is missing (OrderMissingLengthProblem).
bool IsArticleRow(const QString& material, const QString& lengthText, const QString& widthText, const Lookup& lookup);
// A row whose length alone (empty or 0) reads as an article's but which is
// a board part the run names and does not optimise: a board material
// (IsBoardPartMaterial) with a width beside no length ("Länge fehlt.") or
// beside a length of 0. Where the kind of a row is told by its length, such
// a row is a board part ('P'), never an article; a row of any other
// material keeps the kind its sizes give.
bool IsBoardPartWithoutLength(const QString& material, const QString& lengthText, const QString& widthText,
                              const Lookup& lookup);
// The refused quantity of a part row ("Stück \"1,5\" ist keine ganze
// Zahl."); "" for a quantity that is taken and for an article row
// (IsArticleRow).
QString OrderRowQuantityProblem(const OrderRows& order, int row, const Lookup& lookup,
                                const QString& caption = QStringLiteral("Stück"));
// What the engines refuse of a row: its quantity, else (when it asks for
// pieces) its sizes, the cut size by `options` included; empty when its
// part is cut or it asks for nothing.
QStringList OrderRowPartProblems(const OrderRows& order, int row, const Lookup& lookup, const Options& options,
                                 const QString& quantityCaption = QStringLiteral("Stück"));

// The settings the rule reads (check boxes and the per-material grid of the
// optimisation set-up dialog).
struct Options {
    bool deductEdges = false;       // "Kantenstaerke"
    bool withOversize = false;      // "Mit_Uebermass"
    bool oversizePerEdge = false;   // "Kantenuebermass"
    // Rows of "UebermassGrid": each row's cells by column (index 1 material,
    // 2 oversize length, 3 oversize width; index 0 unused).
    QList<QStringList> oversizeGrid;

    // Snapshot of the settings in force.
    static Options fromSettings();
};

// Master data and order-header lookups the rule needs.
class Lookup {
public:
    virtual ~Lookup() = default;
    // Column 2 (thickness, mm) of the edge table for the edge name, when found.
    virtual std::optional<QString> edgeThicknessText(const QString& edgeName) const;
    // Columns 46 and 47 (oversize length/width, mm) of the board table.
    virtual std::optional<std::pair<QString, QString>> boardOversizeText(const QString& material) const;
    // Edge code "1".."10" to the order header's edge name; other text unchanged.
    virtual QString edgeNameOfCode(const QString& text) const;
    // Coating code to the order header's coating name; other text unchanged.
    virtual QString coatingNameOfCode(const QString& text) const;
    // The material is in the board table (as the engines look a material
    // up: the board table first), so its parts need a width.
    virtual bool isBoardMaterial(const QString& material) const;
};

// Thickness of one edge cell in mm (0 for an empty cell).
double EdgeThicknessMm(const QString& cell, const Lookup& lookup);

void DeductEdgeThickness(int& length, int& width, const OrderRows& order, int row, const Lookup& lookup);
void ApplyOversize(int& length, int& width, const OrderRows& order, int row, QChar kind, const Options& options,
                   const Lookup& lookup);
std::pair<double, double> MaterialOversize(const QString& material, const QString& front, const QString& left,
                                           const QString& back, const QString& right, const Options& options,
                                           const Lookup& lookup);

// The cut size of a part of `kind` ('P' board part, '1' top coating, '2'
// bottom coating) of an order row; length and width in tenths, changed in place.
void PartCutSize(int& length, int& width, const OrderRows& order, int row, QChar kind, const Options& options,
                 const Lookup& lookup);

// Edge deduction on sizes in millimetres (always deducts, whatever
// "Kantenstaerke" says); used for labels.
void DeductRowEdgesMm(double& length, double& width, const OrderRows& order, int row, const Lookup& lookup);

} // namespace cutsize
