// The attributes window: the player's figure, name and professions, the experience bar with the level and
// the unspent skill points, and three pages (factions, titles, account).
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

namespace {

// Builds the child frames once, then keeps them current by reading the character client again when
// a registered message arrives; the messages are triggers, filtered where needed by stat, agent or
// mission bit. AttributesProc runs the top level, while AttribStatsProc and AttribAccountProc run
// their own areas. Children are found by code, so a child must exist before the update function
// that fills it is called. The one state kept between windows is this page number: WindowCreate
// selects it, and AttributesProc stores it as the page control is destroyed.
u32 s_rememberedPage = 1;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// These are child codes: the same number is given to FrameCreate and later to FrameGetChild, so
// nothing has to store the frame ids.
enum : u32 { WIN_STATS = 0, WIN_DOLL = 1, WIN_PAGES = 2, WIN_NAME = 3, WIN_PROFESSIONS = 4 };
enum : u32 { STATS_BAR = 0, STATS_LEVEL = 1, STATS_POINTS = 2 };
enum : u32 { ACCOUNT_NAME = 1, ACCOUNT_TEXT = 2, ACCOUNT_GROUP = 4 };
// Stat indexes, used both to read a stat from the character client and to recognise it in the
// value of UI_MSG_CHAR_STAT_CHANGED.
constexpr u32 STAT_XP = 0, STAT_LEVEL = 9, STAT_POINTS = 13;
// An end of range with this value means there is no next threshold; AttribExperienceBar then shows
// a full bar.
constexpr u32 NO_TERM = 0xFFFFFFFF;

// ---- Experience area.
struct XpTipParam {
    UiTipContent *(*factory)(const void *createParam);
};
class XpTip : public UiTipContent {
public:
    // The text is built from the stats at the time of the call and gives the experience still
    // missing to the end of the current range. With 1500 points in a range ending at 2000 the
    // parameter is 500. Levels up to 19 use text 774, higher ones 775.
    const TextCoded *GetText() override {
        const u32 xp = (u32)Char().charCliStatGet(STAT_XP);
        u32 start = 0, term = 0;
        Char().charCliExperienceGetSkillRange(xp, &start, &term);
        const u32 text = Char().charCliStatGet(STAT_LEVEL) <= 19 ? 774 : 775;
        return TextEncode(text, {TextParamNumber(1, term - xp)});
    }
    // The result is nonzero only when the changed stat is the experience. The same message arrives
    // for other stats, and those, like a message without data, give 0.
    u32 OnMessage(const FrameMsgHdr &hdr, void *data, void *) override {
        return hdr.msgId == UI_MSG_CHAR_STAT_CHANGED && data && ((const UiMsgValue *)data)->value == STAT_XP;
    }
    void GetMessages(TArray<u32> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }
};
UiTipContent *XpTipFactory(const void *) {
    return NEW(XpTip)();
}

// Reads the total and its range, lets AttribExperienceBar turn them into a bar maximum and fill,
// and sends both to the bar. If the total lies outside the range it returns before sending
// anything, so the bar keeps what it showed. The text on the bar carries the whole total, not the
// part within the range.
void XpUpdate(u32 stats) {
    const u32 xp = (u32)Char().charCliStatGet(STAT_XP);
    u32 start = 0, term = 0;
    Char().charCliExperienceGetSkillRange(xp, &start, &term);
    u32 maximum = 0, value = 0;
    if (!AttribExperienceBar(xp, start, term, &maximum, &value)) return;
    const u32 bar = FrameGetChild(stats, STATS_BAR);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)maximum, nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)value, nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_TEXT, (void *)TextEncode(776, {TextParamNumber(1, xp)}), nullptr);
}

