/*
 * Builds the assembly-insert dialog as one lazily created form and uses its visible parameter
 * fields to fill the rows of an assembly file. ShowAssemblyInsertDialog resets the form and shows
 * it through the replaceable AssemblyInsertExec. Each row then goes through evaluateAssemblyRow:
 * quantity, length and width cells are computed by FormulaReader, and "<name>" placeholders in the
 * other cells are replaced via placeholderValue. The form held by formPointer and the caption list
 * MainSettings().AssemblyLabels are shared by all of these, and UpdateDimensionEdits copies that
 * list into labels 21..50. Parameter sets store the visible fields as "objectName text" lines, and
 * AssemblyInsertion collects each row's findings in an ImportReport.
 */
#include "masterdata/AssemblyInsertDialog.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CutSize.h"
#include "foundation/Evaluator.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "masterdata/ImportReport.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Object names of Params, indexed so that entry i names Params[i] (entry 0 is empty).
// SaveParameterSet writes these names and LoadParameterSet matches lines against them, so renaming
// one stops stored set files from filling that field.
const QStringList& paramNames()
{
    static const QStringList names = {
        QString(), QStringLiteral("Edit1"), QStringLiteral("Edit2"), QStringLiteral("Edit3"), QStringLiteral("Edit4"),
        QStringLiteral("Edit5"), QStringLiteral("Edit6"), QStringLiteral("Edit7"), QStringLiteral("Edit8"),
        QStringLiteral("Edit9"), QStringLiteral("Edit10"), QStringLiteral("Edit11"), QStringLiteral("Edit12"),
        QStringLiteral("Edit13"), QStringLiteral("Edit14"), QStringLiteral("edit15"), QStringLiteral("Edit16"),
        QStringLiteral("edit17"), QStringLiteral("edit18"), QStringLiteral("edit19"), QStringLiteral("edit20")};
    return names;
}

// Clicking a label: QLabel has no click signal of its own.
class ClickLabel : public QLabel {
public:
    // The callback is stored and run on a press; the object name is set the same way as on the
    // dialog's other widgets.
    ClickLabel(const QString& name, QWidget* parent, std::function<void()> click)
        : QLabel(parent), click_(std::move(click))
    {
        setObjectName(name);
    }

protected:
    // Any mouse button runs the callback, and the event is not passed on to QLabel.
    void mousePressEvent(QMouseEvent*) override
    {
        if (click_)
            click_();
    }

private:
    std::function<void()> click_;
};

// Filter in "description|pattern" form, shared by the load and save choosers of parameter sets.
QString fileFilterSets() { return QStringLiteral("Baugruppen-Material|*.BGM"); }

// Tests isHidden rather than isVisible, so a widget not hidden explicitly counts as shown even
// while the dialog is closed; a null widget counts as not shown.
bool shown(const QWidget* w) { return w && !w->isHidden(); }

} // namespace

