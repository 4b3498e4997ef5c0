/*
 * Turns textual message definitions into 32-bit field words, and uses those words to pack messages
 * into bytes and read them back. A table is built line by line into one map per direction, with
 * the fields of a line parsed by ParseFields. Encode and Decode then walk a definition's words in
 * order, with one Value for each word. A struct word takes all the words after it as the layout of
 * its items, so both walks recurse from the next word and stop there. Encoding writes what it is
 * given, while decoding enforces the maxima and tells a message that is cut short from one that is
 * wrong.
 */
#include "tools/peers/common/peercodec.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tnpeer {

namespace {

std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ParseNumber(const std::string &text, uint32_t *value) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        // Base 0 goes by the prefix: "0x10" is 16 and "010" is 8. Comparing used with the size
        // refuses trailing characters such as "12a", and the exceptions stoul throws for text
        // without digits or out of range end in the catch below.
        unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFFFFFFul) return false;
        *value = (uint32_t)v;
        return true;
    } catch (...) {
        return false;
    }
}

// "name[inside]" -> inside; false when the token has no brackets.
bool Bracket(const std::string &token, const std::string &name, std::string *inside) {
    // The prefix is compared first, so back() is reached only with a token that is not empty. For
    // "bytes[16]" the text inside starts at 6 and is 9 - 5 - 2 = 2 characters long.
    if (token.compare(0, name.size() + 1, name + "[") || token.back() != ']') return false;
    *inside = token.substr(name.size() + 1, token.size() - name.size() - 2);
    return true;
}

// "name" or "name.N"
bool Suffixed(const std::string &token, const std::string &name, uint32_t *index) {
    if (token == name) {
        *index = 0;
        return true;
    }
    if (token.compare(0, name.size() + 1, name + ".")) return false;
    // The index has four bits in a field word, so 16 or more would spill into the count.
    return ParseNumber(token.substr(name.size() + 1), index) && *index < 16;
}

// Gives the exponent of a power of two, 64 giving 6. Other sizes, 0 included, give 99, which the
// caller's limit of 15 turns away.
uint32_t Log2(uint32_t size) {
    uint32_t bits = 0;
    while (bits < 31 && (1u << bits) < size) ++bits;
    return (1u << bits) == size ? bits : 99;
}

bool ParseToken(const std::string &token, std::vector<uint32_t> *fields, std::string *error) {
    uint32_t index = 0, n = 0;
    std::string inside;
    if (!token.compare(0, 2, "0x") && ParseNumber(token, &n)) {
        fields->push_back(n); // a field word as it stands
    } else if (Suffixed(token, "dword", &index)) {
        fields->push_back(FieldWord(kDword, index, 0));
    } else if (Suffixed(token, "vec1", &index)) {
        fields->push_back(FieldWord(kVector1, index, 0));
    } else if (Suffixed(token, "vec2", &index)) {
        fields->push_back(FieldWord(kVector2, index, 0));
    } else if (Suffixed(token, "vec3", &index)) {
        fields->push_back(FieldWord(kVector3, index, 0));
    } else if (token == "u8" || token == "u16" || token == "u32") {
        // The count of an integer word is its width in bytes, so u16 becomes 4 | 2 << 8 = 0x204.
        fields->push_back(FieldWord(kInteger, 0, token == "u8" ? 1 : token == "u16" ? 2 : 4));
    } else if (Bracket(token, "bytes", &inside) && ParseNumber(inside, &n)) {
        fields->push_back(FieldWord(kBytes, 0, n));
    } else if (Bracket(token, "wstr", &inside) && ParseNumber(inside, &n)) {
        // The count is the room in characters: wstr[20] becomes 7 | 1 << 4 | 20 << 8 = 0x1417.
        fields->push_back(FieldWord(kString, 1, n));
    } else if (Bracket(token, "count", &inside)) {
        // NxS, with 'x' or the multiplication sign.
        size_t x = inside.find("\xC3\x97");
        // The multiplication sign takes two bytes in UTF-8, a plain 'x' only one.
        size_t skip = 2;
        if (x == std::string::npos) {
            x = inside.find('x');
            skip = 1;
        }
        uint32_t size = 0;
        if (x == std::string::npos || !ParseNumber(inside.substr(0, x), &n) ||
            !ParseNumber(inside.substr(x + skip), &size) || Log2(size) > 15) {
            if (error) *error = "bad count: " + token;
            return false;
        }
        // The index holds the element size as an exponent and the count holds the most elements:
        // count[64x8] becomes 11 | 3 << 4 | 64 << 8 = 0x403B.
        fields->push_back(FieldWord(kCount, Log2(size), n));
    } else if (token == "data") {
        // The word carries no length of its own; it comes from the count field just before it.
        fields->push_back(FieldWord(kVarBytes, 0, 0));
    } else if ((Bracket(token, "repeat", &inside) ||
                (token.back() == ':' && Bracket(token.substr(0, token.size() - 1), "repeat", &inside))) &&
               ParseNumber(inside, &n)) {
        fields->push_back(FieldWord(kStruct, 0, n));
    } else {
        if (error) *error = "unknown field: " + token;
        return false;
    }
    return true;
}