// Runs the experience area. It finds its bar by child code and refreshes it through XpUpdate, both
// at creation and on a change of the experience stat.
i32 AttribStatsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 stats = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 bar = FrameCreate(stats, 0x300, STATS_BAR, UiCtlProgressStatProc, nullptr, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)(unsigned_ptr)4, nullptr);
        const XpTipParam tip{XpTipFactory};
        FrameSetTip(bar, 0, UiTipCustomProc, &tip, sizeof(tip));
        FrameSetTipPlacement(bar, 8, 1, {0, 0});
        // Each stat frame learns which stat it shows from the index behind its create parameter,
        // so one procedure serves both the level and the points.
        u32 level = STAT_LEVEL, points = STAT_POINTS;
        FrameCreate(stats, 0, STATS_LEVEL, GmCharStatProc, &level, nullptr);
        FrameCreate(stats, 0, STATS_POINTS, GmCharStatProc, &points, nullptr);
        // Must come after the bar is created, because XpUpdate looks it up by code. It gives the
        // bar its first values without waiting for a stat message.
        XpUpdate(stats);
        FrameRegisterMessage(stats, UI_MSG_CHAR_STAT_CHANGED);
        return 0;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
        // Only the experience is handled here; a change of another stat leaves the bar alone.
        if (data && ((const UiMsgValue *)data)->value == STAT_XP) XpUpdate(stats);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 48};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        // Positions are lower left corners with y growing upwards. At the measured height of 48
        // the bar fills 24 to 48, and the level and the points share the strip from 0 to 24, half
        // the width each.
        FrameSetPosition(FrameGetChild(stats, STATS_BAR), {0, h / 2}, {w, h / 2});
        FrameSetPosition(FrameGetChild(stats, STATS_LEVEL), {0, 0}, {w / 2, h / 2});
        FrameSetPosition(FrameGetChild(stats, STATS_POINTS), {w / 2, 0}, {w / 2, h / 2});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Account page. (UI_MSG_ACCOUNT_INFO_CHANGED, UI_MSG_MISSION_BITS_CHANGED and UI_MSG_MISSION_BIT_SET carry
// the numbers the page's descriptions name the account name cleared, the attribute list and the character's
// unlock blurb by.)
struct AccountRow {
    // The label and the tip are text ids. The word is a 1-based position in the account info's
    // values, with 0 left free to mean no word.
    u32 label, tip, word;
};
// A row is known by its index in this table, and the groups and AccountRowUpdate use these
// indexes, so reordering the entries changes which rows appear and which one gets the special zero
// text. Row 3, for example, has label 59949 and word 4, which is values[3].
constexpr AccountRow s_accountRows[6] = {
    {68595, 68596, 5}, {61663, 63127, 2}, {68598, 68599, 6}, {59949, 63129, 4}, {59950, 63130, 3}, {61664, 63131, 1},
};

// Returns 0 when there is no account info or the word is outside 1 to 6, so callers can't tell a
// missing value from a real zero.
u32 AccountWord(u32 word) {
    const CharAccountInfo *info = Char().charCliGetAccountInfo();
    return info && word >= 1 && word <= 6 ? info->values[word - 1] : 0;
}

// The frame's user data holds the table index and is used without a check here; the create handler
// has already forced it below 6.
void AccountRowUpdate(u32 row) {
    const u32 k = FrameGetUserData(row);
    const u32 line = FrameGetChild(row, 0);
    const u32 value = AccountWord(s_accountRows[k].word);
    // Row 3 shows a text in place of the number when its value is zero. The other rows show a
    // plain 0.
    if (value == 0 && k == 3) {
        FrameSendMessage(line, UI_STAT_MSG_SET_VALUE, (void *)TextEncodeId(63456), nullptr);
    } else {
        i32 number = (i32)value;
        FrameSendMessage(line, UI_STAT_MSG_SET_NUMBER, &number, nullptr);
    }
}

i32 AttribAccountStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 *param = GuildCreateParam<u32>(data);
        const u32 k = param ? *param : 0;
        // Stored before anything else because the label, the tip and AccountRowUpdate all read the
        // index back from the user data. A missing or too large index becomes 0, which keeps the
        // table access in range.
        FrameSetUserData(row, k < 6 ? k : 0);
        const u32 line = FrameCreate(row, 0x300, 0, UiCtlStatProc, nullptr, nullptr);
        FrameSendMessage(line, UI_STAT_MSG_SET_NAME, (void *)TextEncodeId(s_accountRows[FrameGetUserData(row)].label), nullptr);
        const TextCoded *tip = TextEncodeId(s_accountRows[FrameGetUserData(row)].tip);
        // The size is in bytes and includes the terminator: a coded text of 3 units needs (3 + 1)
        // * 2 = 8.
        FrameSetTip(line, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(wchar));
        FrameSetTipPlacement(line, 12, 3, {0, 0});
        AccountRowUpdate(row);
        FrameRegisterMessage(row, UI_MSG_ACCOUNT_NAME_SET);
        FrameRegisterMessage(row, UI_MSG_ACCOUNT_INFO_CHANGED);
        return 0;
    }
    // Neither message's data is used; the row reads its value from the account info again.
    case UI_MSG_ACCOUNT_NAME_SET:
    case UI_MSG_ACCOUNT_INFO_CHANGED: AccountRowUpdate(row); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 20};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(row, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// A heading above a list of account rows, with the group number choosing both. AttribAccountProc
// passes 1, which gives heading 68600 and the single row 2, whose number is values[5].
i32 AttribAccountGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 group = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 *param = GuildCreateParam<u32>(data);
        // Without a parameter the group is 2, which takes heading 100298 and has no rows.
        const u32 g = param ? *param : 2;
        const u32 heading = g == 0 ? 68597 : g == 1 ? 68600 : 100298;
        FrameSetTextStyle(FrameCreate(group, 0x4300, 0, UiCtlTextProc, (void *)TextEncodeId(heading), nullptr), 8);
        const u32 list = FrameCreate(group, 0x4300, 1, CtlFrameListProc, nullptr, nullptr);
        const u32 rows0[] = {3, 4, 5, 1}, rows1[] = {2};
        const u32 *rows = g == 0 ? rows0 : rows1;
        // These counts must match the lengths of rows0 and rows1, since the loop below trusts
        // them. Any group above 1 gets 0, so it never reads rows1 although the pointer refers to
        // it.
        const u32 count = g == 0 ? 4 : g == 1 ? 1 : 0;
        for (u32 i = 0; i < count; ++i) {
            // A local copy, because the row procedure receives the address of the index as its
            // create parameter; the same number also serves as the item's code in the list.
            u32 k = rows[i];
            CtlFrameListAddItem(list, 0, k, AttribAccountStatProc, &k);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 a = FrameMeasure(FrameGetChild(group, 0), {measure.availWidth, 0});
        const FrameVec2 b = FrameMeasure(FrameGetChild(group, 1), {measure.availWidth, 0});
        *measure.size = {measure.availWidth, a.y + b.y};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The heading is measured again at the actual width and takes the top; the list gets the
        // rest, never less than 0. In a group 100 high with a heading of 20, the heading sits at y
        // 80 and the list covers 0 to 80.
        const float a = FrameMeasure(FrameGetChild(group, 0), {size.clientWidth, 0}).y;
        FrameSetPosition(FrameGetChild(group, 0), {0, size.clientHeight - a}, {size.clientWidth, a});
        FrameSetPosition(FrameGetChild(group, 1), {0, 0}, {size.clientWidth, size.clientHeight > a ? size.clientHeight - a : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The label is visible only with a non-empty name, and the text is encoded only in that case, so a
// null name is never passed on. Showing or hiding the label changes the height of the page, hence
// the position is invalidated on both paths.
void AccountNameUpdate(u32 page) {
    const CharAccountInfo *info = Char().charCliGetAccountInfo();
    const u32 label = FrameGetChild(page, ACCOUNT_NAME);
    const bool named = info && info->name && *info->name;
    FrameShow(label, named ? 1 : 0);
    if (named) FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)TextEncode(59947, {TextParamText(7, info->name)}), nullptr);
    FrameInvalidatePosition(page);
}

// Stacks the optional name, a text and one account group. The size and measure handlers walk the
// same children with the same gaps, so a change to one has to be made in the other.
i32 AttribAccountProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameCreate(page, 0x300, ACCOUNT_TEXT, UiCtlTextProc, (void *)TextEncodeId(59946), nullptr);
        FrameCreate(page, 0x300, ACCOUNT_NAME, UiCtlTextProc, nullptr, nullptr);
        u32 g = 1;
        FrameCreate(page, 0x300, ACCOUNT_GROUP, AttribAccountGroupProc, &g, nullptr);
        AccountNameUpdate(page);
        for (u32 msg : {UI_MSG_ACCOUNT_NAME_SET, UI_MSG_ACCOUNT_NAME_CHANGED, UI_MSG_HERO_DATA_ADDED,
                        UI_MSG_MISSION_BITS_CHANGED, UI_MSG_MISSION_BIT_SET})
            FrameRegisterMessage(page, msg);
        return 0;
    }
    case UI_MSG_ACCOUNT_NAME_SET:
    case UI_MSG_ACCOUNT_NAME_CHANGED: AccountNameUpdate(page); return 0;
    case UI_MSG_MISSION_BIT_SET:
        // Of the single mission bits only 549 concerns the page text. That bit falls through to
        // the refresh, while others and a message without data end here.
        if (!data || *(const u32 *)data != 549) return 0;
        [[fallthrough]];
    case UI_MSG_HERO_DATA_ADDED:
    case UI_MSG_MISSION_BITS_CHANGED:
        FrameSendMessage(FrameGetChild(page, ACCOUNT_TEXT), CTLTEXT_MSG_SET_CODED_TEXT, (void *)TextEncodeId(59946), nullptr);
        FrameInvalidatePosition(page);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 0 && n.notifyId == 6) {
            FrameEnable(n.childId, 0);
            FrameBroadcastMessage(UI_MSG_ATTRIB_GAME_NOTICE, nullptr, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth;
        // Works downwards from the top edge, lowering top by the child's height and then by a gap
        // of 16. At height 300, with a name of 20 and a text of 40, the name lands at 280 and the
        // text at 224, leaving top at 208 for the group.
        float top = size.clientHeight;
        const float line = 16;
        for (u32 code : {ACCOUNT_NAME, ACCOUNT_TEXT}) {
            const u32 child = FrameGetChild(page, code);
            // A hidden name takes neither height nor gap, so the text moves up into its place.
            if (!child || !FrameIsShown(child)) continue;
            const FrameVec2 m = FrameMeasure(child, {w, 0});
            top -= m.y;
            FrameSetPosition(child, {0, top}, {w, m.y});
            top -= line;
        }
        const u32 group = FrameGetChild(page, ACCOUNT_GROUP);
        // The group is measured and placed at a fixed width of 120 whatever the page width; the
        // measure handler uses the same number.
        const FrameVec2 m = FrameMeasure(group, {120, 0});
        FrameSetPosition(group, {0, top - m.y}, {120, m.y});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        float h = 0;
        for (u32 code : {ACCOUNT_NAME, ACCOUNT_TEXT}) {
            const u32 child = FrameGetChild(page, code);
            if (child && FrameIsShown(child)) h += FrameMeasure(child, {measure.availWidth, 0}).y + 16;
        }
        h += FrameMeasure(FrameGetChild(page, ACCOUNT_GROUP), {120, 0}).y;
        *measure.size = {measure.availWidth, h};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The window.
void ProfessionsUpdate(u32 window) {
    const u32 agent = Char().charCliAgentGetControlled();
    u32 primary = 0, secondary = 0;
    g_uiAvSeam.Get()->avGetProfessions(agent, &primary, &secondary);
    const u32 label = FrameGetChild(window, WIN_PROFESSIONS);
    const TextCoded *text = TextEncodeId(0);
    if (primary && secondary)
        text = TextEncode(767, {TextParamCoded(10, TextEncodeId(ConstCharGetProfessionName(primary))),
                                TextParamCoded(11, TextEncodeId(ConstCharGetProfessionName(secondary)))});
    else if (primary)
        text = TextEncodeId(ConstCharGetProfessionName(primary));
    FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)text, nullptr);
}

