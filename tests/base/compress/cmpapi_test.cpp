#include "base/compress/cmpapi.h"

#include "base/os/osfolder.h"
#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace cmpapi_test {

namespace {

using Bytes = std::vector<u8>;

//----------------------------------------------------------------------------
// An independent writer of the stream format, for hand-built streams.
//----------------------------------------------------------------------------

// Code lengths of the run bytes that describe code tables.
const u8 kRunByteLengths[256] = {
    4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11,
    14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 9,  16, 16, 9,  11, 10, 10, 9,
    9,  8,  8,  11, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 10, 16,
    16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 5,  16, 16, 16, 13, 11, 13, 12, 9,  10,
    15, 16, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

// Complemented canonical codes: sort by (length, value), number canonically, complement within the
// length.
std::vector<u32> ComplementedCodes(const std::vector<u8> &lengths) {
    std::vector<u32> order;
    for (u32 s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) order.push_back(s);
    }
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return lengths[a] < lengths[b]; });
    std::vector<u32> codes(lengths.size(), 0);
    u64 code = 0;
    u32 previous = 0;
    for (u32 s : order) {
        code <<= lengths[s] - previous;
        previous = lengths[s];
        codes[s] = (u32)(((1ull << lengths[s]) - 1) - code);
        ++code;
    }
    return codes;
}

class StreamWriter {
public:
    // A field of n bits, most significant first.
    StreamWriter &Field(u32 value, u32 n) {
        for (u32 i = n; i-- > 0;) Bit((value >> i) & 1);
        return *this;
    }
    // Bits written as text, e.g. "0110".
    StreamWriter &Bits(const char *bits) {
        for (; *bits; ++bits) Bit(*bits == '1');
        return *this;
    }
    StreamWriter &RunByte(u8 value) {
        static const std::vector<u32> codes =
            ComplementedCodes(std::vector<u8>(kRunByteLengths, kRunByteLengths + 256));
        return Field(codes[value], kRunByteLengths[value]);
    }
    // A code table: n, then runs of up to 8 equal lengths from the highest symbol down.
    StreamWriter &Table(const std::vector<u8> &lengths) {
        Field((u32)lengths.size(), 16);
        for (size_t left = lengths.size(); left;) {
            u8 bits = lengths[left - 1];
            u32 run = 1;
            while (run < 8 && run < left && lengths[left - 1 - run] == bits) ++run;
            RunByte((u8)(((run - 1) << 5) | bits));
            left -= run;
        }
        return *this;
    }
    // Words as stored: little-endian, filled from the most significant bit, the last one zero-padded.
    Bytes Finish() const {
        Bytes out;
        for (size_t w = 0; w < m_bits.size(); w += 32) {
            u32 word = 0;
            for (size_t i = 0; i < 32; ++i) {
                if (w + i < m_bits.size() && m_bits[w + i]) word |= 1u << (31 - i);
            }
            for (int k = 0; k < 4; ++k) out.push_back((u8)(word >> (8 * k)));
        }
        return out;
    }

private:
    std::vector<bool> m_bits;
    void Bit(bool bit) { m_bits.push_back(bit); }
};

// Lengths of an n-symbol table with the given symbols coded.
std::vector<u8> Lengths(u32 n, std::initializer_list<std::pair<u32, u8>> coded) {
    std::vector<u8> lengths(n, 0);
    for (auto [symbol, bits] : coded) lengths[symbol] = bits;
    return lengths;
}

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------

// Counts the corrupt-data lines logged while it lives.
class LogWatch {
public:
    LogWatch() : m_queue(LogQueueCreate(0)) {}
    ~LogWatch() { LogQueueDestroy(m_queue); }
    u32 CorruptLines() {
        u32 count = 0, severity;
        while (const wchar *text = LogQueueRead(m_queue, &severity)) {
            if (std::u16string(text) == u"CmpDecompress(): corrupt data" && severity == 2) ++count;
        }
        return count;
    }

private:
    LogQueue *m_queue;
};

bool Decode(const Bytes &stream, u32 outputBytes, Bytes *out, const Bytes &old = {}) {
    out->assign(outputBytes, 0xCD);
    return CmpDecompress(out->data(), outputBytes, stream.data(), (u32)stream.size(),
                         old.empty() ? nullptr : old.data(), (u32)old.size());
}

