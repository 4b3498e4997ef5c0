// The small composite controls and the drop-down menu: notifications the owner sees, the header's and
// the menu's rules, the stat line's numbers, the shy text's and the focus group's fades, and pictures of
// the bullet, the dividers and the menu's opened list.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlsmall.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlsmall_test {

// Drives the small composite controls through messages, simulated clicks and focus broadcasts,
// then checks the notifications, texts, opacities, sizes and pixels that come out. The fixture's
// helpers read coded texts, run frames so that fades advance, and move the gamepad focus; the
// drop-down menu's fixture adds an owner that fills the list on request. Notifications are
// recorded at the owner, so a test that reads them sets up the recording before it creates the
// control. Results settle in steps: Decode comes before decoded captions are read,
// FrameUpdatePositions before rectangles, and Render before pixels.
class UiCtlSmallTest : public UiTest {
protected:
    // The coded text of a text label, read back.
    static std::u16string Coded(u32 label) {
        TArray<wchar> coded;
        CtlTextGetCodedText(label, &coded);
        // The count is tested first because an empty array has no terminator to stop the string
        // constructor.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // Null gives an empty string, the same result Coded has for a label without text.
    static std::u16string Text(const TextCoded *coded) { return coded ? std::u16string(coded) : std::u16string(); }
    // Fades advance with the frame time of the content passes.
    void Pass(u32 count) {
        // One Render is one frame, and the fade tests count 60 of them to the second: 30 passes
        // are half a second, 12 are 0.2 s.
        for (u32 i = 0; i < count; ++i) Render();
    }
    // The frame system's own broadcast of a moved gamepad focus.
    static void Focus(u32 newId, u32 oldId) {
        // The frame that gains the focus comes first, then the one that loses it; swapped,
        // entering a group would read as leaving it.
        FrameGamepadFocusMsg msg{newId, oldId};
        FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &msg, nullptr);
    }
};

TEST_F(UiCtlSmallTest, GroupHeaderReportsOpeningAndClosingAndNameClicks) {
    const u32 parent = Parent();
    // Recording starts before the header exists, so that nothing it reports is missed.
    RecordNotes(parent);
    const u32 header = Make(parent, UiCtlGroupHeaderProc, {20, 200, 220, 220}, 0, (void *)TextEncodeId(886));
    const u32 open = FrameGetChild(header, UI_GROUP_HEADER_CHILD_OPEN);
    ASSERT_NE(open, 0u);
    // The header starts closed, so three clicks give open, closed, open. The odd count leaves it
    // open for the query and the closing by message below.
    CtlSendMsg70(open); // a click: checked
    CtlSendMsg70(open); // and unchecked
    CtlSendMsg70(open);
    // A note pairs the notification's id with its first value. Only id 6, the open state, is kept,
    // so other notifications from the header do not disturb the comparison.
    std::vector<std::pair<u32, u32>> opened;
    for (const auto &note : Notes(header))
        if (note.first == 6) opened.push_back(note);
    EXPECT_EQ(opened, (std::vector<std::pair<u32, u32>>{{6, 1}, {6, 0}, {6, 1}}));
    u32 isOpen = 0;
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_IS_OPEN, nullptr, &isOpen);
    EXPECT_EQ(isOpen, 1u);
    // The new state travels in the data pointer itself: null is 0 and closes the header.
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, nullptr, nullptr);
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_IS_OPEN, nullptr, &isOpen);
    EXPECT_EQ(isOpen, 0u);
    // The decoded caption.
    Decode();
    TArray<wchar> name;
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_GET_NAME, nullptr, &name);
    EXPECT_EQ(std::u16string(name.Ptr()), u"No attribute");
}

