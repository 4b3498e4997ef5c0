/*
 * Keeps the preferences (flags, enums, values, strings, windows and key bindings) in static arrays
 * and sees to their saving. PrefInit must run first: it applies the defaults and then lays the
 * local profile over them, while account and character data are handed in later as blobs. The
 * public setters pass through the PrefInt setters, which drop unchanged input, store the rest and
 * mark its location dirty. MarkDirty runs one timer per location, and the timer writes that
 * location as a whole. Loading and defaults use the same setters with marking turned off, so they
 * do not cause a write.
 */
#include "game/pref/prapi.h"

#include "base/core/assert.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "game/const/programmer/constkey.h"
#include "game/main/mainhooks.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prconst.h"
#include "game/pref/prdata.h"
#include "game/pref/prhooks.h"
#include "game/pref/print.h"
#include "game/pref/prtest.h"

#include <cstring>

namespace {

constexpr u32 PREF_FILE_ID = 3; // the local preferences' profile in the archive
constexpr const wchar *PREF_SECTION = u"Prefs";
// The largest u32, so when MarkDirty takes the smaller of two delays, a real delay wins over it.
constexpr u32 DELAY_NONE = 0xFFFFFFFF;
// Flush delays by volatility, ms: 0 for enums, flags, strings, values and key bindings, 1 for windows.
constexpr u32 FLUSH_DELAY_MS[2] = {3000, 30000};
constexpr u32 VOLATILITY_SETTING = 0, VOLATILITY_WINDOW = 1;
// The chat filter levels of the home territories 5 and 6 are fixed.
constexpr u32 CHAT_FILTER_FIXED = 3;

// Exists only for a mapped value whose stored form differs from its internal form.
// PrefIntGetStoredValue falls back to the value itself when there is no entry.
struct PrefOverride {
    u32 key; // the value's key: the array is sorted by it
    u32 stored;
};

struct FlushState {
    bool pending;
    // Meaningful while pending is set; it is the start from which MarkDirty measures the delay.
    u32 firstChangeMs;
    u32 scheduledDelay; // ms; DELAY_NONE when no timer is scheduled
};

bool s_initialized;
// Holds positions in each enum's value table, not the values. PrefGetEnum translates on the way
// out.
u32 s_enumIndex[PREF_ENUMS];
u32 s_flags[PREF_FLAGS];
wchar s_strings[PREF_STRINGS][PREF_STRING_CHARS];
// Holds the internal form of mapped values; the form written to storage comes from
// PrefIntGetStoredValue.
u32 s_values[PREF_VALUES];
PrefWindow s_windows[PREF_WINDOWS];
u32 s_keys[CONST_KEY_BINDINGS];
TArray<PrefOverride> s_overrides;
u32 s_dirtyFlags; // bit per location
FlushState s_flush[PREF_LOCATION_COUNT];

// Declared early because MarkDirty schedules it, while its definition needs WriteLocation, which
// in turn calls MarkDirty.
void OnFlushTimer(const EventInfo *info, const void *data);

// Marks the location as saved but leaves its timer alone. A caller that may still have a timer
// running removes it first.
void ResetFlushState(u32 location) {
    s_dirtyFlags &= ~(1u << location);
    s_flush[location].pending = false;
    s_flush[location].scheduledDelay = DELAY_NONE;
    s_flush[location].firstChangeMs = TimeGetMs();
}

// Schedules the location's write: at most the volatility's delay after its first unsaved change, and
// never later than a write already scheduled.
void MarkDirty(u32 location, u32 volatility) {
    // Nothing is marked during event playback, so a replayed session does not schedule writes of
    // the preferences.
    if (EventIsPlayback()) return;
    FlushState &state = s_flush[location];
    u32 now = TimeGetMs();
    u32 elapsed = 0;
    // The start time is set only by the first unsaved change, so a steady stream of changes cannot
    // push the write back forever.
    if (!state.pending) {
        state.pending = true;
        state.firstChangeMs = now;
    } else {
        elapsed = now - state.firstChangeMs;
    }
    u32 delay = FLUSH_DELAY_MS[volatility];
    // A setting changed at 0 ms is scheduled for 3000 ms. A second change at 1000 ms leaves 2000,
    // so the write still falls at 3000 ms. The comparison keeps the unsigned subtraction from
    // wrapping once the delay has passed.
    u32 remaining = delay > elapsed ? delay - elapsed : 0;
    u32 newDelay = state.scheduledDelay < remaining ? state.scheduledDelay : remaining;
    // The old timer is removed first, which leaves one timer per location.
    EventTimerRemove(OnFlushTimer, location);
    EventTimerAdd((float)newDelay / 1000.0f, OnFlushTimer, location);
    s_dirtyFlags |= 1u << location;
    state.scheduledDelay = newDelay;
}

void ArchivePath(wchar path[3]) {
    MakeArchiveFilePath(PREF_FILE_ID, path);
}

// Builds a fresh profile from the preferences whose location is local and saves it over the
// archive file. Flags are written as 0 or 1 and enums as table indexes. A failed save is only
// logged.
void WriteLocal() {
    HProfile profile = ProfileCreate();
    for (u32 i = 0; i < PREF_FLAGS; ++i) {
        const PrefFlagInfo &info = s_prefFlagInfo[i];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREF_SECTION, info.name, s_flags[i] ? 1 : 0, 0);
    }
    for (u32 i = 0; i < PREF_ENUMS; ++i) {
        const PrefEnumInfo &info = s_prefEnumInfo[i];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREF_SECTION, info.name, s_enumIndex[i], 0);
    }
    for (u32 i = 0; i < PREF_VALUES; ++i) {
        const PrefValueInfo &info = s_prefValueInfo[i];
        // Mapped values are written in their stored form; ReadLocal turns them back through
        // PrefIntLoadValue.
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREF_SECTION, info.name, PrefIntGetStoredValue(i), 0);
    }
    for (u32 i = 0; i < PREF_STRINGS; ++i) {
        const PrefStringInfo &info = s_prefStringInfo[i];
        if (info.location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, PREF_SECTION, info.name, s_strings[i], 0);
    }
    wchar path[3];
    ArchivePath(path);
    if (!ProfileSave(profile, path)) LogPrintfA(2, "Failed to write preferences file to archive.");
    HandleClose(profile);
}

