// The map view's models and drawing: the parchment and satellite tile grids, the detail chunks of the cache
// over the archive and the device, the overlay sheets, the footprint trail, the border frame, the frontier
// ribbons and the quest marker, drawn through one render list cut into batches.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constworld.h"
#include "game/const/constworldmap.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmapview.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Both coordinates of a marker slot hold this value while the slot is unset; BuildMarker and
// GmMapViewClearQuestMarker write it, so drawing code tests the position first and does not put it
// into a transform.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float PI = 3.14159265358979f;
constexpr u32 QUAD_FVF = 0x101;   // position, one texture-coordinate set
constexpr u32 FOG_FVF = 0x301;    // position, two texture-coordinate sets
constexpr u32 RIBBON_FVF = 0x109; // position, colour, one texture-coordinate set
constexpr u32 MATERIAL_FLAGS = 992;
constexpr u32 RENDER_LAYER_TOP = 6;

// File id 0 means there is no picture and gives null, which OneLayer accepts in turn, so a caller
// can chain the two and check once at the end. The caller owns the returned texture and closes it
// after making its material.
HGrTexture LoadArt(u32 fileId, u32 flags) {
    if (!fileId) return nullptr;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, flags);
}

// Makes a one-stage material by passing the addresses of its own parameters as arrays of one. The
// transform argument names the model texture transform the stage uses: layers whose coordinates
// are scaled or moved later through GrModelSetTextureTransform pass 0, the others keep -1. A null
// texture gives a null material.
HGrMaterial OneLayer(HGrTexture texture, u32 op, u32 argument, i32 transform = -1, u32 flags = MATERIAL_FLAGS,
                     u32 sortOrder = 0) {
    if (!texture) return nullptr;
    return GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, flags, sortOrder);
}

// The model takes its transform from the current world matrix, so an identity is pushed, handed
// over and popped again; the caller's own world matrix is left as it was.
void Identity(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Takes the address of the field so that it is nulled along with the close; GmMapViewDestroy can
// run it on layers that were not built.
void Release(HGrModel *model) {
    HandleCloseSafe(*model);
    *model = nullptr;
}

// A one-submodel model over a geoset (closed here) with an identity world transform; null without either.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset) return nullptr;
    const void *geometry[1] = {geoset};
    // A missing material doesn't return early: the geoset still has to be closed below, because
    // callers pass a freshly created one and keep no handle to it.
    HGrModel model = material ? GrModelCreate(1, geometry, &material, nullptr, nullptr) : nullptr;
    HandleClose(geoset);
    if (model) Identity(model);
    return model;
}

// Puts the alpha in the top byte and leaves the colour white, so the model fades without
// darkening: 128 gives 0x80FFFFFF. The value must be 0 to 255, as higher bits would be shifted
// out.
u32 AlphaOverWhite(u32 alpha) {
    return alpha << 24 | 0xFFFFFF;
}
// Copies the value into the alpha and the three colour bytes, so the layer's colour scales down
// together with its alpha: 128 gives 0x80808080. A value above 255 would carry into the
// neighbouring bytes.
u32 AllBytes(u32 value) {
    return value * 0x01010101u;
}

// Map pixels count y downward while view space counts it upward, so map y is negated here and in
// the other geometry. A world of 2 x 3 chunks of 512 pixels spans x 0 to 1024 and y -1536 to 0,
// its top edge at 0.
GmMapViewRect ChunkArea(const GmMapView *view) {
    return {0, -(float)(view->chunkCY * GM_MAP_CHUNK_PIXELS), (float)(view->chunkCX * GM_MAP_CHUNK_PIXELS),
            0};
}

// One quad from (x0, ya) to (x1, yb), texture coordinates 0..1 across and 0..vMax down.
HGrModel Quad(const GmMapViewRect &r, float uMax, float vMax, u32 layers, HGrMaterial material) {
    std::vector<float> v;
    const float corners[4][4] = {
        {r.x0, r.yb, 0, 0}, {r.x1, r.yb, uMax, 0}, {r.x0, r.ya, 0, vMax}, {r.x1, r.ya, uMax, vMax}};
    // Vertices are interleaved: three position floats, then the same coordinate pair once per
    // layer, so stages with different texture transforms start from equal coordinates. The corner
    // order is top left, top right, bottom left, bottom right, and the two triangles share the
    // edge between corners 1 and 2.
    for (const auto &c : corners) {
        v.insert(v.end(), {c[0], c[1], 0});
        for (u32 l = 0; l < layers; ++l) v.insert(v.end(), {c[2], c[3]});
    }
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    // The vertex format has bit 0 for the position and one bit per coordinate set from bit 8 up:
    // one layer gives 0x101 and two give 0x301, the same values as QUAD_FVF and FOG_FVF.
    return ModelOf(GrGeosetCreate(4, ((1u << layers) - 1) * 256 | 1, v.data(), 6, indices, 0), material);
}

// ---- The chunk source over the archive and the device.

void *ChunkOpen(void *context, u32 x, u32 y) {
    const GmMapView *view = (const GmMapView *)context;
    const u32 fileId = ConstWorldMapGetChunkFile(view->world, {x, y});
    if (!fileId) return nullptr;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return FileOpen(path, FILE_OPEN_READ, nullptr);
}

bool ChunkIsReady(void *, void *file) {
    return FileIsReady((HFile)file);
}

// A chunk's fog mesh over the explored cells of the moment.
HGrGeoset ChunkFogGeoset(u32 chunkX, u32 chunkY, const GmMapExplored &explored) {
    std::vector<GmMapFogVertex> vertices(GM_MAP_FOG_VERTICES);
    std::vector<u16> indices(GM_MAP_FOG_INDICES);
    GmMapChunkFogMeshBuild(chunkX, chunkY, explored, vertices.data(), indices.data());
    return GrGeosetCreate(GM_MAP_FOG_VERTICES, FOG_FVF, vertices.data(), GM_MAP_FOG_INDICES, indices.data(),
                          0);
}

