// Signature checks: Ed25519 verification (with the SHA-512 it hashes through). Only verification lives
// here; signing is the publisher's business. Nothing here is secret, so nothing needs constant time.
#pragma once

#include "base/core/types.h"

constexpr u32 CRYPT_SHA512_DIGEST_BYTES = 64;
constexpr u32 CRYPT_ED25519_PUBLIC_KEY_BYTES = 32;
constexpr u32 CRYPT_ED25519_SIGNATURE_BYTES = 64;

struct CryptSha512State {
    u64 byteCount; // message bytes taken so far
    u64 h[8];
    u8 block[128]; // the partial block, byteCount mod 128 bytes used
};

void CryptSha512Init(CryptSha512State *state);
void CryptSha512Update(CryptSha512State *state, u64 bytes, const void *data);
// Writes the standard 64-byte big-endian digest.
void CryptSha512Final(CryptSha512State *state, void *digest);

// True when signature (R || S, 64 bytes) is a valid Ed25519 signature of the message under publicKey.
// Refused: a public key or R that is no curve point, and S not below the group order (a malleated copy).
bool CryptEd25519Verify(const u8 publicKey[CRYPT_ED25519_PUBLIC_KEY_BYTES],
                        const u8 signature[CRYPT_ED25519_SIGNATURE_BYTES], u64 bytes, const void *message);
