// maprun over the hills world from a fixed camera at 256 x 256 on the software device: the sky dome covers
// the clear colour (its textures are the map kit's, which a map read from a file does not reach: it shows
// its placeholder), near and far ground is drawn, no sky shows through the ground (a crack between chunks
// would), the lake shows in the bowl, and the frame matches its golden picture within a small tolerance
// (tests/tools/maprun/golden/hills.bmp; TN_UPDATE_GOLDENS=1 writes it anew). The null device counts alike.
#include "engine/gr/img/imgfile.h"
#include "engine/map/map.h"
#include "tests/testutil.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgentiles.h"
#include "tools/maprun/maprun.h"
#include "tests/tools/maprun/maprun_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace maprun_test {

constexpr u32 SIZE = 256;

// The hills world without its lake: no Water chunk, and the environment's water (level 0, which the bowl
// dips below) hidden, so that the pictures of the ground see the bowl's floor.
void DrainHills(MapGenWorld *world) {
    world->waterLines = {{"hidden"}};
}

// The hills world, with extra terrain recipe lines; `lake` false drains it.
std::string WriteHills(const TestTempDir &dir, const std::vector<std::vector<std::string>> &recipes = {},
                       bool lake = true) {
    MapGenWorld world;
    std::string error;
    EXPECT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/hills.txt", &world, &error)) << error;
    if (!lake) DrainHills(&world);
    for (const std::vector<std::string> &recipe : recipes) world.terrainRecipes.push_back(recipe);
    const MapGenBytes bytes = MapGenWriteWorld(world, u"hills.map", nullptr, &error);
    const std::string path = dir.File("hills.map");
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

MapRunOptions Fixed(const std::string &path) {
    MapRunOptions o;
    o.map = path;
    o.frames = 3;
    o.width = o.height = SIZE;
    o.fixed = true;
    o.eye = {-9000, -9000, -3000};
    o.target = {0, 0, 0};
    o.plainTerrain = true;
    o.drawEveryFrame = false; // the last frame is the picture
    return o;
}

bool Sky(u32 pixel, u32 clear) {
    return (pixel & 0xFFFFFF) == (clear & 0xFFFFFF);
}

// The frame against its golden picture (tests/tools/maprun/golden/NAME.bmp): fewer than 1 % of the pixels
// more than 6 steps off in a channel. TN_UPDATE_GOLDENS=1 writes the picture anew.
void ExpectGolden(const std::vector<u32> &pixels, const std::string &name) {
    const std::string path = std::string(TN_MAPRUN_GOLDEN_DIR) + "/" + name + ".bmp";
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{SIZE, SIZE}, 1, &bytes));
        std::filesystem::create_directories(TN_MAPRUN_GOLDEN_DIR);
        std::ofstream(path, std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
        GTEST_SKIP() << "wrote " << path;
    }
    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 format = 0, levels = 0;
    ImgDims dims = {};
    ASSERT_TRUE(ImgBmpProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
    ASSERT_EQ(dims.cx, SIZE);
    ASSERT_EQ(dims.cy, SIZE);
    std::vector<u32> golden(SIZE * SIZE);
    void *bits[1] = {golden.data()};
    ImgBmpRead(file.data(), (u32)file.size(), format, dims, 1, bits, nullptr);
    u32 off = 0;
    for (u32 i = 0; i < SIZE * SIZE; ++i)
        for (u32 shift : {0u, 8u, 16u}) {
            const int a = (int)(pixels[i] >> shift & 0xFF), b = (int)(golden[i] >> shift & 0xFF);
            if (std::abs(a - b) > 6) {
                ++off;
                break;
            }
        }
    EXPECT_LT(off, SIZE * SIZE / 100) << "pixels off the golden picture " << name;
}

