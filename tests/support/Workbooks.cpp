#include "tests/support/Workbooks.h"

#include "platform/Spreadsheet.h"

#include <QDate>
#include <QStringList>

namespace testsupport {

void FillOrderWorkbook(platform::XlsxWriter& w)
{
    const QStringList head = {QStringLiteral("Bezeichnung"), QStringLiteral("Menge"), QStringLiteral("Länge"),
                              QStringLiteral("Breite"), QStringLiteral("Text")};
    for (int c = 0; c < head.size(); ++c)
        w.setText(0, c, head[c]);
    w.setText(1, 0, QStringLiteral("Tür"));
    w.setNumber(1, 1, 2);
    w.setNumber(1, 2, 1234.5);
    w.setNumber(1, 3, 600);
    w.setText(1, 4, QStringLiteral("1.234,5"));
    w.setText(3, 0, QStringLiteral("Größe Ü"));
    w.setNumber(3, 1, 3);
    w.setNumber(3, 2, 60.55);
    w.setNumber(3, 3, 0.5);
    w.setText(3, 4, QStringLiteral("ohne"));
    w.setText(4, 0, QStringLiteral("  "));
    w.setText(4, 1, QString());
    w.setText(5, 0, QStringLiteral("Seite"));
    w.setNumber(5, 1, 1);
    w.setNumber(5, 2, -7);
    w.setNumber(5, 3, 1e-05);
    w.setNumber(5, 4, 12345678901234.0);
    w.setValue(6, 0, QDate(2026, 12, 12));
    w.setValue(6, 1, true);
    w.addSheet(QStringLiteral("Kanten"));
    w.setText(0, 0, QStringLiteral("ABS weiß"));
    w.setNumber(0, 1, 2);
    w.setText(1, 27, QStringLiteral("AB2"));
}

} // namespace testsupport
