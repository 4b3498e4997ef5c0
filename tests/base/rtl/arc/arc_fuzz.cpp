// libFuzzer target for the archive manager. The input is an archive image. It is opened read only and
// every stream is read; then it is opened for writing, a fixed script of writes, links and deletes is
// replayed and committed, and the result must reopen clean holding what the script left. An open that
// fails must leave the image as it was. With -fix_crc=1 every CRC and check the header leads to is made
// to match before the opens, so that mutations reach the structure checks. The seeds are archives the
// archive manager writes, put into ./arc_seeds by LLVMFuzzerInitialize and named with -seed_inputs. The
// number of inputs run is printed at exit.
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/arcmgr.h"
#include "base/rtl/crc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/base/rtl/arc/arcimage.h"
#include "tests/base/rtl/arc/arcmemdisk.h"

namespace {

bool s_fixCrc = false;
size_t s_inputs = 0;

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "archive finding: %s\n", what);
    abort();
}

using Disk = MemDisk;
const ArchiveIoProcs s_procs = MemDisk::s_procs;
const ArchiveIoProcs s_readProcs = {nullptr, MemDisk::ReadIntoBuffer, MemDisk::ReadSync, nullptr, nullptr,
                                    nullptr};

bool Open(Disk *disk, bool writable, bool create = false) {
    if (!ArchiveMgrOpen(disk->m_bytes.size(), writable, create, writable ? s_procs : s_readProcs, nullptr,
                        disk, &disk->m_mgr))
        return false;
    disk->Pump();
    return true;
}

void Close(Disk *disk, bool writable) {
    disk->Pump();
    u64 end = 0;
    ArchiveMgrClose(disk->m_mgr, &end);
    disk->m_mgr = nullptr;
    if (writable) disk->m_bytes.resize(end);
}

// The stream's content as the manager reads it; false when it does not exist or its CRC does not match.
bool Read(Disk *disk, u32 fileId, u8 stream, std::string *content) {
    u32 entry, size, extra;
    if (!ArchiveMgrGetStreamInfo(disk->m_mgr, fileId, stream, &entry, &size, &extra)) return false;
    content->assign(size, 0);
    u32 crc = 0;
    ArchiveMgrReadStream(disk->m_mgr, entry, content->data(), &crc);
    u32 uncompressed;
    ArcTrailerParse((const u8 *)content->data(), size, extra, &uncompressed);
    return crc == (size ? CrcCompute(0, content->data(), size) : 0);
}

// The listing of the archive's files. ArchiveMgrGetFiles reserves room for 0x10000 more records first: one
// array kept for every call saves a large allocation per call.
TArray<ArchiveFileRecord> &ListFiles(Disk *disk) {
    static TArray<ArchiveFileRecord> s_records;
    s_records.SetCount(0);
    ArchiveMgrGetFiles(disk->m_mgr, &s_records);
    return s_records;
}

void ReadEverything(Disk *disk) {
    const TArray<ArchiveFileRecord> &records = ListFiles(disk);
    std::string content;
    for (u32 i = 0; i < records.Count(); ++i) {
        u32 entry;
        if (!ArchiveMgrHasStream(disk->m_mgr, records[i].lowestFileId, records[i].stream, &entry))
            Fail("a listed stream is not found");
        Read(disk, records[i].lowestFileId, records[i].stream, &content);
        u32 lowest, highest;
        if (!ArchiveMgrGetFileIdRange(disk->m_mgr, records[i].highestFileId, &lowest, &highest) ||
            lowest != records[i].lowestFileId)
            Fail("a listed file's ids do not match");
    }
}

// The ids the script writes; other ids are taken from the archive.
constexpr u32 ID_NEW = 0x7FFF0001;
constexpr u32 ID_LINK = 0x7FFF0002;
constexpr u32 ID_EMPTY = 0x7FFF0003;

struct Script {
    std::deque<std::string> m_keep; // data of writes in flight
    u32 m_rewritten = 0, m_linked = 0, m_deleted = 0;

    void Put(Disk *disk, u32 fileId, u8 stream, const char *text) {
        m_keep.emplace_back(text);
        u32 entry;
        ArchiveMgrWriteStream(disk->m_mgr, fileId, stream, &entry, m_keep.back().data(),
                              (u32)m_keep.back().size(), 0);
    }

