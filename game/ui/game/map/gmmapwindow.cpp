// The mission map's window and its view: creation of the layers, input, the follow rules, zoom, the player's
// marker and the inset's callout toward its point on the world map.
#include "game/ui/game/map/gmmapwindow.h"

#include "base/core/assert.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constworld.h"
#include "game/gamemsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 TEXT_MISSION_MAP = 699;
constexpr u32 TEXT_MISSION_MAP_OF = 55784;
constexpr u32 GAME_MSG_LAST = UI_MSG_FIRST + 0x166; // the layers' game messages
constexpr u32 CALLOUT_COLOR = 0x60000000;
// Compared with a squared distance, so a step counts as movement once it exceeds 0.02 map units
// (0.02 * 0.02 = 0.0004).
constexpr float FOLLOW_MOVED = 0.0004f;
// Loaded into m_followDelay and counted down by each frame's dt, so both are in the unit of dt.
constexpr float DRAG_HOLD = 1.0f, OBSERVER_HOLD = 6.0f;
constexpr u32 MODIFIERS_WALK = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;
constexpr u32 BUTTON_LEFT = 1, BUTTON_MIDDLE = 2;
constexpr u32 MSG_GET_RECORD = FRAME_MSG_EX + 99; // out: the window record

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

// Each edge becomes a float before the sum, so odd spans keep their half: edges 0 and 5 give 2.5.
GmMapPoint Centre(const GmMapRect &r) {
    return {((float)r.left + (float)r.right) / 2, ((float)r.top + (float)r.bottom) / 2};
}

bool Observing() {
    return Mission().missionCliIsObserver() != 0;
}

// The floating window's view: the game UI context's zoom, centred where it is told.
class FloatingView final : public GmMapWindowView {
public:
    using GmMapWindowView::GmMapWindowView;
    // Reads the same place SetZoom writes: the context when there is one, m_zoom otherwise. The
    // two must stay paired or a zoom step would start from a stale value.
    float Zoom() const override {
        const GmContext *context = g_gmViewPanelSeam.Get()->gmContextGet();
        return context ? context->missionMapZoom : m_zoom;
    }
    bool IsFloating() const override { return true; }
    void SetCentre(GmMapPoint point, bool jump) override {
        // Without a jump only the target changes, and Smooth carries m_centre toward it over later
        // frames.
        m_target = Clamp(point);
        if (jump) m_centre = m_target;
    }
};

// The world map's inset: the area centred at zoom 1, whatever it is told; clipped to the screen's edges.
class InsetView final : public GmMapWindowView {
public:
    using GmMapWindowView::GmMapWindowView;
    void ClipToScreen(float size[2], float centre[2]) const override {
        const FrameRect v = FrameGetViewRect(m_frameId);
        // The inset's zoom is 1, so the size passed in equals the frame's size and can be compared
        // directly with the view rectangle.
        const float oldW = size[0], oldH = size[1];
        const float newW = v.x1 - v.x0, newH = v.y1 - v.y0;
        const float givenX = centre[0];
        size[0] = newW;
        size[1] = newH;
        if (v.x0 < 1) centre[0] += oldW - newW;
        if (v.y0 < 1) centre[1] -= oldH - newH;
        if (newW < oldW) centre[0] += givenX <= centre[0] ? (oldW - newW) / 2 : -1.5f * (oldW - newW);
        if (newH < oldH) centre[1] += -0.5f * (oldH - newH);
    }
    float Zoom() const override { return 1.0f; }
    bool IsFloating() const override { return false; }
    // Drags, follow updates and resizes all end at the same point, because both arguments are
    // ignored; Clamp still applies the current frame size and bounds.
    void SetCentre(GmMapPoint, bool) override { m_centre = m_target = Clamp(Centre(m_area)); }
};

// For messages that need a live record. Paths where the slot may still be null, such as destroy
// and MSG_GET_RECORD, read hdr.param themselves first.
GmMapWindow *Record(const FrameMsgHdr &hdr) {
    GmMapWindow *window = (GmMapWindow *)*hdr.param;
    ASSERTMSG(window, "ptr");
    return window;
}

