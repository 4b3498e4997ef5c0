// On-screen labels: one at a time (a new one fades the old out over 1 s while it waits for its own start),
// the rounded and defaulted times, where the two lines sit, and the map's name by map kind, guild hall and
// holder.
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gmlabel_test {

// Frames of 1/50 s for that many seconds.
void Advance(f32 seconds) {
    // The 0.001 bound absorbs the rounding left by repeated subtraction, so no extra tiny frame
    // runs at the end. The last frame is cut to what remains: 0.05 s runs as 0.02, 0.02 and 0.01.
    for (; seconds > 0.001f; seconds -= 0.02f) HudHost::Step(seconds < 0.02f ? seconds : 0.02f);
}

class LabelTest : public HudTest {
protected:
    void TearDown() override {
        g_uiGameViewSeam.Register(m_viewBefore);
        HudTest::TearDown();
    }
    static const TextCoded *Literal(const char16_t *text) { return TextEncode(8, {TextParamText(7, text)}); }
    // A null sub leaves the second line's text out of the request. The label is then stretched
    // over the whole screen, because the placement test measures against the screen's middle.
    u32 Show(f32 seconds, const char16_t *sub = u"sub", u32 big = 0) {
        const UiMsgShowLabel request{Literal(u"Main"), sub ? Literal(sub) : nullptr, big, seconds,
                                     0xFFFFFFFF};
        const u32 label = GmLabelShow(m_host.View(), 40, request);
        FrameSetPosition(label, {0, 0}, FrameGetScreenSize());
        return label;
    }
    // The fade in is read from the main line's own frame. The fade out runs on the label as a
    // whole, so tests of the end read the label's opacity instead.
    static f32 Main(u32 label) { return FrameGetOpacity(FrameGetChild(label, GM_LABEL_CHILD_MAIN)); }
    static std::string Text(u32 label, u32 code) {
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(label, code), &text);
        return Narrow(text.Ptr());
    }
    // The icon kind every map shows as (the mission row's kind without it).
    void IconKind(u32 kind) {
        // Static because a lambda turned into a plain function pointer can't capture the argument.
        static u32 s_kind;
        s_kind = kind;
        m_viewBefore = g_uiGameViewSeam.Get();
        m_view = *m_viewBefore;
        m_view.gmApiGetMissionIconKind = [](u32) { return s_kind; };
        g_uiGameViewSeam.Register(&m_view);
    }
    // A map with a row: one of the table's.
    static u32 SomeMap(bool holdable) {
        // Starts at 1 so that 0 can mean no match, which callers must check. A row counts as
        // holdable only when both its side threshold and its first value are set; that first value
        // is later the key of the holder's territory.
        for (u32 map = 1; map < 877; ++map) {
            const ConstMissionClientData *row = ConstMissionGetClientData(map);
            if (row && map != GM_LABEL_MAP_NONE && (row->sideThreshold != 0 && row->values[0] != 0) == holdable)
                return map;
        }
        return 0;
    }
    const UiGameViewProcs *m_viewBefore = nullptr;
    UiGameViewProcs m_view{};
};

TEST_F(LabelTest, ANewLabelFadesTheOldOneOutWhileItWaitsForItsStart) {
    const u32 old = Show(4);
    Advance(0.05f);
    EXPECT_GT(Main(old), 0.0f);
    Advance(2);
    EXPECT_NEAR(Main(old), 1.0f, 0.01f);
    // The sub line starts a second after the main one: at 2.05 s it is 1.05 s into its 2 s fade,
    // about 0.53.
    EXPECT_NEAR(FrameGetOpacity(FrameGetChild(old, GM_LABEL_CHILD_SUB)), 0.5f, 0.06f); // 1 s in, over 2 s
    const u32 next = Show(4);
    // The count already leaves out the old label, although its frame lives on until its fade is
    // over.
    EXPECT_EQ(GmLabelCount(), 1u);
    Advance(0.5f);
    ASSERT_TRUE(FrameIsValid(old));
    EXPECT_NEAR(FrameGetOpacity(old), 0.5f, 0.06f);
    // Now 1.1 s after the replacement: the old label's 1 s fade is over, and the new one's main
    // line has just begun to show.
    Advance(0.6f);
    EXPECT_FALSE(FrameIsValid(old));
    EXPECT_TRUE(FrameIsValid(next));
    EXPECT_GT(Main(next), 0.0f);
    GmLabelClearAll();
    EXPECT_EQ(GmLabelCount(), 0u);
}

TEST_F(LabelTest, DurationsAreRoundedAndZeroMeansFourSeconds) {
    struct Case {
        f32 seconds, fadeOutFrom;
    };
    // Zero and negative times both give the default of 4 s; others go to the nearest whole second,
    // so 2.6 holds for 3 s and 2.4 for 2 s.
    const Case cases[] = {{0, 4}, {-1, 4}, {2.6f, 3}, {2.4f, 2}};
    for (const Case &c : cases) {
        const u32 label = Show(c.seconds);
        // Looks 0.1 s before the fade out and again 0.1 s after its start. The label must be gone
        // before the next case, since one still showing would delay its successor's start.
        Advance(c.fadeOutFrom - 0.1f);
        EXPECT_NEAR(FrameGetOpacity(label), 1.0f, 0.001f) << c.seconds;
        Advance(0.2f);
        EXPECT_LT(FrameGetOpacity(label), 1.0f) << c.seconds;
        Advance(2);
        EXPECT_FALSE(FrameIsValid(label)) << c.seconds;
    }
}

