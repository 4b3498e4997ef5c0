// Mission manifests: the file-id lists the game server sends in two phases (composites, then archive
// files), turned into download requests by manifest type; the cache of completed manifest versions in
// archive file 5 with its known-mission mask; the version exchange with the server.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/const/constskill.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/seam/cpsseam.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr u32 MSG_MAP_MANIFEST_DONE = 134, MSG_MISSION_MASK = 144, MSG_MANIFEST_REQUEST = 145;
constexpr u32 MSG_TEXT_LANGUAGE = 146, MSG_AUDIO_LANGUAGE = 147;
constexpr u32 CACHE_RIFF_TYPE = 4;
// The cache header is the 8-byte creation time followed by the 4-byte mission count. The version
// chunk holds one u32 for each mission.
constexpr u32 CACHE_HEADER_BYTES = 12, CACHE_VERSION_BYTES = MISSIONS * 4;
constexpr u32 LANGUAGE_MAX = 10;

// A type's done procedure waits on the list of its row: 1, until every file is stored (the map being
// entered is opened as soon as the server hears its manifest is done); 0, until every file has arrived.
struct ManifestType {
    u32 downloadFlags;
    // The higher number wins: a manifest that ends replaces a current one of lower priority and is
    // dropped in favour of one of higher priority. For example, type 0 (3) cancels a running type
    // 3 (1), while a type 3 arriving during type 0 is dropped.
    u32 priority;
    bool doneProc;
    u32 doneList;
};
constexpr ManifestType s_types[MANIFEST_TYPES] = {
    {0x3, 3, true, 1},  // the map being entered
    {0x11, 2, true, 1}, //
    {0x1, 3, false, 1}, //
    {0x9, 1, true, 0},  // a mission of the background refresh
};

// The skill rows' file words: the 36th and 37th.
static_assert(offsetof(ConstSkill, icon) == 35 * 4 && offsetof(ConstSkill, icon2) == 36 * 4);

void ManifestDone();

// Sets the "none" values. MANIFEST_TYPES is out of range for s_types, so callers must test
// manifestType before using it as an index.
void ClearCurrent(MissionCliContext *ctx) {
    ctx->manifestType = MANIFEST_TYPES;
    ctx->manifestMission = MISSIONS;
    ctx->manifestVersion = 0;
}

// The done procedure comes off first, so ManifestDone is no longer registered when the downloads
// are cancelled and cannot record the abandoned manifest as complete.
void CancelCurrent(MissionCliContext *ctx) {
    g_missionDownloadSeam.Get()->removeDoneProc(ManifestDone);
    g_missionDownloadSeam.Get()->cancelAll();
    ClearCurrent(ctx);
}

void DropPhases(MissionCliContext *ctx) {
    for (u32 i = 0; i < 2; ++i) {
        ctx->phase[i].Clear();
        ctx->phaseOverflow[i] = false;
    }
}

// The caller picks the flags because they decide what happens next. With LOADED and DIRTY the
// empty record counts as read and will be written. With DIRTY alone the next load reads the
// archive file again, and until then MissionCliManifestCacheWrite refuses to store the zeros.
void ResetCacheRecord(MissionManifestCache *cache, u32 flags) {
    memset(cache->versions, 0, sizeof(cache->versions));
    memset(cache->mask, 0, sizeof(cache->mask));
    cache->created = 0;
    cache->flags = flags;
}

// One bit per mission, lowest bit first: mission 10 is byte 1 (10 >> 3), bit 2 (10 & 7), so mask
// value 4.
bool MaskTest(const MissionManifestCache &cache, u32 mission) {
    return cache.mask[mission >> 3] & (1u << (mission & 7));
}

// Stores a completed manifest's version (missions 0..876 only).
void StoreVersion(MissionCliContext *ctx, u32 mission, u32 version) {
    if (mission >= MISSIONS) return;
    // The load must come before the change, since a later first load would overwrite the record.
    MissionCliManifestCacheLoad(ctx);
    MissionManifestCache &cache = ctx->cache;
    // Both must match. After the mask has been cleared by age or a language change the version can
    // still be equal, and the bit has to be set again.
    if (MaskTest(cache, mission) && cache.versions[mission] == version) return;
    cache.mask[mission >> 3] |= (u8)(1u << (mission & 7));
    cache.versions[mission] = version;
    cache.flags |= MANIFEST_CACHE_DIRTY;
}

