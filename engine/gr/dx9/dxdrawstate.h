// The records the draw-batch execution keeps in a device context: the light slots that command 29 fills
// and the draw-state cache through which every state and constant of a draw goes, so that a value reaches
// the device only when it differs from what the device already holds.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grddi.h"

struct DxBufferAlloc;

constexpr u32 DX_LIGHT_SLOTS = 32;
// Room of a draw's light list per kind, and how many lights of a kind a draw uses: the vertex-shader key
// holds each count in three bits.
constexpr u32 DX_LIGHT_LIST_ROOM = 8;
constexpr u32 DX_LIGHTS_PER_KIND = 7;
// Built-in shader constants: kinds 0-53 (names in dxstate.cpp); a material constant of index i is kind 54 +
// i.
constexpr u32 DX_SHADER_CONSTANT_BUILTINS = 54;

// Light types of command 29.
constexpr u32 DX_LIGHT_DIRECTIONAL = 0;
constexpr u32 DX_LIGHT_OMNI = 1;

struct DxLight {
    u32 type;
    f32 position[3];    // direction of a directional light
    f32 diffuse[4];     // r, g, b, 0
    f32 ambient[4];     // r, g, b, 0
    f32 invScaledRange; // 32 / range
    f32 clampedRange;   // range, at most 1e19
};

struct DxLightList {
    u32 count;
    const DxLight *lights[DX_LIGHT_LIST_ROOM];
};

struct DxDrawState {
    f32 cameraPosition[4];
    const DdiCmdDrawTextureSet *textureSet; // bound texture-set item
    u32 textureSetPass;                     // the pass it was bound for
    u32 colorWriteMask;
    u32 textureFactor;
    u32 depthBias; // float bits
    u32 depthFunc;
    u32 depthWrite;
    u32 depthTest;
    u32 viewId;
    DxBufferAlloc *vertexAlloc;
    const DdiCmdDrawGeometry *drawItem;
    f32 ambientSum[4];
    DxLightList directional;
    DxLightList point;
    u32 itemFlags; // fog (0x100) and multisample (0x200) bits last applied
    f32 projection[16];
    f32 view[16];
    f32 viewProj[16];
    const DdiCmdDrawShader *shaderItem;
    u32 samplerCount;
    u32 texCoordCount;
    // Per built-in kind: -1 when the current vertex shader does not read it, else first register | count
    // << 16.
    i32 registerMap[DX_SHADER_CONSTANT_BUILTINS];
};
