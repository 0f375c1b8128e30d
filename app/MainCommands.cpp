/*
 * Carries out the main window's commands as plain functions on the order model from Order(), the
 * settings and the hooks in MainHooks(). Row commands and the double-click copy edit one of the
 * two order grids and mark the order modified, while the context-menu and master-data button
 * states are worked out from the current cell, the clipboard and the current folder. The part
 * search builds its choice list from the "|"-separated lines of the optimisation result and pages
 * the plan pager to the choice. The remaining commands show the settings, print, export machine
 * data, load the order text (turning rich text into plain text), lay out the two drawings and edit
 * a drawing in the image editor.
 */
#include "app/MainCommands.h"

#include "app/CloseQuery.h"
#include "app/SettingsDialog.h"
#include "app/HelpAndPrograms.h"
#include "app/OrderCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "export/Services.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/Services.h"
#include "optimiser/PlanDrawing.h"
#include "optimiser/PlanPaging.h"
#include "platform/Dialogs.h"
#include "platform/PrinterSetup.h"
#include "platform/Process.h"
#include "reports/Services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include "platform/FileHandle.h"
#include <unistd.h>

MainCommandHooks& MainHooks()
{
    // One function-local set of hooks, built on first use and shared by every caller; a member may
    // be empty, so each command that uses one checks it and falls back.
    static MainCommandHooks h;
    return h;
}

// ---- rows ----------------------------------------------------------------------------------

bool RunRowCommand(RowCommand command, bool fromExtraItems, bool orderTabActive)
{
    if (!orderTabActive)
        return false;
    // Both grids take the same row commands; only the grid the command came from is changed.
    OrderGrid& grid = fromExtraItems ? Order().SG_Zusatz : Order().SG_Quorix;
    switch (command) {
    case RowCommand::Insert:
        InsertRowAtCurrent(grid);
        break;
    case RowCommand::Duplicate:
        DuplicateCurrentRow(grid, grid.GetCol());
        break;
    case RowCommand::Delete:
        // With no data rows, or with the current row above the first data row, nothing is deleted
        // and the order is not marked modified.
        if (grid.DataRowCount() < 1 || grid.CurrentRow() < 1)
            return false;
        DeleteCurrentRow(grid);
        break;
    }
    // Data rows follow the rows on screen again, so the new row is where the
    // user sees it for everything that reads the order.
    grid.CommitRowOrder();
    Order().MarkOrderModified(true);
    return true;
}

OrderGridMenuState OrderGridMenuStateFor(const OrderGrid& grid, bool rowsSelected, const QString& clipboardText)
{
    OrderGridMenuState s;
    // Example: with 5 data rows, "Weiter mit Leerzeile" shows only while row 5 is current.
    s.continueVisible = grid.CurrentRow() == grid.DataRowCount();
    const int col = grid.CurrentCol();
    s.swapMaterialVisible = col == ColMaterial || (col >= ColKanteVorne && col <= ColBelagUnten);
    s.swapLengthWidthEnabled = rowsSelected;
    s.copySelectedEnabled = rowsSelected;
    // Only a tab in the clipboard text enables pasting selected rows, since pasted rows are
    // tab-separated.
    s.pasteSelectedEnabled = clipboardText.contains(QLatin1Char('\t'));
    return s;
}

bool DoubleClickCopy(OrderGrid& grid, bool copyOnDoubleClick)
{
    const int row = grid.CurrentRow();
    const int col = grid.CurrentCol();
    // Row 1 has no row above it to copy from, and column 0 is not copied.
    if (!copyOnDoubleClick || row <= 1 || col < 1)
        return false;
    grid.SetCells(col, row, grid.Cell(col, row - 1));
    // The flag handed to MarkOrderModified is false only for the ColKennung and ColBemerkung
    // columns.
    Order().MarkOrderModified(col != ColKennung && col != ColBemerkung);
    return true;
}

// ---- part search ---------------------------------------------------------------------------

