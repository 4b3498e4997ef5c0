// Gadget and item views, mannequins and command flags over the simulation: opening, closing and launching,
// queued launches and impacts, items falling out of chests, pick-ups, reservations and the flag table.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avseq.h"
#include "game/world/gadget/gdcliint.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/game/agentview/avgolden.h"
#include "tests/game/agentview/avtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines collected by Sink and searched by LogCount. The list outlives a single test, so SetUp
// empties it; without that, counts would include lines from the test before.
std::vector<std::string> &Logged() {
    static std::vector<std::string> lines;
    return lines;
}
// Narrows each UTF-16 unit to one char. That keeps the ASCII phrases the tests look for intact,
// while other characters would not survive.
void Sink(u32, const wchar *text) {
    const std::u16string wide(text);
    Logged().emplace_back(wide.begin(), wide.end());
}
// Counts lines, not occurrences: a line holding the phrase twice still adds one. The search is
// case-sensitive and matches anywhere in the line.
u32 LogCount(const std::string &part) {
    u32 n = 0;
    for (const std::string &line : Logged()) n += line.find(part) != std::string::npos;
    return n;
}

// Values received by PickUpProc, in order of arrival. Like the log, the list is static and is
// emptied in SetUp.
std::vector<u32> &PickedUp() {
    static std::vector<u32> items;
    return items;
}
// Frame procedure that records pick-up messages and leaves everything else to the base procedure.
// The message's data pointer is not an address: the number itself travels in it, so it is cast and
// must not be dereferenced.
i32 PickUpProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_ITEM_PICKED_UP) {
        PickedUp().push_back((u32)(uintptr_t)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Plain character records, and the gadget and item records of the agent view.
const AvRecordProcs &Records() {
    // Built once, on the first call, and kept in a static because its address is registered with
    // the seam and must stay valid beyond the call. The test records come first, then five gadget
    // and item entries are replaced by the view's own, so characters keep the plain ones.
    static const AvRecordProcs procs = [] {
        AvRecordProcs p = avtest::Records();
        const AvRecordProcs &view = AvViewRecordProcs();
        p.createGadget = view.createGadget;
        p.createItem = view.createItem;
        p.itemRemove = view.itemRemove;
        p.itemGetId = view.itemGetId;
        p.gadgetOp = view.gadgetOp;
        return p;
    }();
    return procs;
}

// Fixture for the tests that need no device or archive. Its helpers create the simulation's agent
// first and then the view over it, since the view calls refer to agents by id.
class AvGadgetTest : public testing::Test, protected avtest::AvFixture {
protected:
    void SetUp() override {
        // Models (of missing files) are made: an interactive context.
        StartContext(PROP_CONTEXT_INTERACTIVE);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        // Agents of a definition no client keeps records for (the clients' queries find none).
        AgentRegisterDef(3, agtest::Factory);
        StartView();
        g_avRecordSeam.Register(&Records());
        const u32 frame = FrameCreate(0, 0, 1, PickUpProc, nullptr, nullptr);
        // The message is delivered to the frame only after this registration; PickedUp would
        // otherwise stay empty even for the viewer's own pick-ups.
        FrameRegisterMessage(frame, UI_MSG_ITEM_PICKED_UP);
        PickedUp().clear();
        // Added after StartView, so start-up lines are not collected. The clearing that follows
        // drops what an earlier test left.
        LogSinkAdd(Sink);
        Logged().clear();
    }
    void TearDown() override {
        // The sink goes before Stop, so lines logged while the view shuts down are not collected.
        LogSinkRemove(Sink);
        Stop();
    }
    // Creates an agent facing along +x. Its definition, 3, has to be the one registered in SetUp.
    static void Agent(u32 id, f32 x, f32 y) {
        agtest::CreateMsg msg;
        msg.agent = id;
        msg.x = x;
        msg.y = y;
        msg.dirX = 1;
        msg.dirY = 0;
        msg.flags = 0;
        msg.def = 3;
        agtest::Create(msg);
    }
    static AvGadget *Gadget(u32 id) {
        Agent(id, 100, 100);
        AvCreateGadget(id, 0xFFFF); // a kind the server never defined: no model
        return AvGadgetFromAgent(ManagerFindGadgetAgent(id));
    }
    // Every item made here has item id 77, whatever its agent id. A test that checks a pick-up
    // message therefore expects 77, while lookups through the manager use the agent id.
    static AvItem *Item(u32 id) {
        Agent(id, 120, 100);
        AvCreateItem(id, 77);
        return AvItemFromAgent(ManagerFindItemAgent(id));
    }
    // Walks the gadget's own trigger list. AvGadgetFindTrigger looks for one code, whereas this
    // also notices leftovers of any other kind.
    static u32 Triggers(AvGadget *g) {
        u32 n = 0;
        for (AvTrigger *t = g->m_triggerList.Head(); t; t = g->m_triggerList.Next(t)) ++n;
        return n;
    }
};

TEST_F(AvGadgetTest, OpenCloseAndLaunchWithoutTheirSequences) {
    AvGadget *g = Gadget(5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_kind, AV_KIND_GADGET);
    AvOpenGadget(5, 0);
    EXPECT_TRUE(g->m_flags & AV_GADGET_FLAG_OPEN);
    // Opening sets the flag at once but leaves one trigger for a later update. The close below
    // clears the flag at once too, and the trigger list is checked for emptiness only after
    // AvUpdate.
    EXPECT_EQ(Triggers(g), 1u);
    // Neither close sequence: only the open flag goes.
    AvCloseGadget(5, 0);
    EXPECT_FALSE(g->m_flags & AV_GADGET_FLAG_OPEN);
    AvUpdate(0.01f);
    EXPECT_EQ(Triggers(g), 0u);
    // No launch sequence: one line per launch and the launch moment at once.
    for (u32 launch = 1; launch <= 2; ++launch) {
        AvLaunchGadget(5);
        EXPECT_EQ(LogCount("Gadget lacks launch animation"), launch);
        ASSERT_NE(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_LAUNCH), nullptr);
        AvUpdate(0.01f);
        EXPECT_EQ(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_LAUNCH), nullptr);
    }
    EXPECT_EQ(LogCount("lacks execute trigger"), 0u);
}

