/*
 * Produces the workshop outputs of an order. Report buttons print or merge documents. A production
 * run writes each ticked item of a production set into the production folder. The file
 * FertigungsDokumente.INI is worked through to print documents per pallet and merge them into one
 * PDF. Notices go to message boxes, or to the batch log in a batch run. Steps that fail during a
 * run are gathered in one shared list that the run's closing notice reports, while a growing hint
 * window shows its progress. External programs are found through settings or the program folder,
 * run and waited for.
 */
#include "app/ProductionDocuments.h"

#include "platform/CrashReport.h"
#include "workspace/Booking.h"
#include "app/HelpAndPrograms.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "app/MainWindow.h"
#include "export/Services.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/PalletForm.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/PdfMerge.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "reports/Services.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolBar>

#include <exception>
#include <optional>

namespace {

const QString crlf = QStringLiteral("\r\n");

// A notice of this module: a message, in a batch a line of the batch log.
void tell(const QString& text, platform::Icon icon = platform::Icon::Information)
{
    // In a batch, line breaks become spaces so each notice stays on one log line.
    if (Program().BatchRunning)
        WriteBatchLogLine(QString(text).replace(crlf, QStringLiteral(" ")));
    else
        platform::showNotice(text, icon);
}
void tellError(const QString& text) { tell(text, platform::Icon::Error); }

QString orderName() { return FileNameNoExt(Order().CurrentOrderFile); }

QString orderFilePath()
{
    const QString file = Order().CurrentOrderFile;
    // Empty when no order file is set; otherwise the absolute disk path.
    return file.isEmpty() ? QString() : QFileInfo(ToDiskPath(file)).absoluteFilePath();
}

// The home folder, then the folder of a path setting, the value of the
// setting `control` (a folder that cannot be entered, or one the file that
// gave the setting may not lead the outputs to, leaves the home folder;
// `refused` says why of the latter). False when that happened.
bool enterFolder(const QString& setting, const QString& control, QString* refused = nullptr)
{
    // The home folder is entered first, so every early return leaves the home folder as the
    // current folder.
    platform::setCurrentFolder(Program().HomeDirectory);
    if (setting.isEmpty())
        return true;
    // A setting whose macros resolve to nothing fails with no refusal text.
    const QString resolved = ResolvePathMacros(setting);
    if (resolved.isEmpty())
        return false;
    if (const QString refusal = settings::folderRefusal(control, ToDiskPath(resolved)); !refusal.isEmpty()) {
        if (refused)
            *refused = refusal;
        return false;
    }
    return platform::setCurrentFolder(ToDiskPath(resolved));
}

// Merged documents go into the PDF folder; one the settings may not lead
// them to is said, and they go into the home folder.
void enterPdfFolder()
{
    QString refused;
    // Only a refusal is reported. A folder that just cannot be entered stays silent, and the
    // merged files go into the home folder.
    if (!enterFolder(settings::text(QStringLiteral("PDF_Pfad")), QStringLiteral("PDF_Pfad"), &refused) &&
        !refused.isEmpty())
        tellError(refused);
}

QString productionFolderSetting()
{
    const QString workshop = settings::text(QStringLiteral("Werkstattpfad"));
    // Werkstattpfad wins, and PDF_Pfad is used when it is empty. productionFolderControl picks the
    // matching name, so a refusal names the right setting.
    return workshop.isEmpty() ? settings::text(QStringLiteral("PDF_Pfad")) : workshop;
}

// The setting productionFolderSetting takes its folder from.
QString productionFolderControl()
{
    return settings::text(QStringLiteral("Werkstattpfad")).isEmpty() ? QStringLiteral("PDF_Pfad")
                                                                     : QStringLiteral("Werkstattpfad");
}

// ---- the hint window of a production run ----

QStringList& progressLines()
{
    // The lines persist across calls; ProduceDocuments clears them at the start of each run.
    static QStringList lines;
    return lines;
}

void progress(const QString& line)
{
    progressLines() << line;
    // The hint is placed 400, 140 from the main window's frame corner, or at 400, 140 itself when
    // there is no main window.
    int x = 400, y = 140;
    if (Form1) {
        x += Form1->frameGeometry().left();
        y += Form1->frameGeometry().top();
    }
    // The hint shows every line since the last clear, so it grows with each step.
    ShowHintAt(progressLines().join(QLatin1Char('\n')), x, y);
}

// Steps of a production run that failed; the run's closing notice names them.
QStringList& failedSteps()
{
    static QStringList steps;
    return steps;
}

// The PDF file of a document begun since the mark (the print service's
// current output file); none when no document was begun or its file is not
// there.
qsizetype documentMark() { return PrintOutputSettings().MergeFileList.size(); }
QStringList documentsSince(qsizetype mark)
{
    const QString file = LastReportFileName();
    if (documentMark() <= mark || file.isEmpty() || !QFileInfo::exists(ToDiskPath(file)))
        return {};
    return {file};
}

// The merge list of the documents file: a copy of each document as it was
// written, so that a document made again for the next pallet (same file
// name) does not take the place of the one before.
class MergeParts {
public:
    void add(const QStringList& files)
    {
        for (const QString& file : files) {
            // Copies are numbered by the parts gathered so far, so the third good copy is
            // 0003.PDF. A copy that fails puts the original path into failed_ and uses up no
            // number.
            const QString copy = dir_.filePath(QStringLiteral("%1.PDF").arg(parts_.size() + 1, 4, 10, QLatin1Char('0')));
            if (dir_.isValid() && QFile::copy(ToDiskPath(file), copy))
                parts_ << copy;
            else
                failed_ << file;
        }
    }
    const QStringList& parts() const { return parts_; }
    const QStringList& failed() const { return failed_; }
    // A list holding only failures is not empty, so the merge step still reports them.
    bool isEmpty() const { return parts_.isEmpty() && failed_.isEmpty(); }

private:
    // With QTemporaryDir's default auto-removal, the folder and its copies go away with the
    // object.
    QTemporaryDir dir_;
    QStringList parts_, failed_;
};

// Keys are compared as the bytes toAnsi gives, not as QString, so their order follows those bytes.
QByteArray keyBytes(const QString& key) { return codepage::toAnsi(key); }

// The smallest pallet key above current: MaterialShortCode of the remarks of
// the rows whose material, quantity, length and width are filled, compared
// as bytes and below "ÿ". "" when none is left.
QString nextPalletKey(const QString& current)
{
    // Each call scans every row. Starting from "" and passing each result back steps through the
    // distinct keys in byte order: keys B, A, B give A, then B, then "".
    const OrderGrid& g = Order().SG_Quorix;
    const QByteArray low = keyBytes(current);
    QByteArray best("\xFF");
    QString bestKey;
    for (int row = 1; row < g.GetRowCount(); ++row) {
        if (g.GetCells(ColMaterial, row).isEmpty() || g.GetCells(ColMenge, row).isEmpty() ||
            g.GetCells(ColLaenge, row).isEmpty() || g.GetCells(ColBreite, row).isEmpty())
            continue;
        const QString key = MaterialShortCode(g.GetCells(ColBemerkung, row));
        const QByteArray bytes = keyBytes(key);
        // Strictly above current, so an empty key is never chosen, and a key whose bytes sort at
        // or above 0xFF is never returned either.
        if (bytes > low && bytes < best) {
            best = bytes;
            bestKey = key;
        }
    }
    return bestKey;
}

// Value after "=" of a line beginning with the keyword; nullopt otherwise.
bool keywordValue(const QString& line, const QString& keyword, QString& value)
{
    // Only spaces may stand between the keyword and "=", and the keyword matches in any case.
    // "DUPLEX = J" gives "J", while "DUPLEXX=J" and "DUPLEX J" give false.
    if (!line.startsWith(keyword, Qt::CaseInsensitive))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='), keyword.size());
    if (eq < 0 || !line.mid(keyword.size(), eq - keyword.size()).trimmed().isEmpty())
        return false;
    value = line.mid(eq + 1).trimmed();
    return true;
}

// Where an external program is looked for: the key of that name in the main
// settings file's [Programme] (its macros resolved, with that file and its
// writers), else the program folder.
namegate::Named externalProgramName(const QString& settingName, const QString& fileName)
{
    // A configured program gets its macros resolved and keeps where it came from. Without one, the
    // file next to the executable is used under the setting's name.
    const namegate::Named configured = ConfiguredProgram(settingName);
    if (configured.isEmpty())
        return namegate::Named::own(JoinPath(ExePath(), fileName), settingName);
    return configured.withText(ResolvePathMacros(configured.text()));
}

// The path ExternalProgramPath finds for `candidate`.
QString foundProgram(QString candidate)
{
    // The exact name comes first. If it is not found, a name ending in .EXE is tried once more
    // without that ending, so "Tool.EXE" falls back to "Tool". Folders do not count.
    if (const QString found = FindFileNoCase(candidate); !found.isEmpty() && QFileInfo(found).isFile())
        return found;
    if (candidate.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive)) {
        candidate.chop(4);
        if (const QString found = FindFileNoCase(candidate); !found.isEmpty() && QFileInfo(found).isFile())
            return found;
    }
    return {};
}

