// Back-end shader objects of material shaders made of programs: each pass's pixel program (and vertex
// program, when it has one) is read through the services' slots 27 and 28, entered in the context's shader
// cache as a record whose constant i is named by the program's i-th constant name at register ci, and set
// when the pass is applied. The pass's textures, samplers, frame-buffer blend and fog colour are those the
// fixed-function stage shader builds for the same definitions; a pass without a vertex program draws with
// a generated vertex shader for its coordinate words.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxstage.h"

class DxProgramShader : public DxShader {
public:
    // Builds every pass; the pass count stays 0 when a pass cannot be had, a program is of the wrong kind
    // or the device refuses one.
    DxProgramShader(DxDeviceContext *context, u32 shaderId);
    // Gives the pass's cache ids back.
    ~DxProgramShader() override;

    u32 ApplyPass(u32 pass, DxPassOutputs *outputs) override;
    u32 GetPassCount() const override { return m_passCount; }
    void GetVertexShaderDesc(u32 pass, DxVertexShaderDesc *desc) const override;
    bool Validate() const override { return m_passCount != 0; }

    struct Pass {
        u32 count = 0;                   // definitions, the frame one included
        u32 offset = 0;                  // where its words begin
        u32 pixelShaderId = 0xFFFFFFFF;  // in the shader cache
        u32 vertexShaderId = 0xFFFFFFFF; // in the shader cache; none: generated
        TArray<u32> pixelConstants{16};  // pair count, then the (kind, register word) pairs
    };
    u32 m_passCount = 0;
    Pass m_passes[SHADER_MAX_PASSES];
    TArray<u32> m_words{64};

private:
    bool Build();
};

// The object of a material shader made of programs, entered in the context's array; null (nothing made)
// for every other shader.
DxShader *DxProgramShaderCreate(DxDeviceContext *context, u32 shaderId);

// Registers the program shaders' seam (g_dxShaderProgramSeam).
void DxProgramShaderRegister();
