// The template summary: what a build template holds. A skill template shows its professions, its attribute
// ranks and the eight skills of its bar; an equipment template the profession its armour demands and each
// piece with its upgrades. What does not fit the target agent is written in the warning colour. The load,
// save and code dialogs embed it; the template list's tooltip shows it in its tip style.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "game/const/constattrib.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uimsg.h"

namespace {

constexpr u32 TYPE_SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL, TYPE_EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP,
              TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr u32 TEXT_CODE_BUTTON = 59953, TEXT_UNDECODABLE = 47349, TEXT_UNREADABLE = 47351, TEXT_LOAD_FAILED = 47350;
constexpr u32 TEXT_ATTRIBUTE = 47348, TEXT_JOIN = 9, TEXT_TWO_PROFESSIONS = 767, TEXT_NO_PROFESSION = 3;
constexpr u32 CAPTION_COLOR = 0xFFFFEAB8;
constexpr i32 CAPTION_TEXT_STYLE = 7;
constexpr u32 CODE_BUTTON_STYLES = 0x20300, TYPE_STYLES = 0x300, TYPE_TIP_STYLES = 0x1300;
constexpr float GAP = 2, EQUIP_CELL = 36, EQUIP_TIP_MIN_WIDTH = 400, SKILL_TIP_CELL = 32;
// Skill summary and equipment summary messages.
enum : u32 { PART_MSG_AGENT = 70, PART_MSG_DATA = 71 };
constexpr u32 MAP_FLAG_PVP = 0x40000, MAP_TYPE_GUILD_HALL = 4;
constexpr u32 SKILL_SHARED_OLD = 3068, SKILL_SHARED_NEW = 411;
constexpr u32 ATTRIBUTE_RANKED_LAST = 50;
constexpr u32 EQUIP_SLOT_HIDDEN_FIRST = 7;
constexpr u32 TIP_POWER_AT_LEVEL = 2;

// State of one summary. The build, the agent and the texts are kept here, and Refresh pushes them
// to children that are made and destroyed as needed.
struct Summary {
    u32 frameId;
    u32 agentId;
    // TYPE_NONE when no build is shown. Otherwise this value plus 1 is the code of the child that
    // draws it.
    u32 m_activeSummaryType;
    AccountTemplateEquipData equip;
    AccountTemplateSkillData skill;
    // Nonzero when the build comes from the store, in which case each Refresh loads it again. Zero
    // when a dialog handed the build over directly.
    u32 m_templateId;
    // Replaces the stored template's own name in the caption, and is itself replaced by an
    // explicit caption.
    TArray<wchar> name;
    TArray<wchar> caption; // coded; empty when none
};

Summary *Instance(const FrameMsgHdr &hdr) {
    Summary *s = hdr.param ? (Summary *)*hdr.param : nullptr;
    ASSERTMSG(s, "m_summary");
    return s;
}

bool TipStyle(u32 frame) {
    return FrameTestStyles(frame, TEMPLATES_SUMMARY_STYLE_TIP);
}

// Replaces dst with a copy of src including its terminator, so "ab" gives a count of 3. Null or
// empty text gives a count of 0 and not a lone terminator, which lets callers use Count() to ask
// whether there is any text.
void Copy(TArray<wchar> *dst, const wchar *src) {
    dst->Clear();
    if (!src || !*src) return;
    for (const wchar *c = src; *c; ++c) dst->Add(*c);
    dst->Add(0);
}

// A profession's name, in the warning colour when it does not fit.
const TextCoded *ProfessionText(u32 profession, bool warn) {
    // Values at or above TEMPLATES_PROFESSION_ANY have no name to look up and give the
    // placeholder, without the warning colour.
    if (profession >= TEMPLATES_PROFESSION_ANY) return TextEncodeId(TEXT_NO_PROFESSION);
    const TextCoded *name = TextEncodeId(ConstCharGetProfessionName(profession));
    return warn ? TemplatesMakeWarningText(name) : name;
}

// Swaps the child that draws the build: destroys the old one, makes the new one, and adds or
// removes the code button. It does not fill the child, so a Refresh has to follow.
void SetType(Summary *s, u32 type) {
    ASSERTMSG(type <= TYPE_NONE, "type <= ACCOUNT_TEMPLATE_TYPES");
    // With an unchanged type the child survives, and new data reaches it through Refresh.
    if (type == s->m_activeSummaryType) return;
    const u32 frame = s->frameId;
    // Codes are shifted by 1 because 0 belongs to the code button.
    if (s->m_activeSummaryType < TYPE_NONE)
        if (const u32 old = FrameGetChild(frame, s->m_activeSummaryType + 1)) FrameDestroy(old);
    s->m_activeSummaryType = type;
    const bool tip = TipStyle(frame);
    if (type < TYPE_NONE) {
        const u32 child = FrameCreate(frame, tip ? TYPE_TIP_STYLES : TYPE_STYLES, type + 1,
                                      type == TYPE_SKILL ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc,
                                      nullptr, nullptr);
        if (tip) FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
    // The button lives only while a build is shown, since OpenCode has nothing to encode without
    // one.
    if (FrameTestStyles(frame, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)) {
        const u32 button = FrameGetChild(frame, TEMPLATES_SUMMARY_CHILD_CODE);
        if (type == TYPE_NONE && button) FrameDestroy(button);
        if (type < TYPE_NONE && !button) TemplatesCreateButton(frame, CODE_BUTTON_STYLES, 0, TEXT_CODE_BUTTON);
    }
    FrameInvalidatePosition(frame);
}

// Child 4 or 5 with a text, or none.
void ShowText(u32 frame, u32 code, const TextCoded *text) {
    // Creates the text child when first needed and destroys it when the text is empty. Arrange
    // skips absent children, so an empty text takes up no row and no gap.
    u32 child = FrameGetChild(frame, code);
    if (!text || !*text) {
        if (child) FrameDestroy(child);
        return;
    }
    if (!child) {
        // The caption is plain text in its own style and colour; the error goes through the markup
        // control.
        const bool caption = code == TEMPLATES_SUMMARY_CHILD_CAPTION;
        child = FrameCreate(frame, 0x300, code, caption ? CtlTextProc : CtlTextMlProc, nullptr, nullptr);
        if (caption) {
            FrameSetTextStyle(child, CAPTION_TEXT_STYLE);
            CtlTextSetColor(child, &CAPTION_COLOR);
        }
        if (TipStyle(frame)) FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
    if (code == TEMPLATES_SUMMARY_CHILD_CAPTION)
        CtlTextSetCodedText(child, text);
    else
        CtlTextMlSetCodedText(child, text);
}

// Brings the children in line with the stored state: loads the template if there is one, picks the
// caption, then sends agent, build and texts. Calling it again without a change is harmless, as
// the parts ignore data they already show.
void Refresh(Summary *s) {
    const u32 frame = s->frameId;
    u32 errorText = 0;
    TArray<wchar> caption;
    if (s->m_templateId) {
        // The lowest in rank of the three caption sources; name and caption below overwrite it
        // when set.
        Copy(&caption, TemplatesLiteral(AccountCliTemplateGetName(s->m_templateId)));
        const u32 type = AccountCliTemplateGetType(s->m_templateId);
        u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // Loading on every refresh is what makes an edited template show its new contents after
        // UI_MSG_TEMPLATE_CHANGED.
        const bool loaded = type == TYPE_SKILL ? AccountCliTemplateSkillLoad(s->m_templateId, &s->skill, &error)
                                               : AccountCliTemplateEquipLoad(s->m_templateId, &s->equip, &error);
        if (!loaded) {
            errorText = error == ACCOUNT_TEMPLATE_ERROR_CODE   ? TEXT_UNDECODABLE
                        : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_UNREADABLE
                                                               : TEXT_LOAD_FAILED;
            // Removes the child, so a build shown earlier does not stand beside the error text.
            SetType(s, TYPE_NONE);
        } else {
            SetType(s, type);
        }
    }
    if (s->name.Count()) Copy(&caption, TemplatesLiteral(s->name.Ptr()));
    if (s->caption.Count()) Copy(&caption, s->caption.Ptr());
    if (s->m_activeSummaryType < TYPE_NONE) {
        // SetType keeps a child for every real type, so a missing one means the two are out of
        // step.
        const u32 child = FrameGetChild(frame, s->m_activeSummaryType + 1);
        ASSERTMSG(child, "typeFrame");
        // The agent goes first because the skill part puts it into its tips while handling the
        // data; in the other order those tips would carry the previous agent.
        FrameSendMessage(child, PART_MSG_AGENT, TemplatesPtr(s->agentId), nullptr);
        if (s->m_activeSummaryType == TYPE_SKILL)
            FrameSendMessage(child, PART_MSG_DATA, &s->skill, nullptr);
        else
            FrameSendMessage(child, PART_MSG_DATA, &s->equip, nullptr);
    }
    // A null text removes the child, which clears the error of an earlier failed load.
    ShowText(frame, TEMPLATES_SUMMARY_CHILD_ERROR, errorText ? TextEncodeId(errorText) : nullptr);
    ShowText(frame, TEMPLATES_SUMMARY_CHILD_CAPTION, caption.Count() ? caption.Ptr() : nullptr);
    FrameInvalidatePosition(frame);
    FrameInvalidate(frame);
}

// Encodes the shown build and asks for the code dialog, passing the caption as its name. A build
// type must be active, which holds because the button exists only then.
void OpenCode(const Summary *s) {
    ASSERTMSG(s->m_activeSummaryType < TYPE_NONE, "m_activeSummaryType < ACCOUNT_TEMPLATE_TYPES");
    TArray<wchar> code, name;
    if (s->m_activeSummaryType == TYPE_SKILL)
        AccountCliTemplateSkillEncode(s->skill, &code);
    else
        AccountCliTemplateEquipEncode(s->equip, &code);
    // The decoded text is taken because the caption is stored in coded form, while the message
    // carries a plain name.
    if (const u32 caption = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_CAPTION))
        CtlTextGetDecodedText(caption, &name);
    // With no caption the array is empty, so a terminator is added to give the message a valid
    // empty string.
    if (!name.Count()) name.Add(0);
    // Both pointers refer to arrays of this function and stay valid for the length of the
    // broadcast.
    UiMsgOpenTemplatesCode msg{0, s->m_activeSummaryType, code.Ptr(), name.Ptr()};
    FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_CODE, &msg, nullptr);
}

// From the top: caption, 2 units, the type child, half a line, the error text, half a line, the code button.
float Arrange(const Summary *s, float width, bool place, float height, float *typeWidth) {
    // Measuring and placing share this one pass, so the height reported and the rows laid out
    // cannot drift apart. Positions count upward, so y starts at the top edge and falls. Measuring
    // passes height 0 and ignores the positions.
    const u32 frame = s->frameId;
    const float half = FrameGetTextHeight(frame) / 2;
    const bool tip = TipStyle(frame);
    float used = 0;
    float y = height;
    // Adds one child below the rows so far, or nothing if that child does not exist. The order of
    // the calls is the order on screen.
    auto Row = [&](u32 code, float gapBefore, bool natural) {
        const u32 child = FrameGetChild(frame, code);
        if (!child) return;
        FrameVec2 m = natural ? FrameMeasureUnbounded(child) : FrameMeasure(child, {width, 0});
        // The code button is at least 100 units wide, however short its text.
        if (code == TEMPLATES_SUMMARY_CHILD_CODE && m.x < 100) m.x = 100;
        // A gap is put only below an existing row: a caption of 16 and a build of 40 give 16 + 2 +
        // 40 = 58, while the build alone gives 40.
        if (used > 0) {
            used += gapBefore;
            y -= gapBefore;
        }
        used += m.y;
        y -= m.y;
        if (!place) return;
        const float w = code == TEMPLATES_SUMMARY_CHILD_CODE ? m.x : width;
        // The code button is centred at its own width and the other rows span the full width: in
        // 300 units a button of 100 starts at x 100.
        FrameSetPosition(child, {code == TEMPLATES_SUMMARY_CHILD_CODE ? (width - w) / 2 : 0, y}, {w, m.y});
    };
    Row(TEMPLATES_SUMMARY_CHILD_CAPTION, 0, false);
    if (s->m_activeSummaryType < TYPE_NONE) {
        const u32 child = FrameGetChild(frame, s->m_activeSummaryType + 1);
        // Wanted only for measuring. Without a build child the caller's value is left as it was,
        // so it must be set beforehand.
        if (typeWidth && child) {
            float w = FrameMeasureUnbounded(child).x;
            // An equipment tip is at least 400 units wide, which leaves its texts room even when
            // the pieces are narrow.
            if (tip && s->m_activeSummaryType == TYPE_EQUIP && w < EQUIP_TIP_MIN_WIDTH) w = EQUIP_TIP_MIN_WIDTH;
            *typeWidth = w;
        }
        Row(s->m_activeSummaryType + 1, GAP, false);
    }
    Row(TEMPLATES_SUMMARY_CHILD_ERROR, half, false);
    Row(TEMPLATES_SUMMARY_CHILD_CODE, half, true);
    return used;
}

} // namespace

