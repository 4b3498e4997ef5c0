// The completion screen: the model and sequence of every kind of completion, the chat lines it writes, the
// texts it shows and how it goes away.
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmquestcomplete.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmquestcomplete_test {

// Frames of 1/50 s for that many seconds.
void Advance(f32 seconds) {
    // The last step is only the remainder: 0.05 s runs as 0.02, 0.02 and 0.01. The 0.001 bound
    // keeps the rounding error of the repeated subtraction from adding one more tiny step.
    for (; seconds > 0.001f; seconds -= 0.02f) HudHost::Step(seconds < 0.02f ? seconds : 0.02f);
}

class CompleteTest : public HudTest {
protected:
    // The screen frame covers the host's whole screen from 0, 0, so the rectangles the tests read
    // are relative to the full screen.
    u32 Screen() {
        const u32 id = FrameCreate(m_host.View(), 128, 8, GmQuestCompleteProc, nullptr, nullptr);
        FrameSetPosition(id, {0, 0}, FrameGetScreenSize());
        return id;
    }
    static std::string Text(u32 screen, u32 code) {
        TArray<wchar> text;
        CtlTextMlGetDecodedText(FrameGetChild(screen, code), &text);
        return Narrow(text.Ptr());
    }
    static std::vector<std::string> ChatLines() {
        std::vector<std::string> lines;
        // Calls() hands out the record and empties it, so the other calls are dropped here too and
        // a second ChatLines() returns only newer lines. Tests that need several lines keep the
        // result.
        for (const std::string &call : Calls())
            if (call.rfind("CommCliWriteChannel", 0) == 0) lines.push_back(call);
        return lines;
    }
};

TEST_F(CompleteTest, EachCompletionPlaysItsModelAndSequence) {
    struct Case {
        u32 msg, medal, held, gained;
        bool hard;
        u32 kind;
        u32 model, sequence; // 0: none
    };
    const u32 Q = UI_MSG_QUEST_COMPLETE, R = UI_MSG_QUEST_COMPLETE_REWARD,
              M = UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, N = UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL,
              B = UI_MSG_QUEST_COMPLETE_BONUS;
    // The medal kind counts only in the M rows: medal 1 plays in kind 2 but not in kind 1. In the
    // N rows both numbers matter: gaining 1 in normal mode uses model 9179 either way, but a
    // different sequence when 2 was already held.
    const Case cases[] = {
        {Q, 0, 0, 0, false, 0, 301094, 0x35E6AE29},
        {R, 0, 0, 0, true, 0, 301107, 0x35E6AE29},
        {B, 0, 0, 0, false, 0, 293044, 0xD08981E2},
        {M, 1, 0, 0, true, 2, 293044, 0xEED59343},
        {M, 1, 0, 0, false, 2, 175190, 0x31E4DA33},
        {M, 2, 0, 0, false, 4, 229493, 0x36375250},
        {M, 3, 0, 0, false, 5, 229493, 0x3000A470},
        {M, 1, 0, 0, false, 1, 0, 0}, // a medal outside a medal mission
        {M, 4, 0, 0, true, 2, 0, 0},  // no such medal
        {N, 0, 0, 2, true, 0, 293044, 0xEFFC3528},
        {N, 0, 2, 1, true, 0, 293044, 0x36375250},
        {N, 0, 0, 1, true, 0, 293044, 0xEED59343},
        {N, 0, 2, 1, false, 0, 9179, 0xCB8A2E7F},
        {N, 0, 0, 1, false, 0, 9179, 0xEED59343},
        {N, 0, 1, 2, false, 0, 9179, 0xB23844D1},
        {N, 0, 0, 2, false, 0, 9179, 0xEFFC3528},
        {N, 0, 3, 0, false, 0, 0, 0}, // gains nothing
    };
    for (const Case &c : cases) {
        GmQuestAnimation a{};
        const bool any = GmQuestCompleteChooseAnimation(c.msg, c.medal, c.held, c.gained, c.hard, c.kind, &a);
        EXPECT_EQ(any, c.model != 0) << std::hex << c.msg << " " << c.medal << " " << c.held << c.gained;
        // Without an animation only the return value counts; the contents of the output are left
        // unchecked.
        if (any) {
            EXPECT_EQ(a.modelFile, c.model) << std::hex << c.msg;
            EXPECT_EQ(a.sequence, c.sequence) << std::hex << c.msg << " " << c.held << c.gained;
        }
    }
}

TEST_F(CompleteTest, AHardModeSecondaryCompletionWritesItsLineAndItsReward) {
    State().party.hardMode = 1;
    const u32 screen = Screen();
    // An entry is four words: its type, experience, gold and skill points. The gold is 0 here, so
    // the text joins only 500 experience and 20 skill points.
    const u32 entry[4] = {GM_QUEST_REWARD_SIMPLE, 500, 0, 20};
    const GameMsgQuestComplete msg{0, 1, entry, {0, COMPLETION_FLAG_SECONDARY}};
    Calls();
    FrameSendMessage(screen, UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, (void *)&msg, nullptr);
    EXPECT_EQ(ChatLines(),
              (std::vector<std::string>{"CommCliWriteChannel 10 1236", "CommCliWriteChannel 10 64899"}));
    Tick(0);
    EXPECT_EQ(Text(screen, GM_QUEST_COMPLETE_CHILD_REWARDS), "Reward: 500 experience and 20 skill points.");
    // The message's first field, the notes text, is 0, so no notes child is created at all.
    EXPECT_EQ(FrameGetChild(screen, GM_QUEST_COMPLETE_CHILD_NOTES), 0u);
    // The rewards sit 60 above the lower letterbox margin, centred.
    FrameUpdatePositions();
    // The lower edge is expected at 41.89 + 60 = 101.89, and a centre of 200 is the middle of a
    // screen 400 wide.
    const FrameRect r = FrameGetFrameRect(FrameGetChild(screen, GM_QUEST_COMPLETE_CHILD_REWARDS));
    EXPECT_NEAR(r.y0, 41.89f + 60, 0.05f);
    EXPECT_NEAR((r.x0 + r.x1) / 2, 200, 0.5f);
}

TEST_F(CompleteTest, MedalsListEveryRecordAndTheScreenGoesWhenAllIsOver) {
    const u32 screen = Screen();
    // Two records of eight words each: the medal, experience, gold and points, then four words
    // left 0. The second record therefore starts at word 8 with medal 2, 50 experience, 60 gold
    // and 1 point.
    u32 records[16] = {1, 100, 200, 3, 0, 0, 0, 0, 2, 50, 60, 1, 0, 0, 0, 0};
    const GameMsgQuestMedal msg{TextEncode(8, {TextParamText(7, u"Well done")}), 2, records, 1};
    Calls();
    FrameSendMessage(screen, UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, (void *)&msg, nullptr);
    const std::vector<std::string> lines = ChatLines();
    ASSERT_EQ(lines.size(), 3u); // the notes and one line per medal
    EXPECT_EQ(lines[1], "CommCliWriteChannel 10 33632");
    Tick(0);
    EXPECT_EQ(Text(screen, GM_QUEST_COMPLETE_CHILD_NOTES), "Well done");
    const std::string rewards = Text(screen, GM_QUEST_COMPLETE_CHILD_REWARDS);
    EXPECT_EQ(rewards.rfind("Mission rewards", 0), 0u) << rewards;
    // Only the part after the medal's name is searched for, so the test doesn't depend on how the
    // medal is called.
    EXPECT_NE(rewards.find(": 100 experience, 200 gold, 3 points"), std::string::npos) << rewards;
    EXPECT_NE(rewards.find(": 50 experience, 60 gold, 1 points"), std::string::npos) << rewards;
    // The kit has no model for it: no animation; the texts fade out after 7 s and the poll removes the
    // screen within a second after that.
    Advance(7.5f);
    // At 7.5 s the 7 s of the texts are over but the screen must still stand; 1.6 s later, at 9.1
    // s, both the fade and the poll have had their time.
    EXPECT_TRUE(FrameIsValid(screen));
    Advance(1.6f);
    EXPECT_FALSE(FrameIsValid(screen));
}

TEST_F(CompleteTest, ASecondCompletionReplacesTheTexts) {
    const u32 screen = Screen();
    const u32 first[4] = {GM_QUEST_REWARD_SIMPLE, 10, 0, 0};
    const GameMsgQuestComplete a{0, 1, first, {0, 0}};
    FrameSendMessage(screen, UI_MSG_QUEST_COMPLETE_REWARD, (void *)&a, nullptr);
    // The frame id is kept because the new rewards take the same child code; only the old id can
    // show that the first text was destroyed and not merely rewritten.
    const u32 old = FrameGetChild(screen, GM_QUEST_COMPLETE_CHILD_REWARDS);
    Advance(5);
    const u32 second[4] = {GM_QUEST_REWARD_SIMPLE, 20, 5, 0};
    const GameMsgQuestComplete b{0, 1, second, {0, 0}};
    FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_REWARD, (void *)&b, nullptr);
    EXPECT_FALSE(FrameIsValid(old));
    Tick(0);
    EXPECT_EQ(Text(screen, GM_QUEST_COMPLETE_CHILD_REWARDS), "Reward: 20 experience and 5 gold.");
    // This is 10 s after the first completion, when its own texts would have been over and the
    // screen removed, but only 5 s after the second.
    Advance(5);
    EXPECT_TRUE(FrameIsValid(screen)); // the new rewards' 7 s started again
    // A simple reward that is not alone is logged and shows nothing.
    const u32 two[8] = {GM_QUEST_REWARD_SIMPLE, 1, 0, 0, GM_QUEST_REWARD_SIMPLE, 2, 0, 0};
    // The count of 2 makes the simple entries invalid. The rewards of the completion before are
    // still up at this point, so the child being gone shows that old texts are removed even when
    // nothing replaces them.
    const GameMsgQuestComplete c{0, 2, two, {0, 0}};
    FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_REWARD, (void *)&c, nullptr);
    EXPECT_EQ(FrameGetChild(screen, GM_QUEST_COMPLETE_CHILD_REWARDS), 0u);
}

} // namespace gmquestcomplete_test
