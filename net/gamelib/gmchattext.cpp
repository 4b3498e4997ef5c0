/*
 * Copies chat text into a bounded buffer one character at a time, writing '#' for what the
 * territory does not permit. A character is mapped to its block through a one-entry cache per
 * thread, then tested against a row of the territory table: ideographs by national set, the rest
 * by block bit. Failures gather as flags, and a single flag makes the result invalid although dst
 * still holds a terminated, marked copy.
 */
#include "net/gamelib/gmchattext.h"

#include "base/core/assert.h"
#include "base/services/charclass.h"

namespace {

constexpr u32 BLOCK_CONTROL = 0;
constexpr u32 BLOCK_IDEOGRAPH = 11;
constexpr u32 TERRITORY_ALL = 7;

struct TerritoryChars {
    u32 blocks;  // bit n: block n allowed
    u8 cjkFlags; // national sets an ideograph must belong to (one shared bit)
};
constexpr u32 B(u32 block) {
    return 1u << block;
}
const TerritoryChars s_territoryChars[8] = {
    {B(1) | B(2) | B(3) | B(4), 0},
    {B(1) | B(2) | B(4) | B(5) | B(6) | B(10) | B(11) | B(12) | B(13) | B(14) | B(16), 0x03},
    {B(1) | B(2) | B(3) | B(4), 0},
    {B(1) | B(2) | B(4) | B(5) | B(6) | B(9) | B(11) | B(13) | B(14) | B(16), 0x10},
    {B(1) | B(2) | B(3) | B(4) | B(5) | B(6) | B(7) | B(8) | B(11) | B(13) | B(14) | B(15) | B(16), 0x0C},
    {B(1) | B(2) | B(4) | B(6) | B(11) | B(13) | B(14) | B(16), 0xC0},
    {B(1) | B(2) | B(4) | B(6) | B(11) | B(13) | B(14) | B(16), 0xC0},
    {0xFFFFFFFF, 0xFF},
};

// The block of the last character classified: runs of one script ask once.
thread_local wchar t_lastChar = 0;
// Pairs with the zero in t_lastChar, so the cache agrees with itself before the first look-up.
thread_local int t_lastBlock = BLOCK_CONTROL;

int Block(wchar ch) {
    if (ch != t_lastChar) {
        t_lastChar = ch;
        t_lastBlock = CharGetBlock(ch);
    }
    return t_lastBlock;
}

} // namespace

u32 GmChatTextValidate(wchar *dst, const wchar *src, u32 maxDstChars, u32 territory, bool unrestricted,
                       u32 *failureFlags) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(maxDstChars, "maxDstChars");
    ASSERTMSG(src, "src");
    ASSERTMSG(failureFlags, "failureFlags");
    const TerritoryChars &allowed =
        unrestricted ? s_territoryChars[TERRITORY_ALL] : s_territoryChars[territory <= TERRITORY_ALL ? territory : 0];
    u32 flags = 0;
    u32 i = 0;
    for (; src[i] && i + 1 < maxDstChars; ++i) {
        const wchar ch = src[i];
        const int block = Block(ch);
        bool ok;
        if (block < 0 || block == (int)BLOCK_CONTROL) {
            flags |= CHAT_TEXT_FAIL_CONTROL;
            ok = false;
        } else {
            // Ideographs bypass the block mask, so bit 11 of a row has no effect here; territory 0
            // has cjkFlags 0 and fails them all.
            ok = block == (int)BLOCK_IDEOGRAPH ? (CharGetCjkFlags(ch) & allowed.cjkFlags) != 0
                                               : (allowed.blocks & B((u32)block)) != 0;
            if (!ok) flags |= CHAT_TEXT_FAIL_TERRITORY;
        }
        dst[i] = ok ? ch : '#';
    }
    dst[i] = 0;
    // The room ran out before the text did: with maxDstChars 5, four characters pass and a fifth
    // sets this flag.
    if (src[i]) flags |= CHAT_TEXT_FAIL_CUT;
    *failureFlags = flags;
    return flags ? CHAT_TEXT_INVALID : 0;
}
