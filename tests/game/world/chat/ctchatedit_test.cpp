// The chat edit line's state: the history with its recall cursor, the whisper partners, the fragments and the
// whisper-name set with its broadcasts, in the clients' context.
#include "game/world/chat/ctchatedit.h"

#include "engine/text/text.h"
#include "game/world/friend/friendapi.h"
#include "game/world/guild/gucliint.h"
#include "tests/game/mission/mstestutil.h"

#include <string>
#include <vector>

namespace ctchatedit_test {

using namespace mstest;

namespace {

std::vector<std::u16string> s_sets; // each broadcast set, its coded names with their terminators

// The set the names make: each as text 8 with the name as its literal.
std::u16string SetOf(const std::vector<std::u16string> &names) {
    std::u16string set;
    for (const std::u16string &name : names) {
        set += TextEncode(8, {TextParamText(TEXT_PARAM_STR1, name.c_str())});
        set += u'\0';
    }
    return set;
}

i32 SetRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId != UI_MSG_CHAT_NAME_SET_CHANGED) return 0;
    TArray<wchar> set;
    ChatEditGetNameSet(&set);
    EXPECT_EQ(std::u16string((const wchar *)data, set.Count()), std::u16string(set.Ptr(), set.Count()));
    s_sets.push_back(std::u16string(set.Ptr(), set.Count()));
    return 0;
}

class ChatEditTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        FrameRegisterMessage(FrameCreate(0, 0, 1, SetRecorder, nullptr, nullptr),
                             UI_MSG_CHAT_NAME_SET_CHANGED);
        s_sets.clear();
        InContext([] {
            FriendListClear();
            ChatEditInit();
        });
    }
    void TearDown() override {
        InContext([] {
            FriendListClear();
            ChatEditShutdown();
            ChatEditDeactivate();
        });
        ClientTest::TearDown();
    }
    static std::u16string Text(const wchar *text) { return text ? std::u16string(text) : u"(none)"; }
};

TEST_F(ChatEditTest, TheHistoryKeepsFiftyLinesAndRecallsFromTheLastSent) {
    InContext([] {
        auto line = [](u32 i) {
            const std::string text = "line " + std::to_string(i);
            return std::u16string(text.begin(), text.end());
        };
        EXPECT_EQ(ChatEditGetLastEntry(), nullptr);
        for (u32 i = 1; i <= 51; ++i) {
            ChatEditAddHistory(line(i).c_str());
            ChatEditHistoryReset();
        }
        // Older and older, down to the second line sent, which stays shown.
        EXPECT_EQ(Text(ChatEditHistoryPrev()), line(51));
        std::u16string oldest;
        for (u32 i = 0; i < 60; ++i) oldest = Text(ChatEditHistoryPrev());
        EXPECT_EQ(oldest, line(2));
        // Newer from there up to the newest, then nothing.
        std::u16string newest;
        for (u32 i = 0; i < 49; ++i) newest = Text(ChatEditHistoryNext());
        EXPECT_EQ(newest, line(51));
        EXPECT_EQ(ChatEditHistoryNext(), nullptr);
        // The newest line, whatever the recall cursor points at.
        for (u32 i = 0; i < 3; ++i) ChatEditHistoryPrev();
        EXPECT_EQ(Text(ChatEditGetLastEntry()), line(51));
        ChatEditHistoryReset();
    });
    // Right after a send the newer key finds nothing; a recalled line sent unchanged is recalled first.
    struct Step {
        const char *what;
        const char16_t *send; // null: a key
        bool older;
        const char16_t *shown;
    };
    const Step steps[] = {
        {"send", u"one", false, nullptr},
        {"send", u"two", false, nullptr},
        {"send", u"three", false, nullptr},
        {"newer after a send", nullptr, false, u"(none)"},
        {"older from the newer key's place", nullptr, true, u"two"},
        {"older", nullptr, true, u"one"},
        {"send the recalled line", u"one", false, nullptr},
        {"older shows it first", nullptr, true, u"one"},
        {"the oldest stays", nullptr, true, u"one"},
        {"newer", nullptr, false, u"two"},
        {"send a new line", u"four", false, nullptr},
        {"older shows the new line", nullptr, true, u"four"},
    };
    InContext([&] {
        ChatEditInit();
        for (const Step &step : steps) {
            if (step.send) {
                // The chat window resets the cursor after every line it sends.
                ChatEditAddHistory(step.send);
                ChatEditHistoryReset();
                continue;
            }
            const wchar *shown = step.older ? ChatEditHistoryPrev() : ChatEditHistoryNext();
            EXPECT_EQ(Text(shown), step.shown) << step.what;
        }
    });
}

TEST_F(ChatEditTest, ARecalledLineSentUnchangedIsNotAddedTwice) {
    InContext([] {
        ChatEditAddHistory(u"alpha");
        ChatEditAddHistory(u"beta");
        EXPECT_EQ(Text(ChatEditHistoryPrev()), u"beta");
        EXPECT_EQ(Text(ChatEditHistoryPrev()), u"alpha");
        // Sent while recalled: the line before the cursor equals it, nothing is added.
        ChatEditAddHistory(u"alpha");
        ChatEditHistoryReset();
        EXPECT_EQ(Text(ChatEditHistoryPrev()), u"alpha");
        EXPECT_EQ(Text(ChatEditHistoryPrev()), u"alpha");
        EXPECT_EQ(Text(ChatEditHistoryNext()), u"beta");
        EXPECT_EQ(ChatEditHistoryNext(), nullptr);
    });
}

