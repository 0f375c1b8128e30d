#pragma once
// Text output on the PDF canvas: one-line text boxes, text blocks with
// alignment, word wrap and an end at the bottom, and right-to-left order.
// Rectangles are in layout units with top and bottom measured upwards from
// the page bottom (PdfWriter.h).

#include "platform/PdfWriter.h"

#include <QString>
#include <QStringList>

namespace platform {

struct PdfRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

enum class PdfAlignment { Left, Right, Center };

// One line, never wrapped or cut: starts 2 units right of the left edge, its
// baseline 2 + 0.85 x font size below the top.
void PdfTextBox(PdfCanvas& canvas, const PdfRect& rect, const QString& text);

// The lines a text block writes of a text in a box of the given width, in
// the canvas's current text state: this one wrap both counts the lines (for
// whoever sizes the box) and gives the lines that are written. Words end at
// a blank or a CR LF; CR LF breaks a line; a word that would pass the right
// edge starts a new line (blanks alone before it take no line of their own);
// a word wider than the whole box is split into pieces that fit (the last
// piece goes on with the next words), so every character is on some line.
// Lines keep a blank they end with. A number and the unit after it ("71.451,93 €",
// "12,5 %", "0,23 Std"), or a currency sign and the number after it, are one
// word here: they part only when together they are wider than the box.
QStringList PdfTextLines(const PdfCanvas& canvas, const QString& text, double width);

// The words of a text as PdfTextLines keeps them on one line (a number with
// its unit one word), without blanks and line ends: what whoever sizes a box
// measures so that no word of the text needs to break.
QStringList PdfTextWords(const QString& text);
// True for a word PdfTextWords gives of a number (its unit or currency sign
// included): a number, which is never broken.
bool PdfNumberWord(const QString& word);

// Writes lines (as PdfTextLines made them) from the top of rect, placed by
// the alignment: a line is begun only while a full leading fits above the
// bottom, so whoever sizes the box counts the lines.
void PdfTextBlockLines(PdfCanvas& canvas, PdfRect rect, const QStringList& lines, PdfAlignment alignment);

// A text wrapped to the box (PdfTextLines) and written (PdfTextBlockLines).
void PdfTextBlock(PdfCanvas& canvas, const PdfRect& rect, const QString& text, PdfAlignment alignment);

// The text in display order for right-to-left reading (Unicode bidi rules;
// the base direction from the first strong character). Any length.
void ReorderRightToLeft(QString& text);

} // namespace platform
