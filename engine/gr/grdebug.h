// Debug visualisation: the renderers of a device's debug modes. A renderer owns flat-coloured materials
// in slots; while the device keeps it, every draw the render queue records takes the shader, texture set
// and flags of one slot (chosen by the draw's material and shader flags), and modes 2 and 3 also force
// the colour clear to a dark blue, so that what is drawn stands out. Mode 1 has no renderer: it only shows
// the back end's performance overlay.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"

// Modes.
constexpr u32 GR_DEBUG_NONE = 0;
constexpr u32 GR_DEBUG_PERF_HUD = 1;
constexpr u32 GR_DEBUG_FLAT = 2;      // one flat layer, forced clear
constexpr u32 GR_DEBUG_FLAT_LIT = 3;  // two flat layers, forced clear
constexpr u32 GR_DEBUG_TWO_BLUES = 4; // a pale and a dark blue layer
constexpr u32 GR_DEBUG_MATERIALS = 5; // slots by kind of material

// The colour a forced clear paints (ARGB).
constexpr u32 GR_DEBUG_CLEAR_COLOR = 0x00000080;

// One slot: what IGrMaterialGetDrawInfo reports for its material.
struct GrDebugSlot {
    CRefObject *m_material; // with a reference
    u32 m_textureSetId;
    u32 m_shaderId;
    u32 m_shaderFlags;
    u32 m_materialFlags;
};

class CIGrDebugRenderer : public CRefObject {
public:
    ~CIGrDebugRenderer() override;
    // Replaces a draw's shader id, shader flags, texture-set id and material flags by those of a slot.
    virtual void Select(u32 *shaderId, u32 *shaderFlags, u32 *textureSetId, u32 *materialFlags) const;
    // The slot Select takes for these flags.
    u32 SelectSlot(u32 shaderFlags, u32 materialFlags) const;

    u32 m_forceClear = 0;
    u32 m_slotCount = 0;
    GrDebugSlot m_slots[6] = {};
};

// The renderer of a mode with one reference, or null for modes 0 and 1. Always tells the default device's
// back end whether to show its performance overlay (only in mode 1).
CIGrDebugRenderer *GrDebugCreate(u32 debugMode);
// The forced clear: with the renderer's flag, the colour buffer is cleared too, to GR_DEBUG_CLEAR_COLOR.
void GrDebugAdjustClear(CRefObject *renderer, u32 *flags, u32 *color);
// Registers the debug renderers with the device (its creation, clear and the render queue's selection).
void GrDebugRegister();
