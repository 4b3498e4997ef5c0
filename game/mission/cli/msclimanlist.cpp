// The file-id list of a manifest phase: a u16 count (0: empty), the first id as u32, then one delta per
// further id to the end of the buffer: a byte b below 254 adds b + 1, 254 and a u16 v add v + 255, 255 and a
// u32 v add v.
#include "game/mission/cli/mscliapi.h"

#include <cstring>

bool MissionCliManifestDecode(u32 bytes, const u8 *data, TArray<u32> *ids) {
    ids->Clear();
    if (bytes < 2) return true;
    u16 count;
    memcpy(&count, data, 2);
    if (!count) return true;
    if (bytes < 6) return false;
    // Every delta takes at least a byte: the list has at most this many ids, written in place.
    ids->SetCount(1 + (bytes - 6));
    u32 *out = ids->Ptr();
    u32 id;
    memcpy(&id, data + 2, 4);
    *out++ = id;
    for (u32 at = 6; at < bytes;) {
        u8 b = data[at++];
        if (b < 254) {
            id += b + 1u;
        } else if (b == 254) {
            if (bytes - at < 2) {
                ids->Clear();
                return false;
            }
            u16 v;
            memcpy(&v, data + at, 2);
            at += 2;
            id += v + 255u;
        } else {
            if (bytes - at < 4) {
                ids->Clear();
                return false;
            }
            u32 v;
            memcpy(&v, data + at, 4);
            at += 4;
            id += v;
        }
        *out++ = id;
    }
    ids->Truncate((u32)(out - ids->Ptr()));
    return true;
}
