// Effects tables (engine/model/amet/ametformat.h) made from a description, for the tests, the fuzzer's seeds
// and the sample content.
#pragma once

#include "base/core/types.h"

#include <string>
#include <vector>

// A layer an effect adds to layered materials, with its codes as the file holds them.
struct AmetGenLayer {
    u32 stage = 0, texType = 0, texIndex = 0, flags = 0;
    i32 slot = 0;
};
// An effect's variant of one binary material: textures as {kind, value}, parameters as {name index, kind,
// value}.
struct AmetGenEntry {
    u32 materialId = 0;          // archive tables; 0: none
    std::u16string materialPath; // path tables; empty: none
    std::vector<std::pair<u32, u32>> textures;
    struct Param {
        u32 name, kind, value;
    };
    std::vector<Param> params;
};
struct AmetGenEffect {
    u32 key = 0, flags = 0;
    std::vector<AmetGenLayer> layers;
    std::vector<AmetGenEntry> entries; // one per material key
};
struct AmetGenTable {
    bool archive = true; // file ids, else paths under the art folder
    std::vector<u32> materialIds;
    std::vector<std::u16string> materialPaths;
    std::vector<AmetGenEffect> effects; // by ascending key
    std::vector<std::string> constNames;
    std::vector<std::vector<f32>> constValues; // four floats each
    std::vector<u32> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<u32> colors;
};

// The file bytes: the header, then every array in the order the header names them.
std::vector<u8> AmetGenBuild(const AmetGenTable &table);
// A small table with every kind of field: two effects over two binary materials, layers of each texType.
AmetGenTable AmetGenSample(bool archive);

// The sample content's effects table (an archive table): the effects 2, 3, 4, 5, 8 and 10 that impostors,
// character previews and agents use, with layers of every texType, variants of two binary materials with
// table and material textures and both parameter kinds, two constants, the two table textures (archive
// files AMET_GEN_KIT_TEXTURE_IDS, written by the content builder) and three colours.
constexpr u32 AMET_GEN_KIT_TEXTURE_IDS[2] = {301110, 301111};
constexpr u32 AMET_GEN_KIT_MATERIAL_IDS[2] = {301120, 301121};
constexpr u32 AMET_GEN_KIT_VARIANT_ID = 301122;
AmetGenTable AmetGenKit();
