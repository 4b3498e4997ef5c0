// Makes the game channel's message tables from their table file (net/msg/msggametables.txt, whose header
// describes the format): the definitions as field words, the send and receive tables, one receive handler
// per entry that calls its module's hook, and the hooks as one seam per module.
//
//   msgtablegen TABLEFILE --out DIR     writes DIR/net/msg/msggametables.cpp and DIR/net/msg/msggamerecv.h
//   msgtablegen TABLEFILE --dump ID     prints the definitions of ID: words, record size and wire layout
//   msgtablegen TABLEFILE               checks the file only
//
// Every rule the channel registry asserts at registration is checked here, with the counts, id ranges,
// digests and record sizes the file declares, so that a slip in the file fails the build with its line
// instead of the program at start-up. Files are only rewritten when their content changes.
#include "net/msg/msgchannel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A string field may take only half of this in characters, since each takes two bytes: CheckDef
// allows wstr up to 256 for a send under this limit and 2048 for a receive.
constexpr uint32_t kSendFieldBytes = 512;  // a channel without owner: client to server
constexpr uint32_t kRecvFieldBytes = 4096; // server to client
constexpr uint32_t kWideKeyBit = 1 << 7;   // keys with this bit allow 4096 both ways
// Compared with the whole trimmed text after the bar. A receive marked so needs no module line,
// gets no hook and is wired to MsgGameRecvIgnore; since a module's path is a single word, this
// phrase with its spaces can never match one.
const char kIgnored[] = "accepted and ignored";

// Both ends belong to the range. The given flag tells a range that was never written from a real
// 0-0, which Check needs for a table direction that declares no definitions.
struct Range {
    bool given = false;
    uint32_t lo = 0, hi = 0;
};

// One send or recv line. Parse fills everything except recordBytes; fields and tokens run in
// parallel, so that CheckDef can name the token behind a bad word.
struct Def {
    int line = 0;
    bool recv = false;
    uint32_t id = 0;
    std::string fieldsText;
    std::vector<uint32_t> fields;    // the field words, the id not included
    std::vector<std::string> tokens; // the notation of each field word
    std::string module;              // receive: handling module path, or kIgnored
    // An index and not a pointer, because the model's table vector still grows, and may move its
    // elements, while definitions are being read.
    size_t table = 0;
    // Stays zero until Check has run CheckDef on the definition; the channel pass of Check and
    // Dump both read it after that.
    uint32_t recordBytes = 0; // the registry's bound (a repeated item counted once more)
};

// Counts, ranges and digest hold what the table line claims, while sends and recvs hold what was
// really read below it. Check compares the two.
struct Table {
    int line = 0;
    std::string name;
    uint32_t key = 0;
    uint32_t sendCount = 0, recvCount = 0;
    Range sendRange, recvRange;
    uint32_t digest = 0; // what the table line declares
    // An external table gets no generated code, is left out of the channel's defs count and may
    // name undeclared modules. Its ids, field rules, digest and record sizes are still checked
    // like those of the others.
    bool external = false;
    std::vector<size_t> sends, recvs; // indices into the definitions, in file order
};

struct Module {
    int line = 0;
    std::string path, name;
};

// The pair is ordered: first must be the lower id, because CollectHooks uses it as the key of the
// shared hook and puts it first in the member's name.
struct Share {
    int line = 0;
    uint32_t first = 0, second = 0;
};

// Here defs counts the definitions of non-external tables only, whereas the two ranges and the
// largest receive record cover the external tables with this key as well.
struct Channel {
    int line = 0;
    uint32_t key = 0;
    uint32_t defs = 0;
    Range send, recv;
    uint32_t largest = 0;
};

// Once Check has passed, the vectors must stay as they are: the hooks from CollectHooks and the
// handler map in MakeSource hold addresses of the modules and definitions stored here.
struct Model {
    std::vector<Channel> channels;
    std::vector<Module> modules;
    std::vector<Table> tables;
    std::vector<Def> defs;
    std::vector<Share> shares;
};

// Collects messages instead of stopping at the first, so that one run reports the slips of both
// Parse and Check. Nothing is printed before Print is called.
class Errors {
public:
    explicit Errors(std::string file) : m_file(std::move(file)) {}
    void Add(int line, const std::string &text) {
        m_list.push_back(m_file + ":" + std::to_string(line) + ": " + text);
    }
    bool Any() const { return !m_list.empty(); }
    void Print() const {
        for (const auto &e : m_list) fprintf(stderr, "%s\n", e.c_str());
    }

private:
    std::string m_file;
    std::vector<std::string> m_list;
};

// Carriage returns count as blanks here, so a table file with CRLF line ends reads the same as one
// with plain line feeds.
std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The digits are a minimum and not a limit: 5 gives 0x05 and 0x123 gives 0x123. The lower-case
// result also becomes part of generated identifiers, so a change here renames hooks and definition
// arrays.
std::string Hex(uint32_t value, int digits = 2) {
    char text[16];
    snprintf(text, sizeof(text), "0x%0*x", digits, value);
    return text;
}

