/*
 * Checks the byte-level rules of the event queue, of its serialised record form and of the timer
 * queue. Events posted to an EventQueue are read back between BeginRead and EndRead, and records
 * written by EventRecordWrite enter a queue again through Feed. Timers live in a queue of their
 * own and fire when EventTimerQueueRun is given a 32-bit millisecond clock value. The timer tests
 * share s_fired and s_rearm through one handler, so they clear the list before they start.
 */
#include "engine/event/evqueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace evqueue_test {

namespace {

struct Rec {
    u32 id;
    u32 bytes;
    int source;
    std::vector<u8> data;
};

// Drains the queue and copies each payload while the reader is still open. A null from ReadNext
// ends the loop, so an event without payload, such as a quit, must still come with a non-null
// pointer.
std::vector<Rec> ReadAll(EventQueue &queue) {
    std::vector<Rec> out;
    EventQueueReader reader;
    queue.BeginRead(&reader);
    u32 id, bytes;
    int source;
    while (const void *data = queue.ReadNext(&reader, &id, &bytes, &source))
        out.push_back({id, bytes, source, std::vector<u8>((const u8 *)data, (const u8 *)data + bytes)});
    queue.EndRead(&reader);
    return out;
}

TEST(EventQueue, RecordsKeepOrderSourceFlagsAndPayloads) {
    EventQueue queue;
    queue.SetDefaultSource(1);
    u32 tick = 16;
    const u8 odd[3] = {1, 2, 3};
    EXPECT_EQ(queue.PostDefault(EVENT_TICK, 4, &tick), 1);
    EXPECT_EQ(queue.PostSource(EVENT_CHAR, 3, odd, 0), 1);
    // The two pieces are joined without a gap: two bytes from odd, then its third.
    EXPECT_EQ(queue.Post2(EVENT_APP, 2, odd, 1, odd + 2), 1);
    // The tick takes 4 + 4 bytes; the two 3-byte payloads take 4 + 3 = 7, rounded up to 8.
    EXPECT_EQ(queue.PendingBytes(), 8u + 8u + 8u); // heads of 4 bytes, records 4-aligned
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, EVENT_TICK);
    EXPECT_EQ(records[0].source, 1);
    // PostSource states its own source, 0, which overrides the default of 1.
    EXPECT_EQ(records[1].source, 0);
    EXPECT_EQ(records[1].data, std::vector<u8>(odd, odd + 3));
    EXPECT_EQ(records[2].data, std::vector<u8>({1, 2, 3}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(EventQueue, AQuitClosesTheQueueAfterItself) {
    EventQueue queue;
    EXPECT_EQ(queue.PostDefault(EVENT_QUIT, 0, nullptr), 1);
    u32 value = 1;
    EXPECT_EQ(queue.PostDefault(EVENT_TICK, 4, &value), 0);
    // Even a second quit is refused, but the first one stays queued and can be read.
    EXPECT_EQ(queue.PostDefault(EVENT_QUIT, 0, nullptr), 0);
    const u32 sizes[1] = {4};
    const void *const datas[1] = {&value};
    EXPECT_EQ(queue.PostApp(1, 2, 1, sizes, datas), 0);
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, EVENT_QUIT);
}

TEST(EventQueue, PayloadsNearAndBeyondTheNodeSize) {
    EventQueue queue;
    // With the 4-byte head, 8188 bytes fill a node of 8192 exactly, while 8189 need a larger node
    // of their own.
    std::vector<u8> fits(8188, 0x5A), big(8189, 0xA5), huge(0x10000, 1);
    EXPECT_EQ(queue.PostDefault(EVENT_APP, (u32)fits.size(), fits.data()), 1);
    EXPECT_EQ(queue.PendingBytes(), 8192u); // exactly one standard node
    EXPECT_EQ(queue.PostDefault(EVENT_APP, (u32)big.size(), big.data()), 1);
    // A payload the 16-bit record length cannot describe is refused, not truncated.
    EXPECT_EQ(queue.PostDefault(EVENT_APP, (u32)huge.size(), huge.data()), 0);
    EXPECT_EQ(queue.PostDefault(EVENT_APP, 0xFFFF, huge.data()), 1);
    // An application event's head counts against the limit too.
    const u32 sizes[1] = {0xFFFF - 12 + 1};
    const void *const datas[1] = {huge.data()};
    // The piece of 65524 bytes plus the 12-byte head makes 65536, one more than a 16-bit length
    // can hold.
    EXPECT_EQ(queue.PostApp(7, 0, 1, sizes, datas), 0);
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].data, fits);
    EXPECT_EQ(records[1].data, big);
    EXPECT_EQ(records[2].bytes, 0xFFFFu);
    // Emptied nodes are kept: the two large ones were sized to multiples of 1024 and are reused.
    EXPECT_EQ(queue.FreeNodeCount(), 3u);
}

