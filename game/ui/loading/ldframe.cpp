// The loading screen.
#include "game/ui/loading/ldframe.h"

#include "base/core/assert.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <vector>

namespace {

// Runs the loading screen as a frame procedure: creation builds the background, labels, bar and
// art as child frames, and each tick polls the download tracker and rewrites the bar and its two
// text lines. The background is either a capture of the running map or a loading picture chosen by
// region. State sits in file statics that Create fills and Destroy partly resets, so the code
// serves one screen at a time. The fade-out message sets a flag that stops further updates while
// the opacity runs down. The child codes here are how later calls find the children again.
constexpr u32 CHILD_BAND = 0, CHILD_SERVER_IP = 1, CHILD_BAR = 2, CHILD_MISSION = 3, CHILD_STATUS = 4,
              CHILD_COUNT = 5, CHILD_BACKGROUND = 6, CHILD_ART = 8;
constexpr u32 ART_BAND = 205453;
constexpr u32 ART_REGION_DEFAULT = 134761;
// Indexed by the loadingArt value of a map's client data. Entry 0 equals ART_REGION_DEFAULT, so
// index 0 and an index past the end give the same picture.
constexpr u32 REGION_ART[27] = {134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
                                164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
                                283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352};
constexpr u32 MAPS = 877; // the no-map sentinel of the constant tables

constexpr u32 TEXT_NONE = 1, TEXT_LITERAL = 8, TEXT_CONNECTING = 680, TEXT_KB = 681, TEXT_MB = 682,
              TEXT_DECOMPRESSING = 683, TEXT_LOADING = 684, TEXT_FAILED = 685, TEXT_FILES = 686;

// FLAG_FINISHED is set by the fade-out message and tested in Refresh. Create assigns the flags
// outright, which clears it for the next screen.
constexpr u32 FLAG_BUILT = 1, FLAG_FINISHED = 2;
constexpr u32 FRAME_RATE_LOADING = 60;
constexpr u32 REFRESH_MS = 100;
constexpr float FADE_SECONDS = 1.5f;
constexpr u32 CAPS_CAPTURE = 0x80000;
constexpr u32 CAPTURE_MAX = 1024;
constexpr u32 MATERIAL_SHADER_SET = 0x3E0;
constexpr u32 BODY_DEEMPHASIS = 2, HEADER_2 = 8;

u32 s_frameId;
u32 s_flags;
u32 s_mapId;
u32 s_lastKey;
u32 s_lastRefresh;
u32 s_savedFrameRate;
u32 s_count;

// The addresses of the by-value parameters serve as one-element arrays for the single layer. The
// caller still owns its texture handle and must close it.
HGrMaterial OneLayerMaterial(HGrTexture texture, u32 op, u32 layerFlags) {
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_SHADER_SET, 0);
}

u32 MakeChild(u32 parent, u32 code, FrameProc proc, u32 styles, void *createParam = nullptr,
              const wchar *name = nullptr) {
    return FrameCreate(parent, styles, code, proc, createParam, name);
}

void LdFrameCreateContent(u32 frameId) {
    // Ids from 877 up have no client data, so the name label is then created with null text
    // instead of reading past the table.
    const ConstMissionClientData *map = s_mapId < MAPS ? ConstMissionGetClientData(s_mapId) : nullptr;
    const u32 mission =
        MakeChild(frameId, CHILD_MISSION, CtlTextProc, 0x24000, (void *)(map ? TextEncodeId(map->nameText) : nullptr),
                  u"Mission");
    const u32 white = 0xFFFFFFFF;
    CtlTextSetColor(mission, &white);
    FrameSetTextStyle(mission, HEADER_2);
    FrameSetLayer(mission, 1);

    const u32 bar = MakeChild(frameId, CHILD_BAR, UiCtlProgressActionProc, 0x2100);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)1, nullptr);
    FrameSetLayer(bar, 1);

    // Both labels start with the connecting text and keep it until the first Refresh that gets
    // past its throttle replaces it.
    for (u32 code : {CHILD_STATUS, CHILD_COUNT}) {
        const u32 label = MakeChild(frameId, code, CtlTextProc, code == CHILD_STATUS ? 0x80100 : 0x8100,
                                    (void *)TextEncodeId(TEXT_CONNECTING));
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)8, nullptr);
        FrameSetLayer(label, 1);
    }

    MakeChild(frameId, CHILD_ART, LdFrameArtProc, 0x80);

    const u32 band = MakeChild(frameId, CHILD_BAND, CtlImgProc, 0x100);
    HGrTexture texture = GrTextureLoad(UiArtFile(ART_BAND), 0);
    ASSERTMSG(texture, "texture");
    HGrMaterial material = OneLayerMaterial(texture, 7, 0x112);
    HandleClose(texture);
    CtlImgSetImage(band, material, {8, 32}, {1, 1}, {0, 0});
    HandleClose(material);

    FrameApplyForm(frameId, u"Loading");
}

