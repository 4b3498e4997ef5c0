#include "tests/game/mission/mstestutil.h"

namespace msclifeat_test {

using namespace mstest;

class ListTest : public ClientTest {
protected:
    static void Advance(u32 ms) {
        InContext([&] { TimeAdvance(ms); });
    }
    static Rec Feat(u32 group, u32 set, u32 index, const std::u16string &text,
                    const std::vector<std::u16string> &extra = {}) {
        Rec rec(401);
        rec.U32(group).U32(set).U32(index).U32(3).U32(0x1234).Str(64, text).U32((u32)extra.size());
        for (const std::u16string &e : extra) rec.Str(20, e);
        return rec;
    }
    static const MissionCliFeat *Get(u32 group, u32 set, u32 index) {
        const MissionCliFeat *feat = nullptr;
        InContext([&] { feat = MissionCliFeatGet(group, set, index); });
        return feat;
    }
    // An observable game with its teams: {first byte, second byte, name}.
    struct Team {
        u32 first, second;
        std::u16string name;
    };
    static Rec Game(u32 key, const std::vector<Team> &teams) {
        Rec rec(412);
        rec.U32(key).U32(10).U32(20).U32(1).U32(2).U32(3).U32((u32)teams.size());
        for (const Team &t : teams)
            rec.U32(t.first).U32(t.second).U32(11).U32(12).U32(13).U32(14).U32(15).U32(0x4321).U32(9).Str(
                48, t.name);
        return rec;
    }
};

TEST_F(ListTest, FeatSetsAreKeptForAMinute) {
    Receive(Feat(7, 2, 1, u"Second", {u"a", u"bb"}));
    Receive(Feat(7, 2, 0, u"First"));
    EXPECT_TRUE(Broadcasts(UI_MSG_FEAT_CHANGED).empty());
    const MissionCliFeat *feat = Get(7, 2, 1);
    ASSERT_NE(feat, nullptr);
    EXPECT_EQ(std::u16string(feat->text), u"Second");
    EXPECT_EQ(feat->extraCount, 2u);
    EXPECT_EQ(std::u16string(feat->extra[1]), u"bb");
    EXPECT_EQ(feat->extra[2], nullptr);
    EXPECT_EQ(feat->value2, 0x1234u);
    EXPECT_EQ(Get(7, 2, 2), nullptr);
    EXPECT_EQ(Get(7, 3, 0), nullptr);

    Receive(Rec(402).U32(7).U32(2));
    ASSERT_EQ(Broadcasts(UI_MSG_FEAT_CHANGED).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_FEAT_CHANGED)[0].words, (std::vector<u32>{7, 2}));

    // Measured from the completion: 59 s answers from the table, 60 s asks the server.
    Clear();
    Advance(59000);
    InContext([] { MissionCliFeatRequest(7, 2); });
    EXPECT_TRUE(Sends(139).empty());
    EXPECT_EQ(Broadcasts(UI_MSG_FEAT_CHANGED).size(), 1u);
    Advance(1000);
    InContext([] { MissionCliFeatRequest(7, 2); });
    EXPECT_EQ(Sends(139), (std::vector<std::vector<u32>>{{7, 2}}));
    // A set never completed is asked for.
    InContext([] { MissionCliFeatRequest(8, 0); });
    EXPECT_EQ(Sends(139).size(), 2u);

    // The next listing of a completed set starts empty.
    Receive(Feat(7, 2, 0, u"New"));
    EXPECT_EQ(std::u16string(Get(7, 2, 0)->text), u"New");
    EXPECT_EQ(Get(7, 2, 1), nullptr);
    // A feat at a used index replaces it.
    Receive(Feat(7, 2, 0, u"Newer"));
    EXPECT_EQ(std::u16string(Get(7, 2, 0)->text), u"Newer");
}

TEST_F(ListTest, CompletionOfAnUnknownSetDoesNothing) {
    Receive(Rec(402).U32(1).U32(1));
    EXPECT_TRUE(s_broadcasts.empty());
    InContext([] { MissionCliFeatRequest(1, 1); });
    EXPECT_EQ(Sends(139).size(), 1u);
    // The reset forgets every set.
    Receive(Feat(1, 1, 0, u"x"));
    InContext([] { MissionCliContextReset(MissionCliGetContext()); });
    EXPECT_EQ(Get(1, 1, 0), nullptr);
}

