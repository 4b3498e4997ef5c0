// The skill trainer's pages: learning a skill for gold and a skill point, and unlocking a skill of a chosen
// profession for the account with reward points or an unlock credit.
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/const/constmissioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "game/ui/uiapi.h"

namespace {

// Marks one side of a linked skill pair; ListedId reads it to tell which of the two ids it was
// given.
constexpr u32 SKILL_FLAG_PAIRED_VARIANT = 0x400000;
// For a skill with this bit LearnCreate skips the inventory check, so its entry starts without
// ENTRY_KNOWN even when copies exist.
constexpr u32 SKILL_FLAG_NEVER_KNOWN = 0x10;
// These values overlap on purpose of the test: known (3) and unlocked (5) both contain bit 1, so a
// single check against ENTRY_UNAVAILABLE refuses them, while ENTRY_SERVER (4) lacks that bit and
// stays selectable.
constexpr u32 ENTRY_KNOWN = 3, ENTRY_SERVER = 4, ENTRY_UNLOCKED = 5, ENTRY_UNAVAILABLE = 1;
constexpr u32 MAP_FLAG_VARIANTS = 0x40000, MAP_TYPE_GUILD_HALL = 4;
constexpr u32 STAT_SKILL_POINTS = 13, STAT_SKILL_POINTS_TOTAL = 14, STAT_REWARD_POINTS = 11;
// The learned message for this id leaves the list as it is.
constexpr u32 SKILL_IGNORED_LEARNED = 3;
constexpr u32 COST_SKILL = 1000, COST_ELITE = 3000;
constexpr u32 BTN_NOTIFY_CLICK = 6;

// Moves an id to the wanted side of its pair. For a pair A (flag clear) and B (flag set) that link
// to each other, display gives B for both ids and answer gives A for both. An id without a
// partner, whose link is SKILLS, comes back unchanged, and so does an id at or past SKILLS, which
// is returned before the table is read.
u32 ListedId(u32 skill, bool display) {
    if (skill >= SKILLS) return skill;
    const ConstSkill *row = ConstSkillGet(skill);
    if (row->linkedSkill == SKILLS) return skill;
    // The conversion to bool turns 0x400000 into true; without it the comparison with display
    // below would compare a mask with 0 or 1.
    const bool variant = row->flags & SKILL_FLAG_PAIRED_VARIANT;
    return variant != display ? row->linkedSkill : skill;
}
// The id to list a skill under, and the id to answer with for a selection.
u32 DisplayId(u32 skill) {
    return ListedId(skill, true);
}
u32 AnswerId(u32 skill) {
    return ListedId(skill, false);
}

// Returns the text itself when there is nothing to warn about, otherwise the text between an
// opening and a closing colour tag, so that only this part of a longer line changes colour.
const wchar *Warn(const wchar *text, bool warn) {
    if (!warn) return text;
    return TextConcat(TextConcat(TextEncode(8, {TextParamText(7, u"<c=@Warning>")}), text),
                      TextEncode(8, {TextParamText(7, u"</c>")}));
}

// The entry starts zeroed, so a list that writes nothing gives skillId 0, which the callers take
// as no selection.
GmCtlSkListEntry Selection(u32 list) {
    GmCtlSkListEntry entry{};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
    return entry;
}

// The entry is a local passed by address, so the pointer the list receives is good only while the
// message is being sent.
void Add(u32 list, u32 skill, u32 flags) {
    const GmCtlSkListEntry entry{skill, flags};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
}

// Re-adds a listed skill with other flags.
void Reflag(u32 list, u32 skill, u32 flags) {
    // The count serves only as a yes or no: a skill that is not in the list is left out, so a
    // message about an unrelated skill cannot add a row.
    u32 copies = 0;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(unsigned_ptr)skill, &copies);
    if (!copies) return;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)(unsigned_ptr)skill, nullptr);
    Add(list, skill, flags);
}

