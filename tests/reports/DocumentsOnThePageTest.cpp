// The demo order's documents read back from outside: every column of the
// tables on the page, no designed placeholder texts, landscape pages using
// their width and sizes printed as the order holds them.

#include "tests/reports/DemoDocuments.h"

#include "export/CpoutWriter.h"
#include "workspace/OrderModel.h"
#include "foundation/StringGrid.h"
#include "foundation/MasterTable.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/LibText.h"
#include "platform/Codepage.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/LabelPrintDialog.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>

namespace {

struct Word {
    QString text;
    double xMin = 0, xMax = 0, yMin = 0;
    int page = 0;
};

struct Layout {
    QList<double> pageWidths;
    QList<Word> words;
    QString text() const
    {
        QStringList all;
        for (const Word& w : words)
            all << w.text;
        return all.join(QLatin1Char(' '));
    }
    QList<Word> named(const QString& text) const
    {
        QList<Word> found;
        for (const Word& w : words)
            if (w.text == text)
                found << w;
        return found;
    }
};

QString unescaped(QString s)
{
    return s.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
}

// The words of a PDF with their boxes (pdftotext -bbox), page by page.
Layout layoutOf(const QString& file)
{
    Layout layout;
    const QString out = testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file,
                                                                           QStringLiteral("-")})
                            .output;
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\""));
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (const auto m = page.match(line); m.hasMatch()) {
            layout.pageWidths << m.captured(1).toDouble();
            continue;
        }
        if (const auto m = word.match(line); m.hasMatch())
            layout.words << Word{unescaped(m.captured(4)), m.captured(1).toDouble(), m.captured(3).toDouble(),
                                 m.captured(2).toDouble(), int(layout.pageWidths.size()) - 1};
    }
    return layout;
}

// Checks a document from outside: readable by qpdf, every word inside its
// page, no "COLn" of a designed table column.
void expectOnThePage(const QString& file)
{
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file)) << file.toStdString();
    const Layout layout = layoutOf(file);
    ASSERT_FALSE(layout.pageWidths.isEmpty()) << file.toStdString();
    for (const Word& w : layout.words) {
        EXPECT_LE(w.xMax, layout.pageWidths.at(w.page) + 0.5) << file.toStdString() << ": " << w.text.toStdString();
        EXPECT_GE(w.xMin, -0.5) << file.toStdString() << ": " << w.text.toStdString();
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^COL\\d+$")).match(w.text).hasMatch())
            << file.toStdString();
    }
}

// The headings of the order grid's visible columns, word by word.
QStringList orderGridHeadingWords()
{
    const OrderGrid& grid = Order().SG_Quorix;
    QStringList words;
    for (const auto& [display, width] : GridColumnsForTable(grid, 14, 2.0))
        if (width > 0)
            words << grid.GetDisplayCell(display, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

QStringList wordsOf(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Every word of the texts stands whole among the words of the document, as
// often as the texts hold it (a word broken over two lines or cut short is
// two other words or none; counting keeps a "0" or "US" printed elsewhere
// from standing in for the cell that lost it).
void expectWordsWhole(const QString& file, const QStringList& texts)
{
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file)) << file.toStdString();
    const QString text = demodocs::pdfText(file);
    QHash<QString, int> found;
    for (const QString& w : wordsOf(text))
        ++found[w];
    QHash<QString, int> needed;
    for (const QString& t : texts)
        for (const QString& w : wordsOf(t))
            ++needed[w];
    // A whole number of the order may print with its thousands grouped.
    const auto grouped = [](QString number) {
        for (qsizetype i = number.size() - 3; i > 0; i -= 3)
            number.insert(i, QLatin1Char('.'));
        return number;
    };
    QStringList missing;
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        int have = found.value(it.key());
        if (it.key().size() > 3 && QRegularExpression(QStringLiteral("^\\d+$")).match(it.key()).hasMatch())
            have += found.value(grouped(it.key()));
        if (have < it.value())
            missing << QStringLiteral("%1 (%2 of %3)").arg(it.key()).arg(have).arg(it.value());
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << ": missing " << missing.join(QStringLiteral(" | ")).toStdString()
                                   << "\n" << text.toStdString();
}

// The texts of the order's rows that a list prints: identifier, quantity,
// remark, material, length, width, edges and coatings.
QStringList orderRowTexts(bool onlyRowsWithEdges)
{
    const OrderGrid& g = Order().SG_Quorix;
    QStringList texts;
    for (int r = 1; r < g.RowCount(); ++r) {
        bool edges = false;
        for (int c = 7; c <= 12; ++c)
            edges = edges || !g.Cell(c, r).trimmed().isEmpty();
        if (onlyRowsWithEdges && !edges)
            continue;
        for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
            texts << g.Cell(c, r);
    }
    return texts;
}

// The first fields of every record of a master table, as its list prints them.
QStringList masterTableTexts(TDatenBank& table)
{
    QStringList texts;
    const int fields = std::min(table.FieldCount(), 30);
    if (table.First()) {
        do {
            for (int n = 1; n <= fields; ++n)
                texts << table.GetFieldByIndex(n);
        } while (table.Next());
    }
    return texts;
}

// ------------------------------------------------------------ every document

// A word of a page with its box in points (y downwards), as pdftotext -bbox
// reads it.
struct Box {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double height() const { return yMax - yMin; }
    double width() const { return xMax - xMin; }
};

struct PageWords {
    double width = 0, height = 0;
    QList<Box> words;
};

QList<PageWords> pagesOf(const QString& file)
{
    QList<PageWords> pages;
    const QString out = testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file,
                                                                           QStringLiteral("-")})
                            .output;
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                                                        "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (const auto m = page.match(line); m.hasMatch()) {
            pages.append({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (const auto w = word.match(line); w.hasMatch() && !pages.isEmpty()) {
            pages.last().words.append({unescaped(w.captured(5)), w.captured(1).toDouble(), w.captured(2).toDouble(),
                                       w.captured(3).toDouble(), w.captured(4).toDouble()});
        }
    }
    return pages;
}

// A number as the documents write it: digits, thousands in groups of three,
// decimals after the comma, a sign.
bool wellFormedNumber(const QString& word)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d{1,3}(\\.\\d{3})+|\\d+)(,\\d+)?$"));
    return number.match(word).hasMatch();
}

