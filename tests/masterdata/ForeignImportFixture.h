#pragma once
// Readers of other programs' order files: a home folder with small master
// tables, the import state of a new order, and the order grid written out
// cell by cell to compare with the expected dumps in tests/data/foreign.

#include "workspace/OrderErrors.h"
#include "workspace/ToolDialogRunner.h"
#include "platform/Codepage.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/ImportForm.h"
#include "masterdata/OrderImport.h"
#include "workspace/FrameState.h"
#include "platform/Spreadsheet.h"
#include "tests/workspace/MasterDataFixture.h"

#include <QFile>
#include <QRadioButton>
#include <QVariant>

namespace foreignfixture {

class ForeignImportTest : public masterfixture::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        ImportState() = TImportState();
        ImportState().ImportRowCursor = 1;
        ImportQuantityFactor() = 1;
        settings::set("StammdatenAutomatischAbfragen", true);
        BatchErrors.clear();
        SkipAllMissingBoards() = false;
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        ImportState() = TImportState();
        ImportQuantityFactor() = 0;
        BatchErrors.clear();
        MasterDataTest::TearDown();
    }
    QString cell(int column, int row) const { return Order().SG_Quorix.GetCells(column, row); }
    int rows() const { return Order().SG_Quorix.GetRowCount() - 1; }
    // A text file in the Windows code page.
    QString writeAnsi(const QString& name, const QStringList& lines)
    {
        EXPECT_TRUE(codepage::writeAnsiFile(home.file(name), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return home.file(name);
    }
    // The entry of the import type table with this name.
    static int entryOf(const QString& name)
    {
        const QStringList& table = ImportTypeTable();
        for (int i = 0; i < table.size(); ++i)
            if (table.at(i).section(QLatin1Char('|'), 0, 0).mid(3) == name)
                return i;
        ADD_FAILURE() << "no import type " << name.toStdString();
        return -1;
    }
    void runImport(const QString& type, const QString& file) { RunImportEntry(entryOf(type), file); }
    // The import command as the worker gives it: the dialog answered with
    // the file, its type and "Daten zum Auftrag hinzufügen", then OK.
    void addToOrder(const QString& type, const QString& file)
    {
        Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
        const ImportHooks kept = ImportHooksInForce();
        const QStringList pairs = Frame().ImportFilter.split(QLatin1Char('|'));
        int filterIndex = -1;
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs.at(i) == type)
                filterIndex = i / 2 + 1;
        ASSERT_GT(filterIndex, 0) << type.toStdString();
        ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
            form.FullFileName = file;
            form.FilterIndex = filterIndex;
            form.AuftragHinzufuegen->setChecked(true);
            form.NeuerAuftrag->setChecked(false);
            return 1;
        };
        RunOrderImport();
        ImportHooksInForce() = kept;
        Frame().ImportFilter.clear();
    }
    // Every cell of the order grid's rows 1 to last.
    static QList<QStringList> orderRows(int last)
    {
        QList<QStringList> rows;
        const OrderGrid& g = Order().SG_Quorix;
        for (int r = 1; r <= last; ++r) {
            QStringList cells;
            for (int c = 0; c < g.GetColCount(); ++c)
                cells << g.GetCells(c, r);
            rows << cells;
        }
        return rows;
    }
    // Every filled cell of the order grid, "row/column=text", row by row.
    static QString dump()
    {
        const OrderGrid& g = Order().SG_Quorix;
        QString out;
        for (int r = 1; r < g.GetRowCount(); ++r)
            for (int c = 1; c < g.GetColCount(); ++c)
                if (const QString t = g.GetCells(c, r); !t.isEmpty())
                    out += QStringLiteral("%1/%2=%3\n").arg(r).arg(c).arg(t);
        return out;
    }
    // Compares the dump with tests/data/foreign/<name>.dump (UTF-8). With
    // QUORIX_WRITE_DUMPS set the file is written instead, to be checked by hand.
    static void expectDump(const QString& name)
    {
        const QString path = testsupport::dataPath(QStringLiteral("foreign/") + name + QStringLiteral(".dump"));
        const QString actual = dump();
        if (qEnvironmentVariableIsSet("QUORIX_WRITE_DUMPS")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(actual.toUtf8());
            return;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual.toStdString(), QString::fromUtf8(f.readAll()).toStdString()) << name.toStdString();
    }
    // Rows of a sheet: numbers where a cell is a double, texts otherwise.
    static void fillSheet(platform::XlsxWriter& w, const QList<QVariantList>& rows, int firstRow = 0)
    {
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant& v = rows[r][c];
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                    w.setNumber(firstRow + r, c, v.toDouble());
                else if (!v.toString().isEmpty())
                    w.setText(firstRow + r, c, v.toString());
            }
    }
    // Column letters to 0-based numbers for sparse sheet rows.
    static int col(const char* letters) { return ExcelZugriffColumn(letters) - 1; }
    static int ExcelZugriffColumn(const char* letters)
    {
        const QString s = QString::fromLatin1(letters);
        return s.size() == 1 ? s.at(0).unicode() - 64 : 26 * (s.at(0).unicode() - 64) + s.at(1).unicode() - 64;
    }
    // A line of tab-separated fields given by their numbers (from 1).
    static QString tabs(const QMap<int, QString>& fields)
    {
        QStringList f;
        for (int i = 1; i <= fields.lastKey(); ++i)
            f << fields.value(i);
        return f.join(QLatin1Char('\t'));
    }
    // A sheet row given by column letters.
    static QVariantList row(const QMap<QString, QVariant>& cells)
    {
        QVariantList r;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const int c = ExcelZugriffColumn(it.key().toLatin1().constData()) - 1;
            while (r.size() <= c)
                r << QVariant();
            r[c] = it.value();
        }
        return r;
    }
    bool hasKey(TDatenBank* table, const QString& key) { return LocateKey(key, table); }
};

} // namespace foreignfixture
