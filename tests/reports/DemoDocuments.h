#pragma once
// The demo order in a temporary home: optimised and booked by a batch run of
// the program (with the batch's own document lines), then loaded into this
// process with its master tables, ready for the print dispatch to write its
// documents into the home's "pdf" folder.

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CommandLine.h"
#include "platform/ProgramState.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/reports/KeptPrintState.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

namespace demodocs {

inline QString pdfText(const QString& file)
{
    return testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
        .output;
}

inline bool qpdfClean(const QString& file)
{
    return testsupport::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode == 0;
}

// Documents go quietly into the folder, PDF documents switched on.
inline void quietPdfOutput(const QString& folder)
{
    settings::set(QStringLiteral("PDF_Pfad"), folder);
    settings::set(QStringLiteral("Werkstattpfad"), QString());
    MainSettings().PDF = true;
    PrintOutputSettings() = TPrintOutputSettings();
    PrintOutputSettings().OutputMode = 2;
    CreatePrintForms();
}

class DemoDocuments {
public:
    testsupport::KeptOrderLayout layout;
    testsupport::KeptFormPages pages;
    testsupport::ProgramHome home;
    QString pdf;
    QString previousFolder;

    // Copies the demo, lets prepare change the copy, adds the settings lines
    // to [Grundwerte] and runs the batch: open, optimise, book, save, then
    // the extra lines.
    void run(const QByteArray& settingsLines, const QByteArray& extraBatchLines,
             const std::function<void(testsupport::ProgramHome&)>& prepare = {})
    {
        previousFolder = platform::currentFolder();
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        if (prepare)
            prepare(home);
        QByteArray ini = home.readFile(QStringLiteral("QUORIX.INI"));
        ini.replace("[Grundwerte]\r\n", "[Grundwerte]\r\n" + settingsLines);
        ASSERT_TRUE(home.writeFile(QStringLiteral("QUORIX.INI"), ini));
        QDir(home.path()).mkdir(QStringLiteral("pdf"));
        pdf = home.file(QStringLiteral("pdf"));
        ASSERT_TRUE(home.writeFile(QStringLiteral("Doc.BAT"),
                                   "LOGFILE=QUORIX.LOG\r\n\xd6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                   "SPEICHERN\r\nPDF DIR=" + codepage::toAnsi(pdf) + "\r\n" + extraBatchLines));
        QProcess p;
        testsupport::startBatchProgram(p, home.path(), QStringLiteral("Doc.BAT"), home.path());
        ASSERT_TRUE(p.waitForFinished(180000));
        ASSERT_EQ(p.exitCode(), 0) << codepage::fromAnsi(home.readFile(QStringLiteral("QUORIX.LOG"))).toStdString();
    }

    // Loads the saved order into this process, the output quiet. With the
    // demo's settings the program's settings file is read first, as the
    // program does at its start: the grids take the demo's column layout.
    void load(bool withDemoSettings = false)
    {
        Order().Reset();
        if (withDemoSettings) {
            Program().MainIniPath = home.file(QStringLiteral("QUORIX.INI"));
            ReadSettings(CommandLine());
        }
        FreeTables();
        CreateTables();
        for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten, Rest, Kunden})
            ASSERT_TRUE(t->Open());
        ApplyOrderFileLines(codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP"))),
                            home.file("Kueche.WOP"), false);
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
        Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
        ShowOrderFileName();
        quietPdfOutput(pdf);
    }

    ~DemoDocuments()
    {
        MainSettings().PDF = false;
        PrintOutputSettings() = TPrintOutputSettings();
        PdfFrame() = TPdfFrameState();
        if (!previousFolder.isEmpty())
            platform::setCurrentFolder(previousFolder);
        FreeTables();
        Order().Reset();
    }
};

} // namespace demodocs
