// Builders of Props payloads for the props' tests and fuzz target: the transport form (20-byte records with
// rotation bytes) and the loaded form (48-byte records with vectors), written from the documented layouts.
#pragma once

#include "base/core/types.h"
#include "engine/map/props/props.h"

#include <cstring>
#include <string>
#include <vector>

namespace propstest {

using Bytes = std::vector<u8>;

inline void U8(Bytes *b, u32 v) {
    // The cast keeps the low 8 bits, so the wider writers can pass shifted values without masking
    // them.
    b->push_back((u8)v);
}
inline void U16(Bytes *b, u32 v) {
    // Low byte first: 0x1234 is appended as 34 12. The comma operator fixes the order of the two
    // appends.
    U8(b, v), U8(b, v >> 8);
}
inline void U32(Bytes *b, u32 v) {
    U16(b, v), U16(b, v >> 16);
}
inline void F32(Bytes *b, f32 v) {
    u32 bits;
    // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000 and is stored as 00 00 80 3F.
    memcpy(&bits, &v, 4);
    U32(b, bits);
}
inline void I16(Bytes *b, i32 v) {
    U16(b, (u32)(u16)(i16)v);
}

struct StrippedProp {
    u16 model = 0;
    f32 x = 0, y = 0, z = 0;
    u8 rx = 0, ry = 0, rz = 0, scaleCode = 128, flags = 0;
    // Written as pairs of signed 16-bit values after the 20 bytes, behind a count of one byte, so
    // 255 pairs is the limit.
    std::vector<std::pair<i32, i32>> extra;
};

struct BloatedProp {
    u16 model = 0;
    f32 x = 0, y = 0, z = 0;
    f32 up[3] = {0, 0, -1}, forward[3] = {0, 1, 0};
    f32 scale = 1, radius = 0;
    u8 flags = 0;
    std::vector<std::pair<f32, f32>> extra;
};

struct KeyEntry {
    u16 key, prop;
};

inline void Header(Bytes *b, u32 version = PROPS_VERSION, u32 magic = PROPS_MAGIC) {
    U32(b, magic);
    U8(b, version);
}

// A record of the loaded form: tag, length, payload.
inline void Record(Bytes *b, u32 tag, const Bytes &payload) {
    U8(b, tag);
    U32(b, (u32)payload.size());
    b->insert(b->end(), payload.begin(), payload.end());
}

// Tags stand here without lengths, so a reader has to follow the counts inside each record to find
// the next tag.
inline Bytes Stripped(const std::vector<StrippedProp> &props, const std::vector<KeyEntry> &keys,
                      const std::vector<KeyEntry> *textures = nullptr, u32 version = PROPS_VERSION) {
    Bytes b;
    Header(&b, version);
    U8(&b, 0);
    U16(&b, (u32)props.size());
    for (const StrippedProp &p : props) {
        U16(&b, p.model);
        F32(&b, p.x), F32(&b, p.y), F32(&b, p.z);
        U8(&b, p.rx), U8(&b, p.ry), U8(&b, p.rz), U8(&b, p.scaleCode), U8(&b, p.flags);
        U8(&b, (u32)p.extra.size());
        for (const auto &[dx, dy] : p.extra) I16(&b, dx), I16(&b, dy);
    }
    U8(&b, 4);
    U16(&b, (u32)keys.size());
    for (const KeyEntry &k : keys) U16(&b, k.key), U16(&b, k.prop);
    // A null pointer leaves the record out, while an empty vector writes it with a count of 0.
    if (textures) {
        U8(&b, 6);
        U8(&b, 0);
        U16(&b, (u32)textures->size());
        for (const KeyEntry &k : *textures) U16(&b, k.key), U16(&b, k.prop);
    }
    U8(&b, 255);
    return b;
}

inline Bytes Bloated(const std::vector<BloatedProp> &props, const std::vector<KeyEntry> &keys,
                     const std::vector<KeyEntry> *textures = nullptr, u32 version = PROPS_VERSION) {
    // Each payload is gathered in a buffer of its own because its length has to be written before
    // it.
    Bytes b, p;
    Header(&b, version);
    U16(&p, (u32)props.size());
    for (const BloatedProp &r : props) {
        U16(&p, r.model);
        F32(&p, r.x), F32(&p, r.y), F32(&p, r.z);
        for (f32 v : r.up) F32(&p, v);
        for (f32 v : r.forward) F32(&p, v);
        F32(&p, r.scale), F32(&p, r.radius);
        U8(&p, r.flags), U8(&p, (u32)r.extra.size());
        for (const auto &[x, y] : r.extra) F32(&p, x), F32(&p, y);
    }
    Record(&b, 0, p);
    // Tags 1 to 3 carry just a 32-bit zero, so each takes 9 bytes: 5 of header and 4 of payload.
    for (u32 tag = 1; tag <= 3; ++tag) {
        Bytes empty;
        U32(&empty, 0);
        Record(&b, tag, empty);
    }
    Bytes k;
    U16(&k, (u32)keys.size());
    for (const KeyEntry &e : keys) U16(&k, e.key), U16(&k, e.prop);
    Record(&b, 4, k);
    if (textures) {
        Bytes t;
        U8(&t, 0);
        U16(&t, (u32)textures->size());
        for (const KeyEntry &e : *textures) U16(&t, e.key), U16(&t, e.prop);
        Record(&b, 6, t);
    }
    Record(&b, 255, {});
    return b;
}

// A path list of names: each ended by a NUL, the list by an empty name.
inline std::u16string PathList(const std::vector<std::u16string> &names) {
    // Two names a and b give a, NUL, b, NUL, NUL. An empty name in the input would end the list
    // early for a reader.
    std::u16string list;
    for (const std::u16string &name : names) list += name + u'\0';
    list += u'\0';
    return list;
}

} // namespace propstest
