/*
 * Holds a text table in memory and reads and writes its file of "|"-separated lines in
 * Windows-1252. TMemoryDataBase keeps each row as the raw line read from the file until a value of
 * it is written, and from then on as a list of cells; Cell reads both forms, and the current row
 * (current_) is the one that navigation, reads and writes work on. Searches that prepare values
 * (upper case or numeric) go through indexes built on first use and updated by Append, SetValue
 * and Delete. loadTable checks the whole file for damage before it replaces any row. saveTable
 * turns the rows back into lines, drops trailing empty values, sorts the lines by the multi-level
 * line order of collationKey and compareLines, and hands the bytes to atomicfile::replaceShared.
 */
#include "foundation/MasterTableFile.h"

#include "platform/AtomicFile.h"
#include "foundation/MasterDataText.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>

// ---------------------------------------------------------------------------
// Locate index: for one column and one way of preparing values, the rows of
// every prepared value in ascending order. It is built on the first Locate of
// that kind and kept in step with every change of the table afterwards, so a
// search gives exactly the first matching row of a scan from the top.

struct TMemoryDataBase::Index {
    // The 0-based column this index covers.
    int position = 0;
    // indexFor's callers set exactly one of the two flags, and prepare looks only at upperCase.
    bool upperCase = false;
    bool numeric = false;
    // Each prepared value maps to the row numbers that hold it, in ascending order.
    QHash<QString, std::vector<int>> rows;

    // The key form of a value: upper-cased text, or otherwise the numeric form from
    // prepareNumeric.
    QString prepare(const QVariant& v) const
    {
        return upperCase ? mastertable::prepareUpper(v) : mastertable::prepareNumeric(v);
    }
    // Inserting at lower_bound keeps the list ascending, so its front is the row a scan from the
    // top would reach first.
    void add(const QString& key, int row)
    {
        auto& list = rows[key];
        list.insert(std::lower_bound(list.begin(), list.end(), row), row);
    }
    // A key or row that is not in the index is ignored. A list that becomes empty is erased, so
    // FindRows never finds a key whose list is empty.
    void remove(const QString& key, int row)
    {
        auto it = rows.find(key);
        if (it == rows.end())
            return;
        auto& list = it.value();
        auto pos = std::lower_bound(list.begin(), list.end(), row);
        if (pos != list.end() && *pos == row)
            list.erase(pos);
        if (list.empty())
            rows.erase(it);
    }
};

// These are defaulted here, where Index is a complete type, because the unique_ptr members need
// the full type to delete it.
TMemoryDataBase::TMemoryDataBase() = default;
TMemoryDataBase::~TMemoryDataBase() = default;

namespace {

// The value at a position of a line read from the file: the text before the
// next "|"; a trailing "|" adds no value. False when the line holds fewer
// values.
bool lineField(const QString& line, int position, QStringView& value)
{
    // For "A||B|", positions 0, 1 and 2 give "A", "" and "B", and position 3 gives false.
    const int n = int(line.size());
    int start = 0;
    for (int p = 0; start < n; ++p) {
        int bar = line.indexOf(u'|', start);
        if (bar < 0)
            bar = n;
        if (p == position) {
            value = QStringView(line).mid(start, bar - start);
            return true;
        }
        start = bar + 1;
    }
    return false;
}

int lineValueCount(const QString& line)
{
    if (line.isEmpty())
        return 0;
    // "A|B" has 1 bar and 1 more value, so 2 values. "A||B|" has 3 bars and no extra, so 3. "|" is
    // one empty value.
    return int(line.count(u'|')) + (line.endsWith(u'|') ? 0 : 1);
}

// Splits the same way lineField does, so a row's cells hold exactly what Cell read from its line
// before the split.
QVariantList splitLine(const QString& line)
{
    QVariantList cells;
    cells.reserve(lineValueCount(line));
    const int n = int(line.size());
    int start = 0;
    while (start < n) {
        int bar = line.indexOf(u'|', start);
        if (bar < 0)
            bar = n;
        cells.append(QVariant(line.mid(start, bar - start)));
        start = bar + 1;
    }
    return cells;
}

} // namespace

QVariant TMemoryDataBase::Cell(int row, int position) const
{
    if (row < 0 || row >= rows_.size() || position < 0)
        return {};
    const RowData& r = rows_[row];
    // A position beyond a split row's cells reads as an invalid QVariant, the same as a position
    // beyond a raw line's values.
    if (r.split)
        return position < r.cells.size() ? r.cells[position] : QVariant();
    QStringView v;
    return lineField(r.line, position, v) ? QVariant(v.toString()) : QVariant();
}

