/*
 * Keeps one pending record for each file still to be stored and turns received data into archive
 * entries. FcArchiveCheck creates the record, FcArchiveAddData attaches the data, and Walk takes
 * records from the head of a queue through Process, which loads, decompresses, classifies, expands
 * and stores. The timer walks the background queue; FcArchivePump walks the event queue, which
 * receives the records that need the event thread. s_lock guards the lists, while s_busy admits
 * one walker at a time and so keeps a record alive while Process works on it unlocked. Stopping
 * requires the quit handler to have run first; it parks unfinished data in the archive, where a
 * later check finds it.
 */
#include "net/filecli/fcarchive.h"

#include "base/compress/cmpapi.h"
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fcbloat.h"
#include "net/filecli/fcdep.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Queue indexes.
constexpr u32 THREAD_EVENT = 0;
constexpr u32 THREAD_BG = 1;
constexpr u32 QUEUES = 2;

// Type flags of a record, computed once its data is decompressed.
constexpr u32 TYPE_FLAGS_UNKNOWN = 1u << 31;
constexpr u32 TYPE_FLAG_NEEDS_EVENT = 1;
constexpr u32 TYPE_FLAG_DEFERRED = 2;

// One awaited file, owned by the table and linked into exactly one queue until Destroy. With data
// null and savedDataOnDisk false it is still waiting for delivery.
struct FcPending {
    u32 fileId; // hash key: first word; 0 for the priority markers
    THashLink hashLink;
    TLink workLink;
    u32 baseId;
    u32 deltaBaseId;
    u32 priority;
    u32 queue;
    u32 crc;
    u32 outputBytes;
    u32 compressedBytes; // 0 once data holds the decompressed bytes
    u8 *data;
    bool savedDataOnDisk;
    bool savedFileOpened;
    bool deltaFileOpened;
    ArchiveOpenFile *savedFile; // stream 255 while it is being read
    ArchiveOpenFile *deltaFile; // the saved version of the delta base
    u32 type;
    u32 typeFlags;
    void *incrementalBloat; // expansion state while an expansion is unfinished
};

// FAILED leaves the record queued but asks for no retry, so something else must wake the walk
// again. IO_PENDING asks for another pass, and NEEDS_EVENT moves the record to the event queue.
enum class Outcome { FINISHED, FAILED, IO_PENDING, NEEDS_EVENT };

// A single list ordered by falling priority: records of 2, markers[2], records of 1, markers[1],
// records of 0, markers[0], demoted records.
struct Queue {
    TListDeclare<FcPending, offsetof(FcPending, workLink)> list;
    // markers[p] ends the segment of priority p; demoted records follow markers[0].
    FcPending markers[FILECLI_NUM_PRIORITY];
};

std::mutex s_lock;
ExeArchive *s_archive;
EventContext *s_clientContext;
bool s_quitRegistered;
ExeTimerRecord *s_timer;
// Records below this priority stay untouched by ordinary walks, and their data is parked on
// arrival instead of being kept in memory.
u32 s_threshold;
// While set, deferred types are held back and expanders are asked to work in steps.
bool s_interactive;
// Claimed with exchange before a walk and cleared after it. Only Walk destroys records, so its
// holder may use one without s_lock.
std::atomic<bool> s_busy;
THashDeclare<FcPending, HashKeyU32, offsetof(FcPending, hashLink)> s_pending;
Queue s_queues[QUEUES];
bool s_queuesReady;
bool s_commitErrorReported;

// Runs its body once, since the markers stay linked across stop and start. Linking from the
// highest priority down puts the most urgent segment at the head.
void InitQueues() {
    if (s_queuesReady) return;
    for (Queue &queue : s_queues) {
        for (u32 p = FILECLI_NUM_PRIORITY; p > 0; --p) {
            FcPending &marker = queue.markers[p - 1];
            marker = FcPending{};
            marker.priority = p - 1;
            queue.list.LinkTail(&marker);
        }
    }
    s_queuesReady = true;
}

bool IsMarker(const FcPending *rec) {
    return !rec->fileId;
}

// Places the record just before the marker, which is the end of its segment, so records of equal
// priority keep their arrival order. Also serves to move a record that is already queued.
void LinkAtPriority(FcPending *rec, u32 queue, u32 priority) {
    rec->queue = queue;
    rec->priority = priority;
    s_queues[queue].list.Link(rec, LIST_LINK_BEFORE, &s_queues[queue].markers[priority]);
}

void WakeTimer() {
    if (s_timer) ExeTimerSet(s_timer, 0, EXE_TIMER_SET_EARLIER_ONLY);
}

