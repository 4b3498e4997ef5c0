// The character view: animation tables and their resolution, the character data's arithmetic, the record's
// creation and removal rules, movement and priorities, water, fades, filters, the status bar's geometry and
// the action and effect queues.
#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsint.h"
#include "game/composite/cpsplayer.h"
#include "game/const/constmission.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msnteam.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/seam/charseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/sound/sndfake.h"
#include "tests/game/agentview/avgolden.h"
#include "tests/game/agentview/avtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

u32 Id(u32 base, char letter) {
    return AvCharAnimationId(base, letter);
}

// A table of the ids (sorted as models keep them), released and cleared with the fixture.
class AvCharAnimTest : public testing::Test {
protected:
    void TearDown() override {
        for (CCharAnimTable *t : m_tables) CharAnimTableRelease(t);
        CharAnimTableClear();
        EXPECT_EQ(CharAnimTableCount(), 0u);
    }
    CCharAnimTable *Table(const wchar *name, std::vector<u32> ids) {
        CCharAnimTable *t = CharAnimTableGetFromIds(name, ids.data(), (u32)ids.size(), nullptr, 0, false);
        m_tables.push_back(t);
        return t;
    }
    std::vector<CCharAnimTable *> m_tables;
};

TEST_F(AvCharAnimTest, LetterValuesGiveTwentyThreeSlots) {
    const struct {
        char letter;
        u32 value;
    } cases[] = {{'a', 0},  {'j', 9},  {'k', 9},  {'l', 10}, {'u', 19},
                 {'v', 15}, {'w', 20}, {'x', 21}, {'y', 22}, {'z', 21}};
    for (const auto &c : cases) EXPECT_EQ(AvCharLetterValue(c.letter), c.value) << c.letter;
    EXPECT_EQ(AvCharAnimationId(0x33E46F23, 'u'), (u32)(23ull * 0x33E46F23 + 19 - 0x20000000) & 0xFFFFFFFF);
}

TEST_F(AvCharAnimTest, StancesFallBackThroughPreferencesThenTheRest) {
    constexpr u32 ATTACK = 0x337C96C1; // kind 41
    const struct {
        const wchar *name;
        std::vector<char> present;
        u32 stance;
        char expected; // 0: not found
    } cases[] = {
        {u"exact", {'u', 's'}, 1, 's'},
        {u"preferred", {'s'}, 2, 's'},            // w prefers s second
        {u"first preferred", {'d', 's'}, 0, 's'}, // u's list: 0, 1 (s), 9 (d)
        {u"remaining", {'y'}, 0, 'y'},            // y is in no list of u: the remaining rows
        {u"missing", {}, 3, 0},
    };
    for (const auto &c : cases) {
        std::vector<u32> ids;
        for (char letter : c.present) ids.push_back(Id(ATTACK, letter));
        std::sort(ids.begin(), ids.end());
        CCharAnimTable *t = Table(c.name, ids);
        const AvCharResolved r = CharAnimResolve(t, c.stance, 41);
        if (!c.expected) {
            EXPECT_FALSE(r.found);
            EXPECT_EQ(r.animationId, -1);
            EXPECT_EQ(r.seqIndex, 0);
            continue;
        }
        ASSERT_TRUE(r.found) << c.expected;
        EXPECT_EQ((u32)r.animationId, Id(ATTACK, c.expected)) << c.expected;
    }
}

TEST_F(AvCharAnimTest, FollowUpAttackTakesOnlyTheExactStanceUnderItsOwnBase) {
    constexpr u32 FOLLOW_UP = 0x34D2901F; // kind 44
    // Under its own base only the exact stance counts.
    CCharAnimTable *own = Table(u"own", {Id(FOLLOW_UP, 's')});
    EXPECT_FALSE(CharAnimResolve(own, 0, 44).found);
    EXPECT_TRUE(CharAnimResolve(own, 1, 44).found);
    // Under a fallback base every stance is tried.
    const u32 fallback = AvSeqGetFallback(FOLLOW_UP, 1);
    if (fallback == SEQ_NONE) GTEST_SKIP() << "no fallback row for the follow-up attack";
    CCharAnimTable *viaFallback = Table(u"fallback", {Id(fallback, 's')});
    const AvCharResolved r = CharAnimResolve(viaFallback, 0, 44);
    ASSERT_TRUE(r.found);
    EXPECT_EQ((u32)r.animationId, Id(fallback, 's'));
}

TEST_F(AvCharAnimTest, SharedIdsPickAVariantEachTimeAndMissesAreRemembered) {
    RandSeed(7, 11);
    constexpr u32 IDLE = 0x33E46F23; // kind 2
    const u32 id = Id(IDLE, 'u');
    CCharAnimTable *t = Table(u"variants", {id - 5, id, id, id, id + 9});
    std::set<i32> seen;
    for (u32 i = 0; i < 64; ++i) {
        const AvCharResolved r = CharAnimResolve(t, 0, 2);
        ASSERT_TRUE(r.found);
        EXPECT_EQ((u32)r.animationId, id);
        seen.insert(r.seqIndex);
    }
    EXPECT_EQ(seen, (std::set<i32>{1, 2, 3}));
    EXPECT_FALSE(CharAnimResolve(t, 0, 41).found);
    EXPECT_EQ(t->m_lookup[0 + CHAR_STANCES * 41], -1); // no animation, not looked for again
}

TEST_F(AvCharAnimTest, CacheSharesByNameIgnoringCaseAndKeepsIdleTables) {
    CCharAnimTable *a = Table(u"Model/Hero", {1, 2, 3});
    CCharAnimTable *b = Table(u"model/hero", {9});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 3u); // the cache and two users
    EXPECT_EQ(a->m_dataArray.Count(), 3u);
    EXPECT_EQ(CharAnimTableCount(), 1u);
    CCharAnimTable *c = Table(u"other", {4});
    EXPECT_NE(a, c);
    EXPECT_EQ(CharAnimTableCount(), 2u);
}

TEST_F(AvCharAnimTest, OversizedTablesAreCapped) {
    std::vector<u32> ids(70000);
    for (u32 i = 0; i < ids.size(); ++i) ids[i] = i;
    CCharAnimTable *t = Table(u"huge", ids);
    EXPECT_EQ(t->m_dataArray.Count(), CHAR_ANIM_TABLE_MAX_RUNS - 1);
}

TEST(AvCharDataTest, ClampAddAndMaximumChanges) {
    const struct {
        f32 value, delta, result;
    } adds[] = {{0.5f, 0.25f, 0.75f},    {0.9f, 0.5f, 1.0f},  {0.25f, -0.5f, 0.0f},
                {-0.25f, -0.5f, -0.25f}, {0.0f, -0.1f, 0.0f}, {-0.5f, 0.25f, -0.25f}};
    for (const auto &c : adds) {
        f32 v = c.value;
        const f32 delta = AvCharClampAdd(&v, c.delta);
        EXPECT_FLOAT_EQ(v, c.result) << c.value << " + " << c.delta;
        EXPECT_FLOAT_EQ(delta, c.result - c.value);
    }
    const struct {
        u32 oldMax, newMax;
        f32 value, rate;
        f32 valueAfter, rateAfter;
        u32 maxAfter;
    } maxima[] = {
        {100, 200, 0.5f, 0.1f, 0.75f, 0.05f, 200}, // grows: 50 + min(100, 150) = 150 of 200
        {100, 200, 1.0f, 0.0f, 1.0f, 0.0f, 200},   // full stays full
        {200, 100, 0.5f, 0.1f, 0.0f, 0.2f, 100},   // shrinks: 100 - 100 = 0
        {0, 300, 0.4f, 0.2f, 0.4f, 0.2f, 300},     // first report: stored only
        {100, 0, 0.4f, 0.2f, 1.0f, 0.0f, 0},       // none: defaults
    };
    for (const auto &c : maxima) {
        AvCharStat s{c.rate, c.rate, c.value, c.value, c.oldMax};
        AvCharStatSetMaximum(&s, c.newMax);
        EXPECT_FLOAT_EQ(s.reportedValue, c.valueAfter) << c.oldMax << " -> " << c.newMax;
        EXPECT_FLOAT_EQ(s.appliedValue, c.valueAfter);
        EXPECT_FLOAT_EQ(s.reportedRate, c.rateAfter);
        EXPECT_EQ(s.maximum, c.maxAfter);
    }
}

