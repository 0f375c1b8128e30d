#pragma once
// Lists of fixed-size binary records (plain structures of the caller, copied
// byte for byte), one record per entry.
//
// TRecordList also knows the key at the start of each record (byte 0 the
// length n, bytes 1..n the characters in Windows-1252), sorts by it and has a
// binary text form: the record size as 2 bytes little-endian, then the
// records in list order; an empty list has the empty text.
// TReclist is the simpler list without keys.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// The entries of a record list: byte strings.
class TByteStringList {
public:
    virtual ~TByteStringList() = default;
    int Count() const { return int(entries_.size()); }
    const QByteArray& Get(int index) const { return entries_.at(index); }
    int Add(const QByteArray& entry)
    {
        entries_.append(entry);
        return int(entries_.size()) - 1;
    }
    void Insert(int index, const QByteArray& entry) { entries_.insert(index, entry); }
    void Delete(int index) { entries_.removeAt(index); }
    void Clear() { entries_.clear(); }

protected:
    QList<QByteArray> entries_;
};

class TRecordList : public TByteStringList {
public:
    explicit TRecordList(uint16_t recordSize) : size_(recordSize) {}
    uint16_t RecordSize() const { return size_; }

    int AddRecord(const void* record);
    void GetRecord(int index, void* buffer) const;
    void PutRecord(int index, const void* record);
    // The key of a record; a length byte beyond the record is cut to it.
    QString KeyOf(int index) const;
    int IndexOfKey(const QString& key) const;
    // By key, ascending, ignoring case.
    void Sort();
    QByteArray GetTextStr() const;
    // Rebuilds the list from a text form. Records of another stored size are
    // cut to the list's size or filled up with zeros; an incomplete last
    // record is dropped.
    void SetTextStr(const QByteArray& text);

private:
    static QString keyOfBytes(const QByteArray& record);
    uint16_t size_;
};

class TReclist : public TByteStringList {
public:
    explicit TReclist(int recordSize) : size_(recordSize) {}
    int RecordSize() const { return size_; }
    int AddRecord(const void* record);
    // Leaves the buffer untouched when the entry has another length.
    void GetRecord(int index, void* buffer) const;
    void PutRecord(int index, const void* record);

private:
    int size_;
};
