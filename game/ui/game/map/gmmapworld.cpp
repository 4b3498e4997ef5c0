// The world map frame: creation, the two zoom levels and their animations, panning, the you-are-here arrow,
// the quest marker and the mission-map inset.
#include "game/ui/game/map/gmmapworld.h"

#include "base/core/assert.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr u32 TEXT_TITLE = 688, TEXT_TITLE_OBSERVER = 689, TEXT_SPACE = 2, TEXT_TITLE_HINT = 698;
constexpr u32 TEXT_CLOSE = 40, TEXT_LEAVE_HALL = 512, TEXT_INSET = 699;
// Half the side of the square around the player that OnMessage refreshes when the explored map
// changes.
constexpr float EXPLORED_REACH = 52.083332f; // map pixels: 5000 world units
constexpr float INSET_GAP = 28;
constexpr float BUTTON_WIDTH = 120;
// TIMER_PRESS separates a click from a drag: it starts on a press in the zoomed-in view, a drag
// kills it, and if it runs out the map zooms out.
constexpr u32 TIMER_CLOSE = 0, TIMER_PRESS = 1;
constexpr u32 MODIFIERS_WALK = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
// Bits of FrameMouseMsg::buttonState. FrameMouseMsg::button holds an index instead, tested against
// 0 and 2 in GmMapWorldProc.
constexpr u32 BUTTON_LEFT = 1, BUTTON_RIGHT = 4;
// Private message by which GmMapWorldGet fetches the record through the frame procedure.
constexpr u32 MSG_GET_RECORD = FRAME_MSG_EX + 99;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

GmMapWorld *Record(const FrameMsgHdr &hdr) {
    GmMapWorld *w = (GmMapWorld *)*hdr.param;
    ASSERTMSG(w, "ptr");
    return w;
}

// Must follow each change to the view's blend, centre, target or size, because
// GmMapWorldViewGetRect returns the cached rect for as long as rectValid is set.
void Invalidate(GmMapWorldView &v) {
    v.rectValid = 0;
}

void SetCursor(u32 frameId, u32 art, i32 hot) {
    wchar path[3];
    MakeArchiveFilePath(art, path);
    FrameSetCursorArt(frameId, path, {hot, hot});
}

void ZoomCursor(GmMapWorld *w, bool in) {
    if (w->zoomable)
        SetCursor(w->frameId, in ? GM_MAP_WORLD_CURSOR_IN : GM_MAP_WORLD_CURSOR_OUT, 11);
    else
        FrameClearCursor(w->frameId);
}

// Clamps the target into the world rect (the frame's size around it); with jump the centre follows.
void Clamp(GmMapWorld *w, bool jump) {
    GmMapWorldView &v = w->view;
    const GmMapRect &r = v.worldRect;
    // Keeps half a frame between the target and each edge: with edges 0 and 1000 and size 400, a
    // target of 100 becomes 200. A world no larger than the frame is centred instead, as size 1200
    // gives 500; std::clamp would otherwise get a lower bound above its upper one.
    const auto axis = [](float t, float lo, float hi, float size) {
        if (size < hi - lo) return std::clamp(t, lo + size / 2, hi - size / 2);
        return (lo + hi) / 2;
    };
    v.target.x = axis(v.target.x, (float)r.left, (float)r.right, v.size[0]);
    v.target.y = axis(v.target.y, (float)r.top, (float)r.bottom, v.size[1]);
    // Without jump only the target moves, and the damping in OnTick glides the centre to it.
    if (jump) v.centre = v.target;
    Invalidate(v);
}

void MarkerScale(GmMapWorld *w) {
    const float *r = GmMapWorldViewGetRect(w);
    // Map pixels per frame unit, capped at 1. At blend 1 the ratio is exactly 1; a zoomed-out rect
    // 500 wide in a frame 1000 wide gives 0.5, while a rect wider than the frame stays at 1.
    GmMapViewSetMarkerScale(w->mapView, std::min(1.0f, (r[2] - r[0]) / w->view.size[0]));
}

// Mouse coordinates run from -1 to 1 across the frame, so x = 0.5 in a frame 800 wide gives 600.
// The result has y growing upward, as child positions do.
GmMapPoint MouseToFrame(const GmMapWorld *w, const FrameMouseMsg &m) {
    return {w->view.size[0] * (m.x + 1) / 2, w->view.size[1] * (m.y + 1) / 2};
}

void GiveVisibleRect(GmMapWorld *w) {
    const float *r = GmMapWorldViewGetRect(w);
    GmMapViewSetVisibleRect(w->mapView, r);
    GmMapViewSetDrawRect(w->mapView, r);
}

// Moves the arrow to the player and turns it to the camera's direction. It reads the visible rect,
// so the view must be up to date before the call.
void UpdateArrow(GmMapWorld *w) {
    const GmMapPoint p = GmMapWorldGetPlayerPos(w);
    f32 d[3];
    g_uiGameViewSeam.Get()->gmCamGetViewDirection(d, 0);
    // The default direction is up, which leaves the image unrotated when the camera's direction
    // has no horizontal part and can't be normalised.
    float dx = 0, dy = 1;
    const float len2 = d[0] * d[0] + d[1] * d[1];
    if (len2 > 0) {
        const float r = 1 / std::sqrt(len2);
        dx = d[0] * r;
        dy = d[1] * r;
    }
    // Handed over before the early returns, so the map view gets the position even when there is
    // no arrow to place.
    GmMapViewSetPlayerPosition(w->mapView, p);
    if (GmMapRectIsEmpty(w->area)) return;
    const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW);
    if (!arrow) return;
    const GmMapPoint f = GmMapWorldMapToFrame(w, p);
    FrameSetPosition(arrow, {f.x - 16, f.y - 16}, {32, 32});
    // A rotation of the unit square whose last column keeps (0.5, 0.5) fixed, so the image turns
    // about its middle. For dx = 1, dy = 0 the rows become (0, 1, 0, 0) and (-1, 0, 0, 1), a
    // quarter turn.
    CtlImgTransform t{0, {{dy, dx, 0, (1 - dy - dx) / 2}, {-dx, dy, 0, (1 - dy + dx) / 2}, {0, 0, 1, 0}}};
    CtlImgTransformsData data{1, &t};
    FrameSendMessage(arrow, CTL_IMG_MSG_SET_TRANSFORMS, &data, nullptr);
}

