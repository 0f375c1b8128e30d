#pragma once
// The progress of an import of a long file: a window with the file's name, a
// bar and "Abbrechen", shown once the import has taken half a second (never
// in a batch run or when no one is there). A cancelled import stops at the
// next row and takes nothing of the file into the order.

#include <QElapsedTimer>
#include <QString>

class ImportProgress {
public:
    ImportProgress(const QString& fileName, qint64 total);
    // Closes the window.
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // At `done` of the total; false once the import is to stop.
    bool step(qint64 done);
    bool cancelled() const { return cancelled_; }

    // How often the window is asked (and the window system heard) at most;
    // tests set 0 to ask at every step.
    static int& IntervalMs();

private:
    QString file_;
    qint64 total_ = 0;
    QElapsedTimer sinceAsked_;
    bool cancelled_ = false;
};
