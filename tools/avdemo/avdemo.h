// avdemo: the agent view over a world map of tools/mapgen on the software device. Characters of mdlgen's hero
// walk the map (or, with fight, stand in pairs and fight: swings, blows, arrows, deaths), the first is the
// view agent, the second the target and the third hovered (their rings lie on the ground, the target cursor
// beside the target); with items, chests open and let their items fall, and loose items glow on the ground.
// Shadows are drawn at the asked level. The content (models, ring, cursor and shadow textures) is written
// into a temporary archive of its own. Each frame reports the agents and the models drawn; the last frame can
// be captured.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"

#include <cstdio>
#include <string>
#include <vector>

struct AvDemoOptions {
    std::string world = "meadow"; // a world of worldsDir by name, or a world description file (.txt)
    std::string worldsDir;        // where world names are found
    u32 agents = 100;
    bool fight = false;
    bool items = false;
    u32 shadowLevel = 3; // 0..4 (the agent view's shadow preference)
    u32 frames = 45;
    u32 width = 256, height = 256;
    u32 seed = 1;
    bool fixedCamera = false; // eye and target below; else a view over the agents from the south
    MathVec3 eye{}, target{};
};

struct AvDemoResult {
    bool ok = false;
    std::string error;
    std::vector<u32> pixels; // the last frame, ARGB rows from the top
    u32 clearColor = 0;
    u32 characters = 0, gadgets = 0, items = 0; // views made
    u32 drawn = 0;                              // records that drew themselves in the last frame
    u32 models = 0;                             // models the agent view added in the last frame
    u32 dead = 0;                               // characters shown dead at the end
    u32 visibleItems = 0;                       // items shown at the end
    MathVec3 targetPosition{};                  // where the target stands at the end
};

// Runs the demo; report (may be null) receives one line per frame.
AvDemoResult AvDemoRun(const AvDemoOptions &options, FILE *report);
