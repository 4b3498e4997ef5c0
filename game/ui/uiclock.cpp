/*
 * Drives a one-label clock from a single frame timer. Creation makes the label, registers for
 * preference changes and starts the timer; each timer message then rearms it and has UpdateText
 * read the preference and rewrite the label. A changed ClockMode doesn't draw directly: the filter
 * procedure sets the same timer to zero, so the text is written on that one path.
 */
#include "game/ui/uiclock.h"

#include "base/os/osutil.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltext.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttime.h"
#include "game/pref/prapi.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 CHILD_LABEL = 0;
constexpr u32 LABEL_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER_V | CTLTEXT_STYLE_CENTER_H;
constexpr i32 LABEL_TEXT_STYLE = 11;
constexpr u32 LABEL_TEXT_FLAGS = 24;     // the label's CTLTEXT_MSG_SET_TEXT_FLAGS
constexpr u32 LABEL_PLACE_FLAGS = 0x62;  // centred, filling both ways
constexpr u32 TIMER_UPDATE = 0;
constexpr float UPDATE_SECONDS = 1.0f;
constexpr u32 CLOCK_MODE_LOCAL = 1, CLOCK_MODE_SERVER = 2;

void UpdateText(u32 frameId) {
    const u32 label = FrameGetChild(frameId, CHILD_LABEL);
    // Without the label there is nothing to show, so the time isn't fetched either.
    if (!label) return;
    u32 format = OsTimeGetClockFormat();
    u64 time;
    switch (PrefGetValue(PrefValue::ClockMode)) {
    case CLOCK_MODE_LOCAL: time = TimeGetFileTime(); break;
    case CLOCK_MODE_SERVER:
        time = g_missionCliSeam.Get()->missionCliGetServerTime();
        // The flag is added only to this call's format, so local time is formatted with the plain
        // clock format.
        format |= CONST_TIME_CLOCK_NOT_LOCAL;
        break;
    // Hiding leaves the timer running, so a later tick with mode 1 or 2 shows the label again.
    default: FrameShow(label, 0); return;
    }
    FrameShow(label, 1);
    CtlTextSetCodedText(label, ConstTimeFormatClock(time, format));
}

} // namespace

i32 UiClockFilterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_PREF_VALUE_CHANGED && ((const PrefValueChanged *)data)->pref == PrefValue::ClockMode) {
        // The pending one-second wait is dropped first, and the timer handler goes back to the
        // normal interval after the early update.
        FrameTimerKill(hdr.frameId, TIMER_UPDATE);
        FrameTimerSet(hdr.frameId, TIMER_UPDATE, 0);
        return 1;
    }
    return UiClockProc(hdr, data, out);
}

i32 UiClockProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        auto *instance = new UiClockInstance;
        instance->m_frameId = frameId;
        instance->m_layout.SetFrame(frameId);
        *hdr.param = instance;
        const u32 label = FrameCreate(frameId, LABEL_STYLES, CHILD_LABEL, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)LABEL_TEXT_FLAGS, nullptr);
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
        FrameRegisterMessage(frameId, UI_MSG_PREF_VALUE_CHANGED);
        FrameTimerSet(frameId, TIMER_UPDATE, UPDATE_SECONDS);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (UiClockInstance *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        FrameRect margins = ((const FrameMsgSize *)data)->frame;
        if (const u32 label = FrameGetChild(frameId, CHILD_LABEL))
            FrameMarginsPlace(label, LABEL_PLACE_FLAGS, &margins, nullptr);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        // The default handling runs first because its size is then overwritten: the clock claims
        // all the space offered, and the label is centred within it.
        FrameDefProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    case FRAME_MSG_TIMER:
        // The timer is set again on every tick, even while the clock is hidden; without this the
        // updates would stop.
        FrameTimerSet(frameId, TIMER_UPDATE, UPDATE_SECONDS);
        UpdateText(frameId);
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}
