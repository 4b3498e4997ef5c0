// The text button.
#include "engine/controls/ctltextbtn.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbuf.h"
#include "engine/gr/grmodel.h"

namespace {

// Set by a press with mouse button 0 or a click key, and cleared by the release or by dragging
// off. A release clicks only while it is set.
constexpr u32 FLAG_PRESSED = 0x1;
constexpr u32 LAYER_TEXT = 6;
constexpr u32 HAND_CURSOR = 1;

// Per-frame state, made on FRAME_MSG_CREATE and gone after FRAME_MSG_DESTROY. Handlers look it up
// through Record for each message.
struct TextBtnRecord {
    u32 flags;
    CtlTextBuffer caption;
    u32 normalColor = 0xff64beeb;
    u32 hoverColor = 0xff78d2ff;
    u32 fontFlags = 0x100;
    // Filled by Paint under CTL_TEXTBTN_STYLE_KEEP_MODELS alone. The record owns these handles, so
    // CloseModels must run before the array is refilled or the record is destroyed.
    TArray<HGrModel> models{64};
    // Zero means no override. Another value replaces the normal or hover colour on the held
    // models.
    u32 modelColor;
};

TextBtnRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<TextBtnRecord>(hdr);
}

void CloseModels(TextBtnRecord *record) {
    for (u32 i = 0; i < record->models.Count(); ++i) HandleClose(record->models[i]);
    // Emptying the array keeps a later call from closing the same handles twice.
    record->models.Truncate(0);
}

// Press handlers click when this is true and release handlers when it is false, so a press and its
// release give one click, not two.
bool ClickOnPress(u32 frameId) {
    return FrameTestStyles(frameId, CTL_TEXTBTN_STYLE_CLICK_ON_PRESS);
}

bool IsClickKey(u32 key) {
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_PAD_ENTER;
}

void Paint(u32 frameId, TextBtnRecord *record, const FramePaintData &paint) {
    const wchar *text = record->caption.Decoded();
    if (!text || !(paint.layers & (1u << LAYER_TEXT))) return;
    // The colour is chosen at paint time, which is why a hover change needs no more than a redraw.
    const u32 color = FrameIsMouseOver(frameId) ? record->hoverColor : record->normalColor;
    if (!FrameTestStyles(frameId, CTL_TEXTBTN_STYLE_KEEP_MODELS)) {
        FrameAddText(frameId, text, (u32)-1, {0, 0, paint.width, paint.height}, 4, -1, record->fontFlags,
                     color, nullptr, nullptr, LAYER_TEXT);
        return;
    }
    // The latest paint's models replace the held ones.
    CloseModels(record);
    FrameAddText(frameId, text, (u32)-1, {0, 0, paint.width, paint.height}, 4, -1, record->fontFlags, color,
                 nullptr, &record->models, LAYER_TEXT);
    // New models come with the normal or hover colour, so the override has to be put on again
    // after each paint.
    if (record->modelColor) {
        for (u32 i = 0; i < record->models.Count(); ++i)
            GrModelSetColor(record->models[i], record->modelColor);
    }
}

void Redraw(u32 frameId) {
    FrameInvalidate(frameId);
}

// The parent may destroy the button while it handles this, so callers finish with the record
// first.
void Click(u32 frameId, unsigned_ptr doubleClick) {
    FrameNotifyParent(frameId, FRAME_NOTIFY_EX, 0, doubleClick);
}

} // namespace

