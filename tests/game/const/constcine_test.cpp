// Parameter lists of the cinematic script statements.
#include "game/const/constcine.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace constcine_test {

namespace {

using Params = std::vector<std::vector<u32>>;

// Collects the rows up to the end mark. A statement without a list and one with an empty list both
// give an empty result, so the test asks the accessor itself where null matters.
Params Read(u32 statement) {
    Params params;
    const ConstCineParam *p = ConstCineGetParams(statement);
    if (!p) return params;
    // Only a row equal to CINE_PARAM_END in all three fields ends the list. One that shares just
    // one or two of them is still data.
    for (; !(p->a == CINE_PARAM_END.a && p->b == CINE_PARAM_END.b && p->c == CINE_PARAM_END.c); ++p)
        params.push_back({p->a, p->b, p->c});
    return params;
}

Params Prefixed(const Params &rest) {
    Params params = {{0, 0, 0}, {23, 23, 0}, {1, 1, 0}, {2, 2, 2}};
    params.insert(params.end(), rest.begin(), rest.end());
    return params;
}

TEST(ConstCine, ListsByStatement) {
    EXPECT_EQ(Read(1), Prefixed({{3, 16, 2}}));
    EXPECT_EQ(Read(27), Read(1));
    // Statements 8 and 9 lack the common prefix beyond its first row, so they are written out in
    // full.
    EXPECT_EQ(Read(8), (Params{{0, 0, 0}, {3, 19, 0}, {4, 20, 2}, {5, 21, 2}, {6, 22, 2}}));
    EXPECT_EQ(Read(9), (Params{{0, 0, 0}, {3, 19, 0}, {4, 20, 2}, {5, 21, 2}}));
    EXPECT_EQ(Read(23), Prefixed({{3, 7, 1}, {4, 8, 1}, {5, 9, 0}, {6, 10, 0}}));
    EXPECT_EQ(Read(28), Prefixed({}));
    EXPECT_EQ(Read(76), Prefixed({{3, 16, 3}, {4, 17, 3}, {5, 18, 1}}));
    EXPECT_EQ(Read(90), Prefixed({{3, 16, 0}}));
    // Statement 0 and those not listed have none.
    u32 listed = 0;
    // Each non-null answer adds 1, so a list gained or lost anywhere changes the total of 49.
    for (u32 s = 0; s < CINE_STATEMENTS; ++s) listed += ConstCineGetParams(s) != nullptr;
    EXPECT_EQ(ConstCineGetParams(0), nullptr);
    EXPECT_EQ(ConstCineGetParams(2), nullptr);
    EXPECT_EQ(ConstCineGetParams(94), nullptr);
    EXPECT_EQ(listed, 49u);
    TestExpectAssertion([] { ConstCineGetParams(CINE_STATEMENTS); }, "statement < CINE_STATEMENTS");
}

} // namespace

} // namespace constcine_test