TEST(EventQueue, ApplicationEventsCarryTheirHeadAndPieces) {
    EventQueue queue;
    const u8 a[5] = {1, 2, 3, 4, 5}, b[2] = {6, 7};
    const u32 sizes[2] = {5, 2};
    const void *const datas[2] = {a, b};
    EXPECT_EQ(queue.PostApp(0x1234, 9, 2, sizes, datas), 1);
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 1u);
    // A head of three words, 12 bytes, then pieces of 5 and 2 bytes: 19. The last head word counts
    // the pieces only, hence 7.
    ASSERT_EQ(records[0].bytes, 19u);
    u32 head[3];
    memcpy(head, records[0].data.data(), 12);
    EXPECT_EQ(head[0], 0x1234u);
    EXPECT_EQ(head[1], 9u);
    EXPECT_EQ(head[2], 7u);
    EXPECT_EQ(std::vector<u8>(records[0].data.begin() + 12, records[0].data.end()),
              std::vector<u8>({1, 2, 3, 4, 5, 6, 7}));
}

TEST(EventQueue, UnreadRecordsComeBeforeThosePostedDuringTheRead) {
    EventQueue queue;
    u32 one = 1, two = 2, three = 3;
    queue.PostDefault(EVENT_SIGNAL, 4, &one);
    queue.PostDefault(EVENT_SIGNAL, 4, &two);
    EventQueueReader reader;
    queue.BeginRead(&reader);
    u32 id, bytes;
    int source;
    const void *data = queue.ReadNext(&reader, &id, &bytes, &source);
    ASSERT_TRUE(data);
    // Unread is given no payload, so it relies on the bytes of the record just read still being in
    // place.
    queue.Unread(&reader, id, bytes, source);
    queue.PostDefault(EVENT_SIGNAL, 4, &three); // lands in a new node
    // The remainder, 1 and 2, has to go back in front of the node that received 3, or the order of
    // posting would be lost.
    queue.EndRead(&reader);
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(records[i].data[0], i + 1);
}

TEST(EventQueue, StartingAReadWithEventsPendingFreesCachedNodes) {
    EventQueue queue;
    u32 value = 0;
    queue.PostDefault(EVENT_TICK, 4, &value);
    ReadAll(queue);
    EXPECT_EQ(queue.FreeNodeCount(), 1u);
    queue.PostDefault(EVENT_TICK, 4, &value); // reuses the cached node
    EXPECT_EQ(queue.FreeNodeCount(), 0u);
    ReadAll(queue);
    std::vector<u8> big(9000);
    // 9000 bytes do not fit the cached 8192-byte node, so a new one is made and the cached one
    // stays on the free list until the next BeginRead drops it.
    queue.PostDefault(EVENT_APP, (u32)big.size(), big.data()); // the cached node is too small
    EXPECT_EQ(queue.FreeNodeCount(), 1u);
    EventQueueReader reader;
    queue.BeginRead(&reader);
    EXPECT_EQ(queue.FreeNodeCount(), 0u);
    queue.EndRead(&reader);
}

TEST(EventQueue, FeedPostsWholeRecordsWithTheirSourceFlags) {
    EventRecordBuffer buffer;
    u32 tick = 16;
    // A ready-made application event in little-endian words: 1, 2 and a piece size of 2, followed
    // by the piece 9, 8.
    const u8 app[14] = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 9, 8};
    ASSERT_EQ(EventRecordWrite(&buffer, EVENT_TICK, 4, &tick, 1), 1);
    ASSERT_EQ(EventRecordWrite(&buffer, EVENT_APP, sizeof(app), app, 0), 1);
    ASSERT_EQ(EventRecordWrite(&buffer, EVENT_QUIT, 0, nullptr, 1), 1);
    // A tick is one id byte plus 4, as its size is fixed. The application event adds a 2-byte
    // length: 1 + 2 + 14 = 17. The quit is its id alone.
    EXPECT_EQ(buffer.used, 5u + 17u + 1u);
    // The 23 bytes lie in the first block, so one range copies them. The copy must be made before
    // the reset below.
    std::vector<u8> stream(buffer.blocks.Head()->Data(), buffer.blocks.Head()->Data() + buffer.used);
    EventRecordBufferReset(&buffer);

    EventQueue queue;
    u32 bytes = (u32)stream.size() - 1; // the last record is cut off
    // An incomplete last record is no error. Feed writes back how many bytes it used, 5 + 17 = 22,
    // and the caller offers the rest again later.
    EXPECT_EQ(queue.Feed(stream.data(), &bytes), 1);
    EXPECT_EQ(bytes, 22u);
    bytes = 1;
    EXPECT_EQ(queue.Feed(stream.data() + 22, &bytes), 1);
    EXPECT_EQ(bytes, 1u);
    u32 more = (u32)stream.size();
    EXPECT_EQ(queue.Feed(stream.data(), &more), 0); // closed by the quit: the first record is refused
    EXPECT_EQ(more, 5u);
    auto records = ReadAll(queue);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].source, 1);
    EXPECT_EQ(records[1].id, EVENT_APP);
    EXPECT_EQ(records[1].source, 0);
    EXPECT_EQ(records[1].bytes, 14u);
    EXPECT_EQ(records[2].id, EVENT_QUIT);
}

