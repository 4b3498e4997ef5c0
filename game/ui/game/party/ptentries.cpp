// The roster's entries: a player with the heroes the player brought, a hero, a henchman, a minion or pet,
// and an invitation (another party). Each shows a status bar, asks its list for the selection with
// notification 7 and shows the selection it is told about (class message 70).
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptsearchutil.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uimsg.h"

namespace {

constexpr u32 CHILD_STATUS = 0;
constexpr u32 CHILD_COMMANDER = 1;
constexpr u32 TEXT_NUMBER = 4;
constexpr u32 TEXT_COUNT = 1221;
constexpr u32 STATUS_MSG_ABSENT = GM_AGENT_STATUS_MSG_ABSENT;
constexpr u32 STATUS_MSG_BIND_PLAYER = GM_AGENT_STATUS_MSG_BIND_PLAYER;
constexpr u32 STATUS_MSG_SELECTED = GM_AGENT_STATUS_MSG_SELECTED;
constexpr u32 ENTRY_MSG_SELECTION = PT_ENTRY_MSG_SELECTION;
constexpr u32 HERO_MSG_SLOT = PT_HERO_MSG_SLOT;
// Bit in a party player's status. When it is missing on creation, the status bar is put in its
// absent state.
constexpr u32 PLAYER_FLAG_PRESENT = 0x1;
constexpr u32 SELECTED_COLOR = 0xffffeab8, NORMAL_COLOR = 0xfff0f0f0;

// Tells the parent which member was selected or deselected. The struct lives on this stack frame
// and travels as a pointer in the second value, so a receiver must copy it before the call
// returns.
void Notify(u32 frame, u32 type, u32 selected, u32 id) {
    PtSelection s{type, selected, id};
    FrameNotifyParent(frame, 7, 0, (unsigned_ptr)&s);
}

// Creates the status bar under the fixed code CHILD_STATUS, where the layout and selection code
// looks for it. Its styles follow from the entry's own roster styles. A player's entry passes
// agent 0 and binds the bar by player id afterwards.
u32 CreateStatus(u32 entry, u32 agentId) {
    const u32 styles = PtStatusStyles(FrameTestStyles(entry, ROSTER_STYLE_ENTRY_MASK)) | 0x300;
    return FrameCreate(entry, styles, CHILD_STATUS, PtAgentStatusProc, PtValue(agentId), nullptr);
}

void SetSelectedLook(u32 entry, u32 selected) {
    // An entry without a bar is left as it is.
    if (const u32 bar = FrameGetChild(entry, CHILD_STATUS))
        FrameSendMessage(bar, STATUS_MSG_SELECTED, PtValue(selected), nullptr);
}

// Rows stacked from the top at the full width: the status bar, then the children given.
void StackLayout(u32 frame, const FrameMsgSize &size, float inset, std::initializer_list<u32> codes) {
    // y counts up from the bottom, so stacking starts at the client height and subtracts. Height
    // 60 and a first row of 20 put that row at y = 40; an inset of 22 in a width of 200 leaves it
    // 178 wide.
    float y = size.clientHeight;
    for (u32 code : codes) {
        const u32 child = FrameGetChild(frame, code);
        // A missing or hidden child takes no room, and the next one moves up.
        if (!child || !FrameIsShown(child)) continue;
        const float h = FrameMeasure(child, {size.clientWidth - inset, 0}).y;
        y -= h;
        FrameSetPosition(child, {inset, y}, {size.clientWidth - inset, h});
    }
}

// ---- Hero entry.

struct Hero {
    u32 frameId;
    u32 agentId;
    // PT_HEROES when the party's record carries no hero id.
    u32 heroId;
    // -1 until the player's entry sends HERO_MSG_SLOT; the number shown on the button is slot + 1.
    i32 slot;
    u32 ownerPlayerId;
};

// Copies what it needs out of the create message, which belongs to the caller and is not kept. It
// then builds the bar and, for the local player's own heroes, the commander button.
void HeroCreate(Hero *h, void *data) {
    const UiMsgPartyHero *msg = (const UiMsgPartyHero *)PtCreateParam(data);
    ASSERTMSG(msg && msg->hero, "addMsg.hero");
    h->agentId = msg->hero->agentId;
    h->heroId = msg->hero->heroId ? msg->hero->heroId : PT_HEROES;
    h->ownerPlayerId = msg->hero->ownerPlayerId;
    h->slot = -1;
    CreateStatus(h->frameId, h->agentId);
    // Other players' heroes get neither the button nor the commander messages. The assert in
    // PtHeroProc that the button exists rests on this.
    if (h->ownerPlayerId != PtMission().missionCliGetPlayerId()) return;
    const u32 button =
        FrameCreate(h->frameId, 0x300, CHILD_COMMANDER, PtAgentCommanderBtnProc, nullptr, nullptr);
    // Filled in through the query by whoever has this hero's commander open. With no answer it
    // stays 0 and the button starts unchecked.
    u32 showing = 0;
    UiMsgCommanderQuery query{h->agentId, &showing};
    FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_QUERY_OPEN, &query, nullptr);
    FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, PtValue(showing ? 1 : 0), nullptr);
    // Registered after the button exists, since the handler looks it up.
    FrameRegisterMessage(h->frameId, UI_MSG_AGENT_COMMANDER_OPENED);
    FrameRegisterMessage(h->frameId, UI_MSG_AGENT_COMMANDER_CLOSED);
}

} // namespace

