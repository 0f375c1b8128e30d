/*
 * Keeps the shared assembly workspace with its four grids (materials, values, formulas, parts
 * lists) and moves them to and from UTF-8 text files: data files (BKA) carry the material and
 * values grids, formula files (WKA) the formula grid. AssemblyGridBlock turns a grid into a block,
 * FormatAssemblyFile writes the blocks as pipe-separated lines, and ReadAssemblyFile and
 * ParseAssemblyFile turn a file back into blocks that ApplyAssemblyGridBlock lays onto a grid.
 * Paths inside the folder named by the KelvaPfad setting are stored relative to it, and files
 * named through that setting are opened only as the setting's writers could open them. Loads,
 * saves and edits set or clear AssemblyModifiedFlags and call the workspace's Changed callback.
 * Pictures, clipboard copy and paste, cell hints and pick lists for the grids are handled here
 * too.
 */
#include "masterdata/AssemblyFiles.h"
#include "platform/NameGate.h"
#include "platform/SettingsOrigin.h"

#include "workspace/OrderModel.h"
#include "workspace/PickLists.h"
#include "workspace/PathMacros.h"
#include "platform/AtomicFile.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/AssemblyExpansion.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

#include <unistd.h>

namespace {

// The first line of every file holds this marker, the format version and the kind;
// ParseAssemblyFile refuses any other version.
const QString kMagic = QStringLiteral("QuorixBaugruppe");
const QString kVersion = QStringLiteral("1");

// Notifies whoever set the workspace's Changed callback; with no callback set nothing happens.
void changed()
{
    if (AssemblyWorkspace().Changed)
        AssemblyWorkspace().Changed();
}

// Rebuilds a grid from scratch: setting rows and columns to 0 first drops all old column settings,
// so the new columns start bare. Columns beyond the width list get 64; the formula grid names 7
// widths for 24 columns, so columns 8 to 24 are 64 wide.
void designColumns(GridModel& g, const QStringList& headings, const QList<int>& widths)
{
    g.SetRows(0);
    g.SetCols(0);
    g.SetCols(int(headings.size()));
    for (int c = 1; c <= g.Cols(); ++c) {
        g.SetHeading(c, headings.at(c - 1));
        g.SetColumnWidth(c, widths.value(c - 1, 64));
    }
}

// The check box stores "1" when ticked and "0" when not; formatKind 2 is the same setting
// ParseAssemblyFile gives a column read with its check box flag.
void checkBoxColumn(GridModel& g, int col)
{
    GridColumn& column = g.Column(col);
    column.checkBox = true;
    column.checkBoxValues = QStringLiteral("1|0");
    column.formatKind = 2;
    g.ColumnChanged(col);
}

QStringList defaultMaterialTypes()
{
    return {QStringLiteral("Platte"), QStringLiteral("Kante"), QStringLiteral("Artikel"), QStringLiteral("Profile"),
            QStringLiteral("Service")};
}

// The material and values grids after a load: their designed shape.
void shapeDataGrids(TAssemblyWorkspace& w)
{
    // Whatever column count the file held, the material grid ends with 4 columns and the values
    // grid with 5, so the code that reads columns 4 and 5 finds them.
    w.BgrMaterialGrid.SetCols(4);
    w.BgrWerteGrid.SetCols(5);
    // Column 3 of the values grid is "Wert"; its mask shows two decimals.
    w.BgrWerteGrid.Column(3).maskName = QStringLiteral("%0.2f");
    w.BgrWerteGrid.ColumnChanged(3);
    checkBoxColumn(w.BgrMaterialGrid, 4);
    checkBoxColumn(w.BgrWerteGrid, 4);
    // An empty input cell becomes "0", so every row has an unticked check box rather than a blank
    // one.
    for (int r = 1; r <= w.BgrWerteGrid.Rows(); ++r)
        if (w.BgrWerteGrid.CellText(4, r).isEmpty())
            w.BgrWerteGrid.SetCellText(4, r, QStringLiteral("0"));
    for (int r = 1; r <= w.BgrMaterialGrid.Rows(); ++r)
        if (w.BgrMaterialGrid.CellText(4, r).isEmpty())
            w.BgrMaterialGrid.SetCellText(4, r, QStringLiteral("0"));
    // Whatever the file held, all five kinds can be chosen.
    w.MaterialTypes = defaultMaterialTypes();
}

// The "no colour" value is written as an empty cell; ParseAssemblyFile reads an empty cell back as
// kColorNone.
QString colourText(quint32 c) { return c == grid::kColorNone ? QString() : QString::number(c); }

// QString::toLongLong reads digits without the locale, so a file reads the same on every system;
// text with any other character fails.
bool parseNumber(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok); // digits written by this program, no locale
    return ok;
}

QString fileFilterData() { return QStringLiteral("Baugruppen-Daten|*.BKA"); }
QString fileFilterFormulas() { return QStringLiteral("Baugruppen-Formeln|*.WKA"); }

// True only when path lies strictly inside folder: both get forward slashes, one trailing slash of
// the folder goes, and the character after the folder must be a slash. Example:
// "C:\Kelva\Teile\a.WKA" lies in "C:\Kelva\", while "C:/Kelva2/a.WKA" does not lie in "C:/Kelva".
// An empty folder never matches.
bool startsWithPath(const QString& path, const QString& folder, Qt::CaseSensitivity cs)
{
    QString p = path, f = folder;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return !f.isEmpty() && p.size() > f.size() && p.startsWith(f, cs) && p.at(f.size()) == QLatin1Char('/');
}

} // namespace

