// The texts over agents on the HUD bench's stand-in of the game view, whose camera is the identity: an agent at
// (x, y, 98) projects to ((x / 100 + 1) / 2, (y / 100 + 1) / 2) of the 400 x 300 view. Overlap avoidance
// (order, restarts after a move, the right edge), hiding behind the camera, clicks, the name tag's fade and
// measure, the party tag's icon; floating numbers (glyphs, scale, curves, side by side); speech bubbles
// (cleaning, duration and fade, re-filtering).
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "engine/gr/grtrans.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <list>

namespace at_test {

// The size of the view in its own units. Agent inverts the projection with these numbers, so its
// ax and ay are points in this range.
constexpr f32 W = 400, H = 300;

// A member of the avoidance whose box the test sets.
class BoxText : public AtAvoid {
public:
    using AtAvoid::AtAvoid;
    // Copies the box back over the placement, so a pass starts from what the test set and not from
    // where the last pass moved the text. Without this a second AtAvoidUpdate would start from
    // already shifted boxes.
    void Layout() override {
        m_x0 = box.x0, m_y0 = box.y0, m_x1 = box.x1, m_y1 = box.y1;
        m_placedX = m_x0, m_placedY = m_y0;
    }
    FrameRect box{};
};
// The frame's parameter slot owns the BoxText: it is made on create, deleted on destroy and then
// cleared, so FrameDefProc, which runs last, finds no dangling pointer there.
i32 BoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) *hdr.param = new BoxText(hdr.frameId, 0);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        delete (BoxText *)*hdr.param;
        *hdr.param = nullptr;
    }
    return FrameDefProc(hdr, data, out);
}

std::vector<std::pair<u32, u32>> s_targets;
// Starts at a value no test expects. The hover test expects agent 5 and then 0, so a message that
// never came can't pass for either.
u32 s_hover = 0xFFFF;
// Keeps the first two words of a target message as a pair, the second being the agent, and the
// single word of a hover message. Both messages reach it because SetUp registers the frame for
// them.
i32 Listener(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_VIEW_TARGET_AGENT) s_targets.push_back({((u32 *)data)[0], ((u32 *)data)[1]});
    if (hdr.msgId == UI_MSG_AGENT_TEXT_HOVER) s_hover = *(const u32 *)data;
    return FrameDefProc(hdr, data, out);
}