// The header keeps its name's height while the name's text and line height stay; every change of the
// text shows in the next measure.
TEST_F(UiCtlSmallTest, GroupHeaderMeasuresAsTallAsItsButtonOrItsName) {
    const u32 header = Make(0, UiCtlGroupHeaderProc, {20, 200, 220, 220}, 0, (void *)TextEncodeId(886));
    const u32 open = FrameGetChild(header, UI_GROUP_HEADER_CHILD_OPEN);
    const u32 name = FrameGetChild(header, UI_GROUP_HEADER_CHILD_NAME);
    // The button's height is measured once because its content stays the same, while the lambda
    // measures the name afresh on each call as its text changes.
    const float button = FrameMeasureUnbounded(open).y;
    const auto expected = [&] { return std::max(button, FrameMeasureUnbounded(name).y); };
    EXPECT_EQ(FrameMeasure(header, {200, 0}).y, expected()); // the name not decoded yet
    Decode();
    EXPECT_EQ(FrameMeasure(header, {200, 0}).y, expected());
    // The heights go up and down in turn, and the four-line text returns after a one-line one. A
    // height kept from an earlier text would therefore be too tall or too short at some step.
    const char16_t *const names[] = {u"one\ntwo\nthree\nfour", u"one", u"one\ntwo\nthree\nfour", u"", u"one\ntwo"};
    float tallest = 0;
    for (const char16_t *text : names) {
        CtlTextBtnSetText(name, text, 100);
        const float height = FrameMeasure(header, {200, 0}).y;
        // The failure message narrows the text to plain chars, which works because the names are
        // all ASCII.
        EXPECT_EQ(height, expected()) << (const char *)std::string(text, text + std::char_traits<char16_t>::length(text)).c_str();
        tallest = std::max(tallest, height);
    }
    // If no name outgrew the button, the comparisons above would hold even for a header that
    // ignored its name.
    EXPECT_GT(tallest, button); // four lines are taller than the button
}

TEST_F(UiCtlSmallTest, FixedGroupHeaderShowsOnlyItsNameButOpensByMessage) {
    const u32 header = Make(0, UiCtlGroupHeaderProc, {20, 200, 220, 220}, UI_GROUP_HEADER_STYLE_FIXED,
                            (void *)TextEncodeId(886));
    const u32 open = FrameGetChild(header, UI_GROUP_HEADER_CHILD_OPEN);
    EXPECT_FALSE(FrameIsShown(open));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(header, UI_GROUP_HEADER_CHILD_NAME)));
    // The message does not need a visible button, and the open state is still kept as the hidden
    // button's check mark.
    FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, (void *)1, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(open), 1u);
}

TEST_F(UiCtlSmallTest, StatLineShowsNegativeNumbersByTheirMagnitude) {
    const u32 stat = Make(0, UiCtlStatProc, {10, 10, 200, 30});
    const u32 value = FrameGetChild(stat, UI_STAT_CHILD_VALUE);
    // The sign picks the text and the number shown is the magnitude: -7 uses text 5 with 7, while
    // 0 and 12 use text 4 unchanged.
    struct Case {
        i32 number;
        u32 text, shown;
    } cases[] = {{-7, 5, 7}, {0, 4, 0}, {12, 4, 12}, {-1, 5, 1}};
    for (const Case &c : cases) {
        // The cast through u32 keeps the number to 32 bits: -7 is sent as 0xFFFFFFF9 and is not
        // sign-extended to the pointer's width.
        FrameSendMessage(stat, UI_STAT_MSG_SET_NUMBER, (void *)(unsigned_ptr)(u32)c.number, nullptr);
        // Coded texts are compared, so no Decode is needed here.
        EXPECT_EQ(Coded(value), Text(TextEncode(c.text, {TextParamNumber(1, c.shown)}))) << c.number;
    }
    FrameSendMessage(stat, UI_STAT_MSG_SET_NAME, (void *)TextEncodeId(886), nullptr);
    EXPECT_EQ(Coded(FrameGetChild(stat, UI_STAT_CHILD_NAME)), Text(TextEncodeId(886)));
    const FrameInsets insets = FrameGetInsets(stat);
    EXPECT_EQ(insets.y0, 2);
    EXPECT_EQ(insets.y1, 2);
    // The value label measures at least 23 wide.
    EXPECT_GE(FrameMeasureUnbounded(value).x, 23);
}

