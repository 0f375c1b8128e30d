#pragma once
// The document frame's test home: the print home with a print call of a
// letter and code and a writer of PDF.INI.

#include "PrintFixture.h"
#include "platform/Codepage.h"
#include "foundation/LibOrder.h"
#include "foundation/SharedFile.h"
#include "foundation/StringGrid.h"
#include "../support/OutsideTools.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <memory>
#include <gtest/gtest.h>

class DocumentFrameTest : public PrintTest {
protected:
    TPrintCall call(const QString& letter, int code = 1)
    {
        TPrintCall c;
        c.Letter = letter;
        c.Code = code;
        return c;
    }
    void writeIni(const QString& text) { home.writeFile(QStringLiteral("PDF.INI"), codepage::toAnsi(text)); }
};

