// Texture-stage combine planning: cuts a material's stack of layers into passes of texture-stage
// definitions that fixed-function hardware can run. Each layer samples a texture (or only applies its
// colour argument) and combines it with the layers below through its texture operation; the planner groups
// layers that may share a pass, decides which stage loads which texture, which stage applies a colour
// argument, what the frame-buffer blend of each pass does and where a pass ends.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatdef.h"

// Whether an operation loads its texture (0, 1 and 2): the result does not depend on what lies below.
bool CheckLoadOp(u32 op);
// The same combination with the operands exchanged, or GR_TEXOPS (operations 0-15).
u32 GrTexOpReversed(u32 op);
// An operation whose frame-buffer use needs the pass to compute its alpha along with its colour.
bool GrTexOpAlphaDependent(u32 op);

// Plans pass `pass` of a stack of layerCount >= 1 layers. stageCount[pass] is the pass's budget of
// definitions (texture stages plus the frame definition) and becomes the number written to definitions;
// stageCount[0 .. pass-1] are the counts earlier calls returned, which the planner replays and checks.
// Only the planner's words are written (colour and alpha operation, texture flags, layer, vertex program
// -1; the rest 0); *lastPass tells whether the pass is the last. Returns false, writing nothing, when the
// stack has no such pass or the pass cannot be planned within its budget.
bool GrStagePlanPass(u32 layerCount, const u32 *layerOps, const u32 *layerFlags, u32 pass, u32 *stageCount,
                     GrStageDef *definitions, u32 *lastPass);
