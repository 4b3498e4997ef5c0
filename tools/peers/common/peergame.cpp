/*
 * Builds sample messages from the game channel's definitions and wraps them into send actions.
 * SampleFields walks the field words as the codec does, giving one value per word and recursing
 * for a struct's items, so its result can be passed to Encode. The size setting reaches each
 * amount and value through Pick, with the characters of strings drawn apart from it. The random
 * generator is the caller's and moves on with each draw, so the order of the calls is part of what
 * a seed reproduces.
 */
#include "tools/peers/common/peergame.h"

namespace tnpeer {

namespace {

uint32_t Pick(std::mt19937 *random, uint32_t most, SampleSize size) {
    switch (size) {
    // The bound is inclusive. Neither fixed size draws from the generator.
    case SampleSize::kMost: return most;
    case SampleSize::kLeast: return 0;
    default: return std::uniform_int_distribution<uint32_t>(0, most)(*random);
    }
}

std::vector<Value> SampleFields(const std::vector<uint32_t> &fields, size_t first, SampleSize size,
                                std::mt19937 *random) {
    std::vector<Value> values;
    for (size_t i = first; i < fields.size(); ++i) {
        uint32_t word = fields[i];
        uint32_t count = FieldCountOf(word);
        switch (FieldTypeOf(word)) {
        case kDword:
        case kVector1:
        case kVector2:
        case kVector3: {
            std::vector<uint32_t> ints;
            for (uint32_t w = 0; w < (FieldTypeOf(word) == kDword ? 1 : FieldTypeOf(word)); ++w)
                ints.push_back(Pick(random, 0xFFFFFFFFu, size));
            values.push_back(Value::Ints(ints));
            break;
        }
        case kInteger:
        case kIntegerAlt:
            values.push_back(
                Value::Int(Pick(random, count >= 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1, size)));
            break;
        case kBytes:
        case kBytesAlt: {
            std::vector<uint8_t> bytes(count);
            for (auto &b : bytes) b = (uint8_t)Pick(random, 0xFF, size);
            values.push_back(Value::Bytes(bytes));
            break;
        }
        case kCount: {
            uint32_t elements = Pick(random, count, size);
            values.push_back(Value::Int(elements));
            // The count and the array after it are filled together so that they agree: 64 elements
            // with index 3 get 64 << 3 = 512 bytes. Stepping i past the array's word keeps one
            // value per word.
            if (i + 1 < fields.size()) {
                std::vector<uint8_t> bytes((size_t)elements << FieldIndexOf(word));
                for (auto &b : bytes) b = (uint8_t)Pick(random, 0xFF, size);
                values.push_back(Value::Bytes(bytes));
                ++i;
            }
            break;
        }
        case kVarBytes:
        case kVarBytesAlt: values.push_back(Value::Bytes({})); break; // without its count
        case kString: {
            // The decoder refuses a string as long as its room, so the most is count - 1. Testing
            // count first keeps 0 - 1 from wrapping to a huge length.
            std::u16string text(count ? Pick(random, count - 1, size) : 0, u'\0');
            for (auto &ch : text) ch = (char16_t)std::uniform_int_distribution<uint32_t>(1, 0xFFFF)(*random);
            values.push_back(Value::Text(text));
            break;
        }
        case kStruct: {
            std::vector<std::vector<Value>> items(Pick(random, count, size));
            for (auto &item : items) item = SampleFields(fields, i + 1, size, random);
            values.push_back(Value::Items(items));
            // The remaining words describe the items and were sampled there, so they get no values
            // at this level.
            return values;
        }
        default: values.push_back(Value()); break;
        }
    }
    return values;
}

} // namespace

const char *GameTablesPath() {
    return TN_PEER_GAME_TABLES;
}

bool LoadGameTables(MessageTable *table, std::string *error) {
    return table->Load(GameTablesPath(), error);
}

Message MakeSample(const MessageDef &def, SampleSize size, std::mt19937 *random) {
    return Message{def.id, SampleFields(def.fields, 0, size, random)};
}

std::vector<PeerAction> SendAllActions(const MessageTable &table, SampleSize size, uint32_t seed,
                                       const std::function<bool(const MessageDef &)> &include) {
    // One generator serves the whole list in id order. A definition that include refuses draws
    // nothing, so another filter can change the samples that come after it.
    std::mt19937 random(seed);
    std::vector<PeerAction> actions;
    for (const auto &[id, def] : table.m_toClient) {
        if (include(def)) actions.push_back(PeerAction::Send(MakeSample(def, size, &random)));
    }
    return actions;
}

} // namespace tnpeer