Bytes Compress(const Bytes &source, const Bytes *old = nullptr) {
    Bytes out(source.size() + 1);
    u32 bytes = 0xFFFFFFFF;
    CmpCompress(out.data(), &bytes, source.data(), (u32)source.size(), old ? old->data() : nullptr,
                old ? (u32)old->size() : 0, 0);
    EXPECT_LE(bytes, source.size());
    out.resize(bytes);
    return out;
}

Bytes RandomBytes(size_t n, u32 seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (u8 &b : out) b = (u8)random();
    return out;
}

// Text-like data: words from a small vocabulary with varied separators, so matches of many lengths
// and distances occur between literals.
Bytes TextLike(size_t n, u32 seed) {
    static const char *const words[] = {"the",  "archive", "stream", "of",      "a",     "map",
                                        "file", "server",  "hero",   "mission", "quest", "guild",
                                        "item", "skill",   "and",    "to",      "with",  "town"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const char *word = words[random() % arrsize(words)];
        out.insert(out.end(), word, word + strlen(word));
        u32 r = random() % 16;
        out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? (u8)('0' + random() % 10) : ' ');
    }
    out.resize(n);
    return out;
}

// The method nibble: the top bits of the first little-endian word.
int Method(const Bytes &stream) {
    return stream.size() >= 4 ? stream[3] >> 4 : -1;
}

void ExpectRoundTrip(const Bytes &source, const Bytes *old = nullptr) {
    Bytes packed = Compress(source, old);
    Bytes out;
    ASSERT_TRUE(Decode(packed, (u32)source.size(), &out, old ? *old : Bytes{}))
        << "size " << source.size() << " packed " << packed.size();
    ASSERT_TRUE(out == source) << "size " << source.size();
}

//----------------------------------------------------------------------------
// Decoding hand-built streams
//----------------------------------------------------------------------------

TEST(CmpDecompress, EqualSizesCopyWhateverTheBytesAre) {
    Bytes stored = {0xFF, 0x00, 0x13, 0x37, 0x20};
    Bytes out;
    EXPECT_TRUE(Decode(stored, 5, &out));
    EXPECT_EQ(out, stored);
    EXPECT_TRUE(Decode({}, 0, &out));
}

TEST(CmpDecompress, RunByteCodesOfTheFixedTable) {
    // A single-symbol run of length 8, 9 or 10 has the 3-bit codes 111, 110 and 101.
    auto code = [](u8 value) {
        StreamWriter w;
        w.RunByte(value);
        return w.Finish()[3] >> 5;
    };
    EXPECT_EQ(code(0x08), 0b111);
    EXPECT_EQ(code(0x09), 0b110);
    EXPECT_EQ(code(0x0A), 0b101);
}

// Method 0, minimum match 3; 'A' is the only literal and its code has no bits.
Bytes SingleSymbolStream() {
    return StreamWriter()
        .Field(0, 4)
        .Field(2, 4)
        .Table(std::vector<u8>('A' + 1, 0))
        .Table({})
        .Field(0, 4)
        .Finish();
}

TEST(CmpDecompress, SingleSymbolTableDecodesWithoutReadingBits) {
    Bytes stream = SingleSymbolStream();
    Bytes out;
    ASSERT_TRUE(Decode(stream, 100, &out));
    EXPECT_EQ(out, Bytes(100, 'A'));
    // 4096 symbols per announced block: the next block's tables come from zero bits past the end,
    // which describe an empty literal table, and nothing decodes from that.
    LogWatch log;
    EXPECT_FALSE(Decode(stream, 5000, &out));
    EXPECT_EQ(log.CorruptLines(), 1u);
}

TEST(CmpDecompress, TrailingBytesBeyondTheLastWordAreIgnored) {
    Bytes stream = SingleSymbolStream();
    stream.insert(stream.end(), {0x12, 0x34, 0x56});
    Bytes out;
    ASSERT_TRUE(Decode(stream, 100, &out));
    EXPECT_EQ(out, Bytes(100, 'A'));
}

