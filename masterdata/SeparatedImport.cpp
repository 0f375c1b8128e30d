/*
 * Reads the delimited part lists of several outside programs and writes each part as a row of the
 * order's import grid. Most readers share one shape: read the lines, call AppendImportRows before
 * the first row, set cells with SetImportCell and SetImportedSize, and close each part with
 * NextImportRow. Boards, edges and articles named by a part are created on request as the rows are
 * read. ImportDynalogProject runs ImportDynalog once per file of a folder with a running number,
 * and ImportOsdPositions gathers counts that ImportOsdParts multiplies into the quantities.
 */
#include "masterdata/SeparatedImport.h"
#include "platform/OutsideText.h"

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/Logs.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "masterdata/ImportReport.h"
#include "masterdata/ImportText.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// A line of only whitespace is blank, and most readers pass such lines over.
bool blankLine(const QString& line) { return line.trimmed().isEmpty(); }

// The lines of a DYNALOG file from the third on, from UTF-8.
bool readDynalogLines(const QString& fileName, QStringList* lines, bool quiet)
{
    lines->clear();
    // The name is found without regard to case; an empty result means no such file.
    const QString found = FindFileNoCase(fileName);
    QStringList all;
    if (found.isEmpty() || !codepage::readAnsiLines(found, &all)) {
        // A quiet caller gets no notice; otherwise ReadImportLines runs only so the user sees its
        // usual notice, and the result is false either way.
        if (!quiet)
            ReadImportLines(fileName, lines); // gives the notice
        return false;
    }
    // Starting at index 2 passes over the first two lines.
    for (qsizetype i = 2; i < all.size(); ++i) {
        QString line = all.at(i);
        // Utf8ToAnsiText converts the line in place. A line it cannot convert is still appended,
        // and is only logged when it is longer than 1000 characters.
        if (!Utf8ToAnsiText(line) && line.size() > 1000)
            LogDebug1(QVariant(line)); // too long for the byte rules: noted for diagnosis
        lines->append(line);
    }
    return true;
}

// Removes at most one leading and one trailing double quote, each on its own, so inner quotes
// stay: "a"" becomes a", and a lone " becomes empty.
QString unquoted(QString s)
{
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

} // namespace

// Semicolon-separated lines; the first line is passed over as a header.
void ImportAoTpCsv(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    AppendImportRows();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (blankLine(lines.at(i)))
            continue;
        const QStringList f = lines.at(i).split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        SetImportCell(ColBemerkung, field(1));
        SetImportCell(ColKennung, field(2));
        SetImportCell(ColMenge, ImportQuantityText(field(3)));
        // The second material field is joined with a dash when given, so "Eiche" and "19" give
        // "Eiche-19", and "Eiche" with an empty second field stays "Eiche".
        const QString material =
            field(5).isEmpty() ? field(4) : field(4) + QLatin1Char('-') + field(5);
        SetImportCell(ColMaterial, material);
        SetImportedSize(ColBreite, field(6));
        SetImportedSize(ColLaenge, field(7));
        // Every part from this file is marked as one to optimize.
        SetImportCell(ColNichtOptimieren, QStringLiteral("N"));
        CreateBoardOnRequest(material.trimmed(), QString(), QString());
        NextImportRow();
    }
}

