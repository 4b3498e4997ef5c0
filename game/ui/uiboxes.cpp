#include "game/ui/uiboxes.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiseam.h"

namespace {
// Class messages of the check box: 71 asks whether it is on, 74 sets it.
constexpr u32 BOX_MSG_GET_CHECK = 71, BOX_MSG_SET_CHECK = 74;
} // namespace

u32 UiBoxCreate(u32 parentId, u32 childCode, u32 styles, const TextCoded *body) {
    const u32 box = FrameCreate(parentId, styles, childCode, UiHooks()->dlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    UiBoxSetText(box, UI_BOX_TEXT_BODY, body);
    return box;
}

void UiBoxSetText(u32 boxId, u32 textMsg, const TextCoded *text) {
    FrameSendMessage(boxId, textMsg, (void *)text, nullptr);
}

void UiBoxSetCheck(u32 boxId, u32 checked) {
    FrameSendMessage(boxId, BOX_MSG_SET_CHECK, (void *)(unsigned_ptr)checked, nullptr);
}

u32 UiBoxGetCheck(u32 boxId) {
    u32 checked = 0;
    if (boxId) FrameSendMessage(boxId, BOX_MSG_GET_CHECK, nullptr, &checked);
    return checked;
}
