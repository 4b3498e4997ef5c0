/*
 * Runs sound instances from creation to destruction. The constructor puts an instance in the voice
 * queue; Play then takes a voice from the cache entry, or leaves a looping 3-D sound virtual for
 * SndUpdateVoices to serve by distance, while StartScript moves a scripted one to the time-ordered
 * script queue. Lists, queues, counters and pools sit in one shared state object. Membership is
 * intrusive, so deleting an instance also takes it out of its containers. The bulk teardown relies
 * on every instance being in the voice queue, the script queue or the looping 3-D list.
 */
#include "engine/sound/sndsound.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/priq.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndreverb.h"
#include "engine/sound/sndutility.h"

#include <algorithm>
#include <cmath>

namespace {

// The voice queue keeps its least important instance at the front: keys are -(rank + 1), the largest first.
struct VoiceOrder {
    using Value = i32;
    static bool Before(i32 a, i32 b) { return a > b; }
};

// More instances than this in the voice queue: a new one replaces the front only when it ranks higher.
constexpr u32 VOICE_QUEUE_CAP = 256;

class CSoundImp;

struct InstanceState {
    InstanceState();
    TPriQ<CSoundImp, VoiceOrder> voiceQueue;
    TTimePriQ<CSoundImp> scriptQueue;
    TList<CSoundImp> checkSnd;  // one-shots holding a voice, awaiting their end
    TList<CSoundImp> envelopes; // instances with envelopes or a lip-sync filter
    TList<CSoundImp> looping3d; // looping 3-D instances, which the voice manager gives voices
    TList<CSoundImp> zones;     // reverb zones, most recently touched last
    TArray<CSoundImp *> candidates{64};
    u32 streaming = 0; // streaming instances holding a voice
    u32 live = 0;      // instances alive
    CPool pool;
    CPool handlePool;
};

InstanceState &State() {
    static InstanceState s_state;
    return s_state;
}

SndDevice *Device() {
    return SndGetDevice();
}

float DistanceSq(const MathVec3 &a, const MathVec3 &b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// SetPosition needs this test because comparisons with NaN are false: a NaN distance would pass
// the threshold check and be stored.
bool IsFinite(const MathVec3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class CSoundImp final : public CSound {
public:
    static void *operator new(size_t bytes) { return State().pool.Alloc((u32)bytes, "CSoundImp"); }
    static void operator delete(void *element) { State().pool.Free(element); }

    CSoundImp(CSndCache *entry, CSoundHandle *handle, const SndPlayInfo &info, u32 flags);
    ~CSoundImp() override;

    void DetachHandle() override;
    void SetPosition(const MathVec3 &position) override;
    void SetVolume(float volume) override;
    HSndScriptContext GetContext() const override { return m_context; }
    SndVoice *GetBuffer() const override { return m_buffer; }
    i32 GetVolume() const override { return m_info.effectiveVolume; }
    bool IsVirtual() const override { return m_virtual; }
    bool PrepareStream() override;
    bool Play() override;
    bool IsAlive() const override;
    void StartScript(HSndScriptCode code) override;
    void UpdateTypeVolume(u32 type) override;
    i32 GetVolumeSetting() const override { return m_info.volume; }
    float GetLevel() const override;
    void StopScript(u32 fadeMs) override;

    // Recomputes the effective volume and sends it to the voice when it changed.
    void SendVolume();
    void RefreshOcclusion();
    void MakeVirtual();
    void MakeReal();
    bool IsLooping() const { return (m_info.flags & SND_FLAG_LOOPING) != 0; }

    // The cache entry lists its instances by this first link.
    TLink m_cacheLink;
    TLink m_zoneLink;
    TLink m_checkLink;
    TLink m_envelopeLink;
    TLink m_looping3dLink;
    TPriorityLink<CSoundImp, VoiceOrder> m_voiceLink;
    TTimePriority<CSoundImp> m_scriptLink;
    SndPlayInfo m_info;
    float m_distanceSq = 0;
    CSoundHandle *m_handle = nullptr;
    SndVoice *m_buffer = nullptr;
    HSndScriptContext m_context = nullptr;
    CSndCache *m_entry;
    u32 m_startTime = 0, m_lastEnvelopeTime = 0, m_lastFilterTime = 0; // ms
    HDecodeTask m_decodeTask = nullptr;
    bool m_virtual = false;
    SndEffectProperties m_effect;
    float m_occlusionTarget = 1.0f;
    float m_nextOcclusionTest = 0; // sound clock seconds, 0 never tested
    CSndCategory *m_category = nullptr;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The lists find their links inside an instance by these byte offsets. A further list needs both a
// link member in CSoundImp and a line here.
InstanceState::InstanceState() {
    voiceQueue.SetLinkOffset((i32)offsetof(CSoundImp, m_voiceLink));
    scriptQueue.SetLinkOffset((i32)offsetof(CSoundImp, m_scriptLink));
    checkSnd.SetLinkOffset((i32)offsetof(CSoundImp, m_checkLink));
    envelopes.SetLinkOffset((i32)offsetof(CSoundImp, m_envelopeLink));
    looping3d.SetLinkOffset((i32)offsetof(CSoundImp, m_looping3dLink));
    zones.SetLinkOffset((i32)offsetof(CSoundImp, m_zoneLink));
}
#pragma GCC diagnostic pop

CSoundImp *Imp(CSound *sound) {
    return static_cast<CSoundImp *>(sound);
}

// The order matters: the category id is settled first, the category then supplies the sound type
// if the request named none, and only after that can volume and rank be computed, as both depend
// on the final flags.
CSoundImp::CSoundImp(CSndCache *entry, CSoundHandle *handle, const SndPlayInfo &info, u32 flags)
    : m_info(info), m_entry(entry) {
    ASSERT(entry);
    InstanceState &state = State();
    ++state.live;
    m_info.flags = flags;
    SndEffectDefaults(&m_effect);
    if (handle) {
        handle->m_instance = this;
        m_handle = handle;
    }
    entry->AddSound(this);
    if (!(flags & SND_FLAG_CATEGORY)) {
        m_info.category = SndGetDefaultCategoryId();
        flags |= SND_FLAG_CATEGORY;
    }
    // SndComputeVolume adds the envelope level unconditionally, so a request without the volume
    // flag has it zeroed.
    if (!(flags & SND_FLAG_VOLUME)) m_info.volumeEnvelopeLevel = 0;
    if (flags & (SND_FLAG_LIPSYNC | SND_FLAG_ENVELOPES)) {
        state.envelopes.LinkTail(this);
        if (flags & SND_FLAG_PITCH_ENVELOPE) m_info.pitch = m_info.pitchEnvelope.Evaluate(0);
        if (flags & SND_FLAG_PAN_ENVELOPE) m_info.pan = m_info.panEnvelope.Evaluate(0);
        if (flags & SND_FLAG_VOLUME_ENVELOPE) m_info.volumeEnvelopeLevel = m_info.volumeEnvelope.Evaluate(0);
    }
    m_category = SndFindCategory(m_info.category);
    if (!(flags & SND_TYPE_MASK)) flags |= m_category->GetSoundType();
    m_info.flags = flags;
    SendVolume();
    // Rank 0 gives key -1 and rank 4 gives -5; the larger key comes first, so the rank 0 instance
    // is at the front.
    m_voiceLink.SetPriority(-(i32)(SndGetPriorityRank(flags) + 1));
    state.voiceQueue.Add(this);
}

// Gives back only what was acquired: stream bytes and the streaming count need both the flag and a
// voice, and the category count needs SND_FLAG_COUNTED. Looping 3-D instances leave Play before
// that flag is set.
CSoundImp::~CSoundImp() {
    InstanceState &state = State();
    DetachHandle();
    if ((m_info.flags & SND_FLAG_STREAMING) && m_buffer) {
        m_entry->ReleaseBufferBytes();
        --state.streaming;
    }
    m_entry->RemoveSound(this);
    if (m_buffer) {
        Device()->Release(m_buffer);
        m_buffer = nullptr;
    }
    if (m_info.flags & SND_FLAG_COUNTED) {
        ASSERTMSG(m_category->GetNumPlaying(), "m_category->GetNumPlaying()");
        m_category->RemovePlaying();
    }
    HandleCloseSafe(m_context);
    HandleCloseSafe(m_decodeTask);
    --state.live;
    // The links take the instance out of its lists and queues as they go.
}

void CSoundImp::DetachHandle() {
    if (!m_handle) return;
    m_handle->m_instance = nullptr;
    m_handle = nullptr;
}

void CSoundImp::SetPosition(const MathVec3 &position) {
    if (!(m_info.flags & SND_FLAG_MOVING)) return;
    // A position that is no point at all keeps the last one.
    if (!IsFinite(position)) return;
    // The distance is taken from the last accepted position, so small steps add up: with a squared
    // threshold of 1, steps of 0.4 are ignored twice and the third, at 1.2 (squared 1.44), is
    // taken.
    if (DistanceSq(position, m_info.position) < SndGetDetailPreset().moveThresholdSq) return;
    m_info.position = position;
    SndMarkDirty();
    if (m_buffer) Device()->SetPosition(m_buffer, position);
    if (m_context) g_sndScriptSeam.Get()->setPosition(m_context, position);
}

void CSoundImp::SetVolume(float volume) {
    m_info.volume = SndLinearToMb(volume);
    SendVolume();
    if (m_context) g_sndScriptSeam.Get()->setVolume(m_context, volume);
}

// Without a voice the new value is just stored; Play and MakeReal compute it afresh before they
// hand m_info to the device.
void CSoundImp::SendVolume() {
    const i32 volume = SndComputeVolume(m_info);
    if (volume == m_info.effectiveVolume) return;
    m_info.effectiveVolume = volume;
    if (m_buffer) Device()->SetVolume(m_buffer, volume);
}

void CSoundImp::RefreshOcclusion() {
    SndUpdateOcclusion(m_info.position, m_category->GetEffects(), &m_effect, &m_occlusionTarget,
                       &m_nextOcclusionTest);
}

// Called repeatedly: the first call creates the decode task and returns false, later calls poll
// it. True means the task has finished, not that it worked: without a voice the entry is
// invalidated and m_buffer stays null.
bool CSoundImp::PrepareStream() {
    if (!m_decodeTask) {
        ASSERTMSG(!(m_info.flags & SND_FLAG_STREAMING), "!(m_info.flags & SND_FLAG_STREAMING)");
        m_decodeTask = m_entry->CreateDecodeTask();
        m_info.flags |= SND_FLAG_STREAMING;
        return false;
    }
    SndVoice *voice = nullptr;
    if (!m_entry->PollDecodeTask(&m_decodeTask, &voice)) return false;
    if (voice) {
        m_buffer = voice;
        m_entry->AddBufferBytes();
        ++State().streaming;
    } else {
        m_entry->Invalidate();
    }
    return true;
}

bool CSoundImp::Play() {
    ASSERTMSG(m_category, "m_category");
    InstanceState &state = State();
    const u32 now = SndGetTimeMs();
    m_startTime = m_lastEnvelopeTime = m_lastFilterTime = now;
    const SndWaveFormat &format = m_entry->GetFormat();
    // A sound with several channels loses its 3-D flags and goes on as a 2-D one, so it skips the
    // range test and the looping 3-D list below.
    if ((m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVING)) && format.channels > 1) {
        m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);
        LogPrintf(0, u"CSoundImp: 3d sound not mono (%s)", m_entry->GetName());
    }
    const bool streaming = (m_info.flags & SND_FLAG_STREAMING) != 0;
    if (m_info.flags & SND_FLAG_3D) {
        // No voice is taken here. The instance is linked to this list first, because MakeVirtual
        // removes it from the voice queue; SndUpdateVoices decides later whether it gets a voice.
        if (IsLooping()) {
            state.looping3d.LinkTail(this);
            MakeVirtual();
            return true;
        }
        if (!streaming && !SndIsInRange(m_info, &m_distanceSq)) return false;
    }
    // This instance already counts, having joined in the constructor, so it may itself be the
    // front. At 256 entries a front of rank 3 is deleted for a newcomer of rank 5, but a front of
    // equal rank keeps its place.
    if (state.voiceQueue.Count() >= VOICE_QUEUE_CAP) {
        CSoundImp *front = state.voiceQueue.Root();
        if (front == this || SndGetPriorityRank(front->m_info.flags) >= SndGetPriorityRank(m_info.flags))
            return false;
        delete front;
    }
    if (m_category->GetNumPlaying() >= m_category->GetLimit()) return false;
    if (!streaming) {
        ASSERTMSG(!m_buffer, "!m_buffer");
        m_buffer = m_entry->GetVoice();
    }
    // A stream that came without a voice has nothing to play either.
    if (!m_buffer) return false;
    // Flag and count change together, after the last point of failure, so that the destructor
    // takes back exactly one.
    m_info.flags |= SND_FLAG_COUNTED;
    m_category->AddPlaying();
    if (!IsLooping()) state.checkSnd.LinkTail(this);
    m_info.effectiveVolume = SndComputeVolume(m_info);
    if (m_info.flags & SND_FLAG_3D) {
        RefreshOcclusion();
        Device()->SetBufferEffects(m_buffer, m_effect);
        SndMarkDirty();
    }
    Device()->Play(m_info, format, m_buffer);
    return true;
}

bool CSoundImp::IsAlive() const {
    return m_virtual || m_context || (m_buffer && Device()->IsPlaying(m_buffer));
}

// Leaving the voice queue keeps a scripted sound out of its cap and its evictions. The due time is
// now, so the next SndRunScripts pass runs the script.
void CSoundImp::StartScript(HSndScriptCode code) {
    ASSERTMSG(!m_buffer, "!m_buffer");
    ASSERTMSG(!m_context, "!m_context");
    m_context = g_sndScriptSeam.Get()->contextCreate(code, m_info.position, m_info.distance, m_info.flags);
    m_voiceLink.Unlink();
    m_scriptLink.SetPriority(SndGetTimeMs());
    State().scriptQueue.Add(this);
}

void CSoundImp::UpdateTypeVolume(u32 type) {
    if ((m_info.flags & SND_TYPE_MASK) == type) SendVolume();
}

float CSoundImp::GetLevel() const {
    if (m_context) return g_sndScriptSeam.Get()->getFilterLevel(m_context);
    return m_entry->GetFilterLevel();
}

void CSoundImp::StopScript(u32 fadeMs) {
    if (m_context) g_sndScriptSeam.Get()->stop(m_context, fadeMs);
}

// A stream keeps its voice, because the destructor returns its bytes and its streaming count only
// while m_buffer is set. The instance must already be on the looping 3-D list, or no container
// would reach it.
void CSoundImp::MakeVirtual() {
    m_virtual = true;
    m_voiceLink.Unlink();
    if (m_buffer && !(m_info.flags & SND_FLAG_STREAMING)) {
        Device()->Release(m_buffer);
        m_buffer = nullptr;
    }
}

// Volume and occlusion are recomputed because SndReapplyVolumes and SndUpdateOcclusion walk the
// voice queue and so pass over virtual instances.
void CSoundImp::MakeReal() {
    m_virtual = false;
    State().voiceQueue.Add(this);
    if (m_buffer) return; // a stream keeps its voice
    m_buffer = m_entry->GetVoice();
    if (!m_buffer) return;
    m_info.effectiveVolume = SndComputeVolume(m_info);
    RefreshOcclusion();
    Device()->SetBufferEffects(m_buffer, m_effect);
    SndMarkDirty();
    Device()->Play(m_info, m_entry->GetFormat(), m_buffer);
}

} // namespace

// The pointer is copied first because DetachHandle clears m_instance. Detaching before the delete
// also keeps the instance's destructor from writing into this dying handle.
CSoundHandle::~CSoundHandle() {
    CSound *instance = m_instance;
    if (!instance) return;
    instance->DetachHandle();
    if (instance->GetContext() || Imp(instance)->IsLooping()) delete instance;
}

void *CSoundHandle::operator new(size_t bytes) {
    return State().handlePool.Alloc((u32)bytes, "CSoundHandle");
}

void CSoundHandle::operator delete(void *element) {
    State().handlePool.Free(element);
}

CSound *SndCreateInstance(CSndCache *entry, CSoundHandle *handle, const SndPlayInfo &info, u32 flags) {
    return new CSoundImp(entry, handle, info, flags);
}

i32 SndGetInstanceCacheLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CSoundImp, m_cacheLink);
#pragma GCC diagnostic pop
}

