// The load dialog ("TempltLoadSkill", "TempltLoadEquip"): the user picks a stored template of one type and
// applies it to the controlled character or one of its heroes. The outcome is a line in the chat log.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

namespace {

// Runs a dialog that puts one stored template on a target agent fixed at creation.
// TemplatesLoadProc receives the frame messages and keeps a heap-allocated Load in the frame's
// parameter slot; the helpers work from that state and look child frames up by code. List
// notifications lead to Evaluate, which decides whether the Load button is enabled, and to the
// summary, which is sent the template id. Pressing the button leads to Press, which reads the
// template again, applies it, writes a chat line and destroys the frame. When the target goes,
// TargetLeft zeroes its id, which blocks loading from then on.
constexpr u32 TEXT_CLOSE = 24, TEXT_LOAD = 50491, TEXT_REFRESH = 59046, TEXT_GONE = 54099;
constexpr u32 TEXT_LOADED = 50524, TEXT_UNDECODABLE = 54096, TEXT_UNREADABLE = 54097, TEXT_FAILED = 54098;
constexpr u32 BUTTON_STYLES = 0x20100, SUMMARY_STYLES = 0x1100;
// LIST_HEIGHT counts only towards the size the dialog asks for; Layout gives the list whatever
// height is left over.
constexpr float LIST_HEIGHT = 120, EXTRA_HEIGHT = 4;

// Owned by the frame: OnCreate allocates it and the destroy message deletes it, so no pointer to
// it may be used once the frame is destroyed.
struct Load {
    u32 frameId;
    u32 m_templateType;
    // Zero once the target has gone; Evaluate and Press test for that before they use the agent.
    u32 m_targetAgentId;
    TArray<wchar> name; // the target's coded name
};

// hdr.param points to the frame's slot and the slot holds the Load, hence the double step. The
// assertion fails for a message handled before OnCreate fills the slot.
Load *Instance(const FrameMsgHdr &hdr) {
    Load *l = hdr.param ? (Load *)*hdr.param : nullptr;
    ASSERTMSG(l, "m_load");
    return l;
}

u32 Child(const Load *l, u32 code) {
    return FrameGetChild(l->frameId, code);
}

// Works out the Load button afresh from the list's selection, the target and the party lock,
// keeping no result, so it can be called after any change to them. The list and both buttons must
// already exist.
void Evaluate(Load *l) {
    const u32 load = Child(l, TEMPLATES_LOAD_LOAD);
    // With the folder button showing there is no template to judge, so Load is disabled and the
    // checks below are skipped.
    if (TemplatesShowFolderButton(Child(l, TEMPLATES_LOAD_ENTER), load, Child(l, TEMPLATES_LOAD_LIST))) {
        FrameEnable(load, 0);
        return;
    }
    const TemplatesListSelection s = TemplatesListGetSelection(Child(l, TEMPLATES_LOAD_LIST));
    bool enabled = false;
    const TextCoded *refusal = nullptr;
    TemplatesData data{};
    u32 error = 0, flags = 0, profession = 0;
    // The tests run left to right, so the template is read only when one is selected and the
    // target is still there. A failed read leaves the button disabled without a refusal text.
    if (s.isTemplate && s.id && l->m_targetAgentId && TemplatesLoad(s.id, l->m_templateType, &data, &error)) {
        enabled = TemplatesCanApply(l->m_targetAgentId, l->m_templateType, data, &flags, &profession);
        if (!enabled)
            refusal = TemplatesRefusalText(l->m_targetAgentId, l->m_templateType, data, flags, profession);
        // The membership lock holds back skill templates only, and it sets no refusal, so the
        // button is then disabled without a tip.
        if (enabled && l->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL &&
            g_uiPartyCliSeam.Get()->partyCliIsMembershipLocked())
            enabled = false;
    }
    FrameEnable(load, enabled ? 1 : 0);
    // The size passed is in bytes and includes the terminator: a refusal of 5 units is passed as 6
    // * sizeof(TextCoded).
    if (refusal)
        FrameSetTip(load, 0, UiTipTextProc, refusal, (StrLen(refusal) + 1) * (u32)sizeof(TextCoded));
    else
        FrameClearTip(load);
}

// Reads the selection and the template again, because Evaluate keeps neither. Success and failure
// both end in a chat line and a closed dialog; only the text differs.
void Press(Load *l) {
    const TemplatesListSelection s = TemplatesListGetSelection(Child(l, TEMPLATES_LOAD_LIST));
    ASSERTMSG(s.isTemplate && s.id, "templateId");
    if (!s.isTemplate || !s.id || !l->m_targetAgentId) return;
    TemplatesData data{};
    u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<wchar> fileName;
    // Copies the name with its terminator, so a name of 3 characters gives 4 elements and an empty
    // one gives a single zero.
    for (const wchar *c = AccountCliTemplateGetName(s.id); *c; ++c) fileName.Add(*c);
    fileName.Add(0);
    u32 text = TEXT_LOADED;
    if (TemplatesLoad(s.id, l->m_templateType, &data, &error)) {
        if (l->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSkillsApply(l->m_targetAgentId, data.skill);
        else
            TemplatesEquipmentApply(l->m_targetAgentId, data.equip);
    } else {
        // Only a failed read comes here. The two known errors have their own texts and any other
        // value gets the general one.
        text = error == ACCOUNT_TEMPLATE_ERROR_CODE   ? TEXT_UNDECODABLE
               : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_UNREADABLE
                                                      : TEXT_FAILED;
    }
    TemplatesWriteChat(TextEncode(text, {TextParamCoded(10, l->name.Ptr()),
                                         TextParamCoded(11, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                                                 l->m_templateType)),
                                         TextParamText(9, fileName.Ptr())}));
    // Must stay last: destroying the frame deletes l, whose name the chat text above still needs.
    FrameDestroy(l->frameId);
}

void TargetLeft(Load *l) {
    // Cleared before Evaluate runs, which then finds no target and disables Load. The name was
    // copied at creation, so it can still be shown.
    l->m_targetAgentId = 0;
    TemplatesShowAgentLeft(l->frameId, TEMPLATES_LOAD_GONE, TEXT_GONE, l->name.Ptr());
    FrameSendMessage(Child(l, TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_AGENT, TemplatesPtr(0), nullptr);
    FrameSendMessage(Child(l, TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, TemplatesPtr(0), nullptr);
    Evaluate(l);
    FrameInvalidatePosition(l->frameId);
}

void OnCreate(const FrameMsgHdr &hdr, const UiMsgOpenTemplates &create) {
    ASSERTMSG(create.templateType < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
    ASSERTMSG(create.agentId, "targetAgentId");
    // The values are matched to the fields by position, and three of them are u32, so reordering
    // the fields of Load would mix them up without an error.
    Load *l = new Load{hdr.frameId, create.templateType, create.agentId, TArray<wchar>()};
    *hdr.param = l;
    TemplatesCopyAgentName(create.agentId, &l->name);
    const u32 frame = hdr.frameId;
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_LOAD_CLOSE, TEXT_CLOSE);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_LOAD_LOAD, TEXT_LOAD);
    FrameShow(TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_LOAD_ENTER, 0), 0);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_LOAD_REFRESH, TEXT_REFRESH);
    const u32 summary = FrameCreate(frame, SUMMARY_STYLES, TEMPLATES_LOAD_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_AGENT, TemplatesPtr(l->m_targetAgentId), nullptr);
    const u32 list = FrameCreate(frame, 0x100, TEMPLATES_LOAD_LIST, TemplatesListProc, nullptr, nullptr);
    // The list gets its agent and type before Evaluate first asks it for a selection.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_AGENT, TemplatesPtr(l->m_targetAgentId), nullptr);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_TYPE, TemplatesPtr(l->m_templateType), nullptr);
    Evaluate(l);
    FrameRegisterMessage(frame, UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMessage(frame, UI_MSG_PARTY_LOCK_CHANGED);
}

// Shared by Layout and the measure case so that both count the same row; the literal 3 passed with
// it must match its length.
const u32 s_rightButtons[] = {TEMPLATES_LOAD_CLOSE, TEMPLATES_LOAD_LOAD, TEMPLATES_LOAD_ENTER};

// Positions count upwards from the bottom edge: buttons, then summary, then list. With a client
// height of 300, buttons of 30 and a summary of 50, the list starts at 80 and is 220 high; if the
// lower parts need more than the client height, it gets 0.
void Layout(const Load *l, const FrameMsgSize &size) {
    const float buttons = TemplatesLayoutButtons(l->frameId, s_rightButtons, 3, TEMPLATES_LOAD_REFRESH,
                                                 size.clientWidth);
    const u32 summary = Child(l, TEMPLATES_LOAD_SUMMARY);
    const float summaryHeight = FrameMeasure(summary, {size.clientWidth, 0}).y;
    FrameSetPosition(summary, {0, buttons}, {size.clientWidth, summaryHeight});
    const float bottom = buttons + summaryHeight;
    const float top = size.clientHeight;
    FrameSetPosition(Child(l, TEMPLATES_LOAD_LIST), {0, bottom}, {size.clientWidth, top > bottom ? top - bottom : 0});
    // This child is looked up on each layout because it is absent until the target leaves. It
    // shares the list's lower edge and so overlaps it.
    if (const u32 gone = Child(l, TEMPLATES_LOAD_GONE)) {
        const FrameVec2 m = FrameMeasure(gone, {size.clientWidth, 0});
        FrameSetPosition(gone, {0, bottom}, {size.clientWidth, m.y});
    }
}

} // namespace

