/*
 * Keeps a registry of document builders keyed by numeric code, the print dialog, and the dispatch
 * that turns the dialog's ticks or a document name into codes. Each code then goes through
 * PrintDocumentByCode in two stages: checks and preparation first, then the registered builder.
 * The builder gets a TPrintCall filled from the dialog's options. The dialog, the builder map, the
 * current document name and the landscape flag are function-local statics that all callers share.
 * The dialog is created lazily by FO_Drucken through CreatePrintForms, which also registers the
 * builders, so any dispatch call works without setup done first.
 */
#include "reports/PrintDispatch.h"

#include "reports/LabelSheet.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/ListDocuments.h"

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/SettingsProvider.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"
#include "platform/Dialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "reports/CostCalculation.h"
#include "reports/DocumentFrame.h"
#include "reports/LabelSheet.h"
#include "reports/FormControls.h"
#include "reports/PrintSelection.h"
#include "reports/PrinterChoice.h"
#include "reports/CalculationDocument.h"
#include "reports/OrderListDocument.h"
#include "reports/BarCutList.h"
#include "reports/BarPlanDocument.h"
#include "reports/EdgePartsList.h"
#include "reports/TabletPlanDocument.h"
#include "reports/QuantityListDocument.h"
#include "reports/StatisticsDocument.h"
#include "reports/DeliveryNote.h"
#include "reports/PalletDocuments.h"
#include "workspace/QuantityLists.h"
#include "reports/Services.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using formcontrols::checkBox;
using formcontrols::radioGroup;

