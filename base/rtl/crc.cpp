#include "base/rtl/crc.h"

#include "base/core/assert.h"

#include <bit>
#include <cstring>

namespace {

// s_crcTable[k][b]: the CRC contribution of byte b followed by k zero bytes, so that eight bytes are
// folded in per step.
struct CrcTables {
    u32 t[8][256];
};

constexpr CrcTables CrcBuildTables() {
    CrcTables tables{};
    for (u32 b = 0; b < 256; ++b) {
        u32 c = b;
        for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
        tables.t[0][b] = c;
    }
    for (u32 b = 0; b < 256; ++b) {
        for (int k = 1; k < 8; ++k) {
            u32 prev = tables.t[k - 1][b];
            tables.t[k][b] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables s_crcTables = CrcBuildTables();

// The eight-byte step loads words in memory order.
static_assert(std::endian::native == std::endian::little);

} // namespace

u32 CrcCompute(u32 crc, const void *data, u32 bytes) {
    ASSERT(data || !bytes);
    const u8 *p = (const u8 *)data;
    const auto &t = s_crcTables.t;
    crc = ~crc;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        // Little-endian loads: the first byte of the block sits in the low bits.
        u32 lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return ~crc;
}
