/*
 * Drives the client's game transfers with server records, posted network events and direct
 * requests, then checks which calls, sends and broadcasts come out. A connect runs from a server
 * change (record 420) to a joinGame call, then to the posted join result, and last to the instance
 * record that describes the map. The transfer stays pending until the join result arrives, so the
 * order of these steps matters in each test. The reconnect tests also share a stored record, file
 * 11, which is written while connected and read back to rejoin.
 */
#include "tests/game/mission/mstestutil.h"

#include "base/rtl/crc.h"
#include "game/const/constmission.h"
#include "game/net/cli/gcevent.h"

namespace mscligame_test {

using namespace mstest;

// A map whose mission row allows rejoining (map type 2, 14 or 18), and one that does not.
u32 FindMap(bool rejoins) {
    // Takes the first map whose kind gives the wanted answer, so repeated calls with the same
    // argument name the same map.
    for (u32 map = 0; map < MISSIONS; ++map) {
        u32 type = ConstMissionGetClientData(map)->kind;
        if ((type == 2 || type == 14 || type == 18) == rejoins) return map;
    }
    // MISSIONS is one past the last map index, so a caller can tell "none found" from a real map.
    return MISSIONS;
}

// The struct is zeroed before the three fields are set, because ServerChange sends its raw bytes
// and unset ones would otherwise vary.
ExeAddr Address(u32 ip, u16 port) {
    ExeAddr a = {};
    a.family = EXE_ADDR_FAMILY_INET;
    a.address = ip;
    a.port = port;
    return a;
}

class TransferTest : public ClientTest {
protected:
    // The handlers are registered inside the client context that the base set-up prepares, hence
    // the order. Joined and EnterMapDone post events for these handlers.
    void SetUp() override {
        ClientTest::SetUp();
        InContext([] { MissionCliRegisterEvents(); });
    }
    // Builds record 420. The territory is cut to one byte before it is widened, so the default -3
    // travels as 0xFD, which is 253, and not as 0xFFFFFFFD.
    static Rec ServerChange(u32 map, u32 rejoin, u32 connectValue = 0x1234, i32 territory = -3) {
        Rec rec(420);
        ExeAddr a = Address(0x0100007F, 0x2A17);
        std::vector<u8> bytes((const u8 *)&a, (const u8 *)&a + sizeof(a));
        rec.Bytes(bytes).U32(connectValue).U32((u32)(u8)(i8)territory).U32(map).U32(rejoin).U32(5);
        return rec;
    }
    // Stands for the network layer's answer to joinGame. Error 0 makes the client connected; the
    // address is the one that ServerChange sends.
    static void Joined(u32 error) {
        GcJoinResult join = {};
        join.error = error;
        join.gameServer = Address(0x0100007F, 0x2A17);
        PostGcEvent(GC_EVENT_JOIN_GAME, join);
    }
    // Answers an enter-map request. The value 0xBEEF is a marker: the tests look for it as the
    // first word of joinGame on success and in word 7 of the result broadcast on an error.
    static void EnterMapDone(u32 error, u32 map) {
        GcEnterMapResult result = {};
        result.error = error;
        result.mapId = map;
        result.gameType = 5;
        result.value = 0xBEEF;
        result.gameServer = Address(0x0100007F, 0x2A17);
        PostGcEvent(GC_EVENT_ENTER_MAP, result);
    }
    // Connects to the map: server change, join, instance description.
    static void Enter(u32 map, u32 rejoin = 1) {
        Receive(ServerChange(map, rejoin));
        Joined(0);
        Receive(Instance(408, 7, map, MISSION_MAP_OUTPOST, 0));
    }
    // Returns an empty vector both for a file that can't be opened and for one without data, so
    // the tests use empty() to see that a file is gone.
    static std::vector<u8> ReadFile(u32 id) {
        std::vector<u8> out;
        InContext([&] {
            HFile file = FileOpenById(id, FILE_OPEN_READ, nullptr);
            // Leaves only the lambda; the function still returns the empty vector.
            if (!file) return;
            u32 bytes = 0;
            const u8 *data = (const u8 *)FileLockData(file, &bytes);
            // The bytes are copied out before the unlock, since the pointer belongs to the locked
            // file.
            if (data) out.assign(data, data + bytes);
            if (data) FileUnlockData(file, data);
            HandleClose(file);
        });
        return out;
    }
    static void WriteFile(u32 id, const std::vector<u8> &bytes) {
        InContext([&] {
            HFile file = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, bytes.data(), (u32)bytes.size());
            HandleClose(file);
        });
    }
};

