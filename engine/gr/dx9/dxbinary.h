// Back-end shader objects of binary material shaders: the DX9S chunk of the material data holds precompiled
// shaders arranged as techniques of passes. The chunk is checked whole before use (it comes from a file),
// one technique is chosen for the device and the shader quality, and each of its passes is prepared: shader
// ids in the shader cache, sampler blocks with the device's anisotropic filtering, texture and transform
// bindings and the cull mode. Without a usable technique the object has no pass and the material falls
// back to the fixed-function stage shader.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/gramat.h"

class DxBinaryShader : public DxShader {
public:
    DxBinaryShader(DxDeviceContext *context, u32 shaderId);
    ~DxBinaryShader() override;

    u32 ApplyPass(u32 pass, DxPassOutputs *outputs) override;
    u32 GetPassCount() const override { return m_passes.Count(); }
    void GetVertexShaderDesc(u32 pass, DxVertexShaderDesc *desc) const override;
    bool Validate() const override { return m_technique != (u32)-1; }

    struct Pass {
        u32 record;       // position of the pass record in the chunk
        u32 cullMode;     // D3DCULL
        u32 pixelShader;  // id in the shader cache
        u32 vertexShader; // id in the shader cache, -1: generated
        u32 vsFlags;
        TArray<u32> samplerLayers;
        TArray<u32> coordWords;
        TArray<u32> transformSources;
        TArray<u32> samplerBlocks;  // count, offsets, then the blocks
        TArray<u32> renderBlock;    // the two masks and values
        TArray<u32> pixelConstants; // pair count, then the pairs
    };

    GrAmatChunk m_data; // the DX9S chunk, base null when there is none
    u32 m_technique = (u32)-1;
    TArray<Pass *> m_passes;

private:
    void Build();
    bool BuildTechnique(u32 technique, u32 shaderFlags, u32 transformCount, const u32 *transforms);
    void ReleasePasses();
};

// The checks the chunk must pass before anything is read from it.
bool DxBinaryValidate(const GrAmatChunk &chunk);
// The device's anisotropy for material sampler blocks: 16, 8 or 4, or 0 for none.
u32 DxBinaryAnisotropy(const DxDeviceContext *context);
// A sampler block with the anisotropy applied (mask and values); count words in, the result's words out.
u32 DxBinaryApplyAnisotropy(u32 anisotropy, const u32 *block, u32 count, u32 *out);

// Registers the binary shaders' seam (g_dxShaderBinarySeam).
void DxBinaryRegister();
