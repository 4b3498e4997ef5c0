/*
 * Paints the art of the world map, the mission map and the compass from formulas and from the kit
 * worlds' terrain, and returns it as ATEX-packed pictures keyed by file id. Picture makes each
 * entry by calling a painter for every texel. Map pixels are the common coordinates: the
 * parchment, satellite and detail painters turn a texel into one and ask what ground lies there,
 * so their coasts and lakes agree. Kit rasters are drawn on first use and then kept. MapAtlasWrite
 * first checks that the kit maps can be drawn, then writes the whole set into a folder.
 */
#include "tools/mapgen/mapgenatlas.h"

#include "base/rtl/array.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constworld.h"
#include "game/const/constmission.h"
#include "game/const/constworldmap.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgenwater.h"
#include "game/ui/game/map/gmmaptaglists.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Painter = std::function<u32(u32 x, u32 y)>; // ARGB of a texel, y from the top

// A picture of width x height texels in a block format, ATEX-packed, level 0 alone.
std::vector<u8> Picture(u32 width, u32 height, u32 format, const Painter &paint) {
    // The painter fills a plain ARGB buffer, row by row, which is then converted to the block
    // format and packed. All painting is over when Picture returns, so painters may capture the
    // caller's locals by reference.
    std::vector<u32> argb((size_t)width * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) argb[(size_t)y * width + x] = paint(x, y);
    const ImgDims dims{width, height};
    void **levels = GrImageAlloc(format, dims, 1, nullptr);
    const void *source[1] = {argb.data()};
    GrImageBlt(levels, nullptr, format, source, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    TArray<u8> bytes;
    const bool written = ImgAtexWrite(levels, nullptr, format, dims, 1, &bytes);
    // The levels are released before the result is looked at, so a failed packing frees them too.
    GrImageFree(levels);
    // An empty vector means failure. It still becomes an entry in the callers' maps, and
    // MapAtlasWrite is where it turns into an error.
    if (!written) return {};
    return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

u32 Mix(u32 a, u32 b, float t) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const float ca = (float)(a >> shift & 255), cb = (float)(b >> shift & 255);
        out |= (u32)std::lround(ca + (cb - ca) * t) << shift;
    }
    return out;
}

// A triangle wave of period 1 between -1 and 1.
float Wave(float t) {
    // t 0 gives 1, t 0.25 gives 0 and t 0.5 gives -1. The floor keeps the wave regular for
    // negative t.
    return 4 * std::fabs(t - std::floor(t) - 0.5f) - 1;
}

// A little texture inside the ground colours, so that the layers are not flat.
float Grain(float x, float y) {
    // The two wave terms add at most 0.25 each way to 0.5, so the result stays in 0..1 and can
    // serve as a share for Mix.
    return 0.5f + 0.25f * Wave(x * 0.017f) * Wave(y * 0.021f) + 0.25f * Wave((x + y) * 0.005f);
}

// Scales the three colour channels and makes the result opaque whatever alpha came in. f may
// exceed 1 to brighten, since each channel is held to 0..255.
u32 Shade(u32 argb, float f) {
    u32 out = 0xFF000000;
    for (u32 shift = 0; shift < 24; shift += 8)
        out |= (u32)std::min(255.0f, std::max(0.0f, (float)(argb >> shift & 255) * f)) << shift;
    return out;
}

