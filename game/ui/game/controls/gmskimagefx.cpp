/*
 * Implements the small effect frames laid over a skill icon, one frame procedure per child code,
 * which the owner creates through GmCtlSkImageFxCreate and then drives with the SET and SET2
 * messages. Class registration loads the art that the frames of a kind share, and class
 * unregistration closes it, so the two must come in pairs. Effects with state of their own keep a
 * heap instance in the frame's param slot from CREATE to DESTROY, while the others draw a fixed
 * image or keep their state in a child control. Animated effects advance on tick, timer or render
 * messages and invalidate themselves. The getters at the end reach into a live frame by asking it
 * for its instance pointer.
 */
#include "game/ui/game/controls/gmskimagefx.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmclock.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr f32 FRAME_SECONDS = 1.0f / 16; // animations show 16 images a second
// Seconds left on the adrenaline timer at which blinking begins.
constexpr f32 FLASH_START = 4;
// Doubles as the upper bound of a key code and as the value for no key, so real keys stay below
// it.
constexpr u32 KEYS = 117;
constexpr u32 WEAPON_TYPES = GM_SKIMAGE_WEAPON_NONE;
constexpr f32 PI = 3.14159265358979f;

// Indexed by child code, like FX_PROCS. The values 0 to 14 each occur once, so no two effects
// share a layer and their order doesn't depend on when they were created.
const i32 FX_LAYERS[GM_SKIMAGE_FX_COUNT] = {8, 3, 14, 2, 11, 12, 10, 0, 13, 6, 9, 7, 4, 1, 5};

struct ListDef {
    u32 format, operation, argument;
    // The first is the size of one image and the second the size of the whole art sheet. Images of
    // 64x64 on a 256x256 sheet give 4 by 4, which is the count of 16 the animations use.
    FrameImageDims image, art;
    u32 fileId;
    u32 count;
};

// The caller owns the returned list and closes it when its class is unregistered.
HFrameImageList CreateList(const ListDef &def) {
    return FrameImageListCreateFromArt(def.format, def.operation, def.argument, def.image, def.art,
                                       UiArtFile(def.fileId), def.count);
}

// Reads the instance from the frame's param slot. It asserts before CREATE has filled the slot and
// after DESTROY has cleared it. The cast is unchecked, so T must be the type that the same
// procedure passed to Create.
template <typename T> T *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "ptr");
    return (T *)*hdr.param;
}
// Hands ownership of the instance to the frame's param slot, which must still be empty. The
// DESTROY case of the same procedure has to delete it and null the slot.
template <typename T> T *Create(const FrameMsgHdr &hdr, T *instance) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    *hdr.param = instance;
    return instance;
}

// Moves the client rectangle to the origin, so that x1 and y1 of the result are simply the width
// and height.
FrameRect Client(u32 frameId) {
    const FrameRect r = FrameGetClientRect(frameId);
    return {0, 0, r.x1 - r.x0, r.y1 - r.y0};
}

// ---- Fixed images: effects 0, 5, 8, 10, 11 and 14 --------------------------------------------------------

template <u32 CHILD> struct FixedImage {
    // LIST and IMAGE have no general definition, so a new fixed effect needs its own
    // specialisation of both before FixedImageProc is instantiated for it.
    static const ListDef LIST;
    static const u32 IMAGE;
    // Each child code gets its own copy of this static, so effects 0 and 10 hold separate lists
    // even though they load the same sheet.
    static HFrameImageList sm_imageList;
};
// Effects 0 and 10 use the same four-image sheet and differ only in the index they draw, 3 here
// and 1 there.
template <> const ListDef FixedImage<0>::LIST = {0, 7, 410, {32, 32}, {64, 64}, 0x268F6, 4};
template <> const u32 FixedImage<0>::IMAGE = 3;
template <> const ListDef FixedImage<5>::LIST = {2, 7, 384, {56, 56}, {64, 64}, 0x40D55, 1};
template <> const u32 FixedImage<5>::IMAGE = 0;
template <> const ListDef FixedImage<8>::LIST = {21, 14, 0x100180, {64, 64}, {64, 64}, 0x23571, 1};
template <> const u32 FixedImage<8>::IMAGE = 0;
template <> const ListDef FixedImage<10>::LIST = {0, 7, 410, {32, 32}, {64, 64}, 0x268F6, 4};
template <> const u32 FixedImage<10>::IMAGE = 1;
template <> const ListDef FixedImage<11>::LIST = {21, 14, 0x100180, {64, 64}, {64, 64}, 0x231A0, 1};
template <> const u32 FixedImage<11>::IMAGE = 0;
template <> const ListDef FixedImage<14>::LIST = {2, 7, 410, {56, 56}, {64, 64}, 0x40D5A, 1};
template <> const u32 FixedImage<14>::IMAGE = 0;
template <u32 CHILD> HFrameImageList FixedImage<CHILD>::sm_imageList = nullptr;

