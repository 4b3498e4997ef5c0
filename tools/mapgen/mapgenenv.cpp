/*
 * Serialises map environments into the chunk's byte stream and paints the Targa pictures their
 * rows refer to. The row builders each return one packed table row. MapGenEnvironmentDefaults
 * fills all eight tables with them, MapGenEnvironmentPreset replaces or adds rows according to
 * text lines, and MapGenEnvironmentPayload writes the result out. Rows refer to textures by
 * position in the name list the preset fills, so rows and list have to be built together.
 * MapGenEnvironmentKit stands apart from that path: it computes every image from formulas, without
 * input files.
 */
#include "tools/mapgen/mapgenenv.h"

#include "engine/gr/grimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Gives 10 bytes: 1 + 1 + 4 + 1 + 1 + 2. The payload stores row counts but no row sizes, so every
// builder's field widths and order are part of the format. texture is a position in the name list,
// or MAPGEN_NO_NAME.
MapGenBytes MapGenEnvCloudRow(u8 opacity, u8 fadeBand, u32 altitude, u8 tiling, u8 scroll, u16 texture) {
    MapGenBytes out;
    MapGenPut8(&out, opacity);
    MapGenPut8(&out, fadeBand);
    MapGenPut32(&out, altitude);
    MapGenPut8(&out, tiling);
    MapGenPut8(&out, scroll);
    MapGenPut16(&out, texture);
    return out;
}

MapGenBytes MapGenEnvPostRow(u8 bloom, u8 tintAmount, u8 saturation, u8 b, u8 g, u8 r) {
    return {bloom, tintAmount, saturation, b, g, r};
}

MapGenBytes MapGenEnvHazeRow(u8 b, u8 g, u8 r, u32 start, u32 end, i32 rampStart, i32 rampEnd) {
    MapGenBytes out = {b, g, r};
    MapGenPut32(&out, start);
    MapGenPut32(&out, end);
    // The ramp bounds are signed and go out as their two's complement bits: -1000 becomes
    // 0xFFFFFC18.
    MapGenPut32(&out, (u32)rampStart);
    MapGenPut32(&out, (u32)rampEnd);
    return out;
}

// Both colours go in blue first, so the dusk preset's 0x60, 0xA0, 0xFF is an orange.
MapGenBytes MapGenEnvLightRow(u8 ab, u8 ag, u8 ar, u8 ambient, u8 db, u8 dg, u8 dr, u8 diffuse) {
    return {ab, ag, ar, ambient, db, dg, dr, diffuse};
}

MapGenBytes MapGenEnvNameRow(u16 name) {
    MapGenBytes out;
    MapGenPut16(&out, name);
    return out;
}

// The narrow row is 1 + 4 x 2 + 1 + 2 x 2 + 1 = 15 bytes, and wide appends a sixteenth. The choice
// has to agree with the environment's variant, because the payload copies rows without checking
// their length.
MapGenBytes MapGenEnvSkyRow(u8 valueA, u16 ramp, u16 layer1, u16 layer2, u16 celestial, u8 valueC,
                            u16 rotation1, u16 rotation2, u8 celestialSize, bool wide, u8 valueB) {
    MapGenBytes out = {valueA};
    MapGenPut16(&out, ramp);
    MapGenPut16(&out, layer1);
    MapGenPut16(&out, layer2);
    MapGenPut16(&out, celestial);
    MapGenPut8(&out, valueC);
    MapGenPut16(&out, rotation1);
    MapGenPut16(&out, rotation2);
    MapGenPut8(&out, celestialSize);
    if (wide) MapGenPut8(&out, valueB);
    return out;
}

