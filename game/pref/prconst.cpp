/*
 * Holds the constant tables that describe each enum, flag, string, value and window preference:
 * where it is kept, its default and, for values, its limits and number mapping. The code here runs
 * no logic; it is plain data set up at compile time. A preference's id is its row position in the
 * table of its kind, so the order of rows is part of the interface. The rows also carry a separate
 * number that does not follow row order in most tables, and the two must not be confused. Small
 * lookup arrays and short aliases in the unnamed namespace feed the rows.
 */
#include "game/pref/prconst.h"

#include "game/pref/prapi.h"

namespace {

// Plain u32 constants with the values 0, 1 and 2, so the compiler cannot tell a location from the
// numbers beside it. Swapping two neighbouring columns of a row, such as the 7 and the L of
// CharSortOrder, would still compile and silently describe another preference.
constexpr u32 A = PREF_LOCATION_ACCT, C = PREF_LOCATION_CHAR, L = PREF_LOCATION_LOCAL;
// The REC rows are Reflections, ShadowQuality, TerrainQuality, PostProcess and TextureLod, which
// match five of the six members of PrefGraphicsDefaults; forceFiltering has no REC row, and
// TexFilterMode is FIXED. REC and KEEP rows still fill the default column, with 0 in the REC rows.
constexpr u8 FIXED = PREF_DEFAULT_FIXED, REC = PREF_DEFAULT_RECOMMENDED, KEEP = PREF_DEFAULT_NOT_RESET;

// In this table and the next two, each entry equals its index, so index and value can be exchanged
// without effect. That does not hold for s_valuesUiScale.
const i32 s_values3[] = {0, 1, 2};
const i32 s_values4[] = {0, 1, 2, 3};
const i32 s_values5[] = {0, 1, 2, 3, 4};
// The first entry is -1, so index and value differ by one: index 0 gives -1 and index 3 gives 2.
// Code that mixes up the two works for the other enums and fails here, and the negative entry is
// why the elements must be signed.
const i32 s_valuesUiScale[] = {-1, 0, 1, 2};

// {internal, stored}; a mapped value's default is the internal value of the first pair.
const PrefMapping s_mapAutoTournPartySort[] = {{1, 0}, {0, 1}};
// Every number maps to itself, so only the order matters: {2, 2} comes first because the default
// is 2. Sorting the pairs would move {0, 0} to the front and break the match with the row's
// default.
const PrefMapping s_mapSkillListFilterRarity[] = {{2, 2}, {0, 0}, {1, 1}};
// Internal 3 is stored as 7, and internal 4 to 7 are stored one lower, as 3 to 6. A stored 3
// therefore means internal 4, not 3. Both sides use each number from 0 to 7 once, so the mapping
// can be reversed; a new pair must keep that, and changing a stored number alters the meaning of
// data already saved.
const PrefMapping s_mapSkillListSortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7},
                                                {4, 3}, {5, 4}, {6, 5}, {7, 6}};
// Same pairs as s_mapSkillListFilterRarity but a table of its own, so a change to one leaves the
// other's stored numbers alone.
const PrefMapping s_mapSkillListViewMode[] = {{2, 2}, {0, 0}, {1, 1}};

// Expands to two initializers, the pointer and the pair count, filling the columns where unmapped
// rows write nullptr, 0. For s_mapSkillListSortMethod the count comes out as 8. The argument must
// be a real array, since sizeof on a pointer would give a wrong count.
#define PREF_MAP(table) table, (u32)(sizeof(table) / sizeof(table[0]))

// The kind decides how the next two columns read. RANGE rows give a lower and an upper bound, as
// in CameraFov with 50 and 100; ATLEAST rows give only the lower one, as in ScreenSizeX with 640,
// and their 0 is not an upper limit. The other kinds leave both at 0. The defaults of the RANGE
// and ATLEAST rows lie within their bounds, which a changed bound or default must preserve.
constexpr u8 NONE = PREF_CLAMP_NONE, ANY = PREF_CLAMP_ANY, RANGE = PREF_CLAMP_RANGE,
             ATLEAST = PREF_CLAMP_AT_LEAST;
// A bit for the second column of the value rows, set independently of the clamp kind: FloaterScale
// has it with RANGE, StorageBagPage has RANGE without it, and VolMaster has it with ANY.
constexpr u32 CHECKED = PREF_VALUE_CHECKED;

} // namespace

