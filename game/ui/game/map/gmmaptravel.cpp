// Travelling by the world map: which locations get a tag, their form and enabling through the zoom states,
// the travel information dialog beside a location, and the requests the Game frame carries out.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

constexpr u32 PORT_WORLD = 3; // the world whose tags are guild halls alone for a character without ports
// A tag's child code is GM_MAP_WORLD_TAG_FIRST plus its map id, so this last code is inclusive.
constexpr u32 TAG_LAST = GM_MAP_WORLD_TAG_FIRST + MISSIONS - 1;
constexpr float INFO_GAP = 28;
constexpr u32 CHILD_NOTIFY_CLICK = 6, CHILD_NOTIFY_DOUBLE_CLICK = 7;

// A zero pair means "not set", and one nonzero coordinate is enough to set it: 0, 5 counts as a
// placement while 0, 0 does not.
bool HasPlacement(const ConstMissionClientData *row) {
    const auto pair = [](u32 a, u32 b) { return a || b; };
    return pair(row->x, row->y) || pair(row->rect1[0], row->rect1[1]) || pair(row->rect1[2], row->rect1[3]) ||
           pair(row->rect2[0], row->rect2[1]) || pair(row->rect2[2], row->rect2[3]);
}

u32 TagMap(u32 tag) {
    // MISSIONS is one past the last map id, so a tag that leaves the answer unwritten yields a
    // value the callers reject with m >= MISSIONS.
    u32 mapId = MISSIONS;
    FrameSendMessage(tag, GM_MAP_TAG_MSG_GET_MAP, nullptr, &mapId);
    return mapId;
}

// The map that stands for m in a travel request: its successor when the row says so.
u32 TravelMap(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (!(row->flags & GM_MAP_ROW_SUCCESSOR)) return mapId;
    ASSERTMSG(row->successor != MISSIONS, "MISSIONS != testMissionData.successor");
    return row->successor;
}

// Tags are looked up afresh by code at each step, with no list held between them, so f may destroy
// the tag it is given, as UpdateTagsOnce does.
template <typename F> void ForEachTag(GmMapWorld *w, F f) {
    for (u32 code = GM_MAP_WORLD_TAG_FIRST; code <= TAG_LAST; ++code)
        if (const u32 tag = FrameGetChild(w->frameId, code)) f(tag);
}

} // namespace

// Replaces the contents of mapIds with the maps that should have a tag now, in the order of the
// world's mission list. A world outside the mission lists gives an empty result. The view size
// must not be zero, since the margins are divided by it.
void GmMapWorldWantedTags(GmMapWorld *w, bool cull, TArray<u32> *mapIds) {
    mapIds->Truncate(0);
    const float *v = GmMapWorldViewGetRect(w);
    const float fw = w->view.size[0], fh = w->view.size[1];
    const float rw = v[2] - v[0], rh = v[3] - v[1];
    // The margins are given in frame units and turned into map units by the current scale: a
    // margin of 40 in a frame 800 wide that shows 1600 map units becomes 80. Tags just past the
    // edge thus stay wanted while the view moves.
    const float dx = GM_MAP_WORLD_TAG_MARGIN_X / fw * rw, dy = GM_MAP_WORLD_TAG_MARGIN_Y / fh * rh;
    const float l = v[0] - dx, r = v[2] + dx, t = v[1] - dy, b = v[3] + dy;
    const u32 hall = g_uiGuildCliSeam.Get()->guildCliGetHallMapId();
    TArray<u32> ports;
    GmMapGetPortList(w->world, &ports);
    const bool hasPorts = ports.Count() > 0;
    const bool hallsOnly = w->world == PORT_WORLD && !g_gameCharCliSeam.Get()->charCliIsPvpCharacter() && !hasPorts;
    u32 count = 0;
    const u32 *maps = w->world < WORLD_MISSION_LISTS ? ConstMissionGetWorldMissions(w->world, &count) : nullptr;
    for (u32 i = 0; i < count; ++i) {
        const u32 m = maps[i];
        const ConstMissionClientData *row = GmMapGetRow(m);
        if (!HasPlacement(row)) continue;
        if ((row->flags & GM_MAP_ROW_PORT_LIST) && !hasPorts) continue;
        const bool hallKind = row->kind == MISSION_KIND_GUILD_HALL;
        if (hallsOnly && !hallKind) continue;
        // Of the guild halls, only the one the guild seam reports as the character's hall gets a
        // tag.
        if (hallKind && m != hall) continue;
        if (!(GmMapGetTravelFlags(m) & (GM_MAP_TRAVEL_TAG | GM_MAP_TRAVEL_TAG_QUEST))) continue;
        if (cull) {
            const GmMapPoint p = GmMapWorldGetMissionPoint(m);
            // The range is half open: a point on the left or top edge is kept, one on the right or
            // bottom edge is dropped.
            if (!(p.x >= l && p.x < r && p.y >= t && p.y < b)) continue;
        }
        mapIds->Add(m);
    }
}