TFO_Baugruppe::TFO_Baugruppe(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FO_Baugruppe"));
    setWindowTitle(QStringLiteral("Baugruppe einfügen"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    auto* name = new QLabel(QStringLiteral("Name der Baugruppe : "), this);
    name->setObjectName(QStringLiteral("LB_name"));
    ED_baugruppe = new QLineEdit(this);
    ED_baugruppe->setObjectName(QStringLiteral("ED_baugruppe"));
    auto* choose = new QToolButton(this);
    choose->setObjectName(QStringLiteral("ED_baugruppeButton"));
    choose->setText(QStringLiteral("..."));
    top->addWidget(name, 0, 0);
    top->addWidget(ED_baugruppe, 0, 1);
    top->addWidget(choose, 0, 2);
    auto* countLabel = new QLabel(QStringLiteral("Anzahl"), this);
    countLabel->setObjectName(QStringLiteral("Label0"));
    Menge = new QSpinBox(this);
    Menge->setObjectName(QStringLiteral("Menge"));
    Menge->setRange(1, 99999);
    Menge->setValue(1);
    top->addWidget(countLabel, 1, 0);
    top->addWidget(Menge, 1, 1);
    auto* thickLabel = new QLabel(QStringLiteral("Stärke"), this);
    thickLabel->setObjectName(QStringLiteral("StaerkeLabel"));
    // Default thickness built with the current decimal separator, e.g. "19,0" where the separator
    // is a comma.
    Staerke = new QLineEdit(QStringLiteral("19") + CurrentNumberFormat().DecimalSeparator + QStringLiteral("0"), this);
    Staerke->setObjectName(QStringLiteral("Staerke"));
    top->addWidget(thickLabel, 2, 0);
    top->addWidget(Staerke, 2, 1);
    auto* idLabel = new QLabel(QStringLiteral("Kennung :"), this);
    idLabel->setObjectName(QStringLiteral("Label51"));
    Kennung = new QLineEdit(this);
    Kennung->setObjectName(QStringLiteral("Kennung"));
    top->addWidget(idLabel, 3, 0);
    top->addWidget(Kennung, 3, 1);
    layout->addLayout(top);

    // Sized so that an index equals its number: Labels 1..50 (1..20 parameters, 21..50
    // dimensions), Params 1..20, RealEdits 1..30; every index 0 stays null.
    Labels.resize(51);
    Params.resize(21);
    RealEdits.resize(31);
    auto* groups = new QHBoxLayout;
    // Adds ten label/combo rows for indices first..first+9 in a titled box; it is called for 1..10
    // and 11..20.
    const auto paramGroup = [&](const QString& title, int first) {
        auto* box = new QGroupBox(title, this);
        auto* g = new QGridLayout(box);
        for (int i = first; i < first + 10; ++i) {
            Labels[i] = new QLabel(box);
            Labels[i]->setObjectName(QStringLiteral("Label%1").arg(i));
            Params[i] = new QComboBox(box);
            Params[i]->setEditable(true);
            platform::FitRowsToAccents(*Params[i]->view());
            Params[i]->setObjectName(paramNames().at(i));
            g->addWidget(Labels[i], i - first, 0);
            g->addWidget(Params[i], i - first, 1);
        }
        groups->addWidget(box);
    };
    paramGroup(QStringLiteral("Modell"), 1);
    paramGroup(QStringLiteral("Ausstattung"), 11);
    auto* dims = new QGroupBox(QStringLiteral("Maße"), this);
    auto* dg = new QGridLayout(dims);
    // Dimension n uses label 20+n, and its click passes that label number on. Rows wrap after 15:
    // n=17 goes to row (16%15)=1 and grid column (16/15)*2=2, with its edit in column 3.
    for (int n = 1; n <= 30; ++n) {
        const int label = 20 + n;
        Labels[label] = new ClickLabel(QStringLiteral("Label%1").arg(label), dims, [this, label] { Label21Click(label); });
        RealEdits[n] = new QLineEdit(dims);
        RealEdits[n]->setObjectName(QStringLiteral("RealEdit%1").arg(n));
        dg->addWidget(Labels[label], (n - 1) % 15, ((n - 1) / 15) * 2);
        dg->addWidget(RealEdits[n], (n - 1) % 15, ((n - 1) / 15) * 2 + 1);
    }
    groups->addWidget(dims);
    layout->addLayout(groups);

    auto* read = new QGroupBox(QStringLiteral("Daten Lesen"), this);
    auto* rl = new QHBoxLayout(read);
    auto* fileLabel = new QLabel(QStringLiteral("Dateiname"), read);
    fileLabel->setObjectName(QStringLiteral("DateinameLabel"));
    Dateiname = new QLineEdit(read);
    Dateiname->setObjectName(QStringLiteral("Dateiname"));
    auto* pick = new QPushButton(QStringLiteral("Auswahl"), read);
    pick->setObjectName(QStringLiteral("DateinameButton"));
    rl->addWidget(fileLabel);
    rl->addWidget(Dateiname);
    rl->addWidget(pick);
    auto* save = new QGroupBox(QStringLiteral("Daten Speichern"), this);
    auto* sl = new QHBoxLayout(save);
    CheckBox1 = new QCheckBox(QStringLiteral("Modell"), save);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("Ausstattung"), save);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(QStringLiteral("Maße"), save);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    auto* saveButton = new QPushButton(QStringLiteral("Speichern"), save);
    saveButton->setObjectName(QStringLiteral("BitBtn5"));
    for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                       static_cast<QWidget*>(CheckBox3), static_cast<QWidget*>(saveButton)})
        sl->addWidget(w);
    auto* files = new QHBoxLayout;
    files->addWidget(read);
    files->addWidget(save);
    layout->addLayout(files);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* abort = new QPushButton(QStringLiteral("Abbrechen"), this);
    abort->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(abort);
    layout->addLayout(buttons);

    // Result codes: 1 OK, 3 abort, and 4 when another assembly file was chosen;
    // ShowAssemblyInsertDialog interprets them.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(abort, &QPushButton::clicked, this, [this] { done(3); });
    // The name field shows the chosen name without extension, while the set is written to the full
    // path.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        const std::optional<platform::FileChoice> f = platform::chooseSaveFile(
            QString(), fileFilterSets(), QString(), Dateiname->text(), 0, QStringLiteral("BGM"));
        if (!f)
            return;
        Dateiname->setText(FileNameNoExt(f->path));
        SaveParameterSet(f->path);
    });
    // Loading fills the fields at once; a cancelled chooser changes nothing.
    connect(pick, &QPushButton::clicked, this, [this] {
        const std::optional<platform::FileChoice> f =
            platform::chooseOpenFile(QString(), fileFilterSets(), QString(), Dateiname->text());
        if (!f)
            return;
        Dateiname->setText(FileNameNoExt(f->path));
        LoadParameterSet(f->path);
    });
    // Choosing another assembly file ends the dialog with 4 and keeps the full path in the
    // "chosenFile" property for ShowAssemblyInsertDialog; only the bare file name is shown.
    connect(choose, &QToolButton::clicked, this, [this] {
        const std::optional<platform::FileChoice> f = platform::chooseOpenFile(
            QString(), QStringLiteral("Quorix Auftrag|*.WOP|Quorix Baugruppe|*.WOG|Alle Dateien|*.*"), QString(),
            ED_baugruppe->text(), 1);
        if (!f)
            return;
        ED_baugruppe->setText(QFileInfo(f->path).fileName());
        setProperty("chosenFile", f->path);
        done(4);
    });
    // Starts with every parameter row hidden; FO_Baugruppe syncs the dimension rows after
    // construction.
    ResetParameters();
}

