// Language fix-ups: the last pass of every decode. Tags in square brackets, written by translators and
// by the number text, become the digit separators, plural endings, articles and Korean particles of
// the decode's language; escapes and the marker words of the decode buffer are removed; markup in
// angle brackets stays for the text display.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/txint.h"

namespace {

// Cut gives each character one of these types, and a run of one type becomes a span. From Identify
// on, a span of SPAN_TYPE_FIXUP has a non-null fixupData, because a tag that no row matches is
// turned into a SPAN_TYPE_SEPARATOR. The helpers read fixupData without a check and depend on
// this.
enum SpanType : u32 {
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_SEPARATOR = 3,
};

// The type decides how far a search for attributes reaches: IsStop ends it at FIXUP_TYPE_BREAK and
// FIXUP_TYPE_ARTICLE. What a tag writes is chosen by its hash and by the language of its row, not
// by this type.
enum FixupType : u32 {
    FIXUP_TYPE_BREAK = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_GENDER = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_ATTRIBUTE = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// Tag name hashes (StrHashI of the name; for quoted tags, of the name through its first double quote).
enum TagHash : u32 {
    TAG_MASCULINE_SUBJECT = 74965018u,
    TAG_M = 193050466u,
    TAG_PROPER = 207286252u,
    TAG_U = 249582594u,
    TAG_E = 249582642u,
    TAG_KO_GWA_WA = 256045730u,
    TAG_EINEM = 380853237u,
    TAG_PN = 469753480u,
    TAG_PF = 631346411u,
    TAG_DEN = 737787230u,
    TAG_AN = 756582372u,
    TAG_NOSEP = 797829054u,
    TAG_S = 866511554u,
    TAG_UNDERSCORE = 936022371u,
    TAG_F = 1103992978u,
    TAG_RBRACKET = 1174086064u,
    TAG_KO_EUN_NEUN = 1189525309u,
    TAG_EN = 1201176624u,
    TAG_UN = 1201176704u,
    TAG_PLUR = 1221997496u,
    TAG_A = 1526871743u,
    TAG_EINES = 1588564053u,
    TAG_EL = 1725821766u,
    TAG_LBRACKET = 1775630098u,
    TAG_HI = 1846361893u,
    TAG_I = 1863163165u,
    TAG_KO_EURO_RO = 1933144769u,
    TAG_ER = 2001996044u,
    FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 2016226546u,
    TAG_DER = 2049259410u,
    TAG_FEMININE_SUBJECT = 2116279466u,
    TAG_F_QUOTE = 2181008818u,
    TAG_DES = 2181798029u,
    TAG_EINEN = 2258728354u,
    TAG_NULL = 2486806338u,
    TAG_N = 2612514483u,
    TAG_SING = 2672008909u,
    TAG_LE = 2679094220u,
    TAG_P = 2684214105u,
    TAG_ES = 2942741603u,
    TAG_EIN = 3012626176u,
    TAG_THE = 3227984926u,
    TAG_AL = 3487412850u,
    TAG_PM = 3537047912u,
    TAG_DEM = 3689932589u,
    TAG_KO_I_GA = 3848065850u,
    TAG_IL = 3890052522u,
    TAG_QUOTE = 3900393415u,
    TAG_B = 3900393447u,
    TAG_KO_EUL_REUL = 4070312078u,
    TAG_PL_QUOTE = 4079463698u,
    TAG_X = 4167578316u,
};

constexpr u32 ANY = TEXT_TAG_LANGUAGE_ANY;

} // namespace

// One row of the tag table. The same hash may have several rows that differ in language or
// position, so a hash alone does not name a row; TextTagFind needs all three values.
struct TextTag {
    u32 hash;
    u32 language;
    u32 type;
    u32 position;
};

namespace {

// Sorted by hash; entries of one hash keep the order in which lookups try them.
constexpr TextTag s_tags[] = {
    {TAG_MASCULINE_SUBJECT, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_M, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_PROPER, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_U, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_E, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_E, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_KO_GWA_WA, TEXT_LANGUAGE_KOREAN, FIXUP_TYPE_PARTICLE, 2},
    {TAG_EINEM, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_PN, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_PF, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_DEN, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_AN, TEXT_LANGUAGE_ENGLISH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_NOSEP, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_S, TEXT_LANGUAGE_SPANISH, FIXUP_TYPE_PLURAL, 0},
    {TAG_S, TEXT_LANGUAGE_ENGLISH, FIXUP_TYPE_PLURAL, 0},
    {TAG_S, TEXT_LANGUAGE_FRENCH, FIXUP_TYPE_PLURAL, 0},
    {TAG_S, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_UNDERSCORE, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_F, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_RBRACKET, ANY, FIXUP_TYPE_ESCAPE, 2},
    {TAG_KO_EUN_NEUN, TEXT_LANGUAGE_KOREAN, FIXUP_TYPE_PARTICLE, 2},
    {TAG_EN, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_UN, TEXT_LANGUAGE_SPANISH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_UN, TEXT_LANGUAGE_FRENCH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_UN, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_PLUR, ANY, FIXUP_TYPE_ATTRIBUTE, 2},
    {TAG_A, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_EINES, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_EL, TEXT_LANGUAGE_SPANISH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_LBRACKET, ANY, FIXUP_TYPE_ESCAPE, 2},
    {TAG_HI, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_I, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_KO_EURO_RO, TEXT_LANGUAGE_KOREAN, FIXUP_TYPE_PARTICLE, 2},
    {TAG_ER, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_PLURAL, 0},
    {FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR, ANY, FIXUP_TYPE_ESCAPE, 2},
    {TAG_DER, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_FEMININE_SUBJECT, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_F_QUOTE, ANY, FIXUP_TYPE_GENDER, 0},
    {TAG_DES, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_EINEN, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_NULL, ANY, FIXUP_TYPE_ESCAPE, 2},
    {TAG_N, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_PLURAL, 0},
    {TAG_N, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_SING, ANY, FIXUP_TYPE_ATTRIBUTE, 2},
    {TAG_LE, TEXT_LANGUAGE_FRENCH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_P, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_ES, TEXT_LANGUAGE_SPANISH, FIXUP_TYPE_PLURAL, 0},
    {TAG_EIN, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_THE, TEXT_LANGUAGE_ENGLISH, FIXUP_TYPE_ARTICLE, 2},
    {TAG_AL, TEXT_LANGUAGE_FRENCH, FIXUP_TYPE_PLURAL, 0},
    {TAG_PM, ANY, FIXUP_TYPE_ATTRIBUTE, 1},
    {TAG_DEM, TEXT_LANGUAGE_GERMAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_KO_I_GA, TEXT_LANGUAGE_KOREAN, FIXUP_TYPE_PARTICLE, 2},
    {TAG_IL, TEXT_LANGUAGE_ITALIAN, FIXUP_TYPE_ARTICLE, 2},
    {TAG_QUOTE, ANY, FIXUP_TYPE_PLURAL, 0},
    {TAG_B, ANY, FIXUP_TYPE_BREAK, 2},
    {TAG_KO_EUL_REUL, TEXT_LANGUAGE_KOREAN, FIXUP_TYPE_PARTICLE, 2},
    {TAG_PL_QUOTE, ANY, FIXUP_TYPE_PLURAL, 0},
    {TAG_X, TEXT_LANGUAGE_FRENCH, FIXUP_TYPE_PLURAL, 0},
};
// TextTagFind searches s_tags by halves, so a new row must go where its hash keeps the rows
// rising. The assertion below checks the number of rows only, not their order.
constexpr u32 TAG_COUNT = sizeof(s_tags) / sizeof(s_tags[0]);
static_assert(TAG_COUNT == 59);

// Everything from 0xC0 up counts as a word character, so accented letters and Hangul syllables
// stay in one word with their neighbours. Cut and TrimWord must share this test: the word that
// TrimWord takes back from the output is then the same kind of run that Cut made a word span.
bool IsWordChar(wchar c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
}

// Besides the five plain vowels, the letters with a grave accent or a diaeresis count, from 0xE0
// to 0xFC. Capitals are covered through CharToLower. Only the Italian rules use this; English and
// French test their own lists.
bool IsVowel(wchar c) {
    switch (CharToLower(c)) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 0xE0:
    case 0xE4:
    case 0xE8:
    case 0xEB:
    case 0xEC:
    case 0xEF:
    case 0xF2:
    case 0xF6:
    case 0xF9:
    case 0xFC: return true;
    default: return false;
    }
}

// The order matters: each plural value lies GENDER_PM, that is 3, above its singular.
// GenderNumberAfter adds 3 to form a plural, so GENDER_F (1) becomes GENDER_PF (4), and it takes a
// value up to GENDER_N as singular.
enum Gender : u32 { GENDER_M, GENDER_F, GENDER_N, GENDER_PM, GENDER_PF, GENDER_PN };

// One fix-up pass over one input.
class Fixup {
public:
    // The span array is borrowed from the context, so two passes over one context must not
    // overlap. m_base is the output length before this pass writes.
    Fixup(TextContext *context, TArray<wchar> *output, const wchar *input, u32 language, u32 gender)
        : m_spans(context->m_spanArray), m_out(output), m_input(input), m_language(language),
          m_gender(gender), m_base(output->Count()) {}

