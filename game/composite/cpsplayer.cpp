/*
 * Assembles a player's model from base and item parts, and builds models for single items. The
 * constructor settles on a race, sex and profession that have assets, makes the skeleton model and
 * fills the base parts. Equipment, appearance and tabard calls then change parts or visibility
 * masks, set one bit per component in m_geometryChanged and m_blitChanged, and queue the
 * composite. Rebuild later turns those bits into a geometry list and texture blits, and returns
 * false while m_loading still has bits.
 */
#include "game/composite/cpsplayer.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsint.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constcolorhair.h"
#include "game/const/constcolorskin.h"
#include "game/const/constcostume.h"
#include "game/const/constdefs.h"
#include "game/const/programmer/constchar.h"
#include "game/const/tool/constitemcolor.h"

namespace {

// Middle of the height range for each profession, indexed by profession number;
// CompositeGetPlayerScale spreads 0.08 to either side of it.
const f32 s_scaleBase[CHAR_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};

// Appearance fields.
constexpr u32 APP_FACE = 0, APP_HAIR_COLOR = 1, APP_HAIR_STYLE = 2, APP_PROFESSION = 3, APP_RACE = 4,
              APP_HEIGHT = 5, APP_SEX = 6, APP_SKIN_COLOR = 7;
constexpr u32 APPEARANCE_FIELDS = 8;

// Costume pieces that change which head parts show.
constexpr u32 COSTUME_HIDES_HEAD = 2801;
// Hats that hide component 0 only, whereas COSTUME_HIDES_HEAD hides components 0 to 2.
const u32 s_faceHidingHats[] = {2784, 2795, 2804, 3548, 3668};

bool HidesFace(u32 fileId) {
    for (u32 id : s_faceHidingHats)
        if (id == fileId) return true;
    return false;
}

u32 Field(u32 appearance, u32 field) {
    return CharCliAppearanceDecode(field, appearance);
}

// Returns 0 when the table has no entry, which callers treat as "no part"; the type's first id is
// the default choice.
u32 FirstId(u32 type, u32 race, u32 profession) {
    u32 count = 0;
    const u16 *ids = CompositeDataGetIds(type, race, profession, &count);
    return ids ? ids[0] : 0;
}

// Record file slot holding the geometry or skeleton for a sex; sex 0 uses slot 0.
u32 GeometrySlot(u32 sex) {
    return sex == 1 ? COMPOSITE_SLOT_SEX1 : 0;
}

} // namespace

// Out-of-range types give COMPOSITE_COMPONENTS, so callers need a single c >= COMPOSITE_COMPONENTS
// test before indexing a component array.
u32 CompositeTypeComponent(u32 type) {
    return type < COMPOSITE_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
}

// Stops at the first missing asset, so at most one reason is logged. The arguments must already be
// in range, which the constructor ensures by clamping them first.
bool CompositeFindAssets(u32 createFlags, u32 race, u32 sex, u32 profession, bool verbose) {
    ASSERTMSG(race < COMPOSITE_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERTMSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "prof < CHAR_PROFESSIONS");
    const char *missing = nullptr;
    u32 count = 0;
    // Only the first id is checked, because FirstId picks that same record when the constructor
    // builds the skeleton.
    const u16 *ids = CompositeDataGetIds(createFlags & COMPOSITE_CREATE_SKELETON_ALT ? 2 : 1, race, profession, &count);
    if (!ids || !CompositeDataGetRecord(ids[0]).file[GeometrySlot(sex)]) {
        missing = "Missing skeleton";
    } else if (!CompositeDataGetIds(sex ? 10 : 11, race, profession, &count)) {
        missing = "Missing face";
    } else if (!CompositeDataGetIds(sex ? 12 : 13, race, profession, &count)) {
        missing = "Missing hair";
    } else if (!ConstColorSkinGet(race, sex, profession, &count) || !count) {
        missing = "Missing skin color";
    } else if (!ConstColorHairGet(race, sex, profession, &count) || !count) {
        missing = "Missing hair color";
    } else {
        // These are the four body types SetBaseParts puts into components 3 to 6; each needs
        // geometry for this sex as well as a record.
        for (u32 type : {3u, 4u, 5u, 6u}) {
            ids = CompositeDataGetIds(type, race, profession, &count);
            if (!ids) {
                missing = "Missing base composite";
                break;
            }
            if (!CompositeDataGetRecord(ids[0]).file[GeometrySlot(sex)]) {
                missing = "Missing base geometry";
                break;
            }
        }
    }
    if (missing && verbose)
        LogPrintfA(1, "Composite: %s [race %u, sex %u, profession %u]", missing, race, sex, profession);
    return !missing;
}

