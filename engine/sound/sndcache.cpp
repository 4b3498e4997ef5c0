/*
 * Keeps the playable data of sound files so that repeated sounds share one decoded buffer or
 * compiled script. SndCachePlay finds or makes an entry by name and capability flags, attaches an
 * instance and tries to load and start it at once; an entry whose file or decode is not ready
 * stays on the pending list, which SndCacheUpdatePending retries. An entry that loses its last
 * instance goes to the end of the least-recently-used list, from whose head SndCacheTrim deletes.
 * The lists and byte totals are shared and have no lock, so the calls must come from one thread.
 */
#include "engine/sound/sndcache.h"

#include "base/core/assert.h"
#include "base/os/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndsound.h"

namespace {

constexpr u32 NAME_CHARS = 260;
// The flags that choose a device buffer's capabilities.
constexpr u32 CAPABILITY_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;
constexpr u32 SCRIPT_RIFF_TYPE = 8;
constexpr u32 LIMIT_SMALL = 0x1000000, LIMIT_MEDIUM = 0x2000000, LIMIT_LARGE = 0x4000000;
constexpr u32 MEMORY_SMALL_MB = 272, MEMORY_MEDIUM_MB = 400;
// Below this type volume a droppable sound is not decoded.
constexpr float QUIET_TYPE_VOLUME = 0.01f;

class CSndCacheImp;

// Every entry, found by the name's hash (StrHashI) and then by name and capabilities.
THash<CSndCacheImp> s_cacheEntries;
TList<CSndCacheImp> s_pending; // entries with instances waiting for data
TList<CSndCacheImp> s_lru;     // entries without instances, least recently used first
u32 s_cacheBytes = 0;          // the sum of the entries' bytes
u32 s_cacheLimit = LIMIT_LARGE;
CPool s_pool;

class CSndCacheImp final : public CSndCache {
public:
    static void *operator new(size_t bytes) { return s_pool.Alloc((u32)bytes, "CSndCacheImp"); }
    static void operator delete(void *element) { s_pool.Free(element); }

    CSndCacheImp(const wchar *name, u32 flags) : m_flags(flags) {
        // The link that holds a sound in this list lies inside CSound, so its offset must be set
        // before the first AddSound.
        m_sounds.SetLinkOffset(SndGetInstanceCacheLinkOffset());
        StrCopy(m_name, name, NAME_CHARS);
    }
    ~CSndCacheImp() override;

    // An entry with an instance must be off s_lru, since SndCacheTrim deletes what it finds there
    // and the destructor asserts an empty instance list.
    void AddSound(CSound *sound) override {
        m_sounds.LinkTail(sound);
        m_lruLink.Unlink();
    }
    void RemoveSound(CSound *sound) override {
        m_sounds.Unlink(sound);
        // While the entry starts its instances they sit in a list of their own; it settles its place after.
        if (!m_starting && !m_sounds.Head()) s_lru.LinkTail(this);
    }
    void ReleaseBufferBytes() override {
        // Both totals are unsigned, so taking off more than was added would wrap them to huge
        // values.
        ASSERTMSG(s_cacheBytes >= m_bufferSize, "s_cacheBytes >= m_bufferSize");
        ASSERTMSG(m_cacheBytes >= m_bufferSize, "m_cacheBytes >= m_bufferSize");
        s_cacheBytes -= m_bufferSize;
        m_cacheBytes -= m_bufferSize;
    }
    const SndWaveFormat &GetFormat() const override { return m_format; }
    const wchar *GetName() const override { return m_name; }
    u32 GetFlags() const override { return m_flags; }
    SndVoice *GetVoice() override;
    // Once Load has chosen streaming, m_flags holds SND_FLAG_STREAMING, which makes
    // DecodeTaskCreate build a stream task. The data is still locked then, because Load skips
    // ReleaseFile for streams.
    HDecodeTask CreateDecodeTask() override {
        return DecodeTaskCreate(m_file, m_data, m_dataBytes, m_flags, m_filter);
    }
    bool PollDecodeTask(HDecodeTask *task, SndVoice **voice) override {
        // Size and format land in the entry itself, so AddBufferBytes charges what the latest poll
        // reported. A poll that yields no voice leaves the size 0.
        return DecodeTaskPoll(task, voice, &m_bufferSize, &m_format);
    }
    // GetVoice returns null from now on and SndCacheUpdateEntry no longer tries to load the entry,
    // which stays in the hash until it is deleted.
    void Invalidate() override { m_valid = false; }
    void AddBufferBytes() override {
        m_cacheBytes += m_bufferSize;
        s_cacheBytes += m_bufferSize;
    }
    void UpdateFilter(u32 ms) override {
        if (!m_filter) return;
        SndFilterChainSetSteps(m_filter, ms);
        m_filter->GetLevel(&m_filterLevel);
    }
    float GetFilterLevel() const override { return m_filterLevel; }
    bool HasScript() const override { return m_script != nullptr; }