void ForEachLayer(GmMapWindow *w, void (*call)(GmMapWindowLayer *layer, void *arg), void *arg) {
    for (u32 i = 0; i < w->m_layers.Count(); ++i) call(w->m_layers[i], arg);
}

void ZoomChanged(GmMapWindow *w) {
    ForEachLayer(w, [](GmMapWindowLayer *l, void *) { l->ZoomChanged(); }, nullptr);
}

bool PlayerLeadsHenchmen() {
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    return party.partyCliIsLeader() && party.partyCliGetHenchmanCount(party.partyCliGetMyPartyId()) > 0;
}

// The view comes first because each layer is given a pointer to it. The order of the Add calls
// matters too: OnDraw paints from first to last, so the map image goes in first and lies beneath
// the rest, while OnMouseDown asks the layers from last to first.
void Create(GmMapWindow *w, const FrameMsgHdr &hdr) {
    w->m_frameId = hdr.frameId;
    // Asked once and used for both the view and the first layer, so the view's coordinates and the
    // image drawn under them agree.
    const bool local = GmMapWindowUsesLocalImage();
    if (hdr.styles & GM_MAP_WINDOW_STYLE_INSET)
        w->m_view = new InsetView(hdr.frameId, local);
    else
        w->m_view = new FloatingView(hdr.frameId, local);
    if (local) {
        // In the floating view this replaces the zoom held in the context, so a local image opens
        // at this zoom rather than the last one used.
        w->m_view->SetZoom(GM_MAP_WINDOW_LOCAL_ZOOM);
        w->m_layers.Add(GmMapWindowLocalImageLayerCreate(w->m_view));
    } else {
        w->m_layers.Add(GmMapWindowWorldLayerCreate(w->m_view));
    }
    // Flags need a map other than an outpost, and either a party leader with henchmen or at least
    // one active hero. The test runs only at creation.
    if (Mission().missionCliGetMap() != MISSION_MAP_OUTPOST &&
        (PlayerLeadsHenchmen() || g_gameCharCliSeam.Get()->charCliHeroGetActiveCount() > 0))
        w->m_layers.Add(GmMapWindowPartyFlagLayerCreate(w->m_view));
    w->m_layers.Add(GmMapWindowMarkerLayerCreate(w->m_view));
    FrameRegisterMessage(hdr.frameId, UI_MSG_MAP_MARKER_CHANGED);
    if (Observing()) w->m_layers.Add(GmMapWindowAgentLayerCreate(w->m_view));
    FrameSetMouseFlags(hdr.frameId, 0x22, 0);
}

// Returns null if the texture, material or geoset cannot be made; UpdateMarker and OnDraw then
// skip the marker. Otherwise the caller owns the model, and Destroy closes it.
HGrModel MarkerModel() {
    wchar path[3];
    MakeArchiveFilePath(Observing() ? GM_MAP_WINDOW_OBSERVER_ART : GM_MAP_WINDOW_PLAYER_ART, path);
    HGrTexture texture = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
    if (!texture) return nullptr;
    const u32 op = GR_TEXOP_BLEND_ALPHA, argument = 402;
    const i32 transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, 0x3e0, 0);
    // Each local handle is closed once the next object has been built from it, on failure paths as
    // well, so only the model outlives the function.
    HandleClose(texture);
    if (!material) return nullptr;
    // These are 1/64 and 63/64, which keeps sampling slightly inside the texture's border.
    const float t0 = 0.015625f, t1 = 0.984375f;
    // The quad is 32 by 32, but its origin, about which UpdateMarker rotates it, lies 4.5 units
    // below its middle: y runs from -11.5 to 20.5.
    const float v[4][5] = {
        {-16, 20.5f, 0, t0, t0}, {16, 20.5f, 0, t1, t0}, {-16, -11.5f, 0, t0, t1}, {16, -11.5f, 0, t1, t1}};
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, 0x101, v, 6, indices, 0);
    HGrModel model = nullptr;
    if (geoset) {
        const void *geometry[1] = {geoset};
        model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        HandleClose(geoset);
    }
    HandleClose(material);
    return model;
}

