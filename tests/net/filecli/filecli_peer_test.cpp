// The whole file client against tnpeer_file's server on three loopback addresses (one per data centre):
// look-ups through the host map, connections, selection, requests, transfers and the archive writer,
// on the executive's own threads.
#include "net/filecli/fcapi.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsign.h"

#include "base/compress/cmpapi.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "tools/peers/file/peerfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/testutil.h"

namespace filecli_peer_test {

namespace {

constexpr u32 kWaitMs = 60000;
const char *const kDomain = "filecli.test";

// Waits for a state the client's own threads bring about; false after kWaitMs. Meanwhile the test clock
// runs ten times as fast as real time, so that the client's retry delays (seconds) pass quickly.
bool WaitFor(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ExeTimeTestClockAdvance(20);
        ExeTimerTestSync();
    }
    return true;
}

// A port nothing listens on: the other port the client tries.
u16 UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(0x7F000002);
    socklen_t length = sizeof(addr);
    bind(fd, (sockaddr *)&addr, sizeof(addr));
    getsockname(fd, (sockaddr *)&addr, &length);
    close(fd);
    return ntohs(addr.sin_port);
}

class FileCliPeerTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTimeTestClockSet(0x20000000);
        tnpeer::FilePeerGenerate(&m_config, 30, 7);
    }
    void TearDown() override {
        if (m_running) StopClient();
        m_peer.Stop();
        ExeTimeTestClockClear();
    }

    void StartPeer() {
        std::string error;
        ASSERT_TRUE(m_peer.Start(m_config, &error)) << error;
        static const int centre[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
        std::ofstream hosts(m_dir.File("hosts"));
        for (int i = 0; i < 12; ++i)
            hosts << "File" << i + 1 << "." << kDomain << " " << m_config.addresses[centre[i]] << "\n";
        hosts.close();
        setenv("TN_HOSTS", m_dir.File("hosts").c_str(), 1);
        setenv("TN_HOST_DNS_SERVICE", kDomain, 1);
        setenv("TN_FILE_PORT", std::to_string(m_peer.Port()).c_str(), 1);
        setenv("TN_FILE_PORT_ALT", std::to_string(UnusedPort()).c_str(), 1);
    }

    void StartClient(const std::u16string &name = u"t.dat") {
        std::u16string path = m_dir.WidePath() + name;
        u32 error = 0;
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        m_exe = ExeFileObjectGetArchive(FileGetArchiveObject(m_archive));
        FileCliStartup(m_exe, false);
        m_running = true;
    }

    void StopClient() {
        FileCliShutdown();
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        m_running = false;
    }

    u32 RequestAll() {
        u32 none = 0;
        return FileCliRequest(&none, 0, FILECLI_REQUEST_ALL | 1);
    }

    bool Done(u32 task) {
        return WaitFor([&] { return FileCliGetTaskState(task) == FILECLI_STATE_COMPLETE; });
    }

    std::string Stored(u32 baseId) {
        HFile file = FileOpenInArchive(m_archive, baseId, 0, FILE_OPEN_READ, nullptr);
        if (!file) return "<none>";
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        std::string content((const char *)data, bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        return content;
    }

    // Every file of the content is stored under its base id, linked to its file id.
    void ExpectAllStored() {
        for (const tnpeer::FileEntry &f : m_config.files) {
            EXPECT_EQ(Stored(f.baseId), std::string(f.data.begin(), f.data.end())) << f.baseId;
            u32 lo = 0, hi = 0;
            EXPECT_TRUE(ExeArchiveGetFileIdRange(m_exe, f.baseId, &lo, &hi));
            EXPECT_EQ(hi, f.fileId);
        }
    }

    // The list names every file, the program image and itself included.
    u32 ContentFiles() const { return (u32)m_config.files.size(); }

    TestTempDir m_dir;
    tnpeer::FilePeerConfig m_config;
    tnpeer::FilePeer m_peer;
    HArchive m_archive = nullptr;
    ExeArchive *m_exe = nullptr;
    bool m_running = false;
};

TEST_F(FileCliPeerTest, EveryFileArrivesAndASecondRunFetchesNothing) {
    for (auto &s : m_config.scripts) s = {};
    m_config.scripts.resize(3);
    m_config.scripts[1].chunkBytes = 20000; // packets past 1460 bytes are gathered
    StartPeer();
    StartClient();
    u32 task = RequestAll();
    ASSERT_TRUE(Done(task));
    ExpectAllStored();
    FileCliProgress progress{};
    ASSERT_TRUE(WaitFor([&] { return FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE; }));
    EXPECT_EQ(progress.totalFileCount, ContentFiles());
    EXPECT_EQ(progress.downloadIndex, progress.totalFileCount);
    EXPECT_EQ(progress.bloatIndex, progress.totalFileCount);
    EXPECT_EQ(progress.busy, 0u);
    u32 program = 0;
    EXPECT_EQ(FileCliGetProgramFileId(&program), (u32)FILECLI_STATE_COMPLETE);
    EXPECT_EQ(program, m_config.programFileId);
    tnpeer::FilePeerStats first = m_peer.Stats();
    EXPECT_EQ(first.requestedFiles, ContentFiles());
    EXPECT_EQ(first.badHellos, 0u);
    StopClient();

    StartClient();
    task = RequestAll();
    ASSERT_TRUE(Done(task));
    EXPECT_EQ(m_peer.Stats().requestedFiles, first.requestedFiles);
    ExpectAllStored();
    u32 programTask = 0;
    ASSERT_TRUE(WaitFor([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }));
    programTask = FileCliRequestProgram();
    ASSERT_TRUE(Done(programTask));
    std::string image = Stored(4102);
    EXPECT_EQ(image.size(), 1000u);
    // The image's check beside it: its size and CRC-32, once it matched the server's CRC.
    HFile file = FileOpenInArchive(m_archive, program, FC_STREAM_PROGRAM_CHECK, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    ASSERT_EQ(bytes, sizeof(FcProgramCheck));
    FcProgramCheck check;
    memcpy(&check, data, sizeof(check));
    FileUnlockData(file, data);
    HandleClose(file);
    EXPECT_EQ(check.bytes, 1000u);
    EXPECT_EQ(check.crc, CrcCompute(0, image.data(), (u32)image.size()));
}

TEST_F(FileCliPeerTest, CurrentServerDiesThenAnotherTakesOverAndRequestsAreResent) {
    // Every server closes after a few files: each loss makes the client select again and resend.
    m_config.scripts.resize(3);
    for (auto &s : m_config.scripts) s.closeAfterFiles = 4;
    StartPeer();
    StartClient();
    u32 task = RequestAll();
    ASSERT_TRUE(Done(task));
    ExpectAllStored();
    EXPECT_GE(m_peer.Stats().accepted, 3u);
}

TEST_F(FileCliPeerTest, KilledServerIsReplaced) {
    m_config.scripts.resize(3);
    m_config.scripts[1].latencyMs = 20;
    m_config.scripts[2].latencyMs = 20;
    StartPeer();
    StartClient();
    u32 program = 0;
    ASSERT_TRUE(WaitFor([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }));
    m_peer.Kill("127.0.0.2");
    u32 task = RequestAll();
    ASSERT_TRUE(Done(task));
    ExpectAllStored();
}

TEST_F(FileCliPeerTest, FaultsOfTheServersAreSurvived) {
    struct Case {
        const char *name;
        tnpeer::FileServerScript script;
    };
    tnpeer::FileServerScript badCrc, badSequence, oversize, duplicate;
    badCrc.badCrcFileId = 0x20004;
    badSequence.badSequence = true;
    oversize.oversize = true;
    duplicate.duplicate = true;
    const Case cases[] = {
        {"bad CRC", badCrc}, {"bad sequence", badSequence}, {"oversize", oversize}, {"duplicate", duplicate}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.Stop();
        m_config.scripts.assign(3, c.script);
        m_config.scripts[2] = {};
        m_config.scripts[2].latencyMs = 150; // the sound one answers last
        StartPeer();
        StartClient(u"t" + std::u16string(1, (char16_t)(u'0' + (&c - cases))) + u".dat");
        u32 task = RequestAll();
        ASSERT_TRUE(Done(task));
        ExpectAllStored();
        StopClient();
    }
}

// The faults the file peer takes by name (its command line's): each on two of the three servers, the
// client still stores every file, and what the client sent in answer was in turn and of its kinds.
TEST_F(FileCliPeerTest, FaultsByNameAreSurvivedAndTheClientStaysInTurn) {
    const char *const names[] = {"bad-crc", "bad-sequence", "oversize", "duplicate", "silent", "close"};
    u32 index = 0;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        tnpeer::FilePeerConfig config;
        tnpeer::FilePeerGenerate(&config, 12, 9);
        std::string error;
        ASSERT_TRUE(tnpeer::FilePeerApplyFault(&config, name, &error)) << error;
        ASSERT_EQ(config.scripts.size(), 3u);
        config.scripts[2].latencyMs = 150; // the sound one answers last
        m_config = config;
        StartPeer();
        StartClient(u"fault" + std::u16string(1, (char16_t)(u'a' + index++)) + u".dat");
        ASSERT_TRUE(Done(RequestAll()));
        ExpectAllStored();
        StopClient();
        m_peer.Stop();
        const tnpeer::FilePeerStats stats = m_peer.Stats();
        EXPECT_EQ(stats.badSequences + stats.badTypes + stats.badLengths, 0u) << stats.firstFault;
        EXPECT_EQ(tnpeer::FilePeerVerdict(stats).rfind("client ok:", 0), 0u)
            << tnpeer::FilePeerVerdict(stats);
    }
    tnpeer::FilePeerConfig config;
    std::string error;
    EXPECT_FALSE(tnpeer::FilePeerApplyFault(&config, "slow", &error));
    EXPECT_NE(error.find("unknown fault slow"), std::string::npos);
}

// The peer's own checks of what a client sends, fed by hand: a packet of an unknown type, an
// acknowledgement of the wrong length and a sequence number that skips one are each counted.
TEST_F(FileCliPeerTest, ThePeerCountsPacketsOutOfTurnOrOfUnknownKinds) {
    StartPeer();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_peer.Port());
    inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
    ASSERT_EQ(connect(fd, (sockaddr *)&addr, sizeof(addr)), 0);
    const u8 bytes[] = {
        1,    0, 0, 0, 0, 0xF1, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // the hello
        0xF1, 9, 4, 0,                                                          // type 9: no client sends it
        0xF1, 7, 6, 0, 0, 0, // an acknowledgement of 6 bytes
        0xF3, 8, 4, 0,       // a keep-alive two ahead
        0xF3, 8, 4, 0,       // in turn again
    };
    ASSERT_EQ(send(fd, bytes, sizeof(bytes), 0), (ssize_t)sizeof(bytes));
    // The server information, then an answer to each keep-alive: once the last came, all was read.
    u8 reply[64];
    size_t got = 0;
    while (got < 32 + 2 * 8) {
        ssize_t n = recv(fd, reply, sizeof(reply), 0);
        ASSERT_GT(n, 0);
        got += (size_t)n;
    }
    close(fd);
    m_peer.Stop();
    const tnpeer::FilePeerStats stats = m_peer.Stats();
    EXPECT_EQ(stats.badTypes, 1u);
    EXPECT_EQ(stats.badLengths, 1u);
    EXPECT_EQ(stats.badSequences, 1u);
    EXPECT_EQ(stats.keepAlives, 2u);
    EXPECT_EQ(tnpeer::FilePeerVerdict(stats).rfind("client FAULT:", 0), 0u) << tnpeer::FilePeerVerdict(stats);
    EXPECT_NE(stats.firstFault.find("type no client sends"), std::string::npos) << stats.firstFault;
}