i32 PtAgentStatusProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *((FrameBaseClassData *)data)->baseProc = PtView().agentStatusProc;
        return 0;
    // The base measures first and the result is then adjusted: a height of 0 or less becomes 20, a
    // pixel size above 1 adds 4, and the sum is snapped to whole pixels. A base height of 0 with a
    // pixel size of 2 gives 24 before snapping.
    case FRAME_MSG_MEASURE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        if (m.size->y <= 0) m.size->y = 20;
        if (FrameGetPixelSize() > 1) m.size->y += 4;
        m.size->y = FrameSnapToPixel(m.size->y);
        (void)result;
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 PtAgentCommanderBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= CTL_BTN_STYLE_CHECK;
        return 0;
    }
    // PtHeroProc and PtTeamAgentProc place the button with this same 20 x 20 size, so the numbers
    // have to change together.
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {20, 20}; return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 PtHeroProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Hero *h = hdr.param ? (Hero *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The state is stored before HeroCreate makes the children, so a message sent to this
        // frame meanwhile finds it.
        h = new Hero{hdr.frameId, 0, 0, -1, 0};
        *hdr.param = h;
        HeroCreate(h, data);
        return 0;
    case FRAME_MSG_DESTROY:
        delete h;
        *hdr.param = nullptr;
        return 0;
    case ENTRY_MSG_SELECTION: {
        const PtSelection &s = *(const PtSelection *)data;
        u32 key = 0;
        // The id alone is compared, because PtPlayerProc passes on hero selections only. If no key
        // can be made for this hero, nothing matches.
        if (PtHeroKey(h->ownerPlayerId, h->agentId, &key) && s.id == key)
            SetSelectedLook(hdr.frameId, s.selected);
        return 0;
    }
    case HERO_MSG_SLOT:
        // The slot travels as an integer in the data pointer. Slot 0 is shown as 1; entries
        // without a commander button just keep the value.
        h->slot = (i32)(unsigned_ptr)data;
        if (const u32 button = FrameGetChild(hdr.frameId, CHILD_COMMANDER))
            CtlBtnSetCodedText(button, TextEncode(TEXT_NUMBER, {TextParamNumber(1, (u32)h->slot + 1)}));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The bar reports a click with the new selected state in value1. It goes on to the
        // player's entry as notification 7 with the hero's key as id.
        if (n.childCode == CHILD_STATUS && n.notifyId == 6) {
            u32 key = 0;
            if (PtHeroKey(h->ownerPlayerId, h->agentId, &key))
                Notify(hdr.frameId, MEMBER_TYPE_HERO, n.value1, key);
        } else if (n.childCode == CHILD_COMMANDER && (n.notifyId == 7 || n.notifyId == 8)) {
            // The broadcast takes an address, hence the local copy. This request names the hero
            // id, while the opened and closed messages below are matched by agent id.
            u32 hero = h->heroId;
            FrameBroadcastMessage(
                n.notifyId == 7 ? UI_MSG_CLOSE_AGENT_COMMANDER : UI_MSG_OPEN_AGENT_COMMANDER, &hero, nullptr);
        }
        return 0;
    }
    case UI_MSG_AGENT_COMMANDER_CLOSED:
    case UI_MSG_AGENT_COMMANDER_OPENED:
        // The message reaches every own hero's entry; the agent id picks the one whose check mark
        // must follow.
        if (data && *(const u32 *)data == h->agentId) {
            const u32 button = FrameGetChild(hdr.frameId, CHILD_COMMANDER);
            ASSERTMSG(button, "commanderBtnFrame");
            FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED,
                             PtValue(hdr.msgId == UI_MSG_AGENT_COMMANDER_OPENED ? 1 : 0), nullptr);
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 button = FrameGetChild(hdr.frameId, CHILD_COMMANDER);
        // Without a button the bar is still indented by 20, so heroes stand in from their player's
        // bar.
        const float left = button ? 22 : 20;
        // Top left corner: y runs upwards, so the top edge is clientHeight and the button starts
        // 20 below it.
        if (button) FrameSetPosition(button, {0, size.clientHeight - 20}, {20, 20});
        StackLayout(hdr.frameId, size, left, {CHILD_STATUS});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const u32 bar = FrameGetChild(hdr.frameId, CHILD_STATUS);
        // At least 20 high, so that the commander button fits beside a low bar.
        const float h1 = bar ? FrameMeasure(bar, {m.availWidth - 22, 0}).y : 0;
        *m.size = {m.availWidth, h1 > 20 ? h1 : 20};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Player entry.

