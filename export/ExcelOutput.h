#pragma once
// The list exports' spreadsheet output: one worksheet filled cell by cell and
// row by row, saved under the caller's file name when finished.
//
// The workbook is written as an .xlsx file through the program's workbook
// writer (platform/Spreadsheet.h), under exactly the name the caller gives
// (the lists use ".XLS"; spreadsheet programs recognise the content). Rows
// and columns are 0-based; row 0 is the sheet's first row. One output is open
// at a time.
//
// Calling order: ExcelStart, any number of value operations and ExcelNextRow,
// ExcelFinish.

#include <QString>
#include <QVariant>

void ExcelStart(const QString& fileName);
// One value into a column of the current row: texts as text cells, numbers as
// number cells, dates as their text.
void ExcelSetCell(int column, int row, const QVariant& value);
void ExcelSetValue(int column, const QVariant& value);
void ExcelSetInt(int column, int value);
void ExcelSetFloat(int column, double value);
void ExcelSetText(int column, const QString& text);
// Splits the text at every ";" and writes the pieces as texts into columns 0,
// 1, 2 ... of the current row; a trailing ";" adds no empty cell.
void ExcelSetRowFromText(const QString& text);
void ExcelNextRow();
int ExcelCurrentRow();
// Saves the workbook: the file is replaced only by a complete one (an old file
// stays when the save fails). A saved workbook is opened in the desktop's
// spreadsheet program unless no one is there. False with the reason in
// *error when the file could not be written.
bool ExcelFinish(QString* error = nullptr);
