/*
 * Keeps scores and timers in a table on the mission context, filled by server messages and read by
 * index. A timer has one time field with two meanings: the clock reading it started from while the
 * running flag is set, and the elapsed milliseconds once it is stopped. The run and stop handlers
 * switch between the two, so flag and field must change together. The table owns its entries, and
 * an index may be empty.
 */
#include "game/mission/msnscore.h"

#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

namespace {

constexpr u32 TEXT_CHARS = 122;

// Both texts are the entry's own copies, made in OnAdd, so they go with it.
void Free(MissionScore *entry) {
    if (!entry) return;
    FREE((void *)entry->score.text);
    FREE((void *)entry->score.text2);
    delete entry;
}

MissionScore *Entry(u32 index) {
    MissionCliContext *ctx = MissionCliGetContext();
    return index < ctx->scores.Count() ? ctx->scores[index] : nullptr;
}

u32 OnAdd(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32(), flags = r.U32(), value = r.U32();
    const wchar *text = r.Str(TEXT_CHARS);
    u32 value2 = r.U32();
    const wchar *text2 = r.Str(TEXT_CHARS);
    u32 value3 = r.U32(), value4 = r.U32(), value5 = r.U32();
    MissionCliContext *ctx = MissionCliGetContext();
    u32 count = ctx->scores.Count();
    // New slots are zeroed so that skipped indexes read as empty.
    if (index >= count) {
        ctx->scores.SetCount(index + 1);
        ctx->scores.ZeroRange(count, index + 1 - count);
    }
    Free(ctx->scores[index]);
    auto *entry = NEWZERO(MissionScore){};
    // An empty text is stored as null, so readers test the pointer and not the first character.
    entry->score = {
        flags,  value, text[0] ? StrDup(text) : nullptr, value2, text2[0] ? StrDup(text2) : nullptr, value3,
        value4, value5};
    // A timed entry starts running on arrival, from zero elapsed.
    if (flags & MISSION_SCORE_TIMED) {
        entry->score.flags |= MISSION_SCORE_RUNNING;
        entry->time = TimeGetMs();
    }
    ctx->scores[index] = entry;
    UiMsgScoreChanged msg = {index, &entry->score};
    FrameBroadcastMessage(UI_MSG_SCORE_CHANGED, &msg, nullptr);
    return 1;
}

} // namespace

void MissionCliScoresClear(MissionCliContext *ctx) {
    for (u32 i = 0; i < ctx->scores.Count(); ++i) Free(ctx->scores[i]);
    ctx->scores.Clear();
}

u32 MissionScoreOnRemove(const void *record, void *) {
    u32 index = MsRecord(record).U32();
    if (MissionScore *entry = Entry(index)) {
        MissionCliGetContext()->scores[index] = nullptr;
        Free(entry);
    }
    // The removal is broadcast even when the index held nothing.
    UiMsgValue msg = {index};
    FrameBroadcastMessage(UI_MSG_SCORE_REMOVED, &msg, nullptr);
    return 1;
}

u32 MissionScoreOnRun(const void *record, void *) {
    MissionScore *entry = Entry(MsRecord(record).U32());
    if (!entry || !(entry->score.flags & MISSION_SCORE_TIMED) || (entry->score.flags & MISSION_SCORE_RUNNING))
        return 1;
    // Turns elapsed time back into a start: at clock 9000 with 2000 elapsed it stores 7000, so at
    // 9500 the timer reads 2500.
    entry->time = TimeGetMs() - entry->time;
    entry->score.flags |= MISSION_SCORE_RUNNING;
    return 1;
}

u32 MissionScoreOnStop(const void *record, void *) {
    MsRecord r(record);
    MissionScore *entry = Entry(r.U32());
    u32 elapsed = r.U32();
    const u32 timedRunning = MISSION_SCORE_TIMED | MISSION_SCORE_RUNNING;
    if (!entry || (entry->score.flags & timedRunning) != timedRunning) return 1;
    // The server's elapsed time replaces the local count, which ends any drift between them.
    entry->time = elapsed;
    entry->score.flags &= ~MISSION_SCORE_RUNNING;
    return 1;
}

const MissionCliScore *MissionCliScoreGet(u32 index) {
    const MissionScore *entry = Entry(index);
    return entry ? &entry->score : nullptr;
}

u32 MissionCliScoreGetTime(u32 index) {
    const MissionScore *entry = Entry(index);
    if (!entry || !(entry->score.flags & MISSION_SCORE_TIMED)) return 0;
    u32 t = entry->score.flags & MISSION_SCORE_RUNNING ? TimeGetMs() - entry->time : entry->time;
    // Without a value the timer counts up. With one it counts down: value 10000 and 2500 elapsed
    // give 7500, and from 10000 on the result stays 0.
    if (!entry->score.value) return t;
    return t >= entry->score.value ? 0 : entry->score.value - t;
}

void MissionScoreRegister() {
    static const MsnScoreRecvProcs s_procs = {OnAdd};
    g_msnScoreRecvSeam.Register(&s_procs);
}
