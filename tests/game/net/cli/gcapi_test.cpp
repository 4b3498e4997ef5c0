// The account state and its queries, without a server.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace gcapi_test {

namespace {

// The account state is one object reached through GcAccount(), so it outlives a single test;
// clearing it both before and after keeps a test from seeing what an earlier one left, or leaving
// anything behind.
class GcAccountTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Assigns a default-built state through the reference GcAccount() returns, which drops
    // characters, features, messages and preferences together. The table test below also calls it
    // between its cases.
    static void Reset() { GcAccount() = GcAccountState(); }
};

TEST_F(GcAccountTest, CharacterQueriesPastTheEndAndByNameLeaveZeroRecords) {
    // With one character stored, index 0 is the last valid one and index 1 the first past the end.
    GcAccountFindOrAddCharacter(u"Alpha")->value = 5;
    GcCharacterInfo info;
    // The 0xCC fill makes the zeros checked below proof that the failed query wrote the record,
    // not that it was zero already.
    memset(&info, 0xCC, sizeof(info));
    EXPECT_FALSE(GcGetCharacter(1, &info));
    EXPECT_EQ(info.name[0], 0);
    EXPECT_EQ(info.value, 0u);
    ASSERT_TRUE(GcGetCharacter(0, &info));
    EXPECT_EQ(info.value, 5u);
    // Names compare in full and with case.
    memset(&info, 0xCC, sizeof(info));
    // Differs from the stored name in case alone, so it must miss; the record was refilled with
    // 0xCC first for the same reason as above.
    GcGetCharacterByName(u"alpha", &info);
    EXPECT_EQ(info.name[0], 0);
    GcGetCharacterByName(u"Alpha", &info);
    EXPECT_EQ(std::u16string(info.name), u"Alpha");
    // A name not known is appended zeroed.
    EXPECT_EQ(GcAccountFindOrAddCharacter(u"Beta")->value, 0u);
    // Alpha and Beta: the failed lookup of "alpha" must not have added an entry.
    EXPECT_EQ(GcGetCharacterCount(), 2u);
}

TEST_F(GcAccountTest, FeaturesAreSortedAndLookedUpByBinarySearch) {
    // Each word holds the amount in its high 16 bits and the id in its low 16, so (3u << 16) | 900
    // is id 900 with amount 3. The ids come as 900, 4, 200, 1, out of order, because a binary
    // search finds them reliably only if GcAccountSetFeatures sorts them.
    const u32 pairs[] = {(3u << 16) | 900, (1u << 16) | 4, (2u << 16) | 200, (4u << 16) | 1};
    GcAccountSetFeatures(4, pairs);
    struct Case {
        u32 id, amount;
    };
    // Besides the four stored ids, 0 lies below them, 5 between 4 and 200, and 1000 above them;
    // these three must answer 0.
    for (Case c : {Case{4, 1}, Case{200, 2}, Case{900, 3}, Case{1, 4}, Case{5, 0}, Case{0, 0}, Case{1000, 0}})
        EXPECT_EQ(GcGetAccountFeature(c.id), c.amount) << c.id;
}

TEST_F(GcAccountTest, TerritoryMinus3AndLanguagesAbove10ChangeNothing) {
    // An accepted value goes in first, so that the refused one has something to overwrite if it
    // were taken.
    GcSetTerritory(4);
    GcSetTerritory(-3);
    EXPECT_EQ(GcGetTerritory(), 4);
    GcSetLanguage(3);
    GcSetLanguage(11);
    EXPECT_EQ(GcGetLanguage(), 3u);
}

TEST_F(GcAccountTest, AfterLogoutThePreferencesAreAnEmptyBlobWithOneLogLine) {
    // Sets up an account whose preferences have arrived, so that the two bytes are returned before
    // the logout and the later empty result is due to GcLogout.
    GcAccount().authDataError = 0;
    GcAccount().prefsReceived = true;
    GcAccount().prefs = {1, 2};
    std::vector<u8> prefs;
    GcGetAccountPrefs(&prefs);
    EXPECT_EQ(prefs.size(), 2u);
    GcAccount().accessMask1 = 7;
    GcAccountFindOrAddCharacter(u"Alpha");
    GcLogout();
    EXPECT_EQ(GcGetCharacterCount(), 0u);
    EXPECT_EQ(GcGetAccessMask(0), 0u);
    // Created before the two queries so that it can collect what they log.
    LogQueue *log = LogQueueCreate(0);
    // A leftover byte in the output shows that the query empties the vector instead of leaving it
    // alone.
    prefs = {9};
    GcGetAccountPrefs(&prefs);
    EXPECT_TRUE(prefs.empty());
    GcGetAccountPrefs(&prefs); // asked again: said once
    u32 severity, lines = 0;
    // Drains the queue and adds 1 for a line containing the text, 0 for others, so unrelated log
    // lines do not disturb the count.
    while (const wchar *text = LogQueueRead(log, &severity))
        lines += std::u16string(text).find(u"Account preferences") != std::u16string::npos;
    LogQueueDestroy(log);
    EXPECT_EQ(lines, 1u);
    // A null output stays the program's own fault.
    TestExpectAssertion([] { GcGetAccountPrefs(nullptr); }, "data");
}

