// The coded-string parser: validation walks, ready-id collection, key lookup, expansion of arrived
// strings with their parameters, and the copy behind TextResolveParams.
//
// Only the validation walk checks the word format; every other walk runs on words that passed it (or
// that the expansion built from such words). Those walks still read through Word(), which treats
// anything at or past the end as TERM_FINAL, so a broken assumption ends a walk instead of reading
// past its buffer.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/txint.h"

namespace {

// Placeholder names: StrHashI over the four name characters and the closing '%'.
struct Placeholder {
    // Hash of the name together with its closing '%', compared with the hash ExpandText takes at
    // the same place in the text.
    u32 hash;
    // Parameter code that WriteParamValue looks for; 0 is kept out of the table because ExpandText
    // uses it for "no match".
    u32 code;
};
constexpr Placeholder s_placeholders[] = {
    {0x5829E095, 1}, {0x7C9A0264, 2}, {0xA8306315, 3}, {0x7D560162, 4}, {0x24A97EA7, 5},
    {0xA9970028, 6}, {0x91B35395, 7}, {0xEE949334, 8}, {0x11325663, 9},
};
// The closing '%' is the fifth hashed character, so a longer name that merely begins with the same
// four characters hashes different input.
constexpr u32 PLACEHOLDER_HASH_CHARS = 5;

// The result can be null, so both users, DebugScope and DebugDump, test it and do without the
// debug record.
TextContext *ContextOrNull() {
    return (TextContext *)PropGet(PROP_SLOT_TEXT);
}

// Sets the debug record around the outermost walk only: a walk started from inside another (a resolve
// procedure that encodes, the readiness test inside an expansion) leaves the outer record in place.
class DebugScope {
public:
    DebugScope(const TextCoded *start, const TextCoded *term, u32 stringId = 0, const wchar *text = nullptr) {
        m_context = ContextOrNull();
        // Either pointer being set means an outer walk owns the record. Clearing m_context marks
        // this scope as a non-owner, so its destructor leaves the outer walk's data alone.
        if (!m_context || m_context->m_parserDebugDataStart || m_context->m_parserDebugDataTerm) {
            m_context = nullptr;
            return;
        }
        m_context->m_parserDebugDataStart = start;
        m_context->m_parserDebugDataTerm = term;
        // Only an expansion passes an id and a text; the other walks leave 0 and null here, and
        // DebugDump then logs the data words alone.
        m_context->m_parserDebugStringId = stringId;
        m_context->m_parserDebugString = text;
    }
    ~DebugScope() {
        if (!m_context) return;
        m_context->m_parserDebugDataStart = nullptr;
        m_context->m_parserDebugDataTerm = nullptr;
        m_context->m_parserDebugStringId = 0;
        m_context->m_parserDebugString = nullptr;
    }

private:
    TextContext *m_context;
};

// Logs what the outermost walk is reading. When a nested walk fails, the dump therefore shows the
// outer data, not the words the nested walk was given.
void DebugDump() {
    TextContext *context = ContextOrNull();
    if (!context) return;
    // The comparison also keeps an empty range from being logged.
    if (context->m_parserDebugDataStart && context->m_parserDebugDataTerm > context->m_parserDebugDataStart) {
        LogPrintfA(2, "Text parser data string:");
        TextLogWords(context->m_parserDebugDataStart, context->m_parserDebugDataTerm);
        LogPrintfA(2, "%s", "");
    }
    if (context->m_parserDebugString) {
        LogPrintfA(2, "Text parser substitute string %u:", context->m_parserDebugStringId);
        const wchar *text = context->m_parserDebugString;
        TextLogWords(text, text + StrLen(text));
        LogPrintfA(2, "%s", "");
    }
}

// ---------------------------------------------------------------------------------------------------
// Validation

struct Validator {
    // One past the last word of the string. A level may end on TERM_FINAL only when that is the
    // word just before this.
    const TextCoded *m_term;
    bool m_strict;

    // Hands the condition back so that callers can leave with null. Strict mode logs the words
    // first and then reports, because the report alone names only the expression and the line. The
    // line comes from the caller, which makes the report point at the rule that was broken.
    bool Check(bool condition, const char *expression, s32 line) const {
        if (condition) return true;
        if (m_strict) {
            DebugDump();
            ErrReportAssertion(expression, __FILE__, line);
        }
        return false;
    }

