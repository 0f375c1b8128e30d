// Rich text printing: the hidden layout, its walk and the report item.

#include "reports/RichTextItem.h"

#include "platform/LibText.h"
#include "platform/PdfWriter.h"
#include "platform/RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Rich text is read into a hidden QTextDocument, laid out at eight times the main window's pixels
// per inch, in faces that have the widths of the PDF fonts the text prints in. TRichEditUtil then
// walks that layout one character at a time. It reports changes of face, size, effects and colour
// through one callback and each character through another, and keeps the character's place, line
// and table state in fields for the printer to read. TPRRicheditText loads the util (LoadRtf,
// TrimEnd, then SetWidth) for its box and may shrink the type to fit. It then walks the text and
// prints each letter, table row and picture on the PDF canvas at the walk's places times
// printScale. A positive value set through SetRichTextDpi takes the place of the screen's value.
int dpiSetting = 0;
// Print units per pixel of the main window; rescaled from 96 dpi, so at 120 dpi it is 1.5 * 96 /
// 120 = 1.2.
double scale = 1.5;
// The hidden text is laid out at this many times the pixels per inch of the
// main window, so that whole-pixel font sizes and advances do not shift the
// characters; every place is then given in pixels of the main window.
constexpr int Oversample = 8;
// A text is made no smaller than this share of its type to stay in its box.
constexpr double MinimumFit = 0.4;
// The face a character format names, kept while it is laid out in another.
constexpr int NamedFaceProperty = QTextFormat::UserProperty + 0x4f46;

// A dpi set through SetRichTextDpi wins; otherwise the primary screen's logical dpi when a GUI
// application runs; otherwise 96.
int mainFormDpi()
{
    if (dpiSetting > 0)
        return dpiSetting;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        const int dpi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
        if (dpi > 0)
            return dpi;
    }
    return 96;
}

void recomputeScale()
{
    const int dpi = mainFormDpi();
    scale = dpi == 96 ? 1.5 : 1.5 * 96 / dpi;
}

// The integer nearest to v, halves to the even one.
int nearest(double v)
{
    return int(std::nearbyint(v));
}

// Packs red into the low byte, then green, then blue.
TColor toTColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Unpacks with red in the low byte, after ColorToRGB has turned the value into plain RGB.
QColor fromTColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

} // namespace

// The four named faces give indexes 0 to 3. Other faces are matched by words in a fixed order, so
// "Lucida Console" is fixed width before it can be sans, and "Microsoft Sans Serif" is fnArial
// before serif is tried. A face that matches no word prints fixed width.
int RichFontIndex(const QString& face)
{
    static const QStringList named = {"Courier New", "Arial", "Times New Roman", "Script BT"};
    if (const qsizetype at = named.indexOf(face); at >= 0)
        return int(at);
    const QString f = face.toLower();
    auto any = [&f](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&f](const char* w) { return f.contains(QLatin1String(w)); });
    };
    if (any({"mono", "courier", "fixed", "console", "typewriter", "terminal"}))
        return fnFixedWidth;
    if (any({"script", "cursive", "brush", "chancery"}))
        return fnScript;
    if (any({"sans", "arial", "helvetica", "verdana", "tahoma", "calibri", "segoe", "ms shell dlg", "trebuchet",
             "lucida grande", "frutiger", "univers", "futura", "gill", "candara", "corbel", "system-ui", "ubuntu",
             "cantarell", "roboto"}))
        return fnArial;
    if (any({"serif", "times", "roman", "georgia", "garamond", "cambria", "palatino", "bookman", "baskerville",
             "bodoni", "century", "constantia"}))
        return fnTimesRoman;
    return fnFixedWidth;
}

double RichTextScale()
{
    return scale;
}

// A dpi of zero or less goes back to the screen's value; the scale is worked out again at once.
void SetRichTextDpi(int dpi)
{
    dpiSetting = dpi;
    recomputeScale();
}

// ------------------------------------------------------------ the walk

TRichEditUtil::TRichEditUtil() : doc_(std::make_unique<QTextDocument>())
{
    // The dpi is read once, so a later SetRichTextDpi does not change a util already made.
    dpi_ = mainFormDpi();
    device_ = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
    // At 96 dpi the device has 768 dots an inch, lround(768 / 0.0254) = 30236 dots a metre; Qt
    // lays the text out in these device pixels.
    device_->setDotsPerMeterX(int(std::lround(dpi_ * Oversample / 0.0254)));
    device_->setDotsPerMeterY(int(std::lround(dpi_ * Oversample / 0.0254)));
    doc_->documentLayout()->setPaintDevice(device_.get());
    // With no margin, layout places start at 0 and map straight to the box.
    doc_->setDocumentMargin(0);
    // Unhinted metrics: the places scale with the pixels per inch.
    doc_->setUseDesignMetrics(true);
}

