/*
 * Draws a skill icon with its border inside a frame and runs the child effects laid over it.
 * GmCtlSkImageProc receives the frame's messages and passes them to the SkillImage kept in the
 * frame's param. Changing the skill or the desaturation drops the material and model, and
 * BuildModel makes them again at the next paint or when the icon model is asked for.
 * ArrangeStatusEffects decides which overlays may be seen together, and UpdateRequirements feeds
 * it through the requirements overlay. Class registration must come first, since it creates the
 * textures, materials, geosets and icon cache that the images share.
 */
#include "game/ui/game/controls/gmskimage.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmctltexcache.h"
#include "game/ui/game/controls/gmskimagefx.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

// The two icon materials as AMAT data (made by tools/ppmatgen from gmskimage.txt at build time).
#include "game/ui/game/controls/gmskimagemat.inc"

namespace {

using Controls::SkillImage;

constexpr u32 FRAMES_TEXTURE_FILE = 0x40D54;
constexpr u32 EMPTY_SKILL_ICON_FILE = 0x40D57;
constexpr u32 FRAMES_TEXTURE_SIZE = 256;
constexpr u32 BORDER_CELL = 56;
constexpr u32 ICON_GEOSETS = 12;
constexpr u32 DESATURATION_FALLBACK_COLOR = 0xC0404040;
constexpr u32 ICON_MATERIAL_FLAGS = 994;
constexpr u32 ICON_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1);
constexpr u32 QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr u32 MODEL_LAYER = 6;
constexpr u32 CONTENT_LAYER_ICON = 5;
constexpr u32 CAPS_MASK = 0x8200, CAPS_NATIVE_ICONS = 0x8000;
constexpr u32 ICON_CONVERSION_FORMAT = GR_FORMAT_DXT1;
constexpr u32 ICON_CONVERSION_SIZE = 64;
constexpr u32 KEYS = 117;
constexpr u32 SKILL_TYPE_HEX = 4, SKILL_TYPE_SPELL = 6, SKILL_TYPE_STANCE = 8, SKILL_TYPE_CHANT = 25;
constexpr u32 PROFESSION_RITUAL = 10;
// Two triangles with the same winding, for corners ordered 0 and 1 on the lower y edge, 2 and 3 on
// the upper one. Both quad builders lay out their vertices this way.
constexpr u16 QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};

// Border cells by geoset index, texels of the frames texture.
const u32 BORDER_CELLS[ICON_GEOSETS][2] = {{0, 56},  {56, 56}, {112, 56}, {168, 56}, {0, 112},   {56, 112},
                                           {112, 0}, {168, 0}, {0, 0},    {56, 0},   {112, 112}, {168, 112}};

HGrTexture sm_framesTexture;
HGrTexture sm_desaturationFallbackTexture;
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
HGrGeoset sm_iconGeosets[ICON_GEOSETS];

// The fields must keep the order and size that ICON_FVF describes: a position and two texture
// coordinate pairs, 28 bytes in all.
struct IconVertex {
    f32 x, y, z;
    f32 u, v;   // the icon
    f32 bu, bv; // the border cell
};

