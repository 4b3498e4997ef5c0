/*
 * Draws textured decals that lie on the ground or on a prop's walking surface. Creation places the
 * shape, duplicates the layer textures, builds one material for the layers and links the overlay
 * into the current map's list. Setters that alter shape, place or texture mark the overlay dirty,
 * and the render pass rebuilds geometry for dirty overlays or after a camera move. It then
 * animates the layers from the list's shared clock and hands the model to the caller. Material,
 * geometry and model are separate, so colour and layer parameters can change without new geometry.
 */
#include "engine/map/mapoverlay.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include <cmath>

namespace {

constexpr f32 TWO_PI = 6.2831853f;
// The decal floats this far above the surface it lies on (z down).
constexpr f32 OVERLAY_LIFT = -0.5f;
// Material of the layers: blended by the texture's alpha, or darkening by the texture; the overlay colour
// modulates when asked; clamped, placed by the layer's texture transform; no depth writes, drawn after the
// ground.
constexpr u32 OVERLAY_TEXFLAGS = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_TRANSFORM;
constexpr u32 OVERLAY_TEXFLAGS_MODULATE =
    OVERLAY_TEXFLAGS | GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR | GR_TEXFLAG_ARG_ALPHA_FACTOR;
constexpr u32 OVERLAY_SORT_ORDER = 4;

// SetLayers copies these into each new layer, whatever its flags; a layer uses only the parameters
// that its pulse and rotation flags call for.
constexpr f32 DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

MapData *CurrentMap() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

// The key has to match the one Wrap registers the object under.
CMapOverlay *Get(HMapOverlay overlay) {
    return (CMapOverlay *)HandleGetObject(overlay, MAP_OVERLAY_ACCESS_KEY);
}

// Builds parallel arrays with one entry per layer, in layer order. The transform index equals the
// layer index, which is the slot AnimateLayers fills for that layer, so the two loops must keep
// the same numbering. The caller has to give an existing model the new material.
void RebuildMaterial(CMapOverlay *o) {
    const u32 count = o->m_layerArray.Count();
    TArray<HGrTexture> textures(4);
    TArray<u32> ops(4), flags(4);
    TArray<i32> arrays(4), transforms(4);
    for (u32 i = 0; i < count; ++i) {
        const MapOverlayLayer &layer = o->m_layerArray[i];
        textures.Add(layer.texture);
        ops.Add(layer.flags & MAP_OVERLAY_LAYER_INVERSE ? GR_TEXOP_MODULATE_INV : GR_TEXOP_BLEND_ALPHA);
        flags.Add(layer.flags & MAP_OVERLAY_LAYER_MODULATE ? OVERLAY_TEXFLAGS_MODULATE : OVERLAY_TEXFLAGS);
        arrays.Add(GR_TEXARRAY_GENERATED_1); // from the camera-space position
        transforms.Add((i32)i);
    }
    HandleCloseSafe(o->m_material);
    o->m_material = GrMaterialCreate(count, textures.Ptr(), ops.Ptr(), flags.Ptr(), arrays.Ptr(),
                                     transforms.Ptr(), GR_MATERIAL_NO_DEPTH_WRITE, OVERLAY_SORT_ORDER);
}

void SetLayers(CMapOverlay *o, u32 layerCount, const HGrTexture *textures, const u32 *layerFlags) {
    o->m_scale = 1;
    o->m_color = 0xffffffffu;
    for (u32 i = 0; i < layerCount; ++i) {
        MapOverlayLayer layer;
        // The overlay holds its own duplicate, closed in the destructor, so the caller keeps
        // ownership of the handle it passed.
        layer.texture = (HGrTexture)HandleDuplicate(textures[i]);
        // Without flags a layer is a still, alpha-blended texture that ignores the overlay colour.
        layer.flags = layerFlags ? layerFlags[i] : 0;
        for (u32 p = 0; p < MAP_OVERLAY_PARAMS; ++p) layer.params[p] = DEFAULT_PARAMS[p];
        o->m_layerArray.Add(layer);
    }
    // Has to follow the loop, since the material is made from the finished layer array.
    RebuildMaterial(o);
}

HMapOverlay Wrap(CMapOverlay *o) {
    // Linking is what makes the overlay visible to MapOverlaysRender; the destructor takes it out
    // again.
    CurrentMap()->overlays.m_list.LinkTail(o);
    return (HMapOverlay)HandleCreate(o, "HMapOverlay", MAP_OVERLAY_ACCESS_KEY, nullptr, nullptr);
}

// Half the diagonal, the rectangle, the texture factors (v runs against y), rectangle mode.
void PlaceRect(CMapOverlay *o, const MapRect &rect) {
    // A rectangle 400 wide and 300 high gets radius 250 and factors 1/400 and -1/300. Width and
    // height must not be zero, as both are divisors. The circle flag is left to the callers.
    const f32 w = rect.maxX - rect.minX, h = rect.maxY - rect.minY;
    o->m_radius = 0.5f * std::sqrt(w * w + h * h);
    o->m_rect = rect;
    o->m_fx = 1 / w;
    o->m_fy = -1 / h;
}

// The bounding square is 2r wide, so 0.5 / r maps it to one texture width: r = 100 gives 0.005,
// and a point 100 from the centre lands 0.5 from the texture's middle. The radius must not be
// zero. Unlike in PlaceRect, v keeps the sign of y.
void PlaceCircle(CMapOverlay *o, f32 r) {
    o->m_radius = r;
    o->m_rect = {-r, -r, r, r};
    o->m_fx = o->m_fy = 0.5f / r;
}

// The parameter rules: alpha-pulsing layers share depth, phase and frequency.
bool Validated(const CMapOverlay *o) {
    // Holds the previous alpha-pulsing layer. Comparing neighbours is enough, because equality
    // carries along the chain. The values must agree because the layers share one submodel colour,
    // and in AnimateLayers a later pulsing layer overwrites what an earlier one set.
    const MapOverlayLayer *pulse = nullptr;
    for (u32 i = 0; i < o->m_layerArray.Count(); ++i) {
        const MapOverlayLayer &layer = o->m_layerArray[i];
        const f32 *p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            // The ranges are written as negated conditions so that a NaN fails too.
            if (!(p[MAP_OVERLAY_PARAM_ALPHA_DEPTH] > 0 && p[MAP_OVERLAY_PARAM_ALPHA_DEPTH] <= 1))
                return false;
            if (!(p[MAP_OVERLAY_PARAM_ALPHA_FREQUENCY] >= 0)) return false;
            if (pulse) {
                // Relies on the alpha depth, phase and frequency having consecutive parameter
                // indices.
                for (u32 k = MAP_OVERLAY_PARAM_ALPHA_DEPTH; k <= MAP_OVERLAY_PARAM_ALPHA_FREQUENCY; ++k)
                    if (p[k] != pulse->params[k]) return false;
            }
            pulse = &layer;
        }
        if (layer.flags & MAP_OVERLAY_LAYER_SCALE_PULSE) {
            if (!(p[MAP_OVERLAY_PARAM_SCALE_DEPTH] > 0 && p[MAP_OVERLAY_PARAM_SCALE_DEPTH] <= 1))
                return false;
            if (!(p[MAP_OVERLAY_PARAM_SCALE_FREQUENCY] >= 0)) return false;
        }
    }
    return true;
}

