/*
 * Reads workbook sheets row by row for the imports, in two layers. ExcelZugriff::TExcel owns a
 * loaded platform::Workbook and a 1-based row cursor with 1-based columns. ExcelZugriffNeu::TExcel
 * owns one such cursor, adds 1 to each column so callers count from 0, and passes the workbook's
 * notes and cancellation to ImportReport. The workbook must be opened and a sheet selected before
 * rows are walked. Without a cursor or a sheet, reads give empty text or 0.
 */
#include "masterdata/SpreadsheetReading.h"
#include "platform/OutsideText.h"

#include "platform/LibText.h"
#include "platform/Dialogs.h"
#include "masterdata/ImportProgress.h"
#include "masterdata/ImportReport.h"

#include <QFileInfo>

#include <cmath>

namespace ExcelZugriff {

TExcel::TExcel() = default;
TExcel::~TExcel() = default;

bool TExcel::Open(const QString& fileName)
{
    // Closing first means a failed open leaves no earlier workbook or sheet behind, and IsOpen
    // stays false.
    Close();
    FileName = fileName;
    LastError.clear();
    Cancelled = false;
    Notes.clear();
    auto book = std::make_unique<platform::Workbook>();
    {
        // Reading a large workbook shows its progress (in thousandths) and can be stopped.
        ImportProgress progress(fileName, 1000);
        book->setProgress([&progress](qint64 done, qint64 total) {
            // Progress is passed on in thousandths, so 250 of 1000 bytes gives 250 and an unknown
            // total of 0 gives 0. The step's result is handed back to the loader.
            return progress.step(total > 0 ? done * 1000 / total : 0);
        });
        const bool read = book->load(fileName, &LastError);
        // The callback captures `progress` by reference, so it is cleared before `progress` goes
        // out of scope.
        book->setProgress({});
        if (!read) {
            Cancelled = book->cancelled();
            return false;
        }
    }
    Notes = book->notes();
    // The workbook is kept only after a successful load, so book_ is never a half-read book.
    book_ = std::move(book);
    SheetNamesList = book_->sheetNames();
    IsOpen = true;
    return true;
}

void TExcel::Close()
{
    SheetSelected = false;
    sheet_ = nullptr;
    book_.reset();
    IsOpen = false;
}

bool TExcel::SelectSheet(const QString& sheetName)
{
    SheetSelected = false;
    sheet_ = nullptr;
    if (book_) {
        const int index = book_->sheetIndex(sheetName);
        sheet_ = book_->sheet(index);
        // SheetSelected follows whether sheet() returned a sheet for the looked-up index.
        SheetSelected = sheet_ != nullptr;
    }
    // The row is reset to 1 even when no sheet was found.
    CurrentRow = 1;
    HeadingTexts.clear();
    if (sheet_) {
        // The headings are row 1 from column 1 up to the first empty cell, so "Name", "Länge", "",
        // "Breite" gives two headings. The text is not trimmed here, so a cell holding only blanks
        // does not end the headings.
        for (int c = 1;; ++c) {
            const QString text = cellText(c, 1);
            if (text.isEmpty())
                break;
            HeadingTexts << text;
        }
    }
    return SheetSelected;
}

int TExcel::SheetIndex(const QString& sheetName) const
{
    return book_ ? book_->sheetIndex(sheetName) : -1;
}

bool TExcel::First()
{
    // Row 1 is the heading row, so First() puts the cursor on the headings.
    CurrentRow = 1;
    return true;
}

bool TExcel::Next()
{
    ++CurrentRow;
    // With 3 rows, Next() from row 3 moves to row 4 and returns false, and Eof() is then true.
    return CurrentRow <= RowCount();
}

bool TExcel::Eof() const
{
    return RowCount() < CurrentRow;
}

int TExcel::RowCount() const
{
    return sheet_ ? sheet_->rowCount() : 0;
}

bool TExcel::RowIsEmpty() const
{
    if (!sheet_)
        return true;
    // Only the cells the row holds are looked at, however wide the sheet is.
    for (const platform::SheetData::Cell& c : sheet_->rowCells(CurrentRow - 1))
        if (!textOf(c.value).trimmed().isEmpty())
            return false;
    return true;
}

int TExcel::NextFilledRow() const
{
    if (!sheet_)
        return RowCount() + 1;
    // The search starts at the current row itself. It returns a 1-based row, or RowCount() + 1
    // when no later row has text, which puts the cursor past the end.
    for (int row = sheet_->nextRowWithCells(CurrentRow - 1); row >= 0; row = sheet_->nextRowWithCells(row + 1))
        for (const platform::SheetData::Cell& c : sheet_->rowCells(row))
            if (!textOf(c.value).trimmed().isEmpty())
                return row + 1;
    return RowCount() + 1;
}

QVariant TExcel::CellValue(int column) const
{
    return sheet_ ? sheet_->cell(CurrentRow - 1, column - 1) : QVariant();
}

QString TExcel::textOf(const QVariant& v)
{
    // Yes/no cells read as 1 and 0, as the BIFF reader gives them.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return VarToTextDef(v, QString());
}

QString TExcel::cellText(int column, int row) const
{
    if (!sheet_ || column < 1 || row < 1)
        return {};
    return textOf(sheet_->cell(row - 1, column - 1));
}

QString TExcel::CellText(int column) const
{
    return cellText(column, CurrentRow).trimmed();
}

double TExcel::CellFloat(int column) const
{
    const QVariant v = CellValue(column);
    // A numeric cell is returned as stored. Any other cell is read as text with the current
    // thousand separator removed, so with "." as that separator "1.250" reads as 1250. Unreadable
    // or non-finite text gives 0.
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    QString text = OutsideNumberText(CellText(column));
    text.remove(CurrentNumberFormat().ThousandSeparator);
    double value = 0;
    if (!StrictTextToFloat(text.trimmed(), &value) || !std::isfinite(value))
        return 0;
    return value;
}

int TExcel::CellInt(int column) const
{
    int32_t value = 0;
    // Text that is not a strict integer gives 0, the same as a cell holding 0.
    if (!StrictTextToInt(CellText(column), &value))
        return 0;
    return value;
}

int TExcel::ColumnNumber(const QString& letters)
{
    // Letters count A=1 to Z=26, and two letters give 26 * first + second, so "AB" is 28. A
    // non-letter gives -1, which cellText reads as no cell.
    const QString s = letters.trimmed().toUpper();
    auto code = [&](int i) -> int {
        const char16_t c = s.at(i).unicode();
        return c >= u'A' && c <= u'Z' ? int(c) - 64 : -1;
    };
    if (s.isEmpty())
        return -1;
    if (s.size() == 1)
        return code(0);
    const int first = code(0), second = code(1);
    if (first < 0 || second < 0)
        return -1;
    return 26 * first + second;
}

QString TExcel::CellByLetters(const QString& letters, int row) const
{
    return cellText(ColumnNumber(letters), row);
}

QString TExcel::CellByAddress(const QString& address) const
{
    const QString a = address.trimmed();
    if (a.size() < 2)
        return {};
    QString letters;
    QString rowText;
    // A digit in second place means one column letter, so "B12" is column B, row 12, and "AB7" is
    // column 28, row 7. A row part that is not an integer gives empty text.
    if (a.at(1).isDigit()) {
        letters = a.left(1);
        rowText = a.mid(1);
    } else {
        letters = a.left(2);
        rowText = a.mid(2);
    }
    int32_t row = 0;
    if (!StrictTextToInt(rowText, &row))
        return {};
    return CellByLetters(letters, row);
}

} // namespace ExcelZugriff

