#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ScriptedDialogs, QueuedAnswersComeFirstThenTheUnattendedRule)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* seam = scripted.get();
    auto old = setDialogs(std::move(scripted));

    seam->queueButton(Button::No);
    EXPECT_FALSE(confirmYesNo("Speichern?"));
    // Nothing queued: a confirmation takes its default button.
    EXPECT_EQ(confirm("Weiter?", Icon::Question, {Button::Yes, Button::No, Button::Cancel}, Button::No),
              Button::No);
    // Nothing queued: an input prompt is cancelled, a choice keeps its initial index.
    EXPECT_FALSE(inputText("Kennwort", "Kennwort eingeben", {}, true).has_value());
    EXPECT_EQ(chooseItem("Wahl", "Bitte wählen", {"a", "b"}, 1), 1);
    seam->queueText("geheim");
    EXPECT_EQ(inputText("Kennwort", "Kennwort eingeben", {}, true).value(), "geheim");

    ASSERT_EQ(seam->asked().size(), 5);
    EXPECT_EQ(seam->asked().at(0).text, "Speichern?");
    EXPECT_TRUE(seam->asked().at(2).masked);
    setDialogs(std::move(old));
}

namespace {
// A seam that claims a person at the display but answers from its queue, so
// a test sees which requests would have been shown.
class AttendedDialogs : public ScriptedDialogs {
public:
    bool interactive() const override { return true; }
};

struct SeamGuard {
    explicit SeamGuard(std::unique_ptr<Dialogs> seam) : old(setDialogs(std::move(seam))) {}
    ~SeamGuard()
    {
        setDialogs(std::move(old));
        Program().BatchRunning = false;
    }
    std::unique_ptr<Dialogs> old;
};
} // namespace

TEST(FileChoice, FiltersBecomeQtEntries)
{
    struct Case {
        QString filter;
        QStringList entries;
    };
    const Case cases[] = {
        {"", {}},
        {"WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG|Alle Dateien|*.*",
         {"WOP Auftrag (*.WOP)", "WOG Baugruppe (*.WOG)", "Alle Dateien (*)"}},
        {"Excel-Datei|*.XLS;*.XLSX|CSV-Datei|*.CSV", {"Excel-Datei (*.XLS *.XLSX)", "CSV-Datei (*.CSV)"}},
        {"Text|*.TXT|kaputt", {"Text (*.TXT)"}},
        // Captions naming their masks show them once; other brackets stay.
        {"Textdateien (*.TXT)|*.TXT|Alle Dateien (*.*)|*.*", {"Textdateien (*.TXT)", "Alle Dateien (*)"}},
        {"Bilder (*.bmp;*.jpg)|*.BMP;*.JPG", {"Bilder (*.BMP *.JPG)"}},
        {"21 TrunCAD (Z2)|*.XLS|24 Online (.WEB)|*.WEB", {"21 TrunCAD (Z2) (*.XLS)", "24 Online (.WEB) (*.WEB)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileDialogFilters(c.filter), c.entries) << c.filter.toStdString();
}

TEST(FileChoice, ScriptedAnswersGivePathAndFilterUnattendedCancels)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* seam = scripted.get();
    SeamGuard guard(std::move(scripted));

    seam->queueText("/daten/a.WOG");
    std::optional<FileChoice> open = chooseOpenFile({}, "WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG", "/daten", "*.WOP", 1);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->path, "/daten/a.WOG");
    EXPECT_EQ(open->filterIndex, 1); // the answer named none: the one shown first
    seam->queue(DialogAnswer{Button::Ok, "/daten/b.WOP", 0, {}});
    std::optional<FileChoice> save = chooseSaveFile({}, "WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG", "/daten", "b.WOP", 1);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->filterIndex, 0);
    // Nothing queued: every file and folder choice is cancelled.
    EXPECT_FALSE(chooseOpenFile("Etiketten", "Alle Dateien|*.*", "/daten").has_value());
    EXPECT_FALSE(chooseFolder({}, "/daten").has_value());

    ASSERT_EQ(seam->asked().size(), 4);
    const DialogRequest& r = seam->asked().at(0);
    EXPECT_EQ(r.kind, DialogRequest::Kind::OpenFile);
    EXPECT_EQ(r.caption, QString::fromUtf8("Öffnen"));
    EXPECT_EQ(r.folder, "/daten");
    EXPECT_EQ(r.fileName, "*.WOP");
    EXPECT_EQ(r.initialIndex, 1);
    EXPECT_EQ(seam->asked().at(1).kind, DialogRequest::Kind::SaveFile);
    EXPECT_EQ(seam->asked().at(1).caption, "Speichern unter");
    EXPECT_EQ(seam->asked().at(2).caption, "Etiketten");
    EXPECT_EQ(seam->asked().at(3).kind, DialogRequest::Kind::Folder);
    EXPECT_EQ(seam->asked().at(3).caption, QString::fromUtf8("Verzeichnis auswählen"));
}

