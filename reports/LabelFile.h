#pragma once
// Label layouts: the label file (*.ETK) and the label designer.
//
// A label file holds, in Windows-1252 with CR LF line ends:
//   line 1  sixteen settings, each followed by "|" (labels across, down, width,
//           height, left and top margin, label count choice, remnant labels,
//           sort order, printer 1 and 2, paper size 1 and 2, cut sizes, remnant
//           labels only, print direction);
//   line 2  the default font: name "|" size in points "|" style bits (1 bold,
//           2 italic, 4 underline, 8 strike-out);
//   line 3  to the end: the label text as RTF, with placeholders such as "<K>".
//
// The designer Tfo_etikettendef is the working copy of the layout: printing a
// label first reads the label file into its controls, and the label sheet and
// the label CSV export read those controls. It is created on first use and
// kept until the program ends.

#include <QDialog>
#include <QFont>
#include <QString>
#include <QTextEdit>

#include <functional>
#include <string_view>

namespace filehandle {
struct Writers;
}

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The label text: a rich-text edit that keeps the RTF it was given. As long as
// nobody edited the text, Rtf() hands back that RTF unchanged (label files of
// other programs keep every byte); after an edit the document is written anew.
class TLabelTextEdit : public QTextEdit {
public:
    explicit TLabelTextEdit(QWidget* parent = nullptr);
    // Loads RTF (a body that is no RTF shows as plain text and is kept as it
    // stands); true, error cleared.
    bool SetRtf(const QString& rtf, QString* error = nullptr);
    QString Rtf() const;
    // Replaces the document by new RTF from an editor (the label text editor).
    void SetEditedRtf(const QString& rtf);
    // The default font as the label file names it.
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    int FontStyle = 0;
    void ApplyFont(const QString& name, int size, int style);

private:
    QString source_;
    bool sourceValid_ = false;
    bool loading_ = false;
};


class Tfo_etikettendef : public QDialog {
public:
    explicit Tfo_etikettendef(QWidget* parent = nullptr);

    QLineEdit* EtikettName;
    QLineEdit *ET_horizontal, *ET_vertikal, *ET_Breite, *ET_Hoehe, *ET_linkerRand, *ET_obererRand;
    QButtonGroup* ET_anzahl;             // 0 one label per cut part, 1 one per order row
    QButtonGroup* Etiketten_sortierung;  // 0 by running number, 1 by cutting plan
    QCheckBox *Restetiketten, *NurRestetiketten, *EtikettenZuschnittsmass;
    QComboBox* EtikettenDruckrichtung;   // 0 rows first, 1 columns first
    QComboBox *Etikettendrucker, *Etikettendrucker2;
    TLabelTextEdit* Etiketten_text;
    QComboBox* Feld_einf;
    QPushButton *Button2, *Etikett_aendern;
    QPushButton *BitBtn2, *BitBtn3, *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;

    void FormShow();
    // Closing asks whether to save (also through OK).
    // False when the label was to be saved but its numbers are wrong: the
    // form then stays open.
    bool FormClose();
    // The first size field (width, height, margins) that is no number or is
    // negative: the German message naming it ("" when all are right).
    QString NumberEntryProblem(QLineEdit** field = nullptr) const;
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void BitBtn2Click();
    void EtikettendruckerExit();
    void ET_anzahlClick();
    void Etiketten_sortierungClick();
    void RestetikettenClick();
    void NurRestetikettenClick();
    void Button2Click();
    void Etikett_aendernClick();
    // The entries of Feld_einf (and of the editor's placeholder menu).
    QStringList FieldEntries() const;

    int ItemIndex(const QButtonGroup* group) const;
    void SetItemIndex(QButtonGroup* group, int index);

    // Every way of closing the form runs FormClose first.
    void done(int result) override;
};

// The designer, created on first use.
Tfo_etikettendef& fo_etikettendef();
// The print dialog's label button: the designer shown modally on the label
// file named in the print dialog; the current printer is kept.
void ShowLabelDesigner();

// Paper sizes of label printer 1 and 2 ("297 x 210 mm"; empty: not set) and
// the printer of the running label print.
QString& LabelPaperSize1();
QString& LabelPaperSize2();
QString& LabelPrinterName();

// Loads a label file into the designer; false (after the German notice) when
// it could not be read completely.
bool ReadLabelFile(const QString& fileName);
// The users who could have written the label file the designer holds (read
// last): a picture its text names is read only where every one of them could
// read it himself. None before a file was read.
const filehandle::Writers* LabelFileWriters();
// Writes the designer as a label file in the home folder under the bare name
// with ".etk"; asks for the name when ask is set or the name is empty. Returns
// false when nothing was written (cancelled or failed); name holds the name used.
bool WriteLabelFile(QString& fileName, bool ask);
void FitLabelTextEdit();
void FillLabelPrinterLists();
// The printer of this print (see the label print); "Monitor" shows the sheet.
QString SelectLabelPrinter(bool choose);
void PrepareLabelPrinting(bool choose);
// "L x B" in mm on the current printer; empty does nothing.
void ApplyLabelPaperSize(const QString& paper);
// Length and width in tenths of a millimetre.
void SetPrinterPaperSize(int length, int width);
// After the label sheet: the printer prints on its own paper again.
void ForgetLabelPaperSize();
// The label text editor: the RTF of the control is edited in a form showing
// the label's extent (sizes in mm; 0 counts as 20).
void EditLabelText(TLabelTextEdit& text, double height, double width);
// The label text editor "Etikett bearbeiten": the rich-text editor filling
// the form, the label's extent marked, its menu offering the placeholders.
class TRTFEditor;
class QMenu;
class TEtikettenTextForm : public QDialog {
public:
    explicit TEtikettenTextForm(QWidget* parent = nullptr);
    TRTFEditor* Editor;
    QMenu* PlaceholderMenu;
    // Refills the menu; an entry puts its placeholder (the text before " = ")
    // at the cursor.
    void FillPlaceholderMenu(const QStringList& entries);
};
TEtikettenTextForm& EtikettenTextForm();

// How the label text editor and "Etikett ändern" are shown; tests may replace
// them. The editor hook gets the RTF, the extent in pixels and the placeholder
// entries and returns the edited RTF; without it the form above is shown.
struct TLabelEditorHooks {
    std::function<QString(const QString& rtf, int markX, int markY, const QStringList& entries)> EditText;
    // Opens a file in the outside editor and returns when it was handed on.
    std::function<void(const QString& path)> OpenFile;
    // Seams with a fallback of their own; start-up fills every other member.
    static constexpr std::string_view Optional[] = {"EditText"};
};
TLabelEditorHooks& LabelEditorHooks();

// The bare file name with ".etk" in place of its extension.
QString LabelFileNameOf(const QString& fileName);
// The settings line and the font line as the designer holds them.
QString LabelSettingsLine();
QString LabelFontLine();
