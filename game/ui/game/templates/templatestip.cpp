// A template's tooltip: its summary in the tip style, told the list's target agent.
#include "base/core/assert.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"

namespace {
constexpr u32 CHILD_SUMMARY = 0;
constexpr u32 SUMMARY_TIP_STYLES = 0x2280;
} // namespace

// The tip holds one child, the summary, which receives the agent and the template on creation and
// then decides the tip's size. Create and size messages go on to the base procedure after the work
// here, while measure returns 1 without reaching it.
i32 TemplatesTipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: {
        // The message data points to a slot that holds the parameter pointer, hence the double
        // dereference.
        const TemplatesTipCreate &create = *(const TemplatesTipCreate *)*(void **)data;
        ASSERTMSG(create.templateId, "templateId");
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        // The summary is created without a parameter, so the agent and the template can only
        // follow as messages, once its frame id is known.
        const u32 summary =
            FrameCreate(hdr.frameId, SUMMARY_TIP_STYLES, CHILD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_AGENT, TemplatesPtr(create.agentId), nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TemplatesPtr(create.templateId), nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The tip asks for exactly what the summary needs within the available space and adds no
        // margin. The size case matches this by giving the summary the whole client area.
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = FrameMeasure(FrameGetChild(hdr.frameId, CHILD_SUMMARY), {m.availWidth, m.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, CHILD_SUMMARY), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The wait frame shown over a list while its type's store loads: the tip skin and nothing else.
i32 TemplatesWaitProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: {
        const TemplatesWaitCreate &create = *(const TemplatesWaitCreate *)*(void **)data;
        // The parameters are only range-checked. Nothing is stored, so this frame needs no
        // instance and no cleanup on destroy.
        ASSERTMSG(create.templateType < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
        ASSERTMSG(create.waitType < TEMPLATES_WAIT_TYPES, "waitType < TEMPLATES_WAIT_TYPES");
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