    // Expects the position after the word that introduced the literal. An empty literal, with
    // TERM_INTERMEDIATE as its first word, passes; running into term before the terminator fails.
    const TextCoded *Literal(const TextCoded *data) const {
        for (;;) {
            if (!Check(data < m_term, "data < term", __LINE__)) return nullptr;
            if (*data == TERM_INTERMEDIATE) return data + 1;
            if (!Check(*data >= STRING_CHAR_FIRST,
                       "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)", __LINE__))
                return nullptr;
            ++data;
        }
    }

    // Takes value words for as long as they carry WORD_BIT_MORE; the first one without it is the
    // last digit. A number thus has at least one word, and one whose last word still carries the
    // bit fails at term.
    const TextCoded *Number(const TextCoded *data) const {
        u32 word;
        do {
            if (!Check(data < m_term, "data < term", __LINE__)) return nullptr;
            word = *data;
            if (!Check(TextIsValueWord(word), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", __LINE__))
                return nullptr;
            ++data;
        } while (word & WORD_BIT_MORE);
        if (!Check(data <= m_term, "data <= term", __LINE__)) return nullptr;
        return data;
    }

    // Checks an id, an optional key and then parameters, up to a control word that is left for
    // Level to interpret. Level and Segment call each other, one level deeper for each nested
    // parameter.
    const TextCoded *Segment(const TextCoded *data, u32 depth) const {
        if (!(data = Number(data))) return nullptr;
        if (!Check(data < m_term, "data < term", __LINE__)) return nullptr;
        // The key has no marker of its own: WORD_BIT_MORE on the word after the id is what tells a
        // key from a parameter or a control word.
        if ((*data & WORD_BIT_MORE) && !(data = Number(data))) return nullptr;
        for (;;) {
            if (!Check(data < m_term, "data < term", __LINE__)) return nullptr;
            u32 word = *data;
            // The control words sort at or below CONCAT_LITERAL, so one comparison finds the end
            // of the parameter list. The word is not consumed.
            if (word <= CONCAT_LITERAL) return data;
            if (IsParamSegment(word)) {
                // Bounds the recursion. The later walks use the same limit, so a string accepted
                // here does not reach their cut-off.
                if (!Check(depth < TEXT_MAX_NESTING, "depth < TEXT_MAX_NESTING", __LINE__)) return nullptr;
                if (!(data = Level(data + 1, depth + 1))) return nullptr;
                continue;
            }
            if (!Check(TextIsParamWord(word), "IsParam(data)", __LINE__)) return nullptr;
            ++data;
            data = TextIsParamLiteral(word) ? Literal(data) : Number(data);
            if (!data) return nullptr;
        }
    }

    const TextCoded *Level(const TextCoded *data, u32 depth) const {
        for (;;) {
            if (!Check(data < m_term, "data < term", __LINE__)) return nullptr;
            u32 word = *data;
            if (word == TERM_FINAL) {
                // TERM_FINAL inside a nested parameter cannot slip through: if it is the last
                // word, this returns term, and the enclosing Segment then fails its own bounds
                // check.
                if (!Check(data + 1 == m_term, "data + 1 == term", __LINE__)) return nullptr;
                return data + 1;
            }
            if (word == TERM_INTERMEDIATE) {
                // Something must follow a TERM_INTERMEDIATE, at least the terminator of the level
                // around it.
                if (!Check(data + 1 < m_term, "data + 1 < term", __LINE__)) return nullptr;
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                if (!(data = Literal(data + 1))) return nullptr;
                continue;
            }
            // CONCAT_CODED is optional. Without it the segment begins right at this word, and
            // Number rejects the word if it is not a value.
            if (word == CONCAT_CODED) ++data;
            if (!(data = Segment(data, depth))) return nullptr;
        }
    }
};

// ---------------------------------------------------------------------------------------------------
// Walks over validated words

inline u32 Word(const TextCoded *data, const TextCoded *term) {
    return data < term ? *data : TERM_FINAL;
}

// Digits come most significant first in base WORD_NUMBER_BASE. Two words with digits 2 and 5, the
// first carrying WORD_BIT_MORE, give 2 * WORD_NUMBER_BASE + 5. A value too large for 64 bits
// wraps. Pass null to skip a number without using it.
const TextCoded *ReadNumber(const TextCoded *data, const TextCoded *term, u64 *value) {
    u64 v = 0;
    u32 word;
    do {
        if (data >= term) break;
        word = *data++;
        v = v * WORD_NUMBER_BASE + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
    } while (word & WORD_BIT_MORE);
    if (value) *value = v;
    return data;
}

// After TERM_INTERMEDIATE of a literal text.
const TextCoded *SkipLiteral(const TextCoded *data, const TextCoded *term) {
    while (data < term && *data != TERM_INTERMEDIATE) ++data;
    // A literal with no terminator ends at term, so the caller's next read sees the end of the
    // data.
    return data < term ? data + 1 : term;
}

// Reads a segment's id and key; returns the position of its first parameter.
const TextCoded *ReadIdKey(const TextCoded *data, const TextCoded *term, u32 *id, u64 *key) {
    u64 value;
    data = ReadNumber(data, term, &value);
    if (id) *id = (u32)value;
    u64 k = 0;
    // A segment without a key reports key 0, the same value TextParserFindKey gives when the id is
    // not found.
    if (Word(data, term) & WORD_BIT_MORE) data = ReadNumber(data, term, &k);
    if (key) *key = k;
    return data;
}

// A walk visitor's view of one level: it learns of each segment at its start (with its id and key) and
// of each nested parameter it contains. Used for collecting ready ids and finding keys.
const TextCoded *CollectLevel(const TextCoded *data, const TextCoded *term, TArray<u32> *ids,
                              bool *hasSegment, u32 depth);

// Skips or collects a segment's parameters; *nestedHas is set when a nested parameter holds a segment.
const TextCoded *CollectParams(const TextCoded *data, const TextCoded *term, TArray<u32> *ids,
                               bool *nestedHas, u32 depth) {
    for (;;) {
        u32 word = Word(data, term);
        // Stops on the control word without consuming it, since it belongs to the level that holds
        // the segment.
        if (word <= CONCAT_LITERAL) return data;
        ++data;
        if (IsParamSegment(word)) {
            bool has = false;
            // At the nesting limit the position jumps to term, which ends the whole walk instead
            // of recursing further.
            data = depth < TEXT_MAX_NESTING ? CollectLevel(data, term, ids, &has, depth + 1) : term;
            if (has) *nestedHas = true;
        } else if (TextIsParamLiteral(word)) {
            data = SkipLiteral(data, term);
        } else {
            data = ReadNumber(data, term, nullptr);
        }
    }
}

// Consumes the terminator of its level and returns the position after it, which is where the
// enclosing segment's next parameter starts. With null ids it only skips and reports whether a
// segment was seen.
const TextCoded *CollectLevel(const TextCoded *data, const TextCoded *term, TArray<u32> *ids,
                              bool *hasSegment, u32 depth) {
    for (;;) {
        if (data >= term) return term;
        u32 word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE) return data + 1;
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term);
            continue;
        }
        if (word == CONCAT_CODED) ++data;
        *hasSegment = true;
        u32 id;
        data = ReadIdKey(data, term, &id, nullptr);
        bool nestedHas = false;
        data = CollectParams(data, term, ids, &nestedHas, depth);
        // A segment is ready once its nested parameters hold none. If A has B nested in it, B is
        // added and A is not; A waits until B has become literal text. An id used by two ready
        // segments is added twice.
        if (!nestedHas && ids) ids->Add(id);
    }
}