    bool Matches(const wchar *name, u32 flags) const {
        // Other flags do not split entries: a looping and a plain request for one file share an
        // entry, while adding SND_FLAG_3D makes a second one.
        return (m_flags & CAPABILITY_FLAGS) == (flags & CAPABILITY_FLAGS) && !StrCmpI(m_name, name);
    }
    void Load();
    void StartInstances();
    // Gives the locked data back and closes the file: the entry needs neither any more.
    void ReleaseFile() {
        // Unlocking needs the open file, so it comes first. The nulled members keep the destructor
        // from unlocking or closing again, and a null m_file tells SndCacheUpdateEntry that
        // loading is over.
        FileUnlockData(m_file, m_data);
        m_data = nullptr;
        m_dataBytes = 0;
        HandleClose(m_file);
        m_file = nullptr;
    }
    void AddBytes(u32 bytes) {
        m_cacheBytes += bytes;
        s_cacheBytes += bytes;
    }

    TLink m_pendingLink;
    TLink m_lruLink;
    TList<CSound> m_sounds;
    THashLink m_hashLink;
    HFile m_file = nullptr;
    bool m_valid = true;
    SndWaveFormat m_format{};
    // The flags of the request that made the entry, plus SND_FLAG_STREAMING once Load has decided
    // on it.
    u32 m_flags;
    SndVoice *m_buffer = nullptr;
    // This entry's share of s_cacheBytes, which the destructor takes off the total.
    u32 m_cacheBytes = 0;
    HSndScriptCode m_script = nullptr;
    const void *m_data = nullptr;
    u32 m_dataBytes = 0;
    u32 m_bufferSize = 0;
    HDecodeTask m_decodeTask = nullptr;
    CSndFilter *m_filter = nullptr;
    float m_filterLevel = 0;
    wchar m_name[NAME_CHARS] = {};
    bool m_starting = false;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Runs during static initialization, after the lists above it in this file are constructed, so the
// offsets are set before an entry can be linked.
const bool s_linked = [] {
    s_cacheEntries.SetLinkOffset((i32)offsetof(CSndCacheImp, m_hashLink));
    s_pending.SetLinkOffset((i32)offsetof(CSndCacheImp, m_pendingLink));
    s_lru.SetLinkOffset((i32)offsetof(CSndCacheImp, m_lruLink));
    return true;
}();
#pragma GCC diagnostic pop

CSndCacheImp::~CSndCacheImp() {
    ASSERTMSG(!m_sounds.Head(), "!m_sounds.Head()");
    if (m_buffer) SndGetDevice()->Release(m_buffer);
    ASSERTMSG(s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= m_cacheBytes;
    // Data still locked here belongs to a stream or to an unfinished decode; the other ways
    // through Load have released it.
    if (m_data) {
        ASSERTMSG(m_file, "m_file");
        FileUnlockData(m_file, m_data);
    }
    HandleCloseSafe(m_script);
    HandleCloseSafe(m_file);
    HandleCloseSafe(m_decodeTask);
    if (m_filter) SndFilterChainRelease(m_filter);
    s_cacheEntries.Unlink(this);
    // The links take the entry out of the pending and least-recently-used lists.
}

SndVoice *CSndCacheImp::GetVoice() {
    // Streaming instances get their voices from their own decode tasks, so the entry has no buffer
    // to duplicate for them.
    ASSERTMSG(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!m_valid || !m_buffer) return nullptr;
    SndDevice *device = SndGetDevice();
    if (SndVoice *voice = device->DuplicateBuffer(m_buffer)) return voice;
    // A device that cannot share the buffer gets no more voices of it: the entry gives it up.
    device->Release(m_buffer);
    ASSERTMSG(s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= m_cacheBytes;
    m_cacheBytes = 0;
    // Load closed the file when the buffer was made, so the next Load finds neither a task nor a
    // file and marks the entry invalid.
    m_buffer = nullptr;
    return nullptr;
}

// Loads what the entry lacks: the file's data into a script, a full decode, or the data kept for streams.
void CSndCacheImp::Load() {
    // Load is called again until it gets through: first it waits for the file, then it picks
    // script, skip, stream or full decode, and with a decode task in place it only polls.
    if (!m_decodeTask) {
        if (!m_file) {
            m_valid = false;
            return;
        }
        if (!FileIsReady(m_file)) return;
        m_data = FileLockData(m_file, &m_dataBytes);
        if (RiffGetType(m_dataBytes, m_data) == SCRIPT_RIFF_TYPE) {
            if (HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, m_dataBytes, m_data)) {
                m_script = g_sndScriptSeam.Get()->codeCreate(m_name, riff);
                HandleClose(riff);
            }
            // The size must be charged before ReleaseFile, which sets m_dataBytes to 0.
            AddBytes(m_dataBytes);
            ReleaseFile();
            return;
        }
        // A sound the player may miss is skipped while its type is silent or while enough decodes run.
        if (SndIsDroppable(m_flags) && (SndGetTypeVolume(m_flags & SND_TYPE_MASK) < QUIET_TYPE_VOLUME ||
                                        DecodeGetFullDecodes() >= SndGetDetailPreset().decodeLimit)) {
            // Closing the file makes SndCacheUpdateEntry count the entry as done although it has
            // no buffer.
            ReleaseFile();
            return;
        }
        // The filter must exist before a decode task is made, since the task takes it in its
        // constructor.
        if (m_flags & SND_FLAG_LIPSYNC) m_filter = SndFilterCreate(SND_FILTER_LEVEL);
        if (DecodeShouldStream(m_data, m_dataBytes, m_flags)) {
            // The file stays open and its data locked, because every streaming instance decodes
            // from it through CreateDecodeTask.
            m_flags |= SND_FLAG_STREAMING;
            return;
        }
        m_decodeTask = DecodeTaskCreate(m_file, m_data, m_dataBytes, m_flags, m_filter);
    }
    if (!DecodeTaskPoll(&m_decodeTask, &m_buffer, &m_bufferSize, &m_format)) return;
    // A finished decode without a voice, for example of data the decoder cannot open, makes the
    // entry invalid; its size is then 0.
    m_valid = m_buffer != nullptr;
    AddBytes(m_bufferSize);
    ReleaseFile();
}

void CSndCacheImp::StartInstances() {
    // The instances move to a list of their own as they are visited: a start that fails deletes its
    // instance, and a start may delete another instance (the voice queue's least important one).
    TList<CSound> visited;
    visited.SetLinkOffset(SndGetInstanceCacheLinkOffset());
    const bool streamed = (m_flags & SND_FLAG_STREAMING) != 0;
    const bool hadSounds = m_sounds.Head() != nullptr;
    bool waiting = false;
    m_starting = true;
    while (CSound *sound = m_sounds.Head()) {
        visited.LinkTail(sound);
        // Instances that already play, run a script or are virtual need no start; they only pass
        // through the visited list.
        if (sound->GetBuffer() || sound->GetContext() || sound->IsVirtual()) continue;
        if (streamed && !sound->PrepareStream()) {
            waiting = true;
            continue;
        }
        if (m_script) {
            sound->StartScript(m_script);
        } else if (!sound->Play()) {
            delete sound;
        }
    }
    m_sounds.MoveRange(&visited, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    m_starting = false;
    // Only an entry that lost its instances in this call moves to the list's end. One that had
    // none before keeps its place in the eviction order.
    if (hadSounds && !m_sounds.Head()) s_lru.LinkTail(this);
    // The entry stays pending as long as one stream has no voice yet, so the next frame tries
    // again.
    if (waiting) {
        if (!m_pendingLink.IsLinked()) s_pending.LinkTail(this);
    } else {
        m_pendingLink.Unlink();
    }
}

// Loads what the entry still lacks and starts its waiting instances.
void SndCacheUpdateEntry(CSndCacheImp *entry) {
    // Loading ends early while the file or a decode is not ready: the entry stays pending.
    if (!entry->m_buffer && !entry->m_script && !(entry->m_flags & SND_FLAG_STREAMING) && entry->m_valid) {
        entry->Load();
        const bool loaded = entry->m_buffer || entry->m_script || (entry->m_flags & SND_FLAG_STREAMING) ||
                            !entry->m_valid || !entry->m_file;
        if (!loaded) return;
    }
    entry->StartInstances();
    const u32 elapsed = SndGetElapsedMs();
    // The filter gets a step of at least 1 ms, even when no time has passed since the last frame.
    if (entry->m_filter) SndFilterChainSetSteps(entry->m_filter, elapsed ? elapsed : 1);
}

void LogMissing(const wchar *name) {
    const u32 fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId) {
        wchar text[16];
        StrPrintf(text, arrsize(text), u"%#08x", fileId);
        LogPrintf(2, u"Sound '%s' not found", text);
    } else {
        LogPrintf(2, u"Sound '%s' not found", name);
    }
}

} // namespace

void SndCacheInitialize() {
    MemStatus status{};
    MemGetStatus(&status);
    // The bounds are exclusive: 271 MB gives the small limit, 272 the medium one and 400 the large
    // one.
    s_cacheLimit = status.totalPhysMb < MEMORY_SMALL_MB    ? LIMIT_SMALL
                   : status.totalPhysMb < MEMORY_MEDIUM_MB ? LIMIT_MEDIUM
                                                           : LIMIT_LARGE;
}

void SndCacheShutdown() {
    while (CSndCacheImp *entry = s_cacheEntries.Head()) delete entry;
    // The pool may go only after the entries' destructors have run, since the entries live in its
    // memory. The destructors in turn require that the sounds were detached before.
    s_pool.FreeAll("CSndCacheImp");
    ASSERTMSG(!s_pending.Head(), "!s_pending.Head()");
    ASSERTMSG(!s_lru.Head(), "!s_lru.Head()");
}

void SndCachePlay(const wchar *name, CSoundHandle *handle, u32 flags, const SndPlayInfo &info) {
    wchar key[NAME_CHARS];
    StrCopy(key, name, NAME_CHARS);
    const u32 hash = StrHashI(key);
    CSndCacheImp *entry = s_cacheEntries.FindHash(hash);
    while (entry && !entry->Matches(key, flags)) entry = s_cacheEntries.FindHashNext(entry, hash);
    if (entry) {
        // Nothing has been changed yet, so the caller's handle stays as it was.
        if ((flags & SND_FLAG_UNIQUE) && entry->m_sounds.Head()) return;
    } else {
        entry = new CSndCacheImp(key, flags);
        s_cacheEntries.Add(entry, hash);
        u32 error = 0;
        entry->m_file = FileOpen(key, FILE_OPEN_READ, &error);
        if (!entry->m_file) {
            LogMissing(key);
            // The entry is kept although its file is missing, so further requests for the name
            // find it and neither open the file nor log again.
            entry->m_valid = false;
        }
        s_pending.LinkTail(entry);
    }
    SndCreateInstance(entry, handle, info, flags);
    // The instance is attached first so that this call can already start it if the data is loaded.
    SndCacheUpdateEntry(entry);
}

void SndCacheUpdatePending() {
    CSndCacheImp *next;
    for (CSndCacheImp *entry = s_pending.Head(); entry; entry = next) {
        // Read before the update, which may take the entry off this list.
        next = s_pending.Next(entry);
        SndCacheUpdateEntry(entry);
    }
}

void SndCacheTrim() {
    while (s_cacheBytes >= s_cacheLimit) {
        CSndCacheImp *oldest = s_lru.Head();
        // What is left has instances, so the total may stay above the limit until some of them
        // end.
        if (!oldest) break;
        delete oldest;
    }
}

void SndCacheFlushAudio() {
    CSndCacheImp *next;
    for (CSndCacheImp *entry = s_cacheEntries.Head(); entry; entry = next) {
        // Read before the entry is deleted. The destructor asserts that no instance is attached,
        // so the sounds of these entries must be gone before a flush.
        next = s_cacheEntries.Next(entry);
        if (!entry->HasScript()) delete entry;
    }
}

void SndCacheForEachSound(u32 type) {
    for (CSndCacheImp *entry = s_cacheEntries.Head(); entry; entry = s_cacheEntries.Next(entry)) {
        // The next instance is read after the call, so UpdateTypeVolume must leave its instance
        // attached.
        for (CSound *sound = entry->m_sounds.Head(); sound; sound = entry->m_sounds.Next(sound))
            sound->UpdateTypeVolume(type);
    }
}

u32 SndCacheGetBytes() {
    return s_cacheBytes;
}

u32 SndCacheGetLimit() {
    return s_cacheLimit;
}

void SndCacheSetLimit(u32 bytes) {
    s_cacheLimit = bytes;
}

void SndCacheRegister() {
    // The order must match the members of SndCacheProcs; the table is static so that its address
    // stays valid after the return.
    static const SndCacheProcs s_procs = {SndCacheInitialize,    SndCacheShutdown, SndCachePlay,
                                          SndCacheUpdatePending, SndCacheTrim,     SndCacheFlushAudio,
                                          SndCacheForEachSound,  SndCacheGetBytes};
    g_sndCacheSeam.Register(&s_procs);
}