TEST(AvCharStanceTest, HandItemsGiveStanceAndWeaponSound) {
    const struct {
        u32 main, off;
        bool twoHanded;
        u32 stance, sound;
    } cases[] = {
        {2, AV_ITEM_TYPE_EMPTY, false, 2, 2},
        {5, AV_ITEM_TYPE_EMPTY, false, 4, 1},
        {6, AV_ITEM_TYPE_EMPTY, true, 3, 0},
        {6, AV_ITEM_TYPE_EMPTY, false, 6, 0},
        {22, AV_ITEM_TYPE_EMPTY, false, 7, 9},
        {26, 24, false, 1, 9},
        {27, AV_ITEM_TYPE_EMPTY, false, 2, 7},
        {42, AV_ITEM_TYPE_EMPTY, false, 5, 0},
        {36, 24, false, 11, 6},
        {2, 24, false, 1, 2},
        {22, 24, false, 7, 9},
        {AV_ITEM_TYPE_EMPTY, AV_ITEM_TYPE_EMPTY, false, 0, 0},
        {AV_ITEM_TYPE_EMPTY, 24, false, 1, 0},
        {99, AV_ITEM_TYPE_EMPTY, false, 0, 0},
    };
    for (const auto &c : cases) {
        u32 stance = 77, sound = 77;
        AvCharStanceFromItems(c.main, c.off, c.twoHanded, 9, &stance, &sound);
        EXPECT_EQ(stance, c.stance) << c.main << "/" << c.off;
        EXPECT_EQ(sound, c.sound) << c.main << "/" << c.off;
    }
}

TEST(AvSoundTest, TablesPickFilesIdsAndValues) {
    AvSoundInitialize();
    // Classes 1..7 have a file for every material bit; 8..14 fall back by class; 0 and 15 have none.
    EXPECT_NE(AvSoundImpactFile(1, 0x1), 0u);
    EXPECT_NE(AvSoundImpactFile(7, 0x200), AvSoundImpactFile(7, 0x100));
    EXPECT_EQ(AvSoundImpactFile(9, 0x4), AvSoundImpactFile(9, 0x8));
    EXPECT_NE(AvSoundImpactFile(9, 0x4), 0u);
    EXPECT_EQ(AvSoundImpactFile(0, 0x4), 0u);
    EXPECT_EQ(AvSoundImpactFile(15, 0x4), 0u);
    // Tile sounds: foot + 20 x tile + 2 x class - 22 within 0..239; class 0 counts as 2.
    EXPECT_EQ(AvSoundTileId(0, 1, 1), AvSoundTileId(0, 1, 1));
    EXPECT_EQ(AvSoundTileId(0, 0, 1), AvSoundTileId(0, 2, 1));
    EXPECT_NE(AvSoundTileId(1, 1, 1), AvSoundTileId(0, 1, 1));
    EXPECT_EQ(AvSoundTileId(0, 1, 0), 0u);   // index -20
    EXPECT_NE(AvSoundTileId(1, 10, 12), 0u); // index 239
    EXPECT_EQ(AvSoundTileId(0, 11, 12), 0u); // index 240
    // Gear: 0x20 before 0x2 before 0x200 before 0x40; a third side plays nothing.
    EXPECT_EQ(AvSoundGearFile(0, 0x22), AvSoundGearFile(0, 0x20));
    EXPECT_NE(AvSoundGearFile(0, 0x242), AvSoundGearFile(0, 0x240));
    EXPECT_NE(AvSoundGearFile(1, 0x2), AvSoundGearFile(0, 0x2));
    EXPECT_EQ(AvSoundGearFile(0, 0x1), 0u);
    EXPECT_EQ(AvSoundGearFile(2, 0x2), 0u);
    // Landing: 100 ms at least, else the air time less 0.22 s.
    EXPECT_EQ(AvSoundLandingValue(0.25f), 100);
    EXPECT_EQ(AvSoundLandingValue(0.5f), 280);
    EXPECT_EQ(AvSoundLandingValue(1.0f), 780);
    // Two armour bits: one of them, never both, and both turn up.
    RandSeed(3, 5);
    std::set<u32> bits;
    for (u32 i = 0; i < 64; ++i) bits.insert(AvSoundChooseMaterialBit(0x6));
    EXPECT_EQ(bits, (std::set<u32>{0x2, 0x4}));
    EXPECT_EQ(AvSoundChooseMaterialBit(0x100), 0x100u);
    AvSoundShutdown();
}

TEST(AvSoundTest, ImpactWindowCountsTwelveSecondsInBuckets) {
    AvSoundInitialize();
    // Sixteen hits at once: the sixteenth is the first past fifteen (the crowd may join).
    u32 total = 0;
    for (u32 i = 0; i < 16; ++i) total = AvSoundCountImpact(0.5);
    EXPECT_EQ(total, 16u);
    // At 5.1 s three whole buckets (1.5 s each) have passed: all is kept. At 6.1 s the oldest bucket, that
    // of the sixteen, is dropped.
    EXPECT_EQ(AvSoundCountImpact(5.1), 17u);
    EXPECT_EQ(AvSoundCountImpact(6.1), 2u);
    EXPECT_EQ(AvSoundCountImpact(6.2), 3u);
    // Twelve seconds after the window's start it begins anew.
    EXPECT_EQ(AvSoundCountImpact(30.0), 1u);
    AvSoundShutdown();
}

// The agent view with the character records of this module on the software device, class records of the
// character client whose model is the hero of mdlgen's presets, and pictures compared with golden/.
class AvCharTest : public MdlArchiveTest, protected avtest::AvFixture {
protected:
    static constexpr u32 WIDTH = 64, HEIGHT = 64;
    static constexpr u32 HERO_FILE = 0x7300;
    static constexpr u32 MONSTER = CHAR_CLASS_MONSTER_BASE | 5;
    static constexpr u32 HENCHMAN = CHAR_CLASS_MONSTER_BASE | 6; // class flag 0x10: a party's member
    void SetUp() override {
        StartContext(PROP_CONTEXT_INTERACTIVE);
        // The context's own clock: table purges run on it, moved only by the tests.
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        RandSeed(0, 0); // variants are picked at random: the same ones every run
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        ASSERT_TRUE(Ship(HERO_FILE, MdlTestBuild(MdlTestPreset("char/hero"))));
        StartView();
        g_avRecordSeam.Register(&AvCharRecordProcs());
        g_avModuleSeam.Register(&AvCharModuleProcs());
        for (const auto &[index, level, flags] : {std::tuple<u32, u32, u32>{5, 7, 0}, {6, 3, 0x10}}) {
            CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), index);
            monster->data[0] = HERO_FILE;
            monster->data[CHAR_DATA_LEVEL] = level;
            monster->data[CHAR_DATA_FLAGS] = flags;
        }
        LogSinkAdd(Sink);
        Logged().clear();
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        StopView();
        g_avModuleSeam.Register(nullptr);
        g_avRecordSeam.Register(nullptr);
        g_avMapSeam.Register(nullptr);
        CharCliContextReset();
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
        StopContext();
    }
    static std::vector<std::string> &Logged() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Sink(u32, const wchar *text) {
        const std::u16string wide(text);
        Logged().emplace_back(wide.begin(), wide.end());
    }
    static u32 LogCount(const std::string &part) {
        return (u32)std::count_if(Logged().begin(), Logged().end(), [&](const std::string &line) {
            return line.find(part) != std::string::npos;
        });
    }
    AvChar *Make(u32 agentId, u32 classWord = MONSTER) {
        AvCreateChar(agentId, classWord);
        AvChar *c = AvCharFind(agentId);
        EXPECT_NE(c, nullptr);
        return c;
    }
    static AvCharStatus Health(u32 agentId) {
        AvCharStatus s{};
        AvGetCharStatus(agentId, &s);
        return s;
    }
    static constexpr u32 SKY = 0xFF305070;
    // The agent view drawn from eye toward target (up is -z, vertical field of view 60 degrees) over the
    // sky colour; the unlit model shows as a dark silhouette.
    std::vector<u32> Frame(const GrVec3 &eye, const GrVec3 &target, f32 elapsed) {
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0471976f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
        // Without a map's visibility rows the manager culls every record: the records render themselves.
        TArray<HGrModel> models;
        TArray<AvAgent *> records;
        ManagerListAgents(&records);
        for (u32 i = 0; i < records.Count(); ++i) records[i]->Render(false, elapsed, &models);
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, SKY);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return pixels;
    }
    static void Golden(const std::vector<u32> &pixels, const std::string &name, u32 tolerance = 2) {
        avtest::Golden(pixels, WIDTH, HEIGHT, name, tolerance);
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
};