TEST_F(FileCliPeerTest, CancellingTheLastTaskFlushes) {
    m_config.scripts.assign(3, {});
    for (auto &s : m_config.scripts) s.holdAfterFiles = 4;
    StartPeer();
    StartClient();
    // One file first: its completion means the list is loaded and its own task done.
    u32 first = 8192;
    ASSERT_TRUE(Done(FileCliRequest(&first, 1, 0)));
    u32 task = RequestAll();
    ASSERT_TRUE(WaitFor([&] { return m_peer.Stats().filesSent >= 4; }));
    FileCliCancel(task);
    EXPECT_EQ(FileCliGetTaskState(task), (u32)FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(WaitFor([&] { return m_peer.Stats().flushes == 1; }));
    // A new request after the flush still completes.
    m_peer.Release();
    task = RequestAll();
    ASSERT_TRUE(Done(task));
    ExpectAllStored();
}

std::atomic<u32> s_droppedLines;
void DroppedSink(u32, const wchar *text) {
    static const char16_t line[] = u"File server silent; dropped";
    if (!memcmp(text, line, sizeof(line))) ++s_droppedLines;
}

// With everything downloaded the connection has nothing to carry: after five minutes the client sends a
// keep-alive, and the server's answer keeps the connection past the six minutes after which a server not
// heard from is dropped (and another connected).
TEST_F(FileCliPeerTest, AnIdleConnectionIsKeptByTheAnsweredKeepAlive) {
    StartPeer();
    StartClient();
    ASSERT_TRUE(Done(RequestAll()));
    s_droppedLines = 0;
    LogSinkAdd(DroppedSink);
    ExeTimeTestClockAdvance(300000);
    ExeTimerTestSync();
    EXPECT_TRUE(WaitFor([&] { return m_peer.Stats().keepAlives >= 1; }));
    // Another minute and more, in the small steps the client's threads follow.
    for (u32 ms = 0; ms < 70000; ms += 20) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ExeTimeTestClockAdvance(20);
        ExeTimerTestSync();
    }
    LogSinkRemove(DroppedSink);
    EXPECT_EQ(s_droppedLines.load(), 0u);
}

} // namespace

