// The template-code dialog ("TempltCodeSkill", "TempltCodeEquip"): a build as its template code and back. It
// shows the code of an agent's current build or of a template given to it, decodes what the user types or
// pastes, and from there applies the build to the controlled character, opens the save dialog with it, or
// puts a "[name;code]" link into the chat input line.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_CLOSE = 24, TEXT_APPLY = 50491, TEXT_SAVE = 50492, TEXT_INSERT = 59954, TEXT_CODE = 59956,
              TEXT_NAME = 50801;
constexpr u32 TEXT_OWN_SKILLS = 44160, TEXT_OWN_EQUIP = 59955, TEXT_BUILD_SKILLS = 58904, TEXT_BUILD_EQUIP = 58903;
constexpr u32 BUTTON_STYLES = 0x20300, CODE_STYLES = 0x300, NAME_STYLES = 0x20100, SUMMARY_STYLES = 0x300;
// Marks the name request that ShowBuild makes, so that the FRAME_MSG_STRING case can tell its
// answer from other strings.
constexpr u32 STRING_TAG_NAME = 5;
// Serves both as the code box's character limit and as the size of Decode's buffer, so the two
// change together.
constexpr u32 CODE_CHARS = 1024;
constexpr float BOX_MIN_WIDTH = 300;

// One dialog's state, allocated by OnCreate, kept in the frame's parameter slot and deleted on
// FRAME_MSG_DESTROY. Only the build that matches m_templateType is in use. OnCreate initializes
// the members by position, so a reordering here has to be repeated there.
struct Code {
    u32 frameId;
    AccountTemplateEquipData equip;
    AccountTemplateSkillData skill;
    TArray<wchar> name; // the source's coded name
    u32 sourceAgentId;
    // False only until the first build or code text has come in, which takes time just for an
    // agent's equipment. Nothing sets it back.
    bool valid;
    bool codeValid; // the build shown decodes
    u32 m_templateType;
};

Code *Instance(const FrameMsgHdr &hdr) {
    Code *c = hdr.param ? (Code *)*hdr.param : nullptr;
    ASSERTMSG(c, "m_code");
    return c;
}

u32 Child(const Code *c, u32 code) {
    return FrameGetChild(c->frameId, code);
}

bool Skills(const Code *c) {
    return c->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL;
}

// Sets the three action buttons from whether the build is usable. Applying also needs a controlled
// character that can take the build; saving needs only the build. The flags and profession from
// the check are dropped, since here only the yes or no matters.
void Evaluate(Code *c, bool codeValid) {
    const u32 controlled = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    bool apply = false;
    if (codeValid && controlled) {
        u32 flags = 0, profession = 0;
        apply = Skills(c) ? TemplatesSkillsCanApply(controlled, c->skill, &flags)
                          : TemplatesEquipmentCanApply(controlled, c->equip, &flags, &profession);
        // A locked party membership blocks skill changes but not equipment.
        if (apply && Skills(c) && g_uiPartyCliSeam.Get()->partyCliIsMembershipLocked()) apply = false;
    }
    c->codeValid = codeValid;
    FrameEnable(Child(c, TEMPLATES_CODE_APPLY), apply ? 1 : 0);
    FrameEnable(Child(c, TEMPLATES_CODE_SAVE), codeValid ? 1 : 0);
    // The link is "[name;code]", so an empty name box keeps this button off even when the code is
    // good.
    FrameEnable(Child(c, TEMPLATES_CODE_INSERT),
                codeValid && CtlEditGetTextLength(Child(c, TEMPLATES_CODE_NAME)) ? 1 : 0);
    // The decoders write straight into the state, so a failed decode must not leave a partial or
    // earlier build behind for a later step to pick up.
    if (!codeValid) {
        c->skill = {};
        c->equip = {};
    }
}

// Brings the summary in line with the state. It reads valid and codeValid, so callers update those
// first.
void RefreshSummary(const Code *c) {
    const u32 summary = Child(c, TEMPLATES_CODE_SUMMARY);
    if (c->sourceAgentId && c->name.Count())
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_CAPTION,
                         (void *)TextEncode(Skills(c) ? TEXT_BUILD_SKILLS : TEXT_BUILD_EQUIP,
                                            {TextParamCoded(10, c->name.Ptr())}),
                         nullptr);
    // Covers both an agent's equipment still awaited and text that does not decode; id 0 means
    // that no stored template is shown.
    if (!c->valid || !c->codeValid)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TemplatesPtr(0), nullptr);
    else if (Skills(c))
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SKILLS, (void *)&c->skill, nullptr);
    else
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_EQUIP, (void *)&c->equip, nullptr);
    FrameInvalidate(c->frameId);
}

