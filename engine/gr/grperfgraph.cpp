// The counters' frame history and periods, and the performance graphs.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "engine/gr/grperf.h"

#include <cstddef>
#include <cstring>

namespace {

// One frame's counters as they stood at its end, and when it ended (TimeGetMs).
struct GrPerfFrame {
    // Running totals copied from g_grCounter, not per-frame amounts: what happened between two
    // frame ends is the difference of their records.
    u32 counter[GR_COUNTERS];
    u32 time;
    TLink link;
};

// How far back the history reaches, in ms.
constexpr u32 HISTORY_MS = 1000;

// The history is a window over the running totals. A record moves to spares when it ages out and
// back to frames when a later frame ends; count has to follow each change to frames.
struct PerfState {
    TListDeclare<GrPerfFrame, offsetof(GrPerfFrame, link)> frames; // oldest first, never empty
    // Records that left the history, kept for reuse so that a steady frame rate stops allocating
    // once enough of them exist.
    TListDeclare<GrPerfFrame, offsetof(GrPerfFrame, link)> spares;
    u32 count = 0;

    PerfState() {
        // The start-up record: nothing counted yet, so the first frame's differences are whole.
        auto *first = NEWZERO(GrPerfFrame);
        first->time = TimeGetMs();
        frames.LinkTail(first);
        count = 1;
    }
    ~PerfState() {
        frames.DeleteAll();
        spares.DeleteAll();
    }
};

// Built on the first call, so the start-up record carries the time of that call, while its zero
// totals still take in whatever was counted before it.
PerfState &Perf() {
    static PerfState s_state;
    return s_state;
}

// A graph is reached in two ways: callers hold a handle, the back end uses the id. Names, colours
// and values are parallel arrays with one entry per series, and the object owns its copied
// strings.
class CIGrPerfGraph : public CIGrIdObject {
public:
    CIGrPerfGraph() : CIGrIdObject(DDI_ID_PERF_GRAPH) {}
    ~CIGrPerfGraph() override {
        FREE(m_title);
        for (u32 i = 0; i < m_seriesNames.Count(); ++i) FREE(m_seriesNames[i]);
        for (u32 i = 0; i < m_toggleNames.Count(); ++i) FREE(m_toggleNames[i]);
    }

    wchar *m_title = nullptr;
    TArray<wchar *> m_seriesNames{2};
    TArray<u32> m_seriesColors{2};
    u32 m_range[2] = {};
    TArray<wchar *> m_toggleNames{2};
    u32 m_toggles = 0;
    // Queued commands point into this array, so it keeps the size GraphCreate gave it.
    TArray<f32> m_values{2};
};

CIGrPerfGraph *LookupGraph(HGrPerfGraph graph) {
    auto *ptr = (CIGrPerfGraph *)HandleGetObject(graph, GR_PERF_GRAPH_ACCESS_KEY);
    ASSERT(ptr);
    GrIdCheckType(ptr, DDI_ID_PERF_GRAPH);
    return ptr;
}

// Returns the graph with one reference that belongs to the caller: GrPerfGraphCreate drops it once
// the handle holds the object, and the seam's graphCreate passes it on.
CIGrPerfGraph *GraphCreate(const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                           const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                           const wchar *const *toggleNames) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERTMSG(seriesNames, "seriesName");
    ASSERTMSG(seriesColors, "seriesColor");
    ASSERT(toggleCount <= 32);
    ASSERT(!toggleCount || toggleNames);
    auto *ptr = NEW(CIGrPerfGraph);
    ptr->AddRef();
    ptr->m_title = StrDup(title);
    for (u32 i = 0; i < seriesCount; ++i) {
        ptr->m_seriesNames.Add(StrDup(seriesNames[i]));
        ptr->m_seriesColors.Add(seriesColors[i]);
        ptr->m_values.Add(0.0f);
    }
    ptr->m_range[0] = range[0];
    ptr->m_range[1] = range[1];
    for (u32 i = 0; i < toggleCount; ++i) ptr->m_toggleNames.Add(StrDup(toggleNames[i]));
    return ptr;
}

// values must hold one entry per series. The command borrows the graph's own array, so a second
// call before the command is read changes what that command shows, and the graph must outlive the
// queued command.
void GraphSetData(CRefObject *object, const f32 *values) {
    auto *ptr = (CIGrPerfGraph *)object;
    memcpy(ptr->m_values.Ptr(), values, ptr->m_values.Count() * sizeof(f32));
    auto *cmd =
        (DdiCmdPerfGraph *)GrDdiCommandAlloc(GrDeviceGetDefaultId(), GR_QUEUE_FRAME, sizeof(DdiCmdPerfGraph));
    cmd->type = DDI_CMD_PERF_GRAPH;
    cmd->graphId = ptr->GetId();
    cmd->values = ptr->m_values.Ptr();
}

} // namespace

// Differences are taken in unsigned arithmetic, so a period stays right even when a running total
// wraps past 32 bits within it.
u32 GrPerfGetCounter(u32 counter, u32 period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    if (counter >= GR_COUNTERS || period >= GR_PERIODS) return 0;
    PerfState &state = Perf();
    const GrPerfFrame *newest = state.frames.Tail(), *oldest = state.frames.Head();
    switch (period) {
    case GR_PERIOD_FRAME_AVERAGE: {
        const u32 frames = newest->counter[GR_COUNTER_FRAMES] - oldest->counter[GR_COUNTER_FRAMES];
        // Before the first end of frame there is nothing to average over.
        if (!frames) return 0;
        // Adding half the divisor rounds to nearest: 10 triangles over 4 frames give (10 + 2) / 4
        // = 3, where plain division would give 2.
        return (newest->counter[counter] - oldest->counter[counter] + frames / 2) / frames;
    }
    case GR_PERIOD_CURRENT_FRAME: return g_grCounter[counter] - newest->counter[counter];
    case GR_PERIOD_LAST_FRAME: {
        // Null only while the start-up record stands alone, because trimming in GrPerfEndFrame
        // leaves at least two records.
        const GrPerfFrame *before = state.frames.Prev(newest);
        return before ? newest->counter[counter] - before->counter[counter] : 0;
    }
    case GR_PERIOD_HISTORY: return newest->counter[counter] - oldest->counter[counter];
    case GR_PERIOD_TOTAL: return newest->counter[counter];
    default: FATAL("No valid case for switch variable 'period'");
    }
}

