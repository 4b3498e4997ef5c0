// libFuzzer target of character creation's outside records: created-character notices as the mission client
// hands them on (any summary count over the message's 1024-byte field, any name) into the record for the Game
// frame, and stored slot orders of any bytes with any creation slot. A record is filled only from a summary
// that fits its 64 bytes, and the new order holds at most the characters' bytes and the new one. Nothing may
// crash, assert or leak.
#include "game/ui/char/chapi.h"
#include "game/ui/char/crint.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 12 || size > 2048) return 0;
    u32 head[3];
    memcpy(head, data, sizeof(head));
    data += sizeof(head);
    size -= sizeof(head);

    // The notice: the mission client's fields are a 20-unit name and a 1024-byte summary.
    u8 summary[1024] = {};
    memcpy(summary, data, size < sizeof(summary) ? size : sizeof(summary));
    wchar name[20];
    memcpy(name, summary, sizeof(name));
    UiMsgCharCreateReady notice = {};
    memcpy(notice.id, summary + 40, sizeof(notice.id));
    notice.name = name;
    notice.value = head[1];
    notice.bytes = head[0] & 0x7FF;
    notice.data = (head[2] & 1) ? summary : nullptr;
    CharCreatedRecord record;
    const bool filled = CharCreateRecordFill(notice, &record);
    const bool fits = notice.bytes <= NET_CHARACTER_SUMMARY_MAX && (notice.bytes == 0 || notice.data);
    if (filled != fits) abort();
    if (filled) {
        if (record.summaryBytes != notice.bytes || memcmp(record.summary, summary, notice.bytes) != 0)
            abort();
        if (record.name[19] != 0) abort();
    } else if (record.summaryBytes != 0) {
        abort();
    }

    // The slot order: the input's bytes as the stored order.
    const u32 characters = head[1] % 300, position = head[2] % 320;
    const i32 slot = (i32)(head[0] >> 11) % 300 - 20;
    TArray<u8> order;
    CharCreateSlotOrderInsert(data, (u32)size, characters, position, slot, &order);
    const u32 present = (u32)size < characters ? (u32)size : characters;
    const bool inserted = slot >= 0 && slot < (i32)CHAR_SLOT_COUNT_MAX;
    if (order.Count() > present + (inserted ? 1u : 0u)) abort();
    if (inserted) {
        bool found = false;
        for (u32 i = 0; i < order.Count(); ++i) found = found || order[i] == (u8)(slot + 1);
        if (!found) abort();
    }
    return 0;
}
