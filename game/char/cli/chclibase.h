// Inside the character client: the character objects of the character agents and the controlled
// character's local movement (paths on the map, keyboard walking and turning, the timed reports of its
// facing to the server).
#pragma once

#include "base/core/types.h"
#include "engine/agent/agapi.h"

class CharObject;

// The factory of definition 1 (TN_AGENTDEF_CHAR), registered with the context.
void CharCliCharFactory(u32 agent, u32 classWord, u32 reserved, AgentNotifyFunc *func, void **param,
                        float visibilityRadii[3], u32 visibilityMasks[3]);
// The notification procedure of every character object.
void CharCliCharNotify(const AgentNotification *notification);
// Frees an object the agent simulation no longer notifies (the context goes).
void CharCliCharFree(CharObject *object);

// The turn rate of keyboard and report turning at full input, radians per second.
constexpr float CHAR_TURN_RATE = 2.0943952f;

// Keyboard walking: the walk type (1..8) of the forward and sideways inputs, and its speed factor.
u32 CharWalkTypeFromAxes(float forward, float sideways);
float CharWalkTypeFactor(u32 walkType);

// The operations on a character object.
bool CharWalkDirection(CharObject *object, const MapPoint &position, const float move[2], MapPoint *point,
                       u32 walkType);
bool CharWalkToPoint(CharObject *object, const MapPoint &point);
void CharStopLocalMove(CharObject *object);
void CharSetDirection(CharObject *object, float x, float y);
void CharTurn(CharObject *object, float rate);
void CharSetStatus(CharObject *object, u32 status);
void CharSetAutoFace(CharObject *object, bool on);
void CharSetEquipSlot(CharObject *object, u32 slot, u32 item);
void CharFaceAgent(CharObject *object, u32 agent);
void CharOnAgentEvent(CharObject *object, u32 type, u32 sourceAgent, u32 value);
void CharOnAgentValue(CharObject *object, u32 kind, float value);
void CharTimerFire(CharObject *object);
