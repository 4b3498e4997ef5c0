/*
 * Keeps textured surf strips alive around the camera and animates them. ShoreUpdate first moves
 * the window: MoveWindow finds the camera's cell, and Recentre keeps the cells that stay and has
 * BuildCell turn chains into two models a cell for the new ones. It then runs Animate over the
 * window, using the shared clock and the colour left by ShoreSetLight. ShoreGetModels reads the
 * same window and last camera point, so it has nothing to give before the first ShoreUpdate. A
 * cell owns its models and texture handles until FreeCell closes them.
 */
#include "engine/map/environment/shore.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envshaders.h"
#include "engine/map/mapvis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// A tile is 96 units and a chunk 32 tiles; the visibility map's level 4 holds one bit a chunk, the camera's
// chunk at bit 12 of row 12.
constexpr f32 TILE_SIZE = 96.0f;
constexpr i32 CHUNK_TILES = 32, VIS_CAMERA = 12, VIS_DIM = 25;

u32 s_waveConstant = 0;

// Leaves an empty slot that can be refilled or freed again. A texture entry may be null, because
// BuildCell stores whatever GrTextureLoad returned.
void FreeCell(ShoreWindowCell *cell) {
    if (cell->modelA) HandleClose(cell->modelA);
    if (cell->modelB) HandleClose(cell->modelB);
    cell->modelA = cell->modelB = nullptr;
    cell->stripCount = 0;
    cell->period.Clear();
    for (u32 i = 0; i < cell->textures.Count(); ++i)
        if (cell->textures[i]) HandleClose(cell->textures[i]);
    cell->textures.Clear();
}

// Ownership moves with the handles: none is duplicated or closed here. A field added to
// ShoreWindowCell must be swapped here too, or it stays behind in the old slot.
void SwapCells(ShoreWindowCell *a, ShoreWindowCell *b) {
    const ShoreWindowCell held = *a;
    a->stripCount = b->stripCount, a->modelA = b->modelA, a->modelB = b->modelB, a->period = b->period;
    a->textures = b->textures;
    b->stripCount = held.stripCount, b->modelA = held.modelA, b->modelB = held.modelB, b->period = held.period;
    b->textures = held.textures;
}

// The upper edges use the same expression as the next cell's lower edges, so neighbours share the
// exact border value and ShoreBuildStrip's half-open test leaves no gap.
void CellRect(const ShoreMap &map, i32 cx, i32 cy, f32 rect[4]) {
    rect[0] = map.rect[0] + SHORE_CELL_SIZE * (f32)cx;
    rect[1] = map.rect[1] + SHORE_CELL_SIZE * (f32)cy;
    rect[2] = map.rect[0] + SHORE_CELL_SIZE * (f32)(cx + 1);
    rect[3] = map.rect[1] + SHORE_CELL_SIZE * (f32)(cy + 1);
}

// The fixed-function strip: the texture times the vertex colour (the edge fade), times the texture factor (the
// strip colour), blended by alpha; the texture slides by the model's texture transform `transform`.
HGrMaterial FixedMaterial(HGrTexture texture, i32 transform) {
    const u32 bufferOp = GR_TEXOP_BLEND_ALPHA, stageCount = 2;
    // Colour and alpha: the texture by the vertex colour; then the texture factor by the current value.
    const u32 argFlags[2] = {0x1 | 0x2 | 0x400 | 0x800, 0x4 | 0x8};
    const HGrTexture textures[2] = {texture, texture};
    const u32 ops[2] = {GR_TEXOP_MODULATE, GR_TEXOP_MODULATE};
    // Clamping only v keeps the wave from repeating across the strip as it slides; u may repeat
    // along it, since it grows past 1 on long chains.
    const u32 flags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_CLAMP_V, 0};
    const i32 sources[2] = {0, 0}, transforms[2] = {transform, -1};
    return GrMaterialCreateFromPasses(1, &bufferOp, &stageCount, 2, argFlags, textures, ops, ops, flags, sources,
                                      transforms, GR_MATERIAL_NO_DEPTH_WRITE | GR_MATERIAL_DISABLE_CULLING,
                                      GR_SORT_TRANSLUCENT);
}

