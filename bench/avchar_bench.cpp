// 500 character views of mdlgen's hero, spread over the world around the camera and walking: a frame of
// the agent view (AvUpdate, then every record's render: movement choice, queues, fades, bars, the model's
// advance and its draw list) beside the same 500 models' render alone (the floor of the records' cost).
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/benchdevice.h"
#include "bench/benchmodel.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/gr/grmatfile.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The file id that ties the setup together: the model is stored under it, loaded by it, and named
// by it in the monster's data[0].
constexpr u32 HERO = 0x7300;
constexpr u32 CHARACTERS = 500;
constexpr f32 kWorld = 2000;

void NoNote(const AgentNotification *) {}
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

// The whole world both benchmarks run in: a temporary archive with one model, a device, and 500
// walking characters that all use that model. Each benchmark builds its own before its loop, so
// none of this is timed, and the destructor takes it down before the next one starts.
struct Content {
    std::string m_folder;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    PropContext *m_context = nullptr;
    Content() {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string path = m_folder + "/content.arc";
        // Widens byte by byte, which is correct because the path is plain ASCII.
        const std::u16string wide(path.begin(), path.end());
        // The archive is opened and made the default with no context current, and the context is
        // put back afterwards. The destructor clears the default in the same state.
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_context);
        BenchDeviceRegister();
        m_device = BenchDeviceCreate(64, 64);
        GrMaterialFileRegister();
        MdlGenModel m;
        if (!MdlGenPreset("char/hero", &m)) abort();
        const MdlBytes shipped = BenchModelBuild(m);
        // The model must be in the archive before MdlBloatFile is given the same id and bytes. A
        // failure of either model step aborts, since timings without the model would mean nothing.
        Put(HERO, 0, shipped.data(), (u32)shipped.size());
        if (!MdlBloatFile(HERO, (u32)shipped.size(), shipped.data(), nullptr)) abort();
        // Entry 1 is the one the characters refer to later through CHAR_CLASS_MONSTER_BASE | 1, so
        // it has to be filled in before AvCreateChar runs.
        CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), 1);
        monster->data[0] = HERO;
        monster->data[CHAR_DATA_LEVEL] = 10;
        AgentRegisterDef(2, Factory);
        AgentSetWorldDims(-kWorld * 2, -kWorld * 2, kWorld * 2, kWorld * 2);
        // Both tables are registered before AvInitialize and withdrawn only after AvShutdown.
        g_avRecordSeam.Register(&AvCharRecordProcs());
        g_avModuleSeam.Register(&AvCharModuleProcs());
        AvInitialize();
        // A constant seed gives both benchmarks the same positions and targets, which makes their
        // times comparable.
        std::mt19937 random(CHARACTERS);
        // Starts and targets stay within 2000 of the centre, while the world set above reaches
        // 4000, so no walk heads for the border.
        std::uniform_real_distribution<f32> at(-kWorld, kWorld);
        for (u32 id = 1; id <= CHARACTERS; ++id) {
            std::vector<u32> record(29, 0);
            record[0] = 32;
            record[1] = id;
            record[3] = 2;
            record[5] = AgentFloatBits(at(random));
            record[6] = AgentFloatBits(at(random));
            record[8] = AgentFloatBits(1);
            record[10] = 1;
            record[11] = AgentFloatBits(150);
            record[12] = AgentFloatBits(1);
            record[13] = AgentFloatBits(20);
            g_agentMsgHandlers[32 - AGENT_MSG_RECV_FIRST](record.data(), nullptr);
            AvCreateChar(id, CHAR_CLASS_MONSTER_BASE | 1);
            const MapPoint target{at(random), at(random), 0, nullptr};
            AgentMoveTo(id, target, 1.0f, 0, 0);
        }
        AvSetCamera({0, -2500, -800}, {0, 0, 0});
    }
    // Undoes the setup from the top down: the views go first, then the model caches, then the
    // device, and the archive that held the model last. The context stays alive until the files
    // are closed.
    ~Content() {
        AvShutdown();
        g_avModuleSeam.Register(nullptr);
        g_avRecordSeam.Register(nullptr);
        CharCliContextReset();
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        HandleClose(m_device);
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(m_context);
        HandleClose(m_archive);
        // Comes before the folder is deleted, so the archive's file is finished with by then.
        ExeFileWaitAllClosed();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        const std::string command = "rm -rf '" + m_folder + "'";
        // The empty body only consumes the result of system. A failed removal is ignored and
        // leaves the folder in /tmp.
        if (system(command.c_str())) {
        }
    }
    // Stores one stream of a file in the archive. The handle is closed before returning, so the
    // write is complete from the caller's side when the next step uses the file.
    void Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
        HFile file = FileOpenInArchive(m_archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data, bytes);
        HandleClose(file);
    }
};

// Closes the handles that the records' Render calls put in the list, then empties it so that the
// next frame does not close them again. BM_CharFrame calls this inside its timed loop.
void CloseAll(TArray<HGrModel> &models) {
    for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
    models.Truncate(0);
}

// A frame of the records: their update and their render (each record asked to draw, as the manager does
// for the records its partition shows).
void BM_CharFrame(benchmark::State &state) {
    Content content;
    TArray<AvAgent *> records;
    // The record pointers are collected once, so listing them is not part of the frame.
    ManagerListAgents(&records);
    TArray<HGrModel> models;
    for (auto _ : state) {
        AvUpdate(1.0f / 60);
        for (u32 i = 0; i < records.Count(); ++i) records[i]->Render(false, 1.0f / 60, &models);
        benchmark::DoNotOptimize(models.Count());
        CloseAll(models);
    }
}
BENCHMARK(BM_CharFrame)->Unit(benchmark::kMillisecond);

// The same models' render alone.
void BM_ModelsOnly(benchmark::State &state) {
    // An equal world, but no AvUpdate and no record Render in the loop. The gap between this time
    // and BM_CharFrame's is what the records add on top of their models.
    Content content;
    TArray<AvAgent *> records;
    ManagerListAgents(&records);
    TArray<HGrModel> models;
    for (auto _ : state) {
        // Records without a model are skipped, so this counts only models that exist.
        for (u32 i = 0; i < records.Count(); ++i)
            if (records[i]->m_model) ModelRender(records[i]->m_model, 1.0f / 60, &models, 0);
        benchmark::DoNotOptimize(models.Count());
        models.Truncate(0);
    }
}
BENCHMARK(BM_ModelsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
