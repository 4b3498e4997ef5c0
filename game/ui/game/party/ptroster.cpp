// The party roster: the players (with their heroes), henchmen, pets and other minions of one party, and in
// outposts the invitations exchanged with other parties; one selection, member counts, and the parent told
// when the roster becomes empty or not, when the selection changes and when its size changed.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptutil.h"

namespace {

// Child codes of the roster frame, also passed around as list arguments. They are not the
// MEMBER_TYPE_ values that selections and counts use; SelectionEntry and the invitation methods
// translate between the two.
enum : u32 {
    LIST_PLAYERS = 0,
    LIST_HENCHMEN = 1,
    LIST_INVITES_IN = 2,
    LIST_PETS = 3,
    LIST_MINIONS = 4,
    LIST_INVITES_OUT = 5,
    HEADER_MINIONS = 7,
    HEADER_PETS = 8,
    CHILD_TITLE = 9,
};
constexpr u32 TEXT_PETS = 51862;
constexpr u32 TEXT_MINIONS = 56559;
constexpr u32 MONSTER_FLAG_LISTED = 0x400;
// Either bit, 0x4000 or 0x100, keeps an agent that is no pet out of the roster; AddMinion does not
// apply this test to pets.
constexpr u32 MONSTER_FLAGS_HIDDEN = 0x4100;
// Sent with 1 when the first counted member arrives and with 0 when the last one goes, not on the
// steps between.
constexpr u32 NOTIFY_COUNT = 6;
constexpr u32 NOTIFY_SELECTION = 7;
constexpr u32 NOTIFY_SIZE = 0x7fffffff;

struct Roster {
    u32 frameId;
    u32 partyId;
    // Stays 1 from a call of Changed until PT_ROSTER_MSG_SIZE_CHANGED reads and clears it.
    u32 sizeChanged;
    // A memberType of 0 means nothing is selected; test it before calling SelectionEntry, which
    // ends in a fatal error for a type it has no list for.
    PtSelection selection;
    // Indexed by MEMBER_TYPE_ value. Players, henchmen and invitations are counted; pets and
    // minions do not pass through CountUp, and heroes belong to their player's entry. m_totalCount
    // must stay the sum of this array.
    u32 m_count[MEMBER_TYPES];
    u32 m_totalCount;
};

u32 Child(const Roster *r, u32 code) {
    return FrameGetChild(r->frameId, code);
}

// Decides which of two rosters this frame is: the incoming invitations alone, or the members with,
// in outposts, the outgoing invitations. Lists of the other kind are not created, and callers
// expect Child to give 0 for them.
bool InvitesOnly(const Roster *r) {
    return FrameTestStyles(r->frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
}

// The flag is set before the parent is told, so a parent that answers the notification with
// PT_ROSTER_MSG_SIZE_CHANGED already reads 1.
void Changed(Roster *r) {
    r->sizeChanged = 1;
    FrameInvalidatePosition(r->frameId);
    FrameNotifyParent(r->frameId, NOTIFY_SIZE, 0, 0);
}

void CountUp(Roster *r, u32 type) {
    ++r->m_count[type];
    if (r->m_totalCount++ == 0) FrameNotifyParent(r->frameId, NOTIFY_COUNT, 1, 0);
}

void CountDown(Roster *r, u32 type, u32 count) {
    ASSERTMSG(type < MEMBER_TYPES, "memberType < arrsize(m_count)");
    ASSERTMSG(r->m_count[type] >= count, "m_count[memberType] >= count");
    ASSERTMSG(r->m_totalCount >= count, "m_totalCount >= count");
    // Removing nothing must end here. ClearHenchmen passes 0 when no henchman is listed, and in an
    // empty roster the test below would then report the roster as emptied once more.
    if (!count) return;
    r->m_count[type] -= count;
    r->m_totalCount -= count;
    if (r->m_totalCount == 0) FrameNotifyParent(r->frameId, NOTIFY_COUNT, 0, 0);
}

// Lists one member or invitation under key, the value that later lookups and removals use. Callers
// test for a duplicate first and raise the count afterwards; minions are left uncounted.
u32 AddEntry(Roster *r, u32 list, u32 key, FrameProc proc, void *param) {
    const u32 listFrame = Child(r, list);
    const u32 styles = FrameTestStyles(r->frameId, ROSTER_STYLE_ENTRY_MASK);
    const u32 entry = CtlFrameListAddItem(listFrame, styles, key, proc, param);
    // FRAME_MSG_ENABLE reaches only the entries that exist at that moment, so one added later
    // takes its state from the roster here.
    if (entry) FrameEnable(entry, FrameIsEnabled(r->frameId) ? 1 : 0);
    Changed(r);
    return entry;
}

// The entry of a selection record (0 when none).
u32 SelectionEntry(const Roster *r, const PtSelection &s) {
    u32 list = 0, key = s.id;
    switch (s.memberType) {
    case MEMBER_TYPE_HENCHMAN: list = LIST_HENCHMEN; break;
    case MEMBER_TYPE_HERO:
        list = LIST_PLAYERS;
        // A hero has no list item of its own. Its player's entry is looked up and gets the
        // message, with the hero's id still in the record.
        key = PtHeroKeyPlayer(s.id);
        break;
    case MEMBER_TYPE_INVITE_IN: list = LIST_INVITES_IN; break;
    case MEMBER_TYPE_INVITE_OUT: list = LIST_INVITES_OUT; break;
    case MEMBER_TYPE_PLAYER: list = LIST_PLAYERS; break;
    default: FATAL("No valid case for switch variable 'selection.memberType'");
    }
    const u32 listFrame = Child(r, list);
    return listFrame ? CtlFrameListGetItemFrameId(listFrame, key) : 0;
}

// Makes the request the selection, or clears it. A request to deselect something that is not
// selected is dropped, so a late one can't wipe a newer selection. Selecting the current member
// again switches its entry off and on and notifies the parent again.
void Select(Roster *r, const PtSelection &request) {
    const bool current = r->selection.memberType == request.memberType && r->selection.id == request.id;
    if (!request.selected && !current) return;
    if (r->selection.memberType) {
        PtSelection off{r->selection.memberType, 0, r->selection.id};
        if (const u32 entry = SelectionEntry(r, off)) FrameSendMessage(entry, PT_ENTRY_MSG_SELECTION, &off, nullptr);
    }
    if (request.selected) {
        r->selection = request;
        if (const u32 entry = SelectionEntry(r, request))
            FrameSendMessage(entry, PT_ENTRY_MSG_SELECTION, const_cast<PtSelection *>(&request), nullptr);
    } else {
        r->selection = PtSelection{};
    }
    FrameNotifyParent(r->frameId, NOTIFY_SELECTION, 0, (unsigned_ptr)&r->selection);
}

// Drops the selection without a message to the entry, because the callers have taken the entry out
// of its list by then. A different selection is left alone.
void ClearSelectionOf(Roster *r, u32 type, u32 id) {
    if (r->selection.memberType != type || r->selection.id != id) return;
    r->selection = PtSelection{};
    FrameNotifyParent(r->frameId, NOTIFY_SELECTION, 0, (unsigned_ptr)&r->selection);
}

// The invitation after the selected one, else the one before it; the first one without a selection.
void ChooseInvitation(Roster *r) {
    ASSERTMSG(InvitesOnly(r), "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)");
    const u32 list = Child(r, LIST_INVITES_IN);
    u32 item = 0, code = 0;
    // A selection whose entry is no longer listed gives no place to step from, so the choice then
    // begins at the first entry.
    if (r->selection.memberType == MEMBER_TYPE_INVITE_IN && CtlFrameListGetItemFrameId(list, r->selection.id)) {
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, r->selection.id, &item, &code);
        // With invitations 5, 8 and 9 listed in this order and 9 selected, nothing follows, so 8
        // is taken.
        if (!item) CtlFrameListGetItem(list, CTL_FRAMELIST_BEFORE, r->selection.id, &item, &code);
    } else {
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    }
    if (item)
        Select(r, PtSelection{MEMBER_TYPE_INVITE_IN, 1, code});
    else if (r->selection.memberType) {
        r->selection = PtSelection{};
        FrameNotifyParent(r->frameId, NOTIFY_SELECTION, 0, (unsigned_ptr)&r->selection);
    }
}

void AddInvitation(Roster *r, u32 list, u32 partyId) {
    const u32 type = list == LIST_INVITES_IN ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    const u32 listFrame = Child(r, list);
    if (!listFrame) return;
    if (CtlFrameListGetItemFrameId(listFrame, partyId)) {
        LogPrintfA(2, "Party: invitation of party %u listed again", partyId);
        return;
    }
    // Must be read before CountUp raises the count. An invitations-only roster selects its first
    // incoming invitation at once, so it doesn't stand there without a selection.
    const bool first = r->m_count[MEMBER_TYPE_INVITE_IN] == 0;
    AddEntry(r, list, partyId, PtPartyEntryProc, PtValue(partyId));
    CountUp(r, type);
    if (type == MEMBER_TYPE_INVITE_IN && first && InvitesOnly(r)) ChooseInvitation(r);
}

void RemoveInvitation(Roster *r, u32 list, u32 partyId) {
    const u32 listFrame = Child(r, list);
    // UI_MSG_PARTY_LIST_CHANGED reaches both kinds of roster in an outpost, so a missing list or
    // an unknown party is normal and must not touch the counts.
    if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, partyId)) return;
    const u32 type = list == LIST_INVITES_IN ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    const bool wasSelected = r->selection.memberType == type && r->selection.id == partyId;
    CtlSendMsg72Value(listFrame, partyId);
    CountDown(r, type, 1);
    Changed(r);
    if (!wasSelected) return;
    if (InvitesOnly(r) && type == MEMBER_TYPE_INVITE_IN)
        ChooseInvitation(r);
    else
        ClearSelectionOf(r, type, partyId);
}

