// The buttons that start a program found in the data folder, met by root's
// click in a folder another user writes into (sticky, like /tmp): the truck
// edition's "Ladefläche" and the print dialog's "Formular" start no program
// another user could have written or put there, say why, and start root's
// own.
#include "optimiser/OptimisationSetupDialog.h"
#include "platform/Process.h"
#include "reports/PrintDispatch.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class ProgramRoads : public StartedProgramTest {
protected:
    void SetUp() override
    {
        StartedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(chmodPath(notes.path(), 0700));
        setMain("Version", "Quorix_Version", "LFT");
        start();
        ASSERT_TRUE(chmodPath(home.path(), 01777));
    }
    void TearDown() override
    {
        platform::setDocumentOpener(QStringLiteral("xdg-open"));
        StartedProgramTest::TearDown();
    }
    // A program that notes its arguments in `marker` (a file of root's
    // own folder).
    QByteArray programText(const QString& marker) const
    {
        return ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + notes.file(marker) + "'\nexit 0\n").toUtf8();
    }
    void rootsProgram(const QString& name, const QString& marker)
    {
        ASSERT_TRUE(home.writeFile(name, programText(marker)));
        ASSERT_TRUE(chmodPath(home.file(name), 0755));
    }
    QString noted(const QString& marker) const
    {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(notes.file(marker)) && t.elapsed() < 5000)
            QThread::msleep(20);
        return QString::fromUtf8(notes.readFile(marker));
    }
    TempHome notes; // root's own folder: what the programs noted
};

} // namespace

// "Ladefläche": another user's "lfeditor" in the data folder is not
// started - the click says why, naming him - and the order is read back as
// it was; root's own "LFEDITOR.EXE" there starts with the order file.
TEST_F(ProgramRoads, TheLoadAreaButtonStartsNoProgramAnotherUserLeftInTheDataFolder)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_NE(OptForm(), nullptr);
    OrderFileRead(home.file("Kueche.WOP"));
    const int rows = Order().SG_Quorix.DataRowCount();
    ASSERT_GT(rows, 0);
    ASSERT_EQ(other.plant(home.path(), {{"lfeditor", programText("fremd")}}), "ok");
    ASSERT_TRUE(chmodPath(home.file("lfeditor"), 0755));
    seam->clearAsked();
    OptForm()->Start_LFEditorClick();
    ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join('\n').toStdString();
    const QString said = seam->asked().first().text;
    EXPECT_TRUE(said.startsWith("Das Programm " + home.file("lfeditor") + " wird nicht gestartet")) << said.toStdString();
    EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(notes.file("fremd")));
    EXPECT_EQ(Order().CurrentOrderFile, home.file("Kueche.WOP"));
    EXPECT_EQ(Order().SG_Quorix.DataRowCount(), rows);

    // Root's own load-area editor.
    ASSERT_TRUE(QFile::remove(home.file("lfeditor")));
    rootsProgram("LFEDITOR.EXE", "eigen");
    seam->clearAsked();
    OptForm()->Start_LFEditorClick();
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(noted("eigen"), home.file("Kueche.WOP") + "\n");
    EXPECT_EQ(Order().SG_Quorix.DataRowCount(), rows);
    EXPECT_FALSE(QFile::exists(notes.file("fremd")));
}

// "Formular": another user's "WORDPAD" in the data folder does not open the
// chosen form and the click says why; without one, the form goes to the
// document opener and is never run; root's own "WORDPAD" opens it.
TEST_F(ProgramRoads, TheFormButtonStartsNoProgramAnotherUserLeftInTheDataFolder)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_TRUE(home.writeFile("Brief.RTF", "{\\rtf1 Brief}"));
    ASSERT_TRUE(notes.writeFile("opener", programText("geoeffnet")));
    ASSERT_TRUE(chmodPath(notes.file("opener"), 0755));
    platform::setDocumentOpener(notes.file("opener"));
    TFO_Drucken& dialog = FO_Drucken();
    dialog.formular_boxDropDown();
    const int form = dialog.formular_box->findText("Brief.RTF");
    ASSERT_GE(form, 0);
    dialog.formular_box->setCurrentIndex(form);

    ASSERT_EQ(other.plant(home.path(), {{"WORDPAD", programText("fremd")}}), "ok");
    ASSERT_TRUE(chmodPath(home.file("WORDPAD"), 0755));
    seam->clearAsked();
    dialog.BitBtn2->click();
    ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join('\n').toStdString();
    const QString said = seam->asked().first().text;
    EXPECT_TRUE(said.startsWith("Das Programm " + home.file("WORDPAD") + " wird nicht gestartet")) << said.toStdString();
    EXPECT_TRUE(said.contains("(" + other.name() + ")")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(notes.file("fremd")));
    EXPECT_FALSE(QFile::exists(notes.file("geoeffnet")));

    // No "WORDPAD": the document opener.
    ASSERT_TRUE(QFile::remove(home.file("WORDPAD")));
    dialog.BitBtn2->click();
    EXPECT_EQ(noted("geoeffnet"), home.file("Brief.RTF") + "\n");

    // Root's own.
    rootsProgram("WORDPAD", "eigen");
    dialog.BitBtn2->click();
    EXPECT_EQ(noted("eigen"), "Brief.RTF\n");
    EXPECT_FALSE(QFile::exists(notes.file("fremd")));
}