// Returns nullptr once the row has been split. tableLines uses the raw line to copy values out
// without escaping them again.
const QString* TMemoryDataBase::RawText(int row) const
{
    const RowData& r = rows_[row];
    return r.split ? nullptr : &r.line;
}

int TMemoryDataBase::RowSize(int row) const
{
    const RowData& r = rows_[row];
    return r.split ? int(r.cells.size()) : lineValueCount(r.line);
}

// A raw row is split at most once, on the first write to it. The line is then cleared because the
// cells now hold its values.
TMemoryDataBase::RowData& TMemoryDataBase::materialise(int row)
{
    RowData& r = rows_[row];
    if (!r.split) {
        r.cells = splitLine(r.line);
        r.line.clear();
        r.split = true;
    }
    return r;
}

void TMemoryDataBase::SetFieldName(int position, const QString& name)
{
    if (position < 0)
        return;
    // Missing positions are filled with empty names, so a position indexes names_ directly.
    while (names_.size() <= position)
        names_.append(QString());
    names_[position] = name;
}

QString TMemoryDataBase::FieldName(int position) const
{
    return position >= 0 && position < names_.size() ? names_[position] : QString();
}

int TMemoryDataBase::FieldIndex(const QVariant& field) const
{
    // A value that is not a string is taken as a position, so an int 3 gives 3. A QString "3" is
    // looked up as a name instead. A value that cannot convert gives -1.
    if (field.typeId() != QMetaType::QString) {
        bool ok = false;
        const int n = field.toInt(&ok);
        return ok ? n : -1;
    }
    const QString name = field.toString();
    const int i = names_.indexOf(name);
    if (i >= 0)
        return i;
    // An unknown name shows a notice and yields -1, which every caller here treats as "no field".
    platform::showMessage(QStringLiteral("Feld nicht gefunden: \"%1\"").arg(name));
    return -1;
}

// The indexes are dropped with the rows because their row numbers no longer hold. The next search
// builds them again.
void TMemoryDataBase::ClearRows()
{
    rows_.clear();
    current_ = -1;
    indexes_.clear();
}

void TMemoryDataBase::Append()
{
    RowData row;
    // A new row gets one invalid cell per named field and becomes the current row.
    row.cells.resize(names_.size());
    rows_.append(std::move(row));
    current_ = int(rows_.size()) - 1;
    indexesAppendRows(current_);
}

void TMemoryDataBase::AppendRow(QVariantList cells)
{
    RowData row;
    row.cells = std::move(cells);
    rows_.append(std::move(row));
    current_ = int(rows_.size()) - 1;
    indexesAppendRows(current_);
}

// The row is kept raw and unsplit. loadTable fills the table this way.
void TMemoryDataBase::AppendLine(const QString& line)
{
    RowData row;
    row.line = line;
    row.split = false;
    rows_.append(std::move(row));
    current_ = int(rows_.size()) - 1;
    indexesAppendRows(current_);
}

// Adds rows from `from` to the end to every index that exists. Appended rows have the highest
// numbers, so each one lands at the tail of its list.
void TMemoryDataBase::indexesAppendRows(int from)
{
    for (auto& ix : indexes_)
        for (int r = from; r < rows_.size(); ++r)
            ix->add(ix->prepare(Cell(r, ix->position)), r);
}

// Does nothing without a current row. current_ is not changed, so afterwards it names the row that
// followed, or one past the end if the deleted row was the last.
void TMemoryDataBase::Delete()
{
    if (current_ < 0 || current_ >= rows_.size())
        return;
    const int r = current_;
    // After the row's own entries are removed, every larger row number in every index is lowered
    // by one, matching the renumbering done by removeAt. The cost grows with the total number of
    // index entries.
    for (auto& ix : indexes_) {
        ix->remove(ix->prepare(Cell(r, ix->position)), r);
        for (auto it = ix->rows.begin(); it != ix->rows.end(); ++it)
            for (int& x : it.value())
                if (x > r)
                    --x;
    }
    rows_.removeAt(r);
}

bool TMemoryDataBase::First()
{
    // On an empty table, current_ is set to -1 and the result is false.
    if (rows_.isEmpty()) {
        current_ = -1;
        return false;
    }
    current_ = 0;
    return true;
}