class AtTest : public HudTest {
protected:
    // The camera the game view sets before its pass: the identity.
    static void Camera() {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    }
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base class returns from that function alone, so without this
        // check the set-up would go on over a bench that is not there.
        if (HasFatalFailure()) return;
        Camera();
        AtInitialize();
        // The recorders are shared by all tests of the process, so each test has to start them
        // afresh.
        s_targets.clear();
        s_hover = 0xFFFF;
        m_listener = FrameCreate(0, 0, 0, Listener, nullptr, nullptr);
        FrameRegisterMessage(m_listener, UI_MSG_VIEW_TARGET_AGENT);
        FrameRegisterMessage(m_listener, UI_MSG_AGENT_TEXT_HOVER);
    }
    void TearDown() override {
        FrameDestroy(m_listener);
        // Shutdown takes down texts a test left up, and the two counts then have to be zero. Each
        // test thus also checks that avoidance members and floating numbers are unregistered. The
        // bench itself goes last.
        AtShutdown();
        EXPECT_EQ(AtAvoidCount(), 0u);
        EXPECT_EQ(AtFloatCount(), 0u);
        HudTest::TearDown();
    }
    // An agent whose point 2 units below its position projects to (ax, ay) of the view.
    static void Agent(u32 agent, f32 ax, f32 ay, f32 depth = 100) {
        State().liveAgents.insert(agent);
        // The projection run backwards: view point to the range -1 to 1, then times the depth that
        // the perspective divides by. Agent(6, 100, 150) gives x = (100 / 400 * 2 - 1) * 100 =
        // -50, y = 0 and z = 98. The height is 2 less than the depth because the projected point
        // lies 2 units off the position along z.
        State().views.positions[agent] = {(ax / W * 2 - 1) * depth, (ay / H * 2 - 1) * depth, depth - 2};
    }
    static const TextCoded *Literal(const wchar *text) {
        // A list never moves its elements, so the pointers handed out stay valid as more texts are
        // added. A growing vector could move them and leave earlier tags with dangling text. The
        // texts live until the process ends.
        static std::list<std::u16string> s_kept;
        const TextCoded *coded = TextEncode(8, {TextParamText(7, text)});
        s_kept.emplace_back(coded);
        return s_kept.back().c_str();
    }
    u32 NameTag(u32 agent, const wchar *name, const wchar *description = nullptr, u32 background = 1) {
        // The description has three forms: null for none, an empty string passed on as it is, and
        // otherwise encoded text. The empty form must stay apart from null, since
        // AnEmptyDescriptionAddsOnlyOne tests it.
        GmViewNameTag tag{agent, background, 1, Literal(name), 0, 0, 0, 0,
                          description ? (description[0] ? Literal(description) : u"") : nullptr, 0, 0};
        const u32 id = FrameCreate(m_host.View(), 256, 0x3000000 + agent, AtNameProc, &tag, nullptr);
        Settle();
        return id;
    }
    // The cast holds because BoxProc has already made a BoxText while the frame was being created.
    // The box is set after that, so it first counts in the next AtAvoidUpdate.
    u32 Box(u32 code, FrameRect box) {
        const u32 id = FrameCreate(m_host.View(), 0, code, BoxProc, nullptr, nullptr);
        ((BoxText *)AtFind(id))->box = box;
        return id;
    }
    // Texts decode, frames lay out, the pass runs.
    static void Settle() {
        // Positions are updated after the pass, so a size that changes there is seen by the pass
        // of the next round; one round would not be enough for that. The camera is set again
        // before each pass because the projection depends on it. The three rounds take 0.03 s of
        // frame time.
        for (int i = 0; i < 3; ++i) {
            Tick(0.01f);
            Camera();
            AtAvoidUpdate();
            FrameUpdatePositions();
        }
    }
    // The reference points into the live text, so it shows later changes without a new lookup, but
    // it ends with the frame. Don't read it once the frame has been destroyed.
    static const AtBase &Text(u32 frame) { return *AtFind(frame); }
    // Sends the update message alone, with an exact step and no placement pass, so the tests of
    // the floating numbers can name the very time at which a curve is read.
    static void Update(f32 seconds) {
        FrameUpdateData update{seconds, seconds, nullptr};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    }
    u32 m_listener = 0;
};

// ---- Avoidance ----------------------------------------------------------------------------------------

TEST_F(AtTest, EqualCentresPutTheLaterAbove) {
    const u32 a = Box(1, {100, 100, 200, 120}), b = Box(2, {100, 100, 200, 120});
    AtAvoidUpdate();
    FrameUpdatePositions();
    EXPECT_EQ(Text(a).m_y0, 100);
    // y grows upwards: the second box, 20 high, goes from 100 to 120, the top edge of the first.
    EXPECT_EQ(Text(b).m_y0, 120);
    EXPECT_EQ(FrameGetFrameRect(b).y0, 120);
    EXPECT_EQ(AtAvoidCount(), 2u);
}

