// The visibility map's debug display: a picture of the window around the eye on a screen quad, and the
// grid's squares over the ground near the eye.
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"

#include <cmath>
#include <vector>

// ---- the debug display
// --------------------------------------------------------------------------------------------

namespace {

// Draws the last visibility result two ways: as a picture in main memory, shown through a textured
// screen quad, and as coloured squares over the ground. MapVisDebugUpdate takes one MapVisView,
// closes the old models, fills the picture and, when there is a device, builds the grid model and
// then the quad, which needs the finished picture for its texture. The results stay in s_debug,
// where the Add functions and MapVisDebugGetPicture find them until the next update or release.
constexpr f32 OUTSIDE = -3.4028235e38f;
// World units along one cell's side: 96 * 2 = 192.
constexpr f32 CELL = 96.0f * MAP_VIS_TILES_PER_BIT_XY;
using Range = MapVisRange;
using State = MapVisView;

constexpr u32 DEBUG_SIZE = MAP_VIS_DEBUG_SIZE;
constexpr f32 DEBUG_LIFT = 8.0f; // units above the cell's highest ground
// Grid model colours (ARGB, translucent) and the picture's tints (RGB 565).
constexpr u32 DEBUG_SEEN_ARGB = 0x8020E020, DEBUG_HIDDEN_ARGB = 0x80E02020, DEBUG_EYE_ARGB = 0xC02020FF;
constexpr u16 DEBUG_SEEN_565 = 0x07E0, DEBUG_HIDDEN_565 = 0xF800, DEBUG_OUTSIDE_565 = 0;
// The picture's place on the screen, in the unit square (y up): the upper right corner.
constexpr GrRect DEBUG_SCREEN_RECT = {0.6f, 0.6f, 0.98f, 0.98f};
constexpr u32 DEBUG_SCREEN_SORT = 3; // the last opaque sort: after the ground

// Holds the model handles, which ReleaseModels closes, and the window cell (column, row) that the
// picture's first texel shows.
struct Debug {
    std::vector<u16> picture;
    s32 column = 0, row = 0;
    HGrModel grid = nullptr, screen = nullptr;
};
Debug s_debug;

// Takes level 0 cell coordinates and shifts them down to the level's own bits, lowest bit of a
// word first. At level 4, column 200 and row 37 become bit 12 of the first word of row 2. There is
// no range check, so the cell must lie inside the window.
bool LevelBit(u32 visType, u32 level, u32 column, u32 row) {
    const u32 *words = MapVisGetLevel(visType, level, nullptr);
    const u32 c = column >> level, r = row >> level;
    return words[r * MapVisLevelWords(level) + c / 32] >> (c % 32) & 1;
}

// The mask drops the bit that the shift moves from one colour field into the top of the next;
// without it an odd red would brighten green. 0xF800 becomes 0x7800, not 0x7C00.
u16 Halve(u16 c) {
    return (u16)(c >> 1 & 0x7BEF);
}

// Halving both colours before adding keeps each field's sum in range, so nothing carries into the
// neighbouring field. The rounding is downward: white mixed with white gives 0xF7DE.
u16 Mix(u16 a, u16 b) {
    return (u16)((a >> 1 & 0x7BEF) + (b >> 1 & 0x7BEF));
}

// The colour of a cell without a tile colour: green, lighter the higher its ground (z up to -4000).
u16 HeightShade(f32 bottom) {
    // Heights are negative upward, hence the sign. A bottom of -2000 gives t = 0.5 and the fields
    // 13, 42, 9; the clamp keeps them at most 20, 60, 14, which fit 5, 6 and 5 bits.
    f32 t = -bottom / 4000.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const u32 r = (u32)(6 + 14 * t), g = (u32)(24 + 36 * t), b = (u32)(4 + 10 * t);
    return (u16)(r << 11 | g << 5 | b);
}

// Clearing the handles means that a rebuild which is skipped or fails leaves nothing stale to
// append.
void ReleaseModels() {
    if (s_debug.grid) HandleClose(s_debug.grid);
    if (s_debug.screen) HandleClose(s_debug.screen);
    s_debug.grid = s_debug.screen = nullptr;
}

void BuildPicture(const State &s, MapData *map) {
    s_debug.picture.assign(DEBUG_SIZE * DEBUG_SIZE, DEBUG_OUTSIDE_565);
    auto corner = [](s32 eye) {
        const s32 c = eye - (s32)DEBUG_SIZE / 2;
        // Near an edge the picture stops at the window's border and the eye moves off its centre:
        // eye cell 50 gives corner 0, 200 gives 72 and 390 gives 144.
        return c < 0 ? 0 : c > (s32)(MAP_CX - DEBUG_SIZE) ? (s32)(MAP_CX - DEBUG_SIZE) : c;
    };
    s_debug.column = corner(s.cameraX);
    s_debug.row = corner(s.cameraY);
    for (u32 j = 0; j < DEBUG_SIZE; ++j)
        for (u32 i = 0; i < DEBUG_SIZE; ++i) {
            const u32 c = (u32)s_debug.column + i, r = (u32)s_debug.row + j;
            const Range &cell = s.grid[r][c];
            // The grid marks cells outside the map with the lowest float; written as a negation,
            // the test skips a NaN top too.
            if (!(cell.top > OUTSIDE)) continue; // outside the map: black
            u16 color = 0;
            const s32 tx = s.firstTileX + 2 * (s32)c, ty = s.firstTileY + 2 * (s32)r;
            // z grows downward, so a greater top lies below the water plane. This test comes
            // first, so submerged cells skip the terrain lookup.
            if (cell.top > s.waterZ)
                color = MAP_VIS_DEBUG_WATER;
            else if (!map || !map->terrain ||
                     !g_mapTerrainSeam.Get()->tileColor(map->terrain, (u32)tx, (u32)ty, &color))
                color = HeightShade(cell.bottom);
            // A level 4 bit covers 16 x 16 cells, so a hidden cell is at half brightness when its
            // block is seen and at a quarter when the block is hidden too.
            if (!LevelBit(MAP_VIS_TYPE_SEEN, 0, c, r)) color = Halve(color);
            if (!LevelBit(MAP_VIS_TYPE_SEEN, 4, c, r)) color = Halve(color);
            const s32 dx = (s32)c - s.cameraX, dy = (s32)r - s.cameraY;
            if (dx == 0 && dy == 0)
                color = MAP_VIS_DEBUG_EYE;
            else if (dx >= -DEBUG_RADIUS && dx <= DEBUG_RADIUS && dy >= -DEBUG_RADIUS && dy <= DEBUG_RADIUS)
                color = Mix(color, LevelBit(MAP_VIS_TYPE_SEEN, 0, c, r) ? DEBUG_SEEN_565 : DEBUG_HIDDEN_565);
            s_debug.picture[j * DEBUG_SIZE + i] = color;
        }
}

struct Vertex {
    f32 x, y, z;
};

// Each run of four vertices is one square, split into triangles 0 1 2 and 0 2 3. An empty list
// gives null, so the caller adds no geoset for that colour.
HGrGeoset Squares(const std::vector<Vertex> &vertices) {
    if (vertices.empty()) return nullptr;
    std::vector<u16> indices;
    for (u16 base = 0; base < (u16)vertices.size(); base = (u16)(base + 4))
        for (u16 k : {0, 1, 2, 0, 2, 3}) indices.push_back((u16)(base + k));
    return GrGeosetCreate((u32)vertices.size(), GR_FVF_POSITION, vertices.data(), (u32)indices.size(),
                          indices.data(), 0);
}

void BuildGridModel(const State &s) {
    // Seen, hidden and the eye's cell; (2 * 16 + 1)^2 squares of four vertices stay below 16-bit indices.
    std::vector<Vertex> vertices[3];
    for (s32 r = s.cameraY - DEBUG_RADIUS; r <= s.cameraY + DEBUG_RADIUS; ++r)
        for (s32 c = s.cameraX - DEBUG_RADIUS; c <= s.cameraX + DEBUG_RADIUS; ++c) {
            // Near the window's border the radius reaches past the grid, and neither the grid nor
            // LevelBit may be read there.
            if (r < 0 || c < 0 || r >= (s32)MAP_CY || c >= (s32)MAP_CX) continue;
            const Range &cell = s.grid[r][c];
            if (!(cell.top > OUTSIDE)) continue;
            const u32 kind = r == s.cameraY && c == s.cameraX                 ? 2
                             : LevelBit(MAP_VIS_TYPE_SEEN, 0, (u32)c, (u32)r) ? 0
                                                                              : 1;
            // The smaller z is the higher one. With top -500, bottom -200 and margin 240 the
            // square lies at min(-260, -200) - 8 = -268.
            const f32 z = std::fmin(cell.top + s.margin, cell.bottom) - DEBUG_LIFT;
            const f32 x0 = s.originX + (f32)c * CELL, x1 = x0 + CELL;
            // Rows run down from the window's top, so y falls as r grows.
            const f32 y0 = s.originY - (f32)r * CELL, y1 = y0 - CELL;
            for (const Vertex &v :
                 {Vertex{x0, y0, z}, Vertex{x1, y0, z}, Vertex{x1, y1, z}, Vertex{x0, y1, z}})
                vertices[kind].push_back(v);
        }
    static const u32 colors[3] = {DEBUG_SEEN_ARGB, DEBUG_HIDDEN_ARGB, DEBUG_EYE_ARGB};
    std::vector<const void *> geometry;
    std::vector<HGrMaterial> materials;
    for (u32 k = 0; k < 3; ++k)
        if (HGrGeoset g = Squares(vertices[k])) {
            // Geoset and material are appended together, so their indices still match when a
            // colour has no squares and is skipped.
            geometry.push_back(g);
            materials.push_back(GrMaterialCreateSolidColorFlags(
                colors[k], GR_MATERIAL_DISABLE_CULLING | GR_MATERIAL_NO_DEPTH_WRITE, 0));
        }
    if (!geometry.empty()) {
        s_debug.grid =
            GrModelCreate((u32)geometry.size(), geometry.data(), materials.data(), nullptr, nullptr);
        if (s_debug.grid) {
            // The vertices are already in world units, so the model takes an identity world
            // transform; the pop restores the caller's.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(s_debug.grid, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    for (const void *g : geometry) HandleClose((HGrGeoset)g);
    for (HGrMaterial m : materials)
        if (m) HandleClose(m);
}

void BuildScreenModel() {
    const void *bits[1] = {s_debug.picture.data()};
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_RGB565, ImgDims{DEBUG_SIZE, DEBUG_SIZE}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    // This and the later early returns leave s_debug.screen null, and the handles made so far are
    // closed on each path.
    if (!texture) return;
    const u32 op = GR_TEXOP_LOAD, texFlags = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr,
                         GR_MATERIAL_NO_DEPTH_TEST | GR_MATERIAL_NO_DEPTH_WRITE | GR_MATERIAL_DISABLE_CULLING,
                         DEBUG_SCREEN_SORT);
    HandleClose(texture);
    if (!material) return;
    s_debug.screen = GrModelCreateQuad(DEBUG_SCREEN_RECT, 0.5f, GR_BUILD_TEXCOORDS_UNIT, material);
    HandleClose(material);
    if (!s_debug.screen) return;
    // The screen's own view: the unit square, y up, the picture's first row at the top.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 1);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_debug.screen, 0);
    // The capture has to happen while the three matrices above are current, before the pops bring
    // back the caller's.
    GrModelCaptureView(s_debug.screen);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

} // namespace

void MapVisDebugUpdate() {
    const State s = MapVisGetView();
    if (s.cameraX < 0) return; // no update yet
    // Released before the device check, so that without a device no models from an earlier update
    // remain.
    ReleaseModels();
    BuildPicture(s, MapGetCurrent());
    if (!IGrDeviceGetCount()) return;
    BuildGridModel(s);
    BuildScreenModel();
}

void MapVisDebugRelease() {
    ReleaseModels();
    s_debug.picture.clear();
    s_debug.picture.shrink_to_fit();
}

void MapVisDebugAddGridModel(TArray<HGrModel> *models) {
    if (s_debug.grid) models->Add(s_debug.grid);
}

void MapVisDebugAddScreenModel(TArray<HGrModel> *models) {
    if (s_debug.screen) models->Add(s_debug.screen);
}

// The pointer leads into s_debug: the next update overwrites the texels and MapVisDebugRelease
// frees them. Either output may be null.
const u16 *MapVisDebugGetPicture(s32 *column, s32 *row) {
    if (s_debug.picture.empty()) return nullptr;
    if (column) *column = s_debug.column;
    if (row) *row = s_debug.row;
    return s_debug.picture.data();
}