namespace {

// Brings the existing tags in line with the wanted set by destroying the surplus ones and creating
// the missing ones. Tags in both sets are left alone, so they keep their frame and its state.
void UpdateTagsOnce(GmMapWorld *w, bool cull) {
    TArray<u32> wanted;
    GmMapWorldWantedTags(w, cull, &wanted);
    TArray<u8> want;
    want.SetCount(MISSIONS);
    // One mark per map id makes the test for each existing tag a single lookup; the marks must
    // start at zero, or stale tags could survive.
    memset(want.Ptr(), 0, MISSIONS);
    for (u32 i = 0; i < wanted.Count(); ++i) want[wanted[i]] = 1;
    ForEachTag(w, [&](u32 tag) {
        const u32 m = FrameGetChildCode(tag) - GM_MAP_WORLD_TAG_FIRST;
        if (!want[m]) FrameDestroy(tag);
    });
    for (u32 i = 0; i < wanted.Count(); ++i) {
        const u32 m = wanted[i];
        if (FrameGetChild(w->frameId, GM_MAP_WORLD_TAG_FIRST + m)) continue;
        // The map id itself travels in the pointer argument; it is not an address to read from.
        const u32 tag = FrameCreate(w->frameId, 0x100, GM_MAP_WORLD_TAG_FIRST + m, GmMapLocationTagLabelProc,
                                    (void *)(unsigned_ptr)m, nullptr);
        if (!tag) continue;
        FrameSetLayer(tag, 0);
        // A tag can be made in the middle of a zoom, so it takes the current form and enabling at
        // once instead of waiting for GmMapWorldRefreshTags. Positioning comes last because it
        // measures the tag.
        FrameSendMessage(tag, GM_MAP_TAG_MSG_ZOOMED_OUT, (void *)(unsigned_ptr)GmMapWorldTagsZoomedOut(w), nullptr);
        FrameEnable(tag, GmMapWorldTagsEnabled(w));
        GmMapWorldPositionTag(w, tag);
    }
}

} // namespace

void GmMapWorldUpdateTags(GmMapWorld *w, bool cull) {
    // Without a size the margins can't be scaled to the map, so nothing is made or destroyed yet.
    if (w->view.size[0] == 0 || w->view.size[1] == 0) return;
    // Making a tag lays its parent out again, which asks for the tags again: that asking waits for the set
    // being made and is answered after it.
    if (w->tagsBusy) {
        w->tagsAgain = 1;
        // Waiting requests merge into one, and a single request without culling wins: culled then
        // unculled gives 0, so the wider set is made.
        w->tagsAgainCull = w->tagsAgainCull && cull;
        return;
    }
    w->tagsBusy = 1;
    UpdateTagsOnce(w, cull);
    while (w->tagsAgain) {
        const bool again = w->tagsAgainCull;
        // The request is cleared before the pass, so one raised during it is seen by the loop and
        // answered by another pass. The cull flag goes back to 1, the neutral value for the
        // merging above.
        w->tagsAgain = 0;
        w->tagsAgainCull = 1;
        UpdateTagsOnce(w, again);
    }
    w->tagsBusy = 0;
}

void GmMapWorldPositionTag(GmMapWorld *w, u32 tag) {
    ASSERTMSG(tag, "locationTagFrameId");
    const u32 m = TagMap(tag);
    if (m >= MISSIONS) return;
    const GmMapPoint p = GmMapWorldMapToFrame(w, GmMapWorldGetMissionPoint(m));
    const FrameVec2 size = FrameMeasureUnbounded(tag);
    // The tag is centred on its point: a 40x20 tag at 300, 200 is placed at 280, 190.
    FrameSetPosition(tag, {p.x - size.x / 2, p.y - size.y / 2}, size);
}

