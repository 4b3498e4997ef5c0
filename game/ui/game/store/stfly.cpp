// The store's pictures: materials made from an item's picture file, and the picture that flies from the
// details page into the cart, circling once on its way.
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <cmath>
#include <cstring>

namespace {

// Builds one-layer materials from picture files and animates a picture between two places. The
// flying frame copies its start and end from a record at creation, then each render message
// advances one damped value from 0 towards 1, from which Place derives size and position. Near the
// end it fades out and stops listening for render messages; its progress can be asked for from
// outside.
constexpr u32 TEXTURE_FLAGS = 48, TEXTURE_FLAGS_GREYED = 112;
constexpr u32 MATERIAL_OP = 7, MATERIAL_ARGUMENT = 18, MATERIAL_FLAGS = 992;
constexpr float FLY_SMOOTH_SECONDS = 0.25f, FLY_FADE_SECONDS = 0.25f, FLY_DONE = 0.98f;
constexpr float PI = 3.14159265358979f;

} // namespace

// Returns null if the texture cannot be loaded; otherwise the caller owns the material and has to
// close it.
HGrMaterial StoreMaterialFromFile(const wchar *path, bool greyed) {
    HGrTexture texture = GrTextureLoad(path, greyed ? TEXTURE_FLAGS_GREYED : TEXTURE_FLAGS);
    if (!texture) return nullptr;
    // The colour is changed on the texture itself, before the material is built from it.
    if (greyed) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
    const u32 op = MATERIAL_OP, argument = MATERIAL_ARGUMENT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

namespace {

class StoreFlyImage : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // The creation data is a pointer to a pointer to the record. The record is copied, so the
        // sender's may go away afterwards.
        const auto *record = data ? *(const StoreFlyRecord *const *)data : nullptr;
        if (record) m_record = *record;
        // A row without a picture file flies an empty frame.
        if (m_record.fileId) MakeArchiveFilePath(m_record.fileId, m_art);
        m_smooth = {FLY_SMOOTH_SECONDS, 0, 1, 0};
        StoreIgnoreMouse(m_frameId);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        // Places the frame at its start now, without waiting for the first render message.
        Place();
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (m_art[0]) FrameAddArt(m_frameId, paint.frame, m_art, {256, 256}, {0, 0}, {256, 256}, 0, 0, 0, nullptr);
    }
    void OnRender(void *data) override {
        if (m_done) return;
        SmoothDampUpdate(&m_smooth, data ? *(const float *)data : 0.0f);
        Place();
        // A damped value slows down as it nears its target, so the flight counts as finished at
        // 0.98 instead of waiting for 1.
        if (m_smooth.value > FLY_DONE) {
            m_done = true;
            FrameFadeOpacity(m_frameId, 1, 0, FLY_FADE_SECONDS, 0);
            FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
        }
    }

    // Size and position along the way; the picture circles once around its straight path.
    void Place() {
        const float t = m_smooth.value;
        const StoreFlyRecord &r = m_record;
        const float w = r.startW + (r.endSize - r.startW) * t, h = r.startH + (r.endSize - r.startH) * t;
        float x = r.startX + (r.endX - r.startX) * t, y = r.startY + (r.endY - r.startY) * t;
        // Both offsets are zero at t = 0, 0.5 and 1, so the ends of the flight lie on the straight
        // path. With a start size of 200 by 100, t = 0.25 shifts the picture by -100 and +50, and
        // t = 0.75 by the opposite.
        x += std::cos(2 * PI * t + PI / 2) * r.startW * 0.5f;
        y += std::sin(2 * PI * t) * r.startH * 0.5f;
        FrameSetPosition(m_frameId, {x, y}, {w, h});
    }

    StoreFlyRecord m_record{};
    wchar m_art[3] = {};
    SmoothDamp m_smooth{};
    bool m_done = false;
};

} // namespace

i32 StoreFlyImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == STORE_FLY_MSG_GET_PROGRESS) {
        if (hdr.param && *hdr.param && out) *(float *)out = UiCtlInstanceFromMsg<StoreFlyImage>(hdr)->m_smooth.value;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    return UiCtlInstanceFrameProc<StoreFlyImage>(hdr, data, out);
}
