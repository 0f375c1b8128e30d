#pragma once
// The edge parts list ("Kanten-Stückliste", page KantenStueckliste): the
// pieces of edge banding to cut for the boards of the order, for the
// bandings whose group in the edge table is "KSL" - per banding and piece
// length (the part's side with its oversize plus the banding's "Übermaß")
// how many pieces. Sorted by banding, longest piece first. An order without
// such a banding prints nothing.

#include <QString>
#include <QStringList>

// The document (the builder of code 31).
void PrintEdgePartsList(const QString& letter);
void RegisterEdgePartsListDocument();

// One line of the list.
struct TEdgePiece {
    QString Banding;
    QString Length;   // mm, one decimal
    int Quantity = 0;
};
// The lines of the current order, sorted.
QList<TEdgePiece> CollectEdgeParts();
// Adds pieces of a banding for a side of that size (nothing unless the
// banding's group is exactly "KSL").
void AddEdgePiece(QList<TEdgePiece>& list, const QString& banding, int quantity, double size);
