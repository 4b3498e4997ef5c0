// What the guild, attribute and credits tests share: coded texts written out by their string ids and
// parameters ("712(10:<50>,1:2)"), so that a test names the texts a panel builds without the kit's words.
#pragma once

#include "engine/text/text.h"

#include <string>

namespace paneltest {

inline u64 ReadNumber(const TextCoded *&p) {
    u64 value = 0;
    while (*p >= WORD_VALUE_BASE) {
        const bool more = (*p & WORD_BIT_MORE) != 0;
        value = value * WORD_NUMBER_BASE + ((*p & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        ++p;
        if (!more) break;
    }
    return value;
}

inline std::string DescribeAt(const TextCoded *&p);

inline std::string Literal(const TextCoded *&p) {
    std::string out;
    for (; *p && *p != TERM_INTERMEDIATE; ++p) {
        if (*p == '\\' && p[1]) ++p;
        out += *p < 128 ? (char)*p : '?';
    }
    if (*p == TERM_INTERMEDIATE) ++p;
    return out;
}

// One coded string up to its end (TERM_FINAL, or TERM_INTERMEDIATE for a nested one).
inline std::string DescribeAt(const TextCoded *&p) {
    std::string out;
    while (*p) {
        if (*p == CONCAT_LITERAL) {
            ++p;
            out += "'" + Literal(p) + "'";
        } else {
            out += std::to_string(ReadNumber(p));
            std::string params;
            while (*p >= WORD_VALUE_BASE) {
                const u32 code = *p++ - WORD_VALUE_BASE;
                params += (params.empty() ? "" : ",") + std::to_string(code) + ":";
                if (code >= TEXT_PARAM_STR1 && code <= TEXT_PARAM_STR3)
                    params += "'" + Literal(p) + "'";
                else if (code >= TEXT_PARAM_CODED1 && code <= TEXT_PARAM_CODED3)
                    params += "<" + DescribeAt(p) + ">";
                else
                    params += std::to_string(ReadNumber(p));
            }
            if (!params.empty()) out += "(" + params + ")";
        }
        if (*p == CONCAT_CODED) {
            ++p;
            out += "|";
            continue;
        }
        if (*p == TERM_INTERMEDIATE) {
            ++p;
            break;
        }
    }
    return out;
}

inline std::string Describe(const TextCoded *text) {
    if (!text) return "null";
    const TextCoded *p = text;
    return DescribeAt(p);
}

} // namespace paneltest