// The count in the second column is written by hand and must equal the length of the array beside
// it; a larger count would let a lookup run past the end. The fourth column is unique per row but
// unordered: row 0 has 7 and row 2 has 0. In this and the following tables, surplus rows fail to
// compile, but a forgotten one leaves a zeroed last row, which reads as an account preference
// without a name.
const PrefEnumInfo s_prefEnumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, s_values3, 7, L, 0, KEEP},  {u"MultiSample", 5, s_values5, 3, L, 0, FIXED},
    {u"Reflections", 4, s_values4, 0, L, 0, REC},     {u"ShaderQuality", 4, s_values4, 6, L, 3, FIXED},
    {u"ShadowQuality", 5, s_values5, 2, L, 0, REC},   {u"TerrainQuality", 5, s_values5, 1, L, 0, REC},
    {u"UiScale", 4, s_valuesUiScale, 5, L, 0, FIXED}, {u"FpsLimit", 4, s_values4, 8, L, 0, FIXED},
};

// A row has a name exactly when its location is local; account and character rows have nullptr and
// are told apart by the number after it. Those numbers do not repeat and differ from the row
// position: row 0 has 72 and row 2 has 17. Insert a row in the middle and every later id shifts.
// The two chat filter rows both default to 0, so neither is set at first, and no row is marked for
// level 1.
const PrefFlagInfo s_prefFlagInfo[PREF_FLAGS] = {
    {nullptr, 72, A, 0, FIXED},
    {nullptr, 73, A, 0, FIXED},
    {nullptr, 17, A, 0, FIXED}, // chat filter level 2
    {nullptr, 16, A, 0, FIXED}, // chat filter level 0
    {nullptr, 31, A, 0, FIXED},
    {nullptr, 35, A, 0, FIXED},
    {nullptr, 18, A, 0, FIXED},
    {nullptr, 19, A, 0, FIXED},
    {nullptr, 20, A, 0, FIXED},
    {nullptr, 21, A, 0, FIXED},
    {nullptr, 22, A, 0, FIXED},
    {nullptr, 36, C, 1, FIXED},
    {nullptr, 58, C, 1, FIXED},
    {nullptr, 10, C, 1, FIXED},
    {nullptr, 11, C, 1, FIXED},
    {nullptr, 12, C, 1, FIXED},
    {nullptr, 13, C, 1, FIXED},
    {nullptr, 48, A, 0, KEEP},
    {nullptr, 76, A, 1, FIXED},
    {u"LanguageAudioMatchText", 49, L, 1, FIXED},
    {u"AutoHideUi", 40, L, 0, KEEP},
    {nullptr, 9, A, 1, FIXED},
    {nullptr, 5, A, 0, FIXED},
    {nullptr, 3, A, 1, FIXED},
    {nullptr, 47, A, 1, FIXED},
    {nullptr, 38, A, 0, KEEP},
    {nullptr, 37, A, 0, KEEP},
    {nullptr, 63, A, 0, KEEP},
    {nullptr, 64, A, 0, KEEP},
    {nullptr, 65, A, 0, KEEP},
    {nullptr, 66, A, 0, KEEP},
    {nullptr, 67, A, 0, KEEP},
    {nullptr, 68, A, 0, KEEP},
    {nullptr, 69, A, 0, KEEP},
    {nullptr, 70, A, 0, KEEP},
    {nullptr, 71, A, 0, KEEP},
    {nullptr, 30, A, 0, FIXED},
    {nullptr, 79, A, 0, FIXED},
    {nullptr, 53, A, 0, FIXED},
    {nullptr, 54, A, 0, FIXED},
    {nullptr, 55, A, 0, FIXED},
    {nullptr, 56, A, 0, FIXED},
    {nullptr, 57, A, 0, FIXED},
    {nullptr, 52, A, 0, FIXED},
    {u"PostProcess", 1, L, 0, REC},
    {u"EmailAddress", 15, L, 1, FIXED},
    {u"Windowed", 2, L, 1, FIXED},
    {nullptr, 4, A, 1, FIXED},
    {nullptr, 6, C, 1, FIXED},
    {nullptr, 7, C, 0, FIXED},
    {nullptr, 77, A, 1, FIXED},
    {nullptr, 43, A, 0, FIXED},
    {nullptr, 42, A, 0, FIXED},
    {nullptr, 50, A, 0, FIXED},
    {u"SoundEax", 34, L, 0, FIXED},
    {u"SoundGlobalFocus", 39, L, 0, FIXED},
    {u"SoundHardware3d", 33, L, 0, FIXED},
    {nullptr, 60, A, 1, FIXED},
    {nullptr, 75, A, 1, FIXED},
    {nullptr, 14, A, 1, FIXED},
    {nullptr, 78, A, 0, FIXED},
    {nullptr, 25, A, 1, FIXED},
    {nullptr, 26, A, 1, FIXED},
    {nullptr, 27, A, 1, FIXED},
    {nullptr, 28, A, 1, FIXED},
    {u"VerticalSync", 29, L, 1, FIXED},
    {nullptr, 8, A, 0, FIXED},
    {u"WarnOnUrlLaunchGeneric", 61, L, 1, FIXED},
    {u"WarnOnUrlLaunchWiki", 62, L, 1, FIXED},
    {nullptr, 41, A, 0, KEEP},
    {nullptr, 74, A, 1, FIXED},
    {u"MarketplaceDelistWarning", 80, L, 1, FIXED},
    {u"MarketplaceOverdraftWarning", 81, L, 1, FIXED},
    {u"SealedC0", 82, L, 1, FIXED},
    {u"SealedC1", 83, L, 1, FIXED},
    {u"SealedC2", 84, L, 1, FIXED},
    {u"SealedC3", 85, L, 1, FIXED},
    {u"SealedC4", 86, L, 1, FIXED},
    {u"SoundOptimizeStereo", 87, L, 0, FIXED},
    {nullptr, 88, A, 1, FIXED},
    {u"PortalAuth", 89, L, 0, KEEP},
    {u"DisablePortal", 90, L, 0, KEEP},
    {u"PlayerResolution", 91, L, 0, FIXED},
    {u"WindowedFullscreen", 92, L, 0, FIXED},
    {u"NoLod", 93, L, 0, FIXED},
    {nullptr, 94, A, 0, FIXED},
    {nullptr, 95, A, 0, FIXED},
    {nullptr, 96, A, 0, FIXED},
    {nullptr, 97, A, 0, FIXED},
    {nullptr, 98, A, 0, FIXED},
    {nullptr, 99, A, 0, FIXED},
    {nullptr, 100, A, 0, FIXED},
    {nullptr, 101, A, 0, KEEP},
    {u"EnableGamepad", 102, L, 0, FIXED},
};

