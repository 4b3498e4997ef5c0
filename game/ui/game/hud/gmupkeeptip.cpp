/*
 * Fills a tip frame with three text labels and stacks them. The child codes run from 0 to
 * UPKEEP_TIP_CHILDREN - 1, and both the size and the measure handler walk them in that order, each
 * label taking its height from shared margins. The two loops must use the same placement, or the
 * measured tip would not fit its labels. Nothing is stored after creation: the create parameter is
 * read once and the labels hold the texts.
 */
#include "game/ui/game/hud/gmupkeeptip.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiseam.h"

namespace {

// The left edge and the top edge, consuming the label's height.
constexpr u32 LABEL_PLACEMENT = 276;
constexpr u32 LABEL_STYLES = 0x300;

// The colour is handed over by address, which is why it is a by-value parameter here.
void MakeLabel(u32 tipId, u32 code, const TextCoded *text, u32 color) {
    const u32 label = FrameCreate(tipId, LABEL_STYLES, code, CtlTextProc, (void *)text, nullptr);
    CtlTextSetColor(label, &color);
    FrameSetTextStyle(label, 0);
    FrameSetMouseFlags(label, 0, (u32)-1);
}

void OnCreate(const FrameMsgHdr &hdr, const GmUpkeepInfo *info) {
    ASSERTMSG(info, "msg.createParam");
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    // The buff's skill comes from the server: one outside the table names no skill.
    u32 skillId = info->skillId;
    // Skill 0 then stands in, so the table lookup below gets an index under SKILLS and the tip
    // still opens.
    if (skillId >= SKILLS) {
        LogPrintfA(2, "Upkeep tip: skill %u of buff %u is not in the skill table", skillId, info->buffId);
        skillId = 0;
    }
    MakeLabel(hdr.frameId, UPKEEP_TIP_CHILD_SKILL, TextEncodeId(ConstSkillGet(skillId)->nameText),
              0xFFFFFF80);
    const u32 agent = info->targetAgentId;
    const wchar *name = nullptr;
    // Only character agents are asked for a name. Other kinds, and a character whose name comes
    // back null, show the fixed text instead.
    if (g_uiAvSeam.Get()->avGetAgentKind(agent) == AGENT_KIND_CHARACTER)
        name = g_gameCharCliSeam.Get()->charCliAgentGetName(agent);
    MakeLabel(hdr.frameId, UPKEEP_TIP_CHILD_TARGET, name ? name : TextEncodeId(UPKEEP_TIP_NO_NAME_TEXT),
              0xFFFFFFFF);
    MakeLabel(hdr.frameId, UPKEEP_TIP_CHILD_NOTE, TextEncodeId(UPKEEP_TIP_NOTE_TEXT), 0xFFFFFFFF);
}

} // namespace

i32 GmUpkeepInfoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const GmUpkeepInfo **)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        // Each call shrinks the margins by the label just placed, so code 0 ends on top and the
        // next one follows below it.
        for (u32 code = 0; code < UPKEEP_TIP_CHILDREN; ++code)
            if (const u32 label = FrameGetChild(hdr.frameId, code))
                FrameMarginsPlace(label, LABEL_PLACEMENT, &margins, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Same walk as in the size handler but from the available space, gathering the extent of
        // all labels in occupied, which becomes the wanted size.
        FrameRect margins{0, 0, measure.availWidth, measure.availHeight};
        FrameVec2 occupied{0, 0};
        for (u32 code = 0; code < UPKEEP_TIP_CHILDREN; ++code)
            if (const u32 label = FrameGetChild(hdr.frameId, code))
                FrameMarginsMeasure(label, LABEL_PLACEMENT, &margins, &occupied, nullptr);
        *measure.size = occupied;
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
