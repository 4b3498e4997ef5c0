// libFuzzer target for the user's chat filter file: the first half of the bytes as the UTF-16 profile text
// of "ChatFilter.ini", the rest as a chat text the lists are applied to. Every list must come back closed,
// each entry a known mode with a word; the filtered text keeps its length (censoring only overwrites) or is
// suppressed.
#include "game/world/chat/ctfilter.h"

#include "base/rtl/str.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckList(const ChatFilterList &list) {
    if (!list.Count() || list[list.Count() - 1]) {
        fprintf(stderr, "a list without its final zero\n");
        abort();
    }
    for (u32 at = 0; list[at];) {
        if (list[at] != CHAT_FILTER_MODE_WORD && list[at] != CHAT_FILTER_MODE_ANY) {
            fprintf(stderr, "an entry of an unknown mode\n");
            abort();
        }
        const u32 length = StrLen(&list[at + 1]);
        if (!length || at + 1 + length + 1 >= list.Count()) {
            fprintf(stderr, "an empty or unterminated entry\n");
            abort();
        }
        at += length + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t half = size / 4 * 2;
    std::vector<wchar> profileText(half / 2 + 1, 0), text((size - half) / 2 + 1, 0);
    if (half) memcpy(profileText.data(), data, half);
    memcpy(text.data(), data + half, (size - half) / 2 * 2);
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, profileText.data(), (u32)(half / 2));
    ChatFilterList censor, suppress;
    ChatFilterListsFromProfile(profile, &censor, &suppress);
    HandleClose(profile);
    ChatFilterListClose(&censor);
    ChatFilterListClose(&suppress);
    CheckList(censor);
    CheckList(suppress);
    const u32 length = StrLen(text.data());
    const bool suppressed = ChatFilterMatchList(text.data(), suppress.Ptr(), false);
    if (!suppressed) ChatFilterMatchList(text.data(), censor.Ptr(), true);
    if (suppressed ? text[0] != 0 : StrLen(text.data()) != length) {
        fprintf(stderr, "the filtered text is neither suppressed nor of its length\n");
        abort();
    }
    return 0;
}