    // Cut splits the input into spans, Identify ties each tag span to a table row, and Write
    // produces the text. Write needs the complete span list because an article looks ahead to tags
    // that follow its noun. The result is appended to the output with a closing zero, even for an
    // empty input. Emptying the spans at the end is what lets the next pass get through the
    // assertion.
    void Run() {
        ASSERT(!m_spans.Count());
        Cut();
        Identify();
        Write();
        m_out->Add(0);
        m_spans.Truncate(0);
    }

private:
    TArray<TextSpan> &m_spans;
    TArray<wchar> *m_out;
    // The spans keep pointers into this text, so it must stay in place and unchanged until Run
    // returns.
    const wchar *m_input;
    u32 m_language;
    u32 m_gender;
    // The lower limit for taking characters back from the output. TrimWord and the endings that
    // replace a letter stop here, so text that was in the output before this pass is never
    // shortened.
    u32 m_base;
    u32 m_dropSpaceSpan = (u32)-1; // the span whose leading space is not written
    bool m_escapeNext = false;     // writing: the next character was escaped by a backslash

    // ---- cutting
    void Cut() {
        // Counts down from the backslash: it sets 2, the next character lowers it to 1 and is
        // still escaped, and the one after reaches 0 and is read normally. In "\[a" the bracket is
        // therefore a separator and opens no tag, while "a" is a word again.
        u32 escape = 0;
        bool inTag = false, inMarkup = false;
        for (const wchar *p = m_input; *p; ++p) {
            wchar c = *p;
            u32 type;
            bool startsTag = false;
            // Marker words are tested before the escape count is lowered, so a marker between a
            // backslash and its character does not use up the escape. WritePlain skips markers in
            // the same way, without clearing m_escapeNext.
            if (c == TERM_INTERMEDIATE || c == CONCAT_LITERAL) {
                type = SPAN_TYPE_SEPARATOR;
            } else {
                if (escape) --escape;
                if (c == '\\' && !escape) {
                    type = SPAN_TYPE_SEPARATOR;
                    escape = 2;
                } else if (c == '\\' || escape) {
                    type = SPAN_TYPE_SEPARATOR;
                } else if (c == '[') {
                    // The bracket is tested before inTag, and startsTag forces a new span. Two
                    // tags side by side have the same type and would otherwise merge into one span
                    // with an unknown name.
                    type = SPAN_TYPE_FIXUP;
                    inTag = true;
                    startsTag = true;
                } else if (inTag) {
                    type = SPAN_TYPE_FIXUP;
                    if (c == ']') inTag = false;
                } else if (c == '<') {
                    type = SPAN_TYPE_MARKUP;
                    inMarkup = true;
                } else if (inMarkup) {
                    type = SPAN_TYPE_MARKUP;
                    if (c == '>') inMarkup = false;
                } else {
                    type = IsWordChar(c) ? SPAN_TYPE_WORD : SPAN_TYPE_SEPARATOR;
                }
            }
            if (!m_spans.Count() || m_spans.Top().spanType != type || startsTag) {
                m_spans.Add(TextSpan{p, p, type, nullptr});
            } else {
                // last points at the final character of the span, not behind it, so a span of one
                // character has first equal to last.
                m_spans.Top().last = p;
            }
        }
    }