// Reads m_followPoint without refreshing it, so GetFollowPoint has to run first, as it does in
// OnCreated and OnRender.
void UpdateMarker(GmMapWindow *w) {
    if (!w->m_playerMarker) return;
    GmMapWindowView *view = w->m_view;
    GmMapPoint p = view->m_followPoint;
    const bool observer = Observing();
    // An observer's marker stands at the camera's eye, not at the followed agent.
    if (observer) {
        f32 eye[3];
        g_uiGameViewSeam.Get()->gmCamGetView(eye);
        p = GmMapWorldToAtlas(eye[0], eye[1], view->m_area);
    }
    f32 d[3];
    g_uiGameViewSeam.Get()->gmCamGetViewDirection(d, observer ? 1 : 0);
    // Used when the camera looks straight up or down and has no horizontal direction; (0, 1) makes
    // the rotation below the identity and avoids a division by zero.
    float nx = 0, ny = 1;
    const float len2 = d[0] * d[0] + d[1] * d[1];
    if (len2 > 0) {
        const float r = 1 / std::sqrt(len2);
        nx = d[0] * r;
        ny = d[1] * r;
    }
    const float zoom = view->Zoom();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Map y grows downward and the drawing space's y grows upward, hence the minus sign; SetCamera
    // uses the same flip.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {p.x, -p.y, 0});
    // Turns the marker's up axis onto the view direction. For direction (1, 0) the rows begin {0,
    // 1} and {-1, 0}, so the point (0, 20.5) lands on (20.5, 0).
    const f32 row0[4] = {ny, nx, 0, 0}, row1[4] = {-nx, ny, 0, 0}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Cancels the camera's zoom so the marker keeps its size on screen: at zoom 2 the 32-unit quad
    // covers 16 map units, which again fill 32 units of the frame.
    GrTransformScale(GR_TRANSFORM_WORLD, 1 / zoom);
    GrModelSetTransform(w->m_playerMarker, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The marker fades with the window through the top byte, over white: opacity 0.5 gives 127, so
    // the colour is 0x7FFFFFFF.
    const u32 alpha = (u32)std::floor(255 * FrameGetOpacity(w->m_frameId));
    GrModelSetColor(w->m_playerMarker, alpha << 24 | 0xFFFFFF);
}

void OnCreated(GmMapWindow *w) {
    const u32 frameId = w->m_frameId;
    const u32 mapId = Mission().missionCliGetMapId();
    // The id is range-checked before the row lookup; without a row or a name the plain title is
    // used.
    const ConstMissionClientData *row = mapId < MISSIONS ? GmMapGetRow(mapId) : nullptr;
    if (row && row->nameText) {
        const TextCoded *inner = TextEncodeId(TEXT_MISSION_MAP);
        TArray<TextCoded> innerCopy;
        // Copied with its terminator before the next encode call, so the first parameter does not
        // depend on the storage TextEncodeId returned.
        innerCopy.Copy(inner, StrLen(inner) + 1);
        FrameSetTitle(frameId, TextEncode(TEXT_MISSION_MAP_OF, {TextParamCoded(10, innerCopy.Ptr()),
                                                                 TextParamCoded(11, TextEncodeId(row->nameText))}));
    } else {
        FrameSetTitle(frameId, TextEncodeId(TEXT_MISSION_MAP));
    }
    FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
    // The render and draw messages drive OnRender and OnDraw; the game messages go on to the
    // layers through the range check at the end of GmMapWindowProc.
    for (u32 msg : {(u32)FRAME_MSG_RENDER, (u32)FRAME_MSG_DRAW, UI_MSG_EXPLORED_MAP_CHANGED, UI_MSG_HERO_MOVE_TO_POINT,
                    UI_MSG_MAP_PING_POSITION, UI_MSG_GUILD_TERRITORIES_READY, UI_MSG_QUEST_ADDED,
                    UI_MSG_QUEST_MARKER_CHANGED, UI_MSG_QUEST_POSITION_CHANGED, UI_MSG_QUEST_CHANGED,
                    UI_MSG_QUEST_REMOVED, UI_MSG_QUEST_SELECTED})
        FrameRegisterMessage(frameId, msg);
    w->m_playerMarker = MarkerModel();
    // The follow point must be current before the marker and the centre are set from it. The jump
    // opens the window on that point instead of gliding there, and storing it in m_lastFollow
    // keeps the first OnRender from seeing a false move.
    w->m_view->GetFollowPoint();
    UpdateMarker(w);
    w->m_view->SetCentre(w->m_view->m_followPoint, true);
    w->m_lastFollow = w->m_view->m_followPoint;
}

// Layers hold a pointer to the view, so they are deleted before it.
void Destroy(GmMapWindow *w) {
    HandleCloseSafe(w->m_playerMarker);
    for (u32 i = 0; i < w->m_layers.Count(); ++i) delete w->m_layers[i];
    delete w->m_view;
    delete w;
}

void OnMouseDown(GmMapWindow *w, const FrameMouseMsg &m) {
    // Comparing with the whole mask requires Ctrl and Shift together; either one alone falls
    // through to the ordinary click.
    if (Mission().missionCliIsDeveloper() && (m.modifiers & MODIFIERS_WALK) == MODIFIERS_WALK) {
        float world[2];
        w->m_view->MapToWorld(w->m_view->MouseToMap(m.x, m.y), world);
        const CharCliPoint point{world[0], world[1], 0, 0};
        g_gameCharCliSeam.Get()->charCliSendWalkToPoint(&point);
        return;
    }
    // Last layer first, the reverse of drawing, so what is seen on top gets the click first. A
    // layer that returns true consumes it and no drag begins.
    for (u32 i = w->m_layers.Count(); i-- > 0;)
        if (w->m_layers[i]->MouseDown(m)) return;
    w->m_dragging = 1;
    w->m_dragPoint[0] = m.x;
    w->m_dragPoint[1] = m.y;
    wchar path[3];
    MakeArchiveFilePath(GM_MAP_WINDOW_GRAB_CURSOR, path);
    FrameSetCursorArt(w->m_frameId, path, {6, 6});
}

void OnMouseMove(GmMapWindow *w, const FrameMouseMsg &m) {
    GmMapWindowView *view = w->m_view;
    // Layers hear of mouse moves only while the map is not being dragged.
    if (!w->m_dragging) {
        for (u32 i = 0; i < w->m_layers.Count(); ++i) w->m_layers[i]->MouseMove(m);
        return;
    }
    if (m.buttonState & BUTTON_LEFT) {
        // Both points are converted with the same centre and zoom, so their difference is the
        // cursor's travel in map units. The centre moves the opposite way, keeping the grabbed
        // spot under the cursor: 10 units to the right lowers centre x by 10. It jumps because
        // smoothing would lag behind the hand.
        const GmMapPoint from = view->MouseToMap(w->m_dragPoint[0], w->m_dragPoint[1]);
        const GmMapPoint to = view->MouseToMap(m.x, m.y);
        view->SetCentre({view->m_centre.x + (from.x - to.x), view->m_centre.y + (from.y - to.y)}, true);
    } else if (m.buttonState & BUTTON_MIDDLE) {
        // Mouse y is normalised and grows upward, so dragging up zooms in; the full height, from
        // -1 to 1, adds 0.5 before SetZoom clamps it.
        view->SetZoom(view->Zoom() + (m.y - w->m_dragPoint[1]) * 0.25f);
        ZoomChanged(w);
    }
    // Moves on with every event, so each one applies only the step since the last.
    w->m_dragPoint[0] = m.x;
    w->m_dragPoint[1] = m.y;
}

// The map point of a mouse record as a world point inside the map's rectangle.
bool DropPoint(const GmMapWindow *w, float x, float y, float world[2]) {
    w->m_view->MapToWorld(w->m_view->MouseToMap(x, y), world);
    float rect[4];
    g_uiMapSeam.Get()->mapGetRect(rect);
    // The lower edges are inside and the upper edges outside. world is written even when the
    // result is false.
    return world[0] >= rect[0] && world[0] < rect[2] && world[1] >= rect[1] && world[1] < rect[3];
}

void OnRender(GmMapWindow *w, float dt) {
    GmMapWindowView *view = w->m_view;
    const GmMapPoint p = view->GetFollowPoint();
    const float dx = p.x - w->m_lastFollow.x, dy = p.y - w->m_lastFollow.y;
    const bool moved = dx * dx + dy * dy > FOLLOW_MOVED;
    w->m_lastFollow = p;
    // Stopping at exactly 0 is what lets the code below test the delay with an equality.
    if (w->m_followDelay != 0) w->m_followDelay = std::max(0.0f, w->m_followDelay - dt);
    // Runs before any new target is set, so a target chosen in this frame starts to pull in the
    // next one.
    view->Smooth(dt);
    const bool observer = Observing();
    if (w->m_dragging) {
        // The hold is renewed during the drag, so it runs in full from release. For a player only
        // movement renews it: one who stands still keeps the dragged view until the next move. For
        // an observer it is renewed on every frame.
        if (moved) w->m_followDelay = observer ? OBSERVER_HOLD : DRAG_HOLD;
        else if (observer) w->m_followDelay = OBSERVER_HOLD;
    } else if (w->m_followDelay == 0) {
        if (!observer) {
            // A player's view is recentred on every counted move, whereas an observer's waits
            // until the point leaves an inner box.
            if (moved) view->SetCentre(p, false);
        } else {
            float size[2];
            view->VisibleSize(size);
            // The margin is an eighth of the shorter side. A visible area of 400 by 240 gives 30,
            // so the view stays put while the point is within 170 across and 90 down of the
            // centre.
            const float inner = std::min(size[0], size[1]) / 8;
            const float hx = size[0] / 2 - inner, hy = size[1] / 2 - inner;
            if (std::fabs(p.x - view->m_centre.x) > hx || std::fabs(p.y - view->m_centre.y) > hy)
                view->SetCentre(p, false);
        }
    }
    for (u32 i = 0; i < w->m_layers.Count(); ++i) w->m_layers[i]->Update(dt);
    UpdateMarker(w);
}

void OnDraw(GmMapWindow *w) {
    // SetCamera overwrites both transforms without saving them, so they are pushed here and
    // restored at the end.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    for (u32 i = 0; i < w->m_layers.Count(); ++i) w->m_layers[i]->Draw();
    // A separate pass, so what any layer draws second lies over the first pass of all of them.
    for (u32 i = 0; i < w->m_layers.Count(); ++i) w->m_layers[i]->DrawSecond();
    if (w->m_playerMarker && !GmMapRectIsEmpty(w->m_view->m_area)) {
        // A plain base layer, made only to borrow SetCamera. The camera must be set before the
        // model captures the view.
        GmMapWindowLayer camera(w->m_view);
        camera.SetCamera();
        GrModelCaptureView(w->m_playerMarker);
        GrDeviceRenderModels(nullptr, 1, &w->m_playerMarker, 0);
    }
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// The inset's callout: wedges from the box toward its anchor on the world map.
void PaintCallout(const GmMapWindow *w, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    const u32 parent = FrameGetParent(w->m_frameId);
    // The anchor is kept in the parent's coordinates and is mapped into this frame on each paint,
    // so it stays right after the inset moves.
    const FrameVec2 a = FrameMapPoint(parent, w->m_anchor, w->m_frameId);
    const FrameRect r = paint.frame;
    const GmMapInfoWedge wedge = GmMapInfoWedgeOf(a.x, a.y, r.x0 + 5, r.y0 + 4, r.x1 - 4, r.y1 + 3);
    // No indices means there is no wedge to draw.
    if (!wedge.indexCount) return;
    HGrGeoset geoset = GrGeosetCreate(4, 1, &wedge.vertices[0][0], wedge.indexCount, wedge.indices, 0);
    HGrTexture texture = GrTextureCreateSolidColor(CALLOUT_COLOR);
    const u32 op = GR_TEXOP_BLEND_ALPHA, argument = 410;
    const i32 transform = -1;
    HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, 992, 0) : nullptr;
    // The objects are made independently and any may be null here, so the closes use the variant
    // that accepts null; the model is built only when both geoset and material exist.
    HandleCloseSafe(texture);
    HGrModel model = nullptr;
    if (geoset && material) {
        const void *geometry[1] = {geoset};
        model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    }
    HandleCloseSafe(material);
    HandleCloseSafe(geoset);
    if (!model) return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The wedge's vertices are already in frame coordinates, so the model gets an identity
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameAddModels(w->m_frameId, 1, &model, 0);
    HandleClose(model);
}

} // namespace

