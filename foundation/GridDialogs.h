#pragma once
// The column-properties dialog and the row-properties dialog of the order's
// string grids.
//
// Both dialogs work on a TMyStringGrid model. Their logic (loading a column,
// applying the controls, showing and storing a row) runs without showing
// them; they are shown modally only when a person can be asked.

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QFrame;
class TMyStringGrid;

class TFeld_Eigenschaften : public QDialog {
    Q_OBJECT
public:
    explicit TFeld_Eigenschaften(QWidget* parent = nullptr);

    // Remembers the grid, selects the display position and loads it; the
    // dialog is then shown modally when a person can be asked.
    void ShowColumnProperties(TMyStringGrid* grid, int displayPos);
    // Everything ShowColumnProperties does but showing the dialog.
    void Prepare(TMyStringGrid* grid, int displayPos);

    // Events.
    void ColumnChange();
    void ColumnEnter();
    void FeldnameChange();
    void FeldbreiteChange();
    void FeldtypChange();
    void NKChange();
    void boolean_boxChange();
    void AusrichtungChange();
    void Button1Click();
    void BitBtn1Click();

    void LoadColumn(int displayPos);
    void ApplyColumn(int displayPos);

    // Picks a colour (starting with the given one); true when one was chosen.
    // The default asks with the colour dialog; tests put their own in.
    std::function<bool(quint32& colour)> ChooseColour;

    QSpinBox* Column = nullptr;
    QLineEdit* Feldname = nullptr;
    QSpinBox* Feldbreite = nullptr;
    QComboBox* Feldtyp = nullptr;
    QSpinBox* NK = nullptr;
    QLabel* NK_typ = nullptr;
    QComboBox* boolean_box = nullptr;
    QComboBox* Ausrichtung = nullptr;
    QCheckBox* Feld_aktiv = nullptr;
    QLineEdit* Farbe = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    quint32 FarbeColour() const { return colour_; }

private:
    void showColour();
    void showLettersBox(bool logical);

    QPointer<TMyStringGrid> grid_;
    quint32 colour_ = 0xFFFFFF;
    bool loading_ = false;
};

class Tquorix_Eigenschaft : public QDialog {
    Q_OBJECT
public:
    explicit Tquorix_Eigenschaft(QWidget* parent = nullptr);

    // Shows row `row` of the grid in the fields; the dialog is shown modally
    // (when a person can be asked) unless it is visible already.
    void ShowRow(TMyStringGrid* grid, int row);
    // Fills the fields from the row without showing the dialog.
    void LoadRow(TMyStringGrid* grid, int row);
    void StoreRow();
    int CurrentRow() const { return row_; }

    void BitBtn1Click();
    void SpinButton1DownClick();
    void SpinButton1UpClick();

    // Column number of a row-field control from the fifth and sixth
    // characters of its name; 0 when it is not a row field.
    static int FieldColumn(const QString& objectName);

    // Called after a row was stored (the owner marks the order modified).
    std::function<void(int row)> OnRowStored;

private:
    QList<QWidget*> rowFields() const;

    QPointer<TMyStringGrid> grid_;
    int row_ = 0;
    QFrame* coatingOutline_ = nullptr;
};
