// Plain functions the world map, its tags, the travel dialog and the frontier lines share: a map's travel
// flags, the port list, a contested location's faction, a map's area rectangle on the world map, world
// positions on it, the quest marker's point and the footprint-trail rule. They keep no state: each answers
// from the mission table, the current map and the character and guild clients.
//
// Map pixels: the world-map atlas space of a world, x east, y south, 96 world units to one map pixel.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct ConstMissionClientData;

// Travel flags.
constexpr u32 GM_MAP_TRAVEL_ALLOWED = 1;   // the character may travel there
constexpr u32 GM_MAP_TRAVEL_TAG = 2;       // the tag is shown
constexpr u32 GM_MAP_TRAVEL_TAG_QUEST = 4; // the tag is shown, also as the active quest's map

// Mission row flags the map reads.
constexpr u32 GM_MAP_ROW_NEVER = 0x20;          // never available
constexpr u32 GM_MAP_ROW_PORT_LIST = 0x10000;   // travel through the port list; counts as unlocked
constexpr u32 GM_MAP_ROW_NO_TRAIL = 0x40000;    // no footprint trail
constexpr u32 GM_MAP_ROW_SUCCESSOR = 0x8000000; // travel goes to the successor

constexpr u32 GM_MAP_FACTION_NONE = 4;
constexpr u32 GM_MAP_CONTESTED_WORLD = 2;
constexpr u32 GM_MAP_WORLD_UNITS_PER_PIXEL = 96;

struct GmMapRect {
    u32 left, top, right, bottom;
};
struct GmMapPoint {
    float x, y;
};

u32 GmMapGetTravelFlags(u32 mapId);
void GmMapGetPortList(u32 sourceWorld, TArray<u32> *portList);
u32 GmMapGetLocationFaction(u32 mapId);
u32 GmMapFactionTeamColor(u32 faction);
u32 GmMapGetActiveQuestMap();
GmMapRect GmMapGetAreaRect(u32 mapId);
GmMapPoint GmMapWorldToAtlas(float worldX, float worldY, const GmMapRect &area);
// (+inf, +inf) when there is no point.
GmMapPoint GmMapGetQuestMapPoint(const GmMapRect &area, u32 mapId);
bool GmMapShowsTrail(u32 mapKind, u32 rowFlags);

bool GmMapRectIsEmpty(const GmMapRect &rect);
bool GmMapPointIsSet(const GmMapPoint &point);
// Bit m of the character's unlocked maps; a map beyond the set is not set.
bool GmMapIsUnlocked(u32 mapId);

// The mission rows the helpers read: the constant table's, unless a test or a content tool puts a table of
// its own in place (null returns to the constant table).
using GmMapRowSource = const ConstMissionClientData *(*)(u32 mapId);
void GmMapSetRowSource(GmMapRowSource source);
const ConstMissionClientData *GmMapGetRow(u32 mapId);
// The row's holder word: the key of the location in the guild client's territory list; 0 when no guild can
// hold the location.
u32 GmMapRowHolderKey(const ConstMissionClientData *row);
