// The preference store: every user setting of the client, typed (enums, flags, strings, values, window
// records, key bindings) and addressed by small ids of one space per kind. Each preference lives in one
// location: the account (a blob the authentication server keeps), the character (a blob kept with the
// played character) or the local machine (section "Prefs" of the profile in archive file 3). Setters
// broadcast a UI message so that open panels follow, and mark their location dirty; a timer per location
// writes it a few seconds after its first unsaved change. All calls run on the game's event context.
#pragma once

#include "base/core/types.h"

struct FramePlacement;

constexpr u32 PREF_LOCATION_ACCT = 0;
constexpr u32 PREF_LOCATION_CHAR = 1;
constexpr u32 PREF_LOCATION_LOCAL = 2;
constexpr u32 PREF_LOCATION_COUNT = 3;

constexpr u32 PREF_ENUMS = 8;
constexpr u32 PREF_FLAGS = 94;
constexpr u32 PREF_STRINGS = 3;
constexpr u32 PREF_VALUES = 41;
constexpr u32 PREF_WINDOWS = 102;

// Room of a string preference, terminator included; a string holds at most 255 characters.
constexpr u32 PREF_STRING_CHARS = 256;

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

// Change broadcasts (FrameBroadcastMessage), each with the record below.
constexpr u32 UI_MSG_PREF_ENUM_CHANGED = 0x1000013E;   // PrefEnumChanged
constexpr u32 UI_MSG_PREF_FLAG_CHANGED = 0x1000013F;   // PrefFlagChanged
constexpr u32 UI_MSG_PREF_VALUE_CHANGED = 0x10000140;  // PrefValueChanged
constexpr u32 UI_MSG_PREF_WINDOW_CHANGED = 0x10000141; // PrefWindowChanged

// Window record flags.
constexpr u32 PREF_WINDOW_SHOWN = 0x1;
constexpr u32 PREF_WINDOW_DEFAULT_PLACEMENT = 0x2;
constexpr u32 PREF_WINDOW_ANCHOR_X1 = 0x4;
constexpr u32 PREF_WINDOW_ANCHOR_Y1 = 0x8;
constexpr u32 PREF_WINDOW_ANCHOR_X2 = 0x10;
constexpr u32 PREF_WINDOW_ANCHOR_Y2 = 0x20;

struct PrefWindow {
    u32 flags;
    float x1, y1, x2, y2;
};

struct PrefEnumChanged {
    u32 pref;
    u32 index;
};
struct PrefFlagChanged {
    u32 pref;
    u32 value;
};
struct PrefValueChanged {
    u32 pref;
    u32 value;
};
struct PrefWindowChanged {
    u32 pref;
    const PrefWindow *window;
};

// The recommended graphics settings, in the order the graphics options take them.
struct PrefGraphicsDefaults {
    u32 forceFiltering;
    u32 postProcess;
    u32 reflections;
    u32 shadowQuality;
    u32 terrainQuality;
    u32 textureLod;
};

void PrefInit();

u32 PrefGetEnum(u32 pref);
void PrefSetEnum(u32 pref, u32 value);
u32 PrefGetFlag(u32 pref);
void PrefSetFlag(u32 pref, u32 value);
const wchar *PrefGetString(u32 pref);
void PrefSetString(u32 pref, const wchar *text);
u32 PrefGetValue(u32 pref);
void PrefSetValue(u32 pref, u32 value);

void PrefGetWindow(u32 pref, PrefWindow *window);
void PrefSetWindow(u32 pref, const PrefWindow &window);
void PrefResetWindow(u32 pref);
u32 PrefWindowEqual(const PrefWindow &a, const PrefWindow &b);
u32 PrefIsWindowDefault(u32 pref);
u32 PrefIsWindowVisible(u32 pref);
void PrefSetWindowVisible(u32 pref, u32 visible);
// The frame layout's placement flags: 1 default placement, 2 anchored at x1, 4 at y2, 8 at x2, 16 at y1;
// x0 = x1, y0 = y2, x1 = x2, y1 = y1 of the record.
void PrefWindowToPosition(const PrefWindow &window, FramePlacement *position);
void PrefWindowFromPosition(u32 pref, const FramePlacement &position, PrefWindow *window);

// 117 entries, one key code per bindable action.
const u32 *PrefGetKeyBindings();
void PrefSetKeyBindings(u32 count, const u32 *table);

u32 PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(u32 level);

// With useDevice the default device's metrics, else the chosen interface's first adapter.
void PrefComputeGraphicsDefaults(u32 useDevice, PrefGraphicsDefaults *out);

void PrefResetFlushTimers();
void PrefSetAccountData(u32 bytes, const void *data);
void PrefSetCharacterData(u32 bytes, const void *data);
void PrefFlushLocalNow();

// Fills the preference members of the game start's hooks.
void PrefRegister();
