#pragma once
// Reading workbooks for the order and master-data imports.
//
// Two classes of the same name: the reading cursor (1-based columns and
// rows, a sheet chosen by name, rows walked one by one) and the importers'
// facade over it (0-based columns, sheets by index, a notice when a workbook
// cannot be opened). Both read a workbook held in memory by
// platform::Workbook.

#include "platform/Spreadsheet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace ExcelZugriff {

class TExcel {
public:
    TExcel();
    ~TExcel();
    TExcel(const TExcel&) = delete;
    TExcel& operator=(const TExcel&) = delete;

    // Opens a workbook (closing any open one): the BIFF reader for an
    // upper-cased extension ".XLS", the XML reader for any other. On failure
    // the file name is kept and the reason is in LastError.
    bool Open(const QString& fileName);
    void Close();
    // Chooses a sheet by name; the current row becomes 1 and the headings
    // are read again (empty when the sheet does not exist).
    bool SelectSheet(const QString& sheetName);
    int SheetIndex(const QString& sheetName) const;
    QStringList SheetNames() const { return SheetNamesList; }

    bool First();
    // Moves to the next row; false once it is behind the last row holding data.
    bool Next();
    bool Eof() const;
    int RowCount() const;
    // No cell of the current row holds more than blanks (only the cells the
    // row holds are looked at, however wide the sheet is).
    bool RowIsEmpty() const;
    // The number of the first row from the current one on that is not
    // empty; RowCount() + 1 when none is (rows without cells cost nothing).
    int NextFilledRow() const;

    // Cells of the current row by 1-based column number.
    QVariant CellValue(int column) const;
    QString CellText(int column) const;
    double CellFloat(int column) const;
    int CellInt(int column) const;

    // "A" 1 ... "Z" 26, "AA" 27 ...; -1 for an empty text or one that is no column.
    static int ColumnNumber(const QString& letters);
    // Text of a cell by column letters and 1-based row (not trimmed).
    QString CellByLetters(const QString& letters, int row) const;
    // Text of a cell by its address, "B12" or "AB3".
    QString CellByAddress(const QString& address) const;

    const platform::SheetData* Sheet() const { return sheet_; }

    int CurrentRow = 1;
    QStringList SheetNamesList;
    bool SheetSelected = false;
    QString LastError;
    // The person stopped reading the workbook (in its progress window).
    bool Cancelled = false;
    // Cells of the workbook read empty and why (platform::Workbook::notes).
    QStringList Notes;
    QString FileName;
    QStringList HeadingTexts;
    bool IsOpen = false;

private:
    static QString textOf(const QVariant& value);
    QString cellText(int column, int row) const;
    std::unique_ptr<platform::Workbook> book_;
    const platform::SheetData* sheet_ = nullptr;
};

} // namespace ExcelZugriff

namespace ExcelZugriffNeu {

class TExcel {
public:
    TExcel();
    ~TExcel();
    TExcel(const TExcel&) = delete;
    TExcel& operator=(const TExcel&) = delete;

    // Opens the workbook in a new cursor, showing the progress of a long
    // read. On failure, when ShowErrors is set, the notice "Fehler beim
    // Öffnen der EXECL-Tabelle " with the full path and the reason; when the
    // person stopped it, the import in progress tells so instead. What the
    // workbook holds wrong (Notes) goes to the import's report.
    bool OpenWorkbook(const QString& fileName);
    void FreeCursor();

    bool SelectSheet(const QString& sheetName);
    // A sheet by its 0-based place; an import in progress is told of a
    // place past the last sheet ("#99"), which it names in its notice.
    bool SelectSheetByIndex(int index);
    int SheetIndex(const QString& sheetName) const;
    bool First();
    bool Next();
    bool RowIsEmpty() const;
    // Moves to the first row from the current one on that is not empty;
    // false when there is none.
    bool SkipEmptyRows();
    int CurrentRow() const;
    int RowCount() const;

    // Cells of the current row by 0-based column number.
    QVariant CellValue(int column) const;
    QString CellText(int column) const;
    double CellFloat(int column) const;
    int CellInt(int column) const;
    QString CellTextByLetters(const QString& letters) const;
    QString CellByAddress(const QString& address) const;

    bool IsOpen = false;
    QString LastError;
    bool ShowErrors = true;
    QStringList SheetNames;
    QString FileName;
    ExcelZugriff::TExcel* Cursor() const { return cursor_.get(); }
    // The selected sheet's cells (nullptr when none is selected).
    const platform::SheetData* Sheet() const;
    // The name of the selected sheet ("" when none is).
    QString SheetName() const;

private:
    std::unique_ptr<ExcelZugriff::TExcel> cursor_;
};

} // namespace ExcelZugriffNeu
