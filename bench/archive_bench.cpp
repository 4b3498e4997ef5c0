// The local archive's manager on an in-memory disk: open of a large archive, commit latency and best-fit
// allocation among many free ranges.
#include "base/rtl/arc/arcalloc.h"
#include "base/rtl/arc/arcmgr.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <vector>

namespace {

struct Disk {
    std::vector<u8> m_bytes;
    std::deque<u32> m_completions;
    ArchiveMgr *m_mgr = nullptr;
    void Pump() {
        while (!m_completions.empty()) {
            u32 code = m_completions.front();
            m_completions.pop_front();
            ArchiveMgrOnIoComplete(m_mgr, code, 0);
        }
    }
};

void Put(Disk *d, u64 offset, const void *data, u32 bytes) {
    if (d->m_bytes.size() < offset + bytes) d->m_bytes.resize(offset + bytes);
    memcpy(d->m_bytes.data() + offset, data, bytes);
}
void Flush(void *u) {
    ((Disk *)u)->m_completions.push_back(ARCHIVE_IO_FLUSH);
}
void ReadInto(void *, u64, void *, u32) {}
bool ReadSync(void *u, u64 offset, void *buffer, u32 bytes) {
    auto *d = (Disk *)u;
    if (offset + bytes > d->m_bytes.size()) return false;
    memcpy(buffer, d->m_bytes.data() + offset, bytes);
    return true;
}
void Marker(void *u) {
    ((Disk *)u)->m_completions.push_back(ARCHIVE_IO_MARKER);
}
// Writes land at once: the bench measures the manager, not a disk.
void Write(void *u, u64 offset, const void *data, u32 bytes) {
    Put((Disk *)u, offset, data, bytes);
    ((Disk *)u)->m_completions.push_back(ARCHIVE_IO_WRITE);
}
bool WriteSync(void *u, u64 offset, const void *data, u32 bytes) {
    Put((Disk *)u, offset, data, bytes);
    return true;
}
const ArchiveIoProcs s_procs = {Flush, ReadInto, ReadSync, Marker, Write, WriteSync};

const std::vector<u8> &BigArchive() {
    static std::vector<u8> image;
    if (!image.empty()) return image;
    Disk d;
    ArchiveMgrOpen(0, true, false, s_procs, nullptr, &d, &d.m_mgr);
    d.Pump();
    ArchiveMgrSetAutoCommit(d.m_mgr, false);
    static const char data[64] = "content of a small file in the archive";
    for (u32 id = 1; id <= 100000; ++id) {
        u32 entry;
        ArchiveMgrWriteStream(d.m_mgr, id, 0, &entry, data, 16 + id % 48, 0);
    }
    ArchiveMgrSetAutoCommit(d.m_mgr, true);
    d.Pump();
    u64 end;
    ArchiveMgrClose(d.m_mgr, &end);
    image = d.m_bytes;
    return image;
}

void BM_OpenArchiveOf100000Files(benchmark::State &state) {
    Disk d;
    d.m_bytes = BigArchive();
    for (auto _ : state) {
        ArchiveMgrOpen(d.m_bytes.size(), false, false, s_procs, nullptr, &d, &d.m_mgr);
        u64 end;
        ArchiveMgrClose(d.m_mgr, &end);
    }
    state.counters["file_MiB"] = (double)d.m_bytes.size() / (1 << 20);
}
BENCHMARK(BM_OpenArchiveOf100000Files)->Unit(benchmark::kMillisecond);

// Heap bytes in use, from the C heap's own counters (the executive's heap allocates there). Under the
// sanitizers the counters do not see the allocations; measure in a plain build.
size_t HeapBytesInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What an open archive of 100,000 files holds on the heap: the table, the directory, the file-id index
// and the allocator. The disk image is outside the measurement.
void BM_MemoryOfOpenArchiveOf100000Files(benchmark::State &state) {
    Disk d;
    d.m_bytes = BigArchive();
    double held = 0;
    for (auto _ : state) {
        size_t before = HeapBytesInUse();
        ArchiveMgrOpen(d.m_bytes.size(), true, false, s_procs, nullptr, &d, &d.m_mgr);
        held = (double)(HeapBytesInUse() - before);
        u64 end;
        ArchiveMgrClose(d.m_mgr, &end);
    }
    state.counters["heap_MiB"] = held / (1 << 20);
    state.counters["heap_bytes_per_file"] = held / 100000;
}
BENCHMARK(BM_MemoryOfOpenArchiveOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first commit after the open on its own: one changed file, with the open outside the timing.
void BM_FirstCommitAfterOpenOf100000(benchmark::State &state) {
    const std::vector<u8> &image = BigArchive();
    Disk d;
    d.m_bytes.reserve(image.size() + (8 << 20)); // the in-memory disk's growth is not the manager's
    for (auto _ : state) {
        state.PauseTiming();
        d.m_bytes.assign(image.begin(), image.end()); // keeps the reserve
        ArchiveMgrOpen(d.m_bytes.size(), true, false, s_procs, nullptr, &d, &d.m_mgr);
        state.ResumeTiming();
        u32 entry;
        ArchiveMgrWriteStream(d.m_mgr, 77, 0, &entry, "changed", 7, 0);
        d.Pump();
        state.PauseTiming();
        u64 end;
        ArchiveMgrClose(d.m_mgr, &end);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstCommitAfterOpenOf100000)->Unit(benchmark::kMicrosecond)->Iterations(20);

// One changed file and the whole commit (directory and table written, header switched), 100,000 files.
void BM_CommitOneFileOf100000(benchmark::State &state) {
    Disk d;
    d.m_bytes = BigArchive();
    d.m_bytes.reserve(d.m_bytes.size() + (64 << 20));
    ArchiveMgrOpen(d.m_bytes.size(), true, false, s_procs, nullptr, &d, &d.m_mgr);
    d.Pump();
    u32 id = 1;
    for (auto _ : state) {
        u32 entry;
        ArchiveMgrWriteStream(d.m_mgr, id++ % 100000 + 1, 0, &entry, "changed", 7, 0);
        d.Pump();
    }
    u64 end;
    ArchiveMgrClose(d.m_mgr, &end);
}
BENCHMARK(BM_CommitOneFileOf100000)->Unit(benchmark::kMicrosecond);

void BM_AllocateAmongFreeRanges(benchmark::State &state) {
    CArcAllocator alloc;
    alloc.Reset(512);
    u32 ranges = (u32)state.range(0);
    alloc.SetEnd((u64)ranges * 4 * 512 + 512);
    // Free ranges of 1 to 3 blocks with a used block between each.
    for (u32 i = 0; i < ranges; ++i) alloc.AddFree((u64)i * 4 * 512, (1 + i % 3) * 512);
    u32 n = 0;
    for (auto _ : state) {
        u64 offset = alloc.Allocate(512 * (1 + n++ % 2));
        alloc.FreeDeferred(offset, 512 * (1 + (n - 1) % 2));
        alloc.BeginCommit();
        alloc.ReleaseDeferred();
    }
}
BENCHMARK(BM_AllocateAmongFreeRanges)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