TEST(MapRun, HillsFromAFixedCamera) {
    TestTempDir dir;
    const MapRunOptions o = Fixed(WriteHills(dir));
    const MapRunResult r = MapRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pixels.size(), (size_t)SIZE * SIZE);
    EXPECT_EQ(r.frames.back().chunks, 36u) << "every chunk of the 6 x 6 map";
    EXPECT_GT(r.frames.back().triangles, 2000u);
    auto at = [&](u32 x, u32 y) { return r.pixels[y * SIZE + x]; };
    // Probes: the sky dome at the top, near ground at the bottom, far ground just below the horizon.
    // The lake in the bowl makes the map clear to its haze colour, which the dome covers.
    EXPECT_NE(r.clearColor & 0xFFFFFF, o.clearColor & 0xFFFFFF);
    const u32 sky = at(10, 5);
    EXPECT_FALSE(Sky(sky, r.clearColor));
    EXPECT_TRUE(Sky(at(245, 5), sky));
    for (u32 y : {250u, 200u}) {
        const u32 p = at(128, y), g = p >> 8 & 0xFF, red = p >> 16 & 0xFF, b = p & 0xFF;
        EXPECT_TRUE(g > red && g > b) << "ground green at row " << y << ": " << std::hex << p;
    }
    // Below the first green ground pixel of each column nothing shows the sky or the clear colour: no cracks.
    // Above it lie the sky and the farthest ground, wholly in the haze (whose colour is the clear colour).
    auto green = [](u32 p) { return (p >> 8 & 0xFF) > (p >> 16 & 0xFF) && (p >> 8 & 0xFF) > (p & 0xFF); };
    u32 horizonMin = SIZE, horizonMax = 0;
    for (u32 x = 0; x < SIZE; ++x) {
        u32 y = 0;
        while (y < SIZE && Sky(at(x, y), sky)) ++y;
        horizonMin = std::min(horizonMin, y), horizonMax = std::max(horizonMax, y);
        while (y < SIZE && !green(at(x, y))) ++y;
        for (; y < SIZE; ++y) {
            ASSERT_FALSE(Sky(at(x, y), sky)) << "sky in the ground at " << x << "," << y;
            ASSERT_FALSE(Sky(at(x, y), r.clearColor)) << "clear colour in the ground at " << x << "," << y;
        }
    }
    EXPECT_GT(horizonMin, 20u);
    EXPECT_LT(horizonMax, 200u);
    // The lake covers the bowl's floor (it reflects nothing yet; far off in the haze its fresnel form shows
    // little of itself): compared with the drained bowl below.
    const u32 lake = at(128, 152);
    ExpectGolden(r.pixels, "hills");
    // Drained (no Water chunk, the environment's water hidden): the bowl's floor shows its green ground; the
    // sky and the ground outside the bowl are as in the lake's frame.
    const MapRunResult dry = MapRun(Fixed(WriteHills(dir, {}, false)), nullptr);
    ASSERT_TRUE(dry.ok) << dry.error;
    EXPECT_TRUE(green(dry.pixels[152 * SIZE + 128])) << std::hex << dry.pixels[152 * SIZE + 128];
    int apart = 0;
    for (u32 shift : {0u, 8u, 16u})
        apart = std::max(apart, std::abs((int)(lake >> shift & 0xFF) - (int)(dry.pixels[152 * SIZE + 128] >> shift & 0xFF)));
    EXPECT_GT(apart, 8) << "the lake over the bowl's floor: " << std::hex << lake << " "
                        << dry.pixels[152 * SIZE + 128];
    EXPECT_EQ(dry.pixels[5 * SIZE + 10], sky) << "the same sky";
    EXPECT_EQ(dry.pixels[250 * SIZE + 128], at(128, 250)) << "the same ground outside the bowl";
}

// The chunk-border overlay appears at the next model collection after the switch.
TEST(MapRun, ChunkBordersShow) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir));
    o.frames = 2;
    const MapRunResult plain = MapRun(o, nullptr);
    o.chunkBorders = true;
    const MapRunResult borders = MapRun(o, nullptr);
    ASSERT_TRUE(plain.ok && borders.ok);
    u32 differ = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) differ += plain.pixels[i] != borders.pixels[i];
    EXPECT_GT(differ, 200u);
}

// The path's debug view: wall bands in the debug colour stand along the walls of the built path map.
TEST(MapRun, PathDebugShowsTheWalls) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir));
    o.frames = 2;
    const MapRunResult plain = MapRun(o, nullptr);
    o.pathDebugColor = MAPRUN_PATH_DEBUG_COLOR;
    const MapRunResult walls = MapRun(o, nullptr);
    ASSERT_TRUE(plain.ok && walls.ok) << walls.error;
    u32 red = 0;
    for (size_t i = 0; i < walls.pixels.size(); ++i) {
        const u32 p = walls.pixels[i], r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (p != plain.pixels[i] && r > 2 * g && r > 2 * b) ++red;
    }
    EXPECT_GT(red, 100u) << "pixels of the wall bands";
}

// The visibility debug display: the picture on its screen quad in the upper right corner (mostly black: the
// window reaches far beyond the small map), and the grid's squares over the ground around the eye.
TEST(MapRun, VisibilityDebugDisplay) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir));
    o.frames = 2;
    const MapRunResult plain = MapRun(o, nullptr);
    o.visDebug = true;
    const MapRunResult debug = MapRun(o, nullptr);
    ASSERT_TRUE(plain.ok && debug.ok) << debug.error;
    u32 black = 0, drawn = 0, quad = 0, outside = 0;
    for (u32 y = 0; y < SIZE; ++y)
        for (u32 x = 0; x < SIZE; ++x) {
            const u32 p = debug.pixels[y * SIZE + x] & 0xFFFFFF;
            // The quad covers x 0.6..0.98 and y 0.02..0.4 of the frame; probe well inside it.
            if (x >= 160 && x < 248 && y >= 10 && y < 98) {
                ++quad;
                if (p == 0)
                    ++black;
                else
                    ++drawn;
            } else if (x < 150 || y > 110) {
                outside += p != (plain.pixels[y * SIZE + x] & 0xFFFFFF);
            }
        }
    EXPECT_GT(black, quad / 3) << "cells off the map";
    EXPECT_GT(drawn, quad / 50) << "cells of the map";
    EXPECT_GT(outside, 100u) << "the grid's squares over the ground";
    // Switched off again, the frame is the plain one.
    o.visDebug = false;
    const MapRunResult again = MapRun(o, nullptr);
    EXPECT_EQ(again.pixels, plain.pixels);
}

TEST(MapRun, NullDeviceCountsAlike) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir));
    const MapRunResult drawn = MapRun(o, nullptr);
    o.device = false;
    const MapRunResult counted = MapRun(o, nullptr);
    ASSERT_TRUE(counted.ok) << counted.error;
    EXPECT_TRUE(counted.pixels.empty());
    ASSERT_EQ(counted.frames.size(), drawn.frames.size());
    EXPECT_EQ(counted.frames.back().chunks, drawn.frames.back().chunks);
    EXPECT_EQ(counted.frames.back().triangles, drawn.frames.back().triangles);
    o.map = dir.File("missing.map");
    EXPECT_FALSE(MapRun(o, nullptr).ok);
}

} // namespace maprun_test

