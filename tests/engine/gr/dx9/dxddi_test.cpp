/*
 * These tests drive the command dispatcher with hand-built runs of records and look at what
 * reaches a recording back end. Each record starts with its size and type, and the dispatcher
 * walks the run by those sizes, filters commands by the state of the device context, and passes
 * the rest on. Contexts live in slots indexed by device id and outlast a single run, so a test
 * creates its device first and usually clears the log before the part it checks. The fixture
 * destroys whatever contexts are left.
 */
#include "engine/gr/dx9/dxddi.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace dxddi_test {

namespace {

// Builds a run of records as the core would hand it over.
class CommandRun {
public:
    // The returned reference points into the vector, and the next Add or Pad may reallocate it, so
    // fill in a record before adding another. New bytes are zero, which leaves fields that are not
    // set at 0. A size other than sizeof(T) must still leave room for the size and type written
    // here.
    template <typename T> T &Add(u32 type, u32 size = sizeof(T)) {
        size_t at = m_counted;
        m_counted += size;
        m_bytes.resize(m_counted + m_padding);
        auto *cmd = (T *)(m_bytes.data() + at);
        cmd->size = size;
        cmd->type = type;
        return *cmd;
    }
    u32 Bytes() const { return (u32)m_counted; }
    // Readable bytes after the run that the run does not count.
    void Pad(size_t bytes) {
        // Padding stays behind the counted bytes: a later Add places its record at the old end of
        // the run and moves the padding along.
        m_padding = bytes;
        m_bytes.resize(m_counted + m_padding);
    }
    void *Data() { return m_bytes.data(); }

private:
    std::vector<u8> m_bytes;
    size_t m_counted = 0, m_padding = 0;
};

u32 Execute(u32 deviceId, CommandRun &run) {
    return DxDdiExecute(deviceId, run.Bytes(), run.Data());
}

void Create(u32 deviceId) {
    CommandRun run;
    run.Add<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE);
    Execute(deviceId, run);
}

void Destroy(u32 deviceId) {
    CommandRun run;
    run.Add<DdiCommand>(DDI_CMD_DESTROY_DEVICE);
    Execute(deviceId, run);
}

class DxDdiTest : public testing::Test {
protected:
    void TearDown() override {
        // The slot count is read again on each pass because Destroy shrinks it; after the last
        // live context goes it is 0 and the loop ends. The back end is a member, so it still
        // exists while these destroy commands run.
        for (u32 id = 0; id < DxDdiGetContextSlotCount(); ++id) {
            if (DxDdiGetContext(id)) Destroy(id);
        }
        EXPECT_FALSE(DxDdiIsBound());
    }
    RecordingBackEnd m_backEnd;
};

TEST_F(DxDdiTest, AdapterQueryBeforeAnyDeviceLeavesNoBinding) {
    CommandRun run;
    run.Add<DdiCmdGetAdapterInfo>(DDI_CMD_GET_ADAPTER_INFO);
    EXPECT_EQ(Execute(0, run), (u32)DDI_OK);
    EXPECT_EQ(DxDdiGetContextSlotCount(), 0u);
    EXPECT_FALSE(DxDdiIsBound());
}

TEST_F(DxDdiTest, UninstalledHandlersReportNoApi) {
    // The setter returns the handler it replaces. It has to go back afterwards, or later adapter
    // queries would keep getting DDI_NO_API; the check is an EXPECT so that a failure does not
    // skip the restore.
    DxDdiHandler saved = DxDdiSetHandler(DDI_CMD_GET_ADAPTER_INFO, nullptr);
    CommandRun run;
    run.Add<DdiCmdGetAdapterInfo>(DDI_CMD_GET_ADAPTER_INFO);
    EXPECT_EQ(Execute(0, run), (u32)DDI_NO_API);
    DxDdiSetHandler(DDI_CMD_GET_ADAPTER_INFO, saved);
}

