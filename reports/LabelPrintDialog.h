#pragma once
// The label print dialog "Etiketten drucken", the used-labels question
// "Etikettendruck" and the label CSV file for label programs outside.
//
// The CSV file has a header line ("Auftrag" and the headings of the order
// columns 0 to 28) and one line per label: the order file name, then the 29
// columns of the labelled part (or of the offcut). Every value stands in
// double quotes followed by ";", Windows-1252, CR LF; quotes inside values are
// not doubled, as the label programs read them.

#include "platform/NameGate.h"
#include "foundation/EditControls.h"

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TEtikettenForm : public QDialog {
public:
    explicit TEtikettenForm(QWidget* parent = nullptr);
    TDropDownCombo* Etikett;
    QPushButton *BitBtn1, *BitBtn5, *BitBtn6, *BitBtn3, *BitBtn4;
    void EtikettDropDown();
    void BitBtn1Click();
    // "Vorschau" (6) and "Drucken" (1) need a label: without one the user is
    // asked to choose one and the dialog stays open.
    void OutputClick(int result);
};

class TEtikettenEingabeForm : public QDialog {
public:
    explicit TEtikettenEingabeForm(QWidget* parent = nullptr);
    QButtonGroup* Seitenbereich;
    QLineEdit *VON_seite, *Bis_Seite;
    QSpinBox* Anzahl;
};

TEtikettenForm& EtikettenForm();
TEtikettenEingabeForm& EtikettenEingabeForm();

void ShowLabelPrintDialog();
// "Material-Auswahl": which materials get labels (every entry of the print
// dialog's material list, however many).
void ChooseLabelMaterials();
// The used-labels question: true on OK with the count in usedCount and the
// page range in the edits.
bool AskUsedLabels(QString& usedCount, QLineEdit* pageFrom, QLineEdit* pageTo);

// One item of the CSV export.
struct LabelCsvRecord {
    QChar Kind = QLatin1Char('A');  // 'A' part, 'R' offcut
    int Row = 0;                    // part: order row; offcut: minus its result line's index
    int Count = 0;
    QString Material;               // offcut: at most 80 characters
    double Length = 0;
    double Width = 0;
    QString RemnantId;              // offcut: at most 4 characters
    int PlanNumber = 0;
};
QList<LabelCsvRecord> CollectCsvLabelRecords(QStringList* refused = nullptr);
// A part of an order row the run refuses (its quantity or a size) gets no
// label: the row and what is wrong with it ("Zeile N: ..."), empty for a
// row that is labelled.
QString RefusedLabelRow(int row);
// The file's text from the records.
QString LabelCsvText(const QList<LabelCsvRecord>& records);
// Writes the label CSV file (the label file named in the print dialog is read
// first); false with a German notice naming the file when it was not written.
// A name a settings file gave ("EtikettenDatei") is written only where the
// name gate lets it (namegate::Use::Replace): else the notice says why.
bool ExportLabelsCsv(const namegate::Named& fileName);
double AdjustCsvLength(const QString& cellText, int row, double value);
double AdjustCsvWidth(const QString& cellText, int row, double value);
// The cut size of a row's board part in mm; false for a row <= 0.
bool RowCutSizeMm(int row, double& length, double& width);
