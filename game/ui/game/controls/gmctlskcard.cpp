// The skill card, the skill stat figure and the game edit box.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

// Draws a skill card and its small figures, and adds a focus rule to the game's edit box. The
// figures start as a row of the skill table: GmCtlSkillGetFigures reads it, GmCtlSkillFigureKinds
// picks a kind or 0 for four slots, and the card makes a stat child for each non-zero slot. A stat
// child turns its kind into an icon, a value text and a tooltip when it is created and doesn't
// update them later, so the card destroys and remakes its stats when the skill changes. The card's
// texts can change without that, and Refresh rewrites them from the stored skill, agent and flags.
constexpr u32 MOUSE_ALL = 0xFFFFFFFF;
constexpr u32 TEXT_NO_SKILL = 1, TEXT_EMPTY = 3, TEXT_NUMBER = 4, TEXT_NEGATIVE = 5, TEXT_SACRIFICE = 858;
constexpr u32 TEXT_TAG_903 = 903, TEXT_TAG_904 = 904;
constexpr u32 PREF_FLAG_CONCISE = 50;
constexpr u32 PARAM_NUMBER = 1, PARAM_NESTED = 10;

// ---- Figures of a skill

struct StatKind {
    u32 icon, tipText;
};
// Indexed by kind, so the order of the rows matters: kind 3 shows icon 1 and tooltip text 907.
// Kinds 0, 8 and 9 carry the empty text.
const StatKind s_statKinds[GM_CTL_SKILL_STAT_KINDS] = {
    {8, TEXT_EMPTY}, {4, 905}, {5, 906}, {1, 907},  {7, 73188},
    {2, 910},        {3, 908}, {0, 909}, {6, TEXT_EMPTY}, {10, TEXT_EMPTY},
};

// The result is coded text, which lets callers nest it as a parameter of another text.
const TextCoded *Number(u32 value) {
    return TextEncode(TEXT_NUMBER, {TextParamNumber(PARAM_NUMBER, value)});
}

// ---- Card

constexpr u32 CARD_SKILL_IMAGE_STYLES = 0;
// Indexed by slot like the kinds array, not by the number in the name: slot 0 is SkillStat2 and
// slot 3 is SkillStat1.
const wchar *const s_statNames[4] = {u"SkillStat2", u"SkillStat3", u"SkillStat4", u"SkillStat1"};

