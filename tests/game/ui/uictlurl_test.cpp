// URL buttons and web links: the address each kind of link opens (site links, quests, two-word and
// non-ASCII guild names, outposts and explorable areas, skills, professions), the link of a new web link,
// rebinding a URL button, and the tooltip text.
#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlurl_test {

// Checks which address each link control asks to open, using a recorder frame that is registered
// for the open message and stores the address here. A test sets the link by message, sends
// notification 6 as a press, and compares the stored address with one built by the URL formatter.
// The list is shared by all tests in the file, so SetUp empties it and Press empties it again
// before each press.
std::vector<std::string> s_opened;

i32 UrlRecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_URL_OPEN) {
        // The address is copied into a string, so it stays readable after the message's own data
        // is gone.
        s_opened.push_back(((const UiMsgUrl *)data)->url);
        return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}

std::string Page(const char *page) {
    char url[257];
    // Wiki pages are formatted through URL id 20 with the page's name filled in.
    UrlFormatPage(20, page, sizeof(url), url);
    return url;
}
std::string Site(u32 urlId) {
    char url[257];
    UrlFormat(urlId, sizeof(url), url);
    return url;
}

class UiCtlUrlTest : public UiTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the recorder frame is created right after it.
        UiTest::SetUp();
        s_opened.clear();
        const u32 recorder = FrameCreate(0, 0, 9, UrlRecorderProc, nullptr, nullptr);
        // The recorder is not a parent of the links, so it hears of an opened address through this
        // registration.
        FrameRegisterMessage(recorder, UI_MSG_URL_OPEN);
    }
    // The address a press of the link's caption opens.
    static std::string Press(u32 link) {
        // Emptied first, so that a press which opens nothing gives an empty string and not the
        // previous address.
        s_opened.clear();
        FrameNotifyParent(FrameGetChild(link, 0), 6, 0, 0);
        return s_opened.empty() ? "" : s_opened.back();
    }
};

TEST_F(UiCtlUrlTest, WebLinkAddresses) {
    const u32 link = Make(0, UiCtlWebLinkProc, {10, 10, 200, 40});
    // Before any set: the product's home page.
    EXPECT_EQ(Press(link), Site(4));
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_QUEST, (void *)(unsigned_ptr)77, nullptr);
    EXPECT_EQ(Press(link), Page("Game_link:Quest_77"));
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_GUILD, (void *)u"Iron Wolves", nullptr);
    EXPECT_EQ(Press(link), Page("Guild:Iron_Wolves"));
    // A space becomes an underscore, and other special characters are escaped byte by byte in
    // UTF-8: U+00F6 is C3 B6, giving %C3%B6, and the ampersand gives %26.
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_GUILD, (void *)u"W\u00F6lfe & Co", nullptr);
    EXPECT_EQ(Press(link), Page("Guild:W%C3%B6lfe_%26_Co"));
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_SKILL, (void *)(unsigned_ptr)12, nullptr);
    EXPECT_EQ(Press(link), Page("Game_link:Skill_12"));
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_PROFESSION, (void *)(unsigned_ptr)3, nullptr);
    EXPECT_EQ(Press(link), Page("Game_link:Skills_for_profession_3"));
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_URL, (void *)(unsigned_ptr)18, nullptr);
    EXPECT_EQ(Press(link), Site(18));
    int available = 0;
    FrameSendMessage(link, UI_WEBLINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 1);
}

TEST_F(UiCtlUrlTest, MapsByKind) {
    u32 explorable = 0, mission = 0;
    // Finds the first map of kind 2 and the first of another kind, and stops once it has both. Map
    // 0 is left out because 0 stands for not found.
    for (u32 map = 1; map < 877 && !(explorable && mission); ++map) {
        const ConstMissionClientData *data = ConstMissionGetClientData(map);
        if (!data) continue;
        if (data->kind == 2 && !explorable) explorable = map;
        if (data->kind != 2 && !mission) mission = map;
    }
    ASSERT_TRUE(explorable && mission);
    const u32 link = Make(0, UiCtlWebLinkProc, {10, 10, 200, 40});
    const std::string number = std::to_string(explorable);
    // The page depends on the request's kind as well as the map: the same explorable map gives an
    // Explorable page for 1 and an Outpost page for 0, while a map of another kind gives a Mission
    // page for 1.
    UiWebLinkMap map{explorable, 1};
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(Press(link), Page(("Game_link:Explorable_" + number).c_str()));
    map.kind = 0;
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(Press(link), Page(("Game_link:Outpost_" + number).c_str()));
    map = {mission, 1};
    FrameSendMessage(link, UI_WEBLINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(Press(link), Page(("Game_link:Mission_" + std::to_string(mission)).c_str()));
}

TEST_F(UiCtlUrlTest, UrlButtonOpensItsSiteLink) {
    // The button's link numbers are not URL ids: 4 opens URL 30, and 11 opens URL 4.
    const u32 button = Make(0, UiCtlUrlProc, {10, 10, 200, 40}, 0, (void *)(unsigned_ptr)4);
    s_opened.clear();
    FrameNotifyParent(button, 6, 0, 0);
    // Asserted, since the next line indexes the list.
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0], Site(30));
    FrameSendMessage(button, UI_URL_MSG_SET_LINK, (void *)(unsigned_ptr)11, nullptr);
    FrameNotifyParent(button, 6, 0, 0);
    ASSERT_EQ(s_opened.size(), 2u);
    EXPECT_EQ(s_opened[1], Site(4));
}

TEST_F(UiCtlUrlTest, TooltipNeverStartsWithHttp) {
    // The http prefix is dropped in upper, lower or mixed case, and a wiki game link is cut down
    // to its host. An https address is kept whole.
    struct Case {
        const char *url, *tip;
    } cases[] = {
        {"http://example.com/page", "example.com/page"},
        {"HTTP://example.com/page", "example.com/page"},
        {"HtTp://wiki.example.com/wiki/Game_link:Quest_1", "wiki.example.com"},
        {"https://example.com/a", "https://example.com/a"},
    };
    for (const Case &c : cases) {
        char tip[64];
        UiCtlWebLinkGetTip(c.url, tip, sizeof(tip));
        EXPECT_STREQ(tip, c.tip);
    }
}

} // namespace uictlurl_test
