// Text engine: encoding with recycled buffers, decoding of cached strings (expansion and fix-ups) and
// unpacking of bit-packed string records.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tools/memtext.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr u32 kStringsPerFile = 1024;

// One string file served from memory in place of the file layer.
MemTextFiles s_files;

// Makes a text context current over one in-memory file for the life of a benchmark function, then
// takes it down in reverse order.
class TextFixture {
public:
    TextFixture() {
        std::vector<u8> &file = s_files.files[u"strings"];
        // s_files outlives the fixture, and the library may call a benchmark function several
        // times, so old records must go before new ones are appended.
        file.clear();
        // A record's position is the id the benchmarks encode: 0 is this pattern, 1 and 2 are the
        // names put into it. The padding starts at 3 to bring the file to kStringsPerFile records.
        MemTextPutRecord(&file, u"You receive %num1% [an] %str1%[s] from %str2%.");
        MemTextPutRecord(&file, u"Sword of the Mountain");
        MemTextPutRecord(&file, u"Captain Arlen");
        for (u32 i = 3; i < kStringsPerFile; ++i) MemTextPutRecord(&file, u"x");
        MemTextInstall(&s_files);
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TextSetDownloadProc([](u32) {}, kStringsPerFile);
        // Must match the key the records were stored under in s_files.
        const wchar *names[1] = {u"strings"};
        TextSetLanguageFiles(0, 1, names);
    }
    ~TextFixture() {
        // The context stops being current before it is destroyed, so no dangling pointer stays
        // set.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        MemTextUninstall();
    }

private:
    PropContext *m_context;
};

void Ignore(void *, const wchar *text) {
    benchmark::DoNotOptimize(text);
}

void BM_TextEncode(benchmark::State &state) {
    TextFixture fixture;
    for (auto _ : state) {
        const TextCoded *coded = TextEncode(0, {TextParamNumber(1, 1234), TextParamCoded(10, TextEncodeId(1)),
                                                TextParamCoded(11, TextEncodeId(2))});
        benchmark::DoNotOptimize(coded);
        // Comes after the last use of coded, whose storage belongs to the text engine.
        TextReleaseBuffers();
    }
}
BENCHMARK(BM_TextEncode);

void BM_TextDecodeCached(benchmark::State &state) {
    TextFixture fixture;
    const TextCoded *coded = TextEncode(0, {TextParamNumber(1, 1234), TextParamCoded(10, TextEncodeId(1)),
                                            TextParamCoded(11, TextEncodeId(2))});
    TArray<TextCoded> words;
    // The + 1 copies the terminator too, as TextDecode gets a pointer without a length.
    words.AddCount(coded, StrLen(coded) + 1);
    int token;
    TextDecode(words.Ptr(), Ignore, &token); // loads the file
    for (auto _ : state) TextDecode(words.Ptr(), Ignore, &token);
}
BENCHMARK(BM_TextDecodeCached);

void BM_TextUnpackPacked(benchmark::State &state) {
    TextFixture fixture;
    // 200 characters at 7 bits from base 0x40.
    std::vector<u8> record(6 + 200 * 7 / 8 + 1, 0x5A);
    // 6 + 175 + 1 = 182 bytes, header included, stored low byte first: 0xB6, then 0.
    u32 bytes = (u32)record.size();
    record[0] = (u8)bytes;
    record[1] = (u8)(bytes >> 8);
    record[2] = 0x40;
    record[4] = 7;
    for (auto _ : state) benchmark::DoNotOptimize(TextUnpackString(TextGetContext(), record.data(), 0));
    // Throughput counts the 182 packed bytes per pass, not the characters unpacked from them.
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}
BENCHMARK(BM_TextUnpackPacked);

} // namespace

BENCHMARK_MAIN();