TEST_F(AtTest, AMovedTextIsTestedAgainAgainstTheEarlierOnes) {
    // B overlaps A and moves above it; C misses B's new place but overlaps A, moves above A, and then
    // overlaps B, so it moves on above B.
    Box(1, {100, 100, 200, 120});
    const u32 b = Box(2, {180, 102, 260, 122});
    // C is 14 high. At 105 to 119 it misses B, now at 120 to 140, but hits A and goes to 120 to
    // 134. There it shares x 180 to 190 with B, so it ends at 140 to 154. A single run over the
    // earlier texts that met B before A would leave it on top of B.
    const u32 c = Box(3, {120, 105, 190, 119});
    AtAvoidUpdate();
    EXPECT_EQ(Text(b).m_y0, 120);
    EXPECT_EQ(Text(c).m_y0, 140);
    EXPECT_EQ(Text(c).m_y1, 154);
    // The next frame starts from the boxes again (the other sorted list).
    AtAvoidUpdate();
    EXPECT_EQ(Text(c).m_y0, 140);
}

TEST_F(AtTest, ATagKeepsInsideTheViewAndHidesBehindTheCamera) {
    // A tag is centred on its agent, so at x = 399 about half of it would stick out of the view.
    // It is pushed back until its right edge is at 399; the agent at x = 1 tests the same on the
    // left.
    Agent(5, 399, 150);
    const u32 tag = NameTag(5, u"Ann");
    EXPECT_FLOAT_EQ(Text(tag).m_x1, W - 1);
    EXPECT_TRUE(FrameIsShown(tag));
    Agent(6, 1, 150);
    const u32 left = NameTag(6, u"Bob");
    EXPECT_FLOAT_EQ(Text(left).m_x0, 1);
    // Behind the camera: hidden; in front again: back.
    State().views.positions[5][2] = -50;
    // With z at -50 the projected point has depth -48, behind the camera. Hiding is decided during
    // the pass, so the tag needs a settle before it can be checked.
    Settle();
    EXPECT_FALSE(FrameIsShown(tag));
    EXPECT_TRUE(Text(tag).IsHidden());
    Agent(5, 200, 150);
    Settle();
    EXPECT_TRUE(FrameIsShown(tag));
    // Far from both edges nothing is clamped, so the tag is centred on the agent again.
    EXPECT_NEAR((Text(tag).m_x0 + Text(tag).m_x1) / 2, 200, 0.01);
    // A gone agent hides its tag too.
    State().liveAgents.erase(5);
    // The position is left in place, so it is the missing live agent that hides the tag. The frame
    // itself still exists.
    Settle();
    EXPECT_FALSE(FrameIsShown(tag));
}

