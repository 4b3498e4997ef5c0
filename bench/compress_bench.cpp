// Decompression and compression speed of the program's codec against zlib on the same inputs, and the
// compression ratio of both (zlib deflate at level 6). Ratios appear as counters: compressed size over
// original size.
#include "base/compress/cmpapi.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Compares the program's codec with zlib in both directions over four generated inputs of 4194304
// bytes each. Input builds the data once and hands out references by kind; the decompression
// benchmarks pack it before timing starts and compare the result with the source after the loop.
// SetRatio then reports the compressed share and the throughput. One further benchmark, without a
// zlib counterpart, compresses an edited text against the original and checks the round trip. The
// generators use fixed seeds, so a given build sees the same data on every run.
constexpr size_t kInputBytes = 4 << 20;

// Text-like: words of varied frequency with punctuation and numbers, like string files and scripts.
Bytes TextInput() {
    static const char *const words[] = {
        "the",    "of",    "and",     "to",     "a",      "in",      "is",       "that",     "for",
        "it",     "with",  "as",      "was",    "on",     "be",      "at",       "by",       "this",
        "hero",   "quest", "mission", "skill",  "guild",  "outpost", "district", "merchant", "armor",
        "weapon", "town",  "map",     "party",  "trade",  "energy",  "health",   "damage",   "attribute",
        "you",    "your",  "must",    "travel", "defeat", "reward",  "collect",  "return",   "speak"};
    std::mt19937 random(1);
    // Zipf-like choice: low indices far more often.
    std::vector<double> weights;
    // Word i gets weight 1 / (i + 1), so the order of the list matters: the first of the 45 words
    // is drawn about 23 percent of the time, twice as often as the second.
    for (size_t i = 0; i < std::size(words); ++i) weights.push_back(1.0 / (double)(i + 1));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    Bytes out;
    while (out.size() < kInputBytes) {
        const char *word = words[pick(random)];
        out.insert(out.end(), word, word + strlen(word));
        // Of 40 outcomes, one ends a sentence, one adds a comma, one adds a number, and the other
        // 37 add just a space.
        u32 r = random() % 40;
        if (r == 0) {
            out.push_back('.');
            out.push_back('\n');
        } else if (r == 1) {
            out.push_back(',');
            out.push_back(' ');
        } else if (r == 2) {
            char number[16];
            int n = snprintf(number, sizeof(number), " %u ", (unsigned)(random() % 1000));
            out.insert(out.end(), number, number + n);
        } else {
            out.push_back(' ');
        }
    }
    // The loop overshoots by part of a word or separator; cutting to length keeps all kinds of
    // input the same size.
    out.resize(kInputBytes);
    return out;
}

// Binary: records of model-like data: float positions on a smooth surface, packed normals, 16-bit
// indices and small counters.
Bytes BinaryInput() {
    std::mt19937 random(2);
    Bytes out;
    // Appends the raw bytes of a value in the machine's byte order, with no padding between
    // fields.
    auto put = [&](const void *p, size_t n) { out.insert(out.end(), (const u8 *)p, (const u8 *)p + n); };
    for (u32 i = 0; out.size() < kInputBytes; ++i) {
        // Points lie on a grid 256 wide: record 300 is at x = 44, z = 1. A record takes 24 bytes
        // (four 4-byte values, three indices and the flags), so the final one is cut by the
        // resize.
        float x = (float)(i % 256), z = (float)(i / 256);
        float y = 20.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + (float)(random() % 16) * 0.01f;
        put(&x, 4);
        put(&y, 4);
        put(&z, 4);
        u32 normal = 0x7F7F0000u | (random() % 64);
        put(&normal, 4);
        // The input holds over 174000 records, so the 16-bit indices wrap: record 65535 gives
        // 65535, 0 and 255.
        u16 index[3] = {(u16)i, (u16)(i + 1), (u16)(i + 256)};
        put(index, sizeof(index));
        u16 flags = (u16)(i % 7 == 0 ? 3 : 1);
        put(&flags, 2);
    }
    out.resize(kInputBytes);
    return out;
}

// Already compressed: the text deflated at the highest level.
Bytes CompressedInput() {
    Bytes text = TextInput();
    Bytes out;
    for (u32 seed = 0; out.size() < kInputBytes; ++seed) {
        // Goes in as the buffer's capacity and comes back as the packed length, so only that many
        // bytes are appended.
        uLongf bytes = compressBound(text.size());
        Bytes packed(bytes);
        compress2(packed.data(), &bytes, text.data(), text.size(), 9);
        out.insert(out.end(), packed.begin(), packed.begin() + (long)bytes);
        // Shifts the text before the next round, so that the following stream is not a repeat of
        // this one.
        std::rotate(text.begin(), text.begin() + 12345 + seed, text.end());
    }
    out.resize(kInputBytes);
    return out;
}

// Low-entropy: masks and maps, runs of a few values with short noisy stretches between them.
Bytes LowEntropyInput() {
    std::mt19937 random(4);
    static const u8 values[] = {0, 0, 0, 1, 2, 255};
    Bytes out;
    while (out.size() < kInputBytes) {
        // Three of the six entries are 0, so about half of the runs are zeros.
        u8 value = values[random() % std::size(values)];
        // A run of 1 to 96 equal bytes, followed by up to 5 noisy bytes with values from 0 to 7.
        out.insert(out.end(), 1 + random() % 96, value);
        for (u32 i = random() % 6; i > 0; --i) out.push_back((u8)(random() % 8));
    }
    out.resize(kInputBytes);
    return out;
}

