#pragma once
// The thinnest strip a cut takes off, shared by the engines that write the
// result lines and the saw files that read them.

#include <QtGlobal>

namespace resultline {

// In tenths of a millimetre: a strip of at most this size is what is left
// where a plan's last strip ends a tenth short of the board. It holds no
// material: no saw file cuts it off or apart, and it is never an offcut (no
// R line, no remnant).
constexpr qint64 SliverTenths = 1;

// An offcut of that kind: on a board one no longer or no wider than
// SliverTenths, on a bar (whose width is the bar's own) one no longer.
constexpr bool IsSliver(qint64 length, qint64 width, bool bar)
{
    return length <= SliverTenths || (!bar && width <= SliverTenths);
}

} // namespace resultline