bool TMemoryDataBase::Last()
{
    // Returns -1 and false on an empty table.
    current_ = int(rows_.size()) - 1;
    return current_ >= 0;
}

bool TMemoryDataBase::Next()
{
    // Returns false on the last row or on an empty table. From -1 it steps to row 0.
    if (current_ >= rows_.size() - 1)
        return false;
    ++current_;
    return true;
}

bool TMemoryDataBase::Prior()
{
    if (current_ <= 0)
        return false;
    --current_;
    return true;
}

QVariant TMemoryDataBase::GetValue(const QVariant& field) const
{
    // With no current row, or with an unknown field, the result is an invalid QVariant.
    if (current_ < 0 || current_ >= rows_.size())
        return {};
    const int pos = FieldIndex(field);
    if (pos < 0)
        return {};
    return Cell(current_, pos);
}

QString TMemoryDataBase::AsText(const QVariant& field) const
{
    return mdtext::variantText(GetValue(field));
}

int TMemoryDataBase::AsInt(const QVariant& field) const
{
    return mdtext::variantInt(GetValue(field));
}

// The indexes are updated before the cell is overwritten, because remove needs the old prepared
// value. Without this the row would stay listed under its old key.
void TMemoryDataBase::setCell(int row, int position, const QVariant& value)
{
    for (auto& ix : indexes_)
        if (ix->position == position) {
            ix->remove(ix->prepare(Cell(row, position)), row);
            ix->add(ix->prepare(value), row);
        }
    QVariantList& cells = materialise(row).cells;
    if (cells.size() <= position)
        cells.resize(position + 1);
    cells[position] = value;
}

void TMemoryDataBase::SetValue(const QVariant& field, const QVariant& value)
{
    if (current_ < 0)
        return;
    const int pos = FieldIndex(field);
    if (pos < 0)
        return;
    // If current_ points past the end, empty rows are added up to it and entered into the indexes
    // before the write.
    if (current_ >= rows_.size()) {
        const int from = int(rows_.size());
        while (rows_.size() <= current_)
            rows_.append(RowData());
        indexesAppendRows(from);
    }
    setCell(current_, pos, value);
}

// Callers are const, but the first call for a column and preparation builds and caches an index.
// The mutex guards that list against concurrent searches. Rows are pushed in ascending order, so
// every list is sorted without a sort step.
const TMemoryDataBase::Index* TMemoryDataBase::indexFor(int position, bool upperCase, bool numeric) const
{
    const std::lock_guard<std::mutex> lock(indexGuard_);
    for (auto& ix : indexes_)
        if (ix->position == position && ix->upperCase == upperCase && ix->numeric == numeric)
            return ix.get();
    auto ix = std::make_unique<Index>();
    ix->position = position;
    ix->upperCase = upperCase;
    ix->numeric = numeric;
    ix->rows.reserve(rows_.size());
    for (int r = 0; r < rows_.size(); ++r)
        ix->rows[ix->prepare(Cell(r, position))].push_back(r);
    indexes_.push_back(std::move(ix));
    return indexes_.back().get();
}

// Two values that both count as numbers compare by their double values. Otherwise they compare by
// their text.
static bool variantsEqual(const QVariant& a, const QVariant& b)
{
    const bool an = mdtext::isNumber(a), bn = mdtext::isNumber(b);
    if (an && bn)
        return a.toDouble() == b.toDouble();
    // An invalid value matches only another invalid one, and only when both read as empty text.
    if (!a.isValid() || !b.isValid())
        return mdtext::variantText(a).isEmpty() && mdtext::variantText(b).isEmpty() && a.isValid() == b.isValid();
    return mdtext::variantText(a) == mdtext::variantText(b);
}

// The cursor moves only when a row is found. Otherwise it stays where it was.
bool TMemoryDataBase::Locate(const QVariant& field, const QVariant& value, bool upperCase, bool numeric)
{
    const int row = FindRow(field, value, upperCase, numeric);
    if (row < 0)
        return false;
    current_ = row;
    return true;
}

int TMemoryDataBase::FindRow(const QVariant& field, const QVariant& value, bool upperCase, bool numeric) const
{
    const std::vector<int> rows = FindRows(field, value, upperCase, numeric, 1);
    return rows.empty() ? -1 : rows.front();
}

