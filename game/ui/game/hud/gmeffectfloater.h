// The effect floater: one image model whose opacity, position and scale follow three key tracks; when the
// longest track has run out it tells its parent (notification GM_EFFECT_FLOATER_NOTIFY_DONE, once). The
// effect icons use it for their pop-in, the damage monitor for the icon of a skill that hit the player.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"

#include <vector>

// Interpolation toward a key (the key's type; the first key's is always step).
enum : i32 {
    GM_FLOATER_STEP = 0,      // the previous key's value holds
    GM_FLOATER_LINEAR = 1,    //
    GM_FLOATER_CUBIC = 2,     // fraction cubed: slow start
    GM_FLOATER_CUBE_ROOT = 3, // fraction to the power 1/3: fast start
};

struct GmFloaterScalarKey {
    f32 duration; // seconds before this key
    i32 type;
    f32 value;
};
struct GmFloaterPointKey {
    f32 duration;
    i32 type;
    f32 x, y;
};

// Create parameter of GmEffectFloaterProc. Every track has at least one key; the floater copies what it
// needs and takes its own reference of the model.
struct GmEffectFloaterCreate {
    HGrModel model;
    FrameRect rect;   // the model's own rectangle
    f32 sizeX, sizeY; // size factors: the picture's size is the scale track's value times these
    const GmFloaterScalarKey *opacityKeys;
    u32 opacityCount;
    const GmFloaterPointKey *positionKeys;
    u32 positionCount;
    const GmFloaterScalarKey *scaleKeys;
    u32 scaleCount;
};

// Style: the position and size are fractions of the parent's size.
constexpr u32 GM_EFFECT_FLOATER_STYLE_RELATIVE = 0x1000;
constexpr u32 GM_EFFECT_FLOATER_NOTIFY_DONE = 6;
constexpr u32 GM_EFFECT_FLOATER_LAYER = 5; // the content layer it draws on

// Class messages for tests and owners: the current values and the time.
struct GmEffectFloaterState {
    f32 time, length;
    f32 opacity, x, y, scale;
};
constexpr u32 GM_EFFECT_FLOATER_MSG_GET_STATE = FRAME_MSG_EX; // out GmEffectFloaterState

// One track with its keys' start times (sums of the durations up to each key).
class GmFloaterTrack {
public:
    void Load(const GmFloaterPointKey *keys, u32 count);
    void Load(const GmFloaterScalarKey *keys, u32 count);
    f32 Length() const { return m_keys.back().start; }
    void Evaluate(f32 t, f32 *x, f32 *y) const;
    f32 Evaluate(f32 t) const;

private:
    struct Key {
        f32 start;
        i32 type;
        f32 x, y;
    };
    std::vector<Key> m_keys;
};

i32 GmEffectFloaterProc(const FrameMsgHdr &hdr, void *data, void *out);
