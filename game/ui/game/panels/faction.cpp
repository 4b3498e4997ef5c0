// The attributes window's faction page (standing with the four faction kinds) and title page (the titles
// with points, their tier and progress, and the check button that chooses the displayed title).
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/consttitle.h"
#include "game/const/consttitletier.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/uitip.h"

namespace {

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// Bits that SetRowFlags sends to each row and ApplyFlags stores in the frame's user data. A lone
// shown row gets both, 3.
constexpr u32 ROW_FIRST = 1, ROW_LAST = 2;
constexpr u32 ROW_MSG_FLAGS = 70;
constexpr u32 NO_NEXT = 0xFFFFFFFF;

// What sets one faction row apart: the stat on its bar, the stat its tip reports, the tip's text,
// the message that refreshes it and the source of its maximum. The maximum is a function because
// it is read again at each update.
struct FactionInfo {
    u32 spendStat, earnedStat, tip, message;
    u32 (*maximum)();
};
u32 Max1() { return Char().charCliGetFactionValue1(); }
u32 Max2() { return Char().charCliGetFactionValue2(); }
u32 Max3() { return Char().charCliGetFactionValue3(); }
u32 Max4() { return Char().charCliGetFactionValue4(); }
// The index is the faction number, which is also the row's item code in the list, so reordering
// entries would put one faction's stats under another's name.
const FactionInfo s_factions[4] = {
    {1, 2, 695, UI_MSG_FACTION_VALUE1_CHANGED, Max1},
    {3, 4, 696, UI_MSG_FACTION_VALUE2_CHANGED, Max2},
    {11, 12, 27708, UI_MSG_FACTION_VALUE3_CHANGED, Max3},
    {5, 6, 95124, UI_MSG_FACTION_VALUE4_CHANGED, Max4},
};

u32 Items(u32 page) {
    return FrameGetChild(page, 0);
}

// Row flags of every row: bit 0 on the first shown row, bit 1 on the last; 0 on hidden rows.
void SetRowFlags(u32 page) {
    const u32 list = Items(page);
    u32 first = 0, last = 0, frame = 0, code = 0;
    CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, nullptr);
    CtlFrameListGetShownItem(list, CTL_FRAMELIST_LAST, 0, &last, nullptr);
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    // Walks hidden rows too, since one hidden now may still hold an old flag. frame is cleared
    // before each step, so the walk ends when no item follows. With no row shown, first and last
    // stay 0.
    while (frame) {
        u32 flags = 0;
        if (FrameIsShown(frame)) flags = (frame == first ? ROW_FIRST : 0) | (frame == last ? ROW_LAST : 0);
        FrameSendMessage(frame, ROW_MSG_FLAGS, (void *)(unsigned_ptr)flags, nullptr);
        const u32 previous = code;
        frame = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, previous, &frame, &code);
    }
}

// Flags and the border shared by both kinds of rows; the border is the child with that code.
void ApplyFlags(u32 row, u32 flags, u32 borderCode) {
    // The old flags are kept to compare: the row is laid out again only when they change, as its
    // gaps depend on them. The border is created or destroyed only when needed, so repeating a
    // call with the same flags changes nothing.
    const u32 old = FrameGetUserData(row);
    FrameSetUserData(row, flags);
    const u32 border = FrameGetChild(row, borderCode);
    if (flags & ROW_LAST) {
        if (border) FrameDestroy(border);
    } else if (!border) {
        FrameCreate(row, 0x300, borderCode, UiCtlBorderProc, nullptr, nullptr);
    }
    if (old != flags) FrameInvalidatePosition(row);
}

void SetProgress(u32 bar, u32 maximum, u32 value, const TextCoded *label) {
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)maximum, nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)value, nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)label, nullptr);
}