namespace maprun_test {

// The textured hills on the fixed-function road (a device without shaders): their tiles are not in an
// archive here, so every tile is the solid white one. Near the eye the lit ground is near white; toward the
// horizon it fades into the map's haze colour, at every texture quality.
TEST(MapRun, TexturedHillsAreLitAndHazed) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir));
    o.plainTerrain = false;
    o.shaders = false;
    for (s32 quality : {0, 4}) {
        o.quality = quality;
        const MapRunResult r = MapRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        u32 white = 0;
        for (u32 y = 3 * SIZE / 4; y < SIZE; ++y)
            for (u32 x = 0; x < SIZE; ++x) {
                const u32 p = r.pixels[y * SIZE + x];
                white += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200;
            }
        EXPECT_GT(white, SIZE * SIZE / 8) << "lit ground near the eye, quality " << quality;
        // The far ground just below the horizon: within a few steps of the haze colour.
        const u32 far = r.pixels[(SIZE / 2 + 4) * SIZE + SIZE / 2];
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((int)(far >> shift & 0xFF), (int)(r.clearColor >> shift & 0xFF), 12)
                << "hazed far ground, quality " << quality;
    }
}

// The same hills on the shader road: the white ground takes the frame's light (lightDiffusePlusAmbient of
// the dusk environment, warmer than white), the standard chunks of quality 0 and the high-detail chunks near
// the eye at quality 4 alike; the far ground still fades into the haze. Both roads match their goldens.
TEST(MapRun, TexturedHillsOnBothMaterialRoads) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir, {}, false));
    o.plainTerrain = false;
    u32 nearColor[2] = {};
    for (s32 quality : {0, 4}) {
        o.quality = quality;
        const MapRunResult r = MapRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        const u32 p = r.pixels[(SIZE - 8) * SIZE + SIZE / 2];
        nearColor[quality ? 1 : 0] = p;
        const int red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
        EXPECT_TRUE(red > blue + 10 && red < 230) << "lit by the dusk light, quality " << quality << ": "
                                                  << std::hex << p;
        (void)green;
        const u32 far = r.pixels[(SIZE / 2 + 4) * SIZE + SIZE / 2];
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((int)(far >> shift & 0xFF), (int)(r.clearColor >> shift & 0xFF), 12)
                << "hazed far ground, quality " << quality;
        if (quality == 4) ExpectGolden(r.pixels, "hills_textured");
    }
    for (u32 shift : {0u, 8u, 16u})
        EXPECT_NEAR((int)(nearColor[0] >> shift & 0xFF), (int)(nearColor[1] >> shift & 0xFF), 8)
            << "standard and high-detail chunks shade alike";
    o.shaders = false;
    const MapRunResult fixed = MapRun(o, nullptr);
    ASSERT_TRUE(fixed.ok) << fixed.error;
    ExpectGolden(fixed.pixels, "hills_textured_fixed");
}

