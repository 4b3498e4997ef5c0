// The game's buttons.
#include "game/ui/controls/uictlbtn.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "engine/event/event.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uireconnect.h"

#include <algorithm>

namespace {

// Frame procedures put skins and behaviour on the engine's button by naming a base class,
// answering the messages they change and passing the rest down with FrameCallBaseProc. The page
// buttons, for instance, go through the plain skin and the framed skin to CtlBtnProc. Painting
// arrives as content requests, where kind 0 is the face and kind 1 the check mark, and returning 1
// keeps a request from the base. The two image lists live from class registration to
// unregistration. The toggle button keeps its state in an instance class, and the hide button
// keeps its own in a record that input handlers reach through a static pointer.
constexpr u32 ART_MODE = 7;
constexpr u32 ART_HOVER = 134700;
constexpr u32 HOVER_BLEND = 14, HOVER_FLAGS = 0x100000;
constexpr u32 CAPTION_LAYER = 6;
constexpr u32 CAPTION_FONT_FLAGS = 0x40;
constexpr u32 COLOR_CAPTION = 0xFFFFFFFF, COLOR_DIMMED = 0xFFA0A0A0;

HFrameImageList s_btnCheckImageList; // check boxes: 21 x 21, six states
HFrameImageList s_imageList;         // expand arrows: 16 x 16, four states

// A snapshot of the button taken once per request, so that the art and the insets are chosen from
// the same facts.
struct BtnState {
    bool enabled, checked, pushed, hovered;
};
BtnState State(u32 frameId) {
    return {FrameIsEnabled(frameId), CtlBtnIsChecked(frameId) == 1, CtlBtnIsPushed(frameId) == 1,
            FrameIsMouseOver(frameId)};
}

void AddGrid(u32 frameId, const FrameRect &rect, u32 art, u32 layer, void **model) {
    FrameAddArtGrid(frameId, rect, UiArtFile(art), {32, 32}, ART_MODE, 0, layer, (HGrModel *)model);
}

// The order of the tests sets the priority: the tip face ignores the emphasis styles, and disabled
// wins over checked or pushed. An enabled, checked button with emphasis gets 195338; once disabled
// it gets 134703, with or without emphasis.
u32 FaceArt(u32 frameId, u32 classFlags, const BtnState &s) {
    if (classFlags & UI_BTN_TIP_FACE) return !s.enabled ? 134707 : (s.checked || s.pushed) ? 134708 : 134709;
    const bool emphasis = FrameTestStyles(frameId, UI_BTN_STYLE_EMPHASIS | UI_BTN_STYLE_EMPHASIS_DEFAULT);
    if (!s.enabled) return 134703;
    if (s.checked || s.pushed) return emphasis ? 195338 : 134704;
    return emphasis ? 134702 : 134705;
}

// Without the framed style nothing is drawn, though UiCtlBtnProc still reports the request as
// answered. The hover art is blended over the face as a second piece, and only the face fills the
// caller's model slot.
void AddFace(const FrameMsgHdr &hdr, const FrameAddContentData &add) {
    if (!FrameTestStyles(hdr.frameId, UI_BTN_STYLE_FRAMED)) return;
    const BtnState s = State(hdr.frameId);
    AddGrid(hdr.frameId, add.rect, FaceArt(hdr.frameId, hdr.classFlags, s), add.layer, add.model);
    if (s.hovered)
        FrameAddArt(hdr.frameId, add.rect, UiArtFile(ART_HOVER), {32, 32}, {0, 0}, {32, 32}, HOVER_BLEND,
                    HOVER_FLAGS, add.layer, nullptr);
}

void AddCheckBox(u32 frameId, const FrameAddContentData &add) {
    const BtnState s = State(frameId);
    // The images run unchecked 0, unchecked pushed 1, checked 2, checked pushed 3, and then
    // disabled with the order turned round: checked 4, unchecked 5.
    const u32 index = !s.enabled ? (s.checked ? 4 : 5) : s.pushed ? (s.checked ? 3 : 1) : (s.checked ? 2 : 0);
    FrameAddImage(frameId, add.rect, s_btnCheckImageList, index, add.layer, (HGrModel *)add.model);
}

// Pressing moves the content without resizing it, because the first and third values keep their
// sum, as do the second and fourth: 20 and 20 for the framed face, 14 and 11 for the tip face. New
// numbers should keep that balance.
FrameInsets FramedInsets(u32 classFlags, bool pressed) {
    if (classFlags & UI_BTN_TIP_FACE) return pressed ? FrameInsets{6, 4, 8, 7} : FrameInsets{6, 5, 8, 6};
    return pressed ? FrameInsets{11, 10, 9, 10} : FrameInsets{10, 11, 10, 9};
}

void DrawCaption(u32 frameId, const FrameTextMsgData &caption) {
    // The caption is dimmed for a disabled button, and also when the sender sets the lowest bit of
    // value3 on an enabled one.
    const bool dim = !FrameIsEnabled(frameId) || (caption.value3 & 1);
    FrameAddText(frameId, caption.text, caption.textStyle, caption.rect, caption.value1,
                 FRAME_TEXT_STYLE_DEFAULT, caption.value2 | CAPTION_FONT_FLAGS,
                 dim ? COLOR_DIMMED : COLOR_CAPTION, (FrameTextParams *)caption.data,
                 (TArray<HGrModel> *)caption.models, CAPTION_LAYER);
}

void SetMetrics(void *out, float height, float width, float gap) {
    *(CtlBtnMarkMetrics *)out = {height, width, gap};
}

// Insets of the plain skin and its page buttons: the caption moves right and down while pushed.
FrameInsets PlainInsets(u32 frameId, float inset) {
    // With an inset of 10 the pushed values are 12, 8, 8, 12, so each pair still adds up to 20 and
    // the caption keeps its space.
    const float shift = CtlBtnIsPushed(frameId) == 1 ? 2.0f : 0.0f;
    return {inset + shift, inset - shift, inset - shift, inset + shift};
}

// Shared by both page buttons, which differ only in their caption. The inset of 4 replaces the
// plain skin's 10; everything not answered here goes to that skin.
i32 PageBtnProc(const FrameMsgHdr &hdr, void *data, void *out, const wchar *caption) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlPlainBtnProc; return 0;
    case FRAME_MSG_CREATE: CtlBtnSetText(hdr.frameId, caption); return 0;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = PlainInsets(hdr.frameId, 4); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Toggle button

constexpr u32 TOGGLE_HIGHLIGHTED = 0x01;
constexpr u32 TOGGLE_ON = 0x02;
constexpr u32 TOGGLE_STYLE_PASSIVE = 0x1000; // mouse-transparent, no background

// Holds the on and highlight bits and the art parameter, but draws nothing itself: OnPaint turns
// them into content requests that the class chain answers.
class UiCtlToggleBtn : public UiCtlInstance {
public:
    // Redraws only on a real change and does not notify the parent; only a click does that, in
    // OnMouseDown.
    void SetBit(u32 bit, bool on) {
        const u32 next = on ? m_state | bit : m_state & ~bit;
        if (next == m_state) return;
        m_state = next;
        FrameInvalidate(m_frameId);
    }
    void SetArt(u32 art) {
        if (art == m_art) return;
        m_art = art;
        FrameInvalidate(m_frameId);
    }
    void OnCreate(void *data) override {
        // The create parameter may be null, which leaves the art at 0. Its first word is copied,
        // so the caller's storage is not needed later.
        if (const u32 *param = *(const u32 *const *)data) m_art = *param;
        if (FrameTestStyles(m_frameId, TOGGLE_STYLE_PASSIVE)) FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const bool on = m_state & TOGGLE_ON;
        if ((paint.layers & 1) && !FrameTestStyles(m_frameId, TOGGLE_STYLE_PASSIVE)) {
            FrameAddContent(m_frameId, on ? 1 : 2, 0, paint.client, 0, nullptr);
            // Answering a content request runs code of the class chain, which may destroy the
            // frame. Nothing of this object may be touched after that, hence the test after each
            // request that has more work behind it.
            if (!FrameIsValid(m_frameId)) return;
        }
        if (paint.layers & 2) {
            FrameAddContent(m_frameId, on ? 4 : 5, m_art, paint.client, 1, nullptr);
            if (!FrameIsValid(m_frameId)) return;
        }
        // The highlight is left out while the button is on, even under the mouse.
        if ((paint.layers & 4) && !on && ((m_state & TOGGLE_HIGHLIGHTED) || FrameIsMouseOver(m_frameId)))
            FrameAddContent(m_frameId, 3, 0, paint.client, 2, nullptr);
    }
    void OnMouseDown(void *data) override {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || !(mouse.buttonState & 1)) return;
        m_state ^= TOGGLE_ON;
        FrameInvalidate(m_frameId);
        // The bit is flipped before the notice, so the parent finds the new state, and the notice
        // comes last because the parent's handler may do anything to this frame.
        FrameNotifyParent(m_frameId, (m_state & TOGGLE_ON) ? 7 : 6, 0, 0);
    }
    // Uses the same bit as UI_TOGGLE_MSG_HIGHLIGHT, so the mouse leaving also clears a highlight
    // set by message.
    void OnMouseHover(void *data) override { SetBit(TOGGLE_HIGHLIGHTED, data != nullptr); }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Takes a square that fits both directions and is at most 24 wide: 20 x 40 available gives
        // 20 x 20.
        const float side = std::min({measure.availWidth, measure.availHeight, 24.0f});
        *measure.size = {side, side};
    }

