/*
 * Loads d3d9.dll by name, creates the one IDirect3D9 object and enumerates the adapters, then
 * keeps all of it alive while users are counted. Acquire and get both bind on demand, but only
 * acquire counts, so each release has to match an acquire. The last release undoes the steps in
 * reverse.
 */
#include "engine/gr/dx9/dxbind.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxtest.h"
#include "platform/d3d9/pd3dsys.h"

#include <cstdio>

namespace {

// The binding: made by the first acquire or get, freed by the last release.
struct DxBinding {
    Pd3dModule module;
    IDirect3D9 *d3d;
    u32 refCount;
};
DxBinding s_binding;

// Runs under the exception guard: a driver that raises inside leaves the binding unmade.
void BindGuarded(void *context) {
    // A module kept from an attempt that failed further on is used again instead of being loaded
    // twice.
    if (!s_binding.module) s_binding.module = Pd3dLoadLibrary("d3d9.dll");
    if (!s_binding.module) return;
    auto create = (PFN_Direct3DCreate9)Pd3dGetProcAddress(s_binding.module, "Direct3DCreate9");
    if (!create) return;
    s_binding.d3d = create(D3D_SDK_VERSION);
    if (!s_binding.d3d) return;
    DxAdapterEnumerate(s_binding.d3d);
    *(bool *)context = true;
}

bool Bind() {
    bool bound = false;
    if (!Pd3dRunGuarded(BindGuarded, &bound)) {
        LogPrintfA(2, "Direct3D9 initialization exception caught");
        // Whatever the runtime left behind is not touched again.
        s_binding.module = nullptr;
        s_binding.d3d = nullptr;
        return false;
    }
    if (const char *error = Pd3dGetProfileError(); *error) LogPrintfA(2, "%s", error);
    return bound;
}

void Unbind() {
    // The adapter list was built from the object, so it goes first; the library goes last because
    // the object's code lives in it.
    DxAdapterFree();
    if (s_binding.d3d) s_binding.d3d->Release();
    s_binding.d3d = nullptr;
    if (s_binding.module) Pd3dFreeLibrary(s_binding.module);
    s_binding.module = nullptr;
}

} // namespace

bool DxDirect3DAcquire() {
    if (!s_binding.d3d && !Bind()) return false;
    ++s_binding.refCount;
    return true;
}

IDirect3D9 *DxDirect3DGet() {
    if (!s_binding.d3d) Bind();
    return s_binding.d3d;
}

void DxDirect3DRelease() {
    ASSERTMSG(s_binding.refCount, "m_refCount");
    if (--s_binding.refCount) return;
    Unbind();
}

u32 DxDirect3DGetUserCount() {
    return s_binding.refCount;
}

void DxResultCheck(HRESULT result, const char *sourceFile, s32 line) {
    if (!FAILED(result)) return;
    char text[64];
    snprintf(text, sizeof(text), "!FAILED(result), result = 0x%x", (u32)result);
    ErrReportAssertion(text, sourceFile, line);
}

void DxTestUnbindDirect3D() {
    // Unbinds whatever the count says; zeroing it lets the next acquire count from one again.
    s_binding.refCount = 0;
    Unbind();
}
