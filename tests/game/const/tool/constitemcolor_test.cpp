// Dye colours and the decoding of packed item colours into colour shifts.
#include "game/const/tool/constitemcolor.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace constitemcolor_test {

namespace {

constexpr float TWO_PI = 6.28318531f;

ConstColorShift Shift(u32 packed, u32 flags, u32 material) {
    ConstColorShift shift;
    ConstItemColorGetShift(packed, flags, material, &shift);
    return shift;
}

ConstColorShift Dye(u32 packed, u32 material) {
    ConstColorShift shift;
    ConstItemColorGetDyeShift(packed, material, &shift);
    return shift;
}

ConstColorShift CellShift(u32 color, u32 material) {
    ConstColorShift shift;
    ConstColorUnpackShift(*ConstItemGetColorCell(color, material), &shift);
    return shift;
}

void ExpectShift(const ConstColorShift &actual, const ConstColorShift &expected, const std::string &what) {
    for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(actual.v[i], expected.v[i]) << what << ", component " << i;
}

std::vector<std::string> ReadLog(LogQueue *queue) {
    std::vector<std::string> lines;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        std::string line;
        for (; *text; ++text) line += (char)*text;
        lines.push_back(line);
    }
    return lines;
}

TEST(ConstItemColor, NamesCellsAndCreationColours) {
    EXPECT_EQ(ConstItemGetColorName(0), 2156u);
    EXPECT_EQ(ConstItemGetColorName(13), 92318u);
    const u32 creation[] = {9, 2, 3, 4, 5, 6, 7, 8};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ConstItemColorGetCreationColor(i), creation[i]);
    EXPECT_EQ(ConstItemColorGetCreationColor(8), 0u);
    EXPECT_EQ(ConstItemColorGetCreationColor(0xFFFFFFFF), 0u);
    EXPECT_NE(ConstItemGetColorCell(1, 0), ConstItemGetColorCell(1, 1));
    TestExpectAssertion([] { ConstItemGetColorCell(ITEM_COLORS, 0); }, "color < ITEM_COLORS");
    TestExpectAssertion([] { ConstItemGetColorCell(0, ITEM_MATERIALS); }, "material < ITEM_MATERIALS");
}

TEST(ConstItemColor, IdentityOfEachForm) {
    EXPECT_TRUE(ConstItemColorIsIdentity(57400, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYED));
    EXPECT_FALSE(ConstItemColorIsIdentity(57400, ITEM_FLAG_DYED));
}

TEST(ConstItemColor, PlainFormScalesEachFieldIntoItsRange) {
    ExpectShift(Shift(0, 0, 3), {{-0.25f, 0.5f, 0.0f, 0.0f, 1.0f}}, "all fields 0");
    ExpectShift(Shift(0xFFFF, 0, 3), {{0.0f, 1.25f, TWO_PI, 2.214f, 1.3f}}, "all fields full");
    ExpectShift(Shift(57400, 0, 3), {{0.0f, 1.0f, 0.0f, 14 * 2.214f / 31, 1.0f}}, "the identity");
    // Bits above the sixteenth are not part of a field; the material plays no part.
    ExpectShift(Shift(0xFFFF0000 | 57400, 0, 49), Shift(57400, 0, 0), "high bits");
    // One field at a time: bits 7-11 hold the hue in 31 steps.
    ExpectShift(Shift(5 << 7, 0, 0), {{-0.25f, 0.5f, 5 * TWO_PI / 31, 0.0f, 1.0f}}, "hue 5");
    ExpectShift(Shift(2, 0, 0), {{-0.25f, 0.5f, 0.0f, 0.0f, 1.0f + 2 * 0.3f / 3}}, "lightness 2");
}

TEST(ConstItemColor, ADyeOfFifteenOrBelowIsItsCell) {
    for (u32 color = 1; color < ITEM_COLORS; ++color) {
        ExpectShift(Dye(color, 4), CellShift(color, 4), "colour " + std::to_string(color));
        ExpectShift(Shift(color, ITEM_FLAG_DYED, 4), CellShift(color, 4), "dyed " + std::to_string(color));
    }
    // Materials past the table dye like material 1.
    ExpectShift(Dye(3, ITEM_MATERIALS), CellShift(3, 1), "material 50");
    ExpectShift(Dye(0x321, 0xFFFFFFFF), Dye(0x321, 1), "material 2^32 - 1");
}

TEST(ConstItemColor, MixedDyesAverageTheirColours) {
    const u32 material = 11;
    // The order of the dyes does not change the mix.
    ExpectShift(Dye(0x21, material), Dye(0x12, material), "0x21 and 0x12");
    ExpectShift(Dye(0x321, material), Dye(0x123, material), "0x321 and 0x123");
    // Nibbles 0, 14 and 15 name no dye.
    ExpectShift(Dye(0x2F, material), Dye(0x20E, material), "0x2F and 0x20E");
    ExpectShift(Dye(0x2F, material), Dye(0xF0F2, material), "0x2F and 0xF0F2");
    // A single dye through the mix keeps b0 and adds 10 to b1.
    const ConstColorCell &two = *ConstItemGetColorCell(2, material);
    ConstColorShift single = Dye(0x2F, material);
    EXPECT_FLOAT_EQ(single.v[0], (two.b[0] - 128.0f) / 255.0f);
    EXPECT_FLOAT_EQ(single.v[1], (two.b[1] + 10.0f) / 64.0f);
}

TEST(ConstItemColor, ValuesNamingNoDyeKeepTheMaterialsColour) {
    // 14, 15 and nibbles of 14 and 15 only: the material's undyed cell (sound behaviour for server values).
    for (u32 packed : {14u, 15u, 0xEFu, 0xFFFFu})
        ExpectShift(Dye(packed, 6), CellShift(0, 6), std::to_string(packed));
    // The undyed value of the dyed form comes with item data too.
    ExpectShift(Shift(0, ITEM_FLAG_DYED, 6), CellShift(0, 6), "undyed");
    TestExpectAssertion([] { Dye(ITEM_COLOR_IDENTITY, 0); }, "packed != ITEM_COLOR_IDENTITY");
}

TEST(ConstItemColor, DyesPastTheFourthAreLoggedAndLeftOut) {
    LogQueue *queue = LogQueueCreate(0);
    ExpectShift(Dye(0x12345, 8), Dye(0x2345, 8), "five dyes");
    ExpectShift(Dye(0x76543, 8), Dye(0x6543, 8), "five dyes again");
    std::vector<std::string> lines = ReadLog(queue);
    LogQueueDestroy(queue);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("0x00012345"), std::string::npos) << lines[0];
}

// Packed values and materials as a server may send them: never an assertion, always finite shifts.
TEST(ConstItemColor, RandomPackedColoursNeverAssert) {
    LogQueue *queue = LogQueueCreate(0);
    std::mt19937 random(57400);
    for (u32 round = 0; round < 20000; ++round) {
        u32 packed = round % 3 == 0 ? random() : round % 3 == 1 ? random() & 0xFFFF : random() & 0xFF;
        u32 flags = random() & (ITEM_FLAG_DYED | 0x0F);
        u32 material = round % 4 == 0 ? random() : random() % ITEM_MATERIALS;
        ConstColorShift shift = Shift(packed, flags, material);
        for (float v : shift.v) ASSERT_TRUE(std::isfinite(v)) << packed << " " << flags << " " << material;
        if (packed != ITEM_COLOR_IDENTITY) Dye(packed, material);
        ReadLog(queue);
    }
    LogQueueDestroy(queue);
}

} // namespace

} // namespace constitemcolor_test