TAssemblyWorkspace::TAssemblyWorkspace()
{
    BgrMaterialGrid.setObjectName(QStringLiteral("BgrMaterialGrid"));
    BgrWerteGrid.setObjectName(QStringLiteral("BgrWerteGrid"));
    BGRFormelGrid.setObjectName(QStringLiteral("BGRFormelGrid"));
    StuecklistenGrid.setObjectName(QStringLiteral("StuecklistenGrid"));
    // The grids get their columns before the editing hooks below are set.
    ResetAssemblyGrids(*this);
    // Copy and paste in the formula grid pass through the functions that add and read the "KELVA"
    // marker and the heading line.
    BGRFormelGrid.OnCopyToClipboard = CopyFormulasToClipboard;
    BGRFormelGrid.OnPasteFromClipboard = PasteFormulasFromClipboard;
    // A value taken from a cell editor or a ticked check box is a change too:
    // the keys typed into an editor never reach the grid itself.
    BgrMaterialGrid.OnEndCellEdit = [](int, int) { AssemblyModifiedFlags().Data = true; };
    BgrWerteGrid.OnEndCellEdit = [](int, int) { AssemblyModifiedFlags().Data = true; };
    BGRFormelGrid.OnEndCellEdit = [](int, int) { AssemblyModifiedFlags().Formulas = true; };
}

// Created on the first call and kept from then on, so every caller works on the same grids, file
// names and pictures.
TAssemblyWorkspace& AssemblyWorkspace()
{
    static TAssemblyWorkspace* w = [] {
        auto* ws = new TAssemblyWorkspace;
        return ws;
    }();
    return *w;
}

void ResetAssemblyGrids(TAssemblyWorkspace& w)
{
    // The remembered writers belong to the files loaded before; after a reset no grid comes from a
    // file.
    w.BGRDatenWriters.reset();
    w.BGRFormelnWriters.reset();
    designColumns(w.BgrMaterialGrid,
                  {QStringLiteral("Bezeichnung"), QStringLiteral("Typ"), QStringLiteral("Material"), QStringLiteral("Eing")},
                  {110, 70, 110, 40});
    designColumns(w.BgrWerteGrid,
                  {QStringLiteral("Bezeichnung"), QStringLiteral("Formel"), QStringLiteral("Wert"),
                   QStringLiteral("Eingabe"), QStringLiteral("Bild")},
                  {110, 80, 60, 50, 70});
    designColumns(w.BGRFormelGrid,
                  {QStringLiteral("Anzahl"), QStringLiteral("Länge"), QStringLiteral("Breite"), QStringLiteral("Material"),
                   QStringLiteral("Teilebibliothek"), QStringLiteral("Bemerkung"), QStringLiteral("Kennung"),
                   QStringLiteral("KV"), QStringLiteral("KH"), QStringLiteral("KL"), QStringLiteral("KR"),
                   QStringLiteral("BO"), QStringLiteral("BU"), QStringLiteral("Opt"), QStringLiteral("FU"),
                   QStringLiteral("WText3"), QStringLiteral("WText1"), QStringLiteral("WText2"), QStringLiteral("WText4"),
                   QStringLiteral("WText5"), QStringLiteral("Schnitt"), QStringLiteral("Drehen"), QStringLiteral("TÜL"),
                   QStringLiteral("TÜB")},
                  {50, 80, 80, 100, 90, 100, 80});
    designColumns(w.StuecklistenGrid, {QStringLiteral("Anzahl"), QStringLiteral("Stückliste")}, {50, 250});
    // All four grids share the check box values and the popup, drag-and-drop, insert-line and
    // delete-line options.
    for (GridModel* g : {&w.BgrMaterialGrid, &w.BgrWerteGrid, &w.BGRFormelGrid, &w.StuecklistenGrid}) {
        g->SetCheckBoxValues(QStringLiteral("1|0"));
        g->SetOptions(TMyGridOption::opPopupMenu | TMyGridOption::opDragDrop | TMyGridOption::opInsertLine |
                      TMyGridOption::opDeleteLine);
    }
    // The data grids then get the mask and check box columns they also get after each load.
    shapeDataGrids(w);
}

// ------------------------------------------------------------------ paths

QString KelvaFolder()
{
    // Without the setting the program's home directory is the assembly folder; a set value has its
    // path macros resolved.
    const QString setting = settings::text(QStringLiteral("KelvaPfad"));
    if (setting.isEmpty())
        return Program().HomeDirectory;
    return ResolvePathMacros(setting);
}