    // ---- identifying tags
    void Identify() {
        // The position tells a tag directly behind a word from one at the start of a word. Tags
        // leave it unchanged, so in a row of tags behind one word each is looked up as standing
        // after the word. This is how TAG_N can be a German plural ending in one place and a
        // gender attribute in another.
        u32 position = TEXT_TAG_POS_START;
        for (u32 i = 0; i < m_spans.Count(); ++i) {
            TextSpan &span = m_spans[i];
            if (span.spanType == SPAN_TYPE_SEPARATOR || span.spanType == SPAN_TYPE_MARKUP) {
                position = TEXT_TAG_POS_START;
                continue;
            }
            if (span.spanType == SPAN_TYPE_WORD) {
                position = TEXT_TAG_POS_AFTER_WORD;
                continue;
            }
            const wchar *nameFirst = span.first + 1;
            const wchar *nameEnd = span.last; // exclusive
            u32 length = (u32)(span.last - span.first) + 1;
            // A quoted tag carries its own text, so only the part through the first double quote
            // is hashed. For [pl:"mice"] the name is pl:" and for ["mice"] it is the double quote
            // alone.
            if (length > 3 && span.last[-1] == '"') {
                nameEnd = nameFirst;
                while (*nameEnd != '"') ++nameEnd;
                ++nameEnd;
            }
            // A lone "[" that nothing closes has first equal to last, which puts nameFirst one
            // past nameEnd. Without this line the length below would be negative and wrap to a
            // huge unsigned value.
            if (nameEnd < nameFirst) nameEnd = nameFirst;
            u32 hash = StrHashI(nameFirst, (u32)(nameEnd - nameFirst));
            const TextTag *tag = TextTagFind(hash, m_language, position);
            // A tag without a row for this language may still have an English one. The row found
            // keeps its own language, and LanguageStep goes by that, so TAG_THE in a German text
            // is written by the English rules.
            if (!tag && m_language != TEXT_LANGUAGE_ENGLISH)
                tag = TextTagFind(hash, TEXT_LANGUAGE_ENGLISH, position);
            if (!tag) {
                wchar shown[16];
                // At most 15 characters are copied, which leaves room for the zero in shown[16]. A
                // longer tag is cut short in the log.
                u32 chars = length < 15 ? length : 15;
                for (u32 k = 0; k < chars; ++k) shown[k] = span.first[k];
                shown[chars] = 0;
                LogPrintf(2, u"Invalid text fixup %s hash %u language %u position %u", shown, hash,
                          m_language, position);
                LogPrintf(2, u"in text string \"%s\"", m_input);
                // As a separator the tag is written out as it stands, brackets included, and the
                // helpers that read fixupData pass it by.
                span.spanType = SPAN_TYPE_SEPARATOR;
                continue;
            }
            span.fixupData = tag;
        }
    }

