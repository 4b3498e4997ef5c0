/*
 * Checks several small services of the interface: the cache of district counts, the lookup tables
 * and anchor arithmetic, the opening of addresses, and the choice of a preferred district. The
 * fixture routes the account client's events to the test's event context and records opened
 * addresses instead of launching anything. For the cache, a query is followed by Answer, which
 * posts the server's reply as an event and pumps it through, while Requests counts how many
 * queries really went out. Time is moved by Pump, in milliseconds, so the age of an answer is
 * under the test's control.
 */
#include "game/net/cli/gcapi.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidistrictcountscontext.h"
#include "platform/shell/pshell.h"
#include "tests/game/ui/uicoretestutil.h"

#include <cstring>

namespace uitest {
namespace uiservices_test {
namespace {

// At file scope because the recorder below is a lambda without captures, passed as a plain
// function. It outlives each test, so SetUp empties it.
std::vector<std::string> s_opened;

class UiServicesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_opened.clear();
        // The account client tries a loopback port where nothing listens; its own failures come back as
        // district-count completions with an error, which the cache ignores.
        GcConnTestReset();
        GcConnSetAuthServer(u"127.0.0.1:9");
        // The completions are posted to s_context, so this comes after the base set-up and is
        // undone before the base tear-down.
        GcSetEventContext(s_context, nullptr);
        PsTestSetOpenRecorder([](const char *url, void *) { s_opened.push_back(url); }, nullptr);
    }
    void TearDown() override {
        PsTestSetOpenRecorder(nullptr, nullptr);
        // Outstanding requests are destroyed before the event context is taken away, so that none
        // is left to report to it.
        GcDestroyRequests();
        GcSetEventContext(nullptr, nullptr);
        GcConnTestReset();
        UiTest::TearDown();
    }
    // An answer of the authentication server to a district-count request, as the account client posts it.
    static void Answer(u32 mapId, u32 key, u32 error, u32 firstCount) {
        GcDistrictCountsResult result = {};
        result.error = error;
        result.mapId = mapId;
        result.key = key;
        // Every slot gets its own value, so reading a wrong index shows: with firstCount 100, slot
        // 0 holds 100 and slot 10 holds 110.
        for (u32 i = 0; i < DISTRICT_COUNTS; ++i) result.counts[i] = firstCount + i;
        EventPost(s_context, 0, GC_EVENT_DISTRICT_COUNTS, &result, sizeof(result));
        // The event is only queued by the post; pumping here delivers it, so the cache has handled
        // the answer when Answer returns.
        Pump(1);
    }
    static u32 Requests() {
        u32 n = 0;
        // Searching with rfind from position 0 can match only at the start of the string, which
        // makes this a prefix test. The comparison adds 1 or 0.
        for (const std::string &c : s_calls) n += c.rfind("MissionCliGetGameType", 0) == 0;
        return n;
    }
};

TEST_F(UiServicesTest, DistrictCountsAreAskedForAtMostEvery31Seconds) {
    InContext([] { UiContextCreate(); });
    InContext([] {
        UiDistrictCountsQuery(10, 1);
        UiDistrictCountsQuery(10, 1); // pending: no second request
        // The state is 0 for no record, 1 while a request is pending or its answer is fresh, and 2
        // once the answer is stale.
        EXPECT_EQ(UiDistrictCountsGetState(10, 1), 1u);
        EXPECT_EQ(UiDistrictCountsGetState(11, 1), 0u);
    });
    EXPECT_EQ(Requests(), 1u);
    Answer(10, 1, 57, 100); // an error: the record stays pending, nothing is broadcast
    EXPECT_TRUE(s_broadcasts.empty());
    // After the failed answer the record still counts as pending, so asking again sends nothing
    // and the total stays at 1.
    InContext([] { UiDistrictCountsQuery(10, 1); });
    EXPECT_EQ(Requests(), 1u);
    Answer(10, 1, 0, 100);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msg, UI_MSG_DISTRICT_COUNTS);
    EXPECT_EQ(s_broadcasts[0].a, 10u);
    InContext([] {
        EXPECT_EQ(UiDistrictCountsGet(10, 1, 0), 100u);
        EXPECT_EQ(UiDistrictCountsGet(10, 1, 10), 110u);
        EXPECT_EQ(UiDistrictCountsGet(10, 1, 11), 0u); // district languages 11..17 have no count
        EXPECT_EQ(UiDistrictCountsGet(10, 1, 17), 0u);
    });
    Pump(30000);
    InContext([] {
        UiDistrictCountsQuery(10, 1); // answered 30 s ago: no request
        EXPECT_EQ(UiDistrictCountsGetState(10, 1), 1u);
    });
    EXPECT_EQ(Requests(), 1u);
    Pump(1000);
    InContext([] {
        EXPECT_EQ(UiDistrictCountsGetState(10, 1), 2u); // 31 s: stale
        // This sends the second request, yet the state stays 2 below: a record that already has
        // counts remains stale while the new answer is awaited.
        UiDistrictCountsQuery(10, 1);
    });
    EXPECT_EQ(Requests(), 2u);
    InContext([] {
        UiDistrictCountsQuery(20, 2); // never answered: pruned at once
        DistrictCountsPrune();
        EXPECT_EQ(UiDistrictCountsGetState(20, 2), 0u);
        EXPECT_EQ(UiDistrictCountsGetState(10, 1), 2u); // answered 31 s ago: kept, stale
        // A new account context drops every record.
        const u32 account[4] = {1, 2, 3, 4};
        UiContextSet(account);
        EXPECT_EQ(UiDistrictCountsGetState(10, 1), 0u);
        UiContextDestroy();
    });
    // Being first and last in the recorded calls shows that the game context encloses everything
    // the interface context did in between.
    EXPECT_EQ(s_calls.front(), "GmContextCreate");
    EXPECT_EQ(s_calls.back(), "GmContextDestroy");
}

