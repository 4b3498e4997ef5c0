/*
 * Decodes sounds into device voices on a worker thread, which also runs volume fades. A new task
 * joins the active list and wakes the thread; a pass gives each active task one Service call and
 * moves those that return 0 to the done list. The owner polls its handle until the voice is ready,
 * and DecodeTaskCleanup on the frame step destroys done tasks whose owner let go or asked for an
 * end. A mutex covers the two lists, while the owner pointer, ready flag and done callback cross
 * threads as atomics. DecodeThreadStop joins the thread before it destroys what remains.
 */
#include "engine/sound/snddecode.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

class CDecodeTask;

// The object behind an HDecodeTask: it points at its task until the task is destroyed; closing its last
// handle tells the task that its owner let go.
class CDecodeTaskHandle final : public CRefObject {
public:
    ~CDecodeTaskHandle() override;
    CDecodeTask *m_task = nullptr; // read and written on the frame step's thread only
};

// The operations sit in this order in the task's table.
class CDecodeTask {
public:
    CDecodeTask(u32 flags, CSndFilter *filter) : m_flags(flags), m_filter(filter) {
        // The task holds its own reference to the filter chain, given back in the destructor, so
        // the cache entry may release its own one first.
        if (m_filter) SndFilterChainAddRef(m_filter);
    }
    virtual ~CDecodeTask();
    // One step of work on the decode thread: non-zero keeps the task active.
    virtual u32 Service() = 0;
    // Ms until the task wants its next step.
    virtual u32 Period() = 0;
    // Streams: moves PCM into the part of the ring the voice has played. Full decodes: one frame.
    virtual u32 Refill() { return 0; }
    virtual u32 StartStream() { return 0; }
    // Fills the region; false once the source has ended (the rest of the region then holds zeros).
    virtual u32 ReadPcm(u8 *dest, u32 bytes, u32 *written) { return 0; }
    virtual void OnStreamEnd() {}

    virtual bool IsStream() const { return false; }
    // Whether the owner still holds its handle and has not asked for an end.
    bool OwnerWantsMore() const {
        // Streams ask this after each step, so closing the handle or setting a done callback ends
        // them. A full decode does not ask and runs to its end.
        return m_owner.load(std::memory_order_acquire) && !m_doneProc.load(std::memory_order_acquire);
    }
    // The release store pairs with the acquire load in DecodeTaskPoll: a poll that sees the flag
    // also sees the voice, size and format written before it.
    void SetReady() { m_ready.store(1, std::memory_order_release); }

    TLink m_link;
    std::atomic<CDecodeTaskHandle *> m_owner{nullptr};
    u32 m_flags;
    SndVoice *m_voice = nullptr;
    std::atomic<u32> m_ready{0};
    u32 m_bufferBytes = 0;
    SndWaveFormat m_format{};
    CSndFilter *m_filter;
    std::atomic<DecodeDoneProc> m_doneProc{nullptr};
    // Written before m_doneProc is stored, so whoever sees the callback also sees its parameter.
    unsigned_ptr m_doneParam = 0;
};