// Only rows 1..20 are hidden, and their captions stay. A hidden row takes no part in placeholder
// lookup by caption or in SaveParameterSet until it is shown again.
void TFO_Baugruppe::ResetParameters()
{
    for (int i = 1; i <= 20; ++i) {
        Labels[i]->hide();
        Params[i]->hide();
    }
    Kennung->clear();
}

// Captions live in the shared settings list, which is padded to 30 entries so that index
// labelNumber-21 (0..29) exists. A cancelled input changes nothing. UpdateDimensionEdits then
// applies the new caption, and an empty caption hides that row.
void TFO_Baugruppe::Label21Click(int labelNumber)
{
    QStringList& captions = MainSettings().AssemblyLabels;
    while (captions.size() < 30)
        captions << QString();
    const std::optional<QString> caption =
        platform::inputText(QStringLiteral("Bezeichnung eingeben"), QStringLiteral("Bezeichnung:"), Labels[labelNumber]->text());
    if (!caption)
        return;
    captions[labelNumber - 21] = *caption;
    UpdateDimensionEdits();
}

void TFO_Baugruppe::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter move focus to the next field instead of reaching the dialog's default
    // handling; all other keys go to QDialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace {
// Holds the single form; it is null until FO_Baugruppe first runs and is not deleted here.
TFO_Baugruppe*& formPointer()
{
    static TFO_Baugruppe* form = nullptr;
    return form;
}
} // namespace

TFO_Baugruppe& FO_Baugruppe()
{
    if (!formPointer()) {
        // Created without a parent, then synced with the stored dimension captions.
        formPointer() = new TFO_Baugruppe;
        UpdateDimensionEdits();
    }
    return *formPointer();
}

// Does nothing before the form exists. QStringList::value gives an empty caption for a missing
// entry, so a short list hides the remaining rows, and each empty caption hides both the label and
// its edit.
void UpdateDimensionEdits()
{
    TFO_Baugruppe* form = formPointer();
    if (!form)
        return;
    const QStringList& captions = MainSettings().AssemblyLabels;
    for (int n = 1; n <= 30; ++n) {
        const QString caption = captions.value(n - 1);
        form->Labels[20 + n]->setText(caption);
        form->Labels[20 + n]->setHidden(caption.isEmpty());
        form->RealEdits[n]->setHidden(caption.isEmpty());
    }
}