// Adds the saved id before removing the plain one, so the entry keeps a name throughout.
void MoveToSaved(u32 id) {
    ExeArchiveLinkFile(s_archive, id | FC_SAVED_BIT, id);
    ExeArchiveDeleteFile(s_archive, id);
}

// Reorganises the ids of the base's older versions so that one of them can serve as the delta base;
// returns the delta base's file id (0 none).
u32 ReorganiseBase(u32 fileId, u32 baseId) {
    // Example: base 100 is stored as version 150 and 180 is wanted. The first pass moves 100 and
    // 150 to their saved ids, the second finds nothing under 100 and switches to the saved base
    // id, and the third returns 150.
    u32 lookId = baseId;
    // Every pass deletes or moves an id, or ends; the bound only guards against an archive that
    // refuses a change.
    for (u32 pass = 0; pass < 64; ++pass) {
        u32 lo, hi;
        if (!ExeArchiveGetFileIdRange(s_archive, lookId, &lo, &hi)) {
            if (lookId == baseId) {
                lookId = baseId | FC_SAVED_BIT;
                continue;
            }
            return 0;
        }
        if ((lo & ~FC_SAVED_BIT) < baseId) {
            if (!ExeArchiveDeleteFile(s_archive, lo)) return 0;
            continue;
        }
        // A version newer than the wanted one cannot serve as its delta base.
        if (fileId < (hi & ~FC_SAVED_BIT)) {
            if (!ExeArchiveDeleteFile(s_archive, hi)) return 0;
            continue;
        }
        bool moved = false;
        if (lo != fileId && !(lo & FC_SAVED_BIT)) {
            MoveToSaved(lo);
            moved = true;
        }
        if (hi != fileId && hi != lo && !(hi & FC_SAVED_BIT)) {
            MoveToSaved(hi);
            moved = true;
        }
        if (moved) continue;
        // The entry found is the wanted file itself, so there is no older version to build on.
        if (hi == fileId) return 0;
        // Only an entry with content in stream 0 can act as a delta base. The returned id is
        // without the saved bit; Process adds it again when opening the stream.
        if (ExeArchiveHasStream(s_archive, hi, 0)) {
            if ((hi & ~FC_SAVED_BIT) < fileId) return hi & ~FC_SAVED_BIT;
            if ((lo & ~FC_SAVED_BIT) < fileId) return lo & ~FC_SAVED_BIT;
            return 0;
        }
        if (!ExeArchiveDeleteFile(s_archive, hi)) return 0;
    }
    return 0;
}

// Raises the record and its pending dependencies to priority p (writer lock held).
bool RaisePriority(CFcDepEmitted *scratch, FcPending *rec, u32 p) {
    if (rec->priority >= p) return false;
    // The dependencies are relinked in expansion order, each at the end of segment p, so they keep
    // that order among themselves. Records already at p or above stay where they are.
    TArray<FcDepPair> pairs;
    FcDepExpand(&rec->baseId, 1, false, false, scratch, &pairs);
    bool raised = false;
    bool self = false;
    for (u32 iPair = 0; iPair < pairs.Count(); ++iPair) {
        const FcDepPair &pair = pairs[iPair];
        FcPending *dep = s_pending.Find(pair.fileId);
        if (!dep || dep->priority >= p) continue;
        self = self || dep == rec;
        LinkAtPriority(dep, dep->queue, p);
        raised = true;
    }
    // The expansion need not contain the record itself; in that case it is moved last, behind its
    // dependencies.
    if (!self && rec->priority < p) {
        LinkAtPriority(rec, rec->queue, p);
        raised = true;
    }
    return raised;
}

void CloseDelta(FcPending *rec) {
    ExeArchiveCloseStream(s_archive, &rec->deltaFile);
    rec->deltaFileOpened = false;
}

void CloseStreams(FcPending *rec) {
    ExeArchiveCloseStream(s_archive, &rec->savedFile);
    CloseDelta(rec);
    rec->savedFileOpened = false;
}

void FreeData(FcPending *rec) {
    if (rec->data) FREE(rec->data);
    rec->data = nullptr;
}

// Needs s_lock, and the busy flag as well, because a walker may otherwise still be using the
// record.
void Destroy(FcPending *rec) {
    CloseStreams(rec);
    FreeData(rec);
    s_pending.Unlink(rec);
    s_queues[rec->queue].list.Unlink(rec);
    delete rec;
}