i32 TemplatesLoadProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiMsgOpenTemplates *)*(void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Load *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_HERO_DEACTIVATED: {
        Load *l = Instance(hdr);
        // Other heroes' deactivations are ignored, and the zero test keeps TargetLeft from running
        // again after the target has gone.
        if (l->m_targetAgentId && data && ((const CharHeroActivation *)data)->agent == l->m_targetAgentId)
            TargetLeft(l);
        return 0;
    }
    case UI_MSG_PARTY_LOCK_CHANGED: Evaluate(Instance(hdr)); return 0;
    case FRAME_MSG_NOTIFY: {
        Load *l = Instance(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case TEMPLATES_LOAD_CLOSE:
            if (n.notifyId == 6) FrameDestroy(l->frameId);
            return 0;
        case TEMPLATES_LOAD_LOAD:
            if (n.notifyId == 6) Press(l);
            return 0;
        case TEMPLATES_LOAD_ENTER:
            if (n.notifyId == 6) {
                FrameSendMessage(Child(l, TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
                // Sending the message may have led to the frame's destruction, and l with it, so
                // the frame is checked before l is used again.
                if (FrameIsValid(hdr.frameId)) Evaluate(l);
            }
            return 0;
        case TEMPLATES_LOAD_REFRESH:
            if (n.notifyId == 6)
                FrameSendMessage(Child(l, TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
            return 0;
        case TEMPLATES_LOAD_LIST:
            if (n.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED) {
                Evaluate(l);
                // Sends id 0 so that the summary does not stay on an id chosen before the list
                // changed.
                FrameSendMessage(Child(l, TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_TEMPLATE, TemplatesPtr(0),
                                 nullptr);
            } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATED) {
                FrameSendMessage(Child(l, TEMPLATES_LOAD_LOAD), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) {
                Evaluate(l);
                const TemplatesListSelection &s = *(const TemplatesListSelection *)n.value2;
                // Selecting an entry that is not a template sends nothing to the summary.
                if (s.isTemplate)
                    FrameSendMessage(Child(l, TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_TEMPLATE,
                                     TemplatesPtr(s.id), nullptr);
            }
            return 0;
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const Load *l = Instance(hdr);
        // Adds up the heights Layout will hand out: buttons of 30 and a summary of 50 give 30 + 50
        // + 120 + 4 = 204.
        const float buttons = TemplatesButtonRowHeight(hdr.frameId, s_rightButtons, 3);
        const float summary = FrameMeasure(Child(l, TEMPLATES_LOAD_SUMMARY), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, buttons + summary + LIST_HEIGHT + EXTRA_HEIGHT};
        return 1;
    }
    case FRAME_MSG_SIZE: Layout(Instance(hdr), *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}