    // ---- helpers over spans
    u32 TagHashAt(u32 i) const {
        const TextSpan &span = m_spans[i];
        return span.spanType == SPAN_TYPE_FIXUP ? span.fixupData->hash : 0;
    }
    // Attribute searches end at the next article or break tag, so the gender and number of one
    // noun do not reach the article of another. Searches start beside the asking tag and not on
    // it, since an article would stop at itself.
    bool IsStop(u32 i) const {
        const TextSpan &span = m_spans[i];
        return span.spanType == SPAN_TYPE_FIXUP &&
               (span.fixupData->type == FIXUP_TYPE_BREAK || span.fixupData->type == FIXUP_TYPE_ARTICLE);
    }
    // Only the first character is tested, so "3" and "3rd" both count as numbers here.
    bool IsWordNotDigit(u32 i) const {
        const TextSpan &span = m_spans[i];
        return span.spanType == SPAN_TYPE_WORD && !(*span.first >= '0' && *span.first <= '9');
    }
    // A tag with the hash follows before the next stop.
    bool TagFollows(u32 tagIndex, u32 hash) const {
        for (u32 i = tagIndex + 1; i < m_spans.Count() && !IsStop(i); ++i) {
            if (TagHashAt(i) == hash) return true;
        }
        return false;
    }
    bool NoArticle(u32 i) const { return TagFollows(i, TAG_U); }
    bool Proper(u32 i) const { return TagFollows(i, TAG_PROPER); }

    // Looks ahead for the number of the noun behind an article; the first tag that decides wins,
    // and without one the noun is singular. TAG_PLUR counts only while no real word has passed:
    // behind "3" it speaks for the noun to come, but behind "box of 3" it belongs to a later noun
    // and the box stays singular.
    bool PluralAfter(u32 tagIndex) const {
        bool wordPassed = false;
        for (u32 i = tagIndex + 1; i < m_spans.Count() && !IsStop(i); ++i) {
            switch (TagHashAt(i)) {
            case TAG_SING: return false;
            case TAG_P:
            case TAG_PM:
            case TAG_PF:
            case TAG_PN: return true;
            case TAG_PLUR:
                if (!wordPassed) return true;
                break;
            default: break;
            }
            if (IsWordNotDigit(i)) wordPassed = true;
        }
        return false;
    }

    // The counterpart for endings, which stand behind their noun: the nearest number tag to the
    // left decides. TAG_PLUR counts here even with words in between, so in "3", TAG_PLUR, " cat",
    // TAG_S the search passes "cat", finds TAG_PLUR and the ending is written. For a tag at index
    // 0 the loop ends before it reads a span.
    bool PluralBefore(u32 tagIndex) const {
        for (u32 i = tagIndex; i-- > 0 && !IsStop(i);) {
            switch (TagHashAt(i)) {
            case TAG_SING: return false;
            case TAG_P:
            case TAG_PM:
            case TAG_PF:
            case TAG_PN:
            case TAG_PLUR: return true;
            default: break;
            }
        }
        return false;
    }

    // The first gender tag decides, and plural tags give their plain gender, as the callers have
    // already dealt with the plural. GENDER_N is also the answer when no tag is found, so a caller
    // cannot tell neuter from unknown; French writes a form for both genders in that case.
    Gender GenderAfter(u32 tagIndex) const {
        for (u32 i = tagIndex + 1; i < m_spans.Count() && !IsStop(i); ++i) {
            switch (TagHashAt(i)) {
            case TAG_F:
            case TAG_PF: return GENDER_F;
            case TAG_M:
            case TAG_PM: return GENDER_M;
            case TAG_N:
            case TAG_PN: return GENDER_N;
            default: break;
            }
        }
        return GENDER_N;
    }

    // Gives gender and number in one value for Italian and Spanish. The first gender tag is kept,
    // but the number follows the last tag that sets it, unlike in PluralAfter, where the first one
    // decides.
    Gender GenderNumberAfter(u32 tagIndex) const {
        bool found = false, plural = false, wordPassed = false;
        Gender gender = GENDER_N;
        for (u32 i = tagIndex + 1; i < m_spans.Count() && !IsStop(i); ++i) {
            u32 hash = TagHashAt(i);
            Gender g = GENDER_N;
            bool isGender = true;
            switch (hash) {
            case TAG_M: g = GENDER_M; break;
            case TAG_F: g = GENDER_F; break;
            case TAG_N: g = GENDER_N; break;
            case TAG_PM: g = GENDER_PM; break;
            case TAG_PF: g = GENDER_PF; break;
            case TAG_PN: g = GENDER_PN; break;
            default: isGender = false; break;
            }
            if (isGender && !found) {
                gender = g;
                found = true;
            }
            if (hash == TAG_P) plural = true;
            if (hash == TAG_SING) plural = false;
            if (hash == TAG_PLUR && !wordPassed) plural = true;
            if (IsWordNotDigit(i)) wordPassed = true;
        }
        // A gender tag that is already plural must not be raised again: GENDER_PM plus 3 would lie
        // outside the enum.
        if (plural && gender <= GENDER_N) gender = (Gender)(gender + GENDER_PM);
        return gender;
    }

