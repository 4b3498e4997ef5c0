// The skill list on the synthetic skill table: group keys of every sort method against a direct
// computation, the order of groups and entries, regrouping, copies, selection, the card, the rows and
// their figures, dragging, the stored group states reaching the list, and a list and card whose
// character leaves the player's control.
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frint.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace gmctlsklist_test {

constexpr u32 PLAYER = 100;
u32 s_controlled = PLAYER; // the character in the player's control, as the server last said

const UiSeamFakes &Fakes() {
    static UiSeamFakes s_fakes = [] {
        UiSeamFakes f;
        f.character.charCliAgentGetProfessionSecondary = [](u32) { return 5u; };
        f.character.charCliAgentGetControlled = [] { return s_controlled; };
        f.character.charCliAgentGetPrimaryProfession = [](u32) { return 3u; };
        return f;
    }();
    return s_fakes;
}

// Skill names that do not follow the ids: a few letters from a scrambled number.
std::u16string SkillName(u32 skillId) {
    std::u16string name;
    for (u32 v = (skillId * 7919u) % 10007u + 1; v; v /= 26) name += (char16_t)(u'a' + v % 26);
    return name;
}

// The group key of a skill by a sort method, computed straight from its row.
u32 DirectKey(u32 method, u32 skillId, u32 user) {
    const ConstSkill &s = *ConstSkillGet(skillId);
    switch (method) {
    case 0: return s.attribute != CHAR_ATTRIBS ? s.attribute : s.title != TITLES ? s.title + 52 : 51;
    case 1: return s.campaign;
    case 2: {
        const u32 energy = (u32)ConstSkillGetEnergyCost(s.energyCode);
        return energy ? 0x20000 + energy : s.adrenaline ? 0x10000 + (u32)std::ceil(s.adrenaline / 25.0) : 0;
    }
    case 3: return (s.flags & 4) ? 0 : 1;
    case 4: return s.profession;
    case 5: return s.recharge;
    case 6: {
        const u32 t = s.type == 16 ? 10 : s.type;
        const u32 c = s.type == 14 ? s.comboProvided : 4;
        const u32 d = s.type == 6 ? (s.flags >> 23) & 1 : s.type == 14 ? s.weaponRequired : 0;
        const u32 b = s.type == 22 ? s.profession : 11;
        return (c << 28) + (d << 16) + (t << 8) + b;
    }
    case 7: return (u32)std::lround(s.activation * 1000);
    }
    (void)user;
    return 0;
}
u32 DirectSortKey(u32 method, u32 skillId, u32 user) {
    const ConstSkill &s = *ConstSkillGet(skillId);
    switch (method) {
    case 0: return s.attribute != CHAR_ATTRIBS ? 0 : s.title != TITLES ? 1 : 2;
    case 4:
        return !s.profession ? 0 : !user ? 4 : s.profession == 3 ? 1 : s.profession == 5 ? 2 : 3;
    case 6: return 0;
    default: return DirectKey(method, skillId, user);
    }
}

class GmCtlSkListTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        Fakes().Register();
        s_controlled = PLAYER;
        // The skills' names join the sample wording in the string files that hold them (the files are
        // named already; none has been read yet); made once a process.
        static const std::vector<std::vector<u8>> s_files = [] {
            std::map<u32, std::u16string> texts = UiContentTexts();
            for (u32 id = 0; id < SKILLS; ++id) texts[ConstSkillGet(id)->nameText] = SkillName(id);
            return StringFiles(texts);
        }();
        PutStringFiles(s_files);
        GmCtlSkListContextReset();
    }
    void TearDown() override {
        GmCtlSkListContextReset();
        UiSeamFakes::Reset();
        UiTest::TearDown();
    }

    u32 List(u32 styles = 0, FrameRect rect = {0, 0, 400, 300}) {
        m_parent = Parent();
        RecordNotes(m_parent);
        return Make(m_parent, GmCtlSkListProc, rect, styles);
    }
    static void Add(u32 list, u32 skillId, u32 flags = 0) {
        GmCtlSkListEntry entry{skillId, flags};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    static u32 View(u32 list) { return FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW); }
    // The groups in list order: {frame, key}.
    static std::vector<std::pair<u32, u32>> Groups(u32 list) {
        std::vector<std::pair<u32, u32>> out;
        u32 group = 0, key = 0;
        CtlFrameListGetItem(View(list), CTL_FRAMELIST_FIRST, 0, &group, &key);
        while (group) {
            out.push_back({group, key});
            CtlFrameListGetItem(View(list), CTL_FRAMELIST_AFTER, key, &group, &key);
        }
        return out;
    }
    static u32 GroupList(u32 group) { return FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST); }
    // The entry frames of a group in list order.
    static std::vector<u32> Entries(u32 group) {
        std::vector<u32> out;
        u32 item = 0, code = 0;
        CtlFrameListGetItem(GroupList(group), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            out.push_back(item);
            CtlFrameListGetItem(GroupList(group), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return out;
    }
    static std::u16string Name(u32 entry) {
        TArray<wchar> name;
        FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
        return name.Count() ? std::u16string(name.Ptr()) : std::u16string();
    }
    static GmCtlSkListEntry EntryOf(u32 entry) {
        GmCtlSkListEntry e{};
        FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &e);
        return e;
    }
    static GmCtlSkListEntry Selection(u32 list) {
        GmCtlSkListEntry e{};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }
    static u32 IsEmpty(u32 list) {
        u32 empty = 9;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        return empty;
    }
    // The first skill (from 1) whose row passes the test.
    template <typename F> static u32 FindSkill(F test) {
        for (u32 id = 1; id < SKILLS; ++id)
            if (test(*ConstSkillGet(id))) return id;
        ADD_FAILURE() << "no such skill in the table";
        return 1;
    }
    u32 m_parent = 0;
};