// A decimal number, or a 0x-hexadecimal one when hex is allowed.
bool ParseNumber(const std::string &text, uint32_t *value, bool hexAllowed) {
    if (text.empty()) return false;
    // More than two characters are required, so a bare 0x is read as decimal and refused at its x.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && !hexAllowed) return false;
    size_t start = hex ? 2 : 0;
    uint64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = (uint32_t)(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = (uint32_t)(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = (uint32_t)(c - 'A' + 10);
        } else {
            return false;
        }
        v = v * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the 64-bit sum from overflowing: before the next step it
        // is at most 0xFFFFFFFF, and sixteen times that plus 15 still fits. The caller's value is
        // written only on success.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (start == text.size()) return false;
    *value = (uint32_t)v;
    return true;
}

bool ParseRange(const std::string &text, Range *range) {
    // A single number N stands for N-N. In a text such as 0x10- the upper part is empty, which
    // ParseNumber refuses, so an open-ended range is an error.
    size_t dash = text.find('-');
    std::string lo = text.substr(0, dash), hi = dash == std::string::npos ? lo : text.substr(dash + 1);
    if (!ParseNumber(lo, &range->lo, true) || !ParseNumber(hi, &range->hi, true) || range->lo > range->hi)
        return false;
    range->given = true;
    return true;
}

std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// "name[inside]" gives inside.
bool Bracket(const std::string &token, const std::string &name, std::string *inside) {
    // The brackets may be empty here: bytes[] gives an empty inside, which ParseNumber then
    // refuses. For bytes[16] the name has 5 characters and the token 9, so the part taken starts
    // at 6 and is 2 long: 16.
    if (token.size() < name.size() + 2 || token.compare(0, name.size() + 1, name + "[") ||
        token.back() != ']')
        return false;
    *inside = token.substr(name.size() + 1, token.size() - name.size() - 2);
    return true;
}

// "name" (index 0) or "name.N" with N from 1 to 15.
bool Suffixed(const std::string &token, const std::string &name, uint32_t *index) {
    if (token == name) {
        *index = 0;
        return true;
    }
    // An explicit .0 is refused, which leaves index 0 a single spelling. A suffix out of range,
    // such as dword.16, matches no later branch of ParseField either and is reported as an unknown
    // field.
    if (token.compare(0, name.size() + 1, name + ".")) return false;
    return ParseNumber(token.substr(name.size() + 1), index, false) && *index >= 1 && *index <= 15;
}

// One field of the notation; false with a reason.
bool ParseField(const std::string &token, uint32_t *word, std::string *error) {
    // Only the notation is judged here. Whether a count is zero or too large depends on the
    // direction and the table's key, which CheckDef knows and this function does not.
    uint32_t index = 0, n = 0;
    std::string inside;
    if (Suffixed(token, "dword", &index)) {
        *word = MsgFieldWord(MSG_FIELD_DWORD, index, 0);
    } else if (Suffixed(token, "vec1", &index)) {
        *word = MsgFieldWord(MSG_FIELD_VECTOR1, index, 0);
    } else if (Suffixed(token, "vec2", &index)) {
        *word = MsgFieldWord(MSG_FIELD_VECTOR2, index, 0);
    } else if (Suffixed(token, "vec3", &index)) {
        *word = MsgFieldWord(MSG_FIELD_VECTOR3, index, 0);
    } else if (token == "u8" || token == "u16" || token == "u32") {
        *word = MsgFieldWord(MSG_FIELD_INTEGER, 0, token == "u8" ? 1 : token == "u16" ? 2 : 4);
    } else if (Bracket(token, "bytes", &inside) && ParseNumber(inside, &n, false)) {
        *word = MsgFieldWord(MSG_FIELD_BYTES, 0, n);
    } else if (Bracket(token, "wstr", &inside) && ParseNumber(inside, &n, false)) {
        *word = MsgFieldWord(MSG_FIELD_STRING, 1, n);
    } else if (Bracket(token, "count", &inside)) {
        // NxS with the multiplication sign or a plain x.
        size_t at = inside.find("\xC3\x97");
        // The multiplication sign takes two bytes in UTF-8, the plain x one; skip steps over
        // whichever was found to reach the element size.
        size_t skip = 2;
        if (at == std::string::npos) {
            at = inside.find('x');
            skip = 1;
        }
        // The field word stores the element size as its base-2 logarithm, hence the demand for a
        // power of two: size & (size - 1) is 0 for 8 but 8 for 12. With 1 << 15 as the largest
        // size the logarithm stays at 15 or below. For example, count[100x4] becomes count 100
        // with index 2.
        uint32_t size = 0;
        if (at == std::string::npos || !ParseNumber(inside.substr(0, at), &n, false) ||
            !ParseNumber(inside.substr(at + skip), &size, false) || !size || (size & (size - 1)) ||
            size > (1u << 15)) {
            *error = "bad count field \"" + token + "\" (count[N×S], S a power of two)";
            return false;
        }
        uint32_t log2 = 0;
        while ((1u << log2) < size) ++log2;
        *word = MsgFieldWord(MSG_FIELD_COUNT, log2, n);
    } else if (token == "data") {
        *word = MsgFieldWord(MSG_FIELD_VAR_BYTES, 0, 0);
    } else {
        *error = "unknown field \"" + token + "\"";
        return false;
    }
    return true;
}

// The notation of a message's fields; false with a reason.
bool ParseFields(const std::string &text, std::vector<uint32_t> *fields, std::vector<std::string> *tokens,
                 std::string *error) {
    // A lone dash succeeds with both lists left empty, which is a message made of its id alone. An
    // empty text is refused instead, so that forgotten fields are not taken for such a message.
    std::string rest = Trim(text);
    if (rest == "\xE2\x80\x94" || rest == "-") return true;
    if (rest.empty()) {
        *error = "no fields (write \xE2\x80\x94 for a message that is its id alone)";
        return false;
    }
    // The head, then at most one "repeat[N]: (item)" that runs to the end.
    std::string head = rest, item;
    bool repeated = false;
    uint32_t repeatCount = 0;
    // For "dword, repeat[8]: (u16, vec2)" the head is "dword," and the item "u16, vec2". The
    // resulting words are dword, the repeat with count 8, u16 and vec2; everything after the
    // repeat word belongs to the item.
    size_t at = rest.find("repeat[");
    if (at != std::string::npos) {
        repeated = true;
        head = Trim(rest.substr(0, at));
        if (!head.empty()) {
            if (head.back() != ',') {
                *error = "a comma must come before repeat[N]";
                return false;
            }
            head.pop_back();
        }
        std::string tail = rest.substr(at);
        size_t close = tail.find(']');
        size_t open = tail.find(": (");
        // The colon, blank and bracket must follow the closing ] at once, and the last character
        // must close the item, so no field can stand behind a repeat. The 7 is the length of
        // "repeat[".
        if (close == std::string::npos || open != close + 1 || tail.back() != ')' ||
            !ParseNumber(tail.substr(7, close - 7), &repeatCount, false)) {
            *error = "bad repeat (repeat[N]: (fields) at the end)";
            return false;
        }
        // Cuts off the three characters of ": (" and the final bracket. In "repeat[8]: (u16)", 16
        // characters long with open at 9, this takes 3 characters from position 12.
        item = tail.substr(open + 3, tail.size() - open - 4);
        if (item.find('(') != std::string::npos || item.find(')') != std::string::npos ||
            item.find("repeat[") != std::string::npos) {
            *error = "only one repeat, with plain fields";
            return false;
        }
    }
    // Serves both the head and the repeated item. Each success appends one word and one token,
    // which keeps the two lists the same length, as CheckDef needs when it looks up tokens by
    // field index.
    auto addList = [&](const std::string &list) {
        std::istringstream in(list);
        std::string token;
        while (std::getline(in, token, ',')) {
            token = Trim(token);
            if (token.empty()) {
                *error = "empty field in \"" + list + "\"";
                return false;
            }
            uint32_t word;
            if (!ParseField(token, &word, error)) return false;
            fields->push_back(word);
            tokens->push_back(token);
        }
        return true;
    };
    if (!head.empty() && !addList(head)) return false;
    if (repeated) {
        // The repeat word goes in before its item's words, since CheckDef and Dump treat all
        // fields behind it as the item. An empty item passes here and is reported by CheckDef as a
        // repeat of nothing.
        fields->push_back(MsgFieldWord(MSG_FIELD_STRUCT, 0, repeatCount));
        tokens->push_back("repeat[" + std::to_string(repeatCount) + "]");
        if (!Trim(item).empty() && !addList(item)) return false;
    }
    return true;
}

// The registry's checks of one definition and its record bound; false with every broken rule.
bool CheckDef(const Def &def, uint32_t maxFieldBytes, uint32_t *recordBytes,
              std::vector<std::string> *problems) {
    // Summed in 64 bits so that a large count times its item size is compared with the limit at
    // its true value and not after wrapping. Example: repeat[3]: (dword, u16) gives 4 for the id,
    // 4 for the item count and 8 for one item, then 3 times 8 more, so 40.
    uint64_t bytes = 4; // the id
    // Non-zero means that the field just read was a count and its data must come next; the value
    // is the room that data takes in the record.
    uint64_t pendingVarBytes = 0;
    // Zero means that no repeat was seen. The offset itself can serve as the flag because at least
    // the id and the item count, 8 bytes, come before any item.
    uint64_t structStart = 0;
    uint32_t structMax = 0;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        uint32_t word = def.fields[i];
        uint32_t type = MSG_FIELD_TYPE_GET(word), count = MSG_FIELD_COUNT_GET(word);
        const std::string &name = def.tokens[i];
        // Clearing the pending size after the report keeps one missing data field from being
        // reported again at the following fields or at the end.
        if (pendingVarBytes && type != MSG_FIELD_VAR_BYTES) {
            problems->push_back("a count must be followed by its data, not " + name);
            pendingVarBytes = 0;
        }
        switch (type) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1: bytes += 4; break;
        case MSG_FIELD_VECTOR2: bytes += 8; break;
        case MSG_FIELD_VECTOR3: bytes += 12; break;
        case MSG_FIELD_INTEGER:
            // The count is the width on the wire. In the record an integer takes 4 bytes whatever
            // that width is, so u8 and u32 add the same.
            if (!count || count > 4 || count > maxFieldBytes)
                problems->push_back(name + ": an integer of 1 to 4 bytes");
            bytes += 4;
            break;
        case MSG_FIELD_BYTES:
            if (!count || count > maxFieldBytes)
                problems->push_back(name + ": 1 to " + std::to_string(maxFieldBytes) + " bytes");
            bytes += count;
            break;
        case MSG_FIELD_COUNT: {
            // Widened before the shift, so a large count with a large element size cannot wrap
            // round and slip under the limit.
            uint64_t maxBytes = (uint64_t)count << MSG_FIELD_INDEX_GET(word);
            if (!maxBytes || maxBytes > maxFieldBytes)
                problems->push_back(name + ": " + std::to_string(maxBytes) + " bytes of data, 1 to " +
                                    std::to_string(maxFieldBytes) + " allowed");
            bytes += 4;
            // A zero size has just been reported. Storing 1 in its place still marks a count as
            // pending, so its data field does not bring a second, misleading message.
            pendingVarBytes = maxBytes ? maxBytes : 1;
            break;
        }
        case MSG_FIELD_VAR_BYTES:
            if (!pendingVarBytes) {
                problems->push_back("data without its count");
            } else {
                bytes += pendingVarBytes;
            }
            pendingVarBytes = 0;
            break;
        case MSG_FIELD_STRING:
            // The limit is halved because a character takes two bytes. An even room makes the
            // string's bytes a multiple of four: wstr[32] takes 64.
            if (!count || count > maxFieldBytes / 2)
                problems->push_back(name + ": 1 to " + std::to_string(maxFieldBytes / 2) + " characters");
            if (count & 1) problems->push_back(name + ": the room must be even");
            if (MSG_FIELD_INDEX_GET(word) != 1) problems->push_back(name + ": 2-byte characters");
            bytes += 2ull * count;
            break;
        case MSG_FIELD_STRUCT:
            if (structStart) problems->push_back("a second repeat");
            structMax = count;
            if (!count || count > MSG_FIELD_MAX_STRUCT_COUNT)
                problems->push_back(name + ": 1 to " + std::to_string(MSG_FIELD_MAX_STRUCT_COUNT) + " items");
            // The item count has its own 4 bytes, and only the bytes added after this point are
            // the item's. structStart must therefore be taken after the addition.
            bytes += 4;
            structStart = bytes;
            break;
        default: problems->push_back("field type " + std::to_string(type));
        }
    }
    if (pendingVarBytes) problems->push_back("a count at the end, without its data");
    if (structStart) {
        // The item was already added once while the fields were walked, and the most items are now
        // added on top. Dump takes the single item off again when it prints the size with the most
        // items.
        uint64_t itemBytes = bytes - structStart;
        if (!itemBytes) problems->push_back("a repeat of nothing");
        bytes += itemBytes * structMax;
    }
    // The bound is handed back even when rules are broken, cut to the largest 32-bit value if it
    // does not fit, so Check can go on to its channel pass.
    if (bytes > MSG_MAX_BUFFER_SIZE)
        problems->push_back("record of " + std::to_string(bytes) + " bytes, at most " +
                            std::to_string(MSG_MAX_BUFFER_SIZE));
    *recordBytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
    return problems->empty();
}