// msg is handed to PtHenchmanProc as its creation data. OnCreate passes a temporary, so the
// pointer can be relied on only during this call.
void AddHenchman(Roster *r, const UiMsgPartyHenchman &msg) {
    if (!msg.henchman) return;
    if (CtlFrameListGetItemFrameId(Child(r, LIST_HENCHMEN), msg.henchman->agentId)) {
        LogPrintfA(2, "Party: henchman %u listed again", msg.henchman->agentId);
        return;
    }
    AddEntry(r, LIST_HENCHMEN, msg.henchman->agentId, PtHenchmanProc, const_cast<UiMsgPartyHenchman *>(&msg));
    CountUp(r, MEMBER_TYPE_HENCHMAN);
}

void RemoveHenchman(Roster *r, u32 agentId) {
    const u32 list = Child(r, LIST_HENCHMEN);
    if (!CtlFrameListGetItemFrameId(list, agentId)) return;
    CtlSendMsg72Value(list, agentId);
    ClearSelectionOf(r, MEMBER_TYPE_HENCHMAN, agentId);
    CountDown(r, MEMBER_TYPE_HENCHMAN, 1);
    Changed(r);
}

// Empties the list in one step. Nothing is listed again here: henchmen that follow arrive one by
// one through UI_MSG_PARTY_MEMBER_ADDED. Changed runs even when the list was empty.
void ClearHenchmen(Roster *r) {
    CtlSendMsg70(Child(r, LIST_HENCHMEN));
    if (r->selection.memberType == MEMBER_TYPE_HENCHMAN) ClearSelectionOf(r, MEMBER_TYPE_HENCHMAN, r->selection.id);
    CountDown(r, MEMBER_TYPE_HENCHMAN, r->m_count[MEMBER_TYPE_HENCHMAN]);
    Changed(r);
}

