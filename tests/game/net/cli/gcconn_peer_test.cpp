// Server connections and address resolution: the command-line address, the host lookup through the host
// map, the remembered address, retries, and request ids.
#include "base/os/exe/exeio.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"

#include <arpa/inet.h>
#include <chrono>
#include <thread>
#include <fstream>

namespace gcconn_peer_test {

using namespace gctest;

namespace {

// Runs the client against a local peer and judges it by what it leaves behind: posted events, the
// lookup counter, the archive record and the messages the peer received. Client calls go through
// InContext, and WaitEvent or Pump then runs the client until the result shows. What a connect
// depends on, such as the hosts file or m_port, is put in place before Start. GcConnTestReset
// stands for a new run where a test needs the address read from the archive again.
class GcConnTest : public GcPeerTest {};

TEST_F(GcConnTest, AnAuthsrvAddressSkipsTheLookup) {
    // A baseline rather than zero, because earlier tests in the same process may have started
    // lookups.
    u32 lookups = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED);
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    InContext([] { GcRequestResendValidation(); });
    ASSERT_TRUE(WaitEvent(GC_EVENT_RESEND_VALIDATION));
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED), lookups);
}

TEST_F(GcConnTest, WithoutAnAddressTheServiceNameIsLookedUp) {
    TestTempDir dir;
    wchar name[128];
    // Formatted the way the client forms the name, since the hosts entry only helps if it matches
    // the name looked up.
    DnsNameFormat(0, u"Auth", 1, 1, 128, name, DNS_NAME_FQDN);
    std::string narrow;
    // The cast keeps one byte of each character, which is enough for a plain ASCII host name.
    for (const wchar *c = name; *c; ++c) narrow += (char)*c;
    std::ofstream(dir.File("hosts")) << narrow << " 127.0.0.1\n";
    setenv("TN_HOSTS", dir.File("hosts").c_str(), 1);
    Start(true, false);
    const PostedEvent *hello = WaitEvent(GC_EVENT_HELLO);
    // Cleared before the assertion: a failed ASSERT returns at once and would leave the variable
    // set for later tests.
    unsetenv("TN_HOSTS");
    ASSERT_TRUE(hello);
    size_t lookedUp = 0;
    for (const PostedEvent &event : ConnEvents()) lookedUp += event.code == GC_EVENT_CONN_LOOKUP_DONE;
    EXPECT_EQ(lookedUp, 1u);
}

TEST_F(GcConnTest, ALookupThatGivesNoAddressFailsTheRequestWith26) {
    TestTempDir dir;
    wchar name[128];
    DnsNameFormat(0, u"Auth", 1, 1, 128, name, DNS_NAME_FQDN);
    std::string narrow;
    for (const wchar *c = name; *c; ++c) narrow += (char)*c;
    // Listed without an address: the lookup answers nothing and the system's resolver is not asked.
    std::ofstream(dir.File("hosts")) << narrow << " -\n";
    setenv("TN_HOSTS", dir.File("hosts").c_str(), 1);
    Start(false, false);
    InContext([] { GcRequestResendValidation(); });
    const PostedEvent *done = WaitEvent(GC_EVENT_RESEND_VALIDATION);
    unsetenv("TN_HOSTS");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), GC_ERROR_NO_ADDRESS);
    size_t lookedUp = 0, failed = 0;
    for (const PostedEvent &event : ConnEvents()) {
        lookedUp += event.code == GC_EVENT_CONN_LOOKUP_DONE;
        failed += event.code == GC_EVENT_CONN_FAILED;
    }
    // The start and the request may each look the name up, so only a lower bound is checked.
    EXPECT_GE(lookedUp, 1u);
    EXPECT_EQ(failed, 0u); // nothing to connect to
    InContext([] { EXPECT_EQ(GcAuthReadiness(), GC_ERROR_NO_ADDRESS); });
}

TEST_F(GcConnTest, EachConnectToARefusingServerIsTriedTwiceAndReportedOnce) {
    {
        // Listening once yields a real port number. The server is destroyed at the end of the
        // block, so connects to that port are then refused.
        tnpeer::PeerServer closed([] { return std::unique_ptr<tnpeer::PeerHandler>(); });
        std::string error;
        ASSERT_TRUE(closed.Listen(&error));
        m_port = closed.Port();
    }
    auto failures = [] {
        // Counted afresh from the event list on each call, so the lambda serves both as the Pump
        // condition and as the final check.
        size_t failed = 0;
        for (const PostedEvent &event : ConnEvents()) failed += event.code == GC_EVENT_CONN_FAILED;
        return failed;
    };
    // The start's connect, then the request's own.
    Start(false);
    // The start's connect has to fail before the request is made, so that the request needs a
    // connect of its own.
    ASSERT_TRUE(Pump([&] { return failures() == 1; }));
    InContext([] { GcRequestResendValidation(); });
    const PostedEvent *done = WaitEvent(GC_EVENT_RESEND_VALIDATION);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), GC_ERROR_UNREACHABLE);
    // Two connects with one event each give 2; an event for each try would give 4.
    EXPECT_EQ(failures(), 2u);
}

