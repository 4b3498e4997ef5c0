/*
 * Stands in for the system loader with a fixed table of two libraries, so loading one only finds
 * its row and raises a counter. A module handle is a pointer to that row, and the entry lookup
 * reads the row's state through it. The test control changes that state in place.
 */
#include "platform/d3d9/pd3dsys.h"
#include "platform/d3d9/ddraw.h"
#include "platform/d3d9/pd3dint.h"

#include <cstring>
#include <strings.h>

const std::string &Pd3dProfileError();

namespace {

IDirect3D9 *NullDirect3DCreate9(u32 sdkVersion) {
    return nullptr;
}

HRESULT NullDirectDrawCreate(GUID *driver, IDirectDraw **directDraw, IUnknown *outer) {
    if (directDraw) *directDraw = nullptr;
    return E_FAIL;
}

struct Library {
    const char *name;
    const char *entry;
    Pd3dProc proc;
    Pd3dProc nullProc;
    u32 state;
};

Library s_libraries[] = {
    {"d3d9.dll", "Direct3DCreate9", (Pd3dProc)Direct3DCreate9, (Pd3dProc)NullDirect3DCreate9,
     PD3D_LIBRARY_PRESENT},
    {"ddraw.dll", "DirectDrawCreate", (Pd3dProc)DirectDrawCreate, (Pd3dProc)NullDirectDrawCreate,
     PD3D_LIBRARY_PRESENT},
};
u32 s_loaded;

Library *Find(const char *name) {
    for (Library &library : s_libraries)
        if (name && !strcasecmp(library.name, name)) return &library;
    return nullptr;
}

} // namespace

Pd3dModule Pd3dLoadLibrary(const char *name) {
    Library *library = Find(name);
    if (!library || library->state == PD3D_LIBRARY_MISSING) return nullptr;
    ++s_loaded;
    return (Pd3dModule)library;
}

// The state is read at each lookup, so a change made after the load also reaches modules already
// loaded. The entry name must match in case, unlike the library name.
Pd3dProc Pd3dGetProcAddress(Pd3dModule module, const char *name) {
    auto *library = (Library *)module;
    if (!library || !name || strcmp(library->entry, name) || library->state == PD3D_LIBRARY_NO_ENTRY)
        return nullptr;
    return library->state == PD3D_LIBRARY_NULL_OBJECT ? library->nullProc : library->proc;
}

void Pd3dFreeLibrary(Pd3dModule module) {
    // Null is ignored, and the count stops at 0 instead of wrapping.
    if (module && s_loaded) --s_loaded;
}

u32 Pd3dGetLoadedCount() {
    return s_loaded;
}

bool Pd3dRunGuarded(void (*proc)(void *context), void *context) {
    // Only CPd3dException is turned into false; an exception of another type passes through.
    try {
        proc(context);
        return true;
    } catch (const CPd3dException &) {
        return false;
    }
}

u32 Pd3dGetVersion() {
    return Pd3dProfileCurrent().osVersion;
}

const char *Pd3dGetProfileError() {
    return Pd3dProfileError().c_str();
}

void Pd3dTestSetLibrary(const char *name, u32 state) {
    if (Library *library = Find(name)) library->state = state;
}

// The load count is kept, so modules loaded before the reset can still be freed and counted down.
void Pd3dSysTestReset() {
    for (Library &library : s_libraries) library.state = PD3D_LIBRARY_PRESENT;
}
