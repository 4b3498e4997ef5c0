// What the system provides around the graphics runtime, standing in for the loader's calls (load a
// library by name, find an entry, free it), structured exceptions and the version word. The libraries
// known are "d3d9.dll" (entry "Direct3DCreate9") and "ddraw.dll" (entry "DirectDrawCreate"); names are
// compared ignoring case. The test control can make either missing, entry-less or answering null.
#pragma once

#include "base/core/types.h"

struct Pd3dModuleTag;
using Pd3dModule = Pd3dModuleTag *;
using Pd3dProc = void (*)();

// Null when the library is missing. Every successful load must be freed.
Pd3dModule Pd3dLoadLibrary(const char *name);
// Null when the library has no such entry; the caller converts to the entry's type.
Pd3dProc Pd3dGetProcAddress(Pd3dModule module, const char *name);
void Pd3dFreeLibrary(Pd3dModule module);
// Libraries loaded and not yet freed.
u32 Pd3dGetLoadedCount();

// Runs proc(context) under a structured-exception guard: false when the runtime raised an exception
// inside it (the rest of proc is then skipped). An exception raised outside any guard ends the process,
// as an unhandled one would. Code run under a guard must leave nothing to clean up between the guard and
// the runtime call that may raise.
bool Pd3dRunGuarded(void (*proc)(void *context), void *context);

// The system's version word: major version in the low byte, minor in the next, the high bit set on the
// consumer systems of the 95 line. Comes from the adapter profile; 0 on Linux, which no system table
// knows.
u32 Pd3dGetVersion();

// The message of the last faulty profile file ("<file>:<line>: <what>; the built-in profile soft is used
// instead"), or an empty text when the profile in use was read without fault.
const char *Pd3dGetProfileError();