int runExternal(const QString& settingName, const QString& name, const QStringList& arguments)
{
    const namegate::Named program = externalProgramName(settingName, name);
    const QString path = foundProgram(program.text());
    QString refused = namegate::refusal(program, path, namegate::Use::Program);
    // "Not found" is reported only when nothing refused the program; both cases return -1 and add
    // a failed step.
    if (refused.isEmpty() && path.isEmpty()) {
        tellError(QStringLiteral("Das Programm ") + name + QStringLiteral(" wurde nicht gefunden.") + crlf +
                  QDir::toNativeSeparators(ToDiskPath(program.text())));
        failedSteps() << name;
        return -1;
    }
    // The run itself may also fill refused, and that is reported the same way.
    const int code = refused.isEmpty() ? RunAndWait(program.withText(path), arguments, QString(), &refused) : -1;
    if (!refused.isEmpty()) {
        tellError(refused);
        failedSteps() << name;
        return -1;
    }
    // A nonzero exit code is reported and recorded as a failed step, but is still returned to the
    // caller.
    if (code != 0) {
        tellError(QDir::toNativeSeparators(path) + crlf +
                  QStringLiteral("wurde mit dem Fehlercode %1 beendet.").arg(code));
        failedSteps() << name + QStringLiteral(" (Fehlercode %1)").arg(code);
    }
    return code;
}

} // namespace

