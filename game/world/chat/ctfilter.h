// The chat filter: cleans a received chat text in place before it shows, censoring listed words with "-"
// and suppressing (emptying) texts that hold certain words. Three sources apply in order: the built-in word
// filter of the filter level, the user's own "ChatFilter.ini" in the user data folder (followed while the
// program runs: looked at once a second, re-read when its last-write time grows) and, above level 0, the
// lists of the authentication server's text file (archive file 10), read once after it was delivered.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/profile.h"

// A filter list: packed entries {mode, the word's characters, 0}, the whole list closed by one more 0.
// Mode 'w' matches whole words only, 'a' anywhere.
using ChatFilterList = TArray<wchar>;
constexpr wchar CHAT_FILTER_MODE_WORD = u'w';
constexpr wchar CHAT_FILTER_MODE_ANY = u'a';

// Filters the zero-terminated text (not null) in place at the level (0 none, 1 to 3 stricter). A suppressed
// text is left empty: callers test the text.
void ChatFilterApply(wchar *text, u32 level);

// Appends one entry per key of the file's [ChatFilter] section to the censor or the suppress list (the
// lists are not closed). An unreadable file logs "Failed to load message of the day file." when logFailure
// is set; false then.
bool ChatFilterLoadLists(const wchar *path, ChatFilterList *censor, ChatFilterList *suppress,
                         bool logFailure);
// The same from a profile's [ChatFilter] section: a key's first value "Censor" (also when missing) or
// "Suppress" picks the list, any other value skips the key; a second value "Word" gives mode 'w', anything
// else 'a'. Values compare without regard to case; empty words are skipped.
void ChatFilterListsFromProfile(HProfile profile, ChatFilterList *censor, ChatFilterList *suppress);
// Closes a list with its final 0.
void ChatFilterListClose(ChatFilterList *list);

// Applies a closed list: for each entry in order, only the word's first occurrence (A-Z folded) counts; in
// mode 'w' the characters around it must each be the text's start or end, a space or one of " , - . : ; < >.
// A matching suppress entry (censor false) empties the text and returns true; a censor entry overwrites its
// occurrence with "-" and the next entry follows.
bool ChatFilterMatchList(wchar *text, const wchar *list, bool censor);

// Forgets the loaded user and server lists (the program's start state); tests start from it.
void ChatFilterReset();
