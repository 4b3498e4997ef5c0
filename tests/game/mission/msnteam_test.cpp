// The game map's parties and the game's result labels.
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msnteam.h"
#include "net/msg/msggamerecv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msnteam_test {

struct Label {
    std::u16string text;
    u32 colour;
};
// Filled by Recorder and read by the tests; being global, it outlives a test, so SetUp empties it.
inline std::vector<Label> s_labels;
inline u32 s_myParty = 0;

// Keeps its own copy of the text, so a test can compare it after the message has been handled.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_SHOW_LABEL) {
        const auto *label = (const UiMsgShowLabel *)data;
        s_labels.push_back({label->text, label->colour});
    }
    return 0;
}

// The second procedure answers the player's own party from s_myParty, so a test can change it
// after registration. The lambdas capture nothing, as they must to serve as plain function
// pointers.
inline const MissionPartyCliProcs s_party = {[] {}, [] { return s_myParty; }, [] { return false; },
                                             [] { return false; }, [] { return false; }};

// Lays out a message as the 32-bit words followed by a name field of room 16-bit characters. A
// shorter name is padded with zeros; a longer one would be written past the buffer, so the name
// must fit in room.
std::vector<u8> Record(std::initializer_list<u32> words, const std::u16string &name, u32 room) {
    std::vector<u8> rec(words.size() * 4 + room * 2);
    memcpy(rec.data(), std::data(words), words.size() * 4);
    memcpy(rec.data() + words.size() * 4, name.data(), name.size() * 2);
    return rec;
}

class MissionTeamTest : public testing::Test {
protected:
    // The order matters: the property context is made current before the frame system starts and
    // the mission context is fetched, and the recording frame can be created only once the frame
    // system runs.
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        FrameCoreStartup(800, 600, 1);
        FrameRegisterMessage(FrameCreate(0, 0, 1, Recorder, nullptr, nullptr), UI_MSG_SHOW_LABEL);
        g_missionPartyCliSeam.Register(&s_party);
        MissionTeamRegister();
        MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
        s_labels.clear();
        s_myParty = 0;
    }
    // Undoes SetUp: the seams are emptied and the frames shut down while the property context is
    // still current, and only then is it destroyed.
    void TearDown() override {
        g_msnTeamRecvSeam.Register(nullptr);
        g_missionPartyCliSeam.Register(nullptr);
        FrameCoreShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Goes through the receive seam, as a server message would, so MissionTeamRegister must have
    // run. The first word repeats the message number: 428 is 0x1ac.
    static void AddParty(u32 party, u32 token, u32 flags, u32 colour, const std::u16string &name) {
        auto rec = Record({428, party, token, flags, colour, 2}, name, TEAM_NAME_CHARS);
        g_msnTeamRecvSeam.Get()->msg0x1ac(rec.data(), nullptr);
    }
    static void ResultLabel(u32 kind, u32 token) {
        u32 rec[3] = {399, kind, token};
        MissionTeamOnResultLabel(rec, nullptr);
    }
    PropContext *m_context = nullptr;
};

TEST_F(MissionTeamTest, PartiesOfOneTokenKeepTheirOrder) {
    AddParty(3, 0x11, 0, 1, u"a");
    AddParty(5, 0x22, TEAM_PARTY_FLAG_ACCOUNT, 2, u"b");
    AddParty(4, 0x11, 0, 1, u"c");
    AddParty(4, 0x33, 0, 1, u"again"); // a party id the server adds twice changes nothing
    EXPECT_EQ(MissionCliTeamGetPartyCount(), 3u);
    // The index counts only parties of the given token: party 5, added between 3 and 4, is passed
    // over, and an index past the last one answers 0.
    EXPECT_EQ(MissionCliTeamGetParty(0x11, 0), 3u);
    EXPECT_EQ(MissionCliTeamGetParty(0x11, 1), 4u);
    EXPECT_EQ(MissionCliTeamGetParty(0x11, 2), 0u);
    EXPECT_TRUE(MissionCliValidateTeam(0x22));
    // Token 0x33 came only with the repeated party 4, so it must not have become a team.
    EXPECT_FALSE(MissionCliValidateTeam(0x33));
    EXPECT_EQ(MissionCliPartyGetTerritory(9), TEAM_TERRITORY_NONE);
    // Account information for a party without the flag is refused; with it, the values answer.
    auto account = Record({427, 3, 7, 8}, u"acct", TEAM_NAME_CHARS);
    g_msnTeamRecvSeam.Get()->msg0x1ab(account.data(), nullptr);
    EXPECT_EQ(MissionCliPartyGetValue1(3), 0u);
    account = Record({427, 5, 7, 8}, u"acct", TEAM_NAME_CHARS);
    g_msnTeamRecvSeam.Get()->msg0x1ab(account.data(), nullptr);
    EXPECT_EQ(MissionCliPartyGetValue2(5), 8u);
    EXPECT_EQ(MissionCliPartyGetTabard(5), nullptr);
}

TEST_F(MissionTeamTest, ResultLabelsFollowTheTeamAndTheObserver) {
    // Both teams get colour 0, on which the observer's label at the end depends.
    AddParty(1, 0x11, 0, 0, u"own");
    AddParty(2, 0x22, 0, 0, u"other");
    // Party 1 carries token 0x11, which makes that the player's own team and 0x22 another one.
    s_myParty = 1;
    ResultLabel(0, 0x22); // another team's defeat notice shows nothing
    EXPECT_TRUE(s_labels.empty());
    ResultLabel(0, 0x11);
    ResultLabel(2, 0x22);
    ResultLabel(7, 0x22);
    // Stops the test here if a label is missing, since the lines below index the list.
    ASSERT_EQ(s_labels.size(), 3u);
    EXPECT_EQ(s_labels[0].text, std::u16string(TextEncodeId(2628)));
    EXPECT_EQ(s_labels[0].colour, 0xFFFF0000u);
    EXPECT_EQ(s_labels[1].text, std::u16string(TextEncodeId(2631)));
    EXPECT_EQ(s_labels[1].colour, 0xFFFF0000u);
    EXPECT_EQ(s_labels[2].colour, 0xFFFFFFFFu);
    // Observing, a team of colour 0 shows the named text in green.
    MissionCliGetContext()->playerFlags |= 0x10;
    // The same call gave text 2631 in red above; only the player flag has changed since.
    ResultLabel(2, 0x22);
    ASSERT_EQ(s_labels.size(), 4u);
    EXPECT_EQ(s_labels[3].text,
              std::u16string(TextEncode(2632, {TextParamCoded(TEXT_PARAM_CODED1, TextEncodeId(3))})));
    EXPECT_EQ(s_labels[3].colour, 0xFF00FF00u);
}

} // namespace msnteam_test
