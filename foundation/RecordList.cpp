/*
 * Keeps records as byte strings of the record size, copies them into caller buffers, reads each
 * record's length-prefixed key for lookup and sorting, and converts TRecordList to and from its
 * binary text form.
 */
#include "foundation/RecordList.h"

#include "platform/Codepage.h"
#include "foundation/MasterTableFile.h"

#include <algorithm>
#include <cstring>

int TRecordList::AddRecord(const void* record)
{
    return Add(QByteArray(static_cast<const char*>(record), size_));
}

void TRecordList::GetRecord(int index, void* buffer) const
{
    const QByteArray& e = Get(index);
    // Zeroing first means an entry shorter than the record size leaves the rest of the buffer
    // zero.
    std::memset(buffer, 0, size_);
    std::memcpy(buffer, e.constData(), std::min<qsizetype>(e.size(), size_));
}

void TRecordList::PutRecord(int index, const void* record)
{
    entries_[index] = QByteArray(static_cast<const char*>(record), size_);
}

QString TRecordList::keyOfBytes(const QByteArray& record)
{
    if (record.isEmpty())
        return QString();
    // The length byte is capped at the bytes after it: a 5-byte record with byte 0 = 10 gives a
    // 4-character key.
    const int n = std::min<int>(static_cast<unsigned char>(record.at(0)), int(record.size()) - 1);
    return codepage::fromAnsi(record.mid(1, n));
}

QString TRecordList::KeyOf(int index) const { return keyOfBytes(Get(index)); }

int TRecordList::IndexOfKey(const QString& key) const
{
    for (int i = 0; i < Count(); ++i)
        if (mastertable::compareTextNoCase(KeyOf(i), key) == 0)
            return i;
    return -1;
}

void TRecordList::Sort()
{
    // Stable, so records whose keys are equal ignoring case keep their list order.
    std::stable_sort(entries_.begin(), entries_.end(), [](const QByteArray& a, const QByteArray& b) {
        return mastertable::compareTextNoCase(keyOfBytes(a), keyOfBytes(b)) < 0;
    });
}

QByteArray TRecordList::GetTextStr() const
{
    if (entries_.isEmpty())
        return QByteArray();
    QByteArray text;
    text.reserve(2 + qsizetype(size_) * entries_.size());
    // Low byte first: size 300 is stored as 44, then 1.
    text.append(char(size_ & 0xFF));
    text.append(char(size_ >> 8));
    for (const QByteArray& e : entries_) {
        QByteArray record = e.left(size_);
        // An entry of another length, as Add allows, is cut or zero-padded to the record size.
        if (record.size() < size_)
            record.append(QByteArray(size_ - record.size(), '\0'));
        text.append(record);
    }
    return text;
}

void TRecordList::SetTextStr(const QByteArray& text)
{
    Clear();
    if (text.size() <= 2)
        return;
    const int stored = static_cast<unsigned char>(text.at(0)) | (static_cast<unsigned char>(text.at(1)) << 8);
    if (stored == 0)
        return;
    // At least the list's size, since AddRecord copies that many bytes; the extra zeros pad
    // shorter stored records.
    QByteArray buffer(std::max<int>(stored, size_), '\0');
    for (qsizetype offset = 2; offset + stored <= text.size(); offset += stored) {
        buffer.fill('\0');
        std::memcpy(buffer.data(), text.constData() + offset, stored);
        AddRecord(buffer.constData());
    }
}

int TReclist::AddRecord(const void* record)
{
    return Add(QByteArray(static_cast<const char*>(record), size_));
}

void TReclist::GetRecord(int index, void* buffer) const
{
    const QByteArray& e = Get(index);
    if (e.size() != size_)
        return;
    std::memcpy(buffer, e.constData(), size_);
}

void TReclist::PutRecord(int index, const void* record)
{
    // Replaces the entry by removing it, then inserting at the same index.
    Delete(index);
    Insert(index, QByteArray(static_cast<const char*>(record), size_));
}
