#include "base/compress/cmphuff.h"

#include "base/core/assert.h"

#include <algorithm>
#include <cstring>

namespace {

// Code lengths of the 256 run-byte values that describe code tables.
const u8 s_runByteLengths[256] = {
    4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15, // 0x00
    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0x10
    6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16, // 0x20
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0x30
    6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11, 14, 16, // 0x40
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0x50
    9,  16, 16, 9,  11, 10, 10, 9,  9,  8,  8,  11, 11, 14, 16, 16, // 0x60
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0x70
    10, 16, 16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16, // 0x80
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0x90
    9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16, // 0xA0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0xB0
    10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16, // 0xC0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0xD0
    5,  16, 16, 16, 13, 11, 13, 12, 9,  10, 15, 16, 14, 16, 16, 16, // 0xE0
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 0xF0
};

constexpr u32 NO_SINGLE_SYMBOL = 0xFFFFFFFF;

struct RunByteCode {
    CmpDecodeTable decode;
    u32 codes[256];
};

// Built once; the code is complete, so every bit pattern decodes to a run byte.
const RunByteCode &RunByteCodeGet() {
    static const RunByteCode *s_code = [] {
        static RunByteCode code;
        bool built = CmpHuffBuildDecodeTable(&code.decode, s_runByteLengths, 256, NO_SINGLE_SYMBOL);
        ASSERT(built);
        CmpHuffAssignCodes(s_runByteLengths, 256, code.codes);
        return &code;
    }();
    return *s_code;
}

// First canonical code of each length; false when the lengths over-subscribe the code space.
bool CanonicalFirstCodes(const u32 *count, u64 *first) {
    u64 code = 0;
    first[0] = 0;
    for (u32 bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        code = (code + (bits > 1 ? count[bits - 1] : 0)) << 1;
        first[bits] = code;
        if (code + count[bits] > ((u64)1 << bits)) return false;
    }
    return true;
}

} // namespace

void CmpHuffAssignCodes(const u8 *lengths, u32 symbols, u32 *codes) {
    u32 count[MAX_CODE_BITS + 1] = {};
    for (u32 s = 0; s < symbols; ++s) count[lengths[s]]++;
    u64 next[MAX_CODE_BITS + 1];
    bool valid = CanonicalFirstCodes(count, next);
    ASSERT(valid);
    for (u32 s = 0; s < symbols; ++s) {
        u32 bits = lengths[s];
        codes[s] = bits ? (u32)((((u64)1 << bits) - 1) - next[bits]++) : 0;
    }
}

void CmpHuffClearDecodeTable(CmpDecodeTable *table) {
    for (u32 &entry : table->fast) entry = CMP_FAST_NONE;
    table->longCount = 0;
}

bool CmpHuffBuildDecodeTable(CmpDecodeTable *table, const u8 *lengths, u32 symbols, u32 singleSymbol) {
    ASSERT(symbols <= CMP_MAX_TABLE_SYMBOLS);
    u32 count[MAX_CODE_BITS + 1] = {};
    for (u32 s = 0; s < symbols; ++s) count[lengths[s]]++;
    u32 coded = symbols - count[0];
    CmpHuffClearDecodeTable(table);
    if (!coded) {
        if (singleSymbol == NO_SINGLE_SYMBOL) return true;
        // The only symbol is decoded without reading a bit.
        table->symbols[0] = (u16)singleSymbol;
        for (u32 &entry : table->fast) entry = 0;
        return true;
    }
    u64 first[MAX_CODE_BITS + 1];
    if (!CanonicalFirstCodes(count, first)) return false;

    u32 start[MAX_CODE_BITS + 2];
    start[1] = 0;
    for (u32 bits = 1; bits <= MAX_CODE_BITS; ++bits) start[bits + 1] = start[bits] + count[bits];
    u32 next[MAX_CODE_BITS + 2];
    memcpy(next, start, sizeof(next));
    for (u32 s = 0; s < symbols; ++s) {
        if (lengths[s]) table->symbols[next[lengths[s]]++] = (u16)s;
    }

    for (u32 bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        if (!count[bits]) continue;
        // Written codes of this length run downward from maxCode.
        u32 maxCode = (u32)((((u64)1 << bits) - 1) - first[bits]);
        u32 minCode = maxCode - (count[bits] - 1);
        if (bits <= HASH_BITS) {
            u32 shift = HASH_BITS - bits;
            for (u32 k = 0; k < count[bits]; ++k) {
                u32 entry = (bits << 16) | (start[bits] + k);
                if (table->symbols[start[bits] + k] < CMP_LITERALS) entry |= CMP_FAST_LITERALS;
                u32 code = maxCode - k;
                for (u32 i = code << shift; i < (code + 1) << shift; ++i) table->fast[i] = entry;
            }
        } else {
            CmpLongCode &longCode = table->longCodes[table->longCount++];
            longCode.minCode = minCode << (32 - bits);
            longCode.offset = start[bits] + maxCode;
            longCode.bits = bits;
            // Prefixes wholly covered by codes of this length index the symbol list directly; a
            // prefix that also holds longer codes or free space searches from this length on (shorter
            // long codes all lie above it).
            u32 suffixBits = bits - HASH_BITS;
            for (u32 i = minCode >> suffixBits; i <= maxCode >> suffixBits; ++i) {
                if (table->fast[i] != CMP_FAST_NONE) continue;
                u32 first = i << suffixBits, last = first + ((1u << suffixBits) - 1);
                if (suffixBits <= 15 && first >= minCode && last <= maxCode) {
                    // Symbols of one length are in increasing order: the last index holds the largest.
                    u32 base = longCode.offset - first;
                    table->fast[i] = (suffixBits << 24) | (bits << 16) | base;
                    if (table->symbols[base] < CMP_LITERALS) table->fast[i] |= CMP_FAST_LITERALS;
                } else {
                    table->fast[i] = CMP_FAST_SEARCH | (table->longCount - 1);
                }
            }
        }
    }
    return true;
}