TEST_F(TransferTest, JoinConnectsAndReportsTheLanguages) {
    Receive(ServerChange(FindMap(false), 0, 0x1234, 2));
    auto territory = Calls("setTerritory");
    ASSERT_EQ(territory.size(), 1u);
    EXPECT_EQ(territory[0].words[0], 2u);
    auto joins = Calls("joinGame");
    ASSERT_EQ(joins.size(), 1u);
    // The first four words repeat what the server change carried: connect value, map, address and
    // its closing 5.
    EXPECT_EQ(joins[0].words, (std::vector<u32>{0x1234, FindMap(false), 0x0100007F, 5, 0, 0}));
    ASSERT_EQ(Broadcasts(UI_MSG_GAME_TRANSFER_STARTED).size(), 1u);
    InContext([] { EXPECT_TRUE(MissionCliIsTransferPending()); });
    Joined(0);
    InContext([] {
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_FALSE(MissionCliIsTransferPending());
    });
    auto results = Broadcasts(UI_MSG_GAME_JOIN_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].words[0], 0u);
    EXPECT_TRUE(Sends(143).empty()); // the instance is not described yet
    Receive(Instance(408, 7, FindMap(false), MISSION_MAP_OUTPOST, 0));
    auto report = Sends(143);
    ASSERT_EQ(report.size(), 1u);
    // Record 392 was not received, so the 135 that PvP rules produce must not appear.
    EXPECT_TRUE(Sends(135).empty());
}

TEST_F(TransferTest, PvpRulesReportOnlyThatTheyHold) {
    // The rules arrive before any connection, so nothing can be sent yet; the 135 follows once the
    // join succeeds.
    Receive(Rec(392));
    EXPECT_TRUE(Sends(135).empty());
    Receive(ServerChange(FindMap(false), 0));
    Joined(0);
    EXPECT_EQ(Sends(135).size(), 1u);
    EXPECT_TRUE(Sends(143).empty());
    InContext([] { EXPECT_TRUE(MissionCliIsPvpRules()); });
}

TEST_F(TransferTest, ServerChangeDuringAConnectWaitsForIt) {
    // The connect values 1 and 2 tell the two changes apart. The second one makes no joinGame call
    // until the first has its result, and the pending flag is then still set for the second.
    Receive(ServerChange(FindMap(false), 0, 1));
    Receive(ServerChange(FindMap(false), 0, 2));
    EXPECT_EQ(Calls("joinGame").size(), 1u);
    Joined(0);
    auto joins = Calls("joinGame");
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[1].words[0], 2u);
    EXPECT_EQ(joins[1].words[5], 0u); // value B of a deferred transfer
    InContext([] { EXPECT_TRUE(MissionCliIsTransferPending()); });
}

TEST_F(TransferTest, EnterMapResults) {
    struct Case {
        const char *name;
        std::function<void()> request;
        u32 error;
        u32 joins, enterMaps, results; // enter-map requests: the request's own and the redirect's
    };
    const u8 id[16] = {9};
    // Error 20 has two outcomes. After a game by id the request makes one enterMap call and the
    // redirect a second, which gives 2 and no result broadcast; after a play request with map 0
    // there is no redirect, and the error is broadcast instead.
    const Case cases[] = {
        {"success joins the named server", [] { MissionCliRequestPlay(1); }, 0, 1, 0, 0},
        {"20 after a play request with map 0 is a result", [] { MissionCliRequestPlay(0); }, 20, 0, 0, 1},
        {"20 after a game by id redirects", [&] { MissionCliRequestGameById(3, id); }, 20, 0, 2, 0},
        {"20 after a redirect to a map redirects", [] { RedirectMission(5, 12, -3, 0, (u32)-1); }, 20, 0, 2, 0},
        {"cancelled is nothing", [] { MissionCliRequestPlay(0); }, 1, 0, 0, 0},
        {"another error is a result", [] { MissionCliRequestPlay(0); }, 44, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the recorded output is dropped here; the client's own state carries over from case
        // to case.
        Clear();
        InContext(c.request);
        EnterMapDone(c.error, 12);
        EXPECT_EQ(Calls("joinGame").size(), c.joins);
        EXPECT_EQ(Calls("enterMap").size(), c.enterMaps);
        auto results = Broadcasts(UI_MSG_GAME_JOIN_RESULT);
        ASSERT_EQ(results.size(), c.results);
        if (c.results) {
            EXPECT_EQ(results[0].words[0], c.error);
            EXPECT_EQ(results[0].words[7], 0xBEEFu);
        }
        if (c.joins) {
            EXPECT_EQ(Calls("joinGame")[0].words[0], 0xBEEFu);
            // A failed join ends the connect that the success case began. Left pending, it would
            // still be there when the next case makes its request.
            Joined(1); // settle the connect
        }
    }
}

TEST_F(TransferTest, MapLoadRefusedDeletesOnlyTheMapsFiles) {
    const u32 mapFile = 0x5000;
    WriteFile(mapFile, {1, 2, 3});
    // File 11 is present only to show that the refusal leaves it alone.
    WriteFile(11, {0});
    Receive(Instance(408, 7, 10, MISSION_MAP_OUTPOST, 0));
    Rec load(404);
    load.U32(mapFile).F32(1.5f).F32(-2.0f).U32(0).U32(255).U32(3).Bytes(std::vector<u8>(8, 0));
    Receive(load);
    auto loads = Broadcasts(UI_MSG_MAP_LOAD);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].words[0], 10u);
    float facing;
    // The angle is sent as a number up to 255 and broadcast as the bits of a float in radians: 255
    // becomes a full turn, 6.2831853.
    memcpy(&facing, &loads[0].words[2], 4);
    EXPECT_NEAR(facing, 6.2831853f, 1e-5f);
    EXPECT_EQ(Sends(138).size(), 1u);
    EXPECT_TRUE(ReadFile(mapFile).empty());
    EXPECT_FALSE(ReadFile(11).empty());
    // Refusing a map file id that names the client's own files deletes nothing.
    WriteFile(4000, {1});
    Rec own(404);
    own.U32(4000).F32(0).F32(0).U32(0).U32(0).U32(0).Bytes(std::vector<u8>(8, 0));
    Receive(own);
    EXPECT_FALSE(ReadFile(4000).empty());
}

