// The player composite: one skinned body model whose geometry list and blit textures are assembled from
// eight components, each with a base part from the character's appearance and an item part from the
// armour put on it. Changes mark bits and join the pending list; Rebuild applies them.
#pragma once

#include "game/composite/cpsbase.h"
#include "game/composite/cpscomponent.h"
#include "game/composite/cpstex.h"

constexpr u32 COMPOSITE_CREATE_SKELETON_ALT = 0x1;
constexpr u32 COMPOSITE_CREATE_MODEL_FLAG = 0x2;
constexpr u32 COMPOSITE_CREATE_REQUIRE_GEOMETRY = 0x4;
constexpr u32 COMPOSITE_GEOMETRIES = 16;
constexpr u32 COMPOSITE_APPEARANCE_RACES = 3; // CHAR_APPEARANCE_RACES
constexpr u8 COMPOSITE_NO_CLASS_INDEX = 255;

class CICompositePlayer : public CIComposite {
public:
    CICompositePlayer(u32 createFlags, u32 resolution, u32 appearance, const GrVec3 &position);
    ~CICompositePlayer() override;

    u32 GetItemClassFlags(u32 slot) override;
    void ApplySlot(u32 slot) override;
    void RefreshSlotColor(u32 slot) override;
    void RemoveItem(u32 slot) override;
    bool Rebuild() override;
    bool AcceptLinkModel(HModel model) override;
    u32 GetProfession() override { return m_profession; }

    void SetItem(u32 compositeId, u32 colour, u32 itemFlags, u32 dye);
    bool SetAppearance(u32 appearance, f32 *scale);
    void SetComponentMasks(u32 showBase, u32 hideBase, u32 showItem, u32 hideItem);
    void ClearItems();
    void SetTabard(const CompositeTabard *tabard, u32 teamColorId);
    void ClearEmblem();

    u32 m_appearance;
    CICompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    u32 m_geometryClassFlags[COMPOSITE_GEOMETRIES] = {};
    u8 m_componentClassIndex[COMPOSITE_COMPONENTS] = {};
    CICompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    u16 m_geometryChanged = 0xFFFF;
    u16 m_blitChanged = 0xFFFF;
    u32 m_loading = 0;
    u16 m_baseVisible = 0xFFFF;
    u16 m_itemVisible = 0xFFFF;
    u32 m_createFlags;
    u32 m_profession;
    u32 m_resolution;
    u32 m_race;
    u32 m_sex;

private:
    void EmptyItem(u32 component);
    void SetBaseParts(u32 appearance);
    void CostumeMasks();
};

// Whether the race, sex and profession have every base asset (logged when verbose and one is missing).
bool CompositeFindAssets(u32 createFlags, u32 race, u32 sex, u32 profession, bool verbose);
f32 CompositeGetPlayerScale(u32 appearance, u32 sex, u32 profession);
// The component of a composite type (COMPOSITE_COMPONENTS: none).
u32 CompositeTypeComponent(u32 type);
// A stand-alone model of one composite item (an item lying on the ground).
HModel CreateItemModel(const CICompositePlayer *composite, u32 itemId, const GrVec3 &position);
