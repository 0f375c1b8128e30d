// The program's own sources read as text: a Latin-1 literal (QLatin1String,
// QLatin1Char, QString::fromLatin1, "..."_L1) holding a character beyond
// ASCII is read byte by byte from the UTF-8 file, so "Nettomaß" becomes
// "NettomaÃ\u009F" and never matches the text it is compared with.

#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// file:line and the literal of every Latin-1 literal with a byte above 127
// in the C++ files below a folder (build folders and .git left out).
QStringList latin1LiteralsBeyondAscii(const QString& root)
{
    // The literal and any that follow it (adjacent literals are one).
    static const QRegularExpression call(
        QStringLiteral("(QLatin1String(?:View)?|QLatin1Literal|fromLatin1|QLatin1Char)\\s*[({]\\s*"
                       "((?:\"(?:[^\"\\\\\\n]|\\\\.)*\"\\s*)+|'(?:[^'\\\\\\n]|\\\\.)*')"));
    static const QRegularExpression suffix(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\"_L1"));
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1String(".git")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression* pattern : {&call, &suffix}) {
            for (auto m = pattern->globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                const QString literal = match.captured(0);
                if (std::any_of(literal.begin(), literal.end(), [](QChar c) { return c.unicode() > 127; }))
                    found << QStringLiteral("%1:%2: %3").arg(relative).arg(text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1).arg(literal);
            }
        }
    }
    return found;
}

} // namespace

TEST(SourceLiterals, NoLatin1LiteralHoldsACharacterBeyondAscii)
{
    const QStringList found = latin1LiteralsBeyondAscii(testsupport::sourcePath());
    EXPECT_TRUE(found.isEmpty()) << "Latin-1 literals read UTF-8 bytes as letters; use QStringLiteral or u\"...\":\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// The check finds what it is for, and leaves escapes and plain ASCII alone.
TEST(SourceLiterals, TheCheckFindsALatin1LiteralWithAnUmlaut)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile(QStringLiteral("a.cpp"),
                               "bool f(const QString& s) { return s == QLatin1String(\"Nettoma\xc3\x9f\"); }\n"
                               "QChar g() { return QLatin1Char('\xc3\xa4'); }\n"
                               "QString h() { return QString::fromLatin1(\"x\" \"\xc3\xbc\"); }\n"
                               "QString i() { return QLatin1String(\"\\xd6FFNEN\") + QLatin1String(\"ok\"); }\n"));
    const QStringList found = latin1LiteralsBeyondAscii(home.path());
    ASSERT_EQ(found.size(), 3) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].startsWith(QLatin1String("a.cpp:1: QLatin1String(\"Nettoma"))) << found[0].toStdString();
    EXPECT_TRUE(found[1].startsWith(QLatin1String("a.cpp:2: "))) << found[1].toStdString();
    EXPECT_TRUE(found[2].startsWith(QLatin1String("a.cpp:3: "))) << found[2].toStdString();
}
