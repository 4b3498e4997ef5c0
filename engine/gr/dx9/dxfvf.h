// The vertex-format map: a GR vertex format becomes a Direct3D vertex format code and is set on the device,
// as a plain FVF or, for what an FVF cannot say (tangents, bitangents, packed tangent frames), as a vertex
// declaration kept in a per-device cache.
#pragma once

#include "base/core/types.h"
#include "platform/d3d9/d3d9.h"

struct DxDeviceContext;

// The back end's own extension of the Direct3D code: declaration only, never given to SetFVF.
constexpr u32 D3DFVF_TANGENT = 0x10000;
constexpr u32 D3DFVF_BITANGENT = 0x20000;
constexpr u32 D3DFVF_TANGENT_FRAME = 0x40000;
constexpr u32 DX_FVF_DECLARATION_ONLY = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;

// The Direct3D code of a GR format. A tangent frame with a separate normal, tangent or bitangent, and a
// GR bit without a Direct3D counterpart, are assertions.
u32 DxFvfFromGr(u32 grFvf);
// The GR format of a Direct3D code made by DxFvfFromGr: the same fields, the texture sets counted from 0.
u32 DxFvfToGr(u32 fvf);
// The elements of an extended code's declaration, end marker included; returns their count. Elements
// follow the GR field order and offsets, so the bytes of a GR vertex read right.
u32 DxFvfBuildDeclaration(u32 fvf, D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH]);
// Sets a code on the context's device: SetFVF, or the cached declaration (made on first use; when it
// cannot be made nothing is set).
void DxFvfSet(DxDeviceContext *context, u32 fvf);
// Releases every cached declaration and the cache.
void DxFvfReleaseDeclarations(DxDeviceContext *context);
// Declarations the context's cache holds.
u32 DxFvfGetDeclarationCount(const DxDeviceContext *context);
