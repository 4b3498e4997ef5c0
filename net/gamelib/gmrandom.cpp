/*
 * Each draw folds the caller's buffer and four clock readings into a five-word pool, hashes the
 * pool, then XORs the digest over the buffer and back into the pool. Both public getters go
 * through Draw, which reads the clocks, takes the lock, seeds on first use and runs
 * RandomPoolStep. The step works only on its arguments, so a caller with a private pool needs no
 * lock.
 */
#include "net/gamelib/gmrandom.h"

#include "base/core/assert.h"
#include "base/crypt/crypt.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/random.h>

namespace {

constexpr u32 POOL_WORDS = RANDOM_POOL_BYTES / 4;
constexpr u32 IOPERF_POOL_A = 5;
constexpr u32 IOPERF_POOL_B = 4;

// The pool lock makes every draw see and leave the five words whole.
std::mutex s_poolLock;
u32 s_pool[POOL_WORDS];
bool s_seeded;

// Bytes are numbered by shift, not by address, so the host's byte order does not matter: byte 5 is
// bits 8 to 15 of pool[1].
u8 PoolByte(const u32 pool[POOL_WORDS], u32 k) {
    return (u8)(pool[k / 4] >> (8 * (k % 4)));
}
void PoolXorByte(u32 pool[POOL_WORDS], u32 k, u8 value) {
    pool[k / 4] ^= (u32)value << (8 * (k % 4));
}

// A pool that started at zero and met only clocks would make guessable secrets: the first draw of the
// process mixes in the system's random bytes.
void SeedLocked() {
    if (s_seeded) return;
    u8 seed[RANDOM_POOL_BYTES] = {};
    u32 got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop resumes behind what has arrived.
    while (got < sizeof(seed)) {
        ssize_t n = getrandom(seed + got, sizeof(seed) - got, 0);
        if (n <= 0) break;
        got += (u32)n;
    }
    for (u32 k = 0; k < got; ++k) PoolXorByte(s_pool, k, seed[k]);
    explicit_bzero(seed, sizeof(seed));
    s_seeded = true;
}

} // namespace

u32 RandomPoolStep(u32 pool[5], const RandomPoolClocks &clocks, u32 bytes, void *buffer) {
    ASSERT(pool);
    ASSERT(bytes && buffer);
    auto *out = (u8 *)buffer;
    // At least 20 steps, so that a short buffer still reaches all pool bytes: 4 bytes are folded
    // in five times over.
    u32 steps = bytes <= RANDOM_POOL_BYTES ? RANDOM_POOL_BYTES : bytes;

    for (u32 n = 0, k = 0, j = 0; n < steps; ++n) {
        PoolXorByte(pool, k, out[j]);
        k = k + 1 == RANDOM_POOL_BYTES ? 0 : k + 1;
        j = j + 1 == bytes ? 0 : j + 1;
    }

    pool[0] ^= clocks.timeMs;
    pool[1] ^= std::rotl(pool[0], 1);
    pool[2] ^= clocks.systemTimeLow;
    pool[3] ^= std::rotl(pool[0], 1);
    pool[0] ^= clocks.ioCounter5;
    pool[1] ^= std::rotl(pool[0], 1);
    pool[2] ^= clocks.ioCounter4;
    pool[3] ^= std::rotl(pool[0], 1);

    u8 poolBytes[RANDOM_POOL_BYTES];
    for (u32 k = 0; k < RANDOM_POOL_BYTES; ++k) poolBytes[k] = PoolByte(pool, k);
    u8 digest[CRYPT_SHA1_DIGEST_BYTES];
    CryptHash(CRYPT_ALG_SHA1, digest, sizeof(poolBytes), poolBytes);

    // The same walk in reverse: with a 4-byte buffer, out[0] takes digest bytes 0, 4, 8, 12 and
    // 16.
    for (u32 n = 0, k = 0, j = 0; n < steps; ++n) {
        out[j] ^= digest[k];
        k = k + 1 == RANDOM_POOL_BYTES ? 0 : k + 1;
        j = j + 1 == bytes ? 0 : j + 1;
    }

    u32 lastWord = 0;
    for (u32 w = 0; w < POOL_WORDS; ++w) {
        u32 word = (u32)digest[4 * w] | ((u32)digest[4 * w + 1] << 8) | ((u32)digest[4 * w + 2] << 16) |
                   ((u32)digest[4 * w + 3] << 24);
        pool[w] ^= word;
        lastWord = word;
    }
    explicit_bzero(poolBytes, sizeof(poolBytes));
    explicit_bzero(digest, sizeof(digest));
    return lastWord;
}

namespace {

u32 Draw(u32 bytes, void *buffer) {
    ASSERT(bytes && buffer);
    RandomPoolClocks clocks;
    clocks.timeMs = ExeTimeGetMs();
    clocks.systemTimeLow = (u32)ExeTimeGetSystemTime();
    clocks.ioCounter5 = ExeIoPerfGet(IOPERF_POOL_A);
    clocks.ioCounter4 = ExeIoPerfGet(IOPERF_POOL_B);
    std::lock_guard<std::mutex> lock(s_poolLock);
    SeedLocked();
    return RandomPoolStep(s_pool, clocks, bytes, buffer);
}

} // namespace

void RandomPoolGet(u32 bytes, void *buffer) {
    Draw(bytes, buffer);
}

u32 RandomPoolSeed(void *buffer) {
    return Draw(4, buffer);
}

void RandomPoolTestReset() {
    std::lock_guard<std::mutex> lock(s_poolLock);
    memset(s_pool, 0, sizeof(s_pool));
    // Counting as seeded keeps the system's random bytes out, so later draws depend on clocks and
    // buffers alone.
    s_seeded = true;
}
