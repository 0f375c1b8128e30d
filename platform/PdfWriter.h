#pragma once
// The program's PDF writer: a document of pages, each with a drawing canvas.
//
// Units. The canvas takes page sizes, coordinates, font sizes, word spacing
// and leading in layout units of half a point (an A4 page is 1192 x 1684) and
// writes them halved into the file, so the page box of A4 is 596 x 842 points.
// Line widths, character spacing and dash lengths are taken and written in
// points. The canvas has its origin at the bottom-left corner, y upwards.
//
// Fonts are the standard PDF fonts, never embedded, in WinAnsi encoding; their
// glyph widths are built in (PdfFontWidths), so texts are measured exactly as
// a viewer places them. The report names "Arial", "FixedWidth", "Times-..."
// and "Script" are mapped onto the standard faces (StandardFontName).
// Characters that Windows-1252 cannot hold (Hebrew, Arabic, Greek, ...) are
// written in a Unicode font (UnicodeFontFile) embedded as a subset of the
// glyphs the document uses, with a map back to the characters so that the
// text can be searched and copied; a character without a glyph there is
// written as "?" as before.
//
// Pictures are added to the document once under a name (AddImage for a
// QImage, AddJpegImage for JPEG data, embedded unchanged) and drawn on any
// page with DrawImage.
//
// The file structure (objects, streams, cross-reference table, trailer) is
// made by libqpdf; SaveToBytes gives the finished file, SaveToFile writes it
// atomically as it is made. A finished document may be written on another
// thread while the next ones are made: documents share nothing but the
// pictures and fonts they read.
//
//     platform::PdfDocument doc;
//     platform::PdfCanvas& c = doc.AddPage(1192, 1684);
//     c.SetFont("Arial", 24);                 // 12 points
//     c.TextOut(100, 1500, "Hallo");          // baseline at y = 1500 units
//     doc.SaveToFile("/tmp/x.pdf", &error);

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>
#include <string>

class Pipeline;

namespace platform {

// Documents printed in a right-to-left language: the report items put the
// characters of their lines into display order while this is on.
bool& RightToLeftText();

// The TrueType font for characters beyond Windows-1252 (DejaVu Sans of
// Debian's fonts-dejavu-core); when it cannot be read they print as "?".
QString& UnicodeFontFile();

// Standard font for a font name of the reports ("Arial-Bold" gives
// "Helvetica-Bold"; "Script" gives "Times-Italic"); standard names pass
// unchanged; an unknown name gives "Courier".
QString StandardFontName(const QString& name);

// The font a text is laid out with (by Qt's text layout, which places its
// letters) when the PDF sets it in the standard font `baseFont` ("Helvetica",
// "Times-BoldItalic", "Courier-Oblique", ...): a face whose glyph widths are
// that font's (Liberation Sans for Helvetica, Liberation Serif for Times,
// Liberation Mono for Courier: Debian's fonts-liberation, read from their
// files so that no font setting of the machine chooses another), in the
// style the name gives, without kerning (the PDF sets no kerning). A
// Symbol or ZapfDingbats name is laid out as Helvetica. The size is the
// caller's to set.
QFont StandardFontLayoutFont(const QString& baseFont);

enum class PdfPageLayout { SinglePage, OneColumn, TwoColumnLeft, TwoColumnRight };
enum class PdfPageMode { UseNone, UseOutlines, UseThumbs, FullScreen };
// Viewer preferences, combined as flags.
enum PdfViewerPreference {
    vpHideToolbar = 1,
    vpHideMenubar = 2,
    vpHideWindowUI = 4,
    vpFitWindow = 8,
    vpCenterWindow = 16
};

// A drawing operation as the canvas recorded it, in layout units (y upwards).
// Op is one of "text" (Args x, y; Text; Font, Size), "line" (x1, y1, x2, y2,
// line width in points), "rect" (x, y, w, h; Text "fill" or "stroke"),
// "image" (x, y, w, h; Text the picture's name), "dash" (the pattern).
struct PdfCanvasRecord {
    QString Op;
    QVector<double> Args;
    QString Text;
    QString Font;
    double Size = 0;
};

class PdfDocument;

class PdfCanvas {
public:
    // Page size in layout units; a page already begun may be resized.
    int PageWidth() const { return width_; }
    int PageHeight() const { return height_; }
    void SetPageSize(int width, int height);

    // Text state. Size, word spacing and leading in layout units; character
    // spacing in points; horizontal scaling in percent.
    void SetFont(const QString& name, double size);
    QString FontName() const { return fontName_; }
    double FontSize() const { return fontSize_; }
    void SetCharSpace(double value);
    double CharSpace() const { return charSpace_; }
    void SetWordSpace(double value);
    double WordSpace() const { return wordSpace_; }
    void SetLeading(double value);
    double Leading() const { return leading_; }
    void SetHorizontalScaling(double percent);

    void SetRGBFillColor(const QColor& colour);
    void SetRGBStrokeColor(const QColor& colour);
    // Width in points.
    void SetLineWidth(double points);
    // Dash lengths in points; an empty pattern draws solid lines.
    void SetDash(const QVector<double>& pattern, double phase = 0);

    // Paths, coordinates in layout units.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Rectangle(double x, double y, double w, double h);
    void ClosePath();
    void Stroke();
    void Fill();
    void ClosePathFill();
    void Clip();
    void NewPath();
    void GSave();
    void GRestore();

    // Text objects.
    void BeginText();
    void EndText();
    void MoveTextPoint(double x, double y);
    void ShowText(const QString& text);
    // Begin text, move to (x, y), show, end text.
    void TextOut(double x, double y, const QString& text);