TEST_F(AtTest, OnlyTheNameLineTakesClicks) {
    Agent(5, 200, 150);
    const u32 tag = NameTag(5, u"Ann", u"Merchant of the outpost");
    const FrameRect frame = FrameGetClientRect(tag);
    const FrameRect name = FrameGetFrameRect(FrameGetChild(tag, AT_NAME_CHILD_NAME));
    const f32 w = frame.x1 - frame.x0, h = frame.y1 - frame.y0;
    // The result starts at 1, so a miss shows only if the tag really writes 0. The message goes
    // straight to the tag, without the routing of real mouse input. In these coordinates the name
    // line is at the high end of y and the description at the low end.
    auto hit = [&](f32 x, f32 y) {
        i32 result = 1;
        FrameMsgHitTest test{{x, y}, w, h, &result};
        FrameMsgSend(FrameFromId(tag), FRAME_MSG_HIT_TEST, &test, nullptr);
        return result;
    };
    EXPECT_EQ(hit(3, h - 2), 1);
    EXPECT_EQ(hit(3, 2), 0); // the description line
    // Makes sure the description really takes up room; otherwise the point at y = 2 could lie in
    // the name line and the miss above would prove nothing.
    EXPECT_GT(h, name.y1 - name.y0 + 10);
    FrameMouseMsg press{0, 0, 3, h - 2, 1, 1, 0};
    FrameMsgSend(FrameFromId(tag), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    // The same press flagged as a double click is reported with 3 instead of 2 in the first word,
    // and with the same agent.
    press.doubleClick = 1;
    FrameMsgSend(FrameFromId(tag), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(s_targets, (std::vector<std::pair<u32, u32>>{{2, 5}, {3, 5}}));
    // The hover state is passed in the pointer value itself, not behind it. Entering reports the
    // tag's agent, leaving reports agent 0.
    FrameMsgSend(FrameFromId(tag), FRAME_MSG_MOUSE_HOVER, (void *)1, nullptr);
    EXPECT_EQ(s_hover, 5u);
    FrameMsgSend(FrameFromId(tag), FRAME_MSG_MOUSE_HOVER, (void *)0, nullptr);
    EXPECT_EQ(s_hover, 0u);
}

TEST_F(AtTest, TheNameTagFadesWithDistanceUnlessThePreferenceSaysNot) {
    // The argument is the squared distance, which is why the tests multiply each distance by
    // itself.
    EXPECT_FLOAT_EQ(AtNameFadeOpacity(1000.0f * 1000), 1);
    EXPECT_FLOAT_EQ(AtNameFadeOpacity(2000.0f * 2000), 0.83125f);
    EXPECT_FLOAT_EQ(AtNameFadeOpacity(5000.0f * 5000), 0.55f);
    Agent(5, 200, 150);
    // The eye is moved 2000 units along x alone, so the squared distance is 4,000,000, the second
    // case above. The camera transforms are separate from the eye, so the tag keeps its place in
    // the view.
    State().views.eye[0] = State().views.positions[5][0] - 2000;
    State().views.eye[1] = State().views.positions[5][1];
    State().views.eye[2] = State().views.positions[5][2];
    PrefSetFlag(AT_PREF_FLAG_NO_FADE, 0);
    const u32 tag = NameTag(5, u"Ann");
    EXPECT_NEAR(FrameGetOpacity(tag), 0.83125f, 1e-5);
    // The opacity is read straight after the preference changes, with no tick between: the tag has
    // to react to the change itself and not wait for its next update.
    PrefSetFlag(AT_PREF_FLAG_NO_FADE, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(tag), 1);
    // A later update must not bring the fade back while the flag is set.
    Step(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(tag), 1);
    PrefSetFlag(AT_PREF_FLAG_NO_FADE, 0);
    EXPECT_NEAR(FrameGetOpacity(tag), 0.83125f, 1e-5);
}

TEST_F(AtTest, AnEmptyDescriptionAddsOnlyOne) {
    Agent(5, 200, 150);
    const u32 plain = NameTag(5, u"Ann", u"");
    const FrameVec2 name = FrameMeasureUnbounded(FrameGetChild(plain, AT_NAME_CHILD_NAME));
    const FrameVec2 tag = FrameMeasureUnbounded(plain);
    // An empty description leaves its child in place but hidden, and neither its line height nor
    // the gap of 5 is added.
    EXPECT_FLOAT_EQ(tag.y, name.y + 1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plain, AT_NAME_CHILD_DESCRIPTION)));
    // A description adds its height and a gap of 5.
    Agent(6, 100, 150);
    const u32 described = NameTag(6, u"Ann", u"Merchant");
    const FrameVec2 line = FrameMeasureUnbounded(FrameGetChild(described, AT_NAME_CHILD_DESCRIPTION));
    // The name height measured on the first tag can be used here because both tags carry the same
    // name.
    EXPECT_FLOAT_EQ(FrameMeasureUnbounded(described).y, name.y + line.y + 5 + 1);
    // The status bit of the agent's flags follows its message.
    u32 flags[3] = {6, 0x80000000u, 0x80000000u};
    FrameSendMessage(described, UI_MSG_AGENT_STATUS_FLAGS, flags, nullptr); // the view forwards it
    EXPECT_TRUE(Text(described).m_flags & AT_FLAG_KIND);
}

