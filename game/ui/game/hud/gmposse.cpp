/*
 * Keeps a row of agent dolls as children of one roster frame, and keeps the selected agent the
 * same in all rosters through a static agent id. Party messages add, remove or rebuild dolls, and
 * a change to the row ends in GmPosseRosterFillPlaceholders, which tops the row up and asks for a
 * new layout. Clicks, the select message and the shared broadcast all meet in GmPosseRosterSelect.
 * A doll is found by its child code, the agent id plus CHILD_DOLL_AGENT_FIRST, so no map from
 * agents to frames is kept. The roster's state hangs on the frame's parameter from create to
 * destroy.
 */
#include "game/ui/game/hud/gmposse.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr u32 OWN_PARTY = 0;
constexpr u32 DOLL_STYLES = 0x7300, PLACEHOLDER_STYLES = 0x3300;
constexpr u32 DOLL_CLICK = 0; // value of the doll's press notification for a left click

// Seeded from the controlled agent when the first roster is created, changed after that only in
// GmPosseRosterSelect, and set back to 0 when the last roster is destroyed.
u32 sm_staticSelectedAgentId = 0;
u32 sm_instanceCount = 0;

struct Roster {
    u32 frameId;
    // This roster's own copy of the selection; comparing it with the incoming agent tells
    // GmPosseRosterSelect whether this row still has to be recoloured.
    u32 selected;
    std::vector<u32> agents; // agent dolls in the order they were added
};

Roster *Instance(const FrameMsgHdr &hdr) {
    Roster *r = hdr.param ? (Roster *)*hdr.param : nullptr;
    ASSERTMSG(r, "ptr");
    return r;
}

void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

void Background(u32 doll, u32 color, u32 jump) {
    GmDollMsgBackground background{};
    memcpy(background.color, &color, sizeof(background.color));
    background.jump = jump;
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_BACKGROUND, &background, nullptr);
}

void SetUp(u32 doll) {
    GmDollMsgMouse mouse{0, 0, 14};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_FIGURE_77, &mouse, nullptr);
}

// Agent 5 has child code 0x1000005. Agent 0 and ids from 0xFFFFFF up have no code in the range and
// give 0, the same answer as an agent without a doll.
u32 DollOf(const Roster *r, u32 agent) {
    return agent && agent < CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST
               ? FrameGetChild(r->frameId, agent + CHILD_DOLL_AGENT_FIRST)
               : 0;
}

// The agent must not have a doll yet, so callers test DollOf first or start from an emptied row.
// An id outside the code range is logged and left out.
void GmPosseRosterAddDoll(Roster *r, u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    if (agentId >= CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST) {
        LogPrintfA(2, "Posse roster: agent %u out of the roster's range", agentId);
        return;
    }
    const u32 code = agentId + CHILD_DOLL_AGENT_FIRST;
    ASSERTMSG(!FrameGetChild(r->frameId, code), "!FrameGetChild(m_frameId, dollChildCode)");
    const u32 doll = FrameCreate(r->frameId, DOLL_STYLES, code, GmAgentDollProc, nullptr, nullptr);
    if (!doll) return;
    // Listed only once the frame exists, so the list's length can stand for the number of agent
    // dolls when the placeholders are counted.
    r->agents.push_back(agentId);
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, Value(agentId), nullptr);
    SetUp(doll);
    GmDollPose pose{3, 1};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, &pose, nullptr);
    Background(doll, POSSE_COLOR_NORMAL, 1);
    if (agentId == r->selected) {
        Background(doll, POSSE_COLOR_SELECTED, 0);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_HINT_SLOT, Value(1), nullptr);
    }
}

void DestroyDoll(Roster *r, u32 agentId) {
    if (const u32 doll = DollOf(r, agentId)) FrameDestroy(doll);
    r->agents.erase(std::remove(r->agents.begin(), r->agents.end(), agentId), r->agents.end());
}

// Placeholders use the child codes 0 to 7, well below the agents' codes. With three agents, places
// 0 to 4 are filled and 5 to 7 destroyed; with eight or more agents no placeholder is left.
void GmPosseRosterFillPlaceholders(Roster *r) {
    const u32 n = (u32)r->agents.size();
    for (u32 place = 0; place < POSSE_PLACES; ++place) {
        u32 id = FrameGetChild(r->frameId, place);
        if (place + n < POSSE_PLACES) {
            if (!id) {
                id = FrameCreate(r->frameId, PLACEHOLDER_STYLES, place, GmAgentDollProc, nullptr, nullptr);
                if (!id) continue;
                SetUp(id);
                Background(id, POSSE_COLOR_EMPTY, 1);
            }
        } else if (id) {
            FrameDestroy(id);
        }
    }
    FrameInvalidatePosition(r->frameId);
}

