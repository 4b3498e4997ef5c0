// The compass canvas: the projection between world positions and compass pixels that every compass object
// uses, and what the players put on the compass: hero and party flag icons, pings, and freehand strokes
// (minimap drawings) that the local player draws by dragging on the disc and the party receives. Local
// strokes go to the game server in batches every 250 ms; received strokes arrive as game UI messages.
//
// Canvas coordinates are the compass frame's (y up): the canvas rectangle {x0, y0, x1, y1} is the compass
// square; projected points are relative to (0, y0).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/fifo.h"
#include "base/rtl/hash.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"

// Game units from the compass centre to the edge of the disc, and the disc's radius as a fraction of the
// compass square's side (squared: the inside test).
constexpr float COMPASS_RANGE = 4500.0f;
constexpr float COMPASS_DISC_RADIUS = 0.40625f;
constexpr float COMPASS_DISC_RADIUS_SQ = 0.1650390625f;
// The ring pings and strokes are kept inside.
constexpr float COMPASS_PING_RING = 0.375f;
constexpr float COMPASS_MAP_PIXEL = 96.0f;

// Hero-flag slots: 0 the party flag, 1..7 the activated heroes; 8 none.
constexpr u32 AI_COMMAND_FLAGS = 8;
constexpr u32 COMPASS_FLAG_NONE = 8;

constexpr u32 COMPASS_MAX_PINGS = 8;
constexpr float COMPASS_PING_LIFE = 3.0f;  // seconds
constexpr float COMPASS_KNOT_LIFE = 5.0f;  // seconds
constexpr u32 COMPASS_KNOT_INTERVAL = 25;  // ms between local knots
constexpr u32 COMPASS_SEND_INTERVAL = 250; // ms between knot batches
constexpr u32 COMPASS_STROKE_OWNER_LINE = 0xFFFFFFFF;
constexpr u32 COMPASS_COLOR_PING = 0xFFFF0000;
constexpr u32 COMPASS_COLOR_LINE = 0xFFFFFF20;
constexpr u32 COMPASS_COLOR_STROKE = 0xFFFFFFFF;

// The view the compass shows: its centre (game units) and rotation (a unit vector; (0, 1) keeps north up).
struct CompassView {
    float cx, cy;
    float rx, ry;
};

// A world point on the canvas: out (x, y) relative to (0, y0); true when it lies within r of the centre
// (as a fraction of the side).
bool CompassProject(const CompassView &view, const FrameRect &rect, float px, float py, float r,
                    float out[2]);
// A projected point outside the ring of r moved onto it, in its direction from the centre.
void CompassClampToRing(const FrameRect &rect, float r, float point[2]);
// The world point under a canvas point (frame coordinates), with the view of the moment: the viewed agent
// at the centre, turned with the camera unless the compass is locked north. True when the point lies
// inside the disc.
bool CompassUnproject(const FrameRect &rect, float x, float y, float world[2]);
// The view of the moment as CompassUnproject uses it.
CompassView CompassCurrentView();

struct CompassKnot {
    u32 stamp; // ms of the canvas clock; 0 for local knots
    float age; // seconds
    float x, y;
};
struct CompassStroke {
    u32 owner; // 0 the local player, a player number, COMPASS_STROKE_OWNER_LINE the shown line
    u32 id;
    u32 color;
    TArray<CompassKnot> knots{16};
    THashLink link;
};
struct CompassPing {
    float age;
    u32 agent; // 0: a fixed point
    u32 color;
    HGrModel marker;
    HGrModel ripple;
    float x, y;
    void *sound;
    u32 follow;
};
struct CompassFlagIcon {
    HGrModel model; // null when the flag is not set (or its art is missing)
    bool set;
    float x, y;
    float px, py; // where the icon was drawn last (frame coordinates)
};

class CompassCanvas {
public:
    CompassCanvas(u32 frameId, const FrameRect &rect, HFrameImageList flagIcons);
    ~CompassCanvas();
    CompassCanvas(const CompassCanvas &) = delete;
    CompassCanvas &operator=(const CompassCanvas &) = delete;

    void SetRect(const FrameRect &rect);
    void AddModels();
    void Update(const CompassView &view, float elapsed);

    void StrokeBegin(float x, float y);
    void StrokeExtend(float x, float y);
    void StrokeEnd(float x, float y);
    // The armed flag's command at the world point under a canvas point inside the disc.
    void PlaceArmedFlag(float x, float y);
    // Clearing commands for flag n, or every placed flag for COMPASS_FLAG_NONE.
    void ClearFlags(u32 flag);
    // A flag icon of a hero (0: the party flag) at a point, or cleared when the point is not set.
    void SetFlagIcon(u32 heroAgent, float x, float y, u32 plane, bool onMarker);
    void AddPing(float x, float y, u32 color);
    void AddFollowPing(u32 agent);
    void AddReceivedKnots(u32 player, u32 strokeId, u32 count, const i32 *knots);
    void ShowLine(u32 count, const float *points);
    bool IsInsideDisc(float x, float y) const;

    // What tests and the frame read.
    u32 PingCount() const { return m_pings.Count(); }
    const CompassPing &Ping(u32 index) const { return m_pings[index]; }
    u32 PendingCount() const { return m_pending.Count(); }
    const CompassStroke *FindStroke(u32 owner, u32 id) const;
    u32 StrokeCount() const;
    u32 VertexCount() const { return m_vertexCount; }
    u32 IndexCount() const { return m_indexCount; }
    const CompassFlagIcon &FlagIcon(u32 slot) const { return m_flags[slot]; }
    bool IsDrawing() const { return m_drawing != 0; }
    u32 Now() const { return m_nowMs; }

private:
    void RemovePing(u32 index);
    void RemoveStroke(CompassStroke *stroke);
    CompassStroke *NewStroke(u32 owner, u32 id, u32 color);
    void SendFlag(u32 flag, float x, float y);
    void UpdatePings(const CompassView &view, float elapsed);
    void UpdateFlags(const CompassView &view);
    void UpdateSend(u32 elapsedMs);
    void BuildMesh(const CompassView &view, float elapsed);
    void AddPendingPoint(float x, float y);

    CompassFlagIcon m_flags[AI_COMMAND_FLAGS] = {};
    HGrDynaset m_strokeDyn = nullptr;
    u32 m_frameId;
    TFifo<u32> m_freeIds;
    u32 m_lastKnotMs = 0;
    u32 m_nowMs = 0;
    HGrModel m_strokeModel = nullptr;
    u32 m_drawing = 0;
    TArray<CompassPing> m_pings{8};
    u32 m_nextNewId = 8;
    FrameRect m_rect;
    u32 m_strokeId = 0;
    THash<CompassStroke, HashKeyU64> m_strokes;
    TArray<i32> m_pending{64}; // {x, y} map-pixel pairs
    u32 m_countdown = COMPASS_SEND_INTERVAL;
    float m_elapsedCarry = 0; // fraction of a ms not yet counted
    HFrameImageList m_flagIcons;
    // Per-update scratch.
    TArray<float> m_points{64};
    TArray<float> m_intensities{32};
    TArray<u32> m_strokeColors{64};
    TArray<u32> m_strokeKnotCounts{64};
    u32 m_vertexCount = 0, m_indexCount = 0;
};

// The key of a stroke in the table: the owner in the low word, the stroke id in the high word.
inline u64 CompassStrokeKey(u32 owner, u32 id) {
    return (u64)owner | (u64)id << 32;
}
