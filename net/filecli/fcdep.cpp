#include "net/filecli/fcdep.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_depLock;
THashDeclare<LookupFileDepend, HashKeyU32, offsetof(LookupFileDepend, link)> s_fileDeps;
// The dependency runs of every record, back to back.
TArray<u32> s_depBaseIds;
// Base ids in the order of the list file, for the expansion of every file.
TArray<u32> s_listOrder;
bool s_loaded;

u32 ReadWord(const u8 *data, u32 index) {
    u32 word;
    memcpy(&word, data + 4 * (size_t)index, 4);
    return word;
}

void FreeLocked() {
    while (LookupFileDepend *dep = s_fileDeps.Head()) {
        s_fileDeps.Unlink(dep);
        delete dep;
    }
    s_depBaseIds.Clear();
    s_listOrder.Clear();
    s_loaded = false;
}

void AddRecord(void *, u32 fileId, u32 baseId, const u32 *deps, u32 count) {
    if (LookupFileDepend *old = s_fileDeps.Find(baseId)) {
        LogPrintfA(2, "FcDep (%#x, %#x:%#x) defined again", baseId, old->fileId, fileId);
        return;
    }
    LookupFileDepend *dep = NEW(LookupFileDepend){};
    dep->baseId = baseId;
    dep->fileId = fileId;
    dep->depCount = count;
    dep->depIndex = s_depBaseIds.Count();
    s_depBaseIds.AddCount(deps, count);
    s_fileDeps.Add(dep, HashKeyU32::Hash(baseId));
    s_listOrder.Add(baseId);
}

void AddPair(void *user, u32 fileId, u32 baseId, const u32 *, u32) {
    ((TArray<FcDepPair> *)user)->Add({fileId, baseId});
}

void SortPairs(TArray<FcDepPair> *pairs) {
    // Stable, so that of a base id defined twice the first record comes first and the repeat is dropped.
    std::stable_sort(pairs->Ptr(), pairs->Term(),
                     [](const FcDepPair &a, const FcDepPair &b) { return a.baseId < b.baseId; });
    u32 kept = 0;
    for (u32 i = 0; i < pairs->Count(); ++i) {
        if (kept && (*pairs)[kept - 1].baseId == (*pairs)[i].baseId) continue;
        (*pairs)[kept++] = (*pairs)[i];
    }
    pairs->Truncate(kept);
}

// Expansion stack entry: a record and whether its dependencies were pushed already.
struct StackEntry {
    LookupFileDepend *dep;
    bool marked;
};

} // namespace

CFcDepEmitted::CFcDepEmitted() = default;

CFcDepEmitted::~CFcDepEmitted() {
    while (SortFileDepend *node = m_order.Head()) {
        m_order.Unlink(node);
        m_set.Unlink(node);
        delete node;
    }
}

bool CFcDepEmitted::Add(u32 baseId, u32 fileId) {
    if (m_set.Find(baseId)) return false;
    SortFileDepend *node = NEW(SortFileDepend){};
    node->baseId = baseId;
    node->fileId = fileId;
    m_set.Add(node, HashKeyU32::Hash(baseId));
    m_order.LinkTail(node);
    return true;
}

u32 FcDepValidate(u32 bytes, const void *data, FcDepRecordProc proc, void *user) {
    const u8 *bytesPtr = (const u8 *)data;
    if (bytes < 4) return FCDEP_ERROR_SHORT;
    if (ReadWord(bytesPtr, 0) != 0) return FCDEP_ERROR_VERSION;
    TArray<u32> deps;
    for (u32 pos = 4; pos < bytes;) {
        if (bytes - pos < 8) return FCDEP_ERROR_SHORT;
        u32 fileId = ReadWord(bytesPtr + pos, 0);
        u32 baseId = ReadWord(bytesPtr + pos, 1);
        if (!fileId) return FCDEP_ERROR_FILE_ID;
        if (!baseId) return FCDEP_ERROR_BASE_ID;
        pos += 8;
        deps.Clear();
        for (;;) {
            if (bytes - pos < 4) return FCDEP_ERROR_UNTERMINATED;
            u32 dep = ReadWord(bytesPtr + pos, 0);
            pos += 4;
            if (!dep) break;
            deps.Add(dep);
        }
        if (proc) proc(user, fileId, baseId, deps.Ptr(), deps.Count());
    }
    return 0;
}

