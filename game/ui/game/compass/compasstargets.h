// The compass's agents, map markers and quest marker. CompassTargets draws every agent in range as a
// coloured dot, rings the current target, shows a view wedge for the viewed agent while the compass is locked
// north, and shows the active quest's marker: pulsing inside the disc, an arrow on its edge when the quest
// lies out of range. CompassMarkers draws the explored map markers and tells which one lies under a point.
// CompassQuestEffectProc is the short orange ring effect (child 0 of the compass) where a new quest marker
// shows up.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "game/ui/game/compass/compasscanvas.h"

#include <cmath>

struct CharMarker;

// Markers within this normalised distance squared of a point are picked (a radius of 0.046875).
constexpr float COMPASS_MARKER_PICK_SQ = 0.002197265625f;
constexpr u32 COMPASS_MARKER_ICON = 32;       // texels of an icon
constexpr u32 COMPASS_MARKER_PAGE_ICONS = 16; // a 4 x 4 grid of icons a page
constexpr u32 COMPASS_QUEST_EFFECT_CODE = 0;
constexpr float COMPASS_QUEST_EFFECT_SIZE = 65.0f;

// The seven agent queries of a dot update: class-flag mask and dot style.
constexpr u32 COMPASS_DOT_PLAIN = 0, COMPASS_DOT_DIMMED = 1, COMPASS_DOT_SECOND = 2;
struct CompassDotQuery {
    u32 mask, style;
};
constexpr CompassDotQuery COMPASS_DOT_QUERIES[7] = {
    {0xfc0008, COMPASS_DOT_DIMMED}, {0x140900, COMPASS_DOT_DIMMED}, {0x40001, COMPASS_DOT_DIMMED},
    {0x1f8d0, COMPASS_DOT_SECOND},  {0x1f808, COMPASS_DOT_PLAIN},   {0x5f900, COMPASS_DOT_PLAIN},
    {0x801, COMPASS_DOT_PLAIN}};

class CompassTargets {
public:
    CompassTargets(u32 frameId, const FrameRect &rect);
    ~CompassTargets();
    CompassTargets(const CompassTargets &) = delete;
    CompassTargets &operator=(const CompassTargets &) = delete;

    void SetRect(const FrameRect &rect);
    void AddModels();
    void Update(const CompassView &view, float elapsed);
    // The quest marker at a point (with the effect and its sound unless it is the state at creation), or
    // cleared when both coordinates are +infinity.
    void SetQuestMarker(i32 questId, float x, float y, bool effect);
    void ClearQuestMarker();
    i32 QuestId() const { return m_questId; }

    // What tests read.
    u32 DotCount() const { return m_agents.Count(); }
    u32 DotAgent(u32 index) const { return m_agents[index]; }
    bool TargetRingShown() const { return m_targetShown; }
    bool QuestShown() const { return std::isfinite(m_questX); }
    bool QuestIsArrow() const { return m_questArrow; }
    // The quest marker's point (frame coordinates) after the last update.
    FrameVec2 QuestPoint() const { return m_questPoint; }
    bool WedgeShown() const { return m_wedgeShown; }

private:
    void UpdateQuest(const CompassView &view, float elapsed);

    TArray<u32> m_agents{64};
    u32 m_frameId;
    TArray<u32> m_query{64};
    HGrDynaset m_dotDyn = nullptr;
    HGrModel m_dotModel = nullptr;
    CompassView m_view{0, 0, 0, 1};
    TArray<FrameVec2> m_dots{32};
    i32 m_questId = -1;
    float m_questX, m_questY;
    HGrModel m_questModel = nullptr;
    float m_phase = 0;
    FrameRect m_rect;
    u32 m_target = 0;
    HGrModel m_targetRing = nullptr;
    HGrModel m_wedge = nullptr;
    bool m_targetShown = false, m_wedgeShown = false, m_questArrow = false;
    FrameVec2 m_questPoint{0, 0};
    TArray<u8> m_dotStyles{64};
};

struct CompassMarkerRecord {
    u32 id;
    u32 visible;
    u32 slot;   // icon slot + 1; 0 none yet
    float x, y; // projected, +infinity until drawn
    THashLink link;
};

class CompassMarkers {
public:
    CompassMarkers(u32 frameId, const FrameRect &rect);
    ~CompassMarkers();
    CompassMarkers(const CompassMarkers &) = delete;
    CompassMarkers &operator=(const CompassMarkers &) = delete;

    void SetRect(const FrameRect &rect);
    void AddModels();
    void AddOrRefresh(u32 markerId);
    void RetestVisibility();
    void Draw(const CompassView &view);
    // The marker nearest a canvas point (frame coordinates), 0 when none; out its projected position.
    u32 PickAtCanvas(float x, float y, FrameVec2 *position) const;
    // The marker nearest a world point, 0 when none.
    u32 PickAtWorld(float x, float y) const;
    void SetHovered(u32 markerId) { m_hovered = markerId; }

    // What tests read.
    bool IsVisible(u32 markerId) const;
    u32 PageCount() const { return m_pages.Count(); }
    u32 SlotOf(u32 markerId) const;
    u32 QuadCount(u32 page) const { return m_pages[page]->drawn; }

private:
    struct Page {
        TArray<float> quads{10 * 24};
        u32 count = 0, drawn = 0;
        HGrDynaset dynaset = nullptr;
        HGrModel model = nullptr;
        HGrTexture texture = nullptr;
    };
    bool TestVisible(const CharMarker &marker) const;
    void CopyIcon(const CharMarker &marker, u32 slot);

    FrameRect m_rect;
    u32 m_area[4] = {0, 0, 0, 0};
    THash<CompassMarkerRecord, HashKeyU32> m_records;
    TArray<Page *> m_pages{4};
    u32 m_nextSlot = 0;
    u32 m_hovered = 0;
    u32 m_frameId;
};

i32 CompassQuestEffectProc(const FrameMsgHdr &hdr, void *data, void *out);
