/*
 * Builds the printer-choice frame and dialog of a print job and keeps each job's choice in the
 * current user's registry. ShowPrinterChoiceDialog creates a TDruckerFrame and wires each button
 * to its own dialog result. It then calls Init, which fills the printer lists, sets copies and
 * orientation, loads the job's stored settings and looks for a fax printer. After the dialog runs,
 * GetChoice turns its result into a TPrinterChoice and SaveSettings writes the settings back. The
 * orientation is mirrored into CurrentPrinterLandscape, and the copy printer is stored under the
 * job key and under one shared key that every job's Init reads first.
 */
#include "reports/PrinterChoice.h"

#include "platform/LibText.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "platform/Registry.h"
#include "reports/FormControls.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Holds the copy printer chosen last; Init selects it before the job's own stored value.
const QString sharedKey = QStringLiteral("Printers\\Settings");

QString readValue(const QString& key, const QString& name)
{
    const QVariant v = platform::registryRead(platform::RegistryRoot::CurrentUser, key, name);
    // A missing or invalid value reads as an empty string.
    return v.isValid() ? v.toString() : QString();
}

void writeValue(const QString& key, const QString& name, const QString& value)
{
    platform::registryWrite(platform::RegistryRoot::CurrentUser, key, name, value);
}

void selectEntry(QComboBox* list, const QString& name)
{
    // Only an exact match changes the selection; otherwise the current entry stays. For Drucker2
    // an empty name matches its blank first item.
    const int i = list->findText(name);
    if (i >= 0)
        list->setCurrentIndex(i);
}

// The properties button: the page set-up of the chosen printer; the right
// mouse button chooses the print command of PDF files.
class PropertiesButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // A right click chooses the print command for PDF files instead of showing a context menu;
    // accepting the event stops it from going further.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ChoosePrintCommand(QStringLiteral(".PDF"));
        e->accept();
    }
};

} // namespace

QString FaxPrinterOf(const QStringList& names)
{
    QString fax;
    for (const QString& name : names) {
        if (name == QLatin1String("FRITZfax Drucker"))
            return name;
        if (UpperText(name).contains(QLatin1String("FAX")))
            fax = name;
    }
    return fax;
}

