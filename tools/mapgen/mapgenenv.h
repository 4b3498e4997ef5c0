// The Environment chunk's payload, written from its format: quantised component rows in eight tables, the
// global record, local records (circles, or polygons through tag 12), tags, and the end tag.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <vector>
#include <utility>

constexpr u16 MAPGEN_NO_NAME = 0xFFFF;

// Rows as the chunk stores them (bytes are value x 256 unless said otherwise).
MapGenBytes MapGenEnvCloudRow(u8 opacity, u8 fadeBand, u32 altitude, u8 tiling, u8 scroll, u16 texture);
MapGenBytes MapGenEnvPostRow(u8 bloom, u8 tintAmount, u8 saturation, u8 b, u8 g, u8 r);
MapGenBytes MapGenEnvHazeRow(u8 b, u8 g, u8 r, u32 start, u32 end, i32 rampStart, i32 rampEnd);
MapGenBytes MapGenEnvLightRow(u8 ab, u8 ag, u8 ar, u8 ambient, u8 db, u8 dg, u8 dr, u8 diffuse);
MapGenBytes MapGenEnvNameRow(u16 name);
// rotation: value = word / 32768 - 1. wide: the 16-byte row with sky value B.
MapGenBytes MapGenEnvSkyRow(u8 valueA, u16 ramp, u16 layer1, u16 layer2, u16 celestial, u8 valueC,
                            u16 rotation1, u16 rotation2, u8 celestialSize, bool wide, u8 valueB);
struct MapGenEnvWater {
    u8 kind = 1, flags = 7;
    f32 level = 0, amplitude = 1, noiseDetail = 1, perturbStrength = 1, perturbScroll = 1, patternScale = 1,
        patternScroll = 1, fresnel = 0.5f, specular = 0, glintSize = 0.5f;
    u32 absorption = 0xC080B0D0, surface = 0x60808080;
    u16 pattern = MAPGEN_NO_NAME, perturbation = MAPGEN_NO_NAME;
};
MapGenBytes MapGenEnvWaterRow(const MapGenEnvWater &water);
// Angles in 256ths of a turn; speed in 1000/256 units.
MapGenBytes MapGenEnvWindRow(u8 azimuth, u8 elevation, u8 gust, u8 speed);

struct MapGenEnvironment {
    u16 variant = 0; // 0: 15-byte sky rows
    std::array<std::vector<MapGenBytes>, 8> tables;
    std::array<u16, 8> global{};
    u8 sunAngle = 32;
    struct Local {
        std::array<u16, 8> set{};
        i32 x = 0, y = 0;
        u32 inner = 0, outer = 0;
    };
    std::vector<Local> locals;
    struct Tag {
        u16 id, index; // index 0xFFFF: the global record
        u8 flags;
    };
    std::vector<Tag> tags;
    bool hasPolygons = false;
    struct Polygon {
        u16 index;
        std::vector<std::pair<f32, f32>> points;
    };
    std::vector<Polygon> polygons;
};
MapGenBytes MapGenEnvironmentPayload(const MapGenEnvironment &environment);
// Every table with its row 0 (what records leave to the global record) and row 1 taken from the defaults.
MapGenEnvironment MapGenEnvironmentDefaults();
// The [environment] section's presets: "day", "dusk", "overcast" (with "clouds N" cloud layers); false for an
// unknown line. names receives the texture names the rows index.
bool MapGenEnvironmentPreset(const std::vector<std::vector<std::string>> &lines, MapGenEnvironment *out,
                             std::vector<std::u16string> *names, std::string *error);

// The environment's files of the map kit (mapgen --kit writes them beside the worlds): cloud layers 500110
// and 500111, the dusk sky ramp 500112, the fireworks' star 500113 and smoke puff 500114 and their night sky
// ramp 500115, each a Targa image. The fireworks' names are the kit's archive paths.
constexpr u32 MAPGEN_KIT_CLOUD_1 = 500110, MAPGEN_KIT_CLOUD_2 = 500111, MAPGEN_KIT_SKY_DUSK = 500112,
              MAPGEN_KIT_FIREWORKS_STAR = 500113, MAPGEN_KIT_FIREWORKS_SMOKE = 500114,
              MAPGEN_KIT_SKY_NIGHT = 500115;
// The shore strips' surf (500116): white foam whose alpha crests near the strip's outer side (v 1, the bottom
// rows) and fades toward the waterline, streaked along u.
constexpr u32 MAPGEN_KIT_SHORE = 500116;
// The day sky's ramp (500117): deep blue at the zenith paling toward a hazy horizon.
constexpr u32 MAPGEN_KIT_SKY_DAY = 500117;
std::vector<std::pair<u32, MapGenBytes>> MapGenEnvironmentKit();