// Maps the height steps linearly onto the profession's range. With a base of 1.0 and sex 0 the
// range is 0.92 to 1.08, so step 8 gives 0.92 + 8 * 0.16 / 15, about 1.005; sex 1 shifts the range
// to 0.86 to 1.02.
f32 CompositeGetPlayerScale(u32 appearance, u32 sex, u32 profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < arrsize(s_scaleBase)");
    const f32 base = s_scaleBase[profession];
    f32 low = base - 0.08f, high = base + 0.08f;
    if (sex == 1) {
        low -= 0.06f;
        high -= 0.06f;
    }
    // The height is a signed 4-bit value: -8..7 gives 0..15.
    const u32 h = (Field(appearance, APP_HEIGHT) + 8) & 15;
    return low + h * (high - low) / 15;
}

CICompositePlayer::CICompositePlayer(u32 createFlags, u32 resolution, u32 appearance, const GrVec3 &position)
    : m_appearance(appearance), m_createFlags(createFlags), m_resolution(resolution) {
    // Zero is a valid position in the geometry list, so "no item geometry" needs its own marker
    // until Rebuild has run.
    for (u8 &index : m_componentClassIndex) index = COMPOSITE_NO_CLASS_INDEX;
    // Race, sex and profession come from the server: out-of-range values are clamped.
    m_race = Field(appearance, APP_RACE);
    if (m_race >= COMPOSITE_APPEARANCE_RACES) m_race = COMPOSITE_APPEARANCE_RACES - 1;
    m_sex = Field(appearance, APP_SEX) ? 1 : 0;
    m_profession = Field(appearance, APP_PROFESSION);
    if (m_profession >= CHAR_PROFESSIONS) m_profession = CHAR_PROFESSIONS - 1;
    if (m_resolution >= COMPOSITE_RESOLUTIONS) m_resolution = 1;

    // Another race, then the other sex, then the next profession, until one has every asset.
    bool found = CompositeDataIsLoaded() && CompositeFindAssets(createFlags, m_race, m_sex, m_profession, true);
    // The search works like an odometer with race as the fastest digit. Starting from race 1, sex
    // 0, it tries races 2 and 0, then sex 1 with races 1, 2 and 0, then the next profession with
    // race 1, sex 0.
    if (!found && CompositeDataIsLoaded()) {
        const u32 race0 = m_race, sex0 = m_sex, profession0 = m_profession;
        u32 race = race0, sex = sex0, profession = profession0;
        for (;;) {
            race = (race + 1) % COMPOSITE_APPEARANCE_RACES;
            if (race == race0) {
                sex = (sex - 1) & 1;
                if (sex == sex0) {
                    profession = (profession + 1) % CHAR_PROFESSIONS;
                    // Back at the starting profession every combination has been tried, so the
                    // loop ends with found still false.
                    if (profession == profession0) break;
                }
            }
            if (CompositeFindAssets(createFlags, race, sex, profession, false)) {
                LogPrintfA(1, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex,
                           profession);
                // The substitutes replace the members, while m_appearance keeps the requested
                // value. Later lookups use the members, and SetAppearance compares against the
                // request.
                m_race = race;
                m_sex = sex;
                m_profession = profession;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // No data file yet, or no assets at all: the model system's placeholder stands in.
        LogPrintfA(2, "Failed to find any composite assets");
        m_model = ModelCreate(u"", position, 0, nullptr);
        JoinPending();
        return;
    }
    const u32 skeletonId = FirstId(createFlags & COMPOSITE_CREATE_SKELETON_ALT ? 2 : 1, m_race, m_profession);
    m_model = CompositeCreateBodyModel(CompositeDataGetRecord(skeletonId).file[GeometrySlot(m_sex)], m_resolution,
                                       position, createFlags & COMPOSITE_CREATE_MODEL_FLAG ? 272 : 256);
    // Uses the settled sex and profession, which may differ from those in the appearance value.
    ModelSetScale(m_model, CompositeGetPlayerScale(appearance, m_sex, m_profession));
    SetBaseParts(appearance);
    JoinPending();
}

CICompositePlayer::~CICompositePlayer() {
    for (u32 i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        CompositeComponentClear(&m_componentBase[i]);
        CompositeComponentClear(&m_componentItem[i]);
    }
}

namespace {

// A zero id or null colour means that nothing was found; users of this struct then leave the
// component's present value alone.
struct AppearanceParts {
    u32 face = 0, hair = 0;
    const ConstColorCell *hairColor = nullptr, *skinColor = nullptr;
};

// Turns the appearance fields into concrete part ids and colour cells. Each lookup tries the
// chapter group's table first and falls back to the race's table, and the modulo keeps any value
// inside the table that was found.
AppearanceParts LookUp(u32 appearance, u32 race, u32 sex, u32 profession) {
    AppearanceParts parts;
    u32 count = 0;
    // Face: the value counts through the chapter groups' choices.
    u32 v = Field(appearance, APP_FACE), table = race;
    const u32 a = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex),
              b = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex),
              c = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 2, profession, sex);
    // With counts 4, 3 and 2, a value of 5 lands in table 1 as choice 1. A value of 9 or more fits
    // no group, so it keeps the race's table and is wrapped by the modulo below.
    if (v < a) {
        table = 0;
    } else if (v < a + b) {
        table = 1;
        v -= a;
    } else if (v < a + b + c) {
        table = 2;
        v -= a + b;
    }
    const u16 *ids = CompositeDataGetIds(sex ? 10 : 11, table, profession, &count);
    if (!ids) ids = CompositeDataGetIds(sex ? 10 : 11, race, profession, &count);
    if (ids && count) parts.face = ids[v % count];
    // Hair style.
    u32 index = 0, group = 0;
    // Splits the packed style into a group, which selects the table, and an index within it; the
    // colour decoders below reuse the same two variables.
    ConstCharDecodeHairStyle(Field(appearance, APP_HAIR_STYLE), profession, &index, &group, sex);
    ids = CompositeDataGetIds(sex ? 12 : 13, group, profession, &count);
    if (!ids) ids = CompositeDataGetIds(sex ? 12 : 13, race, profession, &count);
    if (ids && count) parts.hair = ids[index % count];
    // Colours.
    ConstCharDecodeHairColor(Field(appearance, APP_HAIR_COLOR), profession, &index, &group);
    const ConstColorCell *cells = ConstColorHairGet(group, sex, profession, &count);
    if (!cells || !count) cells = ConstColorHairGet(race, sex, profession, &count);
    if (cells && count) parts.hairColor = &cells[index % count];
    ConstCharDecodeSkinColor(Field(appearance, APP_SKIN_COLOR), profession, &index, &group);
    cells = ConstColorSkinGet(group, sex, profession, &count);
    if (!cells || !count) cells = ConstColorSkinGet(race, sex, profession, &count);
    if (cells && count) parts.skinColor = &cells[index % count];
    return parts;
}

} // namespace