// The chunk material: the chunk's picture on coordinate set 0, its alpha taken down by the fog ramp on set 1,
// blended over what lies beneath; the model colour's alpha fades the whole chunk.
HGrMaterial ChunkMaterial(HGrTexture texture, HGrTexture ramp) {
    const HGrTexture textures[2] = {texture, ramp};
    const u32 bufferOp[1] = {GR_TEXOP_BLEND_ALPHA}, stageCount[1] = {2}, argFlags[2] = {3, 3};
    // The second stage keeps the colour of the first (CURRENT) and multiplies the alpha only. A
    // picture texel of alpha 1 under a ramp value of 0.25 thus keeps its colour and is blended in
    // at a quarter.
    const u32 colorOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_CURRENT},
              alphaOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    // Clamping both stages keeps filtering at a chunk's edge from picking up texels of the
    // opposite edge, which would show as lines between neighbouring chunks.
    const u32 stageFlags[2] = {GR_TEXFLAG_ARG_ALPHA_FACTOR | GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_CLAMP_U |
                                   GR_TEXFLAG_CLAMP_V,
                               GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V};
    const i32 texArray[2] = {0, 1}, transforms[2] = {-1, -1};
    return GrMaterialCreateFromPasses(1, bufferOp, stageCount, 2, argFlags, textures, colorOps, alphaOps,
                                      stageFlags, texArray, transforms, MATERIAL_FLAGS, 0);
}

// Runs from file data to decoded levels, texture, material and model, closing each intermediate
// handle once the next object has been made from it. The file itself stays open, since closing it
// is a separate callback of the source. modelOut is written on success alone.
u32 ChunkLoad(void *context, void *file, u32 chunkX, u32 chunkY, bool validate, void **modelOut) {
    GmMapView *view = (GmMapView *)context;
    u32 bytes = 0;
    const void *data = FileLockData((HFile)file, &bytes);
    void **levels = nullptr;
    u32 format = GR_FORMATS, levelCount = 0;
    ImgDims dims{};
    const bool decoded = data && GrImageDecode(bytes, data, &levels, nullptr, &format, &dims, &levelCount);
    // The data is unlocked before the result is looked at, so the failure return below leaves no
    // lock behind.
    FileUnlockData((HFile)file, data);
    if (!decoded) return GM_MAP_CHUNK_LOAD_NOT_DECODED;
    // With the ownership flag the texture takes over the decoded levels, so they must not be freed
    // after a success. When no texture is made they still belong to this function, hence the free
    // in the branch below.
    HGrTexture texture =
        GrTextureCreate(levels, format, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIP_LEVELS);
    if (!texture) {
        GrImageFree(levels);
        return GM_MAP_CHUNK_LOAD_NOT_DECODED;
    }
    HGrMaterial material = ChunkMaterial(texture, view->fogRamp);
    HandleClose(texture);
    // Both a missing material and a failed validation count as a refusal by the device, which ends
    // chunk loading for the whole cache. The device is asked only when the cache requests it. The
    // material may be null here, so the close is the null-tolerant one.
    if (!material || (validate && !GrDeviceValidateMaterial(nullptr, material))) {
        HandleCloseSafe(material);
        return GM_MAP_CHUNK_LOAD_DEVICE_REFUSED;
    }
    HGrModel model = ModelOf(ChunkFogGeoset(chunkX, chunkY, GmMapExploredGet()), material);
    HandleClose(material);
    // A missing model is reported like an undecodable file and not as a device refusal, so that
    // one failed chunk doesn't stop the loading of the others.
    if (!model) return GM_MAP_CHUNK_LOAD_NOT_DECODED;
    *modelOut = model;
    return GM_MAP_CHUNK_LOAD_MODEL;
}

void ChunkClose(void *, void *file) {
    HandleClose((HFile)file);
}

void ChunkRelease(void *, void *model) {
    HandleClose((HGrModel)model);
}

// ---- Layers built at creation.