std::string WriteKitArchive(const TestTempDir &dir, const MapGenWorld &world, bool environment,
                            const std::function<bool(u32 fileId)> &keep) {
    std::string error;
    std::vector<std::pair<u32, MapGenBytes>> files = MapGenTileKit();
    for (auto &file : MapGenPropKit()) files.push_back(std::move(file));
    if (environment)
        for (auto &file : MapGenEnvironmentKit()) files.push_back(std::move(file));
    if (keep) files.erase(std::remove_if(files.begin(), files.end(), [&](const auto &f) { return !keep(f.first); }),
                          files.end());
    files.push_back({world.id, MapGenWriteWorld(world, MapGenArchivePath(world.id), nullptr, &error)});
    EXPECT_FALSE(files.back().second.empty()) << error;
    const std::string path = dir.File("kit.dat");
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    EXPECT_NE(archive, nullptr);
    ArchiveSetDefault(archive);
    for (const auto &[id, bytes] : files) {
        HFile file = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
        EXPECT_TRUE(file) << id;
        if (!file) continue;
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    return path;
}

// The hills map in such an archive; environment: with the kit's sky, cloud and firework textures.
std::string WriteHillsArchive(const TestTempDir &dir, bool environment = false) {
    MapGenWorld world;
    std::string error;
    EXPECT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/hills.txt", &world, &error)) << error;
    DrainHills(&world);
    return WriteKitArchive(dir, world, environment);
}

// The hills with the kit's tiles: low ground green, slopes brown, heights grey, each where the tile grid puts
// it, on both material roads and at every texture quality (high-detail cells near the eye at 4).
TEST(MapRun, HillsWearTheirTiles) {
    TestTempDir dir;
    MapRunOptions o = Fixed("500002");
    o.archive = WriteHillsArchive(dir);
    // Down into the bowl from above its rim.
    o.eye = {-5000, -5000, -4000};
    o.target = {0, 0, 600};
    o.plainTerrain = false;
    struct Case {
        bool shaders;
        s32 quality;
        const char *golden;
    };
    const Case cases[] = {{true, 0, nullptr}, {true, 1, nullptr},         {true, 2, nullptr},
                          {true, 3, nullptr}, {true, 4, "hills_tiles"}, {false, 0, "hills_tiles_fixed"}};
    for (const Case &c : cases) {
        o.shaders = c.shaders;
        o.quality = c.quality;
        const MapRunResult r = MapRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        // Probes (5 x 5 means): the bowl's floor (low ground), the slope below it, a height near the eye. The
        // dusk light tints them alike on the shader road, so their hues are told apart relative to each other.
        auto mean = [&](u32 cx, u32 cy, u32 shift) {
            f32 sum = 0;
            for (u32 y = cy - 2; y <= cy + 2; ++y)
                for (u32 x = cx - 2; x <= cx + 2; ++x) sum += (f32)(r.pixels[y * SIZE + x] >> shift & 0xFF);
            return sum / 25;
        };
        struct Probe {
            f32 r, g, b;
        };
        auto probe = [&](u32 x, u32 y) { return Probe{mean(x, y, 16), mean(x, y, 8), mean(x, y, 0)}; };
        const Probe low = probe(128, 130), slope = probe(128, 200), high = probe(238, 245);
        const std::string what = std::string(c.shaders ? "shaders" : "fixed") + ", quality " +
                                 std::to_string(c.quality);
        EXPECT_TRUE(low.g > low.r && low.g > low.b) << "green low ground, " << what;
        EXPECT_TRUE(slope.r > slope.g + 15 && slope.g > slope.b + 8) << "brown slope, " << what;
        EXPECT_GT(high.b / high.r, slope.b / slope.r + 0.12f) << "grey height, " << what;
        if (c.golden) ExpectGolden(r.pixels, c.golden);
    }
}

// Shine: hills of shine strength 1 below a shine height of 2000 (all of them) reflect the map's grey stand-in
// cube (the map has no cube maps) as the view turns grazing: on the shader road the far ground brightens
// against the same hills without shine, the near ground (seen steeply) stays as it was; the fixed-function
// road has no shine materials and draws the standard ones.
TEST(MapRun, ShineBrightensGrazingGround) {
    TestTempDir dir;
    MapRunOptions o = Fixed(WriteHills(dir, {}, false));
    o.plainTerrain = false;
    o.quality = 4;
    const MapRunResult plain = MapRun(o, nullptr);
    MapRunOptions s = Fixed(
        WriteHills(dir, {{"recipe", "shine", "strength", "1", "scale", "512", "height", "2000"}}, false));
    s.plainTerrain = false;
    s.quality = 4;
    const MapRunResult shiny = MapRun(s, nullptr);
    ASSERT_TRUE(plain.ok && shiny.ok) << shiny.error;
    auto band = [&](const MapRunResult &r, u32 y0, u32 y1) {
        f64 sum = 0;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = 0; x < SIZE; ++x) {
                const u32 p = r.pixels[y * SIZE + x];
                sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
            }
        return sum / ((y1 - y0) * SIZE * 3);
    };
    EXPECT_GT(band(shiny, 140, 170), band(plain, 140, 170) + 8) << "the grazing ground shines";
    EXPECT_NEAR(band(shiny, 240, 256), band(plain, 240, 256), 3) << "the steeply seen ground does not";
    ExpectGolden(shiny.pixels, "hills_shine");
    s.shaders = false;
    o.shaders = false;
    const MapRunResult fixedShiny = MapRun(s, nullptr), fixedPlain = MapRun(o, nullptr);
    ASSERT_TRUE(fixedShiny.ok && fixedPlain.ok);
    EXPECT_EQ(fixedShiny.pixels, fixedPlain.pixels) << "no shine without shaders";
}

// The grove with the kit's props, from a camera facing the tallest tree: its crown and trunk (unlit, the kit
// gives them no texture) stand dark against the green ground, which shows on both sides of them.
TEST(MapRun, GroveShowsItsProps) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    ASSERT_FALSE(grove.props.empty());
    TestTempDir dir;
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.archive = WriteKitArchive(dir, grove);
    // The tree at (2200, -1800), scale 1.2: 840 high, its crown 480 wide.
    o.eye = {2200, -3400, -700};
    o.target = {2200, -1800, -500};
    const MapRunResult r = MapRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    auto green = [&](u32 x, u32 y) {
        const u32 p = r.pixels[y * SIZE + x];
        return (p >> 8 & 0xFF) > (p >> 16 & 0xFF) + 10 && (p >> 8 & 0xFF) > (p & 0xFF) + 10;
    };
    struct Probe {
        u32 x, y;
        bool ground;
    };
    const Probe probes[] = {
        {100, 130, false}, {128, 140, false}, {155, 125, false}, // the crown's lower half, over the ground
        {128, 170, false}, {128, 185, false},                   // the trunk
        {40, 150, true},   {215, 150, true},  {128, 230, true},  // the ground beside and in front
    };
    for (const Probe &p : probes) EXPECT_EQ(green(p.x, p.y), p.ground) << p.x << "," << p.y;
}

