/*
 * Offers a small in-process COM surface for reading an adapter's display memory text. After
 * Pd3dCoInitialize on the calling thread, Pd3dCoCreateInstance makes a provider, Initialize gives
 * it a profile, and GetRootContainer starts a path of containers: root, "DxDiag_DisplayDevices",
 * then an adapter number such as "0". GetProp on that last level yields a string that the caller
 * releases through Pd3dVariantClear. The containers share the provider's profile by shared_ptr, so
 * it lives on for them after the provider is gone.
 */
#include "base/core/heap.h"
#include "platform/d3d9/dxdiag.h"
#include "platform/d3d9/pd3dint.h"

#include <cstdio>

namespace {

constexpr HRESULT CO_E_NOTINITIALIZED = (HRESULT)0x800401F0;
constexpr HRESULT CO_E_ALREADYINITIALIZED = (HRESULT)0x800401F1;
constexpr HRESULT CLASS_E_NOAGGREGATION = (HRESULT)0x80040110;
constexpr HRESULT REGDB_E_CLASSNOTREG = (HRESULT)0x80040154;
constexpr HRESULT S_FALSE = 1;

// Counted per thread, so initializing on one thread does not let another create objects.
thread_local u32 t_coInitCount;

bool SameName(const wchar *wide, const char *ascii) {
    if (!wide) return false;
    // The loop stops at the first difference, and an early end of the wide string counts as one,
    // so neither string is read past its terminator. The match is case-sensitive, and a mere
    // prefix fails the final test.
    while (*ascii && *wide == (wchar)(u8)*ascii) {
        ++wide;
        ++ascii;
    }
    return !*ascii && !*wide;
}

// The display memory text of an adapter, as DxDiag words it.
std::string DisplayMemoryText(const Pd3dAdapterProfile &adapter) {
    if (!adapter.dxDiagText.empty()) return adapter.dxDiagText;
    char text[32];
    // Whole megabytes, rounded down: 268435456 bytes becomes "256.0 MB".
    snprintf(text, sizeof(text), "%llu.0 MB", (unsigned long long)(adapter.videoMemory / (1024 * 1024)));
    return text;
}

enum : u32 { CONTAINER_ROOT, CONTAINER_DISPLAY_DEVICES, CONTAINER_DISPLAY_DEVICE };

class CPd3dDxDiagContainer final : public IDxDiagContainer, public CPd3dObject {
public:
    CPd3dDxDiagContainer(std::shared_ptr<const Pd3dProfile> profile, u32 level, u32 adapter)
        : CPd3dObject(PD3D_KIND_DXDIAG, nullptr, PD3D_NO_POOL, false), m_profile(std::move(profile)),
          m_level(level), m_adapterIndex(adapter) {}
    PD3D_UNKNOWN_METHODS

    HRESULT GetChildContainer(const wchar *name, IDxDiagContainer **child) override {
        // Cleared before the checks so that a failed call leaves null rather than a stale pointer.
        if (child) *child = nullptr;
        PD3D_ENTER("IDxDiagContainer::GetChildContainer", (const void *)name, (const void *)child);
        if (!name || !child) PD3D_RETURN(E_INVALIDARG);
        CPd3dDxDiagContainer *made = nullptr;
        if (m_level == CONTAINER_ROOT && SameName(name, "DxDiag_DisplayDevices")) {
            made = NEW(CPd3dDxDiagContainer)(m_profile, CONTAINER_DISPLAY_DEVICES, 0);
        } else if (m_level == CONTAINER_DISPLAY_DEVICES) {
            // Children are named by plain decimal index, so "00" finds nothing.
            for (u32 i = 0; i < m_profile->adapters.size() && !made; ++i)
                if (SameName(name, std::to_string(i).c_str()))
                    made = NEW(CPd3dDxDiagContainer)(m_profile, CONTAINER_DISPLAY_DEVICE, i);
        }
        if (!made) PD3D_RETURN(E_INVALIDARG);
        made->AddRefExternal();
        *child = made;
        PD3D_RETURN(S_OK);
    }

