// "Speichern" in the master-data editor while the board table's file is
// damaged (another program's save cut short by a full disk): the save is
// refused naming the file and the line, the file stays as it is and the
// editor keeps what was typed; once the file is whole again the typed stock
// goes into it.

#include "tests/masterdata/MasterDataEditorFixture.h"
#include "platform/Codepage.h"

using testsupport::Backend;

namespace {

class EditorDamagedTableTest : public EditorSuite {};

QString stockIn(const QByteArray& bytes, const QString& key)
{
    for (const QString& line : codepage::splitLines(codepage::fromAnsi(bytes)))
        if (line.section(QLatin1Char('|'), 0, 0) == key)
            return line.section(QLatin1Char('|'), 14, 14);
    return QStringLiteral("<fehlt>");
}

TEST_P(EditorDamagedTableTest, ASaveOverADamagedTableIsRefusedAndKeepsWhatWasTyped)
{
    const QByteArray whole = home.readFile("Platten.DAT");
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    editCell(f, 15, rowOfKey(f, 1, "HPL 19"), "12");
    const QByteArray cut = whole.left(whole.size() - 30);
    ASSERT_TRUE(home.writeFile("Platten.DAT", cut));
    const int lines = int(codepage::splitLines(codepage::fromAnsi(whole)).size());

    home.dialogs.seam->clearAsked();
    f.SpeedButtonSaveClick();
    const QString told = home.dialogs.seam->askedTexts().join(QStringLiteral("\n"));
    EXPECT_TRUE(told.startsWith(QStringLiteral("Fehler beim Speichern der Daten:\r\n")) &&
                told.contains(home.file("Platten.DAT") +
                              QStringLiteral(" wird nicht gelesen: Die letzte Zeile (Zeile %1) hat kein Zeilenende")
                                  .arg(lines)))
        << told.toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), cut);
    EXPECT_EQ(grid(f)->CellText(15, rowOfKey(f, 1, "HPL 19")), QStringLiteral("12"));
    EXPECT_TRUE(Platten->Modified());

    // Whole again: the typed stock is saved into it.
    ASSERT_TRUE(home.writeFile("Platten.DAT", whole));
    home.dialogs.seam->clearAsked();
    f.SpeedButtonSaveClick();
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty()) << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(stockIn(home.readFile("Platten.DAT"), QStringLiteral("HPL 19")), QStringLiteral("12"));
    EXPECT_EQ(stockIn(home.readFile("Platten.DAT"), QStringLiteral("MDF 19")), QStringLiteral("5"));
    f.CloseEditor();
}

INSTANTIATE_TEST_SUITE_P(TextTables, EditorDamagedTableTest, testing::Values(Backend::Text), testsupport::backendName);

} // namespace