// The props' debug view modes from the camera facing the grove's tallest tree: the collision view (mode 0:
// the white view for a prop with collision points), the sight view (mode 1: the mip view for a prop the
// sight build takes) and the alternative material (mode 5, the white view) draw the tree otherwise than the
// normal view and leave the sky and the ground before the tree as they were; mode 3 asks for view 9, which
// the model system does not have, and the tree stays as it is.
TEST(MapRun, PropViewModesChangeTheShading) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    // The eye stands in a wood whose coarser cover fades by what the props draw: the props alone.
    grove.zoneLines.clear();
    TestTempDir dir;
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.archive = WriteKitArchive(dir, grove);
    o.eye = {2200, -3400, -700};
    o.target = {2200, -1800, -500};
    const MapRunResult normal = MapRun(o, nullptr);
    ASSERT_TRUE(normal.ok) << normal.error;
    // The crown and trunk (see GroveShowsItsProps), the sky above and the ground in front.
    auto changed = [&](const MapRunResult &r, u32 x0, u32 y0, u32 x1, u32 y1) {
        u32 n = 0;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x) n += (r.pixels[y * SIZE + x] & 0xFFFFFF) != (normal.pixels[y * SIZE + x] & 0xFFFFFF);
        return n;
    };
    struct Case {
        u32 steps;
        bool changes;
    } cases[] = {{1, true}, {2, true}, {4, false}, {6, true}};
    for (const Case &c : cases) {
        o.propViewSteps = c.steps;
        const MapRunResult r = MapRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        if (c.changes)
            EXPECT_GT(changed(r, 110, 125, 146, 190), 200u) << "the tree, " << c.steps << " steps";
        else
            EXPECT_EQ(r.pixels, normal.pixels) << "as the normal view, " << c.steps << " steps";
        EXPECT_EQ(changed(r, 0, 0, SIZE, 40), 0u) << "the sky, " << c.steps << " steps";
        EXPECT_EQ(changed(r, 0, 232, SIZE, SIZE), 0u) << "the ground before the tree, " << c.steps << " steps";
    }
}

// The grove's ground cover: level-0 grass and flowers (the kit's models, drawn as clusters from the atlas)
// over the meadow, seen low toward its northern edge at y 5500 (the screen's centre row). Against the same
// grove without ground cover the ground nearer than the edge changes where the plants stand and the ground
// beyond it does not, with the device's shaders on and off (the plain terrain makes no light maps, so both take
// the clusters' one-layer material; the textured ground below takes the shader material).
TEST(MapRun, GroveGrowsGroundCover) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    ASSERT_TRUE(grove.hasZones);
    MapGenWorld bare = grove;
    bare.zoneLines.clear();
    TestTempDir dir, bareDir;
    const std::string coveredArchive = WriteKitArchive(dir, grove), bareArchive = WriteKitArchive(bareDir, bare);
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.quality = 0; // the light maps' detail: a setting that outlives a run
    o.eye = {0, 5250, -60};
    o.target = {0, 5500, 0};
    for (bool shaders : {true, false}) {
        o.shaders = shaders;
        o.archive = coveredArchive;
        const MapRunResult covered = MapRun(o, nullptr);
        ASSERT_TRUE(covered.ok) << covered.error;
        o.archive = bareArchive;
        const MapRunResult plain = MapRun(o, nullptr);
        ASSERT_TRUE(plain.ok) << plain.error;
        auto changed = [&](u32 y0, u32 y1) {
            u32 n = 0;
            for (u32 i = y0 * SIZE; i < y1 * SIZE; ++i) n += (covered.pixels[i] & 0xFFFFFF) != (plain.pixels[i] & 0xFFFFFF);
            return n;
        };
        const char *road = shaders ? "shaders" : "one layer";
        EXPECT_EQ(changed(0, 120), 0u) << "sky and the ground beyond the meadow, " << road;
        EXPECT_GT(changed(140, 200), 300u) << "plants before the edge, " << road;
        EXPECT_GT(changed(200, SIZE), 300u) << "plants near the eye, " << road;
        if (shaders) ExpectGolden(covered.pixels, "grove_cover");
    }
}

// The same meadow on the textured terrain (the kit's tiles, and the chunks' light maps for the clusters'
// shader material): the clusters draw over the tiled ground on both material roads. Against the bare grove,
// probed pixels (every second one of every second row) change only below the meadow's edge, and those that
// change where the plants stand show their green.
TEST(MapRun, GroveGrowsGroundCoverOnTexturedTerrain) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    MapGenWorld bare = grove;
    bare.zoneLines.clear();
    TestTempDir dir, bareDir;
    const std::string coveredArchive = WriteKitArchive(dir, grove), bareArchive = WriteKitArchive(bareDir, bare);
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.plainTerrain = false;
    o.quality = 0;
    o.eye = {0, 5250, -60};
    o.target = {0, 5500, 0};
    struct Road {
        bool shaders;
        u32 minGreen; // probed plant pixels at least this green
    } const roads[] = {{true, 150}, {false, 120}};
    for (const Road &road : roads) {
        o.shaders = road.shaders;
        o.archive = coveredArchive;
        const MapRunResult covered = MapRun(o, nullptr);
        ASSERT_TRUE(covered.ok) << covered.error;
        o.archive = bareArchive;
        const MapRunResult plain = MapRun(o, nullptr);
        ASSERT_TRUE(plain.ok) << plain.error;
        u32 above = 0, plants = 0, green = 0;
        for (u32 y = 0; y < SIZE; y += 2)
            for (u32 x = 0; x < SIZE; x += 2) {
                const u32 a = covered.pixels[y * SIZE + x] & 0xFFFFFF, b = plain.pixels[y * SIZE + x] & 0xFFFFFF;
                if (a == b) continue;
                if (y < 120) {
                    ++above;
                    continue;
                }
                ++plants;
                const int r = (int)(a >> 16 & 0xFF), g = (int)(a >> 8 & 0xFF), bl = (int)(a & 0xFF);
                green += g > r && g > bl;
            }
        const char *name = road.shaders ? "shaders" : "one layer";
        EXPECT_EQ(above, 0u) << "sky and the ground beyond the meadow, " << name;
        EXPECT_GE(green, road.minGreen) << "green plants before the edge, " << name << " (changed " << plants << ")";
    }
}

