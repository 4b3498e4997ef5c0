// The skill image: the one control that shows a skill's icon. It draws the icon framed by a border cell
// of the shared frames texture (chosen by the skill's type and elite flag), and hosts the small effect
// frames laid over the icon (adrenaline charge, countdown bar, recharge clock, hotkey label, hover and
// selection frames, unusable veil, download-pending marker, requirement overlay ...), which its owner
// switches with the class messages below. With an agent set it judges the skill's combo and weapon
// requirements for that character.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"

class GmCtlTextureCache;

// Styles.
constexpr u32 GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES = 0x1000; // border cell and bar colour by skill type
constexpr u32 GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

// Class messages (FrameSendMessage data).
enum : u32 {
    GM_CTL_SKIMAGE_MSG_CAPTURE = 70,          // none: the capture flourish
    GM_CTL_SKIMAGE_MSG_GET_ICON_MODEL = 71,   // out GmCtlSkImageIconModel
    GM_CTL_SKIMAGE_MSG_SET_AGENT = 72,        // agent id (by value)
    GM_CTL_SKIMAGE_MSG_ADRENALINE = 73,       // const u32[2] {charged, needed} or null
    GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER = 74, // const f32 seconds
    GM_CTL_SKIMAGE_MSG_EFFECT0 = 75,          // flag
    GM_CTL_SKIMAGE_MSG_DESATURATED = 76,      // flag
    GM_CTL_SKIMAGE_MSG_COUNTDOWN = 77,        // const f32[2] {remaining, total} or null
    GM_CTL_SKIMAGE_MSG_UNUSABLE = 78,         // flag
    GM_CTL_SKIMAGE_MSG_EFFECT5 = 79,          // flag
    GM_CTL_SKIMAGE_MSG_HOTKEY = 80,           // key code 0..117 (117: none)
    GM_CTL_SKIMAGE_MSG_HOVER = 81,            // flag
    GM_CTL_SKIMAGE_MSG_ANIMATED = 82,         // flag
    GM_CTL_SKIMAGE_MSG_EFFECT10 = 83,         // flag
    GM_CTL_SKIMAGE_MSG_RECHARGE = 84,         // const f32[2] {remaining, total} or null
    GM_CTL_SKIMAGE_MSG_SELECTED = 85,         // flag
    GM_CTL_SKIMAGE_MSG_GLOW = 86,             // flag
    GM_CTL_SKIMAGE_MSG_SET_SKILL = 87,        // skill id (by value)
    GM_CTL_SKIMAGE_MSG_QUERY = 99,            // out void *: the instance (tests)
};
// Flags and ids travel in the data word itself: FrameSendMessage(id, msg, (void *)(unsigned_ptr)value, 0).

// Child codes of the effect frames.
enum : u32 {
    GM_SKIMAGE_FX_EFFECT0 = 0,
    GM_SKIMAGE_FX_ADRENALINE = 1,
    GM_SKIMAGE_FX_CAPTURE = 2,
    GM_SKIMAGE_FX_COUNTDOWN = 3,
    GM_SKIMAGE_FX_UNUSABLE = 4,
    GM_SKIMAGE_FX_EFFECT5 = 5,
    GM_SKIMAGE_FX_HOTKEY = 6,
    GM_SKIMAGE_FX_PENDING = 7,
    GM_SKIMAGE_FX_HOVER = 8,
    GM_SKIMAGE_FX_ANIMATED = 9,
    GM_SKIMAGE_FX_EFFECT10 = 10,
    GM_SKIMAGE_FX_GLOW = 11,
    GM_SKIMAGE_FX_RECHARGE = 12,
    GM_SKIMAGE_FX_REQUIREMENTS = 13,
    GM_SKIMAGE_FX_SELECTED = 14,
    GM_SKIMAGE_FX_COUNT = 15,
};

// The copy of the icon model that GM_CTL_SKIMAGE_MSG_GET_ICON_MODEL hands out (the caller closes the model).
struct GmCtlSkImageIconModel {
    HGrModel model;
    u32 reserved[2];
    f32 scaleX, scaleY;
};

constexpr u32 GM_SKIMAGE_KEY_NONE = 117; // KEYS: no hotkey
constexpr u32 GM_SKIMAGE_LINK_NONE = 6;
constexpr u32 GM_SKIMAGE_WEAPON_NONE = 9; // SKILL_STIPULATIONS_WEAPON_TYPES

i32 GmCtlSkImageProc(const FrameMsgHdr &hdr, void *data, void *out);

// The icon material: the icon framed by the border cell, desaturated on demand.
HGrMaterial GmCtlSkImageCreateMaterial(HGrTexture texture, u32 desaturated);
// A model of one quad over (x0, y0)-(x1, y1) showing the region at pos of the given size; render layer 6.
HGrModel GmCtlSkImageCreateQuadModel(const FrameRect &quad, HGrMaterial material, FrameVec2 pos,
                                     FrameVec2 size);
// The border-cell geoset index a skill gets under the styles (0..11).
u32 GmCtlSkImageGetCellIndex(u32 skillId, u32 styles);
// The countdown bar's colour of a skill under the styles (ARGB).
u32 GmCtlSkImageGetTypeColor(u32 skillId, u32 styles);

// The weapon type shown for weapon requirement bits (9: none), and the requirement bit an equipped item
// type meets (0: none).
u32 GmCtlSkImageGetWeaponType(u32 bits);
u32 GmCtlSkImageGetWeaponBit(u32 itemType);

namespace Controls {

class SkillImage {
public:
    explicit SkillImage(u32 frameId) : m_frameId(frameId) {}
    ~SkillImage();

    void SetSkill(u32 skillId);
    void SetAgent(u32 agentId);
    void SetDesaturated(u32 desaturated);
    void SetGlow(u32 glow);
    void UpdateRequirements();
    void ArrangeStatusEffects();
    void BuildModel();
    void Paint();
    void ReleaseModel();

    u32 m_frameId;
    u32 m_desaturated = 0;
    HGrMaterial m_material = nullptr;
    HGrModel m_iconModel = nullptr;
    u32 m_skillId = 0;
    u32 m_skillIconFileId = 0;
    u32 m_glow = 0;
    u32 m_agentId = 0;

    static GmCtlTextureCache *s_iconTextureCache;
    static u32 s_iconTextureCacheReferenceCount;
};

} // namespace Controls

// The instance of a skill image frame (tests).
const Controls::SkillImage *GmCtlSkImageGetInstance(u32 frameId);
