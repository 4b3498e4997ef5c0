/*
 * Checks a log that formats each message to UTF-16 and passes it to a small table of sinks, one of
 * which feeds the queues. Queues share the held messages and each keeps its own place, so a
 * message is freed once every queue has moved past it. Without a queue nothing is held. A second
 * copy in UTF-8, of limited size, follows the held messages for use after a crash and leaves out
 * secret lines. The fixture requires that each test destroys its queues, since the log's state is
 * global.
 */
#include "base/rtl/log.h"

#include "base/os/exe/exetime.h"
#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace log_test {

namespace {

struct Message {
    u32 m_severity;
    std::u16string m_text;
    bool operator==(const Message &) const = default;
};

// Drains the queue, which also moves it past its messages, so a call can free them and a second
// call returns only what was logged since.
std::vector<Message> ReadAll(LogQueue *queue) {
    std::vector<Message> messages;
    // Starts at a value no test logs, so the check after the loop proves that the final, null read
    // wrote LOG_NUM_LOGTYPES.
    u32 severity = 99;
    while (const wchar *text = LogQueueRead(queue, &severity)) messages.push_back({severity, text});
    EXPECT_EQ(severity, LOG_NUM_LOGTYPES);
    return messages;
}

std::vector<std::u16string> Texts(LogQueue *queue) {
    std::vector<std::u16string> texts;
    for (const Message &m : ReadAll(queue)) texts.push_back(m.m_text);
    return texts;
}

// Every test leaves no queue open, so each starts with nothing held.
class Log : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LogHeldMessageCount(), 0u); }
    void TearDown() override {
        // A test that set the clock would otherwise leave it set for the next one.
        ExeTimeTestClockClear();
        EXPECT_EQ(LogHeldMessageCount(), 0u);
    }
};

TEST_F(Log, WithoutAQueueNothingIsKept) {
    LogPrintfA(2, "lost %d", 1);
    EXPECT_EQ(LogHeldMessageCount(), 0u);
    // Even a queue that starts at the oldest message finds nothing, because the line above was
    // logged while no queue existed.
    LogQueue *queue = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_TRUE(ReadAll(queue).empty());
    LogQueueDestroy(queue);
}

TEST_F(Log, AQueueAtTheTailReadsOnlyWhatComesAfterIt) {
    LogQueue *first = LogQueueCreate(0);
    LogPrintfA(1, "before %s", "second");
    LogQueue *second = LogQueueCreate(0);
    LogPrintf(3, u"after %d", 2);
    EXPECT_EQ(ReadAll(second), (std::vector<Message>{{3, u"after 2"}}));
    EXPECT_EQ(ReadAll(first), (std::vector<Message>{{1, u"before second"}, {3, u"after 2"}}));
    LogQueueDestroy(second);
    LogQueueDestroy(first);
}

TEST_F(Log, AQueueFromTheOldestReadsEveryHeldMessageOnceInOrder) {
    // Holds the messages until the reader exists; without it they would be dropped as they are
    // logged.
    LogQueue *keeper = LogQueueCreate(0);
    LogPrintfA(0, "a");
    LogPrintfA(1, "b");
    LogPrintfA(2, "c");
    LogQueue *reader = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_EQ(ReadAll(reader), (std::vector<Message>{{0, u"a"}, {1, u"b"}, {2, u"c"}}));
    // Nothing twice; new messages follow.
    LogPrintfA(3, "d");
    EXPECT_EQ(ReadAll(reader), (std::vector<Message>{{3, u"d"}}));
    EXPECT_TRUE(ReadAll(reader).empty());
    LogQueueDestroy(reader);
    // The reader has passed all four, but the keeper has read none of them.
    EXPECT_EQ(LogHeldMessageCount(), 4u);
    LogQueueDestroy(keeper);
}

