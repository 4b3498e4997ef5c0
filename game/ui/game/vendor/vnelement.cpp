// The element cache: the crafting materials the player carries, indexed by element (0 to 40), each
// element's items in a list ordered by quantity (smallest first, equal quantities in the order they came)
// with the element's total. One exists while a craft page does.
#include "base/rtl/log.h"
#include "game/ui/game/vendor/vnint.h"

#include <vector>

namespace {

constexpr u32 ELEMENTS = 41;
constexpr u32 ITEM_TYPE_MATERIAL = 11;
constexpr u32 CARRIED_MAX = 54;

struct Node {
    u32 item, quantity, next;
};
struct Entry {
    u32 total, first;
};
struct ElementTable {
    Entry m_elementCache[ELEMENTS];
    std::vector<Node> nodes;
    std::vector<u32> freeList;
};
ElementTable *s_elementTable;

bool IsMaterial(u32 item) {
    const UiItemData *data = VnItems().itemCliGetData(item);
    return data && data->itemType == ITEM_TYPE_MATERIAL;
}

// The element of a material, or ELEMENTS for one the cache cannot hold.
u32 ElementOf(u32 item) {
    const u32 element = VnItems().itemCliGetElement(item);
    if (element >= ELEMENTS) LogPrintfA(2, "Element cache: item %u has element %u", item, element);
    return element < ELEMENTS ? element : ELEMENTS;
}

void Reset(ElementTable *t) {
    for (Entry &e : t->m_elementCache) e = {0, 0};
    t->freeList.clear();
    t->nodes.assign(1, Node{0, 0, 0}); // node 0: the sentinel
}

void Insert(ElementTable *t, u32 element, u32 item, u32 node) {
    Entry &e = t->m_elementCache[element];
    const u32 quantity = VnItems().itemCliGetQuantity(item);
    u32 prev = 0;
    for (u32 at = e.first; at && t->nodes[at].quantity <= quantity; at = t->nodes[at].next) prev = at;
    const u32 next = prev ? t->nodes[prev].next : e.first;
    t->nodes[node] = {item, quantity, next};
    if (prev)
        t->nodes[prev].next = node;
    else
        e.first = node;
    e.total += quantity;
}

void Unlink(ElementTable *t, u32 element, u32 prev, u32 node) {
    Entry &e = t->m_elementCache[element];
    if (prev)
        t->nodes[prev].next = t->nodes[node].next;
    else
        e.first = t->nodes[node].next;
    e.total -= t->nodes[node].quantity;
}

// The node of an item in its element's list and the node before it; false when the item is not there.
bool Find(const ElementTable *t, u32 element, u32 item, u32 *prev, u32 *node) {
    *prev = 0;
    for (u32 at = t->m_elementCache[element].first; at; at = t->nodes[at].next) {
        if (t->nodes[at].item == item) {
            *node = at;
            return true;
        }
        *prev = at;
    }
    return false;
}

u32 Add(ElementTable *t, u32 item) {
    if (!IsMaterial(item)) return 0;
    const u32 element = ElementOf(item);
    u32 prev, node;
    // A stack counted already (a second notice of the same arrival) keeps its one node.
    if (element == ELEMENTS || Find(t, element, item, &prev, &node)) return 0;
    if (!t->freeList.empty()) {
        node = t->freeList.back();
        t->freeList.pop_back();
    } else {
        node = (u32)t->nodes.size();
        t->nodes.push_back(Node{0, 0, 0});
    }
    Insert(t, element, item, node);
    return 1;
}

} // namespace

void VnElementCacheCreate() {
    ASSERTMSG(!s_elementTable, "!s_elementTable");
    s_elementTable = new ElementTable;
    Reset(s_elementTable);
    const u32 inventory = VnItems().itemCliGetPlayerInventoryId();
    if (!inventory) return;
    u32 ids[CARRIED_MAX], count = 0;
    VnItems().itemCliInventoryGetItems(inventory, CARRIED_MAX, ids, &count);
    for (u32 i = 0; i < count && i < CARRIED_MAX; ++i) Add(s_elementTable, ids[i]);
}

void VnElementCacheDestroy() {
    delete s_elementTable;
    s_elementTable = nullptr;
}

u32 VnElementCacheGetTotal(u32 element) {
    ASSERTMSG(s_elementTable, "s_elementTable");
    return element < ELEMENTS ? s_elementTable->m_elementCache[element].total : 0;
}

u32 VnElementCacheAddItem(u32 item) {
    ASSERTMSG(s_elementTable, "s_elementTable");
    return Add(s_elementTable, item);
}

u32 VnElementCacheUpdateItem(u32 item) {
    ASSERTMSG(s_elementTable, "s_elementTable");
    if (!IsMaterial(item) || !VnItems().itemCliIsInInventory(item)) return 0;
    const u32 element = ElementOf(item);
    u32 prev, node;
    if (element == ELEMENTS || !Find(s_elementTable, element, item, &prev, &node)) return 0;
    if (s_elementTable->nodes[node].quantity == VnItems().itemCliGetQuantity(item)) return 0;
    Unlink(s_elementTable, element, prev, node);
    Insert(s_elementTable, element, item, node);
    return 1;
}

u32 VnElementCacheRemoveItem(u32 item) {
    ASSERTMSG(s_elementTable, "s_elementTable");
    // An item the client has let go of no longer tells its element: its node is looked for in every list.
    u32 element = ElementOf(item), prev = 0, node = 0;
    if (element == ELEMENTS || !Find(s_elementTable, element, item, &prev, &node)) {
        for (element = 0; element < ELEMENTS; ++element)
            if (Find(s_elementTable, element, item, &prev, &node)) break;
        if (element == ELEMENTS) return 0;
    }
    Unlink(s_elementTable, element, prev, node);
    s_elementTable->nodes[node] = {0, 0, 0};
    s_elementTable->freeList.push_back(node);
    return 1;
}

u32 VnElementCacheNextItem(u32 element, i32 *cursor) {
    ASSERTMSG(s_elementTable && cursor, "s_elementTable");
    if (element >= ELEMENTS || *cursor < 0) return 0;
    const u32 node = *cursor ? (u32)*cursor : s_elementTable->m_elementCache[element].first;
    if (!node) {
        *cursor = -1;
        return 0;
    }
    const u32 next = s_elementTable->nodes[node].next;
    *cursor = next ? (i32)next : -1;
    return s_elementTable->nodes[node].item;
}