namespace ExcelZugriffNeu {

TExcel::TExcel() = default;
TExcel::~TExcel() = default;

bool TExcel::OpenWorkbook(const QString& fileName)
{
    // FreeCursor() sets IsOpen to false, so it stays false if the open below fails.
    FreeCursor();
    cursor_ = std::make_unique<ExcelZugriff::TExcel>();
    if (cursor_->Open(fileName)) {
        // Cells the workbook could not fill are named with what the import tells.
        for (const QString& note : cursor_->Notes)
            ImportReport::note(note);
        SheetNames = cursor_->SheetNames();
        FileName = fileName;
        IsOpen = true;
        LastError.clear();
        return true;
    }
    LastError = cursor_->LastError;
    // A cancelled read is reported as a note and never as a message box, whatever ShowErrors says.
    if (cursor_->Cancelled) {
        ImportReport::note(QStringLiteral("Der Import wurde abgebrochen; aus der Datei wurde nichts übernommen."));
        return false;
    }
    if (ShowErrors)
        platform::showMessage(QStringLiteral("Fehler beim Öffnen der EXECL-Tabelle ") + QFileInfo(fileName).absoluteFilePath()
                              + QStringLiteral("\r\n") + LastError);
    return false;
}

void TExcel::FreeCursor()
{
    IsOpen = false;
    if (cursor_)
        cursor_->Close();
    cursor_.reset();
}

bool TExcel::SelectSheet(const QString& sheetName)
{
    return cursor_ && cursor_->SelectSheet(sheetName);
}

bool TExcel::SelectSheetByIndex(int index)
{
    // With 3 sheets the valid indexes are 0 to 2, and the note names "#0 bis #2".
    if (index < 0 || index >= SheetNames.size()) {
        ImportReport::note(QStringLiteral("Die Arbeitsmappe hat kein Blatt #%1 (ihre Blätter sind #0 bis #%2); "
                                          "es wurde übergangen.")
                               .arg(index)
                               .arg(SheetNames.size() - 1));
        return false;
    }
    return SelectSheet(SheetNames.at(index));
}

const platform::SheetData* TExcel::Sheet() const
{
    return cursor_ ? cursor_->Sheet() : nullptr;
}

QString TExcel::SheetName() const
{
    const platform::SheetData* s = Sheet();
    return s ? s->name : QString();
}

QVariant TExcel::CellValue(int column) const
{
    // Callers count columns from 0, so column 0 is the cursor's column 1 (A).
    return cursor_ ? cursor_->CellValue(column + 1) : QVariant();
}

int TExcel::SheetIndex(const QString& sheetName) const
{
    return cursor_ ? cursor_->SheetIndex(sheetName) : -1;
}

bool TExcel::First()
{
    return cursor_ && cursor_->First();
}

bool TExcel::Next()
{
    return cursor_ && cursor_->Next();
}

bool TExcel::RowIsEmpty() const
{
    return !cursor_ || cursor_->RowIsEmpty();
}

bool TExcel::SkipEmptyRows()
{
    if (!cursor_)
        return false;
    // This may leave the cursor where it is, when the current row already has text. The result is
    // false once no filled row is left.
    cursor_->CurrentRow = cursor_->NextFilledRow();
    return cursor_->CurrentRow <= cursor_->RowCount();
}

int TExcel::CurrentRow() const
{
    return cursor_ ? cursor_->CurrentRow : 0;
}

int TExcel::RowCount() const
{
    return cursor_ ? cursor_->RowCount() : 0;
}

QString TExcel::CellText(int column) const
{
    return cursor_ ? cursor_->CellText(column + 1) : QString();
}

double TExcel::CellFloat(int column) const
{
    return cursor_ ? cursor_->CellFloat(column + 1) : 0.0;
}

int TExcel::CellInt(int column) const
{
    return cursor_ ? cursor_->CellInt(column + 1) : 0;
}

QString TExcel::CellTextByLetters(const QString& letters) const
{
    // Reads the letter-named column of the current row, untrimmed, unlike CellText.
    return cursor_ ? cursor_->CellByLetters(letters, cursor_->CurrentRow) : QString();
}

QString TExcel::CellByAddress(const QString& address) const
{
    return cursor_ ? cursor_->CellByAddress(address) : QString();
}

} // namespace ExcelZugriffNeu
