// The appearance windows: the stylist (Apply and the cost line follow the pending change and the credits, the
// confirmation sends the built appearance, choices wrap and stay within the maxima), the mercenary roster (at
// most 8 slots, a character serving elsewhere cannot register, chatter wraps, the typed name is trimmed and
// must match in its case) and the dye window (stacks, mixes and their warnings, the request).
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/cpsseam.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/hud/gmdye.h"
#include "game/ui/game/hud/gmmercenary.h"
#include "game/ui/game/hud/gmstylist.h"
#include "game/ui/uiconfirmname.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/hudbench/hudfakenpc.h"

#include <gtest/gtest.h>

namespace gmstylist_test {

// A warrior (profession 1) with face 2, hair colour 3, hair style 4, skin colour 1, size field 0, male.
u32 PlayerLook() {
    // Each field has its own bits, so the encoded parts can be joined with OR. Field 0 is the
    // face, 1 the hair colour, 2 the hair style, 5 the size, 6 the sex and 7 the skin colour, as
    // the checks on GmStylistAppearanceBuild bear out.
    return CharCliAppearanceEncode(0, 2) | CharCliAppearanceEncode(1, 3) | CharCliAppearanceEncode(2, 4) |
           CharCliAppearanceEncode(3, 1) | CharCliAppearanceEncode(5, 0) | CharCliAppearanceEncode(6, 0) |
           CharCliAppearanceEncode(7, 1);
}

// Registered by address, so it has to outlive the test that fills it; a local in SetUp would
// dangle.
GameCompositeProcs s_composites;

// Compares the coded form of a text with that of a text id, so the result does not depend on the
// displayed wording. The flag says which kind of text control is asked, since the two hand out
// their coded text differently.
bool SameText(u32 textFrame, u32 textId, bool multiLine = true) {
    TArray<wchar> coded;
    if (multiLine)
        CtlTextMlGetCodedText(textFrame, &coded);
    else
        FrameSendMessage(textFrame, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    const TextCoded *want = TextEncodeId(textId);
    u32 i = 0;
    for (; want[i]; ++i)
        if (i >= coded.Count() || coded[i] != want[i]) return false;
    // The frame's text must end where the wanted one does, with or without a stored terminator.
    // For a wanted text of two codes, a frame holding those two passes, and one holding a third
    // code fails; the loop alone would accept it.
    return i == coded.Count() || coded[i] == 0;
}

// Base of the stylist, roster and dye tests. It makes the composite seam report PlayerLook for any
// figure asked about, and adds helpers that act on a window through notifications and read its
// picture.
class AppearanceTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        // Starts from the defaults so that just the summary call is replaced and the other entries
        // keep working.
        s_composites = g_gameCompositeSeam.Defaults();
        s_composites.compositeGetSummary = [](const void *, CompositeSummary *summary) -> u32 {
            *summary = CompositeSummary{};
            // The summary was cleared first, so the appearance is the only thing set in it.
            summary->appearance = PlayerLook();
            return 1;
        };
        g_gameCompositeSeam.Register(&s_composites);
    }
    void TearDown() override {
        // The base is torn down while the replaced table is still registered; after that the seam
        // lets go of it, so that later tests do not get this look.
        HudTest::TearDown();
        g_gameCompositeSeam.Register(nullptr);
    }
    u32 OpenStylist() {
        const u32 id = m_host.OpenDialog(DLG_HAIR_STYLE, GmHairStyleProc, u"HairStyle", nullptr);
        FrameSetPosition(id, {100, 100}, {600, 500});
        FrameUpdatePositions();
        return id;
    }
    static StylistState Query(u32 stylist) {
        StylistState state{};
        FrameSendMessage(stylist, STYLIST_MSG_QUERY, nullptr, &state);
        return state;
    }
    // The box is set before the notification goes out, so the stylist finds the new state if it
    // reads the box while handling it. This overload hides the base's Tick, which advances time.
    static void Tick(u32 stylist, u32 code, u32 on) {
        const u32 box = FrameGetChild(stylist, code);
        CtlBtnSetChecked(box, on);
        FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
    }
    // Sends the index in the picker's name. It is not checked here, so tests can pass one beyond
    // the last choice.
    static void Pick(u32 stylist, u32 picker, u32 index) {
        FrameNotifyParent(FrameGetChild(stylist, picker), STYLIST_NOTIFY_SELECT, index, 0);
    }
    // The picture of the screen on the software device (kept with TN_UI_PICTURES).
    std::vector<u32> Draw(const char *name) {
        // Needs the qualified name, because the fixture's own three-argument Tick hides the
        // base's.
        HudTest::Tick(1.1f); // the figures' fades are over
        for (int i = 0; i < 3; ++i) {
            HudTest::Tick(1.0f / 60);
            Render();
        }
        // Read after the last Render, so the pixels belong to the final frame of the loop.
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    // A pixel inside a frame's corner (left or right, bottom or top) moved by the inset, and one just outside
    // it.
    u32 Corner(const std::vector<u32> &px, u32 frame, bool right, bool top, f32 inset) {
        const FrameRect r = FrameGetFrameRect(frame);
        // y grows upwards here, so the top edge is y1. The last pixel inside is one less than the
        // far edge: with x from 10 to 50 and an inset of 2, the left sample is at 12 and the right
        // one at 47.
        const f32 x = right ? r.x1 - 1 - inset : r.x0 + inset, y = top ? r.y1 - 1 - inset : r.y0 + inset;
        EXPECT_TRUE(x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT) << x << " " << y;
        // A failed expectation does not stop the function, so the clamp keeps the lookup inside
        // the pixel array even then.
        return PixelAt(px, (u32)std::clamp(x, 0.0f, (f32)WIDTH - 1),
                       (u32)std::clamp(y, 0.0f, (f32)HEIGHT - 1));
    }
    // The marked icon wears the marked frame art (grown past its edges), the others the plain art: the top
    // right corner part of each, just inside the icon (its bottom may sit under the strip's scroll bar).
    void ExpectIconFrames(const std::vector<u32> &px, u32 strip, u32 marked, u32 plain) {
        const u32 icon = GmStylistIconStripItem(strip, marked), other = GmStylistIconStripItem(strip, plain);
        ASSERT_NE(icon, 0u);
        ASSERT_NE(other, 0u);
        // If the two arts had nearly the same colour at this place, the checks below could not
        // tell a marked icon from a plain one.
        ASSERT_FALSE(Near(GridColor(STYLIST_ART_ICON_SELECTED, 2, 0), GridColor(STYLIST_ART_ICON, 2, 0)));
        EXPECT_TRUE(Near(Corner(px, icon, true, true, 2), GridColor(STYLIST_ART_ICON_SELECTED, 2, 0)));
        EXPECT_TRUE(Near(Corner(px, other, true, true, 2), GridColor(STYLIST_ART_ICON, 2, 0)));
    }
};

TEST_F(AppearanceTest, ApplyAndTheCostFollowThePendingChangeAndTheCredits) {
    // Both credits are present, so a disabled Apply in this test can only come from there being no
    // pending change.
    HudFake::Npc().featureUnused = {{STYLIST_FEATURE, 1}, {STYLIST_FEATURE_SEX, 1}};
    const u32 stylist = OpenStylist();
    ASSERT_NE(stylist, 0u);
    const u32 apply = FrameGetChild(stylist, STYLIST_CHILD_APPLY),
              cost = FrameGetChild(stylist, STYLIST_CHILD_COST);
    // Right after opening: nothing pending.
    EXPECT_FALSE(FrameIsEnabled(apply));
    EXPECT_FALSE(FrameIsShown(cost));
    const StylistState start = Query(stylist);
    EXPECT_EQ(start.face, 2);
    EXPECT_EQ(start.hairColor, 3);
    EXPECT_EQ(start.hairStyle, 4);
    // The slider and the stored field are shifted by 8 against each other: slider 8 is field 0,
    // slider 0 is field 8 and slider 15 is field 7.
    EXPECT_EQ(start.size, 8); // size field 0 is the slider's middle
    // The gender box alone: the sex change's cost.
    Tick(stylist, STYLIST_CHILD_GENDER, 1);
    EXPECT_TRUE(FrameIsEnabled(apply));
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_TRUE(SameText(cost, STYLIST_TEXT_COST_SEX));
    // Unticking withdraws the only change, so Apply is disabled again.
    Tick(stylist, STYLIST_CHILD_GENDER, 0);
    EXPECT_FALSE(FrameIsEnabled(apply));
    // Another face: the ordinary cost.
    Pick(stylist, STYLIST_CHILD_FACE_PICKER, 0);
    EXPECT_TRUE(FrameIsEnabled(apply));
    EXPECT_TRUE(SameText(cost, STYLIST_TEXT_COST));
    // The helm box changes only the figure.
    Pick(stylist, STYLIST_CHILD_FACE_PICKER, 2);
    // Face 2 is the player's own, so picking it has just withdrawn the pending change. Otherwise
    // Apply would be enabled because of the face, and the helm box would prove nothing.
    Tick(stylist, STYLIST_CHILD_HELM, 1);
    EXPECT_FALSE(FrameIsEnabled(apply));
}

TEST_F(AppearanceTest, ApplyConfirmsWithCreditsOrTellsThereAreNone) {
    // Inputs first, then what to expect: whether the box asks for confirmation, and its text.
    struct Case {
        const char *name;
        u32 credits101, credits102, gameMaster, gender;
        bool confirm;
        u32 text;
    };
    // A new face may be paid with the sex-change credit when the ordinary one is missing, but a
    // sex change cannot be paid with the ordinary credit. A game master needs neither.
    const Case cases[] = {
        {"ordinary credit", 1, 0, 0, 0, true, STYLIST_TEXT_CONFIRM},
        {"only the sex-change credit", 0, 1, 0, 0, true, STYLIST_TEXT_CONFIRM_SEX},
        {"sex change without its credit", 1, 0, 0, 1, false, STYLIST_TEXT_NO_CREDITS},
        {"no credits", 0, 0, 0, 0, false, STYLIST_TEXT_NO_CREDITS},
        {"a game master", 0, 0, 1, 0, true, STYLIST_TEXT_CONFIRM_SEX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HudFake::Npc().featureUnused = {{STYLIST_FEATURE, c.credits101}, {STYLIST_FEATURE_SEX, c.credits102}};
        State().gameMaster = c.gameMaster;
        const u32 stylist = OpenStylist();
        Pick(stylist, STYLIST_CHILD_FACE_PICKER, 0);
        // The face is changed in all cases, so the gender box adds to a pending change here and is
        // never the only one.
        if (c.gender) Tick(stylist, STYLIST_CHILD_GENDER, 1);
        FrameNotifyParent(FrameGetChild(stylist, STYLIST_CHILD_APPLY), FRAME_NOTIFY_EX, 0, 0);
        const u32 box = FrameGetChild(stylist, STYLIST_CHILD_CONFIRM);
        ASSERT_NE(box, 0u);
        // A confirmation carries button style 6 and a refusal button style 5, never both.
        EXPECT_EQ(FrameTestStyles(box, DLG_MSG_STYLE_BTN_6) != 0, c.confirm);
        EXPECT_EQ(FrameTestStyles(box, DLG_MSG_STYLE_BTN_5) != 0, !c.confirm);
        EXPECT_TRUE(SameText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_VIEW)), c.text));
        // The next case opens the stylist under the same dialog code, so this one has to be gone,
        // along with its message box.
        FrameDestroy(stylist);
    }
}