// The geometry under the overlay, from the prop's walking surface or the ground; the model follows a
// changed geometry.
void RebuildGeometry(MapData *map, CMapOverlay *o) {
    // Stays false unless one of the geometry calls reports a change.
    bool changed = false;
    // A nonzero plane means the position may lie on a prop, otherwise the ground is used. If no
    // prop index comes back, or the map has no props, the previous model is kept.
    if (o->m_position.plane) {
        i32 propIndex = -1, propLayer = -1;
        g_mapPathSeam.Get()->getProp(map->path, o->m_position.plane, &propIndex, &propLayer);
        if (propIndex < 0 || !map->props) return;
        f32 altitude = 0;
        MapQueryAltitude(o->m_position, o->m_radius, &altitude, nullptr);
        const MathVec3 centre = {o->m_position.x, o->m_position.y, altitude};
        // The prop layer starts at -1 and is passed plus one, so -1 arrives as 0 through unsigned
        // wrap-around.
        if (!g_mapPropsSeam.Get()->collectLayerGeometry(map->props, (u32)propIndex, centre,
                                                        (u32)propLayer + 1, o->m_radius, &o->m_geometry,
                                                        &o->m_checksum, &changed))
            return; // the prop has no model: the old model stays
    } else if (!map->terrain) {
        return;
    } else if (o->m_flags & MAP_OVERLAY_FLAG_CIRCLE) {
        g_mapTerrainSeam.Get()->geometryCircle(map->terrain, {o->m_position.x, o->m_position.y, o->m_radius},
                                               &o->m_geometry, &o->m_checksum, &changed);
    } else {
        // The corners turned about the position, clockwise seen from above.
        const MapRect &r = o->m_rect;
        const MathVec2 local[4] = {{r.minX, r.minY}, {r.minX, r.maxY}, {r.maxX, r.maxY}, {r.maxX, r.minY}};
        MathVec2 corners[4];
        for (u32 i = 0; i < 4; ++i) {
            // With sine 1 and cosine 0, a local corner (10, 0) ends up at (0, 10) from the
            // position.
            corners[i] = {o->m_position.x + o->m_cos * local[i].x - o->m_sin * local[i].y,
                          o->m_position.y + o->m_sin * local[i].x + o->m_cos * local[i].y};
        }
        g_mapTerrainSeam.Get()->geometryQuad(map->terrain, corners, &o->m_geometry, &o->m_checksum, &changed);
    }
    // Unchanged geometry keeps the existing model, so a dirty mark alone does not guarantee a new
    // one.
    if (!changed) return;
    HandleCloseSafe(o->m_model);
    o->m_model = nullptr;
    // A change to no geometry leaves the overlay without a model, and the render loop passes over
    // it.
    if (!o->m_geometry) return;
    const void *geometry = o->m_geometry;
    const u32 visible = 1;
    o->m_model = GrModelCreate(1, &geometry, &o->m_material, &visible, &o->m_color);
    // The geometry is already in world coordinates, so the model's transform is the lift alone.
    // Push and pop give the caller's world transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, OVERLAY_LIFT});
    GrModelSetTransform(o->m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Writes this frame's colour and texture transforms into the model, which must exist. Everything
// is computed afresh from the time and the stored settings, so nothing accumulates from frame to
// frame.
void AnimateLayers(CMapOverlay *o, f64 time) {
    const f32 t = (f32)time;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (u32 i = 0; i < o->m_layerArray.Count(); ++i) {
        const MapOverlayLayer &layer = o->m_layerArray[i];
        const f32 *p = layer.params;
        // 1. The alpha pulse.
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            const f32 wave = std::sin((t + p[MAP_OVERLAY_PARAM_ALPHA_PHASE]) *
                                      p[MAP_OVERLAY_PARAM_ALPHA_FREQUENCY] * TWO_PI);
            // The factor swings between 1 and 1 - depth. With depth 0.5 and alpha 255 the middle
            // of the wave gives 0.75, so alpha 191. The phase is added to the time before the
            // frequency applies, so it is a time offset.
            const f32 factor = 1 - (wave + 1) * p[MAP_OVERLAY_PARAM_ALPHA_DEPTH] * 0.5f;
            const u32 alpha = (u32)std::lround((f32)(o->m_color >> 24) * factor);
            GrModelSetSubmodelColor(o->m_model, 0, (o->m_color & 0x00ffffffu) | (alpha << 24));
        }
        // 2. The turn.
        f32 s = o->m_sin, c = o->m_cos;
        // A rotating layer turns by its speed in radians per unit of time, in place of the
        // overlay's own sine and cosine, not on top of them.
        if (layer.flags & MAP_OVERLAY_LAYER_ROTATE) {
            s = std::sin(t * p[MAP_OVERLAY_PARAM_ROTATION_SPEED]);
            c = std::cos(t * p[MAP_OVERLAY_PARAM_ROTATION_SPEED]);
        }
        // 3. The scale and its pulse.
        f32 sx = o->m_scale * o->m_fx, sy = o->m_scale * o->m_fy;
        if (layer.flags & MAP_OVERLAY_LAYER_SCALE_PULSE) {
            const f32 wave = std::sin((p[MAP_OVERLAY_PARAM_SCALE_PHASE] + t) *
                                      p[MAP_OVERLAY_PARAM_SCALE_FREQUENCY] * TWO_PI);
            // The divisor shrinks as the wave rises: with depth 0.5, k goes from 1 through 4/3 to
            // 2. A larger texture scale makes the picture smaller, so at the peak it covers half
            // its usual width.
            const f32 k = 2 / (2 - (wave + 1) * p[MAP_OVERLAY_PARAM_SCALE_DEPTH]);
            sx *= k;
            sy *= k;
        }
        // 4. World point p -> (0.5, 0.5) + scale (rotate (p - centre)).
        const GrVec3 centre = {o->m_position.x + 0.5f * (o->m_rect.minX + o->m_rect.maxX),
                               o->m_position.y + 0.5f * (o->m_rect.minY + o->m_rect.maxY), 0};
        const f32 row0[4] = {c, -s, 0, 0}, row1[4] = {s, c, 0, 0}, row2[4] = {0, 0, 1, 0};
        // The steps are composed in reverse: the one multiplied last acts on the point first. For
        // a circle of radius 100 at (1000, 500), unturned and at scale 1, world point (1100, 500)
        // becomes (100, 0) about the centre, then (0.5, 0) scaled, then (1, 0.5) in the texture.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, {sx, sy, 1}, {0.5f, 0.5f, 0});
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-centre.x, -centre.y, 0});
        // The layer's coordinates are generated from the camera-space position: the view's inverse takes them
        // back to the world.
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(o->m_model, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

} // namespace

CMapOverlay::~CMapOverlay() {
    // Leaves the map's list first, so the list no longer refers to an object that is giving up its
    // handles.
    m_link.Unlink();
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_geometry);
    HandleCloseSafe(m_material);
    for (u32 i = 0; i < m_layerArray.Count(); ++i) HandleCloseSafe(m_layerArray[i].texture);
}

