#include "engine/sound/sndmusic.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr u32 SCRIPT_RIFF_TYPE = 8;
constexpr u32 ENVELOPE_STEP_MS = 50;
constexpr u32 NAME_CHARS = 260;

class CMusicHandle;

struct MusicTrack {
    TLink link;
    CMusicHandle *handle = nullptr;
    HDecodeTask decodeTask = nullptr;
    SndPlayInfo *info = nullptr; // the caller's request, envelopes included
    SndVoice *buffer = nullptr;
    u32 state = SND_MUSIC_OPEN;
    HFile file = nullptr;
    u32 streamBytes = 0;
    const void *data = nullptr;
    u32 dataBytes = 0;
    u32 lastUpdate = 0;
    u32 fadeMs = SND_MUSIC_FADE_MS;
    wchar name[NAME_CHARS] = {};
};

class CMusicHandle : public CRefObject {
public:
    MusicTrack *m_track = nullptr;
    ~CMusicHandle() override;
};

struct MusicState {
    TList<MusicTrack> tracks;
    ArtistryContext context = {{1, 0, 0, 0, 0, 0}};
    MusicState() { tracks.SetLinkOffset((i32)offsetof(MusicTrack, link)); }
};

MusicState &State() {
    static MusicState s_state;
    return s_state;
}

SndDevice *Device() {
    return SndGetDevice();
}

void Stop(MusicTrack *track);

CMusicHandle::~CMusicHandle() {
    if (MusicTrack *track = m_track) {
        Stop(track);
        track->handle = nullptr;
    }
}

void OnTaskDone(unsigned_ptr param) {
    MusicTrack *track = (MusicTrack *)param;
    if (track == State().tracks.Head() && track->state == SND_MUSIC_STOPPING) track->state = SND_MUSIC_OVER;
}

void Stop(MusicTrack *track) {
    if (track->state == SND_MUSIC_STOPPING || track->state == SND_MUSIC_OVER) return;
    if (track->buffer) {
        if (Device()->IsPlaying(track->buffer))
            g_sndDecodeSeam.Get()->fadeOutVoice(track->buffer, track->fadeMs, track->info->effectiveVolume);
        Device()->Release(track->buffer);
        track->buffer = nullptr;
    }
    if (track->decodeTask) {
        // Stopping first: a task already gone calls back at once.
        track->state = SND_MUSIC_STOPPING;
        DecodeTaskSetDoneCallback(track->decodeTask, OnTaskDone, (unsigned_ptr)track);
    } else {
        track->state = SND_MUSIC_OVER;
    }
}

void Delete(MusicTrack *track) {
    if (track->handle) track->handle->m_track = nullptr;
    if (track->data) FileUnlockData(track->file, track->data);
    if (track->decodeTask) {
        DecodeTaskSetDoneCallback(track->decodeTask, nullptr, 0);
        HandleClose(track->decodeTask);
    }
    if (track->file) HandleClose(track->file);
    if (track->buffer) Device()->Release(track->buffer);
    delete track->info;
    State().tracks.Unlink(track);
    delete track;
}

void LogOpenFailure(const wchar *name, u32 error) {
    const u32 fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId) {
        wchar text[16];
        StrPrintf(text, arrsize(text), u"%#08x", fileId);
        LogPrintf(2, u"Music '%s' failed to open (%d)", text, (i32)error);
    } else {
        LogPrintf(2, u"Music '%s' failed to open (%d)", name, (i32)error);
    }
}

void SetEffectiveVolume(MusicTrack *track) {
    track->info->effectiveVolume = SndComputeVolume(*track->info);
    if (track->buffer) Device()->SetVolume(track->buffer, track->info->effectiveVolume);
}

// One state step of the current track; false when it is over.
bool Step(MusicTrack *track) {
    switch (track->state) {
    case SND_MUSIC_OPEN: {
        u32 instance = 0;
        if (!(track->info->flags & SND_FLAG_FILE_MUSIC)) instance = ArtistryBegin(&State().context);
        if (!instance) {
            u32 error = 0;
            track->file = FileOpen(track->name, FILE_OPEN_READ, &error);
            if (!track->file) {
                LogOpenFailure(track->name, error);
                return false;
            }
        } else {
            track->decodeTask = DecodeTaskMusicLibCreate(instance);
            track->info->volumeEnvelopeLevel = ArtistryVolume(instance);
        }
        track->state = SND_MUSIC_LOADING;
        return true;
    }
    case SND_MUSIC_LOADING:
        if (track->decodeTask) {
            SndVoice *voice = nullptr;
            SndWaveFormat format{};
            if (!DecodeTaskPoll(&track->decodeTask, &voice, &track->streamBytes, &format)) return true;
            if (!voice) return false;
            track->buffer = voice;
            track->info->effectiveVolume = SndComputeVolume(*track->info);
            Device()->Play(*track->info, format, voice);
            track->lastUpdate = SndGetTimeMs();
            track->state = SND_MUSIC_PLAYING;
            return true;
        }
        if (!FileIsReady(track->file)) return true;
        track->data = FileLockData(track->file, &track->dataBytes);
        if (!track->dataBytes || RiffGetType(track->dataBytes, track->data) == SCRIPT_RIFF_TYPE) return false;
        track->decodeTask = DecodeTaskCreate(track->file, track->data, track->dataBytes, SND_FLAG_STREAMING, nullptr);
        ASSERTMSG(track->decodeTask, "m_decodeTask");
        return true;
    case SND_MUSIC_PLAYING: {
        if (!track->buffer) return true;
        const u32 now = SndGetTimeMs();
        if (now - track->lastUpdate >= ENVELOPE_STEP_MS) {
            const u32 elapsed = now - track->lastUpdate;
            track->lastUpdate = now;
            if (track->info->flags & SND_FLAG_VOLUME_ENVELOPE) {
                TSndEnvelope<i32> &envelope = track->info->volumeEnvelope;
                const i32 level = envelope.Evaluate(elapsed);
                if (level != track->info->volumeEnvelopeLevel) {
                    track->info->volumeEnvelopeLevel = level;
                    SetEffectiveVolume(track);
                }
                if (envelope.IsAtEnd()) track->info->flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
            if (!Device()->IsPlaying(track->buffer)) Stop(track);
        }
        return true;
    }
    case SND_MUSIC_STOPPING: return true;
    case SND_MUSIC_OVER: return false;
    default: FATAL("No valid case for switch variable 'm_state'"); return false;
    }
}

void DeleteAfterCurrent() {
    TList<MusicTrack> &tracks = State().tracks;
    while (tracks.Head() && tracks.Tail() != tracks.Head()) Delete(tracks.Tail());
}

void OnVariable(u32 key, i32 value) {
    ArtistryContext &context = State().context;
    if (key == SND_VAR_MUSIC_STATE) context.words[1] = (u32)value;
    if (key == SND_VAR_MAP) context.words[2] = (u32)value;
}

} // namespace