TEST_F(AppearanceTest, TheConfirmationSendsTheBuiltAppearance) {
    HudFake::Npc().featureUnused = {{STYLIST_FEATURE, 1}};
    const u32 stylist = OpenStylist();
    Pick(stylist, STYLIST_CHILD_FACE_PICKER, 0);
    Pick(stylist, STYLIST_CHILD_HAIR_STYLE_PICKER, 1);
    FrameNotifyParent(FrameGetChild(stylist, STYLIST_CHILD_APPLY), FRAME_NOTIFY_EX, 0, 0);
    // Empties the record, so that only calls made by the confirmation are searched below.
    Calls();
    FrameNotifyParent(FrameGetChild(stylist, STYLIST_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN_6, 0, 0);
    // The expected number takes hair style 1 and face 0 from the picks and the rest from
    // PlayerLook: hair colour 3, skin colour 1, sex 0, and slider position 8 for size field 0.
    char line[64];
    snprintf(line, sizeof(line), "CharCliSetAppearance 0x%X",
             GmStylistAppearanceBuild(PlayerLook(), 1, 3, 1, 0, 8, 0));
    // Taken once into a local, since asking again would not return the same calls; two entries are
    // searched for in it.
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end());
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "SndPlay " + std::to_string(STYLIST_SOUND_APPLY) + " 0x0"),
        calls.end());
    EXPECT_EQ(FrameGetChild(m_host.View(), (u32)HUD_CODE_DIALOG_FIRST + (u32)DLG_HAIR_STYLE), 0u);
}