bool GmMapWindowUsesLocalImage() {
    // Observers get the local image before any check of the map id, flags or outpost.
    if (Observing()) return true;
    const u32 mapId = Mission().missionCliGetMapId();
    // Has to precede GmMapGetRow, whose result is dereferenced unchecked below.
    if (mapId >= MISSIONS) return false;
    return GmMapGetRow(mapId)->imageFile && (Mission().missionCliGetMapFlags() & GM_MAP_LOCAL_IMAGE_FLAG) &&
           Mission().missionCliGetMap() != MISSION_MAP_OUTPOST;
}

// Sets up one of two coordinate systems. With a local image the map starts at 0, 0 and its size
// comes from the world rectangle; otherwise the area is the mission's place on the world map.
// GetFollowPoint and MapToWorld both convert through m_area, so they work in either.
GmMapWindowView::GmMapWindowView(u32 frameId, bool localImage) : m_frameId(frameId) {
    const u32 mapId = Mission().missionCliGetMapId();
    m_world = Mission().missionCliGetMapWorld();
    if (localImage) {
        float r[4];
        g_uiMapSeam.Get()->mapGetRect(r);
        // An empty or inverted rectangle gives 0, which also keeps a negative float from being
        // converted to unsigned.
        const u32 w = r[2] > r[0] ? (u32)std::floor((r[2] - r[0]) / GM_MAP_WORLD_UNITS_PER_PIXEL) : 0;
        const u32 h = r[3] > r[1] ? (u32)std::floor((r[3] - r[1]) / GM_MAP_WORLD_UNITS_PER_PIXEL) : 0;
        m_area = m_bounds = {0, 0, w, h};
    } else {
        m_area = mapId < MISSIONS ? GmMapGetAreaRect(mapId) : GmMapRect{0, 0, 0, 0};
        // An area of all zeros collapses to the row's single point: it has no extent, but its
        // centre is still a usable position.
        if (mapId < MISSIONS && !m_area.left && !m_area.top && !m_area.right && !m_area.bottom) {
            const ConstMissionClientData *row = GmMapGetRow(mapId);
            m_area = {row->x, row->y, row->x, row->y};
        }
        m_bounds = m_area;
        if (m_world < WORLDS) {
            const ConstWorldData *world = ConstWorldGet(m_world);
            const GmMapRect rect{world->left, world->top, world->width, world->height};
            // The world's rectangle becomes the scroll limit only if it truly overlaps the area;
            // touching edges do not count. Otherwise the limit stays the area itself, so Clamp
            // cannot push the view away from it.
            if (std::max(rect.left, m_area.left) < std::min(rect.right, m_area.right) &&
                std::max(rect.top, m_area.top) < std::min(rect.bottom, m_area.bottom))
                m_bounds = rect;
        }
    }
    // Stands in until GetFollowPoint finds a position.
    m_followPoint = Centre(m_area);
}