QString RelativeToKelvaPath(const QString& path, bool ignoreCase)
{
    const QString folder = KelvaFolder();
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString f = folder;
    // Every trailing slash or backslash goes, so the remainder returned below starts after the
    // separator: folder "D:\Kelva\" and path "D:\Kelva\Schrank.BKA" give "Schrank.BKA".
    while (f.endsWith(QLatin1Char('\\')) || f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (startsWithPath(path, f, cs))
        return path.mid(f.size() + 1);
    // A file chosen in a dialog comes as a path on disk.
    const QString disk = ToDiskPath(f);
    // The disk form is tried only when it differs from the folder as set; a path under neither
    // comes back unchanged.
    if (disk != f && startsWithPath(path, disk, cs))
        return path.mid(disk.size() + 1);
    return path;
}

QString AbsoluteFromKelvaPath(const QString& path)
{
    // Absolute paths are kept; relative ones are joined to the assembly folder.
    if (!IsRelativePath(path))
        return path;
    const QString joined = JoinPath(KelvaFolder(), path);
    // When the folder came from the setting, the joined path goes through ResolvePathMacros as
    // well; the home directory is used as joined.
    if (!settings::text(QStringLiteral("KelvaPfad")).isEmpty())
        return ResolvePathMacros(joined);
    return joined;
}

std::optional<filehandle::Writers> KelvaFolderNamers(const QString& path)
{
    // Only a relative path, joined to a folder the setting names, is read under the setting's
    // writers; absolute paths and the home directory fall back to the plain open.
    if (!IsRelativePath(path) || settings::text(QStringLiteral("KelvaPfad")).isEmpty())
        return std::nullopt;
    const std::optional<settings::Origin> from = settings::origin(QStringLiteral("KelvaPfad"));
    // When only the running user could have written the setting's source, or its origin is
    // unknown, no restriction is returned.
    if (!from || filehandle::onlyRunningUser(from->writers))
        return std::nullopt;
    return from->writers;
}

// ------------------------------------------------------------ file format

TAssemblyGridBlock AssemblyGridBlock(const GridModel& grid, const QString& name, const QVector<QStringList>& pickLists)
{
    // Rows are taken in display order through DataRowAt, so a saved file keeps the order the user
    // sees. A column without a pick list gets an empty one.
    TAssemblyGridBlock b;
    b.name = name;
    b.checkBoxValues = grid.CheckBoxValues();
    for (int c = 1; c <= grid.Cols(); ++c) {
        b.columns << grid.Column(c);
        b.pickLists << pickLists.value(c - 1);
    }
    for (int d = 1; d <= grid.Rows(); ++d) {
        const int r = grid.DataRowAt(d);
        QStringList texts;
        QVector<quint32> colours;
        for (int c = 1; c <= grid.Cols(); ++c) {
            texts << grid.CellText(c, r);
            colours << grid.CellColor(c, r);
        }
        b.texts << texts;
        b.colours << colours;
    }
    return b;
}

void ApplyAssemblyGridBlock(const TAssemblyGridBlock& block, GridModel& grid)
{
    // Rows and columns are dropped first so nothing of the grid's former shape survives; the
    // block's columns replace it entirely.
    grid.SetRows(0);
    grid.SetCols(0);
    grid.SetCols(int(block.columns.size()));
    grid.SetCheckBoxValues(block.checkBoxValues);
    for (int c = 1; c <= grid.Cols(); ++c) {
        grid.Column(c) = block.columns.at(c - 1);
        grid.ColumnChanged(c);
    }
    // A row with fewer texts than columns fills the rest with empty cells; colours are set only
    // where the block holds one, others stay the grid's default.
    for (int r = 0; r < block.texts.size(); ++r) {
        const int row = grid.AppendRow();
        for (int c = 1; c <= grid.Cols(); ++c) {
            grid.SetCellText(c, row, block.texts.at(r).value(c - 1));
            const quint32 colour = block.colours.at(r).value(c - 1, grid::kColorNone);
            if (colour != grid::kColorNone)
                grid.SetCellColor(c, row, colour);
        }
    }
}

QString FormatAssemblyFile(const QString& kind, const QVector<TAssemblyGridBlock>& blocks)
{
    const QString eol = QStringLiteral("\r\n");
    // Every cell is encoded and followed by '|', and lines end with CR LF.
    const auto cell = [](const QString& t) { return EncodeFormulaCell(t) + QLatin1Char('|'); };
    QString out = cell(kMagic) + cell(kVersion) + cell(kind) + eol;
    for (const TAssemblyGridBlock& b : blocks) {
        // A block is a "Tabelle" line with name, column count, row count and check box values,
        // then one "Spalte" line per column, then one "Zeile" line per row.
        out += cell(QStringLiteral("Tabelle")) + cell(b.name) + cell(QString::number(b.columns.size())) +
               cell(QString::number(b.texts.size())) + cell(b.checkBoxValues) + eol;
        for (int c = 0; c < b.columns.size(); ++c) {
            const GridColumn& col = b.columns.at(c);
            // Eight cells per column: tag, heading, width, mask, check box flag, check box values,
            // alignment and the pick list with its entries joined by line feeds.
            out += cell(QStringLiteral("Spalte")) + cell(col.heading) + cell(QString::number(col.width)) +
                   cell(col.maskName) + cell(col.checkBox ? QStringLiteral("1") : QStringLiteral("0")) +
                   cell(col.checkBoxValues) + cell(QString::number(int(col.alignment))) +
                   cell(b.pickLists.value(c).join(QLatin1Char('\n'))) + eol;
        }
        for (int r = 0; r < b.texts.size(); ++r) {
            out += cell(QStringLiteral("Zeile"));
            // Each row line holds a text and a colour cell per column, so a row of 24 columns has
            // 1 + 48 cells.
            for (int c = 0; c < b.columns.size(); ++c)
                out += cell(b.texts.at(r).value(c)) + cell(colourText(b.colours.at(r).value(c, grid::kColorNone)));
            out += eol;
        }
    }
    // The "Ende" line closes the file; a file without it is refused on reading.
    out += cell(QStringLiteral("Ende")) + eol;
    return out;
}

bool ParseAssemblyFile(const QString& text, const QString& kind, QVector<TAssemblyGridBlock>& blocks, QString* error)
{
    // A final CR LF leaves an empty last piece, dropped here so it is not read as a line.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int at = 0;
    // Error texts start with the one-based line number, e.g. "Zeile 3: ...".
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Zeile %1: ").arg(at + 1) + why;
        return false;
    };
    QStringList cells;
    QString why;
    // Splits the current line into cells and checks its tag and, when count is not negative, its
    // exact cell count; it does not advance, the caller moves on after reading the cells.
    auto next = [&](const QString& tag, int count) {
        if (at >= lines.size())
            return fail(QStringLiteral("die Datei endet zu früh"));
        if (!SplitFormulaCells(lines.at(at), cells, why))
            return fail(why);
        if (cells.value(0) != tag)
            return fail(QStringLiteral("\"%1\" erwartet").arg(tag));
        if (count >= 0 && cells.size() != count)
            return fail(QStringLiteral("%1 statt %2 Felder").arg(cells.size()).arg(count));
        return true;
    };
    // A file not starting with the marker gets this message instead of a cell-count error.
    if (lines.isEmpty() || !lines.first().startsWith(kMagic + QLatin1Char('|')))
        return fail(QStringLiteral("keine Baugruppen-Datei dieses Programms"));
    if (!next(kMagic, 3))
        return false;
    if (cells.at(1) != kVersion)
        return fail(QStringLiteral("Version %1 wird nicht gelesen").arg(cells.at(1)));
    if (cells.at(2) != kind)
        return fail(QStringLiteral("keine %1-Datei").arg(kind));
    // Blocks follow until a line starting "Ende|".
    ++at;
    QVector<TAssemblyGridBlock> result;
    while (at < lines.size() && !lines.at(at).startsWith(QStringLiteral("Ende|"))) {
        if (!next(QStringLiteral("Tabelle"), 5))
            return false;
        TAssemblyGridBlock b;
        b.name = cells.at(1);
        qint64 cols = 0, rows = 0;
        // More than 1000 columns or a negative count is refused; a row count too large for the
        // file fails at its end, since each row needs its own line.
        if (!parseNumber(cells.at(2), cols) || !parseNumber(cells.at(3), rows) || cols < 0 || rows < 0 ||
            cols > 1000)
            return fail(QStringLiteral("Spalten- oder Zeilenzahl ungültig"));
        b.checkBoxValues = cells.at(4);
        ++at;
        for (int c = 0; c < cols; ++c) {
            if (!next(QStringLiteral("Spalte"), 8))
                return false;
            GridColumn col;
            qint64 width = 0, align = 0;
            if (!parseNumber(cells.at(2), width) || !parseNumber(cells.at(6), align))
                return fail(QStringLiteral("Spaltenbreite oder Ausrichtung ungültig"));
            col.heading = cells.at(1);
            col.width = int(width);
            col.maskName = cells.at(3);
            col.checkBox = cells.at(4) == QLatin1String("1");
            // A check box column also gets formatKind 2, as checkBoxColumn gives it.
            if (col.checkBox)
                col.formatKind = 2;
            col.checkBoxValues = cells.at(5);
            col.alignment = Qt::Alignment(int(align));
            b.columns << col;
            // An empty pick list cell stays an empty list rather than one empty entry.
            b.pickLists << (cells.at(7).isEmpty() ? QStringList() : cells.at(7).split(QLatin1Char('\n')));
            ++at;
        }
        for (qint64 r = 0; r < rows; ++r) {
            // The row line must hold exactly 1 + 2 × cols cells; with 5 columns that is 11.
            if (!next(QStringLiteral("Zeile"), int(1 + 2 * cols)))
                return false;
            QStringList texts;
            QVector<quint32> colours;
            for (int c = 0; c < cols; ++c) {
                texts << cells.at(1 + 2 * c);
                const QString colour = cells.at(2 + 2 * c);
                qint64 v = 0;
                if (colour.isEmpty())
                    colours << grid::kColorNone;
                else if (parseNumber(colour, v))
                    colours << quint32(v);
                else
                    return fail(QStringLiteral("Farbe \"%1\" ungültig").arg(colour));
            }
            b.texts << texts;
            b.colours << colours;
            ++at;
        }
        result << b;
    }
    // Running out of lines before "Ende" fails; the caller's blocks are replaced only after a
    // full, successful parse.
    if (at >= lines.size())
        return fail(QStringLiteral("das Dateiende \"Ende\" fehlt"));
    blocks = result;
    return true;
}

