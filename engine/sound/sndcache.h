// The sound data cache as the sound instances see it: one entry per sound file and buffer capability set,
// owning the file's playable data (a decoded device buffer, a compiled sound script, or the file data each
// playing instance streams from). Instances attach to their entry and ask it for voices, decode tasks and
// the level of its lip-sync filter. The cache module itself sits behind g_sndCacheSeam (sndhooks.h).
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