namespace {

// One builder per code, held in a function-local static so the map exists before any registration,
// whatever order the Register calls run in; inserting a code again replaces its builder.
QMap<int, DocumentBuilder>& builders()
{
    static QMap<int, DocumentBuilder> map;
    return map;
}

// Name of the document being printed; PrintDocumentsByName sets it and restores it, callFor copies
// it into each call, and prepareLabels compares it with RESTETIKETT and ETIKETT-TEST.
QString& currentName()
{
    static QString name;
    return name;
}

// What a code prints, for the notice of a document that is not available.
QString documentCaption(int code)
{
    switch (code) {
    case 0: case 1100: return QStringLiteral("Auftragsliste");
    case 1: return QStringLiteral("Schnittplan");
    case 3: return QStringLiteral("Kalkulation");
    case 4: return QStringLiteral("Mengenliste");
    case 5: return QStringLiteral("Etiketten");
    case 10: return QStringLiteral("A-Statistik");
    case 11: case 12: return QStringLiteral("Rasterstückliste");
    case 13: return QStringLiteral("Schnittliste");
    case 14: return QStringLiteral("Lieferschein");
    case 15: return QStringLiteral("Belagplanung");
    case 30: return QStringLiteral("Profile Schnittpläne");
    case 31: return QStringLiteral("Kanten-Stückliste");
    case 100: return QStringLiteral("Kanten/Belag");
    case 101: return QStringLiteral("Tablet-Schnittplan");
    case 103: return QStringLiteral("Preisliste");
    case 110: return QStringLiteral("Planungsauswertung");
    case 111: return QStringLiteral("Checkliste");
    case 112: return QStringLiteral("Packliste");
    case 113: return QStringLiteral("Reste-Liste");
    case 114: return QStringLiteral("Festpreisliste");
    case 115: return QStringLiteral("GFK-Statistik");
    case 116: return QStringLiteral("Zuschnittszeiten");
    case 117: return QStringLiteral("Rollenberechnung");
    case 120: return QStringLiteral("Bedarfsliste");
    default:
        // The seven codes 200 to 206 are the master-data lists that DocumentCodeOfName maps from
        // Kunden to Reste.
        if (code >= 200 && code <= 206)
            return QStringLiteral("Stammdatenliste");
        // Any other code is named by its number, e.g. 42 gives "Dokument 42".
        return QStringLiteral("Dokument ") + QString::number(code);
    }
}

void runBuilder(const TPrintCall& call)
{
    // Code 1100 is printed by the builder of code 0; the notice still takes the caption of 1100,
    // which is the same "Auftragsliste".
    const int key = call.Code == 1100 ? 0 : call.Code;
    const DocumentBuilder builder = DocumentBuilderOf(key);
    if (builder)
        builder(call);
    else
        ReportNotAvailable(documentCaption(call.Code));
}

// Copies the dialog's options at the moment of the call; Variant is 2 only for code 12, the second
// grid parts list, and 1 for every other code.
TPrintCall callFor(const QString& letter, int code)
{
    TFO_Drucken& f = FO_Drucken();
    TPrintCall call;
    call.Letter = letter;
    call.Code = code;
    call.DocumentName = currentName();
    call.WithTimes = f.KalkulationMitZeiten->isChecked();
    call.WithArticles = f.StatistikMitArtikel->isChecked();
    call.Variant = code == 12 ? 2 : 1;
    return call;
}

// Code 102 of a document name is printed through the builder of code 14 and skips the stage-1
// checks of PrintDocumentByCode, whose switch would leave 102 unselected.
void deliveryNote(const QString& letter)
{
    TPrintCall call = callFor(letter, 14);
    const DocumentBuilder builder = DocumentBuilderOf(14);
    if (builder)
        builder(call);
    else
        ReportNotAvailable(documentCaption(14));
}

// Label preparation of code 5; false when nothing is to be printed.
bool prepareLabels()
{
    TLabelPrinting& l = LabelPrinting();
    // Every callback of TLabelPrinting is optional and is tested before use; without a label
    // reader no label can be printed at all.
    if (!l.ReadLabelFile) {
        ReportNotAvailable(documentCaption(5));
        return false;
    }
    const QString name = currentName();
    if (l.Reset)
        l.Reset(name == QLatin1String("RESTETIKETT"));
    // A rest label reads REST.ETK from the home folder and skips the dialog's label field, the CSV
    // export and the question about used labels.
    if (name == QLatin1String("RESTETIKETT"))
        return l.ReadLabelFile(JoinPath(Program().HomeDirectory, QStringLiteral("REST.ETK")));
    // A bare label name is taken from the home folder, wherever the documents
    // printed before left the current folder.
    QString file = FO_Drucken().etikett->text().trimmed();
    if (file.isEmpty()) {
        FrameNotice(name == QLatin1String("ETIKETT-TEST")
                        ? QStringLiteral("Kein Etikett ausgewählt: bitte das Etikett zuerst speichern.")
                        : QStringLiteral("Kein Etikett ausgewählt."));
        return false;
    }
    if (IsRelativePath(file))
        file = JoinPath(Program().HomeDirectory, file);
    // A layout that could not be read is not printed (nor the previous one).
    if (!l.ReadLabelFile(file))
        return false;
    // When the first label printer is "Ausgabe in Datei", the labels are also exported as CSV
    // before printing.
    if (l.FirstLabelPrinter && l.FirstLabelPrinter() == QLatin1String("Ausgabe in Datei") && l.ExportLabelsCsv)
        l.ExportLabelsCsv();
    // A test print asks nothing; any other print on a sheet of at least 2 × 2 labels asks which
    // labels are used, and a false answer cancels. A single column of 8 labels (across 1) never
    // asks.
    if (name != QLatin1String("ETIKETT-TEST")) {
        const int down = l.LabelsDown ? l.LabelsDown() : 0;
        const int across = l.LabelsAcross ? l.LabelsAcross() : 0;
        if (down >= 2 && across >= 2 && l.AskUsedLabels && !l.AskUsedLabels())
            return false;
    }
    return true;
}

// Stage 2 of labels; true when the labels were printed.
bool printLabels(const QString& letter)
{
    TLabelPrinting& l = LabelPrinting();
    // PrepareLabelPrinting learns whether the labels go to the printer ("D") or are only shown.
    if (l.PrepareLabelPrinting)
        l.PrepareLabelPrinting(letter == QLatin1String("D"));
    // Only printing needs a label printer; showing with "A" works without one.
    if (letter == QLatin1String("D") && (!l.LabelPrinterName || l.LabelPrinterName().isEmpty())) {
        FrameNotice(QStringLiteral("Kein Etiketten-Drucker ausgewählt"));
        return false;
    }
    // True even when no builder is registered, since runBuilder then reports the document as not
    // available.
    runBuilder(callFor(letter, 5));
    return true;
}

// Null until CreatePrintForms creates the dialog; the dialog is never deleted here.
TFO_Drucken*& printDialog()
{
    static TFO_Drucken* dialog = nullptr;
    return dialog;
}

} // namespace

// A null builder unregisters the code, so DocumentBuilderOf then returns an empty builder and
// runBuilder reports the document as not available.
void RegisterDocumentBuilder(int code, DocumentBuilder builder)
{
    if (builder)
        builders().insert(code, std::move(builder));
    else
        builders().remove(code);
}