TEST_F(TransferTest, MapLoadAcceptedAcknowledgesOnlyWhenAsked) {
    s_acceptMapLoad = true;
    // Record 419 carries the instance and the map load in one, with the character name before the
    // last eight bytes. Accepting it sends no 142, while the separate load in record 404 does.
    Rec entry = Instance(419, 7, 10, MISSION_MAP_OUTPOST, 0);
    entry.U32(0x5000).F32(0).F32(0).U32(0).U32(0).U32(0).Str(20, u"Hero").Bytes(std::vector<u8>(8, 0));
    Receive(entry);
    EXPECT_TRUE(Sends(138).empty());
    EXPECT_TRUE(Sends(142).empty());
    InContext([] { EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Hero"); });
    Rec load(404);
    load.U32(0x5000).F32(0).F32(0).U32(0).U32(0).U32(0).Bytes(std::vector<u8>(8, 0));
    Receive(load);
    auto acks = Sends(142);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0][0], 0xA3A2A1A0u);
}

TEST_F(TransferTest, ServerTimeFollowsTheServersClock) {
    u64 now = GetFileTime();
    u64 server = now + 123456789;
    // The last eight bytes of a map load are the server's file time. It lies 123456789 units of
    // 100 ns ahead, about 12.3 s, and the client must add that difference to its own clock.
    std::vector<u8> bytes((const u8 *)&server, (const u8 *)&server + 8);
    Rec load(404);
    load.U32(0x5000).F32(0).F32(0).U32(0).U32(0).U32(0).Bytes(bytes);
    Receive(load);
    InContext([&] { EXPECT_EQ(MissionCliGetServerTime(), server); });
}

TEST_F(TransferTest, ReconnectRecordIsValidForTenMinutesOfThisBuild) {
    const u8 key[16] = {7, 7, 7};
    InContext([&] { MissionCliSetCharKey(key); });
    u32 map = FindMap(true);
    ASSERT_LT(map, MISSIONS);
    Enter(map);
    Receive(Rec(397));
    std::vector<u8> record = ReadFile(11);
    // The record is 69 bytes of content followed by a 4-byte CRC over them.
    ASSERT_EQ(record.size(), 73u);
    InContext([&] { EXPECT_TRUE(MissionCliReconnectMatches(key)); });
    struct Case {
        const char *name;
        u32 minutesLater;
        bool otherBuild;
        bool valid;
    };
    const Case cases[] = {
        {"at once", 0, false, true},
        {"ten minutes later", 10, false, true},
        {"eleven minutes later", 11, false, false},
        {"another build", 0, true, false},
    };
    u64 start = GetFileTime();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> copy = record;
        if (c.otherBuild) {
            // Changes the stored build and then renews the CRC, so that the build check and not
            // the checksum has to refuse the record.
            copy[1] ^= 1;
            u32 crc = 0;
            InContext([&] { crc = CrcCompute(0, copy.data(), 69); });
            memcpy(&copy[69], &crc, 4);
        }
        WriteFile(11, copy);
        // A minute is 600000000 units of 100 ns. Ten minutes is still valid, eleven is not.
        SetFileTime(start + (u64)c.minutesLater * 600000000ull);
        InContext([&] {
            EXPECT_EQ(MissionCliReconnectMatches(key), c.valid);
            ExeAddr address;
            MissionCliReconnectGetAddress(&address);
            // For a record that is not valid the address comes back as zero.
            EXPECT_EQ(address.address, c.valid ? 0x0100007Fu : 0u);
        });
    }
    SetFileTime(start);
}