// Returns a non-const reference, so callers can assign another way of showing the form. The
// default returns 3 without showing anything when Unattended() holds.
std::function<int(TFO_Baugruppe& form)>& AssemblyInsertExec()
{
    static std::function<int(TFO_Baugruppe&)> exec = [](TFO_Baugruppe& form) {
        if (Unattended())
            return 3;
        return form.exec();
    };
    return exec;
}

// ----------------------------------------------------------- placeholders

namespace {

// The value of a placeholder (name upper-cased, without brackets); empty
// when no parameter gives one.
QString placeholderValue(const QString& name)
{
    // Lookup order: visible parameter rows whose upper-cased caption equals name, then visible
    // dimension rows the same way, then the fixed names. In each loop the last matching row wins,
    // and a match with empty text falls through to the next step.
    TFO_Baugruppe& f = FO_Baugruppe();
    QString value;
    for (int i = 1; i <= 20; ++i)
        if (shown(f.Labels[i]) && UpperText(f.Labels[i]->text().left(999)) == name)
            value = f.Params[i]->currentText();
    if (value.isEmpty())
        for (int n = 1; n <= 30; ++n)
            if (shown(f.Labels[20 + n]) && UpperText(f.Labels[20 + n]->text().left(999)) == name)
                value = f.RealEdits[n]->text();
    if (value.isEmpty()) {
        bool ok = false;
        // Fixed names need exactly three characters: "F05" gives k=5 and Params[5], "M12" gives
        // RealEdits[12], and "F5" matches nothing. These fixed names read the field even when it
        // is hidden; "ST" reads the thickness.
        const int k = name.mid(1).toInt(&ok); // two digits of the fixed names
        if (name == QLatin1String("ST"))
            value = f.Staerke->text();
        else if (ok && name.size() == 3 && name.startsWith(QLatin1Char('F')) && k >= 1 && k <= 20)
            value = f.Params[k]->currentText();
        else if (ok && name.size() == 3 && name.startsWith(QLatin1Char('M')) && k >= 1 && k <= 30)
            value = f.RealEdits[k]->text();
    }
    return value;
}

QString placeholderName(const QString& token)
{
    // Strips at most one leading '<' and one trailing '>', then upper-cases, so "<breite>" becomes
    // "BREITE", the form placeholderValue compares against.
    QString name = token;
    if (name.startsWith(QLatin1Char('<')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('>')))
        name.chop(1);
    return UpperText(name);
}

QString notFound(const QString& name)
{
    // Same text for notices, report lines and TryEvaluateFormula's reason.
    return QStringLiteral("keine Eingabe für <") + name + QStringLiteral("> gefunden!");
}

// Every placeholder of a text replaced by its value; the names that found
// none go to *missing, or each is told in a notice when missing is null.
void resolvePlaceholders(QString& text, QStringList* missing)
{
    // Each pass copies the text before the next '<' into out, then cuts the token through its '>'.
    // An unclosed '<' takes the rest of the text as the name. Values go into out, never back into
    // text, so a value that contains '<' is not resolved again. Example: "A<x>B" with X = "5"
    // gives out "A5" and text "B", so the result is "A5B". A name without a value becomes empty
    // text.
    QString out;
    while (text.contains(QLatin1Char('<'))) {
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        out += text.left(open);
        text.remove(0, open);
        qsizetype close = text.indexOf(QLatin1Char('>'));
        close = close < 0 ? text.size() : close + 1;
        const QString name = placeholderName(text.left(close));
        text.remove(0, close);
        const QString value = placeholderValue(name);
        if (value.isEmpty()) {
            if (missing)
                missing->append(notFound(name));
            else
                platform::showMessage(notFound(name));
        }
        out += value;
    }
    text = out + text;
}

} // namespace

// Resolves one token and gives a notice when it has no value.
QString ResolvePlaceholder(const QString& token)
{
    const QString name = placeholderName(token);
    const QString value = placeholderValue(name);
    if (value.isEmpty())
        platform::showMessage(notFound(name));
    return value;
}

void ResolvePlaceholders(QString& text)
{
    resolvePlaceholders(text, nullptr);
}

// -------------------------------------------------------------- formulas