void ImportInteriorcadCsv(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    AppendImportRows();
    // Unlike the other CSV reader, every line is read, the first one too.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        // A line without its count gives no part; one that holds a part
        // otherwise is named.
        if (field(1).isEmpty()) {
            // The line is copied and its separators are removed, so a line of only semicolons and
            // blanks is passed over without a word; the reported line number is 1-based.
            if (!QString(lines.at(i)).remove(QLatin1Char(';')).trimmed().isEmpty())
                NameLineWithoutCount(QStringLiteral("Datei-Zeile %1").arg(i + 1));
            continue;
        }
        // The row is taken after EnsureImportRow so that CheckRowEdges below checks the edges of
        // this part.
        EnsureImportRow();
        const int row = ImportRow();
        SetImportCell(ColKennung, QString());
        SetImportCell(ColMenge, ImportQuantityText(field(1)));
        SetImportedSize(ColLaenge, field(2));
        SetImportedSize(ColBreite, field(3));
        SetImportCell(ColMaterial, field(4));
        SetImportCell(26, field(5));
        SetImportCell(ColBemerkung, field(6));
        SetImportCell(ColKanteVorne, field(7));
        SetImportCell(ColKanteHinten, field(9));
        SetImportCell(ColKanteLinks, field(11));
        SetImportCell(ColKanteRechts, field(13));
        SetImportCell(ColBelagOben, field(15));
        SetImportCell(ColBelagUnten, field(16));
        SetImportCell(18, field(18));
        SetImportCell(ColGefertigt, field(19));
        SetImportCell(ColAnzahlGesamt, field(20));
        SetImportCell(ColRegel, field(21));
        SetImportCell(ColFlags, field(22));
        // The inner i hides the line index; the four fields from 23 on go to the four columns from
        // ColPosition on.
        for (int i = 0; i < 4; ++i)
            SetImportCell(ColPosition + i, field(23 + i));
        // New edges are proposed the last thickness given.
        QString proposal = QStringLiteral("2");
        // The thickness fields 8, 10, 12 and 14 follow the edge fields 7, 9, 11 and 13. Each
        // positive thickness replaces the proposal, so the last one wins: 0.8 in field 8 and 2 in
        // field 12 give "2", and none at all leaves the default "2".
        for (int n : {8, 10, 12, 14})
            if (const double t = ParseOutsideFloat(field(n), 0); t > 0)
                proposal = FloatToStrGeneral(t);
        CheckRowEdges(row, proposal);
        // Boards are requested for the material and for both coatings.
        CreateBoardOnRequest(field(4).trimmed(), QString(), QString());
        CreateBoardOnRequest(field(15).trimmed(), QString(), QString());
        CreateBoardOnRequest(field(16).trimmed(), QString(), QString());
        NextImportRow();
    }
    SetOrderNameFromFile(fileName);
}

// number is the place of this file in a project; only parts whose description contains "Front" get
// it in ColFuge.
void ImportDynalog(const QString& fileName, int number)
{
    QStringList lines;
    if (!readDynalogLines(fileName, &lines, false))
        return;
    AppendImportRows();
    // The bare file name serves as the identifier of every row, the accessories' rows too.
    const QString name = BareFileName(fileName);
    for (const QString& line : lines) {
        if (blankLine(line))
            continue;
        const QStringList f = line.split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        SetImportCell(ColKennung, name);
        SetImportCell(ColMenge, field(1));
        SetImportCell(ColBemerkung, field(2));
        SetImportedSize(ColLaenge, field(3));
        SetImportedSize(ColBreite, field(4));
        // The material joins the description and the thickness, so "Korpus" with a thickness that
        // parses to 19 gives "Korpus/19"; a thickness that does not parse gives 0.
        SetImportCell(ColMaterial, field(2) + QLatin1Char('/') + FloatToStrGeneral(ParseOutsideFloat(field(5), 0)));
        if (field(2).contains(QLatin1String("Front"), Qt::CaseInsensitive))
            SetImportCell(ColFuge, QString::number(number));
        NextImportRow();
    }
    // The accessories of the same name: ".BBF", else ".DUT".
    const QString stem = FolderPart(fileName) + FileNameNoExt(FileNameOnly(fileName));
    QString accessory = FindFileNoCase(stem + QStringLiteral(".BBF"));
    if (accessory.isEmpty())
        accessory = FindFileNoCase(stem + QStringLiteral(".DUT"));
    // lines is reused for the accessories. No accessory file ends the import silently, and a
    // failed read of one gives no notice because it is read quietly.
    if (accessory.isEmpty() || !readDynalogLines(accessory, &lines, true))
        return;
    // The setting decides whether accessories go to the SG_Zusatz grid, one row each, or become
    // rows of the parts grid.
    const bool below = settings::checked(QStringLiteral("UebernahmeInZusatzGrid"));
    OrderGrid& extra = Order().SG_Zusatz;
    for (const QString& line : lines) {
        if (blankLine(line))
            continue;
        const QStringList f = line.split(QLatin1Char(';'));
        auto field = [&f](int n) { return ImportField(f, n); };
        if (below) {
            const int row = NextExtraItemRow();
            extra.SetCells(6, row, ImportCellText(name));
            extra.SetCells(2, row, ImportCellText(field(2)));
            extra.SetCells(1, row, ImportCellText(field(4)));
            extra.SetCells(3, row, QStringLiteral("Stück"));
        } else {
            SetImportCell(ColKennung, name);
            SetImportCell(ColMenge, field(2));
            SetImportCell(ColMaterial, field(3));
            SetImportCell(ColBemerkung, field(4));
            NextImportRow();
        }
        // The article is ensured in both cases, with field 3 as its key.
        EnsureArticleWithText(field(3).trimmed(), field(4), field(3));
    }
}

