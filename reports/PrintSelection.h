#pragma once
// The print selection: with PDF documents on, the main window's print command
// opens it. The user ticks documents, chooses orientation and output ("Dokument
// anzeigen", "Dokument speichern") and whether all documents are merged into
// one PDF file; the choices are copied into the print dialog, which stays the
// one place the dispatch reads, and the ticked documents print with "$".
//
// Merging: every document begun while merging is a part file (A.PDF, B.PDF,
// ...) in the PDF folder; at the end the parts become <order>_Morvi.PDF.

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFormularauswahl : public QDialog {
public:
    explicit TFormularauswahl(QWidget* parent = nullptr);

    QButtonGroup* Ausrichtung;
    QComboBox* Ausgabe;
    QCheckBox* Dokumente_Zusammenfassen;
    QTabWidget* FormularPageControl;
    QWidget *Ausdruck, *SchnittplanSeite, *StammdatenSeite, *ZusatzSeite;
    QCheckBox *CheckBox1, *CheckBox10, *CheckBox2, *CheckBox4, *CheckBox5, *CheckBox6, *Lieferschein,
        *Zuschnittszeiten, *Rollenberechnung, *Schnittliste, *GFKStatistik, *CheckBoxLagerliste,
        *RasterStueckliste1CheckBox, *RasterStueckliste2CheckBox, *StatistikMitArtikel, *KalkulationMitZeiten,
        *GFKStatistikMitArtikel, *Kanten_Belag, *Belagplanung, *CPOUT_Statistik, *Schnittliste_CPOUT, *Rest_CPOUT,
        *Packliste, *Festpreisliste, *ProfileSchnittliste, *KantenStueckliste;
    QRadioButton *Plan1, *PlanFortlaufend, *TabletSchnittplan;
    QCheckBox* Zusatz;
    QLabel* ZusatzInfo;
    QListWidget* Druck_platten;
    QButtonGroup* Stammlisten;
    QComboBox* StammdatenSortierung;
    QLineEdit* etikett;
    QPushButton *BitBtn3, *dxButton1, *dxButton2, *dxButton4;

    void ShowExtraSelection();
};

TFormularauswahl& Formularauswahl();

// Registry key of the output mode and orientation.
inline const char* PrintSelectionRegistryKey = "RV-QUORIX";
void LoadPrintSelection(const QString& key);
void SavePrintSelection(const QString& key);
void FillSelectionMaterialList();
void CopySelectionMaterialTicks();

// A document begun while merging is a part of the merge.
void AddMergeFile(const QString& fileName);
// The letter after a merge part letter; characters that cannot stand in a
// file name are passed over.
QChar NextMergePartLetter(QChar letter);
// The merged file of the current order: <order>_Morvi.PDF, umlauts folded.
QString MergeTargetName();
// Joins the parts into MergeTargetName() in the PDF folder and opens it. The
// parts are removed only when the merged file was written; a failed merge
// keeps them and the old merged file and says why. count is the number of
// documents begun (one: the part is copied). True when the file was written.
bool CombinePdfFiles(const QStringList& parts, int count);
