// The world map's frames on the HUD bench's world (sample forms and texts, the software device): the location
// tag's name and icon by travel flags, its measure, the name's quest colour, the icon's image children and
// pulse, clicks passed on; the travel dialog's children by location, its ports, selections, travel record,
// holder text and tabard, and its notifications.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tests/game/ui/game/map/mapatlasarchive.h"
#include "tools/mapgen/mapgenatlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmmapframe_test {

// Child code of an icon's first picture; further pictures take the following codes, so Images can
// count them by probing upward.
constexpr u32 IMAGE_FIRST = 0x1000000;

// The state behind the hooks below. The fixture holds it by value and gtest builds a new fixture
// for each test, so bits, rows and notes don't carry over from one test to the next.
struct Fake {
    std::vector<ConstMissionClientData> rows;
    // 28 words hold 896 map bits. Set doesn't check the range, so a test's map id must stay below
    // 896.
    std::vector<u32> unlocked = std::vector<u32>(28);
    std::vector<u32> completed = std::vector<u32>(28), bonus = std::vector<u32>(28);
    // MISSIONS, one past the last map id, stands for "no active quest".
    u32 questMap = MISSIONS;
    bool hard = false;
    UiGuildTerritory territory{};
    std::vector<std::string> notes;
};
// The hooks are plain functions without a context argument, so they reach the running test's state
// through this pointer. It has to be set before a hook can be called.
Fake *s_fake;

const ConstMissionClientData *Row(u32 id) {
    // at() throws on an id outside the table, so a bad map id ends the test instead of reading
    // past the rows.
    return &s_fake->rows.at(id);
}
// Hands out the vector's own storage, not a copy: bits a test sets later show up at the next
// query. The pointer holds only as long as the vector doesn't reallocate.
void Words(const std::vector<u32> &v, const u32 **words, u32 *count) {
    *words = v.data();
    *count = (u32)v.size();
}
void Unlocked(const u32 **w, u32 *c) {
    Words(s_fake->unlocked, w, c);
}
void Completed(const u32 **w, u32 *c) {
    Words(s_fake->completed, w, c);
}
void Bonus(const u32 **w, u32 *c) {
    Words(s_fake->bonus, w, c);
}
// Reports an active quest on questMap, always as quest 1. Both outputs may be null, and the
// position argument is left unwritten.
bool Quest(u32 *questId, float *, u32 *mapId) {
    if (s_fake->questMap == MISSIONS) return false;
    if (questId) *questId = 1;
    if (mapId) *mapId = s_fake->questMap;
    return true;
}
u32 Hard() {
    return s_fake->hard ? 1 : 0;
}
// Answers from the same row that Row serves, so a test sets kind once and both sources agree.
u32 Kind(u32 mapId) {
    return s_fake->rows.at(mapId).kind;
}
// Knows a single territory and returns null for every other key, which is how a location without a
// holder is produced.
const UiGuildTerritory *Territory(u32 key) {
    return key == s_fake->territory.locationKey ? &s_fake->territory : nullptr;
}
void Set(std::vector<u32> &bits, u32 id) {
    // Bit id % 32 of word id / 32: map 50 is bit 18 of word 1.
    bits[id / 32] |= 1u << (id % 32);
}

