// The selectable text.
#include "engine/controls/ctltextsel.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbuf.h"
#include "engine/gr/grbuild.h"

#include <algorithm>
#include <cstdio>

namespace {

// Runs one selectable text item of a list: its message procedure keeps the text, the number column
// and the selection state, and paints and measures from them. Coded text goes to the decoder and
// comes back later as FRAME_MSG_STRING; until then Decoded() gives null and no text is drawn.
// Painting sends draw messages back to the frame itself, so a procedure layered over this one can
// replace the text, the number or the highlight. Mouse input does not change the selection here:
// it notifies the parent, which answers with the select and deselect messages.
constexpr u32 LAYER_BACK = 0;
constexpr u32 LAYER_TEXT = 6;
constexpr u32 LAYER_BACK_MASK = 1u << LAYER_BACK;
constexpr u32 LAYER_TEXT_MASK = 1u << LAYER_TEXT;

// State of one item. m_selected changes in the select and deselect messages, while m_selectable
// gates the mouse notifications and the highlight.
struct TextSelRecord {
    u32 frameId;
    u32 m_selected;
    u32 m_selectable;
    CtlTextBuffer text; // its decodedStart is the resolved offset: -1 none, 0 plain
    u32 layoutFlags;
    i32 number;
    float columnWidth;
};

TextSelRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<TextSelRecord>(hdr);
}

// Default drawing for both the text and the number message. The grey depends on the enabled state,
// which is why FRAME_MSG_ENABLE invalidates the text layer.
void DrawText(u32 frameId, const FrameTextMsgData &text) {
    const u32 color = FrameIsEnabled(frameId) ? 0 : 0xFF808080;
    FrameAddText(frameId, text.text, text.textStyle, text.rect, text.value1, -1, text.value2, color,
                 (FrameTextParams *)text.data, (TArray<HGrModel> *)text.models, LAYER_TEXT);
}

// Draws the background in one of three greys: lightest when selected and under the mouse, middle
// when selected, darkest when only under the mouse. Otherwise nothing is added to the layer.
void Highlight(u32 frameId, const TextSelRecord *record, const FramePaintData &paint) {
    if (!(paint.layers & LAYER_BACK_MASK) || !record->m_selectable) return;
    const bool over = FrameIsMouseOver(frameId);
    u32 color;
    if (record->m_selected)
        color = over ? 0xFF969696 : 0xFF808080;
    else if (over)
        color = 0xFF404040;
    else
        return;
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, 0x3E0, 0);
    FrameAddTexture(frameId, paint.frame, material, {1, 1}, {0, 0}, LAYER_BACK, nullptr);
    HandleClose(material);
}

void Paint(u32 frameId, const TextSelRecord *record, const FramePaintData &paint) {
    if (paint.layers & LAYER_TEXT_MASK) {
        const FrameRect &r = paint.client;
        float left = r.x0;
        if (record->number != -1) {
            // The column is cut at the right edge: with a client from 0 to 100, a column of 30
            // leaves 30 to 100 for the text, and a column of 120 leaves it no width.
            left = std::min(r.x0 + record->columnWidth, r.x1);
            // The longest result, "-2147483648", needs 12 characters with its terminator, so 16
            // suffice here and in the widened copy below.
            char digits[16];
            snprintf(digits, sizeof(digits), "%i", record->number);
            wchar number[16];
            u32 i = 0;
            for (; digits[i]; ++i) number[i] = (wchar)digits[i];
            number[i] = 0;
            FrameSendTextMessage(frameId, CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER, number, (u32)-1,
                                 {r.x0, r.y0, left, r.y1}, 0, 0, 0, nullptr, nullptr);
            // The handler of the message may have destroyed the frame, and the record with it, so
            // nothing of the record may be read before this check.
            if (!FrameIsValid(frameId)) return;
        }
        if (const wchar *text = record->text.Decoded()) {
            FrameSendTextMessage(frameId, CTL_TEXTSELECTABLE_MSG_DRAW_TEXT, text, (u32)-1,
                                 {left, r.y0, r.x1, r.y1}, record->layoutFlags, 0, 0, nullptr, nullptr);
            if (!FrameIsValid(frameId)) return;
        }
    }
    // Sent whichever layers are being painted; the handler tests the layer mask itself.
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_DRAW_EXTRA, (void *)&paint, nullptr);
}