// These names are pasted into generated C++ identifiers, which is why only letters and digits are
// taken. The capital at the start also guarantees LowerFirst a non-empty name.
bool ValidName(const std::string &name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
    for (char c : name)
        if (!isalnum((unsigned char)c)) return false;
    return true;
}

// Reads the file into the model, reporting what cannot be read.
void Parse(const std::string &text, Model *model, Errors *errors) {
    // A line that cannot be read is reported and dropped, and reading goes on. A dropped
    // definition can therefore also lead to messages from Check about its table's count, range or
    // digest; the first message for the line is the one to mend.
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    bool haveTable = false;
    while (std::getline(in, raw)) {
        ++line;
        std::string content = Trim(raw.substr(0, raw.find('#')));
        if (content.empty()) continue;
        std::vector<std::string> words = Words(content);
        const std::string &kind = words[0];
        if (kind == "channel") {
            Channel channel;
            channel.line = line;
            // The word count must be tested first: the later tests index up to words[9] and are
            // reached only if it holds.
            if (words.size() != 10 || words[2] != "defs" || words[4] != "send" || words[6] != "recv" ||
                words[8] != "largest" || !ParseNumber(words[1], &channel.key, true) ||
                !ParseNumber(words[3], &channel.defs, false) || !ParseRange(words[5], &channel.send) ||
                !ParseRange(words[7], &channel.recv) || !ParseNumber(words[9], &channel.largest, false)) {
                errors->Add(line,
                            "bad channel line (channel KEY defs N send LO-HI recv LO-HI largest BYTES)");
                continue;
            }
            model->channels.push_back(channel);
        } else if (kind == "module") {
            if (words.size() != 3 || !ValidName(words[2])) {
                errors->Add(line, "bad module line (module PATH Name)");
                continue;
            }
            model->modules.push_back({line, words[1], words[2]});
        } else if (kind == "table") {
            Table table;
            table.line = line;
            // Index of the next unread word, since a range is present only after a non-zero count.
            // In "table MsgTableAgent 1 send 0 recv 2 0x10-0x11 digest 0123abcd" it goes from 3 to
            // 5 for the send part, to 8 past the receive range, and to 10 past the digest, which
            // is the end.
            size_t at = 3;
            bool ok = words.size() >= 5 && ValidName(words[1]) && ParseNumber(words[2], &table.key, true);
            table.name = ok ? words[1] : "";
            for (int direction = 0; ok && direction < 2; ++direction) {
                uint32_t *count = direction ? &table.recvCount : &table.sendCount;
                Range *range = direction ? &table.recvRange : &table.sendRange;
                ok = at + 1 < words.size() && words[at] == (direction ? "recv" : "send") &&
                     ParseNumber(words[at + 1], count, false);
                at += 2;
                if (ok && *count) {
                    ok = at < words.size() && ParseRange(words[at], range);
                    ++at;
                }
            }
            // The digest is written as exactly eight digits without a prefix; 0x is put in front
            // because ParseNumber reads hexadecimal only with it.
            ok = ok && at + 1 < words.size() && words[at] == "digest" && words[at + 1].size() == 8 &&
                 ParseNumber("0x" + words[at + 1], &table.digest, true);
            at += 2;
            // The only word allowed after the digest is external, and it must be the last one.
            if (ok && at < words.size()) {
                table.external = words[at] == "external";
                ok = table.external && at + 1 == words.size();
            }
            if (!ok) {
                errors->Add(line, "bad table line (table NAME KEY send N [LO-HI] recv N [LO-HI] digest HEX8 "
                                  "[external])");
                // Without this the definitions below a bad table line would join the table before
                // it and spoil that table's count and digest. Now each is reported as standing
                // outside a table.
                haveTable = false;
                continue;
            }
            model->tables.push_back(table);
            haveTable = true;
        } else if (kind == "send" || kind == "recv") {
            Def def;
            def.line = line;
            def.recv = kind == "recv";
            if (!haveTable) {
                errors->Add(line, "a definition outside a table");
                continue;
            }
            def.table = model->tables.size() - 1;
            std::string rest = Trim(content.substr(kind.size()));
            size_t space = rest.find(' ');
            uint32_t decimal = 0;
            std::string idText = rest.substr(0, space);
            rest = space == std::string::npos ? "" : Trim(rest.substr(space));
            size_t close = rest.find(')');
            // The id is written twice, as in 0x1e (30), and both forms must be readable here
            // before they are compared below. The prefix must be a lower-case 0x, although
            // ParseNumber itself would also take 0X.
            if (idText.compare(0, 2, "0x") || !ParseNumber(idText, &def.id, true) || rest.empty() ||
                rest[0] != '(' || close == std::string::npos ||
                !ParseNumber(rest.substr(1, close - 1), &decimal, false)) {
                errors->Add(line, "a definition starts with its id as 0xHEX (DECIMAL)");
                continue;
            }
            if (decimal != def.id) {
                errors->Add(line, "the id " + idText + " is " + std::to_string(def.id) + ", not " +
                                      std::to_string(decimal));
                continue;
            }
            rest = rest.substr(close + 1);
            size_t bar = rest.find('|');
            // The bar must be there for a receive and absent for a send, so a line with the wrong
            // direction word is caught either way.
            if (def.recv != (bar != std::string::npos)) {
                errors->Add(line, def.recv ? "a receive definition ends with | MODULE"
                                           : "a send definition has no handling module");
                continue;
            }
            if (def.recv) {
                def.module = Trim(rest.substr(bar + 1));
                rest = rest.substr(0, bar);
                if (def.module.empty()) {
                    errors->Add(line, "no handling module after |");
                    continue;
                }
            }
            def.fieldsText = Trim(rest);
            std::string error;
            if (!ParseFields(def.fieldsText, &def.fields, &def.tokens, &error)) {
                errors->Add(line, error);
                continue;
            }
            // The index stored in the table's list is the size of defs before the definition is
            // appended, which is the place it gets. The list entry must therefore be made before
            // the push.
            Table &table = model->tables.back();
            (def.recv ? table.recvs : table.sends).push_back(model->defs.size());
            model->defs.push_back(def);
        } else if (kind == "share") {
            Share share;
            share.line = line;
            if (words.size() != 3 || !ParseNumber(words[1], &share.first, true) ||
                !ParseNumber(words[2], &share.second, true)) {
                errors->Add(line, "bad share line (share ID ID)");
                continue;
            }
            model->shares.push_back(share);
        } else {
            errors->Add(line, "unknown line \"" + kind + "\"");
        }
    }
}