// Writes the data in memory to stream 255 and frees it.
void Park(FcPending *rec) {
    if (rec->data && !rec->savedDataOnDisk) {
        // A zero compressedBytes means the memory holds decompressed data. The trailer records it
        // as zero too, so a later load skips decompression.
        u32 bytes = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
        ASSERT(bytes);
        // The trailer starts on a four-byte boundary: 10 data bytes are padded with zeros to 12,
        // and the CRC, output size and compressed size follow at offset 12.
        u32 padded = (bytes + 3) & ~3u;
        u8 *block = (u8 *)ALLOCZERO(padded + FC_PARKED_TRAILER_BYTES);
        memcpy(block, rec->data, bytes);
        u32 trailer[3] = {rec->crc, rec->outputBytes, rec->compressedBytes};
        memcpy(block + padded, trailer, sizeof(trailer));
        ArchiveOpenFile *file = nullptr;
        ExeArchiveWriteStream(s_archive, rec->fileId, FC_STREAM_PARKED, block,
                              padded + FC_PARKED_TRAILER_BYTES, ARCHIVE_WRITE_UNCOMPRESSED, &file);
        ExeArchiveCloseStream(s_archive, &file);
        FREE(block);
        rec->savedDataOnDisk = true;
    }
    FreeData(rec);
}

// Replaces the compressed data by the checked output. The input is freed and the delta stream
// closed on success and failure alike, so after a failure the record holds no data in memory.
bool Decompress(FcPending *rec) {
    bool ok = CmpSizesValid(rec->outputBytes, rec->compressedBytes);
    u8 *output = ok ? (u8 *)ALLOC(rec->outputBytes) : nullptr;
    u32 oldBytes = 0;
    const void *old =
        rec->deltaFileOpened ? ExeArchiveReadStream(s_archive, rec->deltaFile, &oldBytes) : nullptr;
    if (ok) ok = CmpDecompress(output, rec->outputBytes, rec->data, rec->compressedBytes, old, oldBytes);
    if (ok) {
        u32 crc = CrcCompute(0, output, rec->outputBytes);
        // The CRC runs over the output and then the file id, low byte first, so correct bytes
        // delivered under a wrong id are rejected as well.
        u8 id[4] = {(u8)rec->fileId, (u8)(rec->fileId >> 8), (u8)(rec->fileId >> 16),
                    (u8)(rec->fileId >> 24)};
        ok = CrcCompute(crc, id, 4) == rec->crc;
    }
    if (ok && old &&
        (rec->baseId == FILECLI_BASE_DEPEND_LIST || rec->baseId == FILECLI_BASE_DEPEND_LIST_OLD)) {
        // A new list that drops base ids: their files and saved versions go.
        TArray<FcDepPair> before, after;
        if (FcDepParsePairs(oldBytes, old, &before) || FcDepParsePairs(rec->outputBytes, output, &after)) {
            LogPrintfA(2, "FcDep2 %#x: a list of the delta does not parse; nothing deleted", rec->fileId);
        } else {
            // Merges two lists that must both be sorted by base id. With bases 5, 7, 9 before and
            // 5, 9 after, j stops at 9 when 7 is looked up, so 7 counts as dropped.
            u32 j = 0;
            for (u32 iPair = 0; iPair < before.Count(); ++iPair) {
                const FcDepPair &pair = before[iPair];
                while (j < after.Count() && after[j].baseId < pair.baseId) ++j;
                if (j < after.Count() && after[j].baseId == pair.baseId) continue;
                ExeArchiveDeleteFile(s_archive, pair.fileId);
                ExeArchiveDeleteFile(s_archive, pair.baseId);
                ExeArchiveDeleteFile(s_archive, pair.fileId | FC_SAVED_BIT);
                ExeArchiveDeleteFile(s_archive, pair.baseId | FC_SAVED_BIT);
            }
        }
    }
    if (old) ExeArchiveReleaseData(old);
    CloseDelta(rec);
    FreeData(rec);
    if (!ok) {
        if (output) FREE(output);
        LogPrintfA(2, "File %#x:%#x failed to decompress or its CRC", rec->fileId, rec->baseId);
        return false;
    }
    // From here on compressedBytes is zero, which keeps Process from decompressing the same data
    // again on a later pass.
    rec->data = output;
    rec->compressedBytes = 0;
    return true;
}

