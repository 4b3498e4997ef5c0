#include "game/const/programmer/constchar.h"

#include "base/rtl/str.h"
#include "tests/game/const/consttestutil.h"

#include <algorithm>

namespace {

using ConstCharTest = ConstTest;

TEST_F(ConstCharTest, CountriesAndStatesByIndex) {
    struct Case {
        u32 index;
        const char16_t *code;
    } countries[] = {{0, u"AF"},   {84, u"US"},  {129, u"AN"}, {155, u"AN"},
                     {166, u"LC"}, {174, u"LC"}, {195, u"ZW"}};
    for (const Case &c : countries)
        EXPECT_EQ(std::u16string(ConstCountryGetCode(c.index)), c.code) << c.index;
    EXPECT_EQ(CodedOf(ConstCountryGetName(0)).id, 205u);
    std::vector<u32> ids;
    for (u32 i = 0; i < CONST_COUNTRIES; ++i) {
        ASSERT_EQ(StrLen(ConstCountryGetCode(i)), 2u) << i;
        ids.push_back(CodedOf(ConstCountryGetName(i)).id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ConstCountryGetCode(CONST_COUNTRIES), nullptr);
    EXPECT_EQ(ConstCountryGetName(CONST_COUNTRIES), nullptr);

    EXPECT_EQ(std::u16string(ConstStateGetCode(0)), u"AL");
    EXPECT_EQ(std::u16string(ConstStateGetCode(60)), u"Ot");
    EXPECT_EQ(CodedOf(ConstStateGetName(0)).id, 40400u);
    EXPECT_EQ(CodedOf(ConstStateGetName(60)).id, 40460u);
    EXPECT_EQ(ConstStateGetCode(CONST_STATES), nullptr);
    EXPECT_EQ(ConstStateGetName(CONST_STATES), nullptr);
}

} // namespace