TEST_F(AtTest, APartyOfFourShowsTheIconRightOfTheCount) {
    // The party names player 40, not an agent. This entry leads from the player to agent 5, over
    // whose head the tag is placed, so it is filled before the tag is made.
    State().playerAgents[40] = 5;
    Agent(5, 200, 150);
    AtPartyCreate party{40, 4, 0xFF00FFFF};
    const u32 tag = FrameCreate(m_host.View(), 256, 0x4000000 + 5, AtPartyProc, &party, nullptr);
    Settle();
    const u32 count = FrameGetChild(tag, AT_PARTY_CHILD_COUNT), icon = FrameGetChild(tag, AT_PARTY_CHILD_ICON);
    ASSERT_TRUE(count && icon);
    EXPECT_EQ(FrameGetChild(tag, AT_PARTY_CHILD_CAPTION), 0u);
    // The icon may begin exactly at the right edge of the count but must not overlap it.
    EXPECT_GE(FrameGetFrameRect(icon).x0, FrameGetFrameRect(count).x1);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(icon).x1 - FrameGetFrameRect(icon).x0, 16);
    TArray<wchar> text;
    CtlTextGetDecodedText(count, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"4");
    // Anchored 12 units above the head, with a background and clicks.
    EXPECT_EQ(Text(tag).m_flags & (AT_FLAG_ABOVE_HEAD | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE),
              AT_FLAG_ABOVE_HEAD | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE);
    // A lone player gets the caption instead.
    AtPartyCreate lone{40, 1, 0xFFFFFFFF};
    // The code ends in 6 although the player is the same, since the first tag is still up under
    // the same parent. The children exist as soon as the frame is created, so no settle is needed
    // to look for them.
    const u32 caption = FrameCreate(m_host.View(), 256, 0x4000000 + 6, AtPartyProc, &lone, nullptr);
    EXPECT_NE(FrameGetChild(caption, AT_PARTY_CHILD_CAPTION), 0u);
    EXPECT_EQ(FrameGetChild(caption, AT_PARTY_CHILD_ICON), 0u);
}

TEST_F(AtTest, ShutdownTakesTheTextsStillUp) {
    Agent(5, 200, 150);
    const u32 tag = NameTag(5, u"Ann");
    ASSERT_EQ(AtAvoidCount(), 1u);
    AtShutdown();
    EXPECT_FALSE(FrameIsValid(tag));
    EXPECT_EQ(AtAvoidCount(), 0u);
    // TearDown shuts the texts down once more, so they are initialised again to keep the calls
    // paired.
    AtInitialize();
}

// ---- Floating numbers ---------------------------------------------------------------------------------

std::vector<u32> Glyphs(i32 value) {
    // Room for the longest i32: a sign and the ten digits of 2147483648.
    u32 glyphs[11];
    const u32 n = AtFloatNumberGlyphs(value, glyphs);
    return std::vector<u32>(glyphs, glyphs + n);
}

TEST_F(AtTest, NumbersAreSignAndDigits) {
    EXPECT_EQ(Glyphs(-150), (std::vector<u32>{AT_FLOAT_GLYPH_MINUS, 1, 5, 0}));
    // Zero is one digit without a sign.
    EXPECT_EQ(Glyphs(0), (std::vector<u32>{0}));
    EXPECT_EQ(Glyphs(7), (std::vector<u32>{AT_FLOAT_GLYPH_PLUS, 7}));
    EXPECT_EQ(Glyphs(123456), (std::vector<u32>{AT_FLOAT_GLYPH_PLUS, 1, 2, 3, 4, 5, 6}));
    // The magnitude 2147483648 is one more than an i32 can hold, so negating the value as an i32
    // would overflow. This case guards the digits against that.
    EXPECT_EQ(Glyphs(INT_MIN), (std::vector<u32>{AT_FLOAT_GLYPH_MINUS, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}));
    // The digit art by kind and sign.
    EXPECT_EQ(AtFloatDigitArt(0, 5, 0), AT_ART_DIGITS_HEAL);
    EXPECT_EQ(AtFloatDigitArt(0, -5, 0), AT_ART_DIGITS_DAMAGE);
    EXPECT_EQ(AtFloatDigitArt(2, -5, 0), AT_ART_DIGITS_KIND2);
    EXPECT_EQ(AtFloatDigitArt(7, 5, 0), AT_ART_DIGITS_OTHER);
    State().liveAgents.insert(9);
    State().allegiances[9] = 3;
    // Kind and value are those of the damage case above; the agent's allegiance alone turns the
    // art into the foe's.
    EXPECT_EQ(AtFloatDigitArt(0, -5, 9), AT_ART_DIGITS_FOE);
}

