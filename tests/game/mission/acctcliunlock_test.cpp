/*
 * Drives the account client's unlock handlers with hand-built records and checks the stored state,
 * the frame messages sent and the calls for an item description. A frame created in SetUp runs
 * Recorder, which appends to s_seen, and a registered seam table appends to s_described; both
 * lists are cleared for each test but run on within it, so indexes such as s_seen[2] depend on the
 * order of the sends. Handlers are taken from the two receive seams and run inside InContext, as
 * are the reads of the account's state.
 */
#include "game/const/constitempvp.h"
#include "game/mission/account/acctcliint.h"
#include "tests/game/mission/mstestutil.h"

namespace acctcliunlock_test {

using namespace mstest;

struct Seen {
    u32 msg;
    std::vector<u32> words;
};
inline std::vector<Seen> s_seen;
inline std::vector<std::vector<u32>> s_described; // {unlock, mode, values...}

// The frame is registered for these messages alone. Recorder needs a case for each, because its
// default passes the message on to the base proc without recording it.
constexpr u32 kMessages[] = {
    UI_MSG_ACCOUNT_FLAG_CLEARED, UI_MSG_UNLOCK_DELETED,           UI_MSG_UNLOCK_A7,
    UI_MSG_ACCOUNT_FLAG_SET,     UI_MSG_ACCOUNT_FLAGS_REPLACED,   UI_MSG_UNLOCK_BLURB_PVP,
    UI_MSG_UNLOCK_BLURB_SKILL,   UI_MSG_UNLOCKED_SKILLS_REPLACED, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED};

// Flattens the payload into plain words while the data pointer is at hand, so tests compare number
// lists instead of structures. The three messages that break at once are recorded with an empty
// list.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *out) {
    Seen seen{hdr.msgId, {}};
    switch (hdr.msgId) {
    case UI_MSG_ACCOUNT_FLAG_CLEARED:
    case UI_MSG_UNLOCK_DELETED:
    case UI_MSG_UNLOCK_A7: seen.words = {((const UiMsgValue *)data)->value}; break;
    case UI_MSG_ACCOUNT_FLAG_SET: {
        auto *m = (const UiMsgAccountFlagSet *)data;
        seen.words = {m->flag, m->value8, m->value1, m->value2};
        break;
    }
    case UI_MSG_UNLOCK_BLURB_PVP: {
        auto *m = (const UiMsgUnlockBlurbPvp *)data;
        seen.words = {m->unlockId, m->imageFile};
        break;
    }
    case UI_MSG_UNLOCK_BLURB_SKILL: seen.words = {((const UiMsgUnlockBlurbSkill *)data)->skill}; break;
    case UI_MSG_ACCOUNT_FLAGS_REPLACED:
    case UI_MSG_UNLOCKED_SKILLS_REPLACED:
    case UI_MSG_UNLOCK_PVP_ITEMS_CHANGED: break;
    default: return FrameCallBaseProc(hdr, data, out);
    }
    s_seen.push_back(seen);
    return 0;
}

void DescribeRecorder(u32 unlock, u32 mode, u32 count, const u32 *code, const wchar **name,
                      const wchar **description) {
    std::vector<u32> call{unlock, mode};
    // The count is taken as a number of words, so unlock 7 in mode 1 with values 8 and 9 is kept
    // as {7, 1, 8, 9}.
    call.insert(call.end(), code, code + count);
    s_described.push_back(call);
    *name = u"name";
    *description = u"description";
}

class UnlockTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        u32 frame = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : kMessages) FrameRegisterMessage(frame, msg);
        static const AccountItemCliProcs s_item = {DescribeRecorder};
        g_accountItemCliSeam.Register(&s_item);
        s_seen.clear();
        s_described.clear();
    }
    void TearDown() override {
        // The seams outlive a test, so they are emptied here before the base fixture takes down
        // the client.
        g_accountItemCliSeam.Register(nullptr);
        g_acctCliUnlockRecvSeam.Register(nullptr);
        ClientTest::TearDown();
    }
    static void Send(u32 id, const std::vector<u32> &fields, const std::vector<u32> &list = {},
                     u32 room = 0) {
        Rec rec(id);
        for (u32 f : fields) rec.U32(f);
        if (room) {
            std::vector<u8> bytes(list.size() * 4);
            memcpy(bytes.data(), list.data(), bytes.size());
            rec.Counted(bytes, room * 4);
            // The count of a word list is its word count.
        }
        // The id picks the handler: 17 and 25 to 27 come from the unlock table, the others from
        // the account table. An id without a case leaves h null and fails the assertion, which
        // returns from this lambda only. Every handler is expected to answer 1, even when it
        // refuses the values.
        InContext([&] {
            const AccountCliRecvProcs *a = g_accountCliRecvSeam.Get();
            const AcctCliUnlockRecvProcs *u = g_acctCliUnlockRecvSeam.Get();
            MsgHandler h = nullptr;
            switch (id) {
            case 16: h = a->msg0x10; break;
            case 17: h = u->msg0x11; break;
            case 18: h = a->msg0x12; break;
            case 23: h = a->msg0x17; break;
            case 24: h = a->msg0x18; break;
            case 25: h = u->msg0x19; break;
            case 26: h = u->msg0x1a; break;
            case 27: h = u->msg0x1b; break;
            case 28: h = a->msg0x1c; break;
            case 29: h = a->msg0x1d; break;
            }
            ASSERT_NE(h, nullptr) << id;
            EXPECT_EQ(h(rec.Data(), nullptr), 1u);
        });
    }
    // A record's count field holds words for the word lists: patch the byte count written by Counted.
    static std::vector<u32> Words(const TArray<u32> &a) { return std::vector<u32>(a.Ptr(), a.Term()); }
    static std::vector<u32> Entry(u32 unlockId) {
        std::vector<u32> out;
        InContext([&] {
            AccountUnlocks *u = AccountCliGetUnlocks();
            for (u32 i = 0; i < u->pvpUnlockEntries.Count(); ++i) {
                const PvpUnlockEntry &e = u->pvpUnlockEntries[i];
                if (e.unlockId != unlockId) continue;
                // An entry holds no values itself, only a start and a length in the shared value
                // array. The slice is copied out, so the result stays valid after later records
                // change that array. No matching entry gives an empty list.
                out.assign(&u->pvpUnlockValues.Ptr()[e.firstValue],
                           &u->pvpUnlockValues.Ptr()[e.firstValue] + e.valueCount);
            }
        });
        return out;
    }
};

// Word lists: the record's count is the number of words.
Rec &WordList(Rec &rec, const std::vector<u32> &words, u32 room) {
    // Writes the word count, then a field of fixed size filled up with zeros: three words with
    // room 64 give the count 3 and 256 bytes, of which 12 are used. There must be no more words
    // than room, since the copy is sized by the words.
    rec.U32((u32)words.size());
    std::vector<u8> field(room * 4, 0);
    if (!words.empty()) memcpy(field.data(), words.data(), words.size() * 4);
    return rec.Bytes(field);
}

TEST_F(UnlockTest, PvpUnlockValuesOverwriteInPlaceOrAppend) {
    // Record 25 has a silent word between the unlock id and the values; record 26 has none, so the
    // argument is ignored for it.
    auto send = [](u32 id, u32 unlock, u32 silent, std::vector<u32> values) {
        Rec rec(id);
        rec.U32(unlock);
        if (id == 25) rec.U32(silent);
        WordList(rec, values, 64);
        InContext([&] {
            const AcctCliUnlockRecvProcs *u = g_acctCliUnlockRecvSeam.Get();
            EXPECT_EQ((id == 25 ? u->msg0x19 : u->msg0x1a)(rec.Data(), nullptr), 1u);
        });
    };
    send(25, 7, 1, {1, 2, 3});
    // As many values as before, so they overwrite the old ones and the shared array stays at 3
    // words.
    send(25, 7, 1, {4, 5, 6});
    InContext([] { EXPECT_EQ(AccountCliGetUnlocks()->pvpUnlockValues.Count(), 3u); });
    EXPECT_EQ(Entry(7), (std::vector<u32>{4, 5, 6}));
    // Two values in place of three are appended instead: the array grows to 3 + 2 = 5 words and
    // the entry now points at the new pair.
    send(25, 7, 0, {8, 9});
    InContext([] { EXPECT_EQ(AccountCliGetUnlocks()->pvpUnlockValues.Count(), 5u); });
    EXPECT_EQ(Entry(7), (std::vector<u32>{8, 9}));
    // Only the loud one was announced, described with the account's values.
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_UNLOCK_BLURB_PVP);
    InContext([] { EXPECT_EQ(s_seen[0].words, (std::vector<u32>{7, ConstItemPvpGetUnlock(7)->imageFile})); });
    ASSERT_EQ(s_described.size(), 1u);
    EXPECT_EQ(s_described[0], (std::vector<u32>{7, 1, 8, 9}));
    // Sent after 7 but stored before it, as entries are ordered by id. An unlock without values
    // still gets its entry and its bit: bits 2 and 7 make 0x04 + 0x80 = 0x84.
    send(25, 2, 1, {});
    send(25, 390, 1, {1}); // out of range: refused
    InContext([] {
        AccountUnlocks *u = AccountCliGetUnlocks();
        ASSERT_EQ(u->pvpUnlockEntries.Count(), 2u);
        EXPECT_EQ(u->pvpUnlockEntries[0].unlockId, 2u);
        EXPECT_EQ(Words(AccountCliGetUnlockedPvpItems()), (std::vector<u32>{0x84}));
        // A never sent unlock is described with the table's defaults.
        const wchar *name, *description;
        AccountCliPvpUnlockDescribe(9, 0, &name, &description);
    });
    ASSERT_EQ(s_described.size(), 2u);
    InContext([] {
        const u32 *defaults = ConstItemPvpGetUnlock(9)->modifiers;
        std::vector<u32> expected{9, 0};
        // The defaults are pairs of words ended by a pair of zeros, so a pair with just one zero
        // still counts. A null pointer means there are none.
        for (u32 i = 0; defaults && (defaults[i] || defaults[i + 1]); i += 2)
            expected.insert(expected.end(), {defaults[i], defaults[i + 1]});
        EXPECT_EQ(s_described[1], expected);
    });

    // Deleting: a clear bit announces nothing; a set one loses its entry.
    s_seen.clear();
    Send(17, {3});
    EXPECT_TRUE(s_seen.empty());
    Send(17, {7});
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].words, std::vector<u32>{7});
    EXPECT_TRUE(Entry(7).empty());

    // A batch replaces everything, sorted, the later of an id sent twice kept; an empty one empties.
    send(26, 30, 0, {1});
    send(26, 4, 0, {2, 2});
    send(26, 30, 0, {3});
    InContext([] { EXPECT_FALSE(AccountCliPvpUnlocksReceived()); });
    Send(27, {});
    InContext([] {
        AccountUnlocks *u = AccountCliGetUnlocks();
        ASSERT_EQ(u->pvpUnlockEntries.Count(), 2u);
        EXPECT_EQ(u->pvpUnlockEntries[0].unlockId, 4u);
        EXPECT_EQ(Words(u->pvpUnlockBits), (std::vector<u32>{0x40000010}));
        EXPECT_TRUE(u->stagedEntries.Count() == 0 && u->stagedBits.Count() == 0);
        EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    });
    EXPECT_EQ(Entry(30), std::vector<u32>{3});
    EXPECT_EQ(s_seen.back().msg, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED);
    // Nothing is staged now, so this clears the unlocks, yet they still count as received.
    Send(27, {});
    InContext([] {
        EXPECT_EQ(AccountCliGetUnlocks()->pvpUnlockBits.Count(), 0u);
        EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    });
}