bool ReadAssemblyFile(const QString& path, const QString& kind, QVector<TAssemblyGridBlock>& blocks, QString* error,
                      const filehandle::Writers* namedBy, filehandle::Writers* writers)
{
    QFile f;
    const QString disk = ToDiskPath(path);
    // With namedBy the file opens only as those writers could open it; otherwise it opens plainly.
    // The returned code becomes the error text.
    if (const int opened = namedBy ? filehandle::openNamedToRead(*namedBy, f, disk) : filehandle::openToRead(f, disk);
        opened != 0) {
        if (error)
            *error = filehandle::openReason(opened, disk);
        return false;
    }
    // The users who could have written the file are read from the open handle, so they describe
    // the file actually read.
    if (writers)
        *writers = filehandle::writersOf(int(f.handle()));
    // Bytes that are not valid UTF-8 are refused as a file of another program rather than read
    // with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(f.readAll());
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("keine Baugruppen-Datei dieses Programms");
        return false;
    }
    return ParseAssemblyFile(text, kind, blocks, error);
}

// --------------------------------------------------------- load and save

bool WriteAssemblyData(const QString& diskPath)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // The material grid's column 2 ("Typ") carries the material types as its pick list; column 1
    // and the values grid carry none.
    const QVector<QStringList> typeList = {{}, w.MaterialTypes};
    const TAssemblyGridBlock material = AssemblyGridBlock(w.BgrMaterialGrid, QStringLiteral("BgrMaterialGrid"), typeList);
    const TAssemblyGridBlock values = AssemblyGridBlock(w.BgrWerteGrid, QStringLiteral("BgrWerteGrid"));
    // The file holds the material and values blocks twice; loading takes the first two. The write
    // goes through atomicfile, and a failure is shown to the user.
    const atomicfile::WriteResult r = atomicfile::writeText(
        diskPath, FormatAssemblyFile(QStringLiteral("BKA"), {material, values, material, values}),
        atomicfile::Encoding::Utf8);
    if (!r) {
        platform::showMessage(r.message);
        return false;
    }
    return true;
}

bool WriteAssemblyFormulas(const QString& diskPath)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    const TAssemblyGridBlock formulas = AssemblyGridBlock(w.BGRFormelGrid, QStringLiteral("BGRFormelGrid"));
    // The formula block is written twice; loading needs only the first.
    const atomicfile::WriteResult r = atomicfile::writeText(
        diskPath, FormatAssemblyFile(QStringLiteral("WKA"), {formulas, formulas}), atomicfile::Encoding::Utf8);
    if (!r) {
        platform::showMessage(r.message);
        return false;
    }
    return true;
}

bool SaveAssemblyData()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    const std::optional<platform::FileChoice> file =
        platform::chooseSaveFile(QStringLiteral("Baugruppen-Daten speichern"), QStringLiteral("Baugeruppen-Daten|*.BKA"),
                                 ToDiskPath(KelvaFolder()), w.BGRDatenDateiname, 0, QStringLiteral("BKA"));
    if (!file)
        return false;
    // The chosen name is kept and announced before writing, so it stays even when the write fails;
    // the modified flag is cleared only after a successful write.
    w.BGRDatenDateiname = file->path;
    changed();
    if (!WriteAssemblyData(file->path))
        return false;
    AssemblyModifiedFlags().Data = false;
    return true;
}

