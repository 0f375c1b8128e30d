#pragma once
// Expansion of an assembly of the "KELVA" tab into order rows: the input
// dialog "Stückliste importieren" asks the count, an identifier, the values
// and materials marked for input; every row of the formula grid becomes an
// order row (or an extra item), parts libraries (*.WKA) expand in place.

#include "foundation/Grid.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TSTKEingabeForm : public QDialog {
    Q_OBJECT
public:
    explicit TSTKEingabeForm(QWidget* parent = nullptr);
    // Bezeichnung, Eingabe, Standard, AuswahlTyp (hidden).
    GridModel* Model = nullptr;
    TMyGrid* StuecklisteEingabe = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    // F4 or Alt+Down on a material row: its pick list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;
};
// The dialog once created (null before its first use).
TSTKEingabeForm* STKEingabeForm();

// How the input dialog is shown; the default shows it modally and, when no
// one can answer, cancels without showing it. Tests answer by filling the
// model and returning true (OK) or false.
std::function<bool(TSTKEingabeForm& form)>& AssemblyInputExec();

bool ShowAssemblyInput(bool partsListsMode);
int InputCount();
QString InputIdentifier();
// A variable's value: its text read as a number ("562.5" is 562,5), or the
// text itself when it is no number (a formula computing with it then fails
// by name).
bool AssemblyInputValue(const QString& name, QVariant& value);
bool AssemblyInputMaterial(const QString& slot, QString& material);
// The evaluator's callback: the input dialog's value, else the values grid's.
void AssemblyVariableValue(const QString& name, QVariant& value, bool& found);
// A formula that cannot be read comes back as written; *why then holds the
// evaluator's message. *dividedByZero: the formula divided a number by 0,
// which counted as 0.
QString EvaluateAssemblyFormula(const QString& formula, bool wholeNumbers, QString* why = nullptr,
                                bool* dividedByZero = nullptr);
// Each formula in angle brackets that cannot be read stays as written
// (without its brackets) and is said in *why.
QString ExpandTextFormulas(const QString& text, bool wholeNumbers, QStringList* why = nullptr);
QString ResolveMaterialSlot(const QString& text);

// Nesting depth: -1 before a top-level expansion, 0 while it runs.
int& ExpansionLevel();
void ExpandAssemblyFormulas(const GridModel& grid, int count, const QString& heading, const QString& identifier);
void ExpandLibraryAssembly(const QString& name, const QString& countText, const QString& heading,
                           const QString& identifier);
bool ExpandCurrentAssembly();
// ExpandPartsLists and ImportAssemblyPartsList: masterdata/Services.h.
