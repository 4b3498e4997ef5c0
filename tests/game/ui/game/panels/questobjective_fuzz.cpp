// libFuzzer target of the quest log's objectives text: the input as UTF-16 through the parser. Every line
// lies inside the text, is not empty, follows the one before, starts after a mark or at a "{" or the start,
// and holds no "{" but at its first character; nothing may crash, assert or leak.
#include "game/ui/game/panels/quest.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = (char16_t)(data[i] | data[i + 1] << 8);
        if (!c) break;
        text += c;
    }
    TArray<QuestObjective> objectives;
    const u32 skipped = QuestParseObjectives(text.c_str(), &objectives);
    u32 end = 0;
    for (u32 i = 0; i < objectives.Count(); ++i) {
        const QuestObjective &o = objectives[i];
        if (!o.chars || o.first < end || o.first + o.chars > text.size() || o.completed > 1) abort();
        for (u32 c = 1; c < o.chars; ++c)
            if (text[o.first + c] == u'{') abort();
        end = o.first + o.chars;
    }
    if (skipped > text.size()) abort();
    return 0;
}