void GrPerfEndFrame() {
    // Counted before the copy below, so that the record includes its own frame and the average
    // divides by the number of ended frames.
    ++g_grCounter[GR_COUNTER_FRAMES];
    PerfState &state = Perf();
    ASSERT(g_grCounter[GR_COUNTER_FRAMES] == state.frames.Tail()->counter[GR_COUNTER_FRAMES] + 1);
    // A reused record still holds old numbers; both the counters and the time are overwritten
    // before it is linked.
    GrPerfFrame *record = state.spares.Head();
    if (record)
        state.spares.Unlink(record);
    else
        record = NEWZERO(GrPerfFrame);
    memcpy(record->counter, g_grCounter, sizeof(record->counter));
    const u32 now = TimeGetMs();
    record->time = now;
    state.frames.LinkTail(record);
    ++state.count;
    // Drops the oldest record while its successor alone still reaches back a full second. With
    // records at 0, 400 and 1100 and a new one at 1500, the successor 400 is 1100 ms old, so 0
    // goes; then 1100 is only 400 ms old and 400 stays. The new record has age 0, which ends the
    // loop.
    for (;;) {
        GrPerfFrame *oldest = state.frames.Head();
        GrPerfFrame *next = state.frames.Next(oldest);
        ASSERT(next);
        // The signed difference keeps ages right when the millisecond clock wraps around.
        if ((i32)(now - next->time) < (i32)HISTORY_MS) break;
        state.frames.Unlink(oldest);
        state.spares.LinkTail(oldest);
        --state.count;
    }
}

u32 GrPerfGetHistoryCount() {
    return Perf().count;
}

void IGrPerfAddCounter(u32 counter, u32 amount) {
    ASSERTMSG(
        (counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
            (counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
            (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
            (counter == GR_COUNTER_VIDMEM_TOTAL),
        "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || (counter == "
        "GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || (counter "
        "== GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) || "
        "(counter == GR_COUNTER_VIDMEM_TOTAL)");
    if (counter < GR_COUNTERS) g_grCounter[counter] += amount;
}

HGrPerfGraph GrPerfGraphCreate(const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                               const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                               const wchar *const *toggleNames) {
    CIGrPerfGraph *ptr =
        GraphCreate(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    auto graph = (HGrPerfGraph)HandleCreate(ptr, "HGrPerfGraph", GR_PERF_GRAPH_ACCESS_KEY, nullptr, nullptr);
    ptr->Release(); // the handle holds it now
    return graph;
}

void GrPerfGraphSetData(HGrPerfGraph graph, const f32 *values) {
    GraphSetData(LookupGraph(graph), values);
}

u32 GrPerfGraphGetToggles(HGrPerfGraph graph) {
    return LookupGraph(graph)->m_toggles;
}

// The pointers handed out lead into the graph's storage and last only as long as the graph. For an
// unknown id just the two counts are written, so check seriesCount before using the rest; a real
// graph has at least one series.
void IGrPerfGraphGetInfo(u32 graphId, const wchar **title, u32 *seriesCount, const wchar *const **seriesNames,
                         const u32 **seriesColors, const u32 **range, u32 *toggleCount,
                         const wchar *const **toggleNames, u32 *toggles) {
    auto *ptr = (CIGrPerfGraph *)GrIdLookup(DDI_ID_PERF_GRAPH, graphId);
    if (!ptr) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    *title = ptr->m_title;
    *seriesCount = ptr->m_seriesNames.Count();
    *seriesNames = ptr->m_seriesNames.Ptr();
    *seriesColors = ptr->m_seriesColors.Ptr();
    *range = ptr->m_range;
    *toggleCount = ptr->m_toggleNames.Count();
    *toggleNames = ptr->m_toggleNames.Ptr();
    *toggles = ptr->m_toggles;
}

// Unlike IGrPerfGraphGetInfo this has no path for an unknown id: the caller must pass the id of a
// live graph.
void IGrPerfGraphSetToggles(u32 graphId, u32 toggles) {
    ((CIGrPerfGraph *)GrIdDeref(DDI_ID_PERF_GRAPH, graphId))->m_toggles = toggles;
}

void GrPerfRegister() {
    // Starts as a copy of the defaults, so that procedures not replaced below keep working, and is
    // static because the seam is given its address.
    static GrPerfProcs s_procs = g_grPerfSeam.Defaults();
    s_procs.endFrame = GrPerfEndFrame;
    s_procs.graphCreate = [](const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                             const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                             const wchar *const *toggleNames) -> CRefObject * {
        return GraphCreate(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    };
    s_procs.graphSetData = GraphSetData;
    s_procs.addCounter = IGrPerfAddCounter;
    s_procs.graphGetInfo = IGrPerfGraphGetInfo;
    s_procs.graphSetToggles = IGrPerfGraphSetToggles;
    g_grPerfSeam.Register(&s_procs);
}