TEST(UnattendedRule, ABatchRunWithADisplayShowsOnlyWhatTheScriptAsksFor)
{
    auto attended = std::make_unique<AttendedDialogs>();
    AttendedDialogs* seam = attended.get();
    SeamGuard guard(std::move(attended));

    // No batch: a person is there and is asked.
    EXPECT_FALSE(Unattended());
    seam->queueButton(Button::Yes);
    EXPECT_TRUE(confirmMasterDataChange("Soll die Kante neu erfasst werden?"));
    EXPECT_EQ(seam->asked().size(), 1);

    seam->clearAsked();
    Program().BatchRunning = true;
    EXPECT_TRUE(Unattended());
    seam->queueButton(Button::Abort); // would be the person's answer, never taken
    // Questions of the program take their unattended answers without being shown.
    EXPECT_FALSE(confirmMasterDataChange("Soll die Kante neu erfasst werden?"));
    EXPECT_TRUE(confirmYesNo("Weiter?"));
    EXPECT_FALSE(chooseOpenFile({}, "Alle Dateien|*.*", "/daten").has_value());
    EXPECT_FALSE(inputText("Lagerort", "Lagerort für Reste").has_value());
    EXPECT_TRUE(seam->asked().isEmpty());
    // What the script asks for is shown.
    DialogRequest r;
    r.kind = DialogRequest::Kind::Confirm;
    r.text = "Fertig";
    r.buttons = {Button::Ok, Button::Abort};
    r.askedByScript = true;
    EXPECT_EQ(dialogs().exec(r).button, Button::Abort);
    EXPECT_EQ(seam->askedTexts(), QStringList{"Fertig"});
}

TEST(UnattendedRule, WithoutAPersonAMasterDataQuestionIsAnsweredNo)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* seam = scripted.get();
    SeamGuard guard(std::move(scripted));
    EXPECT_TRUE(Unattended());
    EXPECT_FALSE(confirmMasterDataChange("Soll die Kante neu erfasst werden?"));
    EXPECT_TRUE(confirmYesNo("Weiter?")); // an ordinary question keeps its default
    // A test may still answer it.
    seam->queueButton(Button::Yes);
    EXPECT_TRUE(confirmMasterDataChange("Soll die Kante neu erfasst werden?"));
}

// A save dialog never suggests a bare name that a folder beside it may
// carry: the name gets the extension of the type in force.
TEST(FileChoice, ASavedNameCarriesTheExtensionOfItsType)
{
    const QString filter = "Auftrag Excel|*.CSV|Text|*.TXT;*.ASC|Alle Dateien|*.*|(-)|-";
    EXPECT_EQ(SaveNameWithExtension("Kueche", filter, 0), "Kueche.CSV");
    EXPECT_EQ(SaveNameWithExtension("Kueche", filter, 1), "Kueche.TXT");
    EXPECT_EQ(SaveNameWithExtension("Kueche", filter, 2), "Kueche");
    EXPECT_EQ(SaveNameWithExtension("Kueche", filter, 3), "Kueche");
    EXPECT_EQ(SaveNameWithExtension("Kueche.PTX", filter, 0), "Kueche.PTX");
    EXPECT_EQ(SaveNameWithExtension("*.CSV", filter, 0), "*.CSV");
    EXPECT_EQ(SaveNameWithExtension("", filter, 0), "");
    EXPECT_EQ(SaveNameWithExtension("Kueche", filter, 9), "Kueche");
}

