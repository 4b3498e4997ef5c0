// Credential hash and proof of the account client, and the password length rule. Credentials handed in
// are never kept, logged or shown: the working copies are wiped before returning.
#pragma once

#include "base/core/types.h"

constexpr u32 GM_LOGIN_HASH_BYTES = 20;
constexpr u32 GM_LOGIN_PASSWORD_MAX_CHARS = 100;
constexpr u32 GM_LOGIN_EMAIL_MAX_CHARS = 63;

// SHA-1 over the UTF-16LE units of the password (at most 100 characters) followed by the e-mail (at most
// 63 characters) with A-Z in lower case, without terminators.
void GmLoginHash(const wchar *email, const wchar *password, u8 hash[GM_LOGIN_HASH_BYTES]);
// SHA-1 over {u32 salt, u32 challenge, the 20-byte hash}, the words little-endian.
void GmLoginProof(u32 salt, u32 challenge, const u8 hash[GM_LOGIN_HASH_BYTES], u8 proof[GM_LOGIN_HASH_BYTES]);
// True when the password has more than 6 characters.
bool GmPasswordIsLongEnough(const wchar *password);