namespace {
// Reads a file of the tab to load it: its full path becomes the shown name;
// when it cannot be read the name is emptied and, with messages, the user told.
// `writers` gets the users who could have written the file (the grids keep
// theirs when it could not be read).
bool readForLoad(const QString& fileName, const QString& kind, int blocksNeeded, QString& shownName, bool messages,
                 QVector<TAssemblyGridBlock>& blocks, std::optional<filehandle::Writers>& writers)
{
    shownName = AbsoluteFromKelvaPath(fileName);
    // A name joined to the assembly folder the settings name is read only
    // where each writer of that settings file could read it himself; the
    // refusal is said, also where no one asked for messages.
    const std::optional<filehandle::Writers> namedBy = KelvaFolderNamers(fileName);
    if (namedBy) {
        const QString refused =
            namegate::refusal(namegate::Named::setting(QStringLiteral("KelvaPfad")).withText(shownName),
                              ToDiskPath(shownName), namegate::Use::Read);
        if (!refused.isEmpty()) {
            platform::showMessage(refused);
            shownName.clear();
            return false;
        }
    }
    QString why;
    filehandle::Writers read;
    // A file with fewer blocks than needed counts as unreadable, like one that fails to parse;
    // writers are taken only on success.
    if (ReadAssemblyFile(shownName, kind, blocks, &why, namedBy ? &*namedBy : nullptr, &read) &&
        blocks.size() >= blocksNeeded) {
        writers = read;
        return true;
    }
    if (messages)
        platform::showMessage(shownName + QStringLiteral(" kann nicht gelesen werden"));
    shownName.clear();
    return false;
}
} // namespace

void LoadAssemblyData(const QString& fileName, bool messages)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    QVector<TAssemblyGridBlock> blocks;
    // On success the first block fills the material grid and the second the values grid; on
    // failure the grids keep what they held while the file name is cleared.
    if (readForLoad(fileName, QStringLiteral("BKA"), 2, w.BGRDatenDateiname, messages, blocks, w.BGRDatenWriters)) {
        ApplyAssemblyGridBlock(blocks.at(0), w.BgrMaterialGrid);
        ApplyAssemblyGridBlock(blocks.at(1), w.BgrWerteGrid);
        // Reapplies the fixed shape, since the file decides column count and masks.
        shapeDataGrids(w);
    }
    // Cleared even when loading failed, so no prompt asks to save the unchanged grids.
    AssemblyModifiedFlags().Data = false;
    ShowValuePicture(w.BgrWerteGrid.CurrentDataRow());
    changed();
}

void OpenAssemblyData()
{
    // Asks only about the data grids; a refusal leaves everything as it is.
    if (!QuerySaveAssembly(false, AssemblyModifiedFlags().Data))
        return;
    const std::optional<platform::FileChoice> file =
        platform::chooseOpenFile(QStringLiteral("Baugruppen-Daten lesen"), fileFilterData(), ToDiskPath(KelvaFolder()),
                                 AssemblyWorkspace().BGRDatenDateiname);
    if (file)
        LoadAssemblyData(file->path, true);
}

void NewAssemblyData()
{
    if (!QuerySaveAssembly(false, AssemblyModifiedFlags().Data))
        return;
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // Rows are cleared while the columns stay; with the writers forgotten, pictures named later
    // are read without restriction.
    w.BgrMaterialGrid.SetRows(0);
    w.BgrWerteGrid.SetRows(0);
    w.BGRDatenDateiname.clear();
    w.BGRDatenWriters.reset();
    AssemblyModifiedFlags().Data = false;
    ShowValuePicture(0);
    changed();
}

bool SaveAssemblyFormulas()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    bool saved = false;
    const std::optional<platform::FileChoice> file = platform::chooseSaveFile(
        QStringLiteral("Baugruppen-Formeln speichern"), fileFilterFormulas(), ToDiskPath(KelvaFolder()),
        w.BGRFormelnDateiname, 0, QStringLiteral("WKA"));
    if (file) {
        w.BGRFormelnDateiname = file->path;
        saved = WriteAssemblyFormulas(file->path);
        if (saved)
            AssemblyModifiedFlags().Formulas = false;
    }
    // The picture beside the formulas is written and the change announced even when the dialog was
    // cancelled or the write failed; SaveFormulaPicture itself returns when there is no picture or
    // no file name.
    SaveFormulaPicture();
    changed();
    return saved;
}

void LoadAssemblyFormulas(const QString& fileName, bool messages)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    QVector<TAssemblyGridBlock> blocks;
    if (readForLoad(fileName, QStringLiteral("WKA"), 1, w.BGRFormelnDateiname, messages, blocks,
                    w.BGRFormelnWriters)) {
        ApplyAssemblyGridBlock(blocks.at(0), w.BGRFormelGrid);
        // A file with fewer columns than the formula grid needs is padded to
        // AssemblyFormulaColumns, so the expansion finds each column.
        if (w.BGRFormelGrid.Cols() < AssemblyFormulaColumns)
            w.BGRFormelGrid.SetCols(AssemblyFormulaColumns);
    }
    AssemblyModifiedFlags().Formulas = false;
    w.BGRFormelGrid.SetRowBarOn(true);
    ShowFormulaPicture();
    changed();
}

void OpenAssemblyFormulas()
{
    // Asks only about the formula grid.
    if (!QuerySaveAssembly(AssemblyModifiedFlags().Formulas, false))
        return;
    const std::optional<platform::FileChoice> file =
        platform::chooseOpenFile(QStringLiteral("Baugruppen-Formeln lesen"), fileFilterFormulas(),
                                 ToDiskPath(KelvaFolder()), AssemblyWorkspace().BGRFormelnDateiname);
    if (file)
        LoadAssemblyFormulas(file->path, true);
}

void NewAssemblyFormulas()
{
    if (!QuerySaveAssembly(AssemblyModifiedFlags().Formulas, false))
        return;
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // Rows are cleared, the columns stay.
    w.BGRFormelGrid.SetRows(0);
    w.BGRFormelnDateiname.clear();
    w.BGRFormelnWriters.reset();
    AssemblyModifiedFlags().Formulas = false;
    ShowFormulaPicture();
    changed();
}

// ---------------------------------------------------------------- pictures

