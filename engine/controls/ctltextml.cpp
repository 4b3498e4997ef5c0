// The marked-up text control: its record, messages and the four walks (draw, measure, build children,
// collect anchors).
#include "engine/controls/ctltextml.h"
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/pool.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextbuf.h"

#include <cstring>

using namespace CtlTextMl;

namespace {

constexpr u32 LAYER_TEXT = 6;
// The child codes tell the kinds of children apart in FRAME_MSG_NOTIFY and AnchorText. They also
// settle what a child's user value means: an index for a button, the anchor value itself for an
// anchor picture.
constexpr u32 CODE_PICTURE = 0;
constexpr u32 CODE_ANCHOR_PICTURE = 1;
constexpr u32 CODE_ANCHOR_BUTTON = 2;

// The pool of anchor parameter records, built on first use and kept for the program's life.
CPool &AnchorPool() {
    static CPool s_pool;
    return s_pool;
}

// Per-frame state. The record owns what its three arrays refer to, and each array has its own
// release function, which FRAME_MSG_DESTROY calls before the record goes.
struct TextMlRecord {
    CtlTextBuffer buffer;
    u32 filter;
    u32 frameId;
    // The style each walk starts from. A change made through SetStyleValue also lays the text out
    // again.
    CtlTextMlStyle baseStyle;
    // Filled only for link-list controls. The texts are heap copies that live until the next
    // decoded text or the end of the control.
    TArray<CtlTextMlAnchor> anchors{32};
    // Each anchor button keeps an index into this list as its user value, so entries must not move
    // or be removed one at a time while the buttons exist.
    TArray<AnchorParam *> anchorParams{64};
    TArray<HGrMaterial> images{64};
};

TextMlRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<TextMlRecord>(hdr);
}

// What the snippet and image callbacks get as their untyped context. It lives on the stack of
// RunMarkup, so a callback must not keep its address.
struct WalkContext {
    TextMlRecord *record;
    u32 frameId;
    u32 layoutFlags;
    bool linkList;
};

// A run inside an anchor of a link-list control takes no place: consumed, nothing laid out.
bool SkipRun(const CtlTextMlStyle &style, const WalkContext &walk) {
    return style.inAnchor && walk.linkList;
}

// Anchor text is measured with the flags that its button later receives through CtlTextBtnSetFont,
// so the text fits the button's rectangle.
u32 RunFontFlags(const CtlTextMlStyle &style) {
    return style.inAnchor ? style.anchorTextFlags : style.textFlags;
}

// The three pointers are the walk's own variables. The text call reports the bounds, character
// count and pen through them, and so the next run can go on where this one ended.
FrameTextParams RunParams(FrameVec2 *pen, FrameRect *content, u32 *count) {
    return FrameTextParams{FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_PEN, content,
                           count, nullptr, pen};
}

void MeasureRun(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
                u32 *count, const wchar *text, const WalkContext &walk,
                TArray<FrameTextLine> *lines = nullptr) {
    // The length is read before the address of count goes into params, because the same variable
    // also takes the result.
    u32 n = *count;
    FrameTextParams params = RunParams(pen, content, count);
    // Line data is asked for only when anchor buttons are to be built, one from each line.
    if (lines) {
        params.flags |= FRAME_TEXT_PARAM_LINE_DATA;
        params.lineData = lines;
    }
    FrameMeasureText(walk.frameId, text, n, rect, walk.layoutFlags, style.textStyle, RunFontFlags(style),
                     &params);
}

void DrawSnippet(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
                 u32 *count, const wchar *text, void *context) {
    const WalkContext &walk = *(const WalkContext *)context;
    if (SkipRun(style, walk)) return;
    if (style.inAnchor) {
        // The anchor buttons draw anchor text.
        MeasureRun(style, rect, pen, content, count, text, walk);
        return;
    }
    // As in MeasureRun, count serves as both input and result, so its value is taken first.
    u32 n = *count;
    FrameTextParams params = RunParams(pen, content, count);
    FrameAddText(walk.frameId, text, n, rect, walk.layoutFlags, style.textStyle, style.textFlags,
                 style.textColor, &params, nullptr, LAYER_TEXT);
}

