/*
 * A software mixer behind the SndDevice interface: it resamples, pans and sums 16-bit PCM voices
 * into interleaved stereo and hands the result to a PsoOutput. CreateSound and DuplicateBuffer put
 * voices in a list, Play and the setters change their state, and MixLocked walks the list to
 * produce each block. For an ALSA output a thread started by Init drives the mixing; for a WAV
 * output the caller's Update does, paced by the clock. MixRender mixes on demand into the caller's
 * buffer. One mutex per device guards the voice list and the mixing state, while reference counts
 * are atomic. Shutdown joins the thread before it closes the output.
 */
#include "engine/sound/mixdev/mixdev.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/sndhooks.h"
#include "platform/soundout/psoundout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The sample holder voices share: the PCM and its format.
struct MixSample {
    // Counts voices, not callers: it starts at 1 for the creating voice, DuplicateBuffer adds one,
    // and the release of the last voice deletes the sample.
    std::atomic<u32> refs{1};
    std::vector<u8> data;
    SndWaveFormat format{};
};

// One playing position over a shared sample. The device's list holds raw pointers to these, so a
// voice must leave the list before it is deleted.
struct MixVoice {
    std::atomic<u32> refs{1};
    MixSample *sample = nullptr;
    u32 flags = 0;
    bool playing = false;
    bool looping = false;
    // The high 32 bits are the frame index and the low 32 the fraction, so 0x180000000 is frame
    // 1.5.
    u64 cursor = 0; // frames, 32.32 fixed point
    u32 frequency = 0;
    float gain = 1.0f; // from the volume
    float pan = 0.0f;
    MathVec3 position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
};

// SndVoice is only an opaque handle here. The cast checks nothing, so the handle must come from
// CreateSound or DuplicateBuffer.
MixVoice *AsMix(SndVoice *voice) {
    return reinterpret_cast<MixVoice *>(voice);
}
SndVoice *AsSnd(MixVoice *voice) {
    return reinterpret_cast<SndVoice *>(voice);
}

constexpr char UNKNOWN_VENDOR[] = "Unknown Vendor";
constexpr MathVec3 LISTENER_UP = {0.0f, 0.0f, -1.0f};
constexpr u32 SPEC_CHARS = 512;

// The mixing buffers of the kit's Init: 1024-frame periods, how many by the sound variables and detail.
u32 ChoosePeriods() {
    // The first match wins: the WINMM variable overrides the fast buffer, and both override the
    // detail level. More periods mean more buffered sound and a longer delay.
    if (SndGetGlobalVariable(SND_VAR_WINMM)) return 10;
    if (SndGetGlobalVariable(SND_VAR_FAST_BUFFER)) return 4;
    const u32 level = SndGetDetailLevel();
    return level <= 1 ? 8 : level == 2 ? 6 : 4;
}

// The output setting: the environment, else the user's registry value, else the sound card.
void ReadOutputSetting(char *spec, u32 chars) {
    // A variable that is set but empty counts as unset and falls through to the registry.
    if (const char *env = getenv(MIX_OUTPUT_ENV); env && *env) {
        snprintf(spec, chars, "%s", env);
        return;
    }
    // Zeroed so that a read that writes nothing leaves an empty string, which selects "alsa".
    wchar value[SPEC_CHARS] = {};
    OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ);
    OsRegGetString(key, u"SoundOutput", arrsize(value), value);
    OsRegCloseKey(key);
    if (value[0]) {
        StrToUtf8(spec, value, chars);
    } else {
        snprintf(spec, chars, "alsa");
    }
}