void ImportDynalogProject(const QString& fileName)
{
    // The project is the folder of the chosen file; a file that is not
    // there is said as every reader says it.
    const QString onDisk = FindFileNoCase(fileName);
    // A missing file and a name that is no plain file give the same cannot-open notice.
    if (onDisk.isEmpty() || !QFileInfo(onDisk).isFile()) {
        ShowCannotOpenFile(fileName);
        return;
    }
    const QFileInfo chosen(onDisk);
    QDir folder = chosen.absoluteDir();
    // The chosen file only selects the folder: every .bzf file in it is read, in name order
    // without regard to case.
    const QStringList files = folder.entryList({QStringLiteral("*.bzf")}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    int number = 0;
    // The pre-increment numbers the first file 1.
    for (const QString& f : files)
        ImportDynalog(folder.filePath(f), ++number);
    // The order is named after the project folder.
    Order().CurrentOrderFile = folder.dirName();
    ShowOrderFileName();
}

void ImportOsdPositions(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    OsdPositionCounts counts;
    for (const QString& line : lines) {
        // The tab-separated fields of a line are keyed by fields 1 and 2 joined and mapped to
        // field 4, the count ImportOsdParts looks up.
        const QStringList f = line.split(QLatin1Char('\t'));
        if (blankLine(line))
            continue;
        counts.insert(ImportField(f, 1) + ImportField(f, 2), ImportField(f, 4));
    }
    SetOrderNameFromFile(fileName);
    // The parts file KATeile.txt in the same folder is read next, with these counts.
    ImportOsdParts(FolderPart(fileName) + QStringLiteral("KATeile.txt"), &counts);
}

void ImportOsdParts(const QString& fileName, const OsdPositionCounts* counts)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    // Resets the skip-all choice for missing boards, so a choice made before does not carry into
    // this file.
    SkipAllMissingBoards() = false;
    QList<QStringList> records;
    QMap<QString, QString> edges, coatings; // code -> name (the last record of a code counts)
    // The first pass keeps the records and maps edge (K) and coating (F) codes to names, so a part
    // may use a code defined after it in the file.
    for (const QString& line : lines) {
        if (blankLine(line))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        records.append(f);
        const QString kind = ImportField(f, 17).trimmed();
        const QString code = ImportField(f, 18).trimmed();
        if (kind == QLatin1String("K"))
            edges.insert(code, ImportField(f, 6));
        else if (kind == QLatin1String("F"))
            coatings.insert(code, ImportField(f, 6));
    }
    auto named = [](const QMap<QString, QString>& map, const QString& code) {
        const QString c = code.trimmed();
        // An empty code or "0" means none; a code with no record also gives an empty name.
        return c.isEmpty() || c == QLatin1String("0") ? QString() : map.value(c);
    };
    // The question about articles is asked at most once per file.
    int askedArticles = 0; // 0 not asked, 1 import them, 2 pass them over
    for (const QStringList& f : records) {
        auto field = [&f](int n) { return ImportField(f, n); };
        const QString kind = field(17).trimmed();
        if (kind == QLatin1String("K")) {
            StoreEdge(field(6), field(11), field(13));
            continue;
        }
        if (kind == QLatin1String("F")) {
            CreateBoardOnRequest(field(6).trimmed(), field(11), field(13));
            continue;
        }
        if (!kind.isEmpty())
            continue;
        // A part whose length (field 9) parses to 0 counts as an article.
        const bool article = ParseOutsideFloat(field(9), 0) == 0;
        if (article) {
            if (askedArticles == 0)
                askedArticles = platform::confirmYesNo(QStringLiteral("Artikel importieren?")) ? 1 : 2;
            if (askedArticles == 2)
                continue;
        }
        int quantity = ParseInt(field(8), 0);
        // The count is keyed by fields 2 and 3, as the positions file keyed it by its fields 1 and
        // 2. A missing key gives "1", and text that does not parse gives 1; a quantity of 2 with a
        // count of 3 becomes 6.
        const int count = counts ? ParseInt(counts->value(field(2) + field(3), QStringLiteral("1")), 1) : 1;
        if (count != 1)
            quantity *= count;
        SetImportCell(ColKennung, field(2) + QLatin1Char(' ') + field(3));
        SetImportCell(ColAnzahlGesamt, field(4));
        SetImportCell(ColBemerkung, field(5));
        SetImportCell(ColMaterial, field(6));
        SetImportCell(ColMenge, ImportQuantityText(QString::number(quantity)));
        SetImportedSize(ColLaenge, field(9));
        SetImportedSize(ColBreite, field(10));
        SetImportCell(ColBelagOben, named(coatings, field(24)));
        SetImportCell(ColBelagUnten, named(coatings, field(25)));
        SetImportCell(ColKanteVorne, named(edges, field(34)));
        SetImportCell(ColKanteHinten, named(edges, field(35)));
        SetImportCell(ColKanteLinks, named(edges, field(38)));
        SetImportCell(ColKanteRechts, named(edges, field(39)));
        // Boards are requested only for parts, never for articles.
        if (!article)
            CreateBoardOnRequest(field(6).trimmed(), field(11), field(13));
        NextImportRow();
    }
    SetOrderNameFromFile(fileName);
}