TEST_F(AppearanceTest, ChoicesWrapAndRandomStaysWithinTheMaxima) {
    const u32 stylist = OpenStylist();
    const StylistState s = Query(stylist);
    // With a maximum of 0 both ends would be the same choice and the wrap could not be seen.
    ASSERT_GT(s.maxHairStyle, 0);
    // One past the last choice wraps to the first.
    Pick(stylist, STYLIST_CHILD_HAIR_STYLE_PICKER, (u32)s.maxHairStyle + 1);
    EXPECT_EQ(Query(stylist).hairStyle, 0);
    // Further past the end gives the last choice instead of the first.
    Pick(stylist, STYLIST_CHILD_HAIR_STYLE_PICKER, (u32)s.maxHairStyle + 5);
    EXPECT_EQ(Query(stylist).hairStyle, s.maxHairStyle);
    // The choice is random, so it is repeated; one press could stay in range by luck.
    for (int i = 0; i < 40; ++i) {
        FrameNotifyParent(FrameGetChild(stylist, STYLIST_CHILD_RANDOM), FRAME_NOTIFY_EX, 0, 0);
        const StylistState r = Query(stylist);
        EXPECT_LE(r.face, r.maxFace);
        EXPECT_LE(r.hairColor, r.maxHairColor);
        EXPECT_LE(r.hairStyle, r.maxHairStyle);
        EXPECT_LE(r.skinColor, r.maxSkinColor);
        // Random leaves the size alone, at the slider's middle.
        EXPECT_EQ(r.size, 8);
    }
}