// The shader material while the device takes it; after its first refusal the fixed-function one for good.
HGrMaterial StripMaterial(ShoreMap *map, HGrTexture texture, u32 strip) {
    if (map->materialMode & SHORE_MATERIAL_TRY_SHADER) {
        HGrMaterial material = EnvShaderMaterialCreate(ENV_SHADER_SHORE_STRIP, 1, &texture);
        if (material) {
            map->materialMode |= SHORE_MATERIAL_SHADER_WORKS;
            return material;
        }
        map->materialMode &= ~SHORE_MATERIAL_TRY_SHADER;
    }
    HGrMaterial material = FixedMaterial(texture, (i32)strip);
    // A refused material is only logged and still returned; a null one makes BuildCell drop the
    // strip.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) LogPrintfA(2, "Shore material refused.");
    return material;
}

// Fills an empty slot of the active window, so active and origin must be set before the call. A
// strip has the same index in geosets, materials, textures and period, and as a submodel of both
// models; Animate relies on that.
void BuildCell(Shore *shore, i32 cx, i32 cy) {
    ShoreMap &map = shore->map;
    ShoreWindowCell *cell = ShoreWindowCellAt(&map, cx, cy);
    ASSERT(cell && !cell->modelA);
    // Without a device (a map loaded to be inspected, not drawn) the cells stay empty.
    if (GrDeviceGetDefaultId() == DDI_INVALID_ID) return;
    f32 rect[4];
    CellRect(map, cx, cy, rect);
    // 1. The chains whose boxes overlap the cell (boxes that only touch it are left out).
    map.scratch.Clear();
    for (u32 i = 0; i < shore->chains.Count(); ++i) {
        ShoreChain *chain = shore->chains[i];
        if (chain->box[0] < rect[2] && chain->box[2] > rect[0] && chain->box[1] < rect[3] && chain->box[3] > rect[1])
            map.scratch.Add(chain);
    }
    // 2. Their strips.
    TArray<HGrGeoset> geosets{8};
    TArray<HGrMaterial> materials{8};
    TArray<ShoreStripVertex> vertices{256};
    TArray<u16> indices{512};
    for (u32 i = 0; i < map.scratch.Count(); ++i) {
        ShoreChain *chain = map.scratch[i];
        u32 tw, th;
        ShoreChainGetTextureDims(chain, &tw, &th);
        vertices.Clear();
        indices.Clear();
        if (!ShoreBuildStrip(*chain, rect, tw, th, &vertices, &indices)) continue;
        // The cell holds the texture while it lives: a file still arriving needs its handle.
        HGrTexture texture = GrTextureLoad(chain->m_texture.Ptr(), 0);
        // geosets.Count() is the index this strip gets if it is kept, and so the texture transform
        // that a fixed-function material must follow.
        HGrMaterial material = StripMaterial(&map, texture, geosets.Count());
        HGrGeoset geoset =
            GrGeosetCreate(vertices.Count(), STRIP_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
        // Dropping the strip before anything is added keeps the four lists in step. A null texture
        // alone does not drop it.
        if (!material || !geoset) {
            if (material) HandleClose(material);
            if (geoset) HandleClose(geoset);
            if (texture) HandleClose(texture);
            continue;
        }
        cell->textures.Add(texture);
        geosets.Add(geoset);
        materials.Add(material);
        // A frequency of 0.25 gives a period of 4 seconds; zero or less gives 0, which Animate
        // treats as still.
        cell->period.Add(chain->frequency > 0 ? 1 / chain->frequency : 0);
    }
    map.scratch.Clear();
    // 3. Model A of every strip; model B a copy of it.
    cell->stripCount = geosets.Count();
    if (cell->stripCount) {
        cell->modelA =
            GrModelCreate(cell->stripCount, (const void *const *)geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        cell->modelB = GrModelClone(cell->modelA);
    }
    for (u32 i = 0; i < geosets.Count(); ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
}

// Rectangles that only touch do not overlap. The initial empty active rectangle at 0, 0 thus
// overlaps no window, and the first Recentre builds everything.
bool Overlaps(const ShoreCellRect &a, const ShoreCellRect &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool Inside(const ShoreCellRect &r, i32 x, i32 y) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

void Recentre(Shore *shore, const ShoreCellRect &wanted) {
    ShoreMap &map = shore->map;
    const ShoreCellRect old = map.active;
    if (!Overlaps(old, wanted)) {
        for (ShoreWindowCell &cell : map.cells) FreeCell(&cell);
        // BuildCell finds its slot through active and origin, so both change before the first
        // build.
        map.active = wanted;
        map.originX = wanted.x0, map.originY = wanted.y0;
        for (i32 cy = wanted.y0; cy < wanted.y1; ++cy)
            for (i32 cx = wanted.x0; cx < wanted.x1; ++cx) BuildCell(shore, cx, cy);
        return;
    }
    // The cells that stay move to their slots in the new window; the others are freed.
    static ShoreWindowCell s_moved[SHORE_WINDOW_CELLS];
    // s_moved is empty on entry. A staying cell is parked at its new slot there, since writing it
    // straight into the window could hit a cell not yet visited. When x0 goes from 3 to 4, cell 6
    // moves from column 3 to column 2.
    for (i32 cy = old.y0; cy < old.y1; ++cy)
        for (i32 cx = old.x0; cx < old.x1; ++cx) {
            ShoreWindowCell *cell = ShoreWindowCellAt(&map, cx, cy);
            if (Inside(wanted, cx, cy))
                SwapCells(cell, &s_moved[(cy - wanted.y0) * (i32)SHORE_WINDOW_DIM + (cx - wanted.x0)]);
            else
                FreeCell(cell);
        }
    // The window's slots are all empty by now, so this brings the kept cells in and leaves s_moved
    // empty for the next call.
    for (u32 i = 0; i < SHORE_WINDOW_CELLS; ++i) SwapCells(&map.cells[i], &s_moved[i]);
    map.active = wanted;
    map.originX = wanted.x0, map.originY = wanted.y0;
    // The new columns, then the new rows.
    for (i32 cx = wanted.x0; cx < wanted.x1; ++cx) {
        if (cx >= old.x0 && cx < old.x1) continue;
        for (i32 cy = wanted.y0; cy < wanted.y1; ++cy) BuildCell(shore, cx, cy);
    }
    // Rows skip the new columns, as building a corner twice would trip BuildCell's assert. If x
    // goes from [0, 10) to [1, 11), column 10 is done above and the rows cover only [1, 10).
    for (i32 cy = wanted.y0; cy < wanted.y1; ++cy) {
        if (cy >= old.y0 && cy < old.y1) continue;
        for (i32 cx = std::max(wanted.x0, old.x0); cx < std::min(wanted.x1, old.x1); ++cx) BuildCell(shore, cx, cy);
    }
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void MoveWindow(Shore *shore, const MathVec3 &camera) {
    ShoreMap &map = shore->map;
    // 1. The camera inside the map.
    const f32 x = Clamp(camera.x, map.rect[0], map.rect[2]), y = Clamp(camera.y, map.rect[1], map.rect[3]);
    const f32 z = camera.z;
    if (x == map.lastX && y == map.lastY && z == map.lastZ) return;
    // 2. A camera on the map's far edge belongs to the last cell.
    i32 cx, cy, lastX, lastY;
    ShoreCellOf(map, x, y, &cx, &cy);
    cx = std::min(cx, map.mapCellsX - 1), cy = std::min(cy, map.mapCellsY - 1);
    ShoreCellOf(map, map.lastX, map.lastY, &lastX, &lastY);
    // True until the first update: ShoreCreate puts the last point outside the rectangle, while
    // the clamped points stored below stay inside it.
    const bool first = map.lastX < map.rect[0] || map.lastY > map.rect[3];
    if (first || cx != lastX || cy != lastY) Recentre(shore, ShoreWantedWindow(map, cx, cy));
    // 4.
    map.lastX = x, map.lastY = y, map.lastZ = z;
}

void Animate(ShoreWindowCell *cell, const ShoreMap &map, f32 waterLevel) {
    if (!s_waveConstant) s_waveConstant = GrMaterialConstantRegister1("shoreWave");
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // z grows downward, so a surface at -50 puts the strips at -50, while one at 50 leaves them at
    // 0.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, std::min(waterLevel, 0.0f)});
    GrModelSetTransform(cell->modelA, 0);
    GrModelSetTransform(cell->modelB, 0);
    const u32 rgb = EnvColorFromBytes(map.color) & 0x00FFFFFF;
    for (u32 s = 0; s < cell->stripCount; ++s) {
        const f32 p = cell->period[s];
        // Model B runs half a period ahead. With p = 4 and the clock at 5, the phases are 0.25 and
        // 0.75. A still chain holds 0.5, where the wave's alpha peaks at 0.9, and so avoids a
        // division by zero.
        const f32 phases[2] = {p == 0 ? 0.5f : std::fmod(map.clock / p, 1.0f),
                               p == 0 ? 0.5f : std::fmod((map.clock + p / 2) / p, 1.0f)};
        for (u32 layer = 0; layer < 2; ++layer) {
            HGrModel model = layer == 0 ? cell->modelA : cell->modelB;
            f32 alpha, du, dv;
            ShoreWave(phases[layer], layer, &alpha, &du, &dv);
            const u32 a = (u32)std::floor(Clamp(alpha * 255, 0, 255));
            GrModelSetSubmodelColor(model, s, a << 24 | rgb);
            // The offset is set both as a texture transform, which FixedMaterial's first stage
            // follows, and as a constant, because nothing here checks which kind of material the
            // strip got.
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {du, dv, 0});
            GrModelSetTextureTransform(model, s);
            GrModelSetSubmodelConstant(model, s, s_waveConstant, {du, dv, 0, 0});
        }
    }
}

} // namespace

Shore *ShoreCreate(const f32 mapRect[4]) {
    Shore *shore = NEW(Shore)();
    ShoreMap &map = shore->map;
    for (u32 i = 0; i < 4; ++i) map.rect[i] = mapRect[i];
    // A point outside the map: the first update builds the whole window.
    map.lastX = mapRect[0] - (mapRect[2] - mapRect[0]);
    map.lastY = mapRect[3] + (mapRect[3] - mapRect[1]);
    map.lastZ = 0;
    // Rounded, so a width slightly under a multiple of the cell size still counts its last cell.
    map.mapCellsX = (i32)std::lround((mapRect[2] - mapRect[0]) / SHORE_CELL_SIZE);
    map.mapCellsY = (i32)std::lround((mapRect[3] - mapRect[1]) / SHORE_CELL_SIZE);
    return shore;
}

Shore *ShoreImport(const f32 mapRect[4], u32 bytes, const void *data, const wchar *textureNames) {
    Shore *shore = ShoreCreate(mapRect);
    if (!ShoreReadChains(bytes, data, textureNames, &shore->chains)) {
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(Shore *shore) {
    if (!shore) return;
    for (ShoreWindowCell &cell : shore->map.cells) FreeCell(&cell);
    ShoreFreeChains(&shore->chains);
    delete shore;
}

void ShoreUpdate(Shore *shore, f32 elapsedSeconds, f32 waterLevel, const MathVec3 &camera) {
    ASSERTMSG(shore, "shore");
    // A non-finite camera leaves the window where it was; Clamp would let a NaN through. Moving
    // comes before animating, so cells built in this call also get their colour and offset.
    if (std::isfinite(camera.x) && std::isfinite(camera.y) && std::isfinite(camera.z)) MoveWindow(shore, camera);
    ShoreMap &map = shore->map;
    // A NaN would stay in the clock for good. Cells share this clock, so a rebuilt strip resumes
    // in step.
    if (std::isfinite(elapsedSeconds)) map.clock += elapsedSeconds;
    for (i32 cy = map.active.y0; cy < map.active.y1; ++cy)
        for (i32 cx = map.active.x0; cx < map.active.x1; ++cx) {
            ShoreWindowCell *cell = ShoreWindowCellAt(&map, cx, cy);
            if (cell->stripCount) Animate(cell, map, waterLevel);
        }
}

void ShoreSetLight(Shore *shore, const MathVec3 &direction, const u8 diffuse[3], f32 diffuseIntensity,
                   const u8 ambient[3], f32 ambientIntensity) {
    ShoreMap &map = shore->map;
    map.lightDirection = direction;
    // z grows downward, so light falling from above has a positive z.
    const f32 e = direction.z;
    for (u32 c = 0; c < 3; ++c) {
        // With z = 0.5, diffuse 200, ambient 40 and both intensities 1, a channel comes to about
        // 140; with z = -0.5 it is about -60 and becomes 0.
        const f32 value = std::floor(
            (e * diffuse[c] * diffuseIntensity / 255 + ambient[c] * ambientIntensity / 255) * 255);
        // A channel is a byte: a sun below the horizon cannot make it negative.
        map.color[c] = (u8)Clamp(value, 0, 255);
    }
    map.color[3] = 255;
}

void ShoreGetModels(Shore *shore, TArray<HGrModel> *models) {
    ShoreMap &map = shore->map;
    const i32 camColumn = (i32)std::floor((map.lastX - map.rect[0]) / TILE_SIZE) / CHUNK_TILES;
    const i32 camRow = (i32)std::floor((map.rect[3] - map.lastY) / TILE_SIZE) / CHUNK_TILES;
    const u32 words = MapVisLevelWords(4);
    const u32 *level = MapVisGetLevel(MAP_VIS_TYPE_SEEN, 4, nullptr);
    for (i32 cy = map.active.y0; cy < map.active.y1; ++cy)
        for (i32 cx = map.active.x0; cx < map.active.x1; ++cx) {
            ShoreWindowCell *cell = ShoreWindowCellAt(&map, cx, cy);
            if (!cell->stripCount) continue;
            // The cell's chunk row counts from the map's top.
            const f32 centreY = map.rect[1] + SHORE_CELL_SIZE * ((f32)cy + 0.5f);
            // Rows run against cy: on a map 4 cells high starting at 0, cell 0 has its centre at
            // 1536 and lies in row (12288 - 1536) / 96 / 32 = 3.
            const i32 row = (i32)std::floor((map.rect[3] - centreY) / TILE_SIZE) / CHUNK_TILES;
            const i32 r = row - camRow + VIS_CAMERA, b = cx - camColumn + VIS_CAMERA;
            // Bits 0 to 24 fit in a row's first word, so one word is read. The range check must
            // come first, as it guards both the index and the shift.
            if (r < 0 || r >= VIS_DIM || b < 0 || b >= VIS_DIM || !(level[(u32)r * words] >> b & 1)) continue;
            models->Add(cell->modelA);
            models->Add(cell->modelB);
        }
}

void ShoreChainGetTextureDims(ShoreChain *chain, u32 *width, u32 *height) {
    ASSERTMSG(chain->m_texture.Count() > 1, "m_texture");
    // Zero marks a size not yet asked for. A failure stores the default too, so an unreadable file
    // is tried and logged once per chain.
    if (!chain->texWidth) {
        void **levels = nullptr;
        u32 format = 0, count = 0;
        ImgDims dims = {};
        if (GrImageLoad(chain->m_texture.Ptr(), &levels, nullptr, &format, &dims, &count) && dims.cx && dims.cy) {
            chain->texWidth = dims.cx, chain->texHeight = dims.cy;
        } else {
            LogPrintfA(2, "Could not get texture dimensions for shore texture.\n");
            chain->texWidth = chain->texHeight = SHORE_DEFAULT_TEXTURE_DIM;
        }
        if (levels) GrImageFree(levels);
    }
    *width = chain->texWidth;
    *height = chain->texHeight;
}
