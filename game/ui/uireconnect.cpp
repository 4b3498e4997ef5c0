// The reconnect dialog and the countdown helpers.
#include "game/ui/uireconnect.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"

namespace {

enum : u32 { CHILD_ICON = 0, CHILD_MESSAGE = 1, CHILD_TIMER = 2, CHILD_YES = 3, CHILD_NO = 4 };
constexpr u32 ART_ICONS = 144535;
constexpr u32 TEXT_YES = 25, TEXT_NO = 26, TEXT_COUNTDOWN = 1130;
constexpr i32 COUNTDOWN_SECONDS = -3;

// One list serves every dialog of the class: class registration creates it and class
// unregistration closes it.
HFrameImageList s_imageList; // message icons, three of 64 x 64

struct ReconnectRecord {
    u32 frameId;
    Ui::CLayout layout;
    // Set only when the create parameter asks for a countdown; the tick message that advances it
    // is registered in the same case.
    float countdown;
};

// Builds a column of three parts: a row with icon, gap and message, then the timer, then a row
// with Yes, gap and No. Children are named by child code, and each Begin call needs its own End,
// so the last End closes the column.
void BuildLayout(ReconnectRecord *record) {
    using Ui::CLayout;
    CLayout &layout = record->layout;
    layout.SetFrame(record->frameId);
    layout.BeginColumn(3, 3, false);
    layout.BeginRow(3, 0, true);
    layout.AddFrame(CHILD_ICON, 0, 0, true);
    layout.AddSpace(8, 0, 0);
    layout.AddFrame(CHILD_MESSAGE, 3, 3, true);
    layout.End();
    layout.AddFrame(CHILD_TIMER, 1, 0, true);
    layout.BeginRow(2, 2, true);
    layout.AddFrame(CHILD_YES, 0, 1, true);
    layout.AddSpace(8, 0, 1);
    layout.AddFrame(CHILD_NO, 0, 1, true);
    layout.End();
    layout.End();
}

void Create(const FrameMsgHdr &hdr, const UiReconnectCreateParam *param) {
    ASSERTMSG(param, "msg.createParam");
    ReconnectRecord *record = CtlInstance<ReconnectRecord>::Create(hdr);
    record->frameId = hdr.frameId;
    const u32 id = hdr.frameId;
    FrameSubclass(id, UiCtlDlgProc, 0);
    FrameCreate(id, 0x224000, CHILD_YES, UiCtlBtnProc, (void *)TextEncodeId(TEXT_YES), u"BtnYes");
    FrameCreate(id, 0x222000, CHILD_NO, UiCtlBtnProc, (void *)TextEncodeId(TEXT_NO), u"BtnNo");
    // This descriptor and the icon below are locals passed by address, so the pointers are good
    // only until this function returns.
    CtlViewFrameDesc content{0, CtlTextMlProc, (void *)param->message};
    FrameCreate(id, 0x20000, CHILD_MESSAGE, UiCtlViewProc, &content, u"TxtMessage");
    CtlImageListImage icon{s_imageList, 1};
    FrameCreate(id, 0, CHILD_ICON, CtlImageListProc, &icon, u"ImgIcon");
    // Without a countdown there is no timer child and no tick message, and Yes is usable from the
    // start. With one, the timer first reads 00:03.
    if (param->countdown) {
        UiCountdownSet(&record->countdown, COUNTDOWN_SECONDS);
        FrameEnable(FrameGetChild(id, CHILD_YES), 0);
        FrameCreate(id, 0x28000, CHILD_TIMER, CtlTextProc, (void *)UiCountdownFormat(record->countdown),
                    u"TxtTimer");
        FrameRegisterMessage(id, FRAME_MSG_TICK);
    }
    FrameApplyForm(id, u"DlgReconnect");
    BuildLayout(record);
}

void Tick(ReconnectRecord *record, float elapsed) {
    const bool changed = UiCountdownAdvance(&record->countdown, elapsed);
    const u32 id = record->frameId;
    // Rounding down keeps the result negative until the value really reaches 0: -0.2 still gives
    // -1, so Yes is not enabled early.
    if (UiCountdownGetSeconds(record->countdown) >= 0) {
        FrameDestroy(FrameGetChild(id, CHILD_TIMER));
        FrameEnable(FrameGetChild(id, CHILD_YES), 1);
        // Ends the countdown for good. Further ticks would take this branch again and look up a
        // timer child that has been destroyed.
        FrameUnregisterMessage(id, FRAME_MSG_TICK);
        FrameUpdatePosition(id);
    } else if (changed) {
        // The text is encoded again only when the whole second changes, not on every tick.
        CtlTextSetCodedText(FrameGetChild(id, CHILD_TIMER), UiCountdownFormat(record->countdown));
    }
}

} // namespace

void UiCountdownSet(float *countdown, i32 seconds) {
    *countdown = (float)seconds;
}

bool UiCountdownAdvance(float *countdown, float step) {
    const i32 before = UiCountdownGetSeconds(*countdown);
    *countdown += step;
    // Compares whole seconds before and after the step: from -2.01 to -1.99 they go from -3 to -2
    // and the result is true, while from -3 to -2.98 both are -3 and it is false.
    return UiCountdownGetSeconds(*countdown) != before;
}

i32 UiCountdownGetSeconds(float countdown) {
    return MathFloorToInt(countdown);
}

const TextCoded *UiCountdownFormat(float countdown) {
    const i32 whole = UiCountdownGetSeconds(countdown);
    // The sign is dropped after rounding down, so -2.4 shows as 3 seconds, and -125 gives minutes
    // 02 and seconds 05.
    const u32 s = (u32)(whole < 0 ? -whole : whole);
    wchar minutes[16], seconds[16];
    StrPrintf(minutes, 16, u"%02i", s / 60);
    StrPrintf(seconds, 16, u"%02i", s % 60);
    return TextEncode(TEXT_COUNTDOWN,
                      {TextParamText(TEXT_PARAM_STR1, minutes), TextParamText(TEXT_PARAM_STR1 + 1, seconds)});
}

i32 UiReconnectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The style is added with OR, so styles already in the data stay set.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_MODAL; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {64, 64}, {256, 64},
                                                  UiArtFile(ART_ICONS), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // The handle is cleared after closing, which the assertion in the register case relies on
        // if the class is registered again.
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: Create(hdr, *(const UiReconnectCreateParam **)data); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<ReconnectRecord>::Destroy(hdr); return 0;
    }
    ASSERTMSG(hdr.param == nullptr || *hdr.param != nullptr, "hdr.param == NULL || *hdr.param != NULL");
    // Class, create and destroy messages have returned by now. A message without a parameter slot
    // has no record to work on, so it goes to the base procedure.
    if (!hdr.param) return FrameCallBaseProc(hdr, data, out);
    ReconnectRecord *record = CtlInstance<ReconnectRecord>::Ptr(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_TICK: Tick(record, ((const FrameTickData *)data)->elapsed); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Other notifications leave the switch and reach the base procedure.
        if (note.notifyId != FRAME_NOTIFY_EX) break;
        if (note.childCode == CHILD_YES) FrameNotifyParent(hdr.frameId, 6, 0, 0);
        if (note.childCode == CHILD_NO) FrameNotifyParent(hdr.frameId, 7, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        record->layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The base procedure runs first and supplies the return value; the layout's size then
        // replaces the measured one, unless it is zero in both directions.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 size = record->layout.Measure({measure.availWidth, measure.availHeight});
        if (size.x != 0 || size.y != 0) *measure.size = size;
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
