/*
 * Combines a location's mission row with live data from the character, guild and mission clients
 * to decide what the map shows and where travel may go. Rows are looked up through GmMapGetRow, so
 * a replaced row source changes all the helpers together, while chapter data still comes straight
 * from the constant table. Rows are used without a null check, so an id passed in must have a row
 * in the current source. Positions come out in atlas pixels, and a pair of infinities stands for
 * no point.
 */
#include "game/ui/game/map/gmmaphelpers.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/seam/charseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uiseam.h"

#include <limits>

namespace {

constexpr u32 PORT_HUB_MAP = 857; // the hub that joins the ports of its world
constexpr u32 PVP_NO_PORT_WORLD = 3;
constexpr float QUEST_POINT_LIFT = 35; // map pixels above the map's icon point

GmMapRowSource s_rowSource;

bool IsAllZero(const u32 rect[4]) {
    return !rect[0] && !rect[1] && !rect[2] && !rect[3];
}
GmMapRect ToRect(const u32 rect[4]) {
    return {rect[0], rect[1], rect[2], rect[3]};
}
// The area rectangle of a row: in an outpost the outpost rectangle, in a game map the game rectangle, each
// falling back on the other when it is all zero.
const u32 *AreaOf(const ConstMissionClientData *row) {
    bool outpost = g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST;
    const u32 *first = outpost ? row->rect1 : row->rect2;
    const u32 *second = outpost ? row->rect2 : row->rect1;
    return IsAllZero(first) ? second : first;
}

} // namespace

void GmMapSetRowSource(GmMapRowSource source) {
    s_rowSource = source;
}
const ConstMissionClientData *GmMapGetRow(u32 mapId) {
    return s_rowSource ? s_rowSource(mapId) : ConstMissionGetClientData(mapId);
}

// Touching edges count as empty. The sides are unsigned, so an inverted rectangle has to be found
// by comparing them, not by subtracting.
bool GmMapRectIsEmpty(const GmMapRect &rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}
// The point is unset when both coordinates are +inf; a single infinite coordinate still counts as
// set.
bool GmMapPointIsSet(const GmMapPoint &point) {
    return point.x != std::numeric_limits<float>::infinity() ||
           point.y != std::numeric_limits<float>::infinity();
}

bool GmMapIsUnlocked(u32 mapId) {
    const u32 *words = nullptr;
    u32 wordCount = 0;
    g_gameCharCliSeam.Get()->charCliGetUnlockBits(&words, &wordCount);
    // Map 857 is bit 25 of word 26, since 26 * 32 = 832. The bound is tested before the word is
    // read.
    u32 word = mapId / 32;
    return words && word < wordCount && (words[word] >> (mapId % 32)) & 1;
}

u32 GmMapGetActiveQuestMap() {
    u32 questId = 0, mapId = MISSIONS;
    if (!g_gameCharCliSeam.Get()->charCliQuestGetActive(&questId, nullptr, &mapId)) return MISSIONS;
    return mapId;
}

u32 GmMapGetTravelFlags(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    // From here on the successor's id and row are judged, for the unlock bit and the quest
    // comparison too. One step is followed; a successor flag on the new row is not looked at.
    if (row->flags & GM_MAP_ROW_SUCCESSOR) {
        ASSERT(MISSIONS != row->successor);
        mapId = row->successor;
        row = GmMapGetRow(mapId);
    }
    // The three gates stand for travel, tag and quest tag. Kind 2 keeps just the quest tag, kinds
    // 17 and 18 just the tag, and kind 14 nothing.
    bool a = true, b = true, c = true;
    switch (row->kind) {
    case 2: a = b = false; break;
    case 14: a = b = c = false; break;
    case 17:
    case 18: a = c = false; break;
    default: break;
    }
    u32 questMap = GmMapGetActiveQuestMap();
    bool locked = !(row->flags & GM_MAP_ROW_PORT_LIST) && !GmMapIsUnlocked(mapId);
    // A tag needs an icon point, and (0, 0) means the row has none. Kinds without a normal tag
    // skip this test.
    bool pointless = b && !row->x && !row->y;
    bool unavailable = (row->flags & GM_MAP_ROW_NEVER) || locked || pointless;
    u32 flags = 0;
    if (a && !unavailable) flags |= GM_MAP_TRAVEL_ALLOWED;
    if (b && !unavailable) flags |= GM_MAP_TRAVEL_TAG;
    // The active quest's map gets this bit even when unavailable: of an ordinary kind, it yields 4
    // while locked and 7 once unlocked with a point.
    if (c && (mapId == questMap || !unavailable)) flags |= GM_MAP_TRAVEL_TAG_QUEST;
    return flags;
}