// Stands where a pass has got to in the active list.
class CMarkerTask final : public CDecodeTask {
public:
    // Lives on the stack of DecodeThreadPass. Its Service is not called, because a pass serves
    // only the tasks behind the marker.
    CMarkerTask() : CDecodeTask(0, nullptr) {}
    u32 Service() override { return 1; }
    u32 Period() override { return 0; }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr i32 TASK_LINK_OFFSET = (i32)offsetof(CDecodeTask, m_link);
#pragma GCC diagnostic pop

struct DecodeState {
    DecodeState() {
        active.SetLinkOffset(TASK_LINK_OFFSET);
        done.SetLinkOffset(TASK_LINK_OFFSET);
    }
    std::mutex taskLock; // the active and done lists
    TList<CDecodeTask> active, done;
    CExeEvent wake{false};
    ThreadHandle *thread = nullptr;
    bool started = false;
    bool manual = false;
    std::atomic<bool> running{false};
    // Counts from a task's constructor to its destructor, so decodes that have finished but await
    // cleanup are included.
    std::atomic<u32> fullDecodes{0};
    // The detail preset's decode steps as the frame step last saw them.
    std::atomic<u32> decodeSteps{8};
    u32 lastCleanup = 0;
    // Lets the first cleanup run whatever the clock says, as lastCleanup holds no real time before
    // it.
    bool cleanedUp = false;
    // Passes run, for tests that wait on the thread.
    std::mutex passLock;
    std::condition_variable passDone;
    u32 passes = 0;
};

DecodeState &State() {
    static DecodeState s_state;
    return s_state;
}

SndDevice *Device() {
    return SndGetDevice();
}

SndWaveFormat ToWaveFormat(const Mp3WaveFormat &in) {
    return {in.formatTag,  in.channels,      in.samplesPerSec, in.avgBytesPerSec,
            in.blockAlign, in.bitsPerSample, in.extraSize};
}

bool IsLooping(u32 flags) {
    return (flags & (SND_FLAG_LOOPING | SND_FLAG_LOOP_TIMED)) != 0;
}

// Appends the task to the active list and wakes the thread.
void DecodeTaskQueue(CDecodeTask *task) {
    DecodeState &state = State();
    {
        std::lock_guard<std::mutex> lock(state.taskLock);
        state.active.LinkTail(task);
    }
    state.wake.Set();
}

HDecodeTask MakeHandle(CDecodeTask *task) {
    auto *object = NEW(CDecodeTaskHandle);
    object->m_task = task;
    // Task and handle object now point at each other, and whichever is destroyed first clears the
    // other's pointer.
    task->m_owner.store(object, std::memory_order_release);
    return (HDecodeTask)HandleCreate(object, "HDecodeTask", SND_DECODE_HANDLE_KEY, nullptr, nullptr);
}

CDecodeTaskHandle::~CDecodeTaskHandle() {
    if (m_task) m_task->m_owner.store(nullptr, std::memory_order_release);
}

CDecodeTask::~CDecodeTask() {
    if (m_filter) SndFilterChainRelease(m_filter);
    // Drops only the task's own reference; DecodeTaskPoll gave the owner one of its own.
    if (m_voice) Device()->Release(m_voice);
    if (CDecodeTaskHandle *owner = m_owner.load(std::memory_order_acquire)) owner->m_task = nullptr;
    if (DecodeDoneProc proc = m_doneProc.load(std::memory_order_acquire)) {
        // During DecodeThreadStop running is already false, so tasks destroyed there do not call
        // back.
        if (State().running.load()) proc(m_doneParam);
    }
    // The link takes the task out of its list.
}

// ---- full decode -----------------------------------------------------------------------------------------

class CFullDecodeTask final : public CDecodeTask {
public:
    // The decoder is opened here, on the creating thread; only the frames are decoded on the
    // decode thread.
    CFullDecodeTask(HFile file, const void *data, u32 bytes, u32 flags, CSndFilter *filter)
        : CDecodeTask(flags, filter) {
        State().fullDecodes.fetch_add(1);
        m_file = file ? (HFile)HandleDuplicate(file) : nullptr;
        Mp3WaveFormat format{};
        m_opened = Mp3Open(&m_mp3, data, bytes, &format);
        m_format = ToWaveFormat(format);
        // PCM is about ten times the compressed size; reserve generously, within what one block may hold.
        const u64 reserve = (u64)bytes * 16;
        // For 100,000 compressed bytes this reserves 1,600,000. The product is 64-bit because 16
        // times 256 MiB no longer fits into 32 bits.
        m_pcm.Reserve(reserve < MAX_ALLOC / 2 ? (u32)reserve : MAX_ALLOC / 2);
        Mp3ReadAmpHeader(data, bytes, &m_trimStart, &m_trimEnd);
        if (m_filter) m_filter->Init(&m_format, bytes);
    }
    ~CFullDecodeTask() override {
        State().fullDecodes.fetch_sub(1);
        HandleCloseSafe(m_file);
    }

    u32 Service() override {
        const u32 steps = State().decodeSteps.load(std::memory_order_relaxed);
        // A preset of 0 steps pauses full decodes: the task stays active without doing work until
        // the value rises.
        if (!steps) return 1;
        for (u32 i = 0; i < steps; ++i) {
            // One call decodes up to that many frames, so a long sound is spread over many passes
            // and other tasks get their turn in between.
            if (!Refill()) {
                Finish();
                return 0;
            }
        }
        return 1;
    }
    u32 Period() override { return SND_DECODE_FULL_PERIOD_MS; }

