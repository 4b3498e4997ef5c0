/*
 * Builds B-trees from small elements, changes them and checks their shape and order by reading the
 * nodes directly. Two kinds of check complement each other: exact node contents for single splits,
 * borrows and merges, and a recursive check of the whole tree compared with a standard multimap
 * after many random changes. The comparison function decides the order and is given at
 * construction, while a search may bring its own. An iterator registers itself with its tree, and
 * the tree may not change until the walk has reached its end or the iterator is closed.
 */
#include "base/rtl/btree.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace btree_test {

namespace {

// Only the key takes part in comparisons; the tag tells elements with equal keys apart.
struct Element {
    u32 key;
    u32 tag;
};

// The sign places the key relative to the element. The values are compared, not subtracted,
// because an unsigned difference wraps: 0 - 0xFFFFFFFF gives 1, which would put 0 after the
// largest key.
int CompareKeys(const void *key, const void *element, void *) {
    u32 a = ((const Element *)key)->key, b = ((const Element *)element)->key;
    return a < b ? -1 : a > b ? 1 : 0;
}

// The element is a local that is gone on return, so the tests depend on the tree keeping its own
// copy of the bytes.
void Insert(CBTree &tree, u32 key, u32 tag = 0) {
    Element element{key, tag};
    BTreeInsert(&tree, &element);
}

// The tag is ignored by the comparison, so this removes one element with the key, whichever tag it
// carries. The result is false when there is none.
bool Remove(CBTree &tree, u32 key) {
    Element element{key, 0};
    return BTreeRemove(&tree, &element);
}

// Lists the items of this one node and leaves out its children, which lets a test state the exact
// shape of a tree.
std::vector<u32> Keys(const BTreeNode *node) {
    std::vector<u32> keys;
    for (u32 i = 0; i < node->count; ++i) keys.push_back(((const Element *)node->item[i])->key);
    return keys;
}

// Both ends are included, and first above last gives an empty list. The last key must be below
// 0xFFFFFFFF, or the counter would wrap and the loop never end.
std::vector<u32> Range(u32 first, u32 last) {
    std::vector<u32> keys;
    for (u32 k = first; k <= last; ++k) keys.push_back(k);
    return keys;
}

// Item counts within bounds, keys ordered through the whole tree, every leaf at the same depth.
void CheckNode(const BTreeNode *node, bool isRoot, u32 depth, u32 *leafDepth, std::vector<u32> *inOrder) {
    // A failed ASSERT leaves only this call; the callers up the recursion carry on, so the
    // collected keys may then be incomplete.
    ASSERT_LE(node->count, BTREE_MAX_ITEMS);
    // The root is exempt from the minimum because a split can leave it with a single item.
    ASSERT_GE(node->count, isRoot ? 1u : BTREE_MIN_ITEMS);
    bool leaf = !node->child[0];
    // A node has one child more than it has items. Visiting child i before item i collects the
    // keys in ascending order if the tree is sound.
    for (u32 i = 0; i <= node->count; ++i) {
        if (leaf) {
            ASSERT_EQ(node->child[i], nullptr);
        } else {
            ASSERT_NE(node->child[i], nullptr);
            CheckNode(node->child[i], false, depth + 1, leafDepth, inOrder);
        }
        if (i < node->count) inOrder->push_back(((const Element *)node->item[i])->key);
    }
    if (leaf) {
        // The value ~0 means that no leaf has been seen yet; the first one sets the depth the
        // others must match.
        if (*leafDepth == ~0u) *leafDepth = depth;
        ASSERT_EQ(*leafDepth, depth);
    }
}

// Returns the keys in tree order for comparison with a model, or an empty list for an empty tree.
// Equal neighbours count as sorted, so duplicates are allowed.
std::vector<u32> CheckTree(const CBTree &tree) {
    std::vector<u32> inOrder;
    if (!tree.m_root) return inOrder;
    u32 leafDepth = ~0u;
    CheckNode(tree.m_root, true, 0, &leafDepth, &inOrder);
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end()));
    return inOrder;
}

// There is no call to close the iterator: running to the null at the end must unregister it, which
// the count of zero confirms.
std::vector<Element> WalkBackward(CBTree &tree) {
    std::vector<Element> elements;
    CBTreeIter iter;
    for (void *e = BTreeIterLast(&iter, &tree); e; e = BTreeIterPrev(&iter))
        elements.push_back(*(Element *)e);
    EXPECT_EQ(tree.m_iterators, 0u);
    return elements;
}

// Sixteen items fill a node. The seventeenth splits it: 9 moves up into a new root, with 1 to 8 on
// its left and 10 to 17 on its right.
TEST(BTree, SeventeenAscendingInsertsSplitTheRoot) {
    CBTree tree(CompareKeys, sizeof(Element));
    for (u32 k = 1; k <= 16; ++k) Insert(tree, k);
    EXPECT_EQ(Keys(tree.m_root), Range(1, 16));
    EXPECT_EQ(tree.m_root->child[0], nullptr);
    Insert(tree, 17);
    EXPECT_EQ(Keys(tree.m_root), std::vector<u32>{9});
    EXPECT_EQ(Keys(tree.m_root->child[0]), Range(1, 8));
    EXPECT_EQ(Keys(tree.m_root->child[1]), Range(10, 17));
}

