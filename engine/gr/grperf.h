// Performance reports of the graphics core that other modules call. The counters and graphs themselves
// come with the performance module; what is here works without it.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

// A conversion that had no direct blitter and went through ARGB 8888: logged once (severity 1) per
// distinct label, destination format, source format and blit options, so a texture that is converted
// every frame does not flood the log. label names the caller ("DdiTextureBlt()").
void GrPerfReportSlowConversion(const char *label, u32 destFormat, u32 sourceFormat, u32 bltFlags);
// Forgets which combinations were reported (for tests).
void GrPerfResetSlowConversions();

// The renderer's work counters, accumulated since start. The core's modules add to their own counters
// directly; the back end adds through its services.
enum : u32 {
    GR_COUNTER_RENDER_CALLS = 0,
    GR_COUNTER_TRANSFORMS = 1,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_FONTS = 3,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_LIGHTS = 5,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_MODELS = 8,
    GR_COUNTER_CULL = 9,
    GR_COUNTER_SUBMODELS = 10,
    GR_COUNTER_SUBMODELS_QUEUED = 11,
    GR_COUNTER_TRIANGLES = 12,
    GR_COUNTER_VERTICES = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_COUNTERS = 18,
};
// The live counters (the frame being drawn included).
extern u32 g_grCounter[GR_COUNTERS];

// Periods of GrPerfGetCounter.
enum : u32 {
    GR_PERIOD_FRAME_AVERAGE = 0, // per frame over the history, rounded
    GR_PERIOD_CURRENT_FRAME = 1, // the frame being drawn
    GR_PERIOD_LAST_FRAME = 2,    // the last ended frame; 0 before the first end of frame
    GR_PERIOD_HISTORY = 3,       // the whole history (about one second)
    GR_PERIOD_TOTAL = 4,         // everything up to the last end of frame
    GR_PERIODS = 5,
};

constexpr u32 GR_PERF_GRAPH_ACCESS_KEY = GrTag("grpg");
constexpr u32 GR_PERF_GRAPH_TOGGLES = 32;

// A counter over a period. Period 0 before the first end of frame (no frame to average over) returns 0.
u32 GrPerfGetCounter(u32 counter, u32 period);
// The end of a frame: counts it and pushes the live counters onto the history, which keeps the records of
// at least the last second (or every record since the first frame).
void GrPerfEndFrame();
// Services slot 20: the back end's additions; only its own counters may be added this way.
void IGrPerfAddCounter(u32 counter, u32 amount);
// Records in the history, the start-up record included (for tests).
u32 GrPerfGetHistoryCount();

// Performance graphs: a title, one name and ARGB colour per series, a value range and up to 32 toggle
// names, all copied. The range words and the toggle word mean what the back end's overlay makes of them.
HGrPerfGraph GrPerfGraphCreate(const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                               const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                               const wchar *const *toggleNames);
// Copies one value per series into the graph and queues them for the default device's overlay.
void GrPerfGraphSetData(HGrPerfGraph graph, const f32 *values);
// The toggle word the overlay last set.
u32 GrPerfGraphGetToggles(HGrPerfGraph graph);
void IGrPerfGraphGetInfo(u32 graphId, const wchar **title, u32 *seriesCount, const wchar *const **seriesNames,
                         const u32 **seriesColors, const u32 **range, u32 *toggleCount,
                         const wchar *const **toggleNames, u32 *toggles);
void IGrPerfGraphSetToggles(u32 graphId, u32 toggles);

// Fills the performance seam of the device and the back end's services with this module.
void GrPerfRegister();
