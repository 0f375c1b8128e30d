/*
 * Turns a barcode request (type, text, module width, height, options) into scaled bar rectangles
 * and text labels using the zint library, then paints them with QPainter or into an image.
 * Barcode::encode resets its state, maps the type to a zint symbology and input text through
 * chooseSymbology, and encodes twice so the bars fill the requested height. It then scales zint's
 * vector rectangles and strings into the caller's units and, for two-width types, rebuilds the bar
 * positions to apply the wide-to-narrow ratio. draw and image use the stored bars_, labels_ and
 * size_ only after encode succeeded, because valid_ gates both; RenderBarcode and DrawBarcode run
 * encode and then paint for one-off use.
 */
#include "platform/Barcode.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include <zint.h>

namespace platform {

namespace {

// Lets unique_ptr free zint symbols with ZBarcode_Delete, so each reset in encode releases the
// symbol from the previous run.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// An empty string is rejected, so digitsOf also fails on empty text; only ASCII 0 to 9 count as
// digits.
bool allDigits(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Types drawn with exactly two bar widths, whose ratio can be set.
bool hasTwoWidths(BarcodeType t)
{
    switch (t) {
    case BarcodeType::Interleaved2of5:
    case BarcodeType::Industrial2of5:
    case BarcodeType::Matrix2of5:
    case BarcodeType::Code39:
    case BarcodeType::Code39Extended:
    case BarcodeType::Codabar:
    case BarcodeType::Msi:
        return true;
    default:
        return false;
    }
}

// The library's symbology and the text it is given for one of our types.
bool chooseSymbology(const BarcodeSpec& request, int* symbology, QString* text, int* option2, int* inputMode,
                     QString* error)
{
    // t is a working copy that the Codabar and UPC-E cases may change; the outputs start at
    // option2 0 and Unicode input for cases that set neither.
    QString t = request.text;
    *option2 = 0;
    *inputMode = UNICODE_MODE;
    // Accepts t only if it is all digits and has one of the allowed lengths. It picks withCheck
    // when the length is the longest allowed and withCheck is nonzero, and plain otherwise.
    // Example: EAN-13 with 13 digits gives BARCODE_EANX_CHK, with 12 gives BARCODE_EANX. On
    // failure the message lists the lengths, e.g. "7 oder 8".
    auto digitsOf = [&](std::initializer_list<int> lengths, int plain, int withCheck, const QString& name) {
        if (!allDigits(t) || std::find(lengths.begin(), lengths.end(), int(t.size())) == lengths.end()) {
            *error = QStringLiteral("%1 braucht %2 Ziffern: \"%3\"").arg(name, [&] {
                QStringList l;
                for (int n : lengths)
                    l << QString::number(n);
                return l.join(QStringLiteral(" oder "));
            }(), request.text);
            return false;
        }
        *symbology = int(t.size()) == *std::max_element(lengths.begin(), lengths.end()) && withCheck ? withCheck : plain;
        return true;
    };
    switch (request.type) {
    case BarcodeType::Interleaved2of5:
        *symbology = BARCODE_C25INTER;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::Industrial2of5:
        *symbology = BARCODE_C25IND;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::Matrix2of5:
        *symbology = BARCODE_C25STANDARD;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::Code39:
        *symbology = BARCODE_CODE39;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::Code39Extended:
        *symbology = BARCODE_EXCODE39;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::Code128A:
    case BarcodeType::Code128C:
        // The reader gets the same text whatever code set carries it; the
        // encoder picks the shortest.
        *symbology = BARCODE_CODE128;
        break;
    case BarcodeType::Code128B:
        *symbology = BARCODE_CODE128B;
        break;
    case BarcodeType::Code93:
    case BarcodeType::Code93Extended:
        // Code 93 carries the full character set through its shift characters.
        *symbology = BARCODE_CODE93;
        break;
    case BarcodeType::Msi:
        *symbology = BARCODE_MSI_PLESSEY;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    case BarcodeType::PostNet:
        *symbology = BARCODE_POSTNET;
        break;
    case BarcodeType::Codabar: {
        // Start and stop characters A to D; A and B when the text has none.
        static const QString startStop = QStringLiteral("ABCD");
        // Framed only with at least two characters whose first and last are A to D in either case;
        // otherwise "123" becomes "A123B".
        const bool framed = t.size() >= 2 && startStop.contains(t.front().toUpper()) && startStop.contains(t.back().toUpper());
        if (!framed)
            t = QLatin1Char('A') + t + QLatin1Char('B');
        *symbology = BARCODE_CODABAR;
        *option2 = request.checkDigit ? 1 : 0;
        break;
    }
    case BarcodeType::Ean8:
        if (!digitsOf({7, 8}, BARCODE_EANX, BARCODE_EANX_CHK, QStringLiteral("EAN-8")))
            return false;
        break;
    case BarcodeType::Ean13:
        if (!digitsOf({12, 13}, BARCODE_EANX, BARCODE_EANX_CHK, QStringLiteral("EAN-13")))
            return false;
        break;
    case BarcodeType::UpcA:
        if (!digitsOf({11, 12}, BARCODE_UPCA, BARCODE_UPCA_CHK, QStringLiteral("UPC-A")))
            return false;
        break;
    case BarcodeType::UpcE0:
        // Six digits get the number system digit 0 in front, so "123456" becomes "0123456" and is
        // then accepted as 7 digits without a check digit; 8 digits choose the check-digit
        // variant.
        if (t.size() == 6 && allDigits(t))
            t.prepend(QLatin1Char('0'));
        if (!digitsOf({7, 8}, BARCODE_UPCE, BARCODE_UPCE_CHK, QStringLiteral("UPC-E")))
            return false;
        break;
    case BarcodeType::UpcE1:
        if (t.size() == 6 && allDigits(t))
            t.prepend(QLatin1Char('1'));
        if (!digitsOf({7, 8}, BARCODE_UPCE, BARCODE_UPCE_CHK, QStringLiteral("UPC-E")))
            return false;
        break;
    case BarcodeType::UpcSupplement2:
        if (!digitsOf({2}, BARCODE_EANX, 0, QStringLiteral("Der UPC-Zusatz")))
            return false;
        break;
    case BarcodeType::UpcSupplement5:
        if (!digitsOf({5}, BARCODE_EANX, 0, QStringLiteral("Der UPC-Zusatz")))
            return false;
        break;
    case BarcodeType::Ean128A:
    case BarcodeType::Ean128B:
    case BarcodeType::Ean128C:
        // Application identifiers in brackets or parentheses make a GS1-128
        // symbol; a text without them is written as plain Code 128.
        if (t.startsWith(QLatin1Char('['))) {
            *symbology = BARCODE_GS1_128;
            *inputMode = GS1_MODE;
        } else if (t.startsWith(QLatin1Char('('))) {
            *symbology = BARCODE_GS1_128;
            *inputMode = GS1_MODE | GS1PARENS_MODE;
        } else {
            *symbology = BARCODE_CODE128;
        }
        break;
    }
    *text = t;
    return true;
}

struct Element {
    double start, width;
};

} // namespace

// Any index outside 0 to BarcodeTypeCount-1 yields Code39 and sets *ok false; ok may be null.
BarcodeType BarcodeTypeFromIndex(int index, bool* ok)
{
    const bool valid = index >= 0 && index < BarcodeTypeCount;
    if (ok)
        *ok = valid;
    return valid ? BarcodeType(index) : BarcodeType::Code39;
}

QString BarcodeTypeName(BarcodeType type)
{
    // Indexed by int(type), so the order of these names must follow the enum values.
    static const char* const names[BarcodeTypeCount] = {
        "2 aus 5 interleaved", "2 aus 5 industrial", "2 aus 5 matrix", "Code 39", "Code 39 erweitert",
        "Code 128 A", "Code 128 B", "Code 128 C", "Code 93", "Code 93 erweitert", "MSI", "PostNet",
        "Codabar", "EAN-8", "EAN-13", "UPC-A", "UPC-E0", "UPC-E1", "UPC-Zusatz 2", "UPC-Zusatz 5",
        "EAN-128 A", "EAN-128 B", "EAN-128 C"};
    const int i = int(type);
    return i >= 0 && i < BarcodeTypeCount ? QString::fromUtf8(names[i]) : QString();
}

bool Barcode::encode(const BarcodeSpec& request, QString* error)
{
    // State is cleared first so a failed encode leaves the object invalid and draw and image do
    // nothing.
    valid_ = false;
    size_ = {};
    bars_.clear();
    labels_.clear();
    QString why;
    auto failed = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (request.text.isEmpty())
        return failed(QStringLiteral("Kein Text für den Barcode"));
    // Written as !(x > 0) so that NaN is rejected as well as zero and negatives.
    if (!(request.moduleWidth > 0) || !(request.height > 0))
        return failed(QStringLiteral("Modulbreite und Höhe des Barcodes müssen größer als 0 sein"));
    int symbology = 0, option2 = 0, inputMode = 0;
    QString text;
    if (!chooseSymbology(request, &symbology, &text, &option2, &inputMode, &why))
        return failed(why);
    const QByteArray data = text.toUtf8();

    // Encodes with a bar height (in modules) and returns the vector drawing.
    Symbol symbol;
    // Each call creates a fresh symbol through reset; the returned vector belongs to that symbol
    // and stays usable only until the next run. On failure why holds the message.
    auto run = [&](float barHeight) -> zint_vector* {
        symbol.reset(ZBarcode_Create());
        if (!symbol)
            return nullptr;
        symbol->symbology = symbology;
        symbol->option_2 = option2;
        symbol->input_mode = inputMode;
        symbol->show_hrt = request.showText ? 1 : 0;
        symbol->height = barHeight;
        symbol->scale = 1.0f;
        symbol->warn_level = WARN_DEFAULT;
        const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        // Return codes below ZINT_ERROR are warnings and the encoding is kept.
        if (rc >= ZINT_ERROR) {
            why = QStringLiteral("Der Text \"%1\" kann nicht als %2 geschrieben werden (%3)")
                      .arg(request.text, BarcodeTypeName(request.type), QString::fromLatin1(symbol->errtxt));
            return nullptr;
        }
        if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
            why = QStringLiteral("Der Barcode \"%1\" kann nicht gezeichnet werden (%2)")
                      .arg(request.text, QString::fromLatin1(symbol->errtxt));
            return nullptr;
        }
        return symbol->vector;
    };
    // The library draws two of its units per module at scale 1.
    zint_vector* v = run(50.0f);
    if (!v)
        return failed(why);
    const double unit = 2.0 * symbol->scale;
    // The text and the descending guard bars take a fixed part of the height;
    // the bars take the rest of the height asked for.
    const double wantModules = request.height / request.moduleWidth;
    // The first run asks for 50 modules of bars, so anything above 50 in the drawing's height is
    // text and guard space. Example: module width 0.5 and height 30 want 60 modules; a drawing 130
    // units tall is 65 modules, fixedPart 15, so the second run uses 45.
    const double fixedPart = v->height / unit - 50.0;
    // Clamped to at least one module when the fixed part alone exceeds the requested height;
    // yScale then squeezes everything to fit.
    const double barHeight = std::max(1.0, wantModules - fixedPart);
    v = run(float(barHeight));
    if (!v)
        return failed(why);
    const double scale = request.moduleWidth / unit;
    // Vertical and horizontal scales differ, so the final height is exactly request.height while
    // widths follow the module width.
    const double yScale = request.height / v->height;