TEST_F(DxDdiTest, CreateAndDestroyManageContextSlots) {
    Create(2);
    Create(5);
    Create(7);
    ASSERT_NE(DxDdiGetContext(5), nullptr);
    EXPECT_EQ(DxDdiGetContext(5)->deviceId, 5u);
    EXPECT_EQ(DxDdiGetContext(5)->devRenderTarget, DDI_INVALID_ID);
    // The count is the highest live id plus one, not the number of contexts: ids 2, 5 and 7 give
    // 8.
    EXPECT_EQ(DxDdiGetContextSlotCount(), 8u);
    Destroy(5); // below a live context: only its slot empties
    EXPECT_EQ(DxDdiGetContext(5), nullptr);
    EXPECT_EQ(DxDdiGetContextSlotCount(), 8u);
    Destroy(7); // the highest: its slot and the empty ones below go, down to the next live context
    EXPECT_EQ(DxDdiGetContextSlotCount(), 3u);
    EXPECT_TRUE(DxDdiIsBound());
    Destroy(2);
    EXPECT_EQ(DxDdiGetContextSlotCount(), 0u);
    EXPECT_FALSE(DxDdiIsBound());
}

TEST_F(DxDdiTest, FailuresDoNotStopTheRunAndTheLastResultIsReturned) {
    Create(1);
    m_backEnd.Clear();
    // The clear's failure is lost because a later record succeeds, and DDI_LOST from the viewport
    // comes back as DDI_OK. A caller therefore learns of a failure only when it belongs to the
    // last record.
    m_backEnd.m_results[DDI_CMD_CLEAR] = DDI_NO_MEMORY;
    m_backEnd.m_results[DDI_CMD_SET_VIEWPORT] = DDI_LOST; // reported as done
    CommandRun run;
    run.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    // The unknown record is stepped over by its own size of 12, which is how the viewport after it
    // is still found.
    run.Add<DdiCommand>(19, 12); // unknown type
    run.Add<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    EXPECT_EQ(Execute(1, run), (u32)DDI_OK);
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_CLEAR, DDI_CMD_SET_VIEWPORT}));

    CommandRun unknownLast;
    unknownLast.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    unknownLast.Add<DdiCommand>(31);
    EXPECT_EQ(Execute(1, unknownLast), (u32)DDI_ERROR);
    // Outside a batch this record only yields DDI_ERROR, while a texture set in the same position
    // asserts, as tested further down.
    CommandRun shaderOutside;
    shaderOutside.Add<DdiCmdDrawShader>(DDI_CMD_DRAW_SHADER);
    EXPECT_EQ(Execute(1, shaderOutside), (u32)DDI_ERROR);
}

TEST_F(DxDdiTest, ARecordLongerThanTheRunEndsIt) {
    Create(1);
    m_backEnd.Clear();
    CommandRun run;
    run.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    // Overwriting the size leaves Bytes() as it was, so the record claims to reach past the
    // counted run. It is still executed, giving two log entries, and then the walk stops. The
    // padding keeps the claimed 64 bytes inside the buffer.
    run.Add<DdiCmdClear>(DDI_CMD_CLEAR).size = 64; // claims more than is left
    run.Pad(64);
    Execute(1, run);
    EXPECT_EQ(m_backEnd.m_log.size(), 2u);
}

TEST_F(DxDdiTest, DrawBatchAdvancesByItsBatchBytesAndIsSkippedWhileLost) {
    Create(1);
    m_backEnd.Clear();
    CommandRun run;
    auto &batch = run.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH);
    // The batch size counts the batch header and its two items. The dispatcher jumps over all of
    // it, so the items never appear in the log as commands of their own, and the end of frame
    // comes next.
    batch.batchBytes = sizeof(DdiCmdDrawBatch) + sizeof(DdiCmdDrawShader) + sizeof(DdiCmdDrawGeometry);
    run.Add<DdiCmdDrawShader>(DDI_CMD_DRAW_SHADER);
    run.Add<DdiCmdDrawGeometry>(DDI_CMD_DRAW_GEOSET);
    run.Add<DdiCmdEndFrame>(DDI_CMD_END_FRAME);
    Execute(1, run);
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_DRAW_BATCH, DDI_CMD_END_FRAME}));

    DxDeviceContext *context = DxDdiGetContext(1);
    // A skipped batch must still be stepped over in full; otherwise its items would be dispatched
    // as draw commands outside a batch.
    context->devLost = true;
    context->inScene = true;
    m_backEnd.Clear();
    Execute(1, run);
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_END_FRAME}));
}