// Negative stats become 0. A plain cast would turn -1 into 4294967295, and the unsigned
// comparisons on this page would then see a huge balance.
u32 Stat(u32 stat) {
    const i32 value = VnChar().charCliStatGet(stat);
    return value > 0 ? (u32)value : 0;
}

// ---- The learn page

enum : u32 {
    // LearnCreate makes every child here but LEARN_CHILD_ERROR; that code is handed to
    // VnShowRefusal when the server turns the request down.
    LEARN_CHILD_ACCEPT = 0,
    LEARN_CHILD_CANCEL = 1,
    LEARN_CHILD_ERROR = 2,
    LEARN_CHILD_LIST = 3,
    LEARN_CHILD_COST = 4,
};

// State of one learn page, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY.
struct LearnPage {
    // The id sent to the server and not yet answered, 0 when no learning is under way. It holds
    // the answer id, not the id the list shows.
    u32 m_transactionSkillId = 0;
    // Decided once in LearnCreate. Filling the list and reflagging a learned skill must use the
    // same choice, or the learned skill would be looked up under the wrong id.
    bool variants = false;
};

// The price follows the number of points already spent, which is the total minus the unspent. With
// 30 in total and 4 unspent it asks for the price at 26. If unspent exceeds the total the result
// is 0 instead of a wrapped unsigned number.
u32 LearnPrice() {
    const u32 total = Stat(STAT_SKILL_POINTS_TOTAL), unspent = Stat(STAT_SKILL_POINTS);
    return CharDataGetSkillPrice(total > unspent ? total - unspent : 0);
}

// Rebuilds the cost line and the state of the accept button from current values. It keeps nothing
// between calls, so each event that may change an input simply calls it again.
void LearnRefresh(u32 page, const LearnPage &p) {
    const GmCtlSkListEntry sel = Selection(FrameGetChild(page, LEARN_CHILD_LIST));
    // The price does not depend on the selection; at a given moment it is the same for each skill
    // in the list.
    const u32 price = LearnPrice();
    const u32 points = Stat(STAT_SKILL_POINTS), gold = VnItems().itemCliGetGold();
    // The cost is one skill point followed by gold, and each part gets its warning colour by
    // itself. The string keeps its own copy of the coded text while more text is built onto it.
    std::u16string cost = Warn(TextEncode(2507, {TextParamNumber(1, 1)}), points < 1);
    cost = TextConcat(cost.c_str(), TextEncodeId(9));
    // The formatter's result is checked for null below, and an empty text then stands in for the
    // gold part.
    const wchar *goldText = VnItems().itemCliFormatGold(price, 1);
    cost = TextConcat(cost.c_str(), Warn(goldText ? goldText : u"", gold < price));
    if (const u32 text = FrameGetChild(page, LEARN_CHILD_COST))
        CtlTextMlSetCodedText(text, TextEncode(1047, {TextParamCoded(10, cost.c_str())}));
    // The flag test refuses known entries too, since 3 contains bit 1. A pending transaction keeps
    // the button off until the server has answered, and gold equal to the price is enough.
    const bool enable = sel.skillId && !p.m_transactionSkillId && !(sel.flags & ENTRY_UNAVAILABLE) &&
                        gold >= price && points != 0;
    FrameEnable(FrameGetChild(page, LEARN_CHILD_ACCEPT), enable);
}