// Rows are laid out top down: gap, icon or button at the left, name above the bar, border below.
void RowLayout(u32 row, const FrameMsgSize &size, u32 leftCode, u32 nameCode, u32 barCode, u32 borderCode) {
    // y grows upward. A middle row 46 high has top 40 and bottom 8: the icon fills y 8 to 40, the
    // name 24 to 40 and the bar 8 to 24, the last two from x 36. The gaps must match those in
    // RowHeight, and the floor of 32 keeps name and bar 16 high in a squeezed row.
    const u32 flags = FrameGetUserData(row);
    const float w = size.clientWidth;
    float top = size.clientHeight - (flags & ROW_FIRST ? 0 : 6);
    float bottom = flags & ROW_LAST ? 0 : 8;
    if (const u32 border = FrameGetChild(row, borderCode)) FrameSetPosition(border, {0, 0}, {w, 2});
    const float h = top - bottom > 32 ? top - bottom : 32;
    FrameSetPosition(FrameGetChild(row, leftCode), {0, top - 32}, {32, 32});
    FrameSetPosition(FrameGetChild(row, nameCode), {36, top - h / 2}, {w - 36, h / 2});
    FrameSetPosition(FrameGetChild(row, barCode), {36, bottom}, {w - 36, h / 2});
}
// The content takes 32, with 6 above it except on the first row and 8 below it except on the last:
// 46 for a middle row, 40 for the first, 38 for the last and 32 for a lone one.
float RowHeight(u32 row) {
    const u32 flags = FrameGetUserData(row);
    return 32 + (flags & ROW_FIRST ? 0 : 6) + (flags & ROW_LAST ? 0 : 8);
}

// ---- Faction rows.
enum : u32 { FACTION_BORDER = 0, FACTION_ICON = 1, FACTION_BAR = 2, FACTION_NAME = 3 };

struct FactionTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 faction;
};
// Asks for stat change messages through GetMessages and answers nonzero in OnMessage only for its
// faction's earned stat. GetText reads the stat anew at each call, so the tip holds just the
// faction number.
class FactionTip : public UiTipContent {
public:
    explicit FactionTip(u32 faction) : m_faction(faction) {}
    const TextCoded *GetText() override {
        const FactionInfo &f = s_factions[m_faction];
        return TextEncode(f.tip, {TextParamNumber(1, (u32)Char().charCliStatGet(f.earnedStat))});
    }
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        return hdr.msgId == UI_MSG_CHAR_STAT_CHANGED && data &&
               ((const UiMsgValue *)data)->value == s_factions[m_faction].earnedStat;
    }
    void GetMessages(TArray<u32> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }

private:
    u32 m_faction;
};
UiTipContent *FactionTipFactory(const void *param) {
    return NEW(FactionTip)(((const FactionTipParam *)param)->faction);
}

void FactionUpdate(u32 row, u32 faction) {
    const FactionInfo &f = s_factions[faction];
    const u32 value = (u32)Char().charCliStatGet(f.spendStat), maximum = f.maximum();
    SetProgress(FrameGetChild(row, FACTION_BAR), maximum, value,
                TextEncode(31262, {TextParamNumber(1, value), TextParamNumber(2, maximum)}));
}

i32 AttribFactionRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    // The item code given by AttribFactionPageProc; it must be a valid index into s_factions,
    // which only the create case asserts.
    const u32 faction = FrameGetChildCode(row);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(faction < 4, "faction < 4");
        FrameCreate(row, 0, FACTION_ICON, UiCtlHighlightProc, nullptr, nullptr);
        const u32 bar = FrameCreate(row, 0x300, FACTION_BAR, UiCtlProgressStatProc, nullptr, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)(unsigned_ptr)6, nullptr);
        const u32 name = FrameCreate(row, 0x80300, FACTION_NAME, UiCtlTextProc,
                                     (void *)TextEncodeId(ConstCharGetFactionName(faction)), nullptr);
        u32 color = 0xFFFFEAB8;
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        const FactionTipParam tip{FactionTipFactory, faction};
        FrameSetTip(row, 0, UiTipCustomProc, &tip, sizeof(tip));
        FrameSetTipPlacement(row, 10, 3, {0, 0});
        // A row starts as a middle row with a border; SetRowFlags sends the true flags once the
        // page has arranged the list.
        ApplyFlags(row, 0, FACTION_BORDER);
        FactionUpdate(row, faction);
        FrameRegisterMessage(row, UI_MSG_CHAR_STAT_CHANGED);
        // Each row listens only for its own faction's message, so the four cases below need not
        // test which one came.
        FrameRegisterMessage(row, s_factions[faction].message);
        return 0;
    }
    case ROW_MSG_FLAGS: ApplyFlags(row, (u32)(unsigned_ptr)data, FACTION_BORDER); return 0;
    case UI_MSG_CHAR_STAT_CHANGED:
        if (data && ((const UiMsgValue *)data)->value == s_factions[faction].spendStat) FactionUpdate(row, faction);
        return 0;
    case UI_MSG_FACTION_VALUE1_CHANGED:
    case UI_MSG_FACTION_VALUE2_CHANGED:
    case UI_MSG_FACTION_VALUE3_CHANGED:
    case UI_MSG_FACTION_VALUE4_CHANGED: FactionUpdate(row, faction); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, RowHeight(row)};
        return 1;
    }
    case FRAME_MSG_SIZE:
        RowLayout(row, *(const FrameMsgSize *)data, FACTION_ICON, FACTION_NAME, FACTION_BAR, FACTION_BORDER);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

