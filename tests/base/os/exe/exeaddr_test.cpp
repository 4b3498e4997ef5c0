/*
 * Checks the address record (parsing, formatting, comparing) directly, then host lookups, which a
 * background thread answers through a callback. The callbacks store each answer under the key
 * given at the start of the lookup, in a map guarded by s_mutex, and wake the waiting test. A test
 * therefore starts lookups, waits with WaitCalls, and reads copies with Result. To prove that no
 * extra callback arrives, it first passes a Barrier or ends the lookup thread.
 */
#include "base/os/exe/exeaddr.h"

#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace exeaddr_test {

namespace {

// Bounds the wait for a callback, so a lookup that never answers fails the test instead of hanging
// it.
constexpr auto kWait = std::chrono::seconds(10);

// Widens char by char without decoding, so it suits ASCII text only.
std::u16string Wide(const char *text) {
    return std::u16string(text, text + strlen(text));
}

// ip and port are compared only when ok is true. defaultPort is wider than a port so that an
// out-of-range default such as 70000 can be passed in.
struct ParseCase {
    const char *text;
    u32 defaultPort;
    bool ok;
    u8 ip[4];
    u16 port;
};

TEST(ExeAddr, ParsesDottedAddressesWithAutomaticBase) {
    const ParseCase cases[] = {
        {"10.1", 6112, true, {10, 1, 0, 0}, 6112},
        {"1.2.3.4", 80, true, {1, 2, 3, 4}, 80},
        {"0x0A.0.0.1", 1, true, {10, 0, 0, 1}, 1},
        {"010.0.0.1", 1, true, {8, 0, 0, 1}, 1},
        {"0xff.0X1.0.0", 1, true, {255, 1, 0, 0}, 1},
        {" \t\n127.0.0.1:0x50", 6112, true, {127, 0, 0, 1}, 80},
        {"127.1:65535", 1, true, {127, 1, 0, 0}, 65535},
        {"10:1234", 1, true, {10, 0, 0, 0}, 1234},
        {"1.2.3.4 trailing words", 7, true, {1, 2, 3, 4}, 7},
        {"1.2.3.4:99 ", 7, true, {1, 2, 3, 4}, 99},
        // Rejections.
        {"0.0.0.0", 80, false, {}, 0},
        {"0", 80, false, {}, 0},
        {"256.1.1.1", 80, false, {}, 0},
        {"1.2.3.0x100", 80, false, {}, 0},
        {"1.2.3.4:0", 80, false, {}, 0},
        {"1.2.3.4:70000", 80, false, {}, 0},
        {"1.2.3.4", 0, false, {}, 0},
        {"1.2.3.4", 70000, false, {}, 0},
        {"", 80, false, {}, 0},
        {"   ", 80, false, {}, 0},
        {"localhost", 80, false, {}, 0},
        {".1.2.3", 80, false, {}, 0},
        {"1..2", 80, false, {}, 0},
        {"1.2.", 80, false, {}, 0},
        {"-1.2.3.4", 80, false, {}, 0},
        {"08.1.1.1", 80, false, {}, 0},
        {"1.2.3.4.5", 80, false, {}, 0},
        {"1.2.3.4x", 80, false, {}, 0},
        {"1.2.3.4:", 80, false, {}, 0},
        {"1.2.3.4:80x", 80, false, {}, 0},
        {"1.2.3.4:-5", 80, false, {}, 0},
        {"99999999999.1", 80, false, {}, 0},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        ExeAddr addr;
        // Garbage beforehand shows whether the parser writes the whole record, since a rejected
        // text must leave every byte zero.
        memset(&addr, 0xCC, sizeof(addr));
        std::u16string text = Wide(c.text);
        ASSERT_EQ(ExeAddrFromString(&addr, text.c_str(), c.defaultPort), c.ok);
        if (!c.ok) {
            const ExeAddr zero{};
            EXPECT_EQ(memcmp(&addr, &zero, sizeof(addr)), 0);
            continue;
        }
        EXPECT_EQ(addr.family, EXE_ADDR_FAMILY_INET);
        // The address is held in network order, so its bytes in memory match the dotted text from
        // left to right.
        EXPECT_EQ(memcmp(&addr.address, c.ip, 4), 0);
        EXPECT_EQ(ExeAddrGetPort(addr), c.port);
    }
}

TEST(ExeAddr, RecordLayoutIsTheSystemAddressFollowedByZeros) {
    ExeAddr addr;
    // A default port of 0 is acceptable here because the text brings its own port; without one the
    // parse would fail.
    ASSERT_TRUE(ExeAddrFromString(&addr, u"1.2.3.4:6112", 0));
    // The family 2 takes two bytes, low byte first. Port 6112 is 0x17E0, stored high byte first.
    // The initializer leaves the last 16 bytes zero, and they are compared too.
    const u8 expected[24] = {2, 0, 0x17, 0xE0, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(&addr, expected, sizeof(expected)), 0);
}

TEST(ExeAddr, FormatsWithAndWithoutPort) {
    ExeAddr addr;
    ASSERT_TRUE(ExeAddrFromString(&addr, u"10.1:6112", 0));
    wchar buffer[32];
    EXPECT_EQ(ExeAddrToString(addr, buffer, arrsize(buffer), EXE_ADDR_FORMAT_IP), 8u);
    EXPECT_EQ(std::u16string(buffer), u"10.1.0.0");
    EXPECT_EQ(ExeAddrToString(addr, buffer, arrsize(buffer), EXE_ADDR_FORMAT_IP_PORT), 13u);
    EXPECT_EQ(std::u16string(buffer), u"10.1.0.0:6112");

    ASSERT_TRUE(ExeAddrFromString(&addr, u"255.255.255.255:65535", 0));
    EXPECT_EQ(ExeAddrToString(addr, buffer, arrsize(buffer), EXE_ADDR_FORMAT_IP_PORT), 21u);
    EXPECT_EQ(std::u16string(buffer), u"255.255.255.255:65535");

    // Bounded: cut and terminated.
    EXPECT_EQ(ExeAddrToString(addr, buffer, 5, EXE_ADDR_FORMAT_IP), 4u);
    // A size of 5 leaves room for four characters and the terminator.
    EXPECT_EQ(std::u16string(buffer), u"255.");
    EXPECT_EQ(ExeAddrToString(addr, buffer, 0, EXE_ADDR_FORMAT_IP), 0u);
}

TEST(ExeAddrDeathTest, UnknownFormatIsFatal) {
    ExeAddr addr{};
    wchar buffer[32];
    // The format is an index into a table, and 2 lies beyond its end.
    TestExpectAssertion([&] { ExeAddrToString(addr, buffer, arrsize(buffer), 2); },
                        "format < arrsize(s_fmts)");
}

TEST(ExeAddr, ComparesStoredAddressThenStoredPort) {
    ExeAddr a, b;
    ASSERT_TRUE(ExeAddrFromString(&a, u"1.2.3.4:256", 0));
    ASSERT_TRUE(ExeAddrFromString(&b, u"1.2.3.4:1", 0));
    // Ports compare as stored in network order: 256 is stored as 0x0001, 1 as 0x0100.
    EXPECT_EQ(ExeAddrCompare(a, b), 0x0001 - 0x0100);
    // With equal addresses the result is the difference of the stored ports, here 256 - 1 = 255,
    // so callers can rely on its sign but not on -1 or 1.
    EXPECT_EQ(ExeAddrCompare(b, a), 0x0100 - 0x0001);
    EXPECT_EQ(ExeAddrCompare(a, a), 0);
    EXPECT_TRUE(ExeAddrEqualIp(a, b));

    // Addresses compare as the stored 32-bit value: 2.0.0.1 is stored as 0x01000002 on this machine.
    ASSERT_TRUE(ExeAddrFromString(&a, u"2.0.0.1:1", 0));
    ASSERT_TRUE(ExeAddrFromString(&b, u"1.0.0.2:1", 0));
    EXPECT_EQ(ExeAddrCompare(a, b), a.address < b.address ? -1 : 1);
    EXPECT_EQ(ExeAddrCompare(b, a), -ExeAddrCompare(a, b));
    EXPECT_FALSE(ExeAddrEqualIp(a, b));

    ExeAddrSetPort(6112, &a);
    EXPECT_EQ(ExeAddrGetPort(a), 6112);
    // 6112 is 0x17E0; with its bytes swapped it reads as 0xE017 on a little-endian machine.
    EXPECT_EQ(a.port, 0xE017); // network order as stored
}

// ---------------------------------------------------------------------------------------------------
// Host lookups

struct LookupResult {
    // name and addrs hold the latest callback for a key, while calls counts them all, which is how
    // a duplicate callback shows.
    std::u16string name;
    std::vector<ExeAddr> addrs;
    int calls = 0;
};

// Guards s_results and s_threadNames, which the lookup thread writes and the test thread reads.
std::mutex s_mutex;
std::condition_variable s_cond;
std::map<unsigned_ptr, LookupResult> s_results;
std::vector<std::string> s_threadNames;

// Copies the name and the addresses, so the tests can inspect them after the callback has
// returned.
void RecordLookup(unsigned_ptr key, const wchar *name, u32 count, const ExeAddr *addrs) {
    std::lock_guard<std::mutex> lock(s_mutex);
    LookupResult &r = s_results[key];
    r.name = name;
    // With no addresses the pointer is null and the count 0, which gives an empty range and clears
    // the list.
    r.addrs.assign(addrs, addrs + count);
    if (count)
        EXPECT_NE(addrs, nullptr);
    else
        EXPECT_EQ(addrs, nullptr);
    // Raised under the same lock that covers the data, so a waiter that sees the new count also
    // sees the complete answer.
    ++r.calls;
    s_cond.notify_all();
}

// The name of the calling thread.
std::string CurrentThreadName() {
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void RecordLookupWithThread(unsigned_ptr key, const wchar *name, u32 count, const ExeAddr *addrs) {
    {
        // The inner scope releases s_mutex before RecordLookup takes it again; the mutex is not
        // recursive, so holding it would deadlock. Storing the name first means a waiter that sees
        // the call also finds the name.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_threadNames.push_back(CurrentThreadName());
    }
    RecordLookup(key, name, count, addrs);
}

// Returns false after kWait. Extra calls also satisfy the condition, so tests check the exact
// count separately, after a Barrier.
bool WaitCalls(unsigned_ptr key, int calls) {
    std::unique_lock<std::mutex> lock(s_mutex);
    return s_cond.wait_for(lock, kWait, [&] { return s_results[key].calls >= calls; });
}

// Returns a copy, so the checks run without the lock. An unknown key yields an empty result with
// zero calls.
LookupResult Result(unsigned_ptr key) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_results[key];
}

class ExeLookupTest : public testing::Test {
protected:
    void SetUp() override {
        // Lookups of an earlier test have all called back but may not have left the pending count yet.
        ExeLookupShutdown(EXE_WAIT_INFINITE);
        std::lock_guard<std::mutex> lock(s_mutex);
        // Cleared only after the shutdown, since a late callback would otherwise put an old result
        // into the new test's map.
        s_results.clear();
        s_threadNames.clear();
    }
    // Lookups complete in order on the one lookup thread: once a lookup started after every other has
    // called back, no earlier lookup can call back again.
    void Barrier(unsigned_ptr key) {
        u32 id;
        // The key must be unused in the current test; with an earlier result under it, the wait
        // would end at once and prove nothing.
        ExeLookupStart(&id, RecordLookup, u"127.0.0.1", 1, key);
        ASSERT_TRUE(WaitCalls(key, 1));
    }
};

TEST_F(ExeLookupTest, LocalhostCallsBackOnceOnTheLookupThread) {
    // The counters run across tests, so only differences from these starting values mean anything.
    u32 startedBefore = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED);
    u32 pendingBefore = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING);
    u32 id = 0;
    ExeLookupStart(&id, RecordLookupWithThread, u"localhost", 6112, 1);
    // An odd id can never be 0, the value with which ExeLookupCancel covers every lookup of a
    // procedure.
    EXPECT_EQ(id & 1, 1u);
    ASSERT_TRUE(WaitCalls(1, 1));
    Barrier(2);

    LookupResult r = Result(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.name, u"localhost");
    ASSERT_FALSE(r.addrs.empty());
    for (const ExeAddr &addr : r.addrs) {
        EXPECT_EQ(addr.family, EXE_ADDR_FAMILY_INET);
        EXPECT_EQ(ExeAddrGetPort(addr), 6112);
        EXPECT_EQ(((const u8 *)&addr.address)[0], 127);
        const u8 zero[16] = {};
        EXPECT_EQ(memcmp(addr.zero, zero, 16), 0);
    }
    // Exactly one entry: the barrier lookup uses RecordLookup, which adds no thread name.
    EXPECT_EQ(s_threadNames, std::vector<std::string>{"ExeLookup"});
    // The two lookups are localhost and the barrier.
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_STARTED), startedBefore + 2);
    // A lookup counts as pending until its procedure has returned: end the thread to be sure.
    ExeLookupShutdown(EXE_WAIT_INFINITE);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING), pendingBefore);
}

