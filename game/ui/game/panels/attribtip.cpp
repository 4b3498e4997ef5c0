// The attribute tooltip (level, what lowering gives back, what raising costs; or name and description) and
// the character stat control (a labelled stat line with its own tooltip).
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/char/cli/chcliattrib.h"
#include "game/const/constattrib.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/uitip.h"

namespace {

// The text id of a break. AppendBreaks adds it once between name and description and twice between
// sections.
constexpr u32 TEXT_BREAK = 2;
constexpr u32 STAT_LEVEL = 9, STAT_XP_BAR = 13, STAT_XP_TOTAL = 14;
// One more than the highest valid stat index. GmCharStatProc also uses it as the value for a
// missing create parameter, so that its range check fails.
constexpr u32 CHAR_STATS = 15;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// Passed to the tooltip by address and size, so it should hold plain values only. The factory
// stands first, as in StatTipParam, and gets the parameter back as an untyped pointer that it
// casts to its own structure.
struct AttribTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 agentId, attribute, sections;
};

// Keeps only the ids and the sections. The text is composed anew on each GetText, so it reflects
// the client's current record, and OnMessage answers nonzero for the messages that can alter it.
class AttribTipContent : public UiTipContent {
public:
    explicit AttribTipContent(const AttribTipParam &p) : m_agent(p.agentId), m_attribute(p.attribute), m_sections(p.sections) {}
    const TextCoded *GetText() override { return GmTipCharAttribText(m_agent, m_attribute, m_sections); }
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        if (!data) return 0;
        // A change of points matters to the raise section, which states how many are missing. It
        // is matched by agent alone, as points are not tied to one attribute.
        if (hdr.msgId == UI_MSG_ATTRIB_POINTS_CHANGED) return ((const GameMsgPair *)data)->a == m_agent;
        if (hdr.msgId == UI_MSG_ATTRIB_CHANGED) {
            const UiMsgAttribChanged &m = *(const UiMsgAttribChanged *)data;
            return m.agentId == m_agent && m.attribute == m_attribute;
        }
        return 0;
    }
    // Has to name the same messages that OnMessage tests.
    void GetMessages(TArray<u32> *messages) override {
        messages->Add(UI_MSG_ATTRIB_POINTS_CHANGED);
        messages->Add(UI_MSG_ATTRIB_CHANGED);
    }

private:
    u32 m_agent, m_attribute, m_sections;
};

UiTipContent *AttribTipFactory(const void *createParam) {
    return NEW(AttribTipContent)(*(const AttribTipParam *)createParam);
}

void AppendBreaks(TArray<TextCoded> *buffer, u32 count) {
    for (u32 i = 0; i < count; ++i) TextAppendId(buffer, TEXT_BREAK);
}

// ---- The stat control's tooltip.
class StatTipContent : public UiTipContent {
public:
    explicit StatTipContent(u32 stat) : m_stat(stat) {}
    const TextCoded *GetText() override {
        if (m_stat == STAT_LEVEL) return TextEncodeId(769);
        if (m_stat == STAT_XP_BAR) {
            // Text 773 takes the remainder first and the total second. With a bar value of 1500
            // and a total of 20000 the numbers are 18500 and 20000.
            const i32 bar = Char().charCliStatGet(STAT_XP_BAR), total = Char().charCliStatGet(STAT_XP_TOTAL);
            return TextEncode(773, {TextParamNumber(1, (u32)(total - bar)), TextParamNumber(2, (u32)total)});
        }
        return TextEncodeId(3);
    }
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        // Only the experience text contains values, so the other stats never ask for an update.
        // Either of its two stats changes the remainder, so both are accepted.
        if (hdr.msgId != UI_MSG_CHAR_STAT_CHANGED || !data || m_stat != STAT_XP_BAR) return 0;
        const u32 stat = ((const UiMsgValue *)data)->value;
        return stat == STAT_XP_BAR || stat == STAT_XP_TOTAL;
    }
    void GetMessages(TArray<u32> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }

private:
    u32 m_stat;
};
struct StatTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 stat;
};
UiTipContent *StatTipFactory(const void *createParam) {
    return NEW(StatTipContent)(((const StatTipParam *)createParam)->stat);
}

} // namespace

