#pragma once
// The import dialog "Auftrag Importieren": file, type, quantity factor, new
// order or append, and the choices of the spreadsheet import. Its logic lives
// in OrderImport.cpp (PrepareImportForm, TakeImportFormValues); the form only
// holds the controls and forwards its events.

#include "foundation/EditControls.h"

#include <QComboBox>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

class TImportForm : public QDialog {
public:
    explicit TImportForm(QWidget* parent = nullptr);

    QLabel* ImportTypLabel = nullptr;
    QLineEdit* ImportDateiDialog = nullptr;
    QToolButton* ImportDateiButton = nullptr;
    QSpinBox* ImportAnzahl = nullptr;
    QRadioButton* AuftragHinzufuegen = nullptr;
    QRadioButton* NeuerAuftrag = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* UebernahmeButton = nullptr;
    QPushButton* AlsVorgabe = nullptr;
    QLineEdit* ExcelSheetFilter = nullptr;
    TDropDownCombo* ExcelMaterial = nullptr;
    TDropDownCombo* ExcelProfile = nullptr;
    TDropDownCombo* ExcelGenauigkeit = nullptr;
    // The lookup list the material drop-downs are filled from.
    QListWidget* LookupList = nullptr;

    // The full name of the chosen file (the edit shows it without folder).
    QString FullFileName;
    // The form's own open dialog: type list, chosen type, start folder.
    QString FilterText;
    int FilterIndex = 1;
    QString InitialFolder;

    // The type label from the chosen type ("Datei von <Typ> importieren").
    void UpdateImportTypeLabel();
    // The button of ImportDateiDialog: the open dialog, then the sheet choice.
    void ChooseImportFile();
    // The user typed into ImportDateiDialog.
    void ImportFileTyped(const QString& text);
    // Drop-down of ExcelMaterial (kind "P") or ExcelProfile (kind "S").
    void FillMaterialList(TDropDownCombo* combo, const QString& kind);
};