namespace {

// A child that downloads every file into the archive named by argv[2], from the servers the environment
// names, and is killed on the way. It writes the count of files it has handled into the file named by
// argv[3] (ten digits, rewritten in place) each time the count grows, so that the parent kills it after
// the child's own progress, not after what the peer has sent (which a slow child may not have read).
int FetchChildMain(int argc, char **argv) {
    if (argc < 4) return 2;
    int progressFd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (progressFd < 0) return 4;
    u32 reported = ~0u;
    auto report = [&] {
        FileCliProgress progress{};
        FileCliGetProgress(&progress);
        if (progress.bloatIndex == reported) return;
        reported = progress.bloatIndex;
        char text[16];
        snprintf(text, sizeof(text), "%010u", reported);
        if (pwrite(progressFd, text, 10, 0) != 10) {
            // The parent then kills on its own bound; nothing to do here.
        }
    };
    std::string narrow = argv[2];
    std::u16string path(narrow.begin(), narrow.end());
    u32 error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) return 3;
    FileCliStartup(ExeFileObjectGetArchive(FileGetArchiveObject(archive)), false);
    u32 none = 0;
    u32 task = FileCliRequest(&none, 0, FILECLI_REQUEST_ALL | 1);
    while (FileCliGetTaskState(task) != FILECLI_STATE_COMPLETE) {
        report();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    report();
    close(progressFd);
    FileCliShutdown();
    HandleClose(archive);
    ExeFileWaitAllClosed();
    return 0;
}
const bool s_fetchChildRegistered = TestChildRegister("filecli-fetch", FetchChildMain);

TEST_F(FileCliPeerTest, AChildKilledWhileDownloadingLeavesAnArchiveTheNextRunCompletes) {
    m_config = {};
    tnpeer::FilePeerGenerate(&m_config, 60, 21);
    StartPeer();
    std::string path = m_dir.File("t.dat");
    std::string progressPath = m_dir.File("progress");
    u32 killAt[] = {2, 9, 25};
    for (u32 round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        unlink(progressPath.c_str());
        char self[] = "/proc/self/exe";
        char child[] = "--tn-child=filecli-fetch";
        char *args[] = {self, child, path.data(), progressPath.data(), nullptr};
        pid_t pid;
        ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ));
        // Handled files of this run (those of earlier runs are not fetched again).
        auto handled = [&]() -> u32 {
            char text[11] = {};
            int fd = open(progressPath.c_str(), O_RDONLY);
            if (fd < 0) return 0;
            ssize_t got = pread(fd, text, 10, 0);
            close(fd);
            return got == 10 ? (u32)strtoul(text, nullptr, 10) : 0;
        };
        bool reached = WaitFor([&] { return handled() >= killAt[round]; });
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(reached);
    }

    // The archive opens as it was committed, without a repair; the next run asks only for what is missing.
    StartClient();
    EXPECT_EQ(ArchiveGetOpenReport(m_archive) & (ARCHIVE_REPORT_REPAIRED | ARCHIVE_REPORT_FILES_DROPPED), 0u);
    std::set<u32> missing;
    for (const tnpeer::FileEntry &f : m_config.files) {
        u32 lo = 0, hi = 0;
        bool present = ExeArchiveHasStream(m_exe, f.fileId, 0) &&
                       ExeArchiveGetFileIdRange(m_exe, f.fileId, &lo, &hi) && lo == f.baseId &&
                       hi == f.fileId;
        bool parked = ExeArchiveHasStream(m_exe, f.fileId, 255);
        if (!present && !parked) missing.insert(f.fileId);
    }
    size_t requestedBefore = m_peer.Stats().requestedIds.size();
    u32 task = RequestAll();
    ASSERT_TRUE(Done(task));
    ExpectAllStored();
    std::vector<u32> requested = m_peer.Stats().requestedIds;
    for (size_t i = requestedBefore; i < requested.size(); ++i)
        EXPECT_TRUE(missing.count(requested[i])) << std::hex << requested[i] << " was present";
    EXPECT_LT(missing.size(), ContentFiles());
}

} // namespace

