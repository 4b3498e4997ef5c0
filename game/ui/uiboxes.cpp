/*
 * Creates a box frame with the message box procedure and its body, then pushes the game's dialog
 * procedure on it; the other calls hand captions and check state to the dialog message functions.
 */
#include "game/ui/uiboxes.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictldlg.h"

u32 UiBoxCreate(u32 parentId, u32 childCode, u32 styles, const TextCoded *body) {
    const u32 box = FrameCreate(parentId, styles, childCode, UiCtlDlgMsgProc, (void *)body, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    return box;
}

void UiBoxSetText(u32 boxId, u32 childCode, const TextCoded *text) {
    DlgMsgSetButtonText(boxId, childCode, text);
}

void UiBoxSetCheck(u32 boxId, u32 checked) {
    DlgMsgSetChecked(boxId, checked);
}

u32 UiBoxGetCheck(u32 boxId) {
    // Id 0 reads as unchecked and sends nothing.
    return boxId ? DlgMsgIsChecked(boxId) : 0;
}
