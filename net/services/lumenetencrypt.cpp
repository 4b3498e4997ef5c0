/*
 * Turns an account name and password into one RSA block for the login server.
 * LoginEncryptCredentials joins the two as UTF-8, pads and masks them with SHA-1 and LoginMgf1Xor,
 * then raises the result to the public exponent under the modulus from LoginGetKeyModulus. That
 * modulus is loaded on first use, from a setting or the built-in table, and then kept for the
 * process. The bignum inputs run least significant byte first, the padded block and the output the
 * other way.
 */
#include "net/services/lumenetencrypt.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "base/os/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/gamelib/gmrandom.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const u8 s_builtInModulus[LOGIN_KEY_BYTES] = {
#include "net/services/loginkeymodulus.inc"
};

const char MODULUS_ENV[] = "TN_LOGIN_KEY_MODULUS";
const wchar MODULUS_VALUE[] = u"LoginKeyModulus";
const wchar PROGRAM_KEY[] = u"Software\\Kestrova\\Tarnhollow";
constexpr u32 MODULUS_TEXT_CHARS = 2 * LOGIN_KEY_BYTES;
constexpr u32 DB_BYTES = LOGIN_KEY_BYTES - LOGIN_HASH_BYTES - 1;

std::once_flag s_loadOnce;
u8 s_modulus[LOGIN_KEY_BYTES];

void LoadModulus() {
    // Two characters past the digits: one for the terminator, one so that a 513-digit setting
    // still measures too long instead of being cut to an acceptable 512.
    char text[MODULUS_TEXT_CHARS + 2] = {};
    const char *env = getenv(MODULUS_ENV);
    if (env && *env) {
        // A non-empty variable decides alone: if its text is malformed, the built-in modulus
        // follows, not the registry value.
        StrCopyA(text, env, arrsize(text));
    } else if (OsRegKey key = OsRegOpenKey(OS_REG_USER, PROGRAM_KEY, OS_REG_READ)) {
        wchar value[MODULUS_TEXT_CHARS + 2] = {};
        OsRegGetString(key, MODULUS_VALUE, arrsize(value), value);
        OsRegCloseKey(key);
        StrToUtf8(text, value, arrsize(text));
    }
    if (text[0] && LoginKeyModulusFromText(text, s_modulus)) return;
    if (text[0])
        LogPrintfA(2, "LoginKeyModulus: not %u hexadecimal digits; the built-in modulus is used",
                   MODULUS_TEXT_CHARS);
    memcpy(s_modulus, s_builtInModulus, LOGIN_KEY_BYTES);
}

// SHA-1 in the standard byte order: CryptHash stores each digest word little-endian.
void Sha1(void *digest, u32 bytes, const void *data) {
    u8 words[LOGIN_HASH_BYTES];
    CryptHash(CRYPT_ALG_SHA1, words, bytes, data);
    u8 *out = (u8 *)digest;
    // Reverses the bytes inside each 4-byte word: out[0] comes from words[3], out[5] from
    // words[6].
    for (u32 k = 0; k < LOGIN_HASH_BYTES; ++k) out[k] = words[(k & ~3u) + 3 - (k & 3)];
}

void Wipe(void *data, u32 bytes) {
    // Volatile keeps the compiler from dropping writes to memory that is about to be freed.
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}

} // namespace

const u8 *LoginGetKeyModulus() {
    std::call_once(s_loadOnce, LoadModulus);
    return s_modulus;
}

void LoginMgf1Xor(const void *seed, u32 seedBytes, void *data, u32 dataBytes) {
    ASSERT(seed || !seedBytes);
    ASSERT(data || !dataBytes);
    u8 input[DB_BYTES + 4];
    ASSERT(seedBytes <= DB_BYTES);
    memcpy(input, seed, seedBytes);
    u8 *out = (u8 *)data;
    for (u32 counter = 0, done = 0; done < dataBytes; ++counter) {
        input[seedBytes] = (u8)(counter >> 24);
        input[seedBytes + 1] = (u8)(counter >> 16);
        input[seedBytes + 2] = (u8)(counter >> 8);
        input[seedBytes + 3] = (u8)counter;
        u8 digest[LOGIN_HASH_BYTES];
        Sha1(digest, seedBytes + 4, input);
        // A 235-byte data block takes 12 digests, and the last gives only 15 bytes.
        u32 take = dataBytes - done < LOGIN_HASH_BYTES ? dataBytes - done : LOGIN_HASH_BYTES;
        for (u32 k = 0; k < take; ++k) out[done + k] ^= digest[k];
        done += take;
    }
    Wipe(input, sizeof(input));
}