// Creates the children and fills them. The pages are added before the remembered one is selected,
// and ProfessionsUpdate runs after its label exists. Positions are left to WindowLayout.
void WindowCreate(u32 window) {
    FrameCreate(window, 0x100, WIN_STATS, AttribStatsProc, nullptr, nullptr);
    const u32 doll = FrameCreate(window, 0x2100, WIN_DOLL, GmAgentDollProc, nullptr, nullptr);
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, (void *)(unsigned_ptr)Char().charCliAgentGetControlled(), nullptr);
    GmDollPose pose{0, 1};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, &pose, nullptr);
    u32 figure[3] = {0, 0, 14};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_FIGURE_77, figure, nullptr);
    const u32 pages = FrameCreate(window, 0x100, WIN_PAGES, UiCtlPageProc, nullptr, nullptr);
    const struct {
        u32 code, tab;
        FrameProc proc;
    } list[] = {{1, 27539, AttribFactionPageProc}, {2, 27540, AttribTitlePageProc}, {0, 61659, UiCtlViewProc}};
    // The account page is wrapped in a view, which gets its content procedure from this
    // descriptor. It is declared outside the loop so that its address is still valid when the page
    // is added.
    CtlViewFrameDesc account{0, AttribAccountProc, nullptr};
    for (const auto &p : list) {
        // The page code, not the place in the list, identifies a page. Code 0 is the account page,
        // and it alone gets the extra flag and the view descriptor. The initial remembered page 1
        // is the factions page.
        CtlPageItem item{TextEncodeId(p.tab), p.code == 0 ? 0x20000u : 0u, (i32)p.code, p.proc,
                         p.code == 0 ? (void *)&account : nullptr};
        FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, &item, nullptr);
    }
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)s_rememberedPage, nullptr);
    const u32 name = FrameCreate(window, 0x80100, WIN_NAME, UiCtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(name, 8);
    const wchar *playerName = Char().charCliPlayerGetName(g_missionCliSeam.Get()->missionCliGetPlayerId());
    FrameSendMessage(name, CTLTEXT_MSG_SET_CODED_TEXT, (void *)(playerName ? playerName : u""), nullptr);
    FrameSetTextStyle(FrameCreate(window, 0x80100, WIN_PROFESSIONS, UiCtlTextProc, nullptr, nullptr), 7);
    ProfessionsUpdate(window);
    FrameRegisterMessage(window, UI_MSG_AGENT_PROFESSIONS_CHANGED);
}