private:
    u32 m_state = 0;
    u32 m_art = 0;
};

// ---- Hide-UI button

constexpr u32 TIMER_COUNTDOWN_DELAY = 1;
constexpr u32 TEXT_HIDE_UI = 50513;
constexpr float HIDE_DELAY = 1.0f;
constexpr i32 HIDE_COUNTDOWN = -10;
const u32 s_inputEvents[] = {EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE};

// Both flags mirror outside state and must change together with it: counting is true while the
// tick message is registered, shown while the interface and the cursor are visible.
struct HideUiRecord {
    u32 frameId;
    float countdown;
    bool counting;
    bool shown;
};
// Input handlers get no frame, so they find the button's record here. It also holds the class to
// one button at a time.
HideUiRecord *s_instance;

// Shows the bare caption, or the caption followed by the time left in the record's countdown.
void HideUiCaption(HideUiRecord *record, bool withTime) {
    if (!withTime) {
        CtlBtnSetCodedText(record->frameId, TextEncodeId(TEXT_HIDE_UI));
        return;
    }
    // The caption, a literal space, then the time left.
    TArray<TextCoded> caption;
    TextEncodeIdInto(&caption, TEXT_HIDE_UI);
    // The last code of the encoded id is overwritten so that the literal joins on to it. The
    // literal then closes with its own terminator before the final one.
    caption.Top() = CONCAT_LITERAL;
    caption.Add(' ');
    caption.Add(TERM_INTERMEDIATE);
    caption.Add(TERM_FINAL);
    TextAppendCoded(&caption, UiCountdownFormat(record->countdown));
    CtlBtnSetCodedText(record->frameId, caption.Ptr());
}