    // Width of a text in the current text state (layout units): glyph width x
    // size / 1000 (x scaling / 100), plus the character spacing after every
    // character with a width, plus the word spacing for every blank that is
    // not the last character, less one character spacing at the end.
    double TextWidth(const QString& text) const;
    // Number of leading characters whose running width (without the final
    // deduction) does not pass width.
    int MeasureText(const QString& text, double width) const;
    // Glyph width of one character (1/1000 of the size) in the current font.
    int GlyphWidth(QChar c) const;

    // Draws a picture of the document (added under name) into the box whose
    // bottom-left corner is (x, y).
    void DrawImage(const QString& name, double x, double y, double w, double h);

    // Operations are recorded while Recording is on (tests read them).
    bool Recording = false;
    QList<PdfCanvasRecord> Records;

    // The document the page belongs to.
    PdfDocument* Document() const { return doc_; }

    // The content written so far (PDF operators).
    const QByteArray& Content() const { return content_; }

private:
    friend class PdfDocument;
    explicit PdfCanvas(PdfDocument* doc, int width, int height) : doc_(doc), width_(width), height_(height) {}
    void op(const QByteArray& text);
    void record(const QString& op, QVector<double> args, const QString& text = {});
    void selectFontInStream();
    void selectUnicodeFontInStream();
    // The glyph of c in the Unicode font when the current font cannot write
    // it; 0 when c is written with the current font.
    int unicodeGlyph(QChar c) const;
    QByteArray encode(const QString& text) const;
    // Width of character i of text, with its spacing (no final deduction).
    double advance(const QString& text, int i) const;

    PdfDocument* doc_;
    int width_;
    int height_;
    QByteArray content_;
    QString fontName_ = "Arial";
    QString baseFont_ = "Helvetica";
    const short* widths_ = nullptr;
    double fontSize_ = 20;
    double charSpace_ = 0;
    double wordSpace_ = 0;
    double leading_ = 0;
    double scaling_ = 100;
    bool fontInStream_ = false;
    bool unicodeInStream_ = false;
    bool usesUnicodeFont_ = false;
    bool inText_ = false;
    double textX_ = 0, textY_ = 0;
    double lineWidth_ = 1;
    double pathX_ = 0, pathY_ = 0, startX_ = 0, startY_ = 0;
    QList<double> pendingRect_;
    QList<QString> usedFonts_;
    QList<QString> usedImages_;
};

// Threads that compress a picture's pieces: the caller's and idle threads of
// the program's pool, at most this many (0, the default: one per core; 1:
// the caller's alone). The bytes written are the same whatever the number.
void SetPictureCompressionThreads(int threads);

// A picture made ready for a document: its pixels (alpha put onto white) as
// numbers into a list of at most 256 colours or as RGB, compressed with
// Flate. Made by EncodePicture on any thread; added to any number of
// documents with PdfDocument::AddPicture, which gives the same file as
// AddImage with the QImage.
struct PdfPicture {
    int width = 0;
    int height = 0;
    QByteArray palette;  // RGB triples; empty: the data is RGB
    std::string data;    // zlib stream
    bool isNull() const { return width <= 0 || height <= 0; }
};
// The picture's own pixels are the working space when no other QImage shares
// them (a picture moved in); a shared picture is left as it is.
PdfPicture EncodePicture(QImage image);
// The same, with `image`'s pixels as the working space when no other QImage
// shares them: its pixels are lost, its memory stays for the next drawing.
PdfPicture EncodePictureOver(QImage& image);

class PdfDocument {
public:
    // Compress: the page contents are written with Flate.
    explicit PdfDocument(bool useOutlines = false, bool compress = true);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Document information: Author, Creator, Title, Subject, Keywords.
    void SetInfo(const QString& key, const QString& value);
    // CreationDate, ModDate.
    void SetInfoDate(const QString& key, const QDateTime& when);
    void SetPageMode(PdfPageMode mode);
    void SetNonFullScreenPageMode(PdfPageMode mode);
    void SetPageLayout(PdfPageLayout layout);
    void SetViewerPreference(int flags);

    // Adds a page (layout units) and makes it current.
    PdfCanvas& AddPage(int width = 1192, int height = 1684);
    int PageCount() const;
    // The current page's canvas; none before the first page.
    PdfCanvas* Canvas();
    // The canvas of page index (0-based).
    PdfCanvas* Page(int index);

    bool HasImage(const QString& name) const;
    int ImageWidth(const QString& name) const;
    int ImageHeight(const QString& name) const;
    // Adds a picture (alpha put onto white), compressed with Flate.
    void AddImage(const QString& name, const QImage& image);
    void AddPicture(const QString& name, const PdfPicture& picture);
    // The document keeps the picture itself until it is written, no copy.
    void AddPicture(const QString& name, std::shared_ptr<const PdfPicture> picture);
    // Adds JPEG data unchanged; its size and colours are read with libjpeg.
    // False with a reason when the data is no readable JPEG.
    bool AddJpegImage(const QString& name, const QByteArray& jpeg, QString* error = nullptr);
    // The number of pictures embedded in the document.
    int ImageCount() const;

    // The document opens on page index (0-based) at top (layout units, y
    // upwards) with zoom (1.0 = 100 %).
    void SetOpenActionXYZ(int pageIndex, double left, double top, double zoom);
    bool HasOpenAction() const;
    void ClearOpenAction();
    // An outline entry pointing at the top of a page; only with useOutlines.
    void AddOutline(const QString& title, int pageIndex, double top);
    bool UseOutlines() const;

    // The finished file; empty with a reason on failure.
    QByteArray SaveToBytes(QString* error = nullptr);
    // Writes the file through a temporary name as it is made; the old file
    // stays on failure.
    bool SaveToFile(const QString& path, QString* error = nullptr);

private:
    bool writeTo(Pipeline& out, QString* error);
    friend class PdfCanvas;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