// Shapes after one removal from a two-leaf tree: borrowing through the root from a sibling with more
// than 8 items, or merging with a sibling of 8 into one node of 16.
TEST(BTree, RemovalBorrowsOrMerges) {
    struct Case {
        const char *name;
        std::vector<u32> inserts;
        u32 remove;
        std::vector<u32> root, left, right; // right and left empty: the root is a leaf
    };
    std::vector<u32> oneTo17 = Range(1, 17);
    // One key more than the split needs leaves nine items in the right leaf. When 1 is removed, 9
    // comes down to the left leaf and 10 goes up to the root.
    std::vector<u32> oneTo18 = Range(1, 18);
    // The order of insertion shapes the tree: 2 to 18 split around 10, and the late 1 makes the
    // left leaf the one with nine items. Removing 18 then brings 10 down to the right leaf and
    // sends 9 up.
    std::vector<u32> twoTo18Then1 = Range(2, 18);
    twoTo18Then1.push_back(1);
    std::vector<u32> merged = Range(2, 17);
    // Removing the separator 9 puts 10 in its place and leaves 11 to 17, seven items, on the
    // right. The merge then joins 8 + 1 + 7 items into one node of 16.
    std::vector<u32> mergedInner = Range(1, 8);
    for (u32 k = 10; k <= 17; ++k) mergedInner.push_back(k);
    const Case cases[] = {
        {"merge 7 and 8 with their separator", oneTo17, 1, merged, {}, {}},
        {"merge after the right leaf falls to 7", oneTo17, 17, Range(1, 16), {}, {}},
        {"inner item exchanged with its successor, then merge", oneTo17, 9, mergedInner, {}, {}},
        {"borrow from the right sibling", oneTo18, 1, {10}, Range(2, 9), Range(11, 18)},
        {"borrow from the left sibling", twoTo18Then1, 18, {9}, Range(1, 8), Range(10, 17)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CBTree tree(CompareKeys, sizeof(Element));
        for (u32 k : test.inserts) Insert(tree, k);
        EXPECT_TRUE(Remove(tree, test.remove));
        EXPECT_EQ(Keys(tree.m_root), test.root);
        if (test.left.empty()) {
            EXPECT_EQ(tree.m_root->child[0], nullptr);
        } else {
            EXPECT_EQ(Keys(tree.m_root->child[0]), test.left);
            EXPECT_EQ(Keys(tree.m_root->child[1]), test.right);
        }
        CheckTree(tree);
    }
}

TEST(BTree, RandomChangesKeepTheTreeBalancedAndOrdered) {
    // The fixed seed makes each run perform the same sequence of changes.
    std::mt19937 random(4321);
    CBTree tree(CompareKeys, sizeof(Element));
    std::multimap<u32, u32> model;
    for (int step = 0; step < 20000; ++step) {
        u32 key = (u32)(random() % 800);
        // Three of five steps on average insert, so the tree grows over time while removals, some
        // of absent keys, keep rearranging it.
        if (random() % 5 < 3) {
            Insert(tree, key, (u32)step);
            model.emplace(key, (u32)step);
        } else {
            auto it = model.find(key);
            ASSERT_EQ(Remove(tree, key), it != model.end());
            // Just one entry goes, as in the tree. With equal keys the two may drop different
            // tags, so only keys are compared later.
            if (it != model.end()) model.erase(it);
        }
        if (step % 500 == 0) {
            std::vector<u32> keys = CheckTree(tree);
            ASSERT_EQ(keys.size(), model.size());
            // A failed ASSERT inside the helpers does not end this test, so it stops here before
            // changing a broken tree further.
            if (HasFailure()) return;
        }
    }
    std::vector<u32> expected;
    for (auto &entry : model) expected.push_back(entry.first);
    EXPECT_EQ(CheckTree(tree), expected);
    std::vector<Element> backward = WalkBackward(tree);
    ASSERT_EQ(backward.size(), expected.size());
    for (size_t i = 0; i < backward.size(); ++i)
        ASSERT_EQ(backward[i].key, expected[expected.size() - 1 - i]);
    // Empty it again.
    for (u32 key : expected) ASSERT_TRUE(Remove(tree, key));
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_FALSE(Remove(tree, 5));
}

TEST(BTree, EqualElementsGoAfterTheEqualOnes) {
    CBTree tree(CompareKeys, sizeof(Element));
    // Odd tags get key 5 and even ones key 7, so equal keys never arrive one directly after
    // another.
    for (u32 tag = 0; tag < 100; ++tag) Insert(tree, tag % 2 ? 5 : 7, tag);
    std::vector<Element> backward = WalkBackward(tree);
    ASSERT_EQ(backward.size(), 100u);
    // Largest first: the 7s, latest inserted first, then the 5s likewise.
    for (u32 i = 0; i < 50; ++i) {
        EXPECT_EQ(backward[i].key, 7u);
        EXPECT_EQ(backward[i].tag, 98 - 2 * i);
        EXPECT_EQ(backward[50 + i].key, 5u);
        EXPECT_EQ(backward[50 + i].tag, 99 - 2 * i);
    }
}

TEST(BTree, FindTakesAKeyOfAnotherForm) {
    // Free extents {start, length}; find the one holding an offset.
    struct Extent {
        u32 start, length;
    };
    auto byStart = [](const void *key, const void *element, void *) {
        u32 a = ((const Extent *)key)->start, b = ((const Extent *)element)->start;
        return a < b ? -1 : a > b ? 1 : 0;
    };
    // The key is a bare offset here, not an extent. The answer is 0 for start <= offset < start +
    // length, which agrees with the tree's order because the extents do not overlap. The user data
    // counts the calls, showing that it is passed through.
    auto holding = [](const void *key, const void *element, void *userData) {
        u32 offset = *(const u32 *)key;
        auto *extent = (const Extent *)element;
        ++*(u32 *)userData;
        if (offset < extent->start) return -1;
        return offset < extent->start + extent->length ? 0 : 1;
    };
    CBTree tree(byStart, sizeof(Extent));
    for (u32 i = 0; i < 200; ++i) {
        Extent extent{i * 100, 50};
        BTreeInsert(&tree, &extent);
    }
    u32 calls = 0;
    // This lies in the extent from 12300 up to but not including 12350; 12360 below falls before
    // the next start at 12400.
    u32 offset = 12345;
    auto *found = (Extent *)BTreeFind(&tree, &offset, holding, &calls);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->start, 12300u);
    EXPECT_GT(calls, 0u);
    offset = 12360; // in a gap
    EXPECT_EQ(BTreeFind(&tree, &offset, holding, &calls), nullptr);
    // Ordering looks at the start alone, so a probe of length 0 finds the stored extent of length
    // 50.
    Extent probe{5000, 0};
    EXPECT_EQ(((Extent *)BTreeFind(&tree, &probe, byStart, nullptr))->start, 5000u);
}