TEST_F(AvCharTest, CreationTakesPendingDataAndRemovalResetsAllButParty) {
    AvSetCharLevel(30, 12);
    AvSetCharPose(30, 3);
    AvChar *c = Make(30);
    EXPECT_EQ(c->m_dataVisible.level, 12);
    EXPECT_EQ(c->m_data, AvCharDataFind(30));
    EXPECT_EQ(Make(31)->m_dataVisible.level, 7); // unset: the class record's level
    AvRemoveChar(30);
    EXPECT_EQ(AvCharDataFind(30)->level, 255); // reset ...
    EXPECT_EQ(AvCharDataFind(30)->pose, 3);    // ... but the pose variant
    // A henchman belongs to a party: its data stays.
    AvSetCharLevel(32, 20);
    EXPECT_TRUE(Make(32, HENCHMAN)->m_viewFlags & AV_CHAR_VIEW_PARTY);
    AvRemoveChar(32);
    EXPECT_EQ(AvCharDataFind(32)->level, 20);
    // The world record takes no entry.
    ASSERT_NE(AvCharGetWorld(), nullptr);
    EXPECT_EQ(AvCharGetWorld()->m_data, nullptr);
    EXPECT_EQ(AvCharDataFind(0), nullptr);
}

TEST_F(AvCharTest, MovementKindsByDirectionSpeedAndState) {
    AvChar *c = Make(40);
    c->m_facing[0] = 1;
    c->m_facing[1] = 0;
    const struct {
        f32 vx, vy;
        bool combat;
        u32 status;
        u32 player;
        i32 kind;
    } cases[] = {
        {100, 0, false, 0, 0, 17}, {-100, 0, false, 0, 0, 18},
        {0, 100, false, 0, 0, 17}, {200, 0, false, 0, 0, 24},
        {200, 0, true, 0, 0, 21},  {0, -200, false, 0, 0, 26},
        {400, 0, false, 0, 1, 30}, {100, 0, false, 0x8, 0, 29},
        {-200, 0, true, 0, 0, 18}, {0, 0, false, 0, 0, CHAR_ANIMATIONS},
    };
    for (const auto &k : cases) {
        c->m_velocity = {k.vx, k.vy, 0};
        c->m_viewFlags =
            k.combat ? c->m_viewFlags | AV_CHAR_VIEW_COMBAT : c->m_viewFlags & ~AV_CHAR_VIEW_COMBAT;
        c->m_dataVisible.status = k.status;
        c->m_player = k.player;
        EXPECT_EQ(AvCharChooseMoveKind(c), k.kind) << k.vx << "," << k.vy;
    }
    c->m_velocity = {0, 0, 0};
    c->m_flags |= AV_AGENT_FLAG_TURN_POSITIVE;
    EXPECT_EQ(AvCharChooseMoveKind(c), 31);
}

TEST_F(AvCharTest, MovingNeverCutsAnAttackAndStoppingReturnsToIdle) {
    AvChar *c = Make(41); // no simulated agent: the record keeps the velocity it is given
    c->m_viewFlags &= ~AV_CHAR_VIEW_COMBAT;
    AvCharPlayKind(c, 41);
    EXPECT_TRUE(c->m_animState & AV_CHAR_STATE_ATTACKS);
    c->m_velocity = {100, 0, 0};
    c->Update(0.01f);
    EXPECT_EQ(c->m_animation, 41);
    AvCharPlayKind(c, 2);
    c->Update(0.01f);
    EXPECT_EQ(c->m_animation, 17);
    EXPECT_TRUE(c->m_animState & AV_CHAR_STATE_MOVING);
    EXPECT_FALSE(c->m_animState & AV_CHAR_STATE_ATTACKS);
    c->m_velocity = {0, 0, 0};
    c->Update(0.01f);
    EXPECT_EQ(c->m_animation, 2);
    EXPECT_FALSE(c->m_animState & AV_CHAR_STATE_MOVING);
}

TEST_F(AvCharTest, AnimationEndsLeadToTheirFollowUps) {
    AvChar *c = Make(42);
    const struct {
        i32 ended, current;
        u32 status;
        i32 next;
    } cases[] = {
        {4, 4, 0, 0},        {6, 6, 0, 2}, {12, 12, 0, 2},  {12, 12, 0x4000, 0},
        {58, 58, 0x2000, 1}, {8, 8, 0, 2}, {36, 36, 0, 36}, {57, 57, 0, 57},
    };
    for (const auto &k : cases) {
        c->m_dataVisible.status = k.status;
        c->m_viewFlags &= ~AV_CHAR_VIEW_COMBAT;
        AvCharPlayKind(c, k.current);
        AvCharAnimEnded(c, k.ended);
        EXPECT_EQ(c->m_animation, k.next) << "after " << k.ended;
    }
    c->m_dataVisible.status = 0;
    AvCharPlayKind(c, 41);
    AvCharAnimEnded(c, 41); // an attack ends in the combat stance
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_COMBAT);
}

TEST_F(AvCharTest, WaterDepthFlags) {
    static AvMapProcs water = g_avMapSeam.Defaults();
    water.mapGetWaterLevel = [](f32, f32) { return 0.0f; };
    g_avMapSeam.Register(&water);
    AvChar *c = Make(43);
    const struct {
        f32 z;
        bool in, deep;
    } cases[] = {
        {-5, false, false}, {10, true, false}, {24, true, false}, {25, true, true}, {0, false, false}};
    for (const auto &k : cases) {
        c->m_position.z = k.z;
        AvCharUpdateWater(c);
        EXPECT_EQ((c->m_viewFlags & AV_CHAR_VIEW_IN_WATER) != 0, k.in) << k.z;
        EXPECT_EQ((c->m_viewFlags & AV_CHAR_VIEW_DEEP_WATER) != 0, k.deep) << k.z;
    }
}

TEST_F(AvCharTest, EffectModelsOnCharactersAndTheWakeInWater) {
    constexpr u32 EFFECT_FILE = 0x7350, SPLASH_FILE = 43043, WAKE_FILE = 42631;
    // Read-in files become models (the model system's instances).
    struct ModelSystem {
        ModelSystem() { ModelSystemRegister(); }
        ~ModelSystem() {
            g_mdlInstanceSeam.Register(nullptr);
            g_mdlAnimationSeam.Register(nullptr);
        }
    } models;
    // Files shipped and read in before they are asked for: ready, so built at once.
    const auto ship = [&](u32 file) {
        ASSERT_TRUE(Ship(file, MdlTestBuild(MdlTestPreset("item/glow"))));
        wchar path[3];
        MakeArchiveFilePath(file, path);
        ModelPreload(path);
        ModelPreloadTestWait();
        ModelPreloadUpdate();
    };
    ship(EFFECT_FILE);
    ship(WAKE_FILE);
    AvChar *c = Make(44);
    const u32 ghosts = AvGhostActiveCount();
    // A model without a link point becomes a free ghost on the character.
    AvCharSpawnEffect(c, EFFECT_FILE, 0);
    EXPECT_EQ(AvCharPendingGhostCount(), 0u);
    EXPECT_EQ(AvGhostActiveCount(), ghosts + 1);
    // The local player's character entering water: a splash (its file is missing: nothing) and a wake of the
    // water's kind, the agent's water effect until it leaves the water.
    static AvMapProcs water = g_avMapSeam.Defaults();
    static f32 level = -10;
    water.mapGetWaterLevel = [](f32, f32) { return level; };
    water.mapGetWaterKind = [] { return 1u; };
    g_avMapSeam.Register(&water);
    c->m_viewFlags |= AV_CHAR_VIEW_LOCAL_CONTROLLED;
    AvCharUpdateWater(c);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_IN_WATER);
    EXPECT_EQ(AvCharPendingGhostCount(), 0u) << "no splash " << SPLASH_FILE << " in the archive";
    AvGhost *wake = AvGhostFindWaterEffect(44);
    ASSERT_NE(wake, nullptr);
    EXPECT_TRUE(wake->m_flags & GHOST_FLAG_WATER_EFFECT);
    EXPECT_EQ(wake->followAgent, 44u);
    level = 10;
    AvCharUpdateWater(c);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_IN_WATER);
    EXPECT_EQ(AvGhostFindWaterEffect(44), nullptr);
    // Others make no splash and no wake.
    level = -10;
    AvChar *other = Make(46);
    AvCharUpdateWater(other);
    EXPECT_TRUE(other->m_viewFlags & AV_CHAR_VIEW_IN_WATER);
    EXPECT_EQ(AvGhostFindWaterEffect(46), nullptr);
}