    // DecodeChunk: one frame more; false at the end of the data (the trims then applied).
    u32 Refill() override {
        if (m_opened) {
            const u32 before = m_pcm.Count();
            // Room for the largest frame is added first and what the decoder left unused is cut
            // off afterwards. The write pointer is taken after the growth, which may move the
            // array.
            m_pcm.SetCount(before + MP3_MAX_FRAME_PCM_BYTES);
            u8 *at = m_pcm.Ptr() + before;
            u32 left = MP3_MAX_FRAME_PCM_BYTES;
            const i32 result = Mp3Decode(&m_mp3, &at, &left);
            m_pcm.Truncate(before + MP3_MAX_FRAME_PCM_BYTES - left);
            // Any other result, an error as well as the end, finishes the sound with the PCM
            // decoded so far.
            if (result == MP3_DECODE_FRAME) return 1;
        }
        ApplyTrims();
        return 0;
    }

private:
    // The trims count 2-byte samples; trims beyond the PCM leave it empty.
    void ApplyTrims() {
        if (!m_trimStart && !m_trimEnd) return;
        const u32 bytesPerSample = m_format.bitsPerSample / 8;
        const u64 front = (u64)m_trimStart * bytesPerSample, back = (u64)m_trimEnd * bytesPerSample;
        const u32 count = m_pcm.Count();
        // With 16-bit samples, trims of 576 and 100 make 1152 and 200 bytes. Of 10,000 bytes of
        // PCM the back cut leaves 9,800, the rest moves forward by 1152, and 8,648 remain.
        if (front + back >= count) {
            m_pcm.Truncate(0);
            return;
        }
        m_pcm.Truncate(count - (u32)back);
        if (front) m_pcm.Move(0, (u32)front, m_pcm.Count() - (u32)front);
        m_pcm.Truncate(m_pcm.Count() - (u32)front);
    }

    void Finish() {
        m_bufferBytes = m_pcm.Count();
        // Without PCM no voice is made, yet the task still becomes ready, so the owner's poll ends
        // with a null voice instead of waiting on.
        if (m_bufferBytes) {
            m_voice = Device()->CreateSound(m_flags, m_format, m_bufferBytes, m_pcm.Ptr());
            // The filter reads the PCM in the array, so it must run before the array is cleared.
            if (m_filter) SndFilterChainProcess(m_filter, m_pcm.Ptr(), m_bufferBytes);
        }
        m_pcm.Clear();
        SetReady();
    }

    HFile m_file;
    Mp3Decoder m_mp3;
    bool m_opened;
    TArray<u8> m_pcm{256};
    u32 m_trimStart = 0, m_trimEnd = 0;
};

// ---- streams ---------------------------------------------------------------------------------------------

class CStreamTask : public CDecodeTask {
public:
    using CDecodeTask::CDecodeTask;

    bool IsStream() const override { return true; }
    u32 Period() override { return SND_DECODE_STREAM_PERIOD_MS; }

    u32 Service() override {
        u32 result;
        if (!m_voice) {
            result = StartStream();
            // Set even when the start failed, since the owner would otherwise poll without end.
            // The task then returns 0 and goes to the done list.
            SetReady();
        } else {
            result = Refill();
        }
        return result && OwnerWantsMore();
    }

