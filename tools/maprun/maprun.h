// maprun: a map flown or orbited through the map API's per-frame update and main view, on the software
// device (hidden, any size) or on none. Each frame reports the terrain chunks drawn, their triangles and the
// CPU time of the update and the view; the last frame can be captured. The terrain is textured, or with
// plainTerrain every chunk wears one plain material, so that the geometry alone shows.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The colour of the path debug view that --path-debug asks for: an opaque red.
constexpr u32 MAPRUN_PATH_DEBUG_COLOR = 0xFFFF2020;

// The colour of the ring that --overlay lays on the ground: an opaque yellow.
constexpr u32 MAPRUN_OVERLAY_COLOR = 0xFFFFE020;

struct MapRunOptions {
    std::string map;     // a map file (Stripped or Bloated) or, with archive, an archive file id
    std::string archive; // the archive holding the map, or empty
    u32 frames = 1;
    u32 width = 256, height = 256;
    bool device = true; // false: no graphics device (counts only)
    bool orbit = true;  // orbit the map's centre; false: fly across it
    bool fixed = false; // the camera below for every frame
    MathVec3 eye{}, target{};
    u32 budget = 2; // the terrain's work budget (2 unlimited)
    f32 fov = 1.0f;
    u32 clearColor = 0xFF8CB4DC;
    bool chunkBorders = false; // the terrain's chunk-border overlay
    u32 pathDebugColor = 0; // the path's wall bands and obstacles drawn in this colour (ARGB); 0: not drawn
    bool visDebug = false;  // the visibility map's debug display (map preference 0)
    bool fireworks = false; // the sky fireworks with the map kit's textures
    bool plainTerrain = false; // one plain material for every chunk instead of the terrain's textures
    s32 quality = -1;          // the terrain's texture quality (0 to 4); -1 leaves it
    bool shaders = true;       // false: the device's shader capabilities switched off (fixed-function road)
    f32 overlayRadius = 0;     // > 0: a ring overlay of this radius on the ground at the camera's target
    u32 overlayColor = MAPRUN_OVERLAY_COLOR;
    bool pathTexture = false; // the path map's walkability tinted on the terrain
    bool preview = false;     // the last frame drawn as the loading screen's preview of the map
    u32 propViewSteps = 0;    // the props' debug view mode stepped this many times (from normal: 0, 1 .. 6)
    bool drawEveryFrame = true; // false: the frames before the last update and collect their models only
    // What a caller runs with the map: once the map and the device are up (false stops the run with the
    // error it set), each frame before the map updates (onUpdate: what changes the map's overlays belongs
    // here) and after the map's models are collected (onFrame: it may append models of its own), and before
    // the map goes.
    std::function<bool(std::string *error)> onStart;
    std::function<void(u32 frame, f32 elapsed, const MathVec3 &eye, const MathVec3 &target)> onUpdate;
    std::function<void(u32 frame, f32 elapsed, const MathVec3 &eye, const MathVec3 &target,
                       TArray<HGrModel> *models)>
        onFrame;
    std::function<void()> onStop;
    // Places each frame's camera instead of the orbit, the flight or the fixed camera (the map is up).
    std::function<void(u32 frame, f32 elapsed, MathVec3 *eye, MathVec3 *target)> placeCamera;
};

struct MapRunFrame {
    u32 chunks, triangles;
    f64 cpuMs;
};

struct MapRunResult {
    bool ok = false;
    std::string error;
    std::vector<MapRunFrame> frames;
    std::vector<u32> pixels; // the last frame, ARGB rows from the top, when a device drew it
    u32 clearColor = 0;      // the colour the last frame was cleared to (the map's haze colour when it asks)
};

// Registers the graphics modules, the map's components and the plain terrain material; once per process.
void MapRunRegister();
// Runs the frames; report (may be null) receives one line per frame.
MapRunResult MapRun(const MapRunOptions &options, FILE *report);