void AddPlayer(Roster *r, const UiMsgPartyPlayer &msg) {
    ASSERTMSG(msg.player, "msg.member");
    const u32 list = Child(r, LIST_PLAYERS);
    if (const u32 entry = CtlFrameListGetItemFrameId(list, msg.player->playerId)) {
        // Listed already: the entry binds its status bar to the player again.
        LogPrintfA(2, "Party: player %u listed again", msg.player->playerId);
        if (const u32 bar = FrameGetChild(entry, 0))
            FrameSendMessage(bar, GM_AGENT_STATUS_MSG_BIND_PLAYER, PtValue(msg.player->playerId), nullptr);
        return;
    }
    AddEntry(r, LIST_PLAYERS, msg.player->playerId, PtPlayerProc, const_cast<UiMsgPartyPlayer *>(&msg));
    CountUp(r, MEMBER_TYPE_PLAYER);
}

void RemovePlayer(Roster *r, u32 playerId) {
    const u32 list = Child(r, LIST_PLAYERS);
    if (!CtlFrameListGetItemFrameId(list, playerId)) return;
    // A selected hero goes with its player, since the entry it is shown in is the player's.
    // PtHeroKeyPlayer gives the player to compare with.
    const bool selected = (r->selection.memberType == MEMBER_TYPE_PLAYER && r->selection.id == playerId) ||
                          (r->selection.memberType == MEMBER_TYPE_HERO && PtHeroKeyPlayer(r->selection.id) == playerId);
    CtlSendMsg72Value(list, playerId);
    if (selected) ClearSelectionOf(r, r->selection.memberType, r->selection.id);
    CountDown(r, MEMBER_TYPE_PLAYER, 1);
    Changed(r);
}

