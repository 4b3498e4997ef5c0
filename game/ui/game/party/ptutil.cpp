/*
 * Turns what the mission and party clients report into the sizes, rules, keys and texts that party
 * panels work with. PtMapGet takes a snapshot of the current map, and the map rules decide from
 * that snapshot alone, so a caller needs a new one after the map changes. The party functions ask
 * the clients by party id and keep no results. The one piece of changeable state is the mission
 * row source that PtMapGet reads through.
 */
#include "game/ui/game/party/ptutil.h"

#include "base/rtl/log.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/game/hud/gmclient.h"

#include <cmath>

namespace {

constexpr u32 TEXT_PARTY_TAG_NAME = 2655;

const ConstMissionClientData *(*s_rowSource)(u32 mapId) = nullptr;

const u32 s_partySizeMessages[] = {
    UI_MSG_PARTY_MEMBER_ADDED,  UI_MSG_PARTY_MEMBER_REMOVED, UI_MSG_PARTY_MEMBER_CHANGED,
    UI_MSG_PARTY_HERO_ADDED,    UI_MSG_PARTY_HERO_REMOVED,   UI_MSG_PARTY_PLAYER_JOINED,
    UI_MSG_PARTY_PLAYER_LEFT,   UI_MSG_TOURNAMENT_PARTY_NOTICE,
};

} // namespace

// Null puts the lookup back on ConstMissionGetClientData.
void PtSetMissionRowSource(const ConstMissionClientData *(*source)(u32 mapId)) {
    s_rowSource = source;
}

PtMap PtMapGet() {
    const MissionCliProcs &mission = PtMission();
    PtMap map{};
    map.kind = mission.missionCliGetMap();
    map.type = mission.missionCliGetMapType();
    map.flags = mission.missionCliGetMapFlags();
    const u32 mapId = mission.missionCliGetMapId();
    const ConstMissionClientData *row = nullptr;
    // An id of MISSIONS or more reaches neither source, so the row stays null and its fields keep
    // the zeros of the initialisation.
    if (mapId < MISSIONS) row = s_rowSource ? s_rowSource(mapId) : ConstMissionGetClientData(mapId);
    if (row) {
        map.partyMin = row->partyMin;
        map.partyMax = row->partyMax;
        map.playerMax = row->playerMax;
        map.nameText = row->nameText;
    }
    return map;
}

u32 PtPartySizeWithoutHenchmen(u32 partyId) {
    const UiPartyCliProcs &party = PtParty();
    return party.partyCliGetPlayerCount(partyId) + party.partyCliGetHeroCount(partyId) +
           party.partyCliGetPartyValue(partyId);
}

u32 PtPartySize(u32 partyId) {
    return PtPartySizeWithoutHenchmen(partyId) + PtParty().partyCliGetHenchmanCount(partyId);
}

bool PtFormationAllowed(const PtMap &map) {
    return !(map.flags & PT_MAP_FLAG_NO_FORMATION);
}

bool PtHasEnterButton(const PtMap &map) {
    constexpr u32 ENTER_TYPES = 0x9bf3; // types 0, 1, 4-9, 11, 12, 15
    // The bound on the type comes first because shifting a 32-bit value by 32 or more is
    // undefined.
    return map.type < 32 && ((ENTER_TYPES >> map.type) & 1) && !(map.flags & PT_MAP_FLAG_NO_ENTER);
}

bool PtIsReadyToggleMap(const PtMap &map) {
    return (map.type == 4 || map.type == 15) && map.kind == MISSION_MAP_OUTPOST;
}

u32 PtLeaderPlayerId(u32 partyId) {
    const PartyPlayer *leader = PtParty().partyCliGetPlayer(partyId, 0);
    if (!leader) {
        LogPrintfA(2, "Party: party %u has no leader", partyId);
        return 0;
    }
    return leader->playerId;
}

// The player goes in the high half and the agent in the low half: player 3 with agent 5 gives
// 0x30005. On failure *key is left unwritten.
bool PtHeroKey(u32 playerId, u32 heroAgentId, u32 *key) {
    if (playerId >= 0xFFFF || heroAgentId >= 0xFFFF) {
        LogPrintfA(2, "Party: hero %u of player %u has no entry key", heroAgentId, playerId);
        return false;
    }
    *key = (playerId << 16) | heroAgentId;
    return true;
}

void PtSubscribePartySize(u32 frameId) {
    for (u32 msg : s_partySizeMessages) FrameRegisterMessage(frameId, msg);
}

bool PtIsPartySizeMessage(u32 msgId) {
    for (u32 msg : s_partySizeMessages)
        if (msg == msgId) return true;
    return false;
}

const TextCoded *PtPartyTitle(u32 partyId) {
    const wchar *name = PtMission().missionCliPartyGetName(partyId);
    if (!name || !*name) return nullptr;
    const u32 tag = PtMission().missionCliGetPartyTag(partyId);
    if (tag) return TextEncode(TEXT_PARTY_TAG_NAME, {TextParamNumber(1, tag), TextParamCoded(10, name)});
    return name;
}

// The base styles are in the result whatever the entry has; entry styles 0x5000 give 0x669000.
u32 PtStatusStyles(u32 entryStyles) {
    u32 styles = 0x468000;
    if (entryStyles & 0x1000) styles |= 0x1000;
    if (entryStyles & 0x2000) styles |= 0x100000;
    if (entryStyles & 0x4000) styles |= 0x200000;
    return styles;
}

void PtWindowFit(u32 frame, float minHeight) {
    FrameSetDefSize(frame, 200, (u16)std::lround(minHeight));
    FrameVec2 position, size, parentSize;
    u32 flags;
    FrameGetLayout(frame, &position, &size, &parentSize, &flags);
    if (size.x == 0) return;
    // The height is measured at the present width. With minHeight 100, a measure of 180 by 130
    // becomes 200 by 130.
    const FrameVec2 measured = FrameMeasure(frame, {size.x, 0});
    FrameSetSize(frame, {measured.x > 200 ? measured.x : 200, measured.y > minHeight ? measured.y : minHeight});
}
