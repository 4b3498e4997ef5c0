// The archive writer on a real archive: its background timer runs on the executive's timer thread; the
// tests wait for the writer to empty its queue.
#include "net/filecli/fcarchive.h"

#include "base/compress/cmpapi.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/os/exe/worker/w9xfile.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/gr/img/imgatex.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcbloat.h"
#include "net/filecli/fcdep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/testutil.h"

namespace fcarchive_test {

namespace {

bool WaitFor(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Noise(u32 bytes, u32 seed) {
    std::string data(bytes, 0);
    for (u32 i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        data[i] = (char)('a' + (seed >> 16) % 7);
    }
    return data;
}

std::string Words(const std::vector<u32> &words) {
    return std::string((const char *)words.data(), 4 * words.size());
}

u32 Crc(const std::string &data, u32 fileId) {
    u32 crc = CrcCompute(0, data.data(), (u32)data.size());
    return CrcCompute(crc, &fileId, 4);
}

class FcArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueCreate(0);
        std::u16string path = m_dir.WidePath() + u"t.dat";
        u32 error = 0;
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        m_exe = ExeFileObjectGetArchive(FileGetArchiveObject(m_archive));
        FcArchiveStart(m_exe, nullptr);
    }
    void TearDown() override {
        FcArchiveStop();
        g_fcBloatAtexSeam.Register(nullptr);
        g_fcBloatModelSeam.Register(nullptr);
        g_fcBloatMapSeam.Register(nullptr);
        FcDepFree();
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        LogQueueDestroy(m_log);
    }

