/*
 * Keeps the texturing state of a terrain and turns the finished images of a chunk into its light
 * map texture and material. The terrain's tasks reach it through a table of functions: preparing
 * caches the corner order of one chunk, each numbered phase goes out to its shadow, light, blend
 * or mip step, and finishing wraps the resulting images as textures and hands them to the chunk.
 * The steps share one TrnTexWork with a single set of scratch images and one corner-order cache,
 * so chunks pass through it one at a time, and an abort frees the images. Setters change the
 * shared parameters and refresh the window so that its chunks are textured again under the new
 * values.
 */
#include "engine/map/terrain/trntex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grmodel.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnshaders.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>
#include <cstring>

namespace {

// Fails the assertion when TrnTexInit has not run or TrnTexTerm already has, since the work exists
// only between the two.
TrnTexWork *Work(TrnTerrain *terrain) {
    ASSERTMSG(terrain->tex.work, "work");
    return terrain->tex.work;
}

// Takes the handle by address so that it can be nulled after closing, which makes a second close
// of the same variable do nothing.
void CloseTexture(HGrTexture *texture) {
    if (*texture) HandleClose(*texture);
    *texture = nullptr;
}

void CheckClient(const TrnTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// A refusal leaves the allowance as it was. Callers charge before they touch any state, so a step
// that returns false can simply be called again with a larger allowance.
bool Charge(i64 *allowance, i64 cost) {
    if (*allowance < cost) return false;
    *allowance -= cost;
    return true;
}

// A retexture setter's frame: flush, change, refresh the window's textures, flush.
template <typename Change> void Retexture(TrnTerrain *terrain, Change change) {
    TerrainFlush(terrain);
    change();
    TerrainRefreshRect(terrain, terrain->update.window, 0);
    TerrainFlush(terrain);
}

// ---- materials -----------------------------------------------------------------------------------------

struct Layers {
    // The arrays hold five layers and Add does not check the count. The longest list built here
    // has four: three atlas layers and one layer over them.
    u32 count = 0;
    HGrTexture textures[5];
    u32 ops[5], flags[5];
    i32 sets[5], transforms[5];

    // transform: the chunk model's texture-transform slot the layer's coordinates pass through, or -1.
    void Add(HGrTexture texture, u32 op, u32 flagWord, i32 set, i32 transform = -1) {
        textures[count] = texture;
        ops[count] = op;
        // The transform flag is set just for layers that name a slot. Slot 0 is a valid one, which
        // is why -1 stands for none.
        flags[count] = transform >= 0 ? flagWord | GR_TEXFLAG_TRANSFORM : flagWord;
        sets[count] = set;
        transforms[count] = transform;
        ++count;
    }
    HGrMaterial Create() const {
        return GrMaterialCreate(count, textures, ops, flags, sets, transforms, 0, GR_SORT_OPAQUE);
    }
};

// Made on first use and then kept by the work until TrnTexTerm. The caller borrows the handle and
// must not close it.
HGrTexture FlatTexture(TrnTexWork *work) {
    if (!work->flatTexture) work->flatTexture = GrTextureCreateSolidColor(0);
    return work->flatTexture;
}

// The ground of the material: the chunk texture (coordinate set 0), or the three atlas layers of a
// high-detail chunk (sets 0 to 2, each over the layer below by its alpha). The ground of a chunk is its own
// texture in either texturing mode: the terrain-wide transform the stretched mode gives each chunk model
// would show a corner of it magnified.
void AddGround(Layers *layers, const TrnTexState &state, bool highDetail, HGrTexture ground) {
    const u32 flags = state.materialFlags;
    if (highDetail) {
        layers->Add(ground, GR_TEXOP_LOAD, flags, 0);
        layers->Add(ground, GR_TEXOP_BLEND_ALPHA, flags, 1);
        layers->Add(ground, GR_TEXOP_BLEND_ALPHA, flags, 2);
    } else {
        layers->Add(ground, GR_TEXOP_LOAD, flags, 0);
    }
}

// The light map's coordinate set: the chunk-relative one.
i32 LightSet(bool highDetail) {
    return highDetail ? 3 : 0;
}

// The fixed-function layer form: the ground, then the light map (the shadow colour over the ground by the
// shadow strength in its alpha), or the second texture of the display mode.
HGrMaterial LayerMaterial(const TrnTexState &state, bool highDetail, HGrTexture ground, HGrTexture second,
                          u32 secondOp) {
    Layers layers;
    AddGround(&layers, state, highDetail, ground);
    // Without a second texture the material is the ground alone, which is what a chunk without a
    // light map gets.
    if (second) layers.Add(second, secondOp, state.materialFlags, LightSet(highDetail));
    return layers.Create();
}

// The standard material of a chunk: on a device with pixel shaders the stored block of the kind unless an
// earlier one failed to validate (the block's fixed-function layers stand in when the device refuses its
// shader technique), else the layer form.
HGrMaterial StandardMaterial(TrnTexState *state, bool highDetail, HGrTexture ground, HGrTexture lightMap) {
    TrnTexWork *work = state->work;
    // Taken by reference because the outcome of the attempt is written back. High-detail and
    // standard chunks keep separate flags, so a failure of one kind does not stop the other from
    // trying.
    u32 &kind = work->materialKinds[highDetail ? TRN_MATERIAL_HIGH_DETAIL : TRN_MATERIAL_STANDARD];
    // The shader block samples the light map, so a chunk without one goes straight to the layer
    // form. The device must exist before its capabilities are asked for.
    if ((kind & 1) && lightMap && GrDeviceExists() &&
        (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & TRN_CAPS_PIXEL_SHADER)) {
        const HGrTexture textures[4] = {ground, highDetail ? ground : lightMap, ground, lightMap};
        HGrMaterial material =
            TrnShaderMaterialCreate(highDetail ? TRN_SHADER_HIGH_DETAIL : TRN_SHADER_STANDARD, textures);
        if (material) {
            kind |= 2;
            return material;
        }
        // Clearing both bits sends later chunks of this kind straight to the layer form instead of
        // repeating an attempt that failed.
        kind &= ~3u;
    }
    return LayerMaterial(*state, highDetail, ground, lightMap, GR_TEXOP_BLEND_ALPHA);
}

// The shine material of a chunk, or null when it cannot be made (the caller takes the standard one): the
// stored block with the shine texture from texture quality 3 up, else with the cube map alone, reflecting the
// map's cube map nearest the chunk's top-left corner at its lowest point (a white cube when there is none).
HGrMaterial ShineMaterial(TrnTexState *state, const TrnChunk *chunk, bool highDetail, HGrTexture ground,
                          HGrTexture lightMap) {
    TrnTexWork *work = state->work;
    u32 &kind = work->materialKinds[TRN_MATERIAL_SHINE];
    // These early returns leave the flags alone: a missing light map or device says nothing about
    // the shader, so a later chunk may still try it.
    if (!(kind & 1) || !lightMap || !GrDeviceExists()) return nullptr;
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (!(caps & TRN_CAPS_PIXEL_SHADER) || !(caps & TRN_CAPS_VERTEX_SHADER)) return nullptr;
    // Stands in when SeamShine loaded no texture. The work keeps it, so it is made once and serves
    // until SeamShine replaces it or TrnTexTerm closes it.
    if (!work->shineTexture) work->shineTexture = GrTextureCreateSolidColor(highDetail ? 0xFF0000FF : 0xFF8080FF);
    HGrTexture cube = nullptr;
    // The map's cube and the shared white cube are both duplicated, so that the one HandleClose
    // after the material is made suits either case and leaves the owner's handle open.
    if (MapGetCurrent())
        if (HGrTextureCube nearest = MapGetNearestCubeMap({chunk->worldX0, chunk->worldTop, chunk->maxZ}))
            cube = (HGrTexture)HandleDuplicate(nearest);
    if (!cube) {
        if (!work->whiteCube) work->whiteCube = (HGrTexture)GrTextureCubeCreateSolidColor(0xFFFFFFFF, 0);
        cube = (HGrTexture)HandleDuplicate(work->whiteCube);
    }
    const bool withShine = state->quality >= 3;
    TrnShaderMaterial which;
    HGrTexture textures[6];
    if (highDetail) {
        which = withShine ? TRN_SHADER_SHINE_HIGH : TRN_SHADER_SHINE_HIGH_CUBE;
        const HGrTexture list[6] = {ground, ground, ground, lightMap, cube, work->shineTexture};
        for (u32 i = 0; i < 6; ++i) textures[i] = list[i];
    } else {
        which = withShine ? TRN_SHADER_SHINE : TRN_SHADER_SHINE_CUBE;
        // The order of the list is the order of the block's texture slots. Below quality 3 the
        // cube map also takes the slot of the shine texture, and the two unused places are filled
        // with null.
        const HGrTexture list[6] = {ground, lightMap, withShine ? work->shineTexture : cube, cube, nullptr, nullptr};
        for (u32 i = 0; i < 6; ++i) textures[i] = list[i];
    }
    HGrMaterial material = TrnShaderMaterialCreate(which, textures);
    HandleClose(cube);
    // The result is remembered for the kind as a whole. After a failure both bits are clear, and
    // later chunks that would shine fall through to the standard material without another attempt.
    if (material)
        kind |= 2;
    else
        kind &= ~3u;
    return material;
}

// Display modes 0 and 2: the shine material where the chunk shines (a shine strength, and ground at or below
// the shine height), else the standard one; mode 2 takes the flat material where mode 0 would shine.
HGrMaterial NormalMaterial(TrnTexState *state, const TrnChunk *chunk, bool highDetail, HGrTexture ground,
                           HGrTexture lightMap, bool noShine) {
    // The negated maxZ is the height of the chunk's lowest point. With maxZ = -30 that point is at
    // 30, so a shine height of 20 gives no shine and one of 40 does. Equal heights shine.
    const bool shines = state->shineStrength != 0 && !(state->shineHeight < -chunk->maxZ);
    if (shines && noShine) return LayerMaterial(*state, highDetail, ground, FlatTexture(state->work), GR_TEXOP_BLEND_ALPHA);
    // A null shine material is not an error here: the chunk falls through to the standard one.
    if (shines)
        if (HGrMaterial material = ShineMaterial(state, chunk, highDetail, ground, lightMap)) return material;
    return StandardMaterial(state, highDetail, ground, lightMap);
}

} // namespace

// ---- life ------------------------------------------------------------------------------------------------

void TrnTexInit(TrnTexState *state) {
    TrnTexWork *work = NEWZERO(TrnTexWork);
    work->m_displayMode = TRN_DISPLAY_NORMAL;
    work->m_overlayTexture = work->flatTexture = work->shineTexture = work->whiteCube = nullptr;
    work->atlas.texture = nullptr;
    TrnAtlasLayout(&work->atlas, 0);
    work->random.Seed(0);
    // No chunk has the position -1, so the first TrnTexPrepare always computes its bytes.
    work->preparedX = work->preparedY = -1;
    work->m_lightMap = work->m_loResBuffer = nullptr;
    work->lightMapSide = work->loResSide = 0;
    // Bit 0 alone means the shader material may be tried and has not yet validated.
    for (u32 &kind : work->materialKinds) kind = 1;
    state->work = work;
}

// May be called on a state without work, and a second call does nothing because the pointer is
// nulled at the end. The images, textures and atlas have to go before the work that holds their
// handles.
void TrnTexTerm(TrnTexState *state) {
    TrnTexWork *work = state->work;
    if (!work) return;
    TrnTexFreeImages(state);
    CloseTexture(&work->m_overlayTexture);
    CloseTexture(&work->flatTexture);
    CloseTexture(&work->shineTexture);
    CloseTexture(&work->whiteCube);
    TrnAtlasDestroy(&work->atlas);
    delete work;
    state->work = nullptr;
}

// Frees just those images that no texture has taken over. Finishing nulls each pointer when it
// hands the image on, so an image is never freed both here and by its texture.
void TrnTexFreeImages(TrnTexState *state) {
    TrnTexWork *work = state->work;
    if (!work) return;
    if (work->m_lightMap) GrImageFree(work->m_lightMap);
    if (work->m_loResBuffer) GrImageFree(work->m_loResBuffer);
    work->m_lightMap = work->m_loResBuffer = nullptr;
}

void TrnTexSeed(TrnTexState *state, u32 chunkX, u32 chunkY) {
    // The shift binds tighter than the exclusive or: chunk (3, 5) seeds with 0x30005. Seeding by
    // position lets a chunk draw the same random sequence each time it is textured, provided the
    // draws come in the same order.
    state->work->random.Seed(chunkX << 16 ^ chunkY);
}

// ---- tile texture set ------------------------------------------------------------------------------------

void TrnTexBuildTileSet(TrnTerrain *terrain, u32 count, const wchar *const *names) {
    TrnTexWork *work = Work(terrain);
    // More names than the atlas holds are refused by the import; never more reach here.
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    TArray<HFile> files(64);
    files.SetCount(count);
    for (u32 i = 0; i < count; ++i) {
        files[i] = nullptr;
        // An index equal to i means that no earlier tile has this name.
        u32 earlier = i;
        // Names are compared without regard to case, and a repeated name shares the handle of its
        // first use instead of opening the file again. If that first open failed, the repeat
        // shares the null as well.
        for (u32 j = 0; j < i; ++j)
            if (names[j] && names[i] && !StrCmpI(names[j], names[i])) {
                earlier = j;
                break;
            }
        if (earlier != i) {
            files[i] = files[earlier];
            continue;
        }
        if (!names[i]) continue;
        HFile file = FileOpen(names[i], FILE_OPEN_READ, nullptr);
        if (file) {
            // The file is first opened for reading, then again with write access. The read-only
            // handle is kept when the second open fails, so a write-protected file still serves as
            // a tile.
            if (HFile writable = FileOpen(names[i], FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr)) {
                HandleClose(file);
                file = writable;
            }
        }
        files[i] = file;
    }
    // The colours are refilled in step with the tiles, one entry per tile index. TrnTexTileColor
    // relies on this when it looks up a colour by the tile of the map.
    work->tileColors.SetCount(0);
    // An empty set still gets one solid tile, so the atlas and the colour list have an entry for
    // tile 0.
    if (!count) {
        TrnAtlasReset(&work->atlas, 1);
        TrnTileTexture *record = (TrnTileTexture *)ALLOC(sizeof(TrnTileTexture));
        *record = {};
        TrnTileTextureCreateSolid(record);
        work->tileColors.Add(record->averageColor);
        TrnAtlasPlaceTile(&work->atlas, record);
    } else {
        TrnAtlasReset(&work->atlas, count);
        for (u32 i = 0; i < count; ++i) {
            TrnTileTexture *record = (TrnTileTexture *)ALLOC(sizeof(TrnTileTexture));
            // A tile without a name or file still gets its record, because skipping it would shift
            // the index of each tile after it.
            TrnTileTextureCreate(record, names[i] ? names[i] : u"", files[i]);
            work->tileColors.Add(record->averageColor);
            TrnAtlasPlaceTile(&work->atlas, record);
        }
    }
    // Closes a shared handle once, at its first index. With the names a, b, A the third entry
    // equals the first, so it is closed at index 0 and skipped at 2. Closed values stay in the
    // list because the comparison still needs them.
    for (u32 i = 0; i < count; ++i) {
        bool first = files[i] != nullptr;
        for (u32 j = 0; j < i && first; ++j)
            if (files[j] == files[i]) first = false;
        if (first) HandleClose(files[i]);
    }
}

// ---- corner order ----------------------------------------------------------------------------------------

u8 TrnCornerOrder(const u8 types[4]) {
    u32 slot[4] = {0, 1, 2, 3}; // A, B, S, D
    auto step = [&](u32 a, u32 b) {
        if (types[slot[a]] > types[slot[b]]) {
            const u32 t = slot[a];
            slot[a] = slot[b];
            slot[b] = t;
        }
    };
    step(0, 1);
    step(0, 2);
    step(0, 3);
    step(1, 2);
    step(1, 3);
    step(2, 3);
    return (u8)(slot[0] | slot[1] << 2 | slot[2] << 4 | slot[3] << 6);
}

void TrnTexPrepare(TrnTexState *state, TrnTerrain *terrain, u32 chunkX, u32 chunkY) {
    TrnTexWork *work = state->work;
    // The cache is keyed by chunk position alone. Changed tiles or tile types under the prepared
    // chunk are not noticed here, so whoever changes them has to reset preparedX or preparedY to
    // get new bytes.
    if (work->preparedX == (s32)chunkX && work->preparedY == (s32)chunkY) return;
    TrnMapMgr &mgr = terrain->mapMgr;
    ASSERTMSG(mgr.tileTypes.Count(), "tileTypes");
    const u32 typeCount = mgr.tileTypes.Count();
    const u32 x0 = chunkX * CHUNK_SIZE, y0 = chunkY * CHUNK_SIZE;
    for (u32 y = 0; y < CHUNK_SIZE; ++y)
        for (u32 x = 0; x < CHUNK_SIZE; ++x) {
            u8 types[4];
            for (u32 k = 0; k < 4; ++k) {
                // Bit 0 of k steps right and bit 1 steps down, which gives the corner numbering
                // TrnCornerOrder expects. The last column and row read one grid point past the
                // chunk, into its neighbour.
                const u32 tile = mgr.tiles.At(x0 + x + (k & 1), y0 + y + (k >> 1));
                // A tile index beyond the type table counts as type 0.
                types[k] = tile < typeCount ? mgr.tileTypes[tile] : 0;
            }
            work->cornerOrder[y * CHUNK_SIZE + x] = TrnCornerOrder(types);
        }
    // Recorded after the loop, once the whole table belongs to this chunk.
    work->preparedX = (s32)chunkX;
    work->preparedY = (s32)chunkY;
}

// ---- finishing -------------------------------------------------------------------------------------------

HGrMaterial TrnTexMakeMaterial(TrnTexState *state, TrnTerrain *terrain, const TrnChunk *chunk, bool highDetail,
                               HGrTexture ground, HGrTexture lightMap) {
    (void)terrain;
    TrnTexWork *work = state->work;
    switch (work->m_displayMode) {
    case TRN_DISPLAY_NORMAL: return NormalMaterial(state, chunk, highDetail, ground, lightMap, false);
    case TRN_DISPLAY_NO_SHINE: return NormalMaterial(state, chunk, highDetail, ground, lightMap, true);
    // This mode never considers shine, even where the chunk qualifies for it.
    case TRN_DISPLAY_ONE_PASS: return StandardMaterial(state, highDetail, ground, lightMap);
    case TRN_DISPLAY_OVERLAY: {
        ASSERTMSG(work->m_overlayTexture, "m_overlayTexture");
        // The overlay picture (an opaque one such as the path map's RGB 565 walkability) is added to the
        // ground: its black leaves the ground as it is, its colours tint it. It spans the whole terrain from
        // the north-west corner, through the chunk's overlay transform.
        Layers layers;
        AddGround(&layers, *state, highDetail, ground);
        // The layer starts from the chunk-relative coordinates that the light map would use.
        // TrnTexSetOverlayTransform fills the slot in each chunk's model; without it the picture
        // would not be placed by the chunk's position.
        layers.Add(work->m_overlayTexture, GR_TEXOP_ADD, state->materialFlags, LightSet(highDetail),
                   TRN_OVERLAY_TRANSFORM);
        return layers.Create();
    }
    case TRN_DISPLAY_FLAT: return LayerMaterial(*state, highDetail, ground, FlatTexture(work), GR_TEXOP_BLEND_ALPHA);
    default: FATAL("No valid case for switch variable 'm_displayMode'");
    }
    return nullptr;
}

namespace {

// Shared end of both finishing forms. The chunk's texture is its light map, not its ground, and
// that is what TrnGetChunkLightMap later hands out. The local material reference is closed after
// the chunk has been given the material, so the chunk must hold one of its own.
void Finish(TrnTexState *state, TrnTerrain *terrain, TrnChunk *chunk, bool highDetail, HGrTexture ground,
            HGrTexture lightMap) {
    HGrMaterial material = TrnTexMakeMaterial(state, terrain, chunk, highDetail, ground, lightMap);
    TrnChunkSetTexture(chunk, lightMap);
    if (material) {
        TrnChunkSetPendingMaterial(chunk, material);
        HandleClose(material);
    }
}

HGrTexture LightMapTexture(TrnTexWork *work) {
    if (!work->m_lightMap) return nullptr;
    HGrTexture texture = GrTextureCreate(work->m_lightMap, GR_FORMAT_DXT5,
                                         ImgDims{work->lightMapSide, work->lightMapSide},
                                         GrImageCalcLevelCount(ImgDims{work->lightMapSide, work->lightMapSide}),
                                         GR_TEXTURE_TRANSFER_OWNERSHIP);
    // The texture now owns the image memory. Leaving the pointer set would let TrnTexFreeImages
    // free it a second time.
    work->m_lightMap = nullptr;
    return texture;
}

} // namespace

// Charges first, so a refusal leaves both images in place for the next call. Once paid, the images
// are handed over and the step reports true even if there was no ground image, in which case the
// chunk keeps its former texture and material.
bool TrnTexFinishStandard(TrnTexState *state, TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance) {
    static const i64 costs[TILE_LEVELS] = {1300, 900, 90, 50};
    // A level outside the table is charged as level 3, the cheapest.
    const u32 level = chunk->texLevel >= 0 && chunk->texLevel < (s32)TILE_LEVELS ? (u32)chunk->texLevel : 3;
    // The charge is capped at 1000: level 0 costs 1000 rather than 1300, so an allowance of 1000
    // is enough to finish any chunk.
    if (!Charge(allowance, costs[level] < 1000 ? costs[level] : 1000)) return false;
    TrnTexWork *work = state->work;
    HGrTexture ground = nullptr;
    if (work->m_loResBuffer)
        ground = GrTextureCreate(work->m_loResBuffer, GR_FORMAT_DXT1, ImgDims{work->loResSide, work->loResSide},
                                 GrImageCalcLevelCount(ImgDims{work->loResSide, work->loResSide}),
                                 GR_TEXTURE_TRANSFER_OWNERSHIP);
    work->m_loResBuffer = nullptr;
    HGrTexture lightMap = LightMapTexture(work);
    if (ground) Finish(state, terrain, chunk, false, ground, lightMap);
    CloseTexture(&ground);
    CloseTexture(&lightMap);
    return true;
}

// Uses the atlas itself as the ground, so there is no ground image to upload and the cost is a
// flat 500. The atlas texture belongs to the work and is shared by the high-detail chunks, so only
// the light map reference is closed here.
bool TrnTexFinishHighDetail(TrnTexState *state, TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance) {
    ASSERTMSG(chunk->texLevelAtStart == 0, "level == 0");
    if (!Charge(allowance, 500)) return false;
    TrnTexWork *work = state->work;
    HGrTexture lightMap = LightMapTexture(work);
    if (work->atlas.texture) Finish(state, terrain, chunk, true, work->atlas.texture, lightMap);
    CloseTexture(&lightMap);
    return true;
}

// ---- setters ---------------------------------------------------------------------------------------------

u16 TrnShadowColor565(u8 b, u8 g, u8 r) {
    u32 channel[3] = {r, g, b};
    const u32 top = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const f32 m = (f32)top / 255.0f;
    // Darker colours stay as they are instead of being brightened to the limit. The test also
    // keeps black from dividing by zero.
    if (m > 0.15f)
        for (u32 &c : channel) c = (u32)MathRoundToUnsigned((f32)c * 0.15f / m);
    return (u16)(((channel[0] * 31 + 128) / 255) << 11 | ((channel[1] * 63 + 128) / 255) << 5 |
                 ((channel[2] * 31 + 128) / 255));
}

void TrnTexSetShadowColorRgb(TrnTerrain *terrain, u8 b, u8 g, u8 r) {
    TrnTexSetShadowColor565(terrain, TrnShadowColor565(b, g, r));
}

void TrnTexSetMode(TrnTerrain *terrain, s32 mode) {
    // Setting the current mode again returns early, which spares retexturing the whole window.
    if (terrain->tex.mode == mode) return;
    Retexture(terrain, [&] { terrain->tex.mode = mode; });
}

void TrnTexSetDisplayMode(TrnTerrain *terrain, s32 mode) {
    CheckClient(terrain);
    TrnTexWork *work = Work(terrain);
    if (work->m_displayMode == mode) return;
    Retexture(terrain, [&] { work->m_displayMode = mode; });
}

void TrnTexSetOverlayTexture(TrnTerrain *terrain, HGrTexture texture) {
    TrnTexWork *work = Work(terrain);
    HGrTexture old = work->m_overlayTexture;
    // The new reference is taken before the old one is closed, so setting the texture that is
    // already in place cannot drop its last reference in between.
    work->m_overlayTexture = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
    if (old) HandleClose(old);
    TerrainRefreshRect(terrain, terrain->update.window, 0);
}

// Scales the chunk's coordinates by the size of the terrain in chunks and shifts them by its
// position. On a terrain of 8 by 4 chunks, chunk (2, 1) covers 0.25 to 0.375 across and 0.25 to
// 0.5 down, so neighbours meet without a gap. A terrain without chunks returns false before the
// division.
bool TrnTexSetOverlayTransform(TrnTerrain *terrain, const TrnChunk *chunk, HGrModel model) {
    const TrnTexWork *work = terrain->tex.work;
    if (!work || work->m_displayMode != TRN_DISPLAY_OVERLAY || !terrain->chunkDims.x || !terrain->chunkDims.y)
        return false;
    // The chunk's own coordinates run 0 to 1 across it; the overlay's 0 to 1 across the terrain.
    const f32 sx = 1.0f / (f32)terrain->chunkDims.x, sy = 1.0f / (f32)terrain->chunkDims.y;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, {sx, sy, 0}, {sx * (f32)chunk->x, sy * (f32)chunk->y, 0});
    GrModelSetTextureTransform(model, TRN_OVERLAY_TRANSFORM);
    return true;
}