HGrGeoset CreateIconGeoset(u32 index) {
    // Half a texel of the 256 texel frames texture, taken off each side so that filtering does not
    // pull in the neighbouring cell. Cell 1 starts at texel 56: u0 is 56/256 + 1/512 = 0.2207 and
    // u1 is 112/256 - 1/512 = 0.4355.
    const f32 half = 1.0f / 512;
    const f32 cx = (f32)BORDER_CELLS[index][0], cy = (f32)BORDER_CELLS[index][1];
    const f32 u0 = cx / FRAMES_TEXTURE_SIZE + half, v0 = cy / FRAMES_TEXTURE_SIZE + half;
    const f32 u1 = (cx + BORDER_CELL) / FRAMES_TEXTURE_SIZE - half;
    const f32 v1 = (cy + BORDER_CELL) / FRAMES_TEXTURE_SIZE - half;
    // y = 0 gets the larger v, because y runs up while the texture runs down. The icon's own
    // coordinates leave out 1/16 on each side, which is 4 texels of a 64 texel icon.
    const IconVertex vertices[4] = {{0, 0, 0, 0.0625f, 0.9375f, u0, v1},
                                    {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
                                    {0, 1, 0, 0.0625f, 0.0625f, u0, v0},
                                    {1, 1, 0, 0.9375f, 0.0625f, u1, v0}};
    return GrGeosetCreate(4, ICON_FVF, vertices, 6, QUAD_INDICES, 0);
}

u32 DeviceCaps() {
    u32 caps = 0;
    IGrDeviceGetMetric(GrDeviceGetDefaultId(), GR_METRIC_CAPS, &caps);
    return caps;
}

void ClassRegister() {
    GmApiSkillIconCacheAddRef();
    ASSERTMSG(!sm_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
    sm_desaturationFallbackTexture = GrTextureCreateSolidColor(DESATURATION_FALLBACK_COLOR);
    ASSERTMSG(!sm_framesTexture, "!sm_framesTexture");
    wchar path[3];
    MakeArchiveFilePath(FRAMES_TEXTURE_FILE, path);
    sm_framesTexture = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
    // Conversion is skipped only when 0x8000 is set and 0x200 is clear; caps of 0x8200 and of 0
    // both convert. It has to be set before the AddRef below, because an icon that is already
    // cached is not converted later.
    if ((DeviceCaps() & CAPS_MASK) != CAPS_NATIVE_ICONS) {
        const u32 format = ICON_CONVERSION_FORMAT;
        SkillImage::s_iconTextureCache->SetConversion(&format, ICON_CONVERSION_SIZE, ICON_CONVERSION_SIZE);
    }
    HGrTexture empty = nullptr;
    SkillImage::s_iconTextureCache->AddRef(EMPTY_SKILL_ICON_FILE, &empty);
    ASSERTMSG(!sm_emptySkillMaterial, "!sm_emptySkillMaterial");
    ASSERTMSG(!sm_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
    // Both materials take the frames texture and one also takes the fallback, so those are made
    // first. The cache reference on the empty icon is held until ClassUnregister; only the extra
    // handle is closed here.
    sm_emptySkillMaterial = GmCtlSkImageCreateMaterial(empty, 0);
    sm_emptySkillDesaturatedMaterial = GmCtlSkImageCreateMaterial(empty, 1);
    HandleClose(empty);
    for (u32 i = 0; i < ICON_GEOSETS; ++i) {
        ASSERTMSG(!sm_iconGeosets[i], "!sm_iconGeosets[i]");
        sm_iconGeosets[i] = CreateIconGeoset(i);
    }
}

void ClassUnregister() {
    HandleClose(sm_desaturationFallbackTexture);
    sm_desaturationFallbackTexture = nullptr;
    ASSERTMSG(SkillImage::s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    // Pairs with the AddRef in ClassRegister. It must precede the cache release at the end, since
    // destroying the cache asserts that no icon is referenced.
    SkillImage::s_iconTextureCache->Release(EMPTY_SKILL_ICON_FILE);
    HandleClose(sm_emptySkillMaterial);
    HandleClose(sm_emptySkillDesaturatedMaterial);
    HandleClose(sm_framesTexture);
    sm_emptySkillMaterial = sm_emptySkillDesaturatedMaterial = nullptr;
    sm_framesTexture = nullptr;
    for (HGrGeoset &geoset : sm_iconGeosets) {
        ASSERTMSG(geoset, "sm_iconGeosets[i]");
        HandleClose(geoset);
        geoset = nullptr;
    }
    GmApiSkillIconCacheRelease();
}

// Effects switched on and off by a flag: "on" creates the child when it is missing, "off" destroys it.
bool SwitchEffect(u32 frameId, u32 child, unsigned_ptr on) {
    const u32 existing = FrameGetChild(frameId, child);
    if (on && !existing) {
        GmCtlSkImageFxCreate(frameId, child, nullptr);
        return true;
    }
    if (!on && existing) {
        FrameDestroy(existing);
        return true;
    }
    return false;
}

bool Shown(u32 child) {
    return child && FrameIsShown(child);
}

} // namespace

// The result indexes BORDER_CELLS and sm_iconGeosets, so it must stay below ICON_GEOSETS. The
// skill id has to be within the skill table, which SetSkill ensures for images.
u32 GmCtlSkImageGetCellIndex(u32 skillId, u32 styles) {
    if (!skillId) return 8;
    const ConstSkill *row = ConstSkillGet(skillId);
    const bool elite = row->flags & SKILLFLAG_ELITE;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES)) return elite ? 9 : 8;
    switch (row->type) {
    case SKILL_TYPE_HEX: return elite ? 5 : 4;
    // Gives 2 or 3, or 10 or 11 for the ritual profession: an elite ritual spell is 2 + 1 + 8 =
    // 11.
    case SKILL_TYPE_SPELL: return 2 + (elite ? 1 : 0) + (row->profession == PROFESSION_RITUAL ? 8 : 0);
    case SKILL_TYPE_STANCE: return elite ? 1 : 0;
    default: return elite ? 7 : 6;
    }
}

u32 GmCtlSkImageGetWeaponType(u32 bits) {
    // The two masks split the eight low bits between them, and a requirement that covers a whole
    // group gets one index for the group; 0xFF gives 4, as 0xB9 is tested first. Otherwise the
    // first matching entry wins: 0x18 gives 2, for its 0x8.
    if ((bits & 0xB9) == 0xB9) return 4;
    if ((bits & 0x46) == 0x46) return 5;
    static const u32 order[7][2] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto &entry : order)
        if (bits & entry[0]) return entry[1];
    return GM_SKIMAGE_WEAPON_NONE;
}