// Without decoded text a single-line item still claims one line of height, so it does not collapse
// while decoding runs; other items without text measure zero unless they show a number.
FrameVec2 Measure(u32 frameId, const TextSelRecord *record, const FrameMsgMeasure &measure) {
    const float line = FrameGetTextHeight(frameId);
    FrameVec2 size{0, 0};
    if (const wchar *text = record->text.Decoded())
        size = FrameMeasureText(frameId, text, (u32)-1, {0, 0, measure.availWidth, measure.availHeight},
                                record->layoutFlags, -1, 0, nullptr);
    else if (FrameTestStyles(frameId, CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE))
        size = {0, std::min(line, measure.availHeight)};
    if (record->number != -1) {
        // The column is added and the sum cut to the room: text 50 wide with a column of 30 gives
        // 80, or 70 when only 70 is available. The height is then at least one line, limited by
        // the room.
        size.x = std::min(size.x + record->columnWidth, measure.availWidth);
        size.y = std::max(size.y, std::min(line, measure.availHeight));
    }
    return size;
}

// For changes of the text itself, which can alter the item's size as well as its picture.
void Changed(u32 frameId) {
    FrameInvalidateLayers(frameId, LAYER_TEXT_MASK);
    FrameInvalidatePosition(frameId);
}

// Base-0 unsigned number at *s, saturating; *s is moved past it.
u32 ReadNumber(const wchar *&s) {
    u32 base = 10;
    // The 0x prefix counts only when a hexadecimal digit follows; "0xg" reads as 0 and stops at
    // the x. The tests run left to right, so nothing past the terminator is read.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
        ((s[2] >= '0' && s[2] <= '9') || ((s[2] | 0x20) >= 'a' && (s[2] | 0x20) <= 'f'))) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    u64 value = 0;
    for (;; ++s) {
        u32 digit;
        if (*s >= '0' && *s <= '9')
            digit = *s - '0';
        else if (base == 16 && (*s | 0x20) >= 'a' && (*s | 0x20) <= 'f')
            digit = (*s | 0x20) - 'a' + 10;
        else
            break;
        // An 8 or 9 ends an octal number: "08" gives 0 and leaves *s at the 8, which the caller
        // then reads as a number of its own. A call that starts on a digit consumes at least that
        // one, so the caller's loop advances.
        if (digit >= base) break;
        // The 64-bit product cannot overflow because the value is held at 0xFFFFFFFF after each
        // digit; 4294967295 and 4294967296 therefore read as the same number.
        value = std::min<u64>(value * base + digit, 0xFFFFFFFFu);
    }
    return (u32)value;
}

bool IsDigit(wchar c) {
    return c >= '0' && c <= '9';
}

} // namespace

i32 CtlTextNaturalCompare(const wchar *str1, const wchar *str2) {
    ASSERTMSG(str1, "str1");
    ASSERTMSG(str2, "str2");
    // The last pair of numbers read. Its difference is held back and decides only once the text
    // after it has proved equal: "9b" against "10a" answers 1 because b follows a, while "9b"
    // against "10b" answers -1.
    u32 na = 0, nb = 0;
    const wchar *a = str1, *b = str2;
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // The held pair must decide before the next two numbers overwrite it: "2 5" against
            // "10 1" ends here with -1, and the 5 and 1 are not read.
            if (na != nb) return na > nb ? 1 : -1;
            na = ReadNumber(a);
            nb = ReadNumber(b);
            continue;
        }
        // Also taken when just one side is at a digit or at its end; the terminator is 0, so a
        // string that is a prefix of the other sorts first.
        if (*a != *b) return *a > *b ? 1 : -1;
        if (!*a) return na == nb ? 0 : na > nb ? 1 : -1;
        ++a;
        ++b;
    }
}

