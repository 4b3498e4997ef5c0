// The mission map: the map of the map the player is in, as a floating window of the game view or as the
// inset of the world map. One frame procedure (GmMapWindowProc, frame name "MapWindow") serves both; frame
// style GM_MAP_WINDOW_STYLE_INSET picks the inset. The window owns a view (which part of the map shows, at
// which zoom) and an ordered list of layers (gmmaplayers) it forwards input, updates, game messages and
// drawing to.
//
// Map space is map pixels: the world-map atlas of the current world or, in local-image mode, the pixels of
// the map's own image (one pixel 96 world units, (0, 0) at the map's minimum x and maximum y). Layers draw
// with y negated.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "game/ui/game/map/gmmaphelpers.h"

constexpr u32 GM_MAP_WINDOW_STYLE_INSET = 0x1000; // frame style of the world map's inset
constexpr u32 GM_MAP_WINDOW_MSG_ANCHOR = 70;      // data: const FrameVec2 *, the inset's anchor (world-map units)
constexpr u32 GM_MAP_WINDOW_NOTIFY_DROP = 6;      // value2: const f32 *, the dropped world point {x, y}
constexpr u32 GM_MAP_WINDOW_NOTIFY_CLOSED = 1;    // the inset's close notification (its dialog class)
constexpr float GM_MAP_WINDOW_ZOOM_MIN = 1.0f;
constexpr float GM_MAP_WINDOW_ZOOM_MAX = 3.5f;
constexpr float GM_MAP_WINDOW_LOCAL_ZOOM = 2.5f; // the zoom a local-image map opens at
constexpr float GM_MAP_WINDOW_WHEEL_STEP = 1.0f / 240;
constexpr u32 GM_MAP_WINDOW_GRAB_CURSOR = 89821;
constexpr u32 GM_MAP_WINDOW_PLAYER_ART = 23867;
constexpr u32 GM_MAP_WINDOW_OBSERVER_ART = 158487;
constexpr u32 GM_MAP_LOCAL_IMAGE_FLAG = 0x40000; // the row flag that selects the map's own image

// The mission map shows the map's own image rather than the world-map atlas: always for an observer,
// otherwise in a game map whose row names an image and has the row flag.
bool GmMapWindowUsesLocalImage();

// What part of the map the window shows. Slot order of its operations: destroy, clip to screen, zoom, is
// floating, set centre.
class GmMapWindowView {
public:
    GmMapWindowView(u32 frameId, bool localImage);
    virtual ~GmMapWindowView() = default;
    // The visible size and centre as the screen clips them (the inset's callout moves them).
    virtual void ClipToScreen(float size[2], float centre[2]) const;
    virtual float Zoom() const = 0;
    virtual bool IsFloating() const = 0;
    virtual void SetCentre(GmMapPoint point, bool jump) = 0;

    // The view agent's (else the view marker's) point, kept while neither has one.
    GmMapPoint GetFollowPoint();
    GmMapPoint Clamp(GmMapPoint point) const;
    GmMapPoint MouseToMap(float mx, float my) const;
    void MapToWorld(GmMapPoint point, float world[2]) const;
    // The floating view's zoom, clamped to 1..3.5 and kept in the game UI context; the centre follows.
    void SetZoom(float zoom);
    void Smooth(float elapsed);
    // The unclipped visible size in map pixels: the frame size over the zoom.
    void VisibleSize(float size[2]) const;

    GmMapPoint m_followPoint;
    u32 m_frameId;
    float m_frameSize[2] = {0, 0};
    float m_smoothTime = 1.0f;
    GmMapPoint m_centre{0, 0}, m_target{0, 0}, m_velocity{0, 0};
    GmMapRect m_bounds;
    u32 m_world;
    GmMapRect m_area;
    float m_zoom = 1; // kept here only while there is no game UI context
};

// One layer of the window. The base does nothing; MouseDown returns not handled.
class GmMapWindowLayer {
public:
    explicit GmMapWindowLayer(GmMapWindowView *view) : m_view(view) {}
    virtual ~GmMapWindowLayer() = default;
    virtual void Update(float) {}
    virtual bool MouseDown(const FrameMouseMsg &) { return false; }
    virtual void MouseMove(const FrameMouseMsg &) {}
    virtual void GameMessage(u32, void *) {}
    virtual void ZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawSecond() {}

    // The view and projection of layer space for the visible rect (clipped to the screen).
    void SetCamera() const;
    GmMapWindowView *m_view;
};

struct GmMapWindow {
    float m_frameSize[2] = {0, 0};
    u32 m_dragging = 0;
    float m_dragPoint[2] = {0, 0};
    u32 m_frameId = 0;
    GmMapPoint m_lastFollow{0, 0};
    TArray<GmMapWindowLayer *> m_layers;
    HGrModel m_playerMarker = nullptr;
    float m_followDelay = 0;
    GmMapWindowView *m_view = nullptr;
    FrameVec2 m_anchor{0, 0};
};

i32 GmMapWindowProc(const FrameMsgHdr &hdr, void *data, void *out);
// The window record of a mission-map frame (null for another frame).
GmMapWindow *GmMapWindowGet(u32 frameId);

// ---- Layers (gmmaplayers): made by the window in this order.
GmMapWindowLayer *GmMapWindowWorldLayerCreate(GmMapWindowView *view);
GmMapWindowLayer *GmMapWindowLocalImageLayerCreate(GmMapWindowView *view);
GmMapWindowLayer *GmMapWindowPartyFlagLayerCreate(GmMapWindowView *view);
GmMapWindowLayer *GmMapWindowMarkerLayerCreate(GmMapWindowView *view);
GmMapWindowLayer *GmMapWindowAgentLayerCreate(GmMapWindowView *view);

// The explored test of a map point: no explored grid counts as explored; a cell outside the grid is not
// explored.
bool GmMapWindowIsExplored(GmMapPoint point);

// The local image cut into 256 x 256 DXT1 tiles of one level each: tilesX x tilesY images, row-major,
// 32768 bytes each; false for an image that is not DXT1 or has no texels.
constexpr u32 GM_MAP_LOCAL_TILE = 256;
constexpr u32 GM_MAP_LOCAL_TILE_BYTES = GM_MAP_LOCAL_TILE / 4 * GM_MAP_LOCAL_TILE / 4 * 8;
bool GmMapLocalImageCutTiles(u32 format, u32 width, u32 height, const void *texels, u32 *tilesX, u32 *tilesY,
                             TArray<u8> *tiles);

// What the layers hold, for the tests: the marker layer's entries and pages, the party flags' points and
// visibility, the local image's tile grid.
struct GmMapMarkerEntry {
    u32 markerId, slot, shown;
};
struct GmMapWindowLayerState {
    const TArray<GmMapMarkerEntry> *markers = nullptr;
    u32 markerPages = 0;
    u32 pageVertices[8] = {};
    u32 pageColors[8][16] = {}; // the colour of each slot's quad
    GmMapPoint flags[4] = {};
    u32 flagVisible[4] = {};
    u32 flagNear[4] = {};
    bool localImage = false, localBorder = false;
    u32 localTilesX = 0, localTilesY = 0;
};
void GmMapWindowLayerGetState(const GmMapWindowLayer *layer, GmMapWindowLayerState *state);