MapGenBytes MapGenEnvWaterRow(const MapGenEnvWater &w) {
    // After kind and flags come three zero bytes, then ten floats, two colours and two name
    // indices: 5 + 40 + 8 + 4 = 57 bytes. The list order below is the stored order, not just a
    // convenience.
    MapGenBytes out = {w.kind, w.flags, 0, 0, 0};
    for (f32 v : {w.level, w.amplitude, w.noiseDetail, w.perturbStrength, w.perturbScroll, w.patternScale,
                  w.patternScroll, w.fresnel, w.specular, w.glintSize})
        MapGenPutF32(&out, v);
    MapGenPut32(&out, w.absorption);
    MapGenPut32(&out, w.surface);
    MapGenPut16(&out, w.pattern);
    MapGenPut16(&out, w.perturbation);
    return out;
}

MapGenBytes MapGenEnvWindRow(u8 azimuth, u8 elevation, u8 gust, u8 speed) {
    return {azimuth, elevation, gust, speed};
}

// Writes a header, then sections that each open with a tag byte: 0 to 7 for the tables, 8 for the
// global record, 9 for locals, 11 for tags, 12 for polygons and 255 for the end. Indices are
// copied unchecked, so the caller must keep them within their tables.
MapGenBytes MapGenEnvironmentPayload(const MapGenEnvironment &e) {
    MapGenBytes out;
    MapGenPut32(&out, 0x92991030);
    MapGenPut16(&out, 16);
    MapGenPut16(&out, e.variant);
    for (u32 t = 0; t < 8; ++t) {
        MapGenPut8(&out, t);
        // Counts are 16-bit, which limits a table to 65535 rows. An empty table still writes its
        // tag and a zero count.
        MapGenPut16(&out, (u32)e.tables[t].size());
        for (const MapGenBytes &row : e.tables[t]) out.insert(out.end(), row.begin(), row.end());
    }
    MapGenPut8(&out, 8);
    for (u16 index : e.global) MapGenPut16(&out, index);
    MapGenPut8(&out, e.sunAngle);
    MapGenPut8(&out, 9);
    MapGenPut16(&out, (u32)e.locals.size());
    for (const MapGenEnvironment::Local &local : e.locals) {
        for (u16 index : local.set) MapGenPut16(&out, index);
        MapGenPut32(&out, (u32)local.x);
        MapGenPut32(&out, (u32)local.y);
        MapGenPut32(&out, local.inner);
        MapGenPut32(&out, local.outer);
    }
    MapGenPut8(&out, 11);
    MapGenPut16(&out, (u32)e.tags.size());
    for (const MapGenEnvironment::Tag &tag : e.tags) {
        MapGenPut16(&out, tag.id);
        MapGenPut16(&out, tag.index);
        MapGenPut8(&out, tag.flags);
    }
    // The polygon section depends on the flag alone: polygons without it are left out, and the
    // flag with an empty list writes a count of 0.
    if (e.hasPolygons) {
        MapGenPut8(&out, 12);
        MapGenPut16(&out, (u32)e.polygons.size());
        for (const MapGenEnvironment::Polygon &polygon : e.polygons) {
            // The point count is a single byte, so a polygon can hold at most 255 points.
            MapGenPut8(&out, (u32)polygon.points.size());
            MapGenPut16(&out, polygon.index);
            for (const auto &[x, y] : polygon.points) {
                MapGenPutF32(&out, x);
                MapGenPutF32(&out, y);
            }
        }
    }
    MapGenPut8(&out, 255);
    return out;
}

