// A disk in memory behind the archive manager's I/O procedures, for its tests, benchmarks and fuzzer.
#pragma once

#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/arcmgr.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <utility>
#include <vector>

// A disk in memory behind the manager's I/O procedures. Asynchronous requests wait in a queue until the
// test pumps them, in order; a performed write lands at once. writesLeft cuts the write sequence: once
// it reaches 0 every later write is lost, as if the process had died there.
struct MemDisk {
    struct Request {
        u32 code;
        u64 offset;
        const u8 *data;
        u32 bytes;
    };
    std::vector<u8> m_bytes;
    std::deque<Request> m_queue;
    int m_writesLeft = -1;
    u32 m_failWriteResult = 0; // non-zero: writes fail with it instead of landing
    int m_failWritesLeft = -1; // how many writes fail so, -1 for all
    // Completions of one file may overtake each other: with this set, each pump performs everything queued
    // in order but reports the writes' completions after the flushes' and markers'.
    bool m_writeCompletionsLast = false;
    std::multiset<u64> m_writesInFlight; // offsets of writes not yet reported complete
    // Flushes requested while a write other than the header tail's had not been reported complete (the
    // header tail is written and flushed together, with the marker behind them).
    u32 m_flushesWithWrites = 0;
    ArchiveMgr *m_mgr = nullptr;

    void Apply(u64 offset, const u8 *data, u32 count) {
        if (m_writesLeft == 0) return;
        if (m_writesLeft > 0) --m_writesLeft;
        if (m_bytes.size() < offset + count) m_bytes.resize(offset + count);
        memcpy(m_bytes.data() + offset, data, count);
    }
    void Pump() {
        while (!m_queue.empty()) {
            std::deque<Request> batch;
            batch.swap(m_queue);
            std::vector<std::pair<u64, u32>> later;
            for (const Request &r : batch) {
                u32 result = 0;
                if (r.code == ARCHIVE_IO_WRITE) {
                    if (m_failWriteResult && m_failWritesLeft) {
                        result = m_failWriteResult;
                        if (m_failWritesLeft > 0) --m_failWritesLeft;
                    } else {
                        Apply(r.offset, r.data, r.bytes);
                    }
                    if (m_writeCompletionsLast) {
                        later.push_back({r.offset, result});
                        continue;
                    }
                    m_writesInFlight.erase(m_writesInFlight.find(r.offset));
                }
                ArchiveMgrOnIoComplete(m_mgr, r.code, result);
            }
            for (auto &c : later) {
                m_writesInFlight.erase(m_writesInFlight.find(c.first));
                ArchiveMgrOnIoComplete(m_mgr, ARCHIVE_IO_WRITE, c.second);
            }
        }
    }

    // The I/O procedures; user is the disk.
    static void Flush(void *user) {
        auto *disk = (MemDisk *)user;
        for (u64 offset : disk->m_writesInFlight) {
            if (offset != ARC_HEADER_TAIL_OFFSET) {
                ++disk->m_flushesWithWrites;
                break;
            }
        }
        disk->m_queue.push_back({ARCHIVE_IO_FLUSH, 0, nullptr, 0});
    }
    // At once: the tests that read stream content read what is on the disk.
    static void ReadIntoBuffer(void *user, u64 offset, void *buffer, u32 bytes) {
        if (bytes) ReadSync(user, offset, buffer, bytes);
    }
    static bool ReadSync(void *user, u64 offset, void *buffer, u32 bytes) {
        auto *disk = (MemDisk *)user;
        memset(buffer, 0, bytes);
        if (offset >= disk->m_bytes.size()) return false;
        u64 count = std::min<u64>(bytes, disk->m_bytes.size() - offset);
        memcpy(buffer, disk->m_bytes.data() + offset, count);
        return count == bytes;
    }
    static void Marker(void *user) {
        ((MemDisk *)user)->m_queue.push_back({ARCHIVE_IO_MARKER, 0, nullptr, 0});
    }
    static void Write(void *user, u64 offset, const void *data, u32 bytes) {
        ((MemDisk *)user)->m_writesInFlight.insert(offset);
        ((MemDisk *)user)->m_queue.push_back({ARCHIVE_IO_WRITE, offset, (const u8 *)data, bytes});
    }
    static bool WriteSync(void *user, u64 offset, const void *data, u32 bytes) {
        ((MemDisk *)user)->Apply(offset, (const u8 *)data, bytes);
        return true;
    }
    static constexpr ArchiveIoProcs s_procs = {Flush, ReadIntoBuffer, ReadSync, Marker, Write, WriteSync};
};