TEST_F(GmCtlSkListTest, EveryStrategyMatchesADirectComputationOverTheWholeTable) {
    for (u32 method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        const GmCtlSkListGroupingStrategy strategy = GmCtlSkListGetGroupingStrategy(method);
        for (u32 user : {0u, PLAYER}) {
            for (u32 id = 1; id < SKILLS; ++id) {
                u32 key = 0, sortKey = 0;
                const TextCoded *title = nullptr;
                CtlFrameListSortHandler compare = nullptr;
                strategy(id, user, &key, &sortKey, &title, &compare);
                ASSERT_EQ(key, DirectKey(method, id, user)) << method << " " << id;
                ASSERT_EQ(sortKey, DirectSortKey(method, id, user)) << method << " " << id;
                ASSERT_NE(title, nullptr);
                ASSERT_EQ(compare, GmCtlSkListCompareEntries);
            }
        }
        TextReleaseBuffers();
    }
}

TEST_F(GmCtlSkListTest, CostKeysCountStrikesRoundedUp) {
    EXPECT_EQ(GmCtlSkListCostGroupKey(0, 260), 0x1000Bu);
    EXPECT_EQ(GmCtlSkListCostGroupKey(0, 250), 0x1000Au);
    EXPECT_EQ(GmCtlSkListCostGroupKey(0, 0), 0u);
    EXPECT_EQ(GmCtlSkListCostGroupKey(5, 0), 0x20005u);
    // Energy groups follow adrenaline groups, which follow the no-cost group.
    EXPECT_LT(GmCtlSkListCostGroupKey(0, 0), GmCtlSkListCostGroupKey(0, 25));
    EXPECT_LT(GmCtlSkListCostGroupKey(0, 2500), GmCtlSkListCostGroupKey(1, 0));
    EXPECT_EQ(GmCtlSkListAttributeGroupKey(51, 48), 51u);
    EXPECT_EQ(GmCtlSkListAttributeGroupKey(7, 48), 7u);
    EXPECT_EQ(GmCtlSkListAttributeGroupKey(51, 5), 57u);
}