// Reads the kit world's description, runs its terrain recipes in order and colours one texel per
// terrain height. The size is set only after world, recipes and water have been read without
// error, so callers take a width of 0 as failure and find the reason in error.
MapAtlasKitRaster DrawKitMap(const char *name) {
    MapAtlasKitRaster r;
    MapGenWorld world;
    const std::string path = std::string(TN_MAPGEN_WORLDS) + "/" + name + ".txt";
    if (!MapGenReadWorld(path, &world, &r.error)) return r;
    MapGenTerrain terrain;
    MapGenTerrainInit(world.chunksX, world.chunksY, &terrain);
    f32 rect[4];
    MapGenWorldRect(world, rect);
    for (const std::vector<std::string> &recipe : world.terrainRecipes)
        if (!MapGenTerrainRecipe(recipe, rect, &terrain, &r.error)) return r;
    MapGenWater water;
    if (world.hasWater && !MapGenWaterSection(world.waterLines, &water, &r.error)) return r;
    r.width = terrain.dimsX;
    r.height = terrain.dimsY;
    r.argb.resize((size_t)r.width * r.height);
    r.water.resize(r.argb.size());
    // The terrain's heights grow downward (a depth below z 0), row 0 at the map's north edge, as the picture's
    // rows; the water plane lies its depth below z 0. Light from the north-west shades the slopes.
    auto elevation = [&](u32 x, u32 y) {
        // The clamps let the slope below ask for x + 1 and y + 1 on the last column and row, where
        // the edge height is read again.
        return -(float)terrain.heights[(size_t)std::min(y, r.height - 1) * r.width + std::min(x, r.width - 1)];
    };
    for (u32 y = 0; y < r.height; ++y) {
        for (u32 x = 0; x < r.width; ++x) {
            const float e = elevation(x, y);
            const size_t i = (size_t)y * r.width + x;
            if (water.plane && -e > water.depth) {
                r.water[i] = 1;
                // The water darkens with depth and reaches its darkest 800 units under the plane:
                // 200 units down is a quarter of the way.
                r.argb[i] = Mix(0xFF3070C8, 0xFF102850, std::min(1.0f, (-e - water.depth) / 800));
                continue;
            }
            // The height difference to the diagonal neighbour is taken over 96 units. It is held
            // to half a unit either way before shading, so the brightness factor stays between 0.7
            // and 1.3.
            const float slope = (elevation(x + 1, y + 1) - e) / 96;
            // The ground goes from green at elevation -400 to brown at 800, with the even mix at
            // 200.
            const u32 ground = Mix(0xFF4C9A3A, 0xFF8C7A50, std::min(1.0f, std::max(0.0f, (e + 400) / 1200)));
            r.argb[i] = Shade(ground, 1 - 0.6f * std::max(-0.5f, std::min(0.5f, slope)));
        }
    }
    for (const MapGenWorld::Prop &prop : world.props) {
        // Columns count from the west edge and rows down from the north edge, rect[3], 96 units
        // each: a prop 960 units east and 480 south of that corner lands on column 10, row 5. The
        // floor keeps props just outside the map at -1 instead of pulling them onto texel 0.
        const i32 px = (i32)std::floor((prop.x - rect[0]) / 96), py = (i32)std::floor((rect[3] - prop.y) / 96);
        const i32 radius = prop.model == "bridge" ? 3 : 1;
        for (i32 dy = -radius; dy <= radius; ++dy)
            for (i32 dx = -radius; dx <= radius; ++dx) {
                // A bridge ignores dy, so it becomes a strip 7 texels wide and one high; other
                // props are blocks of 3 x 3. Texels beyond the picture are skipped one by one, so
                // a prop at the edge is cut off, not dropped.
                const i32 x = px + dx, y = py + (prop.model == "bridge" ? 0 : dy);
                if (x < 0 || y < 0 || x >= (i32)r.width || y >= (i32)r.height) continue;
                r.argb[(size_t)y * r.width + x] = prop.model == "bridge" ? 0xFF6A4A2A : 0xFF1E4A1A;
            }
    }
    return r;
}

// The kit map whose area rectangle holds a map pixel of a world, and the texel there.
const MapAtlasKitRaster *KitAt(u32 world, float mx, float my, u32 *texel) {
    // texel is written only when a raster is returned. On null the caller falls back to the ground
    // of the rule.
    if (world != MAP_ATLAS_KIT_WORLD) return nullptr;
    for (const MapAtlasKitMap &kit : MAP_ATLAS_KIT_MAPS) {
        const ConstMissionClientData *row = ConstMissionGetClientData(kit.mapId);
        const float l = (float)row->rect1[0], t = (float)row->rect1[1], rr = (float)row->rect1[2],
                    b = (float)row->rect1[3];
        // The left and top edges belong to the rectangle and the right and bottom ones do not, so
        // rectangles that touch never claim the same pixel.
        if (mx < l || mx >= rr || my < t || my >= b) continue;
        const MapAtlasKitRaster &r = MapAtlasKitRasterOf(kit);
        // A kit map that could not be drawn has no texels to give, so its area is treated as
        // ordinary ground.
        if (!r.width) return nullptr;
        // The whole map fitted into the rectangle, centred; around it the land of the rule.
        const float scale = std::max((float)r.width / (rr - l), (float)r.height / (b - t));
        // A 64 x 32 raster in a 16 x 16 rectangle gets a scale of 4 texels a map pixel, the larger
        // of 4 and 2. It then covers 16 x 8 pixels and starts 4 pixels below the top.
        const float ox = (l + rr) / 2 - (float)r.width / scale / 2, oy = (t + b) / 2 - (float)r.height / scale / 2;
        const float fx = (mx - ox) * scale, fy = (my - oy) * scale;
        // Besides leaving the margins to the rule, this keeps the texel index inside the raster.
        if (fx < 0 || fy < 0 || fx >= (float)r.width || fy >= (float)r.height) return nullptr;
        *texel = (u32)fy * r.width + (u32)fx;
        return &r;
    }
    return nullptr;
}

} // namespace