TEST_F(UiCtlSmallTest, BulletShowsTheSetOrClearImage) {
    const u32 bullet = Make(0, UiCtlBulletProc, {10, 10, 23, 23});
    // 9 is the index of neither image, so a query that wrote nothing would fail the first check.
    u32 index = 9;
    CtlImageListGetImage(bullet, nullptr, &index);
    EXPECT_EQ(index, 0u);
    // A new bullet already counts as set and shows image 0; null data clears it to image 1, and a
    // non-null value brings image 0 back.
    FrameSendMessage(bullet, UI_BULLET_MSG_SET, nullptr, nullptr);
    CtlImageListGetImage(bullet, nullptr, &index);
    EXPECT_EQ(index, 1u);
    FrameSendMessage(bullet, UI_BULLET_MSG_SET, (void *)1, nullptr);
    CtlImageListGetImage(bullet, nullptr, &index);
    EXPECT_EQ(index, 0u);
    // 10 x 10 inside insets of 2 at the right.
    const FrameVec2 size = FrameMeasureUnbounded(bullet);
    EXPECT_EQ(size.x, 12);
    EXPECT_EQ(size.y, 10);
}

TEST_F(UiCtlSmallTest, ShyTextFadesWhileTheFocusIsInTheWatchedSibling) {
    const u32 parent = Parent();
    // The last argument is the child's code under the parent. The watch message below names the
    // sibling by that code, 2, and not by its frame id.
    const u32 text = Make(parent, UiCtlTextShyProc, {10, 10, 100, 30}, 0, nullptr, 1);
    const u32 sibling = Make(parent, frinput::Proc, {10, 40, 100, 60}, 0, nullptr, 2);
    // A child of the watched sibling, to show that focus anywhere beneath it counts and not just
    // on the sibling itself.
    const u32 inner = Make(sibling, frinput::Proc, {0, 0, 10, 10});
    const u32 other = Make(parent, frinput::Proc, {10, 70, 100, 90}, 0, nullptr, 3);
    // Nothing watched: never fades.
    Focus(inner, other);
    Pass(30);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 1.0f);
    FrameSendMessage(text, UI_TEXT_SHY_MSG_WATCH, (void *)2, nullptr);
    Focus(inner, other);
    Pass(30); // half a second: the 0.2 s fade is over
    EXPECT_NEAR(FrameGetOpacity(text), 0.2f, 1e-4);
    Focus(sibling, inner); // inside to inside: no change
    Pass(5);
    EXPECT_NEAR(FrameGetOpacity(text), 0.2f, 1e-4);
    Focus(other, sibling);
    // Fading back is slower than fading out. After 12 passes a 0.2 s fade would already be at 1,
    // so the two strict bounds tell the speeds apart.
    Pass(12); // 0.2 s of 0.6 s
    EXPECT_GT(FrameGetOpacity(text), 0.2f);
    EXPECT_LT(FrameGetOpacity(text), 1.0f);
    // With the 12 before, that is 52 passes or about 0.87 s, past the 0.6 s the way back takes.
    Pass(40);
    EXPECT_NEAR(FrameGetOpacity(text), 1.0f, 1e-4);
}

TEST_F(UiCtlSmallTest, FocusGroupBrightensWhileTheFocusIsInside) {
    const u32 group = Make(0, UiCtlFocusFadeProc, {10, 10, 200, 100});
    const u32 inside = Make(group, frinput::Proc, {0, 0, 20, 20});
    const u32 outside = Make(0, frinput::Proc, {300, 10, 320, 30});
    // The group is dimmed from its creation, before any frame has run.
    EXPECT_FLOAT_EQ(FrameGetOpacity(group), 0.7f);
    Focus(inside, outside);
    // 20 passes are a third of a second, by which time the fade must have finished in either
    // direction.
    Pass(20);
    EXPECT_NEAR(FrameGetOpacity(group), 1.0f, 1e-4);
    Focus(outside, inside);
    Pass(20);
    EXPECT_NEAR(FrameGetOpacity(group), 0.7f, 1e-4);
    // The owner's children go through the group's layout.
    Ui::CLayout *layout = UiCtlFocusFadeGetLayout(group);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->m_frameId, group);
}

