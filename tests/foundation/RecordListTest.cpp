/*
 * Tests lists of fixed-length records held as raw bytes. TRecordList also has a text form that
 * starts with a two-byte length header. It reads each record's key from its leading length byte,
 * and it can search and sort by that key. Rec72 and make() build 72-byte records that the tests
 * add, read back and compare byte by byte.
 */
#include "foundation/RecordList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Laid out as the length byte, 31 key bytes, the price at offset 32 and 32 more bytes: 1 + 31 + 8
// + 32 = 72.
struct Rec72 {
    unsigned char keyLength;
    char key[31];
    double price;
    char rest[32];
};
static_assert(sizeof(Rec72) == 72);

Rec72 make(const char* key, double price)
{
    // Zero-initialised so unused key bytes and rest are zero, which the memcmp checks rely on.
    Rec72 r{};
    r.keyLength = static_cast<unsigned char>(std::strlen(key));
    std::memcpy(r.key, key, r.keyLength);
    r.price = price;
    return r;
}

} // namespace

TEST(RecordList, TextFormRoundTrip)
{
    TRecordList list(sizeof(Rec72));
    EXPECT_TRUE(list.GetTextStr().isEmpty());
    const Rec72 a = make("SPAN", 1.5), b = make("MDF", 2.25);
    EXPECT_EQ(list.AddRecord(&a), 0);
    EXPECT_EQ(list.AddRecord(&b), 1);
    const QByteArray text = list.GetTextStr();
    // Two header bytes plus two 72-byte records: 2 + 2 × 72 = 146.
    ASSERT_EQ(text.size(), 146);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 72);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0);

    TRecordList copy(sizeof(Rec72));
    copy.SetTextStr(text);
    ASSERT_EQ(copy.Count(), 2);
    Rec72 r{};
    copy.GetRecord(1, &r);
    EXPECT_EQ(std::memcmp(&r, &b, sizeof r), 0);
    EXPECT_EQ(copy.GetTextStr(), text);

    // A list of shorter records takes the first bytes of each; an incomplete
    // last record is dropped.
    TRecordList shorter(8);
    // The three extra bytes after the second record form an incomplete third one.
    shorter.SetTextStr(text + QByteArray("xyz"));
    ASSERT_EQ(shorter.Count(), 2);
    EXPECT_EQ(shorter.KeyOf(1), "MDF");
    // A list of longer records fills them with zeros.
    TRecordList longer(80);
    longer.SetTextStr(text);
    unsigned char buffer[80];
    // Preset to 0xFF so a zero in byte 79 can only come from the list's zero fill.
    std::memset(buffer, 0xFF, sizeof buffer);
    longer.GetRecord(0, buffer);
    EXPECT_EQ(buffer[79], 0);
    EXPECT_EQ(std::memcmp(buffer, &a, 72), 0);
    TRecordList none(72);
    none.SetTextStr(QByteArray("\x48\x00", 2));
    EXPECT_EQ(none.Count(), 0);
}

TEST(RecordList, KeysSortAndSearchIgnoringCase)
{
    TRecordList list(sizeof(Rec72));
    for (const char* k : {"SPAN", "\xC4nderung", "abc", "MDF"}) { // "Änderung" in 1252
        const Rec72 r = make(k, 0);
        list.AddRecord(&r);
    }
    EXPECT_EQ(list.IndexOfKey("ABC"), 2);
    EXPECT_EQ(list.IndexOfKey(QString::fromUtf8("änderung")), 1);
    EXPECT_EQ(list.IndexOfKey("none"), -1);
    list.Sort();
    // In byte order the key with the C4 byte would come after every ASCII letter, yet here it
    // comes second.
    EXPECT_EQ(list.KeyOf(0), "abc");
    EXPECT_EQ(list.KeyOf(1), QString::fromUtf8("Änderung"));
    EXPECT_EQ(list.KeyOf(2), "MDF");
    EXPECT_EQ(list.KeyOf(3), "SPAN");
    // A length byte beyond the record is cut to the record.
    unsigned char odd[4] = {200, 'a', 'b', 'c'};
    TRecordList small(4);
    small.AddRecord(odd);
    EXPECT_EQ(small.KeyOf(0), "abc");
    const Rec72 x = make("NEU", 9);
    list.PutRecord(0, &x);
    EXPECT_EQ(list.KeyOf(0), "NEU");
}

TEST(Reclist, RecordsOfTheWrongLengthLeaveTheBufferAlone)
{
    TReclist list(sizeof(Rec72));
    const Rec72 a = make("A", 1), b = make("B", 2);
    list.AddRecord(&a);
    list.Add(QByteArray("plain text"));
    Rec72 r = make("UNCHANGED", 0);
    // Entry 1 is the 10-byte plain text, not a 72-byte record, so r keeps the key length 9 of
    // UNCHANGED.
    list.GetRecord(1, &r);
    EXPECT_EQ(r.keyLength, 9);
    list.GetRecord(0, &r);
    EXPECT_EQ(r.price, 1.0);
    list.PutRecord(0, &b);
    EXPECT_EQ(list.Count(), 2);
    list.GetRecord(0, &r);
    EXPECT_EQ(r.price, 2.0);
}
