// Gadget views: the interactive objects of the world (chests, doors, catapults, flag stands). A gadget view
// shows the gadget's model, plays its open, close and launch sequences, launches projectiles whose landing
// completes the world's queued impacts, takes team colours and lets items fall out when it opens.
#pragma once

#include "base/core/types.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avtrigger.h"

constexpr u32 AV_GADGET_FLAG_OPEN = 0x8000;
constexpr u32 AV_GADGET_FLAG_RESERVED = 0x10000;
constexpr u32 AV_GADGET_FLAG_UNSELECTABLE = 0x20000;

// Sequence ids of gadget models.
constexpr u32 AV_GADGET_SEQ_CLOSED = 0x36F05E31;
constexpr u32 AV_GADGET_SEQ_OPEN = 0x35E6AE29;
constexpr u32 AV_GADGET_SEQ_LAUNCH = 0x6EBF21C4;
// Trigger kinds of gadget views: an animation event, a queued impact's landing, a queued launch.
constexpr i32 AV_GADGET_TRIGGER_EVENT = 0;
constexpr i32 AV_GADGET_TRIGGER_IMPACT = 14;
constexpr i32 AV_GADGET_TRIGGER_LAUNCH = 15;
// The action point projectiles leave from.
constexpr u32 AV_GADGET_LAUNCH_POINT = 0x884E;
// Operations of the record seam's gadget call (the API's order).
constexpr u32 AV_GADGET_OP_OPEN = 0, AV_GADGET_OP_CLOSE = 1, AV_GADGET_OP_COLOR = 2, AV_GADGET_OP_TEAM = 3,
              AV_GADGET_OP_UNSELECTABLE = 4, AV_GADGET_OP_LAUNCH = 5;

class AvGadget : public AvAgent {
public:
    AvGadget(u32 agentId, u32 gadgetId);
    ~AvGadget() override;

    void GetMarkerStyle(u32 state, AvMarkerStyle *style) override;
    void GetLabel(AvLabel *label, u32 extra[5]) override;
    void FlushPending() override;
    bool Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) override;
    u32 MatchFilter(u32 mask, f32 *score) override;
    void OnTrigger(void *trigger) override;

    TListDeclare<AvActionChar, offsetof(AvActionChar, queueLink)> m_actionQueue;
    u32 m_gadgetId;
    u32 m_entryWord; // the gadget kind's flags
    AvTriggerList m_triggerList;
};

AvGadget *AvGadgetFromAgent(AvAgent *agent);
AvAgent *AvGadgetCreate(u32 agentId, u32 gadgetId);
void AvGadgetOpen(AvGadget *g, u32 flags);
void AvGadgetClose(AvGadget *g, u32 flags);
void AvGadgetLaunch(AvGadget *g);
// A projectile from the gadget: the launch data is the target point (x and y as float bits, the plane), the
// flight time, the effect id and the impact key.
void AvGadgetQueueProjectile(AvGadget *g, const u32 target[3], f32 flightTime, u32 effectId, u32 key);
void AvGadgetQueueImpact(AvGadget *g, u32 key, u32 value);
void AvGadgetSetColor(AvGadget *g, u32 teamColor);
void AvGadgetCompleteImpact(u32 key);
void AvGadgetAddDrop(u32 itemAgent, u32 gadgetAgent);
u32 AvGadgetDropCount();
void AvGadgetShutdown();

// Team colours, selectability and the triggers.
void AvGadgetSetTeam(AvGadget *g, u32 teamToken);
void AvGadgetSetUnselectable(AvGadget *g, bool on);
u32 AvGadgetMatchFilter(AvGadget *g, u32 mask, f32 *score);
void AvGadgetOnTrigger(AvGadget *g, AvTrigger *trigger);
// The drops waiting for the gadget fall out (its open event).
void AvGadgetReleaseDrops(AvGadget *g);
AvTrigger *AvGadgetFindTrigger(AvGadget *g, i32 type);
AvTrigger *AvGadgetArmTrigger(AvGadget *g, i32 type, f32 delay, void *value);
