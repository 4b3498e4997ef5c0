// The controlled character against tnpeer_game's live world (walk.tgs): the server gives the client its
// character, a walk the client orders is echoed and keeps the client's control, the server's teleport ends
// it, and a server move far off the client's path gives control up and puts every predicted agent back on
// the server's. Then the character client with its handlers against the peer's character scripts: the
// player, its account and setup (player.tgs) and what the other scripts tell about the player's character.
// The client's frames are the test's own calls; every wait is for something to arrive.
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/char/charmsg.h"
#include "game/char/charpool.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclireq.h"
#include "game/comm/commcli.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/seam/agentseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerscript.h"

#include <cmath>

namespace charcli_peer_test {

using namespace gctest;

class CharCliPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        GcAgentRegister();
        InContext([] {
            CharCliGetContext(); // the character client takes definition 1
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
        });
    }
    void TearDown() override {
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    u32 Controlled() {
        return In([] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            return object ? object->m_agent : 0u;
        });
    }
    bool ClientControls(u32 agent) {
        return In([agent] {
            AgentContext *ctx = AgentCtx();
            return agent < ctx->tracker.states.Count() && ctx->tracker.states[agent].clientControlled != 0;
        });
    }
    // A server step and a client frame until the condition holds (at most 100 of each).
    bool Steps(const std::function<bool()> &done) {
        for (u32 k = 0; k < 100; ++k) {
            if (done()) return true;
            tnpeer::GameStepWorlds(*m_gameServer, 100);
            u32 time = In([] { return AgentGetTime(); });
            if (!Pump([&] { return In([] { return AgentGetTime(); }) != time; })) return false;
            InContext([] { AgentAdvance(100); });
        }
        return done();
    }
    // The client walks its character to (x, y) along its own path and asks the server (message 60).
    void Walk(float x, float y) {
        InContext([=] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            ASSERT_TRUE(CharWalkToPoint(object, {x, y, 0, nullptr}));
            CharMsgSendOut60(x, y, 0);
        });
    }
};

TEST_F(CharCliPeerTest, TheServersWalkKeepsControlItsTeleportAndItsMoveOffThePathEndIt) {
    JoinWith("walk.tgs");
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    const u32 agent = Controlled();

    // The walk the client orders comes back as the server's move (41) to the same point: control stays.
    Walk(600, 0);
    ASSERT_TRUE(Pump([&] { return !GameMessages(60).empty(); }));
    ASSERT_TRUE(
        Steps([&] { return In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }); }));
    EXPECT_TRUE(ClientControls(agent));
    EXPECT_EQ(In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->m_targetPoint.x; }), 600);

    // The turn report is answered with a stop and a teleport: control ends.
    InContext([] { CharMsgSendOut62(0, 0); });
    ASSERT_TRUE(Steps([&] { return !ClientControls(agent); }));
    EXPECT_FALSE(In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }));

    // The client walks again; the position report is answered with a move 150 units across the way: control
    // goes and every agent is put back where the server has it.
    Walk(1500, 0);
    ASSERT_TRUE(
        Steps([&] { return In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }); }));
    EXPECT_TRUE(ClientControls(agent));
    auto report = [&] {
        InContext([agent] {
            float x, y;
            AgentGetPositionXy(&x, &y, agent);
            CharMsgSendOut69(x, y, 0);
        });
    };
    auto syncedAt = [&] {
        return In([agent] {
            AgentContext *ctx = AgentCtx();
            return AgentPositionAt(AgentFind(ctx, WORLD_SYNC, agent), AgentWorldTime(ctx, WORLD_SYNC));
        });
    };
    auto predictedX = [&] {
        return In([agent] {
            float x, y;
            AgentGetPositionXy(&x, &y, agent);
            return x;
        });
    };
    // The server's copy walks off; while no server message names it, nothing tells the client.
    report();
    ASSERT_TRUE(Steps([&] { return syncedAt().y == 150; }));
    EXPECT_TRUE(ClientControls(agent));
    // Once the client's character is far from it (more than 300 units), the next report's answer finds the
    // server's copy off the client's path.
    const float offX = syncedAt().x;
    ASSERT_TRUE(Steps([&] { return predictedX() > offX + 350; }));
    EXPECT_TRUE(ClientControls(agent));
    report();
    ASSERT_TRUE(Steps([&] { return !ClientControls(agent); }));
    // Every predicted agent stands where the server has it (a frame of 100 ms later at most).
    InContext([] {
        AgentContext *ctx = AgentCtx();
        const u32 now = AgentWorldTime(ctx, WORLD_ASYNC);
        const TArray<Agent *> &agents = ctx->world[WORLD_ASYNC].agentArray;
        u32 checked = 0;
        for (u32 id = 0; id < agents.Count(); ++id) {
            Agent *predicted = AgentFind(ctx, WORLD_ASYNC, id), *synced = AgentFind(ctx, WORLD_SYNC, id);
            if (!predicted || !synced) continue;
            ++checked;
            MapPoint p = AgentPositionAt(predicted, now), x = AgentPositionAt(synced, now);
            EXPECT_LT(std::hypot(p.x - x.x, p.y - x.y), 25.0f) << id;
        }
        EXPECT_EQ(checked, 3u);
    });
}

