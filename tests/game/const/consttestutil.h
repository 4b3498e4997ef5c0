// Helpers shared by the constant tables' tests.
#pragma once

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "game/const/constskill.h"

#include <gtest/gtest.h>

#include <functional>

// A property context on the calling thread for the duration of a scope (text buffers, the context clock).
class ConstTestContext {
public:
    ConstTestContext() : m_context(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) { PropContextSet(m_context); }
    ~ConstTestContext() {
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // The clock reads the given minute (TimeGetMinutes); later calls only move it forward.
    void SetMinute(u32 minutes) {
        TimeUseContextClock();
        if (!m_minutes) {
            TimeSetContextClock(TimeSecondsToFileTime(minutes * 60), 0);
        } else {
            EXPECT_GE(minutes, m_minutes);
            for (u64 ms = (u64)(minutes - m_minutes) * 60000; ms;) {
                u32 step = ms < 0x40000000 ? (u32)ms : 0x40000000;
                TimeAdvance(step);
                ms -= step;
            }
        }
        m_minutes = minutes;
    }

private:
    PropContext *m_context;
    u32 m_minutes = 0;
};

// The tables hold synthetic rows: tests look for rows with the properties they need. The first skill
// after `after` that passes the test.
inline u32 ConstTestFindSkill(const std::function<bool(const ConstSkill &)> &test, u32 after = SKILLS) {
    for (u32 id = after == SKILLS ? 0 : after + 1; id < SKILLS; ++id)
        if (test(*ConstSkillGet(id))) return id;
    ADD_FAILURE() << "no such skill in the table";
    return 0;
}
