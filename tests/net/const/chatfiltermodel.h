// A plain model of the built-in chat word filter, written from its description rather than from the
// filter: the word list kept as a map of every prefix of every word (no trie, no binary search), the
// normalisation written out from the character ranges, and the 17 match cursors as a plain array. The
// tests and the fuzzer compare the filter with it.
#pragma once

#include "net/const/constfilterbuild.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace chatfiltermodel {

inline char16_t Normalize(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = (char16_t)(c - 0xFEE0);
    if (c < 0x100) {
        if (c >= u'A' && c <= u'Z') return (char16_t)(c - u'A' + u'a');
        const bool punct = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                           (c >= 0x7B && c <= 0xBF);
        return punct ? u' ' : c;
    }
    if ((c >= 0x3000 && c <= 0x301F) || (c >= 0x2010 && c <= 0x2670) || (c >= 0xFF61 && c <= 0xFF65)) return u' ';
    if (c >= 0x30A1 && c <= 0x30F6) return (char16_t)(c - 0x60);
    if (c == 0xFF9E) return 0x309B;
    if (c == 0xFF9F) return 0x309C;
    if (c >= 0xFF66 && c <= 0xFF9D) {
        // The half-width kana in their code order, as full-width katakana.
        static const std::u16string s_full = u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
        const char16_t k = s_full[c - 0xFF66];
        return k == u'ー' ? (char16_t)0x309C : (char16_t)(k - 0x60);
    }
    return c;
}

struct Model {
    // Every prefix of every word, with the actions of the word that ends there (all 0 when none does).
    std::map<std::u16string, std::array<u8, 3>> prefixes;

    explicit Model(const std::vector<FilterWord> &words) {
        for (const FilterWord &w : words) {
            for (size_t n = 1; n < w.word.size(); ++n) prefixes.emplace(w.word.substr(0, n), std::array<u8, 3>{});
            prefixes[w.word] = {w.actions[0], w.actions[1], w.actions[2]};
        }
    }

    std::u16string Filter(const std::u16string &input, u32 level) const {
        std::u16string text = input;
        if (level < 1 || level > 3) return text;
        std::u16string n;
        for (char16_t c : text) n += Normalize(c);
        struct Cur {
            bool on = false, atWord = false;
            size_t from = 0;
            long mark = -1;
            std::u16string seen;
        };
        Cur ring[17];
        size_t slot = 0;
        for (size_t i = 0; i <= n.size(); ++i) {
            const char16_t c = i < n.size() ? n[i] : 0;
            if (c != u' ') {
                ring[slot] = Cur{true, i == 0 || n[i - 1] == u' ', i, -1, u""};
                slot = (slot + 1) % 17;
            }
            for (Cur &k : ring) {
                if (!k.on) continue;
                auto it = c ? prefixes.find(k.seen + c) : prefixes.end();
                if (it == prefixes.end()) {
                    for (long j = (long)k.from; j < k.mark; ++j) {
                        if (text[j] != u' ') text[j] = u'-';
                    }
                    k.on = false;
                    continue;
                }
                k.seen += c;
                const u8 action = it->second[level - 1];
                const bool last = i + 1 >= n.size() || n[i + 1] == u' ';
                bool hit = action == 1 || (action == 3 && k.atWord) || (action == 4 && k.atWord && last);
                if (action == 2) k.mark = (long)i + 1;
                if (hit && n.substr(k.from, i + 1 - k.from).find(u' ') == std::u16string::npos) k.mark = (long)i + 1;
            }
        }
        return text;
    }
};

} // namespace chatfiltermodel
