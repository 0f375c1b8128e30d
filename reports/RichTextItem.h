#pragma once
// Rich text on report pages (label texts).
//
// The PDF writer cannot lay out rich text, so a rich text item lets a hidden
// rich text (a QTextDocument) lay the text out at the width of its print box,
// at the pixels per inch of the main window, and walks it character by
// character: each character is written at the place the layout gives it,
// converted from pixels into layout units (RichTextScale), in the font, size
// and colour the layout has for it. Table rows get a drawn frame, pictures
// are printed as images.
//
//     auto* text = new TPRRicheditText(band);
//     text->SetBounds(0, 0, 400, 200);
//     text->OnGetRichEdit = [&](TPRRicheditText*, const QTextDocument*& doc) { doc = labelText; };
//     text->OnGetRichEditText = [&](TPRRicheditText*, QString& rtf) { rtf = filled(labelRtf); };
//
// Without OnGetRichEdit the item prints as a plain text. A handler that gives
// no document prints what the hidden text held before. Placeholders are not
// replaced and right-to-left reordering does not apply: the text is what the
// handlers give.

#include "reports/ReportEngine.h"

#include <QImage>
#include <QList>
#include <QTextCharFormat>
#include <QTextBlockFormat>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTextDocument;

// Layout units per pixel of the hidden rich text: 1.5 at 96 pixels per inch,
// else 1.5 x 96 / pixels per inch. Recomputed whenever a rich text item is
// created.
double RichTextScale();
// Pixels per inch of the main window for the rich texts; 0 takes the screen's.
void SetRichTextDpi(int dpi);

// The font of the report items (TPRFontName: 0 fixed width, 1 Arial, 2 Times,
// 3 Script) a rich text's face prints in: "Courier New", "Arial", "Times New
// Roman" and "Script BT" as named; other faces by their kind as their name
// tells it: a sans-serif face ("Sans Serif", "MS Sans Serif", "Helvetica",
// "Verdana", "DejaVu Sans", ...) as Arial, a serif face as Times, a
// fixed-width one as fixed width, a script face as Script; any other in the
// fixed-width font.
int RichFontIndex(const QString& face);

// The walk over a hidden rich text.
class TRichEditUtil {
public:
    TRichEditUtil();
    ~TRichEditUtil();

    // The hidden rich text; laid out at Dpi.
    QTextDocument* Document() const { return doc_.get(); }
    int Dpi() const { return dpi_; }
    // Replaces the content by the RTF text, the default font first.
    void LoadRtf(const QString& rtf, const QFont& defaultFont);
    void SetWidth(int pixels);
    int Width() const { return width_; }
    int Height = 0;

    // Codes of the character callback besides the characters (32 and up).
    static constexpr int TableRowCode = 30;
    static constexpr int ObjectCode = 31;
    using AttributeCallback = std::function<void(const QString& name, const QVariant& value)>;
    using CharacterCallback = std::function<void(int ch)>;

    // Walks the characters from `from` to before `to` (< 0: to the end).
    void WalkRichText(int from, int to, const AttributeCallback& attribute, const CharacterCallback& character);
    // Vertical pixel distance between the characters at from and to, plus 1.
    int TextHeight(int from, int to) const;
    // Pixel distance from the caret's character down to the next line.
    int LineHeight() const;
    // The bottom (pixels) of the last line that holds text.
    int TextBottom() const;

    struct TableRow {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
        QList<int> Boundaries;
    };
    // The row of the caret's paragraph, in pixels.
    TableRow GetTableRow() const;
    // The picture at the caret, rendered at twice its size; null when none.
    QImage RenderObject() const;
    // Drops blanks and line ends at the end and appends one line end.
    void TrimEnd();

    // For the current character: its x, the bottom of its line and the top of
    // its text (pixels), and the current line height; its x as the layout
    // has it, between whole pixels.
    int X = 0;
    double ExactX = 0;
    int LineBottom = 0;
    int TextTop = 0;
    int CurrentLineHeight = 0;
    // The last character format seen (underline and the like).
    bool Underlined() const { return (last_.effects & 4) != 0; }