TEST_F(AvGadgetTest, QueuedLaunchesLandAndFlushingLeavesNothingBehind) {
    AvGadget *g = Gadget(5);
    const u32 before = AvActionCharLiveCount();
    const f32 x = 300, y = 100;
    // The first two words carry the bit patterns of the floats x and y, not converted integers:
    // 300 must arrive as the bytes of 300.0f. Copying with memcpy does this without breaking the
    // aliasing rules.
    u32 target[3] = {0, 0, 0};
    std::memcpy(&target[0], &x, 4);
    std::memcpy(&target[1], &y, 4);
    // The launch fires at once and arms the landing after the flight.
    AvQueueGadgetProjectile(5, target, 0.5f, 1, 7);
    // The live count follows the queued record: one more after queuing, back to the start once the
    // update has run the launch. A record that was not released would leave the count high.
    EXPECT_EQ(AvActionCharLiveCount(), before + 1);
    AvUpdate(0.01f);
    EXPECT_EQ(AvActionCharLiveCount(), before);
    AvTrigger *landing = AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_IMPACT);
    ASSERT_NE(landing, nullptr);
    // The impact reported meanwhile waits for the landing.
    AvQueueGadgetImpact(5, 7, 40);
    EXPECT_EQ(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_IMPACT), landing);
    // The flight takes 0.5 s, so a step of 0.6 s carries the clock past the landing in one update.
    AvUpdate(0.6f);
    EXPECT_EQ(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_IMPACT), nullptr);
    // An impact that had not been consumed could still sit in the world character's queue. The
    // check is skipped if there is no world character, and it looks only for the action with code
    // 12 and this projectile's number.
    if (AvChar *world = AvCharGetWorld())
        for (AvActionChar *a = world->m_actionQueue.Head(); a; a = world->m_actionQueue.Next(a))
            EXPECT_FALSE(a->code == 12 && a->words[0] == 7);
    // Flushing with queued launches frees them and leaves no trigger.
    AvLaunchGadget(5);
    AvQueueGadgetProjectile(5, target, 2, 1, 8);
    AvQueueGadgetProjectile(5, target, 2, 1, 9);
    // Three launches are outstanding here, one plain and two with projectiles. Both lists must be
    // empty afterwards, since either one could hold something that runs later.
    g->FlushPending();
    EXPECT_EQ(Triggers(g), 0u);
    EXPECT_EQ(g->m_actionQueue.Head(), nullptr);
    // Unknown gadgets: logged and dropped.
    AvQueueGadgetImpact(99, 1, 1);
    EXPECT_EQ(LogCount("without a gadget view"), 1u);
}