TEST_F(TransferTest, DropKeepsTheRecordAndARestartRejoins) {
    const u8 key[16] = {4};
    InContext([&] { MissionCliSetCharKey(key); });
    u32 map = FindMap(true);
    Enter(map);
    Receive(Rec(397));
    // A nonzero reason counts as a drop and keeps the record; reason 0, further down, is a close
    // on purpose and deletes it.
    PostGcEvent(GC_EVENT_GAME_LOST, u32(7));
    EXPECT_EQ(ReadFile(11).size(), 73u);
    InContext([] { EXPECT_FALSE(MissionCliIsConnected()); });
    Clear();
    bool rejoined = false;
    InContext([&] { rejoined = MissionCliReconnect(); });
    EXPECT_TRUE(rejoined);
    auto joins = Calls("joinGame");
    ASSERT_EQ(joins.size(), 1u);
    // These values can only come from the stored record: 0x1234 is the connect value Enter used,
    // and Clear has removed the first joinGame.
    EXPECT_EQ(joins[0].words[0], 0x1234u);
    EXPECT_EQ(joins[0].words[1], map);
    auto started = Broadcasts(UI_MSG_GAME_TRANSFER_STARTED);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].words[2], 0u); // no notice
    // A close on purpose forgets it.
    Joined(0);
    PostGcEvent(GC_EVENT_GAME_LOST, u32(0));
    EXPECT_TRUE(ReadFile(11).empty());
}

TEST_F(TransferTest, RecordIsNotWrittenForMapsWithoutRejoinOrUnderPvp) {
    Enter(FindMap(false), 0);
    Receive(Rec(397));
    EXPECT_TRUE(ReadFile(11).empty());
    Receive(Rec(392));
    // Sets the flag by hand, so that a clear flag is not what stops the write under PvP rules.
    InContext([] { MissionCliGetContext()->transfer.rejoin = 1; });
    Receive(Rec(397));
    EXPECT_TRUE(ReadFile(11).empty());
}

TEST_F(TransferTest, RecordWithABadAddressIsNotUsed) {
    const u8 key[16] = {4};
    InContext([&] { MissionCliSetCharKey(key); });
    Enter(FindMap(true));
    Receive(Rec(397));
    std::vector<u8> record = ReadFile(11);
    ASSERT_EQ(record.size(), 73u);
    memset(&record[17], 0, 8); // family, port and address
    u32 crc = 0;
    // The CRC is renewed over the changed bytes, so the record passes the checksum and fails on
    // its address.
    InContext([&] { crc = CrcCompute(0, record.data(), 69); });
    memcpy(&record[69], &crc, 4);
    WriteFile(11, record);
    PostGcEvent(GC_EVENT_GAME_LOST, u32(1));
    // Written again, so that the reconnect reads this record whatever the drop did to the file.
    WriteFile(11, record);
    Clear();
    bool rejoined = true;
    InContext([&] { rejoined = MissionCliReconnect(); });
    EXPECT_FALSE(rejoined);
    EXPECT_TRUE(Calls("joinGame").empty());
}

TEST_F(TransferTest, CancelsAskOnce) {
    InContext([] { MissionCliRequestPlay(0); });
    Receive(ServerChange(FindMap(false), 0));
    InContext([] {
        MissionCliCancelTransfers();
        MissionCliCancelTransfers();
        MissionCliCancelPlay();
    });
    auto cancels = Calls("cancel");
    // Three cancel requests give two cancel calls and one gameLeave: the repeated one asks for
    // nothing new.
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[0].words[0], 15u);
    EXPECT_EQ(cancels[1].words[0], 16u);
    EXPECT_EQ(Calls("gameLeave").size(), 1u);
}

TEST_F(TransferTest, ErrorRedirectGoesToTheMapsGameType) {
    u32 map = FindMap(false);
    u32 gameType = 0;
    InContext([&] { gameType = MissionCliGetGameType(map, 0); });
    Receive(Rec(400).U32(map));
    if (gameType < GAME_TYPES) {
        auto redirects = Calls("enterMap");
        ASSERT_EQ(redirects.size(), 1u);
        EXPECT_EQ(redirects[0].words[0], gameType);
        EXPECT_EQ(redirects[0].words[1], map);
    }
    Clear();
    // MISSIONS is no valid map, so there is no game type to redirect to.
    Receive(Rec(400).U32(MISSIONS)); // no game type: only the log line
    EXPECT_TRUE(Calls("enterMap").empty());
    ASSERT_EQ(s_log.size(), 1u);
}

TEST_F(TransferTest, MapChangeComingIsAcknowledged) {
    // No instance has been described at this point; the record is acknowledged with 136 all the
    // same.
    Receive(Rec(393));
    EXPECT_EQ(Sends(136).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_MAP_LOADING).size(), 1u);
}

} // namespace mscligame_test
