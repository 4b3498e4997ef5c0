// The message connection's cipher and key agreement.
//
// The cipher is RC4 keyed with 20 bytes that first pass the fixed key-mixing step (MsgRc4MixKey); both
// directions of a connection start from the same keyed state, and nothing authenticates the stream: the
// servers speak it so. Everything the connection does with the cipher goes through these calls.
#pragma once

#include "base/core/types.h"

constexpr u32 MSG_RC4_KEY_BYTES = 20;

struct MsgRc4State {
    u32 i; // used modulo 256
    u32 j;
    u8 s[256];
};

// Keys the state with at most 20 key bytes (a longer key is a fatal assertion and is cut to 20): the key,
// zero-padded to 20 bytes, is mixed, then the RC4 key schedule runs over the mixed bytes.
void MsgRc4Init(MsgRc4State *state, u32 keyBytes, const void *key);
// dst = src XOR the next key-stream bytes; dst may be src.
void MsgRc4Crypt(MsgRc4State *state, u32 bytes, const void *src, void *dst);
// The fixed key-mixing step on a 20-byte key, in place.
void MsgRc4MixKey(u8 key[MSG_RC4_KEY_BYTES]);

// The key-exchange parameter block: u32 version (1), u32 generator g, 64-byte prime p and the server's
// 64-byte public value Y, numbers little-endian.
constexpr u32 MSG_KEY_PARAM_BYTES = 136;
constexpr u32 MSG_KEY_PARAM_VERSION = 1;
constexpr u32 MSG_KEY_VALUE_BYTES = 64;

// The key agreement of a new connection. secret holds the connection's 20 random bytes, which seed the
// private exponent; it is replaced by the first 20 bytes of the shared value Y^x mod p (zero beyond a
// shorter value). The client's public value g^x mod p goes to publicValue as little-endian words and its
// byte count (4 per word, at most MSG_KEY_VALUE_BYTES) to *publicBytes. A block that is not 136 bytes of
// version 1 with a non-zero p computes nothing: both values are empty.
void MsgKeyAgree(u32 paramBytes, const void *params, u8 secret[MSG_RC4_KEY_BYTES],
                 u8 publicValue[MSG_KEY_VALUE_BYTES], u32 *publicBytes);

// The key-exchange parameter block in force: the setting "MsgKeyParams" (environment variable
// TN_MSG_KEY_PARAMS, else the user's program registry value), 272 hexadecimal digits of the 136 bytes,
// else the built-in block. Read once per process.
const void *MsgGetKeyParams(u32 *bytes);
// Parses the setting's text into a block; false when it is not 272 hexadecimal digits.
bool MsgKeyParamsFromText(const char *text, u8 block[MSG_KEY_PARAM_BYTES]);