void PutLow(std::vector<uint8_t> *out, uint32_t value, uint32_t bytes) {
    // Bytes past the fourth are written as zero, since shifting a 32-bit value by 32 or more is
    // undefined.
    for (uint32_t k = 0; k < bytes; ++k) out->push_back(k < 4 ? (uint8_t)(value >> (8 * k)) : 0);
}

uint32_t VectorWords(uint32_t type) {
    // The vector types are numbered by their words, 1 to 3; kDword is 0 but still takes one word.
    return type == kDword ? 1 : type;
}

// Encodes fields [first, last) of def from values[0..].
void EncodeFields(const std::vector<uint32_t> &fields, size_t first, size_t last,
                  const std::vector<Value> &values, std::vector<uint8_t> *out) {
    size_t v = 0;
    auto next = [&]() -> const Value & {
        static const Value empty;
        // A message with too few values still encodes: the fields left over get an empty value,
        // which the cases below write as zeros or as no bytes.
        return v < values.size() ? values[v++] : (++v, empty);
    };
    for (size_t i = first; i < last; ++i) {
        uint32_t word = fields[i];
        const Value &value = next();
        switch (FieldTypeOf(word)) {
        case kDword:
        case kVector1:
        case kVector2:
        case kVector3:
            for (uint32_t w = 0; w < VectorWords(FieldTypeOf(word)); ++w)
                PutLow(out, w < value.ints.size() ? value.ints[w] : 0, 4);
            break;
        case kInteger:
        case kIntegerAlt: PutLow(out, value.ints.empty() ? 0 : value.ints[0], FieldCountOf(word)); break;
        case kBytes:
        case kBytesAlt: {
            std::vector<uint8_t> bytes = value.bytes;
            // The run has a fixed width on the wire, so shorter bytes are filled up with zeros and
            // longer ones cut.
            bytes.resize(FieldCountOf(word));
            out->insert(out->end(), bytes.begin(), bytes.end());
            break;
        }
        case kCount: {
            // The element count is given, or follows from the array's bytes.
            const Value &array = v < values.size() ? values[v] : Value();
            // The array is only looked at here, not taken, so the next field still gets it. With
            // index 3, 24 bytes make 24 >> 3 = 3 elements.
            uint32_t count =
                value.ints.empty() ? (uint32_t)(array.bytes.size() >> FieldIndexOf(word)) : value.ints[0];
            PutLow(out, count, 2);
            break;
        }
        case kVarBytes:
        case kVarBytesAlt: out->insert(out->end(), value.bytes.begin(), value.bytes.end()); break;
        case kString:
            // The prefix counts UTF-16 units, not bytes: "ab" is written as 02 00 61 00 62 00.
            PutLow(out, (uint32_t)value.text.size(), 2);
            for (char16_t ch : value.text) PutLow(out, ch, 2);
            break;
        case kStruct:
            // A given number replaces the real one in the count byte only; the items written are
            // still those in value.items.
            PutLow(out, value.ints.empty() ? (uint32_t)value.items.size() : value.ints[0], 1);
            for (const auto &item : value.items) EncodeFields(fields, i + 1, last, item, out);
            // The words after this one were used up by the items, so going on would write them
            // once more as fields of the outer message.
            return;
        }
    }
}

struct Reader {
    const uint8_t *m_data;
    size_t m_bytes;
    size_t m_at = 0;
    bool Take(size_t n, const uint8_t **p) {
        // m_at never passes m_bytes, so the difference cannot wrap. Adding n to m_at instead could
        // overflow for a large n.
        if (m_bytes - m_at < n) return false;
        *p = m_data + m_at;
        m_at += n;
        return true;
    }
    bool Low(uint32_t n, uint32_t *value) {
        const uint8_t *p;
        if (!Take(n, &p)) return false;
        *value = 0;
        // The lowest byte comes first, matching PutLow: 34 12 reads as 0x1234.
        for (uint32_t k = 0; k < n; ++k) *value |= (uint32_t)p[k] << (8 * k);
        return true;
    }
};