TEST_F(AtTest, TheCurvesPeakAndSettle) {
    EXPECT_FLOAT_EQ(AtFloatDuration(0), 1.25f);
    EXPECT_FLOAT_EQ(AtFloatDuration(2), 1.25f);
    // Damage: up to 1.2301 by 0.08 s, then 0.88414.
    EXPECT_NEAR(AtFloatTrack(1, 0, 0.07879f), 1.2301f, 1e-5);
    // The arguments are the kind, the track and the time in seconds. Track 0 is the scale, as
    // ANumbersScaleWidthAndDrift shows, and track 1 the opacity.
    EXPECT_NEAR(AtFloatTrack(1, 0, 0.5f), 0.88414f, 1e-5);
    EXPECT_NEAR(AtFloatTrack(1, 1, 1.185f), 0.5f, 0.05);
    // Healing keeps its scale and is opaque from 0.42 s.
    EXPECT_FLOAT_EQ(AtFloatTrack(0, 0, 0.3f), 0.7574f);
    EXPECT_LT(AtFloatTrack(0, 1, 0.2f), 0.5f);
    EXPECT_GE(AtFloatTrack(0, 1, 0.5f), 1); // the update clamps it to 1
    // 0.625 s is half of the 1.25 s duration.
    EXPECT_NEAR(AtFloatTrack(0, 2, 0.625f), 96.051f, 1e-3); // linear
}

TEST_F(AtTest, ANumbersScaleWidthAndDrift) {
    PrefSetValue(AT_PREF_VALUE_FLOATER_SCALE, 100);
    Agent(5, 200, 150);
    // The eye sits on the agent, so the distance is zero and the near scale applies.
    State().views.eye[0] = State().views.positions[5][0];
    State().views.eye[1] = State().views.positions[5][1];
    State().views.eye[2] = State().views.positions[5][2];
    GameMsgAgentFloat msg{5, 0, nullptr, 0, 0, 0, 0, 0, 0, -150};
    const u32 number = FrameCreate(m_host.View(), 0, 0x1000000 + 5, AtModelNumberProc, &msg, nullptr);
    const AtBase &text = Text(number);
    EXPECT_NEAR(text.m_scale, 1.65f, 1e-5);                  // near: 1.5 x 1.1
    // -150 is drawn as a minus and three digits, so the width is 64 * 1.65 = 105.6.
    EXPECT_NEAR(text.m_x1 - text.m_x0, 64 * 1.65f, 1e-3);     // 4 glyphs of 16
    EXPECT_EQ(AtFloatCount(), 1u);
    Update(0.07879f);
    EXPECT_NEAR(text.m_scale, 1.2301f * 1.65f, 1e-4);
    // The steps add up: 0.57879 s now, where the scale has settled, and 1.37879 s after the next,
    // beyond the duration. The text reference must not be used after that.
    Update(0.5f);
    EXPECT_NEAR(text.m_scale, 0.88414f * 1.65f, 1e-4);
    Update(0.8f); // past 1.25 s: gone
    EXPECT_FALSE(FrameIsValid(number));
    EXPECT_EQ(AtFloatCount(), 0u);
    // A far agent's numbers keep at least half size.
    State().views.eye[0] -= 100000;
    const u32 far = FrameCreate(m_host.View(), 0, 0x1000000 + 5, AtModelNumberProc, &msg, nullptr);
    EXPECT_FLOAT_EQ(Text(far).m_scale, 0.5f);
}