// These effects have no per-frame state: the frame's existence is the "on" state, and removing the
// frame switches the effect off. Nothing is stored in the param slot, so there is no DESTROY or
// QUERY case.
template <u32 CHILD> i32 FixedImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    using F = FixedImage<CHILD>;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!F::sm_imageList, "!sm_imageList");
        F::sm_imageList = CreateList(F::LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(F::sm_imageList, "sm_imageList");
        HandleClose(F::sm_imageList);
        F::sm_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        if (CHILD == GM_SKIMAGE_FX_HOVER) FrameInvalidate(hdr.frameId);
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The layers field is a bit mask of the content layers being rebuilt. Bit 0 goes with the
        // layer argument 0 passed here, and the two must be changed together.
        if (paint.layers & 1) FrameAddImage(hdr.frameId, paint.client, F::sm_imageList, F::IMAGE, 0, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Animation of 16 images (adrenaline charge and animated overlay)
// ---------------------------------------

struct Animation {
    // A random first image and a random phase within it keep several icons from animating in step.
    // The phase stays below one image's time: a draw of 0x8000 gives half of 1/16, or 0.03125
    // seconds.
    u32 image = RandNext() & 15;
    f32 time = (f32)(RandNext() & 0xFFFF) / 65536.0f * FRAME_SECONDS;
    // Advances at most one image per call and restarts the time from 0, dropping any excess. A
    // tick of 0.2 seconds therefore moves one image on, not three. Only content layer 0 is
    // invalidated, and only when the image changes.
    void Step(u32 frameId, f32 dt) {
        time += dt;
        if (time >= FRAME_SECONDS) {
            image = (image + 1) % 16;
            time = 0;
            FrameInvalidateLayers(frameId, 1);
        }
    }
};

// ---- Adrenaline charge (child 1) -------------------------------------------------------------------------

struct AdrenalineCharge {
    explicit AdrenalineCharge(u32 id) : frameId(id) {}
    u32 frameId;
    // Share of the icon height, from 0 to 1, over which the charge image is drawn at its normal
    // proportions. The rest shows the image's first texel row stretched.
    f32 fill = 1;
    Animation animation;
    // Infinity means that no countdown is running. It passes the "greater than 0" test in
    // AdrenalineTick, stays infinite when time is subtracted and never gets down to the threshold,
    // so no flag is needed for the idle case.
    f32 timer = std::numeric_limits<f32>::infinity();
    // The remaining time at which the flash toggles next. It moves down ahead of the timer after
    // each toggle.
    f32 flashThreshold = 0;
    u32 flash = 0;
};
HFrameImageList s_adrenalineList;
const ListDef ADRENALINE_LIST = {15, 13, 394, {64, 64}, {256, 256}, 0x2319C, 16};

// Runs the image animation on each tick, and the end-of-timer blinking only while the timer is
// above 0.
void AdrenalineTick(AdrenalineCharge *fx, f32 dt) {
    fx->animation.Step(fx->frameId, dt);
    // After the timer has run out, the flash state is frozen as the branch below left it, until
    // SET2 starts a new timer.
    if (!(fx->timer > 0)) return;
    fx->timer -= dt;
    // Tested before the threshold so that the last state is lit whatever phase the blinking was
    // in.
    if (fx->timer <= 0) {
        fx->flash = 1;
        FrameInvalidateLayers(fx->frameId, 1);
    } else if (fx->timer <= fx->flashThreshold) {
        // Blinks faster towards the end and stays on at 0.
        fx->flash = !fx->flash;
        // The gap to the next toggle is an eighth of the remaining time, held between 1/16 and 1/3
        // second. At 4 seconds the eighth is 0.5, so 1/3 applies and the next toggle comes near
        // 3.67. At 1 second the gap is 0.125 and the next comes at 0.875.
        const f32 step = std::clamp(fx->timer / 8, 1.0f / 16, 1.0f / 3);
        // Stops at 0 so that the final change is left to the branch for an expired timer.
        fx->flashThreshold = std::max(fx->timer - step, 0.0f);
        FrameInvalidateLayers(fx->frameId, 1);
    }
}

// Draws the current image in two pieces that meet at the split, both from the same material.
void AdrenalinePaint(const AdrenalineCharge *fx, const FramePaintData &paint) {
    if (!(paint.layers & 1)) return;
    FrameVec2 size, pos;
    HGrMaterial material = FrameImageListGetImage(s_adrenalineList, fx->animation.image, &size, &pos);
    const FrameRect r = paint.client;
    // With a height of 64 and a fill of 0.25 the split lies at 16: the first 16 units show a
    // quarter of the image and the other 48 its first row. A flash puts the split at 0, so the
    // stretched row covers the whole icon.
    const f32 split = fx->flash ? 0 : (r.y1 - r.y0) * fx->fill;
    // Above the split the image's first texel row stretches over the rest of the icon.
    FrameAddTexture(fx->frameId, {r.x0, split, r.x1, r.y1}, material, {size.x, 0}, pos, 0, nullptr);
    // The texture height is scaled by the same fill as the rectangle, so the image is cut off at
    // the split rather than squashed.
    FrameAddTexture(fx->frameId, {r.x0, r.y0, r.x1, split}, material, {size.x, fx->fill * size.y}, pos, 0,
                    nullptr);
    // FrameImageListGetImage hands out a handle that has to be closed here on every paint.
    HandleClose(material);
}

i32 AdrenalineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_adrenalineList, "!sm_imageList");
        s_adrenalineList = CreateList(ADRENALINE_LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_adrenalineList, "sm_imageList");
        HandleClose(s_adrenalineList);
        s_adrenalineList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, NEW(AdrenalineCharge)(hdr.frameId));
        // Ticks are needed for the frame's whole life because the image animation never stops,
        // even without a timer.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<AdrenalineCharge>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TICK:
        AdrenalineTick(Instance<AdrenalineCharge>(hdr), ((const FrameTickData *)data)->elapsed);
        return 0;
    // Lends out the raw instance pointer for the getters at the end. The frame keeps ownership,
    // and the pointer dies with it.
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT:
        AdrenalinePaint(Instance<AdrenalineCharge>(hdr), *(const FramePaintData *)data);
        return 0;
    case GM_SKIMAGE_FX_MSG_SET: {
        AdrenalineCharge *fx = Instance<AdrenalineCharge>(hdr);
        // Values outside 0 to 1 are clamped, since paint uses the fill both as a position and as a
        // texture size.
        const f32 fill = std::clamp(*(const f32 *)data, 0.0f, 1.0f);
        if (fill != fx->fill) {
            fx->fill = fill;
            FrameInvalidateLayers(hdr.frameId, 1);
        }
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_SET2: {
        AdrenalineCharge *fx = Instance<AdrenalineCharge>(hdr);
        // Negative times become 0, and 0 never blinks because the tick returns early. Sending
        // infinity goes back to the idle state.
        fx->timer = std::max(*(const f32 *)data, 0.0f);
        // A timer of 10 seconds waits until 4 are left, while a timer of 2.5 seconds starts
        // toggling on its first tick.
        fx->flashThreshold = std::min(fx->timer, FLASH_START);
        fx->flash = 0;
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Animated overlay (child 9) --------------------------------------------------------------------------

struct AnimatedOverlay {
    explicit AnimatedOverlay(u32 id) : frameId(id) {}
    u32 frameId;
    // The only reason this effect needs an instance: each frame keeps its own image and phase
    // while the image list is shared.
    Animation animation;
};
HFrameImageList s_animatedList;
const ListDef ANIMATED_LIST = {21, 14, 0x100180, {64, 64}, {256, 256}, 0x2319E, 16};

i32 AnimatedProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_animatedList, "!sm_imageList");
        s_animatedList = CreateList(ANIMATED_LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_animatedList, "sm_imageList");
        HandleClose(s_animatedList);
        s_animatedList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, NEW(AnimatedOverlay)(hdr.frameId));
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<AnimatedOverlay>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TICK: {
        AnimatedOverlay *fx = Instance<AnimatedOverlay>(hdr);
        fx->animation.Step(fx->frameId, ((const FrameTickData *)data)->elapsed);
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddImage(hdr.frameId, paint.client, s_animatedList,
                          Instance<AnimatedOverlay>(hdr)->animation.image, 0, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Countdown bar (child 3) -----------------------------------------------------------------------------

constexpr u32 COUNTDOWN_MAX = 10000;
constexpr u32 COUNTDOWN_BAR_STYLE = 256;

// Wraps a progress bar as child 0 and keeps no instance of its own. The remaining time lives in
// the bar, which counts down by itself at the speed set in SET2.
i32 CountdownProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 bar =
            FrameCreate(hdr.frameId, COUNTDOWN_BAR_STYLE, 0, UiCtlProgressRectProc, nullptr, nullptr);
        // The maximum is set before the first value so that the value is measured against the
        // finer scale of 10000 steps.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)COUNTDOWN_MAX, nullptr);
        CtlSendMsg72Value(bar, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 bar = FrameGetChild(hdr.frameId, 0);
        // Leaving the switch with break, here and at the end of the case, lets the default
        // procedure handle the size message as well.
        if (!bar) break;
        const f32 w = size.clientWidth, h = size.clientHeight;
        const FrameVec2 measured = FrameMeasureUnbounded(bar);
        const f32 p = FrameGetPixelSize();
        // The bar takes 85% of the width, centred, and its own measured height. Its offset of 4%
        // of the height is rounded down to a whole pixel: in a 64 by 64 icon with a pixel size of
        // 1 the bar is 54.4 wide at x 4.8 and y 2.
        FrameSetPosition(bar, {(w - 0.85f * w) / 2, std::floor(h * 0.04f / p) * p}, {0.85f * w, measured.y});
        break;
    }
    case FRAME_MSG_ADD_CONTENT: return 1; // the bar alone: nothing covers the icon
    case GM_SKIMAGE_FX_MSG_SET:
        // The colour is passed on unread, so the sender must pack it in the form the progress
        // control takes.
        if (const u32 bar = FrameGetChild(hdr.frameId, 0))
            FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_COLOR, data, nullptr);
        return 0;
    case GM_SKIMAGE_FX_MSG_SET2: {
        // The data must point to two floats, the remaining and the total seconds. It is read
        // without a null check.
        const f32 remaining = ((const f32 *)data)[0], total = ((const f32 *)data)[1];
        const u32 bar = FrameGetChild(hdr.frameId, 0);
        if (!bar) return 0;
        const u32 max = CtlProgressGetMax(bar);
        u32 value;
        f32 speed;
        // Infinite time shows a full bar that stands still. It has to be caught first, because the
        // formula below would convert an infinite value to an integer.
        if (std::isinf(remaining) && remaining > 0) {
            value = max, speed = 0;
        } else if (total == 0) {
            // A total of 0 gives an empty bar and avoids the division.
            value = 0, speed = 0;
        } else {
            // With 3 of 12 seconds left the value is 2500 of 10000 and the speed about -833 a
            // second, so the bar reaches 0 after those 3 seconds without further messages.
            value = (u32)std::floor(remaining / total * (f32)max);
            speed = -(f32)max / total;
        }
        // Highlights the bar only when the new value is higher than the one showing. The
        // comparison has to come before the value is overwritten on the next line.
        if (CtlQueryMsg70(bar) < value)
            FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_HIGHLIGHT, nullptr, nullptr);
        CtlSendMsg72Value(bar, value);
        CtlProgressSetIncrementsPerSecond(bar, speed);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Unusable veil (child 4) -----------------------------------------------------------------------------

HFrameImageList s_veilList;
// Index of the single image inside s_veilList, meaningful only while that list is open.
u32 s_veilImage;
constexpr u32 VEIL_TEXTURE_FILE = 0x1DF3D;
// The top byte of 0x80 is 128 of 255, about half, and the other three channels are full.
constexpr u32 VEIL_COLOR = 0x80FFFFFF;

// Unlike the other lists, this one is created empty and its one image is drawn into it from a
// texture, so registration runs in the order create, allocate, draw.
i32 VeilProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERTMSG(!s_veilList, "!sm_imageList");
        s_veilList = FrameImageListCreate(15, 7, 410, {56, 56}, 0);
        s_veilImage = FrameImageListAllocImage(s_veilList);
        HGrTexture texture = GrTextureLoad(UiArtFile(VEIL_TEXTURE_FILE), 0);
        FrameImageListDrawTexture(s_veilList, s_veilImage, texture, {0, 0}, 0, 0);
        // The texture is needed only for the draw above, so its handle is not kept.
        HandleClose(texture);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_veilList, "sm_imageList");
        HandleClose(s_veilList);
        s_veilList = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return 0;
        HGrModel model = nullptr;
        // Asking for the model hands over a handle, which is tinted and then closed here. The
        // result is tested because it may still be null after the call.
        FrameAddImage(hdr.frameId, paint.client, s_veilList, s_veilImage, 0, &model);
        if (model) {
            GrModelSetColor(model, VEIL_COLOR);
            HandleClose(model);
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Hotkey label (child 6) ------------------------------------------------------------------------------

struct HotkeyLabel {
    u32 frameId;
    // Starts as no key, so a new label draws nothing until SET names one.
    u32 key = KEYS;
};
HFrameImageList s_hotkeyList;
// The 22 images match the results of GmCtlSkImageFxGetHotkeyImage, which run from 0 to 21. A new
// key image means changing both.
const ListDef HOTKEY_LIST = {17, 7, 10, {24, 24}, {128, 128}, 0x22EB8, 22};
constexpr f32 HOTKEY_SIZE = 24;

i32 HotkeyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_hotkeyList, "!sm_imageList");
        s_hotkeyList = CreateList(HOTKEY_LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_hotkeyList, "sm_imageList");
        HandleClose(s_hotkeyList);
        s_hotkeyList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: Create(hdr, NEW(HotkeyLabel){hdr.frameId}); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<HotkeyLabel>(hdr);
        *hdr.param = nullptr;
        return 0;
    // The label is created without the fill-parent style and reports its own size here: 24 by 24,
    // or less when there is less room. An available width of 16 gives a width of 16.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {std::min(measure.availWidth, HOTKEY_SIZE),
                         std::min(measure.availHeight, HOTKEY_SIZE)};
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Keys without an image, including the value for no key, give -1 and leave the label
        // blank.
        const u32 image = GmCtlSkImageFxGetHotkeyImage(Instance<HotkeyLabel>(hdr)->key);
        if ((paint.layers & 1) && image != (u32)-1)
            FrameAddImage(hdr.frameId, paint.client, s_hotkeyList, image, 0, nullptr);
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_SET: {
        // The key code is the data word itself, not something it points to.
        const u32 key = (u32)(unsigned_ptr)data;
        ASSERTMSG(key <= KEYS, "key <= KEYS");
        HotkeyLabel *fx = Instance<HotkeyLabel>(hdr);
        if (key != fx->key) {
            fx->key = key;
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Download-pending marker (child 7) -------------------------------------------------------------------

struct PendingMarker {
    u32 frameId;
    u32 m_pendingFileId;
};
HFrameImageList s_pendingList;
const ListDef PENDING_LIST = {19, 7, 410, {56, 56}, {64, 64}, 0x3EC94, 1};
constexpr f32 PENDING_POLL_SECONDS = 1;
constexpr f32 PENDING_FADE_SECONDS = 1.5f;

// Checks once a second whether the icon's file has arrived in the archive and fades the marker out
// when it has.
i32 PendingProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_pendingList, "!sm_imageList");
        s_pendingList = CreateList(PENDING_LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_pendingList, "sm_imageList");
        HandleClose(s_pendingList);
        s_pendingList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The data points to the creation parameter, and that parameter is itself the file id in
        // pointer form. An id of 0 is refused because there would be nothing to wait for.
        const u32 fileId = (u32)(unsigned_ptr) * (void **)data;
        ASSERTMSG(fileId, "m_pendingFileId");
        Create(hdr, NEW(PendingMarker){hdr.frameId, fileId});
        FrameTimerSet(hdr.frameId, 0, PENDING_POLL_SECONDS);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance<PendingMarker>(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TIMER:
        // Only timer code 0 belongs to the polling; other codes go to the default procedure.
        if (((const FrameMsgTimer *)data)->code != 0) break;
        // The timer is set again only while the file is absent, so polling ends with the check
        // that finds it.
        if (ArchiveHasStream(nullptr, Instance<PendingMarker>(hdr)->m_pendingFileId, 0))
            FrameFadeOpacity(hdr.frameId, 1, 0, PENDING_FADE_SECONDS, 1);
        else
            FrameTimerSet(hdr.frameId, 0, PENDING_POLL_SECONDS);
        return 0;
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) FrameAddImage(hdr.frameId, paint.client, s_pendingList, 0, 0, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Recharge clock (child 12) ---------------------------------------------------------------------------

struct RechargeClock {
    u32 frameId;
    // Owned by this struct, as is the model handle below. DESTROY releases both.
    GmClock *clock;
    HGrModel model;
};

i32 RechargeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        auto *clock = NEW(GmClock)(0);
        // The model is built once over a unit square, and paint scales it to the frame's current
        // size, so a resize needs no new model.
        Create(hdr, NEW(RechargeClock){hdr.frameId, clock, clock->SetRect({0, 0, 1, 1})});
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        RechargeClock *fx = Instance<RechargeClock>(hdr);
        HandleClose(fx->model);
        delete fx->clock;
        delete fx;
        *hdr.param = nullptr;
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_SET: {
        const f32 remaining = ((const f32 *)data)[0], total = ((const f32 *)data)[1];
        // The clock takes elapsed time, not remaining time: 3 of 10 seconds left becomes 7. A
        // remaining time above the total counts as just started, which keeps the value from going
        // negative.
        const f32 elapsed = remaining >= total ? 0 : total - remaining;
        Instance<RechargeClock>(hdr)->clock->Set(elapsed, total);
        // Ticks are requested here and not in CREATE, so a clock that has not been set, or has run
        // out, does not tick.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_TICK: {
        RechargeClock *fx = Instance<RechargeClock>(hdr);
        // Invalidated before the clock is advanced and in every case, so the final position is
        // painted too.
        FrameInvalidate(hdr.frameId);
        if (!fx->clock->Advance(((const FrameTickData *)data)->elapsed)) {
            FrameUnregisterMessage(hdr.frameId, FRAME_MSG_TICK);
            // Comes last, once ticking has stopped, and the instance is not used after it, since
            // the parent's reaction to the notice is its own.
            FrameNotifyParent(hdr.frameId, GM_SKIMAGE_FX_NOTIFY_CLOCK_DONE, 0, 0);
        }
        return 0;
    }
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return 0;
        RechargeClock *fx = Instance<RechargeClock>(hdr);
        FrameAddModels(hdr.frameId, 1, &fx->model, 0);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Stretches the unit square to the painted size, so 56 by 40 gives a model 56 wide and 40
        // high. The world transform must be complete before GrModelSetTransform hands it to the
        // model.
        GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{paint.width, paint.height, 1});
        GrModelSetTransform(fx->model, 0);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Requirement overlay (child 13) ----------------------------------------------------------------------

struct RequirementOverlay {
    u32 frameId;
    GmSkImageRequirements state;
};
HFrameImageList sm_providedComboLinkImageList, sm_requiredComboLinkImageList, sm_requiredWeaponTypeImageList,
    sm_requirementsFailedImageList;
const ListDef PROVIDED_LIST = {0, 7, 410, {32, 32}, {128, 64}, 0x2827C, 6};
const ListDef REQUIRED_LIST = {0, 7, 410, {32, 32}, {128, 64}, 0x2827D, 6};
const ListDef WEAPON_LIST = {19, 7, 410, {21, 64}, {128, 128}, 0x269D0, 9};
const ListDef FAILED_LIST = {0, 7, 410, {56, 56}, {64, 64}, 0x269D2, 1};
constexpr u32 CONTENT_LAYER_MARKS = 5;

// Works on two content layers: the failed-requirement image on layer 0 and the small corner marks
// on layer 5. Each is added only when its bit is set in the mask.
void RequirementPaint(const RequirementOverlay *fx, const FramePaintData &paint) {
    const FrameRect r = paint.client;
    ASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    const f32 W = r.x1 - r.x0, H = r.y1 - r.y0;
    // The factors are image sizes relative to a 56-unit icon: 32/56, 64/56 and, for the weapon
    // width below, 21/56 or 0.375. At 56 by 56 the marks keep their native 32x32 and 21x64, and
    // the weapon mark reaches 8 units past the client rectangle.
    const f32 four = 0.5714286f, eight = 1.1428572f;
    if ((paint.layers & 1) && fx->state.failed)
        FrameAddImage(fx->frameId, r, sm_requirementsFailedImageList, 0, 0, nullptr);
    if (!(paint.layers & (1u << CONTENT_LAYER_MARKS))) return;
    // These tables turn a link or weapon value into its place on the art sheet. A provided link of
    // 1, for example, draws image 0.
    static const u32 provided[6] = {3, 0, 1, 2, 4, 5};
    static const u32 weapon[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    // One entry shorter than the provided table, so a required link of 5 draws no mark.
    static const u32 required[5] = {3, 0, 1, 2, 4};
    if (fx->state.providedLink != GM_SKIMAGE_LINK_NONE && fx->state.providedLink < 6)
        FrameAddImage(fx->frameId, {r.x1 - four * W, r.y1 - four * H, r.x1, r.y1},
                      sm_providedComboLinkImageList, provided[fx->state.providedLink], CONTENT_LAYER_MARKS,
                      nullptr);
    // The weapon mark and the required-link mark share the same corner, so the weapon wins when
    // both are present. The index needs no bound here because SET2 asserts that the type is at
    // most 9, and 9 means none.
    if (fx->state.requiredWeaponType != GM_SKIMAGE_WEAPON_NONE)
        FrameAddImage(fx->frameId, {0, r.y1 - eight * H, 0.375f * W, r.y1}, sm_requiredWeaponTypeImageList,
                      weapon[fx->state.requiredWeaponType], CONTENT_LAYER_MARKS, nullptr);
    else if (fx->state.requiredLink != GM_SKIMAGE_LINK_NONE && fx->state.requiredLink < 5)
        FrameAddImage(fx->frameId, {0, r.y1 - four * H, four * W, r.y1}, sm_requiredComboLinkImageList,
                      required[fx->state.requiredLink], CONTENT_LAYER_MARKS, nullptr);
}

i32 RequirementProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!sm_providedComboLinkImageList, "!sm_providedComboLinkImageList");
        sm_providedComboLinkImageList = CreateList(PROVIDED_LIST);
        sm_requiredComboLinkImageList = CreateList(REQUIRED_LIST);
        sm_requiredWeaponTypeImageList = CreateList(WEAPON_LIST);
        sm_requirementsFailedImageList = CreateList(FAILED_LIST);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList *list : {&sm_providedComboLinkImageList, &sm_requiredComboLinkImageList,
                                      &sm_requiredWeaponTypeImageList, &sm_requirementsFailedImageList}) {
            ASSERTMSG(*list, "sm_imageList");
            HandleClose(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr,
               NEW(RequirementOverlay){
                   // Starts without marks but with the requirements counted as failed, so the
                   // failed image shows until a SET2 says otherwise.
                   hdr.frameId, {GM_SKIMAGE_LINK_NONE, GM_SKIMAGE_LINK_NONE, GM_SKIMAGE_WEAPON_NONE, 1}});
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance<RequirementOverlay>(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT:
        RequirementPaint(Instance<RequirementOverlay>(hdr), *(const FramePaintData *)data);
        return 0;
    // In this procedure SET reads instead of writing: it returns the current failed flag through
    // out, which must not be null.
    case GM_SKIMAGE_FX_MSG_SET:
        ASSERTMSG(out, "requirementsFailed");
        *(u32 *)out = Instance<RequirementOverlay>(hdr)->state.failed;
        return 0;
    // Replaces the whole state at once and reports through out, if given, whether anything
    // differed. Repeating the same state causes no repaint.
    case GM_SKIMAGE_FX_MSG_SET2: {
        const GmSkImageRequirements &msg = *(const GmSkImageRequirements *)data;
        ASSERTMSG(msg.requiredWeaponType <= WEAPON_TYPES,
                  "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
        RequirementOverlay *fx = Instance<RequirementOverlay>(hdr);
        u32 changed = 0;
        if (msg.providedLink != fx->state.providedLink || msg.requiredLink != fx->state.requiredLink ||
            msg.requiredWeaponType != fx->state.requiredWeaponType || msg.failed != fx->state.failed) {
            fx->state = msg;
            FrameInvalidate(hdr.frameId);
            changed = 1;
        }
        if (out) *(u32 *)out = changed;
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Capture flourish (child 2) --------------------------------------------------------------------------

struct CaptureFlourish {
    u32 frameId;
    HGrModel model;
    f32 elapsed;
};
constexpr u32 FLOURISH_TEXTURE_FILE = 0x14C14;
constexpr f32 FLOURISH_SECONDS = 3;

// Builds three overlapping quads from -1 to 1, each in a transform group of its own so that
// PlacePiece can move them independently. The caller owns the returned model.
HGrModel CreateFlourishModel() {
    struct Vertex {
        f32 x, y, z;
        u32 group;
        f32 u, v;
    };
    const f32 pieces[3][4] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                              {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                              {0.390625f, 0.375f, 1.015625f, 1.0f}};
    Vertex vertices[12];
    u16 indices[18];
    for (u32 p = 0; p < 3; ++p) {
        const f32 u0 = pieces[p][0], v0 = pieces[p][1], u1 = pieces[p][2], v1 = pieces[p][3];
        // The larger v goes with y of -1, so v falls as y rises.
        vertices[4 * p + 0] = {-1, -1, 0, p, u0, v1};
        vertices[4 * p + 1] = {1, -1, 0, p, u1, v1};
        vertices[4 * p + 2] = {-1, 1, 0, p, u0, v0};
        vertices[4 * p + 3] = {1, 1, 0, p, u1, v0};
        const u16 base = (u16)(4 * p);
        // Two triangles that share the edge between corners 1 and 2. For the third piece the base
        // is 8, giving 8, 10, 9 and 9, 10, 11.
        const u16 quad[6] = {0, 2, 1, 1, 2, 3};
        for (u32 i = 0; i < 6; ++i) indices[6 * p + i] = (u16)(base + quad[i]);
    }
    // One transform per group, numbered like the pieces. This has to agree with the group number
    // in each vertex and with the slot PlacePiece writes.
    const u32 groupTransforms[3] = {1, 1, 1};
    const u32 transformIndices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped(12, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0, vertices,
                                             18, indices, 3, groupTransforms, 3, transformIndices, 0);
    wchar path[3];
    MakeArchiveFilePath(FLOURISH_TEXTURE_FILE, path);
    HGrTexture texture = GrTextureLoad(path, 0);
    const u32 op = 4, flags = 410;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    GrModelSetLayer(model, 6);
    // Only the model is handed back, so the handles used to build it are released here.
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
    return model;
}

void PlacePiece(const CaptureFlourish *fx, u32 piece, f32 scale, f32 angle) {
    const FrameRect r = Client(fx->frameId);
    const f32 w = r.x1, h = r.y1;
    // This is a half-width, since the quads run from -1 to 1: 80% of the mean side, times the
    // scale. A 56 by 56 icon at scale 1 gives 44.8, so the piece spans 89.6 and extends past the
    // icon.
    const f32 s = 0.8f * (w + h) / 2 * scale;
    if (!(s > 0)) return; // not laid out yet: nothing to place
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{s, s, s}, GrVec3{w / 2, h / 2, 0});
    GrTransformRotate(GR_TRANSFORM_WORLD, angle, GrVec3{0, 0, -1});
    GrModelSetTransform(fx->model, piece);
}

// Driven by render messages. It turns the elapsed time into a progress p from 0 to 1 and derives
// brightness, size and angle from that alone.
void FlourishRender(const FrameMsgHdr &hdr, f32 dt) {
    CaptureFlourish *fx = Instance<CaptureFlourish>(hdr);
    fx->elapsed += dt;
    const f32 p = std::min(fx->elapsed / FLOURISH_SECONDS, 1.0f);
    // Fades in over the first tenth, holds, and fades out over the last tenth: 0.3, 2.4 and 0.3
    // seconds of the 3. At p of 0.05 the brightness is a half, which becomes 127 in the colour.
    f32 b = p <= 0.1f ? p / 0.1f : p <= 0.9f ? 1 : 1 - (p - 0.9f) / 0.1f;
    b = std::clamp(b, 0.0f, 1.0f);
    const u32 c = (u32)std::floor(b * 255);
    // The same byte goes into all four channels, so colour and alpha fade together.
    GrModelSetColor(fx->model, c << 24 | c << 16 | c << 8 | c);
    // The first two pieces show the same part of the texture and turn in opposite directions, by
    // 180 and 108 degrees, while shrinking from 1 to 0.75. The third shrinks from 1.5 to 0.75 over
    // a quarter turn.
    PlacePiece(fx, 0, 1 - p / 4, p * PI);
    PlacePiece(fx, 1, 1 - p / 4, -p * PI * 3 / 5);
    PlacePiece(fx, 2, ((1 - p) * 0.5f + 0.5f) * 1.5f, p * PI / 2);
    // The flourish ends itself. This must stay the last statement, because the DESTROY case
    // deletes the instance fx points to.
    if (fx->elapsed > FLOURISH_SECONDS) FrameDestroy(hdr.frameId);
}

i32 CaptureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, NEW(CaptureFlourish){hdr.frameId, CreateFlourishModel(), 0});
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_RENDER);
        return 0;
    case FRAME_MSG_DESTROY: {
        CaptureFlourish *fx = Instance<CaptureFlourish>(hdr);
        HandleClose(fx->model);
        delete fx;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_RENDER: FlourishRender(hdr, *(const f32 *)data); return 0;
    case GM_SKIMAGE_FX_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT:
        // Bit 4 of the mask and the layer argument 4 belong together.
        if (((const FramePaintData *)data)->layers & (1u << 4))
            FrameAddModels(hdr.frameId, 1, &Instance<CaptureFlourish>(hdr)->model, 4);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The position in this table is the child code, so the order must follow the GM_SKIMAGE_FX codes.
// For fixed images the template argument must equal the position too, since it selects the art.
const FrameProc FX_PROCS[GM_SKIMAGE_FX_COUNT] = {
    FixedImageProc<0>,  AdrenalineProc,     CaptureProc,  CountdownProc,     VeilProc,
    FixedImageProc<5>,  HotkeyProc,         PendingProc,  FixedImageProc<8>, AnimatedProc,
    FixedImageProc<10>, FixedImageProc<11>, RechargeProc, RequirementProc,   FixedImageProc<14>,
};

} // namespace

FrameProc GmCtlSkImageFxGetProc(u32 child) {
    ASSERT(child < GM_SKIMAGE_FX_COUNT);
    return FX_PROCS[child];
}

i32 GmCtlSkImageFxGetLayer(u32 child) {
    ASSERT(child < GM_SKIMAGE_FX_COUNT);
    return FX_LAYERS[child];
}

// Allows one effect of each code per parent, so the owner has to destroy an existing one before
// creating it again. Of the procedures here only the pending marker reads createParam, which must
// carry a file id other than 0.
u32 GmCtlSkImageFxCreate(u32 parentId, u32 child, void *createParam) {
    ASSERT(!FrameGetChild(parentId, child));
    // The hotkey label sits in a corner at its own size; every other effect covers the image.
    const u32 styles = child == GM_SKIMAGE_FX_HOTKEY ? 0 : FRAME_STYLE_FILL_PARENT;
    const u32 id = FrameCreate(parentId, styles, child, GmCtlSkImageFxGetProc(child), createParam, nullptr);
    FrameSetLayer(id, GmCtlSkImageFxGetLayer(child));
    FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    return id;
}

namespace {
// Returns null for frame id 0, and also when the frame doesn't answer the query, because instance
// starts as null. The callers cast the result unchecked, so the id must belong to the right kind
// of effect.
const void *Query(u32 frameId) {
    void *instance = nullptr;
    if (frameId) FrameSendMessage(frameId, GM_SKIMAGE_FX_MSG_QUERY, nullptr, &instance);
    return instance;
}
} // namespace

// Copies a snapshot, so the result outlives the frame. On false the state is left untouched.
bool GmCtlSkImageFxGetAdrenaline(u32 frameId, GmSkImageAdrenalineState *state) {
    const auto *fx = (const AdrenalineCharge *)Query(frameId);
    if (!fx) return false;
    *state = {fx->fill, fx->timer, fx->flashThreshold, fx->flash, fx->animation.image};
    return true;
}

// Points into the live instance: the contents change with the next SET2, and the pointer is
// invalid once the frame is destroyed. The clock getter below has the same limit.
const GmSkImageRequirements *GmCtlSkImageFxGetRequirements(u32 frameId) {
    const auto *fx = (const RequirementOverlay *)Query(frameId);
    return fx ? &fx->state : nullptr;
}

const GmClock *GmCtlSkImageFxGetClock(u32 frameId) {
    const auto *fx = (const RechargeClock *)Query(frameId);
    return fx ? fx->clock : nullptr;
}

u32 GmCtlSkImageFxGetHotkey(u32 frameId) {
    const auto *fx = (const HotkeyLabel *)Query(frameId);
    return fx ? fx->key : GM_SKIMAGE_KEY_NONE;
}

// Maps a key code to an image index, with two ranges sharing the first nine images: 49 and 96 both
// give 0. Codes 48 and 95 give 9, and 32 to 43 give 10 to 21. Other codes give -1, which callers
// must test before using the index.
u32 GmCtlSkImageFxGetHotkeyImage(u32 key) {
    if (key >= 49 && key <= 57) return key - 49;
    if (key >= 96 && key <= 104) return key - 96;
    if (key == 48 || key == 95) return 9;
    if (key >= 32 && key <= 43) return key - 32 + 10;
    return (u32)-1;
}