// The capture of the map as the preview camera sees it, scaled into a power-of-two texture; null when
// the device cannot capture or has no size.
HGrTexture CaptureMap(FrameVec2 *size) {
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const u32 w = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), h = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // This return must stay ahead of the agent suspension below, because the matching resume is at
    // the end of the function. It also keeps a zero height out of the aspect division.
    if (!(caps & CAPS_CAPTURE) || !w || !h) return nullptr;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.3089970f, 48000, (float)w / (float)h, 0);
    float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1};
    g_uiMapSeam.Get()->mapGetPreviewCamera(eye, target);
    const float up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                      {up[0], up[1], up[2]});
    // Agents stay suspended while the preview is drawn and read back. A return added between here
    // and avResumeAgents would leave them suspended.
    g_uiAvSeam.Get()->avSuspendAgents();
    g_uiMapSeam.Get()->mapRenderPreview(eye, target, up);
    // The preview's drawing has to reach the back buffer before it is captured, hence the flush
    // ahead of the read.
    GrDeviceFlush(nullptr);
    std::vector<u32> screen((size_t)w * h);
    GrDeviceCaptureBackBuffer(nullptr, GR_FORMAT_ARGB8888, ImgDims{w, h}, screen.data());
    GrDeviceFlush(nullptr);
    // The sides are rounded separately, so the proportions can change: a 640 by 480 screen becomes
    // a 1024 by 512 texture. The caller gets the unscaled screen size through the size parameter
    // to make up for this.
    const ImgDims dims{LdFrameCaptureSide(w), LdFrameCaptureSide(h)};
    std::vector<u32> scaled((size_t)dims.cx * dims.cy);
    GrImageScale(scaled.data(), nullptr, GR_FORMAT_ARGB8888, dims, screen.data(), nullptr, GR_FORMAT_ARGB8888,
                 ImgDims{w, h}, 0);
    const void *levels[1] = {scaled.data()};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, 0x30);
    g_uiAvSeam.Get()->avResumeAgents();
    *size = {(float)w, (float)h};
    return texture;
}

