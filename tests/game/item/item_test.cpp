// The item client: item records and their codes, bags and inventories with their announcements, names and
// descriptions, assignments on the agent clock, market lists and books, the model file table, and the item
// channel's handlers fed records as the channel hands them over.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/seam/avseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/agent/agtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace item_test {

using namespace agtest;
using namespace ItemClient;

struct Broadcast {
    u32 msg;
    std::vector<u32> words;
    bool operator==(const Broadcast &o) const { return msg == o.msg && words == o.words; }
};
std::ostream &operator<<(std::ostream &os, const Broadcast &b) {
    os << std::hex << b.msg << std::dec << " {";
    for (u32 w : b.words) os << w << ",";
    return os << "}";
}

// How many words each recorded message carries.
u32 WordsOf(u32 msg) {
    switch (msg) {
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_EQUIPMENT_CHANGED: return 4;
    case UI_MSG_INVENTORY_FIRST_USE:
    case UI_MSG_BAGS_SWAPPED:
    case UI_MSG_BAG_ELEMENT_UPDATED:
    case UI_MSG_EQUIP_SET_UPDATED:
    case UI_MSG_ITEM_UNEQUIPPED: return 3;
    case UI_MSG_BAG_ELEMENT_CHANGED:
    case UI_MSG_INVENTORY_LIMITS_CHANGED:
    case UI_MSG_EQUIP_SET_SELECTED:
    case UI_MSG_EQUIP_SET_CHANGED:
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GOLD_STORAGE_CHANGED: return 2;
    default: return 1;
    }
}

inline std::vector<Broadcast> s_log;
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    // The item client's messages: the inventory's first use to the last of the item range.
    if (hdr.msgId < UI_MSG_INVENTORY_FIRST_USE || hdr.msgId > UI_MSG_ITEM_10A) return 0;
    Broadcast b{hdr.msgId, {}};
    if (data)
        for (u32 i = 0; i < WordsOf(hdr.msgId); ++i) b.words.push_back(((const u32 *)data)[i]);
    s_log.push_back(b);
    return 0;
}

inline std::vector<std::vector<u32>> s_requests;
inline std::vector<std::vector<u8>> s_sent;
inline std::vector<std::pair<u32, u32>> s_owners;
u32 Request(u32 count, const u32 *ids, u32) {
    s_requests.emplace_back(ids, ids + count);
    return 1;
}
void AddDone(void (*)(), u32) {}
void RemoveDone(void (*)()) {}
void Send(u32 bytes, const void *record) {
    s_sent.emplace_back((const u8 *)record, (const u8 *)record + bytes);
}
void SetOwner(u32 agent, u32 owner) {
    s_owners.push_back({agent, owner});
}
const ItemCliDownloadProcs s_download = {Request, AddDone, RemoveDone};
const ItemCliGcProcs s_gc = {Send};

class ItemTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        // The market's clock: calendar time of the context.
        if (auto *clock = (TimeContextClock *)PropGet(PROP_SLOT_TIME)) clock->realTime = TimeSecondsToFileTime(100000);
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg = 0x100000E0; msg <= 0x1000010F; ++msg) FrameRegisterMessage(recorder, msg);
        s_log.clear();
        s_requests.clear();
        s_sent.clear();
        s_owners.clear();
        g_itemCliDownloadSeam.Register(&s_download);
        g_itemCliGcSeam.Register(&s_gc);
        m_av = g_gameAvSeam.Defaults();
        m_av.avItemViewSetOwner = SetOwner;
        g_gameAvSeam.Register(&m_av);
        ItemCliRegister();
    }
    void TearDown() override {
        ItemCliReset();
        g_itCliApiRecvSeam.Register(nullptr);
        g_itemCliDownloadSeam.Register(nullptr);
        g_itemCliGcSeam.Register(nullptr);
        g_gameAvSeam.Register(nullptr);
        FrameCoreShutdown();
        AgentTest::TearDown();
    }
    // Hands a record {id, fields...} to the item channel's handler of the id.
    static void In(u32 id, std::vector<u32> fields) {
        std::vector<u32> record = {id};
        record.insert(record.end(), fields.begin(), fields.end());
        record.resize(256, 0);
        MsgHandler handler = Handler(id);
        ASSERT_NE(handler, nullptr) << id;
        EXPECT_EQ(handler(record.data(), nullptr), 1u);
    }
    static MsgHandler Handler(u32 id) {
        const ItCliApiRecvProcs *p = g_itCliApiRecvSeam.Get();
        const MsgHandler *handlers = (const MsgHandler *)p;
        // The table's members follow the receive ids 308-364 without 316 and 329.
        u32 index = 0;
        for (u32 i = 308; i < id; ++i)
            if (i != 316 && i != 329) ++index;
        return handlers[index];
    }
    // A basic record (349) and, with words, its detail (351).
    static void Item(u32 id, u32 type, u32 flags = 0, std::vector<u32> code = {}, u32 quantity = 1,
                     u32 value = 0) {
        In(349, {id, 1000 + id, type, 0, 0, 0, 0, flags, value});
        std::vector<u32> detail = {id, 5, quantity};
        std::vector<u32> name(32, 0);
        const std::u16string base(TextEncodeId(555)); // a coded name, as the server sends it
        memcpy(name.data(), base.c_str(), (base.size() + 1) * 2);
        detail.insert(detail.end(), name.begin(), name.end());
        detail.push_back((u32)code.size());
        detail.insert(detail.end(), code.begin(), code.end());
        In(351, detail);
    }
    // The player's inventory 1 with carried bags 10 (slot 0) and 11 (slot 1), an equipment bag 20 and a
    // storage pane 30 (slot 7), each of 8 slots.
    static void Inventory(u32 foreign = 0, u32 id = 1) {
        In(323, {id, foreign});
        In(318, {id, 1, 0, 10 + 100 * foreign, 8, 0});
        In(318, {id, 1, 1, 11 + 100 * foreign, 8, 0});
        In(318, {id, 2, 0, 20 + 100 * foreign, 9, 0});
        In(318, {id, 4, 7, 30 + 100 * foreign, 8, 0});
    }
    static u32 Word(u32 modifier, u32 a, u32 b, u32 bits = 0) { return (modifier << 20) | (a << 8) | b | bits; }
    std::vector<u32> Messages() const {
        std::vector<u32> out;
        for (const Broadcast &b : s_log) out.push_back(b.msg);
        return out;
    }
    GameAvProcs m_av{};
};

// ---- records and codes