namespace {

TEST_F(FileCliPeerTest, DependenciesComeUnlessAskedNotTo) {
    // Base 8195 depends on 8194 (every third file depends on the one before it).
    StartPeer();
    StartClient();
    u32 base = 8195;
    ASSERT_TRUE(Done(FileCliRequest(&base, 1, FILECLI_REQUEST_NO_DEPENDS)));
    EXPECT_NE(Stored(8195), "<none>");
    EXPECT_EQ(Stored(8194), "<none>");
    base = 8198;
    ASSERT_TRUE(Done(FileCliRequest(&base, 1, 0)));
    EXPECT_NE(Stored(8198), "<none>");
    EXPECT_NE(Stored(8197), "<none>");
}

TEST_F(FileCliPeerTest, OverlappingTasksShareTheirFiles) {
    m_config.scripts.assign(3, {});
    for (auto &s : m_config.scripts) s.hold = true;
    // The first server stays the current one: a change of server would ask again for what is outstanding.
    m_config.scripts[1].latencyMs = 150;
    m_config.scripts[2].latencyMs = 150;
    StartPeer();
    StartClient();
    u32 first[] = {8192, 8193};
    u32 second[] = {8193, 8194};
    u32 a = FileCliRequest(first, 2, 0);
    u32 b = FileCliRequest(second, 2, FILECLI_REQUEST_POST_EVENT);
    EXPECT_NE(a, b);
    // Nothing arrives while the server holds: the list is not loaded and the tasks cannot be expanded.
    ASSERT_TRUE(WaitFor([&] { return m_peer.Stats().requestedFiles >= 1; }));
    FileCliProgress progress{};
    EXPECT_EQ(FileCliGetProgress(&progress), (u32)FILECLI_STATE_CONNECTED);
    EXPECT_EQ(progress.busy, 1u);
    EXPECT_EQ(FileCliGetTaskState(a), (u32)FILECLI_STATE_CONNECTED);
    m_peer.Release();
    ASSERT_TRUE(Done(a));
    ASSERT_TRUE(Done(b));
    // The list and three files, each asked for once.
    const auto stats = m_peer.Stats();
    std::string ids;
    for (uint32_t id : stats.requestedIds) ids += std::to_string(id) + " ";
    EXPECT_EQ(stats.requestedFiles, 4u) << "asked for: " << ids;
    FileCliGetProgress(&progress);
    EXPECT_EQ(progress.busy, 0u);
}

TEST_F(FileCliPeerTest, ADependencyListThatFailsTwiceIsAConnectFailure) {
    for (tnpeer::FileEntry &f : m_config.files)
        if (f.baseId == 4097) f.data[0] = 1; // version 1
    StartPeer();
    StartClient();
    u32 base = 8192;
    u32 task = FileCliRequest(&base, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return FileCliGetTaskState(task) == FILECLI_STATE_CONNECT_FAILURE; }));
    // Fetched twice, then no more.
    EXPECT_EQ(m_peer.Stats().requestedFiles, 2u);
    EXPECT_FALSE(ExeArchiveHasStream(m_exe, m_config.dependListFileId, 0));
}

} // namespace