// Follows the world map as it pans or zooms: sends the inset its anchor and fits its frame to
// GmMapWorldInsetRect. Does nothing without an inset or without a row for the current mission.
void PlaceInset(GmMapWorld *w) {
    const u32 inset = FrameGetChild(w->frameId, GM_MAP_WORLD_INSET);
    if (!inset) return;
    const u32 mapId = Mission().missionCliGetMapId();
    const ConstMissionClientData *row = mapId < MISSIONS ? GmMapGetRow(mapId) : nullptr;
    if (!row) return;
    const GmMapPoint anchor = GmMapWorldMapToFrame(w, {(float)row->x, (float)row->y});
    FrameVec2 a{anchor.x, anchor.y};
    FrameSendMessage(inset, GM_MAP_WINDOW_MSG_ANCHOR, &a, nullptr);
    float r[4];
    GmMapWorldInsetRect(w, r);
    // Map y grows downward and frame y upward, so the rect's largest y gives the lower left corner
    // and its smallest y the upper right, which keeps the size positive.
    const GmMapPoint lb = GmMapWorldMapToFrame(w, {r[0], r[3]}), rt = GmMapWorldMapToFrame(w, {r[2], r[1]});
    FrameSetPosition(inset, {lb.x, lb.y}, {rt.x - lb.x, rt.y - lb.y});
    FrameInvalidate(inset);
}

void ShowInset(GmMapWorld *w, bool show) {
    for (u32 code : {GM_MAP_WORLD_INSET, GM_MAP_WORLD_BTN_INSET})
        if (const u32 child = FrameGetChild(w->frameId, code)) FrameShow(child, show ? 1 : 0);
}

// Begins panning, either at once from button 2 or from OnMouseMove once a left press has moved far
// enough. The info child is destroyed, and the mouse-up handler returns to the zoomed-in state.
void StartDrag(GmMapWorld *w) {
    if (const u32 info = FrameGetChild(w->frameId, GM_MAP_WORLD_INFO)) FrameDestroy(info);
    w->state = WORLD_MAP_STATE_DRAG;
    GmMapWorldRefreshTags(w);
    SetCursor(w->frameId, GM_MAP_WORLD_CURSOR_GRAB, 6);
}

// Starts the animation toward the clicked point; ZoomInStep advances it from OnTick. tagPhase
// counts down from 2 to 0 on the way in and up from 0 to 2 on the way out, and the tags are
// refreshed at each change.
void StartZoomIn(GmMapWorld *w, GmMapPoint framePoint) {
    w->animTime = 0;
    w->state = WORLD_MAP_STATE_ZOOMING_IN;
    w->tagPhase = 2;
    GmMapWorldRefreshTags(w);
    // Converted while blend is still 0, so the click is read against the whole-world rect the
    // player clicked on.
    const GmMapPoint p = GmMapWorldFrameToMap(w, framePoint);
    w->view.centre = w->view.target = p;
    Clamp(w, true);
    // Worked out by hand for full zoom, around the clamped centre: GmMapWorldViewGetRect would
    // still use blend 0 here and return the whole-world rect.
    const float rect[4] = {w->view.centre.x - w->view.size[0] / 2, w->view.centre.y - w->view.size[1] / 2,
                           w->view.centre.x + w->view.size[0] / 2, w->view.centre.y + w->view.size[1] / 2};
    GmMapViewSetVisibleRect(w->mapView, rect);
    GmMapWorldFadeTags(w, 1, 0, 0.16f);
}

// Reverse of StartZoomIn. The inset and its button are hidden at once and come back only when
// ZoomInStep finishes; tags, arrow and info fade out. The centre is left alone, since its weight
// falls to nothing as blend reaches 0.
void StartZoomOut(GmMapWorld *w) {
    w->state = WORLD_MAP_STATE_ZOOMING_OUT;
    ShowInset(w, false);
    w->animTime = 0;
    w->tagPhase = 0;
    GmMapWorldUpdateTags(w, false);
    GmMapWorldRefreshTags(w);
    GmMapWorldFadeTags(w, 1, 0, 0.08f);
    if (const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW)) FrameFadeOpacity(arrow, 1, 0, 0.08f, 0);
    if (const u32 info = FrameGetChild(w->frameId, GM_MAP_WORLD_INFO)) {
        FrameFadeOpacity(info, 1, 0, 0.08f, 1);
        // Disabled at once, so the info can't be used while it fades.
        FrameEnable(info, 0);
    }
}

// Brings all that depends on the visible rect in line with the new blend. Callers must set blend
// and invalidate the view first, or the scale, tags, arrow and inset would be placed by the old
// rect.
void AfterStep(GmMapWorld *w) {
    GmMapViewSetZoomBlend(w->mapView, w->view.blend);
    MarkerScale(w);
    GmMapWorldPositionTags(w);
    UpdateArrow(w);
    PlaceInset(w);
    GmMapViewSetDrawRect(w->mapView, GmMapWorldViewGetRect(w));
}

