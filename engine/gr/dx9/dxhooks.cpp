/*
 * Fills each seam's default table with functions that do nothing or clear their outputs and report
 * failure, so callers may go through a seam before its module registers.
 */
#include "engine/gr/dx9/dxhooks.h"

#include "engine/gr/grddi.h"
#include "engine/gr/img/imgfmt.h"

namespace {

void Nothing(DxDeviceContext *) {}
void NothingDestroy(DxDeviceContext *, bool) {}
void NothingBytes(DxDeviceContext *, u32) {}

u32 NoSurface(DxDeviceContext *, u32, bool, bool, u32 *format, u32 *width, u32 *height,
              IDirect3DSurface9 **surface) {
    *format = GR_FORMATS;
    *width = *height = 0;
    *surface = nullptr;
    return DDI_NO_MEMORY;
}

bool NoDims(DxDeviceContext *, u32, u32 *width, u32 *height) {
    *width = *height = 0;
    return false;
}

} // namespace

// Constant initialization has these defaults in place before any dynamic initializer runs.
constinit TSeam<DxBufferProcs> g_dxBufferSeam{{Nothing, Nothing}};
constinit TSeam<DxStateProcs> g_dxStateSeam{{Nothing, Nothing, Nothing}};
constinit TSeam<DxTextureProcs> g_dxTextureSeam{
    {NoSurface, NoDims, NothingDestroy, Nothing, NothingBytes, NothingBytes}};