// FNV-1a over a table's definitions as read: direction, id, field words and handling module of each, in
// file order. A table line declares it, so that no definition changes without its table line saying so.
uint32_t TableDigest(const Model &model, const Table &table) {
    // All sends are hashed before all receives, so mixing the two directions differently in the
    // file changes nothing, while reordering within one direction does. The notation is not
    // hashed, only its words: count[8x4] and the spelling with the multiplication sign digest
    // alike.
    uint32_t hash = 2166136261u;
    auto add = [&](const void *data, size_t bytes) {
        for (size_t k = 0; k < bytes; ++k) {
            hash ^= ((const uint8_t *)data)[k];
            hash *= 16777619u;
        }
    };
    auto addWord = [&](uint32_t word) {
        // Split into bytes by shifting, so the digest does not depend on the byte order of the
        // machine the tool runs on.
        uint8_t le[4] = {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24)};
        add(le, 4);
    };
    for (int direction = 0; direction < 2; ++direction) {
        for (size_t index : direction ? table.recvs : table.sends) {
            const Def &def = model.defs[index];
            addWord(direction);
            addWord(def.id);
            // The number of fields goes in first and the module below with its closing zero, so
            // that the end of one part cannot be taken for the start of the next.
            addWord((uint32_t)def.fields.size());
            for (uint32_t word : def.fields) addWord(word);
            add(def.module.c_str(), def.module.size() + 1);
        }
    }
    return hash;
}

