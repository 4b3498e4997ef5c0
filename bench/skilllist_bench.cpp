// The skill list on the whole frame system (software device, hidden) with every skill of the table:
// adding all 3,432 entries and regrouping them by each sort method, beside std::stable_sort of the same
// (sort key, title) pairs the groups are ordered by; and the skill icon texture cache trimming 150 cached
// icons, 60 of them held, to the 100 it keeps.
#include "bench/uibenchhost.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctltexcache.h"
#include "tools/memtext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u32 kStringsPerFile = 1024;

// The string files of the skill names (and nothing else), served from memory: a name that does not follow
// the skill id, so that the entries really sort.
MemTextFiles s_files;
std::vector<std::u16string> s_fileNames;

std::u16string SkillName(u32 skillId) {
    std::u16string name;
    for (u32 v = (skillId * 7919u) % 10007u + 1; v; v /= 26) name += (char16_t)(u'a' + v % 26);
    return name;
}

class SkillWorld {
public:
    SkillWorld() {
        std::vector<std::u16string> texts;
        for (u32 id = 0; id < SKILLS; ++id) {
            const u32 text = ConstSkillGet(id)->nameText;
            if (texts.size() <= text) texts.resize(text + 1);
            texts[text] = SkillName(id);
        }
        const u32 files = (u32)(texts.size() + kStringsPerFile - 1) / kStringsPerFile;
        for (u32 f = 0; f < files; ++f) {
            s_fileNames.push_back(u"names" + std::u16string(1, (char16_t)(u'A' + f)));
            std::vector<u8> &file = s_files.files[s_fileNames.back()];
            for (u32 i = 0; i < kStringsPerFile; ++i) {
                const u32 id = f * kStringsPerFile + i;
                MemTextPutRecord(&file, id < texts.size() ? texts[id] : std::u16string());
            }
        }
        MemTextInstall(&s_files);
        m_host.CreateContext();
        // A fixed clock for the controls that read the time.
        TimeSetContextClock(0x1000000, 0);
        TextSetDownloadProc([](u32) {}, kStringsPerFile);
        std::vector<const wchar *> names;
        for (const std::u16string &n : s_fileNames) names.push_back(n.c_str());
        TextSetLanguageFiles(0, (u32)names.size(), names.data());
        m_host.Start(800, 600);
        PrefInit();
        PrefSetValue(PrefValue::SkillListViewMode, 1);
        m_list = FrameCreate(0, GM_CTL_SKILL_LIST_STYLE_NO_CARD, 1, GmCtlSkListProc, nullptr, nullptr);
        FrameSetPosition(m_list, {0, 0}, {400, 600});
    }
    static SkillWorld &Get() {
        static SkillWorld world;
        return world;
    }
    static void Decode() {
        for (u32 i = 0; i < 4; ++i) TextCacheUpdate(100);
    }
    void Fill() {
        FrameSendMessage(m_list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        for (u32 id = 1; id < SKILLS; ++id) {
            GmCtlSkListEntry entry{id, 0};
            FrameSendMessage(m_list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
    }
    u32 m_list = 0;

private:
    UiBenchHost m_host;
};

void BM_SkillListAddAll(benchmark::State &state) {
    SkillWorld &world = SkillWorld::Get();
    PrefSetValue(PrefValue::SkillListSortMethod, (u32)state.range(0));
    for (auto _ : state) world.Fill();
    state.SetItemsProcessed(state.iterations() * (SKILLS - 1));
}
BENCHMARK(BM_SkillListAddAll)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// Each pass regroups into the method and back into the other one (two regroups).
void BM_SkillListRegroup(benchmark::State &state) {
    SkillWorld &world = SkillWorld::Get();
    const u32 method = (u32)state.range(0), other = method ? 0 : 1;
    PrefSetValue(PrefValue::SkillListSortMethod, other);
    world.Fill();
    SkillWorld::Decode();
    for (auto _ : state) {
        PrefSetValue(PrefValue::SkillListSortMethod, method);
        PrefSetValue(PrefValue::SkillListSortMethod, other);
    }
    state.SetItemsProcessed(state.iterations() * 2 * (SKILLS - 1));
}
BENCHMARK(BM_SkillListRegroup)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The yardstick: the entries' (sort key, decoded name) pairs of the method sorted with std::stable_sort.
void BM_StableSortKeyTitle(benchmark::State &state) {
    SkillWorld::Get();
    const GmCtlSkListGroupingStrategy strategy = GmCtlSkListGetGroupingStrategy((u32)state.range(0));
    std::vector<std::pair<u32, std::u16string>> pairs;
    for (u32 id = 1; id < SKILLS; ++id) {
        u32 sortKey = 0;
        strategy(id, 0, nullptr, &sortKey, nullptr, nullptr);
        pairs.push_back({sortKey, SkillName(id)});
    }
    for (auto _ : state) {
        std::vector<std::pair<u32, std::u16string>> copy = pairs;
        std::stable_sort(copy.begin(), copy.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : StrCmp(a.second.c_str(), b.second.c_str(), -1) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * (SKILLS - 1));
}
BENCHMARK(BM_StableSortKeyTitle)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

constexpr u32 kIcons = 150, kHeld = 60, kFirstIcon = 500000;

// The icon textures are made on the skill list's device.
void BM_SkillIconCacheTrim150(benchmark::State &state) {
    SkillWorld::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto *cache = NEW(GmCtlTextureCache)();
        for (u32 i = 0; i < kIcons; ++i) {
            HGrTexture texture = nullptr;
            cache->AddRef(kFirstIcon + i, &texture);
            HandleClose(texture);
            if (i >= kHeld) cache->Release(kFirstIcon + i);
        }
        state.ResumeTiming();
        cache->Trim(100);
        state.PauseTiming();
        benchmark::DoNotOptimize(cache->GetCount());
        for (u32 i = 0; i < kHeld; ++i) cache->Release(kFirstIcon + i);
        delete cache;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SkillIconCacheTrim150);

} // namespace

BENCHMARK_MAIN();