// The flag makes repeated calls harmless, so each tick registration is undone once.
void HideUiStopTicks(HideUiRecord *record) {
    if (!record->counting) return;
    record->counting = false;
    FrameUnregisterMessage(record->frameId, FRAME_MSG_TICK);
}

void HideUiOnInput(const EventInfo *, const void *);

// Both directions walk the same table, so an event added there is registered and unregistered
// alike.
void HideUiListen(bool on) {
    for (u32 id : s_inputEvents) {
        if (on)
            EventRegisterHandler(id, HideUiOnInput, 1);
        else
            EventUnregisterHandler(id, HideUiOnInput);
    }
}

void HideUiShow(HideUiRecord *record) {
    if (record->shown) return;
    record->shown = true;
    FrameShowUi(true);
    FrameShowCursor(1);
}

// Only arms the delay; the countdown itself begins in the timer message, and only if the button is
// still checked then.
void HideUiStart(HideUiRecord *record) {
    HideUiListen(true);
    FrameTimerSet(record->frameId, TIMER_COUNTDOWN_DELAY, HIDE_DELAY);
}

// Ends ticks, delay and listening and restores the caption, but does not touch visibility.
// HideUiOnInput and the destroy message are what bring the interface back.
void HideUiStop(HideUiRecord *record) {
    HideUiStopTicks(record);
    FrameTimerKill(record->frameId, TIMER_COUNTDOWN_DELAY);
    HideUiCaption(record, false);
    HideUiListen(false);
}

// Any listened input cancels a running countdown, shows the interface again and restarts the
// delay. Listening goes on, so a checked button hides the interface again after the next quiet
// spell.
void HideUiOnInput(const EventInfo *, const void *) {
    HideUiRecord *record = s_instance;
    if (!record) return;
    HideUiStopTicks(record);
    HideUiCaption(record, false);
    HideUiShow(record);
    FrameTimerSet(record->frameId, TIMER_COUNTDOWN_DELAY, HIDE_DELAY);
}