void MeasureSnippet(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
                    u32 *count, const wchar *text, void *context) {
    const WalkContext &walk = *(const WalkContext *)context;
    if (SkipRun(style, walk)) return;
    // Anchor and plain runs are both measured, so the size includes the places that the anchor
    // buttons will take.
    MeasureRun(style, rect, pen, content, count, text, walk);
}

void ChildSnippet(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
                  u32 *count, const wchar *text, void *context) {
    const WalkContext &walk = *(const WalkContext *)context;
    if (SkipRun(style, walk)) return;
    // Plain text needs no child frame, but it must be measured to place the anchors that follow
    // it.
    if (!style.inAnchor) {
        MeasureRun(style, rect, pen, content, count, text, walk);
        return;
    }
    // A button is one rectangle while an anchor may wrap, so each line gets its own button. An
    // anchor broken over two lines makes two buttons with the same value.
    TArray<FrameTextLine> lines{9};
    MeasureRun(style, rect, pen, content, count, text, walk, &lines);
    TextMlRecord *record = walk.record;
    // The control's link-press style becomes the button's click-on-press style, so the button
    // decides when a click is reported.
    const u32 styles =
        FrameTestStyles(walk.frameId, CTLTEXTML_STYLE_LINK_PRESS) ? CTL_TEXTBTN_STYLE_CLICK_ON_PRESS : 0;
    for (u32 i = 0; i < lines.Count(); ++i) {
        const FrameTextLine &line = lines[i];
        u32 button = FrameCreate(walk.frameId, styles, CODE_ANCHOR_BUTTON, CtlTextBtnProc, nullptr, nullptr);
        // Each button has its own parameter record, even when several belong to one anchor.
        // FreeAnchorParams returns them to the pool.
        auto *param = (AnchorParam *)AnchorPool().Alloc(sizeof(AnchorParam), "CtlTextMl::AnchorParam");
        param->value = style.anchorValue;
        // An anchor text longer than the fixed array is cut to fit.
        StrCopy(param->text, style.anchorText, arrsize(param->text));
        // The user value names the record by its place in the control's list.
        FrameSetUserData(button, record->anchorParams.Add(param));
        // line.text points into the run, so the drawn count, not a terminator, marks where the
        // line's caption ends.
        CtlTextBtnSetText(button, line.text, line.drawn);
        // 75 and 77 are the button's messages for its normal and hover colour. The button copies
        // both values, so a later change of the base style reaches it only when the children are
        // built again.
        CtlSendMsg75(button, &style.anchorColor);
        CtlSendMsg77(button, &style.anchorHoverColor);
        CtlTextBtnSetFont(button, style.anchorTextFlags);
        // Turns the line's corners into a position and a size: x0 = 10 and x1 = 60 give a button
        // 50 wide at 10.
        FrameSetPosition(button, {line.x0, line.y0}, {line.x1 - line.x0, line.y1 - line.y0});
    }
}

void CollectSnippet(const CtlTextMlStyle &style, const FrameRect &, FrameVec2 *, FrameRect *content,
                    u32 *count, const wchar *text, void *context) {
    const WalkContext &walk = *(const WalkContext *)context;
    *content = {0, 0, 0, 0};
    // Plain text is passed over. Since count is left as it is, the run counts as wholly consumed,
    // though nothing is laid out.
    if (!style.inAnchor) return;
    // The run is not terminated at count, so the copy gets one more character: a run of 4 takes 5,
    // with the terminator at index 4. FreeAnchors releases the copy.
    auto *copy = (wchar *)ALLOC((*count + 1) * (u32)sizeof(wchar));
    memcpy(copy, text, *count * sizeof(wchar));
    copy[*count] = 0;
    walk.record->anchors.Add(CtlTextMlAnchor{style.anchorValue, copy});
}

// Used for painting and measuring. The pictures are child frames made by ChildImage, so these
// walks have nothing to do for them.
void NoImage(const CtlTextMlStyle &, HGrMaterial, FrameVec2, FrameVec2, FrameVec2, FrameVec2, FrameVec2,
             void *) {}

