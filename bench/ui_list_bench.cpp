// Generic controls on the whole frame system (software device, hidden): the paint pass and the measure
// pass of a 10,000-row list beside a position pass over 10,000 plain frames in the same run, the sort
// of a 200-item drop list, and a frame list filled in random order through its sort handler beside
// std::stable_sort of the same keys.
#include "bench/uibenchhost.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "tools/memtext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr u32 kStringsPerFile = 1024;
constexpr u32 kRows = 10000;
constexpr u32 kFrames = 10000;
constexpr u32 kDropItems = 200;

// One string file of short texts served from memory in place of the file layer.
MemTextFiles s_files;

// The text engine, the graphics core on the software device and the frame system with its content, cache,
// timer and text modules, built once for the whole run.
class UiWorld {
public:
    UiWorld() {
        for (u32 i = 0; i < kStringsPerFile; ++i) {
            std::u16string text = u"item ";
            for (u32 n = i * 7919 % 100000; n; n /= 10) text += (char16_t)(u'0' + n % 10);
            MemTextPutRecord(&s_files.files[u"strings"], text);
        }
        MemTextInstall(&s_files);
        m_host.CreateContext();
        TextSetDownloadProc([](u32) {}, kStringsPerFile);
        const wchar *names[1] = {u"strings"};
        TextSetLanguageFiles(0, 1, names);
        m_host.Start(800, 600);
    }
    static UiWorld &Get() {
        static UiWorld world;
        return world;
    }
    // Lets the pending decodes finish.
    static void Decode() {
        for (u32 i = 0; i < 4; ++i) TextCacheUpdate(100);
    }

private:
    UiBenchHost m_host;
};

// A list of 10,000 decoded rows of two columns in a 300 x 400 frame.
u32 BuildList() {
    static u32 list = 0;
    if (list) return list;
    const float widths[1] = {0.6f};
    CtlListCreate create{2, widths, nullptr};
    list = FrameCreate(0, 0, 1, CtlListProc, &create, nullptr);
    FrameSetPosition(list, {10, 10}, {300, 400});
    for (u32 i = 0; i < kRows; ++i) {
        CtlListItem items[2] = {};
        for (u32 c = 0; c < 2; ++c) {
            items[c].fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE;
            items[c].text = (wchar *)TextEncodeId((i + c * 500) % kStringsPerFile);
            items[c].value = i;
        }
        CtlListAddRow(list, items);
    }
    UiWorld::Decode();
    FrameUpdatePositions();
    FrameContentUpdate(1.0f / 60);
    return list;
}

void BM_ListPaint10000Rows(benchmark::State &state) {
    UiWorld::Get();
    const u32 list = BuildList();
    i32 first = 0;
    for (auto _ : state) {
        // Each pass scrolls by a page: the drawn rows are laid out and drawn, the others release theirs.
        first = (first + 25) % (i32)(kRows - 40);
        CtlListScrollTo(list, first);
        FrameInvalidate(list);
        FrameContentUpdate(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListPaint10000Rows)->Unit(benchmark::kMicrosecond);

void BM_ListMeasure10000Rows(benchmark::State &state) {
    UiWorld::Get();
    const u32 list = BuildList();
    for (auto _ : state) benchmark::DoNotOptimize(FrameMeasure(list, {300, 0}));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListMeasure10000Rows)->Unit(benchmark::kMillisecond);

i32 PlainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_MEASURE) *((FrameMsgMeasure *)data)->size = {10, 10};
    return FrameCallBaseProc(hdr, data, out);
}