// The district chooser's stand-in: keeps the district it is told about.
UiDistrict s_districtShown;
i32 DistrictProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_DISTRICT_MSG_SET) {
        // Copies the struct, because the sender's data need not outlive the message. The successor
        // test reads the copy back.
        s_districtShown = *(const UiDistrict *)data;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// A parent that records its children's notifications ("code notification").
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Ids below 6 are dropped, so the recorded list holds only what the tag and the dialog
        // report themselves. A note "5 6" is notification 6 from the child with code 5.
        if (n.notifyId >= 6 && n.notifyId < 0x7fffffff)
            s_fake->notes.push_back(std::to_string(n.childCode) + " " + std::to_string(n.notifyId));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Puts fake rows and fake client hooks under the HUD bench and offers helpers that create a tag or
// a dialog below a recording parent. Tests change m_fake first and create the frame afterwards; a
// change made later needs the matching broadcast before the frame is checked again.
class MapFrameTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        // Starts from the real rows but neutralises the fields the tests vary: no flags, kind 0,
        // no successor, world 0 and no holder word. A test then sets just what its case needs. The
        // rows are read before GmMapSetRowSource puts Row in place.
        for (u32 id = 0; id < MISSIONS; ++id) {
            ConstMissionClientData row = *ConstMissionGetClientData(id);
            row.flags = 0;
            row.kind = 0;
            row.successor = MISSIONS;
            row.x = row.y = 100;
            row.world = 0;
            row.values[0] = 0;
            m_fake.rows.push_back(row);
        }
        s_fake = &m_fake;
        GmMapSetRowSource(Row);
        // Each table starts as a copy of the seam's defaults, so the procs that aren't replaced
        // keep their default behaviour. The tables are members and therefore live until TearDown
        // has registered null.
        m_char = g_gameCharCliSeam.Defaults();
        m_char.charCliGetUnlockBits = Unlocked;
        m_char.charCliMissionsCompleted = Completed;
        m_char.charCliMissionsBonus = Bonus;
        m_char.charCliQuestGetActive = Quest;
        g_gameCharCliSeam.Register(&m_char);
        m_party = g_uiPartyCliSeam.Defaults();
        m_party.partyCliIsHardMode = Hard;
        g_uiPartyCliSeam.Register(&m_party);
        m_view = g_uiGameViewSeam.Defaults();
        m_view.gmApiGetMissionIconKind = Kind;
        g_uiGameViewSeam.Register(&m_view);
        m_guild = g_uiGuildCliSeam.Defaults();
        m_guild.guildCliTerritoryFind = Territory;
        g_uiGuildCliSeam.Register(&m_guild);
        GmMapInfoSetDistrictProc(DistrictProc);
        s_districtShown = {};
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {600, 500});
    }
    void TearDown() override {
        // The frames go first, while the fake rows and hooks are still registered, so a proc that
        // asks for data during its destruction still gets an answer.
        if (m_parent) FrameDestroy(m_parent);
        GmMapSetRowSource(nullptr);
        GmMapInfoSetDistrictProc(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_uiPartyCliSeam.Register(nullptr);
        g_uiGameViewSeam.Register(nullptr);
        g_uiGuildCliSeam.Register(nullptr);
        HudTest::TearDown();
    }
    // A reference into the table that Row serves, so a write takes effect at the next lookup.
    ConstMissionClientData &At(u32 id) { return m_fake.rows[id]; }
    // Creates a tag with child code 1, passing the map id itself in the pointer argument, and lays
    // it out at its own measured size. Its notifications therefore appear in Notes as "1 ...".
    u32 Tag(u32 mapId) {
        const u32 tag = FrameCreate(m_parent, 0, 1, GmMapLocationTagLabelProc, (void *)(unsigned_ptr)mapId, nullptr);
        const FrameVec2 size = FrameMeasureUnbounded(tag);
        FrameSetPosition(tag, {100, 100}, size);
        FrameUpdatePositions();
        return tag;
    }
    u32 Dialog(u32 mapId) {
        // The parameter block is a local, so the dialog can use the pointer only during
        // FrameCreate. Child code 5 is what the "5 6" notes refer to.
        GmMapInfoCreateParam param{mapId, 20, 30};
        const u32 dlg = FrameCreate(m_parent, 0, 5, GmMapInfoProc, &param, nullptr);
        FrameSetPosition(dlg, {200, 100}, {360, 380});
        FrameUpdatePositions();
        Step(0.1f);
        return dlg;
    }
    static u32 Images(u32 icon) {
        // Counts consecutive codes and stops at the first gap, so a picture behind a missing one
        // would not be counted.
        u32 n = 0;
        while (FrameGetChild(icon, IMAGE_FIRST + n)) ++n;
        return n;
    }
    static std::string Decoded(u32 text) {
        // Lets time pass first, since the text is decoded over a step and not at once.
        Step(0.1f);
        TArray<wchar> decoded;
        CtlTextGetDecodedText(text, &decoded);
        return Narrow(decoded.Ptr());
    }
    static GmMapInfoTravel Travel(u32 dlg) {
        // Zeroed beforehand, so a message nobody answers reads as map 0 and fails the map id
        // checks.
        GmMapInfoTravel travel{};
        FrameSendMessage(dlg, GM_MAP_INFO_MSG_GET_TRAVEL, nullptr, &travel);
        return travel;
    }
    std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        // The swap empties the record, so each call returns only what arrived since the previous
        // one.
        notes.swap(m_fake.notes);
        return notes;
    }
    Fake m_fake;
    GameCharCliProcs m_char;
    UiPartyCliProcs m_party;
    UiGameViewProcs m_view;
    UiGuildCliProcs m_guild;
    u32 m_parent = 0;
};

