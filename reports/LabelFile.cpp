/*
 * Provides the label layout designer and the label files it reads and writes, plus the printer and
 * paper choices for label printing. A label file has a settings line of sixteen bar-separated
 * fields, then a font line, then the RTF label text. ReadLabelFile and WriteLabelFile move these
 * between the file and the single designer dialog, and savedLayout keeps the last saved text so
 * that closing asks to save only real changes. TLabelTextEdit keeps the RTF it was given and
 * writes the document again only after an edit. The text can be changed in TEtikettenTextForm,
 * through the hooks or by opening a temporary file in an outside editor.
 */
#include "reports/LabelFile.h"

#include "workspace/OrderModel.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/EditControls.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "platform/RichText.h"
#include "reports/FormControls.h"
#include "reports/PrintDispatch.h"
#include "reports/RtfEditor.h"
#include "reports/Services.h"
#include "platform/ListRows.h"
#include "platform/FileHandle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <cerrno>
#include <optional>
namespace {

// Writes a check box as "1" or "0"; the reader counts only "1" as ticked.
QString boolField(const QCheckBox* box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }

// Splits off the first line (ended by CR LF, LF or a lone CR); rest keeps what follows.
QString takeLine(QString& rest)
{
    // Whichever break comes first ends the line: with rest "a\r\nb" the line is "a" and rest
    // becomes "b"; text without a break is returned whole and rest is emptied.
    const qsizetype cr = rest.indexOf(QLatin1Char('\r'));
    const qsizetype lf = rest.indexOf(QLatin1Char('\n'));
    qsizetype end = -1;
    if (cr >= 0 && (lf < 0 || cr < lf))
        end = cr;
    else
        end = lf;
    if (end < 0) {
        QString line = rest;
        rest.clear();
        return line;
    }
    QString line = rest.left(end);
    qsizetype next = end + 1;
    // CR LF counts as one break, so the next line does not come out empty.
    if (rest.at(end) == QLatin1Char('\r') && next < rest.size() && rest.at(next) == QLatin1Char('\n'))
        ++next;
    rest.remove(0, next);
    return line;
}

// Filled on the first call of fo_etikettendef; the shown code never deletes the dialog, so it and
// its control values last across openings.
Tfo_etikettendef*& designer()
{
    static Tfo_etikettendef* d = nullptr;
    return d;
}

} // namespace

// ------------------------------------------------------------ label text

TLabelTextEdit::TLabelTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("Etiketten_text"));
    setLineWrapMode(QTextEdit::NoWrap);
    // Any change made outside SetRtf and ApplyFont marks the stored RTF as stale, so Rtf() writes
    // the document afresh.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!loading_)
            sourceValid_ = false;
    });
}

// The given RTF is kept word for word, so Rtf() returns exactly what was read until the user edits
// it. loading_ keeps the changes made while loading from counting as edits. The error text is
// cleared and the result is always true.
bool TLabelTextEdit::SetRtf(const QString& rtf, QString* error)
{
    loading_ = true;
    source_ = rtf;
    sourceValid_ = true;
    // A body that is no RTF is shown as plain text; it is kept as it stands.
    if (rtf.trimmed().isEmpty())
        document()->clear();
    else
        rtf::Read(rtf, document());
    if (error)
        error->clear();
    loading_ = false;
    sourceValid_ = true;
    return true;
}

// Returns the stored text while it is still valid, otherwise the RTF written from the current
// document.
QString TLabelTextEdit::Rtf() const
{
    if (sourceValid_)
        return source_;
    return rtf::Write(document());
}

void TLabelTextEdit::SetEditedRtf(const QString& rtf)
{
    // An unchanged text is not loaded again, so the stored source and its valid state stay as they
    // are.
    if (rtf == Rtf())
        return;
    SetRtf(rtf);
}

void TLabelTextEdit::ApplyFont(const QString& name, int size, int style)
{
    // Kept for LabelFontLine, which writes these three values to the label file.
    FontName = name;
    FontSize = size;
    FontStyle = style;
    QFont f(name);
    // A size of 0 or less keeps the font's default size.
    if (size > 0)
        f.setPointSize(size);
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; for example, 5 is bold and
    // underlined.
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    // Changing the default font is not an edit of the text.
    loading_ = true;
    document()->setDefaultFont(f);
    loading_ = false;
}


// -------------------------------------------------------------- designer

