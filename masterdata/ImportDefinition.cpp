#include "masterdata/ImportDefinition.h"
#include "platform/NameGate.h"
#include "masterdata/RecordForm.h"
#include "platform/OutsideText.h"

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderReading.h"
#include "workspace/PathMacros.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
#include "masterdata/ImportText.h"
#include "masterdata/ImportProgress.h"
#include "masterdata/ImportReport.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>

namespace {

enum class RowKind { Board, Bar, Article };

RowKind kindOfRow(int row)
{
    const OrderGrid& g = Order().SG_Quorix;
    const double length = ParseFloat(g.GetCells(ColLaenge, row), 0);
    const double width = ParseFloat(g.GetCells(ColBreite, row), 0);
    if (length > 0 && width > 0)
        return RowKind::Board;
    // A board material's width without a length is a board part whose
    // length is missing: its values go to the board, never to an article
    // of the board's key.
    if (cutsize::IsBoardPartWithoutLength(g.GetCells(ColMaterial, row), g.GetCells(ColLaenge, row),
                                          g.GetCells(ColBreite, row), orderreading::Lookup()))
        return RowKind::Board;
    return length > 0 ? RowKind::Bar : RowKind::Article;
}

struct TargetColumns {
    int board = 0, bar = 0, article = 0;
    bool comma = false;
};

// The "S_" targets: columns of the board, bar and article tables.
const QHash<QString, TargetColumns>& requestTargets()
{
    static const QHash<QString, TargetColumns> t = [] {
        QHash<QString, TargetColumns> m;
        auto add = [&](const char* name, int board, int bar, int article, bool comma) {
            m.insert(QString::fromUtf8(name).toUpper(), {board, bar, article, comma});
        };
        add("Länge", 2, 0, 0, true);
        add("Breite", 3, 0, 0, true);
        add("Länge1", 2, 2, 0, true);
        add("Breite1", 3, 0, 0, true);
        add("Bestand1", 15, 10, 4, true);
        add("Länge2", 8, 5, 0, true);
        add("Breite2", 9, 0, 0, true);
        add("Bestand2", 16, 11, 0, true);
        add("Länge3", 10, 6, 0, true);
        add("Breite3", 11, 0, 0, true);
        add("Bestand3", 17, 12, 0, true);
        add("Lieferant", 45, 20, 6, false);
        add("Bestellnummer", 14, 9, 5, false);
        add("Bestellnummer1", 14, 9, 5, false);
        for (int n = 2; n <= 9; ++n)
            m.insert(QStringLiteral("BESTELLNUMMER%1").arg(n), {48 + n, 0, 0, false});
        add("Bestellnummer10", 58, 0, 0, false);
        add("Restartikelnummer", 58, 0, 0, false);
        add("Preis", 12, 7, 3, true);
        add("Anschnitt", 5, 17, 0, true);
        add("Schnittstärke", 6, 4, 0, true);
        add("Struktur", 7, 0, 0, false);
        add("Gewicht", 13, 8, 0, true);
        add("Einheit", 0, 0, 8, false);
        return m;
    }();
    return t;
}

// The "Stammdaten." targets: columns of the board and bar tables.
const QHash<QString, TargetColumns>& silentTargets()
{
    static const QHash<QString, TargetColumns> t = [] {
        QHash<QString, TargetColumns> m;
        auto board = [&](const QString& name, int column) { m[name.toUpper()].board = column; };
        auto bar = [&](const QString& name, int column) { m[name.toUpper()].bar = column; };
        board(QStringLiteral("Länge"), 2);
        board(QStringLiteral("Länge1"), 2);
        board(QStringLiteral("Breite"), 3);
        board(QStringLiteral("Breite1"), 3);
        board(QStringLiteral("Bestand"), 15);
        board(QStringLiteral("Bestand1"), 15);
        board(QStringLiteral("Länge2"), 8);
        board(QStringLiteral("Breite2"), 9);
        board(QStringLiteral("Bestand2"), 16);
        board(QStringLiteral("Länge3"), 10);
        board(QStringLiteral("Breite3"), 11);
        board(QStringLiteral("Bestand3"), 17);
        for (int n = 4; n <= 10; ++n) {
            board(QStringLiteral("Länge%1").arg(n), 22 + 2 * (n - 4));
            board(QStringLiteral("Breite%1").arg(n), 23 + 2 * (n - 4));
            board(QStringLiteral("Bestand%1").arg(n), 36 + (n - 4));
        }
        board(QStringLiteral("Lieferant"), 45);
        board(QStringLiteral("Bestellnummer"), 14);
        board(QStringLiteral("Bestellnummer1"), 14);
        for (int n = 2; n <= 10; ++n)
            board(QStringLiteral("Bestellnummer%1").arg(n), 48 + n);
        board(QStringLiteral("Preis"), 12);
        board(QStringLiteral("Anschnitt"), 5);
        board(QStringLiteral("Schnittstärke"), 6);
        board(QStringLiteral("Struktur"), 7);
        board(QStringLiteral("Gewicht"), 13);
        bar(QStringLiteral("Länge1"), 2);
        bar(QStringLiteral("Bestand1"), 10);
        bar(QStringLiteral("Länge2"), 5);
        bar(QStringLiteral("Bestand2"), 11);
        bar(QStringLiteral("Länge3"), 6);
        bar(QStringLiteral("Bestand3"), 12);
        bar(QStringLiteral("Lieferant"), 20);
        bar(QStringLiteral("Bestellnummer"), 9);
        bar(QStringLiteral("Preis"), 7);
        bar(QStringLiteral("Anschnitt"), 17);
        bar(QStringLiteral("Schnittstärke"), 4);
        return m;
    }();
    return t;
}

int currentRow()
{
    return std::max(1, ImportState().ImportRowCursor);
}

QString rowMaterial()
{
    return Order().SG_Quorix.GetCells(ColMaterial, currentRow()).trimmed();
}

// The targets of the keys "Feld1", "Feld2", ... of the section "Felder" by
// field number; of two equal keys the first counts.
QHash<int, QString> fieldTargets(const platform::IniFile& ini)
{
    const QString section = QStringLiteral("Felder");
    QHash<int, QString> targets;
    for (const QString& key : ini.ReadSection(section)) {
        int32_t k = 0;
        if (!key.startsWith(QLatin1String("Feld"), Qt::CaseInsensitive) || !StrictTextToInt(key.mid(4), &k) || k < 1
            || QString::number(k) != key.mid(4) || targets.contains(k))
            continue;
        targets.insert(k, ini.ReadString(section, key, QString()));
    }
    return targets;
}

} // namespace