// The first cast makes the sum 64-bit, so extreme settings cannot overflow before the clamp. Type
// -600, setting -1200, envelope 0 and category -300 give -2100; a sum of +200 becomes 0.
i32 SndComputeVolume(const SndPlayInfo &info) {
    if (!SndGetAppActive() && !SndGetGlobalFocus()) return SND_MB_SILENCE;
    i64 volume = (i64)SndGetTypeVolumeMb(info.flags & SND_TYPE_MASK) + info.volume + info.volumeEnvelopeLevel;
    if (info.flags & SND_FLAG_CATEGORY) volume += SndFindCategory(info.category)->GetVolume();
    return (i32)std::clamp<i64>(volume, SND_MB_SILENCE, 0);
}

bool SndIsDroppable(u32 flags) {
    const u32 type = flags & SND_TYPE_MASK;
    return !(flags & SND_FLAG_LOOPING) && type != SND_TYPE_MUSIC && type != SND_TYPE_DIALOG;
}

// Leaves *distanceSq untouched for 2-D sounds. The comparison is strict, so a sound exactly at the
// edge is out of range.
bool SndIsInRange(const SndPlayInfo &info, float *distanceSq) {
    if (!(info.flags & SND_FLAG_3D)) return true;
    const float d2 = DistanceSq(SndGetListener().position, info.position);
    *distanceSq = d2;
    float r2 = SndGetAudibleRangeSq();
    // A sound with a reference distance of its own is heard as far as the devices play it: the maximum-
    // distance factor times its distance instead of the default distance.
    if ((info.flags & SND_FLAG_DISTANCE) && info.distance != 0) {
        // Twice the default distance gives scale 2 and r2 times 4, as the range is kept squared. A
        // distance of 0 keeps the default range, since scaling by it would put the sound out of
        // range everywhere.
        const float scale = info.distance / SndGetDefaultDistance();
        r2 *= scale * scale;
    }
    return d2 < r2;
}