TEST_F(AtTest, TwoNumbersEndUpSideBySide) {
    PrefSetValue(AT_PREF_VALUE_FLOATER_SCALE, 100);
    Agent(5, 200, 150);
    GameMsgAgentFloat msg{5, 0, nullptr, 0, 0, 0, 0, 0, 0, 25};
    const u32 first = FrameCreate(m_host.View(), 0, 0x1000000 + 5, AtModelNumberProc, &msg, nullptr);
    const u32 second = FrameCreate(m_host.View(), 0, 0x1000001 + 5, AtModelNumberProc, &msg, nullptr);
    const AtBase &a = Text(first), &b = Text(second);
    // Either side is accepted; what counts is that the two don't overlap.
    EXPECT_TRUE(a.m_x1 <= b.m_x0 || b.m_x1 <= a.m_x0);
    // The first not laid out yet (its agent off screen): the second goes right by its width and 10.
    GameMsgAgentFloat offScreen{77, 0, nullptr, 0, 0, 0, 0, 0, 0, 25};
    // Agent 77 was never added to the bench, so its number has no place on screen yet is still
    // counted among the floating numbers.
    FrameCreate(m_host.View(), 0, 0x1000000 + 77, AtModelNumberProc, &offScreen, nullptr);
    FrameDestroy(first);
    FrameDestroy(second);
    Tick(0);
    // Makes sure that the number of agent 77 is the one neighbour the next number meets.
    ASSERT_EQ(AtFloatCount(), 1u);
    const u32 next = FrameCreate(m_host.View(), 0, 0x1000001 + 5, AtModelNumberProc, &msg, nullptr);
    const AtBase &c = Text(next);
    // With no placed neighbour to measure against, the new number uses its own width: +25 is three
    // glyphs, so 48 times the scale, and then 10 more.
    EXPECT_NEAR(c.m_offsetX, (c.m_x1 - c.m_x0) + 10, 1e-3);
}

TEST_F(AtTest, AFloatingTextRisesFadesAndGoes) {
    Agent(5, 200, 150);
    GameMsgAgentFloatNumber msg{5, 2, Literal(u"Miss"), 0xFFFFFF00, 0, 1};
    const u32 text = FrameCreate(m_host.View(), 0, 0x1000000 + 5, AtFloatProc, &msg, nullptr);
    Settle();
    EXPECT_FLOAT_EQ(Text(text).m_offsetY, -15);
    // From -15 the text rises 0.5 * 40 = 20, to 5.
    Update(0.5f); // fast: 40 pixels a second
    EXPECT_FLOAT_EQ(Text(text).m_offsetY, 5);
    // Another 32 pixels make 52 travelled, over the limit of 50. The distance counts from the
    // start at -15: the offset itself would be just 37.
    Update(0.8f); // past 50 pixels
    EXPECT_FALSE(FrameIsValid(text));
}

// ---- Speech -------------------------------------------------------------------------------------------

std::u16string Clean(const std::u16string &text, bool shortText, u32 level = 0) {
    TArray<wchar> buffer;
    // The count takes in the terminator, since the buffer is cleaned in place and read back as a
    // terminated string.
    buffer.Copy(text.c_str(), (u32)text.size() + 1);
    AtSpeechClean(&buffer, level, shortText);
    return buffer.Ptr();
}