namespace {

// The program image and its signature file come from the file peer; the image is accepted only with a
// signature that verifies under the program key in force.
// Text-like bytes that compress well, different for each seed.
std::vector<uint8_t> Compressible(u32 seed, u32 bytes) {
    static const char *const words[] = {"tarn ", "hollow ", "stone ", "river ", "gate ", "lantern "};
    std::vector<uint8_t> out;
    u32 state = seed | 1;
    while (out.size() < bytes) {
        state = state * 1103515245 + 12345;
        const char *word = words[(state >> 16) % 6];
        out.insert(out.end(), word, word + strlen(word));
    }
    out.resize(bytes);
    return out;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t> &data, const std::vector<uint8_t> *old) {
    std::vector<uint8_t> out(data.size());
    u32 bytes = 0;
    CmpCompress(out.data(), &bytes, data.data(), (u32)data.size(), old ? old->data() : nullptr,
                old ? (u32)old->size() : 0, 0);
    out.resize(bytes);
    return out;
}

// A new version of a file reaches a client holding the old one three ways: stored, as its whole
// compressed stream, and as a delta against the old version the client names. Each road leaves the same
// bytes in the archive; an old version the server has no delta against gets the whole file.
TEST_F(FileCliPeerTest, StoredCompressedAndDeltaRoadsDeliverTheSameBytes) {
    enum class Road { Stored, Compressed, Delta, DeltaOfAnotherVersion };
    const Road roads[] = {Road::Stored, Road::Compressed, Road::Delta, Road::DeltaOfAnotherVersion};
    u32 index = 0;
    for (Road road : roads) {
        SCOPED_TRACE(index);
        tnpeer::FilePeerConfig config;
        tnpeer::FilePeerGenerate(&config, 6, 5);
        tnpeer::FileEntry *changed = nullptr;
        for (tnpeer::FileEntry &f : config.files)
            if (f.baseId == 8193) changed = &f;
        ASSERT_TRUE(changed);
        const std::vector<uint8_t> oldData = Compressible(3, 30000);
        const u32 oldFileId = changed->fileId;
        changed->data = oldData;
        changed->compressed = Packed(oldData, nullptr);
        ASSERT_LT(changed->compressed.size(), oldData.size());
        std::vector<tnpeer::FileEntry> kept;
        for (tnpeer::FileEntry &f : config.files)
            if (f.baseId != 4097) kept.push_back(f);
        config.files = kept;
        tnpeer::FilePeerAddDependList(&config, 0x1F001);
        m_config = config;
        StartPeer();
        const std::u16string archive = u"road" + std::u16string(1, (char16_t)(u'a' + index)) + u".dat";
        StartClient(archive);
        ASSERT_TRUE(Done(RequestAll()));
        EXPECT_EQ(Stored(8193), std::string(oldData.begin(), oldData.end()));
        EXPECT_EQ(m_peer.Stats().compressedSent, 1u);
        StopClient();
        m_peer.Stop();

        // The second version: a few words changed, under a new file id and a new dependency list.
        std::vector<uint8_t> newData = oldData;
        for (u32 at = 100; at < newData.size(); at += 4000) newData[at] = (uint8_t)'#';
        kept.clear();
        for (tnpeer::FileEntry &f : config.files) {
            if (f.baseId == 4097) continue;
            if (f.baseId == 8193) {
                f.fileId = oldFileId + 0x1000;
                f.data = newData;
                f.compressed.clear();
                if (road != Road::Stored) f.compressed = Packed(newData, nullptr);
                if (road == Road::Delta) f.deltas[oldFileId] = Packed(newData, &oldData);
                if (road == Road::DeltaOfAnotherVersion) f.deltas[oldFileId - 1] = Packed(newData, &oldData);
            }
            kept.push_back(f);
        }
        config.files = kept;
        tnpeer::FilePeerAddDependList(&config, 0x1F002);
        if (road == Road::Delta) {
            for (const tnpeer::FileEntry &f : config.files)
                if (f.baseId == 8193) ASSERT_LT(f.deltas.at(oldFileId).size(), f.compressed.size());
        }
        m_config = config;
        StartPeer();
        StartClient(archive);
        ASSERT_TRUE(Done(RequestAll()));
        EXPECT_EQ(Stored(8193), std::string(newData.begin(), newData.end()));
        ExpectAllStored();
        const tnpeer::FilePeerStats stats = m_peer.Stats();
        // The client names the old version it keeps as the delta base.
        EXPECT_GE(stats.deltaRequests, 1u);
        EXPECT_EQ(stats.deltasSent, road == Road::Delta ? 1u : 0u);
        EXPECT_EQ(stats.compressedSent,
                  road == Road::Compressed || road == Road::DeltaOfAnotherVersion ? 1u : 0u);
        StopClient();
        m_peer.Stop();
        ++index;
    }
}

// A content folder as the kit leaves it: each file beside its compressed stream, headed by the size and
// CRC-32 of the bytes it was made from. A file written again after its stream (a glyph file over a filler
// of the same id, bigger than one data packet), a stream of an older kit without a head, one whose head
// names other bytes of the same size, and a cut head all stay off the wire: those files arrive stored,
// and every file arrives as the folder holds it.
TEST_F(FileCliPeerTest, AFolderServesOnlyTheStreamsMadeFromTheFilesBesideThem) {
    auto put32 = [](std::vector<uint8_t> &out, u32 v) {
        for (u32 i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
    };
    auto kitStream = [&](const std::vector<uint8_t> &from) {
        std::vector<uint8_t> out;
        put32(out, 0x53434E54); // "TNCS"
        put32(out, (u32)from.size());
        put32(out, CrcCompute(0, from.data(), (u32)from.size()));
        const std::vector<uint8_t> packed = Packed(from, nullptr);
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    };
    std::vector<uint8_t> filler(3393);
    for (u32 i = 0; i < filler.size(); ++i)
        filler[i] = i < 6 ? (uint8_t) "TNFILL"[i] : (uint8_t)(0x5839b >> (8 * (i % 3)) ^ i);
    std::vector<uint8_t> sameSize = Compressible(12, 5000);
    sameSize[2500] ^= 1;
    std::vector<uint8_t> cutHead = kitStream(Compressible(13, 3000));
    cutHead.resize(11);
    struct Case {
        u32 baseId;
        std::vector<uint8_t> data;
        std::vector<uint8_t> stream; // empty: none beside the file
        bool served;                 // as its compressed stream
    } cases[] = {
        {8192, Compressible(10, 9000), kitStream(Compressible(10, 9000)), true},
        {8193, Compressible(11, 6832), kitStream(filler), false},
        {8194, Compressible(12, 5000), Packed(Compressible(12, 5000), nullptr), false},
        {8195, Compressible(12, 5000), kitStream(sameSize), false},
        {8196, Compressible(13, 3000), cutHead, false},
        {8197, Compressible(14, 2000), {}, false},
    };
    const std::string folder = m_dir.File("kit");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    auto write = [](const std::string &path, const std::vector<uint8_t> &bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    };
    std::vector<uint32_t> expectUnmatched;
    for (const Case &c : cases) {
        write(folder + "/" + std::to_string(c.baseId), c.data);
        if (!c.stream.empty()) write(folder + "/" + std::to_string(c.baseId) + ".cmp", c.stream);
        if (!c.stream.empty() && !c.served) expectUnmatched.push_back(c.baseId);
    }
    tnpeer::FilePeerConfig config;
    std::string error;
    std::vector<uint32_t> unmatched;
    ASSERT_TRUE(tnpeer::FilePeerLoadFolder(&config, folder, &error, &unmatched)) << error;
    std::sort(unmatched.begin(), unmatched.end());
    EXPECT_EQ(unmatched, expectUnmatched);
    u32 compressed = 0;
    for (const Case &c : cases) {
        for (const tnpeer::FileEntry &f : config.files) {
            if (f.baseId != c.baseId) continue;
            EXPECT_EQ(f.data, c.data) << c.baseId;
            EXPECT_EQ(!f.compressed.empty(), c.served) << c.baseId;
        }
        compressed += c.served;
    }
    m_config = config;
    StartPeer();
    StartClient();
    ASSERT_TRUE(Done(RequestAll()));
    ExpectAllStored();
    EXPECT_EQ(m_peer.Stats().compressedSent, compressed);
}

TEST_F(FileCliPeerTest, TheProgramImageIsAcceptedOnlyWithAValidSignature) {
    const std::vector<u8> localKey = tnpeer::FilePeerProgramPublicKey();
    ASSERT_EQ(localKey.size(), (size_t)CRYPT_ED25519_PUBLIC_KEY_BYTES);
    std::string localKeyText, otherKeyText;
    for (u8 b : localKey) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x", b);
        localKeyText += hex;
        snprintf(hex, sizeof(hex), "%02x", b ^ 0x01);
        otherKeyText += hex;
    }
    struct Case {
        tnpeer::ProgramSignature served;
        const char *keySetting; // null: the default key
        u32 want;
    };
    const Case cases[] = {
        {tnpeer::ProgramSignature::Good, nullptr, FC_SIGNATURE_VALID},
        {tnpeer::ProgramSignature::Good, localKeyText.c_str(), FC_SIGNATURE_VALID},
        {tnpeer::ProgramSignature::Good, otherKeyText.c_str(), FC_SIGNATURE_BAD},
        // A malformed setting falls back to the local peers' key.
        {tnpeer::ProgramSignature::Good, "12345", FC_SIGNATURE_VALID},
        {tnpeer::ProgramSignature::Bad, nullptr, FC_SIGNATURE_BAD},
        {tnpeer::ProgramSignature::Missing, nullptr, FC_SIGNATURE_MISSING},
    };
    u32 index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(index);
        tnpeer::FilePeerConfig config;
        tnpeer::FilePeerGenerate(&config, 3, 11);
        std::string error;
        ASSERT_TRUE(tnpeer::FilePeerSignProgram(&config, c.served, &error)) << error;
        m_config = config;
        StartPeer();
        StartClient(u"sign" + std::u16string(1, (char16_t)(u'a' + index)) + u".dat");
        u32 program = 0;
        ASSERT_TRUE(WaitFor([&] { return FileCliGetProgramFileId(&program) == FILECLI_STATE_COMPLETE; }));
        ASSERT_TRUE(Done(FileCliRequestProgram()));
        u32 base = FILECLI_BASE_PROGRAM_SIGNATURE;
        ASSERT_TRUE(Done(FileCliRequest(&base, 1, FILECLI_REQUEST_NO_DEPENDS | 2)));
        std::string image = Stored(FILECLI_BASE_PROGRAM);
        ASSERT_EQ(image.size(), 1000u);
        if (c.keySetting)
            setenv("TN_PROGRAM_SIGNING_KEY", c.keySetting, 1);
        else
            unsetenv("TN_PROGRAM_SIGNING_KEY");
        LogQueue *log = LogQueueCreate(0);
        EXPECT_EQ(FcCheckProgramSignature(m_archive, (u32)image.size(), image.data()), c.want);
        // A refusal is logged with its reason.
        u32 refusals = 0, severity = 0;
        while (const wchar *line = LogQueueRead(log, &severity))
            if (std::u16string(line).rfind(u"Download: the program image", 0) == 0) ++refusals;
        LogQueueDestroy(log);
        EXPECT_EQ(refusals, c.want == FC_SIGNATURE_VALID ? 0u : 1u);
        // A changed image never passes, whatever the signature file.
        image[500] ^= 0x20;
        EXPECT_NE(FcCheckProgramSignature(m_archive, (u32)image.size(), image.data()),
                  (u32)FC_SIGNATURE_VALID);
        unsetenv("TN_PROGRAM_SIGNING_KEY");
        StopClient();
        m_peer.Stop();
        ++index;
    }
}

} // namespace

} // namespace filecli_peer_test