TEST_F(AvCharTest, ARebuildMakesANewCompositeAndPlaysTheOneShotIdle) {
    AvChar *c = Make(48);
    AvSetCharNpcMarker(48, 1);
    void *before = c->m_composite;
    ASSERT_NE(before, nullptr);
    AvRebuildCharComposite(48, 0);
    EXPECT_NE(c->m_composite, nullptr);
    EXPECT_NE(c->m_model, nullptr);
    EXPECT_NE(c->m_animTable, nullptr);
    EXPECT_EQ(AvCharLinkObjectCount(c, 3), 0u) << "link objects go with the old model";
    EXPECT_EQ(c->m_animation, 6);
    // Without a record nothing happens.
    AvRebuildCharComposite(49, 0);
}

// A build replaces the composite with its link objects at once; player characters in missions of types 3
// and 19 wear the mission mark (link kind 2), others and non-players do not; a morphed character rebuilt
// keeps showing its morph and shows the new composite when it turns back.
TEST_F(AvCharTest, BuildsMarkPlayersInMissionTypesThreeAndNineteenAndKeepTheMorphShown) {
    const auto mapOfType = [](u32 type) {
        for (u32 id = 0; id < MISSIONS; ++id)
            if (ConstMissionGetClientData(id)->loadingArt == type) return id;
        return (u32)MISSIONS;
    };
    const struct {
        u32 type;
        bool player;
        u32 marks;
    } cases[] = {{3, true, 1}, {19, true, 1}, {3, false, 0}, {0, true, 0}};
    u32 agentId = 80;
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << "type " << t.type << " player " << t.player);
        const u32 mapId = mapOfType(t.type);
        ASSERT_LT(mapId, (u32)MISSIONS);
        MissionCliGetContext()->mapId = mapId;
        AvMapStart();
        AvCreatePlayerChar(agentId, t.player ? 0 : MONSTER, t.player ? 9 : 0);
        AvChar *c = AvCharFind(agentId++);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(AvCharLinkObjectCount(c, 2), t.marks);
        // A new build takes the old mark away at once and puts its own.
        AvCharAttach(c, 5, 1, HERO_FILE, 1, 2);
        AvCharBuildComposite(c, (u32)c->m_charClass, nullptr);
        EXPECT_EQ(AvCharLinkObjectCount(c, 5), 0u);
        EXPECT_EQ(AvCharLinkObjectCount(c, 2), t.marks);
    }
    MissionCliGetContext()->mapId = MISSIONS;
    AvMapStart();
    AvChar *c = Make(90);
    AvCharMorph(c, MONSTER);
    ASSERT_NE(c->m_model, nullptr);
    CModel *morph = ModelGetInstance(c->m_model);
    void *before = c->m_composite;
    AvCharRebuildComposite(c, 0);
    EXPECT_NE(c->m_composite, before);
    EXPECT_EQ(ModelGetInstance(c->m_model), morph);
    EXPECT_NE(c->m_animTable, nullptr);
    AvCharUnmorph(c);
    HModel shown = CompositeGetModel(c->m_composite);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ModelGetInstance(c->m_model), ModelGetInstance(shown));
    HandleClose(shown);
}

// Dolls for previews: a player's copy carries its nine slot items in a composite of its own; monsters and
// morphed characters give a composite of their class or morph; no record, no doll.
TEST_F(AvCharTest, DollsCopyThePlayersItemsOrTheMonstersClass) {
    bool existed;
    ItemSetBasic(102, HERO_FILE, 3, 0, 0, 0, 0, 0, 0, &existed);
    ItemSetBasic(103, HERO_FILE, 4, 0, 0, 0, 0, 0, 0, &existed);
    AvCreatePlayerChar(95, 0, 9);
    AvChar *player = AvCharFind(95);
    ASSERT_NE(player, nullptr);
    AvCharSetSlot(player, 2, 102);
    AvCharSetSlot(player, 5, 103);
    AvChar *monster = Make(96);
    AvChar *morphed = Make(97);
    AvCharMorph(morphed, HENCHMAN);
    const struct {
        AvChar *c;
        u32 slot2, slot5;
    } cases[] = {{player, 102, 103}, {monster, 0, 0}, {morphed, 0, 0}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.c->m_agentId);
        HModel model = nullptr;
        void *composite = nullptr;
        AvCharMakeDoll(t.c, &model, &composite);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(composite, nullptr);
        EXPECT_NE(composite, t.c->m_composite);
        EXPECT_NE(ModelGetInstance(model), ModelGetInstance(t.c->m_model)) << "a copy, not the shown model";
        EXPECT_EQ(CompositeGetSlotItem(composite, 2), t.slot2);
        EXPECT_EQ(CompositeGetSlotItem(composite, 5), t.slot5);
        HandleClose(composite);
        HandleClose(model);
    }
    // The API hands back both: the composite keeps dressing the model it made.
    for (const u32 agent : {95u, 98u}) {
        SCOPED_TRACE(agent);
        void *model = &model, *composite = &composite;
        AvMakeCharDoll(agent, &model, &composite);
        if (agent == 98) {
            EXPECT_EQ(model, nullptr) << "no record, no doll";
            EXPECT_EQ(composite, nullptr);
            continue;
        }
        ASSERT_NE(model, nullptr);
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(CompositeGetSlotItem(composite, 5), 103u);
        HModel own = CompositeGetModel(composite);
        EXPECT_EQ(ModelGetInstance((HModel)model), ModelGetInstance(own));
        HandleClose(own);
        HandleClose(composite);
        HandleClose(model);
    }
}

// Other players' characters are built at the lower detail unless the full-detail preference asks for the
// own character's.
TEST_F(AvCharTest, TheFullDetailPreferenceBuildsOtherPlayersAtFullDetail) {
    for (const u32 pref : {0u, 1u}) {
        SCOPED_TRACE(pref);
        AvSetFullDetailPref(pref);
        AvCreatePlayerChar(88, 0, 9);
        AvChar *c = AvCharFind(88);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->m_composite, nullptr);
        auto *player = (CICompositePlayer *)HandleGetObject(c->m_composite, COMPOSITE_ACCESS_KEY);
        EXPECT_EQ(player->m_resolution, pref ? 0u : 1u);
        AvRemoveChar(88);
    }
    AvSetFullDetailPref(0);
}

// A character the character client keeps a display record for is a player composite of the record's
// appearance, whatever its class, and asks for the record's five display parts; without a record a
// monster keeps its class's composite.
namespace display {
std::vector<u32> s_asked;
const u32 s_record[7] = {0x00000000, 0, 0, 0, 0, 0, 0};
const void *Record(u32 agentId) {
    return agentId == 91 ? s_record : nullptr;
}
bool Part(u32 agentId, u32 part, u32 *value, u32 *extra) {
    s_asked.push_back(agentId * 10 + part);
    *value = part == 1 ? 0x00020007u : 0;
    *extra = 3;
    return part == 1;
}
} // namespace display

TEST_F(AvCharTest, ADisplayRecordMakesAPlayerCompositeWithItsParts) {
    const GameCharCliProcs *before = g_gameCharCliSeam.IsRegistered() ? g_gameCharCliSeam.Get() : nullptr;
    GameCharCliProcs procs = *g_gameCharCliSeam.Get();
    procs.charCliAgentGetTabard = display::Record;
    procs.charCliAgentGetCostumePart = display::Part;
    g_gameCharCliSeam.Register(&procs);
    display::s_asked.clear();
    for (const u32 agent : {91u, 92u}) {
        SCOPED_TRACE(agent);
        AvChar *c = Make(agent);
        ASSERT_NE(c->m_composite, nullptr);
        auto *object = (CIComposite *)HandleGetObject(c->m_composite, COMPOSITE_ACCESS_KEY);
        EXPECT_EQ(dynamic_cast<CICompositePlayer *>(object) != nullptr, agent == 91);
    }
    EXPECT_EQ(display::s_asked, (std::vector<u32>{910, 911, 912, 913, 914}));
    g_gameCharCliSeam.Register(before);
}

