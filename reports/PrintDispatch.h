#pragma once
// The one entry of every printed document: PrintDocumentsByName (reports/
// Services.h) takes a document name, a code ("13:...") or nothing (the ticked
// documents of the print dialog), tests that the order is optimised where the
// document needs it, books the stock before cutting plans are printed for
// real, prepares labels, and calls the document's builder.
//
// Builders register themselves by document code (RegisterDocumentBuilder);
// a code without a builder says that the document is not available.
//
//     RegisterDocumentBuilder(0, [](const TPrintCall& call) { PrintOrderList(call.Letter); });
//
// The print dialog TFO_Drucken is also the store of the print settings: its
// check boxes say which documents are ticked, and its controls are kept in
// [Drucker] of the main settings file.

#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

// What a builder is asked to print.
struct TPrintCall {
    QString Letter;        // "D", "A", "W", "$"
    int Code = -1;         // document code
    QString DocumentName;  // the current document name ("RESTETIKETT", "KALK", ... or empty)
    bool WithTimes = false;    // KalkulationMitZeiten (calculation)
    bool WithArticles = false; // StatistikMitArtikel (statistics)
    int SortIndex = -1;        // StammdatenSortierung (master-data lists)
    int Variant = 0;           // grid parts list 1 or 2
};
using DocumentBuilder = std::function<void(const TPrintCall&)>;
// Registers (or, with an empty function, removes) the builder of a code;
// 14 is the delivery-note dialog, also reached by "Lieferschein" and "102:".
void RegisterDocumentBuilder(int code, DocumentBuilder builder);
DocumentBuilder DocumentBuilderOf(int code);

// The label side of code 5, installed by the label printing.
struct TLabelPrinting {
    std::function<void(bool remnantLabels)> Reset;              // used labels "0", remnant flag
    std::function<bool(const QString& file)> ReadLabelFile;
    std::function<QString()> FirstLabelPrinter;                 // the designer's Etikettendrucker
    std::function<void()> ExportLabelsCsv;
    std::function<int()> LabelsAcross, LabelsDown;              // ET_horizontal, ET_vertikal
    std::function<bool()> AskUsedLabels;                        // false: cancelled
    std::function<void(bool choose)> PrepareLabelPrinting;
    std::function<QString()> LabelPrinterName;
};
TLabelPrinting& LabelPrinting();

// The print dialog.
class TFO_Drucken : public QDialog {
public:
    explicit TFO_Drucken(QWidget* parent = nullptr);

    QLineEdit* ED_Drucker;
    QPushButton* Drucker_einstellungen;
    QButtonGroup* Format;
    QButtonGroup* Seitenbereich;
    QLineEdit *VON_seite, *Bis_Seite;
    QTabWidget* PC_listen;
    QCheckBox *CheckBox1, *Kanten_Belag, *CheckBox10, *GFKStatistik, *CheckBox2, *CheckBox4, *CheckBox5,
        *CheckBoxLagerliste, *CheckBox6, *RasterStueckliste1CheckBox, *RasterStueckliste2CheckBox, *Schnitttabelle,
        *Lieferschein, *Belagplanung, *CPOUT_Statistik, *Schnittliste_CPOUT, *Rest_CPOUT, *Packliste,
        *Festpreisliste, *ProfileSchnittliste, *KantenStueckliste, *Zuschnittszeiten, *Rollenberechnung;
    QRadioButton *Plan1, *TabletSchnittplan;
    QCheckBox *StatistikMitArtikel, *GFKStatistikMitArtikel, *KalkulationMitZeiten;
    QComboBox* StammdatenSortierung;
    QListWidget* Druck_platten;
    QLineEdit* etikett;
    QComboBox* formular_box;
    QPushButton *BitBtn2, *BitBtn3, *BitBtn5, *BitBtn4, *BitBtn1;
    // Cutting plans continue on the page while the material stays the same.
    bool PlansContinuous = false;

    void FormShow();
    void ShowCurrentPrinter();
    void FormatClick();
    void SeitenbereichClick();
    void CheckBox2Click();
    void formular_boxDropDown();
    // "Formular": opens the form chosen in formular_box (see the .cpp).
    void BitBtn2Click();
};

// The print dialog, created with the print forms at start.
TFO_Drucken& FO_Drucken();
// Creates the print dialog and the print selection and registers them with
// the settings files (before the settings are read).
void CreatePrintForms();

// The orientation the current printer is set to (the print dialog's "Format"
// and the printer choice set it; paper prints read it).
bool& CurrentPrinterLandscape();

// How the print dialogs are shown: the hook gets the dialog and returns its
// result; the default shows it modally when someone can answer.
std::function<int(QDialog&)>& PrintDialogExec();

// The dispatch itself (PrintDocumentsByName is in reports/Services.h).
void PrintDocumentByCode(const QString& letter, int code);
void PrintCheckedDocuments(const QString& letter);
// The codes of the ticked documents in print order.
QList<int> CheckedDocumentCodes();
bool CheckOrderOptimised(bool resultRequired);
bool MaterialExcludedFromPrint(const QString& material);
void FillPrintMaterialList();
// The document name of the print running now.
QString CurrentDocumentName();
