#pragma once
// Helpers shared by the tests: fixture paths and throw-away home folders.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// Folder of the test fixtures (tests/data) and of the demo data (demo/).
QString dataPath(const QString& relative = {});
QString demoPath(const QString& relative = {});
// Path of the built program.
QString programPath();

// A temporary folder that is removed at the end of the test.
class TempHome {
public:
    TempHome();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;
    // Copies every file of a folder (recursively) into this one.
    bool copyFrom(const QString& folder) const;
    bool writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
private:
    QTemporaryDir dir_;
};

} // namespace testsupport