// Sorts an agent into the pets or the other minions, and may leave it out by its flags. The header
// above the list is shown with the entry. Neither kind enters m_count, so a roster with nothing
// but pets still counts as empty.
void AddMinion(Roster *r, u32 agentId) {
    const u32 flags = PtChar().charCliAgentGetMonsterFlags(agentId);
    if (FrameTestStyles(r->frameId, ROSTER_STYLE_MINIONS_FLAGGED) && !(flags & MONSTER_FLAG_LISTED)) return;
    CharPetData pet{};
    u32 list = LIST_PETS, header = HEADER_PETS;
    if (!PtChar().charCliPetGet(agentId, &pet)) {
        if (flags & MONSTER_FLAGS_HIDDEN) return;
        list = LIST_MINIONS;
        header = HEADER_MINIONS;
    }
    if (CtlFrameListGetItemFrameId(Child(r, list), agentId)) {
        LogPrintfA(2, "Party: minion %u listed again", agentId);
        return;
    }
    UiMsgMinionAdded msg{r->partyId, &agentId};
    AddEntry(r, list, agentId, PtTeamAgentProc, &msg);
    FrameShow(Child(r, header), 1);
}

void RemoveMinion(Roster *r, u32 agentId) {
    // Both lists are searched because an agent may have turned into a pet since it was listed, so
    // its present state doesn't tell where its entry is.
    for (u32 list : {LIST_MINIONS, LIST_PETS}) {
        const u32 listFrame = Child(r, list);
        if (!listFrame || !CtlFrameListGetItemFrameId(listFrame, agentId)) continue;
        CtlSendMsg72Value(listFrame, agentId);
        if (CtlFrameListIsEmpty(listFrame)) FrameShow(Child(r, list == LIST_PETS ? HEADER_PETS : HEADER_MINIONS), 0);
        Changed(r);
        return;
    }
}

