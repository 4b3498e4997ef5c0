// Animation sequences of agent models: the table of substitutes tried when a model lacks a sequence, the
// shared stance-variant substitutes handed to the model system, choosing a concrete sequence of a model,
// durations and event times, action point positions, and the small geometry helpers the records share.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/mdlinstseam.h"

constexpr u32 SEQ_FALLBACKS = 2;
constexpr u32 SEQ_FALLBACK_ROWS = 57;
constexpr u32 SEQ_NONE = 0xFFFFFFFF;
// The stance letters whose variants share a substitute, and the variant code of a sequence.
constexpr u32 SEQ_STANCE_LETTERS = 8;
u32 AvSeqStanceCode(u32 sequence, char letter);

// Hands the stance substitutes to the model system (once a run).
void AvSeqInitStanceFallbacks();
// The entries AvSeqInitStanceFallbacks hands over ({variant code, substitute}); returns their count.
u32 AvSeqBuildStanceFallbacks(u32 (*pairs)[2], u32 capacity);
// Attempt 0: the sequence itself; 1 and 2 its fallbacks (SEQ_NONE when none).
u32 AvSeqGetFallback(u32 sequence, u32 attempt);
// The index to play (SEQ_NONE when the model has no sequence of the code); variant 0 picks at random.
u32 AvSeqChooseIndex(HModel model, u32 sequence, u32 variant);
f32 AvSeqGetDuration(HModel model, u32 index);
f32 AvSeqGetEventTime(HModel model, u32 index, u32 eventId);
bool AvGetActionPoint(HModel model, u32 actionPoint, GrVec3 *out);
bool AvGetActionPoints(HModel model, u32 actionPoint, u32 count, GrVec3 *out);
void AvSeqShutdown();

void AvWrapAngle(f32 *angle);
bool AvRayHitsCylinder(const GrVec3 &origin, const GrVec3 &direction, f32 x, f32 y, f32 radius, f32 top,
                       f32 bottom, f32 *distance);