    u32 Refill() override {
        if (!m_voice) return 0;
        SndDevice *device = Device();
        u32 play = 0;
        // Without a position there is nothing to measure against, so the stream stays active and
        // tries again at its next step.
        if (!device->GetPosition(m_voice, &play)) return 1;
        const u32 ring = m_bufferBytes;
        // In a ring of 1000 bytes, write 200 and play 700 leave 500 free, and so do write 800 and
        // play 300. Equal positions mean a full ring, not an empty one.
        const u32 free = play >= m_write ? play - m_write : ring - m_write + play;
        if (free <= m_unit + SND_STREAM_GAP_BYTES) return 1;
        // Whole units only, short of the play cursor by the gap, so the write position cannot
        // catch up with it and make a full ring look empty. With a unit of 1000 and a gap of 100,
        // 3500 free bytes give 3000.
        const u32 n = (free - SND_STREAM_GAP_BYTES) / m_unit * m_unit;
        if (!n || n > ring) return 1;
        void *region1 = nullptr, *region2 = nullptr;
        u32 length1 = 0, length2 = 0;
        // A range that runs past the ring's end comes back as two regions, the second one at the
        // ring's start.
        if (!device->Lock(m_voice, m_write, n, &region1, &length1, &region2, &length2)) return 0;
        u32 written1 = 0, written2 = 0;
        bool more = ReadPcm((u8 *)region1, length1, &written1) != 0;
        Feed(region1, written1);
        // Where the source's last bytes landed in the second region, if they did.
        bool endInSecond = false;
        if (more && region2 && length2) {
            more = ReadPcm((u8 *)region2, length2, &written2) != 0;
            Feed(region2, written2);
            // True only if real sound, not just silence, was written at the ring's start, as that
            // part still has to be played.
            endInSecond = !more && m_sourceBytes;
        }
        device->Unlock(m_voice, region1, length1, region2, length2);
        // With the source ended and the ring's end reached the voice may stop at its end, unless the last
        // bytes went into the ring's start: the play cursor has not wrapped to them yet, and a later refill,
        // whose region then wraps, stops it.
        if (!more && m_write + n >= ring && !endInSecond) {
            device->StopLooping(m_voice);
            OnStreamEnd();
            return 0;
        }
        // If the source has ended short of the ring's end, the write position still moves on and
        // later steps add silence until the end is reached. Example: write 800 plus 200 and 100
        // bytes in a ring of 1000 gives 100.
        m_write = (m_write + written1 + written2) % ring;
        return 1;
    }

protected:
    // Makes the ring-buffered voice and fills it whole; false when there is none.
    u32 CreateVoice(u32 ringBytes) {
        SndDevice *device = Device();
        SndVoice *voice = device->CreateSound(m_flags, m_format, ringBytes, nullptr);
        if (!voice) return 0;
        if (m_filter) m_filter->Init(&m_format, ringBytes);
        void *region1 = nullptr, *region2 = nullptr;
        u32 length1 = 0, length2 = 0;
        if (!device->Lock(voice, 0, ringBytes, &region1, &length1, &region2, &length2)) {
            // The voice is not in m_voice yet, so the destructor would not release it.
            device->Release(voice);
            return 0;
        }
        u32 written = 0;
        ReadPcm((u8 *)region1, length1, &written);
        Feed(region1, written);
        // A source may deliver less than asked for, and the rest of the new ring must be silent.
        if (written < length1) memset((u8 *)region1 + written, 0, length1 - written);
        device->Unlock(voice, region1, length1, region2, length2);
        m_bufferBytes = ringBytes;
        // The ring is full and the voice starts at 0, so equal positions correctly read as no free
        // space.
        m_write = 0;
        // Set last, because Service takes a non-null voice as the sign to refill instead of start.
        m_voice = voice;
        return 1;
    }
    void Feed(const void *pcm, u32 bytes) {
        if (m_filter && bytes) SndFilterChainProcess(m_filter, pcm, bytes);
    }

    u32 m_write = 0; // bytes
    // Refill divides by this, so StartStream must set it to a non-zero value before a voice
    // exists.
    u32 m_unit = 0;  // bytes
    // Real (not zero-filled) bytes of the last ReadPcm.
    u32 m_sourceBytes = 0;
};

class CMp3StreamTask final : public CStreamTask {
public:
    CMp3StreamTask(HFile file, const void *data, u32 bytes, u32 flags, CSndFilter *filter)
        : CStreamTask(flags, filter), m_data(data), m_dataBytes(bytes) {
        // The task's own handle on the file, closed with the task and independent of the entry's
        // handle.
        m_file = file ? (HFile)HandleDuplicate(file) : nullptr;
    }
    ~CMp3StreamTask() override { HandleCloseSafe(m_file); }

    u32 StartStream() override {
        Mp3WaveFormat format{};
        if (!Mp3Open(&m_mp3, m_data, m_dataBytes, &format)) return 0;
        m_format = ToWaveFormat(format);
        // The device is to create a streaming voice; the flag goes to CreateSound with the rest of
        // m_flags.
        m_flags |= SND_FLAG_STREAMING;
        m_unit = Mp3FrameBytes(m_format.samplesPerSec, m_format.channels, 2);
        return CreateVoice(m_unit * SND_STREAM_RING_UNITS);
    }

