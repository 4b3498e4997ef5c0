// The party search window: three pages (the district's listed parties, the account's heroes, the outpost's
// henchmen) and the buttons that act on the active page's selection: ask a listed party to join up, accept
// or decline its request, take the own request back, whisper its leader or open a vote about it, add or
// remove heroes and henchmen. Above the pages the leader lists the own party with a description and a
// category. The window remembers the last active page in the game UI context.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptsearchutil.h"
#include "game/ui/uimsg.h"

namespace {

constexpr u32 TEXT_HEADING_LEADER = 52135;
constexpr u32 TEXT_HEADING_LISTED = 57317, TEXT_HEADING_LISTED_PLAIN = 57764, TEXT_HEADING_NOT_LISTED = 57318;
constexpr u32 TEXT_HEADING_HEROES = 57769;
constexpr u32 TEXT_HEADING_HENCHMEN_LEADER = 57766, TEXT_HEADING_HENCHMEN = 57767;
constexpr u32 TEXT_HINT = 57316;
// After either notice the own listing's check box and description are set again from the client's
// state.
constexpr u32 NOTICE_LISTING_ENDED = 62, NOTICE_LISTING_REFUSED = 72;
constexpr u32 TERRITORY_LANGUAGES = 2;
// Must match the length of s_bitButton and the number of BIT_ values; a new button needs all
// three.
constexpr u32 BUTTON_BITS = 9;
// The buttons of the masks' bits.
const u32 s_bitButton[BUTTON_BITS] = {PT_SEARCH_ADD_HERO, PT_SEARCH_ADD_HENCHMAN, PT_SEARCH_ACCEPT,
                                      PT_SEARCH_DECLINE,  PT_SEARCH_REQUEST,      PT_SEARCH_REMOVE,
                                      PT_SEARCH_CANCEL,   PT_SEARCH_WHISPER,      PT_SEARCH_VOTE};
// Bit n stands for s_bitButton[n]: BIT_REQUEST is 1 << 4 and entry 4 is PT_SEARCH_REQUEST.
// Reordering one without the other shows the wrong buttons. PT_SEARCH_CLOSE has no bit, so
// RefreshButtons leaves it alone.
enum : u32 {
    BIT_ADD_HERO = 1u << 0,
    BIT_ADD_HENCHMAN = 1u << 1,
    BIT_ACCEPT = 1u << 2,
    BIT_DECLINE = 1u << 3,
    BIT_REQUEST = 1u << 4,
    BIT_REMOVE = 1u << 5,
    BIT_CANCEL = 1u << 6,
    BIT_WHISPER = 1u << 7,
    BIT_VOTE = 1u << 8,
};
struct ButtonDesc {
    u32 code, text;
};
const ButtonDesc s_buttons[] = {
    {PT_SEARCH_ACCEPT, 1219},  {PT_SEARCH_ADD_HENCHMAN, 57765}, {PT_SEARCH_ADD_HERO, 57768},
    {PT_SEARCH_DECLINE, 1220}, {PT_SEARCH_CLOSE, 40},           {PT_SEARCH_REQUEST, 1210},
    {PT_SEARCH_REMOVE, 1209},  {PT_SEARCH_CANCEL, 1211},        {PT_SEARCH_WHISPER, 39926},
    {PT_SEARCH_VOTE, 77606},
};
// Buttons from the right end leftward, and from the left end rightward.
const u32 s_rightButtons[] = {PT_SEARCH_CLOSE,   PT_SEARCH_REMOVE, PT_SEARCH_ADD_HENCHMAN, PT_SEARCH_ADD_HERO,
                              PT_SEARCH_REQUEST, PT_SEARCH_CANCEL, PT_SEARCH_DECLINE,      PT_SEARCH_ACCEPT};
const u32 s_leftButtons[] = {PT_SEARCH_WHISPER, PT_SEARCH_VOTE};
struct PageDesc {
    u32 text;
    FrameProc proc;
};
// Indexed by the PT_SEARCH_LIST_ value, which is also the page code and the index into
// m_selection.
const PageDesc s_pages[PT_SEARCH_LISTS] = {
    {52140, PtSearchPartyListProc}, {52139, PtSearchHeroListProc}, {52138, PtSearchHenchmanListProc}};

struct Search {
    u32 frameId;
    // The last known selection of each page, 0 for none. The ids differ in kind: a listing's
    // search id, a hero, or a henchman's agent id.
    u32 m_selection[PT_SEARCH_LISTS];
    u32 m_activeList;
    u32 ownSize;
};

// Takes the place of the party list where the map allows no parties. Answering 0 makes Activate
// see an empty selection, so the party page's buttons stay hidden.
i32 EmptyPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == PT_SEARCH_LIST_MSG_GET_SELECTION && out) *(u32 *)out = 0;
    return FrameDefProc(hdr, data, out);
}

u32 Child(const Search *s, u32 code) {
    return FrameGetChild(s->frameId, code);
}

u32 Pages(const Search *s) {
    return Child(s, PT_SEARCH_PAGES);
}

