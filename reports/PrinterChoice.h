#pragma once
// The printer choice of a print job: printer, a printer for a second copy,
// orientation, number of copies and the action (print, preview, mail,
// collect mails, fax). The choice of every job is kept in the registry under
// the job's key; the copy printer chosen last also under "Printers\Settings".

#include "reports/Services.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TDruckerFrame : public QWidget {
public:
    explicit TDruckerFrame(QWidget* parent = nullptr);

    QGroupBox* DruckerGroupBox;
    QComboBox* Drucker;
    QPushButton* Eigenschaften;
    QButtonGroup* Ausrichtung;
    QGroupBox* KopienGroupBox;
    QLabel* Label2;
    QSpinBox* Exemplare;
    QGroupBox* GroupBoxFolgeseite;
    QCheckBox* KopieDrucken;
    QComboBox* Drucker2;
    QPushButton *VorschauButton, *EMailButton, *MailSammelnButton, *FaxenButton, *BitBtn1, *BitBtn2;
    QLabel* FaxPrinter;
    // The stored "Daten" value of the job, written back unchanged.
    QString Daten;

    void Init(const QString& orientation, int copies, const QString& jobKey);
    void LoadSettings(const QString& jobKey);
    void SaveSettings(const QString& jobKey);
    TPrinterChoice GetChoice(int modalResult) const;
    void FindFaxPrinter();
};

// The fax printer among printer names: "FRITZfax Drucker" wherever it stands,
// else the last name holding "FAX"; empty when none.
QString FaxPrinterOf(const QStringList& names);
