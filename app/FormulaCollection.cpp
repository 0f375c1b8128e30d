/*
 * Stores the formula collection as a delimited text file and shows it in one tool window.
 * FormatFormulaFile turns the grid into file text, and ParseFormulaFile checks that text line by
 * line. LoadFormulaFile and SaveFormulaFile sit on top of these two and move the text between disk
 * and grid. Before writing, the save checks any file already at the path: one that cannot be read
 * or parsed is first renamed to a free backup name. The window is created once by
 * ShowFormulaCollection and held in a guarded pointer. It is written back both when it closes and
 * when SaveFormulaCollection is called.
 */
#include "app/FormulaCollection.h"

#include "platform/LibText.h"
#include "platform/FileHandle.h"

#include "foundation/PathLookup.h"
#include "app/ToolDialogs.h"
#include "platform/AtomicFile.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPointer>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// ParseFormulaFile compares the whole first line with this text exactly, so a file written with
// any other marker is read as damaged.
const QString kMarker = QStringLiteral("Formelsammlung|1|");
// The number of fields on every line, both when writing and when checking. Grid columns are
// counted from 1, so the loops run from 1 to kColumns.
constexpr int kColumns = 2;

} // namespace

QString FormatFormulaFile(const GridModel& grid)
{
    QString text = kMarker + QStringLiteral("\r\n");
    for (int c = 1; c <= kColumns; ++c)
        text += QString::number(grid.Column(c).width) + QLatin1Char('|');
    text += QStringLiteral("\r\n");
    // Trailing rows whose cells are all empty are left out, so the empty row kept for typing is
    // never written. For example, with 5 rows where rows 4 and 5 are blank, only rows 1 to 3 are
    // written. Blank rows in the middle are kept.
    int last = grid.Rows();
    auto blank = [&grid](int r) {
        for (int c = 1; c <= kColumns; ++c)
            if (!grid.CellText(c, r).isEmpty())
                return false;
        return true;
    };
    while (last > 0 && blank(last))
        --last;
    for (int r = 1; r <= last; ++r) {
        for (int c = 1; c <= kColumns; ++c)
            text += EncodeFormulaCell(grid.CellText(c, r)) + QLatin1Char('|');
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool ParseFormulaFile(const QString& text, FormulaFile& file, QString* error)
{
    // The result is cleared first. After a failure it can still hold the widths or rows read
    // before the bad line.
    file = FormulaFile();
    QString body = text;
    // A leading byte order mark is dropped so that the exact marker comparison below still
    // matches.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Lines end in CR LF; a bare LF is taken as well.
    QStringList lines = body.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The CR LF after the last row leaves an empty final element; it is removed so that it is not
    // checked as a row.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    auto fail = [error](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("Zeile %1: ").arg(line) + why;
        return false;
    };
    if (lines.isEmpty() || lines.first() != kMarker)
        return fail(1, QStringLiteral("keine Formelsammlung dieses Programms"));
    if (lines.size() < 2)
        return fail(2, QStringLiteral("die Spaltenbreiten fehlen"));
    QStringList cells;
    QString why;
    for (int i = 1; i < lines.size(); ++i) {
        // Any CR left after the chop stood inside a line, where a cell could only hold it in its
        // escaped form.
        if (lines.at(i).contains(QLatin1Char('\r')))
            return fail(i + 1, QStringLiteral("Wagenrücklauf mitten in der Zeile"));
        if (!SplitFormulaCells(lines.at(i), cells, why))
            return fail(i + 1, why);
        if (cells.size() != kColumns)
            return fail(i + 1, QStringLiteral("%1 statt %2 Felder").arg(cells.size()).arg(kColumns));
        // Index 1 is the second line of the file, which holds the column widths; all later lines
        // are rows.
        if (i == 1) {
            for (const QString& w : cells) {
                bool ok = false;
                const int width = w.toInt(&ok); // digits only, written by this program
                if (!ok || width < 0)
                    return fail(i + 1, QStringLiteral("Spaltenbreite \"") + w + QStringLiteral("\" ist keine Zahl"));
                file.widths << width;
            }
        } else {
            file.rows << cells;
        }
    }
    return true;
}

QString FormulaFileName()
{
    return JoinDiskPath(DiskPath(Program().HomeDirectory), QStringLiteral("Formelsammlung.DAT"));
}

namespace {

// The file's text; false when it cannot be read or is no UTF-8.
bool readFormulaText(const QString& path, QString& text, QString* error)
{
    QFile f;
    // openToRead returns a nonzero code on failure, and openReason turns that code into the
    // message.
    if (const int opened = filehandle::openToRead(f, path); opened != 0) {
        if (error)
            *error = filehandle::openReason(opened, path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Decoding is checked, so bytes that are not valid UTF-8 mark the file as damaged. A save then
    // renames such a file instead of replacing it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("keine Formelsammlung dieses Programms");
        return false;
    }
    return true;
}

void resetGrid(GridModel& grid)
{
    // Whatever happens next, the grid starts again from a single empty row.
    grid.SetRows(0);
    grid.AppendRow();
}

} // namespace

FormulaLoad LoadFormulaFile(GridModel& grid, const QString& path, QString* error)
{
    resetGrid(grid);
    // A missing file is no error: the grid keeps its empty row, and the first save creates the
    // file.
    if (!QFileInfo::exists(path))
        return FormulaLoad::Missing;
    QString text;
    FormulaFile file;
    if (!readFormulaText(path, text, error) || !ParseFormulaFile(text, file, error))
        return FormulaLoad::Damaged;
    // Only the widths that are present are applied, and never more than kColumns of them.
    for (int c = 0; c < file.widths.size() && c < kColumns; ++c)
        grid.SetColumnWidth(c + 1, file.widths.at(c));
    // The empty row from resetGrid is dropped so that the data rows start at row 1. The final
    // AppendRow adds the row to type into.
    grid.SetRows(0);
    for (const QStringList& row : file.rows) {
        const int r = grid.AppendRow();
        for (int c = 0; c < kColumns; ++c)
            grid.SetCellText(c + 1, r, row.value(c));
    }
    grid.AppendRow();
    return FormulaLoad::Loaded;
}

QString DamagedFormulaBackupName(const QString& path)
{
    const QFileInfo info(path);
    // For example, "Formelsammlung.DAT" gives "Formelsammlung_defekt.DAT". completeBaseName keeps
    // everything before the last dot.
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral("_defekt"));
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = base + ext;
    // When the first name is taken, numbering starts at 2: "_defekt2.DAT", then "_defekt3.DAT",
    // and so on.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QString::number(n) + ext;
    return name;
}

bool SaveFormulaFile(const GridModel& grid, const QString& path, QString* error)
{
    // An existing file that cannot be read or parsed is kept as a backup rather than overwritten
    // by the new text.
    if (QFileInfo::exists(path)) {
        QString text;
        FormulaFile file;
        if (!readFormulaText(path, text, nullptr) || !ParseFormulaFile(text, file, nullptr)) {
            const QString backup = DamagedFormulaBackupName(path);
            // renameFile returns 0 on success. On any other result nothing is written and the old
            // file stays where it is.
            if (filehandle::renameFile(path, backup) != 0) {
                if (error)
                    *error = QStringLiteral("Die vorhandene Datei kann nicht gelesen und nicht in \"") + backup
                           + QStringLiteral("\" umbenannt werden; sie bleibt unverändert.");
                return false;
            }
        }
    }
    const atomicfile::WriteResult written =
        atomicfile::writeText(path, FormatFormulaFile(grid), atomicfile::Encoding::Utf8);
    if (!written && error)
        *error = written.reason;
    return written.ok;
}

// ---------------------------------------------------------------------------

namespace {

// The formulas are shown in a typewriter font.
class FormulaDelegate : public TGridCellDelegate {
public:
    using TGridCellDelegate::TGridCellDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base QStyledItemDelegate version is called directly, then the font is replaced. The
        // TypeWriter style hint lets Qt pick another fixed-pitch face when the named font is
        // missing.
        QStyledItemDelegate::initStyleOption(option, index);
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::TypeWriter);
        option->font = font;
    }
};

