// Label barcodes of the demo order read back from the printed sheet: every
// barcode fits its label and scans; one that cannot fit is left out and the
// print says so once.

#include "platform/Process.h"
#include "reports/LabelPrintDialog.h"
#include "reports/LabelSheet.h"
#include "reports/PrintDispatch.h"
#include "tests/reports/DemoDocuments.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QLineEdit>
#include <QSpinBox>
#include <QSet>

#include <algorithm>

namespace {

struct Sheet {
    double left, top, width, height;   // mm
};

// The symbols zbarimg finds on the labels of the sheet, as "TYPE:text": the
// pages rendered at `dpi` without smoothing, as a printer of that
// resolution prints them, each label cut out and read alone (the tool
// reports a symbol once per picture); with `threshold` every pixel made
// black or white first, as a scanner's image of a printed label is.
QStringList scanLabels(const QString& pdf, const QString& folder, const Sheet& sheet, int dpi = 300,
                       bool threshold = false)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    testsupport::runTool(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
                          QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdf,
                          folder + QStringLiteral("/p")});
    const QStringList pages = QDir(folder).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name);
    const auto px = [dpi](double mm) { return int(mm / 25.4 * dpi); };
    const TLabelMatrix& m = LabelMatrix();
    QStringList labels;
    for (int r = 0; r < m.Rows.size(); ++r) {
        const QImage page(folder + QLatin1Char('/') + pages.value(r / m.Down));
        for (int c = 0; c < m.Across; ++c) {
            // With the blank paper before it that a scanner sees there: the
            // last 2 mm of the label to the left are kept free of bars.
            const int x = std::max(0, px(sheet.left + c * sheet.width - 2));
            const QRect cell(x, px(sheet.top + (r % m.Down) * sheet.height),
                             px(sheet.left + (c + 1) * sheet.width) - x, px(sheet.height));
            QImage label = page.copy(cell).convertToFormat(QImage::Format_RGB32);
            if (threshold)
                for (int y = 0; y < label.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(label.scanLine(y));
                    for (int i = 0; i < label.width(); ++i)
                        line[i] = qGray(line[i]) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                }
            const QString file = folder + QStringLiteral("/label%1-%2.png").arg(r, 3, 10, QLatin1Char('0')).arg(c);
            label.save(file);
            labels << file;
        }
    }
    const auto result = testsupport::runTool(QStringLiteral("zbarimg"), QStringList{QStringLiteral("-q")} + labels);
    // Symbols only, no messages of the tool.
    return result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .filter(QRegularExpression(QStringLiteral("^[A-Z0-9-]+:")));
}

// The barcode texts of the labels on the sheet just printed: the prefix and
// the row number.
QStringList labelTexts(const QString& prefix)
{
    QStringList texts;
    const TLabelMatrix& m = LabelMatrix();
    for (const QStringList& row : m.Rows)
        for (const QString& key : row) {
            TEtikett item;
            int n = 0;
            if (ParseLabelKey(key, item, n) && item.Kind == QLatin1Char('A'))
                texts << prefix + QString::number(item.Row);
        }
    return texts;
}

} // namespace