// Everything the file declares must hold; every slip is reported.
void Check(Model *model, Errors *errors) {
    std::map<std::string, const Module *> modulesByPath;
    std::set<std::string> moduleNames, tableNames;
    for (const Module &module : model->modules) {
        if (!modulesByPath.emplace(module.path, &module).second)
            errors->Add(module.line, "module " + module.path + " declared twice");
        if (!moduleNames.insert(module.name).second)
            errors->Add(module.line, "module name " + module.name + " used twice");
    }
    std::set<std::string> usedModules;

    // This pass has to come before the channel pass, which takes the largest receive record from
    // the recordBytes filled in here.
    for (Def &def : model->defs) {
        const Table &table = model->tables[def.table];
        // The key's wide bit lifts the limit for both directions; otherwise the direction decides.
        // A send with key 1 may have fields of 512 bytes, with key 0x81 of 4096.
        uint32_t maxFieldBytes = table.key & kWideKeyBit ? kRecvFieldBytes
                                 : def.recv              ? kRecvFieldBytes
                                                         : kSendFieldBytes;
        std::vector<std::string> problems;
        if (!CheckDef(def, maxFieldBytes, &def.recordBytes, &problems)) {
            for (const auto &problem : problems) errors->Add(def.line, problem);
        }
        if (def.recv && !table.external && def.module != kIgnored) {
            if (!modulesByPath.count(def.module)) {
                errors->Add(def.line, "module " + def.module + " is not declared");
            } else {
                usedModules.insert(def.module);
            }
        }
    }
    // MakeHeader writes a struct and a seam for each module line, so one without any receive would
    // yield an empty struct.
    for (const Module &module : model->modules) {
        if (!usedModules.count(module.path))
            errors->Add(module.line, "module " + module.path + " handles nothing");
    }

    for (const Table &table : model->tables) {
        if (!tableNames.insert(table.name).second) errors->Add(table.line, "table " + table.name + " twice");
        for (int direction = 0; direction < 2; ++direction) {
            const std::vector<size_t> &list = direction ? table.recvs : table.sends;
            uint32_t expected = direction ? table.recvCount : table.sendCount;
            const Range &range = direction ? table.recvRange : table.sendRange;
            const char *what = direction ? "receive" : "send";
            if (list.size() != expected)
                errors->Add(table.line, table.name + " has " + std::to_string(list.size()) + " " + what +
                                            " definitions, not " + std::to_string(expected));
            // Neighbours must rise strictly, which also finds an id repeated within the table. The
            // same id in two tables of one channel is found by the channel pass below.
            for (size_t k = 1; k < list.size(); ++k) {
                const Def &prev = model->defs[list[k - 1]], &def = model->defs[list[k]];
                if (def.id <= prev.id)
                    errors->Add(def.line, std::string(what) + " " + Hex(def.id) + " after " + Hex(prev.id) +
                                              ": the ids of a table rise");
            }
            if (list.empty()) continue;
            // The whole list is searched instead of taking its first and last entry, because the
            // order may be broken and is reported separately.
            uint32_t lo = model->defs[list.front()].id, hi = lo;
            for (size_t index : list) {
                lo = std::min(lo, model->defs[index].id);
                hi = std::max(hi, model->defs[index].id);
            }
            // A direction declared with count 0 has no range. If it has definitions all the same,
            // the count check above reports that.
            if (range.given && (lo != range.lo || hi != range.hi))
                errors->Add(table.line, table.name + " " + what + " ids run " + Hex(lo) + "-" + Hex(hi) +
                                            ", not " + Hex(range.lo) + "-" + Hex(range.hi));
        }
        // The message shows the computed digest in the same eight digits the table line uses, so
        // an intended change to a definition is confirmed by copying it there.
        uint32_t digest = TableDigest(*model, table);
        if (digest != table.digest) {
            char text[160];
            snprintf(text, sizeof(text),
                     "%s: its definitions digest to %08x, not %08x (a definition changed)",
                     table.name.c_str(), digest, table.digest);
            errors->Add(table.line, text);
        }
    }

    // Per channel: an id once per direction, the declared extent and the largest receive record.
    for (const Channel &channel : model->channels) {
        // Index 0 is for sends and 1 for receives, taken directly from def.recv. The same number
        // may therefore be used once in each direction.
        std::map<uint32_t, const Def *> ids[2];
        uint32_t generated = 0, largest = 0;
        Range seen[2];
        for (const Def &def : model->defs) {
            const Table &table = model->tables[def.table];
            if (table.key != channel.key) continue;
            if (!table.external) ++generated;
            auto [it, fresh] = ids[def.recv].emplace(def.id, &def);
            if (!fresh)
                errors->Add(def.line, std::string(def.recv ? "receive" : "send") + " id " + Hex(def.id) +
                                          " already defined on line " + std::to_string(it->second->line));
            Range &r = seen[def.recv];
            // The first id sets both ends; otherwise the lower end would stay at its initial 0
            // whatever ids follow.
            if (!r.given) {
                r.given = true;
                r.lo = r.hi = def.id;
            }
            r.lo = std::min(r.lo, def.id);
            r.hi = std::max(r.hi, def.id);
            if (def.recv) largest = std::max(largest, def.recordBytes);
        }
        if (generated != channel.defs)
            errors->Add(channel.line, "the channel has " + std::to_string(generated) + " definitions, not " +
                                          std::to_string(channel.defs));
        const Range *declared[2] = {&channel.send, &channel.recv};
        for (int direction = 0; direction < 2; ++direction) {
            // A direction without definitions keeps 0-0, so the channel line must then declare 0
            // or 0-0 for it.
            if (seen[direction].lo != declared[direction]->lo ||
                seen[direction].hi != declared[direction]->hi)
                errors->Add(channel.line, std::string(direction ? "receive" : "send") + " ids run " +
                                              Hex(seen[direction].lo) + "-" + Hex(seen[direction].hi) +
                                              ", not " + Hex(declared[direction]->lo) + "-" +
                                              Hex(declared[direction]->hi));
        }
        if (largest != channel.largest)
            errors->Add(channel.line, "the largest receive record is " + std::to_string(largest) +
                                          " bytes, not " + std::to_string(channel.largest));
    }
    // The channel pass visits only tables whose key it knows. A table with an unknown key would
    // escape the duplicate, range and record checks there, so it is an error.
    for (const Table &table : model->tables) {
        bool found = false;
        for (const Channel &channel : model->channels) found |= channel.key == table.key;
        if (!found) errors->Add(table.line, "no channel line for key " + std::to_string(table.key));
    }

    // Shared handlers: two generated receives of one module, each shared once.
    std::set<uint32_t> shared;
    for (const Share &share : model->shares) {
        const Def *pair[2] = {};
        uint32_t ids[2] = {share.first, share.second};
        for (int k = 0; k < 2; ++k) {
            for (const Def &def : model->defs) {
                if (def.recv && def.id == ids[k] && !model->tables[def.table].external) pair[k] = &def;
            }
            if (!pair[k]) errors->Add(share.line, "no generated receive " + Hex(ids[k]));
            // One set serves all share lines, so an id can belong to a single pair only, and a
            // line that pairs an id with itself is caught too. CollectHooks relies on this when it
            // looks up the pair by its first id.
            if (!shared.insert(ids[k]).second) errors->Add(share.line, Hex(ids[k]) + " is shared twice");
        }
        // The module comparison below needs both definitions. A missing one has been reported
        // already.
        if (!pair[0] || !pair[1]) continue;
        if (share.first >= share.second) errors->Add(share.line, "the lower id comes first");
        if (pair[0]->module != pair[1]->module || pair[0]->module == kIgnored)
            errors->Add(share.line, "a shared handler belongs to one module");
    }
}

// ------------------------------------------------------------------------------------------------
// Output

std::string LowerFirst(const std::string &name) {
    std::string out = name;
    out[0] = (char)tolower((unsigned char)out[0]);
    return out;
}

// "MsgTableAgent" gives "agent".
std::string TableStem(const std::string &name) {
    // The comparison gives zero when the prefix is there, so a name without it is kept whole. A
    // table named just MsgTable would leave nothing, hence the fallback, which also keeps
    // LowerFirst from getting an empty text.
    std::string stem = name.compare(0, 8, "MsgTable") ? name : name.substr(8);
    return stem.empty() ? "table" : LowerFirst(stem);
}