MapGenEnvironment MapGenEnvironmentDefaults() {
    MapGenEnvironment e;
    // Both passes push identical rows. Row 0 stays as the "leave it to the global record" entry,
    // while row 1 is the one the global record selects and presets overwrite.
    for (u32 copy = 0; copy < 2; ++copy) {
        e.tables[0].push_back(MapGenEnvCloudRow(255, 0, 1600, 51, 128, MAPGEN_NO_NAME));
        e.tables[1].push_back(MapGenEnvPostRow(0, 255, 0, 0xFF, 0xFF, 0xFF));
        e.tables[2].push_back(MapGenEnvHazeRow(0x80, 0x80, 0x60, 5000, 15000, -1000, -1000));
        e.tables[3].push_back(MapGenEnvLightRow(0xFF, 0xC8, 0xC8, 179, 0x80, 0xFF, 0xFF, 205));
        e.tables[4].push_back(MapGenEnvNameRow(MAPGEN_NO_NAME));
        e.tables[5].push_back(MapGenEnvSkyRow(255, MAPGEN_NO_NAME, MAPGEN_NO_NAME, MAPGEN_NO_NAME,
                                              MAPGEN_NO_NAME, 0, 32768, 32768, 0, false, 0));
        e.tables[6].push_back(MapGenEnvWaterRow({}));
        e.tables[7].push_back(MapGenEnvWindRow(0, 0, 0, 0));
    }
    e.global = {1, 1, 1, 1, 1, 1, 1, 1};
    return e;
}

// Starts from the defaults and works on a local copy, so a rejected line leaves out and names
// untouched and only sets error. With no lines the result is "day" without clouds; when a setting
// is repeated, the last one wins.
bool MapGenEnvironmentPreset(const std::vector<std::vector<std::string>> &lines, MapGenEnvironment *out,
                             std::vector<std::u16string> *names, std::string *error) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    std::string preset = "day";
    u32 clouds = 0;
    for (const std::vector<std::string> &words : lines) {
        if (words.size() == 2 && words[0] == "preset" &&
            (words[1] == "day" || words[1] == "dusk" || words[1] == "overcast")) {
            preset = words[1];
        } else if (words.size() == 2 && words[0] == "clouds") {
            clouds = (u32)std::stoul(words[1]);
            if (clouds > 2) {
                *error = "clouds: at most 2";
                return false;
            }
        } else {
            *error = "environment: unknown line";
            return false;
        }
    }
    // Cleared only after all lines have parsed. From here on, the order of push_back calls decides
    // the indices stored in the rows.
    names->clear();
    u32 skyRamp = 0;
    if (preset == "dusk") {
        // A low orange sun, warm haze toward a far distance of 15000 and a sky ramp from the map kit.
        e.tables[2][1] = MapGenEnvHazeRow(0x50, 0x70, 0xC0, 4000, 15000, -1000, -1000);
        e.tables[3][1] = MapGenEnvLightRow(0x90, 0x80, 0x80, 140, 0x60, 0xA0, 0xFF, 230);
        // A little bloom and a quarter of warm tint at nine tenths saturation (the environment reads byte 1 as
        // the saturation and byte 2 as the tint amount).
        e.tables[1][1] = MapGenEnvPostRow(40, 230, 64, 0x80, 0xA0, 0xFF);
        e.sunAngle = 16;
        skyRamp = MAPGEN_KIT_SKY_DUSK;
    } else if (preset == "overcast") {
        // Grey, close haze and a flat light.
        e.tables[2][1] = MapGenEnvHazeRow(0xA0, 0xA0, 0x98, 2500, 11000, -1000, -1000);
        // This branch leaves skyRamp at 0, so overcast keeps the default sky row, which names no
        // ramp and no layers.
        e.tables[3][1] = MapGenEnvLightRow(0xC0, 0xC0, 0xC0, 200, 0xD0, 0xD0, 0xD0, 120);
        e.tables[1][1] = MapGenEnvPostRow(0, 170, 40, 0xB0, 0xB0, 0xB0);
    } else {
        e.tables[2][1] = MapGenEnvHazeRow(0xE0, 0xC8, 0xA0, 6000, 20000, -1000, -1000);
        skyRamp = MAPGEN_KIT_SKY_DAY;
    }
    // A local record at the map's centre with its own haze, so the blend shows from the middle outward.
    e.tables[2].push_back(MapGenEnvHazeRow(0x90, 0x90, 0x90, 3000, 12000, -1000, -1000));
    MapGenEnvironment::Local centre;
    // The 2 sits in the haze slot and points at the row just pushed, third after the two defaults.
    // The zeros leave the other components to the global record.
    centre.set = {0, 0, 2, 0, 0, 0, 0, 0};
    centre.inner = 2000;
    centre.outer = 5000;
    e.locals.push_back(centre);
    if (clouds) {
        // The cloud textures of the map kit, named by archive path.
        names->push_back(MapGenArchivePath(500110));
        if (clouds > 1) names->push_back(MapGenArchivePath(500111));
        e.tables[0][1] = MapGenEnvCloudRow(200, 40, 2600, 34, 64, 0);
        if (clouds > 1) {
            // Becomes row 2 of the cloud table and uses name 1. Only the centre record selects it,
            // through set[0] below; the global record stays on row 1.
            e.tables[0].push_back(MapGenEnvCloudRow(150, 30, 3400, 51, 100, 1));
            e.locals[0].set[0] = 2;
        }
    }
    if (skyRamp) {
        // The sky: the kit's ramp, the first cloud layer turning slowly on the dome, haze toward the horizon.
        const u16 ramp = (u16)names->size();
        names->push_back(MapGenArchivePath(skyRamp));
        const u16 layer = clouds ? 0 : MAPGEN_NO_NAME;
        // Rotation word 33768 means 33768 / 32768 - 1, about 0.03, hence the slow turn; 32768
        // means no rotation.
        e.tables[5][1] = MapGenEnvSkyRow(128, ramp, layer, MAPGEN_NO_NAME, MAPGEN_NO_NAME, 64, 33768, 32768, 0,
                                         false, 0);
    }
    e.tags.push_back({1, 0xFFFF, 0});
    e.tags.push_back({2, 0, 0});
    *out = std::move(e);
    return true;
}

