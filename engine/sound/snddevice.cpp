/*
 * Gives the base device bodies that touch no voice and keep no state, so the class works as a
 * device without output and as the fallback for a derived class that overrides only some
 * operations. CreateSound, Lock, GetPosition and Init answer as failures, while HasFailed stays 0,
 * so having no output is not reported as a device failure.
 */
#include "engine/sound/snddevice.h"

void SndDevice::AddRef(SndVoice *voice) {}

SndVoice *SndDevice::CreateSound(u32 flags, const SndWaveFormat &format, u32 bytes, const void *data) {
    return nullptr;
}

void SndDevice::Shutdown() {}

SndVoice *SndDevice::DuplicateBuffer(SndVoice *voice) {
    return nullptr;
}

u32 SndDevice::HasFailed() {
    return 0;
}

u32 SndDevice::GetHardwareBufferCount() {
    return 0;
}

const char *SndDevice::GetName() {
    return "Unknown Device";
}

u32 SndDevice::GetEaxLevel() {
    return 0;
}

u32 SndDevice::GetHardware2dChannels() {
    return 0;
}

u32 SndDevice::GetHardware3dChannels() {
    return 0;
}

// The position is left unwritten, so a caller may read it only after a true answer.
bool SndDevice::GetPosition(SndVoice *voice, u32 *position) {
    return false;
}

u32 SndDevice::GetSpeakerConfig() {
    return SND_SPEAKERS_STEREO;
}

const char *SndDevice::GetVendor() {
    return "Unknown Vendor";
}

bool SndDevice::Init() {
    return false;
}

// None of the four outputs is written; after false there are no regions to fill or to Unlock.
bool SndDevice::Lock(SndVoice *voice, u32 offset, u32 bytes, void **region1, u32 *length1, void **region2,
                     u32 *length2) {
    return false;
}

void SndDevice::Play(const SndPlayInfo &info, const SndWaveFormat &format, SndVoice *voice) {}

bool SndDevice::IsPlaying(SndVoice *voice) {
    return false;
}

// Nothing is counted here, which fits a device that makes no voices; a derived device that makes
// them must override both this and AddRef.
void SndDevice::Release(SndVoice *voice) {}
void SndDevice::SetMaxEaxLevel(u32 level) {}
void SndDevice::SetMaxHardwareBuffers(u32 count) {}
void SndDevice::SetForceStereo(u32 on) {}
void SndDevice::SetRolloff(float rolloff, float minFactor, float maxFactor, float defaultDistance) {}
void SndDevice::ClearFailure() {}
void SndDevice::StopLooping(SndVoice *voice) {}
void SndDevice::Update() {}
void SndDevice::SetFrequency(SndVoice *voice, u32 hz) {}
void SndDevice::UpdateListener(const MathVec3 &position, const MathVec3 &front) {}
void SndDevice::SetReverb(const SndReverbProperties &properties) {}
void SndDevice::SetPan(SndVoice *voice, float pan) {}
void SndDevice::SetPosition(SndVoice *voice, const MathVec3 &position) {}
void SndDevice::SetBufferEffects(SndVoice *voice, const SndEffectProperties &properties) {}
void SndDevice::SetVolume(SndVoice *voice, i32 millibels) {}
void SndDevice::Unlock(SndVoice *voice, void *region1, u32 length1, void *region2, u32 length2) {}

SndDevice *SndGetNoneDevice() {
    // Built once, on the first call, even if threads race to it; callers share the object and must
    // not delete it.
    static SndDevice s_noneDevice;
    return &s_noneDevice;
}