TEST_F(ExeLookupTest, PortBehindTheNameReplacesTheDefaultUnlessZero) {
    struct Case {
        const char16_t *name;
        u16 port;
    } cases[] = {
        {u"127.0.0.1", 6112}, {u"127.0.0.1:80", 80}, {u"127.0.0.1:0x51", 81}, {u"localhost:0", 6112}};
    u32 ids[arrsize(cases)];
    for (u32 i = 0; i < arrsize(cases); ++i)
        ExeLookupStart(&ids[i], RecordLookup, cases[i].name, 6112, 10 + i);
    for (u32 i = 0; i < arrsize(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitCalls(10 + i, 1));
        LookupResult r = Result(10 + i);
        EXPECT_EQ(r.name, cases[i].name); // as asked, port included
        ASSERT_FALSE(r.addrs.empty());
        EXPECT_EQ(ExeAddrGetPort(r.addrs[0]), cases[i].port);
        // The first three names are dotted addresses, so each must give one record, byte for byte
        // what the parser makes. The answer for localhost depends on the system.
        if (i < 3) {
            ASSERT_EQ(r.addrs.size(), 1u);
            ExeAddr expected;
            ASSERT_TRUE(ExeAddrFromString(&expected, u"127.0.0.1", cases[i].port));
            EXPECT_EQ(memcmp(&r.addrs[0], &expected, sizeof(ExeAddr)), 0);
        }
    }
    // Every cancel id differs and is odd.
    for (u32 i = 1; i < arrsize(ids); ++i) {
        // Ids advance by 2, which keeps them odd; this holds as no other lookup starts during the
        // loop above.
        EXPECT_EQ(ids[i], ids[i - 1] + 2);
        EXPECT_EQ(ids[i] & 1, 1u);
    }
}

