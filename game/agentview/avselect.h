// Target selection: the manual target the user picked, the automatic target chosen from where the camera
// looks, the hovered agent, their marks on the records, the server's and the interface's notice of each
// change, the ring overlays and the target cursor on the ground.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

// Ring arts.
constexpr u32 SELECT_ART = 3;
constexpr u32 SELECT_ART_DASHED = 0;
constexpr u32 SELECT_ART_PULSE = 1;
constexpr u32 SELECT_ART_PLAIN = 2;
// Candidates of the automatic target: by facing score, and the nearest.
constexpr u32 SELECT_FACING_MASK = 0x1F808;
constexpr u32 SELECT_NEAREST_MASK = 0x301FE80;

struct AvGhost;

void AvSelectInitialize();
void AvSelectShutdown();
void *AvSelectCreateMarker(f32 radius, u32 art);
void AvSelectSetTargets(u32 manual, u32 autoTarget);
void AvSelectSetManualTarget(u32 agentId);
void AvSelectSetHover(u32 agentId);
void AvSelectUpdate(f32 elapsedSeconds);
void AvSelectUpdateAutoTarget();
// The best-scored agent ahead of the view (0: none).
u32 AvSelectFindAutoTarget();
void AvSelectOnAgentCreated(u32 agentId);
void AvSelectOnAgentDestroyed(u32 agentId, bool remember);
void AvSelectRefreshAgent(u32 agentId);
void AvSelectSuspend(bool suspend);
void AvSelectOnTargetCursorDestroyed(AvGhost *ghost);
void AvSelectShowTargetCursor(const GrVec3 &position, u32 plane);
AvGhost *AvSelectGetTargetCursor();
// The state (for the API and tests).
u32 AvSelectGetManual();
u32 AvSelectGetAuto();
u32 AvSelectGetPending();
u32 AvSelectGetHover();
f32 AvSelectGetSwitchTimer();
void AvSelectSetModes(u32 facingMode, u32 nearestMode);
