// The listener's environmental reverb and the occlusion of each voice. Reverb presets come from the preset
// file; sounds whose script chose a preset are reverb zones, and each 3-D update blends the presets of up to
// four zones, weighted by how loud each zone sound is, into the listener's reverb. Every playing voice gets
// effect properties: its category's reverb send, and an occlusion level from sight tests against the map
// between the listener's ear and the sound, under a global ceiling that scripts can fade.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/sound/snddevice.h"

class CSound;

// Whether a field of the reverb record (counted in its 4-byte words) holds an integer; the others are floats.
bool SndReverbIsIntegerField(u32 field);
// The lowest, highest and default values of the reverb record's fields.
const SndReverbProperties &SndReverbBase();
const SndReverbProperties &SndReverbMaximum();
const SndReverbProperties &SndReverbDefault();

// The presets of the preset file, in file order.
void SndReverbAddPreset(const SndReverbProperties &preset);
u32 SndReverbGetPresetCount();
const SndReverbProperties &SndReverbGetPreset(u32 index);
void SndReverbFreePresets();
// What the device was last given.
const SndReverbProperties &SndReverbGetCurrent();
// The default record with the room silenced, given to the device: when the reverb switch goes off and when
// the voice mode or the options are reset.
void SndReverbReset();
// The blend of the zones into the listener's reverb (the 3-D step of the frame).
void SndReverbUpdate();
// Moves an instance to the tail of the zone list (linking it when it was not in it).
void SndReverbZoneTouch(CSound *sound);
// Sound shutdown: presets freed, the current reverb and the ceiling back to their start.
void SndReverbClear();

// The global occlusion ceiling: a fade to level (0..1) over ms.
void SndOcclusionFade(float level, u32 ms);
// Once per frame step before the voices: the ceiling's fade advances and the sight-test count restarts.
void SndOcclusionBeginPass();
// One voice's effect properties from its source position and its category's reverb send (millibels); the
// occlusion target (0..1, 1 clear) and the time of its next sight test (sound clock seconds, 0 never tested)
// belong to the voice.
void SndUpdateOcclusion(const MathVec3 &source, i32 roomLevel, SndEffectProperties *effect, float *target,
                        float *nextTestTime);
// The effect properties a voice starts with.
void SndEffectDefaults(SndEffectProperties *effect);
// The occlusion ceiling's current level in millibels.
i32 SndOcclusionGetCeilingMb();
