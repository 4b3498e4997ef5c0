// Tooltip content frames.
#include "game/ui/uitip.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"
#include "game/ui/controls/uictldlg.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_STYLES = 0x280;

struct TextTip {
    u32 frameId;
};
struct CustomTip {
    u32 frameId;
    UiTipContent *content;
};

// The child gets its frame id first and its text second, since CtlTextMlSetCodedText works on an
// existing frame. It is the tip frame's first child, which is how Measure and the message handler
// find it again as child 0.
u32 MakeText(u32 frameId, const TextCoded *text) {
    const u32 child = FrameCreate(frameId, TEXT_STYLES, 0, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(child, 0, ~0u);
    CtlTextMlSetCodedText(child, text);
    return child;
}

// The style sets the widest text and the space on offer can only lower it: with 500 available a
// plain tip measures its text at 400, a wide one at 500. NARROW wins if both styles are set.
// Without a child the size is left as it came.
void Measure(u32 frameId, const FrameMsgMeasure &measure) {
    const float most = FrameTestStyles(frameId, UI_TIP_STYLE_NARROW) ? 200
                       : FrameTestStyles(frameId, UI_TIP_STYLE_WIDE) ? 600
                                                                      : 400;
    const float width = std::min(most, measure.availWidth);
    if (const u32 child = FrameGetChild(frameId, 0)) *measure.size = FrameMeasure(child, {width, measure.availHeight});
}

} // namespace

UiTipContent::~UiTipContent() = default;

i32 UiTipTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: {
        // The message data points at the create parameter, itself a pointer, hence the double
        // indirection.
        const TextCoded *text = *(const TextCoded **)data;
        ASSERTMSG(text, "msg.createParam");
        CtlInstance<TextTip>::Create(hdr)->frameId = hdr.frameId;
        MakeText(hdr.frameId, text);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<TextTip>::Destroy(hdr); break;
    case FRAME_MSG_MEASURE: Measure(hdr.frameId, *(const FrameMsgMeasure *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiTipCustomProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: {
        const UiTipCustomCreateParam *param = *(const UiTipCustomCreateParam **)data;
        ASSERTMSG(param && param->factory, "createParam.factory");
        CustomTip *tip = CtlInstance<CustomTip>::Create(hdr);
        tip->frameId = hdr.frameId;
        // The tip owns the content from here on and deletes it in FRAME_MSG_DESTROY. The factory
        // gets the whole parameter, so it can read its own fields behind the common start.
        tip->content = param->factory(param);
        ASSERTMSG(tip->content, "content");
        MakeText(hdr.frameId, tip->content->GetText());
        TArray<u32> messages;
        tip->content->GetMessages(&messages);
        for (u32 i = 0; i < messages.Count(); ++i) FrameRegisterMessage(hdr.frameId, messages[i]);
        break;
    }
    case FRAME_MSG_DESTROY: {
        CustomTip *tip = CtlInstance<CustomTip>::Ptr(hdr);
        // The content goes first, because the instance destroyed next holds the only pointer to
        // it.
        delete tip->content;
        CtlInstance<CustomTip>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_MEASURE: Measure(hdr.frameId, *(const FrameMsgMeasure *)data); return 0;
    // These skip the default case, so the content is not offered them.
    case FRAME_MSG_GET_INSETS:
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER: break;
    default:
        // The instance is looked up only when there is a value behind hdr.param; otherwise the
        // message goes straight to the base.
        if (hdr.param && *hdr.param) {
            CustomTip *tip = CtlInstance<CustomTip>::Ptr(hdr);
            if (tip->content->OnMessage(hdr, data, out)) {
                if (const u32 child = FrameGetChild(hdr.frameId, 0))
                    CtlTextMlSetCodedText(child, tip->content->GetText());
            }
            // Handling the message may have destroyed this very frame, and the base procedure must
            // not run for a frame that is gone.
            if (!FrameIsValid(hdr.frameId)) return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
