// Sound instances: one for every requested sound that has not ended, carrying its request, the voice it
// plays on, its category, its place in the queues that decide which sounds get voices, its envelopes and,
// for scripts, its script context. The data cache makes them when a request arrives and starts them when
// the data is ready; the sound system owns them, and an HSound handle only points at one.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"

class CSndCategory;

// The instance interface; the operations sit in this order in its table.
class CSound {
public:
    virtual ~CSound() = default;
    // The handle and the instance forget each other.
    virtual void DetachHandle() = 0;
    // Moves a SND_FLAG_MOVING sound (small moves below the listener's move threshold are ignored).
    virtual void SetPosition(const MathVec3 &position) = 0;
    // Volume 0..1; the effective volume is recomputed and sent when it changed.
    virtual void SetVolume(float volume) = 0;
    virtual HSndScriptContext GetContext() const = 0;
    virtual SndVoice *GetBuffer() const = 0;
    virtual i32 GetVolume() const = 0; // the effective volume, millibels
    // No voice because out of range or over its category's limit (the voice manager decides).
    virtual bool IsVirtual() const = 0;
    // Starts or polls the instance's stream: true once the stream is ready to play.
    virtual bool PrepareStream() = 0;
    // Starts the instance once its data is ready; false when it cannot play (its creator then deletes it).
    virtual bool Play() = 0;
    // Virtual, scripted, or its voice still playing.
    virtual bool IsAlive() const = 0;
    virtual void StartScript(HSndScriptCode code) = 0;
    // Recomputes and sends the effective volume of an instance of the given sound type.
    virtual void UpdateTypeVolume(u32 type) = 0;
    virtual i32 GetVolumeSetting() const = 0; // the volume field, millibels
    virtual float GetLevel() const = 0;       // lip-sync level
    virtual void StopScript(u32 fadeMs) = 0;
};

// The object behind an HSound: it points at its instance until one of them goes. When its last handle is
// closed a looping or scripted instance goes with it; a one-shot plays on.
class CSoundHandle : public CRefObject {
public:
    ~CSoundHandle() override;
    static void *operator new(size_t bytes);
    static void operator delete(void *element);

    CSound *m_instance = nullptr;
};

// Instance set-up (called by the cache): takes the request, links with the handle object (if any) and the
// entry, resolves the category and queues the instance for a voice.
CSound *SndCreateInstance(CSndCache *entry, CSoundHandle *handle, const SndPlayInfo &info, u32 flags);
// The offset of the link an entry lists its instances by, from the instance's address.
i32 SndGetInstanceCacheLinkOffset();

// The effective volume of a request: silence while the application is inactive without global focus, else
// type volume + volume + volume offset (+ the category's volume with SND_FLAG_CATEGORY), -10000..0.
i32 SndComputeVolume(const SndPlayInfo &info);
// Neither looping nor music nor dialog: the cache may skip such a sound.
bool SndIsDroppable(u32 flags);
// 2-D sounds are always in range; a 3-D one when its squared distance to the listener (returned) is below
// the audible range squared (times its own distance squared with SND_FLAG_DISTANCE).
bool SndIsInRange(const SndPlayInfo &info, float *distanceSq);

// The frame step's operations, in the order the step runs them.
void SndCheckOneShots();
void SndRunScripts();
void SndUpdateVoices(); // the voice manager, at 3-D updates
void SndUpdateEnvelopes();
void SndUpdateOcclusion();

// Bulk operations.
void SndReapplyVolumes();          // every queued instance's effective volume recomputed and sent
void SndFadeAllVoices(u32 fadeMs); // every audible voice handed to the decode thread to fade out
void SndStopAllInstances();        // re-initialisation: scripts stopped, queued and looping 3-D destroyed
void SndDestroyAllInstances();     // shutdown and SndStopAll: every instance destroyed, the pool freed

// Counts for the statistics: instances in the voice queue, those of them streaming, scripted instances
// waiting, and one-shots awaiting their end.
u32 SndGetQueuedCount();
u32 SndGetStreamingCount();
u32 SndGetScriptWaitingCount();
bool SndHasOneShots();

// The instance's category.
CSndCategory *SndInstanceGetCategory(const CSound *sound);
// The first reverb zones (instances whose script chose a preset), least recently touched first; at most max.
u32 SndGetReverbZones(CSound **zones, u32 max);
