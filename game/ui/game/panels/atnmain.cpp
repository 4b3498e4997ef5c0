// The automated tournament window: its two pages, the 5-second poll of the shown instance, and the
// instances remembered per tournament in the game UI context.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/pref/prconst.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/uimsg.h"

#include <map>

namespace {

// Null until AtnContextCreate and again after AtnContextDestroy. AtnContextGet asserts on null,
// while AtnContextReset accepts it.
AtnContext *s_context;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

void *Value(unsigned_ptr value) {
    return (void *)value;
}

// One per window frame: allocated on FRAME_MSG_CREATE, kept in the frame's parameter slot, deleted
// on FRAME_MSG_DESTROY. Both ids are 0 until a tournament is first shown and keep their last
// values when the list comes back.
struct Window {
    u32 frameId;
    u32 instanceId;
    u32 tournId;
    u32 mode;
};

u32 Page(const Window *w) {
    return FrameGetChild(w->frameId, ATN_CHILD_TOURNAMENT_PAGE);
}
u32 List(const Window *w) {
    return FrameGetChild(w->frameId, ATN_CHILD_LIST_PAGE);
}

// Killing first means every refresh starts the wait anew, so a poll comes a full period after the
// latest one.
void RestartTimer(const Window *w) {
    FrameTimerKill(w->frameId, ATN_TIMER_REFRESH);
    FrameTimerSet(w->frameId, ATN_TIMER_REFRESH, ATN_REFRESH_SECONDS);
}

// Does nothing in list mode. In tournament mode both ids must be set, so ShowTournament selects an
// instance before it calls this.
void RequestParties(const Window *w) {
    if (w->mode != ATN_MODE_TOURNAMENT) return;
    ASSERTMSG(w->tournId, "m_tournId");
    ASSERTMSG(w->instanceId, "m_instanceId");
    Mission().missionCliTournamentRequestStage(w->tournId, w->instanceId);
}

// A tournament gone makes the page close the window: every step that sends to a page checks that the window
// is still there (false: it is gone, and the instance with it).
bool RefreshShown(const Window *w) {
    // Copied because sending can destroy the window, which deletes w; the final check may not read
    // through it.
    const u32 frame = w->frameId;
    if (w->mode == ATN_MODE_TOURNAMENT) {
        FrameSendMessage(Page(w), ATN_PAGE_MSG_CHANGED, nullptr, nullptr);
    } else if (w->mode == ATN_MODE_LIST) {
        FrameSendMessage(List(w), ATN_LIST_MSG_REBUILD, nullptr, nullptr);
        // The rebuild may already have closed the window, and List(w) would then read a deleted w.
        if (FrameIsValid(frame)) FrameSendMessage(List(w), ATN_LIST_MSG_MARK, nullptr, nullptr);
    }
    return FrameIsValid(frame);
}

bool RefreshPage(const Window *w) {
    const u32 frame = w->frameId;
    if (w->mode == ATN_MODE_TOURNAMENT) FrameSendMessage(Page(w), ATN_PAGE_MSG_REFRESH, nullptr, nullptr);
    return FrameIsValid(frame);
}

void ShowPages(const Window *w) {
    const bool tournament = w->mode == ATN_MODE_TOURNAMENT;
    FrameShow(Page(w), tournament ? 1 : 0);
    FrameShow(List(w), tournament ? 0 : 1);
}

// The mode changes first because the calls below act on it: RequestParties then asks for nothing
// and RefreshShown rebuilds the list.
void SwitchToList(Window *w) {
    w->mode = ATN_MODE_LIST;
    ShowPages(w);
    RequestParties(w);
    if (RefreshShown(w)) RestartTimer(w);
}

// Instance 0 means "choose one": the remembered instance, else the entry type, else 1. With an
// instanceCount of 3 and a remembered 5, the 5 is dropped; an entry type of 2 gives 2, and one of
// 0 gives 1.
void SelectInstance(Window *w, u32 instance) {
    const MissionCliTournament *tourn = Mission().missionCliTournamentGet(w->tournId);
    if (!instance) {
        instance = AtnContextGetInstance(w->tournId);
        // A remembered instance past the tournament's count (or a tournament gone) falls back.
        if (!instance || !tourn || instance > tourn->instanceCount) {
            instance = Mission().missionCliTournamentGetEntryType(w->tournId);
            if (!instance) instance = 1;
        }
    }
    // A fallback is remembered too, so the next opening with instance 0 starts from it.
    AtnContextSetInstance(w->tournId, instance);
    w->instanceId = instance;
    FrameSendMessage(Page(w), ATN_PAGE_MSG_INSTANCE, Value(w->instanceId), nullptr);
    FrameSendMessage(Page(w), ATN_PAGE_MSG_SORT, Value(PrefGetValue(PrefValue::AutoTournPartySort)), nullptr);
}

// A tournId of 0 shows the list and leaves the stored ids alone. An instance of 0 lets
// SelectInstance choose.
void ShowTournament(Window *w, u32 tournId, u32 instance) {
    if (tournId) {
        w->tournId = tournId;
        FrameSendMessage(Page(w), ATN_PAGE_MSG_TOURNAMENT, Value(tournId), nullptr);
        SelectInstance(w, instance);
        w->mode = ATN_MODE_TOURNAMENT;
    } else {
        w->mode = ATN_MODE_LIST;
    }
    ShowPages(w);
    RequestParties(w);
    // The short circuit matters: once RefreshShown returns false, w is deleted and neither
    // RefreshPage nor RestartTimer may touch it.
    if (RefreshShown(w) && RefreshPage(w)) RestartTimer(w);
}

// Both pages are created up front and later only shown or hidden. The title is the agent's name if
// that agent exists and has one, otherwise the standard text.
void Create(Window *w, const u32 *agent) {
    const u32 frame = w->frameId;
    FrameCreate(frame, 0, ATN_CHILD_LIST_PAGE, AtnListPageProc, nullptr, nullptr);
    FrameCreate(frame, 0, ATN_CHILD_TOURNAMENT_PAGE, AtnViewPartiesProc, nullptr, nullptr);
    const wchar *name = nullptr;
    if (agent && *agent && AgentExists(*agent)) name = g_gameCharCliSeam.Get()->charCliAgentGetName(*agent);
    FrameSetTitle(frame, name ? name : TextEncodeId(ATN_TEXT_TITLE));
    FrameRegisterMessage(frame, UI_MSG_PARTY_BATTLE_CHANGED);
    FrameRegisterMessage(frame, UI_MSG_TOURNAMENT_CHANGED);
    FrameRegisterMessage(frame, UI_MSG_TOURNAMENT_LIST);
    FrameRegisterMessage(frame, UI_MSG_MISSION_STATUS_TOURN);
    // Paired with the 0 broadcast on destruction.
    UiMsgValue on{1};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_STATUS, &on, nullptr);
    if (FrameIsValid(frame)) SwitchToList(w);
}