    bool Check(u32 fileId, u32 baseId, u32 priority = 2, u32 *delta = nullptr, bool *held = nullptr) {
        CFcDepEmitted scratch;
        u32 d;
        bool h;
        bool present = FcArchiveCheck(&scratch, priority, fileId, baseId, &d, &h);
        if (delta) *delta = d;
        if (held) *held = h;
        return present;
    }
    // Hands the data over as the server sends it: compressed (against old when given) with its CRC.
    void Give(u32 fileId, const std::string &data, u32 deltaBaseId = 0, const std::string *old = nullptr,
              u32 crc = 0) {
        u8 *out = (u8 *)ALLOC((u32)data.size());
        u32 outBytes = 0;
        CmpCompress(out, &outBytes, data.data(), (u32)data.size(), old ? old->data() : nullptr,
                    old ? (u32)old->size() : 0, 0);
        FcArchiveAddData(fileId, deltaBaseId, crc ? crc : Crc(data, fileId), (u32)data.size(), outBytes, out);
    }
    bool Idle() {
        return WaitFor([] { return FcArchiveTestPendingCount() == 0; });
    }
    std::string Stored(u32 id, u8 stream = 0) {
        HFile file = FileOpenInArchive(m_archive, id, stream, FILE_OPEN_READ, nullptr);
        if (!file) return "<none>";
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        std::string content((const char *)data, bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        return content;
    }
    bool Has(u32 id, u8 stream = 0) { return ExeArchiveHasStream(m_exe, id, stream); }
    bool Logged(const std::u16string &part) {
        u32 severity;
        while (const wchar *line = LogQueueRead(m_log, &severity))
            if (std::u16string(line).find(part) != std::u16string::npos) m_seen = true;
        bool seen = m_seen;
        m_seen = false;
        return seen;
    }
    bool WaitLogged(const std::u16string &part) {
        return WaitFor([&] { return Logged(part); });
    }
    // Stores a file through the writer.
    void Store(u32 fileId, u32 baseId, const std::string &data) {
        ASSERT_FALSE(Check(fileId, baseId));
        Give(fileId, data);
        ASSERT_TRUE(Idle());
        ASSERT_TRUE(Check(fileId, baseId));
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    ExeArchive *m_exe = nullptr;
    LogQueue *m_log = nullptr;
    bool m_seen = false;
};

TEST_F(FcArchiveTest, StoresAFileUnderItsBase) {
    std::string data = Noise(5000, 1);
    Store(0x20000, 8192, data);
    EXPECT_EQ(Stored(8192), data);
    u32 lo = 0, hi = 0;
    ASSERT_TRUE(ExeArchiveGetFileIdRange(m_exe, 8192, &lo, &hi));
    EXPECT_EQ(lo, 8192u);
    EXPECT_EQ(hi, 0x20000u);
    // A checked file that is present registers nothing.
    EXPECT_EQ(FcArchiveTestPendingCount(), 0u);
}

TEST_F(FcArchiveTest, DeltaAgainstTheSavedVersion) {
    std::string v1 = Noise(6000, 2), v2 = v1;
    v2.replace(100, 50, std::string(50, 'Z'));
    Store(0x20000, 8192, v1);
    u32 delta = 0;
    ASSERT_FALSE(Check(0x20001, 8192, 2, &delta));
    EXPECT_EQ(delta, 0x20000u);
    // The old version moved to the saved space.
    EXPECT_FALSE(Has(8192));
    EXPECT_TRUE(Has(0x20000 | FC_SAVED_BIT));
    Give(0x20001, v2, 0x20000, &v1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(8192), v2);
    EXPECT_FALSE(Has(0x20000 | FC_SAVED_BIT));
    EXPECT_FALSE(Has(8192 | FC_SAVED_BIT));
}

TEST_F(FcArchiveTest, DeltaWithoutItsBaseFailsAndArrivesWhole) {
    std::string v1 = Noise(6000, 3), v2 = v1;
    v2.replace(10, 5, "QQQQQ");
    Store(0x20000, 8192, v1);
    ASSERT_FALSE(Check(0x20001, 8192));
    ExeArchiveDeleteFile(m_exe, 0x20000 | FC_SAVED_BIT);
    ExeArchiveDeleteFile(m_exe, 8192 | FC_SAVED_BIT);
    Give(0x20001, v2, 0x20000, &v1);
    ASSERT_TRUE(WaitLogged(u"failed to decompress or its CRC"));
    EXPECT_EQ(FcArchiveTestPendingCount(), 1u);
    Give(0x20001, v2);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(8192), v2);
}

TEST_F(FcArchiveTest, DamagedParkedCopiesAreDeletedAndFetchedAgain) {
    struct Case {
        const char *name;
        std::string parked;
    };
    const Case cases[] = {
        {"12 bytes", std::string(12, '\x01')},
        {"length past the trailer", Words({7, 0xABCD, 100, 0})},
        {"impossible sizes", Words({7, 0xABCD, 0xF0000000, 4})},
    };
    u32 fileId = 0x30000;
    for (const Case &c : cases) {
        ++fileId;
        ArchiveOpenFile *file = nullptr;
        ExeArchiveWriteStream(m_exe, fileId, FC_STREAM_PARKED, c.parked.data(), (u32)c.parked.size(),
                              ARCHIVE_WRITE_UNCOMPRESSED, &file);
        ExeArchiveCloseStream(m_exe, &file);
        bool held = false;
        ASSERT_FALSE(Check(fileId, fileId - 0x10000, 2, nullptr, &held)) << c.name;
        EXPECT_TRUE(held) << c.name;
        ASSERT_TRUE(WaitLogged(u"parked copy")) << c.name;
        EXPECT_FALSE(Has(fileId, FC_STREAM_PARKED)) << c.name;
        std::string data = Noise(300, fileId);
        Give(fileId, data);
        ASSERT_TRUE(Idle()) << c.name;
        EXPECT_EQ(Stored(fileId - 0x10000), data) << c.name;
    }
}

TEST_F(FcArchiveTest, BelowTheThresholdFilesAreParkedAndResumed) {
    FcArchiveSetMode(2, false);
    std::string data = Noise(777, 5);
    ASSERT_FALSE(Check(0x20000, 8192, 0));
    Give(0x20000, data);
    EXPECT_TRUE(Has(0x20000, FC_STREAM_PARKED));
    EXPECT_FALSE(Has(0x20000));
    // A second delivery of a held file is dropped.
    Give(0x20000, Noise(777, 6));
    EXPECT_TRUE(Logged(u"delivered again"));
    FcArchiveSetMode(0, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(8192), data);
    EXPECT_FALSE(Has(0x20000, FC_STREAM_PARKED));
}

TEST_F(FcArchiveTest, ParkedFilesSurviveARestart) {
    FcArchiveSetMode(2, false);
    std::string data = Noise(4000, 7);
    ASSERT_FALSE(Check(0x20000, 8192, 1));
    Give(0x20000, data);
    FcArchiveStop();
    FcArchiveStart(m_exe, nullptr);
    bool held = false;
    ASSERT_FALSE(Check(0x20000, 8192, 2, nullptr, &held));
    EXPECT_TRUE(held);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(8192), data);
}

TEST_F(FcArchiveTest, ARecordWithoutDataBlocksThoseBehindUntilRaised) {
    // 8194 depends on 8193; 8200 stands alone.
    std::vector<u32> list{0, 0x20001, 8193, 0, 0x20002, 8194, 8193, 0, 0x20009, 8200, 0};
    ASSERT_EQ(FcDepLoad((u32)(4 * list.size()), list.data()), 0u);
    ASSERT_FALSE(Check(0x20009, 8200, 0));
    ASSERT_FALSE(Check(0x20001, 8193, 0));
    ASSERT_FALSE(Check(0x20002, 8194, 0));
    Give(0x20001, "first");
    Give(0x20002, "second");
    // Written in request order: nothing passes the file still waiting for its data.
    ExeTimerTestSync();
    EXPECT_EQ(FcArchiveTestPendingCount(), 3u);
    // Raised, the file moves ahead together with its pending dependency.
    ASSERT_FALSE(Check(0x20002, 8194, 2));
    ASSERT_TRUE(WaitFor([] { return FcArchiveTestPendingCount() == 1; }));
    EXPECT_EQ(Stored(8193), "first");
    EXPECT_EQ(Stored(8194), "second");
    Give(0x20009, "third");
    ASSERT_TRUE(Idle());
}

TEST_F(FcArchiveTest, DependListDeltaDeletesDroppedBases) {
    std::string v1 = Words({0, 0x20000, 8192, 0, 0x20001, 8193, 0, 0x1F001, 4097, 0});
    std::string v2 = Words({0, 0x20000, 8192, 0, 0x1F002, 4097, 0});
    Store(0x1F001, FILECLI_BASE_DEPEND_LIST, v1);
    Store(0x20000, 8192, "kept");
    Store(0x20001, 8193, "dropped");
    u32 delta = 0;
    ASSERT_FALSE(Check(0x1F002, FILECLI_BASE_DEPEND_LIST, 2, &delta));
    ASSERT_EQ(delta, 0x1F001u);
    Give(0x1F002, v2, delta, &v1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(FILECLI_BASE_DEPEND_LIST), v2);
    EXPECT_EQ(Stored(8192), "kept");
    EXPECT_FALSE(Has(8193));
    EXPECT_FALSE(Has(0x20001));
    EXPECT_TRUE(FcDepIsLoaded());
}

TEST_F(FcArchiveTest, DependListDeltaThatDoesNotParseDeletesNothing) {
    std::string v1 = Words({0, 0x20000, 8192, 0, 0x1F001, 4097}); // cut short
    std::string v2 = Words({0, 0x1F002, 4097, 0});
    Store(0x20000, 8192, "kept");
    // The damaged old list is stored through the archive, not the writer (which would refuse it).
    ArchiveOpenFile *file = nullptr;
    ExeArchiveWriteStream(m_exe, 0x1F001, 0, v1.data(), (u32)v1.size(), 0, &file);
    ExeArchiveCloseStream(m_exe, &file);
    ExeArchiveLinkFile(m_exe, FILECLI_BASE_DEPEND_LIST, 0x1F001);
    u32 delta = 0;
    ASSERT_FALSE(Check(0x1F002, FILECLI_BASE_DEPEND_LIST, 2, &delta));
    ASSERT_EQ(delta, 0x1F001u);
    Give(0x1F002, v2, delta, &v1);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Logged(u"FcDep2"));
    EXPECT_EQ(Stored(8192), "kept");
}

