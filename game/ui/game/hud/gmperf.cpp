/*
 * Keeps a line of performance figures on screen for each live display and feeds one sound graph
 * they all share. The oldest display's timer runs Refresh, which encodes the figures once, asks
 * every display to decode them and sets the timer again. The decoded string comes back to each
 * display as a message and is drawn at the next paint. The graph lives from the first display's
 * creation to the last one's destruction.
 */
#include "game/ui/game/hud/gmperf.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "net/msg/msgperf.h"

#include <algorithm>
#include <list>

namespace {

constexpr u32 TIMER_REFRESH = 0;
constexpr u32 DRAW_COUNTER = 12, DRAW_PERIOD = 2, TRIANGLE_COUNTER = 4, TRIANGLE_PERIOD = 3;
constexpr u32 SOUND_SERIES = 5;
constexpr f32 BYTES_PER_MEGABYTE = 1048576;

struct PerfEntry {
    u32 frameId;
    // Both hold their terminator once filled. The coded text is kept so that a language change can
    // decode it again.
    TArray<wchar> coded, decoded;
};

// The live displays, oldest first: the first runs the shared timer.
std::list<PerfEntry> s_entries;
HGrPerfGraph s_graph;

PerfEntry *Find(u32 frameId) {
    for (PerfEntry &e : s_entries)
        if (e.frameId == frameId) return &e;
    return nullptr;
}

// The terminator is copied too: three characters give a count of 4, and an empty string a count of
// 1.
void SetCoded(TArray<wchar> *dst, const wchar *coded) {
    u32 chars = 0;
    while (coded && coded[chars]) ++chars;
    dst->Copy(coded, chars + 1);
}

void Refresh() {
    // One network figure is shown, the busier direction: 300 received and 120 sent show 300.
    const u32 rate = std::max(MsgPerfGetRate(MSG_PERF_RECV), MsgPerfGetRate(MSG_PERF_SEND));
    const TextCoded *text =
        TextEncode(GM_PERF_TEXT, {TextParamNumber(1, GrPerfGetCounter(DRAW_COUNTER, DRAW_PERIOD)),
                                  TextParamNumber(2, GrPerfGetCounter(TRIANGLE_COUNTER, TRIANGLE_PERIOD)),
                                  TextParamNumber(3, rate)});
    TArray<wchar> coded;
    SetCoded(&coded, text);
    for (PerfEntry &e : s_entries) {
        // Each display decodes from its own copy, which outlives this function's local array.
        e.coded.Copy(coded.Ptr(), coded.Count());
        FrameDecodeString(e.frameId, e.coded.Ptr(), 0);
    }
    // The timer is set anew after each refresh, on whichever display is now the oldest.
    if (!s_entries.empty()) FrameTimerSet(s_entries.front().frameId, TIMER_REFRESH, GM_PERF_SECONDS);
}

void Create(u32 frameId) {
    FrameSetMouseFlags(frameId, 0, (u32)-1);
    FrameRegisterMessage(frameId, FRAME_MSG_RENDER);
    s_entries.emplace_back();
    s_entries.back().frameId = frameId;
    // Later displays join the graph and timer that already exist.
    if (s_entries.size() > 1) return;
    static const wchar *const s_names[SOUND_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                       u"Cache Misses"};
    static const u32 s_colors[SOUND_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
    static const u32 s_range[2] = {0, 100};
    s_graph = GrPerfGraphCreate(u"Sounds", SOUND_SERIES, s_names, s_colors, s_range, 0, nullptr);
    FrameTimerSet(frameId, TIMER_REFRESH, GM_PERF_SECONDS);
}

void Destroy(u32 frameId) {
    // Must be found out before the entry is removed, since afterwards the front is already the
    // next display.
    const bool ranTimer = !s_entries.empty() && s_entries.front().frameId == frameId;
    s_entries.remove_if([&](const PerfEntry &e) { return e.frameId == frameId; });
    if (s_entries.empty()) {
        HandleCloseSafe(s_graph);
        // Cleared because the render message tests it before feeding data.
        s_graph = nullptr;
    } else if (ranTimer) {
        // The timer belonged to the destroyed frame, so the next oldest display takes it over;
        // without this the remaining displays would stop refreshing.
        FrameTimerSet(s_entries.front().frameId, TIMER_REFRESH, GM_PERF_SECONDS);
    }
}

} // namespace

HGrPerfGraph GmPerfGetGraph() {
    return s_graph;
}

u32 GmPerfGetCount() {
    return (u32)s_entries.size();
}

u32 GmPerfGetTimerFrame() {
    return s_entries.empty() ? 0 : s_entries.front().frameId;
}

i32 GmPerfProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: Create(hdr.frameId); return 0;
    case FRAME_MSG_DESTROY: Destroy(hdr.frameId); break;
    case FRAME_MSG_TIMER:
        // A timer message that reaches any display but the oldest is ignored, which keeps the
        // refresh to one per period.
        if (((const FrameMsgTimer *)data)->code == TIMER_REFRESH && GmPerfGetTimerFrame() == hdr.frameId)
            Refresh();
        return 0;
    case FRAME_MSG_STRING: {
        PerfEntry *e = Find(hdr.frameId);
        ASSERTMSG(e, "frameId == prop->frameId");
        SetCoded(&e->decoded, ((const FrameStringMsgData *)data)->text);
        FrameInvalidateLayers(hdr.frameId, 1u << GM_PERF_LAYER);
        FrameUpdatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_LANGUAGE:
        // Before the first refresh there is no coded text and nothing to decode.
        if (PerfEntry *e = Find(hdr.frameId); e && e->coded.Count())
            FrameDecodeString(hdr.frameId, e->coded.Ptr(), 0);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameUpdatePosition(hdr.frameId);
        FrameInvalidate(hdr.frameId);
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        PerfEntry *e = Find(hdr.frameId);
        // A count of 1 is only the terminator, so an empty text adds nothing.
        if ((paint.layers & (1u << GM_PERF_LAYER)) && e && e->decoded.Count() > 1)
            FrameAddText(hdr.frameId, e->decoded.Ptr(), (u32)-1, paint.client, 0, -1, 0, 0xFFFFFFFF, nullptr,
                         nullptr, GM_PERF_LAYER);
        break;
    }
    case FRAME_MSG_RENDER:
        if (s_graph) {
            f32 values[SOUND_SERIES];
            for (u32 i = 0; i < SOUND_SERIES; ++i) values[i] = (f32)SndGetStatistic(i);
            // The cache figure comes in bytes and is scaled for the graph: 2621440 becomes 2.5.
            values[SND_STAT_CACHE_BYTES] /= BYTES_PER_MEGABYTE;
            GrPerfGraphSetData(s_graph, values);
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}