// Draws a kit map the first time its name is asked for. A std::map does not move its elements when
// it grows, so references handed out earlier stay valid. A failed drawing is kept as well and is
// not tried again.
const MapAtlasKitRaster &MapAtlasKitRasterOf(const MapAtlasKitMap &kit) {
    static std::map<std::string, MapAtlasKitRaster> s_rasters;
    auto it = s_rasters.find(kit.name);
    if (it == s_rasters.end()) it = s_rasters.emplace(kit.name, DrawKitMap(kit.name)).first;
    return it->second;
}

MapAtlasLake MapAtlasLakeOf(u32 world) {
    // The row's width and height serve as the right and bottom edges, so the sizes come from
    // subtracting left and top. A rectangle from 0, 0 to 3000, 1500 gets its lake at 1000, 500
    // with a radius of 150.
    const ConstWorldData *row = ConstWorldGet(world);
    // A third of the way into the world rectangle, a tenth of its smaller side across.
    const float w = (float)(row->width - row->left), h = (float)(row->height - row->top);
    return {(float)row->left + w / 3, (float)row->top + h / 3, std::min(w, h) / 10};
}

MapAtlasGround MapAtlasGroundAt(u32 world, float x, float y) {
    u32 texel = 0;
    // A kit map's own raster overrules the lake and coast computed below, and it knows only water
    // and land.
    if (const MapAtlasKitRaster *kit = KitAt(world, x, y, &texel))
        return kit->water[texel] ? MAP_ATLAS_LAKE : MAP_ATLAS_LAND;
    const ConstWorldData *row = ConstWorldGet(world);
    const MapAtlasLake lake = MapAtlasLakeOf(world);
    const float lx = x - lake.x, ly = y - lake.y;
    const float lakeDistance = std::sqrt(lx * lx + ly * ly);
    if (lakeDistance < lake.radius) return MAP_ATLAS_LAKE;
    // The coast: 48 map pixels inside the world rectangle, give or take 16.
    const float edge = std::min(std::min(x - (float)row->left, (float)row->width - x),
                                std::min(y - (float)row->top, (float)row->height - y));
    // The coast lies at most 64 pixels in and its shore adds 10, so from 74 on only the lake's
    // shore is left to test and the sines can be skipped.
    if (edge >= 48 + 16 + 10) return lakeDistance < lake.radius + 8 ? MAP_ATLAS_SHORE : MAP_ATLAS_LAND;
    const float coast = 48 + 16 * std::sin(x * 0.02f) * std::cos(y * 0.017f);
    // The coast line wanders between 32 and 64 pixels. Outside the world rectangle edge is
    // negative and therefore below it, which makes everything there sea.
    if (edge < coast) return MAP_ATLAS_SEA;
    if (edge < coast + 10 || lakeDistance < lake.radius + 8) return MAP_ATLAS_SHORE;
    return MAP_ATLAS_LAND;
}

// chunk picks the colours of the detail chunks; without it they are those of the satellite
// pictures.
u32 MapAtlasGroundColor(MapAtlasGround ground, bool chunk) {
    switch (ground) {
    case MAP_ATLAS_SEA: return chunk ? 0xFF1E4A8C : 0xFF2A5A96;
    case MAP_ATLAS_LAKE: return chunk ? 0xFF2060C0 : 0xFF3068B8;
    case MAP_ATLAS_SHORE: return chunk ? 0xFFC8B070 : 0xFFB8A468;
    default: return chunk ? 0xFF3C8C30 : 0xFF4A8A3A;
    }
}

