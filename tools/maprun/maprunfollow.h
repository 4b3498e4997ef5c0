// maprun's follow camera: a scripted walker crosses the map on a fixed loop around its centre, and the game
// camera's rig follows it from behind as the follow camera does (the eye smoothed, lifted over the terrain's
// profile and kept clear of the ground). Each frame gives the view and the eye's height over the terrain.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "game/ui/game/gmcamrig.h"

struct MapRunFollowView {
    MathVec3 walker; // the walker's feet on the terrain
    MathVec3 eye, target;
    f32 eyeHeight; // the terrain's altitude below the eye minus the eye's (z down): > 0 above the ground
};

class MapRunFollow {
public:
    // The walker's loop lies within the current map's rectangle; call once the map is loaded.
    MapRunFollow();
    // The walker's place after the seconds walked, on the current map's terrain.
    MathVec3 WalkerAt(f32 seconds) const;
    // One frame of elapsed seconds: the walker moves on, the rig steps.
    MapRunFollowView Step(f32 elapsed);

private:
    CGmCamRig m_rig;
    f32 m_seconds = 0;
    f32 m_cx = 0, m_cy = 0, m_radius = 0;
};