// Every row in a list, then every sort method in turn: groups by key then title, entries by name, every
// entry once in the group of its key, and the selection kept.
TEST_F(GmCtlSkListTest, RegroupingTheWholeTableKeepsEntriesOrderAndSelection) {
    PrefSetValue(PrefValue::SkillListViewMode, 1);
    // Filled by cost (23 groups, none large), which the loop below comes back to: an entry the owner adds
    // lays out every open group and finds its place among its own group's entries, so the fill, which is
    // not what is checked here, costs least with neither many groups nor large ones.
    PrefSetValue(PrefValue::SkillListSortMethod, 2);
    // A list of no size: nothing is placed, only grouped and ordered.
    const u32 list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD, {0, 0, 0, 0});
    for (u32 id = 1; id < SKILLS; ++id) Add(list, id);
    const u32 chosen = 1234;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)chosen, nullptr);
    for (u32 method : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 0u}) {
        PrefSetValue(PrefValue::SkillListSortMethod, method);
        Decode();
        const auto groups = Groups(list);
        ASSERT_FALSE(groups.empty());
        std::set<u32> seen;
        u32 lastKey = 0;
        std::u16string lastTitle;
        for (size_t g = 0; g < groups.size(); ++g) {
            const auto [group, key] = groups[g];
            u32 sortKey = 0;
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY, nullptr, &sortKey);
            TArray<wchar> titleBuf;
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &titleBuf);
            const std::u16string title = titleBuf.Count() ? titleBuf.Ptr() : u"";
            if (g) {
                ASSERT_TRUE(lastKey < sortKey || (lastKey == sortKey && StrCmp(lastTitle.c_str(), title.c_str(), -1) <= 0))
                    << method << " group " << key;
            }
            lastKey = sortKey;
            lastTitle = title;
            ASSERT_TRUE(FrameIsShown(GroupList(group))) << method << " group " << key; // open without a user
            std::u16string lastName;
            for (u32 entry : Entries(group)) {
                const GmCtlSkListEntry e = EntryOf(entry);
                ASSERT_EQ(DirectKey(method, e.skillId, 0), key) << method << " " << e.skillId;
                ASSERT_TRUE(seen.insert(e.skillId).second) << e.skillId;
                const std::u16string name = Name(entry);
                ASSERT_LE(StrCmp(lastName.c_str(), name.c_str(), -1), 0) << method << " " << e.skillId;
                lastName = name;
            }
        }
        ASSERT_EQ(seen.size(), (size_t)SKILLS - 1) << method;
        ASSERT_EQ(Selection(list).skillId, chosen) << method;
    }
}

// Groups and their headers keep what they measured between their own changes; after adds, copies, a
// removal, a view switch and the names' decoding every group measures as the same group of a list filled
// afresh with the final entries.
TEST_F(GmCtlSkListTest, GroupsMeasureAfterTheirChangesAsInAFreshList) {
    // Each group measured at the width the list laid it out with (the width it measured at last).
    const auto heights = [](u32 list) {
        std::map<u32, float> out;
        for (const auto &[group, key] : Groups(list)) {
            FrameVec2 size{0, 0};
            FrameGetLayout(group, nullptr, &size, nullptr, nullptr);
            EXPECT_GT(size.x, 0) << key;
            out[key] = FrameMeasure(group, {size.x, 0}).y;
        }
        return out;
    };
    std::vector<u32> skills;
    for (u32 id = 1; id < 400; id += 13) skills.push_back(id);
    const u32 list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    for (u32 id : skills) Add(list, id);
    heights(list);
    Decode();
    const auto before = heights(list);
    Add(list, skills[0]);
    Add(list, skills[0]);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)(unsigned_ptr)skills[1], nullptr);
    EXPECT_NE(heights(list), before);
    PrefSetValue(PrefValue::SkillListViewMode, 2);
    Add(list, 5);
    Decode();
    const auto after = heights(list);

    std::vector<u32> final(skills);
    final.erase(final.begin() + 1);
    final.insert(final.end(), {skills[0], skills[0], 5});
    const u32 fresh = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    for (u32 id : final) Add(fresh, id);
    Decode();
    EXPECT_EQ(after, heights(fresh));
    EXPECT_NE(after, before);
}