// Covers which of the two children a tag gets: an unlocked map has an icon, a locked one has none,
// and the active quest's map is named even while locked. Kind 17 keeps the icon but drops the
// name.
TEST_F(MapFrameTest, TagNameAndIconFollowTheTravelFlags) {
    struct Case {
        const char *what;
        bool unlocked, quest;
        u32 kind;
        bool name, icon;
    } cases[] = {
        {"open", true, false, 0, true, true},
        {"locked", false, false, 0, false, false},
        {"locked quest map", false, true, 0, true, false},
        {"no name kind", true, false, 17, false, true},
    };
    u32 id = 300;
    for (const Case &c : cases) {
        // Every case takes a fresh id (301 to 304) because unlocked bits set by an earlier case
        // are never cleared.
        ++id;
        At(id).kind = c.kind;
        if (c.unlocked) Set(m_fake.unlocked, id);
        m_fake.questMap = c.quest ? id : MISSIONS;
        const u32 tag = Tag(id);
        const u32 name = FrameGetChild(tag, 1), icon = FrameGetChild(tag, 0);
        EXPECT_EQ(name != 0, c.name) << c.what;
        EXPECT_EQ(icon != 0, c.icon) << c.what;
        // Without a name the icon has to carry the location's name as a tip, and the tag reserves
        // no height for a name.
        if (icon && !name) {
            EXPECT_TRUE(FrameHasTip(icon)) << c.what << ": the icon names the location";
            const FrameVec2 tagSize = FrameMeasureUnbounded(tag), iconSize = FrameMeasureUnbounded(icon);
            EXPECT_EQ(tagSize.y, iconSize.y) << c.what << ": no name height";
        }
        if (icon && name) {
            const FrameVec2 t = FrameMeasureUnbounded(tag), n = FrameMeasureUnbounded(name);
            // The tag counts the name's height twice: a name 12 high over an icon 40 high would
            // give 2 * 12 + 40 = 64.
            EXPECT_EQ(t.y, 2 * n.y + FrameMeasureUnbounded(icon).y) << c.what;
        }
        u32 mapId = 0;
        FrameSendMessage(tag, GM_MAP_TAG_MSG_GET_MAP, nullptr, &mapId);
        EXPECT_EQ(mapId, id);
        // The next case creates its tag under the same child code 1, so this one has to go first.
        FrameDestroy(tag);
    }
}

TEST_F(MapFrameTest, TheQuestMapsNameTurnsGreenAndBack) {
    Set(m_fake.unlocked, 40);
    m_fake.questMap = 40;
    const u32 tag = Tag(40);
    const u32 name = FrameGetChild(tag, 1);
    ASSERT_NE(name, 0u);
    u32 color = 0;
    FrameSendMessage(name, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, GM_MAP_TAG_NAME_QUEST_COLOR);
    // Another map, not MISSIONS: the quest stays active and merely moves away from map 40.
    m_fake.questMap = 41;
    // Changing the fake sends nothing by itself; the tag looks at the quest again on this message.
    FrameBroadcastMessage(UI_MSG_QUEST_CHANGED, nullptr, nullptr);
    // color still holds the quest colour from the first query, so a message left unanswered would
    // fail the next check too.
    FrameSendMessage(name, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_NE(color, GM_MAP_TAG_NAME_QUEST_COLOR);
}

TEST_F(MapFrameTest, IconPicturesFollowCompletionZoomAndMode) {
    // The bits are set before the tag exists, so the first picture list is already that of a fully
    // completed mission.
    At(50).kind = 5;
    Set(m_fake.unlocked, 50);
    Set(m_fake.completed, 50);
    Set(m_fake.bonus, 50);
    const u32 tag = Tag(50);
    const u32 icon = FrameGetChild(tag, 0);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(Images(icon), 3u) << "bonus, completed and the mission picture";
    // Full opacity on all three shows that none of them is the pulsing mark.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(FrameGetOpacity(FrameGetChild(icon, IMAGE_FIRST + i)), 1.0f) << i;

    // Nothing completed: the mission picture and the pulsing pending mark, which starts dim.
    m_fake.completed.assign(28, 0);
    m_fake.bonus.assign(28, 0);
    // The mode itself hasn't changed here; the broadcast serves to make the icon rebuild its
    // pictures from the cleared bits.
    FrameBroadcastMessage(UI_MSG_PARTY_HARD_MODE_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Images(icon), 2u);
    // Read without a step after the rebuild, so the pulse is still at its starting value of 0.2.
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(icon, IMAGE_FIRST + 1)), 0.2f);
    EXPECT_EQ(FrameGetChild(icon, IMAGE_FIRST + 2), 0u) << "the third picture is gone";

    // Zoomed out: the name hides and the icon shows the world's small pictures.
    FrameSendMessage(tag, GM_MAP_TAG_MSG_ZOOMED_OUT, (void *)1, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tag, 1)));
    EXPECT_EQ(Images(icon), 2u) << "list 1's picture and list 2's pulsing one";
    FrameSendMessage(tag, GM_MAP_TAG_MSG_ZOOMED_OUT, (void *)0, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tag, 1)));

    // Hard mode keeps two pictures (list 50 and the pending 51); back in normal mode as before.
    m_fake.hard = true;
    FrameBroadcastMessage(UI_MSG_PARTY_HARD_MODE_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Images(icon), 2u);
    m_fake.hard = false;
    FrameBroadcastMessage(UI_MSG_PARTY_HARD_MODE_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Images(icon), 2u);
}