int RowAfterLastFilledRow()
{
    const OrderGrid& g = Order().SG_Quorix;
    for (int row = g.GetRowCount() - 1; row >= 1; --row)
        for (int c = 1; c < g.GetColCount(); ++c)
            if (!g.GetCells(c, row).trimmed().isEmpty())
                return row + 1;
    return 1;
}

void ShowImportedFileName(const QString& fileName)
{
    const QString field = FileNameNoExt(FileNameOnly(SplitSheetSuffix(fileName))) + QStringLiteral(".WOP");
    Order().Header.set(QStringLiteral("Auftragsdatei"), field);
    if (OrderHooks().SetWindowCaption)
        OrderHooks().SetWindowCaption(ProductName() + QLatin1Char(' ') + field);
}

void ImportMasterDataTarget(const QString& name, const QString& value)
{
    const QString material = rowMaterial();
    const QString key = name.toUpper();
    const RowKind kind = kindOfRow(currentRow());
    if (kind == RowKind::Board) {
        static const QStringList sides = {QStringLiteral("STÄRKEV"), QStringLiteral("STÄRKEL"),
                                          QStringLiteral("STÄRKEH"), QStringLiteral("STÄRKER")};
        const int side = int(sides.indexOf(key));
        if (side >= 0) {
            const QString edge = Order().SG_Quorix.GetCells(ColKanteVorne + side, currentRow()).trimmed();
            if (edge.isEmpty() || !Kanten || RefuseKeyNotHeld(Kanten, edge))
                return;
            if (!LocateKey(edge, Kanten)) {
                Kanten->Append();
                SetGivenText(Kanten, 1, edge);
            }
            SetGivenText(Kanten, 2, value);
            return;
        }
    }
    const auto it = requestTargets().constFind(key);
    if (it == requestTargets().constEnd() || material.isEmpty())
        return;
    QString text = value;
    if (it->comma)
        text.replace(QLatin1Char('.'), CurrentNumberFormat().DecimalSeparator);
    switch (kind) {
    case RowKind::Board: {
        if (!it->board || !Platten)
            return;
        if (!LocateKey(material, Platten)) {
            CreateBoardOnRequest(material, QString(), QString());
            if (!LocateKey(material, Platten))
                return;   // not created: the value is dropped, the row stays
            SetGivenText(Platten, 1, material);
            Platten->SetField(4, QStringLiteral("19"));
            Platten->SetField(5, QStringLiteral("10"));
            Platten->SetField(6, QStringLiteral("4"));
            Platten->SetField(7, QStringLiteral("J"));
        }
        SetGivenText(Platten, it->board, text);
        break;
    }
    case RowKind::Bar: {
        if (!it->bar || !Stangen)
            return;
        if (!LocateKey(material, Stangen)) {
            EnsureBar(material);
            if (!LocateKey(material, Stangen))
                return;
            SetGivenText(Stangen, 1, material);
            Stangen->SetField(4, QStringLiteral("5"));
            Stangen->SetField(17, QStringLiteral("10"));
        }
        SetGivenText(Stangen, it->bar, text);
        break;
    }
    case RowKind::Article: {
        if (!it->article || !Artikel)
            return;
        if (!LocateKey(material, Artikel)) {
            EnsureArticle(material);
            if (!LocateKey(material, Artikel))
                return;
            SetGivenText(Artikel, 1, material);
        }
        SetGivenText(Artikel, it->article, text);
        break;
    }
    }
}