// The program image's check, kept only when the image matches the CRC the server sent over data and id.
void StoreProgramCheck(FcPending *rec, const u8 *image, u32 bytes) {
    u32 crc = CrcCompute(0, image, bytes);
    u8 id[4] = {(u8)rec->fileId, (u8)(rec->fileId >> 8), (u8)(rec->fileId >> 16), (u8)(rec->fileId >> 24)};
    if (CrcCompute(crc, id, 4) != rec->crc) {
        LogPrintfA(2, "File %#x: the program image does not match its CRC; it will not be started",
                   rec->fileId);
        return;
    }
    // The stored check holds the CRC of the image alone; the file id entered only into the
    // comparison above.
    FcProgramCheck check{bytes, crc};
    ArchiveOpenFile *file = nullptr;
    ExeArchiveWriteStream(s_archive, rec->fileId, FC_STREAM_PROGRAM_CHECK, &check, sizeof(check),
                          ARCHIVE_WRITE_UNCOMPRESSED, &file);
    ExeArchiveCloseStream(s_archive, &file);
}

const char *TypeName(u32 type) {
    static const char *const names[FC_TYPES] = {
        "plain",           "texture",      "server map",        "map", "model", "model",
        "terrain texture", "chunk file 8", "unknown chunk file"};
    return type < FC_TYPES ? names[type] : "?";
}

// One step of the expansion by type. Without a registered expander the data is stored as received.
void Expand(FcPending *rec, bool incremental, bool *failed, TArray<u8> *newData) {
    FcBloatProc proc = nullptr;
    switch (rec->type) {
    case FC_TYPE_ATEX: proc = g_fcBloatAtexSeam.Get()->atex; break;
    case FC_TYPE_MAP: proc = g_fcBloatMapSeam.Get()->map; break;
    case FC_TYPE_MODEL_2:
    case FC_TYPE_MODEL_5: proc = g_fcBloatModelSeam.Get()->model; break;
    case FC_TYPE_ATTX: proc = g_fcBloatMapSeam.Get()->attx; break;
    case FC_TYPE_SERVER_MAP:
    case FC_TYPE_RIFF_OTHER:
        LogPrintfA(2, "File %#x: %s stored as received", rec->fileId, TypeName(rec->type));
        return;
    default: return;
    }
    if (!proc) {
        LogPrintfA(1, "File %#x: no %s expander registered; stored as received", rec->fileId,
                   TypeName(rec->type));
        return;
    }
    // An expander that has not finished leaves its state in incrementalBloat, and the next call
    // continues from it. Empty newData tells Store to write the received bytes.
    proc(rec->fileId, rec->outputBytes, rec->data, incremental, failed, newData, &rec->incrementalBloat);
    // The terrain texture conversion's result is not stored.
    if (rec->type == FC_TYPE_ATTX) newData->Clear();
}

// Stores the record; false while the expansion is unfinished or when it failed.
bool Store(FcPending *rec, bool flush, bool interactive) {
    // Only the first step clears the old entry. Deleting the file id also removes its parked
    // stream, hence savedDataOnDisk is reset with it; from then on the data exists only in memory.
    if (!rec->incrementalBloat) {
        CloseDelta(rec);
        rec->deltaBaseId = 0;
        rec->savedDataOnDisk = false;
        ExeArchiveDeleteFile(s_archive, rec->fileId);
    }
    bool failed = false;
    TArray<u8> newData;
    // A flush repeats the steps until the expansion ends, whereas an ordinary walk does one step
    // and returns, to be called again through IO_PENDING.
    for (;;) {
        bool incremental = rec->incrementalBloat || interactive;
        Expand(rec, incremental, &failed, &newData);
        if (!rec->incrementalBloat) break;
        if (!flush) return false;
    }
    if (failed) {
        // The record is emptied before the report, so FcArchiveAddData accepts a fresh delivery.
        FreeData(rec);
        rec->savedDataOnDisk = false;
        LogPrintfA(2, "File %#x: expansion of type %u failed", rec->fileId, rec->type);
        FileCliOnFileCorrupt(rec->fileId, rec->baseId);
        return false;
    }
    // The expanded form is expected to begin with the received bytes. A difference is only logged,
    // and the expanded data is still written.
    if (newData.Count() &&
        (newData.Count() < rec->outputBytes || memcmp(newData.Ptr(), rec->data, rec->outputBytes)))
        LogPrintfA(2, "Bloating mismatch %#x type %u", rec->fileId, rec->type);
    const u8 *bytes = newData.Count() ? newData.Ptr() : rec->data;
    u32 count = newData.Count() ? newData.Count() : rec->outputBytes;
    ArchiveOpenFile *file = nullptr;
    ExeArchiveWriteStream(s_archive, rec->fileId, 0, bytes, count, 0, &file);
    ExeArchiveCloseStream(s_archive, &file);
    if (rec->baseId == FILECLI_BASE_PROGRAM) StoreProgramCheck(rec, bytes, count);
    // The saved versions of the base are no longer needed as delta bases.
    for (u32 pass = 0; pass < 64; ++pass) {
        u32 lo, hi;
        if (!ExeArchiveGetFileIdRange(s_archive, rec->baseId | FC_SAVED_BIT, &lo, &hi) || hi <= rec->fileId)
            break;
        if (!ExeArchiveDeleteFile(s_archive, hi)) break;
    }
    // The base id becomes a second name of the new entry. FcArchiveCheck relies on this pair of
    // ids to recognise the file as stored.
    if (rec->baseId != rec->fileId && !ExeArchiveLinkFile(s_archive, rec->baseId, rec->fileId)) {
        // The base id still names another entry: it gives way to the version just stored.
        ExeArchiveDeleteFile(s_archive, rec->baseId);
        if (!ExeArchiveLinkFile(s_archive, rec->baseId, rec->fileId))
            LogPrintfA(2, "File %#x: base %#x could not be linked", rec->fileId, rec->baseId);
    }
    if (rec->baseId == FILECLI_BASE_DEPEND_LIST) {
        // The table is loaded from rec->data, so the list must have been stored unexpanded for
        // archive and table to agree.
        ASSERT(!newData.Count());
        if (u32 error = FileCliOnDependListData(rec->baseId, rec->outputBytes, rec->data)) {
            LogPrintfA(2, "File %#x:%#x corrupt (%u)", rec->fileId, rec->baseId, error);
            ExeArchiveDeleteFile(s_archive, rec->fileId);
            ExeArchiveDeleteFile(s_archive, rec->baseId);
            ExeArchiveSetAutoCommit(s_archive, true);
            FreeData(rec);
            FileCliOnFileCorrupt(rec->fileId, rec->baseId);
            return false;
        }
    } else if (rec->baseId == FILECLI_BASE_DEPEND_LIST_OLD) {
        LogPrintfA(2, "File %#x: base %#x stored as received", rec->fileId, rec->baseId);
    }
    return true;
}

