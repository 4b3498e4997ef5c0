// Digests (SHA-1, SHA-256) and stream-cipher keys (RC4) behind one switch over algorithm numbers.
//
// Digest layouts: an SHA-1 digest is the five state words H0..H4, each stored little-endian (the standard
// digest with every 4-byte group reversed); an SHA-256 digest is the standard big-endian digest.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

enum CryptAlgorithm : u32 {
    CRYPT_ALG_SHA1 = 0,
    CRYPT_ALG_SHA256 = 1,
    CRYPT_ALG_RC4 = 2,
};

constexpr u32 CRYPT_SHA1_DIGEST_BYTES = 20;
constexpr u32 CRYPT_SHA256_DIGEST_BYTES = 32;
// Key material produced by CryptKeyDerive.
constexpr u32 CRYPT_DERIVED_KEY_BYTES = 20;

// Handle table type name and access key of cipher keys.
constexpr const char CRYPT_KEY_TYPE_NAME[] = "HCryptKey";
constexpr u32 CRYPT_KEY_ACCESS_KEY = ('c' << 24) | ('r' << 16) | ('y' << 8) | 'p';

HANDLE_DECLARE(HCryptKey);

// A key object behind an HCryptKey. One caller uses a key at a time.
class CCryptKey : public CRefObject {
public:
    // Sizes out to bytes and fills it with data XOR the next key-stream bytes; the stream continues
    // across calls. The first word is reserved and ignored.
    virtual void Transform(u32 reserved, TArray<u8> *out, u32 bytes, const void *data) = 0;
    // Bytes per cipher block: 1 for a stream cipher.
    virtual u32 GetBlockBytes() const = 0;
};

// Digest of one buffer into digest (20 bytes for SHA-1, 32 for SHA-256).
void CryptHash(u32 algorithm, void *digest, u32 bytes, const void *data);
// Digest of count buffers taken one after the other.
void CryptHashBuffers(u32 algorithm, void *digest, u32 count, const u32 *sizes, const void *const *data);

// A new RC4 key from bytes (at least 1) of key data, registered in the handle table; release it with
// HandleClose.
HCryptKey CryptKeyCreate(u32 algorithm, u32 bytes, const void *data);
// Enciphers or deciphers (the same operation) bytes of data into out, continuing the key's stream.
void CryptKeyTransform(HCryptKey key, TArray<u8> *out, u32 bytes, const void *data);
// 20 bytes of RC4 key material from a seed, into out. The second argument is reserved and ignored.
void CryptKeyDerive(u32 algorithm, u32 reserved, u32 bytes, const void *data, TArray<u8> *out);

// The key object behind a new RC4 key (what CryptKeyCreate registers).
CCryptKey *CryptKeyCreateRc4(u32 bytes, const void *data);
// The RC4 stream over a keyed permutation s and indices i and j, which it carries on: bytes of src xored
// with the key stream into dst (which may be src itself: every byte is read before it is written).
void CryptRc4Stream(u8 s[256], u8 *i, u8 *j, u32 bytes, const u8 *src, u8 *dst);