// For a code that was never registered, value() returns a default-constructed, empty builder.
DocumentBuilder DocumentBuilderOf(int code) { return builders().value(code); }

TLabelPrinting& LabelPrinting()
{
    static TLabelPrinting l;
    return l;
}

QString CurrentDocumentName() { return currentName(); }

// Shared by the Format radio group, the printer setup dialog and ShowCurrentPrinter; it is
// returned by reference so that each of them sets the same flag.
bool& CurrentPrinterLandscape()
{
    static bool landscape = false;
    return landscape;
}

std::function<int(QDialog&)>& PrintDialogExec()
{
    // Callers can replace this hook; the default returns 0 without showing the dialog when
    // Unattended() is true.
    static std::function<int(QDialog&)> exec = [](QDialog& d) { return Unattended() ? 0 : d.exec(); };
    return exec;
}

// ------------------------------------------------------------------ dialog

TFO_Drucken::TFO_Drucken(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FO_Drucken"));
    setWindowTitle(QStringLiteral("Drucken"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    main->addLayout(top);
    ED_Drucker = new QLineEdit(this);
    ED_Drucker->setObjectName(QStringLiteral("ED_Drucker"));
    ED_Drucker->setReadOnly(true);
    ED_Drucker->setMinimumWidth(220);
    top->addWidget(ED_Drucker);
    Drucker_einstellungen = new QPushButton(QStringLiteral("Druckereinstellungen"), this);
    Drucker_einstellungen->setObjectName(QStringLiteral("Drucker_einstellungen"));
    top->addWidget(Drucker_einstellungen);
    // The radio ids follow the list order: Format 0 is portrait and 1 landscape, Seitenbereich 0
    // is all pages and 1 a page range, as FormatClick and SeitenbereichClick read them.
    Format = radioGroup(this, top, "Format", QString(), {QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
    Seitenbereich = radioGroup(this, top, "Seitenbereich", QString(),
                               {QStringLiteral("Alle Seiten"), QStringLiteral("Von Seite")});
    VON_seite = new QLineEdit(this);
    VON_seite->setObjectName(QStringLiteral("VON_seite"));
    // At most three characters per page field.
    VON_seite->setMaxLength(3);
    Bis_Seite = new QLineEdit(this);
    Bis_Seite->setObjectName(QStringLiteral("Bis_Seite"));
    Bis_Seite->setMaxLength(3);
    top->addWidget(VON_seite);
    top->addWidget(Bis_Seite);

    PC_listen = new QTabWidget(this);
    PC_listen->setObjectName(QStringLiteral("PC_listen"));
    main->addWidget(PC_listen);
    auto* lists = new QWidget;
    lists->setObjectName(QStringLiteral("Auftragslisten"));
    auto* l = new QGridLayout(lists);
    auto* col1 = new QVBoxLayout;
    auto* col2 = new QVBoxLayout;
    l->addLayout(col1, 0, 0);
    l->addLayout(col2, 0, 1);
    CheckBox1 = checkBox(lists, col1, "CheckBox1", QStringLiteral("Auftragsliste"));
    Kanten_Belag = checkBox(lists, col1, "Kanten_Belag", QStringLiteral("Kanten/Belag"));
    CheckBox10 = checkBox(lists, col1, "CheckBox10", QStringLiteral("A-Statistik"));
    StatistikMitArtikel = checkBox(lists, col1, "StatistikMitArtikel", QStringLiteral("A-Statistik mit Artikel"));
    GFKStatistik = checkBox(lists, col1, "GFKStatistik", QStringLiteral("GFK-Statistik"));
    GFKStatistikMitArtikel = checkBox(lists, col1, "GFKStatistikMitArtikel", QStringLiteral("GFK-Statistik mit Artikel"));
    CheckBox2 = checkBox(lists, col1, "CheckBox2", QStringLiteral("Schnittpläne"));
    // Plan1 and TabletSchnittplan choose between code 1 and code 101 for the ticked cutting plans;
    // CheckBox2Click enables them only while CheckBox2 is ticked.
    Plan1 = new QRadioButton(QStringLiteral("1 Plan"), lists);
    Plan1->setObjectName(QStringLiteral("Plan1"));
    Plan1->setChecked(true);
    TabletSchnittplan = new QRadioButton(QStringLiteral("Tablet PC"), lists);
    TabletSchnittplan->setObjectName(QStringLiteral("TabletSchnittplan"));
    col1->addWidget(Plan1);
    col1->addWidget(TabletSchnittplan);
    CheckBox4 = checkBox(lists, col1, "CheckBox4", QStringLiteral("Kalkulation"));
    KalkulationMitZeiten = checkBox(lists, col1, "KalkulationMitZeiten", QStringLiteral("Mit Material-Zuschnittszeiten"));
    CheckBox5 = checkBox(lists, col1, "CheckBox5", QStringLiteral("Mengenliste"));
    CheckBoxLagerliste = checkBox(lists, col2, "CheckBoxLagerliste", QStringLiteral("Bedarfsliste"));
    CheckBox6 = checkBox(lists, col2, "CheckBox6", QStringLiteral("Etiketten"));
    RasterStueckliste1CheckBox = checkBox(lists, col2, "RasterStueckliste1CheckBox", QStringLiteral("Ablängung"));
    RasterStueckliste2CheckBox = checkBox(lists, col2, "RasterStueckliste2CheckBox", QStringLiteral("Prägung"));
    Schnitttabelle = checkBox(lists, col2, "Schnitttabelle", QStringLiteral("Schnittliste"));
    Lieferschein = checkBox(lists, col2, "Lieferschein", QStringLiteral("Lieferschein"));
    Belagplanung = checkBox(lists, col2, "Belagplanung", QStringLiteral("Belagplanung"));
    CPOUT_Statistik = checkBox(lists, col2, "CPOUT_Statistik", QStringLiteral("Planungsauswertung"));
    Schnittliste_CPOUT = checkBox(lists, col2, "Schnittliste_CPOUT", QStringLiteral("Schnittliste-CPOUT"));
    Rest_CPOUT = checkBox(lists, col2, "Rest_CPOUT", QStringLiteral("Reste-CPOUT"));
    Packliste = checkBox(lists, col2, "Packliste", QStringLiteral("Packliste"));
    Festpreisliste = checkBox(lists, col2, "Festpreisliste", QStringLiteral("Festpreisliste"));
    ProfileSchnittliste = checkBox(lists, col2, "ProfileSchnittliste", QStringLiteral("Profile Schnittpläne"));
    KantenStueckliste = checkBox(lists, col2, "KantenStueckliste", QStringLiteral("Kanten-Stückliste"));
    Zuschnittszeiten = checkBox(lists, col2, "Zuschnittszeiten", QStringLiteral("Zuschnittszeiten"));
    Rollenberechnung = checkBox(lists, col2, "Rollenberechnung", QStringLiteral("Rollenberechnung"));
    // The two grid parts lists stay on this page under the names the settings
    // give them; the boxes below only the print selection sets.
    for (QCheckBox* hidden : {Belagplanung, CPOUT_Statistik, Schnittliste_CPOUT, Rest_CPOUT, Packliste, Festpreisliste,
                              Zuschnittszeiten, Rollenberechnung, GFKStatistik, GFKStatistikMitArtikel})
        hidden->setVisible(false);
    PC_listen->addTab(lists, QStringLiteral("Auftragslisten"));
    auto* master = new QWidget;
    master->setObjectName(QStringLiteral("Stammdaten"));
    auto* ml = new QVBoxLayout(master);
    StammdatenSortierung = formcontrols::choiceList(master, ml, "StammdatenSortierung", QStringLiteral("Sortierung"),
                                                    {QStringLiteral("Standard"), QStringLiteral("Material"),
                                                     QStringLiteral("Gruppe"), QStringLiteral("Lieferant"),
                                                     QStringLiteral("Rest-ID")});
    ml->addStretch(1);
    PC_listen->addTab(master, QStringLiteral("Stammdaten"));
    auto* boards = new QWidget;
    boards->setObjectName(QStringLiteral("TS_Platten"));
    auto* bl = new QVBoxLayout(boards);
    // One entry per material; a material whose entry is unticked is left out by
    // MaterialExcludedFromPrint.
    Druck_platten = formcontrols::checkList(boards, bl, "Druck_platten");
    Druck_platten->setProperty("checkList", true);
    Druck_platten->setSortingEnabled(true);
    PC_listen->addTab(boards, QStringLiteral("Materialauswahl"));

    // Hidden and read-only; prepareLabels reads the label file from it, and an empty text means no
    // label is chosen.
    etikett = new QLineEdit(this);
    etikett->setObjectName(QStringLiteral("etikett"));
    etikett->setReadOnly(true);
    etikett->setVisible(false);
    // Hidden; formular_boxDropDown fills it with the RTF files of the home folder, and
    // BitBtn2Click opens the chosen one.
    formular_box = new QComboBox(this);
    formular_box->setObjectName(QStringLiteral("formular_box"));
    formular_box->setVisible(false);
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
        b = formcontrols::pushButton(this, buttons, name, caption);
    };
    button(BitBtn2, "BitBtn2", QStringLiteral("Formular"));
    button(BitBtn3, "BitBtn3", QStringLiteral("Etiketten"));
    BitBtn2->setVisible(false);
    BitBtn3->setVisible(false);
    button(BitBtn5, "BitBtn5", QStringLiteral("Drucken"));
    button(BitBtn4, "BitBtn4", QStringLiteral("Anzeigen"));
    button(BitBtn1, "BitBtn1", QStringLiteral("Ende"));

    connect(Drucker_einstellungen, &QPushButton::clicked, this, [this] {
        platform::ShowPrinterSetup(this, &CurrentPrinterLandscape());
        ShowCurrentPrinter();
    });
    connect(Format, &QButtonGroup::idClicked, this, [this] { FormatClick(); });
    connect(Seitenbereich, &QButtonGroup::idClicked, this, [this] { SeitenbereichClick(); });
    for (QLineEdit* e : {VON_seite, Bis_Seite})
        connect(e, &QLineEdit::textEdited, this, [this] { Seitenbereich->button(1)->setChecked(true); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    // An empty name makes PrintDocumentsByName print every ticked document, with "D" for printing
    // and "A" for showing.
    connect(BitBtn5, &QPushButton::clicked, this, [] { PrintDocumentsByName(QStringLiteral("D"), QString()); });
    connect(BitBtn4, &QPushButton::clicked, this, [] { PrintDocumentsByName(QStringLiteral("A"), QString()); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Run once so the plan radios start disabled while CheckBox2 is unticked.
    CheckBox2Click();
}

void TFO_Drucken::FormShow()
{
    // Each time the dialog is shown it goes back to all pages, the current printer, a fresh
    // material list and the first tab.
    Seitenbereich->button(0)->setChecked(true);
    SeitenbereichClick();
    ShowCurrentPrinter();
    FillPrintMaterialList();
    PC_listen->setCurrentIndex(0);
}

void TFO_Drucken::ShowCurrentPrinter()
{
    // The printer the settings name ([Grundwerte] Drucker) or the one chosen
    // since; without one the system's default, else the first printer.
    ED_Drucker->setText(platform::EffectivePrinter());
    Format->button(CurrentPrinterLandscape() ? 1 : 0)->setChecked(true);
}

void TFO_Drucken::FormatClick() { CurrentPrinterLandscape() = Format->checkedId() == 1; }

void TFO_Drucken::SeitenbereichClick()
{
    const bool range = Seitenbereich->checkedId() == 1;
    if (!range) {
        // All pages means from page 1 with no end page.
        VON_seite->setText(QStringLiteral("1"));
        Bis_Seite->clear();
    }
    VON_seite->setEnabled(range);
    Bis_Seite->setEnabled(range);
}

void TFO_Drucken::CheckBox2Click()
{
    Plan1->setEnabled(CheckBox2->isChecked());
    TabletSchnittplan->setEnabled(CheckBox2->isChecked());
}

void TFO_Drucken::BitBtn2Click()
{
    const QString form = formular_box->currentText();
    if (form.isEmpty())
        return;
    const QString home = Program().HomeDirectory;
    // "WORDPAD" of the data folder (else on PATH) opens the form where no one
    // else could have written it or put his own in its place; without one,
    // the form goes to the desktop's editor as a document, never run.
    const ProgramRun run = StartProgram(namegate::Named::own(QStringLiteral("WORDPAD")), {form}, home, true);
    // Three outcomes: a refused start gives an error notice, no program found opens the form from
    // the home folder through ExecuteAndWait, and a failed start shows the error.
    if (!run.refused.isEmpty())
        platform::showNotice(run.refused, platform::Icon::Error);
    else if (run.path.isEmpty())
        ExecuteAndWait(QDir(home).filePath(form));
    else if (!run.started)
        platform::showMessage(run.error);
}

void TFO_Drucken::formular_boxDropDown()
{
    formular_box->clear();
    // Lists both *.RTF and *.rtf in the home folder, sorted by name.
    platform::setCurrentFolder(Program().HomeDirectory);
    const QStringList files = QDir(Program().HomeDirectory).entryList({QStringLiteral("*.RTF"), QStringLiteral("*.rtf")},
                                                                      QDir::Files, QDir::Name);
    formular_box->addItems(files);
}

TFO_Drucken& FO_Drucken()
{
    // The first use creates the dialog and runs all builder registrations.
    if (!printDialog())
        CreatePrintForms();
    return *printDialog();
}

void ApplySettingsToPrintDialog()
{
    TFO_Drucken& f = FO_Drucken();
    // The captions of the two grid parts list boxes come from the settings.
    f.RasterStueckliste1CheckBox->setText(MainSettings().RasterStueckliste);
    f.RasterStueckliste2CheckBox->setText(MainSettings().RasterStueckliste2);
}

void CreatePrintForms()
{
    // The dialog is created only once, but the registrations below run on every call of
    // CreatePrintForms.
    if (!printDialog()) {
        printDialog() = new TFO_Drucken;
        SettingsForms().FO_Drucken = printDialog();
        RegisterSettingsForm(printDialog());
    }
    Formularauswahl();
    RegisterCuttingPlanDocument();
    RegisterStatisticsDocument();
    RegisterQuantityListDocuments();
    RegisterCalculationDocument();
    RegisterOrderListDocuments();
    RegisterLabelPrinting();
    RegisterListDocuments();
    RegisterBarPlanDocument();
    RegisterEdgePartsListDocument();
    RegisterTabletPlanDocument();
    RegisterCutListDocument();
    RegisterWorkshopDocuments();
    RegisterDeliveryNote();
}

void ShowPrintDialog()
{
    TFO_Drucken& f = FO_Drucken();
    f.FormShow();
    // Runs through PrintDialogExec, so unattended runs can skip the modal loop.
    PrintDialogExec()(f);
}

// ---------------------------------------------------------------- dispatch

int DocumentCodeOfName(const QString& name)
{
    // A number read at a colon wins when it is above 0; otherwise the name must match a table
    // entry exactly, case included. "Platten" gives 202, "platten" gives -1, and "Lieferschein"
    // gives 102, which only PrintDocumentsByName handles.
    QString rest = name;
    if (FindSubText(QStringLiteral(":"), name) > 0) {
        const int n = FetchInt(rest, QLatin1Char(':'), 0);
        if (n > 0)
            return n;
    }
    static const QList<std::pair<const char*, int>> table = {
        {"KALK", 3},          {"Kalkulation", 3},  {"PREISLISTE", 103},  {"Preisliste", 103}, {"MAT", 4},
        {"Mengenliste", 4},   {"ETIKETT", 5},      {"ETIKETT-TEST", 5},  {"RESTETIKETT", 5},  {"Kunden", 200},
        {"Artikel", 201},     {"Platten", 202},    {"Stangen", 203},     {"Kanten", 204},     {"Service", 205},
        {"Reste", 206},       {"Lieferschein", 102}, {"Auftragsliste", 0}, {"A-Statistik", 10}, {"Schnittplan", 1},
        {"Planung", 110},     {"Checkliste", 111}, {"Packliste", 112},   {"Rest_CP", 113},    {"Kanten_Belagliste", 100},
    };
    for (const auto& [n, code] : table)
        if (rest == QLatin1String(n))
            return code;
    return -1;
}

void PrintDocumentsByName(const QString& letter, const QString& name)
{
    TPrintOutputSettings& out = PrintOutputSettings();
    // Merging is kept only for the letter "$"; every other letter turns it off.
    if (letter != QLatin1String("$"))
        out.Merge = false;
    const QString saved = currentName();
    // An empty name prints the ticked documents with no current name, and the saved name is
    // restored afterwards.
    if (name.isEmpty()) {
        currentName().clear();
        PrintCheckedDocuments(letter);
        currentName() = saved;
        return;
    }
    QString rest = name;
    if (FindSubText(QStringLiteral(":"), name) > 0) {
        const int n = FetchInt(rest, QLatin1Char(':'), 0);
        // A code above 0 is printed at once with the rest of the name as the document name; rest
        // is then cleared so the table lookup below does not print a second time.
        if (n > 0) {
            currentName() = rest;
            if (n == 102)
                deliveryNote(letter);
            else
                PrintDocumentByCode(letter, n);
            rest.clear();
        }
    }
    currentName() = rest;
    if (!rest.isEmpty()) {
        const int code = DocumentCodeOfName(rest);
        if (code == 102)
            deliveryNote(letter);
        else if (code >= 0)
            PrintDocumentByCode(letter, code);
    }
    // Restoring the saved name lets nested calls leave the outer document name as it was.
    currentName() = saved;
}

QList<int> CheckedDocumentCodes()
{
    TFO_Drucken& f = FO_Drucken();
    QList<int> codes;
    // Each code is added only once and keeps the place of its first addition. The settings'
    // PrintOrderList decides the order first, and the fixed list appends whatever it did not
    // cover. ["KALKULATION", "AUFTRAGSLISTE"] with Etiketten also ticked gives 3, 0, 5.
    auto add = [&](bool ticked, int code) {
        if (ticked && !codes.contains(code))
            codes << code;
    };
    // Ticked cutting plans print as the tablet plan 101 when that radio is chosen, otherwise as
    // code 1.
    const int plans = f.TabletSchnittplan->isChecked() ? 101 : 1;
    for (const QString& entry : MainSettings().PrintOrderList) {
        if (entry == QLatin1String("AUFTRAGSLISTE"))
            add(f.CheckBox1->isChecked(), 0);
        else if (entry == QLatin1String("KANTEN_BELAGLISTE"))
            add(f.Kanten_Belag->isChecked(), 100);
        else if (entry == QLatin1String("STATISTIK")) {
            // One STATISTIK entry places both the A statistics and the GFK statistics.
            add(f.CheckBox10->isChecked(), 10);
            add(f.GFKStatistik->isChecked(), 115);
        } else if (entry == QLatin1String("SCHNITTPLAN"))
            add(f.CheckBox2->isChecked(), plans);
        else if (entry == QLatin1String("KALKULATION"))
            add(f.CheckBox4->isChecked(), 3);
        else if (entry == QLatin1String("MENGENLISTE"))
            add(f.CheckBox5->isChecked(), 4);
        else if (entry == QLatin1String("BEDARFSLISTE"))
            add(f.CheckBoxLagerliste->isChecked(), 120);
        else if (entry == QLatin1String("SCHNITTLISTE"))
            add(f.Schnitttabelle->isChecked(), 13);
    }
    const QList<std::pair<QCheckBox*, int>> fixed = {
        {f.CheckBox1, 0},           {f.Kanten_Belag, 100},        {f.CheckBox10, 10},
        {f.GFKStatistik, 115},      {f.CheckBox2, plans},         {f.CheckBox4, 3},
        {f.CheckBox5, 4},           {f.CheckBoxLagerliste, 120},  {f.CheckBox6, 5},
        {f.RasterStueckliste1CheckBox, 11}, {f.RasterStueckliste2CheckBox, 12}, {f.Schnitttabelle, 13},
        {f.Lieferschein, 14},       {f.Belagplanung, 15},         {f.CPOUT_Statistik, 110},
        {f.Schnittliste_CPOUT, 111}, {f.Rest_CPOUT, 113},         {f.Packliste, 112},
        {f.Festpreisliste, 114},    {f.ProfileSchnittliste, 30},  {f.KantenStueckliste, 31},
        {f.Zuschnittszeiten, 116},  {f.Rollenberechnung, 117},
    };
    for (const auto& [check, code] : fixed)
        add(check->isChecked(), code);
    return codes;
}

void PrintCheckedDocuments(const QString& letter)
{
    for (int code : CheckedDocumentCodes())
        PrintDocumentByCode(letter, code);
}

bool CheckOrderOptimised(bool resultRequired)
{
    const OrderModel& order = Order();
    // Any optimisation result is enough.
    if (!order.OptimisationResult.isEmpty())
        return true;
    // With a required result the check fails. Without one, it fails only when a row has column 5
    // filled and a non-zero number in column 2. A row with "3" fails; one with "0" or an empty
    // column 5 passes.
    bool ok = !resultRequired;
    if (ok) {
        const TMyStringGrid& g = order.SG_Quorix;
        // Row 0 is skipped as the grid's header.
        for (int r = 1; r < g.GetRowCount() && ok; ++r)
            if (!g.GetCells(5, r).isEmpty() && ParseFloat(g.GetCells(2, r), 0) != 0)
                ok = false;
    }
    if (!ok)
        FrameNotice(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
    return ok;
}

void PrintDocumentByCode(const QString& letter, int code)
{
    // A label print makes its label printer current for the sheet; the
    // user's printer is current again afterwards, so a print never changes
    // the printer the settings keep.
    const QString printerBefore = platform::CurrentPrinter();
    const bool pdfOn = MainSettings().PDF;
    bool selected = false;
    bool labelsPrinted = false;

    // Stage 1: tests and preparations.
    switch (code) {
    case 1:
    case 30:
        // Codes 1 and 30 need a result. Printing with "D" an order not yet marked "Verbucht" books
        // the stock when the setting Restplatten_verbuchen has index 0.
        if (CheckOrderOptimised(true)) {
            selected = true;
            if (letter == QLatin1String("D") && !Order().Header.checked(QStringLiteral("Verbucht")) &&
                settings::index(QStringLiteral("Restplatten_verbuchen")) == 0)
                BookStock(false, false);
        }
        if (code == 1)
            plans::SetPlansPerPage(1);
        break;
    case 101:
        selected = CheckOrderOptimised(true);
        plans::SetPlansPerPage(1);
        break;
    case 2: case 3: case 4: case 10: case 11: case 12: case 13: case 103: case 110: case 111: case 112:
    case 113: case 115: case 120:
        // CalculationKind is set before the check, so it changes even when the order fails it.
        if (code == 3 || code == 103)
            CalculationKind() = QStringLiteral("J");
        else if (code == 4 || code == 110 || code == 113)
            CalculationKind() = QStringLiteral("N");
        else if (code == 2)
            CalculationKind() = QStringLiteral("R");
        if (!CheckOrderOptimised(false))
            break;
        if (code == 3 || code == 103)
            PriceListOnly() = code == 103;
        if (code == 4 || code == 110 || code == 113)
            PurchaseListCsvFile().clear();
        // Codes 11 and 12 run their builder here and stay unselected, so stage 2 does not build
        // them again; code 2 only shows a message.
        if (code == 11 || code == 12)
            runBuilder(callFor(letter, code));
        else if (code == 2)
            platform::showMessage(QStringLiteral("Eine Rechnung wird aus diesem Programm nicht gedruckt."));
        else
            selected = true;
        break;
    case 5:
        selected = prepareLabels();
        break;
    case 0: case 14: case 15: case 31: case 100: case 114: case 116: case 117: case 1100:
        selected = true;
        break;
    default:
        // Only the master-data lists 200 to 206 pass here; any other code, 102 included, prints
        // nothing.
        selected = code >= 200 && code <= 206;
        break;
    }

    // Stage 2: the document.
    if (selected) {
        if (code == 5) {
            // Labels go through printLabels, which also checks for a label printer.
            labelsPrinted = printLabels(letter);
        } else if (pdfOn || letter == QLatin1String("A")) {
            // Showing needs no printer: "Anzeigen" produces and shows the
            // document also without PDF documents for the printer.
            TPrintCall call = callFor(letter, code);
            if (code >= 200 && code <= 206) {
                QComboBox* sort = FO_Drucken().StammdatenSortierung;
                // With no valid index the typed text is looked up; the index stays -1 when the
                // text is not in the list.
                if (sort->currentIndex() < 0)
                    sort->setCurrentIndex(sort->findText(sort->currentText()));
                call.SortIndex = sort->currentIndex();
            }
            runBuilder(call);
        } else if (platform::InstalledPrinters().isEmpty()) {
            // Without PDF documents the documents belong to a printer; with
            // none installed the user is told instead of getting nothing.
            FrameNotice(QStringLiteral("Kein Drucker gefunden: das Dokument wurde nicht gedruckt."));
        }
    }
    // The printer is restored after printed labels and whenever PDF output is off.
    if (labelsPrinted || !pdfOn)
        platform::SelectPrinter(printerBefore);
}

bool MaterialExcludedFromPrint(const QString& material)
{
    const QListWidget* list = FO_Drucken().Druck_platten;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // Case-insensitive; a material missing from the list is not excluded, only one that is
        // listed and not ticked.
        if (item->text().compare(material, Qt::CaseInsensitive) == 0 && item->checkState() != Qt::Checked)
            return true;
    }
    return false;
}

void FillPrintMaterialList()
{
    QListWidget* list = FO_Drucken().Druck_platten;
    QStringList items;
    const TMyStringGrid& g = Order().SG_Quorix;
    // Row 0 is skipped; only rows with column 5 filled count, and each contributes the upper-cased
    // materials of columns 4, 11 and 12. Empty and duplicate names are dropped, and the result is
    // sorted before it is ticked in the list.
    for (int r = 1; r < g.GetRowCount(); ++r) {
        if (g.GetCells(5, r).isEmpty())
            continue;
        for (int c : {4, 11, 12}) {
            const QString m = UpperText(g.GetCells(c, r));
            if (!m.isEmpty() && !items.contains(m))
                items << m;
        }
    }
    items.sort();
    formcontrols::setTickedItems(list, items);
}