// Takes a record as far as it can go in one call. Progress is kept in the record, so after
// IO_PENDING the next call resumes where this one stopped. Runs without s_lock but under the busy
// flag.
Outcome Process(FcPending *rec, bool flush, u32 thread) {
    bool interactive = flush ? false : s_interactive;
    // A flush saves data rather than finishing it. An expansion under way is the exception: its
    // first step already deleted the parked copy, so it is carried on to the end.
    if (flush && !rec->incrementalBloat) {
        Park(rec);
        return Outcome::FINISHED;
    }
    if (!rec->data && rec->savedDataOnDisk) {
        if (!rec->savedFileOpened) {
            if (!ExeArchiveOpenStream(s_archive, rec->fileId, FC_STREAM_PARKED, FILE_OPEN_READ,
                                      &rec->savedFile)) {
                // Without a readable copy the record goes back to waiting for a delivery.
                rec->savedDataOnDisk = false;
                return Outcome::FAILED;
            }
            rec->savedFileOpened = true;
        }
        // The stream stays open in the record, and the next pass asks again.
        if (!ExeArchiveIsStreamReady(s_archive, rec->savedFile)) return Outcome::IO_PENDING;
        u32 bytes = 0;
        const void *parked = ExeArchiveReadStream(s_archive, rec->savedFile, &bytes);
        u32 crc, outputBytes, compressedBytes;
        bool valid = FcArchiveParkedValid(bytes, parked, &crc, &outputBytes, &compressedBytes);
        if (valid) {
            // The parked form may be compressed or already decompressed; the trailer decides which
            // length applies.
            u32 length = compressedBytes ? compressedBytes : outputBytes;
            rec->data = (u8 *)ALLOC(length);
            memcpy(rec->data, parked, length);
            rec->crc = crc;
            rec->outputBytes = outputBytes;
            rec->compressedBytes = compressedBytes;
        }
        ExeArchiveReleaseData(parked);
        ExeArchiveCloseStream(s_archive, &rec->savedFile);
        rec->savedFileOpened = false;
        if (!valid) {
            // The record is idle again before anyone learns of it: the new data may follow at once.
            rec->savedDataOnDisk = false;
            ExeArchiveDeleteFile(s_archive, rec->fileId);
            LogPrintfA(2, "File %#x: parked copy of %u bytes is damaged", rec->fileId, bytes);
            FileCliOnFileCorrupt(rec->fileId, rec->baseId);
            return Outcome::FAILED;
        }
    }
    if (rec->data && rec->compressedBytes) {
        // If the saved version cannot be opened, decompression is tried without a delta base, and
        // the CRC decides whether the result is right.
        if (rec->deltaBaseId && !rec->deltaFileOpened) {
            if (ExeArchiveOpenStream(s_archive, rec->deltaBaseId | FC_SAVED_BIT, 0, FILE_OPEN_READ,
                                     &rec->deltaFile))
                rec->deltaFileOpened = true;
            else
                rec->deltaBaseId = 0;
        }
        if (rec->deltaFileOpened && !ExeArchiveIsStreamReady(s_archive, rec->deltaFile))
            return Outcome::IO_PENDING;
        if (!Decompress(rec)) {
            FileCliOnFileCorrupt(rec->fileId, rec->baseId);
            return Outcome::FAILED;
        }
    }
    // Nothing delivered yet. As this ends an ordinary walk, a missing file holds back the ones
    // queued behind it, and files are stored in queue order.
    if (!rec->data) return Outcome::FAILED;
    // The type can be read only from decompressed data, and is determined once per record. Maps
    // are both bound to the event thread and deferred in interactive mode.
    if (rec->typeFlags & TYPE_FLAGS_UNKNOWN) {
        rec->type = FcBloatGetType(rec->outputBytes, rec->data);
        rec->typeFlags = rec->type == FC_TYPE_MAP ? TYPE_FLAG_NEEDS_EVENT | TYPE_FLAG_DEFERRED : 0;
    }
    if (rec->typeFlags & TYPE_FLAG_NEEDS_EVENT) {
        // With no event thread to expand it, the file is parked and its record dropped; a later
        // FcArchiveCheck picks up the parked copy.
        if (!s_clientContext) {
            Park(rec);
            return Outcome::FINISHED;
        }
        if (thread != THREAD_EVENT) return Outcome::NEEDS_EVENT;
    }
    if ((rec->typeFlags & TYPE_FLAG_DEFERRED) && interactive) return Outcome::FAILED;
    // Once a commit has failed (a failed write, a full disk) nothing more becomes durable until the archive
    // is opened again: the file stays pending instead of being reported stored.
    if (u32 error = ExeArchiveGetCommitError(s_archive)) {
        if (!s_commitErrorReported) LogPrintfA(3, "Archive write failed (%u): files stay pending", error);
        s_commitErrorReported = true;
        return Outcome::FAILED;
    }
    return Store(rec, flush, interactive) ? Outcome::FINISHED : Outcome::IO_PENDING;
}

