/*
 * Turns a code description read from a bit stream into lookup arrays and decodes symbols with
 * them. TrnHuffmanInit comes first and sizes the count array, TrnHuffmanReadTable fills it and
 * allocates the symbols, and TrnHuffmanBuildDecoder derives the lookup arrays from both.
 * TrnHuffmanDecode then takes one code from the reader per call. The decoder keeps a pointer to
 * the table and reads its symbols for codes of more than 8 bits, so the table must outlive the
 * decoder.
 */
#include "engine/map/terrain/trnhuffman.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/terrain/trnbitstore.h"

namespace {

// Shifts the value down until nothing is left and counts the steps: 255 gives 7, while 0 and 1
// both give 0.
u32 HighestBit(u32 value) {
    u32 bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

} // namespace

void TrnHuffmanInit(TrnHuffmanTable *table, u32 symbolCount, u32 maxLength) {
    ASSERT(symbolCount >= 2 && maxLength >= 1 && maxLength < 32);
    table->symbolCount = symbolCount;
    table->totalCoded = 0;
    table->maxLength = maxLength;
    table->counts = (u32 *)ALLOCZERO((maxLength + 1) * sizeof(u32));
    table->symbols = nullptr;
}

bool TrnHuffmanReadTable(TrnHuffmanTable *table, TrnBitReader *reader, u32 countWidthBits) {
    const u32 w = TrnBitReaderRead(reader, countWidthBits);
    // Counts of 32 bits or more cannot be read; they are no valid table.
    if (w + 1 >= 32) return false;
    u64 total = 0, kraft = 0;
    for (u32 length = 1; length <= table->maxLength; ++length) {
        const u32 count = TrnBitReaderRead(reader, w + 1);
        table->counts[length] = count;
        total += count;
        // Measured in codes of the longest length, a code of L bits takes 2^(maxLength - L) of the
        // 2^maxLength places. With maxLength 3, one code of 1 bit, one of 2 bits and two of 3 bits
        // add up to 4 + 2 + 2 = 8, a full code.
        kraft += (u64)count << (table->maxLength - length);
    }
    if (!reader->available) return false;
    // A table that lists more symbols than exist, or whose codes cannot all be told apart, would send the
    // decoder past its tables.
    if (total > table->symbolCount || kraft > (u64)1 << table->maxLength) return false;
    table->totalCoded = (u32)total;
    // A symbol is stored in just enough bits for symbolCount - 1: 256 symbols take 8 bits, 257
    // take 9.
    const u32 symbolWidth = HighestBit(table->symbolCount - 1) + 1;
    table->symbols = (u32 *)ALLOC((table->totalCoded ? table->totalCoded : 1) * sizeof(u32));
    for (u32 i = 0; i < table->totalCoded; ++i) table->symbols[i] = TrnBitReaderRead(reader, symbolWidth);
    return true;
}

void TrnHuffmanBuildDecoder(TrnHuffmanDecoder *decoder, const TrnHuffmanTable *table) {
    decoder->table = table;
    const u32 lengths = table->maxLength + 1;
    decoder->codes =
        (TrnHuffmanCode *)ALLOC((table->totalCoded ? table->totalCoded : 1) * sizeof(TrnHuffmanCode));
    decoder->symbolToCode = (s32 *)ALLOC(table->symbolCount * sizeof(s32));
    for (u32 i = 0; i < table->symbolCount; ++i) decoder->symbolToCode[i] = -1;
    decoder->firstIndex = (s32 *)ALLOCZERO(lengths * sizeof(s32));
    decoder->firstCode = (s32 *)ALLOCZERO(lengths * sizeof(s32));
    decoder->lastCode = (s32 *)ALLOC(lengths * sizeof(s32));
    decoder->lastCode[0] = -1;
    for (u32 i = 0; i < 256; ++i) decoder->fastSymbol[i] = 0, decoder->fastLength[i] = 0;

    // Codes count up within a length and double when the length grows by one. Counts of 1, 1 and 2
    // for lengths 1 to 3 give 0, 10, 110 and 111 in binary.
    u32 code = 0, index = 0;
    for (u32 length = 1; length <= table->maxLength; ++length) {
        const u32 count = table->counts[length];
        if (count) {
            decoder->firstIndex[length] = (s32)index;
            decoder->firstCode[length] = (s32)code;
            decoder->lastCode[length] = (s32)(code + count - 1);
        } else {
            decoder->lastCode[length] = -1;
        }
        for (u32 i = 0; i < count; ++i, ++index, ++code) {
            const u32 symbol = table->symbols[index];
            decoder->codes[index] = {symbol, code, length};
            if (symbol < table->symbolCount && decoder->symbolToCode[symbol] < 0)
                decoder->symbolToCode[symbol] = (s32)index;
            if (length <= 8) {
                // The lengths' Kraft sum is at most 1, so every code of up to 8 bits lies inside the table.
                const u32 span = 1u << (8 - length);
                // Entries whose top bits equal the code share its symbol: code 10 of 2 bits has
                // span 64 and fills 128 to 191.
                for (u32 j = code * span; j < (code + 1) * span; ++j) {
                    decoder->fastSymbol[j] = symbol;
                    decoder->fastLength[j] = length;
                }
            }
        }
        code <<= 1;
    }
}

u32 TrnHuffmanDecode(const TrnHuffmanDecoder *decoder, TrnBitReader *reader) {
    u32 v = TrnBitReaderPeek(reader, 8);
    if (const u32 length = decoder->fastLength[v]) {
        TrnBitReaderSkip(reader, length);
        return decoder->fastSymbol[v];
    }
    // A zero fast length leaves just the longer codes to try, so the 8 peeked bits are used up and
    // v grows from them one bit at a time.
    TrnBitReaderSkip(reader, 8);
    const TrnHuffmanTable *table = decoder->table;
    for (u32 length = 9; length <= table->maxLength; ++length) {
        v = v * 2 + TrnBitReaderRead(reader, 1);
        const s32 last = decoder->lastCode[length];
        if (last != -1 && (s32)v <= last && (s32)v >= decoder->firstCode[length])
            return table->symbols[decoder->firstIndex[length] + (s32)v - decoder->firstCode[length]];
    }
    return 0;
}

void TrnHuffmanFreeDecoder(TrnHuffmanDecoder *decoder) {
    FREE(decoder->codes);
    FREE(decoder->symbolToCode);
    FREE(decoder->firstIndex);
    FREE(decoder->firstCode);
    FREE(decoder->lastCode);
    decoder->codes = nullptr;
    decoder->symbolToCode = decoder->firstIndex = decoder->firstCode = decoder->lastCode = nullptr;
}

void TrnHuffmanFreeTable(TrnHuffmanTable *table) {
    FREE(table->counts);
    if (table->symbols) FREE(table->symbols);
    table->counts = table->symbols = nullptr;
}