TEST_F(GmCtlSkListTest, FirstEntrySelectsItsGroupAndTheLastCopyTakesTheGroupAway) {
    const u32 list = List();
    EXPECT_EQ(IsEmpty(list), 1u);
    Add(list, 12);
    const auto groups = Groups(list);
    ASSERT_EQ(groups.size(), 1u);
    u32 selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(View(list), &selected));
    EXPECT_EQ(selected, groups[0].second);
    // Three copies: item codes 12, 65548 and 131084; one removal takes the last.
    Add(list, 12);
    Add(list, 12);
    const u32 entries = GroupList(groups[0].first);
    EXPECT_NE(CtlFrameListGetItemFrameId(entries, 12), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(entries, 65548), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(entries, 131084), 0u);
    u32 copies = 0;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)12, &copies);
    EXPECT_EQ(copies, 3u);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)12, nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(entries, 131084), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(entries, 65548), 0u);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)12, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)12, nullptr);
    EXPECT_TRUE(Groups(list).empty());
    EXPECT_EQ(IsEmpty(list), 1u);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)12, &copies);
    EXPECT_EQ(copies, 0u);
}

TEST_F(GmCtlSkListTest, EntriesOutsideTheTableAreRefusedWithALogLine) {
    const u32 list = List();
    TestLog log;
    Add(list, 0);
    Add(list, SKILLS);
    Add(list, 0xFFFFFFFF);
    EXPECT_EQ(IsEmpty(list), 1u);
    u32 refused = 0;
    for (const std::string &line : log.Lines()) refused += line.find("refused") != std::string::npos;
    EXPECT_EQ(refused, 3u);
}

TEST_F(GmCtlSkListTest, ChoosingTheSameMethodKeepsGroupsAndAnotherRegroupsKeepingTheSelection) {
    PrefSetValue(PrefValue::SkillListSortMethod, 1);
    const u32 list = List();
    const u32 a = 100, b = 200, c = 300;
    for (u32 id : {a, b, c}) Add(list, id);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)b, nullptr);
    EXPECT_EQ(Selection(list).skillId, b);
    const auto before = Groups(list);
    PrefSetValue(PrefValue::SkillListSortMethod, 1);
    EXPECT_EQ(Groups(list), before);
    PrefSetValue(PrefValue::SkillListSortMethod, 2);
    const auto after = Groups(list);
    for (const auto &[group, key] : after)
        for (const auto &[oldGroup, oldKey] : before) EXPECT_NE(group, oldGroup);
    EXPECT_EQ(Selection(list).skillId, b);
    // The owner heard the selection, and the card shows it.
    EXPECT_FALSE(Notes(list).empty());
    EXPECT_EQ(Notes(list).back().first, (u32)GM_CTL_SKILL_LIST_NOTIFY_SELECTION);
}

TEST_F(GmCtlSkListTest, NoAttributeGroupSortsAfterAttributeAndTitleGroups) {
    const u32 list = List();
    const u32 none = FindSkill([](const ConstSkill &s) { return s.attribute == CHAR_ATTRIBS && s.title == TITLES; });
    const u32 attributed = FindSkill([](const ConstSkill &s) { return s.attribute != CHAR_ATTRIBS; });
    const u32 titled = FindSkill([](const ConstSkill &s) { return s.title != TITLES; });
    for (u32 id : {none, titled, attributed}) Add(list, id);
    Decode();
    const auto groups = Groups(list);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].second, (u32)ConstSkillGet(attributed)->attribute);
    EXPECT_EQ(groups[1].second, ConstSkillGet(titled)->title + 52u);
    EXPECT_EQ(groups[2].second, 51u);
    TArray<wchar> title;
    FrameSendMessage(groups[2].first, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &title);
    EXPECT_EQ(std::u16string(title.Ptr()), u"No attribute (1)");
}