void ImportSilentMasterDataTarget(const QString& name, const QString& value)
{
    const QString material = rowMaterial();
    const auto it = silentTargets().constFind(name.toUpper());
    if (material.isEmpty() || it == silentTargets().constEnd())
        return;
    switch (kindOfRow(currentRow())) {
    case RowKind::Board:
        if (!it->board || !Platten || RefuseKeyNotHeld(Platten, material))
            return;
        if (!LocateKey(material, Platten)) {
            Platten->Append();
            SetGivenText(Platten, 1, material);
            Platten->SetField(4, QStringLiteral("19"));
            Platten->SetField(5, QStringLiteral("10"));
            Platten->SetField(6, QStringLiteral("4"));
            Platten->SetField(7, QStringLiteral("J"));
            Platten->SetField(15, QStringLiteral("1000"));
        }
        SetGivenText(Platten, it->board, value);
        break;
    case RowKind::Bar:
        if (!it->bar || !Stangen || RefuseKeyNotHeld(Stangen, material))
            return;
        if (!LocateKey(material, Stangen)) {
            Stangen->Append();
            SetGivenText(Stangen, 1, material);
            Stangen->SetField(17, QStringLiteral("10"));
            Stangen->SetField(4, QStringLiteral("4"));
            Stangen->SetField(10, QStringLiteral("1000"));
        }
        SetGivenText(Stangen, it->bar, value);
        break;
    case RowKind::Article:
        break;
    }
}