void ArrangeFactions(u32 page) {
    const ConstMissionClientData *row = ConstMissionGetClientData(g_missionCliSeam.Get()->missionCliGetMapId());
    // The second word of the map's client data.
    const bool kind = row && row->world == 2;
    // These are the earned stats of factions 0, 1 and 3. Their rows are shown on maps whose client
    // data has world 2, or once one of the stats is nonzero; faction 2 is shown regardless and
    // stands first. A map without client data counts as not of that kind.
    const bool earned = Char().charCliStatGet(2) || Char().charCliStatGet(4) || Char().charCliStatGet(6);
    const u32 list = Items(page);
    for (u32 f : {0u, 1u, 3u}) CtlFrameListShowItem(list, f, kind || earned ? 1 : 0);
    CtlFrameListShowItem(list, 2, 1);
    CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_FIRST, 0);
    // Comes last, because the first and last shown rows are settled only after the showing and
    // moving above.
    SetRowFlags(page);
}

} // namespace

i32 AttribFactionPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlViewFrameDesc list{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(page, 0x20080, 0, UiCtlViewProc, &list, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        for (u32 f = 0; f < 4; ++f) CtlFrameListAddItem(view, 0, f, AttribFactionRowProc, nullptr);
        ArrangeFactions(page);
        FrameRegisterMessage(page, UI_MSG_CHAR_STAT_CHANGED);
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        if (data && (((const UiMsgValue *)data)->value == 2 || ((const UiMsgValue *)data)->value == 4))
            ArrangeFactions(page);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(Items(page), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Titles.
namespace {

// An unknown tier ranks 0, which SortKey places behind the ranked titles.
u32 TierRank(u32 tier) {
    const ConstTitleTier *t = Char().charCliTitleTierGet(tier);
    return t ? t->rank : 0;
}
bool Thousandths(const CharTitle &t) {
    return (t.data[TITLE_WORD_FLAGS] & 1) != 0;
}
bool AtTop(const CharTitle &t) {
    return t.data[TITLE_WORD_NEXT_POINTS] == NO_NEXT;
}
// The share of the current tier already covered, used for sorting. With a start of 100, a next
// tier at 300 and 150 points it is 0.25; points below the start give 0, tested first because the
// unsigned subtraction would wrap. Thousandths are counted from 0 and capped at 1000.
float Fraction(const CharTitle &t) {
    if (Thousandths(t)) {
        const u32 p = t.data[TITLE_WORD_POINTS];
        return (float)(p < 1000 ? p : 1000) / 1000.0f;
    }
    if (AtTop(t)) return 1;
    const u32 start = t.data[TITLE_WORD_TIER_START], next = t.data[TITLE_WORD_NEXT_POINTS];
    // A next tier at its own start counts as reached: no division by zero.
    if (next <= start) return 1;
    const u32 points = t.data[TITLE_WORD_POINTS];
    return (float)(points > start ? points - start : 0) / (float)(next - start);
}
// Sort groups, lower first: 0 for ranked titles with plain points, 1 for ranked ones in
// thousandths, 2 for titles without a rank.
u32 SortKey(const CharTitle &t, u32 rank) {
    if (rank == 0) return 2;
    return Thousandths(t) ? 1 : 0;
}

} // namespace

// True when a belongs below b. Titles at their top tier come first, then the groups of SortKey,
// then higher ranks, then the larger fraction; each test decides only when the ones before it tie.
// At equal rank, a at 0.4 goes after b at 0.7.
bool AttribTitleSortsAfter(const CharTitle &a, u32 rankA, const CharTitle &b, u32 rankB) {
    if (AtTop(a) != AtTop(b)) return AtTop(b);
    const u32 keyA = SortKey(a, rankA), keyB = SortKey(b, rankB);
    if (keyA != keyB) return keyA > keyB;
    if (rankA != rankB) return rankA < rankB;
    return Fraction(a) <= Fraction(b);
}

// The bar covers the current tier alone: start 100, next 300 and 150 points give 50 of 200. A
// title at its top tier shows a full bar, 1 of 1. The maximum is never 0, and the value never
// exceeds it.
void AttribTitleProgress(const CharTitle &t, u32 *maximum, u32 *value) {
    if (Thousandths(t)) {
        *maximum = 1000;
        *value = t.data[TITLE_WORD_POINTS] < 1000 ? t.data[TITLE_WORD_POINTS] : 1000;
    } else if (AtTop(t)) {
        *maximum = *value = 1;
    } else {
        const u32 start = t.data[TITLE_WORD_TIER_START], next = t.data[TITLE_WORD_NEXT_POINTS];
        const u32 points = t.data[TITLE_WORD_POINTS];
        *maximum = next > start ? next - start : 1;
        *value = points > start ? points - start : 0;
        if (*value > *maximum) *value = *maximum;
    }
}

namespace {

enum : u32 { TITLE_CHECK = 0, TITLE_BORDER = 1, TITLE_BAR = 2, TITLE_NAME = 3 };

u32 PlayerId() {
    return g_missionCliSeam.Get()->missionCliGetPlayerId();
}
u32 Female() {
    return Char().charCliPlayerGetValue(PlayerId());
}

// A format the server sent, given its parameters; an empty or malformed one shows the first parameter's
// own text.
const TextCoded *Format(const wchar *format, const TextCoded *p10, const TextCoded *p11) {
    // The null test must come first because the next one reads the first word; an empty string
    // fails there through its terminator. Only a format that passes TextValidateCoded is given the
    // parameters.
    if (!format || *format < WORD_VALUE_BASE || !TextValidateCoded(format)) return p10;
    if (p11) return TextEncodeFromCoded(format, {TextParamCoded(10, p10), TextParamCoded(11, p11)});
    return TextEncodeFromCoded(format, {TextParamCoded(10, p10)});
}

const TextCoded *PointsText(const CharTitle &t, u32 points) {
    // The points are split into a whole part and a tenth: 456 goes in as 45 and 6.
    if (Thousandths(t)) return TextEncode(33145, {TextParamNumber(1, points / 10), TextParamNumber(2, points % 10)});
    return Char().charCliFormatValue(t.data[TITLE_WORD_FLAGS], points);
}

struct TitleTipParam {
    UiTipContent *(*factory)(const void *createParam);
    u32 title;
};
// Holds only the title number and looks the title up at each GetText, so points and tiers are
// current. OnMessage answers nonzero just for a change to this title.
class TitleTip : public UiTipContent {
public:
    explicit TitleTip(u32 title) : m_title(title) {}
    const TextCoded *GetText() override {
        const CharTitle *t = Char().charCliTitleGet(m_title);
        if (!t) return TextEncodeId(3);
        const TextCoded *titleName = TextEncodeId(ConstTitleGet(m_title)->nameText);
        // The returned pointer leads into this buffer, so it has to outlive the call. All title
        // tips of a thread share it, so a text holds only until the next GetText there;
        // SetCount(0) drops the previous one.
        static thread_local TArray<TextCoded> s_buffer;
        s_buffer.SetCount(0);
        // At the top there is no next tier to describe, so the current tier and the title are
        // named; otherwise the title's description is filled with the next tier's name and the
        // points it needs.
        if (AtTop(*t)) {
            TextAppend(&s_buffer, 27531,
                       {TextParamCoded(10, Char().charCliTitleTierGetName(t->data[TITLE_WORD_TIER], Female(), 0)),
                        TextParamCoded(11, titleName)});
        } else {
            TextAppendCoded(&s_buffer, Format(Char().charCliTitleGetDescription(m_title),
                                              Char().charCliTitleTierGetName(t->data[TITLE_WORD_NEXT_TIER], Female(), 0),
                                              PointsText(*t, t->data[TITLE_WORD_NEXT_POINTS])));
        }
        // Adds a line naming the lowest tier that can be displayed, while the current tier has a
        // nonzero start but is still below that one.
        if (t->data[TITLE_WORD_TIER_START] && t->data[TITLE_WORD_TIER] < t->data[TITLE_WORD_LOWEST_SHOWN]) {
            TextAppendId(&s_buffer, 7);
            TextAppend(&s_buffer, 32619,
                       {TextParamCoded(10, Char().charCliTitleTierGetName(t->data[TITLE_WORD_LOWEST_SHOWN], Female(), 0))});
        }
        return s_buffer.Ptr();
    }
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        return hdr.msgId == UI_MSG_TITLE_CHANGED && data && *(const u32 *)data == m_title;
    }
    void GetMessages(TArray<u32> *messages) override { messages->Add(UI_MSG_TITLE_CHANGED); }

private:
    u32 m_title;
};
UiTipContent *TitleTipFactory(const void *param) {
    return NEW(TitleTip)(((const TitleTipParam *)param)->title);
}

// Refreshes the whole row from the client's current data. A title the client does not have leaves
// the row as it was.
void TitleUpdate(u32 row) {
    const u32 title = FrameGetChildCode(row);
    const CharTitle *t = Char().charCliTitleGet(title);
    if (!t) return;
    const u32 check = FrameGetChild(row, TITLE_CHECK);
    const u32 tier = t->data[TITLE_WORD_TIER];
    u32 checked = Char().charCliPlayerGetValue(PlayerId()) == tier ? 1 : 0;
    FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, (void *)(unsigned_ptr)checked, nullptr);
    // A tier below the lowest shown one cannot be chosen, so the check button is hidden and
    // disabled together; the row's mouse case tests both before pressing it.
    const bool displayable = tier >= t->data[TITLE_WORD_LOWEST_SHOWN];
    FrameShow(check, displayable ? 1 : 0);
    FrameEnable(check, displayable ? 1 : 0);
    u32 maximum = 0, value = 0;
    AttribTitleProgress(*t, &maximum, &value);
    const TextCoded *points;
    // Bit 0 clear and bit 1 set: the label gives the points and their target as two numbers. At
    // the top tier the next value is NO_NEXT, so the tier's own start serves as the target.
    if ((t->data[TITLE_WORD_FLAGS] & 3) == 2) {
        const u32 next = AtTop(*t) ? t->data[TITLE_WORD_TIER_START] : t->data[TITLE_WORD_NEXT_POINTS];
        points = TextEncode(32924, {TextParamNumber(1, t->data[TITLE_WORD_POINTS]), TextParamNumber(2, next)});
    } else {
        points = PointsText(*t, t->data[TITLE_WORD_POINTS]);
    }
    SetProgress(FrameGetChild(row, TITLE_BAR), maximum, value,
                Format(Char().charCliTitleGetName(title), points, nullptr));
    const u32 label = FrameGetChild(row, TITLE_NAME);
    // With rank 0 or an unknown tier the label falls back on the title's own name.
    const TextCoded *name = TierRank(tier) ? Char().charCliTitleTierGetName(tier, Female(), 1)
                                           : TextEncode(30909, {TextParamCoded(10, TextEncodeId(ConstTitleGet(title)->nameText))});
    FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)name, nullptr);
}