void GmMapGetPortList(u32 sourceWorld, TArray<u32> *portList) {
    ASSERT(sourceWorld < WORLDS);
    ASSERT(portList);
    portList->Truncate(0);
    if (g_missionCliSeam.Get()->missionCliIsObserver()) return;
    if (!g_gameCharCliSeam.Get()->charCliIsPvpCharacter()) {
        // Newest chapter first. Stopping at 1 leaves chapter 0 for the end and keeps the unsigned
        // counter from wrapping.
        for (u32 chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            u32 port = ConstMissionGetChapterData(chapter)->maps[0];
            if (port != MISSIONS && GmMapIsUnlocked(port)) portList->Add(port);
        }
        u32 home = ConstMissionGetChapterData(0)->maps[0];
        // Chapter 0's port needs no unlock bit but is added only beside another port, so a
        // character without one gets an empty list.
        if (portList->Count() && home != MISSIONS) portList->Add(home);
    } else if (sourceWorld != PVP_NO_PORT_WORLD) {
        u32 home = ConstMissionGetChapterData(0)->maps[0];
        if (home != MISSIONS) portList->Add(home);
    }
    u32 hubWorld = GmMapGetRow(PORT_HUB_MAP)->world;
    // The break after the first port in the hub's world keeps the hub from being added twice, and
    // ends the loop once the list has grown.
    for (u32 i = portList->Count(); i-- > 0;) {
        if (GmMapGetRow((*portList)[i])->world != hubWorld) continue;
        if (GmMapIsUnlocked(PORT_HUB_MAP)) portList->Add(PORT_HUB_MAP);
        break;
    }
}

u32 GmMapGetLocationFaction(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (row->world != GM_MAP_CONTESTED_WORLD) return GM_MAP_FACTION_NONE;
    if (row->side != MISSION_SIDE_NONE) return row->side;
    if (!row->sideThreshold) return GM_MAP_FACTION_NONE;
    // With a threshold of 5, a territory value of 4 gives faction 1 and a value of 5 gives faction
    // 0.
    return g_uiGuildCliSeam.Get()->guildCliTerritoryGetValue() < row->sideThreshold ? 1 : 0;
}

u32 GmMapFactionTeamColor(u32 faction) {
    switch (faction) {
    case 0: return 1;
    case 1: return 2;
    default: return 5;
    }
}

GmMapRect GmMapGetAreaRect(u32 mapId) {
    return ToRect(AreaOf(GmMapGetRow(mapId)));
}

GmMapPoint GmMapWorldToAtlas(float worldX, float worldY, const GmMapRect &area) {
    if (GmMapRectIsEmpty(area)) return {(float)area.left, (float)area.top};
    float map[4] = {};
    g_uiMapSeam.Get()->mapGetRect(map); // min x, min y, max x, max y in world units
    // World y grows north and atlas y south, so y is measured down from the map's upper edge. With
    // area.left 100 and a map starting at x = -9600, world x 0 lands at 100 + 9600 / 96 = 200.
    return {area.left + (worldX - map[0]) / GM_MAP_WORLD_UNITS_PER_PIXEL,
            area.top + (map[3] - worldY) / GM_MAP_WORLD_UNITS_PER_PIXEL};
}

GmMapPoint GmMapGetQuestMapPoint(const GmMapRect &area, u32 mapId) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (mapId == MISSIONS || GmMapRectIsEmpty(area)) return {inf, inf};
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (row->world != g_missionCliSeam.Get()->missionCliGetMapWorld()) return {inf, inf};
    if (row->x || row->y) return {(float)row->x, (float)row->y - QUEST_POINT_LIFT};
    const u32 *rect = AreaOf(row);
    if (IsAllZero(rect)) return {inf, inf};
    // Integer division gives a whole pixel: sides 10 and 15 meet at 12. The area parameter merely
    // gates the result; this rectangle is the row's own.
    return {(float)((rect[0] + rect[2]) / 2), (float)((rect[1] + rect[3]) / 2)};
}

bool GmMapShowsTrail(u32 mapKind, u32 rowFlags) {
    return mapKind != MISSION_MAP_OUTPOST && !(rowFlags & GM_MAP_ROW_NO_TRAIL);
}

u32 GmMapRowHolderKey(const ConstMissionClientData *row) {
    return row->values[0];
}