void HideUiOnTick(HideUiRecord *record, float elapsed) {
    if (!record->counting) return;
    if (!UiCountdownAdvance(&record->countdown, elapsed)) return;
    // The countdown runs upwards from -10, so negative seconds are time left: at -1 the caption is
    // updated, at 0 the interface is hidden.
    if (UiCountdownGetSeconds(record->countdown) < 0) {
        HideUiCaption(record, true);
        return;
    }
    HideUiStopTicks(record);
    HideUiCaption(record, false);
    // Has to be cleared here, or HideUiShow would return early and the interface would stay
    // hidden.
    record->shown = false;
    FrameShowUi(false);
    FrameShowCursor(0);
}

} // namespace

i32 UiCtlBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_btnCheckImageList, "!s_btnCheckImageList");
        s_btnCheckImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {21, 21},
                                                          {128, 32}, UiArtFile(134699), 6);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_btnCheckImageList);
        s_btnCheckImageList = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Kind 0 counts as answered even when an unframed button draws no face, so the engine's
        // own face does not appear in its place.
        if (add.kind == 0) {
            AddFace(hdr, add);
            return 1;
        }
        if (add.kind == 1) {
            AddCheckBox(hdr.frameId, add);
            return 1;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        if (!FrameTestStyles(hdr.frameId, UI_BTN_STYLE_FRAMED)) {
            *(FrameInsets *)out = {0, 0, 0, 0};
        } else {
            // Checked counts as pressed here just as in FaceArt, so a checked button's content
            // stays shifted with its pressed face.
            const BtnState s = State(hdr.frameId);
            *(FrameInsets *)out = FramedInsets(hdr.classFlags, s.checked || s.pushed);
        }
        return 0;
    case FRAME_MSG_MEASURE: {
        // The base writes the size first and the minimum is applied to its result: a width of 87
        // becomes 100 or 120. With both flags set, 120 wins.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        FrameVec2 &size = *((const FrameMsgMeasure *)data)->size;
        if (hdr.classFlags & UI_BTN_MIN_WIDTH_120)
            size.x = std::max(size.x, 120.0f);
        else if (hdr.classFlags & UI_BTN_MIN_WIDTH_100)
            size.x = std::max(size.x, 100.0f);
        return result;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: DrawCaption(hdr.frameId, *(const FrameTextMsgData *)data); return 0;
    case CTL_BTN_MSG_MARK_METRICS: SetMetrics(out, 18, 18, 4); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlPlainBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlBtnProc; return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind == 0) {
            // At rest the plain skin has no face at all, and pushed takes priority over hover.
            if (CtlBtnIsPushed(hdr.frameId) == 1)
                AddGrid(hdr.frameId, add.rect, 134698, add.layer, add.model);
            else if (FrameIsMouseOver(hdr.frameId))
                AddGrid(hdr.frameId, add.rect, 134696, add.layer, add.model);
            return 1;
        }
        if (add.kind == 1) {
            // An unchecked button draws nothing but still returns 1; otherwise UiCtlBtnProc would
            // paint its check box here.
            if (CtlBtnIsChecked(hdr.frameId) == 1)
                FrameAddArt(hdr.frameId, add.rect, UiArtFile(157942), {64, 64}, {32, 0}, {32, 32}, ART_MODE,
                            0, 4, (HGrModel *)add.model);
            return 1;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = PlainInsets(hdr.frameId, 10); return 0;
    case CTL_BTN_MSG_MARK_METRICS: SetMetrics(out, 32, 32, 8); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlImePageNextBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PageBtnProc(hdr, data, out, u">");
}

i32 UiCtlImePagePrevBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PageBtnProc(hdr, data, out, u"<");
}