TEST_F(ItemTest, RecordsKeepTheirDataAndModifierQueriesFallBackToTheirDefaults) {
    Item(7, 2);
    EXPECT_TRUE(ItemCliValidate(7));
    EXPECT_FALSE(ItemCliValidate(8)); // one past the table
    EXPECT_FALSE(ItemCliValidate(0));
    EXPECT_EQ(ItemFind(7)->m_codeCount, 1u);
    EXPECT_EQ(ItemCliGetDamageType(7), ITEM_DAMAGE_NONE);
    u32 second = 99;
    EXPECT_EQ(ItemCliGetDyeColors(7, &second), 14u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(ItemCliGetElement(7), ITEM_ELEMENTS);
    EXPECT_EQ(ItemCliGetTool(7), ITEM_TOOLS);
    EXPECT_EQ(ItemCliGetBook(7), ITEM_BOOKS);
    EXPECT_EQ(ItemCliGetData(7)->fileId, 1007u);
    // Ids past 65535 live beside the direct table.
    Item(0x10000010, 2);
    EXPECT_TRUE(ItemCliValidate(0x10000010));
    EXPECT_LE(ItemCliGetContext()->itemTable.Count(), 8u);
    // Formula fields: 0 is none, 1 is formula 0 with its argument.
    struct Case {
        u32 field, arg, formula, formulaArg;
    } cases[] = {{0, 9, ITEM_FORMULA_NONE, 0}, {1, 9, 0, 9}, {40, 2, 39, 2}};
    for (const Case &c : cases) {
        In(349, {9, 1, 2, 0, 0, c.field, c.arg, 0, 0});
        EXPECT_EQ(ItemCliGetFormula(9), c.formula) << c.field;
        EXPECT_EQ(ItemCliGetFormulaArg(9), c.formulaArg) << c.field;
    }
}

TEST_F(ItemTest, EquippingFollowsTheTypeTableAndComponentsFitByKindProfessionAndTarget) {
    Item(1, 0);  // type 0 names slot 2 but cannot be equipped
    Item(2, 12); // a shield-type row: slot 1
    EXPECT_FALSE(ItemCliCanEquip(1));
    EXPECT_TRUE(ItemCliCanEquip(2));
    EXPECT_EQ(ItemCliGetEquipSlotMask(2), 1u << 1);
    EXPECT_EQ(ItemCliTypeGetEquipSlot(46), ITEM_EQUIP_SLOTS);
    // Base items of professions 3 and 5 (type 2 accepts kind 0x10000 through fit bit 7).
    Item(10, 2);
    In(345, {10, 3});
    Item(11, 2);
    In(345, {11, 5});
    const u32 target = Word(603, 2, 0);
    struct Case {
        u32 profession, flags;
        std::vector<u32> code;
        bool fits3, fits5;
    } cases[] = {
        {11, 0x10000, {target}, true, true},
        {3, 0x10000, {target}, true, false},
        {11, 0x10000 | 0x100000, {target}, false, false}, // two kinds
        {11, 0x10000, {Word(603, 40, 0)}, true, true},    // category 40 through fit bit 0
        {11, 0x10000, {Word(603, 41, 0)}, false, false},  // type 2 lacks fit bit 2
        {11, 0x10000, {}, false, false},
    };
    for (const Case &c : cases) {
        Item(20, ITEM_TYPE_COMPONENT, c.flags, c.code);
        In(345, {20, c.profession});
        EXPECT_EQ(ItemCliCanApplyComponent(10, 20), c.fits3) << c.profession << " " << c.flags;
        EXPECT_EQ(ItemCliCanApplyComponent(11, 20), c.fits5) << c.profession << " " << c.flags;
    }
}

TEST_F(ItemTest, AResentBasicRecordKeepsTheBagAndThePriceButDropsTheName) {
    Inventory();
    Item(5, 2);
    In(317, {1, 5, 10, 3});
    In(340, {5, 250});
    ASSERT_NE(ItemCliGetName(5, 255, 0), nullptr);
    s_log.clear();
    In(349, {5, 1005, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Messages(), (std::vector<u32>{UI_MSG_ITEM_CHANGED}));
    EXPECT_EQ(ItemCliGetBagSlot(5), 0u);
    EXPECT_EQ(ItemCliGetBagIndex(5), 3u);
    EXPECT_EQ(ItemFind(5)->m_quotedPrice, 250u);
    EXPECT_FALSE(ItemFind(5)->IsDetailHigh());
    // A new item broadcasts nothing; file id 0 is kept (and logged).
    s_log.clear();
    In(349, {6, 0, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(s_log.empty());
    EXPECT_TRUE(ItemCliValidate(6));
}

// ---- bags and inventories

TEST_F(ItemTest, RemovingTheWeaponUnequipsThenAnnouncesTheOffHandThenMovesItOut) {
    Inventory();
    Item(1, 2);  // weapon, slot 0
    Item(2, 12); // off-hand, slot 1
    In(317, {1, 1, 20, 0});
    In(317, {1, 2, 20, 1});
    s_log.clear();
    In(332, {1, 1});
    ASSERT_GE(s_log.size(), 3u);
    EXPECT_EQ(s_log[0], (Broadcast{UI_MSG_ITEM_UNEQUIPPED, {1, 1, 0}}));
    EXPECT_EQ(s_log[1], (Broadcast{UI_MSG_EQUIPMENT_CHANGED, {1, 2, 1, 1}}));
    EXPECT_EQ(s_log[2], (Broadcast{UI_MSG_ITEM_MOVED, {1, 1, 21, 0}}));
    ItemCliEquipSet set;
    ItemCliGetEquipSetItems(0, &set);
    EXPECT_EQ(set.weapon, 0u);
    EXPECT_EQ(set.offHand, 2u);
}

TEST_F(ItemTest, HeldItemsAndTwoHandedWeaponsHideTheWeaponSlots) {
    Inventory();
    Item(1, 2, ITEM_FLAG_TWO_HANDED);
    Item(2, 12);
    Item(3, ITEM_TYPE_HELD);
    In(317, {1, 1, 20, 0});
    In(317, {1, 2, 20, 1});
    bool visible = true;
    EXPECT_EQ(ItemCliInventoryGetEquipped(1, 1, &visible), 2u);
    EXPECT_FALSE(visible);
    ItemCliEquipSet set;
    ItemCliGetEquipSetItems(0, &set);
    EXPECT_EQ(set.weapon, 1u);
    EXPECT_EQ(set.offHand, 0u);
    // A held item hides both; clearing it shows the weapon again (the off-hand stays behind the two hands).
    In(336, {1, 3});
    EXPECT_EQ(ItemCliInventoryGetEquipped(1, 0, &visible), 1u);
    EXPECT_FALSE(visible);
    s_log.clear();
    In(336, {1, 0});
    EXPECT_EQ(s_log, (std::vector<Broadcast>{{UI_MSG_EQUIPMENT_CHANGED, {1, 1, 0, 1}},
                                             {UI_MSG_EQUIPMENT_CHANGED, {1, 2, 1, 0}}}));
}

TEST_F(ItemTest, StorageDropsAnItemFromEverySetAndForeignInventoriesKeepNoSets) {
    Inventory();
    Item(1, 2);
    In(317, {1, 1, 10, 0});
    In(326, {1, 0, 1, 0});
    In(326, {1, 2, 1, 0});
    EXPECT_EQ(ItemCliGetEquipSetMask(1), 0x5u);
    s_log.clear();
    In(330, {1, 1, 30, 4});
    EXPECT_EQ(ItemCliGetEquipSetMask(1), 0u);
    u32 changed = 0;
    for (const Broadcast &b : s_log) changed += b.msg == UI_MSG_EQUIP_SET_CHANGED;
    EXPECT_EQ(changed, 2u);
    // A foreign inventory's equipment is announced without set messages.
    Inventory(1, 2);
    Item(4, 2);
    In(317, {2, 4, 120, 0});
    In(317, {2, 4, 120, 0}); // the slot holds it: refused, logged
    s_log.clear();
    In(317, {2, 0, 120, 1});
    In(326, {2, 0, 4, 0});
    In(332, {2, 4});
    for (const Broadcast &b : s_log) {
        EXPECT_NE(b.msg, UI_MSG_EQUIP_SET_CHANGED);
        EXPECT_NE(b.msg, UI_MSG_EQUIP_SET_UPDATED);
    }
    EXPECT_EQ(Messages().front(), UI_MSG_ITEM_UNEQUIPPED);
}

TEST_F(ItemTest, BasicBagsSwapAndABagSwapWithoutAFirstBagIsIgnored) {
    In(323, {1, 0});
    In(318, {1, 1, 2, 12, 5, 0});
    s_log.clear();
    In(331, {1, 2, 4});
    EXPECT_EQ(ItemCliBagSlotGetBagId(2), 0u);
    EXPECT_EQ(ItemCliBagSlotGetBagId(4), 12u);
    EXPECT_EQ(ItemBagFindById(12)->m_bagSlot, 4u);
    EXPECT_EQ(s_log, (std::vector<Broadcast>{{UI_MSG_BAGS_SWAPPED, {1, 2, 4}}}));
    s_log.clear();
    In(331, {1, 2, 3}); // slot 2 is empty now
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(ItemCliBagSlotGetBagId(4), 12u);
}

TEST_F(ItemTest, GoldNeverWrapsAndShrunkOrDetachedBagsLetTheirItemsGo) {
    In(323, {1, 0});
    In(319, {1, 500});
    In(334, {1, 800});
    EXPECT_EQ(ItemCliGetGold(), 0u);
    In(320, {1, 7});
    EXPECT_EQ(ItemCliGetGoldStorage(), 7u);
    In(318, {1, 1, 0, 10, 6, 0});
    Item(1, 2);
    Item(2, 2);
    In(317, {1, 1, 10, 1});
    In(317, {1, 2, 10, 5});
    In(328, {1, 10, 3});
    EXPECT_FALSE(ItemCliIsInInventory(2));
    EXPECT_EQ(ItemCliGetBagSlot(2), ITEM_BAG_SLOTS);
    EXPECT_EQ(ItemCliBagSlotGetItemCount(0), 1u);
    In(333, {1, 10});
    EXPECT_FALSE(ItemCliIsInInventory(1));
    EXPECT_EQ(ItemCliGetBagSlot(1), ITEM_BAG_SLOTS);
    // Carried items of the player: the limit comes first.
    In(318, {1, 1, 1, 11, 4, 0});
    for (u32 i = 0; i < 4; ++i) {
        Item(40 + i, 2);
        In(317, {1, 40 + i, 11, i});
    }
    u32 ids[8], count = 0;
    ItemCliInventoryGetItems(1, 2, ids, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[1], 41u);
    // A full bag: a move to "any bag" sends nothing.
    EXPECT_FALSE(ItemCliMove(1, -1, 0));
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(ItemCliMove(1, 1, 0)); // a named bag: sent
    EXPECT_EQ(s_sent.size(), 1u);
}

// ---- names and descriptions

std::u16string Coded(const TextCoded *text) {
    return text ? std::u16string(text) : std::u16string();
}

TEST_F(ItemTest, NamesComposeFromTheBaseNameCountAndNameParts) {
    const TextCoded *full = nullptr, *single = nullptr, *desc = nullptr;
    const std::u16string base = Coded(TextEncodeId(555));
    // A stack of 1 is its base name; the counted form wraps it in 2357.
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0, 0, 0, 0, nullptr, &full, &single, nullptr);
    EXPECT_EQ(Coded(full), base);
    ItemNameCompose(base.c_str(), 1, 2, 0, 0x400, 0, 0, 0, 0, nullptr, &full, nullptr, nullptr);
    std::u16string counted = Coded(TextEncode(2357, {TextParamNumber(1, 1), TextParamCoded(10, base.c_str())}));
    EXPECT_EQ(Coded(full), counted);
    // A gold pile counts its value.
    ItemNameCompose(base.c_str(), 1, ITEM_TYPE_GOLD, 0, 0, 0, 300, 0, 0, nullptr, &full, nullptr, nullptr);
    EXPECT_EQ(Coded(full), Coded(TextEncode(2357, {TextParamNumber(1, 300), TextParamCoded(10, base.c_str())})));
    // Two suffix words: the first one's text wins; flags 0x10 without 0x10000000 take no parts at all.
    const u32 suffixA = Word(7, 0, 0) | (5u << 1) | 1, suffixB = Word(7, 0, 0) | (9u << 1) | 1;
    const u32 code[] = {suffixA, suffixB};
    std::u16string suffix = Coded(TextEncodeId(ConstItemGetAttributeText(5)));
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0, 0, 0, 2, code, nullptr, &single, nullptr);
    EXPECT_EQ(Coded(single), Coded(TextEncode(2355, {TextParamCoded(10, base.c_str()),
                                                      TextParamCoded(11, suffix.c_str())})));
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0x10, 0, 0, 2, code, nullptr, &single, nullptr);
    EXPECT_EQ(Coded(single), base);
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0x10000010, 0, 0, 2, code, nullptr, &single, nullptr);
    EXPECT_NE(Coded(single), base);
    // Omitting name parts drops the word and the one after it.
    ItemNameCompose(base.c_str(), 1, 2, 0, 0x100, 0, 0, 0, 2, code, nullptr, &single, &desc);
    EXPECT_EQ(Coded(single), base);
    EXPECT_EQ(desc, nullptr);
}