TEST_F(UnlockTest, FlagsAndSkillBits) {
    // The last word is the silent mark, and the first four are what the interface gets.
    Send(23, {40, 2, 100, 200, 0});
    Send(23, {3, 0, 0, 0, 1}); // silent
    Send(28, {1000, 0});
    Send(28, {3432, 1});   // silent
    Send(28, {SKILLS, 0}); // out of range: refused
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].words, (std::vector<u32>{40, 2, 100, 200}));
    EXPECT_EQ(s_seen[1].msg, UI_MSG_UNLOCK_BLURB_SKILL);
    EXPECT_EQ(s_seen[1].words, std::vector<u32>{1000});
    InContext([] {
        const TArray<u32> &skills = AccountCliGetUnlockedSkills();
        // Bit 3432 lies in word 107, so the array needs 108 words.
        EXPECT_EQ(skills.Count(), 3432u / 32 + 1);
        // Flag 3 is bit 3 of word 0, which is 8; flag 40 is bit 40 - 32 = 8 of word 1.
        EXPECT_EQ(Words(AccountCliGetUnlocks()->flagSet), (std::vector<u32>{8, 1u << 8}));
    });
    // Clearing the highest bit drops the trailing words.
    Send(18, {3432});
    Send(16, {40});
    InContext([] {
        EXPECT_EQ(AccountCliGetUnlockedSkills().Count(), 1000u / 32 + 1);
        EXPECT_EQ(Words(AccountCliGetUnlocks()->flagSet), std::vector<u32>{8});
    });
    EXPECT_EQ(s_seen[2].msg, UI_MSG_UNLOCK_A7);
    EXPECT_EQ(s_seen[3].msg, UI_MSG_ACCOUNT_FLAG_CLEARED);
    // Whole arrays.
    Rec flags(24), skills(29);
    // The count, not the field size, sets the new length: 3 words out of room for 8. The zero in
    // the middle stays, as words follow it.
    WordList(flags, {1, 0, 5}, 8);
    WordList(skills, {0xFF}, 128);
    InContext([&] {
        EXPECT_EQ(g_accountCliRecvSeam.Get()->msg0x18(flags.Data(), nullptr), 1u);
        EXPECT_EQ(g_accountCliRecvSeam.Get()->msg0x1d(skills.Data(), nullptr), 1u);
        EXPECT_EQ(Words(AccountCliGetUnlocks()->flagSet), (std::vector<u32>{1, 0, 5}));
        EXPECT_EQ(Words(AccountCliGetUnlockedSkills()), std::vector<u32>{0xFF});
    });
    EXPECT_EQ(s_seen[4].msg, UI_MSG_ACCOUNT_FLAGS_REPLACED);
    EXPECT_EQ(s_seen[5].msg, UI_MSG_UNLOCKED_SKILLS_REPLACED);
}

} // namespace acctcliunlock_test