void ChooseValuePicture(int row)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    if (!w.BgrWerteGrid.ValidRow(row))
        return;
    const std::optional<platform::FileChoice> file = platform::chooseOpenFile(
        QString(), QStringLiteral("Bilder|*.BMP;*.JPG;*.JPEG;*.PNG;*.GIF|Alle Dateien|*.*"), ToDiskPath(KelvaFolder()),
        w.BgrWerteGrid.CellText(5, row));
    if (!file)
        return;
    // Column 5 ("Bild") keeps the picture path relative to the assembly folder where it lies
    // inside it.
    w.BgrWerteGrid.SetCellText(5, row, RelativeToKelvaPath(file->path));
    AssemblyModifiedFlags().Data = true;
    ShowValuePicture(row);
}

namespace {

// Reads a picture shown beside the values or the formulas. Where none is,
// none is shown; one that is there and cannot be shown (no picture, a
// pipe, a folder, a link of another user, a file the writers of the file
// that names it could not read themselves) is named: in a notice, and in
// the picture's place (problem).
void readShownPicture(const QString& path, QImage& picture, QString& problem, const filehandle::Writers* namedBy)
{
    const QString disk = ToDiskPath(path);
    const int error = picturefile::read(disk, picture, namedBy);
    // A missing file (ENOENT) is no problem and shows nothing; any other error fills problem and
    // raises a warning notice.
    problem = error == 0 || error == ENOENT
                  ? QString()
                  : filehandle::aboutFile(QStringLiteral("Das Bild %1 wird nicht gezeigt: %2"), disk,
                                          picturefile::reason(error, disk));
    if (!problem.isEmpty())
        platform::showNotice(problem, platform::Icon::Warning);
}

} // namespace

void ShowValuePicture(int row)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // The old picture, path and problem are cleared first, so a row without a picture shows none.
    w.BGRImage = QImage();
    w.BGRImageHint.clear();
    w.BGRImageProblem.clear();
    if (w.BgrWerteGrid.ValidRow(row) && !w.BgrWerteGrid.CellText(5, row).isEmpty()) {
        w.BGRImageHint = AbsoluteFromKelvaPath(w.BgrWerteGrid.CellText(5, row));
        // A picture named in a data file is read only as that file's writers could read it.
        readShownPicture(w.BGRImageHint, w.BGRImage, w.BGRImageProblem, w.BGRDatenWriters ? &*w.BGRDatenWriters : nullptr);
    }
    changed();
}

void ShowFormulaPicture()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    w.BGRImage2 = QImage();
    w.BGRImage2Hint.clear();
    w.BGRImage2Problem.clear();
    if (!w.BGRFormelnDateiname.isEmpty()) {
        // The formula picture sits beside the formula file with the extension replaced:
        // "Schrank.WKA" gives "Schrank.BMP".
        w.BGRImage2Hint = StripExtension(AbsoluteFromKelvaPath(w.BGRFormelnDateiname)) + QStringLiteral(".BMP");
        readShownPicture(w.BGRImage2Hint, w.BGRImage2, w.BGRImage2Problem, nullptr);
    }
}

void ReloadShownPicture(const QString& fileName)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    if (fileName.isEmpty())
        return;
    // The reloaded file can be the values picture, the formula picture or both; each is read again
    // when its path matches.
    if (fileName == w.BGRImageHint)
        readShownPicture(w.BGRImageHint, w.BGRImage, w.BGRImageProblem, w.BGRDatenWriters ? &*w.BGRDatenWriters : nullptr);
    if (fileName == w.BGRImage2Hint)
        readShownPicture(w.BGRImage2Hint, w.BGRImage2, w.BGRImage2Problem, nullptr);
    changed();
}

void SaveFormulaPicture()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // Nothing to write without a picture or without a formula file to put it beside.
    if (w.BGRImage2.isNull() || w.BGRFormelnDateiname.isEmpty())
        return;
    const QString path = ToDiskPath(StripExtension(AbsoluteFromKelvaPath(w.BGRFormelnDateiname)) + QStringLiteral(".BMP"));
    // The picture read beside the formulas is written beside them only
    // where every user who may look into that folder could read the file
    // it came from: a picture only some may read is not handed to all.
    if (!w.BGRImage2Hint.isEmpty()) {
        const QString source = ToDiskPath(w.BGRImage2Hint);
        int folder = -1;
        filehandle::Writers readers;
        // When the target folder cannot be opened, the picture's source must be readable by
        // anyone.
        readers.everyone = true; // a folder that cannot be opened: as anyone's
        if (filehandle::openFolder(QFileInfo(path).path(), filehandle::Access::Write, &folder) == 0) {
            readers = filehandle::passersOf(folder);
            ::close(folder);
        }
        // The users who may pass into the target folder must all be allowed to read the picture's
        // source, otherwise the picture is not written.
        if (!filehandle::writersMay(readers, source, filehandle::Access::Read)) {
            platform::showNotice(QStringLiteral("Das Bild %1 wird nicht nach %2 geschrieben: Es stammt aus einer Datei, "
                                                "die nicht jeder Benutzer dieses Ordners lesen darf.")
                                     .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(path)),
                                 platform::Icon::Warning);
            return;
        }
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded in memory first, so a failed encoding leaves the file on disk
        // untouched.
        if (!w.BGRImage2.save(&buffer, "BMP"))
            return;
    }
    // The formulas are saved; a picture that cannot be written beside them
    // is said, the file there stays as it was.
    if (const atomicfile::WriteResult written = atomicfile::writeBytes(path, bytes); !written)
        platform::showNotice(written.message, platform::Icon::Warning);
}

void ChooseLibraryFile(int row)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    if (!w.BGRFormelGrid.ValidRow(row))
        return;
    // The library cell holds the path without extension; ".WKA" is added to preselect it in the
    // dialog.
    const QString cell = w.BGRFormelGrid.CellText(BgrBibliothek, row);
    const std::optional<platform::FileChoice> file =
        platform::chooseOpenFile(QStringLiteral("TeileBibliothek auswählen"), QStringLiteral("TeileBibliothek|*.WKA"),
                                 ToDiskPath(KelvaFolder()), cell.isEmpty() ? QString() : cell + QStringLiteral(".WKA"));
    if (!file)
        return;
    // Stored relative to the assembly folder where possible, and without its extension.
    w.BGRFormelGrid.SetCellText(BgrBibliothek, row, StripExtension(RelativeToKelvaPath(file->path)));
    AssemblyModifiedFlags().Formulas = true;
}