TDruckerFrame::TDruckerFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DruckerFrame"));
    auto* main = new QVBoxLayout(this);
    DruckerGroupBox = new QGroupBox(QStringLiteral("Drucker"), this);
    DruckerGroupBox->setObjectName(QStringLiteral("DruckerGroupBox"));
    auto* d = new QHBoxLayout(DruckerGroupBox);
    Drucker = new QComboBox(DruckerGroupBox);
    Drucker->setObjectName(QStringLiteral("Drucker"));
    d->addWidget(Drucker, 1);
    Eigenschaften = new PropertiesButton(QStringLiteral("Eigenschaften"), DruckerGroupBox);
    Eigenschaften->setObjectName(QStringLiteral("Eigenschaften"));
    d->addWidget(Eigenschaften);
    main->addWidget(DruckerGroupBox);

    auto* orientation = new QGroupBox(QStringLiteral("Ausrichtung"), this);
    auto* o = new QHBoxLayout(orientation);
    // Button ids: 0 is portrait ("Hochformat") and 1 is landscape ("Querformat"), matching the
    // "H"/"Q" of Init and GetChoice.
    Ausrichtung = new QButtonGroup(orientation);
    Ausrichtung->setObjectName(QStringLiteral("Ausrichtung"));
    const QStringList items = {QStringLiteral("Hochformat"), QStringLiteral("Querformat")};
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), orientation);
        Ausrichtung->addButton(r, i);
        o->addWidget(r);
    }
    Ausrichtung->button(0)->setChecked(true);
    main->addWidget(orientation);

    KopienGroupBox = new QGroupBox(QStringLiteral("Exemplare"), this);
    KopienGroupBox->setObjectName(QStringLiteral("KopienGroupBox"));
    auto* k = new QHBoxLayout(KopienGroupBox);
    Label2 = new QLabel(QStringLiteral("Anzahl:"), KopienGroupBox);
    Label2->setObjectName(QStringLiteral("Label2"));
    Exemplare = new QSpinBox(KopienGroupBox);
    Exemplare->setObjectName(QStringLiteral("Exemplare"));
    // The spin box counts printed documents; GetChoice and SaveSettings store one less, the number
    // of extra copies.
    Exemplare->setRange(0, 99);
    k->addWidget(Label2);
    k->addWidget(Exemplare);
    main->addWidget(KopienGroupBox);

    GroupBoxFolgeseite = new QGroupBox(this);
    GroupBoxFolgeseite->setObjectName(QStringLiteral("GroupBoxFolgeseite"));
    auto* f = new QHBoxLayout(GroupBoxFolgeseite);
    KopieDrucken = new QCheckBox(QStringLiteral("Kopie drucken:"), GroupBoxFolgeseite);
    KopieDrucken->setObjectName(QStringLiteral("KopieDrucken"));
    Drucker2 = new QComboBox(GroupBoxFolgeseite);
    Drucker2->setObjectName(QStringLiteral("Drucker2"));
    f->addWidget(KopieDrucken);
    f->addWidget(Drucker2, 1);
    main->addWidget(GroupBoxFolgeseite);

    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
        b = formcontrols::pushButton(this, buttons, name, caption);
    };
    button(VorschauButton, "VorschauButton", QStringLiteral("Vorschau"));
    button(EMailButton, "EMailButton", QStringLiteral("Mail senden"));
    button(MailSammelnButton, "MailSammelnButton", QStringLiteral("Mails sammeln"));
    button(FaxenButton, "FaxenButton", QStringLiteral("  Faxen     "));
    button(BitBtn1, "BitBtn1", QStringLiteral("OK"));
    button(BitBtn2, "BitBtn2", QStringLiteral("Abbrechen"));
    // Hidden label holding the fax printer name found by FindFaxPrinter; GetChoice reads it for
    // the fax action.
    FaxPrinter = new QLabel(this);
    FaxPrinter->setObjectName(QStringLiteral("FaxPrinter"));
    FaxPrinter->setVisible(false);

    // idClicked fires only on user clicks, not on setChecked, so Init and the page set-up set
    // CurrentPrinterLandscape themselves.
    connect(Ausrichtung, &QButtonGroup::idClicked, this, [](int id) { CurrentPrinterLandscape() = id == 1; });
    // Switching the copy on raises the count to at least 2 documents; switching it off lowers
    // exactly 2 to 1 and keeps any other count.
    connect(KopieDrucken, &QCheckBox::toggled, this, [this](bool on) {
        Drucker2->setVisible(on);
        if (on && Exemplare->value() < 2)
            Exemplare->setValue(2);
        else if (!on && Exemplare->value() == 2)
            Exemplare->setValue(1);
    });
    connect(Eigenschaften, &QPushButton::clicked, this, [this] {
        // Page set-up for the selected printer, opened with the current orientation; an accepted
        // dialog sends its orientation back to the radio buttons.
        QPrinter printer(QPrinterInfo::printerInfo(Drucker->currentText()));
        printer.setPageOrientation(Ausrichtung->checkedId() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPageSetupDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) {
            CurrentPrinterLandscape() = printer.pageLayout().orientation() == QPageLayout::Landscape;
            Ausrichtung->button(CurrentPrinterLandscape() ? 1 : 0)->setChecked(true);
        }
    });
}

// copies counts extra copies, so the spin box shows copies + 1.
void TDruckerFrame::Init(const QString& orientation, int copies, const QString& jobKey)
{
    const QStringList printers = platform::InstalledPrinters();
    Drucker->clear();
    Drucker->addItems(printers);
    selectEntry(Drucker, platform::EffectivePrinter());
    Drucker2->clear();
    // The blank first entry means no copy printer.
    Drucker2->addItem(QString());
    Drucker2->addItems(printers);
    Drucker2->setCurrentIndex(0);
    selectEntry(Drucker2, readValue(sharedKey, QStringLiteral("KopienDrucker")));
    Exemplare->setValue(copies + 1);
    // Checking and then unchecking makes sure toggled fires with false, which hides Drucker2 and
    // brings the count back: with copies 0 it goes 1, then 2, then 1.
    KopieDrucken->setChecked(true);
    KopieDrucken->setChecked(false);
    Ausrichtung->button(orientation == QLatin1String("Q") ? 1 : 0)->setChecked(true);
    CurrentPrinterLandscape() = orientation == QLatin1String("Q");
    // The printer of the job is the job's own: it is handed over with the
    // choice and never becomes the user's printer.
    if (!jobKey.isEmpty())
        LoadSettings(jobKey);
    // Runs after the printer list is filled, since it scans Drucker's entries.
    FindFaxPrinter();
}

void TDruckerFrame::FindFaxPrinter()
{
    QStringList names;
    for (int i = 0; i < Drucker->count(); ++i)
        names << Drucker->itemText(i);
    FaxPrinter->setText(FaxPrinterOf(names));
    // The fax button is shown only when a fax printer was found.
    FaxenButton->setVisible(!FaxPrinter->text().isEmpty());
}

