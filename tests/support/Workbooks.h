#pragma once
// The two-sheet order workbook of tests/data/sheets/Auftrag.xls (written by
// make_xls.py), as the program's own writer writes it: the spreadsheet tests
// read both and expect the same cells.

namespace platform {
class XlsxWriter;
}

namespace testsupport {

// Fills the sheets "Teile" (the first, started by the caller) and "Kanten";
// the writer is left on "Kanten".
void FillOrderWorkbook(platform::XlsxWriter& w);

} // namespace testsupport