// Builds the children, then fills the list from the descriptor. The descriptor must be for the
// learn service, because its learn member is read below.
void LearnCreate(u32 page, LearnPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_LEARN_SKILL,
              "createParam.service == CHAR_TRANSACTION_LEARN_SKILL");
    // Each message registered here has its case in LearnProc; a new one needs both.
    for (u32 msg : {UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_SKILL_COPIED, UI_MSG_CHAR_STAT_CHANGED,
                    UI_MSG_TRANSACTION_STARTED, UI_MSG_GOLD_CHARACTER_CHANGED})
        FrameRegisterMessage(page, msg);
    FrameCreate(page, 0x220000, LEARN_CHILD_ACCEPT, UiCtlBtnProc, (void *)TextEncodeId(1039), u"BtnAccept");
    FrameCreate(page, 0x220000, LEARN_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(967), u"BtnCancel");
    const u32 list = FrameCreate(page, 0, LEARN_CHILD_LIST, GmCtlSkListProc, nullptr, u"ListStock");
    const u32 cost = FrameCreate(page, 0, LEARN_CHILD_COST, CtlTextMlProc, nullptr, u"TxtCost");
    const u32 color = UI_COLOR_TEXT;
    CtlTextMlSetColor(cost, &color);
    FrameApplyForm(page, u"VnLearnSkill");
    const u32 agent = VnChar().charCliAgentGetControlled();
    // The cast to u32 comes first, so the parameter is 0xFFFFFFFD and is not sign-extended where
    // pointers are wider.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_REFRESH, (void *)(unsigned_ptr)(u32)-3, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, (void *)(unsigned_ptr)agent, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (void *)3, nullptr);
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    // Either the map flag or a guild hall switches the list to the flagged side of linked pairs.
    p->variants = (mission.missionCliGetMapFlags() & MAP_FLAG_VARIANTS) ||
                  mission.missionCliGetMapType() == MAP_TYPE_GUILD_HALL;
    // The array holds two words per skill, the id and then the server's flag. Pairs {57, 0, 60, 1}
    // with a count of 2 give skill 57 with flags 0 and skill 60 with flags 4. A null array gives
    // an empty list.
    for (u32 i = 0; desc->learn.pairs && i < desc->learn.count; ++i) {
        const u32 skill = desc->learn.pairs[2 * i], serverFlag = desc->learn.pairs[2 * i + 1];
        // Filters the ids before ConstSkillGet, so the row lookup below gets only ids from 1 to
        // SKILLS - 1.
        if (!skill || skill >= SKILLS) {
            LogPrintfA(2, "Skill trainer: skill %u skipped", skill);
            continue;
        }
        u32 flags = serverFlag ? ENTRY_SERVER : 0;
        // Ownership is checked on the id the server sent, before it is turned into a display id. A
        // known skill that also carries the server flag ends with 4 | 3 = 7, which still contains
        // the unavailable bit.
        if (!(ConstSkillGet(skill)->flags & SKILL_FLAG_NEVER_KNOWN) && VnChar().charCliSkillInventoryGetCopies(skill))
            flags |= ENTRY_KNOWN;
        Add(list, p->variants ? DisplayId(skill) : skill, flags);
    }
    // The header names both professions, or just the primary when the secondary is 0 or out of
    // range.
    const u32 primary = VnChar().charCliAgentGetPrimaryProfession(agent);
    const u32 secondary = VnChar().charCliAgentGetProfessionSecondary(agent);
    const wchar *header =
        secondary && secondary < CHAR_PROFESSIONS ? TextEncode(58900, {TextParamCoded(10, TextEncodeId(VnProfessionName(primary))),
                                       TextParamCoded(11, TextEncodeId(VnProfessionName(secondary)))})
                  : TextEncode(58901, {TextParamCoded(10, TextEncodeId(VnProfessionName(primary)))});
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_LABEL, (void *)header, nullptr);
    // Comes last because it reads the list's selection and writes to the cost child, so both must
    // exist by now.
    LearnRefresh(page, *p);
}

// Sends the selected skill to the server and locks the button. The asserts rely on LearnRefresh
// keeping the button disabled without a selection or during a transaction.
void LearnAccept(u32 page, LearnPage *p) {
    ASSERTMSG(!p->m_transactionSkillId, "!m_transactionSkillId");
    const GmCtlSkListEntry sel = Selection(FrameGetChild(page, LEARN_CHILD_LIST));
    ASSERTMSG(sel.skillId, "selection.skillId");
    const u32 answer = AnswerId(sel.skillId);
    // The skill id sits in the low bits under a fixed high byte: id 0x1A2 is sent as 0x0A0001A2.
    VnChar().charCliSendDialogAnswer(0x0A000000 | answer);
    // Keeps the id as sent, since UI_MSG_SKILL_COPIED is compared with it. Storing the listed id
    // would leave the page waiting whenever the two sides of a pair differ.
    p->m_transactionSkillId = answer;
    FrameEnable(FrameGetChild(page, LEARN_CHILD_ACCEPT), 0);
}