// Deletes ended sounds from the head until it meets a live one, which moves to the tail and ends
// the pass. Each call thus finds at most one live sound: with A live and B ended, the first call
// leaves B, A and the next deletes B.
void SndCheckOneShots() {
    InstanceState &state = State();
    const u32 now = SndGetTimeMs();
    while (CSoundImp *head = state.checkSnd.Head()) {
        // A timed loop ends by the clock and not by its voice: started at 1000 with loopTime 500,
        // it goes at 1500. The unsigned difference stays right when the millisecond clock wraps.
        const bool alive = (head->m_info.flags & SND_FLAG_LOOP_TIMED)
                               ? now - head->m_startTime < head->m_info.loopTime
                               : head->IsAlive();
        if (!alive) {
            delete head;
            continue;
        }
        state.checkSnd.LinkTail(head);
        break;
    }
}

void SndRunScripts() {
    InstanceState &state = State();
    const SndScriptProcs *scripts = g_sndScriptSeam.Get();
    const u32 now = SndGetTimeMs();
    while (CSoundImp *front = state.scriptQueue.Root()) {
        // The signed difference keeps the order right across a clock wrap: a due time of 5 with
        // now at 0xFFFFFFF0 gives 21, so the script still waits.
        if ((i32)(front->m_scriptLink.GetPriority() - now) > 0) break;
        const u32 delay = scripts->run(front->m_context);
        if (scripts->takeReverbChanged(front->m_context)) SndReverbZoneTouch(front);
        if (!delay) {
            delete front;
            continue;
        }
        // The delay is at least 1 here, so the new due time lies after now and the same script
        // does not run again in this pass.
        front->m_scriptLink.SetPriority(now + delay);
    }
}