    // The next word after the tag before a stop, or -1.
    int NextWord(u32 tagIndex) const {
        for (u32 i = tagIndex + 1; i < m_spans.Count() && !IsStop(i); ++i) {
            if (m_spans[i].spanType == SPAN_TYPE_WORD) return (int)i;
        }
        return -1;
    }
    // Separators and markup between the word and the tag are passed over, so a particle behind a
    // closing quote still finds its word.
    int PreviousWord(u32 tagIndex) const {
        for (u32 i = tagIndex; i-- > 0 && !IsStop(i);) {
            if (m_spans[i].spanType == SPAN_TYPE_WORD) return (int)i;
        }
        return -1;
    }
    // The 0 for a missing word matches no vowel, so callers that test the letter fall through to
    // their other forms.
    wchar NextWordFirstLower(u32 tagIndex) const {
        int word = NextWord(tagIndex);
        return word < 0 ? 0 : CharToLower(*m_spans[(u32)word].first);
    }

    // ---- output
    void Put(const char16_t *text) {
        for (; *text; ++text) m_out->Add(*text);
    }
    // Marks only the span directly behind the tag, and WritePlain then skips one space at its
    // start. One index is enough because Write goes through the spans in order and reaches the
    // marked one next. If another tag stands there, no space is dropped.
    void DropSpace(u32 tagIndex) { m_dropSpaceSpan = tagIndex + 1; }
    // Takes back the word just written so that a quoted form can replace it: with "3 mouse" in the
    // output, "3 " remains.
    void TrimWord() {
        while (m_out->Count() > m_base && IsWordChar(m_out->Top())) m_out->Truncate(m_out->Count() - 1);
    }
    // Writes the quoted text of ["text"], [pl:"text"] and [f:"text"] without its escapes.
    void PutQuoted(const TextSpan &span) {
        const wchar *p = span.first;
        while (p < span.last && *p != '"') ++p;
        const wchar *end = span.last - 1; // the closing double quote
        bool escaped = false;
        // Copies what lies between the first double quote and the closing one, so [pl:"mice"] adds
        // "mice". For ["] both are the same character, p starts beyond end and nothing is written.
        for (++p; p < end; ++p) {
            if (*p == '\\' && !escaped) {
                escaped = true;
                continue;
            }
            escaped = false;
            m_out->Add(*p);
        }
    }

    void WritePlain(u32 index) {
        const TextSpan &span = m_spans[index];
        const wchar *p = span.first;
        if (index == m_dropSpaceSpan && span.spanType == SPAN_TYPE_SEPARATOR && *p == ' ') ++p;
        for (; p <= span.last; ++p) {
            wchar c = *p;
            if (c == TERM_INTERMEDIATE || c == CONCAT_LITERAL) continue;
            // The first backslash is dropped and the character behind it is written as it is, so
            // two backslashes give one. A backslash at the very end of the input disappears.
            if (c == '\\' && !m_escapeNext) {
                m_escapeNext = true;
                continue;
            }
            m_escapeNext = false;
            m_out->Add(c);
        }
    }

    void Write() {
        for (u32 i = 0; i < m_spans.Count(); ++i) {
            const TextSpan &span = m_spans[i];
            if (span.spanType != SPAN_TYPE_FIXUP) {
                WritePlain(i);
                continue;
            }
            // Both steps see every tag, but one tag writes in at most one of them: the hashes
            // EscapeStep handles have rows for any language, which LanguageStep ignores. Attribute
            // and break tags write nothing in either and so vanish from the text.
            EscapeStep(i);
            LanguageStep(i);
        }
    }

    void EscapeStep(u32 i) {
        const TextSpan &span = m_spans[i];
        switch (span.fixupData->hash) {
        case TAG_RBRACKET: m_out->Add(']'); break;
        case TAG_LBRACKET: m_out->Add('['); break;
        case FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR: {
            // Looks back through the number for TAG_NOSEP. In "1", mark, "234", mark, "567" the
            // digits and marks are words and tags with no separator between them, so one TAG_NOSEP
            // directly in front of the number switches off each of its marks, while one before a
            // space does not reach it.
            for (u32 k = i; k-- > 0;) {
                if (m_spans[k].spanType == SPAN_TYPE_SEPARATOR || TagHashAt(k) == TAG_B) break;
                if (TagHashAt(k) == TAG_NOSEP) return;
            }
            bool dot = m_language == TEXT_LANGUAGE_FRENCH || m_language == TEXT_LANGUAGE_GERMAN ||
                       m_language == TEXT_LANGUAGE_ITALIAN || m_language == TEXT_LANGUAGE_SPANISH;
            m_out->Add(dot ? '.' : ',');
            break;
        }
        case TAG_QUOTE:
        case TAG_PL_QUOTE:
            // In the singular the tag writes nothing and the word before it stays. In the plural
            // "mouse" is taken back and the quoted "mice" takes its place.
            if (PluralBefore(i)) {
                TrimWord();
                PutQuoted(span);
            }
            break;
        case TAG_F_QUOTE: {
            // The caller's gender is only the default, with any value but 0 meaning feminine. The
            // first subject tag in the whole text overrides it, whether it stands before or behind
            // this tag, and stops are not respected.
            bool feminine = m_gender != 0;
            for (u32 k = 0; k < m_spans.Count(); ++k) {
                u32 hash = TagHashAt(k);
                if (hash == TAG_MASCULINE_SUBJECT || hash == TAG_FEMININE_SUBJECT) {
                    feminine = hash == TAG_FEMININE_SUBJECT;
                    break;
                }
            }
            if (feminine) {
                TrimWord();
                PutQuoted(span);
            }
            break;
        }
        default: break;
        }
    }

