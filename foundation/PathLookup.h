#pragma once
// Paths on disk for names written the old way: "\" as separator and any
// letter case. Each part of the path is looked up without regard to case, so
// "QUORIX.INI" and "Quorix.INI" find the same file.

#include <QString>

// "\" becomes "/"; each existing part of the path is replaced by the entry of
// that name on disk (exact name first, else the first entry equal without
// regard to case). Parts that do not exist are kept as they stand.
QString DiskPath(const QString& path);

// Joins a folder and a name with one separator.
QString JoinDiskPath(const QString& folder, const QString& name);

// True when the path (after DiskPath) names an existing file.
bool DiskFileExists(const QString& path);
