// Load progress: a stack of progress sub-ranges with a callback. The map drivers give every component an
// equal share of their own range; a component may report finer progress inside its share.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Called with (0, user data, value) whenever the reported value changes.
using MsProgressCallback = void (*)(u32 reserved, void *userData, f32 value);

struct MsProgressTask {
    f32 begin, end;
};

class MsProgress {
public:
    MsProgressCallback m_callback = nullptr;
    void *m_userData = nullptr;
    f32 m_value = 0;    // 0..1
    f32 m_position = 0; // where the next task begins
    f32 m_reported = 0; // last value given to the callback
    TArray<MsProgressTask> m_tasks{32};
};

// Value, position and reported value 0; the task {0, 1}.
void MsProgressInit(MsProgress *progress, MsProgressCallback callback, void *userData);
// A task of cost (at most 1) times the top task's range, starting at the position.
void MsProgressPushTask(MsProgress *progress, f32 cost);
// Position and value move to the top task's end, which is popped; reported to the callback.
void MsProgressPopTask(MsProgress *progress);
// Value = the top task's begin + fraction of its range; reported to the callback.
void MsProgressSet(MsProgress *progress, f32 fraction);
