/*
 * Keeps the music tracks in a list whose head is the current one and whose other entries wait
 * untouched. SndMusicCreate copies the request, links a track at the tail and asks an
 * interruptible head to stop. MusicUpdate steps the head once per call, from opening through
 * loading to playing, until Step reports it over and Delete frees it. Library streams and files
 * both go through a decode task, which yields the device voice. Handle object and track point at
 * each other, and whichever dies first clears the other's pointer.
 */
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
    TLink m_link;
    CMusicHandle *m_handle = nullptr;
    HDecodeTask m_decodeTask = nullptr;
    // Owned by the track: SndMusicCreate allocates the copy and Delete frees it, so the caller's
    // request need not outlive the call.
    SndPlayInfo *m_info = nullptr; // the caller's request, envelopes included
    SndVoice *m_buffer = nullptr;
    u32 m_state = SND_MUSIC_OPEN;
    HFile m_file = nullptr;
    u32 m_streamBytes = 0;
    const void *m_data = nullptr;
    u32 m_dataBytes = 0;
    u32 m_lastUpdate = 0;
    u32 m_fadeMs = SND_MUSIC_FADE_MS;
    wchar m_name[NAME_CHARS] = {};
};

class CMusicHandle : public CRefObject {
public:
    MusicTrack *m_track = nullptr;
    ~CMusicHandle() override;
};

struct MusicState {
    TList<MusicTrack> tracks;
    MusicState() { tracks.SetLinkOffset((i32)offsetof(MusicTrack, m_link)); }
};

// The music-state record handed to the outside music library when a track opens: 1, the music state, the
// entered map's value, and the operands of the last script MUSIC.
ArtistryContext s_musicState = {{1, 0, 0, 0, 0, 0}};

MusicState &State() {
    static MusicState s_state;
    return s_state;
}

SndDevice *Device() {
    return SndGetDevice();
}

void MusicStop(MusicTrack *track);

// Closing the handle stops the track but does not free it. A fading track stays in the list until
// MusicUpdate deletes it, so its back pointer is cleared here to keep Delete from writing into a
// dead handle object.
CMusicHandle::~CMusicHandle() {
    if (MusicTrack *track = m_track) {
        MusicStop(track);
        track->m_handle = nullptr;
    }
}

// Ends the wind-down that MusicStop began. Only a head that is still stopping becomes over; the
// next MusicUpdate then deletes it and lets a waiting track move up.
void MusicOnTaskDone(unsigned_ptr param) {
    MusicTrack *track = (MusicTrack *)param;
    if (track == State().tracks.Head() && track->m_state == SND_MUSIC_STOPPING)
        track->m_state = SND_MUSIC_OVER;
}

// A second call does nothing, so a fade already under way keeps its length. A track without a
// decode task, such as one still waiting for its turn, is over at once, and the next Step on it
// returns false.
void MusicStop(MusicTrack *track) {
    if (track->m_state == SND_MUSIC_STOPPING || track->m_state == SND_MUSIC_OVER) return;
    if (track->m_buffer) {
        // The fade starts while the track still holds its reference to the voice; a voice that has
        // already ended gets none.
        if (Device()->IsPlaying(track->m_buffer))
            g_sndDecodeSeam.Get()->fadeOutVoice(track->m_buffer, track->m_fadeMs,
                                                track->m_info->effectiveVolume);
        Device()->Release(track->m_buffer);
        track->m_buffer = nullptr;
    }
    if (track->m_decodeTask) {
        // Stopping first: a task already gone calls back at once.
        track->m_state = SND_MUSIC_STOPPING;
        DecodeTaskSetDoneCallback(track->m_decodeTask, MusicOnTaskDone, (unsigned_ptr)track);
    } else {
        track->m_state = SND_MUSIC_OVER;
    }
}

// Frees a track in any state and without a fade. It also clears the handle's pointer, after which
// MusicIsActive is false and MusicSetVolume does nothing for that handle.
void Delete(MusicTrack *track) {
    if (track->m_handle) track->m_handle->m_track = nullptr;
    if (track->m_data) FileUnlockData(track->m_file, track->m_data);
    if (track->m_decodeTask) {
        // The callback goes first, so that closing the task cannot call back with a pointer to a
        // track about to be freed.
        DecodeTaskSetDoneCallback(track->m_decodeTask, nullptr, 0);
        HandleClose(track->m_decodeTask);
    }
    if (track->m_file) HandleClose(track->m_file);
    if (track->m_buffer) Device()->Release(track->m_buffer);
    delete track->m_info;
    State().tracks.Unlink(track);
    delete track;
}

