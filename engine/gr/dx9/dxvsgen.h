// The vertex-shader generator: vs_1_1 programs that emulate the fixed-function transform, vertex lighting,
// haze and texture-coordinate generation for materials without a vertex shader of their own. The shader
// cache (dxshcache.h) asks for one program per key it has not seen and keeps the constant list beside the
// Direct3D shader; the draw fills the built-in constants the list names.
//
// Key word: bits 0-2 directional lights, bits 3-5 omni lights, bits 6-7 haze mode (0 depth ramp, 1 depth
// and height ramps, 2 none), bit 8 diffuse output (oD0), bit 9 dual lighting (oD1, the first directional
// light alone in oD0), bit 10 eye factor (N.E instead of clamping), bit 11 wrapped diffuse, bit 12 halved
// output.
//
// Vertex format word: the Direct3D FVF with the back end's extension of dxfvf.h: D3DFVF_TANGENT,
// D3DFVF_BITANGENT and D3DFVF_TANGENT_FRAME (normal, tangent and binormal packed into [0, 1]); a position
// field (0x400E) of 6 means one blend index: the vertex belongs to a group whose matrix is read from grBones
// at c53 through a0.x.
//
// Coordinate word (one per output coordinate; -1 writes (0, 0)): bits 0-3 the vector (0-7 a texture set,
// 8 eye, 9 half vector, 10 light vector, 11 normal, 12 position, 13 projected depth), bits 4-7 its space
// (0 object, 1 tangent, 2 view, 3 world), 0x100 four components (projected), 0x200 three components, 0x400
// scale and bias into [0, 1], 0x2000 reflect about the space's normal, 0x8000 transform as 2-D, 0x10000 as
// 3-D (grTexTrans of the coordinate), 0x20000 into a colour output, 0x40000 with x and w swapped there.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Literals are handed out as placeholder constant registers from 512 until the program is complete.
constexpr u32 CONST_FLOAT_OFFSET = 512;
// Named constants end at or below this register; grBones starts at it.
constexpr u32 SHADER_MAX_VS_CONST = 53;
// Coordinate words of a generated program, at most.
constexpr u32 DX_VS_MAX_TEXGEN = 7;

// Key-word fields.
constexpr u32 DX_VS_KEY_DIRECTIONAL = 0x7;
constexpr u32 DX_VS_KEY_OMNI = 0x38;
constexpr u32 DX_VS_KEY_HAZE_SHIFT = 6;
constexpr u32 DX_VS_KEY_HAZE = 0xC0;
constexpr u32 DX_VS_KEY_DIFFUSE = 0x100;
constexpr u32 DX_VS_KEY_DUAL = 0x200;
constexpr u32 DX_VS_KEY_EYE_FACTOR = 0x400;
constexpr u32 DX_VS_KEY_WRAP = 0x800;
constexpr u32 DX_VS_KEY_HALF = 0x1000;
constexpr u32 DX_VS_HAZE_NONE = 2;

// Coordinate-word bits.
constexpr u32 DX_TEXGEN_PROJECTED = 0x100;
constexpr u32 DX_TEXGEN_3D = 0x200;
constexpr u32 DX_TEXGEN_SCALE_BIAS = 0x400;
constexpr u32 DX_TEXGEN_REFLECT = 0x2000;
constexpr u32 DX_TEXGEN_TRANSFORM_2D = 0x8000;
constexpr u32 DX_TEXGEN_TRANSFORM_3D = 0x10000;
constexpr u32 DX_TEXGEN_COLOR = 0x20000;
constexpr u32 DX_TEXGEN_COLOR_SWAP = 0x40000;

// Clears tokens and writes a complete vs_1_1 program (version token first, end token last) for the key,
// vertex format and coordinate words; fills constants with (kind, first register | count << 16) pairs in
// order of first use (kinds 0-53 the built-in constants). groupCapacity is the number of group matrices
// grBones holds. False when the program's constants do not fit: named constants past c52, or, with groups,
// literals past c52 (coordinate words come from material files, so that is an answer, not an assertion);
// the caller then treats the key as one the device refused.
bool DxVsGenerate(TArray<u32> *tokens, TArray<u32> *constants, u32 key, u32 fvf, u32 texGenCount,
                  const u32 *texGen, u32 groupCapacity);
