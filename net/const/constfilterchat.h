// The built-in word filter of received chat: a trie of listed words, made at build time from the word
// list net/const/constfilterchat.txt (tools/filtergen), that blanks listed words at one of three filter
// levels.
#pragma once

#include "base/core/types.h"

// One node of the trie. The children of a node lie together, sorted by character; the root's children
// are the first nodes of the table. Characters are in the filter's normalised form.
struct FilterRec {
    u16 ch;
    u16 firstChild;
    u16 childCount;
    u8 level[3]; // the action at filter levels 1, 2 and 3
    u8 reserved; // 0
};
static_assert(sizeof(FilterRec) == 10, "FilterRec is 10 bytes");

// Actions of a node at a level.
constexpr u8 FILTER_ACTION_NONE = 0;
constexpr u8 FILTER_ACTION_END = 1;           // a listed word ends here, wherever it began
constexpr u8 FILTER_ACTION_MAY_END = 2;       // a listed word may end here
constexpr u8 FILTER_ACTION_END_AT_WORD = 3;   // ends here when it began at the start of a word
constexpr u8 FILTER_ACTION_END_WHOLE_WORD = 4; // ... and the next character is a space or the end
constexpr u8 FILTER_ACTIONS = 5;

constexpr u32 FILTER_LEVELS = 3; // levels 1 to 3; any other level filters nothing

// Blanks the listed words of the text in place with '-' (spaces inside a blanked span stay).
void ChatFilterBuiltIn(wchar *text, u32 level);
// The same over any trie of that form (the built-in one is the shipped table).
void ChatFilterRunTrie(wchar *text, u32 level, const FilterRec *nodes, u32 nodeCount, u32 rootCount);
// The shipped table.
const FilterRec *ChatFilterGetTrie(u32 *nodeCount, u32 *rootCount);

// The normalised form of a character that the trie is matched against: full-width ASCII to ASCII, capitals
// to small letters, punctuation and symbols to a space, katakana (full and half width) to hiragana.
wchar ChatFilterNormalizeChar(wchar ch);
