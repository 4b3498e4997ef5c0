// Unsigned multi-precision integers with just what public-key work needs: the message connection's
// Diffie-Hellman key agreement (512-bit) and the login encryption (RSA, 2048-bit moduli).
//
// Digits are 32-bit words, least significant first. Every operation leaves its result in normal form
// (no high zero word; zero has no words), and comparison and division require normal inputs. A number
// may run on words lent by its caller (scratch space on the stack); it grows onto the heap only when
// those run out, and never frees them.
#pragma once

#include "base/core/types.h"

class CBigNum {
public:
    using Val = u32;

    // Zero.
    CBigNum();
    // Zero, using the caller's lentCount words as storage until more are needed; the words must outlive
    // the number.
    CBigNum(Val *lentWords, u32 lentCount);
    CBigNum(CBigNum &&other);
    CBigNum(const CBigNum &) = delete;
    CBigNum &operator=(const CBigNum &) = delete;
    CBigNum &operator=(CBigNum &&other);
    ~CBigNum();

    static CBigNum CBigNumFromUint(u32 value);
    // bytes little-endian bytes, least significant first.
    static CBigNum CBigNumFromBytes(u32 bytes, const void *data);

    void SetUint(u32 value);
    // data may be null only with 0 bytes. A last partial word is filled with zero bytes above the data.
    void SetBytes(u32 bytes, const void *data);
    // The words as little-endian bytes; *bytes (when not null) receives 4 x the word count.
    const void *GetData(u32 *bytes) const;
    void Copy(const CBigNum &source);
    // 1 when this is larger, -1 when smaller, 0 when equal.
    int Compare(const CBigNum &other) const;

    // The results below may alias the inputs.
    void Multiply(const CBigNum &a, const CBigNum &b);
    void Square(const CBigNum &a);
    // b below 32.
    void ShiftLeft(const CBigNum &a, u32 b);
    void ShiftRight(const CBigNum &a, u32 b);
    // The number whose bits firstBit to firstBit + bitCount - 1 are 1 and all others 0.
    void SetBitRange(u32 firstBit, u32 bitCount);
    // Quotient and remainder of a / b (b not 0); either output may be null, and they must differ.
    static void Divide(const CBigNum &a, const CBigNum &b, CBigNum *remainder, CBigNum *quotient);
    // this = a mod b, for a divisor whose highest word has its top bit set.
    void Mod(const CBigNum &a, const CBigNum &b);
    // this = base ^ exponent mod modulus (modulus not 0).
    void PowMod(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus);
    // this = a pseudo-random number below 2^bits drawn from the seed, which is updated. The seed is
    // generator state, not a number in normal form: it may gain a word and hold high zero words.
    void SetRandom(u32 bits, CBigNum *seed);

    u32 Count() const { return m_count; }
    bool IsZero() const { return !m_count; }
    Val operator[](u32 index) const;

private:
    Val *m_data;
    u32 m_alloc;
    u32 m_count;
    u32 m_chunkSize; // growth step in words
    bool m_lent;     // m_data belongs to the caller

    // Capacity for count words (growing by the array growth rule), keeping the existing words; the new
    // words are not initialised.
    void SetCount(u32 count);
    void Trim();
    void Swap(CBigNum &other);
    // this = this mod b for a divisor with its top bit set; this may hold any number of words.
    void ModInPlace(const CBigNum &b);
    void AssertNormal() const;
    // PowMod for an odd modulus, in Montgomery form.
    void PowModOdd(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus);
};

// A number with N words of stack scratch, for temporaries.
template <u32 N> class TBigNumTemp : public CBigNum {
public:
    TBigNumTemp() : CBigNum(m_words, N) {}
    TBigNumTemp(const TBigNumTemp &) = delete;
    TBigNumTemp &operator=(const TBigNumTemp &) = delete;

private:
    Val m_words[N];
};