TEST_F(AppearanceTest, TheAppearanceBuildReplacesTheChosenFields) {
    const u32 a = PlayerLook();
    struct Case {
        // In the order in which GmStylistAppearanceBuild takes them, followed by the field to
        // decode and its expected value.
        u32 hairStyle, hairColor, skinColor, face, size, sex;
        u32 field, value;
    };
    // 99 is out of range for every choice that uses it and leaves that field as it was, so a row
    // changes one choice at a time. The size rows show the shift by 8: 8 gives 0, 0 gives 8, and
    // 15 gives 7. In the last row the hair style stays at the player's 4.
    const Case cases[] = {
        {10, 99, 99, 99, 99, 0, 2, 10}, {99, 99, 99, 99, 8, 0, 5, 0},  {99, 99, 99, 99, 0, 0, 5, 8},
        {99, 99, 99, 99, 15, 0, 5, 7},  {99, 99, 99, 99, 99, 1, 6, 1}, {99, 99, 5, 99, 99, 0, 7, 5},
        {64, 32, 32, 32, 16, 0, 2, 4}, // out of range: nothing replaced
    };
    for (const Case &c : cases) {
        const u32 built =
            GmStylistAppearanceBuild(a, c.hairStyle, c.hairColor, c.skinColor, c.face, c.size, c.sex);
        EXPECT_EQ(CharCliAppearanceDecode(c.field, built), c.value) << c.field;
    }
    EXPECT_EQ(GmStylistSampleHairStyle(4, 0, 19), 15u);
    EXPECT_EQ(GmStylistSampleHairStyle(4, 0, 18), 18u);
}

TEST_F(AppearanceTest, ThePictureShowsTheChosenFaceFramedInItsStrip) {
    const u32 stylist = OpenStylist();
    // Fills the whole screen so that the strip's icons lie inside the picture.
    FrameSetPosition(stylist, {0, 0}, {WIDTH, HEIGHT});
    FrameUpdatePositions();
    const u32 faces = FrameGetChild(stylist, STYLIST_CHILD_FACE_PICKER);
    StylistPickerState picker{};
    FrameSendMessage(faces, STYLIST_PICKER_MSG_QUERY, nullptr, &picker);
    // Stops here if the strip marks another icon, since the pixel check assumes face 2, the
    // player's own.
    ASSERT_EQ(picker.selected, 2);
    const std::vector<u32> px = Draw("hud_stylist");
    ExpectIconFrames(px, faces, 2, 3);
}