void ZoomInStep(GmMapWorld *w, float dt) {
    // animTime is a fraction of the whole animation, not seconds: 0 at the start, 1 at the end.
    w->animTime += dt / GM_MAP_WORLD_ZOOM_SECONDS;
    const float t = w->animTime;
    // The two phase checks are separate and run in order, so one long tick that jumps past 0.8
    // still goes through phase 1 to phase 0 and fades the tags and arrow back in.
    if (w->tagPhase == 2 && t >= 0.4f) {
        w->tagPhase = 1;
        GmMapWorldRefreshTags(w);
    }
    if (w->tagPhase == 1 && t >= 0.8f) {
        GmMapWorldFadeTags(w, 0, 1, 0.08f);
        if (const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW)) FrameFadeOpacity(arrow, 0, 1, 0.08f, 0);
        w->tagPhase = 0;
        GmMapWorldRefreshTags(w);
    }
    if (t < 1) {
        // Smoothstep: slow at both ends. At t = 0.25 the blend is 0.1875 - 0.03125 = 0.15625.
        w->view.blend = 3 * t * t - 2 * t * t * t;
    } else {
        w->state = WORLD_MAP_STATE_ZOOMED_IN;
        ShowInset(w, true);
        GmMapWorldUpdateTags(w, true);
        GmMapWorldRefreshTags(w);
        ZoomCursor(w, true);
        // Set to exactly 1, since t has usually run past 1 by now and the curve would bend back
        // down.
        w->view.blend = 1;
    }
    Invalidate(w->view);
    AfterStep(w);
}

// Counterpart of ZoomInStep with its own thresholds. Only the tags fade back in; the arrow stays
// faded out until the next zoom in.
void ZoomOutStep(GmMapWorld *w, float dt) {
    w->animTime += dt / GM_MAP_WORLD_ZOOM_SECONDS;
    const float t = w->animTime;
    if (w->tagPhase == 0 && t >= 0.19999999f) {
        w->tagPhase = 1;
        GmMapWorldRefreshTags(w);
    }
    if (w->tagPhase == 1 && t > 0.6f) {
        GmMapWorldFadeTags(w, 0, 1, 0.16f);
        w->tagPhase = 2;
        GmMapWorldRefreshTags(w);
    }
    if (t < 1) {
        // Same smoothstep run backward: at t = 0.25, u is 0.75 and the blend 0.84375.
        const float u = 1 - t;
        w->view.blend = 3 * u * u - 2 * u * u * u;
    } else {
        w->state = WORLD_MAP_STATE_ZOOMED_OUT;
        GmMapWorldRefreshTags(w);
        ZoomCursor(w, false);
        w->view.blend = 0;
    }
    Invalidate(w->view);
    AfterStep(w);
}

// Converts the quest's world position to atlas pixels and passes it to the map view. An infinite x
// means there is no position, and the pair goes through unconverted.
void SetQuestMarker(GmMapWorld *w, u32 quest, u32 mapId, const float position[2]) {
    const GmMapPoint atlas = position[0] == INF ? GmMapPoint{position[0], position[1]}
                                                : GmMapWorldToAtlas(position[0], position[1], w->area);
    const u32 current = Mission().missionCliGetMapId();
    // MISSIONS as the map id is treated like the current mission: the converted point goes in the
    // last argument and the other is infinite. For another mission the converted point goes first
    // and the last argument comes from GmMapGetQuestMapPoint.
    if (mapId == MISSIONS || mapId == current)
        GmMapViewSetQuestMarker(w->mapView, (i32)quest, {INF, INF}, atlas);
    else
        GmMapViewSetQuestMarker(w->mapView, (i32)quest, atlas, GmMapGetQuestMapPoint(w->area, mapId));
    GmMapWorldUpdateTags(w, false);
}

