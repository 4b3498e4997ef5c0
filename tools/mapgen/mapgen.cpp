/*
 * Builds the payloads of a map's chunks as byte vectors, field after field in little-endian order,
 * and packs finished payloads into a chunk file. A payload function writes its fixed leading
 * fields, then its records through the Put helpers, and returns the vector, so nothing is shared
 * between calls. Counts stand ahead of the records they count, which is why lists split by kind
 * are walked twice, once to count and once to write. Values are not range-checked: one wider than
 * its field loses its high bits.
 */
#include "tools/mapgen/mapgen.h"

#include "base/rtl/file.h"
#include "base/rtl/str.h"

#include <cstring>

void MapGenPut8(MapGenBytes *out, u32 v) {
    out->push_back((u8)v);
}
void MapGenPut16(MapGenBytes *out, u32 v) {
    out->push_back((u8)v);
    out->push_back((u8)(v >> 8));
}
void MapGenPut32(MapGenBytes *out, u32 v) {
    for (u32 i = 0; i < 4; ++i) out->push_back((u8)(v >> (8 * i)));
}
void MapGenPutF32(MapGenBytes *out, f32 v) {
    u32 bits;
    // The bits are copied, not converted: 1.0f goes out as 00 00 80 3F.
    memcpy(&bits, &v, 4);
    MapGenPut32(out, bits);
}

namespace {

constexpr auto Put8 = MapGenPut8;
constexpr auto Put16 = MapGenPut16;
constexpr auto Put32 = MapGenPut32;
constexpr auto PutF32 = MapGenPutF32;

} // namespace

MapGenBytes MapGenHeaderPayload(u32 magic, u32 version) {
    MapGenBytes out;
    Put32(&out, magic);
    Put32(&out, version);
    return out;
}

// The name needs at least one unit, because the first hash starts at its second.
u32 MapGenFileKey(const std::u16string &name) {
    // The runtime library's case-folding string hash, the one the client keys by.
    return (StrHashI(name.c_str() + 1) * 2) ^ StrHashI(name.c_str());
}

MapGenBytes MapGenParamsPayload(f32 minX, f32 minY, f32 maxX, f32 maxY, u32 flags, const u32 guid[4],
                                const std::u16string &keyName) {
    MapGenBytes out;
    Put32(&out, 0x5943eeef);
    Put8(&out, 2);
    PutF32(&out, minX);
    PutF32(&out, minY);
    PutF32(&out, maxX);
    PutF32(&out, maxY);
    Put32(&out, flags);
    const u32 key = MapGenFileKey(keyName);
    // One key covers all four words, and XOR with the same key gives the GUID back.
    for (u32 i = 0; i < 4; ++i) Put32(&out, guid[i] ^ key);
    return out;
}

MapGenBytes MapGenMissionPayload(const f32 eye[3], const f32 target[3],
                                 const std::vector<MapGenStart> &starts, bool withKind2) {
    MapGenBytes out;
    Put32(&out, 0x40010020);
    Put32(&out, 10);
    for (u32 i = 0; i < 3; ++i) PutF32(&out, eye[i]);
    for (u32 i = 0; i < 3; ++i) PutF32(&out, target[i]);
    // The lists of kinds 0 and 1 are written even when empty, as a count of 0. Without withKind2,
    // starts of kind 2 are dropped.
    for (u32 kind = 0; kind < (withKind2 ? 3u : 2u); ++kind) {
        u32 count = 0;
        for (const MapGenStart &s : starts) count += s.kind == kind;
        Put16(&out, count);
        for (const MapGenStart &s : starts) {
            if (s.kind != kind) continue;
            Put32(&out, (u32)s.x);
            Put32(&out, (u32)s.y);
            // A kind 2 record ends after its position: 8 bytes against 13 for the other kinds.
            if (kind == 2) continue;
            Put8(&out, (u8)s.angle);
            Put32(&out, s.value);
        }
    }
    return out;
}