// ---- The mercenary roster.

class RosterTest : public AppearanceTest {
protected:
    u32 OpenRoster() {
        const u32 id =
            m_host.OpenDialog(DLG_MERCENARY_ROSTER, GmMercenaryRosterProc, u"MercenaryRoster", nullptr);
        FrameSetPosition(id, {100, 100}, {700, 500});
        FrameUpdatePositions();
        return id;
    }
    // Puts a mercenary with this name in a slot, filed under the hero id that belongs to the slot.
    // The tests do this before opening the roster.
    static void Serve(u32 slot, const wchar *name) {
        CharHeroData data{};
        data.hero = ConstCharGetMercenaryHeroId(slot);
        data.appearance = PlayerLook();
        // The data starts zeroed, so a shorter name ends in a zero. The loop stops at
        // HERO_NAME_CHARS and writes no terminator itself.
        for (u32 i = 0; name[i] && i < HERO_NAME_CHARS; ++i) data.name[i] = name[i];
        HudFake::Npc().heroes[data.hero] = data;
    }
};

TEST_F(RosterTest, FeaturesGiveAtMostEightSlots) {
    struct Case {
        u32 a, b, c, slots;
    };
    // The three features add up: 5 + 4 + 2 is 11 and is cut to 8, while 1 + 0 + 2 stays 3.
    const Case cases[] = {{5, 4, 2, 8}, {1, 0, 2, 3}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        HudFake::Npc().featureCounts = {{119, c.a}, {120, c.b}, {121, c.c}};
        EXPECT_EQ(MercenarySlotCount(), c.slots);
    }
    // A single feature above the limit is cut just the same, and the opened window agrees with the
    // function.
    HudFake::Npc().featureCounts = {{119, 11}};
    const u32 roster = OpenRoster();
    MercenaryState state{};
    FrameSendMessage(roster, MERC_MSG_QUERY, nullptr, &state);
    EXPECT_EQ(state.slotCount, 8u);
    EXPECT_EQ(state.slot, 0);
}

TEST_F(RosterTest, ACharacterServingElsewhereCannotRegister) {
    HudFake::Npc().featureCounts = {{119, 3}};
    // The player's own name is found through this id, and it is the name that serves in slot 1.
    State().party.playerId = 4;
    HudFake::Npc().characterNames[4] = u"Ann Vale";
    Serve(1, u"Ann Vale");
    const u32 roster = OpenRoster();
    const u32 info = FrameGetChild(roster, MERC_CHILD_INFO);
    // The window opens on slot 0, which is empty, yet it refuses: the name is looked for in the
    // other slots too.
    EXPECT_TRUE(SameText(info, MERC_TEXT_ALREADY));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, MERC_CHILD_CHATTER)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(roster, MERC_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(roster, MERC_CHILD_APPLY)));
    // Another character may take the empty slot.
    HudFake::Npc().characterNames[4] = u"Bo Reed";
    // The name changed while the window was open; choosing a slot makes it judge the character
    // afresh. Slot 2 is the last of the three and is empty.
    FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_PICKER), MERC_NOTIFY_SLOT, 2, 0);
    EXPECT_TRUE(SameText(info, MERC_TEXT_EMPTY));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(roster, MERC_CHILD_RANDOM)));
    Calls();
    FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_RANDOM), FRAME_NOTIFY_EX, 0, 0);
    // For an empty slot the child named RANDOM is the one that registers: its press sends the
    // roster call with the hero id of slot 2, and nothing else is recorded.
    EXPECT_EQ(Calls(), std::vector<std::string>{"CharCliHeroRosterSet " +
                                                std::to_string(ConstCharGetMercenaryHeroId(2)) + " 0"});
    // The slot count wraps to the first slot.
    FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_PICKER), MERC_NOTIFY_SLOT, 3, 0);
    MercenaryState state{};
    FrameSendMessage(roster, MERC_MSG_QUERY, nullptr, &state);
    // With three slots the valid ones are 0 to 2, so 3 comes back as 0.
    EXPECT_EQ(state.slot, 0);
}

