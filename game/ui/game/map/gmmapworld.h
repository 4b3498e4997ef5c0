// The world map: a full-window frame of the game view (child 133) over the atlas of one world. The user pans
// it, switches between the whole world and one atlas pixel per frame unit, sees a rotating arrow where the
// player stands, travels through the location tags (gmmaptravel) and may show the mission map as an inset.
// The atlas, fog, trail, quest marker and frontier lines are drawn by the GmMapView the frame owns.
//
// Three spaces: world units of the current map; map pixels of the atlas (x east, y south); frame units (y
// up). Mouse records arrive in -1..1.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/ui/game/map/gmmaphelpers.h"

#include <limits>

struct GmMapView;

enum : u32 {
    WORLD_MAP_STATE_DRAG = 0,
    WORLD_MAP_STATE_ZOOMED_IN = 2,
    WORLD_MAP_STATE_ZOOMED_OUT = 3,
    WORLD_MAP_STATE_ZOOMING_IN = 4,
    WORLD_MAP_STATE_ZOOMING_OUT = 5,
    WORLD_MAP_STATE_NEW = 6,
};

// Child codes of the world map.
enum : u32 {
    GM_MAP_WORLD_BTN_CLOSE = 0,
    GM_MAP_WORLD_BTN_LEAVE_HALL = 1,
    GM_MAP_WORLD_BTN_INSET = 2,
    GM_MAP_WORLD_TRAVEL_DIALOG = 3, // answers GM_MAP_WORLD_MSG_GET_TRAVEL; no part of the map creates it
    GM_MAP_WORLD_ARROW = 4,
    GM_MAP_WORLD_INFO = 5,
    GM_MAP_WORLD_INSET = 6,
    GM_MAP_WORLD_TITLE = 7,
    GM_MAP_WORLD_TAG_FIRST = 8, // + map id
};

constexpr u32 GM_MAP_WORLD_CHILD_CODE = 133; // under the game view
constexpr u32 GM_MAP_WORLD_STYLES = 160;
constexpr u32 GM_MAP_WORLD_MSG_MOUSE = 70;      // data: non-zero takes mouse input, zero gives it up
constexpr u32 GM_MAP_WORLD_MSG_GET_TRAVEL = 80; // to child 3; out: UiMsgDistrictSelected
constexpr u32 GM_MAP_WORLD_NOTIFY_CLOSE = 6;    // to the parent: close the map
constexpr u32 GM_MAP_WORLD_KEY_WALK = 84;
constexpr u32 GM_MAP_WORLD_KEY_INSET = 182;
constexpr u32 GM_MAP_WORLD_ZOOMABLE_SIZE = 2048;
constexpr u32 GM_MAP_WORLD_INSET_PREF = 70; // flag preference: the inset stays open
constexpr u32 GM_MAP_WORLD_CURSOR_IN = 52795, GM_MAP_WORLD_CURSOR_OUT = 52793, GM_MAP_WORLD_CURSOR_GRAB = 89821;
constexpr u32 GM_MAP_WORLD_ARROW_ART = 23867;
constexpr float GM_MAP_WORLD_ZOOM_SECONDS = 0.4f;
constexpr float GM_MAP_WORLD_PRESS_SECONDS = 0.2f;
constexpr float GM_MAP_WORLD_TRAVEL_CLOSE_SECONDS = 0.5f;
constexpr float GM_MAP_WORLD_TAG_MARGIN_X = 200, GM_MAP_WORLD_TAG_MARGIN_Y = 100; // frame units

struct GmMapWorldView {
    float smoothTime = 0.25f;
    GmMapPoint centre{0, 0}, target{0, 0}, velocity{0, 0};
    float size[2] = {1, 1};
    float blend = 0;
    float rect[4] = {0, 0, 0, 0};
    u32 rectValid = 0;
    GmMapRect worldRect{0, 0, 0, 0};
};

struct GmMapWorld {
    u32 frameId = 0;
    u32 world = 0;
    u32 zoomable = 0;
    float pressPoint[2] = {0, 0};
    GmMapWorldView view;
    float lastMouse[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    GmMapView *mapView = nullptr;
    u32 ownArea = 0;
    u32 state = WORLD_MAP_STATE_NEW;
    float animTime = 1;
    GmMapRect area{0, 0, 0, 0};
    u32 tagPhase = 3;
    u32 insetOffered = 0;
    u32 tagsBusy = 0, tagsAgain = 0, tagsAgainCull = 1; // a tag set being made; another asked for meanwhile
};

i32 GmMapWorldProc(const FrameMsgHdr &hdr, void *data, void *out);
// Puts the mission map's and the world map's procedures into the game view's panel table.
void GmMapRegister();
// The record of a world-map frame (null for another frame).
GmMapWorld *GmMapWorldGet(u32 frameId);

// A world zooms when its rect is wider or taller than 2048 map pixels.
bool GmMapWorldIsZoomable(const GmMapRect &worldRect);
// The visible rect {left, top, right, bottom} in map pixels (cached until the view changes).
const float *GmMapWorldViewGetRect(GmMapWorld *w);
GmMapPoint GmMapWorldMapToFrame(GmMapWorld *w, GmMapPoint p);
GmMapPoint GmMapWorldFrameToMap(GmMapWorld *w, GmMapPoint p);
GmMapPoint GmMapWorldGetPlayerPos(const GmMapWorld *w);
GmMapPoint GmMapWorldGetMissionPoint(u32 mapId);
// The mission-map inset's rect {left, top, right, bottom} in map pixels.
void GmMapWorldInsetRect(const GmMapWorld *w, float rect[4]);

// ---- Travel and tags (gmmaptravel).
void GmMapWorldUpdateTags(GmMapWorld *w, bool cull);
void GmMapWorldPositionTags(GmMapWorld *w);
void GmMapWorldPositionTag(GmMapWorld *w, u32 tagFrame);
void GmMapWorldRefreshTags(GmMapWorld *w); // the tags' form and enabling
u32 GmMapWorldTagsZoomedOut(const GmMapWorld *w);
u32 GmMapWorldTagsEnabled(const GmMapWorld *w);
void GmMapWorldFadeTags(GmMapWorld *w, float from, float to, float seconds);
void GmMapWorldOpenInfo(GmMapWorld *w, u32 tagCode);
void GmMapWorldRequestTravel(GmMapWorld *w, u32 mapId, u32 territory, u32 language, i32 district);
void GmMapWorldOnNotify(GmMapWorld *w, const FrameNotifyData &n);
// Which maps get a tag (map ids in table order), with the cull rectangle when cull is set.
void GmMapWorldWantedTags(GmMapWorld *w, bool cull, TArray<u32> *mapIds);

// ---- Inset (gmmapworld).
void GmMapWorldOpenInset(GmMapWorld *w);
void GmMapWorldToggleInset(GmMapWorld *w);
void GmMapWorldInsetClosed(GmMapWorld *w);
