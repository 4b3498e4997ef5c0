// In-memory B-tree of fixed-size elements ordered by a caller's comparison procedure. Nodes hold 1 to 16
// items (at least 8 except the root); the elements themselves live in a pool. Equal elements are
// allowed: a new one goes after the equal ones.
#pragma once

#include "base/core/types.h"
#include "base/rtl/pool.h"

// Compares a key with a stored element: negative, 0 or positive as the key sorts before, with or after
// it. The tree's own procedure gets an element as the key and user data 0.
using BTreeCompareProc = int (*)(const void *key, const void *element, void *userData);

constexpr u32 BTREE_MAX_ITEMS = 16;
constexpr u32 BTREE_MIN_ITEMS = 8;
constexpr u32 BTREE_MAX_DEPTH = 24; // far above any tree that 32-bit counts can build

struct BTreeNode {
    u32 count;
    BTreeNode *child[BTREE_MAX_ITEMS +
                     1];         // child i holds the elements between item i - 1 and item i; null in leaves
    void *item[BTREE_MAX_ITEMS]; // ascending
};

class CBTree {
public:
    CBTree(BTreeCompareProc compare, u32 elementSize);
    CBTree(const CBTree &) = delete;
    CBTree &operator=(const CBTree &) = delete;
    ~CBTree();

    BTreeNode *m_root = nullptr;
    BTreeCompareProc m_compare;
    CPool m_pool;
    u32 m_elementSize;
    u32 m_iterators = 0; // open iterators; the tree may not change while there are any
};

class CBTreeIter {
public:
    CBTreeIter() = default;
    CBTreeIter(const CBTreeIter &) = delete;
    CBTreeIter &operator=(const CBTreeIter &) = delete;
    ~CBTreeIter();

    CBTree *m_tree = nullptr; // null while closed
    bool m_forward = false;
    u32 m_depth = 0;
    // From the root to the current element: in the last entry the index is the current item, in the
    // others the child the walk went down into.
    struct Level {
        BTreeNode *node;
        u32 index;
    } m_stack[BTREE_MAX_DEPTH];
};

// Copies the tree's element size from data into a new element.
void BTreeInsert(CBTree *tree, const void *data);
// Removes one element equal to key under the tree's comparison; false when there is none.
bool BTreeRemove(CBTree *tree, const void *key);
// Searches with another comparison, so that a key of another form can be compared with the elements.
void *BTreeFind(const CBTree *tree, const void *key, BTreeCompareProc compare, void *userData);
void BTreeClear(CBTree *tree);

// Reverse walk: the largest element (null for an empty tree), then each next smaller one; after the
// smallest the iterator closes itself and returns null.
void *BTreeIterLast(CBTreeIter *iter, CBTree *tree);
void *BTreeIterPrev(CBTreeIter *iter);
void BTreeIterClose(CBTreeIter *iter);