TEST_F(Log, TwoQueuesReadIndependentlyAndAMessageLivesUntilBothPassedIt) {
    LogQueue *a = LogQueueCreate(0);
    LogQueue *b = LogQueueCreate(0);
    LogPrintfA(2, "one");
    LogPrintfA(2, "two");
    LogPrintfA(2, "three");

    u32 severity;
    const wchar *a1 = LogQueueRead(a, &severity);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(std::u16string(a1), u"one");
    EXPECT_EQ(Texts(b), (std::vector<std::u16string>{u"one", u"two", u"three"}));
    // b has passed everything, but a still stands before "one": nothing is freed yet, and the text a
    // was given stays valid until a reads again.
    EXPECT_EQ(LogHeldMessageCount(), 3u);
    EXPECT_EQ(std::u16string(a1), u"one");

    const wchar *a2 = LogQueueRead(a, &severity);
    EXPECT_EQ(std::u16string(a2), u"two");
    // The read that returned "two" let go of "one". The message last handed out stays held,
    // because its text must remain valid.
    EXPECT_EQ(LogHeldMessageCount(), 2u);
    EXPECT_EQ(Texts(a), (std::vector<std::u16string>{u"three"}));
    // The null read at the end moves a past "three", the last message held.
    EXPECT_EQ(LogHeldMessageCount(), 0u);

    LogPrintfA(2, "four");
    LogQueueDestroy(b);
    // Destroying b removes only its claim; a has still to read "four".
    EXPECT_EQ(LogHeldMessageCount(), 1u);
    EXPECT_EQ(Texts(a), (std::vector<std::u16string>{u"four"}));
    LogQueueDestroy(a);
}

TEST_F(Log, DestroyingTheLastQueueFreesEverythingAndUnregistersTheSink) {
    LogQueue *queue = LogQueueCreate(0);
    LogPrintfA(2, "held");
    EXPECT_EQ(LogHeldMessageCount(), 1u);
    LogQueueDestroy(queue);
    EXPECT_EQ(LogHeldMessageCount(), 0u);
    // With the last queue gone its sink is gone too, so this line is not stored and the next queue
    // finds nothing.
    LogPrintfA(2, "dropped");
    EXPECT_EQ(LogHeldMessageCount(), 0u);
    queue = LogQueueCreate(LOG_QUEUE_FROM_OLDEST);
    EXPECT_TRUE(ReadAll(queue).empty());
    LogQueueDestroy(queue);
}

TEST_F(Log, RepeatsFromTheSameLineWithinTenSecondsAreDropped) {
    // The start is 0x1000 = 4096 ticks before the wrap, so the advance of LOG_REPEAT_MS - 1 below
    // carries the clock past zero.
    ExeTimeTestClockSet(0xFFFFF000); // the window works across the wrap of the clock
    LogQueue *queue = LogQueueCreate(0);
    static const char FILE_A[] = "a.cpp";
    static const char FILE_B[] = "a.cpp"; // the same text at another address is another file
    for (int i = 0; i < 3; ++i) LogPrintfAtA(2, FILE_A, 10, "same %d", 1);
    LogPrintfAtA(2, FILE_A, 10, "same %d", 2); // different text
    LogPrintfAtA(2, FILE_A, 11, "same %d", 1); // different line
    LogPrintfAtA(2, FILE_B, 10, "same %d", 1); // different file
    LogPrintfAt(2, FILE_A, 10, u"same %d", 1); // the wide call shares the check
    // Seven calls leave four messages: the second and third of the loop and the wide call are
    // repeats of the first.
    EXPECT_EQ(Texts(queue), (std::vector<std::u16string>{u"same 1", u"same 2", u"same 1", u"same 1"}));

    ExeTimeTestClockAdvance(LOG_REPEAT_MS - 1);
    LogPrintfAtA(2, FILE_A, 10, "same %d", 1);
    EXPECT_TRUE(ReadAll(queue).empty());
    // The window is measured from the message that was kept. The repeat dropped one tick earlier
    // did not restart it, so the next call gets through.
    ExeTimeTestClockAdvance(1);
    LogPrintfAtA(2, FILE_A, 10, "same %d", 1);
    EXPECT_EQ(Texts(queue), (std::vector<std::u16string>{u"same 1"}));
    LogQueueDestroy(queue);
}

// The result of formatting must never be used as a format again: the percent signs in these
// arguments would then read arguments that were not passed.
TEST_F(Log, TextPassesThroughUnformattedOnceFormatted) {
    ExeTimeTestClockSet(0);
    LogQueue *queue = LogQueueCreate(0);
    LogPrintfAtA(1, __FILE__, __LINE__, "%s", "100% sure %d %s");
    LogPrintfAt(1, __FILE__, __LINE__, u"%s", u"50%% and %S");
    LogPrintfA(1, "%s", "%n%n%s");
    EXPECT_EQ(Texts(queue), (std::vector<std::u16string>{u"100% sure %d %s", u"50%% and %S", u"%n%n%s"}));
    LogQueueDestroy(queue);
}