// The same id means different things per page: 6 returns to the list when the tournament page
// sends it, but closes the window when the list page does.
void Notify(Window *w, const FrameNotifyData &n) {
    if (n.childCode == ATN_CHILD_TOURNAMENT_PAGE) {
        switch (n.notifyId) {
        case 6: SwitchToList(w); return;
        case 7: FrameClose(w->frameId); return;
        // Same tournament, other instance: value1 is the instance, and 0 falls back to the
        // remembered one.
        case 8: ShowTournament(w, w->tournId, n.value1); return;
        case 9:
            FrameSendMessage(Page(w), ATN_PAGE_MSG_SORT, Value(n.value1), nullptr);
            if (RefreshPage(w)) RestartTimer(w);
            return;
        }
    } else if (n.childCode == ATN_CHILD_LIST_PAGE) {
        if (n.notifyId == 6)
            FrameClose(w->frameId);
        else if (n.notifyId == 7)
            ShowTournament(w, n.value1, 0);
    }
}

} // namespace

void AtnContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new AtnContext;
}

void AtnContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void AtnContextReset() {
    if (s_context) s_context->instances.clear();
}

AtnContext *AtnContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

// Returns 0 when nothing is remembered. It uses find because operator[] would insert an entry for
// every tournament asked about.
u32 AtnContextGetInstance(u32 tournamentId) {
    const std::map<u32, u32> &instances = AtnContextGet()->instances;
    auto it = instances.find(tournamentId);
    return it != instances.end() ? it->second : 0;
}