// Works in two steps: the first switch handles messages that need no instance or make and free it,
// the second those that read the page state.
i32 LearnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    LearnPage *p = VnInstance<LearnPage>(hdr);
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The lookup above ran before the instance existed, so the new one is passed on directly
        // and p is not used.
        LearnCreate(page, VnInstanceMake<LearnPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    // After this p still holds the freed address. That is harmless only because FRAME_MSG_DESTROY
    // matches no case in the second switch and goes on to FrameDefProc; do not read p on this
    // path.
    case FRAME_MSG_DESTROY: VnInstanceFree<LearnPage>(hdr); break;
    // Switching pages keeps the state, so a request under way is still recognised when its answer
    // comes.
    case VnPageSwitched: return 0;
    }
    if (!p) return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == LEARN_CHILD_ACCEPT && n.notifyId == BTN_NOTIFY_CLICK) LearnAccept(page, p);
        if (n.childCode == LEARN_CHILD_CANCEL && n.notifyId == BTN_NOTIFY_CLICK)
            FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        if (n.childCode == LEARN_CHILD_LIST && n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) LearnRefresh(page, *p);
        return 0;
    }
    case UI_MSG_AGENT_PROFESSIONS_SET:
        // Changes to other agents are ignored. For the player the page closes, because its skills
        // and header were set up for the old professions.
        if (*(const u32 *)data == VnChar().charCliAgentGetControlled())
            FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return 0;
    case UI_MSG_SKILL_COPIED: {
        const u32 skill = *(const u32 *)data;
        // The row is marked known whether or not this page asked for the skill.
        if (skill != SKILL_IGNORED_LEARNED && skill < SKILLS)
            Reflag(FrameGetChild(page, LEARN_CHILD_LIST), p->variants ? DisplayId(skill) : skill, ENTRY_KNOWN);
        // Ends the page's own request. The test for 0 matters because 0 also means that nothing is
        // pending.
        if (skill && skill == p->m_transactionSkillId) {
            p->m_transactionSkillId = 0;
            UiSoundCreate(VN_SOUND_TRANSACTION, nullptr);
            LearnRefresh(page, *p);
        }
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        // The first word of the message is the stat that changed.
        if (*(const u32 *)data == STAT_SKILL_POINTS) LearnRefresh(page, *p);
        return 0;
    case UI_MSG_GOLD_CHARACTER_CHANGED: LearnRefresh(page, *p); return 0;
    // Handled as a refusal: a is the service and b the result code. Refusals for other services
    // are ignored.
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != CHAR_TRANSACTION_LEARN_SKILL) return 0;
        // Clearing the id before the refresh lets the accept button come back, so the player can
        // try again. The refusal is shown even when nothing was pending here.
        if (p->m_transactionSkillId) {
            p->m_transactionSkillId = 0;
            LearnRefresh(page, *p);
        }
        VnShowRefusal(page, LEARN_CHILD_ERROR, refusal.a, refusal.b);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The unlock page