i32 AttribTitleRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    const u32 title = FrameGetChildCode(row);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameCreate(row, 0x18300, TITLE_CHECK, UiCtlBtnProc, nullptr, nullptr);
        const u32 bar = FrameCreate(row, 0x300, TITLE_BAR, UiCtlProgressStatProc, nullptr, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)(unsigned_ptr)6, nullptr);
        FrameCreate(row, 0x80300, TITLE_NAME, UiCtlTextProc, nullptr, nullptr);
        const TitleTipParam tip{TitleTipFactory, title};
        FrameSetTip(row, 0, UiTipCustomProc, &tip, sizeof(tip));
        FrameSetTipPlacement(row, 10, 3, {32, 0});
        ApplyFlags(row, 0, TITLE_BORDER);
        TitleUpdate(row);
        FrameRegisterMessage(row, UI_MSG_TITLE_TRACK_CHANGED);
        FrameRegisterMessage(row, UI_MSG_TITLE_CHANGED);
        return 0;
    }
    case ROW_MSG_FLAGS: ApplyFlags(row, (u32)(unsigned_ptr)data, TITLE_BORDER); return 0;
    case UI_MSG_TITLE_TRACK_CHANGED:
        if (data && *(const u32 *)data == PlayerId()) TitleUpdate(row);
        return 0;
    case UI_MSG_TITLE_CHANGED:
        if (data && *(const u32 *)data == title) {
            TitleUpdate(row);
            // Sent after the row has refreshed itself. AttribTitlePageProc receives it as an item
            // note with code 6 and answers with CtlSendMsg81 for this title and new row flags.
            FrameNotifyParent(row, 6, title, 0);
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // A press of button 0 anywhere on the row works the check button, provided it is on offer.
        // The message still goes on to the default procedure.
        if (data && ((const FrameMouseMsg *)data)->button == 0) {
            const u32 check = FrameGetChild(row, TITLE_CHECK);
            if (FrameIsShown(check) && FrameIsEnabled(check)) FrameSendMessage(check, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == TITLE_CHECK && n.notifyId == 6) {
            u32 checked = 0;
            // The state is asked of the button itself: checked sends this title, unchecked sends
            // the other request, which takes no title.
            FrameSendMessage(n.childId, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
            if (checked) Char().charCliSendTitleOut86(title);
            else Char().charCliSendTitleOut87();
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, RowHeight(row)};
        return 1;
    }
    case FRAME_MSG_SIZE:
        RowLayout(row, *(const FrameMsgSize *)data, TITLE_CHECK, TITLE_NAME, TITLE_BAR, TITLE_BORDER);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The list hands over item frames, so each is turned into its title number through the child code
// first. If the client lacks either title the answer is 0.
i32 SortTitles(u32 itemA, u32 itemB) {
    const u32 a = FrameGetChildCode(itemA), b = FrameGetChildCode(itemB);
    const CharTitle *ta = Char().charCliTitleGet(a), *tb = Char().charCliTitleGet(b);
    if (!ta || !tb) return 0;
    return AttribTitleSortsAfter(*ta, TierRank(ta->data[TITLE_WORD_TIER]), *tb, TierRank(tb->data[TITLE_WORD_TIER])) ? 1 : 0;
}

// Called for each title when the page is created and again on each change, so an existing row is
// left alone. Numbers past the table are refused before a row could look them up with
// ConstTitleGet.
void AddTitle(u32 page, u32 title) {
    if (title >= TITLES) {
        // Titles past the table have no name to show.
        LogPrintfA(2, "Attributes: title %u is past the title table", title);
        return;
    }
    const u32 view = Items(page);
    if (CtlFrameListGetItemFrameId(view, title)) return;
    CtlFrameListAddItem(view, 0, title, AttribTitleRowProc, nullptr);
    CtlSendMsg81(view, title);
}

} // namespace

i32 AttribTitlePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlViewFrameDesc list{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(page, 0x20080, 0, UiCtlViewProc, &list, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // Set before the titles are added, so the handler is in place for the first of them.
        CtlFrameListSortHandler sort = SortTitles;
        FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)sort, nullptr);
        // The enumeration resumes at t + 1, past the title just added, and a negative result ends
        // it.
        for (i32 t = Char().charCliTitleEnum(0); t >= 0; t = Char().charCliTitleEnum((u32)t + 1)) AddTitle(page, (u32)t);
        SetRowFlags(page);
        FrameRegisterMessage(page, UI_MSG_TITLE_CHANGED);
        return 0;
    }
    case UI_MSG_TITLE_CHANGED:
        if (data) {
            // The change may concern a title that has no row yet, so one is added if needed. The
            // flags follow because a new row can become the first or the last.
            AddTitle(page, *(const u32 *)data);
            SetRowFlags(page);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 0 && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            if (note.code == 6) {
                // The changed title may belong elsewhere in the order, which can also change which
                // rows are first and last, so the flags are sent again afterwards.
                CtlSendMsg81(Items(page), note.itemCode);
                SetRowFlags(page);
            }
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(Items(page), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