// Here the number in the fourth column does equal the row position. Email leaves the exact-compare
// bit off, while the other two set it. SlotOrder is the only string kept with the account.
const PrefStringInfo s_prefStringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, L},
    {u"SlotOrder", PREF_STRING_COMPARE_EXACT, nullptr, 1, A},
    {u"SecurityCharacterName", PREF_STRING_COMPARE_EXACT, nullptr, 2, L},
};

// The languages' defaults come from the system at the local defaults step (defaultValue unused).
const PrefValueInfo s_prefValueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, A, NONE, 0, 0, PREF_MAP(s_mapAutoTournPartySort), 1, FIXED},
    {u"ChatState", 0, 16, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"ChatTab", 0, 14, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"DistrictLastVisitedLanguage", 0, 29, A, NONE, 0, 0, nullptr, 0, 18, FIXED},
    {nullptr, 0, 30, A, NONE, 0, 0, nullptr, 0, 7, FIXED},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, A, NONE, 0, 0, nullptr, 0, 18, FIXED},
    {nullptr, 0, 32, A, NONE, 0, 0, nullptr, 0, 7, FIXED},
    {u"FloaterScale", CHECKED, 21, L, RANGE, 0, 100, nullptr, 0, 50, FIXED},
    {u"FullscreenGamma", 0, 15, L, RANGE, 0, 229376, nullptr, 0, 0, FIXED},
    {u"InventoryBag", CHECKED, 12, L, RANGE, 0, 5, nullptr, 0, 1, FIXED},
    {u"Language", CHECKED, 0, L, PREF_CLAMP_LANGUAGE, 0, 0, nullptr, 0, 0, FIXED},
    {u"LanguageAudio", CHECKED, 20, L, PREF_CLAMP_LANGUAGE_AUDIO, 0, 0, nullptr, 0, 0, FIXED},
    {u"LastDevice", CHECKED, 13, L, RANGE, 0, 65535, nullptr, 0, 0, KEEP},
    {u"Refresh", 0, 1, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"ScreenSizeX", 0, 2, L, ATLEAST, 640, 0, nullptr, 0, 1024, FIXED},
    {u"ScreenSizeY", 0, 3, L, ATLEAST, 480, 0, nullptr, 0, 768, FIXED},
    {u"SkillListFilterRarity", 0, 24, A, NONE, 0, 0, PREF_MAP(s_mapSkillListFilterRarity), 2, FIXED},
    {u"SkillListSortMethod", 0, 25, A, NONE, 0, 0, PREF_MAP(s_mapSkillListSortMethod), 0, FIXED},
    {u"SkillListViewMode", 0, 26, A, NONE, 0, 0, PREF_MAP(s_mapSkillListViewMode), 2, FIXED},
    {u"SoundQuality", CHECKED, 17, L, RANGE, 0, 4, nullptr, 0, 2, FIXED},
    {u"StorageBagPage", 0, 23, L, RANGE, 0, 7, nullptr, 0, 0, KEEP},
    {u"Territory", 0, 22, L, RANGE, 0, 6, nullptr, 0, 0, KEEP},
    {u"TextureLod", 0, 4, L, RANGE, 0, 2, nullptr, 0, 0, REC},
    {u"TexFilterMode", 0, 28, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"VolBackground", CHECKED, 9, L, RANGE, 0, 100, nullptr, 0, 75, FIXED},
    {u"VolDialog", CHECKED, 18, L, RANGE, 0, 100, nullptr, 0, 75, FIXED},
    {u"VolEffect", CHECKED, 10, L, RANGE, 0, 100, nullptr, 0, 75, FIXED},
    {u"VolMusic", CHECKED, 11, L, RANGE, 0, 100, nullptr, 0, 75, FIXED},
    {u"VolUi", CHECKED, 19, L, RANGE, 0, 100, nullptr, 0, 75, FIXED},
    {u"Vote", 0, 33, A, ANY, 0, 0, nullptr, 0, 0, KEEP},
    {u"WindowPosX", 0, 5, L, RANGE, 0, 2147483647, nullptr, 0, 0, FIXED},
    {u"WindowPosY", 0, 6, L, RANGE, 0, 2147483647, nullptr, 0, 0, FIXED},
    {u"WindowSizeX", 0, 7, L, ATLEAST, 20, 0, nullptr, 0, 1024, FIXED},
    {u"WindowSizeY", 0, 8, L, ATLEAST, 20, 0, nullptr, 0, 768, FIXED},
    {u"SealedSeed", 0, 34, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"SealedCount", 0, 35, L, ANY, 0, 0, nullptr, 0, 0, FIXED},
    {u"CameraFov", 0, 36, L, RANGE, 50, 100, nullptr, 0, 75, FIXED},
    {u"CameraRotationSpeed", 0, 37, L, RANGE, 25, 175, nullptr, 0, 100, FIXED},
    {u"ScreenBorderless", 0, 38, L, ANY, 0, 0, nullptr, 0, 2, FIXED},
    {u"VolMaster", CHECKED, 39, L, ANY, 0, 0, nullptr, 0, 100, FIXED},
    {u"ClockMode", CHECKED, 40, A, RANGE, 0, 2, nullptr, 0, 0, FIXED},
};

