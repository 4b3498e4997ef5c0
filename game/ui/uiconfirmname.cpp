// The type-the-name confirmation shared by the dialogs that remove something by name.
#include "game/ui/uiconfirmname.h"

#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "net/gamelib/gmname.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_OK = 448, TEXT_CANCEL = 24;
constexpr u32 EDGE_TOP = 16;
// MIN_WIDTH is two BUTTON_WIDTHs, 120 + 120 = 240, so both buttons fit in one row.
constexpr float WIDE = 300, BUTTON_WIDTH = 120, MIN_WIDTH = 240;
constexpr u32 NAME_CHARS = 64;

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// A width of 0 means no width limit, and no parameters are passed; any other value becomes the
// child's minimum width.
void Place(u32 child, u32 flags, FrameRect *margins, float width) {
    FrameMarginsParams params{};
    if (width) {
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = width;
    }
    FrameMarginsPlace(child, flags, margins, width ? &params : nullptr);
}

} // namespace

void UiConfirmNameCreate(u32 frameId, u32 questionText, const wchar *name) {
    const TextParam params[] = {TextParamText(7, name), TextParamEnd()};
    FrameCreate(frameId, 0x300, UI_CONFIRM_NAME_QUESTION, CtlTextProc, (void *)TextEncode(questionText, params),
                nullptr);
    const u32 edit = FrameCreate(frameId, 0x2c300, UI_CONFIRM_NAME_EDIT, UiCtlEditProc, nullptr, nullptr);
    const u32 ok = FrameCreate(frameId, 0x24300, UI_CONFIRM_NAME_OK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_OK),
                               nullptr);
    // The edit starts without text, so OK stays disabled until UiConfirmNameNotify sees a matching
    // name.
    FrameEnable(ok, 0);
    FrameCreate(frameId, 0x22300, UI_CONFIRM_NAME_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
    FrameSetTextStyle(frameId, 8);
    FrameSetKeyFocus(edit);
}

// Returns true when the notification was handled. After OK or Cancel the frame is gone by then, so
// the caller must not use frameId again. The name must be the one given to UiConfirmNameCreate, or
// the user is asked for one name and checked against another.
bool UiConfirmNameNotify(u32 frameId, const wchar *name, const FrameNotifyData &note) {
    switch (note.childCode) {
    case UI_CONFIRM_NAME_EDIT: {
        if (note.notifyId != 6) return false;
        wchar typed[NAME_CHARS];
        CtlEditGetText(Child(frameId, UI_CONFIRM_NAME_EDIT), NAME_CHARS, typed);
        // Only the typed text is trimmed, in place; the expected name is compared as it was passed
        // in. OK is set again on each such edit notification, so changing a matching name disables
        // it once more.
        GmNameTrimSpaces(typed);
        FrameEnable(Child(frameId, UI_CONFIRM_NAME_OK), StrCmp(typed, name) == 0 ? 1 : 0);
        return true;
    }
    case UI_CONFIRM_NAME_OK:
    case UI_CONFIRM_NAME_CANCEL:
        if (note.notifyId != 6) return false;
        // The parent is told before the frame is destroyed. A confirmation carries the caller's
        // own name pointer, not a copy, so it must stay valid during the notification.
        if (note.childCode == UI_CONFIRM_NAME_OK)
            FrameNotifyParent(frameId, UI_CONFIRM_NAME_NOTIFY_CONFIRMED, 0, (unsigned_ptr)name);
        else
            FrameNotifyParent(frameId, UI_CONFIRM_NAME_NOTIFY_CANCELLED, 0, 0);
        // The parent's handler may already have destroyed this frame, hence the check.
        if (FrameIsValid(frameId)) FrameDestroy(frameId);
        return true;
    default: return false;
    }
}

// Serves both size and measure messages. The two branches must agree on the vertical order:
// question, one text line of gap, edit, another gap, then the buttons.
bool UiConfirmNameLayout(u32 frameId, u32 msgId, void *data) {
    const float line = FrameGetTextHeight(frameId);
    if (msgId == FRAME_MSG_SIZE) {
        FrameRect margins = ((const FrameMsgSize *)data)->frame;
        Place(Child(frameId, UI_CONFIRM_NAME_QUESTION), 0x114, &margins, 0);
        FrameMarginsInset(line, EDGE_TOP, &margins);
        Place(Child(frameId, UI_CONFIRM_NAME_EDIT), 0x130, &margins, 0);
        FrameMarginsInset(line, EDGE_TOP, &margins);
        Place(Child(frameId, UI_CONFIRM_NAME_OK), 0x89, &margins, BUTTON_WIDTH);
        Place(Child(frameId, UI_CONFIRM_NAME_CANCEL), 0x89, &margins, BUTTON_WIDTH);
        return true;
    }
    if (msgId == FRAME_MSG_MEASURE) {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Measured against the fixed WIDE rather than the available width, so the wanted size
        // doesn't depend on how much width is offered.
        const FrameVec2 question = FrameMeasure(Child(frameId, UI_CONFIRM_NAME_QUESTION), {WIDE, m.availHeight});
        const FrameVec2 edit = FrameMeasure(Child(frameId, UI_CONFIRM_NAME_EDIT), {WIDE, m.availHeight});
        const FrameVec2 ok = FrameMeasure(Child(frameId, UI_CONFIRM_NAME_OK), {BUTTON_WIDTH, m.availHeight});
        const FrameVec2 cancel = FrameMeasure(Child(frameId, UI_CONFIRM_NAME_CANCEL), {BUTTON_WIDTH, m.availHeight});
        m.size->x = std::max({question.x, edit.x, MIN_WIDTH});
        m.size->y = question.y + edit.y + 2 * line + std::max(ok.y, cancel.y);
        return true;
    }
    return false;
}