TEST_F(GmCtlSkListTest, StoredStatesOpenGroupsOfTheListsUserOnly) {
    const u32 list = List();
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, (void *)(unsigned_ptr)PLAYER, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (void *)1, nullptr);
    const u32 skill = FindSkill([](const ConstSkill &s) { return s.attribute == 7; });
    Add(list, skill);
    const u32 group = Groups(list)[0].first;
    EXPECT_FALSE(FrameIsShown(GroupList(group))); // attribute groups start closed here
    UiMsgSkillListContext other{PLAYER + 1, 1, 0, 7, 1};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_CONTEXT, &other, nullptr);
    UiMsgSkillListContext otherType{PLAYER, 2, 0, 7, 1};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_CONTEXT, &otherType, nullptr);
    EXPECT_FALSE(FrameIsShown(GroupList(group)));
    GmCtlSkListContext().ToggleGroupState(PLAYER, 1, 0, 7); // stored and broadcast: open
    EXPECT_TRUE(FrameIsShown(GroupList(group)));
    // A click on the header toggles the stored state, which closes the group again.
    CtlSendMsg70(FrameGetChild(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER), 0));
    EXPECT_FALSE(FrameIsShown(GroupList(group)));
    EXPECT_EQ(GmCtlSkListContext().GetGroupState(PLAYER, 1, 0, 7), 0u);
    // Regrouping (to another sort method and back) gives the new groups their stored states.
    GmCtlSkListContext().ToggleGroupState(PLAYER, 1, 0, 7);
    PrefSetValue(PrefValue::SkillListSortMethod, 1);
    PrefSetValue(PrefValue::SkillListSortMethod, 0);
    ASSERT_EQ(Groups(list).size(), 1u);
    EXPECT_NE(Groups(list)[0].first, group);
    EXPECT_TRUE(FrameIsShown(GroupList(Groups(list)[0].first)));
}

TEST_F(GmCtlSkListTest, IconViewPlacesThreeColumnsInAListThreeHundredWide) {
    PrefSetValue(PrefValue::SkillListViewMode, 0);
    const u32 list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    for (u32 id = 1; id <= 4; ++id) Add(list, id);
    // The four skills in one group: the campaign method with one campaign is simplest to pick here.
    const u32 group = Groups(list)[0].first;
    const u32 entries = GroupList(group);
    TArray<u32> items;
    for (u32 entry : Entries(group)) items.Add(entry);
    FrameMsgSize size{300, 200, {0, 0, 300, 200}};
    GmCtlSkListGridLayout(items, size);
    FrameUpdatePositions();
    std::vector<float> xs;
    for (u32 i = 0; i < items.Count(); ++i) {
        FrameVec2 position{0, 0}, itemSize{0, 0};
        FrameGetLayout(items[i], &position, &itemSize, nullptr, nullptr);
        EXPECT_EQ(itemSize.x, 84);
        xs.push_back(position.x);
    }
    if (items.Count() >= 3) {
        EXPECT_FLOAT_EQ(xs[0], 24);
        EXPECT_FLOAT_EQ(xs[1], 108);
        EXPECT_FLOAT_EQ(xs[2], 192);
    }
    FrameVec2 measured{0, 0};
    FrameMsgMeasure measure{300, 1000, &measured};
    GmCtlSkListGridMeasure(items, measure);
    EXPECT_EQ(measured.x, 252);
    EXPECT_EQ(measured.y, items.Count() > 3 ? 168 : 84);
    (void)entries;
}

// The server hands control to another character while a list and a card of the old one are open: a new
// group of the list takes its default state and its header opens it directly (nothing stores the states
// of an agent out of control), and the card's title change shows the description at level 0.
TEST_F(GmCtlSkListTest, ListAndCardOfACharacterNoLongerControlled) {
    const u32 list = List();
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, (void *)(unsigned_ptr)PLAYER, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (void *)1, nullptr);
    Add(list, FindSkill([](const ConstSkill &s) { return s.attribute == 7; }));
    GmCtlSkListContext().ToggleGroupState(PLAYER, 1, 0, 7);
    const u32 card = Make(0, GmCtlSkCardProc, {0, 0, 300, 145});
    const u32 titleSkill = FindSkill([](const ConstSkill &s) { return s.title != TITLES; });
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, (void *)(unsigned_ptr)PLAYER, nullptr);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (void *)(unsigned_ptr)titleSkill, nullptr);
    s_controlled = PLAYER + 1;
    Add(list, FindSkill([](const ConstSkill &s) { return s.attribute == 8; }));
    std::map<u32, u32> groups; // key → group frame
    for (const auto &[group, key] : Groups(list)) groups[key] = group;
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_TRUE(groups.count(7) && groups.count(8));
    EXPECT_TRUE(FrameIsShown(GroupList(groups[7])));
    EXPECT_FALSE(FrameIsShown(GroupList(groups[8])));
    CtlSendMsg70(FrameGetChild(FrameGetChild(groups[8], GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER), 0));
    EXPECT_TRUE(FrameIsShown(GroupList(groups[8])));
    EXPECT_EQ(GmCtlSkListContext().GetGroupState(PLAYER, 1, 0, 8), 0u);
    u32 title = ConstSkillGet(titleSkill)->title;
    FrameBroadcastMessage(UI_MSG_TITLE_CHANGED, &title, nullptr);
    TArray<wchar> coded;
    CtlTextMlGetCodedText(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESC), &coded);
    ASSERT_GT(coded.Count(), 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(GmSkillGetDescriptionAtLevel(titleSkill, 0)));
}

