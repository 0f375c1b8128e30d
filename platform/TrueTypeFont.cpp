/*
 * Reads a whole TrueType file into memory, indexes its table directory by tag, and derives the
 * metrics and the character lookup that the class exposes from the head, hhea, maxp, hmtx, loca,
 * glyf and cmap tables. A successful load comes first: the other methods check isValid or read
 * data_ through the bounds-checked big-endian readers, which yield 0 past the end. subset gathers
 * the wanted glyphs and their composite parts, renumbers them, and rewrites the composite
 * references. It then builds a new file from fresh glyf, loca and hmtx tables plus copies of the
 * others, and finally patches the head checksum adjustment over the finished bytes.
 */
#include "platform/TrueTypeFont.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A read that would pass the end, or a negative offset, yields 0, so a bad offset in the font
// becomes a zero value; for example, a 5-byte array read at 4 gives 0 because 4 + 2 > 5.
quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return qFromBigEndian<quint16>(b.constData() + at);
}

// Follows the same bounds rule as u16; the bits are reinterpreted, so 0xFFFF becomes -1.
qint16 s16(const QByteArray& b, qsizetype at) { return qint16(u16(b, at)); }

quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return qFromBigEndian<quint32>(b.constData() + at);
}

// Unchecked: the caller must pass an offset with two bytes inside b.
void put16(QByteArray& b, qsizetype at, quint16 v) { qToBigEndian<quint16>(v, b.data() + at); }

void append16(QByteArray& b, quint16 v)
{
    char s[2];
    qToBigEndian<quint16>(v, s);
    b.append(s, 2);
}

void append32(QByteArray& b, quint32 v)
{
    char s[4];
    qToBigEndian<quint32>(v, s);
    b.append(s, 4);
}

// Sums the table as big-endian 32-bit words, wrapping modulo 2^32, over a copy padded with zeros;
// a 6-byte table is padded to 8 and summed as two words.
quint32 checksum(const QByteArray& table)
{
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += u32(padded, i);
    return sum;
}

// Composite glyph flags.
constexpr quint16 kArgsAreWords = 0x0001;
constexpr quint16 kHaveScale = 0x0008;
constexpr quint16 kMoreComponents = 0x0020;
constexpr quint16 kHaveXYScale = 0x0040;
constexpr quint16 kHaveTwoByTwo = 0x0080;

// Calls visit(offset of the glyph index) for every part of a composite glyph.
template <typename Visit>
void forEachComponent(const QByteArray& glyph, Visit visit)
{
    // A negative contour count marks a composite glyph; simple glyphs and glyphs shorter than the
    // 10-byte header visit nothing.
    if (glyph.size() < 10 || s16(glyph, 0) >= 0)
        return;
    qsizetype at = 10;
    for (;;) {
        // Each component needs at least its flags and glyph index; a truncated record ends the
        // walk.
        if (at + 4 > glyph.size())
            return;
        const quint16 flags = u16(glyph, at);
        visit(at + 2);
        // Skips the flags, the index and two arguments (two bytes each with kArgsAreWords, else
        // one), then the transform; for example, flags 0x0021 with no scale moves on 8 bytes.
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            at += 2;
        else if (flags & kHaveXYScale)
            at += 4;
        else if (flags & kHaveTwoByTwo)
            at += 8;
        if (!(flags & kMoreComponents))
            return;
    }
}

} // namespace