void ChildImage(const CtlTextMlStyle &style, HGrMaterial material, FrameVec2 position, FrameVec2 size,
                FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize, void *context) {
    ASSERTMSG(context, "param");
    const WalkContext &walk = *(const WalkContext *)context;
    u32 picture = FrameCreate(walk.frameId, 0, style.inAnchor ? CODE_ANCHOR_PICTURE : CODE_PICTURE,
                              CtlImgProc, nullptr, nullptr);
    if (style.inAnchor) {
        FrameSetMouseFlags(picture, 0x11, 0);
        // A picture stores the anchor value directly and needs no parameter record. A button also
        // has to give access to the anchor's text, which is why it stores an index.
        FrameSetUserData(picture, style.anchorValue);
    } else {
        FrameSetMouseFlags(picture, 0, 0xFFFFFFFF);
    }
    // The view's size and position are passed as fractions of the whole art. A view 32 wide at x =
    // 64 in art 128 wide gives a size of 0.25 and an offset of 0.5. The art size must not be zero.
    CtlImgSetImageData image{material,
                             {viewSize.x / artSize.x, viewSize.y / artSize.y},
                             {viewPos.x / artSize.x, viewPos.y / artSize.y},
                             size};
    FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    FrameSetPosition(picture, position, size);
}

// Gathers the frame's styles once, so that all runs of a walk are laid out with the same flags.
WalkContext Walk(TextMlRecord *record, u32 frameId) {
    return WalkContext{record, frameId, FrameTestStyles(frameId, CTLTEXTML_STYLE_SINGLE_LINE) ? 16u : 0u,
                       FrameTestStyles(frameId, CTLTEXTML_STYLE_LINK_LIST) != 0};
}

// The buffer must hold a decoded text, since Decoded gives null otherwise; callers test IsDecoded
// first. extent may be null when the size is not wanted.
void RunMarkup(TextMlRecord *record, u32 frameId, const FrameRect &bounds, FrameRect *extent, ImageFunc image,
               SnippetFunc snippet) {
    WalkContext walk = Walk(record, frameId);
    Markup(record->baseStyle, FrameGetTextHeight(frameId), bounds, extent, record->buffer.Decoded(),
           record->images.Ptr(), record->images.Count(), image, snippet, &walk);
}

void FreeAnchorParams(TextMlRecord *record) {
    for (u32 i = 0; i < record->anchorParams.Count(); ++i) AnchorPool().Free(record->anchorParams[i]);
    // With the list empty, ParamOf gives null for a button that is still there.
    record->anchorParams.Truncate(0);
}

void FreeAnchors(TextMlRecord *record) {
    // Only the text copies are freed one by one; the entries themselves belong to the array.
    for (u32 i = 0; i < record->anchors.Count(); ++i) FREE(record->anchors[i].text);
    record->anchors.Truncate(0);
}

void CloseImages(TextMlRecord *record) {
    for (u32 i = 0; i < record->images.Count(); ++i) HandleCloseSafe(record->images[i]);
    record->images.Truncate(0);
}

// The anchor buttons hold copies of the style and are made only in FRAME_MSG_SIZE. A style change
// therefore needs a new layout and not just a repaint.
void Relayout(u32 frameId) {
    FrameInvalidatePosition(frameId);
    FrameUpdatePosition(frameId);
    FrameInvalidate(frameId);
}

void SetCoded(u32 frameId, TextMlRecord *record, const wchar *coded) {
    // No layout is done here, because there is nothing decoded to lay out. OnString does it when
    // the text arrives.
    record->buffer.SetCoded(frameId, coded, 0);
}

template <typename T> void SetStyleValue(u32 frameId, T *field, T value) {
    // Setting the value already in place costs nothing. Without this test each repeated call would
    // trigger a new layout.
    if (memcmp(field, &value, sizeof(T)) == 0) return;
    *field = value;
    Relayout(frameId);
}