// ---- report buttons --------------------------------------------------------------------------

QString MergePdfFiles(const QStringList& parts, const QString& name)
{
    // The target is name.PDF in the PDF folder, or in the home folder. Parts that do not exist are
    // skipped. With none left, nothing is written and an empty string is returned. A merged file
    // is handed to ExecuteFile, and its path is returned.
    enterPdfFolder();
    const QString target = QDir(platform::currentFolder()).absoluteFilePath(name + QStringLiteral(".PDF"));
    QStringList existing;
    for (const QString& part : parts)
        if (QFileInfo::exists(ToDiskPath(part)))
            existing << ToDiskPath(part);
    if (existing.isEmpty())
        return {};
    QString error;
    if (!platform::mergePdfFiles(existing, target, &error)) {
        tellError(QStringLiteral("PDF-Datei konnte nicht erzeugt werden.") + crlf + target +
                  (error.isEmpty() ? QString() : crlf + error));
        return {};
    }
    ExecuteFile(target, QString(), QString(), true);
    return target;
}

void Report1Click(const QString& caption, int tag)
{
    ShowOrderListsPrintPage();
    // A tag of 0 or less prints the documents named by the caption, and a tag from 1 to 9999 picks
    // document code tag - 1.
    if (tag <= 0) {
        PrintDocumentsByName(QStringLiteral("A"), caption);
        return;
    }
    if (tag <= 9999) {
        PrintDocumentsByName(QStringLiteral("A"), QString::number(tag - 1) + QLatin1Char(':') + caption);
        return;
    }
    // Numbered parts 1.PDF, 2.PDF ... in the PDF folder; the merge takes the
    // files the documents were written to.
    TPrintOutputSettings& out = PrintOutputSettings();
    // The merge state is reset so that the list holds only the files from this click.
    out.Merge = true;
    out.MergePartLetter = QLatin1Char('1');
    out.MergeFileList.clear();
    out.MergeFileCount = 0;
    enterPdfFolder();
    // A larger tag packs several codes in base 10000. Tag 30002 prints code 1 first (30002 % 10000
    // = 2), then code 2 (30002 / 10000 = 3).
    for (int rest = tag; rest != 0; rest /= 10000) {
        const int code = rest % 10000 - 1;
        PrintDocumentsByName(QStringLiteral("$"), QString::number(code) + QLatin1Char(':') + caption);
    }
    const QStringList parts = PrintOutputSettings().MergeFileList;
    // The caption names a file in the PDF folder: no folder of its own.
    QString name = caption;
    // Characters not allowed in file names become "_", so "A/B" gives "A_B".
    for (QChar& c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    MergePdfFiles(parts, orderName() + QLatin1Char('_') + name);
}

void ReportButtonClick(const QString& buttonName)
{
    // Only the first button with that name counts; an unknown name does nothing.
    for (const ToolButtonSetting& b : MainSettings().ToolButtons)
        if (b.Name == buttonName) {
            Report1Click(b.Caption, b.Tag);
            return;
        }
}

void ApplyToolButtonSettings(QToolBar* bar)
{
    if (!bar)
        return;
    for (const ToolButtonSetting& b : MainSettings().ToolButtons) {
        // Only actions whose name starts with Report and that are found among the bar's children
        // are changed.
        QAction* a = b.Name.startsWith(QLatin1String("Report")) ? bar->findChild<QAction*>(b.Name) : nullptr;
        if (!a)
            continue;
        if (!b.Caption.isEmpty())
            a->setText(b.Caption);
        a->setToolTip(b.Hint.isEmpty() ? b.Caption : b.Hint);
        // An empty caption hides the button and keeps its old text. The tooltip falls back to the
        // caption.
        a->setVisible(b.Visible && !b.Caption.isEmpty());
    }
}

// ---- production run ----------------------------------------------------------------------------

namespace {
// The default output hooks, which call the printing and export functions directly.
// ProductionOutputsInUse lets them be replaced, and ResetProductionOutputs restores them.
ProductionOutputs doorOutputs()
{
    ProductionOutputs o;
    o.PrintCheckList = [](const QString& letters) { PrintCheckList(letters); };
    o.PrintPackingList = [](const QString& letters) { PrintPackingList(letters); };
    o.PrintWorkInProgressSheet = [](const QString& letters) { PrintWorkInProgressSheet(letters); };
    o.PrintQuantityList = [](const QString& letters, int code) { PrintQuantityList(0, letters, code, false); };
    o.RunMachineExport = [](bool automatic, int filterIndex) { return RunMachineExport(automatic, filterIndex); };
    o.RunOrderExport = [](bool automatic) { return RunOrderExport(automatic); };
    return o;
}
} // namespace

ProductionOutputs& ProductionOutputsInUse()
{
    static ProductionOutputs outputs = doorOutputs();
    return outputs;
}

void ResetProductionOutputs() { ProductionOutputsInUse() = doorOutputs(); }

QStringList ProductionItems(bool secondSet)
{
    // 17 items. Their index matches both the tick characters of the setting and the cases of
    // produceItem.
    QStringList items{
        QStringLiteral("Schnittpläne"), QStringLiteral("Mengenliste"), QStringLiteral("Kalkulation"),
        QStringLiteral("Kanten/Belag"), QStringLiteral("Lieferschein"), QStringLiteral("Export Auftrag"),
        QStringLiteral("Export Maschinendaten"), QStringLiteral("Export Auftragsliste"),
        QStringLiteral("Export Zuschnittsliste"), QStringLiteral("Export REFA"), QStringLiteral("Export CPOUT"),
        QStringLiteral("Export PTX"), QStringLiteral("Originalplattenbedarf"), QStringLiteral("Paletten Checkliste"),
        QStringLiteral("Paletten Packliste"), QStringLiteral("Projekt_Auftrag"), QStringLiteral("Dokumente")};
    // The second set gives item 15 the name of Fertigung2Bezeichnung.
    if (secondSet)
        items[15] = QStringLiteral("Projekt_") + settings::text(QStringLiteral("Fertigung2Bezeichnung"));
    return items;
}

QStringList ProductionProgressLines() { return progressLines(); }

void ToolButton11Click()
{
    bool second = false;
    // With a second production set active, the user picks one of the two. Any answer other than
    // the two buttons cancels, and answer 2 selects the second set.
    if (settings::checked(QStringLiteral("Fertigung2Aktiv"))) {
        const int answer =
            MessageDlgCaptions(QStringLiteral("Bitte auswählen:"), platform::Icon::Question,
                               {QStringLiteral("Fertigung"), settings::text(QStringLiteral("Fertigung2Bezeichnung"))});
        if (answer != 1 && answer != 2)
            return;
        second = answer == 2;
    }
    ProduceDocuments(second);
}

namespace {

// One ticked item of a production set (index 0 to 16) in the production
// folder; item names it in the run's closing notice when it wrote no file.
void produceItem(int item, const QString& itemName, const QString& nameParameter)
{
    const ProductionOutputs& out = ProductionOutputsInUse();
    const QString W = QStringLiteral("W");
    // Every document not saved on the way is named with the item.
    const qsizetype unsavedBefore = UnsavedDocuments().size();
    // Exports report success as a bool, and false is recorded under the item's name.
    auto exported = [&](bool written) {
        if (!written)
            failedSteps() << itemName;
    };
    switch (item) {
    // Printed documents are not checked here; their failures show only as unsaved documents below.
    case 0: PrintDocumentsByName(W, QStringLiteral("Schnittplan")); break;
    case 1: PrintDocumentsByName(W, QStringLiteral("Mengenliste")); break;
    case 2: PrintDocumentsByName(W, QStringLiteral("Kalkulation")); break;
    case 3: PrintDocumentsByName(W, QStringLiteral("Kanten_Belagliste")); break;
    case 4: PrintDocumentsByName(W, QStringLiteral("Lieferschein")); break;
    case 5: exported(out.RunOrderExport(true)); break;
    case 6: exported(out.RunMachineExport(true, 0)); break;
    case 7:
        // List exports return the name of the written file, and an empty name means nothing was
        // written.
        if (ExportOrderListFile(false).isEmpty())
            failedSteps() << QStringLiteral("Export Auftragsliste");
        break;
    case 8:
        if (ExportCutListFile(false).isEmpty())
            failedSteps() << QStringLiteral("Export Zuschnittsliste");
        break;
    case 9:
        if (REFAExport1Click(false).isEmpty())
            failedSteps() << QStringLiteral("Export REFA");
        break;
    case 10: exported(out.RunMachineExport(true, 10)); break;
    case 11: exported(out.RunMachineExport(true, 4)); break;
    case 12: PrintDocumentsByName(W, QStringLiteral("Planung")); break;
    case 13: PrintDocumentsByName(W, QStringLiteral("Checkliste")); break;
    case 14: PrintDocumentsByName(W, QStringLiteral("Packliste")); break;
    case 15: RunProjectOverview(nameParameter, QString(), false); break;
    // Item 16 works through the documents file, which adds its own failed steps.
    case 16: ProcessProductionDocumentsFile(); break;
    default: break;
    }
    for (const QString& file : UnsavedDocuments().mid(unsavedBefore))
        failedSteps() << itemName + QStringLiteral(": ") + QDir::toNativeSeparators(ToDiskPath(file));
}

} // namespace

bool ProduceDocuments(bool secondSet)
{
    const QString ticks =
        settings::text(secondSet ? QStringLiteral("FertigungCheckbox2") : QStringLiteral("FertigungCheckbox"));
    const QStringList items = ProductionItems(secondSet);
    QList<int> chosen;
    // Ticks are read one character each: 'J' at position i selects item i, so "JNJ" selects items
    // 0 and 2. A tick string shorter than the item list leaves the remaining items off.
    for (int i = 0; i < items.size() && i < ticks.size(); ++i)
        if (ticks.at(i) == QLatin1Char('J'))
            chosen << i;
    if (chosen.isEmpty()) {
        tell(QStringLiteral("In den Grundwerten wurde keine Fertigung eingestellt"));
        return false;
    }
    // For example, the first set gives "/NAME=Auftrag".
    const QString nameParameter =
        QStringLiteral("/NAME=") +
        (secondSet ? settings::text(QStringLiteral("Fertigung2Bezeichnung")) : QStringLiteral("Auftrag"));
    const QString exportParameter =
        settings::text(secondSet ? QStringLiteral("QuorixExportParameter2") : QStringLiteral("QuorixExportParameter1"));

    // Both shared lists start empty for each run.
    progressLines().clear();
    failedSteps().clear();
    // The hint window is hidden on every way out, including early returns and exceptions.
    struct HintCloser {
        ~HintCloser() { HideHint(); }
    } closeHint;
    bool done = false;
    try {
        // Without an optimisation result, one is made first, through the pallet optimisation or
        // the optimisation form. If there is still none afterwards, the run returns false.
        if (Order().OptimisationResult.isEmpty()) {
            if (Program().PalletMode) {
                ShowPalletOptimisation(true);
            } else {
                TOptForm* f = OptForm() ? OptForm() : CreateOptForm();
                f->CollectOrderMaterials();
                f->BB_OptimierungClick();
            }
            if (Order().OptimisationResult.isEmpty())
                return false;
        }
        progress(QStringLiteral("Daten für Fertigung speichern:"));
        const QString folder = productionFolderSetting();
        const QString folderControl = productionFolderControl();
        if (!folder.isEmpty())
            progress(QStringLiteral("Verzeichnis: ") + folder);
        progress(QString());

        if (!OrderFileWrite(false, false, false)) {
            // The save said why; nothing is produced from an order that is not on disk.
            tell(QStringLiteral("Nicht alle Daten für die Fertigung wurden gespeichert:") + crlf +
                 QStringLiteral("Speichern des Auftrags"));
            return false;
        }
        // A save that succeeds but leaves no file name also stops the run.
        if (Order().CurrentOrderFile.isEmpty())
            return false;
        // The export mark is kept so that a partial run can put it back.
        const bool markBefore = Order().Header.checked(QStringLiteral("ExportStatus"));
        // Stock is booked only when the order is not marked Verbucht. A failure is recorded, and
        // the run goes on.
        if (!Order().Header.checked(QStringLiteral("Verbucht"))) {
            progress(QStringLiteral("Bestand verbuchen"));
            if (!BookStock(false, true))
                failedSteps() << QStringLiteral("Bestand verbuchen");
        }
        // A production folder that cannot be entered: the run goes on in the
        // home folder, but its files are not where the workshop looks.
        // One the settings may not lead the outputs to: the same, and why.
        const auto enterProductionFolder = [&folder, &folderControl] {
            QString refused;
            if (enterFolder(folder, folderControl, &refused))
                return;
            const QString missing = refused.isEmpty() ? QStringLiteral("Verzeichnis nicht gefunden: ") + folder : refused;
            // A folder problem is listed once, although each item enters the folder again.
            if (!failedSteps().contains(missing))
                failedSteps() << missing;
        };
        for (int item : chosen) {
            progress(items.at(item));
            // The folder is entered again before each item, because an item may leave another
            // folder current.
            enterProductionFolder();
            produceItem(item, items.at(item), nameParameter);
        }
        // The configured external export runs after all items, with the same name parameter added.
        if (!exportParameter.isEmpty()) {
            enterProductionFolder();
            RunExternalExport(exportParameter + QLatin1Char(' ') + nameParameter);
        }
        // Only a run with no failed step sets the export mark and reports success.
        if (failedSteps().isEmpty()) {
            Order().Header.set(QStringLiteral("ExportStatus"), true);
            tell(QStringLiteral("Alle Daten für die Fertigung wurden gespeichert"));
            done = true;
        } else {
            // An export that marked the order on its own does not stand for
            // the run: the mark stays as it was before.
            Order().Header.set(QStringLiteral("ExportStatus"), markBefore);
            const QString notWritten = QStringLiteral("Nicht alle Daten für die Fertigung wurden gespeichert:");
            // In a batch, the failed steps go to the order error report, joined by spaces.
            if (Program().BatchRunning)
                ReportOrderError(notWritten, failedSteps().join(QLatin1Char(' ')));
            else
                tell(notWritten + crlf + failedSteps().join(crlf), platform::Icon::Warning);
        }
    } catch (const std::exception& e) {
        // Any exception ends the run with an error notice; done stays false even when some items
        // were produced.
        tellError(QStringLiteral("Beim Speichern der Daten ist ein Fehler aufgetreten:") + crlf +
                  platform::ExceptionText(e));
    } catch (...) {
        tellError(QStringLiteral("Beim Speichern der Daten ist ein Fehler aufgetreten:") + crlf +
                  QStringLiteral("Unbekannter Fehler"));
    }
    return done;
}

// ---- the documents file ------------------------------------------------------------------------

QStringList FilesMatchingOrderPattern(const QString& folder, const QString& orderName, const QString& pattern)
{
    QStringList found;
    // Empty patterns, and patterns holding either separator, return no files.
    if (pattern.isEmpty() || pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\')))
        return found;
    // Only files whose names start with the order name and "_", in any case, are tested. The
    // wildcard is matched against the rest of the name.
    const QString prefix = orderName + QLatin1Char('_');
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (MatchWildcard(name.mid(prefix.size()), pattern, true))
            found << dir.absoluteFilePath(name);
    }
    return found;
}

// Reads FertigungsDokumente.INI from the home folder line by line. Keyword lines set duplex and
// showing, DEL lines gather delete patterns, and document lines print into the current folder and
// add copies to a merge list. A block between "(" and ")" is repeated once for each pallet key. At
// the end the copies are merged into the order's _Bearbeitung.PDF, and only after a good merge are
// the DEL patterns applied.
bool ProcessProductionDocumentsFile()
{
    const QString home = Program().HomeDirectory;
    const QString stored = JoinPath(home, QStringLiteral("FertigungsDokumente.INI"));
    const QString path = FindFileNoCase(stored);
    const QString display = path.isEmpty() ? QDir::toNativeSeparators(ToDiskPath(stored)) : path;
    const QStringList lines = codepage::splitLines(path.isEmpty() ? QString() : ReadFileText(path));
    // A missing or empty file is reported and counted as a failed step.
    if (lines.isEmpty()) {
        tellError(display + QStringLiteral(" fehlt"));
        failedSteps() << display + QStringLiteral(" fehlt");
        return false;
    }
    // The documents here are workshop copies under their own names: a merge
    // of the report buttons or the print selection ends here.
    PrintOutputSettings().Merge = false;
    // The folder that is current at the start takes every output, such as the production folder
    // entered by ProduceDocuments.
    const QString folder = platform::currentFolder();
    const QString order = orderName();
    bool ok = true;
    bool duplex = false;
    bool show = false;
    QStringList deletePatterns;
    MergeParts mergeList;
    QString palletKey;
    int blockStart = -1;
    const QString W = QStringLiteral("W");
    const ProductionOutputs& out = ProductionOutputsInUse();

    int i = 0;
    while (i < lines.size()) {
        const QString line = lines.at(i).trimmed();
        // Each pass through "(" moves on to the next pallet key. With keys A and B the block runs
        // for A, then for B, and the third pass finds none and skips past ")", leaving the key
        // empty for the lines after it. An order without pallets skips the block entirely.
        if (line == QLatin1String("(")) {
            blockStart = i;
            palletKey = nextPalletKey(palletKey);
            if (!palletKey.isEmpty()) {
                progress(QStringLiteral("Palette: ") + palletKey);
                ++i;
                continue;
            }
            // Every pallet done: on after the block's end.
            blockStart = -1;
            int end = i + 1;
            // An unclosed block with no pallet left skips to the end of the file.
            while (end < lines.size() && lines.at(end).trimmed() != QLatin1String(")"))
                ++end;
            i = end + 1;
            continue;
        }
        if (line == QLatin1String(")")) {
            // ")" jumps back to its "(", which fetches the next key.
            if (blockStart >= 0)
                i = blockStart;
            else
                ++i; // no block open: nothing to repeat
            continue;
        }
        ++i;
        if (line.isEmpty())
            continue;
        progress(QStringLiteral("Dokumente: ") + line);
        QString value;
        // The mark is taken before each line, so documentsSince sees only what this line printed.
        const qsizetype mark = documentMark();
        if (keywordValue(line, QStringLiteral("DUPLEX"), value)) {
            // DUPLEX=J, in any case, turns duplex on, and any other value turns it off. ANZEIGEN
            // turns showing on unless its value is N. Both start off.
            duplex = value.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0;
        } else if (keywordValue(line, QStringLiteral("ANZEIGEN"), value)) {
            show = value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0;
        } else if (line.compare(QLatin1String("CPOUT"), Qt::CaseInsensitive) == 0) {
            // CPOUT runs the machine export with filter 10 and adds nothing to the merge list.
            out.RunMachineExport(true, 10);
        } else if (line.startsWith(QLatin1String("DEL "), Qt::CaseInsensitive)) {
            // Patterns are only gathered here; they are applied after a good merge.
            deletePatterns << line.mid(4).trimmed();
        } else if (line.compare(QStringLiteral("Projektübersicht"), Qt::CaseInsensitive) == 0) {
            const QString out = QDir(folder).absoluteFilePath(order + QStringLiteral("_ReruvuvAvodevedez.PDF"));
            // A nonzero exit code, already reported by runExternal, fails the line. A run that
            // leaves no file is listed as a failed step.
            if (RunProjectOverview(QString(), out, duplex) != 0) {
                ok = false;
            } else if (QFileInfo::exists(out)) {
                mergeList.add({out});
            } else {
                failedSteps() << out + QStringLiteral(" fehlt");
                ok = false;
            }
        } else if (line.compare(QLatin1String("OriginalPlattenbedarf"), Qt::CaseInsensitive) == 0) {
            out.PrintQuantityList(W, 110);
            mergeList.add(documentsSince(mark));
        } else if (line.compare(QLatin1String("Checkliste"), Qt::CaseInsensitive) == 0) {
            out.PrintCheckList(W);
            mergeList.add(documentsSince(mark));
        } else if (line.compare(QLatin1String("Packliste"), Qt::CaseInsensitive) == 0) {
            // Pallet documents get the current key after "W", so key A gives "WA". Outside a block
            // the key may be empty.
            out.PrintPackingList(W + palletKey);
            mergeList.add(documentsSince(mark));
        } else if (line.compare(QLatin1String("WareInArbeit"), Qt::CaseInsensitive) == 0) {
            out.PrintWorkInProgressSheet(W + palletKey);
            mergeList.add(documentsSince(mark));
        } else {
            tellError(QStringLiteral("Unbekanntes Dokument ") + line + crlf + QStringLiteral(" in ") + display);
            failedSteps() << QStringLiteral("Unbekanntes Dokument ") + line;
            ok = false;
        }
    }
    ClearDuplexPrintPage();
    // With nothing offered for merging, no merged file is written, no file is deleted, and the
    // result so far is returned.
    if (mergeList.isEmpty())
        return ok;

    const QString output = QDir(folder).absoluteFilePath(order + QStringLiteral("_Bearbeitung.PDF"));
    progress(QStringLiteral("Generiere ") + output);
    QString error;
    // Copies that failed prevent the merge and are named in the error. A failed merge without its
    // own text gets a general one.
    if (!mergeList.failed().isEmpty())
        error = QStringLiteral("Nicht lesbar: ") + mergeList.failed().join(QStringLiteral(", "));
    else if (platform::mergePdfFiles(mergeList.parts(), output, &error))
        error.clear();
    else if (error.isEmpty())
        error = QStringLiteral("Unbekannter Fehler");
    if (error.isEmpty()) {
        progress(QStringLiteral("Datei vorhanden ") + output);
        if (show)
            ExecuteFile(output, QString(), QString(), false);
        for (const QString& pattern : deletePatterns) {
            progress(QStringLiteral("DEL ") + order + QLatin1Char('_') + pattern);
            for (const QString& file : FilesMatchingOrderPattern(folder, order, pattern))
                if (QFileInfo(file).absoluteFilePath() != QFileInfo(output).absoluteFilePath())
                    filehandle::removeFile(file);
        }
    } else {
        progress(output + QStringLiteral(" Nicht vorhanden!"));
        tellError(output + QStringLiteral(" konnte nicht generiert werden") + crlf + error);
        failedSteps() << output + QStringLiteral(" konnte nicht generiert werden");
        ok = false;
    }
    progress(QStringLiteral("=== ENDE ==="));
    HideHint();
    return ok;
}

// ---- external programs -------------------------------------------------------------------------

QString ExternalProgramPath(const QString& settingName, const QString& fileName)
{
    // An empty string when the program is not found.
    return foundProgram(externalProgramName(settingName, fileName).text());
}

int RunProjectOverview(const QString& nameParameter, const QString& outputFile, bool duplex)
{
    const QString orderFile = orderFilePath();
    QString out = outputFile;
    // Without an output file, the PDF goes beside the order file and is named after the value of
    // nameParameter. For example, A17.auf with /NAME=Auftrag gives A17_Projekt-Auftrag.PDF.
    if (out.isEmpty()) {
        const qsizetype eq = nameParameter.indexOf(QLatin1Char('='));
        const QString value = eq < 0 ? QString() : nameParameter.mid(eq + 1);
        out = StripExtension(orderFile) + QStringLiteral("_Projekt-") + value + QStringLiteral(".PDF");
    }
    QStringList arguments{orderFile};
    if (!nameParameter.isEmpty())
        arguments << nameParameter;
    arguments << QStringLiteral("/OUTFILE=") + out;
    if (duplex)
        arguments << QStringLiteral("/DUPLEX");
    return runExternal(QStringLiteral("ProjektuebersichtProgramm"), QStringLiteral("ReruvuvAvodevedez.EXE"), arguments);
}

int RunExternalExport(const QString& parameters)
{
    // Arguments: the order file, the split parameters, then a fixed /PDFExtension=Bohrdaten.
    QStringList arguments{orderFilePath()};
    arguments << platform::splitParameters(parameters);
    arguments << QStringLiteral("/PDFExtension=Bohrdaten");
    return runExternal(QStringLiteral("ExportProgramm"), QStringLiteral("QuorixExport.EXE"), arguments);
}

// ---- menu commands -----------------------------------------------------------------------------

QString REFAExport1Click(bool fromMenu)
{
    QString file;
    BuildExportFileName(settings::text(QStringLiteral("RefaPfad")), MainSettings().REFAListe,
                        ListFileExtension(settings::index(QStringLiteral("MatDateiformat"), 0)), file,
                        Order().CurrentOrderFile, QStringLiteral("RefaPfad"));
    // BuildExportFileName fills file. An empty name or a failed export returns an empty string,
    // and only a call from the menu reports success.
    if (file.isEmpty())
        return {};
    if (!ExportMaterialDemand(file, Order().OptimisationResult))
        return {};
    if (fromMenu)
        tell(QStringLiteral(" REFA-Liste wurde nach ") + file + QStringLiteral(" exportiert"));
    return file;
}

namespace {
// Keeps the last file name and filter between calls for as long as the program runs.
struct MasterExportDialogState {
    QString FileName;
    int FilterIndex = 0; // 0 boards, 1 bars, 2 edge bandings
};
MasterExportDialogState& masterExportDialog()
{
    static MasterExportDialogState s;
    return s;
}
} // namespace

bool StammdatenExport1Click()
{
    const QStringList kinds{QStringLiteral("Platten-Stammdaten"), QStringLiteral("Stangen-Stammdaten"),
                            QStringLiteral("Kanten-Stammdaten")};
    const QStringList pathSettings{QStringLiteral("Plattenpfad"), QStringLiteral("Stangenpfad"),
                                   QStringLiteral("Kantenpfad")};
    MasterExportDialogState& dialog = masterExportDialog();
    bool anyPath = false;
    for (const QString& s : pathSettings)
        anyPath = anyPath || !settings::text(s).isEmpty();
    // Without any configured master-data path, the user picks a file, and the chosen filter
    // decides the kind (index + 1).
    if (!anyPath) {
        QString folder;
        QString name = dialog.FileName;
        const QString exportFolder = settings::text(QStringLiteral("Exportpfad"));
        if (!exportFolder.isEmpty()) {
            folder = ToDiskPath(ResolvePathMacros(exportFolder));
            // With an export folder set, only the bare file name of the last choice is offered
            // inside it.
            name = QFileInfo(ToDiskPath(dialog.FileName)).fileName();
        }
        const auto choice = platform::chooseSaveFile(
            QString(),
            QStringLiteral("Platten-Stammdaten|*.*|Stangen-Stammdaten|*.*|Kanten-Stammdaten|*.*"), folder, name,
            dialog.FilterIndex);
        if (!choice)
            return false;
        dialog.FileName = choice->path;
        dialog.FilterIndex = choice->filterIndex;
        return ExportMasterData(choice->filterIndex + 1, choice->path);
    }
    // With paths configured, the user picks a kind from a list, and its path is used with macros
    // resolved. A kind without a path is refused with a notice.
    const int kind = ChooseFromList(dialog.FilterIndex, kinds, QStringLiteral("Stammdaten exportieren"));
    if (kind < 0)
        return false;
    const QString file = settings::text(pathSettings.at(kind));
    if (file.isEmpty()) {
        tell(QStringLiteral("Für ") + kinds.at(kind) + QStringLiteral(" ist in den Grundwerten kein Pfad eingestellt."));
        return false;
    }
    return ExportMasterData(kind + 1, ResolvePathMacros(file));
}

QString GeneralHelpFile(const QString& folder)
{
    // MORVI_Anleitung.PDF is tried first; the first of the two names found wins.
    for (const char* name : {"MORVI_Anleitung.PDF", "QUORIX.PDF"})
        if (const QString found = FindFileNoCase(JoinPath(folder, QString::fromLatin1(name))); !found.isEmpty())
            return found;
    return {};
}

void OpenGeneralHelp()
{
    // The help file is looked for beside the executable.
    const QString file = GeneralHelpFile(ExePath());
    if (file.isEmpty()) {
        OpenManual(); // says that the manual is missing
        return;
    }
    ExecuteFile(file, QString(), QString(), true);
}