void TrnTexLightConstants(const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3], f32 ambientIntensity,
                          const MathVec3 &direction, f32 outAmbient[3], f32 outDiffusePlusAmbient[3]) {
    // The z component weighs the diffuse light as for a surface facing along z. With ambient 51
    // and diffuse 255, both at intensity 1, z = 0.5 gives 0.2 + 0.5 = 0.7, while z = 1 gives 1.2,
    // cut to 1. Only the sum is capped, and only from above.
    const f32 w = direction.z * diffuseIntensity;
    for (u32 c = 0; c < 3; ++c) {
        // Channels red, green, blue from bytes blue, green, red.
        const f32 a = (f32)ambient[2 - c] * ambientIntensity / 255.0f;
        const f32 sum = a + w * (f32)diffuse[2 - c] / 255.0f;
        outAmbient[c] = a;
        outDiffusePlusAmbient[c] = sum < 1 ? sum : 1;
    }
}

void TrnTexSetLight(TrnTerrain *terrain, const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3],
                    f32 ambientIntensity, const MathVec3 &direction) {
    (void)terrain;
    static u32 s_ambient = ~0u, s_sum = ~0u;
    // The registers are looked up on the first call and kept in statics, shared by all terrains.
    if (s_ambient == ~0u) {
        s_ambient = GrMaterialConstantRegister1("lightAmbient");
        s_sum = GrMaterialConstantRegister1("lightDiffusePlusAmbient");
    }
    f32 a[3], d[3];
    TrnTexLightConstants(diffuse, diffuseIntensity, ambient, ambientIntensity, direction, a, d);
    if (!GrDeviceExists()) return;
    GrDeviceSetMaterialConstant(nullptr, s_ambient, GrVec4{a[0], a[1], a[2], 1});
    GrDeviceSetMaterialConstant(nullptr, s_sum, GrVec4{d[0], d[1], d[2], 1});
}