// Returns up to `most` matching rows in ascending order. An unknown field or a `most` of 0 gives
// none.
std::vector<int> TMemoryDataBase::FindRows(const QVariant& field, const QVariant& value, bool upperCase, bool numeric,
                                           int most) const
{
    std::vector<int> found;
    const int pos = FieldIndex(field);
    if (pos < 0 || most <= 0)
        return found;
    if (upperCase || numeric) {
        // When both flags are set, upper case wins. The numeric index is used only without
        // upperCase.
        const bool numericMode = numeric && !upperCase;
        const Index* ix = indexFor(pos, !numericMode, numericMode);
        auto it = ix->rows.constFind(ix->prepare(value));
        if (it != ix->rows.constEnd())
            found.assign(it.value().begin(), it.value().begin() + std::min<qsizetype>(most, qsizetype(it.value().size())));
        return found;
    }
    // A search with neither flag uses no index. It scans from the top and compares with
    // variantsEqual.
    for (int r = 0; r < rows_.size() && int(found.size()) < most; ++r)
        if (variantsEqual(Cell(r, pos), value))
            found.push_back(r);
    return found;
}

// Numbers compare numerically. Everything else compares by the line order, with case.
static int compareVariants(const QVariant& a, const QVariant& b)
{
    if (mdtext::isNumber(a) && mdtext::isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return mastertable::compareLines(mdtext::variantText(a), mdtext::variantText(b));
}

// Makes current the first row whose value is at or after the search value. With "Ahorn", "Buche",
// "Eiche", a search for "C" lands on "Eiche". When no row qualifies it lands on the last row, or
// -1 on an empty table.
void TMemoryDataBase::FindNearest(const QVariant& field, const QVariant& value, bool upperCase)
{
    const QVariant search = upperCase ? QVariant(mdtext::upper(mdtext::variantText(value))) : value;
    const int pos = FieldIndex(field);
    if (pos >= 0) {
        for (int r = 0; r < rows_.size(); ++r) {
            QVariant cell = Cell(r, pos);
            if (upperCase)
                cell = mdtext::upper(mdtext::variantText(cell));
            if (compareVariants(cell, search) >= 0) {
                current_ = r;
                return;
            }
        }
    }
    current_ = int(rows_.size()) - 1;
}

// ---------------------------------------------------------------------------

namespace mastertable {

// The key form of case-blind searches.
QString prepareUpper(const QVariant& value) { return mdtext::upper(mdtext::variantText(value)); }

// The text is parsed as a float, with 0.0 as parseFloat's fallback, and written back in general
// form. Differently written texts of one number therefore share an index key.
QString prepareNumeric(const QVariant& value)
{
    return mdtext::formatGeneral(mdtext::parseFloat(mdtext::variantText(value), 0.0));
}

// --- line order --------------------------------------------------------------

namespace {

// The weights fall into bands. Symbols run from 0x0100 up to 0x0FFF, capped so they stay below
// DigitBase. Digits run from 0x1000, Latin letters from 0x2000 in steps of 4, other letters from
// 0x4000. So symbols < digits < Latin letters < other letters.
enum : char16_t { SymbolBase = 0x0100, DigitBase = 0x1000, LetterBase = 0x2000, OtherBase = 0x4000 };

struct CharWeights {
    char16_t primary[2] = {0, 0}; // up to two primary weights ("ß" = "ss"); 0 = none
    char16_t secondary = 0;       // the accent: 0 for none
    char16_t tertiary = 0;        // 0 lower case, 1 upper case
    bool ignorable = false;       // hyphen, apostrophe
};

// 'B' gives primary 0x2004 and tertiary 1. 'é' decomposes to 'e' plus U+0301, giving primary
// 0x2010 and secondary 0x0301.
CharWeights weightsOf(char16_t c)
{
    CharWeights w;
    const QChar ch(c);
    // The hyphen, apostrophe and soft hyphen weigh nothing on the primary and accent levels.
    if (c == u'-' || c == u'\'' || c == 0x00AD) {
        w.ignorable = true;
        return w;
    }
    if (c >= u'0' && c <= u'9') {
        w.primary[0] = char16_t(DigitBase + (c - u'0'));
        return w;
    }
    if (ch.isLetter()) {
        QChar base = ch;
        char16_t accent = 0;
        const QString dec = ch.decomposition();
        // Only canonical decompositions count. The first mark becomes the accent, and any further
        // marks are not used.
        if (ch.decompositionTag() == QChar::Canonical && !dec.isEmpty()) {
            base = dec.at(0);
            if (dec.size() > 1)
                accent = dec.at(1).unicode();
        }
        const bool upper = base.isUpper();
        const char16_t lower = base.toLower().unicode();
        w.tertiary = upper ? 1 : 0;
        w.secondary = accent;
        if (lower >= u'a' && lower <= u'z') {
            // The step of 4 leaves room between letters: eth sits at d+1 (0x200D) and thorn at
            // 0x2068, just after z at 0x2064.
            w.primary[0] = char16_t(LetterBase + (lower - u'a') * 4);
        } else if (lower == 0x00DF) { // sharp s
            // ß gives two s weights (0x2048 each) and accent 1. It ties with "ss" on the primary
            // level and sorts after it on the accent level, since plain s has accent 0.
            w.primary[0] = w.primary[1] = char16_t(LetterBase + (u's' - u'a') * 4);
            w.secondary = 1;
        } else if (lower == 0x00E6) { // ae
            w.primary[0] = char16_t(LetterBase + 0);
            w.primary[1] = char16_t(LetterBase + (u'e' - u'a') * 4);
            w.secondary = 1;
        } else if (lower == 0x0153) { // oe
            w.primary[0] = char16_t(LetterBase + (u'o' - u'a') * 4);
            w.primary[1] = char16_t(LetterBase + (u'e' - u'a') * 4);
            w.secondary = 1;
        } else if (lower == 0x00F8) { // o with stroke
            w.primary[0] = char16_t(LetterBase + (u'o' - u'a') * 4);
            w.secondary = 1;
        } else if (lower == 0x00F0) { // eth after d
            w.primary[0] = char16_t(LetterBase + (u'd' - u'a') * 4 + 1);
        } else if (lower == 0x00FE) { // thorn after z
            w.primary[0] = char16_t(LetterBase + 26 * 4);
        } else {
            // Any other letter is weighed by the low 14 bits of its lower-case code point.
            w.primary[0] = char16_t(OtherBase + (lower & 0x3FFF));
        }
        return w;
    }
    // Blanks, control characters, punctuation and symbols: by code point,
    // all before the digits.
    w.primary[0] = char16_t(SymbolBase + std::min<int>(c, 0x0EFF));
    return w;
}

// Weights below U+0250 come from a table built once. Weights above are computed into a per-thread
// slot that the next such call on the same thread overwrites, so callers read the result before
// calling again.
const CharWeights& cachedWeights(char16_t c)
{
    static const std::vector<CharWeights> table = [] {
        std::vector<CharWeights> t(0x0250);
        for (char16_t i = 0; i < 0x0250; ++i)
            t[i] = weightsOf(i);
        return t;
    }();
    if (c < 0x0250)
        return table[c];
    thread_local CharWeights other;
    other = weightsOf(c);
    return other;
}

} // namespace

// The levels are primary, accent, places of ignorables, and then (withCase) case and the raw code
// units, each level followed by a 0. Accent and case weights get +1 so that a text ending sooner
// (0) sorts first.
std::u16string collationKey(const QString& line, bool withCase)
{
    std::u16string key;
    const int n = int(line.size());
    key.reserve(size_t(n) * 4 + 8);
    const char16_t* s = reinterpret_cast<const char16_t*>(line.utf16());
    bool anyIgnorable = false;
    for (int i = 0; i < n; ++i) {
        const CharWeights& w = cachedWeights(s[i]);
        if (w.ignorable) {
            anyIgnorable = true;
            continue;
        }
        key.push_back(w.primary[0]);
        if (w.primary[1])
            key.push_back(w.primary[1]);
    }
    // The 0 after each level is below every weight, so a text whose level ends sooner sorts first
    // there.
    key.push_back(0);
    for (int i = 0; i < n; ++i) {
        const CharWeights& w = cachedWeights(s[i]);
        if (!w.ignorable)
            key.push_back(char16_t(w.secondary + 1));
    }
    key.push_back(0);
    // A text without hyphens leaves this level empty, so "abc" < "ab-c" < "a-bc". The later hyphen
    // in "ab-c" gives 0x7FFE, which is below the 0x7FFF of "a-bc".
    if (anyIgnorable) {
        // Hyphens and apostrophes count only here: the position where each
        // stands, earlier ones first.
        for (int i = 0; i < n; ++i)
            if (cachedWeights(s[i]).ignorable)
                key.push_back(char16_t(0x8000 - i));
    }
    key.push_back(0);
    if (!withCase)
        return key;
    // Lower case (1) comes before upper case (2). The code units appended after that make any two
    // different texts unequal.
    for (int i = 0; i < n; ++i) {
        const CharWeights& w = cachedWeights(s[i]);
        if (!w.ignorable)
            key.push_back(char16_t(w.tertiary + 1));
    }
    key.push_back(0);
    key.append(s, s + n);
    return key;
}

namespace {

// Walks the levels of the line order over two texts without building keys;
// the same result as comparing their collation keys.
int compareLevels(const QString& a, const QString& b, bool withCase)
{
    const char16_t* sa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* sb = reinterpret_cast<const char16_t*>(b.utf16());
    const int na = int(a.size()), nb = int(b.size());
    bool anyIgnorable = false;
    // Primary weights (up to two per character), ignorables skipped.
    {
        // ki and kj pick the first or second primary weight of the current character. A side that
        // has ended gives 0, so "ab" sorts before "abc".
        int i = 0, j = 0, ki = 0, kj = 0;
        for (;;) {
            char16_t wa = 0, wb = 0;
            while (i < na) {
                const CharWeights& w = cachedWeights(sa[i]);
                if (w.ignorable) {
                    anyIgnorable = true;
                    ++i;
                    continue;
                }
                wa = w.primary[ki];
                break;
            }
            while (j < nb) {
                const CharWeights& w = cachedWeights(sb[j]);
                if (w.ignorable) {
                    anyIgnorable = true;
                    ++j;
                    continue;
                }
                wb = w.primary[kj];
                break;
            }
            if (wa != wb)
                return wa < wb ? -1 : 1;
            if (i >= na && j >= nb)
                break;
            // Step to the next weight of each side.
            if (i < na) {
                // A character with two weights yields its second weight before the cursor moves
                // on. This lines "ß" up against "ss".
                if (ki == 0 && cachedWeights(sa[i]).primary[1])
                    ki = 1;
                else {
                    ki = 0;
                    ++i;
                }
            }
            if (j < nb) {
                if (kj == 0 && cachedWeights(sb[j]).primary[1])
                    kj = 1;
                else {
                    kj = 0;
                    ++j;
                }
            }
        }
    }
    // Accents, then the places of hyphens and apostrophes, then case.
    auto levelCompare = [&](auto weightOf) -> int {
        // Compares one weight per non-ignorable character. It returns 0 only when both texts end
        // together, because a side that ends first yields a 0 that differs.
        int i = 0, j = 0;
        for (;;) {
            while (i < na && cachedWeights(sa[i]).ignorable)
                ++i;
            while (j < nb && cachedWeights(sb[j]).ignorable)
                ++j;
            const char16_t wa = i < na ? char16_t(weightOf(cachedWeights(sa[i])) + 1) : 0;
            const char16_t wb = j < nb ? char16_t(weightOf(cachedWeights(sb[j])) + 1) : 0;
            if (wa != wb)
                return wa < wb ? -1 : 1;
            if (i >= na)
                return 0;
            ++i;
            ++j;
        }
    };
    if (int r = levelCompare([](const CharWeights& w) { return w.secondary; }))
        return r;
    if (anyIgnorable) {
        // Compares the places of hyphens and apostrophes as 0x8000 minus their index, the same as
        // collationKey.
        int i = 0, j = 0;
        for (;;) {
            while (i < na && !cachedWeights(sa[i]).ignorable)
                ++i;
            while (j < nb && !cachedWeights(sb[j]).ignorable)
                ++j;
            const char16_t wa = i < na ? char16_t(0x8000 - i) : 0;
            const char16_t wb = j < nb ? char16_t(0x8000 - j) : 0;
            if (wa != wb)
                return wa < wb ? -1 : 1;
            if (i >= na)
                break;
            ++i;
            ++j;
        }
    }
    if (!withCase)
        return 0;
    if (int r = levelCompare([](const CharWeights& w) { return w.tertiary; }))
        return r;
    // The last tie-break is the code units, then the length.
    const int n = std::min(na, nb);
    for (int i = 0; i < n; ++i)
        if (sa[i] != sb[i])
            return sa[i] < sb[i] ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

// Equal strings return 0 at once. Otherwise all levels are walked, with case.
int compareLines(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    return compareLevels(a, b, true);
}

// Skips the case and code-unit levels, so "Abc" and "abc" give 0.
int compareTextNoCase(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    return compareLevels(a, b, false);
}

bool masterTableLineLess(const QString& a, const QString& b) { return compareLines(a, b) < 0; }

// Sorts by the same line order that compareLines gives.
void sortLines(QStringList& lines)
{
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) { return compareLines(a, b) < 0; });
}

// --- file form -----------------------------------------------------------------

QString escapeValue(const QString& value)
{
    // "a|b\r\nc" becomes "a¦b c". A CR LF pair turns into a single blank. Text without "|", CR or
    // LF is returned as it is.
    bool plain = true;
    for (QChar c : value)
        if (c == u'|' || c == u'\r' || c == u'\n') {
            plain = false;
            break;
        }
    if (plain)
        return value;
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'|')
            out += QChar(0x00A6);
        else if (c == u'\r') {
            out += u' ';
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n')
            out += u' ';
        else
            out += c;
    }
    return out;
}

// "a\r\nb\n\nc" gives "a", "b", "" and "c". A line end at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    const int n = int(text.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

// fileDamage of the bytes themselves: another encoding's mark, a NUL byte,
// a last line without its end.
QString byteDamage(const QByteArray& bytes)
{
    // Empty bytes are not damage: they read as an empty table.
    if (bytes.isEmpty())
        return {};
    // A mark of another encoding: the table's texts would be read as other
    // characters, the mark itself as part of the first key.
    const auto otherEncoding = [](const char* name) {
        return QStringLiteral("Sie beginnt mit der Kennung einer %1-Datei (Byte Order Mark); eine Tabelle wird in "
                              "Windows-1252 (ANSI) gelesen und geschrieben, bitte speichern Sie die Datei in dieser "
                              "Codierung")
            .arg(QLatin1String(name));
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return otherEncoding("UTF-8");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return otherEncoding("UTF-16");
    // Lines counted as splitLines counts them: a line ends at CR, LF or CR LF.
    int line = 1;
    const char* data = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            // A line is counted only when bytes follow its end, so the number reported names the
            // last line, not one past it.
            if (i + 1 < n)
                ++line;
        } else if (c == 0) {
            // What a power cut leaves of blocks that were never written.
            return QStringLiteral("Zeile %1 enthält NUL-Bytes: die Datei ist beschädigt").arg(line);
        }
    }
    // Every line of a table ends with its line end, the last one too: one
    // without it is what a full disk or a copy broken off leaves.
    if (const char last = bytes.back(); last != '\n' && last != '\r')
        return QStringLiteral("Die letzte Zeile (Zeile %1) hat kein Zeilenende: die Datei endet mitten in einer Zeile "
                              "und ist unvollständig")
            .arg(line);
    return {};
}

