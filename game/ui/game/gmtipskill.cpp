/*
 * Builds a skill's tooltip out of child frames and keeps its description current. Creation checks
 * the create record, copies it into a TipSkill held in the frame's param slot, makes a control for
 * each stat worth showing, then adds the name and the description. Measure and Layout find those
 * children again by their codes. Attribute, title and preference messages rebuild the description
 * from the stored copy, so the copy lives until destruction frees it and empties the slot.
 */
#include "game/ui/game/gmtipskill.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constkey.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uimsg.h"

#include <algorithm>

namespace {

constexpr u32 CHILD_STYLES = 0x300;
constexpr u32 NAME_COLOR = 0xFFFFEAB8, DESCRIPTION_COLOR = 0xFFF0F0F0;
constexpr u32 TEXT_NEW_LINE = 7;
constexpr u32 TEXT_HINT_DISABLE = 54515, TEXT_HINT_ENABLE = 56680;
constexpr float STAT_MIN_WIDTH = 35, NAME_GAP = 2, DESCRIPTION_GAP = 5, NARROW_WIDTH = 200;

// Stat types in the order they are made, and in the order they stand from the right edge.
constexpr u32 s_statMade[] = {1, 3, 4, 9, 6, 5, 7};
// Layout walks this list leftwards from the right edge, so 6 stands rightmost and 7 nearest the
// name. It must hold the same types as s_statMade, or a stat that was made would be neither
// measured nor placed.
constexpr u32 s_statPlaced[] = {6, 5, 1, 3, 9, 4, 7};

struct TipSkill {
    u32 frameId;
    TipSkillMsgCreate create;
};

TipSkill *Tip(const FrameMsgHdr &hdr) {
    TipSkill *tip = (TipSkill *)*hdr.param;
    ASSERTMSG(tip, "ptr");
    return tip;
}

// A zero cost or time gets no control. Energy is tested after its code is decoded, the special
// recharge value counts as no recharge, and value99 needs flag bit 0 as well.
bool StatShown(const ConstSkill &row, u32 stat) {
    switch (stat) {
    case 1: return row.adrenaline != 0;
    case 3: return ConstSkillGetEnergyCost(row.energyCode) != 0;
    case 4: return row.healthSacrifice != 0;
    case 9: return row.value99 != 0 && (row.flags & 0x1);
    case 6: return row.recharge != 0 && row.recharge != SKILL_RECHARGE_SPECIAL;
    case 5: return row.activation != 0;
    case 7: return row.value1Level0 == SKILL_VALUE_UPKEEP;
    }
    return false;
}

// The display name of the first key bound to the hero toggle, or of the action itself when none is.
const TextCoded *HeroToggleKeyName() {
    u32 index = 0, osKey = 0;
    if (FrameKeyEnumOsKeys(GM_TIP_SKILL_KEY_HERO_TOGGLE, &index, &osKey))
        return ConstKeyGetDisplayName(osKey);
    return ConstKeyGetDisplayName(GM_TIP_SKILL_KEY_HERO_TOGGLE);
}

// Composes the whole text anew and replaces the child's text, so repeated calls do not pile up
// hints. The description child must already exist.
void GmTipSkillRefreshDescription(const TipSkill *tip) {
    const TipSkillMsgCreate &c = tip->create;
    const TextCoded *text = nullptr;
    switch (c.powerType) {
    case 0:
        text = GmSkillGetDescriptionAtLevel(c.skillId, GmSkillGetAttributeLevel(c.skillId, c.agentId));
        break;
    case 1: text = GmSkillGetDescription(c.skillId); break;
    case 2: text = GmSkillGetDescriptionAtLevel(c.skillId, c.value); break;
    default: FATAL("No valid case for switch variable 'm_powerType'");
    }
    if (c.flags &
        (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT | TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)) {
        // OnCreate has asserted that both hints are not set together, so testing one flag decides
        // between them.
        const u32 hint =
            (c.flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) ? TEXT_HINT_DISABLE : TEXT_HINT_ENABLE;
        text = TextConcatId(text, TEXT_NEW_LINE);
        text = TextConcatEncode(text, hint, {TextParamCoded(10, HeroToggleKeyName())});
    }
    CtlTextMlSetCodedText(FrameGetChild(tip->frameId, GM_TIP_SKILL_CHILD_DESCRIPTION), text);
}

u32 MakeText(u32 parent, u32 code, u32 color, const TextCoded *text) {
    const u32 id = FrameCreate(parent, CHILD_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(id, 0, (u32)-1);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    if (text) CtlTextMlSetCodedText(id, text);
    return id;
}

void OnCreate(const FrameMsgHdr &hdr, void *data) {
    const TipSkillMsgCreate *create = *(const TipSkillMsgCreate **)data;
    ASSERTMSG(create, "msg.createParam");
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(create->skillId, "m_skillId");
    ASSERTMSG(!((create->flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) &&
                (create->flags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)),
              "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
    TipSkill *tip = NEW(TipSkill);
    *hdr.param = tip;
    tip->frameId = hdr.frameId;
    tip->create = *create;
    const ConstSkill &row = *ConstSkillGet(create->skillId);
    for (u32 stat : s_statMade) {
        if (!StatShown(row, stat)) continue;
        GmCtlSkStatParam param{create->skillId, stat};
        // The stat type doubles as the child code. For a stat left out, FrameGetChild later gives
        // 0, which MeasureHeader and Layout skip.
        const u32 id = FrameCreate(hdr.frameId, CHILD_STYLES, stat, GmCtlSkStatProc, &param, nullptr);
        FrameSetMouseFlags(id, 0, (u32)-1);
    }
    MakeText(hdr.frameId, GM_TIP_SKILL_CHILD_NAME, NAME_COLOR, TextEncodeId(row.nameText));
    MakeText(hdr.frameId, GM_TIP_SKILL_CHILD_DESCRIPTION, DESCRIPTION_COLOR, nullptr);
    GmTipSkillRefreshDescription(tip);
    // Power type 0 is the one that reads the agent's attribute level, so the other two need not
    // hear of attribute or title changes.
    if (create->powerType == 0) {
        FrameRegisterMessage(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_TITLE_CHANGED);
    }
    FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

struct Header {
    float nameHeight, statsWidth, tallestStat;
};

Header MeasureHeader(u32 frameId) {
    Header h{FrameMeasureUnbounded(FrameGetChild(frameId, GM_TIP_SKILL_CHILD_NAME)).y, 0, 0};
    for (u32 stat : s_statPlaced) {
        const u32 id = FrameGetChild(frameId, stat);
        if (!id) continue;
        const FrameVec2 size = FrameMeasureUnbounded(id);
        h.statsWidth += std::max(size.x, STAT_MIN_WIDTH);
        h.tallestStat = std::max(h.tallestStat, size.y);
    }
    return h;
}

float HeaderHeight(const Header &h) {
    // The stats may stand 4 units taller than the header: a name 14 high beside stats 20 high
    // gives max(14, 16) = 16.
    return std::max({h.nameHeight, h.tallestStat - 4, 0.0f});
}

void Layout(u32 frameId, float w, float h) {
    float x = w, tallest = 0;
    for (u32 stat : s_statPlaced) {
        const u32 id = FrameGetChild(frameId, stat);
        if (!id) continue;
        FrameVec2 size = FrameMeasureUnbounded(id);
        size.x = std::max(size.x, STAT_MIN_WIDTH);
        // In a tooltip 300 wide, a recharge control 40 wide goes to x 260; an activation control
        // 20 wide is widened to 35 and goes to x 225, which leaves 225 for the name.
        x -= size.x;
        FrameSetPosition(id, {x, h - size.y}, size);
        tallest = std::max(tallest, size.y);
    }
    const u32 name = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_NAME);
    // The name gets the width the stats leave, but at least 35, and is measured at that width
    // because it may need more height there than unbounded.
    const float nameHeight = FrameMeasure(name, {std::max(x, STAT_MIN_WIDTH), 0}).y;
    FrameSetPosition(name, {0, h - nameHeight}, {std::max(x, STAT_MIN_WIDTH), nameHeight});
    const float header = std::max({nameHeight, tallest - 4, 0.0f});
    // Here y counts up from the bottom: the description fills the box from 0 to this height, and
    // gets no height when the header takes it all.
    const float descriptionTop = h - header - DESCRIPTION_GAP;
    FrameSetPosition(FrameGetChild(frameId, GM_TIP_SKILL_CHILD_DESCRIPTION), {0, 0},
                     {w, std::max(descriptionTop, 0.0f)});
}

void Measure(u32 frameId, FrameVec2 *size) {
    const Header h = MeasureHeader(frameId);
    const u32 name = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_NAME);
    const u32 description = FrameGetChild(frameId, GM_TIP_SKILL_CHILD_DESCRIPTION);
    float width = FrameMeasureUnbounded(name).x + NAME_GAP + h.statsWidth;
    // A name of 80, the gap of 2 and stats of 70 make 152, so the description is tried at 200; if
    // it measures 190 wide, the tooltip becomes 190. A header of 200 or more sets the width alone.
    if (width < NARROW_WIDTH) width = std::max(width, FrameMeasure(description, {NARROW_WIDTH, 0}).x);
    const float height = HeaderHeight(h) + DESCRIPTION_GAP + FrameMeasure(description, {width, 0}).y;
    *size = {width, height};
}

} // namespace

i32 GmTipSkillProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, data); return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete (TipSkill *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, size.clientWidth, size.clientHeight);
        // Leaves the switch so that the base procedure handles the new size too.
        break;
    }
    case FRAME_MSG_MEASURE: Measure(hdr.frameId, ((const FrameMsgMeasure *)data)->size); return 1;
    case UI_MSG_ATTRIB_CHANGED: {
        const TipSkill *tip = Tip(hdr);
        const UiMsgAttribChanged &changed = *(const UiMsgAttribChanged *)data;
        if (changed.agentId == tip->create.agentId &&
            changed.attribute == ConstSkillGet(tip->create.skillId)->attribute)
            GmTipSkillRefreshDescription(tip);
        return 0;
    }
    case UI_MSG_TITLE_CHANGED: {
        const TipSkill *tip = Tip(hdr);
        if (*(const u32 *)data == ConstSkillGet(tip->create.skillId)->title)
            GmTipSkillRefreshDescription(tip);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED:
        if (((const PrefFlagChanged *)data)->pref == GM_SKILL_PREF_CONCISE)
            GmTipSkillRefreshDescription(Tip(hdr));
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
