/*
 * Exercises contexts of numbered slots that registered procedures fill on creation and empty on
 * destruction. The fixture registers fake procedures for two spare slots; they hand out or expect
 * fixed marker values, log their calls in s_calls and note which context was current while they
 * ran. Tests then compare that log and the context's slots with what they expect. Registrations
 * outlive a single test, so TearDown removes them and leaves the thread without a current context.
 */
#include "base/rtl/prop.h"

#include "base/rtl/random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace prop_test {

namespace {

// Slots without an owner, used by the tests' own procedures.
constexpr u32 TEST_SLOT_A = 20;
constexpr u32 TEST_SLOT_B = 21;

// Positive entries are creations and negative ones destructions, so a context made and then
// destroyed logs 1, 2, -2, -1.
std::vector<int> s_calls;
// Written by CreateA and again by DestroyB, so it has to be checked before the next creation or
// destruction overwrites it.
PropContext *s_contextSeenByProc;
void *s_randomSeenByProc;

void *CreateA() {
    s_calls.push_back(1);
    s_contextSeenByProc = PropContextGet();
    // This works because the generator's slot is filled before slot 20; the tests compare the
    // result with the new context's slot.
    s_randomSeenByProc = PropGet(PROP_SLOT_RANDOM);
    return (void *)(unsigned_ptr)0xA;
}
void *CreateB() {
    s_calls.push_back(2);
    return (void *)(unsigned_ptr)0xB;
}
void DestroyA(void *value) {
    EXPECT_EQ(value, (void *)(unsigned_ptr)0xA);
    s_calls.push_back(-1);
}
void DestroyB(void *value) {
    EXPECT_EQ(value, (void *)(unsigned_ptr)0xB);
    s_calls.push_back(-2);
    s_contextSeenByProc = PropContextGet();
}

class Prop : public testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        PropRegisterCreate(TEST_SLOT_A, CreateA);
        PropRegisterDestroy(TEST_SLOT_A, DestroyA);
        PropRegisterCreate(TEST_SLOT_B, CreateB);
        PropRegisterDestroy(TEST_SLOT_B, DestroyB);
    }
    void TearDown() override {
        PropRegisterCreate(TEST_SLOT_A, nullptr);
        PropRegisterDestroy(TEST_SLOT_A, nullptr);
        PropRegisterCreate(TEST_SLOT_B, nullptr);
        PropRegisterDestroy(TEST_SLOT_B, nullptr);
        PropContextSet(nullptr);
    }
};

TEST_F(Prop, FlagsSayInteractiveAndWhetherCreateProceduresRun) {
    PropContext *bare = PropContextCreate(PROP_CONTEXT_INTERACTIVE | PROP_CONTEXT_NO_CREATE_PROCS);
    EXPECT_EQ(bare->notInteractive, 0u);
    // Without create procedures even the built-in random and time slots stay null.
    for (void *slot : bare->slots) EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(s_calls.empty());

    PropContext *full = PropContextCreate(0);
    EXPECT_EQ(full->notInteractive, 1u);
    EXPECT_NE(full->slots[PROP_SLOT_RANDOM], nullptr);
    EXPECT_NE(full->slots[PROP_SLOT_TIME], nullptr);
    EXPECT_EQ(full->slots[TEST_SLOT_A], (void *)(unsigned_ptr)0xA);
    EXPECT_EQ(full->slots[TEST_SLOT_B], (void *)(unsigned_ptr)0xB);

    PropContextSet(full);
    EXPECT_FALSE(PropIsInteractive());
    PropContextSet(bare);
    EXPECT_TRUE(PropIsInteractive());
    PropContextSet(nullptr);
    PropContextDestroy(bare);
    PropContextDestroy(full);
}

TEST_F(Prop, CreateProceduresSeeTheNewContextAndDestroyRunsInReverse) {
    PropContext *outer = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(outer);
    PropContext *inner = PropContextCreate(0);
    // Created in slot order with the new context current; the caller's context is restored after.
    EXPECT_EQ(s_contextSeenByProc, inner);
    EXPECT_EQ(s_randomSeenByProc, inner->slots[PROP_SLOT_RANDOM]);
    EXPECT_NE(s_randomSeenByProc, outer->slots[PROP_SLOT_RANDOM]);
    EXPECT_EQ(PropContextGet(), outer);

    // Creating outer and inner has logged 1, 2, 1, 2 by now; clearing leaves just the destroy
    // calls to compare.
    s_calls.clear();
    PropContextDestroy(inner);
    EXPECT_EQ(s_calls, (std::vector<int>{-2, -1}));
    // DestroyB saw the dying context as current, although outer was current before the call.
    EXPECT_EQ(s_contextSeenByProc, inner);
    // Destroying another context leaves the current one in place.
    EXPECT_EQ(PropContextGet(), outer);
    PropContextSet(nullptr);
    PropContextDestroy(outer);
}

TEST_F(Prop, DestroyingTheCurrentContextLeavesTheDefault) {
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_FALSE(PropIsDefault());
    // With a context set, GetContextSafe agrees with PropContextGet; with none, it gives the
    // default context where PropContextGet gives null.
    EXPECT_EQ(GetContextSafe(), context);
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
    EXPECT_EQ(GetContextSafe(), PropDefaultContext());
}

TEST_F(Prop, DestroyProceduresSkipEmptySlots) {
    PropContext *context = PropContextCreate(0);
    context->slots[TEST_SLOT_B] = nullptr;
    s_calls.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_calls, (std::vector<int>{-1}));
}

TEST_F(Prop, TheCurrentContextIsPerThreadAndDefaultsToTheStaticOne) {
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    PropSet(TEST_SLOT_A, (void *)(unsigned_ptr)7);
    EXPECT_EQ(context->slots[TEST_SLOT_A], (void *)(unsigned_ptr)7);

    // These start as the opposite of what is expected, so a value the thread failed to write would
    // show up after the join.
    bool otherIsDefault = false, otherInteractive = false;
    void *otherRandom = nullptr;
    std::thread other([&] {
        otherIsDefault = PropIsDefault();
        otherInteractive = PropIsInteractive();
        otherRandom = PropGet(PROP_SLOT_RANDOM);
    });
    other.join();
    EXPECT_TRUE(otherIsDefault);
    EXPECT_TRUE(otherInteractive);
    // The default context carries the static generator from start-up.
    EXPECT_NE(otherRandom, nullptr);
    EXPECT_EQ(otherRandom, PropDefaultContext()->slots[PROP_SLOT_RANDOM]);

    // DestroyA expects its own marker, so the 7 stored above must be replaced before the context
    // is destroyed.
    context->slots[TEST_SLOT_A] = (void *)(unsigned_ptr)0xA;
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace

} // namespace prop_test