TEST_F(RosterTest, ChatterWrapsBothWays) {
    HudFake::Npc().featureCounts = {{119, 1}};
    const u32 roster = OpenRoster();
    const u32 spinner = FrameGetChild(roster, MERC_CHILD_CHATTER);
    // As in the stack dialog, a step forward lowers the value. From 0 it goes round to 13, and the
    // step back below returns from 13 to 0.
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    MercenaryState state{};
    FrameSendMessage(roster, MERC_MSG_QUERY, nullptr, &state);
    EXPECT_EQ(state.chatter, 13u);
    // The line that otherwise shows the cost shows the chosen chatter's text after a step.
    EXPECT_TRUE(SameText(FrameGetChild(roster, MERC_CHILD_COST), MercenaryChatterText(13)));
    FrameNotifyParent(spinner, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    FrameSendMessage(roster, MERC_MSG_QUERY, nullptr, &state);
    EXPECT_EQ(state.chatter, 0u);
}

TEST_F(RosterTest, ThePictureShowsTheClickedSlotFramedInTheStrip) {
    HudFake::Npc().featureCounts = {{119, 3}};
    Serve(1, u"Ann Vale");
    const u32 roster = OpenRoster();
    // Wider than the screen, so that the strip's first two icons show whole.
    FrameSetPosition(roster, {-150, 0}, {550, HEIGHT});
    FrameUpdatePositions();
    // A click on the second icon chooses its slot.
    const u32 picker = FrameGetChild(roster, MERC_CHILD_PICKER);
    // A real click on the icon, unlike the other tests, which send the picker's notification
    // themselves.
    ClickFrame(GmStylistIconStripItem(picker, 1));
    MercenaryState state{};
    FrameSendMessage(roster, MERC_MSG_QUERY, nullptr, &state);
    EXPECT_EQ(state.slot, 1);
    const std::vector<u32> px = Draw("hud_mercenary_roster");
    ExpectIconFrames(px, picker, 1, 0);
}

TEST_F(RosterTest, DismissingNeedsTheNameTypedTrimmedAndInTheSameCase) {
    HudFake::Npc().featureCounts = {{119, 2}};
    Serve(0, u"Ann Vale");
    Serve(1, u"Ann McVale");
    const u32 roster = OpenRoster();
    // Chooses a slot, presses Apply, which asks to dismiss when the slot is taken, and returns the
    // box that asks for the name. The box is looked up anew each time, so no case relies on a
    // frame id from the one before.
    const auto confirmFor = [&](u32 slot) {
        FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_PICKER), MERC_NOTIFY_SLOT, slot, 0);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(roster, MERC_CHILD_APPLY)));
        FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_APPLY), FRAME_NOTIFY_EX, 0, 0);
        return FrameGetChild(roster, MERC_CHILD_CONFIRM);
    };
    // Slot 0 holds Ann Vale and slot 1 Ann McVale. Typing ann vale in lower case matches slot 0,
    // because the edit turns it into Ann Vale; Ann McVale becomes Ann Mcvale and so never matches
    // slot 1.
    struct Case {
        u32 slot;
        const wchar *typed;
        bool enabled;
    };
    // White space is trimmed and collapsed; the edit capitalises each word as it is typed, and the name must
    // then match in its case: a name written otherwise cannot be matched.
    const Case cases[] = {{0, u"Ann Val", false},      {0, u"Ann Vale", true},   {0, u"  Ann   Vale ", true},
                          {0, u"\tann \t vale", true}, {0, u"AnnVale", false},   {0, u"Ann Vales", false},
                          {1, u"Ann McVale", false},   {1, u"Ann Mcvale", false}};
    for (const Case &c : cases) {
        const u32 confirm = confirmFor(c.slot);
        ASSERT_NE(confirm, 0u);
        const u32 edit = FrameGetChild(confirm, UI_CONFIRM_NAME_EDIT);
        // Setting the text does not stand for typing by itself; the change notification after it
        // is what the box reacts to.
        CtlEditSetText(edit, c.typed);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(confirm, UI_CONFIRM_NAME_OK)), c.enabled) << Narrow(c.typed);
    }
    const u32 confirm = confirmFor(0);
    const u32 edit = FrameGetChild(confirm, UI_CONFIRM_NAME_EDIT);
    // Lower case on purpose: the press below must go through with the capitalised name.
    CtlEditSetText(edit, u"ann vale");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    Calls();
    FrameNotifyParent(FrameGetChild(confirm, UI_CONFIRM_NAME_OK), FRAME_NOTIFY_EX, 0, 0);
    // Exactly one call is expected, carrying the hero id of slot 0 and not the typed name.
    EXPECT_EQ(Calls(), std::vector<std::string>{"CharCliHeroRosterRemove " +
                                                std::to_string(ConstCharGetMercenaryHeroId(0))});
    EXPECT_EQ(FrameGetChild(roster, MERC_CHILD_CONFIRM), 0u);
}