// While the program holds what other programs wait for (a booking's
// transaction, a table's lock), nothing is shown and nothing waits for an
// answer: the notices come once, together, when the last hold is given
// back - each text once, the gravest icon, the first caption - and a
// question is answered as no one could answer it and named among them.
// Notices of one piece of work (NoticesTogether) come at its end, after
// every hold inside it; its questions outside a hold are still asked. A
// batch run keeps nothing back: it shows nothing anyway.
TEST(HoldingOthers, NothingIsShownWhileHeldAndTheNoticesComeOnceTogetherAfter)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* seam = scripted.get();
    SeamGuard guard(std::move(scripted));
    const int notAskedBefore = HoldingOthers::questionsNotAsked();
    {
        HoldingOthers outer;
        showNotice("Achtung! Von der Restplatte SPAN19 sind nicht genügend Platten auf Lager.", Icon::Warning,
                   "Lagerbestand verbuchen");
        {
            HoldingOthers inner; // another lock taken inside
            showNotice("Achtung! Von der Restplatte SPAN19 sind nicht genügend Platten auf Lager.", Icon::Warning);
            showNotice("Der Lagerbestand wurde nicht verbucht.", Icon::Error);
            EXPECT_FALSE(confirmMasterDataChange("Soll die Platte angelegt werden?"));
            EXPECT_FALSE(inputText("Lagerort für Reste", "SPAN19  700,0 mm", " ").has_value());
        }
        EXPECT_TRUE(seam->asked().isEmpty()) << "the outer hold still lives";
        EXPECT_TRUE(HoldingOthers::active());
    }
    EXPECT_FALSE(HoldingOthers::active());
    EXPECT_EQ(HoldingOthers::questionsNotAsked(), notAskedBefore + 2);
    ASSERT_EQ(seam->asked().size(), 1);
    const DialogRequest& told = seam->asked().at(0);
    EXPECT_EQ(told.kind, DialogRequest::Kind::Message);
    EXPECT_EQ(told.icon, Icon::Error);
    EXPECT_EQ(told.caption, "Lagerbestand verbuchen");
    EXPECT_EQ(told.text.count("Achtung! Von der Restplatte SPAN19"), 1) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains("Der Lagerbestand wurde nicht verbucht.")) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains("es wurde \"Nein\" angenommen: Soll die Platte angelegt werden?"))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains("es wurde \"Abbrechen\" angenommen: SPAN19  700,0 mm")) << told.text.toStdString();
    EXPECT_LT(told.text.indexOf("Restplatte"), told.text.indexOf("nicht verbucht")) << "in the order told";

    // One piece of work: its question before the hold is asked, its
    // notices - before, inside and after the hold - come at its end.
    seam->clearAsked();
    {
        NoticesTogether work;
        EXPECT_TRUE(confirmYesNo("Soll der Lagerbestand aktualisiert werden?"));
        showNotice("Vorher", Icon::Information);
        {
            HoldingOthers hold;
            showNotice("Während", Icon::Warning);
        }
        showNotice("Nachher", Icon::None);
        ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join('|').toStdString();
        EXPECT_EQ(seam->asked().at(0).text, "Soll der Lagerbestand aktualisiert werden?");
    }
    ASSERT_EQ(seam->asked().size(), 2);
    EXPECT_EQ(seam->asked().at(1).text, "Vorher\r\n\r\nWährend\r\n\r\nNachher");
    EXPECT_EQ(seam->asked().at(1).icon, Icon::Warning);

    // A batch run: told (logged) as it comes, nothing kept back.
    seam->clearAsked();
    Program().BatchRunning = true;
    {
        HoldingOthers hold;
        showNotice("Im Ablauf", Icon::Warning);
        EXPECT_EQ(seam->asked().size(), 1);
    }
    EXPECT_EQ(seam->asked().size(), 1);
}
