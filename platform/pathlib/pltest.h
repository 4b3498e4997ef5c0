// Test control of the path-library stand-in: a scripted absence.
#pragma once

#include "platform/pathlib/ppathlib.h"

// Whether the build has the library's engine (Detour found); without it the library is always absent.
bool PlTestEngineBuilt();
// Absent: the load answers null. Present only when the build has the engine.
void PlTestSetLibraryPresent(bool present);
// Meshes the root holds now (loaded and not deleted).
u32 PlTestMeshCount();
