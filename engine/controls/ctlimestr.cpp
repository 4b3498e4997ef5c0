// The strings of the input method's candidate and reading records, which come from another program.
#include "engine/controls/ctlime.h"

#include <cstring>

void CtlImeSplitStrings(const void *block, u32 bytes, u32 count, TArray<wchar> *copy, TArray<u32> *starts) {
    const u32 chars = block ? bytes / (u32)sizeof(wchar) : 0;
    copy->SetCount(chars + 1);
    if (chars) memcpy(copy->Ptr(), block, chars * sizeof(wchar));
    (*copy)[chars] = 0;
    starts->Truncate(0);
    u32 at = 0;
    while (starts->Count() < count && at < chars) {
        starts->Add(at);
        while (at < chars && (*copy)[at]) ++at;
        ++at;
    }
}
