#pragma once
// The few text and number routines the master-data layer uses, taken from the
// routine library: one place, so every back end converts alike.

#include "platform/Codepage.h"
#include "platform/LibText.h"

#include <QVariant>

namespace mdtext {

inline QString upper(const QString& s) { return UpperText(s); }
inline QString variantText(const QVariant& v) { return VarToTextDef(v, QString()); }
inline int variantInt(const QVariant& v) { return VarAsInt(v, 0); }
inline bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
inline double parseFloat(const QString& s, double def) { return ParseFloat(s, def); }
inline int parseInt(const QString& s, int def) { return ParseInt(s, def); }
inline QString formatGeneral(double x) { return FloatToStrGeneral(x); }
inline QString decode1252(const QByteArray& bytes) { return codepage::fromAnsi(bytes); }
inline QByteArray encode1252(const QString& text) { return codepage::toAnsi(text); }

} // namespace mdtext

