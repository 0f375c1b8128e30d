/*
 * Computes SHA-256 digests, choosing at run time between a portable block function and one built
 * on x86 SHA instructions. Both block functions update the same eight-word state in place, one
 * 64-byte block at a time, so either can continue the other's work. sha256 sends the caller's
 * whole blocks straight through, then builds and sends a padded tail of one or two blocks. The
 * choice lives in a lazily created atomic flag that setShaInstructions can change; each digest
 * reads it once.
 */
#include "platform/Digest.h"

#include <QtEndian>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORIX_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace digest {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using Blocks = void (*)(uint32_t* state, const uchar* data, size_t blocks);

// The 64-byte blocks in plain integer arithmetic, for any processor.
void blocksPlain(uint32_t* state, const uchar* data, size_t blocks)
{
    // The state carries over from block to block, so sha256 can hand the whole blocks and the
    // padded tail over in two separate calls.
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = qFromBigEndian<quint32>(data + 4 * i);
        // Expands the 16 loaded words to 64, each new word built from four earlier ones.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 8
        // Only a and e get fresh values in a round; the other six words each shift down one place.
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                kRound[i] + w[i];
            const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added onto the state it started from, wrapping modulo 2^32.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef QUORIX_SHA_INSTRUCTIONS

bool processorHasSha()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// The blocks with the processor's SHA instructions: four rounds a step, the
// state held as the instructions want it (A, B, E, F and C, D, G, H).
__attribute__((target("sha,sse4.1,ssse3"))) void blocksSha(uint32_t* state, const uchar* data, size_t blocks)
{
    // This mask does for the loaded message words what qFromBigEndian does in blocksPlain.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        __m128i w[4];
#pragma GCC unroll 16
        // Each step runs four rounds as two rnds2 calls: the first uses the low half of message,
        // the second the high half moved down by the 0x0E shuffle. w is a ring of four vectors of
        // schedule words computed ahead with msg1 and msg2. The i ranges stop that work once all
        // 64 words exist; for example, at i = 3, w[0] becomes words 16 to 19.
        for (int i = 0; i < 16; ++i) {
            if (i < 4)
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteOrder);
            __m128i message = _mm_add_epi32(w[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            if (i >= 3 && i <= 14) {
                __m128i& next = w[(i + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[i % 4], w[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w[i % 4]);
            }
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            if (i >= 1 && i <= 12)
                w[(i + 3) % 4] = _mm_sha256msg1_epu32(w[(i + 3) % 4], w[i % 4]);
        }
        // The same add-back as at the end of each block in blocksPlain.
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    // Restores the plain word order before storing, so the state can go on to blocksPlain or be
    // written out.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

#else

bool processorHasSha() { return false; }

#endif

std::atomic<bool>& useSha()
{
    // A function-local static is created once, in a thread-safe way, so the processor is queried
    // only on the first call.
    static std::atomic<bool> use{processorHasSha()};
    return use;
}

Blocks blocksInUse()
{
#ifdef QUORIX_SHA_INSTRUCTIONS
    // A relaxed load is enough here, because the flag only picks a function and orders no other
    // data.
    if (useSha().load(std::memory_order_relaxed))
        return blocksSha;
#endif
    return blocksPlain;
}

} // namespace

QByteArray sha256(QByteArrayView bytes)
{
    uint32_t state[8];
    std::memcpy(state, kStart, sizeof state);
    // Fixed once per call, so a switch made during a digest never mixes the two functions on one
    // state.
    const Blocks blocks = blocksInUse();
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const size_t size = size_t(bytes.size());
    // Whole blocks are read straight from the caller's bytes without copying.
    const size_t whole = size / 64;
    if (whole > 0)
        blocks(state, data, whole);
    // The last bytes, a 1 bit, zeros and the length in bits: one block or two.
    uchar tail[128] = {};
    const size_t rest = size % 64;
    if (rest > 0)
        std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The tail needs rest bytes, one 0x80 byte and 8 length bytes. With rest 55 that is 64 bytes,
    // one block; with rest 56 it is 65, so two blocks. With an empty input only 0x80 and the
    // length are sent, in one block.
    const size_t tailBlocks = rest + 1 + 8 <= 64 ? 1 : 2;
    // The length is the input size in bits, stored big-endian in the last 8 bytes of the last tail
    // block.
    qToBigEndian<quint64>(quint64(size) * 8, tail + tailBlocks * 64 - 8);
    blocks(state, tail, tailBlocks);
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        qToBigEndian<quint32>(state[i], out.data() + 4 * i);
    return out;
}

bool shaInstructions()
{
    return useSha().load();
}

void setShaInstructions(bool on)
{
    // A request to turn the instructions on is dropped when the processor lacks them; turning them
    // off always takes effect.
    useSha().store(on && processorHasSha());
}

} // namespace digest
