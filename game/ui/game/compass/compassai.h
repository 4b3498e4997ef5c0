// The ring of hero-flag buttons along the rim of the compass disc, on its side of smaller y: the party flag
// (all heroes), the first three heroes, and a clear-all button. It draws the buttons in their states, tells
// which button lies under a point, keeps the hovered button and its tooltip, and decides which flag slots
// can be used. The compass frame turns clicks, drops and keys into arming and placing.
//
// Coordinates are those of the button square, x 0..S, y 0..S of the compass frame.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

constexpr u32 COMPASS_BUTTONS = 4;
constexpr u32 COMPASS_BUTTON_NONE = 8;
constexpr u32 COMPASS_TIP_NONE = 7;
// The compass image list: 27 images of 64 x 64.
constexpr u32 COMPASS_IMAGE_COUNT = 27;
constexpr u32 COMPASS_IMAGE_CLEAR_ALL = 24, COMPASS_IMAGE_CLEAR_ALL_HOVER = 25,
              COMPASS_IMAGE_CLEAR_ALL_NONE = 26;

struct CompassButtonHit {
    u32 button; // 0..3, or COMPASS_BUTTON_NONE
    bool clearAll;
    bool unavailable;
};

class CompassAiControl {
public:
    CompassAiControl(u32 frameId, float size, HFrameImageList images);
    ~CompassAiControl();
    CompassAiControl(const CompassAiControl &) = delete;
    CompassAiControl &operator=(const CompassAiControl &) = delete;

    void SetSize(float size);
    // Adds the overlay and the five button images to the frame's content layers, then updates the tooltip.
    void Paint();
    CompassButtonHit ButtonAt(float x, float y) const;
    // True on a hovered button, else when the point lies in the ring's half of smaller y.
    bool HitTest(float x, float y) const;
    void Hover(float x, float y);
    void Leave();

    u32 HoveredButton() const { return m_hovered; }
    bool ClearAllHovered() const { return m_clearAllHovered != 0; }
    u32 ButtonImage(u32 button) const;
    u32 ClearAllImage() const;
    u32 TipKind() const { return m_lastTip; }

private:
    // The row of the angle table the point lies in (0..3, 4 the clear-all row), or COMPASS_BUTTON_NONE.
    u32 RowAt(float x, float y) const;
    void UpdateTip();

    u32 m_hovered = COMPASS_BUTTON_NONE;
    u32 m_lastTip = COMPASS_TIP_NONE;
    HFrameImageList m_images;
    u32 m_clearAllHovered = 0;
    float m_size[2];
    HGrModel m_overlay = nullptr;
    u32 m_frameId;
};

// Whether a flag slot can be commanded: never in an outpost; flag n >= 1 with at least n activated heroes;
// flag 0 with a hero, or when the player leads a party that holds henchmen or heroes.
bool CompassIsFlagAvailable(u32 flag);
// The agent of the n-th activated hero (n 1..7); the hero must exist.
u32 CompassGetHeroAgent(u32 flag);
// Whether some flag (0..7) is placed, as the compass frame reports it.
bool CompassAnyFlagPlaced(u32 frameId);
