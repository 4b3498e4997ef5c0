// The character client's reports of what happens to the character and item agents, as the agent view
// (game/agentview) turns them into animation, effects, numbers over heads and mannequins. The agent view sits
// above the clients and is not built yet: every member's default does nothing (there is no view), the
// queries answer "no view" and a data word of 0. The agent view registers this table from its own
// registration call. Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameAvCharProcs {
    bool (*avCharHasView)(u32 agentId);  // whether the agent has a character view
    u32 (*avCharGetDataWord)(u32 agentId); // the view's data word
    void (*avCharSetBaseModifier)(u32 agentId, float base, float modifier);
    void (*avCharSetByteValue)(u32 agentId, u32 value);
    // Mannequins: the byte, three values, then arrays of four words, five shorts and five bytes.
    void (*avMannequinSet)(u32 index, const u32 values[3], const u32 words[4], const u32 shorts[5],
                           const u32 bytes[5]);
    void (*avMannequinClear)(u32 index);
    void (*avMannequinPlace)(u32 index, const float position[3], u32 a, u32 b);
    // A reaction of code 10 placed at a world position {x, y, plane}.
    void (*avQueueWorldReaction)(float x, float y, u32 plane, u32 a, u32 b, u32 c, u32 d);
    // Timed actions and reactions of a character view: the code and up to three further values (0 when
    // the code takes fewer); the positioned action of code 11; an action and a reaction with a float value.
    void (*avCharQueueAction)(u32 agentId, u32 code, u32 a, u32 b, u32 c);
    void (*avCharQueueActionAt)(u32 agentId, u32 code, float x, float y, u32 plane, float value, u32 a, u32 b);
    void (*avCharQueueActionValue)(u32 agentId, u32 code, float value);
    void (*avCharQueueReaction)(u32 agentId, u32 code, u32 a, u32 b);
    void (*avCharQueueReactionValue)(u32 agentId, u32 code, float value);
    void (*avItemQueueAction)(u32 agentId, float x, float y, u32 plane, float value, u32 a, u32 b);
    void (*avItemSetPair)(u32 agentId, u32 a, u32 b);
    // Broadcasts UI_MSG_AGENT_PROFESSIONS_CHANGED.
    void (*avCharSetProfessions)(u32 agentId, u32 primary, u32 secondary);
    void (*avPlayCharSound)(u32 agentId, const wchar *path, u32 flags);
    void (*avCharSetClassWord)(u32 agentId, u32 classWord);
    void (*avCharClearClassWord)(u32 agentId);
    // Both broadcast UI_MSG_AGENT_STATUS_FLAGS.
    void (*avCharSetStatusFlags)(u32 agentId, u32 flags);
    void (*avCharSetStatusFlags2)(u32 agentId, u32 flags);
    void (*avCharRefreshParts)(u32 agentId);
    void (*avCharSetAura)(u32 agentId, u32 aura, u32 on);
    void (*avCharPlayNpcSound)(u32 agentId, u32 value);
    void (*avCharStopNpcSound)(u32 agentId);
    void (*avCharMarkNextAction)(u32 agentId);
    void (*avCharSetWordA)(u32 agentId, u32 value);
    void (*avCharSetWordB)(u32 agentId, u32 value);
    void (*avCharSetWordC)(u32 agentId, u32 value);
    void (*avCharSetDataWord)(u32 agentId, u32 value);
    void (*avCharSetValueA)(u32 agentId, u32 index, float value);
    void (*avCharSetValueB)(u32 agentId, u32 index, float value);
    void (*avCharSetValueC)(u32 agentId, u32 index, float value);
    void (*avCharSetLevel)(u32 agentId, u32 level); // broadcasts UI_MSG_AGENT_LEVEL_CHANGED
    void (*avCharLevelUp)(u32 agentId, u32 level);
    void (*avCharQueueValueChange)(u32 agentId, u32 a, float value, u32 pending, u32 kind);
    void (*avCharQueueValueChange2)(u32 agentId, u32 a, u32 b, float value, u32 pending, u32 kind);
    void (*avCharSetPart)(u32 agentId, u32 part, u32 itemId);
    void (*avCharClearPart)(u32 agentId, u32 part);
    // The observer's view: centred on a map marker; the target the user picked by hand (0: none).
    void (*avSetViewMarker)(u32 marker);
    void (*avSelectAgent)(u32 agentId); // 0: none
    // The agent's pending character data back to its defaults; the combo state shown on a target.
    void (*avCharDataReset)(u32 agentId);
    void (*avCharSetComboState)(u32 agentId, u32 value);
    u32 (*avGetManualTarget)();
};
extern TSeam<GameAvCharProcs> g_gameAvCharSeam;
