// The Water chunk's payload and the [water] section of a world: the lake's surface and the reflection
// quality.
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