const TextCoded *FindKeyLevel(const TextCoded *data, const TextCoded *term, u32 stringId, u64 *key,
                              u32 depth) {
    for (;;) {
        if (data >= term) return term;
        u32 word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE) return data + 1;
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term);
            continue;
        }
        if (word == CONCAT_CODED) ++data;
        u32 id;
        u64 segmentKey;
        data = ReadIdKey(data, term, &id, &segmentKey);
        // A later match overwrites an earlier one. The outer segment is compared before its nested
        // parameters are walked, so a nested segment with the same id wins over the one around it.
        if (id == stringId) *key = segmentKey;
        for (;;) {
            u32 param = Word(data, term);
            if (param <= CONCAT_LITERAL) break;
            ++data;
            if (IsParamSegment(param)) {
                data = depth < TEXT_MAX_NESTING ? FindKeyLevel(data, term, stringId, key, depth + 1) : term;
            } else if (TextIsParamLiteral(param)) {
                data = SkipLiteral(data, term);
            } else {
                data = ReadNumber(data, term, nullptr);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Expansion

void AppendChar(TArray<TextCoded> *dest, wchar ch) {
    // Expanded text is stored inside a literal part, where a word below STRING_CHAR_FIRST would be
    // read as a control word and end or split the part.
    dest->Add(ch < STRING_CHAR_FIRST ? TEXT_CHAR_SUBSTITUTE : ch);
}

void AppendAscii(TArray<TextCoded> *dest, const char *text) {
    for (; *text; ++text) dest->Add((TextCoded)*text);
}

// Writes the value of the segment's first parameter that a placeholder code names.
void WriteParamValue(const TextCoded *params, const TextCoded *term, u32 code, TArray<TextCoded> *dest) {
    // Scans from the first parameter for each placeholder, so text may name parameters in any
    // order and repeat them. The first match is used; if there is none, nothing is written.
    const TextCoded *data = params;
    for (;;) {
        u32 word = Word(data, term);
        if (word <= CONCAT_LITERAL) return;
        ++data;
        u32 paramCode = word - WORD_VALUE_BASE;
        if (IsParamSegment(word)) {
            // A nested parameter answers to its own code less 3, which lets one placeholder take
            // either a literal or a coded string.
            if (paramCode - 3 == code) {
                // Ready segments hold only literal parts inside their nested parameters.
                for (;;) {
                    u32 part = Word(data, term);
                    // Word() gives TERM_FINAL once the words run out, so this test also ends the
                    // loop at the end of the parameters.
                    if (part == TERM_INTERMEDIATE || part == TERM_FINAL) return;
                    ASSERT(part == CONCAT_LITERAL);
                    // Only the characters are copied, without the part markers: the output is
                    // already inside one literal part, and several parts simply join up.
                    for (++data; data < term && *data != TERM_INTERMEDIATE; ++data) dest->Add(*data);
                    if (data < term) ++data;
                }
            }
            bool unused = false;
            // Only steps over a nested parameter that was not asked for. Restarting the depth at 0
            // is harmless because the validated nesting is already bounded.
            data = CollectLevel(data, term, nullptr, &unused, 0);
        } else if (TextIsParamLiteral(word)) {
            if (paramCode == code) {
                for (; data < term && *data != TERM_INTERMEDIATE; ++data) dest->Add(*data);
                return;
            }
            data = SkipLiteral(data, term);
        } else {
            u64 value;
            data = ReadNumber(data, term, &value);
            if (paramCode == code) {
                // The value is cut to 32 bits before it is turned into digits.
                TextParserAppendNumber((u32)value, dest);
                return;
            }
        }
    }
}

// Copies the text and replaces its placeholders. The caller passes the end of the segment's
// parameters as term, so a lookup cannot run on into the next segment.
void ExpandText(const wchar *text, const TextCoded *params, const TextCoded *term, TArray<TextCoded> *dest) {
    const wchar *c = text;
    while (*c) {
        if (*c != '%') {
            AppendChar(dest, *c++);
            continue;
        }
        // Must come before the placeholder lookup, or the second '%' would be taken as the closing
        // one of an empty name. "5%%" becomes "5%".
        if (c[1] == '%') {
            dest->Add('%');
            c += 2;
            continue;
        }
        u32 hash = StrHashI(c + 1, PLACEHOLDER_HASH_CHARS);
        u32 code = 0;
        for (const Placeholder &p : s_placeholders) {
            if (p.hash == hash) code = p.code;
        }
        const wchar *close = c + 1;
        while (*close && *close != '%') ++close;
        if (!*close) return; // no closing '%': the rest of the text is cut
        // An unknown name writes nothing, but it is still removed from the text together with both
        // of its '%' characters.
        if (code) WriteParamValue(params, term, code, dest);
        c = close + 1;
    }
}

// Copies the words to m_dest, turning ready segments with the requested id into literal parts and
// leaving the rest in coded form. Copying goes on while the source is being read, so m_dest must
// not be the buffer that holds the source.
struct Expander {
    const TextCoded *m_term;
    u32 m_stringId;
    const wchar *m_text;
    TArray<TextCoded> *m_dest;
    TArray<u32> *m_ids;

    // Tells the enclosing segment through *hasSegment (a segment is left) and *expanded (one was
    // replaced in this step).
    const TextCoded *Level(const TextCoded *data, bool *hasSegment, bool *expanded, u32 depth) {
        for (;;) {
            if (data >= m_term) return m_term;
            u32 word = *data;
            if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
                m_dest->Add((TextCoded)word);
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                const TextCoded *end = SkipLiteral(data + 1, m_term);
                m_dest->AddCount(data, (u32)(end - data));
                data = end;
                continue;
            }
            // Remembers the position before an optional CONCAT_CODED, so a segment that stays is
            // copied with it.
            const TextCoded *partStart = data;
            if (word == CONCAT_CODED) ++data;
            u32 id;
            const TextCoded *params = ReadIdKey(data, m_term, &id, nullptr);
            bool nestedHas = false;
            // Looks ahead without collecting ids: it finds where the parameters end and whether a
            // nested one still holds a segment. A matching segment that is not ready stays, and is
            // expanded in a later step.
            const TextCoded *paramsEnd = CollectParams(params, m_term, nullptr, &nestedHas, depth);
            if (id == m_stringId && !nestedHas) {
                // The replacement is a complete literal part, so the next walk can skip or copy it
                // like one that was there from the start.
                m_dest->Add(CONCAT_LITERAL);
                ExpandText(m_text, params, paramsEnd, m_dest);
                m_dest->Add(TERM_INTERMEDIATE);
                *expanded = true;
                // The parameters are dropped here, their values now being part of the text.
                data = paramsEnd;
                continue;
            }
            m_dest->AddCount(partStart, (u32)(params - partStart));
            // Shared by all nested parameters of this segment, since each of them has to be free
            // of segments before it is ready.
            bool innerLeft = false, innerExpanded = false;
            data = params;
            for (;;) {
                u32 param = Word(data, m_term);
                if (param <= CONCAT_LITERAL) break;
                if (IsParamSegment(param)) {
                    m_dest->Add((TextCoded)param);
                    data = depth < TEXT_MAX_NESTING ? Level(data + 1, &innerLeft, &innerExpanded, depth + 1)
                                                    : m_term;
                    continue;
                }
                const TextCoded *end = TextIsParamLiteral(param) ? SkipLiteral(data + 1, m_term)
                                                                 : ReadNumber(data + 1, m_term, nullptr);
                m_dest->AddCount(data, (u32)(end - data));
                data = end;
            }
            // Reports a segment only in the step that made it ready. With B and C nested in A,
            // expanding B leaves C, so A is not added; expanding C then adds it. Without the
            // innerExpanded test, a segment that was ready before this step would be added again.
            if (!innerLeft && innerExpanded) m_ids->Add(id);
            *hasSegment = true;
        }
    }
};

// ---------------------------------------------------------------------------------------------------
// Resolving numeric parameters

struct Resolver {
    const TextCoded *m_term;
    // First and last code of the numeric parameters to resolve, both included. The offset from
    // m_first picks the coded or literal parameter written instead, so the range must not be
    // longer than the range of those codes.
    u32 m_first;
    u32 m_last;
    TextResolveFunc m_proc;
    TArray<TextCoded> *m_dest;

    // Copies a level while replacing the numeric parameters in the range, at any depth. Coded and
    // literal parameters are tested first and are copied as they are, even if their codes fall in
    // the range.
    const TextCoded *Level(const TextCoded *data, u32 depth) {
        for (;;) {
            if (data >= m_term) return m_term;
            u32 word = *data;
            if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
                m_dest->Add((TextCoded)word);
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                const TextCoded *end = SkipLiteral(data + 1, m_term);
                m_dest->AddCount(data, (u32)(end - data));
                data = end;
                continue;
            }
            const TextCoded *partStart = data;
            if (word == CONCAT_CODED) ++data;
            data = ReadIdKey(data, m_term, nullptr, nullptr);
            m_dest->AddCount(partStart, (u32)(data - partStart));
            for (;;) {
                u32 param = Word(data, m_term);
                if (param <= CONCAT_LITERAL) break;
                u32 code = param - WORD_VALUE_BASE;
                if (IsParamSegment(param)) {
                    m_dest->Add((TextCoded)param);
                    data = depth < TEXT_MAX_NESTING ? Level(data + 1, depth + 1) : m_term;
                } else if (TextIsParamLiteral(param)) {
                    const TextCoded *end = SkipLiteral(data + 1, m_term);
                    m_dest->AddCount(data, (u32)(end - data));
                    data = end;
                } else if (code >= m_first && code <= m_last) {
                    u64 value;
                    data = ReadNumber(data + 1, m_term, &value);
                    // The procedure may encode text and so start walks of its own; DebugScope
                    // keeps this walk's record through them. Its result is copied before the next
                    // call.
                    const TextCoded *coded = m_proc((u32)value);
                    if (coded) {
                        // The offset in the range is kept: code m_first + 1 becomes
                        // TEXT_PARAM_CODED1 + 1, or TEXT_PARAM_STR1 + 1 when the procedure returns
                        // null.
                        m_dest->Add((TextCoded)(WORD_VALUE_BASE + TEXT_PARAM_CODED1 + (code - m_first)));
                        // StrLen leaves out the string's own terminator; the TERM_INTERMEDIATE
                        // added below closes the nested level in its place.
                        m_dest->AddCount(coded, StrLen(coded));
                    } else {
                        // With no characters before the TERM_INTERMEDIATE below, this is an empty
                        // literal, so the placeholder shows nothing.
                        m_dest->Add((TextCoded)(WORD_VALUE_BASE + TEXT_PARAM_STR1 + (code - m_first)));
                    }
                    m_dest->Add(TERM_INTERMEDIATE);
                } else {
                    const TextCoded *end = ReadNumber(data + 1, m_term, nullptr);
                    m_dest->AddCount(data, (u32)(end - data));
                    data = end;
                }
            }
        }
    }
};

} // namespace