// fileDamage of the lines: a record whose last values are empty is written
// shorter, always with "|" after its last value. A line that ends inside a
// value with fewer values than a record has, where every other line has
// them all, is what is left of a line cut off.
QString lineDamage(const QStringList& lines, int fieldCount)
{
    // A table without fields is not checked.
    if (fieldCount <= 0)
        return {};
    int shortLine = -1;
    int whole = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines.at(i);
        if (l.isEmpty())
            continue;
        if (lineValueCount(l) >= fieldCount) {
            ++whole;
            continue;
        }
        // A second short line, or a short line ending with "|", shows the lines were written short
        // on purpose, so the file counts as whole.
        if (shortLine >= 0 || l.endsWith(u'|'))
            return {};
        shortLine = i;
    }
    // If no line is short, or no line is whole, there is nothing to judge by.
    if (shortLine < 0 || whole == 0)
        return {};
    return QStringLiteral("Zeile %1 hat nur %2 der %3 Werte eines Datensatzes und endet mitten in einem Wert, wo jede "
                          "andere Zeile alle Werte hat: die Zeile ist unvollständig")
        .arg(shortLine + 1)
        .arg(lineValueCount(lines.at(shortLine)))
        .arg(fieldCount);
}

} // namespace

// Bytes are checked first. The lines are only judged when the bytes are whole.
QString fileDamage(const QByteArray& bytes, int fieldCount)
{
    if (QString damage = byteDamage(bytes); !damage.isEmpty())
        return damage;
    return lineDamage(splitLines(mdtext::decode1252(bytes)), fieldCount);
}