TEST_F(Log, StringsOfEitherWidthAndCutAt1023Characters) {
    LogQueue *queue = LogQueueCreate(0);
    // The compiler's printf check knows %S only as wchar_t text; here it is UTF-16, the program's rule.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    LogPrintfA(1, "[%s|%S|%c|%5d|%-4s|%.2s|%x]", "n\xC3\xA9", u"w\u00E9", 'c', 42, "ab", "xyz", 255u);
#pragma GCC diagnostic pop
    // In a wide format %s and %c take UTF-16 and %S and %C take narrow text; in the narrow format
    // above, %s is narrow and %S is wide. Narrow strings are read as UTF-8, so the three bytes E2
    // 82 AC become one character. The * takes its width, 4, from the arguments.
    LogPrintf(1, u"[%s|%S|%c|%C|%03u|%lld|%*d]", u"w\u20AC", "n\xE2\x82\xAC", u'\u00E9', 'z', 7u, -5ll, 4, 9);
    std::u16string big(2000, u'x');
    LogPrintf(1, u"%s", big.c_str());
    LogPrintfAtA(1, __FILE__, __LINE__, "%s", std::string(1500, 'y').c_str());
    std::vector<std::u16string> texts = Texts(queue);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], u"[n\u00E9|w\u00E9|c|   42|ab  |xy|ff]");
    EXPECT_EQ(texts[1], u"[w\u20AC|n\u20AC|\u00E9|z|007|-5|   9]");
    // One place of LOG_TEXT_CHARS goes to the terminator, so longer text is cut to one character
    // less, through either call.
    EXPECT_EQ(texts[2], std::u16string(LOG_TEXT_CHARS - 1, u'x'));
    EXPECT_EQ(texts[3], std::u16string(LOG_TEXT_CHARS - 1, u'y'));
    LogQueueDestroy(queue);
}

// A sink is a plain function with no parameter for its own data, so each instance of the template
// writes to its own global list. Different N also give different functions, which the add and
// remove calls tell apart.
std::vector<Message> s_sunk[4];
template <int N> void Sink(u32 severity, const wchar *text) {
    s_sunk[N].push_back({severity, text});
}

TEST_F(Log, SinksAddedBesideTheQueueSeeEveryMessageUntilRemoved) {
    for (auto &sunk : s_sunk) sunk.clear();
    EXPECT_TRUE(LogSinkAdd(Sink<0>));
    EXPECT_FALSE(LogSinkAdd(Sink<0>)); // once only
    // Takes the second of the four places, so Sink<1> and Sink<2> fill the table.
    LogQueue *queue = LogQueueCreate(0);
    EXPECT_TRUE(LogSinkAdd(Sink<1>));
    EXPECT_TRUE(LogSinkAdd(Sink<2>));
    EXPECT_FALSE(LogSinkAdd(Sink<3>)); // the table holds four, the queue's sink among them
    LogPrintfA(2, "one %d", 1);
    LogSinkRemove(Sink<1>);
    LogPrintf(1, u"two");
    // Sink<1> was removed between the two messages, so it alone lacks "two"; the others keep their
    // order.
    EXPECT_EQ(s_sunk[0], (std::vector<Message>{{2, u"one 1"}, {1, u"two"}}));
    EXPECT_EQ(s_sunk[1], (std::vector<Message>{{2, u"one 1"}}));
    EXPECT_EQ(s_sunk[2], s_sunk[0]);
    EXPECT_TRUE(s_sunk[3].empty());
    EXPECT_EQ(Texts(queue), (std::vector<std::u16string>{u"one 1", u"two"}));
    LogQueueDestroy(queue);
    // Destroying the queue does not remove these sinks; left in, they would use up places in the
    // table for later tests.
    LogSinkRemove(Sink<0>);
    LogSinkRemove(Sink<2>);
    LogPrintf(1, u"three");
    EXPECT_EQ(s_sunk[0].size(), 2u);
}

