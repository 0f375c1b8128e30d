#pragma once
// Items of the documents' header bands: texts and labels placed in one call,
// and the header line every order document starts with.

#include "reports/ReportEngine.h"

#include <QString>

TPRText* AddBandText(TPRComponent* band, int left, int top, int width, int height, const QString& text,
                     double size, TAlignment alignment = taLeftJustify);
TPRLabel* AddBandLabel(TPRComponent* band, int left, int top, int width, const QString& caption, double size);
// The framed user line (8 pt) with the right-aligned date and page (12 pt)
// at top; returns the user label.
TPRLabel* AddUserDateLine(TPRComponent* band, int top, int width, const QString& userCaption);