TEST_F(GmCtlSkListTest, CardWithoutSkillAndItsStatFigures) {
    const u32 card = Make(0, GmCtlSkCardProc, {0, 0, 300, 145});
    EXPECT_EQ(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_STAT1), 0u);
    TArray<wchar> coded;
    CtlTextGetCodedText(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_NAME), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(1)));
    const u32 special = FindSkill([](const ConstSkill &s) { return s.recharge == SKILL_RECHARGE_SPECIAL; });
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (void *)(unsigned_ptr)special, nullptr);
    EXPECT_EQ(FrameGetChildByName(card, u"SkillStat4"), 0u);
    EXPECT_EQ(std::u16string(GmCtlSkStatValueText(special, 2)),
              std::u16string(TextEncode(858, {TextParamCoded(10, TextEncode(4, {TextParamNumber(1, 5)}))})));
    // Only the desaturation changes: no new texts.
    const u32 name = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_NAME);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, (void *)1, nullptr);
    EXPECT_EQ(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_NAME), name);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_TAG)));
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, (void *)3, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_TAG)));
}

TEST_F(GmCtlSkListTest, ConciseDescriptionsPreferenceRebuildsTheCardAndAnotherDoesNot) {
    const u32 card = Make(0, GmCtlSkCardProc, {0, 0, 300, 145});
    const u32 skill = FindSkill([](const ConstSkill &s) { return s.attribute != CHAR_ATTRIBS; });
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (void *)(unsigned_ptr)skill, nullptr);
    auto description = [&] {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESC), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    };
    const std::u16string full = description();
    PrefSetFlag(49, !PrefGetFlag(49));
    EXPECT_EQ(description(), full);
    PrefSetFlag(50, !PrefGetFlag(50));
    EXPECT_NE(description(), full);
}

TEST_F(GmCtlSkListTest, RowsShowTagsOrFiguresAndKeepEmptyColumns) {
    PrefSetValue(PrefValue::SkillListViewMode, 2);
    const u32 list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    const u32 elite = FindSkill([](const ConstSkill &s) { return (s.flags & 4) && !(s.flags & 0x2000000); });
    // The table has no instant skill: a skill without recharge shows the same rule, its empty column kept.
    const u32 noRecharge = FindSkill([](const ConstSkill &s) {
        return s.recharge == 0 && ConstSkillGetEnergyCost(s.energyCode) > 0 && s.activation > 0;
    });
    Add(list, elite, 0);
    Add(list, noRecharge, 0);
    Add(list, elite == 5 ? 6 : 5, 3);  // desaturated with tag 903: the tag label, no figures
    Add(list, elite == 7 ? 8 : 7, 2);  // tag only: name and tag joined, figures shown
    Decode();
    std::map<u32, u32> entries;
    for (const auto &[group, key] : Groups(list))
        for (u32 entry : Entries(group)) entries[EntryOf(entry).skillId] = entry;
    u32 color = 0;
    FrameSendMessage(FrameGetChild(entries[elite], 6), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFE6B932u);
    const u32 row = entries[noRecharge];
    EXPECT_EQ(FrameGetChild(row, 4), 0u);   // no recharge
    ASSERT_NE(FrameGetChild(row, 2), 0u);   // cost
    ASSERT_NE(FrameGetChild(row, 3), 0u);   // activation
    FrameUpdatePositions();
    FrameVec2 rowSize{0, 0}, activation{0, 0}, activationSize{0, 0};
    FrameGetLayout(row, nullptr, &rowSize, nullptr, nullptr);
    FrameGetLayout(FrameGetChild(row, 3), &activation, &activationSize, nullptr, nullptr);
    ASSERT_GT(rowSize.x, 100);
    // From the right: 2 units, the recharge column's 35 left empty, then the activation column.
    EXPECT_NEAR(activation.x + activationSize.x, rowSize.x - 2 - 35, 0.01f);
    const u32 tagged = entries[elite == 5 ? 6 : 5];
    EXPECT_NE(FrameGetChild(tagged, 7), 0u);
    EXPECT_EQ(FrameGetChild(tagged, 2), 0u);
    const u32 joined = entries[elite == 7 ? 8 : 7];
    EXPECT_EQ(FrameGetChild(joined, 7), 0u);
    TArray<wchar> coded;
    CtlTextGetCodedText(FrameGetChild(joined, 6), &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncode(31485, {TextParamText(7, Name(joined).c_str()), TextParamCoded(11, TextEncodeId(903))})));
}