TEST_F(AvCharTest, GlowsNpcMarksAndTeamColoursShownOrSuppressed) {
    AvChar *c = Make(47);
    EXPECT_EQ(c->MatchFilter(0x4, nullptr), 0u);
    AvSetCharNpcMarker(47, 1);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_NPC_MARKER);
    EXPECT_NE(c->MatchFilter(0x4, nullptr), 0u) << "a marked character matches filter 0x4 directly";
    AvSetCharNpcMarker(47, 2);
    EXPECT_LE(AvCharLinkObjectCount(c, 3), 1u) << "one mark at a time";
    AvClearCharNpcMarker(47);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_NPC_MARKER);
    EXPECT_EQ(AvCharLinkObjectCount(c, 3), 0u);
    EXPECT_EQ(c->MatchFilter(0x4, nullptr), 0u);
    // Marker indices and glow indices past their tables change nothing.
    AvSetCharNpcMarker(47, 99);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_NPC_MARKER);
    AvSetCharGlow(47, 99);
    EXPECT_FALSE(c->m_viewFlags & (AV_CHAR_VIEW_TINT | AV_CHAR_VIEW_TINT_KEPT));
    AvSetCharGlow(47, 1);
    EXPECT_EQ(c->m_viewFlags & (AV_CHAR_VIEW_TINT | AV_CHAR_VIEW_TINT_KEPT),
              AV_CHAR_VIEW_TINT | AV_CHAR_VIEW_TINT_KEPT);
    AvShowCharTeamColor(47, 0);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_TINT_SUPPRESSED);
    AvShowCharTeamColor(47, 1);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_TINT_SUPPRESSED);
    // The marker colour outside a mission: green, red for a foe, grey when shown dead.
    c->m_allegiance = 1;
    EXPECT_EQ(AvGetCharColor(47, false), 0xFF00FF00u);
    c->m_allegiance = 3;
    EXPECT_EQ(AvGetCharColor(47, true), 0xFFFF0000u);
    // The name: the character client's while alive, a dead one's form once shown dead.
    c->m_viewFlags &= ~AV_CHAR_VIEW_DEAD;
    const TextCoded *given = CharCliAgentGetName(47);
    ASSERT_NE(given, nullptr);
    const std::u16string name(given);
    ASSERT_NE(AvCharGetName(c), nullptr);
    EXPECT_EQ(std::u16string(AvCharGetName(c)), name);
    c->m_viewFlags |= AV_CHAR_VIEW_DEAD;
    EXPECT_EQ(AvGetCharColor(47, false), 0xFFA0A0A0u);
    const TextCoded *dead = AvCharGetName(c);
    ASSERT_NE(dead, nullptr);
    EXPECT_NE(std::u16string(dead), name);
}

// In a game map that shows team colours, a foe without a team colour wears the base red while the game has
// fewer than two parties and grey from the second party on; an ally keeps its green.
TEST_F(AvCharTest, AFoeWithoutATeamColourIsGreyOnceTheGameHasTwoParties) {
    u32 mapId = 0;
    while (mapId < MISSIONS && !(ConstMissionGetClientData(mapId)->flags & 0x40000)) ++mapId;
    ASSERT_LT(mapId, (u32)MISSIONS);
    MissionCliGetContext()->mapId = mapId;
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    AvMapStart();
    MissionTeamRegister();
    AvChar *c = Make(47);
    ASSERT_NE(c->m_data, nullptr);
    c->m_data->teamColor = 0;
    const struct {
        u32 allegiance, parties, colour;
    } cases[] = {{3, 0, 0xFFFF0000}, {3, 1, 0xFFFF0000}, {1, 1, 0xFF00FF00},
                 {3, 2, 0xFFA0A0A0}, {1, 2, 0xFF00FF00}, {3, 3, 0xFFA0A0A0}};
    u32 parties = 0;
    for (const auto &t : cases) {
        while (parties < t.parties) {
            ++parties;
            u32 record[6 + TEAM_NAME_CHARS / 2] = {428, 10 + parties, parties, 0, 0, 2};
            g_msnTeamRecvSeam.Get()->msg0x1ac(record, nullptr);
        }
        ASSERT_EQ(MissionCliTeamGetPartyCount(), parties);
        c->m_allegiance = t.allegiance;
        EXPECT_EQ(AvGetCharColor(47, false), t.colour)
            << "allegiance " << t.allegiance << " parties " << parties;
    }
    MissionTeamClear(MissionCliGetContext());
    g_msnTeamRecvSeam.Register(nullptr);
    MissionCliGetContext()->mapId = MISSIONS;
    MissionCliGetContext()->mapKind = 2;
    AvMapStart();
}

TEST_F(AvCharTest, FadesReachTheirTargetAndHoldTheOpacity) {
    AvChar *c = Make(44);
    AvCharSetFade(c, 0.0f, 1000);
    c->Update(0.5f);
    EXPECT_EQ(c->m_baseOpacity, 128);
    EXPECT_TRUE(c->m_flags & AV_AGENT_FLAG_KEEP_OPACITY);
    c->Update(0.75f);
    EXPECT_EQ(c->m_fade, 0.0f); // not past the target
    AvCharSetFade(c, 1.0f, 0);
    EXPECT_EQ(c->m_baseOpacity, 255);
    EXPECT_FALSE(c->m_flags & AV_AGENT_FLAG_KEEP_OPACITY);
}

TEST_F(AvCharTest, FiltersByAllegianceDeathAndDirectBits) {
    AvChar *c = Make(45);
    const struct {
        u32 allegiance;
        bool dead;
        u32 classFlags;
        u32 mask;
        bool matches;
        f32 weight;
    } cases[] = {
        // The allegiance bits are the character kind's own bits.
        {3, false, 0, 0x8, true, 0},
        {3, false, 0, 0x1, false, 0},
        {1, false, 0, 0x1, true, 0},
        {1, false, 0, 0x1 | 0x40000, false, 0},
        {3, true, 0, 0x8, false, 0},
        {3, true, 0x8, 0x8, true, 0},
        {3, true, 0x8, 0x8 | 0x2000, false, 0},
        {3, true, 0x8, 0x8 | 0x4000000, true, 1},
        {6, false, 0, 0x80 | 0x8000000, true, 1},
        {2, false, 0x10, 0x20, true, 0},
        {2, false, 0x10000, 0x2, false, 0},
    };
    for (const auto &k : cases) {
        c->m_allegiance = (u8)k.allegiance;
        c->m_viewFlags = k.dead ? c->m_viewFlags | AV_CHAR_VIEW_DEAD : c->m_viewFlags & ~AV_CHAR_VIEW_DEAD;
        c->m_classFlags = k.classFlags;
        f32 weight = -1;
        EXPECT_EQ(c->MatchFilter(k.mask, &weight) != 0, k.matches) << std::hex << k.mask;
        EXPECT_EQ(weight, k.weight) << std::hex << k.mask;
    }
}