struct Hook {
    std::string member; // msg0x1e, or msg0x83_0xd6 for a shared one
    std::vector<const Def *> defs;
};

// The order of the hooks is the order of the struct's members in the header, and the source fills
// those members by position. Both files must be made from the same list.
struct ModuleHooks {
    const Module *module;
    std::vector<Hook> hooks; // in file order of their first definition
};

// Groups the generated receives by module. For a pair 0x83 and 0xd6, both ids map to 0x83:
// whichever definition comes first in the file makes the hook msg0x83_0xd6, and the other is added
// to that hook's definitions.
std::vector<ModuleHooks> CollectHooks(const Model &model) {
    std::map<uint32_t, uint32_t> partner; // shared id -> the first id of its pair
    for (const Share &share : model.shares) {
        partner[share.first] = share.first;
        partner[share.second] = share.first;
    }
    std::vector<ModuleHooks> out;
    for (const Module &module : model.modules) {
        ModuleHooks mh{&module, {}};
        // Holds positions in the module's hook list and not pointers, since the list grows and may
        // move its elements during the loop.
        std::map<uint32_t, size_t> byFirst;
        for (const Def &def : model.defs) {
            if (!def.recv || def.module != module.path || model.tables[def.table].external) continue;
            // An id that is in no pair acts as its own first id, so shared and single receives
            // take the same path from here.
            auto p = partner.find(def.id);
            uint32_t first = p == partner.end() ? def.id : p->second;
            auto found = byFirst.find(first);
            if (found != byFirst.end()) {
                mh.hooks[found->second].defs.push_back(&def);
                continue;
            }
            Hook hook;
            hook.member = "msg" + Hex(first);
            if (p != partner.end()) {
                for (const Share &share : model.shares)
                    if (share.first == first) hook.member += "_" + Hex(share.second);
            }
            hook.defs.push_back(&def);
            byFirst[first] = mh.hooks.size();
            mh.hooks.push_back(hook);
        }
        out.push_back(mh);
    }
    return out;
}

std::string DefComment(const Model &model, const Def &def) {
    std::string id = Hex(def.id) + " (" + std::to_string(def.id) + ")";
    return model.tables[def.table].name + " " + id + ": " + def.fieldsText;
}

// Drops the three letters of msg from the member's name and puts the module in front: module Agent
// with member msg0x1e gives AgentRecv0x1e. The module part keeps handlers of different modules
// apart in the one generated source.
std::string HandlerName(const ModuleHooks &mh, const Hook &hook) {
    return mh.module->name + "Recv" + hook.member.substr(3);
}

std::string MakeHeader(const Model &model, const std::vector<ModuleHooks> &all) {
    std::ostringstream h;
    h << "// Made by tools/msgtablegen from net/msg/msggametables.txt at build time: edit the table file.\n"
         "//\n"
         "// The hooks of the modules that handle the game channel's receive messages: one seam per module\n"
         "// (base/core/seam.h), one member per handler. A member gets the unpacked record (its first u32 "
         "the\n"
         "// message id, then the fields in the record form of net/msg/msgchannel.h) and the receive's user\n"
         "// parameter, and returns non-zero to go on or zero to end the connection. A shared member serves\n"
         "// both ids its name carries and tells them apart by the record's id. Default of every member: "
         "the\n"
         "// first arrival of each id is logged once (MsgGameRecvUnhandled) and the connection goes on.\n"
         "#pragma once\n\n"
         "#include \"base/core/seam.h\"\n"
         "#include \"net/msg/msgchannel.h\"\n";
    for (const ModuleHooks &mh : all) {
        h << "\n// " << mh.module->path << "\n";
        h << "struct " << mh.module->name << "RecvProcs {\n";
        for (const Hook &hook : mh.hooks) {
            h << "    MsgHandler " << hook.member << ";";
            // A shared hook has one member but two definitions. The second goes on a comment line
            // of its own, so that the member is declared only once.
            for (size_t k = 0; k < hook.defs.size(); ++k)
                h << (k ? "\n    //" : " //") << " " << DefComment(model, *hook.defs[k]);
            h << "\n";
        }
        h << "};\n";
        h << "extern TSeam<" << mh.module->name << "RecvProcs> g_" << LowerFirst(mh.module->name)
          << "RecvSeam;\n";
    }
    // Each entry begins with the backslash and line break that continue the macro, so the last
    // entry ends it without a trailing backslash, and an empty list still gives a valid macro.
    h << "\n// Every seam: X(procs type, seam, module path).\n#define MSG_GAME_RECV_SEAMS(X)";
    for (const ModuleHooks &mh : all)
        h << " \\\n    X(" << mh.module->name << "RecvProcs, g_" << LowerFirst(mh.module->name)
          << "RecvSeam, \"" << mh.module->path << "\")";
    h << "\n\n// Every hook: X(procs type, seam, member, module path).\n#define MSG_GAME_RECV_HOOKS(X)";
    for (const ModuleHooks &mh : all) {
        for (const Hook &hook : mh.hooks)
            h << " \\\n    X(" << mh.module->name << "RecvProcs, g_" << LowerFirst(mh.module->name)
              << "RecvSeam, " << hook.member << ", \"" << mh.module->path << "\")";
    }
    h << "\n";
    return h.str();
}

