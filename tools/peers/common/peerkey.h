// The key half of the test peers: the key file written by tools/msgkey/msgkeygen, the server's side of the
// key agreement (libcrypto's big numbers) and the connection cipher: RC4 (libcrypto) keyed with 20 bytes
// that first pass the key-mixing step described in docs/wire.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct bignum_st;
struct rc4_key_st;

namespace tnpeer {

constexpr size_t kKeyBytes = 20;
constexpr size_t kKeyValueBytes = 64;

class PeerKey {
public:
    PeerKey();
    ~PeerKey();
    PeerKey(const PeerKey &) = delete;
    PeerKey &operator=(const PeerKey &) = delete;

    // Reads "version", "g", "p", "Y" and "y" lines (numbers hexadecimal, most significant digit first).
    bool Load(const std::string &path, std::string *error);
    // The 136-byte block the client builds in for this key: version, g, p, Y (little-endian).
    std::vector<uint8_t> ClientBlock() const;
    // The 20-byte connection secret from the client's public value (little-endian bytes): the first 20
    // bytes of X^y mod p, little-endian.
    bool SharedSecret(const uint8_t *clientValue, size_t bytes, uint8_t secret[kKeyBytes]) const;

private:
    uint32_t m_version = 0;
    uint32_t m_g = 0;
    bignum_st *m_p, *m_bigY, *m_y;
};

// The key-mixing step on 20 key bytes, in place.
void PeerMixKey(uint8_t key[kKeyBytes]);

// One direction of the stream.
class PeerCipher {
public:
    PeerCipher();
    ~PeerCipher();
    PeerCipher(const PeerCipher &other);
    PeerCipher &operator=(const PeerCipher &other);
    // Keys the stream with 20 key bytes (mixed first).
    void Init(const uint8_t key[kKeyBytes]);
    void Crypt(const uint8_t *in, uint8_t *out, size_t bytes);

private:
    std::unique_ptr<rc4_key_st> m_state;
};

// Fills bytes from the system's random source.
void PeerRandom(uint8_t *out, size_t bytes);

} // namespace tnpeer
