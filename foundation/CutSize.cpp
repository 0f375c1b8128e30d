/*
 * Checks the size and quantity cells of order rows and derives cut sizes from them, counting in
 * tenths of a millimetre held as int. The private classifiers sizeFault and quantityFault feed
 * both the optional-number readers and the German messages, so a text reads as a number exactly
 * when no message is produced for it. The row checks read fixed columns of OrderRows: 2 quantity,
 * 4 material, 5 length, 6 width, 7 to 10 edges, 11 and 12 coatings, and 30 and 31 explicit
 * oversize. They also consult a Lookup, whose base versions find nothing. PartCutSize first
 * deducts edge thickness and then adds oversize.
 */
#include "foundation/CutSize.h"

#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cmath>

namespace cutsize {

namespace {

double parseNumber(const QString& text, double def) { return ParseFloat(text, def); }

int roundHalfAway(double v) { return int(RoundHalfAway(v)); }

} // namespace

namespace {
enum class SizeFault { None, NoNumber, Unit, Negative, TooLarge };

// Blank text is no fault and leaves value at 0. Parsing defaults to NaN, so an unreadable text
// fails the finite check. The checks run in order (number, unit, sign, maximum) and the first
// failure decides. A foreign unit made only of letters gives Unit; any other trailing text gives
// NoNumber.
SizeFault sizeFault(const QString& text, double& value)
{
    value = 0;
    if (text.trimmed().isEmpty())
        return SizeFault::None;
    // Read as every reader of the order reads a size; "NAN" is no size.
    value = ParseFloat(text, std::nan(""));
    if (!std::isfinite(value))
        return SizeFault::NoNumber;
    // "12 cm" is no size of 12 mm: a unit written after the number must be the order's own.
    if (const QString unit = NumberUnit(text); !unit.isEmpty() && unit.compare(OrderSizeUnit(), Qt::CaseInsensitive) != 0)
        return std::all_of(unit.begin(), unit.end(), [](QChar c) { return c.isLetter(); }) ? SizeFault::Unit
                                                                                          : SizeFault::NoNumber;
    if (value < 0)
        return SizeFault::Negative;
    if (value > MaxSizeMm)
        return SizeFault::TooLarge;
    return SizeFault::None;
}
} // namespace

QString OrderSizeUnit()
{
    // Any LengthDivisor other than 100 gives "mm".
    return Program().LengthDivisor == 100 ? QStringLiteral("cm") : QStringLiteral("mm");
}

std::optional<int32_t> OrderSizeTenths(const QString& text)
{
    double value = 0;
    if (sizeFault(text, value) != SizeFault::None)
        return std::nullopt;
    // Example: "12.25" reads as 12.25, times 10 is 122.5, and rounding half away from zero gives
    // 123 tenths. Blank text yields 0 tenths, not nullopt.
    return int32_t(RoundHalfAway(value * 10));
}

QString OrderSizeProblem(const QString& caption, const QString& text)
{
    double value = 0;
    // The caption and the trimmed text are quoted once, and each fault appends its own sentence.
    const QString quoted = caption + QStringLiteral(" \"") + text.trimmed() + QStringLiteral("\" ");
    switch (sizeFault(text, value)) {
    case SizeFault::None: return {};
    case SizeFault::NoNumber: return quoted + QStringLiteral("ist keine Zahl.");
    case SizeFault::Unit:
        return quoted + QStringLiteral("ist in \"") + NumberUnit(text) + QStringLiteral("\" angegeben; Größen des Auftrags sind in ")
            + OrderSizeUnit() + QStringLiteral(".");
    case SizeFault::Negative: return quoted + QStringLiteral("darf nicht negativ sein.");
    case SizeFault::TooLarge:
        return quoted + QStringLiteral("ist zu groß (höchstens ") + FormatNumber(MaxSizeMm, 0) + QStringLiteral(").");
    }
    return {};
}

std::optional<std::pair<int32_t, int32_t>> OrderRowSizeTenths(const OrderRows& order, int row)
{
    // Both cells must read; a blank cell counts as 0 tenths.
    const std::optional<int32_t> length = OrderSizeTenths(order.cell(row, 5));
    const std::optional<int32_t> width = OrderSizeTenths(order.cell(row, 6));
    if (!length || !width)
        return std::nullopt;
    return std::make_pair(*length, *width);
}

QString OrderZeroLengthProblem(const QString& lengthText, const QString& widthText)
{
    // The message appears only for a length that reads as 0 but is not blank, beside a width that
    // is given and not zero. Example: length "0" with width "300". Width "300" makes the size no
    // article size, so the message appears.
    if (!IsArticleLength(lengthText) || IsArticleSize(lengthText, widthText))
        return {};
    return QStringLiteral("Länge \"") + lengthText.trimmed() + QStringLiteral("\" muss größer als 0 sein.");
}

bool IsBarOnlyMaterial(const QString& material)
{
    // The material is trimmed and passed through UpperText before the prefix is compared.
    return UpperText(material.trimmed()).startsWith(QLatin1String("PFG"));
}

QString OrderZeroWidthProblem(const QString& material, const QString& lengthText, const QString& widthText,
                              const Lookup& lookup)
{
    // An unreadable width is left to OrderSizeProblem; widths at or above MinBoardPartWidthTenths
    // pass.
    const std::optional<int32_t> width = OrderSizeTenths(widthText);
    if (!width || *width >= MinBoardPartWidthTenths)
        return {};
    // A width of 0 or none makes a bar part where a length stands beside it;
    // without a length the row is an article (or a part without a length).
    if (*width == 0 && OrderSizeTenths(lengthText).value_or(0) <= 0)
        return {};
    // Only materials that Lookup knows as board, and that are not bar-only, are held to the
    // minimum width.
    if (!IsBoardPartMaterial(material, lookup))
        return {};
    const QString quoted = QStringLiteral("Breite \"") + widthText.trimmed() + QStringLiteral("\" ");
    // Messages are chosen in this order: positive but too narrow, then blank, then an explicit
    // zero.
    if (*width > 0)
        return quoted + QStringLiteral("ist zu klein (mindestens ") + FormatNumber(MinBoardPartWidthTenths / 10.0, 1)
            + QStringLiteral(").");
    if (widthText.trimmed().isEmpty())
        return QStringLiteral("Breite fehlt.");
    return quoted + QStringLiteral("muss größer als 0 sein.");
}

bool OrderRowMissesWidth(const OrderRows& order, int row, const Lookup& lookup)
{
    return !OrderZeroWidthProblem(order.cell(row, 4), order.cell(row, 5), order.cell(row, 6), lookup).isEmpty();
}

bool IsBoardPartMaterial(const QString& material, const Lookup& lookup)
{
    // The trimmed material must be non-empty and known as board material to Lookup. The base
    // Lookup knows none, so with it this is false.
    return !IsBarOnlyMaterial(material) && !material.trimmed().isEmpty() && lookup.isBoardMaterial(material.trimmed());
}

QString OrderMissingLengthProblem(const QString& material, const QString& lengthText, const QString& widthText,
                                  const Lookup& lookup)
{
    // A complaint arises only when the length is blank and the width is given and not zero. An
    // unreadable width counts as non-zero through value_or(-1).
    if (!lengthText.trimmed().isEmpty() || widthText.trimmed().isEmpty() || OrderSizeTenths(widthText).value_or(-1) == 0)
        return {};
    if (!IsBoardPartMaterial(material, lookup))
        return {};
    return QStringLiteral("Länge fehlt.");
}

bool IsArticleRow(const QString& material, const QString& lengthText, const QString& widthText, const Lookup& lookup)
{
    // A blank length beside the width of a board material draws "Länge fehlt", so such a row is
    // not an article.
    return IsArticleSize(lengthText, widthText) && OrderMissingLengthProblem(material, lengthText, widthText, lookup).isEmpty();
}

bool IsBoardPartWithoutLength(const QString& material, const QString& lengthText, const QString& widthText,
                              const Lookup& lookup)
{
    // Example: blank length and width "500" with a board material. The length counts as an article
    // length, but the row is no article row because its length is missing, so the result is true.
    return IsArticleLength(lengthText) && IsBoardPartMaterial(material, lookup)
        && !IsArticleRow(material, lengthText, widthText, lookup);
}

QString OrderCutSizeProblem(const OrderRows& order, int row, const Options& options, const Lookup& lookup)
{
    const QString material = order.cell(row, 4), lengthText = order.cell(row, 5), widthText = order.cell(row, 6);
    const std::optional<std::pair<int32_t, int32_t>> size = OrderRowSizeTenths(order, row);
    // Rows whose sizes do not read, whose length is not positive or whose width is refused are
    // left to the other checks.
    if (!size || size->first <= 0 || OrderRowMissesWidth(order, row, lookup))
        return {};
    // A part of a material whose parts are always bars, or one without a
    // width (a tenth is the plan line's bar), is a bar part: its width is
    // the bar's.
    const bool board = size->second >= MinBoardPartWidthTenths && !IsBarOnlyMaterial(material);
    int length = size->first, width = size->second;
    PartCutSize(length, width, order, row, QLatin1Char('P'), options, lookup);
    const QString cut = QStringLiteral("\" ergibt das Schnittmaß ");
    const QString counted = QStringLiteral(" (Kanten und Übermaß eingerechnet)");
    // Whole millimetres print without decimals and others with one decimal: 1250 gives 125, and
    // 1255 gives 125.5 in FormatNumber's style.
    auto tenths = [](int v) { return FormatNumber(v / 10.0, v % 10 == 0 ? 0 : 1); };
    // The edge deduction can bring the length to zero or below. Example: a length of 2 mm with two
    // 1 mm edges loses 20 tenths and ends at 0.
    if (length <= 0)
        return QStringLiteral("Länge \"") + lengthText.trimmed() + cut + tenths(length) + counted
            + QStringLiteral(" und muss größer als 0 sein.");
    if (board && width < MinBoardPartWidthTenths)
        return QStringLiteral("Breite \"") + widthText.trimmed() + cut + tenths(width) + counted
            + QStringLiteral(" und ist zu klein (mindestens ") + FormatNumber(MinBoardPartWidthTenths / 10.0, 1)
            + QStringLiteral(").");
    return {};
}

bool OrderRowSizeRefused(const OrderRows& order, int row, const Lookup& lookup, const Options& options)
{
    return OrderRowMissesWidth(order, row, lookup) || !OrderCutSizeProblem(order, row, options, lookup).isEmpty();
}

QStringList OrderRowSizeProblems(const OrderRows& order, int row, const Lookup& lookup, const Options& options)
{
    QStringList problems;
    const QString material = order.cell(row, 4), lengthText = order.cell(row, 5), widthText = order.cell(row, 6);
    // Length checks form a chain: a format fault, then a missing length, then a zero length. An
    // article size stops here with no problems, so article rows get no width or cut checks.
    const QString length = OrderSizeProblem(QStringLiteral("Länge"), lengthText);
    if (!length.isEmpty())
        problems.append(length);
    else if (const QString missing = OrderMissingLengthProblem(material, lengthText, widthText, lookup); !missing.isEmpty())
        problems.append(missing);
    else if (IsArticleSize(lengthText, widthText))
        return problems;
    else if (const QString zero = OrderZeroLengthProblem(lengthText, widthText); !zero.isEmpty())
        problems.append(zero);
    const QString width = OrderSizeProblem(QStringLiteral("Breite"), widthText);
    if (!width.isEmpty())
        problems.append(width);
    else if (const QString narrow = OrderZeroWidthProblem(material, lengthText, widthText, lookup); !narrow.isEmpty())
        problems.append(narrow);
    // The cut size is checked only when every plain check passed, because it needs readable,
    // positive sizes.
    if (problems.isEmpty())
        if (const QString cut = OrderCutSizeProblem(order, row, options, lookup); !cut.isEmpty())
            problems.append(cut);
    return problems;
}

namespace {
enum class QuantityFault { None, NoNumber, Negative, Fraction, TooLarge };

// Checks run in the same order as sizeFault, without the unit test. A fraction beyond 1e-9 fails,
// so "2.5" is refused.
QuantityFault quantityFault(const QString& text, double& value)
{
    value = 0;
    if (text.trimmed().isEmpty())
        return QuantityFault::None;
    value = ParseFloat(text, std::nan(""));
    if (!std::isfinite(value))
        return QuantityFault::NoNumber;
    if (value < 0)
        return QuantityFault::Negative;
    if (std::abs(value - std::round(value)) > 1e-9)
        return QuantityFault::Fraction;
    if (value > MaxQuantity)
        return QuantityFault::TooLarge;
    return QuantityFault::None;
}
} // namespace

std::optional<int32_t> OrderQuantity(const QString& text)
{
    double value = 0;
    if (quantityFault(text, value) != QuantityFault::None)
        return std::nullopt;
    // Rounding gives the whole number that the tolerance accepted.
    return int32_t(std::round(value));
}

QString OrderQuantityProblem(const QString& caption, const QString& text)
{
    double value = 0;
    const QString quoted = caption + QStringLiteral(" \"") + text.trimmed() + QStringLiteral("\" ");
    switch (quantityFault(text, value)) {
    case QuantityFault::None: return {};
    case QuantityFault::NoNumber: return quoted + QStringLiteral("ist keine Zahl.");
    case QuantityFault::Negative: return quoted + QStringLiteral("darf nicht negativ sein.");
    case QuantityFault::Fraction: return quoted + QStringLiteral("ist keine ganze Zahl.");
    case QuantityFault::TooLarge:
        return quoted + QStringLiteral("ist zu groß (höchstens ") + FormatNumber(MaxQuantity, 0) + QStringLiteral(").");
    }
    return {};
}

bool IsArticleLength(const QString& lengthText)
{
    // Blank text and "0" both give 0 tenths. An unreadable text gives -1 through value_or and does
    // not count.
    return OrderSizeTenths(lengthText).value_or(-1) == 0;
}

bool IsArticleSize(const QString& lengthText, const QString& widthText)
{
    if (!IsArticleLength(lengthText))
        return false;
    return lengthText.trimmed().isEmpty() || widthText.trimmed().isEmpty() || OrderSizeTenths(widthText).value_or(-1) == 0;
}

QString OrderRowQuantityProblem(const OrderRows& order, int row, const Lookup& lookup, const QString& caption)
{
    // Article rows carry no quantity check.
    if (IsArticleRow(order.cell(row, 4), order.cell(row, 5), order.cell(row, 6), lookup))
        return {};
    return OrderQuantityProblem(caption, order.cell(row, 2));
}

QStringList OrderRowPartProblems(const OrderRows& order, int row, const Lookup& lookup, const Options& options,
                                 const QString& quantityCaption)
{
    // A quantity problem hides the size problems. A blank or zero quantity skips the size checks
    // entirely.
    if (const QString p = OrderRowQuantityProblem(order, row, lookup, quantityCaption); !p.isEmpty())
        return {p};
    if (OrderQuantity(order.cell(row, 2)).value_or(0) == 0)
        return {};
    return OrderRowSizeProblems(order, row, lookup, options);
}

QString PlainOrderRows::cell(int row, int column) const
{
    // Rows count from 1 and columns from 0; out-of-range cells read as an empty string.
    if (row < 1 || row > rows_.size())
        return {};
    const QStringList& r = rows_[row - 1];
    return column >= 0 && column < r.size() ? r[column] : QString();
}

void PlainOrderRows::setCell(int row, int column, const QString& text)
{
    // Grows the rows and then the columns as needed; row must be at least 1.
    while (rows_.size() < row)
        rows_.append(QStringList());
    QStringList& r = rows_[row - 1];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
}

int PlainOrderRows::addRow(const QList<std::pair<int, QString>>& cells)
{
    // The new row's number is the count plus one, and column 0 receives it as text. The cells are
    // then set in list order, so a later entry for the same column wins.
    const int row = int(rows_.size()) + 1;
    rows_.append(QStringList());
    setCell(row, 0, QString::number(row));
    for (const auto& c : cells)
        setCell(row, c.first, c.second);
    return row;
}

Options Options::fromSettings()
{
    Options o;
    o.deductEdges = settings::checked(QStringLiteral("Kantenstaerke"));
    o.withOversize = settings::checked(QStringLiteral("Mit_Uebermass"));
    o.oversizePerEdge = settings::checked(QStringLiteral("Kantenuebermass"));
    o.oversizeGrid = settings::rows(QStringLiteral("UebermassGrid"));
    return o;
}

// The base Lookup knows no thicknesses, oversizes or board materials, and passes codes through
// unchanged as names.
std::optional<QString> Lookup::edgeThicknessText(const QString&) const { return std::nullopt; }
std::optional<std::pair<QString, QString>> Lookup::boardOversizeText(const QString&) const { return std::nullopt; }
QString Lookup::edgeNameOfCode(const QString& text) const { return text; }
QString Lookup::coatingNameOfCode(const QString& text) const { return text; }
bool Lookup::isBoardMaterial(const QString&) const { return false; }

// An empty cell is 0 mm. Otherwise the code is turned into a name, and a thickness text from
// Lookup wins. Failing that, the name's digits, commas and dots are collected and parsed, so "Rand
// 2.0" gives 2. A name starting with "ÜB" gives a negative thickness, so deducting it enlarges the
// size.
double EdgeThicknessMm(const QString& cell, const Lookup& lookup)
{
    if (cell.isEmpty())
        return 0;
    const QString name = lookup.edgeNameOfCode(cell);
    if (auto t = lookup.edgeThicknessText(name))
        return parseNumber(*t, 0);
    QString digits;
    for (QChar c : name) {
        if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.'))
            digits += c;
    }
    double v = parseNumber(digits, 0);
    if (name.startsWith(QStringLiteral("ÜB")))
        v = -v;
    return v;
}

void DeductEdgeThickness(int& length, int& width, const OrderRows& order, int row, const Lookup& lookup)
{
    // Length loses the edges in columns 8 and 10, and width loses those in columns 7 and 9, in
    // tenths. Example: edges of 2 and 0.4 mm give (2 + 0.4) * 10 = 24 tenths. Sizes that are not
    // positive stay as they are.
    if (length > 0)
        length -= roundHalfAway((EdgeThicknessMm(order.cell(row, 8), lookup) +
                                 EdgeThicknessMm(order.cell(row, 10), lookup)) * 10);
    if (width > 0)
        width -= roundHalfAway((EdgeThicknessMm(order.cell(row, 7), lookup) +
                                EdgeThicknessMm(order.cell(row, 9), lookup)) * 10);
}

std::pair<double, double> MaterialOversize(const QString& material, const QString& front, const QString& left,
                                           const QString& back, const QString& right, const Options& options,
                                           const Lookup& lookup)
{
    // Without oversize the result is zeros. Grid rows hold the material in column 1 and the length
    // and width oversize in mm in columns 2 and 3. The loop does not stop, so the last row that
    // matches the upper-cased material wins.
    double oL = 0, oW = 0;
    const QString m = material.toUpper();
    if (!options.withOversize)
        return {0, 0};
    bool matched = false;
    for (const QStringList& r : options.oversizeGrid) {
        if (r.value(1).toUpper() == m) {
            oL = parseNumber(r.value(2), 0);
            oW = parseNumber(r.value(3), 0);
            matched = true;
        }
    }
    if (!matched) {
        // With no match, a first grid row with an empty material serves as the default; only
        // without one is Lookup asked.
        if (!options.oversizeGrid.isEmpty() && options.oversizeGrid.first().value(1).isEmpty()) {
            oL = parseNumber(options.oversizeGrid.first().value(2), 0);
            oW = parseNumber(options.oversizeGrid.first().value(3), 0);
        } else if (auto b = lookup.boardOversizeText(m)) {
            oL = parseNumber(b->first, 0);
            oW = parseNumber(b->second, 0);
        }
    }
    if (options.oversizePerEdge) {
        // Per edge: the length oversize is multiplied by the number of filled left and right edge
        // cells (8 and 10), and the width oversize by the filled front and back cells (7 and 9).
        // Example: 1 mm with both side edges filled gives 2 mm.
        oL *= int(!left.isEmpty()) + int(!right.isEmpty());
        oW *= int(!front.isEmpty()) + int(!back.isEmpty());
    }
    return {oL, oW};
}

void ApplyOversize(int& length, int& width, const OrderRows& order, int row, QChar kind, const Options& options,
                   const Lookup& lookup)
{
    QString material;
    // Kinds '1' and '2' take the coating codes in columns 11 and 12 through Lookup, and 'P' takes
    // the row's material. Any other kind leaves the material empty.
    if (kind == QLatin1Char('1'))
        material = lookup.coatingNameOfCode(order.cell(row, 11));
    else if (kind == QLatin1Char('2'))
        material = lookup.coatingNameOfCode(order.cell(row, 12));
    else if (kind == QLatin1Char('P'))
        material = order.cell(row, 4);
    const bool coating = kind == QLatin1Char('1') || kind == QLatin1Char('2');
    // For anything that is not a coating, an oversize given in column 30 or 31 replaces the
    // material oversize. It is added even to sizes that are zero or negative. Example: "2" adds 20
    // tenths.
    if (!coating && (!order.cell(row, 30).isEmpty() || !order.cell(row, 31).isEmpty())) {
        length += roundHalfAway(parseNumber(order.cell(row, 30), 0) * 10);
        width += roundHalfAway(parseNumber(order.cell(row, 31), 0) * 10);
        return;
    }
    const auto [oL, oW] = MaterialOversize(material, order.cell(row, 7), order.cell(row, 8), order.cell(row, 9),
                                           order.cell(row, 10), options, lookup);
    // Material oversize is added only to positive sizes.
    if (length > 0)
        length += roundHalfAway(oL * 10);
    if (width > 0)
        width += roundHalfAway(oW * 10);
}

void PartCutSize(int& length, int& width, const OrderRows& order, int row, QChar kind, const Options& options,
                 const Lookup& lookup)
{
    // Edges are deducted only for the part itself and only when the option is set; coatings keep
    // their size.
    if (kind == QLatin1Char('P') && options.deductEdges)
        DeductEdgeThickness(length, width, order, row, lookup);
    ApplyOversize(length, width, order, row, kind, options, lookup);
}

void DeductRowEdgesMm(double& length, double& width, const OrderRows& order, int row, const Lookup& lookup)
{
    // The detour through tenths rounds the result to 0.1 mm: 100.26 becomes 1003 tenths, then
    // 100.3.
    int l = roundHalfAway(length * 10);
    int w = roundHalfAway(width * 10);
    DeductEdgeThickness(l, w, order, row, lookup);
    length = l / 10.0;
    width = w / 10.0;
}

} // namespace cutsize
