// The calls between the parts of the program (the call tables: structs of
// std::function members behind an accessor, and single calls returned by
// reference) are filled by the program's own installers. A member left empty
// switches its feature off without a word, so after a start as the program
// starts (no test seams) every member the program reads without a fallback
// must be filled. The members that may stay empty are named beside their
// table (its Optional list); the scan of the headers makes sure that a new
// member or table is either checked here or named there.
#include "app/Application.h"
#include "app/Batch.h"
#include "app/HelpAndPrograms.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/PlanColours.h"
#include "app/ProductionDocuments.h"
#include "app/ServicePackage.h"
#include "app/SettingsDialogBehaviour.h"
#include "app/StartUp.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderFile.h"
#include "workspace/SettingsFiles.h"
#include "foundation/BookedLists.h"
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"
#include "masterdata/AssemblyExpansion.h"
#include "masterdata/AssemblyFiles.h"
#include "masterdata/AssemblyInsertDialog.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "optimiser/FlawList.h"
#include "optimiser/OptimisationRun.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/PalletForm.h"
#include "optimiser/PlanDrawing.h"
#include "export/Services.h"
#include "reports/LabelFile.h"
#include "reports/PrintDispatch.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bookedlists::ListsChangedSinceImport;

struct Member {
    std::string name;
    bool filled = false;
};

// A call table as the program has it: its type (or, for a single call, the
// function returning it), the members and whether each holds a call now,
// and the members that may stay empty.
struct CallTable {
    std::string name;
    std::vector<Member> members;
    std::set<std::string> optional;
};

template <typename T>
std::set<std::string> optionalOf()
{
    std::set<std::string> names;
    if constexpr (requires { T::Optional; })
        for (std::string_view n : T::Optional)
            names.emplace(n);
    return names;
}

#define CALL(table, member) Member{#member, static_cast<bool>((table).member)}
#define TABLE(Type, ...) CallTable{#Type, {__VA_ARGS__}, optionalOf<Type>()}
#define SINGLE(function, ...) CallTable{#function, {Member{#function, static_cast<bool>(function())}}, {__VA_ARGS__}}