void GmMapWindowView::ClipToScreen(float[2], float[2]) const {}

// Prefers the viewed agent, then the viewed marker, and otherwise keeps the previous point so the
// map does not jump when neither is available. The marker is tried only if the agent is missing or
// invalid, not if a valid agent's position cannot be read.
GmMapPoint GmMapWindowView::GetFollowPoint() {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const u32 agent = av.avGetViewAgent();
    f32 position[3];
    CharMarker marker{};
    if (agent && av.avValidate(agent)) {
        if (av.avGetAgentPosition(agent, position))
            m_followPoint = GmMapWorldToAtlas(position[0], position[1], m_area);
    } else if (const u32 markerId = av.avGetViewMarker();
               markerId && g_gameCharCliSeam.Get()->charCliMarkerGet(markerId, &marker)) {
        m_followPoint = GmMapWorldToAtlas(marker.x, marker.y, m_area);
    }
    return m_followPoint;
}

// In map units: a frame 400 wide at zoom 2 shows 200.
void GmMapWindowView::VisibleSize(float size[2]) const {
    const float zoom = Zoom();
    size[0] = m_frameSize[0] / zoom;
    size[1] = m_frameSize[1] / zoom;
}

GmMapPoint GmMapWindowView::Clamp(GmMapPoint p) const {
    float size[2];
    VisibleSize(size);
    const auto axis = [](float v, float lo, float hi, float visible) {
        // If the whole span fits, it is centred. This also guarantees that the lower limit below
        // is under the upper one.
        if (hi - lo <= visible) return (lo + hi) / 2;
        // Keeps the visible edge within the bounds: for 0 to 1000 with 200 visible, 50 becomes 100
        // and 950 becomes 900.
        return std::max(lo + visible / 2, std::min(v, hi - visible / 2));
    };
    return {axis(p.x, (float)m_bounds.left, (float)m_bounds.right, size[0]),
            axis(p.y, (float)m_bounds.top, (float)m_bounds.bottom, size[1])};
}