// The character client with its message handlers and the mission client (the player's id), on a default map.
class CharScriptPeerTest : public CharCliPeerTest {
protected:
    void SetUp() override {
        CharCliPeerTest::SetUp();
        MissionCliRegister();
        CharCliRegister();
        InContext([] { ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr)); });
    }
    void TearDown() override {
        InContext([] {
            if (MapIsCreated()) MapDestroy();
        });
        CharCliPeerTest::TearDown();
        g_msCliApiRecvSeam.Register(nullptr);
        g_missionCliRecvSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        g_accountCliRecvSeam.Register(nullptr);
        g_msnTeamRecvSeam.Register(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_missionCharCliSeam.Register(nullptr);
        g_chCliApiRecvSeam.Register(nullptr);
        g_charMsgRecvSeam.Register(nullptr);
        g_chCliAttribRecvSeam.Register(nullptr);
        g_chCliBuffRecvSeam.Register(nullptr);
        g_chCliHeroRecvSeam.Register(nullptr);
        g_chCliMoraleRecvSeam.Register(nullptr);
        g_chCliScoreRecvSeam.Register(nullptr);
        g_chCliSkillRecvSeam.Register(nullptr);
        g_charDataRecvSeam.Register(nullptr);
    }
    u32 AgentX(u32 agent) {
        return In([agent] {
            float x, y;
            AgentGetPositionXy(&x, &y, agent);
            return (u32)std::lround(x);
        });
    }
};

TEST_F(CharScriptPeerTest, ThePlayerScriptGivesTheCharacterWhoseWalkTheEchoKeeps) {
    JoinWith("player.tgs");
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    const u32 agent = Controlled();
    InContext([agent] {
        CharCliContext *ctx = CharCliGetContext();
        // The account record renamed and given new values; the player described, the passer-by gone.
        const CharAccountInfo *account = CharCliGetAccountInfo();
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(std::u16string(account->name), u"Hollow Account");
        EXPECT_EQ(account->values[5], 60u);
        const u32 player = MissionCliGetPlayerId();
        EXPECT_EQ(ctx->playerId, player);
        EXPECT_EQ(CharCliAgentGetControlled(), agent);
        EXPECT_EQ(CharCliPlayerGetData(player)[5], 2u); // the profession from the appearance
        EXPECT_EQ(std::u16string(CharCliPlayerGetNamePlain(player)), u"Second Hero");
        EXPECT_EQ(CharCliPlayerGetNamePlain(9), nullptr);
        EXPECT_EQ(ctx->playerTeamToken, 5u);
    });

    // The walk the interface orders goes out as 60 and comes back as the server's move to the same point: the
    // client keeps control to the end of the walk.
    InContext([] { CharCliControlledWalkTo(CharCliPoint{500, 0, 0, 0}); });
    ASSERT_TRUE(Pump([&] { return !GameMessages(60).empty(); }));
    const tnpeer::Message sent = GameMessages(60).front();
    float target[2];
    memcpy(target, sent.fields[0].ints.data(), sizeof(target));
    EXPECT_EQ(target[0], 500.0f);
    EXPECT_EQ(target[1], 0.0f);
    ASSERT_TRUE(
        Steps([&] { return In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }); }));
    EXPECT_TRUE(ClientControls(agent));
    ASSERT_TRUE(Steps([&] { return AgentX(agent) == 500; }));
    EXPECT_TRUE(ClientControls(agent));
    EXPECT_EQ(Controlled(), agent);
}