// The pages must have been added before this is called, which is why OnCreate builds them before
// its first refresh.
u32 ListFrame(const Search *s, u32 list) {
    const u32 frame = CtlPageGetPageFrame(Pages(s), (i32)list);
    ASSERTMSG(frame, "listFrame");
    return frame;
}

bool Leads() {
    return PtParty().partyCliIsLeader();
}

// The description editor's text, at most 32 characters.
void Description(const Search *s, wchar (&text)[PT_SEARCH_DESCRIPTION_CHARS + 1]) {
    text[0] = 0;
    PtSearchText request{PT_SEARCH_DESCRIPTION_CHARS + 1, text};
    FrameSendMessage(Child(s, PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_TEXT, &request, nullptr);
}

// Publishes the own listing, asking party t (0: none). The same description with another category only
// changes the category.
void Publish(const Search *s, u32 t) {
    wchar text[PT_SEARCH_DESCRIPTION_CHARS + 1];
    Description(s, text);
    u32 category = 1;
    FrameSendMessage(Child(s, PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_CATEGORY, nullptr, &category);
    const UiPartyCliProcs &party = PtParty();
    const PartySearchEntry *own = party.partyCliSearchGetParty(party.partyCliSearchGetOwnId());
    if (own && party.partyCliSearchGetOwnId()) {
        wchar current[PT_SEARCH_DESCRIPTION_CHARS + 1];
        PtSearchCopyDescription(*own, current);
        // With an unchanged text at most the category goes out, and t is not sent. That fits the
        // callers: OnButton passes a party only while there is no own listing, and the others pass
        // 0.
        if (!StrCmp(current, text)) {
            if (own->searchType != category) party.partyCliSearchSendOwnValue(category);
            return;
        }
    }
    party.partyCliSearchSendText(category, text, t);
}

// Shown and enabled button masks of the active page.
void ButtonMasks(const Search *s, u32 *shown, u32 *enabled) {
    const UiPartyCliProcs &party = PtParty();
    u32 show = 0, disable = 0, enable = 0;
    switch (s->m_activeList) {
    case PT_SEARCH_LIST_PARTIES: {
        const u32 id = s->m_selection[PT_SEARCH_LIST_PARTIES];
        const PartySearchEntry *entry = id ? party.partyCliSearchGetParty(id) : nullptr;
        // A listing can vanish while its id is still selected; the page's buttons are then hidden.
        if (id && !entry) LogPrintfA(2, "Party search: the selected listing %u is gone", id);
        if (!entry) break;
        const u32 own = party.partyCliSearchGetOwnId();
        show |= BIT_WHISPER;
        if (id != own) {
            show |= BIT_VOTE;
            // The vote button is shown for other parties' listings but enabled only for one in the
            // same district.
            if (entry->district != PtMission().missionCliGetDistrict()) disable |= BIT_VOTE;
        }
        // Only the leader gets the request buttons. With no request between the two parties the
        // request button shows; with one sent, cancel; with one received, accept and decline. When
        // both exist, none of them shows.
        if (Leads()) {
            if (id == own) {
                disable |= BIT_WHISPER;
            } else {
                const bool in = party.partyCliSearchHasIncoming(id), out = party.partyCliSearchHasOutgoing(id);
                // With a partyMax of 8, an own size of 5 and a value5 of 4, 8 < 9 blocks accepting
                // and requesting; with a value5 of 3 the sum is 8 and fits. Declining and
                // cancelling are not blocked, and the own henchmen don't count.
                const bool tooBig = PtMapGet().partyMax < PtPartySizeWithoutHenchmen(0) + entry->value5;
                if (!(in && out)) {
                    if (out) {
                        show |= BIT_CANCEL;
                    } else if (in) {
                        show |= BIT_ACCEPT | BIT_DECLINE;
                        if (tooBig) disable |= BIT_ACCEPT;
                    } else {
                        show |= BIT_REQUEST;
                        if (tooBig) disable |= BIT_REQUEST;
                    }
                }
            }
        }
        enable = show & ~disable;
        break;
    }
    case PT_SEARCH_LIST_HEROES: {
        const u32 hero = s->m_selection[PT_SEARCH_LIST_HEROES];
        if (!hero) break;
        // Both buttons show for a selected hero but only one is enabled, chosen by whether the
        // hero is in the party already.
        show = BIT_ADD_HERO | BIT_REMOVE;
        if (!PtSearchHeroData(hero)) {
            // The hero left the account's pool: neither button can act on it.
            LogPrintfA(2, "Party search: the selected hero %u is gone", hero);
            break;
        }
        enable = PtSearchHeroInParty(hero) ? BIT_REMOVE : BIT_ADD_HERO;
        break;
    }
    case PT_SEARCH_LIST_HENCHMEN: {
        const u32 agent = s->m_selection[PT_SEARCH_LIST_HENCHMEN];
        if (!agent || !Leads()) break;
        show = BIT_ADD_HENCHMAN | BIT_REMOVE;
        enable = party.partyCliFindHenchman(0, agent, nullptr) ? BIT_REMOVE : BIT_ADD_HENCHMAN;
        break;
    }
    }
    *shown = show;
    *enabled = enable;
}

// Applies the masks to the nine buttons that have a bit. A hidden button leaves a gap until Layout
// closes it up, hence the invalidation.
void RefreshButtons(const Search *s) {
    u32 shown = 0, enabled = 0;
    ButtonMasks(s, &shown, &enabled);
    for (u32 bit = 0; bit < BUTTON_BITS; ++bit) {
        const u32 button = Child(s, s_bitButton[bit]);
        FrameShow(button, (shown >> bit) & 1);
        FrameEnable(button, (enabled >> bit) & 1);
    }
    FrameInvalidatePosition(s->frameId);
}

// The first player of party 0 is taken as the leader. The result is not null even without one, so
// callers pass it to TextParamCoded without a test.
const TextCoded *LeaderName() {
    const PartyPlayer *leader = PtParty().partyCliGetPlayer(0, 0);
    const wchar *name = leader ? PtChar().charCliPlayerGetName(leader->playerId) : nullptr;
    return name ? name : u"";
}

// The text depends on the active page and on who leads, so this must run after m_activeList has
// been set.
void RefreshHeading(const Search *s) {
    const UiPartyCliProcs &party = PtParty();
    const TextCoded *text = nullptr;
    switch (s->m_activeList) {
    case PT_SEARCH_LIST_PARTIES:
        if (Leads()) {
            text = TextEncodeId(TEXT_HEADING_LEADER);
        } else if (const u32 own = party.partyCliSearchGetOwnId()) {
            const PartySearchEntry *entry = party.partyCliSearchGetParty(own);
            // The client can report an own id with no entry behind it; the heading then reads as
            // if the party weren't listed.
            if (!entry) {
                LogPrintfA(2, "Party search: the own listing %u is gone", own);
                text = TextEncode(TEXT_HEADING_NOT_LISTED, {TextParamCoded(10, LeaderName())});
                break;
            }
            wchar name[PARTY_SEARCH_NAME_CHARS + 1], description[PT_SEARCH_DESCRIPTION_CHARS + 1];
            PtSearchCopyName(*entry, name);
            PtSearchCopyDescription(*entry, description);
            text = TextEncode(*description ? TEXT_HEADING_LISTED : TEXT_HEADING_LISTED_PLAIN,
                              {TextParamText(7, name), TextParamText(8, description)});
        } else {
            text = TextEncode(TEXT_HEADING_NOT_LISTED, {TextParamCoded(10, LeaderName())});
        }
        break;
    case PT_SEARCH_LIST_HEROES: text = TextEncodeId(TEXT_HEADING_HEROES); break;
    default:
        text = Leads() ? TextEncodeId(TEXT_HEADING_HENCHMEN_LEADER)
                       : TextEncode(TEXT_HEADING_HENCHMEN, {TextParamCoded(10, LeaderName())});
        break;
    }
    CtlTextSetCodedText(Child(s, PT_SEARCH_HEADING), text);
}

// The listing row: the own party's check box and description, for the leader where parties are allowed.
void RefreshListingRow(const Search *s) {
    const bool show = PtSearchMapAllowsParties(PtMapGet()) && Leads();
    const u32 check = Child(s, PT_SEARCH_LIST_OWN), editor = Child(s, PT_SEARCH_DESCRIPTION);
    // Read before FrameShow changes it. The editor is reset only when the row comes into view;
    // resetting it on each refresh would overwrite a description being typed with the listing's
    // text.
    const bool wasShown = FrameIsShown(editor) != 0;
    FrameShow(check, show ? 1 : 0);
    FrameShow(editor, show ? 1 : 0);
    FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, PtValue(PtParty().partyCliSearchGetOwnId() ? 1 : 0), nullptr);
    if (show && !wasShown) FrameSendMessage(editor, PT_SEARCH_DESC_MSG_RESET, PtValue(0), nullptr);
    FrameInvalidatePosition(s->frameId);
}

// Besides setting the check box it makes the party page filter again, so it must run after each
// change of the preference.
void RefreshLanguages(const Search *s) {
    const u32 check = Child(s, PT_SEARCH_LANGUAGES);
    FrameShow(check, GcGetTerritory() == TERRITORY_LANGUAGES ? 1 : 0);
    FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, PtValue(PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) ? 1 : 0),
                     nullptr);
    FrameSendMessage(ListFrame(s, PT_SEARCH_LIST_PARTIES), PT_SEARCH_LIST_MSG_REFILTER, nullptr, nullptr);
}