// Takes normalised coordinates, 0 in the middle and 1 at the right or top edge. With a frame 800
// wide at zoom 2, mx = 1 is 200 map units right of the centre. y is subtracted because map y grows
// downward.
GmMapPoint GmMapWindowView::MouseToMap(float mx, float my) const {
    const float zoom = Zoom();
    return {m_centre.x + mx * (m_frameSize[0] / zoom) / 2, m_centre.y - my * (m_frameSize[1] / zoom) / 2};
}

void GmMapWindowView::MapToWorld(GmMapPoint p, float world[2]) const {
    float r[4];
    g_uiMapSeam.Get()->mapGetRect(r);
    world[0] = r[0] + (p.x - (float)m_area.left) * GM_MAP_WORLD_UNITS_PER_PIXEL;
    // Measured down from the rectangle's upper y edge, since world y and map y run in opposite
    // directions.
    world[1] = r[3] - (p.y - (float)m_area.top) * GM_MAP_WORLD_UNITS_PER_PIXEL;
}

// Layers are not told from here; the drag and wheel handlers call ZoomChanged afterwards.
void GmMapWindowView::SetZoom(float zoom) {
    zoom = std::clamp(zoom, GM_MAP_WINDOW_ZOOM_MIN, GM_MAP_WINDOW_ZOOM_MAX);
    if (GmContext *context = g_gmViewPanelSeam.Get()->gmContextGet())
        context->missionMapZoom = zoom;
    else
        m_zoom = zoom;
    // The visible size has changed, so the target is clamped again. With bounds 0 to 1000 and a
    // frame 400 wide, a target of 100 is allowed at zoom 2 but moves to 200 at zoom 1.
    SetCentre(m_target, true);
}