// The grove's woods seen from their south after a second and a half (the nearer coarser cover fades in over
// its first half second): the kit's fern, bush, pine, oak and boulder models stand there in their greens and
// greys; without those files the model system's white stand-ins stand in their places.
TEST(MapRun, GroveWoodsDrawTheKitsCoarserCover) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    // The woods alone: the meadow's level-0 grass, green on this textured ground too, is left out.
    std::vector<std::vector<std::string>> woods;
    for (const std::vector<std::string> &line : grove.zoneLines)
        if (!(line.size() > 1 && line[0] == "zone" && line[1] == "meadow")) woods.push_back(line);
    grove.zoneLines = woods;
    TestTempDir dir, bareDir;
    const auto coarser = [](u32 id) {
        return (id >= MAPGEN_KIT_COVER_FERN && id <= MAPGEN_KIT_COVER_BOULDER) ||
               (id >= MAPGEN_KIT_COVER_FERN + MAPGEN_KIT_COVER_TEXTURE_OFFSET &&
                id <= MAPGEN_KIT_COVER_BOULDER + MAPGEN_KIT_COVER_TEXTURE_OFFSET);
    };
    const std::string kit = WriteKitArchive(dir, grove),
                      withoutCoarser = WriteKitArchive(bareDir, grove, false, [&](u32 id) { return !coarser(id); });
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.frames = 45;
    o.plainTerrain = false;
    // The wood of x -3000..-1000, y 1000..3000 ahead.
    o.eye = {-2000, 200, -500};
    o.target = {-2000, 2200, -50};
    struct Count {
        u32 white = 0, green = 0;
    };
    const auto count = [](const std::vector<u32> &pixels) {
        Count c;
        for (u32 y = 0; y < SIZE; ++y)
            for (u32 x = 0; x < SIZE; ++x) {
                const u32 p = pixels[y * SIZE + x];
                const int r = (int)(p >> 16 & 0xFF), g = (int)(p >> 8 & 0xFF), b = (int)(p & 0xFF);
                c.white += std::min({r, g, b}) > 225;
                c.green += y >= 80 && y < 210 && g > r + 25 && g > b + 25;
            }
        return c;
    };
    o.archive = kit;
    const MapRunResult drawn = MapRun(o, nullptr);
    ASSERT_TRUE(drawn.ok) << drawn.error;
    o.archive = withoutCoarser;
    const MapRunResult standIns = MapRun(o, nullptr);
    ASSERT_TRUE(standIns.ok) << standIns.error;
    const Count real = count(drawn.pixels), missing = count(standIns.pixels);
    EXPECT_EQ(real.white, 0u) << "no stand-ins";
    EXPECT_GT(real.green, 800u) << "ferns, bushes and trees";
    EXPECT_GT(missing.white, 3000u) << "the stand-ins of the missing files";
    EXPECT_EQ(missing.green, 0u);
}