// Fills the record and builds the children. The order matters: area and ownArea are needed by
// GmMapWorldGetPlayerPos, which decides the starting zoom, and the arrow must exist before the
// inset opens, because opening hides it.
void Create(GmMapWorld *w, const FrameMsgHdr &hdr, u32 world) {
    const u32 frameId = hdr.frameId;
    w->frameId = frameId;
    // A world number out of range falls back to world 0.
    w->world = world < WORLDS ? world : 0;
    w->mapView = GmMapViewCreate(w->world, GM_MAP_VIEW_OVERLAYS);
    const ConstWorldData *row = ConstWorldGet(w->world);
    w->view.worldRect = {row->left, row->top, row->width, row->height};
    const float worldRect[4] = {(float)row->left, (float)row->top, (float)row->width, (float)row->height};
    GmMapViewSetWorldRect(w->mapView, worldRect);
    FrameSetHideWithUi(frameId, false);

    const bool observer = Mission().missionCliIsObserver() != 0;
    u32 nameText = 0, trail = 0;
    const ConstMissionClientData *mapRow = nullptr;
    if (!observer) {
        const u32 mapId = Mission().missionCliGetMapId();
        mapRow = mapId < MISSIONS ? GmMapGetRow(mapId) : nullptr;
        if (mapRow) {
            w->area = GmMapGetAreaRect(mapId);
            // An all-zero area becomes a rect without size at the row's point, so conversions that
            // take the area still have a place to start from.
            if (!w->area.left && !w->area.top && !w->area.right && !w->area.bottom)
                w->area = {mapRow->x, mapRow->y, mapRow->x, mapRow->y};
            trail = GmMapShowsTrail(Mission().missionCliGetMap(), mapRow->flags) ? 1 : 0;
            nameText = mapRow->nameText;
            // Set when the mission's area starts below the world's bottom edge, so it isn't part
            // of the world picture: bottom 4000 and area top 5000 set it. The player is then shown
            // at the mission's fixed point.
            w->ownArea = w->view.worldRect.bottom < w->area.top ? 1 : 0;
            // The inset needs the row's point as its anchor, so a row at (0, 0) gets none.
            w->insetOffered = w->ownArea && (mapRow->x || mapRow->y) ? 1 : 0;
        }
    }
    const GmMapRect &r = w->view.worldRect;
    w->zoomable = GmMapWorldIsZoomable(r) ? 1 : 0;
    const GmMapPoint p = GmMapWorldGetPlayerPos(w);
    // A coordinate at or near 0 counts as no position. That covers observers, for whom
    // GmMapWorldGetPlayerPos returns (0, 0), and a controlled agent not yet seen.
    const bool valid = std::fabs(p.x) >= 0.0001f && std::fabs(p.y) >= 0.0001f;
    // Without a position, a large world starts zoomed out. A world too small to zoom starts zoomed
    // in around its middle, as it has no other level.
    if (w->zoomable && !valid) {
        w->state = WORLD_MAP_STATE_ZOOMED_OUT;
        w->view.blend = 0;
        ZoomCursor(w, false);
    } else {
        w->state = WORLD_MAP_STATE_ZOOMED_IN;
        w->view.blend = 1;
        w->view.centre = w->view.target =
            valid ? p : GmMapPoint{((float)r.left + (float)r.right) / 2, ((float)r.top + (float)r.bottom) / 2};
        Clamp(w, true);
        if (w->zoomable) ZoomCursor(w, true);
    }
    GmMapViewSetZoomBlend(w->mapView, w->view.blend);
    MarkerScale(w);
    GmMapViewSetAreaRect(w->mapView, w->area);
    GmMapViewSetTrailEnabled(w->mapView, (i32)trail);
    // MISSIONS stands for no particular mission, which SetQuestMarker handles like the current
    // one.
    u32 quest = 0, questMap = MISSIONS;
    float position[4];
    if (g_gameCharCliSeam.Get()->charCliQuestGetActive(&quest, position, &questMap))
        SetQuestMarker(w, quest, questMap, position);

    // The arrow.
    wchar path[3];
    MakeArchiveFilePath(GM_MAP_WORLD_ARROW_ART, path);
    HGrTexture texture = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
    const u32 op = GR_TEXOP_BLEND_ALPHA, argument = 0x992;
    const i32 transform = -1;
    // A texture that fails to load gives a null material; the arrow frame is still created, just
    // without a picture.
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, 0x3e0, 0) : nullptr;
    HandleCloseSafe(texture);
    CtlImgSetImageData image{material, {1, 1}, {0, 0}, {32, 32}};
    const u32 arrow = FrameCreate(frameId, 0, GM_MAP_WORLD_ARROW, CtlImgProc, &image, nullptr);
    HandleCloseSafe(material);
    FrameSetLayer(arrow, 1);
    FrameSetPosition(arrow, {0, 0}, {32, 32});
    UpdateArrow(w);
    // Hidden for an empty area, where UpdateArrow returns before placing it.
    FrameShow(arrow, GmMapRectIsEmpty(w->area) ? 0 : 1);

    // The title.
    TArray<TextCoded> title;
    if (observer)
        TextEncodeIdInto(&title, TEXT_TITLE_OBSERVER);
    else if (nameText)
        TextEncodeInto(&title, TEXT_TITLE, {TextParamCoded(10, TextEncodeId(nameText))});
    else
        TextEncodeIdInto(&title, TEXT_TITLE);
    TextAppendId(&title, TEXT_SPACE);
    TextAppendId(&title, TEXT_TITLE_HINT);
    const u32 text = FrameCreate(frameId, 0x4100, GM_MAP_WORLD_TITLE, CtlTextProc, nullptr, nullptr);
    FrameSubclass(text, UiCtlTipProc, 0);
    FrameSetLayer(text, 2);
    FrameSetTextStyle(text, 8);
    CtlTextSetCodedText(text, title.Ptr());

    const u32 close =
        FrameCreate(frameId, 0x22100, GM_MAP_WORLD_BTN_CLOSE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE), nullptr);
    FrameSetLayer(close, 2);
    if (!observer && Mission().missionCliGetMapType() == MISSION_KIND_GUILD_HALL) {
        const u32 leave = FrameCreate(frameId, 0x20100, GM_MAP_WORLD_BTN_LEAVE_HALL, UiCtlBtnProc,
                                      (void *)TextEncodeId(TEXT_LEAVE_HALL), nullptr);
        FrameSetLayer(leave, 2);
    }
    // The walk key is registered only for a game master; OnKey checks this again, along with the
    // modifiers and the observer state.
    if (Mission().missionCliIsGameMaster()) FrameRegisterKey(frameId, GM_MAP_WORLD_KEY_WALK, 0x29);
    // A message gets to OnMessage only if it is registered here, so a new case there needs an
    // entry in this list.
    for (u32 msg : {(u32)FRAME_MSG_TICK, (u32)FRAME_MSG_DRAW, UI_MSG_EXPLORED_MAP_CHANGED, UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED,
                    UI_MSG_GUILD_HALL_CHANGED, UI_MSG_GUILD_TERRITORIES_READY, UI_MSG_QUEST_ADDED,
                    UI_MSG_QUEST_MARKER_CHANGED, UI_MSG_QUEST_POSITION_CHANGED, UI_MSG_QUEST_CHANGED,
                    UI_MSG_QUEST_REMOVED})
        FrameRegisterMessage(frameId, msg);
    if (w->insetOffered) {
        FrameRegisterKey(frameId, GM_MAP_WORLD_KEY_INSET, 4);
        const u32 button =
            FrameCreate(frameId, 0x20100, GM_MAP_WORLD_BTN_INSET, UiCtlBtnProc, (void *)TextEncodeId(TEXT_INSET), nullptr);
        FrameSetLayer(button, 2);
        // Reopens the inset if it was open when last used. This comes last because it hides the
        // arrow shown above.
        if (PrefGetFlag(GM_MAP_WORLD_INSET_PREF)) GmMapWorldOpenInset(w);
    }
}

