/*
 * Places control points for two factions and checks the border derived from them at three stages:
 * the sampled influence field, the chains of intercepts traced where that field crosses zero, and
 * the ribbon mesh built along the chains. Tracing goes through Trace, which takes the raster
 * bounds first because the sample counts come from them, and the caller then frees the chains. The
 * ribbon is reached through GmMapFrontierGetLine, which leaves the line's dirty flag at 0, so the
 * rebuild test watches that flag after small and large edits. The last test writes field and
 * chains to text files and has a Python script compare them with an independent contour finder.
 */
#include "game/ui/game/map/gmmapfrontier.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace gmmapfrontier_test {

// A frontier with the contested world's parameters and control points the test places.
class Frontier : public testing::Test {
protected:
    void SetUp() override {
        m_frontier = GmMapFrontierCreate();
        GmMapFrontierSetFalloff(m_frontier, 20, 500, 1000, 0);
        GmMapFrontierSetCellSize(m_frontier, 25);
        GmMapFrontierSetRamp(m_frontier, 0.17f, 0.18f);
    }
    void TearDown() override { GmMapFrontierDestroy(m_frontier); }
    // Returns the size of the list it was given, so the count is that of this trace only when the
    // list starts empty. The intercepts stay with the caller, who has to pass the list to
    // GmMapFrontierFreeChains.
    u32 Trace(u32 faction, TArray<GmMapFrontierIntercept *> *chains) {
        u32 nx, ny;
        GmMapFrontierBounds bounds = GmMapFrontierRasterBounds(m_frontier, &nx, &ny);
        GmMapFrontierTraceChains(m_frontier, faction, bounds, nx, ny, chains);
        return chains->Count();
    }
    GmMapFrontier *m_frontier;
};

TEST_F(Frontier, OnlyTheContestedWorldHasFactions) {
    EXPECT_EQ(GmMapFrontierFactionCount(2), 2u);
    for (u32 world : {0u, 1u, 3u, 6u}) EXPECT_EQ(GmMapFrontierFactionCount(world), 0u);
}

TEST_F(Frontier, OneFactionDrawsNoRibbon) {
    GmMapFrontierSetControlPoint(m_frontier, 1, 0, 1000, -1000);
    GmMapFrontierSetControlPoint(m_frontier, 2, 0, 1100, -1000);
    EXPECT_EQ(GmMapFrontierGetLine(m_frontier, 0)->ribbon->indices.Count(), 0u);
    EXPECT_EQ(GmMapFrontierGetLine(m_frontier, 1)->ribbon->indices.Count(), 0u);
    // Fetching the line leaves it up to date even when the ribbon comes out empty, so a frontier
    // without an opponent is not rebuilt on each fetch.
    EXPECT_EQ(GmMapFrontierGetLine(m_frontier, 0)->dirty, 0u);
}

TEST_F(Frontier, TwoFactionsMeetOnTheBisector) {
    GmMapFrontierSetControlPoint(m_frontier, 1, 0, 1000, -1000);
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 1160, -1000);
    TArray<GmMapFrontierIntercept *> chains;
    ASSERT_EQ(Trace(0, &chains), 1u);
    EXPECT_FALSE(GmMapFrontierIsRing(chains[0]));
    u32 count = 0;
    // An open chain ends in a null next, which is what stops this walk; in a ring next leads back
    // to the first intercept.
    for (GmMapFrontierIntercept *i = chains[0]; i; i = i->next, ++count) {
        // The bisector lies at (1000 + 1160) / 2 = 1080, and 2.5 is a tenth of a cell. Only
        // intercepts within 100 of the row through both points are held to it.
        if (std::fabs(i->y + 1000) < 100) EXPECT_NEAR(i->x, 1080, 2.5) << i->y;
        EXPECT_TRUE(std::isfinite(i->gradX) && std::isfinite(i->gradY));
    }
    // The raster is 2000 high, 1000 to either side of the points, which makes 80 rows of 25. A
    // vertical border crosses each row of samples once, so more than 40 intercepts means it spans
    // over half the height.
    EXPECT_GT(count, 40u);
    GmMapFrontierFreeChains(&chains);
    // Fully opaque where the other side is strong.
    GmMapFrontierLine *line = GmMapFrontierGetLine(m_frontier, 0);
    ASSERT_GT(line->ribbon->indices.Count(), 0u);
    // Whole quads of two triangles take six indices each, so a remainder would mean a segment was
    // cut short.
    EXPECT_EQ(line->ribbon->indices.Count() % 6, 0u);
    // Alpha sits in the top byte of the colour. Midway between the points the other side's
    // influence is 1 / (80 / 20 + 1) = 0.2, above the ramp's end of 0.18, so some vertices must
    // reach 255.
    u32 opaque = 0;
    for (u32 v = 0; v < line->ribbon->vertices.Count(); ++v)
        opaque += (line->ribbon->vertices[v].color >> 24) == 255;
    EXPECT_GT(opaque, 0u);
    // Vertices come in pairs, hence the step of 2, and the distance within a pair is the ribbon's
    // width of 32.
    for (u32 v = 0; v + 1 < line->ribbon->vertices.Count(); v += 2) {
        float dx = line->ribbon->vertices[v].x - line->ribbon->vertices[v + 1].x,
              dy = line->ribbon->vertices[v].y - line->ribbon->vertices[v + 1].y;
        EXPECT_NEAR(std::hypot(dx, dy), 32, 0.01) << "outer and inner vertex of a pair";
    }
}

