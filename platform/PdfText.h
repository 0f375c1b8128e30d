#pragma once
// Text output on the PDF canvas: one-line text boxes, text blocks with
// alignment, word wrap and cutting at the bottom, and right-to-left order.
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

// A text of words written line by line from the top of rect, as
// PdfTextLines breaks it (with or without wordWrap: a line wider than the
// box is never cut, it goes on at its words on the next line); a line is
// begun only while a full leading fits above the bottom, so whoever sizes
// the box counts those lines.
void PdfTextBlock(PdfCanvas& canvas, PdfRect rect, const QString& text, PdfAlignment alignment, bool wordWrap);

// The lines a text block writes of a text in a box of the given width, in
// the canvas's current text state: CR LF breaks a line; a word that would
// pass the right edge starts a new line; a word wider than the whole box is
// split into pieces that fit (the last piece goes on with the next words),
// so every character is on some line. Lines keep a blank they end with.
QStringList PdfTextLines(const PdfCanvas& canvas, const QString& text, double width);

// One line of a text block at baseline y: cut to the characters that fit in
// right - left (left aligned keeps the start, right aligned the end, centred
// the middle) and placed by the alignment.
void PdfTextBlockLine(PdfCanvas& canvas, QString line, double left, double right, double y, PdfAlignment alignment);

// The word starting at pos: up to and including the next blank or CR LF, up to
// but not including a "<" that is not its first character, or to the end.
// pos then stands after the word.
QString NextPdfWord(const QString& text, int& pos);

// The text in display order for right-to-left reading (Unicode bidi rules;
// the base direction from the first strong character). Any length.
void ReorderRightToLeft(QString& text);

} // namespace platform
