/*
 * Checks an intrusive hash table whose nodes carry their own links, one into a list of all nodes
 * and one into the slot their hash selects. Iteration follows the full list, while lookups walk a
 * single slot. Tests with RawNode pass hashes directly to steer nodes into chosen slots, and the
 * others go through the key types. The last tests pin the hash functions to fixed values and
 * provoke the table's assertions.
 */
#include "base/rtl/hash.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace hash_test {

namespace {

struct U32Node {
    u32 key = 0;
    int tag = 0;
    THashLink link;
};
using U32Table = THashDeclare<U32Node, HashKeyU32, offsetof(U32Node, link)>;

// Has no key, so it can be found only by hash. That lets a test choose the slot: with 8 slots,
// hash 17 goes to 17 & 7 = 1.
struct RawNode {
    int tag = 0;
    THashLink link;
};
using RawTable = THashDeclare<RawNode, HashKeyNone, offsetof(RawNode, link)>;

std::vector<int> Order(const RawTable &table) {
    std::vector<int> tags;
    for (RawNode *node = table.Head(); node; node = table.Next(node)) tags.push_back(node->tag);
    return tags;
}

// Every slot holds exactly the nodes whose hash selects it, in the full list's order.
void ExpectSlotsMatchFullList(const RawTable &table) {
    for (u32 slot = 0; slot < table.GetSlotCount(); ++slot) {
        RawNode *inSlot = table.m_slotListArray[slot].Head();
        for (RawNode *node = table.Head(); node; node = table.Next(node)) {
            if ((table.LinkOf(node)->GetHash() & table.m_slotMask) != slot) continue;
            ASSERT_EQ(inSlot, node) << "slot " << slot;
            inSlot = table.m_slotListArray[slot].Next(inSlot);
        }
        ASSERT_EQ(inSlot, nullptr) << "slot " << slot;
    }
}

// A slot takes four nodes, and an add that would be the fifth doubles the table once, even if that
// does not help. Equal hashes never part, so each further add doubles again until 1024. Hashes 0,
// 8, 16, 24 and 32 all fall in slot 0 of 8; with 16 slots they split into 0, 16, 32 and 8, 24, and
// the later 40 and 48 fit without growth.
TEST(Hash, SlotCountDoublesWhenAnAddWouldPutFiveNodesInOneSlot) {
    struct Case {
        const char *name;
        std::vector<u32> hashes;
        std::vector<u32> slotsAfterEachAdd;
    };
    const Case cases[] = {
        {"one hash: doubles on every add from the fifth until 1024",
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
         {8, 8, 8, 8, 16, 32, 64, 128, 256, 512, 1024, 1024}},
        {"hashes that part once doubled", {0, 8, 16, 24, 32, 40, 48}, {8, 8, 8, 8, 16, 16, 16}},
        {"four per slot never doubles", {1, 9, 17, 25, 2, 10, 18, 26}, {8, 8, 8, 8, 8, 8, 8, 8}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        RawTable table;
        EXPECT_EQ(table.GetSlotCount(), 8u);
        // Nodes are allocated one by one because the table links to their addresses, which must
        // not move when the vector grows.
        std::vector<std::unique_ptr<RawNode>> nodes;
        for (size_t i = 0; i < test.hashes.size(); ++i) {
            nodes.push_back(std::make_unique<RawNode>());
            nodes.back()->tag = (int)i;
            table.Add(nodes.back().get(), test.hashes[i]);
            EXPECT_EQ(table.GetSlotCount(), test.slotsAfterEachAdd[i]) << "after add " << i;
        }
        ExpectSlotsMatchFullList(table);
    }
}

TEST(Hash, AtTheMaximumAnAddNeverResizes) {
    RawTable table;
    table.SetSlotCount(1024);
    RawNode nodes[40];
    // All 40 hashes select slot 3, far past the limit of four. At 1024 slots the list simply gets
    // longer.
    for (RawNode &node : nodes) table.Add(&node, 3);
    EXPECT_EQ(table.GetSlotCount(), 1024u);
    u32 inSlot = 0;
    for (RawNode *n = table.m_slotListArray[3].Head(); n; n = table.m_slotListArray[3].Next(n)) ++inSlot;
    EXPECT_EQ(inSlot, 40u);
}

TEST(Hash, IterationKeepsInsertionOrderAcrossResizes) {
    // A fixed seed, so each run adds the same hashes.
    std::mt19937 random(99);
    RawTable table;
    std::vector<std::unique_ptr<RawNode>> nodes;
    std::vector<int> expected;
    for (int i = 0; i < 3000; ++i) {
        nodes.push_back(std::make_unique<RawNode>());
        nodes.back()->tag = i;
        // Few distinct low bits so slots fill and the table grows many times.
        table.Add(nodes.back().get(), (u32)random() & 0x3FF00F);
        expected.push_back(i);
    }
    // The mask leaves only 4 of the 10 bits that select among 1024 slots, so the 3000 nodes share
    // at most 16 slots and push the table to its maximum.
    EXPECT_EQ(table.GetSlotCount(), 1024u);
    EXPECT_EQ(Order(table), expected);
    ExpectSlotsMatchFullList(table);
    // Explicit slot changes keep it too.
    table.SetSlotCount(2);
    EXPECT_EQ(Order(table), expected);
    ExpectSlotsMatchFullList(table);
}

TEST(Hash, FindReturnsTheFirstAddedOfEqualKeys) {
    U32Table table;
    U32Node nodes[12];
    for (int i = 0; i < 12; ++i) {
        // Nodes 0, 3, 6 and 9 get key 5, nodes 1, 4, 7 and 10 key 1005, and the rest 2005. Once
        // node 0 is unlinked, node 3 is the first with key 5.
        nodes[i].key = (u32)(i % 3) * 1000 + 5; // three keys, four nodes each
        nodes[i].tag = i;
        table.Add(&nodes[i], HashU32(nodes[i].key));
    }
    EXPECT_EQ(table.Find(5), &nodes[0]);
    EXPECT_EQ(table.Find(1005), &nodes[1]);
    EXPECT_EQ(table.Find(2005), &nodes[2]);
    EXPECT_EQ(table.Find(6), nullptr);
    table.Unlink(&nodes[0]);
    EXPECT_EQ(table.Find(5), &nodes[3]);
    table.Unlink(&nodes[0]); // a second unlink changes nothing
    EXPECT_EQ(table.Find(5), &nodes[3]);
}

TEST(Hash, FindHashWalksTheNodesOfOneHash) {
    RawTable table;
    RawNode a, b, c, d;
    table.Add(&a, 17);
    table.Add(&b, 25); // same slot, other hash
    table.Add(&c, 17);
    table.Add(&d, 9);
    EXPECT_EQ(table.FindHash(17), &a);
    EXPECT_EQ(table.FindHashNext(&a, 17), &c);
    EXPECT_EQ(table.FindHashNext(&c, 17), nullptr);
    // Hash 1 selects the same slot as 9, 17 and 25, so the slot is full of nodes but none matches.
    // Lookups compare the whole hash, not just the slot.
    EXPECT_EQ(table.FindHash(1), nullptr);
}

TEST(Hash, TwoWordAndStringKeys) {
    struct PairNode {
        u32 frameId, param;
        THashLink link;
    };
    THashDeclare<PairNode, HashKeyU64, offsetof(PairNode, link)> pairs;
    PairNode p1{7, 1, {}}, p2{7, 2, {}};
    // Puts frameId in the low half and param in the high half, as the two adjacent words read in
    // little-endian memory.
    auto pairKey = [](u32 low, u32 high) { return (u64)high << 32 | low; };
    pairs.Add(&p1, HashU64(pairKey(7, 1)));
    pairs.Add(&p2, HashU64(pairKey(7, 2)));
    EXPECT_EQ(pairs.Find(pairKey(7, 2)), &p2);
    EXPECT_EQ(pairs.Find(pairKey(7, 3)), nullptr);

    struct NamedNode {
        const wchar *m_name;
        THashLink m_link;
        const wchar *GetHashName() const { return m_name; }
    };
    THashDeclare<NamedNode, HashKeyStrI, offsetof(NamedNode, m_link)> names;
    NamedNode section{u"Graphics", {}}, other{u"Sound", {}};
    // The hash ignores case like the lookup does; otherwise "GRAPHICS" would usually be sought in
    // the wrong slot.
    names.Add(&section, StrHashI(section.m_name));
    names.Add(&other, StrHashI(other.m_name));
    EXPECT_EQ(names.Find(u"GRAPHICS"), &section);
    EXPECT_EQ(names.Find(u"sound"), &other);
    EXPECT_EQ(names.Find(u"Graphic"), nullptr);
}

TEST(Hash, LinkReordersIterationOnly) {
    RawTable table;
    RawNode nodes[4];
    for (int i = 0; i < 4; ++i) {
        nodes[i].tag = i;
        table.Add(&nodes[i], 5);
    }
    // With no reference node, LIST_LINK_AFTER moves to the front of the full list and
    // LIST_LINK_BEFORE to the end, which turns 0, 1, 2, 3 into 3, 1, 2, 0. Four nodes in a slot
    // cause no resize, so the slot order is still that of the adds.
    table.Link(&nodes[3], LIST_LINK_AFTER, nullptr);
    table.Link(&nodes[0], LIST_LINK_BEFORE, nullptr);
    EXPECT_EQ(Order(table), (std::vector<int>{3, 1, 2, 0}));
    // The slot keeps the order of Add until the next rebuild.
    EXPECT_EQ(table.FindHash(5), &nodes[0]);
}

TEST(Hash, NodesAndTablesLeaveEachOtherCleanly) {
    RawNode survivor;
    {
        RawTable table;
        table.Add(&survivor, 1);
        {
            // Its destructor takes it out of the full list and the slot while the table lives on.
            // The table's own destruction then releases the survivor, which can join another
            // table.
            RawNode gone;
            table.Add(&gone, 1);
        }
        EXPECT_EQ(Order(table), (std::vector<int>{0}));
        EXPECT_EQ(table.FindHash(1), &survivor);
        EXPECT_EQ(table.FindHashNext(&survivor, 1), nullptr);
    }
    EXPECT_FALSE(survivor.link.IsLinked());
    EXPECT_FALSE(survivor.link.m_linkToSlot.IsLinked());
    RawTable again;
    again.Add(&survivor, 2);
    EXPECT_EQ(again.Head(), &survivor);
}

TEST(Hash, HashesAreFixedFromRunToRun) {
    EXPECT_EQ(HashBytes(nullptr, 0), 0x325D1EAEu);
    EXPECT_EQ(HashU32(0x12345678), 0x8852E893u);
    EXPECT_EQ(HashU64(0x0123456789ABCDEFull), 0xEFD6F276u);
    // The unrolled key hashes are the byte hash of the key's bytes.
    u64 key = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 1000; ++i, key = key * 6364136223846793005ull + 1442695040888963407ull) {
        u32 low = (u32)(key >> 32);
        ASSERT_EQ(HashU32(low), HashBytes(&low, sizeof(low)));
        ASSERT_EQ(HashU64(key), HashBytes(&key, sizeof(key)));
    }
    u8 bytes[6] = {1, 2, 3, 4, 5, 6};
    // The third argument carries on from an earlier result, so hashing 2 bytes and then 4 equals
    // hashing all 6 at once.
    EXPECT_EQ(HashBytes(bytes + 2, 4, HashBytes(bytes, 2)), HashBytes(bytes, 6));
    EXPECT_EQ(StrHashI(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashI(u"Hello"), 0xBB2A356Eu);
    EXPECT_EQ(StrHashI(u"hELLO"), 0xBB2A356Eu);
    EXPECT_EQ(StrHashI(u"DefSize"), 0x799DD697u);
    // The length stops the hash after "Hello", which gives the same value as the whole string
    // above.
    EXPECT_EQ(StrHashI(u"Hello world", 5), 0xBB2A356Eu);
    EXPECT_EQ(StrCmpI(u"ABC", u"abc"), 0);
    EXPECT_EQ(StrCmpI(u"\u00C0", u"\u00E0"), -1); // only A-Z fold
    EXPECT_EQ(StrCmpI(u"abd", u"ABC"), 1);
    EXPECT_EQ(StrCmpI(u"ab", u"abc"), -1);
}

TEST(HashDeathTest, BadSlotCountsAndForeignNodesAssert) {
    TestExpectAssertion(
        [&] {
            RawTable table;
            // Slots are picked by masking with count - 1, which works only for powers of two: 12 &
            // 11 is 8, not zero.
            table.SetSlotCount(12);
        },
        "!(count & (count - 1))");
    TestExpectAssertion(
        [&] {
            RawTable table;
            // 1 passes the power-of-two test, since 1 & 0 is 0, so the lower bound needs its own
            // check.
            table.SetSlotCount(1);
        },
        "count >= 2");
    TestExpectAssertion(
        [&] {
            RawTable table;
            RawNode a;
            RawNode b;
            table.Add(&a, 1);
            // Link only moves nodes that Add has already put in the table, and b was never added.
            table.Link(&b, LIST_LINK_AFTER, &a);
        },
        "link.m_linkToFull.IsLinked()");
}

} // namespace

} // namespace hash_test