namespace {

// Makes a named line edit; maxLength 0 sets no limit.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The limit holds for typing only: a label file may hold a longer value,
    // which is shown and written back as it stands (a maximum length would cut it).
    if (maxLength > 0)
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,%1}").arg(maxLength)), e));
    return e;
}

// The whole label file as the designer holds it.
QString layoutText()
{
    return LabelSettingsLine() + QStringLiteral("\r\n") + LabelFontLine() + QStringLiteral("\r\n") +
           fo_etikettendef().Etiketten_text->Rtf();
}

// The layout as last read from or written to its file; empty while the
// designer holds one that is in no file. Closing asks to save only a layout
// that differs from it.
QString& savedLayout()
{
    static QString s;
    return s;
}

} // namespace

// Builds the form on the left, the printer choices on the right, a side panel of zero width and
// the buttons, then connects the handlers.
Tfo_etikettendef::Tfo_etikettendef(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fo_etikettendef"));
    setWindowTitle(QStringLiteral("Etikettenformat festlegen"));
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    main->addLayout(left);
    main->addLayout(right);

    auto* form = new QFormLayout;
    left->addLayout(form);
    EtikettName = edit(this, "EtikettName");
    EtikettName->setReadOnly(true);
    form->addRow(QStringLiteral("Etikett:"), EtikettName);
    ET_horizontal = edit(this, "ET_horizontal");
    // Two characters with a validator: 1 to 8 labels across, 1 to 99 down.
    ET_horizontal->setMaxLength(2);
    ET_horizontal->setValidator(new QIntValidator(1, 8, ET_horizontal));
    form->addRow(QStringLiteral("Etiketten nebeneinander"), ET_horizontal);
    ET_vertikal = edit(this, "ET_vertikal");
    ET_vertikal->setMaxLength(2);
    ET_vertikal->setValidator(new QIntValidator(1, 99, ET_vertikal));
    form->addRow(QStringLiteral("Etiketten untereinander"), ET_vertikal);
    ET_Breite = edit(this, "ET_Breite", 5);
    form->addRow(QStringLiteral("Breite (mm)"), ET_Breite);
    ET_Hoehe = edit(this, "ET_Hoehe", 5);
    form->addRow(QStringLiteral("Höhe (mm)"), ET_Hoehe);
    ET_linkerRand = edit(this, "ET_linkerRand");
    form->addRow(QStringLiteral("Linker Rand (mm)"), ET_linkerRand);
    ET_obererRand = edit(this, "ET_obererRand", 5);
    form->addRow(QStringLiteral("Oberer Rand (mm)"), ET_obererRand);

    // Index 0 is one label per cut, index 1 one label per order row; the latter starts chosen.
    ET_anzahl = formcontrols::radioGroup(this, left, "ET_anzahl", QStringLiteral("Etiketten-Anzahl"),
                           {QStringLiteral("Ein Etikett pro Zuschnitt"), QStringLiteral("Ein Etikett pro Auftragszeile")});
    SetItemIndex(ET_anzahl, 1);
    Etiketten_sortierung = formcontrols::radioGroup(this, left, "Etiketten_sortierung", QString(),
                                      {QStringLiteral("Sortierung nach lfd Nr"),
                                       QStringLiteral("Sortierung nach Schnittplan")});
    SetItemIndex(Etiketten_sortierung, 0);
    Restetiketten = formcontrols::checkBox(this, left, "Restetiketten", QStringLiteral("Mit Reste-Etiketten drucken"));
    NurRestetiketten =
        formcontrols::checkBox(this, left, "NurRestetiketten", QStringLiteral("Nur Reste-Etiketten drucken"));
    EtikettenZuschnittsmass =
        formcontrols::checkBox(this, left, "EtikettenZuschnittsmass", QStringLiteral("Etiketten mit Zuschnittsmaß"));

    auto* printers = new QFormLayout;
    right->addLayout(printers);
    EtikettenDruckrichtung = new QComboBox(this);
    EtikettenDruckrichtung->setObjectName(QStringLiteral("EtikettenDruckrichtung"));
    EtikettenDruckrichtung->addItems({QStringLiteral("Zeilenweise"), QStringLiteral("Spaltenweise")});
    printers->addRow(QStringLiteral("Druckfolge der Etiketten"), EtikettenDruckrichtung);
    // Each printer box with its own "Drucker 1 einrichten" ("2") beside it.
    auto printerRow = [&](QComboBox*& box, const char* name, const QString& label, QPushButton*& setup,
                          const char* setupName) {
        auto* row = new QHBoxLayout;
        box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        platform::FitRowsToAccents(*box->view());
        row->addWidget(box, 1);
        setup = formcontrols::pushButton(this, row, setupName, label + QStringLiteral(" einrichten"));
        printers->addRow(label, row);
    };
    printerRow(Etikettendrucker, "Etikettendrucker", QStringLiteral("Drucker 1"), SpeedButton3, "SpeedButton3");
    printerRow(Etikettendrucker2, "Etikettendrucker2", QStringLiteral("Drucker 2"), SpeedButton4, "SpeedButton4");

    // The hidden side panel: label text, field list and its buttons.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("SeitenPanel"));
    // A width of 0 hides the panel while its text edit and field list still exist for the other
    // code to use.
    side->setFixedWidth(0);
    auto* sideLayout = new QVBoxLayout(side);
    Etiketten_text = new TLabelTextEdit(side);
    Feld_einf = new QComboBox(side);
    Feld_einf->setObjectName(QStringLiteral("Feld_einf"));
    Feld_einf->setMaxVisibleItems(20);
    sideLayout->addWidget(Etiketten_text);
    sideLayout->addWidget(Feld_einf);
    Button2 = formcontrols::pushButton(side, sideLayout, "Button2", QStringLiteral("Feld einfügen"));
    Etikett_aendern = formcontrols::pushButton(side, sideLayout, "Etikett_aendern", QStringLiteral("Etikett ändern"));
    main->addWidget(side);

    auto* buttons = new QHBoxLayout;
    right->addStretch();
    right->addLayout(buttons);
    SpeedButton2 = formcontrols::pushButton(this, buttons, "SpeedButton2", QStringLiteral("Text Bearbeiten"));
    SpeedButton1 = formcontrols::pushButton(this, buttons, "SpeedButton1", QStringLiteral("Speichern unter"));
    BitBtn2 = formcontrols::pushButton(this, buttons, "BitBtn2", QStringLiteral("Testdruck"));
    BitBtn3 = formcontrols::pushButton(this, buttons, "BitBtn3", QStringLiteral("OK"));

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { accept(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Etikett_aendern, &QPushButton::clicked, this, [this] { Etikett_aendernClick(); });
    // A new width or height resizes the label text edit through FitLabelTextEdit.
    connect(ET_Breite, &QLineEdit::editingFinished, this, [] { FitLabelTextEdit(); });
    connect(ET_Hoehe, &QLineEdit::editingFinished, this, [] { FitLabelTextEdit(); });
    connect(ET_anzahl, &QButtonGroup::idClicked, this, [this](int) { ET_anzahlClick(); });
    connect(Etiketten_sortierung, &QButtonGroup::idClicked, this, [this](int) { Etiketten_sortierungClick(); });
    connect(Restetiketten, &QCheckBox::clicked, this, [this] { RestetikettenClick(); });
    connect(NurRestetiketten, &QCheckBox::clicked, this, [this] { NurRestetikettenClick(); });
    // A printer picked from the list or typed in both run EtikettendruckerExit.
    for (QComboBox* box : {Etikettendrucker, Etikettendrucker2}) {
        connect(box, &QComboBox::activated, this, [this](int) { EtikettendruckerExit(); });
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this] { EtikettendruckerExit(); });
    }
}