namespace {

// State of one player's entry, owned by its frame. The heroes' own state is in their child frames;
// this struct keeps their order.
struct Player {
    u32 frameId;
    u32 partyId;
    u32 playerId;
    // Filled from the front without gaps; the first 0 ends the list. The loops here rely on that,
    // and the index is the slot sent to each hero's entry.
    u32 m_heroAgentId[PT_HERO_SLOTS];
    // Agent of the hero named by the last hero selection, 0 when it was deselected. It is stored
    // without asking whether the hero is in this entry; RemoveHero compares it with the agent that
    // goes.
    u32 selectedHero;
    // Target this player has called, 0 for none.
    u32 calledTarget;
};

// The ready menu's drawn states: its button (the local player's state), and its entries ready, not ready.
const u32 s_readyStates[3] = {0, 1, 2};
constexpr u32 READY_MENU_STYLES = 0x280, ASSIST_STYLES = 32;
constexpr u32 READY_ITEM_READY = 1, READY_ITEM_NOT_READY = 2;
constexpr u32 TEXT_READY = 65933, TEXT_NOT_READY = 68603;

// item is both the value reported when chosen and the index into s_readyStates. The entry gets the
// address of the array element, so the array must outlive the menu.
void AddReadyItem(u32 drop, u32 item, u32 text) {
    const UiCtlDropMenuEntry entry{
        item, {nullptr, PtReadyButtonProc, (void *)&s_readyStates[item], TextEncodeId(text)}};
    FrameSendMessage(drop, UI_DROP_MENU_MSG_ADD, (void *)&entry, nullptr);
}

// Sends a request only when the choice differs from the player's present state: choosing ready
// while ready does nothing. An item other than the two is fatal.
void ReadyChosen(const Player *p, u32 item) {
    const bool ready = PtParty().partyCliIsPlayerReady(p->partyId, p->playerId);
    switch (item) {
    case READY_ITEM_READY:
        if (!ready) PtParty().partyCliSendOption(1);
        return;
    case READY_ITEM_NOT_READY:
        if (ready) PtParty().partyCliSendOption(0);
        return;
    }
    FATAL("No valid case for switch variable 'item'");
}

// The player calls a target (0: none any more); latest: the party's newest call is this one.
void ShowCall(Player *p, u32 target, bool latest) {
    p->calledTarget = target;
    const u32 assist = FrameGetChild(p->frameId, PT_PLAYER_CHILD_ASSIST);
    FrameShow(assist, target ? 1 : 0);
    // The latest mark is meaningless on a hidden button, so it is sent only along with a target.
    if (target) FrameSendMessage(assist, PT_ASSIST_MSG_SET_LATEST, PtValue(latest ? 1 : 0), nullptr);
    // The assist button is placed by this entry's FRAME_MSG_SIZE, which has to run again.
    FrameInvalidatePosition(p->frameId);
}

// Applies one call message to this entry: the player's call ended, the player called, or someone
// else called. If player 3 calls while player 5 has a target, entry 3 becomes the latest and entry
// 5 keeps its button but loses the mark.
void TargetCall(Player *p, const UiMsgPartyTargetCall &call) {
    // Tested first, so a message that names this player as both ended and calling clears the call.
    if (call.endedPlayerId == p->playerId) {
        ShowCall(p, 0, false);
    } else if (call.playerId == p->playerId) {
        if (call.target)
            ShowCall(p, call.target, true);
        else
            ShowCall(p, 0, false);
    } else if (call.playerId && p->calledTarget) {
        FrameSendMessage(FrameGetChild(p->frameId, PT_PLAYER_CHILD_ASSIST), PT_ASSIST_MSG_SET_LATEST,
                         PtValue(0), nullptr);
    }
}

// The assist button sits right of the entry when the entry lies in the screen's left half.
void PlaceAssistSide(const Player *p) {
    const u32 assist = FrameGetChild(p->frameId, PT_PLAYER_CHILD_ASSIST);
    if (!assist) return;
    const FrameRect r = FrameGetFrameRect(p->frameId), root = FrameGetFrameRect(0);
    // Compares the centres: an entry from 0 to 200 on a screen 1000 wide has 100 < 500 and gets
    // the button on its right. An exactly centred entry gets it on the left.
    const u32 right = (r.x0 + r.x1) / 2 < (root.x0 + root.x1) / 2 ? 1 : 0;
    u32 current = 0;
    FrameSendMessage(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &current);
    // Runs on every move of the entry, so a new layout is asked for only when the side really
    // changes.
    if (current != right) {
        FrameSendMessage(assist, PT_ASSIST_MSG_SET_RIGHT, PtValue(right), nullptr);
        FrameInvalidatePosition(p->frameId);
    }
}

// Child code of a hero's entry. Agent 12 becomes code 16; PtPlayerProc takes notifications with
// codes from 4 up for heroes', so fixed children that notify must be handled before that test.
u32 HeroChildCode(u32 agentId) {
    return agentId + 4;
}

// Puts a hero in the first free slot and creates its entry. Called for the heroes already listed
// when the entry is created and again for each hero message.
void AddHero(Player *p, const UiMsgPartyHero &msg) {
    const u32 agent = msg.hero->agentId;
    u32 key = 0;
    // No key can be made from this player and agent, so the hero could not be selected and gets no
    // entry.
    if (!PtHeroKey(p->playerId, agent, &key)) return;
    u32 slot = 0;
    // The whole array is searched first, because a second entry for the agent would use the same
    // child code.
    for (; slot < PT_HERO_SLOTS; ++slot)
        if (p->m_heroAgentId[slot] == agent) {
            LogPrintfA(2, "Party: hero %u of player %u listed again", agent, p->playerId);
            return;
        }
    for (slot = 0; slot < PT_HERO_SLOTS && p->m_heroAgentId[slot]; ++slot) {
    }
    // No room: the hero is logged and left out, and RemoveHero later finds no slot for it and
    // returns.
    if (slot == PT_HERO_SLOTS) {
        LogPrintfA(2, "Party: player %u has no slot left for hero %u", p->playerId, agent);
        return;
    }
    ASSERTMSG(!FrameGetChild(p->frameId, HeroChildCode(agent)), "!FrameGetChild(ThisFrame(), childCode)");
    p->m_heroAgentId[slot] = agent;
    const u32 styles = FrameTestStyles(p->frameId, ROSTER_STYLE_ENTRY_MASK);
    // HeroCreate copies the message's fields during this call, so a message on the caller's stack
    // is enough.
    const u32 entry = FrameCreate(p->frameId, styles, HeroChildCode(agent), PtHeroProc,
                                  const_cast<UiMsgPartyHero *>(&msg), nullptr);
    // Sent after creation, since a new hero entry starts with slot -1 and no number.
    FrameSendMessage(entry, HERO_MSG_SLOT, PtValue(slot), nullptr);
    FrameInvalidatePosition(p->frameId);
}

// Takes a hero out, closes the gap in the slots and renumbers those behind it.
void RemoveHero(Player *p, u32 agent) {
    u32 slot = 0;
    for (; slot < PT_HERO_SLOTS && p->m_heroAgentId[slot] != agent; ++slot) {
    }
    if (slot == PT_HERO_SLOTS) return; // never listed (an id out of range, or an eighth hero)
    // The deselection goes out while the key can still be made and before the entry is destroyed,
    // so the list does not keep a selection that points at a removed hero.
    if (p->selectedHero == agent) {
        u32 key = 0;
        if (PtHeroKey(p->playerId, agent, &key)) Notify(p->frameId, MEMBER_TYPE_HERO, 0, key);
        p->selectedHero = 0;
    }
    const u32 entry = FrameGetChild(p->frameId, HeroChildCode(agent));
    ASSERTMSG(entry, "heroFrame");
    FrameDestroy(entry);
    // Moves later heroes one slot forward and tells each its new number. Removing 10 from 10, 11,
    // 12 gives 11, 12: agent 11 gets slot 0 and shows 1, agent 12 gets slot 1 and shows 2.
    for (; slot + 1 < PT_HERO_SLOTS && p->m_heroAgentId[slot + 1]; ++slot) {
        p->m_heroAgentId[slot] = p->m_heroAgentId[slot + 1];
        FrameSendMessage(FrameGetChild(p->frameId, HeroChildCode(p->m_heroAgentId[slot])), HERO_MSG_SLOT,
                         PtValue(slot), nullptr);
    }
    // slot now stands on the last one used, whose value has moved forward or was the removed
    // hero's. Clearing it keeps the list ended by 0.
    p->m_heroAgentId[slot] = 0;
    FrameInvalidatePosition(p->frameId);
}

// The entry of the player whose agent the local player controls.
bool IsLocal(const Player *p) {
    const GameCharCliProcs &character = PtChar();
    const u32 controlled = character.charCliAgentGetControlled();
    // The test for 0 matters: with no controlled agent, a player without an agent would otherwise
    // compare equal.
    return controlled && character.charCliPlayerGetAgent(p->playerId) == controlled;
}

// The local player adds the account's heroes from its own entry in outposts whose map allows heroes, once
// the account has one; the list goes when that no longer holds.
void UpdateHeroAdd(Player *p) {
    const PtMap map = PtMapGet();
    // The enumeration starts from 0; its first result alone shows whether the account has a hero.
    u32 cursor = 0;
    const bool wanted = IsLocal(p) && map.kind == MISSION_MAP_OUTPOST &&
                        !(map.flags & PT_MAP_FLAG_NO_HEROES) && PtChar().charCliHeroDataEnum(&cursor);
    const u32 list = FrameGetChild(p->frameId, PT_PLAYER_CHILD_HERO_ADD);
    // The list is already there or already gone as wanted, so repeated calls create and destroy
    // nothing.
    if (wanted == (list != 0)) return;
    if (wanted) {
        FrameCreate(p->frameId, 0, PT_PLAYER_CHILD_HERO_ADD, PtHeroAddProc, nullptr, nullptr);
        // The message is followed only while the list exists. Its handler passes it to
        // HeroAddVisibility.
        FrameRegisterMessage(p->frameId, UI_MSG_PARTY_LOCK_CHANGED);
    } else {
        FrameDestroy(list);
        FrameUnregisterMessage(p->frameId, UI_MSG_PARTY_LOCK_CHANGED);
    }
    FrameInvalidatePosition(p->frameId);
}

// Builds the entry in this order: status bar, heroes already in the party, messages, assist
// button, ready menu, add-hero list. The ids are copied first, because AddHero and IsLocal read
// them.
void PlayerCreate(Player *p, void *data) {
    const UiMsgPartyPlayer *msg = (const UiMsgPartyPlayer *)PtCreateParam(data);
    ASSERTMSG(msg, "msg.createParam");
    ASSERTMSG(msg->player, "uiMsg.member");
    p->partyId = msg->partyId;
    p->playerId = msg->player->playerId;
    // Created without an agent; the bind message below gives it the player instead.
    const u32 bar = CreateStatus(p->frameId, 0);
    FrameSendMessage(bar, STATUS_MSG_BIND_PLAYER, PtValue(p->playerId), nullptr);
    if (!(msg->player->status & PLAYER_FLAG_PRESENT))
        FrameSendMessage(bar, STATUS_MSG_ABSENT, PtValue(0), nullptr);
    const UiPartyCliProcs &party = PtParty();
    // The party's heroes come in one list for all players, so those of other owners are passed
    // over.
    for (u32 i = 0; const PartyHero *hero = party.partyCliGetHero(p->partyId, i); ++i)
        if (hero->ownerPlayerId == p->playerId) AddHero(p, UiMsgPartyHero{p->partyId, hero});
    for (u32 msgId : {UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_PLAYER_FOUND,
                      UI_MSG_PARTY_PLAYER_UPDATED, UI_MSG_PARTY_TARGET_CALL})
        FrameRegisterMessage(p->frameId, msgId);
    // Created for every player and hidden until a call, so ShowCall can count on finding it.
    const u32 assist =
        FrameCreate(p->frameId, ASSIST_STYLES, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, nullptr, nullptr);
    FrameShow(assist, 0);
    if (msg->player->calledTarget) {
        // A call made before this entry existed is shown too, marked latest if this player is the
        // party's newest caller.
        const PartyPlayer *latest = party.partyCliGetTargetCaller(0);
        ShowCall(p, msg->player->calledTarget, latest && latest->playerId == p->playerId);
    }
    // Only the own entry in an outpost gets the ready menu, and an observer gets none.
    if (IsLocal(p) && PtMapGet().kind == MISSION_MAP_OUTPOST && !PtMission().missionCliIsObserver()) {
        UiCtlDropMenuParam param{PtReadyButtonProc, (void *)&s_readyStates[0]};
        FrameCreate(p->frameId, READY_MENU_STYLES, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, &param, nullptr);
    }
    // Registered whether or not the list was wanted, because the account's first hero may arrive
    // later and UpdateHeroAdd must then run again.
    FrameRegisterMessage(p->frameId, UI_MSG_HERO_DATA_ADDED);
    UpdateHeroAdd(p);
}

// ---- The add-hero list.

constexpr u32 HERO_ADD_CHILD_LIST = 0;
constexpr u32 TEXT_ADD_HERO = 50539;
constexpr u32 PROFESSION_FIRST = 1, PROFESSION_LAST = 10;

// Rebuilds the whole list: a heading, then the account's heroes grouped by primary profession in
// ascending order. Heroes already in the party are left out.
void HeroAddFill(u32 frame) {
    const u32 drop = FrameGetChild(frame, HERO_ADD_CHILD_LIST);
    FrameSendMessage(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    // The heading carries value 0, which the selection handler takes as no hero.
    CtlDropListAddItem(drop, TextEncodeId(TEXT_ADD_HERO), 0);
    FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, PtValue(0), nullptr);
    const GameCharCliProcs &character = PtChar();
    for (u32 profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
        // Each profession walks all heroes from the start and keeps its own, which sorts them
        // without a temporary list. A hero whose profession lies outside 1 to 10 is never listed.
        u32 cursor = 0;
        while (const CharHeroData *h = character.charCliHeroDataEnum(&cursor)) {
            if (h->profPrimary != profession || PtSearchHeroInParty(h->hero)) continue;
            // A disabled hero stays in the list but is added through the unflagged variant.
            if (character.charCliHeroIsDisabled(h->hero))
                CtlDropListAddItemUnflagged(drop, PtHeroText(*h), h->hero);
            else
                CtlDropListAddItem(drop, PtHeroText(*h), h->hero);
        }
    }
}

// Shown while the own party has room, fewer heroes are active than may be and the membership is not locked.
void HeroAddVisibility(u32 frame) {
    const GameCharCliProcs &character = PtChar();
    // Capped at PT_HERO_SLOTS, since a player's entry has no place for more heroes however many
    // may be active.
    const u32 maxActive = character.charCliHeroGetMaxActive() < PT_HERO_SLOTS
                              ? character.charCliHeroGetMaxActive()
                              : PT_HERO_SLOTS;
    const bool show = PtPartySize(0) < PtMapGet().partyMax &&
                      character.charCliHeroGetActiveCount() < maxActive &&
                      !PtParty().partyCliIsMembershipLocked();
    // Both sides are brought to bool first; an unchanged state costs no new layout.
    if ((FrameIsShown(frame) != 0) == show) return;
    FrameShow(frame, show ? 1 : 0);
    // The parent is the player's entry, which gives the list room only while it is shown.
    FrameInvalidatePosition(FrameGetParent(frame));
}

} // namespace

