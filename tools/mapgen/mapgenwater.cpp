#include "tools/mapgen/mapgenwater.h"

#include <cmath>
#include <cstdlib>

bool MapGenWaterSection(const std::vector<std::vector<std::string>> &lines, MapGenWater *out,
                        std::string *error) {
    MapGenWater water;
    for (const std::vector<std::string> &words : lines) {
        if (words.size() == 2 && words[0] == "plane") {
            char *end = nullptr;
            const double depth = strtod(words[1].c_str(), &end);
            if (*end || !std::isfinite(depth) || std::fabs(depth) > 1e6) {
                *error = "water: plane DEPTH takes a number";
                return false;
            }
            water.depth = (f32)depth;
            water.plane = true;
        } else if (words.size() == 2 && words[0] == "quality" && (words[1] == "low" || words[1] == "high")) {
            water.quality = words[1] == "high" ? 1 : 0;
        } else if (words.size() == 1 && words[0] == "hidden") {
            water.hidden = true;
        } else {
            *error = "water: a line is \"plane DEPTH\", \"quality low|high\" or \"hidden\"";
            return false;
        }
    }
    *out = water;
    return true;
}

MapGenBytes MapGenWaterPayload(const MapGenWater &water) {
    MapGenBytes out;
    MapGenPut32(&out, 1);
    MapGenPut8(&out, water.quality);
    return out;
}

void MapGenWaterApply(const MapGenWater &water, MapGenEnvironment *environment) {
    MapGenEnvWater row;
    row.level = -water.depth;
    // Both colours without alpha: the surface is not drawn and asks for no reflection.
    if (water.hidden) row.absorption &= 0x00FFFFFF, row.surface &= 0x00FFFFFF;
    environment->tables[6][environment->global[6]] = MapGenEnvWaterRow(row);
}
