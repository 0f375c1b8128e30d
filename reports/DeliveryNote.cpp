/*
 * Implements the delivery note: a dialog to choose the printer, stock booking and size unit, its
 * settings in the user ini section "Lieferschein", and the page "Lieferschein" of the report form.
 * The page holds an optional picture, the order grid SG_Quorix, the extra-items grid SG_Zusatz and
 * a date and signature block. Code 14 opens the dialog through ShowDeliveryNoteDialog, or prints
 * straight away for a letter starting with W. The dialog's buttons call OutputDeliveryNote, which
 * only stores the unit when PDF output is off and otherwise prints through PrintDeliveryNote,
 * booking stock after printing. PrintDeliveryNote fills both grids from the order, converts the
 * length and width columns of the first grid to cm or m and prints the page.
 */
#include "reports/DeliveryNote.h"

#include "workspace/Booking.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/IniFile.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/FormControls.h"
#include "reports/PrintDispatch.h"
#include "reports/WorkshopPages.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The one ini section both LoadDeliveryNoteSettings and SaveDeliveryNoteSettings use.
const QString section = QStringLiteral("Lieferschein");

void setGroupEnabled(QButtonGroup* group, bool enabled)
{
    // Enables or disables the whole box of a radio group through the parent of its first button; a
    // group without button 0, or whose button has no parent, is left as it is.
    if (QAbstractButton* b = group->button(0))
        if (QWidget* box = b->parentWidget())
            box->setEnabled(enabled);
}

// The bands of page "Lieferschein", made on first use.
struct TDeliveryNoteItems {
    TPRLayoutPanel* Title = nullptr;
    TPRImage* LieferscheinImage = nullptr;
    TPRGrid* LI_Grid1 = nullptr;
    TPRGrid* LI_Grid2 = nullptr;
};

void buildDeliveryNote(TDeliveryNoteItems& items, TPRPage& page)
{
    const int width = 1192 - 64;
    // The title band and its picture start at height 0; PrintDeliveryNote sets both to 200 only
    // when the picture file loads, so without the file the title takes no space.
    auto* title = AddBand(page, QStringLiteral("LieferscheinTitel"), btTitle, alTop, 0);
    items.Title = title;
    items.LieferscheinImage = new TPRImage(title);
    items.LieferscheinImage->Name = QStringLiteral("LieferscheinImage");
    items.LieferscheinImage->SetBounds(0, 0, width, 0);

    auto* header = AddBand(page, QStringLiteral("LieferscheinKopf"), btPageHeader, alTop, 200);
    // The header grows with its content, so a subject that stretches over several lines pushes the
    // page down instead of being cut off.
    header->AutoStretch = true;
    AddUserDateLine(header, 0, width, QStringLiteral("«Nutzer»"));
    AddTitleTexts(header, QStringLiteral("LieferscheinTitelzeile"), 36, width, QStringLiteral("Lieferschein"), 300,
                  500);
    TPRText* subject = AddBandText(header, 0, 72, width, 30, QStringLiteral("«?Betreff»"), 12);
    subject->SetAutoStretch(true);
    // The address box 500 wide; a longer word takes the width of the page.
    AddBandTexts(header, QStringLiteral("LieferscheinAdresse"), 0, 104, width, 90, {{"«Adresse»", 500, taLeftJustify}},
                 10);

    items.LI_Grid1 = AddSummaryTable(page, QStringLiteral("LI_Grid1"));
    items.LI_Grid2 = AddSummaryTable(page, QStringLiteral("LI_Grid2"));
    auto* closing = AddBand(page, QStringLiteral("LieferscheinSchluss"), btSummary, alTop, 140);
    // The date, then 82 underscores as the signature line, then its caption.
    AddBandText(closing, 0, 20, width, 110,
                QStringLiteral("«Datum» \r\n") + QString(82, QLatin1Char('_')) +
                    QStringLiteral("\r\n\r\nDatum, Unterschrift"),
                10);
    BindPlanPageEvents(page);
}

TDeliveryNoteItems& deliveryNoteItems()
{
    return PageItems<TDeliveryNoteItems>(PDF_Form().Lieferschein, buildDeliveryNote);
}

// The columns a former document left out print again.
void showAllColumns(TPRGrid& table)
{
    for (int c = 1; c <= table.Cols(); ++c)
        if (TPRItem* column = table.Column(c))
            column->Printable = true;
}

