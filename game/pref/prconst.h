// The constant description of every preference: its key (its identity inside the account and character
// blobs, unique within its kind), its location, its profile name (used for storage by local preferences
// only), its default and, for values, the range its clamp enforces and the mapping between the internal
// value and the number stored.
#pragma once

#include "base/core/types.h"

// How the defaults steps treat a preference.
enum : u8 {
    PREF_DEFAULT_FIXED = 0,       // the default of the table
    PREF_DEFAULT_RECOMMENDED = 1, // from the recommended graphics settings
    PREF_DEFAULT_NOT_RESET = 2,   // no defaults step writes it; it starts at 0
};

// Clamp procedures of values.
enum : u8 {
    PREF_CLAMP_NONE = 0,     // no procedure
    PREF_CLAMP_ANY = 1,      // a procedure that leaves every value
    PREF_CLAMP_RANGE = 2,    // min..max, unsigned; below or above becomes min
    PREF_CLAMP_AT_LEAST = 3, // below min becomes min
    PREF_CLAMP_LANGUAGE = 4,
    PREF_CLAMP_LANGUAGE_AUDIO = 5,
};

// StringInfo flags.
constexpr u32 PREF_STRING_COMPARE_EXACT = 0x1;
// ValueInfo flags.
constexpr u32 PREF_VALUE_CHECKED = 0x1; // PrefSetValue logs a value the clamp changes

struct PrefEnumInfo {
    const wchar *name;
    u32 valueCount;
    const i32 *values;
    u32 key;
    u32 location;
    i32 defaultValue;
    u8 defaultKind;
};

struct PrefFlagInfo {
    const wchar *name; // null for preferences stored only in blobs
    u32 key;
    u32 location;
    u32 defaultValue;
    u8 defaultKind;
};

struct PrefStringInfo {
    const wchar *name;
    u32 flags;
    void (*normalize)(wchar *text); // none of today's strings has one
    u32 key;
    u32 location;
};

// {internal value, stored value}
struct PrefMapping {
    u32 internal;
    u32 stored;
};

struct PrefValueInfo {
    const wchar *name; // null where the value has none
    u32 flags;
    u32 key;
    u32 location;
    u8 clamp;
    u32 min, max;
    const PrefMapping *mapping; // null when unmapped
    u32 mappingCount;
    u32 defaultValue;
    u8 defaultKind;
};

struct PrefWindowInfo {
    u32 key;
    u32 location;
    u32 flags; // bit 0: shown by default
};

extern const PrefEnumInfo s_prefEnumInfo[];
extern const PrefFlagInfo s_prefFlagInfo[];
extern const PrefStringInfo s_prefStringInfo[];
extern const PrefValueInfo s_prefValueInfo[];
extern const PrefWindowInfo s_prefWindowInfo[];

// Window 70 is local but kept nowhere: it returns to its default at every start.
constexpr u32 PREF_WINDOW_KEPT_NOWHERE = 70;
