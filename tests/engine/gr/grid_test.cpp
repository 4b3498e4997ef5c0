/*
 * Exercises the path of a command from a device's queues to the back end, and the ids through
 * which objects and devices know each other. Tests record commands directly, or indirectly by
 * destroying objects, changing textures and touching ids, then flush and read what the recording
 * back end received. A flush delivers the release queue first, then upkeep, then the frame queue.
 * A device hears of an object's release or change only if the id was added to it beforehand, and
 * what is still queued is delivered when the device is closed.
 */
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>
#include <memory>

namespace grid_test {

namespace {

class GrStreamTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        // The stream functions take a device id and not a handle; the device just created is the
        // default one, so its id can be asked for here.
        m_id = GrDeviceGetDefaultId();
        // The back end has a device, so touches are executed.
        DxDdiGetContext(m_id)->device = (IDirect3DDevice9 *)&m_fakeDevice; // never called
        GrDeviceValidate(m_device);
        // Drops what creation and validation sent, so logs start empty in each test.
        m_backEnd.Clear();
    }
    void TearDown() override {
        if (m_device) HandleClose(m_device);
        // A test that opens further devices must close them itself, or this check fails.
        EXPECT_EQ(IGrDeviceGetCount(), 0u);
    }

    RecordingBackEnd m_backEnd;
    int m_fakeDevice = 0;
    HGrDevice m_device = nullptr;
    u32 m_id = 0;
};

// No id has been touched on this device yet, so not even a touch command is sent.
TEST_F(GrStreamTest, EmptyFlushSucceedsAndDeliversNothing) {
    EXPECT_TRUE(GrDeviceFlushQueues(m_id));
    EXPECT_TRUE(m_backEnd.m_log.empty());
}

TEST_F(GrStreamTest, QueuesAreDeliveredInOrderAndTheLastResultCounts) {
    // Recorded before the upkeep command but delivered after it: the queue decides the order, not
    // the time of recording. The caller has to fill in the type of the space it gets.
    auto *frame = (DdiCmdEndFrame *)GrDdiCommandAlloc(m_id, GR_QUEUE_FRAME, sizeof(DdiCmdEndFrame));
    frame->type = DDI_CMD_END_FRAME;
    auto *hud = (DdiCmdPerfHud *)GrDdiCommandAlloc(m_id, GR_QUEUE_UPKEEP, sizeof(DdiCmdPerfHud));
    hud->type = DDI_CMD_PERF_HUD;
    m_backEnd.m_results[DDI_CMD_PERF_HUD] = DDI_ERROR;
    EXPECT_TRUE(GrDeviceFlushQueues(m_id)); // the frame queue came last and succeeded
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_PERF_HUD, DDI_CMD_END_FRAME}));
    m_backEnd.Clear();
    hud = (DdiCmdPerfHud *)GrDdiCommandAlloc(m_id, GR_QUEUE_UPKEEP, sizeof(DdiCmdPerfHud));
    hud->type = DDI_CMD_PERF_HUD;
    // Now the failing command is the last one delivered, so its error becomes the result. Clear
    // empties the log but keeps m_results.
    EXPECT_FALSE(GrDeviceFlushQueues(m_id));
    // GR_QUEUES is one past the last queue, the smallest value that must be refused.
    TestExpectAssertion([&] { GrDdiCommandAlloc(m_id, GR_QUEUES, 8); }, "type < GR_QUEUES");
}

TEST_F(GrStreamTest, RecordsForTheQueueBeingFlushedGoToTheNextQueue) {
    // While queue 2 executes, a record for queue 2 lands in queue 0 and waits for the next flush; while
    // queue 0 executes, a record for queue 0 lands in queue 1 and is delivered in the same flush.
    int clears = 0;
    m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
        // Only the first clear records another one. Without the counter each delivered clear would
        // queue the next, and the stream would never run empty.
        if (cmd->type == DDI_CMD_CLEAR && clears++ == 0) {
            auto *again = (DdiCmdClear *)GrDdiCommandAlloc(m_id, GR_QUEUE_FRAME, sizeof(DdiCmdClear));
            again->type = DDI_CMD_CLEAR;
            again->color = 2;
        }
    };
    auto *clear = (DdiCmdClear *)GrDdiCommandAlloc(m_id, GR_QUEUE_FRAME, sizeof(DdiCmdClear));
    clear->type = DDI_CMD_CLEAR;
    clear->color = 1;
    GrDeviceFlushQueues(m_id);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    // The frame queue is the last, so its successor wraps round to the release queue, which this
    // flush has already passed.
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_RELEASE), sizeof(DdiCmdClear));
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_FRAME), 0u);
    GrDeviceFlushQueues(m_id);
    ASSERT_EQ(m_backEnd.m_log.size(), 2u);
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdClear>().color, 2u);

    // A release raised while the releases execute is delivered in the same flush, from queue 1.
    m_backEnd.Clear();
    auto geoset = std::make_unique<CIGrIdObject>(DDI_ID_GEOSET);
    auto shader = std::make_unique<CIGrIdObject>(DDI_ID_SHADER);
    // Without this entry the device does not hold the id, and destroying the object would queue no
    // release for it.
    IGrDeviceAddId(m_id, DDI_ID_GEOSET, geoset->GetId());
    IGrDeviceAddId(m_id, DDI_ID_SHADER, shader->GetId());
    // Read now because the shader is destroyed during the flush, before the id is compared.
    u32 shaderId = shader->GetId();
    m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
        // Destroying the shader while the geoset's release executes raises the second release. The
        // test of the pointer makes this happen once.
        if (cmd->type == DDI_CMD_RELEASE_ID && shader) shader.reset();
    };
    geoset.reset();
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_RELEASE), sizeof(DdiCmdReleaseId));
    GrDeviceFlushQueues(m_id);
    ASSERT_EQ(m_backEnd.m_log.size(), 2u);
    // The second entry is the shader's, delivered although it was raised in mid-flush.
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdReleaseId>().id, shaderId);
    for (u32 queue = 0; queue < GR_QUEUES; ++queue) EXPECT_EQ(GrDeviceGetQueueBytes(m_id, queue), 0u);
}