QPointer<TFormelsammlungForm>& formSlot()
{
    // QPointer becomes null when the form is destroyed, so the next ShowFormulaCollection builds a
    // new one.
    static QPointer<TFormelsammlungForm> form;
    return form;
}

} // namespace

TFormelsammlungForm::TFormelsammlungForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormelsammlungForm"));
    // Closing this tool window does not end the application, even when it is the last window open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Formelsammlung"));
    Formulas = new GridModel(kColumns, 1, this);
    Formulas->SetOptions(TMyGridOption::opSelectLine | TMyGridOption::opAlwaysSelectCell | TMyGridOption::opDragDrop
                         | TMyGridOption::opPopupMenu);
    Formulas->SetHeading(1, QStringLiteral("Beschreibung"));
    Formulas->SetHeading(2, QStringLiteral("Formel"));
    Formulas->SetColumnWidth(1, 200);
    Formulas->SetColumnWidth(2, 200);
    Formulas->Column(1).color = 0xE1FFFF; // info-tip background
    Formulas->ColumnChanged(1);
    // Typing into the empty last row appends the next one.
    Formulas->OnEndCellEdit = [this](int, int dataRow) {
        if (dataRow != Formulas->Rows())
            return;
        for (int c = 1; c <= kColumns; ++c)
            if (!Formulas->CellText(c, dataRow).isEmpty()) {
                Formulas->AppendRow();
                return;
            }
    };
    FormelGrid = new TMyGrid(Formulas, this);
    FormelGrid->setObjectName(QStringLiteral("FormelGrid"));
    // DisplayColOf gives a display column counted from 1; the view's delegate API counts from 0.
    FormelGrid->setItemDelegateForColumn(Formulas->DisplayColOf(2) - 1, new FormulaDelegate(FormelGrid));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FormelGrid);
    resize(440, 300);
}