void WriteRemembered(const ExeAddr &address, u32 seconds) {
    // 24 bytes of address followed by the 4-byte time stamp in seconds, 28 in all.
    u8 record[28];
    memcpy(record, &address, 24);
    memcpy(record + 24, &seconds, 4);
    HFile file = FileOpenInArchive(nullptr, 2, 2, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
}

TEST_F(GcConnTest, ARememberedAddressIsUsedUntilItIs43200SecondsOld) {
    ExeAddr address{};
    ASSERT_TRUE(ExeAddrFromString(&address, u"10.1.2.3:7000", 6112));
    struct Case {
        u32 age;
        bool used;
    };
    // The limit is exclusive: 43000 is still used, exactly 43200 is not. A second passing between
    // write and read changes no case, as 43200 only grows older and 43000 has 200 seconds to
    // spare.
    for (Case c : {Case{0, true}, Case{43000, true}, Case{43200, false}, Case{90000, false}}) {
        GcConnTestReset();
        WriteRemembered(address, TimeGetSeconds() - c.age);
        ExeAddr read;
        GcConnGetRemembered(&read);
        // An expired record must give an all-zero address. The comparison covers the whole struct,
        // and read starts uninitialized, so the call has to fill it even when nothing is
        // remembered.
        ExeAddr expected = c.used ? address : ExeAddr{};
        EXPECT_EQ(0, memcmp(&read, &expected, sizeof(read))) << c.age;
    }
}

TEST_F(GcConnTest, TheConnectedAddressIsRememberedForTheNextRun) {
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    ExeAddr read;
    GcConnTestReset(); // as a new run: read from the archive
    // Read on the game's clock, the one the record was stamped with.
    InContext([&read] { GcConnGetRemembered(&read); });
    EXPECT_EQ(ExeAddrGetPort(read), m_port);
    // The address field is in network byte order, hence htonl.
    EXPECT_EQ(read.address, htonl(INADDR_LOOPBACK));
}

TEST_F(GcConnTest, AShutdownBeforeTheConnectedEventIsHandledStillEnds) {
    Start();
    // The socket thread posts the connected event; the event loop is not run, so it stays queued.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Only yields and never pumps, since running the event loop would handle the very event the
    // test needs queued. The deadline turns a missing connect into a failure instead of a hang.
    while (!GcConnTestConnectedWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(GcConnTestConnectedWaiting());
    // The shutdown waits for every connection record: the queued event's one included.
    InContext([] { GcShutdown(); });
    // The client is already shut down here, so the fixture's flag is brought in line.
    m_started = false;
    EXPECT_FALSE(GcConnTestConnectedWaiting());
}

TEST_F(GcConnTest, RequestIdsWrapFromTheLargestToOneAndNeverUse0) {
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    InContext([] {
        // The first request takes 0xFFFFFFFF. Adding one overflows to 0, which is skipped, so the
        // second gets 1.
        GcTestSetNextRequestId(0xFFFFFFFF);
        GcRequestResendValidation();
        GcRequestResendValidation();
    });
    ASSERT_TRUE(WaitEvent(GC_EVENT_RESEND_VALIDATION, 2));
    std::vector<tnpeer::Message> sent = PeerMessages(23);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].fields[0].ints[0], 0xFFFFFFFFu);
    EXPECT_EQ(sent[1].fields[0].ints[0], 1u);
}

TEST_F(GcConnTest, RepliesForRequestsNotWaitingChangeNothing) {
    // The peer answers the content list with a result for another id, then the real one.
    m_shared->m_config.replaceWith[21] = {{3, {tnpeer::Value::Int(12345), tnpeer::Value::Int(99)}},
                                          {14,
                                           {tnpeer::Value::Int(0), tnpeer::Value::Int(5),
                                            tnpeer::Value::Int(4), tnpeer::Value::Bytes({1, 0, 2, 0})}},
                                          {3, {tnpeer::Value::Int(0), tnpeer::Value::Int(0)}}};
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_HELLO));
    InContext([] { GcRequestAccountContent(); });
    const PostedEvent *done = WaitEvent(GC_EVENT_ACCOUNT_CONTENT);
    ASSERT_TRUE(done);
    auto result = done->As<GcAccountContentResult>();
    // Had the result for id 12345 been taken as this request's, the error would be 99.
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.value, 5u);
    // The four bytes 1, 0, 2, 0 are two little-endian 16-bit numbers, 1 and 2, which make one
    // pair.
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(result.pairs[0][0], 1u);
    EXPECT_EQ(result.pairs[0][1], 2u);
}

} // namespace

} // namespace gcconn_peer_test