QString withoutBrackets(QString word)
{
    static const QRegularExpression around(QStringLiteral("^[\\[(]+|[\\])%:;]+$"));
    return word.remove(around);
}

// The words a document may print of the order, split where the order
// splits them: its cells, its extra items, its header and notes, the
// headings of its columns, and the fields of the master records.
QSet<QString> orderWords()
{
    QSet<QString> words;
    const auto add = [&](const QString& text) {
        for (const QString& w : wordsOf(text))
            words.insert(w);
    };
    const OrderModel& order = Order();
    for (const OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz, &order.Notiz1, &order.Notiz2})
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                add(grid->Cell(c, r));
    for (const QString& control : OrderHeader::ControlNames())
        add(order.Header.text(control));
    for (TDatenBank* table : {Artikel, Service, Platten, Stangen, Kanten, Rest, Kunden})
        for (const QString& field : masterTableTexts(*table))
            add(field);
    return words;
}

// Where the line a word starts ends: the words after it on its line, each
// less than a blank and a half from the one before.
double lineEnd(const PageWords& page, const Box& first)
{
    double end = first.xMax;
    for (bool more = true; more;) {
        more = false;
        for (const Box& w : page.words) {
            if (std::abs(w.yMin - first.yMin) < 0.5 && std::abs(w.height() - first.height()) < 0.3 && w.xMin > end &&
                w.xMin - end < 0.45 * first.height()) {
                end = w.xMax;
                more = true;
            }
        }
    }
    return end;
}

// What a document must not do with the words of the order: break a word or
// number that fits its room over two lines of a cell, print two words over
// one another, or print outside the page. Each finding names the page and
// the words; room is the widest a word can be printed (points).
QStringList findingsOf(const QString& file, const QSet<QString>& source, double room)
{
    QStringList findings;
    const QList<PageWords> pages = pagesOf(file);
    if (pages.isEmpty())
        return {QStringLiteral("keine Seite lesbar")};
    // The longest source words a fragment may belong to, by their start.
    for (int p = 0; p < pages.size(); ++p) {
        const PageWords& page = pages[p];
        const QString where = QStringLiteral("Seite %1: ").arg(p + 1);
        for (int i = 0; i < page.words.size(); ++i) {
            const Box& a = page.words[i];
            if (a.xMin < -0.5 || a.xMax > page.width + 0.5 || a.yMin < -0.5 || a.yMax > page.height + 0.5)
                findings << where + QStringLiteral("»%1« steht außerhalb der Seite").arg(a.text);
            // An amount keeps its currency sign on its line: a number ends
            // right before it, one blank away.
            if (withoutBrackets(a.text) == QStringLiteral("€")) {
                const bool amount = std::any_of(page.words.begin(), page.words.end(), [&](const Box& b) {
                    return std::abs(b.yMin - a.yMin) < 1 && b.xMax <= a.xMin + 0.5 && a.xMin - b.xMax < a.height() &&
                           wellFormedNumber(withoutBrackets(b.text));
                });
                if (!amount)
                    findings << where + QStringLiteral("»%1« steht ohne seinen Betrag").arg(a.text);
            }
            for (int j = i + 1; j < page.words.size(); ++j) {
                const Box& b = page.words[j];
                const double dx = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
                const double dy = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
                if (dx > 0.5 && dy > 0.35 * std::min(a.height(), b.height()))
                    findings << where + QStringLiteral("»%1« und »%2« liegen übereinander").arg(a.text, b.text);
            }
            // The line right below in the same type, aligned with it at
            // the left, the right or the middle: where a cell goes on (the
            // piece of a broken word starts its line; in a right-aligned
            // text the line it starts ends where the piece above ends, or a
            // blank before: a piece keeps no blank at its end).
            for (const Box& b : page.words) {
                const double down = b.yMin - a.yMin;
                if (down <= 0.1 || down > 1.6 * a.height() || std::abs(b.height() - a.height()) > 0.3)
                    continue;
                const double end = lineEnd(page, b);
                const bool rightAligned = a.xMax > end - 0.5 && a.xMax - end < 0.4 * a.height();
                if (std::abs(a.xMin - b.xMin) > 1.5 && std::abs(a.xMax - b.xMax) > 1.5 &&
                    std::abs(a.xMin + a.xMax - b.xMin - b.xMax) > 3 && !rightAligned)
                    continue;
                const QString joined = a.text + b.text;
                const QString left = withoutBrackets(a.text);
                // A number broken inside: its first part no number of its own.
                if (!left.isEmpty() && left.back().isDigit() && b.text.front().isDigit() && !wellFormedNumber(left) &&
                    wellFormedNumber(withoutBrackets(joined)) && left.contains(QRegularExpression(QStringLiteral("[.,]")))) {
                    findings << where + QStringLiteral("die Zahl »%1|%2« ist getrennt").arg(a.text, b.text);
                    continue;
                }
                if (source.contains(a.text))
                    continue;
                for (const QString& s : source) {
                    if (s.size() <= a.text.size() || !s.startsWith(a.text))
                        continue;
                    if (!(s.startsWith(joined) || joined.startsWith(s)))
                        continue;
                    // Where the line below does not end the word, the word
                    // broke more than once: the piece below fills its line
                    // as the one above does (a heading "Schnitt" over "m"
                    // is no broken "Schnittmeter").
                    if (!joined.startsWith(s) && b.width() < 0.6 * a.width())
                        continue;
                    // A word wider than its room breaks: that is allowed.
                    const double wide = a.width() / a.text.size() * s.size();
                    if (wide > room)
                        continue;
                    findings << where + QStringLiteral("»%1« ist getrennt: »%2|%3«").arg(s, a.text, b.text);
                    break;
                }
            }
        }
    }
    findings.removeDuplicates();
    return findings;
}

// A document's own print dialog (the delivery note's) answered as a user
// who shows the document ("Anzeigen"), the user's settings in the demo's
// home; both put back as they were when it goes.
class DialogsShowing {
public:
    explicit DialogsShowing(demodocs::DemoDocuments& demo)
        : exec_(PrintDialogExec()), userIni_(Program().UserIniPath)
    {
        Program().UserIniPath = demo.home.file(QStringLiteral("USER.INI"));
        PrintDialogExec() = [](QDialog& d) {
            if (auto* show = d.findChild<QPushButton*>(QStringLiteral("BitBtn4")))
                show->click();
            return 0;
        };
    }
    ~DialogsShowing()
    {
        PrintDialogExec() = exec_;
        Program().UserIniPath = userIni_;
    }
    DialogsShowing(const DialogsShowing&) = delete;
    DialogsShowing& operator=(const DialogsShowing&) = delete;

private:
    std::function<int(QDialog&)> exec_;
    QString userIni_;
};

