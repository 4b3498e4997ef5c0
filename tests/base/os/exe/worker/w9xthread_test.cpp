#include "base/os/exe/worker/w9xthread.h"

#include <gtest/gtest.h>
#include <vector>

namespace w9xthread_test {

namespace {

// Two workers' steps on one turn, in the order the threads could take them.
enum Step { A_TRY, B_TRY, A_GIVE, B_GIVE };

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<bool> results; // each step's result
};

} // namespace

TEST(W9xIdleTurn, StepsOfTwoWorkers) {
    const Case cases[] = {
        {"alone: takes, gives without a knock, takes again", {A_TRY, A_GIVE, A_TRY}, {true, false, true}},
        {"a knock while held is seen when the turn is given back",
         {A_TRY, B_TRY, A_GIVE},
         {true, false, true}},
        // The holder gives the turn back and tries again at once while the other worker's try is under way:
        // the holder gets the turn again (a failed try never makes the turn look held), and in the other
        // order the holder learns of the knock, so the idle procedures run once more either way.
        {"the holder takes the turn again after the other's failed try",
         {A_TRY, B_TRY, A_GIVE, A_TRY, A_GIVE},
         {true, false, true, true, false}},
        {"a knock between two runs is seen once",
         {A_TRY, B_TRY, B_TRY, A_GIVE, A_TRY, A_GIVE},
         {true, false, false, true, true, false}},
        {"the other worker takes the turn once it is free",
         {A_TRY, B_TRY, A_GIVE, B_TRY, A_TRY, B_GIVE},
         {true, false, true, true, false, true}},
        {"the knock of a worker that then takes the turn is its own", {B_TRY, B_GIVE}, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        W9xIdleTurn turn;
        ASSERT_EQ(c.steps.size(), c.results.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            bool result = false;
            switch (c.steps[i]) {
            case A_TRY:
            case B_TRY: result = turn.TryTake(); break;
            case A_GIVE:
            case B_GIVE: result = turn.Give(); break;
            }
            EXPECT_EQ(result, c.results[i]);
        }
    }
}

// The fault this guards against: the holder gave the turn back while the other worker's try (having found
// it held) was still under way, tried again, found the turn held by that passing try and slept; the other
// worker then slept too, and the wake-up both had taken was lost. Here every interleaving of the holder's
// give-and-retry with the other worker's try leaves someone to run the idle procedures.
TEST(W9xIdleTurn, GiveAndRetryNeverLeavesTheProceduresUnrun) {
    enum { OTHER_TRIES_BEFORE_GIVE, OTHER_TRIES_BETWEEN, OTHER_TRIES_AFTER_RETRY };
    for (int order : {OTHER_TRIES_BEFORE_GIVE, OTHER_TRIES_BETWEEN, OTHER_TRIES_AFTER_RETRY}) {
        SCOPED_TRACE(order);
        W9xIdleTurn turn;
        ASSERT_TRUE(turn.TryTake());
        bool otherHolds = false, holderRunsAgain = false;
        if (order == OTHER_TRIES_BEFORE_GIVE) otherHolds = turn.TryTake();
        holderRunsAgain = turn.Give();
        if (order == OTHER_TRIES_BETWEEN) otherHolds = turn.TryTake();
        const bool holderRetook = !otherHolds && turn.TryTake();
        if (order == OTHER_TRIES_AFTER_RETRY) otherHolds = turn.TryTake();
        EXPECT_TRUE(otherHolds || holderRetook || holderRunsAgain);
        EXPECT_FALSE(otherHolds && holderRetook);
        EXPECT_EQ(turn.IsHeld(), otherHolds || holderRetook);
    }
}

} // namespace w9xthread_test