void GmMapWindowView::Smooth(float elapsed) {
    SmoothDamp2 damp{m_smoothTime, {m_centre.x, m_centre.y}, {m_target.x, m_target.y}, {m_velocity.x, m_velocity.y}};
    SmoothDampUpdate2(&damp, elapsed);
    m_centre = {damp.value[0], damp.value[1]};
    // The velocity is carried over to the next frame; without it each step would start from rest
    // and the glide would stutter.
    m_velocity = {damp.velocity[0], damp.velocity[1]};
}

void GmMapWindowLayer::SetCamera() const {
    // Local copies, so clipping changes this camera only and not the view's own centre.
    float size[2], centre[2] = {m_view->m_centre.x, m_view->m_centre.y};
    m_view->VisibleSize(size);
    m_view->ClipToScreen(size, centre);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Brings the lower left corner of the visible part to the origin. For centre (500, 300) and
    // size 200 by 100 the shift is (-400, 350), so map point (400, 350), drawn at (400, -350),
    // lands on (0, 0).
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-(centre[0] - size[0] / 2), centre[1] + size[1] / 2, 0.5f});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, size[0], size[1]}, 1);
}

GmMapWindow *GmMapWindowGet(u32 frameId) {
    // The class is checked before sending because the message number has this meaning only to
    // GmMapWindowProc.
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, GmMapWindowProc)) return nullptr;
    GmMapWindow *found = nullptr;
    FrameSendMessage(frameId, MSG_GET_RECORD, nullptr, &found);
    return found;
}