TEST(CmpDecompress, WindowMatchAtDistanceZeroRepeatsTheLastByte) {
    // Literal 'x' (code 1) and the length code for 10 (value 7, symbol 263, code 0); one distance code,
    // 0, with no bits.
    Bytes stream = StreamWriter()
                       .Field(0, 4)
                       .Field(2, 4)
                       .Table(Lengths(264, {{'x', 1}, {263, 1}}))
                       .Table({0})
                       .Field(0, 4)
                       .Bits("1")
                       .Bits("0000000000")
                       .Finish();
    // The stream's tables make it longer than a short output; ten matches make it worth it.
    Bytes out;
    ASSERT_TRUE(Decode(stream, 101, &out));
    EXPECT_EQ(out, Bytes(101, 'x'));
}

TEST(CmpDecompress, WindowMatchWithExtraBitsAndDistance) {
    // "abcd" then three matches of length 3 + 16 + 2 (code 12, 2 extra bits = 2) at distance 3 (code
    // 3), which copy "abcd" over and over.
    std::vector<u8> lit = Lengths(269, {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {268, 1}});
    std::vector<u8> dist = Lengths(4, {{3, 1}, {0, 1}});
    std::vector<u32> litCodes = ComplementedCodes(lit), distCodes = ComplementedCodes(dist);
    StreamWriter w;
    w.Field(0, 4).Field(2, 4).Table(lit).Table(dist).Field(0, 4);
    for (char c : std::string("abcd")) w.Field(litCodes[(u8)c], 3);
    for (int i = 0; i < 3; ++i) w.Field(litCodes[268], 1).Field(2, 2).Field(distCodes[3], 1);
    Bytes out;
    ASSERT_TRUE(Decode(w.Finish(), 67, &out));
    std::string expected;
    while (expected.size() < 67) expected += "abcd";
    expected.resize(67);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

// Method 1 with a single literal/length symbol: delta copies of 6 bytes, no bits each. The delta
// table holds offset 0 (code 1), +16..+23 (code 16, 3 extra bits) and +1024..+1535 (code 40, 9 bits).
StreamWriter DeltaHeader(std::vector<u8> deltaLengths) {
    StreamWriter w;
    w.Field(1, 4).Field(2, 4).Field(5, 4);
    w.Table(std::vector<u8>(286, 0)).Table({}).Table(deltaLengths).Field(0, 4);
    return w;
}

TEST(CmpDecompress, DeltaOffsetZeroCopiesFromTheCursor) {
    Bytes old = RandomBytes(60, 1);
    Bytes stream = DeltaHeader(Lengths(2, {})).Finish();
    Bytes out;
    ASSERT_TRUE(Decode(stream, 60, &out, old));
    EXPECT_EQ(out, old);
}

TEST(CmpDecompress, NearDeltaCopiesResynchroniseTheCursorAndFarOnesOnlyAdvanceIt) {
    // Codes: offset 0 -> "1", +16 -> "01" + 3 bits, +1024 -> "00" + 9 bits.
    Bytes old = RandomBytes(2000, 2);
    StreamWriter w = DeltaHeader(Lengths(41, {{1, 1}, {16, 2}, {40, 2}}));
    w.Bits("00").Field(0, 9);                 // source 1024: far from 0, cursor 0 -> 6
    w.Bits("01").Field(0, 3);                 // source 6 + 16 = 22: far from 1024, cursor -> 12
    w.Bits("01").Field(0, 3);                 // source 12 + 16 = 28: near 22, cursor -> 34
    for (int i = 0; i < 10; ++i) w.Bits("1"); // sources 34, 40, ... 88: near, sequential
    Bytes out;
    ASSERT_TRUE(Decode(w.Finish(), 78, &out, old));
    Bytes expected;
    auto take = [&](size_t from) {
        expected.insert(expected.end(), old.begin() + from, old.begin() + from + 6);
    };
    take(1024);
    take(22);
    for (size_t from = 28; from <= 88; from += 6) take(from);
    EXPECT_EQ(out, expected);
}

struct CorruptCase {
    const char *name;
    Bytes stream;
    u32 outputBytes;
    Bytes old;
};

std::vector<CorruptCase> CorruptCases() {
    std::vector<CorruptCase> cases;
    for (u32 method = 2; method < 16; ++method) {
        cases.push_back({"method nibble", StreamWriter().Field(method, 4).Field(2, 4).Finish(), 100, {}});
    }
    // "x" then a match at distance 1 (code 1) with only one byte output.
    cases.push_back({"distance beyond the output",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths(264, {{'x', 1}, {263, 1}}))
                         .Table({0, 0})
                         .Field(0, 4)
                         .Bits("1")
                         .Bits("0")
                         .Finish(),
                     100,
                     {}});
    // 35 literals, then a match of 10 with only 5 bytes of room.
    cases.push_back({"match past the end",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths(264, {{'x', 1}, {263, 1}}))
                         .Table({0})
                         .Field(0, 4)
                         .Bits("11111111111111111111111111111111111")
                         .Bits("0")
                         .Finish(),
                     40,
                     {}});
    // Distance codes 30 and 31 never occur.
    cases.push_back({"distance code 30",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths(264, {{'x', 1}, {263, 1}}))
                         .Table(Lengths(31, {{30, 0}}))
                         .Field(0, 4)
                         .Bits("1")
                         .Bits("0")
                         .Finish(),
                     100,
                     {}});
    // A delta copy 24 bytes long needs old data beyond its end.
    cases.push_back(
        {"delta source beyond the old data", DeltaHeader(Lengths(2, {})).Finish(), 60, RandomBytes(20, 3)});
    // Offset -16 from cursor 0.
    cases.push_back({"delta source before the old data", DeltaHeader(Lengths(18, {{17, 0}})).Finish(), 60,
                     RandomBytes(100, 3)});
    // Three codes of one bit over-subscribe the code space.
    cases.push_back(
        {"over-subscribed table",
         StreamWriter().Field(0, 4).Field(2, 4).Table(Lengths(3, {{0, 1}, {1, 1}, {2, 1}})).Finish(),
         100,
         {}});
    // A run of 2 describing the last remaining symbol.
    cases.push_back({"run beyond the table",
                     StreamWriter().Field(0, 4).Field(2, 4).Field(1, 16).RunByte(0x21).Finish(),
                     100,
                     {}});
    // One 1-bit code, "1"; the stream then holds "0", which no code starts with.
    cases.push_back({"free code space",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths('x' + 1, {{'x', 1}}))
                         .Table({})
                         .Field(0, 4)
                         .Bits("1")
                         .Bits("0")
                         .Finish(),
                     100,
                     {}});
    // The same below codes longer than 8 bits: lengths 1 and 9 leave free space under the 9-bit code
    // 011111111, and 011111110 shares its first 8 bits.
    cases.push_back({"free code space below long codes",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths('y' + 1, {{'x', 1}, {'y', 9}}))
                         .Table({})
                         .Field(0, 4)
                         .Bits("1")
                         .Bits("011111111")
                         .Bits("011111110")
                         .Finish(),
                     100,
                     {}});
    // Nothing but zero bits: empty tables, from which nothing decodes.
    cases.push_back({"all zero", Bytes(8, 0), 100, {}});
    // A literal/length symbol of the delta alphabet in a window-coded stream.
    cases.push_back(
        {"delta length in method 0",
         StreamWriter().Field(0, 4).Field(2, 4).Table(std::vector<u8>(286, 0)).Table({}).Field(0, 4).Finish(),
         100,
         {}});
    // A coded symbol beyond the distance alphabet's table.
    cases.push_back({"symbol beyond the alphabet",
                     StreamWriter()
                         .Field(0, 4)
                         .Field(2, 4)
                         .Table(Lengths('x' + 1, {{'x', 0}}))
                         .Table(Lengths(40, {{39, 1}, {0, 1}}))
                         .Finish(),
                     100,
                     {}});
    return cases;
}

