// The button.
#include "engine/controls/ctlbtn.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/services/charclass.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbuf.h"
#include "engine/gr/grbuild.h"

#include <algorithm>

namespace {

// Handles the messages of a button frame, keeping one BtnRecord per frame. CtlBtnProc turns mouse,
// key, gamepad and class messages into calls of the helpers, which change the record and
// invalidate what must be redrawn; the drawing itself waits for a paint message. Some helpers send
// messages back to the same frame, for mark sizes, caption drawing and checked state, so a
// procedure layered above can answer first. A parent notification may destroy the frame and its
// record, hence the FrameIsValid tests. The hot key is derived from the caption, so it must be
// unregistered before the caption changes.
constexpr u32 STATE_CHECKED = 0x1;
constexpr u32 STATE_FLASH = 0x2; // while set the caption is not drawn
constexpr u32 STATE_PUSHED = 0x4;

constexpr u32 LAYER_MARK = 4;
constexpr u32 LAYER_TEXT = 6;
// Paint tests these bits against the layers it is asked for, and FrameInvalidateLayers takes the
// same bits: layer 4 gives 0x10, layer 6 gives 0x40.
constexpr u32 LAYER_MARK_MASK = 1u << LAYER_MARK;
constexpr u32 LAYER_TEXT_MASK = 1u << LAYER_TEXT;
constexpr u32 RELATION_NEXT = 5;
constexpr u32 RELATION_PREVIOUS = 6;
// The minimum-width styles are values of one two-bit field: 0x100000, 0x200000 and both bits
// together. The widest one therefore serves as the mask.
constexpr u32 MIN_WIDTH_MASK = CTL_BTN_STYLE_MIN_WIDTH_6;

// Lives from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. A pointer to it is dead once a call has
// destroyed the frame.
struct BtnRecord {
    u32 state;
    CtlTextBuffer caption;
    // The button's own duplicate of the handle, or null; closed when it is replaced and when the
    // frame is destroyed.
    HFrameImageList imageList;
    u32 imageIndex;
    float flashPeriod; // seconds; 0 while not flashing
};

BtnRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<BtnRecord>(hdr);
}

// One of the two styles is enough for a mark, and the no-mark style overrides both.
bool HasMark(u32 frameId) {
    return FrameTestStyles(frameId, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO) &&
           !FrameTestStyles(frameId, CTL_BTN_STYLE_NO_MARK);
}

// CtlBtnProc has no case for this message, so the answer comes from another procedure of the
// frame. The zeros stay when nobody answers, and the mark then takes no room.
CtlBtnMarkMetrics MarkMetrics(u32 frameId) {
    CtlBtnMarkMetrics metrics{0, 0, 0};
    FrameSendMessage(frameId, CTL_BTN_MSG_MARK_METRICS, nullptr, &metrics);
    return metrics;
}

void Changed(u32 frameId) {
    FrameInvalidate(frameId);
    FrameInvalidatePosition(frameId);
}

// The key of the caption's hot-key marker: the character after the first "_", when it is a digit or a
// letter (a to z upper-cased); 0 when there is none.
u32 HotKey(const BtnRecord *record) {
    const wchar *text = record->caption.Decoded();
    if (!text) return 0;
    // Only the first marker counts: "_Save" gives S, while "A__B" gives 0 because the character
    // after the first marker is another marker.
    const wchar *marker = StrChr(text, '_');
    if (!marker || !marker[1]) return 0;
    wchar ch = CharToUpperAscii(marker[1]);
    if ((ch >= '0' && ch <= '9') || CharIsLetter(ch)) return ch;
    return 0;
}

// Registers the key twice, plain and with Alt at priority. UnregisterHotKey has to name the same
// two combinations.
void RegisterHotKey(u32 frameId, const BtnRecord *record) {
    if (u32 key = HotKey(record)) {
        FrameRegisterKey(frameId, key, 0);
        FrameRegisterKey(frameId, key, FRAME_KEY_ALT | FRAME_KEY_PRIORITY);
    }
}

// Works the key out again from the caption held now, since the record does not store it. Called
// after the caption has changed, it would look for the new key and leave the old one registered.
void UnregisterHotKey(u32 frameId, const BtnRecord *record) {
    if (u32 key = HotKey(record)) {
        FrameUnregisterKey(frameId, key, 0);
        FrameUnregisterKey(frameId, key, FRAME_KEY_ALT | FRAME_KEY_PRIORITY);
    }
}

