/*
 * Checks that NumberFormat::fromLocale takes its separators, currency string and currency format
 * codes from the QLocale it is given. It then starts this same test program again with a German
 * locale in its environment and a filter that runs only the text, number and file-format suites.
 * If any of those suites depends on the process locale rather than the separators it sets itself,
 * the child fails.
 */
#include "platform/LibText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

TEST(NumberFormatLocale, StartValuesComeFromTheLocale)
{
    const NumberFormat de = NumberFormat::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.CurrencyString, QStringLiteral("€"));
    EXPECT_EQ(de.CurrencyFormat, 3);
    EXPECT_EQ(de.NegCurrFormat, 8);

    const NumberFormat us = NumberFormat::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(us.ThousandSeparator, QLatin1Char(','));
    EXPECT_EQ(us.CurrencyString, QStringLiteral("$"));
    EXPECT_EQ(us.CurrencyFormat, 0);

    const NumberFormat c = NumberFormat::fromLocale(QLocale::c());
    EXPECT_EQ(c.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(c.CurrencyString, QStringLiteral("€"));
}

// The tables of cases run once more in a child process whose locale is
// German: with the separators set, the results must not change.
TEST(NumberFormatLocale, CaseTablesPassUnderAGermanLocale)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides every LC_* category; LANG is set as well.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    // The offscreen platform lets the child start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NumbersTest.*:TextSearch.*:Fields.*:Characters.*:QuickSort.*:"
                                "IniReader.*:Utf8ToAnsi.*:Codepage.*")});
    // The child gets two minutes; if it hangs, the assertion fails and the checks below are
    // skipped.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // The merged child output is printed with any failure, so the failing case can be seen.
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("PASSED")) << out.constData();
}