// Fills components 0 and 2 to 6 of the base set. Component 1 gets no base part here, and component
// 7 belongs to SetTabard.
void CICompositePlayer::SetBaseParts(u32 appearance) {
    const AppearanceParts parts = LookUp(appearance, m_race, m_sex, m_profession);
    auto set = [&](u32 component, u32 id, bool skin, bool hair) {
        // A missing part is skipped, so the component keeps what it had.
        if (!id) return;
        bool loading = false;
        CICompositeComponent *c = &m_componentBase[component];
        CompositeComponentSetId(c, id, m_sex, m_resolution, &loading);
        // Marks the component so that Rebuild keeps refreshing it until its files have arrived.
        if (loading) m_loading |= 1u << component;
        if (skin && parts.skinColor) CompositeComponentSetSkinColor(c, *parts.skinColor);
        if (hair && parts.hairColor) CompositeComponentSetHairColor(c, *parts.hairColor);
    };
    set(0, parts.face, true, true);
    set(2, parts.hair, false, true);
    const u32 bodyTypes[4] = {3, 5, 6, 4}; // components 3, 4, 5, 6
    // The appearance does not choose body parts, only their skin colour, so the first record of
    // each type is taken.
    for (u32 i = 0; i < 4; ++i) set(3 + i, FirstId(bodyTypes[i], m_race, m_profession), true, false);
}

