// Dependency lists of the file client: the downloaded file that maps every base id to the file id of its
// current version and to the base ids it depends on, the table built from it and the expansion of base
// ids into (file id, base id) pairs, dependencies first.
//
// The table has a lock of its own, the innermost of the file client's locks: it is taken while the list
// is parsed, expanded, listed or freed.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

// Fixed base ids.
constexpr u32 FILECLI_BASE_DEPEND_LIST = 4097;
constexpr u32 FILECLI_BASE_PROGRAM = 4102;
// The program image's Ed25519 signature (64 bytes), a file of its own.
constexpr u32 FILECLI_BASE_PROGRAM_SIGNATURE = 4103;
// Base id the archive writer treats like the dependency list when a delta of it arrives.
constexpr u32 FILECLI_BASE_DEPEND_LIST_OLD = 4096;

// Parse errors, in the order they are checked.
constexpr u32 FCDEP_ERROR_SHORT = 1;        // shorter than 4 bytes, or a record cut short
constexpr u32 FCDEP_ERROR_VERSION = 2;      // word 0 is not 0
constexpr u32 FCDEP_ERROR_FILE_ID = 3;      // a record's fileId is 0
constexpr u32 FCDEP_ERROR_BASE_ID = 4;      // a record's baseId is 0
constexpr u32 FCDEP_ERROR_UNTERMINATED = 5; // a dependency run without its 0 terminator

struct FcDepPair {
    u32 fileId;
    u32 baseId;
};

// One record of the loaded list, keyed by baseId.
struct LookupFileDepend {
    u32 baseId; // the key: first word
    THashLink link;
    u32 fileId;
    u32 depCount;
    u32 depIndex; // first dependency in the shared base-id array
};

// Scratch record of one expansion: which base ids it has emitted, in emission order.
struct SortFileDepend {
    u32 baseId; // the key: first word
    u32 fileId;
    THashLink hashLink;
    TLink listLink;
};

// The set of base ids already emitted, shared by the expansions of one pass.
class CFcDepEmitted {
public:
    CFcDepEmitted();
    ~CFcDepEmitted();
    CFcDepEmitted(const CFcDepEmitted &) = delete;
    CFcDepEmitted &operator=(const CFcDepEmitted &) = delete;
    bool Contains(u32 baseId) const { return m_set.Find(baseId) != nullptr; }
    // False when the base id was emitted already.
    bool Add(u32 baseId, u32 fileId);

private:
    THashDeclare<SortFileDepend, HashKeyU32, offsetof(SortFileDepend, hashLink)> m_set;
    TListDeclare<SortFileDepend, offsetof(SortFileDepend, listLink)> m_order;
};

// Walks the list's records without building anything: 0 or the parse error. The procedure may be null;
// it gets each record with its dependency run (count words).
using FcDepRecordProc = void (*)(void *user, u32 fileId, u32 baseId, const u32 *deps, u32 count);
u32 FcDepValidate(u32 bytes, const void *data, FcDepRecordProc proc, void *user);
// Every record as (fileId, baseId), sorted by baseId: 0 or the parse error (pairs then empty). A base id
// defined twice keeps its first record.
u32 FcDepParsePairs(u32 bytes, const void *data, TArray<FcDepPair> *pairs);

// Builds the table from the list, replacing the one loaded before: 0 or the parse error (the table is
// then empty). A base id defined again is corrupt data: logged "FcDep ..." and the first record kept.
u32 FcDepLoad(u32 bytes, const void *data);
bool FcDepIsLoaded();
void FcDepFree();
// The records as (fileId, baseId) sorted by baseId.
void FcDepGetPairs(TArray<FcDepPair> *pairs);

// Expands base ids into pairs, appended to out: every file after everything it depends on, each base id
// once across every call sharing emitted. With all the start is every base id of the list in its order
// (baseIds is then ignored); with noDeps the starting records are emitted without their dependencies.
// Base ids not in the table are dropped; a dependency that is not in the table or that closes a cycle is
// corrupt data, logged "FcDep ..." and left out.
void FcDepExpand(const u32 *baseIds, u32 count, bool all, bool noDeps, CFcDepEmitted *emitted,
                 TArray<FcDepPair> *out);