// Returns the checked button's id, which is its index; the result is -1 when none is checked.
int Tfo_etikettendef::ItemIndex(const QButtonGroup* group) const { return group->checkedId(); }

void Tfo_etikettendef::SetItemIndex(QButtonGroup* group, int index)
{
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // An index without a button unchecks the group.
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(exclusive);
}

// One entry per column of the order grid, as "<n> = " with the heading from row 0, followed by the
// fixed letter placeholders. The part before " = " is what gets inserted into the label text.
QStringList Tfo_etikettendef::FieldEntries() const
{
    QStringList entries;
    const TMyStringGrid& grid = Order().SG_Quorix;
    for (int n = 0; n < grid.GetColCount(); ++n)
        entries << QStringLiteral("<%1> = %2").arg(n).arg(grid.GetCells(n, 0));
    entries << QStringLiteral("<A> = Auftrag") << QStringLiteral("<B> = Barcode") << QStringLiteral("<D> = Datum")
            << QStringLiteral("<E> = Einzelmenge") << QStringLiteral("<K> = Kunde")
            << QStringLiteral("<I> = lfd. Etiketten-Nr") << QStringLiteral("<L> = Rest-Lagerort")
            << QStringLiteral("<U> = Rest-Ursprung");
    return entries;
}

void Tfo_etikettendef::FormShow()
{
    // The printer lists are refilled first; the names already shown are kept.
    FillLabelPrinterLists();
    // A new layout has no file yet.
    savedLayout().clear();
    // Without a label name the designer keeps its current values, and savedLayout stays empty, so
    // closing asks to save.
    if (!EtikettName->text().isEmpty())
        ReadLabelFile(JoinPath(Program().HomeDirectory, EtikettName->text()));
    Feld_einf->clear();
    Feld_einf->addItems(FieldEntries());
}