std::vector<u8> MapAtlasChunkFile(u32 world, u32 cx, u32 cy) {
    return Picture(512, 512, GR_FORMAT_DXT1, [&](u32 x, u32 y) {
        // The half samples the middle of the map pixel: texel 0 of chunk 1 stands for 512.5.
        const float mx = (float)(cx * 512 + x) + 0.5f, my = (float)(cy * 512 + y) + 0.5f;
        u32 texel = 0;
        if (const MapAtlasKitRaster *kit = KitAt(world, mx, my, &texel)) return kit->argb[texel];
        return Mix(MapAtlasGroundColor(MapAtlasGroundAt(world, mx, my), true), 0xFFFFFFFF,
                   0.12f * Grain(mx, my));
    });
}

namespace {

// Adds one world's parchment, satellite and detail pictures. A file id of 0 means that the tile
// has no file and is passed over. The window limits the detail chunks alone; the other two layers
// are always complete.
void AddWorld(u32 world, const MapAtlasChunkWindow &window, std::map<u32, std::vector<u8>> &files) {
    {
        const ConstWorldData *row = ConstWorldGet(world);
        // Parchment: 512 x 512 tiles over the chunk area, neighbours sharing their border texels.
        const float parchmentScale = (float)(row->chunkCX * 512) / (float)(row->parchmentCX * 511);
        for (u32 ty = 0; ty < row->parchmentCY; ++ty) {
            for (u32 tx = 0; tx < row->parchmentCX; ++tx) {
                const u32 id = ConstWorldMapGetParchmentFile(world, {tx, ty});
                if (!id) continue;
                files[id] = Picture(512, 512, GR_FORMAT_DXT1, [&](u32 x, u32 y) {
                    // Tiles advance by 511 texels, so texel 511 of one tile and texel 0 of the
                    // next sample the same map point and the seam does not show. With 8 chunks
                    // across and 2 tiles, a texel spans 4096 / 1022, about 4 map pixels.
                    const float mx = (float)(tx * 511 + x) * parchmentScale;
                    const float my = (float)(ty * 511 + y) * parchmentScale;
                    const MapAtlasGround g = MapAtlasGroundAt(world, mx, my);
                    // The parchment tells land from everything else: sea, lake and shore share one
                    // ink.
                    const u32 ink = g == MAP_ATLAS_LAND ? MAP_ATLAS_PARCHMENT : 0xFFB8A880;
                    return Mix(ink, 0xFFC0B088, 0.3f * Grain(mx, my));
                });
            }
        }
        // Satellite: one texel per 8 map pixels.
        const u32 size = row->chunkCX * 512 / 8 / row->satelliteCX;
        // Tiles are square, their side taken from the horizontal counts: 8 chunks over 2 tiles
        // give 256 texels.
        for (u32 ty = 0; ty < row->satelliteCY; ++ty) {
            for (u32 tx = 0; tx < row->satelliteCX; ++tx) {
                const u32 id = ConstWorldMapGetSatelliteFile(world, {tx, ty});
                if (!id) continue;
                files[id] = Picture(size, size, GR_FORMAT_DXT1, [&](u32 x, u32 y) {
                    // The 4 moves the sample to the middle of the 8 x 8 block of map pixels that
                    // the texel stands for.
                    const float mx = (float)(tx * size + x) * 8 + 4, my = (float)(ty * size + y) * 8 + 4;
                    u32 texel = 0;
                    if (const MapAtlasKitRaster *kit = KitAt(world, mx, my, &texel)) return Shade(kit->argb[texel], 0.9f);
                    return Mix(MapAtlasGroundColor(MapAtlasGroundAt(world, mx, my), false), 0xFF000000,
                               0.15f * Grain(mx, my));
                });
            }
        }
        // Detail chunks: one texel a map pixel.
        for (u32 cy = 0; cy < row->chunkCY; ++cy) {
            for (u32 cx = 0; cx < row->chunkCX; ++cx) {
                // A countX of 0 selects every chunk, whatever the other fields hold. A window at
                // 2, 3 of 4 x 1 chunks covers columns 2 to 5 of row 3.
                const bool inWindow = !window.countX || (cx >= window.x && cx < window.x + window.countX &&
                                                         cy >= window.y && cy < window.y + window.countY);
                if (!inWindow) continue;
                if (const u32 id = ConstWorldMapGetChunkFile(world, {cx, cy}))
                    files[id] = MapAtlasChunkFile(world, cx, cy);
            }
        }
    }
}

// Each kit map's own map image (the row's image file), a texel per 96 world units.
bool AddKitImages(std::map<u32, std::vector<u8>> &files, std::string *error) {
    // Stops at the first kit map that could not be drawn, leaving the images added before it in
    // files. error may be null when the caller does not need the reason.
    for (const MapAtlasKitMap &kit : MAP_ATLAS_KIT_MAPS) {
        const MapAtlasKitRaster &r = MapAtlasKitRasterOf(kit);
        if (!r.width) {
            if (error) *error = std::string("kit map ") + kit.name + ": " + r.error;
            return false;
        }
        const u32 id = ConstMissionGetClientData(kit.mapId)->imageFile;
        if (!id) continue;
        files[id] = Picture(r.width, r.height, GR_FORMAT_DXT1,
                            [&](u32 x, u32 y) { return r.argb[(size_t)y * r.width + x]; });
    }
    return true;
}

void AddPictures(std::map<u32, std::vector<u8>> &files) {
    // The chunks' fog ramp: clear at 0, opaque from the middle on.
    files[52024] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32) {
        // Column 15 reaches an alpha of 246 and column 16 would reach 263, so the cap holds from
        // there on. Without it the value would overflow the alpha byte.
        return (u32)std::min(255.0f, x / 31.0f * 2 * 255) << 24 | 0xFFFFFF;
    });
    // The overlay sheets: faint clouds and a faint paper grain.
    for (u32 id : {78881u, 78880u, 72304u, 72168u}) {
        files[id] = Picture(64, 64, GR_FORMAT_DXT5, [id](u32 x, u32 y) {
            // Adding the id shifts the grain, so the four sheets do not look alike. Alpha never
            // passes 24 of 255.
            const float a = 24 * Grain((float)x * 4 + (float)id, (float)y * 4);
            return (u32)a << 24 | 0x101010;
        });
    }
    // The footprint: a dark dot.
    files[66630] = Picture(16, 16, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        // The middle of 16 texels lies between 7 and 8, hence 7.5; the dot has a radius of 6.
        const float dx = (float)x - 7.5f, dy = (float)y - 7.5f;
        return dx * dx + dy * dy < 36 ? 0xE0402010u : 0u;
    });
    // The quest marker: a diamond that spins (left half) and an arrow pointing along +x (right half).
    files[111829] = Picture(64, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float fx = (float)(x % 32) - 15.5f, fy = (float)y - 15.5f;
        // The arrow's half height shrinks from 11.75 at fx -11.5 to nothing at fx 12, its tip.
        const bool inside = x < 32 ? std::fabs(fx) + std::fabs(fy) < 14
                                   : fx > -12 && fx < 12 && std::fabs(fy) < (12 - fx) / 2;
        return inside ? 0xFFE0C020u : 0u;
    });
    // The frontier ribbons: a band of each side's colour, fading to its edges.
    const u32 sides[2] = {0xFF3050E0, 0xFFE03030};
    for (u32 f = 0; f < 2; ++f) {
        files[f ? 265590u : 265588u] = Picture(32, 32, GR_FORMAT_DXT5, [&](u32, u32 y) {
            // The two middle rows get an alpha of 247 and the outermost ones 7.
            const float a = 1 - std::fabs((float)y - 15.5f) / 16;
            return (u32)(a * 255) << 24 | (sides[f] & 0xFFFFFF);
        });
    }
}