MapGenBytes MapGenLightPayload(const std::vector<MapGenLight> &lights) {
    MapGenBytes out = {'L', 'I', 'T', 'E', 2};
    Put16(&out, (u32)lights.size());
    for (const MapGenLight &l : lights) {
        Put32(&out, (u32)l.x);
        Put32(&out, (u32)l.y);
        Put32(&out, (u32)l.z);
        Put32(&out, l.nearDist);
        Put32(&out, l.farDist);
        Put8(&out, l.blue);
        Put8(&out, l.green);
        Put8(&out, l.red);
        Put8(&out, l.intensity);
    }
    return out;
}

MapGenBytes MapGenCollisionPayload(const std::vector<std::vector<MapGenVertex>> &polygons) {
    MapGenBytes out;
    Put32(&out, 0xfa9a8550);
    Put8(&out, 0);
    // The vertex total precedes the first polygon: polygons of 3 and 4 vertices give the counts 2
    // and 7.
    u32 total = 0;
    for (const auto &polygon : polygons) total += (u32)polygon.size();
    Put16(&out, (u32)polygons.size());
    Put16(&out, total);
    for (const auto &polygon : polygons) {
        Put8(&out, (u32)polygon.size());
        for (const MapGenVertex &v : polygon) {
            Put32(&out, (u32)v.x);
            Put32(&out, (u32)v.y);
            Put8(&out, v.flags);
        }
    }
    return out;
}

MapGenBytes MapGenLocationsPayload(const std::vector<MapGenLocation> &locations) {
    MapGenBytes out;
    Put32(&out, 0x090923f8);
    Put32(&out, 0);
    for (u32 kind = 0; kind < 2; ++kind) {
        u32 count = 0;
        for (const MapGenLocation &l : locations) count += l.kind == kind;
        // An empty kind leaves no trace here, not even a count, so each list has to name its kind.
        if (!count) continue;
        Put8(&out, kind);
        Put16(&out, count);
        for (const MapGenLocation &l : locations) {
            if (l.kind != kind) continue;
            PutF32(&out, l.x);
            PutF32(&out, l.y);
            Put8(&out, l.angle);
            Put16(&out, l.value);
        }
    }
    // 255 ends the lists and cannot be taken for kind 0 or 1.
    Put8(&out, 255);
    return out;
}

MapGenBytes MapGenSoundPayload(u16 defaultAmbient, u16 defaultMusic,
                               const std::vector<MapGenSoundSource> &sources) {
    MapGenBytes out;
    Put32(&out, 0x6D736E64);
    Put32(&out, 2);
    Put8(&out, 0);
    Put16(&out, defaultAmbient);
    Put16(&out, defaultMusic);
    Put8(&out, 1);
    Put16(&out, (u32)sources.size());
    for (const MapGenSoundSource &source : sources) {
        Put16(&out, source.ambient);
        Put16(&out, source.music);
        PutF32(&out, source.x);
        PutF32(&out, source.y);
        Put32(&out, source.inner);
        Put32(&out, source.outer);
        Put32(&out, source.middle);
    }
    Put8(&out, 255);
    return out;
}

MapGenBytes MapGenDependenciesPayload(const std::vector<std::u16string> &names) {
    MapGenBytes out;
    Put32(&out, 0x29939830);
    Put8(&out, 1);
    for (const std::u16string &name : names) {
        // Each name is closed by a zero unit and no count is written, so the list ends where the
        // payload does.
        for (char16_t unit : name) Put16(&out, unit);
        Put16(&out, 0);
    }
    return out;
}

std::u16string MapGenArchivePath(u32 fileId) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return path;
}

// Nothing is masked, so component must stay below 1 << 24 and chunkType below 16 to keep the
// fields apart. Component 5, type 1 and stage 2 give 0x21000005.
u32 MapGenChunkId(u32 component, u32 chunkType, u32 stage) {
    return component | chunkType << 24 | stage << 28;
}

MapGenBytes MapGenChunkFile(u32 riffType, const std::vector<MapGenChunk> &chunks) {
    MapGenBytes out = {'f', 'f', 'v', 'k', (u8)riffType};
    for (const MapGenChunk &chunk : chunks) {
        Put32(&out, chunk.id);
        // The size covers the data alone, without the 8 bytes of id and size.
        Put32(&out, (u32)chunk.data.size());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    return out;
}