// The grove's meadow grass seen low along its northern part: the clusters of grass fade with their distance
// from the eye, whole within about 1440 units, gone beyond 2208. Against the grove without ground cover, the
// grass near the eye stands out most from the bare ground, the grass in the fade band less, and beyond the
// band nothing changes. Each probed pixel's distance is that of the terrain point under it (a ray into the
// loaded map). (Props and the woods are left out: the meadow's grass alone.)
TEST(MapRun, GroveGrassFadesTowardTheWindowEdge) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    grove.props.clear();
    // The meadow's grass alone.
    std::vector<std::vector<std::string>> meadow;
    for (const std::vector<std::string> &line : grove.zoneLines)
        if (!(line.size() > 1 && line[0] == "zone" && line[1] == "wood")) meadow.push_back(line);
    grove.zoneLines = meadow;
    MapGenWorld bare = grove;
    bare.zoneLines.clear();
    TestTempDir dir, bareDir;
    const std::string coveredArchive = WriteKitArchive(dir, grove), bareArchive = WriteKitArchive(bareDir, bare);
    MapRunOptions o = Fixed(std::to_string(grove.id));
    o.quality = 0;
    o.eye = {-4000, 4500, -160};
    o.target = {-2000, 4500, 0};
    // The horizontal distance from the eye of the ground under every fourth pixel (-1: no ground).
    constexpr u32 STEP = 4;
    std::vector<f32> distance((SIZE / STEP) * (SIZE / STEP), -1);
    o.onFrame = [&](u32 frame, f32, const MathVec3 &eye, const MathVec3 &target, TArray<HGrModel> *) {
        if (frame + 1 != o.frames) return;
        const auto cross = [](const MathVec3 &a, const MathVec3 &b) {
            return MathVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        MathVec3 f;
        MathVec3Sub(&f, target, eye);
        Vec3Normalize(&f, f);
        MathVec3 right = cross({0, 0, -1}, f), up;
        Vec3Normalize(&right, right);
        up = cross(f, right);
        const f32 t = std::tan(o.fov / 2);
        for (u32 py = 0; py < SIZE; py += STEP)
            for (u32 px = 0; px < SIZE; px += STEP) {
                const f32 sx = ((f32)px + 0.5f) / SIZE * 2 - 1, sy = 1 - ((f32)py + 0.5f) / SIZE * 2;
                MathVec3 d = {f.x + t * (sx * right.x + sy * up.x), f.y + t * (sx * right.y + sy * up.y),
                              f.z + t * (sx * right.z + sy * up.z)};
                Vec3Normalize(&d, d);
                f32 length = 30000;
                if (!MapIntersectTerrain(eye, d, &length)) continue;
                const f32 hx = d.x * length, hy = d.y * length;
                distance[(py / STEP) * (SIZE / STEP) + px / STEP] = std::sqrt(hx * hx + hy * hy);
            }
    };
    o.archive = coveredArchive;
    const MapRunResult covered = MapRun(o, nullptr);
    ASSERT_TRUE(covered.ok) << covered.error;
    o.onFrame = nullptr;
    o.archive = bareArchive;
    const MapRunResult plain = MapRun(o, nullptr);
    ASSERT_TRUE(plain.ok) << plain.error;
    // The probed pixels that changed and by how much, per band of distance.
    struct Band {
        const char *what;
        f32 from, to;
        u32 probed = 0, changed = 0, sum = 0;
    } bands[] = {{"near", 0, 700},
                 {"mid", 700, 1100},
                 {"fading", 1700, 1950},
                 {"late", 1950, 2200},
                 {"beyond", 2500, 1e9f}};
    for (u32 py = 0; py < SIZE; py += STEP)
        for (u32 px = 0; px < SIZE; px += STEP) {
            const f32 d = distance[(py / STEP) * (SIZE / STEP) + px / STEP];
            const u32 a = covered.pixels[py * SIZE + px], b = plain.pixels[py * SIZE + px];
            int apart = 0;
            for (u32 shift : {0u, 8u, 16u})
                apart = std::max(apart, std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
            for (Band &band : bands)
                if (d >= band.from && d < band.to) {
                    ++band.probed;
                    band.changed += apart > 8;
                    if (apart > 8) band.sum += (u32)apart;
                }
        }
    const Band &near = bands[0], &fading = bands[2], &beyond = bands[4];
    for (const Band &band : bands) EXPECT_GT(band.probed, 40u) << band.what;
    const auto mean = [](const Band &band) { return band.changed ? (f32)band.sum / (f32)band.changed : 0.0f; };
    EXPECT_GT(near.changed, 20u) << "grass around the eye";
    EXPECT_GT(fading.changed, 5u) << "grass in the fade band";
    EXPECT_GT(mean(near), mean(fading) + 10) << "the fading grass stands out less from the ground";
    EXPECT_EQ(beyond.changed, 0u) << "no grass beyond the window's edge";
}

// The tallest tree of the grove stands between the camera and its target: after 1.5 s it fades at 2 a second
// to 0.2, so that by 2 s (60 frames of 1/30 s) its crown and trunk show a fifth of themselves over four fifths
// of the ground behind them (the grove without props); in the first frame the tree is whole.
TEST(MapRun, BlockingPropFadesToAFifth) {
    MapGenWorld grove;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &grove, &error)) << error;
    // The eye stands in a wood: its coarser cover, fading too when it blocks the view, is left out.
    grove.zoneLines.clear();
    MapGenWorld bare = grove;
    bare.props.clear();
    TestTempDir dir, bareDir;
    const std::string groveArchive = WriteKitArchive(dir, grove), bareArchive = WriteKitArchive(bareDir, bare);
    MapRunOptions o = Fixed(std::to_string(grove.id));
    // The tree at (2200, -1800), scale 1.2, its crown from 360 to 840 up; the target beyond it.
    o.eye = {2200, -3400, -700};
    o.target = {2200, 200, -500};
    struct Run {
        const std::string *archive;
        u32 frames;
    } runs[] = {{&groveArchive, 1}, {&groveArchive, 60}, {&bareArchive, 1}};
    std::vector<std::vector<u32>> pixels;
    for (const Run &run : runs) {
        o.archive = *run.archive;
        o.frames = run.frames;
        const MapRunResult r = MapRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        pixels.push_back(r.pixels);
    }
    const std::vector<u32> &whole = pixels[0], &faded = pixels[1], &behind = pixels[2];
    // Tree pixels over the ground: where the whole tree differs clearly from what lies behind it.
    u32 crown = 0, off = 0;
    for (u32 y = 122; y < 200; ++y)
        for (u32 x = 80; x < 176; ++x) {
            const u32 i = y * SIZE + x;
            int apart = 0;
            for (u32 shift : {0u, 8u, 16u})
                apart = std::max(apart, std::abs((int)(whole[i] >> shift & 0xFF) - (int)(behind[i] >> shift & 0xFF)));
            if (apart < 40) continue;
            ++crown;
            for (u32 shift : {0u, 8u, 16u}) {
                const f32 expected = 0.2f * (f32)(whole[i] >> shift & 0xFF) + 0.8f * (f32)(behind[i] >> shift & 0xFF);
                if (std::fabs((f32)(faded[i] >> shift & 0xFF) - expected) > 12) ++off;
            }
        }
    EXPECT_GT(crown, 2000u) << "the tree covers the probed area";
    // The tree's outline and what its depth still hides leave a few channels off the blend.
    EXPECT_LE(off, crown * 3 / 20) << "channels off the 0.2 blend, of " << crown << " tree pixels";
}

} // namespace maprun_test