u32 FcDepParsePairs(u32 bytes, const void *data, TArray<FcDepPair> *pairs) {
    pairs->Clear();
    u32 error = FcDepValidate(bytes, data, AddPair, pairs);
    if (error) {
        pairs->Clear();
        return error;
    }
    SortPairs(pairs);
    return 0;
}

u32 FcDepLoad(u32 bytes, const void *data) {
    // Validate first, so that a damaged list never leaves half a table behind.
    u32 error = FcDepValidate(bytes, data, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(s_depLock);
    FreeLocked();
    if (error) return error;
    if (!s_fileDeps.GetSlotCount()) s_fileDeps.SetSlotCount(2048);
    FcDepValidate(bytes, data, AddRecord, nullptr);
    s_loaded = true;
    return 0;
}

bool FcDepIsLoaded() {
    std::lock_guard<std::mutex> lock(s_depLock);
    return s_loaded;
}

void FcDepFree() {
    std::lock_guard<std::mutex> lock(s_depLock);
    FreeLocked();
}

void FcDepGetPairs(TArray<FcDepPair> *pairs) {
    std::lock_guard<std::mutex> lock(s_depLock);
    pairs->Clear();
    for (LookupFileDepend *dep = s_fileDeps.Head(); dep; dep = s_fileDeps.Next(dep))
        pairs->Add({dep->fileId, dep->baseId});
    SortPairs(pairs);
}

void FcDepExpand(const u32 *baseIds, u32 count, bool all, bool noDeps, CFcDepEmitted *emitted,
                 TArray<FcDepPair> *out) {
    std::lock_guard<std::mutex> lock(s_depLock);
    if (all) {
        baseIds = s_listOrder.Ptr();
        count = s_listOrder.Count();
    }
    // Records whose dependencies are being expanded: a dependency back onto one of them is a cycle.
    CFcDepEmitted inProgress;
    TArray<StackEntry> stack;
    // The first starting base id ends up on top.
    for (u32 i = count; i > 0; --i) {
        ASSERTMSG(all || baseIds[i - 1], "task->baseIds[i]");
        if (LookupFileDepend *dep = s_fileDeps.Find(baseIds[i - 1])) stack.Add({dep, noDeps});
    }
    while (stack.Count()) {
        StackEntry entry = stack.Pop();
        LookupFileDepend *dep = entry.dep;
        if (emitted->Contains(dep->baseId)) continue;
        if (entry.marked || !dep->depCount) {
            emitted->Add(dep->baseId, dep->fileId);
            out->Add({dep->fileId, dep->baseId});
            continue;
        }
        // An unmarked copy of a record already being expanded lay deeper in the stack: its marked copy
        // emits it.
        if (!inProgress.Add(dep->baseId, dep->fileId)) continue;
        stack.Add({dep, true});
        // Pushed in list order, so the last dependency is expanded first.
        for (u32 i = 0; i < dep->depCount; ++i) {
            u32 depBaseId = s_depBaseIds[dep->depIndex + i];
            LookupFileDepend *child = s_fileDeps.Find(depBaseId);
            if (!child) {
                LogPrintfA(2, "FcDep (%#x, %#x:%#x)", depBaseId, dep->fileId, dep->baseId);
                continue;
            }
            if (emitted->Contains(depBaseId)) continue;
            if (inProgress.Contains(depBaseId)) {
                LogPrintfA(2, "FcDep (%#x, %#x:%#x) cycle", depBaseId, dep->fileId, dep->baseId);
                continue;
            }
            stack.Add({child, false});
        }
    }
}
