/*
 * Reads Diffie-Hellman values from a text key file, derives the shared secret from a client's
 * public value, and runs RC4 streams whose keys are mixed first. Load has to succeed before
 * ClientBlock or SharedSecret is used, because the big numbers are zero until then. A PeerCipher
 * likewise needs Init before Crypt, and from then on its state moves with the bytes it handles.
 * The macro must come before the OpenSSL headers, which read it to leave out the deprecation
 * warnings for the RC4 calls.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tools/peers/common/peerkey.h"

#include <openssl/bn.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

// The mixing step's constants (docs/wire.md).
constexpr uint32_t kMixConstants[3] = {0xE360B596, 0x1C456002, 0x6F196331};

// bits must be 1 to 31, as 0 would shift right by 32, which is undefined.
uint32_t Rotl(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

PeerKey::PeerKey() : m_p(BN_new()), m_bigY(BN_new()), m_y(BN_new()) {}

PeerKey::~PeerKey() {
    BN_free(m_p);
    BN_free(m_bigY);
    // This is the secret exponent, so its memory is wiped before it is released.
    BN_clear_free(m_y);
}

bool PeerKey::Load(const std::string &path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    bool haveP = false, haveY = false, havePrivate = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        if (name == "version") {
            m_version = (uint32_t)std::stoul(value);
        } else if (name == "g") {
            m_g = (uint32_t)std::stoul(value);
        } else if (name == "p") {
            // BN_hex2bn returns the number of digits it read, 0 on failure, and reuses the number
            // already allocated. Names differ by case: "Y" is the public value, "y" the private
            // one.
            haveP = BN_hex2bn(&m_p, value.c_str()) > 0;
        } else if (name == "Y") {
            haveY = BN_hex2bn(&m_bigY, value.c_str()) > 0;
        } else if (name == "y") {
            havePrivate = BN_hex2bn(&m_y, value.c_str()) > 0;
        }
    }
    // Limiting p also limits the results modulo p, so they fit the fixed-width buffers used below.
    if (!haveP || !haveY || !havePrivate || m_version != 1 || BN_num_bytes(m_p) > (int)kKeyValueBytes) {
        if (error) *error = "incomplete key file " + path;
        return false;
    }
    return true;
}

std::vector<uint8_t> PeerKey::ClientBlock() const {
    // Version at 0, g at 4, p at 8 and then Y, each with its lowest byte first and the big numbers
    // filled up with zeros.
    std::vector<uint8_t> block(8 + 2 * kKeyValueBytes);
    for (int k = 0; k < 4; ++k) {
        block[k] = (uint8_t)(m_version >> (8 * k));
        block[4 + k] = (uint8_t)(m_g >> (8 * k));
    }
    BN_bn2lebinpad(m_p, block.data() + 8, kKeyValueBytes);
    BN_bn2lebinpad(m_bigY, block.data() + 8 + kKeyValueBytes, kKeyValueBytes);
    return block;
}

bool PeerKey::SharedSecret(const uint8_t *clientValue, size_t bytes, uint8_t secret[kKeyBytes]) const {
    if (bytes > kKeyValueBytes) return false;
    BIGNUM *x = BN_lebin2bn(clientValue, (int)bytes, nullptr);
    BIGNUM *shared = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    // Raises the client's value to the private exponent modulo p.
    bool ok = x && shared && ctx && BN_mod_exp(shared, x, m_y, m_p, ctx) == 1;
    uint8_t value[kKeyValueBytes] = {};
    ok = ok && BN_bn2lebinpad(shared, value, kKeyValueBytes) == (int)kKeyValueBytes;
    // Only the lowest kKeyBytes bytes of the result become the secret. It is written after a
    // failed calculation too, so it counts only when the return value is true.
    memcpy(secret, value, kKeyBytes);
    BN_free(x);
    BN_clear_free(shared);
    BN_CTX_free(ctx);
    return ok;
}

void PeerMixKey(uint8_t key[kKeyBytes]) {
    uint32_t w[5];
    for (int k = 0; k < 5; ++k) {
        w[k] = (uint32_t)key[4 * k] | ((uint32_t)key[4 * k + 1] << 8) | ((uint32_t)key[4 * k + 2] << 16) |
               ((uint32_t)key[4 * k + 3] << 24);
    }
    uint32_t a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    // The rounds have the shape of SHA-1's, but there are three of them, with the words read
    // lowest byte first. The first picks bits of c or d by b, the others take the exclusive or.
    for (int r = 0; r < 3; ++r) {
        uint32_t f = r == 0 ? ((b & c) | (~b & d)) : (b ^ c ^ d);
        uint32_t t = Rotl(a, 5) + f + e + kMixConstants[r] + w[r];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    // Adding the input words back means the rounds alone cannot be run backwards to get the key.
    uint32_t mixed[5] = {w[0] + a, w[1] + b, w[2] + c, w[3] + d, w[4] + e};
    for (int k = 0; k < 5; ++k) {
        for (int n = 0; n < 4; ++n) key[4 * k + n] = (uint8_t)(mixed[k] >> (8 * n));
    }
}

PeerCipher::PeerCipher() : m_state(std::make_unique<RC4_KEY>()) {}
PeerCipher::~PeerCipher() = default;
// Copies the RC4 state itself, so the copy goes on from the same place in the key stream and the
// two then move independently.
PeerCipher::PeerCipher(const PeerCipher &other) : m_state(std::make_unique<RC4_KEY>(*other.m_state)) {}
PeerCipher &PeerCipher::operator=(const PeerCipher &other) {
    *m_state = *other.m_state;
    return *this;
}

void PeerCipher::Init(const uint8_t key[kKeyBytes]) {
    uint8_t mixed[kKeyBytes];
    // PeerMixKey works in place, so it gets a copy and the caller's key stays as it was.
    memcpy(mixed, key, kKeyBytes);
    PeerMixKey(mixed);
    RC4_set_key(m_state.get(), (int)kKeyBytes, mixed);
}

void PeerCipher::Crypt(const uint8_t *in, uint8_t *out, size_t bytes) {
    // The key stream continues from call to call, so 10 bytes at once or as 4 and 6 give the same
    // output. The same call encrypts and decrypts, provided both ends have handled equally many
    // bytes.
    if (bytes) RC4(m_state.get(), bytes, in, out);
}

void PeerRandom(uint8_t *out, size_t bytes) {
    RAND_bytes(out, (int)bytes);
}

} // namespace tnpeer
