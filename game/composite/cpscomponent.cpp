/*
 * Holds the textures, geometry id and colour shifts of one part of a composite and draws them into
 * a model's textures. CompositeComponentSetId fills the component from a composite record and
 * notes which textures are still placeholders; CompositeComponentRefresh swaps those for the full
 * ones as the files arrive. The colour setters only store shifts, which CompositeComponentBlit
 * applies if the flags from the record allow it. The component owns its texture references and
 * shift objects, so CompositeComponentInit has to come first and CompositeComponentClear last.
 */
#include "game/composite/cpscomponent.h"

#include "base/core/assert.h"
#include "game/composite/cpsint.h"
#include "game/composite/data/cpsdata.h"

namespace {

void SetShift(CICompositeComponent *c, u32 index, const ConstColorShift &shift) {
    delete c->m_shift[index];
    c->m_shift[index] = new CIColorShift(shift);
}

} // namespace

// Overwrites the handles and pointers without releasing them, so it suits only a component that
// owns nothing yet.
void CompositeComponentInit(CICompositeComponent *c) {
    *c = CICompositeComponent{};
}

// Leaves the component empty and ready for another id; the pointers are nulled so that a later
// call does not release them twice.
void CompositeComponentClear(CICompositeComponent *c) {
    c->m_flags = c->m_fileBase = c->m_id = c->m_geometry = 0;
    for (HGrTexture &t : c->m_texture) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (CIColorShift *&s : c->m_shift) {
        delete s;
        s = nullptr;
    }
}

void CompositeComponentSetId(CICompositeComponent *c, u32 id, u32 sex, u32 resolution, bool *loading) {
    ASSERTMSG(id, "id");
    const CompositeRecord &r = CompositeDataGetRecord(id);
    c->m_fileBase = sex == 1 ? COMPOSITE_SLOT_SEX1 : 0;
    // A sex has five consecutive files: geometry, then four textures. With base 5, texture 2 is
    // file[8] and its mask, texture 3, is file[9].
    const u32 base = c->m_fileBase;
    c->m_flags = (r.word & COMPOSITE_FLAG_OVERLAY) ? COMPONENT_OVERLAY : 0;
    if (resolution == 1) c->m_flags |= COMPONENT_LOW_RES;
    // An item type takes a shift only where a mask file exists, or for shift 1 where the record's
    // flag asks for it. Lower types accept both shifts.
    if (CompositeRecordType(r) >= COMPOSITE_TYPE_FIRST_ITEM) {
        if (r.file[base + 2]) c->m_flags |= COMPONENT_SHIFT0;
        if (r.file[base + 4] || (r.word & COMPOSITE_FLAG_MASK2)) c->m_flags |= COMPONENT_SHIFT1;
    } else {
        c->m_flags |= COMPONENT_SHIFT0 | COMPONENT_SHIFT1;
    }
    c->m_id = id;
    c->m_geometry = r.file[base];
    for (u32 i = 0; i < 4; ++i) {
        // The old textures go even where the new record has no file. The shifts are left alone, so
        // colours set earlier still apply to the new id.
        HandleCloseSafe(c->m_texture[i]);
        c->m_texture[i] = nullptr;
        const u32 file = r.file[base + 1 + i];
        if (!file) continue;
        u32 scaled = 0;
        c->m_texture[i] = CompositeCacheGetTexture(
            file, resolution == 1 ? COMPOSITE_CACHE_LOW_RES : COMPOSITE_CACHE_PLACEHOLDER_OK, &scaled);
        if (scaled) c->m_flags |= COMPONENT_PLACEHOLDER0 << i;
    }
    // The placeholder bits 0x20 to 0x100 are the highest flags and the others add up to 0x1B at
    // most, so one comparison tests all four.
    if (loading) *loading = c->m_flags >= COMPONENT_PLACEHOLDER0;
}

u32 CompositeComponentGetGeometry(const CICompositeComponent *c, bool *overlay) {
    ASSERTMSG(c->m_id, "m_id");
    ASSERTMSG(overlay, "overlay");
    *overlay = (c->m_flags & COMPONENT_OVERLAY) != 0;
    return c->m_geometry;
}

void CompositeComponentSetHairColor(CICompositeComponent *c, const ConstColorCell &cell) {
    ConstColorShift shift;
    ConstColorUnpackShift(cell, &shift);
    SetShift(c, 0, shift);
}

void CompositeComponentSetSkinColor(CICompositeComponent *c, const ConstColorCell &cell) {
    ConstColorShift shift;
    ConstColorUnpackShift(cell, &shift);
    SetShift(c, 1, shift);
}

// The two shifts are separate objects because each is deleted on its own.
void CompositeComponentSetDye(CICompositeComponent *c, const ConstColorShift &shift) {
    SetShift(c, 0, shift);
    SetShift(c, 1, shift);
}

// Returns the same value it stores in loading: true while at least one texture is still a
// placeholder, so the caller should try again later.
bool CompositeComponentRefresh(CICompositeComponent *c, bool *loading) {
    ASSERTMSG(loading, "scaled");
    *loading = false;
    if (c->m_flags < COMPONENT_PLACEHOLDER0) return false;
    ASSERTMSG(c->m_id, "m_id");
    const CompositeRecord &r = CompositeDataGetRecord(c->m_id);
    for (u32 i = 0; i < 4; ++i) {
        if (!(c->m_flags & (COMPONENT_PLACEHOLDER0 << i))) continue;
        const u32 file = r.file[c->m_fileBase + 1 + i];
        ASSERTMSG(file, "fileId");
        u32 scaled = 0;
        HGrTexture t = CompositeCacheGetTexture(file, c->m_flags & COMPONENT_LOW_RES ? COMPOSITE_CACHE_LOW_RES : 0,
                                                &scaled);
        // The full file is still missing. The new reference is closed and the current texture
        // stays, with its bit set for the next try.
        if (scaled) {
            HandleClose(t);
            continue;
        }
        ASSERTMSG(c->m_texture[i], "m_texture[index]");
        HandleClose(c->m_texture[i]);
        c->m_texture[i] = t;
        c->m_flags &= ~(COMPONENT_PLACEHOLDER0 << i);
    }
    *loading = c->m_flags >= COMPONENT_PLACEHOLDER0;
    return *loading;
}

void CompositeComponentBlit(const CICompositeComponent *c, HModel model, u32 profession, u32 sex, u32 component,
                            u32 resolution) {
    ASSERTMSG(model, "model");
    if (c->m_texture[2]) {
        // The shift needs both the record's permission and a colour that has been set; otherwise
        // the texture is drawn unchanged. A missing texture draws nothing.
        if ((c->m_flags & COMPONENT_SHIFT1) && c->m_shift[1]) {
            ITextureBlit(model, c->m_texture[2], profession, sex, MODEL_TEX_BLITID_SKIN, component, resolution,
                         GR_BLT_BLEND, *c->m_shift[1], c->m_texture[3]);
        } else {
            CompositeBlitComponent(model, c->m_texture[2], profession, sex, MODEL_TEX_BLITID_SKIN, component,
                                   resolution, GR_BLT_BLEND);
        }
    }
    if (c->m_texture[0]) {
        if ((c->m_flags & COMPONENT_SHIFT0) && c->m_shift[0]) {
            ITextureBlit(model, c->m_texture[0], profession, sex, COMPOSITE_BLIT_MAIN, component, resolution, 0,
                         *c->m_shift[0], c->m_texture[1]);
        } else {
            CompositeBlitComponent(model, c->m_texture[0], profession, sex, COMPOSITE_BLIT_MAIN, component,
                                   resolution, 0);
        }
    }
}