HMapOverlay MapOverlayCreate(f32 radius, u32 layerCount, const HGrTexture *textures, const u32 *layerFlags) {
    // Called only for its assert, so a missing map is noticed before anything is allocated.
    CurrentMap();
    CMapOverlay *o = NEW(CMapOverlay);
    o->m_flags = MAP_OVERLAY_FLAG_CIRCLE | MAP_OVERLAY_FLAG_DIRTY;
    // A radius of 1 or less becomes 1, which keeps the division in PlaceCircle finite.
    PlaceCircle(o, radius > 1 ? radius : 1);
    SetLayers(o, layerCount, textures, layerFlags);
    return Wrap(o);
}

HMapOverlay MapOverlayCreateRect(const MapRect &rect, u32 layerCount, const HGrTexture *textures,
                                 const u32 *layerFlags) {
    CurrentMap();
    ASSERTMSG(!(rect.maxX <= rect.minX || rect.maxY <= rect.minY), "!MathRectIsEmpty(rect)");
    MapRect r = rect;
    // A thin but non-empty rectangle grows to one unit by moving its far edge: 5 to 5.25 becomes 5
    // to 6. This bounds the texture factors.
    if (r.maxX < r.minX + 1) r.maxX = r.minX + 1;
    if (r.maxY < r.minY + 1) r.maxY = r.minY + 1;
    CMapOverlay *o = NEW(CMapOverlay);
    o->m_flags = MAP_OVERLAY_FLAG_DIRTY;
    PlaceRect(o, r);
    SetLayers(o, layerCount, textures, layerFlags);
    return Wrap(o);
}

