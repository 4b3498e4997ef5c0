/*
 * Maps the progress of nested work onto one value by a stack of ranges. Init lays down the base
 * range and must come first; a push carves a task out of the top range, a set interpolates within
 * it, and a pop jumps to its end, where the next push begins.
 */
#include "engine/map/services/msprogress.h"

#include "base/core/assert.h"

namespace {

void Report(MsProgress *progress) {
    if (!progress->m_callback) return;
    progress->m_reported = progress->m_value;
    progress->m_callback(0, progress->m_userData, progress->m_value);
}

} // namespace

void MsProgressInit(MsProgress *progress, MsProgressCallback callback, void *userData) {
    progress->m_callback = callback;
    progress->m_userData = userData;
    progress->m_value = progress->m_position = progress->m_reported = 0;
    progress->m_tasks.Truncate(0);
    progress->m_tasks.Add({0, 1});
}

void MsProgressPushTask(MsProgress *progress, f32 cost) {
    ASSERTMSG(cost <= 1.0f, "cost <= 1.0f");
    ASSERTMSG(progress->m_tasks.Count(), "m_tasks.Count()");
    const MsProgressTask top = progress->m_tasks.Top();
    // With the top at {0.5, 1} and the position at 0.5, a cost of 0.25 gives {0.5, 0.625}.
    progress->m_tasks.Add({progress->m_position, progress->m_position + cost * (top.end - top.begin)});
}

void MsProgressPopTask(MsProgress *progress) {
    ASSERTMSG(progress->m_tasks.Count() > 1, "m_tasks.Count() > 1");
    progress->m_position = progress->m_value = progress->m_tasks.Pop().end;
    Report(progress);
}

void MsProgressSet(MsProgress *progress, f32 fraction) {
    const MsProgressTask &top = progress->m_tasks.Top();
    progress->m_value = top.begin + fraction * (top.end - top.begin);
    Report(progress);
}
