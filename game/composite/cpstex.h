// The composite's textures: the body model's blit textures and the regions each component owns, the plain
// and colour-masked blits, the body model's creation, the tabard composition and the UI images.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/tool/constcomposite.h"

static_assert(CONST_COMPOSITE_BLITS == MODEL_NUM_TEX_BLITIDS, "one blit texture count");

constexpr u32 MODEL_TEX_BLITID_SKIN = 0;
constexpr u32 COMPOSITE_BLIT_MAIN = 1;
constexpr u32 COMPOSITE_BLIT_EMBLEM = 2;
constexpr u32 COMPOSITE_BLIT_ENVIRONMENT = 4;
constexpr u32 COMPOSITE_RESOLUTIONS = 2; // 0 full, 1 half size
constexpr u32 COMPOSITE_UI_FALLBACK_TEXTURE = 0x720;
constexpr u32 COMPOSITE_UI_FALLBACK_MASK = 0x721;
constexpr u32 COMPOSITE_ENVIRONMENT_FALLBACK = 0x487EB;
constexpr u32 COMPOSITE_TRIM_STYLES = 13; // 1..13; 0 none

// A guild's tabard (28 bytes as the mission client and the guild interface hand it over).
struct CompositeTabard {
    u32 backgroundColor;
    u32 patternColor;
    u32 emblemColor;
    u32 baseIndex;
    u32 patternIndex;
    u32 emblemIndex;
    u32 trimStyle;
};
static_assert(sizeof(CompositeTabard) == 28, "a tabard is seven words");

// A region of a blit texture in full-resolution pixels, corners x0, y0 inclusive, x1, y1 exclusive.
struct CompositeRect {
    u32 x0, y0, x1, y1;
};

// A colour shift and how it applies to a texture (the graphics core's five-value adjustment).
class CIColorShift {
public:
    explicit CIColorShift(const ConstColorShift &shift) : m_shift(shift) {}
    virtual ~CIColorShift() = default;
    virtual void Apply(HGrTexture texture) const;
    const ConstColorShift &Values() const { return m_shift; }

private:
    ConstColorShift m_shift;
};
void CompositeApplyShift(HGrTexture texture, const ConstColorShift &shift);

HGrTexture CompositeCreateBlitTexture(u32 blitId, u32 resolution, u32 flags);
// Blit sessions. The model system hands out its blit textures as texture objects of their own, and the
// graphics core gives an object that modifies shared data a copy of its own: so the blits of a model go to
// the objects of one session, which its end hands back to the model (each changed texture once). The blit
// routines open a session of their own when none is open for their model.
void CompositeBeginBlits(HModel model);
// The session's texture of the blit id (no new handle), or null when the model has none.
HGrTexture CompositeGetBlitTarget(u32 blitId);
void CompositeEndBlits();
HModel CompositeCreateBodyModel(u32 skeletonFileId, u32 resolution, const GrVec3 &position, u32 modelFlags);
CompositeRect CompositeGetBlitBounds(u32 profession, u32 sex, u32 blitId, u32 component);
void CompositeBlitComponent(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                            u32 resolution, u32 mode);
void ITextureBlit(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                  u32 resolution, u32 mode, const CIColorShift &shift, HGrTexture mask);
HGrTexture CompositeCreateTabardTexture(u32 resolution);
void CompositeComposeTabard(HGrTexture texture, u32 resolution, const CompositeTabard *tabard, u32 teamColorId);
void CompositeComposeTabardTexture(HGrTexture dest, u32 resolution, u32 teamColorId, const CompositeTabard *tabard);

// UI images; each returns a new texture the caller closes.
HGrTexture LoadUiTexture(u32 fileIdOrCompositeId, u32 itemFlags, u32 colour, u32 dye);
void LoadModelUiTexture(const wchar *path, HGrTexture *texture, u32 textureFlags, HGrTexture *mask, u32 maskFlags);

// The environment cube of composites: the map's nearest cube map, else the stored fallback (a new handle).
HGrTextureCube CompositeGetEnvironmentCube(const GrVec3 &position);