// Runs when the download module reports the current manifest's files done. It takes the type,
// mission and version from the context, so they are stored before ClearCurrent wipes them. For
// type 3 the refresh comes last and asks for the next queued mission, which keeps the background
// refresh going one manifest at a time.
void ManifestDone() {
    MissionCliContext *ctx = MissionCliGetContext();
    u32 type = ctx->manifestType;
    if (type == 3) {
        StoreVersion(ctx, ctx->manifestMission, ctx->manifestVersion);
        MissionCliManifestCacheWrite(ctx);
        ClearCurrent(ctx);
        MissionCliManifestRefresh(ctx);
        return;
    }
    if (type == 0) {
        if (ctx->mapKind == MISSION_MAP_GAME) {
            StoreVersion(ctx, ctx->manifestMission, ctx->manifestVersion);
            MissionCliManifestCacheWrite(ctx);
            if (ctx->announce.Count()) {
                // The message points into the announce array itself, so the array is cleared only
                // after the broadcast returns.
                UiMsgManifestFilesReady ready = {ctx->announce.Count(), ctx->announce.Ptr()};
                FrameBroadcastMessage(UI_MSG_MANIFEST_FILES_READY, &ready, nullptr);
                ctx->announce.Clear();
            }
        }
        // Sent for every map kind; only the version record and the announcement depend on
        // MISSION_MAP_GAME.
        MissionCliSendId(MSG_MAP_MANIFEST_DONE);
    }
    ClearCurrent(ctx);
}

// The binary search relies on the order made by MissionCliBuildSkillFiles. While that list is
// empty, no file matches.
bool IsSkillFile(const MissionCliContext *ctx, u32 fileId) {
    return std::binary_search(ctx->skillFiles.Ptr(), ctx->skillFiles.Term(), fileId);
}

// The cache is changed and written even when not connected; only the message needs the connection.
// The mask is cleared but the versions stay, and the new creation time restarts the age limit.
void SetLanguage(u32 msgId, u32 language) {
    if (language > LANGUAGE_MAX) return;
    MissionCliContext *ctx = MissionCliGetContext();
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) {
        u32 record[2] = {msgId, language};
        MissionCliSend(sizeof(record), record);
    }
    MissionCliManifestCacheLoad(ctx);
    memset(ctx->cache.mask, 0, sizeof(ctx->cache.mask));
    ctx->cache.created = TimeGetFileTime();
    ctx->cache.flags |= MANIFEST_CACHE_DIRTY;
    MissionCliManifestCacheWrite(ctx);
}

} // namespace

// Starting a phase discards what that phase had collected and its overflow mark, but leaves the
// other phase alone.
void MissionCliManifestPhase(MissionCliContext *ctx, u32 phase) {
    if (phase > 1) {
        LogPrintfA(2, "MissionCliManifestPhase (phase %u): Invalid phase", phase);
        return;
    }
    ctx->phase[phase].Clear();
    ctx->phaseOverflow[phase] = false;
    ctx->manifestPhase = phase;
}

void MissionCliManifestData(MissionCliContext *ctx, u32 bytes, const u8 *data) {
    u32 phase = ctx->manifestPhase;
    if (phase > 1) {
        LogPrintfA(2, "MissionCliManifestData (%u bytes): No manifest phase", bytes);
        return;
    }
    TArray<u8> &buffer = ctx->phase[phase];
    // Exactly 1048576 bytes still fit: with 1048000 held, 576 more are taken and 577 are not. Once
    // a phase has overflowed it refuses further data until it is restarted or dropped, so a tail
    // is never mistaken for a whole manifest, and the log line appears once.
    if (ctx->phaseOverflow[phase] || buffer.Count() + bytes > MANIFEST_BUFFER_MAX_BYTES) {
        if (!ctx->phaseOverflow[phase]) LogPrintfA(2, "MissionCliManifestData (phase %u): Manifest too long", phase);
        ctx->phaseOverflow[phase] = true;
        buffer.Clear();
        return;
    }
    buffer.AddCount(data, bytes);
}