    void Run(Disk *disk) {
        for (u32 id : {ID_NEW, ID_LINK, ID_EMPTY}) ArchiveMgrDeleteFile(disk->m_mgr, id);
        // Three stored files of the archive, each by its lowest id.
        const TArray<ArchiveFileRecord> &records = ListFiles(disk);
        std::vector<u32> ids;
        for (u32 i = 0; i < records.Count() && ids.size() < 3; ++i) {
            if (ids.empty() || ids.back() != records[i].lowestFileId) ids.push_back(records[i].lowestFileId);
        }
        Put(disk, ID_NEW, 0, "alpha");
        Put(disk, ID_NEW, 7, "alpha seven");
        if (ids.size() > 0) Put(disk, m_rewritten = ids[0], 0, "rewritten");
        disk->Pump();
        if (ids.size() > 1 && !ArchiveMgrLinkFile(disk->m_mgr, ID_LINK, m_linked = ids[1]))
            Fail("link refused");
        if (ids.size() > 2 && !ArchiveMgrDeleteFile(disk->m_mgr, m_deleted = ids[2])) Fail("delete refused");
        if (m_rewritten && !ArchiveMgrLinkFile(disk->m_mgr, m_rewritten, ID_NEW)) Fail("link refused");
        disk->Pump();
        if (!ArchiveMgrDeleteFile(disk->m_mgr, ID_NEW)) Fail("delete refused");
        Put(disk, ID_EMPTY, 0, "");
        Put(disk, ID_EMPTY, 1, "three");
    }

    void Check(Disk *disk) {
        std::string content;
        u32 entry;
        if (ArchiveMgrHasStream(disk->m_mgr, ID_NEW, 0, &entry)) Fail("a deleted id is still there");
        if (!Read(disk, ID_EMPTY, 0, &content) || !content.empty()) Fail("an empty stream is lost");
        if (!Read(disk, ID_EMPTY, 1, &content) || content != "three") Fail("a written stream is lost");
        if (m_rewritten) {
            if (!Read(disk, m_rewritten, 0, &content) || content != "alpha")
                Fail("a linked id lost its content");
            if (!Read(disk, m_rewritten, 7, &content) || content != "alpha seven")
                Fail("a linked stream is lost");
        }
        if (m_linked) {
            u32 low1, high1, low2, high2;
            if (!ArchiveMgrGetFileIdRange(disk->m_mgr, ID_LINK, &low1, &high1) ||
                !ArchiveMgrGetFileIdRange(disk->m_mgr, m_linked, &low2, &high2) || low1 != low2 ||
                high1 != high2)
                Fail("a link does not name its file");
        }
        u32 low, high;
        if (m_deleted && ArchiveMgrGetFileIdRange(disk->m_mgr, m_deleted, &low, &high))
            Fail("a deleted id is there");
        ReadEverything(disk);
    }
};

// ---- seeds ------------------------------------------------------------------------------------------------

struct SeedWriter {
    Disk m_disk;
    std::deque<std::string> m_keep;

    SeedWriter() {
        if (!Open(&m_disk, true)) Fail("a new archive does not open");
    }
    void Put(u32 fileId, const std::string &data, u8 stream = 0, u32 extraBytes = 0) {
        m_keep.push_back(data);
        u32 entry;
        ArchiveMgrWriteStream(m_disk.m_mgr, fileId, stream, &entry, m_keep.back().data(), (u32)data.size(),
                              extraBytes);
    }
    std::vector<u8> Finish() {
        Close(&m_disk, true);
        return m_disk.m_bytes;
    }
};

std::string Text(u32 bytes, u32 seed) {
    std::string text(bytes, 0);
    for (u32 i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        text[i] = (char)('a' + (seed >> 16) % 26);
    }
    return text;
}

