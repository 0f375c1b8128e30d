#pragma once
// The few text and number routines the master-data layer uses, taken from the
// routine library: one place, so every back end converts alike.

#include "foundation/Codepage.h"
#include "foundation/LibText.h"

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

// File-name helpers of the master-data layer: the name of a table file is
// found in its folder without regard to case.
#include <QDir>
#include <QFileInfo>

namespace mdfiles {

// The existing file a path names, its file name compared without regard to
// case within the folder; "" when there is none.
inline QString findNoCase(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo::exists(p))
        return p;
    const QFileInfo fi(p);
    QDir dir = fi.dir();
    if (!dir.exists())
        return QString();
    const QString wanted = fi.fileName();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return QString();
}

inline QString diskPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

inline bool isRelative(const QString& path)
{
    return !(path.size() >= 2 && path.at(1) == QLatin1Char(':')) && !path.startsWith(QLatin1Char('/'))
        && !path.startsWith(QLatin1Char('\\'));
}

} // namespace mdfiles
