// Character creation's context on the test clock: profession and slot requests one at a time with their
// waits, the chapter's profession rule, PvP slots without items, the creation messages, the face numbering
// across races and the appearance choices' round trip.
#include "base/rtl/time.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/const/programmer/constchar.h"
#include "game/item/cli/itcliint.h"
#include "game/ui/char/crcontext.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace crcontext_test {

// The game messages sent: {id, first field, second field}.
std::vector<std::vector<u32>> s_sent;
// Pairs the message id with the data pointer as a plain number; the data is not read.
std::vector<std::pair<u32, unsigned_ptr>> s_messages; // creation messages broadcast

// Cuts or zero-fills each message to three words after copying it whole, so a test can compare
// against {id, first, second} whatever the real length. The size is taken in full words.
void Record(u32 bytes, const void *record) {
    std::vector<u32> words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    words.resize(3);
    s_sent.push_back(words);
}
// Both send seams share one recorder, so s_sent keeps the order between character and item
// messages.
const CharMsgGcProcs s_charSend = {Record};
const ItemCliGcProcs s_itemSend = {Record};

// The range test needs the creation message ids to be consecutive from APPEARANCE to STATE, as
// does the registration loop in SetUp.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId >= CHAR_CREATE_MSG_APPEARANCE && hdr.msgId <= CHAR_CREATE_MSG_STATE)
        s_messages.push_back({hdr.msgId, (unsigned_ptr)data});
    return 0;
}

class CharCreateContextTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        g_charMsgGcSeam.Register(&s_charSend);
        g_itemCliGcSeam.Register(&s_itemSend);
        const u32 listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
        for (u32 msg = CHAR_CREATE_MSG_APPEARANCE; msg <= CHAR_CREATE_MSG_STATE; ++msg)
            FrameRegisterMessage(listener, msg);
        // Puts the clock well past the longest wait tested, 500 ms, so that a context's first
        // request is not held back.
        TimeAdvance(1000);
        s_sent.clear();
        s_messages.clear();
    }
    void TearDown() override {
        // The seams are global and would otherwise keep pointing at this file's recorder.
        g_charMsgGcSeam.Register(nullptr);
        g_itemCliGcSeam.Register(nullptr);
        UiTest::TearDown();
    }
    // The ids of the messages sent since the last call.
    static std::vector<u32> Sent() {
        // Empties s_sent as well, so Professions must be called before this when a test wants
        // both.
        std::vector<u32> ids;
        for (const auto &m : s_sent) ids.push_back(m[0]);
        s_sent.clear();
        return ids;
    }
    // Picks the third word of the profession messages, id 94, and leaves s_sent as it is.
    static std::vector<u32> Professions() {
        std::vector<u32> out;
        for (const auto &m : s_sent)
            if (m[0] == 94) out.push_back(m[2]);
        return out;
    }
    // Looks at everything since s_messages was last cleared, so clear it before checking for a new
    // message.
    static bool Got(u32 msg) {
        for (const auto &m : s_messages)
            if (m.first == msg) return true;
        return false;
    }
    // Advances the clock and ticks.
    static void After(CharCreateContext &c, u32 ms) {
        // Ticks once at the end of the span, not along the way: a long wait gives the context a
        // single chance to send.
        TimeAdvance(ms);
        c.Tick();
    }
};

// One profession message and seven colour messages (the slots with an equip slot) per profession request.
const std::vector<u32> PROFESSION_REQUEST = {94, 130, 130, 130, 130, 130, 130, 130};