    void LanguageStep(u32 i) {
        const TextTag *tag = m_spans[i].fixupData;
        // The switch goes by the language of the table row and not by m_language, as the row may
        // come from the English fallback in Identify.
        switch (tag->language) {
        case TEXT_LANGUAGE_ENGLISH: English(i, tag->hash); break;
        case TEXT_LANGUAGE_KOREAN: Korean(i, tag->hash); break;
        case TEXT_LANGUAGE_FRENCH: French(i, tag->hash); break;
        case TEXT_LANGUAGE_GERMAN: German(i, tag->hash); break;
        case TEXT_LANGUAGE_ITALIAN: Italian(i, tag->hash); break;
        case TEXT_LANGUAGE_SPANISH: Spanish(i, tag->hash); break;
        default: break;
        }
    }

    void English(u32 i, u32 hash) {
        if (hash == TAG_S) {
            if (PluralBefore(i)) Put(u"s");
            return;
        }
        // Proper nouns take no article in English. The space behind the tag goes too, or the text
        // would keep a stray one in its place.
        if (NoArticle(i) || Proper(i)) {
            DropSpace(i);
            return;
        }
        if (hash == TAG_THE) {
            Put(u"the");
        } else if (hash == TAG_AN) {
            int word = NextWord(i);
            wchar c = NextWordFirstLower(i);
            if (word < 0) {
                Put(u"a(n)");
            } else if (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == '8') {
                Put(u"an");
            } else {
                Put(u"a");
            }
        }
    }

    void French(u32 i, u32 hash) {
        switch (hash) {
        case TAG_S:
            if (PluralBefore(i)) Put(u"s");
            return;
        case TAG_X:
            if (PluralBefore(i)) Put(u"x");
            return;
        case TAG_AL:
            // The plural of "-al" is "-aux": the 'l' gives way to "ux" after the word's own 'a'.
            if (PluralBefore(i) && m_out->Count() > m_base && m_out->Top() == 'l') {
                m_out->Truncate(m_out->Count() - 1);
                Put(u"ux");
            }
            return;
        case TAG_UN:
            if (NoArticle(i)) {
                DropSpace(i);
                return;
            }
            // A proper noun takes the definite article even where the text asks for the indefinite
            // one.
            if (Proper(i)) {
                FrenchDefinite(i);
                return;
            }
            if (PluralAfter(i)) {
                Put(u"des");
                return;
            }
            switch (GenderAfter(i)) {
            case GENDER_M: Put(u"un"); break;
            case GENDER_F: Put(u"une"); break;
            default: Put(u"un(e)"); break;
            }
            return;
        case TAG_LE: FrenchDefinite(i); return;
        default: return;
        }
    }

    void FrenchDefinite(u32 i) {
        if (NoArticle(i)) {
            DropSpace(i);
            return;
        }
        // The plural comes before the vowel test because "les" is not shortened: "les amis", but
        // "l'ami".
        if (PluralAfter(i)) {
            Put(u"les");
            return;
        }
        // The vowel is tested before the gender since "l'" serves both, so a noun without a gender
        // tag still gets a definite form here. The space is dropped to join the two: TAG_LE and "
        // ami" give "l'ami".
        wchar c = NextWordFirstLower(i);
        if (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y') {
            Put(u"l'");
            DropSpace(i);
            return;
        }
        switch (GenderAfter(i)) {
        case GENDER_M: Put(u"le"); break;
        case GENDER_F: Put(u"la"); break;
        default: Put(u"le(la)"); break;
        }
    }

    void German(u32 i, u32 hash) {
        switch (hash) {
        case TAG_E:
            if (PluralBefore(i)) Put(u"e");
            return;
        case TAG_S:
            if (PluralBefore(i)) Put(u"s");
            return;
        case TAG_EN:
            if (PluralBefore(i)) Put(u"en");
            return;
        case TAG_ER:
            if (PluralBefore(i)) Put(u"er");
            return;
        // TAG_N arrives here only through its German plural row. As a gender attribute it has a
        // row for any language and LanguageStep passes it by.
        case TAG_N:
            if (PluralBefore(i)) Put(u"n");
            return;
        default: break;
        }
        // Articles: plural, m, f, n forms; the indefinite ones fall back to a definite one for proper
        // nouns and write nothing in the plural.
        struct Article {
            u32 hash;
            u32 properAs;           // 0: no proper test
            const char16_t *plural; // null: nothing and drop-space
            const char16_t *m;
            const char16_t *f;
            const char16_t *n;
        };
        static constexpr Article articles[] = {
            {TAG_DER, 0, u"die", u"der", u"die", u"das"},
            {TAG_DEN, 0, u"die", u"den", u"die", u"das"},
            {TAG_DEM, 0, u"den", u"dem", u"der", u"dem"},
            {TAG_DES, 0, u"der", u"des", u"der", u"des"},
            {TAG_EIN, TAG_DER, nullptr, u"ein", u"eine", u"ein"},
            {TAG_EINEN, TAG_DEN, nullptr, u"einen", u"eine", u"ein"},
            {TAG_EINEM, TAG_DEM, nullptr, u"einem", u"einer", u"einem"},
            {TAG_EINES, TAG_DES, nullptr, u"eines", u"einer", u"eines"},
        };
        const Article *article = nullptr;
        for (const Article &a : articles) {
            if (a.hash == hash) article = &a;
        }
        if (!article) return;
        if (NoArticle(i)) {
            DropSpace(i);
            return;
        }
        // This swap must come before the plural test: TAG_EIN has no plural form, but a proper
        // noun in the plural gets "die" from TAG_DER. With a feminine proper noun, TAG_EINEM goes
        // to TAG_DEM and writes "der" instead of "einer".
        if (article->properAs && Proper(i)) {
            for (const Article &a : articles) {
                // The loop goes on after the swap and reads properAs from the new row. That is 0
                // in the definite rows and matches no hash, so the row is not changed a second
                // time.
                if (a.hash == article->properAs) article = &a;
            }
        }
        if (PluralAfter(i)) {
            if (article->plural) {
                Put(article->plural);
            } else {
                DropSpace(i);
            }
            return;
        }
        switch (GenderAfter(i)) {
        case GENDER_M: Put(article->m); break;
        case GENDER_F: Put(article->f); break;
        default: Put(article->n); break;
        }
    }

