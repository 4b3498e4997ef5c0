#include "game/const/programmer/constkey.h"

#include "base/os/osinput.h"
#include "game/const/constsynth.h"
#include "tests/game/const/consttestutil.h"
#include "tests/testutil.h"

#include <cstring>

namespace constkey_test {

namespace {

using ConstKeyTest = ConstTest;

TEST_F(ConstKeyTest, DefaultBindings) {
    const u32 *keys = ConstKeyGetDefaultBindings();
    EXPECT_EQ(keys[0], 137u);
    EXPECT_EQ(keys[5], 5u);
    EXPECT_EQ(keys[41], 228u);
    EXPECT_EQ(keys[89], 253u);
    EXPECT_EQ(keys[116], 116u);
    for (u32 i = 0; i < CONST_KEY_BINDINGS; ++i)
        EXPECT_TRUE(keys[i] < KEYS || (keys[i] >= CONST_KEY_FIRST && keys[i] < CONST_KEY_TERM)) << i;
}

TEST_F(ConstKeyTest, NumberedFamiliesCarryTheirNumberAndFamily) {
    struct Case {
        u32 key, first, number, family;
    } cases[] = {
        {128, 128, 0, 0}, {132, 128, 4, 0}, {150, 150, 1, 0}, {171, 164, 8, 0}, {181, 180, 2, 0},
        {198, 198, 9, 0}, {229, 229, 1, 1}, {236, 229, 8, 1}, {237, 237, 1, 2}, {252, 245, 8, 3},
        {262, 262, 1, 4}, {277, 270, 8, 5}, {278, 278, 1, 6}, {293, 286, 8, 7},
    };
    for (const Case &c : cases) {
        Coded name = CodedOf(ConstKeyGetName(c.key));
        EXPECT_EQ(name.m_id, ConstSynthKeyTextId(c.first)) << c.key;
        ASSERT_NE(name.Find(1), nullptr) << c.key;
        EXPECT_EQ(name.Find(1)->number, c.number) << c.key;
        if (c.family) {
            ASSERT_NE(name.Find(2), nullptr) << c.key;
            EXPECT_EQ(name.Find(2)->number, c.family) << c.key;
        } else {
            EXPECT_EQ(name.Find(2), nullptr) << c.key;
        }
        EXPECT_EQ(name.m_params.size(), c.family ? 2u : 1u);
    }
    // A key outside every family: its own text alone.
    Coded plain = CodedOf(ConstKeyGetName(140));
    EXPECT_EQ(plain.m_id, ConstSynthKeyTextId(140));
    EXPECT_TRUE(plain.m_params.empty());
    // Game key names of different keys outside a family differ.
    EXPECT_NE(CodedOf(ConstKeyGetName(141)).m_id, plain.m_id);
}

TEST_F(ConstKeyTest, OnlyGameKeyCodesHaveAGameKeyName) {
    TestExpectAssertion([] { ConstKeyGetName(CONST_KEY_FIRST - 1); }, "key >= CONST_KEY_FIRST");
    TestExpectAssertion([] { ConstKeyGetName(CONST_KEY_TERM); }, "key < CONST_KEY_TERM");
}

TEST_F(ConstKeyTest, DisplayNames) {
    // A key with a printable character shows it.
    Coded letter = CodedOf(ConstKeyGetDisplayName(65));
    EXPECT_EQ(letter.m_id, 8u);
    ASSERT_NE(letter.Find(7), nullptr);
    EXPECT_EQ(letter.Find(7)->text, std::u16string(1, (char16_t)OsInputKeyToChar(65)));
    EXPECT_EQ(OsInputKeyToChar(65), (u32)'A');
    // F1 .. F12, the pad's digits and the codes 107 .. 111 are numbered.
    struct Case {
        u32 key, first, number;
    } numbered[] = {{32, 32, 1}, {43, 32, 12}, {95, 95, 0}, {104, 95, 9}, {107, 107, 1}, {111, 107, 5}};
    for (const Case &c : numbered) {
        Coded name = CodedOf(ConstKeyGetDisplayName(c.key));
        EXPECT_EQ(name.m_id, ConstSynthKeyTextId(c.first)) << c.key;
        ASSERT_EQ(name.m_params.size(), 1u) << c.key;
        EXPECT_EQ(name.m_params[0].code, 1u);
        EXPECT_EQ(name.m_params[0].number, c.number) << c.key;
    }
    // Keys without a printable character (Return, Space) and the pad's other keys: their text alone.
    for (u32 key : {20u, 21u, 91u, 106u, 116u}) {
        Coded name = CodedOf(ConstKeyGetDisplayName(key));
        EXPECT_EQ(name.m_id, ConstSynthKeyTextId(key)) << key;
        EXPECT_TRUE(name.m_params.empty()) << key;
    }
    // Game keys as their game key name.
    Coded game = CodedOf(ConstKeyGetDisplayName(229));
    EXPECT_EQ(game.m_id, ConstSynthKeyTextId(229));
    EXPECT_EQ(game.m_params.size(), 2u);
    // Codes of neither range (stored bindings may hold them) show the no-key text.
    for (u32 key : {117u, 127u, 298u, 0xFFFFFFFFu}) {
        Coded name = CodedOf(ConstKeyGetDisplayName(key));
        EXPECT_EQ(name.m_id, ConstSynthKeyTextId(CONST_KEY_NONE)) << key;
        EXPECT_TRUE(name.m_params.empty());
    }
}

} // namespace

} // namespace constkey_test