void TrnTexSetEnvironmentLight(TrnTerrain *terrain, const MapEnvironmentInfo &light) {
    // At an angle of 0 the z component is 0 and the diffuse light adds nothing; at a quarter turn
    // it is 1 and adds its full share.
    const MathVec3 direction = {std::cos(light.sunAngle), 0, std::sin(light.sunAngle)};
    TrnTexSetLight(terrain, light.diffuse, light.diffuseIntensity, light.ambient, light.ambientIntensity, direction);
}

// The pointer leads into the work's own array, indexed by tile. The next TrnTexBuildTileSet
// refills that array, so it must not be kept across one.
const u16 *TrnTexGetTileColors(TrnTerrain *terrain, u32 *count) {
    CheckClient(terrain);
    TrnTexWork *work = Work(terrain);
    *count = work->tileColors.Count();
    return work->tileColors.Ptr();
}

// The caller closes the returned handle. The level is 0 when there is no chunk, but a chunk that
// has no light map yet still reports its level along with null.
HGrTexture TrnGetChunkLightMap(TrnTerrain *terrain, u32 x, u32 y, s32 *level) {
    CheckClient(terrain);
    ASSERTMSG(x < terrain->dims.x && y < terrain->dims.y,
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    *level = 0;
    TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x / CHUNK_SIZE, y / CHUNK_SIZE});
    if (!chunk) return nullptr;
    *level = chunk->texLevel;
    return chunk->texture ? (HGrTexture)HandleDuplicate(chunk->texture) : nullptr;
}

