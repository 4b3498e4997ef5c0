#include "net/const/constfilterchat.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

namespace {

// The shipped table, made by tools/filtergen from constfilterchat.txt.
#include "net/const/constfilterchatdata.inc"

constexpr u32 CURSORS = 17;     // words matched at once, the oldest replaced by the next start
constexpr u32 NO_MARK = 0xFFFFFFFF;
constexpr u32 LOCAL_CHARS = 256; // texts up to this length normalise on the stack, longer ones on the heap

struct Cursor {
    bool active;
    bool wordStart; // began at the start of the text or after a space
    u32 start;      // position of its first character
    u32 endMark;    // position after the last character to blank, or NO_MARK
    u32 first, count;
};

} // namespace

const FilterRec *ChatFilterGetTrie(u32 *nodeCount, u32 *rootCount) {
    *nodeCount = arrsize(s_filterNodes);
    *rootCount = FILTER_ROOT_COUNT;
    return s_filterNodes;
}

void ChatFilterBuiltIn(wchar *text, u32 level) {
    ChatFilterRunTrie(text, level, s_filterNodes, arrsize(s_filterNodes), FILTER_ROOT_COUNT);
}

void ChatFilterRunTrie(wchar *text, u32 level, const FilterRec *nodes, u32 nodeCount, u32 rootCount) {
    ASSERT(text);
    if (level < 1 || level > FILTER_LEVELS) return;
    const u32 filterLevelIndex = level - 1;
    ASSERTMSG(filterLevelIndex < arrsize(FilterRec{}.level), "filterLevelIndex < marrsize(FilterRec, level)");
    ASSERT(rootCount <= nodeCount);

    // The normalised copy keeps the text's positions.
    u32 len = 0;
    while (text[len]) ++len;
    wchar local[LOCAL_CHARS];
    wchar *norm = len < LOCAL_CHARS ? local : (wchar *)ALLOC((len + 1) * sizeof(wchar));
    for (u32 i = 0; i < len; ++i) norm[i] = ChatFilterNormalizeChar(text[i]);
    norm[len] = 0;

    Cursor ring[CURSORS] = {};
    u32 next = 0;
    for (u32 pos = 0; pos <= len; ++pos) {
        const wchar ch = norm[pos];
        if (ch != ' ') {
            Cursor &c = ring[next];
            next = (next + 1) % CURSORS;
            c = Cursor{true, pos == 0 || norm[pos - 1] == ' ', pos, NO_MARK, 0, rootCount};
        }
        for (Cursor &c : ring) {
            if (!c.active) continue;
            // Binary search among the cursor's children.
            u32 lo = c.first, hi = c.first + c.count;
            const FilterRec *found = nullptr;
            while (lo < hi) {
                const u32 mid = (lo + hi) / 2;
                if (nodes[mid].ch == ch) {
                    found = &nodes[mid];
                    break;
                }
                if (nodes[mid].ch < ch) lo = mid + 1;
                else hi = mid;
            }
            if (!found) {
                if (c.endMark != NO_MARK) {
                    for (u32 i = c.start; i < c.endMark; ++i) {
                        if (text[i] != ' ') text[i] = '-';
                    }
                }
                c.active = false;
                continue;
            }
            c.first = found->firstChild;
            c.count = found->childCount;
            bool match = false;
            switch (found->level[filterLevelIndex]) {
            case FILTER_ACTION_END: match = true; break;
            case FILTER_ACTION_MAY_END: c.endMark = pos + 1; break;
            case FILTER_ACTION_END_AT_WORD: match = c.wordStart; break;
            case FILTER_ACTION_END_WHOLE_WORD:
                match = c.wordStart && (pos == len || norm[pos + 1] == ' ' || norm[pos + 1] == 0);
                break;
            default: break;
            }
            if (match) {
                bool spaced = false;
                for (u32 i = c.start; i <= pos && !spaced; ++i) spaced = norm[i] == ' ';
                if (!spaced) c.endMark = pos + 1;
            }
        }
    }
    if (norm != local) FREE(norm);
}
