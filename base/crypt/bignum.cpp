#include "base/crypt/bignum.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/crypt/cryptconst.h"
#include "base/rtl/array.h"

#include <bit>
#include <cstring>
#include <utility>

static_assert(std::endian::native == std::endian::little, "the words are handed out as little-endian bytes");

namespace {

constexpr u32 BIGNUM_CHUNK_WORDS = 64;
constexpr u32 VAL_BITS = 8 * sizeof(CBigNum::Val);

// Stack scratch in words: enough for the double-length products and the quotients of 2048-bit work,
// with a spare word for the division's top digit. Larger numbers move onto the heap.
constexpr u32 SCRATCH_WORDS = 2 * 64 + 4;

using Val = CBigNum::Val;

u32 HighBitPos(u32 value) {
    return value ? 31 - (u32)std::countl_zero(value) : 0;
}

// r[0, an + bn) = a x b; r aliases neither input.
void MulWords(Val *r, const Val *a, u32 an, const Val *b, u32 bn) {
    memset(r, 0, (an + bn) * sizeof(Val));
    for (u32 i = 0; i < an; ++i) {
        u64 ai = a[i];
        u64 carry = 0;
        Val *ri = r + i;
        for (u32 j = 0; j < bn; ++j) {
            u64 t = ai * b[j] + ri[j] + carry;
            ri[j] = (Val)t;
            carry = t >> 32;
        }
        ri[bn] = (Val)carry;
    }
}

// r[0, 2n) = a x a; each cross product is formed once and counted twice.
void SqrWords(Val *r, const Val *a, u32 n) {
    memset(r, 0, 2 * n * sizeof(Val));
    for (u32 i = 0; i + 1 < n; ++i) {
        u64 ai = a[i];
        u64 carry = 0;
        for (u32 j = i + 1; j < n; ++j) {
            u64 t = ai * a[j] + r[i + j] + carry;
            r[i + j] = (Val)t;
            carry = t >> 32;
        }
        r[i + n] = (Val)carry;
    }
    // Double the cross products.
    Val top = 0;
    for (u32 k = 0; k < 2 * n; ++k) {
        Val w = r[k];
        r[k] = (w << 1) | top;
        top = w >> 31;
    }
    // Add the squares on the diagonal.
    u64 carry = 0;
    for (u32 i = 0; i < n; ++i) {
        u64 p = (u64)a[i] * a[i];
        u64 s = (u64)r[2 * i] + (Val)p + carry;
        r[2 * i] = (Val)s;
        s = (u64)r[2 * i + 1] + (p >> 32) + (s >> 32);
        r[2 * i + 1] = (Val)s;
        carry = s >> 32;
    }
}

// Long division (Knuth's algorithm D) of u[0, m + n] by v[0, n), where u[m + n] is a spare top word that
// the caller set to 0 and v's highest word has its top bit set. The remainder is left in u[0, n); the
// quotient's m + 1 words go to q when it is not null.
void DivWords(Val *u, u32 m, const Val *v, u32 n, Val *q) {
    const u64 vTop = v[n - 1];
    const u64 vNext = n >= 2 ? v[n - 2] : 0;
    for (u32 j = m + 1; j-- > 0;) {
        u64 num = ((u64)u[j + n] << 32) | u[j + n - 1];
        u64 qhat = num / vTop;
        u64 rhat = num - qhat * vTop;
        while (qhat >> 32 || (n >= 2 && qhat * vNext > ((rhat << 32) | u[j + n - 2]))) {
            --qhat;
            rhat += vTop;
            if (rhat >> 32) break;
        }
        // u[j, j + n] -= qhat x v
        u64 carry = 0;
        u64 borrow = 0;
        for (u32 i = 0; i < n; ++i) {
            u64 p = qhat * v[i] + carry;
            carry = p >> 32;
            u64 t = (u64)u[i + j] - (Val)p - borrow;
            u[i + j] = (Val)t;
            borrow = (t >> 32) & 1;
        }
        u64 t = (u64)u[j + n] - carry - borrow;
        u[j + n] = (Val)t;
        if ((i64)t < 0) {
            // qhat was one too large: add v back once.
            --qhat;
            u64 c = 0;
            for (u32 i = 0; i < n; ++i) {
                u64 s = (u64)u[i + j] + v[i] + c;
                u[i + j] = (Val)s;
                c = s >> 32;
            }
            u[j + n] += (Val)c;
        }
        if (q) q[j] = (Val)qhat;
    }
}

} // namespace

