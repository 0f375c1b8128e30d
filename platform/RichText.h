#pragma once
// Rich text as RTF: our reader and writer over QTextDocument, shared by the
// rich-text editor, the label files and the printing of rich texts.
//
// The reader takes what label files and the editor hold: the font and colour
// tables, character formats (font, size, bold, italic, underline, strike-out,
// colours, super- and subscript), paragraph formats (indents, alignment, tab
// stops, line spacing, space before and after, bullets), \'hh escapes, \uN
// and raw Windows-1252 bytes, table rows and pictures (PNG, JPEG, device
// independent bitmaps and metafiles holding one). Destinations it does not
// know are skipped.
//
// The writer writes 7-bit text: "{\rtf1\ansi\ansicpg1252\deff0..." with the
// font and colour tables of the fonts and colours used, then the paragraphs,
// each ended by "\par" and CR LF. Text in one format is one run, so a
// placeholder such as "<K:3>" typed in one format stays whole in the RTF.
// Writing what was read gives the same RTF again.
//
// Document model. Lengths in block formats (margins, first-line indent, tab
// positions) are pixels at 96 dpi, i.e. twips / 15 = points / 0.75. Qt takes
// tab positions from the left margin of the paragraph. A table row is one
// paragraph with TableRowProperty set: its cells are separated by tab
// characters, CellBoundariesProperty holds the right boundaries of the cells
// in twips (from the left edge, as \cellx) and CellGapProperty the half gap
// between cells (\trgaph); the reader sets the tab stops so that each cell's
// text starts right of the boundary before it (the first cell's by the
// first-line indent). Pictures are image characters
// whose image is a resource of the document.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;
class QTextBlockFormat;

namespace rtf {

constexpr int TableRowProperty = QTextFormat::UserProperty + 0x5201;       // bool, on a block
constexpr int CellBoundariesProperty = QTextFormat::UserProperty + 0x5202; // QList<int> twips
constexpr int CellGapProperty = QTextFormat::UserProperty + 0x5203;        // int twips

// True when the text begins with "{\rtf" (blanks before it allowed).
bool IsRtf(const QString& text);

// Replaces the document's content by the RTF text. Characters of the text
// above 127 are taken as they stand (a label file is decoded from 1252 before).
// A text that is no RTF is loaded as plain text; the result is then false.
bool Read(const QString& rtf, QTextDocument* doc);
// The same for the bytes of an RTF file; bytes above 127 are Windows-1252.
bool Read(const QByteArray& rtf, QTextDocument* doc);

// Reads RTF into the document at the cursor, replacing its selection (a table
// or a dropped text put in over the selection). A text that is no RTF goes
// in as plain text (false).
bool Insert(const QString& rtf, QTextCursor& cursor);

// The document as RTF (see above).
QString Write(const QTextDocument* doc);

// The tab stops of a paragraph in pixels at 96 dpi from the left edge of the
// text (not from the paragraph's indent), and setting them so.
QList<double> AbsoluteTabs(const QTextBlockFormat& format);
void SetAbsoluteTabs(QTextBlockFormat& format, const QList<double>& pixels);

// Line spacing of a paragraph by the rules of the editor: 0 single, 1 one and
// a half, 2 double, 5 spacing in twentieths of a line (24 = 1.2 lines).
struct LineSpacing {
    int Rule = 0;
    int Spacing = 0;
};
LineSpacing ParagraphLineSpacing(const QTextBlockFormat& format);
void SetParagraphLineSpacing(QTextBlockFormat& format, const LineSpacing& spacing);

} // namespace rtf
