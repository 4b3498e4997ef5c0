// The interface core's calls into modules that are not built yet: the game view and its context, agent
// views, the map, models, sound, the chat log and chat client, the mission and character clients, the
// account features, the engine's message-box dialog, and the frames of the game screens (the "Game" frame,
// the root's keys, screenshots, the network status icons, the connection-wait dialog). Each member says
// what its default does while its module is missing: nothing, or "none". A module fills its members from
// its own registration (copying Defaults() first); tests register recording tables and put the defaults
// back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ExeAddr;

struct UiHookProcs {
    // Game view and its UI context. Defaults: nothing.
    void (*gmContextCreate)();
    void (*gmContextReset)();
    void (*gmContextDestroy)();
    void (*gmApiSetCameraFov)(u32 degrees);
    void (*gmApiSetCameraRotationSpeed)(float factor);
    // Agent views. Defaults: nothing.
    void (*avSuspendAgents)();
    void (*avResumeAgents)();
    void (*avSetPref)(u32 pref, u32 value);
    // Map. Defaults: nothing.
    void (*mapSetPref)(u32 pref, u32 value);
    void (*mapApplyTerrainPrefs)();
    // Models. Defaults: nothing.
    void (*modelImpostorInit)();
    void (*modelImpostorShutdown)();
    void (*modelLoadEffects)(u32 fileId);
    // Sound. Defaults: nothing; SndPlay answers no sound (0).
    void (*sndSetWindow)(void *window);
    void (*sndSetMasterVolume)(float volume);
    void (*sndSetTypeVolume)(u32 type, float volume);
    void (*sndSetDetailLevel)(u32 level);
    void (*sndSetStereoOptimized)(u32 on);
    void (*sndSetHardware3dEnabled)(u32 on);
    void (*sndSetEaxEnabled)(u32 on);
    void (*sndSetGlobalFocus)(u32 on);
    void (*sndUpdate)();
    unsigned_ptr (*sndPlay)(u32 fileId, u32 flags);
    // Chat log, chat edit line and chat client. Defaults: nothing.
    void (*chatLogClear)();
    void (*chatLogResetLines)();
    void (*chatLogHold)();
    void (*chatLogSetLive)();
    void (*chatLogAdd)(const TextCoded *text, u32 channel);
    void (*chatEditRefresh)();
    void (*commCliWriteChannel)(u32 channel, const TextCoded *text);
    void (*commCliClearCache)();
    // Mission client. Defaults: not a game master, the default value, nothing, no address, no district
    // language (18), game type 0.
    u32 (*missionCliIsGameMaster)();
    u32 (*missionCliConfigGetValue)(const wchar *name, u32 defaultValue);
    void (*missionCliResetSession)();
    void (*missionCliResetChapterAccessMasks)();
    void (*missionCliGetLastAddress)(ExeAddr *address);
    void (*missionCliSetTextLanguage)(u32 language);
    void (*missionCliSetAudioLanguage)(u32 language);
    u32 (*missionCliGetDistrictLanguage)();
    u32 (*missionCliGetGameType)(u32 mapId, u32 flag);
    // Character and account clients. Defaults: an empty name, no unused amount.
    const wchar *(*charCliPlayerGetName)(u32 playerId);
    u32 (*accountCliFeatureGetUnused)(u32 feature);
    // Frames of the game screens. Defaults: none (null procedures: the frame is made without one, the
    // keys are not pushed), nothing.
    FrameProc uiGameProc;
    FrameProc uiRootKeysProc;
    FrameProc uiConnectWaitProc;
    void (*uiScreenPrepare)(u32 hideUi);
    void (*uiScreenCapture)();
    void (*dnStatSetEnabled)(u32 enabled);
    // Skill lists and their group states, beside what the skill texts ask (g_gmSkillClientSeam): the
    // character and mission clients and the skill tooltip. Defaults: no agent is a hero ((u32)-1), no
    // activated heroes, secondary profession 0, local player id 0, no skill tooltip (null).
    u32 (*charCliHeroIndexByAgent)(u32 agentId); // the hero index, or (u32)-1
    void (*charCliHeroEnum)(TArray<u32> *agentIds);
    u32 (*charCliAgentGetProfessionSecondary)(u32 agentId);
    u32 (*missionCliGetPlayerId)();
    FrameProc gmTipSkillProc;
    // Loading screen and network status icon: the mission client's game-server address, the map and its
    // preview. Defaults: no address (all zero), no map (0), the camera left as given, nothing.
    void (*missionCliGetServerAddress)(ExeAddr *address);
    u32 (*mapIsCreated)();
    void (*mapGetPreviewCamera)(float eye[3], float target[3]);
    void (*mapRenderPreview)(const float eye[3], const float target[3], const float up[3]);
    // Skill icon cache (the skill image's module fills these). Defaults: nothing.
    void (*gmApiSkillIconCacheAddRef)();
    void (*gmApiSkillIconCacheRelease)();
    void (*gmApiSkillIconCacheTrim)();
    void (*gmApiSkillIconCachePreload)(u32 count, const u32 *iconFileIds);
};
extern TSeam<UiHookProcs> g_uiHookSeam;

inline const UiHookProcs *UiHooks() {
    return g_uiHookSeam.Get();
}