// Starts at depth 0. A caller that needs the whole string consumed must compare the result with
// term, because a top-level TERM_INTERMEDIATE ends the walk earlier.
const TextCoded *CParser::Validate(const TextCoded *data, const TextCoded *term, bool strict) {
    DebugScope scope(data, term);
    Validator validator{term, strict};
    return validator.Level(data, 0);
}

// Appends to ids without clearing it; inner segments come before any later ones in the same walk.
void TextParserCollectReady(const TextCoded *data, const TextCoded *term, TArray<u32> *ids) {
    DebugScope scope(data, term);
    bool hasSegment = false;
    CollectLevel(data, term, ids, &hasSegment, 0);
}

u64 TextParserFindKey(const TextCoded *data, const TextCoded *term, u32 stringId) {
    DebugScope scope(data, term);
    u64 key = 0;
    FindKeyLevel(data, term, stringId, &key, 0);
    return key;
}

// Each call handles one arrived string. The ids it appends are those to request next, and dest
// becomes the input of the following step.
void TextParserExpand(const TextCoded *data, const TextCoded *term, u32 stringId, const wchar *text,
                      TArray<TextCoded> *dest, TArray<u32> *ids) {
    DebugScope scope(data, term, stringId, text);
    Expander expander{term, stringId, text, dest, ids};
    bool hasSegment = false, expanded = false;
    expander.Level(data, &hasSegment, &expanded, 0);
}