// From within a lookup procedure the lookup thread is busy, so lookups started there are certainly still
// pending when they are cancelled.
u32 s_cancelA, s_cancelB;
// Leaves 101 cancelled, and 102 and 103 untouched. Its own result is recorded last, so key 100
// appears only after all cancels were made.
void StartAndCancelInside(unsigned_ptr key, const wchar *name, u32 count, const ExeAddr *addrs) {
    ExeLookupStart(&s_cancelA, RecordLookup, u"127.0.0.1", 1, 101);
    ExeLookupStart(&s_cancelB, RecordLookup, u"127.0.0.1", 1, 102);
    ExeLookupStart(nullptr, RecordLookupWithThread, u"127.0.0.1", 1, 103);
    ExeLookupCancel(RecordLookup, s_cancelA);
    ExeLookupCancel(RecordLookup, s_cancelA);           // a second cancel of the same lookup changes nothing
    ExeLookupCancel(RecordLookupWithThread, s_cancelB); // another procedure's id: not this lookup
    RecordLookup(key, name, count, addrs);
}

TEST_F(ExeLookupTest, CancelledLookupCallsBackOnceWithoutAddresses) {
    u32 pendingBefore = ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING);
    ExeLookupStart(nullptr, StartAndCancelInside, u"127.0.0.1", 1, 100);
    for (unsigned_ptr key : {100, 101, 102, 103}) ASSERT_TRUE(WaitCalls(key, 1));
    // A second callback for 101 to 103 would have to come before that of 104, so the counts are
    // final from here on.
    Barrier(104);
    EXPECT_EQ(Result(101).calls, 1);
    EXPECT_TRUE(Result(101).addrs.empty());
    EXPECT_EQ(Result(101).name, u"127.0.0.1");
    EXPECT_EQ(Result(102).calls, 1);
    EXPECT_EQ(Result(102).addrs.size(), 1u);
    EXPECT_EQ(Result(103).calls, 1);
    // A lookup counts as pending until its procedure has returned: end the thread to be sure.
    ExeLookupShutdown(EXE_WAIT_INFINITE);
    EXPECT_EQ(ExeIoPerfGet(EXE_IOPERF_LOOKUPS_PENDING), pendingBefore);
}

