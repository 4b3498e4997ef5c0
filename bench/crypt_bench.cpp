// Throughput of the digests and of RC4, and the time of a modular power at the key agreement's (512-bit)
// and the login encryption's (2048-bit) sizes. With OpenSSL's libcrypto present, the same work is timed
// through it in the same run (digests through EVP), for comparison.
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "base/rtl/cpu.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>

#include <vector>

#ifdef TN_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#endif

namespace {

constexpr u32 kBufferBytes = 64 * 1024;

const std::vector<u8> &Buffer() {
    static std::vector<u8> buffer = [] {
        std::vector<u8> b(kBufferBytes);
        for (u32 i = 0; i < kBufferBytes; ++i) b[i] = (u8)(i * 131 + 7);
        return b;
    }();
    return buffer;
}

void BM_Sha1(benchmark::State &state) {
    u8 digest[CRYPT_SHA1_DIGEST_BYTES];
    for (auto _ : state) {
        CryptHash(CRYPT_ALG_SHA1, digest, kBufferBytes, Buffer().data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBufferBytes);
}
BENCHMARK(BM_Sha1);

void BM_Sha256(benchmark::State &state) {
    u8 digest[CRYPT_SHA256_DIGEST_BYTES];
    for (auto _ : state) {
        CryptHash(CRYPT_ALG_SHA256, digest, kBufferBytes, Buffer().data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBufferBytes);
}
BENCHMARK(BM_Sha256);

// The same digests on the portable road, which processors without SHA instructions take.
void BM_Sha1Portable(benchmark::State &state) {
    CpuForcePortable(true);
    BM_Sha1(state);
    CpuForcePortable(false);
}
BENCHMARK(BM_Sha1Portable);

void BM_Sha256Portable(benchmark::State &state) {
    CpuForcePortable(true);
    BM_Sha256(state);
    CpuForcePortable(false);
}
BENCHMARK(BM_Sha256Portable);

void BM_Rc4(benchmark::State &state) {
    const u8 key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    TArray<u8> out;
    for (auto _ : state) {
        CryptKeyTransform(handle, &out, kBufferBytes, Buffer().data());
        benchmark::DoNotOptimize(out.Ptr());
    }
    HandleClose(handle);
    state.SetBytesProcessed((int64_t)state.iterations() * kBufferBytes);
}
BENCHMARK(BM_Rc4);

// Operands for a modular power: a modulus of the given size with its top bit set and odd (as a prime or
// an RSA modulus is), a base below it and a full-size exponent.
struct PowOperands {
    std::vector<u8> base, exponent, modulus;
};

PowOperands MakeOperands(u32 bits) {
    CBigNum seed = CBigNum::CBigNumFromUint(0x5EED0000 + bits), n;
    PowOperands ops;
    auto take = [&](std::vector<u8> &out) {
        n.SetRandom(bits, &seed);
        u32 bytes;
        auto data = (const u8 *)n.GetData(&bytes);
        out.assign(data, data + bytes);
        out.resize(bits / 8);
    };
    take(ops.base);
    take(ops.exponent);
    take(ops.modulus);
    ops.modulus.back() |= 0x80;
    ops.modulus.front() |= 1;
    ops.base.back() &= 0x7F;
    return ops;
}

void BM_PowMod(benchmark::State &state) {
    PowOperands ops = MakeOperands((u32)state.range(0));
    CBigNum base = CBigNum::CBigNumFromBytes((u32)ops.base.size(), ops.base.data());
    CBigNum exponent = CBigNum::CBigNumFromBytes((u32)ops.exponent.size(), ops.exponent.data());
    CBigNum modulus = CBigNum::CBigNumFromBytes((u32)ops.modulus.size(), ops.modulus.data());
    CBigNum result;
    for (auto _ : state) {
        result.PowMod(base, exponent, modulus);
        benchmark::DoNotOptimize(result.GetData(nullptr));
    }
}
BENCHMARK(BM_PowMod)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_OPENSSL

// One fetched digest and one context for the whole run: libcrypto's fastest way through EVP.
void EvpDigest(benchmark::State &state, const char *name) {
    EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    u8 digest[EVP_MAX_MD_SIZE];
    unsigned int bytes = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, Buffer().data(), kBufferBytes);
        EVP_DigestFinal_ex(ctx, digest, &bytes);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed((int64_t)state.iterations() * kBufferBytes);
}

void BM_Evp_Sha1(benchmark::State &state) {
    EvpDigest(state, "SHA1");
}
BENCHMARK(BM_Evp_Sha1);

void BM_Evp_Sha256(benchmark::State &state) {
    EvpDigest(state, "SHA256");
}
BENCHMARK(BM_Evp_Sha256);

void BM_OpenSsl_Rc4(benchmark::State &state) {
    const u8 key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    RC4_KEY rc4;
    RC4_set_key(&rc4, sizeof(key), key);
    std::vector<u8> out(kBufferBytes);
    for (auto _ : state) {
        RC4(&rc4, kBufferBytes, Buffer().data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBufferBytes);
}
BENCHMARK(BM_OpenSsl_Rc4);

// OpenSSL takes big-endian bytes.
BIGNUM *ToBn(const std::vector<u8> &littleEndian) {
    std::vector<u8> big(littleEndian.rbegin(), littleEndian.rend());
    return BN_bin2bn(big.data(), (int)big.size(), nullptr);
}

void BM_OpenSsl_PowMod(benchmark::State &state) {
    PowOperands ops = MakeOperands((u32)state.range(0));
    BIGNUM *base = ToBn(ops.base), *exponent = ToBn(ops.exponent), *modulus = ToBn(ops.modulus);
    BIGNUM *result = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(result, base, exponent, modulus, ctx);
        benchmark::DoNotOptimize(result);
    }
    // Both libraries must agree, or the comparison means nothing.
    CBigNum ours;
    ours.PowMod(CBigNum::CBigNumFromBytes((u32)ops.base.size(), ops.base.data()),
                CBigNum::CBigNumFromBytes((u32)ops.exponent.size(), ops.exponent.data()),
                CBigNum::CBigNumFromBytes((u32)ops.modulus.size(), ops.modulus.data()));
    u32 bytes;
    auto data = (const u8 *)ours.GetData(&bytes);
    std::vector<u8> theirs(bytes);
    BN_bn2lebinpad(result, theirs.data(), (int)bytes);
    if (theirs != std::vector<u8>(data, data + bytes)) state.SkipWithError("results differ");
    BN_CTX_free(ctx);
    BN_free(result);
    BN_free(modulus);
    BN_free(exponent);
    BN_free(base);
}
BENCHMARK(BM_OpenSsl_PowMod)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

#endif

} // namespace

BENCH_MAIN_PAIRS({"BM_Sha1", "BM_Evp_Sha1"}, {"BM_Sha256", "BM_Evp_Sha256"},
                 {"BM_Sha1Portable", "BM_Evp_Sha1"}, {"BM_Sha256Portable", "BM_Evp_Sha256"},
                 {"BM_Rc4", "BM_OpenSsl_Rc4"}, {"BM_PowMod", "BM_OpenSsl_PowMod"})
