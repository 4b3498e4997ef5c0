// The account client's unlocks against tnpeer_game: unlocks.tgs sets a flag and a skill, sends a PvP upgrade
// twice, deletes one the account lacks, commits a batch and replaces the flags.
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/account/acctcliint.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"

#include <vector>

namespace acctunlock_peer_test {

using namespace gctest;

// Keeps only message ids, since the test checks the order here and reads the contents from the
// account's own state.
inline std::vector<u32> s_messages;

i32 Recorder(const FrameMsgHdr &hdr, void *, void *) {
    s_messages.push_back(hdr.msgId);
    return 0;
}

class UnlockPeerTest : public GcGamePeerTest {
protected:
    // The base fixture comes first because the test's context and connection are its work. The
    // list is cleared last, so it holds only what the script causes.
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_ACCOUNT_FLAG_SET, UI_MSG_UNLOCK_BLURB_SKILL, UI_MSG_UNLOCK_BLURB_PVP,
                        UI_MSG_UNLOCK_DELETED, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, UI_MSG_ACCOUNT_FLAGS_REPLACED})
            FrameRegisterMessage(recorder, msg);
        AccountCliRegister();
        s_messages.clear();
    }
    // Undoes SetUp in reverse: the account's receive tables go before the base fixture ends the
    // connection, so no late record reaches them.
    void TearDown() override {
        g_accountCliRecvSeam.Register(nullptr);
        g_acctCliUnlockRecvSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
    }
};

TEST_F(UnlockPeerTest, TheScriptsUnlocksLandInTheAccount) {
    JoinWith("unlocks.tgs");
    // The flag replacement is the script's last step, so once it arrives the messages before it
    // are in the list.
    ASSERT_TRUE(Pump([&] { return !s_messages.empty() && s_messages.back() == UI_MSG_ACCOUNT_FLAGS_REPLACED; }));
    // The recorder also listens for UI_MSG_UNLOCK_DELETED. Its absence here shows that deleting an
    // upgrade the account lacks announces nothing.
    EXPECT_EQ(s_messages, (std::vector<u32>{UI_MSG_ACCOUNT_FLAG_SET, UI_MSG_UNLOCK_BLURB_SKILL,
                                            UI_MSG_UNLOCK_BLURB_PVP, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED,
                                            UI_MSG_ACCOUNT_FLAGS_REPLACED}));
    InContext([] {
        AccountUnlocks *u = AccountCliGetUnlocks();
        EXPECT_EQ(u->flagSet.Count(), 3u);
        EXPECT_EQ(u->flagSet[2], 5u);
        // 1000 / 32 is 31, plus one makes 32 words: the last covers bits 992 to 1023, and so bit
        // 1000.
        EXPECT_EQ(AccountCliGetUnlockedSkills().Count(), 1000u / 32 + 1);
        // The batch replaced upgrade 7; its entries are sorted.
        ASSERT_EQ(u->pvpUnlockEntries.Count(), 2u);
        EXPECT_EQ(u->pvpUnlockEntries[0].unlockId, 4u);
        EXPECT_EQ(u->pvpUnlockEntries[1].unlockId, 30u);
        // An entry does not hold its values; firstValue is the index of its first one in the
        // shared value array.
        EXPECT_EQ(u->pvpUnlockValues[u->pvpUnlockEntries[1].firstValue], 9u);
        EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    });
}

} // namespace acctunlock_peer_test