// Removes the item part and marks the component for rebuilding. It does not queue the composite,
// so the caller has to reach JoinPending itself, directly or through SetComponentMasks.
void CICompositePlayer::EmptyItem(u32 component) {
    CompositeComponentClear(&m_componentItem[component]);
    m_geometryChanged |= 1u << component;
    m_blitChanged |= 1u << component;
    m_loading &= ~(1u << component);
}

// Puts an item part on the component its record type maps to. Every check comes before the first
// change, so a rejected id leaves the composite as it was.
void CICompositePlayer::SetItem(u32 id, u32 colour, u32 itemFlags, u32 dye) {
    u32 records = 0;
    CompositeDataGetRecords(&records);
    // Ids come with item data from the server: one past the records (or any before the data file has
    // arrived) shows nothing.
    if (!id || id >= records) {
        LogPrintfA(2, "Composite item %u is not a composite record", id);
        return;
    }
    const CompositeRecord &r = CompositeDataGetRecord(id);
    if (CompositeRecordProfession(r) != m_profession) {
        LogPrintfA(2, "Composite item %u is not compatible with character profession %u", id, m_profession);
        return;
    }
    if (r.word & COMPOSITE_FLAG_DEV) {
        LogPrintfA(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build", id);
        return;
    }
    const u32 c = CompositeTypeComponent(CompositeRecordType(r));
    if (c >= COMPOSITE_COMPONENTS) {
        LogPrintfA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    // The same id again, as when only the colour is refreshed, skips the reload and leaves the
    // geometry bit alone; the blit bit further down still redraws the texture.
    if (m_componentItem[c].m_id != id) {
        bool loading = false;
        CompositeComponentSetId(&m_componentItem[c], id, m_sex, m_resolution, &loading);
        if (loading) m_loading |= 1u << c;
        m_geometryChanged |= 1u << c;
    }
    if (!ConstItemColorIsIdentity(colour, itemFlags)) {
        ConstColorShift shift;
        ConstItemColorGetShift(colour, itemFlags, dye, &shift);
        CompositeComponentSetDye(&m_componentItem[c], shift);
    }
    // The costume tables are indexed by profession minus one, so profession 0 must be kept out or
    // the unsigned index would wrap.
    if (m_profession >= 1) {
        // Mask 7 covers components 0 to 2 and mask 1 only component 0. This method only hides;
        // showing them again is left to CostumeMasks and RemoveItem.
        if (ConstCostumeFindBody(id, m_profession - 1) == 15) SetComponentMasks(0, 7, 0, 7);
        const u32 hat = ConstCostumeFindHat(id, m_profession - 1);
        if (hat == 10 || hat == 12 || hat == 13 || hat == 16 || hat == 17) SetComponentMasks(0, 1, 0, 1);
    }
    m_blitChanged |= 1u << c;
    JoinPending();
}

// Derives the visibility of components 0 to 2 from both costume slots, so the result does not
// depend on which costume was put on first.
void CICompositePlayer::CostumeMasks() {
    if (m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COSTUME_HIDES_HEAD) {
        SetComponentMasks(0, 7, 0, 7);
    } else {
        // Everything is shown before the hat check, otherwise components hidden by an earlier
        // costume would stay hidden.
        SetComponentMasks(7, 0, 7, 0);
        if (HidesFace(m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId)) SetComponentMasks(0, 1, 0, 1);
    }
}

void CICompositePlayer::ApplySlot(u32 slot) {
    // The head costume takes the item parts out of components 1 and 2. CostumeMasks then queues
    // the composite, which EmptyItem does not do.
    if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        EmptyItem(1);
        EmptyItem(2);
        CostumeMasks();
        return;
    }
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        CostumeMasks();
        return;
    }
    const ItemCliData &data = m_slotItemData[slot];
    ASSERTMSG(data.fileId, "itemData.fileId");
    // Composite items become parts of the body model here; other items are handled by the base
    // class.
    if (data.flags & ITEM_FLAG_COMPOSITE) {
        SetItem(data.fileId, data.color, data.flags, data.material);
    } else {
        CIComposite::ApplySlot(slot);
    }
}