// Values stored for the job override what Init chose. An empty stored printer leaves Drucker
// unchanged but selects the blank entry of Drucker2.
void TDruckerFrame::LoadSettings(const QString& jobKey)
{
    selectEntry(Drucker, readValue(jobKey, QStringLiteral("Drucker")));
    selectEntry(Drucker2, readValue(jobKey, QStringLiteral("KopienDrucker")));
    const QString orientation = readValue(jobKey, QStringLiteral("Ausrichtung"));
    if (!orientation.isEmpty())
        Ausrichtung->button(ParseInt(orientation, 0) == 1 ? 1 : 0)->setChecked(true);
    // Only job keys containing "Faktura" restore the copy count; checking KopieDrucken when there
    // is more than one document shows Drucker2 without changing the count.
    if (jobKey.contains(QLatin1String("Faktura"))) {
        Exemplare->setValue(ParseInt(readValue(jobKey, QStringLiteral("Kopien")), 0) + 1);
        KopieDrucken->setChecked(Exemplare->value() > 1);
    }
    Daten = readValue(jobKey, QStringLiteral("Daten"));
}

void TDruckerFrame::SaveSettings(const QString& jobKey)
{
    writeValue(jobKey, QStringLiteral("Drucker"), Drucker->currentText());
    writeValue(jobKey, QStringLiteral("KopienDrucker"), Drucker2->currentText());
    writeValue(jobKey, QStringLiteral("Ausrichtung"), QString::number(Ausrichtung->checkedId()));
    writeValue(jobKey, QStringLiteral("Kopien"), QString::number(Exemplare->value() - 1));
    if (!Daten.isEmpty())
        writeValue(jobKey, QStringLiteral("Daten"), Daten);
    // Also stored under the shared key, so the next job opens with this copy printer.
    writeValue(sharedKey, QStringLiteral("KopienDrucker"), Drucker2->currentText());
}

TPrinterChoice TDruckerFrame::GetChoice(int modalResult) const
{
    TPrinterChoice c;
    c.Printer = Drucker->currentText();
    c.CopiesPrinter = Drucker2->currentText();
    c.PrintCopy = KopieDrucken->isChecked();
    c.Orientation = Ausrichtung->checkedId() == 1 ? QStringLiteral("Q") : QStringLiteral("H");
    // "0 copies" on the spin box still prints the one document.
    c.Copies = qMax(0, Exemplare->value() - 1);
    // The codes are the done() values that ShowPrinterChoiceDialog gives each button; 2, and any
    // other result such as closing the window, mean cancel.
    switch (modalResult) {
    case 1: c.Action = QStringLiteral("Drucken"); break;
    case 7: c.Action = QStringLiteral("Vorschau"); break;
    case 6: c.Action = QStringLiteral("eMail"); break;
    case 10: c.Action = QStringLiteral("MailSammeln"); break;
    case 9:
        c.Action = QStringLiteral("Faxen");
        // For a fax the printer becomes "Faxen:" followed by the fax printer's name.
        c.Printer = QStringLiteral("Faxen:") + FaxPrinter->text();
        break;
    default: c.Action = QStringLiteral("Abbruch"); break;
    }
    return c;
}

void ShowPrinterChoiceDialog(const QString& jobKey, TPrinterChoice& choice)
{
    choice = TPrinterChoice();
    choice.Action = QStringLiteral("Abbruch");
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Druckerauswahl"));
    dialog.setWindowTitle(QStringLiteral("Druckerauswahl"));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&dialog);
    auto* frame = new TDruckerFrame(&dialog);
    layout->addWidget(frame);
    dialog.resize(frame->sizeHint().width() + 20, frame->sizeHint().height() + 40);
    QObject::connect(frame->BitBtn1, &QPushButton::clicked, &dialog, [&] { dialog.done(1); });
    QObject::connect(frame->BitBtn2, &QPushButton::clicked, &dialog, [&] { dialog.done(2); });
    QObject::connect(frame->VorschauButton, &QPushButton::clicked, &dialog, [&] { dialog.done(7); });
    QObject::connect(frame->EMailButton, &QPushButton::clicked, &dialog, [&] { dialog.done(6); });
    QObject::connect(frame->MailSammelnButton, &QPushButton::clicked, &dialog, [&] { dialog.done(10); });
    QObject::connect(frame->FaxenButton, &QPushButton::clicked, &dialog, [&] { dialog.done(9); });
    // Starts from portrait and no extra copies; the job's stored settings then override both.
    frame->Init(QStringLiteral("H"), 0, jobKey);
    const int result = PrintDialogExec()(dialog);
    // The result is the done() code of the button that closed the dialog.
    choice = frame->GetChoice(result);
    // Settings are saved whichever button closed the dialog, cancel included.
    frame->SaveSettings(jobKey);
}
