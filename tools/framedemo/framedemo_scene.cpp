// The frame demo's scene. Positions are UI units from the screen's lower left; every UI screen is at least
// 792 x 536 units, so the scene always fits.
#include "tools/framedemo/framedemo_scene.h"

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : u32 {
    CODE_BACKGROUND = 1,
    CODE_RED,
    CODE_GREEN,
    CODE_BLUE,
    CODE_ART,
    CODE_EDIT,
    CODE_BUTTON,
    CODE_DIALOG,
    CODE_LISTENER,
};
constexpr u32 TIMER_TIP = 1;
constexpr float TIP_DELAY = 0.5f;    // seconds of frame time before the button's tooltip shows
constexpr float DIALOG_FADE = 0.25f; // seconds the dialog takes to fade in

std::u16string s_artPath;

void AddQuad(u32 frameId, u32 layer, const FrameRect &rect, u32 argb) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(argb, 0x3e0, 0);
    HGrModel model = FrameModelQuad(rect, {0, 0}, {1, 1}, material);
    HandleClose(material);
    FrameContentAddModels(FrameFromId(frameId), 1, &model, layer, 1);
}

// A procedure that fills its client rect in layer 0 with the colour kept in its user data.
i32 SolidProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1; // its own content only
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) AddQuad(hdr.frameId, 0, paint.client, FrameGetUserData(hdr.frameId));
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}

u32 MakeSolid(u32 parent, u32 code, const FrameRect &rect, u32 argb, u32 styles = 0,
              FrameProc proc = SolidProc) {
    u32 id = FrameCreate(parent, styles, code, proc, nullptr, nullptr);
    FrameSetUserData(id, argb);
    FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    return id;
}

// The art panel: the nine-part art stretched over the client rect, a dashed outline around it.
i32 ArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            HGrModel grid = FrameModelArtGrid(paint.client, {8, 8, 8, 8}, s_artPath.c_str(), {32, 32}, 7, 0);
            FrameContentAddModels(FrameFromId(hdr.frameId), 1, &grid, 0, 1);
        }
        if (paint.layers & 1 << 3) {
            FrameRect r = paint.client;
            HGrModel outline =
                FrameModelOutline({r.x0 + 4, r.y0 + 4, r.x1 - 4, r.y1 - 4}, 0xFFFFFF00, 0xFCFCFCFC);
            FrameContentAddModels(FrameFromId(hdr.frameId), 1, &outline, 3, 1);
        }
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}

// The edit: a black field with a caret in layer 7 that blinks while the edit has the key focus.
i32 EditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1 << 7) AddQuad(hdr.frameId, 7, {10, 8, 14, paint.height - 8}, 0xFFFFFFFF);
    }
    return SolidProc(hdr, data, out);
}

i32 TipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *((FrameMsgMeasure *)data)->size = {160, 40};
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_CREATE) FrameSetUserData(hdr.frameId, 0xFFFFE070);
    return SolidProc(hdr, data, out);
}

// The button shows its tooltip once its timer fires, as the mouse layer would on hovering.
i32 ButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_TIMER && ((const FrameMsgTimer *)data)->code == TIMER_TIP) {
        FrameSetTip(hdr.frameId, 0, TipProc, nullptr, 0);
        FrameTipActivate(FrameTipPartOf(FrameFromId(hdr.frameId)));
        return 1;
    }
    return SolidProc(hdr, data, out);
}

i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_APP_EVENT && ((const FrameAppEventData *)data)->code == FRAMEDEMO_APP_DIALOG) {
        if (!FrameGetChild(0, CODE_DIALOG)) {
            // Art, not a solid colour: its translucent material sorts after the backdrop's in their draw.
            u32 dialog =
                FrameCreate(0, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, CODE_DIALOG, ArtProc, nullptr, nullptr);
            FrameSetPosition(dialog, {200, 150}, {400, 250});
            FrameContentFade(FrameFromId(dialog), 0, 1, DIALOG_FADE, 4);
        }
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

bool FrameDemoWriteArt(const char *folder) {
    // 32 x 32: a white border of 8 texels round a slate middle, one dark texel in each corner.
    std::vector<u32> pixels(32 * 32);
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 32; ++x) {
            bool border = x < 8 || x >= 24 || y < 8 || y >= 24;
            pixels[y * 32 + x] = border ? 0xFFF0F0F0 : 0xFF506070;
        }
    }
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, {32, 32}, 1, &bytes)) return false;
    std::string path = std::string(folder) + "framedemo-art.bmp";
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.Ptr(), 1, bytes.Count(), file) == bytes.Count();
    if (fclose(file) != 0 || !written) return false;
    s_artPath.assign(path.begin(), path.end());
    return true;
}

void FrameDemoAddBackground() {
    MakeSolid(0, CODE_BACKGROUND, {0, 0, 0, 0}, 0xFF203040, FRAME_STYLE_FILL_PARENT);
}

void FrameDemoAddQuads() {
    MakeSolid(0, CODE_RED, {40, 340, 240, 500}, 0xFFE03020);
    MakeSolid(0, CODE_GREEN, {280, 340, 480, 500}, 0xFF20C040);
    MakeSolid(0, CODE_BLUE, {520, 340, 720, 500}, 0xFF2040E0);
}

void FrameDemoAddArtPanel() {
    u32 id = FrameCreate(0, 0, CODE_ART, ArtProc, nullptr, nullptr);
    FrameSetPosition(id, {40, 60}, {320, 240});
}

void FrameDemoAddEdit() {
    u32 id = MakeSolid(0, CODE_EDIT, {400, 240, 720, 290}, 0xFF000000, 0, EditProc);
    // Until the key layer hands out the focus, the edit takes it itself.
    FrameStateChange(FrameFromId(id), FRAME_STATE_KEY_FOCUS, 0, 0);
}

void FrameDemoAddTipButton() {
    u32 id = MakeSolid(0, CODE_BUTTON, {400, 60, 560, 120}, 0xFFF08020, 0, ButtonProc);
    FrameTimerSet(id, TIMER_TIP, TIP_DELAY);
}

void FrameDemoListenForDialog() {
    u32 id = FrameCreate(0, FRAME_STYLE_HIDDEN, CODE_LISTENER, ListenerProc, nullptr, nullptr);
    FrameRegisterMessage(id, FRAME_MSG_APP_EVENT);
}

void FrameDemoBuildScene() {
    FrameDemoAddBackground();
    FrameDemoAddQuads();
    FrameDemoAddArtPanel();
    FrameDemoAddEdit();
    FrameDemoAddTipButton();
    FrameDemoListenForDialog();
}

void FrameDemoFreeArt() {
    if (s_artPath.empty()) return;
    std::string path(s_artPath.begin(), s_artPath.end());
    remove(path.c_str());
    s_artPath.clear();
}
