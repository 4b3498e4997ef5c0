// The template list over a store of 2000 template files in 50 folders of a temporary user-data folder, on the
// whole frame system (software device, hidden) and the HUD bench's stand-ins: a refresh (the store lists the
// folders and files on disk again and the list rebuilds its folder) and walking into a folder of 40 templates
// and out again, beside the yardstick of listing the same files with std::filesystem and sorting their names
// with std::sort.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/mission/account/accttemplstore.h"
#include "game/pref/prapi.h"
#include "game/ui/game/templates/templates.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr u32 FOLDERS = 50, PER_FOLDER = 40;

class TemplateWorld {
public:
    TemplateWorld() {
        char pattern[] = "/tmp/tn-template-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        setenv("XDG_DOCUMENTS_DIR", m_dir.c_str(), 1);
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder);
        std::u16string wide(folder);
        m_typeFolder.assign(wide.begin(), wide.end());
        AccountTemplateSkillData data{};
        data.profPrimary = 1;
        TArray<wchar> code;
        AccountCliTemplateSkillEncode(data, &code);
        const std::string text(code.Ptr(), code.Ptr() + code.Count() - 1);
        for (u32 f = 0; f < FOLDERS; ++f) {
            const std::string sub = m_typeFolder + "/Folder " + std::to_string(f);
            std::filesystem::create_directories(sub);
            for (u32 t = 0; t < PER_FOLDER; ++t)
                std::ofstream(sub + "/Build " + std::to_string((t * 7919) % 1009) + ".txt") << text;
        }
        m_list = FrameCreate(m_host.View(), 0x100, 151, TemplatesListProc, nullptr, nullptr);
        FrameSetPosition(m_list, {0, 0}, {400, 560});
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_TYPE, (void *)(unsigned_ptr)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        Frame();
    }
    ~TemplateWorld() {
        FrameDestroy(m_list);
        std::filesystem::remove_all(m_dir);
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    static TemplateWorld &Get() {
        static TemplateWorld world;
        return world;
    }
    void Refresh() { FrameSendMessage(m_list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr); }
    // Into the next folder and back to the top.
    void Walk() {
        m_next = m_next % FOLDERS + 1;
        u32 id = 0, n = 0;
        while (AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id) && ++n < m_next) {}
        TemplatesListSelection folder{id, 0}, parent{0, 0};
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SELECT, &folder, nullptr);
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_SELECT, &parent, nullptr);
        FrameSendMessage(m_list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
    }
    const std::string &TypeFolder() const { return m_typeFolder; }
    static void Frame() {
        FrameTimerAdvanceAll(1.0f / 60);
        FrameRectUpdatePass();
    }

private:
    std::string m_dir, m_typeFolder;
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_list = 0, m_next = 0;
};

void BM_TemplateListRefreshOf2000(benchmark::State &state) {
    TemplateWorld &world = TemplateWorld::Get();
    for (auto _ : state) world.Refresh();
    state.SetItemsProcessed(state.iterations());
    TemplateWorld::Frame();
}
BENCHMARK(BM_TemplateListRefreshOf2000)->Unit(benchmark::kMillisecond);

void BM_TemplateListEnterFolderOf40(benchmark::State &state) {
    TemplateWorld &world = TemplateWorld::Get();
    for (auto _ : state) world.Walk();
    state.SetItemsProcessed(state.iterations());
    TemplateWorld::Frame();
}
BENCHMARK(BM_TemplateListEnterFolderOf40)->Unit(benchmark::kMicrosecond);

// The yardstick: the same 2000 files listed by std::filesystem and their names sorted.
void BM_StdFilesystemListAndSortOf2000(benchmark::State &state) {
    const std::string folder = TemplateWorld::Get().TypeFolder();
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdFilesystemListAndSortOf2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