i32 CtlTextSelectableProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        TextSelRecord *record = CtlInstance<TextSelRecord>::Create(hdr);
        record->frameId = frameId;
        record->m_selectable = 1;
        // Marks the text as not decoded. A 0 would mean plain text, and FRAME_MSG_STRING ignores
        // its answer for plain text.
        record->text.m_decodedStart = -1;
        record->number = -1;
        record->layoutFlags = FrameTestStyles(frameId, CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
        if (const wchar *coded = *(const wchar **)data) record->text.SetCoded(frameId, coded, 0);
        // The message makes the kept coded text decode again, so the item follows a change of
        // language.
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<TextSelRecord>::Destroy(hdr); return 0;
    case FRAME_MSG_LANGUAGE: Record(hdr)->text.Redecode(frameId, 0); break;
    case FRAME_MSG_STRING: {
        TextSelRecord *record = Record(hdr);
        // An answer can arrive after the text was cleared or replaced by plain text; it is dropped
        // then.
        if (record->text.m_decodedStart == 0 || record->text.IsEmpty()) break;
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        // Cuts off the previous decoding and keeps the coded text in front of it, which later
        // decodings and the comparison in the set messages still need.
        if (record->text.IsDecoded()) record->text.m_text.Truncate((u32)record->text.m_decodedStart);
        record->text.OnDecoded(string.text);
        Changed(frameId);
        FrameNotifyParent(frameId, 9, string.param, 0);
        break;
    }
    case FRAME_MSG_PAINT: Paint(frameId, Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {1, 2, 1, 0}; return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(frameId, Record(hdr), measure);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        TextSelRecord *record = Record(hdr);
        if (mouse.button != 0 || !record->m_selectable) break;
        // Only asks for the selection; m_selected stays as it is until the parent sends the select
        // message.
        if (!record->m_selected) {
            FrameNotifyParent(frameId, 7, 0, 0);
            // The parent may destroy the item while handling the notification.
            if (!FrameIsValid(frameId)) return 0;
        }
        if (!FrameTestStyles(frameId, CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE))
            FrameNotifyParent(frameId, 8, 0, (unsigned_ptr)&mouse);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Releasing the button away from the item does not activate it.
        if (mouse.button == 0 && mouse.over && Record(hdr)->m_selectable &&
            FrameTestStyles(frameId, CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE))
            FrameNotifyParent(frameId, 8, 0, (unsigned_ptr)&mouse);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const TextSelRecord *record = Record(hdr);
        // Repeats with further mouse moves until the parent has selected the item.
        if (((const FrameMouseMsg *)data)->over && record->m_selectable && !record->m_selected &&
            FrameTestStyles(frameId, CTL_TEXTSELECTABLE_STYLE_SELECT_ON_HOVER))
            FrameNotifyParent(frameId, 7, 0, 0);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The highlight depends on the mouse; an item that cannot be selected draws none and needs
        // no repaint.
        if (Record(hdr)->m_selectable) FrameInvalidate(frameId);
        break;
    case FRAME_MSG_ENABLE:
        FrameInvalidateLayers(frameId, LAYER_TEXT_MASK);
        // Null data means the frame is being disabled. The item stays selected until the parent
        // answers with the deselect message.
        if (!data && Record(hdr)->m_selected) FrameNotifyParent(frameId, 6, 0, 0);
        break;
    case CTL_TEXTSELECTABLE_MSG_DESELECT: {
        TextSelRecord *record = Record(hdr);
        ASSERTMSG(record->m_selected, "m_selected");
        record->m_selected = 0;
        FrameInvalidate(frameId);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_SELECT: {
        TextSelRecord *record = Record(hdr);
        ASSERTMSG(!record->m_selected, "!m_selected");
        ASSERTMSG(record->m_selectable, "m_selectable");
        record->m_selected = 1;
        FrameInvalidate(frameId);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_GET_NUMBER: {
        ASSERTMSG(out, "number");
        const TextSelRecord *record = Record(hdr);
        *(CtlTextSelectableNumber *)out = {record->number, record->columnWidth};
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE:
        ASSERTMSG(out, "selectable");
        *(u32 *)out = Record(hdr)->m_selectable;
        break;
    case CTL_TEXTSELECTABLE_MSG_IS_SELECTED:
        ASSERTMSG(out, "selected");
        *(u32 *)out = Record(hdr)->m_selected;
        break;
    case CTL_TEXTSELECTABLE_MSG_GET_TEXT: {
        ASSERTMSG(out, "unencodedText");
        TArray<wchar> &text = *(TArray<wchar> *)out;
        const wchar *decoded = Record(hdr)->text.Decoded();
        if (!decoded) decoded = u"";
        // The count includes the terminator, so the receiver gets an array of at least one
        // character.
        text.Copy(decoded, StrLen(decoded) + 1);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_NUMBER: {
        const CtlTextSelectableNumber &number = *(const CtlTextSelectableNumber *)data;
        TextSelRecord *record = Record(hdr);
        if (number.number == record->number && number.columnWidth == record->columnWidth) break;
        record->number = number.number;
        record->columnWidth = number.columnWidth;
        FrameInvalidateLayers(frameId, LAYER_TEXT_MASK);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE: {
        TextSelRecord *record = Record(hdr);
        // Brought to 0 or 1 so that the comparison with the stored flag does not see two different
        // non-zero values as a change.
        const u32 selectable = data ? 1 : 0;
        if (selectable == record->m_selectable) break;
        record->m_selectable = selectable;
        FrameInvalidate(frameId);
        if (!selectable && record->m_selected) FrameNotifyParent(frameId, 6, 0, 0);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT:
    case CTL_TEXTSELECTABLE_MSG_SET_TEXT: {
        TextSelRecord *record = Record(hdr);
        const wchar *text = (const wchar *)data;
        if (!text) {
            record->text.Clear();
            Changed(frameId);
            break;
        }
        const bool coded = hdr.msgId == CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT;
        const wchar *stored = record->text.First();
        // Equal characters count as the same text only when the kind matches too: "abc" held as
        // plain text and now set as coded text must still be decoded.
        const bool same = stored && StrCmp(stored, text) == 0 && (record->text.m_decodedStart == 0) == !coded;
        if (same) break;
        if (coded) {
            record->text.SetCoded(frameId, text, 0);
        } else {
            record->text.SetPlain(text);
        }
        Changed(frameId);
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: DrawText(frameId, *(const FrameTextMsgData *)data); break;
    case CTL_TEXTSELECTABLE_MSG_DRAW_EXTRA:
        Highlight(frameId, Record(hdr), *(const FramePaintData *)data);
        break;
    }
    // The parent or a draw handler may have destroyed the frame above, so the base procedure is
    // called only for a living one.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

u32 CtlTextSelectableIsSelectable(u32 frameId) {
    u32 value = 0;
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE, nullptr, &value);
    return value;
}

u32 CtlTextSelectableIsSelected(u32 frameId) {
    u32 value = 0;
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_IS_SELECTED, nullptr, &value);
    return value;
}

void CtlTextSelectableGetText(u32 frameId, TArray<wchar> *unencodedText) {
    ASSERTMSG(unencodedText, "unencodedText");
    // Leaves an empty, terminated string even when the frame does not answer, which
    // CtlTextSelectableSortByText relies on for its two pointers.
    unencodedText->Copy(u"", 1);
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_GET_TEXT, nullptr, unencodedText);
}

void CtlTextSelectableSetNumber(u32 frameId, i32 number, float columnWidth) {
    CtlTextSelectableNumber data{number, columnWidth};
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_SET_NUMBER, &data, nullptr);
}

i32 CtlTextSelectableSortByText(u32 itemA, u32 itemB) {
    TArray<wchar> a, b;
    CtlTextSelectableGetText(itemA, &a);
    CtlTextSelectableGetText(itemB, &b);
    // The three-way answer is reduced to a flag: equal texts give 0, just like texts already in
    // order.
    return CtlTextNaturalCompare(a.Ptr(), b.Ptr()) > 0;
}