// Equal-power pan normalised so that the middle keeps both sides whole: a side falls to 0 at the far end.
void PanGains(float pan, float *left, float *right) {
    if (pan == 0.0f) {
        *left = *right = 1.0f;
        return;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    // Maps -1..1 to 0..pi/2. For pan 0.5 the angle is about 1.178, giving left 0.541 and right
    // 1.307, which is cut to 1: the near side stays whole while the far side fades.
    const float angle = (pan + 1.0f) * (float)M_PI * 0.25f;
    *left = std::min(1.0f, std::sqrt(2.0f) * std::cos(angle));
    *right = std::min(1.0f, std::sqrt(2.0f) * std::sin(angle));
    // The cosine of a rounded pi/2 is not exactly 0, so the far side is silenced explicitly.
    if (pan == 1.0f) *left = 0.0f;
    if (pan == -1.0f) *right = 0.0f;
}

class MixDevice : public SndDevice {
public:
    void AddRef(SndVoice *voice) override {
        ASSERTMSG(voice, "fmodsound");
        AsMix(voice)->refs.fetch_add(1);
    }
    // Accepts only 16-bit PCM with one or two channels and a nonzero rate, and returns null
    // otherwise. Without data the sample starts as silence that the caller can fill through Lock.
    SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) override {
        if (!data) ASSERTMSG(bytes <= MIX_SILENT_BYTES, "arrsize(buffer) >= bytes");
        if (format.formatTag != SND_FORMAT_PCM || format.bitsPerSample != 16 || !format.channels ||
            format.channels > 2 || !format.samplesPerSec)
            return nullptr;
        MixSample *sample = NEW(MixSample);
        sample->format = format;
        // Computed here, 2 bytes for mono and 4 for stereo, whatever the caller passed. Frame
        // counts divide by it, so it must never be 0.
        sample->format.blockAlign = (u16)(2 * format.channels);
        sample->data.assign(bytes, 0);
        if (data) memcpy(sample->data.data(), data, bytes);
        MixVoice *voice = NEW(MixVoice);
        voice->sample = sample;
        voice->flags = flags;
        voice->frequency = format.samplesPerSec;
        // Streaming voices loop because their buffer is used as a ring that the caller keeps
        // refilling.
        voice->looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIMED | SND_FLAG_STREAMING)) != 0;
        // The voice is complete before it enters the list, so the mixing thread cannot meet one
        // half set up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voices.push_back(voice);
        return AsSnd(voice);
    }
    void Shutdown() override { StopOutput(); }
    SndVoice *DuplicateBuffer(SndVoice *voice) override {
        ASSERTMSG(voice, "fmodsound");
        MixVoice *old = AsMix(voice);
        MixVoice *copy = NEW(MixVoice);
        // The copy shares the PCM, so data written through one voice's Lock is heard in both.
        // Volume, pan, position and cursor are not taken over, and the frequency goes back to the
        // sample's own rate.
        old->sample->refs.fetch_add(1);
        copy->sample = old->sample;
        copy->flags = old->flags;
        copy->frequency = old->sample->format.samplesPerSec;
        copy->looping = (old->flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIMED | SND_FLAG_STREAMING)) != 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voices.push_back(copy);
        return AsSnd(copy);
    }
    u32 HasFailed() override { return m_failed.load() ? 1 : 0; }
    const char *GetName() override { return m_name; }
    const char *GetVendor() override { return UNKNOWN_VENDOR; }
    bool GetPosition(SndVoice *voice, u32 *position) override {
        ASSERTMSG(voice, "fmodsound");
        std::lock_guard<std::mutex> lock(m_mutex);
        MixVoice *v = AsMix(voice);
        // The result is a byte offset: frame 1000 of a stereo sample gives 4000. The remainder is
        // needed because a looping cursor may rest past the end until the next mixed frame wraps
        // it. An empty sample gives 0.
        const u64 count = v->sample->data.size() / v->sample->format.blockAlign;
        *position = count ? (u32)((v->cursor >> 32) % count) * v->sample->format.blockAlign : 0;
        return true;
    }
    bool Init() override {
        char spec[SPEC_CHARS];
        ReadOutputSetting(spec, sizeof(spec));
        if (SndGetGlobalVariable(SND_VAR_ASIO))
            LogPrintfA(1, "Sound: no ASIO output here; the setting is ignored");
        m_periods = ChoosePeriods();
        char error[256];
        PsoOutput *output = PsoOpen(spec, MIX_RATE, MIX_PERIOD_FRAMES, m_periods, error, sizeof(error));
        if (!output) {
            LogPrintfA(2, "Sound output: %s", error);
            LogPrintfA(2, "Unable to initialize FMod.");
            return false;
        }
        snprintf(m_name, sizeof(m_name), "%s", PsoGetName(output));
        m_failed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_output = output;
            m_startMs = ExeTimeGetMs();
        }
        // The flag is shared by both devices, so the section is added once even if each is
        // initialized.
        if (!s_reported) {
            s_reported = true;
            // The output's card (or file) in the place of the driver's description, then the voices.
            char text[512];
            snprintf(text, sizeof(text),
                     "Description  = %s\r\n3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\n"
                     "Device count = %i\r\n",
                     m_name, 0, 0, "None", 1);
            ErrLogAddSection("DirectSound Device Info", text);
        }
        // Only ALSA gets a thread; a WAV output advances through Update. m_running must be set
        // first, because the thread tests it before its first block and would leave at once.
        if (PsoGetKind(output) == PSO_KIND_ALSA) {
            m_running = true;
            m_thread = ThreadCreate(MixThreadProc, this, u"SndMixer");
        }
        return true;
    }
    bool Lock(SndVoice *voice, u32 offset, u32 bytes, void **region1, u32 *length1, void **region2,
              u32 *length2) override {
        ASSERTMSG(voice && AsMix(voice)->sample, "fmodsound && fmodsound->GetSound()");
        std::vector<u8> &data = AsMix(voice)->sample->data;
        const u32 size = (u32)data.size();
        if (!size || bytes > size) return false;
        // The buffer is treated as a ring, so a range may come back in two parts. With size 1000,
        // offset 900 and 300 bytes, region 1 is the last 100 bytes and region 2 the first 200. The
        // pointers lead straight into the PCM, which keeps its size after CreateSound, so they
        // hold while the sample lives.
        offset %= size;
        const u32 first = std::min(bytes, size - offset);
        *region1 = data.data() + offset;
        *length1 = first;
        if (region2) *region2 = bytes > first ? data.data() : nullptr;
        if (length2) *length2 = bytes - first;
        return true;
    }
    // Starts the voice from its first frame, even if it is already playing. Pan, pitch and 3-D
    // values change only when their flag is set; otherwise the voice keeps those from before.
    void Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) override {
        ASSERTMSG(voice && AsMix(voice)->sample, "fmodsound && fmodsound->GetSound()");
        MixVoice *v = AsMix(voice);
        std::lock_guard<std::mutex> lock(m_mutex);
        v->gain = Gain(info.effectiveVolume);
        if (info.flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING)) v->looping = true;
        if (info.flags & SND_FLAG_PAN) v->pan = info.pan;
        // Pitch scales the rate of the format passed in, not the current frequency: 22050 at 1.5
        // gives 33075.
        if (info.flags & SND_FLAG_PITCH) v->frequency = (u32)((float)format.samplesPerSec * info.pitch);
        // VoiceGains looks at the flags given at creation, so these values are heard only on a
        // voice that was also created as 3-D. With the default factors a distance of 600 gives a
        // range of 90 to 9000.
        if (info.flags & SND_FLAG_3D) {
            const float distance = (info.flags & SND_FLAG_DISTANCE) ? info.distance : m_defaultDistance;
            v->minDistance = distance * m_minFactor;
            v->maxDistance = distance * m_maxFactor;
            v->position = info.position;
        }
        v->cursor = 0;
        v->playing = true;
    }
    bool IsPlaying(SndVoice *voice) override {
        if (!voice) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return AsMix(voice)->playing;
    }
    void Release(SndVoice *voice) override {
        ASSERTMSG(voice, "fmodsound");
        MixVoice *v = AsMix(voice);
        // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and frees
        // the voice.
        const u32 prevCount = v->refs.fetch_sub(1);
        ASSERTMSG(prevCount, "prevCount");
        if (prevCount != 1) return;
        {
            // Removal waits for a block being mixed to finish; after it the mixer can no longer
            // reach the voice, and deleting it is possible.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_voices.erase(std::find(m_voices.begin(), m_voices.end(), v));
        }
        if (v->sample->refs.fetch_sub(1) == 1) delete v->sample;
        delete v;
    }
    void SetForceStereo(u32 on) override { m_forceStereo = on; }
    void SetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rolloff = rolloff;
        m_minFactor = minFactor;
        m_maxFactor = maxFactor;
        m_defaultDistance = defaultDistance;
    }
    void ClearFailure() override { m_failed = false; }
    // The voice is not cut off: it plays on to the end of the sample and MixLocked then stops it.
    void StopLooping(SndVoice *voice) override {
        ASSERTMSG(voice, "fmodsound && fmodsound->GetChannel()");
        std::lock_guard<std::mutex> lock(m_mutex);
        AsMix(voice)->looping = false;
    }
    void Update() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_output || PsoGetKind(m_output) != PSO_KIND_WAV) return;
        // Exactly the frames of the elapsed time since the start.
        const u64 target = (u64)(u32)(ExeTimeGetMs() - m_startMs) * MIX_RATE / 1000;
        u64 written = PsoGetFramesWritten(m_output);
        i16 block[2 * MIX_PERIOD_FRAMES];
        while (written < target) {
            const u32 frames = (u32)std::min<u64>(target - written, MIX_PERIOD_FRAMES);
            MixLocked(block, frames);
            if (!PsoWrite(m_output, block, frames)) {
                m_failed = true;
                return;
            }
            written += frames;
        }
    }
    void SetFrequency(SndVoice *voice, u32 hz) override {
        ASSERTMSG(voice, "fmodsound && fmodsound->GetChannel()");
        std::lock_guard<std::mutex> lock(m_mutex);
        AsMix(voice)->frequency = hz;
    }
    void UpdateListener(const MathVec3 &position, const MathVec3 &front) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = position;
        m_front = front;
    }
    void SetReverb(const SndReverbProperties &properties) override { m_reverb = properties; }
    void SetPan(SndVoice *voice, float pan) override {
        ASSERTMSG(voice, "fmodsound && fmodsound->GetChannel()");
        std::lock_guard<std::mutex> lock(m_mutex);
        AsMix(voice)->pan = pan;
    }
    void SetPosition(SndVoice *voice, const MathVec3 &position) override {
        ASSERTMSG(voice, "fmodsound && fmodsound->GetChannel()");
        std::lock_guard<std::mutex> lock(m_mutex);
        AsMix(voice)->position = position;
    }
    void SetBufferEffects(SndVoice *voice, const SndEffectProperties &properties) override {}
    void SetVolume(SndVoice *voice, i32 millibels) override {
        ASSERTMSG(voice, "fmodsound && fmodsound->GetChannel()");
        std::lock_guard<std::mutex> lock(m_mutex);
        AsMix(voice)->gain = Gain(millibels);
    }
    // Nothing to commit, since Lock gave out pointers into the sample itself.
    void Unlock(SndVoice *voice, void *region1, u32 length1, void *region2, u32 length2) override {
        ASSERTMSG(voice && AsMix(voice)->sample, "fmodsound && fmodsound->GetSound()");
    }

    bool Distances(SndVoice *voice, float *minDistance, float *maxDistance) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handle is looked up by address before it is dereferenced, so one that is not in this
        // device's list just gives false.
        if (std::find(m_voices.begin(), m_voices.end(), AsMix(voice)) == m_voices.end()) return false;
        *minDistance = AsMix(voice)->minDistance;
        *maxDistance = AsMix(voice)->maxDistance;
        return true;
    }
    u32 Periods() const { return m_periods; }
    // Advances the same cursors as the device's own output, so frames rendered here are skipped
    // there. The buffer needs two samples for each frame.
    void Render(i16 *out, u32 frames) {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (frames) {
            const u32 n = std::min(frames, MIX_PERIOD_FRAMES);
            MixLocked(out, n);
            out += 2 * n;
            frames -= n;
        }
    }

