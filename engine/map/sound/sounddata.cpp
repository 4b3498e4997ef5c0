// The Sound chunk: header, tag 0 (the defaults), tag 1 (the sources), tag 255; names are indices into the
// component's dependency names. Sound names are interned process-wide with reference counts.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/sound/soundint.h"

#include <cstddef>

namespace {

// A node of the name table. It owns its copy of the string, which is also its hash key, so the
// string must not change or go while the node is linked.
struct SoundName {
    THashLink link;
    wchar *name;
    u32 refCount;
    const wchar *GetHashName() const { return name; }
};

// The table is made on first use and not deleted, so names can still be released late in the
// process. The link offset is set before anyone can add a node.
THash<SoundName, HashKeyStrI> &Names() {
    static THash<SoundName, HashKeyStrI> *s_names = [] {
        auto *table = NEW(THash<SoundName, HashKeyStrI>)();
        table->SetLinkOffset((i32)offsetof(SoundName, link));
        return table;
    }();
    return *s_names;
}

constexpr u32 NO_NAME = 0xFFFF;
// Two 16-bit name indices, then x and y as floats at 4 and 8, and the inner, outer and middle
// radius as 32-bit integers at 12, 16 and 20.
constexpr u32 ENTRY_BYTES = 24;

struct Cursor {
    const u8 *p, *end;
    TArray<const wchar *> names{16};
    // Compares against the bytes left instead of moving p, so a large request cannot form a
    // pointer past the end.
    bool Has(u32 bytes) const { return (u32)(end - p) >= bytes; }
    // A name index: 0xFFFF none, else below the count of names.
    bool Name(u32 index, const wchar **name) const {
        if (index == NO_NAME) {
            *name = nullptr;
            return true;
        }
        if (index >= names.Count()) return false;
        *name = names[index];
        return true;
    }
};

} // namespace

// Adds one reference, to be matched by one MapSoundNameRelease. The result is the table's own
// copy, valid until the last release, so the caller's string may go away.
const wchar *MapSoundNameAcquire(const wchar *name) {
    if (!name) return nullptr;
    SoundName *node = Names().Find(name);
    if (!node) {
        node = NEW(SoundName){};
        node->name = StrDup(name);
        Names().Add(node, StrHashI(name));
    }
    node->refCount += 1;
    return node->name;
}

void MapSoundNameRelease(const wchar *name) {
    if (!name) return;
    SoundName *obj = Names().Find(name);
    ASSERTMSG(obj, "obj");
    if (--obj->refCount) return;
    // The node leaves the table before its name is freed, so the table does not hold an entry
    // without a key.
    Names().Unlink(obj);
    FREE(obj->name);
    delete obj;
}

u32 MapSoundNameRefCount(const wchar *name) {
    const SoundName *node = Names().Find(name);
    return node ? node->refCount : 0;
}

void MapSoundMixerClose(MapSoundMixer *mixer) {
    for (u32 i = 0; i < mixer->entries.Count(); ++i) {
        MapSoundMixerEntry &entry = mixer->entries[i];
        if (!entry.sound) continue;
        SndStop(entry.sound, 0);
        HandleClose(entry.sound);
        entry.sound = nullptr;
    }
    mixer->entries.Clear();
}

MapSoundData *MapSoundCreateDefault() {
    return NEW(MapSoundData)();
}

// The flag ok carries the first failure past the remaining steps to the end, where MapSoundDestroy
// gives back the names acquired up to then.
MapSoundData *MapSoundLoad(u32 payloadBytes, const void *payload, const wchar *names) {
    MapSoundData *record = MapSoundCreateDefault();
    Cursor c{(const u8 *)payload, (const u8 *)payload + payloadBytes};
    // The cursor's names point into the caller's list and hold no reference. With a null list
    // there are none, and only the index for no name passes.
    for (const wchar *name = names; name && *name; name += StrLen(name) + 1) c.names.Add(name);
    bool ok = c.Has(8) && MsReadU32(c.p) == MAP_SOUND_MAGIC && MsReadU32(c.p + 4) == MAP_SOUND_VERSION;
    if (ok) {
        c.p += 8;
        const wchar *ambient = nullptr, *music = nullptr;
        // Both indices are checked before either name is acquired, so a bad second one leaves no
        // reference behind.
        ok = MsChunkReadTag(MAP_STAGE_STRIP, &c.p, c.end, 0, nullptr) && c.Has(4) &&
             c.Name(MsReadU16(c.p), &ambient) && c.Name(MsReadU16(c.p + 2), &music);
        if (ok) {
            record->defaults.ambient = MapSoundNameAcquire(ambient);
            record->defaults.music = MapSoundNameAcquire(music);
            c.p += 4;
        }
    }
    u32 count = 0;
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &c.p, c.end, 1, nullptr) && c.Has(2);
    if (ok) {
        count = MsReadU16(c.p);
        c.p += 2;
        // The count has 16 bits, so the product is at most 65535 * 24 = 1572840 and cannot
        // overflow.
        ok = c.Has(count * ENTRY_BYTES);
    }
    // The cursor moves in the loop header, so entries skipped with continue are stepped over too.
    for (u32 i = 0; ok && i < count; ++i, c.p += ENTRY_BYTES) {
        const u32 inner = MsReadU32(c.p + 12), outer = MsReadU32(c.p + 16), middle = MsReadU32(c.p + 20);
        // Entries without an inner radius or with radii out of order are left out (their names unread).
        if (!inner || inner > middle || middle > outer) continue;
        MapSoundSource source{};
        ok = c.Name(MsReadU16(c.p), &source.ambient) && c.Name(MsReadU16(c.p + 2), &source.music);
        // Nothing is acquired for this source yet, so leaving here needs no release.
        if (!ok) break;
        source.ambient = MapSoundNameAcquire(source.ambient);
        source.music = MapSoundNameAcquire(source.music);
        source.x = MsReadF32(c.p + 4);
        source.y = MsReadF32(c.p + 8);
        const f32 fi = (f32)inner, fm = (f32)middle, fo = (f32)outer;
        // Squared as floats, because a radius of 65536 or more would overflow a 32-bit integer
        // square.
        source.innerSq = fi * fi, source.middleSq = fm * fm, source.outerSq = fo * fo;
        // Skipped entries take no place, so the source index that serves as mixer key counts the
        // kept ones only.
        record->sources.Add(source);
    }
    ok = ok && MsChunkReadTag(MAP_STAGE_STRIP, &c.p, c.end, MS_CHUNK_TAG_END, nullptr);
    if (ok) return record;
    MapSoundDestroy(record);
    return nullptr;
}

void MapSoundDestroy(MapSoundData *record) {
    if (!record) return;
    MapSoundNameRelease(record->defaults.ambient);
    MapSoundNameRelease(record->defaults.music);
    for (u32 i = 0; i < record->sources.Count(); ++i) {
        MapSoundNameRelease(record->sources[i].ambient);
        MapSoundNameRelease(record->sources[i].music);
    }
    // Closing touches the sound handles but not the entries' names, which may be gone after the
    // releases above.
    MapSoundMixerClose(&record->ambient);
    MapSoundMixerClose(&record->music);
    delete record;
}
