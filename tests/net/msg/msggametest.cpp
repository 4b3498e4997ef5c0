/*
 * Routes the receive hooks of all game modules into one test procedure, telling it which hook was
 * called by a number. Macros over the hook list give each member its own small function and name;
 * HookAll fills and registers them, and UnhookAll takes them out again. It also holds a small
 * command table, registered on the game channel beside the module tables, whose handlers share one
 * further hook number. The lookups by id search both sets.
 */
#include "tests/net/msg/msggametest.h"

#include "net/msg/msgchannel.h"
#include "net/msg/msggamerecv.h"

namespace msggametest {

namespace {

// Set for as long as the hooks are registered. The module hooks call it without a check, so they
// must not be called outside that time; Command checks it.
HookProc s_proc;

// The hooks are counted from the first __COUNTER__ use in this file.
constexpr int kFirstHook = __COUNTER__ + 1;

// A hook is not told its own number, so each gets a separate function with the number built in.
// The first has N equal to kFirstHook and reports 0.
template <int N> u32 Hook(const void *record, void *userParam) {
    return s_proc(N - kFirstHook, record, userParam);
}

#define COUNT_HOOK(procs, seam, member, module) +1
// Each list entry expands to +1, so the sum is the number of hooks, known at compile time.
constexpr u32 kHookCount = 0 MSG_GAME_RECV_HOOKS(COUNT_HOOK);
#undef COUNT_HOOK

// The extra slot at the end is for the command table's hook.
HookName s_names[kHookCount + 1];

// One static set of procedures per seam. Their addresses are handed out on registration, so they
// have to outlive it.
#define DECLARE_PROCS(procs, seam, module) procs s_##seam;
MSG_GAME_RECV_SEAMS(DECLARE_PROCS)
#undef DECLARE_PROCS

void Fill() {
// The counter is read once into n because each use advances it; reading it again for the name
// would give another number.
#define FILL_HOOK(procs, seam, member, module)                                                               \
    {                                                                                                        \
        constexpr int n = __COUNTER__;                                                                       \
        s_##seam.member = Hook<n>;                                                                           \
        s_names[n - kFirstHook] = {module, #member};                                                         \
    }
    MSG_GAME_RECV_HOOKS(FILL_HOOK)
#undef FILL_HOOK
    static_assert(__COUNTER__ == kFirstHook + (int)kHookCount, "every hook numbered in a row");
    s_names[kHookCount] = {"game/net/cli/gcgamecmd", "command"};
}

// Until a procedure is hooked the command table's handlers go on.
u32 Command(const void *record, void *userParam) {
    return s_proc ? s_proc(kHookCount, record, userParam) : 1;
}

// Ids of this table must not meet the modules' in the same direction. Sends 8 and 9 lie between
// trade's 0 to 7 and agent's 10; receives 10 to 14 lie between trade's 9 and account's 15.
constexpr MsgDef kLeave[] = {8};
constexpr MsgDef kFrameRate[] = {9, 0x404};
constexpr MsgDef kResult[] = {10, 0x404, 0x404};
constexpr MsgDef kRefusal[] = {11, 0x404};
constexpr MsgDef kFrameRateAsked[] = {12};
constexpr MsgDef kPing[] = {13, 0x404};
// Two strings of 256 characters make this the command table's largest record: 12 + 2 * 512 = 1036
// bytes, below mission 0x187's 1092.
constexpr MsgDef kNotice[] = {14, 0x404, 0x404, 0x10017, 0x10017};

template <typename Def> const Def *Find(u32 id, const Def *list, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        if (list[i].msg[0] == id) return &list[i];
    }
    return nullptr;
}

} // namespace

const MsgSendDef g_commandSend[2] = {{kLeave, arrsize(kLeave)}, {kFrameRate, arrsize(kFrameRate)}};
const MsgRecvDef g_commandRecv[5] = {{kResult, arrsize(kResult), Command},
                                     {kRefusal, arrsize(kRefusal), Command},
                                     {kFrameRateAsked, arrsize(kFrameRateAsked), Command},
                                     {kPing, arrsize(kPing), Command},
                                     {kNotice, arrsize(kNotice), Command}};

// May be called by any number of tests: if the channel can be acquired it is already registered,
// and the reference is given back without adding the tables a second time.
void RegisterGameChannel() {
    u32 largest;
    if (MsgChannel *channel = MsgChannelAcquire(MsgChannelGame, nullptr, &largest)) {
        MsgChannelRelease(channel);
        return;
    }
    MsgGameTablesRegister();
    MsgChannelRegister(MsgChannelGame, nullptr, g_commandSend, arrsize(g_commandSend), g_commandRecv,
                       arrsize(g_commandRecv));
}

// The procedures and s_proc are set before any seam is registered, so a hook cannot run half
// prepared.
void HookAll(HookProc proc) {
    Fill();
    s_proc = proc;
#define REGISTER(procs, seam, module) seam.Register(&s_##seam);
    MSG_GAME_RECV_SEAMS(REGISTER)
#undef REGISTER
}

// The reverse order: the seams let go of the hooks before s_proc becomes null.
void UnhookAll() {
#define UNREGISTER(procs, seam, module) seam.Register(nullptr);
    MSG_GAME_RECV_SEAMS(UNREGISTER)
#undef UNREGISTER
    s_proc = nullptr;
}

u32 HookCount() {
    return kHookCount;
}

u32 CommandHook() {
    return kHookCount;
}

// Takes 0 up to and including CommandHook(). The names are empty until HookAll has run once.
const HookName &HookNameOf(u32 hook) {
    return s_names[hook];
}

const MsgRecvDef *FindRecvDef(u32 id) {
    for (const MsgTable *table : g_msgGameTables) {
        if (const MsgRecvDef *def = Find(id, table->recvDefs, table->recvCount)) return def;
    }
    return Find(id, g_commandRecv, arrsize(g_commandRecv));
}

const MsgSendDef *FindSendDef(u32 id) {
    for (const MsgTable *table : g_msgGameTables) {
        if (const MsgSendDef *def = Find(id, table->sendDefs, table->sendCount)) return def;
    }
    return Find(id, g_commandSend, arrsize(g_commandSend));
}

} // namespace msggametest
