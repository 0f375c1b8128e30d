#pragma once
// The job file of the outside AutoPanelSizer optimiser: the boards of the
// optimised plans with their trims, and the parts of the order grid.

#include <QList>
#include <QString>
#include <QStringList>

struct ApsSheet {
    double length = 0, width = 0;
    int count = 0;
};
struct ApsMaterial {
    QString key;
    double thickness = 0, kerf = 0;
    double trims[4] = {0, 0, 0, 0}; // left, right, top, bottom
    QString grain;
    QList<ApsSheet> sheets;
};
struct ApsPart {
    QString id;
    double length = 0, width = 0;
    QString material;
    int quantity = 0;
};

// Materials of the board plans in order of first appearance.
QList<ApsMaterial> CollectApsMaterials(const QStringList& result);
// Parts of the order grid with length, width and quantity above 0.
QList<ApsPart> CollectApsParts();
// The job text (UTF-8 declared; the caller writes it as UTF-8).
QString AutoPanelSizerJobText(const QString& fileName, const QList<ApsMaterial>& materials,
                              const QList<ApsPart>& parts);

// Writes "<name>_run.XML" beside fileName; false when nothing was optimised
// or the file could not be written (reported).
bool ExportAutoPanelSizerJob(const QString& fileName);