TEST_F(MapFrameTest, IconClicksReachTheMap) {
    Set(m_fake.unlocked, 60);
    const u32 tag = Tag(60);
    const u32 icon = FrameGetChild(tag, 0);
    ASSERT_NE(icon, 0u);
    // Zeroed, this is a single click of button 0. The same struct is then changed in place, so the
    // third message is a double click with button 1.
    FrameMouseMsg click{};
    FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    click.doubleClick = 1;
    FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    click.button = 1;
    FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    // A single click arrives as 6 and a double click as 7, both under code 1. That is the tag's
    // code, so the tag has passed the icon's clicks on to its own parent.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"1 6", "1 7"})) << "the right button does nothing";
}

// Checks which optional children the dialog creates. A guild hall has no district chooser, and the
// port list flag brings the gap, the list and the heading together; the buttons, the thumbnail and
// the title are there in all three cases.
TEST_F(MapFrameTest, DialogChildrenByLocation) {
    struct Case {
        const char *what;
        u32 kind, flags;
        bool district, ports;
    } cases[] = {
        {"mission", 0, 0, true, false},
        {"guild hall", MISSION_KIND_GUILD_HALL, 0, false, false},
        {"harbour", 0, GM_MAP_ROW_PORT_LIST, true, true},
    };
    u32 id = 70;
    for (const Case &c : cases) {
        ++id;
        At(id).kind = c.kind;
        At(id).flags = c.flags;
        const u32 dlg = Dialog(id);
        EXPECT_EQ(FrameGetChild(dlg, GM_MAP_INFO_DISTRICT) != 0, c.district) << c.what;
        for (u32 code : {GM_MAP_INFO_GAP_PORTS, GM_MAP_INFO_LIST_PORTS, GM_MAP_INFO_TXT_PORTS})
            EXPECT_EQ(FrameGetChild(dlg, code) != 0, c.ports) << c.what << " " << code;
        for (u32 code : {GM_MAP_INFO_BTN_CANCEL, GM_MAP_INFO_BTN_TRAVEL, GM_MAP_INFO_IMG_THUMB, GM_MAP_INFO_TXT_TITLE})
            EXPECT_NE(FrameGetChild(dlg, code), 0u) << c.what << " " << code;
        // The form places the buttons side by side along the bottom.
        const FrameRect cancel = FrameGetFrameRect(FrameGetChild(dlg, GM_MAP_INFO_BTN_CANCEL));
        const FrameRect travel = FrameGetFrameRect(FrameGetChild(dlg, GM_MAP_INFO_BTN_TRAVEL));
        EXPECT_GT(cancel.x0, travel.x0) << c.what;
        EXPECT_EQ(cancel.y0, travel.y0) << c.what;
        // Dialog reuses child code 5, so the old dialog is removed before the next case.
        FrameDestroy(dlg);
    }
}