// The location tags' image lists: each image of a list's art a disc in the list's own hue (lists sharing a
// file share it), the hover image (1) lighter, the disc's size following the layout's insets.
void AddTagLists(std::map<u32, std::vector<u8>> &files) {
    for (u32 list = 0; list < LOCATION_IMAGE_LISTS; ++list) {
        const GmMapLocationImageList &row = GmMapLocationImageListGet(list);
        // The first list to name a file decides its layout. Files already in the map are left
        // alone too, so the order in which the Add functions run matters.
        if (files.count(row.artFile)) continue;
        const GmMapLocationImageLayout &l = GmMapLocationImageLayoutGet(row.layout);
        const u32 artX = row.single ? l.imageCX : l.artCX, artY = row.single ? l.imageCY : l.artCY;
        const float hue = (float)(row.artFile % 360);
        // The channels are cosines of the hue, 120 degrees apart, and 0.0174533 turns degrees into
        // radians. Each stays between 7 and 247, so the shift into its byte is clean.
        const u32 r = (u32)(127 + 120 * std::cos(hue * 0.0174533f)), g = (u32)(127 + 120 * std::cos((hue - 120) * 0.0174533f));
        const u32 b = (u32)(127 + 120 * std::cos((hue + 120) * 0.0174533f));
        const u32 base = 0xFF000000 | r << 16 | g << 8 | b;
        files[row.artFile] = Picture(artX, artY, GR_FORMAT_DXT5, [&](u32 x, u32 y) {
            const u32 column = x / l.imageCX, rowIndex = y / l.imageCY;
            // Images are numbered row by row across the sheet; a single image gives index 0
            // throughout.
            const u32 index = rowIndex * (artX / l.imageCX) + column;
            const float cx = (float)(x % l.imageCX) + 0.5f - (float)l.imageCX / 2;
            const float cy = (float)(y % l.imageCY) + 0.5f - (float)l.imageCY / 2;
            // The larger of two opposite insets counts, which keeps the disc centred: a 32 texel
            // image with insets 4 and 6 gets a radius of 11.
            const float rx = (float)l.imageCX / 2 - (float)std::max(l.insetLeft, l.insetRight) + 1;
            const float ry = (float)l.imageCY / 2 - (float)std::max(l.insetTop, l.insetBottom) + 1;
            const float d = (cx * cx) / (rx * rx) + (cy * cy) / (ry * ry);
            if (d > 1) return 0u;
            // Each odd image is lightened, not just image 1.
            const u32 colour = index % 2 ? Mix(base, 0xFFFFFFFF, 0.45f) : base;
            // d is the squared distance with 1 at the disc's edge, so its outer part, from 0.7 on,
            // becomes a dark rim.
            return d > 0.7f ? 0xFF202020u : colour;
        });
    }
    // The travel dialog's tabard frame (a nine-part art) and the travel cursor.
    files[175175] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const bool edge = x < 4 || y < 4 || x > 27 || y > 27;
        return edge ? 0xFF806030u : 0x00000000u;
    });
    files[36880] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        return x + y < 20 && x < 16 && y < 16 ? 0xFFF0E0A0u : 0u;
    });
}