// ---- The dye window.

constexpr u32 ITEM = 600, RED = 501, BLUE = 502, TWO_TONE = 503, ODD = 504;

// Adds four dyes and an item to colour. Opening takes 0 for no dye or no item.
class DyeTest : public AppearanceTest {
protected:
    void SetUp() override {
        AppearanceTest::SetUp();
        if (HasFatalFailure()) return;
        // A colour number takes one hex digit, lowest first, so 0x21 holds two colours and 0xE3
        // holds 3 and an E that is outside the table. The item has the same value as RED, which
        // the warning about colours it already has depends on.
        HudFake::Npc().dyeColors = {{RED, 0x3}, {BLUE, 0x5}, {TWO_TONE, 0x21}, {ODD, 0xE3}, {ITEM, 0x3}};
        for (u32 dye : {RED, BLUE, TWO_TONE, ODD}) {
            State().items[dye].itemType = DYE_ITEM_TYPE;
            // Two of each, so that one dye can fill two slots unless a test lowers the quantity.
            State().items[dye].quantity = 2;
        }
        // Not a dye, so the item can be told apart from the four above.
        State().items[ITEM].itemType = 0;
    }
    u32 OpenDye(u32 dye, u32 item) {
        // A local whose address is good only while the dialog is being opened.
        const GmDyeOpen open{dye, item};
        const u32 id = m_host.OpenDialog(DLG_DYE, GmDyeProc, u"Dye", (void *)&open);
        FrameSetPosition(id, {100, 100}, {400, 600});
        FrameUpdatePositions();
        return id;
    }
    // Tells the dialog that a dye was dropped on a slot, counted from 0, in that slot's name.
    static void Put(u32 dialog, u32 slot, u32 dye) {
        FrameNotifyParent(FrameGetChild(dialog, DYE_CHILD_SLOT_FIRST + slot), DYE_NOTIFY_DYE, dye, 0);
    }
    static GmDyeState Query(u32 dialog) {
        GmDyeState state{};
        FrameSendMessage(dialog, DYE_MSG_QUERY, nullptr, &state);
        return state;
    }
};

TEST_F(DyeTest, AStackOfOneLeavesTheFirstSlotWhenItMoves) {
    State().items[RED].quantity = 1;
    const u32 dialog = OpenDye(RED, ITEM);
    EXPECT_EQ(Query(dialog).dyeIds[0], RED);
    Put(dialog, 1, RED);
    // The one RED was put in slot 0 on opening. Using it in slot 1 has to take it out of slot 0,
    // or the mix would count two.
    const GmDyeState state = Query(dialog);
    EXPECT_EQ(state.dyeIds[0], 0u);
    EXPECT_EQ(state.dyeIds[1], RED);
    // A stack of two may fill two slots.
    State().items[BLUE].quantity = 2;
    Put(dialog, 2, BLUE);
    Put(dialog, 3, BLUE);
    EXPECT_EQ(Query(dialog).dyeIds[2], BLUE);
    EXPECT_EQ(Query(dialog).dyeIds[3], BLUE);
}