TEST(EventRecord, InvalidIdsAndShortRecordsStopTheReader) {
    // 42 is no valid event id: the reader answers null, zeroes the id and leaves the cursor where
    // it was.
    const u8 bad[2] = {42, 0};
    const u8 *cursor = bad;
    u32 id = 9, bytes = 9;
    EXPECT_EQ(EventRecordNext(&cursor, bad + 2, &id, &bytes, nullptr), nullptr);
    EXPECT_EQ(cursor, bad);
    EXPECT_EQ(id, 0u);
    // The length field promises 5 payload bytes, but the data ends right after it.
    const u8 shortVar[3] = {EVENT_APP, 5, 0};
    cursor = shortVar;
    EXPECT_EQ(EventRecordNext(&cursor, shortVar + 3, &id, &bytes, nullptr), nullptr);
    // The top bit of the id byte is the source flag. An empty payload still yields a non-null
    // pointer, which tells it apart from a failure.
    const u8 emptyVar[3] = {EVENT_APP | 0x80, 0, 0};
    cursor = emptyVar;
    int source = 0;
    EXPECT_NE(EventRecordNext(&cursor, emptyVar + 3, &id, &bytes, &source), nullptr);
    EXPECT_EQ(cursor, emptyVar + 3);
    EXPECT_EQ(source, 1);
}

void TimerHandler(const EventInfo *info, const void *data);
std::vector<std::pair<u32, float>> s_fired;
// The queue the handler adds to when it sees parameter 99. It is set only around one run, because
// the queue it points to is a local of the test.
EventTimerQueue *s_rearm;

void TimerHandler(const EventInfo *info, const void *data) {
    EXPECT_EQ(info->id, EVENT_TIMER);
    EXPECT_EQ(info->bytes, 8u);
    u32 parameter;
    float ms;
    memcpy(&parameter, data, 4);
    memcpy(&ms, (const u8 *)data + 8, 4);
    s_fired.push_back({parameter, ms});
    // Adds to the queue while that queue is running its timers. The new timer is due at 1000 +
    // 1000 = 2000, so the run at 1000 must leave it alone.
    if (parameter == 99 && s_rearm) EventTimerQueueAdd(s_rearm, 1000, 1.0f, TimerHandler, 100);
}

TEST(EventTimer, DueTimesTruncateAndOverdueTimersFireInOrder) {
    s_fired.clear();
    EventTimerQueue timers;
    u32 now = 0xFFFFFF00; // across the wrap of the clock
    // 0.4 ms truncates to 0, so this timer is due at once. The next one is due 1000 ms in the past
    // and fires first although it was added later.
    EventTimerQueueAdd(&timers, now, 0.0004f, TimerHandler, 1);
    EventTimerQueueAdd(&timers, now, -1.0f, TimerHandler, 2);
    EventTimerQueueAdd(&timers, now, 0.5f, TimerHandler, 3);
    EventTimerQueueAdd(&timers, now, 0.5f, TimerHandler, 4);
    u32 due = 0;
    ASSERT_EQ(EventTimerQueueNextDue(&timers, &due), 1);
    EXPECT_EQ(due, now - 1000);
    EventTimerQueueRun(&timers, now);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].first, 2u);
    EXPECT_EQ(s_fired[1].first, 1u);
    EventTimerQueueRun(&timers, now + 499);
    EXPECT_EQ(s_fired.size(), 2u);
    // 0.5 s is 500 ms, so 499 was too early. By now the clock has wrapped: 0xFFFFFF00 + 600 is
    // 344, and due times must still compare correctly.
    EventTimerQueueRun(&timers, now + 600);
    ASSERT_EQ(s_fired.size(), 4u); // both due at the same time fire in one run
    // The handler gets the time since the timer was added, 600 ms, not the 100 ms by which it is
    // late.
    EXPECT_FLOAT_EQ(s_fired[3].second, 600.0f);
    EXPECT_EQ(EventTimerQueueNextDue(&timers, &due), 0);
}

TEST(EventTimer, RemoveTakesOnlyTheFirstMatchAndHandlersMayReAdd) {
    s_fired.clear();
    EventTimerQueue timers;
    EventTimerQueueAdd(&timers, 1000, 0.0f, TimerHandler, 7);
    EventTimerQueueAdd(&timers, 1000, 0.0f, TimerHandler, 7);
    EventTimerQueueAdd(&timers, 1000, 0.0f, TimerHandler, 99);
    EventTimerQueueRemove(&timers, TimerHandler, 7);
    EventTimerQueueRemove(&timers, TimerHandler, 8); // no match: nothing
    EXPECT_EQ(timers.Count(), 2u);
    s_rearm = &timers;
    EventTimerQueueRun(&timers, 1000);
    s_rearm = nullptr;
    // One 7 is left after the removal, and it fires together with 99.
    EXPECT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(timers.Count(), 1u); // the re-added one, due later
    EventTimerQueueFree(&timers);
}

} // namespace

} // namespace evqueue_test
