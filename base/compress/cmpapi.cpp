#include "base/compress/cmpapi.h"

#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/compress/cmpint.h"
#include "base/compress/cmpio.h"
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cstring>

namespace {

//============================================================================
// Decoding
//============================================================================

// Copies a window match of `length` bytes starting distance + 1 bytes back; overlapping copies repeat
// the data. room = bytes of output left after the copy.
inline void CopyWindowMatch(u8 *dst, u32 distance, u32 length, u32 room) {
    const u8 *src = dst - distance - 1;
    if (distance == 0) {
        memset(dst, src[0], length);
    } else if (distance >= 7 && room >= 8) {
        // Eight bytes at a time: each chunk's source lies wholly before its destination. The last
        // chunk may write up to 7 bytes beyond the match, which later symbols overwrite.
        for (u32 i = 0; i < length; i += 8) memcpy(dst + i, src + i, 8);
    } else {
        for (u32 i = 0; i < length; ++i) dst[i] = src[i];
    }
}

// The blocks of a stream whose header has been read; window coding tracks no old-data cursor.
template <bool delta>
bool DecodeBlocks(CmpBitReader &reader, u8 *out, u32 outBytes, const u8 *old, u32 oldBytes) {
    const u32 minWindow = reader.Read(4) + 1;
    const u32 minDelta = delta ? reader.Read(4) + 1 : 0;
    const u32 litLenSymbols = delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW;
    // A delta copy this close to the previous delta source resynchronises the old-data cursor.
    const i64 nearDelta = (i64)minDelta + CMP_MAX_LENGTH_VALUE;

    CmpDecodeTable litLen, distance, deltaTable;
    i64 cursor = 0;    // old-data position that corresponds to the output position
    i64 prevDelta = 0; // source of the previous delta copy
    u32 pos = 0;
    while (pos < outBytes) {
        if (!CmpHuffReadTable(&reader, &litLen, CMP_LITLEN_SYMBOLS_DELTA)) return false;
        if (!CmpHuffReadTable(&reader, &distance, CMP_DISTANCE_SYMBOLS)) return false;
        if (delta && !CmpHuffReadTable(&reader, &deltaTable, CMP_DELTA_SYMBOLS)) return false;
        // The block ends after its symbols or when the output is full. Literals advance the output
        // and use a symbol alike, so one bound serves both until a match moves it.
        u32 symbolLimit = pos + (reader.Read(4) + 1) * CMP_BLOCK_SYMBOL_UNIT;
        u32 bound = std::min(symbolLimit, outBytes);
        // The symbol loop works on a copy whose address never leaves this function, so that the bit
        // window stays in registers.
        CmpBitReader in = reader;
        do {
            in.Refill();
            bool literal;
            u32 symbol = CmpHuffDecode(&in, &litLen, &literal);
            if (literal || symbol < CMP_LITERALS) {
                out[pos++] = (u8)symbol;
                if (delta) ++cursor;
                continue;
            }
            if (symbol >= litLenSymbols) return false;
            if (symbol < CMP_LITLEN_SYMBOLS_WINDOW) {
                u32 code = symbol - CMP_LITERALS;
                u32 length = s_baseLength[code] + in.Read(s_extraBitsLength[code]) + minWindow;
                in.Refill();
                u32 distCode = CmpHuffDecode(&in, &distance);
                if (distCode >= CMP_DISTANCE_CODES) return false;
                u32 dist = s_baseDistance[distCode] + in.Read(s_extraBitsDistance[distCode]);
                if (length > outBytes - pos || dist >= pos) return false;
                CopyWindowMatch(out + pos, dist, length, outBytes - pos - length);
                pos += length;
                symbolLimit += length - 1;
                bound = std::min(symbolLimit, outBytes);
                if (delta) cursor += length;
            } else if (delta) {
                u32 code = symbol - CMP_LITLEN_SYMBOLS_WINDOW;
                u32 length = s_baseLength[code] + in.Read(s_extraBitsLength[code]) + minDelta;
                in.Refill();
                u32 deltaCode = CmpHuffDecode(&in, &deltaTable);
                if (deltaCode >= CMP_DELTA_SYMBOLS) return false;
                u32 magnitude = s_baseDistance[deltaCode >> 1] + in.Read(s_extraBitsDistanceDelta[deltaCode]);
                i64 source = cursor + ((deltaCode & 1) ? -(i64)magnitude : (i64)magnitude);
                if (length > outBytes - pos || source < 0 || source + length > oldBytes) return false;
                memcpy(out + pos, old + source, length);
                pos += length;
                symbolLimit += length - 1;
                bound = std::min(symbolLimit, outBytes);
                i64 jump = source - prevDelta;
                if (jump > nearDelta || jump < -nearDelta) {
                    cursor += length;
                } else {
                    cursor = source + length;
                }
                prevDelta = source;
            }
        } while (pos < bound);
        reader = in;
    }
    return true;
}

bool DecodeStream(u8 *out, u32 outBytes, const void *compressed, u32 compressedBytes, const u8 *old,
                  u32 oldBytes) {
    CmpBitReader reader;
    reader.Init(compressed, compressedBytes);
    switch (reader.Read(4)) {
    case CMP_METHOD_WINDOW: return DecodeBlocks<false>(reader, out, outBytes, old, oldBytes);
    case CMP_METHOD_DELTA: return DecodeBlocks<true>(reader, out, outBytes, old, oldBytes);
    default: return false;
    }
}

bool Corrupt() {
    LogPrintfA(2, "CmpDecompress(): corrupt data");
    return false;
}

//============================================================================
// Encoding
//============================================================================

// Symbols as the block list records them: a literal byte, or one of these plus the length value.
constexpr u32 CMP_LIST_WINDOW = 256;
constexpr u32 CMP_LIST_DELTA = 512;

// At each multiple of 4096 symbols a block is written when 2 * matches - mark reaches this.
constexpr u32 CMP_BLOCK_MATCH_THRESHOLD = 5120;
// A delta copy within this distance of the previous delta source moves the decoder's cursor to the
// copy's end (the format's near limit for a minimum delta length of 6).
constexpr i64 CMP_DELTA_NEAR = CMP_DELTA_MAX_LENGTH;

struct CmpBlockCodes {
    CmpEncodeCode litLen;
    CmpEncodeCode distance;
    CmpEncodeCode delta;
};

class CmpEncoder {
public:
    CmpEncoder(u8 *output, const u8 *source, u32 sourceBytes, const u8 *old, u32 oldBytes, bool delta)
        : m_source(source), m_sourceBytes(sourceBytes), m_delta(delta) {
        m_writer.Init(output, sourceBytes / 4);
        m_dict.Init(source, sourceBytes);
        if (m_delta) m_deltaIndex.Init(old, oldBytes);
        // Every symbol covers at least one byte.
        u32 listEntries = std::min(sourceBytes, CMP_BLOCK_MAX_SYMBOLS);
        m_symbols = (u16 *)ALLOC(listEntries * (u32)sizeof(u16));
        m_distWindow = (u16 *)ALLOC(listEntries * (u32)sizeof(u16));
        m_distDelta = m_delta ? (i32 *)ALLOC(listEntries * (u32)sizeof(i32)) : nullptr;
        m_codes = (CmpBlockCodes *)ALLOC(sizeof(CmpBlockCodes));
        ClearBlock();
    }
    ~CmpEncoder() {
        m_dict.Destroy();
        if (m_delta) m_deltaIndex.Destroy();
        FREE(m_symbols);
        FREE(m_distWindow);
        if (m_distDelta) FREE(m_distDelta);
        FREE(m_codes);
    }