// Occupies the executive's two workers: each of the first two writes performed after arming waits on its
// worker until released. Whatever is queued behind them (the archive's reads, writes, flushes and markers)
// waits in the queue, in order.
struct WorkerGate {
    std::atomic<u32> toHold{2};
    CExeEvent release{true};
};
WorkerGate *s_workerGate;

int HoldTwoWrites(u32 type, W9xFile *, u64, u32) {
    if (type != NOTIFY_FILE_WRITE) return 0;
    u32 left = s_workerGate->toHold.load();
    while (left && !s_workerGate->toHold.compare_exchange_weak(left, left - 1)) {
    }
    if (left) s_workerGate->release.Wait(EXE_WAIT_INFINITE);
    return 0;
}

// The writer replaces the version of a base that a reader holds, while the reader's read is still under
// way: the reader is never refused, and reads the old version whole; the next open finds the new one.
TEST_F(FcArchiveTest, AReaderKeepsTheVersionTheWriterReplaces) {
    std::string v1 = Noise(6000, 11), v2 = Noise(7000, 12);
    // Version 1 as the writer leaves it: stream 0 of its id, with the base id linked to it.
    ArchiveOpenFile *file = nullptr;
    ExeArchiveWriteStream(m_exe, 0x20000, 0, v1.data(), (u32)v1.size(), 0, &file);
    ExeArchiveCloseStream(m_exe, &file);
    ASSERT_TRUE(ExeArchiveLinkFile(m_exe, 8192, 0x20000));
    ASSERT_TRUE(Check(0x20000, 8192));
    // Closed and opened again: the archive has no request queued or running.
    FcArchiveStop();
    HandleClose(m_archive);
    ExeFileWaitAllClosed();
    std::u16string path = m_dir.WidePath() + u"t.dat";
    m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(m_archive);
    m_exe = ExeFileObjectGetArchive(FileGetArchiveObject(m_archive));
    FcArchiveStart(m_exe, nullptr);

    // Two disk files written while the workers are held: the reader's read stays queued until released.
    static WorkerGate gate; // never destroyed under a worker that is still leaving it
    s_workerGate = &gate;
    W9xFileSetFaultProc(HoldTwoWrites);
    std::u16string heldPaths[2] = {m_dir.WidePath() + u"held0", m_dir.WidePath() + u"held1"};
    HFile held[2] = {};
    auto release = [&] {
        W9xFileSetFaultProc(nullptr);
        gate.release.Set();
        for (HFile &heldFile : held) {
            if (heldFile) HandleClose(heldFile);
            heldFile = nullptr;
        }
    };
    // A failed assertion below ends the test: the workers go free all the same.
    struct AtEnd {
        std::function<void()> proc;
        ~AtEnd() { proc(); }
    } atEnd{release};
    for (u32 i = 0; i < 2; ++i) {
        held[i] = FileOpen(heldPaths[i].c_str(), FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(held[i]);
        FileWrite(held[i], "held", 4);
    }
    HFile reader = FileOpenInArchive(m_archive, 8192, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(reader);
    // Version 2 is coming: version 1 moves to the saved space, away from the id the reader opened.
    u32 delta = 0;
    EXPECT_FALSE(Check(0x20001, 8192, 2, &delta));
    EXPECT_EQ(delta, 0x20000u);
    EXPECT_FALSE(Has(8192));
    EXPECT_FALSE(FileIsReady(reader));
    // It arrives whole and is stored (one run of the writer's timer); version 1 is dropped.
    Give(0x20001, v2);
    ExeTimerTestSync();
    EXPECT_EQ(FcArchiveTestPendingCount(), 0u);
    EXPECT_FALSE(Has(0x20000 | FC_SAVED_BIT));
    EXPECT_FALSE(FileIsReady(reader));

    release();
    for (const std::u16string &heldPath : heldPaths) ExeFileWaitClosed(heldPath.c_str());
    u32 bytes = 0;
    const void *data = FileLockData(reader, &bytes);
    EXPECT_TRUE(FileIsReady(reader));
    EXPECT_EQ(std::string((const char *)data, bytes), v1);
    FileUnlockData(reader, data);
    HandleClose(reader);
    EXPECT_EQ(Stored(8192), v2);
}

TEST_F(FcArchiveTest, ObsoleteVersionsMoveToTheSavedSpace) {
    Store(0x20000, 8192, "old");
    Store(0x20005, 8195, "current");
    std::vector<u32> list{0, 0x20001, 8192, 0, 0x20005, 8195, 0};
    ASSERT_EQ(FcDepLoad((u32)(4 * list.size()), list.data()), 0u);
    FcArchiveApplyDependList();
    EXPECT_FALSE(Has(8192));
    EXPECT_TRUE(Has(0x20000 | FC_SAVED_BIT));
    EXPECT_EQ(Stored(8195), "current");
    u32 delta = 0;
    ASSERT_FALSE(Check(0x20001, 8192, 2, &delta));
    EXPECT_EQ(delta, 0x20000u);
}

// A texture expander of two steps that appends a byte.
void TwoStepAtex(u32, u32 bytes, const void *data, bool, bool *failed, TArray<u8> *newData, void **state) {
    static int step;
    if (!*state) {
        *state = &step;
        return;
    }
    *state = nullptr;
    newData->AddCount((const u8 *)data, bytes);
    newData->Add('!');
    *failed = false;
}

void FailingModel(u32, u32, const void *, bool, bool *failed, TArray<u8> *, void **) {
    *failed = true;
}

TEST_F(FcArchiveTest, ExpansionByType) {
    std::string atex = "ATEX" + Noise(100, 9);
    std::string serverMap = std::string("ffvk\x01", 5) + "server";
    std::string unknownRiff = std::string("ffvk\x07", 5) + "other";
    std::string model = std::string("ffvk\x02", 5) + "model";
    // Without expanders every type is stored as received.
    Store(0x20000, 8192, atex);
    EXPECT_EQ(Stored(8192), atex);
    EXPECT_TRUE(Logged(u"no texture expander"));
    Store(0x20001, 8193, serverMap);
    EXPECT_EQ(Stored(8193), serverMap);
    EXPECT_TRUE(Logged(u"server map stored as received"));
    Store(0x20002, 8194, unknownRiff);
    EXPECT_EQ(Stored(8194), unknownRiff);
    static const FcBloatAtexProcs atexProcs{TwoStepAtex};
    static const FcBloatModelProcs modelProcs{FailingModel};
    g_fcBloatAtexSeam.Register(&atexProcs);
    g_fcBloatModelSeam.Register(&modelProcs);
    Store(0x20003, 8195, atex);
    EXPECT_EQ(Stored(8195), atex + "!");
    // A failed expansion reports the file corrupt; it waits for new data.
    ASSERT_FALSE(Check(0x20004, 8196));
    Give(0x20004, model);
    ASSERT_TRUE(WaitLogged(u"expansion of type 4 failed"));
    EXPECT_EQ(FcArchiveTestPendingCount(), 1u);
    EXPECT_FALSE(Has(8196));
    g_fcBloatAtexSeam.Register(nullptr);
    g_fcBloatModelSeam.Register(nullptr);
    Give(0x20004, model);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(8196), model);
}

TEST_F(FcArchiveTest, MapFilesWithoutAnEventThreadAreParked) {
    std::string map = std::string("ffvk\x03", 5) + Noise(2000, 4);
    ASSERT_FALSE(Check(0x20000, 8192));
    Give(0x20000, map);
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Has(8192));
    ASSERT_TRUE(Has(0x20000, FC_STREAM_PARKED));
    // The parked copy holds the data and its trailer.
    std::string parked = Stored(0x20000, FC_STREAM_PARKED);
    u32 crc = 0, outputBytes = 0, compressedBytes = 0;
    EXPECT_TRUE(
        FcArchiveParkedValid((u32)parked.size(), parked.data(), &crc, &outputBytes, &compressedBytes));
    EXPECT_EQ(outputBytes, map.size());
    EXPECT_EQ(compressedBytes, 0u);
    EXPECT_EQ(crc, Crc(map, 0x20000));
    EXPECT_EQ(parked.size() % 4, 0u);
}

} // namespace

