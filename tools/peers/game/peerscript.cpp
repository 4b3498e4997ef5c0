/*
 * Reads a peer script into checked steps and later expands those steps into the actions a session
 * runs. Parsing has two passes: the first flattens includes and comments into a list of indented
 * lines, the second builds steps from the indentation and checks the values of message lines
 * against the message table. Expansion walks the same field definitions again, this time with the
 * session's variables and the answered message, and makes real values. Steps keep pointers into
 * the table, so the table has to outlive the script. Errors found while parsing carry file and
 * line, and expansion reports none.
 */
#include "tools/peers/game/peerscript.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

// Bounds a single repeat. Nested repeats multiply, so kMaxExpandedSteps bounds the product as
// well.
constexpr uint32_t kMaxRepeat = 100000;
// Besides keeping nesting readable, this is what ends a file that includes itself.
constexpr uint32_t kMaxIncludeDepth = 8;
constexpr uint32_t kMaxWanderers = 4096;
// The most lines a script's repeats may come to, at the start or in one answer.
constexpr uint64_t kMaxExpandedSteps = 100000;

// Counts the lines a list comes to once its repeats are unrolled. An if counts as though it held,
// so the result is an upper bound. A delay in front of a line becomes an action of its own that is
// not counted here.
uint64_t ExpandedSize(const std::vector<ScriptStep> &steps) {
    uint64_t size = 0;
    for (const ScriptStep &step : steps) {
        uint64_t one = step.kind == ScriptStep::kRepeat ? step.count * ExpandedSize(step.body)
                       : step.kind == ScriptStep::kIf   ? ExpandedSize(step.body)
                                                        : 1;
        size += one;
        // Stopping at the limit plus one keeps the product above from overflowing: a repeat of
        // 100000 times at most 100001 fits 64 bits easily. A repeat of 1000 inside a repeat of
        // 1000 would be 1000000 and is returned as 100001.
        if (size > kMaxExpandedSteps) return kMaxExpandedSteps + 1;
    }
    return size;
}

// Repeat bodies are not searched, because Step refuses a world inside a repeat. Worlds in two
// different ifs count as two, even when only one of the ifs could hold.
uint32_t WorldCount(const std::vector<ScriptStep> &steps) {
    uint32_t count = 0;
    for (const ScriptStep &step : steps)
        count += step.kind == ScriptStep::kWorld ? 1
                 : step.kind == ScriptStep::kIf  ? WorldCount(step.body)
                                                 : 0;
    return count;
}

// Coded text words: a literal part runs from its start word to the end word, as does a text parameter from
// its parameter word.
constexpr char16_t kCodedLiteral = 3;
// LiteralWords turns characters below 10 into spaces, so a text cannot contain this word and end
// its own literal early.
constexpr char16_t kCodedEnd = 1;
constexpr char16_t kCodedValueBase = 0x100;               // the value word of the number 0
constexpr char16_t kCodedTextParam = kCodedValueBase + 7; // the first text parameter
constexpr uint32_t kStringText = 8; // the string that shows its first text parameter whole

// Floats travel as plain 32-bit words, so a field takes 1.0 as 0x3F800000 through the same path as
// an integer. The copy keeps the bits, where a cast would convert the value.
uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// The first byte tells how many more belong to the character, and each of those adds six bits. E2
// 82 AC starts as 2, becomes 0x82 and ends as 0x20AC. A sequence cut off by the end of the text
// uses the bytes it has.
std::u16string Utf16(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = (uint8_t)utf8[i];
        uint32_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c = extra == 3 ? c & 7 : extra == 2 ? c & 15 : extra == 1 ? c & 31 : c;
        ++i;
        for (uint32_t k = 0; k < extra && i < utf8.size(); ++k, ++i) c = c << 6 | ((uint8_t)utf8[i] & 63);
        // Characters above 0xFFFF take two units. 0x1F600 less 0x10000 is 0xF600, whose upper bits
        // give 0xD83D and lower ten bits 0xDE00. Such a character therefore counts twice against a
        // string field's limit.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back((char16_t)(0xD800 + (c >> 10)));
            out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back((char16_t)c);
        }
    }
    return out;
}

// The -1 doubles as the stop sign for ValueReader::Hex, which reads digits until it meets one.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (char &c : text) c = (char)tolower((unsigned char)c);
    return text;
}

// A line's values, read one after the other.
class ValueReader {
public:
    explicit ValueReader(const std::string &text) : m_text(text) {}

    // Skips spaces first, so trailing blanks do not count as another value.
    bool AtEnd() {
        Skip();
        return m_at >= m_text.size();
    }
    // The next plain word (up to a space).
    std::string Word() {
        // Gives an empty string at the end of the line, which callers have to test for. Unlike
        // Scalar it does not stop at brackets.
        Skip();
        size_t start = m_at;
        while (m_at < m_text.size() && !isspace((unsigned char)m_text[m_at])) ++m_at;
        return m_text.substr(start, m_at - start);
    }
    // Chooses the form by the first characters and reads exactly one value, which may be a whole
    // array or item list. It fills the atom without clearing it, so callers pass a fresh one. On
    // failure error holds the reason without the line; the parser puts that in front.
    bool Value(ScriptAtom *atom, std::string *error) {
        Skip();
        if (m_at >= m_text.size()) return Fail(error, "a value is missing");
        char c = m_text[m_at];
        if (c == '"') {
            atom->kind = ScriptAtom::kText;
            return Quoted(&atom->text, error);
        }
        if (!m_text.compare(m_at, 7, "coded:\"")) {
            // Moves onto the opening quote, not past it, because Quoted steps over one character
            // itself.
            m_at += 6;
            std::u16string text;
            if (!Quoted(&text, error)) return false;
            atom->kind = ScriptAtom::kText;
            atom->text = GameCodedLiteral(text);
            return true;
        }
        if (!m_text.compare(m_at, 6, "line:\"")) {
            m_at += 5;
            std::u16string text;
            if (!Quoted(&text, error)) return false;
            atom->kind = ScriptAtom::kText;
            atom->text = GameCodedChatLine(text);
            return true;
        }
        if (!m_text.compare(m_at, 2, "x:")) {
            m_at += 2;
            atom->kind = ScriptAtom::kBytes;
            return Hex(&atom->bytes, error);
        }
        if (c == '[') return Array(atom, error);
        if (c == '{') return Items(atom, error);
        return Scalar(atom, error);
    }

private:
    // Held by reference: the text must outlive the reader and stay unchanged while it reads.
    const std::string &m_text;
    size_t m_at = 0;