void OnSize(GmMapWorld *w, const FrameMsgSize &size) {
    // A frame without size is skipped: GmMapWorldViewGetRect and the coordinate conversions divide
    // by the size.
    if (size.clientWidth == 0 || size.clientHeight == 0) return;
    w->view.size[0] = size.clientWidth;
    w->view.size[1] = size.clientHeight;
    // Needs the new size, and jumps so that the view doesn't glide after a resize.
    Clamp(w, true);
    GmMapViewSetDrawRect(w->mapView, GmMapWorldViewGetRect(w));
    MarkerScale(w);
    if (w->state < WORLD_MAP_STATE_ZOOMED_OUT) GmMapViewSetVisibleRect(w->mapView, GmMapWorldViewGetRect(w));
    GmMapWorldUpdateTags(w, w->state < WORLD_MAP_STATE_ZOOMED_OUT);
    GmMapWorldPositionTags(w);

    // The buttons along the top right edge, the title centred at the top unless it would reach them.
    FrameRect margins{0, 0, size.clientWidth - 4, size.clientHeight};
    float buttonsLeft = margins.x1, buttonHeight = 0;
    // Each placed button passes the remaining margins on to the next. buttonsLeft ends as the
    // leftmost button edge, which the title is tested against.
    for (u32 code : {GM_MAP_WORLD_BTN_CLOSE, GM_MAP_WORLD_BTN_LEAVE_HALL}) {
        const u32 button = FrameGetChild(w->frameId, code);
        if (!button) continue;
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH;
        params.width = BUTTON_WIDTH;
        FrameMarginsPlace(button, 0x89, &margins, &params);
        buttonsLeft = std::min(buttonsLeft, params.outX);
        buttonHeight = std::max(buttonHeight, params.outHeight);
    }
    if (const u32 title = FrameGetChild(w->frameId, GM_MAP_WORLD_TITLE)) {
        const FrameVec2 t = FrameMeasure(title, {size.clientWidth, size.clientHeight});
        const float x = (size.clientWidth - t.x) / 2;
        float y = size.clientHeight - t.y;
        // Frame y grows upward, so subtracting lowers the title. With a width of 1000 and
        // buttonsLeft at 756, a title 400 wide ends at 700 and stays at the top, while one 600
        // wide ends at 800 and drops below the buttons.
        if (x + t.x > buttonsLeft) y -= buttonHeight;
        FrameSetPosition(title, {x, y}, t);
    }
    if (const u32 button = FrameGetChild(w->frameId, GM_MAP_WORLD_BTN_INSET)) {
        FrameVec2 b = FrameMeasureUnbounded(button);
        // BUTTON_WIDTH is only a minimum here; a longer label keeps its measured width.
        if (b.x <= BUTTON_WIDTH) b.x = BUTTON_WIDTH;
        FrameSetPosition(button, {4, 4}, b);
    }
}

void OnTick(GmMapWorld *w, float dt) {
    GmMapWorldView &v = w->view;
    // Tested before the damping step, so the tick in which the centre arrives still refreshes the
    // rect.
    if (v.centre.x != v.target.x || v.centre.y != v.target.y) Invalidate(v);
    SmoothDamp2 damp{v.smoothTime, {v.centre.x, v.centre.y}, {v.target.x, v.target.y}, {v.velocity.x, v.velocity.y}};
    SmoothDampUpdate2(&damp, dt);
    v.centre = {damp.value[0], damp.value[1]};
    v.velocity = {damp.velocity[0], damp.velocity[1]};
    // Only a changed view pays for new tags and visible rects. GiveVisibleRect also fills the
    // cache again, so a view at rest skips this.
    if (!v.rectValid) {
        GiveVisibleRect(w);
        GmMapWorldUpdateTags(w, true);
        GmMapWorldPositionTags(w);
    }
    switch (w->state) {
    case WORLD_MAP_STATE_ZOOMED_IN:
        // The arrow is updated each tick even when the map is at rest, since the camera may turn.
        // While zooming, AfterStep does both.
        UpdateArrow(w);
        PlaceInset(w);
        break;
    case WORLD_MAP_STATE_ZOOMING_IN: ZoomInStep(w, dt); break;
    case WORLD_MAP_STATE_ZOOMING_OUT: ZoomOutStep(w, dt); break;
    }
    GmMapViewUpdate(w->mapView, dt);
    GmMapViewSetTransparency(w->mapView, std::clamp(FrameGetOpacity(w->frameId), 0.0f, 1.0f));
}