// finished means that a record was completed; ioPending means that the walk stopped at one worth
// trying again soon.
struct WalkResult {
    bool finished = false;
    bool ioPending = false;
};

// Walks a queue from its head (the caller holds the busy flag).
WalkResult Walk(u32 thread, bool flush) {
    WalkResult result;
    std::unique_lock<std::mutex> lock(s_lock);
    for (;;) {
        FcPending *rec = s_queues[thread].list.Head();
        while (rec && IsMarker(rec)) rec = s_queues[thread].list.Next(rec);
        if (!rec) break;
        // The queue is sorted by priority, so the first record below the threshold means that all
        // behind it are below it too.
        if (!flush && rec->priority < s_threshold) break;
        if (!flush && s_interactive && !(rec->typeFlags & TYPE_FLAGS_UNKNOWN) &&
            (rec->typeFlags & TYPE_FLAG_DEFERRED))
            break;
        lock.unlock();
        Outcome outcome = Process(rec, flush, thread);
        lock.lock();
        if (outcome == Outcome::FINISHED) {
            Destroy(rec);
            result.finished = true;
            if (!flush) break;
        } else if (outcome == Outcome::NEEDS_EVENT) {
            ASSERT(thread == THREAD_BG);
            // The record keeps its priority and its decompressed data, and the walk goes on with
            // the next one.
            LinkAtPriority(rec, THREAD_EVENT, rec->priority);
        } else if (flush) {
            // A flush drops records that could not be saved, including those still waiting for a
            // delivery.
            Destroy(rec);
        } else {
            result.ioPending = outcome == Outcome::IO_PENDING;
            break;
        }
    }
    return result;
}

// The return value is the delay until the next run. After a finished file or a pending read it
// runs again; otherwise it stops until WakeTimer is called.
s32 BackgroundTimer(void *) {
    if (s_busy.exchange(true)) return 1;
    WalkResult result = Walk(THREAD_BG, false);
    bool interactive;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        interactive = s_interactive;
    }
    s_busy = false;
    // Called after the busy flag is released and without s_lock, because it enters the file
    // client, whose lock is the outer one.
    FileCliWritesDone(result.finished);
    if (result.finished || result.ioPending) return interactive ? 1 : 0;
    return EXE_TIMER_STOP;
}