// Every way of closing passes through FormClose, and the dialog stays open when it returns false.
void Tfo_etikettendef::done(int result)
{
    if (!FormClose())
        return;
    QDialog::done(result);
}

bool Tfo_etikettendef::FormClose()
{
    // A layout just read or saved has nothing to be saved.
    if (!savedLayout().isEmpty() && savedLayout() == layoutText())
        return true;
    // Only answer 1 goes on to save; any other answer closes without writing.
    if (MessageDlgCaptions(QStringLiteral("Soll das Etikett gespeichert werden?"), platform::Icon::Question,
                           {QStringLiteral("Speichern"), QStringLiteral("Nicht Speichern")}) != 1)
        return true;
    QString name = EtikettName->text();
    // A saved name is also put into the print form's label field.
    if (WriteLabelFile(name, false))
        FO_Drucken().etikett->setText(name);
    // Stays open when a size entry blocked the save, so it can be corrected; WriteLabelFile has
    // already shown the message and focused that field.
    return NumberEntryProblem().isEmpty();
}

// Checks the four sizes in this order and reports the first that is no number or is negative;
// field receives that edit, or null when all pass.
QString Tfo_etikettendef::NumberEntryProblem(QLineEdit** field) const
{
    const QList<QPair<QLineEdit*, QString>> sizes = {{ET_Breite, QStringLiteral("Breite (mm)")},
                                                     {ET_Hoehe, QStringLiteral("Höhe (mm)")},
                                                     {ET_linkerRand, QStringLiteral("Linker Rand (mm)")},
                                                     {ET_obererRand, QStringLiteral("Oberer Rand (mm)")}};
    for (const auto& [edit, caption] : sizes) {
        const QString problem = NumberFieldProblem(caption, edit->text(), NumberRule::NotNegative);
        if (!problem.isEmpty()) {
            if (field)
                *field = edit;
            return problem;
        }
    }
    if (field)
        *field = nullptr;
    return {};
}

// Save As always asks for a name, starting from the current one.
void Tfo_etikettendef::SpeedButton1Click()
{
    QString name = EtikettName->text();
    if (WriteLabelFile(name, true))
        FO_Drucken().etikett->setText(name);
}

void Tfo_etikettendef::SpeedButton2Click()
{
    // Sizes that do not parse come through as 0, which EditLabelText replaces with 20.
    EditLabelText(*Etiketten_text, ParseFloat(ET_Hoehe->text(), 0), ParseFloat(ET_Breite->text(), 0));
}

namespace {
void askPaperSize(QString& paper)
{
    // Starts from the last size typed, or from the suggestion when none was typed; cancelling
    // leaves the size unchanged.
    const std::optional<QString> text = platform::inputText(
        QStringLiteral("Papiergröße in mm"), QStringLiteral("L x B"),
        paper.isEmpty() ? QStringLiteral("297 x 210 mm") : paper);
    if (text)
        paper = *text;
}
} // namespace

// Paper sizes for printers 1 and 2, kept as typed and saved in the settings line.
void Tfo_etikettendef::SpeedButton3Click() { askPaperSize(LabelPaperSize1()); }
void Tfo_etikettendef::SpeedButton4Click() { askPaperSize(LabelPaperSize2()); }

void Tfo_etikettendef::BitBtn2Click()
{
    // Prints the test label through the print dispatch, by document name.
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT-TEST"));
}

void Tfo_etikettendef::EtikettendruckerExit()
{
    const QString file = QStringLiteral("Ausgabe in Datei");
    // Adds "Ausgabe in Datei" to printer 1's list only once. The text is put back because adding
    // an item to an empty list would change it.
    if (Etikettendrucker->findText(file) < 0) {
        const QString text = Etikettendrucker->currentText();
        Etikettendrucker->addItem(file);
        Etikettendrucker->setCurrentText(text);
    }
}

