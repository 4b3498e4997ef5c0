// Helpers of the constant-table tests: a property context (and with it a text context) per test, and a
// reader that takes a coded string apart into its string id and parameters.
#pragma once

#include "base/rtl/prop.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A coded string taken apart: the id and, per parameter, its code with a number, a literal text or a
// nested coded string.
struct Coded {
    u32 id = 0;
    struct Param {
        u32 code;
        u32 number;
        std::u16string text;
        std::vector<Coded> nested; // one element for codes 10-12
    };
    std::vector<Param> params;

    const Param *Find(u32 code) const {
        for (const Param &p : params) {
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
    coded.id = CodedReadNumber(p);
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
        coded.params.push_back(param);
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

class ConstTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext *m_context = nullptr;
};