// Every call table of the program, read now. A member missing here that the
// table's header declares fails the scan below.
std::vector<CallTable> callTables()
{
    return {
        TABLE(StartHooks, CALL(Hooks(), StopRefreshTimer), CALL(Hooks(), ReadSettings), CALL(Hooks(), LoadLanguageFile),
              CALL(Hooks(), TranslateText), CALL(Hooks(), TranslateAllForms), CALL(Hooks(), CreateTables),
              CALL(Hooks(), FinishInterruptedWrites),
              CALL(Hooks(), OpenTable), CALL(Hooks(), SaveTable), CALL(Hooks(), LoadSelectionWindow),
              CALL(Hooks(), SaveSelectionWindow), CALL(Hooks(), LogElapsed), CALL(Hooks(), ReadLastFileName),
              CALL(Hooks(), OrderFileRead), CALL(Hooks(), NewOrder), CALL(Hooks(), OrderFileWrite),
              CALL(Hooks(), CloseOrderFile), CALL(Hooks(), RunBatchScript), CALL(Hooks(), WriteSettings),
              CALL(Hooks(), SaveFormulaCollection), CALL(Hooks(), SaveFlawData), CALL(Hooks(), AppDataSettingsFile),
              CALL(Hooks(), ComputerName)),
        TABLE(BatchRunHooks, CALL(BatchHooks(), Optimise), CALL(BatchHooks(), BookStock),
              CALL(BatchHooks(), CloseMainWindow), CALL(BatchHooks(), ShowProgress), CALL(BatchHooks(), HideProgress),
              CALL(BatchHooks(), ShowOrderTab)),
        TABLE(MainCommandHooks, CALL(MainHooks(), ShowMaterialSwap), CALL(MainHooks(), CopyRecentOrders),
              CALL(MainHooks(), ShowPrinterSetup)),
        TABLE(TFarbenForm, CALL(FarbenForm(), ChooseColour)),
        TABLE(ProductionOutputs, CALL(ProductionOutputsInUse(), PrintCheckList),
              CALL(ProductionOutputsInUse(), PrintPackingList), CALL(ProductionOutputsInUse(), PrintWorkInProgressSheet),
              CALL(ProductionOutputsInUse(), PrintQuantityList), CALL(ProductionOutputsInUse(), RunMachineExport),
              CALL(ProductionOutputsInUse(), RunOrderExport)),
        TABLE(GrundwertHooks, CALL(GrundwertHook(), ChooseColour), CALL(GrundwertHook(), ShowCuttingPlanColours),
              CALL(GrundwertHook(), ShowCurrentCalculation), CALL(GrundwertHook(), ChosenCalculation),
              CALL(GrundwertHook(), ReadCustomerDefinition), CALL(GrundwertHook(), WriteCustomerDefinition)),
        TABLE(ExportCallTable, CALL(ExportCalls(), CreateServicePackage)),
        TABLE(TAssemblyWorkspace, CALL(AssemblyWorkspace(), Changed)),
        TABLE(ImportHooks, CALL(ImportHooksInForce(), ExecImportForm), CALL(ImportHooksInForce(), ChooseOpenFile),
              CALL(ImportHooksInForce(), Progress)),
        TABLE(MasterDataCallTable, CALL(MasterDataCalls(), ExcelImportSettingsText),
              CALL(MasterDataCalls(), PrintRemnantLabels)),
        TABLE(FlawListAccess, CALL(FlawListHooks(), LoadFlawData), CALL(FlawListHooks(), FlawList),
              CALL(FlawListHooks(), FlawListChanged)),
        TABLE(RunHooks, CALL(RunHooksInUse(), newEngine), CALL(RunHooksInUse(), master),
              CALL(RunHooksInUse(), classicEngine), CALL(RunHooksInUse(), nowDays),
              CALL(RunHooksInUse(), loadFlawData), CALL(RunHooksInUse(), loadTruckData),
              CALL(RunHooksInUse(), showPlans), CALL(RunHooksInUse(), showOrderTab)),
        TABLE(OptFormCallTable, CALL(OptFormCalls(), ShowStammdaten), CALL(OptFormCalls(), ExportCutList)),
        TABLE(plans::ScreenHooks, CALL(plans::Hooks(), updateCutButton), CALL(plans::Hooks(), showPlanFields)),
        TABLE(TLabelEditorHooks, CALL(LabelEditorHooks(), EditText), CALL(LabelEditorHooks(), OpenFile)),
        TABLE(TLabelPrinting, CALL(LabelPrinting(), Reset), CALL(LabelPrinting(), ReadLabelFile),
              CALL(LabelPrinting(), FirstLabelPrinter), CALL(LabelPrinting(), ExportLabelsCsv),
              CALL(LabelPrinting(), LabelsAcross), CALL(LabelPrinting(), LabelsDown),
              CALL(LabelPrinting(), AskUsedLabels), CALL(LabelPrinting(), PrepareLabelPrinting),
              CALL(LabelPrinting(), LabelPrinterName)),
        TABLE(OrderCommandHooks, CALL(CommandHooks(), ShowCustomerDialog), CALL(CommandHooks(), NeuerKundeClick)),
        TABLE(OrderFileHooks, CALL(OrderHooks(), ShowOrderPage), CALL(OrderHooks(), ShowPlansTab),
              CALL(OrderHooks(), SetWindowCaption), CALL(OrderHooks(), SetBusyCursor),
              CALL(OrderHooks(), FillAddressFromCustomer), CALL(OrderHooks(), KalkAuswahlChanged),
              CALL(OrderHooks(), UpdateOrderListStatus), CALL(OrderHooks(), MarkVeneerSizes),
              CALL(OrderHooks(), CheckNewEdges), CALL(OrderHooks(), ClearBoardQuestionAnswer),
              CALL(OrderHooks(), ResolvePathMacros), CALL(OrderHooks(), ReadOversizeGrid),
              CALL(OrderHooks(), WriteOversizeGrid), CALL(OrderHooks(), ClearAssemblyList)),
        TABLE(OrderFileCallTable, CALL(OrderFileCalls(), StoreMaterialSizeSlot),
              CALL(OrderFileCalls(), CheckRowMasterData), CALL(OrderFileCalls(), RunOrderExport)),
        TABLE(SettingsFileHooks, CALL(SettingsHooks(), AccuracyPosition), CALL(SettingsHooks(), SetAccuracyPosition),
              CALL(SettingsHooks(), ApplyToWindows), CALL(SettingsHooks(), TakeFromMainWindow)),
        TABLE(TableLockWaitSeam, CALL(TableLockWait(), waiting), CALL(TableLockWait(), over)),
        // Single calls. The service package's input hook only amends what the
        // package is built from, and the log of a wait for a table lock and
        // the check of a booking's lists are ones only a batch run sets: they
        // may stay empty.
        SINGLE(booking::RecoveryNoticeSink),
        SINGLE(MasterTableNoticeSink),
        SINGLE(DatabaseConnectionNoticeSink),
        SINGLE(AssemblyInsertExec),
        SINGLE(AssemblyInputExec),
        SINGLE(PalletOptimisationStarter),
        SINGLE(PrintDialogExec),
        SINGLE(ServicePackageInputHook, "ServicePackageInputHook"),
        SINGLE(TableLockWaitLog, "TableLockWaitLog"),
        SINGLE(ListsChangedSinceImport, "ListsChangedSinceImport"),
        SINGLE(OrderListStatusView),
    };
}

