// Pictures on the software device over the kit's art: the guild roster (with the guild's tabard behind it)
// the title page's progress bars the attribute point buttons and a credits chapter, each
// probed where the panel draws it.
// TN_UI_PICTURES=folder keeps them.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constcredits.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/credits.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildroster.h"
#include "game/world/guild/gucliapi.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <map>

namespace guildpicture_test {

class GuildPictureTest : public HudTest {
protected:
    std::vector<u32> Picture(const std::string &name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> px = ReadPixels();
        Keep(px, name);
        return px;
    }
    static u32 Center(const std::vector<u32> &px, u32 frame, float fx = 0.5f, float fy = 0.5f) {
        const FrameRect r = FrameGetFrameRect(frame);
        return PixelAt(px, (u32)(r.x0 + (r.x1 - r.x0) * fx), (u32)(r.y0 + (r.y1 - r.y0) * fy));
    }
    // Whether a frame's rectangle holds a bright warm pixel (the highlight 0xFFFFEAB8 as the glyphs blend
    // it: red well above blue), and a bright neutral one (the grey 0xFFA0A0A0).
    static bool AnyPixel(const std::vector<u32> &px, u32 frame, bool warm) {
        const FrameRect r = FrameGetFrameRect(frame);
        for (u32 y = (u32)r.y0; y < (u32)r.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)r.x0; x < (u32)r.x1 && x < WIDTH; ++x) {
                const u32 c = PixelAt(px, x, y);
                const int red = (c >> 16) & 0xFF, blue = c & 0xFF;
                if (warm ? red > 160 && red - blue > 40 : red > 120 && red - blue < 8 && blue - red < 8)
                    return true;
            }
        return false;
    }
    // How many colours a frame's rectangle shows: one where nothing but the background is drawn.
    static u32 Colours(const std::vector<u32> &px, u32 frame) {
        const FrameRect r = FrameGetFrameRect(frame);
        std::map<u32, u32> seen;
        for (u32 y = (u32)r.y0; y < (u32)r.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)r.x0; x < (u32)r.x1 && x < WIDTH; ++x) ++seen[PixelAt(px, x, y)];
        return (u32)seen.size();
    }
};

TEST_F(GuildPictureTest, TheRosterOverItsTabard) {
    GuildContextCreate();
    HudFakeState::Guild &g = State().guild;
    g.infoReceived = 1;
    g.myGuildId = 7;
    g.myRank = 5;
    g.myName = u"Ann";
    g.guilds[7].name = u"Wardens";
    g.guilds[7].status = 40;
    g.guilds[7].hasTabard = true;
    for (u32 i = 0; i < 28; ++i) g.guilds[7].tabard[i] = (u8)(i * 37 + 11);
    GuildMember ann{}, bo{};
    StrCopy(ann.name, u"Ann", GUILD_MEMBER_NAME_CHARS);
    ann.rank = 5;
    ann.memberValue3 = 1;
    StrCopy(bo.name, u"Bo", GUILD_MEMBER_NAME_CHARS);
    bo.rank = 2;
    bo.slot = 1;
    bo.memberValue1 = 30;
    g.members = {ann, bo};
    const u32 window = m_host.OpenDialog(14, GuildPanelProc, u"Guild", nullptr);
    FrameSetPosition(window, {10, 10}, {380, 280});
    u32 roster = 0;
    FrameSendMessage(FrameGetChild(FrameGetChild(window, GUILD_CHILD_CONTENT), GUILD_NAV_PAGES),
                     CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &roster);
    ASSERT_NE(roster, 0u);
    const std::vector<u32> px = Picture("guild_roster");
    ASSERT_NE(FrameGetChild(roster, 1), 0u); // the tabard behind the list
    // The online member's name in the highlight colour, the offline one's in grey.
    const u32 annRow = GuildRosterFindRow(roster, 0), boRow = GuildRosterFindRow(roster, 1);
    ASSERT_TRUE(annRow && boRow);
    EXPECT_TRUE(AnyPixel(px, FrameGetChild(annRow, 1), true));
    EXPECT_FALSE(AnyPixel(px, FrameGetChild(boRow, 1), true));
    EXPECT_TRUE(AnyPixel(px, FrameGetChild(boRow, 1), false));
    FrameDestroy(window);
    GuildContextDestroy();
}