// Every document of the print dialog, the labels and the remnant labels of
// the order loaded, each read back: no word of the order broken that fits,
// no two words over one another. Returns the documents read.
int expectEveryDocumentWhole(demodocs::DemoDocuments& demo)
{
    const QSet<QString> source = orderWords();
    // The tablet plans and the remnant labels in the documents' folder;
    // labels of the order's rows and of its remnants with the order's texts.
    settings::set(QStringLiteral("SPMobil_Pfad"), demo.pdf);
    settings::set(QStringLiteral("Listendruck"), true);
    for (const char* box : {"CBMengenliste1", "CBMengenliste2", "CBMengenliste3", "CBMengenliste4", "CBMengenliste5",
                            "CBMengenliste6", "CBMengenliste7", "CBMengenliste8"})
        settings::set(QString::fromLatin1(box), true);
    const QByteArray label = "{\\rtf1\\ansi <0> <1> <2>\\par <3>\\par <4>\\par <5> x <6>\\par <7> <8> <9> <10>\\par <K>\\par}\r\n";
    EXPECT_TRUE(demo.home.writeFile(QStringLiteral("DEMO.ETK"), "3|8|70|33|0|10|1|0|0|||||0|0|0|\r\nArial|10|0\r\n" + label));
    EXPECT_TRUE(demo.home.writeFile(QStringLiteral("REST.ETK"), "3|8|70|33|0|10|1|0|0|||||0|0|0|\r\nArial|10|0\r\n" + label));
    FO_Drucken().etikett->setText(QStringLiteral("DEMO.ETK"));
    const auto previousExec = PrintDialogExec();
    const QString previousUserIni = Program().UserIniPath;
    Program().UserIniPath = demo.home.file(QStringLiteral("USER.INI"));
    PrintDialogExec() = [](QDialog& d) {
        if (auto* ask = dynamic_cast<TEtikettenEingabeForm*>(&d)) {
            ask->Anzahl->setValue(0);
            return 1;
        }
        if (auto* show = d.findChild<QPushButton*>(QStringLiteral("BitBtn4")))
            show->click();
        return 0;
    };
    platform::setDocumentOpener(QStringLiteral("true"));
    // Saw files for the check list.
    CreatedCpoutFiles().clear();
    WriteCpoutFiles(demo.home.file(QStringLiteral("CPOUT.001")), demo.home.file(QStringLiteral("Kueche.WOP")), true);

    const QString keep = qEnvironmentVariable("QUORIX_KEEP_DOCUMENTS");
    int documents = 0;
    QStringList failures;
    const QStringList names = {"Auftragsliste", "1:", "3:", "4:", "5:", "RESTETIKETT", "10:", "11:", "12:", "13:", "14:",
                               "15:", "30:", "31:", "100:", "101:", "103:", "110:", "111:", "112:", "113:", "114:",
                               "115:", "116:", "117:", "120:", "200:", "201:", "202:", "203:", "204:", "205:",
                               "206:"};
    for (const QString& name : names) {
        QDir(demo.pdf).removeRecursively();
        QDir().mkpath(demo.pdf);
        PrintDocumentsByName(QStringLiteral("A"), name);
        const QStringList files = QDir(demo.pdf).entryList({QStringLiteral("*.PDF"), QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& f : files) {
            const QString file = demo.pdf + QLatin1Char('/') + f;
            ++documents;
            if (!keep.isEmpty()) {
                QDir().mkpath(keep);
                const QString kept = keep + QLatin1Char('/') + QString(name).remove(QLatin1Char(':')) + QLatin1Char('_') + f;
                QFile::remove(kept);
                QFile::copy(file, kept);
            }
            if (!demodocs::qpdfClean(file))
                failures << f + QStringLiteral(": qpdf --check");
            // Labels are 70 mm wide, the tablet plan's figures have 230
            // points beside its parts list, the documents' pages take the
            // rest: a word wider than its room may break.
            double room = 540;
            if (name == QLatin1String("5:") || name == QLatin1String("RESTETIKETT"))
                room = 198;
            else if (name == QLatin1String("101:"))
                room = 230;
            for (const QString& finding : findingsOf(file, source, room))
                failures << QStringLiteral("%1 (%2) %3").arg(f, name, finding);
        }
    }
    PrintDialogExec() = previousExec;
    Program().UserIniPath = previousUserIni;
    platform::setDocumentOpener(QStringLiteral("xdg-open"));
    CreatedCpoutFiles().clear();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    return documents;
}

// The demo order made hostile: a material and a bar of 50 letters in one
// word, edges with "&", "<" and "%", a long customer (found in the customer
// table by its search word, so that the documents' headers print it) with a
// name of 45 letters in one word, a long subject, quantities of six digits
// and a part of 654321,5 mm that is not cut, a bar piece of 2345,5 mm, a
// town of 31 letters in one word, an e-mail address of 62 characters in the
// address, umlauts and ß (not in the names of materials: the optimisation
// does not find those).
void makeHostile(testsupport::ProgramHome& home)
{
    const QList<std::pair<QString, QString>> swaps = {
        {QStringLiteral("Meier|Anna Meier|"), QStringLiteral("MEIER|Anna Meier|")},
        {QStringLiteral("|Telefon: 0751 98765"),
         QStringLiteral("|Telefon: 0751 98765|anna.mueller-luedenscheidt@kuechenmoebelmanufaktur-sued.example")},
        {QStringLiteral("MELAMIN 19 ANTHRAZIT"), QStringLiteral("MELAMINHARZBESCHICHTETESPANPLATTEANTHRAZITÜBERLANG")},
        {QStringLiteral("SOCKELLEISTE 60 BUCHE"), QStringLiteral("SOCKELLEISTENPROFILBUCHEMASSIVGEÖLTLÄNGSVERLEIMTXL")},
        {QStringLiteral("ABS 2MM WEISS"), QStringLiteral("ABS 2MM WEISS & GRAU <RAL9016> 100 %")},
        {QStringLiteral("Meier"),
         QStringLiteral("Müller-Lüdenscheidt-Großküchenmöbelmanufaktur & Söhne <Süd> GmbH & Co. KG")},
        {QStringLiteral("Zeile 3,60 m"), QStringLiteral("Zeile 3,60 m mit Hochschrankwand, Kochinsel & Theke "
                                                        "<Variante B> zu 100 % nach Aufmaß, Größe 654321,5 mm, "
                                                        "Maße über alles geprüft")},
        {QStringLiteral("Griff|15|"), QStringLiteral("Griff|654321|")},
        {QStringLiteral("SPANPLATTENSCHRAUBE 4X16|200|"), QStringLiteral("SPANPLATTENSCHRAUBE 4X16|123456|")},
        {QStringLiteral("Schubkastenauszug|3|Unterschrank|SCHUBKASTENAUSZUG 500|||||||||N|N|N|||||||||||||||||\r\n"),
         QStringLiteral("Schubkastenauszug|3|Unterschrank|SCHUBKASTENAUSZUG 500|||||||||N|N|N|||||||||||||||||\r\n"
                        "Sondermaß Blende|100000|Muster & <Probe> 100 % Größe|MDF 19|654321,5|1234,5|||||||N|N|J"
                        "|||||||||||||||||\r\n")},
        {QStringLiteral("Unterschrank"), QStringLiteral("Unterschrank Spülenschrank")},
        {QStringLiteral("|SOCKELLEISTENPROFILBUCHEMASSIVGEÖLTLÄNGSVERLEIMTXL|1800|"),
         QStringLiteral("|SOCKELLEISTENPROFILBUCHEMASSIVGEÖLTLÄNGSVERLEIMTXL|2345,5|")},
        {QStringLiteral("|88250 Weingarten|"), QStringLiteral("|88250 Weingarten-Überlingen-Straßberg|")},
    };
    for (const QString& name : QDir(home.path()).entryList({QStringLiteral("*.DAT"), QStringLiteral("*.WOP")}, QDir::Files)) {
        QString text = codepage::fromAnsi(home.readFile(name));
        for (const auto& [from, to] : swaps)
            text.replace(from, to);
        ASSERT_TRUE(home.writeFile(name, codepage::toAnsi(text)));
    }
}

TEST(DocumentsOnThePage, EveryWordAndNumberOfTheDemoOrderIsOnItsDocumentsWhole)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", {});
    demo.load(true);
    const QString pdf = demo.pdf + QStringLiteral("/Kueche_");

    // The order list's header names the order's edge bandings ("KA 1=...").
    QStringList header;
    for (int n = 1; n <= 10; ++n)
        if (const QString edge = Order().Header.text(QStringLiteral("Kante%1").arg(n)); !edge.isEmpty())
            header << QStringLiteral("KA%1=").arg(n, 2) + edge;
    ASSERT_FALSE(header.isEmpty());
    PrintDocumentByCode(QStringLiteral("A"), 0);
    expectWordsWhole(pdf + QStringLiteral("Auftragsliste.PDF"), orderRowTexts(false) + header);
    PrintDocumentByCode(QStringLiteral("A"), 100);
    expectWordsWhole(pdf + QStringLiteral("Kanten_BelagListe.PDF"), orderRowTexts(true));
    // The delivery note as the print dialog's tick gives it: its own dialog,
    // "Anzeigen" pressed.
    {
        const DialogsShowing dialogs(demo);
        PrintDocumentByCode(QStringLiteral("A"), 14);
    }
    expectWordsWhole(pdf + QStringLiteral("Lieferschein.PDF"), orderRowTexts(false));

    // The plan's parts table: the texts of the parts on board plans, and the
    // drawer front's width as the order holds it.
    PrintDocumentByCode(QStringLiteral("A"), 1);
    const OrderGrid& g = Order().SG_Quorix;
    QStringList parts{QStringLiteral("176,5")};
    for (int r = 1; r < g.RowCount(); ++r)
        if (LocateKey(g.Cell(4, r), Platten))
            for (int c : {1, 3, 7, 8, 9, 10})
                parts << g.Cell(c, r);
    expectWordsWhole(pdf + QStringLiteral("Schnittplan.PDF"), parts);

    // Every master-data list: every word and number of the fields it prints.
    const QList<std::pair<const char*, TDatenBank*>> masters = {
        {"Kunden", Kunden}, {"Artikel", Artikel}, {"Platten", Platten}, {"Stangen", Stangen},
        {"Kanten", Kanten}, {"Service", Service}, {"Reste", Rest}};
    for (const auto& [name, table] : masters) {
        SCOPED_TRACE(name);
        PrintDocumentsByName(QStringLiteral("A"), QString::fromLatin1(name));
        expectWordsWhole(pdf + QStringLiteral("Stammdaten.PDF"), masterTableTexts(*table));
    }

    // Every document of every print code, the labels and the remnant labels.
    EXPECT_GE(expectEveryDocumentWhole(demo), 30);
}

