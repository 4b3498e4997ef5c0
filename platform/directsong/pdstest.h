// Test control of the music library stand-in: a fake library that every load returns, its entry points a
// table of names and functions.
#pragma once

#include "platform/directsong/pdirectsong.h"

struct PdsTestEntry {
    const char *name;
    void *proc;
};

// The entries stay the caller's and must outlive the fake; null (or 0 entries) removes it.
void PdsTestSetLibrary(const PdsTestEntry *entries, u32 count);
// Loads that gave the fake and frees since it was set, and the path of the last load.
u32 PdsTestLoads();
u32 PdsTestFrees();
const char *PdsTestLastPath();