// The page itself is asked for its selection, so the stored one is fresh. m_activeList is set
// before the two refreshes because both read it. The tab is remembered only when there is a game
// context.
void Activate(Search *s, u32 list) {
    ASSERTMSG(list < PT_SEARCH_LISTS, "list < LISTS");
    u32 selection = 0;
    FrameSendMessage(ListFrame(s, list), PT_SEARCH_LIST_MSG_GET_SELECTION, nullptr, &selection);
    s->m_selection[list] = selection;
    if (GmContext *context = PtView().gmContextGet()) context->partySearchTab = list;
    s->m_activeList = list;
    RefreshButtons(s);
    RefreshHeading(s);
}

// Selects and activates the first enabled page at or after the given one (wrapping); the given one when no
// page is enabled.
void SelectFrom(Search *s, u32 first) {
    const u32 pages = Pages(s);
    u32 list = first % PT_SEARCH_LISTS;
    for (u32 i = 0; i < PT_SEARCH_LISTS; ++i) {
        // A start of 1 tries pages 1, 2, 0. A start of 3, which SetPageEnabled passes for the last
        // page, wraps to 0, 1, 2.
        const u32 candidate = (first + i) % PT_SEARCH_LISTS;
        if (CtlPageIsPageEnabled(pages, (i32)candidate)) {
            list = candidate;
            break;
        }
    }
    CtlPageSelect(pages, (i32)list);
    Activate(s, list);
}