TEST(DocumentsOnThePage, EveryWordAndNumberOfAHostileOrderIsOnItsDocumentsWhole)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", {}, makeHostile);
    demo.load(true);
    const QString pdf = demo.pdf + QStringLiteral("/Kueche_");
    PrintDocumentByCode(QStringLiteral("A"), 0);
    expectWordsWhole(pdf + QStringLiteral("Auftragsliste.PDF"), orderRowTexts(false));

    // The calculation: the long material starts on the line of its own
    // figures.
    PrintDocumentByCode(QStringLiteral("A"), 3);
    const QList<PageWords> calculation = pagesOf(pdf + QStringLiteral("Kalkulation.PDF"));
    int materialLines = 0;
    for (const PageWords& page : calculation) {
        for (const Box& w : page.words) {
            // The material, or the first piece of it where it breaks.
            if (!w.text.startsWith(QStringLiteral("MELAMINHARZ")))
                continue;
            ++materialLines;
            const bool figures = std::any_of(page.words.begin(), page.words.end(), [&](const Box& b) {
                return std::abs(b.yMin - w.yMin) < 1 && wellFormedNumber(withoutBrackets(b.text));
            });
            EXPECT_TRUE(figures) << "the material's line at " << w.yMin << " holds none of its figures";
        }
    }
    EXPECT_GE(materialLines, 2);

    EXPECT_GE(expectEveryDocumentWhole(demo), 30);
}

