// The built-in chat word filter: the shipped trie's shape, the actions and levels over it, tries made from
// word lists, the word-list reader, and the filter against the plain model on many texts.
#include "net/const/constfilterbuild.h"
#include "net/const/constfilterchat.h"
#include "tests/net/const/chatfiltermodel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace constfilterchat_test {

// The filter is checked in two ways: fixed texts with their expected output, and random texts
// compared with the model. Both this helper and Trie::Run take the text by value, because the
// filter writes dashes into the zero-terminated buffer it is given, and return the changed copy;
// the length stays the same. Builtin uses the shipped trie, Trie one built from a test's own
// words. Levels 1 to 3 pick the first to third action of a word.
std::u16string Builtin(std::u16string text, u32 level) {
    ChatFilterBuiltIn(text.data(), level);
    return text;
}

// Gives the nested braces an element type, so each inner pair reads as a word and its actions for
// levels 1, 2 and 3.
std::vector<FilterWord> Words(std::initializer_list<FilterWord> words) {
    return std::vector<FilterWord>(words);
}

// Owns the table of a trie built from a list. The first root nodes are the top level; children are
// reached by index. A failed build is only an EXPECT, since the fatal assertions cannot be used in
// a constructor.
struct Trie {
    std::vector<FilterRec> nodes;
    u32 root = 0;
    explicit Trie(const std::vector<FilterWord> &words) {
        std::string error;
        EXPECT_TRUE(FilterTrieBuild(words, &nodes, &root, &error)) << error;
    }
    std::u16string Run(std::u16string text, u32 level) const {
        ChatFilterRunTrie(text.data(), level, nodes.data(), (u32)nodes.size(), root);
        return text;
    }
};

TEST(ChatFilterBuiltIn, ShippedTrieIsWellFormed) {
    u32 count = 0, root = 0;
    const FilterRec *nodes = ChatFilterGetTrie(&count, &root);
    std::string error;
    EXPECT_TRUE(FilterTrieCheck(nodes, count, root, &error)) << error;
    // Lower bounds rather than exact sizes, so the shipped list can grow without touching the test
    // while a nearly empty table still fails.
    EXPECT_GT(root, 20u);
    EXPECT_GT(count, 200u);
}

TEST(ChatFilterBuiltIn, ActionsAndLevels) {
    // Matching runs on normalised text, but the dashes go into the original. U+FF26 minus 0xFEE0
    // is 'F', which is lowered to 'f'. In "ass!" the mark normalises to a space, so the word ends
    // there and only three characters are dashed; in "class" the match starts inside a word and
    // action 4 refuses it.
    struct Case {
        std::u16string text;
        u32 level;
        std::u16string out;
    } cases[] = {
        // Action 4 ("ass" at levels 2 and 3): a word of its own only.
        {u"you ass", 2, u"you ---"},
        {u"first class seats", 2, u"first class seats"},
        {u"ass!", 3, u"---!"},
        {u"ass", 1, u"ass"},
        // Action 1 anywhere, also inside a longer word.
        {u"what the fuck", 1, u"what the ----"},
        {u"clusterfuck", 1, u"cluster----"},
        // Full-width capitals (and ASCII capitals) normalise to the listed word.
        {u"\uFF26\uFF35\uFF23\uFF2B off", 1, u"---- off"},
        {u"FuCk", 1, u"----"},
        // Action 3: at the start of a word, wherever it ends.
        {u"shitty", 1, u"----ty"},
        {u"myshit", 1, u"myshit"},
        {u"myshit", 3, u"my----"},
        // The longer listed word wins over its prefix.
        {u"fucking hell", 1, u"------- hell"},
        // Katakana and half-width katakana match the hiragana word.
        {u"\u30D0\u30AB", 2, u"--"},
        {u"\uFF78\uFF7F", 2, u"--"},
        // Other scripts.
        {u"\u0441\u0443\u043A\u0430", 1, u"----"},
        {u"\uC528\uBC1C", 1, u"--"},
        {u"\u50BB\u903C", 1, u"--"},
        // Levels 0 and 4 leave the text alone.
        {u"fuck", 0, u"fuck"},
        {u"fuck", 4, u"fuck"},
        {u"", 1, u""},
    };
    for (const Case &c : cases) {
        // The narrowing keeps only the low byte of each character, which is enough for a failure
        // message and has no part in the comparison.
        EXPECT_EQ(Builtin(c.text, c.level), c.out) << std::string(c.text.begin(), c.text.end()) << " " << c.level;
    }
}