namespace {

// A Targa file of w x h texels from colour(x, y).
template <typename F> MapGenBytes KitImage(u32 w, u32 h, F colour) {
    std::vector<u32> texels(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) texels[y * w + x] = colour(x, y);
    const void *levels[1] = {texels.data()};
    TArray<u8> bytes;
    GrImageEncode(&bytes, u"kit.tga", levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1);
    return MapGenBytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// Blends each 8-bit channel separately, alpha included. t must stay within 0 to 1, or a channel
// could overflow into its neighbour. Example: blue from 0x0C to 0x30 at t = 1/3 gives 12 + 36 / 3
// = 24.
u32 Lerp(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const f32 x = (f32)((a >> shift) & 0xFF), y = (f32)((b >> shift) & 0xFF);
        out |= (u32)std::lround(x + (y - x) * t) << shift;
    }
    return out;
}

// Soft round puffs: alpha from overlapping circles of a fixed pattern, tiling at the edges.
u32 Puffs(u32 x, u32 y, u32 size, u32 seed) {
    f32 a = 0;
    for (u32 i = 0; i < 9; ++i) {
        // Multiplying with 32-bit wraparound scatters the circles repeatably. With size 64, seed 1
        // and i = 0, h is 0x9E3779B1, giving centre (49, 55) and radius 8 + 158 % 10 = 16. size
        // must be at least 6, or size / 6 would be a zero divisor.
        const u32 h = (seed + i) * 2654435761u;
        const f32 cx = (f32)(h % size), cy = (f32)((h >> 12) % size), r = (f32)(size / 8 + (h >> 24) % (size / 6));
        for (i32 ox = -1; ox <= 1; ++ox)
            for (i32 oy = -1; oy <= 1; ++oy) {
                // Testing the circle's copies one tile away on each side makes the picture repeat
                // without a seam. The example circle reaches past column 63, and at x = 0 the copy
                // with ox = 1 gives dx = 0 - 49 + 64 = 15, still inside radius 16.
                const f32 dx = (f32)x - cx + (f32)ox * (f32)size, dy = (f32)y - cy + (f32)oy * (f32)size;
                const f32 d = std::sqrt(dx * dx + dy * dy) / r;
                // Taking the maximum instead of a sum keeps alpha at or below 255 where circles
                // overlap.
                if (d < 1) a = std::max(a, 1 - d * d);
            }
    }
    return (u32)std::lround(a * 255) << 24 | 0xF4F4F8;
}

} // namespace