void ChoosePartsLists(int row)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    GridModel& g = w.StuecklistenGrid;
    if (!g.ValidRow(row))
        return;
    const QString cell = g.CellText(2, row);
    const QStringList files =
        platform::chooseOpenFiles(QStringLiteral("Stuecklisten lesen"), fileFilterFormulas(), ToDiskPath(KelvaFolder()),
                                  cell.isEmpty() ? QString() : cell + QStringLiteral(".WKA"));
    if (files.isEmpty())
        return;
    // Parts list paths are compared with the assembly folder ignoring case and stored without
    // extension.
    const auto relative = [](const QString& f) { return StripExtension(RelativeToKelvaPath(f.trimmed(), true)); };
    // An empty count becomes 1; a count already entered stays.
    if (g.CellText(1, row).isEmpty())
        g.SetCellText(1, row, QStringLiteral("1"));
    // The first chosen file goes into the row itself, each further one into a new row inserted
    // directly below it with count 1.
    g.SetCellText(2, row, relative(files.first()));
    const int display = g.DisplayRowOf(row);
    for (int i = 1; i < files.size(); ++i) {
        const int r = g.InsertRowAt(display + 1);
        g.SetCellText(1, r, QStringLiteral("1"));
        g.SetCellText(2, r, relative(files.at(i)));
    }
}

// ------------------------------------------------------ formula grid help

void TabSheet9Enter()
{
    // Formula columns 8 to 15 (KV to FU) take the headings of these order columns in turn, so
    // column 8 gets order column 7's heading and column 9 gets order column 9's. An empty order
    // heading keeps the formula grid's own.
    static const int orderCols[] = {7, 9, 8, 10, 11, 12, 15, 14};
    GridModel& g = AssemblyWorkspace().BGRFormelGrid;
    const OrderGrid& q = Order().SG_Quorix;
    for (int i = 0; i < 8; ++i) {
        const QString heading = q.Heading(orderCols[i]);
        if (!heading.isEmpty())
            g.SetHeading(8 + i, heading);
    }
}

QString FormulaGridHint(int dataCol, int dataRow)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    const QString text = w.BGRFormelGrid.CellText(dataCol, dataRow);
    if (text.isEmpty())
        return {};
    // Columns 1, 2, 3 and 16 (Anzahl, Länge, Breite, WText3) hold formulas. A name in angle
    // brackets loses them and is looked up in the values grid's formula column; the last row
    // matching gives "Bezeichnung = Wert". Without a match the text is evaluated with decimals.
    if (dataCol == 1 || dataCol == 2 || dataCol == 3 || dataCol == 16) {
        QString name = text;
        if (name.startsWith(QLatin1Char('<')))
            name.remove(0, 1);
        if (name.endsWith(QLatin1Char('>')))
            name.chop(1);
        QString hint;
        for (int r = 1; r <= w.BgrWerteGrid.Rows(); ++r)
            if (w.BgrWerteGrid.CellText(2, r) == name)
                hint = w.BgrWerteGrid.CellText(1, r) + QStringLiteral(" = ") + w.BgrWerteGrid.CellText(3, r);
        if (!hint.isEmpty())
            return hint;
        return text + QStringLiteral(" = ") + EvaluateAssemblyFormula(text, false);
    }
    // Column 4 and columns 8 to 12 name material slots; only text starting with '<' is looked up,
    // the first material row with that name gives its material, and an unknown name shows
    // "Unbekannt".
    if (dataCol == 4 || (dataCol >= 8 && dataCol <= 12)) {
        if (!text.startsWith(QLatin1Char('<')))
            return {};
        QString name = text.mid(1);
        if (name.endsWith(QLatin1Char('>')))
            name.chop(1);
        for (int r = 1; r <= w.BgrMaterialGrid.Rows(); ++r)
            if (w.BgrMaterialGrid.CellText(1, r) == name)
                return name + QStringLiteral(" = ") + w.BgrMaterialGrid.CellText(3, r);
        return QStringLiteral("Unbekannt");
    }
    // For the library column the hint is the library name itself; other columns show none.
    if (dataCol == 5)
        return text;
    return {};
}

void DropOnFormulaGrid(AssemblyDropSource source, const QString& otherText, int dataCol, int dataRow)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    if (!w.BGRFormelGrid.ValidCol(dataCol) || !w.BGRFormelGrid.ValidRow(dataRow))
        return;
    QString text = otherText;
    // A drop from the material grid inserts the current material's name in angle brackets, one
    // from the values grid the current row's formula name without brackets; any other source
    // inserts the dragged text.
    if (source == AssemblyDropSource::MaterialGrid)
        text = QLatin1Char('<') + w.BgrMaterialGrid.CellText(1, w.BgrMaterialGrid.CurrentDataRow()) + QLatin1Char('>');
    else if (source == AssemblyDropSource::ValuesGrid)
        text = w.BgrWerteGrid.CellText(2, w.BgrWerteGrid.CurrentDataRow());
    w.BGRFormelGrid.SetCellText(dataCol, dataRow, text);
    AssemblyModifiedFlags().Formulas = true;
}

void CopyFormulasToClipboard(QString& data)
{
    const GridModel& g = AssemblyWorkspace().BGRFormelGrid;
    const GridSelection& s = g.Selection();
    QString heading;
    // A block selection gets the headings of its columns ending with CR alone, a selection of
    // whole rows the headings of all columns ending with CR LF; PasteFormulasFromClipboard tells
    // the two apart by that line feed.
    if (s.hasBlock()) {
        for (int c = s.blockLeft; c <= s.blockRight; ++c)
            heading += g.Column(g.DataColAt(c)).heading + QLatin1Char('\t');
        heading += QLatin1Char('\r');
    } else if (!s.rows.isEmpty()) {
        for (int c = 1; c <= g.Cols(); ++c)
            heading += g.Column(g.DataColAt(c)).heading + QLatin1Char('\t');
        heading += QStringLiteral("\r\n");
    }
    // The "KELVA" line marks text from this grid; without a selection no heading line is added.
    data = QStringLiteral("KELVA\r\n") + heading + data;
}

