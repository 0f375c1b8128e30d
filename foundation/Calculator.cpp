#include "foundation/Calculator.h"

#include "foundation/Evaluator.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>
#include <memory>

// A pop-up: while it is open every key typed goes to it, also the keys that
// were typed before it showed and still wait for the window they were typed
// into, and a click elsewhere closes it.
TCalculatorForm::TCalculatorForm(QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CalculatorForm"));
    setWindowTitle(QStringLiteral("Rechner"));
    setFont(QFont(QStringLiteral("Arial")));
    setFixedSize(426, 72);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setFocusPolicy(Qt::NoFocus);
    QPalette pal = Edit2->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    Edit2->setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(Edit1);
    layout->addWidget(Edit2);

    Edit1->installEventFilter(this);
}

void TCalculatorForm::Prepare(const QString& text)
{
    resultText_.clear();
    Edit1->setText(text);
    Edit1->setCursorPosition(int(text.size()));
    Edit1->setFocus();
    Edit2->clear();
    CalculatorUpdate();
}

void TCalculatorForm::CalculatorUpdate()
{
    QVariant value;
    if (!EvaluateExpression(Edit1->text(), value) || !ExpressionIsNumber(value))
        return;
    resultText_ = FloatToStrGeneral(value.toDouble());
    Edit2->setText(QStringLiteral("= ") + resultText_);
}

void TCalculatorForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TCalculatorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusIn) {
        // Showing the dialog again gives the formula the focus as if by Tab,
        // which selects it all: the next key typed would replace the
        // formula. The caret stays at its end.
        static_cast<QObject*>(Edit1)->event(event);
        Edit1->deselect();
        Edit1->setCursorPosition(int(Edit1->text().size()));
        return true;
    }
    if (watched == Edit1 && event->type() == QEvent::KeyRelease)
        CalculatorUpdate();
    return QDialog::eventFilter(watched, event);
}

namespace {
int& runningCalculators()
{
    static int n = 0;
    return n;
}
} // namespace

bool CalculatorRunning() { return runningCalculators() > 0; }

int TCalculatorForm::Run()
{
    // Not modal: a modal window would block the window below, and the keys
    // already typed into it would be thrown away.
    setResult(QDialog::Rejected);
    ++runningCalculators();
    const std::unique_ptr<int, void (*)(int*)> done(&runningCalculators(), [](int* n) { --*n; });
    QEventLoop loop;
    const QMetaObject::Connection ended = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    Edit1->setFocus();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    disconnect(ended);
    return result();
}

namespace {
std::function<int(TCalculatorForm&)>& runner()
{
    static std::function<int(TCalculatorForm&)> r;
    return r;
}
} // namespace

TCalculatorForm& CalculatorForm()
{
    static TCalculatorForm* form = nullptr;
    if (!form) {
        form = new TCalculatorForm();
        // Lives until the program ends; the application takes it down with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, [] {
            delete form;
            form = nullptr;
        });
    }
    return *form;
}

void SetCalculatorRunner(std::function<int(TCalculatorForm&)> r) { runner() = std::move(r); }

bool ShowPopupCalculator(int left, int top, QString& text)
{
    if (!runner() && Unattended())
        return false;
    // One calculator at a time: a key that reaches the cell while it is
    // open (or closing) opens no second one.
    if (CalculatorForm().isVisible())
        return false;
    TCalculatorForm& form = CalculatorForm();
    form.move(left, top);
    form.Prepare(text);
    form.setResult(QDialog::Rejected);
    int answer = runner() ? runner()(form) : form.Run();
    if (answer != QDialog::Accepted || form.ResultText().isEmpty())
        return false;
    text = form.ResultText();
    return true;
}

bool CalculatorKeyOpens(int key, Qt::KeyboardModifiers modifiers, bool keypadOnly, const QString& text)
{
    const Qt::KeyboardModifiers keys = modifiers & ~Qt::KeypadModifier;
    if (keys != Qt::NoModifier && keys != Qt::ShiftModifier)
        return false;
    const bool operatorKey = key == Qt::Key_Asterisk || key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Slash;
    if (operatorKey && (modifiers & Qt::KeypadModifier))
        return true;
    if (keypadOnly || text.isEmpty())
        return false;
    const QChar last = text.back();
    return last == QLatin1Char('+') || last == QLatin1Char('-') || last == QLatin1Char('*') || last == QLatin1Char('/');
}

bool IsCalculatorColumn(int column) { return column == 2 || column == 5 || column == 6; }

QPoint CalculatorPlace(QPoint screenPoint) { return screenPoint - QPoint(6, 30); }

bool CalculatorOnOperatorKey(QWidget* control, int& key, Qt::KeyboardModifiers modifiers, int y, int x,
                             bool keypadOnly, QString& text)
{
    if (!CalculatorKeyOpens(key, modifiers, keypadOnly, text))
        return false;
    key = 0;
    QPoint screen = control ? control->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    QPoint place = CalculatorPlace(screen);
    return ShowPopupCalculator(place.x(), place.y(), text);
}
