// itemname: an item's name and description lines as the item client composes them, printed as text ids
// with their parameters (the strings themselves live in the language files).
//
//   itemname --type N [--code 0xWORD[,0xWORD...]]... [--count N] [--level N] [--parts FLAGS] [--flags FLAGS]
//            [--value N] [--price N] [--name TEXT]
//
// A text prints as ID{PARAM; PARAM...}: numbers as they are, nested texts the same way, literal texts in
// quotes; joined texts follow one another with " + ". The parts default to 255 (what the item records cache),
// the count to 1, the name to "Item".
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/item/cli/itcliapi.h"
#include "tools/toolargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Reader {
public:
    explicit Reader(const TextCoded *text) : m_at(text) {}

    // Top-level segments, each formatted.
    std::vector<std::string> Segments() {
        std::vector<std::string> out;
        while (*m_at) {
            if (*m_at == CONCAT_CODED) {
                ++m_at;
                continue;
            }
            out.push_back(Segment());
        }
        return out;
    }

private:
    u64 Number() {
        u64 value = 0;
        while (*m_at && (*m_at & WORD_BIT_MORE)) value = value * WORD_NUMBER_BASE + ((*m_at++ & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (*m_at) value = value * WORD_NUMBER_BASE + (*m_at++ - WORD_VALUE_BASE);
        return value;
    }
    std::string Literal() {
        std::string out = "\"";
        while (*m_at && *m_at != TERM_INTERMEDIATE) {
            const wchar c = *m_at++;
            out += c < 128 ? (char)c : '?';
        }
        if (*m_at) ++m_at;
        return out + "\"";
    }
    // One segment: a literal part, or an id with its key and parameters.
    std::string Segment() {
        if (*m_at == CONCAT_LITERAL) {
            ++m_at;
            return Literal();
        }
        if (*m_at < WORD_VALUE_BASE) return std::string("?") + std::to_string(*m_at++);
        std::string out = std::to_string(Number());
        if (*m_at & WORD_BIT_MORE) Number(); // a key
        std::string params;
        while (*m_at >= WORD_VALUE_BASE + 1 && *m_at <= WORD_VALUE_BASE + TEXT_PARAM_LAST) {
            const u32 code = *m_at++ - WORD_VALUE_BASE;
            if (!params.empty()) params += "; ";
            if (code >= TEXT_PARAM_STR1 && code <= TEXT_PARAM_STR3) {
                params += Literal();
            } else if (code >= TEXT_PARAM_CODED1 && code <= TEXT_PARAM_CODED3) {
                std::string nested;
                while (*m_at && *m_at != TERM_INTERMEDIATE) {
                    if (*m_at == CONCAT_CODED) {
                        ++m_at;
                        nested += " + ";
                        continue;
                    }
                    nested += Segment();
                }
                if (*m_at) ++m_at;
                params += nested;
            } else {
                params += std::to_string(Number());
            }
        }
        return params.empty() ? out : out + "{" + params + "}";
    }

    const TextCoded *m_at;
};

// A coded text as one line per line break (text 2).
void Print(const char *label, const TextCoded *text) {
    if (!text) {
        printf("%s: none\n", label);
        return;
    }
    std::string line;
    std::vector<std::string> lines;
    for (const std::string &segment : Reader(text).Segments()) {
        if (segment == "2") {
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += line.empty() ? segment : " + " + segment;
    }
    lines.push_back(line);
    if (lines.size() == 1) {
        printf("%s: %s\n", label, lines[0].c_str());
        return;
    }
    printf("%s:\n", label);
    for (const std::string &l : lines) printf("  %s\n", l.c_str());
}

int Usage() {
    fprintf(stderr, "usage: itemname --type N [--code 0xWORD[,0xWORD...]]... [--count N] [--level N] [--parts FLAGS]\n"
                    "                [--flags FLAGS] [--value N] [--price N] [--name TEXT]\n");
    return 2;
}

bool ParseWords(const char *text, std::vector<u32> *words) {
    for (const char *at = text; *at;) {
        const char *end = strchr(at, ',');
        std::string word(at, end ? (size_t)(end - at) : strlen(at));
        u32 value;
        if (!ToolParseNumber(word.c_str(), 0, 0xFFFFFFFF, &value) || words->size() >= 64) return false;
        words->push_back(value);
        at = end ? end + 1 : at + word.size();
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    u32 type = ITEM_TYPES, count = 1, level = 0, parts = 255, flags = 0, value = 0, price = 0;
    std::string name = "Item";
    std::vector<u32> code;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return Usage();
        ++i;
        if (arg == "--name") {
            name = v;
        } else if (!(arg == "--type" && ToolParseNumber(v, 0, ITEM_TYPES - 1, &type)) &&
                   !(arg == "--code" && ParseWords(v, &code)) &&
                   !(arg == "--count" && ToolParseNumber(v, 0, 65535, &count)) &&
                   !(arg == "--level" && ToolParseNumber(v, 0, 20, &level)) &&
                   !(arg == "--parts" && ToolParseNumber(v, 0, 0x7FF, &parts)) &&
                   !(arg == "--flags" && ToolParseNumber(v, 0, 0xFFFFFFFF, &flags)) &&
                   !(arg == "--value" && ToolParseNumber(v, 0, 0xFFFFFFFF, &value)) &&
                   !(arg == "--price" && ToolParseNumber(v, 0, 0xFFFFFFFF, &price))) {
            return Usage();
        }
    }
    if (type >= ITEM_TYPES || name.empty()) return Usage();
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    // The base name as a literal coded text.
    std::u16string base(1, (char16_t)CONCAT_LITERAL);
    for (char c : name) base.push_back((unsigned char)c < 10 ? u' ' : (char16_t)(unsigned char)c);
    base.push_back((char16_t)TERM_INTERMEDIATE);
    const TextCoded *full = nullptr, *single = nullptr, *description = nullptr;
    ItemNameCompose(base.c_str(), count, type, level, parts, flags, value, price, (u32)code.size(), code.data(), &full,
                    &single, &description);
    Print("name", full);
    Print("single", single);
    Print("description", description);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
