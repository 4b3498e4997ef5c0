/*
 * Blends the presets of the active reverb zones into one listener reverb, and works out how
 * muffled each voice is from sight tests against the map. Once presets are added, SndReverbUpdate
 * asks each zone's script for a preset index, sums the weighted records and hands a changed result
 * to the device. On the occlusion side, SndOcclusionBeginPass has to run before the voices'
 * SndUpdateOcclusion calls, because it moves the shared ceiling and restarts the count of sight
 * tests. A single static ReverbState holds the presets, the current blend, the ceiling and that
 * count.
 */
#include "engine/sound/sndreverb.h"

#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/sound/sndfader.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndsound.h"

#include <algorithm>
#include <cstring>

namespace {

// Lowest, highest and default values, field by field: room, room HF, room LF, room rolloff, decay time,
// decay HF and LF ratios, reflections, reflections delay and pan, echo time and depth, modulation time and
// depth, reverb, reverb delay and pan, diffusion, air absorption HF.
// clang-format off
constexpr SndReverbProperties s_base = {
    -10000, -10000, -10000, 0.0f, 0.1f, 0.1f, 0.1f, -10000, 0.0f, {-1.0f, -1.0f, -1.0f},
    0.075f, 0.0f, 0.04f, 0.0f, -10000, 0.0f, {-1.0f, -1.0f, -1.0f}, 0.0f, -100.0f};
constexpr SndReverbProperties s_maximum = {
    0, 0, 0, 10.0f, 20.1f, 2.0f, 2.0f, 1000, 0.3f, {1.0f, 1.0f, 1.0f},
    0.25f, 1.0f, 4.0f, 1.0f, 2000, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, 0.0f};
constexpr SndReverbProperties s_default = {
    -1000, -100, 0, 0.0f, 1.49f, 0.83f, 1.0f, -2602, 0.007f, {0.0f, 0.0f, 0.0f},
    0.25f, 0.0f, 0.25f, 0.0f, 200, 0.011f, {1.0f, 0.0f, 0.0f}, 0.0f, -5.0f};
// clang-format on

// Up to this many zones blend.
constexpr u32 MAX_ZONES = 4;

// Occlusion: the ear sits this far above the listener; sources within the first distance are never tested;
// a hit nearer than the fraction blocks; a blocked source's target falls from 0.4 to 0.2 over the squared
// distance scale; at most this many sight tests a pass (besides voices never tested).
constexpr float EAR_HEIGHT = 120.0f;
constexpr float OCCLUSION_MIN_DISTANCE_SQ = 57600.0f; // 240 units
constexpr float OCCLUSION_BLOCK_FRACTION = 0.75f;
constexpr float OCCLUSION_DISTANCE_SQ_SCALE = 35942400.0f;
constexpr u32 OCCLUSION_TESTS_PER_PASS = 3;
constexpr u32 OCCLUSION_TEST_FLAGS = 0x1C;
constexpr u32 OCCLUSION_MIN_DETAIL = 3;
constexpr float OCCLUSION_RATE = 0.5f; // level change per second at most

constexpr SndEffectProperties s_effectDefaults = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};

struct ReverbState {
    TArray<SndReverbProperties> presets{64};
    SndReverbProperties current = s_default;
    // Its level is in millibels, the same scale as a voice's occlusion, so the two are compared
    // directly.
    SndTypeFader ceiling;
    u32 tests = 0; // sight tests of this pass
};

ReverbState &State() {
    static ReverbState s_state;
    return s_state;
}

// Copies the record as raw 4-byte words, so SND_REVERB_FIELDS has to match the record's size;
// SndReverbIsIntegerField then tells how each word is read back.
void ToFields(const SndReverbProperties &record, u32 fields[SND_REVERB_FIELDS]) {
    memcpy(fields, &record, sizeof(record));
}

i32 IntField(const u32 fields[], u32 field) {
    return (i32)fields[field];
}

float FloatField(const u32 fields[], u32 field) {
    float value;
    memcpy(&value, &fields[field], sizeof(value));
    return value;
}

// Clamps that also turn a value that is no number into the lower bound.
double ClampSafe(double value, double lo, double hi) {
    // Both tests are negated because every comparison with NaN is false: a plain value < lo would
    // let NaN through.
    if (!(value >= lo)) return lo;
    if (!(value <= hi)) return hi;
    return value;
}

// Going through double loses nothing, as it holds every i32 and every float exactly.
template <typename T> void ClampField(T *value, T lo, T hi) {
    *value = (T)ClampSafe((double)*value, (double)lo, (double)hi);
}

