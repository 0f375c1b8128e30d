#pragma once
// A small table of variant cells with named columns, used where a report or
// an export collects rows before it prints or writes them. Rows and columns
// are numbered from 1; row 0 stands for the column names.
//
// A column is given as a variant: a number is taken as it stands; a text
// names a column by its name (exact case) or by its letter ("A" = column 1,
// "B" = column 2 ...), tried column by column. An unknown column raises
// TMemGridRangeError ("Invalid Col " + the text).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>

class TMemGridRangeError : public std::out_of_range {
public:
    explicit TMemGridRangeError(const QString& message)
        : std::out_of_range(message.toStdString()), text(message) {}
    QString text;
};

class TMemGrid {
public:
    explicit TMemGrid(const QStringList& columnNames = {});
    TMemGrid(std::initializer_list<const char*> columnNames);

    int Rows() const { return int(rows_.size()); }
    void SetRows(int count);
    int Cols() const { return int(names_.size()); }
    void SetCols(int count);

    int ColIndex(const QVariant& column) const;
    int AddRow(const QVariantList& values);
    void Clear() { SetRows(0); }

    QVariant GetValue(const QVariant& column, int row) const;
    QString GetText(const QVariant& column, int row) const;
    double GetFloat(const QVariant& column, int row) const;
    int GetInt(const QVariant& column, int row) const;
    void SetValue(const QVariant& column, int row, const QVariant& value);
    void SetText(const QVariant& column, int row, const QString& text) { SetValue(column, row, QVariant(text)); }
    void SetFloat(const QVariant& column, int row, double value) { SetValue(column, row, QVariant(value)); }
    void SetInt(const QVariant& column, int row, int value) { SetValue(column, row, QVariant(value)); }

    // First row of the column whose cell equals the value (with the text
    // flag: as texts, ignoring case); -1 when none. Remembered as FoundRow.
    int Find(const QVariant& column, const QVariant& value, bool asText);
    int FoundRow() const { return found_; }

    // Ascending by the first column, then by the second (an empty second
    // column means none), each as text (ignoring case) or as number; rows
    // that compare equal go by their row numbers at the moment of comparing.
    void Sort(const QVariant& first, const QVariant& second, bool firstAsText, bool secondAsText);
    void SortBy(const QVariant& column, bool asText) { Sort(column, QVariant(QString()), asText, false); }

private:
    int compareRows(int a, int b, int c1, int c2, bool t1, bool t2) const;
    void exchangeRows(int a, int b);
    void quickSort(int l, int r, int c1, int c2, bool t1, bool t2);

    QStringList names_;
    QList<QVariantList> rows_;
    int found_ = -1;
};
