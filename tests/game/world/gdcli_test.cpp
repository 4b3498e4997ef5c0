/*
 * Drives the client's gadget handlers with hand-built message records and checks what they tell
 * the map, the agent views and the interface. A record built by Rec goes through Receive, which
 * picks the handler by message id; the recording tables turn the resulting calls into lines of
 * s_calls, while interface messages reach Recorder and land in s_seen. Both lists are global and
 * emptied before each fixture test, and a test empties s_calls again once its setup calls are out
 * of the way. Handlers exist only after GadgetCliRegister, so it runs before any Receive. The last
 * test needs no fixture and calls the map table's defaults directly.
 */
#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/mapdata.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msnteam.h"
#include "game/world/gadget/gdcliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/agent/agtest.h"
#include "tests/game/world/gdrecord.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace gdcli_test {

using gdrecord::s_av;
using gdrecord::s_calls;
using gdrecord::s_map;

// One interface message, with its numbers and text copied out so that they can be checked after
// the message's own data is gone.
struct Seen {
    u32 msg;
    std::vector<u32> words;
    std::u16string text;
};
inline std::vector<Seen> s_seen;

// Stores the two messages under test and answers them with 0; the rest go on to the base
// procedure, which the frame still needs for its ordinary messages.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_GADGET_NOTICE: {
        auto *m = (const UiMsgGadgetNotice *)data;
        s_seen.push_back({hdr.msgId, {m->value}, m->text});
        return 0;
    }
    case UI_MSG_OPEN_NPC_INTERACT: {
        auto *m = (const UiMsgOpenNpcInteract *)data;
        // The third word tells whether there was a text pointer at all, because null and an empty
        // text would both be stored as an empty string.
        s_seen.push_back({hdr.msgId, {m->source, m->value, m->text != nullptr}, m->text ? m->text : u""});
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A record of the game channel: words, and strings at their full room.
class Rec {
public:
    // The id is the first word of a record, where Receive reads it back.
    explicit Rec(u32 id) { U32(id); }
    Rec &U32(u32 v) {
        m_words.push_back(v);
        return *this;
    }
    // Writes a fixed field of room units, zero-filled. The text is cut to room - 1 units so a
    // terminator remains, and an odd room is padded by one unit to end on a whole word: room 32
    // takes 16 words, room 5 takes 6 units or 3 words.
    Rec &Str(u32 room, const std::u16string &text) {
        std::vector<char16_t> field(room + (room & 1), 0);
        for (size_t i = 0; i < text.size() && i + 1 < room; ++i) field[i] = text[i];
        const u32 *w = (const u32 *)field.data();
        m_words.insert(m_words.end(), w, w + field.size() / 2);
        return *this;
    }
    // The pointer holds until the next U32 or Str, which may move the words.
    const void *Data() const { return m_words.data(); }

private:
    std::vector<u32> m_words;
};

// Gives each test its own prop context, recording seams and a frame that listens for the two
// interface messages. The receive tables are filled by GadgetCliRegister and emptied in TearDown.
class GadgetTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        ASSERT_TRUE(AgentSetWorldDims(-50000, -50000, 50000, 50000));
        g_agentMapSeam.Register(&agtest::s_stubMap);
        g_gadgetMapSeam.Register(&s_map);
        g_gadgetAvSeam.Register(&s_av);
        GadgetCliRegister();
        FrameCoreStartup(800, 600, 1);
        u32 frame = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        FrameRegisterMessage(frame, UI_MSG_GADGET_NOTICE);
        FrameRegisterMessage(frame, UI_MSG_OPEN_NPC_INTERACT);
        s_calls.clear();
        s_seen.clear();
    }
    // The seams are globals that outlive the test, so each is set back to null. The context stops
    // being the current one before it is destroyed, so nothing is left pointing at it.
    void TearDown() override {
        FrameCoreShutdown();
        g_gdCliApiRecvSeam.Register(nullptr);
        g_gadgetRecvSeam.Register(nullptr);
        g_gdCliBaseRecvSeam.Register(nullptr);
        g_gadgetMapSeam.Register(nullptr);
        g_gadgetAvSeam.Register(nullptr);
        g_agentMapSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Delivers a record as the channel would, but picks the handler itself. The table runs from
    // message 262 (0x106) to 276 (0x114), so 269 takes index 7, msg0x10d. Message 265 has no
    // handler and fails the assertion.
    static void Receive(const Rec &rec) {
        u32 id;
        memcpy(&id, rec.Data(), 4);
        const GdCliApiRecvProcs *api = g_gdCliApiRecvSeam.Get();
        MsgHandler handlers[] = {api->msg0x106,
                                 api->msg0x107,
                                 api->msg0x108,
                                 nullptr,
                                 g_gadgetRecvSeam.Get()->msg0x10a,
                                 api->msg0x10b,
                                 api->msg0x10c,
                                 api->msg0x10d,
                                 api->msg0x10e,
                                 api->msg0x10f,
                                 api->msg0x110,
                                 api->msg0x111,
                                 api->msg0x112,
                                 g_gdCliBaseRecvSeam.Get()->msg0x113,
                                 api->msg0x114};
        ASSERT_TRUE(id >= 262 && id <= 276 && handlers[id - 262]) << id;
        // A handler returns 1 even when it ignores the content, such as an unknown agent or a
        // refused kind; tests see a refusal by the missing effect.
        EXPECT_EQ(handlers[id - 262](rec.Data(), nullptr), 1u);
    }
    // Message 262 defines a kind: its id, model file, flags, scale and a name of 32 units. Model
    // file and scale are fixed so that tests can look for them.
    static void Define(u32 gadget, u32 flags, const std::u16string &name) {
        Receive(Rec(262).U32(gadget).U32(0x1234).U32(flags).U32(150).Str(32, name));
    }
    // The gadget kind travels as the definition's value. Definition 2 gives a gadget record, while
    // 3 gives none. Agents stand 100 apart, well inside the world's bounds.
    static void CreateAgent(u32 agent, u32 def, u32 gadget) {
        agtest::CreateMsg msg;
        msg.agent = agent;
        msg.def = def;
        msg.defValue = gadget;
        msg.x = (float)agent * 100;
        agtest::Create(msg);
    }
    // A missing name becomes a visible marker, so it can't be mistaken for an empty one.
    static std::u16string Name(u32 agent) {
        const wchar *name = GadgetCliGetName(agent);
        return name ? name : u"<null>";
    }
    // Owned by the fixture from SetUp to TearDown.
    PropContext *m_context = nullptr;
};

