/*
 * Shows a palette as a grid of swatch buttons and keeps track of the one selected. The picker
 * tints a copy of a grey base image for each colour, stores the results in its own image list and
 * sends each swatch pointers to that list and to the shared art. A swatch is a button that grows
 * smoothly when it is active and draws its art with the colour over it. Its notification goes to
 * the picker, which records the child's code as the selection and passes it to the parent. The
 * class must be registered before a picker is created, because filling the palette reads the
 * shared art.
 */
#include "game/ui/game/controls/gmctlcolorpick.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/tool/constitemcolor.h"
#include "game/ui/controls/uictlsmall.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks that no swatch is selected. As the largest u32 it also fails each test against the colour
// count.
constexpr u32 NONE = (u32)-1;
constexpr u32 SWATCH = 32;
constexpr u32 LIST_FORMAT = GR_FORMAT_DXT3, LIST_OPERATION = 7, LIST_ARGUMENT = 402;
constexpr u32 IMAGE_IDLE = 0, IMAGE_ACTIVE = 2, IMAGE_BASE = 3;
constexpr u32 SWATCH_BASE_STYLES = 0x70000;

// One art list serves all pickers, from class registration until the class is unregistered.
HFrameImageList s_artList;

// The selection is a colour index, which is also the child code of its swatch and the number of
// its image in swatchList.
struct Picker {
    u32 m_frameId;
    u32 selection;
    u32 m_colorCount;
    HFrameImageList swatchList;
    u32 hideFirst;
    u32 guild;
    u32 rows;
    Ui::CLayout layout;
};

// The list fields point at the owners' handles and don't own them. They lead to the static art
// list and to a field of the Picker, so the Picker must stay in place while its swatches paint.
struct Swatch {
    u32 m_frameId;
    const HFrameImageList *artList;
    u32 imageIndex;
    const HFrameImageList *swatchList;
    u32 hide;
    float scale, target, velocity;
};
// The data of the set-images message. The swatch copies the fields, so the set itself can be a
// local variable.
struct SwatchSet {
    const HFrameImageList *artList;
    const HFrameImageList *swatchList;
    u32 hide;
};

// Colours all swatches from a palette, which must hold at least m_colorCount entries. Creation and
// later refills share this path, so it also has to undo the previous selection.
void Fill(Picker *picker, const u32 *palette, u32 selection) {
    // The grey base, copied out of the art into a modifiable texture.
    HGrTexture base = GrTextureCreateEmpty(LIST_FORMAT, ImgDims{SWATCH, SWATCH}, 0, GR_TEXTURE_NO_MIP_LEVELS);
    FrameVec2 size, pos;
    HGrTexture rendered = FrameImageListRenderImage(s_artList, IMAGE_BASE, &size, &pos);
    // The position comes as a fraction and is scaled to texels: 0.25 becomes 8 with a swatch of
    // 32.
    const u32 x = (u32)std::floor(pos.x * SWATCH), y = (u32)std::floor(pos.y * SWATCH);
    GrTextureBltRect(base, {0, 0}, rendered, {x, y, x + SWATCH, y + SWATCH}, 0, 0);
    HandleClose(rendered);

    // The old swatch is unchecked first, so that two are never left checked. On the first fill the
    // selection is NONE and nothing is unchecked.
    if (picker->selection != NONE && picker->selection < picker->m_colorCount)
        CtlBtnSetChecked(FrameGetChild(picker->m_frameId, picker->selection), 0);
    for (u32 i = 0; i < picker->m_colorCount; ++i) {
        // The colour adjustment changes the texture in place, so each colour starts from a fresh
        // copy of the grey base.
        HGrTexture tinted = GrTextureDuplicate(base);
        ConstColorShift shift;
        // Guild palettes hold packed shifts, while other palettes hold item dye colours; both end
        // up as the same five values.
        if (picker->guild)
            ConstColorUnpackGuildShift(palette[i], &shift);
        else
            ConstItemColorGetShift(palette[i], ITEM_FLAG_DYED, 0, &shift);
        GrTextureAdjustColor(tinted, shift.v[0], shift.v[1], shift.v[2], shift.v[3], shift.v[4]);
        const u32 rect[4] = {0, 0, SWATCH, SWATCH};
        FrameImageListBlit(picker->swatchList, i, {0, 0}, tinted, rect, 0, 0);
        HandleClose(tinted);
        const u32 swatch = FrameGetChild(picker->m_frameId, i);
        // Only the first swatch can have its colour hidden.
        SwatchSet set{&s_artList, &picker->swatchList, i == 0 ? picker->hideFirst : 0};
        FrameSendMessage(swatch, GM_CTL_COLOR_SWATCH_MSG_SET_IMAGES, &set, nullptr);
        // A selection outside the palette, such as NONE, leaves all swatches unchecked.
        if (i == selection) CtlBtnSetChecked(swatch, 1);
    }
    picker->selection = selection;
    HandleClose(base);
}

