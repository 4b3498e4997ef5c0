// libFuzzer target for the message-of-the-day file (file 10, sent by the authentication server): the bytes as
// UTF-16 profile text, collected for every territory's mask in two languages. Every entry must come back with
// terminated header and body strings; the flag grammar must answer for any value without reading past it.
#include "game/ui/account/actapi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<wchar> text(size / 2 + 1, 0);
    if (size >= 2) memcpy(text.data(), data, size / 2 * 2);
    const u32 chars = (u32)(size / 2);
    for (i32 territory = -1; territory < 7; ++territory) {
        for (u32 language : {0u, 10u}) {
            TArray<ActMotdEntry *> entries{4};
            ActMotdCollectFile(text.data(), chars, ActMotdClientMask(territory, language), &entries);
            for (u32 i = 0; i < entries.Count(); ++i) {
                ActMotdEntry *entry = entries[i];
                if (!entry->header.Count() || entry->header[entry->header.Count() - 1] ||
                    !entry->body.Count() || entry->body[entry->body.Count() - 1]) {
                    fprintf(stderr, "an entry without its terminator\n");
                    abort();
                }
                delete entry;
            }
        }
    }
    u32 flags;
    ActMotdParseFlags(text.data(), &flags);
    return 0;
}
