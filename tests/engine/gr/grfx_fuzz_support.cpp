// What the effect fuzzer needs of the graphics core beyond the effect and geometry modules: no device ever
// records an id, the world transform is the one the input last set, the calling thread renders, models
// answer no spheres, and one stand-in model (a geoset and a dynaset submodel, placed by one transform)
// serves model-surface emitters.
#include "base/core/assert.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grfx_fuzz.h"

namespace {

GrMatrix s_world = GrMatrixIdentity();
// The model's one transform: half size, raised by 2.
GrMatrix s_modelTransform = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 2}, GR_MATRIX_SCALE};
CIGrModel *s_model;
HGrModel s_modelHandle;
CIGrIdObject *s_geometry[2];

void NoSpheres(CIGrIdObject *, u32 *count, const GrVec4 **spheres) {
    *count = 0;
    *spheres = nullptr;
}

} // namespace

TSeam<GrModelProcs> g_grModelSeam{{nullptr, nullptr, nullptr, nullptr, NoSpheres}};

void *GrDdiCommandAlloc(u32, u32, u32) {
    FATAL("no device in the effect fuzzer");
}

const GrMatrix *GrTransformGetCurrent(u32) {
    return &s_world;
}

void FxFuzzSetWorld(const GrMatrix &world) {
    s_world = world;
}

CIGrView *FxFuzzView() {
    static CIGrView *s_view = [] {
        auto *view = NEW(CIGrView)();
        view->AddRef();
        view->m_view = GrMatrixLookAlong({0, -20, 5}, {0, 1, -0.2f}, {0, 0, 1});
        return view;
    }();
    return s_view;
}

CIGrModel::~CIGrModel() {}

HGrModel FxFuzzModel() {
    if (!s_modelHandle) {
        struct PositionNormal {
            f32 p[3], n[3];
        } const vertices[4] = {
            {{0, 0, 0}, {0, 0, 1}}, {{4, 0, 0}, {0, 0, 1}}, {{0, 4, 0}, {0, 1, 0}}, {{0, 0, 4}, {1, 0, 0}}};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        s_geometry[0] = IGrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 6, indices, 0);
        s_geometry[1] = NEW(CIGrDynaset)(0x109, 0);
        s_geometry[1]->AddRef();
        s_model = NEW(CIGrModel)();
        s_model->m_submodel.SetCount(2);
        s_modelHandle = (HGrModel)HandleCreate(s_model, "HGrModel", GR_MODEL_ACCESS_KEY, nullptr, nullptr);
    }
    return s_modelHandle;
}

CIGrModel *GrModelGetObject(HGrModel model) {
    return (CIGrModel *)HandleGetObject(model, GR_MODEL_ACCESS_KEY);
}

CIGrIdObject *IGrModelGetSubmodelGeometry(CIGrModel *, u32 index) {
    ASSERT(index < 2);
    return s_geometry[index];
}

const GrMatrix *IGrModelGetSubmodelTransforms(CIGrModel *, u32, u32 *count) {
    *count = 1;
    return &s_modelTransform;
}
