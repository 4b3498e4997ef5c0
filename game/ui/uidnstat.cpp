// The network and download status icon.
#include "game/ui/uidnstat.h"

#include "base/core/assert.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmissioncli.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <limits>

namespace {

constexpr u32 ART_QUALITY = 277147, ART_DOWNLOAD = 8976;
constexpr u32 TEXT_LINES = 2, TEXT_WRAP = 8, TEXT_KB = 47336, TEXT_MB = 47337, TEXT_SERVER = 47338,
              TEXT_PING = 47339, TEXT_FRAME = 47357;
constexpr float TIMER_SECONDS = 1;
constexpr float SHOW_AFTER_CHANGE = 3;
constexpr u32 PING_MEDIUM = 250, PING_BAD = 750;
constexpr u32 PERF_FRAME_TIME = 4, PERF_HISTORY = 3;

// Made when the frame class registers and closed when it unregisters; the icons share it.
HFrameImageList s_imageList;
u32 s_enabled = 1;
// Set while a tracking run begun by Tick is open. It is shared by the icons, and the places that
// clear it also call DownloadTrackEnd.
u32 s_active;

// One icon's state. quality and shown remember what the frame displays, so that it is repainted or
// its child shown and hidden only on a change; sinceChange counts the seconds since progress last
// moved or a run began.
struct DnStatInstance {
    u32 frame;
    u32 averagePing;
    u32 progress;
    u32 lastPing;
    int shown;
    int quality;
    float sinceChange;
};

DnStatInstance *Instance(const FrameMsgHdr &hdr) {
    return CtlInstance<DnStatInstance>::Ptr(hdr);
}

// Works from the stored pings and progress and fetches neither, so callers store fresh values
// first.
void DnStatUpdateTip(DnStatInstance *icon) {
    const u32 quality = DnStatQuality(icon->lastPing, icon->averagePing);
    if ((int)quality != icon->quality) {
        icon->quality = (int)quality;
        FrameInvalidate(icon->frame);
    }
    ExeAddr address{};
    g_missionCliSeam.Get()->missionCliGetServerAddress(&address);
    wchar text[32] = {0};
    // A zero first byte counts as no address; the text stays empty and DnStatBuildTip leaves the
    // server part out.
    if (*(const u8 *)&address) ExeAddrToString(address, text, 32, EXE_ADDR_FORMAT_IP);
    TArray<TextCoded> tip;
    DnStatBuildTip(GrPerfGetCounter(PERF_FRAME_TIME, PERF_HISTORY), icon->lastPing, icon->averagePing, text,
                   icon->progress, &tip);
    if (tip.Count() > 1) {
        FrameSetTip(icon->frame, 0, UiTipTextProc, tip.Ptr(), tip.Count() * (u32)sizeof(TextCoded));
        FrameSetTipPlacement(icon->frame, 3, 12, {0, 0});
    } else {
        FrameClearTip(icon->frame);
    }
}

void Create(const FrameMsgHdr &hdr) {
    DnStatInstance *icon = CtlInstance<DnStatInstance>::Create(hdr);
    const u32 frameId = hdr.frameId;
    icon->frame = frameId;
    icon->quality = DNSTAT_QUALITY_NONE;
    // Infinity stays infinite however many ticks are added, so the age test in Tick cannot show
    // the picture before a first change or request.
    icon->sinceChange = std::numeric_limits<float>::infinity();
    FrameSetMouseFlags(frameId, 0x10, 0x28);
    // Taking the present progress as the baseline keeps the first tick from seeing earlier
    // progress as a change.
    DownloadGetProgress(&icon->progress);
    FrameRegisterMessage(frameId, FRAME_MSG_TICK);
    // This is child 0, the id by which Tick and the size message find the picture again.
    const u32 picture = FrameCreate(frameId, 0x100, 0, CtlImgProc, nullptr, nullptr);
    HGrTexture texture = GrTextureLoad(UiArtFile(ART_DOWNLOAD), 0);
    ASSERTMSG(texture, "texture");
    const u32 op = 7, flags = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    CtlImgSetImage(picture, material, {16, 16}, {1, 1}, {0, 0});
    HandleClose(material);
    FrameShow(picture, 0);
    FrameTimerSet(frameId, 0, TIMER_SECONDS);
    DnStatUpdateTip(icon);
}

// Opens a tracking run when a download is requested, shows the picture while there is something to
// report, and closes the run when the picture is hidden. With progress last moved at 10 s and no
// request left, the picture still shows at 13 s and goes at the first tick after that.
void Tick(DnStatInstance *icon, float dt) {
    icon->sinceChange += dt;
    bool show = false, changed = false;
    u32 tracked = 0;
    if (s_enabled) {
        const bool requested = DownloadWasRequested();
        if (!s_active && requested) {
            icon->sinceChange = 0;
            s_active = 1;
            DownloadTrackBegin(0, 0);
        }
        if (s_active) {
            DownloadGetProgress(&tracked);
            changed = tracked != icon->progress;
            // A request is enough by itself, so a run opened just above shows its picture in the
            // same tick.
            show = changed || icon->sinceChange <= SHOW_AFTER_CHANGE || requested;
        }
    }
    if ((int)show != icon->shown) {
        icon->shown = show;
        FrameShow(FrameGetChild(icon->frame, 0), show);
        // When DnStatSetEnabled has already ended the run, s_active is 0 here and DownloadTrackEnd
        // is not called a second time.
        if (!show && s_active) {
            DownloadTrackEnd();
            s_active = 0;
        }
    }
    if (changed) {
        icon->sinceChange = 0;
        icon->progress = tracked;
        DnStatUpdateTip(icon);
    }
}

} // namespace

