/*
 * Builds a terrain from a Bloated payload. A table of steps shares one Import record, and each
 * step reads at its cursor, mostly through Record, which checks the tag and least size and moves
 * on. Header checks the dimensions and creates the terrain; the steps after it fill that terrain's
 * grids, lists and lighting, so they cannot run earlier. Once the records are read, the texture
 * names are split and handed to the texturing. A failure at any point destroys the partial terrain
 * and returns null.
 */
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>

namespace {

// terrain is null until Header has made its checks. From then on the import owns it, until
// TrnChunkImport returns or destroys it.
struct Import {
    const TrnMapContext *context;
    u32 mapFlags;
    const u8 *cursor, *end;
    TrnTerrain *terrain;
};

// The next Bloated record of the tag with at least `least` content bytes; *content and *length describe it
// and the cursor moves past it.
bool Record(Import &im, u32 tag, u64 least, const u8 **content, u32 *length) {
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &im.cursor, im.end, tag, length) || *length < least) return false;
    *content = im.cursor;
    // Moves by the stated length, not by the least size, so a record longer than needed does not
    // put the next one out of step.
    im.cursor += *length;
    return true;
}

bool Signature(Import &im) {
    if (im.end - im.cursor < 8 || MsReadU32(im.cursor) != TRN_CHUNK_MAGIC ||
        MsReadU32(im.cursor + 4) != TRN_CHUNK_VERSION)
        return false;
    im.cursor += 8;
    return true;
}

// The fields lie at offsets 0, 4, 8, 12, 16, 18 and 22, as the bloat writes them. All checks come
// before TrnTerrainCreate, so bad dimensions never reach an allocation.
bool Header(Import &im) {
    const u8 *p;
    u32 length;
    if (!Record(im, TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES, &p, &length)) return false;
    const TrnDims dims = {MsReadU32(p), MsReadU32(p + 4)};
    const f32 radius = MsReadF32(p + 8), elevation = MsReadF32(p + 12);
    const u32 shadowColor = MsReadU16(p + 16);
    const f32 ambient = MsReadF32(p + 18), diffuse = MsReadF32(p + 22);
    if (!TrnChunkHeaderValid(dims, radius, elevation)) return false;
    // The grids must cover the map rectangle exactly: the queries and the path building read them by it.
    const TrnWorldRect &rect = im.context->mapRect;
    // The product is taken in 64 bits because a dimension read from the data could wrap it in 32.
    if ((f32)((u64)dims.x * XY_DIST) != rect.x1 - rect.x0 ||
        (f32)((u64)dims.y * XY_DIST) != rect.y1 - rect.y0)
        return false;
    im.terrain = TrnTerrainCreate(dims, rect, im.mapFlags);
    // Only radii up to the window's cap matter; larger ones would not round.
    constexpr f32 RADIUS_LIMIT = 64.0f * TRN_CHUNK_WORLD;
    TerrainSetViewRadius(im.terrain, radius < RADIUS_LIMIT ? radius : RADIUS_LIMIT);
    // Ambient and diffuse are held at 0.01 or more. A NaN also becomes 0.01, because its
    // comparison is false.
    TrnTexSetAmbient(im.terrain, ambient > 0.01f ? ambient : 0.01f);
    TrnTexSetElevation(im.terrain, elevation);
    TrnTexSetShadowColor565(im.terrain, shadowColor);
    TrnTexSetDiffuse(im.terrain, diffuse > 0.01f ? diffuse : 0.01f);
    return true;
}

// Needs the terrain, so only steps after Header may call it. The header check limits the result to
// 2^24, and 64 bits leave room for the callers' factor of 4.
u64 Points(const Import &im) {
    return (u64)im.terrain->dims.x * im.terrain->dims.y;
}

bool Heights(Import &im) {
    const u8 *p;
    u32 length;
    if (!Record(im, TRN_TAG_HEIGHTS, Points(im) * 4, &p, &length)) return false;
    TrnMapMgr &mgr = im.terrain->mapMgr;
    if (!TrnGridReadFloats(&mgr.heights, &p, p + length)) return false;
    // Comes after the grid is filled, because the ranges are worked out from the heights.
    TrnHeightRangeUpdateAll(&mgr);
    return true;
}

// One byte a point. The indices are not checked here, since the number of tiles is not known
// before TileTypes.
bool Tiles(Import &im) {
    const u8 *p;
    u32 length;
    return Record(im, TRN_TAG_TILES, Points(im), &p, &length) &&
           TrnGridReadBytes(&im.terrain->mapMgr.tiles, &p, p + length);
}

// A byte count and that many bytes.
bool ByteList(Import &im, u32 tag, const u8 **values, u32 *count) {
    const u8 *p;
    u32 length;
    // The first byte is the count, so a count of 5 needs a length of 6 or more. The values stay in
    // the payload and are valid only as long as it is.
    if (!Record(im, tag, 1, &p, &length) || length < 1u + p[0]) return false;
    *count = p[0];
    *values = p + 1;
    return true;
}

bool TileTypes(Import &im) {
    const u8 *values;
    u32 count;
    if (!ByteList(im, TRN_TAG_TILE_TYPES, &values, &count)) return false;
    TrnTileSetTypes(&im.terrain->mapMgr, count, values);
    // A tile index at or past the tile count names no tile: the texturing and the surface query index by it.
    TrnMapMgr &mgr = im.terrain->mapMgr;
    // The bounds are inclusive because the grid has one more row and column than dims, at the far
    // edges. With a count of 0 the first tile already fails.
    for (u32 y = 0; y <= mgr.dims.y; ++y)
        for (u32 x = 0; x <= mgr.dims.x; ++x)
            if (mgr.tiles.At(x, y) >= count) return false;
    return true;
}

