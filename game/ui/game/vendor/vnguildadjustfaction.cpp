// The guild adjust-faction page: a character gives 5000 of its points of one faction to its guild's standing
// with that faction. One status text explains where the player stands; the donation is confirmed by typing
// the character's own name. The page stays open after a donation so that the new points show.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uierror.h"
#include "game/ui/uiseam.h"
#include "game/world/chat/ctchatedit.h"

#include <algorithm>

namespace {

// Counts characters without the terminating zero, so the name buffers hold NAME_CHARS + 1.
constexpr u32 NAME_CHARS = 20;
// The half donation only chooses between two status texts; giving always takes the full 5000.
constexpr u32 DONATION = 5000, DONATION_HALF = 2500;
// With this allegiance value the character may donate to either faction.
constexpr u32 ALLEGIANCE_EQUAL = 4;
// FLAG_NAME_MATCHES follows the confirmation panel, FLAG_DONATION_ISSUED lasts from the request to
// its answer. Update reads both to decide whether Donate is enabled.
constexpr u32 FLAG_NAME_MATCHES = 1, FLAG_DONATION_ISSUED = 2; // bit 1 is the page's FLAG_TRANSACTION_ISSUED
constexpr u32 BTN_NOTIFY_CLICK = 6;
constexpr u32 TEXT_DONATE = 1010, TEXT_EXIT = 967, TEXT_HINT = 1009;
constexpr f32 LINE = 16; // the line height of text style 0

enum : u32 {
    CHILD_STATUS = 0,
    CHILD_COST = 1,
    CHILD_DONATE = 2,
    CHILD_CANCEL = 3,
    CHILD_CONFIRM = 4,
    CHILD_ERROR = 5,
};
enum : u32 {
    CONFIRM_CHILD_TITLE = 0,
    CONFIRM_CHILD_TEXT = 1,
    CONFIRM_CHILD_EDIT = 2,
};
enum : u32 {
    CONFIRM_MSG_CAN_EXECUTE = 70, // out: i32
    CONFIRM_MSG_SET_NAME = 71,    // data: the character's name
};
// What the panel tells or asks the page. The page owns the name and the panel fetches it with
// CONFIRM_NOTIFY_GET_NAME, so there is one copy to keep current.
enum : u32 {
    CONFIRM_NOTIFY_MATCH = 6,    // value1: the typed name matches
    CONFIRM_NOTIFY_EXECUTE = 7,  // Enter with a matching name
    CONFIRM_NOTIFY_GET_NAME = 8, // value2: const wchar ** out
};

// The texts of a faction, 0 or 1.
struct FactionTexts {
    // The first two are character stats: this faction's points and the other faction's. The rest
    // are text ids.
    u32 pointsStat, otherStat, cost, canDonate, otherAllegiance, below2500, guildElsewhere, below5000,
        noGuild, confirmTitle, confirmText;
};
// Indexed by faction. The stats mirror each other: faction 0 reads its points from stat 1 and
// faction 1 from stat 3, with the other one as otherStat.
constexpr FactionTexts s_factions[2] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

const UiGuildCliProcs &Guilds() {
    return *g_uiGuildCliSeam.Get();
}

// The guild leading the own guild's alliance, by name ("" without one).
const wchar *AllianceLeaderName() {
    const u32 leader = Guilds().guildCliGetAllianceLeaderId();
    const wchar *name = leader ? Guilds().guildCliGetName(leader) : nullptr;
    return name ? name : u"";
}

// An exact comparison, case included. Both must end at the same place: "Abc" against "Abcd" fails
// at the fourth character, where one has its zero. Two names that agree in all 20 characters match
// without a look at the next one.
bool NameMatches(const wchar *typed, const wchar *name) {
    for (u32 i = 0; i < NAME_CHARS; ++i) {
        if (typed[i] != name[i]) return false;
        if (!typed[i]) return true;
    }
    return true;
}

// ---- The page

struct FactionPage {
    u32 frame = 0;
    // Empty until the decoded name arrives. TypedMatches refuses an empty name, so nothing can be
    // confirmed before that.
    wchar name[NAME_CHARS + 1] = {};
    u32 faction = 0;
    u32 flags = 0;
};

u32 Points(const FactionPage &p) {
    const i32 points = VnChar().charCliStatGet(s_factions[p.faction].pointsStat);
    // A negative stat counts as 0; cast directly it would become a huge number and pass the
    // donation test.
    return points > 0 ? (u32)points : 0;
}

u32 GuildFaction(u32 *points) {
    // If the call writes nothing, 4 remains. It equals neither faction 0 nor 1, so the guild
    // counts as siding with another.
    u32 faction = 4, guildPoints = 0;
    Guilds().guildCliGetFaction(0, &faction, &guildPoints);
    if (points) *points = guildPoints;
    return faction;
}

// Needs a guild, a character allegiance that allows this faction, and a guild that sides with it.
// This is enough to show the cost line; the points are tested by FullyEligible.
bool BasicEligible(const FactionPage &p) {
    const u32 allegiance = VnChar().charCliGetFactionAllegiance();
    return Guilds().guildCliGetMyGuildId() && (allegiance == ALLEGIANCE_EQUAL || allegiance == p.faction) &&
           GuildFaction(nullptr) == p.faction;
}

bool FullyEligible(const FactionPage &p) {
    return BasicEligible(p) && Points(p) >= DONATION;
}

// The character's own allegiance is tested first, so it hides any problem with the guild. Then,
// with a guild of this faction, the points decide: 5000 gives canDonate, 3000 gives below5000 and
// 2000 gives below2500.
void ShowStatus(const FactionPage &p) {
    const FactionTexts &t = s_factions[p.faction];
    const u32 allegiance = VnChar().charCliGetFactionAllegiance();
    u32 guildPoints = 0;
    const u32 guildFaction = GuildFaction(&guildPoints);
    const u32 points = Points(p);
    u32 text = t.noGuild;
    if (allegiance != ALLEGIANCE_EQUAL && allegiance != p.faction)
        text = t.otherAllegiance;
    else if (Guilds().guildCliGetMyGuildId() && guildFaction == p.faction)
        text = points >= DONATION ? t.canDonate : points >= DONATION_HALF ? t.below5000 : t.below2500;
    else if (Guilds().guildCliGetMyGuildId())
        text = t.guildElsewhere;
    // The same parameters are passed whichever text was chosen. Until the name arrives, parameter
    // 7 is empty; NameArrived shows the status again for that reason.
    CtlTextMlSetCodedText(FrameGetChild(p.frame, CHILD_STATUS),
                          TextEncode(text, {TextParamNumber(1, guildPoints), TextParamNumber(2, points),
                                            TextParamNumber(3, DONATION), TextParamText(7, p.name),
                                            TextParamText(8, AllianceLeaderName())}));
}

// Touches a frame only when its state really changes. It sets changed but does not clear it, so
// several calls can share one variable.
void ShowIf(u32 frame, bool shown, bool *changed) {
    if (!frame || FrameIsShown(frame) == shown) return;
    FrameShow(frame, shown);
    *changed = true;
}

// The cost line, the confirmation and Donate as the eligibility, the typed name and a pending donation say.
void Update(const FactionPage &p) {
    // Works in three steps: basic eligibility shows the cost line, full eligibility also shows the
    // panel and Donate, and Donate is enabled only with a matching name and nothing pending.
    const bool full = FullyEligible(p);
    bool changed = false;
    ShowIf(FrameGetChild(p.frame, CHILD_COST), BasicEligible(p), &changed);
    const u32 confirm = FrameGetChild(p.frame, CHILD_CONFIRM), donate = FrameGetChild(p.frame, CHILD_DONATE);
    ShowIf(confirm, full, &changed);
    ShowIf(donate, full, &changed);
    FrameEnable(confirm, full && !(p.flags & FLAG_DONATION_ISSUED));
    FrameEnable(FrameGetChild(confirm, CONFIRM_CHILD_EDIT), full && !(p.flags & FLAG_DONATION_ISSUED));
    // Masking both flags tests two things at once: the result is 1 only when the name matches and
    // no donation is out. With both set it is 3 and Donate stays disabled.
    FrameEnable(donate, full && (p.flags & (FLAG_NAME_MATCHES | FLAG_DONATION_ISSUED)) == FLAG_NAME_MATCHES);
    // Stack gives hidden children no room, so a change in what is shown moves the others.
    if (changed) FrameInvalidatePosition(p.frame);
}

void Create(u32 page, FactionPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
              "tabDesc->service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
    p->frame = page;
    p->faction = (u32)desc->words[0];
    // The faction indexes s_factions from here on. AddService already opens no tab for a faction
    // above 1.
    ASSERTMSG(p->faction < 2, "No valid case for switch variable 'faction'");
    const FactionTexts &t = s_factions[p->faction];
    const u32 status = FrameCreate(page, 0x300, CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(status, 0, FRAME_MOUSE_DEFAULT);
    const u32 cost = FrameCreate(
        page, 0x8300, CHILD_COST, CtlTextProc,
        (void *)TextEncode(t.cost, {TextParamNumber(1, DONATION), TextParamNumber(2, DONATION)}), nullptr);
    FrameSetTextStyle(cost, 3);
    // The faction number itself travels in the pointer; the panel casts it back at creation.
    const u32 confirm = FrameCreate(page, 0x300, CHILD_CONFIRM, VnGuildFactionConfirmProc,
                                    (void *)(unsigned_ptr)p->faction, nullptr);
    FrameSubclass(confirm, UiCtlHighlightProc, 4);
    const u32 donate =
        FrameCreate(page, 0x20300, CHILD_DONATE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_DONATE), nullptr);
    FrameEnable(donate, 0);
    FrameCreate(page, 0x20300, CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    // The points can change through the character's stats or the guild's data, and both show in
    // the status text, so the page listens to all of these besides the two outcomes.
    for (u32 msg : {UI_MSG_CHAR_STAT_CHANGED, UI_MSG_TRANSACTION_STARTED, UI_MSG_TRANSACTION_DONE,
                    UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED, UI_MSG_GUILD_FACTION_CHANGED})
        FrameRegisterMessage(page, msg);
    const wchar *player = VnChar().charCliPlayerGetName(g_missionCliSeam.Get()->missionCliGetPlayerId());
    // The name is decoded separately and comes back as FRAME_MSG_STRING, which leads to
    // NameArrived.
    if (player && *player) FrameDecodeString(page, player, 0);
    ShowStatus(*p);
    Update(*p);
}

// Passes the name to the panel, then asks whether the typed text matches it already. The panel
// sends no match note when its name is set, so without the question a name typed early would leave
// Donate disabled.
void NameArrived(FactionPage *p, const wchar *text) {
    ChatCopyCharacterName(p->name, text ? text : u"", NAME_CHARS + 1);
    ShowStatus(*p);
    const u32 confirm = FrameGetChild(p->frame, CHILD_CONFIRM);
    FrameSendMessage(confirm, CONFIRM_MSG_SET_NAME, p->name, nullptr);
    i32 matches = 0;
    FrameSendMessage(confirm, CONFIRM_MSG_CAN_EXECUTE, nullptr, &matches);
    p->flags = matches ? p->flags | FLAG_NAME_MATCHES : p->flags & ~FLAG_NAME_MATCHES;
    Update(*p);
}

void Donate(FactionPage *p) {
    if (p->flags & FLAG_DONATION_ISSUED) return; // Donate is disabled meanwhile
    // Set before sending, so that the edit and Donate are disabled while the answer is awaited and
    // the outcome is recognised as this page's.
    p->flags |= FLAG_DONATION_ISSUED;
    Update(*p);
    VnChar().charCliSendGuildFaction(0, p->faction, DONATION);
}

void OnNotify(FactionPage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case CHILD_DONATE:
        if (n.notifyId == BTN_NOTIFY_CLICK) Donate(p);
        break;
    case CHILD_CANCEL:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case CHILD_CONFIRM:
        if (n.notifyId == CONFIRM_NOTIFY_GET_NAME) {
            // value2 is the address of the panel's pointer, which is set to the page's own buffer.
            // It is valid as long as the page's record lives.
            ASSERTMSG(n.value2, "msg.notifyParam");
            *(const wchar **)n.value2 = p->name;
        } else if (n.notifyId == CONFIRM_NOTIFY_MATCH) {
            p->flags = n.value1 ? p->flags | FLAG_NAME_MATCHES : p->flags & ~FLAG_NAME_MATCHES;
            Update(*p);
        } else if (n.notifyId == CONFIRM_NOTIFY_EXECUTE) {
            // Enter goes through the button, so it runs the same Donate as a click.
            FrameSendMessage(FrameGetChild(p->frame, CHILD_DONATE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        break;
    }
}

void OnMessage(FactionPage *p, u32 msgId, const void *data) {
    switch (msgId) {
    // A change in either faction's points refreshes the page; other stats are ignored. Missing
    // data reads as stat 0, which is neither 1 nor 3.
    case UI_MSG_CHAR_STAT_CHANGED: {
        const u32 stat = data ? *(const u32 *)data : 0;
        if (stat != s_factions[p->faction].pointsStat && stat != s_factions[p->faction].otherStat) break;
        [[fallthrough]];
    }
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    case UI_MSG_GUILD_FACTION_CHANGED:
        ShowStatus(*p);
        Update(*p);
        break;
    // Only the wait ends here. The new points show when the stat and guild messages arrive, and if
    // the typed name still matches, Donate is enabled again for a further donation.
    case UI_MSG_TRANSACTION_DONE:
        if (!data || ((const UiMsgValue *)data)->value != CHAR_TRANSACTION_GUILD_ADJUST_FACTION) break;
        if (!(p->flags & FLAG_DONATION_ISSUED)) break;
        p->flags &= ~FLAG_DONATION_ISSUED;
        Update(*p);
        break;
    case UI_MSG_TRANSACTION_STARTED: {
        if (!data) break;
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // A refusal counts only for this kind and while a donation is out.
        if (refusal.a != CHAR_TRANSACTION_GUILD_ADJUST_FACTION || !(p->flags & FLAG_DONATION_ISSUED)) break;
        p->flags &= ~FLAG_DONATION_ISSUED;
        Update(*p);
        VnShowRefusal(p->frame, CHILD_ERROR, refusal.a, refusal.b);
        break;
    }
    }
}

// A hidden or absent child measures 0 by 0, which is how Stack knows to leave it out.
FrameVec2 Measure(u32 frame, u32 code, f32 width) {
    const u32 child = FrameGetChild(frame, code);
    return child && FrameIsShown(child) ? FrameMeasure(child, {width, 0}) : FrameVec2{0, 0};
}

// Serves both measuring and placing, so the two can't disagree. It stacks downwards from height
// and returns the height used. Measured from 0 with a status of 48, no cost line, a panel of 100
// and buttons of 24, top ends at -164 and the result is 164 + 24 = 188.
f32 Stack(u32 page, f32 width, f32 height, bool place) {
    f32 top = height;
    const FrameVec2 status = Measure(page, CHILD_STATUS, width);
    top -= status.y;
    if (place) FrameSetPosition(FrameGetChild(page, CHILD_STATUS), {0, top}, {width, status.y});
    top -= LINE;
    const FrameVec2 cost = Measure(page, CHILD_COST, width);
    // Without the cost line its gap goes too.
    if (cost.y > 0) {
        top -= cost.y;
        if (place) FrameSetPosition(FrameGetChild(page, CHILD_COST), {0, top}, {width, cost.y});
        top -= LINE;
    }
    FrameVec2 cancel = Measure(page, CHILD_CANCEL, 0), donate = Measure(page, CHILD_DONATE, 0);
    // The buttons are at least 120 wide and sit side by side at the right. In a page 272 wide,
    // Cancel starts at 152 and Donate at 32.
    cancel.x = std::max(cancel.x, 120.0f);
    if (donate.y > 0) donate.x = std::max(donate.x, 120.0f);
    if (place) {
        FrameSetPosition(FrameGetChild(page, CHILD_CANCEL), {width - cancel.x, 0}, cancel);
        if (donate.y > 0)
            FrameSetPosition(FrameGetChild(page, CHILD_DONATE), {width - cancel.x - donate.x, 0}, donate);
    }
    const FrameVec2 confirm = Measure(page, CHILD_CONFIRM, width);
    if (confirm.y > 0) {
        top -= confirm.y;
        if (place) FrameSetPosition(FrameGetChild(page, CHILD_CONFIRM), {0, top}, {width, confirm.y});
    }
    // Both buttons stand in one row at the bottom, so the taller one counts.
    return height - top + std::max(cancel.y, donate.y);
}

// ---- The confirmation panel

struct Confirm {
    u32 faction = 0;
    // The last result of the comparison. It lets the panel notify the page on a change rather than
    // at every keystroke, and it guards Enter.
    bool matches = false;
};

// A null or empty name matches nothing; otherwise an empty edit would equal a name that has not
// arrived.
bool TypedMatches(u32 panel, const wchar *name) {
    wchar typed[NAME_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(panel, CONFIRM_CHILD_EDIT), NAME_CHARS + 1, typed);
    return name && *name && NameMatches(typed, name);
}

const wchar *PageName(u32 panel) {
    // Stays null if the parent doesn't answer, which TypedMatches takes as no match.
    const wchar *name = nullptr;
    FrameNotifyParent(panel, CONFIRM_NOTIFY_GET_NAME, 0, (unsigned_ptr)&name);
    return name;
}

void ConfirmLayout(u32 panel, f32 width, f32 height) {
    f32 top = height;
    const u32 order[] = {CONFIRM_CHILD_TITLE, CONFIRM_CHILD_TEXT, CONFIRM_CHILD_EDIT};
    for (u32 code : order) {
        const FrameVec2 size = FrameMeasure(FrameGetChild(panel, code), {width, 0});
        top -= size.y;
        FrameSetPosition(FrameGetChild(panel, code), {0, top}, {width, size.y});
        // The gaps of 16, 16 and 8 add up to the 40 that the measure case starts from; the two
        // must be changed together.
        top -= code == CONFIRM_CHILD_EDIT ? LINE / 2 : LINE;
    }
}

} // namespace

i32 VnGuildFactionConfirmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Confirm *c = VnInstance<Confirm>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        c = VnInstanceMake<Confirm>(hdr);
        c->faction = (u32)(unsigned_ptr)VnCreateParam(data);
        ASSERTMSG(c->faction < 2, "No valid case for switch variable 'faction'");
        const u32 title = FrameCreate(hdr.frameId, 0x300, CONFIRM_CHILD_TITLE, CtlTextMlProc,
                                      (void *)TextEncodeId(s_factions[c->faction].confirmTitle), nullptr);
        FrameSetTextStyle(title, 8);
        FrameSetMouseFlags(title, 0, FRAME_MOUSE_DEFAULT);
        const u32 text = FrameCreate(hdr.frameId, 0x300, CONFIRM_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_DEFAULT);
        const u32 edit =
            FrameCreate(hdr.frameId, 0x92E300, CONFIRM_CHILD_EDIT, GmCtlEditProc, nullptr, nullptr);
        // The same count as the buffer in TypedMatches, terminating zero included.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(NAME_CHARS + 1), nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (void *)TextEncodeId(TEXT_HINT), nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY: VnInstanceFree<Confirm>(hdr); break;
    // Compares the texts afresh instead of returning the stored matches, so the answer holds
    // whatever was noted before.
    case CONFIRM_MSG_CAN_EXECUTE:
        ASSERTMSG(out, "canExecute");
        *(i32 *)out = c && TypedMatches(hdr.frameId, PageName(hdr.frameId));
        return 0;
    case CONFIRM_MSG_SET_NAME: {
        ASSERTMSG(c && data, "playerName");
        const wchar *name = (const wchar *)data;
        CtlTextMlSetCodedText(FrameGetChild(hdr.frameId, CONFIRM_CHILD_TEXT),
                              TextEncode(s_factions[c->faction].confirmText,
                                         {TextParamText(7, name), TextParamText(8, AllianceLeaderName())}));
        // Stored without a note to the page, which asks with CONFIRM_MSG_CAN_EXECUTE right after
        // setting the name.
        c->matches = TypedMatches(hdr.frameId, name);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (!c || n.childCode != CONFIRM_CHILD_EDIT) return 0;
        if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            const bool matches = TypedMatches(hdr.frameId, PageName(hdr.frameId));
            // The page hears of a change only: typing the last right letter sends 1, and spoiling
            // the name again sends 0.
            if (matches != c->matches) {
                c->matches = matches;
                FrameNotifyParent(hdr.frameId, CONFIRM_NOTIFY_MATCH, matches, 0);
            }
        } else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER && c->matches) {
            FrameNotifyParent(hdr.frameId, CONFIRM_NOTIFY_EXECUTE, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        ConfirmLayout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The gaps of ConfirmLayout, 16 + 16 + 8 = 40; the loop adds the heights of the three
        // children at the offered width.
        f32 height = LINE + LINE + LINE / 2;
        for (u32 code : {CONFIRM_CHILD_TITLE, CONFIRM_CHILD_TEXT, CONFIRM_CHILD_EDIT})
            height += FrameMeasure(FrameGetChild(hdr.frameId, code), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, height};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildAdjustFactionPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    FactionPage *p = VnInstance<FactionPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr.frameId, VnInstanceMake<FactionPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<FactionPage>(hdr); break;
    // The answer to the decoding that Create asked for.
    case FRAME_MSG_STRING:
        if (p) NameArrived(p, ((const FrameStringMsgData *)data)->text);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_CHAR_STAT_CHANGED:
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    case UI_MSG_GUILD_FACTION_CHANGED:
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        // The returned height is not needed when placing.
        Stack(hdr.frameId, s.clientWidth, s.clientHeight, true);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The width is fixed because the height of the wrapped texts depends on it; the height
        // follows from Stack with nothing placed.
        constexpr f32 width = 272;
        *((const FrameMsgMeasure *)data)->size = {width, Stack(hdr.frameId, width, 0, false)};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