TEST_F(GrStreamTest, FlushInsideAFlushAsserts) {
    m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *) { GrDeviceFlushQueues(m_id); };
    TestExpectAssertion(
        [&] {
            u32 color = 0;
            GrDeviceClear(m_device, 0, color);
            GrDeviceFlushQueues(m_id);
        },
        "m_queueFlushing == GR_QUEUES");
    // TearDown closes the device, which sends commands as well; with the callback still in place
    // that would flush inside a flush again.
    m_backEnd.m_onCommand = nullptr;
}

TEST_F(GrStreamTest, IdsStartAtOneAndAreReusedMostRecentFirst) {
    // Fresh id type for this test: performance graphs are made nowhere else.
    std::unique_ptr<CIGrIdObject> objects[4];
    for (auto &object : objects) object = std::make_unique<CIGrIdObject>(DDI_ID_PERF_GRAPH);
    u32 first = objects[0]->GetId();
    EXPECT_GE(first, 1u);
    // With no freed ids of this type to reuse, new ones are consecutive.
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(objects[i]->GetId(), first + i);
    u32 id1 = objects[1]->GetId(), id3 = objects[3]->GetId();
    objects[1].reset();
    objects[3].reset();
    EXPECT_EQ(GrIdLookup(DDI_ID_PERF_GRAPH, id1), nullptr);
    // Freed ids are handed out like a stack. If the four were 1 to 4, ids 2 and then 4 were freed,
    // so a gets 4 and b gets 2.
    CIGrIdObject a(DDI_ID_PERF_GRAPH), b(DDI_ID_PERF_GRAPH);
    EXPECT_EQ(a.GetId(), id3);
    EXPECT_EQ(b.GetId(), id1);
    EXPECT_EQ(GrIdLookup(DDI_ID_PERF_GRAPH, id1), &b);
    EXPECT_EQ(GrIdLookup(DDI_ID_PERF_GRAPH, 0), nullptr);
    // DDI_IDS is no real type, so the object takes no id at all.
    CIGrIdObject none(DDI_IDS);
    EXPECT_EQ(none.GetId(), DDI_INVALID_ID);
    // GrIdDeref asserts on an id without an object, where GrIdLookup answers null.
    TestExpectAssertion([&] { GrIdDeref(DDI_ID_TEXTURE, id1 + 1000); }, "ptr");
}