// The setters return early on an unchanged value and store a new one before calling Refresh, which
// reads the members and not arguments. Skill 0 means an empty card, agent 0 a description without
// an attribute level.
class SkCard : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 icon = FrameCreate(m_frameId, CARD_SKILL_IMAGE_STYLES, GM_CTL_SKILL_CARD_CHILD_ICON, GmCtlSkImageProc,
                                     nullptr, u"ImgIcon");
        FrameSetMouseFlags(icon, 0, MOUSE_ALL);
        const u32 desc = FrameCreate(m_frameId, 0x20000, GM_CTL_SKILL_CARD_CHILD_DESC, UiCtlViewProc, nullptr, u"TxtDesc");
        CtlViewCreatePage(desc, 0, CtlTextMlProc, nullptr);
        const u32 name = FrameCreate(m_frameId, 0x80000, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc, nullptr, u"TxtName");
        FrameSetTextStyle(name, 8);
        const u32 tag = FrameCreate(m_frameId, 0x88000 | FRAME_STYLE_HIDDEN, GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc,
                                    nullptr, u"TxtTag");
        FrameSetTextStyle(tag, 2);
        // Refresh looks the children up by code, so it has to come after they are all created.
        Refresh();
        for (u32 msg : {UI_MSG_ATTRIB_CHANGED, UI_MSG_TITLE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(m_frameId, msg);
    }
    // Rewrites the description, name and tag from the members. The level of the skill's attribute
    // enters the description only when both a skill and an agent are set.
    void Refresh() {
        const u32 desc = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_DESC);
        const TextCoded *text = TextEncodeId(TEXT_NO_SKILL);
        if (m_skillId && m_agentId)
            text = GmSkillGetDescriptionAtLevel(m_skillId, GmSkillGetAttributeLevel(m_skillId, m_agentId));
        else if (m_skillId)
            text = GmSkillGetDescription(m_skillId);
        CtlTextMlSetCodedText(desc, text);
        CtlTextSetCodedText(FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_NAME),
                            TextEncodeId(m_skillId ? ConstSkillGet(m_skillId)->nameText : TEXT_NO_SKILL));
        const u32 tag = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_TAG);
        // If both tag flags are set, 903 wins. The form is applied again in both branches because
        // the layout with a tag differs from the one without.
        if (m_flags & (GM_CTL_SKILL_LIST_ENTRY_TAG_903 | GM_CTL_SKILL_LIST_ENTRY_TAG_904)) {
            CtlTextSetCodedText(tag, TextEncodeId((m_flags & GM_CTL_SKILL_LIST_ENTRY_TAG_903) ? TEXT_TAG_903 : TEXT_TAG_904));
            FrameShow(tag, 1);
            FrameApplyForm(m_frameId, u"GmCtlSkList-Description-Tag");
        } else {
            FrameShow(tag, 0);
            FrameApplyForm(m_frameId, u"GmCtlSkList-Description-NoTag");
        }
    }
    void SetSkill(u32 skillId) {
        if (skillId == m_skillId) return;
        m_skillId = skillId;
        const u32 icon = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_ICON);
        FrameSendMessage(icon, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)skillId, nullptr);
        // Skill 0 is sent as usable without asking GmSkillIsUsableHere, so an emptied card keeps
        // no unusable mark from the last skill.
        FrameSendMessage(icon, GM_CTL_SKIMAGE_MSG_UNUSABLE,
                         (void *)(unsigned_ptr)(skillId && !GmSkillIsUsableHere(skillId) ? 1 : 0), nullptr);
        // The old figures must go first, since the new ones take the same child codes. A slot that
        // was empty has no child and is skipped.
        for (u32 code : {GM_CTL_SKILL_CARD_CHILD_STAT1, GM_CTL_SKILL_CARD_CHILD_STAT4, GM_CTL_SKILL_CARD_CHILD_STAT3,
                         GM_CTL_SKILL_CARD_CHILD_STAT2})
            if (const u32 stat = FrameGetChild(m_frameId, code)) FrameDestroy(stat);
        if (skillId) {
            u32 kinds[4];
            GmCtlSkillFigureKinds(skillId, kinds);
            for (u32 i = 0; i < 4; ++i) {
                // Empty slots leave a gap and the others keep their codes: kinds {3, 0, 6, 0} make
                // children at STAT2 + 0 and STAT2 + 2.
                if (!kinds[i]) continue;
                GmCtlSkStatParam param{skillId, kinds[i]};
                // The codes from STAT2 to STAT2 + 3 have to be the four that the loop above
                // destroys, or old figures would stay. The parameter may live on the stack because
                // the stat proc copies its fields while handling the create message.
                FrameCreate(m_frameId, 0, GM_CTL_SKILL_CARD_CHILD_STAT2 + i, GmCtlSkStatProc, &param, s_statNames[i]);
            }
        }
        Refresh();
        // Without this a long description scrolled down for the last skill would leave the new one
        // starting in the middle.
        CtlViewSetVScrollPos(FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_DESC), 0);
    }
    void SetFlags(u32 flags) {
        if (flags == m_flags) return;
        // The changed bits decide what is redone: going from 1 to 3 gives 2, which is in the mask
        // 6, so the texts are refreshed.
        const u32 changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & GM_CTL_SKILL_LIST_ENTRY_DESATURATED)
            FrameSendMessage(FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_CHILD_ICON), GM_CTL_SKIMAGE_MSG_DESATURATED,
                             (void *)(unsigned_ptr)(flags & 1), nullptr);
        if (changed & 6) Refresh();
    }
    void SetAgent(u32 agentId) {
        if (agentId == m_agentId) return;
        m_agentId = agentId;
        Refresh();
    }
    // Starts a drag of the skill with button 0. The parent is asked first, through pointers to
    // locals that it fills in before the notification returns.
    void OnMouseDown(void *data) override {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || !m_skillId) return;
        // A notification can destroy this card, so the id is kept in a local and checked before
        // any member is read again.
        const u32 frameId = m_frameId;
        // Starts at 0, so a parent that doesn't answer forbids the drag.
        u32 allow = 0;
        FrameNotifyParent(frameId, 7, 0, (unsigned_ptr)&allow);
        if (!allow || !FrameIsValid(frameId)) return;
        // The size used when the parent leaves it alone; half of it, 28 by 28, is then passed as
        // the drag frame's offset.
        FrameVec2 size{56, 56};
        FrameNotifyParent(frameId, 6, 0, (unsigned_ptr)&size);
        if (!FrameIsValid(frameId)) return;
        if (const u32 drag = FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.x / 2, size.y / 2}))
            FrameSendMessage(drag, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)m_skillId, nullptr);
        const GmCtlSkListDragPayload payload{m_skillId, m_agentId, GM_CTL_SKILL_DRAG_KIND};
        FrameDragBegin(frameId, 0, 0, GM_CTL_SKILL_DRAG_KIND, &payload, sizeof(payload));
    }

    u32 m_skillId = 0;
    u32 m_agentId = 0;
    u32 m_flags = 0;
};

