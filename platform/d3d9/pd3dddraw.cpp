/*
 * Answers how much video memory the first adapter of the profile has and how much is free.
 * DirectDrawCreate makes the object, the caller asks it for IDirectDraw7, and that interface
 * reports the figures.
 */
#include "base/core/heap.h"
#include "platform/d3d9/ddraw.h"
#include "platform/d3d9/pd3dint.h"

namespace {

// The DirectDraw object of the default display driver: the profile's first adapter.
class CPd3dDirectDraw final : public IDirectDraw, public IDirectDraw7, public CPd3dObject {
public:
    // The adapter profile is kept by value, because the one passed in belongs to a local of
    // DirectDrawCreate.
    explicit CPd3dDirectDraw(const Pd3dAdapterProfile &adapter)
        : CPd3dObject(PD3D_KIND_DIRECTDRAW, nullptr, PD3D_NO_POOL, false), m_adapter(adapter) {}

    HRESULT QueryInterface(const GUID &iid, void **object) override {
        if (!object) return E_INVALIDARG;
        *object = nullptr;
        // IDirectDraw7 is the one interface given out; even a request for IUnknown fails.
        if (!(iid == IID_IDirectDraw7)) return E_NOINTERFACE;
        AddRefExternal();
        *object = static_cast<IDirectDraw7 *>(this);
        return S_OK;
    }
    u32 AddRef() override { return AddRefExternal(); }
    u32 Release() override { return ReleaseExternal(); }

    HRESULT GetAvailableVidMem(DDSCAPS2 *caps, u32 *total, u32 *free) override {
        PD3D_ENTER("IDirectDraw7::GetAvailableVidMem", (const void *)caps, (const void *)total,
                   (const void *)free);
        if (!caps) PD3D_RETURN(E_INVALIDARG);
        // The results are 32-bit, so larger memories are reported as 0xFFFFFFFF.
        const u64 size = m_adapter.videoMemory < 0xFFFFFFFF ? m_adapter.videoMemory : 0xFFFFFFFF;
        const u64 used = Pd3dVideoMemoryUsed(0);
        if (total) *total = (u32)size;
        // Use at or above the reported size gives 0 rather than wrapping around.
        if (free) *free = (u32)(used < size ? size - used : 0);
        PD3D_RETURN(S_OK);
    }

private:
    Pd3dAdapterProfile m_adapter;
};

} // namespace

HRESULT DirectDrawCreate(GUID *driver, IDirectDraw **directDraw, IUnknown *outer) {
    if (directDraw) *directDraw = nullptr;
    PD3D_ENTER("DirectDrawCreate", (const void *)driver, (const void *)directDraw, (const void *)outer);
    // A null driver selects the default display; aggregation is refused.
    if (!directDraw || driver || outer) PD3D_RETURN(E_INVALIDARG);
    Pd3dProfile profile = Pd3dProfileCurrent();
    if (profile.adapters.empty()) PD3D_RETURN(E_FAIL);
    auto *made = NEW(CPd3dDirectDraw)(profile.adapters[0]);
    made->AddRefExternal();
    *directDraw = made;
    PD3D_RETURN(S_OK);
}