namespace {

// A parameter's text as a number, read as every reader of the program reads
// one ("1.200,5", "12.5"); a unit of the order's sizes after it ("19 mm")
// falls away. False, with the reason, for anything else.
bool parameterNumber(const QString& name, const QString& text, double& value, QString& why)
{
    // The unit found by NumberUnit is cut from the end of the trimmed text before parsing. The NaN
    // fallback lets isfinite detect unparsable text. A parsable number with a unit other than the
    // order's size unit is still refused, and value is left unchanged on failure.
    const QString unit = NumberUnit(text);
    QString number = text.trimmed();
    if (!unit.isEmpty() && number.endsWith(unit))
        number = number.left(number.size() - unit.size());
    const double v = ParseFloat(number, std::nan(""));
    const QString shownAs = QStringLiteral("<%1> ist \"%2\"").arg(name, text);
    if (!std::isfinite(v)) {
        why = shownAs + QStringLiteral(", keine Zahl");
        return false;
    }
    if (!unit.isEmpty() && unit.compare(cutsize::OrderSizeUnit(), Qt::CaseInsensitive) != 0) {
        why = shownAs + QStringLiteral(", Maße sind in ") + cutsize::OrderSizeUnit() + QStringLiteral(" anzugeben");
        return false;
    }
    value = v;
    return true;
}

// The formulas of the insert dialog: numbers and parameter names, + - * /
// and parentheses, blanks between them. A formula is read whole or refused
// with its reason: a name no parameter answers, a character that has no
// place in a formula, a parenthesis left open, a formula nested deeper than
// MaxFormulaDepth. x/0 gives 0.
class FormulaReader {
public:
    // The formula is upper-cased once, so names match the upper-cased captions in
    // placeholderValue; quiet suppresses notices for unknown names.
    FormulaReader(const QString& text, bool quiet) : s_(UpperText(text)), quiet_(quiet) {}

    // Parses one expression; anything left after it fails the formula, and a stray ')' gets its
    // own reason. value is meaningful only when true is returned.
    bool read(double& value)
    {
        value = expression();
        if (!failed_) {
            skipBlanks();
            if (at_ < s_.size())
                fail(s_.at(at_) == QLatin1Char(')') ? QStringLiteral("eine Klammer \")\" ohne \"(\"")
                                                     : QStringLiteral("nicht lesbar ab \"") + here() + QLatin1Char('"'));
        }
        return !failed_;
    }
    // Only the first failure's reason, since fail ignores later ones.
    QString why;
    bool dividedByZero = false;   // a term divided by 0 (and counted as 0)

private:
    QChar peek() const { return at_ < s_.size() ? s_.at(at_) : QChar(); }
    void skipBlanks()
    {
        while (at_ < s_.size() && (s_.at(at_) == QLatin1Char(' ') || s_.at(at_) == QLatin1Char('\t')))
            ++at_;
    }
    // Reads 21 characters to learn whether more than 20 remain; if so it shows 20 and "...".
    QString here() const
    {
        const QString rest = s_.mid(at_, 21);
        return rest.size() > 20 ? rest.left(20) + QStringLiteral("...") : rest;
    }
    // After the first failure the parsing loops stop at their next check and the remaining calls
    // return 0.
    void fail(const QString& reason)
    {
        if (failed_)
            return;
        failed_ = true;
        why = reason;
    }

    // Left-associative: "10-3-2" is (10-3)-2 = 5.
    double expression()
    {
        double v = term();
        while (!failed_) {
            skipBlanks();
            const QChar o = peek();
            if (o != QLatin1Char('+') && o != QLatin1Char('-'))
                break;
            ++at_;
            const double t = term();
            v = o == QLatin1Char('+') ? v + t : v - t;
        }
        return v;
    }

    // '*' and '/' bind tighter than '+' and '-'. Dividing by exactly 0 sets the whole product so
    // far to 0 and parsing goes on: "6/0*3" gives 0, and "2+6/0" gives 2.
    double term()
    {
        double v = factor();
        while (!failed_) {
            skipBlanks();
            const QChar o = peek();
            if (o != QLatin1Char('*') && o != QLatin1Char('/'))
                break;
            ++at_;
            const double f = factor();
            if (o == QLatin1Char('*')) {
                v *= f;
            } else if (f == 0) {
                v = 0;
                dividedByZero = true;
            } else {
                v /= f;
            }
        }
        return v;
    }