void WriteLocation(u32 location) {
    bool written = true;
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR: written = PrefDataWrite(location); break;
    case PREF_LOCATION_LOCAL: WriteLocal(); break;
    default: FATAL("No valid case for switch variable 'location'");
    }
    // Must come before the MarkDirty below: it would otherwise wipe the dirty bit of the retry. It
    // also ends the old pending period, so the retry waits the full 3000 ms and does not fire at
    // once.
    ResetFlushState(location);
    // The account client takes no blob before the login's own has arrived or while a send is under way:
    // the location stays unsaved and is tried again a setting's delay later, so the change is not lost.
    if (!written) MarkDirty(location, VOLATILITY_SETTING);
}

void OnFlushTimer(const EventInfo *, const void *data) {
    u32 location;
    // The timer hands the location over as raw bytes, so it is copied out without assuming any
    // alignment.
    memcpy(&location, data, sizeof(location));
    ASSERTMSG(s_dirtyFlags != 0, "s_dirtyFlags != 0");
    // A location that is no longer dirty needs no write. One out of range is let through on
    // purpose and ends in WriteLocation's FATAL.
    if (location < PREF_LOCATION_COUNT && !(s_dirtyFlags & (1u << location))) return;
    WriteLocation(location);
}

void BroadcastWindow(u32 pref) {
    PrefWindowChanged changed{pref, &s_windows[pref]};
    FrameBroadcastMessage(UI_MSG_PREF_WINDOW_CHANGED, &changed, nullptr);
}

void SetEnumIndex(u32 pref, u32 index, bool markDirty) {
    // An unchanged index returns before the marking and the broadcast, so listeners hear real
    // changes only.
    if (s_enumIndex[pref] == index) return;
    s_enumIndex[pref] = index;
    if (markDirty) MarkDirty(s_prefEnumInfo[pref].location, VOLATILITY_SETTING);
    PrefEnumChanged changed{pref, index};
    FrameBroadcastMessage(UI_MSG_PREF_ENUM_CHANGED, &changed, nullptr);
}

// Index of a value in the enum's table; an unknown value selects index 0.
u32 EnumIndexOf(u32 pref, i32 value) {
    const PrefEnumInfo &info = s_prefEnumInfo[pref];
    for (u32 i = 0; i < info.valueCount; ++i)
        if (info.values[i] == value) return i;
    return 0;
}

