// The mute device: voices with a simulated play cursor and no output. Each listener update advances every
// playing voice by the frame's elapsed time at the voice's byte rate; a one-shot stops at its end, a looping
// voice wraps. Lock hands out one shared scratch buffer whose contents go nowhere.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/sound/snddevice.h"

#include <mutex>

// A voice lives as long as its reference count is above zero. The cursor is a byte offset into
// size, and no sample data is kept.
struct SndVoice {
    u32 refCount;
    TLink link;
    SndWaveFormat format;
    u32 flags;
    bool playing;
    bool looping;
    u32 size; // bytes
    u32 cursor;
};

namespace {

// The scratch buffer Init makes (4,410,000 bytes: 25 s of 44.1 kHz 16-bit stereo); Lock grows it as asked.
constexpr u32 MUTE_SCRATCH_BYTES = 4410000;
// Lock asks for this much beyond the request: 4,406,000 bytes need 4,410,096, just over the
// initial scratch size, so the buffer grows.
constexpr u32 MUTE_LOCK_SPARE_BYTES = 4096;

class MuteDevice final : public SndDevice {
public:
    MuteDevice() { m_voices.SetLinkOffset((i32)offsetof(SndVoice, link)); }

    void AddRef(SndVoice *voice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++voice->refCount;
    }
    // The voice starts stopped, at cursor 0, with one reference owned by the caller. The data
    // pointer is ignored, since nothing is ever output.
    SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) override {
        SndVoice *voice = NEW(SndVoice){};
        voice->refCount = 1;
        voice->format = format;
        voice->flags = flags;
        // Streams count as looping because their buffer is refilled and played round; reaching its
        // end is not the end of the sound.
        voice->looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIMED | SND_FLAG_STREAMING)) != 0;
        voice->size = bytes;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voices.LinkTail(voice);
        return voice;
    }
    // Only the scratch memory goes. Voices stay in the list until their holders release them.
    void Shutdown() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scratch.Clear();
    }
    // The duplicate is the same voice with one more reference, so the holders share its cursor and
    // playing state and each owes a Release.
    SndVoice *DuplicateBuffer(SndVoice *voice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++voice->refCount;
        return voice;
    }
    bool GetPosition(SndVoice *voice, u32 *position) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        *position = voice->cursor;
        return true;
    }
    bool Init() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scratch.SetCount(MUTE_SCRATCH_BYTES);
        return true;
    }
    bool Lock(SndVoice *voice, u32 offset, u32 bytes, void **region1, u32 *length1, void **region2,
              u32 *length2) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERTMSG(!m_bufferLocked, "!s_bufferLocked");
        // The flag spans the time from Lock to Unlock, which the mutex does not, as it is freed on
        // return. One lock may be open at a time, whatever the voice.
        m_bufferLocked = true;
        if (m_scratch.Count() < bytes + MUTE_LOCK_SPARE_BYTES)
            m_scratch.SetCount(bytes + MUTE_LOCK_SPARE_BYTES);
        *region1 = m_scratch.Ptr();
        *length1 = bytes;
        // The range is always handed out in one piece, so the second region is empty; callers may
        // pass null for it.
        if (region2) *region2 = nullptr;
        if (length2) *length2 = 0;
        return true;
    }
    // Rewinds even a voice that is already playing. The byte rate comes from the format given to
    // CreateSound, not from this one.
    void Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        voice->cursor = 0;
        voice->playing = true;
    }
    bool IsPlaying(SndVoice *voice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return voice->playing;
    }
    void Release(SndVoice *voice) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ASSERT(voice->refCount);
        if (--voice->refCount) return;
        m_voices.Unlink(voice);
        // The voice is already out of the list, so UpdateListener cannot find it, and the memory
        // can be freed without holding the mutex.
        lock.unlock();
        delete voice;
    }
    void StopLooping(SndVoice *voice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The voice is not cut off: it runs on to the end of its buffer, where UpdateListener
        // stops it.
        voice->looping = false;
    }
    void UpdateListener(const MathVec3 &position, const MathVec3 &front) override {
        const u64 elapsedMs = SndGetElapsedMs();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (SndVoice *voice = m_voices.Head(); voice; voice = m_voices.Next(voice)) {
            if (!voice->playing) continue;
            // At 176,400 bytes per second a 20 ms frame adds 3528 bytes. With a size of 10,000 the
            // third frame reaches 10,584: a looping voice continues at 584, a one-shot stops at
            // 9999. The 64-bit sum cannot wrap before the comparison.
            const u64 cursor = voice->cursor + elapsedMs * voice->format.avgBytesPerSec / 1000;
            if (cursor < voice->size) {
                voice->cursor = (u32)cursor;
            } else if (voice->looping && voice->size) {
                voice->cursor = (u32)(cursor % voice->size);
            } else {
                voice->playing = false;
                // An empty voice ends here even when looping, which avoids a division by zero
                // above and an underflow of size - 1.
                voice->cursor = voice->size ? voice->size - 1 : 0;
            }
        }
    }
    void Unlock(SndVoice *voice, void *region1, u32 length1, void *region2, u32 length2) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ASSERTMSG(m_bufferLocked, "s_bufferLocked");
        m_bufferLocked = false;
    }

private:
    // Guards the voices and the scratch buffer: the decode thread calls in beside the frame step.
    std::mutex m_mutex;
    TList<SndVoice> m_voices;
    TArray<u8> m_scratch{4096};
    bool m_bufferLocked = false;
};

} // namespace

// One device for the whole program, built on the first call and owned here; callers must not
// delete it.
SndDevice *SndGetMuteDevice() {
    static MuteDevice s_muteDevice;
    return &s_muteDevice;
}