    // One optional sign is allowed, then a parenthesised expression or an operand. In "--3" the
    // second '-' is no operand character, so it fails as a missing number or name. depth_ counts
    // the parentheses currently open.
    double factor()
    {
        skipBlanks();
        bool negative = false;
        if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-')) {
            negative = peek() == QLatin1Char('-');
            ++at_;
            skipBlanks();
        }
        double v = 0;
        if (peek() == QLatin1Char('(')) {
            if (depth_ >= MaxFormulaDepth) {
                fail(QStringLiteral("die Formel ist zu tief verschachtelt (mehr als %1 Klammern ineinander)")
                         .arg(MaxFormulaDepth));
                return 0;
            }
            ++at_;
            ++depth_;
            v = expression();
            --depth_;
            if (failed_)
                return 0;
            skipBlanks();
            if (peek() != QLatin1Char(')')) {
                fail(QStringLiteral("eine Klammer \"(\" wird nicht geschlossen"));
                return 0;
            }
            ++at_;
        } else {
            // An operand is a run of operand characters without blanks, so "A B" reads A and
            // leaves B for read to refuse.
            const qsizetype start = at_;
            while (at_ < s_.size() && operandChar(s_.at(at_)))
                ++at_;
            if (at_ == start) {
                fail(at_ < s_.size() ? QStringLiteral("Zahl oder Name fehlt vor \"") + here() + QLatin1Char('"')
                                     : QStringLiteral("Zahl oder Name fehlt am Ende"));
                return 0;
            }
            v = value(s_.mid(start, at_ - start));
        }
        return negative ? -v : v;
    }

    static bool operandChar(QChar c)
    {
        // Comma and dot both count, so "1.200,5" stays one operand for ParseFloat.
        return c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('_') ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.isLetter();
    }

    // A number, else a parameter's name.
    double value(const QString& token)
    {
        const double number = ParseFloat(token, std::nan(""));
        if (std::isfinite(number))
            return number;
        const QString text = placeholderValue(token);
        if (text.isEmpty()) {
            if (token.front().isDigit() || token.front() == QLatin1Char(',') || token.front() == QLatin1Char('.')) {
                fail(QLatin1Char('"') + token + QStringLiteral("\" ist keine Zahl"));
            } else {
                fail(notFound(token));
                if (!quiet_)
                    platform::showMessage(notFound(token));
            }
            return 0;
        }
        double v = 0;
        QString reason;
        if (!parameterNumber(token, text, v, reason))
            fail(reason);
        return v;
    }

    const QString s_;
    const bool quiet_;
    qsizetype at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

// std::nearbyint in the default rounding mode rounds halves to even: 0.25 gives 2.5, then 2, then
// 0.2.
double tenths(double v) { return std::nearbyint(v * 10) / 10; }

} // namespace