TEST(BTree, ReverseWalkAndClear) {
    CBTree tree(CompareKeys, sizeof(Element));
    CBTreeIter iter;
    EXPECT_EQ(BTreeIterLast(&iter, &tree), nullptr); // empty tree: nothing registered
    EXPECT_EQ(tree.m_iterators, 0u);
    // 7919 shares no factor with 500, so this visits each key from 0 to 499 once in scattered
    // order.
    for (u32 k = 0; k < 500; ++k) Insert(tree, (k * 7919) % 500);
    void *largest = BTreeIterLast(&iter, &tree);
    EXPECT_EQ(((Element *)largest)->key, 499u);
    EXPECT_EQ(tree.m_iterators, 1u);
    EXPECT_EQ(((Element *)BTreeIterPrev(&iter))->key, 498u);
    BTreeIterLast(&iter, &tree); // restarting closes first
    EXPECT_EQ(tree.m_iterators, 1u);
    BTreeIterClose(&iter);
    EXPECT_EQ(tree.m_iterators, 0u);
    std::vector<Element> all = WalkBackward(tree);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.back().key, 0u);
    BTreeClear(&tree);
    EXPECT_EQ(tree.m_root, nullptr);
    // Clearing gives up the pool's blocks too, and the insert below shows that the tree can be
    // filled again afterwards.
    EXPECT_EQ(tree.m_pool.m_blocks, nullptr);
    Insert(tree, 3);
    EXPECT_EQ(WalkBackward(tree).size(), 1u);
}

TEST(BTreeDeathTest, ChangingATreeWithAnOpenIteratorAsserts) {
    // Leaves a walk open after its first element and then runs the change, which must assert
    // before touching the tree. The parameter is a plain function pointer, so the lambdas passed
    // in may not capture anything.
    auto withOpenIterator = [](void (*change)(CBTree *)) {
        CBTree tree(CompareKeys, sizeof(Element));
        Insert(tree, 1);
        CBTreeIter iter;
        BTreeIterLast(&iter, &tree);
        change(&tree);
    };
    TestExpectAssertion([&] { withOpenIterator([](CBTree *tree) { Insert(*tree, 2); }); },
                        "!tree->m_iterators");
    TestExpectAssertion([&] { withOpenIterator([](CBTree *tree) { Remove(*tree, 1); }); },
                        "!tree->m_iterators");
    TestExpectAssertion([&] { withOpenIterator([](CBTree *tree) { BTreeClear(tree); }); },
                        "!tree->m_iterators");
    TestExpectAssertion(
        [&] {
            CBTree tree(CompareKeys, sizeof(Element));
            Insert(tree, 1);
            CBTreeIter iter;
            // An iterator marked as forward must not be used to start a backward walk.
            iter.m_forward = true;
            BTreeIterLast(&iter, &tree);
        },
        "!iter->m_forward");
}

} // namespace

} // namespace btree_test
