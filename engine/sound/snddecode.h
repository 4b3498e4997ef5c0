// The decode thread "DsDecodeThread" and its tasks: a full decode of an MP3 file into one device buffer (for
// the data cache), a stream of MP3 data into a ring-buffered voice (long sounds and music), a stream of PCM
// from the outside music library, and the fade-out of a voice a stopped sound no longer owns.
//
// Owners hold a task through an HDecodeTask handle on the frame step's thread, poll it and let go of it;
// finished tasks are destroyed on that thread too, by the clean-up of each frame step. The decode thread only
// services the tasks and calls the device's voice operations (snddevice.h lists them). The active and done
// lists share one lock, never held while a task is serviced; a task's ready flag is published with release
// and read with acquire ordering, after its voice, size and format are written.
#pragma once

#include "base/core/types.h"
#include "base/rtl/file.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddevice.h"

class CSndFilter;

constexpr u32 SND_DECODE_HANDLE_KEY = 0x73646563; // 'sdec'
// Data up to this size is decoded whole; larger data is streamed (unless it must loop exactly).
constexpr u32 SND_DECODE_WHOLE_BYTES = 0x40000;
// A stream's ring holds this many frames of PCM and keeps this gap before the play cursor.
constexpr u32 SND_STREAM_RING_UNITS = 152;
constexpr u32 SND_STREAM_GAP_BYTES = 32;
// The periods (ms) a task asks to be serviced at.
constexpr u32 SND_DECODE_FULL_PERIOD_MS = 1, SND_DECODE_STREAM_PERIOD_MS = 166,
              SND_DECODE_FADE_PERIOD_MS = 50;
// Finished tasks are cleaned up at most this often.
constexpr u32 SND_DECODE_CLEANUP_MS = 166;

using DecodeDoneProc = void (*)(unsigned_ptr param);

// Starts the MP3 decoder's tables and the music bridge, then the thread; 1.
u32 DecodeThreadStart();
// Stops the thread, destroys every task (no done callback runs) and shuts the music bridge down.
void DecodeThreadStop();
// One pass over the active tasks; the ms until the next one is wanted (EXE_WAIT_INFINITE: none).
u32 DecodeThreadPass();
// A full decode of the data, or with SND_FLAG_STREAMING a stream of it; the file handle is duplicated and
// the data must stay locked until the task is gone. The filter (may be null) gets a reference of the task.
HDecodeTask DecodeTaskCreate(HFile file, const void *data, u32 bytes, u32 flags, CSndFilter *filter);
// A stream of the outside music library's instance.
HDecodeTask DecodeTaskMusicLibCreate(u32 instance);
// Whether the task has finished. A finished task with a voice hands out a reference on it, the buffer's
// bytes and the format; the handle is closed and cleared then, except for a stream with a voice, whose
// handle stays with its owner.
bool DecodeTaskPoll(HDecodeTask *handle, SndVoice **voice, u32 *bytes, SndWaveFormat *format);
// Called when the task is destroyed while the thread runs; at once when the task is gone. A stream ends
// at its next service once a callback is set. A null procedure clears the callback.
void DecodeTaskSetDoneCallback(HDecodeTask handle, DecodeDoneProc proc, unsigned_ptr param);
// Whether data is streamed rather than decoded whole: above SND_DECODE_WHOLE_BYTES, unless it loops and
// its "AMP" header trims it (a trimmed loop must be exact).
bool DecodeShouldStream(const void *data, u32 bytes, u32 flags);
// Fades a voice out from startMb over fadeMs, holding a reference of its own.
void SndFadeOutVoice(SndVoice *voice, u32 fadeMs, i32 startMb);
// Destroys finished tasks whose owners let go (each frame step, at most every SND_DECODE_CLEANUP_MS).
void DecodeTaskCleanup();
// Full decodes in flight.
u32 DecodeGetFullDecodes();
// Fills the sound system's decode seam with this module.
void DecodeRegister();

// Test control: while on, DecodeThreadStart starts no thread and passes run only through DecodeThreadPass,
// on the caller's thread.
void DecodeThreadSetManual(bool manual);
// Test control: the passes run so far, and a wait until there are more than a count (returning the count
// then).
u32 DecodeThreadPassCount();
u32 DecodeThreadWaitPasses(u32 after);