HMusic SndMusicCreate(const wchar *name, const SndPlayInfo &info) {
    ASSERTMSG(!(info.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    CMusicHandle *object = NEW(CMusicHandle);
    HMusic handle = (HMusic)HandleCreate(object, "HMusic", SND_MUSIC_HANDLE_KEY, nullptr, nullptr);
    if (SndIsOff()) return handle;
    MusicTrack *track = NEW(MusicTrack);
    track->info = NEW(SndPlayInfo)(info);
    track->handle = object;
    StrCopy(track->name, name, NAME_CHARS);
    track->info->flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    track->info->category = SndGetMusicCategoryId();
    object->m_track = track;
    TList<MusicTrack> &tracks = State().tracks;
    if (MusicTrack *current = tracks.Head(); current && !(current->info->flags & SND_FLAG_NO_INTERRUPT)) Stop(current);
    tracks.LinkTail(track);
    return handle;
}

void MusicSetVolume(HMusic handle, float volume) {
    ASSERTMSG(handle, "handle");
    auto *object = (CMusicHandle *)HandleGetObject(handle, SND_MUSIC_HANDLE_KEY);
    MusicTrack *track = object ? object->m_track : nullptr;
    if (!track) return;
    track->info->volume = SndLinearToMb(volume);
    SetEffectiveVolume(track);
}

bool MusicIsActive(HMusic handle) {
    auto *object = handle ? (CMusicHandle *)HandleGetObject(handle, SND_MUSIC_HANDLE_KEY) : nullptr;
    return object && object->m_track;
}

void MusicFadeAll(u32 fadeMs) {
    DeleteAfterCurrent();
    if (MusicTrack *current = State().tracks.Head()) {
        current->fadeMs = std::min(fadeMs, SND_MUSIC_FADE_MAX_MS);
        Stop(current);
    }
}

void MusicStopAll() {
    DeleteAfterCurrent();
    if (MusicTrack *current = State().tracks.Head()) Stop(current);
}

void MusicShutdownAll() {
    while (MusicTrack *track = State().tracks.Head()) Delete(track);
}

void MusicUpdate() {
    TList<MusicTrack> &tracks = State().tracks;
    MusicTrack *current = tracks.Head();
    if (!current || Step(current)) return;
    Delete(current);
    MusicTrack *newest = tracks.Tail();
    if (!newest) return;
    tracks.Unlink(newest);
    while (MusicTrack *track = tracks.Head()) Delete(track);
    tracks.LinkTail(newest);
}

void MusicApplyTypeVolume(u32 type) {
    if (type != SND_TYPE_MUSIC) return;
    if (MusicTrack *current = State().tracks.Head()) SetEffectiveVolume(current);
}

void MusicSetScriptOperands(i32 a, i32 b, i32 c) {
    ArtistryContext &context = State().context;
    context.words[3] = (u32)a;
    context.words[4] = (u32)b;
    context.words[5] = (u32)c;
}

void MusicRegister() {
    static const SndMusicProcs s_procs = {MusicStopAll, MusicShutdownAll, MusicUpdate, MusicApplyTypeVolume,
                                          OnVariable};
    g_sndMusicSeam.Register(&s_procs);
}

u32 MusicGetTrackCount() {
    u32 count = 0;
    const TList<MusicTrack> &tracks = State().tracks;
    for (MusicTrack *track = tracks.Head(); track; track = tracks.Next(track)) ++count;
    return count;
}

u32 MusicGetCurrentState() {
    MusicTrack *current = State().tracks.Head();
    return current ? current->state : SND_MUSIC_OVER;
}

u32 MusicGetCurrentFadeMs() {
    MusicTrack *current = State().tracks.Head();
    return current ? current->fadeMs : 0;
}