    // The top-left pixel of character i.
    QPoint PosFromChar(int i) const;
    // The character at i: 13 for a line end, 0 past the end.
    int CharAt(int i) const;

private:
    void checkCharFormat(const AttributeCallback& attribute);
    void checkParaFormat();
    void remember(QPoint pos);
    QTextCharFormat formatAtCaret() const;
    QPointF placeOf(int i) const;
    QPointF exactPlace(int i) const;
    // The text laid out in the faces its PDF fonts have the widths of.
    void useLayoutFaces();

    std::unique_ptr<QImage> device_;
    std::unique_ptr<QTextDocument> doc_;
    int dpi_ = 96;
    int width_ = 0;
    int caret_ = 0;
    // Remembered formats; cleared at the start of every walk.
    bool charValid_ = false;
    // The character attributes a format gives.
    struct CharAttributes {
        QString face;
        int twips = 0;
        int effects = 0;
        TColor text = 0, back = 0;
        int underlineType = 0;
    };
    // The attributes last handed to the callback.
    CharAttributes last_;
    bool paraValid_ = false;
    bool lastTableFlag_ = false;
    bool inTable_ = false;
    // During a walk the text and its layout stay as they are: each
    // character's place is worked out once (the walk and the line height
    // both ask for it).
    bool walking_ = false;
    mutable std::vector<QPointF> places_;
    mutable std::vector<bool> placeKnown_;
    // The piece of one format the walk found last: its characters and format.
    mutable std::pair<int, int> piece_{-1, -1};
    mutable QTextCharFormat pieceFormat_;
    // The last character format of the walk and what it gives.
    bool walkFormatKnown_ = false;
    QTextCharFormat walkFormat_;
    CharAttributes walkAttributes_;
};

class TPRRicheditText : public TPRText {
public:
    explicit TPRRicheditText(TPRComponent* parent = nullptr);
    ~TPRRicheditText() override;
    QString ClassName() const override { return "TPRRicheditText"; }

    // Gives the rich text to print (nullptr: the previous content stays).
    std::function<void(TPRRicheditText* sender, const QTextDocument*& richEdit)> OnGetRichEdit;
    // Gives the RTF to print instead of the document's (handed an empty
    // text; left empty, nothing is printed).
    std::function<void(TPRRicheditText* sender, QString& rtfText)> OnGetRichEditText;

    // Fills the hidden text and sizes it to the rectangle; false without
    // OnGetRichEdit.
    bool PrepareRichEdit(const TRect& r);
    void PrepareText(platform::PdfCanvas& canvas, const QString& text) override;
    int GetStretchHeight(const QString& text) const override;
    void Print(TPRCanvas& canvas, TRect rect) override;
    bool IsPrintable() const override;

    TRichEditUtil* RichEditUtil() { return util_.get(); }

    // The walk's callbacks (public for the printing of other rich texts).
    void SetRichAttribute(const QString& name, const QVariant& value);
    void PrintRichChar(int ch);

private:
    void selectRichFont();
    // Layout units per pixel while printing: the rich text's scale, times
    // the share its type takes to stay within a box it would overrun.
    double printScale() const;
    void fitIntoBox();
    void drawTableRow(const TRichEditUtil::TableRow& row);
    void drawRichLine(double x1, double y1, double x2, double y2);
    void printRichPicture();

    std::unique_ptr<TRichEditUtil> util_;
    QString fontFace_;
    double fontSize_ = 20;   // layout units
    bool bold_ = false, italic_ = false, underline_ = false;
    TPRCanvas* canvas_ = nullptr;
    TRect inner_;
    int offset_ = 0;
    double fit_ = 1;
    // The word being printed: where its next letter goes, on which line.
    bool wordOpen_ = false;
    double wordEnd_ = 0;
    int wordTop_ = 0;
};