// Needs a map without the flag against heroes and at least one hero in the client's data; an
// enumeration from cursor 0 gives the first one or null.
bool HeroPageAllowed() {
    if (PtMapGet().flags & PT_MAP_FLAG_NO_HEROES) return false;
    u32 cursor = 0;
    return PtChar().charCliHeroDataEnum(&cursor) != nullptr;
}

bool HenchmanPageAllowed() {
    return PtChar().charCliKnownIdEnum(0) != 0;
}

// Enables or disables a page; a page disabled while active gives way to the next enabled one.
void SetPageEnabled(Search *s, u32 list, bool enabled) {
    const u32 pages = Pages(s);
    if (enabled)
        CtlPageEnablePage(pages, (i32)list);
    else
        CtlPageDisablePage(pages, (i32)list);
    // The page must be disabled by now: SelectFrom asks the control which pages are enabled and
    // could otherwise come round to this one again when the others are disabled.
    if (!enabled && s->m_activeList == list) SelectFrom(s, list + 1);
}

// Sent at creation and on each size message for party 0, so the pages work with the same number
// that ButtonMasks computes.
void SendOwnSize(Search *s) {
    s->ownSize = PtPartySizeWithoutHenchmen(0);
    for (u32 list = 0; list < PT_SEARCH_LISTS; ++list)
        FrameSendMessage(ListFrame(s, list), PT_SEARCH_LIST_MSG_OWN_SIZE, PtValue(s->ownSize), nullptr);
}

