// The edit control and the input method: switching it on with the focus, compositions with clauses as the
// frame system delivers them, records that do not fit the text, the candidate and reading windows, and
// what focus loss and typing ask of the input method (read back from the input-method stand-in).
#include "base/os/ime/ime.h"
#include "engine/controls/ctlime.h"
#include "platform/ime/pimtest.h"
#include "platform/ime/ptftest.h"
#include "tests/engine/controls/ctledittest.h"

#include <cstring>
#include <string>

namespace ctleditime_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

struct ContentRecord {
    u32 kind, layer;
    FrameRect rect;
};

class CtlEditImeTest : public CtlEditFixture {
protected:
    void SetUp() override {
        PtfTestReset();
        PimTestReset();
        CtlEditFixture::SetUp();
        s_content.clear();
    }

    // A composition record as the frame system hands it on: the whole field text with its terminator.
    static void Compose(const std::u16string &text, u32 chars, u32 cursor, u32 selectionEnd, u32 composing,
                        u32 clauseSelection, const std::vector<ImeClause> &clauses, u32 extraBytes = 0) {
        std::vector<u8> bytes(clauses.size() * sizeof(ImeClause) + extraBytes);
        if (!clauses.empty()) memcpy(bytes.data(), clauses.data(), clauses.size() * sizeof(ImeClause));
        FrameImeCompositionMsg msg{{cursor, selectionEnd, 0, composing, clauseSelection},
                                   text.c_str(),
                                   chars,
                                   bytes.empty() ? nullptr : bytes.data(),
                                   (u32)bytes.size()};
        FrameKeySendIme(FRAME_MSG_IME_COMPOSITION, &msg);
    }
    static void State(u32 state, u32 language) { FrameKeyOnImeState(state, language); }

    // {action, index} of the input-method notifications since the last call.
    std::vector<std::pair<u32, u32>> Sent() {
        std::vector<std::pair<u32, u32>> out;
        const std::vector<PimTestNotification> &all = PimTestNotifications();
        for (size_t i = m_seen; i < all.size(); ++i) out.push_back({all[i].action, all[i].index});
        m_seen = all.size();
        return out;
    }
    size_t m_seen = 0;

    // Records the content the edit asks for, then lets the edit answer.
    static i32 ContentHook(const FrameMsgHdr &hdr, void *data, void *out) {
        if (hdr.msgId == FRAME_MSG_ADD_CONTENT) {
            const FrameAddContentData &add = *(const FrameAddContentData *)data;
            if (add.kind) s_content.push_back({add.kind, add.layer, add.rect});
        }
        return FrameCallBaseProc(hdr, data, out);
    }
    static std::vector<ContentRecord> Kinds(u32 kind) {
        std::vector<ContentRecord> out;
        for (const ContentRecord &c : s_content)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    static inline std::vector<ContentRecord> s_content;
};

TEST_F(CtlEditImeTest, CompositionWithClausesIgnoredWithoutALanguage) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME, parent);
    FrameSubclass(edit, ContentHook, 0);
    FrameSetKeyFocus(edit);
    const std::u16string field = u"ab\u3042\u3044";
    Compose(field, 5, 2, 4, 1, 0, {{2, 3, 1}, {3, 4, 0}});
    EXPECT_EQ(Text(edit), u""); // language 0: nothing changes
    State(1, 4);
    Compose(field, 5, 2, 4, 1, 0, {{2, 3, 1}, {3, 4, 0}});
    EXPECT_EQ(Text(edit), field);
    EXPECT_EQ(Notes(edit), (NoteList{{7, 0}, {6, 0}}));
    s_content.clear();
    Render();
    // The target clause (attribute 1) is shown as the selection; both clauses as their kinds, narrowed.
    const float x2 = TextWidth(edit, u"ab"), x3 = TextWidth(edit, u"ab\u3042"), x4 = TextWidth(edit, field.c_str());
    const float R = 1.2f * FrameGetTextHeight(edit);
    ASSERT_EQ(Kinds(13).size(), 1u);
    EXPECT_EQ(Kinds(13)[0].rect.x0, R + x2);
    EXPECT_EQ(Kinds(13)[0].rect.x1, R + x3);
    EXPECT_EQ(Kinds(13)[0].layer, 8u);
    ASSERT_EQ(Kinds(6).size(), 1u);
    EXPECT_EQ(Kinds(6)[0].rect.x0, R + x2 + 1);
    EXPECT_EQ(Kinds(6)[0].rect.x1, R + x3 - 1);
    EXPECT_EQ(Kinds(6)[0].layer, 4u);
    ASSERT_EQ(Kinds(5).size(), 1u);
    EXPECT_EQ(Kinds(5)[0].rect.x1, R + x4 - 1);
    EXPECT_EQ(Kinds(1).size(), 0u); // no caret while a clause is the selection
    EXPECT_EQ(Kinds(12).size(), 1u); // the indicator

    // A Korean syllable: the clause-selection flag blinks the selection on the caret layer.
    Compose(u"\uD55C", 2, 0, 1, 1, 1, {});
    s_content.clear();
    Render();
    ASSERT_EQ(Kinds(13).size(), 1u);
    EXPECT_EQ(Kinds(13)[0].layer, 7u);
    // The composition ends: its result stays, the caret after it.
    Compose(u"\uD55C", 2, 1, 1, 0, 0, {});
    Type(u"x");
    EXPECT_EQ(Text(edit), u"\uD55Cx");
}