TEST_F(AvGadgetTest, ItemsWaitForTheirChestAndAppearWhenItOpens) {
    AvGadget *g = Gadget(5);
    // The control case: this item was never dropped from anything, so it is visible as soon as it
    // is created.
    AvItem *free = Item(9);
    EXPECT_TRUE(free->m_flags & AV_ITEM_FLAG_VISIBLE);
    Agent(6, 120, 100);
    // The drop is announced before the item has a view, so it is remembered by agent id. Creating
    // the view takes the item out of the pending state, yet it stays hidden: from then on it waits
    // for the chest itself.
    AvDropItemFrom(6, 5);
    EXPECT_TRUE(AvItemIsPendingDrop(6));
    EXPECT_EQ(AvGadgetDropCount(), 1u);
    AvCreateItem(6, 77);
    AvItem *item = AvItemFromAgent(ManagerFindItemAgent(6));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_FALSE(AvItemIsPendingDrop(6));
    // A source without a view lets nothing wait.
    AvDropItemFrom(8, 77);
    EXPECT_FALSE(AvItemIsPendingDrop(8));
    // Opening alone reveals nothing. The items appear when the open trigger runs in the next
    // update, which also empties the drop list and the trigger list.
    AvOpenGadget(5, 0);
    EXPECT_FALSE(item->m_flags & AV_ITEM_FLAG_VISIBLE);
    AvUpdate(0.01f);
    EXPECT_TRUE(item->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_EQ(AvGadgetDropCount(), 0u);
    EXPECT_EQ(g->m_triggerList.Head(), nullptr);
}

TEST_F(AvGadgetTest, PickUpsRemoveTheItemAndTellOnlyTheViewAgentsOwn) {
    Agent(20, 0, 0);
    Agent(21, 50, 0);
    AvCreateChar(20, 1);
    AvCreateChar(21, 1);
    // Agent 20 becomes the viewer and 21 stays an ordinary character, so the same pick-up can be
    // compared for both.
    AvSetViewAgent(20);
    for (u32 id : {6u, 7u, 8u}) Item(id);
    // A picker without a character view: the item just goes.
    AvPickUpItem(8, 99);
    EXPECT_EQ(ManagerFindItemAgent(8), nullptr);
    AvPickUpItem(6, 20);
    AvPickUpItem(7, 21);
    AvItem *six = AvItemFromAgent(ManagerFindItemAgent(6));
    ASSERT_NE(six, nullptr);
    // An item being picked up still has its record, but it no longer matches even the plain item
    // filter, so it cannot be chosen a second time.
    EXPECT_EQ(six->MatchFilter(AV_KIND_ITEM, nullptr), 0u);
    // A removal during the pick-up waits for it.
    AvRemoveItem(6);
    EXPECT_NE(ManagerFindItemAgent(6), nullptr);
    // Finishing is done per picker: this removes item 7 and leaves item 6 alone. No message
    // arrives because 21 is not the view agent.
    AvFinishItemPickUps(21);
    EXPECT_EQ(ManagerFindItemAgent(7), nullptr);
    EXPECT_TRUE(PickedUp().empty());
    AvFinishItemPickUps(20);
    EXPECT_EQ(ManagerFindItemAgent(6), nullptr);
    // The message carries the item id 77, not agent id 6, and arrives once although a removal was
    // also requested during the pick-up.
    EXPECT_EQ(PickedUp(), (std::vector<u32>{77}));
}

TEST_F(AvGadgetTest, AReservedItemMatchesOnlyWhileItsOwnerIsAbsentOrTheViewer) {
    Agent(20, 0, 0);
    // Agent 30 gets no character view. Its case below therefore shows that the agent's presence in
    // the simulation is enough to keep the item reserved.
    Agent(30, 10, 0);
    AvCreateChar(20, 1);
    AvSetViewAgent(20);
    AvItem *item = Item(6);
    const u32 own = AV_KIND_ITEM | AV_ITEM_FILTER_OWN_ONLY;
    const struct {
        u32 owner;
        bool matches, quiet;
    } cases[] = {{0, true, false}, {30, false, true}, {20, true, false}, {55, true, true}};
    for (const auto &c : cases) {
        AvSetItemOwner(6, c.owner);
        EXPECT_EQ(item->MatchFilter(own, nullptr) != 0, c.matches) << c.owner;
        // Without the own-only bit, ownership makes no difference and the item matches in all four
        // cases.
        EXPECT_EQ(item->MatchFilter(AV_KIND_ITEM, nullptr) != 0, true) << c.owner;
        EXPECT_EQ((item->m_flags & AV_AGENT_FLAG_NO_NEAR_LABEL) != 0, c.quiet) << c.owner;
    }
    // An item id without data has no label at all.
    AvLabel label{&label, 1, 1, 1, 1};
    item->GetLabel(&label, nullptr);
    EXPECT_EQ(label.caption, nullptr);
    EXPECT_EQ(label.color, 0u);
}

TEST_F(AvGadgetTest, UnselectableGadgetsMatchNoFilterAndLoseTheirMarks) {
    AvGadget *g = Gadget(5);
    // The mark is set first so that making the gadget unselectable has something to take away.
    // Merely refusing later marks would not pass.
    AvAgentSetTargetMark(g, true);
    AvSetGadgetUnselectable(5, 1);
    EXPECT_TRUE(g->m_flags & AV_GADGET_FLAG_UNSELECTABLE);
    EXPECT_FALSE(g->m_flags & AV_AGENT_FLAG_TARGET);
    EXPECT_EQ(g->MatchFilter(AV_KIND_GADGET, nullptr), 0u);
    AvSetGadgetUnselectable(5, 0);
    EXPECT_FALSE(g->m_flags & AV_GADGET_FLAG_UNSELECTABLE);
    // Party 0 and colours past the table mean no team and no colour.
    AvSetGadgetTeam(5, 0);
    AvSetGadgetColor(5, 99);
    AvLabel label{};
    // Starts as nines so that the zero expected in the first entry must have been written by
    // GetLabel.
    u32 extra[5] = {9, 9, 9, 9, 9};
    g->GetLabel(&label, extra);
    EXPECT_EQ(label.color, 0xFFFFFF00u);
    EXPECT_EQ(label.nearColor, 0xC0FFFF00u);
    EXPECT_EQ(extra[0], 0u);
}

TEST_F(AvGadgetTest, FlagsAndMannequinsKeepTheirTables) {
    AvSetFlag(5, 100, 100, 0);
    // Setting index 5 extends the table to six entries, 0 to 5. The skipped ones must exist but
    // read as not set.
    EXPECT_EQ(AvFlagCount(), 6u);
    for (u32 f = 0; f < 5; ++f) EXPECT_FALSE(AvFlagIsSet(f)) << f;
    // While the views are suspended the old flag goes and none is placed.
    AvSuspendAgents();
    AvSetFlag(5, 200, 100, 0);
    EXPECT_FALSE(AvFlagIsSet(5));
    AvResumeAgents();
    // Flag 7 was never set; clearing such an index has to be harmless. Index 8, in contrast, must
    // end the process, which the death test runs in a child so that this one goes on.
    AvClearFlag(7);
    EXPECT_DEATH(AvSetFlag(8, 0, 0, 0), "");
    // Mannequins: placements are kept for the creation; indices from 64 on are ignored.
    const f32 forward[2] = {0, 1};
    AvPlaceMannequin(3, GrVec3{10, 20, 30}, forward);
    const AvMannequin *m = AvMannequinGet(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->position.y, 20.0f);
    EXPECT_EQ(m->forward[1], 1.0f);
    // Placing stores position and direction only; a model would come with a creation, which index
    // 3 never gets.
    EXPECT_EQ(m->m_model, nullptr);
    AvPlaceMannequin(64, GrVec3{1, 2, 3}, forward);
    AvCreateMannequin(70, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(AvMannequinGet(64), nullptr);
    // Neither release has a created mannequin behind it: 3 was only placed and 40 was never
    // touched. Both calls must simply return.
    AvReleaseMannequin(3);
    AvReleaseMannequin(40);
}

// ---- pictures ---------------------------------------------------------------------------------------------

// Gadget and item views of mdlgen's chest and glow on the software device, pictures compared with golden/.
class AvGadgetPictureTest : public MdlArchiveTest, protected avtest::AvFixture {
protected:
    static constexpr u32 SIZE = 64;
    static constexpr u32 SKY = 0xFF305070;
    static constexpr u32 CHEST_FILE = 0x7310, GLOW_FILE = 0x5A3A;
    void SetUp() override {
        StartContext(PROP_CONTEXT_INTERACTIVE);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        AgentRegisterDef(3, agtest::Factory);
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(SIZE, SIZE);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        ASSERT_TRUE(Ship(CHEST_FILE, MdlTestBuild(MdlTestPreset("gadget/chest"))));
        ASSERT_TRUE(Ship(GLOW_FILE, MdlTestBuild(MdlTestPreset("item/glow"))));
        GadgetCliContext *gadgets = GadgetCliGetContext();
        // Emptied first so that the chest lands at index 0, the kind AChestOpens passes to
        // AvCreateGadget. TearDown empties the shared table again.
        gadgets->entries.Truncate(0);
        gadgets->entries.Add(GadgetCliEntry{CHEST_FILE, 0, 100, nullptr});
        StartView();
        g_avRecordSeam.Register(&Records());
    }
    void TearDown() override {
        // The view stops first, so its records let go of their models before the model caches are
        // flushed. Textures are shut down while the device is still open.
        StopView();
        GadgetCliGetContext()->entries.Truncate(0);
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
    static void Agent(u32 id, f32 x, f32 y) {
        agtest::CreateMsg msg;
        msg.agent = id;
        msg.x = x;
        msg.y = y;
        msg.dirX = 1;
        msg.dirY = 0;
        msg.flags = 0;
        msg.def = 3;
        agtest::Create(msg);
    }
    // The records drawn from eye toward target (up is -z) over the sky; each asked to draw, as the manager
    // does for the records its partition shows.
    std::vector<u32> Frame(const GrVec3 &eye, const GrVec3 &target, f32 elapsed) {
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // The angle is a third of pi, or 60 degrees. The transforms have to be in place before the
        // models capture the view below.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0471976f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
        TArray<HGrModel> models;
        TArray<AvAgent *> records;
        ManagerListAgents(&records);
        for (u32 i = 0; i < records.Count(); ++i) records[i]->Render(false, elapsed, &models);
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, SKY);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(SIZE * SIZE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        // Render appends handles that belong to this function, so they are closed once the frame
        // has been drawn and read back.
        for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return pixels;
    }
    // Counts pixels whose colour differs from the sky. The top byte is masked off, so a difference
    // in alpha alone does not count.
    static u32 Covered(const std::vector<u32> &pixels) {
        u32 n = 0;
        for (u32 p : pixels) n += (p & 0xFFFFFF) != (SKY & 0xFFFFFF);
        return n;
    }
    static void Golden(const std::vector<u32> &pixels, const std::string &name) {
        avtest::Golden(pixels, SIZE, SIZE, name);
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
};

TEST_F(AvGadgetPictureTest, AChestOpens) {
    Agent(5, 0, 0);
    AvCreateGadget(5, 0);
    AvGadget *g = AvGadgetFromAgent(ManagerFindGadgetAgent(5));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->m_model, nullptr);
    const GrVec3 eye{-40, -140, -90}, target{0, 0, -25};
    // Requires the open sequence up front. Without it the gadget would behave as in the fixture
    // with no models, and a missing animation would show up only as a puzzling picture.
    ASSERT_NE(AvSeqChooseIndex(g->m_model, AV_GADGET_SEQ_OPEN, 0), SEQ_NONE);
    AvUpdate(0.01f);
    std::vector<u32> closed = Frame(eye, target, 0.25f);
    EXPECT_GT(Covered(closed), 100u);
    Golden(closed, "chest_closed");
    // The open event comes half a second in: the lid is up.
    AvOpenGadget(5, 0);
    EXPECT_NE(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_EVENT), nullptr);
    // Drawing moves the lid by half a second but leaves the event trigger armed. The later update
    // of 0.6 s is what passes the event time and removes it.
    std::vector<u32> open = Frame(eye, target, 0.5f);
    Golden(open, "chest_open");
    // Holds independently of the stored pictures: two identical golden files could not hide a lid
    // that does not move.
    EXPECT_NE(closed, open);
    AvUpdate(0.6f);
    EXPECT_EQ(AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_EVENT), nullptr);
}

TEST_F(AvGadgetPictureTest, AnItemShowsItsGlow) {
    Agent(6, 0, 0);
    AvCreateItem(6, 77);
    AvItem *item = AvItemFromAgent(ManagerFindItemAgent(6));
    ASSERT_NE(item, nullptr);
    // The test never passes the glow's file id; the item view has to find and load that model
    // itself. The item has no drop source, so it is visible without waiting.
    ASSERT_NE(item->m_glowModel, nullptr);
    std::vector<u32> glow = Frame({0, -60, -80}, {0, 0, 0}, 0.1f);
    EXPECT_GT(Covered(glow), 50u);
    Golden(glow, "item_glow");
}

} // namespace