// Waits its turn, unlike the timer and the pump, since a flush must not be skipped.
void FlushQueue(u32 thread) {
    while (s_busy.exchange(true)) std::this_thread::yield();
    Walk(thread, true);
    s_busy = false;
}

// Flushes while the event context still exists. Clearing the pointer afterwards makes Process park
// later files that need it, and satisfies the assertion in FcArchiveStop.
void OnQuit(const EventInfo *, const void *) {
    if (!s_clientContext) return;
    FlushQueue(THREAD_EVENT);
    std::lock_guard<std::mutex> lock(s_lock);
    s_clientContext = nullptr;
}

} // namespace

void FcArchiveRegister() {
    // A thread without a property context has no event context: files that need one are parked.
    s_clientContext = PropContextGet() ? EventContextGetActive() : nullptr;
    if (s_clientContext && !s_quitRegistered) {
        EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
        s_quitRegistered = true;
    }
}

void FcArchiveStart(ExeArchive *archive, PropContext *context) {
    {
        std::lock_guard<std::mutex> lock(s_lock);
        InitQueues();
        if (!s_pending.GetSlotCount()) s_pending.SetSlotCount(2048);
        s_archive = archive;
        s_commitErrorReported = false;
    }
    ExeTimerCreate(&s_timer, BackgroundTimer, 0, nullptr, context);
}

// Once the timer is destroyed with waiting, no background walk can start, so the two flushes empty
// both queues. A delivery after this finds no archive and is freed in FcArchiveAddData.
void FcArchiveStop() {
    ASSERT(!s_clientContext);
    if (s_timer) ExeTimerDestroy(s_timer, EXE_TIMER_DESTROY_WAIT);
    s_timer = nullptr;
    FlushQueue(THREAD_BG);
    FlushQueue(THREAD_EVENT);
    std::lock_guard<std::mutex> lock(s_lock);
    ASSERTMSG(!s_pending.Head(), "!s_pending.Head()");
    // The quit handler stays with the event context it was registered on, which has ended by now (it
    // does nothing without s_clientContext).
    s_quitRegistered = false;
    s_archive = nullptr;
    s_threshold = 0;
    s_interactive = false;
}

// Returns true only when the file is stored under the right base. Otherwise a record exists
// afterwards, *held tells whether its data is already here, and *deltaBaseId names the older
// version usable as delta base, or 0.
bool FcArchiveCheck(CFcDepEmitted *scratch, u32 priority, u32 fileId, u32 baseId, u32 *deltaBaseId,
                    bool *held) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    // Both ids must be non-zero with the top bit clear; a file id of 0 would be taken for a
    // marker.
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    std::lock_guard<std::mutex> lock(s_lock);
    *deltaBaseId = 0;
    *held = false;
    if (FcPending *rec = s_pending.Find(fileId)) {
        if (RaisePriority(scratch, rec, priority)) WakeTimer();
        *deltaBaseId = rec->deltaBaseId;
        *held = rec->data || rec->savedDataOnDisk;
        return false;
    }
    u32 lo, hi;
    // Content alone is not enough: the entry's lowest and highest ids must be exactly this pair.
    // For base 100 and file 150 a range of 100 to 170 does not count.
    if (ExeArchiveHasStream(s_archive, fileId, 0) && ExeArchiveGetFileIdRange(s_archive, fileId, &lo, &hi) &&
        lo == std::min(baseId, fileId) && hi == std::max(baseId, fileId))
        return true;
    u32 delta = ReorganiseBase(fileId, baseId);
    FcPending *rec = NEW(FcPending){};
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->deltaBaseId = delta;
    rec->typeFlags = TYPE_FLAGS_UNKNOWN;
    s_pending.Add(rec, HashKeyU32::Hash(fileId));
    LinkAtPriority(rec, THREAD_BG, priority);
    // A parked copy from an earlier flush saves the download. Below the threshold it stays on disk
    // until the mode or priority changes.
    if (ExeArchiveHasStream(s_archive, fileId, FC_STREAM_PARKED)) {
        rec->savedDataOnDisk = true;
        *held = true;
        if (priority >= s_threshold) WakeTimer();
    }
    *deltaBaseId = delta;
    return false;
}

