/*
 * Builds a row of skill images and runs a different effect on each, chosen by its place in the
 * row. The build fills s_images in row order, so an index into that list is also the effect number
 * that Start takes. The refresh walks the same list later and starts the timed effects again once
 * they have ended. Before a row is built the list is empty and a refresh does nothing.
 */
#include "tools/ctldemo/ctldemo_skimage.h"

#include "engine/controls/ctldef.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/controls/gmskimagefx.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<u32> s_images;

// Carries a plain number in the message's pointer argument, where other messages pass an address.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

void Start(u32 id, u32 effect) {
    switch (effect) {
    case 0: {
        const u32 charge[2] = {40, 100};
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)charge, nullptr);
        f32 timer = 8;
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER, &timer, nullptr);
        break;
    }
    case 1: {
        const f32 countdown[2] = {6, 6};
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_COUNTDOWN, (void *)countdown, nullptr);
        break;
    }
    case 2: {
        const f32 recharge[2] = {5, 5};
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_RECHARGE, (void *)recharge, nullptr);
        break;
    }
    case 3: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_HOTKEY, Value(49), nullptr); break;
    case 4: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_ANIMATED, Value(1), nullptr); break;
    case 5: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_HOVER, Value(1), nullptr); break;
    case 6: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SELECTED, Value(1), nullptr); break;
    case 7: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_GLOW, Value(1), nullptr); break;
    case 8: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr, nullptr); break;
    case 9: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_UNUSABLE, Value(1), nullptr); break;
    case 10: FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_DESATURATED, Value(1), nullptr); break;
    }
}

constexpr u32 EFFECTS = 11;

} // namespace

u32 CtlDemoSkillImageRow(u32 parentId, const FrameRect &rect) {
    // The last image needs no gap after it, so one gap is added to the width before dividing. A
    // rect 320 wide and 60 high gives size 60, gap 7.5 and 327.5 / 67.5 = 4.85, so 4 images.
    const f32 size = rect.y1 - rect.y0, gap = size / 8;
    const u32 count = std::min(EFFECTS, (u32)((rect.x1 - rect.x0 + gap) / (size + gap)));
    s_images.clear();
    for (u32 i = 0; i < count; ++i) {
        const u32 id = FrameCreate(parentId, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES, 100 + i, GmCtlSkImageProc,
                                   nullptr, nullptr);
        FrameSetPosition(id, {rect.x0 + i * (size + gap), rect.y0}, {size, size});
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, Value(1 + 97 * i), nullptr);
        Start(id, i);
        s_images.push_back(id);
    }
    return count;
}

void CtlDemoSkillImageRowRefresh() {
    for (u32 i = 0; i < s_images.size(); ++i) {
        const u32 id = s_images[i];
        // The list keeps the ids of frames destroyed since the build; those are passed over.
        if (!FrameIsValid(id)) continue;
        const u32 countdown = FrameGetChild(id, GM_SKIMAGE_FX_COUNTDOWN);
        // A countdown frame can still exist after it has run out, so its inner child is asked too;
        // zero means drained.
        const bool drained = countdown && !CtlQueryMsg70(FrameGetChild(countdown, 0));
        const bool over = (i == 1 && (!countdown || drained)) ||
                          (i == 2 && !FrameGetChild(id, GM_SKIMAGE_FX_RECHARGE)) ||
                          (i == 8 && !FrameGetChild(id, GM_SKIMAGE_FX_CAPTURE));
        if (over) Start(id, i);
    }
}