u32 ClampValue(const PrefValueInfo &info, u32 value) {
    switch (info.clamp) {
    // An out-of-range value falls back to the minimum on both sides, not to the nearer bound: with
    // a range of 1 to 10, 50 becomes 1.
    case PREF_CLAMP_RANGE: return value < info.min || value > info.max ? info.min : value;
    case PREF_CLAMP_AT_LEAST: return value < info.min ? info.min : value;
    case PREF_CLAMP_LANGUAGE: {
        constexpr u32 EXTRA_LANGUAGE = 17, LAST_LANGUAGE = 10;
        // Values 0 to 10 and 17 are kept; any other, such as 12, is replaced by the system's
        // language. The result must then be valid for text, or it becomes 0.
        if (value != EXTRA_LANGUAGE && value > LAST_LANGUAGE) value = OsGetUserLanguage();
        return g_prefLangSeam.Get()->langIsValidForText(value) ? value : 0;
    }
    case PREF_CLAMP_LANGUAGE_AUDIO:
        if (g_prefLangSeam.Get()->langIsValidForAudio(value)) return value;
        // An invalid audio language is not replaced by 0 but by the audio language that goes with
        // the system's language.
        return g_prefLangSeam.Get()->langGetAudioLanguage(OsGetUserLanguage());
    default: return value; // none, any
    }
}

// On a miss FindSorted leaves in index the place where the key belongs. Inserting there keeps the
// array sorted, which later searches depend on.
void SetOverride(u32 key, u32 stored) {
    u32 index;
    if (PrefOverride *entry = s_overrides.FindSorted(key, &index))
        entry->stored = stored;
    else
        s_overrides.Insert(PrefOverride{key, stored}, index);
}

void RemoveOverride(u32 key) {
    u32 index;
    if (s_overrides.FindSorted(key, &index)) s_overrides.DeleteOrdered(index);
}

void PassKeyBindings() {
    g_prefFrameKeySeam.Get()->frameKeySetRemapTable(CONST_KEY_BINDINGS, s_keys);
}

// Resets the account's preferences without marking them dirty. Flags marked PREF_DEFAULT_NOT_RESET
// keep their current value.
void AccountDefaults() {
    PrefIntSetString(PrefString::SlotOrder, u"", false);
    for (u32 i = 0; i < PREF_FLAGS; ++i) {
        const PrefFlagInfo &info = s_prefFlagInfo[i];
        if (info.location == PREF_LOCATION_ACCT && info.defaultKind != PREF_DEFAULT_NOT_RESET)
            PrefIntSetFlag(i, info.defaultValue, false);
    }
    // These values start at the first pair of their mapping, the same one PrefIntLoadValue falls
    // back to for an unknown stored value.
    for (u32 pref : {PrefValue::AutoTournPartySort, PrefValue::SkillListFilterRarity,
                     PrefValue::SkillListSortMethod, PrefValue::SkillListViewMode})
        PrefIntSetValue(pref, s_prefValueInfo[pref].mapping[0].internal, false);
    PrefIntSetValue(PrefValue::ClockMode, 0, false);
    memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
    // The bindings were copied straight into s_keys, bypassing PrefIntSetKeyBindings, so the remap
    // table has to be set here.
    PassKeyBindings();
}

void CharacterDefaults() {
    for (u32 pref : {11u, 12u, 13u, 14u, 15u, 16u, 48u}) PrefIntSetFlag(pref, 1, false);
    PrefIntSetFlag(49, 0, false);
}

void SetEnumDefault(u32 pref) {
    SetEnumIndex(pref, EnumIndexOf(pref, s_prefEnumInfo[pref].defaultValue), false);
}

void SetValueDefault(u32 pref) {
    PrefIntSetValue(pref, s_prefValueInfo[pref].defaultValue, false);
}

void SetFlagDefault(u32 pref) {
    PrefIntSetFlag(pref, s_prefFlagInfo[pref].defaultValue, false);
}