namespace {

// A field's target as the definition names it, looked up once per import.
struct FieldTarget {
    enum class Kind { Request, Silent, Column, Missing } kind = Kind::Missing;
    QString name;             // "S_" and "Stammdaten." targets: the field's name; else the target
    QString defaultValue;     // behind "=": the value of an empty field
    int display = -1;         // Column: the display position
    int column = -1;          // Column: the data column
};

FieldTarget parseTarget(const QString& fieldTarget)
{
    FieldTarget t;
    QString target = fieldTarget.trimmed();
    const int eq = int(target.indexOf(QLatin1Char('=')));
    if (eq >= 0) {
        t.defaultValue = target.mid(eq + 1);
        target = target.left(eq);
    }
    t.name = target;
    if (target.startsWith(QLatin1String("S_"))) {
        t.kind = FieldTarget::Kind::Request;
        t.name = target.mid(2);
        return t;
    }
    if (target.startsWith(QLatin1String("Stammdaten."))) {
        t.kind = FieldTarget::Kind::Silent;
        t.name = target.mid(11);
        return t;
    }
    const OrderGrid& g = Order().SG_Quorix;
    int32_t number = 0;
    if (StrictTextToInt(target, &number) && number >= 1) {
        t.display = number < g.GetColCount() ? g.DisplayColOf(number) : -1;
    } else {
        const QString wanted = UpperText(target);
        for (int d = 1; d < g.GetColCount(); ++d)
            if (UpperText(g.GetDisplayCell(d, 0)) == wanted)
                t.display = d;
    }
    if (t.display >= 1) {
        t.kind = FieldTarget::Kind::Column;
        t.column = g.DataColOf(t.display);
    }
    return t;
}

// A target whose values are numbers: the quantity and the sizes, and the
// master-data fields that hold numbers.
bool numberTarget(const FieldTarget& t)
{
    if (t.kind == FieldTarget::Kind::Column)
        return t.column == ColMenge || t.column == ColLaenge || t.column == ColBreite;
    if (t.kind == FieldTarget::Kind::Request) {
        const auto it = requestTargets().constFind(t.name.toUpper());
        return it != requestTargets().constEnd() && it->comma;
    }
    return false;
}

// Where a field's value comes from: the file's number texts (its decimal
// mark), the field's number and the line of the data file.
struct FieldPlace {
    const OutsideNumbers* numbers = nullptr;
    int field = -1;
    int line = 0;
    // The line of the file, never to be taken for the order row the run names ("Zeile 4").
    QString where() const { return QStringLiteral("Datei-Zeile %1").arg(line); }
};

// A number of the file in the form of the number format in force, read by
// the file's decimal mark; a reading nothing in the file decided is named.
QString localNumber(const QString& value, const FieldPlace& place)
{
    if (!place.numbers)
        return OutsideNumberText(value);
    NumberDoubt doubt = NumberDoubt::None;
    const QString local = place.numbers->localText(value, place.field, &doubt);
    ImportReport::number(doubt, value, FloatToStrGeneral(ParseFloat(local, 0)), place.where());
    return local;
}

void applyField(const QString& fieldValue, const FieldTarget& target, const FieldPlace& place)
{
    // What no cell and no master record keeps (control characters, "|", line breaks) goes first.
    QString value = ImportCellText(fieldValue.isEmpty() ? target.defaultValue : fieldValue).trimmed();
    if (value.isEmpty())
        return;
    switch (target.kind) {
    case FieldTarget::Kind::Request:
        // A number goes in the form of the number format in force; other texts as the table says.
        if (numberTarget(target) && !std::isnan(ParseOutsideFloat(value, std::nan(""))))
            value = localNumber(value, place);
        ImportMasterDataTarget(target.name, value);
        return;
    case FieldTarget::Kind::Silent:
        ImportSilentMasterDataTarget(target.name, value);
        return;
    case FieldTarget::Kind::Missing:
        if (ImportState().ImportRowCursor == 1)
            platform::showMessage(QStringLiteral("Spalte \"") + target.name + QStringLiteral("\" nicht gefunden!"));
        return;
    case FieldTarget::Kind::Column:
        break;
    }
    if (target.column == ColMenge) {
        const QString local = localNumber(value, place);
        if (std::isnan(ParseOutsideFloat(local, std::nan(""))) && place.line > 0)
            ImportReport::row(place.where(), QStringLiteral("Menge \"%1\" ist keine Zahl; die Menge ist 0.").arg(value));
        value = ImportQuantityText(local, false);
    } else if (target.column == ColLaenge || target.column == ColBreite) {
        // A size written in another unit than the order's ("12 cm") stays as
        // written: it is no size in millimetres; the run refuses it and the
        // import names it with the row.
        // The order's own unit goes before the number is read: "12mm" is 12 as "12 mm" is.
        const QString local = localNumber(value, place);
        const QString unit = NumberUnit(local);
        const bool own = unit.compare(cutsize::OrderSizeUnit(), Qt::CaseInsensitive) == 0;
        const double size = ParseOutsideFloat(own ? TrimText(local).chopped(unit.size()) : local, 0);
        // A size that comes out 0 at a tenth ("0,04") stays as the file
        // writes it, so the run names what the file says, not "0,0".
        if (size != 0 && (unit.isEmpty() || own))
            value = std::round(size * 10) != 0 ? FormatNumberText(size, 1) : local;
    }
    EnsureImportRow();
    Order().SG_Quorix.SetDisplayCell(target.display, currentRow(), ImportCellText(value));
}

} // namespace

