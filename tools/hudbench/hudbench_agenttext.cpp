// hudbench agenttext [--agents N]: name tags over N agents of a crowd (30 by default) placed by the overlap
// avoidance, a damage number over the first, a speech bubble over the second, and the controlled character's
// health bar. The camera is the identity: an agent at (x, y, 98) stands at ((x / 100 + 1) / 2, (y / 100 + 1)
// / 2) of the view.
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

#include <list>
#include <random>
#include <string>
#include <vector>

u32 g_hudBenchAgents = 30;

namespace {

constexpr u32 FIRST_AGENT = 100;
std::list<std::u16string> s_texts;

const TextCoded *Literal(const std::u16string &text) {
    s_texts.emplace_back(TextEncode(8, {TextParamText(7, text.c_str())}));
    return s_texts.back().c_str();
}

void Setup(HudFakeState &state) {
    state.controlled = 7;
    state.liveAgents.insert(7);
    state.charData.insert(7);
    state.kinds[7] = 219;
    state.views.health[7] = {0.7f, 480, 0.01f, 1, 0};
    std::mt19937 random(g_hudBenchAgents);
    std::uniform_real_distribution<f32> x(-90, 90), y(-30, 30);
    for (u32 i = 0; i < g_hudBenchAgents; ++i) {
        const u32 agent = FIRST_AGENT + i;
        state.liveAgents.insert(agent);
        state.views.positions[agent] = {x(random), y(random), 98};
        state.views.heights[agent] = 60;
    }
}

void Settle() {
    for (int i = 0; i < 4; ++i) {
        HudHost::Tick(1.0f / 60);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        AtAvoidUpdate();
        FrameUpdatePositions();
    }
}

void Opened(u32 panel) {
    const u32 view = FrameGetParent(panel);
    if (!AtIsInitialized()) AtInitialize();
    for (u32 i = 0; i < g_hudBenchAgents; ++i) {
        const u32 agent = FIRST_AGENT + i;
        GmViewNameTag tag{agent, 1, 1, Literal(u"Agent " + std::u16string(1, (char16_t)(u'A' + i % 26))), 0,
                          0xFFFFFFFF, 0, 0, nullptr, 0, 0};
        FrameCreate(view, 256, 0x3000000 + agent, AtNameProc, &tag, nullptr);
    }
    if (g_hudBenchAgents > 0) {
        GameMsgAgentFloat number{FIRST_AGENT, 0, nullptr, 0, 0, 0, 0, 0, 0, -150};
        FrameCreate(view, 0, 0x1000000 + FIRST_AGENT, AtModelNumberProc, &number, nullptr);
    }
    if (g_hudBenchAgents > 1) {
        const GmViewSpeech speech{FIRST_AGENT + 1, Literal(u"Well met, traveller!"), 0, 1};
        FrameCreate(view, 0, 0x2000000 + FIRST_AGENT + 1, AtMonologProc, (void *)&speech, nullptr);
    }
    Settle();
}

} // namespace

const HudBenchMode g_hudBenchAgentText = {"agenttext", "health",
                                          "name tags over a crowd, a damage number and a speech bubble",
                                          Setup, Opened, nullptr};
