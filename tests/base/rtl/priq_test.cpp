/*
 * Exercises the intrusive priority queue, in which each node carries its own link with priority,
 * index and owning queue, and the queue finds that link through a byte offset. The lowest priority
 * sits at the root. Small tests pin exact placements, wrapped times, unlinking and requeuing, and
 * a long random run checks the heap after each step and the final dequeue order. ExpectHeap is the
 * shared check of the links between queue and nodes.
 */
#include "base/rtl/priq.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace priq_test {

namespace {

struct TimeNode {
    int tag = 0;
    TTimePriority<TimeNode> priority;
};
using TimeQueue = TPriQDeclare<TimeNode, PriQOrderTime, offsetof(TimeNode, priority)>;

// The padding puts the link at a nonzero offset, so a queue that ignored its offset would read the
// wrong bytes.
struct FloatNode {
    u32 pad[3] = {};
    TFloatPriority<FloatNode> priority;
};
using FloatQueue = TPriQDeclare<FloatNode, PriQOrderFloat, offsetof(FloatNode, priority)>;

// Every node sits at its stored index, knows its queue, and never comes before its parent.
template <typename Q> void ExpectHeap(Q &queue) {
    // Index i has its parent at (i - 1) / 2, so nodes 3 and 4 are checked against node 1. The test
    // is that a child is not before its parent, which lets equal priorities pass. A failed ASSERT
    // leaves only this helper, so a caller that must stop has to look at HasFatalFailure itself.
    for (u32 i = 0; i < queue.Count(); ++i) {
        auto *link = queue.LinkOf(queue[i]);
        ASSERT_EQ(link->GetQueue(), &queue);
        ASSERT_EQ(link->GetIndex(), i);
        if (i) {
            ASSERT_FALSE(link->Before(*queue.LinkOf(queue[(i - 1) / 2]))) << "at " << i;
        }
    }
}

// Gives the tags in array order, which is the heap's layout and not the order of dequeuing.
std::vector<int> Tags(TimeQueue &queue) {
    std::vector<int> tags;
    for (u32 i = 0; i < queue.Count(); ++i) tags.push_back(queue[i]->tag);
    return tags;
}

TEST(PriQ, EqualPrioritiesKeepTheFirstAddedAtTheRoot) {
    TimeNode a, b, c;
    a.tag = 1, b.tag = 2, c.tag = 3;
    a.priority.SetPriority(50);
    b.priority.SetPriority(50);
    c.priority.SetPriority(50);
    TimeQueue queue;
    queue.Add(&a);
    queue.Add(&b);
    queue.Add(&c);
    EXPECT_EQ(queue.Root(), &a);
    ExpectHeap(queue);
}

// Exact placement after removals: a moving node goes down past equal children, and of two equal
// children the left one moves up.
TEST(PriQ, RemovalTiesMoveTheNodeDownAndPreferTheLeftChild) {
    struct Case {
        std::vector<u32> priorities; // added in this order, tagged 0, 1, 2, ...
        u32 removeIndex;
        std::vector<int> expected; // tags in heap order afterwards
    };
    // In the third case the array holds tags 0 to 5 and index 3 (priority 6) goes. The last node,
    // tag 5 with priority 3, fills the gap, comes before its new parent at index 1 (priority 5)
    // and swaps with it, giving 0, 5, 2, 1, 4. A removal that only moved nodes down would leave
    // the heap broken here.
    const Case cases[] = {
        {{1, 2, 2}, 0, {1, 2}},                   // last (tag 2) ties tag 1 at the root's child: goes down
        {{1, 3, 3, 5}, 0, {1, 3, 2}},             // equal children: the left one (tag 1) rises
        {{1, 5, 2, 6, 7, 3}, 3, {0, 5, 2, 1, 4}}, // the last node rises above its new parent
        {{4, 5, 6}, 2, {0, 1}},                   // removing the last node moves nothing
    };
    for (const Case &test : cases) {
        std::vector<std::unique_ptr<TimeNode>> nodes;
        TimeQueue queue;
        for (u32 p : test.priorities) {
            nodes.push_back(std::make_unique<TimeNode>());
            nodes.back()->tag = (int)nodes.size() - 1;
            nodes.back()->priority.SetPriority(p);
            queue.Add(nodes.back().get());
        }
        TimeNode *removed = queue[test.removeIndex];
        EXPECT_EQ(queue.Remove(test.removeIndex), removed);
        EXPECT_FALSE(removed->priority.IsLinked());
        EXPECT_EQ(removed->priority.GetIndex(), 0u);
        EXPECT_EQ(Tags(queue), test.expected);
        ExpectHeap(queue);
    }
}

// Times are ordered by their wrapped 32-bit distance. From 0xFFFFFFF0 to 0x10 is 0x20 steps, and
// to 0x7FFFFF00 it is 0x7FFFFF10, still just under half the range. A plain unsigned comparison
// would put 0xFFFFFFF0 last instead of first.
TEST(PriQ, TimesCompareAcrossTheClockWrap) {
    TimeNode before, after, later;
    before.priority.SetPriority(0xFFFFFFF0u);
    after.priority.SetPriority(0x10);
    later.priority.SetPriority(0x7FFFFF00u);
    TimeQueue queue;
    queue.Add(&later);
    queue.Add(&after);
    queue.Add(&before);
    EXPECT_EQ(queue.Dequeue(), &before);
    EXPECT_EQ(queue.Dequeue(), &after);
    EXPECT_EQ(queue.Dequeue(), &later);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.Root(), nullptr);
}

