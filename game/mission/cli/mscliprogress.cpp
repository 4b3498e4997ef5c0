// The mission's objectives: up to 32 progress bars by id, filled by the client between server updates.
// The server adds an id only while its slot is free and changes or removes only ids it added; messages that
// break this are logged and change nothing.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msrecord.h"

#include <cstring>

namespace {

// The limit for both texts, in the add message and in the texts message alike.
constexpr u32 TEXT_CHARS = 122;

// An empty text is kept as null, so users of an objective's texts must expect null. Otherwise the
// copy belongs to the objective.
wchar *CopyText(const wchar *text) {
    return text[0] ? StrDup(text) : nullptr;
}

// Frees before it copies, so the arguments must not be the objective's own texts. A new objective
// must arrive with both pointers null.
void SetTexts(MissionObjective *objective, const wchar *text, const wchar *text2) {
    FREE(objective->text);
    FREE(objective->text2);
    objective->text = CopyText(text);
    objective->text2 = CopyText(text2);
}

// Does not unlink the objective: the caller has to take it out of both the slot array and the
// order list.
void Free(MissionObjective *objective) {
    FREE(objective->text);
    FREE(objective->text2);
    delete objective;
}

// The message word holds the float's bits, not a number to convert: 0x3F000000 becomes 0.5, where
// a cast would give 1056964608.
float AsFloat(u32 word) {
    float f;
    memcpy(&f, &word, 4);
    return f;
}

// The objective of a message's id; null (logged) when the id is out of range or has none.
MissionObjective *Existing(const char *operation, u32 id) {
    // Must precede the array read below, as the id comes straight from a message.
    if (id >= MISSION_OBJECTIVES) {
        LogPrintfA(2, "%s (objective %u): Invalid objective", operation, id);
        return nullptr;
    }
    MissionObjective *objective = MissionCliGetContext()->objectives[id];
    if (!objective) LogPrintfA(2, "%s (objective %u): Objective not found", operation, id);
    return objective;
}

// The value lives on this stack frame, so a handler has to copy the id rather than keep the
// pointer.
void Broadcast(u32 msg, u32 id) {
    UiMsgValue value = {id};
    FrameBroadcastMessage(msg, &value, nullptr);
}

} // namespace

// The slots and the order list point to the same objects, so they are freed through the list alone
// and the slots are just zeroed. No removal message is sent.
void MissionCliObjectivesClear(MissionCliContext *ctx) {
    for (u32 i = 0; i < ctx->objectiveOrder.Count(); ++i) Free(ctx->objectiveOrder[i]);
    ctx->objectiveOrder.Clear();
    memset(ctx->objectives, 0, sizeof(ctx->objectives));
}

u32 MissionCliOnObjectiveAdd(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *text = r.Str(TEXT_CHARS), *text2 = r.Str(TEXT_CHARS);
    // The low byte is taken as signed: 0xFF becomes -1, 0x7F stays 127.
    i32 value = (i32)(i8)(u8)r.U32();
    float rate = AsFloat(r.U32()), position = AsFloat(r.U32());
    u32 a = r.U32(), b = r.U32();
    MissionCliContext *ctx = MissionCliGetContext();
    // The range test guards the slot read. Replacing a taken slot would leave the old objective in
    // the order list with no id leading to it.
    if (id >= MISSION_OBJECTIVES || ctx->objectives[id]) {
        LogPrintfA(2, "MissionCliObjectiveAdd (objective %u): %s", id,
                   id >= MISSION_OBJECTIVES ? "Invalid objective" : "Objective already exists");
        return 1;
    }
    // Zeroed memory gives SetTexts null pointers to free.
    auto *objective = NEWZERO(MissionObjective){};
    objective->id = id;
    objective->value = value;
    objective->rate = rate;
    objective->position = position;
    objective->a = a;
    objective->b = b;
    SetTexts(objective, text, text2);
    ctx->objectives[id] = objective;
    ctx->objectiveOrder.Add(objective);
    // Sent last, so that a handler can already fetch the complete objective with
    // MissionCliProgressGet.
    Broadcast(UI_MSG_MISSION_OBJECTIVE_ADDED, id);
    return 1;
}

u32 MissionCliOnObjectiveRemove(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    MissionObjective *objective = Existing("MissionCliObjectiveRemove", id);
    if (!objective) return 1;
    // Sent while the objective is still registered, so a handler can read it one last time.
    // Unlinking and freeing follow.
    Broadcast(UI_MSG_OBJECTIVE_REMOVED, id);
    MissionCliContext *ctx = MissionCliGetContext();
    for (u32 i = 0; i < ctx->objectiveOrder.Count(); ++i)
        if (ctx->objectiveOrder[i] == objective) {
            // Keeps the remaining objectives in the order they were added. Each is listed once, so
            // the search ends here.
            ctx->objectiveOrder.DeleteOrdered(i);
            break;
        }
    ctx->objectives[id] = nullptr;
    Free(objective);
    return 1;
}

// Replaces the numbers and leaves the texts alone. The position is stored as sent; the next
// advance brings it into range.
u32 MissionCliOnObjectiveChange(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    i32 value = (i32)(i8)(u8)r.U32();
    float rate = AsFloat(r.U32()), position = AsFloat(r.U32());
    u32 a = r.U32(), b = r.U32();
    MissionObjective *objective = Existing("MissionCliObjectiveChange", id);
    if (!objective) return 1;
    objective->value = value;
    objective->rate = rate;
    objective->position = position;
    objective->a = a;
    objective->b = b;
    Broadcast(UI_MSG_OBJECTIVE_UPDATED, id);
    return 1;
}

// Replaces both texts at once; an empty one becomes null, so a message cannot change one and keep
// the other unless it repeats it.
u32 MissionCliOnObjectiveTexts(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *text = r.Str(TEXT_CHARS), *text2 = r.Str(TEXT_CHARS);
    MissionObjective *objective = Existing("MissionCliObjectiveTexts", id);
    if (!objective) return 1;
    SetTexts(objective, text, text2);
    Broadcast(UI_MSG_OBJECTIVE_UPDATED, id);
    return 1;
}

void MissionCliProgressAdvance(float seconds) {
    MissionCliContext *ctx = MissionCliGetContext();
    for (u32 i = 0; i < ctx->objectiveOrder.Count(); ++i) {
        MissionObjective *objective = ctx->objectiveOrder[i];
        // The rate is per second: 0.25 at rate 0.1 becomes 0.45 after 2 seconds. A negative rate
        // runs down to 0. No message is sent, so displays have to poll.
        float position = objective->position + seconds * objective->rate;
        // Also keeps a position the server sent outside the range (or not a number) within it.
        objective->position = position >= 1.0f ? 1.0f : position > 0.0f ? position : 0.0f;
    }
}

// The output is zeroed even when the id has no objective. The texts are borrowed and hold until
// the objective's texts change or it is removed. A value of -1 comes out as 0xFFFFFFFF.
bool MissionCliProgressGet(u32 id, MissionCliProgress *progress) {
    memset(progress, 0, sizeof(*progress));
    const MissionObjective *objective =
        id < MISSION_OBJECTIVES ? MissionCliGetContext()->objectives[id] : nullptr;
    if (!objective) return false;
    *progress = {objective->id,   objective->text,     objective->text2, (u32)objective->value,
                 objective->rate, objective->position, objective->a,     objective->b};
    return true;
}
