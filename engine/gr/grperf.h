// Performance reports of the graphics core that other modules call. The counters and graphs themselves
// come with the performance module; what is here works without it.
#pragma once

#include "base/core/types.h"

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