TEST_F(CtlEditImeTest, RecordsThatDoNotFitTheTextAreClamped) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSubclass(edit, ContentHook, 0);
    FrameSetKeyFocus(edit);
    State(1, 4);
    // Five characters without a terminator, a count of 3, indices and a clause far beyond, and clause
    // bytes that end in the middle of a record.
    Compose(u"abcde", 3, 100, 50, 1, 0, {{1, 99, 2}, {70, 80, 0}}, 5);
    EXPECT_EQ(Text(edit), u"abc");
    s_content.clear();
    Render();
    const float R = 1.2f * FrameGetTextHeight(edit);
    ASSERT_EQ(Kinds(7).size(), 1u);
    EXPECT_EQ(Kinds(7)[0].rect.x1, R + TextWidth(edit, u"abc") - 1);
    EXPECT_EQ(Kinds(5).size(), 0u); // empty after clamping
    // A count beyond the text stops at its terminator.
    Compose(u"xy", 40, 9, 9, 0, 0, {});
    EXPECT_EQ(Text(edit), u"xy");
    Type(u"z");
    EXPECT_EQ(Text(edit), u"xyz");
    // The cursor record is held inside the text too.
    FrameImeCursorMsg cursor{{7, 0, 9}};
    FrameKeySendIme(FRAME_MSG_IME_CURSOR, &cursor);
    Type(u"!");
    EXPECT_EQ(Text(edit), u"xyz!");
}

TEST_F(CtlEditImeTest, ReadOnlyEditsIgnoreCompositions) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    State(1, 4);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
    Compose(u"ab", 3, 2, 2, 1, 0, {});
    EXPECT_EQ(Text(edit), u"");
}

TEST_F(CtlEditImeTest, FocusLossCancelsTheCompositionAndLeavesNoWindow) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME, parent);
    FrameSetKeyFocus(edit);
    State(1, 4);
    Compose(u"\u3042", 2, 0, 1, 1, 0, {{0, 1, 1}});
    const std::u16string block = std::u16string(u"\u4e00") + u'\0' + u"\u4e8c" + u'\0';
    FrameImeCandidatesMsg candidates{{1, 2, 1, 0, 0, 2, 2, (u32)(block.size() * sizeof(wchar))},
                                     (const u8 *)block.data()};
    FrameKeySendIme(FRAME_MSG_IME_CANDIDATES_OPEN, &candidates);
    const std::u16string reading = std::u16string(u"ka") + u'\0';
    FrameImeReadingMsg readingMsg{{1, 1, 0, (u32)(reading.size() * sizeof(wchar))}, reading.data()};
    FrameKeySendIme(FRAME_MSG_IME_READING, &readingMsg);
    const u32 window = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, CtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(edit, CTL_EDIT_CHILD_READING), CtlImeReadingProc));
    // The windows hang below the edit from the caret.
    Render();
    FrameVec2 position{0, 0}, size{0, 0};
    FrameGetLayout(FrameGetChild(edit, CTL_EDIT_CHILD_READING), &position, &size, nullptr, nullptr);
    EXPECT_EQ(position.y, -size.y);
    Sent();
    s_notes.clear();
    FrameSetKeyFocus(0);
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_READING), 0u);
    const std::vector<std::pair<u32, u32>> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<u32, u32>{PIM_NI_COMPOSITIONSTR, PIM_CPS_CANCEL}),
              sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<u32, u32>{PIM_NI_CLOSECANDIDATE, 0}), sent.end());
    EXPECT_EQ(Notes(edit), (NoteList{{6, 0}, {8, 0}}));
    // The language is forgotten: a late composition changes nothing.
    Compose(u"zz", 3, 2, 2, 1, 0, {});
    EXPECT_EQ(Text(edit), u"\u3042");
}

TEST_F(CtlEditImeTest, TypingAndPastingCompleteTheComposition) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    State(1, 4);
    Compose(u"\u3042", 2, 0, 1, 1, 0, {{0, 1, 1}});
    Sent();
    Type(u"a");
    const std::vector<std::pair<u32, u32>> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<u32, u32>{PIM_NI_COMPOSITIONSTR, PIM_CPS_COMPLETE}),
              sent.end());
}

} // namespace

} // namespace ctleditime_test
