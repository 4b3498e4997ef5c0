/*
 * Shows one button in the HUD while the controlled character has a bundle item, and asks the
 * character client to drop it on a click. The frame's record keeps the item id applied last;
 * creation and the property-changed message both go through Apply, which compares old and new id
 * to choose between fading in, fading out and leaving the button as it is. The property-removed
 * message reaches the same hidden state by its own path. The record lives from the create to the
 * destroy message, and other code reads the item through a message.
 */
#include "game/ui/game/hud/gmbundle.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"

#include <algorithm>

namespace {

constexpr u32 BUTTON_STYLE = 0x20380;
constexpr f32 FADE_SECONDS = 0.15f;
constexpr u32 MSG_GET_ITEM = FRAME_MSG_EX + 100;

struct Bundle {
    u32 frameId;
    u32 itemId;
};

Bundle *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Bundle *)*hdr.param;
}

// The button is disabled at once and not at the end of the fade, so it takes no click while it is
// still partly visible.
void Hide(const Bundle *b) {
    const u32 button = FrameGetChild(b->frameId, BUNDLE_CHILD_BUTTON);
    FrameEnable(button, 0);
    FrameFadeOpacity(button, 1, 0, FADE_SECONDS, 0);
}

// Only a step between zero and nonzero fades: 0 to 5 fades in, 5 to 0 hides, 5 to 7 just stores 7.
// The old id is compared before it is overwritten, so the store has to stay last.
void Apply(Bundle *b, u32 item) {
    const u32 button = FrameGetChild(b->frameId, BUNDLE_CHILD_BUTTON);
    if (!b->itemId && item) {
        FrameEnable(button, 1);
        FrameFadeOpacity(button, 0, 1, FADE_SECONDS, 0);
    } else if (b->itemId && !item) {
        Hide(b);
    }
    b->itemId = item;
}

} // namespace

u32 GmBundleGetItem(u32 frameId) {
    u32 item = 0;
    FrameSendMessage(frameId, MSG_GET_ITEM, nullptr, &item);
    return item;
}

i32 GmBundleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const GameCharCliProcs &character = *g_gameCharCliSeam.Get();
    switch (hdr.msgId) {
    // Only its button draws: no default quad behind it.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        Bundle *b = NEW(Bundle){hdr.frameId, 0};
        *hdr.param = b;
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        const TextCoded *caption = TextEncodeId(BUNDLE_TEXT_CAPTION);
        const u32 button =
            FrameCreate(hdr.frameId, BUTTON_STYLE, BUNDLE_CHILD_BUTTON, UiCtlTipBtnProc, (void *)caption, nullptr);
        FrameEnable(button, 0);
        FrameSetOpacity(button, 0);
        // Runs once the button is disabled at opacity 0 and the record holds item 0, so a bundle
        // already carried fades in like a new one.
        Apply(b, character.charCliAgentGetBundle(character.charCliAgentGetControlled()));
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_PROP_CHANGED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_PROP_REMOVED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childCode == BUNDLE_CHILD_BUTTON && notify.notifyId == FRAME_NOTIFY_EX) character.charCliDropBundle();
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        FrameVec2 size{0, 0};
        if (const u32 button = FrameGetChild(hdr.frameId, BUNDLE_CHILD_BUTTON)) size = FrameMeasureUnbounded(button);
        *measure.size = {std::max(size.x, measure.availWidth), size.y};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (const u32 button = FrameGetChild(hdr.frameId, BUNDLE_CHILD_BUTTON))
            FrameSetPosition(button, {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    case MSG_GET_ITEM:
        if (out) *(u32 *)out = Instance(hdr)->itemId;
        return 0;
    case UI_MSG_CHAR_PROP_CHANGED: {
        const GameMsgPair &msg = *(const GameMsgPair *)data;
        if (msg.a == character.charCliAgentGetControlled()) Apply(Instance(hdr), msg.b);
        return 0;
    }
    case UI_MSG_CHAR_PROP_REMOVED: {
        Bundle *b = Instance(hdr);
        if (*(const u32 *)data != character.charCliAgentGetControlled()) return 0;
        // Hide fades from opacity 1, so without this test a button that is already invisible would
        // flash up.
        if (b->itemId) Hide(b);
        b->itemId = 0;
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
