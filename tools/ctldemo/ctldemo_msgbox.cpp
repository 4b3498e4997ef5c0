// ctldemo msgbox: a message dialog asking a question, with a check box and two buttons (Enter clicks
// "Leave", Escape "Stay"). Headless it prints the dialog's children once their texts are laid out, then
// presses Escape and prints the notification the dialog's parent got and whether the dialog closed.
#include "tools/ctldemo/ctldemo.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"

#include <cstdio>

namespace {

enum : u32 { CODE_SCENE = 0x5000, CODE_DIALOG = 1 };

u32 s_scene;
bool s_closed;

u32 Dialog() {
    return FrameGetChild(s_scene, CODE_DIALOG);
}

const char *NotifyName(u32 code) {
    switch (code) {
    case DLG_MSG_NOTIFY_LINK: return "link";
    case DLG_MSG_NOTIFY_BTN_2: return "button 2";
    case DLG_MSG_NOTIFY_CHECK: return "check box";
    case DLG_MSG_NOTIFY_BTN_4: return "button 4";
    case DLG_MSG_NOTIFY_BTN_5: return "button 5";
    case DLG_MSG_NOTIFY_BTN_6: return "button 6";
    default: return "?";
    }
}

// The dialog's parent: prints its notifications.
i32 SceneProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && hdr.frameId) {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CODE_DIALOG && note.notifyId >= FRAME_NOTIFY_EX) {
            printf("dialog notifies %u (%s) %u\n", note.notifyId, NotifyName(note.notifyId), note.value1);
            if (note.notifyId != DLG_MSG_NOTIFY_CHECK) s_closed = true;
        }
    }
    return FrameDefProc(hdr, data, out);
}

void Build() {
    const u32 message = CtlDemoAddText(u"Leave the party? You can join again while it is in town.");
    const u32 check = CtlDemoAddText(u"Do not ask again");
    const u32 leave = CtlDemoAddText(u"Leave");
    const u32 stay = CtlDemoAddText(u"Stay");

    s_scene = CtlDemoScene(CODE_SCENE, SceneProc);
    // A modal popup: the frame system centres it on the screen at its measured size.
    const u32 dialog =
        FrameCreate(s_scene, DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_BTN_CHECK, CODE_DIALOG,
                    DlgMsgProc, (void *)CtlDemoCoded(message), nullptr);
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_CHECK, CtlDemoCoded(check));
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_5, CtlDemoCoded(leave));
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_2, CtlDemoCoded(stay));
}

const char *ChildName(u32 child) {
    if (FrameHasClass(child, CtlViewProc)) return "message view";
    if (FrameHasClass(child, CtlImgProc)) return "icon";
    if (FrameGetChildCode(child) == DLG_MSG_CHILD_CHECK) return "check box";
    if (FrameHasClass(child, CtlBtnProc)) return "button";
    return "?";
}

void PrintChildren(u32 dialog) {
    printf("dialog %s\n", CtlDemoRect(dialog).c_str());
    for (u32 child = FrameGetRelative(dialog, 1, 0); child; child = FrameGetRelative(dialog, 5, child))
        printf("child %u %s %s\n", FrameGetChildCode(child), ChildName(child), CtlDemoRect(child).c_str());
}

bool Step(u32 drawn) {
    switch (drawn) {
    case 4: PrintChildren(Dialog()); break;
    case 5: CtlDemoKey(CTLDEMO_SCAN_ESCAPE, true); break;
    case 6: CtlDemoKey(CTLDEMO_SCAN_ESCAPE, false); break;
    case 8: printf("dialog %s\n", Dialog() ? "open" : "closed"); return false;
    default: break;
    }
    return true;
}

// In a window the demo ends once a button closed the dialog.
bool Finished() {
    return s_closed && !Dialog();
}

} // namespace

const CtlDemoMode g_ctlDemoMsgBox = {
    "msgbox", "a message dialog; headless: its children and the notification after a scripted Escape",
    Build,    Step,
    Finished,
};