TEST_F(GadgetTest, KindsGrowTheTableAndKeepTheirNames) {
    // Defining kind 40 in an empty table grows it to 41 entries, and the 40 skipped ones stay
    // zero.
    Define(40, 0, u"Lever");
    ASSERT_EQ(GadgetCliGetEntryCount(), 41u);
    for (u32 id = 0; id < 40; ++id) EXPECT_EQ(GadgetCliGetEntry(id)->modelFileId, 0u);
    EXPECT_EQ(GadgetCliGetEntry(40)->modelFileId, 0x1234u);
    EXPECT_EQ(GadgetCliGetEntry(40)->scale, 150u);
    Define(40, 0, u""); // an empty name keeps the old one
    EXPECT_EQ(std::u16string(GadgetCliGetEntry(40)->name), u"Lever");
    Define(GADGET_ID_LIMIT, 0, u"Huge"); // refused
    EXPECT_EQ(GadgetCliGetEntryCount(), 41u);

    // Kind 3 lies within the 41 entries, so agent 8 gets a record and a view although the kind was
    // never defined; kind 99 lies beyond them.
    CreateAgent(7, 2, 40);
    CreateAgent(8, 2, 3);  // a kind without a name
    CreateAgent(9, 2, 99); // an undefined kind: no record, ignored
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create 7 40", "create 8 3"}));
    EXPECT_EQ(Name(7), u"Lever");
    EXPECT_EQ(Name(8), u"<null>");
    EXPECT_EQ(Name(9), u"<null>");
    // An agent's own name goes before its kind's, and an empty one leaves the earlier name in
    // place.
    Receive(Rec(274).U32(7).Str(32, u"Old lever"));
    Receive(Rec(274).U32(7).Str(32, u""));
    EXPECT_EQ(Name(7), u"Old lever");
    // Agents made after message 263 get no view; those made before keep theirs.
    Receive(Rec(263).U32(40));
    CreateAgent(10, 2, 40);
    CreateAgent(11, 3, 40); // definition 3: no record
    s_calls.clear();
    for (u32 agent : {7u, 10u, 11u, 9u}) Receive(Rec(273).U32(agent).U32(4));
    EXPECT_EQ(s_calls, std::vector<std::string>{"color 7 4"});
    // Agent 10 had no view to destroy, so the line of agent 7 stays the last.
    agtest::Recv(33, {7});
    agtest::Recv(33, {10});
    EXPECT_EQ(s_calls.back(), "destroy 7");
}