// The name a table is known by in the headers: its type, or the function
// without its namespace.
std::string unqualified(const std::string& name)
{
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// ---- the headers

QString withoutComments(QString text)
{
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return text.replace(comments, QStringLiteral(" "));
}

// The end of the bracket that opens at `open`, or -1.
qsizetype closing(const QString& text, qsizetype open, QChar in, QChar out)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == in)
            ++depth;
        else if (text.at(i) == out && --depth == 0)
            return i;
    }
    return -1;
}

// The names declared as std::function data members in a struct or class
// body (nested types included: none of the tables has one), also several in
// one declaration ("std::function<int()> LabelsAcross, LabelsDown;").
std::set<std::string> functionMembers(const QString& body)
{
    std::set<std::string> names;
    static const QRegularExpression start(QStringLiteral(R"(\bstd::function\s*<)"));
    static const QRegularExpression name(QStringLiteral(R"(^\s*(\w+)\s*)"));
    for (auto it = start.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        const qsizetype end = closing(body, m.capturedEnd() - 1, u'<', u'>');
        if (end < 0)
            continue;
        qsizetype at = end + 1;
        // A member declaration: names, each perhaps with an initialiser,
        // up to the semicolon (parameters, references and return types are not).
        while (true) {
            const auto n = name.match(body.mid(at));
            if (!n.hasMatch())
                break;
            names.insert(n.captured(1).toStdString());
            at += n.capturedLength();
            while (at < body.size() && body.at(at) != u',' && body.at(at) != u';') {
                if (body.at(at) == u'{' || body.at(at) == u'(' || body.at(at) == u'<' || body.at(at) == u'[') {
                    const QChar in = body.at(at);
                    const QChar out = in == u'{' ? u'}' : in == u'(' ? u')' : in == u'<' ? u'>' : u']';
                    at = closing(body, at, in, out);
                    if (at < 0)
                        return names;
                }
                ++at;
            }
            if (at >= body.size() || body.at(at) == u';')
                break;
            ++at;
        }
    }
    return names;
}