TEST_F(DxDdiTest, DeviceGuards) {
    Create(1);
    m_backEnd.Clear();
    // Without a device, preparing a material fails, while touching ids quietly succeeds. Neither
    // reaches the back end.
    CommandRun prepare;
    prepare.Add<DdiCmdPrepareMaterial>(DDI_CMD_PREPARE_MATERIAL);
    EXPECT_EQ(Execute(1, prepare), (u32)DDI_NO_DEVICE);
    CommandRun touch;
    touch.Add<DdiCmdTouchIds>(DDI_CMD_TOUCH_IDS);
    EXPECT_EQ(Execute(1, touch), (u32)DDI_OK);
    EXPECT_TRUE(m_backEnd.m_log.empty());

    DxDeviceContext *context = DxDdiGetContext(1);
    int device; // any object: the dispatcher only asks whether there is one
    context->device = (IDirect3DDevice9 *)&device;
    context->devLost = true;
    EXPECT_EQ(Execute(1, prepare), (u32)DDI_OK); // lost (2) is reported as done
    CommandRun bits;
    bits.Add<DdiCmdTextureBits>(DDI_CMD_TEXTURE_BITS).textureId = 9;
    Execute(1, bits);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u); // the device texture is released instead
    EXPECT_EQ(m_backEnd.m_log[0].m_type, (u32)DDI_CMD_RELEASE_ID);
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdReleaseId>().id, 9u);

    context->devLost = false;
    m_backEnd.Clear();
    Execute(1, prepare);
    Execute(1, touch);
    Execute(1, bits);
    EXPECT_EQ(m_backEnd.Types(),
              (std::vector<u32>{DDI_CMD_PREPARE_MATERIAL, DDI_CMD_TOUCH_IDS, DDI_CMD_TEXTURE_BITS}));
    // The pointer refers to a local variable, so it is cleared before that goes out of scope and
    // before TearDown destroys the context.
    context->device = nullptr;
}

TEST_F(DxDdiTest, ReleaseByIdType) {
    Create(1);
    m_backEnd.Clear();
    CommandRun run;
    auto &geoset = run.Add<DdiCmdReleaseId>(DDI_CMD_RELEASE_ID);
    geoset.idType = DDI_ID_GEOSET;
    geoset.id = 4;
    Execute(1, run);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdReleaseId>().id, 4u);
    CommandRun model;
    auto &release = model.Add<DdiCmdReleaseId>(DDI_CMD_RELEASE_ID);
    // An id type without a case in the release switch asserts instead of being ignored.
    release.idType = DDI_ID_MODEL;
    TestExpectAssertion([&] { Execute(1, model); }, "No valid case for switch variable 'cmd.type'");
}

TEST_F(DxDdiTest, DrawItemOutsideABatchAsserts) {
    Create(1);
    CommandRun run;
    run.Add<DdiCmdDrawTextureSet>(DDI_CMD_DRAW_TEXTURE_SET);
    TestExpectAssertion([&] { Execute(1, run); }, "Encountered draw command outside of draw batch");
}

TEST_F(DxDdiTest, AnotherThreadAsserts) {
    Create(1);
    TestExpectAssertion(
        [&] {
            // The device was created on the test's thread, so even a valid run for the same id
            // asserts when it comes from elsewhere. The thread is joined inside the lambda because
            // destroying a joinable std::thread terminates the program.
            std::thread other([] {
                CommandRun run;
                run.Add<DdiCmdClear>(DDI_CMD_CLEAR);
                Execute(1, run);
            });
            other.join();
        },
        "s_threadId == threadId");
}

} // namespace

} // namespace dxddi_test
