// Makes a key-exchange parameter block for the message connection: a 512-bit safe prime p, the generator
// g = 2, a private value y and the public value Y = g^y mod p.
//
//   msgkeygen --peer-key FILE [--client-block FILE]
//
// FILE of --peer-key receives the test peers' key file (p, g, Y and the private y); FILE of
// --client-block receives the 136-byte block as the C++ initialiser the client builds in as its
// default (version, g, p, Y; never y). The block is also printed as the 272 hexadecimal digits that the
// client's setting "MsgKeyParams" (TN_MSG_KEY_PARAMS) takes.
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kPrimeBits = 512;
constexpr int kValueBytes = kPrimeBits / 8;
constexpr unsigned kGenerator = 2;
constexpr unsigned kVersion = 1;

void Usage() {
    fprintf(stderr, "usage: msgkeygen --peer-key FILE [--client-block FILE]\n");
}

std::string Hex(const BIGNUM *n) {
    char *text = BN_bn2hex(n);
    std::string result = text ? text : "";
    OPENSSL_free(text);
    return result;
}

void PutLe32(std::vector<unsigned char> *out, unsigned value) {
    for (int k = 0; k < 4; ++k) out->push_back((unsigned char)(value >> (8 * k)));
}

bool PutLe(std::vector<unsigned char> *out, const BIGNUM *n) {
    unsigned char bytes[kValueBytes];
    if (BN_bn2lebinpad(n, bytes, kValueBytes) != kValueBytes) return false;
    out->insert(out->end(), bytes, bytes + kValueBytes);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const char *peerKeyPath = nullptr, *blockPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--peer-key") && i + 1 < argc) {
            peerKeyPath = argv[++i];
        } else if (!strcmp(argv[i], "--client-block") && i + 1 < argc) {
            blockPath = argv[++i];
        } else {
            Usage();
            return 2;
        }
    }
    if (!peerKeyPath) {
        Usage();
        return 2;
    }

    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *p = BN_new(), *g = BN_new(), *y = BN_new(), *bigY = BN_new(), *add = BN_new(), *rem = BN_new();
    // p = 2q + 1 with q prime and p = 23 mod 24, so that 2 generates the subgroup of order q.
    BN_set_word(add, 24);
    BN_set_word(rem, 23);
    BN_set_word(g, kGenerator);
    bool ok = BN_generate_prime_ex(p, kPrimeBits, 1, add, rem, nullptr) == 1;
    // y in [2, p - 2].
    BIGNUM *range = BN_new();
    ok = ok && BN_sub(range, p, BN_value_one()) && BN_sub_word(range, 2) && BN_rand_range(y, range) &&
         BN_add_word(y, 2);
    ok = ok && BN_mod_exp(bigY, g, y, p, ctx);
    if (!ok) {
        fprintf(stderr, "msgkeygen: key generation failed\n");
        return 1;
    }

    std::vector<unsigned char> block;
    PutLe32(&block, kVersion);
    PutLe32(&block, kGenerator);
    ok = PutLe(&block, p) && PutLe(&block, bigY);
    if (!ok || block.size() != 136) {
        fprintf(stderr, "msgkeygen: block layout failed\n");
        return 1;
    }

    // The key file holds the private value: readable by its owner only.
    FILE *keyFile = fopen(peerKeyPath, "w");
    if (!keyFile) {
        perror(peerKeyPath);
        return 1;
    }
    chmod(peerKeyPath, 0600);
    fprintf(keyFile,
            "# Key block of the message connection for the test peers (written by msgkeygen).\n"
            "# Numbers are hexadecimal, most significant digit first; y is the private value of Y.\n"
            "version %u\ng %u\np %s\nY %s\ny %s\n",
            kVersion, kGenerator, Hex(p).c_str(), Hex(bigY).c_str(), Hex(y).c_str());
    fclose(keyFile);

    std::string hex;
    for (unsigned char byte : block) {
        char digits[3];
        snprintf(digits, sizeof(digits), "%02X", byte);
        hex += digits;
    }
    if (blockPath) {
        FILE *out = fopen(blockPath, "w");
        if (!out) {
            perror(blockPath);
            return 1;
        }
        fprintf(out, "// The built-in key-exchange parameter block (written by tools/msgkey/msgkeygen):\n"
                     "// version, g, p and Y, numbers little-endian.\n");
        for (size_t k = 0; k < block.size(); ++k) {
            fprintf(out, "%s0x%02X,%s", k % 12 ? " " : "    ", block[k], k % 12 == 11 ? "\n" : "");
        }
        fprintf(out, "\n");
        fclose(out);
    }
    printf("%s\n", hex.c_str());

    BN_free(range);
    BN_clear_free(y);
    BN_free(p);
    BN_free(g);
    BN_free(bigY);
    BN_free(add);
    BN_free(rem);
    BN_CTX_free(ctx);
    return 0;
}