// Moves the highlight from the old doll to the new one and passes the change on to the other
// rosters. An agent without a doll can be selected too; then nothing in this row is highlighted.
void GmPosseRosterSelect(Roster *r, u32 agentId) {
    if (agentId == r->selected) return;
    if (r->selected) {
        // r->selected still holds the old agent at this point, so the new one travels in the
        // notification's value. A roster that had no selection before sends no notification.
        FrameNotifyParent(r->frameId, POSSE_NOTIFY_SELECTED, agentId, 0);
        if (const u32 old = DollOf(r, r->selected)) {
            Background(old, POSSE_COLOR_NORMAL, 0);
            FrameSendMessage(old, GM_AGENT_DOLL_MSG_HINT_SLOT, Value(0), nullptr);
        }
    }
    r->selected = agentId;
    if (const u32 doll = DollOf(r, agentId)) {
        Background(doll, POSSE_COLOR_SELECTED, 0);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_HINT_SLOT, Value(1), nullptr);
    }
    // The shared id is written before the broadcast because the receivers read it. They find it
    // already equal to their new selection and do not broadcast again, and this roster returns at
    // the top because r->selected is set, so the exchange ends after one round.
    if (sm_staticSelectedAgentId != agentId) {
        sm_staticSelectedAgentId = agentId;
        FrameBroadcastMessage(UI_MSG_POSSE_SELECTION_CHANGED, nullptr, nullptr);
    }
}

u32 PlayerAgent() {
    return g_gameCharCliSeam.Get()->charCliPlayerGetAgent(g_missionCliSeam.Get()->missionCliGetPlayerId());
}

bool IsOwnHero(u32 partyId, u32 ownerPlayerId) {
    return partyId == OWN_PARTY && ownerPlayerId == g_missionCliSeam.Get()->missionCliGetPlayerId();
}

void GmPosseRosterRebuild(Roster *r) {
    // Walks a copy, since DestroyDoll erases from r->agents while the loop runs.
    for (u32 agent : std::vector<u32>(r->agents)) DestroyDoll(r, agent);
    if (const u32 player = PlayerAgent()) GmPosseRosterAddDoll(r, player);
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    const u32 partyId = party.partyCliGetMyPartyId();
    for (u32 index = 0;; ++index) {
        const PartyHero *partyHero = party.partyCliGetHero(partyId, index);
        if (!partyHero) break;
        if (partyHero->ownerPlayerId != g_missionCliSeam.Get()->missionCliGetPlayerId()) continue;
        // A hero without an agent yet is passed over; the doll test keeps an agent that is already
        // in the row from reaching the assertion in GmPosseRosterAddDoll.
        if (partyHero->agentId && !DollOf(r, partyHero->agentId)) GmPosseRosterAddDoll(r, partyHero->agentId);
    }
    // The old selection survives a rebuild if its agent got a doll again; otherwise the player's
    // own agent takes over.
    if (!DollOf(r, r->selected)) GmPosseRosterSelect(r, PlayerAgent());
    GmPosseRosterFillPlaceholders(r);
}

void OnHeroRemoved(Roster *r, const UiMsgPartyHeroRemoved &msg) {
    if (!IsOwnHero(msg.partyId, msg.storedOwnerPlayerId)) return;
    const u32 doll = DollOf(r, msg.heroAgentId);
    if (!doll) {
        // A hero whose doll this roster never made (its agent out of range, or not yet known).
        LogPrintfA(2, "Posse roster: removed hero %u has no doll", msg.heroAgentId);
        return;
    }
    // The selection leaves the hero while the doll still exists; the shared id then moves on as
    // well, and the other rosters follow it.
    if (r->selected == msg.heroAgentId)
        GmPosseRosterSelect(r, g_gameCharCliSeam.Get()->charCliAgentGetControlled());
    DestroyDoll(r, msg.heroAgentId);
    GmPosseRosterFillPlaceholders(r);
}

// The dolls in their order: agents, then placeholders.
std::vector<u32> Dolls(const Roster *r) {
    std::vector<u32> dolls;
    for (u32 agent : r->agents)
        if (const u32 doll = DollOf(r, agent)) dolls.push_back(doll);
    for (u32 place = 0; place < POSSE_PLACES; ++place)
        if (const u32 doll = FrameGetChild(r->frameId, place)) dolls.push_back(doll);
    return dolls;
}