std::map<u32, CharTitle> s_titles;
GameCharCliProcs s_char;

TEST_F(GuildPictureTest, TitleBarsShowTheirProgress) {
    const GameCharCliProcs *before = g_gameCharCliSeam.Get();
    s_char = *before;
    s_char.charCliTitleEnum = [](u32 cursor) -> i32 {
        auto it = s_titles.lower_bound(cursor);
        return it == s_titles.end() ? -1 : (i32)it->first;
    };
    s_char.charCliTitleGet = [](u32 t) -> const CharTitle * {
        return s_titles.count(t) ? &s_titles[t] : nullptr;
    };
    g_gameCharCliSeam.Register(&s_char);
    CharTitle full{}, empty{};
    full.data[TITLE_WORD_POINTS] = 500;
    full.data[TITLE_WORD_TIER] = 4;
    full.data[TITLE_WORD_NEXT_POINTS] = 0xFFFFFFFF;
    empty.data[TITLE_WORD_TIER] = 5;
    empty.data[TITLE_WORD_TIER_START] = 100;
    empty.data[TITLE_WORD_POINTS] = 100;
    empty.data[TITLE_WORD_NEXT_POINTS] = 300;
    s_titles = {{0, full}, {1, empty}};
    const u32 page = FrameCreate(m_host.View(), 0, 176, AttribTitlePageProc, nullptr, nullptr);
    FrameSetPosition(page, {10, 10}, {380, 280});
    const std::vector<u32> px = Picture("titles");
    const u32 list = FrameGetChild(page, 0);
    const u32 barFull = FrameGetChild(CtlFrameListGetItemFrameId(list, 0), 2);
    const u32 barEmpty = FrameGetChild(CtlFrameListGetItemFrameId(list, 1), 2);
    ASSERT_TRUE(barFull && barEmpty);
    // Near the end of the bars: filled on the full one, not on the empty one.
    EXPECT_NE(Center(px, barFull, 0.8f, 0.5f), Center(px, barEmpty, 0.8f, 0.5f));
    FrameDestroy(page);
    g_gameCharCliSeam.Register(before);
}

TEST_F(GuildPictureTest, PointButtonsShowTheirKindAndState) {
    // A decrease button as it stands and an increase button disabled (too few points), each a plain button
    // under the point buttons' skin, as the attribute rows make them.
    struct Case {
        u32 kind;
        bool enabled;
        u32 cell;
    };
    const Case cases[] = {{0, true, 0}, {1, false, 7}};
    std::vector<u32> buttons;
    for (const Case &c : cases) {
        const u32 button = FrameCreate(m_host.View(), 0x20000, 200 + c.kind, CtlBtnProc,
                                       (void *)TextEncode(4, {TextParamNumber(1, 6)}), nullptr);
        FrameSetUserData(button, c.kind);
        FrameSubclass(button, AttribBtnSkinProc, 0);
        FrameSetPosition(button, {40.0f + 60 * c.kind, 100}, {32, 32});
        FrameEnable(button, c.enabled ? 1 : 0);
        buttons.push_back(button);
    }
    const std::vector<u32> px = Picture("attribute_points");
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Near a corner of the image (the caption sits in its middle).
        const FrameRect r = FrameGetFrameRect(buttons[i]);
        EXPECT_EQ(PixelAt(px, (u32)r.x0 + 3, (u32)r.y0 + 3),
                  UiContentArtColor(ATTRIB_ART_POINT_BUTTONS, cases[i].cell))
            << cases[i].kind;
        FrameDestroy(buttons[i]);
    }
}