private:
    static float Gain(i32 millibels) {
        millibels = std::clamp(millibels, SND_MB_SILENCE, 0);
        // Millibels are hundredths of a decibel, and amplitude is 10^(dB/20), hence 2000: -2000
        // gives 0.1. Values above 0 are clamped, so a voice is never amplified, and the silence
        // level gives a true 0.
        return millibels <= SND_MB_SILENCE ? 0.0f : std::pow(10.0f, (float)millibels / 2000.0f);
    }

    // The left and right gains of a voice: volume, pan, and for 3-D voices the rolloff and the side of the
    // listener the voice is on.
    void VoiceGains(const MixVoice &v, float *left, float *right) const {
        float gain = v.gain, pan = v.pan;
        if (v.flags & SND_FLAG_3D) {
            const MathVec3 rel = {v.position.x - m_listener.x, v.position.y - m_listener.y,
                                  v.position.z - m_listener.z};
            const float distance = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
            // The upper bound is raised to at least the minimum because std::clamp requires
            // ordered bounds.
            const float clamped = std::clamp(distance, v.minDistance, std::max(v.minDistance, v.maxDistance));
            // Full volume up to the minimum distance, then an inverse falloff: minimum 90, rolloff
            // 1 and distance 270 give 90 / (90 + 180), a third. Past the maximum the gain stays
            // constant instead of reaching 0. Without a positive minimum the voice is heard only
            // at the listener's exact position.
            if (clamped > v.minDistance && v.minDistance > 0.0f)
                gain *= v.minDistance / (v.minDistance + m_rolloff * (clamped - v.minDistance));
            else if (v.minDistance <= 0.0f && distance > 0.0f)
                gain = 0.0f;
            // right = front x up
            MathVec3 side = {m_front.y * LISTENER_UP.z - m_front.z * LISTENER_UP.y,
                             m_front.z * LISTENER_UP.x - m_front.x * LISTENER_UP.z,
                             m_front.x * LISTENER_UP.y - m_front.y * LISTENER_UP.x};
            const float sideLength = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
            // The pan of a 3-D voice is the cosine of the angle between its direction and the
            // listener's right, and replaces the value from SetPan. Facing +x, right is +y, so a
            // source straight along +y gets 1. A source at the listener, or a listener facing
            // straight up or down, is centred to avoid dividing by 0.
            pan = distance > 1e-6f && sideLength > 1e-6f
                      ? (rel.x * side.x + rel.y * side.y + rel.z * side.z) / (distance * sideLength)
                      : 0.0f;
        }
        PanGains(pan, left, right);
        *left *= gain;
        *right *= gain;
    }

    // One pass of frames (at most a period) into out, the mutex held.
    void MixLocked(i16 *out, u32 frames) {
        // Voices are summed in float, so the total may pass the 16-bit range and is clamped only
        // once, at the end.
        float acc[2 * MIX_PERIOD_FRAMES];
        std::fill(acc, acc + 2 * frames, 0.0f);
        u32 mixed = 0;
        for (MixVoice *v : m_voices) {
            if (!v->playing) continue;
            // Playing voices beyond MIX_VOICES, counted in list order, are not mixed and their
            // cursors stand still; they resume once an earlier voice stops.
            if (mixed++ == MIX_VOICES) break;
            const MixSample &s = *v->sample;
            const u32 channels = s.format.channels;
            const u64 count = s.data.size() / s.format.blockAlign;
            if (!count) {
                v->playing = false;
                continue;
            }
            const i16 *pcm = reinterpret_cast<const i16 *>(s.data.data());
            float left, right;
            VoiceGains(*v, &left, &right);
            // Source frames per output frame in 32.32: a voice at MIX_RATE steps by exactly 1 <<
            // 32, one at half that rate by 0x80000000. Frequency 0 holds the current frame.
            const u64 step = ((u64)v->frequency << 32) / MIX_RATE;
            u64 cursor = v->cursor;
            for (u32 i = 0; i < frames; ++i) {
                u64 index = cursor >> 32;
                if (index >= count) {
                    if (!v->looping) {
                        v->playing = false;
                        // Parked on the last frame, so that GetPosition reports the end; a cursor
                        // equal to the count would come out as 0. The rest of the block gets
                        // nothing from this voice.
                        cursor = (count - 1) << 32;
                        break;
                    }
                    // Takes off whole passes and keeps the fraction, so the loop stays in tune
                    // even when a step jumps over several passes: with 100 frames, index 250
                    // becomes 50.
                    cursor -= (index / count * count) << 32;
                    index = cursor >> 32;
                }
                u64 next = index + 1;
                // The interpolation partner of the last frame is the first one in a loop, which
                // avoids a click at the seam, and the frame itself otherwise, so nothing past the
                // data is read.
                if (next >= count) next = v->looping ? 0 : index;
                // The cast keeps the low 32 bits, and dividing by 2^32 turns them into 0..1 for
                // the linear interpolation.
                const float frac = (float)(u32)cursor * (1.0f / 4294967296.0f);
                float l = pcm[index * channels], r;
                l += ((float)pcm[next * channels] - l) * frac;
                if (channels == 2) {
                    r = pcm[index * 2 + 1];
                    r += ((float)pcm[next * 2 + 1] - r) * frac;
                } else {
                    r = l;
                }
                acc[2 * i] += l * left;
                acc[2 * i + 1] += r * right;
                cursor += step;
            }
            v->cursor = cursor;
        }
        for (u32 i = 0; i < 2 * frames; ++i)
            out[i] = (i16)std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f));
    }

    static u32 MixThreadProc(ThreadRecord *record) {
        MixDevice *device = static_cast<MixDevice *>(ThreadRecordGetParam(record));
        i16 block[2 * MIX_PERIOD_FRAMES];
        while (device->m_running.load()) {
            PsoOutput *output;
            {
                std::lock_guard<std::mutex> lock(device->m_mutex);
                device->MixLocked(block, MIX_PERIOD_FRAMES);
                // The write happens outside the mutex, so a wait in the output does not hold up
                // voice calls. The copied pointer stays valid because StopOutput joins this thread
                // before closing the output.
                output = device->m_output;
            }
            if (!PsoWrite(output, block, MIX_PERIOD_FRAMES)) {
                LogPrintfA(2, "Sound output failed: %s", PsoGetName(output));
                // The thread ends here, but its handle remains until StopOutput closes it.
                // HasFailed reports the failure until ClearFailure or a new Init.
                device->m_failed = true;
                break;
            }
        }
        return 0;
    }

    void StopOutput() {
        // The order matters: the thread must have ended before the output is taken away, since it
        // may be inside PsoWrite. Clearing m_output under the mutex also makes a later Update
        // return early.
        if (m_thread) {
            m_running = false;
            ThreadWaitAndClose(m_thread);
            m_thread = nullptr;
        }
        PsoOutput *output;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            output = m_output;
            m_output = nullptr;
        }
        PsoClose(output);
    }

    std::mutex m_mutex;
    std::vector<MixVoice *> m_voices;
    PsoOutput *m_output = nullptr;
    ThreadHandle *m_thread = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    char m_name[256] = "Unknown Device";
    u32 m_periods = 0;
    u32 m_startMs = 0;
    u32 m_forceStereo = 0;
    // Used until SetRolloff replaces them. The two factors turn a sound's distance into its
    // minimum and maximum range.
    float m_rolloff = 1.0f, m_minFactor = 0.15f, m_maxFactor = 15.0f, m_defaultDistance = 600.0f;
    MathVec3 m_listener{};
    MathVec3 m_front = {1.0f, 0.0f, 0.0f};
    SndReverbProperties m_reverb{};
    static inline bool s_reported = false; // the crash report's section, once a run
};