const AnchorParam *ParamOf(TextMlRecord *record, u32 button) {
    u32 index = FrameGetUserData(button);
    // The range test covers a button whose parameter list has been emptied.
    return index < record->anchorParams.Count() ? record->anchorParams[index] : nullptr;
}

// Finds the anchor by its value among the button children. It either copies the parameter text of
// the first match or joins the captions of all matches, which puts a wrapped anchor together
// again. The result leaves out the terminator. When nothing matches, the buffer is not written and
// the result is 0.
u32 AnchorText(u32 frameId, TextMlRecord *record, const CtlTextMlAnchorTextData &request,
               bool firstParamOnly) {
    ASSERTMSG(request.buffer, "decodedText");
    u32 used = 0;
    for (u32 child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        if (FrameGetChildCode(child) != CODE_ANCHOR_BUTTON) continue;
        const AnchorParam *param = ParamOf(record, child);
        if (!param || param->value != request.value) continue;
        if (firstParamOnly) {
            StrCopy(request.buffer, param->text, request.bufferChars);
            return StrLen(request.buffer);
        }
        // Another caption needs room for at least one character and the terminator. With 8
        // characters of buffer and 7 used, the walk stops.
        if (used + 1 >= request.bufferChars) break;
        CtlTextBtnGetText(child, request.buffer + used, request.bufferChars - used);
        // The next caption starts on the terminator of this one: after "Read " used is 5, and the
        // next text is written from index 5.
        used += StrLen(request.buffer + used);
    }
    return used;
}

// The steps depend on their order: the parent filters the text before it is laid out, and anchors
// are collected from the filtered text. Each notification may end the frame, and the record with
// it, so validity is tested before the record is used again.
void OnString(u32 frameId, TextMlRecord *record, const FrameStringMsgData &string) {
    record->buffer.OnDecoded(string.text);
    if (record->filter) {
        // The parent edits a copy. The buffer itself keeps the coded text in front, which must
        // survive for later decoding.
        TArray<wchar> copy{128};
        const wchar *decoded = record->buffer.Decoded();
        copy.AddCount(decoded, StrLen(decoded) + 1);
        FrameNotifyParent(frameId, 8, 0, (unsigned_ptr)&copy);
        if (!FrameIsValid(frameId)) return;
        // Cuts off the decoded part only. m_decodedStart stays the same, so the edited text goes
        // into the same place.
        record->buffer.m_text.Truncate((u32)record->buffer.m_decodedStart);
        // The parent may have emptied the array or dropped its terminator, while the buffer's
        // readers rely on one.
        if (!copy.Count() || copy.Top() != 0) copy.Add(0);
        record->buffer.m_text.AddCount(copy.Ptr(), copy.Count());
    }
    Relayout(frameId);
    FrameNotifyParent(frameId, 9, string.param, 0);
    if (!FrameIsValid(frameId) || !FrameTestStyles(frameId, CTLTEXTML_STYLE_LINK_LIST)) return;
    FreeAnchors(record);
    // The parent may have set a new coded text during the notification, which leaves nothing
    // decoded to walk.
    if (!record->buffer.IsDecoded()) return;
    // CollectSnippet lays nothing out, so empty bounds will do.
    RunMarkup(record, frameId, {0, 0, 0, 0}, nullptr, nullptr, CollectSnippet);
    // The list is on the stack and holds only for the notification. It is sent even when there are
    // no anchors, with a count of 0 and a null pointer.
    CtlTextMlAnchorList list{record->anchors.Count() ? record->anchors.Ptr() : nullptr,
                             record->anchors.Count()};
    // A notification's first value holds 32 bits, so the list goes in the second, its count in the first.
    FrameNotifyParent(frameId, FRAME_NOTIFY_EX, list.count, (unsigned_ptr)&list);
}

} // namespace