void TextParserResolve(const TextCoded *data, const TextCoded *term, u32 first, u32 last,
                       TextResolveFunc proc, TArray<TextCoded> *dest) {
    DebugScope scope(data, term);
    Resolver resolver{term, first, last, proc, dest};
    resolver.Level(data, 0);
}

void TextParserAppendNumber(u32 value, TArray<TextCoded> *dest) {
    // The largest 32-bit value, 4294967295, has ten digits, so 16 is enough.
    char digits[16];
    u32 count = 0;
    u32 v = value;
    // Digits are produced lowest first, and the do loop lets 0 yield one digit.
    do {
        digits[count++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    for (u32 i = count; i-- > 0;) {
        dest->Add((TextCoded)digits[i]);
        // i is the number of digits still to come, so a separator is placed before each full group
        // of three but not after the last digit: 1234567 gives 1[sep]234[sep]567[plur].
        if (i && i % 3 == 0) AppendAscii(dest, "[sep]");
    }
    // Only the value 1 takes the singular; 0 gives 0[plur].
    AppendAscii(dest, value == 1 ? "[sing]" : "[plur]");
}

void TextLogWords(const wchar *first, const wchar *end) {
    // Eight groups of four hex digits and a space, plus the terminating 0.
    char line[8 * 5 + 1];
    u32 used = 0;
    for (const wchar *w = first; w < end; ++w) {
        used += (u32)StrPrintfA(line + used, sizeof(line) - used, "%04x ", (u32)*w);
        // Relies on each word printing as exactly five characters, which holds up to 0xFFFF.
        if (used == 8 * 5) {
            LogPrintfA(2, "%s", line);
            used = 0;
        }
    }
    // Writes the last, shorter line: 11 words give one line of eight and one of three. An empty
    // range logs nothing.
    if (used) LogPrintfA(2, "%s", line);
}