// The yardstick: one position pass over 10,000 plain frames (100 panels of 99 children and themselves).
void BM_FramePositionPass10000PlainFrames(benchmark::State &state) {
    UiWorld::Get();
    static u32 root = 0;
    if (!root) {
        root = FrameCreate(0, 0, 2, PlainProc, nullptr, nullptr);
        FrameSetPosition(root, {0, 0}, {800, 600});
        u32 n = 0;
        for (u32 p = 0; n < kFrames; ++p) {
            u32 panel = FrameCreate(root, 0, p, PlainProc, nullptr, nullptr);
            FrameSetPosition(panel, {(float)(p % 70) * 10, (float)(p % 50) * 10}, {100, 100});
            ++n;
            for (u32 c = 0; c < 99 && n < kFrames; ++c, ++n) {
                u32 child = FrameCreate(panel, 0, c, PlainProc, nullptr, nullptr);
                FramePlacement place{FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, (float)(c % 50 + 10),
                                     (float)(c % 40 + 10), 0, 0};
                FrameSetPlacement(child, &place);
            }
        }
        FrameUpdatePositions();
    }
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        FrameSetPosition(root, {0, 0}, {wide ? 780.0f : 800.0f, 600});
        FrameRectInvalidateAll();
        FrameUpdatePositions();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FramePositionPass10000PlainFrames)->Unit(benchmark::kMillisecond);

i32 Ascending(const wchar *a, u32, const wchar *b, u32) {
    return StrCmpI(a, b) > 0;
}
i32 Descending(const wchar *a, u32, const wchar *b, u32) {
    return StrCmpI(a, b) < 0;
}

void BM_DropListSort200(benchmark::State &state) {
    UiWorld::Get();
    static u32 drop = 0;
    if (!drop) {
        drop = FrameCreate(0, 0, 3, CtlDropListProc, nullptr, nullptr);
        for (u32 i = 0; i < kDropItems; ++i) CtlDropListAddItem(drop, TextEncodeId(i * 37 % kStringsPerFile), i);
        UiWorld::Decode();
    }
    bool up = false;
    for (auto _ : state) {
        // Each pass turns the order round.
        up = !up;
        CtlSendMsg82(drop, (const void *)(up ? Ascending : Descending));
    }
    state.SetItemsProcessed(state.iterations() * kDropItems);
}
BENCHMARK(BM_DropListSort200)->Unit(benchmark::kMicrosecond);

// Frame list items keep their key in their user data; the handler counts its calls.
u64 s_comparisons = 0;
i32 KeyItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) FrameSetUserData(hdr.frameId, (u32)*(unsigned_ptr *)data);
    return FrameDefProc(hdr, data, out);
}
i32 AfterByKey(u32 a, u32 b) {
    ++s_comparisons;
    return FrameGetUserData(a) > FrameGetUserData(b);
}
std::vector<u32> RandomKeys(u32 count) {
    std::vector<u32> keys;
    for (u32 i = 0, v = 12345; i < count; ++i) keys.push_back((v = v * 1103515245u + 12345u) >> 8);
    return keys;
}

// A sorted frame list filled with items in random order, then emptied; counts the comparisons per item.
void BM_FrameListSortedFill(benchmark::State &state) {
    UiWorld::Get();
    const std::vector<u32> keys = RandomKeys((u32)state.range(0));
    const u32 list = FrameCreate(0, 0, 4, CtlFrameListProc, nullptr, nullptr);
    CtlFrameListSetSortHandler(list, AfterByKey);
    s_comparisons = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < keys.size(); ++i)
            CtlFrameListAddItem(list, 0, i + 1, KeyItemProc, (void *)(unsigned_ptr)keys[i]);
        state.PauseTiming();
        CtlSendMsg70(list);
        state.ResumeTiming();
    }
    FrameDestroy(list);
    state.counters["comparisons per item"] = (double)s_comparisons / ((double)state.iterations() * keys.size());
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_FrameListSortedFill)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);

// The yardstick: the same keys sorted with std::stable_sort.
void BM_StableSortKeys(benchmark::State &state) {
    const std::vector<u32> keys = RandomKeys((u32)state.range(0));
    for (auto _ : state) {
        std::vector<u32> copy = keys;
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_StableSortKeys)->Arg(250)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