TEST(CmpDecompress, CorruptStreamsFailWithOneLogLine) {
    for (const CorruptCase &c : CorruptCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.stream.size(), c.outputBytes);
        LogWatch log;
        Bytes out;
        EXPECT_FALSE(Decode(c.stream, c.outputBytes, &out, c.old));
        EXPECT_EQ(log.CorruptLines(), 1u);
    }
}

TEST(CmpDecompress, SizesFromDamagedContainersAreCorruptNotFatal) {
    LogWatch log;
    Bytes payload(64, 0x55), out(16);
    // A payload larger than the announced output.
    EXPECT_FALSE(CmpDecompress(out.data(), 16, payload.data(), 64, nullptr, 0));
    EXPECT_FALSE(CmpSizesValid(16, 64));
    // An absurd announced size is refused before any decoding.
    EXPECT_FALSE(CmpSizesValid(CMP_MAX_OUTPUT_BYTES + 1, 64));
    EXPECT_TRUE(CmpSizesValid(CMP_MAX_OUTPUT_BYTES, 64));
    EXPECT_EQ(log.CorruptLines(), 1u);
}

// A stream announced with the size of other bytes (a server's stream of an earlier file under the same id):
// the stream carries no size of its own, so the decode fails with its one log line or fills the output, and
// what it fills holds the stream's source as far as both reach. Only the file's CRC tells the rest apart.
TEST(CmpDecompress, AStreamDecodedForAnotherSizeKeepsItsSourceBytesOrFails) {
    Bytes filler(3393);
    for (u32 i = 0; i < filler.size(); ++i)
        filler[i] = i < 6 ? (u8) "TNFILL"[i] : (u8)(0x5839b >> (8 * (i % 3)) ^ i);
    const Bytes sources[] = {filler, TextLike(6832, 4), TextLike(70000, 5)};
    for (const Bytes &source : sources) {
        const Bytes packed = Compress(source);
        ASSERT_LT(packed.size(), source.size());
        const u32 n = (u32)source.size();
        for (u32 outputBytes : {n / 2, n - 1, n + 1, n + 8, n + 4096, 2 * n, 6832u}) {
            if (outputBytes == n || outputBytes == packed.size()) continue;
            SCOPED_TRACE(testing::Message() << n << " bytes decoded as " << outputBytes);
            LogWatch log;
            Bytes out;
            const bool decoded = Decode(packed, outputBytes, &out);
            EXPECT_EQ(log.CorruptLines(), decoded ? 0u : 1u);
            if (decoded)
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::min(n, outputBytes), source.begin()));
        }
    }
    // The pair seen in the field: the filler's stream announced with the glyph file's 6832 bytes.
    LogWatch log;
    Bytes out;
    EXPECT_FALSE(Decode(Compress(filler), 6832, &out));
    EXPECT_EQ(log.CorruptLines(), 1u);
}