i32 PtHeroAddProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Created first, because HeroAddFill and HeroAddVisibility both act on this list.
        const u32 drop = FrameCreate(frame, 0x2300, HERO_ADD_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        const float height = 150;
        // The height is passed by address, so the local must last until the call returns.
        FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, (void *)&height, nullptr);
        HeroAddFill(frame);
        HeroAddVisibility(frame);
        for (u32 msg : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_DATA_ADDED, UI_MSG_HERO_DEACTIVATED,
                        UI_MSG_HERO_DISABLED, UI_MSG_HERO_ENABLED})
            FrameRegisterMessage(frame, msg);
        PtSubscribePartySize(frame);
        return 0;
    }
    case UI_MSG_HERO_ACTIVATED:
    case UI_MSG_HERO_DATA_ADDED:
    case UI_MSG_HERO_DEACTIVATED:
        // These change both which heroes can be offered and whether there is room for one more.
        // Disabling and enabling, below, change the rows alone.
        HeroAddFill(frame);
        HeroAddVisibility(frame);
        return 0;
    case UI_MSG_HERO_DISABLED:
    case UI_MSG_HERO_ENABLED: HeroAddFill(frame); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != HERO_ADD_CHILD_LIST || n.notifyId != CTL_DROPLIST_NOTIFY_SELECT) return 0;
        // The item's value is the hero id, 0 for the heading. Only the request goes out here; the
        // rows are rebuilt when the hero messages arrive.
        const u32 hero = CtlDropListGetItemValue(n.childId, n.value1);
        if (hero) PtChar().charCliSendHeroAdd(hero);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, HERO_ADD_CHILD_LIST), {0, 0},
                         {size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth,
                   FrameMeasure(FrameGetChild(frame, HERO_ADD_CHILD_LIST), {m.availWidth, 0}).y};
        return 1;
    }
    default:
        if (PtIsPartySizeMessage(hdr.msgId)) {
            // Party 0 is the own party; changes in invited parties do not touch the room for
            // heroes.
            if (PtMessageParty(data) == 0) HeroAddVisibility(frame);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}

