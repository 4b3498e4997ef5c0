// Services that touch the finished image: copying the back buffer into a texture, reading it (or the
// current render-target texture) into caller memory, the hardware cursor made from a texture, and the
// display gamma ramp.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grddi.h"

struct DxDeviceContext;

u32 DxCopyBackBufferHandler(DxDeviceContext *context, const DdiCommand *cmd);
u32 DxCaptureBackBufferHandler(DxDeviceContext *context, const DdiCommand *cmd);
u32 DxSetCursorHandler(DxDeviceContext *context, const DdiCommand *cmd);
// Destroys the cursor image and takes it from the window's class and the screen.
void DxCursorDestroy(DxDeviceContext *context);
// Destroys the cursor and, with a cursor texture, makes it again from the texture's level 0.
void DxCursorRebuild(DxDeviceContext *context);
// Sets the ramp of metric 4 (with the gamma-ramp capability).
void DxGammaRampSet(DxDeviceContext *context);
// Drops the capture surface (before a reset and at destruction).
void DxBackBufferRelease(DxDeviceContext *context);
