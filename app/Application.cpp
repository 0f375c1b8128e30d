#include "app/Application.h"

#include "app/Batch.h"
#include "foundation/CommandLine.h"
#include "foundation/LibFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "platform/ProgramState.h"
#include "app/SettingsDialog.h"
#include "optimiser/FlawData.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "app/StartUp.h"
#include "app/StockBooking.h"
#include "app/ToolDialogs.h"
#include "reports/Services.h"
#include "app/MainWindow.h"
#include "foundation/Logs.h"
#include "foundation/LookupList.h"
#include "platform/CrashReport.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"

#include <QApplication>
#include <cstdio>

bool DisplayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

void CreateProgram(const CommandLine& line)
{
    InstallDefaultHooks();
    InstallToolHooks();
    Hooks().RunBatchScript = [](const QString& script) { RunBatchScript(script); };
    flaw::InstallFlawHooks();

    // The forms, in their order; the main window first.
    Info = new TInfo;
    Form1 = new TForm1(Info);
    SetToolWindowParent(Form1);
    InstallSettingsForms();
    CreateOptForm(Form1);
    CreatePrintForms();
    // Every dialog opens where it was closed, first centred on the main window.
    PlaceEveryDialog([] { return static_cast<const QWidget*>(ToolWindowParent()); });
    Form1->FormCreate(line);
    InstallStockBooking(Form1);
    // The shared type-ahead list (hidden) and, with "/DEBUG", the diagnostic
    // log window, owned by the main window.
    CreateLookupList();
    EnsureLogWindow();
}

void DestroyProgram()
{
    SetToolWindowParent(nullptr);
    DestroySettingsDialog();
    // The set-up dialog and the windows the main window owns go with it.
    delete Form1;
    Form1 = nullptr;
    delete Info;
    Info = nullptr;
}

int QuorixMain(int argc, char** argv)
{
    platform::SetUpAllocator();
    // The stop-watch of the diagnostic log's timings runs from here.
    StartStopwatch();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = CommandLine::fromArguments(arguments);
    const bool batchRun = early.batchScript().has_value();
    // A batch run that cannot start (no script named, a home folder that is
    // not there) ends here, before it writes anything anywhere: the job that
    // started it reads why on the error channel.
    if (const QString refusal = BatchStartRefusal(early); !refusal.isEmpty()) {
        std::fprintf(stderr, "RV QUORIX: %s\n", refusal.toLocal8Bit().constData());
        return 2;
    }
    // A batch run needs no display: it works on the offscreen platform.
    if (batchRun && !DisplayAvailable() && qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!DisplayAvailable() && qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        std::fprintf(stderr, "RV QUORIX: Für die Bedienoberfläche wird eine Anzeige benötigt.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV QUORIX"));
    QApplication::setApplicationDisplayName(QStringLiteral("RV QUORIX"));
    QApplication::setOrganizationName(QStringLiteral("Tavmark"));
    // Qt's own dialogs and buttons in German, before the first window.
    platform::installQtTranslations();

    const CommandLine line = CommandLine::fromArguments(QCoreApplication::arguments());
    SetProgramCommandLine(line);
    platform::InstallCrashHandler(batchRun);
    if (DisplayAvailable())
        platform::setDialogs(std::make_unique<platform::QtDialogs>());
    // The window names a link of another user that a read refused.
    if (!batchRun)
        WatchRefusedLinks();
    // Decided once, before any window exists.
    DecideTestMode();
    // Whichever way the program ends, the documents' parts go before main
    // returns (and before the application object): the PDF library's own
    // parts are gone by the end of the process.
    struct DocumentsReleased {
        ~DocumentsReleased() { ReleaseDocuments(); }
    } documentsReleased;

    CreateProgram(line);
    StartUp(line, *Form1);
    Info->hide();
    if (Program().BatchRunning)
        return BatchExitCode(); // the batch run is over; the program ends
    if (Frame().TerminateRequested)
        return 1;
    Form1->UpdateCaption();
    if (!Form1->isVisible())
        Form1->show();
    return app.exec();
}