// ---- Stat

HFrameImageList s_iconImageList;

struct StatRecord {
    u32 frameId, skillId, kind;
};

// The content of a stat's tooltip: the figure's tooltip text for its skill and kind.
class StatTipContent : public UiTipContent {
public:
    StatTipContent(u32 skillId, u32 kind) : m_skillId(skillId), m_kind(kind) {}
    // Built anew at each call from the two stored numbers. The content asks for no messages, so
    // GetMessages adds none to the array.
    const TextCoded *GetText() override { return GmCtlSkStatTipText(m_skillId, m_kind); }
    u32 OnMessage(const FrameMsgHdr &, void *, void *) override { return 0; }
    void GetMessages(TArray<u32> *) override {}

private:
    u32 m_skillId, m_kind;
};

// Gets the bytes of the GmCtlSkStatTipParam given to FrameSetTip, whose first field is this
// function. The new object is handed to the caller.
UiTipContent *StatTipFactory(const void *createParam) {
    const auto &param = *(const GmCtlSkStatTipParam *)createParam;
    return NEW(StatTipContent)(param.skillId, param.kind);
}

// Both children are placed in the same margins, which shrink as they are used: the icon goes first
// and the text takes what is left after an inset of 4.
void StatLayout(u32 frameId, float w, float h) {
    FrameRect margins{0, 0, w, h};
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_ICON), 138, &margins, nullptr);
    FrameMarginsInset(4, 0x10, &margins);
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_TEXT), 138, &margins, nullptr);
}

} // namespace

// The id must be valid in the skill table, as the row is used without a check.
GmCtlSkillFigures GmCtlSkillGetFigures(u32 skillId) {
    const ConstSkill &row = *ConstSkillGet(skillId);
    GmCtlSkillFigures f{};
    // The row holds a code for the energy cost, not the cost itself.
    f.energy = (u32)ConstSkillGetEnergyCost(row.energyCode);
    f.adrenaline = row.adrenaline;
    f.healthSacrifice = row.healthSacrifice;
    f.recharge = row.recharge;
    f.kind9Value = row.value99;
    f.activation = GmSkillGetActivationTime(skillId);
    // A yes or no: the row marks upkeep with a special value in this field, not with an amount.
    f.upkeep = row.value1Level0 == SKILL_VALUE_UPKEEP;
    return f;
}

