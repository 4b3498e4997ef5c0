// Draw-batch execution: a draw batch of the core's render queue becomes Direct3D draw calls.
//
// The batch's draw items are first linked into a draw list in which the items of one run (the core's run
// number) are regrouped by vertex format: the first three formats of a run each get a chain of their own,
// every other format shares a fourth, and the chains follow one another in that order, so draws of one run
// keep their order within a format. The list is then walked run of equal shader item by run, once per pass
// of the shader, binding textures, choosing lights and the vertex shader, and sending states, constants and
// transforms through the device context's draw-state cache, which sends a value only when it differs from
// what the device holds.
#pragma once

#include "base/core/types.h"
#include "engine/gr/dx9/dxddi.h"

// Command 21: 0 done, DDI_LOST, DDI_DRIVER_ERROR (now or earlier in the frame) or DDI_NO_DEVICE.
u32 DxDrawBatch(DxDeviceContext *context, const DdiCommand *cmd);
// Command 29: stores a light slot; 0.
u32 DxDrawSetLight(DxDeviceContext *context, const DdiCommand *cmd);
// Puts the draw-state cache back to what a freshly reset device holds.
void DxDrawResetState(DxDeviceContext *context);
// Forgets the vertex format last set, so that the next draw sends its own again.
void DxDrawForgetVertexFormat(DxDeviceContext *context);

// The constant setters of the draw. A register word holds the first register in its low half and the
// register count in its high half. Registers c0-c52 (vertex) and c0-c7 (pixel) go through the context's
// caches; a vertex range starting past c52 is sent every time.
void DxDrawSetVertexConstant(DxDeviceContext *context, u32 registerWord, const f32 value[4]);
void DxDrawSetVertexRange(DxDeviceContext *context, u32 registerWord, const f32 *values);
void DxDrawSetPixelConstant(DxDeviceContext *context, u32 reg, const f32 value[4]);

// 4x4 matrices, row-vector convention (a point p becomes p x M), element [4 * row + column].
void DxMatrixMultiply(const f32 a[16], const f32 b[16], f32 out[16]);
void DxMatrixTranspose(const f32 m[16], f32 out[16]);
// The inverse by cofactors; the zero matrix when the determinant's magnitude is 1e-8 or less.
void DxMatrixInverse(const f32 m[16], f32 out[16]);

// Installs the handlers of commands 21 and 29.
void DxDrawRegister();
