/*
 * Keeps a linked list of query records, searched by map id and key. UiDistrictCountsQuery adds the
 * record and sends the request; the answer comes later as an application event, where OnAppEvent
 * fills the record and broadcasts UI_MSG_DISTRICT_COUNTS so that frames can read it with
 * UiDistrictCountsGet. DistrictCountsCreate has to come before the query and read calls, which
 * assert the context, while clear, prune and destroy accept a missing one.
 */
#include "game/ui/uidistrictcountscontext.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/const/constmissioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace DistrictCounts {
struct Context {
    QueryRecord *head;
    QueryRecord *tail;
};
Context *s_context;
} // namespace DistrictCounts

using namespace DistrictCounts;

namespace {

constexpr u32 NEVER_ANSWERED = 0xFFFFFFFF;
// An answer younger than this is not asked for again; one older than the state limit counts as stale.
constexpr u32 REQUERY_MS = 31000;
// Used as STALE_MS + 1, so an answer turns stale at 31000 ms, the same age at which
// UiDistrictCountsQuery asks again.
constexpr u32 STALE_MS = 30999;
constexpr u32 PRUNE_MS = 300999;

QueryRecord *Find(u32 mapId, u32 key) {
    for (QueryRecord *r = s_context->head; r; r = r->next) {
        if (r->mapId == mapId && r->key == key) return r;
    }
    return nullptr;
}

bool AnsweredWithin(const QueryRecord *r, u32 ms) {
    return r->lastAnswerMs != NEVER_ANSWERED && TimeGetMs() - r->lastAnswerMs < ms;
}

void FreeAll() {
    for (QueryRecord *r = s_context->head; r;) {
        QueryRecord *next = r->next;
        delete r;
        r = next;
    }
    s_context->head = s_context->tail = nullptr;
}

// Application events of the account client: {code, source, bytes} and the completion record.
void OnAppEvent(const EventInfo *info, const void *data) {
    if (!s_context || info->bytes < 3 * sizeof(u32)) return;
    u32 head[3];
    memcpy(head, data, sizeof(head));
    if (head[0] != GC_EVENT_DISTRICT_COUNTS) return;
    GcDistrictCountsResult result;
    // Cannot underflow: the first check has already required the 12 bytes of the head.
    if (info->bytes - sizeof(head) < sizeof(result)) return;
    memcpy(&result, (const u8 *)data + sizeof(head), sizeof(result));
    if (result.error) return;
    QueryRecord *r = Find(result.mapId, result.key);
    // A clear or prune may have freed the record while the request was under way; the late answer
    // is dropped.
    if (!r) return;
    memcpy(r->districtCounts, result.counts, sizeof(r->districtCounts));
    r->hasData = true;
    r->requestPending = false;
    r->lastAnswerMs = TimeGetMs();
    UiMsgDistrictCounts msg{result.mapId, result.key};
    // Sent after the record is filled, so a receiver that reads the counts during the broadcast
    // gets the new ones.
    FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, &msg, nullptr);
}

} // namespace

void DistrictCountsCreate() {
    ASSERTMSG(!s_context, "!DistrictCounts::s_context");
    s_context = NEWZERO(Context);
    EventRegisterHandler(EVENT_APP, OnAppEvent, 0);
}

void DistrictCountsDestroy() {
    if (!s_context) return;
    EventUnregisterHandler(EVENT_APP, OnAppEvent);
    FreeAll();
    delete s_context;
    s_context = nullptr;
}

void DistrictCountsClear() {
    if (s_context) FreeAll();
}

void DistrictCountsPrune() {
    if (!s_context) return;
    QueryRecord *prev = nullptr;
    for (QueryRecord *r = s_context->head; r;) {
        QueryRecord *next = r->next;
        // Drops answers aged 301000 ms or more, and also records without a first answer, for which
        // AnsweredWithin is false.
        if (!AnsweredWithin(r, PRUNE_MS + 1)) {
            if (prev)
                prev->next = next;
            else
                s_context->head = next;
            // The tail must step back, to null when the list empties, because
            // UiDistrictCountsQuery appends through it.
            if (s_context->tail == r) s_context->tail = prev;
            delete r;
        } else {
            prev = r;
        }
        r = next;
    }
}

void UiDistrictCountsQuery(u32 mapId, u32 key) {
    ASSERTMSG(s_context, "DistrictCounts::s_context");
    QueryRecord *r = Find(mapId, key);
    if (!r) {
        r = NEWZERO(QueryRecord);
        r->mapId = mapId;
        r->key = key;
        r->lastAnswerMs = NEVER_ANSWERED;
        if (s_context->tail)
            s_context->tail->next = r;
        else
            s_context->head = r;
        s_context->tail = r;
    }
    if (r->requestPending || (r->hasData && AnsweredWithin(r, REQUERY_MS))) return;
    if (!GcHasCurrentCharacter()) GcLogin(nullptr, nullptr, nullptr);
    GcRequestDistrictCounts(g_missionCliSeam.Get()->missionCliGetGameType(mapId, 0), mapId, key);
    r->requestPending = true;
}

// Returns 0 without a record, 1 while the first answer is awaited or the last is fresh, 2 when it
// is stale. State 1 therefore does not promise counts.
u32 UiDistrictCountsGetState(u32 mapId, u32 key) {
    ASSERTMSG(s_context, "DistrictCounts::s_context");
    const QueryRecord *r = Find(mapId, key);
    if (!r) return 0;
    if (r->lastAnswerMs == NEVER_ANSWERED || AnsweredWithin(r, STALE_MS + 1)) return 1;
    return 2;
}

// The pair must have been queried first, and a clear or prune takes its record away again.
u32 UiDistrictCountsGet(u32 mapId, u32 key, u32 language) {
    ASSERTMSG(s_context, "DistrictCounts::s_context");
    const QueryRecord *r = Find(mapId, key);
    ASSERTMSG(r, "queryRecord");
    // District languages 11..17 come from servers and have no count.
    if (language >= DISTRICT_COUNTS) return 0;
    return r->districtCounts[language];
}