QStringList PartSearchList(const QStringList& result)
{
    // A "P" line starts a plan and gives its length and width in fields 3 and 4; each later "T"
    // line adds its order row from field 2 once. Example: "P|a|b|2800|2070", "T|x|5", "T|x|5",
    // "T|x|7" give "1   2800x2070  5;7".
    QStringList list{QStringLiteral("Plan   Größe   TeileNr")};
    int plan = 0;
    QString entry;
    QStringList rows;
    // The entry of the plan read so far is written when the next "P" line comes and once after the
    // loop; "T" lines before any plan are ignored.
    auto flush = [&] {
        if (plan > 0)
            list << entry + rows.join(QLatin1Char(';'));
    };
    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.isEmpty())
            continue;
        if (f.at(0) == QLatin1String("P")) {
            flush();
            ++plan;
            rows.clear();
            const QString length = f.value(3).trimmed();
            const QString width = f.value(4).trimmed();
            entry = QString::number(plan) + QStringLiteral("   ") + length;
            // A width of 0, or one that does not parse, leaves just the length, as in "1   2800
            // ".
            if (ParseFloat(width, 0) > 0)
                entry += QLatin1Char('x') + width;
            entry += QStringLiteral("  ");
        } else if (f.at(0) == QLatin1String("T") && plan > 0) {
            const QString row = f.value(2).trimmed();
            if (!row.isEmpty() && !rows.contains(row))
                rows << row;
        }
    }
    flush();
    return list;
}

PartSearchTarget ParsePartSearchChoice(const QString& text)
{
    PartSearchTarget t;
    QString s = text.trimmed();
    // A list entry has text after its plan number, so whatever is left of s after the number marks
    // a plan; a bare typed number marks an order row. Zero or a negative number asks for nothing.
    t.number = FetchInt(s, QLatin1Char(' '), 0);
    if (t.number <= 0) {
        t.number = 0;
        return t;
    }
    t.plan = !s.trimmed().isEmpty();
    return t;
}

bool PartSearch(plans::PlanPager& pager, int plansPerPageIndex)
{
    // The plans-per-page choice is applied before paging, so the page found fits the current
    // layout.
    plans::UpdatePlansPerPage(plansPerPageIndex);
    const QStringList items = PartSearchList(Order().OptimisationResult);
    QString text;
    // False when the choice dialog is cancelled; nothing is paged then.
    if (!ChooseFromCombo(text, items, 300, QStringLiteral("Teilenummer suchen")))
        return false;
    const PartSearchTarget t = ParsePartSearchChoice(text);
    if (t.number <= 0)
        return false;
    if (t.plan)
        pager.ShowPlanNumber(t.number);
    else
        pager.ShowPlanOfPart(t.number);
    return true;
}

// ---- master-data page ----------------------------------------------------------------------

MasterDataButtons MasterDataButtonsFor(bool databaseMode, bool altHeld, bool upgradeFileExists)
{
    MasterDataButtons b;
    b.convertVisible = databaseMode && altHeld;
    b.upgradeVisible = databaseMode && upgradeFileExists;
    return b;
}

MasterDataButtons CurrentMasterDataButtons(bool altHeld)
{
    // The file name is matched without regard to case; an empty result means there is no upgrade
    // script.
    const bool upgrade = !FindFileNoCase(QDir::current().filePath(QStringLiteral("Upgrade.SQL"))).isEmpty();
    return MasterDataButtonsFor(Program().DatabaseMode, altHeld, upgrade);
}

void ConvertMasterDataCommand()
{
    QStringList notes;
    const QStringList problems = ConvertAllMasterData(&notes);
    // A plain message when there was nothing to report, else the problems and notes as a warning.
    if (problems.isEmpty() && notes.isEmpty())
        platform::showMessage(ConvertAllMasterDataText(problems, notes));
    else
        platform::showNotice(ConvertAllMasterDataText(problems, notes), platform::Icon::Warning);
}

bool DatabaseUpgradeCommand()
{
    const QString file = FindFileNoCase(QDir::current().filePath(QStringLiteral("Upgrade.SQL")));
    if (file.isEmpty())
        return false;
    return RunSqlScript(file);
}

// ---- menu and tool bar ---------------------------------------------------------------------

namespace {
void showSettingsDialog(bool firstPage)
{
    TFO_Grundwerte* f = CreateSettingsDialog();
    // Only "Grundwerte" forces the first page; otherwise the dialog keeps the page it was left on.
    if (firstPage && f->PageControl1)
        f->PageControl1->setCurrentIndex(0);
    ShowSettingsDialog();
}
} // namespace

