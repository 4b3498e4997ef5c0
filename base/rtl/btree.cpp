/*
 * Keeps pointers to pool-allocated elements in sorted nodes and changes the tree by recursion from
 * the root. Insertion descends to a leaf and passes split nodes back up; removal takes an item out
 * of a leaf and refills underfull nodes on the way back. Only the functions that hold the tree
 * itself replace the root, which is how the depth changes while all leaves stay level. An iterator
 * records its path as node pointers, so the tree counts open iterators and asserts that there are
 * none before it changes.
 */
#include "base/rtl/btree.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cstring>

namespace {

const char BTREE_SPARE_TAG[] = "BTreeSpare";

bool IsLeaf(const BTreeNode *node) {
    return !node->child[0];
}

BTreeNode *NewNode() {
    return NEWZERO(BTreeNode);
}

// The number of items that compare below or equal to the key: 0 when it sorts before item 1, else the
// position of the last such item, scanning down from the last item. *found tells whether the item at
// that position compared equal.
u32 NodeSearch(const BTreeNode *node, const void *key, BTreeCompareProc compare, void *userData,
               bool *found) {
    // Item 1 is compared first and its result kept for the end, so the loop can stop at position
    // 2. The node must hold at least one item. With items 3, 5, 5, 8, key 2 gives 0, key 5 gives 3
    // with found set, and key 6 gives 3 without it.
    int first = compare(key, node->item[0], userData);
    if (first < 0) {
        *found = false;
        return 0;
    }
    for (u32 i = node->count; i > 1; --i) {
        int result = compare(key, node->item[i - 1], userData);
        if (result >= 0) {
            *found = !result;
            return i;
        }
    }
    *found = !first;
    return 1;
}

// Puts an item (with the child that follows it) at a position of a node. A full node splits: of the 17
// items the first 8 stay, the 9th goes up as the separator and the last 8 move to a new right node.
bool PutItem(BTreeNode *node, u32 pos, void *item, BTreeNode *right, void **upItem, BTreeNode **upRight) {
    if (node->count < BTREE_MAX_ITEMS) {
        // The new child belongs directly after the new item, so children move from pos + 1 on
        // while items move from pos on; child pos stays where it is.
        memmove(&node->item[pos + 1], &node->item[pos], (node->count - pos) * sizeof(void *));
        memmove(&node->child[pos + 2], &node->child[pos + 1], (node->count - pos) * sizeof(BTreeNode *));
        node->item[pos] = item;
        node->child[pos + 1] = right;
        ++node->count;
        return false;
    }
    // The split is laid out in arrays one entry larger than a node, so the new item may land in
    // either half or become the separator itself. Adding 17 to a full leaf of 1 to 16 leaves 1 to
    // 8, sends 9 up and moves 10 to 17 right.
    void *items[BTREE_MAX_ITEMS + 1];
    BTreeNode *children[BTREE_MAX_ITEMS + 2];
    memcpy(items, node->item, pos * sizeof(void *));
    items[pos] = item;
    memcpy(&items[pos + 1], &node->item[pos], (BTREE_MAX_ITEMS - pos) * sizeof(void *));
    memcpy(children, node->child, (pos + 1) * sizeof(BTreeNode *));
    children[pos + 1] = right;
    memcpy(&children[pos + 2], &node->child[pos + 1], (BTREE_MAX_ITEMS - pos) * sizeof(BTreeNode *));

    BTreeNode *split = NewNode();
    memcpy(node->item, items, BTREE_MIN_ITEMS * sizeof(void *));
    memcpy(node->child, children, (BTREE_MIN_ITEMS + 1) * sizeof(BTreeNode *));
    // These slots still point to nodes that the right half has just taken over.
    memset(&node->child[BTREE_MIN_ITEMS + 1], 0, (BTREE_MAX_ITEMS - BTREE_MIN_ITEMS) * sizeof(BTreeNode *));
    node->count = BTREE_MIN_ITEMS;
    memcpy(split->item, &items[BTREE_MIN_ITEMS + 1], BTREE_MIN_ITEMS * sizeof(void *));
    memcpy(split->child, &children[BTREE_MIN_ITEMS + 1], (BTREE_MIN_ITEMS + 1) * sizeof(BTreeNode *));
    split->count = BTREE_MIN_ITEMS;
    *upItem = items[BTREE_MIN_ITEMS];
    *upRight = split;
    return true;
}

bool InsertInto(CBTree *tree, BTreeNode *node, void *item, void **upItem, BTreeNode **upRight) {
    bool found;
    u32 pos = NodeSearch(node, item, tree->m_compare, nullptr, &found);
    BTreeNode *right = nullptr;
    // On a split below, item is overwritten with the separator that came up and right with the new
    // node, and both then go into this node at pos. The result is true only when this node split
    // as well.
    if (!IsLeaf(node) && !InsertInto(tree, node->child[pos], item, &item, &right)) return false;
    return PutItem(node, pos, item, right, upItem, upRight);
}

// Removes an item together with the child after it. Neither is freed here; the caller has already
// taken over both.
void DeleteItem(BTreeNode *node, u32 index) {
    memmove(&node->item[index], &node->item[index + 1], (node->count - index - 1) * sizeof(void *));
    memmove(&node->child[index + 1], &node->child[index + 2],
            (node->count - index - 1) * sizeof(BTreeNode *));
    node->child[node->count] = nullptr;
    --node->count;
}

// Merges child sep + 1 and the separating item into child sep and frees the emptied node.
void Merge(BTreeNode *parent, u32 sep) {
    BTreeNode *left = parent->child[sep];
    BTreeNode *right = parent->child[sep + 1];
    left->item[left->count] = parent->item[sep];
    // One side has 7 items and the other 8, so with the separator the result is exactly 16 and
    // fits a node.
    memcpy(&left->item[left->count + 1], right->item, right->count * sizeof(void *));
    memcpy(&left->child[left->count + 1], right->child, (right->count + 1) * sizeof(BTreeNode *));
    left->count += 1 + right->count;
    ASSERT(left->count <= BTREE_MAX_ITEMS);
    DeleteItem(parent, sep);
    delete right;
}

// A child that fell below 8 items borrows one through the parent from an adjacent sibling with more than
// 8 (the right one when there is one), or merges with it.
void Repair(BTreeNode *parent, u32 index) {
    BTreeNode *child = parent->child[index];
    if (child->count >= BTREE_MIN_ITEMS) return;
    if (index < parent->count) {
        BTreeNode *right = parent->child[index + 1];
        if (right->count <= BTREE_MIN_ITEMS) return Merge(parent, index);
        // The borrowed item turns through the parent to keep the order: the separator comes down
        // to the end of the child, and the sibling's first item becomes the new separator. The
        // sibling's first child moves along, since its elements lie between those two items.
        child->item[child->count] = parent->item[index];
        child->child[child->count + 1] = right->child[0];
        ++child->count;
        parent->item[index] = right->item[0];
        memmove(right->child, &right->child[1], right->count * sizeof(BTreeNode *));
        right->child[right->count] = nullptr;
        memmove(right->item, &right->item[1], (right->count - 1) * sizeof(void *));
        --right->count;
    } else {
        BTreeNode *left = parent->child[index - 1];
        if (left->count <= BTREE_MIN_ITEMS) return Merge(parent, index - 1);
        // The mirror case for the last child: the separator goes to the front, so the child's
        // items and children first move up by one.
        memmove(&child->item[1], child->item, child->count * sizeof(void *));
        memmove(&child->child[1], child->child, (child->count + 1) * sizeof(BTreeNode *));
        child->item[0] = parent->item[index - 1];
        child->child[0] = left->child[left->count];
        ++child->count;
        parent->item[index - 1] = left->item[left->count - 1];
        left->child[left->count] = nullptr;
        --left->count;
    }
}

// Unlinks the smallest element of a subtree and returns it without freeing it. The node passed in
// may end up with 7 items; the caller must repair it through its parent.
void *RemoveMin(BTreeNode *node) {
    if (IsLeaf(node)) {
        void *element = node->item[0];
        DeleteItem(node, 0);
        return element;
    }
    void *element = RemoveMin(node->child[0]);
    Repair(node, 0);
    return element;
}

void *RemoveFrom(CBTree *tree, BTreeNode *node, const void *key) {
    bool found;
    u32 pos = NodeSearch(node, key, tree->m_compare, nullptr, &found);
    if (found) {
        void *element = node->item[pos - 1];
        if (IsLeaf(node)) {
            DeleteItem(node, pos - 1);
        } else {
            // Exchanged with the smallest element of the right subtree, which leaves its leaf.
            node->item[pos - 1] = RemoveMin(node->child[pos]);
            // Repair may move a separator down into a child, so the replacement has to be in place
            // before it runs.
            Repair(node, pos);
        }
        return element;
    }
    if (IsLeaf(node)) return nullptr;
    void *element = RemoveFrom(tree, node->child[pos], key);
    // Nothing changed below when the key was not found. After a removal this node may itself drop
    // below 8 items, which the caller one level up repairs in turn.
    if (element) Repair(node, pos);
    return element;
}

void FreeNodes(CBTree *tree, BTreeNode *node) {
    for (u32 i = 0; i < node->count; ++i) tree->m_pool.Free(node->item[i]);
    if (!IsLeaf(node)) {
        for (u32 i = 0; i <= node->count; ++i) FreeNodes(tree, node->child[i]);
    }
    delete node;
}

// Pushes the path from node down to its largest element.
void PushRightmost(CBTreeIter *iter, BTreeNode *node) {
    for (;;) {
        ASSERT(iter->m_depth < BTREE_MAX_DEPTH);
        bool leaf = IsLeaf(node);
        // A leaf entry names its last item, an inner entry the child after its last item.
        iter->m_stack[iter->m_depth++] = {node, leaf ? node->count - 1 : node->count};
        if (leaf) return;
        node = node->child[node->count];
    }
}

} // namespace

