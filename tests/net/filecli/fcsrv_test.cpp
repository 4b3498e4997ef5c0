// The file-server protocol through the server side's test controls: records without sockets whose sends
// are captured and whose arrivals the test feeds, on the executive's test clock.
#include "net/filecli/fcsrv.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/profile.h"
#include "net/filecli/fcapi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace fcsrv_test {

namespace {

// One call of the send hook. It can hold several packets back to back, such as an acknowledgement
// followed by a request.
struct Sent {
    u32 server;
    std::vector<u8> bytes;
};
// Guards s_sent. It isn't recursive, so a test that holds it must read s_sent directly instead of
// calling SentOfType.
std::mutex s_sentLock;
std::vector<Sent> s_sent;

void Capture(u32 server, const u8 *data, u32 bytes) {
    std::lock_guard<std::mutex> lock(s_sentLock);
    s_sent.push_back({server, std::vector<u8>(data, data + bytes)});
}

// The packets sent so far of one type, as {sequence, payload}.
std::vector<std::vector<u8>> SentOfType(u8 type) {
    std::lock_guard<std::mutex> lock(s_sentLock);
    std::vector<std::vector<u8>> found;
    for (const Sent &s : s_sent)
        for (size_t at = 0; at + 4 <= s.bytes.size();) {
            // The length is little-endian and counts the 4 header bytes, so adding it to the
            // offset lands on the next packet of the same send.
            u32 length = s.bytes[at + 2] | s.bytes[at + 3] << 8;
            if (s.bytes[at + 1] == type)
                found.emplace_back(s.bytes.begin() + at, s.bytes.begin() + at + length);
            at += length;
        }
    return found;
}

// The offset counts from the start of the packet, so the first payload word is at 4. Copying
// avoids an unaligned read.
u32 Word(const std::vector<u8> &packet, size_t at) {
    u32 value;
    memcpy(&value, packet.data() + at, 4);
    return value;
}

// The length is the whole packet with its header, and must be at least 4. Words that don't fit
// within it are left out and the rest stays zero, so a case can declare a packet too short for its
// type.
std::vector<u8> Packet(u8 seq, u8 type, u32 length, std::vector<u32> words = {}) {
    std::vector<u8> p(length, 0);
    p[0] = seq;
    p[1] = type;
    p[2] = (u8)length;
    p[3] = (u8)(length >> 8);
    for (size_t i = 0; i < words.size() && 8 + 4 * i <= length; ++i) memcpy(&p[4 + 4 * i], &words[i], 4);
    return p;
}

class FcSrvTest : public testing::Test {
protected:
    void SetUp() override {
        // The clock is fixed before the server side starts, so its first time stamps already come
        // from the test clock.
        ExeTimeTestClockSet(0x10000000);
        {
            std::lock_guard<std::mutex> lock(s_sentLock);
            s_sent.clear();
        }
        FileSrvTestStart(nullptr, FILESRV_DEFAULT_PORT, Capture);
    }
    void TearDown() override {
        FileSrvShutdown();
        ExeTimeTestClockClear();
    }
    u32 Feed(u32 server, const std::vector<u8> &bytes) {
        // Gives the number of bytes consumed: 0 when the packet has to be offered again with more
        // data, and ~0u when it was refused.
        return FileSrvTestReceive(server, bytes.data(), (u32)bytes.size());
    }
    FileSrvTestInfo Info(u32 server) {
        FileSrvTestInfo info{};
        EXPECT_TRUE(FileSrvTestGetInfo(server, &info));
        return info;
    }
    // A server in centre 0 made current by its server information.
    u32 Current() {
        // Each call adds a new record, so a test can call this again after its previous server was
        // dropped.
        u32 server = FileSrvTestAddServer(0, 0x7F000002, FILESRV_DEFAULT_PORT);
        EXPECT_EQ(Feed(server, Packet(0xF1, FILESRV_PKT_SERVER_INFO, 32, {7, 0x1001, 0x1006})), 32u);
        EXPECT_TRUE(Info(server).current);
        return server;
    }
    // One round trip of rttMs: the client's request advances its sequence, the server's next packet answers.
    void RoundTrip(u32 server, u32 rttMs) {
        // The file id is arbitrary; the request only serves to advance the client's sequence. The
        // answer must carry the sequence read after the send, or it wouldn't end the round trip
        // being timed.
        FileSrvRequestEntry entry{0x5000, 0};
        FileSrvSendRequest(1, &entry);
        ExeTimeTestClockAdvance(rttMs);
        u8 seq = Info(server).seqClient;
        ASSERT_EQ(Feed(server, Packet(seq, FILESRV_PKT_HELLO_ACK, 8)), 8u);
    }
};

TEST_F(FcSrvTest, SequenceRules) {
    struct Case {
        const char *name;
        std::vector<u8> sequences;
        bool accepted;
    };
    // The first packet may carry 0xF1 or 0xF2 but not 0xF3, so a server may repeat the last number
    // or go one higher. The wrap case steps through fourteen numbers to reach 0x00 after 0xFF.
    const Case cases[] = {
        {"same as last", {0xF1, 0xF1}, true},
        {"one higher", {0xF2, 0xF3}, true},
        {"skips one", {0xF3}, false},
        {"goes back", {0xF2, 0xF1}, false},
        {"wraps from 0xFF to 0x00",
         {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x00},
         true},
    };
    for (const Case &c : cases) {
        // The index of the case is added to the address, so each case gets a server of its own
        // with an unused sequence.
        u32 server = FileSrvTestAddServer(1, 0x7F000010 + (u32)(&c - cases), FILESRV_DEFAULT_PORT);
        bool accepted = true;
        for (u8 seq : c.sequences)
            accepted = accepted && Feed(server, Packet(seq, FILESRV_PKT_HELLO_ACK, 8)) == 8u;
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

TEST_F(FcSrvTest, PacketLengthsAndReassembly) {
    u32 server = Current();
    // A file in transfer longer than every packet below.
    ASSERT_EQ(Feed(server, Packet(0xF1, FILESRV_PKT_FILE_HEADER, 20, {0x5000, 200000, 200000, 0})), 20u);
    // 1461 bytes are gathered, and may arrive in pieces.
    std::vector<u8> p1461 = Packet(0xF1, FILESRV_PKT_FILE_DATA, 1461);
    // At 1461 bytes the first 700 are consumed at once and the packet is completed by the other
    // 761.
    EXPECT_EQ(Feed(server, std::vector<u8>(p1461.begin(), p1461.begin() + 700)), 700u);
    EXPECT_EQ(Feed(server, std::vector<u8>(p1461.begin() + 700, p1461.end())), 761u);
    // An in-place packet cut short waits for the rest.
    std::vector<u8> p1460 = Packet(0xF1, FILESRV_PKT_FILE_DATA, 1460);
    // At 1460 bytes the packet is handled in place, so nothing is consumed until it is whole, and
    // the next line offers it again from its first byte.
    EXPECT_EQ(Feed(server, std::vector<u8>(p1460.begin(), p1460.begin() + 100)), 0u);
    EXPECT_EQ(Feed(server, p1460), 1460u);
    EXPECT_EQ(Feed(server, Packet(0xF1, FILESRV_PKT_FILE_DATA, FILESRV_MAX_PACKET)), FILESRV_MAX_PACKET);
    FileCliProgress progress{};
    FileSrvGetTransfer(&progress);
    // Each packet counts without its 4 header bytes: 1461 gives 1457, 1460 gives 1456 and the
    // largest packet gives 32768.
    EXPECT_EQ(progress.fileBytes, 1457u + 1456u + 32768u);
    EXPECT_EQ(progress.fileBytesTotal, 200000u);
    // One byte above the limit is refused from the header alone; the server stops being current
    // and the transfer is cleared.
    EXPECT_EQ(Feed(server, Packet(0xF1, FILESRV_PKT_FILE_DATA, FILESRV_MAX_PACKET + 1)), ~0u);
    EXPECT_FALSE(Info(server).current);
    FileSrvGetTransfer(&progress);
    EXPECT_EQ(progress.fileBytesTotal, 0u);
}

TEST_F(FcSrvTest, RefusedPackets) {
    struct Case {
        const char *name;
        std::vector<std::vector<u8>> packets; // after a file header of 100 bytes
        bool withHeader;
    };
    // Data packets are measured without their header: 105 bytes carry 101, one more than the file
    // of 100, while a packet of 4 bytes carries none. The words of a file header are the file id,
    // the output size, the compressed size and a last word of 0.
    const Case cases[] = {
        {"length 3", {Packet(0xF1, 1, 4)}, false},
        {"type 16", {Packet(0xF1, 16, 12)}, false},
        {"type 3", {Packet(0xF1, 3, 12)}, false},
        {"short server information", {Packet(0xF1, 2, 31)}, false},
        {"data without a header", {Packet(0xF1, 6, 10)}, false},
        {"empty data", {Packet(0xF1, 6, 4)}, true},
        {"data past the file", {Packet(0xF1, 6, 105)}, true},
        {"header mid-transfer", {Packet(0xF1, 5, 20, {0x5001, 10, 10, 0})}, true},
        {"output size 0", {Packet(0xF1, 5, 20, {0x5001, 0, 10, 0})}, false},
        {"compressed size 0", {Packet(0xF1, 5, 20, {0x5001, 10, 0, 0})}, false},
        {"output size over the limit",
         {Packet(0xF1, 5, 20, {0x5001, FILESRV_MAX_FILE_BYTES + 1, 10, 0})},
         false},
        {"compressed size over the limit",
         {Packet(0xF1, 5, 20, {0x5001, 10, FILESRV_MAX_FILE_BYTES + 1, 0})},
         false},
    };
    for (const Case &c : cases) {
        // A refusal costs the server its place, so each case needs a new current one.
        u32 server = Current();
        if (c.withHeader) ASSERT_EQ(Feed(server, Packet(0xF1, 5, 20, {0x5000, 100, 100, 0})), 20u) << c.name;
        u32 result = 0;
        // Only the answer to the last packet is kept and compared.
        for (const auto &p : c.packets) result = Feed(server, p);
        EXPECT_EQ(result, ~0u) << c.name;
        EXPECT_FALSE(Info(server).current) << c.name;
        FileCliProgress progress{};
        FileSrvGetTransfer(&progress);
        EXPECT_EQ(progress.fileBytesTotal, 0u) << c.name;
    }
    // The largest sizes are taken.
    u32 server = Current();
    // The limit itself is allowed, for both sizes; the cases above go one byte past it.
    EXPECT_EQ(Feed(server, Packet(0xF1, 5, 20, {0x5001, FILESRV_MAX_FILE_BYTES, FILESRV_MAX_FILE_BYTES, 0})),
              20u);
    // Packets a non-current server may not send.
    u32 other = FileSrvTestAddServer(2, 0x7F000003, FILESRV_DEFAULT_PORT);
    EXPECT_EQ(Feed(other, Packet(0xF1, 5, 20, {0x5000, 10, 10, 0})), ~0u);
}

TEST_F(FcSrvTest, WindowDoublesHalvesAndHoldsWhenAlternating) {
    u32 server = Current();
    // Four trips in a row at the 10000 ms target double the window from 0x4000 to 0x8000, and the
    // change is announced once.
    for (int i = 0; i < 4; ++i) RoundTrip(server, 10000);
    EXPECT_EQ(Info(server).window[0], 0x8000u);
    ASSERT_EQ(SentOfType(FILESRV_PKT_WINDOW).size(), 1u);
    EXPECT_EQ(Word(SentOfType(FILESRV_PKT_WINDOW)[0], 8), 0x8000u);
    // Faster trips can't raise the window past 0x8000, and without a change no window packet is
    // sent.
    for (int i = 0; i < 4; ++i) RoundTrip(server, 100);
    EXPECT_EQ(Info(server).window[0], 0x8000u);
    EXPECT_EQ(SentOfType(FILESRV_PKT_WINDOW).size(), 1u);
    // Four trips at 20000 ms halve the window, which is announced as the second packet.
    for (int i = 0; i < 4; ++i) RoundTrip(server, 20000);
    EXPECT_EQ(Info(server).window[0], 0x4000u);
    EXPECT_EQ(SentOfType(FILESRV_PKT_WINDOW).size(), 2u);
    // Fast and slow trips take turns, so neither kind reaches four in a row.
    for (int i = 0; i < 8; ++i) RoundTrip(server, i % 2 ? 20000 : 10);
    EXPECT_EQ(Info(server).window[0], 0x4000u);
    // In between the targets the counters start over.
    for (int i = 0; i < 3; ++i) RoundTrip(server, 10);
    // 15000 ms lies between the two targets. Without its reset the next fast trip would be the
    // fourth and would double the window.
    RoundTrip(server, 15000);
    for (int i = 0; i < 3; ++i) RoundTrip(server, 10);
    EXPECT_EQ(Info(server).window[0], 0x4000u);
    // The first slow trip after fast ones only resets the counters: two halvings in twelve.
    for (int i = 0; i < 12; ++i) RoundTrip(server, 30000);
    EXPECT_EQ(Info(server).window[0], 0x1000u);
}

TEST_F(FcSrvTest, WindowIndexOneAnnounces512) {
    u32 server = Current();
    FileSrvSetWindowIndex(1);
    ASSERT_EQ(SentOfType(FILESRV_PKT_WINDOW).size(), 1u);
    EXPECT_EQ(Word(SentOfType(FILESRV_PKT_WINDOW)[0], 4), 4u);
    EXPECT_EQ(Word(SentOfType(FILESRV_PKT_WINDOW)[0], 8), 512u);
    EXPECT_EQ(Info(server).announcedWindow, 512u);
    // The game's target is 500 ms.
    for (int i = 0; i < 4; ++i) RoundTrip(server, 500);
    EXPECT_EQ(Info(server).window[1], 1024u);
    FileSrvSetWindowIndex(0);
    // Going back announces the window of index 0 again, still at 0x4000 because the trips above
    // changed only index 1.
    EXPECT_EQ(Word(SentOfType(FILESRV_PKT_WINDOW).back(), 8), 0x4000u);
}

TEST_F(FcSrvTest, AcknowledgementsPerWindow) {
    u32 server = Current();
    FileSrvSetRequestsOutstanding(true);
    ASSERT_EQ(Feed(server, Packet(0xF1, 5, 20, {0x5000, 100000, 100000, 0})), 20u);
    // Each packet carries 4000 bytes. Four make 16000, short of the 16384 window, and the fifth
    // brings the count to 20000, which is acknowledged as a whole.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Feed(server, Packet(0xF1, 6, 4004)), 4004u);
    // 16384 bytes make one acknowledgement, which advances the client's sequence.
    auto acks = SentOfType(FILESRV_PKT_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(Word(acks[0], 4), 20000u);
    EXPECT_EQ(acks[0][0], 0xF2);
    // A request carries the pending count in front.
    FileSrvRequestEntry entries[2] = {{0x6000, 0}, {0x6001, 0x5999}};
    // The server now answers with the advanced sequence. Its 1000 bytes are far below the window,
    // so they stay pending until the request goes out.
    ASSERT_EQ(Feed(server, Packet(0xF2, 6, 1004)), 1004u);
    FileSrvSendRequest(2, entries);
    std::lock_guard<std::mutex> lock(s_sentLock);
    const std::vector<u8> &last = s_sent.back().bytes;
    // Both packets leave in one send: 8 bytes of acknowledgement, then a request with 4 bytes of
    // header and two entries of 8.
    ASSERT_EQ(last.size(), 8u + 20u);
    EXPECT_EQ(last[1], FILESRV_PKT_ACK);
    EXPECT_EQ(Word(last, 4), 1000u);
    EXPECT_EQ(last[8 + 1], FILESRV_PKT_REQUEST);
    EXPECT_EQ(Word(last, 8 + 4), 0x6000u);
    EXPECT_EQ(Word(last, 8 + 12), 0x6001u);
    EXPECT_EQ(Word(last, 8 + 16), 0x5999u);
}

TEST_F(FcSrvTest, SelectionWaitsForCentresBelow200ms) {
    // A not-ready server in centre 1 tried just now keeps that centre unsettled.
    u32 waiting = FileSrvTestAddServer(1, 0x7F000005, FILESRV_DEFAULT_PORT);
    FileSrvTestSetReady(waiting, ~0u, 0);
    u32 slow = FileSrvTestAddServer(0, 0x7F000002, FILESRV_DEFAULT_PORT);
    // 200 ms isn't below the limit, so this server has to wait for centre 1 although it is ready.
    FileSrvTestSetReady(slow, 200, 0);
    EXPECT_FALSE(Info(slow).current);
    EXPECT_EQ(FileSrvGetState(), (u32)FILECLI_STATE_CONNECTING);
    u32 fast = FileSrvTestAddServer(2, 0x7F000003, FILESRV_DEFAULT_PORT);
    // At 199 ms the wait is skipped and the server becomes current while centre 1 is still
    // unsettled.
    FileSrvTestSetReady(fast, 199, 0);
    EXPECT_TRUE(Info(fast).current);
    EXPECT_EQ(FileSrvGetState(), (u32)FILECLI_STATE_CONNECTED);
}

TEST_F(FcSrvTest, SwitchOnlyFor50msBetter) {
    u32 current = FileSrvTestAddServer(0, 0x7F000002, FILESRV_DEFAULT_PORT);
    FileSrvTestSetReady(current, 100, 0);
    ASSERT_TRUE(Info(current).current);
    u32 candidate = FileSrvTestAddServer(1, 0x7F000003, FILESRV_DEFAULT_PORT);
    // 51 ms is only 49 better than 100, so the current server stays. At 50 ms the gain is exactly
    // 50 and the switch happens, after which the old server is no longer ready.
    FileSrvTestSetReady(candidate, 51, 0);
    EXPECT_TRUE(Info(current).current);
    FileSrvTestSetReady(candidate, 50, 0);
    EXPECT_TRUE(Info(candidate).current);
    EXPECT_FALSE(Info(current).ready);
}

TEST_F(FcSrvTest, SilenceLimitsAndKeepAlive) {
    u32 server = Current();
    FileSrvTestTick();
    ExeTimeTestClockAdvance(300000);
    FileSrvTestTick();
    // After 300000 ms of silence a keep-alive goes out. Sending it doesn't restart the count: the
    // server is dropped once the silence reaches 360000 ms, and 1 ms earlier it is still current.
    EXPECT_EQ(SentOfType(FILESRV_PKT_KEEP_ALIVE).size(), 1u);
    EXPECT_TRUE(Info(server).current);
    ExeTimeTestClockAdvance(59999);
    FileSrvTestTick();
    EXPECT_TRUE(Info(server).current);
    ExeTimeTestClockAdvance(1);
    FileSrvTestTick();
    EXPECT_FALSE(Info(server).current);

    u32 busy = Current();
    // With requests outstanding the limit falls to 30000 ms, again exact to the millisecond.
    FileSrvSetRequestsOutstanding(true);
    ExeTimeTestClockAdvance(29999);
    FileSrvTestTick();
    EXPECT_TRUE(Info(busy).current);
    ExeTimeTestClockAdvance(1);
    FileSrvTestTick();
    EXPECT_FALSE(Info(busy).current);
}

TEST_F(FcSrvTest, PortSwitchIsSavedAfter17Ticks) {
    // SetUp started the server side without an archive, so it is stopped and started again with
    // one.
    FileSrvShutdown();
    TestTempDir dir;
    std::u16string path = dir.WidePath() + u"t.dat";
    u32 error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    ExeArchive *exe = ExeFileObjectGetArchive(FileGetArchiveObject(archive));
    FileSrvTestStart(exe, FILESRV_DEFAULT_PORT, Capture);
    // The server uses the alternative port, so making it current changes the port in use, and that
    // is what gets saved.
    u32 server = FileSrvTestAddServer(0, 0x7F000002, FILESRV_DEFAULT_PORT_ALT);
    FileSrvTestSetReady(server, 10, 0);
    ASSERT_TRUE(Info(server).current);
    EXPECT_EQ(FileSrvGetPort(), FILESRV_DEFAULT_PORT_ALT);
    // Sixteen ticks leave the stream unwritten; the next one writes it.
    for (int i = 0; i < 16; ++i) FileSrvTestTick();
    EXPECT_FALSE(ExeArchiveHasStream(exe, FILESRV_PORT_PROFILE_FILE_ID, 0));
    FileSrvTestTick();
    ASSERT_TRUE(ExeArchiveHasStream(exe, FILESRV_PORT_PROFILE_FILE_ID, 0));
    HFile file = FileOpenInArchive(archive, FILESRV_PORT_PROFILE_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    u32 bytes = 0;
    const wchar *text = FileReadText(file, &bytes);
    HProfile profile = ProfileCreate();
    // The length is in bytes and the parser takes characters of two bytes, hence the division.
    ProfileParseText(profile, text, bytes / 2);
    // The default of 0 differs from the port, so a missing entry fails the comparison.
    EXPECT_EQ(ProfileGetUnsigned(profile, u"File", u"ClientPort", 0, 0), FILESRV_DEFAULT_PORT_ALT);
    HandleClose(profile);
    FileUnlockData(file, text);
    HandleClose(file);
    // The server side holds the archive, so it has to stop before the archive is closed. It is
    // started again without one so that TearDown has something to shut down.
    FileSrvShutdown();
    FileSrvTestStart(nullptr, FILESRV_DEFAULT_PORT, Capture);
    HandleClose(archive);
    // Closing finishes in the background, and the temporary directory is removed when the test
    // returns, so the files must be closed by then.
    ExeFileWaitAllClosed();
}

} // namespace

} // namespace fcsrv_test
