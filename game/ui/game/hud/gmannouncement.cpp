/*
 * Hosts one text in a scroll view: creation makes the view and then its page from the create
 * parameter, and the other messages go to the default dialog class.
 */
#include "game/ui/game/hud/gmannouncement.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlskin.h"

i32 GmAnnouncementProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: {
        void *text = *(void **)data;
        // The text is read through one more pointer level, and must not be null.
        ASSERTMSG(text, "msg.createParam");
        const u32 view = FrameCreate(hdr.frameId, ANNOUNCEMENT_VIEW_STYLES, ANNOUNCEMENT_CHILD_VIEW,
                                     UiCtlViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0, CtlTextMlProc, text);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