void GmMapWorldPositionTags(GmMapWorld *w) {
    ForEachTag(w, [&](u32 tag) { GmMapWorldPositionTag(w, tag); });
}

// During a zoom the form follows tagPhase, and the two directions switch at different phases:
// phase 1 gives 0 when zooming in but 1 when zooming out.
u32 GmMapWorldTagsZoomedOut(const GmMapWorld *w) {
    switch (w->state) {
    case WORLD_MAP_STATE_ZOOMED_OUT: return 1;
    case WORLD_MAP_STATE_ZOOMING_IN: return w->tagPhase == 2 ? 1 : 0;
    case WORLD_MAP_STATE_ZOOMING_OUT: return w->tagPhase >= 1 ? 1 : 0;
    default: return 0;
    }
}

// Tags are disabled during both zooming states and enabled again once the map settles.
u32 GmMapWorldTagsEnabled(const GmMapWorld *w) {
    switch (w->state) {
    case WORLD_MAP_STATE_ZOOMED_IN:
    case WORLD_MAP_STATE_ZOOMED_OUT:
    case WORLD_MAP_STATE_NEW: return 1;
    default: return 0;
    }
}

// Applies the state's form and enabling to the tags that exist; call it after state or tagPhase
// changes, since neither is watched here.
void GmMapWorldRefreshTags(GmMapWorld *w) {
    const u32 zoomedOut = GmMapWorldTagsZoomedOut(w), enabled = GmMapWorldTagsEnabled(w);
    ForEachTag(w, [&](u32 tag) {
        FrameSendMessage(tag, GM_MAP_TAG_MSG_ZOOMED_OUT, (void *)(unsigned_ptr)zoomedOut, nullptr);
        FrameEnable(tag, enabled);
    });
}

void GmMapWorldFadeTags(GmMapWorld *w, float from, float to, float seconds) {
    ForEachTag(w, [&](u32 tag) { FrameFadeOpacity(tag, from, to, seconds, 0); });
}

void GmMapWorldOpenInfo(GmMapWorld *w, u32 tagCode) {
    const u32 tag = FrameGetChild(w->frameId, tagCode);
    if (!tag) return;
    const u32 m = TagMap(tag);
    // A map that can't be travelled to returns before the open dialog is touched, so that dialog
    // stays.
    if (m >= MISSIONS || !(GmMapGetTravelFlags(m) & GM_MAP_TRAVEL_ALLOWED)) return;
    // The dialogs share one child code, so the old one must go before its successor is created.
    if (const u32 open = FrameGetChild(w->frameId, GM_MAP_WORLD_INFO)) FrameDestroy(open);
    const ConstMissionClientData *row = GmMapGetRow(m);
    const GmMapPoint s = GmMapWorldMapToFrame(w, {(float)row->x, (float)row->y});
    // The parameters live on this stack frame, so the dialog must not keep the pointer after
    // creation.
    GmMapInfoCreateParam param{m, s.x, s.y};
    const u32 dialog = FrameCreate(w->frameId, 0, GM_MAP_WORLD_INFO, GmMapInfoProc, &param, nullptr);
    if (!dialog) return;
    FrameSetLayer(dialog, 3);
    const FrameVec2 d = FrameMeasureUnbounded(dialog);
    const float W = w->view.size[0], H = w->view.size[1];
    // The dialog opens towards the middle of the view, away from the nearer edges. In an 800x600
    // view, a location at 600, 100 with a 200x150 dialog gives x = 600 - 200 - 28 = 372 and y =
    // 100 + 28 = 128.
    const float y = s.y >= H / 2 ? s.y - d.y - INFO_GAP : s.y + INFO_GAP;
    const float x = s.x >= W / 2 ? s.x - d.x - INFO_GAP : s.x + INFO_GAP;
    FrameSetPosition(dialog, {x, y}, d);
}