TEST_F(UiServicesTest, NamesAnchorsAndTables) {
    // 5 and 6 share one text, while 7 and -3 lie just outside the named territories and both get
    // the fallback text 100298.
    const std::pair<i32, u32> names[] = {{-2, 2575}, {0, 2576}, {1, 2580}, {2, 2578}, {3, 2581},
                                         {4, 2579},  {5, 2577}, {6, 2577}, {7, 100298}, {-3, 100298}};
    for (auto [territory, text] : names) EXPECT_EQ(UiTerritoryGetNameId(territory), text) << territory;

    // The nearer edge wins on each axis. For {690, 480} with size 100 in 800 x 600, the gaps are
    // 690 against 10 across and 480 against 20 down, which gives 8 | 16. For {350, 250} they are
    // 350 against 350 and 250 against 250, a tie that yields no anchor unless keep is set.
    struct Anchor {
        FrameVec2 pos, size;
        u32 keep, bits;
    } anchors[] = {
        {{350, 250}, {100, 100}, 0, 0},   // centred: none
        {{350, 250}, {100, 100}, 1, 2 | 4}, // centred, kept: left and top (ties)
        {{10, 20}, {100, 100}, 0, 2 | 4},
        {{690, 480}, {100, 100}, 0, 8 | 16},
    };
    for (const Anchor &a : anchors) EXPECT_EQ(UiGetNearestAnchor(a.pos, a.size, {800, 600}, a.keep), a.bits);

    const struct {
        u32 pref, count, secondStored;
    } tables[] = {{0, 2, 1}, {16, 3, 0}, {17, 8, 1}, {18, 3, 0}, {1, 0, 0}, {19, 0, 0}};
    for (const auto &t : tables) {
        // Both outputs start at values no table would give, so a preference without a table must
        // actively write null and 0 rather than leave them untouched.
        const PrefMapping *table = (const PrefMapping *)1;
        u32 count = 99;
        UiPrefMappingTable(t.pref, &table, &count);
        EXPECT_EQ(count, t.count) << t.pref;
        if (t.count) EXPECT_EQ(table[1].stored, t.secondStored) << t.pref;
        else EXPECT_EQ(table, nullptr);
    }
    const PrefMapping *sort;
    u32 count;
    GmApiGetPrefMapTable(17, &sort, &count);
    // The stored number need not equal the internal one or the row's index: row 3 of this table
    // maps internal 3 to stored 7.
    EXPECT_EQ(sort[3].internal, 3u);
    EXPECT_EQ(sort[3].stored, 7u);

    for (u32 feature : {2u, 44u}) EXPECT_EQ(UiAccountFeatureToUnlockType(feature), 3u);
    EXPECT_EQ(UiAccountFeatureToUnlockType(36), 1u);
    EXPECT_EQ(UiAccountFeatureToUnlockType(6), 5u);
    EXPECT_EQ(UiIsWikiUrl("https://wiki.example.com/x"), 1u);
    // A "wiki" in the path is not enough; the host decides.
    EXPECT_EQ(UiIsWikiUrl("https://example.com/wiki"), 0u);
}

// Only web addresses open; another one is refused and answered as declined.
TEST_F(UiServicesTest, OpeningAddressesOnlyOpensWebPages) {
    InContext([] {
        UiOpenUrlNow("https://www.example.com/a");
        UiOpenUrlNow("file:///etc/passwd");
    });
    EXPECT_EQ(s_opened, std::vector<std::string>{"https://www.example.com/a"});
    // Each address ends in one broadcast, launched or declined, although only the first reached
    // the recorder.
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].msg, UI_MSG_URL_LAUNCHED);
    EXPECT_EQ(s_broadcasts[1].msg, UI_MSG_URL_DECLINED);
    EXPECT_EQ(s_broadcasts[1].url, "file:///etc/passwd");
}

TEST_F(UiServicesTest, PreferredRegionFromNeverVisitedPreferences) {
    GcAccount().homeTerritory = 2;
    GcAccount().territory = 9; // no login territory yet
    InContext([] {
        // The remembered territory 7 and language 18 must not come out as they are: the territory
        // falls back to the home territory 2, and the language has to end up at 10 or below, the
        // last one that has a district count.
        PrefSetValue(PrefValue::DistrictLastVisitedTerritory, 7);
        PrefSetValue(PrefValue::DistrictLastVisitedLanguage, 18);
        i32 territory = 0;
        u32 language = 99;
        UiGetPreferredDistrictRegion(100, &territory, &language);
        EXPECT_EQ(territory, 2); // no login territory: the home territory
        EXPECT_LE(language, 10u);
    });
}

} // namespace
} // namespace uiservices_test
} // namespace uitest
