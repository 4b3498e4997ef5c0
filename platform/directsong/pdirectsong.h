// Stands in for loading the outside adaptive-music library (a library of another firm, found through the
// registry and loaded at run time) and finding its entry points by name. No such library exists here: every
// load reports it missing, as a missing optional library does, and nothing is ever loaded from the path
// given. Tests put a fake library behind the same binding (pdstest.h).
#pragma once

#include "base/core/types.h"

struct PdsLibrary;

// Null: the library is not there.
PdsLibrary *PdsLoadLibrary(const char *path);
// The entry point of that name, or null.
void *PdsGetEntryPoint(PdsLibrary *library, const char *name);
void PdsFreeLibrary(PdsLibrary *library);
