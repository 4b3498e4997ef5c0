// The mission clock: one count-up or count-down timer with a caption, started, set, stopped, captioned and
// removed by the server and read by the mission status panel.
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msrecord.h"

namespace {

// Server messages drive one heap-allocated clock held by the context, and most changes are
// announced to the interface through Broadcast. The clock's time field has two meanings, chosen by
// MISSION_CLOCK_RUNNING: the start on the TimeGetMs scale while it runs, and the milliseconds
// already run once it is stopped. MissionCliClockGetTime turns either form into time left or time
// run. A start message replaces the earlier clock, while value, stop and caption messages do
// nothing when there is none.
void Broadcast(const MissionClock *clock) {
    UiMsgMissionClock msg = {clock->flags & 1, (clock->flags >> 1) & 1, clock->caption};
    FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_CHANGED, &msg, nullptr);
}

void SetCaption(MissionClock *clock, const wchar *caption) {
    // The clock owns its caption, so the old copy is released before the new one takes its place.
    FREE(clock->caption);
    clock->caption = StrDup(caption);
}

// Frees the clock; true when there was one.
bool Remove(MissionCliContext *ctx) {
    MissionClock *clock = ctx->clock;
    if (!clock) return false;
    FREE(clock->caption);
    delete clock;
    ctx->clock = nullptr;
    return true;
}

// The time run so far.
u32 Elapsed(const MissionClock *clock) {
    // With a start of 1000 and a present time of 4500 a running clock gives 3500; a stopped one
    // returns its stored time unchanged.
    return clock->flags & MISSION_CLOCK_RUNNING ? TimeGetMs() - clock->time : clock->time;
}

} // namespace

void MissionCliClockClear(MissionCliContext *ctx) {
    Remove(ctx);
}

u32 MissionCliOnClockRemove(const void *, void *) {
    if (Remove(MissionCliGetContext())) FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    return 1;
}

u32 MissionCliOnClockValue(const void *record, void *) {
    u32 value = MsRecord(record).U32();
    MissionClock *clock = MissionCliGetContext()->clock;
    if (!clock) return 1;
    bool changed = false;
    if (clock->flags & MISSION_CLOCK_RUNNING) {
        // A running clock's start only moves later.
        u32 start = TimeGetMs() - value;
        // With a start of 10000 at time 15000, a value of 4000 moves the start to 11000, while a
        // value of 6000 would give 9000 and is ignored.
        if (start > clock->time) {
            clock->time = start;
            changed = true;
        }
    } else if (value != clock->time) {
        clock->time = value;
        changed = true;
    }
    if (changed) Broadcast(clock);
    return 1;
}

u32 MissionCliOnClockStart(const void *record, void *) {
    MsRecord r(record);
    const wchar *caption = r.Str(122);
    u32 flags = r.U32(), elapsed = r.U32(), duration = r.U32();
    MissionCliContext *ctx = MissionCliGetContext();
    if (Remove(ctx)) FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    // The start is set back by the time already run: at 20000 with 3000 elapsed it becomes 17000,
    // so Elapsed gives 3000 at once.
    auto *clock =
        NEW(MissionClock){duration, TimeGetMs() - elapsed, (flags & 3) | MISSION_CLOCK_RUNNING, nullptr};
    SetCaption(clock, caption);
    ctx->clock = clock;
    Broadcast(clock);
    return 1;
}

u32 MissionCliOnClockStop(const void *record, void *) {
    u32 elapsed = MsRecord(record).U32();
    if (MissionClock *clock = MissionCliGetContext()->clock) {
        // The flag and the time must change together, because clearing the flag changes what the
        // time means.
        clock->flags &= ~MISSION_CLOCK_RUNNING;
        clock->time = elapsed;
    }
    return 1;
}

u32 MissionCliOnClockCaption(const void *record, void *) {
    MsRecord r(record);
    const wchar *caption = r.Str(122);
    u32 flag = r.U32();
    MissionClock *clock = MissionCliGetContext()->clock;
    if (!clock) return 1;
    // Only bit 0 is replaced; bit 1 and the running state survive a new caption.
    clock->flags = (clock->flags & ~1u) | (flag ? 1 : 0);
    SetCaption(clock, caption);
    Broadcast(clock);
    return 1;
}

bool MissionCliClockGetTime(u32 *ms) {
    const MissionClock *clock = MissionCliGetContext()->clock;
    *ms = 0;
    if (!clock) return false;
    u32 t = Elapsed(clock);
    // A duration of 60000 with 45000 run gives 15000 left, and 0 from 60000 onwards.
    if (!clock->duration)
        *ms = t;
    else
        *ms = t >= clock->duration ? 0 : clock->duration - t;
    return true;
}