void Tfo_etikettendef::ET_anzahlClick()
{
    // One label per order row cannot be sorted by cutting plan, so choosing it sets sorting by
    // running number.
    if (ItemIndex(ET_anzahl) == 1)
        SetItemIndex(Etiketten_sortierung, 0);
}

void Tfo_etikettendef::Etiketten_sortierungClick()
{
    // Sorting by cutting plan needs one label per cut, so choosing it sets that count.
    if (ItemIndex(Etiketten_sortierung) == 1)
        SetItemIndex(ET_anzahl, 0);
}

void Tfo_etikettendef::RestetikettenClick()
{
    if (Restetiketten->isChecked()) {
        // Remnant labels need sorting by cutting plan, and through that one label per cut; the
        // click handler is called because setting the index in code fires no click.
        SetItemIndex(Etiketten_sortierung, 1);
        Etiketten_sortierungClick();
    }
}

void Tfo_etikettendef::NurRestetikettenClick()
{
    if (NurRestetiketten->isChecked()) {
        // Printing only remnant labels implies printing remnant labels, with all that follows from
        // it.
        Restetiketten->setChecked(true);
        RestetikettenClick();
    }
}

void Tfo_etikettendef::Button2Click()
{
    const QString entry = Feld_einf->currentText();
    // Inserts the placeholder up to its ">": "<3> = Breite" inserts "<3>". An entry without ">"
    // inserts nothing.
    const qsizetype close = entry.indexOf(QLatin1Char('>'));
    if (close < 0)
        return;
    QTextCursor cursor = Etiketten_text->textCursor();
    cursor.clearSelection();
    // Any selection is dropped first, so the placeholder is inserted at the cursor and replaces no
    // text.
    cursor.insertText(entry.left(close + 1));
    Etiketten_text->setTextCursor(cursor);
}

void Tfo_etikettendef::Etikett_aendernClick()
{
    const QString path = TempFolder() + QStringLiteral("ETIKETT.RTF");
    // The text is written in the ANSI code page to a temporary file, and the outside editor opens
    // that file.
    const atomicfile::WriteResult written = atomicfile::writeBytes(path, codepage::toAnsi(Etiketten_text->Rtf()));
    if (!written || !QFileInfo::exists(path)) {
        platform::showMessage(path + QStringLiteral(" kann nicht erstellt werden!"));
        return;
    }
    // The text edit is disabled while the editor has the file, then read back from it.
    // SetEditedRtf reloads only when the file changed.
    Etiketten_text->setEnabled(false);
    LabelEditorHooks().OpenFile(path);
    Etiketten_text->setEnabled(true);
    QFile file;
    if (filehandle::openToRead(file, path) == 0)
        Etiketten_text->SetEditedRtf(codepage::fromAnsi(file.readAll()));
}

Tfo_etikettendef& fo_etikettendef()
{
    // Created on first use without a parent.
    if (!designer())
        designer() = new Tfo_etikettendef;
    return *designer();
}

void ShowLabelDesigner()
{
    Tfo_etikettendef& d = fo_etikettendef();
    d.EtikettName->setText(FO_Drucken().etikett->text());
    // The current printer is remembered and selected again after the dialog, whatever the dialog's
    // test print selected.
    const QString printer = platform::CurrentPrinter();
    d.FormShow();
    PrintDialogExec()(d);
    platform::SelectPrinter(printer);
}

QString& LabelPaperSize1()
{
    static QString s;
    return s;
}

QString& LabelPaperSize2()
{
    static QString s;
    return s;
}

// Set by PrepareLabelPrinting to the printer, preview or empty name chosen for the run.
QString& LabelPrinterName()
{
    static QString s;
    return s;
}

// ------------------------------------------------------------ label files

QString LabelSettingsLine()
{
    Tfo_etikettendef& d = fo_etikettendef();
    // Sixteen fields, each followed by "|", so the line always ends with a bar; ReadLabelFile
    // reads them back in this same order.
    const QStringList fields = {d.ET_horizontal->text(),
                                d.ET_vertikal->text(),
                                d.ET_Breite->text(),
                                d.ET_Hoehe->text(),
                                d.ET_linkerRand->text(),
                                d.ET_obererRand->text(),
                                QString::number(d.ItemIndex(d.ET_anzahl)),
                                boolField(d.Restetiketten),
                                QString::number(d.ItemIndex(d.Etiketten_sortierung)),
                                d.Etikettendrucker->currentText(),
                                d.Etikettendrucker2->currentText(),
                                LabelPaperSize1(),
                                LabelPaperSize2(),
                                boolField(d.EtikettenZuschnittsmass),
                                boolField(d.NurRestetiketten),
                                QString::number(d.EtikettenDruckrichtung->currentIndex())};
    QString line;
    for (const QString& f : fields)
        line += f + QLatin1Char('|');
    return line;
}