// Appends one value per field word, so values and words stay in step. On kNeedMore or kError the
// values read so far stay in the vector, and only kComplete makes them usable.
DecodeResult DecodeFields(const std::vector<uint32_t> &fields, size_t first, size_t last, Reader *in,
                          std::vector<Value> *values, std::string *error) {
    for (size_t i = first; i < last; ++i) {
        uint32_t word = fields[i];
        uint32_t count = FieldCountOf(word);
        Value value;
        switch (FieldTypeOf(word)) {
        case kDword:
        case kVector1:
        case kVector2:
        case kVector3:
            for (uint32_t w = 0; w < VectorWords(FieldTypeOf(word)); ++w) {
                uint32_t x;
                if (!in->Low(4, &x)) return DecodeResult::kNeedMore;
                value.ints.push_back(x);
            }
            break;
        case kInteger:
        case kIntegerAlt: {
            uint32_t x;
            if (!in->Low(count, &x)) return DecodeResult::kNeedMore;
            value.ints.push_back(x);
            break;
        }
        case kBytes:
        case kBytesAlt: {
            const uint8_t *p;
            if (!in->Take(count, &p)) return DecodeResult::kNeedMore;
            value.bytes.assign(p, p + count);
            break;
        }
        case kCount: {
            uint32_t elements;
            if (!in->Low(2, &elements)) return DecodeResult::kNeedMore;
            if (elements > count) {
                if (error) *error = "count over its maximum";
                return DecodeResult::kError;
            }
            value.ints.push_back(elements);
            break;
        }
        case kVarBytes:
        case kVarBytesAlt: {
            // The length comes from the value just before in the same item or message, so a
            // variable array cannot be the first field.
            if (i == first || values->empty()) {
                if (error) *error = "variable array without its count";
                return DecodeResult::kError;
            }
            // The element size sits in the count's word, hence i - 1: 3 elements with index 2 make
            // 3 << 2 = 12 bytes.
            size_t n = (size_t)values->back().ints[0] << FieldIndexOf(fields[i - 1]);
            const uint8_t *p;
            if (!in->Take(n, &p)) return DecodeResult::kNeedMore;
            value.bytes.assign(p, p + n);
            break;
        }
        case kString: {
            uint32_t chars;
            if (!in->Low(2, &chars)) return DecodeResult::kNeedMore;
            // Unlike the count above, the maximum itself is refused: wstr[20] takes at most 19
            // characters.
            if (chars >= count) {
                if (error) *error = "string not shorter than its room";
                return DecodeResult::kError;
            }
            for (uint32_t k = 0; k < chars; ++k) {
                uint32_t ch;
                if (!in->Low(2, &ch)) return DecodeResult::kNeedMore;
                value.text.push_back((char16_t)ch);
            }
            break;
        }
        case kStruct: {
            uint32_t items;
            if (!in->Low(1, &items)) return DecodeResult::kNeedMore;
            if (items > count) {
                if (error) *error = "item count over its maximum";
                return DecodeResult::kError;
            }
            for (uint32_t k = 0; k < items; ++k) {
                std::vector<Value> item;
                // Each item is read with the same words, from the one after the struct to the end,
                // into its own vector. A result other than kComplete is passed up as it is, so a
                // message cut off inside an item still asks for more bytes.
                DecodeResult result = DecodeFields(fields, i + 1, last, in, &item, error);
                if (result != DecodeResult::kComplete) return result;
                value.items.push_back(std::move(item));
            }
            values->push_back(std::move(value));
            return DecodeResult::kComplete;
        }
        default:
            if (error) *error = "bad field word";
            return DecodeResult::kError;
        }
        values->push_back(std::move(value));
    }
    return DecodeResult::kComplete;
}

} // namespace