bool hasExtraItems()
{
    const OrderGrid& extra = Order().SG_Zusatz;
    // Row 0 and column 0 are skipped, as are the last row and column indexes because of the strict
    // < bounds; a cell holding only spaces does not count.
    for (int row = 1; row < extra.RowCount(); ++row)
        for (int c = 1; c < extra.ColCount(); ++c)
            if (!extra.Cell(c, row).trimmed().isEmpty())
                return true;
    return false;
}

} // namespace

// ------------------------------------------------------------------ dialog

TLieferscheinDruckenForm::TLieferscheinDruckenForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LieferscheinDruckenForm"));
    setWindowTitle(QStringLiteral("Lieferschein drucken"));
    auto* main = new QVBoxLayout(this);
    auto* printerRow = new QHBoxLayout;
    main->addLayout(printerRow);
    printerRow->addWidget(new QLabel(QStringLiteral("Drucker:"), this));
    ED_Drucker = new QLineEdit(this);
    ED_Drucker->setObjectName(QStringLiteral("ED_Drucker"));
    ED_Drucker->setReadOnly(true);
    ED_Drucker->setMinimumWidth(260);
    printerRow->addWidget(ED_Drucker);
    Drucker_einstellungen =
        formcontrols::pushButton(this, printerRow, "Drucker_einstellungen", QStringLiteral("Druckereinstellungen"));
    auto* choices = new QHBoxLayout;
    main->addLayout(choices);
    Lagerbuchung = formcontrols::radioGroup(this, choices, "Lagerbuchung", QStringLiteral("Lagerbuchung"),
                                            {QStringLiteral("Mit Lagerbuchung"), QStringLiteral("Ohne Lagerbuchung")});
    Einheit = formcontrols::radioGroup(this, choices, "Einheit", QStringLiteral("Einheit"),
                                       {QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("m")});
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    buttons->addStretch();
    BitBtn5 = formcontrols::pushButton(this, buttons, "BitBtn5", QStringLiteral("Drucken"));
    BitBtn4 = formcontrols::pushButton(this, buttons, "BitBtn4", QStringLiteral("Anzeigen"));
    BitBtn1 = formcontrols::pushButton(this, buttons, "BitBtn1", QStringLiteral("Ende"));

    // After the printer setup the line shows the printer that is now in effect.
    connect(Drucker_einstellungen, &QPushButton::clicked, this, [this] {
        platform::ShowPrinterSetup(this);
        ShowCurrentPrinter();
    });
    // Drucken outputs and closes the dialog; Anzeigen only shows the note and leaves the dialog
    // open; Ende closes without output.
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        OutputDeliveryNote(true);
        accept();
    });
    connect(BitBtn4, &QPushButton::clicked, this, [] { OutputDeliveryNote(false); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TLieferscheinDruckenForm::ShowCurrentPrinter() { ED_Drucker->setText(platform::EffectivePrinter()); }

void TLieferscheinDruckenForm::SetBookingChoice(bool booked)
{
    // For an order already booked, "Ohne Lagerbuchung" (id 1) is checked and the group is
    // disabled. Otherwise the group is enabled again and the user's last choice is kept.
    if (booked)
        Lagerbuchung->button(1)->setChecked(true);
    setGroupEnabled(Lagerbuchung, !booked);
}

TLieferscheinDruckenForm& LieferscheinDruckenForm()
{
    // Created without a parent on first call and never deleted, so every function here works on
    // the same dialog and its choices survive between prints.
    static TLieferscheinDruckenForm* form = nullptr;
    if (!form)
        form = new TLieferscheinDruckenForm;
    return *form;
}

QString& DeliveryUnit()
{
    // The unit of the last delivery note, "mm" until a print or StoreDeliveryUnit sets it.
    static QString unit = QStringLiteral("mm");
    return unit;
}

QString DeliveryUnitText(int index)
{
    // The index is a checked id, so -1 (nothing checked) and any unknown id give "mm".
    switch (index) {
    case 1: return QStringLiteral("cm");
    case 2: return QStringLiteral("m");
    default: return QStringLiteral("mm");
    }
}

void LoadDeliveryNoteSettings()
{
    TLieferscheinDruckenForm& f = LieferscheinDruckenForm();
    const platform::IniFile ini(Program().UserIniPath);
    // A stored index with no button, for example 5, falls back to the first choice.
    auto choose = [](QButtonGroup* group, int index) {
        if (QAbstractButton* b = group->button(index))
            b->setChecked(true);
        else
            group->button(0)->setChecked(true);
    };
    choose(f.Lagerbuchung, ini.ReadInteger(section, QStringLiteral("Lagerbuchung"), 0));
    choose(f.Einheit, ini.ReadInteger(section, QStringLiteral("Einheit"), 0));
    const QString printer = ini.ReadString(section, QStringLiteral("Drucker"), QString());
    if (!printer.isEmpty())
        platform::SelectPrinter(printer);
}

void SaveDeliveryNoteSettings()
{
    TLieferscheinDruckenForm& f = LieferscheinDruckenForm();
    // Without a user ini path nothing is saved. The ids are written as checkedId returns them, so
    // an unchecked group stores -1, which choose turns back into the first button on the next
    // load.
    if (Program().UserIniPath.isEmpty())
        return;
    const SettingsSave saved = SaveSettingsFile(Program().UserIniPath, [&f](platform::IniFile& ini) {
        ini.WriteString(section, QStringLiteral("Drucker"), f.ED_Drucker->text());
        ini.WriteInteger(section, QStringLiteral("Lagerbuchung"), f.Lagerbuchung->checkedId());
        ini.WriteInteger(section, QStringLiteral("Einheit"), f.Einheit->checkedId());
    });
    if (saved.outcome == SettingsSave::Failed)
        FrameNotice(QStringLiteral("Die Einstellungen des Lieferscheins konnten nicht gespeichert werden:\r\n") +
                    saved.error);
}

void ShowDeliveryNoteDialog(const QString& letter)
{
    TLieferscheinDruckenForm& f = LieferscheinDruckenForm();
    // The delivery note's printer is current while its dialog is open; the
    // user's printer is current again afterwards, so the settings keep it.
    const QString userPrinter = platform::CurrentPrinter();
    LoadDeliveryNoteSettings();
    // A W letter skips the dialog and its booking choice and prints with the stored unit and
    // printer index -1; the settings are loaded, but not saved again.
    if (letter.startsWith(QLatin1Char('W'))) {
        PrintDeliveryNote(-1, QStringLiteral("W"), DeliveryUnitText(f.Einheit->checkedId()));
        platform::SelectPrinter(userPrinter);
        return;
    }
    f.SetBookingChoice(Order().Header.checked(QStringLiteral("Verbucht")));
    f.ShowCurrentPrinter();
    PrintDialogExec()(f);
    SaveDeliveryNoteSettings();
    platform::SelectPrinter(userPrinter);
}

bool OutputDeliveryNote(bool print)
{
    TLieferscheinDruckenForm& f = LieferscheinDruckenForm();
    bool book = false;
    // Booking is possible only with "Mit Lagerbuchung" (id 0) and an optimised order, and only
    // printing books. Showing never does, but still needs the optimisation result.
    if (f.Lagerbuchung->checkedId() == 0) {
        if (Order().OptimisationResult.isEmpty()) {
            FrameNotice(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
            return false;
        }
        book = print;
    }
    const QString unit = DeliveryUnitText(f.Einheit->checkedId());
    // Printing names the printer the dialog shows (its place among the
    // printers); showing names none.
    const int printerIndex = print ? int(platform::InstalledPrinters().indexOf(f.ED_Drucker->text())) : -1;
    // With PDF output off nothing is printed here: only the unit is stored and, if chosen, stock
    // is booked.
    if (!MainSettings().PDF)
        return StoreDeliveryUnit(printerIndex, book, unit);
    if (!print)
        return PrintDeliveryNote(-1, QStringLiteral("A"), unit);
    const bool written = PrintDeliveryNote(printerIndex, QStringLiteral("D"), unit);
    // The stock is booked after printing whether or not a file was written.
    if (book)
        BookStock(false, false);
    return written;
}

bool StoreDeliveryUnit(int, bool book, const QString& unit)
{
    DeliveryUnit() = unit;
    if (book)
        BookStock(false, false);
    return true;
}

QList<int> DeliveryNoteSizeColumns(const TPRGrid& table, const TMyStringGrid& grid)
{
    QList<int> columns;
    const QStringList& lines = PdfFrame().PdfSection;
    // With column definitions in the section, the returned numbers are positions among those
    // definitions. Otherwise they are positions among the grid columns GridColumnsForTable picks,
    // skipping entries whose grid column is not positive. Both count from 1.
    if (HoldsColumnDefinitions(lines)) {
        const QList<TFeldDefinition> defined = TableColumnDefinitions(lines, &grid);
        for (int n = 1; n <= defined.size(); ++n)
            if (defined.at(n - 1).Column == ColLaenge || defined.at(n - 1).Column == ColBreite)
                columns << n;
        return columns;
    }
    const auto shown = GridColumnsForTable(grid, table.Cols(), 2.0);
    for (int k = 1; k <= shown.size(); ++k) {
        const int data = grid.DataColOf(shown.at(k - 1).first);
        if (shown.at(k - 1).first > 0 && (data == ColLaenge || data == ColBreite))
            columns << k;
    }
    return columns;
}

void ConvertDeliveryNoteUnits(TPRGrid& table, const QList<int>& columns, const QString& unit)
{
    double divisor = 0;
    int decimals = 0;
    // Example: 1765 prints as 176,50 in cm or 1,765 in m; any other unit, "mm" among them, leaves
    // the cells as filled.
    if (unit == QLatin1String("cm")) {
        divisor = 10;
        decimals = 2;
    } else if (unit == QLatin1String("m")) {
        divisor = 1000;
        decimals = 3;
    } else {
        return;
    }
    for (int row = 1; row <= table.RowCount(); ++row)
        for (int col : columns)
            table.SetCells(col, row, FormatNumber(ParseFloat(table.Cells(col, row), 0) / divisor, decimals, true));
}

void LimitExtraItemColumns(TPRGrid& table)
{
    // Only the first four columns of the extra-items table print; showAllColumns undoes this at
    // the next print.
    for (int c = 5; c <= table.Cols(); ++c)
        if (TPRItem* column = table.Column(c))
            column->Printable = false;
}

bool PrintDeliveryNote(int printerIndex, const QString& letter, const QString& unit)
{
    TPDF_Form& form = PDF_Form();
    TDeliveryNoteItems& items = deliveryNoteItems();
    TPRPage& page = form.Lieferschein;
    DeliveryUnit() = unit;
    BeginPdfDocument(letter, page);
    // The printer index is set after BeginPdfDocument and reset to -1 once printed, so later
    // documents do not print to this printer.
    form.PDFReport.PrinterIndex = printerIndex;

    const bool picture =
        LoadPictureFile(*items.LieferscheinImage, JoinPath(ImagesDirectory(), QStringLiteral("Lieferschein.JPG")));
    const int height = picture ? 200 : 0;
    items.LieferscheinImage->SetHeight(height);
    items.Title->SetHeight(height);

    // The section must be read before the table is set up from it, and DeliveryNoteSizeColumns
    // must run before "Lieferschein2" replaces it below.
    ReadPdfPageSettings(QStringLiteral("Lieferschein"), &page);
    showAllColumns(*items.LI_Grid1);
    SetupTableFromGrid(*items.LI_Grid1, Order().SG_Quorix);
    FillTableFromGrid(*items.LI_Grid1, Order().SG_Quorix, false, false);
    // The size columns are known only with the section they were set up from.
    const QList<int> sizeColumns = DeliveryNoteSizeColumns(*items.LI_Grid1, Order().SG_Quorix);

    // Without extra items, the second table stays empty and prints no heading.
    items.LI_Grid2->Clear();
    items.LI_Grid2->PrintHeading = hasExtraItems();
    if (hasExtraItems()) {
        ReadPdfPageSettings(QStringLiteral("Lieferschein2"), &page);
        showAllColumns(*items.LI_Grid2);
        SetupTableFromGrid(*items.LI_Grid2, Order().SG_Zusatz);
        FillTableFromGrid(*items.LI_Grid2, Order().SG_Zusatz, false, false);
    }
    // Units are converted only after both tables are filled, and only in the first table; the
    // extra items keep their sizes as entered.
    ConvertDeliveryNoteUnits(*items.LI_Grid1, sizeColumns, unit);
    LimitExtraItemColumns(*items.LI_Grid2);

    const bool written = PrintPages(form.PDFReport, {&page});
    form.PDFReport.PrinterIndex = -1;
    return FinishPdfDocument(page, letter, false, written);
}

void RegisterDeliveryNote()
{
    // Code 14 opens the dialog; the print call passes only its letter.
    RegisterDocumentBuilder(14, [](const TPrintCall& call) { ShowDeliveryNoteDialog(call.Letter); });
}
