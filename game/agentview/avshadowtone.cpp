// The per-frame steps of the shadows: the view agent's position drives their order, and each shadow fades
// with the distance to the view point and with its own fade, and takes its strength from the map's light.
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avshadow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f32 FADE_START = 1000.0f;
constexpr f32 MAX_DARKNESS = 0.75f;

} // namespace

void AvShadowUpdateViewer() {
    GrVec3 point{0, 0, 0};
    if (const AvAgent *viewer = ManagerFindAgent(ManagerGetViewAgent())) point = viewer->m_position;
    AvShadowBeginTransition(point);
}

u32 AvShadowToneColor(const u8 base[3], const u8 light[3], f32 intensity, f32 baseDarkness, f32 fade) {
    // Light bytes are blue, green, red.
    const f32 luminance = 0.212671f * light[2] + 0.71516f * light[1] + 0.072169f * light[0];
    const f32 k = std::min(baseDarkness + (1 - luminance * intensity / 255), MAX_DARKNESS);
    u32 color = 0xFF000000;
    for (u32 c = 0; c < 3; ++c) {
        const f32 value = std::clamp(std::round((255 - base[c] * k) * fade), 0.0f, 255.0f);
        color |= (u32)value << (8 * c);
    }
    return color;
}

bool AvShadowTone(AvShadow *s, f32 t, f32 d) {
    f32 g = 1;
    if (d > FADE_START) {
        const f32 m = AvShadowMaxDistance();
        g = std::max((m - d) / (m - FADE_START), 0.0f);
    }
    if (s->m_fadeRate != 0) {
        s->m_fade = std::clamp(s->m_fade - s->m_fadeRate * t, 0.0f, 1.0f);
        if (s->m_fade == 0 || s->m_fade == 1) s->m_fadeRate = 0;
    }
    // A finished fade-out keeps the shadow hidden (the level stays where the fade left it).
    g = std::min(g, s->m_fade);
    if (s->m_inProximityTransition && s->m_fadeRate == 0) s->m_inProximityTransition = false;
    MapEnvironmentInfo info{};
    info.diffuse[0] = info.diffuse[1] = info.diffuse[2] = 255;
    info.diffuseIntensity = 1;
    if (MapIsCreated()) MapGetEnvironmentInfo(MAP_ENV_INFO_CURRENT, &info);
    // The environment's ambient colour is the shadow's own; the environment carries no darkness offset.
    const u32 color = AvShadowToneColor(info.ambient, info.diffuse, info.diffuseIntensity, 0.0f, g);
    if (s->m_overlay && color != s->m_color && MapIsCreated()) MapOverlaySetColor(s->m_overlay, color);
    s->m_color = color;
    return g != 0;
}
