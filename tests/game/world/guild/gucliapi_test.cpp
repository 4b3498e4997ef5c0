/*
 * Checks the guild client's record table directly through its store and query calls, without
 * server messages. Each test stores records built by one helper and then reads them back by id or
 * GUID. The boundaries matter most: ids at the limits, texts that are too long, and the status
 * values at which tabard and hall appear. The table and the own guild are shared client state, so
 * the order of stores and resets within a test decides what the queries return.
 */
#include "tests/game/mission/mstestutil.h"

namespace gucliapi_test {

using namespace mstest;

// The name has 33 characters and the tag 5, both longer than the table keeps, so the tests see
// them cut to 31 and 4. GUID byte and status are the two things the tests vary.
GuildCliRecord Record(u8 guidByte, u32 status) {
    GuildCliRecord r = {};
    r.guid[0] = guidByte;
    r.name = u"A guild name that is far too long";
    r.tag = u"TAGGY";
    r.status = status;
    // Each word is its index plus one, so word 6 must read back as 7.
    for (u32 i = 0; i < GUILD_TABARD_WORDS; ++i) r.tabard[i] = i + 1;
    r.faction = 1;
    r.factionPoints = 500;
    r.standing = 11;
    r.statistic1 = 12;
    r.statistic3 = 13;
    r.territory = 3;
    return r;
}

TEST_F(ClientTest, GuildQueriesAnswerTheirDefaultsForMissingGuilds) {
    InContext([] {
        EXPECT_EQ(GuildCliGetName(5), nullptr);
        EXPECT_EQ(GuildCliGetTabard(5), nullptr);
        EXPECT_EQ(GuildCliGetTerritory(5), GUILD_TERRITORY_NONE);
        // Points starts at 1 so that the expected 0 has to be written by the call.
        u32 faction = 0, points = 1;
        GuildCliGetFaction(70000, &faction, &points);
        EXPECT_EQ(faction, GUILD_FACTION_NONE);
        EXPECT_EQ(points, 0u);
        EXPECT_EQ(GuildCliGetHallMapId(), MISSIONS);
        EXPECT_EQ(GuildCliGetMyName(), nullptr);
        // The limit itself is already out of range, and 0 is refused because queries use it for
        // the own guild or for nothing found.
        EXPECT_FALSE(GuildCliStoreGuild(GUILD_ID_LIMIT, Record(1, 20), true));
        EXPECT_FALSE(GuildCliStoreGuild(0, Record(1, 20), true));
    });
}

TEST_F(ClientTest, GuildRecordsCutTheirTextsAndShowTabardsFromStatus20) {
    InContext([] {
        ASSERT_TRUE(GuildCliStoreGuild(3, Record(1, 19), true));
        EXPECT_EQ(GuildCliGetTabard(3), nullptr);
        EXPECT_EQ(std::u16string(GuildCliGetName(3)).size(), 31u);
        EXPECT_EQ(std::u16string(GuildCliGetTag(3)), u"TAGG");
        ASSERT_TRUE(GuildCliStoreGuild(3, Record(1, 20), true));
        ASSERT_NE(GuildCliGetTabard(3), nullptr);
        EXPECT_EQ(GuildCliGetTabard(3)[6], 7u);
        EXPECT_EQ(GuildCliFindByGuid(Record(1, 0).guid), 3u);
        EXPECT_EQ(GuildCliFindByGuid(Record(2, 0).guid), 0u);
    });
}

TEST_F(ClientTest, ShortRecordOfAnotherGuildClearsTheSlotsStanding) {
    InContext([] {
        GuildCliRecord full = Record(1, 30);
        full.serverFlags = 3;
        ASSERT_TRUE(GuildCliStoreGuild(4, full, true));
        EXPECT_EQ(GuildCliGetMarkedGuildId(), 4u);
        EXPECT_TRUE(GuildCliHasServerFlagA(4));
        // The last argument false marks a short record. With the same GUID, standing, first
        // statistic and territory stay, but the third statistic drops to 0.
        GuildCliStoreGuild(4, Record(1, 30), false); // the same guild keeps them
        EXPECT_EQ(GuildCliGetStanding(4), 11u);
        EXPECT_EQ(GuildCliGetStatistic1(4), 12u);
        EXPECT_EQ(GuildCliGetStatistic3(4), 0u);
        EXPECT_EQ(GuildCliGetTerritory(4), 3u);
        GuildCliStoreGuild(4, Record(2, 30), false); // another guild in the slot
        EXPECT_EQ(GuildCliGetStanding(4), 0u);
        EXPECT_EQ(GuildCliGetStatistic1(4), 0u);
        EXPECT_EQ(GuildCliGetTerritory(4), GUILD_TERRITORY_NONE);
        EXPECT_FALSE(GuildCliHasServerFlagA(4));
        EXPECT_EQ(GuildCliFindByGuid(Record(1, 0).guid), 0u);
        EXPECT_EQ(GuildCliFindByGuid(Record(2, 0).guid), 4u);
    });
}

TEST_F(ClientTest, HallNeedsStatus40) {
    InContext([] {
        const u8 guid[16] = {9};
        GuildCliStoreGuild(6, Record(9, 39), true);
        GuildCliSetOwnGuild(6, guid, 5, 123);
        EXPECT_EQ(GuildCliGetHallMapId(), MISSIONS);
        // Storing the record again is enough: the map 123 was kept, and the status is checked when
        // the hall is asked for.
        GuildCliStoreGuild(6, Record(9, 40), true);
        EXPECT_EQ(GuildCliGetHallMapId(), 123u);
        EXPECT_EQ(GuildCliGetStatus(0), 40u); // 0 is the own guild
        EXPECT_EQ(GuildCliGetMyRank(), 5u);
    });
}

TEST_F(ClientTest, GuildResetsByTheMissionClient) {
    InContext([] {
        const u8 guid[16] = {9};
        MissionCliSetCharName(u"Me");
        GuildCliStoreGuild(6, Record(9, 40), true);
        GuildCliSetOwnGuild(6, guid, 5, 123);
        GuildCliSetTransferValue(77);
        EXPECT_EQ(std::u16string(GuildCliGetMyName()), u"Me");
        // The table's reset keeps the own guild's identity, not its id.
        g_missionGuildCliSeam.Get()->guildCliResetGuildTable();
        // The GUID survives this reset and the id does not, since ids belong to the table that was
        // emptied.
        EXPECT_EQ(GuildCliGetMyGuildId(), 0u);
        EXPECT_EQ(GuildCliGetName(6), nullptr);
        EXPECT_EQ(GuildCliGetMyGuildKey()[0], 9);
        EXPECT_EQ(g_missionGuildCliSeam.Get()->guildCliGetTransferValue(), 77u);
        g_missionGuildCliSeam.Get()->guildCliReset();
        EXPECT_EQ(GuildCliGetMyGuildKey()[0], 0);
        EXPECT_EQ(GuildCliGetTransferValue(), 0u);
        EXPECT_EQ(GuildCliGetMyName(), nullptr);
    });
    // Two resets and a store ran, yet this message may go out only once.
    EXPECT_EQ(Broadcasts(UI_MSG_GUILD_DATA_CHANGED).size(), 1u);
}

} // namespace gucliapi_test