// The mission map's art: the player's arrow and the observer's eye, the party and hero flags (four flags, a
// lighter row for a flag near a marker), the marker highlight, the agent dots and ring, a marker icon, and the
// world map's cursors.
void AddMissionMapArt(std::map<u32, std::vector<u8>> &files) {
    files[23867] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float fx = (float)x - 15.5f;
        // y is unsigned, so y >= 2 has to be tested before y - 2 is formed. The arrow widens
        // downward from its tip, to a half width of 12.5 in row 27.
        return y >= 2 && y < 28 && std::fabs(fx) < (float)(y - 2) / 2 ? 0xFFF8E040u : 0u;
    });
    files[158487] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)x - 15.5f, dy = (float)y - 15.5f, d = dx * dx + dy * dy;
        // The limits are squared radii: a pupil of 6 inside an eye of 14.
        return d < 36 ? 0xFF202020u : d < 196 ? 0xFFF0F0F0u : 0u;
    });
    const u32 flags[4] = {0xFFF0D030, 0xFF3070F0, 0xFF30C050, 0xFFE04040};
    files[256682] = Picture(128, 64, GR_FORMAT_DXT5, [&](u32 x, u32 y) {
        const u32 fx = x % 32, fy = y % 32, colour = flags[x / 32];
        // The pole is tested first and takes columns 8 to 10; the cloth follows from 11 to 25.
        if (fx >= 8 && fx < 11 && fy >= 4 && fy < 30) return 0xFF402010u;
        if (fx >= 11 && fx < 26 && fy >= 4 && fy < 16) return y >= 32 ? Mix(colour, 0xFFFFFFFF, 0.5f) : colour;
        return 0u;
    });
    files[191421] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)x - 15.5f, dy = (float)y - 15.5f, d = std::sqrt(dx * dx + dy * dy);
        return d > 12 && d < 15.5f ? 0xFFFFF060u : 0u;
    });
    files[50465] = Picture(64, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)(x % 32) - 15.5f, dy = (float)y - 15.5f;
        // The left image is a disc of radius 14, the right one a diamond.
        const bool inside = x < 32 ? dx * dx + dy * dy < 196 : std::fabs(dx) + std::fabs(dy) < 15;
        return inside ? 0xFFFFFFFFu : 0u;
    });
    files[50466] = Picture(64, 64, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)(x % 32) - 15.5f, dy = (float)(y % 32) - 15.5f, d = std::sqrt(dx * dx + dy * dy);
        // Just the upper two of the four images hold a ring; the lower half stays clear.
        return y < 32 && d > 11 && d < 15.5f ? 0xFFFFFFFFu : 0u;
    });
    files[MAP_ATLAS_MARKER_ICON] = Picture(32, 32, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)x - 15.5f, dy = (float)y - 15.5f;
        return std::fabs(dx) < 10 && std::fabs(dy) < 10 ? 0xFFE02080u : 0u;
    });
    for (u32 id : {52795u, 52793u, 89821u}) {
        files[id] = Picture(32, 32, GR_FORMAT_DXT5, [id](u32 x, u32 y) {
            const float dx = (float)x - 11.5f, dy = (float)y - 11.5f, d = std::sqrt(dx * dx + dy * dy);
            if (d > 7 && d < 10) return 0xFFF0F0F0u;
            if (id != 89821 && x > 16 && y > 16 && x - y < 3 && y - x < 3) return 0xFFF0F0F0u;
            return 0u;
        });
    }
}

