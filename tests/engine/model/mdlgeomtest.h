// Geometry records for the material tests, filled by hand the way the loader leaves them: layered materials
// with their layers, binary materials with their texture references, names, constants and transforms, and a
// solid-colour base texture per texture path (colour 0xFF000001 + path index).
#pragma once

#include "base/core/heap.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlrecord.h"

#include <cstring>
#include <string>
#include <vector>

// Goes into MdlMaterialTexRecord under other field names: op becomes stage, argument becomes flags
// and path becomes name. Nothing checks that path is below the description's texPaths.
struct MdlTestLayer {
    u32 op = 0, argument = 0;
    i32 texArray = -1; // the texture slot: 0..5 a blit slot; -1..-3 generated coordinates
    u32 path = 0;      // the texture path index
};
struct MdlTestLayered {
    u32 renderState = 0, sortOrder = 0, pixelShaderId = 0;
    std::vector<MdlTestLayer> layers;
};
// constCount only reserves zeroed constants; a test that needs values must write them into the
// finished record.
struct MdlTestBinary {
    u32 renderState = 0, nameIndex = 0;
    std::vector<u32> texPaths;   // path index of each texture reference
    std::vector<u32> transforms; // the value each transform passes
    u32 constCount = 0;
};
// Left at its defaults this gives four texture paths with their textures and no material of either
// kind.
struct MdlTestGeomDesc {
    std::u16string fileName = u"/models/hero.mdl";
    u32 flags = 0;
    u32 texPaths = 4;
    std::vector<MdlTestLayered> layered;
    std::vector<MdlTestBinary> binary;
    std::vector<std::u16string> names2;
};

// Puts the pointer table and the text it points to in one zeroed block, so the strings live
// exactly as long as the table. With 8-byte pointers, "ab" and "c" take 16 bytes of table and 2 *
// (3 + 2) of text. No names give null and a count of 0.
inline wchar **MdlTestNames(const std::vector<std::u16string> &names, u32 *count) {
    *count = (u32)names.size();
    if (names.empty()) return nullptr;
    size_t chars = 0;
    for (const auto &n : names) chars += n.size() + 1;
    u8 *block = (u8 *)ALLOCZERO(sizeof(wchar *) * names.size() + 2 * chars);
    wchar **pointers = (wchar **)block;
    wchar *text = (wchar *)(block + sizeof(wchar *) * names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        pointers[i] = text;
        // The added 1 copies the terminator too.
        memcpy(text, names[i].c_str(), 2 * (names[i].size() + 1));
        text += names[i].size() + 1;
    }
    return pointers;
}

// A count of 0 still allocates one element, so an empty table has a non-null pointer and only its
// count says it is empty. No constructor runs: T must be usable as zeroed bytes.
template <typename T> T *MdlTestArray(size_t count) {
    return (T *)ALLOCZERO(sizeof(T) * (count ? count : 1));
}

// A geometry record (not in the file table); destroy it with MdlFileDestroy.
inline CModelGeom *MdlTestGeomCreate(const MdlTestGeomDesc &d) {
    // The blocks allocated below are handed to this record and not freed here.
    CModelGeom *geom = MdlGeometryCreate(d.fileName.c_str());
    geom->m_geometryFlags = d.flags;
    MdlGeomContents &c = geom->m_contents;
    std::vector<std::u16string> paths;
    for (u32 i = 0; i < d.texPaths; ++i)
        paths.push_back(u"tex" + std::u16string(1, (char16_t)('a' + i)) + u".tga");
    c.texPaths = MdlTestNames(paths, &c.texPathCount);
    c.baseTexs = MdlTestArray<HGrTexture>(d.texPaths);
    // Parallel to texPaths, so a drawn or bound colour tells its path: index 2 is 0xFF000003.
    for (u32 i = 0; i < d.texPaths; ++i) c.baseTexs[i] = GrTextureCreateSolidColor(0xFF000001 + i);
    c.textureNames2 = MdlTestNames(d.names2, &c.textureName2Count);
    // The layers are counted first because all materials share one array of them.
    u32 layers = 0;
    for (const auto &m : d.layered) layers += (u32)m.layers.size();
    c.materialCount = (u32)d.layered.size();
    c.textureCount = layers;
    auto *records = MdlTestArray<MdlMaterialRecord>(d.layered.size());
    auto *textures = MdlTestArray<MdlMaterialTexRecord>(layers);
    c.materials = (u8 *)records;
    c.materialTextures = (u8 *)textures;
    u32 layer = 0;
    for (size_t i = 0; i < d.layered.size(); ++i) {
        const MdlTestLayered &m = d.layered[i];
        // The values follow the record's field order. layer is still the index of this material's
        // first layer here, since the loop below advances it: materials of two and three layers
        // start at 0 and 2.
        records[i] = {m.renderState, 0, m.sortOrder, 0, m.pixelShaderId, layer, (u32)m.layers.size(), 0};
        for (const MdlTestLayer &l : m.layers) {
            MdlMaterialTexRecord &t = textures[layer++];
            t.flags = l.argument;
            t.texArray = l.texArray;
            t.stage = l.op;
            t.name = l.path;
        }
    }
    u32 refs = 0, transforms = 0, constants = 0;
    for (const auto &b : d.binary) {
        refs += (u32)b.texPaths.size();
        transforms += (u32)b.transforms.size();
        constants += b.constCount;
    }
    c.materialCount2 = (u32)d.binary.size();
    c.textureCount2 = refs;
    c.transformCount = transforms;
    c.constCount = constants;
    auto *records2 = MdlTestArray<MdlMaterial2Record>(d.binary.size());
    auto *refs2 = MdlTestArray<MdlMaterial2TexRecord>(refs);
    auto *transforms2 = MdlTestArray<MdlMaterialTransform>(transforms);
    c.materials2 = (u8 *)records2;
    c.materialTextures2 = (u8 *)refs2;
    c.transforms = (u8 *)transforms2;
    c.constants = (u8 *)MdlTestArray<MdlMaterialConstant>(constants);
    u32 ref = 0, transform = 0, constant = 0;
    for (size_t i = 0; i < d.binary.size(); ++i) {
        const MdlTestBinary &b = d.binary[i];
        // Only constants get a start index: counts of 3 and 2 start at 0 and 3. Texture references
        // and transforms get a count alone and lie end to end in material order, so the loops
        // below must fill them in that order.
        records2[i] = {b.renderState,
                       0,
                       b.nameIndex,
                       0,
                       (u32)b.texPaths.size(),
                       constant,
                       b.constCount,
                       (u32)b.transforms.size(),
                       0};
        constant += b.constCount;
        for (u32 p : b.texPaths) refs2[ref++] = {0, p, 6};
        // The value goes into the second word, where the instance build leaves a slot number in
        // place of a hash; tests therefore pass slots that are already resolved.
        for (u32 t : b.transforms) transforms2[transform++] = {0, t};
    }
    return geom;
}