TEST(CmpDecompressDeathTest, OverlappingBuffersAssert) {
    Bytes buffer(200);
    std::string report =
        TestExpectAssertion([&] { CmpDecompress(buffer.data(), 100, buffer.data() + 50, 10, nullptr, 0); },
                            "((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)compressedData) || "
                            "((unsigned_ptr)compressedData + compressedBytes <= (unsigned_ptr)outputData)");
    EXPECT_NE(report.find("base/compress/cmpapi"), std::string::npos);
}

//----------------------------------------------------------------------------
// Compressing
//----------------------------------------------------------------------------

TEST(CmpCompress, RunOfEqualBytesIsBitExact) {
    // One literal, 387 matches of 258 at distance 0 and a final match of 153 (value 150: code 24,
    // extra 22). Codes: 258 (symbol 284) "1", 'a' "01", symbol 280 "00".
    Bytes source(100000, 'a');
    StreamWriter w;
    w.Field(0, 4).Field(2, 4);
    w.Table(Lengths(285, {{284, 1}, {'a', 2}, {280, 2}})).Table({0}).Field(0, 4);
    w.Bits("01");
    for (int i = 0; i < 387; ++i) w.Bits("1");
    w.Bits("00").Field(22, 5);
    Bytes packed = Compress(source);
    EXPECT_EQ(packed, w.Finish());
    EXPECT_LT(packed.size(), source.size() / 100);
    Bytes out;
    ASSERT_TRUE(Decode(packed, (u32)source.size(), &out));
    EXPECT_EQ(out, source);
}