namespace {

// The writer beside a game event context pumped by the test: the context's start registers the writer's
// quit handler, and every tick pumps the event-thread queue.
u32 s_pumped;

void OnTickPump(const EventInfo *, const void *) {
    if (FcArchivePump()) ++s_pumped;
}

void OnStartWriter(const EventInfo *, const void *) {
    FcArchiveRegister();
    EventRegisterHandler(EVENT_TICK, OnTickPump, 0);
}

class FcArchiveEventTest : public FcArchiveTest {
protected:
    void SetUp() override {
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        FcArchiveTest::SetUp();
    }
    void TearDown() override {
        if (EventTestContextCount()) Quit();
        FcArchiveTest::TearDown();
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
    }
    void CreateContext() {
        EventContextCreate(OnStartWriter, 0, nullptr, nullptr);
        Pass();
    }
    void Pass() {
        ExeTimeTestClockAdvance(16);
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    void Quit() {
        EventQuitAll();
        Pass();
        ASSERT_EQ(EventTestContextCount(), 0u);
        EventTestReset(); // clears quit-all for the next context
    }
    // Lets the background walk run until it has passed the file on to the event thread.
    void SyncBackground() {
        for (int i = 0; i < 4; ++i) ExeTimerTestSync();
    }
};

TEST_F(FcArchiveEventTest, MapFilesAreStoredOnTheEventThreadAndNotWhileInteractive) {
    CreateContext();
    std::string map = std::string("ffvk\x03", 5) + Noise(3000, 11);
    FcArchiveSetMode(0, true);
    ASSERT_FALSE(Check(0x20000, 8192));
    Give(0x20000, map);
    SyncBackground();
    Pass();
    EXPECT_FALSE(Has(8192));
    EXPECT_EQ(FcArchiveTestPendingCount(), 1u);
    FcArchiveSetMode(0, false);
    ASSERT_TRUE(WaitFor([&] {
        ExeTimerTestSync();
        Pass();
        return Has(8192);
    }));
    EXPECT_EQ(s_pumped, 1u);
    EXPECT_EQ(Stored(8192), map);
    EXPECT_TRUE(Logged(u"no map expander"));
}

TEST_F(FcArchiveEventTest, QuitParksMapFilesThatTheNextRunStoresWithoutDownloading) {
    CreateContext();
    std::string map = std::string("ffvk\x03", 5) + Noise(3000, 12);
    FcArchiveSetMode(0, true);
    ASSERT_FALSE(Check(0x20000, 8192));
    Give(0x20000, map);
    SyncBackground();
    Pass();
    Quit();
    EXPECT_TRUE(Has(0x20000, FC_STREAM_PARKED));
    EXPECT_EQ(FcArchiveTestPendingCount(), 0u);
    FcArchiveStop();

    // The next run: the file is held from its parked copy, and stored on the event thread.
    FcArchiveStart(m_exe, nullptr);
    FcArchiveSetMode(0, false);
    CreateContext();
    bool held = false;
    ASSERT_FALSE(Check(0x20000, 8192, 2, nullptr, &held));
    EXPECT_TRUE(held);
    SyncBackground();
    ASSERT_TRUE(WaitFor([&] {
        ExeTimerTestSync();
        Pass();
        return Has(8192);
    }));
    EXPECT_EQ(Stored(8192), map);
    EXPECT_FALSE(Has(0x20000, FC_STREAM_PARKED));
    Quit();
}

} // namespace

namespace {

int FailWrites(u32 type, W9xFile *, u64, u32) {
    return type == NOTIFY_FILE_WRITE || type == NOTIFY_FILE_FLUSH ? EIO : 0;
}

TEST_F(FcArchiveTest, AFailedWriteIsReportedAndTheFileStaysPending) {
    Store(0x20000, 8192, "first");
    W9xFileSetFaultProc(FailWrites);
    // The next change's commit fails.
    ExeArchiveLinkFile(m_exe, 0x7000, 0x20000);
    ASSERT_TRUE(WaitFor([&] { return ExeArchiveGetCommitError(m_exe) != 0; }));
    ASSERT_FALSE(Check(0x20002, 8194));
    Give(0x20002, "third");
    ASSERT_TRUE(WaitLogged(u"Archive write failed"));
    EXPECT_EQ(FcArchiveTestPendingCount(), 1u);
    EXPECT_FALSE(Has(8194));
    W9xFileSetFaultProc(nullptr);
}

} // namespace

TEST_F(FcArchiveTest, DownloadedTexturesAreStoredWithTheirWholeChain) {
    // A DXT1 texture of 16 x 8 as a server sends it: level 0 alone.
    std::vector<u8> level0(64);
    for (u32 i = 0; i < level0.size(); ++i) level0[i] = (u8)(i * 29 + 7);
    void *levels[1] = {level0.data()};
    TArray<u8> file;
    ASSERT_TRUE(ImgAtexWrite(levels, nullptr, GR_FORMAT_DXT1, {16, 8}, 1, &file));
    FcBloatRegisterAtex();
    Store(0x20010, 8210, std::string((const char *)file.Ptr(), file.Count()));
    g_fcBloatAtexSeam.Register(nullptr);
    std::string stored = Stored(8210);
    u32 format, count;
    ImgDims dims;
    ASSERT_TRUE(ImgAtexProbe(stored.data(), (u32)stored.size(), &format, &dims, &count));
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT1);
    EXPECT_EQ(count, 5u); // 16 x 8 down to 1 x 1
    // Bytes that do not decode are refused as a corrupt file.
    bool failed = false;
    TArray<u8> out;
    void *state = nullptr;
    ImgAtexBloat(1, 8, "ATEXjunk", false, &failed, &out, &state);
    EXPECT_TRUE(failed);
    EXPECT_EQ(state, nullptr);
}

} // namespace fcarchive_test
