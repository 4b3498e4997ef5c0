/*
 * Checks a table that hands out small integer ids for pointers and finds the pointer again by id.
 * Freed ids form a last-in, first-out chain that New uses up before it extends the table.
 */
#include "base/rtl/idmgr.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace idmgr_test {

namespace {

TEST(IdMgr, FreedIdsAreReusedLastFreedFirst) {
    int a, b, c, d, e, f;
    TIdMgr<int> ids;
    EXPECT_EQ(ids.New(&a), 0u);
    EXPECT_EQ(ids.New(&b), 1u);
    EXPECT_EQ(ids.New(&c), 2u);
    ids.Delete(1);
    ids.Delete(0);
    EXPECT_EQ(ids.Get(0), nullptr); // only id 0 may be looked up while free
    EXPECT_EQ(ids.New(&d), 0u);
    EXPECT_EQ(ids.New(&e), 1u);
    // Both freed ids are taken again and 2 is still in use, so the table grows to 3.
    EXPECT_EQ(ids.New(&f), 3u);
    EXPECT_EQ(ids.Get(0), &d);
    EXPECT_EQ(ids.Get(1), &e);
    EXPECT_EQ(ids.Get(2), &c);
    EXPECT_EQ(ids.Get(3), &f);
    EXPECT_EQ(ids.Count(), 4u);
}

// A freed id other than 0 may not be looked up, no id may be deleted twice, and even 0 must lie
// inside the table.
TEST(IdMgrDeathTest, BadIdsAssert) {
    int a, b;
    TestExpectAssertion(
        [&] {
            TIdMgr<int> ids;
            ids.New(&a);
            ids.New(&b);
            ids.Delete(1);
            ids.Get(1);
        },
        "!index || m_refArray[index]");
    TestExpectAssertion(
        [&] {
            TIdMgr<int> ids;
            ids.New(&a);
            ids.Delete(0);
            ids.Delete(0);
        },
        "m_refArray[index]");
    TestExpectAssertion(
        [&] {
            TIdMgr<int> ids;
            ids.Get(0);
        },
        "index < m_refArray.Count()");
}

} // namespace

} // namespace idmgr_test
