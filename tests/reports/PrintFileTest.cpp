#include "reports/PrintFile.h"

#include "platform/PrintSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include "../support/Printers.h"
#include "../support/TestSupport.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A throw-away home with its own registry and stand-in programs that write
// their arguments, one a line, into a file.
class PrintFile : public ::testing::Test {
protected:
    testsupport::ProgramHome home;

    PrintFile() { platform::setRegistryFolder(home.file("registry")); }
    ~PrintFile() override
    {
        platform::setRegistryFolder({});
        platform::setPrintCommand({});
        platform::setDocumentOpener({});
        SetBuiltInPrintToCommand({});
    }

    QString recorder(const QString& name, int exitCode)
    {
        const QString path = home.file(name);
        const QString log = home.file(name + ".log");
        home.writeFile(name, QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit %2\n")
                                 .arg(log)
                                 .arg(exitCode)
                                 .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QString quoted(const QString& program) { return "\"" + program + "\""; }

    QStringList arguments(const QString& name) const
    {
        const QString text = QString::fromUtf8(home.readFile(name + ".log"));
        QStringList lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

} // namespace

TEST_F(PrintFile, TemplatesSplitIntoProgramAndFilledArguments)
{
    struct Case {
        QString command;
        QString program;
        QStringList arguments;
    };
    const QString file = "/tmp/Auftrag \"4711\" Liste.pdf";
    const Case cases[] = {
        {"\"/opt/PDF Leser/drucke\" /t \"%1\" \"%2\" \"%3\" \"%4\"", "/opt/PDF Leser/drucke",
         {"/t", file, "Werkstatt", "Treiber", "ipp://drucker"}},
        {"/usr/bin/druck -P %2 %1", "/usr/bin/druck", {"-P", "Werkstatt", file}},
        {"lpr \"%1\"", "lpr", {file}},                 // driver and port not asked for
        {"drucke", "drucke", {}},
        {"drucke --datei=%1 100%", "drucke", {"--datei=" + file, "100%"}},
    };
    for (const Case& k : cases) {
        const PrintCommandLine line = SplitPrintCommand(k.command, file, "Werkstatt", "Treiber", "ipp://drucker");
        EXPECT_EQ(line.Program, k.program) << qPrintable(k.command);
        EXPECT_EQ(line.Arguments, k.arguments) << qPrintable(k.command);
    }
}

TEST_F(PrintFile, TemplatesAreKeptPerExtensionWithItsCase)
{
    SetPrintToCommand(".PDF", "lp \"%1\"");
    EXPECT_EQ(GetPrintToCommand(".PDF"), "lp \"%1\"");
    EXPECT_EQ(GetPrintToCommand(".pdf"), "");
    EXPECT_FALSE(CloseViewerOfFile(home.file("x.pdf")));
}

TEST_F(PrintFile, PrintingGoesThroughTheTemplateOrLpAndFallsBackToOpening)
{
    ASSERT_TRUE(home.writeFile("Liste eins.pdf", "%PDF-1.4"));
    const QString file = home.file("Liste eins.pdf");

    // An unknown printer prints nothing.
    EXPECT_FALSE(PrintDocumentFile(file, "Gibt es nicht"));
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList({"Unknown printer:Gibt es nicht"}));

    // Without a template the file goes to lp.
    platform::setPrintCommand(recorder("lp", 0));
    EXPECT_TRUE(PrintDocumentFile(file));
    EXPECT_EQ(arguments("lp"), QStringList({file}));

    // A stored template for the extension as written.
    SetPrintToCommand(".pdf", quoted(recorder("druck", 0)) + " -x \"%1\" \"%2\"");
    EXPECT_TRUE(PrintDocumentFile(file));
    EXPECT_EQ(arguments("druck"), QStringList({"-x", file, ""}));

    // A failing template: the built-in one is stored for ".PDF" and tried
    // once; when that fails too, the file is opened.
    SetPrintToCommand(".pdf", quoted(recorder("kaputt", 1)) + " \"%1\"");
    const QString builtIn = quoted(recorder("eingebaut", 1)) + " \"%1\"";
    SetBuiltInPrintToCommand(builtIn);
    platform::setDocumentOpener(recorder("oeffnen", 0));
    EXPECT_FALSE(PrintDocumentFile(file));
    EXPECT_EQ(arguments("kaputt"), QStringList({file}));
    EXPECT_EQ(arguments("eingebaut"), QStringList({file}));
    // The opener runs on its own: wait for what it wrote (and for it to be
    // done before the home goes, or it writes into a removed folder).
    const auto openedTimes = [&](int times) {
        for (int i = 0; i < 100 && arguments("oeffnen").size() < times; ++i)
            QThread::msleep(50);
        return arguments("oeffnen");
    };
    EXPECT_EQ(openedTimes(1), QStringList({file}));
    EXPECT_EQ(GetPrintToCommand(".PDF"), builtIn);
    // A built-in program that is missing is not stored; the file is opened.
    SetPrintToCommand(".PDF", "");
    SetBuiltInPrintToCommand(quoted(home.file("gibt-es-nicht")) + " \"%1\"");
    EXPECT_FALSE(PrintDocumentFile(file));
    EXPECT_EQ(GetPrintToCommand(".PDF"), "");
    EXPECT_EQ(openedTimes(2), QStringList({file, file}));

    // Opening that fails says why and names the file once.
    platform::setDocumentOpener(home.file("fehlt"));
    EXPECT_FALSE(OpenDocumentFile(home.file("fehlt.pdf")));
    ASSERT_FALSE(home.dialogs.seam->askedTexts().isEmpty());
    const QString told = home.dialogs.seam->askedTexts().last();
    EXPECT_EQ(told.toStdString(), ("OPEN ERROR: Datei nicht gefunden\r\n" + home.file("fehlt.pdf")).toStdString());
    EXPECT_EQ(told.count(home.file("fehlt.pdf")), 1);
}

TEST_F(PrintFile, ARefusalOfThePrintSystemIsPassedOnAndNothingElseIsTried)
{
    ASSERT_TRUE(home.writeFile("Liste.pdf", "%PDF-1.4"));
    const QString file = home.file("Liste.pdf");
    testsupport::FakePrinters printers({"ETIKETT", "PDF"}, "PDF");
    printers.refusing.insert("ETIKETT", QString::fromUtf8("lp: Ziel „ETIKETT“ akzeptiert keine Druckaufträge."));
    const QString builtIn = quoted(recorder("eingebaut", 0)) + " \"%1\"";
    SetBuiltInPrintToCommand(builtIn);
    platform::setDocumentOpener(recorder("oeffnen", 0));
    QString error;
    EXPECT_FALSE(PrintDocumentFile(file, "ETIKETT", 1, &error));
    EXPECT_EQ(error, QString::fromUtf8("lp: Ziel „ETIKETT“ akzeptiert keine Druckaufträge."));
    // Neither another print program nor the viewer: the print system answered.
    EXPECT_EQ(GetPrintToCommand(".PDF"), "");
    EXPECT_TRUE(arguments("eingebaut").isEmpty());
    EXPECT_TRUE(arguments("oeffnen").isEmpty());
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());

    // Without a name the current printer takes it, in the copies asked.
    EXPECT_TRUE(PrintDocumentFile(file, {}, 3, &error));
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].job.printer, "PDF");
    EXPECT_EQ(printers.jobs[0].job.copies, 3);
}

TEST_F(PrintFile, ChoosingATemplate)
{
    SetPrintToCommand(".pdf", "alt \"%1\"");
    home.dialogs.seam->queueText("Drucken mit lp");
    ChoosePrintCommand(".pdf");
    ASSERT_FALSE(home.dialogs.seam->asked().isEmpty());
    const platform::DialogRequest& asked = home.dialogs.seam->asked().last();
    EXPECT_EQ(asked.caption, ".pdf Dokument drucken");
    EXPECT_EQ(asked.width, 700);
    EXPECT_EQ(asked.initialText, "alt \"%1\"");
    EXPECT_EQ(asked.items.last(), "alt \"%1\"");
    EXPECT_EQ(GetPrintToCommand(".pdf"), "lp -d \"%2\" \"%1\"");
    home.dialogs.seam->queueText("meinprogramm \"%1\"");
    ChoosePrintCommand(".pdf");
    EXPECT_EQ(GetPrintToCommand(".pdf"), "meinprogramm \"%1\"");
    home.dialogs.seam->queueButton(platform::Button::Cancel);
    ChoosePrintCommand(".pdf");
    EXPECT_EQ(GetPrintToCommand(".pdf"), "meinprogramm \"%1\"");
}