std::vector<std::vector<u8>> MakeSeeds() {
    std::vector<std::vector<u8>> seeds;
    seeds.push_back(SeedWriter().Finish());
    {
        SeedWriter w;
        w.Put(1, "one");
        w.Put(2, Text(700, 2));
        w.Put(2, "second stream", 3);
        w.m_disk.Pump();
        w.Put(3, "three");
        ArchiveMgrLinkFile(w.m_disk.m_mgr, 4, 1);
        w.m_disk.Pump();
        ArchiveMgrDeleteFile(w.m_disk.m_mgr, 3);
        w.Put(5, "");
        seeds.push_back(w.Finish());
    }
    {
        // Many commits: earlier tables stay behind in freed space.
        SeedWriter w;
        for (u32 round = 0; round < 10; ++round) {
            w.Put(1 + round % 3, Text(50 + round * 90, round));
            w.m_disk.Pump();
        }
        seeds.push_back(w.Finish());
    }
    {
        // A stored stream with a trailer, as a compressing write leaves it.
        SeedWriter w;
        std::string stored = Text(40, 7);
        u8 trailer[ARC_RECORD_COMPRESSED_BYTES];
        ArcTrailerWriteCompressed(trailer, 100);
        stored.append((const char *)trailer, sizeof(trailer));
        w.Put(9, stored, 0, sizeof(trailer));
        w.Put(9, "plain", 1);
        seeds.push_back(w.Finish());
    }
    {
        // Small blocks and a chain of three streams.
        ArcImage t;
        t.m_blockSize = 16;
        u32 first = t.AddFile(1, "small blocks");
        u32 second = t.Add(FLAG_ENTRY_USED, 2, 0, "stream two");
        t.m_files[first - INDEX_FIRST_FILE].next = t.Add(FLAG_ENTRY_USED, 1, second, "stream one");
        t.AddFile(2, "two");
        t.m_slots.push_back({3, (i32)first});
        std::vector<u8> image;
        t.Commit(&image);
        seeds.push_back(image);
    }
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    static std::string seedFlag = "-seed_inputs=";
    args.push_back((*argv)[0]);
    for (int i = 1; i < *argc; ++i) {
        if (!strcmp((*argv)[i], "-fix_crc=1"))
            s_fixCrc = true;
        else if (strcmp((*argv)[i], "-fix_crc=0"))
            args.push_back((*argv)[i]);
    }
    mkdir("arc_seeds", 0755);
    std::vector<std::vector<u8>> seeds = MakeSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string name = "arc_seeds/seed" + std::to_string(i);
        FILE *file = fopen(name.c_str(), "wb");
        if (!file || fwrite(seeds[i].data(), 1, seeds[i].size(), file) != seeds[i].size())
            Fail("cannot write a seed");
        fclose(file);
        seedFlag += (i ? "," : "") + name;
    }
    args.push_back(seedFlag.data());
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    atexit([] { fprintf(stderr, "arc fuzz: %zu inputs%s\n", s_inputs, s_fixCrc ? " (CRCs fixed)" : ""); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    ++s_inputs;
    if (size > (1 << 20)) return 0;
    Disk disk;
    disk.m_bytes.assign(input, input + size);
    if (s_fixCrc) ArcImageFixCrcs(&disk.m_bytes);
    const std::vector<u8> image = disk.m_bytes;

    if (Open(&disk, false)) {
        ReadEverything(&disk);
        Close(&disk, false);
    }
    if (disk.m_bytes != image) Fail("a read-only open changed the file");

    if (!Open(&disk, true)) {
        if (disk.m_bytes != image) Fail("a failed open changed the file");
        return 0;
    }
    if (ArchiveMgrGetOpenReport(disk.m_mgr) & ARCHIVE_REPORT_CREATED) {
        // Only an empty file, or the header of an archive that names no table (its first commit never
        // completed), is nothing to lose.
        ArcHeader header;
        bool neverCommitted = ArcHeaderAccept(image.data(), image.size(), &header) && !header.m_mftSize &&
                              ArcHeaderGetTailState(header) != ARC_TAIL_DAMAGED;
        if (!image.empty() && !neverCommitted) Fail("an archive replaced a file without being asked");
    }
    ReadEverything(&disk);
    Script script;
    script.Run(&disk);
    Close(&disk, true);

    if (!Open(&disk, false)) Fail("a committed archive does not reopen");
    if (ArchiveMgrGetOpenReport(disk.m_mgr)) Fail("a committed archive reopens with a repair");
    script.Check(&disk);
    Close(&disk, false);
    return 0;
}
