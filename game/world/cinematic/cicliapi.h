// The cinematic client: plays the cut scenes the game server sends as scripts. It collects a script's chunks,
// builds the script, starts and stops it on the server's command, advances it every frame for the game camera
// and hands back the camera the script computes. While a cut scene plays, map updates and downloads pause and
// the agent view is in its cinematic mode. Property-context slot 12.
#pragma once

#include "base/core/types.h"

constexpr u32 TN_AGENTDEF_CINEMATIC = 5;
// Flags of CinematicCliUpdate.
constexpr u32 CINEMATIC_UPDATE_ENDED = 1;
constexpr u32 CINEMATIC_UPDATE_LOOKAT_BLENDING = 2;

// Registration: the cinematic message handlers and the mission client's reset call.
void CinematicCliRegister();
// A script exists (loaded or started).
bool CinematicCliIsPlaying();
// The game camera's call each frame while a cut scene plays: advances the script by the elapsed seconds and
// writes its camera. Ends the cut scene (flag CINEMATIC_UPDATE_ENDED) once the end was asked for and no
// action is left. A script must exist.
void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov, u32 *flags);
// The user asks to skip: message 97 to the server while a script exists.
void CinematicCliRequestSkip();
// The game connection ended: the script goes without the end message, downloads resume.
void CinematicCliReset();
// The id of the agent of definition 5, 0 when none.
u32 CinematicCliGetAgent();
