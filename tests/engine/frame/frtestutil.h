// Helpers of the frame system's drawing tests: the software device in hidden mode at 1 UI unit per pixel,
// the frame core with the render cache, content and timer modules registered, a frame procedure driven by
// per-frame lambdas, one update's drawing and pixel read-back.
#pragma once

#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/engine/gr/grtestdevice.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace frtest {

// Per-frame behaviour of TestProc, keyed by frame id.
struct Behaviour {
    std::function<void(u32 frameId, const FramePaintData &paint)> paint;
    std::function<i32(const FrameMsgHdr &hdr, void *data, void *out)> other; // any other message; 0 = base
};
inline std::map<u32, Behaviour> g_behaviour;
inline std::vector<std::pair<u32, u32>> g_messages; // {frame id, message id} of every call

// Frames of this procedure answer FRAME_MSG_ADD_CONTENT with nothing (kind 0 means no default content).
inline i32 TestProc(const FrameMsgHdr &hdr, void *data, void *out) {
    g_messages.push_back({hdr.frameId, hdr.msgId});
    auto it = g_behaviour.find(hdr.frameId);
    if (it != g_behaviour.end()) {
        if (hdr.msgId == FRAME_MSG_PAINT && it->second.paint) {
            it->second.paint(hdr.frameId, *(const FramePaintData *)data);
            return 1;
        }
        if (it->second.other) {
            if (i32 r = it->second.other(hdr, data, out)) return r;
        }
    }
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    return FrameDefProc(hdr, data, out);
}

inline u32 CountMessages(u32 frameId, u32 msgId) {
    u32 n = 0;
    for (auto &m : g_messages) n += m.first == frameId && m.second == msgId;
    return n;
}

// A quad of one colour in the frame's client coordinates, added to a layer of the frame being rebuilt.
inline void AddColorQuad(u32 frameId, u32 layer, const FrameRect &rect, u32 argb) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(argb, 0x3e0, 0);
    HGrModel model = FrameModelQuad(rect, {0, 0}, {1, 1}, material);
    HandleClose(material);
    FrameContentAddModels(FrameFromId(frameId), 1, &model, layer, 1);
}

class FrameDrawTest : public testing::Test {
protected:
    static constexpr u32 WIDTH = 200, HEIGHT = 150;

    void SetUp() override {
        g_behaviour.clear();
        g_messages.clear();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)WIDTH, (float)HEIGHT, 1);
    }
    void TearDown() override {
        FrameCoreShutdown();
        EXPECT_EQ(FrameIdGetLiveCount(), 0u);
        EXPECT_EQ(FrameCacheGetCount(), 0u);
        FrameModelFlushArt();
        FrameCacheSetDevice(nullptr);
        g_frameCacheSeam.Register(nullptr);
        g_frameContentSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_behaviour.clear();
        m_testDevice.Stop();
        m_device = nullptr;
    }

    u32 Make(u32 parent, u32 code, FrameRect rect, u32 styles = 0, Behaviour behaviour = {}) {
        u32 id = FrameCreate(parent, styles, code, TestProc, nullptr, nullptr);
        g_behaviour[id] = std::move(behaviour);
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }
    // A frame whose paint fills its client rect with one colour in one layer.
    u32 MakeSolid(u32 parent, u32 code, FrameRect rect, u32 argb, u32 layer = 0, u32 styles = 0) {
        Behaviour b;
        b.paint = [argb, layer](u32 id, const FramePaintData &paint) {
            if (paint.layers & 1u << layer) AddColorQuad(id, layer, paint.client, argb);
        };
        return Make(parent, code, rect, styles, std::move(b));
    }

    // One update's positions, content and drawing over a cleared screen.
    void Render(float elapsed = 1.0f / 60, u32 clear = 0xFF000000) {
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(elapsed);
        GrDeviceClear(m_device, 3, clear);
        FrameCacheRender(elapsed);
        GrDeviceEndFrame(m_device);
    }
    std::vector<u32> ReadPixels() {
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceFlush(m_device);
        return pixels;
    }
    // The pixel at UI position (x, y): y grows upward in UI units, downward in the picture.
    u32 PixelAt(const std::vector<u32> &pixels, u32 x, u32 y) {
        return pixels[(HEIGHT - 1 - y) * WIDTH + x] | 0xFF000000;
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
};

} // namespace frtest
