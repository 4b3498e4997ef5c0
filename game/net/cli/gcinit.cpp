// The account client's start and stop, and its place among the game start's hooks.
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/gr/grperf.h"
#include "game/main/mainhooks.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcint.h"
#include "game/param/param.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggame.h"

u32 GcInit(u32 filePort) {
    GcSetEventContext(EventContextGetActive(), MsgQueueCreate(16));
    u32 accessDenied = 0;
    bool ready = GcPortalLoad(ParamGetString(PARAM_STRING_PORTAL), &accessDenied);
    if (accessDenied) return 0;
    if (!ready) LogPrintfA(1, "Portal initialize failed = %u", (u32)ready);
    ParamSetFlag(PARAM_FLAG_FQDN, ParamGetFlag(PARAM_FLAG_NOFQDN) ? 0 : 1);
    GcAuthRegister();
    // The game clients' tables and the command channel's share the game channel (GcShutdown drops it).
    MsgGameTablesRegister();
    GcGameRegister();
    GcConnInit(filePort);
    GcSrvRegister();
    ExeAddr remembered;
    GcConnGetRemembered(&remembered);
    GcConnStart(0, remembered);
    return 1;
}

void GcShutdown() {
    GcDestroyRequests();
    MsgQueue *queue = GcGetMsgQueue();
    if (queue) MsgQueueFlush(queue);
    GcConnShutdown();
    GcPortalStartCleanup();
    GcSrvCloseAll();
    GcConnWait();
    GcSrvUnregister();
    GcAuthUnregister();
    GcGameUnregister();
    GcPortalUnload();
    GcSetEventContext(nullptr, nullptr);
    MsgQueueDestroy(queue);
}

void GcRegister() {
    static const MainGcProcs s_procs = {
        GcConnSetAuthServer, // gcSetAuthServer
        GcInit,              // gcInit
        GcShutdown,          // gcShutdown
    };
    g_mainGcSeam.Register(&s_procs);
    // The game server's frame-rate query reads the renderer's counters.
    static const GcPerfProcs s_perf = {GrPerfGetCounter};
    g_gcPerfSeam.Register(&s_perf);
}
