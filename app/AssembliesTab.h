#pragma once
// The assemblies tab "KELVA" of the main window: the views of the assembly
// grids (masterdata/AssemblyFiles.h), their buttons and the two pictures.

class QSplitter;
class TMyGrid;
class QWidget;

// Builds the page TabSheet9; imagePanel receives the splitter of the pictures.
QWidget* BuildAssembliesPage(QSplitter*& imagePanel);
// Shows the pick list of the current cell of an assembly grid (F4 or
// Alt+Down); nothing for a cell without one.
void ShowAssemblyPickList(TMyGrid* view);