TEST(PriQ, DestroyingOrUnlinkingAQueuedNodeRemovesIt) {
    TimeQueue queue;
    TimeNode keep1, keep2;
    keep1.priority.SetPriority(10);
    keep2.priority.SetPriority(30);
    queue.Add(&keep1);
    {
        // This node is destroyed at the closing brace while it is still queued, and as the root,
        // so its destructor has to take it out and let another node rise.
        TimeNode gone;
        gone.priority.SetPriority(5);
        queue.Add(&gone);
        queue.Add(&keep2);
        EXPECT_EQ(queue.Root(), &gone);
    }
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.Root(), &keep1);
    ExpectHeap(queue);
    keep1.priority.Unlink();
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Root(), &keep2);
    keep1.priority.Unlink(); // not queued: nothing happens
    EXPECT_EQ(queue.Count(), 1u);
}

TEST(PriQ, SetPriorityRequeuesAQueuedNode) {
    TimeQueue queue;
    TimeNode a, b;
    a.priority.SetPriority(10);
    b.priority.SetPriority(20);
    queue.Add(&a);
    queue.Add(&b);
    // Moving a from 10 to 30 must reorder the heap, since b with 20 now comes first, and a must
    // stay in the same queue.
    a.priority.SetPriority(30);
    EXPECT_EQ(queue.Root(), &b);
    EXPECT_EQ(a.priority.GetQueue(), &queue);
    ExpectHeap(queue);
}

TEST(PriQ, ClearUnlinksEveryNodeAndFreesTheArray) {
    TimeNode nodes[5];
    TimeQueue queue;
    for (u32 i = 0; i < 5; ++i) {
        // Priorities run from 5 down to 1, so each added node becomes the new root and moves the
        // earlier ones.
        nodes[i].priority.SetPriority(5 - i);
        queue.Add(&nodes[i]);
    }
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    for (TimeNode &node : nodes) {
        EXPECT_FALSE(node.priority.IsLinked());
        EXPECT_EQ(node.priority.GetIndex(), 0u);
    }
    queue.Add(&nodes[2]); // usable again
    EXPECT_EQ(queue.Root(), &nodes[2]);
}

// Random adds, removals at any index and priority changes against a sorted reference.
TEST(PriQ, RandomOperationsKeepTheHeapAndDequeueInOrder) {
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(1234);
    std::vector<std::unique_ptr<FloatNode>> nodes(300);
    for (auto &node : nodes) node = std::make_unique<FloatNode>();
    FloatQueue queue;
    for (int step = 0; step < 5000; ++step) {
        FloatNode *node = nodes[random() % nodes.size()].get();
        // Quarter steps from 0 to 24.75 are exact as floats, and only 100 values for 300 nodes
        // makes ties common.
        float priority = (float)(random() % 100) / 4.0f;
        switch (random() % 3) {
        case 0:
            // Adding a node that is already linked asserts, so such steps do nothing.
            if (!node->priority.IsLinked()) {
                node->priority.SetPriority(priority);
                queue.Add(node);
            }
            break;
        case 1:
            if (queue.Count()) queue.Remove((u32)(random() % queue.Count()));
            break;
        // The node may be queued or not: this covers both requeuing and a plain change of value.
        case 2: node->priority.SetPriority(priority); break;
        }
        ExpectHeap(queue);
        if (HasFatalFailure()) return;
    }
    std::vector<float> expected;
    // Priorities are collected before the queue is drained. Comparing values and not nodes leaves
    // the order among equal priorities open.
    for (u32 i = 0; i < queue.Count(); ++i) expected.push_back(queue[i]->priority.GetPriority());
    std::sort(expected.begin(), expected.end());
    std::vector<float> got;
    while (FloatNode *node = queue.Dequeue()) got.push_back(node->priority.GetPriority());
    EXPECT_EQ(got, expected);
}

TEST(PriQDeathTest, MisuseAsserts) {
    TestExpectAssertion(
        [&] {
            TimeNode node;
            TimeQueue queue;
            queue.Add(&node);
            queue.Add(&node);
        },
        "!priority->IsLinked()");
    TestExpectAssertion(
        [&] {
            TimeQueue queue;
            // TPriQDeclare has already set the offset from its template argument, so setting it
            // again must assert, even before a node is added.
            queue.SetLinkOffset(0);
        },
        "m_linkOffset == LINK_OFFSET_UNINIT");
    TestExpectAssertion(
        [&] {
            TimeNode node;
            // TTimePriQ on its own has no link offset until SetLinkOffset is called, so Add cannot
            // find the node's link.
            TTimePriQ<TimeNode> queue;
            queue.Add(&node);
        },
        "m_linkOffset != LINK_OFFSET_UNINIT");
}

} // namespace

} // namespace priq_test