// Collects the crash copy as severity and UTF-8 text. The lambda captures nothing, so that it
// converts to a function pointer, and the list reaches it through param.
std::vector<std::pair<u32, std::string>> CrashCopy() {
    std::vector<std::pair<u32, std::string>> lines;
    LogCrashCopyRead(
        [](u32 severity, const char *text, void *param) {
            ((std::vector<std::pair<u32, std::string>> *)param)->push_back({severity, text});
        },
        &lines);
    return lines;
}

TEST_F(Log, SecretLinesReachTheQueuesWithTheirFlagButNotTheCrashCopy) {
    LogQueue *queue = LogQueueCreate(0);
    LogPrintfA(2, "plain %d", 1);
    // The flag is combined with the severity in one value, and a queue hands back both, so a
    // reader can treat the line as secret too.
    LogPrintfA(2 | LOG_SECRET, "token %s", "t0k");
    LogPrintf(3 | LOG_SECRET, u"password %s", u"pw");
    LogPrintf(1, u"caf\u00E9");
    EXPECT_EQ(CrashCopy(), (std::vector<std::pair<u32, std::string>>{{2, "plain 1"}, {1, "caf\xC3\xA9"}}));
    EXPECT_EQ(ReadAll(queue), (std::vector<Message>{{2, u"plain 1"},
                                                    {2 | LOG_SECRET, u"token t0k"},
                                                    {3 | LOG_SECRET, u"password pw"},
                                                    {1, u"caf\u00E9"}}));
    LogQueueDestroy(queue);
    // What every queue has read leaves the copy with it.
    EXPECT_TRUE(CrashCopy().empty());
}

TEST_F(Log, TheCrashCopyFollowsTheHeldMessagesAndKeepsTheNewestWhenFull) {
    LogQueue *first = LogQueueCreate(0);
    LogPrintfA(2, "before the second queue");
    LogQueue *second = LogQueueCreate(0);
    LogPrintfA(2, "after it");
    // The first message is freed here, since the second queue was created after it and never had
    // to read it.
    ReadAll(first);
    // Only the message the second queue has yet to read is still held.
    EXPECT_EQ(CrashCopy(), (std::vector<std::pair<u32, std::string>>{{2, "after it"}}));
    LogQueueDestroy(first);
    LogQueueDestroy(second);

    LogQueue *queue = LogQueueCreate(0);
    // Each text is 6 digits, a space and 990 zeros, 997 bytes in all, so this logs about three
    // times what the copy can hold.
    const u32 count = 3 * LOG_CRASH_COPY_BYTES / 1000;
    for (u32 i = 0; i < count; ++i) LogPrintfA(1, "%06u %0990d", i, 0);
    std::vector<std::pair<u32, std::string>> copy = CrashCopy();
    ASSERT_FALSE(copy.empty());
    // The upper bound holds because a record needs more than its 997 bytes of text. The lower one
    // allows 11 bytes of overhead per record and two records of slack.
    EXPECT_LT(copy.size(), LOG_CRASH_COPY_BYTES / 997);
    EXPECT_GE(copy.size(), LOG_CRASH_COPY_BYTES / 1008 - 2);
    char last[16];
    snprintf(last, sizeof(last), "%06u ", count - 1);
    EXPECT_EQ(copy.back().second.substr(0, 7), last);
    // Oldest first, in order, nothing torn.
    for (size_t i = 1; i < copy.size(); ++i) {
        // atoi stops at the space, so this compares the message numbers; a step of exactly one
        // shows that no message is missing in between.
        EXPECT_EQ(atoi(copy[i].second.c_str()), atoi(copy[i - 1].second.c_str()) + 1);
        EXPECT_EQ(copy[i].second.size(), 997u);
    }
    // Only the crash copy drops old messages when full; the queue still holds all of them.
    EXPECT_EQ(LogHeldMessageCount(), count);
    LogQueueDestroy(queue);
}

TEST_F(Log, ASeverityOutOfRangeAsserts) {
    // LOG_NUM_LOGTYPES is the first value past the valid severities, which start at 0.
    TestExpectAssertion([&] { LogPrintfA(LOG_NUM_LOGTYPES, "x"); },
                        "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

} // namespace

} // namespace log_test
