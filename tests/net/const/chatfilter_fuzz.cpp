// Any UTF-16 text through the chat word filter at levels 0 to 4, over the shipped trie and over a trie made
// from a word list the input also carries, each compared with the plain model; the same text through the
// name, tag, e-mail and chat-text checks, which must stay inside their buffers and mark only with '#'.
//
// Input: byte 0 the number of listed words (low 4 bits); per word a byte of length (1 + low 3 bits), three
// action bytes (mod 5) and the characters as UTF-16LE pairs (normalised, 0 replaced); the rest is the text.
#include "net/const/constfilterbuild.h"
#include "net/const/constfilterchat.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"
#include "tests/net/const/chatfiltermodel.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

void Require(bool ok) {
    if (!ok) abort();
}

const chatfiltermodel::Model &ShippedModel() {
    static const chatfiltermodel::Model *s_model = [] {
        u32 count = 0, root = 0;
        const FilterRec *nodes = ChatFilterGetTrie(&count, &root);
        std::vector<FilterWord> words;
        std::function<void(u32, u32, std::u16string)> walk = [&](u32 first, u32 n, std::u16string prefix) {
            for (u32 i = first; i < first + n; ++i) {
                const std::u16string word = prefix + (char16_t)nodes[i].ch;
                if (nodes[i].level[0] || nodes[i].level[1] || nodes[i].level[2])
                    words.push_back({word, {nodes[i].level[0], nodes[i].level[1], nodes[i].level[2]}});
                walk(nodes[i].firstChild, nodes[i].childCount, word);
            }
        };
        walk(0, root, u"");
        return new chatfiltermodel::Model(words);
    }();
    return *s_model;
}

// A check's output ends within its buffer and differs from the input only by '#'.
void CheckMarked(const std::u16string &dst, const std::u16string &src, u32 chars) {
    const size_t len = std::u16string(dst.c_str()).size();
    Require(len < chars);
    for (size_t i = 0; i < len; ++i) Require(dst[i] == src[i] || dst[i] == u'#');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    size_t pos = 0;
    std::map<std::u16string, std::array<u8, 3>> listed;
    if (pos < size) {
        const u32 words = data[pos++] & 0xF;
        for (u32 w = 0; w < words && pos + 4 <= size; ++w) {
            const u32 len = 1 + (data[pos] & 7);
            std::array<u8, 3> actions{(u8)(data[pos + 1] % 5), (u8)(data[pos + 2] % 5), (u8)(data[pos + 3] % 5)};
            pos += 4;
            std::u16string word;
            for (u32 i = 0; i < len && pos + 2 <= size; ++i, pos += 2) {
                char16_t ch = ChatFilterNormalizeChar((char16_t)(data[pos] | data[pos + 1] << 8));
                word += ch ? ch : u'a';
            }
            if (!word.empty()) listed.emplace(word, actions);
        }
    }
    std::u16string text;
    for (; pos + 2 <= size; pos += 2) {
        const char16_t ch = (char16_t)(data[pos] | data[pos + 1] << 8);
        if (!ch) break;
        text += ch;
    }

    std::vector<FilterWord> words;
    for (const auto &[word, actions] : listed) words.push_back({word, {actions[0], actions[1], actions[2]}});
    std::vector<FilterRec> nodes;
    u32 root = 0;
    std::string error;
    Require(FilterTrieBuild(words, &nodes, &root, &error));
    const chatfiltermodel::Model model(words);
    for (u32 level = 0; level <= 4; ++level) {
        std::u16string filtered = text;
        ChatFilterBuiltIn(filtered.data(), level);
        Require(filtered == ShippedModel().Filter(text, level));
        filtered = text;
        ChatFilterRunTrie(filtered.data(), level, nodes.data(), (u32)nodes.size(), root);
        Require(filtered == model.Filter(text, level));
    }

    const u32 chars = 1 + (u32)(text.size() % 40);
    std::u16string dst(chars, u'?');
    for (u32 mode = 0; mode < NAME_MODES; ++mode) {
        u32 failed = 0, vacant = 0;
        for (auto validate : {GmNameValidate, GmGuildNameValidate, GmTagValidate}) {
            const std::u16string big(64, u'?');
            std::u16string out = big;
            Require(validate(out.data(), text.c_str(), 64, mode, &failed, &vacant) == failed);
            CheckMarked(out, text, 64);
            Require(failed <= 0x7F);
            std::fill(dst.begin(), dst.end(), u'?');
            validate(dst.data(), text.c_str(), chars, mode, &failed, &vacant);
            CheckMarked(dst, text, chars);
            if (text.size() >= chars) Require(failed & NAME_RULE_FLAG_MAXIMUM_CHARS);
        }
    }
    for (u32 flags = 0; flags < 8; ++flags) {
        std::fill(dst.begin(), dst.end(), u'?');
        const u32 result = GmEmailValidate(dst.data(), text.c_str(), chars, flags);
        Require(result == 0 || result == 27 || result == 28 || result == 30);
        CheckMarked(dst, text, chars);
        Require((result == 30) == (text.size() >= chars));
    }
    for (u32 territory = 0; territory < 9; ++territory) {
        std::fill(dst.begin(), dst.end(), u'?');
        u32 flags = 0;
        const u32 result = GmChatTextValidate(dst.data(), text.c_str(), chars, territory, territory == 8, &flags);
        Require(result == (flags ? 138u : 0u));
        CheckMarked(dst, text, chars);
    }
    std::u16string trimmed = text;
    GmNameTrimSpaces(trimmed.data());
    Require(std::u16string(trimmed.c_str()).size() <= text.size());
    return 0;
}