QString LabelFontLine()
{
    const TLabelTextEdit& t = *fo_etikettendef().Etiketten_text;
    // Name, size and style joined by bars, with no bar at the end.
    return t.FontName + QLatin1Char('|') + QString::number(t.FontSize) + QLatin1Char('|') +
           QString::number(t.FontStyle);
}

namespace {
// The writers of the label file last opened by ReadLabelFile; empty until a file has been opened.
std::optional<filehandle::Writers>& labelFileWriters()
{
    static std::optional<filehandle::Writers> writers;
    return writers;
}
} // namespace

// Returns null until a label file has been opened.
const filehandle::Writers* LabelFileWriters()
{
    const std::optional<filehandle::Writers>& writers = labelFileWriters();
    return writers ? &*writers : nullptr;
}

bool ReadLabelFile(const QString& fileName)
{
    Tfo_etikettendef& d = fo_etikettendef();
    const QString shown = fileName;
    bool ok = false;
    QString reason;
    QFile file;
    if (const int opened = filehandle::openToRead(file, ToDiskPath(fileName)); opened != 0) {
        // A missing file gets its own message; any other open error is explained by openReason.
        reason = opened != ENOENT ? filehandle::openReason(opened, ToDiskPath(fileName))
                                  : QStringLiteral("Die Datei ist nicht vorhanden.");
    } else {
        // Taken while the file is open, since it needs the open handle.
        labelFileWriters() = filehandle::writersOf(int(file.handle()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            reason = atomicfile::germanReason(file.errorString());
        } else {
            QString rest = codepage::fromAnsi(bytes);
            QString settings = takeLine(rest);
            // A settings line that does not end with "|" is not taken as one, and the controls
            // keep their values; the font line and text are read all the same.
            if (settings.endsWith(QLatin1Char('|'))) {
                d.ET_horizontal->setText(TakeBarField(settings));
                d.ET_vertikal->setText(TakeBarField(settings));
                d.ET_Breite->setText(TakeBarField(settings));
                d.ET_Hoehe->setText(TakeBarField(settings));
                d.ET_linkerRand->setText(TakeBarField(settings));
                d.ET_obererRand->setText(TakeBarField(settings));
                // Indices that do not parse become 0, which selects the first button.
                d.SetItemIndex(d.ET_anzahl, ParseInt(TakeBarField(settings), 0));
                d.Restetiketten->setChecked(TakeBarField(settings) == QLatin1String("1"));
                d.SetItemIndex(d.Etiketten_sortierung, ParseInt(TakeBarField(settings), 0));
                d.Etikettendrucker->setCurrentText(TakeBarField(settings));
                d.Etikettendrucker2->setCurrentText(TakeBarField(settings));
                LabelPaperSize1() = TakeBarField(settings);
                LabelPaperSize2() = TakeBarField(settings);
                d.EtikettenZuschnittsmass->setChecked(TakeBarField(settings) == QLatin1String("1"));
                d.NurRestetiketten->setChecked(TakeBarField(settings) == QLatin1String("1"));
                d.EtikettenDruckrichtung->setCurrentIndex(ParseInt(TakeBarField(settings), 0));
            }
            QString font = takeLine(rest);
            const QString name = TakeBarField(font);
            const int size = ParseInt(TakeBarField(font), 0);
            const int style = ParseInt(TakeBarField(font), 0);
            // Cleared before the font and the text are set, so nothing of the previous label
            // remains.
            d.Etiketten_text->clear();
            d.Etiketten_text->ApplyFont(name, size, style);
            ok = d.Etiketten_text->SetRtf(rest, &reason);
        }
    }
    // Even after a failure the text edit is fitted and the name shown.
    if (!ok)
        platform::showMessage(QStringLiteral("Etikett ") + shown + QStringLiteral(" kann nicht gelesen werden.\r\n") +
                              reason);
    FitLabelTextEdit();
    d.EtikettName->setText(FileNameOnly(fileName));
    // After a failed read savedLayout is left empty, so closing asks to save.
    savedLayout() = ok ? layoutText() : QString();
    return ok;
}

// Replaces the extension with ".etk", so "Schrank.txt" becomes "Schrank.etk".
QString LabelFileNameOf(const QString& fileName)
{
    return FileNameNoExt(fileName) + QStringLiteral(".etk");
}

bool WriteLabelFile(QString& fileName, bool ask)
{
    Tfo_etikettendef& d = fo_etikettendef();
    // Nothing is written while a size is no number or negative.
    QLineEdit* wrong = nullptr;
    const QString problem = d.NumberEntryProblem(&wrong);
    if (!problem.isEmpty()) {
        platform::showMessage(problem);
        if (wrong)
            wrong->setFocus();
        return false;
    }
    QString name = FileNameOnly(fileName);
    // Asks when told to or when there is no name; an empty answer asks again and cancelling writes
    // nothing.
    while (ask || name.isEmpty()) {
        const std::optional<QString> answer =
            platform::inputText(QStringLiteral("Etikett speichern"), QStringLiteral("Dateiname"), name);
        if (!answer)
            return false;
        // Only the file name is kept from the answer; every label is written to the program's home
        // directory.
        name = FileNameOnly(*answer);
        if (!name.isEmpty())
            break;
    }
    name = LabelFileNameOf(name);
    const QString text = layoutText();
    const atomicfile::WriteResult r =
        atomicfile::writeBytes(ToDiskPath(JoinPath(Program().HomeDirectory, name)), codepage::toAnsi(text));
    // The caller gets the final name even when writing fails.
    fileName = name;
    if (!r) {
        platform::showMessage(QStringLiteral("Etikett ") + name + QStringLiteral(" kann nicht gespeichert werden.\r\n") +
                              r.reason);
        return false;
    }
    d.EtikettName->setText(name);
    // After a successful write the written text is the saved layout, so closing asks nothing until
    // it changes.
    savedLayout() = text;
    return true;
}

void FitLabelTextEdit()
{
    Tfo_etikettendef& d = fo_etikettendef();
    const double height = ParseFloat(d.ET_Hoehe->text(), 0);
    // Heights of 10 mm or less leave the height as it is; 40 mm gives 151 + 4 = 155 pixels, and
    // 257 is the maximum.
    if (height > 10)
        d.Etiketten_text->setFixedHeight(int(std::min<int64_t>(RoundHalfAway(height * 3.78) + 4, 257)));
    d.Etiketten_text->setFixedWidth(1500);
}

void FillLabelPrinterLists()
{
    Tfo_etikettendef& d = fo_etikettendef();
    const QStringList printers = platform::InstalledPrinters();
    for (QComboBox* box : {d.Etikettendrucker, d.Etikettendrucker2}) {
        // Each box keeps its text across the refill, also a name that is not installed.
        const QString text = box->currentText();
        box->clear();
        box->addItems(printers);
        box->setCurrentText(text);
    }
}

// ------------------------------------------------------------- printers

QString SelectLabelPrinter(bool choose)
{
    Tfo_etikettendef& d = fo_etikettendef();
    // Without choose, printer 1 is used and paper stays empty, so no paper size is set.
    QString name = d.Etikettendrucker->currentText();
    QString paper;
    if (choose) {
        paper = LabelPaperSize1();
        const QString second = d.Etikettendrucker2->currentText();
        // The choice list is offered only when a second printer is named.
        if (!second.isEmpty()) {
            switch (ChooseFromList(0, {name, second, QStringLiteral("Vorschau")},
                                   QStringLiteral("Etikettendrucker auswählen"))) {
            case 0: break;
            case 1:
                name = second;
                paper = LabelPaperSize2();
                break;
            case 2:
                name = QStringLiteral("Monitor");
                paper.clear();
                break;
            // Any other result, such as a cancelled list, leaves no printer and no paper.
            default:
                name.clear();
                paper.clear();
                break;
            }
        }
    }
    // Only an installed name is selected; "Monitor" and empty names leave the current printer as
    // it is.
    if (platform::IsInstalledPrinter(name))
        platform::SelectPrinter(name);
    ApplyLabelPaperSize(paper);
    return name;
}

void PrepareLabelPrinting(bool choose) { LabelPrinterName() = SelectLabelPrinter(choose); }

void ApplyLabelPaperSize(const QString& paper)
{
    // An empty paper keeps the printer's paper as it is.
    if (paper.isEmpty())
        return;
    // Remembers the last valid size across calls; a part that is 0 or negative keeps the previous
    // value.
    static int length = 297, width = 210;
    QString rest = paper;
    const int l = ParseInt(FetchFieldStr(rest, QStringLiteral("x")).trimmed(), 297);
    // The width is the leading number of what follows the "x" ("210 mm").
    QString digits;
    const QString after = rest.trimmed();
    for (QChar c : after) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    const int w = ParseInt(digits, 210);
    // For "297 x 210 mm" length is 297 and width 210, and the printer is given 2970 and 2100.
    if (l > 0)
        length = l;
    if (w > 0)
        width = w;
    SetPrinterPaperSize(length * 10, width * 10);
}

namespace {
// The printer whose paper the label print set; its own paper comes back after the sheet.
QString& paperPrinter()
{
    static QString name;
    return name;
}
} // namespace

void SetPrinterPaperSize(int length, int width)
{
    // The printer is recorded so that ForgetLabelPaperSize resets the same printer even after
    // another one has been selected.
    paperPrinter() = platform::CurrentPrinter();
    platform::SetPaperSize(paperPrinter(), length, width);
}

void ForgetLabelPaperSize()
{
    // Passes 0 and 0 for the printer that SetPrinterPaperSize recorded.
    platform::SetPaperSize(paperPrinter(), 0, 0);
}

// ------------------------------------------------------ label text editor

TLabelEditorHooks& LabelEditorHooks()
{
    static TLabelEditorHooks h;
    // Unless another function was set, OpenFile hands the file to OpenInWordPad.
    if (!h.OpenFile)
        h.OpenFile = [](const QString& path) { OpenInWordPad(path, true); };
    return h;
}

TEtikettenTextForm::TEtikettenTextForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EtikettenTextForm"));
    setWindowTitle(QStringLiteral("Etikett bearbeiten"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Editor = new TRTFEditor(this);
    layout->addWidget(Editor);
    // No scroll bars and no wrapping, so lines break only where the label text breaks them.
    Editor->Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Editor->Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Editor->Text->setLineWrapMode(QTextEdit::NoWrap);
    PlaceholderMenu = new QMenu(this);
    PlaceholderMenu->setObjectName(QStringLiteral("PlaceholderMenu"));
    Editor->SetPopupMenu(PlaceholderMenu);
    // Wide enough for the whole tool bar, so no button hides behind its overflow.
    resize(qMax(800, Editor->StandardToolBar->sizeHint().width()), 500);
}

void TEtikettenTextForm::FillPlaceholderMenu(const QStringList& entries)
{
    PlaceholderMenu->clear();
    for (const QString& entry : entries) {
        QAction* a = PlaceholderMenu->addAction(entry);
        // The placeholder is the part before " = ": "<K> = Kunde" inserts "<K>"; an entry without
        // " = " inserts whole.
        const QString placeholder = entry.left(entry.indexOf(QStringLiteral(" = ")));
        connect(a, &QAction::triggered, this, [this, placeholder] { Editor->Text->textCursor().insertText(placeholder); });
    }
}

TEtikettenTextForm& EtikettenTextForm()
{
    static TEtikettenTextForm* form = nullptr;
    // Created once, with the window active at the first call as parent.
    if (!form)
        form = new TEtikettenTextForm(QApplication::activeWindow());
    return *form;
}

void EditLabelText(TLabelTextEdit& text, double height, double width)
{
    // A size of 0 becomes 20 mm, so the marks are never at the edge.
    if (height == 0)
        height = 20;
    if (width == 0)
        width = 20;
    // The extent marks are the label size times 3.8: a width of 50 gives 190.
    const int markX = int(RoundHalfAway(width * 3.8));
    const int markY = int(RoundHalfAway(height * 3.8));
    const QStringList entries = fo_etikettendef().FieldEntries();
    // When an EditText hook is set, it edits the text in place of the form.
    if (LabelEditorHooks().EditText) {
        text.SetEditedRtf(LabelEditorHooks().EditText(text.Rtf(), markX, markY, entries));
        return;
    }
    TEtikettenTextForm& form = EtikettenTextForm();
    QTextDocument* document = form.Editor->Text->document();
    // The editor gets the label's default font, so text without its own font looks as on the
    // label.
    document->setDefaultFont(text.document()->defaultFont());
    rtf::Read(text.Rtf(), document);
    // Marked unmodified after loading, so only edits made in the form are written back.
    document->setModified(false);
    form.Editor->SetExtentMarks(markX, markY);
    form.FillPlaceholderMenu(entries);
    PrintDialogExec()(form);
    // A text left as it was keeps its RTF as it stands.
    if (document->isModified())
        text.SetEditedRtf(rtf::Write(document));
}
