#include "engine/gr/grddi.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"

#include <type_traits>

namespace {

void EmptyService() {}

template <typename Proc> GrDdiServiceProc Slot(Proc proc) {
    return (GrDdiServiceProc)proc;
}

// Slots whose owners are not in this library yet stay null: textures and texture sets, dynamic geometry,
// vertex formats, geosets, models' debug tags, performance counters and graphs, material shaders,
// constants and programs. Each owner fills its slot here.
const GrDdiServices s_services = {{
    nullptr,                             // 0 IGrTextureSetGetIds
    Slot(EmptyService),                  // 1
    Slot(IGrDeviceGetConstants),         // 2
    Slot(IGrDeviceGetMetric),            // 3
    Slot(IGrDeviceGetMode),              // 4
    Slot(IGrDeviceGetOwnerWindow),       // 5
    Slot(IGrDeviceGetTitle),             // 6
    Slot(IGrDeviceSetModeMetric),        // 7
    Slot(IGrDeviceSetMode),              // 8
    Slot(IGrDeviceNotifyReset),          // 9
    nullptr,                             // 10 IGrDynGetFvf
    nullptr,                             // 11 IGrDynGetIndexCount
    nullptr,                             // 12 IGrDynGetVertexCount
    nullptr,                             // 13 IGrDynOutputVertices
    nullptr,                             // 14 IGrVerticesPlaneDistance
    nullptr,                             // 15 IGrConvertFvf
    nullptr,                             // 16 IGrGeosetGetIndices
    nullptr,                             // 17 IGrGeosetGetVertices
    Slot(IGrDeviceAddId),                // 18
    nullptr,                             // 19 IGrModelGetDebugTag
    nullptr,                             // 20 IGrPerfAddCounter
    nullptr,                             // 21 IGrPerfGraphGetInfo
    nullptr,                             // 22 IGrPerfGraphSetToggles
    nullptr,                             // 23 IGrShaderGetPassStages
    nullptr,                             // 24 GrMaterialConstantRegister
    nullptr,                             // 25 IGrMaterialConstantGetName
    nullptr,                             // 26 IGrShaderGetBinary
    nullptr,                             // 27 IGrPixelProgramGetInfo
    nullptr,                             // 28 IGrVertexProgramGetInfo
    nullptr,                             // 29 IGrShaderIsBinary
    nullptr,                             // 30 IGrTextureReleaseBits
    nullptr,                             // 31 DdiTextureBlt
    nullptr,                             // 32 DdiTextureBltRect
    nullptr,                             // 33 DdiTextureCubeBlt
    nullptr,                             // 34 IGrTextureGetDesc
    nullptr,                             // 35 IGrTextureGetFormatOption
    nullptr,                             // 36 IGrTextureGetTypeById
    nullptr,                             // 37 IGrTextureIdIsValid
    Slot(IGrViewGetMatrices),            // 38
    Slot(IGrViewGetModelMatrices),       // 39
    Slot(IGrModelGetTransforms),         // 40
    Slot(IGrModelGetTransforms4x4),      // 41
    Slot(IGrModelMapGroupIndices),       // 42
    Slot(IGrModelGetGroupTransforms4x4), // 43
}};

// The table's slot types match the operations they hold.
static_assert(std::is_same_v<decltype(&IGrDeviceGetMetric), GrDdiSvcDeviceGetMetric>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetConstants), GrDdiSvcDeviceGetConstants>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetMode), GrDdiSvcDeviceGetMode>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetOwnerWindow), GrDdiSvcDeviceGetOwnerWindow>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetTitle), GrDdiSvcDeviceGetTitle>);
static_assert(std::is_same_v<decltype(&IGrDeviceSetModeMetric), GrDdiSvcDeviceSetModeMetric>);
static_assert(std::is_same_v<decltype(&IGrDeviceSetMode), GrDdiSvcDeviceSetMode>);
static_assert(std::is_same_v<decltype(&IGrDeviceNotifyReset), GrDdiSvcDeviceNotifyReset>);
static_assert(std::is_same_v<decltype(&IGrDeviceAddId), GrDdiSvcDeviceAddId>);
static_assert(std::is_same_v<decltype(&IGrViewGetMatrices), GrDdiSvcViewGetMatrices>);
static_assert(std::is_same_v<decltype(&IGrViewGetModelMatrices), GrDdiSvcViewGetModelMatrices>);
static_assert(std::is_same_v<decltype(&IGrModelGetTransforms), GrDdiSvcModelGetTransforms>);
static_assert(std::is_same_v<decltype(&IGrModelGetTransforms4x4), GrDdiSvcModelGetTransforms4x4>);
static_assert(std::is_same_v<decltype(&IGrModelMapGroupIndices), GrDdiSvcModelMapGroupIndices>);
static_assert(std::is_same_v<decltype(&IGrModelGetGroupTransforms4x4), GrDdiSvcModelGetGroupTransforms4x4>);

} // namespace

const GrDdiServices *GrDdiGetServices() {
    return &s_services;
}