i32 GmMapWindowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The slot is filled before Create and OnCreated run, so a message that their frame calls
        // send back here finds a record.
        GmMapWindow *w = new GmMapWindow();
        *hdr.param = w;
        Create(w, hdr);
        OnCreated(w);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // Tests the slot itself because Record asserts on null; clearing it afterwards leaves no
        // dangling pointer.
        if (*hdr.param) Destroy(Record(hdr));
        *hdr.param = nullptr;
        return FrameDefProc(hdr, data, out);
    case FRAME_MSG_PAINT:
        if (hdr.styles & GM_MAP_WINDOW_STYLE_INSET) PaintCallout(Record(hdr), *(const FramePaintData *)data);
        return FrameDefProc(hdr, data, out);
    case FRAME_MSG_MOUSE_DOWN: {
        ASSERTMSG(data, "msg");
        OnMouseDown(Record(hdr), *(const FrameMouseMsg *)data);
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drop = *(const FrameDragTargetMsg *)data;
        GmMapWindow *w = Record(hdr);
        float world[2];
        // A drop outside the map is ignored. The parent receives a pointer to this stack array, so
        // it must read the point during the call.
        if (DropPoint(w, drop.x, drop.y, world))
            FrameNotifyParent(w->m_view->m_frameId, GM_MAP_WINDOW_NOTIFY_DROP, 0, (unsigned_ptr)world);
        return 0;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        float world[2];
        // The kind is tested first, so other kinds of drag are refused without converting the
        // point.
        const bool inside = drag.kind == 0 && DropPoint(Record(hdr), drag.x, drag.y, world);
        if (drag.accept) *drag.accept = inside ? 1 : 0;
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE:
        ASSERTMSG(data, "msg");
        OnMouseMove(Record(hdr), *(const FrameMouseMsg *)data);
        return 0;
    case FRAME_MSG_MOUSE_UP: {
        GmMapWindow *w = Record(hdr);
        // False when a layer took the click, in which case the cursor was never changed here.
        if (w->m_dragging) {
            w->m_dragging = 0;
            FrameClearCursor(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        GmMapWindow *w = Record(hdr);
        // The wheel step arrives in the button field and is made signed so that it can lower the
        // zoom as well.
        const i32 delta = (i32)((const FrameMouseMsg *)data)->button;
        w->m_view->SetZoom(w->m_view->Zoom() + (float)delta * GM_MAP_WINDOW_WHEEL_STEP);
        ZoomChanged(w);
        return 0;
    }
    case FRAME_MSG_DRAW: OnDraw(Record(hdr)); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        GmMapWindow *w = Record(hdr);
        // The view needs its own copy because VisibleSize and MouseToMap read it. The target is
        // clamped again afterwards, as the visible size has changed.
        w->m_frameSize[0] = w->m_view->m_frameSize[0] = size.clientWidth;
        w->m_frameSize[1] = w->m_view->m_frameSize[1] = size.clientHeight;
        w->m_view->SetCentre(w->m_view->m_target, true);
        return FrameDefProc(hdr, data, out);
    }
    case FRAME_MSG_RENDER: OnRender(Record(hdr), *(const f32 *)data); return 0;
    case GM_MAP_WINDOW_MSG_ANCHOR:
        Record(hdr)->m_anchor = *(const FrameVec2 *)data;
        // The callout is built during paint, so a new anchor shows only after a repaint.
        FrameInvalidate(hdr.frameId);
        return 0;
    // Reads the slot directly, since null is a valid answer here and Record would assert.
    case MSG_GET_RECORD: *(GmMapWindow **)out = (GmMapWindow *)*hdr.param; return 0;
    }
    // Both ends are included. These messages go to every layer and stop here without reaching
    // FrameDefProc.
    if (hdr.msgId >= UI_MSG_FIRST && hdr.msgId <= GAME_MSG_LAST) {
        GmMapWindow *w = Record(hdr);
        for (u32 i = 0; i < w->m_layers.Count(); ++i) w->m_layers[i]->GameMessage(hdr.msgId, data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
