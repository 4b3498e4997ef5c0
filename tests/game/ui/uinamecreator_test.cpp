// The name entry control: the modes a territory offers, the indicators a mode's rules select, the marks
// and verdict of every keystroke with the parent told each time, the hint by mode, and a picture of the
// control laid out.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frint.h"
#include "game/net/cli/gcint.h"
#include "game/ui/uinamecreator.h"
#include "net/gamelib/gmname.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uinamecreator_test {

std::vector<std::vector<u32>> s_marks; // the attribute arrays the edit box was sent

i32 MarkRecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_EDIT_MSG_SET_ATTRIBUTES && data) {
        const CtlEditAttributes &a = *(const CtlEditAttributes *)data;
        s_marks.emplace_back(a.values, a.values + a.count);
    }
    return FrameCallBaseProc(hdr, data, out);
}

class UiNameCreatorTest : public UiTest {
protected:
    void TearDown() override {
        GcAccount().homeTerritory = 0;
        UiTest::TearDown();
    }
    u32 Creator(u32 type, i32 territory) {
        GcAccount().homeTerritory = (u32)territory;
        m_parent = Parent();
        RecordNotes(m_parent);
        const u32 id = Make(m_parent, UiNameCreatorProc, {10, 10, 390, 290}, 0, (void *)(unsigned_ptr)type);
        FrameSubclass(FrameGetChild(id, 1), MarkRecorderProc, 0);
        s_marks.clear();
        return id;
    }
    static void Type(u32 id, const std::u16string &text) {
        for (char16_t ch : text) {
            FrameCharMsg msg{ch, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(id, 1)), FRAME_MSG_CHAR, &msg, nullptr);
        }
    }
    static u32 Valid(u32 id) {
        u32 valid = 7;
        FrameSendMessage(id, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    // Shown indicators by rule, with the passed image (1) or the failed one (3).
    static std::map<u32, u32> Indicators(u32 id) {
        std::map<u32, u32> out;
        for (u32 rule = 0; rule < RULE_CHECKS; ++rule) {
            const u32 child = FrameGetChild(id, 5 + rule);
            if (!child || !FrameIsShown(child)) continue;
            u32 image = 0;
            CtlImageListGetImage(FrameGetChild(child, 0), nullptr, &image);
            out[rule] = image;
        }
        return out;
    }
    u32 m_parent = 0;
};

TEST_F(UiNameCreatorTest, ModesOfTheTerritory) {
    // Territory 0 offers English only: no mode list, no caption; the hint of English.
    u32 id = Creator(NAME_CREATOR_CHARACTER, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, 3)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, 2)));
    // English: maximum, minimum, two words, foreign characters and digits (rule 2).
    EXPECT_EQ(Indicators(id), (std::map<u32, u32>{{0, 1}, {1, 3}, {2, 1}, {4, 3}}));
    FrameDestroy(id);
    // Territory 4: Japanese first, then English.
    id = Creator(NAME_CREATOR_CHARACTER, 4);
    const u32 list = FrameGetChild(id, 0);
    EXPECT_TRUE(FrameIsShown(list));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, 3)));
    ASSERT_EQ(CtlDropListGetCount(list), 2u);
    EXPECT_EQ(CtlDropListGetItemValue(list, 0), NAME_MODE_JPN);
    EXPECT_EQ(CtlDropListGetItemValue(list, 1), NAME_MODE_ENGLISH);
    EXPECT_EQ(Indicators(id), (std::map<u32, u32>{{0, 1}, {1, 3}, {2, 1}, {3, 3}, {5, 1}}));
    // Switching to English rebuilds the indicators and tells the parent.
    CtlDropListSetSelection(list, 1);
    FrameNotifyParent(list, 6, 1, 0);
    EXPECT_EQ(Indicators(id), (std::map<u32, u32>{{0, 1}, {1, 3}, {2, 1}, {4, 3}}));
    EXPECT_EQ(Notes(id).size(), 1u);
}

TEST_F(UiNameCreatorTest, EveryKeystrokeIsCheckedAndMarked) {
    const u32 id = Creator(NAME_CREATOR_CHARACTER, 0);
    Type(id, u"jo3");
    EXPECT_EQ(Notes(id).size(), 3u);
    ASSERT_FALSE(s_marks.empty());
    // The edit box capitalises the word itself; the digit is marked.
    EXPECT_EQ(s_marks.back(), (std::vector<u32>{0, 0, 1}));
    EXPECT_EQ(Valid(id), 0u);
    const std::map<u32, u32> failing = Indicators(id);
    EXPECT_EQ(failing.at(2), 3u); // foreign characters and digits
    EXPECT_EQ(failing.at(1), 1u); // three characters are enough
    // Cleared and typed again as a valid name.
    FrameSendMessage(FrameGetChild(id, 1), CTL_EDIT_MSG_SET_TEXT, (void *)u"", nullptr);
    Type(id, u"Jo Smith");
    EXPECT_EQ(s_marks.back(), std::vector<u32>(8, 0));
    EXPECT_EQ(Valid(id), 1u);
    EXPECT_EQ(Indicators(id), (std::map<u32, u32>{{0, 1}, {1, 1}, {2, 1}, {4, 1}}));
    wchar text[16];
    FrameSendMessage(id, UI_NAME_CREATOR_MSG_GET_TEXT, (void *)(unsigned_ptr)16, text);
    EXPECT_EQ(std::u16string(text), u"Jo Smith");
    u32 length = 0;
    FrameSendMessage(id, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 8u);
}

TEST_F(UiNameCreatorTest, GuildTagsShowNoHint) {
    const u32 id = Creator(NAME_CREATOR_TAG, 4);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, 2)));
    // Tags: maximum, minimum, foreign and digits, no spaces.
    EXPECT_EQ(Indicators(id), (std::map<u32, u32>{{0, 1}, {1, 3}, {2, 1}, {5, 1}}));
    Type(id, u"A B");
    EXPECT_EQ(s_marks.back(), (std::vector<u32>{0, 1, 0}));
    EXPECT_EQ(Indicators(id).at(5), 3u);
}

TEST_F(UiNameCreatorTest, PictureOfTheLaidOutControl) {
    const u32 id = Creator(NAME_CREATOR_CHARACTER, 4);
    Type(id, u"Ab");
    Decode();
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "namecreator");
    // The indicators stack below the edit box: the lowest one's passed or failed mark is drawn.
    const u32 last = FrameGetChild(id, 7);
    ASSERT_TRUE(last);
    const FrameRect rect = FrameGetFrameRect(FrameGetChild(last, 0));
    EXPECT_GT(rect.x1 - rect.x0, 0);
    EXPECT_LT(rect.y0, FrameGetFrameRect(FrameGetChild(id, 1)).y0);
    u32 lit = 0;
    for (u32 y = (u32)rect.y0 + 2; y + 2 < (u32)rect.y1; ++y)
        for (u32 x = (u32)rect.x0 + 2; x + 2 < (u32)rect.x1; ++x) lit += PixelAt(px, x, HEIGHT - 1 - y) != 0xFF000000u;
    EXPECT_GT(lit, 0u);
}

} // namespace uinamecreator_test