// The player's lines as the character client shows them.
std::vector<std::u16string> s_lines;
i32 LineRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId != UI_MSG_CHAT_MESSAGE) return 0;
    const auto &m = *(const UiMsgChatMessage *)data;
    if (m.channel == 0 && m.text) s_lines.push_back(m.text);
    return 0;
}

// A line the player says goes out (98) and the live world's echo comes back as one of the player's lines: a
// well-formed coded string with the literal text and the speaker's sex.
TEST_F(CharScriptPeerTest, ASentLineComesBackAsThePlayersLine) {
    struct Frames {
        Frames() { FrameCoreStartup(800, 600, 1); }
        ~Frames() { FrameCoreShutdown(); }
    } frames;
    FrameRegisterMessage(FrameCreate(0, 0, 1, LineRecorder, nullptr, nullptr), UI_MSG_CHAT_MESSAGE);
    s_lines.clear();
    JoinWith("player.tgs");
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    InContext([] { CommCliSendChat(u"hello there", 0); });
    ASSERT_TRUE(Pump([&] { return !GameMessages(98).empty(); }));
    EXPECT_TRUE(GameMessages(98).front().fields[1].text == u"hello there");
    ASSERT_TRUE(Pump([&] { return !s_lines.empty(); }));
    const std::u16string line = s_lines.front();
    EXPECT_TRUE(In([&] { return TextValidateCoded(line.c_str()); }));
    // The echo's words up to its end word, then the sex text's.
    const std::u16string echo = tnpeer::GameCodedChatLine(u"echo: hello there");
    EXPECT_EQ(line.compare(0, echo.size() - 1, echo, 0, echo.size() - 1), 0);
    EXPECT_GT(line.size(), echo.size());
}

// A script of the peer and what the client holds once its last message has been handled.
struct CharScriptCase {
    const char *script;
    std::function<bool(u32 agent)> arrived;
    std::function<void(u32 agent)> check;
};

class CharScriptsPeerTest : public CharScriptPeerTest, public testing::WithParamInterface<CharScriptCase> {};

TEST_P(CharScriptsPeerTest, TheScriptsMessagesReachTheCharacterClient) {
    const CharScriptCase &c = GetParam();
    JoinWith(c.script);
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    const u32 agent = Controlled();
    ASSERT_TRUE(Pump([&] { return In([&] { return c.arrived(agent); }); })) << c.script;
    InContext([&] { c.check(agent); });
}

// The literal text of a coded string of the peer's scripts (a valid one): the characters of its literal
// parts and of its text parameters (codes 7 to 9), without their escapes.
std::u16string Literal(const wchar *coded) {
    if (!coded || !TextValidateCoded(coded)) return u"<invalid>";
    std::u16string text;
    bool literal = false;
    for (++coded; *coded; ++coded) { // after the first segment's one-word id
        if (!literal &&
            (*coded == CONCAT_LITERAL || (*coded >= WORD_VALUE_BASE + 7 && *coded <= WORD_VALUE_BASE + 9)))
            literal = true;
        else if (*coded == TERM_INTERMEDIATE)
            literal = false;
        else if (literal && *coded == u'\\' && coded[1] != TERM_INTERMEDIATE)
            text += *++coded;
        else if (literal)
            text += *coded;
    }
    return text;
}

