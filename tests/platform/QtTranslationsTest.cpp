#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <gtest/gtest.h>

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