    // Encodes the whole source into *bytes bytes; false when the output would overflow.
    bool Encode(u32 *bytes);

private:
    const u8 *m_source;
    u32 m_sourceBytes;
    bool m_delta;
    CmpBitWriter m_writer;
    CmpWindowDict m_dict;
    CmpDeltaIndex m_deltaIndex;

    // The block being collected.
    u16 *m_symbols;
    u16 *m_distWindow;
    i32 *m_distDelta;
    u32 m_symbolCount;
    u32 m_windowCount;
    u32 m_deltaCount;
    u32 m_mark;
    u32 m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
    u32 m_distWindowFreq[CMP_DISTANCE_SYMBOLS];
    u32 m_distDeltaFreq[CMP_DELTA_SYMBOLS];
    CmpBlockCodes *m_codes;

    // The decoder's old-data cursor and previous delta source, tracked to write delta offsets.
    i64 m_cursor = 0;
    i64 m_prevDelta = 0;

    void AddLiteral(u8 byte);
    void AddWindowMatch(u32 length, u32 distance);
    void AddDeltaMatch(u32 length, u32 oldPos);
    void AddMatch(const CmpMatch &match, bool isDelta) {
        if (isDelta) {
            AddDeltaMatch(match.length, match.distance);
        } else {
            AddWindowMatch(match.length, match.distance);
        }
    }
    void EndSymbol();
    void WriteBlock();
    void ClearBlock();
};

void CmpEncoder::ClearBlock() {
    m_symbolCount = 0;
    m_windowCount = 0;
    m_deltaCount = 0;
    m_mark = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
}

void CmpEncoder::AddLiteral(u8 byte) {
    m_symbols[m_symbolCount] = byte;
    m_litLenFreq[byte]++;
    m_cursor += 1;
    EndSymbol();
}

void CmpEncoder::AddWindowMatch(u32 length, u32 distance) {
    u32 value = length - MIN_LENGTH;
    m_symbols[m_symbolCount] = (u16)(CMP_LIST_WINDOW + value);
    m_distWindow[m_windowCount++] = (u16)distance;
    m_litLenFreq[CMP_LITERALS + s_codeLength[value]]++;
    m_distWindowFreq[CmpDistanceCode(distance)]++;
    m_cursor += length;
    EndSymbol();
}

void CmpEncoder::AddDeltaMatch(u32 length, u32 oldPos) {
    u32 value = length - MIN_DELTA_LENGTH;
    i64 offset = (i64)oldPos - m_cursor;
    ASSERT(offset < 0x80000000LL && offset > -0x80000000LL);
    m_symbols[m_symbolCount] = (u16)(CMP_LIST_DELTA + value);
    m_distDelta[m_deltaCount++] = (i32)offset;
    m_litLenFreq[CMP_LITLEN_SYMBOLS_WINDOW + s_codeLength[value]]++;
    u32 magnitude = (u32)(offset <= 0 ? -offset : offset);
    m_distDeltaFreq[2 * CmpDistanceCode(magnitude) + (offset <= 0)]++;
    i64 jump = (i64)oldPos - m_prevDelta;
    if (jump > CMP_DELTA_NEAR || jump < -CMP_DELTA_NEAR) {
        m_cursor += length;
    } else {
        m_cursor = (i64)oldPos + length;
    }
    m_prevDelta = oldPos;
    EndSymbol();
}

void CmpEncoder::EndSymbol() {
    ++m_symbolCount;
    if (m_symbolCount % CMP_BLOCK_SYMBOL_UNIT) return;
    if (m_symbolCount == CMP_BLOCK_MAX_SYMBOLS) {
        WriteBlock();
        return;
    }
    u32 matches = m_windowCount + m_deltaCount;
    if (2 * matches - m_mark >= CMP_BLOCK_MATCH_THRESHOLD) {
        WriteBlock();
    } else {
        m_mark = matches;
    }
}

void CmpEncoder::WriteBlock() {
    if (!m_symbolCount) return;
    CmpBitWriter *w = &m_writer;
    CmpBlockCodes *codes = m_codes;
    CmpHuffBuildCode(&codes->litLen, m_litLenFreq,
                     m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW);
    CmpHuffWriteTable(w, &codes->litLen);
    CmpHuffBuildCode(&codes->distance, m_distWindowFreq, CMP_DISTANCE_SYMBOLS);
    CmpHuffWriteTable(w, &codes->distance);
    if (m_delta) {
        CmpHuffBuildCode(&codes->delta, m_distDeltaFreq, CMP_DELTA_SYMBOLS);
        CmpHuffWriteTable(w, &codes->delta);
    }
    u32 totalCode = (m_symbolCount + CMP_BLOCK_SYMBOL_UNIT - 1) / CMP_BLOCK_SYMBOL_UNIT - 1;
    ASSERT(totalCode < 0x10);
    w->Write(totalCode, 4);

    u32 window = 0, delta = 0;
    for (u32 i = 0; i < m_symbolCount; ++i) {
        u32 symbol = m_symbols[i];
        if (symbol < CMP_LITERALS) {
            CmpHuffWriteSymbol(w, &codes->litLen, symbol);
        } else if (symbol < CMP_LIST_DELTA) {
            u32 value = symbol - CMP_LIST_WINDOW;
            u32 code = s_codeLength[value];
            CmpHuffWriteSymbol(w, &codes->litLen, CMP_LITERALS + code);
            w->Write(value - s_baseLength[code], s_extraBitsLength[code]);
            u32 distance = m_distWindow[window++];
            u32 distCode = CmpDistanceCode(distance);
            CmpHuffWriteSymbol(w, &codes->distance, distCode);
            w->Write(distance - s_baseDistance[distCode], s_extraBitsDistance[distCode]);
        } else {
            u32 value = symbol - CMP_LIST_DELTA;
            u32 code = s_codeLength[value];
            CmpHuffWriteSymbol(w, &codes->litLen, CMP_LITLEN_SYMBOLS_WINDOW + code);
            w->Write(value - s_baseLength[code], s_extraBitsLength[code]);
            i32 offset = m_distDelta[delta++];
            u32 magnitude = offset <= 0 ? (u32) - (i64)offset : (u32)offset;
            u32 magCode = CmpDistanceCode(magnitude);
            CmpHuffWriteSymbol(w, &codes->delta, 2 * magCode + (offset <= 0));
            w->Write(magnitude - s_baseDistance[magCode], s_extraBitsDistance[magCode]);
        }
    }
    ClearBlock();
}

bool CmpEncoder::Encode(u32 *bytes) {
    CmpBitWriter *w = &m_writer;
    if (m_delta) {
        w->Write(CMP_METHOD_DELTA, 4);
        w->Write(MIN_LENGTH - 1, 4);
        w->Write(MIN_DELTA_LENGTH - 1, 4);
    } else {
        w->Write(CMP_METHOD_WINDOW, 4);
        w->Write(MIN_LENGTH - 1, 4);
    }

    const u8 *s = m_source;
    const u32 n = m_sourceBytes;
    // The match found at p - 1, waiting for the search at p to show whether a longer one starts there.
    CmpMatch pending = {0, 0};
    bool pendingDelta = false;
    u32 p = 0;
    while (p < n) {
        // A search whose longest possible match cannot beat the pending one would not change what is
        // written, so it is skipped.
        CmpMatch window = {0, 0}, delta = {0, 0};
        // Only a match longer than the pending one changes what is written.
        if (pending.length < CMP_WINDOW_MAX_LENGTH) window = m_dict.Find(p, pending.length);
        if (m_delta && pending.length < CMP_DELTA_MAX_LENGTH) delta = m_deltaIndex.Find(s, n, p);
        bool currentDelta = delta.length > window.length;
        const CmpMatch &current = currentDelta ? delta : window;

        if (pending.length && pending.length >= current.length) {
            AddMatch(pending, pendingDelta);
            // p - 1 is already in the dictionary.
            u32 end = p - 1 + pending.length;
            m_dict.InsertRange(p, end);
            p = end;
            pending = {0, 0};
        } else {
            if (pending.length) {
                AddLiteral(s[p - 1]);
            } else if (!current.length) {
                AddLiteral(s[p]);
            }
            pending = current;
            pendingDelta = currentDelta;
            m_dict.Insert(p);
            ++p;
        }
        if (w->m_overflow) return false;
    }
    // A match found at p covers at least 3 bytes from p, so the pass at p + 1 always settles it.
    ASSERT(!pending.length);
    WriteBlock();
    w->Flush();
    if (w->m_overflow) return false;
    *bytes = w->Bytes();
    return true;
}

} // namespace