// Turns an equipped item type into the bit that a skill's weapon requirement is tested against.
// Types not listed, 0 among them, give 0 and so meet no requirement.
u32 GmCtlSkImageGetWeaponBit(u32 itemType) {
    switch (itemType) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
    }
}

// Chooses by the same type and profession tests as GmCtlSkImageGetCellIndex, so a new typed border
// needs a case in both. Elite makes no difference to the colour.
u32 GmCtlSkImageGetTypeColor(u32 skillId, u32 styles) {
    if (!skillId) return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES)) return 0xFFC3C1BB;
    const ConstSkill *row = ConstSkillGet(skillId);
    switch (row->type) {
    case SKILL_TYPE_HEX: return 0xFFE93DB5;
    case SKILL_TYPE_SPELL: return row->profession == PROFESSION_RITUAL ? 0xFFBE9F49 : 0xFFA8D438;
    case SKILL_TYPE_STANCE: return 0xFFDFB13E;
    default: return 0xFF4E9C49;
    }
}

// The caller owns the returned material and still has to close its own texture handle. The number
// and order of the textures belong to the material data, so they change together.
HGrMaterial GmCtlSkImageCreateMaterial(HGrTexture texture, u32 desaturated) {
    if (!desaturated) {
        const HGrTexture textures[2] = {texture, sm_framesTexture};
        return GrMaterialCreateFromData(sizeof(ppgen::skillIcon), ppgen::skillIcon, 2, textures, 0, nullptr,
                                        ICON_MATERIAL_FLAGS);
    }
    const HGrTexture textures[3] = {texture, sm_framesTexture, sm_desaturationFallbackTexture};
    return GrMaterialCreateFromData(sizeof(ppgen::skillIconDesaturated), ppgen::skillIconDesaturated, 3,
                                    textures, 0, nullptr, ICON_MATERIAL_FLAGS);
}

HGrModel GmCtlSkImageCreateQuadModel(const FrameRect &quad, HGrMaterial material, FrameVec2 pos,
                                     FrameVec2 size) {
    ASSERTMSG(material, "material");
    struct Vertex {
        f32 x, y, z, u, v;
    };
    // v is flipped as in the icon geosets: with pos.y 0 and size.y 0.25, the y0 edge gets v 0.25
    // and the y1 edge gets v 0.
    const Vertex vertices[4] = {{quad.x0, quad.y0, 0, pos.x, pos.y + size.y},
                                {quad.x1, quad.y0, 0, pos.x + size.x, pos.y + size.y},
                                {quad.x0, quad.y1, 0, pos.x, pos.y},
                                {quad.x1, quad.y1, 0, pos.x + size.x, pos.y}};
    HGrGeoset geoset = GrGeosetCreate(4, QUAD_FVF, vertices, 6, QUAD_INDICES, 0);
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    GrModelSetLayer(model, MODEL_LAYER);
    // Only the local geoset handle goes; the returned model is the caller's to close.
    HandleClose(geoset);
    return model;
}