void BuildOverlays(GmMapView *view) {
    const GmMapViewRect area = ChunkArea(view);
    // The v range follows the world's proportions so that the pattern isn't stretched: for 8 x 4
    // chunks u runs 0 to 1 and v 0 to 0.5.
    const float vMax = (float)view->chunkCY / (float)view->chunkCX;
    const u32 argument = 3610, flags = 16;
    const i32 transforms[2] = {0, 1};
    if (view->createFlags & GM_MAP_VIEW_OVERLAYS) {
        HGrTexture a[2] = {LoadArt(GM_MAP_OVERLAY_A0_FILE, flags), LoadArt(GM_MAP_OVERLAY_A1_FILE, flags)};
        // Overlay A blends two textures in one material and is built only with both. The closes
        // after this block run in either case, so a single loaded texture is not leaked.
        if (a[0] && a[1]) {
            const u32 ops[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA}, args[2] = {argument, argument};
            HGrMaterial material = GrMaterialCreate(2, a, ops, args, nullptr, transforms, MATERIAL_FLAGS, 0);
            view->overlayA = material ? Quad(area, 1, vMax, 2, material) : nullptr;
            HandleCloseSafe(material);
        }
        HandleCloseSafe(a[0]);
        HandleCloseSafe(a[1]);
        HGrTexture b = LoadArt(GM_MAP_OVERLAY_B_FILE, flags);
        HGrMaterial material = OneLayer(b, GR_TEXOP_MODULATE_INV, argument, 0);
        view->overlayB = material ? Quad(area, 1, vMax, 1, material) : nullptr;
        HandleCloseSafe(material);
        HandleCloseSafe(b);
    }
    HGrTexture c = LoadArt(GM_MAP_OVERLAY_C_FILE, flags);
    HGrMaterial material = OneLayer(c, GR_TEXOP_MODULATE_INV, argument, 0);
    view->overlayC = material ? Quad(area, 1, vMax, 1, material) : nullptr;
    HandleCloseSafe(material);
    HandleCloseSafe(c);
    // Overlay C doesn't scroll: its texture scale is set once here, and ScrollOverlays leaves it
    // alone. In a world of 6 x 6 chunks the scale is 6 * 512 / 192 = 16, so the picture repeats 16
    // times across 3072 map pixels, once every 192.
    if (view->overlayC) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScale(GR_TRANSFORM_TEXTURE, (float)std::min(view->chunkCX, view->chunkCY) * 512 / 192);
        GrModelSetTextureTransform(view->overlayC, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void ScrollOverlays(GmMapView *view) {
    if (!(view->createFlags & GM_MAP_VIEW_OVERLAYS)) return;
    // Offsets are computed from the cache's clock and not added up per call, so
    // GmMapChunkCacheTick must have advanced the clock first. The scale is 1 for a smaller side of
    // 12 chunks (12 * 512 / 6144) and, being a float calculation, 0.25 for 3.
    const float t = view->cache.clock, s = (float)std::min(view->chunkCX, view->chunkCY) * 512 / 6144;
    // Replaces the model's whole texture transform with a new offset and scale. After 10 seconds,
    // speed 0.01 gives an offset of 0.1. Overlay A is set twice, once per stage, with different
    // speeds and scales, so that its two pictures slide over each other. A layer whose art was
    // missing is skipped.
    auto set = [](HGrModel model, u32 index, float speed, float scale) {
        if (!model) return;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-speed, speed, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTextureTransform(model, index);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    };
    set(view->overlayA, 0, 0.01f * t, s);
    set(view->overlayB, 0, 0.01f * t, 3 * s);
    set(view->overlayA, 1, 0.005f * t, 1.5f * s);
}

void BuildParchment(GmMapView *view) {
    const u32 count = view->parchmentCX * view->parchmentCY;
    TArray<HGrMaterial> materials;
    for (u32 y = 0; y < view->parchmentCY; ++y) {
        for (u32 x = 0; x < view->parchmentCX; ++x) {
            const u32 fileId =
                view->world < WORLD_MAP_TILED_WORLDS ? ConstWorldMapGetParchmentFile(view->world, {x, y}) : 0;
            HGrTexture texture = fileId ? LoadArt(fileId, 48) : nullptr;
            // Opaque black stands in for a missing picture, because GmMapBuildTileGrid makes no
            // model at all when a single material is null.
            if (!texture) texture = GrTextureCreateSolidColor(0xFF000000);
            // Materials are added row by row from the top, the order in which GmMapBuildTileGrid
            // creates its quads.
            materials.Add(OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 410));
            HandleCloseSafe(texture);
        }
    }
    view->parchment = GmMapBuildTileGrid(ChunkArea(view), view->parchmentCX, view->parchmentCY, 512, 512,
                                         true, materials.Ptr());
    for (u32 i = 0; i < count; ++i) HandleCloseSafe(materials[i]);
}

// Builds the layer from blank DXT3 tiles that the view keeps, and copies the pictures into them.
// The tiles stay reachable because their alpha carries the fog of war and is rewritten whenever
// explored cells change.
void BuildSatellite(GmMapView *view) {
    const u32 size = view->satelliteTileSize;
    TArray<HGrMaterial> materials;
    for (u32 y = 0; y < view->satelliteCY; ++y) {
        for (u32 x = 0; x < view->satelliteCX; ++x) {
            HGrTexture tile = GrTextureCreateEmpty(GR_FORMAT_DXT3, ImgDims{size, size}, 1, 368);
            const u32 fileId =
                view->world < WORLD_MAP_TILED_WORLDS ? ConstWorldMapGetSatelliteFile(view->world, {x, y}) : 0;
            if (HGrTexture picture = fileId ? LoadArt(fileId, GR_TEXTURE_BLIT_SOURCE) : nullptr) {
                if (tile) GrTextureBlt(tile, ImgPoint{0, 0}, picture, 0);
                HandleClose(picture);
            }
            // The tile is added even when its creation failed, so that an index into
            // satelliteTextures remains row * satelliteCX + column, the number fog patches refer
            // to.
            view->satelliteTextures.Add(tile);
            materials.Add(OneLayer(tile, GR_TEXOP_BLEND_ALPHA, 410));
        }
    }
    view->satellite = GmMapBuildTileGrid(ChunkArea(view), view->satelliteCX, view->satelliteCY, size, size,
                                         false, materials.Ptr());
    for (u32 i = 0; i < materials.Count(); ++i) HandleCloseSafe(materials[i]);
    // The fog has to be written after the pictures: it changes the tiles' alpha and preserves
    // their colour, whereas a picture copied later could overwrite that alpha. The rectangle
    // covers the whole layer in satellite texels.
    GmMapViewFillSatelliteFog(view, 0, 0, (i32)(view->satelliteCX * size), (i32)(view->satelliteCY * size));
}

void BuildTrail(GmMapView *view) {
    HGrTexture texture = LoadArt(GM_MAP_TRAIL_FILE, 16);
    HGrMaterial material = OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 402, -1, MATERIAL_FLAGS, 15);
    HandleCloseSafe(texture);
    // The trail uses a dynaset because UpdateTrail refills its vertices and indices while the
    // model stays the same. Without the texture or the dynaset there is no trail model, and
    // UpdateTrail returns at once.
    view->trailDynaset = GrDynasetCreate(QUAD_FVF, 0);
    if (material && view->trailDynaset) {
        const void *geometry[1] = {view->trailDynaset};
        view->trailModel = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        if (view->trailModel) {
            Identity(view->trailModel);
            GrModelSetLayer(view->trailModel, RENDER_LAYER_TOP);
        }
    }
    HandleCloseSafe(material);
    // No real cell has this index, so the first UpdateTrail that gets as far as comparing cells
    // sees a change and builds the footprints.
    view->trailCellX = view->trailCellY = ~0u;
}

void BuildMarker(GmMapView *view) {
    HGrTexture texture = LoadArt(GM_MAP_MARKER_FILE, 16);
    HGrMaterial material = OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 2458, 0);
    HandleCloseSafe(texture);
    for (GmMapMarkerSlot &slot : view->slots) {
        // The slot is filled in before the material is checked, so a failed load still leaves both
        // slots in a defined, unset state.
        slot = {INF, INF, 0, nullptr};
        if (!material) continue;
        // The quad is one unit wide and centred on the origin, so GmMapViewDrawQuestMarker can
        // turn and scale it about the marker's own point. Both slots share the material and differ
        // in their texture transform, which GmMapViewSetQuestMarker sets.
        slot.model = Quad({-0.5f, -0.5f, 0.5f, 0.5f}, 1, 1, 1, material);
        if (!slot.model) continue;
        GrModelSetVisible(slot.model, 0);
        GrModelSetLayer(slot.model, RENDER_LAYER_TOP);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(slot.model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    HandleCloseSafe(material);
}

// ---- Frontier ribbons.

// A ribbon's material: its side's texture blended by its alpha, modulated by the vertex colour's alpha (the
// ribbon fades out where the other side's influence is weak).
HGrMaterial FrontierMaterial(u32 faction) {
    ASSERTMSG(faction < 2, "No valid case for switch variable '\"\"'");
    // The mask keeps the index inside the two-entry file table whatever faction number comes in.
    HGrTexture texture = LoadArt(GM_MAP_FRONTIER_FILES[faction & 1], 0);
    HGrMaterial material = OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 322);
    HandleCloseSafe(texture);
    return material;
}

