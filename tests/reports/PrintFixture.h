#pragma once
// A program in a temporary home with a PDF folder, an order file name, a
// recording document opener and document builders that record what they
// were asked and, where wanted, write a real one-page document through the
// document frame.

#include "workspace/Booking.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintSelection.h"
#include "reports/Services.h"
#include "tests/reports/KeptPrintState.h"
#include "tests/support/TestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QMap>
#include <QThread>
#include <gtest/gtest.h>

class PrintTest : public ::testing::Test {
protected:
    testsupport::KeptOrderLayout layout;
    testsupport::KeptFormPages pages;
    testsupport::ProgramHome home;
    QString pdfFolder;
    QStringList calls;            // "code letter name" of every builder call
    QList<int> codes;
    QMap<int, DocumentBuilder> keptBuilders; // the program's builders, while the test's stand in
    QList<int> builtCodes = {0, 1, 3, 4, 5, 10, 11, 12, 13, 14, 15, 30, 31, 100, 101, 103, 110, 111, 112, 113,
                             114, 115, 116, 117, 120, 200, 201, 202, 203, 204, 205, 206};
    // Codes whose builder writes a document (page name by code).
    QMap<int, QString> writing;
    QString previousFolder;

    void SetUp() override
    {
        previousFolder = QDir::currentPath();
        Order().Reset();
        Order().CurrentOrderFile = QStringLiteral("Meier.WOP");
        QDir(home.path()).mkdir(QStringLiteral("pdf"));
        pdfFolder = home.file(QStringLiteral("pdf"));
        settings::set(QStringLiteral("PDF_Pfad"), pdfFolder);
        settings::set(QStringLiteral("Werkstattpfad"), QString());
        settings::set(QStringLiteral("SPMobil_Pfad"), QString());
        settings::set(QStringLiteral("Restplatten_verbuchen"), 0);
        PrintOutputSettings() = TPrintOutputSettings();
        PrintOutputSettings().OutputMode = 1;
        MainSettings().PDF = true;
        MainSettings().PrintOrderList.clear();
        writeOpener();
        CreatePrintForms();
        resetPrintDialog();
        for (int code : builtCodes) {
            keptBuilders.insert(code, DocumentBuilderOf(code));
            RegisterDocumentBuilder(code, [this, code](const TPrintCall& call) {
                calls << QString::number(code) + ' ' + call.Letter + ' ' + call.DocumentName;
                codes << code;
                if (writing.contains(code))
                    writeDocument(call, writing.value(code));
            });
        }
        PrintDialogExec() = [](QDialog&) { return 0; };
    }

    void TearDown() override
    {
        // The program's own builders again, for the tests that follow.
        for (int code : builtCodes)
            RegisterDocumentBuilder(code, keptBuilders.value(code));
        LabelPrinting() = TLabelPrinting();
        PrintOutputSettings() = TPrintOutputSettings();
        MainSettings().PDF = false;
        MainSettings().PrintOrderList.clear();
        platform::setDocumentOpener(QStringLiteral("xdg-open"));
        PrintDialogExec() = [](QDialog& d) { return Unattended() ? 0 : d.exec(); };
        // The frame forgets the test's folder and section.
        PdfFrame() = TPdfFrameState();
        Order().Reset();
        QDir::setCurrent(previousFolder);
    }

    // Every box of the print dialog unticked, the plans on paper.
    void resetPrintDialog()
    {
        TFO_Drucken& f = FO_Drucken();
        for (QCheckBox* c : f.findChildren<QCheckBox*>())
            c->setChecked(false);
        f.Plan1->setChecked(true);
        f.etikett->clear();
        f.Druck_platten->clear();
        TFormularauswahl& s = Formularauswahl();
        for (QCheckBox* c : s.findChildren<QCheckBox*>())
            c->setChecked(false);
        s.Plan1->setChecked(true);
        s.FormularPageControl->setCurrentIndex(0);
    }

    // The document opener writes the names it was given into opened.txt.
    void writeOpener()
    {
        const QString script = home.file(QStringLiteral("opener.sh"));
        home.writeFile(QStringLiteral("opener.sh"),
                       QByteArray("#!/bin/sh\necho \"$1\" >> \"") + home.file(QStringLiteral("opened.txt")).toUtf8() +
                           "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::setDocumentOpener(script);
    }
    // The names the opener was given. It runs detached, so this waits until
    // it has written as many whole lines as expected (a busy machine may
    // take seconds to start it); expecting none it gives a late opener one
    // second to show up.
    QStringList opened(qsizetype expected = 1)
    {
        const auto wholeLines = [&] {
            QString text = QString::fromUtf8(home.readFile(QStringLiteral("opened.txt")));
            text.truncate(text.lastIndexOf(QLatin1Char('\n')) + 1);
            return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        const int rounds = expected > 0 ? 500 : 50;
        for (int i = 0; i < rounds && (expected == 0 || wholeLines().size() < expected); ++i)
            QThread::msleep(20);
        return wholeLines();
    }

    // A one-page document on a page of the report form, as a builder makes it.
    static bool writeDocument(const TPrintCall& call, const QString& pageName, const QString& name = {})
    {
        TPDF_Form& form = PDF_Form();
        TPRPage& page = *form.PageByName(pageName);
        BeginPdfDocument(call.Letter, page, name);
        ReadPdfPageSettings(pageName, &page);
        // A band of its own on an empty page, taken away again afterwards so
        // that the page stays as its document builds it.
        std::unique_ptr<TPRLayoutPanel> added;
        if (page.Children().empty()) {
            auto* band = new TPRLayoutPanel(&page);
            added.reset(band);
            band->BandType = btTitle;
            band->SetAlign(alTop);
            band->SetHeight(60);
            auto* text = new TPRLabel(band);
            text->SetBounds(0, 0, 600, 40);
            text->Caption = pageName;
        }
        const bool written = PrintPages(form.PDFReport, {&page});
        return FinishPdfDocument(page, call.Letter, false, written);
    }

    QStringList asked() const { return home.dialogs.seam->askedTexts(); }
    QStringList pdfFiles(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.PDF")}, QDir::Files, QDir::Name);
    }
};
