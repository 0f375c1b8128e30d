#pragma once
// The optimisation set-up dialog "Optimieren": the optimisation mode, what is
// optimised along with the boards, the per-material options in UebermassGrid,
// the preferred cut direction, the continuous-veneer group options, the
// pallet order and the button that starts the run.
//
// Its controls are settings: every change is passed to the settings in force
// (platform/Settings.h) under the control's name, so the engines read a
// snapshot of them and never the widgets; the control-state store saves and
// loads them by their object names in [Grundwerte].

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class GridModel;
class TDatenBank;
class TMyGrid;

namespace classic {
class ClassicMasterData;
struct MasterRecord;
}

// Light blue of a price or option that differs from the master data.
constexpr quint32 OptionDiffersColour = 16768220;

// The keys of the J/N columns 5, 7, 10 and 11: "J"/"j" -> "J", "N"/"n" ->
// "N", space cycles "J" -> "N" -> blank -> "J", any other printable key a
// blank; a control key (empty text) keeps the cell's first character.
QString OptionKeyValue(const QString& cell, const QString& keyText);

class TOptForm : public QDialog {
    Q_OBJECT
public:
    // "Optimieren nach" without a stored value shows the mode a run takes
    // then: "Verschnitt".
    static constexpr int kDefaultModeIndex = 1;
    explicit TOptForm(QWidget* parent = nullptr);
    ~TOptForm() override;

    QComboBox* OptimierungsModus = nullptr;
    TMyGrid* UebermassGrid = nullptr;
    QCheckBox* CB_furnier_optimieren = nullptr;
    QCheckBox* Restplatten_optimieren = nullptr;
    QCheckBox* Kantenstaerke = nullptr;
    QCheckBox* CB_Nachbestellen = nullptr;
    QCheckBox* Mit_Uebermass = nullptr;
    QCheckBox* Kantenuebermass = nullptr;
    QCheckBox* CB_Serienteile = nullptr;
    QCheckBox* GFK = nullptr;
    QPushButton* BB_Optimierung = nullptr;
    QPushButton* Start_LFEditor = nullptr;
    QRadioButton* SchnittrichtungSenkrecht = nullptr;
    QRadioButton* SchnittrichtungWaagerecht = nullptr;
    QFrame* SchnittSenkrecht = nullptr;
    QFrame* SchnittWaagerecht = nullptr;
    QCheckBox* UebermassNurErstesFUGTeil = nullptr;
    QCheckBox* FUG_Oberflaechen = nullptr;
    QCheckBox* FUG_Platten = nullptr;
    QFrame* ReihenfolgePanel = nullptr;
    QCheckBox* OptimierungNachReihenfolge = nullptr;
    QComboBox* Optimierungsfenster = nullptr;
    QToolButton* SortButton = nullptr;
    QCheckBox* OptimierungNachPalette = nullptr;
    QLineEdit* Palettenreihenfolge = nullptr;
    QComboBox* ReihenfolgeAufsteigend = nullptr;
    QPushButton* Materialreset = nullptr;
    QSlider* SB_Genauigkeit = nullptr;

    GridModel* grid() const;

    // Material rows.
    void CollectOrderMaterials();
    int AddMaterialRow(const QString& material);
    void FillMaterialOptionsRow(int row);
    // The material column as wide as its names (and its heading).
    void FitMaterialColumn();
    void UpdateCellColours(int row);
    // The key handling of a cell of columns 5, 7, 10, 11 (data row and column).
    bool HandleOptionKey(int col, int row, const QString& keyText);

    // Handlers.
    void BB_OptimierungClick();
    void BB_OptimierungRightClick();
    void Start_LFEditorClick();
    void SortButtonClick();
    void MaterialresetClick();
    void OptimierungsModusChange();
    void Restplatten_optimierenClick();
    void ShowCutDirection();
    void setPalletOrder(const QString& text);
    // Shows or hides GFK, ReihenfolgePanel and Start_LFEditor from the settings.
    void ApplyVisibility();
    // Every control's value into the settings in force.
    void PublishSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void publishGrid();
    void connectSettings();
    bool filling_ = false;
};

// What the set-up dialog asks of the master-data editor and the exports. The
// program fills these at start-up; an empty call does nothing (no editor
// opens, no cut list is written).
struct OptFormCallTable {
    // The master-data editor on a table at a key (mode as ShowStammdaten).
    std::function<void(TDatenBank* table, int mode, const QString& key)> ShowStammdaten;
    // The cut list into a file; laminateOverride "J" / "N" (as ExportCutList).
    std::function<bool(const QString& target, const QString& laminateOverride)> ExportCutList;
};
OptFormCallTable& OptFormCalls();

// The set-up dialog of the program (none before CreateOptForm).
TOptForm* OptForm();
TOptForm* CreateOptForm(QWidget* parent = nullptr);

// The dialog's "Optimierung": save an unnamed order (file dialog forced),
// load the default profile and run.
void StartOptimisationFromSetup();