TEST(CmpCompress, LazyMatchingKeepsThePendingMatchOnATieBitExact) {
    // At 12 "abcde" matches 5 bytes at 0; at 13 "bcdef" matches 5 bytes at 6. The pending match wins
    // the tie, so the symbols are: a b c d e _ [4 at distance 4] f _ [5 at distance 11] f, then 3000
    // more 'f' as eleven matches of 258 and one of 161 at distance 0.
    std::string text = "abcde_bcdef_abcdef" + std::string(2999, 'f');
    Bytes source(text.begin(), text.end());
    // Huffman lengths worked out by hand (a leaf is merged before a combined node of equal weight):
    // symbol 284 (length 258, 11 times) 1 bit; '_', 'f', a-d 4 bits; e, 257, 258, 280 5 bits.
    // Distance codes: 0 (12 times) 1 bit, 4 and 6 2 bits.
    std::vector<u8> lit(285, 0);
    for (char c : std::string("_abcdf")) lit[(u8)c] = 4;
    lit['e'] = lit[257] = lit[258] = lit[280] = 5;
    lit[284] = 1;
    std::vector<u8> dist = Lengths(7, {{0, 1}, {4, 2}, {6, 2}});
    std::vector<u32> litCode = ComplementedCodes(lit), distCode = ComplementedCodes(dist);
    StreamWriter w;
    w.Field(0, 4).Field(2, 4).Table(lit).Table(dist).Field(0, 4);
    auto symbol = [&](u32 s) { w.Field(litCode[s], lit[s]); };
    auto distance = [&](u32 code) { w.Field(distCode[code], dist[code]); };
    for (char c : std::string("abcde_")) symbol((u8)c);
    symbol(257); // length 4: value 1
    distance(4);
    w.Field(0, 1); // distance 4: code 4, 1 extra bit
    symbol('f');
    symbol('_');
    symbol(258); // length 5: value 2
    distance(6);
    w.Field(3, 2); // distance 11: code 6, 2 extra bits
    symbol('f');
    for (int i = 0; i < 11; ++i) {
        symbol(284);
        distance(0);
    }
    symbol(280); // length 161: value 158, code 24 with 5 extra bits
    w.Field(30, 5);
    distance(0);
    EXPECT_EQ(Compress(source), w.Finish());
}

TEST(CmpCompress, ShortAndIncompressibleSourcesAreStored) {
    for (u32 n = 0; n < 12; ++n) {
        Bytes source(n, 'z');
        EXPECT_EQ(Compress(source), source) << n;
    }
    Bytes noise = RandomBytes(10000, 4);
    Bytes packed = Compress(noise);
    EXPECT_EQ(packed, noise);
    Bytes out;
    ASSERT_TRUE(Decode(packed, (u32)noise.size(), &out));
    EXPECT_EQ(out, noise);
}

TEST(CmpCompress, EveryOutputDecodesToItsSourceAroundBlockBoundaries) {
    // Block boundaries fall at multiples of 4096 symbols; runs of one byte make long matches, so the
    // symbol counts land on both sides of them.
    std::mt19937 random(5);
    std::vector<size_t> sizes = {13, 100, 257, 258, 259, 1000, 4095, 4096, 4097, 8191, 8192, 8193};
    for (int i = 0; i < 12; ++i) sizes.push_back(1 + random() % 300000);
    for (size_t n : {65535, 65536, 65537, 131072, 140000}) sizes.push_back(n);
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        ExpectRoundTrip(TextLike(n, (u32)n));
        // Literals only in stretches, long matches in others.
        Bytes mixed = RandomBytes(n, (u32)n + 1);
        for (size_t k = 0; k < n; k += 1 + random() % 3000) {
            size_t run = std::min<size_t>(random() % 600, n - k);
            memset(mixed.data() + k, mixed[k], run);
            k += run;
        }
        ExpectRoundTrip(mixed);
    }
}

TEST(CmpCompress, BlockClosingRuleSplitsLongInputs) {
    // Mostly literals with enough matches that blocks close at 65536 symbols; several blocks must come
    // out and decode.
    Bytes source = RandomBytes(400000, 6);
    for (size_t k = 0; k + 40 < source.size(); k += 97) memcpy(source.data() + k + 20, source.data() + k, 8);
    ExpectRoundTrip(source);
}

