/*
 * Turns the [water] and [shore] lines of a world, already split into words, into settings and then
 * into chunk bytes. The water payload holds only a version and the quality; depth and hiding reach
 * the map through MapGenWaterApply, which has to run before the environment is turned into its
 * payload. Shore lines become chains of points first and bytes second, with the texture names
 * collected on the side for the caller to write as a list. Parsing stops at the first bad line and
 * puts the reason in error, which must not be null.
 */
#include "tools/mapgen/mapgenwater.h"

#include <cmath>
#include <cstdlib>

bool MapGenWaterSection(const std::vector<std::vector<std::string>> &lines, MapGenWater *out,
                        std::string *error) {
    // Filled locally and copied to out after the last line passes, so a failure leaves out as it
    // was. A repeated key overrides the earlier one.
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
    // Replaces the whole global row, including what the environment's own lines put there, so this
    // must follow MapGenEnvironmentPreset. global[6] has to index an existing row of table 6.
    environment->tables[6][environment->global[6]] = MapGenEnvWaterRow(row);
}

namespace {

bool Number(const std::string &word, f64 limit, f32 *out) {
    char *end = nullptr;
    const f64 value = strtod(word.c_str(), &end);
    // strtod accepts inf and nan, hence isfinite. An empty word would pass the *end test, so it is
    // refused separately. The limit itself is allowed.
    if (word.empty() || *end || !std::isfinite(value) || std::fabs(value) > limit) return false;
    *out = (f32)value;
    return true;
}

bool FileId(const std::string &word, u32 *out) {
    char *end = nullptr;
    const unsigned long long value = strtoull(word.c_str(), &end, 0);
    if (word.empty() || *end || value > 0xFFFFFFFFull) return false;
    *out = (u32)value;
    return true;
}

// TEXTURE OPACITY FREQUENCY HEIGHT from words[first].
bool Looks(const std::vector<std::string> &words, size_t first, MapGenShoreChain *chain) {
    // Reads four words without a size check, so callers must test words.size() first. A failure
    // can leave chain partly filled.
    return FileId(words[first], &chain->texture) && Number(words[first + 1], 1, &chain->opacity) &&
           chain->opacity >= 0 && Number(words[first + 2], 1000, &chain->frequency) && chain->frequency >= 0 &&
           Number(words[first + 3], 1e6, &chain->height);
}

} // namespace

bool MapGenShoreSection(const std::vector<std::vector<std::string>> &lines, std::vector<MapGenShoreChain> *out,
                        std::string *error) {
    // Unlike the water section, out is filled as the lines pass, so it keeps the earlier chains
    // after a failure.
    out->clear();
    for (const std::vector<std::string> &words : lines) {
        MapGenShoreChain chain;
        if (words.size() == 9 && words[0] == "ring") {
            f32 cx, cy, radius, points;
            if (!Number(words[1], 1e6, &cx) || !Number(words[2], 1e6, &cy) || !Number(words[3], 1e6, &radius) ||
                !Number(words[4], 16383, &points) || points < 3 || points != std::floor(points) ||
                !Looks(words, 5, &chain)) {
                *error = "shore: ring CX CY RADIUS POINTS TEXTURE OPACITY FREQUENCY HEIGHT (3 points or more, "
                         "opacity 0 ... 1)";
                return false;
            }
            chain.closed = true;
            for (u32 i = 0; i < (u32)points; ++i) {
                // The first point is not repeated at the end, as the closed flag joins the ring.
                // Four points of radius 10 around 0,0 give about (10,0), (0,10), (-10,0), (0,-10).
                const f64 angle = 2 * M_PI * i / points;
                chain.points.push_back({(f32)(cx + radius * std::cos(angle)), (f32)(cy + radius * std::sin(angle))});
            }
        } else if (words.size() >= 7 && words[0] == "line" && Looks(words, 1, &chain)) {
            for (size_t i = 5; i < words.size(); ++i) {
                const size_t comma = words[i].find(',');
                f32 x, y;
                // The split is at the first comma, so in 1,2,3 the second part is 2,3, which
                // Number refuses.
                if (comma == std::string::npos || !Number(words[i].substr(0, comma), 1e6, &x) ||
                    !Number(words[i].substr(comma + 1), 1e6, &y)) {
                    *error = "shore: a point is X,Y";
                    return false;
                }
                chain.points.push_back({x, y});
            }
        } else {
            *error = "shore: a line is \"ring CX CY RADIUS POINTS TEXTURE OPACITY FREQUENCY HEIGHT\" or \"line "
                     "TEXTURE OPACITY FREQUENCY HEIGHT X,Y X,Y ...\"";
            return false;
        }
        out->push_back(std::move(chain));
    }
    return true;
}

MapGenBytes MapGenShorePayload(const std::vector<MapGenShoreChain> &chains, std::vector<std::u16string> *names) {
    MapGenBytes out;
    MapGenPut32(&out, 0x53484F52);
    MapGenPut32(&out, 3);
    MapGenPut32(&out, (u32)chains.size());
    for (const MapGenShoreChain &chain : chains) {
        const std::u16string name = MapGenArchivePath(chain.texture);
        // Chains with the same texture share one name: textures A, B, A get the indexes 0, 1, 0.
        u32 index = 0;
        while (index < names->size() && (*names)[index] != name) ++index;
        if (index == names->size()) names->push_back(name);
        MapGenPut32(&out, chain.closed ? 1 : 0);
        MapGenPutF32(&out, chain.height);
        MapGenPutF32(&out, chain.opacity);
        MapGenPutF32(&out, chain.frequency);
        MapGenPut32(&out, (u32)chain.points.size());
        for (const auto &[x, y] : chain.points) {
            MapGenPutF32(&out, x);
            MapGenPutF32(&out, y);
        }
        MapGenPut32(&out, index);
    }
    // The end record: tag 255 and its empty length.
    MapGenPut8(&out, 255);
    MapGenPut32(&out, 0);
    return out;
}
