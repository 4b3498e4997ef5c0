// The codes of model files and of the effects table turned into the graphics core's codes: texture stage
// codes into texture operations, file texture flags into the core's texture flags, and texture slots.
// The material loader and the effects table share them.
#pragma once

#include "base/core/types.h"

// Stage codes 0-12 name a texture operation of the core (grmatdef.h); any other code gives GR_TEXOP_LOAD.
u32 MdlConvertTextureStage(u32 stageCode);
// The 16-bit texture flag word of a file into the core's texture flags, with contradicting argument pairs
// cleared: an operation argument needs an extra argument and the other way round, and a layer that samples
// no texture needs both.
u32 MdlConvertTextureFlags(u32 fileFlags);
// A texture slot: 0 up and the special slots -1, -2, -3 unchanged; lower values are refused by the readers
// before they get here (assertion).
i32 MdlConvertTexArray(i32 slot);
