#include "engine/gr/grstage.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace grstage_test {

namespace {

struct Plan {
    bool ok;
    u32 count;
    u32 last;
    std::vector<GrStageDef> defs;
};

// Plans passes 0 .. pass in order, as the back end does, each with the same budget.
Plan PlanUpTo(const std::vector<u32> &ops, const std::vector<u32> &flags, u32 pass, u32 budget) {
    std::vector<u32> counts(pass + 1, budget);
    Plan plan = {};
    for (u32 p = 0; p <= pass; ++p) {
        plan.defs.assign(budget, GrStageDef{});
        counts[p] = budget;
        plan.ok = GrStagePlanPass((u32)ops.size(), ops.data(), flags.data(), p, counts.data(),
                                  plan.defs.data(), &plan.last);
        if (!plan.ok) return plan;
    }
    plan.count = counts[pass];
    plan.defs.resize(plan.count);
    return plan;
}

TEST(GrStage, TablesOfOperations) {
    const u32 reversed[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, GR_TEXOPS};
    for (u32 op = 0; op < 16; ++op) EXPECT_EQ(GrTexOpReversed(op), reversed[op]) << op;
    EXPECT_EQ(GrTexOpReversed(16), (u32)GR_TEXOPS);
    for (u32 op = 0; op < GR_TEXOPS; ++op) EXPECT_EQ(CheckLoadOp(op), op <= 2) << op;
    // Alpha-dependent: 16 and up, a reversed form of 16 and up or none, 11 and 12.
    const bool alpha[16] = {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    for (u32 op = 0; op < 16; ++op) EXPECT_EQ(GrTexOpAlphaDependent(op), alpha[op]) << op;
    EXPECT_TRUE(GrTexOpAlphaDependent(16));
}

TEST(GrStage, OneLoadLayerMakesOneStageAndTheFrameDefinition) {
    Plan plan = PlanUpTo({0}, {0}, 0, 7);
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.count, 2u);
    EXPECT_EQ(plan.last, 1u);
    EXPECT_EQ(plan.defs[0].colorOp, 0u);
    EXPECT_EQ(plan.defs[0].alphaOp, 16u);
    EXPECT_EQ(plan.defs[0].texLayer, 0);
    EXPECT_EQ(plan.defs[0].vertexProgram, 0xFFFFFFFFu);
    EXPECT_EQ(plan.defs[1].colorOp, 0u);
    EXPECT_EQ(plan.defs[1].alphaOp, 24u);
    EXPECT_EQ(plan.defs[1].texLayer, -1);
    // There is no second pass.
    EXPECT_FALSE(PlanUpTo({0}, {0}, 1, 7).ok);
}

TEST(GrStage, ModulatedLayersShareAPassWhenTheBudgetAllows) {
    Plan wide = PlanUpTo({13, 13}, {0, 0}, 0, 3);
    ASSERT_TRUE(wide.ok);
    ASSERT_EQ(wide.count, 3u);
    EXPECT_EQ(wide.last, 1u);
    EXPECT_EQ(wide.defs[0].texLayer, 0);
    EXPECT_EQ(wide.defs[0].colorOp, 0u);
    EXPECT_EQ(wide.defs[1].texLayer, 1);
    EXPECT_EQ(wide.defs[1].colorOp, 13u);
    EXPECT_EQ(wide.defs[2].colorOp, 13u);

    Plan first = PlanUpTo({13, 13}, {0, 0}, 0, 2);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.last, 0u);
    Plan second = PlanUpTo({13, 13}, {0, 0}, 1, 2);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(second.count, 2u);
    EXPECT_EQ(second.last, 1u);
    EXPECT_EQ(second.defs[0].texLayer, 1);
    EXPECT_EQ(second.defs[1].colorOp, 13u); // the second pass's frame-buffer operation
}

TEST(GrStage, NewPassFlagStartsAPass) {
    Plan first = PlanUpTo({0, 13}, {0, GR_TEXFLAG_NEW_PASS}, 0, 7);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.last, 0u);
    Plan second = PlanUpTo({0, 13}, {0, GR_TEXFLAG_NEW_PASS}, 1, 7);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(second.count, 2u);
    EXPECT_EQ(second.last, 1u);
    EXPECT_EQ(second.defs[0].texLayer, 1);
    EXPECT_TRUE(second.defs[0].texFlags & GR_TEXFLAG_NEW_PASS);
    EXPECT_EQ(second.defs[1].colorOp, 13u);
}

TEST(GrStage, ColourArgumentGetsALoadStage) {
    // One layer modulated by the vertex colour: the load stage combines texture and argument.
    Plan plan = PlanUpTo({0}, {GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX}, 0, 7);
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.count, 2u);
    EXPECT_EQ(plan.defs[0].colorOp, 13u);
    EXPECT_EQ(plan.defs[0].alphaOp, 16u);
    EXPECT_EQ(plan.defs[0].texLayer, 0);
    EXPECT_EQ(plan.defs[1].colorOp, 0u);
    EXPECT_EQ(plan.last, 1u);
}

TEST(GrStage, LaterArgumentLayerLoadsFirstAndTheLoadLayerCombinesReversed) {
    // A blended layer with a vertex-colour argument over a load layer: its argument applies to its own
    // texture first, then the load layer comes in by the reversed blend.
    Plan plan = PlanUpTo({0, 7}, {0, GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX}, 0, 7);
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.count, 3u);
    EXPECT_EQ(plan.last, 1u);
    EXPECT_EQ(plan.defs[0].texLayer, 1);
    EXPECT_EQ(plan.defs[0].colorOp, 13u);
    EXPECT_EQ(plan.defs[0].alphaOp, 13u); // the reversed blend needs the alpha
    EXPECT_EQ(plan.defs[1].texLayer, 0);
    EXPECT_EQ(plan.defs[1].colorOp, (u32)GR_TEXOP_BLEND_ALPHA_REVERSED);
    EXPECT_EQ(plan.defs[2].colorOp, 0u);
}

TEST(GrStage, ColourOnlyLayerSamplesNothing) {
    // A load layer, then a layer that only adds the texture factor.
    const u32 flags = GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_OP_ARG_ADD | GR_TEXFLAG_ARG_COLOR_FACTOR;
    Plan plan = PlanUpTo({0, 3}, {0, flags}, 0, 7);
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.count, 3u);
    EXPECT_EQ(plan.defs[0].texLayer, 0);
    EXPECT_EQ(plan.defs[1].texLayer, -1);
    EXPECT_EQ(plan.defs[1].colorOp, 3u);
    EXPECT_EQ(plan.last, 1u);
}

TEST(GrStage, TooSmallABudgetCannotBePlanned) {
    std::vector<u32> ops = {0}, flags = {0};
    u32 counts[1] = {1}, last = 7;
    GrStageDef defs[1] = {};
    EXPECT_FALSE(GrStagePlanPass(1, ops.data(), flags.data(), 0, counts, defs, &last));
    EXPECT_EQ(last, 7u);
}

TEST(GrStage, ReplayMismatchAsserts) {
    TestExpectAssertion(
        [] {
            u32 ops[2] = {0, 13}, flags[2] = {0, GR_TEXFLAG_NEW_PASS};
            // Pass 0 has 2 definitions whatever the budget; claiming 3 does not replay.
            u32 counts[2] = {3, 7}, last;
            GrStageDef defs[7];
            GrStagePlanPass(2, ops, flags, 1, counts, defs, &last);
        },
        "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
}

} // namespace

} // namespace grstage_test
