#pragma once
// The DXF writer: one open drawing at a time on each thread.
//
// A caller opens a document (DXFBegin), sets layer, colour and line type,
// adds lines, filled areas, rectangles and texts, may group entities into
// blocks, and writes the whole file at once (WriteDxfDocument). CAD programs
// read the file by its group codes, so every line is written exactly as the
// readers expect: the group code after two blanks, the value on the next
// line, CR LF, Windows-1252, numbers with four decimals and a point in any
// locale. Drawing while no document is open does nothing.

#include <QByteArray>
#include <QString>

// Starts a new document (old style: AC1006 with TEXT entities, else AC1012
// with MTEXT); drops any document still open. Always true.
bool DXFBegin(const QString& fileName, bool oldStyle);
// Layer of the following entities; empty writes no layer group.
void DXFSetLayer(const QString& name);
// Colour of the following entities from a colour value with blue in the high
// byte and red in the low byte (the named colours map to their DXF numbers,
// other values up to 256 are DXF numbers themselves, anything else is 7).
void DXFSetColor(int colour);
// 0 continuous, 1 dashed, 2 dotted; other kinds change nothing.
void DXFSetLineType(int kind);
void DXFLine(double x1, double y1, double x2, double y2);
// The colour value that leaves the current colour in force.
constexpr int DxfNoColour = 0x1FFFFFFF;
void DXFSolid(int colour, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
              double y4);
void DXFFilledRectangle(int colour, double x1, double y1, double x2, double y2);
void DXFRectangle(double x1, double y1, double x2, double y2);
// horizontal 0 left, 1 right, 2 centre; vertical 0/1 baseline, 2 middle, 3 top.
void DXFText(const QString& text, int horizontal, int vertical, double x, double y, double height,
             double angle);
// Opens a block inserted at (x, y) with the angle; entities go into it until
// DXFEndBlock. A block that is still open is closed first (with a notice).
void DXFBeginBlock(double x, double y, double angle);
void DXFEndBlock();
// Writes the file (replacing an older one only when written completely; into
// the PlanFileSet in force, when one stands) and closes the document. False, after the message "Fehler beim Speichern der
// Datei …", when the file could not be written; false without a message when
// no document is open.
bool WriteDxfDocument();
bool DxfDocumentOpen();
// Closes the document and gives its file name and the bytes WriteDxfDocument
// would write, without writing; false when no document is open.
bool TakeDxfDocument(QString& fileName, QByteArray& bytes);

double PointDistance(double x1, double y1, double x2, double y2);

// The colour value of a QColor-like red, green, blue triple as DXFSetColor takes it.
constexpr int DxfColourValue(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