std::vector<std::pair<u32, MapGenBytes>> MapGenEnvironmentKit() {
    // Runs before the first KitImage call, which encodes through the image library.
    ImgRegister();
    std::vector<std::pair<u32, MapGenBytes>> files;
    files.push_back({MAPGEN_KIT_CLOUD_1, KitImage(64, 64, [](u32 x, u32 y) { return Puffs(x, y, 64, 1); })});
    files.push_back({MAPGEN_KIT_CLOUD_2, KitImage(64, 64, [](u32 x, u32 y) {
                         // Thin wisps: stretched puffs.
                         return (((Puffs(x, (y * 4) % 64, 64, 20) & 0xFF000000) / 2) & 0xFF000000) | 0xFFFFFF;
                     })});
    // Ramps: v 1 (the bottom row) is the horizon, v 0 the zenith.
    files.push_back({MAPGEN_KIT_SKY_DUSK, KitImage(4, 64, [](u32, u32 y) {
                         // Dividing by 63 makes the last row exactly 1. Each half rescales t to 0
                         // to 1 for Lerp, and both share the middle colour, so there is no step at
                         // the joint.
                         const f32 t = (f32)y / 63;
                         return t < 0.6f ? Lerp(0xFF1C2A5C, 0xFF8A5A8C, t / 0.6f)
                                         : Lerp(0xFF8A5A8C, 0xFFF0A050, (t - 0.6f) / 0.4f);
                     })});
    files.push_back({MAPGEN_KIT_SKY_DAY, KitImage(4, 64, [](u32, u32 y) {
                         const f32 t = (f32)y / 63;
                         return t < 0.7f ? Lerp(0xFF2F64B0, 0xFF7FAEDC, t / 0.7f)
                                         : Lerp(0xFF7FAEDC, 0xFFD8E4EC, (t - 0.7f) / 0.3f);
                     })});
    files.push_back({MAPGEN_KIT_FIREWORKS_STAR, KitImage(32, 32, [](u32 x, u32 y) {
                         // The centre lies between texels 15 and 16, which keeps the star
                         // symmetric. Its four middle texels reach alpha 233, and the falloff
                         // rounds to 0 at the border.
                         const f32 dx = (f32)x - 15.5f, dy = (f32)y - 15.5f;
                         const f32 d = std::sqrt(dx * dx + dy * dy) / 16;
                         const f32 a = d < 1 ? (1 - d) * (1 - d) : 0;
                         return (u32)std::lround(a * 255) << 24 | 0xFFFFFF;
                     })});
    files.push_back({MAPGEN_KIT_FIREWORKS_SMOKE, KitImage(32, 32, [](u32 x, u32 y) { return Puffs(x, y, 32, 7); })});
    files.push_back({MAPGEN_KIT_SKY_NIGHT, KitImage(4, 64, [](u32, u32 y) {
                         return Lerp(0xFF02040C, 0xFF141C30, (f32)y / 63);
                     })});
    files.push_back({MAPGEN_KIT_SHORE, KitImage(32, 512, [](u32 x, u32 y) {
                         const f32 v = (f32)y / 511, u = (f32)x / 32;
                         // Foam peaks at v = 0.75 and is zero at v = 1 and for v up to 0.5, so the
                         // upper half is transparent. The clamp keeps negative values out of the
                         // unsigned alpha.
                         const f32 crest = std::fmax(0.0f, 1 - std::fabs(v - 0.75f) / 0.25f);
                         // Varies between 0.5 and 1 over three whole waves across u, so the strip
                         // repeats sideways without a seam.
                         const f32 streak = 0.75f + 0.25f * std::sin(u * 6 * (f32)M_PI);
                         return (u32)std::lround(crest * streak * 255) << 24 | 0xFFFFFF;
                     })});
    return files;
}