void OnMouseMove(GmMapWorld *w, const FrameMouseMsg &m) {
    const GmMapPoint p = MouseToFrame(w, m);
    // Infinity means the pointer hasn't been seen yet. Seeding both points with the first position
    // makes the first movement zero rather than a huge jump.
    if (w->lastMouse[0] == INF && w->lastMouse[1] == INF) {
        w->pressPoint[0] = w->lastMouse[0] = p.x;
        w->pressPoint[1] = w->lastMouse[1] = p.y;
    }
    if (w->state == WORLD_MAP_STATE_ZOOMED_IN && (m.buttonState & BUTTON_LEFT)) {
        const float dx = p.x - w->pressPoint[0], dy = p.y - w->pressPoint[1];
        // A left press becomes a drag after 3 frame units, compared as squares: a move of (2, 2)
        // gives 8 and doesn't count, (3, 0) gives 9 and does.
        if (dx * dx + dy * dy >= 9) {
            // Without this, a drag that ends before the timer runs out would be back in the
            // zoomed-in state and zoom out as if clicked.
            FrameTimerKill(w->frameId, TIMER_PRESS);
            StartDrag(w);
        }
    }
    if (w->state <= 1) {
        // Both pointer positions are converted with the same rect, before the centre changes.
        const GmMapPoint from = GmMapWorldFrameToMap(w, {w->lastMouse[0], w->lastMouse[1]});
        const GmMapPoint to = GmMapWorldFrameToMap(w, p);
        // The centre moves against the pointer, so the map point under it stays there: 10 units to
        // the right take 10 map pixels off centre.x. At the world's edges Clamp stops the
        // movement.
        const GmMapPoint c{w->view.centre.x - (to.x - from.x), w->view.centre.y - (to.y - from.y)};
        if (c.x != w->view.centre.x || c.y != w->view.centre.y) {
            w->view.centre = w->view.target = c;
            Clamp(w, true);
        }
        GiveVisibleRect(w);
        GmMapWorldUpdateTags(w, true);
        GmMapWorldPositionTags(w);
        UpdateArrow(w);
        PlaceInset(w);
    }
    // Kept in every state, since OnKey also uses it as the target of the walk key.
    w->lastMouse[0] = p.x;
    w->lastMouse[1] = p.y;
}

void OnKey(GmMapWorld *w, const FrameKeyMsg &k) {
    // Ctrl and Shift must both be held; other modifiers don't matter.
    if (k.key == GM_MAP_WORLD_KEY_WALK && (k.modifiers & MODIFIERS_WALK) == MODIFIERS_WALK &&
        Mission().missionCliIsGameMaster() && !Mission().missionCliIsObserver()) {
        const GmMapPoint p = GmMapWorldFrameToMap(w, {w->lastMouse[0], w->lastMouse[1]});
        const u32 mapId = Mission().missionCliGetMapId();
        const GmMapRect area = mapId < MISSIONS ? GmMapGetAreaRect(mapId) : GmMapRect{0, 0, 0, 0};
        float rect[4];
        g_uiMapSeam.Get()->mapGetRect(rect);
        // Undoes the world-to-atlas conversion: the offset from the area's top left corner is
        // scaled to world units, x counted from the map's minimum and y down from its maximum. At
        // 96 units a pixel, 10 right and 5 down is +960 and -480.
        const CharCliPoint point{(p.x - (float)area.left) * GM_MAP_WORLD_UNITS_PER_PIXEL + rect[0],
                                 rect[3] - (p.y - (float)area.top) * GM_MAP_WORLD_UNITS_PER_PIXEL, 0, 0};
        g_gameCharCliSeam.Get()->charCliSendWalkToPoint(&point);
    } else if (k.key == GM_MAP_WORLD_KEY_INSET && w->state == WORLD_MAP_STATE_ZOOMED_IN) {
        GmMapWorldToggleInset(w);
    }
}

void OnMessage(GmMapWorld *w, u32 msgId, void *data) {
    switch (msgId) {
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    case UI_MSG_GUILD_HALL_CHANGED: GmMapWorldUpdateTags(w, false); break;
    case UI_MSG_GUILD_TERRITORIES_READY: GmMapViewRefreshFrontiers(w->mapView); break;
    case UI_MSG_QUEST_ADDED:
    case UI_MSG_QUEST_POSITION_CHANGED:
    case UI_MSG_QUEST_CHANGED: {
        if (!data) break;
        const GameMsgQuest &q = *(const GameMsgQuest *)data;
        u32 active = 0;
        // News about a quest other than the active one is ignored. With no active quest, any
        // quest's message sets the marker.
        if (g_gameCharCliSeam.Get()->charCliQuestGetActive(&active, nullptr, nullptr) && active != q.id) break;
        const float position[2] = {q.x, q.y};
        SetQuestMarker(w, q.id, q.mapId, position);
        break;
    }
    case UI_MSG_QUEST_MARKER_CHANGED: GmMapViewClearQuestMarker(w->mapView); break;
    case UI_MSG_QUEST_REMOVED:
        // Only the removal of the quest now marked clears the marker.
        if (data && (i32) * (const u32 *)data == w->mapView->questId) GmMapViewClearQuestMarker(w->mapView);
        break;
    case UI_MSG_EXPLORED_MAP_CHANGED: {
        const GmMapPoint p = GmMapWorldGetPlayerPos(w);
        const float rect[4] = {p.x - EXPLORED_REACH, p.y - EXPLORED_REACH, p.x + EXPLORED_REACH, p.y + EXPLORED_REACH};
        GmMapViewUpdateExplored(w->mapView, rect);
        break;
    }
    }
}

} // namespace

bool GmMapWorldIsZoomable(const GmMapRect &r) {
    return r.right - r.left > GM_MAP_WORLD_ZOOMABLE_SIZE || r.bottom - r.top > GM_MAP_WORLD_ZOOMABLE_SIZE;
}