TEST_F(MapFrameTest, HarbourListsPortsOfOtherWorldsAndTravelsOnADoubleClick) {
    // Chapter ports 55 (chapter 1) and 194 (chapter 2), home port 248; the harbour lies in world 1.
    At(30).flags = GM_MAP_ROW_PORT_LIST;
    At(30).world = 1;
    At(55).world = 1;
    At(194).world = 2;
    // Port 248 gets no unlocked bit and is still expected in the list; it keeps world 0 from
    // SetUp, which differs from the harbour's world 1.
    Set(m_fake.unlocked, 55);
    Set(m_fake.unlocked, 194);
    const u32 dlg = Dialog(30);
    const u32 list = FrameGetChild(dlg, GM_MAP_INFO_LIST_PORTS);
    // The start values are the opposite of what is expected: item55 begins at 1 and must be
    // cleared, the others begin at 0 and must be filled. A list that doesn't answer fails all
    // three.
    u32 item55 = 1, item194 = 0, item248 = 0;
    // List items are keyed by map id, passed in the pointer argument.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)55, &item55);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)194, &item194);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)248, &item248);
    EXPECT_EQ(item55, 0u) << "port 55 lies in the harbour's own world";
    ASSERT_NE(item194, 0u);
    ASSERT_NE(item248, 0u);
    EXPECT_EQ(Travel(dlg).mapId, 194u) << "the first port is shown";
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, GM_MAP_INFO_BTN_TRAVEL)));

    // A click selects port 248: the record and the picture follow; a double click travels at once.
    FrameMouseMsg click{};
    FrameMsgSend(FrameFromId(item248), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    const GmMapInfoTravel travel = Travel(dlg);
    EXPECT_EQ(travel.mapId, 248u);
    EXPECT_EQ(travel.district, 0);
    // Selecting a port stays inside the dialog; the parent hears nothing until the double click.
    EXPECT_TRUE(Notes().empty());
    click.doubleClick = 1;
    FrameMsgSend(FrameFromId(item248), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    // The same note that the travel button produces.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"5 6"}));
}

// Row 31 and home port 248 both keep world 0 from SetUp, so that port lies in the harbour's own
// world and drops out, and no chapter port is unlocked. With the list empty, the travel record
// stays on the harbour itself.
TEST_F(MapFrameTest, HarbourWithoutAPortCannotTravel) {
    At(31).flags = GM_MAP_ROW_PORT_LIST;
    const u32 dlg = Dialog(31);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, GM_MAP_INFO_BTN_TRAVEL)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dlg, GM_MAP_INFO_LIST_PORTS)));
    EXPECT_EQ(Travel(dlg).mapId, 31u);
}