// Wraps the text in colour markup. The result has to go to a markup control, as the profession
// lines do; a plain text control would not be expected to read the tags.
const TextCoded *TemplatesMakeWarningText(const TextCoded *text) {
    return TextConcat(TextConcat(TemplatesLiteral(u"<c=@Warning>"), text), TemplatesLiteral(u"</c>"));
}

// Receives the build, agent and texts as messages from its host. Setters that change what is shown
// end in Refresh, and most first return early when the value is unchanged.
i32 TemplatesSummaryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The two styles exclude each other.
        ASSERTMSG(!(FrameTestStyles(hdr.frameId, TEMPLATES_SUMMARY_STYLE_TIP) &&
                    FrameTestStyles(hdr.frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)),
                  "!(TIP && CODE_BUTTON)");
        // Starts without a type and without children, so it has no height until a host sends
        // something.
        Summary *s = new Summary{hdr.frameId, 0, TYPE_NONE, {}, {}, 0, TArray<wchar>(), TArray<wchar>()};
        *hdr.param = s;
        if (TipStyle(hdr.frameId)) FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        FrameRegisterMessage(hdr.frameId, UI_MSG_TEMPLATE_CHANGED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Summary *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case TEMPLATES_SUMMARY_MSG_CAPTION: {
        Summary *s = Instance(hdr);
        const wchar *caption = (const wchar *)data;
        // Two empty captions count as equal, and so do two identical texts. This matters because
        // Refresh may load a template from the store.
        const bool same = (!caption || !*caption) ? !s->caption.Count()
                                                  : s->caption.Count() && !StrCmp(caption, s->caption.Ptr());
        if (same) return 0;
        Copy(&s->caption, caption);
        Refresh(s);
        return 0;
    }
    // Stored without a refresh, so a host must send it before the message that brings the build,
    // or it shows only at the next change.
    case TEMPLATES_SUMMARY_MSG_NAME: Copy(&Instance(hdr)->name, (const wchar *)data); return 0;
    case TEMPLATES_SUMMARY_MSG_AGENT: {
        Summary *s = Instance(hdr);
        const u32 agent = TemplatesValue(data);
        if (agent == s->agentId) return 0;
        s->agentId = agent;
        Refresh(s);
        return 0;
    }
    case TEMPLATES_SUMMARY_MSG_EQUIP:
    case TEMPLATES_SUMMARY_MSG_SKILLS: {
        Summary *s = Instance(hdr);
        ASSERTMSG(data, "data");
        if (hdr.msgId == TEMPLATES_SUMMARY_MSG_EQUIP)
            s->equip = *(const AccountTemplateEquipData *)data;
        else
            s->skill = *(const AccountTemplateSkillData *)data;
        // Data given directly cuts the tie to a stored template; with the id kept, Refresh would
        // load that template over the new build.
        s->m_templateId = 0;
        // Makes the matching child before Refresh, which sends the data to it.
        SetType(s, hdr.msgId == TEMPLATES_SUMMARY_MSG_EQUIP ? TYPE_EQUIP : TYPE_SKILL);
        Refresh(s);
        return 0;
    }
    case TEMPLATES_SUMMARY_MSG_TEMPLATE: {
        Summary *s = Instance(hdr);
        const u32 id = TemplatesValue(data);
        // 0 also clears data given directly (the code dialog's code that does not decode).
        if (id == s->m_templateId && (id || s->m_activeSummaryType == TYPE_NONE)) return 0;
        // For a nonzero id the type is left to Refresh, which asks the store for it. For 0 there
        // is nothing to load, so the type is dropped here.
        s->m_templateId = id;
        if (!id) SetType(s, TYPE_NONE);
        Refresh(s);
        return 0;
    }
    case UI_MSG_TEMPLATE_CHANGED: {
        Summary *s = Instance(hdr);
        // A summary of directly given data has id 0 and ignores store changes, as does one showing
        // another template.
        if (s->m_templateId && ((const UiMsgValue *)data)->value == s->m_templateId) Refresh(s);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == TEMPLATES_SUMMARY_CHILD_CODE && n.notifyId == 6) OpenCode(Instance(hdr));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const Summary *s = Instance(hdr);
        float typeWidth = 0;
        // typeWidth stays 0 when no build is shown, so a tip then measures no width. Outside the
        // tip style the full available width is claimed.
        const float height = Arrange(s, m.availWidth, false, 0, &typeWidth);
        *m.size = {TipStyle(hdr.frameId) ? typeWidth : m.availWidth, height};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Arrange(Instance(hdr), size.clientWidth, true, size.clientHeight, nullptr);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The skill summary.

namespace {

// State of the child that draws a skill build, owned by its frame. It keeps a copy of the data, so
// the sender's build need not outlive the message.
struct SkillPart {
    u32 frameId;
    AccountTemplateSkillData data;
    u32 agentId;
};

SkillPart *SkillInstance(const FrameMsgHdr &hdr) {
    SkillPart *p = hdr.param ? (SkillPart *)*hdr.param : nullptr;
    ASSERTMSG(p, "m_skillSummary");
    return p;
}

// Writes the profession line. It is kept apart from SkillSetData because it also depends on the
// agent, and runs alone when the agent or its available secondary professions change.
void SkillProfessions(const SkillPart *p) {
    u32 flags = 0;
    // Without an agent the flags stay 0, so no profession is shown as a misfit.
    if (p->agentId) TemplatesSkillsCanApply(p->agentId, p->data, &flags);
    const TextCoded *line;
    // Zero means no primary profession, and a value past the table is treated the same way.
    const bool primary = p->data.profPrimary && p->data.profPrimary < TEMPLATES_PROFESSION_ANY;
    // The two-profession form is used only when the build really needs its secondary, so a
    // secondary that is set but unused is not mentioned.
    if (AccountCliTemplateSkillUsesSecondary(p->data)) {
        TArray<TextCoded> first;
        if (primary)
            TextAppendCoded(&first, ProfessionText(p->data.profPrimary, flags & TEMPLATES_APPLY_ERROR_PROFESSION));
        else
            TextAppendCoded(&first, TemplatesLiteral(u""));
        // Each profession is coloured by its own flag, so one can be in the warning colour while
        // the other is not.
        const TextCoded *second = ProfessionText(p->data.profSecondary, flags & TEMPLATES_APPLY_ERROR_SECONDARY);
        line = TextEncode(TEXT_TWO_PROFESSIONS, {TextParamCoded(10, first.Ptr()), TextParamCoded(11, second)});
    } else if (primary) {
        line = ProfessionText(p->data.profPrimary, flags & TEMPLATES_APPLY_ERROR_PROFESSION);
    } else {
        line = TextEncodeId(TEXT_NO_PROFESSION);
    }
    CtlTextMlSetCodedText(FrameGetChild(p->frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS), line);
}

// The id a slot shows: under the PvP display rule the PvP version of a skill, in a sealed-deck map the old
// id of the shared skill; ids beyond the table show an empty slot.
u32 ShownSkill(u32 skillId, bool pvp, bool sealed) {
    // Outside data can name any id. Those past the table are logged and shown as empty; 0 is an
    // ordinary empty slot and is not logged.
    if (skillId >= SKILLS) {
        if (skillId) LogPrintfA(2, "Templates: skill %u is not in the skill table", skillId);
        return 0;
    }
    if (pvp && skillId) {
        const ConstSkill *row = ConstSkillGet(skillId);
        // A link equal to SKILLS means the skill has no counterpart, and the flag forbids the
        // switch even where a link exists.
        if (row && row->linkedSkill != SKILLS && !(row->flags & SKILLFLAG_NO_LINK)) skillId = row->linkedSkill;
    }
    // Checked after the PvP switch, so an id reached through a link is replaced as well.
    if (sealed && skillId == SKILL_SHARED_NEW) skillId = SKILL_SHARED_OLD;
    return skillId;
}

// Fills every child from the data: profession line, skill images with their tips, and the
// attribute line. The map decides which version of a skill is shown, as it stands when the data
// arrives.
void SkillSetData(SkillPart *p) {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    // Either the map's PvP flag or a guild hall turns on the PvP display rule.
    const bool pvp = (mission.missionCliGetMapFlags() & MAP_FLAG_PVP) ||
                     mission.missionCliGetMapType() == MAP_TYPE_GUILD_HALL;
    const bool sealed = ConstMissionUsesSealedDeck(mission.missionCliGetMapId());
    SkillProfessions(p);
    const bool tip = FrameTestStyles(p->frameId, 0x1000);
    // The stored count is limited to the array's size, since the loops below index by it.
    const u32 count = p->data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? p->data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    // Runs from the last slot down to 0; the decrement inside the test keeps the unsigned counter
    // from wrapping before the loop ends.
    for (u32 slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
        const u32 image = FrameGetChild(p->frameId, slot);
        const u32 skillId = ShownSkill(p->data.skill[slot], pvp, sealed);
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, TemplatesPtr(skillId), nullptr);
        // A summary that is itself a tip gives its images no tips of their own.
        if (tip) continue;
        if (!skillId) {
            // The images are reused, so an emptied slot would otherwise keep the tip of the skill
            // it held before.
            FrameClearTip(image);
            continue;
        }
        const ConstSkill *row = ConstSkillGet(skillId);
        u32 rank = 0;
        // The tip shows the skill at the build's rank in its attribute. Attributes above 50 carry
        // no rank, and one the build does not list leaves rank at 0.
        if (row && row->attribute <= ATTRIBUTE_RANKED_LAST)
            for (u32 a = 0; a < count; ++a)
                if (p->data.attrib[a] == row->attribute) rank = p->data.attribValue[a];
        TipSkillMsgCreate record{skillId, 0, TIP_POWER_AT_LEVEL, p->agentId, rank};
        FrameSetTip(image, 0, GmTipSkillProc, &record, sizeof(record));
    }
    // The attributes by rank, highest first (neighbours of strictly lower rank swap), listed lowest first.
    u32 order[ACCOUNT_TEMPLATE_ATTRIBS];
    // Indexes are sorted and not the data, which must stay as received because the next data
    // message is compared with it byte for byte.
    for (u32 a = 0; a < count; ++a) order[a] = a;
    // Ranks 9, 12 and 3 sort to the indexes 1, 0, 2; the loop that writes them runs backwards and
    // lists 3, 9, 12. Equal ranks do not swap. Writing the bound as a + 1 < count keeps it right
    // for a count of 0.
    for (u32 pass = 0; pass < count; ++pass)
        for (u32 a = 0; a + 1 < count; ++a)
            if (p->data.attribValue[order[a]] < p->data.attribValue[order[a + 1]]) {
                const u32 t = order[a];
                order[a] = order[a + 1];
                order[a + 1] = t;
            }
    TArray<TextCoded> line;
    for (u32 i = count; i-- > 0;) {
        const u32 a = order[i];
        // The joining text goes between entries, so not before the first one.
        if (line.Count()) TextAppendId(&line, TEXT_JOIN);
        TextAppend(&line, TEXT_ATTRIBUTE,
                   {TextParamNumber(1, p->data.attribValue[a]),
                    TextParamCoded(10, TextEncodeId(ConstAttribGetNameText(p->data.attrib[a])))});
    }
    const u32 attributes = FrameGetChild(p->frameId, TEMPLATES_SKILLS_CHILD_ATTRIBUTES);
    // With no attributes the old text is cleared and the line hidden, so SkillArrange gives it no
    // space.
    CtlTextMlSetCodedText(attributes, line.Count() ? line.Ptr() : TemplatesLiteral(u""));
    FrameShow(attributes, count ? 1 : 0);
    FrameInvalidatePosition(p->frameId);
}

// Stacks the professions and attributes from the top and puts the skills in one row of square
// cells below them. It returns the height used, and with place false it moves nothing.
float SkillArrange(const SkillPart *p, float width, float height, bool place) {
    const bool tip = FrameTestStyles(p->frameId, 0x1000);
    // A normal bar divides its width by the eight slots, so 320 units give cells of 40. A tip uses
    // fixed cells of 32, a row of 256.
    const float cell = tip ? SKILL_TIP_CELL : width / ACCOUNT_TEMPLATE_SKILLS;
    const float rowWidth = tip ? cell * ACCOUNT_TEMPLATE_SKILLS : width;
    float y = height, used = 0;
    for (u32 code : {TEMPLATES_SKILLS_CHILD_PROFESSIONS, TEMPLATES_SKILLS_CHILD_ATTRIBUTES}) {
        const u32 child = FrameGetChild(p->frameId, code);
        // A hidden line takes neither height nor gap, so visibility has to be settled before
        // measuring.
        if (!FrameIsShown(child)) continue;
        const float h = FrameMeasure(child, {rowWidth, 0}).y;
        y -= h;
        if (place) FrameSetPosition(child, {0, y}, {rowWidth, h});
        y -= GAP;
        used += h + GAP;
    }
    for (u32 slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
        if (place) FrameSetPosition(FrameGetChild(p->frameId, slot), {slot * cell, y - cell}, {cell, cell});
    // Two lines of 14 above cells of 40 give 2 * (14 + 2) + 40 = 72.
    return used + cell;
}

} // namespace

// Window procedure of the skill part. Its children are made once at creation and refilled by each
// data message.
i32 TemplatesSummarySkillProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        SkillPart *p = new SkillPart{hdr.frameId, {}, 0};
        *hdr.param = p;
        const bool tip = FrameTestStyles(hdr.frameId, 0x1000);
        // The slot number is the image's child code, which is how SkillSetData and SkillArrange
        // find it again.
        for (u32 slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const u32 image = FrameCreate(hdr.frameId, 0x300, slot, GmCtlSkImageProc, nullptr, nullptr);
            if (tip) FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        }
        for (u32 code : {TEMPLATES_SKILLS_CHILD_ATTRIBUTES, TEMPLATES_SKILLS_CHILD_PROFESSIONS}) {
            const u32 text = FrameCreate(hdr.frameId, 0x300, code, CtlTextMlProc, nullptr, nullptr);
            if (tip) FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        }
        // Hidden until data with at least one attribute arrives.
        FrameShow(FrameGetChild(hdr.frameId, TEMPLATES_SKILLS_CHILD_ATTRIBUTES), 0);
        FrameRegisterMessage(hdr.frameId, UI_MSG_PROFESSION_SECONDARY_BITS);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (SkillPart *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case PART_MSG_AGENT: {
        SkillPart *p = SkillInstance(hdr);
        const u32 agent = TemplatesValue(data);
        if (agent == p->agentId) return 0;
        p->agentId = agent;
        // Only the profession line is redone here; the images and their tips are renewed when data
        // arrives.
        SkillProfessions(p);
        return 0;
    }
    case PART_MSG_DATA: {
        SkillPart *p = SkillInstance(hdr);
        const AccountTemplateSkillData &d = *(const AccountTemplateSkillData *)data;
        // Unchanged data is skipped. The frame's user value marks that data has arrived once: a
        // first build that is all zero equals the initial copy and must still be applied.
        if (!memcmp(&d, &p->data, sizeof(d)) && FrameGetUserData(hdr.frameId)) return 0;
        p->data = d;
        FrameSetUserData(hdr.frameId, 1);
        SkillSetData(p);
        return 0;
    }
    case UI_MSG_PROFESSION_SECONDARY_BITS: {
        SkillPart *p = SkillInstance(hdr);
        // The message is about one agent, named by its first value; other agents' changes leave
        // the line alone.
        if (p->agentId && ((const GameMsgPair *)data)->a == p->agentId) SkillProfessions(p);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const bool tip = FrameTestStyles(hdr.frameId, 0x1000);
        // Tips have a fixed width of 8 * 32 = 256, regardless of the space offered.
        const float width = tip ? SKILL_TIP_CELL * ACCOUNT_TEMPLATE_SKILLS : m.availWidth;
        *m.size = {width, SkillArrange(SkillInstance(hdr), width, 0, false)};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        SkillArrange(SkillInstance(hdr), size.clientWidth, size.clientHeight, true);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The equipment summary.

namespace {

// State of the child that draws an equipment build. EquipArrange reads this copy again to decide
// which rows exist, so it must match what EquipSetData last showed.
struct EquipPart {
    u32 frameId;
    AccountTemplateEquipData data;
    u32 agentId;
};

EquipPart *EquipInstance(const FrameMsgHdr &hdr) {
    EquipPart *p = hdr.param ? (EquipPart *)*hdr.param : nullptr;
    ASSERTMSG(p, "m_equipSummary");
    return p;
}

// Shows the profession the armour demands, or hides the line when it demands none in particular.
void EquipProfession(const EquipPart *p) {
    const u32 line = FrameGetChild(p->frameId, 0);
    // Without a target agent the controlled character is used for the check.
    const u32 agent = p->agentId ? p->agentId : g_gameCharCliSeam.Get()->charCliAgentGetControlled();
    // This default also covers the case of no agent at all, where the check is not run and the
    // line is hidden.
    u32 flags = 0, profession = TEMPLATES_PROFESSION_ANY;
    if (agent) TemplatesEquipmentCanApply(agent, p->data, &flags, &profession);
    if (profession >= TEMPLATES_PROFESSION_ANY) {
        FrameShow(line, 0);
        return;
    }
    CtlTextMlSetCodedText(line, ProfessionText(profession, flags & TEMPLATES_APPLY_ERROR_PROFESSION));
    FrameShow(line, 1);
}

// Tells whether piece k gets a row. k counts from 1 because child code 0 is the profession line,
// and a k of 0 would index before the array. The bounds are tested before the item is read, so an
// oversized itemCount does no harm.
bool EntryShown(const AccountTemplateEquipData &d, u32 k) {
    return k <= d.itemCount && k <= ACCOUNT_TEMPLATE_ITEMS && d.item[k - 1].equipSlot < EQUIP_SLOT_HIDDEN_FIRST &&
           d.item[k - 1].pvpItemIndex;
}

void EquipSetData(EquipPart *p) {
    EquipProfession(p);
    // Goes over every possible piece, not just those in the build, so that images left from
    // earlier data are hidden.
    for (u32 k = 1; k <= ACCOUNT_TEMPLATE_ITEMS; ++k) {
        const bool shown = EntryShown(p->data, k);
        const AccountTemplateEquipItem &item = p->data.item[k - 1];
        const u32 image = FrameGetChild(p->frameId, k);
        FrameShow(image, shown ? 1 : 0);
        if (shown) {
            // The last value is 1 for a piece and 2 for an upgrade, matching the values the images
            // were created with.
            GmCtlItemImageItem set{item.dyeColor, item.pvpItemIndex, 1};
            FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &set, nullptr);
        }
        // The stored number of upgrades is limited to the array's size before it is used as a
        // bound.
        const u32 unlocks = item.unlockCount < ACCOUNT_TEMPLATE_ITEM_UNLOCKS ? item.unlockCount
                                                                           : ACCOUNT_TEMPLATE_ITEM_UNLOCKS;
        for (u32 u = 0; u < ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++u) {
            // Piece k has code k and its upgrades 10 + k, 20 + k and 30 + k, so the second upgrade
            // of piece 3 is child 23. The codes stay distinct for up to ten pieces.
            const u32 upgrade = FrameGetChild(p->frameId, 10 * (u + 1) + k);
            // An upgrade is hidden along with its piece, even when the item still lists it.
            const bool on = shown && u < unlocks;
            FrameShow(upgrade, on ? 1 : 0);
            if (on) {
                GmCtlItemImageItem set{0, item.unlockId[u], 2};
                FrameSendMessage(upgrade, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &set, nullptr);
            }
        }
    }
    FrameInvalidatePosition(p->frameId);
}

// Stacks the profession line and one row per piece from the top, and returns the widest row and
// the total height. It relies on the visibility set by EquipSetData and EquipProfession.
FrameVec2 EquipArrange(const EquipPart *p, float width, float height, bool place) {
    float y = height, used = 0, widest = 0;
    const u32 line = FrameGetChild(p->frameId, 0);
    if (FrameIsShown(line)) {
        // A width of zero or less means no useful limit was given, so the line is measured against
        // 1000 units.
        const FrameVec2 m = FrameMeasure(line, {width > 0 ? width : 1000, 0});
        y -= m.y;
        if (place) FrameSetPosition(line, {0, y}, {width, m.y});
        y -= GAP;
        used += m.y + GAP;
        widest = m.x;
    }
    for (u32 k = 1; k <= ACCOUNT_TEMPLATE_ITEMS; ++k) {
        if (!EntryShown(p->data, k)) continue;
        y -= EQUIP_CELL;
        used += EQUIP_CELL;
        // Counts the piece itself, so its upgrades start in the second cell and follow without
        // holes.
        u32 cells = 1;
        if (place) FrameSetPosition(FrameGetChild(p->frameId, k), {0, y}, {EQUIP_CELL, EQUIP_CELL});
        for (u32 u = 0; u < ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++u) {
            const u32 upgrade = FrameGetChild(p->frameId, 10 * (u + 1) + k);
            if (!FrameIsShown(upgrade)) continue;
            if (place) FrameSetPosition(upgrade, {cells * EQUIP_CELL, y}, {EQUIP_CELL, EQUIP_CELL});
            ++cells;
        }
        // A piece with two upgrades takes 3 * 36 = 108 units.
        if (cells * EQUIP_CELL > widest) widest = cells * EQUIP_CELL;
    }
    return {widest, used};
}

} // namespace

// Window procedure of the equipment part, with the same message pattern as the skill part.
i32 TemplatesSummaryEquipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        EquipPart *p = new EquipPart{hdr.frameId, {}, 0};
        *hdr.param = p;
        const bool tip = FrameTestStyles(hdr.frameId, 0x1000);
        const u32 line = FrameCreate(hdr.frameId, 0x300, 0, CtlTextMlProc, nullptr, nullptr);
        FrameShow(line, 0);
        // All images are made up front and hidden, so later data only shows, fills and hides them.
        // Three upgrade codes are made per piece, which must cover ACCOUNT_TEMPLATE_ITEM_UNLOCKS.
        for (u32 k = 1; k <= ACCOUNT_TEMPLATE_ITEMS; ++k)
            for (u32 code : {k, 10 + k, 20 + k, 30 + k}) {
                GmCtlItemImageCreate create{tip ? GM_ITEM_IMAGE_NO_TIP : 0u, 0, 0, code == k ? 1u : 2u};
                const u32 image = FrameCreate(hdr.frameId, 0, code, GmCtlItemImageProc, &create, nullptr);
                FrameShow(image, 0);
                if (tip) FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
            }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (EquipPart *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case PART_MSG_AGENT: {
        EquipPart *p = EquipInstance(hdr);
        const u32 agent = TemplatesValue(data);
        if (agent == p->agentId) return 0;
        p->agentId = agent;
        // Of all that is shown, only the profession line depends on the agent.
        EquipProfession(p);
        return 0;
    }
    case PART_MSG_DATA: {
        EquipPart *p = EquipInstance(hdr);
        const AccountTemplateEquipData &d = *(const AccountTemplateEquipData *)data;
        // As in the skill part, the user value lets a first build through even if it equals the
        // zeroed copy.
        if (!memcmp(&d, &p->data, sizeof(d)) && FrameGetUserData(hdr.frameId)) return 0;
        p->data = d;
        FrameSetUserData(hdr.frameId, 1);
        EquipSetData(p);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // A tip takes the width of its widest row; otherwise the full available width is claimed.
        const FrameVec2 size = EquipArrange(EquipInstance(hdr), m.availWidth, 0, false);
        *m.size = {FrameTestStyles(hdr.frameId, 0x1000) ? size.x : m.availWidth, size.y};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        EquipArrange(EquipInstance(hdr), size.clientWidth, size.clientHeight, true);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
