#include "platform/QtTranslations.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

TEST(QtTranslations, QtsOwnButtonsAndDialogsSpeakGerman)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(dir + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "qtbase_de.qm fehlt (Paket qt6-translations-l10n)";
    ASSERT_TRUE(installQtTranslations());
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Close);
    const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
    const QString save = box.button(QDialogButtonBox::Save)->text();
    const QString open = QCoreApplication::translate("QFileDialog", "Open");
    removeQtTranslations();
    EXPECT_EQ(cancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(save, QStringLiteral("Speichern"));
    EXPECT_EQ(open, QString::fromUtf8("Öffnen"));
    // Out again: Qt's own English.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Open"));
    // Missing translations leave the program running.
    EXPECT_FALSE(installQtTranslations(QStringLiteral("/gibt/es/nicht")));
    removeQtTranslations();
}

// With Qt's German texts loaded, the reason a file class gives for a system
// error is Qt's own German text; the program says each reason one way, the
// same as when the system's error number is told.
TEST(QtTranslations, AFileErrorInQtsGermanIsSaidAsTheProgramSaysIt)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(dir + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "qtbase_de.qm fehlt (Paket qt6-translations-l10n)";
    ASSERT_TRUE(installQtTranslations());
    const QString full = qt_error_string(ENOSPC);
    const QString denied = qt_error_string(EACCES);
    const QString fullSaid = atomicfile::germanReason(full);
    const QString deniedSaid = atomicfile::germanReason(denied);
    removeQtTranslations();
    EXPECT_EQ(fullSaid, QString::fromUtf8("Kein Speicherplatz mehr auf dem Gerät")) << full.toStdString();
    EXPECT_EQ(deniedSaid, QStringLiteral("Zugriff verweigert")) << denied.toStdString();
}