// Column definitions of the user's own in every section that takes them,
// every column as wide as width says: the order grid's columns with the row
// number (order lists, plan parts tables, delivery note, bar plan: its
// lengths with one decimal), the extra items' columns, and the columns of
// the tables laid out by position (statistics, quantity lists, bar cut
// list). Headings "Sp1", "Sp2" ...
QByteArray userColumnsIni(const QString& width)
{
    QString ini;
    const auto section = [&](const QString& name, int first, int last, const QString& numbers) {
        ini += QLatin1Char('[') + name + QStringLiteral("]\r\n");
        for (int c = first; c <= last; ++c) {
            const bool number = numbers.split(QLatin1Char(',')).contains(QString::number(c));
            ini += QStringLiteral("%1=Sp%2:%3%4\r\n")
                       .arg(c, 2, 10, QLatin1Char('0'))
                       .arg(c)
                       .arg(width, number ? QStringLiteral(":R:1") : QString());
        }
    };
    for (const char* name : {"AuftragsListe1", "Kanten/Belag", "Schnittplan", "Lieferschein", "MobileSchnittplan"})
        section(QString::fromUtf8(name), 0, 12, {});
    section(QStringLiteral("Profile Schnittplan"), 0, 12, QStringLiteral("5"));
    for (const char* name : {"Auftragsliste2", "Lieferschein2"})
        section(QString::fromUtf8(name), 1, 5, {});
    for (const char* kind : {"P", "R", "B", "S", "A", "K"})
        section(QStringLiteral("Statistik-") + QLatin1String(kind), 1, 11, {});
    for (const char* name : {"Mengenliste", "Bedarfsliste"})
        section(QString::fromUtf8(name), 1, 7, {});
    section(QStringLiteral("Schnittliste"), 1, 4, {});
    return codepage::toAnsi(ini);
}

QStringList headingTokens(int first, int last)
{
    QStringList tokens;
    for (int c = first; c <= last; ++c)
        tokens << QStringLiteral("Sp%1").arg(c);
    return tokens;
}

// The figures a document prints: numbers, percentages among them.
QStringList figuresOf(const QString& file)
{
    static const QRegularExpression figure(QStringLiteral("^[-+]?\\d[\\d.,]*%?$"));
    QStringList figures;
    for (const QString& w : wordsOf(demodocs::pdfText(file)))
        if (figure.match(w).hasMatch())
            figures << w;
    return figures;
}

// The user's own narrow and wide columns in every section, the order made
// hostile: every document of every print code keeps every word whole on the
// page, nothing over another; every defined column is there with its
// heading and every figure the designed columns print.
TEST(DocumentsOnThePage, AHostileOrdersDocumentsKeepEveryWordInTheUsersNarrowAndWideColumns)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\nPRListendruck=1\r\n", {}, makeHostile);
    demo.load(true);
    const QString pdf = demo.pdf + QStringLiteral("/Kueche_");
    // The statistics' figures as the designed columns print them.
    PrintDocumentByCode(QStringLiteral("A"), 10);
    const QStringList statistics = figuresOf(pdf + QStringLiteral("Statistik.PDF"));
    ASSERT_GE(statistics.size(), 40);
    // The bar plan's parts tables: the bar rows' texts and lengths.
    const OrderGrid& g = Order().SG_Quorix;
    QStringList barTexts;
    for (int r = 1; r < g.RowCount(); ++r) {
        if (!LocateKey(g.Cell(4, r), Stangen))
            continue;
        for (int c : {1, 3, 4})
            barTexts << g.Cell(c, r);
        barTexts << FormatNumber(ParseFloat(g.Cell(5, r), 0), 1, true);
    }
    ASSERT_TRUE(barTexts.contains(QStringLiteral("2.345,5")));

    for (const char* width : {"20", "60mm"}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), userColumnsIni(QString::fromLatin1(width))));
        EXPECT_GE(expectEveryDocumentWhole(demo), 30);

        PrintDocumentByCode(QStringLiteral("A"), 0);
        expectWordsWhole(pdf + QStringLiteral("Auftragsliste.PDF"), orderRowTexts(false) + headingTokens(0, 12));
        PrintDocumentByCode(QStringLiteral("A"), 100);
        expectWordsWhole(pdf + QStringLiteral("Kanten_BelagListe.PDF"), orderRowTexts(true) + headingTokens(0, 12));
        PrintDocumentByCode(QStringLiteral("A"), 10);
        expectWordsWhole(pdf + QStringLiteral("Statistik.PDF"), statistics + headingTokens(1, 11));
        PrintDocumentByCode(QStringLiteral("A"), 30);
        QStringList headings;
        for (int c = 0; c <= 12; ++c)
            headings << g.GetCells(c, 0);
        expectWordsWhole(pdf + QStringLiteral("SchnittplanProfile.PDF"), barTexts + headings);
    }
}

// The words of a document from the first word "from" on (in reading order,
// page by page) up to the first word "to" after it: each with its place
// across the page and its height below "from".
QStringList placedWords(const QString& file, const QString& from, const QString& to = {})
{
    const QList<PageWords> pages = pagesOf(file);
    QStringList placed;
    bool started = false;
    double top = 0;
    int firstPage = 0;
    for (int p = 0; p < pages.size(); ++p) {
        QList<Box> words = pages.at(p).words;
        std::stable_sort(words.begin(), words.end(), [](const Box& a, const Box& b) {
            return std::abs(a.yMin - b.yMin) > 0.5 ? a.yMin < b.yMin : a.xMin < b.xMin;
        });
        for (const Box& w : words) {
            if (!started && w.text == from) {
                started = true;
                top = w.yMin;
                firstPage = p;
            } else if (started && w.text == to) {
                return placed;
            }
            if (started)
                placed << QStringLiteral("%1 at %2-%3 down %4 on page %5")
                              .arg(w.text)
                              .arg(w.xMin, 0, 'f', 1)
                              .arg(w.xMax, 0, 'f', 1)
                              .arg(w.yMin - top, 0, 'f', 1)
                              .arg(p - firstPage + 1);
        }
    }
    return placed;
}