TRichEditUtil::~TRichEditUtil() = default;

// Must come before TrimEnd and SetWidth; places are only right after SetWidth has laid the
// finished text out.
void TRichEditUtil::LoadRtf(const QString& rtf, const QFont& defaultFont)
{
    // No page size while the text is loaded and edited: the layout would
    // follow every insertion. SetWidth lays the finished text out once.
    doc_->setPageSize(QSizeF(0, 0));
    doc_->setDefaultFont(defaultFont);
    rtf::Read(rtf, doc_.get());
    // Qt scales fonts, tab stops and pictures to the device; the indents are
    // scaled here.
    const double f = dpi_ * Oversample / 96.0;
    QTextCursor c(doc_.get());
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        bf.setLeftMargin(bf.leftMargin() * f);
        bf.setRightMargin(bf.rightMargin() * f);
        bf.setTextIndent(bf.textIndent() * f);
        bf.setTopMargin(bf.topMargin() * f);
        bf.setBottomMargin(bf.bottomMargin() * f);
        // Proportional line heights are percentages and are left unscaled; fixed and minimum
        // heights are lengths and scale with the device.
        if (bf.hasProperty(QTextFormat::LineHeightType) &&
            bf.lineHeightType() != QTextBlockFormat::ProportionalHeight)
            bf.setLineHeight(bf.lineHeight() * f, QTextBlockFormat::LineHeightTypes(bf.lineHeightType()));
        // A cursor at the block's start replaces that block's whole format.
        c.setPosition(b.position());
        c.setBlockFormat(bf);
    }
    useLayoutFaces();
}

namespace {

// The face a character format names, its own or the document's.
QString faceOf(const QTextCharFormat& format, const QFont& documentFont)
{
    const QFont font = format.font().resolve(documentFont);
    const QString face = font.families().value(0);
    return face.isEmpty() ? font.family() : face;
}

// The format laid out in the face whose widths are those of the PDF font
// the face prints in, the face it names kept beside.
QTextCharFormat withLayoutFace(QTextCharFormat format, const QFont& documentFont)
{
    // A format that already holds the named face is left as it is, so applying this twice does not
    // lose the face the text names.
    if (format.hasProperty(NamedFaceProperty))
        return format;
    const QFont font = format.font().resolve(documentFont);
    const QString face = faceOf(format, documentFont);
    const QFont layout = platform::StandardFontLayoutFont(
        platform::StandardFontName(PdfBaseFontName(TPRFontName(RichFontIndex(face)), font.bold(), font.italic())));
    format.setFontFamilies(layout.families());
    format.setFontWeight(layout.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(layout.italic());
    // Kerning is off, so each letter advances by its own width, as the printer does when it steps
    // by PDF text widths.
    format.setFontKerning(false);
    format.setFontStyleStrategy(layout.styleStrategy());
    format.setFontHintingPreference(layout.hintingPreference());
    format.setProperty(NamedFaceProperty, face);
    return format;
}

} // namespace

// The block and fragment formats are all gathered first and set afterwards, so the iteration never
// runs over a document being changed.
void TRichEditUtil::useLayoutFaces()
{
    const QFont documentFont = doc_->defaultFont();
    struct Piece {
        int position, length;
        QTextCharFormat format;
    };
    QList<Piece> pieces;
    QList<std::pair<int, QTextCharFormat>> blocks;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        blocks.append({b.position(), withLayoutFace(b.charFormat(), documentFont)});
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            pieces.append({f.position(), f.length(), withLayoutFace(f.charFormat(), documentFont)});
        }
    }
    QTextCursor c(doc_.get());
    for (const auto& [position, format] : blocks) {
        c.setPosition(position);
        // Paragraph marks and empty paragraphs carry the block's char format, so they get a layout
        // face too.
        c.setBlockCharFormat(format);
    }
    for (const Piece& p : pieces) {
        c.setPosition(p.position);
        c.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
    }
    // An empty text takes its height from the document's font.
    QFont layout = withLayoutFace(QTextCharFormat(), documentFont).font();
    // A font given only in pixels has no point size (pointSizeF is not positive), so 10 points is
    // used instead.
    layout.setPointSizeF(documentFont.pointSizeF() > 0 ? documentFont.pointSizeF() : 10);
    doc_->setDefaultFont(layout);
}