// On damage, *error receives the notice and lines is left as it was.
bool fileLines(const QByteArray& bytes, const QString& path, int fieldCount, QStringList& lines, QString* error)
{
    QString damage = byteDamage(bytes);
    QStringList read;
    if (damage.isEmpty()) {
        read = splitLines(mdtext::decode1252(bytes));
        damage = lineDamage(read, fieldCount);
    }
    if (!damage.isEmpty()) {
        if (error)
            *error = filehandle::aboutFile(QStringLiteral("%1 wird nicht gelesen: %2"), path, damage);
        return false;
    }
    lines = std::move(read);
    return true;
}

// A missing file reads as an empty table and succeeds. Any other open failure is named through
// openReason.
bool loadTable(TMemoryDataBase& table, const QString& path, QString* error)
{
    QFile f;
    // A link another user planted at the name is not read through.
    if (const int code = filehandle::openToRead(f, path); code == ENOENT) {
        table.ClearRows();
        return true;
    } else if (code != 0) {
        if (error)
            *error = filehandle::openReason(code, path);
        return false;
    }
    // Checked whole before a row is taken: a damaged file leaves the table
    // as it was.
    QStringList lines;
    if (!fileLines(f.readAll(), path, table.FieldCount(), lines, error))
        return false;
    // Rows are stored raw and split only when written. AppendLine leaves the last line current.
    table.ClearRows();
    for (const QString& line : std::as_const(lines))
        table.AppendLine(line);
    return true;
}