TEST_F(LabelTest, TheSubTextSitsBelowTheMainTextAroundTheMiddle) {
    const u32 label = Show(4, u"below", 1);
    Advance(0.1f);
    FrameUpdatePositions();
    const FrameRect main = FrameGetFrameRect(FrameGetChild(label, GM_LABEL_CHILD_MAIN));
    const FrameRect sub = FrameGetFrameRect(FrameGetChild(label, GM_LABEL_CHILD_SUB));
    const f32 h = FrameGetScreenSize().y;
    // The y axis points up, so y0 is a bottom edge: the main line's bottom is one gap above the
    // sub line's top.
    EXPECT_NEAR(main.y0, sub.y1 + GM_LABEL_GAP, 0.01f);
    EXPECT_NEAR(sub.y0, h / 2 - ((main.y1 - main.y0) + (sub.y1 - sub.y0) + GM_LABEL_GAP) / 2, 0.01f);
    EXPECT_NEAR((main.x0 + main.x1) / 2, FrameGetScreenSize().x / 2, 0.5f);
    EXPECT_EQ(Text(label, GM_LABEL_CHILD_SUB), "below");
}

TEST_F(LabelTest, TheMapsNameFollowsTheMapKind) {
    // A map nobody can hold, so that no holder is added to the texts compared below.
    const u32 map = SomeMap(false);
    ASSERT_NE(map, 0u);
    State().mapId = map;
    struct Case {
        u32 mapKind, iconKind;
        const char *sub; // null: no label
    };
    // Icon kind 1 depends on the map kind: no label in a game, "Mission" in an outpost. Kind 3
    // still gets a label, only with an empty sub line, which differs from getting none.
    const Case cases[] = {
        {MISSION_MAP_GAME, 1, nullptr},
        {MISSION_MAP_OUTPOST, 1, "Mission"},
        {MISSION_MAP_GAME, 2, "Explorable area"},
        {MISSION_MAP_OUTPOST, 0, "Town"},
        {MISSION_MAP_OUTPOST, 3, ""},
    };
    for (const Case &c : cases) {
        State().mapKind = c.mapKind;
        IconKind(c.iconKind);
        const u32 label = GmLabelShowMapName(m_host.View());
        EXPECT_EQ(label != 0, c.sub != nullptr) << c.iconKind;
        if (label) {
            Tick(0);
            EXPECT_EQ(Text(label, GM_LABEL_CHILD_SUB), c.sub) << c.iconKind;
            // The name waits 3 s.
            Advance(2.9f);
            EXPECT_EQ(Main(label), 0.0f);
            FrameDestroy(label);
        }
    }
    // The last case's map and icon kinds did give a label, so the 0 here comes from the map id
    // alone.
    State().mapId = GM_LABEL_MAP_NONE;
    EXPECT_EQ(GmLabelShowMapName(m_host.View()), 0u);
}

TEST_F(LabelTest, AGuildHallNamesItsGuildAndAHeldMapItsHolder) {
    State().mapKind = MISSION_MAP_OUTPOST;
    // Red Fox has the tag FOX here but FOXES! in the territory below, so the last check also
    // proves that the holder's tag is taken from the territory and not from this list.
    State().guilds = {{5, u"Iron Owls"}, {6, u"Red Fox"}};
    State().guildTags = {{5, u"OWL"}, {6, u"FOX"}};
    State().mapId = SomeMap(false);
    IconKind(4);
    // Before its guild is known the hall gets no label (logged).
    EXPECT_EQ(GmLabelShowMapName(m_host.View()), 0u);
    State().markedGuild = 5;
    u32 label = GmLabelShowMapName(m_host.View());
    ASSERT_NE(label, 0u);
    Tick(0);
    EXPECT_EQ(Text(label, GM_LABEL_CHILD_SUB), "Iron Owls [OWL]");
    const u32 held = SomeMap(true);
    ASSERT_NE(held, 0u);
    State().mapId = held;
    // The holder comes from the territory its row keys, whose full tag fills its room without a terminator.
    UiGuildTerritory territory{};
    // The name is copied with its terminator, the tag as exactly six characters without one. Code
    // that reads the tag must stop at the field's size.
    memcpy(territory.holderName, u"Red Fox", sizeof(u"Red Fox"));
    memcpy(territory.holderTag, u"FOXES!", 6 * sizeof(wchar));
    State().territories[ConstMissionGetClientData(held)->values[0]] = territory;
    IconKind(2);
    label = GmLabelShowMapName(m_host.View());
    ASSERT_NE(label, 0u);
    Tick(0);
    EXPECT_EQ(Text(label, GM_LABEL_CHILD_SUB), "Explorable area held by Red Fox [FOXES!]");
}

} // namespace gmlabel_test