TEST_F(UiCtlSmallTest, LabeledEditPassesMessagesAndNotificationsAndPlacesItsLabelLeft) {
    const u32 parent = Parent();
    RecordNotes(parent);
    UiCtlLabeledEditParam param{0, TextEncodeId(886)};
    const u32 edit = Make(parent, UiCtlLabeledEditProc, {10, 100, 310, 130}, 0, &param);
    const u32 box = FrameGetChild(edit, UI_LABELED_EDIT_CHILD_EDIT);
    const u32 label = FrameGetChild(edit, UI_LABELED_EDIT_CHILD_LABEL);
    ASSERT_NE(box, 0u);
    ASSERT_NE(label, 0u);
    // The comparison with 0x300 asks for both style bits; a plain truth test could pass with one
    // of them.
    EXPECT_TRUE(FrameTestStyles(box, 0x300) == 0x300);
    // The box's notifications 6 to 11 reach the owner from the labelled edit.
    FrameNotifyParent(box, 9, 4, 0);
    // 12 lies just outside the forwarded range. The whole list is compared below, so the test
    // fails if it gets through or if 9 arrives twice.
    FrameNotifyParent(box, 12, 4, 0);
    EXPECT_EQ(Notes(edit), (std::vector<std::pair<u32, u32>>{{9, 4}}));
    Decode();
    FrameUpdatePositions();
    const FrameRect l = FrameGetFrameRect(label), b = FrameGetFrameRect(box);
    EXPECT_LE(l.x1, b.x0);
    // The box ends at the control's own right edge, so the label takes its room from the left part
    // of the 300 available.
    EXPECT_FLOAT_EQ(b.x1, 310);
    // The pair comes back as raw 32-bit words, the first holding the bits of a float. They are
    // copied with memcpy, since a cast would convert the integer's value.
    u32 size[2] = {};
    CtlQueryMsg82Pair(edit, size);
    float width;
    memcpy(&width, &size[0], sizeof(width));
    EXPECT_GT(width, 0);
    FrameEnable(edit, 0);
    EXPECT_FALSE(FrameIsEnabled(box));
}

TEST_F(UiCtlSmallTest, DividersMeasureByPixelAndDrawTheirArt) {
    // A divider fills the length it is offered and sets its own thickness. A plain line is 1 + 3 +
    // 4 = 8 high and a vertical one 3 + 1 + 3 = 7 wide, insets included.
    struct Case {
        u32 styles;
        FrameVec2 size;
    } cases[] = {{0, {200, 8}}, {UI_BORDER_STYLE_ORNAMENTAL, {200, 12}}, {UI_BORDER_STYLE_VERTICAL, {7, 100}}};
    for (const Case &c : cases) {
        const u32 id = Make(0, UiCtlBorderProc, {0, 0, 10, 10}, c.styles);
        const FrameVec2 size = FrameMeasure(id, {200, 100});
        EXPECT_EQ(size.x, c.size.x) << c.styles;
        EXPECT_EQ(size.y, c.size.y) << c.styles;
        // Removed at once, so that it does not appear in the picture taken below.
        FrameDestroy(id);
    }
    // The measured frames add the insets: 3 pixels below and 4 above a horizontal line, 3 on either side of
    // a vertical one.
    // A plain divider stretches row 0 of its art; a vertical one in a frame one pixel wide still draws.
    const u32 plain = Make(0, UiCtlBorderProc, {50, 100, 250, 104});
    const u32 vertical = Make(0, UiCtlBorderProc, {300, 50, 301, 250}, UI_BORDER_STYLE_VERTICAL);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "dividers");
    EXPECT_TRUE(Near(PixelAt(px, 150, 102), ArtColor(143760, 10, 0)));
    EXPECT_TRUE(Near(PixelAt(px, 300, 150), ArtColor(143760, 10, 0)));
    // Column 302 is outside the one-pixel frame and still has the background colour, so the line
    // has not spread.
    EXPECT_EQ(PixelAt(px, 302, 150), 0xFF000000u);
    FrameDestroy(plain);
    FrameDestroy(vertical);
}

// ---- Drop-down menu