// The compass's art: the button ring's overlay and its 27 button states (a disc per state: the four buttons'
// hues, lighter when hovered, ringed when placed or armed, grey when unavailable; the clear-all cross), the
// face's three layers (a rim, a north needle that turns, a faint glass), the ping marker, the ping ripple, the
// quest effect's ring, the flag cursors and the minimap's fill image (a sandy checker).
void AddCompassArt(std::map<u32, std::vector<u8>> &files) {
    // Tells whether a texel lies between two radii given as shares of half the picture's size: 0.8
    // and 0.95 of a 64 texel picture are 25.6 and 30.4 texels.
    auto ring = [](u32 x, u32 y, u32 size, float inner, float outer) {
        const float c = (float)size / 2 - 0.5f, dx = (float)x - c, dy = (float)y - c;
        const float d = std::sqrt(dx * dx + dy * dy) / ((float)size / 2);
        return d > inner && d < outer;
    };
    files[256680] = Picture(256, 256, GR_FORMAT_DXT5, [&](u32 x, u32 y) {
        return y >= 128 && ring(x, y, 256, 0.72f, 0.97f) ? 0xA0302820u : 0u;
    });
    const u32 hues[5] = {0xFFF0D030, 0xFF3070F0, 0xFF30C050, 0xFFE04040, 0xFFC0C0C0};
    files[256681] = Picture(256, 512, GR_FORMAT_DXT5, [&](u32 x, u32 y) {
        const u32 image = y / 64 * 4 + x / 64, fx = x % 64, fy = y % 64;
        if (image >= 27) return 0u;
        // The first 24 images are six rows of states with a column for each of four buttons; the
        // last three are the states of the fifth. Image 13 is button 1 in state 3.
        const u32 button = image >= 24 ? 4 : image % 4, state = image >= 24 ? image - 24 : image / 4;
        const float dx = (float)fx - 31.5f, dy = (float)fy - 31.5f, d = std::sqrt(dx * dx + dy * dy);
        // Beyond the disc of radius 14, states 2 to 4 carry a white ring out to 17. This comes
        // before the grey test, so image 26, state 2 of the fifth button, has a ring around its
        // grey disc.
        if (d > 14) return (state == 2 || state == 3 || state == 4) && d < 17 ? 0xFFFFFFFFu : 0u;
        if (state == 5 || (image == 26)) return 0xFF707070u;
        const u32 colour = hues[button];
        return state == 1 || state == 3 || image == 25 ? Mix(colour, 0xFFFFFFFF, 0.4f) : colour;
    });
    files[143016] = Picture(128, 128, GR_FORMAT_DXT5, [&](u32 x, u32 y) {
        return ring(x, y, 128, 0.8125f, 0.9f) ? 0xFF806040u : 0u;
    });
    files[143015] = Picture(128, 128, GR_FORMAT_DXT5, [](u32 x, u32 y) {
        const float dx = (float)x - 63.5f;
        // y < 20 is tested first because 20 - y is unsigned and would wrap below that row. The
        // needle is widest at the top edge and tapers downward.
        return y < 20 && std::fabs(dx) < (float)(20 - y) / 3 ? 0xFFE03020u : 0u;
    });
    files[143017] = Picture(128, 128, GR_FORMAT_DXT5, [](u32, u32) { return 0xFF808080u; });
    // With an inner radius of 0 the ring is a full disc: the centre lies between texels, so no
    // texel has distance 0.
    files[50468] = Picture(32, 32, GR_FORMAT_DXT5, [&](u32 x, u32 y) { return ring(x, y, 32, 0.0f, 0.6f) ? 0xFFFFFFFFu : 0u; });
    files[49225] = Picture(64, 64, GR_FORMAT_DXT5, [&](u32 x, u32 y) { return ring(x, y, 64, 0.8f, 0.95f) ? 0xFFFFFFFFu : 0u; });
    files[111831] = Picture(64, 64, GR_FORMAT_DXT5, [&](u32 x, u32 y) { return ring(x, y, 64, 0.7f, 0.95f) ? 0xFFFFFFFFu : 0u; });
    for (u32 id : {265536u, 265538u, 265540u, 265542u}) {
        files[id] = Picture(32, 32, GR_FORMAT_DXT5, [id](u32 x, u32 y) {
            if (x >= 4 && x < 6 && y < 28) return 0xFF402010u;
            // The first cursor has a colour of its own and the other three share one.
            return x >= 6 && x < 20 && y < 10 ? (id == 265536 ? 0xFFF0D030u : 0xFF3070F0u) : 0u;
        });
    }
    files[9153] = Picture(64, 64, GR_FORMAT_DXT1, [](u32 x, u32 y) {
        return (x / 16 + y / 16) % 2 ? 0xFFC8B080u : 0xFFB8A070u;
    });
}
} // namespace

