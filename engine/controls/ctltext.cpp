// The text label.
#include "engine/controls/ctltext.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltextbuf.h"
#include "engine/gr/grmodel.h"

namespace {

// Shows a text label whose string is either plain or coded. Coded text is handed to the buffer,
// and its decoded form comes in through FRAME_MSG_STRING, which redraws the label, updates its
// position and tells the parent. Plain text takes effect at once. The style at creation picks one
// of two records: the plain one just adds its text when painted, the other also keeps the
// resulting models so that they can be recoloured later. The CtlText functions at the end are
// wrappers that send the class messages.
constexpr u32 LAYER_TEXT = 6;
constexpr u32 LAYER_TEXT_MASK = 1u << LAYER_TEXT;

// The plain record; the model variant keeps its text models.
struct TextRecord {
    // Virtual because FRAME_MSG_DESTROY deletes through this base type; the model variant must
    // still close its models.
    virtual ~TextRecord() = default;
    virtual void Paint(u32 frameId, const FramePaintData &paint);

    CtlTextBuffer m_buffer;
    u32 m_color = 0;
    u32 m_textFlags = 0;
};

struct TextModelRecord final : TextRecord {
    ~TextModelRecord() override { CloseModels(); }
    void Paint(u32 frameId, const FramePaintData &paint) override;
    // Emptying the list after closing makes a second call harmless, as when a paint is followed by
    // the destructor.
    void CloseModels() {
        for (u32 i = 0; i < m_models.Count(); ++i) HandleClose(m_models[i]);
        m_models.Truncate(0);
    }

    TArray<HGrModel> m_models{64};
    u32 m_modelColor = 0xFFFFFFFF;
};

// Painting and measuring both use these flags, so the measured size fits what is drawn. Styles add
// up: centred both ways on a single line gives 1 + 4 + 16 = 21.
u32 LayoutFlags(u32 frameId) {
    u32 flags = 0;
    if (FrameTestStyles(frameId, CTLTEXT_STYLE_CENTER_H)) flags |= 1;
    if (FrameTestStyles(frameId, CTLTEXT_STYLE_RIGHT)) flags |= 2;
    if (FrameTestStyles(frameId, CTLTEXT_STYLE_BOTTOM)) flags |= 8;
    if (FrameTestStyles(frameId, CTLTEXT_STYLE_CENTER_V)) flags |= 4;
    if (FrameTestStyles(frameId, CTLTEXT_STYLE_SINGLE_LINE)) flags |= 16;
    return flags;
}

void TextRecord::Paint(u32 frameId, const FramePaintData &paint) {
    const wchar *text = m_buffer.Decoded();
    if (!text || !(paint.layers & LAYER_TEXT_MASK)) return;
    FrameAddText(frameId, text, (u32)-1, {0, 0, paint.width, paint.height}, LayoutFlags(frameId), -1,
                 m_textFlags, m_color, nullptr, nullptr, LAYER_TEXT);
}

void TextModelRecord::Paint(u32 frameId, const FramePaintData &paint) {
    // Closed before the early return, so a label that has lost its text keeps no old models, and
    // the list holds just those of this paint.
    CloseModels();
    const wchar *text = m_buffer.Decoded();
    if (!text || !(paint.layers & LAYER_TEXT_MASK)) return;
    FrameAddText(frameId, text, (u32)-1, {0, 0, paint.width, paint.height}, LayoutFlags(frameId), -1,
                 m_textFlags, m_color, nullptr, &m_models, LAYER_TEXT);
    // Models from a new paint have not had m_modelColor applied yet, so it is set again each time.
    for (u32 i = 0; i < m_models.Count(); ++i) GrModelSetColor(m_models[i], m_modelColor);
}

// Valid between FRAME_MSG_CREATE, which fills the slot, and FRAME_MSG_DESTROY, which clears it.
TextRecord *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(*hdr.param, "*hdr.param");
    return (TextRecord *)*hdr.param;
}

// Replaces what the array held; a null text leaves it empty.
void CopyOut(TArray<wchar> *out, const wchar *text, u32 count) {
    out->Truncate(0);
    if (text) out->AddCount(text, count);
}

// For changes that can alter the label's size as well as its look.
void TextChanged(u32 frameId) {
    FrameInvalidateLayers(frameId, LAYER_TEXT_MASK);
    FrameUpdatePosition(frameId);
}

} // namespace