// Places the header from the top down and gives the pages what is left. At height 400, with a name
// of 20 and professions of 14, the name is at 372 and the professions at 352. The texts need 48,
// less than the figure's 52, so top becomes 346; stats of 48 go to 298 and the pages get 0 to 294.
void WindowLayout(u32 window, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight;
    FrameSetPosition(FrameGetChild(window, WIN_DOLL), {0, h - 52}, {52, 52});
    const u32 name = FrameGetChild(window, WIN_NAME), professions = FrameGetChild(window, WIN_PROFESSIONS);
    const float x = 52 + 10;
    const FrameVec2 n = FrameMeasure(name, {w - x, 0}), p = FrameMeasure(professions, {w - x, 0});
    FrameSetPosition(name, {x, h - 8 - n.y}, {w - x, n.y});
    FrameSetPosition(professions, {x, h - 8 - n.y - 6 - p.y}, {w - x, p.y});
    const float texts = 8 + n.y + 6 + p.y;
    // The taller of the figure and the text column decides where the header ends, so long names
    // that wrap push the stats down and do not overlap them.
    float top = h - (texts > 52 ? texts : 52) - 2;
    const u32 stats = FrameGetChild(window, WIN_STATS);
    const FrameVec2 s = FrameMeasure(stats, {w, 0});
    FrameSetPosition(stats, {0, top - s.y}, {w, s.y});
    top -= s.y + 4;
    FrameSetPosition(FrameGetChild(window, WIN_PAGES), {0, 0}, {w, top > 0 ? top : 0});
}

} // namespace