// Joins a player's bar, heroes, assist button, ready menu and add-hero list in one entry.
// Selections come up from the children as notifications and go back down as ENTRY_MSG_SELECTION.
i32 PtPlayerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Player *p = hdr.param ? (Player *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        p = new Player{hdr.frameId, 0, 0, {}, 0, 0};
        *hdr.param = p;
        PlayerCreate(p, data);
        return 0;
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_ENABLE: {
        // The two masks complement each other: enabling passes 17 and 0, disabling 0 and 17. The
        // bar is switched along with the entry.
        const u32 flags = data ? 17 : 0;
        FrameSetMouseFlags(hdr.frameId, flags, 17 & ~flags);
        if (const u32 bar = FrameGetChild(hdr.frameId, CHILD_STATUS)) FrameEnable(bar, data ? 1 : 0);
        break;
    }
    case ENTRY_MSG_SELECTION: {
        const PtSelection &s = *(const PtSelection *)data;
        // The member type is compared as well as the id, because a hero's key or an agent id could
        // equal a player id.
        if (s.memberType == MEMBER_TYPE_PLAYER && s.id == p->playerId) {
            SetSelectedLook(hdr.frameId, s.selected);
        } else if (s.memberType == MEMBER_TYPE_HERO) {
            // The key gives back the agent, and with it the child code. Only an entry that holds
            // this hero has such a child, so only that one passes the message on.
            const u32 agent = PtHeroKeyAgent(s.id);
            p->selectedHero = s.selected ? agent : 0;
            if (const u32 hero = FrameGetChild(hdr.frameId, HeroChildCode(agent)))
                FrameSendMessage(hero, ENTRY_MSG_SELECTION, data, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        // The bar's click becomes a player selection. A hero's notification 7 goes on to the list
        // with both values unchanged; its pointer stays valid because the hero's Notify is still
        // running.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_STATUS && n.notifyId == 6) {
            Notify(hdr.frameId, MEMBER_TYPE_PLAYER, n.value1, p->playerId);
        } else if (n.childCode == PT_PLAYER_CHILD_READY) {
            // The menu asks for its entries when it fills; both are added then, and the choice
            // comes back as the item value.
            if (n.notifyId == UI_DROP_MENU_NOTIFY_FILL) {
                AddReadyItem(n.childId, READY_ITEM_READY, TEXT_READY);
                AddReadyItem(n.childId, READY_ITEM_NOT_READY, TEXT_NOT_READY);
            } else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN) {
                ReadyChosen(p, n.value1);
            }
        } else if (n.childCode == PT_PLAYER_CHILD_ASSIST && n.notifyId == 6) {
            // The called agent may be gone by the time of the click, so it is validated before it
            // is selected.
            if (p->calledTarget && PtAv().avValidate(p->calledTarget)) PtAv().avSelectAgent(p->calledTarget);
        } else if (n.childCode >= 4 && n.notifyId == 7)
            FrameNotifyParent(hdr.frameId, 7, n.value1, n.value2);
        return 0;
    }
    case UI_MSG_PARTY_HERO_ADDED: {
        const UiMsgPartyHero *msg = (const UiMsgPartyHero *)data;
        // Every player's entry receives the message; party and owner decide which one takes the
        // hero.
        if (msg && msg->hero && msg->partyId == p->partyId && msg->hero->ownerPlayerId == p->playerId)
            AddHero(p, *msg);
        return 0;
    }
    case UI_MSG_PARTY_HERO_REMOVED: {
        const UiMsgPartyHeroRemoved *msg = (const UiMsgPartyHeroRemoved *)data;
        if (msg && msg->partyId == p->partyId && msg->ownerPlayerId == p->playerId)
            RemoveHero(p, msg->heroAgentId);
        return 0;
    }
    case UI_MSG_PARTY_PLAYER_FOUND:
    case UI_MSG_PARTY_PLAYER_UPDATED: {
        const UiMsgPartyPlayer *msg = (const UiMsgPartyPlayer *)data;
        if (!msg || !msg->player || msg->partyId != p->partyId || msg->player->playerId != p->playerId)
            return 0;
        const u32 bar = FrameGetChild(hdr.frameId, CHILD_STATUS);
        // Found binds the bar to the player again. Updated puts the bar in its absent state and
        // hides the assist button.
        if (hdr.msgId == UI_MSG_PARTY_PLAYER_FOUND) {
            FrameSendMessage(bar, STATUS_MSG_BIND_PLAYER, PtValue(p->playerId), nullptr);
        } else {
            FrameSendMessage(bar, STATUS_MSG_ABSENT, PtValue(0), nullptr);
            FrameShow(FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_ASSIST), 0);
        }
        return 0;
    }
    case UI_MSG_PARTY_TARGET_CALL:
        if (data) TargetCall(p, *(const UiMsgPartyTargetCall *)data);
        return 0;
    case UI_MSG_HERO_DATA_ADDED: UpdateHeroAdd(p); return 0;
    // The side depends on where the entry lies on the screen, so it is checked again after each
    // move.
    case FRAME_MSG_MOVED: PlaceAssistSide(p); break;
    case UI_MSG_PARTY_LOCK_CHANGED:
        if (const u32 list = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_HERO_ADD)) HeroAddVisibility(list);
        return 0;
    // Lays out from the top: ready menu at the left, the bar beside it, then the heroes in slot
    // order and the add-hero list. FRAME_MSG_MEASURE must count the same children, or rows would
    // not fit the height asked for.
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        float y = size.clientHeight, x = 0;
        if (const u32 ready = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_READY)) {
            const FrameVec2 r = FrameMeasureUnbounded(ready);
            FrameSetPosition(ready, {0, y - r.y}, r);
            x = r.x;
        }
        // Never below 0, even when the entry is narrower than the ready menu.
        const float width = size.clientWidth > x ? size.clientWidth - x : 0;
        const u32 bar = FrameGetChild(hdr.frameId, CHILD_STATUS);
        const float h = FrameMeasure(bar, {width, 0}).y;
        y -= h;
        FrameSetPosition(bar, {x, y}, {width, h});
        if (const u32 assist = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_ASSIST)) {
            const FrameVec2 a = FrameMeasureUnbounded(assist);
            u32 right = 0;
            FrameSendMessage(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &right);
            // Placed outside the entry: at the right edge, or at minus its own width on the left.
            // It is centred on the bar: a bar of 24 and a button of 20 leave 2 below. Lying
            // outside, it adds nothing to the measured height.
            FrameSetPosition(assist, {right ? size.clientWidth : -a.x, y + (h - a.y) / 2}, a);
        }
        for (u32 slot = 0; slot < PT_HERO_SLOTS && p->m_heroAgentId[slot]; ++slot) {
            const u32 hero = FrameGetChild(hdr.frameId, HeroChildCode(p->m_heroAgentId[slot]));
            const float hh = FrameMeasure(hero, {width, 0}).y;
            y -= hh;
            FrameSetPosition(hero, {x, y}, {width, hh});
        }
        const u32 add = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_HERO_ADD);
        if (add && FrameIsShown(add)) {
            const float ah = FrameMeasure(add, {width, 0}).y;
            y -= ah;
            FrameSetPosition(add, {x, y}, {width, ah});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        float h = FrameMeasure(FrameGetChild(hdr.frameId, CHILD_STATUS), {m.availWidth, 0}).y;
        if (const u32 ready = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_READY)) {
            const float rh = FrameMeasureUnbounded(ready).y;
            // Menu and bar share the first row, so the taller one counts. A bar of 20, a menu of
            // 23 and two heroes of 20 make 23 + 40 = 63.
            if (rh > h) h = rh;
        }
        for (u32 slot = 0; slot < PT_HERO_SLOTS && p->m_heroAgentId[slot]; ++slot)
            h += FrameMeasure(FrameGetChild(hdr.frameId, HeroChildCode(p->m_heroAgentId[slot])),
                              {m.availWidth, 0})
                     .y;
        const u32 add = FrameGetChild(hdr.frameId, PT_PLAYER_CHILD_HERO_ADD);
        // Tested the same way as in FRAME_MSG_SIZE: a hidden list takes no height.
        if (add && FrameIsShown(add)) h += FrameMeasure(add, {m.availWidth, 0}).y;
        *m.size = {m.availWidth, h};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Henchman, minion and pet entries.

