/*
 * Turns 20 random bytes into a shared value and runs the stream cipher. MsgKeyAgree overwrites the
 * caller's secret with key material and yields the public value to send; MsgRc4Init mixes a key
 * and builds the cipher state from it; MsgRc4Crypt advances that state with each byte. Both ends
 * must process the same bytes in the same order, since a skipped byte garbles what follows.
 */
#include "net/msg/msgutil.h"

#include "base/core/assert.h"
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "base/crypt/cryptconst.h"

#include <bit>
#include <cstring>
#include <strings.h>

namespace {

constexpr u32 KEY_WORDS = MSG_RC4_KEY_BYTES / 4;
// Room for a 512-bit number and the products the power needs.
constexpr u32 NUMBER_WORDS = 2 * MSG_KEY_VALUE_BYTES / 4 + 2;

u32 LoadLe32(const u8 *p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

void StoreLe32(u8 *p, u32 value) {
    p[0] = (u8)value;
    p[1] = (u8)(value >> 8);
    p[2] = (u8)(value >> 16);
    p[3] = (u8)(value >> 24);
}

} // namespace

void MsgRc4MixKey(u8 key[MSG_RC4_KEY_BYTES]) {
    u32 w[KEY_WORDS];
    for (u32 k = 0; k < KEY_WORDS; ++k) w[k] = LoadLe32(key + 4 * k);
    u32 a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    for (u32 r = 0; r < MSG_KEY_MIX_ROUNDS; ++r) {
        // Round 0 lets each bit of b choose between c and d; later rounds XOR the three. Reading
        // w[r] limits the round count to KEY_WORDS, 5.
        u32 f = r == 0 ? (b & c) | (~b & d) : b ^ c ^ d;
        u32 t = std::rotl(a, CRYPT_DERIVE_ROTATE_A) + f + e + MSG_KEY_MIX_CONSTANTS[r] + w[r];
        e = d;
        d = c;
        c = std::rotl(b, CRYPT_DERIVE_ROTATE_B);
        b = a;
        a = t;
    }
    // The original key words are added back, so undoing the rounds alone does not recover the key.
    const u32 mixed[KEY_WORDS] = {w[0] + a, w[1] + b, w[2] + c, w[3] + d, w[4] + e};
    for (u32 k = 0; k < KEY_WORDS; ++k) StoreLe32(key + 4 * k, mixed[k]);
    explicit_bzero(w, sizeof(w));
}

void MsgRc4Init(MsgRc4State *state, u32 keyBytes, const void *key) {
    ASSERT(state);
    ASSERT(key || !keyBytes);
    ASSERTMSG(keyBytes <= MSG_RC4_KEY_BYTES, "init");
    u8 block[MSG_RC4_KEY_BYTES] = {};
    if (keyBytes) memcpy(block, key, keyBytes < MSG_RC4_KEY_BYTES ? keyBytes : MSG_RC4_KEY_BYTES);
    MsgRc4MixKey(block);
    state->i = state->j = 0;
    for (u32 k = 0; k < 256; ++k) state->s[k] = (u8)k;
    u8 j = 0;
    for (u32 k = 0; k < 256; ++k) {
        u8 s = state->s[k];
        j = (u8)(j + s + block[k % MSG_RC4_KEY_BYTES]);
        state->s[k] = state->s[j];
        state->s[j] = s;
    }
    explicit_bzero(block, sizeof(block));
}

void MsgRc4Crypt(MsgRc4State *state, u32 bytes, const void *src, void *dst) {
    ASSERT(state);
    ASSERT((src && dst) || !bytes);
    // The u8 copies wrap at 256, and storing them back lets the next call continue the stream: 3
    // bytes then 5 encipher like 8 at once.
    u8 i = (u8)state->i, j = (u8)state->j;
    CryptRc4Stream(state->s, &i, &j, bytes, (const u8 *)src, (u8 *)dst);
    state->i = i;
    state->j = j;
}

void MsgKeyAgree(u32 paramBytes, const void *params, u8 secret[MSG_RC4_KEY_BYTES],
                 u8 publicValue[MSG_KEY_VALUE_BYTES], u32 *publicBytes) {
    ASSERT(secret);
    ASSERT(publicValue);
    ASSERT(publicBytes);
    *publicBytes = 0;
    auto block = (const u8 *)params;
    u32 sharedBytes = 0;
    u32 xWords[NUMBER_WORDS], sharedWords[NUMBER_WORDS], seedWords[NUMBER_WORDS];
    // The length is tested first, so a short or null block is never read.
    bool agree = paramBytes == MSG_KEY_PARAM_BYTES && block && LoadLe32(block) == MSG_KEY_PARAM_VERSION;
    {
        // The secret numbers work in the local word arrays, and this scope ends before those are
        // wiped.
        CBigNum p, x(xWords, NUMBER_WORDS), shared(sharedWords, NUMBER_WORDS);
        CBigNum seed(seedWords, NUMBER_WORDS);
        if (agree) {
            p = CBigNum::CBigNumFromBytes(MSG_KEY_VALUE_BYTES, block + 8);
            agree = !p.IsZero();
        }
        if (agree) {
            CBigNum g = CBigNum::CBigNumFromUint(LoadLe32(block + 4));
            CBigNum y = CBigNum::CBigNumFromBytes(MSG_KEY_VALUE_BYTES, block + 8 + MSG_KEY_VALUE_BYTES);
            // Must come before secret is cleared below, as it is the seed of the exponent.
            seed.SetBytes(MSG_RC4_KEY_BYTES, secret);
            x.SetRandom(8 * MSG_KEY_VALUE_BYTES, &seed);
            shared.PowMod(y, x, p);
            CBigNum pub;
            pub.PowMod(g, x, p);
            u32 bytes;
            const void *data = pub.GetData(&bytes);
            ASSERT(bytes <= MSG_KEY_VALUE_BYTES);
            if (bytes) memcpy(publicValue, data, bytes);
            *publicBytes = bytes;
        }
        // Runs for a rejected block too, so the random bytes never stay behind. A 12-byte shared
        // value leaves the last 8 bytes zero.
        memset(secret, 0, MSG_RC4_KEY_BYTES);
        const void *data = shared.GetData(&sharedBytes);
        if (sharedBytes)
            memcpy(secret, data, sharedBytes < MSG_RC4_KEY_BYTES ? sharedBytes : MSG_RC4_KEY_BYTES);
    }
    // The private exponent and the shared value must not outlive the agreement.
    explicit_bzero(xWords, sizeof(xWords));
    explicit_bzero(sharedWords, sizeof(sharedWords));
    explicit_bzero(seedWords, sizeof(seedWords));
}
