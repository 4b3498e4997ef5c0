/*
 * Feeds server records to a client context and checks the results through the MissionCli getters,
 * the recorded broadcasts, the log and replaced map and view procedures. Receive delivers a record
 * built with Rec or Instance, while InContext gives access to the context that the getters read.
 * State carries over from one record to the next within a test, so the order of the Receive calls
 * matters. Clear drops what was recorded so far where a test has to count the effects of a single
 * record.
 */
#include "tests/game/mission/mstestutil.h"

#include "engine/text/text.h"
#include "game/net/cli/gcevent.h"

namespace mscliapi_test {

using namespace mstest;

TEST_F(ClientTest, FreshContextHasNoInstance) {
    InContext([] {
        // Having no instance is expressed by values past the valid range, MISSION_MAPS and
        // MISSIONS, rather than by 0, so callers must compare against these before using the
        // result as an index.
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
    // The server's three bits 0x07 spread out to 0x0D, leaving bits 1 and 4, together 0x12, to the
    // client. In the second case 0x12 joined with 0x0D gives 0x1F; in the third a byte of 0 takes
    // 0x0D out of 0x1F and 0x12 remains.
    const Case cases[] = {
        {0, 0x07, 0x0D},                                       // bits 0, 2, 3
        {PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER, 0x07, 0x1F}, // 1 and 4 stay
        {0x1F, 0x00, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER},
        {0, 0x02, PLAYER_FLAG_DEVELOPER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.byte);
        // Written directly because the context keeps the flags of the previous case.
        InContext([&] { MissionCliGetContext()->playerFlags = c.before; });
        Clear();
        Receive(Rec(365).U32(c.byte));
        InContext([&] { EXPECT_EQ(MissionCliGetContext()->playerFlags, c.after); });
        EXPECT_EQ(Broadcasts(UI_MSG_PLAYER_FLAGS_CHANGED).size(), 1u);
    }
    // Takes out the made-up bits, connected and observer among them, before the context is torn
    // down.
    InContext([] { MissionCliGetContext()->playerFlags = 0; });
}

TEST_F(ClientTest, PathDataOutOfStepIsLogged) {
    // The seam is given a pointer to the table, so the table is static and outlives the call.
    // Starting from the defaults leaves every procedure but the replaced one as it was.
    static const GameMapProcs map = [] {
        GameMapProcs procs = g_gameMapSeam.Defaults();
        procs.mapPathIsInSync = [] { return false; };
        return procs;
    }();
    g_gameMapSeam.Register(&map);
    // The record that sets the player flags also triggers the path check, so flags of 0 are enough
    // here.
    Receive(Rec(365).U32(0));
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0], "Client pathing data out of sync with server.  You may observe your character 'warping' "
                        "during movement.");
}

TEST_F(ClientTest, ObservingMovesTheMapButNotTheOwnMap) {
    // The arguments after the record number are the player, the map id, the kind of map and the
    // observer byte; district 3 and language 2 come from the helper.
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    InContext([] {
        EXPECT_EQ(MissionCliGetPlayerId(), 7u);
        EXPECT_EQ(MissionCliGetMapId(), 100u);
        EXPECT_EQ(MissionCliGetOwnMapId(), 100u);
        EXPECT_EQ(MissionCliGetDistrict(), 3u);
        EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    });
    // With the observer byte set, the current map moves to 200 while the own map stays at 100.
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
    // The own map follows the byte in the record and not the observer flag: it moves to 300
    // although the flag is still set.
    InContext([] {
        EXPECT_TRUE(MissionCliIsObserver());
        EXPECT_EQ(MissionCliGetOwnMapId(), 300u);
    });
}

TEST_F(ClientTest, InstanceOutsideTheServersRangeIsRefused) {
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    // The first two entries break the limit on the map id, MISSIONS being the first value past the
    // end; the third has a usable id but a kind out of range. Player 9 must not show up
    // afterwards, so a record has to be checked in full before anything from it is stored.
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
    // Configuration values are not part of the instance, so this 40 has to survive the reset.
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(40));
    Receive(Instance(408, 7, 100, MISSION_MAP_OUTPOST, 0));
    // This and the next two records give the context something to lose: a value, a name and a text
    // still being collected. Without them the zero and empty checks further down would hold even
    // with no reset.
    Receive(Rec(426).U32(55));
    Receive(Rec(380).Str(20, u"Someone"));
    Receive(Rec(430).Str(122, u"pending"));
    // Set by hand, since no record in this test sets the connected flag.
    InContext([] { MissionCliGetContext()->playerFlags |= PLAYER_FLAG_CONNECTED; });
    PostGcEvent(GC_EVENT_GAME_LOST, u32(0)); // nobody listens before MissionCliRegisterEvents
    // Still connected, which shows that the first event had no effect and that the changes below
    // come from the second.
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
    // One broadcast for two posted events, because the first came before the registration.
    ASSERT_EQ(Broadcasts(UI_MSG_GAME_CONNECTION_CLOSED).size(), 1u);
}

