// The switch over algorithm numbers, and the derivation of RC4 keys from seeds.
#include "base/crypt/crypt.h"

#include "base/core/assert.h"
#include "base/crypt/cryptconst.h"
#include "base/crypt/cryptsha.h"

#include <bit>
#include <cstring>

namespace {

// Since this never returns, the switches below can end in it without a return value after them.
[[noreturn]] void NoValidAlgorithm() {
    FATAL("No valid case for switch variable 'algorithm'");
}

} // namespace

void CryptHash(u32 algorithm, void *digest, u32 bytes, const void *data) {
    const void *buffers[1] = {data};
    CryptHashBuffers(algorithm, digest, 1, &bytes, buffers);
}

// One state runs through all the buffers, so the digest depends on the joined bytes and not on
// where they are split. A count of 0 gives the digest of the empty message.
void CryptHashBuffers(u32 algorithm, void *digest, u32 count, const u32 *sizes, const void *const *data) {
    ASSERT(digest);
    ASSERT(sizes || !count);
    ASSERT(data || !count);
    CryptShaState state;
    switch (algorithm) {
    case CRYPT_ALG_SHA1:
        CryptSha1Init(&state);
        for (u32 k = 0; k < count; ++k) CryptSha1Update(&state, sizes[k], data[k]);
        CryptSha1Final(&state, digest);
        break;
    case CRYPT_ALG_SHA256:
        CryptSha256Init(&state);
        for (u32 k = 0; k < count; ++k) CryptSha256Update(&state, sizes[k], data[k]);
        CryptSha256Final(&state, digest);
        break;
    default: NoValidAlgorithm();
    }
}

HCryptKey CryptKeyCreate(u32 algorithm, u32 bytes, const void *data) {
    switch (algorithm) {
    case CRYPT_ALG_RC4:
        return (HCryptKey)HandleCreate(CryptKeyCreateRc4(bytes, data), CRYPT_KEY_TYPE_NAME,
                                       CRYPT_KEY_ACCESS_KEY, nullptr, nullptr);
    default: NoValidAlgorithm();
    }
}

void CryptKeyTransform(HCryptKey key, TArray<u8> *out, u32 bytes, const void *data) {
    auto *object = (CCryptKey *)HandleGetObject(key, CRYPT_KEY_ACCESS_KEY);
    ASSERT(object);
    object->Transform(0, out, bytes, data);
}

void CryptKeyDerive(u32 algorithm, u32 reserved, u32 bytes, const void *data, TArray<u8> *out) {
    if (algorithm != CRYPT_ALG_RC4) NoValidAlgorithm();
    ASSERT(out);
    ASSERTMSG(data || !bytes, "buffer || !bytes");

    // Fold the seed into 20 bytes: a short seed repeats cyclically, a long one is XORed in from byte 20
    // on. An empty seed folds to zeros.
    u8 folded[CRYPT_DERIVED_KEY_BYTES] = {};
    auto seed = (const u8 *)data;
    if (bytes) {
        // A seed of 8 bytes fills folded[8] from seed[0] and folded[19] from seed[3]. The
        // remainder by bytes is why an empty seed must not get here.
        for (u32 k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k) folded[k] = seed[k % bytes];
        // With 25 bytes, seed[20] to seed[24] are XORed into folded[0] to folded[4]; up to 20
        // bytes this loop does nothing.
        for (u32 k = CRYPT_DERIVED_KEY_BYTES; k < bytes; ++k) folded[k % CRYPT_DERIVED_KEY_BYTES] ^= seed[k];
    }

    u32 w[5];
    for (u32 k = 0; k < 5; ++k) {
        const u8 *p = folded + 4 * k;
        // Built byte by byte, so the words are the same on a host of either byte order.
        w[k] = (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
    }
    u32 a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    for (u32 r = 0; r < CRYPT_DERIVE_ROUNDS; ++r) {
        u32 f = r < CRYPT_DERIVE_CHOICE_ROUNDS ? (b & c) | (~b & d) : b ^ c ^ d;
        // Taken from all five old words before they shift down. The index r % 5 brings each folded
        // word in four times over the 20 rounds.
        u32 t = std::rotl(a, CRYPT_DERIVE_ROTATE_A) + f + e + CRYPT_DERIVE_ROUND_CONSTANTS[r] + w[r % 5];
        e = d;
        d = c;
        c = std::rotl(b, CRYPT_DERIVE_ROTATE_B);
        b = a;
        a = t;
    }
    u32 mixed[5] = {w[0] + a, w[1] + b, w[2] + c, w[3] + d, w[4] + e};

    // The seed is not read after the folding, so resizing out here does no harm even when data
    // points into it.
    out->SetCount(CRYPT_DERIVED_KEY_BYTES);
    u8 *dst = out->Ptr();
    for (u32 k = 0; k < 5; ++k) {
        dst[4 * k] = (u8)mixed[k];
        dst[4 * k + 1] = (u8)(mixed[k] >> 8);
        dst[4 * k + 2] = (u8)(mixed[k] >> 16);
        dst[4 * k + 3] = (u8)(mixed[k] >> 24);
    }
}
