// Label barcodes of the demo order read back from the printed sheet: every
// barcode fits its label and scans; one that cannot fit is left out and the
// print says so once.

#include "platform/Process.h"
#include "reports/LabelPrintDialog.h"
#include "reports/LabelSheet.h"
#include "reports/PrintDispatch.h"
#include "tests/reports/DemoDocuments.h"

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

// The symbols zbarimg finds on the labels of the sheet, as "TYPE:text": each
// label is cut out of the page rendered at 300 dpi and read alone (the tool
// reports a symbol once per picture).
QStringList scanLabels(const QString& pdf, const QString& folder, const Sheet& sheet)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    testsupport::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"),
                                                      QStringLiteral("-png"), pdf, folder + QStringLiteral("/p")});
    const QStringList pages = QDir(folder).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name);
    const auto px = [](double mm) { return int(mm / 25.4 * 300); };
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
            const QString file = folder + QStringLiteral("/label%1-%2.png").arg(r, 3, 10, QLatin1Char('0')).arg(c);
            page.copy(cell).save(file);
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

TEST(LabelBarcodeDemo, EveryLabelOfTheDemoOrderScansOnNarrowAndWideLabels)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftoppm"));
    SKIP_WITHOUT_TOOL(QStringLiteral("zbarimg"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    platform::setDocumentOpener(QStringLiteral("true"));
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
    };
    // 4 x 42 mm: four barcodes side by side. 3 x 70 mm (the page's width): a
    // Code 128 text that fits only with narrower modules.
    const QList<Case> cases = {
        {"4|7|42|37|5|10", {5, 10, 42, 37}, "<B5/40/60/0>", QString(), "CODE-39"},
        {"4|7|42|37|5|10", {5, 10, 42, 37}, "<B5/40/60/7>", QString(), "CODE-128"},
        {"3|8|70|33|0|10", {0, 10, 70, 33}, "<B5/40/60/7>", "Z", "CODE-128"},
        {"3|8|70|33|0|10", {0, 10, 70, 33}, "<B5/40/60/7>", "WERKSTATT-MUSTERSTRASSE-1", "CODE-128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.constData() + std::string(" ") + c.barcode.constData() + " " + c.literal.toStdString());
        MainSettings().BarcodeFields = {c.literal.isEmpty() ? QString() : QLatin1Char('<') + c.literal + QLatin1Char('>'),
                                        QStringLiteral("AUFTRAG"), QStringLiteral("0"), QString(), QString(),
                                        QString()};
        ASSERT_TRUE(demo.home.writeFile(QStringLiteral("DEMO.ETK"), c.layout + "|1|0|0|||||0|0|0|\r\nArial|10|0\r\n"
                                                                    "{\\rtf1\\ansi <0> " + c.barcode + "\\par\r\n}\r\n"));
        FO_Drucken().etikett->setText(QStringLiteral("DEMO.ETK"));
        const int noticesBefore = int(demo.home.dialogs.seam->askedTexts().size());
        PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT"));
        ASSERT_TRUE(QFile::exists(sheet));
        EXPECT_EQ(demo.home.dialogs.seam->askedTexts().mid(noticesBefore).join('\n').toStdString(), "");
        const QStringList expected = labelTexts(c.literal + QStringLiteral("KUECHE"));
        ASSERT_GE(expected.size(), 20);
        QStringList found = scanLabels(sheet, demo.home.file(QStringLiteral("scan")), c.sheet);
        QStringList wanted;
        for (const QString& text : expected)
            wanted << c.type + QLatin1Char(':') + text;
        found.sort();
        wanted.sort();
        EXPECT_EQ(found.join(QLatin1Char(' ')).toStdString(), wanted.join(QLatin1Char(' ')).toStdString());
        QFile::remove(sheet);
    }

    // Sixty characters cannot be read on a 70 mm label: the barcodes are left
    // out, the labels print, and one notice says so.
    MainSettings().BarcodeFields = {QStringLiteral("<ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNO>"),
                                    QStringLiteral("AUFTRAG"), QStringLiteral("0"), QString(), QString(), QString()};
    const int noticesBefore = int(demo.home.dialogs.seam->askedTexts().size());
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT"));
    ASSERT_TRUE(QFile::exists(sheet));
    const QStringList notices = demo.home.dialogs.seam->askedTexts().mid(noticesBefore);
    ASSERT_EQ(notices.size(), 1) << qPrintable(notices.join('\n'));
    EXPECT_TRUE(notices[0].contains(QStringLiteral("%1 Barcodes sind auch mit den schmalsten lesbaren Strichen breiter "
                                                   "als ihr Etikett von 70,0 mm und wurden weggelassen, zuerst \"ABCDEF")
                                        .arg(labelTexts({}).size())))
        << qPrintable(notices[0]);
    EXPECT_TRUE(scanLabels(sheet, demo.home.file(QStringLiteral("scan")), {0, 10, 70, 33}).isEmpty());
    EXPECT_TRUE(demodocs::pdfText(sheet).contains(QStringLiteral("12")));
}
