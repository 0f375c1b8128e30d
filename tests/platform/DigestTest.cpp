#include "platform/Digest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Both ways of working out the digest: with the processor's SHA
// instructions (where it has them) and without.
class BothWays : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        before_ = digest::shaInstructions();
        digest::setShaInstructions(GetParam());
    }
    void TearDown() override { digest::setShaInstructions(before_); }

private:
    bool before_ = false;
};

QByteArray reference(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

} // namespace

TEST_P(BothWays, KnownDigests)
{
    const struct {
        QByteArray text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digest::sha256(c.text).toHex(), QByteArray(c.hex)) << c.text.left(60).constData();
}

// Every length around the block and padding bounds, and a few files of a
// saw program's size and more, with bytes of every value.
TEST_P(BothWays, TheSameAsQtsForEveryLengthAroundTheBlockBounds)
{
    QRandomGenerator random(86);
    for (int size = 0; size <= 300; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(256));
        ASSERT_EQ(digest::sha256(bytes), reference(bytes)) << "size " << size;
    }
    for (const int size : {4095, 4096, 8191, 65536 + 17, 3 * 1024 * 1024 + 55}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(256));
        EXPECT_EQ(digest::sha256(bytes), reference(bytes)) << "size " << size;
        // A view into the middle of the bytes, not starting on a boundary.
        EXPECT_EQ(digest::sha256(QByteArrayView(bytes.constData() + 3, size - 10)), reference(bytes.mid(3, size - 10)));
    }
}

INSTANTIATE_TEST_SUITE_P(Digest, BothWays, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithShaInstructions" : "WithoutShaInstructions");
                         });

TEST(Digest, ShaInstructionsAreUsedOnlyWhereTheProcessorHasThem)
{
    const bool before = digest::shaInstructions();
    digest::setShaInstructions(false);
    EXPECT_FALSE(digest::shaInstructions());
    digest::setShaInstructions(true);
    const bool on = digest::shaInstructions();
    digest::setShaInstructions(before);
    // On a processor with them they are on from the start.
    EXPECT_EQ(before, on);
}
