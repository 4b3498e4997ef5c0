// The file client's download rate from tnpeer_file over loopback (window index 0, 16 KB to start; index 1,
// 512 bytes), beside a plain socket copy of the same bytes; a download of four thousand small files (what a
// manifest of the game's content asks for); and the archive writer's files per second.
#include "base/compress/cmpapi.h"
#include "base/core/heap.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "bench/benchpair.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "tools/peers/file/peerfile.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// 48 files of 96 KB make 4718592 bytes per download.
constexpr u32 kFiles = 48;
constexpr u32 kFileBytes = 96 * 1024;

struct Fixture {
    std::string dir;
    tnpeer::FilePeerConfig config;
    tnpeer::FilePeer peer;
    u64 bytes = 0;

    // Builds the peer's content in memory, starts the peer and writes a hosts file into a
    // temporary folder. A peer that cannot start aborts the program, as nothing could be measured.
    Fixture(u32 files, u32 fileBytes) {
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        dir = mkdtemp(pattern);
        for (u32 i = 0; i < files; ++i) {
            tnpeer::FileEntry f;
            f.baseId = 8192 + i;
            f.fileId = 0x20000 + i;
            f.data.resize(fileBytes);
            // The file's index shifts the pattern, so neighbouring files differ in content.
            for (u32 b = 0; b < fileBytes; ++b) f.data[b] = (u8)(b * 7 + i);
            // Only the numbered files are summed. The program entry and the dependency list added
            // below do not count towards the reported rate.
            bytes += f.data.size();
            config.files.push_back(std::move(f));
        }
        tnpeer::FileEntry program;
        program.baseId = 4102;
        program.fileId = 0x1F000;
        program.data.assign(64, 1);
        config.programFileId = program.fileId;
        config.files.push_back(std::move(program));
        tnpeer::FilePeerAddDependList(&config, 0x1F001);
        config.scripts.assign(3, {});
        for (auto &s : config.scripts) s.chunkBytes = 8192;
        std::string error;
        if (!peer.Start(config, &error)) abort();
        // Spreads twelve host names over three addresses: File1 to File3 take addresses 0, 1 and
        // 2, File4 to File6 take 0, File7 to File9 take 2 and File10 to File12 take 1.
        static const int centre[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
        std::ofstream hosts(dir + "/hosts");
        for (int i = 0; i < 12; ++i)
            hosts << "File" << i + 1 << ".bench.test " << config.addresses[centre[i]] << "\n";
    }
    // Points the file client at this fixture's peer.
    void Use() const {
        // The environment belongs to the whole process and the last argument overwrites earlier
        // values, so the fixture used last wins.
        setenv("TN_HOSTS", (dir + "/hosts").c_str(), 1);
        setenv("TN_HOST_DNS_SERVICE", "bench.test", 1);
        setenv("TN_FILE_PORT", std::to_string(peer.Port()).c_str(), 1);
        setenv("TN_FILE_PORT_ALT", std::to_string(peer.Port()).c_str(), 1);
    }
};

// The peer is built on the first call and kept for later benchmarks. Use runs on every call,
// because the other fixture may have redirected the client in between.
Fixture &TheFixture() {
    static Fixture fixture(kFiles, kFileBytes);
    fixture.Use();
    return fixture;
}

Fixture &ManyFilesFixture() {
    // 4000 files of 1 KB are 4096000 bytes, close to the other fixture's total, so the difference
    // lies mostly in the cost per file.
    static Fixture fixture(4000, 1024);
    fixture.Use();
    return fixture;
}

// Downloads every file of the fixture's peer into a new archive, window index 0 or 1 by the argument.
void Download(benchmark::State &state, Fixture &f) {
    u32 round = 0;
    for (auto _ : state) {
        // Each iteration gets an archive that does not exist yet, so no file is already present.
        // The numbers restart when the benchmark function is called again, which works because
        // each archive is unlinked after use.
        std::string narrow = f.dir + "/a" + std::to_string(round++) + ".dat";
        std::u16string path(narrow.begin(), narrow.end());
        u32 error = 0;
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileCliStartup(ExeFileObjectGetArchive(FileGetArchiveObject(archive)), false);
        if (state.range(0)) FileCliSetMode(FILECLI_MODE_WINDOW_INDEX);
        u32 none = 0;
        u32 task = FileCliRequest(&none, 0, FILECLI_REQUEST_ALL | 2);
        // Completion is polled, so an iteration can run past the real end by about one sleep of
        // 200 microseconds.
        while (FileCliGetTaskState(task) != FILECLI_STATE_COMPLETE)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        // The client was given this archive at startup, so it is shut down before the handle is
        // closed, and the file is unlinked after the closing has been waited for. All of this is
        // outside the timing.
        FileCliShutdown();
        HandleClose(archive);
        ExeFileWaitAllClosed();
        unlink(narrow.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
}

void BM_FileCliDownload(benchmark::State &state) {
    Download(state, TheFixture());
}
BENCHMARK(BM_FileCliDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileCliDownloadManyFiles(benchmark::State &state) {
    Download(state, ManyFilesFixture());
}
BENCHMARK(BM_FileCliDownloadManyFiles)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through one plain loopback connection, written in 8 KB pieces and read as they come.
void BM_PlainSocketCopy(benchmark::State &state) {
    // The fixture serves only to supply the byte count. Its peer takes no part in this copy.
    u64 total = TheFixture().bytes;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    bind(listener, (sockaddr *)&addr, sizeof(addr));
    listen(listener, 4);
    getsockname(listener, (sockaddr *)&addr, &length);
    std::vector<u8> chunk(8192, 0x5A), sink(65536);
    for (auto _ : state) {
        // Connecting does not depend on this thread having reached accept, because the listener's
        // backlog holds the connection.
        std::thread sender([&] {
            int fd = accept(listener, nullptr, nullptr);
            for (u64 sent = 0; sent < total;) {
                // The minimum keeps the last piece from passing the total when that is not a
                // multiple of 8192.
                ssize_t n = send(fd, chunk.data(), std::min<u64>(chunk.size(), total - sent), 0);
                if (n <= 0) break;
                sent += (u64)n;
            }
            close(fd);
        });
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        connect(fd, (sockaddr *)&addr, sizeof(addr));
        for (u64 got = 0; got < total;) {
            ssize_t n = recv(fd, sink.data(), sink.size(), 0);
            if (n <= 0) break;
            got += (u64)n;
        }
        close(fd);
        // Joined in every iteration, so that no two senders wait on the listener and the captured
        // locals outlive the thread.
        sender.join();
    }
    close(listener);
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
// The body does not read the argument. The two runs do the same copy under the same arguments as
// BM_FileCliDownload.
BENCHMARK(BM_PlainSocketCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer alone: files of 16 KB checked, handed over stored (not compressed) and written.
void BM_FcArchiveWriter(benchmark::State &state) {
    const u32 files = 200, bytes = 16384;
    std::string data(bytes, 'w');
    u32 round = 0;
    for (auto _ : state) {
        // Creating the folder, opening the archive and starting the writer are left out of the
        // timing.
        state.PauseTiming();
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        std::string dir = mkdtemp(pattern);
        std::string narrow = dir + "/w" + std::to_string(round++) + ".dat";
        std::u16string path(narrow.begin(), narrow.end());
        u32 error = 0;
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ExeArchive *exe = ExeFileObjectGetArchive(FileGetArchiveObject(archive));
        FcArchiveStart(exe, nullptr);
        state.ResumeTiming();
        for (u32 i = 0; i < files; ++i) {
            CFcDepEmitted scratch;
            u32 delta;
            bool held;
            u32 fileId = 0x20000 + i;
            FcArchiveCheck(&scratch, 2, fileId, 8192 + i, &delta, &held);
            // Every file gets its own allocation, which is handed to FcArchiveAddData and not
            // freed here. The allocation, the copy and the checksum are part of the measured time.
            u8 *copy = (u8 *)ALLOC(bytes);
            memcpy(copy, data.data(), bytes);
            // The checksum runs over the data and then over the four bytes of the file id, so
            // equal contents under different ids are given different input. The two equal sizes in
            // the next call fit data that is stored uncompressed.
            u32 crc = CrcCompute(CrcCompute(0, copy, bytes), &fileId, 4);
            FcArchiveAddData(fileId, 0, crc, bytes, bytes, copy);
        }
        while (FcArchiveTestPendingCount()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.PauseTiming();
        // Reached once no files are pending. The writer is stopped before the archive it was
        // started with is closed.
        FcArchiveStop();
        HandleClose(archive);
        ExeFileWaitAllClosed();
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * files));
}
BENCHMARK(BM_FcArchiveWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Only the download has a baseline here. The many-files download and the writer are reported on
// their own.
BENCH_MAIN_PAIRS({"BM_FileCliDownload", "BM_PlainSocketCopy"})
