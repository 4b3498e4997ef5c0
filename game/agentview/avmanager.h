// The agent-view manager: the table of view records indexed by agent id, the lists of character and other
// records, the spatial partition they stand in, the per-frame update and render collection, and the state
// every record shares (camera, view agent or marker, highlight filters, suspension, cinematic, alert count).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"

class AvAgent;

// Agent ids from here on are refused (the table would otherwise grow toward gigabytes).
constexpr u32 AV_AGENT_ID_LIMIT = 0x100000;

constexpr u32 AV_MANAGER_FLAG_CINEMATIC = 0x1;
constexpr u32 AV_MANAGER_FLAG_OBSERVING = 0x4;

void ManagerInitialize();
void ManagerShutdown();
bool ManagerIsInitialized();
void ManagerUpdate(f32 elapsedSeconds);
// Appends the records' models to the frame's array; out the first index and the count added.
void ManagerRender(f32 elapsedSeconds, TArray<HGrModel> *models, u32 *first, u32 *count);

void ManagerAddAgent(AvAgent *agent);
void ManagerRemoveAgent(AvAgent *agent);
AvAgent *ManagerFindAgent(u32 agentId);
AvAgent *ManagerFindCharAgent(u32 agentId);
AvAgent *ManagerFindGadgetAgent(u32 agentId);
AvAgent *ManagerFindItemAgent(u32 agentId);
u32 ManagerTableCount();
// Every record in table order (for the modules' passes).
void ManagerListAgents(TArray<AvAgent *> *out);
void ManagerQueryAgents(u32 mask, TArray<u32> *out);
void ManagerQueryAgentsInRect(const f32 rect[4], u32 mask, TArray<u32> *out);
// The partition's current pass stamp (records carry it in m_visibleStamp when visible this pass).
u32 ManagerGetPassStamp();
// The models handed out by the last render pass (the records' capture ranges index it).
const TArray<HGrModel> &ManagerGetFrameModels();

void ManagerAlertAddRef();
void ManagerAlertRelease();
bool ManagerHasAlert();
void ManagerSetFlags(u32 bits);
void ManagerClearFlags(u32 bits);
u32 ManagerTestFlags(u32 mask);
void ManagerSetViewPoint(const GrVec3 &point);
const GrVec3 &ManagerGetViewPoint();
void ManagerDeferClose(HModel model);
void ManagerSetViewAgent(u32 agentId);
void ManagerSetViewMarker(u32 markerId);
u32 ManagerGetViewAgent();
void ManagerApplyFilters(AvAgent *agent);
const GrVec3 &ManagerGetCameraEye();
const GrVec3 &ManagerGetCameraDirection();
void ManagerGetCameraDirection2d(f32 out[2]);
bool ManagerIsActive();

// Hover candidates (picking) and the target cycle's removal hook.
TArray<AvAgent *> &ManagerHoverCandidates();
void ManagerCycleRemove(AvAgent *agent);
void ManagerCycleReset();
