#pragma once
// CalcTest with the document frame set up: an order file name, a PDF folder
// in the home, quiet output, and the text of a written document.

#include "workspace/SettingsFiles.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/reports/CalcFixture.h"
#include "tests/reports/DemoDocuments.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace listdocs {

// A "pdf" folder in the home for the order Meier.WOP, output quiet.
inline QString setUpOutput(testsupport::ProgramHome& home)
{
    Order().CurrentOrderFile = QStringLiteral("Meier.WOP");
    QDir(home.path()).mkdir(QStringLiteral("pdf"));
    const QString pdf = home.file(QStringLiteral("pdf"));
    demodocs::quietPdfOutput(pdf);
    return pdf;
}
inline void tearDownOutput()
{
    MainSettings().PDF = false;
    PrintOutputSettings() = TPrintOutputSettings();
}

// Prints a document by code and returns the lines of the file written
// (<order>_<page>.PDF), checked with qpdf and removed; empty when none was
// written.
inline QStringList printed(int code, const QString& pdf, const QString& page)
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
inline int lineOf(const QStringList& lines, const QString& pattern)
{
    const QRegularExpression re(pattern);
    for (int i = 0; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch())
            return i;
    return -1;
}
inline std::string dump(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

} // namespace listdocs

class ListDocTest : public CalcTest {
protected:
    QString pdf;

    void SetUp() override
    {
        CalcTest::SetUp();
        pdf = listdocs::setUpOutput(home);
    }
    void TearDown() override
    {
        listdocs::tearDownOutput();
        CalcTest::TearDown();
    }
    QStringList printed(int code, const QString& page) { return listdocs::printed(code, pdf, page); }
    static int lineOf(const QStringList& lines, const QString& pattern) { return listdocs::lineOf(lines, pattern); }
    static std::string dump(const QStringList& lines) { return listdocs::dump(lines); }
};