    HRESULT GetProp(const wchar *name, VARIANT *value) override {
        PD3D_ENTER("IDxDiagContainer::GetProp", (const void *)name, (const void *)value);
        if (!name || !value) PD3D_RETURN(E_INVALIDARG);
        const Pd3dAdapterProfile &adapter = m_profile->adapters[m_adapterIndex];
        if (m_level != CONTAINER_DISPLAY_DEVICE || !SameName(name, "szDisplayMemoryEnglish") ||
            !adapter.hasDxDiagText)
            PD3D_RETURN(E_INVALIDARG);
        const std::string text = DisplayMemoryText(adapter);
        // The extra wchar holds the terminator, which the loop copies by running to i ==
        // text.size(). The block comes from ALLOC because Pd3dVariantClear returns it with FREE,
        // so change both together. Whatever value held before is overwritten, not released.
        auto *string = (wchar *)ALLOC((u32)((text.size() + 1) * sizeof(wchar)));
        for (size_t i = 0; i <= text.size(); ++i) string[i] = (wchar)(u8)text.c_str()[i];
        value->vt = VT_BSTR;
        value->bstrVal = string;
        PD3D_RETURN(S_OK);
    }

private:
    std::shared_ptr<const Pd3dProfile> m_profile;
    u32 m_level;
    u32 m_adapterIndex;
};

class CPd3dDxDiagProvider final : public IDxDiagProvider, public CPd3dObject {
public:
    CPd3dDxDiagProvider() : CPd3dObject(PD3D_KIND_DXDIAG, nullptr, PD3D_NO_POOL, false) {}
    PD3D_UNKNOWN_METHODS

    HRESULT Initialize(DXDIAG_INIT_PARAMS *params) override {
        PD3D_ENTER("IDxDiagProvider::Initialize", (const void *)params);
        if (!params || params->dwSize != sizeof(DXDIAG_INIT_PARAMS) ||
            params->dwDxDiagHeaderVersion != DXDIAG_DX9_SDK_VERSION || params->pReserved)
            PD3D_RETURN(E_INVALIDARG);
        // A provider keeps the profile it got first; a second valid call is refused and does not
        // replace it.
        if (m_profile) PD3D_RETURN(CO_E_ALREADYINITIALIZED);
        m_profile = std::shared_ptr<const Pd3dProfile>(NEW(Pd3dProfile)(Pd3dProfileCurrent()));
        PD3D_RETURN(S_OK);
    }

    HRESULT GetRootContainer(IDxDiagContainer **root) override {
        if (root) *root = nullptr;
        PD3D_ENTER("IDxDiagProvider::GetRootContainer", (const void *)root);
        if (!root) PD3D_RETURN(E_INVALIDARG);
        if (!m_profile) PD3D_RETURN(CO_E_NOTINITIALIZED);
        auto *made = NEW(CPd3dDxDiagContainer)(m_profile, CONTAINER_ROOT, 0);
        made->AddRefExternal();
        *root = made;
        PD3D_RETURN(S_OK);
    }

private:
    std::shared_ptr<const Pd3dProfile> m_profile;
};

} // namespace

HRESULT Pd3dCoInitialize(void *reserved) {
    PD3D_ENTER("CoInitialize", reserved);
    // The post-increment tests the old count: the first call gives S_OK, the second S_FALSE. Both
    // are successes, and each takes one Pd3dCoUninitialize to undo.
    PD3D_RETURN(t_coInitCount++ ? S_FALSE : S_OK);
}

void Pd3dCoUninitialize() {
    PD3D_TRACE("CoUninitialize");
    // An unmatched call must not wrap the unsigned count, which would then read as initialized.
    if (t_coInitCount) --t_coInitCount;
}

HRESULT Pd3dCoCreateInstance(const GUID &clsid, IUnknown *outer, u32 context, const GUID &iid,
                             void **object) {
    if (object) *object = nullptr;
    PD3D_ENTER("CoCreateInstance", (const void *)outer, context, (const void *)object);
    if (!object) PD3D_RETURN(E_INVALIDARG);
    if (!t_coInitCount) PD3D_RETURN(CO_E_NOTINITIALIZED);
    if (!(clsid == CLSID_DxDiagProvider) || !(context & CLSCTX_INPROC_SERVER))
        PD3D_RETURN(REGDB_E_CLASSNOTREG);
    if (outer) PD3D_RETURN(CLASS_E_NOAGGREGATION);
    if (!(iid == IID_IDxDiagProvider)) PD3D_RETURN(E_NOINTERFACE);
    auto *made = NEW(CPd3dDxDiagProvider);
    // The cast below picks the interface's address before it becomes void *; the class has a
    // second base, and the caller will use the pointer as an IDxDiagProvider.
    made->AddRefExternal();
    *object = static_cast<IDxDiagProvider *>(made);
    PD3D_RETURN(S_OK);
}

void Pd3dVariantInit(VARIANT *value) {
    if (!value) return;
    value->vt = VT_EMPTY;
    value->bstrVal = nullptr;
}

HRESULT Pd3dVariantClear(VARIANT *value) {
    if (!value) return E_INVALIDARG;
    if (value->vt == VT_BSTR) FREE(value->bstrVal);
    // Resetting to VT_EMPTY keeps a second clear from freeing the same string again.
    Pd3dVariantInit(value);
    return S_OK;
}