TEST_F(MapFrameTest, HolderTextAndTabardByHolderWord) {
    // Territory answers for this key alone, and only the first case's holder word equals it.
    m_fake.territory.locationKey = 9;
    m_fake.territory.side = 1;
    m_fake.territory.holderValue2 = 12;
    const std::u16string guild = u"Tarn Wardens", tag = u"TW";
    // std::copy writes no terminator; the strings end because territory{} zeroed the arrays
    // beforehand.
    std::copy(guild.begin(), guild.end(), m_fake.territory.holderName);
    std::copy(tag.begin(), tag.end(), m_fake.territory.holderTag);
    m_fake.territory.holderTabard[0] = 0xFF336699;
    struct Case {
        const char *what;
        u32 holderWord;
        bool tabard;
    } cases[] = {{"held", 9, true}, {"holdable, no holder", 8, false}, {"not holdable", 0, false}};
    u32 id = 80;
    std::vector<std::string> texts;
    for (const Case &c : cases) {
        ++id;
        // values[0] is the holder word. SetUp clears it, so the other tests see locations that
        // cannot be held.
        At(id).values[0] = c.holderWord;
        const u32 dlg = Dialog(id);
        EXPECT_EQ(FrameIsShown(FrameGetChild(dlg, GM_MAP_INFO_TABARD)), c.tabard) << c.what;
        TArray<wchar> coded;
        FrameSendMessage(FrameGetChild(dlg, GM_MAP_INFO_TXT_DESC), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        // Only the length of the coded text matters here, so a string of that many blanks is kept
        // for the comparison below.
        texts.push_back(std::string(coded.Count(), ' '));
        FrameDestroy(dlg);
    }
    // The held location's text carries the holder's parts, the holdable one a line more than the plain one.
    EXPECT_GT(texts[0].size(), texts[1].size());
    EXPECT_GT(texts[1].size(), texts[2].size());
}

TEST_F(MapFrameTest, CancelClosesAndDistrictChoicesReachTheRecord) {
    // The successor counts only together with this flag. The chooser then works with map 91, while
    // the travel record goes on naming map 90.
    At(90).flags = GM_MAP_ROW_SUCCESSOR;
    At(90).successor = 91;
    const u32 dlg = Dialog(90);
    const u32 district = FrameGetChild(dlg, GM_MAP_INFO_DISTRICT);
    ASSERT_NE(district, 0u);
    EXPECT_EQ(s_districtShown.mission, 91u) << "the chooser is told about the map that stands for it";
    EXPECT_EQ(Travel(dlg).mapId, 90u);
    // In order: mission, territory, language and district; the last three must come back from the
    // travel record unchanged.
    UiDistrict chosen{90, 2, 5, 3};
    // The struct's address goes through the integer argument, so chosen has to stay alive during
    // the call.
    FrameNotifyParent(district, UI_DISTRICT_NOTIFY_CHOSEN, 0, (unsigned_ptr)&chosen);
    const GmMapInfoTravel travel = Travel(dlg);
    EXPECT_EQ(travel.territory, 2u);
    EXPECT_EQ(travel.language, 5u);
    EXPECT_EQ(travel.district, 3);
    FrameNotifyParent(FrameGetChild(dlg, GM_MAP_INFO_BTN_TRAVEL), 6, 0, 0);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"5 6"}));
    // Comes last because it destroys the dialog: dlg and its children's ids are invalid
    // afterwards.
    FrameNotifyParent(FrameGetChild(dlg, GM_MAP_INFO_BTN_CANCEL), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(dlg));
}


// A tag on the software device over the atlas's art (the tags' image lists), in an archive of the test's own.
class MapTagPicture : public MapFrameTest {
protected:
    void SetUp() override {
        // Written before the fixture holds the art archive's files: waiting for the writes to close waits
        // for every open file.
        const std::u16string path = m_dir.WidePath() + u"tags.dat";
        MapTestWriteArchive(path, Files());
        // A fatal assertion in a called function only leaves that function, so SetUp has to check
        // for it after each stage.
        if (HasFatalFailure()) return;
        MapFrameTest::SetUp();
        if (HasFatalFailure()) return;
        PropContext *context = PropContextGet();
        // The archive is opened and made the default with no prop context set, and the previous
        // context is put back afterwards. TearDown switches the default back in the same way, so
        // both changes are made under the same context.
        PropContextSet(nullptr);
        m_tags = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_tags, nullptr);
        ArchiveSetDefault(m_tags);
        PropContextSet(context);
        MapTestHoldFiles(Files(), &m_tagFiles);
    }
    void TearDown() override {
        // The order matters: first the frames that show the art, then the held files, then the
        // default goes back to the bench's archive, and only then is the test's archive closed.
        // Clearing m_parent keeps the base TearDown from destroying the parent a second time.
        if (m_parent) FrameDestroy(m_parent);
        m_parent = 0;
        for (HFile file : m_tagFiles) HandleClose(file);
        m_tagFiles.clear();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        HandleCloseSafe(m_tags);
        MapFrameTest::TearDown();
    }
    static const std::map<u32, std::vector<u8>> &Files() {
        // Built once and shared: the archive is written from these bytes and ArtTexel decodes the
        // same ones, so the expected colour comes from the very art the tag loads.
        static const std::map<u32, std::vector<u8>> s_files = MapAtlasWorldFiles(1, {0, 0, 1, 1});
        return s_files;
    }
    // The colour of a texel of an art file of the atlas.
    static u32 ArtTexel(u32 fileId, u32 x, u32 y) {
        const std::vector<u8> &bytes = Files().at(fileId);
        u32 format = 0, levels = 0;
        ImgDims dims{};
        // A file that can't be probed yields 0, which the test rejects through its check that the
        // expected colour isn't black.
        if (!ImgAtexProbe(bytes.data(), (u32)bytes.size(), &format, &dims, &levels)) return 0;
        void **blocks = GrImageAlloc(format, dims, 1, nullptr);
        ImgAtexRead(bytes.data(), (u32)bytes.size(), format, dims, 1, blocks, nullptr);
        std::vector<u32> argb((size_t)dims.cx * dims.cy);
        void *out[1] = {argb.data()};
        // Converts the top level from its block format to 32-bit ARGB. The result lies in argb, so
        // the blocks can be freed before the texel is read.
        GrImageBlt(out, nullptr, GR_FORMAT_ARGB8888, (const void *const *)blocks, nullptr, format, dims, 1, 0);
        GrImageFree(blocks);
        // Rows lie one after another: in an image 128 wide, texel (64, 64) is entry 64 * 128 + 64
        // = 8256. The coordinates aren't checked against the size.
        return argb[(size_t)y * dims.cx + x];
    }
    TestTempDir m_dir;
    HArchive m_tags = nullptr;
    std::vector<HFile> m_tagFiles;
};