// Bit 0 of the state picks open or close, and open carries the whole word: 0x21 gives "open 5 33".
// Bit 0x20 drives the mark, which is told as it goes on and then off; the third message finds it
// still off and brings no mark line.
TEST_F(GadgetTest, StatesMarksLaunchesAndTeams) {
    Define(1, 0, u"Gate");
    CreateAgent(5, 2, 1);
    s_calls.clear();
    Receive(Rec(276).U32(5).U32(0x21));
    Receive(Rec(276).U32(5).U32(0x01));
    Receive(Rec(276).U32(5).U32(0x00));
    Receive(Rec(268).U32(5));
    Receive(Rec(275).U32(5).U32(3));     // no such team in this game: ignored
    Receive(Rec(276).U32(99).U32(0x21)); // not an agent
    EXPECT_EQ(s_calls, (std::vector<std::string>{"open 5 33", "marked 5 1", "open 5 1", "marked 5 0",
                                                 "close 5 0", "launch 5"}));
}

// No kind or agent is made here: the first word after the id names the prop itself. In the
// sequence cases the last word v arrives as 2v + 1, so 3 gives 7 and 1 gives 3.
TEST_F(GadgetTest, PropMessages) {
    struct Case {
        Rec rec;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Rec(269).U32(12).U32(2).U32(3), {"sequence 12 1025477234 7"}},
        {Rec(269).U32(12).U32(14).U32(1), {"sequence 12 808890604 3"}},
        {Rec(269).U32(12).U32(26).U32(1), {}}, // no animation of that index
        {Rec(270).U32(12).U32(3), {"adjust 12 1"}},
        {Rec(270).U32(12).U32(0), {"restore 12 1", "restore 12 2"}},
        {Rec(271).U32(12).U32(1), {"textureProc 12 1 1"}},
        {Rec(271).U32(12).U32(0), {"textureProc 12 0 0"}},
        {Rec(272).U32(12).U32(4).U32(5),
         {"pathPlane 12 0 1", "sight 12 1", "pathPlane 12 2 0", "sight 12 2"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Emptied for each case, so that an empty expectation proves no call was made.
        s_calls.clear();
        Receive(cases[i].rec);
        EXPECT_EQ(s_calls, cases[i].calls);
    }
}

// Message 266 appends to a collected text, and 267 sends that text and empties it, which is why
// the second opening carries null. The notice of message 264 goes out at once and doesn't enter
// the collected text.
TEST_F(GadgetTest, DialoguePartsJoinUntilOpened) {
    Receive(Rec(264).U32(9).Str(122, u"notice"));
    Receive(Rec(266).Str(122, u"Pull the "));
    Receive(Rec(266).Str(122, u"lever?"));
    Receive(Rec(267).U32(77));
    Receive(Rec(267).U32(78));
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].text, u"notice");
    EXPECT_EQ(s_seen[1].words, (std::vector<u32>{0, 77, 1}));
    EXPECT_EQ(s_seen[1].text, u"Pull the lever?");
    EXPECT_EQ(s_seen[2].words, (std::vector<u32>{0, 78, 0})); // nothing collected: null
}

