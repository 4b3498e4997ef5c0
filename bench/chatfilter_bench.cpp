// The built-in chat word filter on a 140-character chat line at each filter level, beside Hyperscan
// matching the same listed words of that level as literals over the same line (when libhyperscan is
// installed: TN_BENCH_HYPERSCAN), and the name check on a character name. Both report characters per second
// (items/s): the filter reads the line in UTF-16 as the chat holds it, Hyperscan the same ASCII line one byte
// a character. The user's filter lists (ChatFilter.ini's censor list, scanned entry by entry for each word's
// first occurrence) run over the same line with 1000 and 10000 whole words, none of them in the line.
#include "game/world/chat/ctfilter.h"
#include "net/const/constfilterchat.h"
#include "net/gamelib/gmname.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef TN_BENCH_HYPERSCAN
#include <hs/hs.h>
#endif

namespace {

// 140 characters of chat with a few listed words among ordinary ones.
const std::u16string &Line() {
    static const std::u16string s_line = [] {
        std::u16string line =
            u"well that raid was a damn mess, the healer said shit twice and then the tank went afk again, "
            u"what a crap run; next time bring a real team ok";
        line.resize(140, u'.');
        return line;
    }();
    return s_line;
}

void BM_ChatFilterBuiltIn(benchmark::State &state) {
    const u32 level = (u32)state.range(0);
    std::u16string text = Line();
    for (auto _ : state) {
        text = Line();
        ChatFilterBuiltIn(text.data(), level);
        benchmark::DoNotOptimize(text.data());
    }
    // Characters, as for Hyperscan: the line is UTF-16 here and one byte a character there.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Line().size());
    state.SetLabel("UTF-16 line");
}
BENCHMARK(BM_ChatFilterBuiltIn)->Arg(1)->Arg(2)->Arg(3);

// A closed censor list of n made-up whole words ("qzb", "qzc", ...), as a user's file would give it.
ChatFilterList UserList(u32 n) {
    ChatFilterList list;
    for (u32 i = 0; i < n; ++i) {
        list.Add(CHAT_FILTER_MODE_WORD);
        list.Add(u'q');
        list.Add(u'z');
        for (u32 v = i + 1; v; v /= 26) list.Add((wchar)(u'a' + v % 26));
        list.Add(0);
    }
    ChatFilterListClose(&list);
    return list;
}

void BM_ChatFilterUserList(benchmark::State &state) {
    const ChatFilterList list = UserList((u32)state.range(0));
    std::u16string text = Line();
    for (auto _ : state) {
        text = Line();
        ChatFilterMatchList(text.data(), list.Ptr(), true);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Line().size());
    state.SetLabel("UTF-16 line, words in the list: " + std::to_string(state.range(0)));
}
BENCHMARK(BM_ChatFilterUserList)->Arg(1000)->Arg(10000);

#ifdef TN_BENCH_HYPERSCAN
// The shipped words listed at a level, as UTF-8 literals, read back out of the trie.
std::vector<std::string> LevelWords(u32 level) {
    u32 count = 0, root = 0;
    const FilterRec *nodes = ChatFilterGetTrie(&count, &root);
    std::vector<std::string> words;
    std::function<void(u32, u32, std::string)> walk = [&](u32 first, u32 n, std::string prefix) {
        for (u32 i = first; i < first + n; ++i) {
            std::string word = prefix;
            const u32 ch = nodes[i].ch;
            if (ch < 0x80)
                word += (char)ch;
            else if (ch < 0x800)
                word += {(char)(0xC0 | (ch >> 6)), (char)(0x80 | (ch & 0x3F))};
            else
                word += {(char)(0xE0 | (ch >> 12)), (char)(0x80 | ((ch >> 6) & 0x3F)),
                         (char)(0x80 | (ch & 0x3F))};
            if (nodes[i].level[level - 1]) words.push_back(word);
            walk(nodes[i].firstChild, nodes[i].childCount, word);
        }
    };
    walk(0, root, "");
    return words;
}

struct Blank {
    char *text;
};
int OnMatch(unsigned, unsigned long long from, unsigned long long to, unsigned, void *context) {
    char *text = static_cast<Blank *>(context)->text;
    for (unsigned long long i = from; i < to; ++i)
        if (text[i] != ' ') text[i] = '-';
    return 0;
}

void BM_HyperscanLiterals(benchmark::State &state) {
    const u32 level = (u32)state.range(0);
    const std::vector<std::string> words = LevelWords(level);
    std::vector<std::string> escaped;
    for (const std::string &w : words) {
        std::string e;
        for (char c : w) {
            if ((unsigned char)c < 0x80 && !isalnum((unsigned char)c)) e += '\\';
            e += c;
        }
        escaped.push_back(e);
    }
    std::vector<const char *> patterns;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < escaped.size(); ++i) {
        patterns.push_back(escaped[i].c_str());
        flags.push_back(HS_FLAG_CASELESS | HS_FLAG_SOM_LEFTMOST | HS_FLAG_UTF8);
        ids.push_back((unsigned)i);
    }
    hs_database_t *db = nullptr;
    hs_compile_error_t *error = nullptr;
    if (hs_compile_multi(patterns.data(), flags.data(), ids.data(), (unsigned)patterns.size(), HS_MODE_BLOCK,
                         nullptr, &db, &error) != HS_SUCCESS) {
        state.SkipWithError(error ? error->message : "compile failed");
        hs_free_compile_error(error);
        return;
    }
    hs_scratch_t *scratch = nullptr;
    hs_alloc_scratch(db, &scratch);
    std::string line;
    for (char16_t c : Line()) line += (char)c; // ASCII
    std::string text = line;
    for (auto _ : state) {
        text = line;
        Blank blank{text.data()};
        hs_scan(db, text.data(), (unsigned)text.size(), 0, scratch, OnMatch, &blank);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)line.size());
    state.SetLabel("the same line in 8-bit characters");
    hs_free_scratch(scratch);
    hs_free_database(db);
}
BENCHMARK(BM_HyperscanLiterals)->Arg(1)->Arg(2)->Arg(3);
#endif

void BM_NameValidate(benchmark::State &state) {
    const std::u16string name = u"Aldric Thornwood";
    wchar dst[32];
    u32 failed = 0, vacant = 0;
    for (auto _ : state) {
        GmNameValidate(dst, name.c_str(), 32, NAME_MODE_ENGLISH, &failed, &vacant);
        benchmark::DoNotOptimize(failed);
    }
}
BENCHMARK(BM_NameValidate);

} // namespace

BENCHMARK_MAIN();
