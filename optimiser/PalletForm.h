#pragma once
// The pallet window "Paletten-Optimierung": the stock board sizes of the
// order's material with their stock, the demand of the current result and a
// lock per size, and the button that starts the optimisation (followed by the
// stacking simulation when a pallet order is set).
//
// The window is created at its first use and kept until the program ends; the
// board list belongs to the order and is rebuilt from it at every opening.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TMyGrid;
class PalletBoardModel;

class TPalettenForm : public QDialog {
    Q_OBJECT
public:
    explicit TPalettenForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* AnzahlPalettenUndTeile = nullptr;
    TMyGrid* RowHeading = nullptr;
    TMyGrid* PlattenGrid = nullptr;
    QPushButton* BestandEinlesen = nullptr;

    PalletBoardModel* boards() const { return boards_; }
    bool closeAfterRun() const { return closeAfterRun_; }

    // The opening before the window is shown: the grid from the order's board
    // list, the material, the sizes, the summary, the demand, empty stock.
    void PrepareShow(bool closeAfterRun);
    // The grid back into the order's board list.
    void StoreToOrder();

    // Handlers.
    void FormCreate();
    void BitBtn2Click();
    void BestandEinlesenClick();
    void PlattenGridEndCellEdit(int col, int row);
    void PlattenGridMouseUp();
    void RunPalletOptimisation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PalletBoardModel* boards_ = nullptr;
    bool closeAfterRun_ = false;
};

// The pallet window of the program; null before its first use.
TPalettenForm* PalettenForm();

// Opens the pallet window modally and returns when it closes. Unattended
// (no one to press the button) the optimisation runs at once.
void ShowPalletOptimisation(bool closeAfterRun);

// True when the pallet window's grid has a locked row of this size (the first
// row of the size decides); false before the window was first opened.
bool IsPalletBoardSelected(double length, double width);

// What the window's button starts after its preparations; the set-up
// dialog's run unless a test replaces it.
std::function<void()>& PalletOptimisationStarter();