enum : u32 {
    UNLOCK_CHILD_SUMMARY = 0,
    UNLOCK_CHILD_UNLOCK = 1,
    UNLOCK_CHILD_CANCEL = 2,
    UNLOCK_CHILD_ERROR = 3,
    UNLOCK_CHILD_LIST = 4,
    UNLOCK_CHILD_POINTS = 5,
    UNLOCK_CHILD_COST = 6,
    UNLOCK_CHILD_HELP = 7,
    // The ten profession buttons take the codes 8 to 17, so an index into s_professionOrder is the
    // child code minus 8.
    UNLOCK_CHILD_FIRST_PROFESSION = 8,
    UNLOCK_PROFESSION_BUTTONS = 10,
};
// Left to right order of the buttons. The last two are swapped against the numbers: code 16 stands
// for profession 10 and code 17 for 9.
constexpr u32 s_professionOrder[UNLOCK_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
// Height that must remain for the skill list; UnlockLayout hides the summary rather than go below
// it.
constexpr f32 SUMMARY_MIN_SPACE = 250;

struct UnlockPage {
    // Set to 1 from the unlock click until the server confirms or refuses. A flag is enough, as
    // both answers are matched by service and not by skill.
    u32 m_transactionPending = 0;
};

void SetHeader(u32 page, u32 profession) {
    FrameSendMessage(FrameGetChild(page, UNLOCK_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SET_LABEL,
                     (void *)TextEncode(58902, {TextParamCoded(10, TextEncodeId(VnProfessionName(profession)))}),
                     nullptr);
}

// The cost child decides whether the player can pay, using the kind and cost UnlockSelect gave it.
// Since affordable starts at 0, no answer leaves the button disabled.
void UnlockRefresh(u32 page, const UnlockPage &p) {
    const GmCtlSkListEntry sel = Selection(FrameGetChild(page, UNLOCK_CHILD_LIST));
    i32 affordable = 0;
    FrameSendMessage(FrameGetChild(page, UNLOCK_CHILD_COST), VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    FrameEnable(FrameGetChild(page, UNLOCK_CHILD_UNLOCK),
                !p.m_transactionPending && sel.skillId && !(sel.flags & ENTRY_UNAVAILABLE) && affordable);
}

// Brings the summary and cost children in line with a selection. A null entry, an empty one or one
// already unlocked (5 contains bit 1) resets both and hides the cost.
void UnlockSelect(u32 page, const UnlockPage &p, const GmCtlSkListEntry *sel) {
    const u32 summary = FrameGetChild(page, UNLOCK_CHILD_SUMMARY), cost = FrameGetChild(page, UNLOCK_CHILD_COST);
    if (!sel || !sel->skillId || (sel->flags & ENTRY_UNAVAILABLE) || sel->skillId >= SKILLS) {
        FrameSendMessage(summary, VN_SUMMARY_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_NONE, nullptr);
        FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_NONE, nullptr);
        FrameShow(cost, 0);
    } else {
        // An elite skill is shown at 3000 points, others at 1000.
        const bool elite = ConstSkillGet(sel->skillId)->flags & SKILLFLAG_ELITE;
        const u32 kind = elite ? VN_UNLOCK_KIND_ELITE : VN_UNLOCK_KIND_SKILL;
        FrameSendMessage(summary, VN_SUMMARY_MSG_SET_KIND, (void *)(unsigned_ptr)kind, nullptr);
        FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)kind, nullptr);
        FrameSendMessage(cost, VN_REWARD_MSG_SET_COST, (void *)(unsigned_ptr)(elite ? COST_ELITE : COST_SKILL),
                         nullptr);
        FrameShow(cost, 1);
    }
    // Runs after the cost child has its new cost, because the refresh asks that child whether it
    // can be paid.
    UnlockRefresh(page, p);
}