void Encode(const Code *c, TArray<wchar> *code) {
    if (Skills(c)) {
        // Normalizes a copy, so the code carries the normalized skills while the state keeps the
        // ones it was given.
        AccountTemplateSkillData normal = c->skill;
        for (u32 &skill : normal.skill) skill = TemplatesSkillNormalize(skill);
        AccountCliTemplateSkillEncode(normal, code);
    } else {
        AccountCliTemplateEquipEncode(c->equip, code);
    }
}

// Fills the code box from the stored build, the reverse of Decode. The build came from an agent,
// so it counts as valid without a decode.
void ShowBuild(Code *c) {
    TArray<wchar> code;
    Encode(c, &code);
    CtlEditSetText(Child(c, TEMPLATES_CODE_CODE), code.Ptr());
    const u32 controlled = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    // Only the player's own build gets a suggested name. The text returns as FRAME_MSG_STRING,
    // which fills the name box; for another agent the box stays empty and the insert button off
    // until a name is typed.
    if (c->sourceAgentId && c->sourceAgentId == controlled && c->name.Count()) {
        const TextCoded *text =
            TextEncode(Skills(c) ? TEXT_OWN_SKILLS : TEXT_OWN_EQUIP, {TextParamCoded(10, c->name.Ptr())});
        FrameDecodeString(c->frameId, text, STRING_TAG_NAME);
    }
    Evaluate(c, true);
}

void Decode(Code *c) {
    wchar text[CODE_CHARS];
    CtlEditGetText(Child(c, TEMPLATES_CODE_CODE), CODE_CHARS, text);
    u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool ok = Skills(c) ? AccountCliTemplateSkillDecode(text, &c->skill, &error)
                              : AccountCliTemplateEquipDecode(text, &c->equip, &error);
    // The check runs only on equipment that decoded, and its result leads to a log entry alone:
    // the code still counts as valid.
    if (ok && !Skills(c) && TemplatesPvpEquipCheck(&c->equip))
        LogPrintfA(2, "Templates: a code's equipment held pieces a template may not hold");
    Evaluate(c, ok);
    // Set even when the text does not decode. From here on EquipArrived ignores the agent's
    // equipment, so a late answer cannot overwrite what the user typed.
    c->valid = true;
    RefreshSummary(c);
}

// Decodes again, but an agent's equipment still on its way keeps the buttons off and waits.
void Redecode(Code *c) {
    // A changed name affects the insert button and a changed party lock the apply button, so both
    // events end up here.
    if (c->valid)
        Decode(c);
    else
        Evaluate(c, false);
}

// Encodes the stored build instead of copying the code box, so a skill link carries normalized
// skills whatever was typed.
void Link(const Code *c) {
    TArray<wchar> code, link;
    Encode(c, &code);
    wchar name[ACCOUNT_TEMPLATE_PATH_CHARS];
    CtlEditGetText(Child(c, TEMPLATES_CODE_NAME), ACCOUNT_TEMPLATE_PATH_CHARS, name);
    TemplatesLinkText(name, code.Ptr(), &link);
    // The message points into the local array, so a receiver has to use the text before the
    // broadcast returns.
    UiMsgChatInsertText insert{link.Ptr()};
    FrameBroadcastMessage(UI_MSG_CHAT_INSERT_TEXT, &insert, nullptr);
}

void OpenSave(const Code *c) {
    // Agent 0 tells the save dialog to take the build from the inline words. Equipment fills all
    // 50 of them; skills use the first 35 and leave the rest zero. Neither struct may outgrow the
    // array, as the copies go by the struct's size.
    UiMsgOpenTemplatesSave msg{};
    msg.templateType = c->m_templateType;
    msg.agentId = 0;
    if (Skills(c))
        memcpy(msg.data, &c->skill, sizeof(c->skill));
    else
        memcpy(msg.data, &c->equip, sizeof(c->equip));
    FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_SAVE, &msg, nullptr);
}

