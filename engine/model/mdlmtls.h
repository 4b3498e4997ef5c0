// Model material sets: one HGrMaterial for every material of a geometry, built for one key (an effect key
// or a view), one choice of the holder's six blit textures and one set of build flags. Holders of the same
// geometry that ask for the same combination share a set; a set without holders waits idle up to
// MDL_MTLS_IDLE_TICKS of model time for a holder to take it back, then goes. Also the global switches of
// material building: the alternative-material mode and the force-ready counter. All on the game-logic
// thread.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlrecord.h"

// Ticks an idle set is kept (10 seconds of model time).
constexpr i32 MDL_MTLS_IDLE_TICKS = 1000000;

// Instance flags the sets read (the create flags) and add (result flags).
constexpr u32 MDL_MTLS_INSTANCE_SYNC = 0x20; // materials need not wait for their textures
constexpr u32 MDL_MTLS_RESULT_PROJECT = 0x800;
constexpr u32 MDL_MTLS_RESULT_TINT = 0x1000;
constexpr u32 MDL_MTLS_RESULT_RESEND_COLORS = 0x20000000;
constexpr u32 MDL_MTLS_RESULT_MASK =
    MDL_MTLS_RESULT_PROJECT | MDL_MTLS_RESULT_TINT | MDL_MTLS_RESULT_RESEND_COLORS;

// One material of a set: its material (one reference), its range in the set's animated-constant list and
// the effect entry a binary material was built with (null when none).
struct MdlMtlSlot {
    HGrMaterial mtl;
    u32 start, end;
    const u8 *entry;
};
static_assert(sizeof(MdlMtlSlot) == 24, "a material slot is 24 bytes");

class CModelMtls {
public:
    TLink m_geomLink; // in the geometry's m_lMtls
    TLink m_idleLink; // in the idle list while m_refCount is 0
    u32 m_key = 0;
    // The holder's blit textures as handle values, and the texture objects behind them, each held with a
    // reference. Requests are matched by object: a handle value closed and given to another texture while
    // the set waits idle then cannot match it.
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    CRefObject *m_blitObjects[MODEL_NUM_TEX_BLITIDS] = {};
    u32 m_buildFlags = 0;
    u32 m_resultFlags = 0;
    u32 m_count = 0; // layered materials, then binary materials, in file order
    MdlMtlSlot *m_mtls = nullptr;
    const u8 *m_tableHeader = nullptr; // the effects table the set was built with
    TArray<u32> m_animConsts;          // indices into the geometry's animated constants
    u32 m_refCount = 0;
    i32 m_stamp = 0; // the clock when m_refCount last fell to 0
};

// After it *holder holds a set for the request with one holder more, and *instanceFlags hold that set's
// result flags instead of those of the set it held before (which is released). transformSlot is the
// holder's first free texture-transform slot.
void ModelMtlsAcquire(CModelGeom *geom, u32 key, const HGrTexture *blitTexs, i32 transformSlot,
                      CModelMtls **holder, u32 *instanceFlags);
// One holder less; a set without holders joins the idle list.
void ModelMtlsRelease(CModelGeom *geom, CModelMtls *mtls);
// Advances the sets' clock by the frame's ticks and destroys the sets idle for MDL_MTLS_IDLE_TICKS.
void ModelMtlsAge(i32 ticks);
// Destroys every idle set.
void ModelMtlsFlushIdle();
// Destroys the idle sets of one geometry (whose contents are about to change).
void ModelMtlsFlushIdleOf(CModelGeom *geom);
// The sets' clock in ticks, and the sets (idle or held) and idle sets alive, for tests and diagnostics.
i32 ModelMtlsClock();
u32 ModelMtlsCount();
u32 ModelMtlsIdleCount();
// The build flags a holder's instance flags ask for.
u32 ModelMtlsBuildFlags(u32 instanceFlags);
// Whether the set's materials can be drawn: always while materials are forced ready, else when the graphics
// core holds every listed material ready (every material when materials is null).
bool ModelMtlsReady(const CModelMtls *mtls, u32 count, const u32 *materials);

// The alternative-material mode: a change destroys the idle sets (sets in use keep their materials until
// their holders acquire again).
void ModelSetMaterialMode(u32 mode);
u32 ModelGetMaterialMode();
// Counts up (on) or down (off): while above 0 every set counts as ready and new sets do not wait for their
// textures.
void ModelForceMaterialsReady(u32 on);

// Registers the sets' and effects tables' procedures with the model textures' seam (start-up).
void ModelMtlsRegister();