class UiCtlDropMenuTest : public UiCtlSmallTest {
protected:
    // A menu under a recording owner that fills the list with the given entries whenever asked.
    u32 Menu(u32 parent, std::vector<UiCtlDropMenuEntry> entries) {
        // Kept in the fixture because the owner reads the entries later, each time the menu asks
        // for a fill, when the argument is long gone.
        m_entries = std::move(entries);
        m_fills = 0;
        RecordNotes(parent);
        // This handler writes to s_notes itself, so recording goes on beside the filling. It
        // captures the fixture and must not run after the test object is destroyed.
        frinput::g_behaviour[parent] = [this](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            s_notes.push_back({n.childId, n.notifyId, n.value1, n.value2});
            if (n.notifyId == UI_DROP_MENU_NOTIFY_FILL) {
                ++m_fills;
                // The value decides how an entry is added: 100 and above go in disabled, lower
                // ones enabled. This is the fixture's own convention.
                for (UiCtlDropMenuEntry &e : m_entries)
                    FrameSendMessage(n.childId, e.value >= 100 ? UI_DROP_MENU_MSG_ADD_DISABLED : UI_DROP_MENU_MSG_ADD,
                                     &e, nullptr);
            }
            return 0;
        };
        // Static, so that the address passed on in m_param remains valid after this method
        // returns.
        static u32 s_art = 0;
        m_param = {UiCtlToggleBtnProc, &s_art};
        // The tests click at 112, 262, the middle of this 24 x 24 frame.
        return Make(parent, UiCtlDropMenuProc, {100, 250, 124, 274}, 0, &m_param);
    }
    // Gives 0 while the menu is closed, which is how the tests tell closed from open.
    static u32 ListOf(u32 menu) { return FrameGetChild(menu, CTL_LIST_ENTRIES); }
    std::vector<UiCtlDropMenuEntry> m_entries;
    UiCtlDropMenuParam m_param{};
    u32 m_fills = 0;
};

TEST_F(UiCtlDropMenuTest, PressOpensTheListTheOwnerFillsAndAChoiceReportsItsValue) {
    const u32 parent = Parent();
    const u32 menu = Menu(parent, {{11, {nullptr, nullptr, nullptr, TextEncodeId(886)}},
                                   {22, {nullptr, nullptr, nullptr, TextEncodeId(888)}},
                                   {100, {nullptr, nullptr, nullptr, TextEncodeId(892)}}});
    Click(112, 262);
    const u32 list = ListOf(menu);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(m_fills, 1u);
    u32 first = 0, second = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, nullptr);
    ASSERT_NE(first, 0u);
    second = FrameGetRelative(list, 5, first); // the next sibling
    // An entry carries its value as user data, and that is the value a choice reports.
    EXPECT_EQ(FrameGetUserData(first), 11u);
    // The new entries need a layout before their rectangles can serve as click positions.
    Render();
    FrameUpdatePositions();
    // The list hangs below the button.
    const FrameRect rect = FrameGetFrameRect(list);
    // y grows upward, so the list's top edge must not pass the button's bottom at 250; half a
    // pixel is allowed for rounding.
    EXPECT_LE(rect.y1, 250.5f);
    // A click on the second entry chooses it: the list goes and the owner hears 22.
    const FrameRect r2 = FrameGetFrameRect(second ? second : first);
    Click((r2.x0 + r2.x1) / 2, (r2.y0 + r2.y1) / 2);
    EXPECT_EQ(ListOf(menu), 0u);
    const auto notes = Notes(menu);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().first, (u32)UI_DROP_MENU_NOTIFY_CHOSEN);
    EXPECT_EQ(notes.back().second, second ? 22u : 11u);
}

