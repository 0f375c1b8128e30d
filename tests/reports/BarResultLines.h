#pragma once
// Result lines of bar plans for the tests, sizes in millimetres.

#include "workspace/ResultLine.h"

namespace barlines {

inline qint64 tenths(double mm) { return qint64(mm * 10 + 0.5); }

// The P line of a bar (trims left and right, kerf); a remnant bar with its id.
inline QString barPlan(const QString& material, double length, int count = 1, const QString& remnantId = {},
                       double leftTrim = 0, double rightTrim = 0, double kerf = 4)
{
    resultline::PlanHeader h;
    h.material = material;
    h.length = tenths(length);
    h.width = 1;
    h.kerf = tenths(kerf);
    h.trims[0] = tenths(leftTrim);
    h.trims[1] = tenths(rightTrim);
    h.count = count;
    h.remnant = !remnantId.isEmpty();
    h.remnantId = remnantId;
    return resultline::planLine(h);
}

// n pieces of an order row.
inline QString barPiece(int row, int n, double length)
{
    return resultline::partLine(resultline::Engine::Classic, row, QStringLiteral("S"), QString(), 0, 0, n, 1,
                                tenths(length), 1, false, 0, false, QString(), QString());
}

// The offcut at the end of a bar; a booked one carries its remnant number.
inline QString barRest(double length, const QString& remnantId = {})
{
    return resultline::remnantLine(resultline::Engine::Classic, remnantId, 0, 0, tenths(length), 1);
}

// The P line of a board plan.
inline QString boardPlan(const QString& material)
{
    resultline::PlanHeader h;
    h.material = material;
    h.length = 28000;
    h.width = 20700;
    h.kerf = 40;
    return resultline::planLine(h);
}

} // namespace barlines