void AtnContextSetInstance(u32 tournamentId, u32 instance) {
    AtnContextGet()->instances[tournamentId] = instance;
}

// The state starts as zeros, which is what the caller gets if the frame does not answer the query.
AtnWindowState AtnMainGetState(u32 frameId) {
    AtnWindowState state{0, 0, 0};
    FrameSendMessage(frameId, FRAME_MSG_EX + 0x7fff, nullptr, &state);
    return state;
}

// For any other preference both outputs stay untouched, so the caller must initialise them.
void AtnGetImageList(u32 pref, const PrefMapping **table, u32 *count) {
    static const PrefMapping s_sort[2] = {{1, 0}, {0, 1}};
    if (pref != PrefValue::AutoTournPartySort) return;
    *table = s_sort;
    *count = 2;
}

// Cases that break go on to FrameDefProc; those that return 0 end here.
i32 AtnMainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Window *w = hdr.param ? (Window *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Stored before Create runs, so messages arriving during creation already find their
        // Window.
        w = new Window{hdr.frameId, 0, 0, ATN_MODE_CREATED};
        *hdr.param = w;
        // The create data points to a pointer to the agent id, hence the double indirection;
        // either level may be null.
        const u32 *agent = data ? (const u32 *)*(void *const *)data : nullptr;
        Create(w, agent);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        delete w;
        *hdr.param = nullptr;
        UiMsgValue off{0};
        FrameBroadcastMessage(UI_MSG_TOURNAMENT_STATUS, &off, nullptr);
        break;
    }
    case FRAME_MSG_EX + 0x7fff:
        if (out) *(AtnWindowState *)out = {w->mode, w->tournId, w->instanceId};
        return 0;
    case ATN_MSG_SHOW_BATTLE: {
        const u32 *id = (const u32 *)data;
        // Taken from the header because ShowTournament may end with w deleted.
        const u32 frame = hdr.frameId;
        ShowTournament(w, id ? *id : 0, 0);
        if (FrameIsValid(frame)) FrameSendMessage(Page(w), ATN_PAGE_MSG_SHOW_BACK, Value(0), nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: Notify(w, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code != ATN_TIMER_REFRESH) break;
        // Only asks for new data; the page is redrawn when UI_MSG_TOURNAMENT_LIST arrives.
        RequestParties(w);
        RestartTimer(w);
        return 0;
    case UI_MSG_PARTY_BATTLE_CHANGED:
        if (w->mode == ATN_MODE_LIST) FrameSendMessage(List(w), ATN_LIST_MSG_MARK, nullptr, nullptr);
        return 0;
    case UI_MSG_TOURNAMENT_CHANGED:
        if (RefreshShown(w) && RefreshPage(w)) RestartTimer(w);
        return 0;
    case UI_MSG_TOURNAMENT_LIST: {
        const UiMsgTournamentList *list = (const UiMsgTournamentList *)data;
        // Drops lists for another tournament or instance: after switching from instance 1 to 2, a
        // late list for stage 1 does not refresh the page.
        if (!list || list->tournament != w->tournId || list->stage != w->instanceId) return 0;
        if (RefreshPage(w)) RestartTimer(w);
        return 0;
    }
    case UI_MSG_MISSION_STATUS_TOURN:
        ASSERTMSG(out, "isShown");
        *(u32 *)out = 1;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The hidden page is sized as well, so ShowPages can swap them without a new layout.
        FrameSetPosition(Page(w), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameSetPosition(List(w), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

void AtnPanelsRegister() {
    GmViewPanelAdd(GmViewSubContext<AtnContextCreate, AtnContextReset, AtnContextDestroy>::Chain);
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->atnMainProc = AtnMainProc;
        procs->featBoardProc = FeatBoardProc;
    });
}