// Makes one model for each faction that has a non-empty ribbon. The list must be empty on entry,
// so a rebuild goes through ReleaseFrontierModels first; factions without a line, ribbon or
// material are passed over and take no entry, so a list index is not a faction number.
void BuildFrontierModels(GmMapView *view) {
    ASSERTMSG(view->frontierModels.Count() == 0, "!frontierModels->Count()");
    if (!view->frontier) return;
    const u32 factions = GmMapFrontierFactionCount(view->frontierWorld);
    for (u32 faction = 0; faction < factions; ++faction) {
        GmMapFrontierLine *line = GmMapFrontierGetLine(view->frontier, faction);
        if (!line || !line->ribbon || !line->ribbon->indices.Count()) continue;
        HGrMaterial material = FrontierMaterial(faction);
        if (!material) continue;
        const GmMapFrontierRibbon &ribbon = *line->ribbon;
        HGrModel model = ModelOf(GrGeosetCreate(ribbon.vertices.Count(), RIBBON_FVF, ribbon.vertices.Ptr(),
                                                ribbon.indices.Count(), ribbon.indices.Ptr(), 0),
                                 material);
        if (model) view->frontierModels.Add(model);
        HandleClose(material);
    }
}

void ReleaseFrontierModels(GmMapView *view) {
    for (u32 i = view->frontierModels.Count(); i-- > 0;) HandleCloseSafe(view->frontierModels[i]);
    view->frontierModels.Truncate(0);
}

// ---- Footprint trail.

void UpdateTrail(GmMapView *view) {
    if (!view->trailEnabled || !view->trailModel || GmMapRectIsEmpty(view->area)) return;
    u32 w = 0, h = 0;
    const u16 *cells = nullptr;
    g_uiAvSeam.Get()->avGetVisitedGrid(&w, &h, &cells);
    if (!w || !h || !cells) return;
    const float left = (float)view->area.left, bottom = (float)view->area.bottom;
    const float unit = (float)GM_MAP_TRAIL_CELL_UNITS / GM_MAP_WORLD_UNITS_PER_PIXEL; // map pixels a cell
    // Clamping comes before the conversion because a negative float can't be converted to an
    // unsigned integer. A player outside the area counts as standing in the nearest edge cell: in
    // a grid 10 cells wide, offset 3.7 gives cell 3 and offset 12.2 gives cell 9. Rows count
    // upward from the area's bottom edge, hence the reversed difference for y.
    const u32 cx = (u32)std::floor(std::clamp((view->player.x - left) / unit, 0.0f, (float)(w - 1)));
    const u32 cy = (u32)std::floor(std::clamp((bottom - view->player.y) / unit, 0.0f, (float)(h - 1)));
    if (cx == view->trailCellX && cy == view->trailCellY) return;
    view->trailCellX = cx;
    view->trailCellY = cy;
    view->trailPoints.Truncate(0);
    for (u32 r = 0; r < h; ++r) {
        for (u32 c = 0; c < w; ++c) {
            const u16 cell = cells[r * w + c];
            if (!cell) continue;
            // A cell packs the footprint's place inside itself: the low 6 bits for x and the next
            // 6 for y, each 0 to 63 mapped to 0 to 1. The value 2016 is 31 * 64 + 32, so it lies
            // at about 0.51 and 0.49 of the cell. Zero means no footprint and was skipped above.
            const float mx = (float)(cell & 63) / 63, my = (float)(cell >> 6 & 63) / 63;
            view->trailPoints.Add({left + (c + mx) * unit, bottom - (r + my) * unit});
        }
    }
    // 16-bit indices: at most 16384 quads.
    const u32 count = std::min(view->trailPoints.Count(), 16384u);
    // With no points the model is hidden and the dynaset left untouched, so old footprints are not
    // drawn and no empty lock is made.
    GrModelSetVisible(view->trailModel, count ? 1 : 0);
    if (!count) return;
    GmMapTileGridVertex *v = (GmMapTileGridVertex *)GrDynasetLockVertices(view->trailDynaset, 4 * count);
    for (u32 i = 0; i < count && v; ++i) {
        const float x = view->trailPoints[i].x, y = view->trailPoints[i].y;
        // An 8 x 8 pixel quad centred on the point, with y negated for view space: the point (100,
        // 200) gives corners from (96, -204) to (104, -196).
        v[4 * i + 0] = {x - 4, -y - 4, 0, 0, 0};
        v[4 * i + 1] = {x + 4, -y - 4, 0, 1, 0};
        v[4 * i + 2] = {x - 4, 4 - y, 0, 0, 1};
        v[4 * i + 3] = {x + 4, 4 - y, 0, 1, 1};
    }
    // The extents handed over span the whole chunk area, so they need no fitting to the points
    // that were just written.
    GrDynasetUnlockVertices(view->trailDynaset, {0, -(float)(view->chunkCY * 512), 0},
                            {(float)(view->chunkCX * 512), 0, 0});
    u16 *indices = GrDynasetLockIndices(view->trailDynaset, 6 * count);
    static const u16 quad[6] = {0, 3, 2, 0, 1, 3};
    for (u32 i = 0; i < count && indices; ++i)
        for (u32 k = 0; k < 6; ++k) indices[6 * i + k] = (u16)(4 * i + quad[k]);
    GrDynasetUnlockIndices(view->trailDynaset);
}

// ---- Draw.

void PushBoundary(GmMapView *view) {
    view->batches.Add(view->renderList.Count());
}

// A null model is dropped here, so a layer that couldn't be built is left out of the picture and
// the queueing code needs no checks. The colour is stored on the model and must be set before the
// list is captured and rendered.
void Append(GmMapView *view, HGrModel model, u32 color) {
    if (!model) return;
    GrModelSetColor(model, color);
    view->renderList.Add(model);
}

void QueueChunks(GmMapView *view, float amount) {
    Append(view, view->parchment, AlphaOverWhite((u32)std::floor(view->m_transparency * 255)));
    PushBoundary(view);
    for (u32 j = 0; j < view->window.countY; ++j) {
        for (u32 i = 0; i < view->window.countX; ++i) {
            const i32 x = view->window.firstX + (i32)i, y = view->window.firstY + (i32)j;
            // The window may start left of or above the map when the visible rectangle reaches
            // past its edge. Such positions must be skipped before the cast, which would turn -1
            // into a huge chunk number.
            if (x < 0 || y < 0) continue;
            const GmMapChunk *chunk = GmMapChunkCacheFind(&view->cache, (u32)x, (u32)y);
            if (!chunk || !chunk->model) continue;
            const float alpha = GmMapChunkAlpha(*chunk, amount, view->m_transparency);
            Append(view, (HGrModel)chunk->model, AlphaOverWhite((u32)std::floor(alpha * 255)));
        }
    }
    PushBoundary(view);
    // The full chunk view prefers slot 0 and falls back to slot 1 when slot 0 is unset. Slot and
    // alpha are kept in the view for GmMapViewDrawQuestMarker, which is called separately.
    view->activeSlot = GmMapPointIsSet({view->slots[0].x, view->slots[0].y}) ? 0 : 1;
    view->markerAlpha = (u32)std::floor(view->m_transparency * 255 * amount);
}