TEST_F(Frontier, TheRibbonFadesInOverTheRamp) {
    // Points 188 apart: the other side's influence at the bisector is 1 / (94 / 20 + 1), about 0.1754.
    GmMapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 188, 0);
    GmMapFrontierLine *line = GmMapFrontierGetLine(m_frontier, 0);
    ASSERT_GT(line->ribbon->vertices.Count(), 0u);
    // The midpoint's 0.1754 falls between the ramp's ends of 0.17 and 0.18, so at least some alpha
    // has to be neither 0 nor 255.
    u32 partial = 0;
    for (u32 v = 0; v < line->ribbon->vertices.Count(); ++v) {
        u32 alpha = line->ribbon->vertices[v].color >> 24;
        partial += alpha > 0 && alpha < 255;
    }
    EXPECT_GT(partial, 0u);
    // Further apart the other side is below the ramp everywhere on the contour: nothing is drawn.
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 400, 0);
    EXPECT_EQ(GmMapFrontierGetLine(m_frontier, 0)->ribbon->indices.Count(), 0u);
}

// Eight points of faction 0 stand 45 degrees apart on a circle of radius 150 around a single point
// of faction 1. Both factions must trace exactly one closed chain, so the outer rim, where
// influence merely fades to zero, must not add a contour.
TEST_F(Frontier, AnEnclaveIsOneRing) {
    GmMapFrontierSetControlPoint(m_frontier, 100, 1, 0, 0);
    for (u32 k = 0; k < 8; ++k) {
        float a = k * 3.14159265f / 4;
        GmMapFrontierSetControlPoint(m_frontier, k + 1, 0, 150 * std::cos(a), 150 * std::sin(a));
    }
    for (u32 faction : {0u, 1u}) {
        TArray<GmMapFrontierIntercept *> chains;
        ASSERT_EQ(Trace(faction, &chains), 1u) << faction;
        EXPECT_TRUE(GmMapFrontierIsRing(chains[0]));
        GmMapFrontierFreeChains(&chains);
    }
    GmMapFrontierLine *line = GmMapFrontierGetLine(m_frontier, 0);
    EXPECT_GT(line->ribbon->indices.Count(), 0u);
}

TEST_F(Frontier, OnlyRealChangesRebuild) {
    GmMapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 150, 0);
    GmMapFrontierLine *line = GmMapFrontierGetLine(m_frontier, 0);
    EXPECT_EQ(line->dirty, 0u);
    // The flag was cleared by the fetch above, so it shows whether the next edits count as
    // changes. Moves of 0.0009 and parameter shifts of 0.001 to 0.005 must not, while the later
    // move to 150.01 must.
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 150.0009f, 0.0009f);
    GmMapFrontierSetFalloff(m_frontier, 20.001f, 500.005f, 1000, 0);
    GmMapFrontierSetRamp(m_frontier, 0.171f, 0.18f);
    EXPECT_EQ(line->dirty, 0u);
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 150.01f, 0);
    EXPECT_EQ(line->dirty, 1u);
    // Fetched only to clear the flag again; otherwise the check below would pass on the previous
    // move. The next call keeps the position and changes the faction alone.
    GmMapFrontierGetLine(m_frontier, 0);
    GmMapFrontierSetControlPoint(m_frontier, 2, 0, 150.01f, 0);
    EXPECT_EQ(line->dirty, 1u) << "a location changing hands";
}

TEST_F(Frontier, SamplesOnAControlPointStayFinite) {
    GmMapFrontierSetControlPoint(m_frontier, 1, 0, 10, 10);
    GmMapFrontierSetControlPoint(m_frontier, 2, 1, 60, 10);
    // The sample sits exactly on point 1, at distance 0, where a direction towards the point is
    // undefined. The value is positive because the point belongs to the faction being asked about.
    GmMapFrontierSample s = GmMapFrontierSampleAt(m_frontier, 0, 10, 10);
    EXPECT_TRUE(std::isfinite(s.gradX) && std::isfinite(s.gradY));
    EXPECT_GT(s.value, 0);
    s = GmMapFrontierSampleAt(m_frontier, 0, 5000, 5000);
    EXPECT_EQ(s.value, 0.0f) << "beyond the falloff end nothing reaches";
    u32 nx, ny;
    GmMapFrontierBounds b = GmMapFrontierRasterBounds(m_frontier, &nx, &ny);
    // The bounds are the points' extent widened by the falloff end of 1000: 10 - 1000 = -990 and
    // 60 + 1000 = 1060. At 25 per cell the width of 2050 gives 82 samples and the height of 2000
    // gives 80.
    EXPECT_FLOAT_EQ(b.minX, -990);
    EXPECT_FLOAT_EQ(b.maxX, 1060);
    EXPECT_EQ(nx, 82u);
    EXPECT_EQ(ny, 80u);
}