bool ParseFields(const std::string &text, std::vector<uint32_t> *fields, std::string *error) {
    fields->clear();
    std::string trimmed = Trim(text);
    // An em dash in UTF-8 stands for no fields, just like the hyphen.
    if (trimmed.empty() || trimmed == "-" || trimmed == "\xE2\x80\x94") return true;
    // Text that starts with 0x is read as words separated by blanks, and a later word that is not
    // a number refuses the whole list.
    if (!trimmed.compare(0, 2, "0x")) {
        std::istringstream words(trimmed);
        std::string word;
        while (words >> word) {
            uint32_t value;
            if (!ParseNumber(word, &value)) {
                if (error) *error = "bad field word: " + word;
                return false;
            }
            fields->push_back(value);
        }
        return true;
    }
    std::string flat = trimmed;
    // Parentheses become commas, so "repeat[11]: (u8, u8)" splits into "repeat[11]:", "u8" and
    // "u8", with the empty tokens skipped. The closing one does not end the struct: fields written
    // after it belong to the items too.
    for (char &ch : flat) {
        if (ch == '(' || ch == ')') ch = ',';
    }
    std::istringstream tokens(flat);
    std::string token;
    while (std::getline(tokens, token, ',')) {
        token = Trim(token);
        if (token.empty()) continue;
        if (!ParseToken(token, fields, error)) return false;
    }
    return true;
}

bool MessageTable::AddLine(const std::string &line, std::string *error) {
    // Without a '#', find gives npos and substr keeps the whole line.
    std::string text = Trim(line.substr(0, line.find('#')));
    if (text.empty()) return true;
    std::istringstream in(text);
    std::string direction, idText;
    in >> direction;
    // The name stays in force for the definitions that follow, across AddText and Load calls too,
    // until another table line replaces it.
    if (direction == "table") {
        in >> m_table;
        return true;
    }
    if (direction == "channel" || direction == "module" || direction == "share") return true;
    in >> idText;
    MessageDef def;
    if ((direction != "send" && direction != "recv") || !ParseNumber(idText, &def.id)) {
        if (error) *error = "bad line: " + line;
        return false;
    }
    std::string rest;
    std::getline(in, rest);
    rest = Trim(rest);
    // "send 0x10 (16) u32" passes because 16 equals the id. A parenthesis right after the id is
    // always taken as this decimal, never as the start of the fields.
    if (!rest.empty() && rest[0] == '(') {
        size_t close = rest.find(')');
        uint32_t decimal = 0;
        if (close == std::string::npos || rest.compare(1, 2, "0x") == 0 ||
            !ParseNumber(rest.substr(1, close - 1), &decimal) || decimal != def.id) {
            if (error) *error = "id and its decimal disagree: " + line;
            return false;
        }
        rest = rest.substr(close + 1);
    }
    size_t bar = rest.find('|');
    if (bar != std::string::npos) {
        def.handler = Trim(rest.substr(bar + 1));
        rest = rest.substr(0, bar);
    }
    def.table = m_table;
    if (!ParseFields(rest, &def.fields, error)) return false;
    auto &defs = direction == "send" ? m_fromClient : m_toClient;
    // Ids are unique within a direction only; the same id may have one send and one recv
    // definition.
    if (defs.count(def.id)) {
        if (error) *error = "id defined twice: " + line;
        return false;
    }
    defs[def.id] = def;
    return true;
}

bool MessageTable::AddText(const std::string &text, std::string *error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Reading stops at the first bad line, and the definitions added before it stay in the
        // table.
        if (!AddLine(line, error)) return false;
    }
    return true;
}

bool MessageTable::Load(const std::string &path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return AddText(text.str(), error);
}

std::vector<uint8_t> Encode(const MessageDef &def, const Message &message) {
    std::vector<uint8_t> out;
    // The id written is the message's own; it is not compared with the definition's.
    PutLow(&out, message.id, 2);
    EncodeFields(def.fields, 0, def.fields.size(), message.fields, &out);
    return out;
}

DecodeResult Decode(const std::map<uint32_t, MessageDef> &defs, const uint8_t *data, size_t bytes,
                    Message *message, size_t *consumed, std::string *error) {
    // Each call starts from the front of data and keeps nothing in between, so after kNeedMore the
    // caller passes the same bytes again with more behind them.
    Reader in{data, bytes};
    uint32_t id;
    if (!in.Low(2, &id)) return DecodeResult::kNeedMore;
    auto found = defs.find(id);
    if (found == defs.end()) {
        if (error) *error = "unknown message id " + std::to_string(id);
        return DecodeResult::kError;
    }
    message->id = id;
    message->fields.clear();
    DecodeResult result =
        DecodeFields(found->second.fields, 0, found->second.fields.size(), &in, &message->fields, error);
    // *consumed is left alone unless the message is complete, whereas *message may already hold
    // its id and some of its fields.
    if (result == DecodeResult::kComplete) *consumed = in.m_at;
    return result;
}

} // namespace tnpeer
