// libFuzzer target of the game server peer's scripts: any text is either refused with a reason or loads,
// and a script that loads sends only messages that its table file's definitions describe: every message of
// its start and of each answer (to a message of the answer's id) is encoded and read back whole. The table
// file is named with -tables=PATH.
#include "tools/peers/game/peerscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

tnpeer::MessageTable s_table;
// Expanding more lines than this per input only repeats what is checked.
constexpr uint64_t kMaxCheckedLines = 2000;

// A client message of the definition with every field filled.
tnpeer::Message Answered(const tnpeer::MessageDef &def) {
    tnpeer::Message message{def.id, {}};
    for (uint32_t word : def.fields) {
        tnpeer::Value value;
        switch (tnpeer::FieldTypeOf(word)) {
        case tnpeer::kString: value.text = u"t"; break;
        case tnpeer::kBytes:
        case tnpeer::kBytesAlt: value.bytes.assign(tnpeer::FieldCountOf(word), 7); break;
        default: value.ints = {1, 2, 3}; break;
        }
        message.fields.push_back(value);
    }
    return message;
}

void CheckActions(const std::vector<tnpeer::PeerAction> &actions) {
    for (const tnpeer::PeerAction &action : actions) {
        if (action.kind != tnpeer::PeerAction::kSendMessage) continue;
        const tnpeer::MessageDef &def = s_table.m_toClient.at(action.message.id);
        std::vector<uint8_t> wire = tnpeer::Encode(def, action.message);
        tnpeer::Message back;
        size_t used = 0;
        std::string error;
        if (tnpeer::Decode(s_table.m_toClient, wire.data(), wire.size(), &back, &used, &error) !=
                tnpeer::DecodeResult::kComplete ||
            used != wire.size()) {
            fprintf(stderr, "message %u does not read back: %s\n", action.message.id, error.c_str());
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    std::string tables;
    for (int i = 0; i < *argc; ++i) {
        if (!strncmp((*argv)[i], "-tables=", 8)) {
            tables = (*argv)[i] + 8;
        } else {
            args.push_back((*argv)[i]);
        }
    }
    std::string error;
    if (!s_table.Load(tables, &error)) {
        fprintf(stderr, "the table file (-tables=PATH): %s\n", error.c_str());
        exit(1);
    }
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tnpeer::GameScript script;
    std::string error;
    std::string text((const char *)data, size);
    if (!tnpeer::GameScriptParse(text, "fuzz.tgs", s_table, nullptr, &script, &error)) {
        if (error.compare(0, 9, "fuzz.tgs:")) abort(); // a refusal names its line
        return 0;
    }
    tnpeer::ScriptEnv env;
    env.time = 77;
    if (tnpeer::GameScriptSize(script.main) <= kMaxCheckedLines)
        CheckActions(tnpeer::GameScriptExpand(script.main, env, nullptr));
    for (const auto &[id, steps] : script.answers) {
        if (tnpeer::GameScriptSize(steps) > kMaxCheckedLines) continue;
        tnpeer::Message answered = Answered(s_table.m_fromClient.at(id));
        env.answered = &answered;
        CheckActions(tnpeer::GameScriptExpand(steps, env, nullptr));
    }
    return 0;
}