// width_ stays in main-window pixels, for RenderObject; the layout width is in device pixels.
void TRichEditUtil::SetWidth(int pixels)
{
    width_ = pixels;
    doc_->setTextWidth(double(pixels) * Oversample);
    doc_->size();   // lays the text out
}

int TRichEditUtil::CharAt(int i) const
{
    // characterCount counts the final paragraph separator, so the last character that can be read
    // is count - 2. Beyond that the result is 0, which ends a walk.
    if (i < 0 || i >= doc_->characterCount() - 1)
        return 0;
    const QChar c = doc_->characterAt(i);
    // Both kinds of break are reported as 13, which PrintRichChar skips as a control code.
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
        return 13;
    return c.unicode();
}

QPoint TRichEditUtil::PosFromChar(int i) const
{
    const QPointF p = exactPlace(i);
    // Halves round up, unlike nearest: -2.5 becomes -2 and 2.5 becomes 3.
    return {int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5))};
}

// The index is clamped into the document. Places are cached only during a walk and only for
// indexes the cache sized at the walk's start covers; outside a walk each call lays out and reads
// anew.
QPointF TRichEditUtil::exactPlace(int i) const
{
    i = std::clamp(i, 0, std::max(0, doc_->characterCount() - 1));
    if (walking_ && size_t(i) < placeKnown_.size()) {
        if (!placeKnown_[size_t(i)]) {
            places_[size_t(i)] = placeOf(i);
            placeKnown_[size_t(i)] = true;
        }
        return places_[size_t(i)];
    }
    return placeOf(i);
}

QPointF TRichEditUtil::placeOf(int i) const
{
    const QTextBlock block = doc_->findBlock(i);
    if (!block.isValid())
        return {};
    // The rectangle itself is not used; the call is there so that the block is laid out before its
    // lines are read.
    doc_->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int rel = i - block.position();
    QTextLine line = layout->lineForTextPosition(rel);
    // A position past the last line of its block, such as the paragraph's end, takes the last
    // line.
    if (!line.isValid() && layout->lineCount() > 0)
        line = layout->lineAt(layout->lineCount() - 1);
    // A block with no lines gives its own corner, rounded to whole main-window pixels.
    if (!line.isValid())
        return {double(std::lround(layout->position().x() / Oversample)),
                double(std::lround(layout->position().y() / Oversample))};
    // Device pixels are divided by Oversample back into main-window pixels, still unrounded.
    return {(layout->position().x() + line.cursorToX(rel)) / Oversample,
            (layout->position().y() + line.y()) / Oversample};
}

QTextCharFormat TRichEditUtil::formatAtCaret() const
{
    // What a cursor at the caret gives (the character before it; at the start
    // of a paragraph with text, the one after it), read from the paragraph's
    // pieces of one format: placing a cursor would work out its x in the
    // layout each time.
    const int position = std::clamp(caret_, 0, std::max(0, doc_->characterCount() - 1));
    const QTextBlock block = doc_->findBlock(position);
    // During a walk caret_ is i + 1, so at is i. Only at the start of a non-empty paragraph is the
    // character after the caret used: with the caret at 10, a block starting at 10 with length 5
    // gives at = 10.
    const int at = position == block.position() && block.length() > 1 ? position : position - 1;
    if (block.isValid() && at >= block.position()) {
        // A walk reads the characters in order: the piece found last mostly
        // holds the next one too.
        if (walking_ && at >= piece_.first && at < piece_.second)
            return pieceFormat_;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            if (piece.contains(at)) {
                QTextCharFormat format = piece.charFormat();
                // Without the object index, pieces that differ only in it compare equal in
                // checkCharFormat.
                format.clearProperty(QTextFormat::ObjectIndex);
                // Kept as a half-open range [start, end) of document positions.
                piece_ = {piece.position(), piece.position() + piece.length()};
                pieceFormat_ = format;
                return format;
            }
        }
    }
    // The start of the text and a paragraph's end.
    QTextCursor c(doc_.get());
    c.setPosition(position);
    return c.charFormat();
}