u32 LoginEncryptCredentials(u32 dstBytes, void *dst, const wchar *accountName, const wchar *password) {
    ASSERT(dst);
    ASSERT(accountName);
    ASSERT(password);
    // "%s:%s" as UTF-8 of single units, at most 3 bytes per unit.
    u32 nameChars = StrLen(accountName), passwordChars = StrLen(password);
    u32 wideChars = nameChars + passwordChars + 2;
    wchar *wide = (wchar *)ALLOC(wideChars * sizeof(wchar));
    memcpy(wide, accountName, nameChars * sizeof(wchar));
    wide[nameChars] = u':';
    memcpy(wide + nameChars + 1, password, passwordChars * sizeof(wchar));
    wide[nameChars + 1 + passwordChars] = 0;
    u32 textBytes = 3 * wideChars * (u32)sizeof(wchar);
    char *text = (char *)ALLOC(textBytes);
    u32 srcBytes = StrToUtf8(text, wide, textBytes);
    Wipe(wide, wideChars * sizeof(wchar));
    MemFree(wide);
    // The limit counts UTF-8 bytes, so it is checked after conversion; beyond 214 the subtraction
    // for zeros would wrap.
    ASSERTMSG(srcBytes <= LOGIN_KEY_BYTES - 2 * LOGIN_HASH_BYTES - 2,
              "srcBytes <= destBytes - 2 * HASH_LEN - 2");

    // Layout: a zero byte, 20 seed bytes, 235 data block bytes. The leading zero keeps the number
    // below the modulus, whose top bit is set.
    u8 em[LOGIN_KEY_BYTES];
    u8 *seed = em + 1, *db = em + 1 + LOGIN_HASH_BYTES;
    em[0] = 0;
    Sha1(db, 0, "");
    // A 20-byte text leaves 194 zeros: 20 + 194 + 1 + 20 = 235. The 0x01 marks where they end.
    u32 zeros = LOGIN_KEY_BYTES - srcBytes - 2 * LOGIN_HASH_BYTES - 2;
    memset(db + LOGIN_HASH_BYTES, 0, zeros);
    db[LOGIN_HASH_BYTES + zeros] = 0x01;
    memcpy(db + LOGIN_HASH_BYTES + zeros + 1, text, srcBytes);
    Wipe(text, textBytes);
    MemFree(text);
    RandomPoolGet(LOGIN_HASH_BYTES, seed);
    // The data block is masked with the plain seed first, then the seed with the masked block, so
    // the receiver can recover the seed and then the data.
    LoginMgf1Xor(seed, LOGIN_HASH_BYTES, db, DB_BYTES);
    LoginMgf1Xor(db, DB_BYTES, seed, LOGIN_HASH_BYTES);

    // m = EM read big-endian; c = m^e mod n.
    u8 reversed[LOGIN_KEY_BYTES];
    for (u32 k = 0; k < LOGIN_KEY_BYTES; ++k) reversed[k] = em[LOGIN_KEY_BYTES - 1 - k];
    static const u8 exponentBytes[3] = {0x01, 0x00, 0x01};
    CBigNum m = CBigNum::CBigNumFromBytes(LOGIN_KEY_BYTES, reversed);
    CBigNum e = CBigNum::CBigNumFromBytes(3, exponentBytes);
    CBigNum n = CBigNum::CBigNumFromBytes(LOGIN_KEY_BYTES, LoginGetKeyModulus());
    CBigNum c;
    c.PowMod(m, e, n);
    Wipe(em, sizeof(em));
    Wipe(reversed, sizeof(reversed));

    u32 outBytes = LOGIN_KEY_BYTES;
    ASSERTMSG(dstBytes >= outBytes, "dstBytes >= outBytes");
    u32 cBytes;
    const u8 *cData = (const u8 *)c.GetData(&cBytes);
    u8 *out = (u8 *)dst;
    // Fills from the end; a result shorter than 256 bytes gets zeros in front, so with cBytes 255
    // out[0] is 0.
    for (u32 k = 0; k < outBytes; ++k) out[outBytes - 1 - k] = k < cBytes ? cData[k] : 0;
    return outBytes;
}
