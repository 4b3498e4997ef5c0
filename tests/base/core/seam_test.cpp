/*
 * Exercises a replaceable table of function pointers: Register swaps the table that Get returns,
 * and registering null brings the defaults back. The tests share one seam object, so each test
 * that registers a table withdraws it before ending, and the first test relies on that to find the
 * defaults.
 */
#include "base/core/seam.h"

#include <gtest/gtest.h>

namespace seam_test {

namespace {

struct CounterProcs {
    int (*value)();
    void (*add)(int amount);
};

int s_sum;
int DefaultValue() {
    return -1;
}
void DefaultAdd(int) {}

// Constant-initialised like every seam of the program, so registrations never race its construction.
constinit TSeam<CounterProcs> s_seam{{DefaultValue, DefaultAdd}};

TEST(Seam, AnUnregisteredSeamAnswersWithItsDefaults) {
    EXPECT_FALSE(s_seam.IsRegistered());
    EXPECT_EQ(s_seam.Get(), &s_seam.Defaults());
    EXPECT_EQ(s_seam.Get()->value(), -1);
}

TEST(Seam, ARegisteredTableReplacesTheDefaultsWholeUntilWithdrawn) {
    static const CounterProcs provider{[] { return s_sum; }, [](int amount) { s_sum += amount; }};
    s_sum = 0;
    s_seam.Register(&provider);
    EXPECT_TRUE(s_seam.IsRegistered());
    EXPECT_EQ(s_seam.Get(), &provider);
    s_seam.Get()->add(5);
    EXPECT_EQ(s_seam.Get()->value(), 5);
    // The defaults are untouched by a registration.
    EXPECT_EQ(s_seam.Defaults().value(), -1);

    s_seam.Register(nullptr);
    EXPECT_FALSE(s_seam.IsRegistered());
    EXPECT_EQ(s_seam.Get()->value(), -1);
}

TEST(Seam, APartialProviderCopiesTheDefaultsAndOverridesItsMembers) {
    CounterProcs partial = s_seam.Defaults();
    partial.value = [] { return 7; };
    s_seam.Register(&partial);
    EXPECT_EQ(s_seam.Get()->value(), 7);
    EXPECT_EQ(s_seam.Get()->add, &DefaultAdd);
    // The seam keeps the address it was given, not a copy, so this local table must be withdrawn
    // before it goes out of scope.
    s_seam.Register(nullptr);
}

} // namespace

} // namespace seam_test