// Makes the complete set: every atlas world with all its chunks, then the shared art. A later step
// replaces an earlier picture of the same id, except in AddTagLists. A kit map that fails is not
// reported here, which is why MapAtlasWrite checks for it beforehand.
std::map<u32, std::vector<u8>> MapAtlasFiles() {
    std::map<u32, std::vector<u8>> files;
    for (u32 world : MAP_ATLAS_WORLDS) AddWorld(world, {0, 0, 0, 0}, files);
    AddPictures(files);
    AddTagLists(files);
    AddMissionMapArt(files);
    AddCompassArt(files);
    AddKitImages(files, nullptr);
    return files;
}

// The shared art comes with every world, but the kit maps' own images only with the world that
// holds them.
std::map<u32, std::vector<u8>> MapAtlasWorldFiles(u32 world, const MapAtlasChunkWindow &window) {
    std::map<u32, std::vector<u8>> files;
    AddWorld(world, window, files);
    AddPictures(files);
    AddTagLists(files);
    AddMissionMapArt(files);
    AddCompassArt(files);
    if (world == MAP_ATLAS_KIT_WORLD) AddKitImages(files, nullptr);
    return files;
}

// Writes each picture to a file named by its decimal id. error must not be null. The folder has to
// exist, as fopen does not create it, and files written before a failure stay there.
bool MapAtlasWrite(const std::string &folder, std::string *error) {
    std::map<u32, std::vector<u8>> kitImages;
    // These images are thrown away; the call is made for its error. The rasters it draws are kept,
    // so MapAtlasFiles encodes them again without redrawing.
    if (!AddKitImages(kitImages, error)) return false;
    for (const auto &[id, bytes] : MapAtlasFiles()) {
        if (bytes.empty()) {
            *error = "the picture of file " + std::to_string(id) + " could not be encoded";
            return false;
        }
        const std::string path = folder + "/" + std::to_string(id);
        FILE *file = fopen(path.c_str(), "wb");
        // A short write counts as a failure just like a file that does not open, and only an
        // opened file is closed.
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            if (file) fclose(file);
            *error = "cannot write " + path;
            return false;
        }
        fclose(file);
    }
    return true;
}