// Turns the collected phases into a download request. Each way out empties both phase buffers, so
// no bytes leak into the next manifest.
void MissionCliManifestEnd(MissionCliContext *ctx, u32 type, u32 mission, u32 version) {
    if (type >= MANIFEST_TYPES || mission >= MISSIONS || ctx->mapId >= MISSIONS ||
        ctx->phaseOverflow[0] || ctx->phaseOverflow[1]) {
        LogPrintfA(2, "MissionCliManifestEnd (type %u, mission %u): Manifest dropped", type, mission);
        DropPhases(ctx);
        return;
    }
    const ManifestType &row = s_types[type];
    if ((row.downloadFlags & DOWNLOAD_FLAG_LOW_PRIORITY) && g_missionDownloadSeam.Get()->isForegroundTracking()) {
        DropPhases(ctx);
        return;
    }
    // Equal priorities pass both tests: the current manifest is not cancelled, and the new one
    // takes over the context's current fields.
    if (ctx->manifestType < MANIFEST_TYPES) {
        u32 current = s_types[ctx->manifestType].priority;
        if (current < row.priority) {
            CancelCurrent(ctx);
        } else if (current > row.priority) {
            DropPhases(ctx);
            return;
        }
    }
    TArray<u32> files, composites;
    // Phase 1 holds plain file ids, phase 0 composite ids that are expanded into files below. Both
    // must decode before anything is requested.
    bool filesOk = MissionCliManifestDecode(ctx->phase[1].Count(), ctx->phase[1].Ptr(), &files);
    bool compositesOk = MissionCliManifestDecode(ctx->phase[0].Count(), ctx->phase[0].Ptr(), &composites);
    if (!filesOk || !compositesOk) {
        LogPrintfA(2, "MissionCliManifestEnd (type %u, mission %u): Malformed manifest", type, mission);
        DropPhases(ctx);
        return;
    }
    if (type == 0 && ctx->mapKind == MISSION_MAP_OUTPOST)
        g_gameCompositeSeam.Get()->compositeAddMissingBaseFiles(&files);
    if (composites.Count())
        g_gameCompositeSeam.Get()->compositeGetManifestFiles(composites.Count(), composites.Ptr(), &files);
    // Runs after the composite calls, so ids they put into the list are tested too. The matches
    // wait in announce until a type 0 manifest completes on a game map.
    if (type != 2 && ctx->mapKind == MISSION_MAP_GAME) {
        for (u32 i = 0; i < files.Count(); ++i)
            if (IsSkillFile(ctx, files[i])) ctx->announce.Add(files[i]);
    }
    // The current fields are set before the done procedure is registered, because ManifestDone
    // reads them.
    ctx->manifestVersion = version;
    ctx->manifestMission = mission;
    // Further data is refused until the server opens a new phase.
    ctx->manifestPhase = MANIFEST_PHASE_NONE;
    ctx->manifestType = type;
    g_missionDownloadSeam.Get()->request(files.Count(), files.Ptr(), row.downloadFlags);
    if (row.doneProc) g_missionDownloadSeam.Get()->addDoneProc(ManifestDone, row.doneList);
    DropPhases(ctx);
}

// An equal version only sets the mission's mask bit again; a different one queues the mission for
// fetching. The cache is written once after the loop, not per entry.
void MissionCliManifestVersions(MissionCliContext *ctx, u32 count, const u32 (*entries)[2]) {
    for (u32 i = 0; i < count; ++i) {
        u32 mission = entries[i][0], version = entries[i][1];
        MissionCliManifestCacheLoad(ctx);
        if (mission >= MISSIONS) continue;
        if (ctx->cache.versions[mission] == version)
            StoreVersion(ctx, mission, version);
        else
            ctx->manifestQueue.Add(mission);
    }
    MissionCliManifestCacheWrite(ctx);
    MissionCliManifestRefresh(ctx);
}

// Each call sends one message: a request for the oldest queued mission, or, once the queue is
// empty, the mask of known missions.
void MissionCliManifestRefresh(MissionCliContext *ctx) {
    MissionCliManifestCacheLoad(ctx);
    if (ctx->manifestQueue.Count()) {
        u32 record[2] = {MSG_MANIFEST_REQUEST, ctx->manifestQueue[0]};
        ctx->manifestQueue.DeleteOrdered(0);
        MissionCliSend(sizeof(record), record);
        return;
    }
    // The mask goes as a byte count followed by a pointer to its bytes.
    const unsigned_ptr words[3] = {MSG_MISSION_MASK, MISSION_MASK_BYTES, (unsigned_ptr)ctx->cache.mask};
    MissionCliSendArgs(3, words);
}