std::string MakeSource(const Model &model, const std::vector<ModuleHooks> &all) {
    // Keyed by the definition's address, so the hooks must come from this very model object; with
    // a copy of it the lookup in the receive tables below would find nothing.
    std::map<const Def *, std::string> handlerOf;
    std::ostringstream s;
    s << "// Made by tools/msgtablegen from net/msg/msggametables.txt at build time: edit the table file.\n"
         "#include \"net/msg/msggame.h\"\n"
         "#include \"net/msg/msggamerecv.h\"\n\n"
         "namespace {\n\n"
         "// The hooks' defaults log the first arrival of each id and go on.\n";
    for (const ModuleHooks &mh : all) {
        s << "u32 " << mh.module->name << "RecvDefault(const void *record, void *) {\n"
          << "    return MsgGameRecvUnhandled(\"" << mh.module->path << "\", record);\n}\n";
    }
    // The unnamed namespace is closed here because the header declares the seams extern: inside it
    // they would be different objects from the declared ones. It is opened again for the handlers
    // and tables.
    s << "\n} // namespace\n\n";
    for (const ModuleHooks &mh : all) {
        std::string def = mh.module->name + "RecvDefault";
        s << "constinit TSeam<" << mh.module->name << "RecvProcs> g_" << LowerFirst(mh.module->name)
          << "RecvSeam{" << mh.module->name << "RecvProcs{";
        // One default for each hook, in the order of the struct's members. Since all members have
        // the same type, only their number has to agree here.
        for (size_t k = 0; k < mh.hooks.size(); ++k) s << (k ? ", " : "") << def;
        s << "}};\n";
    }
    s << "\nnamespace {\n";
    for (const ModuleHooks &mh : all) {
        s << "\n// " << mh.module->path << "\n";
        std::string seam = "g_" + LowerFirst(mh.module->name) + "RecvSeam";
        for (const Hook &hook : mh.hooks) {
            std::string name = HandlerName(mh, hook);
            // Both definitions of a shared hook get the same handler name, so their two table
            // entries below call one function.
            for (const Def *def : hook.defs) handlerOf[def] = name;
            s << "u32 " << name << "(const void *record, void *userParam) {\n"
              << "    return " << seam << ".Get()->" << hook.member << "(record, userParam);\n}\n";
        }
    }
    for (const Table &table : model.tables) {
        if (table.external) continue;
        std::string stem = TableStem(table.name);
        s << "\n// " << table.name << "\n";
        // Every definition array begins with the message id, followed by the field words. The
        // lengths written in the tables below are therefore one more than the number of fields.
        for (int direction = 0; direction < 2; ++direction) {
            for (size_t index : direction ? table.recvs : table.sends) {
                const Def &def = model.defs[index];
                s << "constexpr MsgDef s_" << stem << (direction ? "Recv" : "Send") << Hex(def.id) << "[] = {"
                  << Hex(def.id);
                for (uint32_t word : def.fields) s << ", " << Hex(word, 1);
                s << "}; // " << def.fieldsText << "\n";
            }
        }
        // C++ has no arrays of zero length, so a direction without definitions gets none, and the
        // table's entry below names nullptr with count 0.
        if (!table.sends.empty()) {
            s << "const MsgSendDef s_" << stem << "Send[] = {\n";
            for (size_t index : table.sends) {
                const Def &def = model.defs[index];
                s << "    {s_" << stem << "Send" << Hex(def.id) << ", " << def.fields.size() + 1 << "},\n";
            }
            s << "};\n";
        }
        if (!table.recvs.empty()) {
            s << "const MsgRecvDef s_" << stem << "Recv[] = {\n";
            for (size_t index : table.recvs) {
                const Def &def = model.defs[index];
                // The lookup throws if the definition has no handler. Check rules that out by
                // demanding that a receive of a generated table is either ignored or names a
                // declared module.
                std::string handler = def.module == kIgnored ? "MsgGameRecvIgnore" : handlerOf.at(&def);
                s << "    {s_" << stem << "Recv" << Hex(def.id) << ", " << def.fields.size() + 1 << ", "
                  << handler << "},\n";
            }
            s << "};\n";
        }
    }
    s << "\n} // namespace\n";
    std::vector<std::string> names;
    for (const Table &table : model.tables) {
        if (table.external) continue;
        std::string stem = TableStem(table.name);
        names.push_back(table.name);
        // A const object at namespace scope is local to its source file unless declared extern
        // first, so the declaration before the definition is what lets other sources refer to the
        // table.
        s << "\nextern const MsgTable " << table.name << ";\nconst MsgTable " << table.name << " = {\""
          << table.name << "\", " << (table.sends.empty() ? "nullptr" : "s_" + stem + "Send") << ", "
          << table.sends.size() << ", " << (table.recvs.empty() ? "nullptr" : "s_" + stem + "Recv") << ", "
          << table.recvs.size() << "};\n";
    }
    // The array's size comes from a constant and not from this list: more generated tables than it
    // allows do not compile, so adding a table means changing that constant too.
    s << "\nconst MsgTable *const g_msgGameTables[MSG_GAME_TABLE_COUNT] = {";
    for (size_t k = 0; k < names.size(); ++k) s << (k ? ", " : "") << "&" << names[k];
    s << "};\n";
    return s.str();
}

// ------------------------------------------------------------------------------------------------
// --dump

std::string FieldName(uint32_t word) {
    // Turns a field word back into the notation, with a plain x in counts, so the dump shows what
    // was encoded and not the text as typed.
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_DWORD:
        return MSG_FIELD_INDEX_GET(word) ? "dword." + std::to_string(MSG_FIELD_INDEX_GET(word)) : "dword";
    case MSG_FIELD_VECTOR1:
    case MSG_FIELD_VECTOR2:
    case MSG_FIELD_VECTOR3: {
        // The digit is the value of the type itself, so this depends on MSG_FIELD_VECTOR1 to
        // MSG_FIELD_VECTOR3 having the values 1 to 3.
        std::string name = "vec" + std::to_string(MSG_FIELD_TYPE_GET(word));
        return MSG_FIELD_INDEX_GET(word) ? name + "." + std::to_string(MSG_FIELD_INDEX_GET(word)) : name;
    }
    case MSG_FIELD_INTEGER: return "u" + std::to_string(8 * MSG_FIELD_COUNT_GET(word));
    case MSG_FIELD_BYTES: return "bytes[" + std::to_string(MSG_FIELD_COUNT_GET(word)) + "]";
    case MSG_FIELD_VAR_BYTES: return "data";
    case MSG_FIELD_STRING: return "wstr[" + std::to_string(MSG_FIELD_COUNT_GET(word)) + "]";
    case MSG_FIELD_COUNT:
        return "count[" + std::to_string(MSG_FIELD_COUNT_GET(word)) + "x" +
               std::to_string(1u << MSG_FIELD_INDEX_GET(word)) + "]";
    case MSG_FIELD_STRUCT: return "repeat[" + std::to_string(MSG_FIELD_COUNT_GET(word)) + "]";
    default: return "?";
    }
}

// Record bytes of field i (a variable array takes its count's room).
uint32_t FieldRecordBytes(const std::vector<uint32_t> &fields, size_t i) {
    // Must agree with the sizes CheckDef adds up, since Dump subtracts sums of these from the
    // bound computed there. The default of 4 covers dwords, vec1, integers and both kinds of
    // count.
    uint32_t word = fields[i];
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_VECTOR2: return 8;
    case MSG_FIELD_VECTOR3: return 12;
    case MSG_FIELD_BYTES: return MSG_FIELD_COUNT_GET(word);
    case MSG_FIELD_STRING: return 2 * MSG_FIELD_COUNT_GET(word);
    case MSG_FIELD_VAR_BYTES:
        // The room is that of the count field just before: after count[100x4] it is 100 << 2, so
        // 400 bytes.
        return i ? MSG_FIELD_COUNT_GET(fields[i - 1]) << MSG_FIELD_INDEX_GET(fields[i - 1]) : 0;
    default: return 4;
    }
}

