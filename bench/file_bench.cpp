// File handles on a real archive: a whole read (open, background read, first lock with decoding, close)
// of a compressed and of a plainly stored stream, and a compressing write.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr u32 CONTENT_BYTES = 256 * 1024;

// The generator has a fixed seed and wraps in 32 bits, so every run gets the same bytes.
std::string Content(bool compressible) {
    std::string data(CONTENT_BYTES, 0);
    u32 seed = 1;
    for (u32 i = 0; i < CONTENT_BYTES; ++i) {
        seed = seed * 1103515245 + 12345;
        // The shift drops the low bits, which repeat with short periods in such a generator. At i
        // = 0 the shifted seed is 16838: compressible data takes index 2 + 0, an 'r', while the
        // other kind takes the low byte, 198. The largest index is 3 + 14 = 17, inside the text.
        data[i] = compressible ? "tarnhollow content "[(seed >> 16) % 4 + i % 15] : (char)(seed >> 16);
    }
    return data;
}

struct Archive {
    std::string m_folder;
    HArchive m_archive = nullptr;
    Archive() {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::string path = m_folder + "/bench.arc";
        std::u16string wide(path.begin(), path.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    }
    // The folder is removed only after the handle is closed and the wait for closing files has
    // returned.
    ~Archive() {
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        std::string command = "rm -rf '" + m_folder + "'";
        if (system(command.c_str())) {
        }
    }
    void Put(u32 fileId, const std::string &data) {
        HFile file = FileOpenInArchive(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data.data(), (u32)data.size());
        HandleClose(file);
    }
};

void BM_ReadWhole(benchmark::State &state) {
    Archive a;
    // Written once before timing starts. The argument picks the content: 0 gives noise, 1 the
    // repetitive text.
    a.Put(1, Content(state.range(0) != 0));
    for (auto _ : state) {
        HFile file = FileOpenInArchive(a.m_archive, 1, 0, FILE_OPEN_READ, nullptr);
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        benchmark::DoNotOptimize(data);
        FileUnlockData(file, data);
        HandleClose(file);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * CONTENT_BYTES);
}
BENCHMARK(BM_ReadWhole)->Arg(0)->Arg(1)->ArgName("compressed");

void BM_WriteCompressing(benchmark::State &state) {
    Archive a;
    std::string data = Content(true);
    // Each pass writes the same file id again, and the content is built outside the loop so that
    // generating it is not timed.
    for (auto _ : state) a.Put(1, data);
    state.SetBytesProcessed((int64_t)state.iterations() * CONTENT_BYTES);
}
BENCHMARK(BM_WriteCompressing);

} // namespace

BENCHMARK_MAIN();
