/*
 * Plays a loadable library from a table of named functions that a test installs. Loading hands out
 * the one shared library object while a table is set, and lookups search that table by name. The
 * same state records loads, frees and the last path for the test to read back.
 */
#include "platform/directsong/pdirectsong.h"

#include "platform/directsong/pdstest.h"

#include <cstring>
#include <mutex>
#include <string>

struct PdsLibrary {
    const PdsTestEntry *entries;
    u32 count;
};

namespace {

struct FakeState {
    std::mutex lock;
    PdsLibrary fake{nullptr, 0};
    u32 loads = 0, frees = 0;
    std::string lastPath;
};

FakeState &Fake() {
    static FakeState s_state;
    return s_state;
}

} // namespace

PdsLibrary *PdsLoadLibrary(const char *path) {
    FakeState &state = Fake();
    std::lock_guard<std::mutex> lock(state.lock);
    state.lastPath = path ? path : "";
    // The path is already noted, so a failed load shows it too.
    if (!state.fake.entries) return nullptr;
    ++state.loads;
    return &state.fake;
}

void *PdsGetEntryPoint(PdsLibrary *library, const char *name) {
    if (!library || !name) return nullptr;
    for (u32 i = 0; i < library->count; ++i)
        if (!strcmp(library->entries[i].name, name)) return library->entries[i].proc;
    return nullptr;
}

// Only counts; the table stays installed.
void PdsFreeLibrary(PdsLibrary *library) {
    if (!library) return;
    FakeState &state = Fake();
    std::lock_guard<std::mutex> lock(state.lock);
    ++state.frees;
}

void PdsTestSetLibrary(const PdsTestEntry *entries, u32 count) {
    FakeState &state = Fake();
    std::lock_guard<std::mutex> lock(state.lock);
    // A missing table or a zero count makes later loads fail.
    state.fake = {count ? entries : nullptr, entries ? count : 0};
    state.loads = state.frees = 0;
    state.lastPath.clear();
}

u32 PdsTestLoads() {
    return Fake().loads;
}

u32 PdsTestFrees() {
    return Fake().frees;
}

const char *PdsTestLastPath() {
    // Valid only until the next load or reset changes the string.
    return Fake().lastPath.c_str();
}