std::string ByteCount(uint32_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// What field i takes on the wire: its least and most bytes and how it is written.
std::string FieldWire(const std::vector<uint32_t> &fields, size_t i, uint32_t *lo, uint32_t *hi) {
    uint32_t word = fields[i];
    uint32_t count = MSG_FIELD_COUNT_GET(word);
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_INTEGER: *lo = *hi = count; return ByteCount(count) + ", zero-extended into the u32";
    case MSG_FIELD_COUNT: *lo = *hi = 2; return "u16 element count, at most " + std::to_string(count);
    case MSG_FIELD_VAR_BYTES:
        *lo = 0;
        *hi = FieldRecordBytes(fields, i);
        // Reads the field before without testing for one. That holds because Dump runs only after
        // Check has passed, and CheckDef refuses data that has no count in front.
        return "count x " + std::to_string(1u << MSG_FIELD_INDEX_GET(fields[i - 1])) + " bytes (0-" +
               std::to_string(*hi) + ")";
    case MSG_FIELD_STRING:
        *lo = 2;
        *hi = 2 * count;
        // The length takes two bytes on the wire and one character of the room is not sent, so the
        // most is 2 + 2 * (count - 1), which equals 2 * count. For wstr[32] this gives 2 to 64
        // bytes with up to 31 characters.
        return "u16 length, then up to " + std::to_string(count - 1) + " characters (2-" +
               std::to_string(*hi) + " bytes)";
    case MSG_FIELD_STRUCT:
        *lo = *hi = 1;
        return "u8 item count, at most " + std::to_string(count) + "; the items follow";
    default: *lo = *hi = FieldRecordBytes(fields, i); return ByteCount(*lo);
    }
}

// Goes through all definitions, because an id may exist as a send and a receive, and in more than
// one channel. It needs a checked model: the record sizes and the wire text rely on it.
void Dump(const Model &model, uint32_t id) {
    bool any = false;
    for (const Def &def : model.defs) {
        if (def.id != id) continue;
        any = true;
        const Table &table = model.tables[def.table];
        printf("%s %s (%u) of %s%s\n", def.recv ? "recv" : "send", Hex(def.id).c_str(), def.id,
               table.name.c_str(), table.external ? " (registered by its own module)" : "");
        if (def.recv) printf("  handled by: %s\n", def.module.c_str());
        printf("  fields: %s\n  words:  %s", def.fieldsText.c_str(), Hex(def.id).c_str());
        for (uint32_t word : def.fields) printf(" %s", Hex(word, 1).c_str());
        printf("\n  record: %u bytes", def.recordBytes);
        // The number of fields stands for no repeat, as no field index reaches it. In the loop the
        // size is added before structAt is set, so the repeat's own count field is not taken as
        // part of the item.
        size_t structAt = def.fields.size();
        uint32_t itemBytes = 0;
        for (size_t i = 0; i < def.fields.size(); ++i) {
            if (structAt < i) itemBytes += FieldRecordBytes(def.fields, i);
            if (MSG_FIELD_TYPE_GET(def.fields[i]) == MSG_FIELD_STRUCT) structAt = i;
        }
        if (structAt < def.fields.size())
            printf(" as the registry bounds it (the repeated item once more); %u with the most items",
                   def.recordBytes - itemBytes);
        printf("\n  %-7s %-16s %-7s %s\n", "offset", "field", "record", "wire");
        printf("  %-7u %-16s %-7u %s\n", 0u, "id", 4u, "u16");
        // The id takes 4 bytes in the record but 2 on the wire, hence the different starting
        // values.
        uint32_t offset = 4, wireMin = 2, wireMax = 2, itemWireMax = 0;
        for (size_t i = 0; i < def.fields.size(); ++i) {
            uint32_t lo, hi;
            std::string wire = FieldWire(def.fields, i, &lo, &hi);
            bool inItem = i > structAt;
            uint32_t bytes = FieldRecordBytes(def.fields, i);
            printf("  %-7u %-16s %-7u %s\n", offset,
                   ((inItem ? "  " : "") + FieldName(def.fields[i])).c_str(), bytes, wire.c_str());
            offset += bytes;
            // Item fields add nothing to the minimum, since a message may carry no items. With
            // repeat[3]: (dword, u16) the wire takes at least 2 + 1 = 3 bytes and at most 3 + 3 *
            // 6 = 21.
            if (inItem) {
                itemWireMax += hi;
            } else {
                wireMin += lo;
                wireMax += hi;
            }
        }
        if (structAt < def.fields.size()) {
            uint32_t maxItems = MSG_FIELD_COUNT_GET(def.fields[structAt]);
            printf("  (items of %u record bytes follow one another; offsets are those of the first)\n",
                   itemBytes);
            wireMax += itemWireMax * maxItems;
        }
        printf("  wire: %u to %u bytes\n", wireMin, wireMax);
    }
    if (!any) printf("no definition with id %s\n", Hex(id).c_str());
}

bool ReadFile(const std::string &path, std::string *text) {
    // Binary mode keeps line ends as they are on disk, so WriteIfChanged compares the very bytes
    // it would write.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// Writes only when the content differs, so unchanged tables do not rebuild anything.
bool WriteIfChanged(const std::string &path, const std::string &text) {
    std::string old;
    // A file that cannot be opened, such as one not yet made, counts as different and is written.
    // An equal file is left alone and keeps its modification time.
    if (ReadFile(path, &old) && old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return (bool)out;
}

// Gives back the exit code so that main can return the call directly: 2 stands for a bad command
// line, 1 for errors in the table file or in reading and writing.
int Usage() {
    fprintf(stderr, "usage: msgtablegen TABLEFILE [--out DIR | --dump ID]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::string file, outDir;
    bool dump = false;
    uint32_t dumpId = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option at the end of the line without its value fails this test and, as it starts
        // with two dashes, is not taken for the file either, so it ends in the usage message. A
        // second file name does too.
        if (arg == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else if (arg == "--dump" && i + 1 < argc) {
            dump = true;
            if (!ParseNumber(argv[++i], &dumpId, true)) return Usage();
        } else if (arg.compare(0, 2, "--") && file.empty()) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    std::string text;
    if (!ReadFile(file, &text)) {
        fprintf(stderr, "msgtablegen: cannot read %s\n", file.c_str());
        return 1;
    }
    Model model;
    Errors errors(file);
    Parse(text, &model, &errors);
    // There is no line to blame for something absent, so the message points at the first.
    if (model.channels.empty()) errors.Add(1, "no channel line");
    // Runs even when Parse has reported errors, so that one run shows as much as possible. Output
    // and dump are reached only if neither step found anything.
    Check(&model, &errors);
    if (errors.Any()) {
        errors.Print();
        return 1;
    }
    // Tested before the output directory, so a command line with both --dump and --out prints the
    // definitions and writes no files.
    if (dump) {
        Dump(model, dumpId);
        return 0;
    }
    if (outDir.empty()) return 0;
    // Collected once and used for both files, which keeps the struct members in the header and
    // their initialisers in the source in the same order.
    std::vector<ModuleHooks> hooks = CollectHooks(model);
    std::string base = outDir + "/net/msg/";
    // Passing an error code keeps create_directories from throwing. The code is not looked at,
    // because a directory that could not be made shows up as a failed write just below.
    std::error_code made;
    std::filesystem::create_directories(base, made);
    // The header is written first, and the source is not attempted if that fails.
    if (!WriteIfChanged(base + "msggamerecv.h", MakeHeader(model, hooks)) ||
        !WriteIfChanged(base + "msggametables.cpp", MakeSource(model, hooks))) {
        fprintf(stderr, "msgtablegen: cannot write into %s\n", base.c_str());
        return 1;
    }
    return 0;
}