// The statistics print each section with its own layout: a section without
// column definitions has its kind's designed columns (headings, widths,
// alignments, the order number column hidden) whatever a section before it,
// in the same document or in an earlier one, defined.
TEST(DocumentsOnThePage, AStatisticsSectionWithoutDefinitionsKeepsItsKindsDesignedColumns)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    FO_Drucken().StatistikMitArtikel->setChecked(false);
    const QString file = demo.pdf + QStringLiteral("/Kueche_Statistik.PDF");
    const auto print = [&](const QByteArray& ini) {
        EXPECT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), ini));
        QFile::remove(file);
        PrintDocumentByCode(QStringLiteral("A"), 10);
        expectOnThePage(file);
    };
    // The designed layout of every section: no definitions at all.
    print({});
    const QStringList designed = placedWords(file, QStringLiteral("Platten"));
    const QStringList designedBars = placedWords(file, QStringLiteral("Stangen"), QStringLiteral("Arbeitszeiten"));
    ASSERT_FALSE(designedBars.isEmpty()) << designed.join('\n').toStdString();
    for (const char* heading : {"Stangen", "Schnitt", "Anz", "Teil", "A/E", "Kanten", "Länge", "Opt%"})
        EXPECT_TRUE(designedBars.join('\n').contains(QString::fromUtf8(heading) + QStringLiteral(" at ")))
            << heading;
    EXPECT_FALSE(designed.join('\n').contains(QStringLiteral("BestellNr"))) << "no order number column";

    // Twelve columns of the user's own for the boards only: narrow and wide,
    // right, left and centred, the order number column shown.
    QString boards = QStringLiteral("[Statistik-P]\r\n");
    const char* alignments[] = {"R", "L", "M"};
    for (int c = 1; c <= 12; ++c)
        boards += QStringLiteral("%1=Sp%2:%3:%4\r\n")
                      .arg(c, 2, 10, QLatin1Char('0'))
                      .arg(c)
                      .arg(c % 2 ? 20 : 160)
                      .arg(QLatin1String(alignments[c % 3]));
    print(codepage::toAnsi(boards));
    const QStringList userBoards = placedWords(file, QStringLiteral("Sp1"), QStringLiteral("Stangen"));
    for (const QString& heading : headingTokens(1, 12))
        EXPECT_TRUE(userBoards.join('\n').contains(heading + QStringLiteral(" at "))) << heading.toStdString();
    // The bars and edge bandings print as designed, word for word in place.
    EXPECT_EQ(placedWords(file, QStringLiteral("Stangen"), QStringLiteral("Arbeitszeiten")).join('\n').toStdString(),
              designedBars.join('\n').toStdString());

    // Definitions in every section, then none: the next document is the
    // designed one again, every word in its place.
    print(userColumnsIni(QStringLiteral("20")));
    EXPECT_EQ(placedWords(file, QStringLiteral("Sp1")).filter(QRegularExpression(QStringLiteral("^Sp1 "))).size(), 3)
        << "the user's columns in the boards, bars and edge bandings tables";
    print("[Statistik-P]\r\nFormat=HOCH\r\n");
    EXPECT_EQ(placedWords(file, QStringLiteral("Platten")).join('\n').toStdString(), designed.join('\n').toStdString());
}

// A user's column of a width below 0 ("02=Sp2:-40") is read as one of width
// 0, and named once: the order list, the plan parts table and the delivery
// note show it at its width on the screen, the statistics (whose columns go
// by position) leave it out; every document stands word for word as with
// "02=Sp2:0", every heading over its own values.
TEST(DocumentsOnThePage, AColumnOfNegativeWidthIsReadAsZeroAndNamed)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", {});
    demo.load(true);
    const wallclock::ScopedFixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
    const DialogsShowing dialogs(demo);
    // width: that of column 2 of every section; none leaves the order grid's
    // sections without it.
    const auto ini = [](const QString& width) {
        QString text;
        for (const char* name : {"AuftragsListe1", "Schnittplan", "Lieferschein"}) {
            text += QStringLiteral("[%1]\r\n00=Sp0:60\r\n01=Sp1:250\r\n").arg(QLatin1String(name));
            if (!width.isNull())
                text += QStringLiteral("02=Sp2:%1\r\n").arg(width);
            text += QStringLiteral("03=Sp3:200\r\n04=Sp4:300\r\n05=Sp5:120:R\r\n06=Sp6:120:R\r\n");
        }
        text += QStringLiteral("[Statistik-P]\r\n01=Sp1:250\r\n02=Sp2:%1\r\n").arg(width.isNull() ? QStringLiteral("0") : width);
        for (int c = 3; c <= 11; ++c)
            text += QStringLiteral("%1=Sp%2:100:R\r\n").arg(c, 2, 10, QLatin1Char('0')).arg(c);
        return codepage::toAnsi(text);
    };
    struct Document {
        int code;
        const char* file;
        const char* first;   // the first heading the table prints
    };
    const QList<Document> documents = {{0, "Auftragsliste", "Sp0"}, {1, "Schnittplan", "Sp0"},
                                       {14, "Lieferschein", "Sp0"}, {10, "Statistik", "Sp1"}};
    const auto print = [&](const QString& width) {
        EXPECT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), ini(width)));
        QHash<int, QStringList> placed;
        for (const Document& d : documents) {
            const QString file = demo.pdf + QStringLiteral("/Kueche_") + QLatin1String(d.file) + QStringLiteral(".PDF");
            QFile::remove(file);
            PrintDocumentByCode(QStringLiteral("A"), d.code);
            expectOnThePage(file);
            placed[d.code] = placedWords(file, QLatin1String(d.first));
        }
        return placed;
    };
    const QHash<int, QStringList> without = print(QString());
    for (const Document& d : documents) {
        SCOPED_TRACE(d.file);
        const QString headings = without.value(d.code).join('\n');
        ASSERT_FALSE(without.value(d.code).isEmpty());
        for (const char* heading : {"Sp1", "Sp3", "Sp4", "Sp5", "Sp6"})
            EXPECT_TRUE(headings.contains(QLatin1String(heading) + QStringLiteral(" at "))) << heading;
    }
    const QHash<int, QStringList> zero = print(QStringLiteral("0"));
    EXPECT_TRUE(zero.value(0).join('\n').contains(QStringLiteral("Sp2 at ")));
    for (const char* width : {"-40", "-2mm", "-1"}) {
        SCOPED_TRACE(width);
        demo.home.dialogs.seam->clearAsked();
        const QHash<int, QStringList> negative = print(QString::fromLatin1(width));
        for (const Document& d : documents) {
            SCOPED_TRACE(d.file);
            EXPECT_EQ(negative.value(d.code).join('\n').toStdString(), zero.value(d.code).join('\n').toStdString());
        }
        // Named once for each section, with its line.
        const QStringList named = demo.home.dialogs.seam->askedTexts().filter(QStringLiteral("Spaltenbreite unter 0"));
        EXPECT_EQ(named.size(), 4) << demo.home.dialogs.seam->askedTexts().join("\n").toStdString();
        for (const QString& text : named)
            EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n02=Sp2:") + QLatin1String(width))) << text.toStdString();
    }
}

