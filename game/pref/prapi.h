// The preference store: every user setting of the client, typed (enums, flags, strings, values, window
// records, key bindings) and addressed by small ids of one space per kind. Each preference lives in one
// location: the account (a blob the authentication server keeps), the character (a blob kept with the
// played character) or the local machine (section "Prefs" of the profile in archive file 3). Setters
// broadcast a UI message so that open panels follow, and mark their location dirty; a timer per location
// writes it a few seconds after its first unsaved change. All calls run on the game's event context.
#pragma once

#include "base/core/types.h"
#include "game/const/programmer/constpref.h"

struct FramePlacement;

constexpr u32 PREF_LOCATION_ACCT = 0;
constexpr u32 PREF_LOCATION_CHAR = 1;
constexpr u32 PREF_LOCATION_LOCAL = 2;
constexpr u32 PREF_LOCATION_COUNT = 3;

// Room of a string preference, terminator included; a string holds at most 255 characters.
constexpr u32 PREF_STRING_CHARS = 256;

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

// Registers the store as the game start's preference seam (g_mainPrefSeam, game/main/mainhooks.h).
void PrefRegister();