// The map calls a prop's team colouring with (texture, the team token as its parameter, whether the texture
// is blit slot 2); slot 2 takes the party's guild tabard through the composites, in the party's colour. The
// map may call it long after the message, so a team the game no longer has leaves the texture alone.
TEST_F(GadgetTest, PropsTakeTheirTeamsTabardOnBlitSlotTwo) {
    struct Painted {
        std::vector<u32> words;
        u32 color;
    };
    // Static because the lambda below becomes a plain function pointer and can't capture; it is
    // cleared so that a repeated run starts empty.
    static std::vector<Painted> s_painted;
    s_painted.clear();
    static const GadgetCompositeProcs s_composite = {
        [](HGrTexture, const MissionTeamTabard *tabard, u32 color) {
            s_painted.push_back({std::vector<u32>(tabard->words, tabard->words + 7), color});
        }};
    g_gadgetCompositeSeam.Register(&s_composite);
    MissionTeamRegister();
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    // Parties 5 (team 0x77, colour 3) and 6 (team 0x79, no colour), both with a guild tabard.
    for (const std::array<u32, 3> &partyColor :
         {std::array<u32, 3>{5, 0x77, 3}, std::array<u32, 3>{6, 0x79, 0}}) {
        // Zero-filled, so the name after the six words is empty. The party's record goes first
        // because the guild's record refers to the party by its id.
        std::vector<u8> party(6 * 4 + TEAM_NAME_CHARS * 2);
        const u32 partyWords[] = {428,           partyColor[0],
                                  partyColor[1], TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_TABARD,
                                  partyColor[2], 2};
        memcpy(party.data(), partyWords, sizeof(partyWords));
        g_msnTeamRecvSeam.Get()->msg0x1ac(party.data(), nullptr);
        std::vector<u8> guild(11 * 4 + (TEAM_GUILD_NAME_CHARS + 6) * 2);
        // The seven words 1 to 7 after the party id are the tabard, and they must reach the
        // composite unchanged.
        const u32 guildWords[] = {429, partyColor[0], 1, 2, 3, 4, 5, 6, 7, 0, 0};
        memcpy(guild.data(), guildWords, sizeof(guildWords));
        g_msnTeamRecvSeam.Get()->msg0x1ad(guild.data(), nullptr);
    }

    // The recording composite ignores the texture, so null will do. Token 0x77 leads to party 5
    // and so to colour 3.
    GadgetCliColorPropTexture(nullptr, 0x77, true);
    ASSERT_EQ(s_painted.size(), 1u);
    EXPECT_EQ(s_painted[0].words, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(s_painted[0].color, 3u);
    GadgetCliColorPropTexture(nullptr, 0x79, false); // slot 1: only the party colour, none here
    GadgetCliColorPropTexture(nullptr, 0x78, true);  // no such team
    MissionCliGetContext()->mapKind = MISSION_MAP_OUTPOST;
    GadgetCliColorPropTexture(nullptr, 0x77, true); // no game map
    // The count is still one, so none of the three calls since has painted.
    EXPECT_EQ(s_painted.size(), 1u);
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    // TearDown doesn't touch these two seams, so the test that filled them empties them.
    g_msnTeamRecvSeam.Register(nullptr);
    g_gadgetCompositeSeam.Register(nullptr);
}

// The seam's defaults reach the current map's front ends; between maps (no current map) they do nothing.
TEST(GadgetMapDefaults, WithoutAMapNothingHappens) {
    ASSERT_EQ(MapGetCurrent(), nullptr);
    // Takes the default table itself, whatever is registered at the time. There is nothing to
    // compare afterwards: the test passes if each call returns with no current map.
    const GadgetMapProcs &map = g_gadgetMapSeam.Defaults();
    const ConstColorShift shift{{1, 1, 0, 1, 1}};
    map.mapPlayPropSequence(7, 0x35E6AE29, 3);
    map.mapSetPropColorAdjust(7, &shift);
    map.mapRestorePropTexture(7, 1);
    map.mapSetPropTextureProc(7, 5, GadgetCliColorTeamTexture);
    map.mapSetPropPathPlane(7, 0, 1);
    map.mapSetSightPlacementState(7, 2);
}

} // namespace gdcli_test