    u32 ReadPcm(u8 *dest, u32 bytes, u32 *written) override {
        ASSERTMSG(dest, "dest");
        *written = bytes;
        u8 *at = dest;
        u32 left = bytes;
        bool more = true;
        while (left) {
            const u8 *before = at;
            const i32 result = Mp3Decode(&m_mp3, &at, &left);
            // Counts the PCM of the current pass over the data. If it is still 0 at the end,
            // starting over would loop forever.
            m_pcmSinceOpen += (u32)(at - before);
            if (result == MP3_DECODE_FRAME) continue;
            // A looping sound starts over, unless a whole pass gave no PCM (it never would).
            if (result == MP3_DECODE_END && IsLooping(m_flags) && m_pcmSinceOpen &&
                Mp3Open(&m_mp3, m_data, m_dataBytes, nullptr)) {
                m_pcmSinceOpen = 0;
                continue;
            }
            more = false;
            break;
        }
        // If 4000 bytes are asked for and the source ends after 2500, this is 2500, the other 1500
        // become silence, and the result is false although written says 4000.
        m_sourceBytes = bytes - left;
        if (left) memset(at, 0, left);
        return more;
    }

private:
    const void *m_data;
    u32 m_dataBytes;
    HFile m_file;
    Mp3Decoder m_mp3;
    u32 m_pcmSinceOpen = 0;
};

class CMusicLibStreamTask final : public CStreamTask {
public:
    explicit CMusicLibStreamTask(u32 instance)
        : CStreamTask(SND_FLAG_STREAMING, nullptr), m_instance(instance) {}

    u32 StartStream() override {
        SndWaveFormat format{};
        if (!ArtistryFormat(m_instance, &format)) return 0;
        m_format = format;
        // Guards the division below.
        if (!format.blockAlign) return 0;
        // Four seconds of the format, whole blocks; the library's format is checked before it sizes a buffer.
        const u64 ring = (u64)format.avgBytesPerSec * 4000 / 1000 / format.blockAlign * format.blockAlign;
        if (!ring || ring > MAX_ALLOC / 2) return 0;
        m_unit = (u32)ring / 100;
        // A ring under 100 bytes would give a unit of 0, by which Refill divides.
        if (!m_unit) return 0;
        return CreateVoice((u32)ring);
    }

    u32 ReadPcm(u8 *dest, u32 bytes, u32 *written) override {
        ASSERTMSG(dest, "dest");
        const u32 got = ArtistryRead(m_instance, dest, bytes);
        m_sourceBytes = got;
        // A short read is not the end: the write position moves by what arrived and the next step
        // asks for more. Only a read of nothing ends the stream.
        if (got) {
            *written = got;
            return 1;
        }
        memset(dest, 0, bytes);
        *written = bytes;
        return 0;
    }

private:
    u32 m_instance;
};

// ---- fade ------------------------------------------------------------------------------------------------

class CFadeOutTask final : public CDecodeTask {
public:
    CFadeOutTask(SndVoice *voice, u32 fadeMs, i32 startMb)
        : CDecodeTask(0, nullptr), m_fadeMs(fadeMs), m_start(ExeTimeGetMs()), m_startMb(startMb) {
        m_voice = voice;
        // The fade's own reference keeps the voice alive until the task is destroyed, even if the
        // sound releases it at once. The base destructor gives it back.
        Device()->AddRef(voice);
    }

    u32 Service() override {
        float f = 0.0f;
        if (m_fadeMs) {
            // A fade of 500 ms is at 0.75 after 125 ms. The time runs from the task's creation,
            // and the unsigned difference survives a wrap of the millisecond clock.
            f = 1.0f - (float)(ExeTimeGetMs() - m_start) / (float)m_fadeMs;
            if (f < 0.0f) f = 0.0f;
        }
        // Added to the starting volume, so a sound that was already quiet fades from there. The
        // step that reaches 0 still sets the volume before the task ends.
        Device()->SetVolume(m_voice, SndLinearToMb(f) + m_startMb);
        return f != 0.0f;
    }
    u32 Period() override { return SND_DECODE_FADE_PERIOD_MS; }

private:
    u32 m_fadeMs;
    u32 m_start;
    i32 m_startMb;
};

// ---- the thread ------------------------------------------------------------------------------------------

u32 DecodeThreadProc(ThreadRecord *) {
    DecodeState &state = State();
    // Above the others where the system lets it (a thread may only lower its priority without rights).
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), -1);
    // With no task there is nothing to time, so the thread sleeps until DecodeTaskQueue or
    // DecodeThreadStop wakes it.
    u32 timeout = EXE_WAIT_INFINITE;
    for (;;) {
        state.wake.Wait(timeout);
        // Checked right after the wait, so that the wake from DecodeThreadStop does not start
        // another pass.
        if (!state.running.load()) break;
        timeout = DecodeThreadPass();
        if (!state.running.load() || Device()->HasFailed()) break;
    }
    return 0;
}

