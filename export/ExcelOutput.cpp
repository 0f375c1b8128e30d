/*
 * Keeps one spreadsheet output in function-local static state: the workbook writer, the target
 * file and the current row. ExcelStart creates a writer and sets the row to 0. The setters fill
 * cells of the current row until ExcelNextRow moves on, and ExcelFinish saves the workbook and
 * releases the writer. Cell calls made while no writer exists are ignored.
 */
#include "export/ExcelOutput.h"
#include "export/ExportFiles.h"

#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Process.h"
#include "platform/Spreadsheet.h"

#include <memory>

namespace {

struct ExcelState {
    std::unique_ptr<platform::XlsxWriter> writer;
    QString targetFile;
    int currentRow = 0;
};

ExcelState& state()
{
    static ExcelState s;
    return s;
}

} // namespace

void ExcelStart(const QString& fileName)
{
    ExcelState& s = state();
    s.targetFile = fileName;
    // A new start replaces any writer still open without finishing it.
    s.writer = std::make_unique<platform::XlsxWriter>();
    s.writer->start(fileName);
    s.currentRow = 0;
}

void ExcelSetCell(int column, int row, const QVariant& value)
{
    ExcelState& s = state();
    if (!s.writer || column < 0 || row < 0)
        return;
    s.writer->setValue(row, column, value);
}

void ExcelSetValue(int column, const QVariant& value) { ExcelSetCell(column, state().currentRow, value); }
void ExcelSetInt(int column, int value) { ExcelSetCell(column, state().currentRow, QVariant(value)); }
void ExcelSetFloat(int column, double value) { ExcelSetCell(column, state().currentRow, QVariant(value)); }
void ExcelSetText(int column, const QString& text) { ExcelSetCell(column, state().currentRow, QVariant(text)); }

void ExcelSetRowFromText(const QString& text)
{
    QString rest = text;
    for (int column = 0; !rest.isEmpty(); ++column)
        ExcelSetText(column, FetchField(rest, QLatin1Char(';')));
}

void ExcelNextRow() { ++state().currentRow; }

int ExcelCurrentRow() { return state().currentRow; }

bool ExcelFinish(QString* error)
{
    ExcelState& s = state();
    if (!s.writer) {
        if (error)
            *error = QStringLiteral("Keine Tabelle geöffnet");
        return false;
    }
    QString reason;
    const bool ok = s.writer->finish(&reason);
    // The writer is released even when the save fails, so a retry needs ExcelStart and every cell
    // again.
    s.writer.reset();
    if (!ok) {
        if (error)
            *error = reason;
        return false;
    }
    // Only a saved file is recorded and opened.
    RecordWrittenExportFile(s.targetFile);
    if (!Unattended())
        platform::openDocument(s.targetFile);
    return true;
}
