// Server-sent configuration values: three tables keyed by name (a narrow copy of at most 128 characters,
// compared exactly), kept for the rest of the client's run on the thread; the context reset leaves them.
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "game/mission/cli/mscliint.h"

#include <new>

namespace {

// The narrow copy of a name: characters above 0xFF become '?'.
void NarrowName(const wchar *name, char out[MISSION_CONFIG_NAME_CHARS + 1]) {
    u32 i = 0;
    for (; i < MISSION_CONFIG_NAME_CHARS && name[i]; ++i) out[i] = name[i] < 0x100 ? (char)name[i] : '?';
    out[i] = 0;
}

MissionConfigNode *Find(const MissionConfigTable &table, const char *name) {
    u32 hash = StrHashA(name);
    for (MissionConfigNode *node = table.FindHash(hash); node; node = table.FindHashNext(node, hash))
        if (!StrCmpA(node->name, name)) return node;
    return nullptr;
}

} // namespace

void MissionCliConfigSet(MissionConfigTable *table, const wchar *name, u32 value, const wchar *text) {
    char narrow[MISSION_CONFIG_NAME_CHARS + 1];
    NarrowName(name, narrow);
    MissionConfigNode *node = Find(*table, narrow);
    if (!node) {
        node = new (ALLOCZERO(sizeof(MissionConfigNode))) MissionConfigNode();
        StrCopyA(node->name, narrow, sizeof(node->name));
        table->Add(node, StrHashA(node->name));
    }
    node->value = value;
    if (text) StrCopy(node->text, text, MISSION_CONFIG_TEXT_CHARS);
}

void MissionCliConfigDestroy(MissionConfigTable *table) {
    while (MissionConfigNode *node = table->Head()) {
        table->Unlink(node);
        node->~MissionConfigNode();
        FREE(node);
    }
}

u32 MissionCliConfigGetValue(const char *name, u32 defaultValue) {
    const MissionConfigNode *node = Find(MissionCliGetContext()->configB, name);
    return node ? node->value : defaultValue;
}