// Turns a chosen map into a broadcast. Port list rows are ignored, and a guild hall is requested
// by the guild's key alone, so territory, language and district matter only for the other maps.
void GmMapWorldRequestTravel(GmMapWorld *w, u32 mapId, u32 territory, u32 language, i32 district) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (row->flags & GM_MAP_ROW_PORT_LIST) return;
    if (row->kind == MISSION_KIND_GUILD_HALL) {
        UiMsgGuildSelected msg{};
        memcpy(msg.key, g_uiGuildCliSeam.Get()->guildCliGetMyGuildKey(), sizeof(msg.key));
        FrameBroadcastMessage(UI_MSG_GUILD_SELECTED, &msg, nullptr);
    } else {
        UiMsgDistrictSelected msg{mapId, (i32)territory, (i32)language, district};
        FrameBroadcastMessage(UI_MSG_DISTRICT_SELECTED, &msg, nullptr);
    }
    if (FrameIsValid(w->frameId)) FrameTimerSet(w->frameId, 0, GM_MAP_WORLD_TRAVEL_CLOSE_SECONDS);
}

void GmMapWorldOnNotify(GmMapWorld *w, const FrameNotifyData &n) {
    const u32 frameId = w->frameId;
    switch (n.childCode) {
    case GM_MAP_WORLD_BTN_CLOSE:
        if (n.notifyId == CHILD_NOTIFY_CLICK) FrameNotifyParent(frameId, GM_MAP_WORLD_NOTIFY_CLOSE, 0, 0);
        return;
    case GM_MAP_WORLD_BTN_LEAVE_HALL:
        if (n.notifyId == CHILD_NOTIFY_CLICK) FrameBroadcastMessage(UI_MSG_TRAVEL_REQUEST, nullptr, nullptr);
        return;
    case GM_MAP_WORLD_BTN_INSET:
        if (n.notifyId == CHILD_NOTIFY_CLICK) GmMapWorldToggleInset(w);
        return;
    case GM_MAP_WORLD_TRAVEL_DIALOG:
        if (n.notifyId == 11) {
            // mapId starts as MISSIONS so that the assert below catches a dialog that did not fill
            // it in.
            UiMsgDistrictSelected travel{MISSIONS, 0, 0, 0};
            FrameSendMessage(n.childId, GM_MAP_WORLD_MSG_GET_TRAVEL, nullptr, &travel);
            ASSERTMSG(travel.mapId != MISSIONS, "MISSIONS != dialogMission.mission");
            GmMapWorldRequestTravel(w, travel.mapId, (u32)travel.territory, (u32)travel.language, travel.district);
        }
        return;
    case GM_MAP_WORLD_INFO:
        if (n.notifyId == GM_MAP_INFO_NOTIFY_TRAVEL) {
            GmMapInfoTravel travel{};
            FrameSendMessage(n.childId, GM_MAP_INFO_MSG_GET_TRAVEL, nullptr, &travel);
            if (travel.mapId >= MISSIONS) return;
            GmMapWorldRequestTravel(w, TravelMap(travel.mapId), travel.territory, travel.language, travel.district);
            // The broadcast runs other handlers, which may already have removed the map or the
            // dialog, so both are checked before the dialog is destroyed.
            if (FrameIsValid(frameId) && FrameIsValid(n.childId)) FrameDestroy(n.childId);
        }
        return;
    case GM_MAP_WORLD_INSET:
        if (n.notifyId == GM_MAP_WINDOW_NOTIFY_CLOSED) GmMapWorldInsetClosed(w);
        return;
    }
    // Codes outside the tag range belong to other children and are ignored.
    if (n.childCode < GM_MAP_WORLD_TAG_FIRST || n.childCode > TAG_LAST) return;
    if (n.notifyId == CHILD_NOTIFY_CLICK) {
        GmMapWorldOpenInfo(w, n.childCode);
    } else if (n.notifyId == CHILD_NOTIFY_DOUBLE_CLICK) {
        const u32 m = TagMap(n.childId);
        // Permission and preferred region are taken for the tag's own map; only then does
        // TravelMap swap in a successor for the request itself.
        if (m >= MISSIONS || !(GmMapGetTravelFlags(m) & GM_MAP_TRAVEL_ALLOWED)) return;
        i32 territory = 0;
        u32 language = 0;
        UiGetPreferredDistrictRegion(m, &territory, &language);
        GmMapWorldRequestTravel(w, TravelMap(m), (u32)territory, language, 0);
    }
}
