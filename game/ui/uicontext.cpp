/*
 * Owns the one interface context and takes the district-count cache and the game view's context
 * through the same create, reset and destroy steps. UiContextCreate has to run before UiContextSet
 * and UiContextGet, which assert the context; UiContextExists and UiContextDestroy also work
 * without one.
 */
#include "game/ui/uicontext.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/time.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {
UiContext *s_context;
} // namespace

void UiContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = NEWZERO(UiContext);
    s_context->startMinute = s_context->lastNoticeMinute = TimeGetMinutes();
    DistrictCountsCreate();
    g_uiGameViewSeam.Get()->gmContextCreate();
}

void UiContextDestroy() {
    if (!s_context) return;
    DistrictCountsDestroy();
    g_uiGameViewSeam.Get()->gmContextDestroy();
    delete s_context;
    s_context = nullptr;
}

void UiContextSet(const u32 account[4]) {
    ASSERTMSG(s_context, "s_context");
    // Setting the same account again leaves the cached counts and both minutes alone; a different
    // one resets them.
    if (!memcmp(s_context->account, account, sizeof(s_context->account))) return;
    DistrictCountsClear();
    g_uiGameViewSeam.Get()->gmContextReset();
    memcpy(s_context->account, account, sizeof(s_context->account));
    s_context->startMinute = s_context->lastNoticeMinute = TimeGetMinutes();
}

UiContext *UiContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

bool UiContextExists() {
    return s_context != nullptr;
}