    // The class of the next word's first sound picks the table row in Italian. SOUND_SPECIAL is
    // for the words that take "uno" and "lo"; SOUND_NONE means that no word follows.
    enum SoundClass { SOUND_NONE, SOUND_CONSONANT, SOUND_VOWEL, SOUND_SPECIAL };

    SoundClass ItalianSound(u32 i) const {
        int word = NextWord(i);
        if (word < 0) return SOUND_NONE;
        const TextSpan &span = m_spans[(u32)word];
        wchar c1 = CharToLower(span.first[0]);
        // A word of one letter has no second character, so c2 is 0 and v2 false, and nothing
        // behind the span is read.
        wchar c2 = span.first < span.last ? CharToLower(span.first[1]) : 0;
        bool v2 = c2 && IsVowel(c2);
        if (IsVowel(c1) || c1 == 'h' || c1 == 'y') {
            // An 'i' before another vowel is special, as in "lo iato", while "isola" has an 's'
            // there and counts as a vowel: "l'isola". The letters 'h' and 'y' go with the vowels,
            // as in "l'hotel".
            return (c1 == 'i' || c1 == 0xEC || c1 == 0xEF) && v2 ? SOUND_SPECIAL : SOUND_VOWEL;
        }
        // These starts take "lo": "lo gnomo", "lo psicologo", "lo zio". An 's' belongs here only
        // when no vowel follows, so "studente" is special and "sale" is a plain consonant.
        if ((c1 == 'g' && c2 == 'n') || (c1 == 'p' && (c2 == 'n' || c2 == 's')) || (c1 == 's' && !v2) ||
            c1 == 'x' || c1 == 'z')
            return SOUND_SPECIAL;
        return SOUND_CONSONANT;
    }

    void Italian(u32 i, u32 hash) {
        const char16_t *ending = nullptr;
        switch (hash) {
        case TAG_E: ending = u"e"; break;
        case TAG_A: ending = u"a"; break;
        case TAG_I: ending = u"i"; break;
        case TAG_HI: ending = u"hi"; break;
        case TAG_UNDERSCORE: ending = u""; break;
        default: break;
        }
        if (ending) {
            // Italian endings replace the final vowel instead of being added: "gatto" with TAG_I
            // becomes "gatti", and "lago" with TAG_HI becomes "laghi". A word that ends in another
            // letter stays as it is.
            if (PluralBefore(i) && m_out->Count() > m_base && IsVowel(m_out->Top())) {
                m_out->Truncate(m_out->Count() - 1);
                Put(ending);
            }
            return;
        }
        if (hash != TAG_UN && hash != TAG_IL) return;
        if (NoArticle(i)) {
            DropSpace(i);
            return;
        }
        bool definite = hash == TAG_IL || Proper(i);
        SoundClass sound = ItalianSound(i);
        // Without a following word there is no sound to choose by, so no article is written and
        // the space behind the tag stays.
        if (sound == SOUND_NONE) return;
        Gender gender = GenderNumberAfter(i);
        // Columns: m, n and pn; f; pm; pf.
        u32 column = gender == GENDER_F ? 1 : gender == GENDER_PM ? 2 : gender == GENDER_PF ? 3 : 0;
        struct Row {
            const char16_t *forms[4];
            bool dropSpace[4];
        };
        static constexpr Row indefinite[3] = {
            {{u"un", u"una", u"dei", u"delle"}, {false, false, false, false}},
            {{u"un", u"un'", u"degli", u"delle"}, {false, true, false, false}},
            {{u"uno", u"una", u"degli", u"delle"}, {false, false, false, false}},
        };
        static constexpr Row definiteRows[3] = {
            {{u"il", u"la", u"i", u"le"}, {false, false, false, false}},
            {{u"l'", u"l'", u"gli", u"le"}, {true, true, false, false}},
            {{u"lo", u"la", u"gli", u"le"}, {false, false, false, false}},
        };
        // For TAG_IL before "isola" with TAG_F, the sound gives row 1 and the gender column 1:
        // "l'" with the space dropped, so "l'isola". For "studenti" with TAG_PM it is row 2 and
        // column 2, which gives "gli" and keeps the space.
        u32 row = sound == SOUND_CONSONANT ? 0 : sound == SOUND_VOWEL ? 1 : 2;
        const Row &r = definite ? definiteRows[row] : indefinite[row];
        Put(r.forms[column]);
        if (r.dropSpace[column]) DropSpace(i);
    }