namespace Controls {

// A nonzero m_skillIconFileId stands for one cache reference held by this image, so the cache must
// outlive it.
SkillImage::~SkillImage() {
    ReleaseModel();
    HandleCloseSafe(m_material);
    m_material = nullptr;
    if (m_skillIconFileId) s_iconTextureCache->Release(m_skillIconFileId);
}

void SkillImage::ReleaseModel() {
    HandleCloseSafe(m_iconModel);
    m_iconModel = nullptr;
}

void SkillImage::SetSkill(u32 skillId) {
    // Skill ids come from servers (bars, lists, captures): one past the table shows the empty skill.
    if (skillId >= SKILLS) {
        LogPrintfA(2, "Skill image: skill %u is not in the skill table; showing no skill", skillId);
        skillId = 0;
    }
    // The range check comes first, so a bad id on an image that already shows no skill ends here
    // too, without a rebuild.
    if (skillId == m_skillId) return;
    m_skillId = skillId;
    // The model was created with the material, so the two are dropped together; the invalidated
    // layer brings a paint that builds them again.
    ReleaseModel();
    HandleCloseSafe(m_material);
    m_material = nullptr;
    FrameInvalidateLayers(m_frameId, 1u << CONTENT_LAYER_ICON);
    // The pending effect was made for the old icon's file. PaintImage creates another if the new
    // icon's data is missing as well.
    if (const u32 pending = FrameGetChild(m_frameId, GM_SKIMAGE_FX_PENDING)) FrameDestroy(pending);
    // Releasing before the AddRef below costs no reload when both skills share an icon, because a
    // released icon stays cached until a trim.
    if (m_skillIconFileId) s_iconTextureCache->Release(m_skillIconFileId);
    m_skillIconFileId = 0;
    if (skillId) {
        m_skillIconFileId = UiSkillGetIconFileId(skillId);
        // Null takes the reference without a handle; BuildModel fetches one through Get when it
        // needs the texture.
        s_iconTextureCache->AddRef(m_skillIconFileId, nullptr);
    }
    // The bar's colour follows the skill type, so a countdown that is already running has to be
    // recoloured.
    if (const u32 bar = FrameGetChild(m_frameId, GM_SKIMAGE_FX_COUNTDOWN)) {
        u32 color = GmCtlSkImageGetTypeColor(m_skillId, FrameTestStyles(m_frameId, 0xFFFFFFFF));
        FrameSendMessage(bar, GM_SKIMAGE_FX_MSG_SET, &color, nullptr);
    }
    UpdateRequirements();
}

void SkillImage::SetAgent(u32 agentId) {
    if (agentId == m_agentId) return;
    m_agentId = agentId;
    UpdateRequirements();
}

// The cache reference is kept, since the same icon texture goes into the other material. The
// message handler reduces its value to 0 or 1, which makes the comparison below reliable.
void SkillImage::SetDesaturated(u32 desaturated) {
    if (desaturated == m_desaturated) return;
    m_desaturated = desaturated;
    ReleaseModel();
    HandleCloseSafe(m_material);
    m_material = nullptr;
    FrameInvalidateLayers(m_frameId, 1u << CONTENT_LAYER_ICON);
}

void SkillImage::SetGlow(u32 glow) {
    if (glow == m_glow) return;
    m_glow = glow;
    ArrangeStatusEffects();
}

// Works from the effect children that exist at the moment, so it has to run after one of those it
// looks at is created or destroyed.
void SkillImage::ArrangeStatusEffects() {
    bool claimed = false;
    const u32 unusable = FrameGetChild(m_frameId, GM_SKIMAGE_FX_UNUSABLE);
    if (unusable) {
        FrameShow(unusable, 1);
        claimed = true;
    }
    // The first one present of unusable, recharge and animated is shown and those after it are
    // hidden. With recharge and animated both present, animated is kept but stays hidden until the
    // recharge ends.
    for (u32 child : {GM_SKIMAGE_FX_RECHARGE, GM_SKIMAGE_FX_ANIMATED}) {
        if (const u32 id = FrameGetChild(m_frameId, child)) {
            FrameShow(id, !claimed);
            claimed = true;
        }
    }
    const u32 animated = FrameGetChild(m_frameId, GM_SKIMAGE_FX_ANIMATED);
    const u32 adrenaline = FrameGetChild(m_frameId, GM_SKIMAGE_FX_ADRENALINE);
    // This tests what is shown, not what exists: an animated effect hidden by a recharge does not
    // hide adrenaline, which may appear together with the recharge.
    if (adrenaline) FrameShow(adrenaline, !(Shown(unusable) || Shown(animated)));
    u32 failed = 0;
    // Sent without input, the message only asks the overlay for its failed state. With no overlay,
    // failed stays 0.
    if (const u32 overlay = FrameGetChild(m_frameId, GM_SKIMAGE_FX_REQUIREMENTS))
        FrameSendMessage(overlay, GM_SKIMAGE_FX_MSG_SET, nullptr, &failed);
    // The glow gives way to the other status effects and to a failed requirement. m_glow remembers
    // the request, so the child can be created again once nothing stands in its way.
    const bool glow = m_glow && !Shown(unusable) &&
                      !Shown(FrameGetChild(m_frameId, GM_SKIMAGE_FX_RECHARGE)) && !Shown(animated) &&
                      !Shown(adrenaline) && !failed;
    SwitchEffect(m_frameId, GM_SKIMAGE_FX_GLOW, glow);
}

void SkillImage::UpdateRequirements() {
    const ConstSkill *row = m_skillId ? ConstSkillGet(m_skillId) : nullptr;
    // The combo link the skill provides.
    u32 provided = GM_SKIMAGE_LINK_NONE;
    // An explicit comboProvided wins over the skill type: a hex with comboProvided 1 gives 1, not
    // 4.
    if (row) {
        if (row->comboProvided == 1)
            provided = 1;
        else if (row->comboProvided == 2)
            provided = 2;
        else if (row->comboProvided == 3)
            provided = 0;
        else if (row->type == SKILL_TYPE_HEX)
            provided = 4;
        else if (row->type == SKILL_TYPE_SPELL)
            provided = 3;
        else if (row->type == SKILL_TYPE_CHANT)
            provided = 5;
    }
    // The combo link it needs on the target: judged for the controlled character only.
    u32 link = GM_SKIMAGE_LINK_NONE;
    bool linkFailed = false;
    if (row && m_agentId && m_agentId == g_gameCharCliSeam.Get()->charCliAgentGetControlled()) {
        const u32 bits = row->comboRequired & 0x1F;
        u32 met = 0;
        // Without a valid target of allegiance 2 or 3, met stays 0 and any required bit fails.
        const u32 target = g_uiAvSeam.Get()->avGetTarget();
        if (target && g_uiAvSeam.Get()->avValidate(target)) {
            const u32 allegiance = g_uiAvSeam.Get()->avGetAllegiance(target);
            if (allegiance == 2 || allegiance == 3) {
                const u32 combo = g_uiAvSeam.Get()->avGetComboState(target);
                const u32 flags = g_uiAvSeam.Get()->avGetCharFlags(target);
                if (combo == 1) met |= 0x2;
                if (combo == 3) met |= 0x1;
                if (flags & 0x80) met |= 0x8;
                if (flags & 0x800) met |= 0x10;
            }
        }
        // Only one link can be displayed, the first match in this order: bits 0x3 give link 1,
        // because 0x2 is looked at before 0x1.
        static const u32 order[5][2] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}};
        for (const auto &entry : order) {
            if (bits & entry[0]) {
                link = entry[1];
                break;
            }
        }
        // The required bits must all be met, not just the one displayed. Bits 0xA with combo state
        // 1 and flag 0x80 clear leave 0x8 unmet, so the link fails although its 0x2 part is met.
        linkFailed = (bits & ~met) != 0;
    }
    // The weapon it needs: judged for the controlled character or a hero.
    u32 weapon = GM_SKIMAGE_WEAPON_NONE;
    bool weaponFailed = false;
    if (row && m_agentId) {
        const u32 bits = row->weaponRequired;
        weapon = GmCtlSkImageGetWeaponType(bits);
        // For an observer the weapon index is still worked out, but it is not judged as failed.
        if (weapon != GM_SKIMAGE_WEAPON_NONE && !g_missionCliSeam.Get()->missionCliIsObserver()) {
            const u32 inventory = g_uiGameViewSeam.Get()->gmItemGetAgentInventory(m_agentId);
            const u32 itemType =
                inventory ? g_uiItemCliSeam.Get()->itemCliInventoryGetEquippedType(inventory, 0) : 0;
            const u32 held = GmCtlSkImageGetWeaponBit(itemType);
            // One matching weapon is enough. Without an inventory the item type is 0, held is 0
            // and the requirement fails.
            weaponFailed = !(bits & held);
        }
    }
    u32 failed = 0;
    // With the warning style, only failed requirements keep their icon. Without it the needed link
    // is displayed whether met or not, the weapon is left out, and failed stays 0 so that it does
    // not hold back the glow.
    if (FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)) {
        if (!linkFailed) link = GM_SKIMAGE_LINK_NONE;
        if (!weaponFailed) weapon = GM_SKIMAGE_WEAPON_NONE;
        failed = linkFailed || weaponFailed;
    } else {
        weapon = GM_SKIMAGE_WEAPON_NONE;
    }
    const u32 overlay = FrameGetChild(m_frameId, GM_SKIMAGE_FX_REQUIREMENTS);
    if (provided == GM_SKIMAGE_LINK_NONE && link == GM_SKIMAGE_LINK_NONE &&
        weapon == GM_SKIMAGE_WEAPON_NONE) {
        if (overlay) {
            // The glow may come back now that nothing fails.
            FrameDestroy(overlay);
            ArrangeStatusEffects();
        }
        return;
    }
    const u32 id = overlay ? overlay : GmCtlSkImageFxCreate(m_frameId, GM_SKIMAGE_FX_REQUIREMENTS, nullptr);
    GmSkImageRequirements msg = {provided, link, weapon, failed};
    u32 changed = 0;
    FrameSendMessage(id, GM_SKIMAGE_FX_MSG_SET2, &msg, &changed);
    // The overlay's failed state can decide the glow, so a change there calls for a new
    // arrangement.
    if (changed) ArrangeStatusEffects();
}

