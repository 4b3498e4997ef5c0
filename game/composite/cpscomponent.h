// A component of a player composite: one part's geometry file, up to four textures (main texture, its
// colour mask, second texture, its colour mask) and up to two colour shifts.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "game/composite/cpstex.h"
#include "game/const/programmer/constcolor.h"

// Component flags.
constexpr u32 COMPONENT_SHIFT0 = 0x1; // texture 0 takes shift 0 (through mask 1 when there is one)
constexpr u32 COMPONENT_SHIFT1 = 0x2; // texture 2 takes shift 1 (through mask 3 when there is one)
constexpr u32 COMPONENT_LOW_RES = 0x8;
constexpr u32 COMPONENT_OVERLAY = 0x10;
constexpr u32 COMPONENT_PLACEHOLDER0 = 0x20; // 0x20 << i: texture i is still a placeholder

struct CICompositeComponent {
    u32 m_flags = 0;
    u32 m_fileBase = 0; // first file slot of the sex: 0 or 5
    u32 m_id = 0;       // composite id, 0 = empty
    u32 m_geometry = 0;
    HGrTexture m_texture[4] = {};
    CIColorShift *m_shift[2] = {};
};

void CompositeComponentInit(CICompositeComponent *c);
void CompositeComponentClear(CICompositeComponent *c);
void CompositeComponentSetId(CICompositeComponent *c, u32 id, u32 sex, u32 resolution, bool *loading);
u32 CompositeComponentGetGeometry(const CICompositeComponent *c, bool *overlay);
void CompositeComponentSetHairColor(CICompositeComponent *c, const ConstColorCell &cell);
void CompositeComponentSetSkinColor(CICompositeComponent *c, const ConstColorCell &cell);
void CompositeComponentSetDye(CICompositeComponent *c, const ConstColorShift &shift);
bool CompositeComponentRefresh(CICompositeComponent *c, bool *loading);
void CompositeComponentBlit(const CICompositeComponent *c, HModel model, u32 profession, u32 sex, u32 component,
                            u32 resolution);
