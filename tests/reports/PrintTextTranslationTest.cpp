/*
 * Tests the lookup of print texts in a semicolon-separated language file, where a row is found by
 * its first column ignoring case, the header row picks the column for `PrintLanguage`, "$" takes
 * the argument, and unknown texts are appended to the file. The fixture runs each test in the
 * empty "pdf" folder of a temporary home made current, with the cached tables cleared, the default
 * file name and language EN. TearDown puts back the folder, the frame state and these globals,
 * because they outlive a single test.
 */
#include "reports/PrintTextTranslation.h"

#include "reports/DocumentFrame.h"

#include "platform/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class PrintTextTranslationTest : public ::testing::Test {
protected:
    testsupport::TempHome home;
    QString previous;
    TPdfFrameState frame;
    void SetUp() override
    {
        previous = platform::currentFolder();
        QDir(home.path()).mkdir(QStringLiteral("pdf"));
        platform::setCurrentFolder(home.file(QStringLiteral("pdf")));
        ClearPrintLanguageTables();
        TranslationFileName() = QStringLiteral("Languages.CSV");
        PrintLanguage() = QStringLiteral("EN");
        // No document begun: the file is looked for in the current folder.
        frame = PdfFrame();
        PdfFrame().Folder.clear();
    }
    void TearDown() override
    {
        PdfFrame() = frame;
        platform::setCurrentFolder(previous);
        ClearPrintLanguageTables();
        PrintLanguage().clear();
        TranslationFileName() = QStringLiteral("Languages.CSV");
    }
    void file(const QByteArray& bytes) { ASSERT_TRUE(home.writeFile(QStringLiteral("pdf/Languages.CSV"), bytes)); }
    QByteArray bytes() const { return home.readFile(QStringLiteral("pdf/Languages.CSV")); }
};

TEST_F(PrintTextTranslationTest, TranslatesByTheLanguageColumnIgnoringCase)
{
    // The file bytes are Latin-1, so "\xe9" reads as "é". The row "Summe $" has fewer fields than
    // the header and still gives its EN column.
    file("Text;DE;EN;FR\r\nMenge;Menge;Quantity;Quantit\xe9\r\nSumme $;;Total $\r\n"
         "Link;;http://a.example/x?y=1\r\nOhne;;\r\nDoppelt;;a=b\r\n");
    struct Case {
        const char* language;
        QString text, argument, expected;
    };
    const QList<Case> cases = {
        {"EN", "Menge", {}, "Quantity"},
        {"EN", "MENGE", {}, "Quantity"},
        {"FR", "Menge", {}, QString::fromUtf8("Quantité")},
        {"EN", "Summe $", "3", "Total 3"},
        {"EN", "Link", {}, "http://a.example/x?y=1"},     // a link is taken whole
        {"EN", "ohne", {}, "Ohne"},                         // no translation: the key as in the file
        {"EN", "Doppelt", {}, "b"},                         // "a=b" gives what follows the "="
        {"EN", "   ", "x", ""},                             // blank text: nothing, no "$" replacement
        {"Text", "menge", {}, "Menge"},                     // column 0 is the key itself
        {"XX", "Menge", {}, QString::fromUtf8("Quantité")}, // unknown language: the last column
        {"", "Summe $", "7", "Summe 7"},                    // no language: unchanged
    };
    for (const Case& c : cases) {
        PrintLanguage() = QString::fromLatin1(c.language);
        EXPECT_EQ(TranslatePrintText(c.text, c.argument), c.expected) << c.language << ' ' << c.text.toStdString();
    }
}

TEST_F(PrintTextTranslationTest, UnknownTextIsAppendedOnceAndFoundAfterwards)
{
    file("Text;DE;EN\r\nMenge;Menge;Quantity");
    // The unknown text comes back unchanged and is appended in Latin-1, with a CRLF before it
    // because the file did not end in one.
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Stückliste")), QStringLiteral("Stückliste"));
    EXPECT_EQ(bytes(), QByteArray("Text;DE;EN\r\nMenge;Menge;Quantity\r\nSt\xfc" "ckliste\r\n"));
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Stückliste")), QStringLiteral("Stückliste"));
    ClearPrintLanguageTables(); // read again from the file
    // After a fresh read from the file the text is found, so the file still holds only the one
    // appended row.
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Stückliste")), QStringLiteral("Stückliste"));
    EXPECT_EQ(bytes(), QByteArray("Text;DE;EN\r\nMenge;Menge;Quantity\r\nSt\xfc" "ckliste\r\n"));
    // Texts with the file's separators are never written.
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Farbe=$"), QStringLiteral("rot")), QStringLiteral("Farbe=rot"));
    // Texts containing "=" or ";" would break the file's rows and fields, so they are translated
    // as they stand and never appended.
    EXPECT_EQ(TranslatePrintText(QStringLiteral("a;b")), QStringLiteral("a;b"));
    EXPECT_EQ(bytes(), QByteArray("Text;DE;EN\r\nMenge;Menge;Quantity\r\nSt\xfc" "ckliste\r\n"));
}

TEST_F(PrintTextTranslationTest, MissingFileSwitchesTranslationOffAndParentFolderIsFound)
{
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Menge $"), QStringLiteral("2")), QStringLiteral("Menge 2"));
    // A missing file clears the language, which switches translation off for the calls that
    // follow.
    EXPECT_TRUE(PrintLanguage().isEmpty());
    ASSERT_TRUE(home.writeFile(QStringLiteral("Languages.CSV"), "Text;DE;EN\r\nMenge;Menge;Quantity\r\n"));
    PrintLanguage() = QStringLiteral("EN");
    // The file name with a backslash is taken relative to the current folder, so the file one
    // level up is found.
    TranslationFileName() = QStringLiteral("..\\Languages.CSV");
    EXPECT_EQ(TranslatePrintText(QStringLiteral("Menge")), QStringLiteral("Quantity"));
}

} // namespace
