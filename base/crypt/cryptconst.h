// Fixed constants of the cipher-key derivation and of the big-number seed generator, chosen once for this
// program and kept here only.
//
// They are part of what the program shares with its content and its servers: every RC4 key derived by
// CryptKeyDerive (the encrypted strings of the string files, keyed by 64-bit string keys that the
// servers send; the tools that build string files) depends on CRYPT_DERIVE_*, and the private exponents
// of the message connection's key agreement come from CBigNum::SetRandom, which uses BIGNUM_RANDOM_*.
// Changing any value changes every derived key: existing enciphered data stops deciphering.
//
// All values are fractional parts of square roots of primes (bits 2^-1 to 2^-32), so that none hides a
// choice.
#pragma once

#include "base/core/types.h"

// Rounds of the derivation's mixing step, in the manner of SHA-1 rounds over the five words of the
// folded 20-byte block: the first CRYPT_DERIVE_CHOICE_ROUNDS rounds use the bitwise choice
// (b & c) | (~b & d), the rest the parity b ^ c ^ d; rotations by 5 and 30 bits. Each round also adds
// folded word r mod 5, and the mixed words are added to the folded words at the end (CryptKeyDerive).
constexpr u32 CRYPT_DERIVE_ROUNDS = 20;
constexpr u32 CRYPT_DERIVE_CHOICE_ROUNDS = 10;
constexpr u32 CRYPT_DERIVE_ROTATE_A = 5;
constexpr u32 CRYPT_DERIVE_ROTATE_B = 30;

// Added in round r: frac(sqrt(p)) for the r-th prime p, 2 to 71.
constexpr u32 CRYPT_DERIVE_ROUND_CONSTANTS[CRYPT_DERIVE_ROUNDS] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB,
    0x5BE0CD19, 0xCBBB9D5D, 0x629A292A, 0x9159015A, 0x152FECD8, 0x67332667, 0x8EB44A87,
    0xDB0C2E0D, 0x47B5481D, 0xAE5F9156, 0xCF6C85D3, 0x2F73477D, 0x6D1826CA,
};

// XORed into each seed word of CBigNum::SetRandom on its first use in a call: frac(sqrt(73)).
constexpr u32 BIGNUM_RANDOM_SEED_XOR = 0x8B43D457;
// The word given to a seed that has none.
constexpr u32 BIGNUM_RANDOM_EMPTY_SEED = 0;

// The message connection's RC4 key-mixing step: three rounds in the manner of SHA-1 over the five words of
// the 20-byte key, the first with the bitwise choice, the other two with the parity, rotations by
// CRYPT_DERIVE_ROTATE_A and CRYPT_DERIVE_ROTATE_B. Round r adds MSG_KEY_MIX_CONSTANTS[r] and key word r;
// the mixed words are added to the key words at the end. Client and servers apply the same step, so these
// values are part of the wire protocol. frac(sqrt(p)) for the primes 79, 83 and 89.
constexpr u32 MSG_KEY_MIX_ROUNDS = 3;
constexpr u32 MSG_KEY_MIX_CONSTANTS[MSG_KEY_MIX_ROUNDS] = {0xE360B596, 0x1C456002, 0x6F196331};
