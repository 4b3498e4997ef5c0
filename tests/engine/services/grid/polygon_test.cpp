#include "engine/services/grid/polygon.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace polygon_test {

namespace {

TArray<MathVec2> Poly(std::initializer_list<MathVec2> points) {
    TArray<MathVec2> polygon;
    for (const MathVec2 &p : points) polygon.Add(p);
    return polygon;
}

struct Case {
    const char *name;
    MathVec2 point;
    int inside;
};

TEST(PolygonTest, ContainsPointByNonZeroWinding) {
    // Counter-clockwise square 0..100.
    const TArray<MathVec2> square = Poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const Case squareCases[] = {
        {"centre", {50, 50}, 1},
        {"outside east", {150, 50}, 0},
        {"outside north", {50, 150}, 0},
        // Edges count for points level with their lower end, not their upper end.
        {"bottom-left vertex", {0, 0}, 1},
        {"top-left vertex", {0, 100}, 0},
        {"on the west edge", {0, 50}, 1},
        {"on the east edge", {100, 50}, 0},
        {"just inside the west edge", {1, 50}, 1},
        // Signed areas below 1 in magnitude lie on the edge's line and do not count.
        {"a hair inside the east edge", {99.995f, 50}, 0},
        {"on the bottom edge", {50, 0}, 1},
        {"on the top edge", {50, 100}, 0},
    };
    for (const Case &c : squareCases) EXPECT_EQ(PolygonContainsPoint(c.point, square), c.inside) << c.name;

    // A concave L, clockwise: winding -1 inside still counts.
    const TArray<MathVec2> l = Poly({{0, 0}, {0, 200}, {100, 200}, {100, 100}, {200, 100}, {200, 0}});
    const Case lCases[] = {
        {"foot", {150, 50}, 1}, {"stem", {50, 150}, 1}, {"notch", {150, 150}, 0}, {"far", {-10, 50}, 0}};
    for (const Case &c : lCases) EXPECT_EQ(PolygonContainsPoint(c.point, l), c.inside) << c.name;

    // A figure whose loops wind twice around the middle.
    const TArray<MathVec2> twice =
        Poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 0}});
    EXPECT_EQ(PolygonContainsPoint({50, 50}, twice), 1);
}

TEST(PolygonTest, AnEmptyPolygonIsFatal) {
    TestExpectAssertion(
        [] {
            TArray<MathVec2> empty;
            PolygonContainsPoint({0, 0}, empty);
        },
        "index < m_count");
}

TEST(PolygonTest, CenterAndSquaredRadius) {
    MathVec2 center;
    f32 radiusSq = -1;
    PolygonCenterRadius(Poly({{0, 0}, {4, 0}, {4, 2}, {0, 2}}), &center, &radiusSq);
    EXPECT_EQ(center.x, 2.0f);
    EXPECT_EQ(center.y, 1.0f);
    EXPECT_EQ(radiusSq, 5.0f);
    // The mean of the vertices, not of the area: a crowded corner pulls the centre.
    PolygonCenterRadius(Poly({{0, 0}, {0, 0}, {0, 0}, {8, 0}}), &center, &radiusSq);
    EXPECT_EQ(center.x, 2.0f);
    EXPECT_EQ(radiusSq, 36.0f);
}

} // namespace

} // namespace polygon_test