TEST_F(AtTest, SpeechCleaning) {
    // A cut text keeps 28 characters and gets three dots, 31 in all, so a text of 31 characters is
    // left whole even when short text is asked for.
    const std::u16string forty(40, u'a'), thirtyOne(31, u'b');
    // A bracketed link loses its part after the semicolon, but only if both sides hold something:
    // [;x] and [a;] stay as they are. Paragraph tags are removed up to the first other tag; from
    // there on the text is kept, so the last tag in a<p>b<i>c<p> survives.
    const struct {
        std::u16string in;
        bool shortText;
        std::u16string out;
    } cases[] = {
        {u"Hi [Fire Build;abc]", false, u"Hi [Fire Build]"},
        {u"[a;b] and [c;d]!", false, u"[a] and [c]!"},
        {u"[;x]", false, u"[;x]"},
        {u"[a;]", false, u"[a;]"},
        {u"one<p>two<p>", false, u"onetwo"},
        {u"a<p>b<i>c<p>", false, u"ab<i>c<p>"},
        {forty, true, std::u16string(28, u'a') + u"..."},
        {forty, false, forty},
        {thirtyOne, true, thirtyOne},
        {u"", true, u""},
    };
    for (const auto &c : cases) EXPECT_EQ(Clean(c.in, c.shortText), c.out) << Narrow(c.in.c_str());
    // Set after the loop, so the cases above run without a censored word. The filter puts one dash
    // for each letter and so keeps the length.
    State().censored = {u"darn"};
    EXPECT_EQ(Clean(u"oh darn", false), u"oh ----");
}

TEST_F(AtTest, ABubbleStaysByItsLengthThenFades) {
    Agent(5, 200, 150);
    // The zero after the text leaves the duration to the length; the next test puts 3000 there for
    // a fixed 3 s.
    const GmViewSpeech speech{5, Literal(u"abcdefghijklmnopqrst"), 0, 0}; // 20 characters: 2.5 s
    const u32 bubble = FrameCreate(m_host.View(), 0, 0x2000000 + 5, AtMonologProc, (void *)&speech, nullptr);
    // The bubble stays hidden until its text is decoded and a pass has placed it. One round is run
    // by hand instead of Settle, so that just 0.01 s has gone by.
    EXPECT_FALSE(FrameIsShown(bubble));
    Tick(0.01f);
    Camera();
    AtAvoidUpdate();
    EXPECT_TRUE(FrameIsShown(bubble));
    EXPECT_EQ(std::u16string(AtMonologGetText(bubble)), u"abcdefghijklmnopqrst");
    // 2.41 s in all, still short of 2.5, so the bubble is opaque. The next tick takes it past that
    // to 2.61 s.
    Tick(2.4f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1);
    Tick(0.2f);
    Tick(0.5f);
    // The bounds are wide because the check is that the fade is under way, not its exact value at
    // this time.
    EXPECT_GT(FrameGetOpacity(bubble), 0.2f);
    EXPECT_LT(FrameGetOpacity(bubble), 0.8f);
    Tick(0.7f);
    Tick(0.1f);
    // After 3.91 s in all the fade is over and the bubble has destroyed its own frame.
    EXPECT_FALSE(FrameIsValid(bubble));
}

TEST_F(AtTest, AFilterChangeRefiltersTheSource) {
    Agent(5, 200, 150);
    State().censored = {u"darn"};
    const GmViewSpeech speech{5, Literal(u"oh darn it"), 3000, 1};
    const u32 bubble = FrameCreate(m_host.View(), 0, 0x2000000 + 5, AtMonologProc, (void *)&speech, nullptr);
    Tick(0.01f);
    EXPECT_EQ(std::u16string(AtMonologGetText(bubble)), u"oh ---- it");
    State().censored.clear();
    u32 level = 1;
    // The dashes can't be turned back into letters, so the bubble has to filter its kept source
    // text again. The new text is there right after the broadcast, without a tick.
    FrameBroadcastMessage(UI_MSG_CUSTOMIZE_CHANGED, &level, nullptr);
    EXPECT_EQ(std::u16string(AtMonologGetText(bubble)), u"oh darn it");
    // A fixed duration: 3 s, whatever the length.
    Tick(2.9f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1);
    // The total goes from 2.91 s to 3.11 s, past the fixed 3 s, and the tick after it runs into
    // the fade.
    Tick(0.2f);
    Tick(0.5f);
    EXPECT_LT(FrameGetOpacity(bubble), 1);
}

} // namespace at_test
