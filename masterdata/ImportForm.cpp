/*
 * Builds the import dialog's controls and wires their events. OK, Abbrechen and Übernahme close
 * the dialog with the results 1, 2 and 6. Als Vorgabe passes the form to SaveImportDefaults and
 * leaves the dialog open. The file button and typed text keep FullFileName in step with the edit,
 * which shows only the name. ChooseImportFile runs the open dialog from ImportHooksInForce, then
 * the sheet choice, and refreshes the type label from FilterText and FilterIndex, so those and
 * InitialFolder must be set before the button is used. The two material drop-downs are refilled
 * each time they open, through the hidden LookupList.
 */
#include "masterdata/ImportForm.h"

#include "workspace/PathMacros.h"
#include "workspace/PickLists.h"
#include "foundation/LibFiles.h"
#include "masterdata/OrderImport.h"
#include "platform/ListRows.h"

#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands the same widget back, so each control is created, named and
// stored in one expression.
template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TImportForm::TImportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Auftrag Importieren"));
    auto* layout = new QVBoxLayout(this);

    ImportTypLabel = named(new QLabel(this), "ImportTypLabel");
    QFont bold = ImportTypLabel->font();
    bold.setBold(true);
    ImportTypLabel->setFont(bold);
    layout->addWidget(ImportTypLabel);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Import-Datei"), this), 0, 0);
    auto* fileRow = new QHBoxLayout;
    ImportDateiDialog = named(new QLineEdit(this), "ImportDateiDialog");
    ImportDateiButton = named(new QToolButton(this), "ImportDateiButton");
    ImportDateiButton->setText(QStringLiteral("..."));
    fileRow->addWidget(ImportDateiDialog, 1);
    fileRow->addWidget(ImportDateiButton);
    grid->addLayout(fileRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Anzahl"), this), 1, 0);
    ImportAnzahl = named(new QSpinBox(this), "ImportAnzahl");
    // The factor starts at 1, so the spin box can never hold 0.
    ImportAnzahl->setRange(1, 999);
    grid->addWidget(ImportAnzahl, 1, 1, Qt::AlignLeft);
    layout->addLayout(grid);

    AuftragHinzufuegen = named(new QRadioButton(QStringLiteral("Daten zum Auftrag hinzufügen"), this), "AuftragHinzufuegen");
    NeuerAuftrag = named(new QRadioButton(QStringLiteral("Daten in neuem Auftrag speichern"), this), "NeuerAuftrag");
    // A new order is preselected. Both radio buttons have the dialog as parent, so Qt makes them
    // exclude each other.
    NeuerAuftrag->setChecked(true);
    layout->addWidget(AuftragHinzufuegen);
    layout->addWidget(NeuerAuftrag);

    auto* excel = named(new QGroupBox(QStringLiteral("Excel-Import"), this), "ExcelImportGroup");
    auto* eg = new QGridLayout(excel);
    eg->addWidget(new QLabel(QStringLiteral("Filter für Arbeitsblätter"), excel), 0, 0);
    ExcelSheetFilter = named(new QLineEdit(excel), "ExcelSheetFilter");
    eg->addWidget(ExcelSheetFilter, 0, 1);
    eg->addWidget(new QLabel(QStringLiteral("Platten-Auswahl"), excel), 1, 0);
    ExcelMaterial = named(new TDropDownCombo(excel), "ExcelMaterial");
    ExcelMaterial->setEditable(true);
    // Entries typed into the editable box go in at their alphabetical place rather than at the
    // end.
    ExcelMaterial->setInsertPolicy(QComboBox::InsertAlphabetically);
    eg->addWidget(ExcelMaterial, 1, 1);
    eg->addWidget(new QLabel(QStringLiteral("Profile-Auswahl"), excel), 2, 0);
    ExcelProfile = named(new TDropDownCombo(excel), "ExcelProfile");
    ExcelProfile->setEditable(true);
    ExcelProfile->setInsertPolicy(QComboBox::InsertAlphabetically);
    for (QComboBox* box : {ExcelMaterial, ExcelProfile})
        platform::FitRowsToAccents(*box->view());
    eg->addWidget(ExcelProfile, 2, 1);
    eg->addWidget(new QLabel(QStringLiteral("Genauigkeit"), excel), 3, 0);
    ExcelGenauigkeit = named(new TDropDownCombo(excel), "ExcelGenauigkeit");
    ExcelGenauigkeit->addItems({QStringLiteral("Ganze mm"), QStringLiteral("1/10 mm")});
    eg->addWidget(ExcelGenauigkeit, 3, 1);
    layout->addWidget(excel);

    LookupList = named(new QListWidget(this), "ImportLookupList");
    platform::FitRowsToAccents(*LookupList);
    // The list stays hidden here. It only buffers the entries that FillMaterialList copies into a
    // drop-down.
    LookupList->hide();

    auto* buttons = new QHBoxLayout;
    OkButton = named(new QPushButton(QStringLiteral("OK"), this), "OkButton");
    CancelButton = named(new QPushButton(QStringLiteral("Abbrechen"), this), "CancelButton");
    UebernahmeButton = named(new QPushButton(QStringLiteral("Übernahme"), this), "UebernahmeButton");
    AlsVorgabe = named(new QPushButton(QStringLiteral("Als Vorgabe"), this), "AlsVorgabe");
    // Enter in the dialog presses OK.
    OkButton->setDefault(true);
    for (QPushButton* b : {OkButton, CancelButton, UebernahmeButton, AlsVorgabe})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(OkButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
    connect(UebernahmeButton, &QPushButton::clicked, this, [this] { done(6); });
    connect(AlsVorgabe, &QPushButton::clicked, this, [this] { SaveImportDefaults(*this); });
    connect(ImportDateiButton, &QToolButton::clicked, this, [this] { ChooseImportFile(); });
    connect(ImportDateiDialog, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Only typing while the edit has focus rewrites FullFileName. Text set by code, as in
        // ChooseImportFile, leaves it alone.
        if (ImportDateiDialog->hasFocus())
            ImportFileTyped(t);
    });
    // Only the two material boxes are refilled; the accuracy keeps its two items.
    ExcelMaterial->OnDropDown = [this] { FillMaterialList(ExcelMaterial, QStringLiteral("P")); };
    ExcelProfile->OnDropDown = [this] { FillMaterialList(ExcelProfile, QStringLiteral("S")); };
}