bool CmpSizesValid(u32 outputBytes, u32 compressedBytes) {
    return compressedBytes <= outputBytes && outputBytes <= CMP_MAX_OUTPUT_BYTES;
}

bool CmpDecompress(void *outputData, u32 outputBytes, const void *compressedData, u32 compressedBytes,
                   const void *oldSourceData, u32 oldSourceBytes) {
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)compressedData) ||
           ((unsigned_ptr)compressedData + compressedBytes <= (unsigned_ptr)outputData));
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)oldSourceData) ||
           ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    // The sizes come from the container, which may be damaged or hostile.
    if (!CmpSizesValid(outputBytes, compressedBytes)) return Corrupt();
    if (compressedBytes == outputBytes) {
        if (outputBytes) memcpy(outputData, compressedData, outputBytes);
        return true;
    }
    if (!DecodeStream((u8 *)outputData, outputBytes, compressedData, compressedBytes,
                      (const u8 *)oldSourceData, oldSourceBytes)) {
        return Corrupt();
    }
    return true;
}

void CmpCompress(void *outputData, u32 *outputBytes, const void *sourceData, u32 sourceBytes,
                 const void *oldSourceData, u32 oldSourceBytes, u32 flags) {
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) ||
           ((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData));
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)oldSourceData) ||
           ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    ASSERT(!flags);
    ASSERT(outputBytes);

    // Delta coding pays only against an old version of about the same size. An empty old version
    // counts as none.
    bool delta = oldSourceData && oldSourceBytes && (u64)oldSourceBytes * 2 >= sourceBytes &&
                 (u64)sourceBytes * 2 >= oldSourceBytes;
    if (delta) {
        ASSERT(oldSourceData);
        ASSERT(oldSourceBytes);
    }

    // Below 8 bytes the output holds at most one word, which never saves 4 bytes.
    u32 written = sourceBytes;
    bool compressed = false;
    if (sourceBytes >= 8) {
        CmpEncoder encoder((u8 *)outputData, (const u8 *)sourceData, sourceBytes, (const u8 *)oldSourceData,
                           oldSourceBytes, delta);
        compressed = encoder.Encode(&written);
    }
    *outputBytes = compressed ? written : sourceBytes;
    ASSERT(*outputBytes <= sourceBytes);
    if (!compressed || *outputBytes + 4 > sourceBytes) {
        *outputBytes = sourceBytes;
        if (sourceBytes) memcpy(outputData, sourceData, sourceBytes);
    }
}
