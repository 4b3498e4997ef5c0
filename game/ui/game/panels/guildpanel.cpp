// The guild window: the guild page (title, status line, travel button and the four pages) for a player in a
// guild, the invitations he received for one without, rebuilt when the guild client's data changes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

#include <cstring>

namespace {

// Builds the content of the guild window and keeps it in step with the guild client.
// GuildPanelProc runs the outer frame: on creation and on three client messages it calls Build,
// which replaces the content child with the guild page or the invitation page, depending on
// whether the player's guild id is nonzero. The guild page's frame then looks after itself in
// GuildNavProc, refreshing its parts on the messages NavCreate registered. The selected page is
// kept in the shared GuildContext, not in a frame, so it can be restored after a rebuild.
constexpr u32 MAP_TYPE_GUILD_HALL = 4;
constexpr u32 STATUS_HALL = 40;

struct NavPage {
    u32 tab;
    FrameProc proc;
};
// The array position is the page's number: NavCreate adds the pages in this order and
// GuildContext's selectedPage stores the same number. Reordering the entries changes which page a
// stored selection opens.
const NavPage s_pages[4] = {
    {535, GuildRosterProc},
    {536, GuildStatusProc},
    {534, GuildInvitePageProc},
    {533, GuildAllianceProc},
};

// The old content goes first because old and new share one child code. If the guild info has not
// been received, the window stays empty until a later message builds it. Frame ids taken from the
// old content must not be used after this call.
void Build(u32 window) {
    if (const u32 old = FrameGetChild(window, GUILD_CHILD_CONTENT)) FrameDestroy(old);
    const UiGuildCliProcs &g = GuildCli();
    if (!g.guildCliIsInfoReceived()) return;
    const bool guilded = g.guildCliGetMyGuildId() != 0;
    FrameCreate(window, 0x80, GUILD_CHILD_CONTENT, guilded ? GuildNavProc : GuildInvitePageProc, nullptr,
                guilded ? u"GuildNav" : u"GuildInviteIncoming");
    // The new child has no place yet; the layout this asks for gives it the full client area in
    // GuildPanelProc's FRAME_MSG_SIZE.
    FrameInvalidatePosition(window);
}

// Used for both the travel button's text and the message OnTravel sends, so what the button says
// and what it does follow the same test.
bool InHallWithoutFlag() {
    const UiGuildCliProcs &g = GuildCli();
    return g_missionCliSeam.Get()->missionCliGetMapType() == MAP_TYPE_GUILD_HALL &&
           !g.guildCliHasServerFlagA(g.guildCliGetMyGuildId());
}

void RefreshTitle(u32 nav) {
    const UiGuildCliProcs &g = GuildCli();
    const u32 own = g.guildCliGetMyGuildId();
    GuildSetText(FrameGetChild(nav, GUILD_NAV_TITLE), GuildTitleText(g.guildCliGetName(own), g.guildCliGetTag(own)));
}

void RefreshStatus(u32 nav) {
    const UiGuildCliProcs &g = GuildCli();
    const u32 own = g.guildCliGetMyGuildId();
    // Starting at 4 covers a call that leaves the value alone: 4 and above show text 537 and never
    // reach the faction name lookup.
    u32 faction = 4, points = 0;
    g.guildCliGetFaction(own, &faction, &points);
    const TextCoded *factionName = faction >= 4 ? TextEncodeId(537) : TextEncodeId(ConstCharGetFactionName(faction));
    const u32 standing = g.guildCliGetStanding(own);
    const TextCoded *standingText = standing ? TextEncode(4, {TextParamNumber(1, standing)}) : TextEncodeId(537);
    const TextCoded *territory = TextEncodeId(UiTerritoryGetNameId((i32)g.guildCliGetTerritory(own)));
    // Each value carries its own parameter number, which need not follow the order here: statistic
    // 3 goes in as 3 and the faction points after it as 2.
    GuildSetText(FrameGetChild(nav, GUILD_NAV_STATUS),
                 TextEncode(31242, {TextParamNumber(1, g.guildCliGetStatistic1(own)),
                                    TextParamNumber(3, g.guildCliGetStatistic3(own)), TextParamNumber(2, points),
                                    TextParamCoded(12, factionName), TextParamCoded(10, territory),
                                    TextParamCoded(11, standingText)}));
}

void RefreshTravel(u32 nav) {
    const u32 button = FrameGetChild(nav, GUILD_NAV_TRAVEL);
    CtlBtnSetCodedText(button, TextEncodeId(InHallWithoutFlag() ? 512 : 511));
    // Both conditions must hold: a status of 39 hides the button, 40 shows it unless the map world
    // is 1. This function sets the text and visibility but leaves alone the enabled state that
    // OnTravel clears.
    FrameShow(button, GuildMapWorld() != 1 && GuildOwnStatus() >= STATUS_HALL ? 1 : 0);
}

void OnTravel(u32 nav) {
    if (!InHallWithoutFlag()) {
        UiMsgGuildSelected msg{};
        memcpy(msg.key, GuildCli().guildCliGetMyGuildKey(), sizeof(msg.key));
        FrameBroadcastMessage(UI_MSG_GUILD_SELECTED, &msg, nullptr);
    } else {
        FrameBroadcastMessage(UI_MSG_TRAVEL_REQUEST, nullptr, nullptr);
    }
    // Disabled after the broadcast, so that a second click does not send the request again.
    FrameEnable(FrameGetChild(nav, GUILD_NAV_TRAVEL), 0);
}

void NavCreate(u32 nav) {
    GuildLabel(nav, 0x84000, GUILD_NAV_TITLE, nullptr, u"TxtGuild");
    GuildLabel(nav, 0, GUILD_NAV_STATUS, nullptr, u"TxtStatus");
    const u32 travel = FrameCreate(nav, 0x20000, GUILD_NAV_TRAVEL, UiCtlBtnProc, nullptr, u"BtnTravel");
    FrameSetLayer(travel, 1);
    const u32 pages = FrameCreate(nav, 0, GUILD_NAV_PAGES, UiCtlPageProc, nullptr, u"Pages");
    for (u32 i = 0; i < 4; ++i) {
        CtlPageItem item{TextEncodeId(s_pages[i].tab), 0, (i32)i, s_pages[i].proc, nullptr};
        FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, &item, nullptr);
    }
    // Done once the pages exist, since a page is selected by its number. A stored value of 4 or
    // more falls back to page 0.
    if (GuildContext *context = GuildContextGet()) {
        const u32 page = context->selectedPage < 4 ? context->selectedPage : 0;
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)page, nullptr);
    }
    FrameApplyForm(nav, u"GuildNav");
    // The labels were created without text and the messages registered below report later changes,
    // so the first contents have to be filled in here.
    RefreshTitle(nav);
    RefreshStatus(nav);
    RefreshTravel(nav);
    // This list has to match the cases in GuildNavProc: a message handled there but not registered
    // here would not bring a refresh.
    for (u32 msg : {UI_MSG_GUILD_RECORD_STORED, UI_MSG_GUILD_RECORD_SHORT_STORED, UI_MSG_ALLIANCE_CHANGED,
                    UI_MSG_ALLIANCE_GUILD_LEFT, UI_MSG_GUILD_STATISTIC3_CHANGED, UI_MSG_GUILD_FACTION_CHANGED,
                    UI_MSG_GUILD_STANDING_CHANGED, UI_MSG_GUILD_STATISTIC1_CHANGED, UI_MSG_GUILD_STATUS_CHANGED,
                    UI_MSG_GUILD_TABARD_CHANGED})
        FrameRegisterMessage(nav, msg);
}

} // namespace

