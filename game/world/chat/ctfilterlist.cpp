// The chat filter's lists: built from a profile's [ChatFilter] section and matched against a text.
#include "base/rtl/str.h"
#include "game/world/chat/ctfilter.h"

namespace {

// Packs profile keys into one flat character array per list, then walks such an array to blank out
// words in a chat text or empty it. Loading leaves a list open so that more entries can follow; it
// must be closed before matching, because the matcher stops only where an entry's mode would be 0.
// The lists belong to the caller and nothing is kept between calls.
constexpr const wchar *kSection = u"ChatFilter";

// The characters that may stand beside a whole word (the text's start and end count as well).
bool IsWordEdge(wchar c) {
    switch (c) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>': return true;
    default: return false;
    }
}

void AddEntry(ChatFilterList *list, wchar mode, const wchar *word, u32 length) {
    list->Add(mode);
    for (u32 i = 0; i < length; ++i) list->Add(word[i]);
    list->Add(0);
}

} // namespace

void ChatFilterListsFromProfile(HProfile profile, ChatFilterList *censor, ChatFilterList *suppress) {
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, kSection);
    while (const wchar *key = ProfileKeyEnumNext(keys)) {
        const u32 length = StrLen(key);
        if (!length) continue;
        const wchar *kind = ProfileGetString(profile, kSection, key, u"Censor", 0);
        ChatFilterList *list = !StrCmpI(kind, u"Censor")     ? censor
                               : !StrCmpI(kind, u"Suppress") ? suppress
                                                             : nullptr;
        if (!list) continue;
        const wchar *mode = ProfileGetString(profile, kSection, key, u"", 1);
        AddEntry(list, !StrCmpI(mode, u"Word") ? CHAT_FILTER_MODE_WORD : CHAT_FILTER_MODE_ANY, key, length);
    }
    HandleClose(keys);
}

void ChatFilterListClose(ChatFilterList *list) {
    list->Add(0);
}

bool ChatFilterMatchList(wchar *text, const wchar *list, bool censor) {
    for (const wchar *entry = list; *entry;) {
        const wchar mode = entry[0];
        const wchar *word = entry + 1;
        const u32 length = StrLen(word);
        // Steps to the next entry before any test, so each continue below still moves on. For 'w',
        // "cat", 0, 0 the length is 3 and entry advances by 5, onto the closing 0.
        entry = word + length + 1;
        if (!length) continue;
        wchar *at = (wchar *)StrStrI(text, word);
        if (!at) continue;
        // The text's start needs the at > text guard, since at[-1] would lie before the buffer; at
        // the text's end at[length] is the terminating zero, which counts as an edge. With "cat"
        // as a whole word, "concat" fails on the 'n'.
        if (mode == CHAT_FILTER_MODE_WORD && ((at > text && !IsWordEdge(at[-1])) || !IsWordEdge(at[length])))
            continue;
        if (!censor) {
            text[0] = 0;
            return true;
        }
        // One dash per character keeps the text's length, so the buffer cannot overflow. Later
        // entries search the changed text, where a dash is a word edge.
        for (u32 i = 0; i < length; ++i) at[i] = u'-';
    }
    return false;
}