TEST_F(AvCharTest, StatusBarQuadsFollowTheFill) {
    AvStatusBarVertex v[AV_STATUS_BAR_VERTICES];
    u16 indices[AV_STATUS_BAR_INDICES];
    const struct {
        f32 fill, cap;
    } cases[] = {{0.5f, 1.0f / 63}, {0.02f, 0.01f}, {1.0f, 1.0f / 63}, {0.0f, 0.0f}};
    for (const auto &k : cases) {
        AvCharBuildStatusBar(k.fill, 0, v, indices);
        // Left cap, middle, right cap end at the fill; the empty part runs from it to the end.
        EXPECT_FLOAT_EQ(v[0].position.y, -13.5f);
        EXPECT_FLOAT_EQ(v[1].position.y, 27 * k.cap - 13.5f);
        EXPECT_FLOAT_EQ(v[9].position.y, 27 * k.fill - 13.5f);
        EXPECT_FLOAT_EQ(v[12].position.y, 27 * k.fill - 13.5f);
        EXPECT_FLOAT_EQ(v[13].position.y, 13.5f);
        EXPECT_FLOAT_EQ(v[0].position.z, 1.5f);
        EXPECT_FLOAT_EQ(v[2].position.z, -1.5f);
        // Rows 2 (full) and 3 (empty) of the atlas; the right cap from the texture's right end.
        EXPECT_FLOAT_EQ(v[0].uv0[1], 66.0f / 128);
        EXPECT_FLOAT_EQ(v[12].uv0[1], 98.0f / 128);
        EXPECT_FLOAT_EQ(v[9].uv0[0], 254.0f / 256);
    }
    AvCharBuildStatusBar(0.5f, 1, v, indices);
    EXPECT_FLOAT_EQ(v[0].uv1[1], 34.0f / 128); // the emphasised style's row
    EXPECT_EQ(indices[23], 15);
}

TEST_F(AvCharTest, DamageBoundToAHitShowsAtItsHitMoment) {
    Make(50);
    Make(51);
    AvQueueCharAttack(50, 51, 0);
    AvQueueCharHit(50);
    AvDamageChar(51, 50, -0.25f, 0, 0);
    EXPECT_FLOAT_EQ(Health(51).fraction, 1.0f); // queued behind the hit
    AvUpdate(0.01f);                            // the attack plays, the hit waits for its moment
    EXPECT_FLOAT_EQ(Health(51).fraction, 1.0f);
    EXPECT_TRUE(AvCharFind(50)->m_animState & AV_CHAR_STATE_BUSY);
    AvUpdate(0.5f); // the hit moment: half the attack's second (no attack speed reported)
    AvUpdate(0.01f);
    EXPECT_FLOAT_EQ(Health(51).fraction, 0.75f);
    // An unbound effect shows at once.
    AvDamageChar(51, 0, -0.25f, 0, 0);
    AvUpdate(0.01f);
    EXPECT_FLOAT_EQ(Health(51).fraction, 0.5f);
}

TEST_F(AvCharTest, FlushShowsEverythingAndEmptiesTheQueues) {
    AvChar *c = Make(52);
    Make(53);
    AvQueueCharAttack(52, 53, 0);
    AvQueueCharHit(52);
    AvDamageChar(53, 52, -0.5f, 0, 0);
    AvQueueCharEmote(52, 0x1234, 0, 0);
    AvUpdate(0.01f);
    c->FlushPending();
    EXPECT_EQ(c->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(c->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(c->m_triggerList.Head(), nullptr);
    EXPECT_FLOAT_EQ(Health(53).fraction, 0.5f);
    EXPECT_EQ(AvCharGlobalSequenceCount(), 0u);
}

TEST_F(AvCharTest, AFlushOfALongBacklogStopsAfterItsRoundsAndDropsTheRest) {
    AvChar *c = Make(57);
    // Each attack waits for the hit before it: one pair a round.
    for (u32 i = 0; i < 150; ++i) {
        AvQueueCharAttack(57, 0, 0);
        AvQueueCharHit(57);
    }
    c->FlushPending();
    EXPECT_EQ(LogCount("flush stopped after 100 rounds"), 1u);
    EXPECT_EQ(c->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(c->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(c->m_triggerList.Head(), nullptr);
    EXPECT_EQ(AvCharGlobalSequenceCount(), 0u);
}

TEST_F(AvCharTest, CallbacksWaitForEveryQueuedAction) {
    static u32 s_calls = 0;
    s_calls = 0;
    AvChar *c = Make(54);
    AvRunAfterActions([] { ++s_calls; });
    EXPECT_EQ(s_calls, 1u); // nothing queued: at once
    AvQueueCharAttack(54, 0, 0);
    AvRunAfterActions([] { ++s_calls; });
    EXPECT_EQ(s_calls, 1u);
    c->FlushPending();
    EXPECT_EQ(s_calls, 2u);
}

TEST_F(AvCharTest, BurstsOfActionsDrainOverFrames) {
    AvChar *c = Make(55);
    for (u32 i = 0; i < 2000; ++i) AvQueueCharAttack(55, 0, 0);
    AvUpdate(0.01f);
    u32 left = 0;
    for (AvActionChar *a = c->m_actionQueue.Head(); a; a = c->m_actionQueue.Next(a)) ++left;
    EXPECT_EQ(left, 2000u - AV_DISPATCH_ROUNDS); // one run stops at its round limit
    for (u32 frame = 0; frame < 4; ++frame) AvUpdate(0.01f);
    EXPECT_EQ(c->m_actionQueue.Head(), nullptr);
}

TEST_F(AvCharTest, OldActionsAreCaughtUpByFiringTheirTimers) {
    AvChar *c = Make(56);
    Make(57);
    AvQueueCharHit(56);
    AvDamageChar(57, 56, -0.25f, 0, 0);
    AvQueueCharAttack(56, 57, 0);
    // The view's clock runs on without the record's frames: the hit's timer is pending, the attack waits.
    AvTriggerUpdate(3.0f - (f32)AvTriggerGetClock());
    AvCharPumpActions(c);
    EXPECT_FLOAT_EQ(Health(57).fraction, 0.75f);
}

TEST_F(AvCharTest, DeathQueuedBehindDamageDropsTheRestAndPlaysDying) {
    AvChar *c = Make(58);
    AvSetCharStatus(58, CHAR_STATUS_DEAD);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_DEAD);
    AvUpdate(0.01f); // the status effect marks the death, the pump shows it
    AvUpdate(0.01f);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_DEAD);
    EXPECT_EQ(c->m_animation, 62);
    EXPECT_EQ(Health(58).fraction, 0.0f);
    AvCharAnimEnded(c, 62);
    EXPECT_EQ(AvGetCharFlags(58) & CHAR_STATUS_DEAD, CHAR_STATUS_DEAD);
}

TEST_F(AvCharTest, PlayingRestartsOneShotsKeepsLoopsAndLimitsTheRate) {
    AvChar *c = Make(60);
    ASSERT_NE(c->m_model, nullptr);
    ASSERT_NE(c->m_animTable, nullptr);
    AvCharPlayKind(c, 2);
    AvCharApplySequence(c);
    EXPECT_TRUE(c->m_animState & AV_CHAR_STATE_LOOPS);
    AvCharPlayKind(c, 2);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_RESTART); // the loop plays on
    AvCharPlayKind(c, 41);
    AvCharApplySequence(c);
    EXPECT_FALSE(c->m_animState & AV_CHAR_STATE_LOOPS);
    AvCharPlayKind(c, 41);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_RESTART); // a one-shot starts again
    // One second of attack in a tenth of a second: rate 10; in a hundredth, rate 100 is refused.
    AvCharPlayKindTimed(c, 41, 0.1f);
    EXPECT_FLOAT_EQ(c->m_animRate, 10.0f);
    AvCharPlayKindTimed(c, 41, 0.01f);
    EXPECT_FLOAT_EQ(c->m_animRate, 1.0f);
    EXPECT_EQ(LogCount("Animation scale limit exceeded"), 1u);
    // A kind the model lacks in every stance shows its first sequence without an id.
    AvCharPlayKind(c, 53);
    EXPECT_EQ(c->m_seqIndex, 0);
    EXPECT_EQ(c->m_seqId, -1);
    // The sword stance has its own attack; the bow stance borrows the unarmed one (its first preference
    // lacks it, the unarmed row is in its list).
    AvCharSetStance(c, 1);
    AvCharPlayKind(c, 41);
    EXPECT_EQ((u32)c->m_seqId, AvCharAnimationId(0x337C96C1, 's'));
    AvCharSetStance(c, 4);
    AvCharPlayKind(c, 41);
    EXPECT_EQ((u32)c->m_seqId, AvCharAnimationId(0x337C96C1, 's')); // b prefers s before u
}

