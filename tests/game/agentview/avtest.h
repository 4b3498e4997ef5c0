// What the agent view's tests, fuzz target and benchmark share: a property context with a fresh agent
// simulation, a frame that records the agent view's UI messages, and plain records made by the record seam
// for every kind (no model, a label while a test says so).
#pragma once

#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/gamemsg.h"
#include "tests/engine/agent/agtest.h"

#include <vector>

namespace avtest {

struct Seen {
    u32 msg;
    std::vector<u32> words;
};
inline std::vector<Seen> &Messages() {
    static std::vector<Seen> seen;
    return seen;
}

// A record of any kind; it shows a label whose caption is its agent id + 1 while `labelled` is set.
class PlainRecord : public AvAgent {
public:
    PlainRecord(u32 agentId, u32 kind) : AvAgent(agentId, kind) {
        m_cylinder[1][0] = 20;
        m_cylinder[1][1] = 100;
    }
    bool Render(bool culled, f32, TArray<HGrModel> *) override {
        if (!culled) ++rendered;
        return false;
    }
    void GetLabel(AvLabel *label, u32 extra[5]) override {
        AvAgent::GetLabel(label, extra);
        if (labelled) label->caption = (const void *)(uintptr_t)(m_agentId + 1);
        label->color = 0xFF00FF00;
        label->nearColor = 0xFF0000FF;
    }
    u32 MatchFilter(u32 mask, f32 *score) override {
        if (score) *score = penalty;
        return mask & m_kind;
    }
    void OnTrigger(void *) override { ++triggered; }
    bool labelled = true;
    f32 penalty = 0;
    u32 rendered = 0;
    u32 triggered = 0;
};

inline u32 &Allegiance() {
    static u32 allegiance = 1;
    return allegiance;
}

inline const AvRecordProcs &Records() {
    static const AvRecordProcs procs = [] {
        AvRecordProcs p = g_avRecordSeam.Defaults();
        p.createChar = [](u32 agent, u32, u32, u32) -> AvAgent * {
            return new PlainRecord(agent, AV_KIND_CHAR);
        };
        p.createGadget = [](u32 agent, u32) -> AvAgent * { return new PlainRecord(agent, AV_KIND_GADGET); };
        p.createItem = [](u32 agent, u32) -> AvAgent * { return new PlainRecord(agent, AV_KIND_ITEM); };
        return p;
    }();
    return procs;
}

inline i32 Recorder(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_AGENT_LABEL_SHOWN:
    case UI_MSG_AGENT_LABEL_CHANGED: {
        auto *m = (const GameMsgAgentLabel *)data;
        Messages().push_back(
            {hdr.msgId,
             {m->agent, m->always[0], (u32)(uintptr_t)m->caption, (u32)m->style, m->color, m->hover}});
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED: {
        auto *m = (const GameMsgAgentSelection *)data;
        Messages().push_back(
            {hdr.msgId,
             {m->shown, m->shownChanged, m->autoTarget, m->autoChanged, m->manual, m->manualChanged}});
        return 0;
    }
    case UI_MSG_AGENT_LABEL_REMOVED:
    case UI_MSG_AGENT_CHAR_CREATED:
    case UI_MSG_AGENT_CHAR_REMOVED:
    case UI_MSG_VIEW_AGENT_SET: Messages().push_back({hdr.msgId, {(u32)(uintptr_t)data}}); return 0;
    case UI_MSG_AGENT_LEVEL_CHANGED:
    case UI_MSG_AGENT_COMBO_STATE: {
        const u32 *w = (const u32 *)data;
        Messages().push_back({hdr.msgId, {w[0], w[1]}});
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A property context with its own agents and frames, the record seam's plain records, the agent view up.
class AvFixture {
public:
    void Start() {
        StartContext();
        StartView();
    }
    // The two halves of Start, for fixtures that bring up more between them (a graphics device).
    // An interactive context for fixtures that draw on a device.
    void StartContext(u32 flags = 0) {
        m_context = PropContextCreate(flags);
        PropContextSet(m_context);
        AgentRegisterDef(1, agtest::Factory);
        AgentRegisterDef(2, agtest::Factory);
        AgentSetWorldDims(-50000, -50000, 50000, 50000);
        g_agentMapSeam.Register(&agtest::s_stubMap);
    }
    void StartView() {
        g_avRecordSeam.Register(&Records());
        FrameCoreStartup(800, 600, 1);
        const u32 frame = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_AGENT_LABEL_SHOWN, UI_MSG_AGENT_LABEL_CHANGED, UI_MSG_AGENT_LABEL_REMOVED,
                        UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_AGENT_CHAR_CREATED, UI_MSG_AGENT_CHAR_REMOVED,
                        UI_MSG_VIEW_AGENT_SET, UI_MSG_AGENT_LEVEL_CHANGED, UI_MSG_AGENT_COMBO_STATE})
            FrameRegisterMessage(frame, msg);
        AvInitialize();
        Messages().clear();
    }
    void Stop() {
        StopView();
        StopContext();
    }
    void StopView() {
        AvShutdown();
        FrameCoreShutdown();
    }
    void StopContext() {
        g_avRecordSeam.Register(nullptr);
        g_agentMapSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // A simulated agent at the point, facing (dx, dy); definition 2, which the character client leaves alone.
    static void Agent(u32 id, f32 x, f32 y, f32 dx = 1, f32 dy = 0) {
        agtest::CreateMsg msg;
        msg.agent = id;
        msg.x = x;
        msg.y = y;
        msg.dirX = dx;
        msg.dirY = dy;
        msg.flags = 0;
        msg.def = 2;
        agtest::Create(msg);
    }

private:
    PropContext *m_context = nullptr;
};

} // namespace avtest