// Fills in only what is missing, so repeated paints reuse the same material and model. The
// material comes first because the model is created with it.
void SkillImage::BuildModel() {
    if (!m_material) {
        if (m_skillId) {
            HGrTexture texture = nullptr;
            // Relies on the reference taken in SetSkill, which Get asserts. The icon becomes the
            // most recently used one when a material is built, not on each paint.
            s_iconTextureCache->Get(m_skillIconFileId, &texture);
            m_material = GmCtlSkImageCreateMaterial(texture, m_desaturated);
            HandleClose(texture);
        } else {
            // A duplicate of the shared handle lets m_material be closed in the same way as one
            // the image created itself.
            m_material = (HGrMaterial)HandleDuplicate(m_desaturated ? sm_emptySkillDesaturatedMaterial
                                                                    : sm_emptySkillMaterial);
        }
    }
    if (!m_iconModel) {
        const u32 index = GmCtlSkImageGetCellIndex(m_skillId, FrameTestStyles(m_frameId, 0xFFFFFFFF));
        const void *geometry[1] = {sm_iconGeosets[index]};
        m_iconModel = GrModelCreate(1, geometry, &m_material, nullptr, nullptr);
        GrModelSetLayer(m_iconModel, MODEL_LAYER);
    }
}

void SkillImage::Paint() {
    BuildModel();
    const FrameRect rect = FrameGetClientRect(m_frameId);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The icon geosets are unit squares, so scaling by the client size fills the frame: an area 64
    // wide and 48 high gives (64, 48, 1).
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{rect.x1 - rect.x0, rect.y1 - rect.y0, 1});
    GrModelSetTransform(m_iconModel, 0);
    FrameAddModels(m_frameId, 1, &m_iconModel, CONTENT_LAYER_ICON);
}

} // namespace Controls