void QueueSatellite(GmMapView *view, float amount) {
    // An amount of 1 means the satellite is shown alone and has to bring the parchment itself.
    // During a blend QueueChunks has already queued the parchment, and the satellite goes over the
    // chunks.
    if (amount == 1) {
        Append(view, view->parchment, AlphaOverWhite((u32)std::floor(view->m_transparency * 255)));
        PushBoundary(view);
    }
    Append(view, view->satellite, AlphaOverWhite((u32)std::floor(view->m_transparency * 255 * amount)));
    PushBoundary(view);
    // During a blend this runs after QueueChunks and replaces its choice: the marker then uses
    // slot 1 and the satellite's share of the alpha.
    view->activeSlot = 1;
    view->markerAlpha = (u32)std::floor(view->m_transparency * 255 * amount);
}

GmMapBorderVertex *BorderGeometry(const GmMapView *view, u16 *indices) {
    const ConstWorldData *row = ConstWorldGet(view->world);
    // The row's width and height fields are used as the right and bottom edges, not as sizes: they
    // go straight into x1 and, negated, into ya. GmMapViewCreate reads them the same way.
    const GmMapViewRect rowRect = {(float)row->left, -(float)row->height, (float)row->width,
                                   -(float)row->top};
    const GmMapViewRect inner = GmMapBorderInner(view->worldRect, view->parchmentCX, view->parchmentCY);
    // The caller owns this array and must free it with delete[]; the indices go into the caller's
    // own buffer, which needs room for GM_MAP_BORDER_INDICES entries.
    GmMapBorderVertex *vertices = new GmMapBorderVertex[GM_MAP_BORDER_VERTICES];
    GmMapBuildGradientFrameGeometry(inner, GmMapBorderWidth(view->worldRect, rowRect), view->outerRect,
                                    vertices, indices);
    return vertices;
}

// Gives loaded chunks in the half-open range new fog geometry and leaves their model, material and
// fade as they are. Chunks that are not loaded yet can be skipped, since ChunkLoad builds their
// mesh from the cells explored at that time.
void RefreshChunkFog(GmMapView *view, i32 left, i32 top, i32 right, i32 bottom) {
    const GmMapExplored explored = GmMapExploredGet();
    for (i32 y = std::max(0, top); y < bottom; ++y) {
        for (i32 x = std::max(0, left); x < right; ++x) {
            GmMapChunk *chunk = GmMapChunkCacheFind(&view->cache, (u32)x, (u32)y);
            if (!chunk || !chunk->model) continue;
            HGrGeoset geoset = ChunkFogGeoset((u32)x, (u32)y, explored);
            if (!geoset) continue;
            GrModelSetSubmodelGeometry((HGrModel)chunk->model, 0, geoset);
            HandleClose(geoset);
        }
    }
}

} // namespace

// ---- Tile grid.

void GmMapTileGridGeometry(const GmMapViewRect &rect, u32 cx, u32, u32 tw, u32 th, bool overlap, u32 tileX,
                           u32 tileY, GmMapTileGridVertex v[4]) {
    // This is the number of view units per texel, taken from the width alone and used for both
    // directions, so texels stay square and the row count isn't needed. A rectangle 4096 wide with
    // 2 tiles of 512 gives 4.
    const float t = (rect.x1 - rect.x0) / (float)(cx * tw);
    const float o = overlap ? 1.0f : 0.0f;
    // Overlapping tiles repeat one texel column and row of their neighbour, so they advance one
    // texel less. In the example above the second tile starts at 511 * 4 = 2044, against 2048
    // without overlap.
    const float width = ((float)tw - o) * t, height = ((float)th - o) * t;
    const float x = rect.x0 + (float)tileX * width, y = rect.yb - (float)tileY * height;
    // Coordinates run from the centre of the first texel to the centre of the last, so filtering
    // doesn't reach past the picture's edge. For overlapping tiles this span is tw - 1 texels,
    // equal to the quad's width, and the shared texels fall on the same spot.
    const float du = 0.5f / (float)tw, dv = 0.5f / (float)th;
    v[0] = {x, y, 0, du, dv};
    v[1] = {x, y - height, 0, du, 1 - dv};
    v[2] = {x + width, y, 0, 1 - du, dv};
    v[3] = {x + width, y - height, 0, 1 - du, 1 - dv};
}

// Needs cx * cy materials in row order, which remain the caller's. The geosets made here are
// closed before returning, whether or not a model came of them.
HGrModel GmMapBuildTileGrid(const GmMapViewRect &rect, u32 cx, u32 cy, u32 tw, u32 th, bool overlap,
                            const HGrMaterial *materials) {
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    TArray<HGrGeoset> geosets;
    for (u32 y = 0; y < cy; ++y) {
        for (u32 x = 0; x < cx; ++x) {
            GmMapTileGridVertex v[4];
            GmMapTileGridGeometry(rect, cx, cy, tw, th, overlap, x, y, v);
            geosets.Add(GrGeosetCreate(4, QUAD_FVF, v, 6, indices, 0));
        }
    }
    bool complete = true;
    // All or nothing: one missing geoset or material gives no model, because geometry and
    // materials are matched by index and a gap can't be passed on.
    for (u32 i = 0; i < geosets.Count(); ++i) complete = complete && geosets[i] && materials[i];
    HGrModel model = complete ? GrModelCreate(geosets.Count(), (const void *const *)geosets.Ptr(), materials,
                                              nullptr, nullptr)
                              : nullptr;
    for (u32 i = 0; i < geosets.Count(); ++i) HandleCloseSafe(geosets[i]);
    if (model) Identity(model);
    return model;
}

// ---- The view.

