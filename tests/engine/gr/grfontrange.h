// Range files of the bitmap fonts written by the tests: glyphs as solid blocks, in the glyph encoding.
#pragma once

#include "base/core/types.h"

#include <vector>

// Range files in the glyph encoding: nibbles, the low one of a byte first.
class Nibbles {
public:
    void Put(u32 nibble) {
        if (m_half)
            m_bytes.back() |= (u8)(nibble << 4);
        else
            m_bytes.push_back((u8)nibble);
        m_half = !m_half;
    }
    void Value(u32 value) {
        if (value < 8) {
            Put(value);
        } else {
            Put(8 | (value & 7));
            Put(value >> 3);
        }
    }
    void Length(u32 length) {
        if (length < 16) return Put(length - 1);
        Put(15);
        u32 rest = length - 16;
        for (; rest >= 15; rest -= 15) Put(15);
        Put(rest);
    }
    // A glyph ends on a whole byte.
    void EndGlyph() { m_half = false; }
    std::vector<u8> m_bytes;

private:
    bool m_half = false;
};

// count glyphs, each a solid block of width x height from row top; type 15 (one run of full coverage)
// unless another run type is asked for.
inline std::vector<u8> SolidRange(u32 count, u32 top, u32 width, u32 height, u32 type = 15) {
    Nibbles out;
    for (u32 i = 0; i < count; ++i) {
        out.Value(top);
        out.Value(width - 1);
        out.Value(height - 1);
        out.Put(type);
        out.Length(width * height);
        out.EndGlyph();
    }
    return out.m_bytes;
}