void Create(const FrameMsgHdr &hdr, const GmCtlColorPickCreate &param) {
    Picker *picker = CtlInstance<Picker>::Create(hdr);
    picker->m_frameId = hdr.frameId;
    picker->selection = NONE;
    picker->m_colorCount = param.m_colorCount;
    picker->hideFirst = param.hideFirst;
    picker->guild = param.guild;
    // Size divides by the row count, so zero becomes one row.
    picker->rows = param.rows ? param.rows : 1;
    picker->layout.SetFrame(hdr.frameId);
    picker->swatchList =
        FrameImageListCreate(LIST_FORMAT, LIST_OPERATION, LIST_ARGUMENT, {SWATCH, SWATCH}, 0);
    for (u32 i = 0; i < picker->m_colorCount; ++i) {
        // Fill writes colour i to image i, while the swatch draws the index passed here. The two
        // agree only as long as a new list hands out its indices in order from 0.
        const u32 image = FrameImageListAllocImage(picker->swatchList);
        FrameCreate(hdr.frameId, 0, i, GmCtlColorSwatchProc, (void *)(unsigned_ptr)image, nullptr);
    }
    // Filling comes last because it needs both the images and the child swatches.
    Fill(picker, param.palette, param.selection);
}

// Lays the swatches out in square cells, row by row from the high-y edge. Ten colours in 4 rows on
// 300 by 200 give 3 columns and a cell of min(100, 50) = 50. Colour 4 is then in row 1, column 1,
// at x 50 and y 200 - 100 = 100.
void Size(Picker *picker, float w, float h) {
    if (w <= 0 || h <= 0 || !picker->m_colorCount) return;
    // Rounds up, so that a partly filled row still has room: (10 + 4 - 1) / 4 = 3.
    const u32 columns = (picker->m_colorCount + picker->rows - 1) / picker->rows;
    const float cell = std::min(w / (float)columns, h / (float)picker->rows);
    for (u32 j = 0; j < picker->m_colorCount; ++j) {
        const u32 r = j / columns, c = j % columns;
        FrameSetPosition(FrameGetChild(picker->m_frameId, j), {(float)c * cell, h - (float)(r + 1) * cell},
                         {cell, cell});
    }
}

// ---- Swatches ----

void SwatchTick(Swatch *s, float dt) {
    // A critically damped approach of the scale to its target.
    const float omega = 2 / GM_COLOR_SWATCH_SMOOTHING;
    const float x = omega * dt;
    // Approximates e to the power -x. For a non-negative time the divisor is at least 1, so a long
    // frame can't make the scale blow up. Zero time gives e = 1 and leaves scale and velocity as
    // they were.
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float delta = s->scale - s->target;
    const float t = (s->velocity + omega * delta) * dt;
    s->scale = s->target + (delta + t) * e;
    s->velocity = (s->velocity - omega * t) * e;
    // SwatchPaint chooses the target, so painting after each tick both shows the new scale and
    // picks up a changed hover or focus.
    FrameInvalidate(s->m_frameId);
}

// Decides whether the swatch is active, sets the target scale for the next ticks and draws at the
// current one. The size therefore changes over several frames, while the art image switches at
// once.
void SwatchPaint(Swatch *s, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    const u32 frameId = s->m_frameId;
    const u32 marker = FrameGetChild(frameId, 0);
    bool active;
    // A checked or pushed swatch also shows the selection marker; hover or key focus alone only
    // enlarges it.
    if (CtlBtnIsChecked(frameId) == 1 || CtlBtnIsPushed(frameId) == 1) {
        if (marker) FrameShow(marker, 1);
        active = true;
    } else {
        if (marker) FrameShow(marker, 0);
        active = FrameIsMouseOver(frameId) || FrameHasKeyFocus(frameId);
    }
    s->target = active ? 1.0f : GM_COLOR_SWATCH_IDLE;
    // An active swatch moves to layer 1, above its idle neighbours on layer 0.
    FrameSetLayer(frameId, active ? 1 : 0);
    const float w = paint.width * s->scale, h = paint.height * s->scale;
    // The image shrinks about the centre of its cell: at scale 0.75 a cell of 40 draws 30 wide,
    // starting at 5.
    const float x0 = (paint.width - w) / 2, y0 = (paint.height - h) / 2;
    const FrameRect rect{x0, y0, x0 + w, y0 + h};
    if (s->artList && *s->artList)
        FrameAddImage(frameId, rect, *s->artList, active ? IMAGE_ACTIVE : IMAGE_IDLE, 1, nullptr);
    if (!s->hide && s->swatchList && *s->swatchList)
        FrameAddImage(frameId, rect, *s->swatchList, s->imageIndex, 0, nullptr);
}

} // namespace