// Renders one tag and compares a single pixel of the icon with the decoded art, then looks for lit
// glyph pixels in the name's rectangle. Both use positions read back from the frames, so a change
// of layout doesn't need new coordinates here.
TEST_F(MapTagPicture, TheTagShowsItsListPictureUnderItsName) {
    // A mission of world 0 not completed: list 7's picture (art 175139, 128 x 128 images) and the pending
    // mark of list 8 over it, pulsing; its name above in style 8.
    At(55).kind = 5;
    for (const auto &[id, text] : UiContentTexts()) // a name of the sample wording, a word or more
        if (text.size() >= 4 && text[0] >= u'A' && text[0] <= u'Z') {
            At(55).nameText = id;
            break;
        }
    Set(m_fake.unlocked, 55);
    const u32 tag = Tag(55);
    Step(0.1f); // the name decodes
    // Measured again, because Tag laid the frame out before the step in which the name decodes.
    FrameSetPosition(tag, {100, 60}, FrameMeasureUnbounded(tag));
    FrameUpdatePositions();
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "map_tag");
    const u32 icon = FrameGetChild(tag, 0), name = FrameGetChild(tag, 1);
    ASSERT_NE(icon, 0u);
    ASSERT_NE(name, 0u);
    // The disc's middle, a little off the centre where the pending mark's ring does not reach.
    const FrameRect i = FrameGetFrameRect(icon);
    const u32 cx = (u32)((i.x0 + i.x1) / 2), cy = (u32)((i.y0 + i.y1) / 2);
    const u32 expected = ArtTexel(175139, 64, 64);
    ASSERT_NE(expected & 0xFFFFFF, 0u);
    const u32 seen = PixelAt(px, cx, cy);
    u32 close = 0;
    // Compares blue, green and red separately and ignores alpha. A channel passes within 47 either
    // way: 200 against 160 counts, 200 against 150 doesn't. The slack allows for filtering and
    // blending, and close must reach 3.
    for (u32 shift : {0u, 8u, 16u}) {
        const int d = (int)(seen >> shift & 255) - (int)(expected >> shift & 255);
        close += d > -48 && d < 48;
    }
    EXPECT_EQ(close, 3u) << std::hex << seen << " vs " << expected;
    // The name's glyphs: a lit pixel inside its rectangle above the icon.
    const FrameRect n = FrameGetFrameRect(name);
    // Frame coordinates grow upward, so the name's lower edge y0 must lie at or above the icon's
    // upper edge y1, with one unit of tolerance.
    EXPECT_GE(n.y0, i.y1 - 1);
    bool lit = false;
    // Stops at the first lit pixel. The colour is compared as one number, so red weighs most:
    // 0x500000 counts as lit, 0x00FFFF doesn't. An empty rectangle leaves lit false and fails the
    // test.
    for (u32 y = (u32)n.y0; y < (u32)n.y1 && !lit; ++y)
        for (u32 x = (u32)n.x0; x < (u32)n.x1 && !lit; ++x) lit = (PixelAt(px, x, y) & 0xFFFFFF) > 0x404040;
    // Decoded advances the bench by a step, but gtest evaluates the streamed message only when the
    // check fails.
    EXPECT_TRUE(lit) << "name \"" << Decoded(name) << "\" at " << n.x0 << "," << n.y0 << " " << n.x1 << "," << n.y1
                     << " icon " << i.x0 << "," << i.y0 << " " << i.x1 << "," << i.y1;
}

} // namespace gmmapframe_test