bool CmpHuffReadTable(CmpBitReader *reader, CmpDecodeTable *table, u32 maxSymbols) {
    ASSERT(maxSymbols <= CMP_MAX_TABLE_SYMBOLS);
    const CmpDecodeTable *runBytes = &RunByteCodeGet().decode;
    u32 symbols = reader->Read(16);
    u8 lengths[CMP_MAX_TABLE_SYMBOLS];
    memset(lengths, 0, maxSymbols);
    bool anyCode = false;
    // Runs describe the symbols from the highest down.
    for (u32 left = symbols; left;) {
        reader->Refill();
        u32 runByte = CmpHuffDecode(reader, runBytes);
        u32 run = (runByte >> 5) + 1;
        u32 bits = runByte & 31;
        if (run > left) return false;
        if (bits) {
            if (left > maxSymbols) return false;
            memset(lengths + left - run, (int)bits, run);
            anyCode = true;
        }
        left -= run;
    }
    if (!symbols) {
        CmpHuffClearDecodeTable(table);
        return true;
    }
    if (!anyCode) {
        if (symbols > maxSymbols) return false;
        return CmpHuffBuildDecodeTable(table, lengths, 0, symbols - 1);
    }
    return CmpHuffBuildDecodeTable(table, lengths, std::min(symbols, maxSymbols), NO_SINGLE_SYMBOL);
}

void CmpHuffBuildCode(CmpEncodeCode *code, const u32 *freq, u32 symbols) {
    ASSERT(symbols <= CMP_MAX_TABLE_SYMBOLS);
    u32 n = symbols;
    while (n && !freq[n - 1]) --n;
    code->symbols = n;
    memset(code->lengths, 0, symbols);
    memset(code->codes, 0, symbols * sizeof(u32));

    // Used symbols by decreasing frequency, ties by symbol value.
    u16 used[CMP_MAX_TABLE_SYMBOLS];
    u32 usedCount = 0;
    for (u32 s = 0; s < n; ++s) {
        if (freq[s]) used[usedCount++] = (u16)s;
    }
    std::sort(used, used + usedCount,
              [freq](u16 a, u16 b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });
    // No symbol: an empty table. One symbol: it alone, with a code of 0 bits.
    if (usedCount < 2) return;

    // Two-queue Huffman: leaves in increasing frequency, then combined nodes in the order they are
    // made; a leaf is taken before a combined node of equal weight.
    u64 weight[2 * CMP_MAX_TABLE_SYMBOLS];
    u32 parent[2 * CMP_MAX_TABLE_SYMBOLS];
    for (u32 i = 0; i < usedCount; ++i) weight[i] = freq[used[usedCount - 1 - i]];
    u32 leaf = 0, node = usedCount, made = usedCount;
    auto takeSmallest = [&]() {
        if (leaf < usedCount && (node >= made || weight[leaf] <= weight[node])) return leaf++;
        return node++;
    };
    while (made < 2 * usedCount - 1) {
        u32 a = takeSmallest();
        u32 b = takeSmallest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    u32 depth[2 * CMP_MAX_TABLE_SYMBOLS];
    u32 root = made - 1;
    depth[root] = 0;
    i32 groupCount[MAX_POSSIBLE_BITS + 1] = {};
    for (u32 i = root; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
        if (i < usedCount) {
            ASSERT(depth[i] <= MAX_POSSIBLE_BITS);
            groupCount[depth[i]]++;
        }
    }

    // Bring every length above 31 down, keeping the code complete.
    for (u32 g = MAX_POSSIBLE_BITS; g > MAX_CODE_BITS; --g) {
        while (groupCount[g] > 0) {
            u32 j = g - 2;
            while (j && !groupCount[j]) --j;
            groupCount[g] -= 2;
            groupCount[g - 1] += 1;
            groupCount[j + 1] += 2;
            groupCount[j] -= 1;
        }
    }
    ASSERT(!groupCount[0]);

    // The shortest lengths go to the most frequent symbols.
    u32 next = 0;
    for (u32 bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        for (i32 k = 0; k < groupCount[bits]; ++k) code->lengths[used[next++]] = (u8)bits;
    }
    ASSERT(next == usedCount);
    CmpHuffAssignCodes(code->lengths, n, code->codes);
}

void CmpHuffWriteTable(CmpBitWriter *writer, const CmpEncodeCode *code) {
    const RunByteCode &runBytes = RunByteCodeGet();
    ASSERT(code->symbols <= 0xFFFF);
    writer->Write(code->symbols, 16);
    for (u32 left = code->symbols; left;) {
        u32 bitCount = code->lengths[left - 1];
        u32 run = 1;
        while (run < 8 && run < left && code->lengths[left - 1 - run] == bitCount) ++run;
        u32 count = run - 1;
        ASSERT(count <= 7);
        ASSERT(bitCount <= 0x1f);
        u32 runByte = (count << 5) | bitCount;
        writer->Write(runBytes.codes[runByte], s_runByteLengths[runByte]);
        left -= run;
    }
}