// An invitations-only roster has no member lists and so leaves the member messages out. Invitation
// messages are registered only in outposts, where a list for them exists;
// UI_MSG_PARTY_LIST_CHANGED serves either direction.
void Subscribe(Roster *r, bool outpost) {
    const u32 frame = r->frameId;
    if (!InvitesOnly(r)) {
        for (u32 msg : {UI_MSG_PARTY_MEMBER_ADDED, UI_MSG_PARTY_MEMBER_REMOVED, UI_MSG_PARTY_MEMBER_CHANGED,
                        UI_MSG_PARTY_PLAYER_JOINED, UI_MSG_PARTY_PLAYER_LEFT, UI_MSG_MINION_ADDED,
                        UI_MSG_MINION_REMOVED})
            FrameRegisterMessage(frame, msg);
    }
    if (outpost) {
        FrameRegisterMessage(frame, InvitesOnly(r) ? UI_MSG_PARTY_INVITE_ADDED : UI_MSG_PARTY_INVITE_SENT);
        FrameRegisterMessage(frame, UI_MSG_PARTY_LIST_CHANGED);
    }
}

// Child frames are created before anything is listed, since the Add methods look them up by code.
// The members then go through the same Add methods as later messages, with the same duplicate
// tests and counts.
void OnCreate(u32 frame, void *data, Roster *r) {
    r->frameId = frame;
    r->partyId = (u32)PtCreateParam(data);
    const bool outpost = PtMission().missionCliGetMap() == MISSION_MAP_OUTPOST;
    const bool invitesOnly = InvitesOnly(r);
    if (!invitesOnly) {
        for (u32 list : {LIST_PLAYERS, LIST_HENCHMEN, LIST_PETS, LIST_MINIONS})
            FrameCreate(frame, 0x300, list, CtlFrameListProc, nullptr, nullptr);
        for (u32 header : {HEADER_MINIONS, HEADER_PETS}) {
            const u32 h = FrameCreate(frame, 0x2300, header, UiCtlGroupHeaderProc, nullptr, nullptr);
            FrameSendMessage(h, UI_GROUP_HEADER_MSG_SET_CAPTION,
                             (void *)TextEncodeId(header == HEADER_PETS ? TEXT_PETS : TEXT_MINIONS), nullptr);
            FrameSendMessage(h, UI_GROUP_HEADER_MSG_SET_OPEN, PtValue(1), nullptr);
            FrameShow(h, 0);
        }
    }
    if (outpost)
        FrameCreate(frame, 0x300, invitesOnly ? LIST_INVITES_IN : LIST_INVITES_OUT, CtlFrameListProc, nullptr, nullptr);
    if (FrameTestStyles(frame, ROSTER_STYLE_TITLE)) {
        const u32 title = FrameCreate(frame, 0x2300, CHILD_TITLE, CtlTextMlProc, nullptr, nullptr);
        if (const TextCoded *text = PtPartyTitle(r->partyId)) CtlTextMlSetCodedText(title, text);
        if (FrameTestStyles(frame, ROSTER_STYLE_TITLE_DIM)) FrameSetOpacity(title, 0.7f);
    }
    const UiPartyCliProcs &party = PtParty();
    if (outpost) {
        TArray<u32> invites;
        if (invitesOnly) {
            party.partyCliGetInvitesReceived(&invites);
            for (u32 i = 0; i < invites.Count(); ++i) AddInvitation(r, LIST_INVITES_IN, invites[i]);
            ChooseInvitation(r);
        } else {
            party.partyCliGetInvitesSent(&invites);
            for (u32 i = 0; i < invites.Count(); ++i) AddInvitation(r, LIST_INVITES_OUT, invites[i]);
        }
    }
    Subscribe(r, outpost);
    if (invitesOnly) return;
    for (u32 i = 0; const PartyPlayer *p = party.partyCliGetPlayer(r->partyId, i); ++i)
        AddPlayer(r, UiMsgPartyPlayer{r->partyId, p});
    for (u32 i = 0; const PartyHenchman *h = party.partyCliGetHenchman(r->partyId, i); ++i)
        AddHenchman(r, UiMsgPartyHenchman{r->partyId, h});
    for (u32 i = 0; const u32 *m = party.partyCliGetMinion(r->partyId, i); ++i) {
        ASSERTMSG(*m, "addMsg.teamAgent");
        AddMinion(r, *m);
    }
}