// Turns a total and its range into a bar. For 1500 in 1000 to 2000 the maximum is 1000 and the
// value 500. It returns false and leaves both outputs untouched when the total is outside the
// range, so callers must check the result before using them.
bool AttribExperienceBar(u32 xp, u32 start, u32 term, u32 *maximum, u32 *value) {
    // Has to be tested before the ordinary range: NO_TERM is the largest u32, so the range test
    // would accept it and produce a huge maximum with a nearly empty bar. Here 1 of 1 gives a full
    // one.
    if (term == NO_TERM) {
        if (xp < start) return false;
        *maximum = *value = 1;
        return true;
    }
    if (!(start <= xp && xp <= term)) return false;
    *maximum = term - start;
    *value = xp - start;
    return true;
}

u32 AttributesGetRememberedPage() {
    return s_rememberedPage;
}
// Takes effect when the window is next created. An open window is not switched, and closing it can
// overwrite the value with its own current page.
void AttributesSetRememberedPage(u32 page) {
    s_rememberedPage = page;
}

i32 AttributesProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 window = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: WindowCreate(window); return 0;
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
        // The message names the agent whose professions changed; agents other than the controlled
        // one are ignored.
        if (data && *(const u32 *)data == Char().charCliAgentGetControlled()) ProfessionsUpdate(window);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The page control reports its own destruction, and this is where its current page is read
        // for the next window. A negative answer is not stored, so the earlier choice stays.
        if (n.childCode == WIN_PAGES && n.notifyId == FRAME_NOTIFY_DESTROYING) {
            i32 page = 0;
            FrameSendMessage(n.childId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
            if (page >= 0) s_rememberedPage = (u32)page;
        }
        return 0;
    }
    case FRAME_MSG_SIZE: WindowLayout(window, *(const FrameMsgSize *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}