// The headers of the documents, the order hostile and long enough for a
// second page: the address box of the order list and of the edge and
// coating list beside the edge bandings keeps a town of one long word whole
// on every page (the designed widths, the user's own narrow address box, or
// a smaller type when the user's boxes leave no room); every document's
// title line keeps the customer's long word whole at the page's right edge
// (on a landscape page too), and every address box its e-mail address: a
// word takes the room the texts beside it leave.
TEST(DocumentsOnThePage, TheHeadersKeepALongWordWholeOnEveryPage)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    const QString town = QStringLiteral("Weingarten-Überlingen-Straßberg");
    const QString customer = QStringLiteral("Müller-Lüdenscheidt-Großküchenmöbelmanufaktur");
    const QString mail = QStringLiteral("anna.mueller-luedenscheidt@kuechenmoebelmanufaktur-sued.example");
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", {}, [&](testsupport::ProgramHome& home) {
        QString order = codepage::fromAnsi(home.readFile(QStringLiteral("Kueche.WOP")));
        // Enough rows for a second page of the order list.
        const QString row = QStringLiteral("Griff|15|Front|GRIFF 128 EDELSTAHL|||||||||N|N|N|||||||||||||||||\r\n");
        order.replace(row, row.repeated(60));
        ASSERT_TRUE(home.writeFile(QStringLiteral("Kueche.WOP"), codepage::toAnsi(order)));
        makeHostile(home);
    });
    demo.load(true);
    ASSERT_TRUE(Order().Header.text(QStringLiteral("Adresse")).contains(town));
    ASSERT_TRUE(Order().Header.text(QStringLiteral("Adresse")).contains(mail));
    const QSet<QString> source = orderWords();
    const QList<QByteArray> inis = {
        {},
        "[AuftragsListe1]\r\nAdresse=150\r\n[Kanten/Belag]\r\nAdresse=150\r\n",
        "[AuftragsListe1]\r\nAdresse=100\r\nKanten1=500\r\nKanten2=500\r\nOberfl\xe4" "che=500\r\nFurnier=500\r\n"
        "[Kanten/Belag]\r\nAdresse=100\r\nKanten1=500\r\nKanten2=500\r\nOberfl\xe4" "che=500\r\nFurnier=500\r\n",
        {},   // the designed boxes again, whatever the documents before set
    };
    QHash<int, QList<int>> edgesAt;
    for (const QByteArray& ini : inis) {
        SCOPED_TRACE(ini.toStdString());
        ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), ini));
        for (const auto& [code, name] : {std::pair{0, "Auftragsliste"}, std::pair{100, "Kanten_BelagListe"}}) {
            PrintDocumentByCode(QStringLiteral("A"), code);
            const QString file = demo.pdf + QStringLiteral("/Kueche_") + QLatin1String(name) + QStringLiteral(".PDF");
            const QList<PageWords> pages = pagesOf(file);
            ASSERT_GE(pages.size(), code == 0 ? 2 : 1) << name;
            for (int p = 0; p < pages.size(); ++p) {
                const int whole = int(std::count_if(pages[p].words.begin(), pages[p].words.end(),
                                                    [&](const Box& b) { return b.text == town; }));
                EXPECT_EQ(whole, 1) << name << ", page " << p + 1;
            }
            // Without boxes of the user's the two columns of edge bandings
            // stand where they stood the first time, whatever the documents
            // between set.
            QList<int> edges;
            for (const Box& b : pages[0].words)
                if (b.text == QStringLiteral("KA") && !edges.contains(int(std::lround(b.xMin))))
                    edges << int(std::lround(b.xMin));
            ASSERT_EQ(edges.size(), 2) << name;
            if (ini.isEmpty()) {
                if (!edgesAt.contains(code))
                    edgesAt[code] = edges;
                EXPECT_EQ(edges, edgesAt[code]) << name;
            }
            const QStringList findings = findingsOf(file, source, 540);
            EXPECT_TRUE(findings.isEmpty()) << name << ": " << findings.join(QLatin1Char('\n')).toStdString();
        }
    }

    // Every document with a title line, portrait and (two of them)
    // landscape: on every page the customer's long word stands whole at the
    // right edge, under the customer's number; where the header holds the
    // address, its e-mail address stands whole on every page.
    const DialogsShowing dialogs(demo);
    struct HeaderDocument {
        int code;
        const char* file;
        bool address;
    };
    const QList<HeaderDocument> documents = {
        {0, "Auftragsliste", true},   {100, "Kanten_BelagListe", true},     {14, "Lieferschein", true},
        {116, "Zuschnittszeiten", true}, {117, "Rollenberechnung", false}, {114, "Festpreisliste", true},
        {3, "Kalkulation", true},     {103, "Preisliste", true},            {4, "Mengenliste", false},
        {110, "OriginalplattenBedarf_PV", false}, {113, "ResteListe", false}, {10, "Statistik", false},
        {115, "GFK-Statistik", false}, {11, "RasterlisteReport", false},   {13, "Schnittliste", false},
        {30, "SchnittplanProfile", false}, {1, "Schnittplan", false},     {15, "Belagplanung", false},
        {200, "Stammdaten", false}};
    for (const QByteArray& ini : {QByteArray(), QByteArray("[Lieferschein]\r\nFormat=QUER\r\n"
                                                          "[AuftragsListe1]\r\nFormat=QUER\r\n")}) {
        SCOPED_TRACE(ini.toStdString());
        ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), ini));
        for (const HeaderDocument& d : documents) {
            if (!ini.isEmpty() && d.code != 0 && d.code != 14)
                continue;
            SCOPED_TRACE(d.file);
            const QString file = demo.pdf + QStringLiteral("/Kueche_") + QLatin1String(d.file) + QStringLiteral(".PDF");
            QFile::remove(file);
            PrintDocumentByCode(QStringLiteral("A"), d.code);
            const QList<PageWords> pages = pagesOf(file);
            ASSERT_FALSE(pages.isEmpty());
            if (!ini.isEmpty()) {
                EXPECT_GT(pages[0].width, pages[0].height) << "landscape";
            }
            for (int p = 0; p < pages.size(); ++p) {
                const PageWords& page = pages[p];
                double right = 0;
                for (const Box& b : page.words)
                    right = std::max(right, b.xMax);
                const auto number = std::find_if(page.words.begin(), page.words.end(),
                                                  [](const Box& b) { return b.text == QStringLiteral("10002"); });
                ASSERT_NE(number, page.words.end()) << "page " << p + 1;
                EXPECT_GT(lineEnd(page, *number), right - 4.5) << "page " << p + 1;
                const bool atTheEdge = std::any_of(page.words.begin(), page.words.end(), [&](const Box& b) {
                    const bool sameLine = std::abs(b.yMin - number->yMin) < 0.5 && b.xMin > number->xMax;
                    const bool lineBelow = b.yMin > number->yMin && b.yMin < number->yMax + 0.6 * number->height();
                    return b.text == customer && (sameLine || lineBelow) && lineEnd(page, b) > right - 4.5;
                });
                EXPECT_TRUE(atTheEdge) << "page " << p + 1 << ": the customer is not whole with its number";
                if (d.address) {
                    EXPECT_TRUE(std::any_of(page.words.begin(), page.words.end(),
                                            [&](const Box& b) { return b.text == mail; }))
                        << "page " << p + 1 << ": the e-mail address is not whole";
                }
            }
            const QStringList findings = findingsOf(file, source, 540);
            EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST(DocumentsOnThePage, TheDemoOrdersTablesShowEveryColumnOnThePage)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\nCBMengenliste5=1\r\n", "");
    demo.load();
    settings::set(QStringLiteral("Listendruck"), true);
    for (int code : {0, 100, 1, 10, 110, 202, 204})
        PrintDocumentByCode(QStringLiteral("A"), code);
    int files = 0;
    for (QDirIterator it(demo.pdf, {QStringLiteral("*.PDF")}, QDir::Files); it.hasNext();) {
        expectOnThePage(it.next());
        ++files;
    }
    EXPECT_GE(files, 6) << QDir(demo.pdf).entryList().join(' ').toStdString();

    // Every default column of the order list and of the edge and coating
    // list prints its heading; "Vorrang" is the last one.
    const QStringList headings = orderGridHeadingWords();
    ASSERT_GE(headings.size(), 14);
    for (const char* page : {"Auftragsliste", "Kanten_BelagListe"}) {
        const Layout layout = layoutOf(demo.pdf + QStringLiteral("/Kueche_") + page + QStringLiteral(".PDF"));
        for (const QString& word : headings)
            EXPECT_FALSE(layout.named(word).isEmpty()) << page << ": " << word.toStdString() << "\n"
                                                       << layout.text().toStdString();
    }

    // The plan parts table prints the drawer front's 176,5 as the order holds
    // it, on the page.
    const Layout plans = layoutOf(demo.pdf + QStringLiteral("/Kueche_Schnittplan.PDF"));
    EXPECT_FALSE(plans.named(QStringLiteral("176,5")).isEmpty()) << plans.text().toStdString();
    EXPECT_TRUE(plans.named(QStringLiteral("177")).isEmpty());

    // The statistics print their headings and material names whole.
    const QString statistics = layoutOf(demo.pdf + QStringLiteral("/Kueche_Statistik.PDF")).text();
    for (const char* whole : {"Anzahl", "Schnitt", "MELAMIN", "ANTHRAZIT", "Platten"})
        EXPECT_TRUE(statistics.split(QLatin1Char(' ')).contains(QString::fromUtf8(whole)))
            << whole << "\n" << statistics.toStdString();
}