// Clearing data_ first leaves the object invalid after any failed load.
bool TrueTypeFont::load(const QString& path)
{
    data_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const quint32 version = u32(data, 0);
    // Any other leading value fails the load.
    if (version != 0x00010000 && version != 0x74727565)
        return false;
    tables_.clear();
    const int count = u16(data, 4);
    for (int i = 0; i < count; ++i) {
        // Directory records of 16 bytes follow the 12-byte header: tag at 0, offset at 8, length
        // at 12.
        const qsizetype at = 12 + 16 * i;
        const quint32 offset = u32(data, at + 8);
        const quint32 length = u32(data, at + 12);
        // Summed in qsizetype so that two 32-bit values cannot wrap; a table reaching past the
        // file's end fails the whole load.
        if (qsizetype(offset) + qsizetype(length) > data.size())
            return false;
        // A repeated tag replaces the earlier record, so the last one wins.
        tables_.insert(data.mid(at, 4), {offset, length});
    }
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"})
        if (!tables_.contains(tag))
            return false;
    // isValid becomes true from here on; the later reads cannot fail the load.
    data_ = data;
    const quint32 head = tables_.value("head").first;
    // Clamped to at least 16 so that no scaling divides by zero: 2048 stays 2048, and 0 becomes
    // 16.
    unitsPerEm_ = std::max<int>(16, u16(data_, head + 18));
    // Only the value 1 selects 32-bit loca offsets; any other value selects 16-bit offsets, which
    // glyphData doubles.
    longLoca_ = s16(data_, head + 50) == 1;
    glyphCount_ = u16(data_, tables_.value("maxp").first + 4);
    // At least 1, so that min(glyph, metricCount_ - 1) is never negative.
    metricCount_ = std::max<int>(1, u16(data_, tables_.value("hhea").first + 34));

    // The Unicode character map of the Basic Multilingual Plane (format 4).
    const quint32 cmap = tables_.value("cmap").first;
    // Without a cmap, no subtable is read, segEnd_ stays empty, and glyphIndex returns 0 for every
    // code.
    const int subtables = tables_.contains("cmap") ? u16(data_, cmap + 2) : 0;
    cmapSubtable_ = 0;
    for (int i = 0; i < subtables; ++i) {
        const qsizetype at = cmap + 4 + 8 * i;
        const quint16 platformId = u16(data_, at);
        const quint16 encodingId = u16(data_, at + 2);
        const quint32 offset = cmap + u32(data_, at + 4);
        // Takes format 4 only; platform 3 with encoding 1 ends the search, while a platform 0
        // match is kept only until a later match replaces it.
        if (u16(data_, offset) == 4 && ((platformId == 3 && encodingId == 1) || platformId == 0)) {
            cmapSubtable_ = offset;
            if (platformId == 3)
                break;
        }
    }
    segEnd_.clear();
    segStart_.clear();
    segDelta_.clear();
    segRangeOffset_.clear();
    if (cmapSubtable_) {
        // The segment count is stored doubled; the end codes start at 14, and a 2-byte pad
        // precedes the start codes, which are followed by the deltas and the range offsets.
        const int segments = u16(data_, cmapSubtable_ + 6) / 2;
        const quint32 ends = cmapSubtable_ + 14;
        const quint32 starts = ends + 2 * segments + 2;
        const quint32 deltas = starts + 2 * segments;
        rangeOffsetBase_ = deltas + 2 * segments;
        for (int i = 0; i < segments; ++i) {
            segEnd_ << u16(data_, ends + 2 * i);
            segStart_ << u16(data_, starts + 2 * i);
            segDelta_ << u16(data_, deltas + 2 * i);
            segRangeOffset_ << u16(data_, rangeOffsetBase_ + 2 * i);
        }
    }
    // Keeps the letters, digits and hyphens of the file's base name: "My Font_1.ttf" gives
    // "MyFont1".
    QString name;
    for (QChar c : QFileInfo(path).completeBaseName())
        if (c.isLetterOrNumber() || c == QLatin1Char('-'))
            name += c;
    postScriptName_ = name.isEmpty() ? QStringLiteral("UnicodeFont") : name;
    return true;
}

int TrueTypeFont::glyphIndex(uint code) const
{
    if (!isValid() || code > 0xFFFF)
        return 0;
    // End codes ascend, so this finds the first segment ending at or after the code; a start above
    // the code means the code lies in a gap.
    const auto it = std::lower_bound(segEnd_.begin(), segEnd_.end(), quint16(code));
    if (it == segEnd_.end())
        return 0;
    const int i = int(it - segEnd_.begin());
    if (segStart_[i] > code)
        return 0;
    int glyph;
    if (segRangeOffset_[i] == 0) {
        // Deltas are held as unsigned and the sum is masked, so a negative delta works: code 65
        // with delta -29, stored as 65507, gives (65 + 65507) & 0xFFFF = 36.
        glyph = (code + segDelta_[i]) & 0xFFFF;
    } else {
        // The range offset counts bytes from the segment's own idRangeOffset entry, hence base + 2
        // * i, then two bytes per code past the segment start; a 0 read there means no glyph and
        // gets no delta.
        glyph = u16(data_, rangeOffsetBase_ + 2 * i + segRangeOffset_[i] + 2 * (code - segStart_[i]));
        if (glyph != 0)
            glyph = (glyph + segDelta_[i]) & 0xFFFF;
    }
    return glyph < glyphCount_ ? glyph : 0;
}

