// The compass's tests: the map tests' world (the HUD bench's game view, one state answering the clients)
// with the compass's own requests recorded and the camera's direction set by the test. The viewed agent 7
// stands at the map's origin; the compass opens 200 x 220 (its canvas the upper 200 x 200).
#pragma once

#include "game/agentview/avapi.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/compass/compassai.h"
#include "game/ui/game/compass/compasscanvas.h"
#include "game/ui/game/compass/compassmap.h"
#include "game/ui/game/compass/compasstargets.h"
#include "game/ui/game/compass/gmcompass.h"
#include "tests/game/ui/game/map/mapclientfake.h"

#include <cstdio>
#include <string>

inline float &CompassCamera(u32 axis) {
    static float s_camera[3] = {0, 1, 0};
    return s_camera[axis];
}

inline std::string CompassNumber(float v) {
    if (!std::isfinite(v)) return v > 0 ? "inf" : "-inf";
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}

class CompassTest : public MapClientTest {
protected:
    void SetUp() override {
        MapClientTest::SetUp();
        if (HasFatalFailure()) return;
        m_char.charCliSendMinimapDraw = [](u32 stroke, u32 count, const i32 *points) {
            std::string call = "Draw " + std::to_string(stroke) + " " + std::to_string(count);
            for (u32 i = 0; i < count; ++i)
                call += " " + std::to_string(points[2 * i]) + "," + std::to_string(points[2 * i + 1]);
            MapClient()->calls.push_back(call);
        };
        m_char.charCliSendCompassMarker = [](u32 agent, const CharCliPoint *p) {
            MapClient()->calls.push_back("Marker " + std::to_string(agent) + " " + CompassNumber(p->x) + " " +
                                         CompassNumber(p->y));
        };
        m_char.charCliSendCompassPing = [](const CharCliPoint *p) {
            MapClient()->calls.push_back("Ping " + CompassNumber(p->x) + " " + CompassNumber(p->y));
        };
        g_gameCharCliSeam.Register(&m_char);
        m_view = *g_uiGameViewSeam.Get();
        m_view.gmCamGetViewDirection = [](f32 direction[3], u32) {
            for (u32 i = 0; i < 3; ++i) direction[i] = CompassCamera(i);
        };
        g_uiGameViewSeam.Register(&m_view);
        CompassCamera(0) = 0;
        CompassCamera(1) = 1;
        CompassCamera(2) = 0;
        m_state.viewAgent = 7;
        m_state.agents[7] = {0, 0};
        // No agent views run: the world flags the compass sets stay with the icons.
        AvSuspendAgents();
    }
    void TearDown() override {
        for (u32 id : m_frames)
            if (FrameIsValid(id)) FrameDestroy(id);
        m_frames.clear();
        AvResumeAgents();
        g_uiGameViewSeam.Register(nullptr);
        MapClientTest::TearDown();
    }

    // The compass under the game view, painted.
    u32 OpenCompass(FrameVec2 size = {200, 220}, FrameVec2 at = {100, 40}) {
        const u32 id =
            FrameCreate(m_host.View(), 0, GM_COMPASS_CHILD_CODE, GmCompassProc, nullptr, u"Compass");
        EXPECT_NE(id, 0u);
        m_frames.push_back(id);
        FrameSetPosition(id, at, size);
        FrameUpdatePositions();
        Render();
        return id;
    }
    static GmCompassObjects Objects(u32 id) { return GmCompassGetObjects(id); }
    static void RenderCompass(u32 id, float seconds) { MapSend(id, FRAME_MSG_RENDER, &seconds, nullptr); }
    // The compass frame's point of a world point, north up around the view centre (0, 0).
    static FrameVec2 PointOf(float x, float y) {
        const FrameRect canvas{0, 20, 200, 220};
        float p[2];
        CompassProject(CompassView{0, 0, 0, 1}, canvas, x, y, 1, p);
        return {p[0], canvas.y0 + p[1]};
    }
    static u32 Armed(u32 id) {
        u32 armed = COMPASS_FLAG_NONE;
        MapSend(id, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
        return armed;
    }
    std::vector<std::string> Sent(const char *prefix) {
        std::vector<std::string> out;
        for (const std::string &call : Calls())
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }

    UiGameViewProcs m_view;
};