TEST(ChatFilterBuiltIn, LongTextsUseTheHeapCopy) {
    std::u16string text;
    // 300 times 8 characters gives 2400. The text also starts far more matches than the model's 17
    // cursors, so their slots are reused many times.
    for (int i = 0; i < 300; ++i) text += u"ok fuck ";
    std::u16string expected;
    for (int i = 0; i < 300; ++i) expected += u"ok ---- ";
    EXPECT_EQ(Builtin(text, 1), expected);
}

TEST(ChatFilterTrie, SpacesInsideABlankedSpanStay) {
    const Trie trie(Words({{u"ab cd", {2, 2, 2}}, {u"xy", {1, 1, 1}}}));
    // Action 2 may span a space: the match covers positions 0 to 4, and the space at 2 is left as
    // it is. With "ab ce" the match breaks off at 'e' before any word has ended, so nothing is
    // dashed.
    EXPECT_EQ(trie.Run(u"ab cd!", 1), u"-- --!");
    EXPECT_EQ(trie.Run(u"ab ce", 1), u"ab ce");
    // A match whose span holds a space is no match for actions 1, 3 and 4.
    const Trie spaced(Words({{u"a b", {1, 3, 4}}}));
    EXPECT_EQ(spaced.Run(u"a b", 1), u"a b");
    EXPECT_EQ(spaced.Run(u"a b", 3), u"a b");
}

TEST(ChatFilterTrie, ActionTwoNeedsNoLongerWord) {
    const Trie trie(Words({{u"fo", {2, 0, 0}}, {u"foxes", {1, 0, 0}}}));
    // "fo" is marked at its second letter and the match runs on towards "foxes". When that fails,
    // at the end of "fox" or "foxe", the mark of length 2 remains; when it succeeds, the mark
    // grows to 5. At level 2 both actions are 0.
    EXPECT_EQ(trie.Run(u"fox", 1), u"--x");
    EXPECT_EQ(trie.Run(u"foxes", 1), u"-----");
    EXPECT_EQ(trie.Run(u"foxe", 1), u"--xe");
    EXPECT_EQ(trie.Run(u"fo", 2), u"fo");
}

TEST(ChatFilterTrie, BuildRejectsBadLists) {
    std::vector<FilterRec> nodes;
    u32 root;
    std::string error;
    EXPECT_FALSE(FilterTrieBuild(Words({{u"", {1, 1, 1}}}), &nodes, &root, &error));
    EXPECT_FALSE(FilterTrieBuild(Words({{u"Abc", {1, 1, 1}}}), &nodes, &root, &error));
    EXPECT_NE(error.find("normalised"), std::string::npos) << error;
    EXPECT_FALSE(FilterTrieBuild(Words({{u"ab", {1, 1, 1}}, {u"ab", {2, 2, 2}}}), &nodes, &root, &error));
    EXPECT_FALSE(FilterTrieBuild(Words({{u"ab", {5, 1, 1}}}), &nodes, &root, &error));
    // The list is given unsorted and "a" is both a word and the prefix of "ab". The table comes
    // out as 'a', 'b', then the child 'b' of 'a' at index 2, so root is 2 and the shared prefix
    // takes one node.
    EXPECT_TRUE(FilterTrieBuild(Words({{u"b", {1, 1, 1}}, {u"ab", {1, 1, 1}}, {u"a", {0, 0, 1}}}), &nodes, &root,
                                &error))
        << error;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(root, 2u);
    EXPECT_EQ(nodes[0].ch, u'a');
    EXPECT_EQ(nodes[0].firstChild, 2);
    EXPECT_EQ(nodes[0].childCount, 1);
    EXPECT_EQ(nodes[1].ch, u'b');
}