TEST_F(ClientTest, ConfigurationValuesComeFromTheSecondTable) {
    InContext([] {
        // A name without an entry gives back the caller's default, here 16 and 1.
        EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u);
        EXPECT_EQ(MissionCliConfigGetValue("CostumeRefreshFix", 1), 1u);
    });
    // Records 386 and 387 carry the same name as the lookup but must not affect it; just 388 fills
    // the table that is read.
    Receive(Rec(386).Str(128, u"MsgQueueFlushMs").U32(99));
    Receive(Rec(387).Str(128, u"MsgQueueFlushMs").Str(256, u"text"));
    InContext([] { EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 16u); });
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(40));
    // Names are compared with case, so this makes a second entry and leaves the 40 alone.
    Receive(Rec(388).Str(128, u"msgqueueflushms").U32(7));
    InContext([] {
        EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 40u);
        EXPECT_EQ(MissionCliConfigGetValue("msgqueueflushms", 16), 7u);
    });
    // The same spelling again overwrites its entry, 40 becoming 41, instead of adding another.
    Receive(Rec(388).Str(128, u"MsgQueueFlushMs").U32(41));
    InContext([] { EXPECT_EQ(MissionCliConfigGetValue("MsgQueueFlushMs", 16), 41u); });
}

// A coded string of the text engine, as the server's texts are.
std::u16string Coded(u32 id, const std::u16string &literal) {
    std::u16string out;
    // The encoded text is copied into a string of its own before the context is left, up to its
    // terminating zero.
    ClientTest::InContext([&] {
        const TextCoded *coded = TextEncode(id, {TextParamText(TEXT_PARAM_STR1, (const wchar *)literal.c_str())});
        out = (const char16_t *)coded;
    });
    return out;
}

TEST_F(ClientTest, AccumulatedTextsShowAsLabelAndBanner) {
    const std::u16string banner = Coded(1200, u"one two"), label = Coded(1201, u"won");
    // Asking for a label with nothing collected still broadcasts one, with an empty text.
    Receive(Rec(377).U32(0));
    // The banner arrives in two pieces cut after four characters, and must be joined in order
    // before it is shown.
    Receive(Rec(430).Str(122, banner.substr(0, 4)));
    Receive(Rec(430).Str(122, banner.substr(4)));
    Receive(Rec(378));
    Receive(Rec(430).Str(122, label));
    Receive(Rec(377).U32(1));
    auto labels = Broadcasts(UI_MSG_SHOW_LABEL);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, u"");
    EXPECT_EQ(labels[0].words[0], 0xFFFF0000u);
    // Equal to the label alone, so showing the banner must have emptied the accumulator.
    EXPECT_EQ(labels[1].text, label);
    EXPECT_EQ(labels[1].words[0], 0xFF00FF00u);
    auto banners = Broadcasts(UI_MSG_SHOW_BANNER_TEXT);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, banner);
}

TEST_F(ClientTest, AccumulatedTextsThatCannotShowAreDropped) {
    // Not a coded string: neither label nor banner, and the accumulator starts again.
    Receive(Rec(430).Str(122, u"plain"));
    Receive(Rec(377).U32(1));
    Receive(Rec(430).Str(122, u"plain"));
    Receive(Rec(378));
    EXPECT_TRUE(Broadcasts(UI_MSG_SHOW_LABEL).empty());
    EXPECT_TRUE(Broadcasts(UI_MSG_SHOW_BANNER_TEXT).empty());
    // One line for each of the two refused requests. The text had to be sent again for the second,
    // as the first request had already dropped it.
    EXPECT_EQ(s_log.size(), 2u);
    // The accumulator keeps at most 64 K characters: what would pass them is dropped, what came before stays.
    const std::u16string coded = Coded(1202, u"x");
    Receive(Rec(430).Str(122, coded));
    const std::u16string filler(121, u'a');
    // 65536 / 121 is 541 in whole numbers, so 543 records of 121 characters are sent, 65703 in
    // all. That passes the limit even without the coded text in front.
    for (u32 i = 0; i < 65536 / 121 + 2; ++i) Receive(Rec(430).Str(122, filler));
    InContext([&] {
        const TArray<wchar> &text = MissionCliGetContext()->text;
        EXPECT_LT(text.Count(), 65536u);
        EXPECT_EQ(std::u16string((const char16_t *)text.Ptr(), coded.size()), coded);
    });
}