// Choice 2 goes out at once, 3 is made at 20 ms and 4 at 40 ms. Both fall while 2 is unanswered,
// so 4 replaces 3 and 3 is never sent.
TEST_F(CharCreateContextTest, ProfessionChoicesInABurstSendTheFirstAndTheLast) {
    CharCreateContext c(0);
    c.RequestProfession(2);
    EXPECT_EQ(Professions(), std::vector<u32>({2}));
    EXPECT_EQ(Sent(), PROFESSION_REQUEST);
    EXPECT_TRUE(c.IsRequestPending());
    After(c, 20);
    c.RequestProfession(3);
    After(c, 20);
    c.RequestProfession(4);
    After(c, 100);
    EXPECT_TRUE(Sent().empty()); // the first is not answered yet
    // Plays the server's answer. Even 140 ms after the first choice nothing more was sent, so it
    // is the answer and not the time that frees the next request.
    c.OnProfessionChanged(2);
    EXPECT_EQ(c.GetProfession(), 2u);
    EXPECT_TRUE(Got(CHAR_CREATE_MSG_PROFESSION));
    c.Tick();
    EXPECT_EQ(Professions(), std::vector<u32>({4}));
    Sent();
    c.OnProfessionChanged(4);
    // A long wait after the last answer shows that nothing was left queued.
    After(c, 1000);
    EXPECT_TRUE(Sent().empty());
}

// The first request is already answered, so just the time since it holds back choice 5, made at 10
// ms. At 49 ms it still waits and at 99 ms it has gone.
TEST_F(CharCreateContextTest, AChoiceWithin50msOfTheLastWaitsForTheTick) {
    CharCreateContext c(0);
    c.RequestProfession(2);
    c.OnProfessionChanged(2);
    Sent();
    After(c, 10);
    c.RequestProfession(5);
    EXPECT_TRUE(Sent().empty());
    After(c, 39);
    EXPECT_TRUE(Sent().empty());
    After(c, 50);
    EXPECT_EQ(Professions(), std::vector<u32>({5}));
}

// Slot 3 goes out first because nothing is pending. Slots 2 and 0 are then queued in that order
// but sent as 0 and 2, each needing both an answer to the previous request and 500 ms since it.
TEST_F(CharCreateContextTest, SlotColoursGoLowestFirstOneAtATime500msApart) {
    CharCreateContext c(0);
    const u32 base = c.GetSlotColor(0);
    c.SetSlotColor(3, base + 1); // nothing pending, long ago: at once
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<u32>{130, CharCreateSlotGetEquipSlot(3), base + 1}));
    s_sent.clear();
    EXPECT_TRUE(c.IsSlotBusy(3));
    c.SetSlotColor(2, base + 2);
    c.SetSlotColor(0, base + 3);
    EXPECT_TRUE(c.IsSlotBusy(0) && c.IsSlotBusy(2));
    EXPECT_FALSE(c.CanCreate());
    c.OnItemAdded(0); // an item of no creation slot only ends the request
    After(c, 499);
    EXPECT_TRUE(s_sent.empty());
    // 499 + 1 reaches exactly 500 ms, so the limit itself already counts as waited.
    After(c, 1);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][1], CharCreateSlotGetEquipSlot(0));
    s_sent.clear();
    // A removal ends the pending request just as an added item does.
    c.OnItemRemoved(0);
    After(c, 500);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][1], CharCreateSlotGetEquipSlot(2));
    s_sent.clear();
    c.OnItemRemoved(0);
    After(c, 5000);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharCreateContextTest, APvpSlotWithoutAnItemIsNeverRequested) {
    CharCreateContext c(0);
    c.StartPvp();
    EXPECT_TRUE(c.IsPvp());
    EXPECT_EQ(c.GetState(), 0u);
    // With no item in the slot there is nothing to recolour. The slot must not stay busy either,
    // since no answer would come to free it.
    c.SetSlotColor(1, c.GetSlotColor(1) + 1);
    After(c, 5000);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_FALSE(c.IsSlotBusy(1));
}