TEST_F(UiCtlDropMenuTest, PressWhileOpenClosesWithoutReopeningInTheSameFrame) {
    const u32 parent = Parent();
    const u32 menu = Menu(parent, {{1, {nullptr, nullptr, nullptr, nullptr}}});
    const u32 button = FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON);
    Click(112, 262);
    ASSERT_NE(ListOf(menu), 0u);
    Click(112, 262);
    EXPECT_EQ(ListOf(menu), 0u);
    // The user data of 1 marks a button whose press has just closed the list. While the mark
    // stands, a further press in the same frame must not open it again.
    EXPECT_EQ(FrameGetUserData(button), 1u);
    // The button says it was pressed again in this frame: still no list.
    FrameNotifyParent(button, 7, 0, 0);
    EXPECT_EQ(ListOf(menu), 0u);
    EXPECT_EQ(m_fills, 1u);
    // The next update lets the button open it again.
    FrameUpdateData update{1.0f / 60, 1.0f / 60, nullptr};
    // The update is sent to the menu alone, which clears the mark without running a whole frame.
    FrameMsgSend(FrameFromId(menu), FRAME_MSG_UPDATE, &update, nullptr);
    EXPECT_EQ(FrameGetUserData(button), 0u);
    Click(112, 262);
    EXPECT_NE(ListOf(menu), 0u);
    // Reopening asks the owner again, so entries are not carried over from the first list.
    EXPECT_EQ(m_fills, 2u);
}

TEST_F(UiCtlDropMenuTest, EntryWithoutIconOrTextStillHighlightsAndCanBeChosen) {
    const u32 parent = Parent();
    const u32 menu = Menu(parent, {{5, {nullptr, nullptr, nullptr, nullptr}}});
    Click(112, 262);
    const u32 list = ListOf(menu);
    ASSERT_NE(list, 0u);
    u32 entry = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &entry, nullptr);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(FrameGetChild(entry, 0), 0u);
    EXPECT_EQ(FrameGetChild(entry, 1), 0u);
    // With neither icon nor text the entry has no content to give it a size, so the test sets one
    // for the mouse to hit.
    FrameSetSize(entry, {60, 20});
    FrameUpdatePositions();
    const FrameRect r = FrameGetFrameRect(entry);
    Move((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_TRUE(FrameIsMouseOver(entry));
    Down((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Up((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(ListOf(menu), 0u);
    EXPECT_EQ(Notes(menu).back(), (std::pair<u32, u32>{UI_DROP_MENU_NOTIFY_CHOSEN, 5}));
}

TEST_F(UiCtlDropMenuTest, ClearWithTheListClosedDoesNothingAndDisablingClosesSilently) {
    const u32 parent = Parent();
    const u32 menu = Menu(parent, {{1, {nullptr, nullptr, nullptr, TextEncodeId(886)}}});
    FrameSendMessage(menu, UI_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(m_fills, 0u);
    Click(112, 262);
    ASSERT_NE(ListOf(menu), 0u);
    // With the list open, clearing makes the menu ask for the entries again, which takes the count
    // from 1 to 2.
    FrameSendMessage(menu, UI_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(m_fills, 2u);
    const size_t before = Notes(menu).size();
    FrameEnable(menu, 0);
    EXPECT_EQ(ListOf(menu), 0u);
    // Only notes added after the disabling are looked at, because opening the menu has already
    // left some of its own.
    for (size_t i = before; i < Notes(menu).size(); ++i) EXPECT_NE(Notes(menu)[i].first, 7u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON)));
    u32 button = 0;
    FrameSendMessage(menu, UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    EXPECT_EQ(button, FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON));
}

TEST_F(UiCtlDropMenuTest, DisabledEntriesAreGreyAndDividersGoInTheOpenList) {
    const u32 parent = Parent();
    const u32 menu = Menu(parent, {{100, {nullptr, nullptr, nullptr, TextEncodeId(886)}}});
    Click(112, 262);
    const u32 list = ListOf(menu);
    ASSERT_NE(list, 0u);
    u32 entry = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &entry, nullptr);
    // The value 100 makes the fixture add this entry as disabled.
    EXPECT_FALSE(FrameIsEnabled(entry));
    u32 color = 0;
    FrameSendMessage(FrameGetChild(entry, 1), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFA0A0A0u);
    // The divider is sent to the menu, which puts it in the open list under its own code; the
    // class check finds it there.
    FrameSendMessage(menu, UI_DROP_MENU_MSG_ADD_DIVIDER, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(CtlFrameListGetItemFrameId(list, UI_DROP_MENU_DIVIDER_CODE), UiCtlBorderProc));
}

} // namespace uictlsmall_test