// Sets the languages first, then the graphics settings recommended for this machine, then the
// fixed defaults from the table.
void LocalDefaults() {
    PrefIntSetValue(PrefValue::Language, OsGetUserLanguage(), false);
    PrefIntSetValue(PrefValue::LanguageAudio, OsGetUserLanguage(), false);
    SetFlagDefault(PrefFlag::LanguageAudioMatchText);
    PrefGraphicsDefaults recommended;
    // The 0 selects the adapter query, so the recommendation does not read the metrics of a
    // graphics device.
    PrefComputeGraphicsDefaults(0, &recommended);
    SetEnumIndex(PrefEnum::Reflections, EnumIndexOf(PrefEnum::Reflections, (i32)recommended.reflections),
                 false);
    SetEnumIndex(PrefEnum::TerrainQuality,
                 EnumIndexOf(PrefEnum::TerrainQuality, (i32)recommended.terrainQuality), false);
    SetEnumIndex(PrefEnum::ShadowQuality,
                 EnumIndexOf(PrefEnum::ShadowQuality, (i32)recommended.shadowQuality), false);
    PrefIntSetFlag(PrefFlag::PostProcess, recommended.postProcess, false);
    PrefIntSetValue(PrefValue::TextureLod, recommended.textureLod, false);

    // The rest in the order of writes the panels see their broadcasts in.
    enum : u8 { V, F, E };
    // Each pair is a kind and an index into that kind's table. The setters broadcast changed flags
    // and enums at once, so reordering the rows changes what listeners see.
    static const u8 s_order[][2] = {
        {V, 8},  {F, 65}, {F, 84}, {E, 1},  {E, 3},  {V, 23}, {E, 6},  {E, 7},  {F, 83}, {V, 13}, {V, 14},
        {V, 15}, {V, 30}, {V, 31}, {V, 32}, {V, 33}, {F, 46}, {V, 38}, {V, 39}, {V, 24}, {V, 26}, {V, 27},
        {V, 25}, {V, 28}, {V, 36}, {V, 37}, {V, 7},  {V, 9},  {V, 2},  {V, 1},  {V, 3},  {V, 4},  {V, 5},
        {V, 6},  {V, 19}, {F, 54}, {F, 55}, {F, 56}, {F, 78}, {F, 67}, {F, 68}, {F, 71}, {F, 72}, {F, 82},
        {F, 45}, {V, 34}, {V, 35}, {F, 73}, {F, 74}, {F, 75}, {F, 76}, {F, 77}, {F, 93},
    };
    for (const auto &step : s_order) {
        switch (step[0]) {
        case V: SetValueDefault(step[1]); break;
        case F: SetFlagDefault(step[1]); break;
        default: SetEnumDefault(step[1]); break;
        }
    }
}

// Lays the saved local profile over the current values. Each read passes the current value as its
// default, so a missing key changes nothing. If the file cannot be read, everything stays as
// LocalDefaults left it.
void ReadLocal() {
    wchar path[3];
    ArchivePath(path);
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return;
    }
    for (u32 i = 0; i < PREF_FLAGS; ++i) {
        const PrefFlagInfo &info = s_prefFlagInfo[i];
        if (info.location != PREF_LOCATION_LOCAL) continue;
        PrefIntSetFlag(i, ProfileGetUnsigned(profile, PREF_SECTION, info.name, s_flags[i], 0), false);
    }
    for (u32 i = 0; i < PREF_ENUMS; ++i) {
        const PrefEnumInfo &info = s_prefEnumInfo[i];
        if (info.location != PREF_LOCATION_LOCAL) continue;
        u32 index = ProfileGetUnsigned(profile, PREF_SECTION, info.name, s_enumIndex[i], 0);
        // A damaged file must not index past the value table.
        SetEnumIndex(i, index < info.valueCount ? index : 0, false);
    }
    for (u32 i = 0; i < PREF_VALUES; ++i) {
        const PrefValueInfo &info = s_prefValueInfo[i];
        if (info.location != PREF_LOCATION_LOCAL) continue;
        // The default has to be the stored form, because PrefIntLoadValue maps its argument from
        // stored to internal.
        PrefIntLoadValue(i,
                         ProfileGetUnsigned(profile, PREF_SECTION, info.name, PrefIntGetStoredValue(i), 0));
    }
    for (u32 i = 0; i < PREF_STRINGS; ++i) {
        const PrefStringInfo &info = s_prefStringInfo[i];
        if (info.location != PREF_LOCATION_LOCAL) continue;
        PrefIntSetString(i, ProfileGetString(profile, PREF_SECTION, info.name, s_strings[i], 0), false);
    }
    HandleClose(profile);
}

// Writes the windows directly, without a broadcast and without marking them dirty.
void ResetAllWindows() {
    for (u32 i = 0; i < PREF_WINDOWS; ++i) PrefIntGetDefaultWindow(i, &s_windows[i]);
}