const TextCoded *GmTipCharAttribText(u32 agentId, u32 attribute, u32 sections) {
    ASSERTMSG(attribute < CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
    const CharAttrib *a = Char().charCliAgentGetAttributeRecord(agentId, attribute);
    const TextCoded *name = TextEncodeId(ConstAttribGetNameText(attribute));
    // The returned pointer leads into this buffer and holds only until the next call on the same
    // thread. Callers that need the text longer must copy it.
    static thread_local TArray<TextCoded> s_buffer;
    s_buffer.SetCount(0);
    // Without section bits the agent's record plays no part, and the text is the same for every
    // character.
    if (!(sections & (ATTRIB_TIP_LEVEL | ATTRIB_TIP_LOWER | ATTRIB_TIP_RAISE))) {
        TextAppendCoded(&s_buffer, name);
        AppendBreaks(&s_buffer, 1);
        TextAppendId(&s_buffer, ConstAttribGetDescriptionText(attribute));
        return s_buffer.Ptr();
    }
    const i32 base = a ? a->baseValue : 0, level = a ? a->value : 0;
    bool first = true;
    // Puts two breaks before every section but the first, so any combination of bits reads
    // correctly without a gap at the top.
    auto section = [&] {
        if (!first) AppendBreaks(&s_buffer, 2);
        first = false;
    };
    if (sections & ATTRIB_TIP_LEVEL) {
        section();
        // The choice of text compares the unclamped level with the base rank, while the number
        // shown is raised to at least 0. Base 3 with level -1 therefore uses text 708 and shows 0.
        TextAppend(&s_buffer, level == base ? 707 : 708,
                   {TextParamNumber(1, (u32)base), TextParamNumber(2, level > 0 ? (u32)level : 0), TextParamCoded(10, name)});
    }
    if (sections & ATTRIB_TIP_LOWER) {
        section();
        // Names the points given back, the current base rank and the rank below it: base 5 gives 5
        // and 4. The decrease button, which uses this section, is hidden at base 0.
        TextAppend(&s_buffer, 709,
                   {TextParamNumber(1, a ? (u32)a->cost : 0), TextParamNumber(2, (u32)base),
                    TextParamNumber(3, (u32)(base - 1)), TextParamCoded(10, name)});
        const MissionCliProcs &m = *g_missionCliSeam.Get();
        if (m.missionCliGetMap() != 0 && !m.missionCliIsPvpRules()) TextAppendId(&s_buffer, 710);
    }
    if (sections & ATTRIB_TIP_RAISE) {
        section();
        const i32 needed = a ? a->nextCost : 0;
        TextAppend(&s_buffer, 711,
                   {TextParamNumber(1, (u32)needed), TextParamNumber(2, (u32)base), TextParamNumber(3, (u32)(base + 1)),
                    TextParamCoded(10, name)});
        const i32 points = Char().charCliAgentGetAttributePoints(agentId);
        // A negative cost means there is no next rank, so no shortfall is mentioned. With a cost
        // of 7 and 5 points, text 712 reports 2 missing.
        if (needed >= 0 && points < needed)
            TextAppend(&s_buffer, 712, {TextParamCoded(10, name), TextParamNumber(1, (u32)(needed - points))});
    }
    return s_buffer.Ptr();
}

void GmTipCharAttribSet(u32 frameId, u32 agentId, u32 attribute, u32 sections, u32 anchor, u32 align,
                        FrameVec2 offset) {
    const AttribTipParam param{AttribTipFactory, agentId, attribute, sections};
    // The sections serve twice: as the tooltip's style and, inside the parameter, as the choice of
    // text. The parameter is a local, which is why its size goes along with it.
    FrameSetTip(frameId, sections, UiTipCustomProc, &param, sizeof(param));
    FrameSetTipPlacement(frameId, anchor, align, offset);
}

// Stats other than these two get text 3, the same fallback that StatTipContent uses.
u32 GmCharStatNameText(u32 stat) {
    if (stat == STAT_LEVEL) return 768;
    if (stat == STAT_XP_BAR) return 772;
    return 3;
}

i32 GmCharStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 *param = GuildCreateParam<u32>(data);
        const u32 stat = param ? *param : CHAR_STATS;
        ASSERTMSG(stat < CHAR_STATS, "m_charStat < CHAR_STATS");
        FrameSetUserData(frame, stat);
        // A stat without a name is only logged. The control is still built and shows its number
        // under the fallback text.
        if (stat != STAT_LEVEL && stat != STAT_XP_BAR) LogPrintfA(2, "GmCharStat has no name for stat %u.", stat);
        const u32 line = FrameCreate(frame, 0x280, 0, UiCtlStatProc, nullptr, nullptr);
        FrameSendMessage(line, UI_STAT_MSG_SET_NAME, (void *)TextEncodeId(GmCharStatNameText(stat)), nullptr);
        i32 value = Char().charCliStatGet(stat);
        // The number is passed by address, unlike the name, which is passed as the pointer itself.
        FrameSendMessage(line, UI_STAT_MSG_SET_NUMBER, &value, nullptr);
        const StatTipParam tip{StatTipFactory, stat};
        FrameSetTip(frame, 0, UiTipCustomProc, &tip, sizeof(tip));
        FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        // The value field of this message holds the index of the changed stat, not its new amount,
        // so the amount is read from the client again. The tooltip follows changes through its own
        // message list.
        if (data && ((const UiMsgValue *)data)->value == FrameGetUserData(frame)) {
            i32 value = Char().charCliStatGet(FrameGetUserData(frame));
            FrameSendMessage(FrameGetChild(frame, 0), UI_STAT_MSG_SET_NUMBER, &value, nullptr);
        }
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(FrameGetChild(frame, 0), {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
