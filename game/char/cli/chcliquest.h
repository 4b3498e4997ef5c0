// The quest log (its records are called challenges), the active quest, the map markers, the explored-map
// bits (fog of war) with the decoder of their run-length image, the mission bit sets and the completion
// screens' reports, as the server's messages fill them.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct CharCliContext;
struct CharMarker;
struct CharPos;
struct ChCliApiRecvProcs;

// The explored map's limits: a side of at most this many cells, an image of at most this many bytes.
constexpr u32 CHAR_MAP_SIDE_MAX = 8192;
constexpr u32 CHAR_MAP_IMAGE_MAX = 16u << 20;
// Map markers and gate (completed quest) bits the server may name stay below these.
constexpr u32 CHAR_MARKER_ID_LIMIT = 4096;
constexpr u32 CHAR_GATE_ID_LIMIT = 65536;

struct CharQuestInfo {
    const wchar *name;
    const wchar *text;
    u32 flags;
};
struct CharQuestDescription {
    const wchar *description;
    const wchar *description2;
    const wchar *extraText;
    u32 value;
};

// The quest broadcasts' payload.
struct GameMsgQuest {
    u32 id;
    float x, y;
    u32 plane, word, mapId, flags;
};
// A completion screen's payload: entries of four words {4, first, second, third}.
struct GameMsgQuestComplete {
    u32 word0;
    u32 count;
    const u32 *entries;
    u32 extra[2];
};
struct GameMsgQuestMedal {
    const wchar *text;
    u32 count;
    const void *records; // completionEntryList's eight-word records
    u32 medal;
};
struct GameMsgQuestMission {
    u32 id, value;
    const wchar *text;
};
struct GameMsgCompassRange {
    u32 a, b, count;
    const i32 *points; // count {x, y} pairs
};

void CharCliQuestGetInfo(u32 challenge, CharQuestInfo *out); // the challenge must exist
bool CharCliQuestGetDescription(u32 challenge, CharQuestDescription *out);
bool CharCliQuestGetActive(u32 *challenge, CharPos *position, u32 *mapId);
i32 CharCliQuestEnum(u32 cursor); // -1 at the end
void CharCliQuestSetActive(u32 challenge);
void CharCliQuestClearActive();
void CharCliQuestSendLogAction(u32 challenge);
void CharCliQuestSendChallengeAction(u32 challenge);
const TArray<u32> *CharCliGetGateIds();

bool CharCliMarkerGet(u32 marker, CharMarker *out);
bool CharCliMarkerEnum(u32 *cursor, CharMarker *out);

const u32 *CharCliMapGetDims();
const TArray<u32> *CharCliMapGetBits();
void CharCliMapMarkSpan(u32 x, u32 y, u32 count);
void CharCliMapDecodeInit();
// The decoder itself: rows of `width` cells (a multiple of 32), `height` rows; bits receives width * height
// / 32 words. False (bits untouched) for dimensions past the limits.
bool CharMapDecode(const u8 *data, u32 bytes, u32 width, u32 height, TArray<u32> *bits);

u32 CharCliMissionGetStatus(u32 mission);
u32 CharCliMissionGetStatusHard(u32 mission);
const TArray<u32> *CharCliMissionsCompleted();
const TArray<u32> *CharCliMissionsBonus();
const TArray<u32> *CharCliMissionsCompletedHard();
const TArray<u32> *CharCliMissionsBonusHard();
const TArray<u32> *CharCliGetUnlockBits();

// Frees the quest log and the markers (context reset and destruction).
void CharCliQuestClearAll(CharCliContext *ctx);
// Puts the handlers into the character channel's table; the compass drawing's handler sits in the
// channel's own table.
void CharCliQuestMsgFill(ChCliApiRecvProcs *procs);
u32 (*CharCliQuestCompassRangeHandler())(const void *record, void *userParam);