// Reads s_mapId, so Create must set that first. An existing background child is destroyed before
// the new one takes its code. Texture and material handles made here are also closed here, after
// their last use.
void LdFrameSetBackground(u32 frameId, u32 mapShown) {
    if (const u32 old = FrameGetChild(frameId, CHILD_BACKGROUND)) FrameDestroy(old);
    const u32 picture = MakeChild(frameId, CHILD_BACKGROUND, CtlImgProc, 0x2080);
    FrameSetLayer(picture, -1);
    FrameSetHideWithUi(picture, false);

    HGrTexture texture = nullptr;
    CtlImgSetImageData image{nullptr, {1, 1}, {0, 0}, {1024, 768}};
    // A capture needs a map being re-entered, an id other than 855 and a map that exists. If one
    // of these fails, or CaptureMap returns null, the texture stays null and the block below loads
    // a picture.
    if (s_mapId != LD_FRAME_MAP_NO_CAPTURE && mapShown) {
        // The server decides when a map is re-entered: without a map there is nothing to capture, and the
        // region art stands in.
        if (g_uiMapSeam.Get()->mapIsCreated()) {
            texture = CaptureMap(&image.naturalSize);
        } else {
            LogPrintfA(2, "Loading screen: map %u re-entered while no map exists", s_mapId);
        }
    }
    if (!texture) {
        // A re-entry with no map created uses the default picture even when the id is valid. With
        // mapShown zero, an id below 877 is enough to get its region's picture; id 855 on a
        // created map does so too.
        const bool known = s_mapId < MAPS && !(mapShown && !g_uiMapSeam.Get()->mapIsCreated());
        const u32 art = known ? LdFrameRegionArt(ConstMissionGetClientData(s_mapId)->loadingArt) : ART_REGION_DEFAULT;
        texture = GrTextureLoad(UiArtFile(art), 0x10);
        ASSERTMSG(texture, "texture");
        image.naturalSize = {1024, 768};
        // Insets the visible region, counted on a 1024 by 512 grid. Across, it starts at 0.5/1024
        // and ends at 0.5/1024 + 1 - 1.5/1024 = 1 - 1/1024, which keeps the outermost edge out of
        // the picture.
        image.regionPos = {0.5f / 1024, 0.5f / 512};
        image.regionSize = {1 - 1.0f / 1024 - 0.5f / 1024, 1 - 1.0f / 512 - 0.5f / 512};
    }
    const u32 ops[2] = {7, 1};
    const u32 flags = 0x12;
    HGrMaterial material = GrMaterialCreate(1, &texture, ops, &flags, nullptr, nullptr, MATERIAL_SHADER_SET, 0);
    HandleClose(texture);
    ASSERTMSG(GrDeviceValidateMaterial(nullptr, material), "GrDeviceValidateMaterial(NULL, img.material)");
    image.material = material;
    FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    HandleClose(material);
}

// Places the bar first, since the status and count lines take their positions from its measured
// size. On a 1024 by 768 client area, a bar measuring 800 wide lands at x = 112, y = 16, and the
// band is 100 high.
void LdFrameLayout(u32 frameId, float W, float H) {
    const u32 bar = FrameGetChild(frameId, CHILD_BAR);
    const u32 status = FrameGetChild(frameId, CHILD_STATUS);
    const u32 count = FrameGetChild(frameId, CHILD_COUNT);
    const u32 band = FrameGetChild(frameId, CHILD_BAND);
    // A size message can arrive before LdFrameCreateContent has made these children; it is then
    // ignored.
    if (!bar || !status || !count || !band) return;
    const FrameVec2 p = FrameMeasure(bar, {0.8f * W, 0});
    const float x = (W - p.x) / 2, y = H / 48;
    FrameSetPosition(bar, {x, y}, p);
    const FrameVec2 s = FrameMeasure(status, {W, H});
    FrameSetPosition(status, {x, y + p.y + 4}, s);
    const FrameVec2 c = FrameMeasure(count, {W, H});
    // The count is right-aligned to the bar and shown only if it doesn't overlap the status. With
    // x = 112, a bar of 800 and a status of 500, a count of 250 fits (612 <= 662), while one of
    // 350 is hidden (612 > 562).
    if (x + s.x <= x + p.x - c.x) {
        FrameSetPosition(count, {x + p.x - c.x, y + p.y + 4}, c);
        FrameShow(count, 1);
    } else {
        FrameShow(count, 0);
    }
    FrameSetPosition(band, {0, 0}, {W, H * 0.13020833f});
}