void OnListNote(Roster *r, u32 code, const CtlFrameListItemNote &note) {
    if (note.code == 7 && note.value2) {
        Select(r, *(const PtSelection *)note.value2);
    } else if (note.code == 6 && code == LIST_MINIONS) {
        // A minion that became a pet asks to be listed again: it moves to the pets.
        const u32 agent = note.value1;
        if (CtlFrameListGetItemFrameId(Child(r, LIST_MINIONS), agent) &&
            !CtlFrameListGetItemFrameId(Child(r, LIST_PETS), agent)) {
            // AddMinion looks the pet state up again: an agent that is still no pet returns to
            // LIST_MINIONS, unless its flags now keep it out.
            RemoveMinion(r, agent);
            AddMinion(r, agent);
        }
    }
}

// Stacks the children from the top edge down, with y growing upward. For a height of 200 and a
// title 18 high, the title sits at 182 and the next child's top edge is at 180. Hidden headers and
// closed groups take no room.
void Layout(Roster *r, const FrameMsgSize &size) {
    const float width = size.clientWidth;
    float y = size.clientHeight;
    if (const u32 title = Child(r, CHILD_TITLE)) {
        const float h = FrameMeasure(title, {width - 8, 0}).y;
        FrameSetPosition(title, {0, y - h}, {width - 8, h});
        y -= h + 2;
    }
    for (u32 code : {LIST_PLAYERS, LIST_HENCHMEN, LIST_INVITES_IN, HEADER_PETS, LIST_PETS, HEADER_MINIONS,
                     LIST_MINIONS, LIST_INVITES_OUT}) {
        const u32 child = Child(r, code);
        if (!child || !FrameIsShown(child)) continue;
        const float h = FrameMeasure(child, {width, 0}).y;
        y -= h;
        FrameSetPosition(child, {0, y}, {width, h});
    }
}

// Must use the same children, title margin of 8 and gap of 2 as Layout; otherwise the height
// reported here doesn't fit what is placed there.
FrameVec2 Measure(Roster *r, float width) {
    FrameVec2 size{width, 0};
    if (const u32 title = Child(r, CHILD_TITLE)) size.y += FrameMeasure(title, {width - 8, 0}).y + 2;
    for (u32 code : {LIST_PLAYERS, LIST_HENCHMEN, LIST_INVITES_IN, HEADER_PETS, LIST_PETS, HEADER_MINIONS,
                     LIST_MINIONS, LIST_INVITES_OUT}) {
        const u32 child = Child(r, code);
        if (child && FrameIsShown(child)) size.y += FrameMeasure(child, {width, 0}).y;
    }
    return size;
}

bool OwnPartyMessage(const Roster *r, const void *data) {
    return data && PtMessageParty(data) == r->partyId;
}

} // namespace

