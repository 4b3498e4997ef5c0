// hudbench friends: the friends window over a list of friends online and offline, an ignored player and a
// local entry, switched from the re-authentication panel to the list by the connection event.
// hudbench commander: the commanders of the player's heroes (--heroes N), the first fighting a foe.
#include "engine/frame/frint.h"
#include "game/char/cli/chclicontext.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmfriends.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

// Number of heroes in the commander mode. CommanderSetup and CommanderOpened both loop up to it,
// so it must be final before setup runs and stay within the 7 entries of s_heroNames.
u32 g_hudBenchHeroes = 1;

namespace {

// PLAYER is a player id, the other two are agent ids. Hero agents start at 101, between
// PLAYER_AGENT and FOE, so the ids stay distinct.
constexpr u32 PLAYER = 1, PLAYER_AGENT = 50, FOE = 300;
const char16_t *const s_heroNames[7] = {u"Koss", u"Dunkoro", u"Tahlkora", u"Melonni",
                                        u"Zhed", u"Olias",   u"Goren"};

void FriendsSetup(HudFakeState &state) {
    state.party.playerId = PLAYER;
    state.players[PLAYER] = u"Ada Player";
}

void FriendsOpened(u32 dialog) {
    HudFake::FriendAdded(1, 1, u"Ann", u"Ann Char");
    HudFake::FriendAdded(1, 3, u"Bob", u"Bob");
    HudFake::FriendAdded(1, 0, u"Cid", u"");
    HudFake::FriendAdded(2, 0, u"Pest", u"");
    HudFake::FriendAdded(3, 1, u"Dee", u"Dee Char");
    // Four words, 16 bytes: info.bytes covers the whole record, not just its last word.
    const u32 record[4] = {FRIENDS_APP_EVENT_CONNECTION, 0, sizeof(u32), 1};
    EventInfo info{};
    info.bytes = sizeof(record);
    FrameOnAppEvent(&info, record);
    FrameInvalidatePosition(dialog);
}

void CommanderSetup(HudFakeState &state) {
    state.party.playerId = PLAYER;
    state.controlled = PLAYER_AGENT;
    state.mapKind = MISSION_MAP_GAME;
    state.manualTarget = FOE;
    state.kinds[FOE] = 219;
    state.allegiances[FOE] = 3;
    state.liveAgents.insert(FOE);
    state.agentNames[FOE] = u"Grawl";
    for (u32 i = 0; i < g_hudBenchHeroes; ++i) {
        // Hero ids start at 1: i = 0 gives hero 1 with agent 101, i = 2 gives hero 3 with agent
        // 103. CommanderOpened rebuilds the same agent ids as 101 + i, so change both together.
        const u32 hero = i + 1, agent = 100 + hero;
        state.party.heroes[0].push_back(PartyHero{agent, PLAYER, hero, {0, 0}, 0});
        CharHeroData data{};
        data.hero = hero;
        data.agent = agent;
        state.party.heroData.push_back(data);
        CharHeroActivation activation{};
        activation.hero = hero;
        activation.agent = agent;
        // Cycles through modes 0, 1 and 2, so three heroes show each mode once and the fourth
        // starts again at 0.
        activation.aiMode = i % 3;
        activation.targetAgent = i == 0 ? FOE : 0;
        state.heroActivations[agent] = activation;
        state.heroes.insert(agent);
        state.kinds[agent] = 219;
        state.liveAgents.insert(agent);
        state.agentNames[agent] = s_heroNames[i];
    }
}

void CommanderOpened(u32 commander) {
    if (!GmContextFind()) GmContextCreate();
    GmHeroCommanderRefresh();
    const u32 view = FrameGetParent(commander);
    for (u32 i = 0; i < g_hudBenchHeroes; ++i) {
        u32 id = commander;
        // The first hero uses the commander passed in; later ones become its siblings under the
        // same parent, each with its own child code. At a 140 pitch and 120 height they stack with
        // gaps of 20: i = 1 sits at y 260, i = 2 at 120.
        if (i) {
            id = FrameCreate(view, 0x20, HUD_CODE_DIALOG_FIRST + i, GmAgentCommanderProc, nullptr, nullptr);
            FrameSetPosition(id, {300, 400 - 140.0f * (float)i}, {320, 120});
        }
        FrameSendMessage(id, AGENT_COMMANDER_MSG_SET_AGENT, (void *)(unsigned_ptr)(101 + i), nullptr);
    }
}

} // namespace

const HudBenchMode g_hudBenchFriends = {"friends",    "friends",     "the friends window with five entries",
                                        FriendsSetup, FriendsOpened, nullptr};
const HudBenchMode g_hudBenchCommander = {
    "commander",    "commander",     "the heroes' commanders (--heroes N)",
    CommanderSetup, CommanderOpened, nullptr};