// Windows 0..50 are shown by default. Every window is an account preference but window 70 (local, kept
// nowhere) and window 93 (character).
const PrefWindowInfo s_prefWindowInfo[PREF_WINDOWS] = {
    {49, A, 1}, {50, A, 1}, {55, A, 1}, {44, A, 1},  {3, A, 1},   {58, A, 1},  {103, A, 1}, {0, A, 1},
    {77, A, 1}, {78, A, 1}, {7, A, 1},  {82, A, 1},  {5, A, 1},   {48, A, 1},  {56, A, 1},  {76, A, 1},
    {54, A, 1}, {53, A, 1}, {57, A, 1}, {59, A, 1},  {10, A, 1},  {6, A, 1},   {60, A, 1},  {4, A, 1},
    {45, A, 1}, {61, A, 1}, {29, A, 1}, {62, A, 1},  {11, A, 1},  {13, A, 1},  {12, A, 1},  {8, A, 1},
    {63, A, 1}, {9, A, 1},  {1, A, 1},  {14, A, 1},  {15, A, 1},  {28, A, 1},  {18, A, 1},  {19, A, 1},
    {20, A, 1}, {90, A, 1}, {21, A, 1}, {22, A, 1},  {23, A, 1},  {47, A, 1},  {24, A, 1},  {25, A, 1},
    {80, A, 1}, {26, A, 1}, {27, A, 1}, {68, A, 0},  {69, A, 0},  {70, A, 0},  {31, A, 0},  {17, A, 0},
    {39, A, 0}, {81, A, 0}, {32, A, 0}, {33, A, 0},  {93, A, 0},  {89, A, 0},  {34, A, 0},  {42, A, 0},
    {35, A, 0}, {46, A, 0}, {36, A, 0}, {91, A, 0},  {51, A, 0},  {65, A, 0},  {66, L, 0},  {85, A, 0},
    {30, A, 0}, {16, A, 0}, {84, A, 0}, {86, A, 0},  {87, A, 0},  {88, A, 0},  {79, A, 0},  {37, A, 0},
    {64, A, 0}, {38, A, 0}, {92, A, 0}, {52, A, 0},  {83, A, 0},  {71, A, 0},  {72, A, 0},  {73, A, 0},
    {74, A, 0}, {75, A, 0}, {40, A, 0}, {67, A, 0},  {43, A, 0},  {94, C, 0},  {95, A, 0},  {96, A, 0},
    {97, A, 0}, {98, A, 0}, {99, A, 0}, {100, A, 0}, {101, A, 0}, {102, A, 0},
};
