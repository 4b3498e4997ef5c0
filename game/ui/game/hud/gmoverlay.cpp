/*
 * Fills its frame with one translucent colour, using a material built at create from the colour in
 * the create parameter. The material is held in a small record in the frame's parameter, drawn on
 * each paint of its layer and closed at destroy.
 */
#include "game/ui/game/hud/gmoverlay.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"

namespace {

constexpr u32 SOLID_TEX_FLAGS = 18;
constexpr u32 SOLID_MATERIAL_FLAGS = 992;

struct Overlay {
    HGrMaterial material;
};

Overlay *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Overlay *)*hdr.param;
}

} // namespace

// The caller owns the returned material and must close it. Texture and material are both asserted,
// so a failed creation stops here instead of returning null.
HGrMaterial GmSolidColorMaterial(u32 color, u32 texOp) {
    HGrTexture texture = GrTextureCreateSolidColor(color);
    ASSERTMSG(texture, "texture");
    const u32 flags = SOLID_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &flags, nullptr, nullptr,
                                            SOLID_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // Only the local texture handle is given up, and only after the material was built from it.
    HandleClose(texture);
    ASSERTMSG(material, "material");
    return material;
}

i32 GmOverlayProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const GmOverlayShow *show = *(const GmOverlayShow *const *)data;
        ASSERTMSG(show, "msg.createParam");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        *hdr.param = new Overlay{GmSolidColorMaterial(show->color, GR_TEXOP_BLEND_ALPHA)};
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        Overlay *overlay = Instance(hdr);
        HandleClose(overlay->material);
        delete overlay;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Paint requests name their layers as bits; layer 8 is bit 0x100, and a paint without it
        // adds nothing.
        if (paint.layers & (1u << GM_OVERLAY_CONTENT_LAYER))
            FrameAddTexture(hdr.frameId, paint.client, Instance(hdr)->material, {1, 1}, {0, 0},
                            GM_OVERLAY_CONTENT_LAYER, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
