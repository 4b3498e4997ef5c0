// The item name composer: compositions per second of an item with 10 to 64 code words (modifiers that write
// description lines, suffixes and name parts, in groups of four), beside swprintf writing as many lines of
// text of the same shape into a wide buffer, the cost of plain formatting.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/item/cli/itcliapi.h"

#include <benchmark/benchmark.h>

#include <cwchar>
#include <vector>

namespace {

PropContext *Context() {
    static PropContext *s_context = [] {
        PropContext *context = PropContextCreate(0);
        PropContextSet(context);
        return context;
    }();
    PropContextSet(s_context);
    return s_context;
}

std::vector<u32> Words(u32 count) {
    static const u32 modifiers[] = {527, 528, 536, 557, 564, 573, 574, 593, 621, 3, 9, 13};
    std::vector<u32> code;
    for (u32 i = 0; i < count; ++i) {
        const u32 modifier = modifiers[i % (sizeof(modifiers) / sizeof(modifiers[0]))];
        code.push_back(modifier << 20 | (i % 30 + 5) << 8 | (i % 20 + 1) | ((i % 4 == 3) ? 1u << 19 : 0));
    }
    return code;
}

void BM_ItemNameCompose(benchmark::State &state) {
    Context();
    const std::vector<u32> code = Words((u32)state.range(0));
    const TextCoded *base = TextEncodeId(555);
    std::u16string name(base);
    for (auto _ : state) {
        const TextCoded *full = nullptr, *single = nullptr, *description = nullptr;
        ItemNameCompose(name.c_str(), 3, 2, 10, 255, 0x400000, 120, 0, (u32)code.size(), code.data(), &full, &single,
                        &description);
        benchmark::DoNotOptimize(description);
        TextReleaseBuffers();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemNameCompose)->Arg(10)->Arg(32)->Arg(64);

void BM_SwprintfLines(benchmark::State &state) {
    const u32 lines = (u32)state.range(0);
    std::vector<wchar_t> buffer(lines * 64 + 64);
    for (auto _ : state) {
        size_t at = 0;
        for (u32 i = 0; i < lines; ++i) {
            int n = swprintf(buffer.data() + at, buffer.size() - at, L"Damage +%u%% (while %ls %u)\n", i % 20 + 1,
                             L"Health above", i % 30 + 5);
            at += n > 0 ? (size_t)n : 0;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwprintfLines)->Arg(10)->Arg(32)->Arg(64);

} // namespace

BENCHMARK_MAIN();