namespace {

// Valid from FRAME_MSG_CREATE to FRAME_MSG_DESTROY, which set and clear the param.
SkillImage *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "ptr");
    return (SkillImage *)*hdr.param;
}

void PaintImage(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    SkillImage *image = Instance(hdr);
    if (paint.layers & (1u << CONTENT_LAYER_ICON)) image->Paint();
    // Tested at each paint, with the child check keeping it to one effect at a time. The file id
    // travels in the pointer argument itself, not by address.
    if (image->m_skillIconFileId && !ArchiveHasStream(nullptr, image->m_skillIconFileId, 0) &&
        !FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_PENDING))
        GmCtlSkImageFxCreate(hdr.frameId, GM_SKIMAGE_FX_PENDING,
                             (void *)(unsigned_ptr)image->m_skillIconFileId);
}

// Serves the countdown and the recharge, which differ in two ways. Only the recharge takes part in
// ArrangeStatusEffects, and the countdown child uses SET for its colour, so its values go by SET2.
void Countdown(const FrameMsgHdr &hdr, const f32 *pair, u32 child) {
    const u32 existing = FrameGetChild(hdr.frameId, child);
    // A null pair, or a first value of 0 or less, ends the effect.
    if (!pair || pair[0] <= 0) {
        if (existing) FrameDestroy(existing);
        if (child == GM_SKIMAGE_FX_RECHARGE) Instance(hdr)->ArrangeStatusEffects();
        return;
    }
    u32 id = existing;
    if (!id) {
        id = GmCtlSkImageFxCreate(hdr.frameId, child, nullptr);
        if (child == GM_SKIMAGE_FX_COUNTDOWN) {
            u32 color = GmCtlSkImageGetTypeColor(Instance(hdr)->m_skillId, hdr.styles);
            FrameSendMessage(id, GM_SKIMAGE_FX_MSG_SET, &color, nullptr);
        } else {
            Instance(hdr)->ArrangeStatusEffects();
        }
    }
    f32 values[2] = {pair[0], pair[1]};
    FrameSendMessage(id, child == GM_SKIMAGE_FX_COUNTDOWN ? GM_SKIMAGE_FX_MSG_SET2 : GM_SKIMAGE_FX_MSG_SET,
                     values, nullptr);
}

