// The public-key work of one login: the connection's key agreement and the credential block (RSAES-OAEP
// under the 2048-bit login key), each beside libcrypto doing the same when it is installed.
#include "net/msg/msgutil.h"
#include "net/services/lumenetencrypt.h"

#include <benchmark/benchmark.h>

#ifdef TN_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bench/benchdh.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#endif

namespace {

// The key parameters are fetched once before the loop, so a timed pass covers only filling the
// secret and the agreement itself.
void BM_LoginKeyAgreement(benchmark::State &state) {
    u32 paramBytes;
    const void *params = MsgGetKeyParams(&paramBytes);
    for (auto _ : state) {
        u8 secret[MSG_RC4_KEY_BYTES];
        for (u32 k = 0; k < sizeof(secret); ++k) secret[k] = (u8)(k + state.iterations());
        u8 publicValue[MSG_KEY_VALUE_BYTES];
        u32 publicBytes;
        MsgKeyAgree(paramBytes, params, secret, publicValue, &publicBytes);
        benchmark::DoNotOptimize(publicValue);
    }
}
BENCHMARK(BM_LoginKeyAgreement)->Unit(benchmark::kMicrosecond);

void BM_LoginEncryptCredentials(benchmark::State &state) {
    u8 block[LOGIN_KEY_BYTES];
    for (auto _ : state) {
        LoginEncryptCredentials(sizeof(block), block, u"4111111111111111", u"123");
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_LoginEncryptCredentials)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_OPENSSL
void BM_LoginEncryptLibcrypto(benchmark::State &state) {
    const u8 *modulus = LoginGetKeyModulus();
    // The modulus bytes are read least significant first.
    BIGNUM *n = BN_lebin2bn(modulus, LOGIN_KEY_BYTES, nullptr), *e = BN_new();
    BN_set_word(e, 65537);
    RSA *rsa = RSA_new();
    // The RSA object takes ownership of n and e, so neither is freed here; the null private
    // exponent leaves a key that can only encrypt.
    RSA_set0_key(rsa, n, e, nullptr);
    EVP_PKEY *key = EVP_PKEY_new();
    // The key now owns rsa, and the final EVP_PKEY_free releases it together with both numbers.
    EVP_PKEY_assign_RSA(key, rsa);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    // Padding can be set only after the encrypt init, which selects the operation.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    static const unsigned char message[] = "4111111111111111:123";
    u8 block[LOGIN_KEY_BYTES];
    for (auto _ : state) {
        // The call reads this as the block's capacity and overwrites it with the length written,
        // so it is reset each pass.
        size_t bytes = sizeof(block);
        // Dropping the terminating zero leaves 16 + 1 + 3 = 20 message bytes.
        EVP_PKEY_encrypt(ctx, block, &bytes, message, sizeof(message) - 1);
        benchmark::DoNotOptimize(block);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
}
BENCHMARK(BM_LoginEncryptLibcrypto)->Unit(benchmark::kMicrosecond);

void BM_LoginKeyAgreementLibcrypto(benchmark::State &state) {
    // Built outside the loop, so its construction is not timed.
    BenchLibcryptoDh dh;
    for (auto _ : state) {
        u8 secret[64];
        dh.Agree(secret);
        benchmark::DoNotOptimize(secret);
    }
}
BENCHMARK(BM_LoginKeyAgreementLibcrypto)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