// Shares out voices in two passes: the first gathers the looping 3-D sounds in range and makes the
// others virtual, the second admits the nearest of each category up to its limit. With a limit of
// 2 and squared distances 4, 9 and 25, the first two are real and the third is virtual.
void SndUpdateVoices() {
    InstanceState &state = State();
    TArray<CSoundImp *> &candidates = state.candidates;
    candidates.Truncate(0);
    for (CSoundImp *sound = state.looping3d.Head(); sound; sound = state.looping3d.Next(sound)) {
        if (SndIsInRange(sound->m_info, &sound->m_distanceSq)) {
            candidates.Add(sound);
        } else if (!sound->m_context && !sound->m_virtual) {
            sound->MakeVirtual();
        }
    }
    // Grouping by category lets a single running counter serve all the limits in the loop below.
    std::sort(candidates.Ptr(), candidates.Term(), [](const CSoundImp *a, const CSoundImp *b) {
        if (a->m_info.category != b->m_info.category) return a->m_info.category < b->m_info.category;
        return a->m_distanceSq < b->m_distanceSq;
    });
    u32 category = 0;
    i32 admitted = 0;
    for (u32 i = 0; i < candidates.Count(); ++i) {
        CSoundImp *sound = candidates[i];
        if (!i || sound->m_info.category != category) {
            category = sound->m_info.category;
            admitted = 0;
        }
        if (admitted < sound->m_category->GetLimit()) {
            ++admitted;
            if (!sound->m_context && sound->m_virtual) sound->MakeReal();
        } else if (!sound->m_context && !sound->m_virtual) {
            sound->MakeVirtual();
        }
    }
}