// Unlike Click, this sends no notification, so a parent hears nothing when a button is checked by
// message or unchecked by its group.
void SetChecked(u32 frameId, BtnRecord *record, bool checked) {
    if (((record->state & STATE_CHECKED) != 0) == checked) return;
    record->state ^= STATE_CHECKED;
    Changed(frameId);
}

bool IsUncheckableRadio(u32 frameId) {
    return FrameTestStyles(frameId, CTL_BTN_STYLE_RADIO);
}

// The other radio buttons of the group: back to the group's first button, forward to the next group.
void UncheckGroup(u32 frameId) {
    u32 parent = FrameGetParent(frameId);
    // Walks back until the current button carries the group style, which marks the first of its
    // group. That first button is itself unchecked before the loop ends. With A (group), B, C and
    // D (group), a click on C unchecks B and then A.
    for (u32 current = frameId; !FrameTestStyles(current, CTL_BTN_STYLE_GROUP);) {
        u32 previous = FrameGetRelative(parent, RELATION_PREVIOUS, current);
        // A sibling of another class also ends the group, in both directions.
        if (!previous || !FrameHasClass(previous, CtlBtnProc)) break;
        if (IsUncheckableRadio(previous)) CtlBtnSetChecked(previous, 0);
        current = previous;
    }
    // The next group style belongs to the following group, so the walk stops before touching it:
    // in the example above, D keeps its state.
    for (u32 next = FrameGetRelative(parent, RELATION_NEXT, frameId);
         next && FrameHasClass(next, CtlBtnProc) && !FrameTestStyles(next, CTL_BTN_STYLE_GROUP);
         next = FrameGetRelative(parent, RELATION_NEXT, next)) {
        if (IsUncheckableRadio(next)) CtlBtnSetChecked(next, 0);
    }
}

// The common end of mouse, key, gamepad and message clicks. The check style is tested first and so
// wins if both styles are set.
void Click(u32 frameId, BtnRecord *record) {
    if (!FrameIsEnabled(frameId)) return;
    if (FrameTestStyles(frameId, CTL_BTN_STYLE_CHECK)) {
        // Read before the flip, because the notification reports the change: 8 if it was checked,
        // 7 if it was not.
        bool wasChecked = record->state & STATE_CHECKED;
        record->state ^= STATE_CHECKED;
        Changed(frameId);
        FrameNotifyParent(frameId, wasChecked ? 8 : 7, 0, 0);
    } else if (FrameTestStyles(frameId, CTL_BTN_STYLE_RADIO)) {
        // A click never unchecks a radio button. A second click sends no 7, but still clears the
        // rest of the group and sends the general click notification.
        if (!(record->state & STATE_CHECKED)) {
            record->state |= STATE_CHECKED;
            Changed(frameId);
            FrameNotifyParent(frameId, 7, 0, 0);
        }
        // The parent may have destroyed the button while handling the notification. It also hears
        // the 7 before the rest of the group is unchecked.
        if (!FrameIsValid(frameId)) return;
        UncheckGroup(frameId);
    }
    if (!FrameIsValid(frameId)) return;
    FrameNotifyParent(frameId, FRAME_NOTIFY_EX, 0, 0);
}

// Acts only on a real change, so repeated mouse moves over a held button do not redraw it.
void SetPushed(u32 frameId, BtnRecord *record, bool pushed) {
    if (((record->state & STATE_PUSHED) != 0) == pushed) return;
    record->state ^= STATE_PUSHED;
    Changed(frameId);
}

void AddBackground(u32 frameId, const FrameAddContentData &add) {
    // Checked or pushed wins over hover. Both are asked by message instead of being read from the
    // record.
    u32 color = CtlBtnIsChecked(frameId) == 1 || CtlBtnIsPushed(frameId) == 1 ? 0xFF8080FF
                : FrameIsMouseOver(frameId)                                   ? 0xFF808080
                                                                              : 0xFF404040;
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, 0x3E0, 0);
    // Leaves a border of one unit on each side: a rectangle from 0 to 20 is filled from 1 to 19.
    FrameRect rect = {add.rect.x0 + 1, add.rect.y0 + 1, add.rect.x1 - 1, add.rect.y1 - 1};
    FrameAddTexture(frameId, rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
    HandleClose(material);
}