int TrueTypeFont::advance(int glyph) const
{
    if (!isValid() || glyph < 0 || glyph >= glyphCount_)
        return 0;
    const quint32 hmtx = tables_.value("hmtx").first;
    // Only the first metricCount_ glyphs have their own 4-byte record; later glyphs share the last
    // advance. With 2048 units per em, 1229 units gives 600.
    const quint16 units = u16(data_, hmtx + 4 * std::min(glyph, metricCount_ - 1));
    return int(std::lround(units * 1000.0 / unitsPerEm_));
}

int TrueTypeFont::ascent() const
{
    return int(std::lround(s16(data_, tables_.value("hhea").first + 4) * 1000.0 / unitsPerEm_));
}

int TrueTypeFont::descent() const
{
    return int(std::lround(s16(data_, tables_.value("hhea").first + 6) * 1000.0 / unitsPerEm_));
}

int TrueTypeFont::capHeight() const
{
    // The top of the capital H.
    const QByteArray h = glyphData(glyphIndex('H'));
    // Uses the yMax field of the glyph header; when the glyph has no outline data, the ascent
    // stands in.
    if (h.size() >= 10)
        return int(std::lround(s16(h, 8) * 1000.0 / unitsPerEm_));
    return ascent();
}

QRect TrueTypeFont::boundingBox() const
{
    const quint32 head = tables_.value("head").first;
    auto scaled = [this](int v) { return int(std::lround(v * 1000.0 / unitsPerEm_)); };
    // head holds xMin, yMin, xMax, yMax from offset 36; with 1000 units per em, the values -100,
    // -200, 1100 and 900 give QRect(-100, -200, 1200, 1100).
    const int x0 = scaled(s16(data_, head + 36)), y0 = scaled(s16(data_, head + 38));
    const int x1 = scaled(s16(data_, head + 40)), y1 = scaled(s16(data_, head + 42));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QByteArray TrueTypeFont::table(const char* tag) const
{
    const auto it = tables_.constFind(QByteArray(tag));
    if (it == tables_.constEnd())
        return {};
    // An unknown tag gives an empty array.
    return data_.mid(it->first, it->second);
}

QByteArray TrueTypeFont::glyphData(int glyph) const
{
    if (!isValid() || glyph < 0 || glyph >= glyphCount_)
        return {};
    const quint32 loca = tables_.value("loca").first;
    quint32 from, to;
    // loca has one entry more than the glyphs, so glyph n spans entries n and n + 1; short entries
    // hold half the offset.
    if (longLoca_) {
        from = u32(data_, loca + 4 * glyph);
        to = u32(data_, loca + 4 * (glyph + 1));
    } else {
        from = 2u * u16(data_, loca + 2 * glyph);
        to = 2u * u16(data_, loca + 2 * (glyph + 1));
    }
    const auto glyf = tables_.value("glyf");
    // An empty glyph (equal offsets) or one reaching past glyf gives an empty array.
    if (to <= from || to > glyf.second)
        return {};
    return data_.mid(glyf.first + from, to - from);
}

QByteArray TrueTypeFont::subset(const QVector<int>& glyphs, QMap<int, int>* newNumber) const
{
    if (!isValid())
        return {};
    // Glyph 0, the glyphs asked for and every part of a composite among them.
    QSet<int> wanted{0};
    // A work list follows composite parts to any depth; because wanted admits each glyph once,
    // even cyclic references end.
    QVector<int> pending;
    for (int g : glyphs)
        if (g >= 0 && g < glyphCount_ && !wanted.contains(g)) {
            wanted.insert(g);
            pending << g;
        }
    while (!pending.isEmpty()) {
        const QByteArray data = glyphData(pending.takeLast());
        forEachComponent(data, [&](qsizetype at) {
            const int part = u16(data, at);
            if (part < glyphCount_ && !wanted.contains(part)) {
                wanted.insert(part);
                pending << part;
            }
        });
    }
    QVector<int> order(wanted.begin(), wanted.end());
    // Sorting keeps the old order in the new numbers: {0, 36, 5} maps 0→0, 5→1, 36→2.
    std::sort(order.begin(), order.end());
    QMap<int, int> number;
    for (int i = 0; i < order.size(); ++i)
        number.insert(order[i], i);

    QByteArray glyf, loca, hmtx;
    const quint32 metrics = tables_.value("hmtx").first;
    for (int g : order) {
        // Writes one 32-bit offset before each glyph and a final one after the last, so the new
        // glyph i spans entries i and i + 1; head is set to long offsets below to match.
        append32(loca, quint32(glyf.size()));
        QByteArray data = glyphData(g);
        // A part that is not in the map becomes 0, because QMap::value returns a default int.
        forEachComponent(data, [&](qsizetype at) { put16(data, at, quint16(number.value(u16(data, at)))); });
        glyf += data;
        // Pads each glyph to 4 bytes, so every loca offset stays a multiple of 4.
        while (glyf.size() % 4)
            glyf.append('\0');
        const quint16 advanceUnits = u16(data_, metrics + 4 * std::min(g, metricCount_ - 1));
        // Bearings of glyphs past the long records come from the array of 2-byte bearings that
        // follows those records.
        const qint16 leftBearing = g < metricCount_ ? s16(data_, metrics + 4 * g + 2)
                                                    : s16(data_, metrics + 4 * metricCount_ + 2 * (g - metricCount_));
        append16(hmtx, advanceUnits);
        append16(hmtx, quint16(leftBearing));
    }
    append32(loca, quint32(glyf.size()));

    const quint16 count = quint16(order.size());
    QByteArray head = table("head");
    put16(head, 50, 1);   // long offsets
    // Zeroes the checksum adjustment before any checksum is taken; it is filled in once the whole
    // file is built.
    head.replace(8, 4, QByteArray(4, '\0'));
    QByteArray hhea = table("hhea");
    // Each glyph now has a full metric record, so the long metric count equals the glyph count.
    put16(hhea, 34, count);
    QByteArray maxp = table("maxp");
    put16(maxp, 4, count);

    QMap<QByteArray, QByteArray> out{{"head", head}, {"hhea", hhea}, {"maxp", maxp},
                                     {"hmtx", hmtx}, {"loca", loca}, {"glyf", glyf}};
    for (const char* tag : {"cvt ", "fpgm", "prep"}) {
        const QByteArray t = table(tag);
        // Hinting tables are copied only when the font has them.
        if (!t.isEmpty())
            out.insert(tag, t);
    }

    const quint16 tableCount = quint16(out.size());
    // power becomes the largest power of two not above the table count: with 9 tables, power is 8
    // and log2 is 3, so the header gets 128 and a remainder of 144 - 128 = 16.
    quint16 power = 1, log2 = 0;
    while (power * 2 <= tableCount) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, tableCount);
    append16(font, quint16(power * 16));
    append16(font, log2);
    append16(font, quint16(tableCount * 16 - power * 16));
    // Table data starts after the 12-byte header and the 16-byte records; QMap yields the tags in
    // sorted order, so the directory is sorted.
    quint32 offset = 12 + 16u * tableCount;
    QByteArray body;
    qsizetype headOffset = 0;
    for (auto it = out.cbegin(); it != out.cend(); ++it) {
        font += it.key();
        append32(font, checksum(it.value()));
        append32(font, offset + quint32(body.size()));
        append32(font, quint32(it.value().size()));
        if (it.key() == "head")
            headOffset = offset + body.size();
        body += it.value();
        while (body.size() % 4)
            body.append('\0');
    }
    font += body;
    // The whole file sums to the magic number.
    const quint32 adjustment = 0xB1B0AFBAu - checksum(font);
    char s[4];
    qToBigEndian<quint32>(adjustment, s);
    // Writes the adjustment into the head field that was zeroed above, at offset 8 of the head
    // table's place in the file.
    font.replace(headOffset + 8, 4, QByteArray(s, 4));
    // newNumber may be null.
    if (newNumber)
        *newNumber = number;
    return font;
}

} // namespace platform