bool Has(const TextCoded *haystack, const TextCoded *needle) {
    return haystack && Coded(haystack).find(Coded(needle)) != std::u16string::npos;
}
size_t CountOf(const TextCoded *haystack, const std::u16string &needle) {
    size_t n = 0;
    std::u16string h = Coded(haystack);
    for (size_t at = h.find(needle); at != std::u16string::npos; at = h.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(ItemTest, RangesScaleWithTheLevelAndArmourTriplesFollowTheType) {
    const std::u16string base = Coded(TextEncodeId(555));
    const TextCoded *desc = nullptr;
    const u32 range[] = {Word(573, 15, 5)};
    auto line = [](u32 id, u32 param, u32 n) {
        std::u16string p = Coded(TextEncodeId(param));
        return Coded(TextEncode(id, {TextParamCoded(10, p.c_str()), TextParamNumber(1, n)}));
    };
    ItemNameCompose(base.c_str(), 1, 2, 10, 0, 0, 0, 0, 1, range, nullptr, nullptr, &desc);
    EXPECT_TRUE(Has(desc, line(2438, 2372, 10).c_str()));
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0, 0, 0, 1, range, nullptr, nullptr, &desc);
    std::u16string p = Coded(TextEncodeId(2372));
    EXPECT_TRUE(Has(desc, Coded(TextEncode(2440, {TextParamCoded(10, p.c_str()), TextParamNumber(1, 5),
                                                  TextParamNumber(2, 15)}))
                              .c_str()));
    // Modifier 621 with A 4: one line of 12 on a chest piece, 12, 8 and 4 on a weapon.
    const u32 armour[] = {Word(621, 4, 0)};
    ItemNameCompose(base.c_str(), 1, 7, 0, 0, 0, 0, 0, 1, armour, nullptr, nullptr, &desc);
    EXPECT_EQ(CountOf(desc, line(2436, 2386, 12)), 1u);
    EXPECT_EQ(CountOf(desc, line(2436, 2386, 8)), 0u);
    ItemNameCompose(base.c_str(), 1, 2, 0, 0, 0, 0, 0, 1, armour, nullptr, nullptr, &desc);
    for (u32 n : {12u, 8u, 4u}) EXPECT_EQ(CountOf(desc, line(2436, 2386, n)), 1u) << n;
    // Indices out of their tables give no text.
    const u32 wild[] = {Word(589, 14, 0), Word(8, 12, 0), Word(1, 60, 3), Word(603, 50, 0), Word(578, 0, 0) | 0x3FFFF,
                        Word(632, 0, 0) | 0x3FFFF};
    ItemNameCompose(base.c_str(), 1, 2, 0, 255, 0, 0, 0, 6, wild, nullptr, nullptr, &desc);
    EXPECT_EQ(desc, nullptr);
}

// ---- assignments

TEST_F(ItemTest, AnAssignmentRunsOutOnTheAgentClockAndARenewalReplacesIt) {
    Item(3, 2);
    float seconds = 2.5f;
    u32 bits;
    memcpy(&bits, &seconds, 4);
    In(308, {3, 77, bits});
    EXPECT_TRUE(ItemFind(3)->IsAssigned());
    Advance(WORLD_SYNC, 2499);
    EXPECT_TRUE(ItemFind(3)->IsAssigned());
    Advance(WORLD_SYNC, 1);
    EXPECT_FALSE(ItemFind(3)->IsAssigned());
    // A second assignment replaces the first: only the new duration counts.
    In(308, {3, 77, bits});
    Advance(WORLD_SYNC, 2000);
    seconds = 1.0f;
    memcpy(&bits, &seconds, 4);
    In(308, {3, 78, bits});
    Advance(WORLD_SYNC, 600);
    EXPECT_TRUE(ItemFind(3)->IsAssigned());
    Advance(WORLD_SYNC, 400);
    EXPECT_FALSE(ItemFind(3)->IsAssigned());
    // An item agent of an assigned item gives the view its owner at once.
    In(308, {3, 78, bits});
    CreateMsg msg;
    msg.agent = 9;
    msg.def = TN_AGENTDEF_ITEM;
    msg.defValue = 3;
    Create(msg);
    Advance(WORLD_ASYNC, 0);
    EXPECT_EQ(ItemCliGetAgentItem(9), 3u);
    EXPECT_EQ(ItemFind(3)->m_agentId, 9u);
    ASSERT_FALSE(s_owners.empty());
    EXPECT_EQ(s_owners.back(), (std::pair<u32, u32>{9, 78}));
    Recv(33, {9});
    Advance(WORLD_ASYNC, 0);
    EXPECT_EQ(ItemFind(3)->m_agentId, 0u);
}

// ---- market lists, books and model files

TEST_F(ItemTest, MarketListsCommitPendingEntriesAndLoseRemovedItems) {
    In(343, {2, 9}); // no pending entries: an empty list, still announced
    EXPECT_EQ(s_log, (std::vector<Broadcast>{{UI_MSG_ITEM_MARKET_F3, {2}}}));
    for (u32 list : {1u, 4u}) {
        for (u32 item : {5u, 6u, 7u}) In(342, {item, 1, 2, 0});
        In(343, {list, 0});
    }
    s_log.clear();
    In(343, {6, 0}); // past the six lists: ignored
    EXPECT_TRUE(s_log.empty());
    Item(5, 2);
    s_log.clear();
    In(353, {5, 1, 2, 0, 0, 0, 0, 0, 0, 5, 1});
    EXPECT_EQ(s_log, (std::vector<Broadcast>{{UI_MSG_ITEM_MARKET_F3, {1}}, {UI_MSG_ITEM_MARKET_F3, {4}}}));
    u32 count, value;
    const ItemMarketEntry *entries = ItemCliMarketGetList(1, &count, &value);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(entries[0].itemId, 7u); // the last took the removed one's place
    EXPECT_EQ(entries[1].itemId, 6u);
    EXPECT_EQ(entries[0].time, 100000u); // received with age 0
}

TEST_F(ItemTest, BookPagesSurviveTheResetAndUnknownBooksHaveNoPage) {
    std::vector<u32> record = {2, 3};
    for (u32 t = 0; t < 4; ++t) {
        std::vector<u32> text(4, 0);
        text[0] = 'a' + t;
        record.insert(record.end(), text.begin(), text.end());
    }
    In(311, record);
    ItemCliReset();
    Item(8, ITEM_TYPE_BOOK, 0, {Word(647, 0, 2)});
    ItemBookPage page;
    ASSERT_TRUE(ItemCliGetBookPage(8, 3, &page));
    EXPECT_EQ(Coded(page.texts[1]), u"b");
    EXPECT_FALSE(ItemCliGetBookPage(8, 4, &page));
    Item(9, ITEM_TYPE_BOOK, 0, {Word(647, 0, 5)});
    EXPECT_FALSE(ItemCliGetBookPage(9, 0, &page));
    EXPECT_EQ(page.texts[0], nullptr);
    // Rows past the books are refused.
    record[0] = 40;
    In(311, record);
    EXPECT_LE(ItemCliGetContext()->bookTexts.Count(), ITEM_BOOKS);
}

TEST_F(ItemTest, EachModelFileIsRequestedOncePerReset) {
    In(349, {1, 0x80000000 | 77, 2, 0, 0, 0, 0, 0, 0});
    In(349, {2, 0x80000000 | 77, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s_requests, (std::vector<std::vector<u32>>{{77}}));
    ItemFileTableAdd(3, 2, std::vector<u32>{77, 78}.data()); // one new: both are asked for
    EXPECT_EQ(s_requests.back(), (std::vector<u32>{77, 78}));
    ItemCliReset();
    In(349, {1, 0x80000000 | 77, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s_requests.size(), 3u);
}

TEST_F(ItemTest, PvpEquipmentCopiesAtMostThreeUnlocksPerItem) {
    In(323, {1, 0});
    ItemCliInventoryRequestPvpEquip(1);
    EXPECT_FALSE(ItemCliInventoryHasPvpEquip(1));
    std::vector<u32> record = {1, 2};
    std::vector<u32> first = {4, 10, 1, 101, 102, 103, 9}, second = {5, 11, 200, 201, 202, 203, 8};
    record.insert(record.end(), first.begin(), first.end());
    record.insert(record.end(), second.begin(), second.end());
    In(347, record);
    AccountTemplateEquipData data;
    ASSERT_TRUE(ItemCliInventoryGetPvpEquip(1, &data));
    EXPECT_EQ(data.itemCount, 2u);
    EXPECT_EQ(data.item[0].unlockId[0], 101u);
    EXPECT_EQ(data.item[0].unlockId[1], 0u); // left as it was
    EXPECT_EQ(data.item[1].unlockId[2], 203u);
    EXPECT_EQ(s_sent.size(), 1u); // the request, 131
}

} // namespace item_test