void GmCtlSkillFigureKinds(u32 skillId, u32 kinds[4]) {
    const GmCtlSkillFigures f = GmCtlSkillGetFigures(skillId);
    const ConstSkill &row = *ConstSkillGet(skillId);
    // Energy and adrenaline share slot 0, upkeep and sacrifice slot 3, so a skill with both of a
    // pair could show only one of them.
    ASSERTMSG(!(f.energy && f.adrenaline), "!(energyCost && skillData.adrenaline)");
    ASSERTMSG(!(f.upkeep && f.healthSacrifice), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
    // A skill with energy 10, an activation time, recharge 8 and nothing else gives {3, 5, 6, 0}.
    kinds[0] = f.energy ? 3 : f.adrenaline ? 1 : 0;
    kinds[1] = f.activation != 0 ? 5 : 0;
    // The special recharge value is not a time to print, so it leaves the slot empty.
    kinds[2] = f.recharge && f.recharge != SKILL_RECHARGE_SPECIAL ? 6 : 0;
    kinds[3] = f.upkeep ? 7 : f.healthSacrifice ? 4 : (f.kind9Value && (row.flags & 0x1)) ? 9 : 0;
}

u32 GmCtlSkStatIcon(u32 kind) {
    ASSERTMSG(kind < GM_CTL_SKILL_STAT_KINDS, "kind < GM_CTL_SKILL_STAT_KINDS");
    return s_statKinds[kind].icon;
}

const TextCoded *GmCtlSkStatValueText(u32 skillId, u32 kind) {
    ASSERTMSG(kind < GM_CTL_SKILL_STAT_KINDS, "kind < GM_CTL_SKILL_STAT_KINDS");
    const GmCtlSkillFigures f = GmCtlSkillGetFigures(skillId);
    switch (kind) {
    // Adrenaline is shown in units of 25, rounded up: 100 gives 124 / 25 = 4, and 101 gives 125 /
    // 25 = 5.
    case 1: return Number((f.adrenaline + 24) / 25);
    // A fixed 5 that doesn't depend on the skill. GmCtlSkillFigureKinds never picks this kind.
    case 2: return TextEncode(TEXT_SACRIFICE, {TextParamCoded(PARAM_NESTED, Number(5))});
    case 3: return Number(f.energy);
    case 4: return TextEncode(TEXT_SACRIFICE, {TextParamCoded(PARAM_NESTED, Number(f.healthSacrifice))});
    case 5: return GmSkillFormatFraction(f.activation);
    case 6: return Number(f.recharge);
    // Upkeep is known only as a yes or no, so the number is a constant 1 in the negative text.
    case 7: return TextEncode(TEXT_NEGATIVE, {TextParamNumber(PARAM_NUMBER, 1)});
    case 9: return Number(f.kind9Value);
    // Kinds 0 and 8 end here.
    default: return TextEncodeId(TEXT_EMPTY);
    }
}

const TextCoded *GmCtlSkStatTipText(u32 skillId, u32 kind) {
    ASSERTMSG(kind < GM_CTL_SKILL_STAT_KINDS, "kind < GM_CTL_SKILL_STAT_KINDS");
    // The value text goes in as a nested parameter, so the tooltip shows the same figure as the
    // control.
    return TextEncode(s_statKinds[kind].tipText, {TextParamCoded(PARAM_NESTED, GmCtlSkStatValueText(skillId, kind))});
}

i32 GmCtlSkCardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case GM_CTL_SKILL_CARD_MSG_SET_AGENT:
        UiCtlInstanceFromMsg<SkCard>(hdr)->SetAgent((u32)(unsigned_ptr)data);
        return 0;
    case GM_CTL_SKILL_CARD_MSG_SET_FLAGS:
        UiCtlInstanceFromMsg<SkCard>(hdr)->SetFlags((u32)(unsigned_ptr)data);
        return 0;
    case GM_CTL_SKILL_CARD_MSG_SET_SKILL:
        UiCtlInstanceFromMsg<SkCard>(hdr)->SetSkill((u32)(unsigned_ptr)data);
        return 0;
    case UI_MSG_ATTRIB_CHANGED: {
        SkCard *card = UiCtlInstanceFromMsg<SkCard>(hdr);
        const UiMsgAttribChanged &msg = *(const UiMsgAttribChanged *)data;
        // The skill is tested first so that the table isn't read for an empty card. Another
        // agent's change, or another attribute's, can't alter this description.
        if (card->m_skillId && msg.agentId == card->m_agentId &&
            msg.attribute == ConstSkillGet(card->m_skillId)->attribute)
            card->Refresh();
        return 0;
    }
    case UI_MSG_TITLE_CHANGED: {
        SkCard *card = UiCtlInstanceFromMsg<SkCard>(hdr);
        if (card->m_skillId && *(const u32 *)data == ConstSkillGet(card->m_skillId)->title) card->Refresh();
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED:
        if (((const PrefFlagChanged *)data)->pref == PREF_FLAG_CONCISE) UiCtlInstanceFromMsg<SkCard>(hdr)->Refresh();
        return 0;
    // Removes the drag frame made in OnMouseDown, then lets the base class see the message too.
    case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); break;
    }
    return UiCtlInstanceFrameProc<SkCard>(hdr, data, out);
}