// A check button that flips on mouse down and shows an arrow in place of both face and check box.
// The styles are added with an or, so those already set stay in force.
i32 UiCtlBtnExpandProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_DOWN;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {32, 32},
                                                  UiArtFile(193142), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind == 0) {
            ASSERTMSG(s_imageList, "s_imageList");
            // Checked adds 2 and hover adds 1: closed 0, closed under the mouse 1, checked 2,
            // checked under the mouse 3.
            const u32 index =
                (CtlBtnIsChecked(hdr.frameId) == 1 ? 2 : 0) + (FrameIsMouseOver(hdr.frameId) ? 1 : 0);
            FrameAddImage(hdr.frameId, add.rect, s_imageList, index, add.layer, (HGrModel *)add.model);
            return 1;
        }
        // Answered without drawing, since the arrow already shows the checked state and the base
        // would add a check box.
        if (add.kind == 1) return 1;
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Needs both settings passed to UiCtlBtnProc: without the framed style AddFace draws nothing, and
// the tip-face flag selects that face's art and insets.
i32 UiCtlPlusBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= UI_BTN_STYLE_FRAMED;
        *base.baseFlags |= UI_BTN_TIP_FACE;
        return 0;
    }
    case FRAME_MSG_CREATE: CtlBtnSetText(hdr.frameId, u"+"); return 0;
    // The base measures the caption first, then the width grows by 16: a result of 14 becomes 30.
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        ((const FrameMsgMeasure *)data)->size->x += 16;
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlToggleBtnInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCtlToggleBtn>(hdr, data, out);
}

// Answers the three class messages and leaves lifecycle, painting and mouse to the instance
// procedure. The two flags arrive as null or non-null, while the art parameter is the pointer
// value itself, so 0 is a valid art.
i32 UiCtlToggleBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case UI_TOGGLE_MSG_HIGHLIGHT:
        UiCtlInstanceFromMsg<UiCtlToggleBtn>(hdr)->SetBit(TOGGLE_HIGHLIGHTED, data != nullptr);
        return 0;
    case UI_TOGGLE_MSG_ART:
        UiCtlInstanceFromMsg<UiCtlToggleBtn>(hdr)->SetArt((u32)(unsigned_ptr)data);
        return 0;
    case UI_TOGGLE_MSG_ON:
        UiCtlInstanceFromMsg<UiCtlToggleBtn>(hdr)->SetBit(TOGGLE_ON, data != nullptr);
        return 0;
    }
    return UiCtlToggleBtnInstanceProc(hdr, data, out);
}

i32 UiCtlHideUiProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= CTL_BTN_STYLE_CHECK;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The older button has to go first: its destroy message expects s_instance to be its own
        // record and sets it to null, which would wipe out the new record if that were already
        // stored.
        if (s_instance) FrameDestroy(s_instance->frameId);
        HideUiRecord *record = CtlInstance<HideUiRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        record->shown = true;
        s_instance = record;
        HideUiCaption(record, false);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        HideUiRecord *record = CtlInstance<HideUiRecord>::Ptr(hdr);
        // The interface is restored while the record still exists, so destroying the button during
        // a hidden spell cannot leave the screen without interface or cursor.
        HideUiShow(record);
        HideUiListen(false);
        ASSERTMSG(s_instance == record, "s_instance == this");
        s_instance = nullptr;
        CtlInstance<HideUiRecord>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Notice 7 starts the wait and 8 ends it; the break lets the base class see the notice as
        // well.
        if (note.notifyId == 7) HideUiStart(CtlInstance<HideUiRecord>::Ptr(hdr));
        if (note.notifyId == 8) HideUiStop(CtlInstance<HideUiRecord>::Ptr(hdr));
        break;
    }
    case FRAME_MSG_TIMER: {
        ASSERTMSG(((const FrameMsgTimer *)data)->code == TIMER_COUNTDOWN_DELAY,
                  "msg.code == TIMER_COUNTDOWN_DELAY");
        HideUiRecord *record = CtlInstance<HideUiRecord>::Ptr(hdr);
        // A delay that runs out on an unchecked button is ignored, so no countdown begins.
        if (CtlBtnIsChecked(hdr.frameId) != 1) return 0;
        UiCountdownSet(&record->countdown, HIDE_COUNTDOWN);
        HideUiCaption(record, true);
        // The countdown is reset to -10 in any case, but the tick message is registered only if it
        // is not already.
        if (!record->counting) {
            record->counting = true;
            FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        }
        return 0;
    }
    case FRAME_MSG_TICK:
        HideUiOnTick(CtlInstance<HideUiRecord>::Ptr(hdr), ((const FrameTickData *)data)->elapsed);
        return 0;
    case UI_HIDEUI_MSG_SET: {
        // The engine button's own CTL_BTN_MSG_SET_CHECKED checks it; the countdown follows.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        HideUiRecord *record = CtlInstance<HideUiRecord>::Ptr(hdr);
        if (data)
            HideUiStart(record);
        else
            HideUiStop(record);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