void EquipArrived(Code *c, u32 inventory) {
    if (c->valid || Skills(c) || !c->sourceAgentId) return;
    // The message can concern any inventory; only the source agent's is of interest.
    if (inventory != GmItemGetAgentInventory(c->sourceAgentId)) return;
    AccountTemplateEquipData worn{};
    // On failure the dialog keeps waiting with its buttons off, and a later message or typed code
    // can still fill it.
    if (!g_uiItemCliSeam.Get()->itemCliInventoryGetPvpEquip(inventory, &worn)) {
        LogPrintfA(2, "Templates: inventory %u has no PvP equipment to show", inventory);
        return;
    }
    TemplatesCopyPvpEquip(worn, &c->equip);
    // Must come before the two calls below: RefreshSummary shows nothing while this is false, and
    // the name's FRAME_MSG_STRING would evaluate the build as invalid and clear it.
    c->valid = true;
    ShowBuild(c);
    RefreshSummary(c);
}

void OnCreate(const FrameMsgHdr &hdr, const UiMsgOpenTemplatesCode &create) {
    ASSERTMSG(create.templateType < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
    // Stored before any child is created, so a message that reaches the procedure meanwhile finds
    // its state instead of tripping the assert in Instance.
    Code *c = new Code{hdr.frameId, {}, {}, TArray<wchar>(), create.agentId, false, false, create.templateType};
    *hdr.param = c;
    const u32 frame = hdr.frameId;
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_CODE_CLOSE, TEXT_CLOSE);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_CODE_APPLY, TEXT_APPLY);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_CODE_SAVE, TEXT_SAVE);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_CODE_INSERT, TEXT_INSERT);
    const u32 codeBox = FrameCreate(frame, CODE_STYLES, TEMPLATES_CODE_CODE, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(codeBox, CTL_EDIT_MSG_SET_MAX_CHARS, TemplatesPtr(CODE_CHARS), nullptr);
    const u32 nameBox = FrameCreate(frame, NAME_STYLES, TEMPLATES_CODE_NAME, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(nameBox, CTL_EDIT_MSG_SET_MAX_CHARS, TemplatesPtr(ACCOUNT_TEMPLATE_PATH_CHARS), nullptr);
    const u32 summary = FrameCreate(frame, SUMMARY_STYLES, TEMPLATES_CODE_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_AGENT, TemplatesPtr(c->sourceAgentId), nullptr);
    FrameCreate(frame, 0x100, TEMPLATES_CODE_CODE_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_CODE), nullptr);
    FrameCreate(frame, 0x100, TEMPLATES_CODE_NAME_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_NAME), nullptr);
    if (c->sourceAgentId) {
        TemplatesCopyAgentName(c->sourceAgentId, &c->name);
        if (Skills(c)) {
            TemplatesSkillsCapture(c->sourceAgentId, &c->skill);
            c->valid = true;
            ShowBuild(c);
        } else {
            // Equipment has to be requested and is taken up by EquipArrived on
            // UI_MSG_EQUIP_SPEC_CHANGED; skills can be captured at once.
            g_uiItemCliSeam.Get()->itemCliInventoryRequestPvpEquip(GmItemGetAgentInventory(c->sourceAgentId));
            Evaluate(c, false);
        }
    } else {
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_NAME, (void *)(create.name ? create.name : u""), nullptr);
        // Both boxes are filled before Decode, which reads the code from its box and, through
        // Evaluate, the length of the name.
        CtlEditSetText(nameBox, create.name ? create.name : u"");
        CtlEditSetText(codeBox, create.code ? create.code : u"");
        Decode(c);
    }
    RefreshSummary(c);
    FrameRegisterMessage(frame, UI_MSG_EQUIP_SPEC_CHANGED);
    FrameRegisterMessage(frame, UI_MSG_PARTY_LOCK_CHANGED);
}