// With values "A", "", "B", "", "", the line becomes "A||B|". A row with no values becomes an
// empty line. Values beyond FieldCount are not written.
QStringList tableLines(TMemoryDataBase& table, bool remnantTable)
{
    QStringList lines;
    const int count = table.RecordCount();
    lines.reserve(count);
    const int width = table.FieldCount();
    for (int r = 0; r < count; ++r) {
        // Empty values are held back as their separators until a value
        // follows, so trailing empty values are dropped.
        QString line;
        int pendingBars = 0;
        auto add = [&](QStringView value) {
            if (value.isEmpty()) {
                ++pendingBars;
                return;
            }
            line.append(QString(pendingBars, u'|'));
            line.append(value);
            line.append(u'|');
            pendingBars = 0;
        };
        if (const QString* raw = table.RawText(r)) {
            // Values read from a line hold no separator and no line break.
            const int n = int(raw->size());
            int start = 0;
            for (int pos = 0; pos < width; ++pos) {
                QStringView value;
                if (start < n) {
                    int bar = raw->indexOf(u'|', start);
                    if (bar < 0)
                        bar = n;
                    value = QStringView(*raw).mid(start, bar - start);
                    start = bar + 1;
                }
                // The remnant ID in column 0 is padded through formatRemnantId, so "7" becomes
                // "0007".
                if (pos == 0 && remnantTable)
                    add(formatRemnantId(value.toString()));
                else
                    add(value);
            }
        } else {
            for (int pos = 0; pos < width; ++pos) {
                QString value = mdtext::variantText(table.Cell(r, pos));
                if (pos == 0 && remnantTable)
                    value = formatRemnantId(value);
                // Written cells may hold "|" or line breaks, so they are escaped. Raw values
                // cannot hold either.
                add(escapeValue(value));
            }
        }
        lines.append(line);
    }
    // Leaves the last row current when the table has any rows.
    if (count > 0)
        table.SetCurrentRow(count - 1);
    return lines;
}

// The lines are taken by value, so sorting leaves the caller's list alone. The file follows the
// line order whatever the row order. Every line, the last included, ends in CR LF, which
// byteDamage requires on reading.
QByteArray fileBytes(QStringList lines)
{
    sortLines(lines);
    QString text;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return mdtext::encode1252(text);
}

bool saveTable(TMemoryDataBase& table, const QString& path, bool remnantTable, QString* error)
{
    // A table of the data folder is for every user of it.
    const atomicfile::WriteResult written = atomicfile::replaceShared(path, fileBytes(tableLines(table, remnantTable)));
    // On failure, the replacer's reason goes to *error.
    if (!written && error)
        *error = written.reason;
    return written.ok;
}

// IDs shorter than 4 characters are padded with leading zeros: "7" gives "0007", "" gives "0000",
// and "12345" stays as it is.
QString formatRemnantId(const QString& id)
{
    if (id.size() >= 4)
        return id;
    return QString(4 - id.size(), u'0') + id;
}

} // namespace mastertable