    void Spanish(u32 i, u32 hash) {
        if (hash == TAG_S || hash == TAG_ES) {
            if (PluralBefore(i)) Put(hash == TAG_S ? u"s" : u"es");
            return;
        }
        if (hash != TAG_UN && hash != TAG_EL) return;
        if (NoArticle(i)) {
            DropSpace(i);
            return;
        }
        // As in Italian, a proper noun turns TAG_UN into the definite article.
        bool definite = hash == TAG_EL || Proper(i);
        // TAG_F followed by TAG_P gives GENDER_PF, so TAG_UN writes "unas" and TAG_EL "las". A
        // noun without gender and number tags takes the default, "un" or "el".
        switch (GenderNumberAfter(i)) {
        case GENDER_F: Put(definite ? u"la" : u"una"); break;
        case GENDER_PF: Put(definite ? u"las" : u"unas"); break;
        case GENDER_PM: Put(definite ? u"los" : u"unos"); break;
        default: Put(definite ? u"el" : u"un"); break;
        }
    }

    // The particle's form depends on whether the word before it ends in a consonant. Only the last
    // character of that word is examined; if it is neither a Hangul syllable nor a digit, or there
    // is no word, the form that shows both choices is written.
    void Korean(u32 i, u32 hash) {
        struct Particle {
            u32 hash;
            const char16_t *withFinal;
            const char16_t *withoutFinal;
            const char16_t *undetermined;
        };
        static constexpr Particle particles[] = {
            {TAG_KO_I_GA, u"이", u"가", u"이(가)"},      {TAG_KO_EUN_NEUN, u"은", u"는", u"은(는)"},
            {TAG_KO_EUL_REUL, u"을", u"를", u"을(를)"},  {TAG_KO_GWA_WA, u"과", u"와", u"과(와)"},
            {TAG_KO_EURO_RO, u"으로", u"로", u"(으)로"},
        };
        const Particle *particle = nullptr;
        for (const Particle &p : particles) {
            if (p.hash == hash) particle = &p;
        }
        if (!particle) return;
        int word = PreviousWord(i);
        int final = -1; // -1 undetermined, 0 no final consonant, 1 final consonant
        if (word >= 0) {
            wchar c = *m_spans[(u32)word].last;
            if (c >= 0xAC00 && c <= 0xD7A3) {
                // Unicode orders the Hangul syllables in groups of 28 that differ only in the
                // final consonant, and the first of each group has none. 가 (0xAC00) leaves 0 and
                // has no final; 검 (0xAC80) is 128 above it, leaves 16 and has one.
                final = (c - 0xAC00) % 28 ? 1 : 0;
            } else if (c >= '0' && c <= '9') {
                // Digits are judged by how they are read in Korean: 2, 4, 5 and 9 (이, 사, 오, 구) end
                // in a vowel, the others in a consonant.
                final = (c == '2' || c == '4' || c == '5' || c == '9') ? 0 : 1;
            }
        }
        Put(final < 0 ? particle->undetermined : final ? particle->withFinal : particle->withoutFinal);
    }
};

} // namespace

// Returns the first row that fits hash, language and position, or null. The search by halves ends
// at the first row whose hash is not below the one wanted, and the walk from there covers the rows
// that share it, so their order in the table decides when several fit. ANY matches on either side,
// in the row or in the argument. The row is part of a constant table and stays valid.
const TextTag *TextTagFind(u32 hash, u32 language, u32 position) {
    u32 lo = 0, hi = TAG_COUNT;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (s_tags[mid].hash < hash) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // For a hash above the last row lo equals TAG_COUNT, so the bound must be tested before the
    // row is read.
    for (u32 i = lo; i < TAG_COUNT && s_tags[i].hash == hash; ++i) {
        const TextTag &tag = s_tags[i];
        bool languageFits = tag.language == language || tag.language == ANY || language == ANY;
        bool positionFits =
            tag.position == position || tag.position == TEXT_TAG_POS_ANY || position == TEXT_TAG_POS_ANY;
        if (languageFits && positionFits) return &tag;
    }
    return nullptr;
}

// Reads through the pointer, so a null result of TextTagFind must be sorted out before the call.
u32 TextTagGetHash(const TextTag *tag) {
    return tag->hash;
}

// Appends the finished text to output and leaves what is already there. The context's span array
// must be empty on entry and is empty again on return. gender matters only to TAG_F_QUOTE, and
// only where the text has no subject tag of its own.
void TextFixup(TextContext *context, TArray<wchar> *output, const wchar *expanded, u32 language, u32 gender) {
    Fixup fixup(context, output, expanded, language, gender);
    fixup.Run();
}
