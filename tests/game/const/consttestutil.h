// Helpers shared by the constant tables' tests: a property context (and with it a text context and the
// context clock) per test, a reader that takes a coded string apart into its string id and parameters, and
// a search for synthetic rows with the properties a test needs.
#pragma once

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A coded string taken apart: the id and, per parameter, its code with a number, a literal text or a
// nested coded string.
struct Coded {
    u32 m_id = 0;
    struct Param {
        u32 code;
        u32 number;
        std::u16string text;
        std::vector<Coded> nested; // one element for codes 10-12
    };
    std::vector<Param> m_params;

    const Param *Find(u32 code) const {
        for (const Param &p : m_params) {
            if (p.code == code) return &p;
        }
        return nullptr;
    }
};

inline u32 CodedReadNumber(const TextCoded *&p) {
    u32 value = 0;
    for (;;) {
        u32 word = *p++;
        value = value * WORD_NUMBER_BASE + ((word & 0x7FFF) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE)) return value;
    }
}

// Reads one segment up to its terminator (final or intermediate), which it consumes.
inline Coded CodedRead(const TextCoded *&p) {
    Coded coded;
    coded.m_id = CodedReadNumber(p);
    while (*p >= WORD_VALUE_BASE + 1 && *p <= WORD_VALUE_BASE + TEXT_PARAM_LAST) {
        Coded::Param param{(u32)(*p++ - WORD_VALUE_BASE), 0, {}, {}};
        if (param.code >= TEXT_PARAM_STR1 && param.code <= TEXT_PARAM_STR3) {
            while (*p != TERM_INTERMEDIATE) {
                if (*p == '\\') ++p;
                param.text.push_back(*p++);
            }
            ++p;
        } else if (param.code >= TEXT_PARAM_CODED1 && param.code <= TEXT_PARAM_CODED3) {
            param.nested.push_back(CodedRead(p));
        } else {
            param.number = CodedReadNumber(p);
        }
        coded.m_params.push_back(param);
    }
    EXPECT_TRUE(*p == TERM_FINAL || *p == TERM_INTERMEDIATE);
    ++p;
    return coded;
}

inline Coded CodedOf(const TextCoded *words) {
    EXPECT_NE(words, nullptr);
    if (!words) return {};
    return CodedRead(words);
}

// A fixture whose tests each run in their own property context.
class ConstTest : public testing::Test {
protected:
    ConstTestContext m_context;
};

// The tables hold synthetic rows: tests look for rows with the properties they need. The first skill
// after `after` that passes the test.
inline u32 ConstTestFindSkill(const std::function<bool(const ConstSkill &)> &test, u32 after = SKILLS) {
    for (u32 id = after == SKILLS ? 0 : after + 1; id < SKILLS; ++id)
        if (test(*ConstSkillGet(id))) return id;
    ADD_FAILURE() << "no such skill in the table";
    return 0;
}