void ImportDefinitionField(const QString& fieldValue, const QString& fieldTarget)
{
    applyField(fieldValue, parseTarget(fieldTarget), FieldPlace());
}

namespace {

// A definition named without a folder is the current folder's.
QString definitionName(const QString& definitionFile)
{
    if (!definitionFile.contains(QLatin1Char('\\')) && !definitionFile.contains(QLatin1Char('/')))
        return QStringLiteral(".\\") + definitionFile;
    return definitionFile;
}

} // namespace

QString ImportDefinitionOnDisk(const QString& definitionFile)
{
    return FindFileNoCase(definitionName(definitionFile));
}

int ImportByDefinition(const QString& definitionFile, const QString& dataFile, const filehandle::Writers* namedBy)
{
    const QString definition = definitionName(definitionFile);
    const QString definitionOnDisk = FindFileNoCase(definition);
    if (definitionOnDisk.isEmpty() || !QFileInfo(definitionOnDisk).isFile()) {
        platform::showMessage(QFileInfo(ToDiskPath(definition)).absoluteFilePath() + QStringLiteral(" nicht vorhanden"));
        return 0;
    }
    // The definition is read as data files are: in UTF-8 or the DOS code page when it was saved so.
    const platform::IniFile ini(definitionOnDisk, platform::IniFile::Text::Outside);
    // A definition that is there but cannot be read (another user's link at
    // its name) imports nothing: read as empty it would take the list by
    // no field at all.
    if (const QString unread = ini.ReadError(); !unread.isEmpty()) {
        platform::showMessage(filehandle::aboutFile(
            QStringLiteral("Die Import-Definition %1 kann nicht gelesen werden: %2"), definitionOnDisk, unread));
        return 0;
    }
    QString file = ini.ReadString(QStringLiteral("System"), QStringLiteral("Datei"), QString());
    if (!dataFile.isEmpty())
        file = dataFile;
    if (file.isEmpty()) {
        platform::showMessage(QStringLiteral("Import-Definition ") + definition + QStringLiteral(" ist nicht in Ordnung"));
        return 0;
    }
    QString separator = ini.ReadString(QStringLiteral("System"), QStringLiteral("Trennzeichen"), QString());
    // A tab is lost at the end of a value unless quoted: it is also written as a word.
    if (separator.compare(QLatin1String("<TAB>"), Qt::CaseInsensitive) == 0
        || separator.compare(QLatin1String("Tab"), Qt::CaseInsensitive) == 0 || separator == QLatin1String("\\t"))
        separator = QStringLiteral("\t");
    const int startLine = ini.ReadInteger(QStringLiteral("System"), QStringLiteral("Startzeile"), 1);
    // The file the definition names is read only where every user who could
    // have written the definition - and the file that named the definition
    // (`namedBy`) - could read it himself.
    std::optional<filehandle::Writers> fileNamedBy;
    if (dataFile.isEmpty())
        fileNamedBy = namedBy ? filehandle::joinedWriters(ini.Writers(), *namedBy) : ini.Writers();
    if (file.contains(QLatin1Char('*'))) {
        fileNamedBy.reset(); // the user chooses it
        const auto& choose = ImportHooksInForce().ChooseOpenFile;
        const auto chosen = choose ? choose(QString(), QString(), FolderPart(file), FileNameOnly(file), 0) : std::nullopt;
        if (!chosen)
            return 0;
        file = chosen->first;
    }
    // The file is read as a stream, three times: its bytes for their code
    // page, then its records for what its number texts tell and how many
    // rows it holds, then for its rows; only what becomes rows is kept. Each
    // pass shows its progress by the file's bytes and can be cancelled.
    const QString onDisk = ToDiskPath(file);
    const qint64 size = std::max<qint64>(QFileInfo(onDisk).size(), 1);
    ImportReport report(file);
    ImportReport::nameFile(file);
    ImportProgress progress(file, 3 * size);
    auto cancelled = [&] {
        ImportReport::note(QStringLiteral("Der Import wurde abgebrochen; aus der Datei wurde nichts übernommen "
                                          "(neu angelegte Stammdaten bleiben)."));
    };
    codepage::OutsideTextStream text;
    const auto step = [&](qint64 done, qint64) { return progress.step(done); };
    if (!(fileNamedBy ? text.open(onDisk, *fileNamedBy, step) : text.open(onDisk, step))) {
        if (text.stopped())
            cancelled();
        else if (fileNamedBy && !text.reason().isEmpty())
            platform::showMessage(QStringLiteral("Import-Definition %1: %2")
                                      .arg(QDir::toNativeSeparators(definitionOnDisk), text.reason()));
        else
            ShowCannotOpenFile(file, text.reason());
        return 0;
    }
    if (text.info().Binary) {
        ShowNoTextFile(file);
        return 0;
    }
    // The definition is read once: its targets are not looked up again while the lines are read.
    const QHash<int, QString> texts = fieldTargets(ini);
    QHash<int, FieldTarget> targets;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        targets.insert(it.key(), parseTarget(it.value()));
    // Records before the start line are passed over; one of blanks and
    // separators only (";;;;;;") is no part.
    const int first = std::max(startLine, 1);
    auto partRecord = [&](const codepage::SeparatedRecords& records, const QStringList& fields) {
        return records.record() >= first
               && std::any_of(fields.begin(), fields.end(), [](const QString& f) { return !TrimText(f).isEmpty(); });
    };
    // A line longer than any order list holds refuses the file.
    auto refusedLine = [&](const codepage::SeparatedRecords& records) {
        if (records.fault() != codepage::SeparatedRecords::Fault::LineTooLong)
            return false;
        platform::showMessage(QStringLiteral("Die Datei \"%1\" wird nicht importiert: Ihre Zeile %2 ist länger als "
                                             "%3 Zeichen; so lange Zeilen hat keine Teileliste. Bitte die Datei und "
                                             "das Trennzeichen der Import-Definition prüfen.")
                                  .arg(QDir::toNativeSeparators(file))
                                  .arg(records.faultLine())
                                  .arg(QLocale(QLocale::German).toString(codepage::SeparatedRecords::MaxLine)));
        return true;
    };

    // The file's number texts first: they decide how its ambiguous ones are read.
    OutsideNumbers numbers;
    qint64 rows = 0;
    // Running out of memory ends the import, never the program: what came
    // in goes again and the order is as it was.
    try {
        codepage::SeparatedRecords records(text, separator);
        QStringList fields;
        while (progress.step(size + text.position()) && records.next(&fields)) {
            if (!partRecord(records, fields))
                continue;
            ++rows;
            for (int k = 1; k <= fields.size(); ++k) {
                const auto t = targets.constFind(k);
                if (t != targets.constEnd() && numberTarget(*t))
                    numbers.observe(fields.at(k - 1).trimmed(), k);
            }
        }
        if (refusedLine(records))
            return 0;
    } catch (const std::bad_alloc&) {
        TellImportOutOfMemory(file);
        return 0;
    }
    if (progress.cancelled()) {
        cancelled();
        return 0;
    }
    if (text.failed() || !text.rewind()) {
        ShowCannotOpenFile(file, text.reason());
        return 0;
    }
    // A file whose rows do not fit in the memory left is refused whole,
    // before a row comes in.
    if (!ImportRowsFit(file, rows))
        return 0;

    // An import not started from the dialog begins after the last filled row.
    TImportState& state = ImportState();
    state.ImportRowCursor = std::max({state.ImportRowCursor, 1, RowAfterLastFilledRow()});
    const int firstRow = state.ImportRowCursor;
    const int rowsBefore = Order().SG_Quorix.GetRowCount();
    SkipAllMissingBoards() = false;
    state.RowsNamed = true;
    try {
        codepage::SeparatedRecords records(text, separator);
        QStringList fields;
        qint64 done = 0;
        while (!progress.cancelled() && records.next(&fields)) {
            if (!partRecord(records, fields))
                continue;
            if (!progress.step(2 * size + size * done++ / std::max<qint64>(rows, 1)))
                break;
            const FieldPlace line{nullptr, -1, records.firstLine()};
            ImportReport::setPlace(line.where());
            // A quoted field that took in line breaks made one part of several lines: said, with the lines.
            if (records.joined())
                ImportReport::row(QStringLiteral("Datei-Zeilen %1 bis %2").arg(records.firstLine()).arg(records.lastLine()),
                                  QStringLiteral("Ein Feld in Anführungszeichen reicht über das Zeilenende; die Zeilen "
                                                 "wurden zu einem Teil zusammengefasst."));
            EnsureImportRow();
            const int k = int(fields.size());
            for (int f = 1; f <= k; ++f)
                if (const auto t = targets.constFind(f); t != targets.constEnd())
                    applyField(fields.at(f - 1), *t, FieldPlace{&numbers, f, line.line});
            // The fields the line lacks take their defaults.
            if (k > 0 && targets.contains(k))
                for (int m = k + 1; targets.contains(m); ++m)
                    applyField(QString(), targets.value(m), FieldPlace{&numbers, m, line.line});
            NameImportedRowProblems(state.ImportRowCursor, line.where());
            CheckRowMasterData(state.ImportRowCursor, true, true, QStringList());
            CheckRowEdges(state.ImportRowCursor, QString());
            ++state.ImportRowCursor;
        }
        ImportReport::setPlace(QString());
        if (refusedLine(records)) {
            DropImportedRows(firstRow, rowsBefore);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        DropImportedRows(firstRow, rowsBefore);
        TellImportOutOfMemory(file);
        return 0;
    }
    if (progress.cancelled()) {
        DropImportedRows(firstRow, rowsBefore);
        cancelled();
        return 0;
    }
    if (text.failed()) {
        DropImportedRows(firstRow, rowsBefore);
        ShowCannotOpenFile(file, text.reason());
        return 0;
    }
    if (state.ImportRowCursor > firstRow)
        ShowImportedFileName(file);
    DropEmptyImportRows(firstRow);
    const int parts = PartRowsFrom(firstRow);
    if (parts == 0)
        ImportReport::note(QStringLiteral("Die Datei %1 enthält keine Teile. Es wurde nichts importiert.").arg(file));
    return parts;
}

void QuickImportByDefinition()
{
    QString chosen;
    const QString importFolder = settings::text(QStringLiteral("Importpfad"));
    QString folder;
    if (!importFolder.isEmpty()) {
        folder = ResolvePathMacros(importFolder);
        QStringList found;
        ListFiles(found, JoinPath(folder, QStringLiteral("*.imp")), true, true, FileAttrArchive | FileAttrReadOnly);
        // The one definition there is taken without asking only where each
        // writer of the settings file that names the folder could read it;
        // otherwise the worker chooses.
        if (found.size() == 1) {
            const QString refused = namegate::refusal(namegate::Named::setting(QStringLiteral("Importpfad")).withText(found.first()),
                                                      ToDiskPath(found.first()), namegate::Use::Read);
            if (refused.isEmpty())
                chosen = found.first();
            else
                platform::showMessage(refused);
        }
    }
    if (chosen.isEmpty()) {
        const auto& choose = ImportHooksInForce().ChooseOpenFile;
        const auto picked = choose ? choose(QStringLiteral("Auftrag importieren"), QStringLiteral("Import-Definition|*.IMP"),
                                            folder, QString(), 1)
                                   : std::nullopt;
        if (picked)
            chosen = picked->first;
    }
    ImportByDefinition(chosen, QString());
}
