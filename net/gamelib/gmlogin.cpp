/*
 * Builds the login hash from password and e-mail, then mixes that hash with two 32-bit words into
 * a proof, so the proof step needs the hash but not the password.
 */
#include "net/gamelib/gmlogin.h"

#include "base/core/assert.h"
#include "base/crypt/crypt.h"
#include "base/rtl/str.h"

#include <bit>
#include <cstring>
#include <strings.h>

static_assert(std::endian::native == std::endian::little,
              "the hashes read UTF-16 units and words as little-endian bytes");

namespace {

constexpr u32 GM_PASSWORD_MIN_CHARS = 7;

// Stops at maxChars, so a longer or unterminated string is read no further.
u32 BoundedLen(const wchar *str, u32 maxChars) {
    u32 n = 0;
    while (n < maxChars && str[n]) ++n;
    return n;
}

} // namespace

void GmLoginHash(const wchar *email, const wchar *password, u8 hash[GM_LOGIN_HASH_BYTES]) {
    ASSERT(email);
    ASSERT(password);
    ASSERT(hash);
    wchar text[GM_LOGIN_PASSWORD_MAX_CHARS + GM_LOGIN_EMAIL_MAX_CHARS];
    u32 passwordChars = BoundedLen(password, GM_LOGIN_PASSWORD_MAX_CHARS);
    u32 emailChars = BoundedLen(email, GM_LOGIN_EMAIL_MAX_CHARS);
    memcpy(text, password, passwordChars * sizeof(wchar));
    memcpy(text + passwordChars, email, emailChars * sizeof(wchar));
    // Only the e-mail part is folded: its case does not affect the hash, while the password's
    // does.
    StrLower(text + passwordChars, emailChars);
    CryptHash(CRYPT_ALG_SHA1, hash, (passwordChars + emailChars) * (u32)sizeof(wchar), text);
    // A plain memset of a buffer that is not read again could be optimised away.
    explicit_bzero(text, sizeof(text));
}

void GmLoginProof(u32 salt, u32 challenge, const u8 hash[GM_LOGIN_HASH_BYTES],
                  u8 proof[GM_LOGIN_HASH_BYTES]) {
    ASSERT(hash);
    ASSERT(proof);
    // 28 bytes without padding: salt at 0, challenge at 4, hash at 8.
    u8 data[8 + GM_LOGIN_HASH_BYTES];
    memcpy(data, &salt, sizeof(salt));
    memcpy(data + 4, &challenge, sizeof(challenge));
    memcpy(data + 8, hash, GM_LOGIN_HASH_BYTES);
    CryptHash(CRYPT_ALG_SHA1, proof, sizeof(data), data);
    explicit_bzero(data, sizeof(data));
}

bool GmPasswordIsLongEnough(const wchar *password) {
    ASSERT(password);
    return BoundedLen(password, GM_PASSWORD_MIN_CHARS) >= GM_PASSWORD_MIN_CHARS;
}