// Every call table the headers of the program declare: a struct or class
// with std::function members that an accessor "Type& Name();" hands out,
// and a single call "std::function<...>& Name();". Name -> members and file.
struct Declared {
    std::set<std::string> members;
    QString header;
};
std::map<std::string, Declared> declaredCallTables()
{
    std::map<std::string, Declared> tables;
    const QString root = testsupport::demoPath(QStringLiteral(".."));
    static const QRegularExpression type(QStringLiteral(R"(\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{)"));
    static const QRegularExpression single(QStringLiteral(R"(\bstd::function\s*<)"));
    for (const char* layer : {"platform", "foundation", "workspace", "masterdata", "optimiser", "export", "reports", "app"}) {
        QDirIterator files(root + QLatin1Char('/') + QLatin1String(layer), {QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = withoutComments(QString::fromUtf8(f.readAll()));
            const QString header = QString::fromLatin1(layer) + QLatin1Char('/') + QFileInfo(path).fileName();
            for (auto it = type.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const qsizetype end = closing(text, m.capturedEnd() - 1, u'{', u'}');
                if (end < 0)
                    continue;
                const std::set<std::string> members = functionMembers(text.mid(m.capturedEnd(), end - m.capturedEnd()));
                const QRegularExpression accessor(QStringLiteral(R"(\b%1\s*&\s*\w+\s*\(\s*\)\s*;)").arg(m.captured(1)));
                if (!members.empty() && accessor.match(text).hasMatch())
                    tables[m.captured(1).toStdString()] = Declared{members, header};
            }
            // std::function<...>& Name();
            for (auto it = single.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const qsizetype end = closing(text, m.capturedEnd() - 1, u'<', u'>');
                if (end < 0)
                    continue;
                static const QRegularExpression byReference(QStringLiteral(R"(^\s*&\s*(\w+)\s*\(\s*\)\s*;)"));
                const auto r = byReference.match(text.mid(end + 1));
                if (r.hasMatch())
                    tables[r.captured(1).toStdString()] = Declared{{r.captured(1).toStdString()}, header};
            }
        }
    }
    return tables;
}

// What a start as the program starts leaves empty: "Table.member" for each
// member without a fallback that holds no call.
std::vector<std::string> emptyAfterStart()
{
    testsupport::TempHome home;
    if (!home.copyFrom(testsupport::demoPath()))
        return {"(the demo folder could not be copied)"};
    {
        // No pause for the start window.
        platform::IniFile ini(home.file("QUORIX.INI"));
        ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Startfenster"), QStringLiteral("-1"));
    }
    // Questions of the start are answered, nothing waits for a person.
    testsupport::ScriptedSeam questions;
    const CommandLine line({"/HOME=" + home.path(), "/USERINI=" + home.file("USER.INI")});
    CreateProgram(line);
    StartUp(line, *Form1);
    QCoreApplication::processEvents();
    std::vector<std::string> empty;
    for (const CallTable& t : callTables())
        for (const Member& m : t.members)
            if (!m.filled && !t.optional.contains(m.name))
                empty.push_back(t.name + "." + m.name);
    // The program ends; its home folder goes.
    DestroyProgram();
    FreeTables();
    QDir::setCurrent(QDir::tempPath());
    return empty;
}

} // namespace

// Each table the headers declare is checked here, with the members it
// declares; an optional member names a member of its table.
TEST(WiringTest, EveryCallTableOfTheHeadersIsCheckedMemberByMember)
{
    const std::map<std::string, Declared> declared = declaredCallTables();
    ASSERT_GT(declared.size(), 20u);
    std::set<std::string> checked;
    for (const CallTable& t : callTables()) {
        const std::string name = unqualified(t.name);
        checked.insert(name);
        const auto d = declared.find(name);
        if (d == declared.end()) {
            ADD_FAILURE() << name << " is checked here but no header declares it as a call table";
            continue;
        }
        std::set<std::string> listed;
        for (const Member& m : t.members)
            listed.insert(unqualified(m.name));
        for (const std::string& m : d->second.members)
            EXPECT_TRUE(listed.contains(m)) << d->second.header.toStdString() << ": " << name << "." << m
                                            << " is not checked by the wiring test: fill it at start-up and check it "
                                               "there, or name it in the table's Optional list";
        for (const std::string& m : listed)
            EXPECT_TRUE(d->second.members.contains(m)) << name << "." << m << " is no member of the table";
        for (const std::string& m : t.optional)
            EXPECT_TRUE(d->second.members.contains(m)) << name << "::Optional names " << m << ", no member";
    }
    for (const auto& [name, d] : declared)
        EXPECT_TRUE(checked.contains(name)) << d.header.toStdString() << ": the call table " << name
                                            << " is not checked by the wiring test";
}

// The program's own installers, run as start-up runs them in a process of
// its own (nothing an earlier test put in place counts), leave no member
// empty that the program reads without a fallback.
TEST(WiringTest, AStartFillsEveryCallTheProgramReadsWithoutAFallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<std::string> empty = emptyAfterStart();
            for (const std::string& name : empty)
                std::fprintf(stderr, "empty after the start: %s\n", name.c_str());
            std::fflush(stderr);
            std::_Exit(empty.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