bool SettingsCommand()
{
    // A refused or cancelled password shows nothing.
    if (!AskPassword(Frame().SettingsDialogPassword))
        return false;
    showSettingsDialog(true);
    return true;
}

bool PreferencesCommand()
{
    // "Einstellungen" opens the dialog on the page it was left on, without
    // the password of "Grundwerte".
    showSettingsDialog(false);
    return true;
}

void PrintCommand()
{
    // The [Drucker] PDF setting chooses between the print selection and the print dialog.
    if (MainSettings().PDF)
        ShowPrintSelection();
    else
        ShowPrintDialog();
}

void PrinterSetupCommand()
{
    // A hook set in the hooks (as in tests) replaces the platform's printer set-up dialog.
    if (MainHooks().ShowPrinterSetup)
        MainHooks().ShowPrinterSetup();
    else
        platform::ShowPrinterSetup(QApplication::activeWindow());
}

QString MachineDataNotice(const QString& createdFiles, bool testMode, const QString& homeFolder)
{
    // A blank or whitespace-only list of files means no file was written.
    if (createdFiles.trimmed().isEmpty())
        return QStringLiteral("Export nicht OK\r\n");
    QString files = createdFiles;
    // In test mode each non-empty relative line is joined to the home folder, so a line "SAW\A.CP"
    // becomes that path inside homeFolder; absolute lines and empty lines stay as they are.
    if (testMode) {
        QStringList lines = createdFiles.split(QStringLiteral("\r\n"));
        for (QString& l : lines)
            if (!l.isEmpty() && IsRelativePath(l))
                l = JoinPath(homeFolder, l);
        files = lines.join(QStringLiteral("\r\n"));
    }
    return QStringLiteral("Export beendet\r\n") + files;
}

void MachineDataCommand()
{
    RunMachineExport(true, 10);
    // The saw files are read right after the filter-10 run, before the PTX export runs.
    QString written = CreatedCpoutFiles();
    // The PTX file is named beside the saw files (the export's note holds it).
    if (RunMachineExport(true, 4)) {
        // The PTX file's path is read from the header hint "ExportStatus" only when the filter-4
        // run succeeded, and "\r\n" goes before it only when saw files were listed.
        const QString ptx = Order().Header.hint(QStringLiteral("ExportStatus"));
        if (!ptx.isEmpty())
            written += (written.isEmpty() ? QString() : QStringLiteral("\r\n")) + ptx;
    }
    platform::showMessage(MachineDataNotice(written, Program().TestMode, QDir::currentPath()));
}

void TakeAlongCommand()
{
    if (MainHooks().CopyRecentOrders)
        MainHooks().CopyRecentOrders();
    else
        ReportNotAvailable(QStringLiteral("Mitnehmen"));
}

void NewOrderText() { Order().Header.set(QStringLiteral("auftragstext"), QString()); }