// The rect of the map that the frame shows: left, top, right, bottom in map pixels. It is cached
// in the view, so the returned pointer's values change at the next recalculation after Invalidate.
const float *GmMapWorldViewGetRect(GmMapWorld *w) {
    GmMapWorldView &v = w->view;
    if (v.rectValid) return v.rect;
    const float m = v.blend, n = 1 - m, width = v.size[0], height = v.size[1];
    const GmMapRect &r = v.worldRect;
    // Map pixels per frame unit that fit the world along the frame's shorter side when zoomed out.
    const float s = height <= width ? ((float)r.bottom - (float)r.top) / height : ((float)r.right - (float)r.left) / width;
    const float cx = v.centre.x * m + ((float)r.left + (float)r.right) / 2 * n;
    const float cy = v.centre.y * m + ((float)r.top + (float)r.bottom) / 2 * n;
    // Blends between one map pixel per frame unit and the fitted scale. In a frame 1600 x 800 with
    // a world 4000 high, s is 5: the rect is 8000 x 4000 at blend 0, 4800 x 2400 at 0.5 and 1600 x
    // 800 at 1.
    const float hx = (width * m + width * s * n) / 2, hy = (height * m + height * s * n) / 2;
    v.rect[0] = cx - hx;
    v.rect[1] = cy - hy;
    v.rect[2] = cx + hx;
    v.rect[3] = cy + hy;
    v.rectValid = 1;
    return v.rect;
}

GmMapPoint GmMapWorldMapToFrame(GmMapWorld *w, GmMapPoint p) {
    const float *r = GmMapWorldViewGetRect(w);
    const float u = (p.x - r[0]) / (r[2] - r[0]), v = (p.y - r[1]) / (r[3] - r[1]);
    // Flips y, as map y grows downward and frame y upward. GmMapWorldFrameToMap is the exact
    // inverse.
    return {u * w->view.size[0], (1 - v) * w->view.size[1]};
}

GmMapPoint GmMapWorldFrameToMap(GmMapWorld *w, GmMapPoint p) {
    const float *r = GmMapWorldViewGetRect(w);
    const float u = p.x / w->view.size[0], v = 1 - p.y / w->view.size[1];
    return {r[0] + u * (r[2] - r[0]), r[1] + v * (r[3] - r[1])};
}

// The row's own point, or the middle of the mission's area when that point is (0, 0). The row is
// used unchecked, so callers test mapId against MISSIONS first.
GmMapPoint GmMapWorldGetMissionPoint(u32 mapId) {
    const ConstMissionClientData *row = GmMapGetRow(mapId);
    if (row->x || row->y) return {(float)row->x, (float)row->y};
    const GmMapRect r = GmMapGetAreaRect(mapId);
    return {((float)r.left + (float)r.right) / 2, ((float)r.top + (float)r.bottom) / 2};
}

GmMapPoint GmMapWorldGetPlayerPos(const GmMapWorld *w) {
    // The last position found, shared by all world map records and kept after the map closes. It
    // is the answer while the controlled agent is missing or has no position.
    static GmMapPoint s_last{0, 0};
    if (Mission().missionCliIsObserver()) return {0, 0};
    if (w->ownArea) {
        const u32 mapId = Mission().missionCliGetMapId();
        return mapId < MISSIONS ? GmMapWorldGetMissionPoint(mapId) : GmMapPoint{0, 0};
    }
    const u32 agent = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    f32 position[3];
    if (agent && g_uiAvSeam.Get()->avValidate(agent) && g_uiAvSeam.Get()->avGetAgentPosition(agent, position))
        s_last = GmMapWorldToAtlas(position[0], position[1], w->area);
    return s_last;
}

// Sizes the inset like the mission's map at world-map scale and puts it diagonally off the
// mission's point, toward the middle of the world so that it doesn't run off the near edge.
void GmMapWorldInsetRect(const GmMapWorld *w, float rect[4]) {
    const u32 mapId = Mission().missionCliGetMapId();
    const ConstMissionClientData *row = mapId < MISSIONS ? GmMapGetRow(mapId) : nullptr;
    float map[4];
    g_uiMapSeam.Get()->mapGetRect(map);
    const float width = (map[2] - map[0]) / GM_MAP_WORLD_UNITS_PER_PIXEL;
    const float height = (map[3] - map[1]) / GM_MAP_WORLD_UNITS_PER_PIXEL;
    const float px = row ? (float)row->x : 0, py = row ? (float)row->y : 0;
    const GmMapRect &r = w->view.worldRect;
    const float W = (float)r.right - (float)r.left, H = (float)r.bottom - (float)r.top;
    // With a world 4000 wide and an inset 300 wide, a point at 500 gives 528 to 828, and one at
    // 3500 gives 3172 to 3472.
    const float x = px < W / 2 ? px + INSET_GAP : px - width - INSET_GAP;
    const float y = py < H / 2 ? py + INSET_GAP : py - height - INSET_GAP;
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + width;
    rect[3] = y + height;
}

void GmMapWorldOpenInset(GmMapWorld *w) {
    if (const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW)) FrameShow(arrow, 0);
    const u32 inset = FrameCreate(w->frameId, 0x1300, GM_MAP_WORLD_INSET, GmMapWindowProc, nullptr, u"MapWindow");
    FrameSubclass(inset, UiCtlDlgProc, 7);
    FrameSetLayer(inset, 1);
    // Finds the inset by its child code, so it can run only after the frame is created.
    PlaceInset(w);
    PrefSetFlag(GM_MAP_WORLD_INSET_PREF, 1);
    float r[4];
    GmMapWorldInsetRect(w, r);
    const GmMapPoint c{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
    const float *v = GmMapWorldViewGetRect(w);
    const bool inside = c.x >= v[0] && c.x < v[2] && c.y >= v[1] && c.y < v[3];
    if (!inside && (c.x != w->view.centre.x || c.y != w->view.centre.y)) {
        // Only the target is set, so the map glides until the inset's middle is in view, as far as
        // the world's edges allow. If the middle already shows, the view stays put.
        w->view.target = c;
        Clamp(w, false);
    }
}

