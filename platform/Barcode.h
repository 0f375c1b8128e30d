#pragma once
// Linear barcodes over libzint, drawn with QPainter into a QImage, onto a
// printer or a PDF page.
//
// A barcode is given by its type, its text, the module width (the width of
// the narrowest bar, in the units of the target: pixels of an image, layout
// units of a page), the wide-to-narrow ratio of the types that have exactly
// two bar widths, the height (the whole symbol, the line of text under the
// bars included) and whether the text is printed under the bars.

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace platform {

// The types in the order the label definitions number them (0 to 22).
enum class BarcodeType {
    Interleaved2of5 = 0,
    Industrial2of5,
    Matrix2of5,
    Code39,
    Code39Extended,
    Code128A,
    Code128B,
    Code128C,
    Code93,
    Code93Extended,
    Msi,
    PostNet,
    Codabar,
    Ean8,
    Ean13,
    UpcA,
    UpcE0,
    UpcE1,
    UpcSupplement2,
    UpcSupplement5,
    Ean128A,
    Ean128B,
    Ean128C,
};
constexpr int BarcodeTypeCount = 23;

// The type of a number 0 to 22; false in *ok (and Code 39) for any other.
BarcodeType BarcodeTypeFromIndex(int index, bool* ok = nullptr);
// A German name of the type, for messages and choice lists.
QString BarcodeTypeName(BarcodeType type);

struct BarcodeSpec {
    BarcodeType type = BarcodeType::Code128A;
    QString text;
    double moduleWidth = 1.0;  // width of the narrowest bar
    double ratio = 2.0;        // wide to narrow (2 of 5, Code 39, Codabar, MSI); 0 keeps the library's
    double height = 30.0;      // the whole symbol, text included
    bool showText = false;     // the text under the bars
    bool checkDigit = false;   // the optional check digit (Code 39, 2 of 5, MSI); required ones always
};

class Barcode {
public:
    // Encodes the text. False with a German reason in error when the text
    // does not fit the type (wrong characters, wrong length, empty).
    bool encode(const BarcodeSpec& request, QString* error = nullptr);
    bool isValid() const { return valid_; }
    // Size of the symbol in the units of the module width and height.
    QSizeF size() const { return size_; }
    // Draws the symbol with its top left corner at the point (black on the
    // painter's background; nothing is drawn behind the bars).
    void draw(QPainter& painter, const QPointF& topLeft) const;
    // The symbol on white, one pixel per unit (size rounded up).
    QImage image() const;

private:
    struct Rect {
        double x, y, w, h;
    };
    struct Label {
        double x, y, size;
        int align;   // 0 centre, 1 left, 2 right
        QString text;
    };
    bool valid_ = false;
    QSizeF size_;
    std::vector<Rect> bars_;
    std::vector<Label> labels_;
};

// One call for the common cases: the symbol as an image (a null image and the
// reason in error when the text cannot be encoded) ...
QImage RenderBarcode(const BarcodeSpec& request, QString* error = nullptr);
// ... or drawn at a point of a painter; returns its size (empty on failure).
QSizeF DrawBarcode(QPainter& painter, const QPointF& topLeft, const BarcodeSpec& request, QString* error = nullptr);

} // namespace platform
