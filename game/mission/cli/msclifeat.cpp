// Feat sets: the achievement lists of the feats board. The client asks for a set, the server answers one
// message per feat and closes the set; a completed set is kept and answered from the table for a minute.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msrecord.h"

#include <cstring>
#include <new>

namespace {

// Feats are gathered into sets that the context keeps in one array sorted by key, where group 2
// and set 5 give the key 0x00020005. MissionCliFeatRequest either announces a recently completed
// set or sends message 139. The answers arrive through MissionCliOnFeat, which creates the set if
// needed and fills it by index, and MissionCliOnFeatComplete then stamps the time and broadcasts
// the change. A feat that arrives for a completed set empties it first, so two listings do not
// mix.
u32 KeyOf(u32 group, u32 set) {
    return (group & 0xFFFF) << 16 | (set & 0xFF);
}

// The set of a key (null when absent); *at receives where it is or would go.
MissionFeatSet *Find(MissionCliContext *ctx, u32 key, u32 *at) {
    TArray<MissionFeatSet *> &sets = ctx->featSets;
    u32 lo = 0, hi = sets.Count();
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        // The search ends on the first key that is not smaller: for 25 among 10, 20 and 30 it ends
        // at 2, where an insertion keeps the order.
        if (sets[mid]->key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (at) *at = lo;
    return lo < sets.Count() && sets[lo]->key == key ? sets[lo] : nullptr;
}

void FreeFeats(MissionFeatSet *set) {
    for (u32 i = 0; i < set->feats.Count(); ++i) FREE(set->feats[i]);
    set->feats.Clear();
}

void Changed(u32 group, u32 set) {
    UiMsgFeatChanged msg = {group, set};
    FrameBroadcastMessage(UI_MSG_FEAT_CHANGED, &msg, nullptr);
}

// One feat and its texts in one block: the record, then the text and the extra texts, each terminated.
MissionCliFeat *MakeFeat(u32 group, u32 value, u32 set, u32 index, u32 value2, const wchar *text,
                         u32 extraCount, const wchar *const *extra) {
    // Each text counts its terminator: "ab" with one extra text "xyz" needs 3 + 4 = 7 characters.
    u32 chars = StrLen(text) + 1;
    for (u32 i = 0; i < extraCount; ++i) chars += StrLen(extra[i]) + 1;
    // The texts lie behind the record in the same block, so one FREE of the feat releases them
    // all; they must not be freed on their own.
    void *block = ALLOCZERO(sizeof(MissionCliFeat) + chars * sizeof(wchar));
    auto *feat = new (block) MissionCliFeat{group, value, set, index, value2, nullptr, extraCount, {}};
    wchar *at = (wchar *)(feat + 1);
    feat->text = at;
    at += StrCopyLen(at, text, chars) + 1;
    for (u32 i = 0; i < extraCount; ++i) {
        feat->extra[i] = at;
        at += StrCopyLen(at, extra[i], chars) + 1;
    }
    return feat;
}

} // namespace

void MissionCliFeatsClear(MissionCliContext *ctx) {
    for (u32 i = 0; i < ctx->featSets.Count(); ++i) {
        // The array holds plain pointers, so the feats have to be freed before their set is
        // deleted.
        FreeFeats(ctx->featSets[i]);
        delete ctx->featSets[i];
    }
    ctx->featSets.Clear();
}

u32 MissionCliOnFeat(const void *record, void *) {
    MsRecord r(record);
    u32 group = r.U32(), set = r.U32(), index = r.U32(), value = r.U32(), value2 = r.U32();
    const wchar *text = r.Str(MISSION_FEAT_TEXT_CHARS);
    u32 extraCount = r.U32();
    // The count is capped before the loop, since the local array has room for eight texts only.
    if (extraCount > MISSION_FEAT_EXTRA_TEXTS) extraCount = MISSION_FEAT_EXTRA_TEXTS;
    const wchar *extra[MISSION_FEAT_EXTRA_TEXTS];
    for (u32 i = 0; i < extraCount; ++i) extra[i] = r.Str(MISSION_FEAT_EXTRA_CHARS);
    MissionCliContext *ctx = MissionCliGetContext();
    u32 key = KeyOf(group, set), at;
    MissionFeatSet *entry = Find(ctx, key, &at);
    if (!entry) {
        if (ctx->featSets.Count() >= MISSION_TOURNAMENT_LIMIT) {
            LogPrintfA(2, "MissionCliFeatAdd (group %u, set %u): Too many feat sets", group, set);
            return 1;
        }
        entry = NEW(MissionFeatSet)();
        entry->key = key;
        entry->group = group;
        entry->set = set;
        entry->completed = 0;
        entry->complete = false;
        // Find left the insertion place in at, and nothing has changed the array since, so the
        // order that its search relies on is kept.
        ctx->featSets.Insert(entry, at);
    }
    if (entry->complete) {
        // A new listing begins.
        FreeFeats(entry);
        entry->complete = false;
    }
    u32 count = entry->feats.Count();
    if (index >= count) {
        entry->feats.SetCount(index + 1);
        // Feats may arrive with gaps: index 5 in a set of 2 makes 6 slots and zeroes slots 2 to 5.
        // The zeroes matter because the slot is freed just below and readers take null as an empty
        // index.
        entry->feats.ZeroRange(count, index + 1 - count);
    }
    FREE(entry->feats[index]);
    entry->feats[index] = MakeFeat(group, value, set, index, value2, text, extraCount, extra);
    return 1;
}

u32 MissionCliOnFeatComplete(const void *record, void *) {
    MsRecord r(record);
    u32 group = r.U32(), set = r.U32();
    MissionFeatSet *entry = Find(MissionCliGetContext(), KeyOf(group, set), nullptr);
    if (!entry) return 1;
    // A set that is still complete here received no feat since its last completion, so the new
    // listing is empty and the old feats go.
    if (entry->complete) FreeFeats(entry);
    entry->complete = true;
    entry->completed = TimeGetMs();
    Changed(group, set);
    return 1;
}

void MissionCliFeatRequest(u32 group, u32 set) {
    const MissionFeatSet *entry = Find(MissionCliGetContext(), KeyOf(group, set), nullptr);
    // A time of 0 means never completed. A set completed at 100000 is answered from the table at
    // 150000, but asked for again at 160000.
    if (entry && entry->completed && TimeGetMs() - entry->completed < MISSION_FEAT_KEEP_MS) {
        Changed(group, set);
        return;
    }
    MsRecordWriter request(139);
    request.U32(group).U32(set);
    MissionCliSend(request.Size(), request.Data());
}

const MissionCliFeat *MissionCliFeatGet(u32 group, u32 set, u32 index) {
    const MissionFeatSet *entry = Find(MissionCliGetContext(), KeyOf(group, set), nullptr);
    // The pointer belongs to the set and ends when that feat is replaced or the set is emptied.
    return entry && index < entry->feats.Count() ? entry->feats[index] : nullptr;
}