TEST(DocumentsOnThePage, PageKeysAloneKeepTheRowsAndLandscapePagesUseTheirWidth)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", "");
    demo.load();
    settings::set(QStringLiteral("Listendruck"), true);
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"),
                                    "[AuftragsListe1]\r\nFormat=QUER\r\n"
                                    "[Schnittplan]\r\nFormat=QUER\r\nZeilenumbruch=J\r\n"
                                    "[Statistik-P]\r\nFormat=QUER\r\n"));
    for (int code : {0, 1, 10})
        PrintDocumentByCode(QStringLiteral("A"), code);
    for (const char* page : {"Auftragsliste", "Schnittplan", "Statistik"}) {
        const QString file = demo.pdf + QStringLiteral("/Kueche_") + page + QStringLiteral(".PDF");
        expectOnThePage(file);
        const Layout layout = layoutOf(file);
        ASSERT_FALSE(layout.pageWidths.isEmpty());
        EXPECT_GT(layout.pageWidths.first(), 800) << page << " is landscape";
        // The page number sits at the right edge of the landscape page (the
        // topmost "Seite": an identifier of the demo reads "US Seite").
        QList<Word> pageWords = layout.named(QStringLiteral("Seite"));
        ASSERT_FALSE(pageWords.isEmpty()) << page;
        std::sort(pageWords.begin(), pageWords.end(), [](const Word& a, const Word& b) { return a.yMin < b.yMin; });
        EXPECT_GT(pageWords.first().xMax, 700) << page << "\n" << layout.text().toStdString();
    }
    // The order list keeps its rows, every word whole.
    expectWordsWhole(demo.pdf + QStringLiteral("/Kueche_Auftragsliste.PDF"), orderRowTexts(false));
    // The plan's parts table keeps its rows and the plan picture spans the
    // landscape page.
    const Layout plans = layoutOf(demo.pdf + QStringLiteral("/Kueche_Schnittplan.PDF"));
    EXPECT_FALSE(plans.named(QStringLiteral("176,5")).isEmpty()) << plans.text().toStdString();
    const TPRImage& picture = *SchnittplanItems().SchnittplanImage;
    EXPECT_GT(picture.Width(), 1500);
}

} // namespace