// ---- the task steps' table -------------------------------------------------------------------------------

namespace {

void SeamPrepare(TrnTerrain *terrain, const TrnChunk *chunk) {
    TrnTexPrepare(&terrain->tex, terrain, chunk->x, chunk->y);
}

bool SeamStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    // Phases 0 and 5 have their own entries in the table, SeamPrepare and SeamFinish, so either of
    // them arriving here is fatal.
    switch (task->phase) {
    case 1: return TrnTextureShadowStep(terrain, chunk, task, allowance);
    case 2: return TrnLightStep(terrain, chunk, task, allowance);
    case 3: return TrnTextureBlendStep(terrain, chunk, task, allowance);
    case 4: return TrnTextureMipStep(terrain, chunk, task, allowance);
    default: FATAL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

bool SeamFinish(TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance) {
    // The flag decides which ground the material gets: the shared atlas, or the chunk's own
    // low-resolution texture.
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL))
        return TrnTexFinishHighDetail(&terrain->tex, terrain, chunk, allowance);
    return TrnTexFinishStandard(&terrain->tex, terrain, chunk, allowance);
}

void SeamAbort(TrnTerrain *terrain) {
    TrnTexFreeImages(&terrain->tex);
}

// Replaces the shine texture and sends the shine parameters to the device. They are read from the
// terrain's state, so they must be set before this call. A null or empty name leaves no texture,
// and ShineMaterial then makes a solid one.
void SeamShine(TrnTerrain *terrain, const wchar *name) {
    TrnTexWork *work = Work(terrain);
    CloseTexture(&work->shineTexture);
    if (name && *name) work->shineTexture = GrTextureLoad(name, 0);
    if (!GrDeviceExists()) return;
    const TrnTexState &t = terrain->tex;
    auto set = [](const char *constant, const GrVec4 &value) {
        GrDeviceSetMaterialConstant(nullptr, GrMaterialConstantRegister1(constant), value);
    };
    // A scale of 0 gives 0 instead of dividing by zero, and the height below is guarded the same
    // way: a shine height of 50 becomes -0.01.
    const f32 inverse = t.shineScale != 0 ? 1.0f / t.shineScale : 0;
    set("trnShinyScale", {inverse, inverse, inverse, inverse});
    set("trnShinyStrength", {t.shineStrength, t.shineStrength, t.shineStrength, t.shineStrength});
    set("trnShinyHeight", {t.shineHeight != 0 ? -1.0f / (2 * t.shineHeight) : 0, 0, 0, 0});
    set("trnNScale", {t.normalScale, 0, 0, 0});
    set("trnConst0", {1, 0, 0, 0});
    set("trnShinyStep", {-0.472f, 17.857141f, -2, 3});
}