// Rendered at 203 and 300 dpi without smoothing, with and without a
// black-and-white threshold: every label decodes, each to its own part.
// Sheets made as a PDF are drawn for a 203 dpi printer (the print system
// cannot say where they print); a sheet printed on a label printer of 300
// dpi in its dots, where a long text still fits on a 70 mm label.
TEST(LabelBarcodeDemo, EveryLabelOfTheDemoOrderScansAt203And300Dpi)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftoppm"));
    SKIP_WITHOUT_TOOL(QStringLiteral("zbarimg"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    platform::setDocumentOpener(QStringLiteral("true"));
    testsupport::FakePrinters printers({QStringLiteral("ETIKETT")});
    printers.resolutions.insert(QStringLiteral("ETIKETT"), 300);
    PrintDialogExec() = [](QDialog& dialog) {
        if (auto* ask = dynamic_cast<TEtikettenEingabeForm*>(&dialog)) {
            ask->Anzahl->setValue(0);
            return 1;
        }
        return 0;
    };
    const QString sheet = demo.pdf + QStringLiteral("/Kueche_Etiketten.PDF");
    struct Case {
        QByteArray layout;     // across|down|width|height|left|top
        Sheet sheet;
        QByteArray barcode;    // the placeholder
        QString literal;       // a text field before the order's name
        QString type;          // as zbarimg names it
        bool labelPrinter;     // printed on the 300 dpi label printer, else made as a PDF
    };
    // 4 x 42 mm: four barcodes side by side. 3 x 70 mm (the page's width).
    const QList<Case> cases = {
        {"4|7|42|37|5|10", {5, 10, 42, 37}, "<B5/40/60/0>", QString(), "CODE-39", false},
        {"4|7|42|37|5|10", {5, 10, 42, 37}, "<B5/40/60/7>", QString(), "CODE-128", false},
        {"3|8|70|33|0|10", {0, 10, 70, 33}, "<B5/40/60/7>", "Z", "CODE-128", false},
        {"3|8|70|33|0|10", {0, 10, 70, 33}, "<B5/40/60/7>", "WERKSTATT-MUSTERSTRASSE-1", "CODE-128", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.constData() + std::string(" ") + c.barcode.constData() + " " + c.literal.toStdString());
        MainSettings().BarcodeFields = {c.literal.isEmpty() ? QString() : QLatin1Char('<') + c.literal + QLatin1Char('>'),
                                        QStringLiteral("AUFTRAG"), QStringLiteral("0"), QString(), QString(),
                                        QString()};
        ASSERT_TRUE(demo.home.writeFile(QStringLiteral("DEMO.ETK"),
                                        c.layout + (c.labelPrinter ? "|1|0|0|ETIKETT||||0|0|0|" : "|1|0|0|||||0|0|0|") +
                                            "\r\nArial|10|0\r\n{\\rtf1\\ansi <0> " + c.barcode + "\\par\r\n}\r\n"));
        FO_Drucken().etikett->setText(QStringLiteral("DEMO.ETK"));
        const int noticesBefore = int(demo.home.dialogs.seam->askedTexts().size());
        const qsizetype jobsBefore = printers.jobs.size();
        PrintDocumentsByName(c.labelPrinter ? QStringLiteral("D") : QStringLiteral("A"), QStringLiteral("ETIKETT"));
        ASSERT_TRUE(QFile::exists(sheet));
        EXPECT_EQ(demo.home.dialogs.seam->askedTexts().mid(noticesBefore).join('\n').toStdString(), "");
        EXPECT_EQ(printers.jobs.size(), jobsBefore + (c.labelPrinter ? 1 : 0));
        const QStringList expected = labelTexts(c.literal + QStringLiteral("KUECHE"));
        ASSERT_GE(expected.size(), 20);
        QStringList wanted;
        for (const QString& text : expected)
            wanted << c.type + QLatin1Char(':') + text;
        wanted.sort();
        // A sheet for the 300 dpi printer as that printer prints it.
        for (const int dpi : c.labelPrinter ? QList<int>{300} : QList<int>{203, 300})
            for (const bool threshold : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 dpi%2").arg(dpi).arg(threshold ? ", schwarz-weiss" : "").toStdString());
                QStringList found = scanLabels(sheet, demo.home.file(QStringLiteral("scan")), c.sheet, dpi, threshold);
                found.sort();
                EXPECT_EQ(found.join(QLatin1Char(' ')).toStdString(), wanted.join(QLatin1Char(' ')).toStdString());
            }
        QFile::remove(sheet);
    }

    // The long text made as a PDF, for a printer of 203 dpi: at two of its
    // dots the symbol is wider than its label, so it is left out and said.
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("DEMO.ETK"), "3|8|70|33|0|10|1|0|0|||||0|0|0|\r\nArial|10|0\r\n"
                                                                "{\\rtf1\\ansi <0> <B5/40/60/7>\\par\r\n}\r\n"));
    int noticesBefore = int(demo.home.dialogs.seam->askedTexts().size());
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT"));
    QStringList notices = demo.home.dialogs.seam->askedTexts().mid(noticesBefore);
    ASSERT_EQ(notices.size(), 1) << qPrintable(notices.join('\n'));
    EXPECT_TRUE(notices[0].contains(QStringLiteral("%1 Barcodes sind auch mit den schmalsten lesbaren Strichen breiter "
                                                   "als ihr Etikett von 70,0 mm und wurden weggelassen, zuerst "
                                                   "\"WERKSTATT-MUSTERSTRASSE-1KUECHE")
                                        .arg(labelTexts({}).size())))
        << qPrintable(notices[0]);
    EXPECT_TRUE(scanLabels(sheet, demo.home.file(QStringLiteral("scan")), {0, 10, 70, 33}, 203).isEmpty());

    // Sixty characters cannot be read on a 70 mm label: the barcodes are left
    // out, the labels print, and one notice says so.
    MainSettings().BarcodeFields = {QStringLiteral("<ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNO>"),
                                    QStringLiteral("AUFTRAG"), QStringLiteral("0"), QString(), QString(), QString()};
    noticesBefore = int(demo.home.dialogs.seam->askedTexts().size());
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT"));
    ASSERT_TRUE(QFile::exists(sheet));
    notices = demo.home.dialogs.seam->askedTexts().mid(noticesBefore);
    ASSERT_EQ(notices.size(), 1) << qPrintable(notices.join('\n'));
    EXPECT_TRUE(notices[0].contains(QStringLiteral("%1 Barcodes sind auch mit den schmalsten lesbaren Strichen breiter "
                                                   "als ihr Etikett von 70,0 mm und wurden weggelassen, zuerst \"ABCDEF")
                                        .arg(labelTexts({}).size())))
        << qPrintable(notices[0]);
    EXPECT_TRUE(scanLabels(sheet, demo.home.file(QStringLiteral("scan")), {0, 10, 70, 33}).isEmpty());
    EXPECT_TRUE(demodocs::pdfText(sheet).contains(QStringLiteral("12")));
}