TEST_F(GmCtlSkListTest, DragsStartOnlyWithTheFirstButtonAndTheOwnersConsent) {
    PrefSetValue(PrefValue::SkillListViewMode, 1);
    const u32 list = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    Add(list, 42);
    const u32 entry = Entries(Groups(list)[0].first)[0];
    u32 allow = 0;
    frinput::g_behaviour[m_parent] = [&allow](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        s_notes.push_back({n.childId, n.notifyId, n.value1, n.value2});
        if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW) *(u32 *)n.value2 = allow;
        return 0;
    };
    s_notes.clear();
    FrameMouseMsg other{1, 0, 5, 5, 1, 2, 0};
    FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &other, nullptr);
    EXPECT_TRUE(Notes(list).empty());
    FrameMouseMsg first{0, 0, 5, 5, 1, 1, 0};
    FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &first, nullptr);
    auto notes = Notes(list);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().first, (u32)GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW); // refused: no size asked
    allow = 1;
    s_notes.clear();
    FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &first, nullptr);
    notes = Notes(list);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().first, (u32)GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE);
    FrameDragCancel();
}

TEST_F(GmCtlSkListTest, GameEditKeepsTheFocusOnlyForItsFlaggedNotifications) {
    struct Case {
        u32 flags, notification;
        bool keeps;
    } cases[] = {{2, 10, true}, {2, 9, false}, {2, 11, false}, {1, 9, true}, {4, 11, true}, {0, 12, true}};
    for (const Case &c : cases) {
        const u32 parent = Parent();
        const u32 edit = Make(parent, frinput::Proc, {10, 10, 200, 40});
        FrameSubclass(edit, GmCtlEditProc, c.flags);
        FrameSetKeyFocus(edit);
        ASSERT_TRUE(FrameHasKeyFocus(edit));
        FrameNotifyParent(edit, c.notification, 0, 0);
        EXPECT_EQ(FrameHasKeyFocus(edit), c.keeps) << c.flags << " " << c.notification;
        FrameDestroy(parent);
    }
}

// A row selected: its highlight draws the selection art around the row (its top edge's middle part). (A
// list without a card keeps no selected look.)
TEST_F(GmCtlSkListTest, PictureOfASelectedRow) {
    PrefSetValue(PrefValue::SkillListViewMode, 2);
    const u32 list = List();
    Add(list, 42);
    Add(list, 43);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)43, nullptr);
    Decode();
    Render();
    Render();
    u32 row = 0;
    for (const auto &[group, key] : Groups(list))
        for (u32 entry : Entries(group))
            if (EntryOf(entry).skillId == 43) row = entry;
    ASSERT_NE(row, 0u);
    const FrameRect r = FrameGetFrameRect(row);
    const std::vector<u32> px = ReadPixels();
    Keep(px, "skill-row-selected");
    ASSERT_TRUE(r.x0 >= 0 && r.x1 <= WIDTH && r.y0 >= 0 && r.y1 <= HEIGHT && r.y1 > r.y0 + 2)
        << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
    const u32 x = (u32)((r.x0 + r.x1) / 2), top = (u32)r.y1 - 1;
    EXPECT_TRUE(Near(PixelAt(px, x, top), GridColor(122681, 1, 0))) << std::hex << PixelAt(px, x, top);
}

} // namespace gmctlsklist_test