TEST_F(AvCharTest, SequencesArmTheirEndAndFootstepTimers) {
    MissionCliGetContext()->mapKind = 1;
    AvMapStart();
    AvChar *c = Make(64, HENCHMAN); // a party's member on a game map: its steps are heard
    ASSERT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_PARTY);
    AvCharPlayKindTimed(c, 17, 0.5f); // the one-second walk at twice its speed
    AvCharApplySequence(c);
    std::vector<std::pair<i32, f32>> timers;
    for (AvTrigger *t = c->m_triggerList.Head(); t; t = c->m_triggerList.Next(t))
        if (t->type != AV_CHAR_TRIGGER_FIDGET) timers.push_back({t->type, t->due - (f32)AvTriggerGetClock()});
    std::sort(timers.begin(), timers.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_EQ(timers[0].first, AV_CHAR_TRIGGER_FOOTSTEP); // event 2 at a quarter
    EXPECT_NEAR(timers[0].second, 0.125f, 1e-4f);
    EXPECT_EQ(timers[1].first, AV_CHAR_TRIGGER_FOOTSTEP); // event 6 at three quarters
    EXPECT_NEAR(timers[1].second, 0.375f, 1e-4f);
    EXPECT_EQ(timers[2].first, AV_CHAR_TRIGGER_ANIM_END);
    EXPECT_NEAR(timers[2].second, 0.5f, 1e-4f);
    // The timers fire (the steps' sounds find no file); the walk goes on, its timers to be armed again.
    AvTriggerUpdate(0.6f);
    EXPECT_EQ(c->m_animation, 17);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_SEQ_CHANGED);
    EXPECT_FALSE(c->m_animState & (AV_CHAR_STATE_TRIGGER_END | AV_CHAR_STATE_TRIGGER_FOOT));
}

TEST_F(AvCharTest, TablesAreSharedByCharactersOfOneModel) {
    AvChar *a = Make(61);
    AvChar *b = Make(62);
    ASSERT_NE(a->m_animTable, nullptr);
    EXPECT_EQ(a->m_animTable, b->m_animTable);
    EXPECT_EQ(a->m_animTable->GetRefCount(), 3u);
    AvRemoveChar(61);
    EXPECT_EQ(b->m_animTable->GetRefCount(), 2u);
    EXPECT_TRUE(CharAnimHasActionPoint(b->m_animTable, 0x932A411));
}

TEST_F(AvCharTest, EquipmentFillsHandsCompositeAndSheaths) {
    const auto item = [](u32 id, u32 type, u32 flags = 0) {
        bool existed;
        ItemSetBasic(id, HERO_FILE, type, 0, 0, 0, 0, flags, 0, &existed);
    };
    item(100, 2);  // a sword
    item(101, 24); // a shield
    item(102, 3);  // armour
    AvChar *c = Make(70);
    // An item the item client never reported: logged, nothing changes.
    EXPECT_FALSE(AvCharEquip(c, 0, 999));
    EXPECT_EQ(LogCount("equipped unreported item #999"), 1u);
    EXPECT_EQ(c->m_mainType, AV_ITEM_TYPE_EMPTY);
    ASSERT_TRUE(AvCharEquip(c, 0, 100));
    EXPECT_EQ(c->m_mainItem, 100);
    EXPECT_EQ(c->m_stance, 2);
    EXPECT_EQ(c->m_weaponSoundClass, 2);
    EXPECT_EQ(CompositeGetSlotItem(c->m_composite, 0), 100u);
    ASSERT_TRUE(AvCharEquip(c, 1, 101));
    EXPECT_EQ(c->m_stance, 1); // sword and shield
    ASSERT_TRUE(AvCharEquip(c, 2, 102));
    EXPECT_EQ(CompositeGetSlotItem(c->m_composite, 2), 102u);
    // Sheathed: the sword leaves the hand's slot for a sheathed model on the back.
    c->m_dataVisible.status |= 0x8000;
    AvCharUpdateSheathing(c);
    EXPECT_EQ(CompositeGetSlotItem(c->m_composite, 0), 0u);
    EXPECT_EQ(AvCharLinkObjectCount(c, 9), 1u);
    c->m_dataVisible.status &= ~0x8000u;
    AvCharUpdateSheathing(c);
    EXPECT_EQ(CompositeGetSlotItem(c->m_composite, 0), 100u);
    EXPECT_EQ(AvCharLinkObjectCount(c, -1), 0u); // no particles: gone at once
    AvCharUnequip(c, 1);
    EXPECT_EQ(c->m_offType, AV_ITEM_TYPE_EMPTY);
    EXPECT_EQ(c->m_stance, 2);
    // Queued through the API, equipment waits for its turn.
    AvQueueCharUnequip(70, 0);
    EXPECT_EQ(c->m_mainItem, 100);
    AvUpdate(0.01f);
    EXPECT_EQ(c->m_mainItem, 0);
    EXPECT_EQ(CompositeGetSlotItem(c->m_composite, 0), 0u);
}

TEST_F(AvCharTest, CombatMusicFollowsThreatAndAlerts) {
    MissionCliGetContext()->mapKind = 1;
    AvMapStart();
    AvMusicInitialize();
    SndSetMusicState(0, 0);
    for (u32 id : {71u, 72u}) {
        AvChar *c = Make(id);
        c->m_allegiance = 3;
        c->m_dataVisible.level = 10;
    }
    AvSetCamera({0, -300, -100}, {0, 0, 0});
    // Threat 20 over no own characters (weight 1), but no alert: no combat.
    AvMusicUpdate(1.0f);
    EXPECT_FLOAT_EQ(AvMusicIntensity(), 20.0f);
    EXPECT_FALSE(AvMusicInCombat());
    // An alert while the hostilities are fresh: combat music.
    ManagerAlertAddRef();
    AvMusicResetCombatTimer();
    AvMusicUpdate(0.5f);
    EXPECT_TRUE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicState(), 2);
    EXPECT_EQ(SndGetGlobalVariable(0x8F249BB0), 1);
    // The threat goes; five seconds on the combat ends, on a frame that recomputes nothing.
    AvRemoveChar(71);
    AvRemoveChar(72);
    AvMusicUpdate(0.6f); // recomputed: intensity 0
    EXPECT_TRUE(AvMusicInCombat());
    AvMusicUpdate(4.0f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicState(), 0);
    EXPECT_EQ(SndGetGlobalVariable(0x8F249BB0), 0);
    ManagerAlertRelease();
    AvMusicShutdown();
}

