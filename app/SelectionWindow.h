#pragma once
// The selection window ausw_fenster: a free-form table that stays on top of
// the main window. Cells are typed in or dropped from other grids and then
// dragged from it into the order grids. It shrinks to its small "Min" state
// when it loses the focus and grows to its "Max" state when the mouse comes
// over it; the two geometries and the caption base are [Auswahl] of the main
// settings file (MainSettings()).
//
// Its content is "Auswahl.DAT" in the home folder (Windows-1252, CR LF):
//   line 1: the width of every column in pixels, each followed by "|";
//   then one line per row from the heading row (row 0) on: every cell text
//   followed by "|".
// A cell text cannot hold "|" or a line break in this file: such characters
// are turned into "¦" and a blank when they enter the window and when it is
// saved.

#include "foundation/Grid.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class TMyStringGrid;

// The file name of the selection window's content.
QString SelectionFileName(); // "Auswahl.DAT" in the home folder (on disk)

// A cell text as the file can keep it.
QString SelectionCellText(const QString& text);

// Reads the file into the grid. The grid only grows: rows and columns beyond
// those of the file keep their content; a row with fewer fields leaves its
// other cells as they are; a width that is no integer is skipped. False when
// the file cannot be read (the grid is unchanged).
bool LoadSelectionFile(TMyStringGrid& grid, const QString& path);
// Writes the grid as laid down above (created anew). False with the reason
// in *error when it cannot be written; an existing file then stays as it was.
bool SaveSelectionFile(const TMyStringGrid& grid, const QString& path, QString* error = nullptr);

// A text dropped on cell (display column col, data row row): rows above the
// heading row take it; true when the cell was set.
bool DropIntoSelection(TMyStringGrid& grid, const QString& text, int col, int row);

// True when a cell of the grid (the heading row too) holds a text.
bool SelectionHoldsSomething(const TMyStringGrid& grid);
// Where the selection window is shown (global coordinates): where it is,
// unless it covers the main window's fields (fieldsArea: the part of the main
// window above the order grid); then beside the main window (right, else
// left) when the screen has room, else in the lower right corner of the
// order grid (gridArea). The size stays.
QRect SelectionWindowPlace(const QRect& window, const QRect& mainFrame, const QRect& fieldsArea, const QRect& gridArea,
                           const QRect& screen);

// True in the Min state (set at start-up).
bool& SelectionMinimised();
// The state change of SetSelectionWindowMode ("MIN" or "MAX") for a window
// now at `current`: the current geometry is remembered for the state left and
// the geometry of the state entered is returned; nullopt when the window is
// already in that state.
std::optional<QRect> SelectionModeGeometry(const QString& mode, const QRect& current);
// Titel + " [Min]" or " [Max]".
QString SelectionCaption();

// The grid of the selection window: accepts cells dragged from any grid of
// the program and grows the window when the mouse or a drag comes over it.
class TSelectionGrid : public TMyGrid {
    Q_OBJECT
public:
    TSelectionGrid(TMyStringGrid* model, QWidget* parent);
    std::function<void()> OnMouseOver;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class Tausw_fenster : public QWidget {
    Q_OBJECT
public:
    explicit Tausw_fenster(QWidget* parent = nullptr);

    void SetSelectionWindowMode(const QString& mode);

    TMyStringGrid* Cells = nullptr;
    TSelectionGrid* auswahl_grid = nullptr;

protected:
    void changeEvent(QEvent* e) override;
};
Tausw_fenster& ausw_fenster();
// The cells of the selection window.
TMyStringGrid& SelectionGrid();

// Start-up: reads "Auswahl.DAT" (a missing or unreadable file leaves the
// window empty), puts the window into its Min state and shows it when
// [Auswahl] aktiv is set, it holds something and a person works with the
// program.
void LoadSelectionWindow();
// Shows the window where it covers none of the main window's fields
// (SelectionWindowPlace); the menu command "Auswahlfenster".
void ShowSelectionWindow();
// Close: writes "Auswahl.DAT"; a failure is reported and false returned (the
// content stays marked as changed).
bool SaveSelectionWindow();