// Unless the preference asks for an exact comparison, texts that differ only in case count as
// equal, and PrefIntSetString then keeps the old spelling.
bool SameText(const PrefStringInfo &info, const wchar *a, const wchar *b) {
    return (info.flags & PREF_STRING_COMPARE_EXACT ? StrCmp(a, b) : StrCmpI(a, b)) == 0;
}

} // namespace

// Internal setters.

void PrefIntSetFlag(u32 pref, u32 value, bool markDirty) {
    // Compares truth and not the number: setting 5 over 1 is no change and leaves 1 stored.
    if (!s_flags[pref] == !value) return;
    s_flags[pref] = value;
    if (markDirty) MarkDirty(s_prefFlagInfo[pref].location, VOLATILITY_SETTING);
    PrefFlagChanged changed{pref, value};
    FrameBroadcastMessage(UI_MSG_PREF_FLAG_CHANGED, &changed, nullptr);
}

void PrefIntSetString(u32 pref, const wchar *text, bool markDirty) {
    const PrefStringInfo &info = s_prefStringInfo[pref];
    wchar normalized[PREF_STRING_CHARS];
    // The work is done on a copy, so neither the caller's text nor the stored string is touched
    // before the comparison. Comparing after normalizing keeps texts that normalize to the same
    // result from causing a write.
    StrCopy(normalized, text, PREF_STRING_CHARS);
    if (info.normalize) info.normalize(normalized);
    if (SameText(info, normalized, s_strings[pref])) return;
    StrCopy(s_strings[pref], normalized, PREF_STRING_CHARS);
    if (markDirty) MarkDirty(info.location, VOLATILITY_SETTING);
}

// Clamps and stores an internal value and keeps the override list in step with it. It sends no
// message; PrefSetValue does that for changes made through the public interface.
void PrefIntSetValue(u32 pref, u32 value, bool markDirty) {
    const PrefValueInfo &info = s_prefValueInfo[pref];
    if (info.clamp != PREF_CLAMP_NONE) value = ClampValue(info, value);
    if (s_values[pref] == value) return;
    s_values[pref] = value;
    if (info.mapping) {
        const PrefMapping *pair = info.mapping, *term = info.mapping + info.mappingCount;
        while (pair != term && pair->internal != value) ++pair;
        ASSERTMSG(pair != term, "mappingPtr != mappingTerm");
        // If internal 2 is paired with stored 7, the override {key, 7} is kept. If internal 3 is
        // paired with stored 3, an override would say nothing new and is removed.
        u32 stored = pair != term ? pair->stored : 0;
        if (stored != value)
            SetOverride(info.key, stored);
        else
            RemoveOverride(info.key);
    }
    if (markDirty) MarkDirty(info.location, VOLATILITY_SETTING);
}

// Takes the stored form, as read from a saved source. For a mapped preference it finds the
// matching internal value, or uses the first pair when no pair matches, so PrefIntSetValue gets a
// value the mapping contains.
void PrefIntLoadValue(u32 pref, u32 stored) {
    const PrefValueInfo &info = s_prefValueInfo[pref];
    u32 value = stored;
    if (info.mapping) {
        value = info.mapping[0].internal;
        for (u32 i = 0; i < info.mappingCount; ++i) {
            if (info.mapping[i].stored == stored) {
                value = info.mapping[i].internal;
                break;
            }
        }
    }
    PrefIntSetValue(pref, value, false);
}

u32 PrefIntGetStoredValue(u32 pref) {
    const PrefValueInfo &info = s_prefValueInfo[pref];
    if (info.mapping) {
        if (const PrefOverride *entry = s_overrides.FindSorted(info.key, nullptr)) return entry->stored;
    }
    return s_values[pref];
}

// The default is all zero coordinates with the default placement flag. Bit 0 of the window's table
// entry decides whether it starts shown.
void PrefIntGetDefaultWindow(u32 pref, PrefWindow *window) {
    *window = PrefWindow{};
    window->flags =
        PREF_WINDOW_DEFAULT_PLACEMENT | (s_prefWindowInfo[pref].flags & 1 ? PREF_WINDOW_SHOWN : 0);
}