// The kit's device and DirectSound's: the same mixer, one object each.
class FmodDevice final : public MixDevice {};
class DsDevice final : public MixDevice {};

// Created on first use. Each device has its own voices, listener, output and thread, so a voice
// must go back to the device that made it.
MixDevice &KitDevice() {
    static FmodDevice s_device;
    return s_device;
}

MixDevice &DirectDevice() {
    static DsDevice s_device;
    return s_device;
}

// Compares addresses rather than casting blindly. For a device that is not one of these two the
// result is null, and the functions below answer false or 0 or leave the buffer untouched.
MixDevice *AsDevice(SndDevice *device) {
    if (device == &KitDevice()) return &KitDevice();
    if (device == &DirectDevice()) return &DirectDevice();
    return nullptr;
}

} // namespace

SndDevice *MixGetKitDevice() {
    return &KitDevice();
}

SndDevice *MixGetDsDevice() {
    return &DirectDevice();
}

void MixDevRegister() {
    // Static, so that the address passed on stays valid after the function returns.
    static const SndDeviceProcs s_procs = {MixGetKitDevice, MixGetDsDevice};
    g_sndDeviceSeam.Register(&s_procs);
}

bool MixGetVoiceDistances(SndDevice *device, SndVoice *voice, float *minDistance, float *maxDistance) {
    MixDevice *mix = AsDevice(device);
    return mix && mix->Distances(voice, minDistance, maxDistance);
}

u32 MixGetPeriods(SndDevice *device) {
    MixDevice *mix = AsDevice(device);
    return mix ? mix->Periods() : 0;
}

void MixRender(SndDevice *device, i16 *out, u32 frames) {
    if (MixDevice *mix = AsDevice(device)) mix->Render(out, frames);
}
