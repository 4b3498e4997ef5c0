// The preference ids: one small id space per kind (enums, flags, strings, values, window records), each
// id's meaning fixed, so that the preference store (game/pref/prapi.h), the game start and the option pages
// name a preference alike.
#pragma once

#include "base/core/types.h"

// How many ids each kind has.
constexpr u32 PREF_ENUMS = 8;
constexpr u32 PREF_FLAGS = 94;
constexpr u32 PREF_STRINGS = 3;
constexpr u32 PREF_VALUES = 41;
constexpr u32 PREF_WINDOWS = 102;

namespace PrefEnum {
enum : u32 {
    CharSortOrder = 0,  // 0, 1, 2; default 0, not reset
    MultiSample = 1,    // 0..4; default 0
    Reflections = 2,    // 0..3; default: recommended
    ShaderQuality = 3,  // 0..3; default 3
    ShadowQuality = 4,  // 0..4; default: recommended
    TerrainQuality = 5, // 0..4; default: recommended
    UiScale = 6,        // -1, 0, 1, 2; default 0
    FpsLimit = 7,       // 0..3; default 0
};
} // namespace PrefEnum

namespace PrefFlag {
enum : u32 {
    ChatFilterLevel2 = 2,        // account; chat filter level 2
    ChatFilterLevel0 = 3,        // account; chat filter level 0
    LanguageAudioMatchText = 19, // default 1: the audio language follows the text language
    AutoHideUi = 20,             // default 0, not reset
    CameraInvertY = 22,          // the vertical mouse axis turns the camera the other way
    CameraObserverAuto = 24,     // observers watch through the automatic observer camera
    PostProcess = 44,            // default: recommended
    EmailAddress = 45,           // default 1: remember the e-mail and character name at login
    Windowed = 46,               // default 1
    SoundEax = 54,               // default 0
    SoundGlobalFocus = 55,       // default 0
    SoundHardware3d = 56,        // default 0
    VerticalSync = 65,           // default 1
    WarnOnUrlLaunchGeneric = 67, // default 1
    WarnOnUrlLaunchWiki = 68,    // default 1
    MarketplaceDelistWarning = 71,
    MarketplaceOverdraftWarning = 72,
    SealedC0 = 73,
    SealedC1 = 74,
    SealedC2 = 75,
    SealedC3 = 76,
    SealedC4 = 77,
    SoundOptimizeStereo = 78, // default 0
    PortalAuth = 80,          // default 0, not reset
    DisablePortal = 81,       // default 0, not reset
    PlayerResolution = 82,
    WindowedFullscreen = 83,
    NoLod = 84, // default 0
    CameraSwingBehind = 91, // the follow cameras swing behind the character on their own
    EnableGamepad = 93,
};
} // namespace PrefFlag

namespace PrefString {
enum : u32 {
    Email = 0,                 // local, compared ignoring case; default empty
    SlotOrder = 1,             // account; default empty
    SecurityCharacterName = 2, // local; default empty
};
} // namespace PrefString

namespace PrefValue {
enum : u32 {
    AutoTournPartySort = 0,
    ChatState = 1,
    ChatTab = 2,
    DistrictLastVisitedLanguage = 3,
    DistrictLastVisitedTerritory = 4,
    DistrictLastVisitedNonInternationalLanguage = 5,
    DistrictLastVisitedNonInternationalTerritory = 6,
    FloaterScale = 7,
    FullscreenGamma = 8,
    InventoryBag = 9,
    Language = 10,
    LanguageAudio = 11,
    LastDevice = 12,
    Refresh = 13,
    ScreenSizeX = 14,
    ScreenSizeY = 15,
    SkillListFilterRarity = 16,
    SkillListSortMethod = 17,
    SkillListViewMode = 18,
    SoundQuality = 19, // default 2
    StorageBagPage = 20,
    Territory = 21,  // default 0
    TextureLod = 22, // default: recommended
    TexFilterMode = 23,
    VolBackground = 24, // default 75
    VolDialog = 25,     // default 75
    VolEffect = 26,     // default 75
    VolMusic = 27,      // default 75
    VolUi = 28,         // default 75
    Vote = 29,
    WindowPosX = 30,
    WindowPosY = 31,
    WindowSizeX = 32,
    WindowSizeY = 33,
    SealedSeed = 34,
    SealedCount = 35,
    CameraFov = 36,
    CameraRotationSpeed = 37,
    ScreenBorderless = 38,
    VolMaster = 39, // default 100
    ClockMode = 40,
};
} // namespace PrefValue
