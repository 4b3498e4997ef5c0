// The back end's shader objects: one per material shader id and device context, made on first use (a
// binary or program shader object of the material-shader module, else the fixed-function stage shader) and
// kept in the context's shader array and list until released.
#pragma once

#include "base/core/types.h"
#include "engine/gr/dx9/dxddi.h"

// What applying a pass tells the draw.
struct DxPassOutputs {
    const void *pixelConstants; // the pass's pixel-shader constant list (u32 pair count, then (kind, register
                                // word) pairs); null for none
    u32 samplerCount;
    u32 texCoordCount;
    const u32 *coordWords;       // one per texture stage
    const u32 *samplerLayers;    // texture-set layer per sampler, -1 none
    const u32 *transformSources; // texture-transform index per stage (+0x100 bump matrix), -1 none
    u32 passFlags;
};

// The vertex shader a pass asks for.
struct DxVertexShaderDesc {
    u32 descriptor; // 0xFFFFFFFF: fixed-function emulation
    u32 flags;
    u32 first;
    const u32 *second;
};

class DxShader {
public:
    // Enters the object in the context's shader array and list.
    DxShader(DxDeviceContext *context, u32 shaderId);
    DxShader(const DxShader &) = delete;
    DxShader &operator=(const DxShader &) = delete;
    // Clears its array entry and leaves the list.
    virtual ~DxShader();

    // Sets the pass's states on the device; 1 on success.
    virtual u32 ApplyPass(u32 pass, DxPassOutputs *outputs) = 0;
    virtual u32 GetPassCount() const = 0;
    virtual void GetVertexShaderDesc(u32 pass, DxVertexShaderDesc *desc) const = 0;
    // Whether the object has at least one pass.
    virtual bool Validate() const = 0;

    DxDeviceContext *m_context;
    u32 m_shaderId;
    DxShader *m_next = nullptr;
    DxShader *m_prev = nullptr;
};
