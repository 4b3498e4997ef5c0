// Making and checking the word filter's trie from a word list: used by the build's generator
// (tools/filtergen) and by tests that make tries of their own.
#pragma once

#include "net/const/constfilterchat.h"

#include <string>
#include <vector>

struct FilterWord {
    std::u16string word;  // normalised characters, not empty, no terminator inside
    u8 actions[FILTER_LEVELS];
};

// Lays the words out as a trie (breadth first, children sorted): false with a reason for a word that is
// empty, not normalised or listed twice, an action out of range, or a table beyond 16-bit indexes.
bool FilterTrieBuild(const std::vector<FilterWord> &words, std::vector<FilterRec> *nodes, u32 *rootCount,
                     std::string *error);
// Checks a table: every child range inside the table and past its parent, children sorted and distinct,
// actions in range, the reserved byte 0, the root's children at the start. False with a reason.
bool FilterTrieCheck(const FilterRec *nodes, u32 nodeCount, u32 rootCount, std::string *error);

// Reads a word list: UTF-8 lines "word action1 action2 action3", '#' starts a comment line, blank lines
// are skipped. False with the line and the reason.
bool FilterWordListParse(const std::string &text, std::vector<FilterWord> *words, std::string *error);
