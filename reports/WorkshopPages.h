#pragma once
// The bands and items of the workshop pages of the report form: the check
// list ("Checkliste"), the packing list ("Packliste") with its back page
// ("Rueckseite"), and the work-in-progress sign ("WareInArbeit"). Each set
// is made on first use and kept with the form.

#include "reports/ReportEngine.h"

struct TCheckListItems {
    TPRLayoutPanel* Header = nullptr;
    TPRImage* Logo = nullptr;
    TPRText *Cpout = nullptr, *Bohrung = nullptr, *Auftrag = nullptr, *Optionen = nullptr,
            *Schnittfolge = nullptr, *Aufsteigend = nullptr;
    TPRGrid* Grid = nullptr; // ChecklisteGrid, the detail band
};
TCheckListItems& CheckListItems();

struct TPackingListItems {
    TPRLayoutPanel* Header = nullptr;
    TPRImage* Logo = nullptr;
    TPRText *Kundenauftrag = nullptr, *Gewicht = nullptr, *Optionen = nullptr;
    TPRGrid* Grid = nullptr; // PacklisteGrid, the detail band
    TPRLayoutPanel* Summary = nullptr; // PalettenSummary, the page footer
    // The back page.
    TPRText* BackText = nullptr;
    TPRImage *BackImage1 = nullptr, *BackImage2 = nullptr;
};
TPackingListItems& PackingListItems();

struct TWorkSheetItems {
    TPRText *Text = nullptr, *Text2 = nullptr;
};
TWorkSheetItems& WorkSheetItems();

// Margins of the workshop pages: top 32, left 48, right 40, bottom 80.
void SetWorkshopMargins(TPRPage& page);
// Loads a picture file (JPEG) into a picture item; false (picture cleared)
// when the file is missing or no picture.
bool LoadPictureFile(TPRImage& image, const QString& path);