TEST_F(AvCharTest, TheCharacterClientsReportsReachTheQueues) {
    AvRegister();
    AvChar *c = Make(73);
    Make(74);
    const GameAvCharProcs *av = g_gameAvCharSeam.Get();
    av->avCharQueueAction(73, 3, 74, 0, 0); // attack
    av->avCharQueueAction(73, 0, 0, 0, 0);  // its hit
    av->avCharQueueValueChange(74, 73, -0.25f, 0, 0);
    av->avCharQueueAction(73, 99, 0, 0, 0); // no such action: logged
    EXPECT_EQ(LogCount("action 99 of agent 73 has no call"), 1u);
    u32 queued = 0;
    for (AvActionChar *a = c->m_actionQueue.Head(); a; a = c->m_actionQueue.Next(a)) ++queued;
    EXPECT_EQ(queued, 2u);
    c->FlushPending();
    EXPECT_FLOAT_EQ(Health(74).fraction, 0.75f);
    av->avCharSetStatusFlags(74, AV_CHAR_STATUS_DEAD);
    EXPECT_TRUE(AvCharFind(74)->m_viewFlags & AV_CHAR_VIEW_DEAD); // at once
    av->avCharSetClassWord(75, MONSTER);                          // no view: dropped with a log line
    EXPECT_EQ(LogCount("morph of agent 75 without a view dropped"), 1u);
    av->avCharSetByteValue(73, 9);
    EXPECT_EQ(c->m_reportedValues[0], 9u);
    // The stat pair, the gains shown over the character and the item client's queued value.
    const GameAvProcs *game = g_gameAvSeam.Get();
    game->avSetPoolPair(73, 1, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(AvCharDataGet(73)->stats[1].reportedValue, 0.5f);
    EXPECT_FLOAT_EQ(AvCharDataGet(73)->stats[1].reportedRate, 0.25f);
    game->avShowExperienceGain(73, 40);
    game->avShowCounterGain(73, 2, 7);
    std::vector<u32> effects;
    for (AvEffectChar *e = c->m_effectQueue.Head(); e; e = c->m_effectQueue.Next(e))
        effects.push_back(e->code);
    EXPECT_EQ(effects, (std::vector<u32>{12, 4, 5}));
    game->avAgentQueueValue(73, 11);
    EXPECT_EQ(c->m_reportedValues[5], 11u);
    g_gameAvSeam.Register(nullptr);
    g_gameAvCharSeam.Register(nullptr);
    g_gadgetAvSeam.Register(nullptr);
    g_cinematicAvSeam.Register(nullptr);
    g_avMapSeam.Register(nullptr);
    g_avRecordSeam.Register(&AvCharRecordProcs());
}

// A cut scene's calls reach the character through the registration: its animation plays in the cinematic
// state, looping or once, and a stop returns a looping one to the stance's idle; hiding the held items
// queues both hands' unequipping behind what is queued.
TEST_F(AvCharTest, TheCutScenesCallsReachTheCharacter) {
    AvRegister();
    AvChar *c = Make(77);
    ASSERT_NE(c->m_animTable, nullptr);
    const CinematicAvProcs *cine = g_cinematicAvSeam.Get();
    const u32 id = AvCharAnimationId(0x33E46F23, 'u');
    cine->avCharPlayCineAnimation(77, id, 1, 0);
    EXPECT_EQ(c->m_animation, 60);
    EXPECT_EQ((u32)c->m_seqId, id);
    cine->avCharStopCineAnimation(77);
    EXPECT_NE(c->m_animation, 60);
    cine->avCharPlayCineAnimation(77, id, 0, 0);
    EXPECT_EQ(c->m_animation, 59);
    AvQueueCharAttack(77, 0, 0);
    cine->avCharHideHeldItems(77, 1);
    std::vector<u32> codes;
    for (AvActionChar *a = c->m_actionQueue.Head(); a; a = c->m_actionQueue.Next(a)) codes.push_back(a->code);
    EXPECT_EQ(codes, (std::vector<u32>{3, 27, 27}));
    g_gameAvSeam.Register(nullptr);
    g_gameAvCharSeam.Register(nullptr);
    g_gadgetAvSeam.Register(nullptr);
    g_cinematicAvSeam.Register(nullptr);
    g_avMapSeam.Register(nullptr);
    g_avRecordSeam.Register(&AvCharRecordProcs());
}

TEST_F(AvCharTest, PicturesOfACharacterIdleAndMidAttackWithItsBar) {
    AvChar *c = Make(63);
    AvSetCharAllegiance(63, 3);
    // Half the health gone without a blow (a blow would flash the model and take the combat stance).
    AvSetCharStatApplied(63, AV_CHAR_STAT_HEALTH, 0.5f);
    const GrVec3 eye{0, -260, -60}, target{0, 0, -60};
    AvUpdate(0.01f);
    std::vector<u32> idle = Frame(eye, target, 0.25f);
    ASSERT_EQ(c->m_animation, 2);
    u32 covered = 0;
    for (u32 p : idle) covered += (p & 0xFFFFFF) != (SKY & 0xFFFFFF);
    EXPECT_GT(covered, 100u);
    Golden(idle, "char_idle");
    AvCharPlayKind(c, 41);
    std::vector<u32> attack = Frame(eye, target, 0.5f);
    Golden(attack, "char_attack");
    EXPECT_NE(idle, attack);
    // The bar wears the marker colour: red for a foe, green once the character is an ally.
    const auto tinted = [](const std::vector<u32> &pixels, u32 shift) {
        u32 n = 0;
        for (u32 p : pixels) {
            const u32 strong = (p >> shift) & 0xFF, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += strong > 160 && r + g + b - strong < 80;
        }
        return n;
    };
    EXPECT_GE(tinted(idle, 16), 2u);
    EXPECT_EQ(tinted(idle, 8), 0u);
    AvSetCharAllegiance(63, 1);
    AvUpdate(0.01f);
    std::vector<u32> ally = Frame(eye, target, 0.1f);
    EXPECT_GE(tinted(ally, 8), 2u);
    EXPECT_EQ(tinted(ally, 16), 0u);
}

} // namespace

// A party member's walk heard through the mixer into a WAV file on the test clock. Its model's class flags
// mark light armour, so each step plays the gear sound of both sides (50 ms tones here); the one-second walk
// at twice its speed steps at 0.125 s and 0.375 s, and the WAV is silent but for a tone from each step on.
TEST_F(AvCharTest, StepsAreHeardInTheMixAtTheWalksStepTimes) {
    constexpr u32 STEPPER_FILE = 0x7301, RATE = 44100, STEP_MS = 5;
    MdlGenModel hero = MdlTestPreset("char/hero");
    hero.geometry.header.classFlags |= 1u << 3;
    ASSERT_TRUE(Ship(STEPPER_FILE, MdlTestBuild(hero)));
    CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), 7);
    monster->data[0] = STEPPER_FILE;
    monster->data[CHAR_DATA_LEVEL] = 3;
    monster->data[CHAR_DATA_FLAGS] = 0x10;
    const u32 gearFlags = 1u << 6;
    ASSERT_NE(AvSoundGearFile(0, gearFlags), 0u);
    wchar path[3];
    for (u32 side = 0; side < 2; ++side)
        SndFakeSetTone(AvArchivePath(AvSoundGearFile(side, gearFlags), path), RATE / 20 * 2, 8000);

    TestTempDir dir;
    const std::string wav = dir.File("steps.wav");
    setenv(MIX_OUTPUT_ENV, ("wav:" + wav).c_str(), 1);
    ExeTimeTestClockSet(0x10000000);
    SndFakeCacheRegister();
    MixDevRegister();
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    SndSetDevicePreference(SND_DEVICE_FMOD);
    SndInitialize(1);
    SndSetListener({0, 0, 0}, {0, 1, 0});
    SndUpdate();
    const u32 start = SndGetTimeMs();

    MissionCliGetContext()->mapKind = 1;
    AvMapStart();
    AvChar *c = Make(80, CHAR_CLASS_MONSTER_BASE | 7);
    ASSERT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_PARTY);
    EXPECT_EQ(AvCharGetArmorFlags(c, 3), gearFlags);
    AvCharPlayKindTimed(c, 17, 0.5f);
    AvCharApplySequence(c);
    for (u32 ms = 0; ms < 450; ms += STEP_MS) {
        AvTriggerUpdate(STEP_MS / 1000.0f);
        ExeTimeTestClockAdvance(STEP_MS);
        SndSetListener({0, 0, 0}, {0, 1, 0});
        SndUpdate();
    }
    const u32 elapsed = SndGetTimeMs() - start;
    SndShutdown();
    SndResetOptions();
    SndSetDevicePreference(SND_DEVICE_AUTO);
    SndFakeCacheUnregister();
    g_sndDeviceSeam.Register(nullptr);
    unsetenv(MIX_OUTPUT_ENV);
    ExeTimeTestClockClear();

    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    ASSERT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
    const u32 frames = (u32)((bytes.size() - 44) / 4);
    EXPECT_EQ(frames, (u32)((u64)elapsed * RATE / 1000));
    // The loudest sample of each 5 ms window of the mix (both sides).
    std::vector<i32> peaks;
    for (u32 f = 0; f < frames; ++f) {
        if (f % (RATE / 200) == 0) peaks.push_back(0);
        for (u32 side = 0; side < 2; ++side) {
            i16 sample;
            memcpy(&sample, bytes.data() + 44 + 4 * f + 2 * side, 2);
            peaks.back() = std::max(peaks.back(), std::abs((i32)sample));
        }
    }
    // Where the mix is heard: runs of loud windows, as [first, last] window indices.
    std::vector<std::pair<u32, u32>> heard;
    for (u32 w = 0; w < peaks.size(); ++w) {
        if (peaks[w] < 1000) continue;
        if (!heard.empty() && heard.back().second + 1 == w)
            heard.back().second = w;
        else
            heard.push_back({w, w});
    }
    ASSERT_EQ(heard.size(), 2u);
    const f32 stepSeconds[2] = {0.125f, 0.375f};
    for (u32 i = 0; i < 2; ++i) {
        const f32 onset = heard[i].first * STEP_MS / 1000.0f;
        EXPECT_NEAR(onset, stepSeconds[i], 0.0075f) << "step " << i;
        EXPECT_NEAR((heard[i].second + 1 - heard[i].first) * STEP_MS, 50, 10) << "step " << i;
    }
}