i32 PtRosterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Roster *r = hdr.param ? (Roster *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The pointer is stored before OnCreate runs, so notifications that the new children send
        // during creation already find the roster.
        r = new Roster{};
        *hdr.param = r;
        OnCreate(hdr.frameId, data, r);
        return 0;
    case FRAME_MSG_DESTROY:
        delete r;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_ENABLE: {
        const u32 enable = (u32)(unsigned_ptr)data;
        // Enabling sets the bits of 17 and clears none, as 17 & ~17 is 0; disabling sets none and
        // clears both bits of 17.
        const u32 flags = enable ? 17 : 0;
        FrameSetMouseFlags(hdr.frameId, flags, 17 & ~flags);
        for (u32 code : {LIST_PLAYERS, LIST_HENCHMEN, LIST_INVITES_IN, LIST_PETS, LIST_MINIONS, LIST_INVITES_OUT,
                         CHILD_TITLE}) {
            const u32 child = Child(r, code);
            if (!child) continue;
            FrameSetMouseFlags(child, flags, 17 & ~flags);
            if (code == CHILD_TITLE) continue;
            // key is both input and output: each pass steps on from the key the last one returned,
            // until no item follows. item only tells whether the first one has been fetched.
            for (u32 item = 0, key = 0;;) {
                u32 next = 0;
                CtlFrameListGetItem(child, item ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_FIRST, key, &next, &key);
                if (!next) break;
                FrameEnable(next, enable);
                item = next;
            }
        }
        break;
    }
    case PT_ROSTER_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *(PtSelection *)out = r->selection;
        return 0;
    case PT_ROSTER_MSG_SIZE_CHANGED:
        if (out) *(u32 *)out = r->sizeChanged;
        r->sizeChanged = 0;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId != 6) return 0;
        if (n.childCode == HEADER_MINIONS || n.childCode == HEADER_PETS) {
            // value1 is the header's open state: closing a group hides its list, and Changed
            // reports that the roster's height is different.
            FrameShow(Child(r, n.childCode == HEADER_PETS ? LIST_PETS : LIST_MINIONS), n.value1);
            Changed(r);
        } else if (n.value2) {
            OnListNote(r, n.childCode, *(const CtlFrameListItemNote *)n.value2);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: Layout(r, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = Measure(r, m.availWidth);
        return 1;
    }
    case UI_MSG_PARTY_MEMBER_ADDED:
        if (OwnPartyMessage(r, data)) AddHenchman(r, *(const UiMsgPartyHenchman *)data);
        return 0;
    case UI_MSG_PARTY_MEMBER_REMOVED:
        if (OwnPartyMessage(r, data)) RemoveHenchman(r, ((const UiMsgPartyValue *)data)->value);
        return 0;
    case UI_MSG_PARTY_MEMBER_CHANGED:
        if (OwnPartyMessage(r, data)) ClearHenchmen(r);
        return 0;
    case UI_MSG_PARTY_PLAYER_JOINED:
        if (OwnPartyMessage(r, data)) AddPlayer(r, *(const UiMsgPartyPlayer *)data);
        return 0;
    case UI_MSG_PARTY_PLAYER_LEFT:
        if (OwnPartyMessage(r, data)) RemovePlayer(r, ((const UiMsgPartyValue *)data)->value);
        return 0;
    case UI_MSG_MINION_ADDED:
        if (OwnPartyMessage(r, data) && ((const UiMsgMinionAdded *)data)->agentId)
            AddMinion(r, *((const UiMsgMinionAdded *)data)->agentId);
        return 0;
    case UI_MSG_MINION_REMOVED:
        if (OwnPartyMessage(r, data)) RemoveMinion(r, ((const UiMsgMinionRemoved *)data)->agentId);
        return 0;
    case UI_MSG_PARTY_INVITE_ADDED:
        // An invitation names the inviting party; one without is logged and left out.
        if (data && PtMessageParty(data))
            AddInvitation(r, LIST_INVITES_IN, PtMessageParty(data));
        else
            LogPrintfA(2, "Party: an invitation without a party");
        return 0;
    case UI_MSG_PARTY_INVITE_SENT:
        // The party named is the other side of the invitation, so OwnPartyMessage is not asked.
        if (data && PtMessageParty(data)) AddInvitation(r, LIST_INVITES_OUT, PtMessageParty(data));
        return 0;
    case UI_MSG_PARTY_LIST_CHANGED: {
        if (!data) return 0;
        const UiMsgPartyValue &msg = *(const UiMsgPartyValue *)data;
        // Values 1 and 3 end an invitation sent, 0 and 2 one received. A roster without that list
        // ignores the message in RemoveInvitation.
        if (msg.value == 1 || msg.value == 3)
            RemoveInvitation(r, LIST_INVITES_OUT, msg.partyId);
        else if (msg.value == 0 || msg.value == 2)
            RemoveInvitation(r, LIST_INVITES_IN, msg.partyId);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