i32 GuildNavProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 nav = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: NavCreate(nav); return 0;
    case UI_MSG_GUILD_RECORD_STORED:
    case UI_MSG_GUILD_RECORD_SHORT_STORED:
    case UI_MSG_ALLIANCE_CHANGED:
    case UI_MSG_ALLIANCE_GUILD_LEFT:
    case UI_MSG_GUILD_STATISTIC3_CHANGED:
    case UI_MSG_GUILD_FACTION_CHANGED:
    case UI_MSG_GUILD_STANDING_CHANGED:
    case UI_MSG_GUILD_STATISTIC1_CHANGED: RefreshStatus(nav); return 0;
    case UI_MSG_GUILD_STATUS_CHANGED:
        // The message names the guild it concerns; a change in another guild's status leaves the
        // button as it is.
        if (data && ((const UiMsgGuildValues *)data)->value == GuildCli().guildCliGetMyGuildId()) RefreshTravel(nav);
        return 0;
    // The one message here that also renews the title; the record messages above touch the status
    // line alone.
    case UI_MSG_GUILD_TABARD_CHANGED:
        RefreshTitle(nav);
        RefreshStatus(nav);
        RefreshTravel(nav);
        return 0;
    case FRAME_MSG_SIZE: {
        // The title and the travel button along the top, the status line under them, the pages below.
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        const u32 title = FrameGetChild(nav, GUILD_NAV_TITLE), status = FrameGetChild(nav, GUILD_NAV_STATUS);
        const u32 travel = FrameGetChild(nav, GUILD_NAV_TRAVEL);
        const FrameVec2 b = FrameMeasureUnbounded(travel);
        const float bw = b.x > 100 ? b.x : 100, bh = b.y > 24 ? b.y : 24;
        FrameSetPosition(travel, {w - bw, h - bh}, {bw, bh});
        const FrameVec2 t = FrameMeasure(title, {w - bw, 0});
        FrameSetPosition(title, {0, h - t.y}, {w - bw, t.y});
        const float top = h - (t.y > bh ? t.y : bh) - 4;
        const FrameVec2 st = FrameMeasure(status, {w, 0});
        FrameSetPosition(status, {0, top - st.y}, {w, st.y});
        // In a very short window this turns negative, so the height is held at 0 below.
        const float pages = top - st.y - 4;
        FrameSetPosition(FrameGetChild(nav, GUILD_NAV_PAGES), {0, 0}, {w, pages > 0 ? pages : 0});
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == GUILD_NAV_TRAVEL && n.notifyId == 6) OnTravel(nav);
        if (n.childCode == GUILD_NAV_PAGES && n.notifyId == CTL_PAGE_NOTIFY_SELECT)
            if (GuildContext *context = GuildContextGet()) {
                i32 page = 0;
                // The page control is asked for its current page, and a number outside 0-3 is not
                // stored.
                FrameSendMessage(n.childId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
                if (page >= 0 && page < 4) context->selectedPage = (u32)page;
            }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GuildPanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 window = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Comes before Build because the pages start transactions; FRAME_MSG_DESTROY holds the
        // matching call.
        GuildTransactionCreate(window);
        for (u32 msg : {UI_MSG_GUILD_CHANGED, UI_MSG_GUILD_DATA_CHANGED, UI_MSG_GUILD_CONTEXT_NOTICE,
                        UI_MSG_GUILD_TRANSACTION_DONE})
            FrameRegisterMessage(window, msg);
        Build(window);
        return 0;
    case FRAME_MSG_DESTROY: GuildTransactionDestroy(); break;
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    case UI_MSG_GUILD_CONTEXT_NOTICE: Build(window); return 0;
    case UI_MSG_GUILD_TRANSACTION_DONE:
        if (data) {
            const UiMsgGuildValues &v = *(const UiMsgGuildValues *)data;
            GuildTransactionComplete(v.value, v.value2);
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(window, GUILD_CHILD_CONTENT), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
