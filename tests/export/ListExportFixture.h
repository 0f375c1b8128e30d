#pragma once
// A home folder with small master tables and an empty order for the list
// exports: the settings in memory, scripted dialogs, and helpers to fill the
// order grid and read written files back.

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/MachineExport.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Spreadsheet.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in the failure messages of the list tests.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace listfixture {

// Bookings counted instead of done while it stands.
struct BookingCounter {
    BookingCounter()
        : previous(SetBookStockHandler([this](bool, bool) {
              ++count;
              return true;
          }))
    {
    }
    ~BookingCounter() { SetBookStockHandler(previous); }
    BookingCounter(const BookingCounter&) = delete;
    BookingCounter& operator=(const BookingCounter&) = delete;
    int count = 0;
    BookStockHandler previous;
};

inline QByteArray tableLine(const QMap<int, QString>& fields)
{
    const int last = fields.isEmpty() ? 1 : fields.lastKey();
    QString line;
    for (int c = 1; c <= last; ++c)
        line += fields.value(c) + QLatin1Char('|');
    return codepage::toAnsi(line) + "\r\n";
}

class ListExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldDir = QDir::currentPath();
        Program().reset();
        Program().HomeDirectory = home.path();
        numbers = std::make_unique<ScopedNumberFormat>(NumberFormat::german());
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        MainSettings() = MainSettingsValues();
        Order().Reset();
        Order().SG_Quorix.SetRowCount(1);
        Order().SG_Zusatz.SetRowCount(1);
        // The folder the last machine export went to is kept by the program;
        // the cases here start without one, whatever ran before.
        MachineExportWorkingFolder().clear();
        writeTables();
        CreateTables();
        for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten})
            ASSERT_TRUE(t->Open());
    }
    void TearDown() override
    {
        FreeTables();
        QDir::setCurrent(oldDir);
        MachineExportWorkingFolder().clear();
        Order().Reset();
        MainSettings() = MainSettingsValues();
        Program().reset();
        numbers.reset();
    }
    // Master tables of the tests; a test may write its own before SetUp's tables are read again.
    virtual void writeTables()
    {
        QMap<int, QString> board{{1, "SPAN19"}, {2, "2800"}, {3, "2070"}, {4, "19"}, {5, "10"}, {7, "J"},
                                 {12, "12,5"}, {13, "8,4"}, {14, "B-2800"}, {15, "7"}, {45, "Holz AG"}};
        QMap<int, QString> mdf{{1, "MDF19"}, {2, "2800"}, {3, "2070"}, {4, "19"}, {5, "5-10"}, {12, "9"},
                               {15, "3"}, {59, "0"}, {60, "12,5"}, {61, ""}, {62, "1.234,5"}};
        home.writeFile("Platten.DAT", tableLine(board) + tableLine(mdf));
        home.writeFile("Stangen.DAT", tableLine({{1, "ALU20"}, {2, "6000"}, {7, "3,5"}, {9, "ST-ALU"}, {10, "4"},
                                                 {20, "Metall KG"}}));
        home.writeFile("Kanten.DAT", tableLine({{1, "1"}, {3, "2"}, {4, "20"}, {7, "Kanto"}, {9, "K-1"}})
                                         + tableLine({{1, "ABS"}, {3, "1,5"}, {4, "0"}}));
        home.writeFile("Artikel.DAT", tableLine({{1, "GRIFF"}, {3, "10"}, {4, "5"}, {5, "A-77"}, {6, "Beschlag GmbH"},
                                                 {8, "Stk"}, {9, "12"}})
                                          + tableLine({{1, "MONTAGE"}, {3, "40"}, {5, "M-1"}, {8, "Std"}}));
    }

    // Appends an order row from (column, text) pairs; returns its row number.
    int addRow(const QList<std::pair<int, QString>>& cells)
    {
        OrderGrid& g = Order().SG_Quorix;
        const int row = g.RowCount();
        g.SetRowCount(row + 1);
        g.SetCell(0, row, QString::number(row));
        for (const auto& [c, t] : cells)
            g.SetCell(c, row, t);
        return row;
    }
    // The order optimised (one plan) and saved: its stock can be booked.
    void optimisedAndSaved()
    {
        Order().OptimisationResult = {QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|1|F|5S"),
                                      QStringLiteral("T||1|P|0||A|0|0|1|1|600|400|F|0|T||")};
        Order().CurrentOrderFile = home.file("Auftrag.WOP");
    }
    int addExtra(const QString& key, const QString& quantity, const QString& unit = QString())
    {
        OrderGrid& g = Order().SG_Zusatz;
        const int row = g.RowCount();
        g.SetRowCount(row + 1);
        g.SetCell(1, row, key);
        g.SetCell(2, row, quantity);
        g.SetCell(3, row, unit);
        return row;
    }

    // The file's lines (Windows-1252); every line must end with CR LF.
    QStringList lines(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = codepage::fromAnsi(f.readAll());
        QStringList l = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(l.last(), QString()) << "the last line ends with CR LF";
        l.removeLast();
        for (const QString& s : l)
            EXPECT_FALSE(s.contains(QLatin1Char('\n'))) << "a line ends with LF alone";
        return l;
    }

    // Every cell of the first sheet as read back by the program's reader.
    QList<QVariantList> cells(const QString& path)
    {
        platform::Workbook book;
        QString error;
        EXPECT_TRUE(book.loadXml(path, &error)) << error.toStdString();
        QList<QVariantList> out;
        if (const platform::SheetData* sheet = book.sheet(0))
            for (int r = 0; r < sheet->rowCount(); ++r) {
                QVariantList row;
                for (int c = 0; c < sheet->columnCount(); ++c)
                    row << sheet->cell(r, c);
                out << row;
            }
        return out;
    }

    testsupport::TempHome home;
    std::unique_ptr<ScopedNumberFormat> numbers;
    QString oldDir;
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
};

} // namespace listfixture