// Pages are added, then disabled where not allowed, and only then is one selected, because
// SelectFrom needs their enabled state. Messages are registered near the end, when the frames that
// OnMessage refreshes exist.
void OnCreate(Search *s) {
    const u32 id = s->frameId;
    FrameCreate(id, 0x100, PT_SEARCH_HEADING, CtlTextProc, (void *)TextEncodeId(TEXT_HEADING_LEADER), nullptr);
    FrameCreate(id, 0x8100, PT_SEARCH_LANGUAGES, UiCtlBtnProc, (void *)TextEncodeId(57829), nullptr);
    FrameCreate(id, 0x8100, PT_SEARCH_LIST_OWN, UiCtlBtnProc, (void *)TextEncodeId(53637), nullptr);
    FrameCreate(id, 0x100, PT_SEARCH_DESCRIPTION, PtSearchDescriptionProc, nullptr, nullptr);
    for (const ButtonDesc &b : s_buttons)
        FrameCreate(id, 0x20100, b.code, UiCtlBtnProc, (void *)TextEncodeId(b.text), nullptr);
    const u32 pages = FrameCreate(id, 0, PT_SEARCH_PAGES, UiCtlPageProc, nullptr, nullptr);
    const bool parties = PtSearchMapAllowsParties(PtMapGet());
    for (u32 list = 0; list < PT_SEARCH_LISTS; ++list) {
        // The page is added even when it can't be used, so that page codes stay equal to list
        // indices and ListFrame finds a frame for it.
        const FrameProc proc = list == PT_SEARCH_LIST_PARTIES && !parties ? EmptyPageProc : s_pages[list].proc;
        CtlPageAddPage(pages, CtlPageItem{TextEncodeId(s_pages[list].text), 0, (i32)list, proc, nullptr});
    }
    if (!parties) CtlPageDisablePage(pages, PT_SEARCH_LIST_PARTIES);
    if (!HeroPageAllowed()) CtlPageDisablePage(pages, PT_SEARCH_LIST_HEROES);
    if (!HenchmanPageAllowed()) CtlPageDisablePage(pages, PT_SEARCH_LIST_HENCHMEN);
    const GmContext *context = PtView().gmContextGet();
    const u32 remembered = context ? context->partySearchTab : 0;
    ASSERTMSG(remembered < PT_SEARCH_LISTS, "context->partySearchTab < LISTS");
    SelectFrom(s, remembered);
    SendOwnSize(s);
    RefreshLanguages(s);
    RefreshListingRow(s);
    PtSubscribePartySize(id);
    for (u32 msg : {UI_MSG_HENCHMAN_LIST_CHANGED, UI_MSG_AGENT_KNOWN_REMOVED, UI_MSG_HERO_DATA_ADDED,
                    UI_MSG_PARTY_CLIENT_STARTED, UI_MSG_PARTY_MESSAGE_TEXT, UI_MSG_PARTY_MEMBER_ADDED,
                    UI_MSG_PARTY_MEMBER_CHANGED, UI_MSG_PARTY_MEMBER_REMOVED, UI_MSG_PARTY_CHANGED,
                    UI_MSG_PARTY_SEARCH_STARTED, UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED,
                    UI_MSG_PARTY_SEARCH_REQUEST_ENDED, UI_MSG_PARTY_SEARCH_REQUEST_SENT,
                    UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
        FrameRegisterMessage(id, msg);
    FrameBroadcastMessage(UI_MSG_PARTY_BUTTONS_1A7, nullptr, nullptr);
}

// Presses a button of the default action: the first one when it is enabled, else the second.
void PressDefault(const Search *s, u32 first, u32 second) {
    const u32 button = Child(s, first);
    FrameSendMessage(FrameIsShown(button) && FrameIsEnabled(button) ? button : Child(s, second), CTL_BTN_MSG_PRESS,
                     nullptr, nullptr);
}

void WhisperOrVote(const Search *s, bool vote) {
    const PartySearchEntry *entry = PtParty().partyCliSearchGetParty(s->m_selection[PT_SEARCH_LIST_PARTIES]);
    // The listing may have gone since it was selected; nothing is broadcast then.
    if (!entry) {
        LogPrintfA(2, "Party search: no listing to whisper or vote on");
        return;
    }
    // Both messages point at this local buffer, which lives only until the method returns.
    wchar name[PARTY_SEARCH_NAME_CHARS + 1];
    PtSearchCopyName(*entry, name);
    if (vote) {
        GameMsgOpenVote msg{0, name};
        FrameBroadcastMessage(UI_MSG_OPEN_VOTE, &msg, nullptr);
    } else {
        FrameBroadcastMessage(UI_MSG_WHISPER_TO, name, nullptr);
    }
}

// The asserts state what ButtonMasks arranges: a button acts on its own page and on a selected id.
void OnButton(Search *s, u32 code) {
    const UiPartyCliProcs &party = PtParty();
    const u32 list = s->m_activeList;
    const u32 selected = list < PT_SEARCH_LISTS ? s->m_selection[list] : 0;
    switch (code) {
    case PT_SEARCH_ACCEPT:
    case PT_SEARCH_DECLINE:
    case PT_SEARCH_CANCEL:
        ASSERTMSG(list == PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
        ASSERTMSG(selected, "searchId");
        // Accepting is the same client call as requesting: it asks a party that has already asked.
        // Declining and taking back share the cancel call in the same way.
        if (code == PT_SEARCH_ACCEPT)
            party.partyCliSearchRequest(selected);
        else
            party.partyCliSearchCancelRequest(selected);
        return;
    case PT_SEARCH_ADD_HERO:
        ASSERTMSG(list == PT_SEARCH_LIST_HEROES, "m_activeList == LIST_HEROES");
        ASSERTMSG(selected, "hero");
        PtChar().charCliSendHeroAdd(selected);
        return;
    case PT_SEARCH_ADD_HENCHMAN:
        ASSERTMSG(list == PT_SEARCH_LIST_HENCHMEN, "m_activeList == LIST_HENCHMEN");
        ASSERTMSG(selected, "agentId");
        party.partyCliInviteAgent(selected);
        return;
    case PT_SEARCH_CLOSE: FrameClose(s->frameId); return;
    case PT_SEARCH_REQUEST:
        ASSERTMSG(selected, "selectionId");
        if (list != PT_SEARCH_LIST_PARTIES) FATAL("No valid case for switch variable 'm_activeList'");
        // Without an own listing the request travels with the publication: Publish sends the
        // listing and the asked party in one call.
        if (party.partyCliSearchGetOwnId())
            party.partyCliSearchRequest(selected);
        else
            Publish(s, selected);
        return;
    case PT_SEARCH_REMOVE:
        ASSERTMSG(selected, "selectionId");
        if (list == PT_SEARCH_LIST_HEROES)
            PtChar().charCliSendHeroKick(selected);
        else if (list == PT_SEARCH_LIST_HENCHMEN)
            party.partyCliSendLeaderValue1(selected);
        else
            FATAL("No valid case for switch variable 'm_activeList'");
        return;
    case PT_SEARCH_WHISPER:
    case PT_SEARCH_VOTE: WhisperOrVote(s, code == PT_SEARCH_VOTE); return;
    }
}

void OnNotify(Search *s, const FrameNotifyData &n) {
    // Relies on the button codes lying at or below PT_SEARCH_VOTE and the other children's codes
    // above it. A button numbered higher would not reach OnButton.
    if (n.childCode <= PT_SEARCH_VOTE) {
        if (n.notifyId == 6) OnButton(s, n.childCode);
        return;
    }
    switch (n.childCode) {
    case PT_SEARCH_LANGUAGES:
        // Notification 7 means checked, 8 unchecked. The list is not filtered here; that follows
        // when UI_MSG_PREF_FLAG_CHANGED leads to RefreshLanguages.
        if (n.notifyId == 7 || n.notifyId == 8) PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, n.notifyId == 7 ? 1 : 0);
        return;
    case PT_SEARCH_LIST_OWN:
        if (n.notifyId == 7) Publish(s, 0);
        if (n.notifyId == 8) PtParty().partyCliSearchSendLeaderRequest();
        return;
    case PT_SEARCH_DESCRIPTION:
        if (n.notifyId == 6) {
            // Enter lists the party, so the box is checked to match. If the listing is refused,
            // the notice handled in OnMessage sets the box back.
            FrameSendMessage(Child(s, PT_SEARCH_LIST_OWN), CTL_BTN_MSG_SET_CHECKED, PtValue(1), nullptr);
            Publish(s, 0);
        } else if (n.notifyId == 7) {
            u32 length = 0;
            FrameSendMessage(Child(s, PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_LENGTH, nullptr, &length);
            // Choosing a category publishes only if a listing exists or a description is typed, so
            // trying categories in an empty editor lists nobody.
            if (PtParty().partyCliSearchGetOwnId() || length) Publish(s, 0);
        }
        return;
    case PT_SEARCH_PAGES:
        if (n.notifyId == CTL_PAGE_NOTIFY_SELECT) {
            if (n.value1 < PT_SEARCH_LISTS) Activate(s, n.value1);
        } else if (n.notifyId == CTL_PAGE_NOTIFY_FORWARD && n.value2) {
            const CtlPageForward &f = *(const CtlPageForward *)n.value2;
            if (f.notifyCode == 6) {
                // A page in the background must not press the active page's button.
                if (f.pageCode != (i32)s->m_activeList) return;
                switch (s->m_activeList) {
                case PT_SEARCH_LIST_PARTIES: PressDefault(s, PT_SEARCH_REQUEST, PT_SEARCH_ACCEPT); break;
                case PT_SEARCH_LIST_HEROES: PressDefault(s, PT_SEARCH_ADD_HERO, PT_SEARCH_REMOVE); break;
                default: PressDefault(s, PT_SEARCH_ADD_HENCHMAN, PT_SEARCH_REMOVE); break;
                }
            } else if (f.notifyCode == 7) {
                ASSERTMSG((u32)f.pageCode < PT_SEARCH_LISTS, "list < arrsize(m_selection)");
                // Background pages may report too: their selection is stored, but the buttons are
                // refreshed only for the active page.
                s->m_selection[f.pageCode] = f.value1;
                if ((u32)f.pageCode == s->m_activeList) RefreshButtons(s);
            }
        }
        return;
    }
}

bool ActiveSelected(const Search *s, u32 searchId) {
    // The test for a zero id is needed because 0 also marks an empty selection; a message with id
    // 0 would otherwise match it.
    return s->m_activeList == PT_SEARCH_LIST_PARTIES && searchId &&
           s->m_selection[PT_SEARCH_LIST_PARTIES] == searchId;
}

void OnMessage(Search *s, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_HENCHMAN_LIST_CHANGED:
    case UI_MSG_AGENT_KNOWN_REMOVED: SetPageEnabled(s, PT_SEARCH_LIST_HENCHMEN, HenchmanPageAllowed()); break;
    case UI_MSG_HERO_DATA_ADDED: SetPageEnabled(s, PT_SEARCH_LIST_HEROES, HeroPageAllowed()); break;
    case UI_MSG_PARTY_MESSAGE_TEXT: {
        const u32 notice = data ? ((const UiMsgPartyNotice *)data)->code : 0;
        if (notice != NOTICE_LISTING_ENDED && notice != NOTICE_LISTING_REFUSED) break;
        // The box is set from the client's own listing id and not from the notice code, so it
        // shows whether a listing exists.
        FrameSendMessage(Child(s, PT_SEARCH_LIST_OWN), CTL_BTN_MSG_SET_CHECKED,
                         PtValue(PtParty().partyCliSearchGetOwnId() ? 1 : 0), nullptr);
        FrameSendMessage(Child(s, PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_RESET, PtValue(0), nullptr);
        break;
    }
    case UI_MSG_PARTY_CHANGED:
    case UI_MSG_PARTY_SEARCH_STARTED:
        RefreshListingRow(s);
        RefreshButtons(s);
        RefreshHeading(s);
        break;
    case UI_MSG_PARTY_SEARCH_ENTRY_CHANGED: {
        const PartySearchEntry *entry = data ? ((const UiMsgPartySearchEntry *)data)->entry : nullptr;
        if (!entry) break;
        // An entry can be both the selected one and the own one, so the two tests are independent.
        if (ActiveSelected(s, entry->searchId)) RefreshButtons(s);
        if (entry->searchId == PtParty().partyCliSearchGetOwnId()) RefreshHeading(s);
        break;
    }
    case UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED:
    case UI_MSG_PARTY_SEARCH_REQUEST_ENDED:
    case UI_MSG_PARTY_SEARCH_REQUEST_SENT:
        if (data && ActiveSelected(s, ((const UiMsgValue *)data)->value)) RefreshButtons(s);
        break;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (data && ((const PrefFlagChanged *)data)->pref == PT_SEARCH_PREF_ALL_LANGUAGES) RefreshLanguages(s);
        break;
    case UI_MSG_PARTY_CLIENT_STARTED: RefreshButtons(s); break;
    }
    // Stands outside the switch, so a size message is handled here whether or not it has a case
    // above. Party 0 is the own party, the one whose size the pages get.
    if (PtIsPartySizeMessage(msgId) && PtMessageParty(data) == 0) {
        SendOwnSize(s);
        RefreshButtons(s);
    }
}

// Works inward from two edges: heading, listing row and languages box take their height from the
// top, the buttons theirs from the bottom, and the pages get what is left. y grows upward, so the
// button row sits at 0.
void Layout(const Search *s, const FrameMsgSize &size) {
    const float w = size.clientWidth, line = FrameGetTextHeight(s->frameId);
    float top = size.clientHeight;
    const u32 heading = Child(s, PT_SEARCH_HEADING);
    const float hh = FrameMeasure(heading, {w, 0}).y;
    top -= hh;
    FrameSetPosition(heading, {0, top}, {w, hh});
    const u32 check = Child(s, PT_SEARCH_LIST_OWN), editor = Child(s, PT_SEARCH_DESCRIPTION);
    if (FrameIsShown(check) || FrameIsShown(editor)) {
        top -= line;
        const FrameVec2 c = FrameMeasureUnbounded(check);
        const FrameVec2 e = FrameMeasure(editor, {400, 0});
        const float row = c.y > e.y ? c.y : e.y;
        top -= row;
        // Box and editor are centred on the taller of the two: in a row of 24, a box 16 high is
        // raised by 4.
        FrameSetPosition(check, {0, top + (row - c.y) / 2}, c);
        FrameSetPosition(editor, {w - 400, top + (row - e.y) / 2}, {400, e.y});
    }
    const u32 languages = Child(s, PT_SEARCH_LANGUAGES);
    if (FrameIsShown(languages)) {
        const FrameVec2 l = FrameMeasureUnbounded(languages);
        top -= l.y;
        FrameSetPosition(languages, {0, top}, l);
    }
    top -= line;
    float rowHeight = 0, right = w, left = 0;
    for (u32 code : s_rightButtons) {
        const u32 button = Child(s, code);
        if (!FrameIsShown(button)) continue;
        FrameVec2 m = FrameMeasureUnbounded(button);
        // Buttons are at least 100 wide. Hidden ones are skipped, so the others close up toward
        // the right edge: in a width of 600, two buttons of 100 stand at 500 and 400.
        if (m.x < 100) m.x = 100;
        right -= m.x;
        FrameSetPosition(button, {right, 0}, m);
        if (m.y > rowHeight) rowHeight = m.y;
    }
    for (u32 code : s_leftButtons) {
        const u32 button = Child(s, code);
        if (!FrameIsShown(button)) continue;
        FrameVec2 m = FrameMeasureUnbounded(button);
        if (m.x < 100) m.x = 100;
        FrameSetPosition(button, {left, 0}, m);
        left += m.x;
        if (m.y > rowHeight) rowHeight = m.y;
    }
    // With a button row of 24 and a text line of 16 the pages begin at 32. In a window too low for
    // them their height is held at 0 instead of going negative.
    const float bottom = rowHeight + line / 2;
    FrameSetPosition(Pages(s), {0, bottom}, {w, top > bottom ? top - bottom : 0});
}

// ---- The description editor.

enum : u32 { DESC_EDIT = 0, DESC_CATEGORY = 1 };

// Translates a category value to its place in the drop-down list, which is filled in the same
// order. An unknown value gives the first place.
u32 CategoryPosition(u32 category) {
    for (u32 i = 0; i < PT_SEARCH_CATEGORIES; ++i)
        if (PT_SEARCH_CATEGORY_ORDER[i] == category) return i;
    return 0;
}

// Brings the editor in line with the own listing. Without a listing a typed text is kept unless
// clear is set, and the category changes only on clear or when none is chosen yet, as right after
// creation.
void DescriptionReset(u32 editor, bool clear) {
    const u32 edit = FrameGetChild(editor, DESC_EDIT), drop = FrameGetChild(editor, DESC_CATEGORY);
    const UiPartyCliProcs &party = PtParty();
    const u32 ownId = party.partyCliSearchGetOwnId();
    const PartySearchEntry *own = ownId ? party.partyCliSearchGetParty(ownId) : nullptr;
    if (own) {
        wchar text[PT_SEARCH_DESCRIPTION_CHARS + 1];
        PtSearchCopyDescription(*own, text);
        CtlEditSetText(edit, clear ? u"" : text);
        if (own->searchType < PT_SEARCH_CATEGORIES)
            FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, PtValue(CategoryPosition(own->searchType)),
                             nullptr);
        return;
    }
    if (clear) CtlEditSetText(edit, u"");
    if (clear || CtlDropListGetSelection(drop) < 0)
        FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, PtValue(CategoryPosition(1)), nullptr);
}

} // namespace

