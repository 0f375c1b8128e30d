/*
 * Builds the label print dialog and the used-labels question, turns the print dialog's answer into
 * a print, a preview or a CSV export, and writes that CSV file. ShowLabelPrintDialog selects every
 * material of the print dialog's list, shows TEtikettenForm and maps its result code (1 print, 6
 * preview, 10 save file) to PrintDocumentsByName or ExportLabelsCsv. The chosen label name is
 * shared with the print dialog through FO_Drucken().etikett, copied in before and back after each
 * dialog. The export reads that label file, collects records either per order row or per
 * optimisation result line, and writes each record as Count identical quoted lines.
 */
#include "reports/LabelPrintDialog.h"

#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/CutSize.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "reports/FormControls.h"
#include "reports/LabelFile.h"
#include "reports/LabelSheet.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "platform/ListRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Order-grid columns of a CSV line.
constexpr int kCsvColumns = 29;

// Every field, the last of a line included, is closed by ";": for example quoted("12,5") gives
// "12,5"; with its quotes.
QString quoted(const QString& value) { return QLatin1Char('"') + value + QStringLiteral("\";"); }

} // namespace

// ------------------------------------------------------------ the dialogs

TEtikettenForm::TEtikettenForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EtikettenForm"));
    setWindowTitle(QStringLiteral("Etiketten drucken"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("Etikett:"), this));
    // Editable, so a label name that is not among the listed files can be typed in.
    Etikett = new TDropDownCombo(this);
    Etikett->setObjectName(QStringLiteral("Etikett"));
    Etikett->setEditable(true);
    platform::FitRowsToAccents(*Etikett->view());
    // The list is rebuilt on each drop-down, so .ETK files that appear while the dialog is open
    // are offered too.
    Etikett->OnDropDown = [this] { EtikettDropDown(); };
    row->addWidget(Etikett, 1);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtn1 = formcontrols::pushButton(this, buttons, "BitBtn1", QStringLiteral("Etiketten bearbeiten"));
    BitBtn5 = formcontrols::pushButton(this, buttons, "BitBtn5", QStringLiteral("Material-Auswahl"));
    auto* outputs = new QHBoxLayout;
    layout->addLayout(outputs);
    BitBtn6 = formcontrols::pushButton(this, outputs, "BitBtn6", QStringLiteral("Datei speichern"));
    BitBtn3 = formcontrols::pushButton(this, outputs, "BitBtn3", QStringLiteral("Vorschau"));
    BitBtn4 = formcontrols::pushButton(this, outputs, "BitBtn4", QStringLiteral("Drucken"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Works on the print dialog's material list, not on anything of this form.
    connect(BitBtn5, &QPushButton::clicked, this, [] { ChooseLabelMaterials(); });
    // Closes with 10 without the label check of preview and print; ShowLabelPrintDialog then asks
    // where to save the file.
    connect(BitBtn6, &QPushButton::clicked, this, [this] { done(10); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { OutputClick(6); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { OutputClick(1); });
}

void TEtikettenForm::OutputClick(int result)
{
    // A name of blanks only counts as no label.
    if (Etikett->currentText().trimmed().isEmpty()) {
        platform::showMessage(QStringLiteral("Bitte ein Etikett auswählen."));
        Etikett->setFocus();
        return;
    }
    done(result);
}

void TEtikettenForm::EtikettDropDown()
{
    QStringList files;
    // Lists the .ETK files of the program's home directory.
    ListFiles(files, JoinPath(Program().HomeDirectory, QStringLiteral("*.ETK")), true, false, FileAttrArchive);
    // Sorted without regard to case, so the order does not depend on how the file system returns
    // names.
    files.sort(Qt::CaseInsensitive);
    // The text is kept because clear() also empties an editable combo's edit; setting it back
    // after the refill keeps the typed or chosen name.
    const QString text = Etikett->currentText();
    Etikett->clear();
    Etikett->addItems(files);
    Etikett->setCurrentText(text);
}

// Hands the current name to the print dialog's label edit and clicks its BitBtn3, which
// RegisterLabelPrinting connects to ShowLabelDesigner; whatever name the edit holds after the
// click returns becomes this dialog's choice.
void TEtikettenForm::BitBtn1Click()
{
    FO_Drucken().etikett->setText(Etikett->currentText());
    FO_Drucken().BitBtn3->click();
    Etikett->setCurrentText(FO_Drucken().etikett->text());
}

TEtikettenEingabeForm::TEtikettenEingabeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EtikettenEingabeForm"));
    setWindowTitle(QStringLiteral("Etikettendruck"));
    auto* layout = new QVBoxLayout(this);
    auto* range = new QGroupBox(this);
    range->setObjectName(QStringLiteral("SeitenbereichBox"));
    auto* rangeLayout = new QVBoxLayout(range);
    // Button ids 0 ("Alle Seiten") and 1 ("Von Seite") are what AskUsedLabels selects by.
    Seitenbereich = new QButtonGroup(this);
    Seitenbereich->setObjectName(QStringLiteral("Seitenbereich"));
    auto* all = new QRadioButton(QStringLiteral("Alle Seiten"), range);
    auto* from = new QRadioButton(QStringLiteral("Von Seite"), range);
    Seitenbereich->addButton(all, 0);
    Seitenbereich->addButton(from, 1);
    rangeLayout->addWidget(all);
    auto* fromRow = new QHBoxLayout;
    rangeLayout->addLayout(fromRow);
    fromRow->addWidget(from);
    VON_seite = new QLineEdit(range);
    VON_seite->setObjectName(QStringLiteral("VON_seite"));
    // Three characters allow page numbers up to 999.
    VON_seite->setMaxLength(3);
    Bis_Seite = new QLineEdit(range);
    Bis_Seite->setObjectName(QStringLiteral("Bis_Seite"));
    Bis_Seite->setMaxLength(3);
    fromRow->addWidget(VON_seite);
    fromRow->addWidget(new QLabel(QStringLiteral("bis"), range));
    fromRow->addWidget(Bis_Seite);
    layout->addWidget(range);
    auto* used = new QGroupBox(QStringLiteral("Verbrauchte Etiketten"), this);
    auto* usedLayout = new QHBoxLayout(used);
    Anzahl = new QSpinBox(used);
    Anzahl->setObjectName(QStringLiteral("Anzahl"));
    // The number of labels already taken from the first sheet, 0 to 9999.
    Anzahl->setRange(0, 9999);
    usedLayout->addWidget(Anzahl);
    layout->addWidget(used);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* ok = formcontrols::pushButton(this, buttons, "BitBtn1", QStringLiteral("OK"));
    auto* cancel = formcontrols::pushButton(this, buttons, "BitBtn2", QStringLiteral("Abbrechen"));
    // AskUsedLabels treats 1 as OK and any other result as cancel.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

TEtikettenForm& EtikettenForm()
{
    // Made on the first call without a parent and returned on every later call, so the form and
    // what it holds last for the program's run.
    static TEtikettenForm* form = nullptr;
    if (!form)
        form = new TEtikettenForm;
    return *form;
}

TEtikettenEingabeForm& EtikettenEingabeForm()
{
    static TEtikettenEingabeForm* form = nullptr;
    if (!form)
        form = new TEtikettenEingabeForm;
    return *form;
}

void ShowLabelPrintDialog()
{
    TEtikettenForm& form = EtikettenForm();
    // Relative label names are read from the home directory.
    QDir::setCurrent(Program().HomeDirectory);
    // The material list is refilled and then wholly checked, so each opening starts with every
    // material selected and earlier "Material-Auswahl" choices are dropped.
    FillPrintMaterialList();
    QListWidget* list = FO_Drucken().Druck_platten;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
    form.Etikett->setCurrentText(FO_Drucken().etikett->text());
    const int result = PrintDialogExec()(form);
    // Copied back whatever the result, cancel included, so a name typed here stays in the print
    // dialog.
    FO_Drucken().etikett->setText(form.Etikett->currentText());
    switch (result) {
    // "D" goes to the label printer unless it is "Monitor"; "A" (preview) shows the made file (see
    // outputLabelSheet).
    case 1: PrintDocumentsByName(QStringLiteral("D"), QStringLiteral("ETIKETT")); break;
    case 6: PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT")); break;
    case 10: {
        // A preset "EtikettenDatei" suggests the folder and name; without one the dialog starts in
        // the home directory with no name.
        const QString preset = settings::text(QStringLiteral("EtikettenDatei"));
        const QString path = preset.isEmpty() ? QString() : ToDiskPath(ResolvePathMacros(preset));
        const std::optional<platform::FileChoice> choice = platform::chooseSaveFile(
            QStringLiteral("Datei speichern"), QStringLiteral("Textdateien (*.TXT)|*.TXT|Alle Dateien|*.*"),
            path.isEmpty() ? Program().HomeDirectory : QFileInfo(path).absolutePath(),
            path.isEmpty() ? QString() : QFileInfo(path).fileName(), 0, QStringLiteral("TXT"));
        // Cancelling the save dialog writes nothing; the chosen name is passed as the user's own,
        // unlike the setting-named file RegisterLabelPrinting passes.
        if (choice)
            ExportLabelsCsv(namegate::Named::own(choice->path));
        break;
    }
    default: break;
    }
}

void ChooseLabelMaterials()
{
    QListWidget* list = FO_Drucken().Druck_platten;
    platform::DialogRequest r;
    r.kind = platform::DialogRequest::Kind::CheckList;
    r.caption = QStringLiteral("Material-Auswahl");
    r.buttons = {platform::Button::Ok, platform::Button::Cancel};
    // r.checked holds the indexes of the checked entries, so the check list opens as the materials
    // stand now.
    for (int i = 0; i < list->count(); ++i) {
        r.items << list->item(i)->text();
        if (list->item(i)->checkState() == Qt::Checked)
            r.checked << i;
    }
    const platform::DialogAnswer a = platform::dialogs().exec(r);
    // Cancel leaves every check as it was; on OK each entry is set from the answer.
    if (a.button != platform::Button::Ok)
        return;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(a.checked.contains(i) ? Qt::Checked : Qt::Unchecked);
}

bool AskUsedLabels(QString& usedCount, QLineEdit* pageFrom, QLineEdit* pageTo)
{
    // The form is reset on each call: every page, from page 1, no end page and no used labels, so
    // earlier answers are not offered again.
    TEtikettenEingabeForm& form = EtikettenEingabeForm();
    form.Seitenbereich->button(0)->setChecked(true);
    form.VON_seite->setText(QStringLiteral("1"));
    form.Bis_Seite->clear();
    form.Anzahl->setValue(0);
    // With no one there to answer, the sheet counts as new: no labels used,
    // every page. A person who cancels the question cancels the print.
    if (PrintDialogExec()(form) != 1 && !Unattended())
        return false;
    // The count goes back as decimal text; CollectLabelItems turns it into that many blank labels
    // at the start of the sheet.
    usedCount = QString::number(form.Anzahl->value());
    // Either edit may be null, and then that part of the range is not handed back.
    if (pageFrom)
        pageFrom->setText(form.VON_seite->text());
    if (pageTo)
        pageTo->setText(form.Bis_Seite->text());
    return true;
}

// -------------------------------------------------------------- CSV file

bool RowCutSizeMm(int row, double& length, double& width)
{
    // Rows of 0 or below are offcuts, which have no order row to size.
    if (row <= 0)
        return false;
    // Columns 5 and 6 are taken in tenths of a millimetre, e.g. 600.4 becomes 6004; PartCutSize
    // adjusts both and they are divided back to mm.
    int l = int(std::nearbyint(TextToFloat(orderreading::Cell(5, row)) * 10));
    int w = int(std::nearbyint(TextToFloat(orderreading::Cell(6, row)) * 10));
    cutsize::PartCutSize(l, w, orderreading::Rows(), row, QLatin1Char('P'), cutsize::Options::fromSettings(),
                         orderreading::Lookup());
    length = l / 10.0;
    width = w / 10.0;
    return true;
}

namespace {
// Letters in the size cell choose the size: F keeps the value, Z adds only the oversize, R deducts
// edge thickness and then adds the oversize; with none of them the layout's cut-size option gives
// the full cut size, else the value stays.
double adjustCsvSize(const QString& cellText, int row, double value, bool isLength)
{
    const auto pick = [isLength](double l, double w) { return isLength ? l : w; };
    if (cellText.contains(QLatin1Char('F')))
        return value;
    // The cut-size functions work on length and width together, so the other dimension is read
    // from its own column.
    const double other = TextToFloat(orderreading::Cell(isLength ? 6 : 5, row));
    // Rounded to tenths away from zero, e.g. 1200.55 mm gives 12006.
    int l = int(RoundHalfAway((isLength ? value : other) * 10));
    int w = int(RoundHalfAway((isLength ? other : value) * 10));
    if (cellText.contains(QLatin1Char('Z'))) {
        cutsize::ApplyOversize(l, w, orderreading::Rows(), row, QLatin1Char('P'), cutsize::Options::fromSettings(),
                               orderreading::Lookup());
        // pick takes the adjusted dimension asked for, still in tenths, so it is divided by 10.
        return pick(l, w) / 10.0;
    }
    if (cellText.contains(QLatin1Char('R'))) {
        cutsize::DeductEdgeThickness(l, w, orderreading::Rows(), row, orderreading::Lookup());
        cutsize::ApplyOversize(l, w, orderreading::Rows(), row, QLatin1Char('P'), cutsize::Options::fromSettings(),
                               orderreading::Lookup());
        return pick(l, w) / 10.0;
    }
    if (fo_etikettendef().EtikettenZuschnittsmass->isChecked()) {
        double cl = 0, cw = 0;
        if (RowCutSizeMm(row, cl, cw))
            return pick(cl, cw);
    }
    return value;
}
} // namespace

double AdjustCsvLength(const QString& cellText, int row, double value)
{
    return adjustCsvSize(cellText, row, value, true);
}

double AdjustCsvWidth(const QString& cellText, int row, double value)
{
    return adjustCsvSize(cellText, row, value, false);
}

QString RefusedLabelRow(int row)
{
    // Problems are joined with blanks, e.g. row 7 with two problems gives "Zeile 7: " and both
    // texts.
    const QStringList p = cutsize::OrderRowPartProblems(orderreading::Rows(), row, orderreading::Lookup(),
                                                        cutsize::Options::fromSettings());
    return p.isEmpty() ? QString() : QStringLiteral("Zeile %1: ").arg(row) + p.join(QLatin1Char(' '));
}

QList<LabelCsvRecord> CollectCsvLabelRecords(QStringList* refused)
{
    QList<LabelCsvRecord> records;
    Tfo_etikettendef& d = fo_etikettendef();
    // Any sort choice but index 1 labels per order row; index 1 labels per optimisation result
    // line.
    if (d.ItemIndex(d.Etiketten_sortierung) != 1) {
        for (int row = 1; row <= orderreading::LastRow(); ++row) {
            // Excluded materials and rows with both sizes 0 are skipped without being listed as
            // refused.
            if (MaterialExcludedFromPrint(orderreading::Cell(4, row)) ||
                (TextToFloat(orderreading::Cell(5, row)) == 0 && TextToFloat(orderreading::Cell(6, row)) == 0))
                continue;
            // Refused rows are listed only when the caller asked for the list, and get no record
            // either way.
            if (const QString r = RefusedLabelRow(row); !r.isEmpty()) {
                if (refused)
                    *refused << r;
                continue;
            }
            LabelCsvRecord r;
            r.Row = row;
            // Rows in this mode only give part records: offcuts are not collected even with
            // "Restetiketten" checked.
            r.Count = TextToInt(orderreading::Cell(2, row));
            records << r;
        }
        return records;
    }
    // Result lines carry the plan's material and repeat count; 'T' blocks are parts, other blocks
    // offcuts.
    ForEachLabelResultLine([&](const TLabelResultLine& line) {
        if (MaterialExcludedFromPrint(line.Material))
            return;
        LabelCsvRecord r;
        r.PlanNumber = line.Plan;
        r.Count = line.Repeat;
        if (line.Block.kind == QLatin1Char('T')) {
            if (d.NurRestetiketten->isChecked())
                return;
            r.Row = ParseInt(line.Block.field3, 0);
            // The plan's repeat times the block's pieces, e.g. a plan cut 3 times with 2 pieces in
            // the block gives 6 labels.
            r.Count *= line.Block.pieces();
        } else {
            if (!d.Restetiketten->isChecked())
                return;
            r.Kind = QLatin1Char('R');
            // The negative index tells offcut records apart and keeps them off the order rows.
            r.Row = -line.Index;
            r.Material = line.Material.left(80);
            r.RemnantId = line.Block.field3.left(4);
            // Block sizes are in tenths of a millimetre.
            r.Length = line.Block.length / 10.0;
            r.Width = line.Block.width / 10.0;
        }
        records << r;
    });
    return records;
}

QString LabelCsvText(const QList<LabelCsvRecord>& records)
{
    const QString crlf = QStringLiteral("\r\n");
    const TMyStringGrid& grid = Order().SG_Quorix;
    QString text = quoted(QStringLiteral("Auftrag"));
    // The header has "Auftrag" plus 29 headings, 30 fields, as each data line has.
    for (int c = 0; c < kCsvColumns; ++c)
        text += quoted(grid.GetCells(c, 0));
    text += crlf;
    const QString order = FileNameOnly(Order().CurrentOrderFile);
    for (const LabelCsvRecord& r : records) {
        // Column 0 of a data line is the record's row number, negative for offcuts, so columns 1
        // to 28 follow it.
        QString line = quoted(order) + quoted(QString::number(r.Row));
        for (int c = 1; c < kCsvColumns; ++c) {
            QString value;
            // An offcut fills columns 1 to 6 only; the other columns stay as empty quoted fields.
            if (r.Kind == QLatin1Char('R')) {
                switch (c) {
                case 1: value = QStringLiteral("R ") + r.RemnantId; break;
                case 2: value = QString::number(r.Count); break;
                case 3: value = QStringLiteral("Restplatte"); break;
                case 4: value = r.Material; break;
                case 5: value = FloatToStrGeneral(r.Length); break;
                case 6: value = FloatToStrGeneral(r.Width); break;
                default: break;
                }
            } else {
                // Part values come from the order row as they stand, only the sizes in columns 5
                // and 6 being adjusted.
                value = orderreading::Cell(c, r.Row);
                if (c == 5)
                    value = FloatToStrGeneral(AdjustCsvLength(value, r.Row, TextToFloat(value)));
                else if (c == 6)
                    value = FloatToStrGeneral(AdjustCsvWidth(value, r.Row, TextToFloat(value)));
            }
            line += quoted(value);
        }
        line += crlf;
        // A record with Count 3 writes three identical lines; a count of 0 or less writes none.
        for (int n = 0; n < r.Count; ++n)
            text += line;
    }
    return text;
}

bool ExportLabelsCsv(const namegate::Named& fileName)
{
    // An empty name fails without any notice.
    if (fileName.isEmpty())
        return false;
    // Macros are resolved first, so the name gate judges the path that would be written.
    const QString path = ToDiskPath(ResolvePathMacros(fileName.text()));
    // Judged before anything of the order is read or written.
    if (const QString refused = namegate::refusal(fileName, path, namegate::Use::Replace); !refused.isEmpty()) {
        platform::showMessage(QStringLiteral("Die Etiketten-Datei wird nicht gespeichert:\r\n") + refused);
        return false;
    }
    QDir::setCurrent(Program().HomeDirectory);
    QString layout = FO_Drucken().etikett->text();
    // A relative label name is taken from the home directory.
    if (!layout.isEmpty() && IsRelativePath(layout))
        layout = JoinPath(Program().HomeDirectory, layout);
    // If the label file cannot be read nothing is collected or written.
    if (!ReadLabelFile(layout))
        return false;
    QStringList refused;
    const QString text = LabelCsvText(CollectCsvLabelRecords(&refused));
    // The whole text is written in one call; its reason is shown on failure.
    const atomicfile::WriteResult r = atomicfile::writeText(path, text);
    if (!r) {
        platform::showMessage(QStringLiteral("Die Etiketten-Datei ") + path +
                              QStringLiteral(" konnte nicht gespeichert werden.\r\n") + r.reason);
        return false;
    }
    QString done = QStringLiteral("Daten wurden in ") + path + QStringLiteral(" gespeichert");
    // Rows left out are listed after a successful write, so the file's user knows which parts have
    // no label.
    if (!refused.isEmpty())
        done += QStringLiteral("\r\nFür diese Zeilen sind keine Etiketten darin, da ihre Teile nicht optimiert werden:\r\n") +
                refused.join(QStringLiteral("\r\n"));
    platform::showMessage(done);
    return true;
}
