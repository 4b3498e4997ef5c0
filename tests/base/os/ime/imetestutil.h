// Helpers shared by the input-method tests: the input records read back the way the event layer reads
// them.
#pragma once

#include "base/core/heap.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "platform/window/pwindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A received record with its data block unpacked (the block is freed as the event layer does).
struct Received {
    OsInputMsg msg;
    std::vector<u32> head;
    std::u16string text; // composition text (with terminator), reading or candidate strings joined
    std::vector<ImeClause> clauses;
};

// Every record queued so far.
inline std::vector<Received> ImeTestDrain() {
    std::vector<Received> out;
    OsInputMsg msg;
    while (OsInputGetNext(&msg)) {
        Received r{msg, {}, {}, {}};
        if (msg.data) {
            const u8 *d = (const u8 *)msg.data;
            if (msg.type == OS_INPUT_IME_COMPOSITION) {
                ImeCompositionHeader h;
                memcpy(&h, d, sizeof(h));
                r.head.assign((const u32 *)d, (const u32 *)d + 8);
                r.text.assign((const char16_t *)(d + sizeof(h)), h.textBytes / 2);
                r.clauses.resize(h.clauseBytes / sizeof(ImeClause));
                if (h.clauseBytes) memcpy(r.clauses.data(), d + sizeof(h) + h.textBytes, h.clauseBytes);
            } else if (msg.type == OS_INPUT_IME_READING) {
                ImeReadingHeader h;
                memcpy(&h, d, sizeof(h));
                r.head.assign((const u32 *)d, (const u32 *)d + 4);
                for (u32 i = 0; i < h.characters; ++i) {
                    char16_t entry[2]; // one character per 4 bytes, the second unit 0
                    memcpy(entry, d + sizeof(h) + i * 4, 4);
                    EXPECT_EQ(entry[1], 0);
                    r.text.push_back(entry[0]);
                }
            } else {
                ImeCandidateHeader h;
                memcpy(&h, d, sizeof(h));
                r.head.assign((const u32 *)d, (const u32 *)d + 8);
                r.text.assign((const char16_t *)(d + sizeof(h)), h.textBytes / 2);
            }
            MemFree(msg.data);
            r.msg.data = nullptr;
        }
        out.push_back(r);
    }
    return out;
}

inline std::vector<Received> ImeTestOfType(const std::vector<Received> &all, u32 type) {
    std::vector<Received> out;
    for (const Received &r : all)
        if (r.msg.type == type) out.push_back(r);
    return out;
}