void LogOpenFailure(const wchar *name, u32 error) {
    // A name that carries an archive file id is logged as that id in hex: id 0x1F prints as
    // 0x0000001f cut to a width of 8, that is 0x00001f.
    const u32 fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId) {
        wchar text[16];
        StrPrintf(text, arrsize(text), u"%#08x", fileId);
        LogPrintf(2, u"Music '%s' failed to open (%d)", text, (i32)error);
    } else {
        LogPrintf(2, u"Music '%s' failed to open (%d)", name, (i32)error);
    }
}

// Without a buffer the result is only stored; the loading step computes it afresh before the voice
// starts, so volume changes made while a track waits are not lost.
void SetEffectiveVolume(MusicTrack *track) {
    track->m_info->effectiveVolume = SndComputeVolume(*track->m_info);
    if (track->m_buffer) Device()->SetVolume(track->m_buffer, track->m_info->effectiveVolume);
}

// One state step of the current track; false when it is over.
bool Step(MusicTrack *track) {
    switch (track->m_state) {
    case SND_MUSIC_OPEN: {
        u32 instance = 0;
        // A request flagged as file music skips the outside library. For the rest, instance 0
        // means the library does not supply the track and the name is opened as a file instead.
        if (!(track->m_info->flags & SND_FLAG_FILE_MUSIC)) instance = ArtistryBegin(&s_musicState);
        if (!instance) {
            u32 error = 0;
            track->m_file = FileOpen(track->m_name, FILE_OPEN_READ, &error);
            if (!track->m_file) {
                LogOpenFailure(track->m_name, error);
                return false;
            }
        } else {
            track->m_decodeTask = DecodeTaskMusicLibCreate(instance);
            track->m_info->volumeEnvelopeLevel = ArtistryVolume(instance);
        }
        track->m_state = SND_MUSIC_LOADING;
        return true;
    }
    case SND_MUSIC_LOADING:
        // A library track arrives here with its task. A file track has none at first: it waits
        // below until the file is ready, gets a task, and polls it from the next step on.
        if (track->m_decodeTask) {
            SndVoice *voice = nullptr;
            SndWaveFormat format{};
            // An unfinished poll keeps the track loading. A finished poll without a voice is a
            // failure, and returning false has MusicUpdate delete the track.
            if (!DecodeTaskPoll(&track->m_decodeTask, &voice, &track->m_streamBytes, &format)) return true;
            if (!voice) return false;
            track->m_buffer = voice;
            track->m_info->effectiveVolume = SndComputeVolume(*track->m_info);
            Device()->Play(*track->m_info, format, voice);
            track->m_lastUpdate = SndGetTimeMs();
            track->m_state = SND_MUSIC_PLAYING;
            return true;
        }
        if (!FileIsReady(track->m_file)) return true;
        track->m_data = FileLockData(track->m_file, &track->m_dataBytes);
        // Empty files and RIFF data of the script type are refused before a decode task is made;
        // Delete releases the locked data.
        if (!track->m_dataBytes || RiffGetType(track->m_dataBytes, track->m_data) == SCRIPT_RIFF_TYPE)
            return false;
        track->m_decodeTask =
            DecodeTaskCreate(track->m_file, track->m_data, track->m_dataBytes, SND_FLAG_STREAMING, nullptr);
        ASSERTMSG(track->m_decodeTask, "m_decodeTask");
        return true;
    case SND_MUSIC_PLAYING: {
        if (!track->m_buffer) return true;
        const u32 now = SndGetTimeMs();
        // Frames shorter than the step add up: at 20 ms a frame, the third one passes 50 and the
        // envelope advances by the full 60 ms. The unsigned difference stays right when the clock
        // wraps.
        if (now - track->m_lastUpdate >= ENVELOPE_STEP_MS) {
            const u32 elapsed = now - track->m_lastUpdate;
            track->m_lastUpdate = now;
            if (track->m_info->flags & SND_FLAG_VOLUME_ENVELOPE) {
                TSndEnvelope<i32> &envelope = track->m_info->volumeEnvelope;
                const i32 level = envelope.Evaluate(elapsed);
                if (level != track->m_info->volumeEnvelopeLevel) {
                    track->m_info->volumeEnvelopeLevel = level;
                    SetEffectiveVolume(track);
                }
                // Once the flag is gone the envelope is no longer evaluated and its last level
                // stays in force.
                if (envelope.IsAtEnd()) track->m_info->flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
            // A voice that ended by itself takes the same way out as a stopped one, so the decode
            // task is still wound down before the track is deleted.
            if (!Device()->IsPlaying(track->m_buffer)) MusicStop(track);
        }
        return true;
    }
    case SND_MUSIC_STOPPING: return true;
    case SND_MUSIC_OVER: return false;
    default: FATAL("No valid case for switch variable 'm_state'"); return false;
    }
}

// Deletes from the tail until head and tail are the same track; an empty list is left alone.
void DeleteAfterCurrent() {
    TList<MusicTrack> &tracks = State().tracks;
    while (tracks.Head() && tracks.Tail() != tracks.Head()) Delete(tracks.Tail());
}

void OnVariable(u32 key, i32 value) {
    if (key == SND_VAR_MUSIC_STATE) s_musicState.words[1] = (u32)value;
    if (key == SND_VAR_MAP) s_musicState.words[2] = (u32)value;
}

} // namespace

