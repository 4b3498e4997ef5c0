/*
 * Holds the dialog's decisions apart from its frames, working on a GmMapInfoState that the caller
 * owns. GmMapInfoCreate must run first, since it fills the port list that GmMapInfoSelectPort and
 * GmMapInfoCanTravel rely on. Later choices overwrite parts of the travel record in place. The
 * wedge function stands apart and is pure geometry.
 */
#include "game/ui/game/map/gmmapinfo.h"

#include "base/core/assert.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmaphelpers.h"

namespace {

bool UsesPortList(const ConstMissionClientData *row) {
    return (row->flags & GM_MAP_ROW_PORT_LIST) != 0;
}

// Changing the map also drops the district chosen for the previous one, so the record never pairs
// a new map with an old district.
void Select(GmMapInfoState *state, u32 mapId, void (*preferred)(u32, u32 *, u32 *)) {
    state->travel.mapId = mapId;
    preferred(mapId, &state->travel.territory, &state->travel.language);
    state->travel.district = 0;
}

} // namespace

void GmMapInfoChildren(u32 mapId, TArray<u32> *codes) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    codes->Truncate(0);
    for (u32 code : {GM_MAP_INFO_BORDER_THUMB, GM_MAP_INFO_BTN_CANCEL, GM_MAP_INFO_BTN_TRAVEL})
        codes->Add(code);
    if (row->kind != MISSION_KIND_GUILD_HALL) codes->Add(GM_MAP_INFO_DISTRICT);
    for (u32 code : {GM_MAP_INFO_IMG_THUMB, GM_MAP_INFO_TABARD, GM_MAP_INFO_TXT_DESC, GM_MAP_INFO_TXT_TITLE})
        codes->Add(code);
    if (UsesPortList(row))
        for (u32 code : {GM_MAP_INFO_GAP_PORTS, GM_MAP_INFO_LIST_PORTS, GM_MAP_INFO_TXT_PORTS})
            codes->Add(code);
}

const char *GmMapInfoFormName(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (row->kind == MISSION_KIND_GUILD_HALL) {
        ASSERT(!UsesPortList(row)); // a guild hall never travels through ports
        return "GmMapInfo-GuildHall";
    }
    return UsesPortList(row) ? "GmMapInfo-UsingPortList" : "GmMapInfo";
}

void GmMapInfoCreate(GmMapInfoState *state, u32 mapId, float anchorX, float anchorY,
                     void (*preferred)(u32, u32 *, u32 *)) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    // The values follow the field order language, district, map, territory. Select replaces the
    // map and the district before this function returns.
    state->travel = {18, -1, MISSIONS, 7};
    state->portList = UsesPortList(row);
    state->ports.Truncate(0);
    state->anchorX = anchorX;
    state->anchorY = anchorY;
    if (state->portList) {
        TArray<u32> ports;
        GmMapGetPortList(row->world, &ports);
        // Ports of the location's own world are left out, so the list can end up empty even when
        // GmMapGetPortList found some.
        for (u32 i = 0; i < ports.Count(); ++i)
            if (GmMapGetRow(ports[i])->world != row->world) state->ports.Add(ports[i]);
        // Without a port of another world there is nothing to select: the dialog shows the location itself
        // and Travel stays disabled.
        Select(state, state->ports.Count() ? state->ports[0] : mapId, preferred);
        return;
    }
    Select(state, mapId, preferred);
}

void GmMapInfoSetDistrict(GmMapInfoState *state, u32 territory, u32 language, i32 district) {
    state->travel.territory = territory;
    state->travel.language = language;
    state->travel.district = district;
}

// A map outside the list leaves the state untouched.
bool GmMapInfoSelectPort(GmMapInfoState *state, u32 mapId, void (*preferred)(u32, u32 *, u32 *)) {
    for (u32 i = 0; i < state->ports.Count(); ++i) {
        if (state->ports[i] != mapId) continue;
        Select(state, mapId, preferred);
        return true;
    }
    return false;
}

bool GmMapInfoCanTravel(const GmMapInfoState &state) {
    return !state.portList || state.ports.Count() > 0;
}

u32 GmMapInfoDistrictMap(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (!(row->flags & GM_MAP_ROW_SUCCESSOR)) return mapId;
    ASSERT(MISSIONS != row->successor);
    return row->successor;
}

// Vertex 0 is the anchor, 1 the nearest corner of the inset box, and 2 and 3 its neighbours along
// x and y. For a box from (0, 0) to (100, 50) the inset box is 5..96 by 4..47. An anchor at (200,
// 20) then gives corners (96, 4), (5, 4) and (96, 47), and one triangle to the right edge.
GmMapInfoWedge GmMapInfoWedgeOf(float px, float py, float left, float bottom, float right, float top) {
    float bl = left + 5, bb = bottom + 4, br = right - 4, bt = top + 3;
    float nearX = px < (bl + br) / 2 ? bl : br, farX = nearX == bl ? br : bl;
    float nearY = py < (bb + bt) / 2 ? bb : bt, farY = nearY == bb ? bt : bb;
    GmMapInfoWedge w = {{{px, py, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}}, {}, 0};
    // Above or below the box, the triangle spans the near horizontal edge; the next test does the
    // same for the near vertical edge. An anchor off a corner passes both tests and gets 6
    // indices.
    if (py < bb || py > bt) {
        const u16 tri[3] = {0, 2, 1};
        for (u16 i : tri) w.indices[w.indexCount++] = i;
    }
    if (px < bl || px > br) {
        const u16 tri[3] = {0, 1, 3};
        for (u16 i : tri) w.indices[w.indexCount++] = i;
    }
    return w;
}
