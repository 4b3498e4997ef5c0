// Signature checks on bytes from a server: a public key, a signature and a message taken from the input, and
// the same message under a key decoded from the input's first bytes with the sign bit flipped.
#include "base/crypt/cryptsign.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t HEAD = CRYPT_ED25519_PUBLIC_KEY_BYTES + CRYPT_ED25519_SIGNATURE_BYTES;
    if (size < HEAD || size > 1 << 16) return 0;
    u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES], signature[CRYPT_ED25519_SIGNATURE_BYTES];
    memcpy(key, data, sizeof(key));
    memcpy(signature, data + sizeof(key), sizeof(signature));
    // Small scalars reach the point arithmetic more often than random ones, which are mostly above the order.
    if (data[0] & 1) signature[63] &= 0x0f;
    CryptEd25519Verify(key, signature, size - HEAD, data + HEAD);
    key[31] ^= 0x80;
    CryptEd25519Verify(key, signature, size - HEAD, data + HEAD);
    return 0;
}