void ImportPaletteCad(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    AppendImportRows();
    // Resets the skip-all choice for missing boards, as ImportOsdParts does.
    SkipAllMissingBoards() = false;
    // The text "< Kein Belag >" means no coating and gives an empty cell.
    auto coating = [](const QString& s) { return s.trimmed() == QLatin1String("< Kein Belag >") ? QString() : s; };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The first line is passed over; the fields are tab-separated, and each loses one
        // enclosing pair of quotes.
        QStringList f = lines.at(i).split(QLatin1Char('\t'));
        for (QString& s : f)
            s = unquoted(s);
        auto field = [&f](int n) { return ImportField(f, n); };
        const double quantity = ParseOutsideFloat(field(4), 0);
        // The negated test also refuses a quantity that is not a number, not only 0 or a negative
        // count.
        if (!(quantity > 0)) {
            // A line of 0 pieces is passed over; one without its count, or
            // with a count that is no number, is named.
            const QString where = QStringLiteral("Datei-Zeile %1").arg(i + 1);
            // Parsing again with NaN as the default tells text that is no number from a real 0:
            // "abc" is reported with the line, while "0" is passed over without a word.
            if (field(4).trimmed().isEmpty() && !QString(lines.at(i)).remove(QLatin1Char('\t')).remove(QLatin1Char('"')).trimmed().isEmpty())
                NameLineWithoutCount(where);
            else if (std::isnan(ParseOutsideFloat(field(4), std::nan(""))) && !field(4).trimmed().isEmpty())
                ImportReport::row(where, QStringLiteral("Menge \"%1\" ist keine Zahl; die Zeile wurde ausgelassen.")
                                             .arg(field(4).trimmed()));
            continue;
        }
        EnsureImportRow();
        const QString material = field(12).trimmed();
        // The identifier is cleared here and written again from field 35 below.
        SetImportCell(ColKennung, QString());
        SetImportCell(ColBemerkung, field(2));
        SetImportCell(ColMenge, ImportQuantityText(field(4)));
        SetImportedSize(ColLaenge, field(6));
        SetImportedSize(ColBreite, field(7));
        SetImportCell(ColMaterial, material);
        SetImportCell(ColBelagOben, coating(field(13)));
        SetImportCell(ColBelagUnten, coating(field(14)));
        SetImportCell(ColKanteVorne, field(15));
        SetImportCell(ColKanteRechts, field(19));
        SetImportCell(ColKanteHinten, field(23));
        SetImportCell(ColKanteLinks, field(27));
        SetImportCell(ColRegel, field(32));
        SetImportCell(ColAnzahlGesamt, field(34));
        SetImportCell(ColKennung, field(35));
        SetImportCell(ColFuge, field(36));
        SetImportCell(ColFlags, field(37));
        if (!material.isEmpty()) {
            // The board is requested with the thickness from field 10.
            CreateBoardOnRequest(material, FloatToStrGeneral(ParseOutsideFloat(field(10), 0)), QString());
            CreateBoardOnRequest(coating(field(13)).trimmed(), QString(), QString());
            CreateBoardOnRequest(coating(field(14)).trimmed(), QString(), QString());
            // The edges are read back from the cells just written in the current row.
            for (int c : {ColKanteVorne, ColKanteRechts, ColKanteHinten, ColKanteLinks})
                EnsureEdge(Order().SG_Quorix.GetCells(c, ImportRow()));
        } else {
            SetImportCell(ColLaenge, QString());
            SetImportCell(ColBreite, QString());
            EnsureArticle(field(2).trimmed());
            SetImportCell(ColMaterial, field(2));
        }
        NextImportRow();
    }
}
