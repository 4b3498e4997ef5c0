#include "tools/mapgen/mapgenenv.h"

#include <cstring>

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
    MapGenPut32(&out, (u32)rampStart);
    MapGenPut32(&out, (u32)rampEnd);
    return out;
}

MapGenBytes MapGenEnvLightRow(u8 ab, u8 ag, u8 ar, u8 ambient, u8 db, u8 dg, u8 dr, u8 diffuse) {
    return {ab, ag, ar, ambient, db, dg, dr, diffuse};
}

MapGenBytes MapGenEnvNameRow(u16 name) {
    MapGenBytes out;
    MapGenPut16(&out, name);
    return out;
}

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

MapGenBytes MapGenEnvironmentPayload(const MapGenEnvironment &e) {
    MapGenBytes out;
    MapGenPut32(&out, 0x92991030);
    MapGenPut16(&out, 16);
    MapGenPut16(&out, e.variant);
    for (u32 t = 0; t < 8; ++t) {
        MapGenPut8(&out, t);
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
    if (e.hasPolygons) {
        MapGenPut8(&out, 12);
        MapGenPut16(&out, (u32)e.polygons.size());
        for (const MapGenEnvironment::Polygon &polygon : e.polygons) {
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
    names->clear();
    if (preset == "dusk") {
        // A low orange sun, warm haze toward a far distance of 15000 and a sky ramp from the map kit.
        e.tables[2][1] = MapGenEnvHazeRow(0x50, 0x70, 0xC0, 4000, 15000, -1000, -1000);
        e.tables[3][1] = MapGenEnvLightRow(0x90, 0x80, 0x80, 140, 0x60, 0xA0, 0xFF, 230);
        e.tables[1][1] = MapGenEnvPostRow(40, 64, 0, 0x80, 0xA0, 0xFF);
        e.sunAngle = 16;
    } else if (preset == "overcast") {
        // Grey, close haze and a flat light.
        e.tables[2][1] = MapGenEnvHazeRow(0xA0, 0xA0, 0x98, 2500, 11000, -1000, -1000);
        e.tables[3][1] = MapGenEnvLightRow(0xC0, 0xC0, 0xC0, 200, 0xD0, 0xD0, 0xD0, 120);
        e.tables[1][1] = MapGenEnvPostRow(0, 128, 80, 0xB0, 0xB0, 0xB0);
    } else {
        e.tables[2][1] = MapGenEnvHazeRow(0xE0, 0xC8, 0xA0, 6000, 20000, -1000, -1000);
    }
    // A local record at the map's centre with its own haze, so the blend shows from the middle outward.
    e.tables[2].push_back(MapGenEnvHazeRow(0x90, 0x90, 0x90, 3000, 12000, -1000, -1000));
    MapGenEnvironment::Local centre;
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
            e.tables[0].push_back(MapGenEnvCloudRow(150, 30, 3400, 51, 100, 1));
            e.locals[0].set[0] = 2;
        }
    }
    e.tags.push_back({1, 0xFFFF, 0});
    e.tags.push_back({2, 0, 0});
    *out = std::move(e);
    return true;
}
