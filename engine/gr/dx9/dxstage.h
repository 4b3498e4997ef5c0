// Fixed-function stage shaders: a material shader without usable binary data is drawn with the texture
// stages of Direct3D 9. Each pass the core plans (IGrShaderGetPassStages) becomes precompiled state blocks,
// fitted to the stages the adapter offers, behind a short pass header:
//   frame-buffer operation, pass flags, vertex-colour flag,
//   n coordinate words, n sampler layers, n transform sources (n definitions, the frame one included),
//   per texture stage its texture-stage block and its sampler block, an empty texture-stage block and an
//   empty sampler block (they return the first unused stage and sampler to their defaults),
//   the render-state block of the frame-buffer operation.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/grmatdef.h"

constexpr u32 SHADER_MAX_PASSES = 8;

// Pass flags the draw reads.
constexpr u32 DX_PASS_COLOR_WRITE_NONE = 0x4;  // writes no colour
constexpr u32 DX_PASS_COLOR_WRITE_ALPHA = 0x8; // writes alpha only
constexpr u32 DX_PASS_LATER =
    0x10; // a later pass of a translucent or own-pass shader (not of 0x80000 stages)
constexpr u32 DX_PASS_BUMP_MATRIX = 0x400;
constexpr u32 DX_PASS_TEXTURE_TRANSFORM = 0x800;

// What a device offers the stage shaders.
struct DxStageDevice {
    u32 textureStages; // usable texture stages
    u32 caps;          // DX_CAPS_* of the adapter
    u32 compatFlags;
    bool filterMetric;    // GR_METRIC_TEXTURE_FILTER is 1
    bool linearMipOption; // GR_METRIC_MIP_FILTER is set and the adapter filters linearly between levels
};

// Header words of a pass, before its blocks.
enum : u32 {
    DX_PASS_WORD_FRAME_OP,
    DX_PASS_WORD_FLAGS,
    DX_PASS_WORD_VERTEX_COLOR,
    DX_PASS_WORD_COORDS, // then the n coordinate words, n sampler layers and n transform sources
};

// Builds one pass's words into words; false when the pass has no fixed-function form on the device.
bool DxStageBuildPass(const DxStageDevice &device, u32 pass, u32 count, const GrStageDef *definitions,
                      u32 shaderFlags, TArray<u32> *words);

// Where passes come from: the core's pass service for a material shader, or a planner run directly.
// Returns 1 with the pass's definitions, their count in counts[pass] and whether the pass is the last.
using DxStagePassSource = u32 (*)(void *param, u32 pass, u32 *counts, GrStageDef *definitions,
                                  u32 *shaderFlags, u32 *lastPass);
// Asks for passes 0, 1, ... with the device's budget of definitions and builds each, lowering a pass's budget
// by one until it builds; returns the number of passes, 0 when a pass could not be had. count and offset
// receive each pass's definition count and the start of its words.
u32 DxStageBuildPasses(const DxStageDevice &device, DxStagePassSource source, void *param, TArray<u32> *words,
                       u32 count[SHADER_MAX_PASSES], u32 offset[SHADER_MAX_PASSES]);

class DxStageShader : public DxShader {
public:
    // Asks the core for every pass and builds it; the pass count stays 0 when a pass cannot be had.
    DxStageShader(DxDeviceContext *context, u32 shaderId);
    ~DxStageShader() override = default;

    u32 ApplyPass(u32 pass, DxPassOutputs *outputs) override;
    u32 GetPassCount() const override { return m_passCount; }
    void GetVertexShaderDesc(u32 pass, DxVertexShaderDesc *desc) const override;
    bool Validate() const override { return m_passCount != 0; }

    // The words of a pass and its definition count (for diagnostics and tests).
    const u32 *GetPassWords(u32 pass, u32 *count) const;

    u32 m_passCount = 0;
    u32 m_count[SHADER_MAX_PASSES] = {};  // definitions per pass, the frame one included
    u32 m_offset[SHADER_MAX_PASSES] = {}; // where each pass's words begin
    TArray<u32> m_words{64};
};

// Applies the words of a pass of n definitions (fog colour, stage, sampler and render-state blocks) and fills
// the outputs; the pixel shader is the caller's.
void DxStageApplyPassWords(DxDeviceContext *context, const u32 *words, u32 n, DxPassOutputs *outputs);

// The device the context's stage shaders are built for.
void DxStageGetDevice(DxDeviceContext *context, DxStageDevice *device);