void ClampEffect(SndEffectProperties *effect) {
    ClampField<i32>(&effect->direct, -10000, 1000);
    ClampField<i32>(&effect->directHF, -10000, 0);
    ClampField<i32>(&effect->room, -10000, 1000);
    ClampField<i32>(&effect->roomHF, -10000, 0);
    ClampField<float>(&effect->roomRolloffFactor, 0.0f, 10.0f);
    ClampField<i32>(&effect->obstruction, -10000, 0);
    ClampField<float>(&effect->obstructionLFRatio, 0.0f, 1.0f);
    ClampField<i32>(&effect->occlusion, -10000, 0);
    ClampField<float>(&effect->occlusionLFRatio, 0.0f, 1.0f);
    ClampField<i32>(&effect->level, -10000, 0);
    ClampField<float>(&effect->ratio, 0.0f, 1.0f);
}

} // namespace

// These are word positions, and a pan vector takes three: reflections is word 7, its delay 8, its
// pan 9 to 11, echo 12 and 13, modulation 14 and 15, which puts reverb at 16. A field added to the
// record shifts them.
bool SndReverbIsIntegerField(u32 field) {
    return field == 0 || field == 1 || field == 2 || field == 7 || field == 16;
}

const SndReverbProperties &SndReverbBase() {
    return s_base;
}

const SndReverbProperties &SndReverbMaximum() {
    return s_maximum;
}

const SndReverbProperties &SndReverbDefault() {
    return s_default;
}

void SndReverbAddPreset(const SndReverbProperties &preset) {
    State().presets.Add(preset);
}

u32 SndReverbGetPresetCount() {
    return State().presets.Count();
}

const SndReverbProperties &SndReverbGetPreset(u32 index) {
    return State().presets[index];
}

void SndReverbFreePresets() {
    State().presets.Clear();
}

const SndReverbProperties &SndReverbGetCurrent() {
    return State().current;
}

// Goes to the device without asking SndGetEaxEnabled, since this call also has to silence the room
// once the switch is off.
void SndReverbReset() {
    ReverbState &state = State();
    state.current = s_default;
    state.current.room = -10000;
    state.current.roomHF = 0;
    state.current.roomLF = 0;
    SndGetDevice()->SetReverb(state.current);
}

void SndReverbUpdate() {
    ReverbState &state = State();
    const u32 presetCount = state.presets.Count();
    if (!presetCount) return;
    CSound *zones[MAX_ZONES];
    const u32 zoneCount = SndGetReverbZones(zones, MAX_ZONES);
    u32 base[SND_REVERB_FIELDS], maximum[SND_REVERB_FIELDS];
    ToFields(s_base, base);
    ToFields(s_maximum, maximum);
    double sums[SND_REVERB_FIELDS] = {};
    u32 used = 0;
    for (u32 k = 0; k < zoneCount; ++k) {
        // The index is the script's last REVERB choice, or -1 if it made none, which the next test
        // rejects.
        const i32 index = g_sndScriptSeam.Get()->getReverb(zones[k]->GetContext());
        // A zone whose preset is not in the file takes no part.
        if (index < 0 || (u32)index >= presetCount) continue;
        ++used;
        u32 preset[SND_REVERB_FIELDS];
        ToFields(state.presets[(u32)index], preset);
        // The zone sound's own volume is its weight, so a zone that fades out also fades out of
        // the blend.
        const double weight = SndMbToLinear(zones[k]->GetVolume());
        for (u32 f = 0; f < SND_REVERB_FIELDS; ++f) {
            if (SndReverbIsIntegerField(f)) {
                // Each zone adds its distance above the lowest value, cut to a whole number. A
                // preset room of -1000 lies 9000 above the base of -10000; at weight 0.5 it adds
                // 4500, which alone gives -5500.
                sums[f] += (double)(i64)(weight * ((double)IntField(preset, f) - IntField(base, f)));
            } else {
                sums[f] += weight * ((double)FloatField(preset, f) - FloatField(base, f));
            }
        }
    }
    // Without a zone that takes part, the last blend stays in force.
    if (!used) return;
    u32 result[SND_REVERB_FIELDS];
    for (u32 f = 0; f < SND_REVERB_FIELDS; ++f) {
        if (SndReverbIsIntegerField(f)) {
            // Weights are not normalised, so loud zones can add up past the range: two full-weight
            // rooms of -1000 reach 8000 and are held at 0.
            const double value =
                ClampSafe(IntField(base, f) + sums[f], IntField(base, f), IntField(maximum, f));
            // Converts through i32 first, because casting a negative double straight to u32 is
            // undefined.
            result[f] = (u32)(i32)value;
        } else {
            const float value =
                (float)ClampSafe(FloatField(base, f) + sums[f], FloatField(base, f), FloatField(maximum, f));
            memcpy(&result[f], &value, sizeof(value));
        }
    }
    // Compares bit for bit, so an unchanged blend costs no device call.
    if (!memcmp(result, &state.current, sizeof(result))) return;
    memcpy(&state.current, result, sizeof(result));
    if (SndGetEaxEnabled()) SndGetDevice()->SetReverb(state.current);
}