void Paint(u32 frameId, BtnRecord *record, const FramePaintData &paint) {
    const CtlBtnMarkMetrics metrics = MarkMetrics(frameId);
    const bool mark = HasMark(frameId);
    const float w = paint.width, h = paint.height;
    // Stays empty when there is neither image nor mark, so the caption then starts at 0.
    FrameRect imageRect = {0, 0, 0, 0};
    if (record->imageList) {
        FrameImageDims dims = FrameImageListGetImageDims(record->imageList);
        // Centred vertically at the left edge: with height 30 and an image 16 high it runs from 7
        // to 23. An image list takes the place of the mark.
        imageRect = {0, h / 2 - (float)dims.y / 2, (float)dims.x, h / 2 + (float)dims.y / 2};
    } else if (mark) {
        imageRect = {0, h / 2 - metrics.markHeight / 2, metrics.markWidth, h / 2 + metrics.markHeight / 2};
    }
    if (paint.layers & LAYER_MARK_MASK) {
        if (record->imageList) {
            FrameAddImage(frameId, imageRect, record->imageList, record->imageIndex, LAYER_MARK, nullptr);
        } else if (mark) {
            FrameAddContent(frameId, 1, 0, imageRect, LAYER_MARK, nullptr);
        }
        // Adding content can run other code. If that destroyed the frame, the record must not be
        // read for the caption below.
        if (!FrameIsValid(frameId)) return;
    }
    if ((paint.layers & LAYER_TEXT_MASK) && record->caption.IsDecoded()) {
        // The gap is added only for buttons with a mark: an image 16 wide and a gap of 4 put the
        // caption at 20, without the mark style at 16.
        float x = imageRect.x1 + (mark ? metrics.gap : 0);
        FrameSendTextMessage(frameId, CTL_BTN_MSG_DRAW_CAPTION, record->caption.Decoded(), (u32)-1,
                             {x, 0, w, h}, mark ? 4u : 5u, 2, record->state & STATE_FLASH, nullptr, nullptr);
        if (!FrameIsValid(frameId)) return;
    }
    if (mark)
        FrameSetGamepadPoint(frameId, {(imageRect.x1 - imageRect.x0) / 2, (imageRect.y1 - imageRect.y0) / 2});
}

// Receives what Paint sent through CTL_BTN_MSG_DRAW_CAPTION; value3 carries the flash bit.
void DrawCaption(u32 frameId, const FrameTextMsgData &caption) {
    if (caption.value3) return; // flash phase: hidden
    // Disabled is tested first, so a disabled button does not light up under the mouse.
    u32 color = !FrameIsEnabled(frameId) ? 0xFF808080 : FrameIsMouseOver(frameId) ? 0xFFFFFFFF : 0xFFDCDCDC;
    FrameAddText(frameId, caption.text, caption.textStyle, caption.rect, caption.value1, -1, caption.value2,
                 color, (FrameTextParams *)caption.data, (TArray<HGrModel> *)caption.models, LAYER_TEXT);
}

// Takes the size from the caption if it is decoded, else from the image, else from a square of one
// text line. The minimum width and the mark are applied afterwards.
FrameVec2 Measure(u32 frameId, BtnRecord *record, const FrameMsgMeasure &measure) {
    const CtlBtnMarkMetrics metrics = MarkMetrics(frameId);
    const bool mark = HasMark(frameId);
    const float x = mark ? metrics.markWidth + metrics.gap : 0;
    FrameVec2 size;
    if (record->caption.IsDecoded()) {
        size =
            FrameMeasureText(frameId, record->caption.Decoded(), (u32)-1,
                             {x, 0, measure.availWidth, measure.availHeight}, mark ? 0 : 16, -1, 0, nullptr);
    } else if (record->imageList) {
        FrameImageDims dims = FrameImageListGetImageDims(record->imageList);
        size = {(float)dims.x, (float)dims.y};
    } else {
        float line = FrameGetTextHeight(frameId);
        size = {line, line};
    }
    // The minimum is a multiple of the content height and is applied before the mark is added.
    // Text of 40 by 20 with the 4.5 style becomes 90 wide; a mark of 16 and a gap of 4 then make
    // it 110.
    switch (FrameTestStyles(frameId, MIN_WIDTH_MASK)) {
    case CTL_BTN_STYLE_MIN_WIDTH_3: size.x = std::max(size.x, size.y * 3); break;
    case CTL_BTN_STYLE_MIN_WIDTH_4_5: size.x = std::max(size.x, size.y * 4.5f); break;
    case CTL_BTN_STYLE_MIN_WIDTH_6: size.x = std::max(size.x, size.y * 6); break;
    }
    if (mark) {
        size.x += metrics.markWidth + metrics.gap;
        size.y = std::max(size.y, metrics.markHeight);
    }
    return size;
}