const CharScriptCase kScriptCases[] = {
    {"events.tgs",
     [](u32 agent) {
         u32 cursor = 0;
         return BuffTargetEnum(agent, &cursor) != nullptr;
     },
     [](u32 agent) {
         const CharAgentPool *pools = CharCliAgentPoolGet(agent);
         ASSERT_NE(pools, nullptr);
         EXPECT_EQ(pools->status, 0x4u);
         const u32 now = AgentGetTime();
         EXPECT_EQ(pools->pool[0].maximum, 480.0f);
         EXPECT_EQ(CharPoolGetValue(&pools->pool[0], now), 360.0f);
         EXPECT_EQ(pools->pool[2].maximum, 60.0f);
         EXPECT_EQ(CharPoolGetValue(&pools->pool[2], now), 30.0f);
         const u32 props[] = {101, 102, 103, 0};
         for (u32 prop = 0; prop < 4; ++prop) EXPECT_EQ(CharCliAgentGetEquipProp(agent, prop), props[prop]);
         u32 cursor = 0;
         const BuffTarget *buff = BuffTargetEnum(agent, &cursor);
         EXPECT_EQ(buff->buffId, 7u);
         EXPECT_EQ(buff->skill, 150u);
         EXPECT_EQ(buff->sourceAgent, agent);
     }},
    {"quest.tgs", [](u32) { return CharCliMissionsCompleted()->Count() != 0; },
     [](u32) {
         // Quest 5 active and described; 6 a gate, 8 removed.
         u32 active = 0, mapId = 0;
         CharPos position;
         ASSERT_TRUE(CharCliQuestGetActive(&active, &position, &mapId));
         EXPECT_EQ(active, 5u);
         EXPECT_EQ(mapId, 7u);
         EXPECT_EQ(position.y, 200.0f);
         CharQuestInfo info;
         CharCliQuestGetInfo(5, &info);
         EXPECT_EQ(Literal(info.name), u"Well");
         CharQuestDescription description;
         ASSERT_TRUE(CharCliQuestGetDescription(5, &description));
         EXPECT_EQ(Literal(description.description2), u"Bring a bucket.");
         EXPECT_EQ(CharCliQuestEnum(0), 5);
         EXPECT_EQ(CharCliQuestEnum(6), -1);
         EXPECT_EQ((*CharCliGetGateIds())[0], 1u << 6);
         CharMarker marker;
         ASSERT_TRUE(CharCliMarkerGet(3, &marker));
         EXPECT_EQ(marker.x, -50.0f);
         EXPECT_EQ(Literal(marker.label), u"Camp");
         // The texts are coded strings the text engine takes (a string id first); an empty one stays empty.
         for (const wchar *text : {info.name, info.text, description.description, description.description2,
                                   (const wchar *)marker.label})
             EXPECT_TRUE(TextValidateCoded(text));
         EXPECT_EQ(description.extraText[0], 0);
         // The empty explored map of 64 x 32 cells with the nine cells about (10, 10).
         EXPECT_EQ(CharCliMapGetDims()[0], 64u);
         EXPECT_EQ(CharCliMapGetDims()[1], 32u);
         const TArray<u32> &bits = *CharCliMapGetBits();
         u32 explored = 0;
         for (u32 i = 0; i < bits.Count(); ++i) explored += (u32)__builtin_popcount(bits[i]);
         EXPECT_EQ(explored, 9u);
         EXPECT_EQ(bits[(10 * 64 + 9) / 32] >> 9 & 7, 7u);
         EXPECT_EQ((*CharCliMissionsCompleted())[0], 0x28u);
         EXPECT_EQ((*CharCliMissionsBonus())[0], 0x20u);
     }},
    {"stats.tgs", [](u32) { return CharCliPlayerGetValue(MissionCliGetPlayerId()) == 9; },
     [](u32) {
         CharCliContext *ctx = CharCliGetContext();
         EXPECT_EQ(ctx->stat[0][0], 125);
         EXPECT_EQ(ctx->stat[14][0], 15);
         EXPECT_EQ(CharCliGetFactionValue4(), 4000u);
         EXPECT_EQ(CharCliGetStatsVis(), 0x5u);
         EXPECT_EQ(CharCliNamedValueGet(3)->value, 77u);
         EXPECT_EQ(Literal(CharCliTitleGetName(2)), u"Bard");
         EXPECT_EQ(CharCliTitleGetValue(2), 50u);
     }},
    {"attrib.tgs",
     [](u32 agent) { return CharCliAttribStateExists(agent) && CharCliAgentGetAttributePoints(agent) == 7; },
     [](u32 agent) {
         EXPECT_EQ(CharCliAgentGetAttributePointsTotal(agent), 30);
         const CharAttrib *raised = CharCliAgentGetAttribute(agent, 1);
         EXPECT_EQ(raised->baseValue, 6);
         EXPECT_EQ(raised->value, 7);
         EXPECT_EQ(CharCliAgentGetAttribute(agent, 2)->value, 5);
         EXPECT_EQ(CharCliAgentGetProfessionPrimary(agent), 1u);
         EXPECT_EQ(CharCliAgentGetProfessionSecondary(agent), 2u);
     }},
    {"score.tgs", [](u32) { return ScoreTableGetSliceCount() == 3; },
     [](u32 agent) {
         EXPECT_EQ(MoraleGet(agent), 110u);
         TArray<u32> third;
         ScoreTableGetColumn(2, 2, &third);
         ASSERT_EQ(third.Count(), 3u);
         EXPECT_EQ(third[0], 9u);
         EXPECT_EQ(third[2], 18u);
         TArray<u32> none;
         ScoreTableGetColumn(1, 0, &none);
         EXPECT_EQ(none.Count(), 0u);
     }},
    {"teams.tgs",
     [](u32) { return MissionCliGetMap() == MISSION_MAP_GAME && MissionCliTeamGetPartyCount() == 3; },
     [](u32) {
         EXPECT_EQ(MissionCliTeamGetParty(5, 0), 1u);
         EXPECT_EQ(MissionCliTeamGetParty(5, 1), 3u);
         EXPECT_EQ(MissionCliTeamGetParty(6, 0), 2u);
         EXPECT_EQ(MissionCliPartyGetValue1(1), 11u);
         EXPECT_EQ(MissionCliPartyGetColor(2), 3u);
         EXPECT_EQ(MissionCliPartyGetValue2(2), 22u);
         EXPECT_NE(MissionCliPartyGetTabard(2), nullptr);
         EXPECT_EQ(MissionCliPartyGetTabard(1), nullptr);
     }},
    // The server's chat, dialog and merchant messages: each closing message empties what its chunks
    // collected; the label comes last.
    {"chat.tgs",
     [](u32) {
         u32 cursor = 0;
         CharLabelOut label{};
         return CharCliLabelEnum(&cursor, &label);
     },
     [](u32) {
         u32 cursor = 0;
         CharLabelOut label{};
         ASSERT_TRUE(CharCliLabelEnum(&cursor, &label));
         EXPECT_EQ(std::u16string(label.string), u"Gate");
         EXPECT_EQ(label.value, 6u);
         const CharCliContext *ctx = CharCliGetContext();
         EXPECT_EQ(ctx->chatTextAccum.Count(), 0u);
         EXPECT_EQ(ctx->dialogTextAccum.Count(), 0u);
         EXPECT_EQ(ctx->accumIntList[0].Count(), 0u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Scripts, CharScriptsPeerTest, testing::ValuesIn(kScriptCases),
                         [](const testing::TestParamInfo<CharScriptCase> &info) {
                             std::string name = info.param.script;
                             return name.substr(0, name.find('.'));
                         });

} // namespace charcli_peer_test