void SndUpdateEnvelopes() {
    InstanceState &state = State();
    const u32 now = SndGetTimeMs();
    const u32 step = SndGetDetailPreset().fadeStepMs;
    CSoundImp *next;
    for (CSoundImp *sound = state.envelopes.Head(); sound; sound = next) {
        next = state.envelopes.Next(sound);
        SndPlayInfo &info = sound->m_info;
        // With a step of 50 ms and frames 20 ms apart, the passes at 20 and 40 are skipped and the
        // one at 60 advances by 60. While there is no voice the time gathers and is applied in one
        // go later.
        if ((info.flags & SND_FLAG_ENVELOPES) && now - sound->m_lastEnvelopeTime >= step && sound->m_buffer) {
            const u32 advance = now - sound->m_lastEnvelopeTime;
            sound->m_lastEnvelopeTime = now;
            if (info.flags & SND_FLAG_VOLUME_ENVELOPE) {
                info.volumeEnvelopeLevel = info.volumeEnvelope.Evaluate(advance);
                sound->SendVolume();
                if (info.volumeEnvelope.IsAtEnd()) info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
            if (info.flags & SND_FLAG_PITCH_ENVELOPE) {
                info.pitch = info.pitchEnvelope.Evaluate(advance);
                const float hz =
                    std::max(0.0f, info.pitch) * (float)sound->m_entry->GetFormat().samplesPerSec;
                // A pitch of 1.5 at 44100 samples per second gives 66150 Hz. The cap is the
                // largest float below 2^32, as converting a larger one to u32 is undefined.
                Device()->SetFrequency(sound->m_buffer, (u32)std::min(hz, 4294967040.0f));
                if (info.pitchEnvelope.IsAtEnd()) info.flags &= ~SND_FLAG_PITCH_ENVELOPE;
            }
            if (info.flags & SND_FLAG_PAN_ENVELOPE) {
                info.pan = info.panEnvelope.Evaluate(advance);
                Device()->SetPan(sound->m_buffer, info.pan);
                if (info.panEnvelope.IsAtEnd()) info.flags &= ~SND_FLAG_PAN_ENVELOPE;
            }
        }
        if (!(info.flags & (SND_FLAG_ENVELOPES | SND_FLAG_LIPSYNC))) {
            state.envelopes.Unlink(sound);
            continue;
        }
        if ((info.flags & SND_FLAG_LIPSYNC) && sound->IsAlive()) {
            const u32 advance = now - sound->m_lastFilterTime;
            sound->m_lastFilterTime = now;
            sound->m_entry->UpdateFilter(advance ? advance : 1);
        }
    }
}

void SndUpdateOcclusion() {
    InstanceState &state = State();
    SndOcclusionBeginPass();
    for (u32 i = 0; i < state.voiceQueue.Count(); ++i) {
        CSoundImp *sound = state.voiceQueue[i];
        if (!sound->m_buffer) continue;
        sound->RefreshOcclusion();
        Device()->SetBufferEffects(sound->m_buffer, sound->m_effect);
    }
}

// Instances outside the voice queue are not reached; virtual ones recompute their volume in
// MakeReal.
void SndReapplyVolumes() {
    InstanceState &state = State();
    for (u32 i = 0; i < state.voiceQueue.Count(); ++i) state.voiceQueue[i]->SendVolume();
}

void SndFadeAllVoices(u32 fadeMs) {
    InstanceState &state = State();
    const SndDecodeProcs *decode = g_sndDecodeSeam.Get();
    for (u32 i = 0; i < state.voiceQueue.Count(); ++i) {
        CSoundImp *sound = state.voiceQueue[i];
        if (!sound->m_virtual && sound->m_buffer)
            decode->fadeOutVoice(sound->m_buffer, fadeMs, sound->m_info.effectiveVolume);
    }
}

// Scripted instances have their scripts stopped but are not deleted here, unlike in
// SndDestroyAllInstances. The closing loops end because each delete unlinks its instance.
void SndStopAllInstances() {
    InstanceState &state = State();
    // Stopping a script stops the sounds it started, which may be scripted instances of this queue: the
    // contexts are held by handles of their own while they are stopped.
    TArray<HSndScriptContext> contexts;
    for (u32 i = 0; i < state.scriptQueue.Count(); ++i) {
        if (HSndScriptContext context = state.scriptQueue[i]->m_context)
            contexts.Add((HSndScriptContext)HandleDuplicate(context));
    }
    for (u32 i = 0; i < contexts.Count(); ++i) {
        g_sndScriptSeam.Get()->stop(contexts[i], 0);
        HandleClose(contexts[i]);
    }
    while (CSoundImp *sound = state.voiceQueue.Root()) delete sound;
    while (CSoundImp *sound = state.looping3d.Head()) delete sound;
}

// The live count must be 0 before the pool is freed, or remaining instances would lose their
// memory. Handles survive this with a null m_instance, as they have a pool of their own.
void SndDestroyAllInstances() {
    InstanceState &state = State();
    while (CSoundImp *sound = state.scriptQueue.Root()) delete sound;
    while (CSoundImp *sound = state.voiceQueue.Root()) delete sound;
    while (CSoundImp *sound = state.looping3d.Head()) delete sound;
    ASSERTMSG(!state.live, "!s_liveSounds");
    state.pool.FreeAll("CSoundImp");
}

u32 SndGetQueuedCount() {
    return State().voiceQueue.Count();
}

u32 SndGetStreamingCount() {
    return State().streaming;
}

u32 SndGetScriptWaitingCount() {
    return State().scriptQueue.Count();
}

bool SndHasOneShots() {
    return State().checkSnd.Head() != nullptr;
}

CSndCategory *SndInstanceGetCategory(const CSound *sound) {
    return static_cast<const CSoundImp *>(sound)->m_category;
}

// Linking again moves an instance already on the list to its end, which keeps the list in order of
// last touch.
void SndReverbZoneTouch(CSound *sound) {
    State().zones.LinkTail(Imp(sound));
}

u32 SndGetReverbZones(CSound **zones, u32 max) {
    InstanceState &state = State();
    u32 count = 0;
    for (CSoundImp *sound = state.zones.Head(); sound && count < max; sound = state.zones.Next(sound))
        zones[count++] = sound;
    return count;
}
