// Fuzz target of the .xls reader (libFuzzer; built and run by
// scripts/fuzz-biff, not by the test suite). An input that starts like a
// compound file goes through the whole reader, any other is taken as the
// workbook stream itself, so the record reader gets mutations of its own.
// Besides the sanitizers' findings it checks the reader's promise: a read
// workbook has a sheet, a refused one is empty.

#include "platform/BiffReader.h"
#include "platform/Spreadsheet.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::Workbook book;
    const bool compound = bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    const platform::biff::Outcome outcome = compound ? platform::biff::readCompoundFile(bytes, &book)
                                                     : platform::biff::readWorkbookStream(bytes, &book);
    if (outcome == platform::biff::Outcome::Read) {
        if (book.sheetCount() == 0)
            std::abort();
        qsizetype total = 0;
        for (int s = 0; s < book.sheetCount(); ++s) {
            const platform::SheetData* sheet = book.sheet(s);
            for (int r = 0; r < sheet->rowCount(); ++r)
                for (int c = 0; c < sheet->columnCount(); ++c)
                    total += sheet->cell(r, c).toString().size();
        }
        if (total < 0)
            std::abort();
    } else if (book.sheetCount() != 0) {
        std::abort();
    }
    return 0;
}