CBigNum::CBigNum()
    : m_data(nullptr), m_alloc(0), m_count(0), m_chunkSize(BIGNUM_CHUNK_WORDS), m_lent(false) {}

CBigNum::CBigNum(Val *lentWords, u32 lentCount)
    : m_data(lentWords), m_alloc(lentCount), m_count(0), m_chunkSize(BIGNUM_CHUNK_WORDS), m_lent(true) {}

CBigNum::CBigNum(CBigNum &&other) : CBigNum() {
    if (other.m_lent) {
        Copy(other);
    } else {
        Swap(other);
    }
}

CBigNum &CBigNum::operator=(CBigNum &&other) {
    // Lent words never change hands.
    if (m_lent || other.m_lent) {
        Copy(other);
    } else {
        Swap(other);
    }
    return *this;
}

CBigNum::~CBigNum() {
    if (!m_lent) MemFree(m_data);
}

CBigNum CBigNum::CBigNumFromUint(u32 value) {
    CBigNum n;
    n.SetUint(value);
    return n;
}

CBigNum CBigNum::CBigNumFromBytes(u32 bytes, const void *data) {
    CBigNum n;
    n.SetBytes(bytes, data);
    return n;
}

CBigNum::Val CBigNum::operator[](u32 index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

void CBigNum::SetCount(u32 count) {
    if (count > m_alloc) {
        u32 alloc = ArrayCalcAlloc(count, m_alloc, m_chunkSize);
        Val *block;
        if (m_lent) {
            block = (Val *)ALLOC(alloc * (u32)sizeof(Val));
            if (m_count) memcpy(block, m_data, m_count * sizeof(Val));
            m_lent = false;
        } else {
            block = (Val *)ArrayRealloc(m_data, alloc * (u32)sizeof(Val));
            if (block != m_data) {
                if (m_count) memcpy(block, m_data, m_count * sizeof(Val));
                MemFree(m_data);
            }
        }
        m_data = block;
        m_alloc = alloc;
    }
    m_count = count;
}

void CBigNum::Trim() {
    while (m_count && !m_data[m_count - 1]) --m_count;
}

void CBigNum::Swap(CBigNum &other) {
    std::swap(m_data, other.m_data);
    std::swap(m_alloc, other.m_alloc);
    std::swap(m_count, other.m_count);
    std::swap(m_chunkSize, other.m_chunkSize);
    std::swap(m_lent, other.m_lent);
}

void CBigNum::AssertNormal() const {
    u32 thisCount = m_count;
    ASSERTMSG(!thisCount || m_data[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
}

void CBigNum::SetUint(u32 value) {
    SetCount(value ? 1 : 0);
    if (value) m_data[0] = value;
}

void CBigNum::SetBytes(u32 bytes, const void *data) {
    ASSERT(data || !bytes);
    u32 words = (bytes + 3) / 4;
    SetCount(words);
    if (words) {
        m_data[words - 1] = 0;
        memcpy(m_data, data, bytes);
    }
    Trim();
}

const void *CBigNum::GetData(u32 *bytes) const {
    if (bytes) *bytes = m_count * (u32)sizeof(Val);
    return m_data;
}

void CBigNum::Copy(const CBigNum &source) {
    if (&source == this) return;
    SetCount(source.m_count);
    if (m_count) memcpy(m_data, source.m_data, m_count * sizeof(Val));
}

int CBigNum::Compare(const CBigNum &a) const {
    u32 thisCount = m_count;
    u32 compCount = a.m_count;
    ASSERTMSG(!thisCount || (*this)[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERTMSG(!compCount || a[compCount - 1], "!compCount || a[compCount - 1]");
    if (thisCount != compCount) return thisCount > compCount ? 1 : -1;
    for (u32 i = thisCount; i-- > 0;) {
        if (m_data[i] != a.m_data[i]) return m_data[i] > a.m_data[i] ? 1 : -1;
    }
    return 0;
}

void CBigNum::Multiply(const CBigNum &a, const CBigNum &b) {
    if (!a.m_count || !b.m_count) {
        SetCount(0);
        return;
    }
    if (this == &a || this == &b) {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Multiply(a, b);
        Copy(product);
        return;
    }
    SetCount(a.m_count + b.m_count);
    MulWords(m_data, a.m_data, a.m_count, b.m_data, b.m_count);
    Trim();
}

void CBigNum::Square(const CBigNum &a) {
    if (!a.m_count) {
        SetCount(0);
        return;
    }
    if (this == &a) {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Square(a);
        Copy(product);
        return;
    }
    SetCount(2 * a.m_count);
    SqrWords(m_data, a.m_data, a.m_count);
    Trim();
}

void CBigNum::ShiftLeft(const CBigNum &a, u32 b) {
    ASSERT(b < 8 * sizeof(Val));
    u32 n = a.m_count;
    if (!n) {
        SetCount(0);
        return;
    }
    if (!b) {
        Copy(a);
        return;
    }
    // Runs from the top down so that this may be a.
    Val top = a.m_data[n - 1] >> (VAL_BITS - b);
    SetCount(n + 1);
    m_data[n] = top;
    for (u32 i = n - 1; i > 0; --i) m_data[i] = (a.m_data[i] << b) | (a.m_data[i - 1] >> (VAL_BITS - b));
    m_data[0] = a.m_data[0] << b;
    Trim();
}

void CBigNum::ShiftRight(const CBigNum &a, u32 b) {
    ASSERT(b < 8 * sizeof(Val));
    u32 n = a.m_count;
    if (!b) {
        Copy(a);
        return;
    }
    if (this != &a) SetCount(n);
    // Runs from the bottom up so that this may be a.
    for (u32 i = 0; i + 1 < n; ++i) m_data[i] = (a.m_data[i] >> b) | (a.m_data[i + 1] << (VAL_BITS - b));
    if (n) m_data[n - 1] = a.m_data[n - 1] >> b;
    Trim();
}

void CBigNum::SetBitRange(u32 firstBit, u32 bitCount) {
    if (!bitCount) {
        SetCount(0);
        return;
    }
    u32 endBit = firstBit + bitCount;
    ASSERT(endBit > firstBit);
    SetCount((endBit + VAL_BITS - 1) / VAL_BITS);
    memset(m_data, 0, m_count * sizeof(Val));
    for (u32 w = firstBit / VAL_BITS; w < m_count; ++w) {
        u32 lo = w * VAL_BITS;
        u32 from = firstBit > lo ? firstBit - lo : 0;
        u32 to = endBit - lo < VAL_BITS ? endBit - lo : VAL_BITS; // exclusive
        Val mask = (to == VAL_BITS ? ~(Val)0 : (((Val)1 << to) - 1)) & ~(((Val)1 << from) - 1);
        m_data[w] = mask;
    }
}

void CBigNum::ModInPlace(const CBigNum &b) {
    u32 n = b.m_count;
    if (m_count < n) return;
    u32 m = m_count - n;
    SetCount(m_count + 1);
    m_data[m + n] = 0;
    DivWords(m_data, m, b.m_data, n, nullptr);
    m_count = n;
    Trim();
}

void CBigNum::Divide(const CBigNum &a, const CBigNum &b, CBigNum *remainder, CBigNum *quotient) {
    ASSERTMSG(!remainder || remainder != quotient, "instance != remainder");
    a.AssertNormal();
    ASSERT(b.Count() && b[b.Count() - 1]);
    if (a.Compare(b) < 0) {
        if (remainder) remainder->Copy(a);
        if (quotient) quotient->SetCount(0);
        return;
    }

    // Scale both so that the divisor's top bit is set; the quotient is unchanged and the remainder comes
    // out scaled by the same factor.
    u32 s = VAL_BITS - 1 - HighBitPos(b.m_data[b.m_count - 1]);
    TBigNumTemp<SCRATCH_WORDS> u;
    TBigNumTemp<SCRATCH_WORDS / 2> v;
    u.ShiftLeft(a, s);
    v.ShiftLeft(b, s);
    u32 n = v.m_count;
    u32 m = u.m_count - n;
    u.SetCount(u.m_count + 1);
    u.m_data[m + n] = 0;

    TBigNumTemp<SCRATCH_WORDS> q;
    q.SetCount(m + 1);
    DivWords(u.m_data, m, v.m_data, n, q.m_data);
    q.Trim();

    u.m_count = n;
    u.Trim();
    if (remainder) remainder->ShiftRight(u, s);
    if (quotient) quotient->Copy(q);
}

void CBigNum::Mod(const CBigNum &a, const CBigNum &b) {
    a.AssertNormal();
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERTMSG(HighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1,
              "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    if (this == &b) {
        TBigNumTemp<SCRATCH_WORDS> r;
        r.Mod(a, b);
        Copy(r);
        return;
    }
    Copy(a);
    ModInPlace(b);
}

void CBigNum::PowMod(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus) {
    base.AssertNormal();
    exponent.AssertNormal();
    const CBigNum &b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);

    // The inputs are only read until the result is stored at the very end, so they may alias this.

    // Window table: t[d] = base ^ d mod modulus; t[1] is base itself.
    TBigNumTemp<SCRATCH_WORDS> t2, t3;
    {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Square(base);
        Divide(product, modulus, &t2, nullptr);
        product.Multiply(t2, base);
        Divide(product, modulus, &t3, nullptr);
    }
    const CBigNum *table[4] = {nullptr, &base, &t2, &t3};

    // Pre-shifted modulus N = modulus x 2^s with its top bit set; the running value r carries the same
    // factor 2^s, so each reduction is a plain remainder by N.
    u32 s = VAL_BITS - 1 - HighBitPos(modulus.m_data[modulus.m_count - 1]);
    TBigNumTemp<SCRATCH_WORDS / 2> n;
    n.ShiftLeft(modulus, s);

    TBigNumTemp<SCRATCH_WORDS> r, p;
    // The value 1, scaled. A modulus of 1 reduces everything, 1 included, to 0.
    if (modulus.m_count == 1 && modulus.m_data[0] == 1) {
        r.SetCount(0);
    } else {
        r.SetBitRange(s, 1);
    }

    bool started = false;
    for (u32 w = exponent.m_count; w-- > 0;) {
        Val word = exponent.m_data[w];
        for (int shift = VAL_BITS - 2; shift >= 0; shift -= 2) {
            u32 d = (word >> shift) & 3;
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    p.Square(r);
                    p.ShiftRight(p, s);
                    p.ModInPlace(n);
                    r.Swap(p);
                }
            }
            if (d) {
                p.Multiply(r, *table[d]);
                p.ModInPlace(n);
                r.Swap(p);
                started = true;
            }
        }
    }
    ShiftRight(r, s);
}

void CBigNum::SetRandom(u32 bits, CBigNum *seed) {
    ASSERT(seed != this);
    ASSERT(seed);
    if (!seed->m_count) {
        seed->SetCount(1);
        seed->m_data[0] = BIGNUM_RANDOM_EMPTY_SEED;
    }
    u32 words = (bits + VAL_BITS - 1) / VAL_BITS;
    u32 seedCount = seed->m_count;
    SetCount(words);
    u32 k = 0; // next seed word
    for (u32 i = 0; i < words; ++i) {
        u32 c = seed->m_data[k];
        if (i < seedCount) c ^= BIGNUM_RANDOM_SEED_XOR;
        c = (c * 48271u + c / 44488u) & 0x7FFFFFFF;
        Val low = c & 0xFFFF;
        c = (c * 48271u + c / 44488u) & 0x7FFFFFFF;
        m_data[i] = low | ((c & 0xFFFF) << 16);
        seed->m_data[k] = c;
        k = k + 1 == seedCount ? 0 : k + 1;
    }
    if (words) {
        u32 topBits = bits - VAL_BITS * (words - 1);
        if (topBits < VAL_BITS) m_data[words - 1] &= ((Val)1 << topBits) - 1;
        // The word after the last one used comes first.
        if (k) {
            TBigNumTemp<SCRATCH_WORDS> rotated;
            rotated.SetCount(seedCount);
            for (u32 i = 0; i < seedCount; ++i) rotated.m_data[i] = seed->m_data[(k + i) % seedCount];
            memcpy(seed->m_data, rotated.m_data, seedCount * sizeof(Val));
        }
    }
    Trim();
}