void PasteFormulasFromClipboard(QString& data)
{
    // Text without the marker is left to the grid's ordinary paste.
    if (!data.startsWith(QStringLiteral("KELVA\r")))
        return;
    GridModel& g = AssemblyWorkspace().BGRFormelGrid;
    // Lines split at CR and a line feed left at a line's start is dropped, so CR LF and bare CR
    // both separate lines.
    QStringList lines = data.split(QLatin1Char('\r'));
    for (QString& l : lines)
        if (l.startsWith(QLatin1Char('\n')))
            l.remove(0, 1);
    lines.removeFirst(); // the marker
    const QStringList headings = lines.isEmpty() ? QStringList() : lines.takeFirst().split(QLatin1Char('\t'));
    QVector<int> map;
    // Each pasted heading is matched to a formula column ignoring case; a heading not found falls
    // back to the column at the same position and the user is told.
    for (int i = 0; i < headings.size(); ++i) {
        const QString& h = headings.at(i);
        if (h.isEmpty() && i == headings.size() - 1)
            break; // after the last tab
        int col = 0;
        for (int c = 1; c <= g.Cols(); ++c)
            if (g.Column(c).heading.compare(h, Qt::CaseInsensitive) == 0) {
                col = c;
                break;
            }
        if (col == 0) {
            col = g.DataColAt(i + 1);
            platform::showMessage(QStringLiteral("Spalte ") + h + QStringLiteral(" nicht gefunden"));
        }
        map << col;
    }
    // Rows mode when what follows the heading line holds a line feed.
    const qsizetype headingEnd = data.indexOf(QLatin1Char('\r'), 6);
    const bool rowsMode = headingEnd >= 0 && data.indexOf(QLatin1Char('\n'), headingEnd + 1) >= 0;
    // Pasting starts at the current display row, at least row 1.
    int display = std::max(1, g.Selection().currentRow);
    for (QString line : lines) {
        if (line.isEmpty())
            continue;
        // The "¶" marks inside a pasted line are removed before it is split at tabs.
        line.remove(QStringLiteral("¶"));
        int row;
        // In rows mode each line is inserted as a new row; otherwise lines overwrite rows from the
        // current one on, appending rows where the grid is too short.
        if (rowsMode)
            row = g.InsertRowAt(display);
        else {
            while (g.Rows() < display)
                g.AppendRow();
            row = g.DataRowAt(display);
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Fields beyond the mapped headings are ignored.
        for (int f = 0; f < fields.size() && f < map.size(); ++f)
            if (map.at(f) > 0)
                g.SetCellText(map.at(f), row, fields.at(f));
        ++display;
    }
    AssemblyModifiedFlags().Formulas = true;
    // Emptied so the caller's text holds nothing after the paste.
    data.clear();
}

QString MaterialKindLetter(const QString& type)
{
    // Maps a material type to its one-letter kind; "Profile" gives "S" and "Service" lowercase
    // "s". A type not listed comes back unchanged.
    static const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("Platte"), QStringLiteral("P")}, {QStringLiteral("Kante"), QStringLiteral("K")},
        {QStringLiteral("Artikel"), QStringLiteral("A")}, {QStringLiteral("Profile"), QStringLiteral("S")},
        {QStringLiteral("Service"), QStringLiteral("s")}};
    for (const auto& [name, letter] : kinds)
        if (type == name)
            return letter;
    return type;
}

bool FillAssemblyPickList(const GridModel& grid, int dataCol, int dataRow, QListWidget* list, const QString& text)
{
    if (!list)
        return false;
    const TAssemblyWorkspace& w = AssemblyWorkspace();
    // Text starting with '>' is passed on as it is; other text is passed as ">" alone.
    const auto grouped = [list, &text](const QString& kinds) {
        FillGroupedLookupList(list, text.startsWith(QLatin1Char('>')) ? text : QStringLiteral(">"), QString(), kinds, text);
    };
    // The type column lists the workspace's material types in their own order; it returns before
    // the sorting below.
    if (&grid == &w.BgrMaterialGrid && dataCol == 2) {
        list->clear();
        list->addItems(w.MaterialTypes);
        return true;
    }
    // The material column offers materials of the kind named in the row's type column.
    if (&grid == &w.BgrMaterialGrid && dataCol == 3)
        grouped(MaterialKindLetter(grid.CellText(2, dataRow)));
    else if (&grid == &w.BGRFormelGrid && dataCol == BgrMaterial)
        grouped(QStringLiteral("PASKs"));
    else if (&grid == &w.BGRFormelGrid && dataCol == BgrBemerkung)
        FillListFromTextFile(list, QStringLiteral("Bemerkungen"), text);
    else if (&grid == &w.BGRFormelGrid && dataCol == BgrKennung)
        FillListFromTextFile(list, QStringLiteral("Kennungen"), text);
    else if (&grid == &w.BGRFormelGrid && dataCol == BgrSchnitt)
        FillListFromTextFile(list, QStringLiteral("Schnitte"), text);
    else if (grid.Cols() == 4 && grid.Column(4).heading == QLatin1String("AuswahlTyp") && dataCol == 2 &&
             !grid.CellText(4, dataRow).isEmpty())
        grouped(MaterialKindLetter(grid.CellText(4, dataRow)));
    else
        return false;
    list->sortItems();
    return true;
}

void AssemblyRowInserted(GridModel& grid, int dataRow)
{
    // A new row gets "0" in column 4, which in the material and values grids is the unticked input
    // check box.
    if (grid.ValidRow(dataRow))
        grid.SetCellText(4, dataRow, QStringLiteral("0"));
}