// Runs on each tick and does two separate jobs: it fills in the server address once, then updates
// the download display at a limited rate. The address part comes first so that the throttle's
// return can't delay it.
void Refresh(u32 frameId) {
    if (s_flags & FLAG_FINISHED) return;
    const u32 ip = FrameGetChild(frameId, CHILD_SERVER_IP);
    // Visibility doubles as the done mark: the label starts hidden, and once shown the address is
    // not asked for again.
    if (ip && !FrameIsShown(ip)) {
        ExeAddr address{};
        g_missionCliSeam.Get()->missionCliGetServerAddress(&address);
        // A zero first byte means the address is not available yet, so the next tick tries again.
        if (*(const u8 *)&address) {
            wchar text[32];
            ExeAddrToString(address, text, 32, EXE_ADDR_FORMAT_IP);
            const TextParam params[] = {TextParamText(TEXT_PARAM_STR1, text), {}};
            CtlTextSetCodedText(ip, TextEncode(TEXT_LITERAL, params));
            FrameShow(ip, 1);
        }
    }
    DownloadTrackStatus status{};
    DownloadTrackGetStatus(&status);
    const u32 now = TimeGetMs();
    // Returning here leaves s_lastKey alone, so a change that comes too early is not lost: a later
    // tick still sees a different key. The unsigned subtraction also survives the clock wrapping:
    // now = 50 and last = 0xFFFFFFF0 give 66 ms.
    if (now - s_lastRefresh < REFRESH_MS || status.changeKey == s_lastKey) return;
    s_lastKey = status.changeKey;
    s_lastRefresh = now;
    FrameSendMessage(FrameGetChild(frameId, CHILD_BAR), CTL_PROGRESS_MSG_SET_PERCENT,
                     (void *)(unsigned_ptr)status.percent, nullptr);
    TArray<TextCoded> line, count;
    LdFrameFormatStatus(status.phase, status.bytes, status.rate, status.remaining, &line, &count);
    CtlTextSetCodedText(FrameGetChild(frameId, CHILD_STATUS), line.Ptr());
    CtlTextSetCodedText(FrameGetChild(frameId, CHILD_COUNT), count.Ptr());
}

void Create(u32 frameId, const LdFrameCreateParam *param) {
    ASSERTMSG(param, "createParam");
    ASSERTMSG(!s_count++, "!count++");
    FrameSetMouseFlags(frameId, 0, ~0u);
    // Must be read before the limit is overwritten with 60 below, as Destroy writes this value
    // back.
    s_savedFrameRate = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_LIMIT, FRAME_RATE_LOADING);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, FRAME_RATE_LOADING);
    const u32 ip = MakeChild(frameId, CHILD_SERVER_IP, CtlTextProc, FRAME_STYLE_HIDDEN, nullptr, u"ServerIp");
    const u32 grey = 0xFF7F7F7F;
    CtlTextSetColor(ip, &grey);
    FrameSetTextStyle(ip, BODY_DEEMPHASIS);
    FrameSetLayer(ip, 2);
    s_frameId = frameId;
    s_flags = FLAG_BUILT;
    // Set before the background and content are built, because both read the map id from the
    // static.
    s_mapId = param->mapId;
    LdFrameSetBackground(frameId, param->mapShown);
    FrameRegisterMessage(frameId, FRAME_MSG_TICK);
    // The cancel has to precede the request, or it would drop the game content just asked for.
    DownloadCancelAll();
    DownloadRequestGameContent();
    // Forgets the key of an earlier screen, which could otherwise match the new tracking's key and
    // hold back its first update.
    s_lastKey = 0;
    DownloadTrackBegin(param->tracking, 1);
    LdFrameCreateContent(frameId);
    LogPrintfA(1, "Loading screen: shown");
}

void Destroy(u32 frameId) {
    ASSERTMSG(!--s_count, "!--count");
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_LIMIT, s_savedFrameRate);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, s_savedFrameRate);
    DownloadTrackEnd();
    FrameUnregisterMessage(frameId, FRAME_MSG_TICK);
    s_frameId = 0;
    LogPrintfA(1, "Loading screen: closed");
}

} // namespace

i32 LdFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    (void)out;
    switch (hdr.msgId) {
    // The data of the create message points to a pointer to the parameter struct, hence the double
    // indirection.
    case FRAME_MSG_CREATE: Create(hdr.frameId, *(const LdFrameCreateParam **)data); break;
    case FRAME_MSG_DESTROY: Destroy(hdr.frameId); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LdFrameLayout(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_TICK: Refresh(hdr.frameId); break;
    case LD_FRAME_MSG_FADE_OUT:
        // Set before the fade starts, so that ticks arriving during its 1.5 seconds leave the text
        // and bar as they are.
        s_flags |= FLAG_FINISHED;
        FrameFadeOpacity(hdr.frameId, 1.0f, 0.0f, FADE_SECONDS, 1);
        break;
    }
    return 0;
}