i32 GmCtlColorPickProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(GM_COLOR_PICK_ART, path);
        s_artList = FrameImageListCreateFromArt(LIST_FORMAT, LIST_OPERATION, LIST_ARGUMENT, {SWATCH, SWATCH},
                                                {128, 32}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_artList);
        s_artList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        // The data points at the creation parameter, which is itself a pointer, hence the two
        // dereferences.
        Create(hdr, **(const GmCtlColorPickCreate *const *)data);
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_DESTROY: {
        Picker *picker = CtlInstance<Picker>::Ptr(hdr);
        // The handle is stored in the instance, so it is closed before the instance is destroyed.
        HandleCloseSafe(picker->swatchList);
        CtlInstance<Picker>::Destroy(hdr);
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Size(CtlInstance<Picker>::Ptr(hdr), size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 laid =
            CtlInstance<Picker>::Ptr(hdr)->layout.Measure({measure.availWidth, measure.availHeight});
        // The base's measure stands unless the layout gives a size in at least one direction.
        if (laid.x || laid.y) *measure.size = laid;
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        Picker *picker = CtlInstance<Picker>::Ptr(hdr);
        // The child code is the colour index. Other notifications, and codes beyond the palette,
        // go no further.
        if (notify.notifyId == FRAME_NOTIFY_EX && notify.childCode < picker->m_colorCount) {
            picker->selection = notify.childCode;
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, notify.childCode, 0);
        }
        return 0;
    }
    case GM_CTL_COLOR_PICK_MSG_GET_SELECTION:
        *(u32 *)out = CtlInstance<Picker>::Ptr(hdr)->selection;
        return 1;
    case GM_CTL_COLOR_PICK_MSG_SELECT: {
        Picker *picker = CtlInstance<Picker>::Ptr(hdr);
        const u32 index = (u32)(unsigned_ptr)data;
        ASSERTMSG(index < picker->m_colorCount, "colorIndex < m_colorCount");
        FrameSendMessage(FrameGetChild(hdr.frameId, index), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        // The index is also stored directly, so it is right whether or not the press sends a
        // notification.
        picker->selection = index;
        return 0;
    }
    case GM_CTL_COLOR_PICK_MSG_FILL: {
        const GmCtlColorPickFill &fill = *(const GmCtlColorPickFill *)data;
        Fill(CtlInstance<Picker>::Ptr(hdr), fill.palette, fill.selection);
        return 0;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

// Sits between the swatch and the plain button. It answers the content and inset messages itself,
// so the button adds neither and the swatch's images can use the whole frame.
i32 GmCtlColorSwatchBaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlBtnProc;
        *base.styles |= SWATCH_BASE_STYLES;
        *base.baseCreateParam = nullptr; // the button has no caption
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT:
    case FRAME_MSG_GET_INSETS: return 0;
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

i32 GmCtlColorSwatchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = GmCtlColorSwatchBaseProc;
        *base.styles |= SWATCH_BASE_STYLES;
        *base.baseCreateParam = nullptr; // the button has no caption
        return 0;
    }
    case FRAME_MSG_CREATE: {
        Swatch *s = CtlInstance<Swatch>::Create(hdr);
        s->m_frameId = hdr.frameId;
        // The creation parameter is the image index cast to a pointer, so the value is read out
        // and never followed.
        s->imageIndex = (u32)(unsigned_ptr) * (void *const *)data;
        // Starting with both values at idle keeps new swatches from animating into place.
        s->scale = s->target = GM_COLOR_SWATCH_IDLE;
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        // The animated selection marker over the whole swatch, shown while the swatch is selected.
        const u32 marker =
            FrameCreate(hdr.frameId, FRAME_STYLE_HIDDEN, 0, UiCtlAnimSelectionProc, nullptr, nullptr);
        FrameSetLayer(marker, 2);
        // The marker lies over the whole swatch, so its mouse flags are cleared to leave hover and
        // clicks to the button.
        FrameSetMouseFlags(marker, 0, ~0u);
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_DESTROY: CtlInstance<Swatch>::Destroy(hdr); return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_TICK:
        SwatchTick(CtlInstance<Swatch>::Ptr(hdr), ((const FrameTickData *)data)->elapsed);
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_PAINT:
        SwatchPaint(CtlInstance<Swatch>::Ptr(hdr), *(const FramePaintData *)data);
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The marker is a child with its own size, so it has to follow each resize.
        if (const u32 marker = FrameGetChild(hdr.frameId, 0))
            FrameSetPosition(marker, {0, 0}, {size.clientWidth, size.clientHeight});
        return FrameCallBaseProc(hdr, data, out);
    }
    case GM_CTL_COLOR_SWATCH_MSG_SET_IMAGES: {
        const SwatchSet &set = *(const SwatchSet *)data;
        Swatch *s = CtlInstance<Swatch>::Ptr(hdr);
        s->artList = set.artList;
        s->swatchList = set.swatchList;
        s->hide = set.hide;
        // Paints again because a refill may change the colours while the pointers stay the same.
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case GM_CTL_COLOR_SWATCH_MSG_GET_SCALE: {
        const Swatch *s = CtlInstance<Swatch>::Ptr(hdr);
        ((float *)out)[0] = s->scale;
        ((float *)out)[1] = s->target;
        return 1;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

void GmCtlColorSwatchGetScale(u32 swatchId, float *scale, float *target) {
    // The zeros are what the caller gets if the frame doesn't answer the message.
    float values[2] = {0, 0};
    FrameSendMessage(swatchId, GM_CTL_COLOR_SWATCH_MSG_GET_SCALE, nullptr, values);
    *scale = values[0];
    *target = values[1];
}
