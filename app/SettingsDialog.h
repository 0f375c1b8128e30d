#pragma once
// The settings dialog "Grundwerte". Its controls are the program's basic
// settings: every control that holds a setting is a standard Qt widget whose
// objectName is the setting's name, so the control-state store writes it into
// [Grundwerte] of the main settings file and reads it back at start, and code
// reads it through platform/Settings.h by that name. Hidden tabs and hidden
// controls exist like the others and are stored too.
//
// Kinds: QLineEdit (text), QCheckBox and single QRadioButton (yes/no),
// QButtonGroup with a name (a radio group: item index), QComboBox (text),
// QSpinBox (integer), QListWidget (its items; with the property "checkList"
// one "J"/"N" per item) and TMyGrid (one key per row).
//
// The form is created once at start-up, hidden, and lives until the end; the
// dialog's behaviour (path grid, colour panels, export field lists, import
// definitions, ...) is in GrundwertBehaviour.

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class GridModel;
class TMyGrid;

// A coloured panel that shows the colour held by a hidden edit; a click asks
// for a new colour.
class TColourPanel : public QFrame {
    Q_OBJECT
public:
    explicit TColourPanel(QWidget* parent = nullptr);
    void setColour(const QColor& c);
    QColor colour() const;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The picture of a board (or a bar) with its trim bars hatched, and the lines
// of the preferred cutting direction.
class TTrimPicture : public QWidget {
    Q_OBJECT
public:
    explicit TTrimPicture(bool bar, QWidget* parent = nullptr);
    enum Side { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    void setBar(Side side, bool visible);
    bool barVisible(Side side) const { return bars_[side]; }
    void setLines(bool horizontal, bool vertical);
    bool horizontalLine() const { return horizontal_; }
    bool verticalLine() const { return vertical_; }
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent* e) override;
private:
    bool barMode_;
    bool bars_[4] = {false, false, false, false};
    bool horizontal_ = false, vertical_ = false;
};

class TFO_Grundwerte : public QDialog {
    Q_OBJECT
public:
    explicit TFO_Grundwerte(QWidget* parent = nullptr);
    ~TFO_Grundwerte() override;

    QTabWidget* PageControl1 = nullptr; // the tabs
    QTabWidget* PageControl2 = nullptr; // "Verwaltung"
    QTabWidget* PageControl3 = nullptr; // "Excel Import"
    QTabWidget* PageControl4 = nullptr; // "Sonstiges"
    QTabWidget* PageControl5 = nullptr; // "Export"
    TTrimPicture* BoardPicture = nullptr;
    TTrimPicture* BarPicture = nullptr;
    TTrimPicture* DirectionPicture = nullptr;

    // The control of a setting; null when the form has none of that name.
    QObject* control(const QString& name) const;
    QLineEdit* edit(const QString& name) const;
    QCheckBox* check(const QString& name) const;
    QComboBox* combo(const QString& name) const;
    QButtonGroup* radioGroup(const QString& name) const;
    QListWidget* list(const QString& name) const;
    TMyGrid* grid(const QString& name) const;
    GridModel* gridModel(const QString& name) const;
    QPushButton* button(const QString& name) const;
    TColourPanel* colourPanel(const QString& editName) const;

    // The hidden edits of the path grid, by grid row (1..17).
    QLineEdit* pathEdit(int row) const;
    static const QStringList& PathEditNames();
    static const QStringList& PathTitles();
    // The edits with colour panels and their built-in colours.
    struct ColourField {
        QString edit;
        QString caption;
        quint32 builtIn; // colour value, red in the low byte; 0x1FFFFFFF = button face
        bool blackEmpties;
    };
    static const QList<ColourField>& ColourFields();

    // Called when the dialog is shown and closed (the behaviour installs them).
    std::function<void()> OnShowDialog;
    std::function<void()> OnCloseDialog;

    // The first edit of kind number whose text is no number or is negative
    // (German, naming the field; "" when all are right). Values left as the
    // dialog showed them are not judged.
    QString NumberEntryProblem(QLineEdit** field = nullptr) const;
    // Closing (OK, Escape, the window's button) with a wrong number shows the
    // message at the field and keeps the dialog open.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void build();
};

// The one settings dialog (null before CreateSettingsDialog).
TFO_Grundwerte* FO_Grundwerte();
// Creates the settings dialog hidden, wires its behaviour, registers it as a
// settings form and makes its live controls the settings seam's provider.
// Calling it again returns the existing form.
TFO_Grundwerte* CreateSettingsDialog();
// Destroys the dialog (the end of the program, and tests); settings are then
// answered from memory again.
void DestroySettingsDialog();
// Shows the dialog (not modal, on top, centred). Never blocks.
void ShowSettingsDialog();

// Start-up: creates the settings dialog and the translation form, and hands
// the language, the translation and the path macros to start-up and the
// order file.
void InstallSettingsForms();