TEST(ChatFilterTrie, CheckFindsBrokenTables) {
    const Trie trie(Words({{u"ab", {1, 1, 1}}, {u"ac", {1, 1, 1}}, {u"b", {1, 1, 1}}}));
    std::string error;
    ASSERT_TRUE(FilterTrieCheck(trie.nodes.data(), (u32)trie.nodes.size(), trie.root, &error)) << error;
    // The intact table is 'a', 'b' at the top and 'b', 'c' as children of 'a' at 2 and 3. Nine
    // children from index 2 would run past the 4 nodes; the last case points a child back to index
    // 0, where a walk would go round for ever.
    struct Break {
        const char *what;
        void (*apply)(std::vector<FilterRec> &);
    } breaks[] = {
        {"children out of range", [](std::vector<FilterRec> &n) { n[0].childCount = 9; }},
        {"not sorted", [](std::vector<FilterRec> &n) { std::swap(n[2].ch, n[3].ch); }},
        {"not sorted", [](std::vector<FilterRec> &n) { n[1].ch = n[0].ch; }},
        {"action out of range", [](std::vector<FilterRec> &n) { n[2].level[1] = 7; }},
        {"reserved", [](std::vector<FilterRec> &n) { n[3].reserved = 1; }},
        {"children out of range", [](std::vector<FilterRec> &n) { n[2].firstChild = 0, n[2].childCount = 1; }},
    };
    for (const Break &b : breaks) {
        // A fresh copy for each case, so that one break cannot hide or cause the next.
        std::vector<FilterRec> nodes = trie.nodes;
        b.apply(nodes);
        EXPECT_FALSE(FilterTrieCheck(nodes.data(), (u32)nodes.size(), trie.root, &error)) << b.what;
        EXPECT_NE(error.find(b.what), std::string::npos) << error;
    }
}

TEST(ChatFilterTrie, WordListReader) {
    std::vector<FilterWord> words;
    std::string error;
    // The list covers a comment, an empty line, both kinds of line end and a last line without
    // one.
    ASSERT_TRUE(FilterWordListParse("# comment\n\nabc 1 2 3\r\n\xD0\xB0\xD0\xB1 0 0 4\n\xE3\x81\xB0 1 1 1", &words,
                                    &error))
        << error;
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].word, u"abc");
    EXPECT_EQ(words[0].actions[2], 3);
    EXPECT_EQ(words[1].word, u"\u0430\u0431");
    EXPECT_EQ(words[2].word, u"\u3070");
    // Too few and too many actions, one of two digits, an overlong UTF-8 form, and a character
    // that needs two UTF-16 units.
    for (const char *bad : {"abc 1 2", "abc 1 2 3 4", "abc 12 2 3", "\xC0\xAF 1 1 1", "\xF0\x9F\x98\x80 1 1 1"}) {
        EXPECT_FALSE(FilterWordListParse(bad, &words, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

// The shipped list against the model, over texts made of its words, their parts and noise.
TEST(ChatFilterTrie, AgreesWithTheModel) {
    std::vector<FilterWord> words;
    u32 count = 0, root = 0;
    const FilterRec *nodes = ChatFilterGetTrie(&count, &root);
    // The shipped words, read back out of the trie (depth first over the table).
    std::function<void(u32, u32, std::u16string)> walk = [&](u32 first, u32 n, std::u16string prefix) {
        for (u32 i = first; i < first + n; ++i) {
            const std::u16string word = prefix + (char16_t)nodes[i].ch;
            // A node without an action at any level is only a prefix of longer words and is not
            // listed.
            if (nodes[i].level[0] || nodes[i].level[1] || nodes[i].level[2])
                words.push_back({word, {nodes[i].level[0], nodes[i].level[1], nodes[i].level[2]}});
            walk(nodes[i].firstChild, nodes[i].childCount, word);
        }
    };
    walk(0, root, u"");
    ASSERT_GT(words.size(), 40u);
    const chatfiltermodel::Model model(words);
    // The fixed seed makes each run draw the same texts, so the round and level in a failure
    // message are enough to find it again.
    std::mt19937 random(7);
    const std::u16string noise = u" .,!AaSsXx\uFF21\u30AB\uFF76\uFF9E\u3000";
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int parts = random() % 8;
        for (int p = 0; p < parts; ++p) {
            const std::u16string &w = words[random() % words.size()].word;
            // Half of the parts are noise, a quarter whole words and a quarter beginnings of at
            // least one character. They are joined without separators, so words run into each
            // other and into characters that normalise to spaces.
            switch (random() % 4) {
            case 0: text += w; break;
            case 1: text += w.substr(0, 1 + random() % w.size()); break;
            default: text += noise[random() % noise.size()]; break;
            }
        }
        // Levels 0 and 4 lie outside the valid range; there both sides must return the text
        // unchanged.
        for (u32 level = 0; level <= 4; ++level) {
            std::u16string filtered = text;
            ChatFilterBuiltIn(filtered.data(), level);
            ASSERT_EQ(filtered, model.Filter(text, level)) << round << " " << level;
        }
    }
}

} // namespace constfilterchat_test