i32 CtlTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        TextRecord *record =
            FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL) ? NEW(TextModelRecord) : NEW(TextRecord);
        *hdr.param = record;
        // The record is already in its slot here, so a message that arrives from now on finds it.
        // The initial text is optional.
        if (const wchar *coded = *(const wchar **)data) record->m_buffer.SetCoded(hdr.frameId, coded, 0);
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        // Needed for the FRAME_MSG_LANGUAGE case below, which decodes the text again.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete Record(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: Record(hdr)->Paint(hdr.frameId, *(const FramePaintData *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const wchar *text = Record(hdr)->m_buffer.Decoded();
        // Without text a single-line label still claims the height of one line, while other labels
        // take no room.
        if (!text) {
            *measure.size = {0, FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_SINGLE_LINE)
                                    ? FrameGetTextHeight(hdr.frameId)
                                    : 0.0f};
        } else {
            *measure.size =
                FrameMeasureText(hdr.frameId, text, (u32)-1, {0, 0, measure.availWidth, measure.availHeight},
                                 LayoutFlags(hdr.frameId), -1, Record(hdr)->m_textFlags, nullptr);
        }
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(hdr.frameId);
        FrameUpdatePosition(hdr.frameId);
        break;
    case FRAME_MSG_STRING: {
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        Record(hdr)->m_buffer.OnDecoded(string.text);
        TextChanged(hdr.frameId);
        // Comes after the buffer and the layout are up to date, so a parent that reads the text or
        // destroys the label here finds it in order.
        FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, string.param, 0);
        break;
    }
    case FRAME_MSG_LANGUAGE:
        // TextChanged is not called here or for CTLTEXT_MSG_SET_CODED_TEXT; FRAME_MSG_STRING does
        // that when decoded text comes in.
        Record(hdr)->m_buffer.Redecode(hdr.frameId, ((const FrameLanguageMsgData *)data)->value);
        break;
    case CTLTEXT_MSG_GET_CODED_TEXT: {
        ASSERTMSG(out, "codedText");
        const CtlTextBuffer &buffer = Record(hdr)->m_buffer;
        CopyOut((TArray<wchar> *)out, buffer.First(), buffer.FirstCount());
        break;
    }
    case CTLTEXT_MSG_GET_COLOR:
        ASSERTMSG(out, "color");
        *(u32 *)out = Record(hdr)->m_color;
        break;
    case CTLTEXT_MSG_GET_DECODED_TEXT: {
        const wchar *text = Record(hdr)->m_buffer.Decoded();
        // The terminator is copied too: "abc" gives 4 elements and an empty string 1, whereas no
        // text at all gives 0.
        CopyOut((TArray<wchar> *)out, text, text ? StrLen(text) + 1 : 0);
        break;
    }
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        // The cast below holds just for records created with this style.
        ASSERTMSG(FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL),
                  "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        auto *record = (TextModelRecord *)Record(hdr);
        u32 color = *(const u32 *)data;
        if (color != record->m_modelColor) {
            record->m_modelColor = color;
            // Existing models are recoloured in place, without a repaint; later ones get the
            // colour in Paint.
            for (u32 i = 0; i < record->m_models.Count(); ++i) GrModelSetColor(record->m_models[i], color);
        }
        break;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        TextRecord *record = Record(hdr);
        u32 color = *(const u32 *)data;
        if (color != record->m_color) {
            record->m_color = color;
            // The colour does not affect measuring, so a repaint is enough.
            FrameInvalidateLayers(hdr.frameId, LAYER_TEXT_MASK);
        }
        break;
    }
    case CTLTEXT_MSG_SET_TEXT_FLAGS: {
        TextRecord *record = Record(hdr);
        // The flags travel in the pointer itself, whereas the two colour messages pass an address.
        // They also feed FrameMeasureText, so a change needs TextChanged.
        u32 flags = (u32)(unsigned_ptr)data;
        if (flags != record->m_textFlags) {
            record->m_textFlags = flags;
            TextChanged(hdr.frameId);
        }
        break;
    }
    case CTLTEXT_MSG_SET_CODED_TEXT:
        Record(hdr)->m_buffer.SetCoded(hdr.frameId, (const wchar *)data, 0);
        break;
    case CTLTEXT_MSG_SET_TEXT:
        Record(hdr)->m_buffer.SetPlain((const wchar *)data);
        // Plain text brings no FRAME_MSG_STRING to wait for, so the update happens here and the
        // parent is not notified.
        TextChanged(hdr.frameId);
        break;
    }
    // The parent may have destroyed the label during the notification in FRAME_MSG_STRING.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlTextGetCodedText(u32 frameId, TArray<wchar> *codedText) {
    ASSERTMSG(codedText, "codedText");
    // Emptied before sending, so the caller gets no stale text if the message goes unanswered.
    codedText->Truncate(0);
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, codedText);
}

void CtlTextGetDecodedText(u32 frameId, TArray<wchar> *decodedText) {
    ASSERTMSG(decodedText, "decodedText");
    decodedText->Truncate(0);
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

void CtlTextSetCodedText(u32 frameId, const wchar *codedText) {
    ASSERTMSG(codedText, "codedText");
    // The cast drops const to fit the message parameter; the handler reads the text as const
    // again.
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

void CtlTextSetText(u32 frameId, const wchar *text) {
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_TEXT, (void *)text, nullptr);
}