void PrefIntSetWindow(u32 pref, const PrefWindow &window, bool markDirty) {
    // PrefWindowEqual compares rounded coordinates, so a move within the same whole number is
    // dropped and not stored.
    if (PrefWindowEqual(s_windows[pref], window)) return;
    s_windows[pref] = window;
    if (markDirty) MarkDirty(s_prefWindowInfo[pref].location, VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

// Reads CONST_KEY_BINDINGS entries from the table, which must be at least that long. The bindings
// are kept with the account.
void PrefIntSetKeyBindings(const u32 *table, bool markDirty) {
    if (!memcmp(s_keys, table, sizeof(s_keys))) return;
    memcpy(s_keys, table, sizeof(s_keys));
    if (markDirty) MarkDirty(PREF_LOCATION_ACCT, VOLATILITY_SETTING);
    PassKeyBindings();
}

void PrefRecommendGraphics(u32 caps, u32 memory, u32 a, u32 b, PrefGraphicsDefaults *out) {
    // Rounds bytes to the nearest MiB. The 64-bit sum matters near 4 GiB: 0xFFFFFFFF gives 4096,
    // where a 32-bit sum would wrap and give 0.
    u32 mb = (u32)(((u64)memory + 0x80000) >> 20);
    bool shaders = (caps & 0x100) != 0;
    // Gives 0 without shaders or below 32 MiB, otherwise 1, 2 or 3 for b of 0, 1 or more. With 64
    // MiB, caps 0x808100 and a and b of 1, the results are reflections 2, terrain 3, shadows 2,
    // post-processing 1, forced filtering 0 and texture level 0.
    out->reflections = !shaders || mb < 32 ? 0 : b > 0 ? 2 + (b > 1 ? 1 : 0) : 1;
    out->terrainQuality = mb > 15 && shaders && (a || b) ? (mb > 32 && (caps & 0x8000) ? 3 : 2) : 1;
    out->shadowQuality = mb > 32 && b > 0 ? 2 : 1;
    out->postProcess = (caps & 0x8000) && (caps & 0x800000) && mb >= 64 && a > 0 ? 1 : 0;
    out->forceFiltering = (caps & 0x808000) == 0x808000 && a > 1 ? 1 : 0;
    // Runs opposite to the other settings: less memory gives a higher number, 2 up to 8 MiB, 1 up
    // to 16 and 0 above.
    out->textureLod = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

// Public interface.

void PrefInit() {
    if (s_initialized) return;
    // Set before the defaults go in: they broadcast changes, and a handler calling one of the
    // getters must pass its assertion.
    s_initialized = true;
    // Puts DELAY_NONE into each location. A zeroed state would make MarkDirty choose a delay of 0.
    for (u32 location = 0; location < PREF_LOCATION_COUNT; ++location) ResetFlushState(location);
    ResetAllWindows();
    AccountDefaults();
    CharacterDefaults();
    LocalDefaults();
    // With this parameter the saved local file is not read, so the session starts from the
    // defaults just set.
    if (ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL)) return;
    ReadLocal();
}

u32 PrefGetEnum(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return (u32)s_prefEnumInfo[pref].values[s_enumIndex[pref]];
}

void PrefSetEnum(u32 pref, u32 value) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    // Takes a value and not an index. A value missing from the enum's table selects the table's
    // first entry.
    SetEnumIndex(pref, EnumIndexOf(pref, (i32)value), true);
}

u32 PrefGetFlag(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    return s_flags[pref];
}

void PrefSetFlag(u32 pref, u32 value) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    PrefIntSetFlag(pref, value, true);
}

const wchar *PrefGetString(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    return s_strings[pref];
}

void PrefSetString(u32 pref, const wchar *text) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    PrefIntSetString(pref, text, true);
}

u32 PrefGetValue(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    return s_values[pref];
}

void PrefSetValue(u32 pref, u32 value) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo &info = s_prefValueInfo[pref];
    if (info.flags & PREF_VALUE_CHECKED) {
        // Checked here only so that the correction can be logged; PrefIntSetValue clamps in any
        // case.
        u32 clamped = ClampValue(info, value);
        if (clamped != value) {
            LogPrintfA(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, value,
                       clamped);
            value = clamped;
        }
    }
    PrefIntSetValue(pref, value, true);
    // Reports the value as stored after clamping. The message goes out even when nothing changed,
    // unlike those for flags and enums.
    PrefValueChanged changed{pref, s_values[pref]};
    FrameBroadcastMessage(UI_MSG_PREF_VALUE_CHANGED, &changed, nullptr);
}

void PrefGetWindow(u32 pref, PrefWindow *window) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    *window = s_windows[pref];
}

void PrefSetWindow(u32 pref, const PrefWindow &window) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefIntSetWindow(pref, window, true);
}

