// libFuzzer target of the stored slot order: whatever the preference holds, every entry gets a slot of its
// own below the list's count, and the order stored after a repair reads back consistent. Nothing may
// crash, assert or leak.
#include "game/pref/prapi.h"
#include "game/ui/char/chapi.h"
#include "tests/game/ui/char/charlist_fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 600) return 0;
    const u32 characters = data[0] % 20;
    FuzzCharactersReset(data[1] % 40);
    for (u32 i = 0; i < characters; ++i) {
        GcCharacterInfo record = {};
        record.name[0] = (wchar)('A' + i);
        FuzzCharacterAdd(record);
    }
    CharListWriteSlotOrder(data + 2, (u32)(size - 2));
    TArray<CharListEntry> list;
    CharListBuild(&list, nullptr);
    const bool consistent = CharListApplySlotOrder(&list);
    std::vector<bool> used(list.Count(), false);
    for (u32 i = 0; i < list.Count(); ++i) {
        const i32 s = list[i].slot;
        if (s < 0 || (u32)s >= list.Count() || used[(u32)s]) abort();
        used[(u32)s] = true;
    }
    if (!consistent) {
        CharListStoreSlotOrder(list);
        TArray<CharListEntry> again;
        CharListBuild(&again, nullptr);
        if (!CharListApplySlotOrder(&again)) abort();
    }
    if (characters) {
        const wchar name[2] = {(wchar)('A' + data[1] % characters), 0};
        CharListRemoveFromSlotOrder(name);
    }
    return 0;
}