TEST_F(ClientTest, SmallBroadcastsCarryTheirValues) {
    Receive(Rec(403).U32(2));
    Receive(Rec(403).U32(1));
    Receive(Rec(431).U32(4));
    Receive(Rec(411).Str(122, u"Mission"));
    Receive(Rec(467).Str(122, u"Party"));
    // Records 411 and 467 end in the same broadcast, kept in the order they arrived.
    auto texts = Broadcasts(UI_MSG_MISSION_A8);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"Mission");
    EXPECT_EQ(texts[1].text, u"Party");
    auto m98 = Broadcasts(UI_MSG_MISSION_98);
    ASSERT_EQ(m98.size(), 2u);
    // The record's 2 becomes a second word of 1, and its 1 becomes 0.
    EXPECT_EQ(m98[0].words, (std::vector<u32>{0, 1}));
    EXPECT_EQ(m98[1].words, (std::vector<u32>{0, 0}));
    auto district = Broadcasts(UI_MSG_DISTRICT_CHANGED);
    ASSERT_EQ(district.size(), 1u);
    EXPECT_EQ(district[0].words[0], 4u);
    InContext([] { EXPECT_EQ(MissionCliGetDistrict(), 4u); });
}

} // namespace mscliapi_test

namespace mscliapi_test {

// The map environment's fades and fireworks and the agent views' sound environments, with the values the
// server may send that name none of them.
TEST_F(ClientTest, EnvironmentFireworksAndSoundEnvironments) {
    static const GameMapProcs map = [] {
        GameMapProcs procs = g_gameMapSeam.Defaults();
        procs.mapFadeEnvironment = [](u32 environment, u32 value, float seconds) {
            // Back to whole milliseconds, with a half added so that float error cannot cut the
            // value one short: 2.5 seconds gives 2500.
            Record("fade", {environment, value, (u32)(seconds * 1000.0f + 0.5f)});
        };
        procs.mapStartFireworks = [](u32 mode) { Record("fireworks", {mode}); };
        procs.mapStopFireworks = [] { Record("fireworksStop", {}); };
        return procs;
    }();
    static const GameAvProcs av = [] {
        GameAvProcs procs = g_gameAvSeam.Defaults();
        procs.avSetSoundEnvironment = [](u32 environment) { Record("sound", {environment}); };
        return procs;
    }();
    g_gameMapSeam.Register(&map);
    g_gameAvSeam.Register(&av);
    Receive(Rec(398).U32(7).U32(1).U32(2500));
    // Modes 0 and 1 start fireworks and 2 stops them; 3 and 255 must reach no procedure.
    for (u32 mode : {0u, 1u, 2u, 3u, 255u}) Receive(Rec(425).U32(mode));
    // 22 is the last sound environment passed on; 23 and 0xFFFF are dropped.
    for (u32 environment : {0u, 22u, 23u, 0xFFFFu}) Receive(Rec(410).U32(environment));
    // Taken out before the first assertion, since a failing ASSERT leaves the test at once and
    // would skip it.
    g_gameAvSeam.Register(nullptr);
    // One fade, three fireworks calls and two sounds. The checks by index below rely on this count
    // and on the calls coming in the order of the records.
    ASSERT_EQ(s_calls.size(), 6u);
    EXPECT_EQ(s_calls[0].what, "fade");
    EXPECT_EQ(s_calls[0].words, (std::vector<u32>{7, 1, 2500}));
    EXPECT_EQ(s_calls[1].words, std::vector<u32>{0});
    EXPECT_EQ(s_calls[2].words, std::vector<u32>{1});
    EXPECT_EQ(s_calls[3].what, "fireworksStop");
    EXPECT_EQ(s_calls[4].what, "sound");
    EXPECT_EQ(s_calls[4].words, std::vector<u32>{0});
    EXPECT_EQ(s_calls[5].words, std::vector<u32>{22});
}

} // namespace mscliapi_test