// The queries and changes of the account state, one case each.
TEST_F(GcAccountTest, QueriesAndChangesAnswerFromTheAccountState) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas capture nothing and work only on the shared
        // account state and their own locals.
        bool (*holds)();
    };
    const Case cases[] = {
        {"index equal to the count: false and a zeroed record",
         [] {
             GcAccountFindOrAddCharacter(u"Alpha");
             GcCharacterInfo info;
             memset(&info, 0xCC, sizeof(info));
             const GcCharacterInfo zero{};
             // Compares the whole record bytewise, where the earlier test looks at just the name
             // and value.
             return !GcGetCharacter(GcGetCharacterCount(), &info) && !memcmp(&info, &zero, sizeof(info));
         }},
        {"an absent feature: 0",
         [] {
             const u32 pairs[] = {(3u << 16) | 900, (1u << 16) | 4};
             GcAccountSetFeatures(2, pairs);
             return GcGetAccountFeature(5) == 0 && GcGetAccountFeature(900) == 3;
         }},
        {"territory -3 keeps the territory",
         [] {
             GcSetTerritory(4);
             GcSetTerritory(-3);
             return GcGetTerritory() == 4;
         }},
        {"language 11 is ignored",
         [] {
             GcSetLanguage(3);
             GcSetLanguage(11);
             return GcGetLanguage() == 3;
         }},
        {"masks as received, whatever the flag",
         [] {
             // Bits 63 and 0 are both set, so a mask cut to 32 bits on the way would fail the
             // comparison.
             GcAccount().accessMask1 = 0x8000000000000001ull;
             GcAccount().accessMask2 = 2;
             return GcGetAccessMask(0) == 0x8000000000000001ull &&
                    GcGetAccessMask(1) == 0x8000000000000001ull && GcGetAccessMask2(7) == 2;
         }},
        {"without a connection: no hello value, the readiness code",
         [] {
             u32 value = 0;
             u32 ready = GcGetHelloValue(&value);
             return ready != 0 && ready == GcAuthReadiness() && value == NET_PENDING;
         }},
        {"without a connection the server text and the login answer are not sent",
         [] { return GcSendServerText(u"hello") == GcAuthReadiness() && GcSendLoginAnswer(1) != 0; }},
        {"the filter file is awaited until a transfer ended",
         [] { return GcGetFilterFileStatus() == NET_PENDING; }},
        {"a message is found by all 16 bytes of its key",
         [] {
             // The stored key differs from the first one asked for in byte 15 alone; a comparison
             // stopping earlier would wrongly find the message.
             GcMessageInfo message{};
             message.key[15] = 9;
             message.value = 33;
             GcAccount().messages.push_back(message);
             u8 key[16] = {};
             GcMessageInfo found{};
             bool absent = !GcGetMessage(key, &found);
             key[15] = 9;
             return absent && GcGetMessage(key, &found) && found.value == 33;
         }},
        {"server load as set",
         [] {
             GcSetServerLoad(0.5f, 7);
             float load;
             u32 value;
             GcGetServerLoad(&load, &value);
             return load == 0.5f && value == 7;
         }},
        {"paid renames add one",
         [] {
             GcAddPaidRenameUsed();
             GcAddPaidRenameUsed();
             return GcGetPaidRenamesUsed() == 2;
         }},
        {"no current character without a logged-in connection",
         [] {
             // A stored name by itself must not count as a current character.
             StrCopy(GcAccount().characterName, u"Alpha", GC_NAME_CHARS);
             return !GcHasCurrentCharacter();
         }},
    };
    for (const Case &c : cases) {
        // SetUp runs once for the whole test, so each case needs its own reset; the rename case,
        // for one, expects exactly 2 after two calls.
        Reset();
        EXPECT_TRUE(c.holds()) << c.name;
    }
}

// Needs no fixture, since only sizeof is used. A field added, removed or resized in a record, or
// changed padding, shows up here as a different size.
TEST(GcRecords, CompletionRecordsKeepTheirSizes) {
    struct Case {
        const char *name;
        size_t size, expected;
    };
    const Case cases[] = {
        {"login", sizeof(GcLoginResult), 304},
        {"character", sizeof(GcCharacterInfo), 132},
        {"message", sizeof(GcMessageInfo), 624},
        {"change e-mail", sizeof(GcChangeEmailResult), 260},
        {"e-mail", sizeof(GcEmailResult), 132},
        {"content", sizeof(GcAccountContentResult), 76},
        {"delete", sizeof(GcNameResult), 44},
        {"play", sizeof(GcPlayResult), 88},
        {"summary", sizeof(GcSummaryResult), 112},
        {"rename", sizeof(GcRenameResult), 84},
        {"add friend", sizeof(GcAddFriendResult), 104},
        {"friend by id", sizeof(GcFriendByIdResult), 60},
        {"districts", sizeof(GcDistrictCountsResult), 64},
        {"enter map", sizeof(GcEnterMapResult), 84},
        {"catalogue", sizeof(GcStoreCatalogResult), 10768},
        {"purchase", sizeof(GcStorePurchaseResult), 36},
        {"subtotal", sizeof(GcStoreSubtotalResult), 168},
        {"quote", sizeof(GcStoreQuoteResult), 92},
        {"notice 11", sizeof(GcNotice11), 100},
        {"notice text", sizeof(GcNoticeText), 2056},
        {"notice 32", sizeof(GcNotice32), 56},
        {"connected", sizeof(GcConnectedRecord), 68},
        {"join", sizeof(GcJoinResult), 48},
    };
    for (const Case &c : cases) EXPECT_EQ(c.size, c.expected) << c.name;
}

} // namespace

} // namespace gcapi_test