// Callbacks fire only for attributes that differ from those of the last character handled, so the
// printer keeps its own running state.
void TRichEditUtil::checkCharFormat(const AttributeCallback& attribute)
{
    const QTextCharFormat cf = formatAtCaret();
    // Characters in a row mostly share their format: its font is resolved
    // once (the document's default font stays during a walk).
    if (!walkFormatKnown_ || cf != walkFormat_) {
        const QFont font = cf.font().resolve(doc_->defaultFont());
        CharAttributes& a = walkAttributes_;
        // The face as the text names it, not the one it is laid out in.
        a.face = cf.hasProperty(NamedFaceProperty) ? cf.stringProperty(NamedFaceProperty) : font.families().value(0);
        if (a.face.isEmpty())
            a.face = font.family();
        double points = font.pointSizeF();
        if (points <= 0)
            points = doc_->defaultFont().pointSizeF();
        // Points times 20 gives twips: 10.5 points is 210.
        a.twips = int(std::lround(points * 20));
        // Bit 1 is bold, bit 2 italic, bit 4 underline; XOR with the last value below finds the
        // bits that changed.
        a.effects = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0);
        a.text = cf.foreground().style() == Qt::NoBrush ? clBlack : toTColor(cf.foreground().color());
        a.back = cf.background().style() == Qt::NoBrush ? clBlack : toTColor(cf.background().color());
        a.underlineType = font.underline() ? 1 : 0;
        walkFormat_ = cf;
        // Outside a walk the cache is never trusted, so each call resolves the font anew.
        walkFormatKnown_ = walking_;
    }
    const CharAttributes& a = walkAttributes_;
    if (!charValid_) {
        // The first character of a walk is compared with an empty state with black colours. So it
        // normally reports its face and size, but black text sends no TextColor.
        last_ = CharAttributes();
        last_.text = last_.back = clBlack;
        charValid_ = true;
    }
    if (attribute) {
        if (a.face != last_.face)
            attribute("FontName", a.face);
        if (a.twips != last_.twips)
            attribute("FontSize", a.twips / 20.0);
        const int changed = a.effects ^ last_.effects;
        if (changed & 1)
            attribute("Bold", a.effects & 1);
        if (changed & 2)
            attribute("Italic", (a.effects & 2) >> 1);
        if (changed & 4)
            attribute("Underline", (a.effects & 4) >> 2);
        if (a.text != last_.text)
            attribute("TextColor", a.text);
        if (a.back != last_.back)
            attribute("BackColor", a.back);
        if (a.underlineType != last_.underlineType)
            attribute("UnderlineType", a.underlineType);
    }
    // remember reads last_.twips, so this must run before it for each character.
    last_ = a;
}

void TRichEditUtil::checkParaFormat()
{
    // Reads the paragraph of the character before the caret, the one being walked.
    const QTextBlock block = doc_->findBlock(std::max(0, caret_ - 1));
    const bool table = block.blockFormat().boolProperty(rtf::TableRowProperty);
    if (!paraValid_ || table != lastTableFlag_)
        inTable_ = table;
    lastTableFlag_ = table;
    paraValid_ = true;
}

void TRichEditUtil::remember(QPoint pos)
{
    // X, LineBottom and TextTop are read by the printer after each character callback.
    X = pos.x();
    LineBottom = pos.y() + nearest(CurrentLineHeight);
    // With a line height of 20 and 10 points at 96 dpi: nearest(13.33) = 13, and 10 * 1.1 * 96 /
    // 72 * 0.75 = 11, so TextTop is y + 2.
    TextTop = pos.y() + nearest(CurrentLineHeight / 1.5) - nearest(last_.twips / 20.0 * 1.1 * dpi_ / 72.0 * 0.75);
}

