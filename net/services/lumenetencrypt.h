// Login credential encryption: the account name and password as one RSAES-OAEP block (PKCS #1 v2 with
// SHA-1, MGF1 with SHA-1 and an empty label) under the login key, a 2048-bit modulus with exponent 65537.
// The modulus is a setting ("LoginKeyModulus": the environment variable TN_LOGIN_KEY_MODULUS, else the
// user's program registry value, 512 hexadecimal digits with the most significant first) whose default is
// built in; the matching private key lives only with the servers (for tests, in the peer's key file).
#pragma once

#include "base/core/types.h"

constexpr u32 LOGIN_KEY_BYTES = 256;                                                // k: the modulus length
constexpr u32 LOGIN_HASH_BYTES = 20;                                                // hLen: SHA-1
constexpr u32 LOGIN_MESSAGE_MAX_BYTES = LOGIN_KEY_BYTES - 2 * LOGIN_HASH_BYTES - 2; // 214

// Encrypts the UTF-8 text "accountName:password" (each UTF-16 unit on its own) into dst, exactly 256 bytes
// most significant first, with a fresh seed from the random pool; returns 256. The text must fit 214 bytes
// and dst must hold 256 (fatal assertions otherwise). The working copies are wiped before returning.
u32 LoginEncryptCredentials(u32 dstBytes, void *dst, const wchar *accountName, const wchar *password);
// XORs the MGF1 (SHA-1) mask of the seed into data.
void LoginMgf1Xor(const void *seed, u32 seedBytes, void *data, u32 dataBytes);
// The modulus in force, least significant byte first (LOGIN_KEY_BYTES bytes). Read once per process.
const u8 *LoginGetKeyModulus();
// Parses the setting's text; false when it is not 512 hexadecimal digits of a modulus with its top bit set.
bool LoginKeyModulusFromText(const char *text, u8 modulus[LOGIN_KEY_BYTES]);