// From the top: the summary, the name row, the code row, the buttons; a text line between rows.
float Arrange(const Code *c, float width, float height, bool place) {
    // Positions count upward from the bottom edge, with the buttons at 0. With a line of 15,
    // buttons 25 high and rows 20 high, the code row sits at 40, the name row at 75 and the
    // summary no lower than 110; a summary 200 high makes the result 310. Without place nothing
    // moves and the height is not used.
    const float line = FrameGetTextHeight(c->frameId);
    const u32 buttons[] = {TEMPLATES_CODE_CLOSE, TEMPLATES_CODE_SAVE, TEMPLATES_CODE_APPLY, TEMPLATES_CODE_INSERT};
    // No child has the code ~0u, so no button goes to the left edge.
    const float buttonRow = place ? TemplatesLayoutButtons(c->frameId, buttons, 4, ~0u, width)
                                  : TemplatesButtonRowHeight(c->frameId, buttons, 4);
    float labelWidth = 0;
    for (u32 code : {TEMPLATES_CODE_CODE_LABEL, TEMPLATES_CODE_NAME_LABEL}) {
        const float w = FrameMeasureUnbounded(Child(c, code)).x;
        if (w > labelWidth) labelWidth = w;
    }
    // A width of 500 with labels of 80 leaves 420 for the boxes; less than 300 is raised to 300.
    const float boxWidth = width - labelWidth > BOX_MIN_WIDTH ? width - labelWidth : BOX_MIN_WIDTH;
    float y = buttonRow + line;
    static const u32 s_rows[2][2] = {{TEMPLATES_CODE_CODE_LABEL, TEMPLATES_CODE_CODE},
                                     {TEMPLATES_CODE_NAME_LABEL, TEMPLATES_CODE_NAME}};
    for (const u32 *row : s_rows) {
        const FrameVec2 l = FrameMeasureUnbounded(Child(c, row[0]));
        const FrameVec2 e = FrameMeasure(Child(c, row[1]), {boxWidth, 0});
        // The taller of label and box sets the row height and the other is centered: a label of 12
        // beside a box of 20 is raised by 4.
        const float h = l.y > e.y ? l.y : e.y;
        if (place) {
            FrameSetPosition(Child(c, row[0]), {0, y + (h - l.y) / 2}, l);
            FrameSetPosition(Child(c, row[1]), {labelWidth, y + (h - e.y) / 2}, {boxWidth, e.y});
        }
        y += h + line;
    }
    const u32 summary = Child(c, TEMPLATES_CODE_SUMMARY);
    const FrameVec2 s = FrameMeasure(summary, {width, 0});
    // Spare height goes between the name row and the summary, which keeps to the top edge but
    // never drops into the rows.
    if (place) FrameSetPosition(summary, {0, height - s.y > y ? height - s.y : y}, {width, s.y});
    return y + s.y;
}

} // namespace

i32 TemplatesCodeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The data points to the create parameter, which is itself a pointer to the record, hence the
    // double dereference.
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiMsgOpenTemplatesCode *)*(void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Code *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_STRING: {
        const FrameStringMsgData &s = *(const FrameStringMsgData *)data;
        if (s.param != STRING_TAG_NAME) break;
        Code *c = Instance(hdr);
        CtlEditSetText(Child(c, TEMPLATES_CODE_NAME), s.text ? s.text : u"");
        // The new name may turn the insert button on.
        Evaluate(c, c->valid);
        return 0;
    }
    case UI_MSG_EQUIP_SPEC_CHANGED:
        if (data) EquipArrived(Instance(hdr), *(const u32 *)data);
        return 0;
    case UI_MSG_PARTY_LOCK_CHANGED: Redecode(Instance(hdr)); return 0;
    case FRAME_MSG_NOTIFY: {
        Code *c = Instance(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case TEMPLATES_CODE_CLOSE:
            // Destroying the frame deletes the state, so nothing may touch c afterwards.
            if (n.notifyId == 6) FrameDestroy(c->frameId);
            return 0;
        case TEMPLATES_CODE_APPLY:
            if (n.notifyId != 6) return 0;
            // Asked again at the click, because the controlled character may have changed since
            // the button was enabled.
            if (const u32 controlled = g_gameCharCliSeam.Get()->charCliAgentGetControlled()) {
                if (Skills(c))
                    TemplatesSkillsApply(controlled, c->skill);
                else
                    TemplatesEquipmentApply(controlled, c->equip);
            }
            return 0;
        case TEMPLATES_CODE_SAVE:
            if (n.notifyId == 6) OpenSave(c);
            return 0;
        case TEMPLATES_CODE_INSERT:
            if (n.notifyId == 6) Link(c);
            return 0;
        case TEMPLATES_CODE_CODE:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE) Decode(c);
            return 0;
        case TEMPLATES_CODE_NAME:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE) Redecode(c);
            return 0;
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The dialog asks for at least 400: an offer of 350 gives 400, one of 600 stays 600.
        const float width = m.availWidth > BOX_MIN_WIDTH + 100 ? m.availWidth : BOX_MIN_WIDTH + 100;
        *m.size = {width, Arrange(Instance(hdr), width, 0, false)};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Arrange(Instance(hdr), size.clientWidth, size.clientHeight, true);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