TEST(CmpCompress, DeltaWithOneChangedByte) {
    Bytes old = TextLike(50000, 8);
    Bytes changed = old;
    changed[31234] ^= 0x40;
    Bytes packed = Compress(changed, &old);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(Method(packed), 1) << "delta coding";
    // 50000 bytes in delta matches of at most 261: under 200 matches with short offsets.
    EXPECT_LT(packed.size(), 1000u);
    Bytes out;
    ASSERT_TRUE(Decode(packed, (u32)changed.size(), &out, old));
    EXPECT_EQ(out, changed);
    // The same data without its old version needs window coding and is far larger.
    EXPECT_GT(Compress(changed).size(), packed.size() * 4);
}

TEST(CmpCompress, DeltaRoundTripsOverEditsInsertionsAndDeletions) {
    std::mt19937 random(9);
    for (int round = 0; round < 8; ++round) {
        Bytes old =
            round % 2 ? TextLike(30000 + round * 7000, round) : RandomBytes(30000 + round * 7000, round);
        Bytes source = old;
        for (int edit = 0; edit < 20; ++edit) {
            size_t at = random() % source.size();
            switch (random() % 3) {
            case 0: source[at] ^= 0xFF; break;
            case 1: source.insert(source.begin() + at, 50, (u8)random()); break;
            default: source.erase(source.begin() + at, source.begin() + std::min(source.size(), at + 300));
            }
        }
        // Blocks of the old data moved far away.
        std::rotate(source.begin(), source.begin() + source.size() / 3, source.end());
        SCOPED_TRACE(round);
        ExpectRoundTrip(source, &old);
    }
}

TEST(CmpCompress, MethodFollowsTheSizeRatio) {
    Bytes source = TextLike(10000, 10);
    Bytes big = TextLike(30000, 10), small = TextLike(4000, 10), near = TextLike(20000, 10);
    EXPECT_EQ(Method(Compress(source, &big)), 0) << "old data three times larger";
    EXPECT_EQ(Method(Compress(source, &small)), 0) << "old data under half the size";
    EXPECT_EQ(Method(Compress(source, &near)), 1) << "old data twice the size";
    Bytes empty;
    Bytes packed = Compress(source, &empty);
    EXPECT_EQ(Method(packed), 0) << "empty old data";
    ExpectRoundTrip(source, &big);
}