GmMapView *GmMapViewCreate(u32 world, u32 createFlags) {
    // The parentheses zero the plain fields first. The transparency thus starts at 0, the trail
    // off, the chunk window empty and the player at (0, 0), which GmMapViewSetPlayerPosition takes
    // to mean unset.
    GmMapView *view = new GmMapView();
    const ConstWorldData *row = ConstWorldGet(world);
    view->world = world;
    view->createFlags = createFlags;
    view->parchmentCX = row->parchmentCX;
    view->parchmentCY = row->parchmentCY;
    view->satelliteCX = row->satelliteCX;
    view->satelliteCY = row->satelliteCY;
    view->chunkCX = row->chunkCX;
    view->chunkCY = row->chunkCY;
    // One satellite texel covers 8 map pixels. With 512-pixel chunks, 64 chunks across and 4
    // satellite tiles give 32768 / 8 / 4 = 1024 texels a tile. The division is in integers, and
    // satelliteCX must not be 0.
    view->satelliteTileSize = row->chunkCX * GM_MAP_CHUNK_PIXELS / 8 / row->satelliteCX;
    view->fogRamp = LoadArt(GM_MAP_FOG_RAMP_FILE, 16);
    // The view is the context of the callbacks, so it must stay at this address until the cache is
    // destroyed. ChunkOpen and ChunkLoad read the world and the fog ramp from it, and both are set
    // before the first tick.
    const GmMapChunkSource source = {view, ChunkOpen, ChunkIsReady, ChunkLoad, ChunkClose, ChunkRelease};
    GmMapChunkCacheCreate(&view->cache, source, view->chunkCX, view->chunkCY);
    view->worldRect = {(float)row->left, -(float)row->height, (float)row->width, -(float)row->top};
    view->outerRect = view->worldRect;
    view->zoomBlend = 1;
    view->markerScale = 1;
    view->questId = -1;
    // Slot 2 doesn't exist and means that nothing has been chosen yet: GmMapViewDrawQuestMarker
    // does nothing until GmMapViewDraw has queued a layer.
    view->activeSlot = 2;
    view->frontierWorld = world;

    BuildOverlays(view);
    GmMapViewBuildBorder(view);
    BuildParchment(view);
    BuildSatellite(view);
    view->frontier = GmMapFrontierCreate();
    GmMapFrontierSetUp(view->frontier, world);
    BuildFrontierModels(view);
    BuildTrail(view);
    BuildMarker(view);
    // The leading 0 of the batch list; without it the first draw would have no start for its first
    // batch.
    PushBoundary(view);
    // An update with no elapsed time gives the scrolling overlays their texture transforms before
    // anything is drawn.
    GmMapViewUpdate(view, 0);
    return view;
}

void GmMapViewDestroy(GmMapView *view) {
    if (!view) return;
    // The cache goes first, while the view it uses as its callbacks' context is still whole.
    GmMapChunkCacheDestroy(&view->cache);
    HandleCloseSafe(view->fogRamp);
    Release(&view->overlayA);
    Release(&view->overlayB);
    Release(&view->overlayC);
    Release(&view->border);
    HandleCloseSafe(view->borderRamp);
    HandleCloseSafe(view->borderMaterial);
    ReleaseFrontierModels(view);
    if (view->frontier) GmMapFrontierDestroy(view->frontier);
    Release(&view->trailModel);
    HandleCloseSafe(view->trailDynaset);
    Release(&view->parchment);
    Release(&view->satellite);
    for (u32 i = 0; i < view->satelliteTextures.Count(); ++i) HandleCloseSafe(view->satelliteTextures[i]);
    for (GmMapMarkerSlot &slot : view->slots) Release(&slot.model);
    delete view;
}

void GmMapViewUpdate(GmMapView *view, float elapsed) {
    GmMapChunkCacheTick(&view->cache, elapsed, view->window);
    ScrollOverlays(view);
    GmMapMarkerSlot &spinning = view->slots[1];
    if (GmMapPointIsSet({spinning.x, spinning.y})) {
        // The marker in slot 1 turns by PI / 8 a second, a full turn in 16 seconds. fmod keeps the
        // sign, so a negative rest is lifted by a full turn and the angle stays from 0 up to 2 PI:
        // from 0, two seconds give -0.785 and then 5.498.
        spinning.angle -= elapsed * PI / 8;
        spinning.angle = std::fmod(spinning.angle, 2 * PI);
        if (spinning.angle < 0) spinning.angle += 2 * PI;
    }
}

void GmMapViewSetVisibleRect(GmMapView *view, const float r[4]) {
    const float w = r[2] - r[0], h = r[3] - r[1];
    const GmMapChunkWindow window = GmMapChunkWindowOf(r[0], r[1], r[2], r[3]);
    // The counts follow the size only when it really changes. Panning can alter the computed size
    // by a rounding error, and just above a multiple of 512 that would add a column: a width of
    // 1024 gives 3 chunks, a trace more gives 4. The first chunk is updated on each call.
    if (std::fabs(w - view->visibleW) > 0.01f || std::fabs(h - view->visibleH) > 0.01f) {
        view->visibleW = w;
        view->visibleH = h;
        view->window.countX = window.countX;
        view->window.countY = window.countY;
    }
    view->originX = r[0];
    view->originY = r[1];
    view->window.firstX = window.firstX;
    view->window.firstY = window.firstY;
    // Refreshing here opens chunks that have just come into view without waiting for the next
    // tick; later ticks reuse the stored window.
    GmMapChunkCacheRefresh(&view->cache, view->window.firstX, view->window.firstY, view->window.countX,
                           view->window.countY);
}

void GmMapViewSetDrawRect(GmMapView *view, const float r[4]) {
    for (u32 i = 0; i < 4; ++i) view->drawRect[i] = r[i];
    const GmMapViewRect old = view->outerRect;
    // The outer rectangle is joined with the draw rectangle and so only grows here, which limits
    // border rebuilds to draws that reach further out than before. GmMapViewSetWorldRect sets it
    // back. The y values are negated and change places: the map's top, r[1], becomes yb.
    view->outerRect = {std::min(old.x0, r[0]), std::min(old.ya, -r[3]), std::max(old.x1, r[2]),
                       std::max(old.yb, -r[1])};
    const bool changed = old.x0 != view->outerRect.x0 || old.ya != view->outerRect.ya ||
                         old.x1 != view->outerRect.x1 || old.yb != view->outerRect.yb;
    if (changed && view->border) GmMapViewBuildBorder(view);
}

void GmMapViewSetWorldRect(GmMapView *view, const float r[4]) {
    const GmMapViewRect rect = {r[0], -r[3], r[2], -r[1]};
    const auto same = [](const GmMapViewRect &a, const GmMapViewRect &b) {
        return a.x0 == b.x0 && a.ya == b.ya && a.x1 == b.x1 && a.yb == b.yb;
    };
    // The outer rectangle is compared as well, because GmMapViewSetDrawRect may have widened it:
    // setting the same world rectangle again must still pull the border back.
    const bool changed = !same(rect, view->worldRect) || !same(rect, view->outerRect);
    view->worldRect = rect;
    view->outerRect = rect;
    if (changed && view->border) GmMapViewBuildBorder(view);
}

void GmMapViewSetAreaRect(GmMapView *view, const GmMapRect &rect) {
    view->area = rect;
}