TEST_F(DyeTest, WarningsOfTheMix) {
    struct Case {
        const char *name;
        u32 item, itemFlags;
        std::vector<u32> dyes;
        u32 warning;
    };
    // The same RED on the same item passes or warns depending on the item flag: without 0x20000000
    // the item counts as not dyed, and its equal colours do not matter.
    const Case cases[] = {
        {"two of one colour", ITEM, 0, {RED, RED}, DYE_WARNING_SAME_COLORS},
        {"two colours", ITEM, 0, {RED, BLUE}, DYE_WARNING_NONE},
        {"a two-tone dye with a plain one", ITEM, 0, {TWO_TONE, BLUE}, DYE_WARNING_MIXED_KINDS},
        {"the colours it has", ITEM, 0x20000000, {RED}, DYE_WARNING_ALREADY},
        {"not dyed yet", ITEM, 0, {RED}, DYE_WARNING_NONE},
        {"no item", 0, 0, {RED}, DYE_WARNING_NO_ITEM},
        {"no dye", ITEM, 0, {}, DYE_WARNING_NO_MIX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before opening, because the warning is worked out from the item's flags.
        State().items[ITEM].flags = c.itemFlags;
        // Opened without a dye, so that slot 0 is filled by the loop like the others, and the case
        // with no dyes really has none.
        const u32 dialog = OpenDye(0, c.item);
        for (u32 i = 0; i < c.dyes.size(); ++i) Put(dialog, i, c.dyes[i]);
        EXPECT_EQ(Query(dialog).warning, c.warning);
        // The warning's value is itself the text id. The line is a plain text control, hence the
        // false.
        EXPECT_TRUE(SameText(FrameGetChild(dialog, DYE_CHILD_WARNING), c.warning, false));
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(dialog, DYE_CHILD_APPLY)), c.warning == DYE_WARNING_NONE);
        FrameDestroy(dialog);
    }
}

TEST_F(DyeTest, ColourNumbersOutsideTheTableAreLeftOut) {
    // Eight places, one for each hex digit of a u32.
    u32 colors[8];
    // Fatal, because the next line reads the first colour, which is set only if one was found.
    ASSERT_EQ(GmDyeColors(ODD, colors), 1u);
    EXPECT_EQ(colors[0], 3u);
    EXPECT_EQ(GmDyeColors(TWO_TONE, colors), 2u);
    EXPECT_EQ(GmDyeColors(0, colors), 0u);
}

TEST_F(DyeTest, TheItemLeavingEmptiesThePreviewAndApplySendsTheDyes) {
    u32 dialog = OpenDye(RED, ITEM);
    // The item id is the second number, as in the other uses of this message.
    const u32 moved[4] = {1, ITEM, 0, 0};
    FrameBroadcastMessage(UI_MSG_ITEM_MOVED, (void *)moved, nullptr);
    EXPECT_EQ(Query(dialog).warning, DYE_WARNING_NO_ITEM);
    // The second half needs a dialog that still has its item, and it opens under the same code.
    FrameDestroy(dialog);
    dialog = OpenDye(RED, ITEM);
    // Slot 1 stays empty between the two dyes.
    Put(dialog, 2, BLUE);
    Calls();
    FrameNotifyParent(FrameGetChild(dialog, DYE_CHILD_APPLY), FRAME_NOTIFY_EX, 0, 0);
    const std::vector<std::string> calls = Calls();
    // The dyes follow each other in slot order, and the empty slot 1 leaves no gap or 0 in the
    // request.
    const std::string request =
        "ItemCliDyeMix " + std::to_string(ITEM) + " " + std::to_string(RED) + " " + std::to_string(BLUE);
    // Searched for and not compared as a whole, since other calls may be recorded along with the
    // request.
    EXPECT_NE(std::find(calls.begin(), calls.end(), request), calls.end());
    EXPECT_EQ(FrameGetChild(m_host.View(), (u32)HUD_CODE_DIALOG_FIRST + (u32)DLG_DYE), 0u);
}

TEST_F(DyeTest, ThePictureShowsTheFigureInItsFrameAndTheButtons) {
    const u32 dialog = OpenDye(RED, ITEM);
    // Covers the whole screen so that both sampled corners are inside the picture.
    FrameSetPosition(dialog, {0, 0}, {WIDTH, HEIGHT});
    FrameUpdatePositions();
    const std::vector<u32> px = Draw("hud_dye");
    // The figure's frame (the highlight class's art) at its top-left corner; Cancel's enabled face at its
    // bottom-left.
    EXPECT_TRUE(
        Near(Corner(px, FrameGetChild(dialog, DYE_CHILD_PREVIEW), false, true, 2), GridColor(134698, 0, 0)));
    // GridColor counts rows from the top, so row 2 is the bottom one, while the pixel is taken
    // near y0, the frame's lower edge.
    EXPECT_TRUE(
        Near(Corner(px, FrameGetChild(dialog, DYE_CHILD_CANCEL), false, false, 2), GridColor(134705, 0, 2)));
}

} // namespace gmstylist_test