bool LoadOrderText(const QString& fileName)
{
    const QString disk = FindFileNoCase(fileName);
    // A missing file leaves the current order text unchanged.
    if (disk.isEmpty()) {
        platform::showNotice(QStringLiteral("Datei nicht gefunden: ") + fileName, platform::Icon::Error);
        return false;
    }
    QString text = ReadFileText(disk);
    // Rich text is recognised only by its leading "{\rtf"; any other file is stored as read.
    if (text.startsWith(QLatin1String("{\\rtf"))) {
        // Plain text of a rich-text file: groups of control words are dropped,
        // paragraphs become line breaks.
        QString plain;
        // depthSkip is the brace depth of the group being dropped, -1 when none; nested groups
        // inside it are dropped too, until the brace that closes that depth.
        int depthSkip = -1, depth = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{')) {
                ++depth;
                const QStringView rest = QStringView(text).mid(i + 1);
                if (depthSkip < 0
                    && (rest.startsWith(u"\\*") || rest.startsWith(u"\\fonttbl") || rest.startsWith(u"\\colortbl")
                        || rest.startsWith(u"\\stylesheet") || rest.startsWith(u"\\info")))
                    depthSkip = depth;
            } else if (c == QLatin1Char('}')) {
                if (depth == depthSkip)
                    depthSkip = -1;
                --depth;
            } else if (depthSkip >= 0) {
                continue;
            } else if (c == QLatin1Char('\\')) {
                int j = i + 1;
                if (j < text.size() && !text.at(j).isLetter()) {
                    if (text.at(j) == QLatin1Char('\'') && j + 2 < text.size()) {
                        bool ok = false;
                        const int code = text.mid(j + 1, 2).toInt(&ok, 16);
                        if (ok)
                            plain += codepage::fromAnsi(QByteArray(1, char(code)));
                        i = j + 2;
                    } else {
                        plain += text.at(j);
                        i = j;
                    }
                    continue;
                }
                // A control word is its letters, an optional numeric parameter (with "-") and one
                // delimiting space; "\par " and "\line " become line breaks, "\tab" a tab, and
                // words like "\fs24 " vanish. i is set to j - 1 because the loop adds one.
                while (j < text.size() && text.at(j).isLetter())
                    ++j;
                const QString word = text.mid(i + 1, j - i - 1);
                while (j < text.size() && (text.at(j).isDigit() || text.at(j) == QLatin1Char('-')))
                    ++j;
                if (j < text.size() && text.at(j) == QLatin1Char(' '))
                    ++j;
                if (word == QLatin1String("par") || word == QLatin1String("line"))
                    plain += QLatin1Char('\n');
                else if (word == QLatin1String("tab"))
                    plain += QLatin1Char('\t');
                i = j - 1;
            } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
                plain += c;
            }
        }
        text = plain;
    }
    Order().Header.set(QStringLiteral("auftragstext"), text);
    return true;
}

// ---- drawings ------------------------------------------------------------------------------

void ArrangeDrawings(QSplitter* imagePanel, QWidget* secondImage, int mode)
{
    if (!imagePanel || !secondImage)
        return;
    // The second image is hidden first, so mode 0, or any mode other than 1 and 2, leaves the
    // first image alone.
    secondImage->hide();
    QCoreApplication::processEvents();
    if (mode == 1 || mode == 2) {
        imagePanel->setOrientation(mode == 1 ? Qt::Horizontal : Qt::Vertical);
        secondImage->show();
        const int total = mode == 1 ? imagePanel->width() : imagePanel->height();
        // Example: a total of 801 gives the second image 400 and the first 401; std::max keeps
        // each pane at least 1 pixel even for a total of 0.
        const int half = std::max(1, total / 2);
        imagePanel->setSizes({std::max(1, total - half), half});
    }
}

bool EditDrawing(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString disk = ToDiskPath(fileName);
    // A missing drawing is made empty; a link found at its name is no
    // drawing of this order and is not opened.
    int handle = -1;
    // A missing drawing is created empty; any open error is reported with the reason and the given
    // name, and nothing is edited.
    if (const int error = filehandle::openPlain(disk, filehandle::Open::Read, filehandle::Missing::Create, &handle);
        error != 0) {
        platform::showNotice(filehandle::openReason(error, disk) + QStringLiteral("\r\n") + fileName, platform::Icon::Error);
        return false;
    }
    ::close(handle);
    const QString editor = ImageEditorProgram();
    // With no editor set or found, the notice lists the editors searched; with one set that is not
    // on PATH, it names that one.
    if (editor.isEmpty() || platform::findProgram(editor).isEmpty()) {
        platform::showNotice(QStringLiteral("Kein Bildbearbeitungsprogramm gefunden (anstelle von MSPAINT.EXE).\r\n")
                                 + (editor.isEmpty() ? QStringLiteral("Gesucht: pinta, kolourpaint, mtpaint, gimp") : editor),
                             platform::Icon::Error);
        return false;
    }
    QString refused;
    // The editor's exit code is not looked at; only a refusal by the name gate keeps the image
    // from being reloaded.
    RunAndWait(namegate::Named::own(editor), QStringList{disk}, QString(), &refused);
    if (!refused.isEmpty()) {
        platform::showNotice(refused, platform::Icon::Error);
        return false;
    }
    return true;
}
