/*
 * Works out which cells of a window around the camera can be seen, and where water may show, as
 * bit grids at several resolutions. MapVisUpdate drives it: it places the window, rebuilds the
 * height grid from cached chunks when needed, casts rays when the camera cell, eye height or water
 * level calls for it, then masks the result with the frustum and builds the coarser levels. The
 * data lives in one State, used without locks. World z grows downward, so a smaller z is higher;
 * window rows run southward from the north.
 */
#include "engine/map/mapvis.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr u32 WINDOW_TILES = MAP_CX * MAP_VIS_TILES_PER_BIT_XY; // 800
constexpr u32 GRID_STRIDE = MAP_VIS_GRID_STRIDE;
// The window spans 25 chunks a side (800 tiles of 32), so with 26 slots a side two chunks of one
// window never share a slot.
constexpr u32 CACHE_SIDE = 26;
// Fills window cells that no map chunk covers. It must differ from the -INF of the window's
// border, because Sample marks water only at this value.
constexpr f32 OUTSIDE = -3.4028235e38f;
constexpr f32 INF = std::numeric_limits<f32>::infinity();
constexpr f32 TILE = 96.0f;
constexpr f32 CELL = TILE * MAP_VIS_TILES_PER_BIT_XY;

using Range = MapVisRange;

// A slot is identified by chunk coordinates alone. Nothing in it tells which map or visibility
// data it was filled from, so a change of either needs MapVisReset.
struct CacheEntry {
    f32 chunkTop;
    bool valid;
    s32 cx, cy;
    Range cells[BLOCKS_PER_CHUNK_Y][BLOCKS_PER_CHUNK_X];
};

struct Intersection {
    s32 x0, y0, x1, y1;
};