void GmMapWorldToggleInset(GmMapWorld *w) {
    if (const u32 inset = FrameGetChild(w->frameId, GM_MAP_WORLD_INSET)) {
        FrameDestroy(inset);
        if (const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW)) FrameShow(arrow, 1);
        PrefSetFlag(GM_MAP_WORLD_INSET_PREF, 0);
        return;
    }
    GmMapWorldOpenInset(w);
}

// Restores the arrow and clears the preference as GmMapWorldToggleInset does, but leaves the inset
// frame itself alone.
void GmMapWorldInsetClosed(GmMapWorld *w) {
    if (const u32 arrow = FrameGetChild(w->frameId, GM_MAP_WORLD_ARROW)) FrameShow(arrow, 1);
    PrefSetFlag(GM_MAP_WORLD_INSET_PREF, 0);
}

GmMapWorld *GmMapWorldGet(u32 frameId) {
    // The class is checked first because only this procedure is known to answer the private
    // message.
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, GmMapWorldProc)) return nullptr;
    GmMapWorld *found = nullptr;
    FrameSendMessage(frameId, MSG_GET_RECORD, nullptr, &found);
    return found;
}

i32 GmMapWorldProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        GmMapWorld *w = new GmMapWorld();
        *hdr.param = w;
        // The record is stored in the frame before this call, so a message that comes in while the
        // children are built finds it; Record asserts on null. The world number travels as the
        // value of the creation pointer.
        Create(w, hdr, (u32)(unsigned_ptr) * (void **)data);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (GmMapWorld *w = (GmMapWorld *)*hdr.param) {
            GmMapViewDestroy(w->mapView);
            delete w;
        }
        *hdr.param = nullptr;
        return FrameDefProc(hdr, data, out);
    case FRAME_MSG_KEY_DOWN: OnKey(Record(hdr), *(const FrameKeyMsg *)data); return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        ASSERTMSG(data, "msg");
        GmMapWorld *w = Record(hdr);
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        const GmMapPoint p = MouseToFrame(w, m);
        if (w->state == WORLD_MAP_STATE_ZOOMED_IN) {
            // A left press only starts the timer here: holding still or releasing lets it zoom
            // out, moving starts a drag. Presses during a zoom animation match no branch and are
            // ignored.
            if (m.button == 0 && w->zoomable) {
                FrameTimerSet(hdr.frameId, TIMER_PRESS, GM_MAP_WORLD_PRESS_SECONDS);
                w->pressPoint[0] = p.x;
                w->pressPoint[1] = p.y;
            } else if (m.button == 2) {
                StartDrag(w);
            }
        } else if (w->state == WORLD_MAP_STATE_ZOOMED_OUT && m.button == 0) {
            StartZoomIn(w, p);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE:
        ASSERTMSG(data, "msg");
        OnMouseMove(Record(hdr), *(const FrameMouseMsg *)data);
        return 0;
    case FRAME_MSG_MOUSE_UP: {
        ASSERTMSG(data, "msg");
        GmMapWorld *w = Record(hdr);
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        // A drag lasts until both buttons are up, so letting go of one while the other is held
        // continues it.
        if (w->state <= 1 && !(m.buttonState & (BUTTON_LEFT | BUTTON_RIGHT))) {
            w->state = WORLD_MAP_STATE_ZOOMED_IN;
            GmMapWorldRefreshTags(w);
            ZoomCursor(w, true);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY: GmMapWorldOnNotify(Record(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_DRAW: {
        GmMapWorld *w = Record(hdr);
        GmMapViewDraw(w->mapView);
        // Drawn after the map view so that the marker lies on top.
        GmMapViewDrawQuestMarker(w->mapView);
        return 0;
    }
    case FRAME_MSG_SIZE:
        OnSize(Record(hdr), *(const FrameMsgSize *)data);
        return FrameDefProc(hdr, data, out);
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 0;
    }
    case FRAME_MSG_TIMER: {
        GmMapWorld *w = Record(hdr);
        const u32 code = ((const FrameMsgTimer *)data)->code;
        if (code == TIMER_CLOSE) {
            // Goes through the button's own press, so a timed close takes the same path as a
            // click.
            if (const u32 close = FrameGetChild(hdr.frameId, GM_MAP_WORLD_BTN_CLOSE))
                FrameSendMessage(close, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        } else if (code == TIMER_PRESS && w->state == WORLD_MAP_STATE_ZOOMED_IN && w->zoomable) {
            StartZoomOut(w);
        }
        return 0;
    }
    case FRAME_MSG_TICK: OnTick(Record(hdr), ((const FrameTickData *)data)->elapsed); return 0;
    case GM_MAP_WORLD_MSG_MOUSE:
        if (data)
            FrameSetMouseFlags(hdr.frameId, 21, 0);
        else
            FrameSetMouseFlags(hdr.frameId, 0, 21);
        return 0;
    case MSG_GET_RECORD: *(GmMapWorld **)out = (GmMapWorld *)*hdr.param; return 0;
    }
    // UI messages end here even when OnMessage has no case for them; the rest go to the default
    // procedure.
    if (hdr.msgId >= UI_MSG_FIRST) {
        OnMessage(Record(hdr), hdr.msgId, data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
