// The 3-D preview of one character on the pregame stage, its card and character creation: a player
// composite with its model, position, equipment, an optional linked model and the sequence it plays.
// Reference-counted: the last release destroys it.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"
#include "game/composite/cpsapi.h"

#include <atomic>

constexpr u32 UI_CHAR_MODEL_GROUPS = 7;
constexpr u32 UI_CHAR_MODEL_SLOTS = 9;
constexpr u32 UI_CHAR_MODEL_IDLE_SEQUENCE = 0x8985fc38; // the sequence every new character model starts on
constexpr u32 UI_CHAR_MODEL_HIGHLIGHT_EFFECT = 4;

class UiCharModel {
public:
    UiCharModel();
    virtual ~UiCharModel();

    void AddRef() { m_refCount.fetch_add(1); }
    void Release();
    u32 GetRefCount() const { return m_refCount.load(); }

    bool SetAppearance(u32 bits);
    void MakeCurrent();
    void SetPosition(const GrVec3 &position, const GrVec3 &forward);
    void SetSequences(u32 group, u32 count, const u32 *ids);
    void PlaySequence(u32 group, u32 channelFlags);
    void RequestRestart() { m_flags |= FLAG_RESTART; }
    void Update(f32 seconds, TArray<HGrModel> *output);
    void AppendModels(TArray<HGrModel> *output) const;
    void Equip(u32 itemId, u32 colour, u32 value);
    void ClearItems();
    void DressStarter(u32 chapter, u32 wantedColour);
    void SetItemSlot(u32 itemId, u32 slot);
    void LinkModelFile(u32 fileId);
    void ApplyHighlight();
    void GetActionPoint(u32 id, TArray<GrVec3> *positions, TArray<GrVec3> *directions) const;
    f32 GetScale() const;
    void GetHeightRange(f32 range[2], f32 *current);

    void SetHighlight(u32 on) { m_highlight = on; }
    u32 GetAppearance() const { return m_appearance; }
    HModel GetModel() const { return m_model; }
    const void *GetComposite() const { return m_composite; }
    // Items equipped since the composite was last cleared.
    u32 GetEquippedCount() const { return m_equipped; }
    u32 GetSequenceIndex() const { return m_sequenceIndex; }
    f32 GetElapsed() const { return m_elapsed; }

    static UiCharModel *GetCurrent();

private:
    static constexpr u32 FLAG_RESTART = 1;
    void CloseRenderList();

    std::atomic<u32> m_refCount{0};
    u32 m_appearance = 0;
    HCompositePlayer m_composite = nullptr;
    u32 m_flags = 0;
    GrVec3 m_forward{0, 1, 0};
    TArray<HGrModel> m_renderList{64};
    u32 m_highlight = 0;
    u32 m_items[UI_CHAR_MODEL_SLOTS] = {};
    HModel m_linked = nullptr;
    HModel m_model = nullptr;
    GrVec3 m_position{0, 0, 0};
    TArray<u32> m_sequence[UI_CHAR_MODEL_GROUPS];
    f32 m_elapsed = 0;
    f32 m_duration = 0;
    u32 m_sequenceIndex = 0;
    u32 m_equipped = 0;
};

// Fills the character models of g_uiCharSeam (called by UiCharRegister).
struct UiCharProcs;
void UiCharModelFillProcs(UiCharProcs *procs);