HMusic SndMusicCreate(const wchar *name, const SndPlayInfo &info) {
    ASSERTMSG(!(info.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    CMusicHandle *object = NEW(CMusicHandle);
    HMusic handle = (HMusic)HandleCreate(object, "HMusic", SND_MUSIC_HANDLE_KEY, nullptr, nullptr);
    // With sound off the caller still gets a valid handle, but one with no track behind it.
    if (SndIsOff()) return handle;
    MusicTrack *track = NEW(MusicTrack);
    track->m_info = NEW(SndPlayInfo)(info);
    track->m_handle = object;
    StrCopy(track->m_name, name, NAME_CHARS);
    track->m_info->flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    track->m_info->category = SndGetMusicCategoryId();
    object->m_track = track;
    TList<MusicTrack> &tracks = State().tracks;
    // Only the head can be sounding, so it alone is stopped. A head flagged against interruption
    // plays to its end while the new track waits.
    if (MusicTrack *current = tracks.Head(); current && !(current->m_info->flags & SND_FLAG_NO_INTERRUPT))
        MusicStop(current);
    tracks.LinkTail(track);
    return handle;
}

void MusicSetVolume(HMusic handle, float volume) {
    ASSERTMSG(handle, "handle");
    auto *object = (CMusicHandle *)HandleGetObject(handle, SND_MUSIC_HANDLE_KEY);
    MusicTrack *track = object ? object->m_track : nullptr;
    if (!track) return;
    track->m_info->volume = SndLinearToMb(volume);
    SetEffectiveVolume(track);
}

// True from creation until the track is deleted, so also while it waits or fades out, not just
// while it is heard.
bool MusicIsActive(HMusic handle) {
    auto *object = handle ? (CMusicHandle *)HandleGetObject(handle, SND_MUSIC_HANDLE_KEY) : nullptr;
    return object && object->m_track;
}

void MusicFadeAll(u32 fadeMs) {
    DeleteAfterCurrent();
    if (MusicTrack *current = State().tracks.Head()) {
        // The length must be set before the stop, which reads it: a request of 5000 ms fades in
        // 3500.
        current->m_fadeMs = std::min(fadeMs, SND_MUSIC_FADE_MAX_MS);
        MusicStop(current);
    }
}

void MusicStopAll() {
    DeleteAfterCurrent();
    if (MusicTrack *current = State().tracks.Head()) MusicStop(current);
}

void MusicShutdownAll() {
    while (MusicTrack *track = State().tracks.Head()) Delete(track);
}

void MusicUpdate() {
    TList<MusicTrack> &tracks = State().tracks;
    MusicTrack *current = tracks.Head();
    if (!current || Step(current)) return;
    Delete(current);
    // With A over and B, C and D waiting, D is taken out, B and C are deleted, and D goes back as
    // the only entry. It opens on the next update.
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

// The words are read when a track opens, not when it is created, so a later call still affects a
// track that is waiting.
void MusicSetScriptOperands(i32 a, i32 b, i32 c) {
    s_musicState.words[3] = (u32)a;
    s_musicState.words[4] = (u32)b;
    s_musicState.words[5] = (u32)c;
}

void MusicRegister() {
    // Static, so that the address given to the seam stays valid after this function returns.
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
    return current ? current->m_state : SND_MUSIC_OVER;
}

u32 MusicGetCurrentFadeMs() {
    MusicTrack *current = State().tracks.Head();
    return current ? current->m_fadeMs : 0;
}