void PrefResetWindow(u32 pref) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindow window;
    PrefIntGetDefaultWindow(pref, &window);
    PrefSetWindow(pref, window);
}

// Coordinates are compared as rounded whole numbers: 10.2 and 10.4 are equal, 10.4 and 10.6 are
// not. Flags must match exactly.
u32 PrefWindowEqual(const PrefWindow &a, const PrefWindow &b) {
    return a.flags == b.flags && MathRoundToInt(a.x1) == MathRoundToInt(b.x1) &&
                   MathRoundToInt(a.y1) == MathRoundToInt(b.y1) &&
                   MathRoundToInt(a.x2) == MathRoundToInt(b.x2) &&
                   MathRoundToInt(a.y2) == MathRoundToInt(b.y2)
               ? 1
               : 0;
}

u32 PrefIsWindowDefault(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindow window;
    PrefIntGetDefaultWindow(pref, &window);
    return PrefWindowEqual(s_windows[pref], window);
}

u32 PrefIsWindowVisible(u32 pref) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    return s_windows[pref].flags & PREF_WINDOW_SHOWN;
}

// Changes only the shown bit and keeps the placement. The early return guarantees that the bit
// differs, so the XOR sets it to the wanted state.
void PrefSetWindowVisible(u32 pref, u32 visible) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    u32 shown = visible ? PREF_WINDOW_SHOWN : 0;
    if ((s_windows[pref].flags & PREF_WINDOW_SHOWN) == shown) return;
    s_windows[pref].flags ^= PREF_WINDOW_SHOWN;
    MarkDirty(s_prefWindowInfo[pref].location, VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

// Record bits 1..5 and the placement flags they stand for.
static const u32 s_placementBits[][2] = {
    {PREF_WINDOW_DEFAULT_PLACEMENT, 1}, {PREF_WINDOW_ANCHOR_X1, 2}, {PREF_WINDOW_ANCHOR_Y1, 16},
    {PREF_WINDOW_ANCHOR_X2, 8},         {PREF_WINDOW_ANCHOR_Y2, 4},
};

// Translates the flags through the table: default placement plus the Y1 anchor gives 1 | 16 = 17.
// The vertical coordinates swap names, y2 going to y0 and y1 to y1, and PrefWindowFromPosition
// reverses exactly this.
void PrefWindowToPosition(const PrefWindow &window, FramePlacement *position) {
    position->flags = 0;
    for (const auto &bits : s_placementBits)
        if (window.flags & bits[0]) position->flags |= bits[1];
    position->x0 = window.x1;
    position->y0 = window.y2;
    position->x1 = window.x2;
    position->y1 = window.y1;
}

void PrefWindowFromPosition(u32 pref, const FramePlacement &position, PrefWindow *window) {
    ASSERTMSG(window, "window");
    // Starts from the stored window, so flags that have no placement bit, such as the shown one,
    // survive the conversion.
    PrefGetWindow(pref, window);
    for (const auto &bits : s_placementBits) {
        if (position.flags & bits[1])
            window->flags |= bits[0];
        else
            window->flags &= ~bits[0];
    }
    window->x1 = position.x0;
    window->y2 = position.y0;
    window->x2 = position.x1;
    window->y1 = position.y1;
}

const u32 *PrefGetKeyBindings() {
    ASSERTMSG(s_initialized, "s_initialized");
    return s_keys;
}

void PrefSetKeyBindings(u32 count, const u32 *table) {
    ASSERTMSG(s_initialized, "s_initialized");
    ASSERTMSG(count == CONST_KEY_BINDINGS, "count == KEYS");
    PrefIntSetKeyBindings(table, true);
}

// Two flags encode three levels: one for 2, one for 0, and neither for 1. In home territories 5
// and 6 the flags are not consulted.
u32 PrefGetChatFilterLevel() {
    u32 home = GcGetHomeTerritory();
    if (home == 5 || home == 6) return CHAT_FILTER_FIXED;
    if (PrefGetFlag(PrefFlag::ChatFilterLevel2)) return 2;
    if (PrefGetFlag(PrefFlag::ChatFilterLevel0)) return 0;
    return 1;
}

// Both flags are written each time, so they cannot end up set together by this call. A level other
// than 0 or 2 clears both and reads back as 1.
void PrefSetChatFilterLevel(u32 level) {
    PrefSetFlag(PrefFlag::ChatFilterLevel2, level == 2 ? 1 : 0);
    PrefSetFlag(PrefFlag::ChatFilterLevel0, level == 0 ? 1 : 0);
}

void PrefComputeGraphicsDefaults(u32 useDevice, PrefGraphicsDefaults *out) {
    // Without a device a and b stay 1. PrefRecommendGraphics then gives reflections of 0 or 2 only
    // and leaves forced filtering off.
    u32 caps = 0, memory = 0, a = 1, b = 1;
    if (useDevice) {
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        a = GrDeviceGetMetric(nullptr, GR_METRIC_QUALITY_1);
        b = GrDeviceGetMetric(nullptr, GR_METRIC_QUALITY_2);
    } else {
        GrDeviceGetAdapterInfo(GrDeviceChooseInterface(), 0, 0, nullptr, &caps, &memory);
    }
    PrefRecommendGraphics(caps, memory, a, b, out);
}

// Drops the account's and the character's unsaved changes and goes back to their defaults. The
// local location keeps its timer and its pending write.
void PrefResetFlushTimers() {
    for (u32 location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        // A timer left running would fire with its dirty bit cleared and could fail the assertion
        // in OnFlushTimer.
        EventTimerRemove(OnFlushTimer, location);
        ResetFlushState(location);
    }
    ResetAllWindows();
    AccountDefaults();
    CharacterDefaults();
}

void PrefSetAccountData(u32 bytes, const void *data) {
    // A null pointer is accepted with any size, but data that is present must have a size.
    ASSERTMSG(bytes || !data, "bytes || !data");
    PrefDataRead(PREF_LOCATION_ACCT, bytes, data);
    // The remap table is set again after the read, so it matches whatever bindings s_keys now
    // holds.
    PassKeyBindings();
}

void PrefSetCharacterData(u32 bytes, const void *data) {
    ASSERTMSG(bytes || !data, "bytes || !data");
    constexpr u32 CHARACTER_WINDOW = 93;
    // This window is hidden before the character's data is read, so its shown state does not carry
    // over from earlier. The location is not marked dirty, so hiding it does not cause a write.
    if (s_windows[CHARACTER_WINDOW].flags & PREF_WINDOW_SHOWN) {
        s_windows[CHARACTER_WINDOW].flags &= ~PREF_WINDOW_SHOWN;
        BroadcastWindow(CHARACTER_WINDOW);
    }
    PrefDataRead(PREF_LOCATION_CHAR, bytes, data);
}

// Writes the local preferences at once instead of waiting for the timer. Nothing happens before
// PrefInit, without unsaved local changes, or during playback.
void PrefFlushLocalNow() {
    if (!s_initialized || !(s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)) || EventIsPlayback()) return;
    // WriteLocation clears the dirty bit, so the scheduled timer has to go first or it would fire
    // with nothing to write.
    EventTimerRemove(OnFlushTimer, PREF_LOCATION_LOCAL);
    WriteLocation(PREF_LOCATION_LOCAL);
}