    for (zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            bars_.push_back({r->x * scale, r->y * yScale, r->width * scale, r->height * yScale});
    for (zint_vector_string* s = v->strings; s; s = s->next)
        labels_.push_back({s->x * scale, s->y * yScale, s->fsize * scale, s->halign,
                           QString::fromUtf8(reinterpret_cast<const char*>(s->text))});
    // Includes the quiet zones around the bars.
    double width = v->width * scale;

    // Two-width types: every narrow element stays one module, every wide one
    // becomes ratio modules.
    if (hasTwoWidths(request.type) && request.ratio >= 1.5 && !bars_.empty()) {
        std::sort(bars_.begin(), bars_.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
        const double narrow = request.moduleWidth;
        const double eps = narrow * 0.25;
        // Widths under 1.5 modules become one module, wider ones ratio modules.
        auto mapped = [&](double w) {
            const double modules = w / narrow;
            return modules < 1.5 ? narrow : narrow * request.ratio;
        };
        std::vector<Rect> out;
        // The left quiet zone is kept by starting at the first bar's position.
        const double left = bars_.front().x;
        double x = left, prevEnd = left;
        for (const Rect& r : bars_) {
            // Gaps no wider than a quarter module count as touching. Example: narrow 1, ratio 3, a
            // bar at 10 width 1 then a bar at 12 width 2: the gap of 1 stays 1, so the second bar
            // starts at 12 and becomes 3 wide, ending at 15.
            if (r.x > prevEnd + eps)
                x += mapped(r.x - prevEnd);   // the space before this bar
            out.push_back({x, r.y, mapped(r.w), r.h});
            x += mapped(r.w);
            prevEnd = r.x + r.w;
        }
        // The original right quiet zone is appended, and labels are stretched by the same factor
        // as the total width.
        const double rightQuiet = width - prevEnd;
        const double newWidth = x + rightQuiet;
        for (Label& l : labels_)
            l.x = l.x * newWidth / width;
        bars_ = std::move(out);
        width = newWidth;
    }
    size_ = QSizeF(width, request.height);
    valid_ = true;
    return true;
}

// Paints nothing unless encode succeeded; positions are offsets from topLeft in the painter's
// units.
void Barcode::draw(QPainter& painter, const QPointF& topLeft) const
{
    if (!valid_)
        return;
    // Save and restore keep the caller's pen, brush and font unchanged.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const Rect& r : bars_)
        painter.drawRect(QRectF(topLeft.x() + r.x, topLeft.y() + r.y, r.w, r.h));
    if (!labels_.empty()) {
        painter.setPen(Qt::black);
        for (const Label& l : labels_) {
            QFont font(QStringLiteral("Helvetica"));
            // Label sizes are rounded to whole pixels and never go below 1.
            font.setPixelSize(std::max(1, int(std::lround(l.size))));
            painter.setFont(font);
            // Metrics use the painter's device so the measured width matches what is drawn.
            const QFontMetricsF fm(font, painter.device());
            const double w = fm.horizontalAdvance(l.text);
            double x = topLeft.x() + l.x;
            // Align 0 centres the text on l.x, 2 ends it there, and anything else starts it there;
            // l.y is used as the text baseline.
            if (l.align == 0)
                x -= w / 2;
            else if (l.align == 2)
                x -= w;
            painter.drawText(QPointF(x, topLeft.y() + l.y), l.text);
        }
    }
    painter.restore();
}

QImage Barcode::image() const
{
    if (!valid_)
        return {};
    // One unit per pixel, rounded up and at least 1 by 1; white fill because draw paints only
    // black.
    QImage img(std::max(1, int(std::ceil(size_.width()))), std::max(1, int(std::ceil(size_.height()))),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    draw(p, QPointF(0, 0));
    // The painter is ended before the image is returned.
    p.end();
    return img;
}

// Returns a null image when encoding fails, with *error set if given.
QImage RenderBarcode(const BarcodeSpec& request, QString* error)
{
    Barcode b;
    if (!b.encode(request, error))
        return {};
    return b.image();
}

// Returns an empty size and draws nothing when encoding fails; otherwise the size of what was
// painted.
QSizeF DrawBarcode(QPainter& painter, const QPointF& topLeft, const BarcodeSpec& request, QString* error)
{
    Barcode b;
    if (!b.encode(request, error))
        return {};
    b.draw(painter, topLeft);
    return b.size();
}

} // namespace platform