// Reads the archive file once, until the LOADED flag is cleared. A missing file or an unexpected
// layout gives an empty record that counts as loaded, so callers need no error path.
void MissionCliManifestCacheLoad(MissionCliContext *ctx) {
    MissionManifestCache &cache = ctx->cache;
    if (cache.flags & MANIFEST_CACHE_LOADED) return;
    bool ok = false;
    if (HFile file = FileOpenById(MISSION_MANIFEST_CACHE_FILE, FILE_OPEN_READ, nullptr)) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        if (data && RiffGetType(bytes, data) == CACHE_RIFF_TYPE) {
            if (HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)) {
                u32 headerBytes = 0, maskBytes = 0, versionBytes = 0;
                const u8 *header = (const u8 *)RiffChunkReadLock(riff, 0, &headerBytes);
                const u8 *mask = (const u8 *)RiffChunkReadLock(riff, 1, &maskBytes);
                const u8 *versions = (const u8 *)RiffChunkReadLock(riff, 2, &versionBytes);
                u32 missions = 0;
                if (header && headerBytes == CACHE_HEADER_BYTES) memcpy(&missions, header + 8, 4);
                // Every size and the mission count must match before anything is copied, so the
                // record is taken whole or not at all.
                if (missions == MISSIONS && mask && maskBytes == MISSION_MASK_BYTES && versions &&
                    versionBytes == CACHE_VERSION_BYTES) {
                    memcpy(&cache.created, header, 8);
                    memcpy(cache.mask, mask, MISSION_MASK_BYTES);
                    memcpy(cache.versions, versions, CACHE_VERSION_BYTES);
                    ok = true;
                }
                if (header) RiffChunkReadUnlock(riff, 0);
                if (mask) RiffChunkReadUnlock(riff, 1);
                if (versions) RiffChunkReadUnlock(riff, 2);
                // The riff was opened in place over the locked file data, so it is closed before
                // that data is unlocked.
                HandleClose(riff);
            }
        }
        if (data) FileUnlockData(file, data);
        HandleClose(file);
    }
    if (!ok) {
        ResetCacheRecord(&cache, MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY);
        return;
    }
    u64 now = TimeGetFileTime();
    // The limit is one day (864000000000 × 100 ns = 86400 s). The subtraction is unsigned, so a
    // creation time in the future wraps to a huge age and expires as well. Only the mask is
    // forgotten; the versions stay for comparison with the server's list.
    if (now - cache.created > MANIFEST_CACHE_MAX_AGE) {
        memset(cache.mask, 0, sizeof(cache.mask));
        cache.created = now;
        cache.flags |= MANIFEST_CACHE_DIRTY;
    }
    cache.flags |= MANIFEST_CACHE_LOADED;
}

void MissionCliManifestCacheWrite(MissionCliContext *ctx) {
    MissionManifestCache &cache = ctx->cache;
    const u32 both = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
    // Does nothing unless the record was loaded and has changed, so callers can call it freely.
    if ((cache.flags & both) != both) return;
    cache.flags &= ~MANIFEST_CACHE_DIRTY;
    HRiff riff = RiffCreate(CACHE_RIFF_TYPE);
    u8 header[CACHE_HEADER_BYTES];
    memcpy(header, &cache.created, 8);
    u32 missions = MISSIONS;
    memcpy(header + 8, &missions, 4);
    const struct {
        const void *data;
        u32 bytes;
    } chunks[3] = {{header, CACHE_HEADER_BYTES}, {cache.mask, MISSION_MASK_BYTES}, {cache.versions, CACHE_VERSION_BYTES}};
    // Chunk ids follow the array order: 0 header, 1 mask, 2 versions, as the load expects.
    for (u32 id = 0; id < 3; ++id) {
        TArray<u8> *chunk = RiffChunkWriteLock(riff, id);
        chunk->Copy((const u8 *)chunks[id].data, chunks[id].bytes);
        RiffChunkWriteUnlock(riff, id);
    }
    TArray<u8> file;
    RiffSave(riff, &file);
    HandleClose(riff);
    if (HFile out = FileOpenById(MISSION_MANIFEST_CACHE_FILE, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(out, file.Ptr(), file.Count());
        HandleClose(out);
    }
}

// The write must precede the reset, or unsaved versions would be lost. Resetting without LOADED
// makes the next use read the file again.
void MissionCliManifestResetOnDisconnect(MissionCliContext *ctx) {
    if (ctx->manifestType < MANIFEST_TYPES) CancelCurrent(ctx);
    MissionCliManifestCacheWrite(ctx);
    ResetCacheRecord(&ctx->cache, MANIFEST_CACHE_DIRTY);
}

void MissionCliBuildSkillFiles(MissionCliContext *ctx) {
    if (ctx->skillFiles.Count()) return;
    TArray<u32> &files = ctx->skillFiles;
    // Room for the most there can be, two ids per skill; zero ids are left out.
    files.Reserve(2 * SKILLS);
    for (u32 skill = 0; skill < SKILLS; ++skill) {
        const ConstSkill *row = ConstSkillGet(skill);
        if (row->icon) files.Add(row->icon);
        if (row->icon2) files.Add(row->icon2);
    }
    std::sort(files.Ptr(), files.Term());
    // std::unique needs equal ids side by side, hence the sort first. Ids 7, 3, 7 become 3, 7, and
    // SetCount cuts off the leftover tail.
    files.SetCount((u32)(std::unique(files.Ptr(), files.Term()) - files.Ptr()));
}

// Text and audio language share one mission mask, so changing either one clears it.
void MissionCliSetTextLanguage(u32 language) {
    SetLanguage(MSG_TEXT_LANGUAGE, language);
}

void MissionCliSetAudioLanguage(u32 language) {
    SetLanguage(MSG_AUDIO_LANGUAGE, language);
}
