// The RC4 stream cipher as a key object: a 256-byte permutation and the indices i and j, carried from
// one transform to the next so that successive transforms continue one key stream.
#include "base/crypt/crypt.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

namespace {

class CCryptKeyRc4 final : public CCryptKey {
public:
    CCryptKeyRc4(u32 bytes, const u8 *key) {
        for (u32 k = 0; k < 256; ++k) m_s[k] = (u8)k;
        u8 j = 0;
        u32 keyIndex = 0;
        for (u32 k = 0; k < 256; ++k) {
            u8 s = m_s[k];
            j = (u8)(j + s + key[keyIndex]);
            m_s[k] = m_s[j];
            m_s[j] = s;
            if (++keyIndex == bytes) keyIndex = 0;
        }
    }

    void Transform(u32 reserved, TArray<u8> *out, u32 bytes, const void *data) override {
        ASSERT(out);
        ASSERTMSG(data || !bytes, "buffer || !bytes");
        // The output may be the input itself: every byte is read before it is written.
        out->SetCount(bytes);
        CryptRc4Stream(m_s, &m_i, &m_j, bytes, (const u8 *)data, out->Ptr());
    }

    u32 GetBlockBytes() const override { return 1; }

private:
    u8 m_i = 0;
    u8 m_j = 0;
    u8 m_s[256];
};

} // namespace

void CryptRc4Stream(u8 s[256], u8 *iIndex, u8 *jIndex, u32 bytes, const u8 *src, u8 *dst) {
    u8 i = *iIndex, j = *jIndex;
    for (u32 k = 0; k < bytes; ++k) {
        i = (u8)(i + 1);
        u8 si = s[i];
        j = (u8)(j + si);
        u8 sj = s[j];
        s[i] = sj;
        s[j] = si;
        dst[k] = src[k] ^ s[(u8)(si + sj)];
    }
    *iIndex = i;
    *jIndex = j;
}

CCryptKey *CryptKeyCreateRc4(u32 bytes, const void *data) {
    ASSERT(bytes);
    ASSERT(data);
    return NEW(CCryptKeyRc4)(bytes, (const u8 *)data);
}