i32 GmCtlSkStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // One image list serves all stats. It is made when the class is registered and closed when
        // it is unregistered; the null afterwards lets a later registration pass this assert.
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        s_iconImageList = FrameImageListCreateFromArt(19, 7, 18, {16, 16}, {128, 32}, UiArtFile(0x23AB), 11);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The message data points to the create parameter pointer, hence the double indirection. A
        // stat can't be created without a parameter.
        const auto *param = *(const GmCtlSkStatParam *const *)data;
        ASSERTMSG(param, "msg.createParam");
        StatRecord *record = CtlInstance<StatRecord>::Create(hdr);
        *record = {hdr.frameId, param->skillId, param->kind};
        const u32 icon = FrameCreate(hdr.frameId, 768, GM_CTL_SKILL_STAT_CHILD_ICON, CtlImageListProc, nullptr, nullptr);
        CtlImageListSetImage(icon, s_iconImageList, GmCtlSkStatIcon(param->kind));
        const u32 text = FrameCreate(hdr.frameId, 0x88300, GM_CTL_SKILL_STAT_CHILD_TEXT, CtlTextProc,
                                     (void *)GmCtlSkStatValueText(param->skillId, param->kind), nullptr);
        FrameSetTextStyle(text, 1);
        const GmCtlSkStatTipParam tip{StatTipFactory, param->skillId, param->kind};
        FrameSetTip(hdr.frameId, 0, UiTipCustomProc, &tip, sizeof(tip));
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<StatRecord>::Destroy(hdr); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        StatLayout(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 icon = FrameMeasureUnbounded(FrameGetChild(hdr.frameId, GM_CTL_SKILL_STAT_CHILD_ICON));
        const FrameVec2 text = FrameMeasureUnbounded(FrameGetChild(hdr.frameId, GM_CTL_SKILL_STAT_CHILD_TEXT));
        *measure.size = {icon.x + text.x, std::max(icon.y, text.y)};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmCtlEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlEditProc; return 0;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Notifications 9, 10 and 11 map to class flag bits 1, 2 and 4, and a set bit keeps the
        // focus. With class flags 2, notification 10 leaves it alone while 9 drops it.
        const u32 keep = note.notifyId == 9 ? 1 : note.notifyId == 10 ? 2 : note.notifyId == 11 ? 4 : 0;
        // The focus is cleared only if this box holds it, so focus that has already moved to
        // another frame isn't taken away.
        if (keep && !(hdr.classFlags & keep) && FrameHasKeyFocus(hdr.frameId)) FrameSetKeyFocus(0);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
