#pragma once
// The board list with feedback numbers: one line per physical board to be cut,
// numbered on from the PDF documents' running number, with its parts and the
// remnant it leaves, so the workshop can report a board back by its number.

#include <QString>
#include <QStringList>
#include <functional>

struct BoardFeedbackSettings {
    bool trimLeft = false;      // Anschnitt_links
    bool trimTop = false;       // Anschnitt_oben
    QString wasteHeading;       // [Optimierung] Verschnitt; empty: no waste column
    QString wasteLarge, wasteSmall; // VerschnittKurzbezeichnung1 / 0
    double wasteMinimum = 0;    // VerschnittMindestGröße, m²

    static BoardFeedbackSettings fromSettings();
};

// The lines of the list for the result lines, boards numbered from `first`;
// remarks(row) gives column 3 of an order row.
QStringList BoardFeedbackLines(const QStringList& result, int first, const BoardFeedbackSettings& s,
                               const std::function<QString(int row)>& remark);