void SeamCellLayers(TrnTerrain *terrain, const TrnChunk *chunk, u32 cellX, u32 cellY, f32 uv[4][3][2]) {
    TrnTexWork *work = Work(terrain);
    // The corner-order table holds one chunk, so the asked one must be prepared before its byte is
    // read. This costs nothing when it already is.
    TrnTexPrepare(&terrain->tex, terrain, chunk->x, chunk->y);
    TrnMapMgr &mgr = terrain->mapMgr;
    // Tiles and variations are addressed across the whole terrain, the corner-order table within
    // the chunk.
    const u32 x = chunk->x * CHUNK_SIZE + cellX, y = chunk->y * CHUNK_SIZE + cellY;
    const u32 corners[4] = {mgr.tiles.At(x, y), mgr.tiles.At(x + 1, y), mgr.tiles.At(x, y + 1),
                            mgr.tiles.At(x + 1, y + 1)};
    TrnCellLayers(&terrain->tex, terrain, corners, work->cornerOrder[cellY * CHUNK_SIZE + cellX],
                  TrnVariationGet(&mgr.variation, x, y), uv);
}

bool SeamLightMap(TrnTerrain *terrain, u32 x, u32 y, HGrTexture *lightMap, s32 *level) {
    *lightMap = TrnGetChunkLightMap(terrain, x, y, level);
    return *lightMap != nullptr;
}

