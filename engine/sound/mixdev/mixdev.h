// The output devices of the platform: a mixer of our own in place of the FMOD kit and of DirectSound. Voices
// share reference-counted sample holders; each voice has its volume (10^(mB / 2000)), an equal-power pan,
// its rate (linear resampling) and, for 3-D voices, an inverse-distance rolloff between D x the minimum and D
// x the maximum factor with a pan relative to the listener (up is -z); no Doppler. At most 128 voices are
// mixed into 16-bit stereo at 44.1 kHz, saturating.
//
// The mixed frames go to the sound output stand-in (platform/soundout) named by the setting TN_SOUND_OUTPUT
// (the environment, else the user's registry value "SoundOutput" of the program's key; "alsa" when neither
// is set): "alsa[:PCM]" and "null" are mixed period by period on a thread of the device ("SndMixer"),
// "wav:PATH" by the frame step, exactly the frames of the executive clock's elapsed time, so what a test
// reads is deterministic.
//
// The kit device (SND_DEVICE_FMOD) and the DirectSound device (SND_DEVICE_DSOUND, and SND_DEVICE_AUTO with
// hardware 3-D) are two objects of this mixer; both report no hardware voices and no EAX, and listener
// reverb and per-voice effects are only stored.
#pragma once

#include "base/core/types.h"
#include "engine/sound/snddevice.h"

constexpr u32 MIX_RATE = 44100;
constexpr u32 MIX_VOICES = 128;
constexpr u32 MIX_PERIOD_FRAMES = 1024;
// The silent buffer a voice without data may have at most: 8 s of 44.1 kHz 16-bit stereo.
constexpr u32 MIX_SILENT_BYTES = 1411200;
constexpr char MIX_OUTPUT_ENV[] = "TN_SOUND_OUTPUT";

SndDevice *MixGetKitDevice();
SndDevice *MixGetDsDevice();
// Fills the sound system's device seam with the two devices.
void MixDevRegister();

// For tests: the distances a 3-D voice was played with, the periods the output was opened with, and one
// mixing pass of the given frames into out (interleaved stereo) without any output.
bool MixGetVoiceDistances(SndDevice *device, SndVoice *voice, float *minDistance, float *maxDistance);
u32 MixGetPeriods(SndDevice *device);
void MixRender(SndDevice *device, i16 *out, u32 frames);
