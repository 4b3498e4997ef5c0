#include "tests/game/mission/mstestutil.h"

#include "game/net/cli/gcevent.h"

namespace mscliapi_test {

using namespace mstest;

TEST_F(ClientTest, FreshContextHasNoInstance) {
    InContext([] {
        EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
        EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetOwnMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetDistrict(), MISSION_DISTRICT_NONE);
        EXPECT_EQ(MissionCliGetDistrictLanguage(), MISSION_LANGUAGE_NONE);
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_FALSE(MissionCliIsObserver());
        EXPECT_FALSE(MissionCliIsDeveloper());
        EXPECT_FALSE(MissionCliIsGameMaster());
    });
}

TEST_F(ClientTest, PlayerFlagsTakeTheServerBitsAndKeepTheClientsOwn) {
    struct Case {
        u32 before;
        u32 byte;
        u32 after;
    };
    const Case cases[] = {
        {0, 0x07, 0x0D},                                       // bits 0, 2, 3
        {PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER, 0x07, 0x1F}, // 1 and 4 stay
        {0x1F, 0x00, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER},
        {0, 0x02, PLAYER_FLAG_DEVELOPER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.byte);
        InContext([&] { MissionCliGetContext()->playerFlags = c.before; });
        Clear();
        Receive(Rec(365).U32(c.byte));
        InContext([&] { EXPECT_EQ(MissionCliGetContext()->playerFlags, c.after); });
        EXPECT_EQ(Broadcasts(UI_MSG_PLAYER_FLAGS_CHANGED).size(), 1u);
    }
    InContext([] { MissionCliGetContext()->playerFlags = 0; });
}

TEST_F(ClientTest, PathDataOutOfStepIsLogged) {
    static const GameMapProcs map = [] {
        GameMapProcs procs = g_gameMapSeam.Defaults();
        procs.mapPathIsInSync = [] { return false; };
        return procs;
    }();
    g_gameMapSeam.Register(&map);
    Receive(Rec(365).U32(0));
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0], "Client pathing data out of sync with server.  You may observe your character 'warping' "
                        "during movement.");
}

TEST_F(ClientTest, ObservingMovesTheMapButNotTheOwnMap) {
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    InContext([] {
        EXPECT_EQ(MissionCliGetPlayerId(), 7u);
        EXPECT_EQ(MissionCliGetMapId(), 100u);
        EXPECT_EQ(MissionCliGetOwnMapId(), 100u);
        EXPECT_EQ(MissionCliGetDistrict(), 3u);
        EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    });
    Receive(Instance(408, 7, 200, MISSION_MAP_GAME, 1));
    InContext([] {
        EXPECT_EQ(MissionCliGetMapId(), 200u);
        EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_GAME);
        EXPECT_EQ(MissionCliGetOwnMapId(), 100u);
        EXPECT_EQ(MissionCliGetOwnMap(), MISSION_MAP_OUTPOST);
        EXPECT_TRUE(MissionCliIsObserver());
    });
    // A later description without the byte does not end observing; only the reset does.
    Receive(Instance(408, 7, 300, MISSION_MAP_OUTPOST, 0));
    InContext([] {
        EXPECT_TRUE(MissionCliIsObserver());
        EXPECT_EQ(MissionCliGetOwnMapId(), 300u);
    });
}

TEST_F(ClientTest, InstanceOutsideTheServersRangeIsRefused) {
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    for (auto [map, kind] : {std::pair<u32, u32>{MISSIONS, 0}, {0xFFFF, 1}, {5, 3}}) {
        Receive(Instance(408, 9, map, kind, 0));
        InContext([] {
            EXPECT_EQ(MissionCliGetMapId(), 100u);
            EXPECT_EQ(MissionCliGetPlayerId(), 7u);
        });
    }
    EXPECT_EQ(s_log.size(), 3u);
}