void UnlockCreate(u32 page, UnlockPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_UNLOCK_SKILL,
              "CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service");
    (void)p;
    // UnlockProc has a case for each of these.
    for (u32 msg : {UI_MSG_ACCOUNT_UNLOCK_VALUE_SET, UI_MSG_CHAR_STAT_CHANGED, UI_MSG_TRANSACTION_STARTED,
                    UI_MSG_UNLOCK_SKILL_RESULT, UI_MSG_TRANSACTION_DONE, UI_MSG_UNLOCK_BLURB_SKILL})
        FrameRegisterMessage(page, msg);
    const u32 summary = FrameCreate(page, 0x1100, UNLOCK_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, nullptr, nullptr);
    FrameSubclass(summary, UiCtlHighlightProc, UI_HIGHLIGHT_ART_8);
    FrameCreate(page, 0x20100, UNLOCK_CHILD_UNLOCK, UiCtlBtnProc, (void *)TextEncodeId(1078), nullptr);
    FrameCreate(page, 0x20100, UNLOCK_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(967), nullptr);
    const u32 list = FrameCreate(page, 0x100, UNLOCK_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER,
                     (void *)(unsigned_ptr)VnChar().charCliAgentGetControlled(), nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (void *)4, nullptr);
    FrameCreate(page, 0x2100, UNLOCK_CHILD_POINTS, VnRewardPointsProc, nullptr, nullptr);
    const u32 cost = FrameCreate(page, 0x1100, UNLOCK_CHILD_COST, VnRewardPointsProc, nullptr, nullptr);
    FrameShow(cost, 0);
    FrameCreate(page, 0x100, UNLOCK_CHILD_HELP, CtlTextMlProc, (void *)TextEncodeId(1079), nullptr);
    const u32 *player = VnChar().charCliPlayerGetData(g_missionCliSeam.Get()->missionCliGetPlayerId());
    // Without player data own is 0, which does not occur in s_professionOrder, so no button is
    // checked.
    const u32 own = player ? player[5] : 0;
    // The first button created (the last child) starts the radio group.
    for (u32 i = UNLOCK_PROFESSION_BUTTONS; i-- > 0;) {
        const u32 button = FrameCreate(page, i == UNLOCK_PROFESSION_BUTTONS - 1 ? 0xC0100 : 0x40100,
                                       UNLOCK_CHILD_FIRST_PROFESSION + i, VnProfessionButtonProc, nullptr, nullptr);
        // The check notice in UnlockProc reads the profession back from the button, so it must be
        // set before the button can be checked.
        FrameSendMessage(button, VN_PICKER_MSG_SET, (void *)(unsigned_ptr)s_professionOrder[i], nullptr);
        if (s_professionOrder[i] == own) FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
    }
    SetHeader(page, own);
}