// The roster's size for a width: n places of d = min(45, w / n) side by side, 1.5 d high.
FrameVec2 GmPosseRosterMeasure(const Roster *r, float width) {
    // Counts through Dolls, as the size message does, so that the measured width and the later
    // layout agree on the number of places.
    const u32 n = (u32)Dolls(r).size();
    const float d = GmPosseRosterDollSize(width, n);
    return {d * (float)n, 1.5f * d};
}

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // Only the first roster asks for the controlled agent; later ones start with the selection
    // already shared.
    if (!sm_instanceCount++) {
        sm_staticSelectedAgentId = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
        ASSERTMSG(sm_staticSelectedAgentId, "sm_staticSelectedAgentId");
    }
    Roster *r = new Roster{hdr.frameId, sm_staticSelectedAgentId, {}};
    *hdr.param = r;
    GmPosseRosterRebuild(r);
    for (u32 msg : {UI_MSG_PARTY_CLIENT_STARTED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                    UI_MSG_POSSE_SELECTION_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
}

} // namespace

// Eight places in a width of 320 give 40 each; in 400 they would give 50 and are held at 45. A
// negative width counts as 0, and no places give 0 instead of a division by zero.
float GmPosseRosterDollSize(float width, u32 places) {
    return places ? std::min(POSSE_MAX_DOLL, std::max(0.0f, width) / (float)places) : 0;
}

u32 GmPosseRosterGetShared() {
    return sm_staticSelectedAgentId;
}

i32 GmPosseRosterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        if (!--sm_instanceCount) sm_staticSelectedAgentId = 0;
        return 0;
    case POSSE_MSG_GET_SELECTED:
        ASSERTMSG(out, "out");
        *(u32 *)out = Instance(hdr)->selected;
        return 0;
    case POSSE_MSG_SELECT: GmPosseRosterSelect(Instance(hdr), (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_PARTY_CLIENT_STARTED: GmPosseRosterRebuild(Instance(hdr)); return 0;
    case UI_MSG_PARTY_HERO_ADDED: {
        Roster *r = Instance(hdr);
        const UiMsgPartyHero &msg = *(const UiMsgPartyHero *)data;
        if (!msg.hero || !IsOwnHero(msg.partyId, msg.hero->ownerPlayerId) || !msg.hero->agentId) return 0;
        // An agent that already has a doll, for instance from a rebuild, is left alone.
        if (DollOf(r, msg.hero->agentId)) return 0;
        GmPosseRosterAddDoll(r, msg.hero->agentId);
        GmPosseRosterFillPlaceholders(r);
        return 0;
    }
    case UI_MSG_PARTY_HERO_REMOVED:
        OnHeroRemoved(Instance(hdr), *(const UiMsgPartyHeroRemoved *)data);
        return 0;
    case UI_MSG_POSSE_SELECTION_CHANGED:
        GmPosseRosterSelect(Instance(hdr), sm_staticSelectedAgentId);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        Roster *r = Instance(hdr);
        // Placeholders have codes below this bound, so a click on an empty place selects nothing.
        if (notify.childCode < CHILD_DOLL_AGENT_FIRST) return 0;
        const u32 agent = notify.childCode - CHILD_DOLL_AGENT_FIRST;
        if (notify.notifyId == AGENT_DOLL_NOTIFY_FIGURE6 && notify.value1 == DOLL_CLICK)
            GmPosseRosterSelect(r, agent);
        else if (notify.notifyId == AGENT_DOLL_NOTIFY_FIGURE7)
            FrameSendMessage(notify.childId, GM_AGENT_DOLL_MSG_HINT_ACCEPT, Value(notify.value1), nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = GmPosseRosterMeasure(Instance(hdr), measure.availWidth);
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const std::vector<u32> dolls = Dolls(Instance(hdr));
        // The row starts at x = 0 and is set against the clientHeight end: with d = 40 and a
        // height of 80 the dolls are 60 high and placed at y = 20.
        const float d = GmPosseRosterDollSize(size.clientWidth, (u32)dolls.size());
        for (u32 i = 0; i < dolls.size(); ++i)
            FrameSetPosition(dolls[i], {d * (float)i, size.clientHeight - 1.5f * d}, {d, 1.5f * d});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