void TImportForm::UpdateImportTypeLabel()
{
    // A blank or whitespace-only type name gives the plain "Datei importieren"; any other name is
    // put into "Datei von … importieren".
    const QString name = ImportTypeNameOfFilter(FilterText, FilterIndex);
    ImportTypLabel->setText(name.trimmed().isEmpty() ? QStringLiteral("Datei importieren")
                                                     : QStringLiteral("Datei von ") + name + QStringLiteral(" importieren"));
}

void TImportForm::ChooseImportFile()
{
    const auto& choose = ImportHooksInForce().ChooseOpenFile;
    // Without a ChooseOpenFile hook the button does nothing.
    if (!choose)
        return;
    // The dialog opens where the file it holds lies (the last import's, or
    // the import folder's pattern), with the file's name without sheets;
    // when that folder is gone, in the import folder.
    const QString file = SplitSheetSuffix(FullFileName);
    const QString own = FolderPart(file);
    // The file's own folder is used only when it is not empty and exists on disk. Otherwise
    // InitialFolder is used, for example when the last import's folder has been removed.
    const QString folder = !own.isEmpty() && QFileInfo(ToDiskPath(own)).isDir() ? own : InitialFolder;
    const auto chosen = choose(QString(), FilterText, folder, FileNameOnly(file), FilterIndex);
    // Cancelling the open dialog leaves FullFileName, FilterIndex and the edit unchanged.
    if (!chosen)
        return;
    FullFileName = chosen->first;
    FilterIndex = chosen->second;
    int entry = -1;
    // Only the entry number written through the pointer is used. If nothing is written, it stays
    // -1, and that also leads to the sheet choice.
    ImportCodeOfFilter(FilterText, FilterIndex, &entry);
    // "TrunCAD (F)" reads its own sheet; every other type may be given sheets.
    if (entry != 25)
        FullFileName = ChooseSheets(FullFileName, ExcelSheetFilter->text());
    // The edit gets only the name; the folder stays in FullFileName, and ImportFileTyped reuses
    // it.
    ImportDateiDialog->setText(FileNameOnly(FullFileName));
    UpdateImportTypeLabel();
}

void TImportForm::ImportFileTyped(const QString& text)
{
    // The typed text replaces the name only. It is joined to the folder of the previous full name,
    // so typing cannot move the import to another folder.
    FullFileName = JoinPath(FolderPart(FullFileName), text);
}

void TImportForm::FillMaterialList(TDropDownCombo* combo, const QString& kind)
{
    const QString text = combo->currentText();
    // Only a text that starts with ">" is handed on as a group. Any other text leaves the group
    // empty and is passed only as the typed text.
    const QString group = text.startsWith(QLatin1Char('>')) ? text : QString();
    FillGroupedLookupList(LookupList, group, QString(), kind, text);
    QStringList items;
    for (int i = 0; i < LookupList->count(); ++i)
        items << LookupList->item(i)->text();
    // Sorting without regard to case makes the order independent of the order in which
    // FillGroupedLookupList filled the list.
    items.sort(Qt::CaseInsensitive);
    // Signals are blocked so that clearing and refilling emit no change events. setEditText then
    // restores the typed text, which clear() would have dropped.
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
    combo->blockSignals(false);
}