namespace maprun_test {

// The drained hills with the kit's tiles, seen steeply from above the line y 5000: west of about x -3450 the
// path map's ground is walkable, east of it blocked (the boundary runs from north-west to south-east). With the path
// texture on, the blocked tiles are tinted red over the unlit ground and the walkable ones are not; the
// ring overlay lies around the camera's target in its yellow.
TEST(MapRun, PathTextureAndRingOverlay) {
    TestTempDir dir;
    MapRunOptions o = Fixed("500002");
    o.archive = WriteHillsArchive(dir);
    o.plainTerrain = false;
    o.eye = {-2750, 4990, -3500};
    o.target = {-2750, 5000, 0};
    o.pathTexture = true;
    o.overlayRadius = 600;
    const MapRunResult r = MapRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    auto red = [](u32 p) { return (int)(p >> 16 & 0xFF) - (int)(p >> 8 & 0xFF) > 50 && (p & 0xFF) < 0xE0; };
    auto yellow = [](u32 p) {
        return (p >> 16 & 0xFF) > 180 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) + 80 < (p >> 8 & 0xFF);
    };
    u32 redWest = 0, redEast = 0, ring = 0;
    for (u32 y = 0; y < SIZE; ++y)
        for (u32 x = 0; x < SIZE; ++x) {
            const u32 p = r.pixels[y * SIZE + x];
            if (x < 24 && y >= 32 && red(p)) ++redWest;
            if (x >= SIZE - 24 && red(p)) ++redEast;
            ring += yellow(p);
        }
    EXPECT_EQ(redWest, 0u) << "walkable ground is not tinted";
    EXPECT_EQ(redEast, 24u * SIZE) << "blocked ground is tinted";
    // The ring (600 units at 3500: about 22 to 30 pixels from the centre) and none inside it.
    EXPECT_GT(ring, 1000u);
    EXPECT_FALSE(yellow(r.pixels[128 * SIZE + 128]));
    u32 left = 0;
    for (u32 x = 90; x < 110; ++x) left += yellow(r.pixels[128 * SIZE + x]);
    EXPECT_GT(left, 2u) << "the ring's western edge on the centre row";

}

// The loading screen's preview of the drained hills from the map's own camera, as the last of two frames
// with a ring laid around the target: drawn through the post-processing (the dusk's bloom and colour grading)
// onto the back buffer, without the overlay (the same picture without the ring); the kit's sky dome fills the
// top and nothing is left black. (A map read from a file does not reach the dome's textures: their
// placeholder is clear, and the preview of a map without water in sight clears to black.)
TEST(MapRun, PreviewDrawsTheMapWithoutOverlays) {
    TestTempDir dir;
    MapRunOptions o = Fixed("500002");
    o.archive = WriteHillsArchive(dir, true);
    o.plainTerrain = false;
    o.eye = {-7000, -7000, -2500};
    o.target = {0, 0, 400};
    o.frames = 2;
    o.preview = true;
    o.overlayRadius = 2500;
    const MapRunResult ringed = MapRun(o, nullptr);
    ASSERT_TRUE(ringed.ok) << ringed.error;
    o.overlayRadius = 0;
    const MapRunResult bare = MapRun(o, nullptr);
    ASSERT_TRUE(bare.ok) << bare.error;
    EXPECT_EQ(ringed.pixels, bare.pixels) << "no overlays in the preview";
    u32 black = 0;
    for (u32 p : bare.pixels) black += (p & 0xFFFFFF) < 0x101010;
    EXPECT_EQ(black, 0u);
    const u32 sky = bare.pixels[5 * SIZE + 10], ground = bare.pixels[250 * SIZE + 128];
    EXPECT_GT((sky >> 16 & 0xFF) + (sky >> 8 & 0xFF) + (sky & 0xFF), 450u) << std::hex << sky;
    EXPECT_NE(sky & 0xFFFFFF, ground & 0xFFFFFF);
}

} // namespace maprun_test

namespace maprun_test {

// The bridge with the kit's props: its path build takes the bridge model's ground outline and deck with the
// portals between them, and the map loads with its path maps built (none fails, none is logged as failing).
TEST(MapRun, BridgeBuildsItsPathMaps) {
    MapGenWorld bridge;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/bridge.txt", &bridge, &error)) << error;
    TestTempDir dir;
    MapRunOptions o = Fixed(std::to_string(bridge.id));
    o.archive = WriteKitArchive(dir, bridge);
    o.frames = 1;
    static std::vector<std::string> s_lines;
    s_lines.clear();
    auto sink = [](u32, const wchar *text) {
        char narrow[1024];
        StrToUtf8(narrow, text, sizeof(narrow));
        s_lines.push_back(narrow);
    };
    LogSinkAdd(sink);
    const MapRunResult r = MapRun(o, nullptr);
    LogSinkRemove(sink);
    std::string log;
    for (const std::string &line : s_lines) log += line + "\n";
    ASSERT_TRUE(r.ok) << r.error << "\n" << log;
    for (const std::string &line : s_lines) {
        EXPECT_EQ(line.find("Fail"), std::string::npos) << line;
        EXPECT_EQ(line.find("default map"), std::string::npos) << line;
    }
}

} // namespace maprun_test
