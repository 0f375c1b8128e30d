#pragma once
// The board properties dialog: one board of Platten in a fixed layout with
// its ten stock sizes. It works on the current record of the Platten table.

#include "foundation/EditControls.h"
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class GridModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TMyGrid;

// The columns of stock size row 1 to 10 of the dialog's grid.
struct TBoardSizeRow {
    int Length, Width, Stock, Lock, OrderNo, Place;
};
TBoardSizeRow BoardSizeRow(int row);

// The "Optimieren" cell shows the inverse of the lock column.
QString OptimiseCellOfLock(const QString& lock);
QString LockOfOptimiseCell(const QString& optimise);

class TPlatten_Eigenschaften : public QDialog {
public:
    explicit TPlatten_Eigenschaften(QWidget* parent = nullptr);

    // Fills every control from the current board.
    void FillFromBoard();
    // The control that shows a field of the board (a column of Platten)
    // gets the keys with its text selected, so that what is typed replaces
    // it; a size slot's field selects its cell. A field the dialog does not
    // show (0 too) gives the keys to "OK", never to the key.
    void SelectField(int field);
    // Writes the dialog into the current board (posted by the next move):
    // each control and size cell the user changed; one left alone keeps the
    // board's own text, also where it shows it otherwise (a rounded number,
    // an empty lock shown as "J").
    void StoreBoardProperties();
    // A key changed in the dialog renames the board: asked, naming both
    // keys, "Nein" the default. False (the key field selected again, nothing
    // stored) when the user says no.
    bool ConfirmRename();
    void BitBtn1Click();
    // What is wrong with the entries (German, naming the field; "" when all
    // are right), and the control or size cell to put right.
    QString EntryProblem(QWidget** field = nullptr, int* sizeRow = nullptr, int* sizeCol = nullptr) const;
    // Shows the problem at its field; true when the entries may be stored.
    bool CheckEntries();
    void SpinButton1DownClick();
    void SpinButton1UpClick();
    void GruppeDropDown(QComboBox* combo);

    QLineEdit* Plattenart = nullptr;
    TDropDownCombo* Gruppe = nullptr;
    TDropDownCombo* Gruppe1 = nullptr;
    TDropDownCombo* Gruppe2 = nullptr;
    QLineEdit* RALText = nullptr;
    QLineEdit* RAL_Nr = nullptr;
    QLineEdit* RAL_Farbe = nullptr;
    QCheckBox* Struktur = nullptr;
    QLineEdit* Preiseinheit = nullptr;
    GridModel* GroesseModel = nullptr;
    TMyGrid* Groesse = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QToolButton* SpinUp = nullptr;
    QToolButton* SpinDown = nullptr;

    // The number edits by name ("Anschnitt", "Preis1", ...).
    QLineEdit* NumberEdit(const QString& name) const { return numbers_.value(name).edit; }

private:
    struct NumberField {
        QLineEdit* edit = nullptr;
        int column = 0;
        int decimals = 0;
        QString caption;
        NumberRule rule = NumberRule::Any;
        QString stored;  // the board's text when shown
        QString shown;   // the text shown for it
    };
    void moveAndRefill(bool next);
    QHash<QString, NumberField> numbers_;
    QStringList numberOrder_;           // the number edits in the dialog's order
    QVector<QStringList> shownSizes_;   // the size cells (columns 2 to 7) as filled, per row
};

TPlatten_Eigenschaften& Platten_Eigenschaften();

// Shows the dialog for the current board of Platten, with the control of
// a field selected (SelectField; a double click on a cell gives its field);
// a board record form that can be read shows the editor's record page
// instead.
void ShowBoardProperties(int field = 0);
