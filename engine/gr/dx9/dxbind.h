// The binding to the Direct3D 9 runtime: the runtime is found by name at run time, its one IDirect3D9
// object is made once per process and counted by its users. Also the check of Direct3D results that the
// whole back end uses.
#pragma once

#include "base/core/types.h"
#include "platform/d3d9/d3d9.h"

// Binds when needed and counts a user; false (nothing counted) when the runtime cannot be bound.
bool DxDirect3DAcquire();
// The IDirect3D9 object, binding first when needed, without counting; null when the runtime is missing.
IDirect3D9 *DxDirect3DGet();
// Drops a user; the last one frees the adapter list, the object and the runtime.
void DxDirect3DRelease();
u32 DxDirect3DGetUserCount();

// A failed result of a call that must not fail is a fatal assertion "!FAILED(result), result = 0x%x" at
// the caller's file and line.
void DxResultCheck(HRESULT result, const char *sourceFile, s32 line);
#define DX_CHECK(result) DxResultCheck((result), __FILE__, __LINE__)