struct State {
    Range grid[MAP_CY][GRID_STRIDE];
    CacheEntry cache[CACHE_SIDE * CACHE_SIDE];
    // Ray results before the frustum mask; a camera that only turns needs new levels but no new
    // rays.
    u32 sight[MAP_VIS_TYPES][MAP_CY][MAP_CX_DWORDS];
    // INF means not computed: highestTop at INF makes the next update rebuild the grid, and
    // sightHeight at INF makes it cast the rays again.
    f32 highestTop = INF, sightHeight = INF, stopHeight = INF, waterZ = 0;
    f32 margin = MAP_VIS_DEFAULT_MARGIN;
    bool useData = true;
    const VisData *data = nullptr;
    s32 firstTileX = 0x7FFFFFFF, firstTileY = 0x7FFFFFFF;
    f32 originX = 0, originY = 0;
    Intersection intersection{};
    s32 cameraX = -1, cameraY = -1;
    GrCullRowCells frustum[MAP_CY];
    u8 reduce[65536];
    TArray<u32> levels[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
};

State *s_state;

u32 LevelRows(u32 level) {
    return MAP_CY >> level;
}

State &Get() {
    if (!s_state) {
        // Allocated once for the program's lifetime: the pyramid, the table and the grids.
        s_state = new State();
        // Halves 16 columns to 8: an output bit is set when either bit of its pair is. For v = 6
        // (binary 0110) both low pairs hold a bit, so the result is 3.
        for (u32 v = 0; v < 65536; ++v) {
            u8 out = 0;
            for (u32 k = 0; k < 8; ++k)
                if (v & (3u << (2 * k))) out |= (u8)(1u << k);
            s_state->reduce[v] = out;
        }
        for (u32 type = 0; type < MAP_VIS_TYPES; ++type)
            for (u32 level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
                TArray<u32> &a = s_state->levels[type][level];
                a.SetCount(LevelRows(level) * MapVisLevelWords(level));
                // Every cell counts as visible until the first update has built real levels.
                for (u32 i = 0; i < a.Count(); ++i) a[i] = ~0u;
            }
        for (CacheEntry &e : s_state->cache) e.valid = false;
    }
    return *s_state;
}

f32 Nearest(f32 v) {
    return std::floor(v + 0.5f);
}

// ---- the height grid
// ----------------------------------------------------------------------------------------------

void FillChunk(State &s, MapData *map, s32 cx, s32 cy, CacheEntry *entry) {
    entry->valid = true;
    entry->cx = cx, entry->cy = cy;
    static f32 heights[33 * 33];
    // Without a map, a terrain or this chunk the ground is taken as flat at z 0.
    if (!map || !map->terrain ||
        !g_mapTerrainSeam.Get()->chunkHeights(map->terrain, (u32)cx, (u32)cy, heights))
        for (f32 &h : heights) h = 0;
    entry->chunkTop = INF;
    for (u32 j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
        for (u32 i = 0; i < BLOCKS_PER_CHUNK_X; ++i) {
            f32 least = INF, most = -INF;
            // A block is two tiles wide and takes three points a side, sharing its edge points
            // with its neighbours: block 15 reads points 30 to 32, the last of the 33.
            for (u32 y = 2 * j; y <= 2 * j + 2; ++y)
                for (u32 x = 2 * i; x <= 2 * i + 2; ++x) {
                    const f32 z = heights[y * 33 + x] > 0 ? 0 : heights[y * 33 + x];
                    least = std::fmin(least, z);
                    most = std::fmax(most, z);
                }
            entry->cells[j][i] = {least - s.margin, most};
        }
    f32 extra[256];
    // The visibility data can only raise a cell's top, never lower it, and NaN stands for no
    // value. The bottom stays that of the ground, since it is what blocks the view.
    if (s.useData && s.data && VisDataGetChunk(s.data, (u32)cx, (u32)cy, extra))
        for (u32 k = 0; k < 256; ++k)
            if (!std::isnan(extra[k]) && extra[k] < entry->cells[k / 16][k % 16].top)
                entry->cells[k / 16][k % 16].top = extra[k];
    for (u32 j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
        for (u32 i = 0; i < BLOCKS_PER_CHUNK_X; ++i)
            entry->chunkTop = std::fmin(entry->chunkTop, entry->cells[j][i].top);
}

void RebuildGrid(State &s) {
    MapData *map = MapGetCurrent();
    for (u32 y = 0; y < MAP_CY; ++y)
        for (u32 x = 0; x < GRID_STRIDE; ++x) s.grid[y][x] = {OUTSIDE, OUTSIDE};
    s.highestTop = INF;
    const Intersection &in = s.intersection;
    for (s32 ty = in.y0; ty < in.y1; ty += MAP_CHUNK_SIZE)
        for (s32 tx = in.x0; tx < in.x1; tx += MAP_CHUNK_SIZE) {
            const s32 cx = tx / (s32)MAP_CHUNK_SIZE, cy = ty / (s32)MAP_CHUNK_SIZE;
            CacheEntry &entry = s.cache[(u32)cx % CACHE_SIDE + CACHE_SIDE * ((u32)cy % CACHE_SIDE)];
            if (!entry.valid || entry.cx != cx || entry.cy != cy) FillChunk(s, map, cx, cy, &entry);
            // Two tiles make one cell: a chunk 64 tiles right of the window's first tile starts at
            // column 32.
            const u32 row0 = (u32)(ty - s.firstTileY) / 2, col0 = (u32)(tx - s.firstTileX) / 2;
            for (u32 j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
                memcpy(&s.grid[row0 + j][col0], entry.cells[j], sizeof(entry.cells[j]));
            s.highestTop = std::fmin(s.highestTop, entry.chunkTop);
        }
    // The outermost cells are overwritten last, even where a chunk filled them, so that a ray
    // reaching the border ends there.
    for (u32 i = 0; i < MAP_CX; ++i) {
        s.grid[0][i] = s.grid[MAP_CY - 1][i] = {-INF, -INF};
        s.grid[i][0] = s.grid[i][MAP_CX - 1] = {-INF, -INF};
    }
}

// ---- sight rays
// ---------------------------------------------------------------------------------------------------

void Mark(State &s, u32 type, u32 x, u32 y) {
    s.sight[type][y][x >> 5] |= 1u << (x & 31);
}

// The state of one ray. v is the height of the horizon over the current cell, and whatever lies
// below it is hidden; slope is its change per step, n the steps from the camera, and latch tells
// that water may show.
struct March {
    f32 v, slope;
    u32 n;
    bool latch;
    u32 fewestHidden;
};

// One sample; false when the ray ends.
bool Sample(State &s, March *m, s32 x, s32 y) {
    // The unsigned cast turns a negative index into a huge one, so both sides clamp to the last
    // row or column, whose border cells end the ray.
    const u32 ux = (u32)x > MAP_CX - 1 ? MAP_CX - 1 : (u32)x, uy = (u32)y > MAP_CY - 1 ? MAP_CY - 1 : (u32)y;
    const Range &cell = s.grid[uy][ux];
    // Here the horizon is no lower than the eye, so it cannot sink again further out, and it is
    // above the highest top of the grid: nothing beyond can be seen.
    if (m->v <= s.stopHeight) return false;
    // Even the cell's top is below the horizon. The cell is hidden, but the ray goes on, as a
    // higher one may follow.
    if (m->v <= cell.top) {
        if (m->n < m->fewestHidden) m->fewestHidden = m->n;
        return true;
    }
    if (cell.bottom < m->v) {
        if (cell.bottom <= s.stopHeight) {
            // Beyond the map while looking down: the water plane shows there.
            if (cell.bottom == OUTSIDE && m->slope > 0) Mark(s, MAP_VIS_TYPE_WATER, ux, uy);
            return false;
        }
        // The cell's lowest ground rises above the horizon and becomes the new one. With
        // sightHeight -150 and bottom -60 at step 5, slope is 90 / 5 = 18; at step 6 v is -42,
        // which hides a cell whose top is -40.
        m->slope = (cell.bottom - s.sightHeight) / (f32)m->n;
        m->v = cell.bottom;
    }
    // The horizon reaches down to the water plane. The latch holds for the rest of the ray, so
    // cells seen further out are marked for water too.
    if (m->v >= s.waterZ) m->latch = true;
    Mark(s, MAP_VIS_TYPE_SEEN, ux, uy);
    if (m->latch) Mark(s, MAP_VIS_TYPE_WATER, ux, uy);
    return true;
}

// Casts a ray between grid corners; the fewest steps at which it met a hidden cell.
u32 CastRay(State &s, s32 x0, s32 y0, s32 x1, s32 y1) {
    const s32 dx = x1 - x0, dy = y1 - y0;
    const s32 sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const s32 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const bool xMajor = ay <= ax;
    // Offsets from the corner the ray stands on to the cell to sample, the first pair after a
    // major step, the second after a minor one. Going right and down, x major, a step from corner
    // (5, 5) to (6, 5) samples cell (5, 5), and the minor step to (6, 6) samples (5, 6).
    s32 o[4]; // ox1, oy1, ox2, oy2
    if (sx > 0 && sy >= 0) {
        const s32 t[2][4] = {{0, -1, -1, 0}, {-1, 0, -1, 0}};
        memcpy(o, t[xMajor], sizeof(o));
    } else if (sy > 0 && sx <= 0) {
        const s32 t[2][4] = {{-1, -1, -1, -1}, {0, 0, -1, -1}};
        memcpy(o, t[xMajor], sizeof(o));
    } else if (sx < 0 && sy <= 0) {
        const s32 t[2][4] = {{-1, 0, 0, -1}, {0, -1, 0, -1}};
        memcpy(o, t[xMajor], sizeof(o));
    } else {
        const s32 t[2][4] = {{0, 0, 0, 0}, {-1, -1, 0, 0}};
        memcpy(o, t[xMajor], sizeof(o));
    }
    // The infinite slope puts the horizon infinitely low at the first step, so the first real cell
    // is always seen and sets a finite slope.
    March m = {s.sightHeight, INF, 0, false, 0xFFFFFFFF};
    s32 x = x0, y = y0, e = 0;
    const s32 major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
    for (s32 step = 0; step < major; ++step) {
        if (xMajor)
            x += sx;
        else
            y += sy;
        m.v += m.slope;
        m.n += 1;
        if (!Sample(s, &m, x + o[0], y + o[1])) break;
        // Integer line stepping: with major 5 and minor 2, e runs 2, 4, 6, and the third step
        // moves the minor axis and leaves 1; the fifth does so again and the ray ends on its
        // target.
        e += minor;
        if (e >= major) {
            e -= major;
            if (xMajor)
                y += sy;
            else
                x += sx;
            if (!Sample(s, &m, x + o[2], y + o[3])) break;
        }
    }
    return m.fewestHidden;
}

// ---- the pyramid
// --------------------------------------------------------------------------------------------------

void BuildLevels(State &s) {
    for (u32 type = 0; type < MAP_VIS_TYPES; ++type) {
        TArray<u32> &level0 = s.levels[type][0];
        for (u32 r = 0; r < MAP_CY; ++r) {
            u32 *row = &level0[r * MAP_CX_DWORDS];
            const GrCullRowCells &f = s.frustum[r];
            s32 first = f.first < 0 ? 0 : f.first, last = f.last > (s32)MAP_CX ? (s32)MAP_CX : f.last;
            for (u32 w = 0; w < MAP_CX_DWORDS; ++w) {
                // The columns first .. last - 1 that fall in this word.
                const s32 lo = std::max(first - (s32)(32 * w), 0), hi = std::min(last - (s32)(32 * w), 32);
                // For columns 40 to 69, word 1 gets bits 8 to 31 and word 2 bits 0 to 5. A full
                // word is handled apart because shifting a u32 by 32 is undefined.
                const u32 mask = hi <= lo ? 0 : (hi == 32 ? ~0u : (1u << hi) - 1) & ~((1u << lo) - 1);
                row[w] = s.sight[type][r][w] & mask;
            }
        }
        for (u32 level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            const TArray<u32> &in = s.levels[type][level - 1];
            TArray<u32> &out = s.levels[type][level];
            const u32 inWords = MapVisLevelWords(level - 1), outWords = MapVisLevelWords(level);
            u32 *target = out.Ptr();
            for (u32 r = 0; r < LevelRows(level); ++r) {
                const u32 *a = &in[2 * r * inWords], *b = &in[(2 * r + 1) * inWords];
                // Must start zeroed: 13 input words give 13 halves, but 7 output words read 14.
                u16 halves[2 * MAP_CX_DWORDS] = {};
                for (u32 i = 0; i < inWords; ++i)
                    halves[i] = (u16)((s.reduce[a[i] >> 16] | s.reduce[b[i] >> 16]) << 8 |
                                      s.reduce[a[i] & 0xFFFF] | s.reduce[b[i] & 0xFFFF]);
                for (u32 w = 0; w < outWords; ++w) *target++ = halves[2 * w] | (u32)halves[2 * w + 1] << 16;
            }
            ASSERTMSG(target == out.Term(), "target == (word *)s_level[visType][level].Term()");
        }
    }
}

} // namespace

// Words per row of a level: 400 columns need 13 words, and each level halves the columns.
u32 MapVisLevelWords(u32 level) {
    static const u32 words[MAP_VIS_MIP_LEVELS] = {13, 7, 4, 2, 1};
    ASSERTMSG(level < MAP_VIS_MIP_LEVELS, "level < MAP_VIS_MIP_LEVELS");
    return words[level];
}

// The pointer leads into the shared state, row after row of MapVisLevelWords(level) words, and the
// next update overwrites what it shows.
const u32 *MapVisGetLevel(u32 visType, u32 level, const u32 **end) {
    ASSERTMSG(visType < MAP_VIS_TYPES && level < MAP_VIS_MIP_LEVELS,
              "visType < 2 && level < MAP_VIS_MIP_LEVELS");
    TArray<u32> &a = Get().levels[visType][level];
    if (end) *end = a.Term();
    return a.Ptr();
}

// Needed when the map or its terrain changes, since cached chunks would otherwise be reused. It
// also puts the margin back to its default, but keeps the data pointer, the data switch and the
// current levels.
void MapVisReset() {
    State &s = Get();
    for (CacheEntry &e : s.cache) e.valid = false;
    s.sightHeight = INF;
    s.highestTop = INF;
    s.margin = MAP_VIS_DEFAULT_MARGIN;
    s.firstTileX = s.firstTileY = 0x7FFFFFFF;
    s.cameraX = s.cameraY = -1;
}

// Changes only the finished levels, so it lasts until the next MapVisUpdate builds them again.
void MapVisSetAllVisible() {
    State &s = Get();
    for (auto &type : s.levels)
        for (TArray<u32> &a : type)
            for (u32 i = 0; i < a.Count(); ++i) a[i] = ~0u;
}

// Applies to chunks filled from now on; those in the cache keep their old tops. As MapVisReset
// restores the default, set the margin after a reset.
void MapVisSetHeightMargin(f32 margin) {
    Get().margin = margin;
}

// The reset drops cached tops made under the other setting, and with them a margin set by the
// caller.
void MapVisToggleData() {
    Get().useData = !Get().useData;
    MapVisReset();
}

// Only the pointer is kept, so the data must outlive its use here. Chunks already cached are not
// refilled until a MapVisReset.
void MapVisSetData(const VisData *data) {
    Get().data = data;
}

// Needs the camera cell, sight height and grid that MapVisUpdate sets, and leaves the levels
// alone; BuildLevels carries the new bits over.
void MapVisComputeSight() {
    State &s = Get();
    memset(s.sight, 0, sizeof(s.sight));
    s.stopHeight = std::fmin(s.sightHeight, s.highestTop - 1);
    const s32 cx = s.cameraX, cy = s.cameraY;
    s32 x = MAP_CX - 1, y = cy;
    bool previousNear = false;
    for (u32 i = 0; i < 4 * (MAP_CX - 1); ++i) {
        // a and b pick opposite corners of the camera cell and the border cell, so that the two
        // possible rays cross. For a border cell straight to the right, a is 1 and b is 0: the
        // first ray goes from (cx + 1, cy) to (x, y + 1), the second from (cx, cy + 1) to (x + 1,
        // y).
        const s32 a = (cx < x || (x == cx && y < cy)) ? 1 : 0;
        const s32 b = (y < cy || (y == cy && x < cx)) ? 1 : 0;
        const u32 fewest = CastRay(s, cx + 1 - b, cy + 1 - a, x + b, y + a);
        const bool near = fewest < 10;
        // The second ray is cast only where the first met a hidden cell within 9 steps, or the ray
        // before it did.
        if (near || previousNear) CastRay(s, cx + b, cy + a, x + 1 - b, y + 1 - a);
        previousNear = near;
        // Clockwise around the border: down the right column, left along the bottom, up the left, right
        // along the top.
        if (x == (s32)MAP_CX - 1 && y < (s32)MAP_CY - 1)
            ++y;
        else if (y == (s32)MAP_CY - 1 && x > 0)
            --x;
        else if (x == 0 && y > 0)
            --y;
        else
            ++x;
    }
}

void MapVisUpdate(const MathVec3 &eyeIn, f32 waterZ, bool *changed, bool *waterVisible) {
    State &s = Get();
    *changed = false;
    MapData *map = MapGetCurrent();
    const f32 minX = map ? map->params.minX : 0, maxX = map ? map->params.maxX : 0;
    const f32 minY = map ? map->params.minY : 0, maxY = map ? map->params.maxY : 0;
    // 1. The eye clamped into the map before any index is taken.
    const f32 ex = std::fmin(std::fmax(eyeIn.x, minX), maxX), ey = std::fmin(std::fmax(eyeIn.y, minY), maxY);
    const s32 mapTilesX = (s32)Nearest((maxX - minX) / TILE), mapTilesY = (s32)Nearest((maxY - minY) / TILE);
    s32 tileX = (s32)std::floor((ex - minX) / TILE), tileY = (s32)std::floor((maxY - ey) / TILE);
    // An eye exactly on the east or south edge gives an index one past the last tile.
    if (tileX >= mapTilesX) tileX = mapTilesX - 1;
    if (tileY >= mapTilesY) tileY = mapTilesY - 1;
    if (tileX < 0) tileX = 0;
    if (tileY < 0) tileY = 0;
    // The window moves by whole chunks and keeps the camera's chunk at a fixed place in it, so
    // near the west or north edge the first tile is negative.
    const s32 firstX = (tileX / (s32)MAP_CHUNK_SIZE - (s32)CAMERA_CHUNK_X) * (s32)MAP_CHUNK_SIZE;
    const s32 firstY = (tileY / (s32)MAP_CHUNK_SIZE - (s32)CAMERA_CHUNK_Y) * (s32)MAP_CHUNK_SIZE;
    s.originX = minX + (f32)firstX * TILE;
    s.originY = maxY - (f32)firstY * TILE;
    // Whole chunks only: a map edge between chunk boundaries counts to the chunk below it.
    const s32 chunkMask = ~(s32)(MAP_CHUNK_SIZE - 1);
    s.intersection = {firstX > 0 ? firstX : 0, firstY > 0 ? firstY : 0,
                      std::min(mapTilesX & chunkMask, firstX + (s32)WINDOW_TILES),
                      std::min(mapTilesY & chunkMask, firstY + (s32)WINDOW_TILES)};
    // 2.
    if (firstX != s.firstTileX || firstY != s.firstTileY || s.highestTop == INF) {
        s.firstTileX = firstX, s.firstTileY = firstY;
        *changed = true;
        RebuildGrid(s);
        s.sightHeight = INF;
    }
    // 3.
    auto block = [](s32 d) { return d <= 1 ? 1 : d >= 798 ? 398 : d / 2; };
    const s32 camX = block(tileX - firstX), camY = block(tileY - firstY);
    ASSERTMSG(camX >= (s32)(CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X) &&
                  camY >= (s32)(CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y),
              "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    // The rays start 50 above the eye, so small climbs need no new ones: cast at z -300 they hold
    // up to -350. An eye that sinks keeps the old result, which shows too much rather than too
    // little.
    if (camX != s.cameraX || camY != s.cameraY || eyeIn.z < s.sightHeight || waterZ != s.waterZ) {
        s.cameraX = camX, s.cameraY = camY;
        s.waterZ = waterZ;
        s.sightHeight = eyeIn.z - 50;
        *changed = true;
        MapVisComputeSight();
    }
    // 4. The frustum's columns on each window row; without a device nothing is masked.
    const s32 baseRow = (s32)Nearest(s.originY / CELL), baseColumn = (s32)Nearest(s.originX / CELL);
    if (IGrDeviceGetCount()) {
        static GrCullRowCells rows[MAP_CY];
        GrCullGridRows({CELL, CELL}, {baseRow - (s32)MAP_CY, baseRow}, rows, nullptr);
        for (u32 r = 0; r < MAP_CY; ++r) {
            // The cull rows run northward and the window's southward, so the order is flipped:
            // window row 0 takes the last one. Columns become relative to the window, and an empty
            // range hides the whole row.
            const GrCullRowCells &g = rows[MAP_CY - 1 - r];
            s.frustum[r] = g.first < g.last ? GrCullRowCells{g.first - baseColumn, g.last - baseColumn}
                                            : GrCullRowCells{0, 0};
        }
    } else {
        for (GrCullRowCells &f : s.frustum) f = {0, (s32)MAP_CX};
    }
    // 5, 6.
    BuildLevels(s);
    const u32 *end;
    // A bit at the coarsest level is set when any cell under it is, so one word per row answers
    // for the whole window.
    const u32 *w = MapVisGetLevel(MAP_VIS_TYPE_WATER, 4, &end);
    bool water = false;
    for (; w < end; ++w) water |= *w != 0;
    *waterVisible = water;
}

// The grid is the shared one, not a copy, and changes with the next rebuild. Before the first
// update and after a reset the first tile is 0x7FFFFFFF and the camera cell -1.
MapVisView MapVisGetView() {
    const State &s = Get();
    return {s.grid,    s.firstTileX, s.firstTileY, s.cameraX, s.cameraY,
            s.originX, s.originY,    s.waterZ,     s.margin};
}