i32 DnStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {16, 16}, {64, 16},
                                                  UiArtFile(ART_QUALITY), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: Create(hdr); return 0;
    case FRAME_MSG_DESTROY: CtlInstance<DnStatInstance>::Destroy(hdr); return 0;
    }
    // The messages from here on may use the instance; one that arrives without an instance slot
    // goes straight to the base procedure.
    ASSERTMSG(hdr.param == nullptr || *hdr.param != nullptr, "hdr.param == NULL || *hdr.param != NULL");
    if (!hdr.param) return FrameCallBaseProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const DnStatInstance *icon = Instance(hdr);
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Qualities 0 to 2 serve directly as image indexes; DNSTAT_QUALITY_NONE draws nothing.
        if (icon->quality < (int)DNSTAT_QUALITY_NONE && (paint.layers & 1))
            FrameAddImage(hdr.frameId, paint.client, s_imageList, (u32)icon->quality, 0, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Centres the picture: a client area of 40 x 20 places it at (12, 2).
        if (const u32 picture = FrameGetChild(hdr.frameId, 0))
            FrameSetPosition(picture, {(size.clientWidth - 16) / 2, (size.clientHeight - 16) / 2}, {16, 16});
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The base procedure runs first because the fixed size has to replace whatever it answers.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        *((const FrameMsgMeasure *)data)->size = {16, 16};
        return result;
    }
    case FRAME_MSG_TIMER: {
        DnStatInstance *icon = Instance(hdr);
        // Setting the timer again on each message keeps the one-second ping poll going.
        FrameTimerSet(hdr.frameId, 0, TIMER_SECONDS);
        GcGetPing(&icon->lastPing, &icon->averagePing);
        DnStatUpdateTip(icon);
        break;
    }
    case FRAME_MSG_TICK: Tick(Instance(hdr), ((const FrameTickData *)data)->elapsed); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Ends an open run at once, but the picture itself is hidden by the next Tick, where show stays
// false.
void DnStatSetEnabled(u32 enabled) {
    s_enabled = enabled;
    if (!enabled && s_active) {
        DownloadTrackEnd();
        s_active = 0;
    }
}

u32 DnStatIsEnabled() {
    return s_enabled;
}

void DnStatRegister() {
    // Static, so the address handed to the seam stays valid after this function returns.
    static const UiDnStatProcs s_procs = {
        DnStatProc, // dnStatProc
    };
    g_uiDnStatSeam.Register(&s_procs);
}

u32 DnStatQuality(u32 lastPing, u32 averagePing) {
    if (!lastPing && !averagePing) return DNSTAT_QUALITY_NONE;
    // Only the last ping picks the image; the average merely helps tell whether there is any data.
    // A last ping of 0 with an average of 80 gives 0, 250 gives 1 and 750 gives 2.
    return lastPing < PING_MEDIUM ? 0 : lastPing < PING_BAD ? 1 : 2;
}

void DnStatBuildTip(u32 frameMs, u32 lastPing, u32 averagePing, const wchar *address, u32 progress,
                    TArray<TextCoded> *text) {
    text->Clear();
    const TextParam frame[] = {TextParamNumber(TEXT_PARAM_NUM1, frameMs), {}};
    TextEncodeInto(text, TEXT_FRAME, frame);
    if (lastPing || averagePing) {
        TextAppendId(text, TEXT_LINES);
        const TextParam pings[] = {TextParamNumber(TEXT_PARAM_NUM1, lastPing),
                                   TextParamNumber(TEXT_PARAM_NUM1 + 1, averagePing), {}};
        TextAppend(text, TEXT_PING, pings);
    }
    if (address && *address) {
        const TextParam server[] = {TextParamText(TEXT_PARAM_STR1, address), {}};
        TextAppend(text, TEXT_SERVER, server);
    }
    if (progress) {
        const u32 k = progress >> 10;
        TArray<TextCoded> size;
        // 2621440 bytes are 2560 units of 1024, shown as 2 and 5 with TEXT_MB; 1000000 bytes are
        // 976 and use TEXT_KB. Less than 1024 bytes shows as 0.
        if (k >= 1000) {
            const TextParam mb[] = {TextParamNumber(TEXT_PARAM_NUM1, k / 1000),
                                    TextParamNumber(TEXT_PARAM_NUM1 + 1, (k / 100) % 10), {}};
            TextEncodeInto(&size, TEXT_MB, mb);
        } else {
            const TextParam kb[] = {TextParamNumber(TEXT_PARAM_NUM1, k), {}};
            TextEncodeInto(&size, TEXT_KB, kb);
        }
        // Takes a pointer into size, which must therefore live until the append below is done.
        const TextParam wrap[] = {TextParamCoded(TEXT_PARAM_CODED1, size.Ptr()), {}};
        TextAppend(text, TEXT_WRAP, wrap);
    }
}