const Bytes &Input(int kind) {
    // The first call builds all four inputs, whichever kind is asked for. The benchmarks call
    // Input before their timed loops, so this is never measured.
    static const Bytes text = TextInput(), binary = BinaryInput(), compressed = CompressedInput(),
                       lowEntropy = LowEntropyInput();
    return kind == 0 ? text : kind == 1 ? binary : kind == 2 ? compressed : lowEntropy;
}

const char *InputName(int kind) {
    // Must follow the same numbering as Input, or results would carry the wrong label.
    return kind == 0 ? "text" : kind == 1 ? "binary" : kind == 2 ? "compressed" : "low-entropy";
}

Bytes CmpPack(const Bytes &source) {
    Bytes out(source.size());
    u32 bytes = 0;
    // The null pointer and zero length mean that no earlier version is used; the delta benchmark
    // passes one in their place.
    CmpCompress(out.data(), &bytes, source.data(), (u32)source.size(), nullptr, 0, 0);
    out.resize(bytes);
    return out;
}

Bytes ZlibPack(const Bytes &source) {
    // compressBound is zlib's worst case, so even input that grows when packed fits; the buffer is
    // then cut to the real length.
    uLongf bytes = compressBound(source.size());
    Bytes out(bytes);
    compress2(out.data(), &bytes, source.data(), source.size(), 6);
    out.resize(bytes);
    return out;
}

// Throughput counts uncompressed bytes in both directions, so packing and unpacking speeds can be
// set side by side. A ratio of 0.25 means 4 MB packed into 1 MB. It reads the benchmark's first
// argument for the label, so it suits only benchmarks registered with one.
void SetRatio(benchmark::State &state, size_t packed, size_t source) {
    state.counters["ratio"] = (double)packed / (double)source;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source);
    state.SetLabel(InputName((int)state.range(0)));
}

void BM_CmpDecompress(benchmark::State &state) {
    const Bytes &source = Input((int)state.range(0));
    // Packing happens here, outside the timing; out is allocated once and overwritten on every
    // pass.
    Bytes packed = CmpPack(source), out(source.size());
    for (auto _ : state) {
        bool ok = CmpDecompress(out.data(), (u32)out.size(), packed.data(), (u32)packed.size(), nullptr, 0);
        if (!ok) state.SkipWithError("corrupt");
        benchmark::DoNotOptimize(out.data());
    }
    // The contents are compared once after the loop, which keeps the comparison out of the
    // measured time.
    if (out != source) state.SkipWithError("mismatch");
    SetRatio(state, packed.size(), source.size());
}

void BM_ZlibInflate(benchmark::State &state) {
    const Bytes &source = Input((int)state.range(0));
    Bytes packed = ZlibPack(source), out(source.size());
    for (auto _ : state) {
        // Reset on each pass, since uncompress takes the capacity through this variable and
        // overwrites it with the length produced.
        uLongf bytes = out.size();
        if (uncompress(out.data(), &bytes, packed.data(), packed.size()) != Z_OK)
            state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != source) state.SkipWithError("mismatch");
    SetRatio(state, packed.size(), source.size());
}

void BM_CmpCompress(benchmark::State &state) {
    const Bytes &source = Input((int)state.range(0));
    Bytes out(source.size());
    u32 bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, source.data(), (u32)source.size(), nullptr, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // The size left by the last pass stands for all of them, as each compresses the same source.
    SetRatio(state, bytes, source.size());
}

void BM_ZlibDeflate6(benchmark::State &state) {
    const Bytes &source = Input((int)state.range(0));
    Bytes out(compressBound(source.size()));
    uLongf bytes = 0;
    for (auto _ : state) {
        // compress2 overwrites this with the packed length; without the reset the next pass would
        // be told that the buffer is only that large.
        bytes = out.size();
        compress2(out.data(), &bytes, source.data(), source.size(), 6);
        benchmark::DoNotOptimize(out.data());
    }
    SetRatio(state, bytes, source.size());
}

// Delta coding: the text with scattered edits against its previous version.
void BM_CmpCompressDelta(benchmark::State &state) {
    const Bytes &old = Input(0);
    Bytes source = old;
    std::mt19937 random(3);
    // Flips bit 0x20, which turns 'a' (0x61) into 'A' (0x41) and back. Positions may repeat and a
    // second flip restores the byte, so at most 200 bytes differ.
    for (int i = 0; i < 200; ++i) source[random() % source.size()] ^= 0x20;
    Bytes out(source.size());
    u32 bytes = 0;
    for (auto _ : state) {
        // The old text serves as the reference, and decompression below has to be given exactly
        // the same bytes.
        CmpCompress(out.data(), &bytes, source.data(), (u32)source.size(), old.data(), (u32)old.size(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    Bytes back(source.size());
    if (!CmpDecompress(back.data(), (u32)back.size(), out.data(), bytes, old.data(), (u32)old.size()) ||
        back != source) {
        state.SkipWithError("delta round trip");
    }
    // Set directly and not through SetRatio, because this benchmark is registered without an
    // argument.
    state.counters["ratio"] = (double)bytes / (double)source.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

BENCHMARK(BM_CmpDecompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompressDelta)->Unit(benchmark::kMillisecond);

} // namespace

// Inputs: 0 text, 1 binary, 2 compressed, 3 low-entropy.
BENCH_MAIN_PAIRS({"BM_CmpDecompress", "BM_ZlibInflate"}, {"BM_CmpCompress", "BM_ZlibDeflate6"})