void CICompositePlayer::RefreshSlotColor(u32 slot) {
    const ItemCliData &data = m_slotItemData[slot];
    if (data.fileId && (data.flags & ITEM_FLAG_COMPOSITE)) {
        SetItem(data.fileId, data.color, data.flags, data.material);
    } else {
        CIComposite::RefreshSlotColor(slot);
    }
}

// Reads the slot's data to learn what is being taken off, so it has to run while m_slotItemData
// still describes the outgoing item.
void CICompositePlayer::RemoveItem(u32 slot) {
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        if (m_slotItemData[slot].fileId == COSTUME_HIDES_HEAD) SetComponentMasks(7, 0, 7, 0);
        // Showing components 0 to 2 would also uncover the face, so a face-hiding hat that is
        // still worn has to hide component 0 again.
        if (HidesFace(m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId)) SetComponentMasks(0, 1, 0, 1);
        return;
    }
    if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        if (HidesFace(m_slotItemData[slot].fileId)) SetComponentMasks(1, 0, 1, 0);
        // The body costume's rule is applied last so that it wins over the component 0 bit that
        // taking off the hat may just have shown.
        if (m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COSTUME_HIDES_HEAD) SetComponentMasks(0, 7, 0, 7);
        return;
    }
    const ItemCliData &data = m_slotItemData[slot];
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CIComposite::RemoveItem(slot);
        return;
    }
    const u32 c = CompositeTypeComponent(CompositeDataGetType(data.fileId));
    if (c >= COMPOSITE_COMPONENTS) {
        LogPrintfA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    EmptyItem(c);
    // Components 1 and 2 are emptied together, whichever of them the item maps to.
    if (c == 2) EmptyItem(1);
    if (c == 1) EmptyItem(2);
    JoinPending();
}

// For composite items the answer comes from the last Rebuild: m_componentClassIndex gives the
// item's position in the geometry list, and m_geometryClassFlags is read at that position. It is 0
// when the item contributed no geometry.
u32 CICompositePlayer::GetItemClassFlags(u32 slot) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const ItemCliData &data = m_slotItemData[slot];
    if (!data.fileId) return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) return CIComposite::GetItemClassFlags(slot);
    const u32 c = CompositeTypeComponent(CompositeDataGetType(data.fileId));
    if (c >= COMPOSITE_COMPONENTS) {
        LogPrintfA(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
                   data.fileId);
        return 0;
    }
    const u8 index = m_componentClassIndex[c];
    return index == COMPOSITE_NO_CLASS_INDEX ? 0 : m_geometryClassFlags[index];
}

