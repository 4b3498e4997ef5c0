/*
 * Makes ready-made buttons and a title bar by naming an existing control class as the base and
 * supplying its styles and caption. All four procedures go through one helper, which answers the
 * base-class query and creation itself and passes other messages to the base.
 */
#include "game/ui/controls/uictlwizard.h"

#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"

namespace {

constexpr u32 TEXT_CANCEL = 24, TEXT_PREV = 27, TEXT_NEXT = 28, TEXT_TITLE = 348;
constexpr u32 STYLE_PLAIN = 0x2000, STYLE_EMPHASIS = 0x4000, STYLE_FRAMED = 0x20000;

// Names the base class with added styles and its create parameter: the coded caption.
i32 Based(const FrameMsgHdr &hdr, void *data, void *out, FrameProc base, u32 styles, u32 textId) {
    if (hdr.msgId == FRAME_MSG_CREATE) return 0; // the base made the control
    if (hdr.msgId != FRAME_MSG_GET_BASE_CLASS) return FrameCallBaseProc(hdr, data, out);
    // The styles are added with OR, so those the creating screen passed are kept. The caption
    // parameter is overwritten, so a create parameter from the screen does not reach the base.
    const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
    *query.baseProc = base;
    *query.styles |= styles;
    *query.baseCreateParam = (void *)TextEncodeId(textId);
    return 0;
}

} // namespace

i32 UiBtnNextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Based(hdr, data, out, UiCtlBtnProc, STYLE_EMPHASIS | STYLE_FRAMED, TEXT_NEXT);
}

i32 UiBtnPrevProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Based(hdr, data, out, UiCtlBtnProc, STYLE_PLAIN | STYLE_FRAMED, TEXT_PREV);
}

i32 UiBtnCancelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Based(hdr, data, out, UiCtlBtnProc, STYLE_PLAIN | STYLE_FRAMED, TEXT_CANCEL);
}

i32 CharCreateTitleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Based(hdr, data, out, UiCtlTitleProc, 0x24000, TEXT_TITLE);
}
