// The Water chunk's payload and the [water] section of a world: the lake's surface and the reflection
// quality; the Shore chunk's payload and the [shore] section: the surf's chains along the water's edges.
//   [water]  plane DEPTH | quality low|high | hidden   (the calm surface DEPTH units below z 0; z grows down)
// The surface's height is the environment's: the global water row takes level -DEPTH. Every map has a water
// surface at the environment's level (0 by default); `hidden` clears both of its colours' alphas, so a world
// whose ground dips below the level is not flooded.
#pragma once

#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"

#include <string>
#include <vector>

struct MapGenWater {
    bool plane = false; // a surface was given (else no Water chunk is written)
    f32 depth = 0;
    u8 quality = 0;      // 0 low, 1 high
    bool hidden = false; // the environment's water colours without alpha
};

// False with the reason for a line it does not know.
bool MapGenWaterSection(const std::vector<std::vector<std::string>> &lines, MapGenWater *out,
                        std::string *error);
// Version 1 and the quality byte.
MapGenBytes MapGenWaterPayload(const MapGenWater &water);
// The environment's global water row placed at the world's surface.
void MapGenWaterApply(const MapGenWater &water, MapGenEnvironment *environment);

// [shore]  ring CX CY RADIUS POINTS TEXTURE OPACITY FREQUENCY HEIGHT   (a closed chain of POINTS points on a
//                                                                     circle, counter-clockwise)
//          line TEXTURE OPACITY FREQUENCY HEIGHT X,Y X,Y ...          (an open chain)
// TEXTURE is the archive file id of the strip's texture (the kit's MAPGEN_KIT_SHORE); HEIGHT the chain's height
// offset (the waterline lies one unit above it: the lake's DEPTH puts it on the surface).
struct MapGenShoreChain {
    bool closed = false;
    f32 height = 0, opacity = 1, frequency = 0;
    u32 texture = 0; // archive file id
    std::vector<std::pair<f32, f32>> points;
};
bool MapGenShoreSection(const std::vector<std::vector<std::string>> &lines, std::vector<MapGenShoreChain> *out,
                        std::string *error);
// The payload (signature, version 3, the chains, the end record) and the texture names it indexes.
MapGenBytes MapGenShorePayload(const std::vector<MapGenShoreChain> &chains, std::vector<std::u16string> *names);
