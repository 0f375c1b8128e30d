#pragma once
// The pop-up calculator of the order grid's number columns (quantity, length,
// width): typing an operator opens a small borderless pop-up in which the
// user finishes the formula; it shows the result as it goes, and Enter
// writes the plain number back into the cell. Keys typed while it opens go
// to it in their order.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

class TCalculatorForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalculatorForm(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;  // the formula
    QLineEdit* Edit2 = nullptr;  // "= " and the result, read-only

    // Puts a formula into Edit1 with the caret at its end, clears Edit2 and
    // the remembered result, and evaluates.
    void Prepare(const QString& text);
    // Evaluates Edit1 without a callback; a numeric result is shown in Edit2
    // as "= " and the number and remembered for OK; anything else leaves
    // Edit2 as it was.
    void CalculatorUpdate();
    // The plain number text of the last numeric result since Prepare ("" when
    // there was none).
    QString ResultText() const { return resultText_; }
    // Shows the calculator and waits until Enter, Escape or a click elsewhere
    // closes it; QDialog::Accepted or Rejected. It blocks no window: keys
    // that were typed into the window below before it showed still come,
    // and as a pop-up it takes them all, in their order.
    int Run();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString resultText_;
};

// True from the showing of the calculator until its Run returns: the cell it
// was opened from keeps its edit meanwhile, also while the window system
// moves the focus back after the pop-up closed.
bool CalculatorRunning();

// The calculator form, created on first use and kept for the program's life.
TCalculatorForm& CalculatorForm();

// Shows the calculator at (left, top) in screen coordinates with text as the
// formula. On OK, text becomes the plain number text of the last numeric
// result and the result is true; otherwise text stays and the result is false.
// Without a person to ask (batch runs, tests) nothing is shown and the result
// is false, unless a runner is set.
bool ShowPopupCalculator(int left, int top, QString& text);

// Replaces the showing of the calculator: the runner gets the prepared form
// and returns QDialog::Accepted or Rejected. Tests drive the form with it;
// an empty function restores TCalculatorForm::Run.
void SetCalculatorRunner(std::function<int(TCalculatorForm&)> runner);

// True when a key released in a number cell opens the calculator: only
// without modifier keys or with Shift alone; the numeric keypad's "*", "+",
// "-" and "/", or, unless keypadOnly, a cell text ending in one of them.
bool CalculatorKeyOpens(int key, Qt::KeyboardModifiers modifiers, bool keypadOnly, const QString& text);

// The columns of the order grid whose cells open the calculator (quantity,
// length, width).
bool IsCalculatorColumn(int column);

// Where the calculator opens for a point of a cell given in screen
// coordinates: 6 pixels to the left and 30 pixels above it.
QPoint CalculatorPlace(QPoint screenPoint);

// The key handler the order grid calls on key release in its calculator
// columns. (x, y) is a point of control; when the calculator opens, key is
// cleared and the result is that of ShowPopupCalculator: on true the caller
// writes text back into the cell.
bool CalculatorOnOperatorKey(QWidget* control, int& key, Qt::KeyboardModifiers modifiers, int y, int x,
                             bool keypadOnly, QString& text);