void TRichEditUtil::WalkRichText(int from, int to, const AttributeCallback& attribute, const CharacterCallback& character)
{
    // A negative from starts at the first character; a negative to runs to the end of the text.
    if (from < 0)
        from = 0;
    if (to < 0)
        to = std::numeric_limits<int>::max();
    charValid_ = false;
    paraValid_ = false;
    inTable_ = false;
    const size_t characters = size_t(std::max(0, doc_->characterCount()));
    // One cache slot per character, the final separator included, filled only when a place is
    // first asked for.
    places_.assign(characters, QPointF());
    placeKnown_.assign(characters, false);
    walking_ = true;
    walkFormatKnown_ = false;
    piece_ = {-1, -1};
    // Clears the walk flags on any way out of the loop, a callback's exception included, so later
    // calls do not use stale caches.
    struct EndOfWalk {
        bool& walking;
        bool& formatKnown;
        ~EndOfWalk() { walking = formatKnown = false; }
    } endOfWalk{walking_, walkFormatKnown_};
    // The first character starts a line, so that the first line has its own
    // line height and may be a table row.
    int previousY = std::numeric_limits<int>::min();
    for (int i = from; i < to; ++i) {
        // The helpers read the character before the caret, so caret_ = i + 1 makes them read
        // character i.
        caret_ = i + 1;
        int ch = CharAt(i);
        if (ch == 0)
            break;
        const QPoint pos = PosFromChar(i);
        // A new y is a new line: its height is measured once, and in a table paragraph
        // TableRowCode is sent before the line's first character.
        if (pos.y() != previousY) {
            checkParaFormat();
            CurrentLineHeight = LineHeight();
            if (inTable_) {
                // Attributes and places are brought up to date first, so the row is drawn at this
                // line's place.
                checkCharFormat(attribute);
                remember(pos);
                if (character)
                    character(TableRowCode);
            }
        }
        checkCharFormat(attribute);
        remember(pos);
        ExactX = exactPlace(i).x();
        // Only an object whose format is an image is reported as ObjectCode; other object
        // characters pass through unchanged.
        if (ch == QChar::ObjectReplacementCharacter) {
            QTextCursor c(doc_.get());
            // A cursor at i + 1 gives the format of character i.
            c.setPosition(i + 1);
            if (c.charFormat().isImageFormat())
                ch = ObjectCode;
        }
        if (character)
            character(ch);
        previousY = pos.y();
    }
}

// The distance between the tops of the two characters plus one, not counting the last line's own
// height: tops 0 and 40 give 41.
int TRichEditUtil::TextHeight(int from, int to) const
{
    const int last = std::max(0, doc_->characterCount() - 1);
    return PosFromChar(std::min(to, last)).y() - PosFromChar(std::min(from, last)).y() + 1;
}

// Scans at most 1001 characters ahead for the next line's top. The last line, with no line below
// it, gives 0.
int TRichEditUtil::LineHeight() const
{
    const int i = std::max(0, caret_ - 1);
    const int y = PosFromChar(i).y();
    const int last = doc_->characterCount() - 1;
    for (int k = i + 1; k <= std::min(last, i + 1001); ++k) {
        const int yk = PosFromChar(k).y();
        if (yk != y)
            return yk - y;
    }
    return 0;
}

int TRichEditUtil::TextBottom() const
{
    // The paragraph TrimEnd appends holds no text.
    QTextBlock block = doc_->lastBlock();
    // Empty paragraphs hold only their separator (length 1) and are skipped from the end
    // backwards.
    while (block.isValid() && block.length() <= 1 && block.previous().isValid())
        block = block.previous();
    if (!block.isValid())
        return 0;
    // Rounded up so the whole last line counts against the box.
    return int(std::ceil(doc_->documentLayout()->blockBoundingRect(block).bottom() / Oversample));
}

TRichEditUtil::TableRow TRichEditUtil::GetTableRow() const
{
    const int i = std::max(0, caret_ - 1);
    const QPoint pos = PosFromChar(i);
    const QTextBlockFormat bf = doc_->findBlock(i).blockFormat();
    TableRow row;
    // Twips to pixels of the layout (15 twips a pixel at 96 dpi).
    const double pixelsPerTwip = dpi_ / 1440.0;
    // Device pixels back to 96-dpi pixels, then 15 twips a pixel: a margin of 96 at 96 dpi is 12
    // pixels, or 180 twips.
    const int li = int(std::lround(bf.leftMargin() / (dpi_ * Oversample / 96.0) * 15));
    // 180 twips at 96 dpi is 12 pixels, so Left is 15.
    row.Left = int(std::lround(li * pixelsPerTwip)) + 3;
    row.Top = pos.y();
    row.Bottom = LineHeight() + pos.y() + 1;
    for (int cellx : bf.property(rtf::CellBoundariesProperty).value<QList<int>>())
        row.Boundaries.append(int(std::lround((cellx - li) * pixelsPerTwip)) + row.Left);
    // A row with no boundaries has Right equal to Left, which drawTableRow skips.
    row.Right = row.Boundaries.isEmpty() ? row.Left : row.Boundaries.last();
    return row;
}

