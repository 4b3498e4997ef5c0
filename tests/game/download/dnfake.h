// A file client for the download layer's tests: records what is asked of it and answers with a progress
// and task states the test sets.
#pragma once

#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"

#include <map>
#include <vector>

// Stands in for the file client and the process hooks by sending each call to the DnFake that
// Current() points at. The callbacks in both tables capture nothing, so that static pointer is
// their only way to the test's object, and a fixture must set it before download code runs. Calls
// are recorded in vectors or counted, while answers come from fields the test may change between
// passes.
struct DnFakeRequest {
    std::vector<u32> ids;
    u32 flags;
    u32 task;
};

struct DnFake {
    std::vector<DnFakeRequest> requests;
    std::vector<u32> cancelled;
    std::vector<u32> modes;
    std::map<u32, u32> taskStates; // missing: 1 (running)
    FileCliProgress progress{};
    u32 state = FILECLI_STATE_CONNECTED;
    u32 programFileId = 0;
    u32 programState = FILECLI_STATE_CONNECTING;
    // Image and file requests draw from this one counter, so task numbers follow call order: after
    // an image request gets 1, the next file request gets 2.
    u32 nextTask = 1;
    u32 programRequests = 0;
    std::vector<u32> sleeps;
    std::vector<std::string> errors;

    static DnFake *&Current() {
        // Static storage starts as null; returning a reference lets a fixture assign the pointer
        // and clear it again.
        static DnFake *s_fake;
        return s_fake;
    }
    static const DownloadFileCliProcs *Procs() {
        static const DownloadFileCliProcs s_procs{
            [](ExeArchive *, bool) {},
            [] {},
            [](const u32 *ids, u32 count, u32 flags) {
                DnFake *f = Current();
                u32 task = f->nextTask++;
                // The ids are copied, so a test can check them after the caller's array is gone.
                f->requests.push_back({std::vector<u32>(ids, ids + count), flags, task});
                return task;
            },
            [] {
                ++Current()->programRequests;
                return Current()->nextTask++;
            },
            [](u32 task) { Current()->cancelled.push_back(task); },
            [](u32 task) {
                auto it = Current()->taskStates.find(task);
                return it == Current()->taskStates.end() ? (u32)FILECLI_STATE_CONNECTING : it->second;
            },
            [](u32 *fileId) {
                *fileId = Current()->programFileId;
                return Current()->programState;
            },
            [](FileCliProgress *p) {
                *p = Current()->progress;
                return Current()->state;
            },
            [](u32 mode) { Current()->modes.push_back(mode); },
            [] { return false; },
        };
        return &s_procs;
    }
    static const DownloadTestProcs *TestProcs() {
        static const DownloadTestProcs s_procs{
            [](u32 ms) { Current()->sleeps.push_back(ms); },
            [](const char *, int *undecided) {
                *undecided = 0;
                // Zero with undecided cleared means no other copy runs, so the start goes on.
                return 0u;
            },
            [](const char *text) { Current()->errors.push_back(text); },
            [](DownloadWindow *) {},
        };
        return &s_procs;
    }
};
