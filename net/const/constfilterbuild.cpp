/*
 * Turns a text list of words into the flat trie table that the chat filter searches, and checks
 * such tables. FilterWordListParse decodes the list into words with one action per filter level.
 * FilterTrieBuild grows a tree of BuildNode from them, then writes it breadth first into FilterRec
 * records and hands the result to FilterTrieCheck, which can also be used alone on a finished
 * table. All three stop at the first problem, return false and leave the reason in error, which
 * stays untouched on success.
 */
#include "net/const/constfilterbuild.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// isWord is kept apart from the actions, because a word may have action 0 at all levels and still
// count as listed.
struct BuildNode {
    u8 actions[FILTER_LEVELS] = {};
    bool isWord = false;
    std::map<wchar, std::unique_ptr<BuildNode>> children; // sorted by character
};

std::string Hex(u32 value) {
    char text[16];
    snprintf(text, sizeof(text), "U+%04X", value);
    return text;
}

// Used for error texts. U+3042, for example, takes the three-byte branch and becomes E3 81 82.
std::string Utf8(const std::u16string &word) {
    std::string out;
    for (char16_t ch : word) {
        if (ch < 0x80) out += (char)ch;
        else if (ch < 0x800) {
            out += (char)(0xC0 | (ch >> 6));
            out += (char)(0x80 | (ch & 0x3F));
        } else {
            out += (char)(0xE0 | (ch >> 12));
            out += (char)(0x80 | ((ch >> 6) & 0x3F));
            out += (char)(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

} // namespace

bool FilterTrieBuild(const std::vector<FilterWord> &words, std::vector<FilterRec> *nodes, u32 *rootCount,
                     std::string *error) {
    BuildNode root;
    for (const FilterWord &w : words) {
        if (w.word.empty()) {
            *error = "an empty word";
            return false;
        }
        BuildNode *node = &root;
        for (char16_t ch : w.word) {
            // The filter normalises a text before it searches, so a word with a character in
            // another form, such as a capital, could never match. A zero is refused because it
            // ends a text.
            if (!ch || ChatFilterNormalizeChar(ch) != ch) {
                *error = "\"" + Utf8(w.word) + "\": " + Hex(ch) + " is not in the normalised form";
                return false;
            }
            // Words with a common beginning share its nodes; a new node is made only where they
            // part.
            std::unique_ptr<BuildNode> &child = node->children[ch];
            if (!child) child = std::make_unique<BuildNode>();
            node = child.get();
        }
        if (node->isWord) {
            *error = "\"" + Utf8(w.word) + "\" is listed twice";
            return false;
        }
        for (u32 level = 0; level < FILTER_LEVELS; ++level) {
            if (w.actions[level] >= FILTER_ACTIONS) {
                *error = "\"" + Utf8(w.word) + "\": action " + std::to_string(w.actions[level]) + " out of range";
                return false;
            }
            node->actions[level] = w.actions[level];
        }
        node->isWord = true;
    }
    // Breadth first: each node's children get the next free block, so siblings lie together and the
    // root's children come first.
    nodes->clear();
    // order[i] is the tree node behind record i, and both lists grow in step while the loop below
    // walks them. For the words "ab", "ac" and "b" the records are a, b, b, c: the first gets
    // firstChild 2 and childCount 2, the others stay without children.
    std::vector<const BuildNode *> order;
    for (const auto &[ch, child] : root.children) {
        nodes->push_back(FilterRec{ch, 0, 0, {child->actions[0], child->actions[1], child->actions[2]}, 0});
        order.push_back(child.get());
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const BuildNode *node = order[i];
        if (node->children.empty()) continue;
        // Tested before the casts to u16, which would otherwise cut the numbers silently.
        if (nodes->size() > 0xFFFF || node->children.size() > 0xFFFF) {
            *error = "more nodes than 16-bit indexes reach";
            return false;
        }
        (*nodes)[i].firstChild = (u16)nodes->size();
        (*nodes)[i].childCount = (u16)node->children.size();
        for (const auto &[ch, child] : node->children) {
            nodes->push_back(FilterRec{ch, 0, 0, {child->actions[0], child->actions[1], child->actions[2]}, 0});
            order.push_back(child.get());
        }
    }
    if (nodes->size() > 0xFFFF) {
        *error = "more nodes than 16-bit indexes reach";
        return false;
    }
    *rootCount = (u32)root.children.size();
    return FilterTrieCheck(nodes->data(), (u32)nodes->size(), *rootCount, error);
}

bool FilterTrieCheck(const FilterRec *nodes, u32 nodeCount, u32 rootCount, std::string *error) {
    // Compares neighbours, and equal characters fail too, since the filter's binary search needs
    // distinct, rising ones. The caller must have checked that the range lies inside the table.
    auto sorted = [&](u32 first, u32 count, const std::string &what) {
        for (u32 i = first + 1; i < first + count; ++i) {
            if (nodes[i - 1].ch >= nodes[i].ch) {
                *error = what + ": children not sorted at node " + std::to_string(i);
                return false;
            }
        }
        return true;
    };
    if (rootCount > nodeCount) {
        *error = "the root has more children than the table has nodes";
        return false;
    }
    if (!sorted(0, rootCount, "the root")) return false;
    // Every node but the root's children is the child of exactly one node whose block lies after it.
    std::vector<u8> parented(nodeCount, 0);
    // The root's children count as taken from the start, so a node that claims one of them is
    // reported as a second parent.
    for (u32 i = 0; i < rootCount; ++i) parented[i] = 1;
    for (u32 i = 0; i < nodeCount; ++i) {
        const FilterRec &n = nodes[i];
        if (n.reserved) {
            *error = "node " + std::to_string(i) + ": reserved byte not 0";
            return false;
        }
        for (u8 action : n.level) {
            if (action >= FILTER_ACTIONS) {
                *error = "node " + std::to_string(i) + ": action out of range";
                return false;
            }
        }
        if (!n.childCount) continue;
        // A block must start after its parent. Indexes then rise on any way down the trie, so it
        // cannot contain a loop.
        if (n.firstChild <= i || (u32)n.firstChild + n.childCount > nodeCount) {
            *error = "node " + std::to_string(i) + ": children out of range";
            return false;
        }
        if (!sorted(n.firstChild, n.childCount, "node " + std::to_string(i))) return false;
        for (u32 c = n.firstChild; c < (u32)n.firstChild + n.childCount; ++c) {
            // The first claim finds 0 and leaves 1; a second one finds 1 and fails.
            if (parented[c]++) {
                *error = "node " + std::to_string(c) + " has two parents";
                return false;
            }
        }
    }
    // With a single parent at a lower index for each remaining node, the way up from any node ends
    // at a child of the root.
    for (u32 i = 0; i < nodeCount; ++i) {
        if (!parented[i]) {
            *error = "node " + std::to_string(i) + " is not reachable";
            return false;
        }
    }
    return true;
}

// On failure, words keeps the entries read before the bad line.
bool FilterWordListParse(const std::string &text, std::vector<FilterWord> *words, std::string *error) {
    words->clear();
    size_t pos = 0;
    u32 lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A '#' starts a comment only as the first character after blanks; further on it is part
        // of the word or an error.
        if (start == std::string::npos || line[start] == '#') continue;
        auto fail = [&](const std::string &why) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        // The word: UTF-8 up to the first blank.
        FilterWord w{};
        size_t i = start;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            const u8 b = (u8)line[i];
            u32 cp, extra;
            if (b < 0x80) cp = b, extra = 0;
            else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, extra = 1;
            else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, extra = 2;
            else return fail("a character beyond U+FFFF or bad UTF-8");
            // The last byte of the character must lie inside the line. In a line of 5 bytes, a
            // three-byte character at index 3 would need index 5 and fails.
            if (i + extra >= line.size() + (extra ? 0 : 1)) return fail("bad UTF-8");
            for (u32 k = 1; k <= extra; ++k) {
                const u8 c = (u8)line[i + k];
                if ((c & 0xC0) != 0x80) return fail("bad UTF-8");
                cp = (cp << 6) | (c & 0x3F);
            }
            // Refuses encodings longer than needed, such as C1 81 for U+0041, and surrogates,
            // which are not characters by themselves.
            if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF))
                return fail("bad UTF-8");
            w.word += (char16_t)cp;
            i += extra + 1;
        }
        for (u32 level = 0; level < FILTER_LEVELS; ++level) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size() || line[i] < '0' || line[i] > '9') return fail("three actions expected");
            // Digits up to 9 pass here; FilterTrieBuild refuses those that are not valid actions.
            w.actions[level] = (u8)(line[i] - '0');
            ++i;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') return fail("an action is one digit");
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size()) return fail("text after the actions");
        words->push_back(w);
    }
    return true;
}