TEST_F(ClientTest, ConnectionEndResetsTheInstanceAndKeepsPlayerAndOwnMap) {
    const u8 key[16] = {1, 2, 3};
    InContext([&] {
        MissionCliSetCharKey(key);
        MissionCliSetAccountEmail(u"a@b.c");
    });
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(40));
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    Receive(Rec(426).U32(55));
    Receive(Rec(380).Str(20, u"Someone"));
    Receive(Rec(430).Str(122, u"pending"));
    InContext([] { MissionCliGetContext()->playerFlags |= PLAYER_FLAG_CONNECTED; });
    PostGcEvent(GC_EVENT_GAME_LOST, u32(0)); // nobody listens before MissionCliRegisterEvents
    InContext([] { EXPECT_TRUE(MissionCliIsConnected()); });
    InContext([] { MissionCliRegisterEvents(); });
    PostGcEvent(GC_EVENT_GAME_LOST, u32(0));
    InContext([&] {
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
        EXPECT_EQ(MissionCliGetDistrict(), MISSION_DISTRICT_NONE);
        EXPECT_EQ(MissionCliGetSummaryValue(), 0u);
        EXPECT_EQ(MissionCliGetCharName()[0], 0);
        EXPECT_EQ(MissionCliGetContext()->text.Count(), 0u);
        // What the reset leaves.
        EXPECT_EQ(MissionCliGetPlayerId(), 7u);
        EXPECT_EQ(MissionCliGetOwnMapId(), 100u);
        EXPECT_EQ(memcmp(MissionCliGetCharKey(), key, 16), 0);
        EXPECT_EQ(std::u16string(MissionCliGetAccountEmail()), u"a@b.c");
        EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 40u);
    });
    ASSERT_EQ(Broadcasts(UI_MSG_GAME_CONNECTION_CLOSED).size(), 1u);
}

TEST_F(ClientTest, ConfigurationValuesComeFromTheSecondTable) {
    InContext([] {
        EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u);
        EXPECT_EQ(MissionCliConfigGetValue("CostumeRefreshFix", 1), 1u);
    });
    Receive(Rec(386).Str(128, u"MsgQueueFlushMs").U32(99));
    Receive(Rec(387).Str(128, u"MsgQueueFlushMs").Str(256, u"text"));
    InContext([] { EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u); });
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(40));
    Receive(Rec(388).Str(128, u"msgqueueflushms").U32(7));
    InContext([] {
        EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 40u);
        EXPECT_EQ(MissionCliConfigGetValue("msgqueueflushms", 16), 7u);
    });
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(41));
    InContext([] { EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 41u); });
}

TEST_F(ClientTest, AccumulatedTextsShowAsLabelAndBanner) {
    Receive(Rec(377).U32(0));
    Receive(Rec(430).Str(122, u"one "));
    Receive(Rec(430).Str(122, u"two"));
    Receive(Rec(378));
    Receive(Rec(430).Str(122, u"won"));
    Receive(Rec(377).U32(1));
    auto labels = Broadcasts(UI_MSG_SHOW_LABEL);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, u"");
    EXPECT_EQ(labels[0].words[0], 0xFFFF0000u);
    EXPECT_EQ(labels[1].text, u"won");
    EXPECT_EQ(labels[1].words[0], 0xFF00FF00u);
    auto banners = Broadcasts(UI_MSG_SHOW_BANNER_TEXT);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, u"one two");
}

TEST_F(ClientTest, SmallBroadcastsCarryTheirValues) {
    Receive(Rec(403).U32(2));
    Receive(Rec(403).U32(1));
    Receive(Rec(431).U32(4));
    auto m98 = Broadcasts(UI_MSG_MISSION_98);
    ASSERT_EQ(m98.size(), 2u);
    EXPECT_EQ(m98[0].words, (std::vector<u32>{0, 1}));
    EXPECT_EQ(m98[1].words, (std::vector<u32>{0, 0}));
    auto district = Broadcasts(UI_MSG_DISTRICT_CHANGED);
    ASSERT_EQ(district.size(), 1u);
    EXPECT_EQ(district[0].words[0], 4u);
    InContext([] { EXPECT_EQ(MissionCliGetDistrict(), 4u); });
}

} // namespace mscliapi_test
