/*
 * Checks doubly linked lists whose links are embedded in the nodes, so that linking needs no
 * allocation and one node can sit in several lists. The list type finds the link inside a node by
 * a byte offset. Most tests build a small list, change it and compare its order from both ends;
 * the ring link, which has no list head, is tested on its own.
 */
#include "base/rtl/list.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace list_test {

namespace {

// Each link belongs to one list at a time, so a node needs a separate one for each list it can be
// in together.
struct Node {
    int m_value;
    TLink m_first;
    TLink m_second;
    explicit Node(int v = 0) : m_value(v) {}
};

using FirstList = TListDeclare<Node, offsetof(Node, m_first)>;
using SecondList = TListDeclare<Node, offsetof(Node, m_second)>;

template <typename List> std::vector<int> Forward(const List &list) {
    std::vector<int> values;
    for (Node *n = list.Head(); n; n = list.Next(n)) values.push_back(n->m_value);
    return values;
}
// Walks the backward pointers, so it catches a wrong one that a walk from the head would not
// notice.
template <typename List> std::vector<int> Backward(const List &list) {
    std::vector<int> values;
    for (Node *n = list.Tail(); n; n = list.Prev(n)) values.push_back(n->m_value);
    return values;
}

TEST(TList, EmptyListHasNoEnds) {
    FirstList list;
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    list.UnlinkAll();
    EXPECT_EQ(list.Head(), nullptr);
}

TEST(TList, LinksInOrderAndMovesOnRelink) {
    Node a(1), b(2), c(3);
    FirstList list;
    list.LinkTail(&a);
    list.LinkTail(&b);
    list.LinkHead(&c);
    EXPECT_EQ(Forward(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Backward(list), (std::vector<int>{2, 1, 3}));
    list.LinkHead(&b); // the tail moves to the head in one call
    EXPECT_EQ(Forward(list), (std::vector<int>{2, 3, 1}));
    // From 2, 3, 1 this gives 2, 1, 3, and the next call moves 3 in front of 2. Linking a node
    // that is already in the list takes it out of its old place first.
    list.Link(&a, LIST_LINK_AFTER, &b);
    list.Link(&c, LIST_LINK_BEFORE, &b);
    EXPECT_EQ(Forward(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Backward(list), (std::vector<int>{1, 2, 3}));
    list.Unlink(&b);
    EXPECT_FALSE(b.m_first.IsLinked());
    b.m_first.Unlink(); // a lone link stays lone
    EXPECT_EQ(Forward(list), (std::vector<int>{3, 1}));
}

TEST(TList, NodeSitsInTwoListsAndLeavesBothWhenDeleted) {
    FirstList first;
    SecondList second;
    Node *a = new Node(1);
    Node *b = new Node(2);
    Node c(3);
    first.LinkTail(a);
    first.LinkTail(b);
    first.LinkTail(&c);
    second.LinkTail(&c);
    second.LinkTail(b);
    // Destroying the node destroys its two links, and each leaves its list, so no unlink call is
    // needed before the delete.
    delete b;
    EXPECT_EQ(Forward(first), (std::vector<int>{1, 3}));
    EXPECT_EQ(Forward(second), (std::vector<int>{3}));
    // c lives on the stack and must leave the list before DeleteAll, which deletes the nodes still
    // linked.
    first.Unlink(&c);
    first.DeleteAll();
    EXPECT_EQ(first.Head(), nullptr);
    EXPECT_EQ(Forward(second), (std::vector<int>{3}));
}

// MoveRange takes the nodes strictly between its two bounds, and the bounds stay behind. A null
// bound stands for that end of the source list, and LIST_LINK_AFTER with a null node puts the run
// at the head of the destination.
TEST(TList, MoveRangeSplicesARun) {
    Node nodes[6] = {Node(0), Node(1), Node(2), Node(3), Node(4), Node(5)};
    FirstList source, dest;
    for (int i = 0; i < 4; ++i) source.LinkTail(&nodes[i]);
    dest.LinkTail(&nodes[4]);
    dest.LinkTail(&nodes[5]);

    // after = the last node before end: nothing moves.
    dest.MoveRange(&source, &nodes[1], &nodes[2], LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(Forward(source), (std::vector<int>{0, 1, 2, 3}));

    // Nodes 1 and 2 go between 4 and 5.
    dest.MoveRange(&source, &nodes[0], &nodes[3], LIST_LINK_BEFORE, &nodes[5]);
    EXPECT_EQ(Forward(source), (std::vector<int>{0, 3}));
    EXPECT_EQ(Backward(source), (std::vector<int>{3, 0}));
    EXPECT_EQ(Forward(dest), (std::vector<int>{4, 1, 2, 5}));
    EXPECT_EQ(Backward(dest), (std::vector<int>{5, 2, 1, 4}));

    // The whole rest of the source to dest's head.
    dest.MoveRange(&source, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(source.Head(), nullptr);
    EXPECT_EQ(Forward(dest), (std::vector<int>{0, 3, 4, 1, 2, 5}));
    EXPECT_EQ(Backward(dest), (std::vector<int>{5, 2, 1, 4, 3, 0}));
    dest.UnlinkAll();
    for (Node &n : nodes) EXPECT_FALSE(n.m_first.IsLinked());
}

TEST(CRingLink, OwnerReachesEveryMember) {
    CRingLink a, b, c;
    b.LinkAfter(&a);
    c.LinkAfter(&b);
    int owner;
    // Set through the last member and read through the first, so the owner belongs to the ring and
    // not to one link.
    c.SetOwner(&owner);
    EXPECT_EQ(a.Owner(), &owner);
    EXPECT_EQ(a.Next(), &b);
    // The links close into a circle: the member before the first is the last.
    EXPECT_EQ(a.Prev(), &c);
    a.UnlinkAll();
    for (CRingLink *m : {&a, &b, &c}) {
        EXPECT_FALSE(m->IsLinked());
        EXPECT_EQ(m->Owner(), nullptr);
    }
}

// A node cannot be linked beside itself, the offset cannot change while nodes are linked, and a
// list declared without an offset cannot link until it is given one.
TEST(TListDeath, MisuseAsserts) {
    TestExpectAssertion(
        [&] {
            Node a;
            FirstList list;
            list.LinkTail(&a);
            list.Link(&a, LIST_LINK_AFTER, &a);
        },
        "node != existingNode");
    TestExpectAssertion(
        [&] {
            Node a;
            FirstList list;
            list.LinkTail(&a);
            list.SetLinkOffset(0);
        },
        "!Head()");
    TestExpectAssertion(
        [&] {
            Node a;
            TList<Node> list;
            list.LinkTail(&a);
        },
        "m_linkOffset != LINK_OFFSET_UNINIT");
}

} // namespace

} // namespace list_test
