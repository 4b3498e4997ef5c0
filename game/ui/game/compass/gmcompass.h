// The compass: the circular radar of the game view (HUD child "Compass", child code 13). A minimap disc
// centred on the viewed agent that turns with the camera, the agents in range as dots, the map markers, the
// active quest's marker, the hero and party flags, pings and strokes, and a ring of hero-flag buttons along
// the rim. The frame owns six drawing objects (compasscanvas.h, compassmap.h, compassai.h,
// compasstargets.h), made at its first paint.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 GM_COMPASS_CHILD_CODE = 13;

// Class messages (data and out as named).
enum : u32 {
    COMPASS_MSG_PLACE_FLAG_AT_SCREEN =
        70, // data: const FrameVec2 * screen position; out: i32, a flag was armed
    COMPASS_MSG_PLACE_FLAG_AT_POINT = 71, // data: const f32 * world point {x, y}
    COMPASS_MSG_IS_FLAG_ARMED = 72,       // out: i32
    COMPASS_MSG_SHOW_LINE = 73,           // data: const GmCompassLine *
    COMPASS_MSG_FLAG_KEY = 74,            // data: the flag 0..7, or 8 (cast to a pointer)
    COMPASS_MSG_CLEAR_FLAGS = 75,
    COMPASS_MSG_GET_ARMED_FLAG = 76, // out: u32, 8 for none
    COMPASS_MSG_IS_FLAG_PLACED = 77, // data: the flag (cast to a pointer); out: i32
    COMPASS_MSG_GET_OBJECTS = 78,    // out: GmCompassObjects (tests and tools look at the drawing objects)
};

struct GmCompassLine {
    u32 count;
    const float *points; // count {x, y} world points
};

// Flag preference: the compass keeps north up.
constexpr u32 GM_COMPASS_PREF_LOCK = 92;
// Seconds within which a second press of a flag key clears the flag.
constexpr float GM_COMPASS_KEY_WINDOW = 0.2f;
// The frame's height over its width.
constexpr float GM_COMPASS_ASPECT = 1.1f;

i32 GmCompassProc(const FrameMsgHdr &hdr, void *data, void *out);
// Puts GmCompassProc into the game view's panel table.
void GmCompassRegister();

// Test access: the compass's drawing objects (null before the first paint).
class CompassCanvas;
class CompassMap;
class CompassModel;
class CompassAiControl;
class CompassTargets;
class CompassMarkers;
struct GmCompassObjects {
    CompassAiControl *ai;
    CompassCanvas *canvas;
    CompassModel *model;
    CompassMap *map;
    CompassMarkers *markers;
    CompassTargets *targets;
};
GmCompassObjects GmCompassGetObjects(u32 frameId);
// The compass's size within an available size (FRAME_MSG_MEASURE).
FrameVec2 GmCompassMeasure(float availWidth, float availHeight);