// Id 0 cancels every pending RecordLookup, keys 201 to 205. Key 206 survives because it was
// started with another procedure.
void StartAndCancelAllInside(unsigned_ptr key, const wchar *name, u32 count, const ExeAddr *addrs) {
    for (unsigned_ptr k = 201; k <= 205; ++k) ExeLookupStart(nullptr, RecordLookup, u"localhost", 1, k);
    ExeLookupStart(nullptr, RecordLookupWithThread, u"localhost", 1, 206);
    ExeLookupCancel(RecordLookup, 0);
    RecordLookupWithThread(key, name, count, addrs);
}

TEST_F(ExeLookupTest, CancelAllCancelsOnlyThatProcedure) {
    ExeLookupStart(nullptr, StartAndCancelAllInside, u"localhost", 1, 200);
    for (unsigned_ptr key = 200; key <= 206; ++key) ASSERT_TRUE(WaitCalls(key, 1));
    Barrier(207);
    for (unsigned_ptr key = 201; key <= 205; ++key) {
        EXPECT_EQ(Result(key).calls, 1);
        EXPECT_TRUE(Result(key).addrs.empty());
    }
    EXPECT_EQ(Result(206).calls, 1);
    EXPECT_FALSE(Result(206).addrs.empty());
}

TEST_F(ExeLookupTest, CancelFromAnotherThreadStillCallsBackExactlyOnce) {
    // Whether each lookup is answered or cancelled depends on timing; the single call does not.
    for (unsigned_ptr key = 300; key < 316; ++key)
        ExeLookupStart(nullptr, RecordLookup, u"localhost", 1, key);
    ExeLookupCancel(RecordLookup, 0);
    for (unsigned_ptr key = 300; key < 316; ++key) ASSERT_TRUE(WaitCalls(key, 1));
    // Started after the cancel, so it is not caught by it and can serve as the end mark.
    Barrier(316);
    for (unsigned_ptr key = 300; key < 316; ++key) EXPECT_EQ(Result(key).calls, 1);
}

