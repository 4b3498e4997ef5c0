// The sound data cache as the sound instances see it: one entry per sound file and buffer capability set,
// owning the file's playable data (a decoded device buffer, a compiled sound script, or the file data each
// playing instance streams from). Instances attach to their entry and ask it for voices, decode tasks and
// the level of its lip-sync filter. The sound system reaches the cache module through g_sndCacheSeam
// (sndhooks.h), which SndCacheRegister fills.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/sound/snddevice.h"

class CSound;

HANDLE_DECLARE(HDecodeTask);

// The operations sit in this order in the entry's table.
class CSndCache {
public:
    virtual ~CSndCache() = default;
    // Attaches an instance (it leaves the least-recently-used list).
    virtual void AddSound(CSound *sound) = 0;
    // Detaches an instance; the entry becomes evictable when none is left.
    virtual void RemoveSound(CSound *sound) = 0;
    // Takes the entry's buffer bytes out of the cache total (a stream instance gives its ring back).
    virtual void ReleaseBufferBytes() = 0;
    virtual const SndWaveFormat &GetFormat() const = 0;
    virtual const wchar *GetName() const = 0;
    virtual u32 GetFlags() const = 0;
    // A voice playing the cached data (a duplicate of the entry's buffer), null without one.
    virtual SndVoice *GetVoice() = 0;
    // A stream decode task on the entry's file for one streaming instance.
    virtual HDecodeTask CreateDecodeTask() = 0;
    // Whether the task has finished; a finished stream hands out its voice (null: none).
    virtual bool PollDecodeTask(HDecodeTask *task, SndVoice **voice) = 0;
    virtual void Invalidate() = 0;
    // Adds the entry's buffer bytes to the cache total (a stream instance's ring).
    virtual void AddBufferBytes() = 0;
    // Advances the lip-sync filter by ms and keeps its level.
    virtual void UpdateFilter(u32 ms) = 0;
    virtual float GetFilterLevel() const = 0;
    virtual bool HasScript() const = 0;
};

// The cache module, on the frame step's thread. Entries are found by name (case ignored) and by the buffer
// capabilities of the request (SND_FLAG_PAN, SND_FLAG_PITCH, SND_FLAG_3D): one file may have eight entries.
struct SndPlayInfo;
class CSoundHandle;
// The byte limit from the machine's physical memory: below 272 MiB 16 MiB, below 400 MiB 32 MiB, else 64 MiB.
void SndCacheInitialize();
// Deletes every entry.
void SndCacheShutdown();
// Finds or makes the file's entry and attaches a new instance to it (none with SND_FLAG_UNIQUE while the
// entry has one).
void SndCachePlay(const wchar *name, CSoundHandle *handle, u32 flags, const SndPlayInfo &info);
// Loads what waiting entries lack and starts their instances (each frame).
void SndCacheUpdatePending();
// Deletes unused entries, least recently used first, while the cache is at or over its limit.
void SndCacheTrim();
// Deletes every entry that holds device buffers (script entries stay).
void SndCacheFlushAudio();
// Refreshes the volume of every attached instance of the sound type.
void SndCacheForEachSound(u32 type);
u32 SndCacheGetBytes();
u32 SndCacheGetLimit();
// Fills the sound system's cache seam with this module.
void SndCacheRegister();
// Test control: the byte limit until the next SndCacheInitialize.
void SndCacheSetLimit(u32 bytes);