void GmMapViewSetTransparency(GmMapView *view, float transparency) {
    // A value outside 0 to 1 is reported and the previous one kept. The alphas computed while
    // drawing rely on this range to stay within 0 to 255.
    if (!CHECKMSG_REPORT(transparency >= 0.0f && transparency <= 1.0f,
                         "m_transparency >= 0.0f && m_transparency <= 1.0f"))
        return;
    view->m_transparency = transparency;
}

void GmMapViewSetZoomBlend(GmMapView *view, float amount) {
    if (!CHECKMSG_REPORT(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f")) return;
    view->zoomBlend = amount;
}

void GmMapViewSetMarkerScale(GmMapView *view, float scale) {
    view->markerScale = scale;
}

void GmMapViewSetTrailEnabled(GmMapView *view, i32 enabled) {
    view->trailEnabled = enabled ? 1 : 0;
    view->trailCellX = view->trailCellY = ~0u; // rebuilt on the next draw
}

void GmMapViewSetPlayerPosition(GmMapView *view, const GmMapPoint &point) {
    // The first real position sets the quest marker again with its own values, so that the arrow
    // angle is computed from the player instead of from (0, 0). Later moves leave the angle as it
    // is until the next GmMapViewSetQuestMarker.
    const bool wasUnset = view->player.x == 0 && view->player.y == 0;
    view->player = point;
    if (wasUnset)
        GmMapViewSetQuestMarker(view, view->questId, {view->slots[0].x, view->slots[0].y},
                                {view->slots[1].x, view->slots[1].y});
}

float GmMapMarkerArrowAngle(const GmMapPoint &p0, const GmMapPoint &player, const GmMapRect &area) {
    const float cx = p0.x - (float)(area.left + area.right) / 2,
                cy = p0.y - (float)(area.top + area.bottom) / 2;
    const float dx = p0.x - player.x, dy = p0.y - player.y;
    // The arrow normally follows the line from the area's centre to the marker, and the line from
    // the player when the two point more than 90 degrees apart. In an area 0 to 100 both ways, a
    // marker at (80, 50) and a player at (90, 60) give (30, 0) and (-10, -10); their product is
    // -300, so the player's line is used and the angle is 135 degrees.
    const bool useD = dx * cx + dy * cy < 0;
    // y is negated because map y grows downward: a marker straight above the centre gives PI / 2.
    return std::atan2(-(useD ? dy : cy), useD ? dx : cx);
}

void GmMapViewSetQuestMarker(GmMapView *view, i32 questId, const GmMapPoint &p0, const GmMapPoint &p1) {
    view->questId = questId;
    view->slots[0].x = p0.x;
    view->slots[0].y = p0.y;
    view->slots[1].x = p1.x;
    view->slots[1].y = p1.y;
    // The angle stays 0 unless the marker and the area are both set, so the area and the player
    // position should be in place before the marker is. Slot 1's angle is left alone and goes on
    // turning from where it was.
    view->slots[0].angle = 0;
    if (GmMapPointIsSet(p0) && !GmMapRectIsEmpty(view->area))
        view->slots[0].angle = GmMapMarkerArrowAngle(p0, view->player, view->area);
    for (u32 i = 0; i < 2; ++i) {
        GmMapMarkerSlot &slot = view->slots[i];
        if (!slot.model) continue;
        const bool set = GmMapPointIsSet({slot.x, slot.y});
        GrModelSetVisible(slot.model, set ? 1 : 0);
        if (!set) continue;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The texture holds two pictures side by side: slot 0 shows its right half, u from 0.5 to
        // 1, and slot 1 its left half, u from 0 to 0.5.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {i == 0 ? 0.5f : 0.0f, 0, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, 1, 1});
        GrModelSetTextureTransform(slot.model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void GmMapViewClearQuestMarker(GmMapView *view) {
    GmMapViewSetQuestMarker(view, -1, {INF, INF}, {INF, INF});
}

void GmMapViewRefreshFrontiers(GmMapView *view) {
    // The old models go first, since BuildFrontierModels asserts an empty list.
    ReleaseFrontierModels(view);
    if (view->frontier) GmMapFrontierReloadControlPoints(view->frontier, view->frontierWorld);
    BuildFrontierModels(view);
}

// One change of explored cells touches two layers of different scale, so the map-pixel rectangle
// is turned into a range of chunks and a range of satellite texels.
void GmMapViewUpdateExplored(GmMapView *view, const float r[4]) {
    const GmMapFogUpdateRects rects = GmMapFogUpdateRectsOf(r[0], r[1], r[2], r[3]);
    RefreshChunkFog(view, rects.chunkLeft, rects.chunkTop, rects.chunkRight, rects.chunkBottom);
    GmMapViewFillSatelliteFog(view, rects.texelLeft, rects.texelTop, rects.texelRight, rects.texelBottom);
}

void GmMapViewFillSatelliteFog(GmMapView *view, i32 left, i32 top, i32 right, i32 bottom) {
    const u32 size = view->satelliteTileSize;
    // The explored cells are converted to the layer's width in texels, so they can be read in the
    // same units as the patches.
    const GmMapExplored explored = GmMapExploredForLayer(GmMapExploredGet(), view->satelliteCX * size);
    TArray<GmMapFogPatch> patches;
    // The rectangle may cross tile borders; it is cut into patches, each of which names one tile
    // and a place inside it.
    GmMapFogPlanPatches(left, top, right, bottom, size, view->satelliteCX, view->satelliteCY, &patches);
    for (u32 i = 0; i < patches.Count(); ++i) {
        const GmMapFogPatch &patch = patches[i];
        HGrTexture tile =
            patch.tile < view->satelliteTextures.Count() ? view->satelliteTextures[patch.tile] : nullptr;
        if (!tile) continue;
        void **image = GrImageAlloc(GR_FORMAT_DXT3, ImgDims{patch.width, patch.height}, 1, nullptr);
        if (!image) continue;
        GmMapFogFillPatch(explored, patch, (u8 *)image[0]);
        HGrTexture texture =
            GrTextureCreate(image, GR_FORMAT_DXT3, ImgDims{patch.width, patch.height}, 1, 50);
        if (texture) {
            // Copies the patch's alpha into the tile while the satellite picture's colour is
            // preserved. The copied size is separate from the image's size, so the image may be
            // larger than the part that is used.
            GrTextureBltRect(tile, ImgPoint{patch.destX, patch.destY}, texture,
                             ImgRect{0, 0, patch.copyWidth, patch.copyHeight}, 0, GR_BLT_PRESERVE_DEST_RGB);
            HandleClose(texture);
        }
        // This texture was created without the ownership flag that ChunkLoad uses, so the image is
        // freed here whether or not the texture was made.
        GrImageFree(image);
    }
}

// The first call makes the ramp, the material and the model; later calls swap the geometry only.
// The setters call it just when a border exists, so a border that could not be made at creation is
// not tried again by them.
void GmMapViewBuildBorder(GmMapView *view) {
    u16 indices[GM_MAP_BORDER_INDICES];
    GmMapBorderVertex *vertices = BorderGeometry(view, indices);
    HGrGeoset geoset =
        GrGeosetCreate(GM_MAP_BORDER_VERTICES, QUAD_FVF, vertices, GM_MAP_BORDER_INDICES, indices, 0);
    delete[] vertices;
    if (!geoset) return;
    if (view->border) {
        GrModelSetSubmodelGeometry(view->border, 0, geoset);
        HandleClose(geoset);
        return;
    }
    u8 ramp[GM_MAP_BORDER_RAMP * GM_MAP_BORDER_RAMP];
    for (u32 i = 0; i < GM_MAP_BORDER_RAMP; ++i)
        for (u32 j = 0; j < GM_MAP_BORDER_RAMP; ++j)
            ramp[i * GM_MAP_BORDER_RAMP + j] = GmMapBorderRampTexel(i);
    const void *bits[1] = {ramp};
    view->borderRamp =
        GrTextureCreate(bits, GR_FORMAT_L8, ImgDims{GM_MAP_BORDER_RAMP, GM_MAP_BORDER_RAMP}, 1, 32);
    view->borderMaterial = OneLayer(view->borderRamp, GR_TEXOP_MODULATE_INV, 154, -1, MATERIAL_FLAGS, 15);
    if (view->borderMaterial) {
        const void *geometry[1] = {geoset};
        view->border = GrModelCreate(1, geometry, &view->borderMaterial, nullptr, nullptr);
        if (view->border) Identity(view->border);
    }
    HandleClose(geoset);
}

void GmMapViewDraw(GmMapView *view) {
    // The footprints are brought up to date before the render list is filled, because this can
    // change the trail model's geometry and visibility.
    UpdateTrail(view);
    const float *d = view->drawRect;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the bottom left corner of the draw rectangle to the origin, where the projection
    // begins. For {100, 200, 500, 600} the map point (100, 600) is (100, -600) in view space and
    // lands on (0, 0), while (500, 200) lands on (400, 400).
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-d[0], d[3], 0.5f});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, d[2] - d[0], d[3] - d[1]}, 1);

    const u32 a = (u32)std::floor(view->m_transparency * 255);
    const float b = view->zoomBlend;
    if (b == 0) {
        QueueSatellite(view, 1);
    } else {
        // The fourth root brings the chunks in early in the blend: at 0.0625 they already have
        // half their alpha, while the satellite over them still has 0.9375.
        QueueChunks(view, std::sqrt(std::sqrt(b)));
        if (b < 1) QueueSatellite(view, 1 - b);
    }
    for (u32 i = 0; i < view->frontierModels.Count(); ++i)
        Append(view, view->frontierModels[i], AlphaOverWhite(a));
    PushBoundary(view);
    const u32 g = (u32)std::floor(b * 255 * view->m_transparency);
    Append(view, view->overlayC, AllBytes(g));
    if (view->createFlags & GM_MAP_VIEW_OVERLAYS) {
        // Overlay A is full up to a blend of 0.75 and gone from 0.95 on; 0.85 gives 0.5. The other
        // overlays and the trail go the other way, growing with the blend.
        const float k = std::clamp(1 - (b - 0.75f) / 0.2f, 0.0f, 1.0f);
        Append(view, view->overlayB, AllBytes(g));
        Append(view, view->overlayA, AlphaOverWhite((u32)std::floor(k * 255 * view->m_transparency)));
    }
    if (view->trailEnabled) Append(view, view->trailModel, AllBytes(g));
    Append(view, view->border, AllBytes(a));
    PushBoundary(view);

    GrModelCaptureViewArray(view->renderList.Count(), view->renderList.Ptr());
    for (u32 i = 0; i + 1 < view->batches.Count(); ++i) {
        const u32 first = view->batches[i], end = view->batches[i + 1];
        // An empty batch is skipped, as happens when no chunk of the window has a model yet.
        if (end > first) GrDeviceRenderModels(nullptr, end - first, view->renderList.Ptr() + first, 0);
    }
    // The lists are emptied and given their leading 0 again, so the next draw starts in the same
    // state as the first one.
    view->renderList.Truncate(0);
    view->batches.Truncate(0);
    PushBoundary(view);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

u32 GmMapMarkerAlpha(u32 alpha, float zoomBlend, float d2) {
    const float fade = GM_MAP_MARKER_FADE_PIXELS;
    // Fades the marker in proportion to its distance within 36 pixels: alpha 200 at distance 18
    // (d2 of 324) gives 100. At exactly 36 the result is the full alpha, so there is no jump at
    // the limit. The root is taken only inside it.
    if (zoomBlend == 1 && d2 <= fade * fade) return (u32)std::floor((float)alpha * std::sqrt(d2) / fade);
    return alpha;
}

// Draws the slot and alpha chosen by the last GmMapViewDraw, so it belongs after that call. It
// sets up the same view and projection again, since GmMapViewDraw has popped its own.
void GmMapViewDrawQuestMarker(GmMapView *view) {
    if (view->activeSlot > 1) return;
    GmMapMarkerSlot &slot = view->slots[view->activeSlot];
    if (!slot.model || !GmMapPointIsSet({slot.x, slot.y})) return;
    const float *d = view->drawRect;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-d[0], d[3], 0.5f});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, d[2] - d[0], d[3] - d[1]}, 1);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The steps take effect on the quad in reverse order: it is turned about its centre, enlarged
    // to 24 map pixels times the marker scale, and then moved to its place. Another order would
    // make the marker swing around the map's origin or scale its position. The result is stored on
    // the model before the capture.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {slot.x, -slot.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, 24 * view->markerScale);
    GrTransformRotate(GR_TRANSFORM_WORLD, slot.angle, {0, 0, -1});
    GrModelSetTransform(slot.model, 0);
    const float dx = slot.x - view->player.x, dy = slot.y - view->player.y;
    const u32 alpha = GmMapMarkerAlpha(view->markerAlpha, view->zoomBlend, dx * dx + dy * dy);
    GrModelSetColor(slot.model, AlphaOverWhite(alpha));
    GrModelCaptureView(slot.model);
    GrDeviceRenderModels(nullptr, 1, &slot.model, 0);
    // The three matrix stacks are popped in the reverse order of their pushes, which gives the
    // caller its transforms back.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
