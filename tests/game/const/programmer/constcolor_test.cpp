// Colour cells, hue shifts, the hair and skin cells by race, guild colours and team colours.
#include "game/const/programmer/constcolor.h"

#include "game/const/constcolorhair.h"
#include "game/const/constcolorskin.h"
#include "game/const/constdefs.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace constcolor_test {

namespace {

// Checks how packed colours become usable ones. A cell of five bytes unpacks into a shift of five
// floats or converts to three colour bytes, and a guild colour packs an id and a brightness into
// one byte that can also be unpacked straight into a shift. The remaining tests cover team colours
// and the blocks of hair and skin cells chosen by race, sex and profession. No state passes
// between the tests, and float results are compared with a tolerance where arithmetic is involved.
constexpr float PI = 3.14159265f;

TEST(ConstColor, CellToShift) {
    ConstColorShift shift;
    // Each byte has its own scale: (b - 128) / 255, b / 64, b * 2 * PI / 256, b / 64 and b / 128.
    // So 128 and 64 give the neutral 0 and 1, and a hue byte of 128 is half a turn.
    ConstColorUnpackShift({{128, 64, 128, 64, 128}}, &shift);
    EXPECT_FLOAT_EQ(shift.v[0], 0.0f);
    EXPECT_FLOAT_EQ(shift.v[1], 1.0f);
    EXPECT_FLOAT_EQ(shift.v[2], PI);
    EXPECT_FLOAT_EQ(shift.v[3], 1.0f);
    EXPECT_FLOAT_EQ(shift.v[4], 1.0f);
    ConstColorUnpackShift({{0, 255, 255, 0, 255}}, &shift);
    EXPECT_FLOAT_EQ(shift.v[0], -128.0f / 255.0f);
    EXPECT_FLOAT_EQ(shift.v[1], 255.0f / 64.0f);
    // The hue is divided by 256, not 255, so byte 255 stops one step short of a full turn and
    // doesn't coincide with byte 0.
    EXPECT_FLOAT_EQ(shift.v[2], 255.0f * 2 * PI / 256.0f);
    EXPECT_FLOAT_EQ(shift.v[3], 0.0f);
    EXPECT_FLOAT_EQ(shift.v[4], 255.0f / 128.0f);
}

TEST(ConstColor, HueShiftFromSignedBytes) {
    f32 out[3];
    // Hue counts 100 to a full turn, so 25 is a quarter. The other two are percentages added to 1:
    // 10 gives 1.1 and -10 gives 0.9.
    ConstColorUnpackHueShift(25, 10, -10, out);
    EXPECT_FLOAT_EQ(out[0], PI / 2);
    EXPECT_FLOAT_EQ(out[1], 1.1f);
    EXPECT_FLOAT_EQ(out[2], 0.9f);
    ConstColorUnpackHueShift(-50, -100, 0, out); // a negative hue turns once round
    // -50 is minus half a turn; adding 2 * PI gives PI.
    EXPECT_FLOAT_EQ(out[0], PI);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
}

TEST(ConstColor, CellToRgbStoresBlueGreenRed) {
    struct Case {
        ConstColorCell cell;
        u8 bgr[3];
    } cases[] = {
        // Hue 0, saturation 32 / 64, lightness 0 / 510 + 0.25: red 0.375, green and blue 0.125.
        {{{0, 0, 0, 32, 0}}, {32, 32, 96}},
        // Saturation above 64 / 64 counts as 1; lightness 255 / 510 + 0.25 = 0.75.
        {{{0, 0, 0, 200, 255}}, {128, 128, 255}},
        // Full saturation at lightness 0.25: red 0.5, rounded to the even 128.
        {{{0, 0, 0, 64, 0}}, {0, 0, 128}},
        // No saturation: grey of the lightness.
        {{{9, 9, 170, 0, 128}}, {128, 128, 128}},
    };
    // In the last case lightness is 128 / 510 + 0.25, about 0.501, and times 255 that is 127.75,
    // rounded to 128. With saturation 0 the hue byte 170 has no effect.
    for (const Case &c : cases) {
        u8 bgr[3];
        ConstColorCellToRgb(c.cell, bgr);
        EXPECT_EQ(bgr[0], c.bgr[0]);
        EXPECT_EQ(bgr[1], c.bgr[1]);
        EXPECT_EQ(bgr[2], c.bgr[2]);
    }
}

TEST(ConstColor, GuildColoursPackIntoOneByte) {
    for (u32 id = 0; id < COLOR_COUNT_GUILD; ++id) {
        for (u32 brightness = 0; brightness < COLOR_COUNT_GUILD_BRIGHTNESS; ++brightness) {
            u32 packed = ConstColorPackGuild({id, brightness});
            // Brightness takes the low four bits and the id the bits above: colour 3 at brightness
            // 5 packs to 53.
            EXPECT_EQ(packed, id * 16 + brightness);
            ConstColorGuild back = ConstColorUnpackGuild(packed);
            EXPECT_EQ(back.colorId, id);
            EXPECT_EQ(back.brightness, brightness);
        }
    }
    TestExpectAssertion(
        [] {
            ConstColorPackGuild({COLOR_COUNT_GUILD, 0});
        },
        "colorGuild.colorId < COLOR_COUNT_GUILD");
    // The bound keeps packed values unique: brightness 16 of colour 0 would give 16, the same as
    // colour 1 at brightness 0.
    TestExpectAssertion(
        [] {
            ConstColorPackGuild({0, COLOR_COUNT_GUILD_BRIGHTNESS});
        },
        "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    TestExpectAssertion([] { ConstColorUnpackGuild(256); },
                        "packed < COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS");
}

TEST(ConstColor, GuildShiftTakesItsBrightnessFromTheColoursRange) {
    ConstColorShift shift;
    ConstColorGetGuildShift({0, 0}, &shift);
    EXPECT_FLOAT_EQ(shift.v[0], -0.4f);
    EXPECT_FLOAT_EQ(shift.v[1], 1.0f);
    EXPECT_FLOAT_EQ(shift.v[2], 0.0f);
    EXPECT_FLOAT_EQ(shift.v[3], 1.0f);
    EXPECT_FLOAT_EQ(shift.v[4], 1.0f);
    ConstColorGetGuildShift({0, 15}, &shift);
    EXPECT_FLOAT_EQ(shift.v[0], 0.4f);
    // Packed 6 is colour 0 at brightness 6. Its range of -0.4 to 0.4 is covered in 15 steps, so
    // the result is -0.4 + 0.32 = -0.08.
    ConstColorUnpackGuildShift(6, &shift);
    EXPECT_NEAR(shift.v[0], -0.4f + 0.8f * 6 / 15, 1e-6f);
    // Every colour's steps run from its low to its high end.
    for (u32 id = 0; id < COLOR_COUNT_GUILD; ++id) {
        ConstColorShift low, high;
        ConstColorGetGuildShift({id, 0}, &low);
        ConstColorGetGuildShift({id, 15}, &high);
        // Equal ends are allowed, so a colour may have a range that brightness doesn't change.
        EXPECT_LE(low.v[0], high.v[0]) << id;
        // Brightness moves the first component alone; the other four must be identical at both
        // ends.
        for (u32 k = 1; k < 5; ++k) EXPECT_EQ(low.v[k], high.v[k]) << id;
    }
}

TEST(ConstColor, TeamColoursAboveSevenCountAsSeven) {
    const u32 argb[] = {0xFF0000FF, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF00FF00, 0xFF606060};
    const u32 light[] = {0xFF99CCFF, 0xFFFF9999, 0xFFFFFF99, 0xFF99FFFF, 0xFFFF99FF, 0xFF99FF99, 0xFFCCCCCC};
    for (u32 team = 1; team <= 9; ++team) {
        // Teams count from 1 and the arrays from 0. Teams 7, 8 and 9 all give k = 6, the last
        // entry.
        u32 k = (team < 7 ? team : 7) - 1;
        EXPECT_EQ(ConstColorGetTeamArgb(team), argb[k]) << team;
        EXPECT_EQ(ConstColorGetTeamLightArgb(team), light[k]) << team;
        EXPECT_EQ(ConstColorGetTeamName(team), 2174 + k) << team;
        EXPECT_EQ(ConstColorGetTeamShift(team), ConstColorGetTeamShift(k + 1));
    }
    EXPECT_EQ(ConstColorGetTeamArgb(0xFFFFFFFF), argb[6]);
    // Too high a team is clamped, but 0 is refused, since no entry stands for it.
    TestExpectAssertion([] { ConstColorGetTeamArgb(0); }, "team");
}

TEST(ConstColor, HairAndSkinCellsByRaceAndProfession) {
    struct Case {
        const ConstColorCell *(*get)(u32 race, u32 sex, u32 profession, u32 *count);
        // first is the distance from the cells of race 0, profession 1, of the same sex. The
        // blocks follow each other: hair of race 0, profession 6 starts at 39 with 10 cells, and
        // race 1 begins at 49.
        u32 race, profession, first, count;
    } cases[] = {
        {ConstColorHairGet, 0, 1, 0, 8},     {ConstColorHairGet, 0, 6, 39, 10},
        {ConstColorHairGet, 1, 1, 49, 8},    {ConstColorHairGet, 1, 8, 106, 7},
        {ConstColorHairGet, 2, 1, 113, 16},  {ConstColorHairGet, 2, 9, 209, 16},
        {ConstColorHairGet, 2, 10, 225, 16}, {ConstColorHairGet, 3, 1, 241, 2},
        {ConstColorHairGet, 0, 7, 0, 0},     {ConstColorSkinGet, 0, 3, 15, 7},
        {ConstColorSkinGet, 1, 1, 44, 7},    {ConstColorSkinGet, 1, 8, 88, 7},
        {ConstColorSkinGet, 2, 1, 95, 8},    {ConstColorSkinGet, 2, 10, 151, 8},
        {ConstColorSkinGet, 3, 1, 159, 2},
    };
    for (const Case &c : cases) {
        for (u32 sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            u32 count = 99, base = 0;
            // Fetches the start that distances are measured from; base only receives a count that
            // isn't used.
            const ConstColorCell *first = c.get(0, sex, 1, &base);
            const ConstColorCell *cells = c.get(c.race, sex, c.profession, &count);
            EXPECT_EQ(count, c.count) << c.race << " " << c.profession;
            // A combination without cells has to report 0, and its pointer isn't compared because
            // nothing is expected of it.
            if (!c.count) continue;
            // Subtracting pointers is defined only inside one array, so the cells of all races for
            // one sex have to lie in the same array.
            EXPECT_EQ(cells - first, (std::ptrdiff_t)c.first) << c.race << " " << c.profession;
        }
    }
    // The two sexes have cells of their own.
    u32 count;
    EXPECT_NE(ConstColorHairGet(0, 0, 1, &count), ConstColorHairGet(0, 1, 1, &count));
    TestExpectAssertion([] { ConstColorHairGetFlags(COLOR_HAIR_CELLS); },
                        "index < arrsize(s_hairColorFlags)");
    TestExpectAssertion([] { ConstColorSkinGetFlags(COLOR_SKIN_CELLS); },
                        "index < arrsize(s_skinColorFlags)");
    TestExpectAssertion(
        [] {
            u32 n;
            ConstColorSkinGet(COLOR_RACES, 0, 1, &n);
        },
        "race < COLOR_RACES");
}

} // namespace

} // namespace constcolor_test