i32 PtHenchmanProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The agent id in the frame's user data is this entry's whole state, so no struct is allocated
    // and there is nothing to free on destroy.
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const UiMsgPartyHenchman *msg = (const UiMsgPartyHenchman *)PtCreateParam(data);
        ASSERTMSG(msg, "msg.createParam");
        ASSERTMSG(msg->henchman, "uiMsg.henchman");
        // Set before the bar is created, since the notify handler reads the id from here.
        FrameSetUserData(hdr.frameId, msg->henchman->agentId);
        CreateStatus(hdr.frameId, msg->henchman->agentId);
        return 0;
    }
    case ENTRY_MSG_SELECTION: {
        const PtSelection &s = *(const PtSelection *)data;
        // The type is checked too, because ids of other member types are numbered separately.
        if (s.memberType == MEMBER_TYPE_HENCHMAN && s.id == FrameGetUserData(hdr.frameId))
            SetSelectedLook(hdr.frameId, s.selected);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_STATUS && n.notifyId == 6)
            Notify(hdr.frameId, MEMBER_TYPE_HENCHMAN, n.value1, FrameGetUserData(hdr.frameId));
        return 0;
    }
    case FRAME_MSG_SIZE: StackLayout(hdr.frameId, *(const FrameMsgSize *)data, 0, {CHILD_STATUS}); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, FrameMeasure(FrameGetChild(hdr.frameId, CHILD_STATUS), {m.availWidth, 0}).y};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// A pet's commander number: the active heroes first, then the pets in their order.