void MapOverlayUpdate(HMapOverlay overlay, const MapPoint &position, f32 sine, f32 cosine) {
    CMapOverlay *o = Get(overlay);
    // The comparison is exact, so a caller may repeat the same placement each frame without
    // causing a rebuild.
    if (o->m_position.x == position.x && o->m_position.y == position.y &&
        o->m_position.plane == position.plane && o->m_sin == sine && o->m_cos == cosine)
        return;
    o->m_position = position;
    o->m_sin = sine;
    o->m_cos = cosine;
    o->m_flags |= MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetRect(HMapOverlay overlay, const MapRect &rect) {
    CMapOverlay *o = Get(overlay);
    PlaceRect(o, rect);
    // Clearing the circle flag switches an overlay created as a circle to the quad path of
    // RebuildGeometry.
    o->m_flags = (o->m_flags & ~MAP_OVERLAY_FLAG_CIRCLE) | MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetRadius(HMapOverlay overlay, f32 radius) {
    CMapOverlay *o = Get(overlay);
    PlaceCircle(o, radius);
    o->m_flags |= MAP_OVERLAY_FLAG_CIRCLE | MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetUvScale(HMapOverlay overlay, f32 scale) {
    CMapOverlay *o = Get(overlay);
    ASSERTMSG(scale <= 1.0f, "scale <= 1.0f");
    // The reciprocal is stored because it multiplies texture coordinates: scale 0.5 becomes 2, and
    // the texture fills the middle half with its edges clamped outward. The scale must be above
    // zero.
    o->m_scale = 1 / scale;
    o->m_flags |= MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetLayer(HMapOverlay overlay, u32 layerIndex, HGrTexture texture) {
    CMapOverlay *o = Get(overlay);
    ASSERTMSG(layerIndex < o->m_layerArray.Count(), "layerIndex < m_layerArray.Count()");
    MapOverlayLayer &layer = o->m_layerArray[layerIndex];
    const HGrTexture old = layer.texture;
    // Duplicating before closing the old handle keeps this sound when the same texture is set
    // again.
    layer.texture = (HGrTexture)HandleDuplicate(texture);
    HandleCloseSafe(old);
    RebuildMaterial(o);
    // Needed besides the dirty mark, because RebuildGeometry keeps the model, and with it the old
    // material, when the geometry has not changed.
    if (o->m_model) GrModelSetMaterial(o->m_model, o->m_material);
    o->m_flags |= MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetLayerParams(HMapOverlay overlay, u32 count, const MapOverlayParam *entries) {
    CMapOverlay *o = Get(overlay);
    for (u32 i = 0; i < count; ++i) {
        const MapOverlayParam *ptr = &entries[i];
        ASSERTMSG(ptr->layerIndex < o->m_layerArray.Count(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERTMSG(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->m_layerArray[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    // Checked once after all entries, so values that pulsing layers share can be changed one by
    // one within a call; split over two calls, the first would fail. No dirty mark is needed, as
    // AnimateLayers reads the parameters whenever it runs.
    ASSERTMSG(Validated(o), "validated");
}

void MapOverlaySetColor(HMapOverlay overlay, u32 color) {
    CMapOverlay *o = Get(overlay);
    if (o->m_color == color) return;
    o->m_color = color;
    // The stored colour serves models made later; this call updates the present one without a
    // rebuild.
    if (o->m_model) GrModelSetSubmodelColor(o->m_model, 0, color);
}

void MapOverlaySetAlpha(HMapOverlay overlay, u32 alpha) {
    CMapOverlay *o = Get(overlay);
    // Only the low eight bits count, so 0x1FF acts as 0xFF. Alpha 0 makes the render pass skip the
    // overlay.
    MapOverlaySetColor(overlay, (o->m_color & 0x00ffffffu) | ((alpha & 0xff) << 24));
}

void MapOverlayHide(HMapOverlay overlay) {
    Get(overlay)->m_flags |= MAP_OVERLAY_FLAG_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
    Get(overlay)->m_flags &= ~MAP_OVERLAY_FLAG_HIDDEN;
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, u32 index) {
    CMapOverlay *o = Get(overlay);
    ASSERTMSG(index < o->m_layerArray.Count(), "index < m_layerArray.Count()");
    // The caller receives a duplicate of its own and has to close it.
    return (HGrTexture)HandleDuplicate(o->m_layerArray[index].texture);
}

void MapOverlaysRender(MapData *map, f32 elapsed, TArray<HGrModel> *models) {
    MapOverlayList &list = map->overlays;
    // 1. The clock restarts whenever the last overlay is gone.
    list.time += elapsed;
    if (!list.m_list.Head()) list.time = 0;
    // 2.
    for (CMapOverlay *o = list.m_list.Head(); o; o = list.m_list.Next(o)) {
        // Skipping comes before the dirty test, so a change made while hidden stays marked until
        // the overlay is drawn again.
        if ((o->m_flags & MAP_OVERLAY_FLAG_HIDDEN) || !(o->m_color >> 24)) continue;
        if ((o->m_flags & MAP_OVERLAY_FLAG_DIRTY) || list.cameraMoved) {
            o->m_flags &= ~MAP_OVERLAY_FLAG_DIRTY;
            RebuildGeometry(map, o);
        }
        if (!o->m_model) continue;
        // Must follow the rebuild, since a new model starts with the plain colour and needs its
        // texture transforms set.
        AnimateLayers(o, list.time);
        // The overlay's own handle is added, not a duplicate, so the overlay still owns the model.
        models->Add(o->m_model);
    }
    // 3.
    list.cameraMoved = 0;
}