TEST_F(ChatEditTest, WhisperPartnersAndTheNameSet) {
    InContext([] {
        // Inactive: partners are not kept.
        ChatEditAddWhisperName(u"Early");
        EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
        ChatEditActivate();
        for (const char16_t *name : {u"P1", u"P2", u"P3", u"P4", u"P5", u"P6", u"P7", u"P8"})
            ChatEditAddWhisperName(name);
        EXPECT_EQ(Text(ChatEditGetLastWhisperName()), u"P8");
        // Known again: to the front, the set not rebuilt.
        const size_t sets = s_sets.size();
        ChatEditAddWhisperName(u"P3");
        EXPECT_EQ(Text(ChatEditGetLastWhisperName()), u"P3");
        EXPECT_EQ(s_sets.size(), sets);
        // The ninth replaces the least recent (P1); the set built before it moves lists it at P1's place.
        ChatEditAddWhisperName(u"P9");
        ASSERT_FALSE(s_sets.empty());
        EXPECT_EQ(s_sets.back(), SetOf({u"P3", u"P8", u"P7", u"P6", u"P5", u"P4", u"P2", u"P9"}));
        // Names equal in their first 20 characters are one partner.
        ChatEditAddWhisperName(u"ABCDEFGHIJKLMNOPQRSTone");
        ChatEditAddWhisperName(u"ABCDEFGHIJKLMNOPQRSTtwo");
        EXPECT_EQ(Text(ChatEditGetLastWhisperName()), u"ABCDEFGHIJKLMNOPQRSTone");
        // Friends with a status other than 0 are offered after the partners.
        FriendAdd(u"Pal Char", u"Pal", FRIEND_CATEGORY_LOCAL_A);
        ChatEditRefreshNames();
        EXPECT_EQ(s_sets.back(), SetOf({u"ABCDEFGHIJKLMNOPQRSTone", u"P9", u"P3", u"P8", u"P7", u"P6", u"P5",
                                        u"P4", u"Pal Char"}));
    });
}

TEST_F(ChatEditTest, GuildMembersToOfferJoinTheSetButNotThePlayer) {
    InContext([] {
        ChatEditActivate();
        MissionCliSetCharName(u"Me");
        const u8 guid[16] = {4};
        GuildCliRecord record = {};
        record.guid[0] = 4;
        GuildCliStoreGuild(4, record, true);
        GuildCliSetOwnGuild(4, guid, 5, 0);
        struct Member {
            const char16_t *name, *name2;
            u32 value3;
        };
        for (Member m : {Member{u"Ann", u"Ann Char", 1}, Member{u"Me", u"Me", 1},
                         Member{u"Bob", u"Bob Char", 0}, Member{u"Cid", u"", 2}}) {
            GuildMember fields = {};
            StrCopy(fields.name, m.name, GUILD_MEMBER_NAME_CHARS);
            StrCopy(fields.name2, m.name2, GUILD_MEMBER_NAME_CHARS);
            fields.memberValue3 = m.value3;
            GuildClient::RosterAddMember(fields);
        }
        ChatEditRefreshNames();
        ASSERT_FALSE(s_sets.empty());
        EXPECT_EQ(s_sets.back(), SetOf({u"Ann Char", u"Cid"}));
        GuildCliReset(); // the clients' context outlives the test
    });
}

TEST_F(ChatEditTest, NoBroadcastWhileBothSetsAreEmpty) {
    InContext([] {
        ChatEditActivate();
        ChatEditRefreshNames();
        EXPECT_TRUE(s_sets.empty());
        TArray<wchar> set;
        ChatEditGetNameSet(&set);
        EXPECT_EQ(set.Count(), 0u);
    });
}

TEST_F(ChatEditTest, FragmentsKeepTextAndFocus) {
    InContext([] {
        TArray<wchar> text;
        u32 focus = 9;
        ChatEditGetMessageFragment(&text, &focus);
        EXPECT_EQ(text.Count(), 1u);
        EXPECT_EQ(focus, 0u);
        ChatEditSetMessageFragment(u"half a line", 1);
        ChatEditSetWhisperFragment(u"Pa", 0);
        ChatEditGetMessageFragment(&text, &focus);
        EXPECT_EQ(std::u16string(text.Ptr()), u"half a line");
        EXPECT_EQ(focus, 1u);
        ChatEditGetWhisperFragment(&text, &focus);
        EXPECT_EQ(std::u16string(text.Ptr()), u"Pa");
        EXPECT_EQ(focus, 0u);
    });
}

TEST(ChatCopyCharacterNameTest, SuffixesInParenthesesOrBracketsGo) {
    struct Case {
        const char16_t *source;
        u32 chars;
        const char16_t *expected;
    };
    const Case cases[] = {
        {u"Two Words (guest)", 64, u"Two Words"},
        {u"Name [TAG] more", 64, u"Name"},
        {u"  Lead\tTab  ", 64, u"  Lead\tTab"},
        {u"(all suffix)", 64, u""},
        {u"Longer Name", 5, u"Long"},
        {u"", 8, u""},
    };
    for (const Case &c : cases) {
        wchar dest[64];
        ChatCopyCharacterName(dest, c.source, c.chars);
        EXPECT_EQ(std::u16string(dest), c.expected)
            << std::string(c.source, c.source + std::u16string(c.source).size());
    }
}

} // namespace

} // namespace ctchatedit_test