// Applies all marked changes at once. It first rebuilds links, then polls the loading components,
// then composes geometry and textures; the return value is true only when no component is still
// loading.
bool CICompositePlayer::Rebuild() {
    // Components 0 to 2 are redrawn as a group: a change to component 2 alone turns bit pattern 4
    // into 7.
    if (m_blitChanged & 7) m_blitChanged |= 7;
    const bool rv = RebuildLinks();
    ASSERTMSG(rv, "rv");
    for (u32 i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        if (!(m_loading & (1u << i))) continue;
        bool baseWaits = false, itemWaits = false;
        CompositeComponentRefresh(&m_componentBase[i], &baseWaits);
        CompositeComponentRefresh(&m_componentItem[i], &itemWaits);
        // Base and item share one loading bit, so it is cleared only when neither waits. The
        // component is then marked again because its files can now be used.
        if (!baseWaits && !itemWaits) {
            m_loading &= ~(1u << i);
            m_geometryChanged |= 1u << i;
            m_blitChanged |= 1u << i;
        }
    }
    if (!m_geometryChanged && !m_blitChanged) return !m_loading;
    // Each component adds at most its base and its item geometry, so eight components fit the 16
    // entries exactly.
    u32 list[COMPOSITE_GEOMETRIES];
    u32 count = 0;
    for (u8 &index : m_componentClassIndex) index = COMPOSITE_NO_CLASS_INDEX;
    CompositeBeginBlits(m_model);
    for (u32 i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const u32 b = 1u << i;
        const CICompositeComponent &base = m_componentBase[i], &item = m_componentItem[i];
        const bool baseShown = (m_baseVisible & b) && base.m_id;
        const bool itemShown = (m_itemVisible & b) && item.m_id;
        bool overlay = false;
        const u32 g = itemShown ? CompositeComponentGetGeometry(&item, &overlay) : 0;
        if (baseShown) {
            // An item with its own geometry replaces the base geometry unless it is an overlay.
            // With base 100 and item 200, a plain item gives {200} and class index 0, an overlay
            // gives {100, 200} and index 1; an item without geometry leaves {100}.
            if ((!itemShown || !g || overlay) && base.m_geometry) list[count++] = base.m_geometry;
            // The base texture is drawn even when its geometry was replaced, and before the
            // item's, so the item's pixels go on top.
            if (m_blitChanged & b) CompositeComponentBlit(&base, m_model, m_profession, m_sex, i, m_resolution);
        }
        if (itemShown) {
            if (g) {
                // Stored before the append, so it is the item's own position in the list.
                m_componentClassIndex[i] = (u8)count;
                list[count++] = g;
            }
            if (m_blitChanged & b) CompositeComponentBlit(&item, m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    CompositeEndBlits();
    // An empty list is never sent, so a model without parts, such as the placeholder, keeps its
    // geometry.
    if (count && m_geometryChanged) ModelSetGeometryIds(m_model, count, list, m_geometryClassFlags);
    m_geometryChanged = m_blitChanged = 0;
    return !m_loading;
}

bool CICompositePlayer::AcceptLinkModel(HModel model) {
    return !(m_createFlags & COMPOSITE_CREATE_REQUIRE_GEOMETRY) || ModelHasGeometry(model);
}

// Applies a new appearance in place where possible. Returns false, with m_appearance unchanged,
// when profession, race or sex differ, because the skeleton and part tables were chosen from them
// at construction. The scale output is filled either way.
bool CICompositePlayer::SetAppearance(u32 appearance, f32 *scale) {
    ASSERTMSG(m_model, "m_model");
    if (scale) *scale = ModelGetScale(m_model);
    u32 changed = 0;
    for (u32 f = 0; f < APPEARANCE_FIELDS; ++f)
        if (Field(appearance, f) != Field(m_appearance, f)) changed |= 1u << f;
    if (!changed) return true;
    if (changed & (1u << APP_PROFESSION | 1u << APP_RACE | 1u << APP_SEX)) return false;
    const f32 s = CompositeGetPlayerScale(appearance, m_sex, m_profession);
    if (changed & (1u << APP_HEIGHT)) ModelSetScale(m_model, s);
    if (scale) *scale = s;
    // Component 3 has a base part only once the constructor found assets; without one there is
    // nothing to recolour.
    if (CompositeDataIsLoaded() && m_componentBase[3].m_id) {
        const AppearanceParts parts = LookUp(appearance, m_race, m_sex, m_profession);
        if ((changed & (1u << APP_SKIN_COLOR)) && parts.skinColor) {
            // The same components that SetBaseParts gives a skin colour; hair in component 2 is
            // left out.
            for (u32 c : {0u, 3u, 4u, 5u, 6u}) CompositeComponentSetSkinColor(&m_componentBase[c], *parts.skinColor);
            m_blitChanged = 0xFFFF;
        }
        if (changed & (1u << APP_FACE | 1u << APP_HAIR_COLOR | 1u << APP_SKIN_COLOR)) {
            // The id is set before the colours, the same order SetBaseParts uses.
            if (parts.face) CompositeComponentSetId(&m_componentBase[0], parts.face, m_sex, m_resolution, nullptr);
            if (parts.hairColor) CompositeComponentSetHairColor(&m_componentBase[0], *parts.hairColor);
            if (parts.skinColor) CompositeComponentSetSkinColor(&m_componentBase[0], *parts.skinColor);
            m_blitChanged |= 1;
            // A colour change alone needs only a new blit; the geometry list changes only with the
            // face choice.
            if (changed & (1u << APP_FACE)) m_geometryChanged |= 1;
        }
        if (changed & (1u << APP_HAIR_COLOR | 1u << APP_HAIR_STYLE)) {
            if (parts.hair) CompositeComponentSetId(&m_componentBase[2], parts.hair, m_sex, m_resolution, nullptr);
            if (parts.hairColor) CompositeComponentSetHairColor(&m_componentBase[2], *parts.hairColor);
            m_blitChanged |= 4;
            if (changed & (1u << APP_HAIR_STYLE)) m_geometryChanged |= 4;
        }
    }
    // Testing the blit bits is enough, since each geometry bit set above comes with a blit bit.
    if (m_blitChanged) JoinPending();
    m_appearance = appearance;
    return true;
}

// Show bits are applied after hide bits, so a bit in both ends up shown. Only bits that really
// flip are marked: hiding 7 from 0xFFFF leaves 0xFFF8 and marks 7, and repeating the call marks
// nothing.
void CICompositePlayer::SetComponentMasks(u32 showBase, u32 hideBase, u32 showItem, u32 hideItem) {
    const u16 base = (u16)((m_baseVisible & ~hideBase) | showBase);
    const u16 item = (u16)((m_itemVisible & ~hideItem) | showItem);
    const u16 changed = (u16)((base ^ m_baseVisible) | (item ^ m_itemVisible));
    m_baseVisible = base;
    m_itemVisible = item;
    m_geometryChanged |= changed;
    m_blitChanged |= changed;
    JoinPending();
}

// Empties the item parts only; visibility masks and the slot data are left as they are, and all
// components are marked for rebuilding.
void CICompositePlayer::ClearItems() {
    for (CICompositeComponent &c : m_componentItem) CompositeComponentClear(&c);
    m_geometryChanged = m_blitChanged = 0xFFFF;
    JoinPending();
}

// Paints the emblem texture at once, but the emblem part itself goes into component 7 and appears
// through Rebuild.
void CICompositePlayer::SetTabard(const CompositeTabard *tabard, u32 teamColorId) {
    u32 count = 0;
    const u16 *ids = CompositeDataIsLoaded() ? CompositeDataGetIds(9, m_race, m_profession, &count) : nullptr;
    if (!ids) {
        LogPrintfA(2, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    CompositeBeginBlits(m_model);
    HGrTexture texture = CompositeGetBlitTarget(COMPOSITE_BLIT_EMBLEM);
    if (!texture) {
        // The blit session has to be closed on this early exit too.
        CompositeEndBlits();
        LogPrintfA(2, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    CompositeComposeTabardTexture(texture, m_resolution, teamColorId, tabard);
    CompositeEndBlits();
    if (teamColorId) {
        const u32 argb = ConstColorGetTeamArgb(teamColorId);
        // Converts the 8-bit channels to 0..1: 0xFF8000 becomes 1.0, about 0.502 and 0. Team
        // colour 0 leaves the parameter untouched.
        ModelSetParam(m_model, 3, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                      0);
    }
    // Compared before the id is set, since afterwards the two would be equal.
    const bool changed = m_componentBase[7].m_id != ids[0];
    CompositeComponentSetId(&m_componentBase[7], ids[0], m_sex, m_resolution, nullptr);
    m_blitChanged |= 1u << 7;
    if (changed) m_geometryChanged |= 1u << 7;
    JoinPending();
}

void CICompositePlayer::ClearEmblem() {
    CompositeComponentClear(&m_componentBase[7]);
    m_geometryChanged |= 1u << 7;
    m_blitChanged |= 1u << 7;
    JoinPending();
}

// Without a composite the sex 0 slot is used. A return of 0 covers both an id that is not an item
// and a record without a file.
u32 GetCompositeGeometry(u32 compositeId, const CICompositePlayer *composite) {
    u32 records = 0;
    CompositeDataGetRecords(&records);
    if (!compositeId || compositeId >= records || CompositeDataGetType(compositeId) < COMPOSITE_TYPE_FIRST_ITEM) {
        LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
        return 0;
    }
    const CompositeRecord &r = CompositeDataGetRecord(compositeId);
    const u32 file = r.file[COMPOSITE_SLOT_MODEL] ? r.file[COMPOSITE_SLOT_MODEL]
                                                  : r.file[GeometrySlot(composite ? composite->m_sex : 0)];
    if (!file)
        LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
                   compositeId);
    return file;
}

// Tries the record's own model file first; otherwise it builds a body model, gives it the item's
// geometry and paints the item's texture on it. Bad ids and missing files produce a model with an
// empty path.
HModel CreateItemModel(const CICompositePlayer *composite, u32 itemId, const GrVec3 &position) {
    ASSERTMSG(itemId, "itemId");
    const ItemCliData *data = ItemCliGetData(itemId);
    ASSERTMSG(data && (data->flags & ITEM_FLAG_COMPOSITE), "data.flags & ITEM_FLAG_COMPOSITE");
    const u32 id = data->fileId;
    u32 records = 0;
    CompositeDataGetRecords(&records);
    if (!id || id >= records || CompositeDataGetType(id) < COMPOSITE_TYPE_FIRST_ITEM) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return ModelCreate(u"", {0, 0, 0}, 0, nullptr);
    }
    const CompositeRecord &r = CompositeDataGetRecord(id);
    wchar path[4];
    if (r.file[COMPOSITE_SLOT_MODEL]) {
        CompositeDataMakePath(r.file[COMPOSITE_SLOT_MODEL], path, 4);
        return ModelCreate(path, {0, 0, 0}, 0, nullptr);
    }
    u32 sex = composite ? composite->m_sex : 0;
    u32 geometry = r.file[GeometrySlot(sex)];
    if (!geometry) {
        // Falls back to the other sex's geometry. The flipped sex is kept, so the skeleton and
        // textures below match the geometry.
        sex ^= 1;
        geometry = r.file[GeometrySlot(sex)];
    }
    if (!geometry) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
        return ModelCreate(u"", {0, 0, 0}, 0, nullptr);
    }
    const u32 profession = CompositeRecordProfession(r);
    const u32 chapter = ConstCharGetProfessionChapter(profession);
    // The race table is the chapter minus one, so chapter 2 uses table 1; chapter 0 stays at 0
    // instead of wrapping. The profession is the item's, not the composite's.
    const u32 skeletonId = FirstId(1, chapter ? chapter - 1 : 0, profession);
    const u32 skeleton = skeletonId ? CompositeDataGetRecord(skeletonId).file[GeometrySlot(sex)] : 0;
    if (!skeleton) {
        LogPrintfA(2, "Composite: Failed to find skeleton for composite item %u", id);
        return ModelCreate(u"", {0, 0, 0}, 0, nullptr);
    }
    HModel model = CompositeCreateBodyModel(skeleton, 1, position, 1);
    ASSERTMSG(model, "model");
    CompositeDataMakePath(geometry, path, 4);
    const wchar *names[1] = {path};
    ModelSetGeometry(model, 1, names, nullptr);
    CICompositeComponent part;
    CompositeComponentSetId(&part, id, sex, 1, nullptr);
    if (!ConstItemColorIsIdentity(data->color, data->flags)) {
        ConstColorShift shift;
        ConstItemColorGetShift(data->color, data->flags, data->material, &shift);
        CompositeComponentSetDye(&part, shift);
    }
    CompositeComponentBlit(&part, model, profession, sex, CompositeTypeComponent(CompositeRecordType(r)), 1);
    // The temporary part can be released now because its texture has already been blitted into the
    // model.
    CompositeComponentClear(&part);
    return model;
}
