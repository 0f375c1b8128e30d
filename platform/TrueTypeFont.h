#pragma once
// A TrueType font file read for embedding in PDF documents: the glyph of a
// character, its advance width, the metrics a font descriptor needs, and a
// subset of the font that holds only the glyphs a document uses.
//
// The subset keeps glyph 0 and the glyphs asked for, with the parts of
// composite glyphs, renumbered from 0 in ascending order of their numbers in
// the whole font. It holds the tables a PDF viewer reads of an embedded
// TrueType font whose glyphs are addressed by number (head, hhea, maxp, hmtx,
// loca, glyf and the hinting tables cvt, fpgm, prep).

#include <QByteArray>
#include <QMap>
#include <QRect>
#include <QString>
#include <QVector>

namespace platform {

class TrueTypeFont {
public:
    // Reads the file; false when it is no TrueType font with glyph outlines.
    bool load(const QString& path);
    bool isValid() const { return !data_.isEmpty(); }

    // The glyph of a character of the Basic Multilingual Plane (0: none).
    int glyphIndex(uint code) const;
    // Advance width of a glyph in 1/1000 of the font size, rounded.
    int advance(int glyph) const;
    int glyphCount() const { return glyphCount_; }

    // Font descriptor figures, in 1/1000 of the font size.
    int ascent() const;
    int descent() const;
    int capHeight() const;
    QRect boundingBox() const;   // left, bottom as x, y; width, height
    // The PostScript name ("DejaVuSans").
    QString postScriptName() const { return postScriptName_; }

    // A font of glyph 0 and the given glyphs (numbers of the whole font) with
    // their composite parts. newNumber receives every glyph's number in the
    // subset. Empty when the font is not valid.
    QByteArray subset(const QVector<int>& glyphs, QMap<int, int>* newNumber) const;

private:
    QByteArray table(const char* tag) const;
    QByteArray glyphData(int glyph) const;

    QByteArray data_;
    QMap<QByteArray, QPair<quint32, quint32>> tables_;   // tag -> offset, length
    int glyphCount_ = 0;
    int unitsPerEm_ = 1000;
    bool longLoca_ = false;
    int metricCount_ = 0;
    QVector<quint16> segEnd_, segStart_, segDelta_, segRangeOffset_;
    quint32 cmapSubtable_ = 0;      // offset of the format 4 subtable in data_
    quint32 rangeOffsetBase_ = 0;   // offset of idRangeOffset[0] in data_
    QString postScriptName_;
};

} // namespace platform