void SeamInstallModel(TrnTerrain *terrain, const TrnChunk *chunk, HGrModel model) {
    TrnTexSetOverlayTransform(terrain, chunk, model);
}

// The average colour of the tile type under a world tile: the tile index of the grid point.
} // namespace

bool TrnTexTileColor(TrnTerrain *terrain, u32 tileX, u32 tileY, u16 *color) {
    // The last column and row are allowed because tiles sit on grid points, one more than the
    // cells each way. On false the colour is left unwritten.
    if (!terrain || !terrain->tex.work || tileX > terrain->dims.x || tileY > terrain->dims.y) return false;
    const u32 tile = terrain->mapMgr.tiles.At(tileX, tileY);
    const TArray<u16> &colors = terrain->tex.work->tileColors;
    if (tile >= colors.Count()) return false;
    *color = colors[tile];
    return true;
}

// Works in two steps: the corner tiles, their order and the variation become one code per layer,
// then the atlas layout turns the codes into coordinates. The codes can draw from the work's
// generator, so the order in which cells are asked for can affect the result.
void TrnCellLayers(TrnTexState *state, TrnTerrain *terrain, const u32 cornerTiles[4], u8 cornerOrder,
                   u32 variation, f32 uv[4][3][2]) {
    ASSERTMSG(state && state->work, "state->work");
    TrnTexWork *work = state->work;
    const TrnMapMgr &mgr = terrain->mapMgr;
    u32 codes[TRN_CELL_LAYERS];
    TrnCellLayerCodes(cornerTiles, mgr.tileTypes.Ptr(), mgr.tileTypes.Count(), cornerOrder, variation,
                      &work->random, codes);
    TrnCellLayerCoords(work->atlas, codes, uv);
}

void TrnTextureRegister() {
    // Static because the seam is given its address. The entries are matched by position, so they
    // must follow the field order of TrnTextureProcs.
    static const TrnTextureProcs s_procs = {SeamPrepare,    SeamStep,       SeamFinish,   SeamAbort,
                                            TrnTexBuildTileSet, SeamShine, SeamCellLayers, SeamLightMap,
                                            SeamInstallModel};
    g_trnTextureSeam.Register(&s_procs);
}