bool TileFlags(Import &im) {
    const u8 *values;
    u32 count;
    if (!ByteList(im, TRN_TAG_TILE_FLAGS, &values, &count)) return false;
    // Room for any count, which comes from a byte and is 255 at most.
    u32 flags[256];
    // Drops the top bit: 0x85 is stored as 0x05.
    for (u32 i = 0; i < count; ++i) flags[i] = values[i] & 0x7F;
    TrnTileSetFlags(&im.terrain->mapMgr, count, flags);
    return true;
}

bool Variation(Import &im) {
    const u8 *p;
    u32 length;
    return Record(im, TRN_TAG_VARIATION, Points(im) / 4, &p, &length) &&
           TrnVariationGridRead(&im.terrain->mapMgr.variation, &p, p + length);
}

bool Intensity(Import &im) {
    const u8 *p;
    u32 length;
    return Record(im, TRN_TAG_INTENSITY, Points(im), &p, &length) &&
           TrnGridReadBytes(&im.terrain->mapMgr.intensity, &p, p + length);
}

// Sets no least size, so the store's own reader decides whether the content is complete.
bool Shadows(Import &im) {
    const u8 *p;
    u32 length;
    return Record(im, TRN_TAG_SHADOWS, 0, &p, &length) &&
           TrnShadowStoreRead(&im.terrain->mapMgr.shadows, &p, p + length);
}

// The record is optional and shares its tag value with the variation, from which its position
// after the shadows tells it. The record's floats are not in argument order: strength comes from
// offset 13, scale from 9, normal scale from 1 and height from 5. The texture stays null here, as
// its name is in the dependency list that Textures reads.
bool Shine(Import &im) {
    if (im.end - im.cursor < 1 || *im.cursor != TRN_TAG_SHINE) return true;
    const u8 *p;
    u32 length;
    if (!Record(im, TRN_TAG_SHINE, TRN_SHINE_BYTES, &p, &length)) return false;
    // Normal scale, shine height, shine scale, shine strength, after a byte that is not read.
    TrnTexSetShine(im.terrain, nullptr, MsReadF32(p + 13), MsReadF32(p + 9), MsReadF32(p + 1),
                   MsReadF32(p + 5));
    return true;
}

bool End(Import &im) {
    u32 length;
    return MsChunkReadTag(MAP_STAGE_BLOAT, &im.cursor, im.end, TRN_TAG_END, &length);
}

bool Textures(Import &im, const wchar *textureNames) {
    // Holds 65 names, one more than the 63 tiles and a shine texture can use; the count is judged
    // again below.
    const wchar *names[MAP_TILE_MAX_COUNT + 2];
    u32 count = 0;
    // Steps from name to name over each closing zero and stops at the empty name. A null block
    // gives no names.
    for (const wchar *name = textureNames; name && *name; name += StrLen(name) + 1) {
        if (count == arrsize(names)) return false;
        names[count++] = name;
    }
    u32 first = 0;
    // With this map flag the first name is the shine texture and the tiles begin at the second.
    // The other shine values are passed back as they stand, so only the texture changes.
    if (im.mapFlags & TRN_MAP_FLAG_SHINE_TEXTURE && count) {
        const TrnTexState &t = im.terrain->tex;
        TrnTexSetShine(im.terrain, names[0], t.shineStrength, t.shineScale, t.normalScale, t.shineHeight);
        first = 1;
    }
    // 64 names pass when the first is the shine texture, which leaves 63 tiles, and fail when it
    // is not.
    if (count - first > MAP_TILE_MAX_COUNT) return false;
    TrnTexSetTileTextures(im.terrain, count - first, names + first);
    return true;
}

} // namespace

// The comparisons are written so that a NaN radius or elevation fails them. An infinite radius
// passes and is capped in Header.
bool TrnChunkHeaderValid(const TrnDims &dims, f32 viewRadius, f32 elevation) {
    if ((u64)dims.x * dims.y > TRN_MAX_POINTS || dims.x % CHUNK_SIZE || dims.y % CHUNK_SIZE) return false;
    return viewRadius >= 0 && elevation >= 0 && elevation <= TRN_ELEVATION_MAX;
}

TrnTerrain *TrnChunkImport(const TrnMapContext *context, u32 mapFlags, const void *data, u32 bytes,
                           const wchar *textureNames, MsProgress *progress) {
    Import im{context, mapFlags, (const u8 *)data, (const u8 *)data + bytes, nullptr};
    struct Step {
        f32 weight;
        bool (*run)(Import &);
    };
    // Follows the order of the records in the payload. It also meets the steps' own needs: Header
    // creates the terrain, and Tiles must be read before TileTypes checks the indices.
    static const Step steps[] = {
        {0.04f, Signature}, {0.1f, Header},    {0.1f, Heights},   {0.1f, Tiles},
        {0.1f, TileTypes},  {0.1f, TileFlags}, {0.1f, Variation}, {0.12f, Intensity},
        {0.12f, Shadows},   {0.04f, Shine},    {0.12f, End},
    };
    bool ok = data != nullptr;
    for (u32 i = 0; ok && i < arrsize(steps); ++i) {
        MsProgressPushTask(progress, steps[i].weight);
        ok = steps[i].run(im);
        MsProgressPopTask(progress);
    }
    // Runs after the Shine step because it passes on the shine values that step has set.
    if (ok) ok = Textures(im, textureNames);
    // The one way out for failures, null data included. im.terrain is still null here if Header
    // did not get as far as creating it.
    if (!ok) {
        TrnTerrainDestroy(im.terrain);
        LogPrintfA(2, "Terrain: Failed to import data.");
        return nullptr;
    }
    return im.terrain;
}