i32 LdFrameArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    (void)out;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameSetMouseFlags(hdr.frameId, 0, ~0u); return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Draws only when bit 0 of the layer mask is set; paint messages for other layers are
        // accepted without drawing.
        if (paint.layers & 1) UiArtDrawBottomBar(hdr.frameId, {paint.width, paint.height}, 0);
        return 0;
    }
    }
    // Messages not handled above return their own id, unlike LdFrameProc, which returns 0
    // throughout.
    return (i32)hdr.msgId;
}

u32 LdFrameGetId() {
    return s_frameId;
}

void LdFrameFormatStatus(u32 phase, u32 bytes, u32 rate, u32 remaining, TArray<TextCoded> *status,
                         TArray<TextCoded> *count) {
    status->Clear();
    switch (phase) {
    case DOWNLOAD_PHASE_CONNECTING: TextEncodeIdInto(status, TEXT_CONNECTING); break;
    case DOWNLOAD_PHASE_DOWNLOADING: {
        // Kilobytes are cut down, but the rate is rounded to the nearest: 1535 bytes a second
        // gives 1 and 1536 gives 2. The 64-bit sum keeps the added 512 from overflowing a rate
        // near the u32 limit.
        const u32 k = bytes / 1024, r = (u32)(((u64)rate + 512) / 1024);
        if (k < 1000) {
            const TextParam params[] = {TextParamNumber(TEXT_PARAM_NUM1, k),
                                        TextParamNumber(TEXT_PARAM_NUM1 + 1, r), {}};
            TextEncodeInto(status, TEXT_KB, params);
        } else {
            // A megabyte counts as 1000 KB here, with one decimal cut off, not rounded. For
            // 5,500,000 bytes, k = 5371, so the parts are 5 and 53 % 10 = 3, shown with the rate
            // as third number.
            const TextParam params[] = {TextParamNumber(TEXT_PARAM_NUM1, k / 1000),
                                        TextParamNumber(TEXT_PARAM_NUM1 + 1, (k / 100) % 10),
                                        TextParamNumber(TEXT_PARAM_NUM1 + 2, r), {}};
            TextEncodeInto(status, TEXT_MB, params);
        }
        break;
    }
    case DOWNLOAD_PHASE_DECOMPRESSING: TextEncodeIdInto(status, TEXT_DECOMPRESSING); break;
    case DOWNLOAD_PHASE_LOADING: TextEncodeIdInto(status, TEXT_LOADING); break;
    case DOWNLOAD_PHASE_FAILED: TextEncodeIdInto(status, TEXT_FAILED); break;
    // A new download phase needs its own case above, since an unlisted value is fatal.
    default: FATAL("No valid case for switch variable 'progress'");
    }
    count->Clear();
    if (remaining == (u32)-1) {
        TextEncodeIdInto(count, TEXT_NONE);
    } else {
        const TextParam params[] = {TextParamNumber(TEXT_PARAM_NUM1, remaining), {}};
        TextEncodeInto(count, TEXT_FILES, params);
    }
}

// Doubles from 1 until the side covers the pixels: 600 gives 1024, 512 stays 512 and 0 gives 1.
// The cap also bounds the loop to ten shifts, so side can't overflow to zero and loop forever on a
// huge input.
u32 LdFrameCaptureSide(u32 pixels) {
    u32 side = 1;
    while (side < pixels && side < CAPTURE_MAX) side <<= 1;
    return side;
}

u32 LdFrameRegionArt(u32 loadingArt) {
    // The bound follows the table's size, so adding a region needs no change here. Index 26 is the
    // last entry and 27 already gives the default.
    return loadingArt < arrsize(REGION_ART) ? REGION_ART[loadingArt] : ART_REGION_DEFAULT;
}