bool PetNumber(u32 agent, u32 *number) {
    // Counts the pets up to this one and adds the active heroes: with 2 heroes active the second
    // pet is number 4. If the agent is not among the pets, it returns false and leaves *number as
    // it was.
    const GameCharCliProcs &chars = PtChar();
    u32 cursor = 0, position = 0;
    while (const u32 pet = chars.charCliPetEnum(&cursor, nullptr)) {
        ++position;
        if (pet == agent) {
            *number = chars.charCliHeroGetActiveCount() + position;
            return true;
        }
    }
    return false;
}

// Runs on creation and again when the agent turns out to be a pet. The commander button must exist
// before the first call.
void PetSetup(u32 frame, u32 agent) {
    CharPetData pet{};
    const bool isPet = PtChar().charCliPetGet(agent, &pet);
    u32 button = FrameGetChild(frame, CHILD_COMMANDER);
    // A minion keeps its button hidden and stops here, without following the commander messages.
    FrameShow(button, isPet ? 1 : 0);
    if (!isPet) return;
    u32 number = 0;
    if (!PetNumber(agent, &number)) {
        LogPrintfA(2, "Party: pet %u is not among the pets", agent);
        return;
    }
    CtlBtnSetCodedText(button, TextEncode(TEXT_NUMBER, {TextParamNumber(1, number)}));
    // As with heroes, an open commander writes its answer through the pointer; without an answer
    // the button is unchecked.
    u32 shown = 0;
    UiMsgCommanderQuery query{agent, &shown};
    FrameBroadcastMessage(UI_MSG_QUERY_PET_COMMANDER, &query, nullptr);
    FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, PtValue(shown ? 1 : 0), nullptr);
    // Reached only for a numbered pet, so these handlers can rely on the button.
    for (u32 msg : {UI_MSG_PET_COMMANDER_CLOSED, UI_MSG_PET_COMMANDER_SHOWN, UI_MSG_QUERY_PET_NUMBER})
        FrameRegisterMessage(frame, msg);
}

} // namespace

// Entry for a minion or a pet, with the agent id in the user data. It may begin as a plain bar and
// gain its commander button later, when the pet's data comes.
i32 PtTeamAgentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 agent = hdr.frameId ? FrameGetUserData(hdr.frameId) : 0; // none before the frame exists
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const UiMsgMinionAdded *msg = (const UiMsgMinionAdded *)PtCreateParam(data);
        ASSERTMSG(msg, "msg.createParam");
        ASSERTMSG(msg->agentId, "uiMsg.teamAgent");
        // The create message holds a pointer to the agent id, so the value is copied here.
        FrameSetUserData(hdr.frameId, *msg->agentId);
        CreateStatus(hdr.frameId, *msg->agentId);
        FrameCreate(hdr.frameId, 0x300, CHILD_COMMANDER, PtAgentCommanderBtnProc, nullptr, nullptr);
        PetSetup(hdr.frameId, *msg->agentId);
        // Followed for minions too, since the pet's data may come after its entry.
        FrameRegisterMessage(hdr.frameId, UI_MSG_PET_ADDED);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_COMMANDER && (n.notifyId == 7 || n.notifyId == 8)) {
            u32 a = agent;
            FrameBroadcastMessage(n.notifyId == 7 ? UI_MSG_OPEN_PET_COMMANDER : UI_MSG_CLOSE_PET_COMMANDER,
                                  &a, nullptr);
        }
        return 0;
    }
    case UI_MSG_PET_ADDED:
        if (data && ((const GameMsgPetAdded *)data)->agentId == agent) {
            PetSetup(hdr.frameId, agent);
            // The parent hears of the change with notification 6 and the agent id, as the entry
            // now has a button to show.
            FrameNotifyParent(hdr.frameId, 6, agent, 0);
        }
        return 0;
    case UI_MSG_QUERY_PET_NUMBER: {
        const UiMsgCommanderQuery *q = (const UiMsgCommanderQuery *)data;
        u32 number = 0;
        // The query reaches every pet's entry. Only the one with this agent writes the answer; the
        // others leave it untouched.
        if (q && q->agentId == agent && q->answer && PetNumber(agent, &number)) *q->answer = number;
        return 0;
    }
    case UI_MSG_PET_COMMANDER_CLOSED:
    case UI_MSG_PET_COMMANDER_SHOWN:
        if (data && *(const u32 *)data == agent) {
            const u32 button = FrameGetChild(hdr.frameId, CHILD_COMMANDER);
            ASSERTMSG(button, "petFrame");
            FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED,
                             PtValue(hdr.msgId == UI_MSG_PET_COMMANDER_SHOWN ? 1 : 0), nullptr);
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 button = FrameGetChild(hdr.frameId, CHILD_COMMANDER);
        // A hidden button leaves no gap: the bar starts at 0 for a minion and at 22 for a pet.
        const bool shown = button && FrameIsShown(button);
        if (shown) FrameSetPosition(button, {0, size.clientHeight - 20}, {20, 20});
        StackLayout(hdr.frameId, size, shown ? 22 : 0, {CHILD_STATUS});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, FrameMeasure(FrameGetChild(hdr.frameId, CHILD_STATUS), {m.availWidth, 0}).y};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Invitation entry.

