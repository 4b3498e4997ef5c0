// Character creation's records from outside: the created-character notice copied into the record handed to
// the Game frame, and the stored slot order with the new character put at its name's place.
#include "base/rtl/str.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/crint.h"

#include <algorithm>
#include <cstring>

// The mission client's notice as it broadcasts it: four words, the name, the map, the count and the bytes.
static_assert(sizeof(void *) != 8 || sizeof(UiMsgCharCreateReady) == 40, "the created notice is 40 bytes");
static_assert(sizeof(CharCreatedRecord) == 16 + 40 + 4 + 4 + 64, "the created record");

bool CharCreateRecordFill(const UiMsgCharCreateReady &notice, CharCreatedRecord *record) {
    memset(record, 0, sizeof(*record));
    if (notice.bytes > NET_CHARACTER_SUMMARY_MAX || (notice.bytes && !notice.data)) return false;
    memcpy(record->words, notice.id, sizeof(record->words));
    if (notice.name) StrCopy(record->name, notice.name, GC_NAME_CHARS);
    record->mapId = notice.value;
    record->summaryBytes = notice.bytes;
    if (notice.bytes) memcpy(record->summary, notice.data, notice.bytes);
    return true;
}

void CharCreateSlotOrderInsert(const u8 *old, u32 oldCount, u32 characters, u32 position, i32 creationSlot,
                               TArray<u8> *order) {
    order->SetCount(0);
    if (!old) oldCount = 0;
    const u32 present = std::min(oldCount, characters);
    position = std::min(position, characters);
    for (u32 i = 0; i < position && i < present; ++i) order->Add(old[i]);
    if (creationSlot < 0 || creationSlot >= (i32)CHAR_SLOT_COUNT_MAX) return;
    order->Add((u8)(creationSlot + 1));
    for (u32 i = position; i < present; ++i) order->Add(old[i]);
}
