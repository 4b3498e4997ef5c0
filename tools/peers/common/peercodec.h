// The message codec of the test peers: message definitions read from field words ("0x404 0x1417") or from
// the tables' notation ("u32, wstr[20], count[64x1], data, repeat[11]: (u8, u8)"), table files of such
// definitions, and messages as plain values that are packed onto and read off the wire (docs/wire.md).
//
// In the notation a 0x-token stands for a field word as it is. Table file: one definition per line, "send ID
// FIELDS" (client to server) or "recv ID FIELDS" (server to client); ID decimal or 0x-hexadecimal, optionally
// followed by "(DECIMAL)", which must agree; FIELDS in either form, "-" (or nothing) for none; a receive line
// may end in "| MODULE", the module that handles it. Lines "table NAME KEY ..." name the table that follows;
// "channel", "module" and "share" lines (the client's generator reads them) are skipped; '#' starts a
// comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tnpeer {

enum FieldType : uint32_t {
    kDword = 0,
    kVector1 = 1,
    kVector2 = 2,
    kVector3 = 3,
    kInteger = 4,
    kBytes = 5,
    kVarBytes = 6,
    kString = 7,
    kIntegerAlt = 8,
    kBytesAlt = 9,
    kVarBytesAlt = 10,
    kCount = 11,
    kStruct = 12,
};

inline uint32_t FieldTypeOf(uint32_t word) {
    return word & 0xF;
}
inline uint32_t FieldIndexOf(uint32_t word) {
    return (word >> 4) & 0xF;
}
inline uint32_t FieldCountOf(uint32_t word) {
    return word >> 8;
}
inline uint32_t FieldWord(uint32_t type, uint32_t index, uint32_t count) {
    return type | (index << 4) | (count << 8);
}

struct MessageDef {
    uint32_t id = 0;
    std::vector<uint32_t> fields; // the field words, the id not included
    std::string table;            // the name of the table line before it, if any
    std::string handler;          // the "| MODULE" of a receive line, if any
};

// Parses FIELDS in either form; false with a reason.
bool ParseFields(const std::string &text, std::vector<uint32_t> *fields, std::string *error);

struct MessageTable {
    std::map<uint32_t, MessageDef> m_fromClient; // "send" lines
    std::map<uint32_t, MessageDef> m_toClient;   // "recv" lines
    // Adds one table line; false with a reason.
    bool AddLine(const std::string &line, std::string *error);
    bool AddText(const std::string &text, std::string *error);
    bool Load(const std::string &path, std::string *error);

private:
    std::string m_table; // the current table line's name
};

// A field's value. Which members count depends on the field: ints for dwords and vectors (1 to 3 words),
// integers (1) and counts (1: the element count); bytes for byte runs and variable arrays (their wire
// bytes); text for strings; items for a struct (each item the values of its fields). Values are written
// as they are, so a peer can send what the client must refuse.
struct Value {
    std::vector<uint32_t> ints;
    std::vector<uint8_t> bytes;
    std::u16string text;
    std::vector<std::vector<Value>> items;

    static Value Int(uint32_t v) { return Value{{v}, {}, {}, {}}; }
    static Value Ints(std::vector<uint32_t> v) { return Value{std::move(v), {}, {}, {}}; }
    static Value Bytes(std::vector<uint8_t> b) { return Value{{}, std::move(b), {}, {}}; }
    static Value Text(std::u16string t) { return Value{{}, {}, std::move(t), {}}; }
    static Value Items(std::vector<std::vector<Value>> i) { return Value{{}, {}, {}, std::move(i)}; }
    bool operator==(const Value &other) const = default;
};

struct Message {
    uint32_t id = 0;
    std::vector<Value> fields;
    bool operator==(const Message &other) const = default;
};

// Plain wire bytes of a message by its definition.
std::vector<uint8_t> Encode(const MessageDef &def, const Message &message);

enum class DecodeResult { kComplete, kNeedMore, kError };
// Reads one message from the front of data by the table's definitions; on kComplete *consumed is its
// length. kError (with a reason) for an unknown id, a count over its maximum or a string not shorter than
// its room, as the client refuses them.
DecodeResult Decode(const std::map<uint32_t, MessageDef> &defs, const uint8_t *data, size_t bytes,
                    Message *message, size_t *consumed, std::string *error);

} // namespace tnpeer
