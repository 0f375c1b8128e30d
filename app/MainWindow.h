#pragma once
// The main window: the order workspace on the pages "Auftrag",
// "Schnittpläne", "Stammdaten", "KELVA" and "Notizen", the menu bar and the
// toolbar, and the start window "Info zu Quorix".
//
// The window shows the order model (Order()): the grid views show SG_Quorix,
// SG_Zusatz, Notiz1 and Notiz2, and the header controls show and edit the
// order header. Every control carries its control name as objectName.

#include "app/StartUp.h"

#include <QDialog>
#include <QMainWindow>

class QLabel;
class QStatusBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TMyGrid;
class QToolBar;
class QAction;
class QMenu;
class QSplitter;
class QFrame;
struct OrderListStatus;
namespace plans {
class PlansTab;
}

// The start window: a status bar with one panel and the memo of the user
// header lines.
class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);
    void setStatusText(const QString& text);
    QString statusText() const;
    // The memo Nutzer shows the user header lines; what is typed into it
    // becomes the lines.
    void ShowUserHeaderLines();
    // Shows the window as the help menu's "Info zu Quorix": the program's
    // version at its foot and a button that closes it.
    void ShowAsInfo(const QString& version);

private:
    QLabel* status_ = nullptr;
    QPushButton* close_ = nullptr;
    QPlainTextEdit* nutzer_ = nullptr;
};

class TForm1 : public QMainWindow, public StartUpSurface {
    Q_OBJECT
public:
    explicit TForm1(TInfo* info = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The creation step: folders and settings files from the command line,
    // the program date; the window stays invisible.
    void FormCreate(const CommandLine& line);

    // The caption: CaptionBase, a blank and the order name.
    void UpdateCaption();
    QString OrderName() const;

    QTabWidget* PageControl1() const { return pages_; }
    plans::PlansTab* PlansTab() const { return plansTab_; }

    // The content of the active tab: the plans (after the optimisation
    // guard) or the assemblies' default files.
    void ShowActivePageContent();
    // Makes the plans tab active and shows its content.
    void ShowPlansTab();
    // The master-data tab was entered (Alt held or not).
    void MasterDataPageShown(bool altHeld);
    // The order grid's context menu is about to open.
    void QuorixPopupMenuPopup();
    // "Suchen" of the plans tab.
    void PartSearchClick();
    // Rebuilds the help submenu from "Online-Hilfe.txt".
    void BuildHelpMenu();
    // Shows the state of the order-list program.
    void ShowOrderListStatus(const OrderListStatus& status);
    // After the settings files were read: place and size, the heights of
    // SG_Zusatz and BGRPanel and the drawing arrangement (when the per-user
    // file has them), the header fields that may be typed into, the notes
    // and their page, the connection text; then the set-up dialog's and the
    // print dialog's parts of the settings.
    void ApplySettings();
    // Before the settings files are written: place, size and arrangement as
    // the user left them, into MainSettings().
    void TakeArrangement();
    TMyGrid* SG_QuorixView() const { return quorixView_; }
    TMyGrid* SG_ZusatzView() const { return zusatzView_; }

    // StartUpSurface
    void setProgramDateCaption(const QString& caption) override;
    void showStartStatus(const QString& text) override;
    void setBusyCursor(bool busy) override;
    QWidget* enterMasterDataOnlyMode() override;
    void showMainWindow() override;
    void enterViewOnlyMode() override;
    void showStartWindow(int ms) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar(QWidget* panel);
    QWidget* buildOrderPage();
    QWidget* buildMasterDataPage();
    QWidget* buildNotesPage();
    QWidget* buildTextPage();
    void bindHeader(QWidget* page);
    QAction* menuAction(QMenu* menu, const QString& name, const QString& caption);
    QWidget* buildAssembliesPage();
    void buildQuorixPopupMenu();
    void buildOrderListPanel(QWidget* parent, class QGridLayout* grid);
    bool orderTabActive() const;

    TInfo* info_ = nullptr;
    QTabWidget* pages_ = nullptr;
    TMyGrid* quorixView_ = nullptr;
    TMyGrid* zusatzView_ = nullptr;
    QWidget* panelToolBar_ = nullptr;
    QToolBar* toolBar1_ = nullptr;
    QLabel* hinweisPanel_ = nullptr;
    QLabel* exeVersion_ = nullptr;
    QWidget* stammdatenPanel_ = nullptr;
    plans::PlansTab* plansTab_ = nullptr;
    QMenu* quorixPopup_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QSplitter* imagePanel_ = nullptr;
    QSplitter* orderSplitter_ = nullptr;
    QWidget* auflisteInfo_ = nullptr;
    QFrame* statusShapes_[3] = {nullptr, nullptr, nullptr};
    QWidget* bitBtn5_ = nullptr;
    QWidget* bitBtn6_ = nullptr;
    bool busy_ = false;
};

// A grid's columns shown at least as wide as the longest word of their
// headings, and its headings' row high enough for the lines of the one that
// needs the most: every heading whole ("Teil nicht Optimieren"). The widths
// the layout keeps stay as they are.
void FitHeadingsWhole(TMyGrid& view);

// The main window and the start window of this run.
extern TForm1* Form1;
extern TInfo* Info;