// The same raster handed to scikit-image's marching squares (python3-skimage; skipped without it): every
// intercept of every chain is a vertex of one of its contours at level 0 and the other way round.
const char *const FIND_CONTOURS = R"(import sys
try:
    import numpy as np
    from skimage import measure
except ImportError:
    sys.exit(77)
samples, chains = sys.argv[1], sys.argv[2]
with open(samples) as f:
    nx, ny = map(int, f.readline().split())
    field = np.array([[float(v) for v in f.readline().split()] for _ in range(ny)])
ours = [[tuple(map(float, p.split(','))) for p in line.split()] for line in open(chains) if line.strip()]
contours = measure.find_contours(field, 0.0)
def key(p):
    return (round(p[0] * 1000), round(p[1] * 1000))
# Far from every location the field is exactly 0; find_contours counts such samples as lying on the level
# (vertices at whole coordinates), a sign change does not. The crossings between samples of opposite signs
# are the comparison.
theirs = set(k for c in contours for k in map(key, c) if k[0] % 1000 or k[1] % 1000)
mine = set(key(p) for c in ours for p in c)
if mine != theirs:
    print('points differ: %d ours, %d theirs, %d shared; ours alone %s; theirs alone %s' % (
        len(mine), len(theirs), len(mine & theirs), sorted(mine - theirs)[:4], sorted(theirs - mine)[:4]))
    sys.exit(1)
print('%d chains, %d points agree' % (len(ours), len(mine)))
)";

TEST_F(Frontier, ContoursAgreeWithScikitImage) {
    // Two enclaves of faction 1 inside faction 0's land and a long border to the east.
    const float points[][3] = {{0, 1000, -1000}, {0, 1500, -1200}, {0, 1300, -1700}, {1, 1250, -1300},
                               {1, 2300, -1100}, {1, 2250, -1650}, {0, 1900, -1400}, {1, 820, -1620}};
    // Each row holds faction, x and y, and the ids run from 1 in table order.
    for (u32 i = 0; i < sizeof(points) / sizeof(points[0]); ++i)
        GmMapFrontierSetControlPoint(m_frontier, i + 1, (u32)points[i][0], points[i][1], points[i][2]);
    u32 nx, ny;
    const GmMapFrontierBounds bounds = GmMapFrontierRasterBounds(m_frontier, &nx, &ny);
    TestTempDir dir;
    {
        // The raster's samples, rows of constant y from the bounds' minimum up: sample (i, j) lies at
        // (minX + (i + 1) cell, minY + (j + 1) cell).
        std::ofstream samples(dir.File("samples.txt"));
        samples << nx << " " << ny << "\n";
        // Nine significant digits are enough to restore a float exactly, so rounding in the text
        // cannot shift a crossing or flip a sign.
        samples.precision(9);
        for (u32 j = 1; j <= ny; ++j) {
            for (u32 i = 1; i <= nx; ++i)
                samples << GmMapFrontierSampleAt(m_frontier, 0, bounds.minX + i * 25.0f, bounds.minY + j * 25.0f).value
                        << " ";
            samples << "\n";
        }
    }
    TArray<GmMapFrontierIntercept *> chains;
    GmMapFrontierTraceChains(m_frontier, 0, bounds, nx, ny, &chains);
    ASSERT_GT(chains.Count(), 1u);
    {
        // Each chain's intercepts as (row, column) in the samples' index space.
        std::ofstream out(dir.File("chains.txt"));
        out.precision(9);
        for (u32 c = 0; c < chains.Count(); ++c) {
            const GmMapFrontierIntercept *hook = chains[c];
            for (const GmMapFrontierIntercept *i = hook; i; i = i->next) {
                // Row comes before column, as in the array the script builds. The 1 is taken off
                // because sample 0 lies one cell inside the bounds: y = minY + 75 becomes 75 / 25
                // - 1 = 2.
                out << (i->y - bounds.minY) / 25 - 1 << "," << (i->x - bounds.minX) / 25 - 1 << " ";
                // Tested after writing, so a ring's last intercept is included and its first is
                // not repeated. Open chains leave through the null next instead.
                if (i->next == hook) break;
            }
            out << "\n";
        }
    }
    GmMapFrontierFreeChains(&chains);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the interpreter starts. The two data files were closed by their own blocks.
    std::ofstream(dir.File("contours.py")) << FIND_CONTOURS;
    // The distribution's interpreter, for which its scikit-image package is installed; else the first one.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The quotes keep each path a single argument, and redirecting stderr into the pipe puts a
    // Python traceback into the failure message.
    const std::string command = python + " '" + dir.File("contours.py") + "' '" + dir.File("samples.txt") + "' '" +
                                dir.File("chains.txt") + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The pipe has been read to its end by now, so the script is not cut off while printing. Exit
    // code 77 is the script's sign that its imports failed and becomes a skip; other non-zero
    // codes, or death by a signal, fail the test with the captured output.
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-skimage is not installed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

} // namespace gmmapfrontier_test