void DestroyAll(TList<CDecodeTask> *list) {
    while (CDecodeTask *task = list->Head()) delete task;
}

} // namespace

u32 DecodeThreadStart() {
    DecodeState &state = State();
    Mp3Startup();
    ArtistryLoad();
    state.decodeSteps.store(SndGetDetailPreset().decodeSteps);
    // Must be set before the thread is created, which would otherwise see false and leave at once.
    state.running.store(true);
    ASSERTMSG(!state.started, "!s_decodeThread");
    state.started = true;
    // In manual mode there is no thread, and the caller drives the tasks through DecodeThreadPass.
    if (!state.manual) state.thread = ThreadCreate(DecodeThreadProc, nullptr, u"DsDecodeThread");
    return 1;
}

void DecodeThreadStop() {
    DecodeState &state = State();
    state.running.store(false);
    if (state.thread) {
        state.wake.Set();
        // After the join nobody else works on the tasks, so the lists can be emptied without the
        // lock.
        ThreadWaitAndClose(state.thread);
        state.thread = nullptr;
    }
    state.started = false;
    DestroyAll(&state.active);
    DestroyAll(&state.done);
    // Comes after the tasks are destroyed, since music streams read through this library.
    ArtistryUnload();
}

u32 DecodeThreadPass() {
    DecodeState &state = State();
    CMarkerTask marker;
    u32 timeout = EXE_WAIT_INFINITE;
    std::unique_lock<std::mutex> lock(state.taskLock);
    // The marker divides the list into served tasks before it and waiting ones behind it. Each
    // task is thus served once per pass, and one queued meanwhile lands at the tail and still gets
    // its turn.
    state.active.LinkHead(&marker);
    while (CDecodeTask *task = state.active.Next(&marker)) {
        // Service runs without the lock, so the frame step can queue tasks while a decode is busy.
        // The task stays linked, as only the pass takes tasks out of the active list while the
        // thread runs.
        lock.unlock();
        const u32 keep = task->Service();
        lock.lock();
        if (keep) {
            const u32 period = task->Period();
            // The shortest period among the tasks kept decides how long the thread sleeps; with
            // none kept it waits without limit.
            if (period < timeout) timeout = period;
            state.active.Link(task, LIST_LINK_BEFORE, &marker);
        } else {
            state.done.LinkTail(task);
        }
    }
    state.active.Unlink(&marker);
    lock.unlock();
    {
        std::lock_guard<std::mutex> passLock(state.passLock);
        ++state.passes;
    }
    state.passDone.notify_all();
    return timeout;
}

HDecodeTask DecodeTaskCreate(HFile file, const void *data, u32 bytes, u32 flags, CSndFilter *filter) {
    ASSERTMSG(data, "fileDataPtr");
    CDecodeTask *task = (flags & SND_FLAG_STREAMING)
                            ? (CDecodeTask *)NEW(CMp3StreamTask)(file, data, bytes, flags, filter)
                            : (CDecodeTask *)NEW(CFullDecodeTask)(file, data, bytes, flags, filter);
    HDecodeTask handle = MakeHandle(task);
    // Queued only after the handle exists: a stream without an owner would stop after its first
    // step, and cleanup destroys done tasks that have none.
    DecodeTaskQueue(task);
    return handle;
}

HDecodeTask DecodeTaskMusicLibCreate(u32 instance) {
    ASSERTMSG(instance, "m_context");
    CDecodeTask *task = NEW(CMusicLibStreamTask)(instance);
    HDecodeTask handle = MakeHandle(task);
    DecodeTaskQueue(task);
    return handle;
}

