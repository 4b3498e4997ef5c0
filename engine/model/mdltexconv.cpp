#include "engine/model/mdltexconv.h"

#include "base/core/assert.h"
#include "engine/gr/grmatdef.h"
#include "engine/model/mdlformat.h"

namespace {

const u32 s_stageOps[] = {GR_TEXOP_LOAD,        GR_TEXOP_ADD,
                          GR_TEXOP_ADD_ALPHA,   GR_TEXOP_ADD_MODULATE_ALPHA,
                          GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_INV_ALPHA,
                          GR_TEXOP_MODULATE,    GR_TEXOP_MODULATE_2X,
                          GR_TEXOP_CUTOUT,      GR_TEXOP_CUTOUT_INVERSE,
                          GR_TEXOP_BLEND_COLOR, GR_TEXOP_BLEND_INV_COLOR,
                          GR_TEXOP_ADD_SMOOTH};

// File flag bit, core flag bit (file bits 0 and 1 are the core's own).
const u32 s_flagBits[][2] = {
    {0x4, GR_TEXFLAG_ARG_COLOR_FACTOR},
    {0x8, GR_TEXFLAG_ARG_COLOR_VERTEX},
    {0x800, GR_TEXFLAG_ARG_ALPHA_FACTOR},
    {0x1000, GR_TEXFLAG_ARG_ALPHA_VERTEX},
    {0x20, GR_TEXFLAG_HIGH_ALPHA_REF},
    {0x40, GR_TEXFLAG_TRANSFORM},
    {0x80, GR_TEXFLAG_CLAMP_U},
    {0x100, GR_TEXFLAG_CLAMP_V},
    {0x200, 0x200},
    {0x400, 0x400},
    {0x2000, GR_TEXFLAG_LOD_BIAS_UP},
    {0x4000, GR_TEXFLAG_LOD_BIAS_DOWN},
    {0x10, GR_TEXFLAG_TEXTURE_IDENTITY},
    {0x8000, GR_TEXFLAG_MIP_LINEAR},
};

// Clears both flags of a pair when both are set.
u32 ClearPair(u32 flags, u32 a, u32 b) {
    return (flags & a) && (flags & b) ? flags & ~(a | b) : flags;
}

} // namespace

u32 MdlConvertTextureStage(u32 stageCode) {
    return stageCode < sizeof(s_stageOps) / sizeof(s_stageOps[0]) ? s_stageOps[stageCode] : GR_TEXOP_LOAD;
}

u32 MdlConvertTextureFlags(u32 fileFlags) {
    u32 t = fileFlags & (GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_OP_ARG_MODULATE);
    for (const auto &bit : s_flagBits)
        if (fileFlags & bit[0]) t |= bit[1];
    t = ClearPair(t, GR_TEXFLAG_OP_ARG_ADD, GR_TEXFLAG_OP_ARG_MODULATE);
    t = ClearPair(t, GR_TEXFLAG_ARG_COLOR_FACTOR, GR_TEXFLAG_ARG_COLOR_VERTEX);
    t = ClearPair(t, GR_TEXFLAG_ARG_ALPHA_FACTOR, GR_TEXFLAG_ARG_ALPHA_VERTEX);
    const u32 operation = GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_OP_ARG_MODULATE;
    const u32 arguments = GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK;
    if (!(t & operation)) t &= ~arguments;
    if (!(t & arguments)) t &= ~operation;
    // A layer that samples no texture takes all its colour from the extra argument: without one it has
    // nothing to draw with, and the materials refuse it, so it samples its texture as other layers do.
    if (!(t & operation)) t &= ~GR_TEXFLAG_TEXTURE_IDENTITY;
    return t;
}

i32 MdlConvertTexArray(i32 slot) {
    ASSERTMSG(slot >= MDL_MIN_TEX_ARRAY, "texArray < arrsize(s_convert)");
    return slot;
}