// Every message ends here with 0; nothing is passed on to a base class.
i32 CtlTextMlProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        TextMlRecord *record = CtlInstance<TextMlRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        CtlTextMlStyle &style = record->baseStyle;
        // The anchor colours and text flags start with the same values as the text button's own
        // defaults.
        style.anchorColor = 0xFF64BEEB;
        style.anchorTextFlags = 0x100;
        style.anchorHoverColor = 0xFF78D2FF;
        style.textStyle = -1;
        if (const wchar *coded = *(const wchar **)data) SetCoded(hdr.frameId, record, coded);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        TextMlRecord *record = Record(hdr);
        // All three lists are reached through the record, so they are released before it.
        FreeAnchorParams(record);
        CloseImages(record);
        FreeAnchors(record);
        CtlInstance<TextMlRecord>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        TextMlRecord *record = Record(hdr);
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (record->buffer.IsDecoded() && (paint.layers & (1u << LAYER_TEXT)))
            RunMarkup(record, hdr.frameId, {0, 0, paint.width, paint.height}, nullptr, NoImage, DrawSnippet);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        TextMlRecord *record = Record(hdr);
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Parameters and children go together: new buttons count their indexes from 0 again. This
        // happens even when no text is decoded, so no old children stay behind.
        FreeAnchorParams(record);
        FrameDestroyChildren(hdr.frameId);
        if (record->buffer.IsDecoded())
            RunMarkup(record, hdr.frameId, {0, 0, size.clientWidth, size.clientHeight}, nullptr, ChildImage,
                      ChildSnippet);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        TextMlRecord *record = Record(hdr);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // A pending text takes no space. OnString asks for a new layout when it arrives.
        if (!record->buffer.IsDecoded()) {
            *measure.size = {0, 0};
            return 0;
        }
        FrameRect extent;
        RunMarkup(record, hdr.frameId, {0, 0, measure.availWidth, measure.availHeight}, &extent, NoImage,
                  MeasureSnippet);
        ASSERTMSG(extent.x1 >= extent.x0 && extent.y1 >= extent.y0, "MathRectIsValid(rect)");
        *measure.size = {extent.x1 - extent.x0, extent.y1 - extent.y0};
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(hdr.frameId);
        FrameUpdatePosition(hdr.frameId);
        return 0;
    case FRAME_MSG_STRING: OnString(hdr.frameId, Record(hdr), *(const FrameStringMsgData *)data); return 0;
    case FRAME_MSG_LANGUAGE:
        // Unlike the other decoding requests, which pass 0, this one passes the value of the
        // language message.
        Record(hdr)->buffer.Redecode(hdr.frameId, ((const FrameLanguageMsgData *)data)->value);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // A button's click is reported as 7 with the anchor's value, and value2 carries the
        // double-click bit. The button's own 7 means hover and is not passed on, so the id has to
        // be tested together with the child code.
        if (notify.childCode == CODE_ANCHOR_BUTTON && notify.notifyId == FRAME_NOTIFY_EX) {
            if (const AnchorParam *param = ParamOf(Record(hdr), notify.childId))
                FrameNotifyParent(hdr.frameId, 7, param->value, notify.value2);
        } else if (notify.childCode == CODE_ANCHOR_PICTURE && notify.notifyId == 7) {
            FrameNotifyParent(hdr.frameId, 7, FrameGetUserData(notify.childId), notify.value2);
        }
        return 0;
    }
    case CTLTEXTML_MSG_REFILTER: {
        TextMlRecord *record = Record(hdr);
        // The buffer keeps only the filtered text, so filtering again means decoding again. A text
        // still pending needs no request, since it meets the filter on arrival.
        if (record->filter && record->buffer.IsDecoded()) record->buffer.Redecode(hdr.frameId, 0);
        return 0;
    }
    case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
    case CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT: {
        u32 used = AnchorText(hdr.frameId, Record(hdr), *(const CtlTextMlAnchorTextData *)data,
                              hdr.msgId == CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT);
        if (out) *(u32 *)out = used;
        return 0;
    }
    case CTLTEXTML_MSG_GET_DECODED_TEXT: {
        auto *string = (TArray<wchar> *)out;
        string->Truncate(0);
        if (const wchar *text = Record(hdr)->buffer.Decoded()) string->AddCount(text, StrLen(text) + 1);
        return 0;
    }
    case CTLTEXTML_MSG_GET_CODED_TEXT: {
        auto *string = (TArray<wchar> *)out;
        string->Truncate(0);
        const CtlTextBuffer &buffer = Record(hdr)->buffer;
        // FirstCount stops before the decoded part. A coded text of 5 characters gives 6 entries,
        // its terminator included.
        if (!buffer.IsEmpty()) string->AddCount(buffer.First(), buffer.FirstCount());
        return 0;
    }
    case CTLTEXTML_MSG_SET_ANCHOR_COLOR:
        // Colours are read through data, while text flags and the filter travel in the pointer
        // itself.
        SetStyleValue(hdr.frameId, &Record(hdr)->baseStyle.anchorColor, *(const u32 *)data);
        return 0;
    case CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS:
        SetStyleValue(hdr.frameId, &Record(hdr)->baseStyle.anchorTextFlags, (u32)(unsigned_ptr)data);
        return 0;
    case CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR:
        SetStyleValue(hdr.frameId, &Record(hdr)->baseStyle.anchorHoverColor, *(const u32 *)data);
        return 0;
    case CTLTEXTML_MSG_SET_COLOR:
        SetStyleValue(hdr.frameId, &Record(hdr)->baseStyle.textColor, *(const u32 *)data);
        return 0;
    // Only stored. It takes effect with the next decoded text, or through CTLTEXTML_MSG_REFILTER
    // for the present one.
    case CTLTEXTML_MSG_SET_FILTER: Record(hdr)->filter = (u32)(unsigned_ptr)data; return 0;
    case CTLTEXTML_MSG_SET_TEXT_FLAGS:
        SetStyleValue(hdr.frameId, &Record(hdr)->baseStyle.textFlags, (u32)(unsigned_ptr)data);
        return 0;
    case CTLTEXTML_MSG_SET_CODED_TEXT: {
        TextMlRecord *record = Record(hdr);
        // The images belong to the text being replaced. data is the text itself here, while the
        // text button expects a pointer to the text pointer.
        CloseImages(record);
        SetCoded(hdr.frameId, record, (const wchar *)data);
        return 0;
    }
    case CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES: {
        const CtlTextMlImageTextData &msg = *(const CtlTextMlImageTextData *)data;
        ASSERTMSG(msg.codedText, "msg.codedText");
        ASSERTMSG(!(msg.imageCount && !msg.imageFilenames), "!(msg.imageCount && !msg.imageFilenames)");
        TextMlRecord *record = Record(hdr);
        CloseImages(record);
        // Images keep the order of the file names, so file name i becomes entry i of the array
        // that the walks receive. The record owns the handles until CloseImages.
        for (u32 i = 0; i < msg.imageCount; ++i) {
            ASSERTMSG(msg.imageFilenames[i], "filename");
            record->images.Add(CtlTextMlLoadImage(msg.imageFilenames[i]));
        }
        SetCoded(hdr.frameId, record, msg.codedText);
        return 0;
    }
    }
    return 0;
}

u32 CtlTextMlGetAnchorText(u32 frameId, u32 value, wchar *buffer, u32 bufferChars) {
    CtlTextMlAnchorTextData data{value, buffer, bufferChars};
    // Stays 0 if the message goes unanswered.
    u32 used = 0;
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, &data, &used);
    return used;
}

u32 CtlTextMlGetAnchorParamText(u32 frameId, u32 value, wchar *buffer, u32 bufferChars) {
    CtlTextMlAnchorTextData data{value, buffer, bufferChars};
    u32 used = 0;
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT, &data, &used);
    return used;
}

void CtlTextMlGetDecodedText(u32 frameId, TArray<wchar> *decodedText) {
    ASSERTMSG(decodedText, "decodedText");
    // Emptied here as well as in the handler, so the caller never sees an old text if the message
    // goes unanswered.
    decodedText->Truncate(0);
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCodedText(u32 frameId, TArray<wchar> *codedText) {
    ASSERTMSG(codedText, "codedText");
    codedText->Truncate(0);
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, codedText);
}

void CtlTextMlSetCodedText(u32 frameId, const wchar *codedText) {
    ASSERTMSG(codedText, "codedText");
    // The cast is needed because message data is not const. The handler only reads the text.
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}