void PrefRegister() {
    static const MainPrefProcs s_procs = {
        PrefInit,          // prefInit
        PrefGetEnum,       // prefGetEnum
        PrefGetFlag,       // prefGetFlag
        PrefGetString,     // prefGetString
        PrefGetValue,      // prefGetValue
        PrefFlushLocalNow, // prefFlushLocalNow
    };
    g_mainPrefSeam.Register(&s_procs);
}

// Zeroes the state without applying defaults, so PrefInit has to run again before the getters can
// be used.
void PrefTestReset() {
    s_initialized = false;
    memset(s_enumIndex, 0, sizeof(s_enumIndex));
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
    memset(s_windows, 0, sizeof(s_windows));
    memset(s_keys, 0, sizeof(s_keys));
    s_overrides.Clear();
    s_dirtyFlags = 0;
    memset(s_flush, 0, sizeof(s_flush));
}

// Fills at most capacity pairs, two u32 each, but returns the full count. With 5 overrides and a
// capacity of 2 it writes 4 numbers and returns 5, so a caller can tell that the buffer was too
// small.
u32 PrefTestGetOverrides(u32 *pairs, u32 capacity) {
    u32 n = s_overrides.Count();
    for (u32 i = 0; i < n && i < capacity; ++i) {
        pairs[2 * i] = s_overrides[i].key;
        pairs[2 * i + 1] = s_overrides[i].stored;
    }
    return n;
}

bool PrefTestIsDirty(u32 location) {
    return (s_dirtyFlags >> location) & 1;
}