// 64-bit FNV-1a, continued over several pieces.
u64 Fnv1a(const u8 *data, size_t bytes, u64 h = 0xCBF29CE484222325ull) {
    for (size_t i = 0; i < bytes; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

struct GoldenCase {
    const char *name;
    Bytes source;
    Bytes old; // empty: window coding
    u64 hash;  // of the compressed size and bytes
};

// A fixed corpus that drives the match finder through its limits: long chains that reach the candidate
// limits, false hits of the summed position hash (its terms commute, so permuted triples collide),
// matches of the longest length, copies at the edge of the window, and delta coding.
std::vector<GoldenCase> GoldenCorpus() {
    std::vector<GoldenCase> corpus;
    std::mt19937 random(2024);
    corpus.push_back({"text", TextLike(200000, 21), {}, 0xC686163BC54CF3D0ull});

    Bytes records;
    for (u32 i = 0; records.size() < 120000; ++i) {
        u32 words[5] = {i % 256, (i % 256) * (i % 256) / 7 + (u32)(random() % 16), i / 256,
                        0x7F7F0000u | (u32)(random() % 64), (i + 1) | (i + 256) << 16};
        records.insert(records.end(), (const u8 *)words, (const u8 *)words + sizeof(words));
    }
    corpus.push_back({"records", records, {}, 0xF0D275B51CF6F946ull});

    Bytes runs;
    while (runs.size() < 150000) {
        static const u8 values[] = {0, 0, 0, 1, 2, 255};
        u32 length = 1 + random() % 96;
        runs.insert(runs.end(), length, values[random() % 6]);
        for (u32 k = random() % 6; k > 0; --k) runs.push_back((u8)(random() % 8));
    }
    corpus.push_back({"runs", runs, {}, 0x6D099AEBB5C8DD65ull});

    Bytes twoLetters(16000);
    for (u8 &b : twoLetters) b = random() % 2 ? 'a' : 'b';
    corpus.push_back({"two letters", twoLetters, {}, 0x7EF65D6BC6945CB2ull});

    Bytes permuted;
    while (permuted.size() < 60000) {
        std::string token = random() % 2 ? "xyz" : "wxy";
        for (u32 k = 2; k > 0; --k) std::swap(token[k], token[random() % (k + 1)]);
        permuted.insert(permuted.end(), token.begin(), token.end());
        if (random() % 4 == 0) permuted.push_back((u8)('0' + random() % 3));
    }
    corpus.push_back({"permuted triples", permuted, {}, 0xC17DB42CAA9E9A45ull});

    // Nibbles, so that the data compresses, with copies from 32768 (in reach), 32769 (out of reach) and
    // 32767 bytes back.
    Bytes edge(100000);
    for (u8 &b : edge) b = (u8)(random() % 16);
    memcpy(edge.data() + 40000, edge.data() + 40000 - 32768, 600);
    memcpy(edge.data() + 50000, edge.data() + 50000 - 32769, 600);
    memcpy(edge.data() + 60000, edge.data() + 60000 - 32767, 600);
    corpus.push_back({"window edge", edge, {}, 0x3483E68172BEE17Cull});

    Bytes longest(2000, 'q');
    Bytes block = TextLike(700, 22);
    for (int k = 0; k < 12; ++k) longest.insert(longest.end(), block.begin(), block.end());
    corpus.push_back({"longest matches", longest, {}, 0xBC98079F7E556C4Bull});

    Bytes small;
    for (u32 n = 0; n <= 100; ++n) {
        Bytes piece = TextLike(n, n);
        Bytes packed = Compress(piece);
        small.push_back((u8)packed.size());
        small.insert(small.end(), packed.begin(), packed.end());
    }
    corpus.push_back({"small sources", small, {}, 0xD9389E628B0729ABull});

    Bytes oldText = TextLike(100000, 31), newText = oldText;
    for (int edit = 0; edit < 40; ++edit) {
        size_t at = random() % newText.size();
        switch (random() % 3) {
        case 0: newText[at] ^= 0x20; break;
        case 1: newText.insert(newText.begin() + at, 30, (u8)random()); break;
        default: newText.erase(newText.begin() + at, newText.begin() + std::min(newText.size(), at + 200));
        }
    }
    corpus.push_back({"delta text", newText, oldText, 0xCA9B6B9C93DCC671ull});

    Bytes oldNoise = RandomBytes(50000, 32), newNoise;
    while (newNoise.size() < 45000) {
        size_t at = random() % (oldNoise.size() - 1000), len = 20 + random() % 900;
        newNoise.insert(newNoise.end(), oldNoise.begin() + (long)at, oldNoise.begin() + (long)(at + len));
        for (u32 k = random() % 40; k > 0; --k) newNoise.push_back((u8)random());
    }
    corpus.push_back({"delta moved blocks", newNoise, oldNoise, 0x253F3A362AF354FCull});

    corpus.push_back({"noise", RandomBytes(30000, 33), {}, 0x46083D877E5C43A6ull});
    return corpus;
}

TEST(CmpCompress, GoldenCorpusKeepsItsOutputBytes) {
    // The compressed bytes are part of what the program writes: any change to the search that alters
    // them must be deliberate. Each case also decodes back to its source.
    for (const GoldenCase &c : GoldenCorpus()) {
        SCOPED_TRACE(c.name);
        Bytes packed = Compress(c.source, c.old.empty() ? nullptr : &c.old);
        u32 size = (u32)packed.size();
        u64 hash = Fnv1a(packed.data(), packed.size(), Fnv1a((const u8 *)&size, sizeof(size)));
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash << " size " << std::dec << size;
        Bytes out;
        ASSERT_TRUE(Decode(packed, (u32)c.source.size(), &out, c.old));
        EXPECT_TRUE(out == c.source);
    }
}

TEST(CmpCompressDeathTest, MisuseAsserts) {
    Bytes buffer(200);
    u32 bytes;
    TestExpectAssertion([&] { CmpCompress(buffer.data(), &bytes, buffer.data() + 50, 100, nullptr, 0, 0); },
                        "((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) || "
                        "((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData)");
    TestExpectAssertion([&] { CmpCompress(buffer.data(), &bytes, buffer.data() + 100, 100, nullptr, 0, 1); },
                        "!flags");
}

} // namespace

} // namespace cmpapi_test