// Profession 7 survives the change to chapter 2 and 9 the change to chapter 3, while 3 and 9 fall
// back to 1 in chapter 2. Profession 3 falls back although chapter 2 offers it: being available is
// not enough to be kept.
TEST_F(CharCreateContextTest, TheChapterKeepsItsOwnProfessionsAndTheFirstChaptersOnly) {
    struct Case {
        u32 profession, chapter, requested;
    } cases[] = {{7, 2, 7}, {3, 2, 1}, {9, 3, 9}, {9, 2, 1}};
    for (const Case &k : cases) {
        CharCreateContext c(0);
        c.RequestProfession(k.profession);
        c.OnProfessionChanged(k.profession);
        // Gets past the 50 ms wait, so that SetChapter's own request goes out at once and can be
        // read directly after it.
        After(c, 100);
        s_sent.clear();
        c.SetChapter(k.chapter);
        EXPECT_EQ(Professions(), std::vector<u32>({k.requested})) << k.profession << " " << k.chapter;
        EXPECT_EQ(c.GetRace(), k.chapter - 1);
        s_sent.clear();
    }
    CharCreateContext c(0);
    c.SetChapter(2);
    EXPECT_FALSE(c.IsProfessionAvailable(9)); // a profession of chapter 3
    for (u32 p = 1; p <= 6; ++p) EXPECT_TRUE(c.IsProfessionAvailable(p)) << p;
    EXPECT_TRUE(c.IsProfessionAvailable(7));
}

// The long wait with a tick shows that the requests are dropped, not merely queued.
TEST_F(CharCreateContextTest, NothingIsSentOnceCreated) {
    CharCreateContext c(0);
    c.SetCreated();
    c.RequestProfession(3);
    c.SetSlotColor(0, c.GetSlotColor(0) + 1);
    After(c, 5000);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharCreateContextTest, CanCreateFollowsTheNameAndTheRequests) {
    CharCreateContext c(0);
    EXPECT_FALSE(c.CanCreate());
    c.SetNameValid(true);
    EXPECT_TRUE(c.CanCreate());
    EXPECT_TRUE(Got(CHAR_CREATE_MSG_CAN_CREATE));
    // Without this the second check would pass on the message that SetNameValid caused.
    s_messages.clear();
    c.RequestProfession(2);
    EXPECT_FALSE(c.CanCreate());
    EXPECT_TRUE(Got(CHAR_CREATE_MSG_CAN_CREATE));
    c.OnProfessionChanged(2);
    EXPECT_TRUE(c.CanCreate());
}

// Face numbers run on from race to race: if race 0 had 5 faces and race 1 had 4, the first face of
// race 2 would be number 9. Decoding must give back the choice within the race for every property
// listed.
TEST_F(CharCreateContextTest, FacesAreNumberedAcrossRaces) {
    // The count takes its last two arguments as 1, 0 where encode and decode take 0, 1; keep the
    // two orders apart.
    const u32 c0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, 1, 0);
    const u32 c1 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, 1, 0);
    EXPECT_EQ(CharCreateAppearanceEncode(CHAR_APPEARANCE_FACE, 0, 2, 0, 1), c0 + c1);
    EXPECT_EQ(CharCreateAppearanceEncode(CHAR_APPEARANCE_FACE, 0, 1, 0, 1), c0);
    for (u32 race = 0; race < 3; ++race)
        for (u32 property : {CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_HAIR_COLOR,
                             CHAR_APPEARANCE_SKIN_COLOR}) {
            const u32 count = ConstCharGetAppearanceCount(property, race, 1, 0);
            for (u32 choice = 0; choice < count; ++choice)
                EXPECT_EQ(CharCreateAppearanceDecode(
                              property, CharCreateAppearanceEncode(property, choice, race, 0, 1), race, 0, 1),
                          choice)
                    << race << " " << property << " " << choice;
        }
}

TEST_F(CharCreateContextTest, AnAppearanceChoiceThatChangesNothingSaysNothing) {
    CharCreateContext c(0);
    c.SetAppearanceProperty(CHAR_APPEARANCE_HEIGHT, 3);
    EXPECT_TRUE(Got(CHAR_CREATE_MSG_APPEARANCE));
    EXPECT_EQ(c.GetAppearanceProperty(CHAR_APPEARANCE_HEIGHT), 3u);
    // Clears the message of the first change, so the repeat of the same value has to stay silent
    // by itself.
    s_messages.clear();
    c.SetAppearanceProperty(CHAR_APPEARANCE_HEIGHT, 3);
    EXPECT_FALSE(Got(CHAR_CREATE_MSG_APPEARANCE));
}

} // namespace crcontext_test
