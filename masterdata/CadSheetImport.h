#pragma once
// Parts lists that furniture CAD programs write as spreadsheets: MegaCAD,
// TrunCAD ("Stückliste", or "Zuschnitt (2)" with "Fertigteile") and SmartWOP
// (parts, fittings and edge definitions). Quantities are taken as written.

#include <QString>

void ImportMegaCad(const QString& fileName);
void ImportTrunCadF(const QString& fileName);
void ImportTrunCadZ2(const QString& fileName);
void ImportSmartWop(const QString& fileName);
// The article key of a fitting: the order number, a blank and the leading
// words of the description, taken until they are longer than 20 characters.
QString FittingArticleKey(const QString& orderNumber, const QString& description);