QImage TRichEditUtil::RenderObject() const
{
    const int i = std::max(0, caret_ - 1);
    QTextCursor c(doc_.get());
    c.setPosition(i + 1);
    if (!c.charFormat().isImageFormat())
        return {};
    const QTextImageFormat format = c.charFormat().toImageFormat();
    const QPoint here = PosFromChar(i);
    QPoint next = PosFromChar(i + 1);
    // An object with no width in the layout is not drawn.
    if (next == here)
        return {};
    // A following character on the next line means the object ends at the right of the box.
    if (next.x() < here.x())
        next.setX(width_);
    int w = next.x() - here.x() + 1;
    int h = CurrentLineHeight;
    // The next line's top, when it is closer than the line height, caps the height.
    if (next.y() != here.y() && next.y() - here.y() + 1 < h)
        h = next.y() - here.y() + 1;
    w = nearest(w * 1.02);
    h = nearest(h * 1.02);
    if (w <= 0 || h <= 0)
        return {};
    const QVariant resource = doc_->resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage picture = resource.value<QImage>();
    if (picture.isNull())
        picture = resource.value<QPixmap>().toImage();
    // Drawn at twice the size for detail; printRichPicture halves it again.
    QImage bitmap(w * 2, h * 2, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    if (!picture.isNull()) {
        // The picture stands on the line's bottom, as the layout shows it.
        const double pw = (format.width() > 0 ? format.width() : picture.width()) * dpi_ / 96.0 * 2;
        const double ph = (format.height() > 0 ? format.height() : picture.height()) * dpi_ / 96.0 * 2;
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, bitmap.height() - ph, pw, ph), picture);
    }
    return bitmap;
}

// Deletes trailing spaces, control characters, breaks and no-break spaces, then appends one empty
// paragraph, which TextBottom skips.
void TRichEditUtil::TrimEnd()
{
    QTextCursor c(doc_.get());
    c.movePosition(QTextCursor::End);
    while (c.position() > 0) {
        const QChar ch = doc_->characterAt(c.position() - 1);
        if (ch > QChar(' ') && ch != QChar::ParagraphSeparator && ch != QChar::LineSeparator &&
            ch != QChar::Nbsp)
            break;
        c.deletePreviousChar();
    }
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.movePosition(QTextCursor::Start);
    caret_ = 0;
}

// ------------------------------------------------------------ the item

TPRRicheditText::TPRRicheditText(TPRComponent* parent) : TPRText(parent)
{
    // Picks up the dpi current when the item is made.
    recomputeScale();
}

TPRRicheditText::~TPRRicheditText() = default;

bool TPRRicheditText::IsPrintable() const
{
    return TPRItem::IsPrintable();
}

// Returns false when there is no OnGetRichEdit callback. The util is made once and kept, so when
// the callback gives no document the text loaded before stays and only its width is reset.
bool TPRRicheditText::PrepareRichEdit(const TRect& r)
{
    if (!OnGetRichEdit)
        return false;
    if (!util_)
        util_ = std::make_unique<TRichEditUtil>();
    const QTextDocument* given = nullptr;
    OnGetRichEdit(this, given);
    if (given) {
        QString text;
        if (OnGetRichEditText)
            OnGetRichEditText(this, text);
        else
            text = rtf::Write(given);
        util_->LoadRtf(text, given->defaultFont());
        util_->TrimEnd();
    }
    // The box is given in print units and the layout in main-window pixels: a box 300 wide at
    // scale 1.5 and fit 1 is laid out 200 wide.
    util_->SetWidth(int(RoundHalfAway(r.Width() / printScale())));
    util_->Height = int(RoundHalfAway(r.Height() / printScale()));
    return true;
}

double TPRRicheditText::printScale() const
{
    return RichTextScale() * fit_;
}

// Needs inner_ from Print and a prepared util.
void TPRRicheditText::fitIntoBox()
{
    // A text that would run past the bottom of its box (a label of the
    // sheet, whose place on the paper is fixed) takes a smaller type, laid
    // out anew at that size, rather than printing over what stands below.
    const int room = inner_.Height();
    // At most eight rounds, and none for a box with no room.
    for (int i = 0; i < 8 && room > 0; ++i) {
        const double printed = util_->TextBottom() * printScale();
        if (printed <= room || fit_ <= MinimumFit)
            return;
        // With room 100, printed 150 and fit 1, fit becomes 0.653; the 0.98 leaves some slack, and
        // fit never goes below MinimumFit.
        fit_ = std::max(MinimumFit, fit_ * room / printed * 0.98);
        // A smaller type means a wider layout in pixels, so the text is laid out again before it
        // is measured.
        util_->SetWidth(int(RoundHalfAway(inner_.Width() / printScale())));
        util_->Height = int(RoundHalfAway(inner_.Height() / printScale()));
    }
}

