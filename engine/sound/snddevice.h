// The sound device: every sound output goes through the current device, whose 33 operations are all the
// core (instances, cache, decode thread, music) ever calls. The base class is itself the none device: every
// operation does nothing and answers 0 or null (names "Unknown Device" and "Unknown Vendor"). The mute
// device simulates playback without output; the output devices of the platform derive the same way.
//
// Voices are the opaque, reference-counted objects a device makes for one playing sound; a voice goes only
// to the device that made it. Volumes are millibels (0 full, -10000 silence), pan -1 (left) .. 1 (right),
// pitch a frequency multiplier, positions world units with up = -z.
//
// Threads: AddRef, CreateSound, GetPosition, Lock, Unlock, StopLooping, Release, SetVolume and HasFailed are
// also called from the decode thread; every other operation from the thread of the frame step.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/sound/sndmain.h"

#include <cstddef>

struct SndVoice;

// The sample format, laid out like the 18-byte wave format record of the data it describes. The core passes
// 16-bit PCM, mono or stereo.
#pragma pack(push, 1)
struct SndWaveFormat {
    u16 formatTag; // 1 PCM
    u16 channels;
    u32 samplesPerSec;
    u32 avgBytesPerSec;
    u16 blockAlign;
    u16 bitsPerSample;
    u16 extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18, "the sample format record is 18 bytes");
static_assert(offsetof(SndWaveFormat, avgBytesPerSec) == 8 && offsetof(SndWaveFormat, extraSize) == 16,
              "the sample format's fields sit where the wave format record has them");
constexpr u16 SND_FORMAT_PCM = 1;

// The listener reverb: 23 fields of 4 bytes (millibels unless noted).
struct SndReverbProperties {
    i32 room, roomHF, roomLF;
    float roomRolloffFactor;
    float decayTime; // s
    float decayHFRatio, decayLFRatio;
    i32 reflections;
    float reflectionsDelay; // s
    float reflectionsPan[3];
    float echoTime; // s
    float echoDepth;
    float modulationTime; // s
    float modulationDepth;
    i32 reverb;
    float reverbDelay; // s
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};
static_assert(sizeof(SndReverbProperties) == 92, "the reverb record is 92 bytes");
constexpr u32 SND_REVERB_FIELDS = 23;

// The effect properties of one voice: reverb send, obstruction and occlusion (12 fields of 4 bytes).
struct SndEffectProperties {
    i32 direct;
    i32 directHF;
    i32 room; // reverb send
    i32 roomHF;
    float roomRolloffFactor;
    i32 obstruction;
    float unclampedRatio; // handed to the device as it is (1.5)
    float obstructionLFRatio;
    i32 occlusion;
    float occlusionLFRatio;
    i32 level;   // millibels, handed to the device as it is
    float ratio; // handed to the device as it is
};
static_assert(sizeof(SndEffectProperties) == 48, "the effect record is 48 bytes");

// Speaker configurations of GetSpeakerConfig.
constexpr u32 SND_SPEAKERS_STEREO = 0, SND_SPEAKERS_QUAD = 1, SND_SPEAKERS_SURROUND = 2, SND_SPEAKERS_5_1 = 3,
              SND_SPEAKERS_7_1 = 4;

// The operations in their slot order (the numbers). A voice with one reference comes from CreateSound and
// DuplicateBuffer; the last Release stops it and frees its resources.
class SndDevice {
public:
    /*  0 */ virtual void AddRef(SndVoice *voice);
    // A voice holding bytes of PCM copied from data (null data: a silent buffer of that size, a stream's
    // ring); looping with SND_FLAG_LOOPING, SND_FLAG_LOOP_TIMED or SND_FLAG_STREAMING; 3-D capable with
    // SND_FLAG_3D. Null on failure.
    /*  1 */ virtual SndVoice *CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes,
                                           const void *data);
    /*  2 */ virtual void Shutdown();
    /*  3 */ virtual SndVoice *DuplicateBuffer(SndVoice *voice);
    /*  4 */ virtual u32 HasFailed();
    /*  5 */ virtual u32 GetHardwareBufferCount();
    /*  6 */ virtual const char *GetName();
    /*  7 */ virtual u32 GetEaxLevel(); // 0..5, 0 none
    /*  8 */ virtual u32 GetHardware2dChannels();
    /*  9 */ virtual u32 GetHardware3dChannels();
    // The play cursor in the voice's buffer, in bytes.
    /* 10 */ virtual bool GetPosition(SndVoice *voice, u32 *position);
    /* 11 */ virtual u32 GetSpeakerConfig();
    /* 12 */ virtual const char *GetVendor();
    /* 13 */ virtual bool Init();
    // Up to two writable regions covering bytes from offset in the voice's ring (the second for the wrap).
    /* 14 */ virtual bool Lock(SndVoice *voice, u32 offset, u32 bytes, void **region1, u32 *length1,
                               void **region2, u32 *length2);
    // Applies the request's volume, pan, pitch and 3-D settings and starts the voice.
    /* 15 */ virtual void Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice);
    /* 16 */ virtual bool IsPlaying(SndVoice *voice);
    /* 17 */ virtual void Release(SndVoice *voice);
    /* 18 */ virtual void SetMaxEaxLevel(u32 level);
    /* 19 */ virtual void SetMaxHardwareBuffers(u32 count);
    // Output forced to two speakers; takes effect at the next Init.
    /* 20 */ virtual void SetForceStereo(u32 on);
    // The distance model of 3-D voices played afterwards.
    /* 21 */ virtual void SetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance);
    /* 22 */ virtual void ClearFailure();
    // The voice finishes its current pass and stops.
    /* 23 */ virtual void StopLooping(SndVoice *voice);
    /* 24 */ virtual void Update();
    /* 25 */ virtual void SetFrequency(SndVoice *voice, u32 hz);
    // The listener's position and facing; commits deferred 3-D changes.
    /* 26 */ virtual void UpdateListener(const MathVec3 &position, const MathVec3 &front);
    /* 27 */ virtual void SetReverb(const SndReverbProperties &properties);
    /* 28 */ virtual void SetPan(SndVoice *voice, float pan);
    /* 29 */ virtual void SetPosition(SndVoice *voice, const MathVec3 &position);
    /* 30 */ virtual void SetBufferEffects(SndVoice *voice, const SndEffectProperties &properties);
    // Clamped to -10000..0.
    /* 31 */ virtual void SetVolume(SndVoice *voice, i32 millibels);
    // Commits the regions of the last Lock.
    /* 32 */ virtual void Unlock(SndVoice *voice, void *region1, u32 length1, void *region2, u32 length2);
};

// The none device (an instance of the base itself) and the mute device, each a single static object.
SndDevice *SndGetNoneDevice();
SndDevice *SndGetMuteDevice();