void Adrenaline(const FrameMsgHdr &hdr, const u32 *charge) {
    const u32 existing = FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_ADRENALINE);
    // Null or a full charge removes the effect. The comparison also catches a maximum of 0, since
    // 0 >= 0, so the division below has no zero divisor. A charge of 3 out of 8 fills 0.375.
    if (!charge || charge[0] >= charge[1]) {
        if (existing) {
            FrameDestroy(existing);
            Instance(hdr)->ArrangeStatusEffects();
        }
        return;
    }
    u32 id = existing;
    if (!id) {
        id = GmCtlSkImageFxCreate(hdr.frameId, GM_SKIMAGE_FX_ADRENALINE, nullptr);
        // Only creating or removing the effect changes what may be seen; a new fill level on an
        // existing one needs no arrangement.
        Instance(hdr)->ArrangeStatusEffects();
    }
    f32 fill = (f32)charge[0] / (f32)charge[1];
    FrameSendMessage(id, GM_SKIMAGE_FX_MSG_SET, &fill, nullptr);
}

void OnUiMessage(const FrameMsgHdr &hdr, const void *data) {
    ASSERTMSG(FrameTestStyles(hdr.frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS),
              "FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
    SkillImage *image = Instance(hdr);
    const u32 *words = (const u32 *)data;
    switch (hdr.msgId) {
    // Only the target's flags enter the link requirement, so changes on other agents are ignored.
    case UI_MSG_AGENT_STATUS_FLAGS:
        if (words && words[0] == g_uiAvSeam.Get()->avGetTarget()) image->UpdateRequirements();
        break;
    case UI_MSG_AGENT_COMBO_STATE:
    case UI_MSG_AGENT_SELECTION_CHANGED: image->UpdateRequirements(); break;
    case UI_MSG_EQUIPMENT_CHANGED:
    case UI_MSG_ITEM_UNEQUIPPED:
        // Reacts only to the inventory of the image's own agent, and only to index 0, the one
        // UpdateRequirements reads the equipped type from.
        if (image->m_agentId && words &&
            words[0] == g_uiGameViewSeam.Get()->gmItemGetAgentInventory(image->m_agentId) && words[2] == 0)
            image->UpdateRequirements();
        break;
    }
}

// Used both to register the messages and to pick them out in GmCtlSkImageProc. A new message needs
// an entry here and a case in OnUiMessage.
const u32 REQUIREMENT_MESSAGES[] = {UI_MSG_AGENT_STATUS_FLAGS, UI_MSG_AGENT_COMBO_STATE,
                                    UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_EQUIPMENT_CHANGED,
                                    UI_MSG_ITEM_UNEQUIPPED};

} // namespace

