// The objectives text of a quest, cut into objective lines at its "{s}" and "{sc}" marks.
#include "base/rtl/tokentable.h"
#include "game/ui/game/panels/quest.h"

namespace {

enum : i32 { TOKEN_OPEN = 0, TOKEN_COMPLETED = 1 };

const CTokenTable &Tokens() {
    static const CTokenTable s_tokens = [] {
        static const CTokenPair pairs[] = {{u"{s}", TOKEN_OPEN}, {u"{sc}", TOKEN_COMPLETED}};
        CTokenTable table;
        table.Init(2, pairs);
        return table;
    }();
    return s_tokens;
}

} // namespace

u32 QuestParseObjectives(const wchar *text, TArray<QuestObjective> *objectives) {
    objectives->Clear();
    u32 skipped = 0;
    if (!text) return 0;
    const CTokenTable &tokens = Tokens();
    const wchar *at = text;
    while (*at) {
        const wchar *start = at;
        i32 token = -1;
        tokens.MatchPrefix(&start, &token);
        // The next objective starts at the next "{" after this one's first character.
        const wchar *end = at + 1;
        while (*end && *end != u'{') ++end;
        if (end > start) {
            objectives->Add({(u32)(start - text), (u32)(end - start), token == TOKEN_COMPLETED ? 1u : 0u});
        } else if (*end) {
            // Two marks in a row: a line would have no text.
            ++skipped;
        }
        at = end;
    }
    return skipped;
}
