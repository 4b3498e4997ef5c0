// Map overlays: textured decals laid on the ground or on a walkable surface of a prop (selection rings, area
// markers). Game code holds them through HMapOverlay handles; the current map keeps the live overlays in a
// list, rebuilds an overlay's geometry from the terrain or the prop when it moves or the camera moves,
// animates each texture layer over time and appends the overlay models to the main view. The last close of
// a handle destroys the overlay. Every call needs a current map.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"

HANDLE_DECLARE(HMapOverlay);
constexpr u32 MAP_OVERLAY_ACCESS_KEY = GrTag("ovrl");

// Layer parameters: alpha pulse depth (0, 1], phase (s), frequency (Hz); scale pulse depth (0, 1], phase (s),
// frequency (Hz); rotation speed (radians per second).
constexpr u32 MAP_OVERLAY_PARAM_ALPHA_DEPTH = 0;
constexpr u32 MAP_OVERLAY_PARAM_ALPHA_PHASE = 1;
constexpr u32 MAP_OVERLAY_PARAM_ALPHA_FREQUENCY = 2;
constexpr u32 MAP_OVERLAY_PARAM_SCALE_DEPTH = 3;
constexpr u32 MAP_OVERLAY_PARAM_SCALE_PHASE = 4;
constexpr u32 MAP_OVERLAY_PARAM_SCALE_FREQUENCY = 5;
constexpr u32 MAP_OVERLAY_PARAM_ROTATION_SPEED = 6;
constexpr u32 MAP_OVERLAY_PARAMS = 7;

// Layer flags.
constexpr u32 MAP_OVERLAY_LAYER_ALPHA_PULSE = 0x1;
constexpr u32 MAP_OVERLAY_LAYER_MODULATE = 0x2; // the texture is modulated by the overlay colour
constexpr u32 MAP_OVERLAY_LAYER_SCALE_PULSE = 0x4;
constexpr u32 MAP_OVERLAY_LAYER_INVERSE = 0x8; // the layer darkens by its texture instead of blending
constexpr u32 MAP_OVERLAY_LAYER_ROTATE = 0x10; // turns continuously at the rotation speed

// Overlay flags.
constexpr u32 MAP_OVERLAY_FLAG_CIRCLE = 0x1;
constexpr u32 MAP_OVERLAY_FLAG_DIRTY = 0x2; // the geometry is out of date
constexpr u32 MAP_OVERLAY_FLAG_HIDDEN = 0x4;

struct MapOverlayLayer {
    HGrTexture texture; // a handle of its own
    u32 flags;
    f32 params[MAP_OVERLAY_PARAMS];
};

struct MapOverlayParam {
    u32 layerIndex;
    u32 param;
    f32 value;
};

class CMapOverlay : public CRefObject {
public:
    ~CMapOverlay() override;

    u32 m_checksum = 0;        // of the geometry, kept by the geometry builders
    u32 m_color = 0xffffffffu; // ARGB
    f32 m_sin = 0, m_cos = 1;  // the overlay's turn in the ground plane
    u32 m_flags = 0;           // MAP_OVERLAY_FLAG_*
    HGrGeoset m_geometry = nullptr;
    TArray<MapOverlayLayer> m_layerArray{4};
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    MapPoint m_position = {};
    f32 m_radius = 0;       // the circle's radius, or half the rectangle's diagonal
    MapRect m_rect = {};    // around the position
    f32 m_fx = 0, m_fy = 0; // texture factors
    f32 m_scale = 1;        // texture scale
    TLink m_link;
};

// The overlays of one map: the animation clock (seconds), the list in creation order and whether the camera
// moved since the last overlay pass.
struct MapOverlayList {
    f64 time = 0;
    TListDeclare<CMapOverlay, offsetof(CMapOverlay, m_link)> m_list;
    u32 cameraMoved = 0;
};

// A circle overlay placed by radius (at least 1). textures: layerCount textures (each duplicated);
// layerFlags: null for none.
HMapOverlay MapOverlayCreate(f32 radius, u32 layerCount, const HGrTexture *textures, const u32 *layerFlags);
// A rectangle overlay (the rectangle not empty; widened to at least 1 x 1), the rectangle around the
// position.
HMapOverlay MapOverlayCreateRect(const MapRect &rect, u32 layerCount, const HGrTexture *textures,
                                 const u32 *layerFlags);
// Places and turns the overlay; nothing when x, y, plane and the turn are unchanged.
void MapOverlayUpdate(HMapOverlay overlay, const MapPoint &position, f32 sine, f32 cosine);
void MapOverlaySetRect(HMapOverlay overlay, const MapRect &rect);
void MapOverlaySetRadius(HMapOverlay overlay, f32 radius);
// scale <= 1: the texture repeats 1 / scale times across the overlay.
void MapOverlaySetUvScale(HMapOverlay overlay, f32 scale);
void MapOverlaySetLayer(HMapOverlay overlay, u32 layerIndex, HGrTexture texture);
// Layers with the alpha pulse share depth, phase and frequency; depths lie in (0, 1], frequencies >= 0.
void MapOverlaySetLayerParams(HMapOverlay overlay, u32 count, const MapOverlayParam *entries);
// ARGB.
void MapOverlaySetColor(HMapOverlay overlay, u32 color);
void MapOverlaySetAlpha(HMapOverlay overlay, u32 alpha);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
// A new handle on the layer's texture.
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, u32 index);

struct MapData;
// The overlay pass of the main view: advances the clock, rebuilds what moved and appends the models of the
// shown overlays.
void MapOverlaysRender(MapData *map, f32 elapsed, TArray<HGrModel> *models);