TEST_F(GuildPictureTest, ACreditsChapterShowsItsTitlesAndNames) {
    const u32 browser = FrameCreate(m_host.View(), 0x1020, 3, GmCreditsProc, nullptr, nullptr);
    FrameSetPosition(browser, {10, 10}, {380, 280});
    u32 chapter = 3;
    FrameSendMessage(browser, CREDITS_MSG_SHOW_CHAPTER, &chapter, nullptr);
    const std::vector<u32> px = Picture("credits");
    u32 row = 0, code = 0;
    CtlFrameListGetItem(FrameGetChild(browser, CREDITS_CHILD_LIST), CTL_FRAMELIST_FIRST, 0, &row, &code);
    ASSERT_NE(row, 0u);
    // The first row's title is written in the kit's words; its names fill a line or the columns.
    EXPECT_GT(Colours(px, FrameGetChild(row, 0)), 1u);
    const u32 names = FrameGetChild(row, CREDITS_NAME_FIRST) ? FrameGetChild(row, CREDITS_NAME_FIRST)
                                                             : FrameGetChild(row, CREDITS_COLUMNS_FIRST);
    if (names) EXPECT_GT(Colours(px, names), 1u);
    FrameDestroy(browser);
}

std::map<u32, CharAttrib> s_attribs;

TEST_F(GuildPictureTest, TheAttributeListShowsItsRowsInsideItsView) {
    // The rows arrive with the agent, after the list's scroll view has laid out an empty page: the view
    // follows the page's new size, so the rows sit at the top of its client, where they draw.
    const GameCharCliProcs *before = g_gameCharCliSeam.Get();
    s_char = *before;
    s_char.charCliAgentGetAttributeRecord = [](u32 agent, u32 attribute) -> const CharAttrib * {
        return agent == 11 && s_attribs.count(attribute) ? &s_attribs[attribute] : nullptr;
    };
    s_char.charCliAgentGetAttributePoints = [](u32 agent) -> i32 { return 10; };
    s_char.charCliAgentEnumAttributes = [](u32 agent, u32 *cursor, u32 *attribute, u32 *rank) {
        if (agent != 11 || *cursor >= 3) return false;
        *attribute = 1 + (*cursor)++;
        *rank = 0;
        return true;
    };
    g_gameCharCliSeam.Register(&s_char);
    s_attribs = {{1, {1, 3, 3, 3, 1}}, {2, {2, 5, 6, 7, 2}}, {3, {3, 0, 0, 0, 1}}};
    const u32 list = FrameCreate(m_host.View(), 0, 171, AttribListProc, nullptr, nullptr);
    FrameSetPosition(list, {10, 10}, {300, 240});
    Picture("attribute_list_empty");
    AttribListSetAgent(list, 11);
    const std::vector<u32> px = Picture("attribute_list");
    const u32 view = FrameGetChild(list, 0);
    const FrameRect client = FrameGetFrameRect(FrameGetChild(view, 0));
    for (u32 attribute = 1; attribute <= 3; ++attribute) {
        const u32 row = AttribListGetRow(list, attribute);
        ASSERT_NE(row, 0u);
        const FrameRect r = FrameGetFrameRect(row);
        EXPECT_TRUE(r.y0 >= client.y0 && r.y1 <= client.y1 && r.y1 > r.y0) << attribute;
        // The row's name and level draw: more than the background in its rectangle.
        EXPECT_GT(Colours(px, row), 1u) << attribute;
    }
    // The first row sits at the client's top edge.
    const FrameRect first = FrameGetFrameRect(AttribListGetRow(list, 1));
    const FrameRect last = FrameGetFrameRect(AttribListGetRow(list, 3));
    EXPECT_TRUE(first.y0 == client.y0 || first.y1 == client.y1);
    EXPECT_NE(first.y0, last.y0);
    FrameDestroy(list);
    g_gameCharCliSeam.Register(before);
}

} // namespace guildpicture_test
