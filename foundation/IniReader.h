#pragma once
// Read-only reader of parameter files in the settings-file layout.
//
// Tolerant matching: section names match regardless of letter case and of
// blanks or control characters anywhere in the bracket line; keys regardless
// of case and of surrounding blanks. The rules are deliberately simple and
// must stay so, because the palletising parameter files rely on them:
//  - the file (Windows-1252) is read on the first read request, once; a file
//    that cannot be opened gives no lines and is not tried again;
//  - a line beginning with "//" is dropped;
//  - any line holding "[" anywhere is a section line (so "X=[1]" ends the
//    section before it);
//  - keys before the first section are found with the empty section;
//  - the value is the text after the first "=", trimmed; a matching line
//    without "=" gives the empty text.
// The reader never writes the file.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    QString ReadString(const QString& section, const QString& key, const QString& def);
    // The default when the value is missing or empty; otherwise ParseInt with
    // default 0, so a value that is not a number gives 0.
    int ReadInteger(const QString& section, const QString& key, int def);
    // The default when the value is missing or empty; otherwise true when the
    // value begins with "1", "J", "Y", "j" or "y".
    bool ReadBool(const QString& section, const QString& key, bool def);

    const QString& FileName() const { return fileName_; }

private:
    void load();
    // Finds the value; false when no line matches.
    bool find(const QString& section, const QString& key, QString* value);

    QString fileName_;
    bool loaded_ = false;
    QStringList lines_;
};