bool DecodeTaskPoll(HDecodeTask *handle, SndVoice **voice, u32 *bytes, SndWaveFormat *format) {
    ASSERTMSG(handle && *handle, "handle");
    *voice = nullptr;
    *bytes = 0;
    if (format) *format = {};
    auto *object = (CDecodeTaskHandle *)HandleGetObject(*handle, SND_DECODE_HANDLE_KEY);
    CDecodeTask *task = object->m_task;
    // The task was destroyed before its handle, so this counts as finished without a voice.
    if (!task) {
        HandleClose(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->m_ready.load(std::memory_order_acquire)) return false;
    if (task->m_voice) {
        // The caller gets its own reference with every poll that returns a voice and has to
        // release it.
        Device()->AddRef(task->m_voice);
        *voice = task->m_voice;
        *bytes = task->m_bufferBytes;
        ASSERTMSG(format, "wfx");
        *format = task->m_format;
    }
    // A playing stream keeps its handle, because closing it would end the stream. In the other
    // cases the closed handle lets cleanup destroy the task.
    if (!(task->IsStream() && task->m_voice)) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

void DecodeTaskSetDoneCallback(HDecodeTask handle, DecodeDoneProc proc, unsigned_ptr param) {
    auto *object = (CDecodeTaskHandle *)HandleGetObject(handle, SND_DECODE_HANDLE_KEY);
    ASSERTMSG(object, "handle");
    CDecodeTask *task = object->m_task;
    // The task has already ended, so the callback is due now. Otherwise the task's destructor
    // makes the call.
    if (!task) {
        if (proc) proc(param);
        return;
    }
    task->m_doneParam = param;
    task->m_doneProc.store(proc, std::memory_order_release);
}

bool DecodeShouldStream(const void *data, u32 bytes, u32 flags) {
    if (bytes <= SND_DECODE_WHOLE_BYTES) return false;
    u32 trimStart = 0, trimEnd = 0;
    // Stream tasks do not apply trims, so a looping sound that has them is decoded whole to keep
    // its loop points exact.
    if (Mp3ReadAmpHeader(data, bytes, &trimStart, &trimEnd) && (trimStart || trimEnd) && IsLooping(flags))
        return false;
    return true;
}

void SndFadeOutVoice(SndVoice *voice, u32 fadeMs, i32 startMb) {
    ASSERTMSG(voice, "buffer");
    // No handle is made, so the task has no owner and cleanup may destroy it as soon as it is
    // done.
    DecodeTaskQueue(NEW(CFadeOutTask)(voice, fadeMs, startMb));
}

void DecodeTaskCleanup() {
    DecodeState &state = State();
    // Done on every call, ahead of the interval check, so a changed preset reaches the thread
    // without delay.
    state.decodeSteps.store(SndGetDetailPreset().decodeSteps, std::memory_order_relaxed);
    const u32 now = ExeTimeGetMs();
    if (state.cleanedUp && now - state.lastCleanup < SND_DECODE_CLEANUP_MS) return;
    state.cleanedUp = true;
    state.lastCleanup = now;
    TList<CDecodeTask> finished;
    finished.SetLinkOffset(TASK_LINK_OFFSET);
    {
        std::lock_guard<std::mutex> lock(state.taskLock);
        while (CDecodeTask *task = state.done.Head()) {
            if (!task->m_owner.load(std::memory_order_acquire) ||
                task->m_doneProc.load(std::memory_order_acquire)) {
                finished.LinkTail(task);
                continue;
            }
            // The first task that is still owned goes to the tail and ends the search, so the next
            // cleanup begins with a different one if there are more.
            state.done.LinkTail(task);
            break;
        }
    }
    // Destroyed outside the lock, since a done callback may queue a new task and the mutex cannot
    // be locked twice by one thread.
    DestroyAll(&finished);
}

u32 DecodeGetFullDecodes() {
    return State().fullDecodes.load();
}

void DecodeRegister() {
    static const SndDecodeProcs s_procs = {DecodeThreadStart, DecodeThreadStop, DecodeTaskCleanup,
                                           SndFadeOutVoice, DecodeGetFullDecodes};
    g_sndDecodeSeam.Register(&s_procs);
}

void DecodeThreadSetManual(bool manual) {
    // Read only by DecodeThreadStart, so it must be set before that call.
    State().manual = manual;
}

u32 DecodeThreadPassCount() {
    DecodeState &state = State();
    std::lock_guard<std::mutex> lock(state.passLock);
    return state.passes;
}

u32 DecodeThreadWaitPasses(u32 after) {
    DecodeState &state = State();
    std::unique_lock<std::mutex> lock(state.passLock);
    // Pass a count taken earlier with DecodeThreadPassCount. An idle thread makes no passes, so
    // without a queued or periodic task this waits on.
    state.passDone.wait(lock, [&] { return state.passes > after; });
    return state.passes;
}