QString FormulaAsNamed(const QString& text, int length)
{
    // With length 60, a 61-character text becomes its first 60 characters plus "...".
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

// Quiet exactly when why is given, so reasons go to *why instead of notices. value is 0 on
// failure, and *dividedByZero is set only for a formula that was read successfully.
bool TryEvaluateFormula(const QString& text, double& value, QString* why, bool* dividedByZero)
{
    FormulaReader reader(text, why != nullptr);
    double v = 0;
    const bool ok = reader.read(v);
    if (why)
        *why = reader.why;
    if (dividedByZero)
        *dividedByZero = ok && reader.dividedByZero;
    value = ok ? v : 0;
    return ok;
}

void EvaluateFormula(QString& text)
{
    double v = 0;
    // Empty or unreadable text is left as it was; without a reason pointer, unknown names are told
    // in notices. "10/4" becomes 2.5, formatted by FloatToStrGeneral.
    if (text.isEmpty() || !TryEvaluateFormula(text, v))
        return;
    // Tenths, halves to the even neighbour.
    text = FloatToStrGeneral(tenths(v));
}

// ---------------------------------------------------------- parameter sets

void SaveParameterSet(const QString& fileName)
{
    // Writes "objectName text" lines ending in CRLF for the visible fields of each checked group;
    // the thickness goes only with the dimensions. With nothing checked, an empty file is still
    // written.
    TFO_Baugruppe& f = FO_Baugruppe();
    QString out;
    const auto line = [&out](const QWidget* w, const QString& text) {
        out += w->objectName() + QLatin1Char(' ') + text + QStringLiteral("\r\n");
    };
    if (f.CheckBox1->isChecked())
        for (int i = 1; i <= 10; ++i)
            if (shown(f.Params[i]))
                line(f.Params[i], f.Params[i]->currentText());
    if (f.CheckBox2->isChecked())
        for (int i = 11; i <= 20; ++i)
            if (shown(f.Params[i]))
                line(f.Params[i], f.Params[i]->currentText());
    if (f.CheckBox3->isChecked()) {
        for (int n = 1; n <= 30; ++n)
            if (shown(f.RealEdits[n]))
                line(f.RealEdits[n], f.RealEdits[n]->text());
        if (shown(f.Staerke))
            line(f.Staerke, f.Staerke->text());
    }
    WriteFileText(ToDiskPath(fileName), out);
}

void LoadParameterSet(const QString& fileName)
{
    TFO_Baugruppe& f = FO_Baugruppe();
    // The file is found regardless of the case of its name; when none is found a notice names the
    // file as given.
    const QString path = FindFileNoCase(fileName);
    if (path.isEmpty()) {
        platform::showMessage(fileName + QStringLiteral(" kann nicht geöffnet werden!"));
        return;
    }
    const QStringList lines = ReadFileText(path).split(QStringLiteral("\r\n"));
    // Each line is split at its first blank, so the value may contain blanks. A line's name is
    // compared with every field, unknown names are skipped, and hidden fields are filled as well.
    // An empty line, such as the one after the final CRLF, has an empty name and is skipped.
    for (const QString& l : lines) {
        const qsizetype blank = l.indexOf(QLatin1Char(' '));
        const QString name = blank < 0 ? l : l.left(blank);
        const QString text = blank < 0 ? QString() : l.mid(blank + 1);
        if (name.isEmpty())
            continue;
        for (int i = 1; i <= 20; ++i)
            if (f.Params[i]->objectName() == name)
                f.Params[i]->setEditText(text);
        for (int n = 1; n <= 30; ++n)
            if (f.RealEdits[n]->objectName() == name)
                f.RealEdits[n]->setText(text);
        if (f.Staerke->objectName() == name)
            f.Staerke->setText(text);
    }
}

// ------------------------------------------------------- inserting a file

int ShowAssemblyInsertDialog(QString& fileName)
{
    TFO_Baugruppe& f = FO_Baugruppe();
    // Reset and caption sync run on every call. "chosenFile" is cleared so that a path chosen in
    // an earlier run cannot be taken again, and a 4 without a path is turned into 3.
    f.ResetParameters();
    UpdateDimensionEdits();
    f.ED_baugruppe->setText(QFileInfo(fileName).fileName());
    f.setProperty("chosenFile", QString());
    const int result = AssemblyInsertExec()(f);
    if (result == 4) {
        const QString chosen = f.property("chosenFile").toString();
        if (chosen.isEmpty())
            return 3;
        fileName = chosen;
    }
    return result;
}

namespace {

// EvaluateAssemblyRow; *keptAsWritten: a size formula that cannot be read
// stays in its cell as written (the run names that size again).
bool evaluateAssemblyRow(QStringList& fields, QStringList* named, bool* keptAsWritten)
{
    *keptAsWritten = false;
    // Column constants are 1-based, so the fields are padded until the width column exists.
    TFO_Baugruppe& f = FO_Baugruppe();
    while (fields.size() < ColBreite)
        fields << QString();
    const int quantity = ColMenge - 1, length = ColLaenge - 1, width = ColBreite - 1;
    const auto name = [named](const QString& what) {
        if (named)
            named->append(what);
    };
    const struct {
        int index;
        const char* caption;
    } sizes[] = {{quantity, "Menge"}, {length, "Länge"}, {width, "Breite"}};
    for (const auto& size : sizes) {
        QString& cell = fields[size.index];
        if (cell.trimmed().isEmpty())
            continue;
        const QString caption = QString::fromUtf8(size.caption);
        // A cell the order takes as a number as it stands ("1 000", "12 mm")
        // is that number; anything else is a formula. So a formula kept as
        // written is always a size the run names again.
        double v = ParseFloat(cell, std::nan(""));
        const bool number = size.index == quantity ? std::isfinite(v) : cutsize::OrderSizeTenths(cell).has_value();
        QString why;
        bool dividedByZero = false;
        // An unreadable formula is named, the cell stays as written, keptAsWritten is set, and the
        // next size is checked.
        if (!number && !TryEvaluateFormula(cell, v, &why, &dividedByZero)) {
            name(caption + QStringLiteral(" \"") + FormulaAsNamed(cell) + QStringLiteral("\" kann nicht berechnet werden (") +
                 why + QStringLiteral(") und steht so in der Zeile; das Teil wird so nicht optimiert."));
            *keptAsWritten = true;
            continue;
        }
        // The quantity is multiplied by the dialog's count: a cell "2" with Menge 3 becomes 6,
        // then rounded to tenths.
        if (size.index == quantity)
            v *= f.Menge->value();
        const double rounded = tenths(v);
        // A division by 0 counts as 0: the size is the formula's, but
        // never taken unseen.
        const QString formula = caption + QStringLiteral(" \"") + FormulaAsNamed(cell) + QLatin1Char('"');
        const QString division = dividedByZero ? QStringLiteral(" teilt durch 0; die Division zählt als 0, die ") +
                                                     caption + QStringLiteral(" ist so ")
                                               : QStringLiteral(" ergibt ");
        // A result at or below 0 refuses the whole row at once, so any later size and placeholder
        // cells stay unprocessed.
        if (rounded <= 0) {
            name(formula + division + FloatToStrGeneral(rounded) + QStringLiteral("; die Zeile wird nicht eingefügt."));
            return false;
        }
        // A plain number cell is also rewritten in its rounded, reformatted form.
        cell = FloatToStrGeneral(rounded);
        if (dividedByZero)
            name(formula + division + cell + QLatin1Char('.'));
    }
    QStringList missing;
    // Size cells are never scanned for placeholders. Missing names are collected only when the
    // caller wants them named; otherwise each one is told in a notice. Duplicates across cells are
    // reported once.
    for (int i = 0; i < fields.size(); ++i)
        if (i != quantity && i != length && i != width && !fields.at(i).isEmpty())
            resolvePlaceholders(fields[i], named ? &missing : nullptr);
    missing.removeDuplicates();
    for (const QString& m : missing)
        name(m);
    // A non-empty dialog Kennung replaces the row's own id column.
    if (!f.Kennung->text().isEmpty())
        fields[ColKennung - 1] = f.Kennung->text();
    return true;
}

} // namespace

bool EvaluateAssemblyRow(QStringList& fields, QStringList* named)
{
    bool keptAsWritten = false;
    // Same evaluation without the kept-as-written flag.
    return evaluateAssemblyRow(fields, named, &keptAsWritten);
}

// ------------------------------------------------- the insertion's report

AssemblyInsertion::AssemblyInsertion(const QString& fileName) : report_(std::make_unique<ImportReport>(fileName)) {}

// Defined here, where ImportReport is a complete type, as the std::unique_ptr member needs.
AssemblyInsertion::~AssemblyInsertion() = default;

bool AssemblyInsertion::evaluate(QStringList& fields, int line)
{
    // The location names the file line and the row's id as read, before any Kennung from the
    // dialog replaces it.
    const QString id = fields.value(ColKennung - 1).trimmed();
    where_ = QStringLiteral("Datei-Zeile %1").arg(line) + (id.isEmpty() ? QString() : QStringLiteral(" (") + id + QLatin1Char(')'));
    QStringList named;
    // formulaNamed_ is set for this row, so evaluate must run before inserted for the same row.
    // Each problem found is reported with this row's location.
    const bool taken = evaluateAssemblyRow(fields, &named, &formulaNamed_);
    for (const QString& n : named)
        ImportReport::row(where_, n);
    return taken;
}

// Reads the flag left by the last evaluate, which avoids naming a size that was already reported
// as a formula.
void AssemblyInsertion::inserted(int row)
{
    // A size the formula gave that the run cannot cut (too large, a
    // quantity that is no whole number, no width on a board) is named as an
    // import names it; a formula kept as written was named above.
    if (!formulaNamed_)
        NameImportedRowProblems(row, where_);
}

// Hands the collected report to ImportReport::tell and returns its answer.
bool AssemblyInsertion::tell()
{
    return report_->tell();
}