CBTree::CBTree(BTreeCompareProc compare, u32 elementSize) : m_compare(compare), m_elementSize(elementSize) {}

CBTree::~CBTree() {
    BTreeClear(this);
}

CBTreeIter::~CBTreeIter() {
    BTreeIterClose(this);
}

void BTreeInsert(CBTree *tree, const void *data) {
    // A split moves items between nodes, which would leave the path of an open iterator pointing
    // at the wrong places.
    ASSERT(!tree->m_iterators);
    void *element = tree->m_pool.Alloc(tree->m_elementSize, BTREE_SPARE_TAG);
    memcpy(element, data, tree->m_elementSize);
    if (!tree->m_root) {
        tree->m_root = NewNode();
        tree->m_root->item[0] = element;
        tree->m_root->count = 1;
        return;
    }
    void *upItem;
    BTreeNode *upRight;
    if (!InsertInto(tree, tree->m_root, element, &upItem, &upRight)) return;
    // The old root split, so a new root with one item and two children goes on top. This is the
    // one step that makes the tree deeper.
    BTreeNode *root = NewNode();
    root->count = 1;
    root->item[0] = upItem;
    root->child[0] = tree->m_root;
    root->child[1] = upRight;
    tree->m_root = root;
}

bool BTreeRemove(CBTree *tree, const void *key) {
    ASSERT(!tree->m_iterators);
    if (!tree->m_root) return false;
    void *element = RemoveFrom(tree, tree->m_root, key);
    if (!element) return false;
    tree->m_pool.Free(element);
    BTreeNode *root = tree->m_root;
    // A merge of its last two children empties the root. With a root of 9 over leaves 1 to 8 and
    // 10 to 17, removing 17 merges 8 + 1 + 7 items into the left leaf, which becomes the root.
    if (!root->count) {
        tree->m_root = root->child[0]; // null when the root was a leaf
        delete root;
    }
    return true;
}