// Takes ownership of data: it is attached to the record or freed here.
void FcArchiveAddData(u32 fileId, u32 deltaBaseId, u32 crc, u32 outputBytes, u32 compressedBytes, u8 *data) {
    ASSERT(fileId);
    std::lock_guard<std::mutex> lock(s_lock);
    FcPending *rec = s_archive ? s_pending.Find(fileId) : nullptr;
    // A second delivery, or one nobody waits for, is dropped: the record already holds its data.
    if (!rec || rec->data || rec->savedDataOnDisk || rec->savedFileOpened || rec->incrementalBloat) {
        if (rec) LogPrintfA(2, "File %#x delivered again; dropped", fileId);
        if (data) FREE(data);
        return;
    }
    // The delta base the data was made against takes precedence over the one chosen in
    // FcArchiveCheck, and a stream opened for the old choice is closed.
    if (deltaBaseId != rec->deltaBaseId) {
        CloseDelta(rec);
        rec->deltaBaseId = deltaBaseId;
    }
    rec->crc = crc;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = data;
    if (rec->priority < s_threshold)
        Park(rec);
    else
        WakeTimer();
}

// The timer is woken because a lower threshold or the end of interactive mode may release waiting
// records.
void FcArchiveSetMode(u32 threshold, bool interactive) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_threshold = threshold;
    s_interactive = interactive;
    if (s_archive) WakeTimer();
}

// Puts the records behind the last marker in their present order, so new requests of priority 0 go
// ahead of them. A later check with priority 1 or 2 raises them again.
void FcArchiveDemoteAll() {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_queuesReady) return;
    for (Queue &queue : s_queues) {
        // Collected first, because moving records to the tail of the list being walked would keep
        // the walk from ending.
        TArray<FcPending *> records;
        for (FcPending *rec = queue.list.Head(); rec; rec = queue.list.Next(rec))
            if (!IsMarker(rec)) records.Add(rec);
        for (u32 iRec = 0; iRec < records.Count(); ++iRec) {
            FcPending *rec = records[iRec];
            rec->priority = 0;
            queue.list.LinkTail(rec);
        }
    }
}

// Moves outdated versions to their saved ids, so that base ids stop naming them while they remain
// available as delta bases. Automatic commits are off during the changes and on again at the end.
void FcArchiveApplyDependList() {
    ExeArchiveSetAutoCommit(s_archive, false);
    TArray<FcDepPair> pairs;
    FcDepGetPairs(&pairs);
    TArray<ArchiveFileRecord> files;
    ExeArchiveGetFiles(s_archive, &files);
    std::stable_sort(files.Ptr(), files.Term(), [](const ArchiveFileRecord &a, const ArchiveFileRecord &b) {
        return a.lowestFileId < b.lowestFileId;
    });
    u32 previous = 0;
    for (u32 iFile = 0; iFile < files.Count(); ++iFile) {
        const ArchiveFileRecord &file = files[iFile];
        u32 lo = file.lowestFileId;
        u32 hi = file.highestFileId;
        if (lo <= 0x7FFFFFFF && lo > 8191 && lo != previous) {
            // The binary search needs the pairs sorted by base id. Example: the list maps 10000 to
            // 10250 and the entry spans 10000 to 10200; the highest id differs, so 10000 and 10200
            // both move.
            const FcDepPair *found = std::lower_bound(
                pairs.Ptr(), pairs.Term(), lo, [](const FcDepPair &p, u32 id) { return p.baseId < id; });
            if (found != pairs.Term() && found->baseId == lo && found->fileId != hi) {
                MoveToSaved(lo);
                if (hi != lo && !(hi & FC_SAVED_BIT)) MoveToSaved(hi);
            }
        }
        // Entries are sorted by lowest id, so this skips a repeat whose id has been handled
        // already.
        previous = lo;
    }
    ExeArchiveSetAutoCommit(s_archive, true);
}

// Runs one ordinary walk of the event queue on the thread that registered. True means that a file
// was finished and another may be ready.
bool FcArchivePump() {
    ASSERTMSG(s_clientContext, "s_clientContext");
    ASSERTMSG(s_clientContext == EventContextGetActive(), "s_clientContext == EventContextGetActive()");
    // Returns at once when another walk is active instead of blocking the event thread. The
    // archive is tested first, so the flag is not claimed when there is nothing to walk.
    if (!s_archive || s_busy.exchange(true)) return false;
    WalkResult result = Walk(THREAD_EVENT, false);
    s_busy = false;
    FileCliWritesDone(result.finished);
    return result.finished;
}

u32 FcArchiveTestPendingCount() {
    std::lock_guard<std::mutex> lock(s_lock);
    u32 count = 0;
    // Counts through the table, which does not contain the priority markers.
    for (FcPending *rec = s_pending.Head(); rec; rec = s_pending.Next(rec)) ++count;
    return count;
}