TEST_F(GrStreamTest, ReleaseReachesEveryDeviceHoldingTheId) {
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(second, nullptr);
    // The id of a device is read by making it the default for a moment; m_device is put back right
    // after.
    GrDeviceSetDefault(second);
    u32 secondId = GrDeviceGetDefaultId();
    GrDeviceSetDefault(m_device);
    // This device never receives an id, so nothing but its own destruction may show up for it
    // later.
    HGrDevice third = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    m_backEnd.Clear();

    auto texture = std::make_unique<CIGrIdObject>(DDI_ID_TEXTURE);
    u32 textureId = texture->GetId();
    IGrDeviceAddId(m_id, DDI_ID_TEXTURE, textureId);
    IGrDeviceAddId(secondId, DDI_ID_TEXTURE, textureId);
    texture.reset();
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_RELEASE), sizeof(DdiCmdReleaseId));
    EXPECT_EQ(GrDeviceGetQueueBytes(secondId, GR_QUEUE_RELEASE), sizeof(DdiCmdReleaseId));
    // The id leaves the device's set as soon as the object dies, before the queued release is
    // delivered.
    EXPECT_FALSE(GrIdDeviceHasId(m_id, DDI_ID_TEXTURE, textureId));
    GrDeviceFlushQueues(m_id);
    GrDeviceFlushQueues(secondId);
    ASSERT_EQ(m_backEnd.m_log.size(), 2u);
    EXPECT_EQ(m_backEnd.m_log[0].m_deviceId, m_id);
    EXPECT_EQ(m_backEnd.m_log[1].m_deviceId, secondId);
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdReleaseId>().id, textureId);

    // A type no device ever recorded queues nothing.
    { CIGrIdObject program(DDI_ID_PIXEL_PROGRAM); }
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_RELEASE), 0u);

    // Changed textures reach the devices that hold them, in queue 1.
    CIGrIdObject changed(DDI_ID_TEXTURE);
    IGrDeviceAddId(secondId, DDI_ID_TEXTURE, changed.GetId());
    // The rectangle's third value, 3, is the x1 checked at the end of the test.
    GrIdTextureChanged(changed.GetId(), {1, 2, 3, 4});
    EXPECT_EQ(GrDeviceGetQueueBytes(m_id, GR_QUEUE_UPKEEP), 0u);
    EXPECT_EQ(GrDeviceGetQueueBytes(secondId, GR_QUEUE_UPKEEP), sizeof(DdiCmdTextureBits));
    m_backEnd.Clear();
    // The third device has nothing queued and sends only its destruction. The second still holds
    // the texture change, which has to go out before its own destroy command.
    HandleClose(third);
    HandleClose(second);
    ASSERT_EQ(m_backEnd.Types(),
              (std::vector<u32>{DDI_CMD_DESTROY_DEVICE, DDI_CMD_TEXTURE_BITS, DDI_CMD_DESTROY_DEVICE}));
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdTextureBits>().x1, 3u);
}

TEST_F(GrStreamTest, TouchMaskSelectsIndicesAndTheSetIsSentOnEveryFlush) {
    const u32 ids[40] = {5, 6, 7, DDI_INVALID_ID, 9};
    // Mask 0b101 picks indices 0 and 2, that is ids 5 and 7. The last argument is a depth, which
    // must not be negative.
    GrIdTouch(m_id, 3, ids, 0b101, 0);
    GrDeviceFlushQueues(m_id);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    // Refers into the log, so it must not be read after the Clear below.
    const RecordedCommand &touch = m_backEnd.m_log[0];
    EXPECT_EQ(touch.m_type, (u32)DDI_CMD_TOUCH_IDS);
    ASSERT_EQ(touch.As<DdiCmdTouchIds>().wordCount, 1u);
    // The bit set follows the command header directly, with bit id % 32 of word id / 32 standing
    // for an id.
    EXPECT_EQ(*(const u32 *)(touch.m_bytes.data() + sizeof(DdiCmdTouchIds)), (1u << 5) | (1u << 7));

    // Every later flush sends the set again, all zero once nothing new was touched.
    m_backEnd.Clear();
    GrDeviceFlushQueues(m_id);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    EXPECT_EQ(*(const u32 *)(m_backEnd.m_log[0].m_bytes.data() + sizeof(DdiCmdTouchIds)), 0u);

    // 32 ids or more: every valid id regardless of the mask.
    u32 many[40];
    for (u32 i = 0; i < 40; ++i) many[i] = i == 10 ? DDI_INVALID_ID : 40 + i;
    GrIdTouch(m_id, 40, many, 0, 0);
    m_backEnd.Clear();
    GrDeviceFlushQueues(m_id);
    const RecordedCommand &all = m_backEnd.m_log[0];
    // The highest id is 79, and 79 / 32 is 2, so words 0 to 2 are needed.
    ASSERT_EQ(all.As<DdiCmdTouchIds>().wordCount, 3u);
    const u32 *words = (const u32 *)(all.m_bytes.data() + sizeof(DdiCmdTouchIds));
    u32 bits = 0;
    for (u32 w = 0; w < 3; ++w) bits += __builtin_popcount(words[w]);
    EXPECT_EQ(bits, 39u);
    // Word 1 covers ids 32 to 63, so shifting by 8 leaves id 40 at bit 0 and id 50 at bit 10.
    EXPECT_EQ(words[1] >> 8, 0xffffffu & ~(1u << 10)); // ids 40 to 63 but the skipped 50
    TestExpectAssertion([&] { GrIdTouch(m_id, 1, many, 1, -1); }, "depth >= 0");
}

TEST_F(GrStreamTest, PreloadTouchesTheTexturesAndFlushes) {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    HGrTexture handle =
        (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    // Flushes by itself: the touch command is in the log without a flush from the test.
    GrDevicePreloadTextures(m_device, 1, &handle);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    const u32 *words = (const u32 *)(m_backEnd.m_log[0].m_bytes.data() + sizeof(DdiCmdTouchIds));
    // Id 37, for example, would be bit 5 of word 1.
    EXPECT_TRUE(words[texture->GetId() / 32] & (1u << (texture->GetId() % 32)));
    HandleClose(handle);
}

} // namespace

} // namespace grid_test