// Places children from the top edge down and from the bottom edge up, then gives the list whatever
// lies between. Both top and bottom are heights measured from the lower edge of the page.
void UnlockLayout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    const f32 h = 16; // the page's line height
    // A missing or hidden child counts as size 0 and takes up no room.
    auto measure = [](u32 frame, f32 w) { return frame && FrameIsShown(frame) ? FrameMeasure(frame, {w, 0}) : FrameVec2{0, 0}; };
    // From the top (the frame system's y grows upward).
    f32 top = height;
    const u32 help = FrameGetChild(page, UNLOCK_CHILD_HELP);
    const FrameVec2 helpSize = measure(help, width);
    // Positions are lower left corners, so the height is subtracted first. On a page 460 high a
    // help text of 40 is placed at y 420, and the next child starts 8 lower, at 412.
    top -= helpSize.y;
    FrameSetPosition(help, {0, top}, {width, helpSize.y});
    top -= h / 2;
    const u32 points = FrameGetChild(page, UNLOCK_CHILD_POINTS);
    const FrameVec2 pointsSize = measure(points, width);
    top -= pointsSize.y;
    FrameSetPosition(points, {0, top}, {width, pointsSize.y});
    top -= 4;
    f32 x = 0, tallest = 0;
    for (u32 i = 0; i < UNLOCK_PROFESSION_BUTTONS; ++i) {
        const u32 button = FrameGetChild(page, UNLOCK_CHILD_FIRST_PROFESSION + i);
        FrameSetPosition(button, {x, top - 32}, {32, 32});
        // Each button is 32 wide with a gap of 4, so the tenth starts at 324 and the row ends at
        // 356.
        x += 36;
        tallest = 32;
    }
    top -= tallest + 12;
    // From the bottom.
    const u32 cancel = FrameGetChild(page, UNLOCK_CHILD_CANCEL), unlock = FrameGetChild(page, UNLOCK_CHILD_UNLOCK);
    FrameVec2 c = measure(cancel, 0), u = measure(unlock, 0);
    // Both buttons are at least 100 wide. On a page 420 wide, two buttons of that minimum start at
    // 320 for cancel and 220 for unlock.
    c.x = c.x < 100 ? 100 : c.x;
    u.x = u.x < 100 ? 100 : u.x;
    FrameSetPosition(cancel, {width - c.x, 0}, c);
    FrameSetPosition(unlock, {width - c.x - u.x, 0}, u);
    f32 bottom = c.y > u.y ? c.y : u.y;
    const u32 cost = FrameGetChild(page, UNLOCK_CHILD_COST);
    // Measured without the test for being shown, so room for the cost is kept even while it is
    // hidden.
    const FrameVec2 costSize = FrameMeasure(cost, {width, 0});
    FrameSetPosition(cost, {width - costSize.x, bottom}, costSize);
    bottom += costSize.y + 5;
    const u32 summary = FrameGetChild(page, UNLOCK_CHILD_SUMMARY);
    // Starts as depleted, so a summary that does not answer stays hidden.
    i32 depleted = 1;
    FrameSendMessage(summary, VN_SUMMARY_MSG_IS_DEPLETED, nullptr, &depleted);
    bool showSummary = !depleted;
    if (showSummary) {
        const FrameVec2 s = FrameMeasure(summary, {width, 0});
        // With top at 400, bottom at 60 and a summary of 40, the list would get 400 - 102 = 298
        // and the summary is shown. With top at 300 only 198 would be left, so it is hidden and
        // bottom does not move.
        if (top - (bottom + s.y + 2) < SUMMARY_MIN_SPACE) {
            showSummary = false;
        } else {
            FrameSetPosition(summary, {0, bottom}, {width, s.y});
            bottom += s.y + 2;
        }
    }
    FrameShow(summary, showSummary);
    const u32 list = FrameGetChild(page, UNLOCK_CHILD_LIST);
    // On a page too low for everything the list gets height 0 instead of a negative one.
    FrameSetPosition(list, {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

i32 UnlockProc(const FrameMsgHdr &hdr, void *data, void *out) {
    UnlockPage *p = VnInstance<UnlockPage>(hdr);
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        UnlockCreate(page, VnInstanceMake<UnlockPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    // As on the learn page, p is stale from here on and the second switch must not handle this
    // message.
    case FRAME_MSG_DESTROY: VnInstanceFree<UnlockPage>(hdr); break;
    case VnPageSwitched: return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        UnlockLayout(page, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {420, 460}; return 0;
    }
    if (!p) return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The notice that a profession button was checked (7). The old rows and the old selection
        // go at once, and UI_MSG_UNLOCK_SKILL_RESULT fills the list again.
        if (n.childCode >= UNLOCK_CHILD_FIRST_PROFESSION &&
            n.childCode < UNLOCK_CHILD_FIRST_PROFESSION + UNLOCK_PROFESSION_BUTTONS && n.notifyId == 7) {
            u32 profession = 0;
            FrameSendMessage(n.childId, VN_PICKER_MSG_GET, nullptr, &profession);
            FrameSendMessage(FrameGetChild(page, UNLOCK_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
            UnlockSelect(page, *p, nullptr);
            // The profession goes into the byte above the low 16 bits: profession 5 is sent as
            // 0x10050000. An unlock request leaves that byte 0 and uses the low 16 bits, so skill
            // 0x1A2 becomes 0x100001A2.
            VnChar().charCliSendDialogAnswer(((profession & 0xFF) | 0x1000) << 16);
            SetHeader(page, profession);
        } else if (n.childCode == UNLOCK_CHILD_LIST && n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            // The notice may carry a null entry, which UnlockSelect treats as no selection.
            UnlockSelect(page, *p, (const GmCtlSkListEntry *)n.value2);
        } else if (n.childCode == UNLOCK_CHILD_UNLOCK && n.notifyId == BTN_NOTIFY_CLICK) {
            ASSERTMSG(!p->m_transactionPending, "!m_transactionPending");
            const GmCtlSkListEntry sel = Selection(FrameGetChild(page, UNLOCK_CHILD_LIST));
            ASSERTMSG(sel.skillId, "selection.skillId");
            VnChar().charCliSendDialogAnswer(0x10000000 | (AnswerId(sel.skillId) & 0xFFFF));
            // Set before the refresh, which then disables the button and prevents a second
            // request.
            p->m_transactionPending = 1;
            UnlockRefresh(page, *p);
        } else if (n.childCode == UNLOCK_CHILD_CANCEL && n.notifyId == BTN_NOTIFY_CLICK) {
            FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
        return 0;
    }
    case UI_MSG_UNLOCK_SKILL_RESULT: {
        // The first list holds the skills to show as unlocked, the second those still open to
        // unlock. Ids of 0 or past the table are dropped from both.
        const GameMsgLists &m = *(const GameMsgLists *)data;
        if (m.kind != CHAR_TRANSACTION_UNLOCK_SKILL) return 0;
        const u32 list = FrameGetChild(page, UNLOCK_CHILD_LIST);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        for (u32 i = 0; m.first && i < m.count; ++i)
            if (m.first[i] && m.first[i] < SKILLS) Add(list, DisplayId(m.first[i]), ENTRY_UNLOCKED);
        for (u32 i = 0; m.second && i < m.secondCount; ++i)
            if (m.second[i] && m.second[i] < SKILLS) Add(list, DisplayId(m.second[i]), 0);
        return 0;
    }
    case UI_MSG_TRANSACTION_DONE:
        // The message names only the service, so the pending flag tells whether it answers a
        // request from this page.
        if (((const UiMsgValue *)data)->value == CHAR_TRANSACTION_UNLOCK_SKILL && p->m_transactionPending) {
            p->m_transactionPending = 0;
            UnlockRefresh(page, *p);
            UiSoundCreate(VN_SOUND_TRANSACTION, nullptr);
        }
        return 0;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // Unlike the learn page, a refusal is ignored when nothing is pending.
        if (refusal.a != CHAR_TRANSACTION_UNLOCK_SKILL || !p->m_transactionPending) return 0;
        p->m_transactionPending = 0;
        UnlockRefresh(page, *p);
        VnShowRefusal(page, UNLOCK_CHILD_ERROR, refusal.a, refusal.b);
        return 0;
    }
    case UI_MSG_UNLOCK_BLURB_SKILL: {
        const u32 skill = ((const UiMsgUnlockBlurbSkill *)data)->skill;
        // Marks the row as unlocked in place of its old flags; a skill outside the chosen
        // profession's list changes nothing.
        if (skill && skill < SKILLS) Reflag(FrameGetChild(page, UNLOCK_CHILD_LIST), DisplayId(skill), ENTRY_UNLOCKED);
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        // The balance decides whether the cost child reports the price as affordable.
        if (*(const u32 *)data == STAT_REWARD_POINTS) UnlockRefresh(page, *p);
        return 0;
    // Asks for a new position instead of refreshing the button, because UnlockLayout is what reads
    // the summary's depleted state and shows or hides it.
    case UI_MSG_ACCOUNT_UNLOCK_VALUE_SET: FrameInvalidatePosition(page); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

// The page procedures live in the unnamed namespace; these functions make them reachable from
// outside.
i32 VnLearnSkillPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return LearnProc(hdr, data, out);
}

i32 VnUnlockSkillPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UnlockProc(hdr, data, out);
}

// Gives other code the same pair mapping as these lists, so a skill gets one display id and one
// answer id throughout.
u32 VnSkillDisplayId(u32 skill) {
    return DisplayId(skill);
}

u32 VnSkillAnswerId(u32 skill) {
    return AnswerId(skill);
}
