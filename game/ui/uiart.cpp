// The shared art elements.
#include "game/ui/uiart.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

#include <vector>

namespace {

constexpr u32 ART_SELECTION_HIGHLIGHTED = 122679;
constexpr u32 ART_SELECTION_SELECTED = 122681;
constexpr u32 ART_SELECTION_BOTH = 122683;
constexpr u32 ART_PANEL = 164437;
constexpr u32 ART_CAPTION_BUTTONS = 143762;
constexpr u32 ART_BOTTOM_BAR = 205455;

// Texture op of the art models: the texture's colour and alpha modulated by the model's.
constexpr u32 ART_MODE = 7;
// The frame's content models are drawn with these material flags.
constexpr u32 FRAME_CONTENT_MATERIAL_FLAGS = 992;

// Shared by all caption buttons; null whenever the class is not registered.
HFrameImageList s_captionImages;

} // namespace

// Returns 1 if art was added and 0 if the item is neither selected nor highlighted. A given
// modelOut is cleared first, so it holds null in the second case.
i32 UiArtDrawSelection(u32 frameId, const FrameRect &rect, u32 layer, bool selected, bool highlighted,
                       HGrModel *modelOut) {
    if (modelOut) *modelOut = nullptr;
    if (!selected && !highlighted) return 0;
    u32 art = ART_SELECTION_BOTH;
    if (!selected) {
        ASSERTMSG(highlighted, "highlighted");
        art = ART_SELECTION_HIGHLIGHTED;
    } else if (!highlighted) {
        art = ART_SELECTION_SELECTED;
    }
    // The art reaches 2 units past the item on each side: {10, 10, 50, 30} becomes {8, 8, 52, 32}.
    const FrameRect grown{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    FrameAddArtGrid(frameId, grown, UiArtFile(art), {16, 16}, ART_MODE, 0, layer, modelOut);
    return 1;
}

i32 UiArtFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The panel covers the whole frame, not just the client area, and the base procedure still
        // paints afterwards.
        if (paint.layers & 1)
            FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(ART_PANEL), {128, 128}, ART_MODE, 0, 0,
                            nullptr);
        break;
    }
    // The insets are written before the base procedure runs, whereas the hit test below is
    // answered without it.
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {8, 10, 16, 14}; break;
    case FRAME_MSG_NC_HIT_TEST: *((FrameMsgHitTest *)data)->result = FRAME_NC_NONE; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCaptionButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Naming the button procedure as base gives this class its button behaviour, including the
    // pushed state read when drawing.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_captionImages, "!s_imageList");
        // Six 21-wide images fit in one row of the 128 x 32 art.
        s_captionImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {21, 21}, {128, 32},
                                                      UiArtFile(ART_CAPTION_BUTTONS), 6);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_captionImages);
        s_captionImages = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) break;
        // Images come in pairs, unpushed then pushed: 0 and 1 by default, 2 and 3 for restore, 4
        // and 5 for minimize. The pushed one is chosen here and stepped back if the button is up,
        // so an unpushed restore button shows 3 - 1 = 2. Minimize wins if both styles are set.
        u32 index = FrameTestStyles(hdr.frameId, UI_CAPTION_STYLE_MINIMIZE)  ? 5
                    : FrameTestStyles(hdr.frameId, UI_CAPTION_STYLE_RESTORE) ? 3
                                                                             : 1;
        if (!CtlBtnIsPushed(hdr.frameId)) --index;
        FrameAddImage(hdr.frameId, add.rect, s_captionImages, index, add.layer, (HGrModel *)add.model);
        return 1;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Builds a bar 128 units high from three quads, two caps and a stretched middle, and adds it to
// the frame as one model. If the texture does not load, that is reported and nothing is drawn.
void UiArtDrawBottomBar(u32 frameId, FrameVec2 size, u32 layer) {
    const float w = size.x, h = size.y;
    HGrTexture texture = GrTextureLoad(UiArtFile(ART_BOTTOM_BAR), 0x20);
    if (!CHECKMSG_REPORT(texture, "texture")) return;
    const u32 op = ART_MODE, texFlags = 0x12;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, FRAME_CONTENT_MATERIAL_FLAGS, 0);
    HandleClose(texture);

    // Caps of 384 units showing three quarters of the art's width; a frame too narrow for two full caps
    // gets two halves and no middle.
    float cap = 384, capU = 0.75f, right = w - 384;
    // A width of 1000 keeps 384-unit caps and a middle of 232. A width of 600 sets both cap and
    // right to 300, so the middle quad has no width.
    if (w - 384 < 384) {
        cap = w / 2;
        capU = cap / 384;
        right = w / 2;
    }
    const float t = FrameSnapToPixel(h - 128), b = FrameSnapToPixel(h);
    const float x0 = FrameSnapToPixel(0), x3 = FrameSnapToPixel(w);
    const float vBottom = 1.0f / 256, vTop = 255.0f / 256;
    struct Vertex {
        float x, y, z, u, v;
    };
    // The left cap runs u up to capU, the middle holds it constant so one column of the art is
    // stretched, and the right cap runs it back to 0, mirroring the left.
    const Vertex vertices[8] = {
        {x0, b, 0, 1.0f / 1024, vBottom}, {x0, t, 0, 1.0f / 1024, vTop}, {cap, b, 0, capU, vBottom},
        {cap, t, 0, capU, vTop},          {right, b, 0, capU, vBottom},  {right, t, 0, capU, vTop},
        {x3, b, 0, 0, vBottom},           {x3, t, 0, 0, vTop},
    };
    // Neighbouring quads share vertices: 0 to 3 form the left cap, 2 to 5 the middle, 4 to 7 the
    // right.
    static const u16 indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset = GrGeosetCreate(8, 0x101, vertices, 18, indices, 0);
    ASSERTMSG(geoset, "geoset");
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameAddModels(frameId, 1, &model, layer);
    // The local handles are closed only after the model has been added to the frame.
    HandleClose(model);
    HandleClose(geoset);
    HandleClose(material);
}

// Builds a flat rectangle with count sets of texture coordinates, so both arrays need count
// entries. The caller owns the returned geoset.
HGrGeoset UiArtQuadGeoset(FrameVec2 size, u32 count, const FrameVec2 *texSizes, const FrameVec2 *texOrigins) {
    ASSERTMSG(count >= 1 && count <= 8, "count");
    // Each vertex is x, y, z and then one u, v pair per set: two sets make 7 floats, 28 for the
    // quad.
    const u32 stride = 3 + 2 * count;
    std::vector<float> vertices(4 * stride);
    // Vertex 0 sits at y = size.y, so v grows as y falls towards 0.
    const float corners[4][2] = {{0, size.y}, {size.x, size.y}, {0, 0}, {size.x, 0}};
    for (u32 k = 0; k < 4; ++k) {
        float *v = &vertices[k * stride];
        v[0] = corners[k][0];
        v[1] = corners[k][1];
        v[2] = 0;
        for (u32 i = 0; i < count; ++i) {
            const FrameVec2 o = texOrigins[i], s = texSizes[i];
            // Vertex 0 takes the origin, 1 adds the width, 2 the height, 3 both.
            v[3 + 2 * i] = o.x + (k & 1 ? s.x : 0);
            v[4 + 2 * i] = o.y + (k & 2 ? s.y : 0);
        }
    }
    static const u16 indices[6] = {2, 0, 3, 3, 0, 1};
    // The format has bit 0 for the position and one bit per texture set from bit 8 up: one set
    // gives 0x101, two give 0x301.
    return GrGeosetCreate(4, ((1u << count) - 1) * 256 | 1, vertices.data(), 6, indices, 0);
}
