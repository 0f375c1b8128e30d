#pragma once
// Altendorf CATS saw files: one file "<name>.NNNN.SAW" per cutting plan, in
// the CATS template format: a fixed header, then the cut records (ACUT), the
// regions of the guillotine decomposition (BLOCK) and the single cut lines
// (LINE).

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Fixed point with one decimal and ".", no leading blanks or zeros ("2800.0").
QString AltendorfNumber(double value);

// The two mode letters of a cut of size b ('W' along x, 'S' along y) in a
// region: "LP" for the long mode, else "PL".
QString ChooseSawMode(QChar direction, double b, double regionWidth, double regionHeight);

// The file of plan n: the chosen file with its extension replaced by "."
// + n in four digits + ".SAW".
QString AltendorfFileName(const QString& fileName, int plan);

struct AltendorfOptions {
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    // Remark of an order-grid row (SG_Quorix column 3).
    std::function<QString(int row)> remark;
};

struct AltendorfFile {
    int plan = 0;         // plan number (every P line counts)
    QString path;         // AltendorfFileName(fileName, plan)
    QStringList lines;    // without line ends
    int cuts = 0;         // recorded cuts
    // Rows of the blocks straight cuts could not free (a layout that is not
    // guillotine): such a file is never written.
    QList<int> unresolved;
};
// The files of a result; plans without part blocks (bar plans) give none.
QList<AltendorfFile> AltendorfFiles(const QStringList& result, const QString& fileName,
                                    const AltendorfOptions& options);

// Every "<name>.<four or more digits>.SAW" beside fileName (paths on disk).
QStringList OldSawFiles(const QString& fileName);
// Removes them; the names that could not be removed.
QStringList DeleteOldSawFiles(const QString& fileName);
