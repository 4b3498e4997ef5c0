// The page machine of the multi-page screens: forward steps record the way back, sideways jumps take the
// old page's place in the chain, and misuse is fatal.
#include "game/ui/uiinterfacestate.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace uiinterfacestate_test {

// SetNextState only links the current page to the next; GoNext makes the move and writes the back
// link on the page it reaches. Going back leaves the forward link of page 0 in place, so the
// second GoNext works without setting it again.
TEST(UiInterfaceState, ForwardRecordsTheWayBack) {
    UiInterfaceState state;
    state.Init(3, 0);
    EXPECT_EQ(state.GetState(), 0);
    EXPECT_EQ(state.GetNextState(), UI_INTERFACE_STATE_NONE);
    EXPECT_EQ(state.GetPrevState(), UI_INTERFACE_STATE_NONE);
    state.SetNextState(1);
    EXPECT_EQ(state.GoNext(), 1u);
    EXPECT_EQ(state.GetPrevState(), 0);
    EXPECT_EQ(state.GoBack(), 0u);
    EXPECT_EQ(state.GetNextState(), 1);
    EXPECT_EQ(state.GoNext(), 1u);
    EXPECT_EQ(state.GetState(), 1);
}

TEST(UiInterfaceState, ForwardOverwritesAnEarlierBackLink) {
    UiInterfaceState state;
    state.Init(4, 0);
    // Gives page 2 a back link to 3 beforehand. Arriving from page 0 must replace it, or GoBack
    // would lead to a page never visited.
    state.SetPrevStateOf(2, 3);
    state.SetNextState(2);
    EXPECT_EQ(state.GoNext(), 2u);
    EXPECT_EQ(state.GetPrevState(), 0);
}

TEST(UiInterfaceState, SidewaysJumpTakesThePlaceInTheChain) {
    UiInterfaceState state;
    state.Init(3, 0);
    state.SetNextState(1);
    state.GoNext();
    state.SetNextState(0); // the old page keeps its own links
    // The result tells whether a jump took place, not which page was left: a jump to the current
    // page returns 0.
    EXPECT_EQ(state.GoToState(2), 1u);
    EXPECT_EQ(state.GetState(), 2);
    // Page 2 has inherited the back link of page 1, and page 0 now leads on to 2 instead of 1.
    EXPECT_EQ(state.GetPrevState(), 0);
    // SetState changes the current page without touching links, so it serves here to read the
    // links of the other pages.
    state.SetState(0);
    EXPECT_EQ(state.GetNextState(), 2);
    state.SetState(1);
    EXPECT_EQ(state.GetNextState(), 0);
    EXPECT_EQ(state.GetPrevState(), 0);
    state.SetState(2);
    EXPECT_EQ(state.GoBack(), 0u);
}

TEST(UiInterfaceState, JumpToTheCurrentPageChangesNothing) {
    UiInterfaceState state;
    state.Init(3, 1);
    state.SetNextState(2);
    EXPECT_EQ(state.GoToState(1), 0u);
    EXPECT_EQ(state.GetState(), 1);
    EXPECT_EQ(state.GetNextState(), 2);
    EXPECT_EQ(state.GetPrevState(), UI_INTERFACE_STATE_NONE);
}

TEST(UiInterfaceState, JumpFromAPageWithoutBackLinkLeavesNone) {
    UiInterfaceState state;
    state.Init(3, 0);
    // A stale back link from 2 to 1. The jump must clear it, since page 0 has no back link to hand
    // over, and must not use it to relink page 1.
    state.SetPrevStateOf(2, 1);
    EXPECT_EQ(state.GoToState(2), 1u);
    EXPECT_EQ(state.GetPrevState(), UI_INTERFACE_STATE_NONE);
    state.SetState(1);
    EXPECT_EQ(state.GetNextState(), UI_INTERFACE_STATE_NONE);
}

TEST(UiInterfaceState, ValidStates) {
    // The constructor sets the number of pages but, unlike Init, selects none. With three pages 0
    // to 2 are valid; 3 and the none value are not.
    UiInterfaceState state(3);
    struct Case {
        u32 state, valid;
    } cases[] = {{0, 1}, {2, 1}, {3, 0}, {(u32)UI_INTERFACE_STATE_NONE, 0}};
    for (const Case &c : cases) EXPECT_EQ(state.ValidateState(c.state), c.valid) << c.state;
    EXPECT_EQ(state.GetState(), UI_INTERFACE_STATE_NONE);
    state.SetState(2);
    EXPECT_EQ(state.GetState(), 2);
    EXPECT_EQ(state.GetNextState(), UI_INTERFACE_STATE_NONE);
}

TEST(UiInterfaceStateDeath, MisuseIsFatal) {
    // No page is current yet, so there is no page whose link could be read.
    TestExpectAssertion([] { UiInterfaceState(3).GetNextState(); }, "ValidateState(fromState)");
    TestExpectAssertion([] { UiInterfaceState().Init(3, 3); }, "ValidateState(newState)");
    TestExpectAssertion([] { UiInterfaceState(3).SetState((u32)UI_INTERFACE_STATE_NONE); },
                        "ValidateState(newState)");
    TestExpectAssertion(
        [] {
            UiInterfaceState state;
            state.Init(3, 1);
            state.SetNextState(1);
        },
        "fromState != toState");
    // Page 0 has no next link, so GoNext tries to enter the none value and fails the check on the
    // new page. GoBack below fails the same check for want of a back link.
    TestExpectAssertion(
        [] {
            UiInterfaceState state;
            state.Init(3, 0);
            state.GoNext();
        },
        "ValidateState(newState)");
    TestExpectAssertion(
        [] {
            UiInterfaceState state;
            state.Init(3, 0);
            state.GoBack();
        },
        "ValidateState(newState)");
}

} // namespace uiinterfacestate_test