// A first period flips the caption at once and starts the timer. A new period during a flash is
// only stored, and the timer handler uses it when it next sets the timer. Null stops the flash.
void Flash(u32 frameId, BtnRecord *record, const float *period) {
    if (period && record->flashPeriod == 0) {
        record->state ^= STATE_FLASH;
        FrameTimerSet(frameId, 0, *period);
    } else if (!period) {
        FrameTimerKill(frameId, 0);
        // A stopped flash leaves the caption visible.
        record->state &= ~STATE_FLASH;
    }
    record->flashPeriod = period ? *period : 0;
    FrameInvalidateLayers(frameId, LAYER_TEXT_MASK);
}

} // namespace

i32 CtlBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Only kind 0, the background, is drawn here. The mark that Paint adds as kind 1 goes on
        // to the base procedure.
        if (add.kind != 0) break;
        AddBackground(hdr.frameId, add);
        return 1;
    }
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_PAINT: Paint(hdr.frameId, Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_CREATE: {
        BtnRecord *record = CtlInstance<BtnRecord>::Create(hdr);
        record->caption.m_decodedStart = -1;
        // The create parameter points to the caption pointer, which may itself be null. The hot
        // key is registered later, when the decoded text arrives in FRAME_MSG_STRING.
        if (const wchar *coded = *(const wchar **)data) record->caption.SetCoded(hdr.frameId, coded, 0);
        FrameSetGamepadFlags(hdr.frameId, FRAME_GAMEPAD_FOCUS_BUTTONS | FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        if (FrameTestStyles(hdr.frameId, CTL_BTN_STYLE_ENTER)) {
            FrameRegisterKey(hdr.frameId, CTL_KEY_ENTER, 0);
            FrameRegisterKey(hdr.frameId, CTL_KEY_PAD_ENTER, 0);
            FrameRegisterKey(hdr.frameId, CTL_KEY_SPACE, 0);
        }
        // Registers the same keys as the enter style, but both Enter keys get priority here.
        if (FrameTestStyles(hdr.frameId, CTL_BTN_STYLE_DEFAULT)) {
            FrameRegisterKey(hdr.frameId, CTL_KEY_ENTER, FRAME_KEY_PRIORITY);
            FrameRegisterKey(hdr.frameId, CTL_KEY_PAD_ENTER, FRAME_KEY_PRIORITY);
            FrameRegisterKey(hdr.frameId, CTL_KEY_SPACE, 0);
        }
        if (FrameTestStyles(hdr.frameId, CTL_BTN_STYLE_CANCEL))
            FrameRegisterKey(hdr.frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
        break;
    }
    case FRAME_MSG_DESTROY: {
        BtnRecord *record = Record(hdr);
        // Must come before Destroy, which ends the record that holds the handle.
        HandleCloseSafe(record->imageList);
        CtlInstance<BtnRecord>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_SHOW: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_GAMEPAD_FOCUS_BUTTON:
        if (((const FrameGamepadFocusButtonMsg *)data)->action == 1) {
            Click(hdr.frameId, Record(hdr));
            if (out) *(i32 *)out = 1;
        }
        break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {4, 4, 4, 4}; return 0;
    // The key is not examined: a key-down that reaches the button is a click, so the registered
    // keys decide what triggers it.
    case FRAME_MSG_KEY_DOWN: Click(hdr.frameId, Record(hdr)); break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        BtnRecord *record = Record(hdr);
        if (FrameIsEnabled(hdr.frameId) && !(record->state & STATE_PUSHED))
            SetPushed(hdr.frameId, record, true);
        // With this style the click belongs to the press, and the release below only lifts the
        // button.
        if (FrameTestStyles(hdr.frameId, CTL_BTN_STYLE_CLICK_ON_DOWN)) Click(hdr.frameId, record);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (!(mouse.buttonState & 1)) break;
        // A disabled button cannot be pushed by dragging over it, but moving off it still clears
        // the pushed state.
        if (mouse.over && !FrameIsEnabled(hdr.frameId)) break;
        SetPushed(hdr.frameId, Record(hdr), mouse.over != 0);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        BtnRecord *record = Record(hdr);
        // Dragging off the button has already cleared the pushed state, so a release outside does
        // not click.
        if (mouse.button != 0 || !(record->state & STATE_PUSHED)) break;
        SetPushed(hdr.frameId, record, false);
        if (mouse.over && !FrameTestStyles(hdr.frameId, CTL_BTN_STYLE_CLICK_ON_DOWN))
            Click(hdr.frameId, record);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(hdr.frameId, Record(hdr), measure);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(hdr.frameId, LAYER_MARK_MASK | LAYER_TEXT_MASK);
        FrameUpdatePosition(hdr.frameId);
        break;
    case FRAME_MSG_STRING: {
        BtnRecord *record = Record(hdr);
        // The decoded text must be stored before RegisterHotKey, which reads the key from it. The
        // old key was removed when the new decoding was requested.
        record->caption.OnDecoded(((const FrameStringMsgData *)data)->text);
        FrameInvalidateLayers(hdr.frameId, LAYER_TEXT_MASK);
        FrameUpdatePosition(hdr.frameId);
        RegisterHotKey(hdr.frameId, record);
        break;
    }
    case FRAME_MSG_TIMER: {
        BtnRecord *record = Record(hdr);
        // A tick that arrives after the flash was stopped finds a period of 0 and is dropped, so
        // the caption stays visible.
        if (((const FrameMsgTimer *)data)->code != 0 || record->flashPeriod == 0) break;
        record->state ^= STATE_FLASH;
        FrameTimerSet(hdr.frameId, 0, record->flashPeriod);
        FrameInvalidateLayers(hdr.frameId, LAYER_TEXT_MASK);
        break;
    }
    case FRAME_MSG_LANGUAGE: {
        BtnRecord *record = Record(hdr);
        // Has to run before Redecode, while the old caption still yields the old key. The new key
        // follows with FRAME_MSG_STRING.
        if (record->caption.IsDecoded()) UnregisterHotKey(hdr.frameId, record);
        record->caption.Redecode(hdr.frameId, 0);
        break;
    }
    case CTL_BTN_MSG_PRESS:
        if (!(Record(hdr)->state & STATE_PUSHED)) Click(hdr.frameId, Record(hdr));
        break;
    case CTL_BTN_MSG_SET_CHECKED: SetChecked(hdr.frameId, Record(hdr), data != nullptr); break;
    case CTL_BTN_MSG_IS_CHECKED:
        ASSERTMSG(out, "checked");
        *(u32 *)out = Record(hdr)->state & STATE_CHECKED ? 1 : 0;
        break;
    case CTL_BTN_MSG_IS_PUSHED:
        ASSERTMSG(out, "pushed");
        *(u32 *)out = Record(hdr)->state & STATE_PUSHED ? 1 : 0;
        break;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        Record(hdr)->imageIndex = (u32)(unsigned_ptr)data;
        FrameInvalidateLayers(hdr.frameId, LAYER_MARK_MASK);
        break;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        BtnRecord *record = Record(hdr);
        HandleCloseSafe(record->imageList);
        // The button keeps a duplicate, so the caller still owns the handle it passed and closes
        // it itself.
        record->imageList = data ? (HFrameImageList)HandleDuplicate(data) : nullptr;
        FrameInvalidateLayers(hdr.frameId, LAYER_MARK_MASK);
        FrameUpdatePosition(hdr.frameId);
        break;
    }
    case CTL_BTN_MSG_SET_CODED_TEXT: {
        ASSERTMSG(data, "codedText");
        BtnRecord *record = Record(hdr);
        // Nothing is registered again here; that waits for the decoded text in FRAME_MSG_STRING.
        UnregisterHotKey(hdr.frameId, record);
        record->caption.SetCoded(hdr.frameId, (const wchar *)data, 0);
        break;
    }
    case CTL_BTN_MSG_FLASH: Flash(hdr.frameId, Record(hdr), (const float *)data); break;
    case CTL_BTN_MSG_SET_TEXT: {
        ASSERTMSG(data, "text");
        BtnRecord *record = Record(hdr);
        UnregisterHotKey(hdr.frameId, record);
        // Plain text needs no decoding, so the redraw, the new layout and the hot key follow at
        // once.
        record->caption.SetPlain((const wchar *)data);
        FrameInvalidateLayers(hdr.frameId, LAYER_TEXT_MASK);
        FrameUpdatePosition(hdr.frameId);
        RegisterHotKey(hdr.frameId, record);
        break;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: DrawCaption(hdr.frameId, *(const FrameTextMsgData *)data); break;
    }
    // A click may have led the parent to destroy the frame, and the base procedure must not be
    // called for it then.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlBtnSetCodedText(u32 frameId, const wchar *codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "codedText");
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

void CtlBtnSetText(u32 frameId, const wchar *text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_TEXT, (void *)text, nullptr);
}