TEST_F(ExeLookupTest, ShutdownEndsTheThreadAndTheNextLookupStartsIt) {
    Barrier(400);
    ExeLookupStart(nullptr, RecordLookup, u"localhost", 1, 401);
    ExeLookupShutdown(EXE_WAIT_INFINITE);
    // No WaitCalls is needed: the shutdown with an infinite wait returns only after the pending
    // lookup has called back.
    EXPECT_EQ(Result(401).calls, 1);      // answered or completed by the shutdown, before it returned
    ExeLookupShutdown(EXE_WAIT_INFINITE); // nothing left to end
    Barrier(402);
    EXPECT_EQ(Result(402).addrs.size(), 1u);
}

TEST_F(ExeLookupTest, TheHostMapAnswersTheNamesItLists) {
    TestTempDir dir;
    std::string map = dir.File("hosts");
    {
        // The surrounding scope closes the stream, so the whole map is on disk before a lookup
        // reads it.
        std::ofstream out(map);
        // Lines of another form (a short address, a second address) are skipped.
        out << "# loopback peers\n"
               "Auth1 127.0.0\n"
               "Auth1 127.0.0.2\n"
               "Auth1 127.0.0.5 127.0.0.6\n"
               "file1   127.0.0.3   # a comment\n"
               "\n"
               "File1 127.0.0.4\n"
               "localhost 127.0.0.9\n"
               "Gone -\n";
    }
    // SetUp has ended the lookup thread, so it is not running while the environment changes.
    setenv("TN_HOSTS", map.c_str(), 1);
    struct Case {
        const char16_t *name;
        std::vector<std::string> addrs;
        u16 port;
    } cases[] = {
        {u"Auth1", {"127.0.0.2"}, 6112},
        {u"FILE1:80", {"127.0.0.3", "127.0.0.4"}, 80}, // every line of the name, in file order, any case
        {u"localhost", {"127.0.0.9"}, 6112},           // the map comes before the system's resolver
        {u"127.0.0.1", {"127.0.0.1"}, 6112},           // not listed: resolved as usual
        {u"gone", {}, 6112},                           // listed without an address: nothing, no resolver
    };
    for (u32 i = 0; i < arrsize(cases); ++i)
        ExeLookupStart(nullptr, RecordLookup, cases[i].name, 6112, 500 + i);
    for (u32 i = 0; i < arrsize(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitCalls(500 + i, 1));
        LookupResult r = Result(500 + i);
        std::vector<std::string> addrs;
        for (const ExeAddr &addr : r.addrs) {
            wchar text[32];
            ExeAddrToString(addr, text, 32, EXE_ADDR_FORMAT_IP);
            // Narrowing char by char is enough, since the text holds only digits and dots.
            addrs.push_back(std::string(text, text + std::char_traits<char16_t>::length(text)));
            EXPECT_EQ(ExeAddrGetPort(addr), cases[i].port);
        }
        // Compares the whole list, so order and duplicates count as well.
        EXPECT_EQ(addrs, cases[i].addrs);
    }
    // TN_HOSTS stays set until all five lookups have called back, and is removed so that later
    // tests resolve normally.
    Barrier(510);
    unsetenv("TN_HOSTS");
}

} // namespace

} // namespace exeaddr_test