void TPRRicheditText::PrepareText(platform::PdfCanvas&, const QString& text)
{
    StretchHeight = GetStretchHeight(text);
}

int TPRRicheditText::GetStretchHeight(const QString&) const
{
    if (!AutoStretch())
        return Height();
    const TRect r =
        InsetByFrame({0, 0, Width(), Height()}, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    // Preparing changes the util, so a const call casts the const away.
    auto* self = const_cast<TPRRicheditText*>(this);
    if (!self->PrepareRichEdit(r))
        return Height();
    const int h = util_->TextHeight(0, 999999);
    // Uses the plain scale, not printScale, so the height does not take a fit.
    int result = r.Top + int(RoundHalfAway(h * RichTextScale())) + 5;
    if (Frame.FrameDrawBottom)
        result += Frame.FrameWidth;
    return result + BoderWidthBottom + 1;
}

// Without OnGetRichEdit the item prints as plain text.
void TPRRicheditText::Print(TPRCanvas& canvas, TRect rect)
{
    if (!OnGetRichEdit) {
        TPRText::Print(canvas, rect);
        return;
    }
    platform::PdfCanvas* pdf = canvas.PdfCanvas;
    if (!pdf)
        return;
    canvas_ = &canvas;
    // Each print starts at full size and a blank font state, so no attribute carries over from an
    // earlier print.
    fit_ = 1;
    wordOpen_ = false;
    fontFace_.clear();
    fontSize_ = FontSizeUnits();
    bold_ = italic_ = underline_ = false;
    pdf->SetFont(PdfFontName(), fontSize_);
    pdf->SetCharSpace(CharSpace);
    pdf->SetWordSpace(WordSpace());
    pdf->SetLeading(Leading());
    if (const TPRPage* page = Page(); page && page->Report)
        rect.Bottom = std::min(rect.Bottom, page->PrintBottom);
    PrintFrame(canvas, Frame, rect, Color);
    inner_ = InsetByFrame(rect, Frame, BoderWidthTop, BoderWidthLeft, BoderWidthRight, BoderWidthBottom);
    pdf->SetRGBFillColor(fromTColor(FontColor()));
    if (PrepareRichEdit(inner_)) {
        // Only a box of fixed height shrinks its type; a stretching box grows instead.
        if (!AutoStretch())
            fitIntoBox();
        // The base size shrinks by the same fit that scales the places.
        fontSize_ = FontSizeUnits() * fit_;
        pdf->SetFont(PdfFontName(), fontSize_);
        offset_ = 0;
        util_->WalkRichText(
            0, -1, [this](const QString& name, const QVariant& value) { SetRichAttribute(name, value); },
            [this](int ch) { PrintRichChar(ch); });
    }
    canvas_ = nullptr;
    // fit_ is set back so GetStretchHeight and later prints start unscaled.
    fit_ = 1;
}

// FontSize comes in points and is doubled and scaled by fit_: 10 points at fit 0.8 gives 16.
// BackColor, UnderlineType and any other name are ignored.
void TPRRicheditText::SetRichAttribute(const QString& name, const QVariant& value)
{
    if (name == "FontName")
        fontFace_ = value.toString();
    else if (name == "FontSize")
        fontSize_ = value.toDouble() * 2 * fit_;
    else if (name == "Bold")
        bold_ = value.toInt() != 0;
    else if (name == "Italic")
        italic_ = value.toInt() != 0;
    else if (name == "Underline")
        underline_ = value.toInt() != 0;
    else if (name == "TextColor") {
        if (canvas_ && canvas_->PdfCanvas)
            canvas_->PdfCanvas->SetRGBFillColor(fromTColor(value.toInt()));
        return;
    } else
        return;
    selectRichFont();
}

void TPRRicheditText::selectRichFont()
{
    // Face, bold and italic choose the base PDF font; the size is the one kept from the last
    // FontSize attribute.
    const int index = RichFontIndex(fontFace_);
    // Another font starts a piece of its own where the layout puts it.
    wordOpen_ = false;
    if (canvas_)
        canvas_->SetFont(PdfBaseFontName(TPRFontName(index), bold_, italic_), fontSize_);
}

void TPRRicheditText::PrintRichChar(int ch)
{
    // Codes below 30 are skipped, among them the 13 that stands for a break.
    if (!canvas_ || !util_ || ch < 30)
        return;
    if (ch == TRichEditUtil::TableRowCode || ch == TRichEditUtil::ObjectCode) {
        wordOpen_ = false;
        if (ch == TRichEditUtil::TableRowCode)
            drawTableRow(util_->GetTableRow());
        else
            printRichPicture();
        return;
    }
    // A word starts where the layout puts it (its face has the widths of
    // the PDF font it prints in); each further letter of it follows the one
    // before by that one's width in the PDF font, as the font sets them.
    const int y = int(RoundHalfAway((util_->TextTop - offset_) * printScale() + inner_.Top));
    const QString letter = QChar(char16_t(ch));
    const bool blank = QChar(char16_t(ch)).isSpace();
    // A letter goes on from the end of the word before it on the same line. A blank, a new line or
    // a new font takes the layout's own x again.
    const double x = wordOpen_ && y == wordTop_ && !blank ? wordEnd_ : util_->ExactX * printScale() + inner_.Left;
    if (util_->Underlined())
        canvas_->TextOutAt(x, y, "__");
    canvas_->TextOutAt(x, y, letter);
    // A word stays open only on a PDF canvas, which can measure the letter.
    wordOpen_ = !blank && canvas_->PdfCanvas;
    wordTop_ = y;
    if (wordOpen_)
        wordEnd_ = x + canvas_->PdfCanvas->TextWidth(letter);
}

// Each rule is solid, black and 0.1 wide.
void TPRRicheditText::drawRichLine(double x1, double y1, double x2, double y2)
{
    platform::PdfCanvas* pdf = canvas_->PdfCanvas;
    pdf->SetDash({});
    pdf->SetRGBStrokeColor(Qt::black);
    pdf->SetLineWidth(0.1);
    pdf->MoveTo(x1, y1);
    pdf->LineTo(x2, y2);
    pdf->Stroke();
}

void TPRRicheditText::drawTableRow(const TRichEditUtil::TableRow& row)
{
    if (row.Right == row.Left || !canvas_->PdfCanvas)
        return;
    const double s = printScale();
    const int H = canvas_->PageHeight();
    // PDF y runs up from the page's foot, so layout places are turned over against the page
    // height.
    const double yT = H - ((row.Top - 1 - offset_) * s + inner_.Top);
    const double yB = H - ((row.Bottom - 2 - offset_) * s + inner_.Top);
    const double xL = row.Left * s + inner_.Left;
    const double xR = row.Right * s + inner_.Left;
    drawRichLine(xL, yT, xR, yT);
    drawRichLine(xL, yB, xR, yB);
    drawRichLine(xL, yT, xL, yB);
    drawRichLine(xR, yT, xR, yB);
    // The last boundary is Right, which is already drawn, so only the inner ones are ruled.
    for (int i = 0; i + 1 < row.Boundaries.size(); ++i) {
        const double x = row.Boundaries[i] * s + inner_.Left;
        drawRichLine(x, yT, x, yB);
    }
}

void TPRRicheditText::printRichPicture()
{
    const QImage bitmap = util_->RenderObject();
    if (bitmap.isNull())
        return;
    const double s = printScale();
    // The bitmap is halved back to layout pixels, then scaled to print units.
    const int w = int(RoundHalfAway(bitmap.width() / 2.0 * s));
    const int h = int(RoundHalfAway(bitmap.height() / 2.0 * s));
    // The picture stands on the line's bottom, and its top is found from its height.
    const int bottom = int(RoundHalfAway((util_->LineBottom - offset_) * s + inner_.Top));
    const int top = bottom - h;
    const int left = int(RoundHalfAway(util_->X * s + inner_.Left));
    TPRImage image(nullptr);
    image.Name = Name.isEmpty() ? "RichTextPicture" : Name + "Picture";
    image.SharedImage = false;
    image.Stretch = smStretchProportional;
    image.SetPicture(bitmap);
    image.SetBounds(left, top, w, h);
    // The print rectangle runs from the picture's top to the line's bottom and is as wide as the
    // item; proportional stretch keeps the picture's shape within it.
    image.Print(*canvas_, {left, top, left + Width(), bottom});
}