i32 PtSearchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Search *s = hdr.param ? (Search *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Goes into the slot before OnCreate, whose frame creation and page selection can already
        // send notifications back to this procedure.
        s = new Search{hdr.frameId, {0, 0, 0}, PT_SEARCH_LIST_PARTIES, 0};
        *hdr.param = s;
        OnCreate(s);
        return 0;
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr.param = nullptr;
        FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_1A5, nullptr, nullptr);
        return 0;
    case FRAME_MSG_NOTIFY: OnNotify(s, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: Layout(s, *(const FrameMsgSize *)data); break;
    default:
        // UI messages end here even when OnMessage has no case for them; the test of s covers the
        // time before creation and after destruction.
        if (hdr.msgId >= PT_UI_MSG_FIRST && s) {
            OnMessage(s, hdr.msgId, data);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}

// Keeps no state of its own: text and category live in the two child controls, and each message
// reads or writes them there.
i32 PtSearchDescriptionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 editor = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 edit = FrameCreate(editor, 0x20000, DESC_EDIT, GmCtlEditProc, nullptr, nullptr);
        FrameSetTextStyle(edit, 32);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, PtValue(PT_SEARCH_DESCRIPTION_CHARS + 1), nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (void *)TextEncodeId(TEXT_HINT), nullptr);
        const u32 drop = FrameCreate(editor, 0x2300, DESC_CATEGORY, UiCtlDropListProc, nullptr, nullptr);
        // Filled in PT_SEARCH_CATEGORY_ORDER, the order CategoryPosition counts in. The items must
        // be in place before DescriptionReset selects one of them.
        for (u32 category : PT_SEARCH_CATEGORY_ORDER)
            CtlDropListAddItem(drop, TextEncodeId(PtSearchCategoryText(category)), category);
        DescriptionReset(editor, false);
        return 0;
    }
    case PT_SEARCH_DESC_MSG_GET_TEXT: {
        const PtSearchText *request = (const PtSearchText *)data;
        ASSERTMSG(request && request->buffer, "description");
        CtlEditGetText(FrameGetChild(editor, DESC_EDIT), request->chars, request->buffer);
        return 0;
    }
    case PT_SEARCH_DESC_MSG_GET_LENGTH:
        ASSERTMSG(out, "length");
        *(u32 *)out = CtlEditGetTextLength(FrameGetChild(editor, DESC_EDIT));
        return 0;
    case PT_SEARCH_DESC_MSG_GET_CATEGORY: {
        ASSERTMSG(out, "mode");
        const u32 drop = FrameGetChild(editor, DESC_CATEGORY);
        // An index below 0 means nothing is chosen and yields category 1, the same default as in
        // Publish and DescriptionReset.
        const i32 index = CtlDropListGetSelection(drop);
        *(u32 *)out = index >= 0 ? CtlDropListGetItemValue(drop, (u32)index) : 1;
        return 0;
    }
    // data serves as the clear flag: null, which the search window sends as PtValue(0), means the
    // text is not emptied.
    case PT_SEARCH_DESC_MSG_RESET: DescriptionReset(editor, data != nullptr); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The editor turns its children's notices into two of its own, 6 for Enter and 7 for a
        // chosen category, which the search window tells apart in OnNotify.
        if (n.childCode == DESC_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER) FrameNotifyParent(editor, 6, 0, 0);
        if (n.childCode == DESC_CATEGORY && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            FrameNotifyParent(editor, 7, CtlDropListGetItemValue(FrameGetChild(editor, DESC_CATEGORY), n.value1), 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 drop = FrameGetChild(editor, DESC_CATEGORY), edit = FrameGetChild(editor, DESC_EDIT);
        FrameVec2 d = FrameMeasureUnbounded(drop);
        if (d.x < 120) d.x = 120;
        // The text field gets what the drop-down leaves, less a gap of 4: of 400 with a drop-down
        // of 120, 276 remain.
        const float e = FrameMeasure(edit, {size.clientWidth - d.x - 4, 0}).y;
        FrameSetPosition(drop, {size.clientWidth - d.x, (size.clientHeight - d.y) / 2}, d);
        FrameSetPosition(edit, {0, (size.clientHeight - e) / 2}, {size.clientWidth - d.x - 4, e});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const FrameVec2 d = FrameMeasureUnbounded(FrameGetChild(editor, DESC_CATEGORY));
        const float e = FrameMeasure(FrameGetChild(editor, DESC_EDIT), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, d.y > e ? d.y : e};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
