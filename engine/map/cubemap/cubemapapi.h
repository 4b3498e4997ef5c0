// The map's cube maps: reflection samples, each a point of the world with a cube texture captured there.
// Props and terrain materials bind the sample nearest to them; the character models ask for the map's cube
// map of kind 1. The CubeMap chunk (component 19) holds the samples with their DDS cube images.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grtex.h"

// The chunk's header.
constexpr u32 CUBEMAP_MAGIC = 0x45425543; // "CUBE"
constexpr u32 CUBEMAP_VERSION = 2;
constexpr u32 CUBEMAP_SAMPLE_HEADER_BYTES = 20;
// Bit 0 of the first sample's flags makes its texture the map's cube map of kind 1.
constexpr u32 CUBEMAP_FLAG_KIND1 = 0x1;
constexpr u32 CUBEMAP_KIND_CHARACTER = 1;
// Colours of the stand-in textures: a sample whose image does not decode, a map without samples.
constexpr u32 CUBEMAP_BAD_IMAGE_COLOR = 0xFFFFFFFF;
constexpr u32 CUBEMAP_DEFAULT_COLOR = 0xFF808080;

struct CubeMapSample {
    MathVec3 position;
    HGrTextureCube texture; // owned
    u32 flags;
};

struct CubeMapData {
    TArray<CubeMapSample> samples{12};
    HGrTextureCube defaultTexture = nullptr; // made on first need
};

// The record of a map without a CubeMap chunk.
CubeMapData *CubeMapCreateDefault();
// The record of a loaded payload, or null when it is malformed (an image that does not decode as a complete
// cube map is logged and reflects plain white instead). The dependency names are not used.
CubeMapData *CubeMapLoad(u32 bytes, const void *data, const wchar *dependencyNames);
void CubeMapDestroy(CubeMapData *cubeMap);
// The texture of the sample nearest the point (the earlier of equals), borrowed; a record without samples
// gives a grey texture made once.
HGrTextureCube CubeMapGetNearest(CubeMapData *cubeMap, const MathVec3 &position);
// A new reference on the map's cube map of the kind (only kind 1: the first sample's, when its flag says
// so), or null.
HGrTextureCube CubeMapGetByKind(CubeMapData *cubeMap, u32 kind);

// Installs the CubeMap row of the map's component table and the map's cube map calls.
void CubeMapRegister();