i32 CtlTextBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        TextBtnRecord *record = CtlInstance<TextBtnRecord>::Create(hdr);
        // data points to the text pointer. With null the buffer stays empty, and the button paints
        // nothing and measures 0 by 0 until a caption is set.
        if (const wchar *coded = *(const wchar **)data) record->caption.SetCoded(hdr.frameId, coded, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        FrameSetCursor(hdr.frameId, HAND_CURSOR);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The handles are reached through the record, so they are closed before it goes.
        CloseModels(Record(hdr));
        CtlInstance<TextBtnRecord>::Destroy(hdr);
        return 0;
    case FRAME_MSG_PAINT: Paint(hdr.frameId, Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const wchar *text = Record(hdr)->caption.Decoded();
        *measure.size = text ? FrameMeasureText(hdr.frameId, text, (u32)-1,
                                                {0, 0, measure.availWidth, measure.availHeight}, 0, -1,
                                                Record(hdr)->fontFlags, nullptr)
                             : FrameVec2{0, 0};
        break;
    }
    case FRAME_MSG_STRING: {
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        Record(hdr)->caption.OnDecoded(string.text);
        Redraw(hdr.frameId);
        // A pending caption measures 0 by 0, so its arrival changes the size as well as the
        // picture.
        FrameUpdatePosition(hdr.frameId);
        if (FrameIsValid(hdr.frameId)) FrameNotifyParent(hdr.frameId, 8, string.param, 0);
        break;
    }
    case FRAME_MSG_LANGUAGE:
        // A plain caption (0) stays, and a pending one (-1) is already being decoded. For a coded
        // caption of 5 characters the start is 6: Redecode cuts back to those 6 entries, and
        // Decoded gives null until the new text arrives.
        if (Record(hdr)->caption.m_decodedStart > 0) Record(hdr)->caption.Redecode(hdr.frameId, 0);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        Record(hdr)->flags |= FLAG_PRESSED;
        if (ClickOnPress(hdr.frameId)) Click(hdr.frameId, mouse.doubleClick);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (!(mouse.buttonState & 1)) break;
        TextBtnRecord *record = Record(hdr);
        // Dragging off with the mouse button held disarms the click, and dragging back arms it
        // again.
        record->flags = mouse.over ? record->flags | FLAG_PRESSED : record->flags & ~FLAG_PRESSED;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        TextBtnRecord *record = Record(hdr);
        if (mouse.button != 0 || !(record->flags & FLAG_PRESSED)) break;
        // Cleared before the click, because the record may be gone after it.
        record->flags &= ~FLAG_PRESSED;
        if (mouse.over && !ClickOnPress(hdr.frameId)) Click(hdr.frameId, 0);
        break;
    }
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        if (!IsClickKey(key.key)) break;
        Record(hdr)->flags |= FLAG_PRESSED;
        if (ClickOnPress(hdr.frameId)) Click(hdr.frameId, 0);
        // A click key press stops here and does not reach the base class. Other keys do, and so
        // does the release.
        return 0;
    }
    case FRAME_MSG_KEY_UP: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        TextBtnRecord *record = Record(hdr);
        if (!IsClickKey(key.key) || !(record->flags & FLAG_PRESSED)) break;
        record->flags &= ~FLAG_PRESSED;
        if (!ClickOnPress(hdr.frameId)) Click(hdr.frameId, 0);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        Redraw(hdr.frameId);
        // data carries the hover value itself, not a pointer to it.
        FrameNotifyParent(hdr.frameId, 7, (u32)(unsigned_ptr)data, 0);
        break;
    case FRAME_MSG_KEY_FOCUS: Redraw(hdr.frameId); break;
    case CTL_TEXTBTN_MSG_CLICK:
        // A request during a press is dropped, so that it adds no second click to the one the
        // press gives.
        if (!(Record(hdr)->flags & FLAG_PRESSED)) Click(hdr.frameId, 0);
        break;
    case CTL_TEXTBTN_MSG_GET_COLOR:
        if (out) *(u32 *)out = Record(hdr)->normalColor;
        break;
    case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
        if (out) *(u32 *)out = Record(hdr)->hoverColor;
        break;
    case CTL_TEXTBTN_MSG_GET_TEXT: {
        const CtlTextBtnTextData &buffer = *(const CtlTextBtnTextData *)data;
        const wchar *text = Record(hdr)->caption.Decoded();
        StrCopy(buffer.buffer, text ? text : u"", buffer.bufferChars);
        break;
    }
    case CTL_TEXTBTN_MSG_GET_TEXT_LENGTH: {
        ASSERTMSG(out, "textLen");
        const wchar *text = Record(hdr)->caption.Decoded();
        *(u32 *)out = text ? StrLen(text) : 0;
        break;
    }
    case CTL_TEXTBTN_MSG_SET_COLOR:
        Record(hdr)->normalColor = *(const u32 *)data;
        Redraw(hdr.frameId);
        break;
    case CTL_TEXTBTN_MSG_SET_TEXT_STYLE:
        // The value travels in the pointer itself, unlike the colours, which are read through it.
        // The flags also feed the measuring, hence the position update.
        Record(hdr)->fontFlags = (u32)(unsigned_ptr)data;
        Redraw(hdr.frameId);
        FrameUpdatePosition(hdr.frameId);
        break;
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
        Record(hdr)->hoverColor = *(const u32 *)data;
        Redraw(hdr.frameId);
        break;
    case CTL_TEXTBTN_MSG_SET_MODEL_COLOR: {
        TextBtnRecord *record = Record(hdr);
        record->modelColor = *(const u32 *)data;
        // Held models change colour at once without a repaint. The stored value serves the models
        // of the next paint.
        for (u32 i = 0; i < record->models.Count(); ++i)
            GrModelSetColor(record->models[i], record->modelColor);
        break;
    }
    case CTL_TEXTBTN_MSG_SET_CODED_TEXT:
        // Nothing is redrawn here, since there is no text to show yet. FRAME_MSG_STRING redraws
        // and measures again once the decoded caption arrives.
        Record(hdr)->caption.SetCoded(hdr.frameId, *(const wchar *const *)data, 0);
        break;
    case CTL_TEXTBTN_MSG_SET_TEXT: {
        const CtlTextBtnPlainData &plain = *(const CtlTextBtnPlainData *)data;
        // A plain caption is ready at once. "Start game" with maxChars 5 is stored as "Start" and
        // a terminator.
        Record(hdr)->caption.SetPlain(plain.text, plain.maxChars);
        Redraw(hdr.frameId);
        FrameUpdatePosition(hdr.frameId);
        break;
    }
    }
    // A parent notified above may have destroyed the frame, and the base class must not be called
    // for it then.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlTextBtnGetText(u32 frameId, wchar *text, u32 bufferChars) {
    ASSERTMSG(text, "text");
    // Leaves the caller an empty string even if the message goes unanswered.
    if (bufferChars) text[0] = 0;
    CtlTextBtnTextData data{text, bufferChars};
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &data, nullptr);
}

void CtlTextBtnSetFont(u32 frameId, u32 value) {
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_TEXT_STYLE, (void *)(unsigned_ptr)value, nullptr);
}

void CtlTextBtnSetCodedText(u32 frameId, const wchar *codedText) {
    ASSERTMSG(codedText, "codedText");
    // The handler reads through a pointer to the text pointer, so the address of the parameter is
    // sent.
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &codedText, nullptr);
}

void CtlTextBtnSetText(u32 frameId, const wchar *text, u32 maxChars) {
    ASSERTMSG(text, "text");
    // The text needs no terminator if it has at least maxChars characters.
    CtlTextBtnPlainData data{text, maxChars};
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_TEXT, &data, nullptr);
}
