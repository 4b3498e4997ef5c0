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