    static bool Fail(std::string *error, const std::string &why) {
        *error = why;
        return false;
    }
    void Skip() {
        while (m_at < m_text.size() && isspace((unsigned char)m_text[m_at])) ++m_at;
    }
    // Expects the reader on the opening quote and leaves it behind the closing one. Bytes are
    // collected first and converted together, so a character of several bytes is never split.
    bool Quoted(std::u16string *out, std::string *error) {
        ++m_at; // the opening quote
        std::string utf8;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            // \n is a line break and any other escaped character stands for itself, which is how a
            // quote or a backslash gets into a text.
            if (c == '\\' && m_at < m_text.size()) {
                char e = m_text[m_at++];
                c = e == 'n' ? '\n' : e;
            }
            utf8 += c;
        }
        if (m_at >= m_text.size()) return Fail(error, "a text without its closing quote");
        ++m_at;
        *out = Utf16(utf8);
        return true;
    }
    // Takes the longest run of hexadecimal digits and leaves what follows for the next value.
    // x:0A1 has three digits and is refused, as is x: with none.
    bool Hex(std::vector<uint8_t> *out, std::string *error) {
        size_t start = m_at;
        while (m_at < m_text.size() && HexValue(m_text[m_at]) >= 0) ++m_at;
        size_t digits = m_at - start;
        if (!digits || digits % 2) return Fail(error, "x: wants an even number of hexadecimal digits");
        for (size_t k = start; k < m_at; k += 2)
            out->push_back((uint8_t)(HexValue(m_text[k]) << 4 | HexValue(m_text[k + 1])));
        return true;
    }
    // A number, a float, a variable or an answered field, up to a space or a closing bracket.
    bool Scalar(ScriptAtom *atom, std::string *error) {
        // Stopping at brackets lets [1 2] and (3 4) be written without spaces before the closing
        // sign.
        size_t start = m_at;
        while (m_at < m_text.size() && !isspace((unsigned char)m_text[m_at]) &&
               !strchr("[]{}()", m_text[m_at]))
            ++m_at;
        std::string token = m_text.substr(start, m_at - start);
        // Value has already skipped spaces and checked for the end, so an empty token means the
        // reader stands on a character that ends one, such as a stray ')'.
        if (token.empty()) return Fail(error, std::string("unexpected '") + m_text[m_at] + "'");
        if (token[0] == '$') return Variable(token, atom, error);
        atom->kind = ScriptAtom::kWord;
        std::string lower = Lower(token);
        // Hexadecimal is decided first, since 0x1E contains an 'e' and would otherwise be taken
        // for a float.
        bool hex = !lower.compare(0, 2, "0x") || !lower.compare(0, 3, "-0x");
        // The spelling alone decides the kind: 2 gives the word 2, while 2.0 gives 0x40000000. A
        // float field therefore needs the point even for a whole number.
        bool isFloat = !hex && (lower.find_first_of(".e") != std::string::npos || lower == "inf" ||
                                lower == "-inf" || lower == "nan");
        if (isFloat) {
            char *end = nullptr;
            float value = strtof(token.c_str(), &end);
            if (!end || *end) return Fail(error, "not a number: " + token);
            atom->word = FloatBits(value);
            return true;
        }
        // The sign is taken off by hand and a digit must follow it, so "--5" and "+5" are refused
        // rather than left to strtoull.
        bool negative = token[0] == '-';
        const char *digits = token.c_str() + (negative ? 1 : 0);
        if (!*digits || !isdigit((unsigned char)*digits)) return Fail(error, "not a number: " + token);
        char *end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        // Base 0 takes decimal, 0x and octal, so 010 is 8.
        unsigned long long value = strtoull(digits, &end, 0);
        if (*end || errno || value > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return Fail(error, "not a 32-bit number: " + token);
        // A negative number becomes its two's complement: -1 is 0xFFFFFFFF, and the lowest
        // accepted, -2147483648, is 0x80000000.
        atom->word = negative ? (uint32_t)(0 - (uint32_t)value) : (uint32_t)value;
        return true;
    }
    // Named variables are kept by name and get their value in WordOf when the script is expanded.
    // $N and $N.K refer to the answered message, and whether that message has such a field is not
    // known here.
    bool Variable(const std::string &token, ScriptAtom *atom, std::string *error) {
        std::string name = token.substr(1);
        if (name == "player" || name == "agent" || name == "map" || name == "time") {
            atom->kind = ScriptAtom::kVar;
            atom->var = name;
            return true;
        }
        size_t dot = name.find('.');
        std::string number = name.substr(0, dot);
        // At most three digits, checked before std::stoul, so the conversion can neither throw nor
        // overflow.
        if (number.empty() || number.size() > 3 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return Fail(error, "unknown variable: " + token);
        atom->kind = ScriptAtom::kField;
        atom->field = (uint32_t)std::stoul(number);
        atom->wholeField = dot == std::string::npos;
        if (!atom->wholeField) {
            // K is a single digit counted from 0, while N counts from 1: $2.1 is the second word
            // of the second field.
            std::string part = name.substr(dot + 1);
            if (part.empty() || part.size() > 1 || !isdigit((unsigned char)part[0]))
                return Fail(error, "unknown variable: " + token);
            atom->part = (uint32_t)(part[0] - '0');
        }
        if (!atom->field) return Fail(error, "fields count from $1");
        return true;
    }
    // Reads up to the matching ']'. An empty [] is allowed and gives a count of 0.
    bool Array(ScriptAtom *atom, std::string *error) {
        ++m_at;
        atom->kind = ScriptAtom::kArray;
        for (;;) {
            Skip();
            if (m_at >= m_text.size()) return Fail(error, "an array without its ']'");
            if (m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            ScriptAtom element;
            if (!Value(&element, error)) return false;
            if (element.kind == ScriptAtom::kBytes) {
                // Catches numbers or other bytes before the x:, and the test further down catches
                // numbers after it. Together they make an array either all elements or all raw
                // bytes, which Walk relies on when it counts.
                if (!atom->elements.empty() || !atom->bytes.empty())
                    return Fail(error, "x: stands alone in an array");
                atom->bytes = element.bytes;
                continue;
            }
            // A whole $N is refused because ExpandFields does not go into arrays and so would not
            // split it into words. Inside brackets it has to be $N.K.
            if (element.kind != ScriptAtom::kWord && element.kind != ScriptAtom::kVar &&
                !(element.kind == ScriptAtom::kField && !element.wholeField))
                return Fail(error, "an array holds numbers");
            if (!atom->bytes.empty()) return Fail(error, "x: stands alone in an array");
            atom->elements.push_back(element);
        }
    }
    // Reads {(1 2) (3 4)} as two items of two values each. Values go through Value again, so an
    // item may hold texts, arrays and further item lists.
    bool Items(ScriptAtom *atom, std::string *error) {
        ++m_at;
        atom->kind = ScriptAtom::kItems;
        for (;;) {
            Skip();
            if (m_at >= m_text.size()) return Fail(error, "items without their '}'");
            char c = m_text[m_at++];
            if (c == '}') return true;
            if (c != '(') return Fail(error, "an item starts with '('");
            std::vector<ScriptAtom> item;
            for (;;) {
                Skip();
                if (m_at >= m_text.size()) return Fail(error, "an item without its ')'");
                if (m_text[m_at] == ')') {
                    ++m_at;
                    break;
                }
                ScriptAtom value;
                if (!Value(&value, error)) return false;
                item.push_back(std::move(value));
            }
            atom->items.push_back(std::move(item));
        }
    }
};

// A whole $N is no word: ExpandFields has already split those that name word fields, so the ones
// left stand for a text or bytes.
bool IsWordKind(const ScriptAtom &atom) {
    return atom.kind == ScriptAtom::kWord || atom.kind == ScriptAtom::kVar ||
           (atom.kind == ScriptAtom::kField && !atom.wholeField);
}

uint32_t WordsOf(uint32_t type) {
    // The number of a vector type is used directly as its count of words; only kDword needs its
    // own case.
    return type == kDword ? 1 : type;
}

// A word of an answered message, or 0 when it has none there.
uint32_t AnsweredWord(const ScriptEnv &env, uint32_t field, uint32_t part) {
    // Fields count from 1 and parts from 0. Testing for field 0 keeps the index below from
    // wrapping around.
    if (!env.answered || field == 0 || field > env.answered->fields.size()) return 0;
    const Value &value = env.answered->fields[field - 1];
    return part < value.ints.size() ? value.ints[part] : 0;
}

uint32_t WordOf(const ScriptAtom &atom, const ScriptEnv &env) {
    switch (atom.kind) {
    case ScriptAtom::kWord: return atom.word;
    case ScriptAtom::kVar:
        return atom.var == "player"  ? env.player
               : atom.var == "agent" ? env.agent
               : atom.var == "map"   ? env.map
                                     : env.time;
    // The message that arrived may be shorter than its definition allows, and then this gives 0
    // instead of failing.
    case ScriptAtom::kField: return AnsweredWord(env, atom.field, atom.part);
    default: return 0;
    }
}

// An if's comparison of an answered word with its number, unsigned.
bool Holds(uint32_t word, const std::string &op, uint32_t bound) {
    // Negative bounds are large numbers here: -1 is 0xFFFFFFFF, so a word of 5 is less than -1.
    if (op == "<") return word < bound;
    if (op == "<=") return word <= bound;
    if (op == ">") return word > bound;
    if (op == ">=") return word >= bound;
    if (op == "==") return word == bound;
    // Step lets six operators through, so what is left here is "!=".
    return word != bound;
}

// Whether a number written in the script fits a field of the width; negative numbers as two's complement.
bool Fits(const ScriptAtom &atom, uint32_t bytes) {
    // Variables and answered words pass unchecked, since their value is unknown while parsing.
    // Leaving at four bytes also avoids a shift by 32 below.
    if (atom.kind != ScriptAtom::kWord || bytes >= 4) return true;
    uint32_t limit = 1u << (8 * bytes);
    // For one byte the limit is 256: 0 to 255 pass, and so do 0xFFFFFF80 and above, which are -128
    // to -1. -129 is 0xFFFFFF7F and is refused.
    return atom.word < limit || atom.word >= 0u - limit / 2;
}

// $N of a word field stands for each of its words; the answered definition says how many.
bool ExpandFields(const std::vector<ScriptAtom> &in, const MessageDef *answered, std::vector<ScriptAtom> *out,
                  std::string *error) {
    // Runs while parsing, before Walk, so that Walk finds one atom per word. $2 naming a field of
    // type kVector2 becomes $2.0 $2.1, while text and byte fields stay a single whole atom.
    // Messages, not values, are looked at here: only the definition is known.
    for (const ScriptAtom &atom : in) {
        ScriptAtom copy = atom;
        // Items hold atoms of their own, which need the same replacement before Walk sees them.
        for (auto &item : copy.items) {
            std::vector<ScriptAtom> expanded;
            if (!ExpandFields(item, answered, &expanded, error)) return false;
            item = expanded;
        }
        if (atom.kind != ScriptAtom::kField) {
            out->push_back(copy);
            continue;
        }
        // Lines outside an "on" block are parsed with no answered definition and end up here if
        // they use $N.
        if (!answered) {
            *error = "$" + std::to_string(atom.field) + " outside an answer";
            return false;
        }
        if (atom.field > answered->fields.size()) {
            *error = "the answered message has no field " + std::to_string(atom.field);
            return false;
        }
        uint32_t type = FieldTypeOf(answered->fields[atom.field - 1]);
        bool words = type <= kVector3 || type == kInteger || type == kIntegerAlt;
        uint32_t count = type <= kVector3 ? WordsOf(type) : 1;
        if (!atom.wholeField) {
            if (!words || atom.part >= count) {
                *error = "the answered field " + std::to_string(atom.field) + " has no word " +
                         std::to_string(atom.part);
                return false;
            }
            out->push_back(copy);
            continue;
        }
        if (!words) {
            if (type != kString && type != kBytes && type != kBytesAlt) {
                *error = "$" + std::to_string(atom.field) + " names a field that cannot be copied";
                return false;
            }
            out->push_back(copy);
            continue;
        }
        for (uint32_t k = 0; k < count; ++k) {
            ScriptAtom part = copy;
            part.wholeField = false;
            part.part = k;
            out->push_back(part);
        }
    }
    return true;
}

// Walks fields [first, end) with the atoms from *at: checks them (values null) or makes the values.
bool Walk(const std::vector<uint32_t> &fields, size_t first, const std::vector<ScriptAtom> &atoms, size_t *at,
          const MessageDef *answered, const ScriptEnv *env, std::vector<Value> *values, std::string *error) {
    // Works in two modes. The parser passes neither env nor values and gets only the checks;
    // Expand passes both and gets the message's fields. The two must be null or set together,
    // because the code tests env before it writes to values. *at is left behind the last atom
    // used, so the caller can tell whether values are left over. Running out of atoms gives null
    // and fails like an atom of the wrong kind.
    auto take = [&]() -> const ScriptAtom * { return *at < atoms.size() ? &atoms[(*at)++] : nullptr; };
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    for (size_t i = first; i < fields.size(); ++i) {
        uint32_t word = fields[i];
        uint32_t type = FieldTypeOf(word), count = FieldCountOf(word);
        std::string where = "field " + std::to_string(i + 1) + ": ";
        Value value;
        switch (type) {
        case kDword:
        case kVector1:
        case kVector2:
        case kVector3:
            // A vector takes one atom per word, written side by side without brackets.
            for (uint32_t w = 0; w < WordsOf(type); ++w) {
                const ScriptAtom *atom = take();
                if (!atom || !IsWordKind(*atom))
                    return fail(where + "wants " + std::to_string(WordsOf(type)) + " numbers");
                if (env) value.ints.push_back(WordOf(*atom, *env));
            }
            break;
        case kInteger:
        case kIntegerAlt: {
            const ScriptAtom *atom = take();
            if (!atom || !IsWordKind(*atom)) return fail(where + "wants a number");
            // For an integer field the count in the field word is its width in bytes.
            if (!Fits(*atom, count))
                return fail(where + "the number does not fit " + std::to_string(count) + " bytes");
            if (env) value.ints.push_back(WordOf(*atom, *env));
            break;
        }
        case kBytes:
        case kBytesAlt: {
            const ScriptAtom *atom = take();
            bool copied = atom && atom->kind == ScriptAtom::kField && atom->wholeField;
            if (!atom || (atom->kind != ScriptAtom::kBytes && !copied)) return fail(where + "wants x:HEX");
            // Only bytes written in the script can be measured here; the length of copied ones is
            // known when the message arrives.
            if (!copied && atom->bytes.size() > count)
                return fail(where + "more than " + std::to_string(count) + " bytes");
            if (env) {
                value.bytes = atom->bytes;
                if (copied && env->answered && atom->field <= env->answered->fields.size())
                    value.bytes = env->answered->fields[atom->field - 1].bytes;
                // The value always gets exactly the field's size: x:0102 in a field of four
                // becomes 01 02 00 00, and a longer copy is cut.
                value.bytes.resize(count);
            }
            break;
        }
        case kString: {
            const ScriptAtom *atom = take();
            bool copied = atom && atom->kind == ScriptAtom::kField && atom->wholeField;
            if (!atom || (atom->kind != ScriptAtom::kText && !copied)) return fail(where + "wants a text");
            // One unit of the field's count is kept back, so a count of 8 takes 7 units. Coded
            // texts are measured with their extra words: coded:"Hi" is 5 units long.
            if (!copied && atom->text.size() >= count)
                return fail(where + "a text of at most " + std::to_string(count - 1) + " characters");
            if (env) {
                value.text = atom->text;
                if (copied && env->answered && atom->field <= env->answered->fields.size())
                    value.text = env->answered->fields[atom->field - 1].text;
                // A copied text was not measured while parsing, so it is cut to the limit here
                // instead of refused.
                if (value.text.size() >= count) value.text.resize(count - 1);
            }
            break;
        }
        case kCount: {
            const ScriptAtom *atom = take();
            // One [..] fills two fields, this count and the data field behind it, so the script
            // cannot write a count that disagrees with its data.
            if (!atom || atom->kind != ScriptAtom::kArray) return fail(where + "wants [..]");
            if (i + 1 >= fields.size() ||
                (FieldTypeOf(fields[i + 1]) != kVarBytes && FieldTypeOf(fields[i + 1]) != kVarBytesAlt))
                return fail(where + "a count without its data");
            // The field's index is the power of two of the element size: 0 means one byte, 1 two
            // and 2 four.
            uint32_t size = 1u << FieldIndexOf(word);
            // With x: the count is derived from the bytes: 6 bytes of 2-byte elements make 3. The
            // next check refuses bytes that do not divide evenly.
            uint32_t elements =
                atom->bytes.empty() ? (uint32_t)atom->elements.size() : (uint32_t)(atom->bytes.size() / size);
            if (!atom->bytes.empty() && atom->bytes.size() % size)
                return fail(where + "x: of whole elements");
            if (elements > count) return fail(where + "more than " + std::to_string(count) + " elements");
            for (const ScriptAtom &element : atom->elements)
                if (!Fits(element, size))
                    return fail(where + "an element does not fit " + std::to_string(size) + " bytes");
            Value data;
            if (env) {
                value.ints.push_back(elements);
                data.bytes = atom->bytes;
                for (const ScriptAtom &element : atom->elements) {
                    uint32_t v = WordOf(element, *env);
                    // Elements are written lowest byte first: 0x0102 in two bytes is 02 01. Bytes
                    // beyond the fourth are zero, as a script number has only 32 bits.
                    for (uint32_t k = 0; k < size; ++k)
                        data.bytes.push_back(k < 4 ? (uint8_t)(v >> (8 * k)) : 0);
                }
                values->push_back(std::move(value));
                values->push_back(std::move(data));
            }
            // Steps over the data field, whose value is already written, and the continue avoids
            // the common push at the end of the loop.
            ++i;
            continue;
        }
        // Data behind a count is consumed together with it, so arriving here means that no count
        // came before.
        case kVarBytes:
        case kVarBytesAlt: return fail(where + "data without its count");
        // The fields after this one describe a single item. Each item walks that same tail of the
        // list with its own atoms, starting again at its first value.
        case kStruct: {
            const ScriptAtom *atom = take();
            if (!atom || atom->kind != ScriptAtom::kItems) return fail(where + "wants {(..)}");
            if (atom->items.size() > count)
                return fail(where + "more than " + std::to_string(count) + " items");
            for (size_t k = 0; k < atom->items.size(); ++k) {
                size_t itemAt = 0;
                std::vector<Value> item;
                if (!Walk(fields, i + 1, atom->items[k], &itemAt, answered, env, env ? &item : nullptr,
                          error)) {
                    // Puts the place in front of the inner reason, as in "field 3: item 2: field
                    // 4: wants a number". Field numbers inside an item still count from the start
                    // of the message.
                    if (error) *error = where + "item " + std::to_string(k + 1) + ": " + *error;
                    return false;
                }
                // The inner walk stops when the fields run out, so values left in the item have to
                // be noticed here.
                if (itemAt != atom->items[k].size())
                    return fail(where + "item " + std::to_string(k + 1) + ": too many values");
                value.items.push_back(std::move(item));
            }
            if (env) values->push_back(std::move(value));
            // The rest of the fields belonged to the items, so nothing remains to walk at this
            // level.
            return true;
        }
        default: return fail(where + "a field the scripts cannot write");
        }
        if (env) values->push_back(std::move(value));
    }
    return true;
}

struct Line {
    // Leading spaces and tabs, each counted as one, so a tab and a single space are the same
    // depth.
    size_t indent;
    std::string text;
    // File and line number as "name:number", the prefix of error messages.
    std::string where;
};

// Lines must run first and fill m_lines, then Build consumes it. Build and its helpers keep
// references to entries of that list across their recursion, so nothing may be added to it once
// building has begun.
class Parser {
public:
    Parser(const MessageTable &table, const ScriptReader &reader) : m_table(table), m_reader(reader) {}

    // Splits a text into lines without comments, outer spaces and blanks. An include is replaced
    // on the spot by the lines of its file, which keep their own file name and number for errors.
    bool Lines(const std::string &text, const std::string &name, uint32_t depth, std::string *error) {
        std::istringstream in(text);
        std::string raw;
        for (uint32_t number = 1; std::getline(in, raw); ++number) {
            std::string where = name + ":" + std::to_string(number);
            // A comment starts at a '#' outside quotes.
            bool quoted = false;
            size_t cut = raw.size();
            for (size_t k = 0; k < raw.size(); ++k) {
                // A quote behind a backslash does not end the text, so the '#' in "a \" # b" is
                // kept.
                if (raw[k] == '"' && (k == 0 || raw[k - 1] != '\\')) quoted = !quoted;
                if (raw[k] == '#' && !quoted) {
                    cut = k;
                    break;
                }
            }
            std::string line = raw.substr(0, cut);
            size_t indent = line.find_first_not_of(" \t");
            // A line holding only a comment or spaces is dropped altogether, so it cannot end a
            // block whatever its indentation.
            if (indent == std::string::npos) continue;
            size_t last = line.find_last_not_of(" \t\r");
            std::string body = line.substr(indent, last - indent + 1);
            // Only an include at the very start of a line counts; an indented one goes on as a
            // normal line and is refused by Step.
            if (indent == 0 && !body.compare(0, 8, "include ")) {
                std::string file = body.substr(8);
                file.erase(0, file.find_first_not_of(" \t"));
                if (!m_reader) return Fail(error, where, "include is not allowed here");
                // The first file has depth 0, so files may be included down to depth 8.
                if (depth >= kMaxIncludeDepth) return Fail(error, where, "includes nest too deep");
                std::string path = file;
                size_t slash = name.rfind('/');
                // A relative path starts from the including file's directory: "b.txt" named in
                // "dir/a.txt" is read as "dir/b.txt". If the including name has no slash, the path
                // is used as it stands.
                if (!file.empty() && file[0] != '/' && slash != std::string::npos)
                    path = name.substr(0, slash + 1) + file;
                std::string included;
                if (!m_reader(path, &included)) return Fail(error, where, "cannot read " + path);
                if (!Lines(included, path, depth + 1, error)) return false;
                continue;
            }
            m_lines.push_back({indent, body, where});
        }
        return true;
    }

    // Each round takes one top-level line together with its block. "on" blocks go to the answers
    // under the message's id, the rest to the main script.
    bool Build(GameScript *script, std::string *error) {
        size_t at = 0;
        while (at < m_lines.size()) {
            const Line &line = m_lines[at];
            // Step and Block consume the lines of their own blocks, so an indented line seen here
            // has no head above it.
            if (line.indent != 0) return Fail(error, line.where, "an indented line without a block");
            ValueReader reader(line.text);
            std::string head = Lower(reader.Word());
            if (head == "on") {
                const MessageDef *def;
                if (!Lookup(reader, &m_table.m_fromClient, line.where, &def, error)) return false;
                if (!reader.AtEnd()) return Fail(error, line.where, "on TABLE ID takes nothing more");
                ++at;
                // A second "on" for the same message finds the same list, so its steps are added
                // behind those of the first.
                std::vector<ScriptStep> &steps = script->answers[def->id];
                if (!Block(&at, 0, def, &steps, error)) return false;
                continue;
            }
            // No answered definition is passed, which is what makes $N and if fail in the main
            // script.
            if (!Step(&at, 0, nullptr, &script->main, error)) return false;
        }
        uint32_t worlds = WorldCount(script->main);
        // The limit holds for the main script and the answers taken together, not for each.
        for (const auto &[id, steps] : script->answers) worlds += WorldCount(steps);
        if (worlds > 1) return Fail(error, m_lines.back().where, "one world at most");
        // Checked before anything is unrolled, so Expand can build its action list without limits
        // of its own. Each answer is measured separately below, since each is expanded by itself.
        if (ExpandedSize(script->main) > kMaxExpandedSteps)
            return Fail(error, m_lines.back().where, "the repeats come to too many lines");
        for (const auto &[id, steps] : script->answers) {
            if (ExpandedSize(steps) > kMaxExpandedSteps)
                return Fail(error, m_lines.back().where, "the repeats of an answer come to too many lines");
        }
        return true;
    }

private:
    const MessageTable &m_table;
    const ScriptReader &m_reader;
    std::vector<Line> m_lines;
    uint32_t m_repeatDepth = 0; // the repeats the line being read is in

    static bool Fail(std::string *error, const std::string &where, const std::string &why) {
        *error = where + ": " + why;
        return false;
    }

    // TABLE ID, looked up in one direction of the table.
    bool Lookup(ValueReader &reader, const std::map<uint32_t, MessageDef> *defs, const std::string &where,
                const MessageDef **def, std::string *error) {
        // The two reads happen in the order written, table first and then id, because each
        // declarator is completed before the next.
        std::string table = Lower(reader.Word()), id = reader.Word();
        if (table.empty() || id.empty()) return Fail(error, where, "TABLE ID is missing");
        char *end = nullptr;
        unsigned long number = strtoul(id.c_str(), &end, 0);
        if (*end) return Fail(error, where, "not an id: " + id);
        auto found = defs->find((uint32_t)number);
        // The id finds the message and the table name has to agree with it, ignoring case. An id
        // that exists under another table is refused, which catches a mistyped line.
        if (found == defs->end() || Lower(found->second.table) != "msgtable" + table)
            return Fail(error, where,
                        "the table " + table + " has no " +
                            (defs == &m_table.m_fromClient ? "client" : "server") + " message " + id);
        *def = &found->second;
        return true;
    }

    // The lines indented deeper than parentIndent, from *at on.
    bool Block(size_t *at, size_t parentIndent, const MessageDef *answered, std::vector<ScriptStep> *steps,
               std::string *error) {
        // The caller has already moved past the head line, so *at - 1 is that line and names the
        // place of the error.
        if (*at >= m_lines.size() || m_lines[*at].indent <= parentIndent)
            return Fail(error, m_lines[*at - 1].where, "an empty block");
        // The first line sets the indentation for the whole block. Deeper lines are taken by the
        // nested Step they belong to, so one that shows up in this loop has no head of its own.
        size_t indent = m_lines[*at].indent;
        while (*at < m_lines.size() && m_lines[*at].indent > parentIndent) {
            if (m_lines[*at].indent != indent)
                return Fail(error, m_lines[*at].where, "the indentation does not match");
            if (!Step(at, indent, answered, steps, error)) return false;
        }
        return true;
    }

    // Reads the line at *at, moves past it and, for repeat and if, past its block too, then adds
    // one step. A leading number is a delay in milliseconds, as in "250 drop", and may stand
    // before each kind of step.
    bool Step(size_t *at, size_t indent, const MessageDef *answered, std::vector<ScriptStep> *steps,
              std::string *error) {
        const Line &line = m_lines[(*at)++];
        ValueReader reader(line.text);
        ScriptStep step;
        step.where = line.where;
        std::string head = reader.Word();
        if (!head.empty() && isdigit((unsigned char)head[0])) {
            char *end = nullptr;
            unsigned long delay = strtoul(head.c_str(), &end, 10);
            // 3600000 ms is one hour. Digits followed by something else, such as "5s", are refused
            // rather than cut.
            if (*end || delay > 3600000) return Fail(error, line.where, "not a delay: " + head);
            step.delayMs = (uint32_t)delay;
            head = reader.Word();
        }
        std::string lower = Lower(head);
        if (lower == "drop" || lower == "split") {
            if (!reader.AtEnd()) return Fail(error, line.where, head + " takes nothing more");
            step.kind = lower == "drop" ? ScriptStep::kDrop : ScriptStep::kSplit;
        } else if (lower == "raw") {
            step.kind = ScriptStep::kRaw;
            while (!reader.AtEnd()) {
                std::string hex = reader.Word();
                // The x: is optional for each word, so "raw 0102 x:03" gives three bytes. Each
                // word has to hold whole bytes: "010 2" is refused.
                if (!hex.compare(0, 2, "x:")) hex = hex.substr(2);
                if (hex.empty() || hex.size() % 2)
                    return Fail(error, line.where, "raw wants hexadecimal bytes");
                for (size_t k = 0; k < hex.size(); k += 2) {
                    int hi = HexValue(hex[k]), lo = HexValue(hex[k + 1]);
                    if (hi < 0 || lo < 0) return Fail(error, line.where, "raw wants hexadecimal bytes");
                    step.bytes.push_back((uint8_t)(hi << 4 | lo));
                }
            }
            if (step.bytes.empty()) return Fail(error, line.where, "raw wants hexadecimal bytes");
        } else if (lower == "repeat") {
            std::string count = reader.Word();
            char *end = nullptr;
            unsigned long n = strtoul(count.c_str(), &end, 10);
            // An empty word would read as 0 with nothing left over, so it is tested on its own. A
            // count of 0 is allowed and produces nothing.
            if (count.empty() || *end || n > kMaxRepeat || !reader.AtEnd())
                return Fail(error, line.where, "repeat wants a count up to " + std::to_string(kMaxRepeat));
            step.kind = ScriptStep::kRepeat;
            step.count = (uint32_t)n;
            // Raised just for the body, and lowered again before the failure check, so the depth
            // stays right on both ways out. It is a count and not a flag because repeats nest.
            ++m_repeatDepth;
            const bool built = Block(at, indent, answered, &step.body, error);
            --m_repeatDepth;
            if (!built) return false;
        } else if (lower == "if") {
            if (!answered) return Fail(error, line.where, "if belongs in an answer");
            std::string why;
            std::vector<ScriptAtom> tested, expanded;
            tested.emplace_back();
            if (!reader.Value(&tested[0], &why)) return Fail(error, line.where, why);
            if (tested[0].kind != ScriptAtom::kField)
                return Fail(error, line.where, "if compares a word of the answered message ($N or $N.K)");
            // The single operand goes through the usual expansion: $2 on a one-word field becomes
            // $2.0, a vector becomes several atoms and a text stays whole. The check below accepts
            // only the first case, so a vector needs $N.K.
            if (!ExpandFields(tested, answered, &expanded, &why)) return Fail(error, line.where, why);
            if (expanded.size() != 1 || expanded[0].wholeField)
                return Fail(error, line.where, "if compares one word of the answered message");
            step.test = expanded[0];
            // Operators are read as words, so spaces are needed around them: "$2==5" is taken as
            // one unknown variable.
            step.op = reader.Word();
            static const char *const kOps[] = {"<", "<=", ">", ">=", "==", "!="};
            bool known = false;
            for (const char *op : kOps) known = known || step.op == op;
            if (!known) return Fail(error, line.where, "if wants one of < <= > >= == !=");
            ScriptAtom bound;
            if (reader.AtEnd() || !reader.Value(&bound, &why) || bound.kind != ScriptAtom::kWord ||
                !reader.AtEnd())
                return Fail(error, line.where, "if wants $N[.K] OP NUMBER");
            // The bound is a number written in the script, never a variable; a float would be
            // compared by its bits.
            step.bound = bound.word;
            step.kind = ScriptStep::kIf;
            if (!Block(at, indent, answered, &step.body, error)) return false;
        } else if (lower == "world") {
            // At the top level the world starts with the session; in an answer, at the first answered
            // message (a map the client has loaded, say). Never repeated.
            if ((indent && !answered) || m_repeatDepth)
                return Fail(error, line.where, "the world starts at the top level or in an answer");
            std::string n = reader.Word();
            char *end = nullptr;
            unsigned long wanderers = strtoul(n.c_str(), &end, 10);
            if (n.empty() || *end || wanderers > kMaxWanderers)
                return Fail(error, line.where,
                            "world wants up to " + std::to_string(kMaxWanderers) + " wanderers");
            float rect[4];
            for (float &v : rect) {
                std::string number = reader.Word();
                char *stop = nullptr;
                v = strtof(number.c_str(), &stop);
                // "nan" has to be refused here, because comparisons with it are false and it would
                // pass the order check below.
                if (number.empty() || *stop || !std::isfinite(v))
                    return Fail(error, line.where, "world wants N X0 Y0 X1 Y1");
            }
            if (!reader.AtEnd() || rect[0] >= rect[2] || rect[1] >= rect[3])
                return Fail(error, line.where, "world wants N X0 Y0 X1 Y1 with X0 < X1, Y0 < Y1");
            step.kind = ScriptStep::kWorld;
            step.world = {(uint32_t)wanderers, rect[0], rect[1], rect[2], rect[3]};
        } else if (lower == "on" || lower == "include") {
            // Build takes an "on" that opens a top-level line before Step sees it, so one arriving
            // here stands in a block or behind a delay.
            return Fail(error, line.where, head + " belongs at the top level");
        } else {
            // TABLE ID VALUES: the head is the table.
            ValueReader rest(line.text);
            // The first reader has already consumed the table name as the head, so a second one
            // starts over and skips just the delay.
            if (isdigit((unsigned char)line.text[0])) rest.Word();
            if (!Lookup(rest, &m_table.m_toClient, line.where, &step.def, error)) return false;
            std::vector<ScriptAtom> atoms;
            std::string why;
            while (!rest.AtEnd()) {
                ScriptAtom atom;
                if (!rest.Value(&atom, &why)) return Fail(error, line.where, why);
                atoms.push_back(std::move(atom));
            }
            // Expansion comes before the check, since Walk counts one atom for each word. The
            // expanded atoms are what the step keeps.
            if (!ExpandFields(atoms, answered, &step.atoms, &why)) return Fail(error, line.where, why);
            size_t used = 0;
            // A dry run with no env and no values. It finds wrong values while the line number is
            // still known, which is why Expand need not look for errors.
            if (!Walk(step.def->fields, 0, step.atoms, &used, answered, nullptr, nullptr, &why))
                return Fail(error, line.where, why);
            // Walk ends with the fields and does not complain about atoms left over.
            if (used != step.atoms.size())
                return Fail(error, line.where, "more values than the message has fields");
            step.kind = ScriptStep::kSend;
        }
        steps->push_back(std::move(step));
        return true;
    }
};

// Appends to one flat list, so nested blocks keep their order. The same env serves the whole
// expansion: messages of a repeat, or behind a delay, all carry the $time that env held then.
void Expand(const std::vector<ScriptStep> &steps, const ScriptEnv &env, const ScriptWorldStart &worldStart,
            std::vector<PeerAction> *actions) {
    for (const ScriptStep &step : steps) {
        // Comes once in front of the step. For a repeat that is before the first turn and not
        // between turns; for an if it is added even when the comparison fails.
        if (step.delayMs) actions->push_back(PeerAction::Delay(step.delayMs));
        switch (step.kind) {
        case ScriptStep::kSend: {
            tnpeer::Message message;
            message.id = step.def->id;
            size_t at = 0;
            std::string error;
            // The result is not looked at because the parser ran the same walk over these atoms.
            // Without an answered message, copied words become 0 and copied texts empty.
            Walk(step.def->fields, 0, step.atoms, &at, nullptr, &env, &message.fields, &error);
            actions->push_back(PeerAction::Send(std::move(message)));
            break;
        }
        case ScriptStep::kRaw: actions->push_back(PeerAction::SendRaw(step.bytes)); break;
        case ScriptStep::kDrop: actions->push_back(PeerAction::Drop()); break;
        case ScriptStep::kSplit: actions->push_back(PeerAction::SplitWrites()); break;
        case ScriptStep::kRepeat:
            for (uint32_t k = 0; k < step.count; ++k) Expand(step.body, env, worldStart, actions);
            break;
        case ScriptStep::kIf:
            if (Holds(AnsweredWord(env, step.test.field, step.test.part), step.op, step.bound))
                Expand(step.body, env, worldStart, actions);
            break;
        case ScriptStep::kWorld:
            // Without a callback the world step adds nothing. With one, the actions it returns
            // take the step's place, ahead of the steps that follow.
            if (worldStart) {
                std::vector<PeerAction> opening = worldStart(step.world);
                actions->insert(actions->end(), opening.begin(), opening.end());
            }
            break;
        }
    }
}

} // namespace

namespace {

// The characters of text as literal words, up to but without the end word.
std::u16string LiteralWords(const std::u16string &text, bool escapeTags) {
    std::u16string words;
    for (char16_t c : text) {
        // With escaping on, "[a]" becomes \[a\], five words instead of three.
        if (escapeTags && (c == u'[' || c == u'\\' || c == u']')) words.push_back(u'\\');
        // The bound is 10, so a tab (9) becomes a space while a line break (10) is kept.
        words.push_back(c < 10 ? u' ' : c); // control words are not characters
    }
    return words;
}

} // namespace

// Codes the text as the parameter of string 8: "Hi" becomes 0x108, 0x107, H, i, 1. The characters
// that mark tags are escaped here.
std::u16string GameCodedLiteral(const std::u16string &text) {
    std::u16string coded{(char16_t)(kCodedValueBase + kStringText), kCodedTextParam};
    return coded + LiteralWords(text, true) + kCodedEnd;
}

std::u16string GameCodedChatLine(const std::u16string &text) {
    // "Hi" becomes 0x100, 3, H, i, 1. Brackets and backslashes go in as they are, unlike in
    // GameCodedLiteral.
    return std::u16string{kCodedValueBase, kCodedLiteral} + LiteralWords(text, false) + kCodedEnd;
}

// Clears the script before reading, then builds only if all lines could be read. After a failure
// the script may hold part of the steps, so callers go by the result. The steps point into table,
// which must live as long as the script. An empty reader makes includes an error.
bool GameScriptParse(const std::string &text, const std::string &name, const MessageTable &table,
                     const ScriptReader &reader, GameScript *script, std::string *error) {
    Parser parser(table, reader);
    *script = GameScript();
    return parser.Lines(text, name, 0, error) && parser.Build(script, error);
}

bool GameScriptLoad(const std::string &path, const MessageTable &table, GameScript *script,
                    std::string *error) {
    // The same reader serves the script itself and its includes. Binary mode keeps the bytes as
    // they are on disk, and the parser trims the line ends.
    ScriptReader reader = [](const std::string &file, std::string *text) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::stringstream all;
        all << in.rdbuf();
        *text = all.str();
        return true;
    };
    std::string text;
    if (!reader(path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    return GameScriptParse(text, path, table, reader, script, error);
}

// Exact up to the limit of 100000; larger lists give 100001.
uint64_t GameScriptSize(const std::vector<ScriptStep> &steps) {
    return ExpandedSize(steps);
}

// Expects steps that GameScriptParse accepted, as it makes no checks of its own. Call it anew for
// each answer, because $N and the variables get their values here.
std::vector<PeerAction> GameScriptExpand(const std::vector<ScriptStep> &steps, const ScriptEnv &env,
                                         const ScriptWorldStart &worldStart) {
    std::vector<PeerAction> actions;
    Expand(steps, env, worldStart, &actions);
    return actions;
}

} // namespace tnpeer
