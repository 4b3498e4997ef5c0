// The message connection's key agreement done by libcrypto, as the benchmarks' yardstick: the client's
// private x, its public value and the shared value, from the key block in force.
#pragma once

#include "net/msg/msgutil.h"

#include <openssl/bn.h>

class BenchLibcryptoDh {
public:
    BenchLibcryptoDh() {
        u32 paramBytes;
        auto params = (const u8 *)MsgGetKeyParams(&paramBytes);
        m_p = BN_lebin2bn(params + 8, 64, nullptr);
        m_y = BN_lebin2bn(params + 72, 64, nullptr);
        BN_set_word(m_g, params[4]);
    }
    ~BenchLibcryptoDh() {
        BN_CTX_free(m_ctx);
        for (BIGNUM *n : {m_p, m_y, m_g, m_x, m_shared, m_public}) BN_free(n);
    }
    BenchLibcryptoDh(const BenchLibcryptoDh &) = delete;
    BenchLibcryptoDh &operator=(const BenchLibcryptoDh &) = delete;
    // One agreement; the shared value's 64 bytes little-endian.
    void Agree(u8 secret[64]) {
        BN_rand(m_x, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(m_shared, m_y, m_x, m_p, m_ctx);
        BN_mod_exp(m_public, m_g, m_x, m_p, m_ctx);
        BN_bn2lebinpad(m_shared, secret, 64);
    }

private:
    BIGNUM *m_p, *m_y, *m_g = BN_new(), *m_x = BN_new(), *m_shared = BN_new(), *m_public = BN_new();
    BN_CTX *m_ctx = BN_CTX_new();
};