namespace {

enum : u32 { PARTY_CHILD_CAPTION = 0, PARTY_CHILD_HIGHLIGHT = 1, PARTY_CHILD_COUNT = 2 };

u32 InviteType(u32 frame) {
    // Two levels up from the entry is the frame whose roster style tells incoming from outgoing
    // invitations.
    const u32 roster = FrameGetParent(FrameGetParent(frame));
    return roster && FrameTestStyles(roster, ROSTER_STYLE_INCOMING_INVITES_ONLY) ? MEMBER_TYPE_INVITE_IN
                                                                                 : MEMBER_TYPE_INVITE_OUT;
}

// Shows the number of members beside the name, or hides it for a party of fewer than two. The form
// is switched with it, so the other children are placed for either case.
void PartyEntryRefresh(u32 frame) {
    const u32 partyId = FrameGetUserData(frame);
    const u32 n = PtPartySize(partyId);
    const u32 count = FrameGetChild(frame, PARTY_CHILD_COUNT);
    if (n < 2) {
        FrameShow(count, 0);
        FrameApplyForm(frame, u"PartyEntry-NoCount");
    } else {
        // The text is set before the field is shown, so no old number appears.
        CtlTextSetCodedText(count, TextEncode(TEXT_COUNT, {TextParamNumber(1, n)}));
        FrameShow(count, 1);
        FrameApplyForm(frame, u"PartyEntry");
    }
}

void PartyEntryColors(u32 frame, u32 selected) {
    const u32 color = selected ? SELECTED_COLOR : NORMAL_COLOR;
    CtlTextSetColor(FrameGetChild(frame, PARTY_CHILD_COUNT), &color);
}

} // namespace

i32 PtPartyEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    // The class's own messages come before the frame has an id (its registration); they read no party.
    const u32 partyId = frame ? FrameGetUserData(frame) : 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Set first: the caption and PartyEntryRefresh read the party from here. The partyId above
        // was taken before this and does not hold it yet, hence the second read below.
        FrameSetUserData(frame, (u32)PtCreateParam(data));
        const u32 highlight =
            FrameCreate(frame, 0, PARTY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, u"Selection");
        // Moves the highlight behind the caption and the count.
        FrameSetLayer(highlight, -1);
        const u32 caption =
            FrameCreate(frame, 0x8000, PARTY_CHILD_CAPTION, GmAgentCaptionProc, nullptr, u"NameProf");
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_PLAYER,
                         PtValue(PtLeaderPlayerId(FrameGetUserData(frame))), nullptr);
        FrameCreate(frame, 0x88000, PARTY_CHILD_COUNT, CtlTextProc, nullptr, u"TxtCount");
        PartyEntryColors(frame, 0);
        FrameRegisterMessage(frame, UI_MSG_AGENT_SELECTION_CHANGED);
        PtSubscribePartySize(frame);
        // Comes last, because it needs the count field and applies a form to the children made
        // above.
        PartyEntryRefresh(frame);
        return 0;
    }
    case ENTRY_MSG_SELECTION: {
        const PtSelection &s = *(const PtSelection *)data;
        if (s.id != partyId) return 0;
        FrameSendMessage(FrameGetChild(frame, PARTY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                         PtValue(s.selected), nullptr);
        PartyEntryColors(frame, s.selected);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only a plain left click selects; with a modifier or another button the click is dropped
        // here.
        if (mouse.button != 0 || mouse.modifiers) return 0;
        UiMsgInteractAgent interact{(mouse.buttonState & 1) ? 3u : 6u, PtLeaderPlayerId(partyId)};
        FrameBroadcastMessage(UI_MSG_VIEW_INTERACT_AGENT, &interact, nullptr);
        // The entry does not mark itself. It asks its list, and the look changes when
        // ENTRY_MSG_SELECTION comes back.
        Notify(frame, InviteType(frame), 1, partyId);
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED: {
        // Selecting a member's agent in the world selects this invitation too. One matching player
        // is enough; a target of 0 matches none.
        const u32 target = PtAv().avGetManualTarget();
        // The target is a player of this party when a player of it controls that agent.
        for (u32 i = 0; const PartyPlayer *p = PtParty().partyCliGetPlayer(partyId, i); ++i)
            if (target && PtChar().charCliPlayerGetAgent(p->playerId) == target) {
                Notify(frame, InviteType(frame), 1, partyId);
                break;
            }
        return 0;
    }
    }
    // Tested after the switch, since a function and not a single case label tells these messages.
    if (PtIsPartySizeMessage(hdr.msgId)) {
        if (PtMessageParty(data) != partyId) return 0;
        PartyEntryRefresh(frame);
        // The player who left may have been the leader whose name the caption shows, so it is set
        // again.
        if (hdr.msgId == UI_MSG_PARTY_PLAYER_LEFT)
            FrameSendMessage(FrameGetChild(frame, PARTY_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_SET_PLAYER,
                             PtValue(PtLeaderPlayerId(partyId)), nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
