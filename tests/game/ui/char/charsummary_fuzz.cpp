// libFuzzer target of character summaries from the account server: the bytes go into a summary, which must
// keep a defined state, write a record that reads back the same, and sort with others by every order.
// Nothing may crash, assert or leak.
#include "game/ui/char/chapi.h"
#include "tests/game/ui/char/charlist_fuzz_support.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    UiChSummary summary;
    bool converted = false;
    if (summary.Decode((u32)size, data, &converted)) {
        if (summary.items.Count() > UI_CH_SUMMARY_MAX_ITEMS) abort();
        TArray<u8> bytes;
        summary.Encode(&bytes);
        UiChSummary again;
        bool again_converted = true;
        if (!again.Decode(bytes.Count(), bytes.Ptr(), &again_converted) || again_converted) abort();
        if (again.appearance != summary.appearance || again.items.Count() != summary.items.Count()) abort();
    } else if (summary.chapter != 1 || summary.mapId || summary.HasGuildHall()) {
        abort();
    }
    // Cut the bytes into character records and sort them every way.
    FuzzCharactersReset(size ? data[0] % 8 : 0);
    for (size_t at = 0, n = 0; at < size && n < 12; ++n) {
        GcCharacterInfo record = {};
        const u32 bytes = data[at] % 70;
        record.summaryBytes = bytes;
        const size_t take = bytes < GC_SUMMARY_BYTES ? bytes : GC_SUMMARY_BYTES;
        memcpy(record.summary, data + at + 1, take <= size - at - 1 ? take : size - at - 1);
        record.name[0] = (wchar)('A' + (n * 7) % 26);
        record.name[1] = (wchar)('a' + n);
        FuzzCharacterAdd(record);
        at += 1 + take;
    }
    for (u32 order = 0; order < 4; ++order) {
        TArray<CharListEntry> list;
        const u32 count = CharListBuild(&list, nullptr);
        CharListSort(&list, order);
        // Characters before empty slots in the name and PvP orders.
        if (order == CHAR_SORT_NAME || order == CHAR_SORT_PVP)
            for (u32 i = 0; i < list.Count(); ++i)
                if ((i < count) != (list[i].record.name[0] != 0)) abort();
    }
    return 0;
}
