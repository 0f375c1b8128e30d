#pragma once
// CalcTest with the document frame set up: an order file name, a PDF folder
// in the home, quiet output, and the text of a written document.

#include "app/SettingsFiles.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/reports/CalcFixture.h"
#include "tests/reports/DemoDocuments.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

class ListDocTest : public CalcTest {
protected:
    QString pdf;

    void SetUp() override
    {
        CalcTest::SetUp();
        Order().CurrentOrderFile = QStringLiteral("Meier.WOP");
        QDir(home.path()).mkdir(QStringLiteral("pdf"));
        pdf = home.file(QStringLiteral("pdf"));
        settings::set(QStringLiteral("PDF_Pfad"), pdf);
        settings::set(QStringLiteral("Werkstattpfad"), QString());
        MainSettings().PDF = true;
        PrintOutputSettings() = TPrintOutputSettings();
        PrintOutputSettings().OutputMode = 2;
        CreatePrintForms();
    }
    void TearDown() override
    {
        MainSettings().PDF = false;
        PrintOutputSettings() = TPrintOutputSettings();
        CalcTest::TearDown();
    }

    // Prints a document by code and returns the lines of the file written
    // (<order>_<page>.PDF), checked with qpdf; empty when none was written.
    QStringList printed(int code, const QString& page)
    {
        PrintDocumentByCode(QStringLiteral("A"), code);
        const QString file = pdf + QStringLiteral("/Meier_") + page + QStringLiteral(".PDF");
        if (!QFile::exists(file))
            return {};
        EXPECT_TRUE(demodocs::qpdfClean(file)) << file.toStdString();
        const QString text = demodocs::pdfText(file);
        QFile::remove(file);
        return text.split(QLatin1Char('\n'));
    }
    // The first line matching the pattern; -1 when none.
    static int lineOf(const QStringList& lines, const QString& pattern)
    {
        const QRegularExpression re(pattern);
        for (int i = 0; i < lines.size(); ++i)
            if (re.match(lines[i]).hasMatch())
                return i;
        return -1;
    }
    static std::string dump(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }
};
