// Writes the workbook stream of each .xls file named on the command line to
// the folder named first, as seeds for the record reader's fuzz target.
//   workbook-stream-seeds OUTDIR FILE.xls...

#include "platform/BiffReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR FILE.xls...\n", argv[0]);
        return 2;
    }
    const QDir out(QFile::decodeName(argv[1]));
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        QFile in(QFile::decodeName(argv[i]));
        QByteArray stream;
        if (!in.open(QIODevice::ReadOnly)
            || platform::biff::extractWorkbookStream(in.readAll(), &stream) != platform::biff::Outcome::Read) {
            std::fprintf(stderr, "%s: no workbook stream\n", argv[i]);
            ++failed;
            continue;
        }
        QFile seed(out.filePath(QFileInfo(in.fileName()).fileName() + QStringLiteral(".stream")));
        if (!seed.open(QIODevice::WriteOnly) || seed.write(stream) != stream.size()) {
            std::fprintf(stderr, "%s: cannot be written\n", qPrintable(seed.fileName()));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