i32 GmCtlSkImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Messages that carry a flag, id or key hold it in the pointer itself, while others pass the
    // address of their data.
    const unsigned_ptr value = (unsigned_ptr)data;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: ClassRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: ClassUnregister(); return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        auto *image = NEW(SkillImage)(hdr.frameId);
        *hdr.param = image;
        image->UpdateRequirements();
        // Images without the style do not register for these messages, and OnUiMessage asserts
        // that the style is set.
        if (hdr.styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
            for (u32 msg : REQUIREMENT_MESSAGES) FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1; // the icon is painted, not drawn as default content
    case FRAME_MSG_PAINT: PaintImage(hdr, *(const FramePaintData *)data); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // The recharge clock has run out. Removing its child here lets the effects it was hiding
        // come back.
        if (note.childCode == GM_SKIMAGE_FX_RECHARGE && note.notifyId == GM_SKIMAGE_FX_NOTIFY_CLOCK_DONE) {
            FrameDestroy(note.childId);
            Instance(hdr)->ArrangeStatusEffects();
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Only the hotkey label is placed here; the message then goes on to FrameDefProc.
        if (const u32 hotkey = FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_HOTKEY)) {
            FrameRect margins = {0, 0, size.clientWidth, size.clientHeight};
            FrameMarginsPlace(hotkey, FRAME_PLACE_FORM | FRAME_PLACE_RIGHT, &margins, nullptr);
        }
        break;
    }
    case GM_CTL_SKIMAGE_MSG_CAPTURE:
        // Captures follow server changes of the skill bar, which may come faster than the flourish ends.
        if (FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_CAPTURE)) {
            LogPrintfA(2, "Skill image %u: a capture flourish is still playing; the new capture shows none.",
                       hdr.frameId);
            return 0;
        }
        GmCtlSkImageFxCreate(hdr.frameId, GM_SKIMAGE_FX_CAPTURE, nullptr);
        return 0;
    case GM_CTL_SKIMAGE_MSG_GET_ICON_MODEL: {
        ASSERTMSG(out, "iconModel");
        SkillImage *image = Instance(hdr);
        // The image may not have been painted yet, so the model may still have to be built. The
        // receiver gets a clone, because the image closes its own model when the skill changes.
        image->BuildModel();
        *(GmCtlSkImageIconModel *)out = {GrModelClone(image->m_iconModel), {0, 0}, 1.0f, 1.0f};
        return 0;
    }
    case GM_CTL_SKIMAGE_MSG_SET_AGENT: Instance(hdr)->SetAgent((u32)value); return 0;
    case GM_CTL_SKIMAGE_MSG_ADRENALINE: Adrenaline(hdr, (const u32 *)data); return 0;
    case GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER: {
        ASSERTMSG(data, "seconds");
        // Without an adrenaline child, as when the charge is full, the time is dropped.
        if (const u32 id = FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_ADRENALINE))
            FrameSendMessage(id, GM_SKIMAGE_FX_MSG_SET2, data, nullptr);
        return 0;
    }
    case GM_CTL_SKIMAGE_MSG_EFFECT0: SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_EFFECT0, value); return 0;
    case GM_CTL_SKIMAGE_MSG_DESATURATED: Instance(hdr)->SetDesaturated(value ? 1 : 0); return 0;
    case GM_CTL_SKIMAGE_MSG_COUNTDOWN: Countdown(hdr, (const f32 *)data, GM_SKIMAGE_FX_COUNTDOWN); return 0;
    // ArrangeStatusEffects looks at the unusable and animated children, hence the extra call in
    // these two cases; effects such as hover and selected do without it.
    case GM_CTL_SKIMAGE_MSG_UNUSABLE:
        SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_UNUSABLE, value);
        Instance(hdr)->ArrangeStatusEffects();
        return 0;
    case GM_CTL_SKIMAGE_MSG_EFFECT5: SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_EFFECT5, value); return 0;
    case GM_CTL_SKIMAGE_MSG_HOTKEY: {
        const u32 key = (u32)value;
        // Keys run from 0 to 116; 117 stands for no hotkey and removes the label.
        ASSERTMSG(key <= KEYS, "key <= KEYS");
        u32 id = FrameGetChild(hdr.frameId, GM_SKIMAGE_FX_HOTKEY);
        if (key == KEYS) {
            if (id) FrameDestroy(id);
            return 0;
        }
        if (!id) {
            id = GmCtlSkImageFxCreate(hdr.frameId, GM_SKIMAGE_FX_HOTKEY, nullptr);
            FrameInvalidatePosition(hdr.frameId); // the next size places it in the corner
        }
        FrameSendMessage(id, GM_SKIMAGE_FX_MSG_SET, data, nullptr);
        return 0;
    }
    case GM_CTL_SKIMAGE_MSG_HOVER: SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_HOVER, value); return 0;
    case GM_CTL_SKIMAGE_MSG_ANIMATED:
        SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_ANIMATED, value);
        Instance(hdr)->ArrangeStatusEffects();
        return 0;
    case GM_CTL_SKIMAGE_MSG_EFFECT10: SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_EFFECT10, value); return 0;
    case GM_CTL_SKIMAGE_MSG_RECHARGE: Countdown(hdr, (const f32 *)data, GM_SKIMAGE_FX_RECHARGE); return 0;
    case GM_CTL_SKIMAGE_MSG_SELECTED: SwitchEffect(hdr.frameId, GM_SKIMAGE_FX_SELECTED, value); return 0;
    case GM_CTL_SKIMAGE_MSG_GLOW: Instance(hdr)->SetGlow(value ? 1 : 0); return 0;
    case GM_CTL_SKIMAGE_MSG_SET_SKILL: Instance(hdr)->SetSkill((u32)value); return 0;
    case GM_CTL_SKIMAGE_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    default:
        // Spares other messages the loop. It relies on UI_MSG_AGENT_STATUS_FLAGS being the lowest
        // id in REQUIREMENT_MESSAGES, as a lower one would not reach OnUiMessage.
        if (hdr.msgId >= UI_MSG_AGENT_STATUS_FLAGS) {
            for (u32 msg : REQUIREMENT_MESSAGES) {
                if (msg == hdr.msgId) {
                    OnUiMessage(hdr, data);
                    return 0;
                }
            }
        }
        break;
    }
    return FrameDefProc(hdr, data, out);
}

const Controls::SkillImage *GmCtlSkImageGetInstance(u32 frameId) {
    // Stays null when the frame does not answer the query. The pointer is borrowed and ends with
    // the frame.
    void *instance = nullptr;
    FrameSendMessage(frameId, GM_CTL_SKIMAGE_MSG_QUERY, nullptr, &instance);
    return (const Controls::SkillImage *)instance;
}
