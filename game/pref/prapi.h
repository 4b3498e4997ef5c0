// Preference ids: each kind (enum, flag, string, value) has its own id space. The game's start reads the
// ones below into its start record; the store itself comes with the preference module, and until then
// the start's hooks answer each preference's default (game/main/mainhooks.h).
#pragma once

#include "base/core/types.h"

namespace PrefEnum {
enum : u32 {
    Reflections = 2,    // default: recommended
    ShadowQuality = 4,  // default: recommended
    TerrainQuality = 5, // default: recommended
};
} // namespace PrefEnum

namespace PrefFlag {
enum : u32 {
    PostProcess = 44,         // default: recommended
    SoundEax = 54,            // default 0
    SoundGlobalFocus = 55,    // default 0
    SoundHardware3d = 56,     // default 0
    SoundOptimizeStereo = 78, // default 0
    NoLod = 84,               // default 0
};
} // namespace PrefFlag

namespace PrefString {
enum : u32 {
    Email = 0,                 // default empty
    SecurityCharacterName = 2, // default empty
};
} // namespace PrefString

namespace PrefValue {
enum : u32 {
    SoundQuality = 19,  // default 2
    Territory = 21,     // default 0
    TextureLod = 22,    // default: recommended
    VolBackground = 24, // default 75
    VolDialog = 25,     // default 75
    VolEffect = 26,     // default 75
    VolMusic = 27,      // default 75
    VolUi = 28,         // default 75
    VolMaster = 39,     // default 100
};
} // namespace PrefValue

// Room of a string preference, terminator included.
constexpr u32 PREF_STRING_CHARS = 256;
