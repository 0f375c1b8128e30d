#pragma once
// The calculation list and the price list: the lines of the cost
// calculation as one table per section, the section's heading line giving
// the table's headings. The document name ("KALK", "Kalkulation", ...) names
// the file suffix and the PDF.INI section, whose "Spalte1"/"Spalte2" choose
// the two measure columns (volume, percent, weight, surface).

#include <QString>

struct TDruckDaten;

// Code 3 calculation list, 103 price list; an empty name is "Kalkulation".
void PrintCalculation(const QString& letter, int code, const QString& name, bool withMaterialTimes);
// The measure text of a line by the column letter ("V", "P", "G", "O");
// any other letter gives the letter and " Undefiniert ".
QString CalculationMeasureText(const TDruckDaten& line, const QString& letter);
// Registers codes 3 and 103 with the print dispatch.
void RegisterCalculationDocument();