// The given comparison must order the elements the same way as the tree's own, or the descent
// takes a wrong branch. Among equal elements the one found in the highest node is returned, not
// necessarily the first or last in order.
void *BTreeFind(const CBTree *tree, const void *key, BTreeCompareProc compare, void *userData) {
    for (BTreeNode *node = tree->m_root; node;) {
        bool found;
        u32 pos = NodeSearch(node, key, compare, userData, &found);
        if (found) return node->item[pos - 1];
        node = node->child[pos];
    }
    return nullptr;
}

void BTreeClear(CBTree *tree) {
    // The destructor comes through here too, so iterators must be closed or destroyed before their
    // tree.
    ASSERT(!tree->m_iterators);
    if (tree->m_root) FreeNodes(tree, tree->m_root);
    tree->m_root = nullptr;
    tree->m_pool.FreeAll(BTREE_SPARE_TAG);
}

void *BTreeIterLast(CBTreeIter *iter, CBTree *tree) {
    // Closing first gives back the count of an earlier walk, so an iterator can be restarted at
    // any point.
    BTreeIterClose(iter);
    if (!tree->m_root) return nullptr;
    iter->m_tree = tree;
    ++tree->m_iterators;
    ASSERT(!iter->m_forward);
    iter->m_depth = 0;
    PushRightmost(iter, tree->m_root);
    const CBTreeIter::Level &top = iter->m_stack[iter->m_depth - 1];
    return top.node->item[top.index];
}

// Steps to the next smaller element by adjusting the path. With a root of 9 over leaves 1 to 8 and
// 10 to 17, the step from 10 drops the right leaf and turns root index 1 into 0, giving 9; the
// next step enters child 0 at its last item, 8.
void *BTreeIterPrev(CBTreeIter *iter) {
    if (!iter->m_tree) return nullptr;
    CBTreeIter::Level &top = iter->m_stack[iter->m_depth - 1];
    if (!IsLeaf(top.node)) {
        // The elements before item k are those of child k.
        PushRightmost(iter, top.node->child[top.index]);
    } else if (top.index) {
        --top.index;
    } else {
        // Up to the first level that did not come from its first child.
        do {
            --iter->m_depth;
        } while (iter->m_depth && !iter->m_stack[iter->m_depth - 1].index);
        if (!iter->m_depth) {
            BTreeIterClose(iter);
            return nullptr;
        }
        // The index named the child just finished. Less one, it names the item before that child,
        // which is now the current element.
        --iter->m_stack[iter->m_depth - 1].index;
    }
    const CBTreeIter::Level &current = iter->m_stack[iter->m_depth - 1];
    return current.node->item[current.index];
}

void BTreeIterClose(CBTreeIter *iter) {
    if (!iter->m_tree) return;
    // The tree must still exist here. Clearing m_tree makes a second close, or the destructor
    // after one, do nothing.
    --iter->m_tree->m_iterators;
    iter->m_tree = nullptr;
    iter->m_depth = 0;
}