void SndReverbClear() {
    ReverbState &state = State();
    state.presets.Clear();
    state.current = s_default;
    state.ceiling = SndTypeFader{};
    state.tests = 0;
}

void SndOcclusionFade(float level, u32 ms) {
    State().ceiling.Start(std::clamp(level, 0.0f, 1.0f), ms, SndGetTimeMs());
}

void SndOcclusionBeginPass() {
    ReverbState &state = State();
    if (state.ceiling.active) state.ceiling.Advance(SndGetTimeMs());
    state.tests = 0;
}

i32 SndOcclusionGetCeilingMb() {
    return State().ceiling.level;
}

void SndEffectDefaults(SndEffectProperties *effect) {
    *effect = s_effectDefaults;
}

// Sets the reverb sends, refreshes the target when a sight test is due, moves the occlusion
// towards it and applies the ceiling last. Target and test time live with the voice and carry over
// between calls.
void SndUpdateOcclusion(const MathVec3 &source, i32 roomLevel, SndEffectProperties *effect, float *target,
                        float *nextTestTime) {
    ReverbState &state = State();
    const bool reverb = SndGetEaxEnabled() != 0;
    // Both sends get the same level, but ClampEffect caps them differently: a roomLevel of 500
    // leaves room at 500 and roomHF at 0.
    effect->room = effect->roomHF = reverb ? roomLevel : SND_MB_SILENCE;
    // The level reached last time is read back from the effect itself, with the ceiling already in
    // it; after the ceiling lifts, a voice that has been tested therefore rises only at
    // OCCLUSION_RATE.
    const float current = SndMbToLinear(std::clamp(effect->occlusion, SND_MB_SILENCE, 0));
    const bool first = *nextTestTime == 0;
    const float now = SndGetTimeSeconds();
    if (now > *nextTestTime) {
        MathVec3 ear = SndGetListener().position;
        ear.z -= EAR_HEIGHT;
        const float dx = ear.x - source.x, dy = ear.y - source.y, dz = ear.z - source.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const SndMapProcs *map = g_sndMapSeam.Get();
        *target = 1.0f;
        // A voice not tested yet may exceed the pass's limit, so that it doesn't start at the
        // wrong level. Its test still counts against the others.
        if (map->mapIsCreated() && reverb && d2 > OCCLUSION_MIN_DISTANCE_SQ &&
            SndGetDetailLevel() >= OCCLUSION_MIN_DETAIL &&
            (state.tests < OCCLUSION_TESTS_PER_PASS || first)) {
            float hit = 1.0f;
            const bool blocked = map->mapIntersectSolid(ear, source, OCCLUSION_TEST_FLAGS, &hit, 0.0f) &&
                                 hit < OCCLUSION_BLOCK_FRACTION;
            *nextTestTime = now + (float)(1500 + RandRange(0, 500)) / 1000.0f;
            // The next test is due 1.5 seconds later plus a random part of up to half a second,
            // which keeps voices started together from being tested together.
            ++state.tests;
            // At 3000 units d2 is 9000000, a quarter of the scale, so the target is about 0.35;
            // from about 5995 units on it stays at 0.2.
            if (blocked) *target = 0.4f - 0.2f * std::clamp(d2 / OCCLUSION_DISTANCE_SQ_SCALE, 0.0f, 1.0f);
        }
    }
    float level = *target;
    if (!first) {
        const float step = OCCLUSION_RATE * SndGetElapsedSeconds();
        // With 0.1 seconds elapsed the step is 0.05, so going from 1.0 to 0.4 takes 1.2 seconds.
        // An untested voice skips this and takes its target at once.
        level = std::clamp(*target, current - step, current + step);
    }
    level = std::clamp(level, 0.0f, 1.0f);
    effect->occlusion = std::min(SndLinearToMb(level), state.ceiling.level);
    ClampEffect(effect);
}
