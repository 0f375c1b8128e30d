#pragma once
// "Baugruppe einfügen": an order file with placeholders (*.WOG) inserted as
// a parametric assembly. The dialog holds the parameters; placeholders in
// angle brackets in text cells and parameter names in the quantity, length
// and width formulas are resolved against it.
//
// Its arithmetic is deliberately small (it is what assembly files were
// written for): + - * / and parentheses over numbers and parameter names,
// blanks between them; numbers are read as every reader of the program reads
// them ("2.5" is 2,5, "1.200,5" is 1200,5), x/0 gives 0 (and the insertion
// names the formula that divided by 0), and results are
// rounded to tenths with halves to the even neighbour. A formula is read
// whole or refused with its reason. The foundation's evaluator is a
// different language and is not used here.

#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFO_Baugruppe : public QDialog {
    Q_OBJECT
public:
    explicit TFO_Baugruppe(QWidget* parent = nullptr);

    QLineEdit* ED_baugruppe = nullptr;
    QSpinBox* Menge = nullptr;
    QLineEdit* Staerke = nullptr;
    QLineEdit* Kennung = nullptr;
    // Model (1..10) and equipment (11..20) parameters, index 0 unused.
    QVector<QLabel*> Labels;       // Label1..Label50
    QVector<QComboBox*> Params;    // Edit1..edit20
    QVector<QLineEdit*> RealEdits; // RealEdit1..RealEdit30
    QLineEdit* Dateiname = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;

    // Before a new file is read: model and equipment parameters hidden,
    // Kennung emptied.
    void ResetParameters();
    // The click of a dimension label (21..50): asks its new caption.
    void Label21Click(int labelNumber);

protected:
    void keyPressEvent(class QKeyEvent* e) override;
};
// The dialog, created on first use and kept.
TFO_Baugruppe& FO_Baugruppe();

// How the dialog is shown: the default shows it modally (1 OK, 3 Abort, 4
// Retry) and cancels (3) without showing it when no one can answer.
std::function<int(TFO_Baugruppe& form)>& AssemblyInsertExec();

QString ResolvePlaceholder(const QString& token);
void ResolvePlaceholders(QString& text);
// False for a formula that cannot be read whole; *why then says why (a
// name no parameter answers: "keine Eingabe für <BREIT> gefunden!"). Without
// why, such a name is told in a notice as ResolvePlaceholder tells it.
// *dividedByZero: a term of the formula divided by 0 and counted as 0.
bool TryEvaluateFormula(const QString& text, double& value, QString* why = nullptr, bool* dividedByZero = nullptr);
void EvaluateFormula(QString& text);
// A formula or a reason as a notice names it: at most `length` characters,
// "..." after a text cut there (a formula can be a page long).
QString FormulaAsNamed(const QString& text, int length = 60);
void SaveParameterSet(const QString& fileName);
void LoadParameterSet(const QString& fileName);

// ShowAssemblyInsertDialog and EvaluateAssemblyRow: masterdata/Services.h.
