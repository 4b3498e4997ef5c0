// The assist button of a player entry: shown while the player calls a target; a click selects that target.
// It flashes, names the key that assists, and sits outside its entry on the side facing the screen's middle.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uiart.h"

namespace {

// Independent bits of Assist::state; a button can have both set.
constexpr u32 STATE_LATEST = 1, STATE_RIGHT = 2;
constexpr u32 KEY_ACTION_ASSIST = 159;
constexpr u32 TEXT_NONE = 1;
constexpr float FLASH_PERIOD = 0.5f;
// Four 32 x 16 images: left, right, and the latest call's left and right.
constexpr u32 ART_ICONS = 151338;

HFrameImageList s_iconImageList;

// One per button: created in FRAME_MSG_CREATE, kept through hdr.param and deleted in
// FRAME_MSG_DESTROY.
struct Assist {
    u32 frameId;
    u32 state;
    TArray<wchar> caption; // plain
};

// Asserts that the instance exists, so it may be used only between creation and destruction.
Assist *Instance(const FrameMsgHdr &hdr) {
    Assist *a = hdr.param ? (Assist *)*hdr.param : nullptr;
    ASSERTMSG(a, "m_assist");
    return a;
}

// Runs once at creation and again at each key remap. A null or empty key name is replaced by the
// TEXT_NONE text.
void KeyRemap(Assist *a) {
    const wchar *name = PtView().gmKeyActionGetName(KEY_ACTION_ASSIST);
    CtlBtnSetCodedText(a->frameId, name && *name ? name : TextEncodeId(TEXT_NONE));
}

} // namespace

i32 PtAssistButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlBtnProc;
        *base.baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        // The image list is shared by all buttons and lives as long as the class is registered.
        // Registering twice without unregistering would lose the first handle, hence the assert.
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        // A 64 x 32 sheet cut into 32 x 16 pieces gives two columns and two rows, the 4 images
        // asked for.
        s_iconImageList = FrameImageListCreateFromArt(19, 7, 18, {32, 16}, {64, 32}, UiArtFile(ART_ICONS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The instance is stored before the base procedure runs, so a message that reaches this
        // button during the base's creation finds it.
        Assist *a = new Assist{hdr.frameId, 0, TArray<wchar>()};
        *hdr.param = a;
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const float period = FLASH_PERIOD;
        FrameSendMessage(a->frameId, CTL_BTN_MSG_FLASH, (void *)&period, nullptr);
        KeyRemap(a);
        FrameRegisterMessage(a->frameId, FRAME_MSG_KEY_REMAP);
        return result;
    }
    case FRAME_MSG_DESTROY:
        // The break lets the base button handle the destruction as well.
        delete (Assist *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_KEY_REMAP: KeyRemap(Instance(hdr)); break;
    case PT_ASSIST_MSG_IS_RIGHT:
        ASSERTMSG(out, "isRight");
        *(u32 *)out = Instance(hdr)->state & STATE_RIGHT ? 1 : 0;
        return 0;
    case PT_ASSIST_MSG_SET_RIGHT: {
        Assist *a = Instance(hdr);
        // Data serves as a flag: non-null sets the bit, null clears it, and the other bit stays.
        // State 3 with null data becomes 1.
        a->state = data ? a->state | STATE_RIGHT : a->state & ~STATE_RIGHT;
        FrameInvalidate(a->frameId);
        return 0;
    }
    case PT_ASSIST_MSG_SET_LATEST: {
        Assist *a = Instance(hdr);
        a->state = data ? a->state | STATE_LATEST : a->state & ~STATE_LATEST;
        FrameInvalidate(a->frameId);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        if (FrameIsMouseOver(hdr.frameId)) FrameActivate(hdr.frameId);
        // Redraws on leaving too, so the enlarged image returns to its normal size.
        FrameInvalidate(hdr.frameId);
        break;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) break;
        const Assist *a = Instance(hdr);
        FrameRect rect = add.rect;
        if (FrameIsMouseOver(hdr.frameId)) {
            // Under the mouse the image grows by a tenth on each side: 32 x 16 gains 3.2 and 1.6
            // per side and becomes 38.4 x 19.2.
            const float dx = (rect.x1 - rect.x0) * 0.1f, dy = (rect.y1 - rect.y0) * 0.1f;
            rect = {rect.x0 - dx, rect.y0 - dy, rect.x1 + dx, rect.y1 + dy};
        }
        ASSERTMSG(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
        // The index follows the order of the sheet: right adds 1 and latest adds 2, so the latest
        // call on the right uses image 3.
        const u32 image = (a->state & STATE_RIGHT ? 1 : 0) + (a->state & STATE_LATEST ? 2 : 0);
        FrameAddImage(hdr.frameId, rect, s_iconImageList, image, add.layer, (HGrModel *)add.model);
        return 1;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: {
        // The key's name only on the latest call, and only when it is one or two characters long.
        const Assist *a = Instance(hdr);
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        const u32 chars = text.text ? StrLen(text.text) : 0;
        if (!(a->state & STATE_LATEST) || chars < 1 || chars > 2) return 0;
        // Works on a copy, so only the rectangle passed to the base changes and the incoming
        // message stays as it was.
        FrameTextMsgData placed = text;
        placed.rect = a->state & STATE_RIGHT ? FrameRect{12, 0, 44, 13} : FrameRect{0, 0, 18, 13};
        return FrameCallBaseProc(hdr, &placed, out);
    }
    // The size of one image, whatever the caption is.
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {32, 16}; return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
