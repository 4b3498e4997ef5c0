// Stands in for the DxDiag provider, only as far as the program asks it: the display memory text of each
// display device ("DxDiag_DisplayDevices", child "0", "1", ... per adapter of the profile, property
// "szDisplayMemoryEnglish", a string such as "256.0 MB"). Also the few object-model calls that reach it:
// initializing the object model per thread, creating the provider, and releasing property values.
#pragma once

#include "platform/d3d9/d3d9.h"

constexpr GUID CLSID_DxDiagProvider = {
    0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
constexpr GUID IID_IDxDiagProvider = {
    0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
constexpr u32 CLSCTX_INPROC_SERVER = 0x1;
constexpr u32 DXDIAG_DX9_SDK_VERSION = 111;

// 16 bytes, as callers fill dwSize; the reserved word must be 0.
struct DXDIAG_INIT_PARAMS {
    u32 dwSize;
    u32 dwDxDiagHeaderVersion;
    i32 bAllowWHQLChecks;
    u32 pReserved;
};
static_assert(sizeof(DXDIAG_INIT_PARAMS) == 16);

using BSTR = wchar *;
constexpr u16 VT_EMPTY = 0;
constexpr u16 VT_BSTR = 8;
constexpr u16 VT_BOOL = 11;
constexpr u16 VT_UI4 = 19;
struct VARIANT {
    u16 vt;
    union {
        BSTR bstrVal;
        u32 ulVal;
        i16 boolVal;
    };
};

struct IDxDiagContainer : IUnknown {
    // E_INVALIDARG when there is no child of that name.
    virtual HRESULT GetChildContainer(const wchar *name, IDxDiagContainer **child) = 0;
    // The value is the caller's: Pd3dVariantClear frees it. E_INVALIDARG when there is no such property.
    virtual HRESULT GetProp(const wchar *name, VARIANT *value) = 0;
};

struct IDxDiagProvider : IUnknown {
    // Once per provider: dwSize 16 and header version DXDIAG_DX9_SDK_VERSION, else E_INVALIDARG.
    virtual HRESULT Initialize(DXDIAG_INIT_PARAMS *params) = 0;
    virtual HRESULT GetRootContainer(IDxDiagContainer **root) = 0;
};

// The object model of the thread: S_OK, or S_FALSE (1) when already initialized; each success is paired
// with Pd3dCoUninitialize.
HRESULT Pd3dCoInitialize(void *reserved);
void Pd3dCoUninitialize();
// Only the DxDiag provider, in process, and only after Pd3dCoInitialize on this thread.
HRESULT Pd3dCoCreateInstance(const GUID &clsid, IUnknown *outer, u32 context, const GUID &iid, void **object);
void Pd3dVariantInit(VARIANT *value);
HRESULT Pd3dVariantClear(VARIANT *value);