void TFormelsammlungForm::closeEvent(QCloseEvent* e)
{
    // The file is written every time the window closes, so edits are kept even when the program
    // goes on running.
    SaveFormulaCollection();
    QWidget::closeEvent(e);
}

TFormelsammlungForm* FormelsammlungForm()
{
    return formSlot();
}

void ShowFormulaCollection()
{
    if (!formSlot()) {
        // Creation and loading happen only once; later calls only show and raise the existing
        // window.
        formSlot() = new TFormelsammlungForm(ToolWindowParent());
        TFormelsammlungForm* f = formSlot();
        RestoreWindowPos(f, QStringLiteral("Formelsammlung"), true);
        QString error;
        // The message names the backup file that the next save will create, because
        // SaveFormulaFile renames an unparsable file before writing.
        if (LoadFormulaFile(*f->Formulas, FormulaFileName(), &error) == FormulaLoad::Damaged)
            platform::showMessage(QStringLiteral("Die Formelsammlung \"") + FormulaFileName()
                                  + QStringLiteral("\" kann nicht gelesen werden (") + error
                                  + QStringLiteral(").\r\nSie wird nicht überschrieben: beim Speichern bleibt sie als \"")
                                  + DamagedFormulaBackupName(FormulaFileName()) + QStringLiteral("\" erhalten."));
        f->FormelGrid->applyLayout();
    }
    formSlot()->show();
    formSlot()->raise();
}

bool SaveFormulaCollection()
{
    TFormelsammlungForm* f = formSlot();
    if (!f)
        return true;
    // The window position is stored first, so it is kept even when writing the file fails.
    SaveWindowPos(f, QStringLiteral("Formelsammlung"), QString());
    QString error;
    if (!SaveFormulaFile(*f->Formulas, FormulaFileName(), &error)) {
        platform::showMessage(QStringLiteral("Die Formelsammlung konnte nicht gespeichert werden:\r\n") + FormulaFileName()
                              + QStringLiteral("\r\n") + error);
        return false;
    }
    return true;
}
