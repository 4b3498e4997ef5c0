/*
 * Checks which pictures a map location's tag is built from, and its name style, name colour, icon
 * and hit test. Rows, mission bits, status, hard mode and the active quest live in one Fake, which
 * a row source and three registered seams read at the moment of each call. A test therefore
 * changes the Fake and asks again, without registering anything anew. State carries over from one
 * step to the next within a test, so the order of the steps matters.
 */
#include "game/ui/game/map/gmmaptag.h"

#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/uiseam.h"

#include <gtest/gtest.h>

#include <vector>

namespace gmmaptag_test {

// Mission rows of the test's own and stand-ins of the character, party and game view answering from them.
struct Fake {
    std::vector<ConstMissionClientData> rows;
    // Every map starts unlocked while the other sets start empty, so a mission counts as not
    // completed until a test sets its bit.
    std::vector<u32> unlocked = std::vector<u32>(28, ~0u), completed = std::vector<u32>(28),
                     bonus = std::vector<u32>(28), completedHard = std::vector<u32>(28),
                     bonusHard = std::vector<u32>(28), hardWon = std::vector<u32>(28);
    // MISSIONS as the quest map stands for no active quest.
    u32 status = 0, statusHard = 0, hard = 0, questMap = MISSIONS;
};
Fake *s_fake;

const ConstMissionClientData *Row(u32 mapId) {
    return &s_fake->rows.at(mapId);
}
// The icon kind comes from the same row that Row hands out, so setting a row's kind changes both
// answers together.
u32 Kind(u32 mapId) {
    return s_fake->rows.at(mapId).kind;
}
// The bit-set callbacks share one signature and have no context argument, so each set needs a
// function of its own. The vector is looked up at call time, which lets a later Set show in the
// next query.
#define WORDS(name, member)                                                                                  \
    void name(const u32 **words, u32 *count) {                                                               \
        *words = s_fake->member.data();                                                                      \
        *count = (u32)s_fake->member.size();                                                                 \
    }
WORDS(Unlocked, unlocked)
WORDS(Completed, completed)
WORDS(Bonus, bonus)
WORDS(CompletedHard, completedHard)
WORDS(BonusHard, bonusHard)
WORDS(HardWon, hardWon)
u32 Status(u32) {
    // One status serves all maps, whatever id is asked for; a test sets it just before the
    // location it concerns.
    return s_fake->status;
}
u32 StatusHard(u32) {
    return s_fake->statusHard;
}
u32 Hard() {
    return s_fake->hard;
}
bool Quest(u32 *questId, float *, u32 *mapId) {
    *questId = 3;
    *mapId = s_fake->questMap;
    return s_fake->questMap != MISSIONS;
}

// Sets or clears the bit of one map: id 300 is bit 12 of word 9.
void Set(std::vector<u32> &bits, u32 id, bool on) {
    if (on)
        bits[id / 32] |= 1u << (id % 32);
    else
        bits[id / 32] &= ~(1u << (id % 32));
}

class GmMapTag : public testing::Test {
protected:
    void SetUp() override {
        for (u32 id = 0; id < MISSIONS; ++id) {
            ConstMissionClientData row = *ConstMissionGetClientData(id);
            // Flags, successor, position and world are levelled, but kind and side keep their
            // table values. A test that depends on either must set it itself.
            row.flags = 0;
            row.successor = MISSIONS;
            row.x = row.y = 100;
            row.world = 0;
            m_fake.rows.push_back(row);
        }
        s_fake = &m_fake;
        GmMapSetRowSource(Row);
        // Starting from the defaults keeps the entries not named here callable. The seams receive
        // the address of a member, so the tables live as long as the fixture does.
        m_char = g_gameCharCliSeam.Defaults();
        m_char.charCliGetUnlockBits = Unlocked;
        m_char.charCliMissionsCompleted = Completed;
        m_char.charCliMissionsBonus = Bonus;
        m_char.charCliMissionsCompletedHard = CompletedHard;
        m_char.charCliMissionsBonusHard = BonusHard;
        m_char.charCliGetHardModeBitSet = HardWon;
        m_char.charCliMissionGetStatus = Status;
        m_char.charCliMissionGetStatusHard = StatusHard;
        m_char.charCliQuestGetActive = Quest;
        g_gameCharCliSeam.Register(&m_char);
        m_party = g_uiPartyCliSeam.Defaults();
        m_party.partyCliIsHardMode = Hard;
        g_uiPartyCliSeam.Register(&m_party);
        m_view = g_uiGameViewSeam.Defaults();
        m_view.gmApiGetMissionIconKind = Kind;
        g_uiGameViewSeam.Register(&m_view);
    }
    void TearDown() override {
        // The row source and the seams are released before the fixture's members, which they read,
        // are destroyed.
        GmMapSetRowSource(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_uiPartyCliSeam.Register(nullptr);
        g_uiGameViewSeam.Register(nullptr);
    }
    // Builds the tokens and returns them in drawing-list order, so the expected sets check
    // sequence too. In those sets the second number is the image list, the third the image and the
    // last whether it pulses.
    std::vector<GmMapImageToken> Images(u32 mapId, u32 zoomedOut, u32 hover = 0) {
        TArray<GmMapImageToken> set;
        GmMapLocationTagBuildImages(mapId, zoomedOut, hover, &set);
        for (u32 i = 0; i < set.Count(); ++i) {
            // Only list tokens index into the location image lists; for them every test also
            // checks that the image exists in its list.
            if (set[i].imageTokenType != IMAGE_TOKEN_TYPE_LIST) continue;
            EXPECT_LT(set[i].imageIndex, GmMapLocationImageCount(set[i].imageListIndex)) << mapId;
        }
        return std::vector<GmMapImageToken>(set.Ptr(), set.Term());
    }
    ConstMissionClientData &At(u32 id) { return m_fake.rows[id]; }
    Fake m_fake;
    GameCharCliProcs m_char;
    UiPartyCliProcs m_party;
    UiGameViewProcs m_view;
};

using Tokens = std::vector<GmMapImageToken>;

TEST_F(GmMapTag, ZoomedOutIcons) {
    At(200).kind = 4;
    EXPECT_EQ(Images(200, 1), (Tokens{{3, 1, 15, 0}}));
    // The id picks one of five pictures from 10 on: 201 gives 11, 202 gives 12 and 203 gives 13.
    for (u32 id : {201u, 202u, 203u}) {
        At(id).kind = 1;
        EXPECT_EQ(Images(id, 1), (Tokens{{3, 1, 10 + id % 5, 0}})) << id;
    }
    At(204).kind = 5; // a mission not yet completed pulses its second picture
    EXPECT_EQ(Images(204, 1), (Tokens{{3, 1, 4, 0}, {3, 2, 4, 1}}));
    At(205).kind = 16;
    EXPECT_TRUE(Images(205, 1).empty());
    At(206).flags = GM_MAP_ROW_PORT_LIST;
    // Hover selects image 1 of the port's list.
    EXPECT_EQ(Images(206, 1, 1), (Tokens{{3, 4, 1, 0}}));
}

TEST_F(GmMapTag, MissionCompletionInNormalAndHardMode) {
    At(300).kind = 5;
    Set(m_fake.completed, 300, true);
    Set(m_fake.bonus, 300, true);
    EXPECT_EQ(Images(300, 0), (Tokens{{3, 10, 0, 0}, {3, 9, 0, 0}, {3, 7, 0, 0}})) << "nothing pulses";
    // With both bits cleared the mission is open again: list 8 pulses, and hover changes only the
    // image of list 7.
    Set(m_fake.bonus, 300, false);
    Set(m_fake.completed, 300, false);
    EXPECT_EQ(Images(300, 0, 1), (Tokens{{3, 7, 1, 0}, {3, 8, 0, 1}}));

    // Hard mode swaps in lists 50 to 55, and leaving it swaps them back.
    m_fake.hard = 1;
    EXPECT_EQ(Images(300, 0), (Tokens{{3, 50, 0, 0}, {3, 51, 0, 1}}));
    Set(m_fake.completedHard, 300, true);
    Set(m_fake.bonusHard, 300, true);
    EXPECT_EQ(Images(300, 0), (Tokens{{3, 53, 0, 0}, {3, 52, 0, 0}, {3, 55, 0, 0}}));
    // The hard-mode bits are still set here, yet the answer is that of an open mission, so each
    // mode reads its own sets.
    m_fake.hard = 0;
    EXPECT_EQ(Images(300, 0), (Tokens{{3, 7, 0, 0}, {3, 8, 0, 1}}));
}

TEST_F(GmMapTag, WorldRules) {
    // The contested world: a faction's ring, status marks.
    At(400).world = 2;
    At(400).kind = 5;
    At(400).side = 1;
    m_fake.status = 2;
    EXPECT_EQ(Images(400, 0),
              (Tokens{{3, 16, 0, 0}, {0, 58, 0, 0}, {1, 58, 0, 0}, {3, 18, 0, 0}, {3, 19, 0, 0}}));
    // Without a side the ring and its two companion tokens disappear.
    At(400).side = MISSION_SIDE_NONE;
    At(400).kind = 10;
    EXPECT_EQ(Images(400, 0, 1), (Tokens{{3, 22, 1, 0}}));
    m_fake.hard = 1;
    // The normal status is still 2 at this point; hard mode takes its marks from the separate hard
    // status.
    m_fake.statusHard = 3;
    At(400).kind = 6;
    EXPECT_EQ(Images(400, 0), (Tokens{{3, 52, 0, 0}, {3, 53, 0, 0}, {3, 54, 0, 0}, {3, 55, 0, 0}}));
    m_fake.hard = 0;
    // Worlds 4 and 5.
    At(401).world = 4;
    At(401).kind = 5;
    // Status 0 gives a pulsing second token in world 4, while status 1 below gives two steady ones
    // in world 5.
    m_fake.status = 0;
    EXPECT_EQ(Images(401, 0), (Tokens{{3, 30, 0, 0}, {3, 24, 0, 1}}));
    At(401).world = 5;
    m_fake.status = 1;
    EXPECT_EQ(Images(401, 0), (Tokens{{3, 39, 0, 0}, {3, 40, 0, 0}}));
    At(401).kind = 1;
    EXPECT_EQ(Images(401, 0), (Tokens{{2, 0, 0, 0}}));
    At(401).world = 7;
    EXPECT_EQ(Images(401, 0, 1), (Tokens{{2, 0, 1, 0}}));
    // Special locations.
    At(374).flags = GM_MAP_ROW_SUCCESSOR;
    // Only the second token follows hover: list 28 shows image 1, list 27 stays at image 0.
    EXPECT_EQ(Images(374, 1, 1), (Tokens{{3, 27, 0, 0}, {3, 28, 1, 0}}));
    At(757).flags = GM_MAP_ROW_SUCCESSOR;
    EXPECT_EQ(Images(757, 0), (Tokens{{3, 45, 0, 0}}));
    // Hard-mode locations of kind 2: the picture tells whether hard mode was won there.
    At(402).kind = 2;
    EXPECT_TRUE(Images(402, 0).empty());
    m_fake.hard = 1;
    EXPECT_EQ(Images(402, 0), (Tokens{{3, 49, 1, 0}}));
    // The index runs opposite to the bit: image 1 until hard mode is won, image 0 afterwards.
    Set(m_fake.hardWon, 402, true);
    EXPECT_EQ(Images(402, 0), (Tokens{{3, 49, 0, 0}}));
}

TEST_F(GmMapTag, NameIconAndColour) {
    At(500).kind = 0;
    EXPECT_TRUE(GmMapLocationTagHasName(500));
    EXPECT_EQ(GmMapLocationTagNameStyle(500), 8u);
    EXPECT_TRUE(GmMapLocationTagWantsIcon(500));
    At(501).kind = 14; // no bit 2: no name
    EXPECT_FALSE(GmMapLocationTagHasName(501));
    EXPECT_FALSE(GmMapLocationTagWantsIcon(501));
    At(502).kind = 2;
    At(502).flags = 0x10000000;
    EXPECT_EQ(GmMapLocationTagNameStyle(502), 7u);
    EXPECT_FALSE(GmMapLocationTagWantsIcon(502));
    // Hard mode gives the kind 2 location its icon, but wanting an icon does not make it hit: the
    // hit test still fails. Hard mode stays on for the rest of this test.
    m_fake.hard = 1;
    EXPECT_TRUE(GmMapLocationTagWantsIcon(502));
    EXPECT_FALSE(GmMapLocationTagHitTest(502, 0));

    // Colour 0 means that the name style's own colour applies.
    EXPECT_EQ(GmMapLocationTagNameColor(500), 0u);
    m_fake.questMap = 500;
    EXPECT_EQ(GmMapLocationTagNameColor(500), GM_MAP_TAG_NAME_QUEST_COLOR);
    // A quest on map 837 highlights the name of location 17, so the quest's map id is not simply
    // compared with the tag's.
    m_fake.questMap = 837;
    EXPECT_EQ(GmMapLocationTagNameColor(17), GM_MAP_TAG_NAME_QUEST_COLOR);
    EXPECT_EQ(GmMapLocationTagNameColor(500), 0u) << "back to the style colour when the quest changes";

    EXPECT_TRUE(GmMapLocationTagHitTest(500, 0));
    EXPECT_FALSE(GmMapLocationTagHitTest(500, 1));
    // The same location that just refused a hit with argument 1 accepts it once its row has the
    // port-list flag.
    At(500).flags = GM_MAP_ROW_PORT_LIST;
    EXPECT_TRUE(GmMapLocationTagHitTest(500, 1));
}

TEST_F(GmMapTag, ImageListsMatchTheirLayouts) {
    EXPECT_EQ(GmMapLocationImageCount(1), 16u);
    EXPECT_EQ(GmMapLocationImageCount(8), 1u);
    EXPECT_EQ(GmMapLocationImageListGet(57).artFile, 329778u);
    for (u32 list = 0; list < LOCATION_IMAGE_LISTS; ++list) {
        const GmMapLocationImageLayout &l =
            GmMapLocationImageLayoutGet(GmMapLocationImageListGet(list).layout);
        // Columns times rows must equal the stated image count; art of 64 x 64 with 16 x 16
        // images, for example, would need 4 * 4 = 16.
        EXPECT_EQ(l.artCX / l.imageCX * (l.artCY / l.imageCY), l.images) << list;
    }
}

} // namespace gmmaptag_test
