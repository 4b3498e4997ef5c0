// Streaming SHA-1 and SHA-256 on caller-owned state (the engines behind CryptHash).
#pragma once

#include "base/core/types.h"

struct CryptShaState {
    u64 bitCount; // message bits taken so far
    u32 h[8];     // chaining state: 5 words for SHA-1, 8 for SHA-256
    u8 block[64]; // the partial block, (bitCount / 8) mod 64 bytes used
};

void CryptSha1Init(CryptShaState *state);
void CryptSha1Update(CryptShaState *state, u32 bytes, const void *data);
// Pads, transforms the last block(s) and writes the 20-byte digest, each state word little-endian.
void CryptSha1Final(CryptShaState *state, void *digest);

void CryptSha256Init(CryptShaState *state);
void CryptSha256Update(CryptShaState *state, u32 bytes, const void *data);
// Writes the standard 32-byte big-endian digest.
void CryptSha256Final(CryptShaState *state, void *digest);