TEST_F(ListTest, ObservableGamesAreCommittedWhole) {
    Receive(Game(500, {{0x3, 7, u"Blue"}, {0x0, 8, u"Gold"}}));
    Receive(Game(400, {{0x2, 1, u"Solo"}}));
    // Before the commit nothing shows.
    InContext([] {
        EXPECT_EQ(MissionCliObserveGetCount(), 0u);
        EXPECT_EQ(MissionCliObserveFindGame(500), nullptr);
    });
    Receive(Rec(413));
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_MATCHES_CHANGED).size(), 1u);
    InContext([] {
        ASSERT_EQ(MissionCliObserveGetCount(), 2u);
        const MissionCliObserveGame *first = MissionCliObserveGetGame(0);
        EXPECT_EQ(first->key, 500u);
        EXPECT_EQ(first->teamCount, 2u);
        EXPECT_EQ(first->teams[0].flagA, 1u);
        EXPECT_EQ(first->teams[0].flagB, 1u);
        EXPECT_EQ(first->teams[0].value1, 7u);
        EXPECT_EQ(first->teams[0].values[4], 15u);
        EXPECT_EQ(first->teams[0].value16, 0x4321u);
        EXPECT_EQ(std::u16string(first->teams[0].name), u"Blue");
        EXPECT_EQ(std::u16string(first->teams[1].name), u"Gold");
        // A game of one team has a zero second team.
        const MissionCliObserveGame *solo = MissionCliObserveFindGame(400);
        ASSERT_NE(solo, nullptr);
        EXPECT_EQ(solo->teamCount, 1u);
        EXPECT_EQ(solo->teams[0].flagA, 0u);
        EXPECT_EQ(solo->teams[0].flagB, 1u);
        const MissionCliObserveTeam zero = {};
        EXPECT_EQ(memcmp(&solo->teams[1], &zero, sizeof(zero)), 0);
        EXPECT_EQ(MissionCliObserveGetGame(2), nullptr);
    });
    // A game without its commit changes nothing; the commit replaces the list.
    Receive(Game(600, {}));
    InContext([] { EXPECT_EQ(MissionCliObserveGetCount(), 2u); });
    Receive(Rec(413));
    InContext([] {
        ASSERT_EQ(MissionCliObserveGetCount(), 1u);
        EXPECT_EQ(MissionCliObserveGetGame(0)->key, 600u);
        EXPECT_EQ(MissionCliObserveGetGame(0)->teamCount, 0u);
        MissionCliObserveRequest(600);
    });
    EXPECT_EQ(Sends(140), (std::vector<std::vector<u32>>{{600}}));
}

TEST_F(ListTest, AnObserveRequestThatMovesNowhereEndsWithTheNextList) {
    Receive(Game(600, {}));
    Receive(Rec(413));
    EXPECT_TRUE(Broadcasts(UI_MSG_OBSERVE_10B).empty());
    // The server answers a request for a game that is gone with a new list: that list ends the request.
    InContext([] { MissionCliObserveRequest(600); });
    Receive(Rec(413));
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_10B).size(), 1u);
    Receive(Rec(413));
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_10B).size(), 1u);
    // A request the map change answers is over before any later list.
    Receive(Game(600, {}));
    Receive(Rec(413));
    InContext([] { MissionCliObserveRequest(600); });
    Receive(Rec(393));
    Receive(Rec(413));
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_10B).size(), 1u);
    // So is one the reset forgets.
    Receive(Game(600, {}));
    Receive(Rec(413));
    InContext([] {
        MissionCliObserveRequest(600);
        MissionCliContextReset(MissionCliGetContext());
    });
    Receive(Rec(413));
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_10B).size(), 1u);
}

TEST_F(ListTest, ObservableGamesAreAskedForOnceIn15Seconds) {
    InContext([] { MissionCliObserveRefresh(); });
    Advance(10000);
    InContext([] { MissionCliObserveRefresh(); });
    EXPECT_EQ(Sends(141).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_OBSERVE_MATCHES_CHANGED).size(), 1u);
    Advance(5000);
    InContext([] { MissionCliObserveRefresh(); });
    EXPECT_EQ(Sends(141).size(), 2u);
    // After the reset the first refresh asks again.
    InContext([] {
        MissionCliContextReset(MissionCliGetContext());
        MissionCliObserveRefresh();
    });
    EXPECT_EQ(Sends(141).size(), 3u);
}

} // namespace msclifeat_test
